// DOS services on the host: paths through the drive map, the environment,
// the files, the command interpreter as a child program.
#pragma once
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/options.h"
#include "platform/posix/interpreter.h"
#include "platform/posix/real_files.h"

namespace platform {

// What running a child needs from the sysop's terminal.
class ChildTerminal {
 public:
  virtual ~ChildTerminal() = default;
  virtual int ChildTerminalFd() = 0;  // -1 when there is no sysop's terminal
  virtual void SuspendConsole() = 0;
  virtual void ResumeConsole() = 0;
  // What a script prints while it runs, for the PC screen.
  virtual void ShowChildOutput(std::string_view bytes) = 0;
  // An interactive interpreter that runs on another terminal (a spy's):
  // true, and its exit status, when it ran there.
  virtual bool ShellElsewhere(int* /*status*/, std::string* /*why*/) { return false; }
  // Whether the sysop can type to a script now: the door's own terminal,
  // or a spy attached.
  virtual bool SysopCanType() { return false; }
  // While a script runs: what to wait on for the sysop's keys, and then the
  // keys that came, character keys only (the others are kept for the door).
  virtual void AddKeyWatches(std::vector<ChildWatch>& /*watches*/) {}
  virtual std::vector<pc::PcKey> TakeTypedKeys(const std::vector<ChildWatch>& /*watches*/) {
    return {};
  }
};

class RealDos : public Dos {
 public:
  RealDos(const Options& options, ChildTerminal& terminal)
      : options_(options), terminal_(terminal) {}
  int MajorVersion() override { return 6; }
  std::string CommandTail() override { return options_.commandTail; }
  std::optional<std::string> GetEnv(const std::string& name) override;
  std::string HostPath(const std::string& dosPath) override;
  Files& Disk() override { return files_; }
  int RunInterpreter(const std::vector<std::string>& args, std::string* why) override;

 private:
  Options options_;
  ChildTerminal& terminal_;
  RealFiles files_;
};

}  // namespace platform
