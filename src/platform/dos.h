// DOS services: paths, the command tail, the version, the files, the
// command interpreter.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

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
  // The file calls, on host paths.
  virtual Files& Disk() = 0;
  // Runs the command interpreter and waits for it. `args` empty: an
  // interactive interpreter. Otherwise the interpreter runs `args[0]` (a
  // script or command file) with the rest as its arguments, one argument
  // each, never through a command string. Returns the exit status, or -1
  // when the interpreter could not be started (and fills *why).
  virtual int RunInterpreter(const std::vector<std::string>& args, std::string* why) = 0;
};

}  // namespace platform
