// The drop file's write-back, broken at every step: the process killed
// before each file call of the replacement, or that call failing, on the
// simulated DOS. The BBS then finds its own file or the door's complete one,
// never a mix or a cut file; a failure takes the error trap and leaves no
// stray file behind, and what a killed door leaves no other user can read
// and the next door removes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "kestrel/door.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel_private/host.h"
#include "kestrel/testkit/door_test.h"

namespace {

namespace fs = std::filesystem;
using platform::FileCall;

// A call of the write-back: its kind, and which of that kind (1 = the first).
struct Step {
  FileCall call;
  int nth = 1;
};
std::string NameOf(const Step& s) {
  return std::string(platform::NameOf(s.call)) + (s.nth > 1 ? " #" + std::to_string(s.nth) : "");
}

// Beside the drop file, in a private directory.
const Step kReplaceSteps[] = {{FileCall::MakeDirectory}, {FileCall::Create}, {FileCall::SetMode},
                              {FileCall::Write},         {FileCall::Flush},  {FileCall::Close},
                              {FileCall::Rename}};

struct Format {
  const char* fixture;  // in the drop-file fixtures
  const char* name;     // as the configuration names it
};
const Format kFormats[] = {{"DOOR.SYS", "DOOR.SYS"},         {"CALLINFO.BBS", "CALLINFO.BBS"},
                           {"CHAIN.TXT", "CHAIN.TXT"},       {"DORINFO1.DEF", "DORINFO1.DEF"},
                           {"SFDOORS.DAT", "SFDOORS.DAT"},
                           {"synchronet-TRIBBS.SYS", "TRIBBS.SYS"}};

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/dropfiles/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A file as DOS reads a text: up to its first Ctrl-Z.
std::string Text(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1a')); }

class WriteBackFault : public kestrel::testkit::DoorTest {
 protected:
  // The drop file as `bbs` (the fixture when empty), on a DOS without faults.
  void Lay(const Format& f, const std::string& bbs = "") {
    sim.dos.files.Reset();
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e);
    WriteFile("DOOR.CFG", std::string(f.name) + "\r\nTape BBS\r\nJohn\r\nSmith\r\n");
    WriteFile(f.name, bbs.empty() ? Fixture(f.fixture) : bbs);
    sim.dos.tail = "DOOR.CFG";
  }
  // Start-up and the exit without a farewell, as a lost carrier ends a call;
  // from the exit on, `fault` is asked before each call on the drop file, the
  // replace's files or the directory (the count of each kind starting
  // there), and a non-zero answer fails the call with it.
  int Call(const Format& f, std::function<int(Step)> fault = nullptr) {
    NewCall();
    sim.dos.files.before = nullptr;
    const std::string ours = "/." + std::string(f.name) + ".", drop = "/" + std::string(f.name);
    std::map<FileCall, int> seen;
    int code = kestrel::RunDoor(*call, [&](kestrel::Call&) {
      call->StartDoor();
      if (fault)
        sim.dos.files.before = [&](FileCall call, const std::string& path) {
          bool endsInDrop = path.size() >= drop.size() &&
                            path.compare(path.size() - drop.size(), drop.size(), drop) == 0;
          bool replace = call == FileCall::FlushDirectory || endsInDrop ||
                         path.find(ours) != std::string::npos;
          return replace ? fault({call, ++seen[call]}) : 0;
        };
      call->ExitDoor(kestrel::Farewell::None);
    });
    sim.dos.files.before = nullptr;
    return code;
  }
  // Killed before `step`: runs the call in a child that must die there.
  void CallKilledBefore(const Format& f, Step step) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Call(f, [step](Step s) {
        if (s.call == step.call && s.nth == step.nth) ::kill(::getpid(), SIGKILL);
        return 0;
      });
      ::_exit(3);  // not killed: the step never came
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  }
  // What is in the directory besides the drop file and the configuration.
  std::vector<std::string> Others(const Format& f) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (n != f.name && n != "DOOR.CFG" && n != "KESTREL.ERR") names.push_back(n);
    }
    return names;
  }
  // Whether another user could read anything of what is left there.
  bool OthersCanRead(const Format& f) const {
    for (const std::string& n : Others(f)) {
      fs::perms p = fs::symlink_status(Path(n)).permissions();
      if ((p & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) return true;
    }
    return false;
  }
  bool Shows(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (ScreenRow(r).find(text) != std::string::npos) return true;
    return false;
  }
  // The door's complete write-back of the file.
  std::string Written(const Format& f, const std::string& bbs = "") {
    Lay(f, bbs);
    EXPECT_EQ(Call(f), 0);
    return ReadFile(f.name);
  }
};

struct Failure {
  int err;
  const char* number;  // as KESTREL.ERR writes it
  const char* text;    // as the PC screen shows it
};
const Failure kFailures[] = {{ENOSPC, "#  61 ", "Disk full  Aborting......."},
                             {EIO, "#  57 ", "Device I/O Error  Aborting......."},
                             {EROFS, "#  70 ", "Permission denied  Aborting......."}};

TEST_F(WriteBackFault, KilledBeforeEachStepTheBbsFindsItsOwnFileAndTheNextDoorTidiesUp) {
  for (const Format& f : kFormats) {
    const std::string bbs = Fixture(f.fixture);
    // Not killed, the door's complete file replaces the BBS's.
    const std::string written = Written(f);
    ASSERT_NE(written, bbs) << f.name << ": the exit changes nothing to tell apart";
    EXPECT_TRUE(Others(f).empty()) << "left behind: " << Others(f)[0];
    for (Step step : kReplaceSteps) {
      SCOPED_TRACE(std::string(f.name) + ", killed before " + NameOf(step));
      Lay(f);
      CallKilledBefore(f, step);
      EXPECT_EQ(ReadFile(f.name), bbs);
      // The caller's record, password and all, for no other user's eyes.
      EXPECT_FALSE(OthersCanRead(f));
      // The next door, started as the BBS starts the next call, removes
      // what the dead one left and writes its file back.
      sim.dos.files.pid = 200;
      EXPECT_EQ(Call(f), 0);
      sim.dos.files.pid = 100;
      EXPECT_TRUE(Others(f).empty()) << "left behind: " << Others(f)[0];
      EXPECT_EQ(ReadFile(f.name), written);
    }
    // Killed after the rename: the door's file is the BBS's now.
    for (Step step : {Step{FileCall::FlushDirectory}, Step{FileCall::RemoveDirectory}}) {
      SCOPED_TRACE(std::string(f.name) + ", killed before " + NameOf(step));
      Lay(f);
      CallKilledBefore(f, step);
      EXPECT_EQ(ReadFile(f.name), written);
      EXPECT_FALSE(OthersCanRead(f));
    }
  }
}

TEST_F(WriteBackFault, WhatALiveDoorIsWritingIsLeftAlone) {
  const Format& f = kFormats[0];
  Lay(f);
  CallKilledBefore(f, {FileCall::Rename});
  ASSERT_EQ(Others(f).size(), 1u);
  sim.dos.files.pid = 200;
  sim.dos.files.alive = {100};  // its door is still there
  EXPECT_EQ(Call(f), 0);
  EXPECT_EQ(Others(f).size(), 1u);
}

TEST_F(WriteBackFault, AFailingStepKeepsTheBbsFileAndEndsInTheErrorTrap) {
  for (const Format& f : kFormats) {
    const std::string bbs = Fixture(f.fixture);
    for (Step step : kReplaceSteps) {
      for (const Failure& fail : kFailures) {
        SCOPED_TRACE(std::string(f.name) + ", " + NameOf(step) + " fails with " +
                     std::strerror(fail.err));
        Lay(f);
        sim.screen.Clear();
        EXPECT_EQ(Call(f, [&](Step s) { return s.call == step.call ? fail.err : 0; }), 0);
        EXPECT_EQ(ReadFile(f.name), bbs);
        EXPECT_TRUE(Others(f).empty()) << "left behind: " << Others(f)[0];
        std::string err = ReadFile("KESTREL.ERR");
        EXPECT_EQ(err.rfind(std::string("Kestrel: ERROR ") + fail.number, 0), 0u) << err;
        EXPECT_TRUE(Shows(fail.text)) << fail.text;
      }
    }
  }
}

// A refusal of the door's own new file (not of a new entry in the BBS's
// directory, not of the rename) is an error, not a reason to write in place.
TEST_F(WriteBackFault, ARefusedStepOnTheNewFileIsAnErrorNotAnInPlaceRewrite) {
  const Format& f = kFormats[0];
  const std::string bbs = Fixture(f.fixture);
  for (Step step : {Step{FileCall::Create}, Step{FileCall::SetMode}, Step{FileCall::Write},
                    Step{FileCall::Flush}, Step{FileCall::Close}}) {
    for (int err : {EACCES, EPERM}) {
      SCOPED_TRACE(NameOf(step) + " fails with " + std::strerror(err));
      Lay(f);
      sim.screen.Clear();
      EXPECT_EQ(Call(f, [&](Step s) { return s.call == step.call ? err : 0; }), 0);
      EXPECT_EQ(ReadFile(f.name), bbs);
      EXPECT_TRUE(Others(f).empty()) << "left behind: " << Others(f)[0];
      std::string log = ReadFile("KESTREL.ERR");
      EXPECT_EQ(log.rfind("Kestrel: ERROR #  70 ", 0), 0u) << log;
      EXPECT_TRUE(Shows("Permission denied  Aborting......."));
    }
  }
}

// Another user has made the directory a door of this process id would
// once have used, and put in it what the door cannot remove: the work
// directory's name is one no one could foresee, and the write-back goes on.
TEST_F(WriteBackFault, AWorkDirectoryMadeBeforehandDoesNotStopTheWriteBack) {
  const Format& f = kFormats[0];
  const std::string written = Written(f);
  Lay(f);
  for (std::string taken : {".DOOR.SYS.kestrel-100", ".DOOR.SYS.kestrel-100-"}) {
    fs::create_directories(Path(taken + "/theirs"));
    sim.dos.files.DenyWrites(Path(taken));
    sim.dos.files.alive.insert(100);  // and leaves no chance to tidy it first
  }
  EXPECT_EQ(Call(f), 0);
  EXPECT_EQ(ReadFile(f.name), written);
  EXPECT_FALSE(Exists("KESTREL.ERR")) << ReadFile("KESTREL.ERR");
}

// A dead door's leftovers, swapped for a link to another directory of the
// door user's once the clean-up has begun: nothing there is removed.
TEST_F(WriteBackFault, ALeftoverSwappedForALinkDuringTheCleanUpLeadsItNowhere) {
  const Format& f = kFormats[0];
  Lay(f);
  fs::create_directory(Path(".DOOR.SYS.kestrel-77"));
  WriteFile(".DOOR.SYS.kestrel-77/keep", "planted");
  fs::create_directory(Path("elsewhere"));
  WriteFile("elsewhere/keep", "not the door's");
  bool swapped = false;
  sim.dos.files.before = [&](FileCall call, const std::string&) {
    if (!swapped && (call == FileCall::Remove || call == FileCall::EmptyDirectory)) {
      swapped = true;
      fs::rename(Path(".DOOR.SYS.kestrel-77"), Path("moved"));
      fs::create_directory_symlink(Path("elsewhere"), Path(".DOOR.SYS.kestrel-77"));
    }
    return 0;
  };
  NewCall();
  kestrel::RunDoor(*call, [](kestrel::Call& c) { c.StartDoor(); });
  sim.dos.files.before = nullptr;
  EXPECT_TRUE(swapped);
  EXPECT_EQ(ReadFile("elsewhere/keep"), "not the door's");
}

// The new text on the disk before the rename, the rename's directory after
// it: else a power loss can bring back an empty or the old file.
TEST_F(WriteBackFault, TheTextIsFlushedBeforeTheRenameAndTheDirectoryAfter) {
  const Format& f = kFormats[0];
  Lay(f);
  std::vector<std::string> order;
  Call(f, [&](Step s) {
    if (s.call == FileCall::Write || s.call == FileCall::Flush || s.call == FileCall::Rename ||
        s.call == FileCall::FlushDirectory)
      order.push_back(platform::NameOf(s.call));
    return 0;
  });
  EXPECT_EQ(order, (std::vector<std::string>{"Write", "Flush", "Rename", "FlushDirectory"}));
}

// A drop file the BBS keeps elsewhere and links to: the file it names is
// written, and the link stays a link.
TEST_F(WriteBackFault, ALinkedDropFileWritesTheFileItNamesAndKeepsTheLink) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string written = Written(f);
    Lay(f);
    fs::create_directory(Path("node1"));
    fs::rename(Path(f.name), Path("node1/" + std::string(f.name)));
    fs::create_symlink("node1/" + std::string(f.name), Path(f.name));
    EXPECT_EQ(Call(f), 0);
    EXPECT_TRUE(fs::is_symlink(Path(f.name)));
    EXPECT_EQ(fs::read_symlink(Path(f.name)), "node1/" + std::string(f.name));
    EXPECT_EQ(ReadFile("node1/" + std::string(f.name)), written);
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("node1")), {}), 1);
  }
}

// A directory the door may not write (a BBS's node directory of another
// user's, mode 0555) with a drop file the door may write: rewritten in
// place. A kill or a failure at any step leaves the BBS's text or the
// door's, as DOS reads a text, never a mix.
struct InPlace {
  const char* name;
  Format format;
  std::string bbs;
  std::vector<Step> steps;
};

class InPlaceWriteBack : public WriteBackFault {
 protected:
  static std::vector<InPlace> Cases() {
    return {
        // The short CHAIN.TXT is written back in the long form.
        {"longer", {"CHAIN-21.TXT", "CHAIN.TXT"}, Fixture("CHAIN-21.TXT"),
         {{FileCall::Open}, {FileCall::WriteAt, 1}, {FileCall::WriteAt, 2}, {FileCall::Flush},
          {FileCall::Close}}},
        {"shorter", {"DOOR.SYS", "DOOR.SYS"}, Fixture("DOOR.SYS") + std::string(200, '\x1a'),
         {{FileCall::Open}, {FileCall::WriteAt}, {FileCall::Truncate}, {FileCall::Flush},
          {FileCall::Close}}},
    };
  }
  void LayReadOnly(const InPlace& c) {
    Lay(c.format, c.bbs);
    sim.dos.files.DenyWrites(dir);
  }
  std::string WrittenInPlace(const InPlace& c) {
    LayReadOnly(c);
    EXPECT_EQ(Call(c.format), 0);
    return ReadFile(c.format.name);
  }
};

TEST_F(InPlaceWriteBack, EveryFormatIsWrittenBackWhole) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string written = Written(f);
    InPlace c{"", f, Fixture(f.fixture), {}};
    EXPECT_EQ(WrittenInPlace(c), written);
    EXPECT_TRUE(Others(f).empty()) << "left behind: " << Others(f)[0];
    EXPECT_FALSE(Exists("KESTREL.ERR"));
  }
  for (const InPlace& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrittenInPlace(c), Written(c.format, c.bbs));
  }
}

// A sticky directory (as /tmp is) takes the door's new files but lets only
// the owner of the BBS's file replace it.
TEST_F(InPlaceWriteBack, ARenameRefusedWritesInPlaceToo) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string written = Written(f);
    Lay(f);
    sim.dos.files.Fail(FileCall::Rename, EPERM);
    EXPECT_EQ(Call(f), 0);
    EXPECT_EQ(ReadFile(f.name), written);
    EXPECT_TRUE(Others(f).empty()) << "left behind: " << Others(f)[0];
    EXPECT_FALSE(Exists("KESTREL.ERR"));
  }
}

// Every name for a work directory taken: written in place as well.
TEST_F(InPlaceWriteBack, NoWorkDirectoryToBeHadWritesInPlace) {
  const Format& f = kFormats[0];
  const std::string written = Written(f);
  Lay(f);
  sim.dos.files.Fail(FileCall::MakeDirectory, EEXIST, 0);
  EXPECT_EQ(Call(f), 0);
  EXPECT_EQ(ReadFile(f.name), written);
  EXPECT_FALSE(Exists("KESTREL.ERR")) << ReadFile("KESTREL.ERR");
}

// Past a page a kill in the middle of a write could leave the file part old
// and part new: such a file is refused whole, with the refusal that left
// no other way, and kept as the BBS wrote it.
TEST_F(InPlaceWriteBack, AFileLongerThanAPageIsRefusedAndKeptWhole) {
  const Format& f = kFormats[0];
  const std::string bbs = Fixture(f.fixture) + std::string(5000, '\x1a');
  for (bool renameRefused : {false, true}) {
    SCOPED_TRACE(renameRefused ? "the rename refused" : "the directory refused");
    InPlace c{"", f, bbs, {}};
    LayReadOnly(c);
    if (renameRefused) {
      sim.dos.files.Reset();
      sim.dos.files.Fail(FileCall::Rename, EPERM);
    }
    sim.screen.Clear();
    EXPECT_EQ(Call(f), 0);
    EXPECT_EQ(ReadFile(f.name), bbs);
    EXPECT_TRUE(Others(f).empty()) << "left behind: " << Others(f)[0];
    if (renameRefused) {  // else the directory takes no KESTREL.ERR either
      std::string log = ReadFile("KESTREL.ERR");
      EXPECT_EQ(log.rfind("Kestrel: ERROR #  70 ", 0), 0u) << log;
    }
    EXPECT_TRUE(Shows("Permission denied  Aborting......."));
  }
}

TEST_F(InPlaceWriteBack, KilledBeforeEachStepTheFileIsOneTextOrTheOther) {
  for (const InPlace& c : Cases()) {
    const std::string written = WrittenInPlace(c);
    ASSERT_NE(Text(written), Text(c.bbs));
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::string(c.name) + ", killed before " + NameOf(step));
      LayReadOnly(c);
      CallKilledBefore(c.format, step);
      std::string text = Text(ReadFile(c.format.name));
      EXPECT_TRUE(text == Text(c.bbs) || text == written) << kestrel::testkit::Visible(text);
    }
  }
}

TEST_F(InPlaceWriteBack, AFailingStepLeavesOneTextOrTheOtherAndEndsInTheErrorTrap) {
  for (const InPlace& c : Cases()) {
    const std::string written = WrittenInPlace(c);
    for (const Step& step : c.steps) {
      for (const Failure& fail : kFailures) {
        SCOPED_TRACE(std::string(c.name) + ", " + NameOf(step) + " fails with " +
                     std::strerror(fail.err));
        LayReadOnly(c);
        sim.screen.Clear();
        EXPECT_EQ(Call(c.format,
                       [&](Step s) {
                         return s.call == step.call && s.nth == step.nth ? fail.err : 0;
                       }),
                  0);
        std::string text = Text(ReadFile(c.format.name));
        EXPECT_TRUE(text == Text(c.bbs) || text == written) << kestrel::testkit::Visible(text);
        // Nothing was overwritten yet: the BBS's file as it was.
        if (step.call == FileCall::Open || (step.call == FileCall::WriteAt && step.nth == 1)) {
          EXPECT_EQ(ReadFile(c.format.name), c.bbs);
        }
        EXPECT_TRUE(Others(c.format).empty()) << "left behind: " << Others(c.format)[0];
        EXPECT_TRUE(Shows(fail.text)) << fail.text;
      }
    }
  }
}

}  // namespace
