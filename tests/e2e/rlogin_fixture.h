// Shared by the rlogin tests: the door behind systemd-socket-activate (one
// door a connection, the socket as descriptor 3, as a socket unit with
// Accept=yes gives it), a scripted rlogin client, and the node locks.
#pragma once
#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>

#include <memory>

#include "e2e/line_fixture.h"

namespace rlogintest {

using namespace linetest;

inline bool HaveProgram(const std::string& name) {
  return RunProgram({"sh", "-c", "command -v " + name}).status == 0;
}

// A port nothing listens on just now.
inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// crypt(3) of a password, as `openssl passwd -6` makes it.
inline std::string Sha512Crypt(const std::string& password) {
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_r(password.c_str(), "$6$e2e.salt$", data.get());
  return hash ? hash : "";
}

// A listener in `dir` that starts `command` for every connection, in a
// process group of its own, which goes with it (the doors too). Its output
// and the doors' standard error are in `log` in `dir`.
class Launcher {
 public:
  Launcher(const fs::path& dir, const std::vector<std::string>& command, const std::string& ready,
           const std::string& log = "launcher.log")
      : log_(dir / log) {
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int devNull = open("/dev/null", O_RDWR);
      int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(devNull, 0);
      dup2(out, 1);
      dup2(out, 2);
      if (chdir(dir.c_str()) != 0) _exit(125);
      execvp(argv[0], argv.data());
      _exit(126);
    }
    ready_ = WaitFor([&] { return Log().find(ready) != std::string::npos; });
  }
  ~Launcher() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    if (!WaitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, Seconds(5))) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    kill(-pid_, SIGKILL);  // a door still running
  }
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  bool Ready() const { return ready_; }
  std::string Log() const { return ReadFile(log_); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// systemd-socket-activate on a loopback port, running the door with
// `doorArgs` and the settings of the e2e doors for every connection.
inline std::unique_ptr<Launcher> SocketActivate(const fs::path& dir, int port,
                                                const std::vector<std::string>& doorArgs) {
  std::string address = "127.0.0.1:" + std::to_string(port);
  std::vector<std::string> command{"systemd-socket-activate", "-l", address, "--accept",
                                   "/usr/bin/env"};
  for (const std::string& s : FastDoor()) command.push_back(s);
  command.push_back(REELVAULT_BIN);
  command.insert(command.end(), doorArgs.begin(), doorArgs.end());
  return std::make_unique<Launcher>(dir, command, "Listening on " + address);
}

// A BBS's rlogin gateway, scripted: it connects, sends the login, and reads
// what the door sends into a terminal of its own.
class RloginCaller {
 public:
  explicit RloginCaller(int port) {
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
  ~RloginCaller() { HangUp(); }
  RloginCaller(const RloginCaller&) = delete;
  RloginCaller& operator=(const RloginCaller&) = delete;

  static std::string Login(const std::string& client, const std::string& server,
                           const std::string& terminal) {
    std::string nul(1, '\0');
    return nul + client + nul + server + nul + terminal + nul;
  }

  void Send(const std::string& bytes) {
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Waits for `want` after the last thing waited for.
  bool Await(const std::string& want, Seconds limit = kGiveUp) {
    bool found = WaitFor(
        [&] {
          Read();
          return out_.find(want, mark_) != std::string::npos;
        },
        limit);
    if (found) mark_ = out_.find(want, mark_) + want.size();
    return found;
  }
  bool AwaitScreen(const std::string& text, Seconds limit = kGiveUp) {
    return WaitFor(
        [&] {
          Read();
          return screen_.Shows(text);
        },
        limit);
  }
  // Until the door closes the connection: true when it did.
  bool AwaitEnd(Seconds limit = kGiveUp) {
    return WaitFor(
        [&] {
          Read();
          return ended_;
        },
        limit);
  }
  // The next byte alone, -1 when none came in time: urgent data is lost
  // once a read goes past it, and it follows the login's answer.
  int ReadOne(Seconds limit = kGiveUp) {
    int got = -1;
    WaitFor(
        [&] {
          pollfd p{fd_, POLLIN, 0};
          unsigned char b = 0;
          if (poll(&p, 1, 10) > 0 && read(fd_, &b, 1) == 1) {
            got = b;
            out_.push_back(static_cast<char>(b));
            screen_.Feed(std::string(1, static_cast<char>(b)));
          }
          return got >= 0;
        },
        limit);
    return got;
  }
  // The byte the door sent as urgent data, -1 when none came in time.
  int AwaitUrgent(Seconds limit = kGiveUp) {
    int got = -1;
    WaitFor(
        [&] {
          pollfd p{fd_, POLLPRI, 0};
          if (poll(&p, 1, 10) > 0 && (p.revents & POLLPRI)) {
            unsigned char b = 0;
            if (recv(fd_, &b, 1, MSG_OOB) == 1) got = b;
          }
          return got >= 0;
        },
        limit);
    return got;
  }
  // The ANSI probe answered as a terminal does.
  bool AnswerProbe() {
    if (!Await("\x1b[6n")) return false;
    Send("\x1b[24;80R");
    return true;
  }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  const std::string& Out() {
    Read();
    return out_;
  }
  const CallerScreen& Screen() {
    Read();
    return screen_;
  }

 private:
  void Read() {
    while (fd_ >= 0 && !ended_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) {
        ended_ = true;
        return;
      }
      std::string bytes(buf, static_cast<size_t>(n));
      out_ += bytes;
      screen_.Feed(bytes);
    }
  }

  int fd_ = -1;
  std::string out_;
  size_t mark_ = 0;
  bool ended_ = false;
  CallerScreen screen_;
};

// Whether a process holds the lock on `path` (another's, since each open
// of the file is a lock of its own).
inline bool LockHeld(const fs::path& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

// The process that holds the lock on `path`, from /proc/locks; -1 for none.
inline pid_t LockHolder(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  std::istringstream locks(ReadFile("/proc/locks"));
  for (std::string line; std::getline(locks, line);) {
    std::istringstream f(line);
    std::string n, kind, mode, rw, pid, where;
    f >> n >> kind >> mode >> rw >> pid >> where;
    if (kind != "FLOCK") continue;
    if (where.substr(where.rfind(':') + 1) == std::to_string(st.st_ino)) return std::stoi(pid);
  }
  return -1;
}

inline size_t CountLines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace rlogintest
