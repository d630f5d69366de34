#include "platform/posix/real_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/rounding.h"
#include "platform/posix/real_console.h"
#include "platform/posix/real_dos.h"
#include "platform/posix/real_line.h"
#include "platform/posix/real_signals.h"
#include "platform/posix/spy_server.h"

namespace platform {

namespace {

// The C++ runtime's emergency pool for exceptions (about 72 KiB, of which it
// writes one page) is allocated by a static constructor. Given a mapping of
// its own, it no longer stands between the heap's first page and the call's
// own memory, which then starts on that page instead of 18 pages up. The
// heap must not grow ahead of need meanwhile, or the pool would be cut from
// that. Runs before the constructors without a priority; StartProcess puts
// the C library's settings back.
constexpr int kMmapThreshold = 128 * 1024, kTopPad = 128 * 1024;  // the C library's own
__attribute__((constructor(101))) void PoolOutOfTheHeap() {
  mallopt(M_TOP_PAD, 0);
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
}

// The stack below a wait is dead, but every page start-up's deepest calls
// touched there (the drop file's table, the C library's buffers) would stay
// the door's own for the whole call: they are handed back before it waits,
// and one touched again comes back zeroed. The call's first waits do it
// (start-up and the first screen go deepest), then one a minute at most, so
// that a key costs no more system calls than its read and its echo. The
// main thread's stack alone (StartProcess notes where it is): below it lies
// the kernel's guard gap, never another mapping. The heap's free pages go
// back at the same waits: start-up's passing strings and tables take the
// heap's top a page past what the call keeps.
uintptr_t g_mainStackTop = 0;
uintptr_t g_mainStackSpan = 0;  // as far down as the main stack may grow
constexpr int kStackReleasesAtStart = 8;     // waits
constexpr double kStackReleaseEvery = 60;    // seconds, after those

[[gnu::noinline]] void ReleaseDeadMemory() {
  static int waits = 0;
  static double last = 0;
  const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (g_mainStackTop == 0 || frame > g_mainStackTop || g_mainStackTop - frame > g_mainStackSpan)
    return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double t = static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
  if (waits >= kStackReleasesAtStart && t - last < kStackReleaseEvery) return;
  if (waits < kStackReleasesAtStart) ++waits;
  last = t;
  malloc_trim(0);  // first: the stack it uses is handed back below
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Room below this frame for madvise's own (the C library's wrapper is
  // the system call alone).
  const uintptr_t below = (frame - 256) & ~(page - 1);
  constexpr uintptr_t kSpan = 64 * 1024;
  madvise(reinterpret_cast<void*>(below - kSpan), kSpan, MADV_DONTNEED);
}

constexpr double kLongestWait = 60;  // seconds; a wall clock set back cannot stall us longer

// The whole of a regular file of at most `largest` bytes.
bool ReadWhole(const std::string& path, size_t largest, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= largest;
  if (whole) {
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes->size()) {
      ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    whole = got == bytes->size();
  }
  close(fd);
  return whole;
}

class RealClock : public Clock {
 public:
  double Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
  }
  pc::DateTime Local() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (!zone_) zone_ = TimeZoneOf(std::getenv("TZ"));
    pc::DateTime d = zone_->At(ts.tv_sec);
    if (d.second > 59) d.second = 59;  // a leap second stays in its minute
    d.fraction = ts.tv_nsec / 1e9;
    return d;
  }

 private:
  std::optional<pc::TimeZone> zone_;  // read at the first need
};

class RealPlatform;
RealPlatform* g_live = nullptr;

class RealPlatform : public Platform, public ChildTerminal {
 public:
  RealPlatform(const Options& options, std::unique_ptr<RealLine> line)
      : options_(options),
        line_(line ? std::move(line) : MakeRealLine(options_)),
        dos_(options_, *this) {
    signals::Install();  // before ncurses, which keeps handlers it finds
    if (!options_.consoleSocket.empty()) {
      std::string why;
      spy_ = SpyServer::Open(options_.consoleSocket, screen_, &why);
      if (!spy_) throw std::runtime_error("sysop's console socket " + why);
    }
    if (options_.WantsConsole()) {
      std::vector<int> callerFds;
      std::vector<std::string> callerPaths;
      if (options_.line == Options::LineKind::Stdio || options_.line == Options::LineKind::Fd)
        callerFds = line_->CallerFds();
      if (options_.line == Options::LineKind::Device) callerPaths = {options_.lineDevice};
      if (options_.line == Options::LineKind::Com)
        for (int port = 1; port <= 4; ++port) callerPaths.push_back(options_.ComDevice(port));
      for (const auto& [port, device] : options_.comDevices) callerPaths.push_back(device);
      std::string why;
      std::string device =
          options_.console == Options::ConsoleKind::Device ? options_.consoleDevice : "";
      console_ = RealConsole::Open(device, callerFds, callerPaths, &why);
      if (!console_ && options_.console != Options::ConsoleKind::Auto)
        throw std::runtime_error("sysop's console " + why);
    }
    keys_ = std::make_unique<ConsoleKeyboard>(console_.get());
    sysopKeys_ = std::make_unique<SysopKeyboard>(*keys_, spy_.get());
    g_live = this;
    signals::SetExitHook([] {
      if (g_live) g_live->Shutdown();
    });
  }

  ~RealPlatform() override {
    Shutdown();
    if (g_live == this) {
      g_live = nullptr;
      signals::SetExitHook(nullptr);
    }
  }

  pc::PcScreen& Screen() override { return screen_; }
  Keyboard& Keys() override { return *sysopKeys_; }
  Clock& Time() override { return clock_; }
  SerialPort& Line() override { return *line_; }
  bool AdoptLine(int fd, bool telnet, std::string* why) override;
  bool CallerLineNamed() override { return options_.line != Options::LineKind::Com; }
  Dos& System() override { return dos_; }

  void WaitUntil(double deadline, WakeOn wake) override;

  bool TakeHangup() override {
    unsigned h = signals::Hangups();
    if (h == hangupsTaken_) return false;
    hangupsTaken_ = h;
    return true;
  }
  bool TerminateRequested() override { return signals::Terminates() > 0; }

  void SuspendConsole() override {
    if (suspends_++ == 0 && console_) console_->Suspend();
  }
  void ResumeConsole() override {
    if (suspends_ == 0 || --suspends_ > 0) return;
    if (console_) {
      console_->Resume();
      console_->Draw(screen_);
    }
  }
  bool HasSysopConsole() override { return console_ && !console_->Gone(); }

  void ShowCall(const CallSummary& call) override {
    if (spy_) spy_->SetCall(call);
  }
  void SysopNote(const std::string& text) override {
    // With a console the PC screen shows it now, and standard error once the
    // terminal is put back, so that the reason outlives the door's screen.
    if (HasSysopConsole()) {
      notesAfter_.push_back(text);
      return;
    }
    if (!StderrIsCallers()) WriteNote(text);
  }

  // ChildTerminal
  int ChildTerminalFd() override { return HasSysopConsole() ? console_->TerminalFd() : -1; }
  void ShowChildOutput(std::string_view bytes) override {
    // A program's line feed starts a new line, as on a terminal.
    std::string text;
    for (char c : bytes) {
      if (c == '\n' && lastChildByte_ != '\r') text.push_back('\r');
      text.push_back(c);
      lastChildByte_ = c;
    }
    screen_.DosWrite(text);
    if (HasSysopConsole() && !console_->Suspended()) console_->Draw(screen_);
    if (spy_) spy_->Publish();
  }
  bool SysopCanType() override { return HasSysopConsole() || (spy_ && spy_->Attached()); }
  void AddKeyWatches(std::vector<ChildWatch>& watches) override {
    if (HasSysopConsole() && !console_->Suspended()) {
      watches.push_back({console_->KeyFd(), POLLIN, 0});
      // The rest of a drawing the terminal did not take at once.
      if (console_->OutputPending()) watches.push_back({console_->OutputFd(), POLLOUT, 0});
    }
    if (spy_) {
      watches.push_back({spy_->ListenFd(), POLLIN, 0});
      if (spy_->ClientFd() >= 0) watches.push_back({spy_->ClientFd(), spy_->ClientEvents(true), 0});
    }
  }
  std::vector<pc::PcKey> TakeTypedKeys(const std::vector<ChildWatch>& watches) override {
    for (const ChildWatch& w : watches) {
      if (w.revents == 0) continue;
      if (console_ && w.fd == console_->KeyFd()) {
        if (w.revents & (POLLHUP | POLLERR | POLLNVAL)) console_->MarkGone();
        else console_->Pump();
      } else if (console_ && w.fd == console_->OutputFd()) {
        if (w.revents & (POLLHUP | POLLERR | POLLNVAL)) console_->MarkGone();
        else console_->Draw(screen_);
      } else if (spy_ && w.fd == spy_->ListenFd()) {
        spy_->OnListen();
      } else if (spy_ && w.fd == spy_->ClientFd()) {
        spy_->OnClient(w.revents);
      }
    }
    if (spy_) spy_->Publish();  // a spy that came meanwhile sees the screen
    std::vector<pc::PcKey> typed;
    while (auto k = sysopKeys_->PollTyped()) {
      // The function keys and the like act once the script is done.
      if (k->ascii == 0) sysopKeys_->Keep(*k);
      else typed.push_back(*k);
    }
    return typed;
  }
  // F5 pressed through a spy: the shell is the spy's, on its terminal.
  bool ShellElsewhere(int* status, std::string* why) override {
    if (!spy_ || !spy_->Attached() || !sysopKeys_->ShellKeyFromSpy()) return false;
    char buf[4096];
    *status = spy_->RunShell(getcwd(buf, sizeof buf) ? buf : "", why);
    return true;
  }

  // Everything back as it was: output written, console closed, terminals
  // restored; then what the sysop was told on the screen, on standard error.
  void Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    bool toStderr = !StderrIsCallers();
    line_->Release();
    if (console_) console_->Release();
    if (spy_) spy_->Close();
    if (toStderr)
      for (const std::string& note : notesAfter_) WriteNote(note);
    notesAfter_.clear();
  }

 private:
  // Standard error may be the caller's socket too; never write there.
  bool StderrIsCallers() {
    for (int fd : line_->CallerFds())
      if (fd >= 0 && SameTerminal(2, fd)) return true;
    return false;
  }
  void WriteNote(const std::string& text) {
    std::string line = options_.program + ": " + text + "\n";
    (void)!write(2, line.data(), line.size());
  }

  Options options_;
  pc::PcScreen screen_;
  RealClock clock_;
  std::unique_ptr<RealLine> line_;
  std::unique_ptr<RealConsole> console_;
  std::unique_ptr<ConsoleKeyboard> keys_;
  std::unique_ptr<SpyServer> spy_;
  std::unique_ptr<SysopKeyboard> sysopKeys_;  // the terminal's keys and the spy's
  RealDos dos_;
  unsigned hangupsTaken_ = 0;
  char lastChildByte_ = 0;
  unsigned signalsSeen_ = 0;
  int suspends_ = 0;
  bool shutDown_ = false;
  std::vector<std::string> notesAfter_;
};

bool RealPlatform::AdoptLine(int fd, bool telnet, std::string* why) {
  if (options_.line != Options::LineKind::Com) return false;  // the sysop's --line wins
  std::string name = "descriptor " + std::to_string(fd);
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    if (why) *why = name + ": " + std::strerror(EBADF);
    return false;
  }
  if (console_ && SameTerminal(console_->TerminalFd(), fd)) {
    if (why) *why = name + " is the sysop's terminal, not a caller's line";
    return false;
  }
  line_->Release();  // never opened: nothing of the caller's is lost
  line_ = MakeInheritedLine(fd, telnet, options_);
  return true;
}

void RealPlatform::WaitUntil(double deadline, WakeOn wake) {
  // What the caller has not taken yet goes on being written during the
  // wait: a caller who stops reading holds up neither the sysop's keys nor
  // the BBS's signals.
  line_->Push();
  const bool lostBefore = line_->LossPending();
  bool console = HasSysopConsole() && !console_->Suspended();
  bool keys = console && wake != WakeOn::Nothing;
  bool spyKeys = spy_ && wake != WakeOn::Nothing;
  bool bytes = wake == WakeOn::Input;
  if (keys) console_->Pump();  // also learns of a resize before drawing
  if (console) console_->Draw(screen_);
  if (spy_) spy_->Publish();
  unsigned signalled = signals::Hangups() + signals::Terminates();
  if (signalled != signalsSeen_) {
    signalsSeen_ = signalled;
    return;
  }
  if ((keys && console_->HasKeys()) || (bytes && line_->HasBuffered()) ||
      (spyKeys && spy_->HasKeys()) || (wake != WakeOn::Nothing && sysopKeys_->HasKept()))
    return;

  ReleaseDeadMemory();
  // A spy coming, going or taking its screen is served on the way; only
  // what the door waits for ends the wait.
  for (;;) {
    double left = std::min(deadline - clock_.Now(), kLongestWait);
    if (left <= 0) return;
    double carrierCheck = line_->CarrierCheckInterval();
    if (carrierCheck > 0) left = std::min(left, carrierCheck);
    double stall = line_->StallLeft();
    if (stall >= 0) left = std::min(left, stall);
    int timeout = static_cast<int>(pc::Ceil(left * 1000));

    pollfd fds[7];
    int n = 0;
    fds[n++] = pollfd{signals::WakeFd(), POLLIN, 0};
    int lineAt = -1, outAt = -1, keyAt = -1, drawAt = -1, spyAt = -1, spyClientAt = -1;
    if (int fd = line_->WatchFd(); fd >= 0) {
      lineAt = n;
      // Without POLLIN a hang-up still wakes us, bytes do not; a socket's
      // far end closing is no POLLHUP, only POLLRDHUP.
      fds[n++] = pollfd{fd, static_cast<short>((bytes ? POLLIN : 0) | POLLRDHUP), 0};
    }
    if (int fd = line_->OutputFd(); fd >= 0) {
      outAt = n;
      fds[n++] = pollfd{fd, POLLOUT, 0};
    }
    if (keys) {
      keyAt = n;
      fds[n++] = pollfd{console_->KeyFd(), POLLIN, 0};
    }
    // The sysop's terminal has not taken all of the last drawing: draw on
    // once it takes more, never waiting for it.
    if (console && console_->OutputPending()) {
      drawAt = n;
      fds[n++] = pollfd{console_->OutputFd(), POLLOUT, 0};
    }
    if (spy_) {
      spyAt = n;
      fds[n++] = pollfd{spy_->ListenFd(), POLLIN, 0};
      if (spy_->ClientFd() >= 0) {
        spyClientAt = n;
        fds[n++] = pollfd{spy_->ClientFd(), spy_->ClientEvents(spyKeys), 0};
      }
    }
    int r = poll(fds, static_cast<nfds_t>(n), timeout);
    if (carrierCheck > 0) line_->Pump();
    if (r == 0 && stall >= 0 && stall <= left) {
      line_->Push();  // the stall rule's time: lost, unless the line took some
      if (line_->LossPending() && !lostBefore) return;
      continue;
    }
    if (r <= 0) return;  // the deadline, or a signal (EINTR) such as a resize
    if (fds[0].revents) {
      signals::DrainWake();
      signalsSeen_ = signals::Hangups() + signals::Terminates();
    }
    if (lineAt >= 0 && fds[lineAt].revents) line_->Pump();
    if (outAt >= 0 && fds[outAt].revents) line_->Writable(fds[outAt].revents);
    bool lineLost = line_->LossPending() && !lostBefore;
    if (keyAt >= 0 && fds[keyAt].revents) {
      if (fds[keyAt].revents & (POLLHUP | POLLERR | POLLNVAL)) console_->MarkGone();
      else console_->Pump();
    }
    if (drawAt >= 0 && fds[drawAt].revents) {
      if (fds[drawAt].revents & (POLLHUP | POLLERR | POLLNVAL)) console_->MarkGone();
      else console_->Draw(screen_);
    }
    if (spyAt >= 0 && fds[spyAt].revents) spy_->OnListen();
    if (spyClientAt >= 0 && fds[spyClientAt].revents) spy_->OnClient(fds[spyClientAt].revents);
    bool woken = fds[0].revents || (lineAt >= 0 && fds[lineAt].revents) ||
                 (keyAt >= 0 && fds[keyAt].revents) || lineLost;
    if (woken || (spyKeys && spy_->HasKeys())) return;
  }
}

}  // namespace

void StartProcess() {
  g_mainStackTop = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // Within the stack's limit, a frame is the main thread's: another
  // thread's stack is mapped below the lowest the main stack can reach.
  rlimit stack{};
  constexpr rlim_t kSpan = 8 * 1024 * 1024;
  g_mainStackSpan = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
                            stack.rlim_cur < kSpan
                        ? static_cast<uintptr_t>(stack.rlim_cur)
                        : kSpan;
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TOP_PAD, kTopPad);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one.
    int held = open("/dev/null", O_RDWR);
    if (held >= 0 && held != fd) close(held);
  }
}

std::unique_ptr<Platform> MakeRealPlatform(const Options& options) {
  return MakeRealPlatform(options, nullptr);
}

std::unique_ptr<Platform> MakeRealPlatform(const Options& options, std::unique_ptr<RealLine> line) {
  return std::make_unique<RealPlatform>(options, std::move(line));
}

std::unique_ptr<Platform> StartServedCall(const Options& options, std::unique_ptr<RealLine> line,
                                          std::string* why) {
  try {
    return MakeRealPlatform(options, std::move(line));
  } catch (const std::runtime_error& e) {
    *why = e.what();
    return nullptr;
  }
}

std::unique_ptr<Clock> MakeRealClock() { return std::make_unique<RealClock>(); }

pc::TimeZone TimeZoneOf(const char* tz) {
  pc::TimeZone zone;  // UTC, as the C library falls back to
  std::string name = tz != nullptr ? tz : "/etc/localtime";
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  if (name.empty()) return zone;
  std::string path = name;
  if (name[0] != '/') {
    const char* dir = std::getenv("TZDIR");
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/" + name;
  }
  constexpr size_t kLargest = 256 * 1024;  // a zone's file is a few kB
  std::string bytes;
  if (ReadWhole(path, kLargest, &bytes) && pc::TimeZone::FromFile(bytes, &zone)) return zone;
  pc::TimeZone::FromRule(name, &zone);
  return zone;
}

}  // namespace platform
