// What the sysop is told when a call cannot go on: with no console (as a
// native BBS runs its doors), every failure screen on standard error; with
// the door's screen on the sysop's terminal, the reason stays there after
// the door has put the terminal back.
#include "e2e/line_fixture.h"

namespace {

using namespace linetest;

class SysopNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    ASSERT_FALSE(dir.path.empty());
    CopyExampleBbs(dir.path);
    MakeRemote(dir.path / "DOOR.SYS");
  }
  ScratchDir dir{"notes"};
};

TEST_F(SysopNotes, WithNoConsoleEveryFailureSaysWhyOnStandardError) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> lay;
    const char* config;
    std::vector<std::string> said;
    const char* logged;  // the KESTREL.ERR line's start, or none
  };
  const Case cases[] = {
      {"an empty DOOR.SYS", [](const fs::path& d) { WriteFile(d / "DOOR.SYS", ""); },
       "REELVAULT.CFG", {"reelvault: Error reading DOOR.SYS"}, nullptr},
      {"a configuration that names itself",
       [](const fs::path& d) { NameDropFile(d / "REELVAULT.CFG", "REELVAULT.CFG"); },
       "REELVAULT.CFG", {"reelvault: Configuration error!", "\"REELVAULT.CFG\""}, nullptr},
      {"a NUL in the drop file's name",
       [](const fs::path& d) { NameDropFile(d / "REELVAULT.CFG", std::string("DOOR.SYS\0", 9)); },
       "REELVAULT.CFG", {"reelvault: Configuration error!", "\"DOOR.SYS?\""}, nullptr},
      {"a configuration file that is not there", [](const fs::path&) {}, "NOSUCH.CFG",
       {"reelvault: File not found (error 53): ", "NOSUCH.CFG: No such file or directory"},
       "Kestrel: ERROR #  53 "},
      // The caller's line is the standard streams, and nobody is on them.
      {"a line that never comes up", [](const fs::path&) {}, "REELVAULT.CFG",
       {"reelvault: Device unavailable (error 68): ", "has no carrier: it never came up"},
       "Kestrel: ERROR #  68 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d("notes-case");
    CopyExampleBbs(d.path);
    MakeRemote(d.path / "DOOR.SYS");
    c.lay(d.path);
    Door door(d.path,
              {"--line", "stdio", "--console", "none", "--drive", "C=" + d.path.string(), c.config},
              {});
    EXPECT_EQ(door.Exit(), 0);
    std::string errors = door.Errors();
    for (const std::string& words : c.said) EXPECT_NE(errors.find(words), std::string::npos) << errors;
    std::string log = fs::exists(d.path / "KESTREL.ERR") ? ReadFile(d.path / "KESTREL.ERR") : "";
    if (c.logged) {
      EXPECT_EQ(log.rfind(c.logged, 0), 0u) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

TEST_F(SysopNotes, TheReasonStaysOnTheSysopsTerminalAfterTheDoor) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  Tmux tmux;
  ASSERT_TRUE(tmux.StartDoor(dir.path, {"--console", "tty", "NOSUCH.CFG"}, kFastRate));
  EXPECT_EQ(tmux.AwaitExit(), 0);
  // With its history: the pane's "dead" line may push the top row up.
  std::string pane = tmux.Run({"capture-pane", "-p", "-S", "-25"}).text, joined;
  for (char ch : pane)
    if (ch != '\n') joined += ch;
  EXPECT_NE(joined.find("reelvault: File not found (error 53): "), std::string::npos) << pane;
  EXPECT_NE(joined.find("NOSUCH.CFG: No such file or directory"), std::string::npos) << pane;
}

}  // namespace
