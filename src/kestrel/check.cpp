// --check: the set-up read as StartDoor and the door read it, on a platform
// that shows nothing and never waits, each failure turned into a problem.
#include "kestrel/check.h"

#include <optional>

#include "kestrel/call.h"
#include "kestrel/caller.h"
#include "kestrel_private/config_file.h"
#include "kestrel/door.h"
#include "kestrel/errors.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/host.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "platform/files.h"

namespace kestrel {

namespace {

std::vector<SetupProblem>* g_problems = nullptr;
std::string g_config;  // the configuration file's name, as given

// The real time, less every pause skipped: a failure that would keep its
// message on the screen for a few seconds passes at once.
class SkippingClock : public platform::Clock {
 public:
  explicit SkippingClock(platform::Clock& real) : real_(real) {}
  double Now() override { return real_.Now() + skipped_; }
  pc::DateTime Local() override { return real_.Local(); }
  void SkipTo(double deadline) {
    double now = Now();
    if (deadline > now) skipped_ += deadline - now;
  }

 private:
  platform::Clock& real_;
  double skipped_ = 0;
};

class NoKeys : public platform::Keyboard {
 public:
  std::optional<pc::PcKey> Poll() override { return std::nullopt; }
};

// The host's files and DOS; a screen of its own that nobody sees, no keys,
// and the notes for the sysop kept as problems of the file being read.
class CheckPlatform : public platform::Platform {
 public:
  explicit CheckPlatform(platform::Platform& host) : host_(host), clock_(host.Time()) {}
  pc::PcScreen& Screen() override { return screen_; }
  platform::Keyboard& Keys() override { return keys_; }
  platform::Clock& Time() override { return clock_; }
  platform::SerialPort& Line() override { return host_.Line(); }
  platform::Dos& System() override { return host_.System(); }
  void WaitUntil(double deadline, WakeOn) override { clock_.SkipTo(deadline); }
  bool HasSysopConsole() override { return false; }
  void SysopNote(const std::string& text) override {
    std::string what = text;
    // The reader's own note names the file again.
    const std::string echo = "ERROR READING " + UpperCase(reading) + ": ";
    if (UpperCase(what.substr(0, echo.size())) == echo) what.erase(0, echo.size());
    ReportSetupProblem(reading, 0, what);
  }

  std::string reading;  // the file the notes are about

 private:
  platform::Platform& host_;
  pc::PcScreen screen_;
  NoKeys keys_;
  SkippingClock clock_;
};

std::string FailureText(const platform::RuntimeFailure& f) {
  std::string text = std::string(ErrorText(f.number)) + " (error " + std::to_string(f.number) + ")";
  if (!f.detail.empty()) text += ": " + f.detail;
  return text;
}

bool Readable(const std::string& name) {
  return !name.empty() &&
         !platform::FileMissing(Host().System().Disk(), Host().System().HostPath(name));
}

// Lines 1 to 4 and the drop file; false when the door's items cannot be
// read on from there.
bool CheckConfigAndDropFile(CheckPlatform& check, const std::string& config,
                            platform::TextReader& reader) {
  static const char* const kLines[] = {
      "the path of the drop file the BBS writes for the call", "the BBS's name",
      "a first name", "a last name"};
  std::string lines[4];
  for (int i = 0; i < 4; ++i) {
    if (!reader.ReadLine(lines[i])) {
      ReportSetupProblem(config, i + 1,
                         std::string("the file ends here: line ") + std::to_string(i + 1) +
                             " is " + kLines[i]);
      return false;
    }
  }
  const std::string drop = Trimmed(lines[0]);
  if (drop.empty()) {
    ReportSetupProblem(config, 1, std::string("empty: line 1 is ") + kLines[0]);
    return true;
  }
  Call& call = Current();
  call.CallerRecord.DropFilePath = UpperCase(drop);
  check.reading = drop;
  bool known = true;
  try {
    known = ReadDropFile(call.CallerRecord, call.ConsoleState);
  } catch (const platform::RuntimeFailure& f) {
    if (f.number == 53)
      ReportSetupProblem(config, 1, "the drop file " + drop + " is not there");
    else
      ReportSetupProblem(drop, f.line, FailureText(f));
  } catch (const DoorEnd&) {
    // The reader ended the call; its note is the problem.
  }
  if (!known) {
    std::string names;
    const auto formats = DropFormats();
    for (size_t i = 0; i < formats.size(); ++i) {
      if (i > 0) names += i + 1 == formats.size() ? " or " : ", ";
      names += formats[i]->name;
    }
    ReportSetupProblem(config, 1, drop + " is not a drop file the door reads: " + names);
  }
  check.reading.clear();
  return true;
}

}  // namespace

std::string ShowSetupProblem(const SetupProblem& p) {
  std::string where = p.file;
  if (p.line > 0) where += ":" + std::to_string(p.line);
  return where + ": " + p.what;
}

void ReportSetupProblem(const std::string& file, int line, const std::string& what) {
  if (g_problems) g_problems->push_back({file.empty() ? g_config : file, line, what});
}

bool CheckDoorFile(const std::string& name) {
  if (Readable(name)) return true;
  ReportSetupProblem(name.empty() ? "(no name)" : name, 0,
                     "missing, or not a file this user can read");
  return false;
}

std::vector<SetupProblem> CheckSetup(platform::Platform& host, const DoorProgram& door,
                                     const std::string& configName, const std::string& filesDir) {
  std::vector<SetupProblem> problems;
  g_problems = &problems;
  CheckPlatform check(host);
  // A call of its own on the platform that shows nothing, for as long as the check runs.
  Call call(check);
  call.DoorFilesDir = filesDir;
  struct Restore {
    ~Restore() { g_problems = nullptr; }
  } restore;

  const std::string config = Trimmed(configName);
  g_config = config;
  if (config.empty()) {
    ReportSetupProblem("CONFIG", 0, "no configuration file named");
    return problems;
  }
  bool itemsReadable = false;
  if (!Readable(config)) {
    ReportSetupProblem(config, 0, "missing, or not a file this user can read");
  } else {
    try {
      platform::TextReader reader(host.System().Disk(), host.System().HostPath(config));
      itemsReadable = CheckConfigAndDropFile(check, config, reader);
      if (itemsReadable) ConfigResume(std::move(reader), 4);
    } catch (const platform::RuntimeFailure& f) {
      ReportSetupProblem(config, f.line, FailureText(f));
    }
  }
  for (const std::string& name : door.files) CheckDoorFile(call.DoorFile(name));
  if (itemsReadable && door.check) {
    try {
      door.check(call);
    } catch (const platform::RuntimeFailure& f) {
      ReportSetupProblem(config, f.line, FailureText(f));
    } catch (const DoorEnd&) {
    }
  }
  return problems;
}

}  // namespace kestrel
