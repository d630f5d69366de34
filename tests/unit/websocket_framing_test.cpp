// A browser's connection: the page and its files over HTTP/1.1, anything
// else refused; the WebSocket handshake on /call; then the frames, split
// anywhere, masked as a browser masks them, fragmented, with pings, closes
// and messages over the limit among them.
#include <gtest/gtest.h>
#include <nettle/base64.h>
#include <nettle/sha1.h>
#include <wslay/wslay.h>

#include <string>
#include <vector>

#include "pc/websocket_framing.h"

namespace {

using pc::WebSocketFraming;
using State = WebSocketFraming::State;

// The members are set by position, so a new one in WebSocketLibrary has to be added here at the
// same place.
const pc::WebSocketLibrary kLibrary = {
    &wslay_event_context_server_init, &wslay_event_context_free,
    &wslay_event_config_set_max_recv_msg_length, &wslay_event_recv, &wslay_event_send,
    &wslay_event_queue_msg, &wslay_event_queue_close, &wslay_event_set_error,
    &wslay_event_want_read, &wslay_event_want_write, &wslay_event_get_status_code_sent, &nettle_sha1_init, &nettle_sha1_update,
    &nettle_sha1_digest, &nettle_base64_encode_raw};

pc::WebSite Site() {
  pc::WebSite s;
  s.title = "Reelvault";
  s.asset = [](const std::string& name, std::string* body) {
    if (name != "xterm.js") return false;
    *body = "/* the terminal */";
    return true;
  };
  return s;
}

// The two outputs of Decode: `in` is what the door gets to read, `reply` what goes back to the
// browser.
struct Fed {
  std::string in, reply;
};

// The framing keeps its state from one chunk to the next and the outputs add up, so one request
// can be fed in several pieces and compared as a whole.
Fed Feed(WebSocketFraming& f, const std::vector<std::string>& chunks) {
  Fed d;
  for (const std::string& c : chunks) f.Decode(c, &d.in, &d.reply);
  return d;
}

// RFC 6455's own example key and its answer.
const std::string kKey = "dGhlIHNhbXBsZSBub25jZQ==";
// The base64 of a 20-byte SHA-1, hence 28 characters.
const std::string kAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// `extra` holds whole header lines, each with its own line end, as the last CRLF added here closes
// the head. The Connection header is a list, so Upgrade has to be found behind keep-alive.
std::string Handshake(const std::string& extra = "Origin: http://bbs.example:8080\r\n",
                      const std::string& key = kKey, const std::string& version = "13") {
  return "GET /call HTTP/1.1\r\nHost: bbs.example:8080\r\nUpgrade: websocket\r\n"
         "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Key: " + key +
         "\r\nSec-WebSocket-Version: " + version + "\r\n" + extra + "\r\n";
}

// An `extra` without a line end would run into the blank line and leave the request unfinished.
std::string Get(const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: bbs.example:8080\r\n" + extra + "\r\n";
}

// A frame as a browser sends it: masked, unless `masked` says otherwise.
std::string Frame(int opcode, const std::string& payload, bool fin = true, bool masked = true) {
  std::string f;
  // The top bit marks the last frame of a message and the low four bits are the opcode: a whole
  // text message starts with 0x81.
  f += static_cast<char>((fin ? 0x80 : 0) | opcode);
  const unsigned char bit = masked ? 0x80 : 0;
  // Three forms of length: up to 125 in the byte itself, then 126 with two bytes, then 127 with
  // eight, high byte first. 300 is written as 126, 0x01, 0x2c.
  if (payload.size() < 126) {
    f += static_cast<char>(bit | payload.size());
  } else if (payload.size() < 65536) {
    f += static_cast<char>(bit | 126);
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xff);
  } else {
    f += static_cast<char>(bit | 127);
    // Widened to 64 bits first, since a shift by 56 would be undefined where size_t has 32.
    for (int i = 7; i >= 0; --i) f += static_cast<char>(static_cast<uint64_t>(payload.size()) >> (8 * i) & 0xff);
  }
  // A fixed mask keeps the frames the same on each run, and with no zero byte in it a payload left
  // masked cannot pass for the plain one.
  const char mask[4] = {'\x37', '\xfa', '\x21', '\x3d'};
  if (masked) f.append(mask, 4);
  // XOR with the four mask bytes in turn; applying the same mask again gives the payload back.
  for (size_t i = 0; i < payload.size(); ++i) f += masked ? static_cast<char>(payload[i] ^ mask[i % 4]) : payload[i];
  return f;
}

// The payload is the code in two bytes, high byte first: 1001 is 03 e9.
std::string CloseFrame(int code, bool masked = true) {
  return Frame(8, std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)}, true, masked);
}

// What the server sends: unmasked.
std::string ServerFrame(int opcode, const std::string& payload) { return Frame(opcode, payload, true, false); }

// With no line end in the reply find gives npos and the whole reply comes back, so an empty one
// stays empty and matches no status.
std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

std::string Body(const std::string& reply) {
  size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? "" : reply.substr(at + 4);
}

// An open call: the handshake answered.
struct OpenCall {
  // The constructor completes the handshake and drops its answer, so a test that uses this sees
  // only what comes after it. The check is an EXPECT because an ASSERT cannot return from a
  // constructor.
  WebSocketFraming f{kLibrary, Site()};
  OpenCall() {
    Fed d = Feed(f, {Handshake()});
    EXPECT_EQ(f.state(), State::Open) << d.reply;
  }
};

TEST(WebSocketFraming, TheHandshakeInAnyPiecesIsAnsweredWithTheKeysDigest) {
  // The text frame follows the handshake directly, so in many of the cuts both lie in one chunk
  // and the frame must not be lost with the request.
  const std::string wire = Handshake() + Frame(1, "12");
  for (size_t cut = 0; cut <= wire.size(); ++cut) {
    // Steps of 7 keep the number of runs down while the first cut visits each position. With both
    // cuts equal the middle piece is empty, which must change nothing.
    for (size_t cut2 = cut; cut2 <= wire.size(); cut2 += 7) {
      WebSocketFraming f(kLibrary, Site());
      Fed d = Feed(f, {wire.substr(0, cut), wire.substr(cut, cut2 - cut), wire.substr(cut2)});
      ASSERT_EQ(f.state(), State::Open) << "cut at " << cut << ", " << cut2;
      EXPECT_EQ(d.reply, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " + kAccept + "\r\n\r\n");
      EXPECT_EQ(d.in, "12") << "cut at " << cut;
    }
  }
}

TEST(WebSocketFraming, ThePageItsFilesAndNothingElseAreServed) {
  // The query does not matter to the choice of page, and a path ending in a slash gives the page
  // too, whose links are relative so that they work below a prefix. A GET that announces a body is
  // a bad request, while the POST is turned down for its method. The icon's bytes are given with a
  // length because they contain zeros.
  struct {
    std::string request;
    std::string status;
    std::string type;      // empty: not looked at
    std::string inBody;    // a part of the body
  } rows[] = {
      {Get("/"), "HTTP/1.1 200 OK", "text/html; charset=utf-8", "<title>Reelvault</title>"},
      {Get("/?node=2"), "HTTP/1.1 200 OK", "text/html; charset=utf-8", "src=\"term.js\""},
      {Get("/doors/reelvault/"), "HTTP/1.1 200 OK", "text/html; charset=utf-8", "href=\"xterm.css\""},  // behind a proxy
      {Get("/term.js"), "HTTP/1.1 200 OK", "text/javascript; charset=utf-8", "new WebSocket(url)"},
      {Get("/page.css"), "HTTP/1.1 200 OK", "text/css; charset=utf-8", "#terminal"},
      {Get("/xterm.js"), "HTTP/1.1 200 OK", "text/javascript; charset=utf-8", "/* the terminal */"},
      {Get("/favicon.ico"), "HTTP/1.1 200 OK", "image/x-icon", std::string("\0\0\1\0", 4)},
      {Get("/xterm.css"), "HTTP/1.1 503 Service Unavailable", "", "xterm.css is not installed"},
      {Get("/etc/passwd"), "HTTP/1.1 404 Not Found", "", "404"},
      {Get("/../REELVAULT.CFG"), "HTTP/1.1 404 Not Found", "", "404"},
      {Get("/call"), "HTTP/1.1 426 Upgrade Required", "", ""},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 405 Method Not Allowed", "", ""},
      {Get("/", "Content-Length: 3\r\n"), "HTTP/1.1 400 Bad Request", "", ""},
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", "", ""},  // no Host
      {"GET / HTTP/2.0\r\nHost: a\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported", "", ""},
  };
  for (const auto& row : rows) {
    WebSocketFraming f(kLibrary, Site());
    Fed d = Feed(f, {row.request});
    EXPECT_EQ(StatusLine(d.reply), row.status) << row.request;
    if (!row.type.empty()) {
      EXPECT_NE(d.reply.find("Content-Type: " + row.type + "\r\n"), std::string::npos) << row.request;
    }
    // An empty `inBody` is found at 0 in any body, so such rows check the status alone.
    EXPECT_NE(Body(d.reply).find(row.inBody), std::string::npos) << row.request << d.reply;
    EXPECT_EQ(d.in, "");
  }
}

TEST(WebSocketFraming, ThePagesPolicyKeepsItToItsHostAndLetsTheTerminalsStylesApply) {
  WebSocketFraming f(kLibrary, Site());
  Fed d = Feed(f, {Get("/")});
  size_t at = d.reply.find("Content-Security-Policy: ");
  ASSERT_NE(at, std::string::npos) << d.reply;
  // Cut to this one header line, so that words elsewhere in the reply cannot satisfy the checks.
  std::string policy = d.reply.substr(at, d.reply.find("\r\n", at) - at);
  // The semicolon after script-src 'self' matters: it shows that no further source follows, while
  // styles do get 'unsafe-inline'.
  for (const char* part : {"default-src 'none'", "script-src 'self';", "style-src 'self' 'unsafe-inline'",
                           "connect-src 'self'"})
    EXPECT_NE(policy.find(part), std::string::npos) << part << " in " << policy;
}

TEST(WebSocketFraming, AKeptAliveConnectionServesRequestUponRequestUntilClose) {
  WebSocketFraming f(kLibrary, Site());
  // Two pipelined in one read, a third later: each answered in turn.
  Fed d = Feed(f, {Get("/") + Get("/term.js"), Get("/favicon.ico")});
  EXPECT_EQ(f.Served(), 3);
  EXPECT_EQ(f.state(), State::Http);
  size_t first = d.reply.find("HTTP/1.1 200 OK"), second = d.reply.find("HTTP/1.1 200 OK", first + 1);
  EXPECT_NE(d.reply.find("HTTP/1.1 200 OK", second + 1), std::string::npos);
  EXPECT_NE(d.reply.find("Connection: keep-alive"), std::string::npos);

  Fed last = Feed(f, {Get("/", "Connection: close\r\n")});
  // The request is still answered in full, with the close announced in the headers, before the
  // state changes.
  EXPECT_NE(last.reply.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(f.state(), State::Closed);
  EXPECT_EQ(Feed(f, {Get("/")}).reply, "") << "nothing after the close";

  WebSocketFraming old(kLibrary, Site());
  // No Host header is needed here, whereas the same omission in HTTP/1.1 gets a 400 in the table
  // above.
  Feed(old, {"GET / HTTP/1.0\r\n\r\n"});
  EXPECT_EQ(old.state(), State::Closed) << "HTTP/1.0 closes unless asked";

  // HEAD gets the headers of the page, its length included, and no body.
  WebSocketFraming head(kLibrary, Site());
  Fed h = Feed(head, {"HEAD / HTTP/1.1\r\nHost: a\r\n\r\n"});
  EXPECT_EQ(Body(h.reply), "");
  EXPECT_NE(h.reply.find("Content-Length: "), std::string::npos);
}

TEST(WebSocketFraming, WhatIsNotHttpIsRefusedAtOnceWithAPlainAnswer) {
  // Some of these never reach the end of a request head and are refused all the same: the first
  // bytes are enough, so a telnet client is not left waiting for the time to run out. The rlogin
  // text is built with its length of 22, as it starts with a zero byte.
  struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"a telnet client", "\xff\xfd\x18\xff\xfb\x1f"},
      {"an rlogin client", std::string("\0john\0john\0ansi/38400\0", 22)},
      {"lower case", "get / HTTP/1.1\r\n"},
      {"a method too long", "GETGETGETGETGETGETGET / HTTP/1.1\r\n"},
      {"a control byte in a header", "GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n"},
      {"no version", "GET /\r\nHost: a\r\n\r\n"},
      {"a header without a colon", "GET / HTTP/1.1\r\nHost a\r\n\r\n"},
  };
  for (const auto& row : rows) {
    WebSocketFraming f(kLibrary, Site());
    Fed d = Feed(f, {row.bytes});
    // Refused is kept apart from Closed: it says that the peer does not speak HTTP, while a proper
    // request that is turned down ends in Closed.
    EXPECT_EQ(f.state(), State::Refused) << row.name;
    EXPECT_EQ(f.Why(), "not an HTTP request") << row.name;
    EXPECT_EQ(StatusLine(d.reply), "HTTP/1.1 400 Bad Request") << row.name;
    EXPECT_NE(d.reply.find("Connection: close"), std::string::npos) << row.name;
    EXPECT_EQ(d.in, "");
  }
  // A telnet client's user reads why.
  WebSocketFraming f(kLibrary, Site());
  EXPECT_EQ(Body(Feed(f, {"\xff\xfd\x18"}).reply), "Reelvault: this port serves web browsers only (HTTP/1.1).\r\n");
}

TEST(WebSocketFraming, ARequestPastTheLimitIsRefusedWithoutKeepingIt) {
  WebSocketFraming f(kLibrary, Site());
  // The header is left open, so the head never ends and only its size can stop it.
  std::string head = "GET / HTTP/1.1\r\nHost: a\r\nX-Padding: ";
  Fed d;
  // At most 100 pieces, about 50,000 bytes, so the loop ends even if no limit takes effect.
  // Normally the change of state ends it.
  for (int i = 0; i < 100 && f.state() == State::Http; ++i) {
    Fed part = Feed(f, {i == 0 ? head : std::string(500, 'a')});
    d.reply += part.reply;
  }
  EXPECT_EQ(StatusLine(d.reply), "HTTP/1.1 431 Request Header Fields Too Large");
  EXPECT_EQ(f.state(), State::Closed);
  // The part of the head received so far is given up, not held for more input.
  EXPECT_FALSE(f.Pending());
}

TEST(WebSocketFraming, OnlyAWellFormedHandshakeFromThePagesOwnOriginOpensTheCall) {
  struct {
    const char* name;
    std::string request;
    std::string status;  // empty: opened
  } rows[] = {
      {"the page's own origin", Handshake(), ""},
      {"its own over TLS, default port", "GET /call HTTP/1.1\r\nHost: bbs.example\r\nUpgrade: websocket\r\n"
                                         "Connection: Upgrade\r\nSec-WebSocket-Key: " + kKey +
                                         "\r\nSec-WebSocket-Version: 13\r\nOrigin: https://BBS.example:443\r\n\r\n", ""},
      {"no origin: no browser", Handshake(""), ""},
      {"another site", Handshake("Origin: http://evil.example\r\n"), "HTTP/1.1 403 Forbidden"},
      {"another port", Handshake("Origin: http://bbs.example:8081\r\n"), "HTTP/1.1 403 Forbidden"},
      {"a sandboxed page", Handshake("Origin: null\r\n"), "HTTP/1.1 403 Forbidden"},
      {"an old version", Handshake("", kKey, "8"), "HTTP/1.1 426 Upgrade Required"},
      {"a short key", Handshake("", "dGhlIHNhbXBsZQ=="), "HTTP/1.1 400 Bad Request"},
      {"not an upgrade", Get("/call", "Sec-WebSocket-Key: " + kKey + "\r\n"), "HTTP/1.1 426 Upgrade Required"},
  };
  for (const auto& row : rows) {
    WebSocketFraming f(kLibrary, Site());
    Fed d = Feed(f, {row.request});
    if (row.status.empty()) {
      EXPECT_EQ(f.state(), State::Open) << row.name << "\n" << d.reply;
    } else {
      EXPECT_EQ(StatusLine(d.reply), row.status) << row.name;
      EXPECT_EQ(f.state(), State::Closed) << row.name;
      EXPECT_FALSE(f.Why().empty()) << row.name;
    }
  }
  pc::WebSite listed = Site();
  // Differs from the Host header in scheme, name and port, so only the list can let it in.
  listed.origins = {"https://www.bbs.example"};
  WebSocketFraming f(kLibrary, listed);
  Feed(f, {Handshake("Origin: https://www.bbs.example\r\n")});
  EXPECT_EQ(f.state(), State::Open) << "an Origin the sysop allows";
}

TEST(WebSocketFraming, KeysComeInTextMessagesWhateverTheirFramesAndTheSizeInABinaryOne) {
  // A ping sits between the two halves of a text message: it must be answered, and the halves
  // still joined to "1\rQ". The binary message is the terminal's size, rows then columns in two
  // bytes each: 00 19 is 25 and 00 50 is 80. The 300 letters bring in the longer form of length,
  // so cuts fall inside it as well.
  const std::string wire = Frame(1, "2") + Frame(1, "1\r", false) + Frame(9, "ping!") +
                           Frame(0, "Q", true) + Frame(2, std::string("\0\x19\0\x50", 4)) +
                           Frame(1, std::string(300, 'x'));
  for (size_t cut = 0; cut <= wire.size(); ++cut) {
    OpenCall c;
    Fed d = Feed(c.f, {wire.substr(0, cut), wire.substr(cut)});
    // The size message must not show up among the keys.
    ASSERT_EQ(d.in, "21\rQ" + std::string(300, 'x')) << "cut at " << cut;
    // The answer is a pong, opcode 10, with the ping's own payload, and it is sent once wherever
    // the cut falls.
    EXPECT_EQ(d.reply, ServerFrame(10, "ping!")) << "the ping answered, cut at " << cut;
    EXPECT_EQ(c.f.Rows(), 25);
    EXPECT_EQ(c.f.Columns(), 80);
    EXPECT_EQ(c.f.state(), State::Open);
  }
  OpenCall c;
  Fed one;
  // One framing takes the whole run, so each header, length and mask is put together from single
  // bytes.
  for (char b : wire) c.f.Decode(std::string(1, b), &one.in, &one.reply);
  EXPECT_EQ(one.in, "21\rQ" + std::string(300, 'x')) << "a byte at a time";
}

TEST(WebSocketFraming, TheDoorsBytesGoOutAsBinaryMessages) {
  OpenCall c;
  std::string out;
  c.f.Encode("\xe2\x95\x94\x1b[2J", &out);
  EXPECT_EQ(out, ServerFrame(2, "\xe2\x95\x94\x1b[2J"));
  out.clear();
  // 5000 is past 125, so the length is written as 126, 0x13, 0x88.
  const std::string screen(5000, 'A');
  c.f.Encode(screen, &out);
  EXPECT_EQ(out, ServerFrame(2, screen)) << "a 16-bit length";

  WebSocketFraming http(kLibrary, Site());
  out.clear();
  // Encode before the handshake drops the bytes; they are not kept for later.
  http.Encode("too early", &out);
  EXPECT_EQ(out, "") << "nothing before the call is open";
}

TEST(WebSocketFraming, ACloseFromEitherSideOrABrokenFrameEndsTheCall) {
  // The close codes are 1001 sent back as it came, 1002 for the unmasked frame, 1009 for too large
  // and 1007 for bad UTF-8. The 64 KiB frame is cut after 20 bytes, a 14-byte header and 6 of
  // data, so it has to be refused on the length it claims, before the rest arrives.
  struct {
    const char* name;
    std::string frames;
    std::string reply;  // the close the browser gets
    bool fault;         // logged as the browser's fault
  } rows[] = {
      {"the browser closes", CloseFrame(1001), ServerFrame(8, std::string("\x03\xe9", 2)), false},
      {"an unmasked frame", Frame(1, "x", true, false), ServerFrame(8, std::string("\x03\xea", 2)), true},
      {"a message over the limit", Frame(1, std::string(WebSocketFraming::kMessageMax + 1, 'x')),
       ServerFrame(8, std::string("\x03\xf1", 2)), true},
      {"a frame that claims 64 KiB", Frame(2, std::string(65536, 'x')).substr(0, 20),
       ServerFrame(8, std::string("\x03\xf1", 2)), true},
      {"text that is not UTF-8", Frame(1, "\xc3"), ServerFrame(8, std::string("\x03\xef", 2)), true},
  };
  for (const auto& row : rows) {
    OpenCall c;
    Fed d = Feed(c.f, {row.frames});
    EXPECT_EQ(d.reply, row.reply) << row.name;
    EXPECT_EQ(d.in, "") << row.name;
    EXPECT_EQ(c.f.state(), State::Closed) << row.name;
    // A reason is set only when the browser broke the protocol; an ordinary close leaves Why
    // empty.
    EXPECT_EQ(!c.f.Why().empty(), row.fault) << row.name << ": " << c.f.Why();
    std::string out;
    c.f.Encode("after", &out);
    EXPECT_EQ(out, "") << row.name << ": nothing sent after the close";
  }
  OpenCall ours;
  std::string out;
  // Writes the close frame and is Closed at once, without waiting for the browser's own close.
  ours.f.Close(&out);
  EXPECT_EQ(out, ServerFrame(8, std::string("\x03\xe8", 2))) << "the door hangs up: 1000";
  EXPECT_EQ(ours.f.state(), State::Closed);
  out.clear();
  // A second call has to be harmless, since a browser should not get two close frames.
  ours.f.Close(&out);
  EXPECT_EQ(out, "") << "once";
}

}  // namespace
