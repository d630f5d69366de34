// A full disk and a read-only directory under the restore log, the error
// log and the drop file. Each failure takes the door's error path (the error
// trap, or the note when the error log itself cannot be written), the call
// still ends with exit code 0 and the line released, and no other file of
// the directory changes.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "fault_fixture.h"

namespace {

using faulttest::FaultTest;
using platform::FileCall;

class DiskFault : public FaultTest {
 protected:
  // The name can be neither made nor written, as on a full disk.
  void OnFullDisk(const std::string& name) {
    sim.dos.files.Fail(FileCall::Open, ENOSPC, 0, name);
    sim.dos.files.Fail(FileCall::Write, ENOSPC, 0, name);
  }
  void Restore() { Script({"3", "1\r", "y", "tetris.doc\r", "r\r"}); }
  void Leave() { Script({"4"}); }
  bool NoteSays(const std::string& text) const {
    for (const std::string& n : sim.notes)
      if (n.find(text) != std::string::npos) return true;
    return false;
  }
  // The files as before, but for the ones named.
  void ExpectUnchangedBut(std::map<std::string, std::string> before,
                          const std::vector<std::string>& changed) {
    std::map<std::string, std::string> after = Files();
    for (const std::string& n : changed) {
      before.erase(n);
      after.erase(n);
    }
    EXPECT_EQ(after, before);
  }
  void ExpectEndedInOrder(int code) {
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(sim.line.IsOpen());
  }
};

TEST_F(DiskFault, RestoreLogOnAFullDiskEndsInTheErrorTrapBeforeTheScript) {
  OnFullDisk("log.inf");
  Restore();
  auto before = Files();
  ExpectEndedInOrder(RunCall());
  EXPECT_TRUE(sim.dos.runs.empty());
  EXPECT_EQ(ReadFile("KESTREL.ERR").rfind("Kestrel: ERROR #  61  in Line 0  ON ", 0), 0u)
      << ReadFile("KESTREL.ERR");
  EXPECT_EQ(ReadFile("DOOR.SYS"), bbsDoorSys);  // the trap writes no drop file
  ExpectUnchangedBut(before, {"KESTREL.ERR"});
}

TEST_F(DiskFault, ErrorLogOnAFullDiskIsNotedAndTheDoorStillEnds) {
  OnFullDisk("log.inf");
  OnFullDisk("KESTREL.ERR");
  Restore();
  auto before = Files();
  ExpectEndedInOrder(RunCall());
  EXPECT_TRUE(NoteSays("KESTREL.ERR not written")) << (sim.notes.empty() ? "" : sim.notes.back());
  EXPECT_TRUE(sim.dos.runs.empty());
  ExpectUnchangedBut(before, {});
}

TEST_F(DiskFault, ReadOnlyDirectory) {
  struct Case {
    const char* name;
    bool restore;  // else the caller leaves from the menu
  };
  for (const Case& c : {Case{"restore: the log cannot be made", true},
                        Case{"leaving: the drop file can be neither replaced nor written", false}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.restore) Restore();
    else Leave();
    auto before = Files();
    sim.dos.files.DenyWrites(dir);
    sim.dos.files.DenyWrites(Path("DOOR.SYS"));
    int code = RunCall();
    ExpectEndedInOrder(code);
    EXPECT_TRUE(sim.dos.runs.empty());
    // The error trap's report, which cannot reach KESTREL.ERR either.
    bool shown = false;
    for (int r = 1; r <= 25; ++r)
      shown |= ScreenRow(r).find("Permission denied  Aborting.......") != std::string::npos;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(NoteSays("KESTREL.ERR not written"));
    ExpectUnchangedBut(before, {});
  }
}

// A BBS's node directory that the door's user may not write (owned by the
// BBS, mode 0555) with a DOOR.SYS the door may write: rewritten in place.
TEST_F(DiskFault, WritableDropFileInAReadOnlyDirectoryIsWrittenInPlace) {
  Leave();
  auto before = Files();
  sim.dos.files.DenyWrites(dir);
  ExpectEndedInOrder(RunCall());
  ExpectWrittenBack(ReadFile("DOOR.SYS"));
  EXPECT_FALSE(Exists("KESTREL.ERR"));
  ExpectUnchangedBut(before, {"DOOR.SYS"});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}),
            static_cast<long>(before.size()))
      << "something was left beside the drop file";
}

TEST_F(DiskFault, ReadOnlyDropFileInAWritableDirectoryIsReplacedKeepingItsMode) {
  // A rename replaces the entry, not the file: a read-only DOOR.SYS in a
  // writable directory is written back and stays read-only.
  ASSERT_EQ(::chmod(Path("DOOR.SYS").c_str(), 0444), 0);
  sim.dos.files.DenyWrites(Path("DOOR.SYS"));
  Leave();
  ExpectEndedInOrder(RunCall());
  ExpectWrittenBack(ReadFile("DOOR.SYS"));
  struct stat st {};
  ASSERT_EQ(::stat(Path("DOOR.SYS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_FALSE(Exists("KESTREL.ERR"));
}

}  // namespace
