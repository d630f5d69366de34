// --line websocket and websocket-fd:N: the door behind a listening socket,
// one door a connection, as inetd or a systemd socket starts it. A plain
// client asks for the page, then opens the WebSocket and calls: the menu in
// UTF-8, keys taken, the drop file written back when the socket closes.
// What is not HTTP is refused with a plain answer and a log line.
#include "e2e/rlogin_fixture.h"
#include "pc/cp437.h"

#include <algorithm>
#include <ctime>

namespace {

using namespace rlogintest;

// A browser's side of the line, scripted: the handshake, masked frames out,
// the door's binary messages unwrapped into the bytes they hold.
class WebCaller {
 public:
  explicit WebCaller(int port) : port_(port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ADD_FAILURE() << "connect: " << std::strerror(errno);
      close(fd_);
      fd_ = -1;
    }
  }
  ~WebCaller() { HangUp(); }
  WebCaller(const WebCaller&) = delete;
  WebCaller& operator=(const WebCaller&) = delete;

  void Send(const std::string& bytes) {
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  void Upgrade(const std::string& target = "/call", const std::string& origin = "") {
    Send("GET " + target + " HTTP/1.1\r\nHost: " + Host() + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
         "Origin: " + (origin.empty() ? "http://" + Host() : origin) + "\r\n\r\n");
  }
  // A masked frame, as a browser sends it.
  void SendFrame(int opcode, const std::string& payload) {
    std::string f{static_cast<char>(0x80 | opcode), static_cast<char>(0x80 | payload.size())};
    const char mask[4] = {'\x0f', '\xf0', '\x5a', '\xa5'};
    f.append(mask, 4);
    for (size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
    Send(f);
  }
  void Key(const std::string& keys) { SendFrame(1, keys); }

  // The HTTP answers (and anything not yet framed) as they came.
  const std::string& Raw() {
    Read();
    return raw_;
  }
  // The bytes of the door's messages so far.
  const std::string& Text() {
    Read();
    return text_;
  }
  const std::vector<int>& Opcodes() {
    Read();
    return opcodes_;
  }
  bool AwaitRaw(const std::string& want) {
    return WaitFor([&] { return Raw().find(want) != std::string::npos; });
  }
  bool AwaitText(const std::string& want) {
    return WaitFor([&] { return Text().find(want) != std::string::npos; });
  }
  // What a terminal shows of them (a screen that reads CP437, so the
  // door's UTF-8 is read back into it).
  bool AwaitScreen(const std::string& want) {
    return WaitFor([&] {
      Read();
      return screen_.Shows(want);
    });
  }
  bool AwaitEnd() {
    return WaitFor([&] {
      Read();
      return ended_;
    });
  }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Pings until the door's side takes no more, reading nothing of what
  // comes back: the bytes written.
  size_t FloodPings() {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    std::string pings;
    for (int i = 0; i < 256; ++i) pings += Frame(9, std::string(64, 'p'));
    size_t sent = 0;
    for (;;) {
      // The door may close the connection on it meanwhile: an error, not SIGPIPE.
      ssize_t n = send(fd_, pings.data(), pings.size(), MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 2000) <= 0) break;  // the door has stopped reading
    }
    return sent;
  }

 private:
  static std::string Frame(int opcode, const std::string& payload) {
    std::string f{static_cast<char>(0x80 | opcode), static_cast<char>(0x80 | payload.size())};
    f.append(4, '\0');  // a zero mask
    return f + payload;
  }

  void Read() {
    while (fd_ >= 0 && !ended_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) {
        ended_ = true;
        break;
      }
      raw_.append(buf, static_cast<size_t>(n));
    }
    // Once the 101 is in, what follows it is frames.
    if (framesAt_ == std::string::npos) {
      size_t at = raw_.find("HTTP/1.1 101 ");
      size_t end = at == std::string::npos ? at : raw_.find("\r\n\r\n", at);
      if (end == std::string::npos) return;
      framesAt_ = end + 4;
    }
    for (;;) {
      std::string_view f = std::string_view(raw_).substr(framesAt_);
      if (f.size() < 2) return;
      size_t len = static_cast<unsigned char>(f[1]) & 0x7f, head = 2;
      if (len == 126) {
        if (f.size() < 4) return;
        len = static_cast<unsigned char>(f[2]) << 8 | static_cast<unsigned char>(f[3]);
        head = 4;
      } else if (len == 127) {
        if (f.size() < 10) return;
        len = 0;
        for (int i = 2; i < 10; ++i) len = len << 8 | static_cast<unsigned char>(f[i]);
        head = 10;
      }
      if (f.size() < head + len) return;
      opcodes_.push_back(f[0] & 0x0f);
      if ((f[0] & 0x0f) == 2) {
        text_.append(f.substr(head, len));
        std::string cp437;
        for (char c : f.substr(head, len))
          if (auto b = utf8_.Feed(static_cast<uint8_t>(c))) cp437.push_back(static_cast<char>(*b));
        screen_.Feed(cp437);
      }
      if ((f[0] & 0x0f) == 8) text_ += "[close " + std::to_string(len >= 2 ? (static_cast<unsigned char>(f[head]) << 8 | static_cast<unsigned char>(f[head + 1])) : 0) + "]";
      framesAt_ += head + len;
    }
  }

  int port_;
  int fd_ = -1;
  std::string raw_, text_;
  std::vector<int> opcodes_;
  size_t framesAt_ = std::string::npos;
  bool ended_ = false;
  pc::Utf8ToCp437 utf8_;
  CallerScreen screen_;
};

// Whether `s` is well-formed UTF-8 and holds a character of CP437's box
// drawing (U+2500 to U+257F).
bool Utf8WithBoxDrawing(const std::string& s, std::string* why) {
  bool box = false;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      *why = "a byte that starts no UTF-8 character at " + std::to_string(i);
      return false;
    }
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) {
        *why = "a broken UTF-8 character at " + std::to_string(i);
        return false;
      }
    if (n == 3 && b == 0xe2 && (static_cast<unsigned char>(s[i + 1]) == 0x94 || static_cast<unsigned char>(s[i + 1]) == 0x95))
      box = true;
    i += n;
  }
  if (!box) *why = "no box drawing";
  return box;
}

class WebLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("systemd-socket-activate")) GTEST_SKIP() << "systemd-socket-activate is not installed";
    ASSERT_FALSE(dir.path.empty());
    CopyExampleBbs(dir.path);
    MakeRemote(dir.path / "DOOR.SYS");
    Age(dir.path / "DOOR.SYS");
    stat((dir.path / "DOOR.SYS").c_str(), &before);
  }

  // One door a connection on the standard streams (--inetd), or on
  // descriptor 3 as a socket unit with Accept=yes passes it.
  void Listen(bool inetd) {
    std::string address = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> command{"systemd-socket-activate", "-l", address, "--accept"};
    if (inetd) command.push_back("--inetd");
    command.push_back("/usr/bin/env");
    for (const std::string& s : FastDoor()) command.push_back(s);
    command.push_back(REELVAULT_BIN);
    for (const char* a : {"--line", inetd ? "websocket" : "websocket-fd:3", "--console", "none", "REELVAULT.CFG"})
      command.push_back(a);
    launcher = std::make_unique<Launcher>(dir.path, command, "Listening on " + address);
    ASSERT_TRUE(launcher->Ready()) << launcher->Log();
  }

  bool DropFileWrittenBack() {
    struct stat now {};
    stat((dir.path / "DOOR.SYS").c_str(), &now);
    return now.st_ino != before.st_ino || now.st_mtime != before.st_mtime;
  }

  ScratchDir dir{"web-line"};
  int port = FreePort();
  struct stat before {};
  std::unique_ptr<Launcher> launcher;
};

TEST_F(WebLine, ThePageThenItsWebSocketCallsTheDoorInUtf8UntilTheBrowserCloses) {
  Listen(true);
  {
    WebCaller page(port);
    page.Send("GET / HTTP/1.1\r\nHost: " + page.Host() + "\r\n\r\nGET /term.js HTTP/1.1\r\nHost: " +
              page.Host() + "\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(page.AwaitEnd()) << launcher->Log();
    const std::string& got = page.Raw();
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
    EXPECT_NE(got.find("<script src=\"term.js\" defer></script>"), std::string::npos);
    EXPECT_NE(got.find("new WebSocket(url)"), std::string::npos) << "the second answer, the page's script";
    EXPECT_NE(got.find("url.protocol === 'https:' ? 'wss:' : 'ws:'"), std::string::npos);
  }
  EXPECT_FALSE(DropFileWrittenBack()) << "no call for the page alone";

  WebCaller browser(port);
  browser.Upgrade();
  ASSERT_TRUE(browser.AwaitRaw("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")) << launcher->Log();
  browser.SendFrame(2, std::string("\0\x19\0\x50", 4));  // the page's size
  // The ANSI probe, answered as xterm.js answers it.
  ASSERT_TRUE(browser.AwaitText("\x1b[6n")) << launcher->Log();
  browser.Key("\x1b[25;80R");
  ASSERT_TRUE(browser.AwaitScreen("Enter your selection 1,2,3 or 4 ?")) << launcher->Log();
  std::string why;
  EXPECT_TRUE(Utf8WithBoxDrawing(browser.Text(), &why)) << why;
  browser.Key("2");
  ASSERT_TRUE(browser.AwaitScreen("Enter Volume Number To View?"));
  browser.Key("1\r");
  ASSERT_TRUE(browser.AwaitScreen("4 files, 234 bytes"));
  EXPECT_FALSE(DropFileWrittenBack());

  browser.SendFrame(8, "\x03\xe9");  // the tab closes: 1001, going away
  ASSERT_TRUE(browser.AwaitText("[close 1001]")) << "the close returned";
  EXPECT_TRUE(WaitFor([&] { return DropFileWrittenBack(); })) << launcher->Log();
  EXPECT_EQ(CrLfLines(ReadFile(dir.path / "DOOR.SYS")).at(9), "JOHN SMITH");
  EXPECT_FALSE(fs::exists(dir.path / "KESTREL.ERR"));
}

TEST_F(WebLine, ACallerWhoLeavesTheDoorGetsTheClose) {
  Listen(false);
  WebCaller browser(port);
  browser.Upgrade();
  ASSERT_TRUE(browser.AwaitText("\x1b[6n")) << launcher->Log();
  browser.Key("\x1b[25;80R");
  ASSERT_TRUE(browser.AwaitScreen("(4) Quit back to the bbs")) << launcher->Log();
  browser.Key("4");
  ASSERT_TRUE(browser.AwaitText("[close 1000]")) << launcher->Log();
  EXPECT_TRUE(browser.AwaitEnd());
  EXPECT_TRUE(WaitFor([&] { return DropFileWrittenBack(); })) << launcher->Log();
}

// A browser that asks and asks (pings) and reads none of the answers: the
// door's writes stall, and after the stall rule's minute the call ends as a
// lost carrier, with the drop file written back.
TEST_F(WebLine, ABrowserThatReadsNothingIsALostCarrier) {
  Listen(false);
  WebCaller browser(port);
  browser.Upgrade();
  ASSERT_TRUE(browser.AwaitText("\x1b[6n")) << launcher->Log();
  browser.Key("\x1b[25;80R");
  ASSERT_TRUE(browser.AwaitScreen("Enter your selection 1,2,3 or 4 ?")) << launcher->Log();
  EXPECT_GT(browser.FloodPings(), 0u);
  EXPECT_TRUE(WaitFor([&] { return DropFileWrittenBack(); })) << launcher->Log();
}

TEST_F(WebLine, WhatIsNotHttpIsRefusedPlainlyAndLogged) {
  Listen(false);
  WebCaller telnet(port);
  telnet.Send("\xff\xfd\x18\xff\xfb\x1f");  // a telnet client on the wrong port
  ASSERT_TRUE(telnet.AwaitEnd()) << launcher->Log();
  EXPECT_NE(telnet.Raw().find("\r\n\r\nReelvault: this port serves web browsers only (HTTP/1.1).\r\n"),
            std::string::npos)
      << telnet.Raw();
  EXPECT_TRUE(WaitFor([&] {
    return launcher->Log().find("reelvault: web peer=127.0.0.1 refused: not an HTTP request") != std::string::npos;
  })) << launcher->Log();

  WebCaller other(port);  // another site's page
  other.Send("GET /call HTTP/1.1\r\nHost: " + other.Host() + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
             "Origin: https://evil.example\r\n\r\n");
  ASSERT_TRUE(other.AwaitEnd());
  EXPECT_EQ(other.Raw().rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << other.Raw();
  EXPECT_TRUE(WaitFor([&] {
    return launcher->Log().find("answered: Origin https://evil.example is not allowed") != std::string::npos;
  })) << launcher->Log();
  EXPECT_FALSE(DropFileWrittenBack());
  EXPECT_FALSE(fs::exists(dir.path / "KESTREL.ERR"));
}

// With --server, web callers are the door server's: a BBS's web front end
// names its caller in a signed token, or a guest types a name; each call
// gets a node of its own, its drop file and a line in the call log.
class WebServer : public WebLine {
 protected:
  static constexpr const char* kSecret = "5e3c1a7f0b9d2e4c6a8f1b3d5e7c9a0b2d4f6e8a1c3b5d7f9e0a2c4b6d8f1a3c";

  void Serve(const std::string& more = "") {
    WriteFile(dir.path / "SERVER.CFG",
              "[server]\r\nnodes = 2\r\nallow = 127.0.0.0/8\r\ntemplate = DOOR.SYS.TPL\r\n"
              "call-log = calls.log\r\nspy = spy\r\n"
              "[web]\r\nsecret = " + std::string(kSecret) + "\r\nname = Tape Web BBS\r\n"
              "origin = https://bbs.example\r\n" + more);
    fs::permissions(dir.path / "SERVER.CFG", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    fs::create_directory(dir.path / "spy");
    fs::permissions(dir.path / "spy", fs::perms::owner_all, fs::perm_options::replace);
    launcher = SocketActivate(dir.path, port, {"--line", "websocket-fd:3", "--server", "SERVER.CFG"});
    ASSERT_TRUE(launcher->Ready()) << launcher->Log();
  }

  // The door's clock as it starts: libfaketime's start when the doors run on it.
  static long DoorNow() {
    if (FaketimeLibrary().empty()) return static_cast<long>(std::time(nullptr));
    std::tm t{};
    strptime(kFakeStart, "%Y-%m-%d %H:%M:%S", &t);
    return static_cast<long>(timegm(&t));
  }

  // A token as the docs' shell line makes it (openssl), `age` seconds old.
  static std::string Token(const std::string& name, long age = 0, const std::string& secret = kSecret) {
    std::string made = std::to_string(DoorNow() - age);
    std::string script =
        "N=$(printf %s \"$1\" | base64 -w0 | tr '+/' '-_' | tr -d '=')\n"
        "MAC=$(printf %s \"$N.$2\" | openssl dgst -sha256 -hmac \"$3\" -r | cut -d' ' -f1)\n"
        "printf %s \"$N.$2.$MAC\"\n";
    std::string command = "sh -c '" + Escaped(script) + "' sh '" + Escaped(name) + "' " + made + " '" +
                          Escaped(secret) + "'";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[256];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  static std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
  }

  // A web call that has reached the menu.
  std::unique_ptr<WebCaller> AtMenu(const std::string& target, const std::string& origin = "") {
    auto browser = std::make_unique<WebCaller>(port);
    browser->Upgrade(target, origin);
    EXPECT_TRUE(browser->AwaitText("\x1b[6n")) << launcher->Log();
    browser->Key("\x1b[25;80R");
    EXPECT_TRUE(browser->AwaitScreen("Enter your selection 1,2,3 or 4 ?")) << launcher->Log();
    return browser;
  }

  std::string CallLog() { return ReadFile(dir.path / "calls.log"); }
  fs::path Node(int n) { return dir.path / "nodes" / std::to_string(n); }
};

TEST_F(WebServer, CallersWithTheirBbssTokensGetANodeEachTheirNamesAndTheLog) {
  if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
  Serve();
  std::string john = Token("JOHN SMITH"), mary = Token("Mary Jönes", 60);
  ASSERT_EQ(std::count(john.begin(), john.end(), '.'), 2) << john;
  auto first = AtMenu("/call?token=" + john);
  auto second = AtMenu("/reelvault/call?token=" + mary, "https://bbs.example");
  EXPECT_EQ(CrLfLines(ReadFile(Node(1) / "DOOR.SYS")).at(9), "JOHN SMITH");
  EXPECT_EQ(CrLfLines(ReadFile(Node(2) / "DOOR.SYS")).at(9), "Mary J\x94nes") << "the name in CP437";
  EXPECT_EQ(CrLfLines(ReadFile(Node(2) / "DOOR.SYS")).at(10), "Tape Web BBS");
  EXPECT_TRUE(LockHeld(Node(1) / "node.lock"));
  EXPECT_TRUE(LockHeld(Node(2) / "node.lock"));
  EXPECT_TRUE(fs::exists(dir.path / "spy" / "node2.sock"));

  first->Key("4");
  ASSERT_TRUE(first->AwaitText("[close 1000]")) << launcher->Log();
  second->SendFrame(8, "\x03\xe9");  // the tab closes
  ASSERT_TRUE(WaitFor([&] { return CountLines(CallLog()) >= 2; })) << launcher->Log();
  const std::string log = CallLog();
  EXPECT_NE(log.find(" peer=\"127.0.0.1\" web=\"token\" node=1 caller=\"JOHN SMITH\" terminal=\"xterm\" call ended after "),
            std::string::npos) << log;
  EXPECT_NE(log.find(" web=\"token\" node=2 caller=\"Mary J\\x94nes\" terminal=\"xterm\" call ended after "),
            std::string::npos) << log;
  EXPECT_TRUE(WaitFor([&] { return !LockHeld(Node(2) / "node.lock"); }));
  EXPECT_FALSE(fs::exists(dir.path / "KESTREL.ERR"));
}

TEST_F(WebServer, BadTokensAndCallersWithoutOneAreRefusedWithALineAndALogLine) {
  if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
  Serve();
  std::string good = Token("JOHN SMITH");
  std::string altered = good;
  altered[altered.size() - 1] = altered.back() == '0' ? '1' : '0';
  const std::string ticket = "Reelvault: this call's ticket is not valid (too old, or altered): open the door again "
                             "from your BBS's page.\r\n";
  struct {
    std::string target, line, logged;
  } rows[] = {
      {"/call?token=" + altered, ticket, "refused: the token's MAC does not match (another secret, or an altered token)"},
      {"/call?token=" + Token("JOHN SMITH", 0, std::string(40, 'x')), ticket, "refused: the token's MAC does not match"},
      {"/call?token=" + Token("JOHN SMITH", 6 * 60), ticket, "refused: the token has expired"},
      {"/call?token=" + Token("JOHN SMITH", -600), ticket, "refused: the token's time is ahead of this machine's clock"},
      {"/call?token=not-a-token", ticket, "refused: a malformed token"},
      {"/call?token=" + Token("JOHN\x1b[2JSMITH"),
       "Reelvault: that name cannot be used here (at most 25 characters, no control characters).\r\n",
       "refused: the caller's name holds a control character"},
      {"/call", "Reelvault: calls are taken here only from your BBS's web page.\r\n",
       "refused: no token, and the server takes no guests"},
  };
  size_t lines = 0;
  for (const auto& r : rows) {
    WebCaller browser(port);
    browser.Upgrade(r.target);
    ASSERT_TRUE(browser.AwaitText(r.line + "[close 1000]")) << r.target << "\n" << browser.Text() << launcher->Log();
    EXPECT_TRUE(browser.AwaitEnd());
    ++lines;
    ASSERT_TRUE(WaitFor([&] { return CountLines(CallLog()) >= lines; })) << r.target;
    std::string last = CrLfLines(CallLog()).empty() ? "" : CallLog().substr(CallLog().rfind('\n', CallLog().size() - 2) + 1);
    EXPECT_NE(last.find(" peer=\"127.0.0.1\" web=\""), std::string::npos) << last;
    EXPECT_NE(last.find(r.logged), std::string::npos) << r.target << ": " << last;
    EXPECT_EQ(last.find("JOHN"), std::string::npos) << "no name unchecked in the log: " << last;
  }
  EXPECT_EQ(CallLog().find(kSecret), std::string::npos);
  EXPECT_EQ(launcher->Log().find(kSecret), std::string::npos);
  EXPECT_FALSE(fs::exists(Node(1) / "DOOR.SYS"));

  WebCaller other(port);  // a page of a site the file does not name
  other.Upgrade("/call?token=" + good, "https://evil.example");
  ASSERT_TRUE(other.AwaitEnd());
  EXPECT_EQ(other.Raw().rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << other.Raw();
  EXPECT_TRUE(WaitFor([&] {
    return CallLog().find("web=\"page\" refused: Origin https://evil.example is not allowed") != std::string::npos;
  })) << CallLog();
}

TEST_F(WebServer, AGuestTypesANameAndGetsTheGuestsTemplate) {
  fs::create_directory(dir.path / "guest");
  WriteFile(dir.path / "guest" / "DOOR.SYS.TPL", ReadFile(dir.path / "DOOR.SYS.TPL"));
  Serve("[guest]\r\ntemplate = guest/DOOR.SYS.TPL\r\nname = the guest book\r\nminutes = 10\r\n");
  WebCaller guest(port);
  guest.Upgrade();
  ASSERT_TRUE(guest.AwaitScreen("Reelvault: Your name, please:")) << launcher->Log();
  guest.Key("\r");  // nothing typed yet: asked on
  guest.Key("Ann\x1b[DX\x7f Gu\x01" "est");  // a cursor key skipped, a letter taken back, a control ignored
  ASSERT_TRUE(guest.AwaitScreen("Ann Guest")) << guest.Text();
  guest.Key("\r");
  ASSERT_TRUE(guest.AwaitText("\x1b[6n")) << launcher->Log();
  guest.Key("\x1b[25;80R");
  ASSERT_TRUE(guest.AwaitScreen("Enter your selection 1,2,3 or 4 ?")) << launcher->Log();
  std::vector<std::string> drop = CrLfLines(ReadFile(Node(1) / "DOOR.SYS"));
  EXPECT_EQ(drop.at(9), "Ann Guest");
  EXPECT_EQ(drop.at(10), "the guest book");
  EXPECT_EQ(drop.at(18), "10") << "the guests' minutes";
  guest.Key("4");
  ASSERT_TRUE(guest.AwaitText("[close 1000]"));
  EXPECT_TRUE(WaitFor([&] {
    return CallLog().find(" web=\"guest\" node=1 caller=\"Ann Guest\" terminal=\"xterm\" call ended after ") !=
           std::string::npos;
  })) << CallLog();
}

}  // namespace
