// Shared by the caller's-line tests: the real door started with its line on
// descriptors the test chooses (a socket accepted on loopback, a pty, a
// descriptor number of the BBS's choice), and a listener to accept on.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>

#include "e2e/e2e_support.h"

namespace linetest {

using namespace e2e;

// A drop file (or anything the door writes back) dated long ago, so that a
// write-back shows as a new date whatever the bytes.
inline void Age(const fs::path& file) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
}
inline bool WrittenSince(const fs::path& file, fs::file_time_type before) {
  return fs::exists(file) && fs::last_write_time(file) > before;
}

// The door's environment: its clock ten times as fast when libfaketime is
// there (the title's probe and the leaving screens wait on it), else as is.
inline std::vector<std::string> FastDoor() {
  if (FaketimeLibrary().empty()) return {"TZ=UTC", "LANG=C", "SHELL=/bin/sh"};
  std::vector<std::string> settings = DoorSettings(kFastRate);
  // A sanitized door must accept the preloaded library ahead of its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  settings.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                     "verify_asan_link_order=0");
  return settings;
}

// The door as a BBS starts it: `fds` maps descriptors of the test to the
// door's (the test's fd -> the door's fd; -1 leaves the door's closed); the
// door's other standard streams are /dev/null, except standard error, which
// goes to door.err in `dir`.
class Door {
 public:
  Door(const fs::path& dir, const std::vector<std::string>& args,
       const std::vector<std::pair<int, int>>& fds,
       const std::vector<std::string>& settings = FastDoor())
      : err_(dir / "door.err") {
    std::vector<std::string> argv{REELVAULT_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = DoorEnvironment(settings);
    std::vector<char*> cargv = Pointers(argv), cenv = Pointers(env);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();  // no terminal of the test's: the door gets no console by chance
      // Out of the way first, so that no mapping overwrites another's source.
      std::vector<std::pair<int, int>> moved;
      for (auto [from, to] : fds) moved.emplace_back(fcntl(from, F_DUPFD_CLOEXEC, 100), to);
      int devNull = open("/dev/null", O_RDWR);
      int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(err, 2);
      for (auto [from, to] : moved) {
        if (from < 0) close(to);
        else dup2(from, to);  // dup2 leaves FD_CLOEXEC off
      }
      if (chdir(dir.c_str()) != 0) _exit(125);
      execve(cargv[0], cargv.data(), cenv.data());
      _exit(126);
    }
    EXPECT_GT(pid_, 0) << "fork: " << std::strerror(errno);
  }
  ~Door() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int sig) { kill(pid_, sig); }
  // The exit code, 128 + signal for a signal, -1 when it did not end in time.
  int Exit(Seconds limit = kGiveUp) {
    int status = 0;
    bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Errors() const { return ReadFile(err_); }

 private:
  fs::path err_;
  pid_t pid_ = -1;
};

// A TCP listener on a free loopback port.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "listen: " << std::strerror(errno);
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  int Port() const { return port_; }
  // The next connection, -1 when none came in time.
  int Accept(Seconds limit = kGiveUp) {
    int got = -1;
    WaitFor(
        [&] {
          pollfd p{fd_, POLLIN, 0};
          if (poll(&p, 1, 10) > 0) got = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          return got >= 0;
        },
        limit);
    return got;
  }
  // A client's end of a new connection (the test as the caller).
  int Connect() {
    int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(c);
      return -1;
    }
    return c;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Reads what has come on `fd` into *got until `want` is in it after `from`
// (or the time is up).
inline bool ReadUntil(int fd, std::string* got, const std::string& want, size_t from = 0,
                      Seconds limit = kGiveUp) {
  return WaitFor(
      [&] {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
          char buf[4096];
          ssize_t n = read(fd, buf, sizeof buf);
          if (n > 0) got->append(buf, static_cast<size_t>(n));
        }
        return got->find(want, std::min(from, got->size())) != std::string::npos;
      },
      limit);
}

inline void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

}  // namespace linetest
