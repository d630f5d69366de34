// The door behind a socket launcher, its caller a real telnet client in
// tmux: --line telnet on the accepted socket.
#include "e2e/line_fixture.h"

namespace {

using namespace linetest;

class TelnetCall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (RunProgram({"sh", "-c", "command -v telnet"}).status != 0)
      GTEST_SKIP() << "telnet is not installed (Debian package inetutils-telnet)";
    ASSERT_FALSE(dir.path.empty());
    CopyExampleBbs(dir.path);
    MakeRemote(dir.path / "DOOR.SYS");
    Age(dir.path / "DOOR.SYS");
    before = fs::last_write_time(dir.path / "DOOR.SYS");
  }

  // The client connects; the launcher starts the door on the socket.
  std::unique_ptr<Door> Connect(const std::vector<std::string>& options) {
    EXPECT_TRUE(tmux.Start(dir.path, {"telnet", "-c", "127.0.0.1", std::to_string(net.Port())}));
    EXPECT_TRUE(tmux.Record(dir.path / "client.out"));
    int sock = net.Accept();
    EXPECT_GE(sock, 0) << "the client did not connect";
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--console", "none", "--drive", "C=" + dir.path.string(),
                             "REELVAULT.CFG"});
    auto door = std::make_unique<Door>(dir.path, args,
                                       std::vector<std::pair<int, int>>{{sock, 0}, {sock, 1}});
    close(sock);
    return door;
  }
  // What the client wrote to its terminal: telnet's own lines and the door's bytes.
  std::string ClientGot() { return ReadFile(dir.path / "client.out"); }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  ScratchDir dir{"telnet"};
  Listener net;
  Tmux tmux;
  fs::file_time_type before;
};

TEST_F(TelnetCall, MenuCatalogueAndRestore) {
  // A catalogue line with 0xFF in it (CP437's no-break space), which telnet
  // must send as IAC IAC.
  std::string catalogue = ReadFile(dir.path / "1");
  WriteFile(dir.path / "1", catalogue + "  Kept on a tape\xff" "drive\r\n");

  auto door = Connect({"--line", "telnet"});
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane << door->Errors();

  tmux.Type("2");
  ASSERT_TRUE(tmux.AwaitText("Enter Volume Number To View?", &pane)) << pane;
  tmux.Type("1");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("4 files, 234 bytes", &pane)) << pane;
  ASSERT_TRUE(WaitFor([&] { return ClientGot().find("Kept on a tape") != std::string::npos; }));
  std::string got = ClientGot();
  EXPECT_NE(got.find("Kept on a tape\xff" "drive"), std::string::npos);
  EXPECT_EQ(got.find("\xff\xff"), std::string::npos) << "a doubled 0xFF reached the client";

  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Enter Volume Number To View?", &pane)) << pane;
  tmux.Type("q");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("(4) Quit back to the bbs", &pane)) << pane;
  tmux.Type("3");
  ASSERT_TRUE(tmux.AwaitText("of Files or <Q>uit >", &pane)) << pane;
  tmux.Type("1");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("(Y/N)>", &pane)) << pane;
  tmux.Type("y");
  ASSERT_TRUE(tmux.AwaitText("enter Filename >", &pane)) << pane;

  // Halfway through the name the client sends telnet commands of its own
  // (its escape key, then "send"): none of them may become part of the name.
  tmux.Type("CHE");
  ASSERT_TRUE(tmux.AwaitText("Filename > CHE", &pane)) << pane;
  for (const char* command : {"send ayt", "send nop", "send brk"}) {
    size_t prompts = Count(ClientGot(), "telnet> ");
    tmux.Keys({"C-]"});
    ASSERT_TRUE(WaitFor([&] { return Count(ClientGot(), "telnet> ") > prompts; })) << pane;
    tmux.Type(command);
    tmux.Keys({"Enter"});
  }
  tmux.Type("SS.TXT");
  ASSERT_TRUE(tmux.AwaitText("Filename > CHESS.TXT", &pane)) << pane;
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Enter File #2", &pane)) << pane;
  tmux.Type("R");
  tmux.Keys({"Enter"});

  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir.path / "download" / "CHESS.TXT"); }))
      << tmux.Pane() << door->Errors();
  bool crlf = false;
  std::vector<std::string> log = CrLfLines(ReadFile(dir.path / "log.inf"), &crlf);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(0, 41), "JOHN SMITH Restored CHESS.TXT  vol# 1 on ") << log[0];

  // The caller hangs up during the leaving screens: a lost carrier.
  ASSERT_TRUE(tmux.AwaitText("Looking for the bbs??", &pane)) << pane;
  tmux.Run({"kill-server"});
  EXPECT_EQ(door->Exit(), 0) << door->Errors();
  EXPECT_TRUE(WrittenSince(dir.path / "DOOR.SYS", before));
  EXPECT_EQ(CrLfLines(ReadFile(dir.path / "DOOR.SYS")).at(9), "JOHN SMITH");
}

// A terminal that is not CP437: the frame and blocks of the title arrive as
// the glyphs they are, and the menu still answers.
TEST_F(TelnetCall, Utf8CallerSeesTheGlyphs) {
  auto door = Connect({"--line", "telnet", "--caller-charset", "utf8"});
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane << door->Errors();
  // The title's frame: CP437 0xDA, 0xC4 and 0xBF as box drawing.
  EXPECT_NE(pane.find("\u250c\u2500"), std::string::npos) << pane;
  // The client's capture file can lag what the pane shows.
  ASSERT_TRUE(WaitFor([&] { return ClientGot().find("selection") != std::string::npos; }));
  std::string got = ClientGot();
  EXPECT_NE(got.find("\x1b[2J"), std::string::npos) << "escape sequences pass as they are";
  EXPECT_EQ(got.find("\xc4\xc4"), std::string::npos) << "raw CP437 reached the client";
  tmux.Type("2");
  ASSERT_TRUE(tmux.AwaitText("Enter Volume Number To View?", &pane)) << pane;
  tmux.Run({"kill-server"});
  EXPECT_EQ(door->Exit(), 0) << door->Errors();
  EXPECT_TRUE(WrittenSince(dir.path / "DOOR.SYS", before));
}

}  // namespace
