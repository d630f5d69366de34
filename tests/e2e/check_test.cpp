// `reelvault --check CONFIG` as a sysop runs it at a shell: the example
// directory is fine, and each broken set-up is named with its file and line.
#include "e2e/e2e_support.h"

namespace {

using namespace e2e;

// Line `n` (from 1) of a CR LF file replaced, or the file cut after it.
void SetLine(const fs::path& file, size_t n, const std::string& text) {
  std::vector<std::string> lines = CrLfLines(ReadFile(file));
  lines.at(n - 1) = text;
  WriteFile(file, JoinCrLf(lines));
}
void KeepLines(const fs::path& file, size_t n) {
  std::vector<std::string> lines = CrLfLines(ReadFile(file));
  lines.resize(n);
  WriteFile(file, JoinCrLf(lines));
}

Output Check(const fs::path& dir, const std::string& config = "REELVAULT.CFG") {
  return RunProgram({"env", "-u", "COMSPEC", "-C", dir.string(), REELVAULT_BIN, "--check", config});
}

TEST(Check, TheExampleDirectoryIsFine) {
  ScratchDir scratch("check");
  ASSERT_FALSE(scratch.path.empty());
  CopyExampleBbs(scratch.path);
  Output out = Check(scratch.path);
  EXPECT_EQ(out.status, 0) << out.text;
  EXPECT_EQ(out.text, "REELVAULT.CFG: fine\n");
  // Nothing was written: no drop file rewritten, no error log.
  EXPECT_EQ(ReadFile(scratch.path / "DOOR.SYS"), ReadFile(fs::path(EXAMPLES_DIR) / "bbs" / "DOOR.SYS"));
  EXPECT_FALSE(fs::exists(scratch.path / "KESTREL.ERR"));
}

TEST(Check, EachBrokenSetUpIsNamed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> breakIt;
    std::string config;
    std::string expected;  // the line printed
  };
  const std::vector<Case> cases = {
      {"no configuration file", [](const fs::path&) {}, "NODE7.CFG",
       "NODE7.CFG: missing, or not a file this user can read"},
      {"a configuration cut short", [](const fs::path& d) { KeepLines(d / "REELVAULT.CFG", 2); },
       "", "REELVAULT.CFG:3: the file ends here: line 3 is a first name"},
      {"a drop file of no known kind",
       [](const fs::path& d) { SetLine(d / "REELVAULT.CFG", 1, "USER.SYS"); }, "",
       "REELVAULT.CFG:1: USER.SYS is not a drop file the door reads: PCBOARD.SYS, USERS.SYS, "
       "DOOR32.SYS, DOOR.SYS, CALLINFO.BBS, CHAIN.TXT, DORINFOx.DEF, SFDOORS.DAT, EXITINFO.BBS or "
       "TRIBBS.SYS"},
      {"no drop file", [](const fs::path& d) { fs::remove(d / "DOOR.SYS"); }, "",
       "REELVAULT.CFG:1: the drop file DOOR.SYS is not there"},
      {"a drop file cut short", [](const fs::path& d) { KeepLines(d / "DOOR.SYS", 20); }, "",
       "DOOR.SYS:21: Input Past End (error 62): drop file ends early"},
      // What a call shows for some seconds is told at once.
      {"an empty drop file",
       [](const fs::path& d) {
         WriteFile(d / "DOOR.SYS", "");
         SetLine(d / "REELVAULT.CFG", 1, "door.sys");
       },
       "", "door.sys: missing, or too short to be that drop file"},
      {"the door's items missing", [](const fs::path& d) { KeepLines(d / "REELVAULT.CFG", 4); },
       "",
       "REELVAULT.CFG:5: Input Past End (error 62): configuration file: the door's options are "
       "missing"},
      {"no file names asked for",
       [](const fs::path& d) { SetLine(d / "REELVAULT.CFG", 5, "Y,Y,N,0,N"); }, "",
       "REELVAULT.CFG:5: the fourth item, how many file names the door asks for, is 0: a caller "
       "could ask for nothing (1 to 7)"},
      {"no help file", [](const fs::path& d) { fs::remove(d / "HELP.INF"); }, "",
       "HELP.INF: missing, or not a file this user can read"},
      {"no restore script", [](const fs::path& d) { fs::remove(d / "REEL_41.BAT"); }, "",
       "REEL_41.BAT: missing, or not a file this user can read"},
      {"a DOS batch file as the restore script",
       [](const fs::path& d) { WriteFile(d / "REEL_41.BAT", "\r\n@ECHO OFF\r\nCOPY A:%3 C:\\DL\r\n"); },
       "",
       "REEL_41.BAT:2: a DOS batch file, but the door runs it with /bin/sh: write it as a shell "
       "script (or set COMSPEC)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch("check");
    ASSERT_FALSE(scratch.path.empty());
    CopyExampleBbs(scratch.path);
    c.breakIt(scratch.path);
    Output out = Check(scratch.path, c.config.empty() ? "REELVAULT.CFG" : c.config);
    EXPECT_EQ(out.status, 1) << out.text;
    EXPECT_EQ(out.text, c.expected + "\n");
  }
}

// Every problem is told, not only the first; a call on the same set-up
// still ends with 0, as BBSes expect.
TEST(Check, AllProblemsAtOnceAndACallStillExitsZero) {
  ScratchDir scratch("check");
  ASSERT_FALSE(scratch.path.empty());
  CopyExampleBbs(scratch.path);
  fs::remove(scratch.path / "DOOR.SYS");
  fs::remove(scratch.path / "VOLUME");
  Output out = Check(scratch.path, "reelvault.cfg");  // any case, as DOS names are
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.text,
            "reelvault.cfg:1: the drop file DOOR.SYS is not there\n"
            "VOLUME: missing, or not a file this user can read\n");
  Output call = RunProgram({"env", "-C", scratch.path.string(), REELVAULT_BIN, "--console", "none",
                            "REELVAULT.CFG"});
  EXPECT_EQ(call.status, 0);
}

}  // namespace
