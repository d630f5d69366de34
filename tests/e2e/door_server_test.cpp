// The door server: callers of another BBS over rlogin, through
// systemd-socket-activate on loopback (one door a connection, as a socket
// unit with Accept=yes). A call takes a node, gets its drop file from the
// template, runs, is written back and logged; a refused peer, BBS or name,
// a broken or endless login and a full house each get their plain line (or
// nothing at all), and leave no drop file and no lock behind.
#include <sys/un.h>

#include "e2e/rlogin_fixture.h"
#include "spy/spy_protocol.h"

namespace {

using namespace rlogintest;

const std::string kNul(1, '\0');
const std::string kPassword = "s3cret";

std::string Window(int rows, int cols) {
  return std::string{'\xff', '\xff', 's', 's', static_cast<char>(rows >> 8),
                     static_cast<char>(rows & 0xff), static_cast<char>(cols >> 8),
                     static_cast<char>(cols & 0xff), 0, 0, 0, 0};
}

class DoorServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("systemd-socket-activate"))
      GTEST_SKIP() << "systemd-socket-activate is not installed (Debian package systemd)";
    ASSERT_FALSE(dir.path.empty());
    CopyExampleBbs(dir.path);
    fs::create_directory(dir.path / "spy");
    fs::permissions(dir.path / "spy", fs::perms::owner_all, fs::perm_options::replace);
  }

  // The server's file: the example's settings, a BBS with a password.
  // `more` is added at the end (another BBS's section).
  void Serve(int nodes = 2, const std::string& allow = "127.0.0.0/8", const std::string& more = "") {
    WriteFile(dir.path / "SERVER.CFG",
              "[server]\r\n"
              "nodes = " + std::to_string(nodes) + "\r\n"
              "allow = " + allow + "\r\n"
              "template = DOOR.SYS.TPL\r\n"
              "call-log = calls.log\r\n"
              "spy = spy\r\n"
              "[bbs TAPE]\r\n"
              "name = Tape Archive BBS\r\n"
              "secret = " + Sha512Crypt(kPassword) + "\r\n"
              "minutes = 45\r\n" + more);
    fs::permissions(dir.path / "SERVER.CFG", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    Listen();
  }
  void Listen() {
    server = SocketActivate(dir.path, port, {"--line", "rlogin-fd:3", "--server", "SERVER.CFG"});
    ASSERT_TRUE(server->Ready()) << server->Log();
  }

  // A call that has reached the menu.
  std::unique_ptr<RloginCaller> AtMenu(const std::string& name = "JOHN SMITH") {
    auto bbs = std::make_unique<RloginCaller>(port);
    bbs->Send(RloginCaller::Login(kPassword, "[TAPE]" + name, "ansi/38400"));
    EXPECT_TRUE(bbs->AnswerProbe()) << server->Log();
    EXPECT_TRUE(bbs->AwaitScreen("Enter your selection 1,2,3 or 4 ?")) << server->Log();
    return bbs;
  }

  std::string CallLog() { return ReadFile(dir.path / "calls.log"); }
  bool AwaitLogLines(size_t n) {
    return WaitFor([&] { return CountLines(CallLog()) >= n; });
  }
  fs::path Node(int n) { return dir.path / "nodes" / std::to_string(n); }

  // Nothing of a refused call is left: no drop file, no lock held.
  void ExpectNothingLeft(const std::string& what) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir.path / "nodes", ec)) {
      EXPECT_NE(e.path().filename(), "DOOR.SYS") << what << ": " << e.path();
      if (e.path().filename() == "node.lock") {
        EXPECT_FALSE(LockHeld(e.path())) << what;
      }
    }
  }

  // What the door's spy socket says of the call first.
  platform::CallSummary SpyInfo(const fs::path& socketPath) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
    platform::CallSummary call;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ADD_FAILURE() << socketPath << ": " << std::strerror(errno);
      close(fd);
      return call;
    }
    spy::Decoder decoder;
    WaitFor([&] {
      pollfd p{fd, POLLIN, 0};
      char buf[8192];
      if (poll(&p, 1, 10) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) decoder.Feed(std::string_view(buf, static_cast<size_t>(n)));
      }
      while (auto m = decoder.Next())
        if (auto* info = std::get_if<spy::Info>(&*m)) {
          call = info->call;
          return true;
        }
      return false;
    });
    close(fd);
    return call;
  }

  ScratchDir dir{"rlogin"};
  int port = FreePort();
  std::unique_ptr<Launcher> server;
};

TEST_F(DoorServer, ACallerOfAnotherBbsBrowsesRestoresAndHangsUp) {
  Serve();
  RloginCaller bbs(port);
  bbs.Send(RloginCaller::Login(kPassword, "[TAPE]JOHN SMITH", "ansi/38400"));
  ASSERT_EQ(bbs.ReadOne(), 0) << "the login is answered first" << server->Log();
  EXPECT_EQ(bbs.AwaitUrgent(), 0x80) << "the client is asked for its window size";
  ASSERT_TRUE(bbs.AnswerProbe()) << server->Log();
  ASSERT_TRUE(bbs.AwaitScreen("Enter your selection 1,2,3 or 4 ?")) << server->Log();

  // Node 1 is the call's: its lock held, its drop file the template's.
  EXPECT_TRUE(LockHeld(Node(1) / "node.lock"));
  std::vector<std::string> drop = CrLfLines(ReadFile(Node(1) / "DOOR.SYS"));
  ASSERT_EQ(drop.size(), 52u);
  EXPECT_EQ(drop[0], "COM1:");
  EXPECT_EQ(drop[1], "38400");
  EXPECT_EQ(drop[3], "1");
  EXPECT_EQ(drop[9], "JOHN SMITH");
  EXPECT_EQ(drop[17], "2700");
  EXPECT_EQ(drop[18], "45");
  EXPECT_EQ(drop[19], "GR");
  struct stat before {};
  stat((Node(1) / "DOOR.SYS").c_str(), &before);

  // The sysop can watch node 1.
  platform::CallSummary call = SpyInfo(dir.path / "spy" / "node1.sock");
  EXPECT_EQ(call.node, 1);
  EXPECT_EQ(call.caller, "JOHN SMITH");

  bbs.Send("2");
  ASSERT_TRUE(bbs.AwaitScreen("Enter Volume Number To View?"));
  bbs.Send("1\r");
  ASSERT_TRUE(bbs.AwaitScreen("4 files, 234 bytes"));
  bbs.Send("\r");
  ASSERT_TRUE(bbs.AwaitScreen("Enter Volume Number To View?"));
  bbs.Send("q\r");
  ASSERT_TRUE(bbs.AwaitScreen("(4) Quit back to the bbs"));
  bbs.Send("3");
  ASSERT_TRUE(bbs.AwaitScreen("of Files or <Q>uit >"));
  bbs.Send("1\r");
  ASSERT_TRUE(bbs.AwaitScreen("(Y/N)>"));
  bbs.Send("y");
  ASSERT_TRUE(bbs.AwaitScreen("enter Filename >"));
  // The client's window size, halfway through the name: it never reaches it.
  bbs.Send("CHE" + Window(25, 80) + "SS.TXT");
  ASSERT_TRUE(bbs.AwaitScreen("Filename > CHESS.TXT"));
  bbs.Send("\r");
  ASSERT_TRUE(bbs.AwaitScreen("Enter File #2"));
  bbs.Send("R\r");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir.path / "download" / "CHESS.TXT"); }))
      << server->Log();
  std::vector<std::string> log = CrLfLines(ReadFile(dir.path / "log.inf"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(0, 41), "JOHN SMITH Restored CHESS.TXT  vol# 1 on ") << log[0];

  // The caller hangs up in the leaving screens: a lost carrier.
  ASSERT_TRUE(bbs.Await("Looking for the bbs??"));
  bbs.HangUp();
  ASSERT_TRUE(AwaitLogLines(1)) << server->Log();
  std::string calls = CallLog();
  EXPECT_EQ(CountLines(calls), 1u) << calls;
  EXPECT_NE(calls.find(" peer=\"127.0.0.1\" bbs=\"TAPE\" node=1 caller=\"JOHN SMITH\" "
                       "terminal=\"ansi/38400\" call ended after "),
            std::string::npos)
      << calls;

  // Written back: a new file, the caller's still.
  struct stat after {};
  stat((Node(1) / "DOOR.SYS").c_str(), &after);
  EXPECT_NE(after.st_ino, before.st_ino);
  drop = CrLfLines(ReadFile(Node(1) / "DOOR.SYS"));
  ASSERT_EQ(drop.size(), 52u);
  EXPECT_EQ(drop[9], "JOHN SMITH");
  EXPECT_FALSE(LockHeld(Node(1) / "node.lock"));
  EXPECT_FALSE(fs::exists(dir.path / "spy" / "node1.sock"));
  // The password is in no log.
  EXPECT_EQ(calls.find(kPassword), std::string::npos);
  EXPECT_EQ(server->Log().find(kPassword), std::string::npos);
}

TEST_F(DoorServer, RefusedCallsGetTheirPlainLineAndLeaveNothing) {
  const std::string badBbs = "Reelvault: your BBS is not known here, or its password is wrong.\r\n";
  const std::string badName =
      "Reelvault: that name cannot be used here (at most 25 characters, no control characters).\r\n";
  struct {
    const char* name;
    std::string allow;
    std::string sent;
    std::string received;  // all of it, up to the door's end of the connection
    std::string logged;    // the end of the call's line in the log
  } rows[] = {
      {"a network not allowed", "10.0.0.0/8",
       RloginCaller::Login(kPassword, "[TAPE]JOHN SMITH", "ansi/38400"),
       "Reelvault: calls from your address are not taken here.\r\n",
       "peer=\"127.0.0.1\" refused: the address is not allowed"},
      {"a wrong password", "127.0.0.0/8", RloginCaller::Login("guess", "[TAPE]JOHN SMITH", "ansi"),
       kNul + badBbs, "peer=\"127.0.0.1\" bbs=\"TAPE\" terminal=\"ansi\" refused: wrong password"},
      {"a BBS not listed", "127.0.0.0/8", RloginCaller::Login(kPassword, "[ELSE]JOHN", "ansi"),
       kNul + badBbs, "peer=\"127.0.0.1\" terminal=\"ansi\" refused: no BBS has the tag given"},
      {"a name holding CR LF", "127.0.0.1",
       RloginCaller::Login(kPassword, "[TAPE]JOHN\r\nSYSOP", "ansi/38400"), kNul + badName,
       "peer=\"127.0.0.1\" bbs=\"TAPE\" terminal=\"ansi/38400\" refused: the caller's name holds a line "
       "end"},
      {"a name too long", "127.0.0.1",
       RloginCaller::Login(kPassword, "[TAPE]MARGARET HAMILTON-SMITHSON", "ansi"), kNul + badName,
       "peer=\"127.0.0.1\" bbs=\"TAPE\" terminal=\"ansi\" refused: the caller's name is longer "
       "than 25 characters"},
      {"a name holding a C1 control", "127.0.0.1",
       RloginCaller::Login(kPassword, "[TAPE]JOHN\xc2\x9b" "2JSYSOP", "ansi"), kNul + badName,
       "peer=\"127.0.0.1\" bbs=\"TAPE\" terminal=\"ansi\" refused: the caller's name holds a "
       "control character"},
      {"a terminal type holding quotes", "127.0.0.1",
       RloginCaller::Login("guess", "[TAPE]JOHN", "a\" node=9 caller=\"ROOT"), kNul + badBbs,
       "peer=\"127.0.0.1\" bbs=\"TAPE\" terminal=\"a\\\" node=9 caller=\\\"ROOT\" refused: wrong "
       "password"},
      {"no rlogin login", "127.0.0.1", "GET / HTTP/1.0\r\n\r\n", "",
       "peer=\"127.0.0.1\" login failed: the first byte is not NUL"},
      {"a login too long", "127.0.0.1", kNul + std::string(300, 'x'), "",
       "peer=\"127.0.0.1\" login failed: the client user name is longer than 128 bytes"},
      {"a login that never ends", "127.0.0.1", kNul + kPassword + kNul + "[TAPE]JO", "",
       "peer=\"127.0.0.1\" login failed: not complete within 5 s"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    port = FreePort();
    server.reset();
    Serve(2, r.allow);
    fs::remove(dir.path / "calls.log");
    RloginCaller bbs(port);
    bbs.Send(r.sent);
    ASSERT_TRUE(bbs.AwaitEnd()) << server->Log();
    EXPECT_EQ(bbs.Out(), r.received);
    ASSERT_TRUE(AwaitLogLines(1)) << server->Log();
    std::string calls = CallLog();
    EXPECT_EQ(CountLines(calls), 1u) << calls;
    EXPECT_NE(calls.find(r.logged + "\n"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("SYSOP"), std::string::npos) << "a refused name is never written";
    EXPECT_EQ(calls.find(kPassword), std::string::npos);
    ExpectNothingLeft(r.name);
  }
}

TEST_F(DoorServer, EveryNodeBusyAndEveryWayANodeIsFreedAgain) {
  Serve(1);
  auto first = AtMenu();
  ASSERT_TRUE(LockHeld(Node(1) / "node.lock"));

  RloginCaller second(port);
  second.Send(RloginCaller::Login(kPassword, "[TAPE]MARY JONES", "ansi"));
  ASSERT_TRUE(second.AwaitEnd()) << server->Log();
  EXPECT_EQ(second.Out(), kNul + "Reelvault: every node is busy, please call again later.\r\n");
  ASSERT_TRUE(AwaitLogLines(1));
  EXPECT_NE(CallLog().find("bbs=\"TAPE\" caller=\"MARY JONES\" terminal=\"ansi\" refused: every "
                           "node is busy\n"),
            std::string::npos)
      << CallLog();
  EXPECT_EQ(CrLfLines(ReadFile(Node(1) / "DOOR.SYS")).at(9), "JOHN SMITH") << "untouched";

  // The first leaves by the menu: the farewell names the calling BBS.
  first->Send("4");
  ASSERT_TRUE(first->AwaitScreen("Please wait while Tape Archive BBS reloads."));
  ASSERT_TRUE(first->AwaitEnd()) << server->Log();
  ASSERT_TRUE(AwaitLogLines(2));
  EXPECT_FALSE(LockHeld(Node(1) / "node.lock"));

  // The next call gets node 1; its door is killed outright, and the kernel
  // frees the node all the same.
  auto third = AtMenu("MARY JONES");
  pid_t door = LockHolder(Node(1) / "node.lock");
  ASSERT_GT(door, 0);
  EXPECT_EQ(CrLfLines(ReadFile(Node(1) / "DOOR.SYS")).at(9), "MARY JONES");
  kill(door, SIGKILL);
  ASSERT_TRUE(third->AwaitEnd());
  EXPECT_TRUE(WaitFor([&] { return !LockHeld(Node(1) / "node.lock"); }));
  auto fourth = AtMenu("ANN LEE");
  EXPECT_EQ(CrLfLines(ReadFile(Node(1) / "DOOR.SYS")).at(9), "ANN LEE");
}

// Every writable mapping of a live process (heap, stack, anonymous ones):
// whether `needle` is anywhere in it. Read a piece at a time, each piece
// overlapping the last by the needle; mappings of a gigabyte and more (a
// sanitizer's shadow) are reserved, not the door's.
bool InMemory(pid_t pid, const std::string& needle) {
  std::istringstream maps(ReadFile("/proc/" + std::to_string(pid) + "/maps"));
  int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(mem, 0) << std::strerror(errno);
  constexpr size_t kPiece = 1 << 20;
  std::string bytes(kPiece + needle.size(), '\0');
  bool found = false;
  for (std::string l; !found && std::getline(maps, l);) {
    unsigned long from = 0, to = 0;
    char perms[8] = "";
    if (std::sscanf(l.c_str(), "%lx-%lx %7s", &from, &to, perms) != 3 || perms[1] != 'w' ||
        to - from >= (1ul << 30))
      continue;
    for (unsigned long at = from; !found && at < to; at += kPiece) {
      size_t want = std::min<unsigned long>(to - at, kPiece + needle.size());
      ssize_t n = pread(mem, bytes.data(), want, static_cast<off_t>(at));
      if (n > 0 && std::string_view(bytes.data(), static_cast<size_t>(n)).find(needle) !=
                       std::string_view::npos)
        found = true;
    }
  }
  close(mem);
  return found;
}

TEST_F(DoorServer, ThePasswordIsWipedAndEveryLogFieldQuoted) {
  // A password as long as the door takes, so that no later read covers it.
  const std::string password = "pw-" + std::string(120, 'k') + "-end";
  Serve(2, "127.0.0.0/8", "[bbs LONG]\r\nsecret = " + Sha512Crypt(password) + "\r\n");
  // A name that would forge a field of the log line, were it written raw.
  auto bbs = std::make_unique<RloginCaller>(port);
  bbs->Send(RloginCaller::Login(password, "[LONG]A\" node=99 caller=\"ROOT", "ansi/38400"));
  ASSERT_TRUE(bbs->AnswerProbe()) << server->Log();
  ASSERT_TRUE(bbs->AwaitScreen("Enter your selection 1,2,3 or 4 ?")) << server->Log();
  pid_t door = LockHolder(Node(1) / "node.lock");
  ASSERT_GT(door, 0);
  // Its end: a later read may cover the start of a buffer that held it.
  EXPECT_FALSE(InMemory(door, password.substr(password.size() - 40)))
      << "the login's password is left in the door's memory";
  EXPECT_TRUE(InMemory(door, "ROOT")) << "the scan sees the door's memory";
  bbs->Send("4");
  ASSERT_TRUE(bbs->AwaitEnd()) << server->Log();
  ASSERT_TRUE(AwaitLogLines(1));
  EXPECT_NE(CallLog().find(" peer=\"127.0.0.1\" bbs=\"LONG\" node=1 caller=\"A\\\" node=99 "
                           "caller=\\\"ROOT\" terminal=\"ansi/38400\" call ended after "),
            std::string::npos)
      << CallLog();
  EXPECT_NE(server->Log().find("reelvault: " + CallLog().substr(0, CallLog().size() - 1)),
            std::string::npos)
      << "standard error gets the same line: " << server->Log();
}

// A peer outside every network costs no hash at all, and a caller of one
// BBS no hash of another's: a secret this system's crypt cannot check
// troubles the calls of its own BBS alone.
TEST_F(DoorServer, SecretsAreCheckedOnlyForTheCallingBbs) {
  std::string cut = Sha512Crypt("other");
  cut.pop_back();
  Serve(2, "127.0.0.1", "[bbs OLD]\r\nsecret = " + cut + "\r\n");
  auto tape = AtMenu();  // TAPE's callers are served

  RloginCaller old(port);
  old.Send(RloginCaller::Login("other", "[OLD]MARY JONES", "ansi"));
  ASSERT_TRUE(old.AwaitEnd()) << server->Log();
  EXPECT_EQ(old.Out(), kNul + "Reelvault: the door server cannot take calls just now.\r\n");
  ASSERT_TRUE(AwaitLogLines(1));
  EXPECT_NE(CallLog().find(" peer=\"127.0.0.1\" bbs=\"OLD\" terminal=\"ansi\" failed: the secret of "
                           "BBS OLD is no crypt(3) hash this system can check\n"),
            std::string::npos)
      << CallLog();
  tape->Send("4");
  ASSERT_TRUE(tape->AwaitEnd()) << server->Log();

  // A peer outside the networks is told so before any secret is looked at.
  tape.reset();
  server.reset();
  port = FreePort();
  Serve(2, "10.0.0.0/8", "[bbs OLD]\r\nsecret = " + cut + "\r\n");
  RloginCaller far(port);
  far.Send(RloginCaller::Login("other", "[OLD]MARY JONES", "ansi"));
  ASSERT_TRUE(far.AwaitEnd()) << server->Log();
  EXPECT_EQ(far.Out(), "Reelvault: calls from your address are not taken here.\r\n");
}

// caller-charset = utf8: the title's frame goes out as the glyphs it is.
TEST_F(DoorServer, CallersOfAUtf8ServerGetUtf8) {
  Serve(2, "127.0.0.0/8\r\ncaller-charset = utf8");  // a line of its own after allow
  auto bbs = AtMenu();
  EXPECT_NE(bbs->Out().find("\u250c\u2500"), std::string::npos) << "CP437 0xDA 0xC4 as UTF-8";
  EXPECT_EQ(bbs->Out().find("\xda\xc4"), std::string::npos) << "raw CP437 reached the caller";
  bbs->Send("4");
  EXPECT_TRUE(bbs->AwaitEnd()) << server->Log();
}

TEST_F(DoorServer, AServerFileOthersMayReadIsRefused) {
  Serve();
  fs::permissions(dir.path / "SERVER.CFG", fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::add);
  RloginCaller bbs(port);
  bbs.Send(RloginCaller::Login(kPassword, "[TAPE]JOHN SMITH", "ansi"));
  ASSERT_TRUE(bbs.AwaitEnd()) << server->Log();
  EXPECT_EQ(bbs.Out(), "");
  EXPECT_TRUE(WaitFor([&] {
    return server->Log().find("SERVER.CFG: group or others may read or write it, and it holds the "
                              "BBSes' secrets; run: chmod 600 ") != std::string::npos;
  })) << server->Log();
  EXPECT_FALSE(fs::exists(dir.path / "calls.log"));
  EXPECT_FALSE(fs::exists(Node(1) / "DOOR.SYS"));
}

}  // namespace
