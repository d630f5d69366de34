/*
 * The fixture that runs a door against a simulated platform. SetUp makes a scratch directory,
 * which is both the current directory and drive C, and puts a terminal at the far end of the line.
 * A test then picks Remote or Local, schedules input with Type and Press, runs the door with Call,
 * and looks at the caller's screen or the files left behind. Input is scheduled before the run, on
 * the simulated clock.
 */
#include "kestrel/testkit/door_test.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "kestrel/door.h"
#include "kestrel/program.h"

namespace kestrel::testkit {

namespace {

// A directory of its own under the system's temporary one.
std::string ScratchDirectory() {
  namespace fs = std::filesystem;
  static std::mt19937_64 pick{std::random_device{}()};
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("kestrel-test-" + std::to_string(pick()));
    std::error_code ec;
    // False without an error means the directory was there already: it belongs to someone else, so
    // another number is drawn. Other errors than an existing name are thrown, or the loop would
    // not end.
    if (fs::create_directory(p, ec)) {
      fs::permissions(p, fs::perms::owner_all, ec);
      return p.string();
    }
    if (ec && ec != std::errc::file_exists) throw fs::filesystem_error("scratch directory", p, ec);
  }
}

}  // namespace

void DoorTest::SetUp() {
  call = std::make_unique<kestrel::Call>(sim);
  dir = ScratchDirectory();
  sim.dos.cwd = dir;
  sim.dos.drives['C'] = dir;
  caller = std::make_unique<VtermCaller>(sim.line, sim.clock);
}

void DoorTest::TearDown() {
  call.reset();  // its files are the simulated DOS's
  caller.reset();
  std::error_code ec;
  // With ec, a failed removal does not throw out of the teardown.
  std::filesystem::remove_all(dir, ec);
}

void DoorTest::NewCall() {
  // The old call must be gone before the new one is built on the same sim; assignment alone would
  // let them overlap.
  call.reset();
  call = std::make_unique<kestrel::Call>(sim);
}

// Flags are -1 for on and 0 for off, and the baud rate is text, which is why Local can put a word
// there.
void DoorTest::Remote(bool ansi, bool colour) {
  call->ConsoleState.LocalCall = 0;
  call->ConsoleState.LocalDisplay = -1;
  call->ConsoleState.AnsiCaller = ansi ? -1 : 0;
  call->CallerRecord.UseColour = colour ? -1 : 0;
  call->CallerRecord.BaudRate = "2400";
  call->CallerRecord.ComPort = 1;
  std::string why;
  sim.line.Open(1, 0, 8, 0, 0, 2, &why);
}

void DoorTest::Local() {
  call->ConsoleState.LocalCall = 1;
  call->ConsoleState.LocalDisplay = -1;
  call->ConsoleState.AnsiCaller = -1;
  call->CallerRecord.UseColour = -1;
  call->CallerRecord.BaudRate = "LOCAL";
}

void DoorTest::UseCaller(bool answersProbe) {
  // Must come first: the old caller's destructor sets the line's far end to null, which would cut
  // off a new one already attached.
  caller.reset();
  caller = std::make_unique<VtermCaller>(sim.line, sim.clock, answersProbe);
}

// Counted from the clock's present time, so two calls in a row with the same delay fall due
// together.
void DoorTest::Type(const std::string& bytes, double after) {
  sim.line.Type(bytes, sim.clock.Now() + after);
}

void DoorTest::Press(pc::PcKey key, double after) {
  sim.keys.Press(key, sim.clock.Now() + after);
}

int DoorTest::Call(const DoorProgram& door, const std::string& commandTail) {
  sim.dos.tail = commandTail;
  const std::string& files = door.filesDir;
  // A relative directory is taken inside the test's own; an empty or absolute one is kept.
  call->DoorFilesDir = files.empty() || files[0] == '/' ? files : Path(files);
  call->LogFile = door.logFile;
  int code = -1;
  // The result is what RunDoor returns, unless the simulation was stopped before that.
  if (RunToEnd([&] { code = RunDoor(*call, door.run); }) == kStopped) return kStopped;
  return code;
}

// Gives the exit code if the body ends by DoorEnd, kStopped if the simulation stops it, and -1 if
// it simply returns. Other exceptions go on to the test.
int DoorTest::RunToEnd(const std::function<void()>& body) {
  try {
    body();
  } catch (const DoorEnd& end) {
    return end.exitCode;
  } catch (const platform::SimPlatform::Stopped&) {
    return kStopped;
  }
  return -1;
}

void DoorTest::StopAt(double after) { sim.stopAt = sim.clock.Now() + after; }

void DoorTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p = Path(name);
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the door runs.
  std::ofstream(p, std::ios::binary) << bytes;
}

// A missing file reads as empty; Exists tells the two apart.
std::string DoorTest::ReadFile(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool DoorTest::Exists(const std::string& name) const {
  return std::filesystem::exists(Path(name));
}

void DoorTest::WriteConfig(const std::string& name, const std::string& dropFile,
                           const std::string& bbsName, const std::vector<std::string>& doorLines) {
  std::string text = dropFile + "\r\n" + bbsName + "\r\nJOHN\r\nSMITH\r\n";
  for (const std::string& line : doorLines) text += line + "\r\n";
  WriteFile(name, text);
}

bool DoorTest::CallerSees(const std::string& text) const {
  for (int r = 1; r <= caller->Rows(); ++r)
    if (caller->Row(r).find(text) != std::string::npos) return true;
  return false;
}

std::string DoorTest::CallerScreen() const {
  std::string out;
  for (int r = 1; r <= caller->Rows(); ++r) out += caller->RowTrimmed(r) + "\n";
  return out;
}

// CR, LF and CR LF each end one line: "a\r\n\r\nb" gives "a", "" and "b". A last line without an
// ending counts only if it has text.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

std::string Visible(const std::string& bytes) {
  std::string out;
  // Unsigned, so that bytes from 128 up are not negative and caught by the c < 32 test with a
  // wrong hex value.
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

}  // namespace kestrel::testkit
