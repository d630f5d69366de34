/*
 * Gives each test a reset door state and its own simulated platform, installed globally until
 * teardown. Remote or Local then fills the global call records, and Type and Press schedule input
 * against the simulated clock. RunToEnd runs the code under test and turns its ending into a
 * number.
 */
#include "support/door_test.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/door.h"
#include "kestrel/host.h"

namespace testsupport {

void DoorTest::SetUp() {
  kestrel::ResetDoorState();
  kestrel::InstallPlatform(&sim);
  std::string tmpl = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so it needs tmpl's writable buffer.
  dir = ::mkdtemp(tmpl.data());
  sim.dos.cwd = dir;
  sim.dos.drives['C'] = dir;
  caller = std::make_unique<VtermCaller>(sim.line, sim.clock);
}

void DoorTest::TearDown() {
  kestrel::ConfigClose();  // its file is the simulated DOS's
  // The caller was built on sim's line and clock, so it goes while the platform is still
  // installed.
  caller.reset();
  kestrel::InstallPlatform(nullptr);
  std::error_code ec;
  // With an error code passed, a failed removal does not throw out of the teardown.
  std::filesystem::remove_all(dir, ec);
}

void DoorTest::Remote(bool ansi, bool colour) {
  kestrel::ConsoleState.LocalCall = 0;
  kestrel::ConsoleState.LocalDisplay = -1;
  kestrel::ConsoleState.AnsiCaller = ansi ? -1 : 0;
  kestrel::CallerRecord.UseColour = colour ? -1 : 0;
  kestrel::CallerRecord.BaudRate = "2400";
  kestrel::CallerRecord.ComPort = 1;
  std::string why;
  sim.line.Open(1, 0, 8, 0, 0, 2, &why);
}

void DoorTest::Local() {
  kestrel::ConsoleState.LocalCall = 1;
  kestrel::ConsoleState.LocalDisplay = -1;
  kestrel::ConsoleState.AnsiCaller = -1;
  kestrel::CallerRecord.UseColour = -1;
  kestrel::CallerRecord.BaudRate = "LOCAL";
}

void DoorTest::UseCaller(bool answersProbe) {
  // Destroys the old terminal before its successor is built on the same line.
  caller.reset();
  caller = std::make_unique<VtermCaller>(sim.line, sim.clock, answersProbe);
}

void DoorTest::Type(const std::string& bytes, double after) {
  sim.line.Type(bytes, sim.clock.Now() + after);
}

void DoorTest::Press(pc::PcKey key, double after) {
  sim.keys.Press(key, sim.clock.Now() + after);
}

// Only DoorEnd is caught; other exceptions pass on to the test.
int DoorTest::RunToEnd(const std::function<void()>& body) {
  try {
    body();
  } catch (const kestrel::DoorEnd& end) {
    return end.exitCode;
  }
  return -1;
}

void DoorTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p = Path(name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, so use Exists to tell the two apart.
std::string DoorTest::ReadFile(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool DoorTest::Exists(const std::string& name) const {
  return std::filesystem::exists(Path(name));
}

std::string Visible(const std::string& bytes) {
  std::string out;
  // Unsigned, so byte 0xC9 is 201 and prints as <C9>; a negative char would widen to FFFFFFC9.
  for (unsigned char c : bytes) {
    if (c == 27) out += "<ESC>";
    else if (c == 13) out += "<CR>";
    else if (c == 10) out += "<LF>";
    else if (c < 32 || c >= 127) {
      char b[8];
      std::snprintf(b, sizeof b, "<%02X>", c);
      out += b;
    } else out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace testsupport
