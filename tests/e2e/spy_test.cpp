// The sysop's spy: a door whose caller is on a pty of the test's serves
// its console on a socket; `reelvault --spy` in a tmux pane shows it and is
// the sysop's keyboard. Also who may attach, and a spy that never reads.
#include <sys/socket.h>
#include <sys/un.h>

#include "e2e/e2e_support.h"
#include "platform/posix/spy_server.h"
#include "spy/spy_protocol.h"

namespace {

using namespace e2e;

// A client of the test's own on the door's socket: no terminal, no reading
// unless asked.
class RawSpy {
 public:
  explicit RawSpy(const fs::path& socket) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawSpy() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  pid_t PeerPid() const {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : -1;
  }
  void Send(const spy::Message& m) {
    std::string bytes = spy::Encode(m);
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Messages until `done` holds for one of them (or the door hangs up, or
  // the time is up); that one, or nothing.
  std::optional<spy::Message> ReadUntil(const std::function<bool(const spy::Message&)>& done) {
    std::optional<spy::Message> found;
    WaitFor([&] {
      for (;;) {
        while (auto m = in_.Next())
          if (done(*m)) return found = *m, true;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        char buf[65536];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return true;
        in_.Feed(std::string_view(buf, static_cast<size_t>(n)));
      }
    });
    return found;
  }

 private:
  int fd_ = -1;
  spy::Decoder in_;
};

bool IsScreen(const spy::Message& m) { return std::holds_alternative<spy::ScreenImage>(m); }

std::string ScreenText(const spy::ScreenImage& image) {
  std::string s;
  for (size_t i = 0; i < image.cells.size(); ++i) {
    s += static_cast<char>(image.cells[i].ch);
    if (i % 80 == 79) s += '\n';
  }
  return s;
}

long VmRssKb(pid_t pid) {
  std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// A program's exit status and everything it wrote, standard error included.
Output RunWithErrors(const std::vector<std::string>& args) {
  std::string command = "exec";
  for (const std::string& a : args) command += " '" + a + "'";
  return RunProgram({"sh", "-c", command + " 2>&1 </dev/null"});
}

class Spy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    ASSERT_FALSE(bbs.path.empty());
    ASSERT_FALSE(sockets.path.empty());
    CopyExampleBbs(bbs.path);
    MakeRemote(bbs.path / "DOOR.SYS");
    socket = sockets.path / "node1";
  }
  void TearDown() override {
    if (!door) return;
    door->HangUp();
    EXPECT_EQ(door->Exit(), 0);
  }

  // The door of a remote call over --line stdio, its console on `socket`.
  void StartDoor() {
    door = std::make_unique<PtyDoor>(
        bbs.path, std::vector<std::string>{"--line", "stdio", "--console",
                                           "socket:" + socket.string(), "--drive",
                                           "C=" + bbs.path.string(), "REELVAULT.CFG"});
    ASSERT_TRUE(door->AnswerProbe()) << door->Out();
    ASSERT_TRUE(door->Await("Enter your selection ")) << door->Out();
  }

  // `reelvault --spy` in the pane, which has a row below the PC screen.
  void StartSpy() {
    std::vector<std::string> args{"new-session", "-d", "-x", "80", "-y", "26", "env", "-u",
                                  "COMSPEC", "-u", "ENV", "TERM=tmux-256color", "SHELL=/bin/sh",
                                  "PS1=spy-shell> ", REELVAULT_BIN, "--spy", socket.string(),
                                  ";", "set-option", "-g", "remain-on-exit", "on"};
    ASSERT_EQ(tmux.Run(args).status, 0);
  }
  void RestartSpy() {
    ASSERT_EQ(tmux.Run({"respawn-pane", "env", "-u", "COMSPEC", "TERM=tmux-256color",
                        "SHELL=/bin/sh", REELVAULT_BIN, "--spy", socket.string()})
                  .status,
              0);
  }

  ScratchDir bbs{"spy-bbs"};
  ScratchDir sockets{"spy-sockets"};  // made 0700, as the door wants it
  fs::path socket;
  std::unique_ptr<PtyDoor> door;
  Tmux tmux;
};

TEST_F(Spy, WatchesAndSteersTheCallAndDetachesWithoutTouchingIt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  ASSERT_NO_FATAL_FAILURE(StartSpy());

  // The title screen and the status rows, whole, and the way out below them.
  std::string pane;
  // Row 26 is the last one drawn.
  ASSERT_TRUE(tmux.AwaitPane(
      [](const std::string& p) { return Tmux::Row(p, 26).find("Ctrl+] detaches") != std::string::npos; },
      &pane))
      << pane;
  EXPECT_NE(pane.find("(2) View Files Stored On Tape"), std::string::npos) << pane;
  EXPECT_NE(Tmux::Row(pane, 25).find("HOME=Help"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Enter your selection 1,2,3 or 4 ?"), std::string::npos) << pane;
  EXPECT_EQ(Tmux::Row(pane, 24).rfind("1 (38400E) JOHN SMITH", 0), 0u) << pane;

  // F3 as at the door's own keyboard: the printer flag and the key help.
  tmux.Keys({"F3"});
  ASSERT_TRUE(tmux.AwaitPane(
      [](const std::string& p) {
        return Tmux::Row(p, 25).find("F3=Print[Y]  F4=Page[N]  F5=Shell") != std::string::npos;
      },
      &pane))
      << pane;

  // F10: a chat the caller sees, both sides typing.
  tmux.Keys({"F10"});
  ASSERT_TRUE(door->AwaitScreen("Sysop CHAT active at ")) << door->Out();
  // One side at a time, each line ended before the other starts: rows 3 and 4.
  door->Send("hello sysop\r");
  ASSERT_TRUE(tmux.AwaitText("hello sysop", &pane)) << pane;
  tmux.Type("hello from the spy");
  tmux.Keys({"Enter"});
  EXPECT_TRUE(door->AwaitScreen("hello from the spy"));
  EXPECT_TRUE(WaitFor([&] {
    return tmux.Run({"display", "-p", "#{cursor_y},#{cursor_x}"}).text == "4,0\n";
  })) << "the spy's line never ended";
  EXPECT_EQ(door->Screen().Row(3), "hello sysop");
  EXPECT_EQ(door->Screen().Row(4), "hello from the spy");

  // Ctrl+] leaves the call as it was: the chat goes on.
  tmux.Keys({"C-]"});
  EXPECT_EQ(tmux.AwaitExit(), 0);
  EXPECT_NE(tmux.Pane().find("detached from"), std::string::npos) << tmux.Pane();
  // The greeting kept above it is a plain line, not in the form of an error.
  std::string scrolled = tmux.Run({"capture-pane", "-p", "-S", "-"}).text;
  EXPECT_EQ(scrolled.rfind("Watching node 1, JOHN SMITH.  Ctrl+] detaches; the call goes on.\n", 0),
            0u)
      << scrolled;
  door->Send("still chatting\r");
  EXPECT_TRUE(door->AwaitScreen("still chatting"));
  EXPECT_TRUE(door->Screen().Shows("hello from the spy"));

  // Back again: the screen as it is now, drawn whole.
  ASSERT_NO_FATAL_FAILURE(RestartSpy());
  ASSERT_TRUE(tmux.AwaitText("still chatting", &pane)) << pane;
  EXPECT_NE(pane.find("Sysop CHAT active at "), std::string::npos) << pane;
  EXPECT_NE(pane.find("hello from the spy"), std::string::npos) << pane;
  tmux.Keys({"Escape"});
  EXPECT_TRUE(door->Await("Sysop CHAT ended at "));
}

TEST_F(Spy, ShellOfASpyRunsOnItsTerminalInTheDoorsDirectory) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  ASSERT_NO_FATAL_FAILURE(StartSpy());
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("HOME=Help", &pane)) << pane;

  tmux.Keys({"F5"});
  EXPECT_TRUE(door->Await("Sysop has exited to DOS ...")) << door->Out();
  ASSERT_TRUE(tmux.AwaitText("spy-shell>", &pane)) << pane;
  tmux.Type("echo shell-$((6*7)) \"$PWD\"");
  tmux.Keys({"Enter"});
  const std::string said = "shell-42 " + bbs.path.string();
  ASSERT_TRUE(tmux.AwaitPane(
      [&](const std::string& p) { return p.find("\n" + said + "\n") != std::string::npos; },
      &pane))
      << pane;
  tmux.Type("exit");
  tmux.Keys({"Enter"});
  // The menu is back on the spy's screen, the shell's lines gone.
  EXPECT_TRUE(tmux.AwaitPane(
      [&](const std::string& p) {
        return p.find("Enter your selection 1,2,3 or 4 ?") != std::string::npos &&
               p.find(said) == std::string::npos;
      },
      &pane))
      << pane;
  EXPECT_TRUE(door->Screen().Shows("Enter your selection 1,2,3 or 4 ?"));
  EXPECT_EQ(door->Out().find("shell-42"), std::string::npos) << "the shell reached the caller";

  // The caller leaves: the spy says so and the socket is gone.
  door->Send("\r");
  door->Send("4");
  EXPECT_EQ(door->Exit(), 0);
  door.reset();
  EXPECT_EQ(tmux.AwaitExit(), 0);
  EXPECT_NE(tmux.Pane().find("the door has ended"), std::string::npos) << tmux.Pane();
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

// The BBS ending the call (SIGTERM) does not wait for the spy's shell.
TEST_F(Spy, TheCallEndsWhileTheSpysShellRuns) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  pid_t doorPid = RawSpy(socket).PeerPid();
  ASSERT_GT(doorPid, 0);
  ASSERT_NO_FATAL_FAILURE(StartSpy());
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("HOME=Help", &pane)) << pane;
  tmux.Keys({"F5"});
  ASSERT_TRUE(tmux.AwaitText("spy-shell>", &pane)) << pane;
  auto before = fs::last_write_time(bbs.path / "DOOR.SYS");
  ASSERT_EQ(kill(doorPid, SIGTERM), 0);
  EXPECT_EQ(door->Exit(), 0);
  door.reset();
  EXPECT_NE(fs::last_write_time(bbs.path / "DOOR.SYS"), before) << "the drop file was not written";
  tmux.Type("exit");
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.AwaitExit(), 0);
  EXPECT_NE(tmux.Pane().find("the door has ended"), std::string::npos) << tmux.Pane();
}

// With a spy attached the restore script reads the sysop's keys there: it
// asks on the sysop's screen and gets the line the spy types, never the
// caller's.
TEST_F(Spy, TheRestoreScriptReadsWhatTheSpyTypes) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  WriteFile(bbs.path / "REEL_41.BAT",
            "printf 'Insert volume %s and press Enter: ' \"$2\"\n"
            "read answer\n"
            "printf '%s\\n' \"$answer\" > answer.txt\n"
            "printf 'Press Enter once the tape is back: '\n"
            "read done\n");
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  ASSERT_NO_FATAL_FAILURE(StartSpy());
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("HOME=Help", &pane)) << pane;
  door->Send("3");
  ASSERT_TRUE(door->AwaitScreen("of Files or <Q>uit")) << door->Out();
  door->Send("12\r");
  ASSERT_TRUE(door->AwaitScreen("(Y/N)")) << door->Out();
  door->Send("y");
  ASSERT_TRUE(door->AwaitScreen("or enter Filename")) << door->Out();
  door->Send("FAQ.TXT\r");
  ASSERT_TRUE(door->AwaitScreen("Enter File #2")) << door->Out();
  door->Send("R\r");
  ASSERT_TRUE(tmux.AwaitText("Insert volume 12 and press Enter:", &pane)) << pane;

  door->Send("from the caller\r");
  tmux.Type("ready");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return fs::exists(bbs.path / "answer.txt"); })) << tmux.Pane();
  EXPECT_TRUE(WaitFor([&] { return ReadFile(bbs.path / "answer.txt") == "ready\n"; }))
      << ReadFile(bbs.path / "answer.txt");
  EXPECT_TRUE(tmux.AwaitText("Insert volume 12 and press Enter: ready", &pane)) << pane;
  EXPECT_TRUE(tmux.AwaitText("Press Enter once the tape is back:", &pane)) << pane;
  EXPECT_FALSE(door->Screen().Shows("Insert volume")) << "the script's words reached the caller";
  tmux.Keys({"Enter"});
  EXPECT_TRUE(door->AwaitScreen("Looking for the bbs??")) << door->Out();
}

// While the door runs a program it answers no one; a spy waits for it.
TEST_F(Spy, ASpyWaitsForADoorThatIsRunningTheRestoreScript) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  fs::path fifo = bbs.path / "go";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(bbs.path / "REEL_41.BAT", "touch started\nread answer < '" + fifo.string() + "'\n");
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  door->Send("3");
  ASSERT_TRUE(door->AwaitScreen("of Files or <Q>uit")) << door->Out();
  door->Send("1\r");
  ASSERT_TRUE(door->AwaitScreen("(Y/N)")) << door->Out();
  door->Send("y");
  ASSERT_TRUE(door->AwaitScreen("or enter Filename")) << door->Out();
  door->Send("CHESS.TXT\r");
  ASSERT_TRUE(door->AwaitScreen("Enter File #2")) << door->Out();
  door->Send("R\r");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(bbs.path / "started"); }));

  ASSERT_NO_FATAL_FAILURE(StartSpy());
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("waiting for the door to answer", &pane)) << pane;
  int go = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(go, 0);
  ASSERT_EQ(write(go, "\n", 1), 1);
  close(go);
  EXPECT_TRUE(tmux.AwaitPane(
      [](const std::string& p) { return Tmux::Row(p, 26).find("Ctrl+] detaches") != std::string::npos; },
      &pane))
      << pane;
  EXPECT_NE(Tmux::Row(pane, 24).find("JOHN SMITH"), std::string::npos) << pane;
}

TEST_F(Spy, ListsTheDoorsOfADirectoryAndAttachesToTheOneChosen) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  // What is not a live door's socket is left out.
  WriteFile(sockets.path / "notes.txt", "not a socket\n");
  socket = sockets.path;
  ASSERT_NO_FATAL_FAILURE(StartSpy());
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Enter for none)?", &pane)) << pane;
  EXPECT_NE(pane.find("      Node  Caller                     Left     Socket\n"
                      "  1)     1  JOHN SMITH                 "),
            std::string::npos)
      << pane;
  EXPECT_NE(pane.find(" min   node1\nAttach to which door (1-1, Enter for none)?"),
            std::string::npos)
      << pane;
  EXPECT_EQ(pane.find("notes.txt"), std::string::npos) << pane;
  tmux.Type("1");
  tmux.Keys({"Enter"});
  EXPECT_TRUE(tmux.AwaitText("HOME=Help", &pane)) << pane;
}

TEST_F(Spy, AnUnsafeDirectoryOrATakenPathIsRefusedAtStart) {
  const struct {
    const char* name;
    mode_t dirMode;
    bool fileInTheWay;
    const char* said;
  } cases[] = {
      {"group may write", 0770, false, "may be written by other users"},
      {"everyone may write, sticky", 01777, false, "may be written by other users"},
      {"a file of that name", 0700, true, "exists and is not a socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("spy-unsafe");
    ASSERT_EQ(chmod(dir.path.c_str(), c.dirMode), 0);
    fs::path path = dir.path / "node1";
    if (c.fileInTheWay) WriteFile(path, "mine\n");
    PtyDoor refused(bbs.path, {"--line", "stdio", "--console", "socket:" + path.string(),
                               "--drive", "C=" + bbs.path.string(), "REELVAULT.CFG"});
    EXPECT_EQ(refused.Exit(), 1);
    EXPECT_NE(refused.Out().find(c.said), std::string::npos) << refused.Out();
    EXPECT_EQ(refused.Out().find("\x1b[6n"), std::string::npos) << "the call began";
    if (c.fileInTheWay) {
      EXPECT_EQ(ReadFile(path), "mine\n");
    }
  }
  {
    // Another user's directory, which only they may write: they could put
    // a socket of theirs in the door's place.
    SCOPED_TRACE("another user's");
    ScratchDir dir("spy-owner");
    fs::path theirs = dir.path;
    if (geteuid() == 0) {
      ASSERT_EQ(chown(dir.path.c_str(), 65534, 65534), 0);
      ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    } else {
      theirs = "/";  // root's
    }
    PtyDoor refused(bbs.path, {"--line", "stdio", "--console",
                               "socket:" + (theirs / "node1").string(), "--drive",
                               "C=" + bbs.path.string(), "REELVAULT.CFG"});
    EXPECT_EQ(refused.Exit(), 1);
    EXPECT_NE(refused.Out().find("is not the door user's own"), std::string::npos) << refused.Out();
    EXPECT_FALSE(fs::exists(theirs / "node1"));
  }
  // A second door on a live door's socket.
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  PtyDoor second(bbs.path, {"--line", "stdio", "--console", "socket:" + socket.string(),
                            "REELVAULT.CFG"});
  EXPECT_EQ(second.Exit(), 1);
  EXPECT_NE(second.Out().find("another door serves its console there"), std::string::npos)
      << second.Out();
  RawSpy stillServed(socket);
  EXPECT_TRUE(stillServed.Connected());
}

// A door killed outright leaves its socket behind; the next one takes the name.
TEST_F(Spy, ASocketLeftByADeadDoorIsReplaced) {
  int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(left, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(left);
  ASSERT_TRUE(fs::is_socket(socket));
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  RawSpy spy(socket);
  EXPECT_TRUE(spy.ReadUntil(IsScreen).has_value());
}

TEST_F(Spy, OnlyTheDoorsUserAttachesAndOneSpyAtATime) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  struct stat st {};
  ASSERT_EQ(lstat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  {
    RawSpy first(socket);
    ASSERT_TRUE(first.Connected());
    ASSERT_TRUE(first.ReadUntil(IsScreen).has_value());
    Output second = RunWithErrors({REELVAULT_BIN, "--spy", socket.string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.text.find("another sysop is watching this door"), std::string::npos)
        << second.text;
  }
}

// Another user's spy, whoever runs the test: the door's side is made for a
// user other than the spy's (as root, whose spies are always let in, the
// spy becomes nobody instead). Even with the socket opened up, the door
// refuses it and goes on listening.
TEST(SpyServerUsers, AnotherUsersSpyIsRefused) {
  ScratchDir sockets("spy-users");
  const fs::path socket = sockets.path / "node1";
  const bool root = geteuid() == 0;
  pc::PcScreen screen;
  std::string why;
  auto server = platform::SpyServer::Open(socket.string(), screen, &why,
                                          root ? -1 : static_cast<long>(geteuid()) + 1);
  ASSERT_TRUE(server) << why;
  ASSERT_EQ(chmod(sockets.path.c_str(), 0711), 0);
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    std::fflush(nullptr);
    pid_t spy = fork();
    ASSERT_GE(spy, 0);
    if (spy == 0) {
      alarm(10);
      if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
      RawSpy other(socket);
      if (!other.Connected()) _exit(3);
      // The first word is the refusal: a spy let in would get the call's Info.
      auto said = other.ReadUntil([](const spy::Message&) { return true; });
      bool refused = said && std::holds_alternative<spy::Refused>(*said) &&
                     std::get<spy::Refused>(*said).reason ==
                         "this door's console belongs to another user";
      _exit(refused ? 0 : 4);
    }
    pollfd p{server->ListenFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1) << "the spy never came";
    server->OnListen();
    EXPECT_FALSE(server->Attached());
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(spy, &status, WNOHANG) == spy; }, Seconds(10)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
        << " (2: no nobody, 3: not connected, 4: not refused)";
  }
}

// A spy that stops reading: the caller is served as ever, and the door
// keeps no backlog for it; once it reads, it gets the screen as it is.
TEST_F(Spy, ASpyThatStopsReadingNeitherSlowsTheCallerNorGrowsTheDoor) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  RawSpy stalled(socket);
  ASSERT_TRUE(stalled.Connected());
  pid_t doorPid = stalled.PeerPid();
  ASSERT_GT(doorPid, 0);
  stalled.Send(pc::PcKey{0, pc::scan::F10, 0});
  ASSERT_TRUE(door->AwaitScreen("Sysop CHAT active at ")) << door->Out();

  // Chat lines of the caller's, each key sent once the door has answered
  // the last, so that every key is a wait and a new screen for the spy.
  auto typeKeys = [&](int count) {
    const std::string line = "the quick brown fox jumps over the lazy dog\r";
    for (int i = 0; i < count; ++i) {
      size_t had = door->Out().size();
      door->Send(line.substr(i % line.size(), 1));
      auto end = Clock::now() + kGiveUp;
      while (door->Out().size() == had && Clock::now() < end) sched_yield();
    }
  };
  typeKeys(1000);  // the spy's socket is full by now
  ASSERT_TRUE(door->AwaitScreen("lazy dog"));
  long before = VmRssKb(doorPid);
  typeKeys(10000);
  door->Send("last-line-42\r");
  ASSERT_TRUE(door->AwaitScreen("last-line-42")) << "the caller's echo stopped";
  long after = VmRssKb(doorPid);
  ASSERT_GT(before, 0);
  // A backlog of screens would be some 40 MB here.
  EXPECT_LT(after - before, 1024) << "VmRSS grew from " << before << " kB to " << after << " kB";

  int screens = 0;
  auto newest = stalled.ReadUntil([&](const spy::Message& m) {
    screens += IsScreen(m);
    return IsScreen(m) &&
           ScreenText(std::get<spy::ScreenImage>(m)).find("last-line-42") != std::string::npos;
  });
  EXPECT_TRUE(newest.has_value()) << "the spy never got the screen as it is";
  // What the socket held and then the newest, not one screen for each key.
  EXPECT_LT(screens, 1000);
  stalled.Send(pc::PcKey{27, 0x01, 0});
  EXPECT_TRUE(door->Await("Sysop CHAT ended at "));
}

}  // namespace
