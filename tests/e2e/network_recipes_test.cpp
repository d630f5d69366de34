// The telnet recipes of the README, docs/bbs-recipes.md and
// docs/caller-lines.md, run as they are written there: socat on port 2323
// starting the door (through guest-call.sh, or itself) for each connection,
// and telnet as the caller. They run in a network namespace of their own
// when one can be had, so that the port is the documents'; elsewhere on a
// free port. sudo and the bbs user are dropped: the test's user runs them.
// The bbs-recipes call is watched with that document's spy recipe; the
// door server's socat recipe is called by the rlogin client door-server.md
// names.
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

struct TelnetRecipe {
  const char* doc;
  size_t commands;     // in the document's block, the client's among them when it has one
  std::string before;  // what the recipe is run after: the directory it is run in
  std::string caller;  // the name the restore log gives the caller
  bool guest;          // through guest-call.sh, which makes a scratch directory a call
  bool spy = false;    // the document's spy directory made first, the call watched as it says
};

void PrintTo(const TelnetRecipe& r, std::ostream* os) { *os << r.doc; }

class TelnetRecipes : public ::testing::TestWithParam<TelnetRecipe> {};

TEST_P(TelnetRecipes, RunAsWritten) {
  const TelnetRecipe& r = GetParam();
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  for (const char* tool : {"socat", "telnet"})
    if (RunProgram({"sh", "-c", std::string("command -v ") + tool}).status != 0)
      GTEST_SKIP() << tool << " is missing";
  const fs::path root = fs::path(EXAMPLES_DIR).parent_path();
  std::vector<std::string> commands = DocCommands(root / r.doc, "socat TCP-LISTEN:2323");
  ASSERT_EQ(commands.size(), r.commands) << r.doc;
  // The listener, and what comes before it (a copy of the door's directory).
  size_t at = 0;
  while (at < commands.size() && commands[at].find("socat TCP-LISTEN") == std::string::npos) ++at;
  ASSERT_LT(at, commands.size());
  std::string listener = commands[at];
  std::string client = at + 1 < commands.size() ? commands[at + 1] : "telnet 127.0.0.1 2323";
  EXPECT_NE(listener.find("--line telnet --caller-charset utf8"), std::string::npos) << listener;
  EXPECT_EQ(client, "telnet 127.0.0.1 2323");

  // A clone as the documents have it: the example directory and
  // build/reelvault, a home, /srv/bbs with the door's directory, and the
  // door on the PATH as the package installs it.
  ScratchDir clone("recipe");
  ASSERT_FALSE(clone.path.empty());
  fs::create_directories(clone.path / "examples" / "bbs");
  CopyExampleBbs(clone.path / "examples" / "bbs");
  fs::create_directories(clone.path / "build");
  fs::create_symlink(REELVAULT_BIN, clone.path / "build" / "reelvault");
  const fs::path tmp = clone.path / "tmp", home = clone.path / "home", srv = clone.path / "srv";
  for (const fs::path& d : {tmp, home, srv / "bbs" / "reelvault", clone.path / "door"})
    fs::create_directories(d);
  CopyExampleBbs(srv / "bbs" / "reelvault");
  CopyExampleBbs(clone.path / "door");
  std::string steps, watch;
  for (size_t i = 0; i < at; ++i) steps += commands[i] + "\n";
  if (r.spy) {
    for (const std::string& c : DocCommands(root / r.doc, "mkdir -m 700 /srv/bbs/reelvault/spy"))
      steps += c + "\n";
    std::vector<std::string> spy = DocCommands(root / r.doc, "reelvault --spy /srv/bbs/reelvault/spy");
    ASSERT_EQ(spy.size(), 1u);
    watch = spy[0];
  }
  for (std::string* c : {&steps, &listener, &watch}) {
    ReplaceAll(*c, "sudo -u bbs ", "");
    ReplaceAll(*c, "sudo ", "");
    ReplaceAll(*c, "/srv/bbs", (srv / "bbs").string());
  }
  // Where the door's directory is in each recipe.
  const fs::path door = std::string(r.doc) == "README.md"           ? home / "reelvault-telnet"
                        : std::string(r.doc) == "docs/bbs-recipes.md" ? srv / "bbs" / "reelvault"
                                                                      : clone.path / "door";

  bool ownNetwork = RunProgram({"unshare", "-rn", "ip", "link", "set", "lo", "up"}).status == 0;
  int port = 2323;
  if (!ownNetwork) {
    port = FreePort();
    ReplaceAll(listener, "2323", std::to_string(port));
    ReplaceAll(client, "2323", std::to_string(port));
  }
  char listening[64];
  std::snprintf(listening, sizeof listening, " 0100007F:%04X 00000000:0000 0A", port);
  char listeningAny[64];
  std::snprintf(listeningAny, sizeof listeningAny, " 00000000:%04X 00000000:0000 0A", port);
  WriteFile(clone.path / "recipe.sh",
            std::string(ownNetwork ? "ip link set lo up\n" : "") + "export TMPDIR='" +
                tmp.string() + "'\n" + "export HOME='" + home.string() + "'\n" +
                "export PATH='" + (clone.path / "build").string() + ":'\"$PATH\"\n" + r.before +
                steps + listener + " &\n" + "listener=$!\n" +
                "while ! grep -q -e '" + listening + "' -e '" + listeningAny +
                "' /proc/net/tcp; do sleep 0.05; done\n" + client + "\n" +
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
  if (r.spy) {
    // The sysop watches from another terminal, picks the call, sees the
    // door's screen and leaves the call as it was.
    Tmux sysop;
    ASSERT_TRUE(sysop.Start(clone.path, {"env", "PATH=" + (clone.path / "build").string() + ":" +
                                                    std::getenv("PATH"),
                                         "sh", "-c", watch}));
    std::string seen;
    ASSERT_TRUE(sysop.AwaitText("Attach to which door (1-1, Enter for none)?", &seen)) << seen;
    EXPECT_NE(seen.find("GUEST CALLER"), std::string::npos) << seen;
    sysop.Type("1");
    sysop.Keys({"Enter"});
    ASSERT_TRUE(sysop.AwaitText("Enter your selection 1,2,3 or 4 ?", &seen)) << seen;
    sysop.Keys({"C-]"});
    EXPECT_EQ(sysop.AwaitExit(), 0) << sysop.Pane();
  }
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
  // The restore lands in the door's directory; the clone's example
  // directory is left as it was.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(door / "download" / "CHESS.TXT"); })) << tmux.Pane();
  for (const char* left : {"download", "log.inf", "KESTREL.ERR"})
    EXPECT_FALSE(fs::exists(clone.path / "examples" / "bbs" / left)) << left;
  std::vector<std::string> log = CrLfLines(ReadFile(door / "log.inf"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind(r.caller + " Restored CHESS.TXT  vol# 1 on ", 0), 0u) << log[0];

  // The caller hangs up during the leaving screens; the call ends (and
  // guest-call.sh takes its scratch directory away).
  ASSERT_TRUE(tmux.AwaitText("Looking for the bbs??", &pane)) << pane;
  if (r.guest) {
    EXPECT_TRUE(GuestCallsRunning(tmp));
  }
  tmux.Keys({"C-]"});
  ASSERT_TRUE(tmux.AwaitText("telnet>", &pane)) << pane;
  tmux.Type("quit");
  tmux.Keys({"Enter"});
  if (r.guest) {
    EXPECT_TRUE(WaitFor([&] { return !GuestCallsRunning(tmp); })) << "the call was not cleared away";
  }
  EXPECT_EQ(tmux.AwaitExit(), 0) << tmux.Pane();
}

// door-server.md's socat recipe, with the rlogin client its "Any other"
// section names as the calling BBS: the socket reaches the door (nofork),
// so the door server knows the peer and takes the call.
TEST(DoorServerRecipe, SocatAndAnRloginClient) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  for (const char* tool : {"socat", "rlogin"})
    if (RunProgram({"sh", "-c", std::string("command -v ") + tool}).status != 0)
      GTEST_SKIP() << tool << " is missing";
  const fs::path doc = fs::path(EXAMPLES_DIR).parent_path() / "docs" / "door-server.md";
  // The door's directory as the document makes it, then the listener.
  std::vector<std::string> commands =
      DocCommands(doc, "sudo chmod 600 /srv/bbs/reelvault/SERVER.CFG");
  std::vector<std::string> listen = DocCommands(doc, "socat TCP-LISTEN:5513");
  ASSERT_EQ(listen.size(), 2u) << "the door's directory, then the listener";
  commands.insert(commands.end(), listen.begin(), listen.end());
  const std::string named = "rlogin -l '[TAPE]JOHN SMITH' -p 5513 doors.example.org";
  ASSERT_NE(ReadFile(doc).find(named), std::string::npos) << named;
  if (FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
  std::string client = named;
  ReplaceAll(client, "doors.example.org", "127.0.0.1");

  ScratchDir clone("recipe");
  ASSERT_FALSE(clone.path.empty());
  const fs::path door = clone.path / "srv" / "bbs" / "reelvault";
  const fs::path share = clone.path / "usr" / "share" / "reelvault";
  fs::create_directories(share / "examples" / "bbs");
  CopyExampleBbs(share / "examples" / "bbs");
  fs::create_directories(door.parent_path());
  fs::create_directories(clone.path / "build");
  fs::create_symlink(REELVAULT_BIN, clone.path / "build" / "reelvault");
  std::string steps;
  for (std::string c : commands) {
    if (c.find("chown -R bbs:") != std::string::npos) continue;  // no bbs user here
    ReplaceAll(c, "sudo -u bbs ", "");
    ReplaceAll(c, "sudo ", "");
    ReplaceAll(c, "/usr/share/reelvault", share.string());
    ReplaceAll(c, "/srv/bbs", (clone.path / "srv" / "bbs").string());
    steps += c + "\n";
  }
  // rlogin binds a privileged port: root, or root of a namespace of its own.
  bool ownNetwork = RunProgram({"unshare", "-rn", "ip", "link", "set", "lo", "up"}).status == 0;
  if (!ownNetwork && geteuid() != 0) GTEST_SKIP() << "rlogin binds a privileged port";
  int port = 5513;
  if (!ownNetwork) {
    port = FreePort();
    ReplaceAll(steps, "5513", std::to_string(port));
    ReplaceAll(client, "5513", std::to_string(port));
  }
  char listening[64];
  std::snprintf(listening, sizeof listening, " 00000000:%04X 00000000:0000 0A", port);
  // The listener's lines, the last sent to the background.
  size_t last = steps.rfind("socat ");
  std::string before = steps.substr(0, last), listener = steps.substr(last);
  listener.pop_back();
  WriteFile(clone.path / "recipe.sh",
            std::string(ownNetwork ? "ip link set lo up\n" : "") + "export PATH='" +
                (clone.path / "build").string() + ":'\"$PATH\"\n" + before + listener +
                " &\nlistener=$!\n" + "while ! grep -q '" + listening +
                "' /proc/net/tcp; do sleep 0.05; done\n" + client + "\n" + "kill $listener\n");
  // The door's clock runs fast, so that the leaving screens are short.
  Tmux tmux;
  std::vector<std::string> run{"env"};
  for (const std::string& s : DoorSettings(kFastRate)) run.push_back(s);
  if (ownNetwork) run.insert(run.end(), {"unshare", "-rn"});
  run.insert(run.end(), {"sh", "recipe.sh"});
  ASSERT_TRUE(tmux.Start(clone.path, run));
  std::string pane;
  ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane;
  tmux.Type("4");
  ASSERT_TRUE(tmux.AwaitText("Please wait while TAPE reloads.", &pane)) << pane;
  EXPECT_EQ(tmux.AwaitExit(), 0) << "rlogin ends when the door does";
  std::string calls;
  ASSERT_TRUE(WaitFor([&] { return (calls = ReadFile(door / "calls.log")).find(" call ended after ") != std::string::npos; }))
      << calls;
  EXPECT_NE(calls.find(" peer=\"127.0.0.1\" bbs=\"TAPE\" node=1 caller=\"JOHN SMITH\""),
            std::string::npos)
      << calls;
}

INSTANTIATE_TEST_SUITE_P(
    Docs, TelnetRecipes,
    ::testing::Values(TelnetRecipe{"README.md", 3, "", "GUEST CALLER", true},
                      TelnetRecipe{"docs/bbs-recipes.md", 1, "", "GUEST CALLER", true, true},
                      // Run in a copy of the example directory, as it says.
                      TelnetRecipe{"docs/caller-lines.md", 2, "cd door\n", "JOHN SMITH", false}),
    [](const ::testing::TestParamInfo<TelnetRecipe>& info) {
      std::string name = fs::path(info.param.doc).stem().string();
      ReplaceAll(name, "-", "_");
      return name;
    });

}  // namespace
