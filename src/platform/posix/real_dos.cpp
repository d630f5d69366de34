#include "platform/posix/real_dos.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dospath.h"
#include "platform/posix/interpreter.h"
#include "platform/posix/real_signals.h"

namespace platform {

namespace {

// The script's own terminal, a pseudo-terminal whose far end is the
// sysop's keyboard: it echoes and edits a line as any terminal does, so a
// script can ask the sysop and read the answer.
class SysopTerminal {
 public:
  ~SysopTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool Open() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) return false;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    return slave_ >= 0;
  }
  int Master() const { return master_; }
  int Slave() const { return slave_; }

  // A key as the terminal's keyboard sends it: Enter as CR, Backspace as
  // the erase character the script's terminal is set to.
  void Type(const pc::PcKey& key) {
    char c = static_cast<char>(key.ascii);
    if (key.ascii == 8) {
      termios t{};
      c = tcgetattr(master_, &t) == 0 ? static_cast<char>(t.c_cc[VERASE]) : '\x7f';
    }
    (void)!write(master_, &c, 1);  // a full line buffer drops the key, as a terminal does
  }
  // What the terminal echoed (and anything the script wrote on its input).
  std::string TakeEcho() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace

std::optional<std::string> RealDos::GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string RealDos::HostPath(const std::string& dosPath) {
  // A short working directory's name is read into a small buffer: getcwd's
  // own would take a page of heap, and a PATH_MAX one a page of stack, each
  // staying the door's for the rest of the call.
  std::string cwd;
  char name[256];
  if (const char* here = getcwd(name, sizeof name)) {
    cwd = here;
  } else if (char* longer = getcwd(nullptr, 0)) {
    cwd = longer;
    std::free(longer);
  } else {
    cwd = "/";
  }
  return ResolveDosPath(dosPath, options_.drives, cwd, NamesListedBy(files_), EntryNamedOnDisk);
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
  SysopTerminal keys;
  if (interactive) {
    streams.stdoutFd = streams.stderrFd = tty;
    streams.stdinControlsSession = true;  // the sysop's terminal is the shell's own
  } else {
    // A script writes on the PC screen, as a batch file did under DOS: the
    // sysop sees it below the notice the caller is reading.
    streams.onOutput = [this](std::string_view bytes) { terminal_.ShowChildOutput(bytes); };
    // And reads the PC keyboard, while there is a sysop to type on it.
    if (terminal_.SysopCanType() && keys.Open()) {
      // Its output through the same terminal, so that the echo of what the
      // sysop types and what the script writes reach the screen in order.
      streams.onOutput = nullptr;
      streams.stdinFd = streams.stdoutFd = streams.stderrFd = keys.Slave();
      streams.stdinControlsSession = true;
      streams.watches = [this, &keys](std::vector<ChildWatch>& w) {
        w.push_back({keys.Master(), POLLIN, 0});
        terminal_.AddKeyWatches(w);
      };
      streams.onWatch = [this, &keys](const std::vector<ChildWatch>& w) {
        for (const pc::PcKey& k : terminal_.TakeTypedKeys(w)) keys.Type(k);
        if (std::string echo = keys.TakeEcho(); !echo.empty()) terminal_.ShowChildOutput(echo);
      };
    }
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
  if (keys.Master() >= 0)
    if (std::string rest = keys.TakeEcho(); !rest.empty()) terminal_.ShowChildOutput(rest);
  if (interactive) terminal_.ResumeConsole();
  if (devNull >= 0) close(devNull);
  return status;
}

}  // namespace platform
