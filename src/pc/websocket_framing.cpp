/*
 * Answers HTTP requests on a caller's connection until a handshake for "call" turns it into a
 * WebSocket, then carries the door's bytes as messages. Decode goes by state_: TakeHttp gathers a
 * request and Handle answers it or passes it to Upgrade, which opens the socket; from then on
 * TakeFrames feeds wslay. The library reads and writes through callbacks that use pending_, in_
 * and out_, which are lent for the length of a call and cleared afterwards. When the connection is
 * turned away or broken off, why_ keeps the reason.
 */
#include "pc/websocket_framing.h"

#include <nettle/base64.h>
#include <nettle/sha1.h>
#include <wslay/wslay.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "pc/web_page.h"

namespace pc {

namespace {

// The WebSocket protocol fixes this text; a server hashes it after the client's key to show that
// it understood the handshake.
constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Bounds the run of capitals at the start, so an endless one is refused early and not only at the
// request limit.
constexpr size_t kMethodMax = 16;

// The page keeps to its own host; xterm.js writes its own <style> elements,
// which a style-src without 'unsafe-inline' would leave unapplied.
constexpr char kPagePolicy[] =
    "Content-Security-Policy: default-src 'none'; script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; img-src 'self'; font-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'\r\n";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether a comma-separated header value holds `token`, without regard to case.
bool HasToken(std::string_view value, std::string_view token) {
  // Only the list's side is lowered, so `token` must be passed in lower case. "keep-alive,
  // Upgrade" holds "upgrade". On the last item comma is npos, and substr then takes the rest.
  while (!value.empty()) {
    size_t comma = value.find(',');
    if (LowerAscii(Trimmed(value.substr(0, comma))) == token) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

bool Base64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// A key is 16 bytes in base64: 22 characters and "==".
bool WellFormedKey(std::string_view key) {
  if (key.size() != 24 || key.substr(22) != "==") return false;
  for (char c : key.substr(0, 22))
    if (!Base64Char(c)) return false;
  return true;
}

// "host:port" without a scheme's default port, lower case.
std::string Authority(std::string_view hostPort, std::string_view scheme) {
  std::string a = LowerAscii(hostPort);
  // With https, "Door:443" becomes "door", while "door:80" keeps its port. A scheme other than
  // https is treated as http, so the caller checks the scheme first.
  std::string standard = scheme == "https" ? ":443" : ":80";
  if (a.size() > standard.size() && a.compare(a.size() - standard.size(), standard.size(), standard) == 0)
    a.resize(a.size() - standard.size());
  return a;
}

// A client's words for the log: a line of its own, never a page of it.
std::string Clipped(std::string_view s) {
  constexpr size_t kMax = 80;
  return s.size() <= kMax ? std::string(s) : std::string(s.substr(0, kMax)) + "...";
}

const char* Reason(int code) {
  switch (code) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
  }
  return "Error";
}

}  // namespace

struct WebSocketFraming::Request {
  std::string method, path, version;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

  // Gives the first header of that name, which must be asked for in lower case. The pointer is
  // into headers and lasts as long as the request does.
  const std::string* Header(std::string_view name) const {
    for (const auto& h : headers)
      if (h.first == name) return &h.second;
    return nullptr;
  }
  // A missing header and an empty one look the same here; where the difference matters, as with
  // Host, Header is asked instead.
  std::string Value(std::string_view name) const {
    const std::string* v = Header(name);
    return v ? *v : std::string();
  }
  bool KeepAlive() const {
    // "close" wins over the version. Without it HTTP/1.1 keeps the connection by default, and 1.0
    // only when asked to.
    if (HasToken(Value("connection"), "close")) return false;
    return version == "HTTP/1.1" || HasToken(Value("connection"), "keep-alive");
  }
};

// The library's callbacks: what wslay reads is the bytes Decode was given,
// what it writes goes where the current call says.
struct WebSocketCallbacks {
  static ssize_t Receive(wslay_event_context_ptr ctx, uint8_t* buf, size_t len, int, void* user) {
    auto* f = static_cast<WebSocketFraming*>(user);
    // Running out of bytes is reported as "would block", so that wslay stops reading and keeps its
    // place instead of taking it for a failure.
    if (f->pending_.empty()) {
      f->lib_.setError(ctx, WSLAY_ERR_WOULDBLOCK);
      return -1;
    }
    size_t n = std::min(len, f->pending_.size());
    f->pending_.copy(reinterpret_cast<char*>(buf), n);
    f->pending_.remove_prefix(n);
    return static_cast<ssize_t>(n);
  }
  static ssize_t Send(wslay_event_context_ptr ctx, const uint8_t* data, size_t len, int, void* user) {
    auto* f = static_cast<WebSocketFraming*>(user);
    // Without a string to write to, the output stays queued in wslay until a later Flush.
    if (!f->out_) {
      f->lib_.setError(ctx, WSLAY_ERR_WOULDBLOCK);
      return -1;
    }
    f->out_->append(reinterpret_cast<const char*>(data), len);
    return static_cast<ssize_t>(len);
  }
  static void Message(wslay_event_context_ptr, const wslay_event_on_msg_recv_arg* arg, void* user) {
    auto* f = static_cast<WebSocketFraming*>(user);
    // Text is what the caller typed. A binary message of exactly four bytes is the terminal's
    // size, high bytes first: 00 19 00 50 in hex is 25 rows by 80 columns. Other binary messages
    // are ignored.
    if (arg->opcode == WSLAY_TEXT_FRAME) {
      if (f->in_) f->in_->append(reinterpret_cast<const char*>(arg->msg), arg->msg_length);
    } else if (arg->opcode == WSLAY_BINARY_FRAME && arg->msg_length == 4) {
      f->rows_ = arg->msg[0] << 8 | arg->msg[1];
      f->columns_ = arg->msg[2] << 8 | arg->msg[3];
    }
    // Remembered so that TakeFrames doesn't record an ending the client asked for as a fault.
    if (arg->opcode == WSLAY_CONNECTION_CLOSE) f->closeReceived_ = true;
    // Pings are answered and a close is returned by the library itself.
  }
};

WebSocketFraming::WebSocketFraming(const WebSocketLibrary& library, WebSite site)
    : lib_(library), site_(std::move(site)) {}

WebSocketFraming::~WebSocketFraming() {
  // A connection that was never upgraded has no wslay context to free.
  if (ws_) lib_.free(ws_);
}

// Run on a head that may still be incomplete, so it answers whether the bytes so far could begin a
// request: "GE" passes, "get" fails at its first letter.
bool WebSocketFraming::LooksLikeHttp() const {
  // A method of capital letters, a space, then printable bytes; the bytes
  // a telnet or rlogin client sends first fail at once.
  size_t i = 0;
  while (i < head_.size() && head_[i] >= 'A' && head_[i] <= 'Z') ++i;
  if (i > kMethodMax || (i < head_.size() && (i == 0 || head_[i] != ' '))) return false;
  for (char c : head_) {
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && c != '\r' && c != '\n' && c != '\t') || b == 0x7f) return false;
  }
  return true;
}

void WebSocketFraming::Decode(std::string_view bytes, std::string* in, std::string* reply) {
  // In the other states what arrives is dropped.
  if (state_ == State::Http) TakeHttp(bytes, in, reply);
  else if (state_ == State::Open) TakeFrames(bytes, in, reply);
}

void WebSocketFraming::TakeHttp(std::string_view bytes, std::string* in, std::string* reply) {
  // One read may hold several requests; they are answered in order until one of them changes the
  // state.
  while (state_ == State::Http && !bytes.empty()) {
    size_t before = head_.size();
    // What is kept between reads is at most kRequestMax bytes, so this can't wrap, and a head of
    // just that length still has room for its blank line.
    size_t room = kRequestMax + 4 - before;
    head_.append(bytes.substr(0, room));
    // The blank line may be split between reads, "\r\n\r" and then "\n", so the search starts
    // three bytes back.
    size_t end = head_.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
    // What follows the request (the next one, the first frames) is not its.
    if (end != std::string::npos) head_.resize(end + 4);
    // The head was cut at its end first, because frames sent straight behind a handshake are
    // binary and would fail this test.
    if (!LooksLikeHttp()) {
      state_ = State::Refused;
      why_ = "not an HTTP request";
      head_.clear();
      const std::string text = site_.title + ": this port serves web browsers only (HTTP/1.1).\r\n";
      *reply += "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
                "Content-Length: " + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
      return;
    }
    if (end == std::string::npos) {
      if (head_.size() > kRequestMax) {
        head_.clear();
        Fail(reply, 431, "a request longer than " + std::to_string(kRequestMax) + " bytes");
      }
      return;
    }
    // How much of this read belonged to the request: with 10 bytes held before and the blank line
    // at 30, it is 24. The held bytes had no complete blank line, so this is at least 1 and the
    // loop moves on.
    size_t used = end + 4 - before;
    bytes.remove_prefix(used);
    std::string head = head_.substr(0, end);
    // The text was copied out above, so head_ can be emptied for the next request before this one
    // is handled.
    head_.clear();
    Request r;
    bool ok = true;
    size_t lineEnd = head.find("\r\n");
    std::string_view first = std::string_view(head).substr(0, lineEnd);
    // The target is what lies between the first space and the last: in "GET /call HTTP/1.1" they
    // are at 3 and 9.
    size_t s1 = first.find(' '), s2 = first.rfind(' ');
    if (s1 == std::string_view::npos || s2 == s1) {
      ok = false;
    } else {
      r.method = std::string(first.substr(0, s1));
      r.path = std::string(first.substr(s1 + 1, s2 - s1 - 1));
      r.version = std::string(first.substr(s2 + 1));
      ok = r.version.rfind("HTTP/", 0) == 0 && !r.path.empty();
    }
    // `at` stands on the line end before the header to be read. A request without headers has no
    // line end left in `head`, and the loop is skipped.
    for (size_t at = lineEnd; ok && at != std::string::npos && at < head.size();) {
      size_t next = head.find("\r\n", at + 2);
      std::string_view line = std::string_view(head).substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      size_t colon = line.find(':');
      // The colon is tested first, which also rules out an empty line before line[0] is read. A
      // line starting with a blank would continue the header above it, a folding that is refused
      // here.
      if (colon == 0 || colon == std::string_view::npos || line[0] == ' ' || line[0] == '\t') ok = false;
      else r.headers.emplace_back(LowerAscii(line.substr(0, colon)), std::string(Trimmed(line.substr(colon + 1))));
      at = next;
    }
    if (!ok) {
      Fail(reply, 400, "not an HTTP request");
      // Fail has just set Closed, so this must come after it.
      state_ = State::Refused;
      return;
    }
    Handle(r, reply);
    // Frames that came in the same read as the handshake are handled now; the loop then ends,
    // since the state is no longer Http.
    if (state_ == State::Open) TakeFrames(bytes, in, reply);
  }
}

// `extra` must be whole header lines, each with its own line end. A HEAD request gets the length
// the body would have, but not the body.
void WebSocketFraming::Respond(std::string* reply, const Request& r, int code, std::string_view type,
                               std::string_view body, std::string_view extra) {
  ++served_;
  // This response is already counted, so the one that brings served_ to kRequestsMax is the last
  // and says "close".
  bool keep = state_ == State::Http && r.KeepAlive() && served_ < kRequestsMax;
  std::string head = "HTTP/1.1 " + std::to_string(code) + " " + Reason(code) + "\r\n";
  if (!type.empty()) head += "Content-Type: " + std::string(type) + "\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
  head += extra;
  head += keep ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  head += "\r\n";
  *reply += head;
  if (r.method != "HEAD") reply->append(body);
  // Leaving Http also stops TakeHttp's loop, so requests already read behind this one get no
  // answer.
  if (!keep && state_ == State::Http) state_ = State::Closed;
}

// `why` stays on this side; the client sees only the code and its standard phrase. The connection
// ends even if the client asked to keep it.
void WebSocketFraming::Fail(std::string* reply, int code, std::string why, std::string_view extra) {
  why_ = std::move(why);
  state_ = State::Closed;  // an error ends the connection
  std::string text = std::to_string(code) + " " + Reason(code) + "\r\n";
  ++served_;
  *reply += "HTTP/1.1 " + std::to_string(code) + " " + Reason(code) +
            "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
            std::to_string(text.size()) + "\r\n" + std::string(extra) + "Connection: close\r\n\r\n" + text;
}

void WebSocketFraming::Handle(const Request& r, std::string* reply) {
  if (r.version != "HTTP/1.1" && r.version != "HTTP/1.0") return Fail(reply, 505, "HTTP version " + Clipped(r.version));
  if (r.method != "GET" && r.method != "HEAD")
    return Fail(reply, 405, "method " + Clipped(r.method), "Allow: GET, HEAD\r\n");
  // Nothing here takes a body, and one left unread would be taken for the
  // next request.
  if (r.Header("transfer-encoding") || (r.Header("content-length") && r.Value("content-length") != "0"))
    return Fail(reply, 400, "a request with a body");
  // HTTP/1.1 makes Host mandatory; 1.0 does not, so such a request passes without it.
  if (r.version == "HTTP/1.1" && !r.Header("host")) return Fail(reply, 400, "a request without Host");
  // The query is cut off and only what follows the last slash counts: "/door/call?token=x" asks
  // for "call". Without a slash, npos + 1 is 0 and the name is the whole path, which the check on
  // path[0] then refuses.
  std::string path = r.path.substr(0, r.path.find('?'));
  // A proxy may serve the page under a path of its own; the page's names are relative.
  std::string name = path.substr(path.rfind('/') + 1);
  if (path.empty() || path[0] != '/') return Fail(reply, 400, "a request for " + Clipped(path));
  if (name == "call") return Upgrade(r, reply);
  std::string body;
  if (name.empty() || name == "index.html") {
    Respond(reply, r, 200, "text/html; charset=utf-8", WebPage(site_.title),
            std::string(kPagePolicy) + "Cache-Control: no-cache\r\n");
  } else if (name == "term.js") {
    Respond(reply, r, 200, "text/javascript; charset=utf-8", WebPageScript(), "Cache-Control: no-cache\r\n");
  } else if (name == "page.css") {
    Respond(reply, r, 200, "text/css; charset=utf-8", WebPageStyle(), "Cache-Control: no-cache\r\n");
  } else if (name == "favicon.ico") {
    Respond(reply, r, 200, "image/x-icon", WebIcon(), "Cache-Control: max-age=86400\r\n");
  } else if (name == "xterm.js" || name == "xterm.css") {
    // The terminal's own files come from the site's asset function, which may be unset or may not
    // find them. Unlike Fail, the 503 does not by itself end the connection.
    if (!site_.asset || !site_.asset(name, &body)) {
      why_ = name + " is not installed";
      return Respond(reply, r, 503, "text/plain; charset=utf-8", "503 " + why_ + "\r\n");
    }
    Respond(reply, r, 200, name == "xterm.js" ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8",
            body, "Cache-Control: max-age=86400\r\n");
  } else {
    Respond(reply, r, 404, "text/plain; charset=utf-8", "404 Not Found\r\n");
  }
}

bool WebSocketFraming::OriginAllowed(const std::string& origin, const std::string& host) const {
  for (const std::string& o : site_.origins)
    if (LowerAscii(o) == LowerAscii(origin)) return true;
  // An origin without a scheme, such as the "null" browsers send for a page with no origin of its
  // own, passes only if it is listed.
  size_t sep = origin.find("://");
  if (sep == std::string::npos) return false;
  std::string scheme = LowerAscii(origin.substr(0, sep));
  if (scheme != "http" && scheme != "https") return false;
  return !host.empty() && Authority(origin.substr(sep + 3), scheme) == Authority(host, scheme);
}

// Each failed check returns before the wslay context is made, so ws_ is set only for a handshake
// that is accepted.
void WebSocketFraming::Upgrade(const Request& r, std::string* reply) {
  if (!HasToken(r.Value("upgrade"), "websocket") || !HasToken(r.Value("connection"), "upgrade"))
    return Fail(reply, 426, "a request for /call that is no WebSocket handshake",
                "Upgrade: websocket\r\n");
  if (r.method != "GET" || r.version != "HTTP/1.1") return Fail(reply, 400, "a WebSocket handshake not by GET over HTTP/1.1");
  // The version this server speaks goes back in the answer, so that a client can try again with
  // it.
  if (r.Value("sec-websocket-version") != "13")
    return Fail(reply, 426, "WebSocket version '" + Clipped(r.Value("sec-websocket-version")) + "'",
                "Sec-WebSocket-Version: 13\r\n");
  const std::string key = r.Value("sec-websocket-key");
  if (!WellFormedKey(key)) return Fail(reply, 400, "a malformed Sec-WebSocket-Key");
  // A browser always names the page that opens the socket; another site's
  // page must not reach a caller's line. A client that is no browser sends none.
  if (const std::string* origin = r.Header("origin"))
    if (!OriginAllowed(*origin, r.Value("host"))) return Fail(reply, 403, "Origin " + Clipped(*origin) + " is not allowed");

  sha1_ctx sha{};
  uint8_t digest[SHA1_DIGEST_SIZE];
  // The key is hashed as the text that was sent, not decoded to its 16 bytes.
  lib_.sha1Init(&sha);
  lib_.sha1Update(&sha, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
  // Less one to leave out the terminating NUL, which would change the digest.
  lib_.sha1Update(&sha, sizeof kGuid - 1, reinterpret_cast<const uint8_t*>(kGuid));
  lib_.sha1Digest(&sha, sizeof digest, digest);
  // 20 digest bytes make 28 characters. The encoder writes no terminator, so the extra zeroed byte
  // ends the string.
  char accept[BASE64_ENCODE_RAW_LENGTH(SHA1_DIGEST_SIZE) + 1] = {};
  lib_.base64EncodeRaw(accept, sizeof digest, digest);

  // A server's frames go unmasked, so no mask generator is given, and as messages are taken whole
  // the callbacks for single frames stay null too.
  static const wslay_event_callbacks kCallbacks = {
      &WebSocketCallbacks::Receive, &WebSocketCallbacks::Send, nullptr, nullptr, nullptr, nullptr,
      &WebSocketCallbacks::Message};
  // The callbacks get `this` as their user pointer, so the object must stay at the same address
  // while the context lives.
  if (lib_.serverInit(&ws_, &kCallbacks, this) != 0) throw std::bad_alloc();
  // Above this size wslay gives a message up and closes with "too big"; WholeFrames is given the
  // same limit.
  lib_.setMaxRecvMsgLength(ws_, kMessageMax);
  ++served_;
  *reply += std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n") +
            "Sec-WebSocket-Accept: " + accept + "\r\n\r\n";
  state_ = State::Open;
}

// Lends `out` to the Send callback while wslay empties its queue. When it wants neither to read
// nor to write, the closing exchange is over and so is the connection.
void WebSocketFraming::Flush(std::string* out) {
  out_ = out;
  lib_.send(ws_);
  out_ = nullptr;
  if (!lib_.wantRead(ws_) && !lib_.wantWrite(ws_)) state_ = State::Closed;
}

namespace {

// How many bytes at the front of `bytes` are whole frames; `oversize` when
// the next frame announces more than `limit` bytes of payload.
size_t WholeFrames(std::string_view bytes, size_t limit, bool* oversize) {
  size_t at = 0;
  auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])); };
  while (bytes.size() - at >= 2) {
    // The low seven bits are the length itself up to 125; 126 means that two bytes of length
    // follow and 127 that eight do.
    uint64_t size = byte(1) & 0x7f;
    size_t head = 2;
    if (size == 126) {
      if (bytes.size() - at < 4) break;
      size = byte(2) << 8 | byte(3);
      head = 4;
    } else if (size == 127) {
      if (bytes.size() - at < 10) break;
      size = 0;
      for (size_t i = 2; i < 10; ++i) size = size << 8 | byte(i);
      head = 10;
    }
    // The top bit of the second byte says that a 4-byte mask key comes before the payload. A
    // masked frame of 5 bytes is thus 2 + 4 + 5 = 11 long, and with 10 of them here it has to
    // wait.
    if (byte(1) & 0x80) head += 4;
    // Tested before the sum below, so a length near 2^64 can't wrap it, and before waiting for a
    // payload that would have to be held in full.
    if (size > limit) {
      *oversize = true;
      break;
    }
    if (bytes.size() - at < head + size) break;
    at += head + static_cast<size_t>(size);
  }
  return at;
}

}  // namespace

void WebSocketFraming::TakeFrames(std::string_view bytes, std::string* in, std::string* reply) {
  // wslay judges a frame by what of it has come, so a bad frame that came in
  // one read could be refused where the same bytes in pieces are not yet:
  // it is handed whole frames, and the pieces never matter.
  std::string whole;
  // Once a frame has announced too much, whatever comes goes straight to wslay, which refuses it,
  // and nothing is gathered in partial_.
  if (passThrough_) {
    whole.assign(bytes);
  } else {
    partial_.append(bytes);
    size_t n = WholeFrames(partial_, kMessageMax, &passThrough_);
    // The oversized frame is handed over incomplete, since its header is enough for wslay to
    // refuse it.
    if (passThrough_) n = partial_.size();
    whole = partial_.substr(0, n);
    partial_.erase(0, n);
  }
  // pending_ is only a view of the local `whole`, so it is cleared below before that string goes
  // away.
  pending_ = whole;
  in_ = in;
  out_ = reply;
  lib_.recv(ws_);
  in_ = nullptr;
  pending_ = {};
  // Sends what reading has queued, such as a pong or a close, and sets out_ back to null.
  Flush(reply);
  // A frame against the protocol, text that is not UTF-8 or a message over
  // the limit is answered with a close, and nothing more is read.
  if (!lib_.wantRead(ws_) && !closeReceived_ && why_.empty()) {
    // This point is reached when wslay has stopped reading without a close from the client, so the
    // code of the close it sent tells what was wrong.
    switch (lib_.statusCodeSent(ws_)) {
      case WSLAY_CODE_MESSAGE_TOO_BIG: why_ = "a WebSocket message over " + std::to_string(kMessageMax) + " bytes"; break;
      case WSLAY_CODE_INVALID_FRAME_PAYLOAD_DATA: why_ = "a WebSocket text message that is not UTF-8"; break;
      default: why_ = "a WebSocket frame against the protocol"; break;
    }
  }
}

void WebSocketFraming::Encode(std::string_view bytes, std::string* out) {
  if (state_ != State::Open || bytes.empty()) return;
  // Each call becomes one binary message, as the page's script makes a byte array of what it
  // receives.
  wslay_event_msg msg{WSLAY_BINARY_FRAME, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  lib_.queueMsg(ws_, &msg);  // fails only once a close is on its way: nothing more is sent
  Flush(out);
}

void WebSocketFraming::Close(std::string* out) {
  // Makes a second call harmless and leaves alone a connection that was never upgraded.
  if (state_ != State::Open) return;
  lib_.queueClose(ws_, WSLAY_CODE_NORMAL_CLOSURE, nullptr, 0);
  Flush(out);
  // The client's answering close is not waited for; what it still sends is dropped by Decode.
  state_ = State::Closed;
}

}  // namespace pc
