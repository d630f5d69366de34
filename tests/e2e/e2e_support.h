// Shared by the whole-door tests: the real reelvault program with its
// caller on a pseudo-terminal, its clock sped up by libfaketime, tmux as the
// sysop's terminal, scratch copies of a BBS directory.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/testkit/caller_terminal.h"
#include "pc/cp437.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Safety nets against a hung door, not measures of speed.
constexpr Seconds kGiveUp{20};

// The door's clock: it starts here and runs ten times as fast.
constexpr const char* kFakeStart = "2026-12-23 10:00:50";
constexpr int kFakeStartSecond = 50;  // of the minute 10:00
constexpr double kFastRate = 10;

inline void Pause() {
  timespec ts{0, 10 * 1000 * 1000};
  nanosleep(&ts, nullptr);
}

inline double SecondsSince(Clock::time_point t) { return Seconds(Clock::now() - t).count(); }

// Waits until `done` holds or the time is up; tells which.
inline bool WaitFor(const std::function<bool()>& done, Seconds limit = kGiveUp) {
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  while (!done()) {
    if (Clock::now() >= end) return false;
    Pause();
  }
  return true;
}

// ---------------------------------------------------------------- files

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The lines of a DOS text file; `crlf` false when any line does not end in
// CR LF (a last line without an end included).
inline std::vector<std::string> CrLfLines(const std::string& text, bool* crlf = nullptr) {
  std::vector<std::string> lines;
  bool all = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (nl == std::string::npos || line.empty() || line.back() != '\r') all = false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\r') != std::string::npos) all = false;
    lines.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  if (crlf) *crlf = all;
  return lines;
}

inline std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// A scratch directory that goes however the test ends.
struct ScratchDir {
  fs::path path;
  explicit ScratchDir(const std::string& tag) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/reelvault-" + tag + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path = buf.data();
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

// The example BBS directory, as the demo sets it up.
inline void CopyExampleBbs(const fs::path& to) {
  fs::copy(fs::path(EXAMPLES_DIR) / "bbs", to,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // What a demo run in place may have left there.
  for (const char* left : {"download", "log.inf", "KESTREL.ERR"}) fs::remove_all(to / left);
}

// Line 1 of a configuration file (the drop file's path) replaced.
inline void NameDropFile(const fs::path& cfg, const std::string& dropPath) {
  std::vector<std::string> lines = CrLfLines(ReadFile(cfg));
  lines.at(0) = dropPath;
  WriteFile(cfg, JoinCrLf(lines));
}

// The caller comes in on COM1: a remote call, which --line stdio serves.
inline void MakeRemote(const fs::path& doorSys) {
  std::vector<std::string> lines = CrLfLines(ReadFile(doorSys));
  lines.at(0) = "COM1:";
  WriteFile(doorSys, JoinCrLf(lines));
}

// The commands of a document's first sh block that holds `marker`, each
// line continued by a backslash joined to the next, comments dropped.
inline std::vector<std::string> DocCommands(const fs::path& doc, const std::string& marker) {
  std::istringstream readme(ReadFile(doc));
  std::vector<std::string> block;
  bool in = false;
  for (std::string line; std::getline(readme, line);) {
    std::string bare = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (!in && bare == "```sh") {
      in = true;
      block.clear();
    } else if (in && bare == "```") {
      in = false;
      bool found = false;
      for (const std::string& l : block) found = found || l.find(marker) != std::string::npos;
      if (found) break;
      block.clear();
    } else if (in) {
      block.push_back(bare);
    }
  }
  std::vector<std::string> commands;
  std::string pending;
  for (std::string l : block) {
    if (size_t hash = l.find(" #"); hash != std::string::npos) l.erase(hash);
    l.erase(l.find_last_not_of(' ') + 1);
    if (!l.empty() && l.back() == '\\') {
      pending += l.substr(0, l.size() - 1);
      continue;
    }
    commands.push_back(pending + l);
    pending.clear();
  }
  return commands;
}

// What a process has mapped, from /proc/PID/maps: each file by name (the
// program `program` as "PROGRAM") and the kernel's named regions as they are.
inline std::set<std::string> MappedNames(pid_t pid, const std::string& program) {
  std::string self = fs::canonical(program).string();
  std::set<std::string> names;
  std::istringstream maps(ReadFile("/proc/" + std::to_string(pid) + "/maps"));
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, path);
    if (path.empty()) continue;  // anonymous memory
    if (path == self) names.insert("PROGRAM");
    else names.insert(path[0] == '/' ? path.substr(path.rfind('/') + 1) : path);
  }
  return names;
}

// A library's file under its soname: libz.so.1 is libz.so.1.2.13.
inline bool IsLibrary(const std::string& file, const std::string& soname) {
  return file.rfind(soname, 0) == 0 && (file.size() == soname.size() || file[soname.size()] == '.');
}

// The kernel's own regions: [heap], [stack], [vdso], [vvar] and its parts.
inline bool KernelRegion(const std::string& name) {
  for (const char* region : {"[heap]", "[stack]", "[vdso]", "[vsyscall]", "[vvar"})
    if (name.rfind(region, 0) == 0) return true;
  return false;
}

// What `pid` maps beyond the program, the C library, the loader, the
// kernel's regions and the libraries `also` (by soname).
inline std::vector<std::string> MappedBeyond(pid_t pid, const std::string& program,
                                             const std::vector<std::string>& also = {}) {
  std::vector<std::string> allowed{"libc.so.6", "ld-linux-x86-64.so.2"};
  allowed.insert(allowed.end(), also.begin(), also.end());
  std::vector<std::string> beyond;
  for (const std::string& name : MappedNames(pid, program)) {
    bool ok = name == "PROGRAM" || KernelRegion(name);
    for (const std::string& lib : allowed) ok = ok || IsLibrary(name, lib);
    if (!ok) beyond.push_back(name);
  }
  return beyond;
}

// ---------------------------------------------------------------- programs

// What a descriptor gives until its end (a child's output), which it closes.
inline std::string ReadToEnd(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

struct Output {
  int status = -1;
  std::string text;
};

// `capture` false for a command that may leave a daemon holding its output.
inline Output RunProgram(std::vector<std::string> args, bool capture = true) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(capture ? out[1] : devNull, 1);
    dup2(devNull, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  Output o;
  o.text = ReadToEnd(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

// The preload library of libfaketime; empty when it is not installed.
// libfaketime names a shared-memory segment after each process and refuses
// to start where one is left: a door killed by a test leaves its own, and
// a later process given the same pid fails at once. The segments of
// processes that are gone are removed before a door is started.
inline void ForgetDeadFaketimeSegments() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/dev/shm", ec)) {
    std::string name = e.path().filename().string();
    for (const char* prefix : {"faketime_shm_", "sem.faketime_sem_"}) {
      std::string p = prefix;
      if (name.rfind(p, 0) != 0) continue;
      long pid = std::strtol(name.c_str() + p.size(), nullptr, 10);
      if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        fs::remove(e.path(), ec);
    }
  }
}

inline std::string FaketimeLibrary() {
  ForgetDeadFaketimeSegments();
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
                          "/usr/lib/i386-linux-gnu", "/usr/lib64", "/usr/lib", "/usr/local/lib"}) {
    fs::path p = fs::path(dir) / "faketime" / "libfaketimeMT.so.1";
    if (access(p.c_str(), R_OK) == 0) return p.string();
  }
  return "";
}

inline bool HaveTmux() { return RunProgram({"tmux", "-V"}).status == 0; }

// A figure of /proc/PID/status in kB ("VmRSS", "VmHWM"), -1 when not there.
inline long ProcStatusKb(pid_t pid, const std::string& field) {
  std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find(field + ":");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + field.size() + 1);
}

// The settings that run the door: its clock from `start` at `rate`, UTC,
// /bin/sh as the command interpreter, a shell prompt tests can find.
inline std::vector<std::string> DoorSettings(double rate, const std::string& start = kFakeStart) {
  std::string speed = rate == 1 ? "" : " x" + std::to_string(static_cast<int>(rate));
  return {"LD_PRELOAD=" + FaketimeLibrary(), "FAKETIME=@" + start + speed,
          "TZ=UTC", "LANG=C", "SHELL=/bin/sh", "PS1=door-shell> ", "TERM=tmux-256color"};
}

// The door's environment: the test's own, less what would change the door
// (COMSPEC, ENV, a libfaketime setting of the test's), with `settings` over it.
inline std::vector<std::string> DoorEnvironment(const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    std::string name = kv.substr(0, kv.find('='));
    if (name == "COMSPEC" || name == "ENV" || name.rfind("FAKETIME", 0) == 0) continue;
    bool replaced = false;
    for (const std::string& s : settings) replaced = replaced || s.substr(0, s.find('=')) == name;
    if (!replaced) env.push_back(kv);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

// An argument or environment vector for execve; `strings` must outlive it.
inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// ---------------------------------------------------------------- the caller

// The caller's terminal: what the door sent, and the screen it makes (the
// test kit's emulator, read as the caller reads it).
class CallerScreen : public kestrel::testkit::CallerTerminal {
 public:
  explicit CallerScreen(int rows = 25, int cols = 80) : CallerTerminal(rows, cols) {}
  void Feed(const std::string& bytes) { (void)Input(bytes); }
  // The row as UTF-8, trailing blanks dropped.
  std::string Row(int row) const { return RowUtf8(row); }
};

// The door with its caller's line on the standard streams, a pseudo-terminal
// whose far end the test holds: what a native Linux BBS does. The door is
// reelvault unless `program` names another.
class PtyDoor {
 public:
  PtyDoor(const fs::path& dir, const std::vector<std::string>& args,
          const std::vector<std::string>& moreSettings = {},
          const std::string& program = REELVAULT_BIN) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> settings = DoorSettings(kFastRate);
    settings.insert(settings.end(), moreSettings.begin(), moreSettings.end());
    std::vector<std::string> env = DoorEnvironment(settings);
    std::vector<char*> cargv = Pointers(argv), cenv = Pointers(env);

    termios t{};
    t.c_iflag = ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD;
    t.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    t.c_cc[VMIN] = 1;
    cfsetspeed(&t, B38400);
    winsize ws{25, 80, 0, 0};
    spawned_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, &t, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(125);
      execve(cargv[0], cargv.data(), cenv.data());
      _exit(126);
    }
    EXPECT_GT(pid_, 0) << "forkpty: " << std::strerror(errno);
    // Kept from later children (tmux): one holding the master would keep
    // the line up after the test hangs up.
    if (master_ >= 0) fcntl(master_, F_SETFD, FD_CLOEXEC);
  }
  ~PtyDoor() {
    if (master_ >= 0) close(master_);
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  PtyDoor(const PtyDoor&) = delete;
  PtyDoor& operator=(const PtyDoor&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }

  void Send(const std::string& s) {
    ASSERT_GE(master_, 0);
    ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }

  // As much of `s` as the line takes now, reading nothing; the count.
  size_t Offer(const std::string& s) {
    if (master_ < 0) return 0;
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    ssize_t n = write(master_, s.data(), s.size());
    fcntl(master_, F_SETFL, flags);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

  // Waits for `want` after the last thing waited for; true when it came.
  bool Await(const std::string& want, Seconds limit = kGiveUp) {
    bool found = WaitFor(
        [&] {
          Read(0);
          return out_.find(want, mark_) != std::string::npos;
        },
        limit);
    if (found) mark_ = out_.find(want, mark_) + want.size();
    return found;
  }
  // Waits until the caller's screen shows `text` somewhere.
  bool AwaitScreen(const std::string& text, Seconds limit = kGiveUp) {
    return WaitFor(
        [&] {
          Read(0);
          return screen_.Shows(text);
        },
        limit);
  }

  // Answers the terminal probe at once, as an ANSI terminal does.
  bool AnswerProbe() {
    if (!Await("\x1b[6n")) return false;
    probed_ = Clock::now();
    Send("\x1b[1;1R");
    return true;
  }

  // The carrier drops: the far end of the line goes away.
  void HangUp() {
    Read(0);
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // The exit code, 128 + signal for a signal, -1 when it did not end in time.
  int Exit(Seconds limit = kGiveUp) {
    int status = 0;
    bool ended = WaitFor(
        [&] {
          Read(0);
          return waitpid(pid_, &status, WNOHANG) == pid_;
        },
        limit);
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    ended_ = Clock::now();
    Read(0);  // what was still on its way
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& Out() {
    Read(0);
    return out_;
  }
  const CallerScreen& Screen() {
    Read(0);
    return screen_;
  }

  // How far the door's clock has run at least, in its own seconds: it
  // started before its probe came.
  double FakeElapsedAtLeast() const { return kFastRate * SecondsSince(probed_); }
  // Until the door's clock has certainly passed `second` (counted from 10:00:00).
  bool AwaitFakeSecond(int second) {
    double wanted = 60.0 * (second / 60) + second % 60 - kFakeStartSecond;
    return WaitFor([&] { return FakeElapsedAtLeast() >= wanted; });
  }
  // True when the door certainly started within the minute 10:00.
  bool StartedInFirstMinute() const {
    return kFastRate * Seconds(probed_ - spawned_).count() < 60 - kFakeStartSecond;
  }
  // True when the door's clock had certainly not reached `second` (counted
  // from 10:00:00) when it ended.
  bool EndedBefore(int second) const {
    return kFastRate * Seconds(ended_ - spawned_).count() < second - kFakeStartSecond;
  }

 private:
  void Read(int timeoutMs) {
    while (master_ >= 0) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;  // EIO once the door has gone
      std::string bytes(buf, static_cast<size_t>(n));
      out_ += bytes;
      screen_.Feed(bytes);
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_;
  size_t mark_ = 0;
  CallerScreen screen_;
  Clock::time_point spawned_, probed_, ended_;
};

// ---------------------------------------------------------------- tmux

// A tmux server of the test's own, with one 80x25 session; panes stay after
// their program ends so that its exit status can be read.
class Tmux {
 public:
  Tmux() : socket_("reelvault-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {}
  ~Tmux() { Run({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  Output Run(std::vector<std::string> args) {
    // The server that new-session starts would hold a captured output open.
    bool capture = args[0] != "new-session";
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return RunProgram(args, capture);
  }

  // Starts `command` in the session's pane, in `dir`.
  bool Start(const fs::path& dir, const std::vector<std::string>& command) {
    std::vector<std::string> args{"new-session", "-d", "-x", "80", "-y", "25", "-c", dir.string()};
    args.insert(args.end(), command.begin(), command.end());
    args.insert(args.end(), {";", "set-option", "-g", "remain-on-exit", "on"});
    return Run(args).status == 0;
  }
  // The door in the pane, started the way a sysop types it.
  bool StartDoor(const fs::path& dir, const std::vector<std::string>& args, double rate,
                 const std::string& start = kFakeStart) {
    std::vector<std::string> command{"env", "-u", "COMSPEC", "-u", "ENV"};
    for (const std::string& s : DoorSettings(rate, start)) command.push_back(s);
    command.push_back(REELVAULT_BIN);
    command.insert(command.end(), args.begin(), args.end());
    return Start(dir, command);
  }

  std::string Pane() { return Run({"capture-pane", "-p"}).text; }
  // From now on everything written to the pane is also appended to `file`.
  bool Record(const fs::path& file) {
    return Run({"pipe-pane", "-o", "cat >> '" + file.string() + "'"}).status == 0;
  }
  std::string PaneTty() {
    std::string tty = Run({"display", "-p", "#{pane_tty}"}).text;
    return tty.erase(tty.find_last_not_of("\n") + 1);
  }
  // Waits until the pane passes `ok`; `pane` gets the last capture.
  bool AwaitPane(const std::function<bool(const std::string&)>& ok, std::string* pane = nullptr,
                 Seconds limit = kGiveUp) {
    std::string last;
    bool done = WaitFor(
        [&] {
          last = Pane();
          return ok(last);
        },
        limit);
    if (pane) *pane = last;
    return done;
  }
  bool AwaitText(const std::string& text, std::string* pane = nullptr) {
    return AwaitPane([&](const std::string& p) { return p.find(text) != std::string::npos; },
                     pane);
  }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(Run(args).status, 0);
  }
  void Type(const std::string& literal) { ASSERT_EQ(Run({"send-keys", "-l", literal}).status, 0); }

  // The exit status of the pane's program once it has ended.
  std::optional<int> DeadStatus() {
    std::string s = Run({"display", "-p", "#{pane_dead} #{pane_dead_status}"}).text;
    if (s.rfind("1 ", 0) != 0) return std::nullopt;
    return std::atoi(s.c_str() + 2);
  }
  std::optional<int> AwaitExit() {
    std::optional<int> status;
    WaitFor([&] { return (status = DeadStatus()).has_value(); });
    return status;
  }

  // Row `row` (1-based) of a capture.
  static std::string Row(const std::string& pane, int row) {
    size_t start = 0;
    for (int r = 1; r < row && start != std::string::npos; ++r) {
      start = pane.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    return pane.substr(start, pane.find('\n', start) - start);
  }
  // Columns `from` to `to` (1-based) of a row, counted in characters.
  static std::string Columns(const std::string& row, int from, int to) {
    std::string out;
    int col = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++col;
      if (col >= from && col <= to) out += row[i];
    }
    for (int c = std::max(col + 1, from); c <= to; ++c) out += ' ';  // trailing blanks are not captured
    return out;
  }

 private:
  std::string socket_;
  static inline int count_ = 0;
};

}  // namespace e2e
