// The demo as a new user runs it: scripts/demo in a terminal, the README's
// walkthrough (a catalogue browsed, a file asked for), the call's real
// logon time on the status rows, the file in download/ afterwards.
#include "e2e/e2e_support.h"

namespace {

using namespace e2e;

// Not the example DOOR.SYS's fixed 10:00, so that the demo's own logon
// time shows.
constexpr const char* kDemoStart = "2026-12-23 21:37:50";

TEST(Demo, TheReadmeWalkthrough) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  if (FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
  ScratchDir scratch("demo");
  ASSERT_FALSE(scratch.path.empty());
  const fs::path root = fs::path(EXAMPLES_DIR).parent_path();

  // The demo's command with the door already built; the clock runs fast
  // so that the leaving screens are short.
  Tmux tmux;
  std::vector<std::string> command{"env", "-u", "COMSPEC", "-u", "ENV", "-u", "DEMO_NO_PAUSE"};
  for (const std::string& s : DoorSettings(kFastRate, kDemoStart)) command.push_back(s);
  command.insert(command.end(), {"TMPDIR=" + scratch.path.string(),
                                 std::string("REELVAULT=") + REELVAULT_BIN, "scripts/demo"});
  ASSERT_TRUE(tmux.Start(root, command));
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Press Enter to start the call.", &pane)) << pane;
  ASSERT_TRUE(tmux.Record(scratch.path / "sysop-terminal.log"));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane;

  // The status rows: no minutes used yet, logged on now, today's date.
  ASSERT_TRUE(tmux.AwaitPane(
      [](const std::string& p) { return Tmux::Columns(Tmux::Row(p, 24), 71, 79) == "  0 21:37"; },
      &pane))
      << pane;
  EXPECT_EQ(Tmux::Columns(Tmux::Row(pane, 25), 1, 12), "G (12-23-26)") << pane;

  // 2: the volume list, then volume 1's catalogue.
  tmux.Keys({"2"});
  ASSERT_TRUE(tmux.AwaitText("Enter Volume Number To View? or < Q > to Quit? >", &pane)) << pane;
  EXPECT_NE(pane.find("Volumes on tape"), std::string::npos) << pane;
  EXPECT_NE(pane.find("12   BBS newsletters and the FAQ"), std::string::npos) << pane;
  tmux.Type("1");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Volume 1: Games and game documentation", &pane)) << pane;
  for (const char* line : {"  CHESS.TXT                                50  1995-01-15",
                           "  READ ME.TXT                              54  1995-01-15",
                           "  4 files, 234 bytes"})
    EXPECT_NE(pane.find(line), std::string::npos) << line << "\n" << pane;
  ASSERT_TRUE(tmux.AwaitText("Press <ENTER> to Continue", &pane)) << pane;
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Volumes on tape", &pane)) << pane;
  tmux.Type("q");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane;

  // 3: volume 1, Y to confirm it, CHESS.TXT, then R and Enter; the call ends.
  tmux.Keys({"3"});
  ASSERT_TRUE(tmux.AwaitText("Enter Volume Number of Files or <Q>uit >", &pane)) << pane;
  tmux.Type("1");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Vol# 1 (Y/N)>", &pane)) << pane;
  tmux.Type("Y");
  ASSERT_TRUE(tmux.AwaitText("Enter File #1 To Restore", &pane)) << pane;
  tmux.Type("CHESS.TXT");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Enter File #2 To Restore", &pane)) << pane;
  tmux.Type("R");
  tmux.Keys({"Enter"});
  EXPECT_TRUE(tmux.AwaitText("Looking for the bbs??", &pane)) << pane;
  EXPECT_EQ(tmux.AwaitExit(), 0) << tmux.Pane();
  pane = tmux.Pane();
  EXPECT_NE(pane.find("The door has ended (exit status 0)."), std::string::npos) << pane;
  EXPECT_NE(pane.find("CHESS.TXT"), std::string::npos) << pane;
  // The script's own words went to this terminal, and so did the notice.
  std::string record = ReadFile(scratch.path / "sysop-terminal.log");
  EXPECT_NE(record.find("REEL_41: volume 1: restored \"CHESS.TXT\""), std::string::npos);
  EXPECT_NE(record.find("Your restore request is on its way."), std::string::npos);

  // The demo's scratch copy, which it keeps.
  fs::path bbs;
  for (const auto& e : fs::directory_iterator(scratch.path))
    if (e.path().filename().string().rfind("reelvault-demo.", 0) == 0) bbs = e.path();
  ASSERT_FALSE(bbs.empty());
  fs::path restored = bbs / "download" / "CHESS.TXT";
  ASSERT_TRUE(fs::exists(restored));
  EXPECT_EQ(ReadFile(restored), ReadFile(root / "examples" / "bbs" / "tapes" / "src" / "VOL1" / "CHESS.TXT"));
  EXPECT_EQ(ReadFile(bbs / "log.inf").rfind("JOHN SMITH Restored CHESS.TXT  vol# 1 on 12-23-2026 21:", 0),
            0u);
}

// A restore left in examples/bbs by a call made there (as an older telnet
// recipe did) is not reported as this call's.
TEST(Demo, ReportsOnlyWhatThisCallRestored) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  if (FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
  ScratchDir scratch("demo");
  ASSERT_FALSE(scratch.path.empty());
  const fs::path root = fs::path(EXAMPLES_DIR).parent_path();
  // A clone whose example directory holds an earlier call's restore.
  const fs::path clone = scratch.path / "clone";
  fs::create_directories(clone / "scripts");
  fs::copy(root / "scripts" / "demo", clone / "scripts" / "demo");
  // What the demo needs is installed for the source tree already.
  WriteFile(clone / "scripts" / "setup-deps", "#!/bin/sh\nexit 0\n");
  fs::permissions(clone / "scripts" / "setup-deps", fs::perms::owner_all);
  fs::create_directories(clone / "examples" / "bbs");
  CopyExampleBbs(clone / "examples" / "bbs");
  fs::create_directories(clone / "examples" / "bbs" / "download");
  WriteFile(clone / "examples" / "bbs" / "download" / "CHESS.TXT", "an old restore\n");
  WriteFile(clone / "examples" / "bbs" / "log.inf", "GUEST CALLER Restored CHESS.TXT  vol# 1 on 12-01-2026\r\n");

  Tmux tmux;
  std::vector<std::string> command{"env", "-u", "COMSPEC", "-u", "ENV", "DEMO_NO_PAUSE=1"};
  for (const std::string& s : DoorSettings(kFastRate, kDemoStart)) command.push_back(s);
  command.insert(command.end(), {"TMPDIR=" + scratch.path.string(),
                                 std::string("REELVAULT=") + REELVAULT_BIN, "scripts/demo"});
  ASSERT_TRUE(tmux.Start(clone, command));
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane;
  tmux.Keys({"4"});  // straight back to the BBS: nothing restored
  EXPECT_EQ(tmux.AwaitExit(), 0) << tmux.Pane();
  pane = tmux.Pane();
  EXPECT_NE(pane.find("Nothing was restored."), std::string::npos) << pane;
  EXPECT_EQ(pane.find("CHESS.TXT"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("log.inf:"), std::string::npos) << pane;
}

}  // namespace
