/*
 * Starts a program as a child process, waits for it and turns its end into one integer, with
 * helpers that choose a command interpreter and build its argument vector. RunInterpreterArgv
 * prepares two pipes and the signal dispositions before fork; ExecChild then sets up descriptors,
 * session and signals in the child and calls execv. A failed step in the child travels back as an
 * errno through the error pipe, which a successful exec closes, so the parent can tell a start
 * failure from a program that exits with 127. WaitForChild then serves output, stop requests and
 * extra descriptors until the child ends or is told to stop.
 */
#include "platform/posix/interpreter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Changes ASCII letters only, whatever the locale: "C:\DOS\command.com" gives "COMMAND.COM". A
// path ending in a separator gives an empty name.
std::string BaseNameUpper(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return base;
}

constexpr int kStopGraceMs = 250;  // for a child told to stop, before we go on without it

// Hands what the child has written so far to onOutput; false at its end.
bool PassOutput(int fd, const ChildOptions& options) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      options.onOutput(std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the pipe is empty while a writer still holds it, so there may be more later. A
    // read of 0 or another error ends the output.
    return n < 0 && errno == EAGAIN;
  }
}

// Waits for the child as waitpid does, unless options.stopWith ends the wait
// first; meanwhile the child's output on `outFd` (non-blocking, -1 for none)
// goes to onOutput. A pidfd lets one poll() see the child's end, the stop
// and the output.
pid_t WaitForChild(pid_t child, int* status, const ChildOptions& options, int outFd) {
  bool stoppable = options.stopFd >= 0 && options.stopWith;
  bool watching = options.watches && options.onWatch;
  int pidfd = -1;
  // With nothing to serve besides the child, pidfd stays -1 and the plain waitpid at the bottom
  // does the whole job.
  if (stoppable || outFd >= 0 || watching)
    pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd >= 0) {
    int sig = 0;
    std::vector<ChildWatch> extra;
    std::vector<pollfd> p;
    for (;;) {
      extra.clear();
      if (watching) options.watches(extra);
      // poll skips negative descriptors, so unused entries keep their places and the extra watches
      // start at index 3. Setting outFd to -1 at its end matters too: a hung-up pipe would
      // otherwise wake every poll at once.
      p = {{pidfd, POLLIN, 0}, {stoppable ? options.stopFd : -1, POLLIN, 0}, {outFd, POLLIN, 0}};
      for (const ChildWatch& w : extra) p.push_back({w.fd, w.events, 0});
      int r = poll(p.data(), static_cast<nfds_t>(p.size()), -1);
      // An interrupted poll goes round again; another error leaves the loop for the blocking
      // waitpid below.
      if (r < 0 && errno != EINTR) break;
      if (r <= 0) continue;
      if (p[2].revents && !PassOutput(outFd, options)) outFd = -1;
      bool watched = false;
      for (std::size_t i = 0; i < extra.size(); ++i)
        watched |= (extra[i].revents = p[3 + i].revents) != 0;
      if (watched) options.onWatch(extra);
      // Tested before the stop request, so a child that has already ended reports its own status
      // and stopWith is not asked.
      if (p[0].revents) break;  // it has ended
      if (p[1].revents && (sig = options.stopWith()) != 0) break;
    }
    // Picks up what was written since the last pass. The descriptor is non-blocking, so a
    // grandchild still holding the pipe cannot stall this.
    if (outFd >= 0) PassOutput(outFd, options);
    if (sig != 0) {
      kill(child, sig);
      pollfd p{pidfd, POLLIN, 0};
      while (poll(&p, 1, kStopGraceMs) < 0 && errno == EINTR) {
      }
      close(pidfd);
      pid_t w = waitpid(child, status, WNOHANG);
      // A child that caught the signal and exited in time reports its own exit status. Otherwise
      // the bare signal number serves as a wait status meaning death by that signal: 15 becomes
      // 143 in RunInterpreterArgv.
      if (w == child) return w;
      *status = sig;  // still going: left to finish or die on its own
      return child;
    }
    close(pidfd);
  } else if (outFd >= 0) {
    // No pidfd: the output first, to its end, then the child.
    int flags = fcntl(outFd, F_GETFL);
    // PassOutput would return at the first empty moment on a non-blocking pipe; blocking reads
    // carry it to end of file.
    fcntl(outFd, F_SETFL, flags & ~O_NONBLOCK);
    PassOutput(outFd, options);
  }
  pid_t waited;
  do {
    waited = waitpid(child, status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited;
}

std::string Failure(int err, const std::string& program) {
  return std::string(StartFailureCause(err)) + ": cannot start " + program + ": " +
         std::strerror(err);
}

// The child must not write its exec error over a descriptor it is about to
// hand the program as 0, 1 or 2.
int AboveStandardStreams(int fd) {
  // Takes over fd: a low one is closed and its duplicate, 3 or higher, returned, or -1 if
  // duplication fails. pipe2 can hand out 0, 1 or 2 when the parent runs with one of them closed.
  if (fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecChild(char* const* argv, const ChildOptions& options, bool keepSession,
                            int errPipe, const struct sigaction& savedInt,
                            const struct sigaction& savedQuit) {
  const int wanted[3] = {options.stdinFd, options.stdoutFd, options.stderrFd};
  for (int target = 0; target < 3; ++target) {
    int fd = wanted[target];
    if (fd < 0) continue;
    // dup2 of a descriptor onto itself leaves close-on-exec set, and exec would then close the
    // stream, so the flag is cleared by hand.
    if (fd == target) {
      int flags = fcntl(fd, F_GETFD);
      if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    } else if (dup2(fd, target) < 0) {
      int err = errno;
      (void)!write(errPipe, &err, sizeof err);
      // _exit rather than exit, so the parent's atexit handlers and buffered stdio output are not
      // run a second time in the child.
      _exit(127);
    }
  }

  if (!keepSession) {
    setsid();
    // Must follow both setsid, since only a session leader without a terminal can take one, and
    // the dup2 loop, which puts the wanted input on 0.
    if (options.stdinControlsSession) (void)ioctl(0, TIOCSCTTY, 0);
  }

  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // exec resets caught signals by itself but leaves ignored ones ignored, including the SIGINT and
  // SIGQUIT the parent may have just set. The saved dispositions tell that from an ignore that was
  // there before.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    bool keepIgnored = (sig == SIGINT && savedInt.sa_handler == SIG_IGN) ||
                       (sig == SIGQUIT && savedQuit.sa_handler == SIG_IGN);
    if (!keepIgnored) sigaction(sig, &dfl, nullptr);  // reserved numbers just fail
  }
  // The mask survives exec. It is cleared after the handlers are gone, so a signal held back since
  // the fork cannot run a parent's handler here.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  execv(argv[0], argv);
  int err = errno;
  (void)!write(errPipe, &err, sizeof err);
  _exit(127);
}

}  // namespace

Interpreter InterpreterAt(const std::string& path) {
  std::string base = BaseNameUpper(path);
  return Interpreter{path, base == "COMMAND.COM" || base == "CMD.EXE"};
}

Interpreter FindInterpreter() {
  const char* comspec = std::getenv("COMSPEC");
  return InterpreterAt(comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh");
}

Interpreter FindInteractiveInterpreter() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') return InterpreterAt(comspec);
  const char* shell = std::getenv("SHELL");
  // execv does not search PATH, so a SHELL such as "bash" without a leading slash falls back to
  // /bin/sh.
  return InterpreterAt(shell != nullptr && *shell == '/' ? shell : "/bin/sh");
}

const char* OneCommandSwitch(const Interpreter& shell) { return shell.dosStyle ? "/C" : "-c"; }

std::vector<std::string> InteractiveArgv(const Interpreter& shell) { return {shell.path}; }

std::vector<std::string> OneCommandArgv(const Interpreter& shell, const std::string& text) {
  if (shell.dosStyle) return {shell.path, "/C", text};
  return {shell.path, "-c", "--", text};
}

std::vector<std::string> ScriptArgv(const Interpreter& shell, const std::string& script,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> argv{shell.path};
  if (shell.dosStyle) argv.push_back("/C");
  argv.push_back(script);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

const char* StartFailureCause(int err) {
  return err == ENOMEM || err == E2BIG ? "Out of memory" : "Illegal function call";
}

int RunInterpreterArgv(const std::vector<std::string>& argv, std::string* why,
                       const ChildOptions& options) {
  if (argv.empty()) {
    if (why) *why = "Illegal function call: no program to start";
    return -1;
  }
  // Built before the fork because the child may not allocate. The pointers borrow from argv, which
  // must stay unchanged until the exec.
  std::vector<char*> cargv;
  for (const std::string& arg : argv) cargv.push_back(const_cast<char*>(arg.c_str()));
  cargv.push_back(nullptr);

  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) < 0) {
    if (why) *why = Failure(errno, argv[0]);
    return -1;
  }
  errPipe[0] = AboveStandardStreams(errPipe[0]);
  errPipe[1] = AboveStandardStreams(errPipe[1]);
  if (errPipe[0] < 0 || errPipe[1] < 0) {
    int err = errno;
    if (errPipe[0] >= 0) close(errPipe[0]);
    if (errPipe[1] >= 0) close(errPipe[1]);
    if (why) *why = Failure(err, argv[0]);
    return -1;
  }

  // The child's output through a pipe of ours, when it is wanted.
  ChildOptions childOptions = options;
  int outPipe[2] = {-1, -1};
  if (options.onOutput) {
    if (pipe2(outPipe, O_CLOEXEC) < 0) {
      int err = errno;
      close(errPipe[0]);
      close(errPipe[1]);
      if (why) *why = Failure(err, argv[0]);
      return -1;
    }
    outPipe[0] = AboveStandardStreams(outPipe[0]);
    outPipe[1] = AboveStandardStreams(outPipe[1]);
    // Only the read end becomes non-blocking; the child's end keeps ordinary blocking writes.
    fcntl(outPipe[0], F_SETFL, fcntl(outPipe[0], F_GETFL) | O_NONBLOCK);
    childOptions.stdoutFd = childOptions.stderrFd = outPipe[1];
  }
  auto closeOutPipe = [&] {
    for (int& fd : outPipe)
      if (fd >= 0) close(fd), fd = -1;
  };

  // Ignored before the fork, so that a key pressed at once cannot end us.
  struct sigaction ignore {}, savedInt {}, savedQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Read even when interrupts are not to be ignored, since ExecChild needs the earlier
  // dispositions in either case.
  sigaction(SIGINT, nullptr, &savedInt);
  sigaction(SIGQUIT, nullptr, &savedQuit);
  if (options.ignoreInterrupts) {
    sigaction(SIGINT, &ignore, nullptr);
    sigaction(SIGQUIT, &ignore, nullptr);
  }
  auto restoreSignals = [&] {
    if (options.ignoreInterrupts) {
      sigaction(SIGINT, &savedInt, nullptr);
      sigaction(SIGQUIT, &savedQuit, nullptr);
    }
  };

  // tcgetsid succeeds only on our own controlling terminal.
  int input = options.stdinFd >= 0 ? options.stdinFd : 0;
  bool keepSession = options.stdinControlsSession && tcgetsid(input) >= 0;

  pid_t child = fork();
  if (child < 0) {
    int err = errno;
    close(errPipe[0]);
    close(errPipe[1]);
    closeOutPipe();
    restoreSignals();
    if (why) *why = Failure(err, argv[0]);
    return -1;
  }
  if (child == 0) {
    close(errPipe[0]);
    ExecChild(cargv.data(), childOptions, keepSession, errPipe[1], savedInt, savedQuit);
  }
  // The parent's copies of the write ends must go, or the reads below would not see end of file.
  close(errPipe[1]);
  if (outPipe[1] >= 0) close(outPipe[1]), outPipe[1] = -1;

  // End of file: the exec succeeded and closed the pipe; else its errno.
  int execErr = 0;
  ssize_t got;
  do {
    got = read(errPipe[0], &execErr, sizeof execErr);
  } while (got < 0 && errno == EINTR);
  close(errPipe[0]);
  bool started = got != static_cast<ssize_t>(sizeof execErr);

  int status = 0;
  // A child whose exec failed is waited for as well, so that it leaves no zombie; its output pipe
  // is not served.
  pid_t waited = WaitForChild(child, &status, options, started ? outPipe[0] : -1);
  closeOutPipe();
  restoreSignals();

  if (!started) {
    if (why) *why = Failure(execErr, argv[0]);
    return -1;
  }
  if (waited < 0) {
    if (why) *why = std::string("Illegal function call: lost track of ") + argv[0] + ": " +
                    std::strerror(errno);
    return -1;
  }
  // A child killed by SIGKILL (9) gives 137, the convention shells use.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace platform
