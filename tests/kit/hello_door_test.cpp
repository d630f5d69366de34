// The hello door of examples/, built and installed against the installed
// door kit, run as a BBS runs it: its caller on --line stdio, a
// pseudo-terminal whose far end is the test's terminal emulator, a DOOR.SYS
// in the node's directory; then started through its wrapper with the
// sysop's spy attached. The door's clock runs ten times as fast
// (libfaketime). tests/kit/run sets HELLO_DOOR to the installed program.
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/e2e_support.h"
#include "kestrel/testkit/drop_files.h"

namespace {

using namespace e2e;

class InstalledHello : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* door = std::getenv("HELLO_DOOR");
    ASSERT_NE(door, nullptr) << "HELLO_DOOR names the installed hello-door (tests/kit/run)";
    program = door;
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    ASSERT_FALSE(FaketimeLibrary().empty()) << "libfaketime is missing (Debian package faketime)";
    ASSERT_FALSE(node.path.empty());
    kestrel::testkit::DoorSys drop;  // JOHN SMITH on COM1: a remote call
    drop.minutesLeft = 45;
    drop.logonTime = "10:00";
    WriteFile(node.path / "DOOR.SYS", drop.Text());
    // Line 5, the door's own items: a menu that waits 300 of the door's seconds.
    WriteFile(node.path / "HELLO.CFG", "DOOR.SYS\r\nNode BBS\r\nJOHN\r\nSMITH\r\n300,NEWS.TXT\r\n");
  }

  void Start(const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.push_back("HELLO.CFG");
    door = std::make_unique<PtyDoor>(node.path, args, std::vector<std::string>{}, program);
    ASSERT_TRUE(door->AnswerProbe()) << door->Out();
    ASSERT_TRUE(door->AwaitScreen("Your choice?")) << door->Out();
  }
  // As a BBS starts it: the wrapper installed beside the door's files
  // writes the configuration for the drop file and runs the door.
  void StartAsTheBbsDoes(const std::vector<std::string>& options) {
    fs::path wrapper = fs::path(program).parent_path() / "../share/hello-door/hello-node.sh";
    std::vector<std::string> args{wrapper.string(), (node.path / "DOOR.SYS").string()};
    args.insert(args.end(), options.begin(), options.end());
    door = std::make_unique<PtyDoor>(node.path, args,
                                     std::vector<std::string>{"HELLO_ITEMS=300,NEWS.TXT"},
                                     "/bin/sh");
    ASSERT_TRUE(door->AnswerProbe()) << door->Out();
    ASSERT_TRUE(door->AwaitScreen("Your choice?")) << door->Out();
  }

  std::vector<std::string> DropLines() {
    bool crlf = false;
    std::vector<std::string> lines = CrLfLines(ReadFile(node.path / "DOOR.SYS"), &crlf);
    EXPECT_TRUE(crlf);
    return lines;
  }

  std::string program;
  ScratchDir node{"hello-node"};
  std::unique_ptr<PtyDoor> door;
};

TEST_F(InstalledHello, GreetsPagesItsNewsAndWritesTheTimeUsedBack) {
  ASSERT_NO_FATAL_FAILURE(Start({"--line", "stdio"}));
  ASSERT_TRUE(door->StartedInFirstMinute());
  const CallerScreen& screen = door->Screen();
  EXPECT_TRUE(screen.Shows("Hello, JOHN, calling from ANYTOWN, USA!")) << door->Out();
  // The frame from column 10, its title in the top edge, block letters inside.
  EXPECT_EQ(screen.Row(2).rfind(std::string(9, ' ') + "╔", 0), 0u) << screen.Row(2);
  EXPECT_NE(screen.Row(2).find("Hello Door"), std::string::npos) << screen.Row(2);
  EXPECT_EQ(screen.Row(13).rfind(std::string(9, ' ') + "╚", 0), 0u) << screen.Row(13);
  EXPECT_NE(screen.Row(3).find("██"), std::string::npos) << screen.Row(3);

  // The news comes from the door's own files, beside the installed program.
  door->Send("N");
  ASSERT_TRUE(door->AwaitScreen("Hello Door news")) << door->Out();
  ASSERT_TRUE(door->AwaitScreen("Press <ENTER> to Continue or")) << door->Out();
  door->Send("\r");
  ASSERT_TRUE(door->AwaitScreen("End of the news.")) << door->Out();
  door->Send("\r");
  ASSERT_TRUE(door->AwaitScreen("Your choice?")) << door->Out();

  // Past the door's first whole minute, then goodbye.
  ASSERT_TRUE(door->AwaitFakeSecond(65));
  door->Send("G");
  ASSERT_TRUE(door->AwaitScreen("You were here 1 minute. Goodbye, JOHN!")) << door->Out();
  EXPECT_EQ(door->Exit(), 0);
  EXPECT_TRUE(door->Screen().Shows("Thank you for using Hello Door"));

  std::vector<std::string> lines = DropLines();
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[18], "44") << "45 minutes less the one used";
  EXPECT_EQ(lines[9], "JOHN SMITH");
  EXPECT_EQ(lines[0], "COM1:");
}

// The usage text is the door's own, not Reelvault's.
TEST_F(InstalledHello, HelpIsTheDoorsOwn) {
  Output help = RunProgram({program, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.text.rfind("Usage: hello-door [OPTION]... CONFIG\n", 0), 0u) << help.text;
  EXPECT_NE(help.text.find("A small door: a greeting, a menu, the news of the day."), std::string::npos);
  EXPECT_NE(help.text.find("C:\\BBS\\HELLO.CFG"), std::string::npos) << help.text;
  for (const char* other : {"REEL", "Reelvault", "reelvault"})
    EXPECT_EQ(help.text.find(other), std::string::npos) << other << "\n" << help.text;
}

// --check through the kit's DoorMain: the door's own check finds the news
// file its items name among its installed files.
TEST_F(InstalledHello, CheckReadsTheSetUpAndTheNewsFileItNames) {
  Output fine = RunProgram({"env", "-C", node.path.string(), program, "--check", "HELLO.CFG"});
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(fine.text, "HELLO.CFG: fine\n");
  WriteFile(node.path / "HELLO.CFG", "DOOR.SYS\r\nNode BBS\r\nJOHN\r\nSMITH\r\n300,OLDNEWS.TXT\r\n");
  Output broken = RunProgram({"env", "-C", node.path.string(), program, "--check", "HELLO.CFG"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.text.find("/OLDNEWS.TXT: missing, or not a file this user can read\n"),
            std::string::npos)
      << broken.text;
}

// The README's first call, as written there, on the installed door: the
// check is fine and the status rows count the minutes used from now.
TEST_F(InstalledHello, TheReadmesFirstLocalCall) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  std::vector<std::string> commands =
      DocCommands(fs::path(EXAMPLES_DIR) / "hello-door" / "README.md", "hello-door HELLO.CFG");
  ASSERT_FALSE(commands.empty());
  const std::string prefix = fs::path(program).parent_path().parent_path().string();
  const fs::path log = node.path / "steps.log";
  std::string script;
  for (size_t i = 0; i < commands.size(); ++i) {
    std::string c = commands[i];
    for (auto [from, to] : {std::pair<std::string, std::string>{"~/doors", prefix},
                            {"/tmp/node1", (node.path / "node1").string()}})
      for (size_t at = c.find(from); at != std::string::npos; at = c.find(from, at + to.size()))
        c.replace(at, from.size(), to);
    script += c + (i + 1 < commands.size() ? " >>'" + log.string() + "' 2>&1\n" : "\n");
  }
  WriteFile(node.path / "recipe.sh", script);
  Tmux tmux;
  std::vector<std::string> command{"env"};
  for (const std::string& s : DoorSettings(kFastRate, "2026-12-23 21:37:50")) command.push_back(s);
  command.insert(command.end(), {"sh", (node.path / "recipe.sh").string()});
  ASSERT_TRUE(tmux.Start(node.path, command));
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Your choice?", &pane)) << pane << script;
  EXPECT_EQ(ReadFile(log), "HELLO.CFG: fine\n");
  ASSERT_TRUE(tmux.AwaitPane(
      [](const std::string& p) { return Tmux::Columns(Tmux::Row(p, 24), 71, 79) == "  0 21:37"; },
      &pane))
      << pane;
  tmux.Type("G");
  EXPECT_EQ(tmux.AwaitExit(), 0) << tmux.Pane();
}

TEST_F(InstalledHello, TheSpyWatchesTheDoorAndIsItsSysop) {
  if (!HaveTmux()) FAIL() << "tmux is missing";
  ScratchDir sockets{"hello-spy"};
  ASSERT_FALSE(sockets.path.empty());
  const fs::path socket = sockets.path / "node1";
  ASSERT_NO_FATAL_FAILURE(
      StartAsTheBbsDoes({"--line", "stdio", "--console", "socket:" + socket.string()}));
  EXPECT_EQ(CrLfLines(ReadFile(node.path / "HELLO.CFG")).at(0), (node.path / "DOOR.SYS").string());
  const auto unwritten = fs::last_write_time(node.path / "DOOR.SYS");

  // The door's own program is its spy; the pane has a row below the PC screen.
  Tmux tmux;
  ASSERT_EQ(tmux.Run({"new-session", "-d", "-x", "80", "-y", "26", "env", "TERM=tmux-256color",
                      program, "--spy", socket.string(), ";", "set-option", "-g",
                      "remain-on-exit", "on"})
                .status,
            0);
  std::string pane;
  ASSERT_TRUE(tmux.AwaitPane(
      [](const std::string& p) {
        return Tmux::Row(p, 26).find("Watching node 1, JOHN SMITH.") != std::string::npos;
      },
      &pane))
      << pane;
  EXPECT_NE(pane.find("Hello, JOHN, calling from ANYTOWN, USA!"), std::string::npos) << pane;
  EXPECT_EQ(Tmux::Row(pane, 24).rfind("1 (38400E) JOHN SMITH", 0), 0u) << pane;
  EXPECT_NE(Tmux::Row(pane, 25).find("HOME=Help"), std::string::npos) << pane;
  EXPECT_NE(Tmux::Row(pane, 24).find("Hello Door Ver 1.0"), std::string::npos) << pane;

  // The caller's key shows on the sysop's screen.
  door->Send("T");
  ASSERT_TRUE(tmux.AwaitText("minutes left.", &pane)) << pane;

  // F8 at the spy drops the caller back to the BBS, the drop file written.
  tmux.Keys({"F8"});
  ASSERT_TRUE(door->AwaitScreen("Thank you for using Hello Door")) << door->Out();
  EXPECT_EQ(door->Exit(), 0);
  door.reset();
  EXPECT_EQ(tmux.AwaitExit(), 0);
  EXPECT_NE(tmux.Pane().find("hello-door: the door has ended"), std::string::npos) << tmux.Pane();
  EXPECT_NE(fs::last_write_time(node.path / "DOOR.SYS"), unwritten) << "not written back";
  EXPECT_EQ(DropLines().size(), 52u);
}

// Built by the kit's recipe, through CMake (HELLO_DOOR) and through
// pkg-config (HELLO_DOOR_PKGCONFIG), a call with no console maps the door,
// the C library and the loader alone.
TEST_F(InstalledHello, ACallWithNoConsoleMapsTheCLibraryAlone) {
  std::vector<std::string> doors{program};
  if (const char* made = std::getenv("HELLO_DOOR_PKGCONFIG")) doors.push_back(made);
  ASSERT_EQ(doors.size(), 2u) << "HELLO_DOOR_PKGCONFIG names the door built by pkg-config";
  for (const std::string& door : doors) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    // Not under libfaketime, which would be one more library mapped.
    std::vector<std::string> argv{door, "--line", "stdio", "--console", "none", "HELLO.CFG"};
    std::vector<std::string> env{"TZ=UTC", "LANG=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> cargv = Pointers(argv), cenv = Pointers(env);
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      dup2(sv[1], 0);
      dup2(sv[1], 1);
      if (chdir(node.path.c_str()) != 0) _exit(125);
      execve(cargv[0], cargv.data(), cenv.data());
      _exit(126);
    }
    close(sv[1]);
    std::string got;
    bool answered = false;
    bool atMenu = WaitFor([&] {
      char buf[4096];
      ssize_t n = recv(sv[0], buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      if (!answered && got.find("\x1b[6n") != std::string::npos)
        answered = send(sv[0], "\x1b[25;80R", 8, MSG_NOSIGNAL) == 8;
      return got.find("Your choice?") != std::string::npos;
    });
    EXPECT_TRUE(atMenu) << door << ": " << got;
    EXPECT_EQ(MappedBeyond(pid, door), std::vector<std::string>{}) << door;
    close(sv[0]);  // the caller hangs up
    int status = -1;
    EXPECT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) << door;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << door << " ended " << status;
  }
}

}  // namespace
