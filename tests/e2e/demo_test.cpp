// The demo's path as a new user tries it: the example BBS directory copied
// to a scratch directory, a local call in a terminal, a catalogue browsed,
// a file asked for and found in download/ afterwards.
#include "e2e/e2e_support.h"

namespace {

using namespace e2e;

TEST(Demo, BrowseACatalogueAndRestoreAFile) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  if (FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
  ScratchDir scratch("demo");
  ASSERT_FALSE(scratch.path.empty());
  // As scripts/demo sets it up: the example without its tape sources.
  CopyExampleBbs(scratch.path);
  fs::remove_all(scratch.path / "tapes" / "src");
  if (!fs::exists(scratch.path / "tapes" / "VOL1.tar")) {
    Output made = RunProgram({fs::path(EXAMPLES_DIR) / "bbs" / "make-tapes", scratch.path.string()});
    ASSERT_EQ(made.status, 0) << made.text;
  }

  // The demo's command, in the scratch directory; the clock runs fast so
  // that the leaving animation is short.
  Tmux tmux;
  ASSERT_TRUE(tmux.StartDoor(scratch.path,
                             {"--console", "tty", "--drive", "C=" + scratch.path.string(),
                              "REELVAULT.CFG"},
                             kFastRate));
  ASSERT_TRUE(tmux.Record(scratch.path / "sysop-terminal.log"));
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane;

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

  // 3: volume 1, yes, CHESS.TXT, R.
  tmux.Keys({"3"});
  ASSERT_TRUE(tmux.AwaitText("Enter Volume Number of Files or <Q>uit >", &pane)) << pane;
  tmux.Type("1");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Vol# 1 (Y/N)>", &pane)) << pane;
  tmux.Type("y");
  ASSERT_TRUE(tmux.AwaitText("Enter File #1 To Restore", &pane)) << pane;
  tmux.Type("CHESS.TXT");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Enter File #2 To Restore", &pane)) << pane;
  tmux.Type("R");
  tmux.Keys({"Enter"});
  EXPECT_TRUE(tmux.AwaitText("Looking for the bbs??", &pane)) << pane;
  EXPECT_EQ(tmux.AwaitExit(), 0) << tmux.Pane();
  // The script's own words went to this terminal, and so did the notice,
  // drawn once the script is done and at once replaced by the animation.
  std::string record = ReadFile(scratch.path / "sysop-terminal.log");
  EXPECT_NE(record.find("REEL_41: volume 1: restored \"CHESS.TXT\""), std::string::npos);
  EXPECT_NE(record.find("Your restore request is on its way."), std::string::npos);

  fs::path restored = scratch.path / "download" / "CHESS.TXT";
  ASSERT_TRUE(fs::exists(restored));
  EXPECT_EQ(ReadFile(restored),
            ReadFile(fs::path(EXAMPLES_DIR) / "bbs" / "tapes" / "src" / "VOL1" / "CHESS.TXT"));
  EXPECT_EQ(ReadFile(scratch.path / "log.inf").rfind("JOHN SMITH Restored CHESS.TXT  vol# 1 on ", 0),
            0u);
}

}  // namespace
