// The BBS ending a call by signal: SIGHUP, then SIGTERM five seconds later,
// then SIGKILL. Wherever the door is, the drop file must be written and the
// process gone long before the SIGKILL. The door runs on its real clock
// here, so that nothing in the way out is sped up.
#include "e2e/line_fixture.h"

namespace {

using namespace linetest;

// Far below the five seconds the BBS gives; a safety net, not a measure.
constexpr Seconds kGone{3};

enum class Where { Menu, Leaving, Script };

struct Case {
  const char* name;
  int signal;
  Where where;
};

class SignalEnd : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    CopyExampleBbs(dir.path);
    MakeRemote(dir.path / "DOOR.SYS");
    Age(dir.path / "DOOR.SYS");
    before = fs::last_write_time(dir.path / "DOOR.SYS");
    // A restore that takes its time, as a tape does.
    WriteFile(dir.path / "REEL_41.BAT", "touch started\nexec sleep 300\n");
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  }
  void TearDown() override {
    if (sv[0] >= 0) close(sv[0]);
  }
  void Say(const std::string& keys, const std::string& then) {
    mark = got.size();
    WriteAll(sv[0], keys);
    ASSERT_TRUE(ReadUntil(sv[0], &got, then, mark)) << got.substr(mark);
  }

  ScratchDir dir{"signal"};
  fs::file_time_type before;
  int sv[2] = {-1, -1};
  std::string got;
  size_t mark = 0;
};

TEST_P(SignalEnd, WritesTheDropFileAndGoes) {
  const Case& c = GetParam();
  Door door(dir.path,
            {"--line", "stdio", "--console", "none", "--drive", "C=" + dir.path.string(),
             "REELVAULT.CFG"},
            {{sv[1], 0}, {sv[1], 1}}, {"TZ=UTC", "LANG=C", "SHELL=/bin/sh"});
  close(sv[1]);
  ASSERT_TRUE(ReadUntil(sv[0], &got, "\x1b[6n")) << got << door.Errors();
  WriteAll(sv[0], "\x1b[1;1R");
  ASSERT_TRUE(ReadUntil(sv[0], &got, "Enter your selection ")) << got;
  switch (c.where) {
    case Where::Menu: break;
    case Where::Leaving: ASSERT_NO_FATAL_FAILURE(Say("4", "Looking for the bbs??")); break;
    case Where::Script:
      ASSERT_NO_FATAL_FAILURE(Say("3", " of Files or <Q>uit >"));
      ASSERT_NO_FATAL_FAILURE(Say("1\r", "(Y/N)>"));
      ASSERT_NO_FATAL_FAILURE(Say("y", "or enter Filename "));
      ASSERT_NO_FATAL_FAILURE(Say("CHESS.TXT\r", "Enter File #"));
      WriteAll(sv[0], "R\r");
      ASSERT_TRUE(WaitFor([&] { return fs::exists(dir.path / "started"); }));
      break;
  }
  ASSERT_FALSE(WrittenSince(dir.path / "DOOR.SYS", before));

  door.Signal(c.signal);
  EXPECT_EQ(door.Exit(kGone), 0) << "not gone in time\n" << door.Errors();
  EXPECT_TRUE(WrittenSince(dir.path / "DOOR.SYS", before));
  std::vector<std::string> lines = CrLfLines(ReadFile(dir.path / "DOOR.SYS"));
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[9], "JOHN SMITH");
}

// A hang-up is a lost carrier: the restore under way is finished first, then
// the call ends; the BBS's SIGTERM that follows ends it at once.
TEST_F(SignalEnd, HangupLetsTheRestoreFinish) {
  WriteFile(dir.path / "REEL_41.BAT",
            "touch started\nwhile [ ! -e go ]; do sleep 0.02; done\ntouch finished\n");
  Door door(dir.path,
            {"--line", "stdio", "--console", "none", "--drive", "C=" + dir.path.string(),
             "REELVAULT.CFG"},
            {{sv[1], 0}, {sv[1], 1}}, {"TZ=UTC", "LANG=C", "SHELL=/bin/sh"});
  close(sv[1]);
  ASSERT_TRUE(ReadUntil(sv[0], &got, "\x1b[6n")) << got << door.Errors();
  WriteAll(sv[0], "\x1b[1;1R");
  ASSERT_TRUE(ReadUntil(sv[0], &got, "Enter your selection ")) << got;
  ASSERT_NO_FATAL_FAILURE(Say("3", " of Files or <Q>uit >"));
  ASSERT_NO_FATAL_FAILURE(Say("1\r", "(Y/N)>"));
  ASSERT_NO_FATAL_FAILURE(Say("y", "or enter Filename "));
  ASSERT_NO_FATAL_FAILURE(Say("CHESS.TXT\r", "Enter File #"));
  WriteAll(sv[0], "R\r");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir.path / "started"); }));

  door.Signal(SIGHUP);
  // The script goes on: it is still waiting to be let through.
  EXPECT_FALSE(WaitFor([&] { return WrittenSince(dir.path / "DOOR.SYS", before); }, Seconds{0.3}));
  WriteFile(dir.path / "go", "");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir.path / "finished"); }));
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Exit(kGone), 0) << door.Errors();
  EXPECT_TRUE(WrittenSince(dir.path / "DOOR.SYS", before));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalEnd,
    ::testing::Values(Case{"TermAtTheMenu", SIGTERM, Where::Menu},
                      Case{"HangupAtTheMenu", SIGHUP, Where::Menu},
                      Case{"TermWhileLeaving", SIGTERM, Where::Leaving},
                      Case{"TermDuringTheRestoreScript", SIGTERM, Where::Script}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
