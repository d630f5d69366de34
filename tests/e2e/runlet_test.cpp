// The runlet program run for real, and the interpreter helper it shares
// with the door.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/interpreter.h"

// Starts the runlet binary as a child process and compares its output, error text and exit status
// with expected strings, then calls the platform helper functions directly in the test process.
// RunRunlet collects the output through two pipes, while PtySession puts runlet on a
// pseudo-terminal for the tests that need a prompt or a controlling terminal. Both build the
// child's environment with Environment, so a COMSPEC set where the tests run does not choose the
// interpreter. Tests that name an interpreter through COMSPEC mostly use a script from TempDir,
// which prints the arguments it received. The last tests change the environment and signal
// settings of the test process itself, so they put back what later steps depend on.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Expected at the start of standard output when runlet is given a command or none, even if the
// command is then refused; --help and --version print their text without it.
const std::string kBanner = "  RUNLET Being Used \n";

// Safety net against a hung child, not a measure of speed.
constexpr auto kGiveUp = std::chrono::seconds(20);

// What one run of runlet left behind; out still includes the banner, so expectations are written
// as kBanner plus the rest.
struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status; -1 when it did not exit normally
};

// The environment of this test without COMSPEC, plus `extra`.
std::vector<std::string> Environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    // ENV goes too, because a POSIX shell started interactively reads the file it names, which
    // could add output or change the prompt. A name in `extra` is skipped here and appended below,
    // so it appears once, with the new value.
    if (name == "COMSPEC" || name == "ENV" || extra.count(name)) continue;
    env.push_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

// Builds the null-terminated array execve needs. The pointers lead into `strings`, which must
// outlive the result and not be changed meanwhile.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// A child ended by a signal gives -1, which no exit status (0 to 255) can equal.
int StatusOf(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

// Runs runlet to its end with standard input from /dev/null and gathers both output streams.
// `args` is taken by value because the program's path is put in front of it. A run that exceeds
// kGiveUp is killed and recorded as a test failure, and its status is then normally -1.
Outcome RunRunlet(std::vector<std::string> args,
                  const std::map<std::string, std::string>& extraEnv = {}) {
  args.insert(args.begin(), RUNLET_BIN);
  std::vector<std::string> env = Environment(extraEnv);
  // Prepared before the fork, so that the child has little more to do than arrange its descriptors
  // and call execve.
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) ADD_FAILURE() << "pipe";
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(126);
  }
  // The parent's write ends must go, or read would never report end of file and the loop below
  // would run until the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  Outcome result;
  std::string* sinks[2] = {&result.out, &result.err};
  // Both pipes are polled together: reading one to its end first could leave the child blocked on
  // the other once that one was full.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  auto deadline = std::chrono::steady_clock::now() + kGiveUp;
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    // The 200 ms limit brings the loop back to its deadline check even when the child stays
    // silent.
    if (poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll ignores a negative descriptor and clears its revents, so a finished stream stays in
      // the array without being read again. Any other event leads to a read, since a hang-up may
      // arrive without POLLIN and read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, n);
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (open > 0) {
    ADD_FAILURE() << "runlet did not finish";
    kill(pid, SIGKILL);
  }
  int wstatus = 0;
  // Reaps the child whether it ended by itself or was killed above, so no zombie is left.
  waitpid(pid, &wstatus, 0);
  result.status = StatusOf(wstatus);
  return result;
}

// A directory for one test, removed with its contents when the object goes; interpreters made in
// it cannot be used after that.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name into this array, so it has to be a writable array and not a
    // string literal. path_ takes a copy before the array goes.
    char tmpl[] = "/tmp/runlet_test.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

  // A stand-in interpreter that shows each argument it got in <...> and
  // fails, so that runlet's own exit status can be told from its child's.
  std::string FakeInterpreter(const std::string& name) const {
    fs::path file = path_ / name;
    // The temporary stream closes the file at the end of this statement. That matters because
    // Linux refuses to execute a file still open for writing. With no arguments the script prints
    // just a line end.
    std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done\necho\nexit 3\n";
    fs::permissions(file, fs::perms::owner_all);
    return file.string();
  }

 private:
  fs::path path_;
};

// --- with the default interpreter, /bin/sh ---------------------------------

TEST(Runlet, BannerThenCommandOutputWithCaseKept) {
  // The capital in Notes.txt is the point: on a case-sensitive file system, an upper-cased or
  // lower-cased command would not find the file.
  TempDir dir;
  std::ofstream(dir.path() / "Notes.txt") << "tape 7\n";
  Outcome r = RunRunlet({"cat", (dir.path() / "Notes.txt").string()});
  EXPECT_EQ(r.out, kBanner + "tape 7\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// --help and --version alone are runlet's own, not a command named so; a
// command that only starts with one is still run.
TEST(Runlet, HelpAndVersionAreItsOwn) {
  Outcome help = RunRunlet({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 tests for a prefix, so this also shows that no banner comes before the
  // usage text.
  EXPECT_EQ(help.out.rfind("Usage: runlet [COMMAND [ARGUMENT]...]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  Outcome version = RunRunlet({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("runlet 4.", 0), 0u) << version.out;
  Outcome command = RunRunlet({"echo", "--help"});
  EXPECT_EQ(command.out, kBanner + "--help\n");
}

TEST(Runlet, PosixShellCases) {
  // "echo " is 5 characters and 119 more make 124, the longest command accepted; the last case
  // adds one to reach 125 and is refused with status 1.
  std::string echo124 = "echo " + std::string(119, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // after the banner
    int status;
    const char* errHas;  // "" for no error output
  } cases[] = {
      {"arguments joined by blanks", {"echo", "Hello", "World"}, "Hello World\n", 0, ""},
      {"leading blanks dropped", {"   echo", "hi"}, "hi\n", 0, ""},
      {"text starting with a dash is a command", {"-x"}, "", 0, "-x"},
      {"command's failure is not ours", {"exit", "3"}, "", 0, ""},
      {"unknown command is the shell's business", {"no_such_command_here"}, "", 0, "not found"},
      {"124 characters run", {echo124}, std::string(119, 'x') + "\n", 0, ""},
      {"125 characters refused", {echo124 + "x"}, "", 1, "Illegal function call"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = RunRunlet(c.args);
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.status, c.status);
    if (*c.errHas == '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    }
  }
}

// The child process of runlet at the far end of a pseudo-terminal.
class PtySession {
 public:
  // forkpty gives the child a new session with the terminal as its controlling one and as its
  // three standard streams. Output and errors therefore arrive mixed in seen_, along with the echo
  // of typed keys.
  explicit PtySession(const std::map<std::string, std::string>& extraEnv,
                      const std::vector<std::string>& command = {}) {
    std::vector<std::string> args{RUNLET_BIN};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<std::string> env = Environment(extraEnv);
    std::vector<char*> argv = Pointers(args), envp = Pointers(env);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execve(argv[0], argv.data(), envp.data());
      _exit(126);
    }
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession() {
    // False once Wait has reaped the child, so a process number that may have been reused is not
    // signalled.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads until `text` has been seen (true) or the line ends (false).
  bool ReadUntil(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    // The search covers everything seen since the start, so text that has already appeared returns
    // true at once. To wait for something new, a caller must ask for text that has not been shown
    // yet.
    while (seen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[1024];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;  // EIO once the slave side is gone
      seen_.append(buf, n);
    }
    return true;
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), (ssize_t)keys.size()); }
  int Wait() {
    // A zero byte is not expected in the output, so this normally reads on until the terminal
    // closes. Draining first keeps a child with much left to write from blocking on a full
    // terminal buffer while waitpid waits for it.
    ReadUntil(std::string(1, '\0'));  // drain to the end of the line
    int wstatus = 0;
    waitpid(pid_, &wstatus, 0);
    pid_ = -1;
    return StatusOf(wstatus);
  }
  const std::string& seen() const { return seen_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
};

TEST(Runlet, NoCommandGivesInteractivePromptThatExitLeaves) {
  // PS1 is fixed because the default prompt differs between users, "#" being usual for root.
  PtySession s(std::map<std::string, std::string>{{"PS1", "$ "}});
  // The terminal turns the banner's line end into CR LF.
  ASSERT_TRUE(s.ReadUntil("  RUNLET Being Used \r\n")) << s.seen();
  ASSERT_TRUE(s.ReadUntil("$ ")) << s.seen();
  s.Type("echo $((6*7))\n");
  // The typed line is echoed as "echo $((6*7))", which does not contain 42, so this can match only
  // the computed result followed by a fresh prompt.
  ASSERT_TRUE(s.ReadUntil("42\r\n$ ")) << s.seen();
  s.Type("exit\n");
  EXPECT_EQ(s.Wait(), 0) << s.seen();
}

// Run on a terminal that is its controlling one, as a BBS runs a door:
// the command has a session of its own, and no /dev/tty to reach past its
// standard streams.
TEST(Runlet, CommandHasNoControllingTerminal) {
  // The joined words form one shell line. Without a controlling terminal, opening /dev/tty fails,
  // the first echo does not run and the part after || does. With one, "via-tty" would appear in
  // what the test reads.
  PtySession s({}, {"echo", "via-tty", ">/dev/tty", "||", "echo", "no-tty-for-the-command"});
  EXPECT_EQ(s.Wait(), 0);
  EXPECT_NE(s.seen().find("no-tty-for-the-command"), std::string::npos) << s.seen();
  EXPECT_EQ(s.seen().find("via-tty\r\n"), std::string::npos) << s.seen();
}

// --- COMSPEC ---------------------------------------------------------------

TEST(Runlet, DosStyleInterpreterGetsSwitchAndUpperCasedText) {
  TempDir dir;
  std::map<std::string, std::string> env{{"COMSPEC", dir.FakeInterpreter("COMMAND.COM")}};
  std::string a124(124, 'a'), A124(124, 'A');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // after the banner: what the interpreter received
    int status;
  } cases[] = {
      {"no command: empty tail", {}, "\n", 0},
      {"only blanks: empty tail", {"   "}, "\n", 0},
      {"upper-cased", {"dir", "a:"}, "</C><DIR A:>\n", 0},
      {"leading blanks go, trailing stay", {"  type", "log.inf  "}, "</C><TYPE LOG.INF  >\n", 0},
      {"only a to z change", {"echo", "x-y_z.1~\x82"}, "</C><ECHO X-Y_Z.1~\x82>\n", 0},
      {"124 characters run", {a124}, "</C><" + A124 + ">\n", 0},
      {"125 characters refused", {a124 + "a"}, "", 1},
      {"leading blanks do not count", {"  " + a124}, "</C><" + A124 + ">\n", 0},
      {"more than DOS hands over refused", {"   " + a124}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = RunRunlet(c.args, env);
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.status, c.status);
    if (c.status != 0) {
      EXPECT_NE(r.err.find("Illegal function call"), std::string::npos) << r.err;
    }
  }
}

TEST(Runlet, InterpreterKindFromComspecBaseName) {
  TempDir dir;
  struct Case {
    const char* file;
    std::string out;
  } cases[] = {
      {"command.com", "</C><LS -L>\n"},
      {"Cmd.Exe", "</C><LS -L>\n"},
      {"mysh", "<-c><--><ls -l>\n"},
      {"COMMAND.COM.sh", "<-c><--><ls -l>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Outcome r = RunRunlet({"ls", "-l"}, {{"COMSPEC", dir.FakeInterpreter(c.file)}});
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.status, 0);
  }
}

// The sysop's own shell (F5): COMSPEC, else SHELL, else /bin/sh.
TEST(Interpreter, InteractiveOneIsComspecThenTheSysopsShell) {
  struct Case {
    const char* comspec;
    const char* shell;
    const char* want;
  } cases[] = {
      {"/opt/dos/COMMAND.COM", "/bin/bash", "/opt/dos/COMMAND.COM"},
      {nullptr, "/bin/bash", "/bin/bash"},
      {"", "/bin/zsh", "/bin/zsh"},
      {nullptr, nullptr, "/bin/sh"},
      {nullptr, "bash", "/bin/sh"},  // not a path: never searched for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // The variables are set in the test process itself because the helper is called here directly,
    // not through a runlet child. An empty COMSPEC counts as unset, as the "/bin/zsh" case shows.
    c.comspec ? setenv("COMSPEC", c.comspec, 1) : unsetenv("COMSPEC");
    c.shell ? setenv("SHELL", c.shell, 1) : unsetenv("SHELL");
    EXPECT_EQ(platform::FindInteractiveInterpreter().path, c.want);
    // The interpreter for commands does not follow SHELL: with COMSPEC unset or empty it is
    // /bin/sh, even where the interactive one is /bin/bash.
    EXPECT_EQ(platform::FindInterpreter().path,
              c.comspec && *c.comspec ? c.comspec : "/bin/sh");
  }
  unsetenv("COMSPEC");
}

TEST(Runlet, InterpreterThatCannotStartIsIllegalFunctionCall) {
  TempDir dir;
  std::string missing = (dir.path() / "DOS" / "COMMAND.COM").string();
  std::string notExecutable = (dir.path() / "plain").string();
  std::ofstream(notExecutable) << "echo never\n";
  // Three ways to fail: a path that does not exist, a directory, and a file created without
  // execute permission. In each, the error text must name the COMSPEC value, and "never" must not
  // reach the output.
  for (const std::string& comspec : {missing, dir.path().string(), notExecutable}) {
    SCOPED_TRACE(comspec);
    Outcome r = RunRunlet({"dir"}, {{"COMSPEC", comspec}});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Illegal function call"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(comspec), std::string::npos) << r.err;
  }
}

// --- the helper itself, as the door uses it -----------------------------------

std::string ReadAll(int fd) {
  // Reads until end of file, so the caller must first close its own copy of the write end or this
  // never returns.
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) all.append(buf, n);
  return all;
}

TEST(Interpreter, ScriptArgumentsArriveOneEachOnTheChosenStreams) {
  TempDir dir;
  fs::path script = dir.path() / "REEL_41.BAT";
  std::ofstream(script) << "for a in \"$@\"; do printf '<%s>' \"$a\"; done\n"
                           "read line; echo \"in:$line\"; echo oops >&2; exit 4\n";
  std::ofstream(dir.path() / "in.txt") << "from file\n";
  int in = open((dir.path() / "in.txt").c_str(), O_RDONLY);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  platform::Interpreter sh = platform::InterpreterAt("/bin/sh");
  std::string why;
  platform::ChildOptions streams;
  streams.stdinFd = in;
  // Sharing one pipe keeps the script's writes in the order they were made, so "oops" from
  // standard error is expected after the "in:" line.
  streams.stdoutFd = streams.stderrFd = out[1];
  int status = platform::RunInterpreterArgv(
      platform::ScriptArgv(sh, script.string(), {"1", "VOL 3", "a;b", "$(id)", ">x", "*"}), &why,
      streams);
  close(in);
  close(out[1]);
  EXPECT_EQ(status, 4) << why;
  EXPECT_EQ(ReadAll(out[0]), "<1><VOL 3><a;b><$(id)><>x><*>in:from file\noops\n");
  close(out[0]);
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

// What the kernel says of a program's blocked and ignored signals.
std::string ChildSignalState(const platform::ChildOptions& base) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  platform::ChildOptions options = base;
  options.stdoutFd = out[1];
  std::string why;
  // Blocked and ignored signals survive exec, so grep reading its own /proc/self/status reports
  // what it was started with. `why` is appended to the result, so a failed start shows up in the
  // caller's comparison.
  platform::RunInterpreterArgv({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, &why,
                               options);
  close(out[1]);
  std::string state = ReadAll(out[0]);
  close(out[0]);
  return state + why;
}

TEST(Interpreter, ChildStartsWithDefaultSignalsWhileParentIgnoresInterrupts) {
  // SIGUSR1 is blocked and SIGPIPE ignored here so that anything the child inherited would show as
  // a nonzero mask.
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &before);
  struct sigaction ignore {}, savedPipe {}, savedInt {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &savedPipe);

  EXPECT_EQ(ChildSignalState({}), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
  // An interrupt ignored before the call stays ignored, as with system().
  sigaction(SIGINT, &ignore, &savedInt);
  // Signal n is bit n - 1 of the mask, so SIGINT, number 2, gives 1 << 1 = 2. SIGPIPE, number 13,
  // would add 0x1000 if it were still ignored.
  EXPECT_EQ(ChildSignalState({}), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000002\n");
  // Put back before the next run, which needs the child's SIGINT to be fatal and afterwards
  // expects SIG_DFL in the parent.
  sigaction(SIGINT, &savedInt, nullptr);

  // SIGINT to the parent is ignored while the child runs; the child's own
  // SIGINT acts as by default.
  platform::Interpreter sh = platform::InterpreterAt("/bin/sh");
  std::string why;
  // The first kill would end this test process if the parent did not ignore SIGINT. The second
  // ends the shell, reported as 128 + 2 = 130; if the shell ignored it, the sleep would finish and
  // the status would differ.
  EXPECT_EQ(platform::RunInterpreterArgv(
                platform::OneCommandArgv(sh, "kill -INT $PPID; kill -INT $$; sleep 5"), &why),
            128 + SIGINT);
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // given back after the run

  sigaction(SIGPIPE, &savedPipe, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

TEST(Interpreter, StartFailuresNameTheirCause) {
  std::string why;
  // One argument beyond what the kernel takes: DOS would say out of memory.
  std::vector<std::string> huge{"/bin/sh", "-c", "true", std::string(256 * 1024, 'x')};
  EXPECT_EQ(platform::RunInterpreterArgv(huge, &why), -1);
  EXPECT_EQ(why.rfind("Out of memory: ", 0), 0u) << why;
  // A result of -1 means the program was never started, and the prefix of `why` tells a missing
  // program from an oversized argument.
  EXPECT_EQ(platform::RunInterpreterArgv({"/no/such/COMMAND.COM"}, &why), -1);
  EXPECT_EQ(why.rfind("Illegal function call: ", 0), 0u) << why;
}

}  // namespace
