// Shared by the drop-file tests: a drop file in the scratch directory as
// drive C:, the outcome of a reader, the lines of a written file and a
// table of expected field values.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/caller.h"
#include "kestrel/door.h"
#include "kestrel/host.h"
#include "kestrel/state.h"
#include "kestrel/testkit/door_test.h"
#include "kestrel_private/dropfile.h"
#include "platform/runtime_failure.h"

namespace droptest {

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string Fixture(const std::string& name) {
  return ReadHostFile(std::string(FIXTURES_DIR) + "/dropfiles/" + name);
}
inline std::string RealWorld(const std::string& name) {
  return ReadHostFile(std::string(REALWORLD_DIR) + "/" + name);
}

// Lines split as the BBS reads them: CR LF, LF or CR.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  bool open = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur.push_back(c);
      open = true;
    }
  }
  if (open) lines.push_back(cur);
  return lines;
}

inline std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

inline std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// One format's reader, as start-up runs it once the name has chosen the
// format, and its writer, as the exit runs it.
inline const kestrel::DropFormat& FormatNamed(std::string_view name) {
  const kestrel::DropFormat* f = kestrel::DropFormatNamed(name);
  if (f == nullptr) throw std::logic_error("no drop format " + std::string(name));
  return *f;
}
inline void ReadAs(std::string_view name) {
  kestrel::CallerRecord.Format = &FormatNamed(name);
  FormatNamed(name).read(kestrel::CallerRecord, kestrel::ConsoleState);
}
inline void WriteAs(std::string_view name) {
  FormatNamed(name).write(kestrel::CallerRecord, kestrel::ConsoleState);
}
// The formats by the names the tests read against.
inline void ReadPcboardSys() { ReadAs("PCBOARD.SYS"); }
inline void ReadUsersSys() { ReadAs("USERS.SYS"); }
inline void ReadDoorSys() { ReadAs("DOOR.SYS"); }
inline void ReadDoor32Sys() { ReadAs("DOOR32.SYS"); }
inline void ReadCallInfo() { ReadAs("CALLINFO.BBS"); }
inline void ReadChainTxt() { ReadAs("CHAIN.TXT"); }
inline void ReadDorinfo() { ReadAs("DORINFOx.DEF"); }
inline void ReadSfDoors() { ReadAs("SFDOORS.DAT"); }
inline void WritePcboardSys() { WriteAs("PCBOARD.SYS"); }
inline void WriteUsersSys() { WriteAs("USERS.SYS"); }
inline void WriteDoorSys() { WriteAs("DOOR.SYS"); }
inline void WriteCallInfo() { WriteAs("CALLINFO.BBS"); }
inline void WriteChainTxt() { WriteAs("CHAIN.TXT"); }
inline void WriteDorinfo() { WriteAs("DORINFOx.DEF"); }
inline void WriteSfDoors() { WriteAs("SFDOORS.DAT"); }
// The choice by name and the write-back with the chosen format.
inline bool ReadDropFile() {
  return kestrel::ReadDropFile(kestrel::CallerRecord, kestrel::ConsoleState);
}
inline bool WriteDropFile() {
  return kestrel::WriteDropFile(kestrel::CallerRecord, kestrel::ConsoleState);
}

struct Outcome {
  enum Kind { Returned, Failure, Ended } kind = Returned;
  int number = 0;  // of a failure
  int line = 0;
  std::string Describe() const {
    switch (kind) {
      case Returned: return "returned";
      case Ended: return "ended the program";
      default: return "error " + std::to_string(number) + " in line " + std::to_string(line);
    }
  }
};

// One expected field: its name, how to show it, the text it should show.
struct Field {
  const char* name;
  std::function<std::string()> get;
  std::string want;
};

inline std::string Show(const std::string& s) { return s; }
inline std::string Show(int v) { return std::to_string(v); }
inline std::string Show(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

#define FIELD(f, want) \
  droptest::Field { #f, [] { return droptest::Show(kestrel::CallerRecord.f); }, want }
#define CONSOLE(f, want) \
  droptest::Field { #f, [] { return droptest::Show(kestrel::ConsoleState.f); }, want }

inline void ExpectFields(const std::vector<Field>& fields) {
  for (const Field& f : fields) EXPECT_EQ(f.get(), f.want) << f.name;
}

class DropFileTest : public kestrel::testkit::DoorTest {
 protected:
  // Puts the bytes into the scratch directory as `name` and makes it the
  // drop file, as start-up names it: C:\ and upper case.
  void Drop(const std::string& name, const std::string& bytes) {
    WriteFile(name, bytes);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    kestrel::CallerRecord.DropFilePath = "C:\\" + upper;
  }

  Outcome Run(const std::function<void()>& reader) {
    Outcome o;
    try {
      reader();
    } catch (const platform::RuntimeFailure& f) {
      o.kind = Outcome::Failure;
      o.number = f.number;
      o.line = f.line;
    } catch (const kestrel::DoorEnd&) {
      o.kind = Outcome::Ended;
    }
    return o;
  }

  // A fresh process state for one more reading in the same test.
  void Fresh() {
    kestrel::ResetDoorState();
    kestrel::InstallPlatform(&sim);
  }

  // The start-up values the time accounting counts from: the door started
  // now, nothing adjusted.
  void StartedNow() {
    pc::DateTime t = sim.clock.Local();
    kestrel::CallerRecord.DoorStartMinute = static_cast<int16_t>(t.hour * 60 + t.minute);
    kestrel::CallerRecord.TimeAdjust = 0;
  }

  // Whether any row of the PC screen shows the text.
  bool ScreenShows(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (ScreenRow(r).find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> WrittenLines(const std::string& name) const {
    std::string text = ReadFile(name);
    EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n")
        << name << " does not end in CR LF";
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        ADD_FAILURE() << name << ": last line without CR LF";
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
};

}  // namespace droptest
