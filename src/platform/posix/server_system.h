// What the door server's two hosts (rlogin and web callers) share on Linux:
// the connection's descriptors, the clock, the files and paths, the peer,
// node locks and the sysop's notes.
#pragma once
#include <signal.h>

#include <memory>
#include <string>

#include "platform/dospath.h"
#include "platform/options.h"
#include "platform/posix/real_files.h"
#include "platform/posix/real_platform.h"
#include "platform/server_host.h"

namespace platform {

std::string WorkingDirectory();
// Whether two descriptors are the same open file (standard error the line).
bool SameFile(int a, int b);
// The peer of a network socket, numeric (an IPv4-mapped address as IPv4);
// empty for anything else (a pipe, a Unix socket), whose peer cannot be told.
std::string PeerOf(int fd);
// Takes the lock of `path` (made when missing) without waiting, as
// ServerSystem::Lock says.
int LockFile(const std::string& path, int* handle);
void UnlockFile(int handle);
// One line on standard error, whole.
void WriteNoteLine(const std::string& line);

template <class Interface>
class RealServerSystem : public Interface {
 public:
  explicit RealServerSystem(const Options& options)
      : options_(options),
        fdIn_(options.line == Options::LineKind::Fd ? options.lineFd : 0),
        fdOut_(options.line == Options::LineKind::Fd ? options.lineFd : 1),
        clock_(MakeRealClock()),
        cwd_(WorkingDirectory()),
        toStderr_(!SameFile(2, fdOut_)) {
    signal(SIGPIPE, SIG_IGN);  // a caller gone while refused must not end us before the log
  }

  Clock& Time() override { return *clock_; }
  Files& Disk() override { return files_; }
  std::string HostPath(const std::string& path) override {
    return ResolveDosPath(path, options_.drives, cwd_, NamesListedBy(files_), EntryNamedOnDisk);
  }
  std::string PeerAddress() override { return PeerOf(fdIn_); }
  int Lock(const std::string& path, int* handle) override { return LockFile(path, handle); }
  void Unlock(int handle) override { UnlockFile(handle); }
  void Note(const std::string& line) override {
    if (toStderr_) WriteNoteLine(line);
  }

 protected:
  Options options_;
  int fdIn_, fdOut_;
  std::unique_ptr<Clock> clock_;
  std::string cwd_;
  bool toStderr_;
  RealFiles files_;
};

}  // namespace platform
