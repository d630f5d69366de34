// The door server's decisions over a whole connection, on a host of the
// test's own (the simulated clock and files, a scripted login, counted
// hashes): what is looked at first, what every refusal costs, the node's
// files as the door declares them, the callers' character set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>

#include "kestrel/program.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_platform.h"
#include "server/door_server.h"

namespace {

namespace fs = std::filesystem;
using platform::LoginWait;
using platform::Options;

// Builds what an rlogin client sends first: a zero byte, then the client's user, the server's user
// and the terminal, each closed by a zero byte. The zeros are added as single characters because a
// string literal would end at the first one. The door server reads the client's user as the BBS's
// password and the server's user as "[TAG]caller", so Login("tape-pw", "[TAPE]JOHN", "ansi") is
// BBS TAPE bringing JOHN.
std::string Login(const std::string& client, const std::string& server, const std::string& term) {
  return std::string(1, '\0') + client + '\0' + server + '\0' + term + '\0';
}

// A stand-in for crypt(3): a hash of one length whatever the password (its
// checksum, in hex); each one is counted.
std::string Hash(const std::string& password) {
  // The sum wraps on overflow, which unsigned arithmetic allows. Padding to 16 hex digits keeps
  // the text at 21 characters (5 of prefix, 16 of sum), and that fixed length matters: a hash of
  // another length counts as one that cannot be checked, not as a wrong password. The cast keeps
  // bytes above 0x7F from being subtracted where char is signed.
  unsigned long sum = 5381;
  for (char c : password) sum = sum * 33 + static_cast<unsigned char>(c);
  char text[24];
  std::snprintf(text, sizeof text, "$t$x$%016lx", sum);
  return text;
}

// Stands between the server and the system: it answers from the public fields a test sets
// beforehand and records what the server did in others, which the test reads after the call.
class Host : public platform::ServerHost {
 public:
  explicit Host(std::string dir) : dir_(std::move(dir)) {}
  platform::Clock& Time() override { return clock; }
  platform::Files& Disk() override { return files; }
  // An absolute path stays as it is and a relative one lands in the test's directory, so
  // "SERVER.CFG" in the options is the file that Serve writes.
  std::string HostPath(const std::string& p) override {
    return !p.empty() && p[0] == '/' ? p : dir_ + "/" + p;
  }
  std::string PeerAddress() override { return peer; }
  // Nothing is waited for: the whole scripted login is decoded at once and the state the framing
  // is left in gives the answer. A login that stops halfway leaves it in Login and counts as timed
  // out; a state other than Ready and Login counts as refused.
  LoginWait AwaitLogin(double, bool utf8, std::string*) override {
    awaited = true;
    utf8Asked = utf8;
    std::string in, reply;
    framing.Decode(login, &in, &reply);
    answer = reply;
    if (framing.state() == pc::RloginFraming::State::Ready) return LoginWait::Complete;
    if (framing.state() == pc::RloginFraming::State::Login) return LoginWait::TimedOut;
    return LoginWait::Refused;
  }
  pc::RloginFraming& Framing() override { return framing; }
  void Refuse(std::string_view line) override { refused += line; }
  // Follows the errno manner: 0 when the lock is taken, EWOULDBLOCK when the path is held already.
  // A test makes a node busy by putting its lock's path in held before the call.
  int Lock(const std::string& path, int* handle) override {
    if (held.count(path)) return EWOULDBLOCK;
    held.insert(path);
    *handle = next_++;
    handles_[*handle] = path;
    return 0;
  }
  // The handle leads back to its path, and that path is what becomes free; the handle itself is
  // not given out again, since next_ only grows.
  void Unlock(int handle) override { held.erase(handles_[handle]); }
  // The stored hash handed in is ignored, so the result depends on the password alone and equals
  // the configured secret exactly when that was made by Hash from the same password. The count is
  // what the tests compare to see that refusals cost alike.
  bool Crypt(const std::string& secret, const std::string&, std::string* hash) override {
    ++crypts;
    *hash = Hash(secret);
    return true;
  }
  void Note(const std::string& line) override { notes += line + "\n"; }
  // Keeps a copy of the options the server made for the call, then hands over a simulated
  // platform. While started is empty, no call got this far.
  std::unique_ptr<platform::Platform> StartCall(const Options& o, std::string*) override {
    started = o;
    return std::make_unique<platform::SimPlatform>();
  }

  platform::SimClock clock;
  platform::SimFiles files;
  std::string peer = "127.0.0.1";
  std::string login;
  // Holds its state after a login has been decoded, so the tests build a new Host for each call.
  pc::RloginFraming framing;
  bool awaited = false, utf8Asked = false;
  std::string answer, refused, notes;
  // Paths locked at the moment; empty again after a call shows that the node was given back.
  std::set<std::string> held;
  int crypts = 0;
  std::optional<Options> started;

 private:
  std::string dir_;
  int next_ = 10;
  std::map<int, std::string> handles_;
};

class DoorServerCall : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run side by side out of each other's files,
  // and the directory is emptied first in case an earlier run with the same id left something
  // there.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("server-unit-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write("DOOR.SYS.TPL", "COM1:\r\n@SPEED@\r\n@CALLER@\r\n@BBS@\r\n");
    // Five lines, one more than start-up's layout needs; the fifth, WALL ITEM, is the one a layout
    // of the door's own picks up with own.at(4).
    Write("WALL.CFG", "C:\\NODES\\DOOR.SYS\r\nMy BBS\r\nSYSOP\r\nNAME\r\nWALL ITEM\r\n");
    door.name = "wall";
    options.program = "wall";
    options.lineRlogin = true;
    options.serverConfig = "SERVER.CFG";
  }
  void TearDown() override { fs::remove_all(dir); }

  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the \r\n pairs as written. The stream is a temporary, so the file is
    // closed and complete when the statement ends, before the server reads it.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Serve(const std::string& text) {
    Write("SERVER.CFG", text);
    // The mode is set outright because the umask may leave the new file readable by group or
    // others, and the server then takes no calls at all.
    fs::permissions(dir / "SERVER.CFG", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
  }
  // Runs one call and returns the server's exit status. The last argument stands for the door
  // itself: it notes that it was given a platform and ends at once. Since ran is not reset here, a
  // test with several calls can only conclude from it that none of them so far reached the door.
  int Call(Host& host) {
    return server::RunRloginCall(host, options, door, [&](std::unique_ptr<platform::Platform> p) {
      ran = p != nullptr;
      return 0;
    });
  }

  fs::path dir;
  kestrel::DoorProgram door;
  Options options;
  bool ran = false;
};

// Three BBSes with secrets and one without. FAR and NEAR name the same network, so a caller from
// there without a tag fits two BBSes and cannot be placed. The text opens a [bbs] section straight
// away, so settings of the server itself have to be put in front of it.
const std::string kListed =
    "[bbs TAPE]\nname = Tape BBS\nsecret = " + Hash("tape-pw") + "\n"
    "[bbs FAR]\nsecret = " + Hash("far-pw") + "\nallow = 203.0.113.0/24\n"
    "[bbs NEAR]\nsecret = " + Hash("near-pw") + "\nallow = 203.0.113.0/24\n"
    "[bbs OPEN]\n";

// The node's configuration is the door's: its file's name, its layout.
TEST_F(DoorServerCall, ANodeGetsTheConfigurationTheDoorDeclares) {
  // TAPE names no network of its own and the peer is loopback, which may call when the file allows
  // nothing else by name.
  Serve(kListed);
  door.node.fileName = "WALLNODE.CFG";
  // The layout gets the lines of the door's own WALL.CFG and what is known of the call, and fills
  // in the lines of the node's file. own.at(4) throws if there are fewer than five lines.
  door.node.layout = [](const std::vector<std::string>& own, const kestrel::ServedCall& call,
                        std::vector<std::string>* lines, std::string*) {
    *lines = {call.dropFile, call.bbsName, own.at(4), "NODE LINE"};
    return true;
  };
  Host host(dir.string());
  host.login = Login("tape-pw", "[TAPE]JOHN SMITH", "ansi/2400");
  EXPECT_EQ(Call(host), 0);
  ASSERT_TRUE(ran);
  const fs::path node = dir / "nodes" / "1";
  EXPECT_EQ(Read(node / "WALLNODE.CFG"),
            (node / "DOOR.SYS").string() + "\r\nTape BBS\r\nWALL ITEM\r\nNODE LINE\r\n");
  // The 2400 comes from the terminal "ansi/2400", and the BBS's name from its name setting, not
  // from its tag.
  EXPECT_EQ(Read(node / "DOOR.SYS"), "COM1:\r\n2400\r\nJOHN SMITH\r\nTape BBS\r\n");
  ASSERT_TRUE(host.started);
  // The door is started with the node's file as its command tail, so it reads that one and not the
  // shared WALL.CFG.
  EXPECT_EQ(host.started->rawTail, (node / "WALLNODE.CFG").string());
  EXPECT_EQ(host.crypts, 1);
  EXPECT_TRUE(host.held.empty()) << "the node is free once the call has ended";
  // The search starts at " peer=" to leave out the time in front, which differs on each run.
  EXPECT_NE(Read(dir / "calls.log").find(" peer=\"127.0.0.1\" bbs=\"TAPE\" node=1 caller=\"JOHN "
                                         "SMITH\" terminal=\"ansi/2400\" call ended after 0 min\n"),
            std::string::npos)
      << Read(dir / "calls.log");
  EXPECT_EQ(host.refused, "");
}

// A door that declares nothing gets the kit's: NODE.CFG, from NAME.CFG,
// start-up's layout (its four lines at least).
TEST_F(DoorServerCall, ADoorThatDeclaresNothingGetsTheKitsLayout) {
  // An empty file lists no BBS, so a call without tag or password is taken.
  Serve("");
  Host host(dir.string());
  host.login = Login("", "JOHN", "ansi");
  // Of these four lines the first two are replaced in the node's file, D by the path of the drop
  // file and B by the BBS's name, here the default "your BBS"; S and N are carried over.
  Write("WALL.CFG", "D\r\nB\r\nS\r\nN\r\n");
  EXPECT_EQ(Call(host), 0);
  const fs::path node = dir / "nodes" / "1";
  EXPECT_EQ(Read(node / "NODE.CFG"), (node / "DOOR.SYS").string() + "\r\nyour BBS\r\nS\r\nN\r\n");

  // Fewer lines than start-up reads: the server cannot take calls.
  Write("WALL.CFG", "D\r\nB\r\nS\r\n");
  Host again(dir.string());
  again.login = host.login;
  // A server that cannot work returns 1 and notes the reason for the sysop, whereas a refused
  // caller still gives 0.
  EXPECT_EQ(Call(again), 1);
  EXPECT_NE(again.notes.find("wall: door server: " + (dir / "WALL.CFG").string() +
                             ": the door's configuration has fewer than 4 lines"),
            std::string::npos)
      << again.notes;
}

// The peer is looked at before anything else, and every other refusal
// costs one hash, as a wrong password does: the time a refusal takes tells
// nothing of which BBSes the server knows.
TEST_F(DoorServerCall, EveryRefusalCostsOneHashAndAForeignPeerNone) {
  const std::string badBbs = "Wall: your BBS is not known here, or its password is wrong.\r\n";
  // Each row holds both sides of a refusal: the caller sees one text for an unknown tag, a wrong
  // password and a wrong address, while the log tells them apart. A crypts of 0 also marks the row
  // whose peer is turned away unread.
  struct {
    const char* name;
    std::string peer, login, refused, logged;
    int crypts;
  } rows[] = {
      {"a peer from elsewhere", "198.51.100.7", Login("tape-pw", "[TAPE]JOHN", "ansi"),
       "Wall: calls from your address are not taken here.\r\n",
       "peer=\"198.51.100.7\" refused: the address is not allowed", 0},
      {"an unknown tag", "127.0.0.1", Login("tape-pw", "[NOPE]JOHN", "ansi"), badBbs,
       "peer=\"127.0.0.1\" terminal=\"ansi\" refused: no BBS has the tag given", 1},
      {"a wrong password", "127.0.0.1", Login("guess", "[TAPE]JOHN", "ansi"), badBbs,
       "peer=\"127.0.0.1\" bbs=\"TAPE\" terminal=\"ansi\" refused: wrong password", 1},
      {"a tag from outside its BBS's networks", "127.0.0.1", Login("far-pw", "[FAR]JOHN", "ansi"),
       badBbs,
       "peer=\"127.0.0.1\" bbs=\"FAR\" terminal=\"ansi\" refused: BBS FAR does not call from this "
       "address",
       1},
      {"no tag, two BBSes at the address", "203.0.113.5", Login("far-pw", "JOHN", "ansi"), badBbs,
       "peer=\"203.0.113.5\" terminal=\"ansi\" refused: no BBS tag, and no one BBS calls from this "
       "address",
       1},
      {"a name with a control character", "127.0.0.1", Login("tape-pw", "[TAPE]JO\x1bHN", "ansi"),
       "Wall: that name cannot be used here (at most 25 characters, no control characters).\r\n",
       "peer=\"127.0.0.1\" bbs=\"TAPE\" terminal=\"ansi\" refused: the caller's name holds a control "
       "character",
       1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A peer from elsewhere is refused before the template is looked for.
    Serve(std::string("allow = 127.0.0.1\n") +
          (r.crypts == 0 ? "template = MISSING/DOOR.SYS.TPL\n" : "") + kListed);
    // The log would otherwise go on from the row before, and the comparison below expects a single
    // line.
    fs::remove(dir / "calls.log");
    Host host(dir.string());
    host.peer = r.peer;
    host.login = r.login;
    EXPECT_EQ(Call(host), 0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(host.refused, r.refused);
    EXPECT_EQ(host.crypts, r.crypts);
    EXPECT_EQ(host.awaited, r.crypts > 0) << "a peer from elsewhere is not even read";
    // The first 20 characters are the time and the space after it. Comparing the whole rest also
    // shows that nothing else was logged; a log shorter than that makes substr throw, which fails
    // the test.
    EXPECT_EQ(Read(dir / "calls.log").substr(20), r.logged + "\n");
    EXPECT_TRUE(host.held.empty());
  }
}

TEST_F(DoorServerCall, BusyNodesAndAServerFileOthersMayRead) {
  Serve(std::string("nodes = 1\n") + kListed);
  Host host(dir.string());
  host.login = Login("tape-pw", "[TAPE]JOHN", "ansi");
  // With nodes = 1 there is no other node to try, so one held lock is enough to make the server
  // full. The login is good, so the refusal comes from the lock and nothing else.
  host.held.insert((dir / "nodes" / "1" / "node.lock").string());
  EXPECT_EQ(Call(host), 0);
  EXPECT_EQ(host.refused, "Wall: every node is busy, please call again later.\r\n");

  // Adds one bit to the 0600 that Serve set. The server has to stop at that before it reads a
  // login or hashes a password, as the checks on awaited and crypts show.
  fs::permissions(dir / "SERVER.CFG", fs::perms::others_read, fs::perm_options::add);
  Host other(dir.string());
  other.login = host.login;
  EXPECT_EQ(Call(other), 1);
  EXPECT_FALSE(other.awaited);
  EXPECT_EQ(other.crypts, 0);
  const std::string path = (dir / "SERVER.CFG").string();
  EXPECT_EQ(other.notes, "wall: door server: " + path +
                             ": group or others may read or write it, and it holds the BBSes' "
                             "secrets; run: chmod 600 " + path + "\n");
}

// caller-charset in the server's file, else the command line's.
TEST_F(DoorServerCall, TheCallersCharacterSet) {
  // The first two rows leave the setting out, so the command line decides; in the last two the
  // file says the opposite of the command line and wins.
  struct {
    std::string setting;
    Options::Charset commandLine;
    bool utf8;
  } rows[] = {
      {"", Options::Charset::Cp437, false},
      {"", Options::Charset::Utf8, true},
      {"caller-charset = utf8\n", Options::Charset::Cp437, true},
      {"caller-charset = cp437\n", Options::Charset::Utf8, false},
  };
  for (const auto& r : rows) {
    Serve(r.setting);
    options.callerCharset = r.commandLine;
    Host host(dir.string());
    host.login = Login("", "JOHN", "ansi");
    EXPECT_EQ(Call(host), 0);
    // The choice has to arrive in two places: in the wait for the login, and below in the options
    // the call is started with.
    EXPECT_EQ(host.utf8Asked, r.utf8) << r.setting;
    ASSERT_TRUE(host.started);
    EXPECT_EQ(host.started->callerCharset == Options::Charset::Utf8, r.utf8) << r.setting;
  }
}

}  // namespace
