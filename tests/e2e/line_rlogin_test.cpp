// --line rlogin without a door server: the caller's line speaks rlogin, the
// drop file is the BBS's own (socat hands the socket over, as for telnet);
// and a real rlogin client in tmux calling the door server.
#include "e2e/rlogin_fixture.h"

namespace {

using namespace rlogintest;

// A shell script that runs the door with the e2e doors' settings: socat
// splits its command at blanks, and the clock's setting holds one.
void WriteDoorScript(const fs::path& path) {
  std::string script = "#!/bin/sh\nexec env";
  for (const std::string& s : FastDoor()) script += " '" + s + "'";
  script += " '" + std::string(REELVAULT_BIN) + "' \"$@\"\n";
  WriteFile(path, script);
  fs::permissions(path, fs::perms::owner_all);
}

class RloginLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("socat")) GTEST_SKIP() << "socat is not installed";
    ASSERT_FALSE(dir.path.empty());
    CopyExampleBbs(dir.path);
    MakeRemote(dir.path / "DOOR.SYS");
    Age(dir.path / "DOOR.SYS");
    stat((dir.path / "DOOR.SYS").c_str(), &before);
    WriteDoorScript(dir.path / "door.sh");
    std::string address = "127.0.0.1:" + std::to_string(port);
    socat = std::make_unique<Launcher>(
        dir.path,
        std::vector<std::string>{"socat", "-d", "-d",
                                 "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                                 "EXEC:./door.sh --line rlogin --console none REELVAULT.CFG,nofork"},
        "listening on AF=2 " + address);
    ASSERT_TRUE(socat->Ready()) << socat->Log();
  }

  bool DropFileWrittenBack() {
    struct stat now {};
    stat((dir.path / "DOOR.SYS").c_str(), &now);
    return now.st_ino != before.st_ino || now.st_mtime != before.st_mtime;
  }

  ScratchDir dir{"rlogin-line"};
  int port = FreePort();
  struct stat before {};
  std::unique_ptr<Launcher> socat;
};

TEST_F(RloginLine, TheLoginIsAnsweredAndTheCallRunsOnTheBbsDropFile) {
  RloginCaller bbs(port);
  bbs.Send(RloginCaller::Login("john", "john", "ansi/38400"));
  ASSERT_EQ(bbs.ReadOne(), 0) << socat->Log();
  EXPECT_EQ(bbs.AwaitUrgent(), 0x80);
  ASSERT_TRUE(bbs.AnswerProbe()) << socat->Log();
  ASSERT_TRUE(bbs.AwaitScreen("Enter your selection 1,2,3 or 4 ?")) << socat->Log();
  bbs.Send("2");
  ASSERT_TRUE(bbs.AwaitScreen("Enter Volume Number To View?"));
  bbs.HangUp();
  EXPECT_TRUE(WaitFor([&] { return DropFileWrittenBack(); })) << socat->Log();
  EXPECT_EQ(CrLfLines(ReadFile(dir.path / "DOOR.SYS")).at(9), "JOHN SMITH");
}

TEST_F(RloginLine, ABrokenLoginEndsTheCallWithNothingWritten) {
  RloginCaller telnet(port);
  telnet.Send("\xff\xfd\x18\xff\xfb\x1f");  // a telnet client on the wrong port
  ASSERT_TRUE(telnet.AwaitEnd()) << socat->Log();
  EXPECT_EQ(telnet.Out(), "");
  EXPECT_TRUE(WaitFor([&] {
    return socat->Log().find("reelvault: ") != std::string::npos &&
           socat->Log().find("peer=\"127.0.0.1\" login failed: the first byte is not NUL") !=
               std::string::npos;
  })) << socat->Log();
  EXPECT_FALSE(DropFileWrittenBack());
  EXPECT_FALSE(fs::exists(dir.path / "KESTREL.ERR"));
}

// A real rlogin client (rsh-redone's) in tmux, calling the door server: it
// names the caller with -l and answers the request for its window size.
TEST(RloginClient, CallsTheDoorServerFromTmux) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (!HaveProgram("rlogin")) GTEST_SKIP() << "rlogin is not installed (rsh-redone-client)";
  if (!HaveProgram("systemd-socket-activate")) GTEST_SKIP() << "systemd-socket-activate is missing";
  if (geteuid() != 0) GTEST_SKIP() << "rlogin binds a privileged port: it needs root";
  ScratchDir dir("rlogin-client");
  ASSERT_FALSE(dir.path.empty());
  CopyExampleBbs(dir.path);
  // No BBS listed: the client user is the local user's name, no password.
  WriteFile(dir.path / "SERVER.CFG", "nodes = 1\r\ntemplate = DOOR.SYS.TPL\r\n");
  fs::permissions(dir.path / "SERVER.CFG", fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  int port = FreePort();
  auto server = SocketActivate(dir.path, port, {"--line", "rlogin-fd:3", "--server", "SERVER.CFG"});
  ASSERT_TRUE(server->Ready()) << server->Log();

  Tmux tmux;
  ASSERT_TRUE(tmux.Start(dir.path, {"rlogin", "-l", "[TAPE]JOHN SMITH", "-p", std::to_string(port),
                                    "127.0.0.1"}));
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane << server->Log();
  tmux.Type("2");
  ASSERT_TRUE(tmux.AwaitText("Enter Volume Number To View?", &pane)) << pane;
  tmux.Type("1");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("4 files, 234 bytes", &pane)) << pane;
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Enter Volume Number To View?", &pane)) << pane;
  tmux.Type("q");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("(4) Quit back to the bbs", &pane)) << pane;
  tmux.Type("4");
  ASSERT_TRUE(tmux.AwaitText("Please wait while TAPE reloads.", &pane)) << pane;
  EXPECT_EQ(tmux.AwaitExit(), 0) << "rlogin ends when the door does";

  std::string calls;
  ASSERT_TRUE(WaitFor([&] { return CountLines(calls = ReadFile(dir.path / "calls.log")) == 1; }))
      << server->Log();
  EXPECT_NE(calls.find(" peer=\"127.0.0.1\" bbs=\"TAPE\" node=1 caller=\"JOHN SMITH\" terminal=\"tmux-256color/"),
            std::string::npos)
      << calls;
  EXPECT_NE(calls.find(" call ended after "), std::string::npos) << calls;
  std::vector<std::string> drop = CrLfLines(ReadFile(dir.path / "nodes" / "1" / "DOOR.SYS"));
  ASSERT_EQ(drop.size(), 52u);
  EXPECT_EQ(drop[9], "JOHN SMITH");
  EXPECT_FALSE(LockHeld(dir.path / "nodes" / "1" / "node.lock"));
}

}  // namespace
