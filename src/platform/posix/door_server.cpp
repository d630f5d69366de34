#include "platform/posix/door_server.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "pc/rlogin_framing.h"
#include "pc/rounding.h"
#include "pc/utf8_terminal.h"
#include "platform/dospath.h"
#include "platform/posix/door_server_config.h"
#include "platform/posix/real_files.h"
#include "platform/posix/real_line.h"
#include "platform/posix/real_platform.h"
#include "platform/rlogin_login.h"

namespace platform {

namespace {

// What a refused caller reads: one plain line, then the connection closes;
// the line starts with the door's name.
constexpr const char* kRefusedAddress = "calls from your address are not taken here.";
constexpr const char* kRefusedBbs = "your BBS is not known here, or its password is wrong.";
constexpr const char* kRefusedName =
    "that name cannot be used here (at most 25 characters, no control characters).";
constexpr const char* kBusy = "every node is busy, please call again later.";
constexpr const char* kOutOfOrder = "the door server cannot take calls just now.";

// The program's name as a caller reads it: "Reelvault" for reelvault.
std::string Title(const std::string& program) {
  std::string t = program;
  if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
  return t;
}

constexpr int kPlainLoginSeconds = 5;  // --line rlogin without a server's file
constexpr double kLingerSeconds = 2;

std::string WorkingDirectory() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : ".";
}

// Through read(), not iostreams: their locale set-up is not in the program.
// A read that fails ends the text, as the stream's did.
bool ReadWhole(const std::string& path, std::string* out, std::string* why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  out->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// Written beside, then renamed over: the door never reads half a file.
bool WriteAtomically(const std::string& path, const std::string& bytes, std::string* why) {
  std::string temporary = path + ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *why = temporary + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = temporary + ": " + std::strerror(errno);
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    *why = path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Split at each LF, as getline does: a last line without one counts, no
// empty line follows the last LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string l = text.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    start = end + 1;
  }
  return lines;
}

// Seconds in whole minutes, half away from zero as lround has it (which
// alone would bring in libm).
long RoundedMinutes(double seconds) {
  double m = seconds / 60, whole = pc::Trunc(m);
  if (std::fabs(m - whole) >= 0.5) whole += m < 0 ? -1 : 1;
  return static_cast<long>(whole);
}

bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The peer of a network socket, numeric; empty for anything else (a pipe,
// a Unix socket), whose peer cannot be told.
std::string PeerAddress(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
  char text[INET6_ADDRSTRLEN] = "";
  if (ss.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, text, sizeof text);
  } else if (ss.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&a)) inet_ntop(AF_INET, a.s6_addr + 12, text, sizeof text);
    else inet_ntop(AF_INET6, &a, text, sizeof text);
  }
  return text;
}

// libcrypt's crypt_rn, loaded the first time a BBS's secret is looked at:
// a door that serves no rlogin call never maps libcrypt. Null when it
// cannot be had, and then no hash can be checked.
using CryptFunction = char* (*)(const char*, const char*, void*, int);
CryptFunction Crypt() {
  static const CryptFunction crypt = [] {
    void* lib = dlopen("libcrypt.so.1", RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<CryptFunction>(dlsym(lib, "crypt_rn")) : nullptr;
  }();
  return crypt;
}

bool CheckSecret(const std::string& hash, const std::string& secret) {
  CryptFunction crypt = Crypt();
  if (crypt == nullptr) return false;
  auto data = std::make_unique<crypt_data>();
  const char* made = crypt(secret.c_str(), hash.c_str(), data.get(), sizeof *data);
  bool same = made && SameSecret(made, hash);
  explicit_bzero(data.get(), sizeof *data);
  return same;
}

// A hash this system's crypt(3) makes in the same form: one it cannot make,
// or cut short, would refuse that BBS's every call.
bool UsableHash(const std::string& hash) {
  CryptFunction crypt = Crypt();
  if (crypt == nullptr) return false;
  auto data = std::make_unique<crypt_data>();
  const char* made = crypt("", hash.c_str(), data.get(), sizeof *data);
  return made && made[0] == '$' && std::strlen(made) == hash.size();
}

// What is known of a connection, for its line in the call log. Every part
// of it is checked before it gets here: the password never does.
struct CallFacts {
  std::string peer, tag, caller, terminal;
  int node = 0;

  std::string Text() const {
    std::string s = "peer=" + (peer.empty() ? std::string("unknown") : peer);
    if (!tag.empty()) s += " bbs=" + tag;
    if (node > 0) s += " node=" + std::to_string(node);
    if (!caller.empty()) s += " caller=\"" + caller + "\"";
    if (!terminal.empty()) s += " terminal=" + terminal;
    return s;
  }
};

// One line for every connection, appended in one write so that doors
// ending together never mix their lines; standard error gets it too, unless
// that is the caller's socket.
class CallLog {
 public:
  CallLog(Clock& clock, std::string program, std::string path, int callerFd)
      : clock_(clock),
        program_(std::move(program)),
        path_(std::move(path)),
        toStderr_(!SameFile(2, callerFd)) {}

  void Write(const CallFacts& facts, const std::string& outcome) {
    pc::DateTime t = clock_.Local();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    std::string line = stamp + facts.Text() + " " + outcome + "\n";
    if (!path_.empty()) {
      int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
      bool written = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      if (fd >= 0) close(fd);
      if (!written) Note("call log " + path_ + ": " + std::strerror(errno));
    }
    Note(line.substr(0, line.size() - 1));
  }

 private:
  void Note(const std::string& text) {
    if (!toStderr_) return;
    std::string line = program_ + ": " + text + "\n";
    (void)!write(2, line.data(), line.size());
  }

  Clock& clock_;
  std::string program_;
  std::string path_;
  bool toStderr_;
};

// The refused caller's line; then our side is closed and what the caller
// still sends is read for a moment, so that unread bytes do not make the
// kernel reset the connection and lose the line on its way.
void Refuse(int fdIn, int fdOut, const std::string& program, const char* why, Clock& clock) {
  const std::string text = Title(program) + ": " + why + "\r\n";
  (void)!write(fdOut, text.data(), text.size());
  shutdown(fdOut, SHUT_WR);
  double end = clock.Now() + kLingerSeconds;
  char buf[512];
  for (;;) {
    double left = end - clock.Now();
    if (left <= 0) break;
    pollfd p{fdIn, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(pc::Ceil(left * 1000))) <= 0) break;
    if (read(fdIn, buf, sizeof buf) <= 0) break;
  }
}

// Node 1 up, the first whose lock is free: its descriptor, held until the
// process ends however it ends. -1 with *why empty when every node is busy.
int TakeNode(const std::string& base, int nodes, int* node, std::string* why) {
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = base + ": " + std::strerror(errno);
    return -1;
  }
  for (int n = 1; n <= nodes; ++n) {
    std::string dir = base + "/" + std::to_string(n);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      *why = dir + ": " + std::strerror(errno);
      return -1;
    }
    std::string path = dir + "/node.lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      *why = path + ": " + std::strerror(errno);
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      *node = n;
      return fd;
    }
    int e = errno;
    close(fd);
    if (e != EWOULDBLOCK) {
      *why = path + ": " + std::strerror(e);
      return -1;
    }
  }
  return -1;
}

struct Server {
  ServerConfig config;
  std::string templateText;
  std::vector<std::string> doorConfig;  // the door's own configuration, by line
};

bool LoadServer(const Options& options, const std::string& cwd, Server* s, std::string* why) {
  std::string path = ResolveDosPath(options.serverConfig, options.drives, cwd, EntryNamedOnDisk);
  std::string text;
  if (!ReadWhole(path, &text, why)) return false;
  if (!ParseServerConfig(text, &s->config, why)) {
    *why = path + " " + *why;
    return false;
  }
  for (const CallingBbs& b : s->config.bbses)
    if (!b.secretHash.empty() && !UsableHash(b.secretHash)) {
      *why = path + ": the secret of BBS " + b.tag + " is no crypt(3) hash this system can check";
      return false;
    }
  std::string templatePath = ResolveDosPath(s->config.dropTemplate, options.drives, cwd, EntryNamedOnDisk);
  if (!ReadWhole(templatePath, &s->templateText, why)) return false;
  std::string filled;
  if (!FillTemplate(s->templateText, DropFields{}, &filled, why)) {
    *why = templatePath + ": " + *why;
    return false;
  }
  // Unless the file names one, the door's own: REELVAULT.CFG for reelvault.
  std::string doorConfig = s->config.doorConfig;
  if (doorConfig.empty()) {
    for (char c : options.program) doorConfig += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    doorConfig += ".CFG";
  }
  std::string doorPath = ResolveDosPath(doorConfig, options.drives, cwd, EntryNamedOnDisk);
  if (!ReadWhole(doorPath, &text, why)) return false;
  s->doorConfig = Lines(text);
  if (s->doorConfig.size() < 5) {
    *why = doorPath + ": the door's configuration has fewer than 5 lines";
    return false;
  }
  return true;
}

// The node's drop file from the template, and the door's configuration for
// the call beside it: its drop file, the calling BBS, the door's own lines.
bool PrepareNode(const Server& s, const Admission& a, const pc::RloginLogin& login, int node,
                 const std::string& dir, Clock& clock, std::string* configPath, std::string* why) {
  DropFields fields;
  fields.caller = a.caller;
  fields.bbsName = a.bbsName;
  fields.terminal = login.terminal;
  fields.node = node;
  fields.minutes = a.minutes;
  fields.speed = login.speed;
  fields.now = clock.Local();
  std::string drop;
  if (!FillTemplate(s.templateText, fields, &drop, why)) return false;
  std::string dropPath = dir + "/" + s.config.DropFileName();
  if (!WriteAtomically(dropPath, drop, why)) return false;
  std::string config = dropPath + "\r\n" + a.bbsName + "\r\n";
  for (size_t i = 2; i < s.doorConfig.size(); ++i) config += s.doorConfig[i] + "\r\n";
  *configPath = dir + "/REELNODE.CFG";
  return WriteAtomically(*configPath, config, why);
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

int RunRloginCall(const Options& options, const DoorRun& door) {
  signal(SIGPIPE, SIG_IGN);  // a caller gone while refused must not end us before the log
  const int fdIn = options.line == Options::LineKind::Fd ? options.lineFd : 0;
  const int fdOut = options.line == Options::LineKind::Fd ? options.lineFd : 1;
  std::unique_ptr<Clock> clock = MakeRealClock();
  const std::string cwd = WorkingDirectory();
  const bool serving = !options.serverConfig.empty();

  Server server;
  if (serving) {
    std::string why;
    if (!LoadServer(options, cwd, &server, &why)) {
      std::fprintf(stderr, "%s: door server: %s\n", options.program.c_str(), why.c_str());
      return 1;
    }
  }
  const ServerConfig& config = server.config;
  CallLog log(*clock, options.program, serving ? ResolveDosPath(config.callLog, options.drives, cwd, EntryNamedOnDisk) : "", fdOut);
  CallFacts facts;
  facts.peer = PeerAddress(fdIn);
  if (serving && !InNetworks(facts.peer, config.allow)) {
    log.Write(facts, facts.peer.empty() ? "refused: not a network connection, the peer is unknown"
                                        : "refused: the address is not allowed");
    Refuse(fdIn, fdOut, options.program, kRefusedAddress, *clock);
    return 0;
  }

  auto line = std::make_unique<StreamLine>(fdIn, fdOut);
  if (options.callerCharset == Options::Charset::Utf8) {
    line->AddCodec(std::make_unique<pc::Utf8Terminal>());
    line->SetCharset(LineTerminal::Charset::Utf8);
  } else if (options.callerCharset == Options::Charset::Auto) {
    auto codec = std::make_unique<pc::Utf8Terminal>(false);
    line->SetCharset(LineTerminal::Charset::Auto, codec.get());
    line->AddCodec(std::move(codec));
  }
  auto owned = std::make_unique<pc::RloginFraming>();
  pc::RloginFraming* framing = owned.get();
  line->AddCodec(std::move(owned));
  std::string why;
  if (!line->Open(0, 0, 8, 0, 0, 0, &why)) {
    log.Write(facts, "failed: " + why);
    return 0;
  }
  const int seconds = serving ? config.loginSeconds : kPlainLoginSeconds;
  StreamLine* raw = line.get();
  LoginWait wait = AwaitRloginLogin(*clock, *line, *framing, seconds, [&](double deadline) {
    int fd = raw->WatchFd();
    double left = std::min(deadline - clock->Now(), 60.0);
    if (fd < 0 || left <= 0) return;
    pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    poll(&p, 1, static_cast<int>(pc::Ceil(left * 1000)));
  });
  switch (wait) {
    case LoginWait::Complete: break;
    case LoginWait::Refused: log.Write(facts, "login failed: " + framing->Why()); return 0;
    case LoginWait::TimedOut:
      log.Write(facts, "login failed: not complete within " + std::to_string(seconds) + " s");
      return 0;
    case LoginWait::HungUp: log.Write(facts, "login failed: the caller hung up first"); return 0;
  }

  const pc::RloginLogin& login = framing->Login();
  facts.terminal = login.terminal + (login.speed > 0 ? "/" + std::to_string(login.speed) : "");
  Options doorOptions = options;
  int lock = -1;
  if (serving) {
    Admission a = Admit(config, login, CheckSecret);
    framing->ForgetClientUser();
    facts.tag = a.tag;
    if (a.result != Admission::Accepted) {
      log.Write(facts, "refused: " + a.why);
      Refuse(fdIn, fdOut, options.program, a.result == Admission::BadName ? kRefusedName : kRefusedBbs, *clock);
      return 0;
    }
    facts.caller = a.caller;
    int node = 0;
    std::string base = ResolveDosPath(config.nodeDirectory, options.drives, cwd, EntryNamedOnDisk);
    lock = TakeNode(base, config.nodes, &node, &why);
    if (lock < 0) {
      log.Write(facts, why.empty() ? "refused: every node is busy" : "failed: " + why);
      Refuse(fdIn, fdOut, options.program, why.empty() ? kBusy : kOutOfOrder, *clock);
      return 0;
    }
    facts.node = node;
    std::string nodeConfig;
    if (!PrepareNode(server, a, login, node, base + "/" + std::to_string(node), *clock,
                     &nodeConfig, &why)) {
      log.Write(facts, "failed: " + why);
      Refuse(fdIn, fdOut, options.program, kOutOfOrder, *clock);
      return 0;
    }
    doorOptions.rawTail = nodeConfig;
    doorOptions.commandTail = UpperAscii(nodeConfig);
    if (!config.spyDirectory.empty() && doorOptions.consoleSocket.empty())
      doorOptions.consoleSocket = ResolveDosPath(config.spyDirectory, options.drives, cwd, EntryNamedOnDisk) +
                                  "/node" + std::to_string(node) + ".sock";
  } else {
    framing->ForgetClientUser();
  }

  // The window-size request of RFC 1282, as rlogind sends it: a client that
  // takes it reports its window from then on, and the framing keeps those
  // reports out of the caller's keys (the door draws 80 columns whatever
  // they say). Urgent data exists only on TCP; elsewhere this fails quietly.
  (void)send(fdOut, "\x80", 1, MSG_OOB | MSG_NOSIGNAL);

  const double start = clock->Now();
  std::unique_ptr<Platform> host;
  try {
    host = MakeRealPlatform(doorOptions, std::move(line));
  } catch (const std::runtime_error& e) {
    log.Write(facts, std::string("failed: ") + e.what());
    if (serving) Refuse(fdIn, fdOut, options.program, kOutOfOrder, *clock);
    return 1;
  }
  int code = door(std::move(host));
  if (serving) {
    long minutes = RoundedMinutes(clock->Now() - start);
    log.Write(facts, "call ended after " + std::to_string(minutes) + " min");
  }
  if (lock >= 0) close(lock);
  return code;
}

}  // namespace platform
