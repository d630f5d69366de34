// The sysop's side of a call: the door's PC screen drawn in a tmux pane,
// the sysop's keys typed into it.
#include "e2e/e2e_support.h"

namespace {

using namespace e2e;

class SysopConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
    if (FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    ASSERT_FALSE(dir.path.empty());
    CopyExampleBbs(dir.path);
  }
  std::string Drive() const { return "C=" + dir.path.string(); }

  ScratchDir dir{"sysop"};
};

// Row 25 columns 71 to 73: the minutes left.
std::string MinutesLeft(const std::string& pane) { return Tmux::Columns(Tmux::Row(pane, 25), 71, 73); }

// A local call as the demo makes it, the door's clock at its own pace so
// that no minute passes meanwhile.
TEST_F(SysopConsole, LocalCallStatusRowsFollowTheSysopsKeys) {
  Tmux tmux;
  ASSERT_TRUE(tmux.StartDoor(dir.path, {"--console", "tty", "--drive", Drive(), "REELVAULT.CFG"}, 1,
                             "2026-12-23 10:00:00"));
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane;
  ASSERT_TRUE(tmux.AwaitPane([](const std::string& p) { return MinutesLeft(p) == " 60"; }, &pane))
      << pane;
  EXPECT_NE(Tmux::Row(pane, 24).find("(LOCAL) JOHN SMITH"), std::string::npos) << pane;
  EXPECT_NE(Tmux::Row(pane, 25).find("HOME=Help"), std::string::npos) << pane;

  // F3: the printer flag flips and the key help shows it.
  tmux.Keys({"F3"});
  const std::string help =
      "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat";
  ASSERT_TRUE(tmux.AwaitPane([&](const std::string& p) { return Tmux::Row(p, 25) == help; }, &pane))
      << pane;
  EXPECT_EQ(Tmux::Row(pane, 24).rfind("1  \u2191 = Add Time     \u2193 = Subtract Time     "
                                      "\u2192 = Add Level     \u2190 = Subtract Level",
                                      0),
            0u)
      << pane;

  // Home: the status again.
  tmux.Keys({"Home"});
  ASSERT_TRUE(tmux.AwaitText("HOME=Help", &pane)) << pane;
  EXPECT_EQ(MinutesLeft(pane), " 60");

  // Three times up: fifteen minutes more.
  tmux.Keys({"Up", "Up", "Up"});
  ASSERT_TRUE(tmux.AwaitPane([](const std::string& p) { return MinutesLeft(p) == " 75"; }, &pane))
      << pane;

  // F8 sends the caller back; the BBS gets the changes.
  tmux.Keys({"F8"});
  EXPECT_EQ(tmux.AwaitExit(), 0);
  bool crlf = false;
  std::vector<std::string> lines = CrLfLines(ReadFile(dir.path / "DOOR.SYS"), &crlf);
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_TRUE(crlf);
  EXPECT_EQ(lines[6], "Y") << "the printer flag";
  EXPECT_EQ(lines[18], "75");
}

// A chat at the volume prompt and one at the file-name prompt: each prompt
// goes on with what was typed before the chat, and that is what the log and
// the restore script get.
TEST_F(SysopConsole, ChatsInTheMiddleOfAnswersLeaveTheAnswersWhole) {
  WriteFile(dir.path / "REEL_41.BAT", "printf '%s\\n' \"$@\" > args.txt\n");
  Tmux tmux;
  ASSERT_TRUE(
      tmux.StartDoor(dir.path, {"--console", "tty", "--drive", Drive(), "REELVAULT.CFG"}, kFastRate));
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane;
  // The chat's end puts the prompt's screen back.
  auto chat = [&](const std::string& line, const std::string& prompt) {
    tmux.Keys({"F10"});
    ASSERT_TRUE(tmux.AwaitText("Sysop CHAT active at ", &pane)) << pane;
    tmux.Type(line);
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.AwaitText(line, &pane)) << pane;
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.AwaitPane(
        [&](const std::string& p) {
          return p.find("Sysop CHAT") == std::string::npos && p.find(prompt) != std::string::npos;
        },
        &pane))
        << pane;
  };

  tmux.Keys({"3"});
  ASSERT_TRUE(tmux.AwaitText("Enter Volume Number of Files or <Q>uit >", &pane)) << pane;
  tmux.Type("1");
  ASSERT_NO_FATAL_FAILURE(chat("a word at the volume prompt", "Enter Volume Number of Files"));
  tmux.Type("2");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Vol# 12 (Y/N)>", &pane)) << pane;
  tmux.Type("y");
  ASSERT_TRUE(tmux.AwaitText("Enter File #1 To Restore", &pane)) << pane;
  tmux.Type("AB");
  ASSERT_NO_FATAL_FAILURE(chat("a word at the name prompt", "Enter File #1 To Restore"));
  tmux.Type("CD");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Enter File #2 To Restore", &pane)) << pane;
  tmux.Type("R");
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.AwaitExit(), 0) << tmux.Pane();

  EXPECT_EQ(ReadFile(dir.path / "args.txt"), "0\n12\nABCD\n");
  std::vector<std::string> log = CrLfLines(ReadFile(dir.path / "log.inf"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("JOHN SMITH Restored ABCD  vol# 12 on ", 0), 0u) << log[0];
}

// A remote caller on a pty of the test's, the sysop's screen in a pane that
// only holds it (the pane's own program reads nothing).
class RemoteCall : public SysopConsole {
 protected:
  void SetUp() override {
    SysopConsole::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    MakeRemote(dir.path / "DOOR.SYS");
    ASSERT_TRUE(tmux.Start(dir.path, {"sleep", "600"}));
    std::string tty = tmux.PaneTty();
    ASSERT_EQ(tty.rfind("/dev/", 0), 0u) << tty;
    door = std::make_unique<PtyDoor>(
        dir.path,
        std::vector<std::string>{"--line", "stdio", "--console", tty, "--drive", Drive(),
                                 "REELVAULT.CFG"});
    ASSERT_TRUE(door->AnswerProbe()) << door->Out();
    ASSERT_TRUE(door->Await("Enter your selection ")) << door->Out();
    std::string pane;
    ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane;
  }
  void TearDown() override {
    if (!door) return;
    door->HangUp();
    EXPECT_EQ(door->Exit(), 0);
  }

  // Rows 1 to 23 of the caller's screen and of the sysop's (the status rows
  // below follow the clock).
  std::vector<std::string> CallerRows() {
    std::vector<std::string> rows;
    for (int r = 1; r <= 23; ++r) rows.push_back(door->Screen().Row(r));
    return rows;
  }
  static std::vector<std::string> PaneRows(const std::string& pane) {
    std::vector<std::string> rows;
    for (int r = 1; r <= 23; ++r) rows.push_back(Tmux::Row(pane, r));
    return rows;
  }
  // Until both screens show what they showed before.
  void AwaitBothBack(const std::vector<std::string>& caller, const std::vector<std::string>& pc,
                     std::string* pane) {
    EXPECT_TRUE(WaitFor([&] { return CallerRows() == caller; }))
        << "the caller's screen:\n" << Joined(CallerRows());
    EXPECT_TRUE(tmux.AwaitPane([&](const std::string& p) { return PaneRows(p) == pc; }, pane))
        << *pane;
  }
  static std::string Joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& r : rows) s += r + "\n";
    return s;
  }

  Tmux tmux;
  std::unique_ptr<PtyDoor> door;
};

TEST_F(RemoteCall, ChatShowsBothSidesOnBothScreensAndPutsThemBack) {
  const std::vector<std::string> callerBefore = CallerRows();
  const std::vector<std::string> pcBefore = PaneRows(tmux.Pane());
  const int row = door->Screen().CursorRow(), col = door->Screen().CursorCol();
  tmux.Keys({"F10"});
  ASSERT_TRUE(door->AwaitScreen("Sysop CHAT active at ")) << door->Out();
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Sysop CHAT active at ", &pane)) << pane;

  door->Send("hello from the caller\r");
  EXPECT_TRUE(door->AwaitScreen("hello from the caller"));
  EXPECT_TRUE(tmux.AwaitText("hello from the caller", &pane)) << pane;

  tmux.Type("hi from the sysop");
  tmux.Keys({"Enter"});
  EXPECT_TRUE(tmux.AwaitText("hi from the sysop", &pane)) << pane;
  EXPECT_TRUE(door->AwaitScreen("hi from the sysop"));
  // Line after line from the third row.
  EXPECT_EQ(door->Screen().Row(3), "hello from the caller");
  EXPECT_EQ(door->Screen().Row(4), "hi from the sysop");
  EXPECT_EQ(Tmux::Row(pane, 3), "hello from the caller");
  EXPECT_EQ(Tmux::Row(pane, 4), "hi from the sysop");

  tmux.Keys({"Escape"});
  EXPECT_TRUE(door->Await("Sysop CHAT ended at "));
  // The title screen and the menu are back on both screens, the caller's
  // cursor at the prompt; the menu takes the next key.
  AwaitBothBack(callerBefore, pcBefore, &pane);
  EXPECT_EQ(door->Screen().CursorRow(), row);
  EXPECT_EQ(door->Screen().CursorCol(), col);
  door->Send("1");
  EXPECT_TRUE(door->Await("> to Continue")) << door->Out();
}

// A caller who types on and reads nothing during a chat: their line fills,
// and the sysop's keys still act at once.
TEST_F(RemoteCall, ChatEndsOnTheSysopsEscWhileTheCallerReadsNothing) {
  tmux.Keys({"F10"});
  ASSERT_TRUE(door->AwaitScreen("Sysop CHAT active at ")) << door->Out();
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Sysop CHAT active at ", &pane)) << pane;

  // Typed until the door takes no more: its echo has filled the line.
  const std::string typing(1024, 'w');
  size_t sent = 0;
  auto quiet = Clock::now();
  ASSERT_TRUE(WaitFor([&] {
    size_t n = door->Offer(typing);
    sent += n;
    if (n > 0) quiet = Clock::now();
    return sent > 0 && SecondsSince(quiet) > 0.3;
  }));
  tmux.Keys({"Escape"});
  // The chat's end puts the menu back on the sysop's screen.
  EXPECT_TRUE(tmux.AwaitPane(
      [](const std::string& p) {
        return p.find("Sysop CHAT") == std::string::npos &&
               p.find("Enter your selection 1,2,3 or 4 ?") != std::string::npos;
      },
      &pane))
      << pane;

  // The caller reads again: all of it comes, and the call goes on.
  EXPECT_TRUE(door->Await("Sysop CHAT ended at ")) << "the caller's line was dropped";
  EXPECT_TRUE(WaitFor([&] {
    return door->Screen().Shows("Enter your selection 1,2,3 or 4 ?") &&
           !door->Screen().Shows("Sysop CHAT");
  })) << door->Out().substr(door->Out().size() > 4000 ? door->Out().size() - 4000 : 0);
}

TEST_F(RemoteCall, ShellRunsOnTheSysopsTerminalAndTheCallResumes) {
  const std::vector<std::string> callerBefore = CallerRows();
  const std::vector<std::string> pcBefore = PaneRows(tmux.Pane());
  const int row = door->Screen().CursorRow(), col = door->Screen().CursorCol();
  tmux.Keys({"F5"});
  EXPECT_TRUE(door->Await("Sysop has exited to DOS ...")) << door->Out();
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("door-shell>", &pane)) << pane;
  tmux.Type("echo hi-from-shell");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitPane(
      [](const std::string& p) { return p.find("\nhi-from-shell\n") != std::string::npos; }, &pane))
      << pane;
  // The caller's terminal is the door's controlling one: not the shell's.
  tmux.Type("echo via-tty >/dev/tty; echo tty-tried");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitPane(
      [](const std::string& p) { return p.find("\ntty-tried\n") != std::string::npos; }, &pane))
      << pane;
  tmux.Type("exit");
  tmux.Keys({"Enter"});
  // The title screen (frame, letters, tape) and the menu are back on both
  // screens, the caller's cursor at the prompt.
  AwaitBothBack(callerBefore, pcBefore, &pane);
  EXPECT_EQ(door->Screen().CursorRow(), row);
  EXPECT_EQ(door->Screen().CursorCol(), col);
  EXPECT_EQ(door->Out().find("hi-from-shell"), std::string::npos) << "the shell reached the caller";
  EXPECT_EQ(door->Out().find("via-tty"), std::string::npos) << "the shell reached the caller";

  // The menu still waits for the caller.
  door->Send("1");
  EXPECT_TRUE(door->Await("> to Continue")) << door->Out();
}

// A sysop's terminal whose reader has stopped (here the terminal program
// itself, stopped) never holds up the call.
class UnreadConsole : public RemoteCall {
 protected:
  void SetUp() override {
    RemoteCall::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    terminal = std::atoi(tmux.Run({"display", "-p", "#{pid}"}).text.c_str());
    ASSERT_GT(terminal, 0);
  }
  void TearDown() override {
    Read(true);
    RemoteCall::TearDown();
  }
  // The terminal program stops reading, or reads again.
  void Read(bool on) {
    if (terminal <= 0) return;
    ASSERT_EQ(kill(terminal, on ? SIGCONT : SIGSTOP), 0);
  }
  // Two whole screens for the sysop's terminal each round.
  void Screens(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      door->Send("2");
      ASSERT_TRUE(door->Await(" Number To View? or < Q > to Quit? >", Seconds{10}))
          << "the caller got no more after " << i << " rounds";
      door->Send("q\r");
      ASSERT_TRUE(door->Await("Enter your selection ", Seconds{10}))
          << "the caller got no more after " << i << " rounds";
    }
  }

  pid_t terminal = -1;
};

// The caller is served, a reader that comes back sees the screen as it is,
// and the BBS's SIGTERM ends the call with the drop file written.
TEST_F(UnreadConsole, HoldsUpNeitherTheCallerNorTheEnd) {
  const fs::path drop = dir.path / "DOOR.SYS";
  fs::last_write_time(drop, fs::file_time_type::clock::now() - std::chrono::hours(24));
  const auto before = fs::last_write_time(drop);

  ASSERT_NO_FATAL_FAILURE(Read(false));
  ASSERT_NO_FATAL_FAILURE(Screens(20));  // far more than the terminal holds
  door->Send("2");
  ASSERT_TRUE(door->Await(" Number To View? or < Q > to Quit? >"));
  ASSERT_NO_FATAL_FAILURE(Read(true));
  std::string pane;
  EXPECT_TRUE(tmux.AwaitText("Enter Volume Number To View? or < Q > to Quit? >", &pane)) << pane;

  door->Send("q\r");
  ASSERT_TRUE(door->Await("Enter your selection "));
  ASSERT_NO_FATAL_FAILURE(Read(false));
  ASSERT_NO_FATAL_FAILURE(Screens(10));
  door->Signal(SIGTERM);
  EXPECT_EQ(door->Exit(Seconds{3}), 0) << "not gone in time";
  door.reset();
  EXPECT_GT(fs::last_write_time(drop), before) << "the drop file was not written back";
  EXPECT_EQ(CrLfLines(ReadFile(drop)).at(9), "JOHN SMITH");
}

// At most the newest screen waits for the terminal: no backlog grows.
TEST_F(UnreadConsole, KeepsNoBacklogInLittleMemory) {
  ASSERT_NO_FATAL_FAILURE(Read(false));
  ASSERT_NO_FATAL_FAILURE(Screens(10));
  long start = ProcStatusKb(door->Pid(), "VmRSS");
  ASSERT_NO_FATAL_FAILURE(Screens(40));
  long end = ProcStatusKb(door->Pid(), "VmRSS");
  ASSERT_GT(start, 0);
  EXPECT_LT(end - start, 256) << "VmRSS grew from " << start << " kB to " << end << " kB";
}

}  // namespace
