/*
 * Builds the text of a DOOR.SYS drop file for tests and picks single lines out of such text.
 */
#include "kestrel/testkit/drop_files.h"

#include <vector>

#include "kestrel/testkit/door_test.h"

namespace kestrel::testkit {

std::string DoorSys::Text() const {
  const std::string n = std::to_string(node);
  // A line's position is its meaning, so the empty string near the end must stay. Time left
  // appears twice, in seconds and then minutes: 60 minutes gives 3600 and 60.
  const std::vector<std::string> lines = {
      "COM" + std::to_string(comPort) + ":", speed, "8", n, speed, "Y", "N", "N", "N", userName,
      city, "555-555-0101", "555-555-0102", "SECRET", std::to_string(securityLevel), "10",
      "01/14/95", std::to_string(minutesLeft * 60), std::to_string(minutesLeft),
      colour ? "GR" : "NG", "23", "N", "1", "1", "12/31/99", "2", "Z", "0", "0", "0", "1024",
      "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "SYSOP", "JOHNNY", "02:30", "Y", "N", "N", "7",
      "0", "01/14/95", logonTime, "09:00", "20", "0", "0", "0", "", "0", "0"};
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string LineOf(const std::string& text, int n) {
  std::vector<std::string> lines = TextLines(text);
  // Counts from 1; a number out of range gives "", just as an empty line does.
  return n >= 1 && n <= static_cast<int>(lines.size()) ? lines[n - 1] : "";
}

}  // namespace kestrel::testkit
