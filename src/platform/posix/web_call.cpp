/*
 * Answers HTTP on a connection it was handed as open descriptors until a browser opens a
 * WebSocket, then lets a door or a served call run over it. Both ways in, the host's AwaitCall
 * with StartCall and the single RunWebCall, build the same line: UTF-8 terminal first, WebSocket
 * framing last. AwaitWebCall then works that line until the outcome is known, and on a call the
 * line is moved into the platform. The line owns the framing, so the plain pointers kept to it are
 * good only while the line lives. If the WebSocket library cannot be loaded there is no framing to
 * answer with, and a 503 is written by hand.
 */
#include "platform/posix/web_call.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <nettle/hmac.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "pc/rounding.h"
#include "pc/utf8_terminal.h"
#include "pc/websocket_framing.h"
#include "platform/dospath.h"
#include "platform/posix/program_dir.h"
#include "platform/posix/real_files.h"
#include "platform/posix/real_line.h"
#include "platform/posix/real_platform.h"
#include "platform/posix/server_system.h"
#include "platform/posix/shared_library.h"
#include "platform/posix/websocket_library.h"
#include "platform/web_call_wait.h"

namespace platform {

namespace {

constexpr double kRequestSeconds = 20;  // for each request, and idle between them
constexpr size_t kAssetMax = 4 << 20;

// The standard streams' line, with the WebSocket's own end: its close
// message when the door hangs up, a lost carrier when the browser closes.
class WebSocketLine : public StreamLine {
 public:
  WebSocketLine(int inFd, int outFd, pc::WebSocketFraming* framing)
      : StreamLine(inFd, outFd), framing_(framing), outFd_(outFd) {}
  // Release has to run here and not in the base's destructor: by then the override would no longer
  // be reached, and the codecs, the framing among them, are the base's to destroy.
  ~WebSocketLine() override { Release(); }

  // The door may have closed the line already (Close keeps the socket).
  void Release() override {
    if (framing_->state() == pc::WebSocketFraming::State::Open) {
      // Output still queued must leave before the close message, as no data may follow that in a
      // WebSocket. The message is already framed, so it goes straight to the descriptor, past the
      // codecs.
      Drain();
      std::string bye;
      framing_->Close(&bye);
      (void)!write(outFd_, bye.data(), bye.size());
    }
    StreamLine::Release();
  }

 protected:
  // Either end is enough to lose the carrier: the browser's close message may come while the
  // socket is still connected, and a socket may drop without one.
  bool CarrierPresent() override {
    return framing_->state() != pc::WebSocketFraming::State::Closed && StreamLine::CarrierPresent();
  }

 private:
  // Not owned: AddCodec gives the same object to this line.
  pc::WebSocketFraming* framing_;
  int outFd_;
};

// The peer for a log line: "unknown" where it cannot be told.
std::string PeerAddress(int fd) {
  std::string peer = PeerOf(fd);
  return peer.empty() ? "unknown" : peer;
}

// The terminal's files: beside a program in its build tree, in the share
// directory of the door's own prefix or of the kit, wherever the door on
// the kit is installed.
bool ReadAsset(const std::string& program, const std::string& name, std::string* body) {
  // The first directory with a readable copy wins. For a program "foo" in /usr/bin the order is
  // /usr/bin/web, /usr/bin/../share/foo/web, /usr/bin/../share/kestrel/web, then the two fixed
  // ones, which are all that is left when the program's directory is unknown.
  std::vector<std::string> bases;
  if (std::string dir = ProgramDirectory(); !dir.empty())
    bases = {dir + "/web", dir + "/../share/" + program + "/web", dir + "/../share/kestrel/web"};
  bases.push_back("/usr/local/share/kestrel/web");
  bases.push_back("/usr/share/kestrel/web");
  for (const std::string& base : bases) {
    int fd = open((base + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    body->clear();
    char buf[16384];
    ssize_t n;
    // Only a read of 0, the end of the file, counts as success below. A file of exactly 4 MiB (4
    // << 20 = 4194304 bytes) still passes; with one byte more the loop stops while n is positive,
    // and the file is passed over like one that failed to read.
    while ((n = read(fd, buf, sizeof buf)) > 0 && body->size() < kAssetMax)
      body->append(buf, static_cast<size_t>(n));
    close(fd);
    if (n == 0) return true;
  }
  return false;
}

std::string Title(const std::string& program) {
  std::string t = program;
  // Plain ASCII arithmetic, independent of the locale: "kestrel" becomes "Kestrel", and a name
  // that starts with anything but a to z stays as it is.
  if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
  return t;
}

// After a refusal our side is closed and what the client still sends is
// read for a moment, so that unread bytes do not make the kernel reset the
// connection and lose the answer on its way.
void Linger(int fdIn, int fdOut, Clock& clock) {
  shutdown(fdOut, SHUT_WR);
  const double end = clock.Now() + 2;
  char buf[512];
  for (;;) {
    // The deadline is fixed, so a client that keeps sending cannot stretch the two seconds; one
    // that closes its side ends the wait earlier.
    double left = end - clock.Now();
    if (left <= 0) break;
    pollfd p{fdIn, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(pc::Ceil(left * 1000))) <= 0) break;
    if (read(fdIn, buf, sizeof buf) <= 0) break;
  }
}

// A browser gone without a word (its machine off, its network lost) leaves
// a connection nothing reads from: the kernel's probes find that out within
// two minutes and end the stream, a lost carrier. Not a socket: nothing to do.
void KeepAlive(int fd) {
  // 60 s of silence, then 6 probes 10 s apart: 60 + 6 * 10 = 120 s.
  int on = 1, idle = 60, interval = 10, count = 6;
  if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) return;
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

std::string HttpAnswer(int code, const char* reason, const std::string& text) {
  // The length is in bytes, not characters, which is what HTTP wants for UTF-8 text. "Connection:
  // close" tells the client not to send another request here.
  return "HTTP/1.1 " + std::to_string(code) + " " + reason +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
         "\r\nConnection: close\r\n\r\n" + text;
}

// nettle's HMAC-SHA256, loaded with the WebSocket's libraries.
struct Hmac {
  // The addresses are found by name and stored through a void**, so the compiler cannot check
  // these signatures: they must match the ABI of the soname loaded below.
  void (*setKey)(hmac_sha256_ctx*, size_t, const uint8_t*) = nullptr;
  void (*update)(hmac_sha256_ctx*, size_t, const uint8_t*) = nullptr;
  void (*digest)(hmac_sha256_ctx*, size_t, uint8_t*) = nullptr;
};
const Hmac* LoadHmac() {
  // Tried once per process, a failure included. The table is complete or empty, so testing setKey
  // alone at the end is enough.
  static const Hmac hmac = [] {
    Hmac h;
    std::string why;
    if (!LoadSharedLibrary({"libnettle.so.8", "libnettle8"},
                           {Symbol("nettle_hmac_sha256_set_key", h.setKey),
                            Symbol("nettle_hmac_sha256_update", h.update),
                            Symbol("nettle_hmac_sha256_digest", h.digest)},
                           &why))
      h = Hmac{};
    return h;
  }();
  return hmac.setKey ? &hmac : nullptr;
}

// AwaitCall comes first, as it builds line_ and framing_. Line() dereferences line_ unchecked, so
// it may be called only between a successful AwaitCall and StartCall, which moves the line away.
class RealWebServerHost : public RealServerSystem<WebServerHost> {
 public:
  using RealServerSystem::RealServerSystem;

  WebWait AwaitCall(const std::vector<std::string>& origins, std::string* target, std::string* why) override {
    const pc::WebSocketLibrary* library = LoadWebSocketLibrary(why);
    if (!library) {
      const std::string answer = HttpAnswer(503, "Service Unavailable", "503 " + *why + "\r\n");
      (void)!write(fdOut_, answer.data(), answer.size());
      return WebWait::Refused;
    }
    pc::WebSite site;
    site.title = Title(options_.program);
    site.origins = origins;
    // The program name is captured by value because this function goes into the framing, which
    // travels with the line into the platform and must not depend on this host's options.
    site.asset = [program = options_.program](const std::string& name, std::string* body) {
      return ReadAsset(program, name, body);
    };
    auto owned = std::make_unique<pc::WebSocketFraming>(*library, std::move(site));
    // Taken before the framing is moved into the line, after which `owned` is null.
    framing_ = owned.get();
    line_ = std::make_unique<WebSocketLine>(fdIn_, fdOut_, framing_);
    line_->AddCodec(std::make_unique<pc::Utf8Terminal>());
    line_->AddCodec(std::move(owned));
    if (!line_->Open(0, 0, 8, 0, 0, 0, why)) return WebWait::Refused;
    WebWait wait = AwaitWebCall(*clock_, *line_, *framing_, kRequestSeconds,
                                [&](double deadline) { WaitForLine(deadline); });
    // *target is set only for a call. A hang-up leaves *why alone, and a Served with an empty
    // reason needs no lingering.
    switch (wait) {
      case WebWait::Call: *target = framing_->CallTarget(); break;
      case WebWait::Served:
      case WebWait::Refused:
        *why = framing_->Why();
        if (!why->empty()) Linger(fdIn_, fdOut_, *clock_);
        break;
      case WebWait::TimedOut:
        *why = "no complete request within " + std::to_string(static_cast<int>(kRequestSeconds)) + " s";
        break;
      case WebWait::HungUp: break;
    }
    return wait;
  }

  SerialPort& Line() override { return *line_; }
  void WaitForLine(double deadline) override {
    int fd = line_ ? line_->WatchFd() : -1;
    // The cap keeps the milliseconds within an int however far off the deadline is: 60 s gives
    // 60000. So this may return before the deadline, and the caller must look at the clock and the
    // line again.
    double left = std::min(deadline - clock_->Now(), 60.0);
    if (fd < 0 || left <= 0) return;
    pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    // Rounded up, 0.4 ms left waits 1 ms; cut to 0, poll would return at once, before the
    // deadline.
    poll(&p, 1, static_cast<int>(pc::Ceil(left * 1000)));
  }

  // On the open call: the line in the browser's terminal, then the
  // WebSocket's close. Before it (the server's file unusable): a 503.
  void Refuse(std::string_view text) override {
    if (line_ && framing_ && framing_->state() == pc::WebSocketFraming::State::Open) {
      line_->SendString(text);
      line_->Drain();
      line_->Release();
    } else if (!line_) {
      const std::string answer = HttpAnswer(503, "Service Unavailable", std::string(text));
      (void)!write(fdOut_, answer.data(), answer.size());
    } else {
      // The line exists but its WebSocket is not open: the stream is the framing's, and neither
      // terminal text nor a second HTTP answer fits in it.
      return;
    }
    Linger(fdIn_, fdOut_, *clock_);
  }

  bool HmacSha256(std::string_view key, std::string_view message, std::string* mac) override {
    // Without nettle the result is false and *mac is untouched; otherwise *mac becomes the 32 raw
    // digest bytes, not hex.
    const Hmac* h = LoadHmac();
    if (!h) return false;
    hmac_sha256_ctx ctx{};
    uint8_t digest[SHA256_DIGEST_SIZE];
    h->setKey(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
    h->update(&ctx, message.size(), reinterpret_cast<const uint8_t*>(message.data()));
    h->digest(&ctx, sizeof digest, digest);
    mac->assign(reinterpret_cast<const char*>(digest), sizeof digest);
    explicit_bzero(&ctx, sizeof ctx);  // it holds the key's pads
    return true;
  }

  std::unique_ptr<Platform> StartCall(const Options& doorOptions, std::string* why) override {
    // Probing starts with the call; until then the request timeout bounds the wait.
    KeepAlive(fdIn_);
    return StartServedCall(doorOptions, std::move(line_), why);
  }

 private:
  std::unique_ptr<WebSocketLine> line_;
  pc::WebSocketFraming* framing_ = nullptr;
};

}  // namespace

std::unique_ptr<WebServerHost> MakeRealWebServerHost(const Options& options) {
  return std::make_unique<RealWebServerHost>(options);
}

// Returns the door's own status once a call was accepted, 0 when the connection ended without one,
// and 1 when the library, the line or the platform could not be set up.
int RunWebCall(const Options& options, const std::function<int(std::unique_ptr<Platform>)>& door) {
  signal(SIGPIPE, SIG_IGN);  // a browser gone mid-answer must not end us
  const int fdIn = options.line == Options::LineKind::Fd ? options.lineFd : 0;
  const int fdOut = options.line == Options::LineKind::Fd ? options.lineFd : 1;
  const std::string peer = PeerAddress(fdIn);
  // If standard error is the connection itself, a log line would land in the middle of the HTTP
  // answer or the WebSocket stream, so nothing is logged then.
  const bool logToStderr = !SameFile(2, fdOut);
  auto note = [&](const std::string& what) {
    if (!logToStderr) return;
    std::string line = options.program + ": web peer=" + peer + " " + what + "\n";
    (void)!write(2, line.data(), line.size());
  };

  std::string why;
  const pc::WebSocketLibrary* library = LoadWebSocketLibrary(&why);
  if (!library) {
    note("failed: " + why);
    const std::string text = "503 " + why + "\r\n";
    const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
    (void)!write(fdOut, answer.data(), answer.size());
    return 1;
  }

  pc::WebSite site;
  site.title = Title(options.program);
  site.asset = [program = options.program](const std::string& name, std::string* body) {
    return ReadAsset(program, name, body);
  };
  auto owned = std::make_unique<pc::WebSocketFraming>(*library, std::move(site));
  pc::WebSocketFraming* framing = owned.get();
  auto line = std::make_unique<WebSocketLine>(fdIn, fdOut, framing);
  // The browser's terminal shows UTF-8, whatever --caller-charset says.
  line->AddCodec(std::make_unique<pc::Utf8Terminal>());
  line->SetCharset(LineTerminal::Charset::Utf8);
  line->AddCodec(std::move(owned));
  if (!line->Open(0, 0, 8, 0, 0, 0, &why)) {
    note("failed: " + why);
    return 1;
  }

  std::unique_ptr<Clock> clock = MakeRealClock();
  // The wait below reads the line through this pointer; the line is moved only after the wait has
  // returned.
  WebSocketLine* raw = line.get();
  WebWait wait = AwaitWebCall(*clock, *line, *framing, kRequestSeconds, [&](double deadline) {
    int fd = raw->WatchFd();
    double left = std::min(deadline - clock->Now(), 60.0);
    if (fd < 0 || left <= 0) return;
    pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    poll(&p, 1, static_cast<int>(pc::Ceil(left * 1000)));
  });
  switch (wait) {
    case WebWait::Call: break;
    case WebWait::Served:
      // No reason means there is nothing to report, so such a connection ends without a log line.
      if (!framing->Why().empty()) {
        note("answered: " + framing->Why());
        Linger(fdIn, fdOut, *clock);
      }
      return 0;
    case WebWait::Refused:
      note("refused: " + framing->Why());
      Linger(fdIn, fdOut, *clock);
      return 0;
    case WebWait::TimedOut:
      note("closed: no complete request within " + std::to_string(static_cast<int>(kRequestSeconds)) + " s");
      return 0;
    case WebWait::HungUp: return 0;
  }

  KeepAlive(fdIn);
  Options doorOptions = options;
  // The platform is built from these options, so they must agree with the charset set on the line
  // above. The caller's options are const, hence the copy.
  doorOptions.callerCharset = Options::Charset::Utf8;
  std::unique_ptr<Platform> host;
  try {
    host = MakeRealPlatform(doorOptions, std::move(line));
  } catch (const std::runtime_error& e) {
    // The line is gone by the time this returns, and its destructor sends the browser a close
    // message if the WebSocket is still open. Other exception types pass through to the caller.
    note(std::string("failed: ") + e.what());
    return 1;
  }
  return door(std::move(host));
}

}  // namespace platform
