// DOS services: paths, the command tail, the version, the command
// interpreter. Files themselves are in files.h.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A run-time failure with the number of the door's error table and, where
// known, the line of the input file where it happened.
struct RuntimeFailure {
  int number;
  int line = 0;
  std::string detail;  // for the sysop: which file or device and why
};

class Dos {
 public:
  virtual ~Dos() = default;
  virtual int MajorVersion() = 0;
  virtual std::string CommandTail() = 0;
  virtual std::optional<std::string> GetEnv(const std::string& name) = 0;
  // A DOS-style path (drive letter, backslashes, any case) as a host path.
  // Names are matched without regard to case; a name that matches nothing
  // keeps its spelling as given.
  virtual std::string HostPath(const std::string& dosPath) = 0;
  // Runs the command interpreter and waits for it. `args` empty: an
  // interactive interpreter. Otherwise the interpreter runs `args[0]` (a
  // script or command file) with the rest as its arguments, one argument
  // each, never through a command string. Returns the exit status, or -1
  // when the interpreter could not be started (and fills *why).
  virtual int RunInterpreter(const std::vector<std::string>& args, std::string* why) = 0;
};

}  // namespace platform
