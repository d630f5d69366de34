#include "platform/posix/real_dos.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dospath.h"
#include "platform/posix/interpreter.h"
#include "platform/posix/real_signals.h"

namespace platform {

std::optional<std::string> RealDos::GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string RealDos::HostPath(const std::string& dosPath) {
  char buf[4096];
  std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
  return ResolveDosPath(dosPath, options_.drives, cwd);
}

int RealDos::RunInterpreter(const std::vector<std::string>& args, std::string* why) {
  bool interactive = args.empty();
  if (int status = 0; interactive && terminal_.ShellElsewhere(&status, why)) return status;
  Interpreter shell = interactive ? FindInteractiveInterpreter() : FindInterpreter();
  int tty = terminal_.ChildTerminalFd();
  if (interactive && tty < 0) {
    if (why) *why = "Illegal function call: no sysop's terminal for an interactive interpreter";
    return -1;
  }
  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0 && (tty < 0 || !interactive)) {
    if (why) *why = std::string("Illegal function call: /dev/null: ") + std::strerror(errno);
    return -1;
  }
  std::vector<std::string> argv;
  if (interactive) {
    argv = InteractiveArgv(shell);
  } else {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    argv = ScriptArgv(shell, HostPath(args[0]), rest);
  }
  // Never the caller's line: the child gets the sysop's terminal or nothing.
  ChildOptions streams;
  streams.stdinFd = interactive ? tty : devNull;
  if (interactive) {
    streams.stdoutFd = streams.stderrFd = tty;
  } else {
    // A script writes on the PC screen, as a batch file did under DOS: the
    // sysop sees it below the notice the caller is reading.
    streams.onOutput = [this](std::string_view bytes) { terminal_.ShowChildOutput(bytes); };
  }
  // The BBS insisting (SIGTERM) does not wait for the child: it is passed
  // the signal, and the door goes on to write the drop file back. A hang-up
  // is a lost carrier, which waits until the child has finished.
  unsigned terminates = signals::Terminates();
  streams.stopFd = signals::WakeFd();
  streams.stopWith = [terminates] {
    if (signals::Terminates() != terminates) return SIGTERM;
    signals::DrainWake();
    return signals::Terminates() != terminates ? SIGTERM : 0;
  };
  if (interactive) terminal_.SuspendConsole();
  else terminal_.ShowChildOutput({});  // the screen as it stands, before the script's first word
  int status = RunInterpreterArgv(argv, why, streams);
  if (interactive) terminal_.ResumeConsole();
  if (devNull >= 0) close(devNull);
  return status;
}

}  // namespace platform
