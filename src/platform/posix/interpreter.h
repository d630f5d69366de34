// The command interpreter: which one it is, and running it as a child
// program with an argument vector (never a command string of ours).
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Interpreter {
  std::string path;       // COMSPEC when set and not empty, else /bin/sh
  bool dosStyle = false;  // base name, any case, is COMMAND.COM or CMD.EXE
};

// The interpreter named by the environment.
Interpreter FindInterpreter();
// The one a person works at: COMSPEC when set, else their SHELL, else /bin/sh.
Interpreter FindInteractiveInterpreter();
// The interpreter at `path`, classified by its base name ('/' or '\' ends a
// directory part).
Interpreter InterpreterAt(const std::string& path);

// The switch that makes the interpreter run one command and return:
// "/C" for a DOS-style interpreter, "-c" for a POSIX shell.
const char* OneCommandSwitch(const Interpreter& shell);

// Argument vectors, argv[0] being the interpreter's path:
// an interactive interpreter: {shell}
std::vector<std::string> InteractiveArgv(const Interpreter& shell);
// one command text: {shell, "/C", text} or {shell, "-c", "--", text}; the
// "--" keeps a text that starts with '-' from being read as shell options.
std::vector<std::string> OneCommandArgv(const Interpreter& shell, const std::string& text);
// a script file with its arguments, one argument each: {shell, script, args...}
// for a POSIX shell, {shell, "/C", script, args...} for a DOS-style one.
std::vector<std::string> ScriptArgv(const Interpreter& shell, const std::string& script,
                                    const std::vector<std::string>& args);

// A descriptor for the wait to watch besides the child's own.
struct ChildWatch {
  int fd = -1;
  short events = 0;  // poll(2) events
  short revents = 0;
};

struct ChildOptions {
  // Descriptors that become the child's 0, 1 and 2; -1 keeps the parent's.
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
  // Ignore SIGINT and SIGQUIT in the parent while the child runs, as the
  // child owns the keyboard; the dispositions are restored afterwards.
  bool ignoreInterrupts = true;
  // The wait may end before the child does: whenever `stopFd` is readable,
  // `stopWith` is asked for a signal; a nonzero one is sent to the child,
  // which is given a moment to go, and the wait ends (the status is then
  // 128 + that signal). stopWith must drain stopFd when it says 0.
  int stopFd = -1;
  std::function<int()> stopWith;
  // When set, the child's standard output and error are a pipe whose bytes
  // are handed here as they come, while the wait lasts (stdoutFd and
  // stderrFd are then not used).
  std::function<void(std::string_view)> onOutput;
  // Every child starts a session of its own with no controlling terminal,
  // so that its /dev/tty is never one of ours (the caller's, when a BBS
  // ran the door on the caller's terminal). With this set its standard
  // input becomes that session's controlling terminal; where the input
  // is our own controlling terminal already, which no other session may
  // take, the child stays in our session instead.
  bool stdinControlsSession = false;
  // More to serve while the wait lasts: `watches` adds descriptors, asked
  // afresh before every poll; `onWatch` is told what poll reported for them.
  std::function<void(std::vector<ChildWatch>&)> watches;
  std::function<void(const std::vector<ChildWatch>&)> onWatch;
};

// Runs argv[0] (a path, not searched for in PATH) with `argv` and waits for
// it. In the child every signal disposition is set back to default (SIGINT
// and SIGQUIT keep SIG_IGN if the parent had them ignored before the call)
// and the signal mask is cleared.
// Returns the child's exit status (128 + signal number when a signal ended
// it), or -1 when the program could not be started (or, rarely, could not
// be waited for); then *why (if given)
// is the cause, "Out of memory" (too little memory, or argument list too
// long) or "Illegal function call" (anything else, such as a missing file),
// followed by ": " and the details.
int RunInterpreterArgv(const std::vector<std::string>& argv, std::string* why,
                       const ChildOptions& options = {});

// The cause named for a start-up failure with this errno value.
const char* StartFailureCause(int err);

}  // namespace platform
