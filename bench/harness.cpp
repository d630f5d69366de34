// Process-level measurements of the real reelvault program: a caller on a
// pseudo-terminal or a socket pair, a sysop's terminal on a pseudo-terminal
// for local calls, CPU time and wake-ups read from the kernel, peak memory
// from /proc, system calls counted by strace. Each subcommand prints rows
// "figure<TAB>measured<TAB>target<TAB>ok|MISS<TAB>reference"; bench/run
// gathers them into one table. The reference column holds the two peer door
// kits' figures as measured once on this machine (see docs/benchmarks.md):
// numbers to read beside ours, not measured here.
//
//   bench_harness DOOR EXAMPLES SUBCOMMAND [options]
//     idle remote|local SECONDS   CPU and wake-ups at the menu prompt
//     echo pty|socket KEYS        key-to-echo latency at a prompt
//     syscalls KEYS               system calls per echoed key (strace)
//     startup                     exec to first byte, to the menu prompt
//     screen                      bytes and writes of title screen and menu
//     memory CATALOGUE_MIB        peak RSS of a whole call; of paging a big file;
//                                 of a local call with the sysop's console drawn
//     footprint COUNT             private and proportional memory at the menu,
//                                 one door alone and COUNT at once
//     nodes COUNT SECONDS         many doors at once through a restore request
//     sigterm                     SIGTERM to exit, drop file written
//     chat KEYS                   CPU a key of a chat line without a blank
//     rlogin COUNT SECONDS        the door server: COUNT rlogin calls at once
//     web COUNT SECONDS           COUNT web callers at once (--line websocket-fd:3),
//                                 beside COUNT plain rlogin calls measured alike
//     kit RUNS CALLS COUNT        DOOR is the echo door built on the installed
//                                 kit: its memory at the prompt, start-up, the
//                                 peak of a whole call, COUNT doors at once
// BENCH_FLOOR=PROGRAM: the floor program (bench/floor.c), measured first, so
// that the rows of figures it bounds show it and the door's own part.
#include <arpa/inet.h>
#include <crypt.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string g_door, g_examples;
// What the door's prompt starts with: Reelvault's menu, or the echo door's.
std::string g_prompt = "Enter your selection";

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "bench_harness: %s\n", why.c_str());
  std::exit(2);
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void SleepFor(double seconds) {
  if (seconds <= 0) return;
  timespec ts{static_cast<time_t>(seconds), static_cast<long>(std::fmod(seconds, 1.0) * 1e9)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The peer kits' figures from the one side-by-side measurement (a C++ kit
// and a C kit, each a stdio door on a pseudo-terminal with a DOOR.SYS).
struct Reference {
  const char* cxxKit;
  const char* cKit;
};
constexpr Reference kNoReference{nullptr, nullptr};

void Row(const std::string& figure, const std::string& measured, const std::string& target,
         bool ok, Reference ref = kNoReference) {
  std::string peers = ref.cxxKit ? std::string("C++ kit ") + ref.cxxKit + "; C kit " + ref.cKit
                                 : std::string("-");
  std::printf("%s\t%s\t%s\t%s\t%s\n", figure.c_str(), measured.c_str(), target.c_str(),
              ok ? "ok" : "MISS", peers.c_str());
  std::fflush(stdout);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// ------------------------------------------------------------ the kernel's figures

double CpuSeconds(pid_t pid) {  // all threads, nanosecond resolution
  clockid_t c;
  timespec t{};
  if (clock_getcpuclockid(pid, &c) != 0 || clock_gettime(c, &t) != 0) return NAN;
  return t.tv_sec + t.tv_nsec / 1e9;
}

long StatusField(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return -1;
}

long VoluntarySwitches(pid_t pid) {  // every thread's
  long sum = 0;
  std::error_code ec;
  for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    sum += std::max(0L, StatusField(t.path().string() + "/status", "voluntary_ctxt_switches"));
  return sum;
}

long PeakKiB(pid_t pid) { return StatusField("/proc/" + std::to_string(pid) + "/status", "VmHWM"); }

// The kernel's sums over every mapping, in kB: Private_Dirty is what the
// door alone holds (it multiplies by the nodes), Pss its share of
// everything resident, a page shared by n processes counting 1/n.
struct Rollup {
  long rss = 0, pss = 0, privateDirty = 0;
};

Rollup ReadRollup(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/smaps_rollup";
  return {StatusField(path, "Rss"), StatusField(path, "Pss"), StatusField(path, "Private_Dirty")};
}

// The files mapped besides the program itself (shared libraries, a locale,
// a terminal's description), by name.
std::vector<std::string> MappedFiles(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    if (path == g_door) continue;
    std::string name = path.substr(path.rfind('/') + 1);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (auto& n : names) all += (all.empty() ? "" : ", ") + n;
  return all.empty() ? "none" : all;
}

// BENCH_VERBOSE: each mapping's resident and private dirty kB, to see
// where they come from.
void ShowMappings(pid_t pid) {
  if (!getenv("BENCH_VERBOSE")) return;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, name;
  long rss = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
      name = line;
    } else if (line.rfind("Rss:", 0) == 0) {
      rss = std::strtol(line.c_str() + 4, nullptr, 10);
    } else if (line.rfind("Private_Dirty:", 0) == 0) {
      long dirty = std::strtol(line.c_str() + 14, nullptr, 10);
      if (rss || dirty) std::fprintf(stderr, "%6ld kB rss %6ld kB dirty  %s\n", rss, dirty, name.c_str());
    }
  }
}

// ------------------------------------------------------------ an installation

// A copy of the example BBS directory; its DOOR.SYS a call on COM1 (remote)
// or a local one.
struct Install {
  std::string dir;
  explicit Install(bool remote, const std::string& tag = "") {
    std::string tmpl = (fs::temp_directory_path() / ("reelvault-bench" + tag + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) Die("mkdtemp");
    dir = tmpl;
    fs::copy(fs::path(g_examples), dir, fs::copy_options::recursive);
    std::string door = ReadFile(dir + "/DOOR.SYS");
    door.replace(0, door.find("\r\n"), remote ? "COM1:" : "COM0:");
    WriteFile(dir + "/DOOR.SYS", door);
    doorSys = door;
  }
  ~Install() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string doorSys;
};

// ------------------------------------------------------------ a running door

enum class Transport { Pty, Stream, Packets, Local };

struct Door {
  pid_t pid = -1;
  int line = -1;     // the caller's end
  int console = -1;  // the sysop's terminal (local calls)
  double execAt = 0;  // monotonic time just before exec, as the child saw it
  std::string out;    // everything the caller received
  std::vector<std::pair<double, size_t>> reads;  // time and size of each read (packets: each write)
  std::string consoleOut;
  bool probeAnswered = false;
  double probeSeenAt = 0;
  int status = -1;

  ~Door() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (line >= 0) close(line);
    if (console >= 0) close(console);
  }

  // Takes in what is there, answering the ANSI probe at once; false when
  // the line has ended.
  bool Pump(int timeoutMs) {
    pollfd fds[2];
    int n = 0;
    if (line >= 0) fds[n++] = {line, POLLIN, 0};
    if (console >= 0) fds[n++] = {console, POLLIN, 0};
    if (n == 0) return false;
    if (poll(fds, n, timeoutMs) <= 0) return true;
    char buf[65536];
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r <= 0) {
        if (fds[i].fd == line) return false;
        continue;
      }
      if (fds[i].fd == console) {
        consoleOut.append(buf, r);
        continue;
      }
      double t = Now();
      out.append(buf, r);
      reads.push_back({t, static_cast<size_t>(r)});
      if (!probeAnswered && out.find("\x1b[6n") != std::string::npos) {
        probeAnswered = true;
        probeSeenAt = t;
        Send("\x1b[24;80R");
      }
    }
    return true;
  }

  // Pumps until the predicate holds; the time it first did, or -1.
  double Until(const std::function<bool()>& done, double timeout) {
    double end = Now() + timeout;
    while (!done()) {
      if (Now() > end) return -1;
      if (!Pump(std::max(1, static_cast<int>((end - Now()) * 1000)))) return done() ? Now() : -1;
    }
    return reads.empty() ? Now() : reads.back().first;
  }

  void Send(const std::string& bytes) {
    if (write(line >= 0 ? line : console, bytes.data(), bytes.size()) < 0) Die("write to the door");
  }

  bool Exited(double timeout) {
    double end = Now() + timeout;
    for (;;) {
      int st = 0;
      pid_t r = waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        status = st;
        pid = -1;
        return true;
      }
      if (Now() > end) return false;
      Pump(1);
    }
  }
};

// The menu prompt has been drawn since `from`.
bool MenuPromptAfter(const std::string& s, size_t from) {
  size_t p = s.find(g_prompt, from);
  return p != std::string::npos && s.find(" ? ", p) != std::string::npos;
}

void SetSize(int fd, int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(fd, TIOCSWINSZ, &ws);
}

std::unique_ptr<Door> Start(const Install& inst, Transport how,
                            const std::string& config = "REELVAULT.CFG") {
  auto d = std::make_unique<Door>();
  int childIn = -1;
  std::string consoleDevice;
  if (how == Transport::Pty) {
    int m, s;
    if (openpty(&m, &s, nullptr, nullptr, nullptr) != 0) Die("openpty");
    fcntl(m, F_SETFD, FD_CLOEXEC);  // no other door holds this caller's end
    SetSize(s, 24, 80);
    termios t{};
    tcgetattr(s, &t);
    cfmakeraw(&t);
    tcsetattr(s, TCSANOW, &t);
    d->line = m;
    childIn = s;
  } else if (how == Transport::Stream || how == Transport::Packets) {
    int sv[2];
    if (socketpair(AF_UNIX, (how == Transport::Packets ? SOCK_SEQPACKET : SOCK_STREAM) | SOCK_CLOEXEC,
                   0, sv) != 0)
      Die("socketpair");
    d->line = sv[0];
    childIn = sv[1];
  } else {
    int m, s;
    if (openpty(&m, &s, nullptr, nullptr, nullptr) != 0) Die("openpty");
    fcntl(m, F_SETFD, FD_CLOEXEC);
    SetSize(s, 25, 80);
    consoleDevice = ttyname(s);
    close(s);
    d->console = m;
  }
  int stamp[2];
  if (pipe2(stamp, O_CLOEXEC) != 0) Die("pipe");

  std::vector<std::string> args{g_door};
  if (how == Transport::Local) {
    args.insert(args.end(), {"--console", consoleDevice});
  } else {
    args.insert(args.end(), {"--line", "stdio", "--console", "none"});
  }
  args.push_back(config);

  pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    setsid();
    if (chdir(inst.dir.c_str()) != 0) _exit(126);
    int err = open("bench-stderr.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (childIn >= 0) {
      if (how == Transport::Pty) ioctl(childIn, TIOCSCTTY, 0);
      dup2(childIn, 0);
      dup2(childIn, 1);
    } else {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
    }
    dup2(err, 2);
    setenv("TERM", "xterm", 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    double at = Now();
    (void)!write(stamp[1], &at, sizeof at);
    execv(g_door.c_str(), argv.data());
    _exit(127);
  }
  close(stamp[1]);
  if (childIn >= 0) close(childIn);
  if (read(stamp[0], &d->execAt, sizeof d->execAt) != sizeof d->execAt) Die("exec stamp");
  close(stamp[0]);
  d->pid = pid;
  return d;
}

// A remote door at its menu prompt (the probe answered at once).
std::unique_ptr<Door> AtMenu(const Install& inst, Transport how,
                             const std::string& config = "REELVAULT.CFG") {
  auto d = Start(inst, how, config);
  if (how == Transport::Local) {
    // Nothing on a line: the sysop's screen shows the menu.
    if (d->Until([&] { return d->consoleOut.find("selection") != std::string::npos; }, 10) < 0)
      Die("local door never showed its menu");
    d->Pump(300);
    return d;
  }
  if (d->Until([&] { return MenuPromptAfter(d->out, 0); }, 10) < 0)
    Die("the door never reached its menu prompt; it sent: " + d->out.substr(0, 200));
  return d;
}

// From the menu to the restore's file-name prompt: volume 1, confirmed.
void ToFileNamePrompt(Door& d) {
  size_t from = d.out.size();
  d.Send("3");
  if (d.Until([&] { return d.out.find("Volume Number", from) != std::string::npos; }, 5) < 0)
    Die("no volume prompt");
  d.Pump(100);
  d.Send("1\r");
  if (d.Until([&] { return d.out.find("(Y/N)", from) != std::string::npos; }, 5) < 0)
    Die("no confirmation");
  d.Pump(100);
  d.Send("y");
  if (d.Until([&] { return d.out.find("Filename", from) != std::string::npos; }, 5) < 0)
    Die("no file-name prompt");
  d.Pump(200);
}

// Types a key and waits for its echo; a "k" and a DEL in turn, so the
// answer never fills. The time from the write to the read of the echo, s.
double TypeAndWaitEcho(Door& d, int i) {
  bool typed = i % 2 == 0;
  size_t from = d.out.size();
  double t0 = Now();
  d.Send(typed ? "k" : "\x7f");
  const char* echo = typed ? "k" : "\b \b";
  if (d.Until([&] { return d.out.find(echo, from) != std::string::npos; }, 2) < 0)
    Die("no echo for key " + std::to_string(i));
  return d.reads.back().first - t0;
}

// ------------------------------------------------------------ the figures

void Idle(bool remote, double seconds) {
  Install inst(remote);
  auto d = AtMenu(inst, remote ? Transport::Pty : Transport::Local);
  d->Pump(200);  // settled at the prompt
  double cpu0 = CpuSeconds(d->pid);
  long wake0 = VoluntarySwitches(d->pid);
  double t0 = Now();
  while (Now() - t0 < seconds) d->Pump(static_cast<int>((seconds - (Now() - t0)) * 1000) + 1);
  double elapsed = Now() - t0;
  double cpu = CpuSeconds(d->pid) - cpu0;
  long wakes = VoluntarySwitches(d->pid) - wake0;
  double percent = cpu / elapsed * 100;
  double perMinute = wakes * 60.0 / elapsed;
  std::string where = remote ? "remote" : "local";
  Row("Idle CPU, " + where + " (" + Fmt("%.0f", elapsed) + " s at the menu)",
      Fmt("%.5f%%", percent) + " (" + Fmt("%.2f", cpu * 1000) + " ms)", "< 0.002%",
      percent < 0.002, {"0.006%", "0.035%"});
  Row("Idle wake-ups, " + where, Fmt("%.1f", perMinute) + " a minute", "<= 10 a minute",
      perMinute <= 10, {"120 a minute", "600 a minute"});
}

void Echo(Transport how, int keys) {
  Install inst(true);
  auto d = AtMenu(inst, how);
  ToFileNamePrompt(*d);
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> gap(0.0005, 0.003);
  std::vector<double> lat;
  lat.reserve(keys);
  for (int i = 0; i < keys; ++i) {
    SleepFor(gap(rng));
    lat.push_back(TypeAndWaitEcho(*d, i) * 1000);
  }
  std::sort(lat.begin(), lat.end());
  double median = lat[lat.size() / 2];
  double p99 = lat[static_cast<size_t>(lat.size() * 0.99)];
  std::string over = how == Transport::Pty ? "pty" : "socket pair";
  Row("Echo, " + over + ", median (" + std::to_string(keys) + " keys)", Fmt("%.3f ms", median),
      "<= 0.15 ms", median <= 0.15);
  Row("Echo, " + over + ", 99th percentile", Fmt("%.3f ms", p99), "<= 0.3 ms", p99 <= 0.3);
}

// strace attached to the door at the file-name prompt counts every system
// call of every thread while the keys are echoed one by one.
void Syscalls(int keys) {
  Install inst(true);
  auto d = AtMenu(inst, Transport::Pty);
  ToFileNamePrompt(*d);
  std::string summary = inst.dir + "/strace.out";
  int said[2];
  if (pipe2(said, O_CLOEXEC) != 0) Die("pipe");
  pid_t tracer = fork();
  if (tracer < 0) Die("fork");
  if (tracer == 0) {
    dup2(said[1], 2);
    std::string pid = std::to_string(d->pid);
    execlp("strace", "strace", "-f", "-c", "-o", summary.c_str(), "-p", pid.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(said[1]);
  // "Process N attached" on its standard error: counting has begun.
  std::string heard;
  for (char buf[256]; heard.find("attached") == std::string::npos;) {
    ssize_t n = read(said[0], buf, sizeof buf);
    if (n <= 0) Die("strace did not attach (is it installed? is ptrace allowed?)");
    heard.append(buf, static_cast<size_t>(n));
  }
  SleepFor(0.1);
  for (int i = 0; i < keys; ++i) {
    SleepFor(0.002);
    TypeAndWaitEcho(*d, i);
  }
  d->Pump(100);
  kill(tracer, SIGINT);
  waitpid(tracer, nullptr, 0);
  close(said[0]);
  // "% time seconds usecs/call calls [errors] syscall" rows, then "total".
  std::ifstream in(summary);
  std::vector<std::pair<long, std::string>> calls;
  long total = 0;
  for (std::string l; std::getline(in, l);) {
    std::istringstream row(l);
    std::vector<std::string> f;
    for (std::string w; row >> w;) f.push_back(w);
    if (f.size() < 5 || !std::isdigit(static_cast<unsigned char>(f[0][0]))) continue;
    long n = std::strtol(f[3].c_str(), nullptr, 10);
    if (f.back() == "total") total = n;
    else calls.push_back({n, f.back()});
  }
  if (total == 0) Die("strace counted nothing");
  std::sort(calls.rbegin(), calls.rend());
  double perKey = static_cast<double>(total) / keys;
  std::string parts;
  for (auto& [n, name] : calls) {
    if (static_cast<double>(n) / keys < 0.01) continue;
    parts += (parts.empty() ? "" : ", ") + name + " " + Fmt("%.2f", static_cast<double>(n) / keys);
  }
  Row("System calls per echoed key, file-name prompt (" + std::to_string(keys) + " keys)",
      Fmt("%.2f", perKey) + " (" + parts + ")", "<= 3 (wait, read, write)", perKey <= 3.05);
}

// The same harness starting the floor program (bench/floor.c) in the
// door's place: what exec, the loader and the C library cost before any
// work of the door's own.
struct FloorFigures {
  double firstMs = 0;
  long privateDirty = 0, hwm = 0;  // kB
  bool known = false;
};

FloorFigures MeasureFloor(const std::string& program, int runs) {
  std::string door = g_door;
  g_door = fs::absolute(program).string();
  FloorFigures f;
  std::vector<double> first, priv, hwm;
  for (int i = 0; i < runs; ++i) {
    Install inst(true);
    auto d = Start(inst, Transport::Pty);
    if (d->Until([&] { return !d->out.empty(); }, 10) < 0) Die("the floor program sent nothing");
    first.push_back((d->reads.front().first - d->execAt) * 1000);
    if (i < 5) {  // its memory moves by a page or two with where the stack falls
      d->Pump(300);
      priv.push_back(static_cast<double>(ReadRollup(d->pid).privateDirty));
      hwm.push_back(static_cast<double>(PeakKiB(d->pid)));
    }
  }
  g_door = door;
  f.firstMs = Median(first);
  f.privateDirty = static_cast<long>(Median(priv));
  f.hwm = static_cast<long>(Median(hwm));
  f.known = true;
  return f;
}

// BENCH_FLOOR's figures, measured once when first asked for.
const FloorFigures& TheFloor() {
  static const FloorFigures f = [] {
    const char* program = getenv("BENCH_FLOOR");
    return program && *program ? MeasureFloor(program, 10) : FloorFigures{};
  }();
  return f;
}

// `count` floor programs at once, each past its first byte: their Pss
// together in kB, what any `count` programs cost on this machine (the C
// library's pages shared among them); 0 without BENCH_FLOOR.
// Measured once for each count: the Reelvault and kit rows share it.
long FloorPssTogether(int count) {
  const char* program = getenv("BENCH_FLOOR");
  if (!program || !*program) return 0;
  static std::map<int, long> measured;
  if (auto known = measured.find(count); known != measured.end()) return known->second;
  std::string door = g_door;
  g_door = fs::absolute(program).string();
  Install inst(true, "-floors");
  std::vector<std::unique_ptr<Door>> floors;
  for (int i = 0; i < count; ++i) floors.push_back(Start(inst, Transport::Pty));
  for (auto& d : floors)
    if (d->Until([&] { return !d->out.empty(); }, 10) < 0) Die("the floor program sent nothing");
  SleepFor(0.3);
  long pss = 0;
  for (auto& d : floors) pss += ReadRollup(d->pid).pss;
  g_door = door;
  return measured[count] = pss;
}

// "156 kB (floor 92 kB + the door's own 64 kB)", or the figure alone.
std::string AboveFloor(const std::string& unit, double scale, const char* f, double measured,
                       double floor, bool known) {
  std::string text = Fmt(f, measured / scale) + " " + unit;
  if (known)
    text += " (floor " + Fmt(f, floor / scale) + " " + unit + " + the door's own " +
            Fmt(f, (measured - floor) / scale) + " " + unit + ")";
  return text;
}

void Floor(int runs) {
  FloorFigures f = MeasureFloor(g_door, runs);
  Row("Floor, a C program that writes one byte: exec to first byte (median of " +
          std::to_string(runs) + ")",
      Fmt("%.2f ms", f.firstMs), "reference", true);
  Row("Floor, the same: private memory (Private_Dirty) / peak (VmHWM), median of 5",
      Fmt("%.0f kB", static_cast<double>(f.privateDirty)) + Fmt(" / %.2f MiB", f.hwm / 1024.0),
      "reference", true);
}

void Startup(int runs) {
  std::vector<double> first, menu;
  for (int i = 0; i < runs; ++i) {
    Install inst(true);
    auto d = Start(inst, Transport::Pty);
    if (d->Until([&] { return !d->out.empty(); }, 10) < 0) Die("no first byte");
    double firstAt = d->reads.front().first;
    // The probe is answered as soon as it is seen: the menu follows the answer.
    double menuAt = d->Until([&] { return MenuPromptAfter(d->out, 0); }, 10);
    if (menuAt < 0) Die("no menu prompt");
    first.push_back((firstAt - d->execAt) * 1000);
    menu.push_back(menuAt - d->execAt);
  }
  double f = Median(first), m = Median(menu);
  Row("Start-up: exec to first byte (median of " + std::to_string(runs) + ")",
      AboveFloor("ms", 1, "%.2f", f, TheFloor().firstMs, TheFloor().known), "<= 1.2 ms", f <= 1.2,
      {"1.98-2.33 ms", "1.62-1.83 ms"});
  Row("Start-up: exec to menu prompt, the probe answered at once (median)",
      Fmt("%.1f ms", m * 1000), "< 0.5 s", m < 0.5, {"1.0 s", "6 ms"});
}

void Screen() {
  Install inst(true);
  auto d = Start(inst, Transport::Packets);
  if (d->Until([&] { return d->probeAnswered; }, 10) < 0) Die("no probe");
  size_t probeReads = d->reads.size();
  size_t probeBytes = d->out.size();
  if (d->Until([&] { return MenuPromptAfter(d->out, probeBytes); }, 10) < 0) Die("no menu");
  d->Pump(300);
  size_t writes = d->reads.size() - probeReads;
  size_t bytes = d->out.size() - probeBytes;
  Row("Title screen and menu: bytes", std::to_string(bytes), "as the unit tests specify", true);
  Row("Title screen and menu: write calls", std::to_string(writes), "<= 3", writes <= 3);
}

// A whole call: help, a catalogue page, a restore through the real script.
// Peak resident size read while the leaving animation runs, then a hang-up.
struct Peak {
  long hwm = 0;   // VmHWM: everything resident, shared library pages included
  long anon = 0;  // RssAnon at the end: the door's own heap, stack and data
  std::vector<std::string> files;  // what it has mapped besides itself
};

Peak WholeCallPeak(Install& inst, const std::vector<std::string>& answers,
                   Transport how = Transport::Pty) {
  auto d = AtMenu(inst, how);
  for (const std::string& a : answers) {
    d->Send(a);
    double quiet = Now() + 0.3;
    while (Now() < quiet) d->Pump(50);
  }
  ShowMappings(d->pid);
  Peak peak{PeakKiB(d->pid),
            StatusField("/proc/" + std::to_string(d->pid) + "/status", "RssAnon"),
            MappedFiles(d->pid)};
  int& end = how == Transport::Local ? d->console : d->line;
  close(end);  // hang up
  end = -1;
  d->Exited(5);
  return peak;
}

void Memory(double catalogueMiB, int calls) {
  const std::vector<std::string> call{"1", "\r", "2", "1\r", "\r", "q\r", "3", "1\r", "y",
                                      "tetris.doc\r", "r\r"};
  Peak small, big, local;
  // Where the randomised mappings fall decides how many neighbouring file
  // pages the kernel maps with each page touched, which moves one call's
  // peak by 0.2 MiB or more: the figure is the median of several calls.
  std::vector<Peak> smalls;
  for (int i = 0; i < calls; ++i) {
    Install inst(true);
    smalls.push_back(WholeCallPeak(inst, call));
  }
  std::sort(smalls.begin(), smalls.end(), [](const Peak& a, const Peak& b) { return a.hwm < b.hwm; });
  small = smalls[smalls.size() / 2];
  {
    Install inst(true);
    // Volume 99's catalogue: lines of text, far larger than memory allows.
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i)
      block += "FILE" + std::to_string(i % 100000) + ".ZIP    Some archived file, 1994, size 123456\r\n";
    std::ofstream out(inst.dir + "/99", std::ios::binary);
    for (double written = 0; written < catalogueMiB * 1048576; written += block.size()) out << block;
    out.close();
    // Three pages, then E.
    big = WholeCallPeak(inst, {"2", "99\r", "\r", "\r", "e", "\r", "q\r"});
  }
  {
    // The same call made by the sysop at the door's own screen.
    Install inst(false);
    local = WholeCallPeak(inst, call, Transport::Local);
  }
  Row("Peak memory, whole call, no sysop terminal (median of " + std::to_string(calls) + " calls)",
      AboveFloor("MiB", 1024, "%.2f", static_cast<double>(small.hwm),
                 static_cast<double>(TheFloor().hwm), TheFloor().known) +
          Fmt(", calls %.2f", smalls.front().hwm / 1024.0) +
          Fmt("-%.2f MiB", smalls.back().hwm / 1024.0),
      "<= 2 MiB (stretch 1.6 MiB)", small.hwm <= 2048, {"3.60 MB", "1.62-1.77 MB"});
  // One call: within the small calls' spread is as flat as they are.
  Row("Peak memory, paging a " + Fmt("%.0f", catalogueMiB) + " MiB catalogue",
      Fmt("%.2f MiB", big.hwm / 1024.0), "<= 2 MiB, as the small calls",
      big.hwm <= 2048 && big.hwm <= smalls.back().hwm + 64);
  Row("Door's own memory (RssAnon), whole call / big catalogue",
      Fmt("%.2f", small.anon / 1024.0) + Fmt(" / %.2f MiB", big.anon / 1024.0),
      "the same: files are streamed", big.anon <= small.anon + 64);
  Row("Peak memory, the same call local, the sysop's console drawn",
      Fmt("%.2f MiB", local.hwm / 1024.0) + Fmt(" (own %.2f MiB; maps ", local.anon / 1024.0) +
          Joined(local.files) + ")",
      "reported", true);
}

// At the menu: one door alone, then `count` at once in one directory, each
// with its own drop file and configuration.
// `count` nodes of one installation, each its own drop file and
// configuration, all pumped together (each probe answered at once) until
// every one shows its menu.
std::vector<std::unique_ptr<Door>> NodesAtMenu(Install& inst, int count) {
  std::vector<std::unique_ptr<Door>> doors;
  for (int n = 1; n <= count; ++n) {
    std::string node = "NODE" + std::to_string(n);
    fs::create_directories(inst.dir + "/" + node);
    WriteFile(inst.dir + "/" + node + "/DOOR.SYS", inst.doorSys);
    WriteFile(inst.dir + "/" + node + ".CFG",
              node + "\\DOOR.SYS\r\nTAPE BBS\r\nJOHN\r\nSMITH\r\nY,Y,N,7,N\r\n");
    doors.push_back(Start(inst, Transport::Pty, node + ".CFG"));
  }
  for (double end = Now() + 20;;) {
    size_t ready = 0;
    for (auto& d : doors) {
      d->Pump(0);
      ready += MenuPromptAfter(d->out, 0);
    }
    if (ready == doors.size()) break;
    if (Now() > end) Die("a node never reached its menu");
    SleepFor(0.001);
  }
  return doors;
}

// One door alone at its prompt, then `count` at once.
struct AtPrompt {
  Rollup one, all;
  long oneHwm = 0;
  std::vector<long> hwm;  // each of the many, sorted
  std::vector<std::string> files;
};

AtPrompt MeasureAtPrompt(int count) {
  AtPrompt m;
  {
    Install inst(true);
    auto d = AtMenu(inst, Transport::Pty);
    d->Pump(300);
    ShowMappings(d->pid);
    m.one = ReadRollup(d->pid);
    m.oneHwm = PeakKiB(d->pid);
    m.files = MappedFiles(d->pid);
  }
  Install inst(true, "-footprint");
  std::vector<std::unique_ptr<Door>> doors = NodesAtMenu(inst, count);
  SleepFor(0.3);
  for (auto& d : doors) {
    d->Pump(0);
    Rollup r = ReadRollup(d->pid);
    m.all.pss += r.pss;
    m.all.privateDirty += r.privateDirty;
    m.hwm.push_back(PeakKiB(d->pid));
  }
  std::sort(m.hwm.begin(), m.hwm.end());
  return m;
}

bool CLibraryAlone(const std::vector<std::string>& files) {
  bool alone = true;
  for (const std::string& f : files) alone = alone && (f == "libc.so.6" || f.rfind("ld-linux", 0) == 0);
  return alone;
}

// The targets both doors are held to: the lightest peer's figures (the C
// kit's echo door, 64 of them for the Pss), a whole call within 2 MiB.
constexpr long kPrivateTarget = 120;         // kB
constexpr double kFirstByteTarget = 2.2;     // ms
constexpr double kPssOf64Target = 8.6;       // MiB, for 64 doors
std::string PssTarget(int count) {
  return "< " + Fmt("%.1f MiB", kPssOf64Target * count / 64) +
         (count == 64 ? "" : " (8.6 MiB for 64)");
}

void Footprint(int count) {
  AtPrompt m = MeasureAtPrompt(count);
  const FloorFigures& floor = TheFloor();
  std::string n = std::to_string(count);
  Row("Files mapped at the menu besides the program, no sysop terminal", Joined(m.files),
      "the C library alone", CLibraryAlone(m.files));
  Row("Private memory of one door at the menu (Private_Dirty)",
      AboveFloor("kB", 1, "%.0f", static_cast<double>(m.one.privateDirty),
                 static_cast<double>(floor.privateDirty), floor.known),
      "<= 120 kB", m.one.privateDirty <= kPrivateTarget, {"244 kB", "116-120 kB"});
  Row("Proportional memory of one door alone at the menu (Pss)",
      Fmt("%.2f MiB", m.one.pss / 1024.0) + Fmt(" (resident %.2f MiB)", m.one.rss / 1024.0),
      "reported", true, {"2.35-2.42 MB", "0.55-0.64 MB"});
  double together = m.all.pss / 1024.0;
  const long floorTogether = FloorPssTogether(count);
  Row(n + " doors at the menu: Pss together",
      AboveFloor("MiB", 1024, "%.2f", static_cast<double>(m.all.pss),
                 static_cast<double>(floorTogether), floorTogether > 0) +
          " (" + n + " x one alone: " +
          Fmt("%.2f MiB", count * m.one.pss / 1024.0) + "; Private_Dirty together " +
          Fmt("%.2f MiB", m.all.privateDirty / 1024.0) + ")",
      PssTarget(count), together < kPssOf64Target * count / 64, {"17.8 MiB", "8.6 MiB"});
  // Where the randomised mappings fall decides how many neighbouring file
  // pages the kernel maps with each one touched: the median is the figure,
  // the largest shows that spread.
  long median = m.hwm[m.hwm.size() / 2];
  Row(n + " doors at the menu: peak memory of each, median (largest)",
      Fmt("%.2f MiB", median / 1024.0) + Fmt(" (%.2f MiB; one alone ", m.hwm.back() / 1024.0) +
          Fmt("%.2f MiB)", m.oneHwm / 1024.0),
      "flat: as one alone", median <= m.oneHwm + 128);
}

// The echo door on the installed kit (bench/echo-door), measured as the
// peers' echo doors were: at its prompt, from exec, and a whole call.
void Kit(int runs, int calls, int count) {
  g_prompt = "Say something";
  const FloorFigures& floor = TheFloor();
  AtPrompt m = MeasureAtPrompt(count);
  std::vector<double> first;
  for (int i = 0; i < runs; ++i) {
    Install inst(true);
    auto d = Start(inst, Transport::Pty);
    if (d->Until([&] { return !d->out.empty(); }, 10) < 0) Die("the echo door sent nothing");
    first.push_back((d->reads.front().first - d->execAt) * 1000);
  }
  std::vector<long> peaks;
  for (int i = 0; i < calls; ++i) {
    Install inst(true);
    peaks.push_back(WholeCallPeak(inst, {"hello\r", "is anybody there\r", "echo\r"}).hwm);
  }
  std::sort(peaks.begin(), peaks.end());
  long peak = peaks[peaks.size() / 2];
  double f = Median(first);
  std::string n = std::to_string(count);
  Row("Kit echo door: files mapped at the prompt besides the program", Joined(m.files),
      "the C library alone", CLibraryAlone(m.files));
  Row("Kit echo door: private memory at the prompt (Private_Dirty)",
      AboveFloor("kB", 1, "%.0f", static_cast<double>(m.one.privateDirty),
                 static_cast<double>(floor.privateDirty), floor.known),
      "<= 120 kB", m.one.privateDirty <= kPrivateTarget, {"244 kB", "120 kB"});
  Row("Kit echo door: peak of a whole call, no console (median of " + std::to_string(calls) + ")",
      AboveFloor("MiB", 1024, "%.2f", static_cast<double>(peak), static_cast<double>(floor.hwm),
                 floor.known) +
          Fmt(", calls %.2f", peaks.front() / 1024.0) + Fmt("-%.2f MiB", peaks.back() / 1024.0),
      "<= 2 MiB", peak <= 2048, {"3.6 MB", "1.6-1.8 MB"});
  Row("Kit echo door: exec to first byte (median of " + std::to_string(runs) + ")",
      AboveFloor("ms", 1, "%.2f", f, floor.firstMs, floor.known), "< 2.2 ms",
      f < kFirstByteTarget, {"3.2 ms", "2.2 ms"});
  double together = m.all.pss / 1024.0;
  const long floorTogether = FloorPssTogether(count);
  Row("Kit echo door: " + n + " at once, Pss together",
      AboveFloor("MiB", 1024, "%.2f", static_cast<double>(m.all.pss),
                 static_cast<double>(floorTogether), floorTogether > 0) +
          Fmt(" (one alone %.2f MiB)", m.one.pss / 1024.0),
      PssTarget(count),
      together < kPssOf64Target * count / 64, {"17.8 MiB", "8.6 MiB"});
}

void Nodes(int count, double seconds) {
  Install inst(true, "-nodes");
  // One directory, one log.inf; each node its own drop file and configuration.
  WriteFile(inst.dir + "/REEL_41.BAT", "#!/bin/sh\nexit 0\n");
  std::vector<std::unique_ptr<Door>> doors = NodesAtMenu(inst, count);
  SleepFor(0.2);
  for (auto& d : doors) d->Pump(0);
  double cpu0 = 0;
  for (auto& d : doors) cpu0 += CpuSeconds(d->pid);
  double t0 = Now();
  while (Now() - t0 < seconds) {
    for (auto& d : doors) d->Pump(0);
    SleepFor(0.05);
  }
  double elapsed = Now() - t0;
  double cpu1 = 0;
  for (auto& d : doors) cpu1 += CpuSeconds(d->pid);
  double cpu = std::max(0.0, cpu1 - cpu0);
  double percent = cpu / elapsed * 100;

  // Every node through a restore request at once.
  for (const char* a : {"3", "1\r", "y", "tetris.doc\r", "r\r"}) {
    for (auto& d : doors) d->Send(a);
    double quiet = Now() + 0.4;
    while (Now() < quiet)
      for (auto& d : doors) d->Pump(1);
  }
  double end = Now() + 10;
  size_t lines = 0;
  std::string log;
  while (Now() < end) {
    for (auto& d : doors) d->Pump(0);
    log = ReadFile(inst.dir + "/log.inf");
    lines = std::count(log.begin(), log.end(), '\n');
    if (lines >= static_cast<size_t>(count)) break;
    SleepFor(0.05);
  }
  size_t whole = 0;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("JOHN SMITH Restored tetris.doc  vol# 1 on ", 0) == 0 && l.size() == 62 && l.back() == '\r')
      ++whole;
  if (getenv("BENCH_VERBOSE")) {
    std::fprintf(stderr, "log.inf:\n%s\n", log.c_str());
    for (auto& d : doors)
      std::fprintf(stderr, "node sent (tail): %s\n",
                   d->out.substr(d->out.size() > 300 ? d->out.size() - 300 : 0).c_str());
  }
  for (auto& d : doors) {
    close(d->line);
    d->line = -1;
  }
  Row(std::to_string(count) + " doors: log.inf lines whole, none lost",
      std::to_string(whole) + " of " + std::to_string(count) + " (" + std::to_string(lines) + " lines)",
      std::to_string(count) + " of " + std::to_string(count), whole == static_cast<size_t>(count) && lines == whole);
  Row(std::to_string(count) + " idle doors: CPU together (" + Fmt("%.0f", elapsed) + " s)",
      Fmt("%.4f%%", percent), "< " + Fmt("%.3f", 0.002 * count) + "% (" + std::to_string(count) + " x 0.002%)",
      percent < 0.002 * count);
}

void Sigterm(int runs) {
  std::vector<double> ms;
  bool allWritten = true;
  for (int i = 0; i < runs; ++i) {
    Install inst(true);
    sync();  // what others left unwritten is not the door's to flush
    auto d = AtMenu(inst, Transport::Pty);
    d->Pump(100);
    struct stat before {}, after {};
    stat((inst.dir + "/DOOR.SYS").c_str(), &before);
    double t0 = Now();
    kill(d->pid, SIGTERM);
    if (!d->Exited(5)) Die("SIGTERM did not end the door");
    ms.push_back((Now() - t0) * 1000);
    if (getenv("BENCH_VERBOSE")) std::fprintf(stderr, "sigterm run %d: %.2f ms\n", i, ms.back());
    // The write-back replaces the file: a new inode, all 52 lines.
    std::string back = ReadFile(inst.dir + "/DOOR.SYS");
    stat((inst.dir + "/DOOR.SYS").c_str(), &after);
    bool written = after.st_ino != before.st_ino &&
                   std::count(back.begin(), back.end(), '\n') == 52 && WIFEXITED(d->status) &&
                   WEXITSTATUS(d->status) == 0;
    allWritten = allWritten && written;
  }
  std::sort(ms.begin(), ms.end());
  double worst = ms.back();
  Row("SIGTERM to exit, drop file written (worst of " + std::to_string(runs) + ")",
      Fmt("%.1f ms", worst) + (allWritten ? "" : ", drop file NOT written"), "<= 50 ms",
      worst <= 50 && allWritten);
}

// A chat line with no blank, typed by the sysop: the sixth run of `keys`
// keys must cost what the first did (the word-wrap check once scanned the
// whole answer on every key).
void Chat(int keys) {
  Install inst(false);
  auto d = AtMenu(inst, Transport::Local);
  d->Send("\x1b[21~");  // F10 on an xterm
  if (d->Until([&] { return d->consoleOut.find("CHAT active") != std::string::npos; }, 5) < 0)
    Die("no chat");
  int slave = open(ptsname(d->console), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) Die("the console's pty");
  fcntl(d->console, F_SETFL, fcntl(d->console, F_GETFL) | O_NONBLOCK);
  std::string letters;
  for (int i = 0; i < 4096; ++i) letters.push_back(static_cast<char>('a' + i % 26));
  // Types `count` keys, reading the screen meanwhile, until the door has
  // taken them all and is idle again; the door's CPU seconds for it.
  auto type = [&](int count) {
    double cpu0 = CpuSeconds(d->pid);
    size_t sent = 0;
    while (sent < static_cast<size_t>(count)) {
      size_t want = std::min(letters.size(), static_cast<size_t>(count) - sent);
      ssize_t n = write(d->console, letters.data(), want);
      if (n > 0) sent += static_cast<size_t>(n);
      d->Pump(n > 0 ? 0 : 1);
    }
    for (int queued = 1; queued > 0;) {
      d->Pump(5);
      if (ioctl(slave, FIONREAD, &queued) != 0) queued = 0;
    }
    for (double was = -1, now = CpuSeconds(d->pid); now != was; was = now, now = CpuSeconds(d->pid))
      d->Pump(50);
    return CpuSeconds(d->pid) - cpu0;
  };
  double first = type(keys);
  for (int i = 0; i < 4; ++i) type(keys);
  double sixth = type(keys);
  close(slave);
  double firstUs = first / keys * 1e6, sixthUs = sixth / keys * 1e6;
  Row("Chat line without a blank: CPU a key, first " + std::to_string(keys) + " keys",
      Fmt("%.2f us", firstUs), "", true);
  Row("Chat line without a blank: CPU a key, sixth " + std::to_string(keys) + " keys",
      Fmt("%.2f us", sixthUs), "<= 1.5 x the first", sixthUs <= 1.5 * firstUs);
}

// ------------------------------------------------------------ the door server

// A calling BBS's side of one rlogin call, and the door the harness started
// for it as systemd's Accept=yes would: the connection as descriptor 3.
struct RloginCall {
  int fd = -1;
  pid_t pid = -1;
  std::string name, out;
  bool answered = false, atMenu = false, ended = false;
};

void DoorServer(int count, double seconds) {
  Install inst(true, "-rlogin");
  WriteFile(inst.dir + "/REEL_41.BAT", "#!/bin/sh\nexit 0\n");
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_r("bench-password", "$6$bench$", data.get());
  if (!hash) Die("crypt");
  WriteFile(inst.dir + "/SERVER.CFG",
            "[server]\r\nnodes = " + std::to_string(count) +
                "\r\nallow = 127.0.0.0/8\r\ntemplate = DOOR.SYS.TPL\r\ncall-log = calls.log\r\n"
                "[bbs TAPE]\r\nname = Tape BBS\r\nsecret = " + std::string(hash) + "\r\n");
  chmod((inst.dir + "/SERVER.CFG").c_str(), 0600);  // it holds a BBS's hash: refused otherwise

  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener, count + 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Die("listen");

  std::vector<RloginCall> calls(count);
  for (int i = 0; i < count; ++i) {
    RloginCall& c = calls[i];
    char name[32];
    std::snprintf(name, sizeof name, "CALLER %03d", i + 1);
    c.name = name;
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Die("connect");
    int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) Die("accept");
    c.pid = fork();
    if (c.pid < 0) Die("fork");
    if (c.pid == 0) {
      setsid();
      if (chdir(inst.dir.c_str()) != 0) _exit(126);
      int high = fcntl(s, F_DUPFD_CLOEXEC, 100);
      int null = open("/dev/null", O_RDWR);
      int err = open("bench-stderr.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err, 2);
      dup2(high, 3);  // dup2 leaves FD_CLOEXEC off
      std::vector<std::string> args{g_door, "--line", "rlogin-fd:3", "--server", "SERVER.CFG"};
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(g_door.c_str(), argv.data());
      _exit(127);
    }
    close(s);
  }
  // Every login at once: the doors take their nodes side by side.
  for (RloginCall& c : calls) {
    std::string login = std::string(1, '\0') + "bench-password" + '\0' + "[TAPE]" + c.name + '\0' +
                        "ansi/38400" + '\0';
    if (write(c.fd, login.data(), login.size()) != static_cast<ssize_t>(login.size())) Die("login");
  }
  auto pump = [&](RloginCall& c) {
    if (c.ended) return;
    pollfd p{c.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    char buf[65536];
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n <= 0) {
      c.ended = true;
      return;
    }
    c.out.append(buf, static_cast<size_t>(n));
    if (!c.answered && c.out.find("\x1b[6n") != std::string::npos) {
      c.answered = true;
      (void)!write(c.fd, "\x1b[24;80R", 8);
    }
    c.atMenu = c.atMenu || MenuPromptAfter(c.out, 0);
  };
  size_t atMenu = 0;
  for (double end = Now() + 60; atMenu < calls.size() && Now() < end;) {
    atMenu = 0;
    for (RloginCall& c : calls) {
      pump(c);
      atMenu += c.atMenu;
    }
    SleepFor(0.002);
  }

  // Which node each call got: every node's drop file names its caller, and
  // every lock has a door of its own.
  std::set<std::string> named;
  for (int n = 1; n <= count; ++n) {
    std::string drop = ReadFile(inst.dir + "/nodes/" + std::to_string(n) + "/DOOR.SYS");
    std::istringstream lines(drop);
    std::string line;
    for (int i = 0; i < 10 && std::getline(lines, line); ++i) {
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) named.insert(line);
  }

  SleepFor(0.2);
  for (RloginCall& c : calls) pump(c);
  double cpu0 = 0;
  for (RloginCall& c : calls) cpu0 += CpuSeconds(c.pid);
  double t0 = Now();
  while (Now() - t0 < seconds) {
    for (RloginCall& c : calls) pump(c);
    SleepFor(0.05);
  }
  double elapsed = Now() - t0;
  double cpu1 = 0;
  long pss = 0, anon = 0;
  for (RloginCall& c : calls) {
    cpu1 += CpuSeconds(c.pid);
    pss += std::max(0L, StatusField("/proc/" + std::to_string(c.pid) + "/smaps_rollup", "Pss"));
    anon += std::max(0L, StatusField("/proc/" + std::to_string(c.pid) + "/status", "RssAnon"));
  }
  double perNode = std::max(0.0, cpu1 - cpu0) / elapsed * 100 / count;

  // Each caller leaves by the menu; the door writes back, logs and ends.
  for (RloginCall& c : calls)
    if (write(c.fd, "4", 1) != 1) c.ended = true;
  size_t ended = 0;
  for (double end = Now() + 60; ended < calls.size() && Now() < end;) {
    ended = 0;
    for (RloginCall& c : calls) {
      pump(c);
      ended += c.ended;
    }
    SleepFor(0.005);
  }
  size_t exited = 0;
  for (RloginCall& c : calls) {
    int st = 0;
    pid_t r = 0;
    for (double end = Now() + 10; (r = waitpid(c.pid, &st, WNOHANG)) == 0 && Now() < end;)
      SleepFor(0.01);
    if (r == c.pid && WIFEXITED(st) && WEXITSTATUS(st) == 0) {
      ++exited;
    } else if (r == 0) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, nullptr, 0);
    }
    close(c.fd);
  }

  // One whole line a call, each with its own node and caller.
  std::string log = ReadFile(inst.dir + "/calls.log");
  size_t lines = std::count(log.begin(), log.end(), '\n');
  std::set<int> nodes;
  std::set<std::string> callers;
  std::istringstream in(log);
  size_t whole = 0;
  for (std::string l; std::getline(in, l);) {
    size_t n = l.find(" node="), q = l.find(" caller=\""), e = l.find("\" terminal=\"ansi/38400\" call ended after ");
    if (l.find(" peer=\"127.0.0.1\" bbs=\"TAPE\" node=") == std::string::npos || n == std::string::npos ||
        q == std::string::npos || e == std::string::npos || l.substr(l.size() - 4) != " min")
      continue;
    ++whole;
    nodes.insert(std::atoi(l.c_str() + n + 6));
    callers.insert(l.substr(q + 9, e - q - 9));
  }
  if (getenv("BENCH_VERBOSE")) std::fprintf(stderr, "calls.log:\n%s\n", log.c_str());
  std::string n = std::to_string(count);
  Row(n + " rlogin calls at once: every call completes",
      std::to_string(atMenu) + " of " + n + " at the menu, " + std::to_string(exited) + " ended",
      n + " of " + n, atMenu == calls.size() && exited == calls.size());
  Row(n + " rlogin calls: nodes", std::to_string(named.size()) + " nodes, " +
      std::to_string(nodes.size()) + " in the log, none given twice", n + ", none twice",
      named.size() == calls.size() && nodes.size() == calls.size() && callers.size() == calls.size());
  Row(n + " rlogin calls: call-log lines whole, none lost",
      std::to_string(whole) + " of " + n + " (" + std::to_string(lines) + " lines)", n + " of " + n,
      whole == calls.size() && lines == whole);
  Row(n + " rlogin nodes idle: CPU per node (" + Fmt("%.0f", elapsed) + " s)", Fmt("%.5f%%", perNode),
      "< 0.002%, as one door", perNode < 0.002);
  Row(n + " rlogin nodes: memory per node, PSS / own (RssAnon)",
      Fmt("%.2f", pss / 1024.0 / count) + Fmt(" / %.2f MiB", anon / 1024.0 / count),
      "<= 2 MiB (one door's peak is above)", pss / count <= 2048);
}


// ------------------------------------------------------------ web callers

// One caller's connection, and the door the harness started for it as
// systemd's Accept=yes would: the connection as descriptor 3, a drop file
// of its own.
struct LineCall {
  int fd = -1;
  pid_t pid = -1;
  std::string drop, raw, text;  // what came, and what the door's messages held
  size_t framesAt = std::string::npos;
  bool answered = false, atMenu = false, ended = false;
};

struct ManyCallsResult {
  size_t atMenu = 0, exited = 0, writtenBack = 0;
  double cpuPerCall = 0;  // % of a core
  double pssMiB = 0, anonMiB = 0;  // per call
  double elapsed = 0;
};

// A masked frame, as a browser sends it.
std::string BrowserFrame(int opcode, const std::string& payload) {
  std::string f{static_cast<char>(0x80 | opcode), static_cast<char>(0x80 | payload.size())};
  const char mask[4] = {'\x11', '\x22', '\x33', '\x44'};
  f.append(mask, 4);
  for (size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
  return f;
}

// COUNT calls at once on `line` ("websocket-fd:3" or "rlogin-fd:3"), each
// to its menu, idle for `seconds`, then each leaving by the menu.
ManyCallsResult ManyCalls(const std::string& line, int count, double seconds) {
  const bool web = line.rfind("websocket", 0) == 0;
  Install inst(true, web ? "-web" : "-rlogin-plain");
  std::string config = ReadFile(inst.dir + "/REELVAULT.CFG");
  config = config.substr(config.find("\r\n"));
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener, count + 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Die("listen");

  std::vector<LineCall> calls(count);
  for (int i = 0; i < count; ++i) {
    LineCall& c = calls[i];
    std::string node = inst.dir + "/calls/" + std::to_string(i + 1);
    fs::create_directories(node);
    c.drop = node + "/DOOR.SYS";
    WriteFile(c.drop, inst.doorSys);
    WriteFile(node + "/CALL.CFG", c.drop + config);
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Die("connect");
    int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) Die("accept");
    c.pid = fork();
    if (c.pid < 0) Die("fork");
    if (c.pid == 0) {
      setsid();
      if (chdir(inst.dir.c_str()) != 0) _exit(126);
      int high = fcntl(s, F_DUPFD_CLOEXEC, 100);
      int null = open("/dev/null", O_RDWR);
      int err = open("bench-stderr.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err, 2);
      dup2(high, 3);  // dup2 leaves FD_CLOEXEC off
      std::vector<std::string> args{g_door, "--line", line, "--console", "none", node + "/CALL.CFG"};
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(g_door.c_str(), argv.data());
      _exit(127);
    }
    close(s);
  }
  close(listener);
  auto send = [](LineCall& c, const std::string& keys) {
    if (c.ended) return;
    if (write(c.fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) c.ended = true;
  };
  auto key = [&](LineCall& c, const std::string& keys) { send(c, web ? BrowserFrame(1, keys) : keys); };
  for (LineCall& c : calls) {
    if (web)
      send(c, "GET /call HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    else
      send(c, std::string(1, '\0') + "guest" + '\0' + "guest" + '\0' + "ansi/38400" + '\0');
  }
  auto pump = [&](LineCall& c) {
    if (c.ended) return;
    pollfd p{c.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    char buf[65536];
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n <= 0) {
      c.ended = true;
      return;
    }
    c.raw.append(buf, static_cast<size_t>(n));
    if (!web) {
      c.text = c.raw;
    } else {
      if (c.framesAt == std::string::npos) {
        size_t end = c.raw.find("\r\n\r\n");
        if (end != std::string::npos) c.framesAt = end + 4;
      }
      while (c.framesAt != std::string::npos && c.raw.size() >= c.framesAt + 2) {
        size_t at = c.framesAt, size = static_cast<unsigned char>(c.raw[at + 1]) & 0x7f, head = 2;
        if (size == 126) {
          if (c.raw.size() < at + 4) break;
          size = static_cast<unsigned char>(c.raw[at + 2]) << 8 | static_cast<unsigned char>(c.raw[at + 3]);
          head = 4;
        } else if (size == 127) {
          if (c.raw.size() < at + 10) break;
          size = 0;
          for (int i = 2; i < 10; ++i) size = size << 8 | static_cast<unsigned char>(c.raw[at + i]);
          head = 10;
        }
        if (c.raw.size() < at + head + size) break;
        c.text.append(c.raw, at + head, size);
        c.framesAt = at + head + size;
      }
    }
    if (!c.answered && c.text.find("\x1b[6n") != std::string::npos) {
      c.answered = true;
      key(c, "\x1b[24;80R");
    }
    c.atMenu = c.atMenu || MenuPromptAfter(c.text, 0);
  };
  ManyCallsResult r;
  for (double end = Now() + 60; r.atMenu < calls.size() && Now() < end;) {
    r.atMenu = 0;
    for (LineCall& c : calls) {
      pump(c);
      r.atMenu += c.atMenu;
    }
    SleepFor(0.002);
  }

  SleepFor(0.2);
  for (LineCall& c : calls) pump(c);
  double cpu0 = 0;
  for (LineCall& c : calls) cpu0 += CpuSeconds(c.pid);
  double t0 = Now();
  while (Now() - t0 < seconds) {
    for (LineCall& c : calls) pump(c);
    SleepFor(0.05);
  }
  r.elapsed = Now() - t0;
  double cpu1 = 0;
  long pss = 0, anon = 0;
  for (LineCall& c : calls) {
    cpu1 += CpuSeconds(c.pid);
    pss += std::max(0L, StatusField("/proc/" + std::to_string(c.pid) + "/smaps_rollup", "Pss"));
    anon += std::max(0L, StatusField("/proc/" + std::to_string(c.pid) + "/status", "RssAnon"));
  }
  r.cpuPerCall = std::max(0.0, cpu1 - cpu0) / r.elapsed * 100 / count;
  r.pssMiB = pss / 1024.0 / count;
  r.anonMiB = anon / 1024.0 / count;

  for (LineCall& c : calls) key(c, "4");
  for (double end = Now() + 60; Now() < end;) {
    size_t ended = 0;
    for (LineCall& c : calls) {
      pump(c);
      ended += c.ended;
    }
    if (ended == calls.size()) break;
    SleepFor(0.005);
  }
  for (LineCall& c : calls) {
    int st = 0;
    pid_t w = 0;
    for (double end = Now() + 10; (w = waitpid(c.pid, &st, WNOHANG)) == 0 && Now() < end;) SleepFor(0.01);
    if (w == c.pid && WIFEXITED(st) && WEXITSTATUS(st) == 0) {
      ++r.exited;
    } else if (w == 0) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, nullptr, 0);
    }
    close(c.fd);
    if (ReadFile(c.drop) != inst.doorSys) ++r.writtenBack;
  }
  return r;
}

void WebCallers(int count, double seconds) {
  // One after the other: each set's figures are its own doors'.
  ManyCallsResult web = ManyCalls("websocket-fd:3", count, seconds);
  ManyCallsResult rlogin = ManyCalls("rlogin-fd:3", count, seconds);
  std::string n = std::to_string(count);
  bool all = web.atMenu == static_cast<size_t>(count) && web.exited == web.atMenu &&
             web.writtenBack == web.atMenu;
  Row(n + " web calls at once: at the menu, ended, drop files written back",
      std::to_string(web.atMenu) + ", " + std::to_string(web.exited) + ", " + std::to_string(web.writtenBack) +
          " of " + n + " (rlogin " + std::to_string(rlogin.atMenu) + ", " + std::to_string(rlogin.exited) +
          ", " + std::to_string(rlogin.writtenBack) + ")",
      n + " of " + n, all);
  Row(n + " web calls idle: CPU per call (" + Fmt("%.0f", web.elapsed) + " s)",
      Fmt("%.5f%%", web.cpuPerCall) + Fmt(" (rlogin %.5f%%)", rlogin.cpuPerCall), "< 0.002%, as one door",
      web.cpuPerCall < 0.002);
  Row(n + " web calls: memory per call, PSS / own (RssAnon)",
      Fmt("%.2f", web.pssMiB) + Fmt(" / %.2f MiB", web.anonMiB) + Fmt(" (rlogin %.2f", rlogin.pssMiB) +
          Fmt(" / %.2f MiB)", rlogin.anonMiB),
      "<= 2 MiB", web.pssMiB <= 2);
}


// What a refusal costs the door server with 8 BBSes listed: from the login
// sent to the refusal's line, for a tag no BBS has and for a known tag with
// a wrong password. Both check one password hash, so neither tells which
// BBSes exist.
void Refusals(int runs) {
  Install inst(true, "-refusals");
  std::string config = "[server]\r\nallow = 127.0.0.0/8\r\ntemplate = DOOR.SYS.TPL\r\ncall-log = calls.log\r\n";
  auto data = std::make_unique<crypt_data>();
  for (int i = 1; i <= 8; ++i) {
    std::string setting = "$6$bench" + std::to_string(i) + "$";
    const char* hash = crypt_r(("password-" + std::to_string(i)).c_str(), setting.c_str(), data.get());
    if (!hash) Die("crypt");
    config += "[bbs BBS" + std::to_string(i) + "]\r\nsecret = " + hash + "\r\n";
  }
  WriteFile(inst.dir + "/SERVER.CFG", config);
  chmod((inst.dir + "/SERVER.CFG").c_str(), 0600);
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Die("listen");
  auto refusal = [&](const std::string& user) {
    int pair[2] = {socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), -1};
    if (connect(pair[0], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Die("connect");
    pair[1] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (pair[1] < 0) Die("accept");
    std::string login = std::string(1, '\0') + "wrong-password" + '\0' + user + '\0' + "ansi" + '\0';
    double t0 = Now();
    pid_t pid = fork();
    if (pid < 0) Die("fork");
    if (pid == 0) {
      if (chdir(inst.dir.c_str()) != 0) _exit(126);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      dup2(pair[1], 3);
      std::vector<std::string> args{g_door, "--line", "rlogin-fd:3", "--server", "SERVER.CFG"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(g_door.c_str(), argv.data());
      _exit(127);
    }
    close(pair[1]);
    if (write(pair[0], login.data(), login.size()) != static_cast<ssize_t>(login.size())) Die("login");
    std::string out;
    char buf[512];
    for (double end = Now() + 10; out.find('\n') == std::string::npos && Now() < end;) {
      pollfd p{pair[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = read(pair[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    double took = Now() - t0;
    close(pair[0]);
    waitpid(pid, nullptr, 0);
    if (out.find("not known here") == std::string::npos) Die("no refusal: " + out);
    return took;
  };
  std::vector<double> unknown, wrong;
  for (int i = 0; i < runs; ++i) {
    unknown.push_back(refusal("[NOPE]JOHN SMITH"));
    wrong.push_back(refusal("[BBS5]JOHN SMITH"));
  }
  close(listener);
  double u = Median(unknown) * 1000, w = Median(wrong) * 1000;
  Row("Door server, 8 BBSes: refusal of an unknown tag, median of " + std::to_string(runs),
      Fmt("%.2f ms", u), "reference", true);
  Row("Door server, 8 BBSes: refusal of a wrong password, median of " + std::to_string(runs),
      Fmt("%.2f ms", w), "within 25% of the unknown tag's", w <= 1.25 * u && u <= 1.25 * w);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_harness DOOR EXAMPLES_BBS SUBCOMMAND [ARGS]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  g_door = fs::absolute(argv[1]).string();
  g_examples = fs::absolute(argv[2]).string();
  std::string cmd = argv[3];
  auto arg = [&](int i, const char* dflt) { return argc > 3 + i ? std::string(argv[3 + i]) : std::string(dflt); };
  if (cmd == "idle") Idle(arg(1, "remote") == "remote", std::stod(arg(2, "60")));
  else if (cmd == "echo") Echo(arg(1, "pty") == "pty" ? Transport::Pty : Transport::Stream, std::stoi(arg(2, "10000")));
  else if (cmd == "syscalls") Syscalls(std::stoi(arg(1, "1000")));
  else if (cmd == "footprint") Footprint(std::stoi(arg(1, "64")));
  else if (cmd == "startup") Startup(std::stoi(arg(1, "10")));
  else if (cmd == "screen") Screen();
  else if (cmd == "floor") Floor(std::stoi(arg(1, "10")));
  else if (cmd == "memory") Memory(std::stod(arg(1, "1024")), std::stoi(arg(2, "5")));
  else if (cmd == "nodes") Nodes(std::stoi(arg(1, "64")), std::stod(arg(2, "60")));
  else if (cmd == "sigterm") Sigterm(std::stoi(arg(1, "10")));
  else if (cmd == "chat") Chat(std::stoi(arg(1, "50000")));
  else if (cmd == "kit") Kit(std::stoi(arg(1, "20")), std::stoi(arg(2, "9")), std::stoi(arg(3, "64")));
  else if (cmd == "rlogin") DoorServer(std::stoi(arg(1, "256")), std::stod(arg(2, "60")));
  else if (cmd == "web") WebCallers(std::stoi(arg(1, "64")), std::stod(arg(2, "60")));
  else if (cmd == "refusals") Refusals(std::stoi(arg(1, "20")));
  else Die("unknown subcommand " + cmd);
  return 0;
}
