// The README's telnet recipe, run as it is written there: socat on port
// 2323 starting guest-call.sh for each connection, and telnet as the
// caller. It runs in a network namespace of its own when one can be had,
// so that the port is the README's; elsewhere on a free port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

#include "e2e/e2e_support.h"

namespace {

using namespace e2e;

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  return ntohs(addr.sin_port);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool GuestCallsRunning(const fs::path& tmp) {
  for (const auto& e : fs::directory_iterator(tmp))
    if (e.path().filename().string().rfind("reelvault-call.", 0) == 0) return true;
  return false;
}

TEST(ReadmeRecipe, ATelnetPortOfItsOwn) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  for (const char* tool : {"socat", "telnet"})
    if (RunProgram({"sh", "-c", std::string("command -v ") + tool}).status != 0)
      GTEST_SKIP() << tool << " is missing";
  std::vector<std::string> commands = DocCommands(fs::path(EXAMPLES_DIR).parent_path() / "README.md", "socat TCP-LISTEN:2323");
  ASSERT_EQ(commands.size(), 3u) << "the README's telnet recipe: a copy, a listener and a client";
  std::string copy = commands[0], listener = commands[1], client = commands[2];
  EXPECT_NE(listener.find("--line telnet --caller-charset utf8"), std::string::npos) << listener;
  EXPECT_EQ(client, "telnet 127.0.0.1 2323");

  // A clone as the README has it: the example directory and build/reelvault.
  ScratchDir clone("readme");
  ASSERT_FALSE(clone.path.empty());
  fs::create_directories(clone.path / "examples" / "bbs");
  CopyExampleBbs(clone.path / "examples" / "bbs");
  fs::create_directories(clone.path / "build");
  fs::create_symlink(REELVAULT_BIN, clone.path / "build" / "reelvault");
  fs::path tmp = clone.path / "tmp";
  fs::create_directories(tmp);
  fs::path home = clone.path / "home";
  fs::create_directories(home);

  bool ownNetwork = RunProgram({"unshare", "-rn", "ip", "link", "set", "lo", "up"}).status == 0;
  int port = 2323;
  if (!ownNetwork) {
    port = FreePort();
    ReplaceAll(listener, "2323", std::to_string(port));
    ReplaceAll(client, "2323", std::to_string(port));
  }
  char listening[64];
  std::snprintf(listening, sizeof listening, " 00000000:%04X 00000000:0000 0A", port);
  WriteFile(clone.path / "recipe.sh",
            std::string(ownNetwork ? "ip link set lo up\n" : "") + "export TMPDIR='" +
                tmp.string() + "'\n" + "export HOME='" + home.string() + "'\n" + copy + "\n" +
                listener + " &\n" + "listener=$!\n" +
                "while ! grep -q '" + listening + "' /proc/net/tcp; do sleep 0.05; done\n" +
                client + "\n" +
                // The listener goes once the calls have ended: socat passes
                // its end on to them.
                "while ls \"$TMPDIR\"/reelvault-call.* >/dev/null 2>&1; do sleep 0.1; done\n"
                "kill $listener\n");
  Tmux tmux;
  std::vector<std::string> run{"sh", "recipe.sh"};
  if (ownNetwork) run.insert(run.begin(), {"unshare", "-rn"});
  ASSERT_TRUE(tmux.Start(clone.path, run));

  // The caller meets the door, not a line cut at once.
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane;
  // The title's frame as the Linux telnet client shows UTF-8.
  EXPECT_NE(pane.find("\u2550\u2550\u2550"), std::string::npos) << pane;
  tmux.Type("3");
  ASSERT_TRUE(tmux.AwaitText("of Files or <Q>uit >", &pane)) << pane;
  tmux.Type("1");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("(Y/N)>", &pane)) << pane;
  tmux.Type("y");
  ASSERT_TRUE(tmux.AwaitText("enter Filename >", &pane)) << pane;
  tmux.Type("CHESS.TXT");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.AwaitText("Enter File #2", &pane)) << pane;
  tmux.Type("R");
  tmux.Keys({"Enter"});
  // The restore lands in the copy; the clone's example directory is left as it was.
  fs::path door = home / "reelvault-telnet";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(door / "download" / "CHESS.TXT"); })) << tmux.Pane();
  for (const char* left : {"download", "log.inf", "KESTREL.ERR"})
    EXPECT_FALSE(fs::exists(clone.path / "examples" / "bbs" / left)) << left;
  std::vector<std::string> log = CrLfLines(ReadFile(door / "log.inf"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("GUEST CALLER Restored CHESS.TXT  vol# 1 on ", 0), 0u) << log[0];

  // The caller hangs up during the leaving screens; the call ends and
  // guest-call.sh takes its scratch directory away.
  ASSERT_TRUE(tmux.AwaitText("Looking for the bbs??", &pane)) << pane;
  EXPECT_TRUE(GuestCallsRunning(tmp));
  tmux.Keys({"C-]"});
  ASSERT_TRUE(tmux.AwaitText("telnet>", &pane)) << pane;
  tmux.Type("quit");
  tmux.Keys({"Enter"});
  EXPECT_TRUE(WaitFor([&] { return !GuestCallsRunning(tmp); })) << "the call was not cleared away";
  EXPECT_EQ(tmux.AwaitExit(), 0) << tmux.Pane();
}

}  // namespace
