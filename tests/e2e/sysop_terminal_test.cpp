// The real platform end to end: the probe program on a pseudo-terminal as
// the caller's line, and in tmux with the sysop's screen on the pane.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Safety nets against a hung probe, not measures of speed.
constexpr auto kGiveUp = std::chrono::seconds(5);

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

void Pause() {
  timespec ts{0, 10 * 1000 * 1000};
  nanosleep(&ts, nullptr);
}

// Reads from `fd` until `want` has come (or the time is up); returns all read.
std::string ReadUntil(int fd, const std::string& want, std::string* sofar = nullptr) {
  std::string got = sofar ? *sofar : "";
  auto end = Clock::now() + kGiveUp;
  while (got.find(want) == std::string::npos && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  if (sofar) *sofar = got;
  return got;
}

// The exit code, 128 + signal for a signal, -1 when it did not end in time.
int WaitExit(pid_t pid) {
  auto end = Clock::now() + kGiveUp;
  int status = 0;
  while (Clock::now() < end) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    Pause();
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

termios Cooked() {
  termios t{};
  t.c_iflag = ICRNL | IXON | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | HUPCL;
  t.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE | ECHOK;
  t.c_cc[VINTR] = 3;
  t.c_cc[VEOF] = 4;
  t.c_cc[VMIN] = 1;
  cfsetspeed(&t, B38400);
  return t;
}

termios SettingsOf(const std::string& slave) {
  termios t{};
  int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(fd, 0) << slave;
  if (fd >= 0) {
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
  }
  return t;
}

void ExpectRaw(const termios& t) {
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) << std::hex << t.c_lflag;
  EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON)) << std::hex << t.c_iflag;
  EXPECT_FALSE(t.c_oflag & OPOST) << std::hex << t.c_oflag;
}

void ExpectModesOf(const termios& got, const termios& want) {
  EXPECT_EQ(got.c_lflag, want.c_lflag);
  EXPECT_EQ(got.c_iflag, want.c_iflag);
  EXPECT_EQ(got.c_oflag, want.c_oflag);
}

// The probe with the caller's line on standard streams that are a pty.
struct PtyProbe {
  pid_t pid = -1;
  int master = -1;
  std::string slave;
  std::string out;  // everything the caller got so far

  explicit PtyProbe(std::vector<std::string> args) {
    args.insert(args.begin(), PROBE_BIN);
    std::vector<char*> argv = Pointers(args);
    termios t = Cooked();
    winsize ws{25, 80, 0, 0};
    pid = forkpty(&master, nullptr, &t, &ws);
    if (pid == 0) {
      execv(argv[0], argv.data());
      _exit(126);
    }
    EXPECT_GT(pid, 0);
    slave = ptsname(master);
  }
  ~PtyProbe() {
    if (master >= 0) close(master);
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  void Send(const std::string& s) {
    ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  bool Await(const std::string& want) {
    return ReadUntil(master, want, &out).find(want) != std::string::npos;
  }
  int Exit() {
    int code = WaitExit(pid);
    pid = -1;
    return code;
  }
};

TEST(StdioLine, EchoesBytesRawAndRestoresTheTerminal) {
  PtyProbe p({"--line", "stdio", "c:\\door\\reel.cfg"});
  ASSERT_TRUE(p.Await("console=no\r\n")) << p.out;
  // The tail is handed over upper-cased, as DOS does; no console on the caller's terminal.
  EXPECT_NE(p.out.find("READY C:\\DOOR\\REEL.CFG console=no\r\n"), std::string::npos) << p.out;
  ExpectRaw(SettingsOf(p.slave));

  // No echo by the terminal, no CR/NL translation either way.
  p.out.clear();
  p.Send("ab\rc\nd\x7f");
  ASSERT_TRUE(p.Await("d\x7f")) << p.out;
  EXPECT_EQ(p.out, "ab\rc\nd\x7f");

  p.Send("q");
  ASSERT_TRUE(p.Await("BYE\r\n"));
  EXPECT_EQ(p.Exit(), 0);
  ExpectModesOf(SettingsOf(p.slave), Cooked());
}

// Every way out puts the caller's terminal back.
TEST(StdioLine, RestoresTheTerminalWhenKilledOrCrashing) {
  struct Case {
    const char* name;
    std::function<void(PtyProbe&)> end;
    int code;
  } cases[] = {
      {"SIGTERM", [](PtyProbe& p) { kill(p.pid, SIGTERM); }, 4},
      {"abort", [](PtyProbe& p) { p.Send("A"); }, 128 + SIGABRT},
      {"SIGINT", [](PtyProbe& p) { kill(p.pid, SIGINT); }, 128 + SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProbe p({"--line", "stdio", "x"});
    ASSERT_TRUE(p.Await("console=no\r\n")) << p.out;
    ExpectRaw(SettingsOf(p.slave));
    // Held open so that the settings outlive the probe.
    int hold = open(p.slave.c_str(), O_RDWR | O_NOCTTY);
    c.end(p);
    EXPECT_EQ(p.Exit(), c.code);
    termios t{};
    ASSERT_EQ(tcgetattr(hold, &t), 0);
    ExpectModesOf(t, Cooked());
    close(hold);
  }
}

TEST(StdioLine, HangUpIsALostCarrier) {
  PtyProbe p({"--line", "stdio", "x"});
  ASSERT_TRUE(p.Await("console=no\r\n")) << p.out;
  close(p.master);
  p.master = -1;
  EXPECT_EQ(p.Exit(), 3);
}

TEST(StdioLine, EndOfInputIsALostCarrierAfterTheLastBytes) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(PROBE_BIN, PROBE_BIN, "--line", "stdio", "x", nullptr);
    _exit(126);
  }
  close(in[0]);
  close(out[1]);
  ASSERT_EQ(write(in[1], "xyz", 3), 3);
  close(in[1]);
  std::string got = ReadUntil(out[0], "xyz");
  EXPECT_EQ(WaitExit(pid), 3);
  EXPECT_NE(got.find("console=no\r\nxyz"), std::string::npos) << got;
  close(out[0]);
}

// A caller who reads slowly gets every byte in order, and the descriptor
// the door shares with the BBS is left blocking as it was.
TEST(StdioLine, SlowCallerGetsEverythingInOrder) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int small = 4096;  // so that the door's writes fill up and must wait
  setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(sv[1], 0);
    dup2(sv[1], 1);
    close(sv[0]);
    execl(PROBE_BIN, PROBE_BIN, "--line", "stdio", "x", nullptr);
    _exit(126);
  }
  std::string got;
  ASSERT_NE(ReadUntil(sv[0], "console=no\r\n", &got).find("READY"), std::string::npos);
  std::string sent;
  for (int i = 0; sent.size() < 256 * 1024; ++i) {
    char c = static_cast<char>(i * 7 + i / 256);
    if (c != 'q' && c != 'A' && c != 'R' && c != 'I') sent.push_back(c);
  }
  fcntl(sv[0], F_SETFL, O_NONBLOCK);
  std::string echoed;
  size_t pos = 0;
  // Nothing is read back until the writes stall: by then the door's own
  // writes have filled the socket and it waits to write the rest.
  bool reading = false;
  auto end = Clock::now() + kGiveUp;
  while (echoed.size() < sent.size() && Clock::now() < end) {
    short events = static_cast<short>((pos < sent.size() ? POLLOUT : 0) | (reading ? POLLIN : 0));
    pollfd p{sv[0], events, 0};
    if (poll(&p, 1, 100) <= 0) {
      reading = true;
      continue;
    }
    if (p.revents & POLLOUT) {
      ssize_t n = write(sv[0], sent.data() + pos, std::min<size_t>(8192, sent.size() - pos));
      if (n > 0) pos += static_cast<size_t>(n);
    }
    if (p.revents & POLLIN) {
      char buf[4096];
      ssize_t n = read(sv[0], buf, sizeof buf);
      if (n > 0) echoed.append(buf, static_cast<size_t>(n));
    }
  }
  ASSERT_EQ(echoed.size(), sent.size());
  EXPECT_TRUE(echoed == sent);
  fcntl(sv[0], F_SETFL, 0);
  ASSERT_EQ(write(sv[0], "q", 1), 1);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_FALSE(fcntl(sv[1], F_GETFL) & O_NONBLOCK);
  close(sv[0]);
  close(sv[1]);
}

// The console must never land on the caller's terminal, even when asked for.
TEST(StdioLine, RefusesAConsoleOnTheCallersTerminal) {
  PtyProbe p({"--line", "stdio", "--console", "tty", "x"});
  EXPECT_EQ(p.Exit(), 6);
  ReadUntil(p.master, "is the caller's line", &p.out);
  EXPECT_NE(p.out.find("is the caller's line"), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("\x1b["), std::string::npos) << "something was drawn: " << p.out;
}

// A serial device: here a pty, which has no modem lines, so the carrier is
// the stream itself.
struct DeviceFixture {
  int master = -1, slave = -1;
  std::string path;
  DeviceFixture() {
    termios t = Cooked();
    EXPECT_EQ(openpty(&master, &slave, nullptr, &t, nullptr), 0);
    // Kept from children: a probe holding the master would never see it close.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    path = ttyname(slave);
  }
  ~DeviceFixture() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

TEST(DeviceLine, EchoesAndPutsTheSettingsBackWithoutHangUpOnClose) {
  DeviceFixture dev;
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    execl(PROBE_BIN, PROBE_BIN, "--line", dev.path.c_str(), "--console", "none", "x", nullptr);
    _exit(126);
  }
  std::string got;
  ASSERT_NE(ReadUntil(dev.master, "console=no\r\n", &got).find("READY X"), std::string::npos)
      << got;
  termios during{};
  ASSERT_EQ(tcgetattr(dev.slave, &during), 0);
  ExpectRaw(during);
  EXPECT_FALSE(during.c_cflag & HUPCL);
  got.clear();
  ASSERT_EQ(write(dev.master, "hi\r", 3), 3);
  EXPECT_EQ(ReadUntil(dev.master, "hi\r", &got), "hi\r");
  ASSERT_EQ(write(dev.master, "q", 1), 1);
  EXPECT_EQ(WaitExit(pid), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(dev.slave, &after), 0);
  ExpectModesOf(after, Cooked());
  EXPECT_FALSE(after.c_cflag & HUPCL) << "a later close would hang up the modem";
}

TEST(DeviceLine, HangUpOfTheDeviceIsALostCarrier) {
  DeviceFixture dev;
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    execl(PROBE_BIN, PROBE_BIN, "--line", dev.path.c_str(), "--console", "none", "x", nullptr);
    _exit(126);
  }
  std::string got;
  ASSERT_NE(ReadUntil(dev.master, "console=no\r\n", &got).find("READY"), std::string::npos);
  close(dev.master);
  dev.master = -1;
  EXPECT_EQ(WaitExit(pid), 3);
}

// With no sysop to type, a script that reads gets the end of its input at once.
TEST(DeviceLine, AScriptWithoutAConsoleReadsNothing) {
  e2e::ScratchDir scratch("child");
  ASSERT_FALSE(scratch.path.empty());
  const fs::path& dir = scratch.path;
  std::ofstream(dir / "read.sh") << "if [ -t 0 ]; then s=tty; else s=none; fi\n"
                                    "if read answer; then r=line; else r=end; fi\n"
                                    "echo \"stdin=$s read=$r\" > '" << (dir / "said").string()
                                 << "'\n";
  DeviceFixture dev;
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    execl(PROBE_BIN, PROBE_BIN, "--line", dev.path.c_str(), "--console", "none",
          (dir / "read.sh").c_str(), nullptr);
    _exit(126);
  }
  std::string got;
  ASSERT_NE(ReadUntil(dev.master, "console=no\r\n", &got).find("READY"), std::string::npos);
  ASSERT_EQ(write(dev.master, "R", 1), 1);
  ReadUntil(dev.master, "RAN", &got);
  ASSERT_EQ(write(dev.master, "q", 1), 1);
  EXPECT_EQ(WaitExit(pid), 0);
  std::ifstream said(dir / "said");
  std::string line;
  std::getline(said, line);
  EXPECT_EQ(line, "stdin=none read=end");
}

TEST(DeviceLine, ADeviceThatCannotBeOpenedIsNamed) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    execl(PROBE_BIN, PROBE_BIN, "--com", "1=/dev/no-such-modem", "--console", "none", "x",
          nullptr);
    _exit(126);
  }
  close(err[1]);
  std::string got = ReadUntil(err[0], "\n");
  EXPECT_EQ(WaitExit(pid), 5);
  EXPECT_NE(got.find("/dev/no-such-modem: No such file or directory"), std::string::npos) << got;
  close(err[0]);
}

// ---------------------------------------------------------------- tmux

using e2e::Output;
using e2e::RunProgram;

class ConsoleInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunProgram({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    socket_ = "reelvault-console-" + std::to_string(getpid()) + "-" +
              std::to_string(++sessions_);
  }
  void TearDown() override {
    if (!socket_.empty()) Tmux({"kill-server"});
  }

  Output Tmux(std::vector<std::string> args) {
    // The server that new-session starts would hold a captured output open.
    bool capture = args[0] != "new-session";
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return RunProgram(args, capture);
  }
  // Starts the probe in an 80x25 pane, its line on the pty `line`.
  void Start(const std::string& term, const std::string& line, const std::string& tail,
             int cols = 80, int rows = 25) {
    Output o = Tmux({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows),
                     "env", "-u", "ENV", "-u", "COMSPEC", "TERM=" + term, "LANG=C",
                     "SHELL=/bin/sh", "PS1=door-shell> ", PROBE_BIN, "--line", line, tail});
    ASSERT_EQ(o.status, 0) << o.text;
  }
  std::string Pane(bool attributes = false) {
    return attributes ? Tmux({"capture-pane", "-p", "-e"}).text : Tmux({"capture-pane", "-p"}).text;
  }
  // Waits until the pane shows `want`; returns the last capture.
  std::string AwaitPane(const std::string& want, bool attributes = false) {
    auto end = Clock::now() + kGiveUp;
    std::string pane;
    while (Clock::now() < end) {
      pane = Pane(attributes);
      if (pane.find(want) != std::string::npos) break;
      Pause();
    }
    return pane;
  }
  static std::string Row(const std::string& pane, int row) {
    size_t start = 0;
    for (int r = 1; r < row && start != std::string::npos; ++r) {
      start = pane.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    return pane.substr(start, pane.find('\n', start) - start);
  }

  std::string socket_;
  static inline int sessions_ = 0;
};

// Tried with a terminal of 64 colour pairs (screen), one of many, and one
// smaller than the PC screen.
TEST_F(ConsoleInTmux, DrawsTheCellsAndDecodesTheKeys) {
  struct {
    const char* term;
    int cols, rows;
  } terminals[] = {{"screen", 80, 25}, {"tmux-256color", 80, 25}, {"tmux-256color", 30, 6}};
  for (const auto& t : terminals) {
    SCOPED_TRACE(std::string(t.term) + " " + std::to_string(t.cols) + "x" + std::to_string(t.rows));
    DeviceFixture dev;
    ASSERT_NO_FATAL_FAILURE(Start(t.term, dev.path, "x", t.cols, t.rows));
    std::string got;
    ASSERT_NE(ReadUntil(dev.master, "console=yes\r\n", &got).find("READY X console=yes"),
              std::string::npos)
        << got;

    std::string pane = AwaitPane("\u2588");
    EXPECT_EQ(Row(pane, 1), "\u263A");  // byte 1, the smiling face
    EXPECT_EQ(Row(pane, 2), "  \u2554\u2550\u2557 \u2588");
    // Yellow on blue for the frame, bright red for the block.
    std::string coloured = Row(Pane(true), 2);
    size_t frame = coloured.find("\u2554"), block = coloured.find("\u2588");
    ASSERT_NE(frame, std::string::npos);
    ASSERT_NE(block, std::string::npos);
    std::string before = coloured.substr(0, frame);
    EXPECT_NE(before.find("33"), std::string::npos) << coloured;
    EXPECT_NE(before.find("44"), std::string::npos) << coloured;
    std::string between = coloured.substr(frame, block - frame);
    EXPECT_NE(between.find("31"), std::string::npos) << coloured;
    // The cursor where the PC screen has it: row 5, column 10, shown.
    EXPECT_EQ(Tmux({"display", "-p", "#{cursor_y},#{cursor_x},#{cursor_flag}"}).text, "4,9,1\n");

    struct Key {
      const char* tmuxName;
      const char* reported;
    } keys[] = {
        {"F3", "KEY 00 3D 00"},     {"F10", "KEY 00 44 00"},   {"M-x", "KEY 00 2D 08"},
        {"M-n", "KEY 00 31 08"},    {"Up", "KEY 00 48 00"},    {"Home", "KEY 00 47 00"},
        {"Escape", "KEY 1B 01 00"}, {"BSpace", "KEY 08 0E 00"}, {"Enter", "KEY 0D 1C 00"},
    };
    for (const Key& k : keys) {
      SCOPED_TRACE(k.tmuxName);
      ASSERT_EQ(Tmux({"send-keys", k.tmuxName}).status, 0);
      EXPECT_NE(ReadUntil(dev.master, k.reported, &got).find(k.reported), std::string::npos);
    }
    // UTF-8 typed on the sysop's terminal arrives as its CP437 byte.
    ASSERT_EQ(Tmux({"send-keys", "-l", "\u00e9"}).status, 0);
    EXPECT_NE(ReadUntil(dev.master, "KEY 82", &got).find("KEY 82 00 00"), std::string::npos);

    ASSERT_EQ(write(dev.master, "q", 1), 1);
    EXPECT_NE(ReadUntil(dev.master, "BYE", &got).find("BYE"), std::string::npos);
    Tmux({"kill-server"});
  }
}

// A child program writes on the sysop's terminal, never on the caller's
// line, reads what the sysop types there, and the PC screen comes back
// when it ends.
TEST_F(ConsoleInTmux, ChildProgramsUseTheSysopsTerminal) {
  e2e::ScratchDir scratch("child");
  ASSERT_FALSE(scratch.path.empty());
  const fs::path& dir = scratch.path;
  std::ofstream(dir / "show.sh") << "if [ -t 0 ]; then s=tty; else s=none; fi\n"
                                    "echo \"CHILD-OUTPUT stdin=$s args=$#\"\n"
                                    "printf 'Insert volume 12 and press Enter: '\n"
                                    "read answer\n"
                                    "echo \"CHILD-READ [$answer]\"\n"
                                    "read again < /dev/tty\n"
                                    "echo \"CHILD-TTY [$again]\"\n"
                                    "exit 7\n";
  DeviceFixture dev;
  // The script's name goes in as DOS hands it over, upper-cased.
  ASSERT_NO_FATAL_FAILURE(Start("tmux-256color", dev.path, (dir / "show.sh").string()));
  std::string got;
  ASSERT_NE(ReadUntil(dev.master, "console=yes\r\n", &got).find("READY"), std::string::npos)
      << got;
  ASSERT_NE(AwaitPane("\u2588").find("\u2554"), std::string::npos);

  got.clear();
  ASSERT_EQ(write(dev.master, "R", 1), 1);
  std::string pane = AwaitPane("press Enter: ");
  EXPECT_NE(pane.find("CHILD-OUTPUT stdin=tty args=0"), std::string::npos) << pane;
  // A script writes on the PC screen, which stays drawn around its output.
  EXPECT_NE(pane.find("\u2554"), std::string::npos) << pane;
  // The caller typing meanwhile reaches no one; the sysop's line, edited,
  // reaches the script, echoed where it asked; a function key waits.
  ASSERT_EQ(write(dev.master, "caller\r", 7), 7);
  ASSERT_EQ(Tmux({"send-keys", "-l", "OK1"}).status, 0);
  ASSERT_EQ(Tmux({"send-keys", "BSpace", "F3", "Enter"}).status, 0);
  pane = AwaitPane("CHILD-READ");
  EXPECT_NE(pane.find("CHILD-READ [OK]"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Insert volume 12 and press Enter: OK\n"), std::string::npos) << pane;
  // /dev/tty is the same keyboard.
  ASSERT_EQ(Tmux({"send-keys", "-l", "again"}).status, 0);
  ASSERT_EQ(Tmux({"send-keys", "Enter"}).status, 0);
  pane = AwaitPane("CHILD-TTY");
  EXPECT_NE(pane.find("CHILD-TTY [again]"), std::string::npos) << pane;
  ReadUntil(dev.master, "KEY 00 3D 00", &got);
  EXPECT_EQ(got, "RAN 7 \r\ncaller\rKEY 00 3D 00\r\n")
      << "the child's output reached the caller, or F3 was lost";
  EXPECT_NE(AwaitPane("\u2554").find("\u2554\u2550\u2557"), std::string::npos);

  // With no script: an interactive interpreter on the pane, the PC screen after it.
  got.clear();
  ASSERT_EQ(write(dev.master, "I", 1), 1);
  ASSERT_NE(AwaitPane("door-shell>").find("door-shell>"), std::string::npos);
  ASSERT_EQ(Tmux({"send-keys", "-l", "echo shell-$((6*7))"}).status, 0);
  ASSERT_EQ(Tmux({"send-keys", "Enter"}).status, 0);
  EXPECT_NE(AwaitPane("shell-42").find("shell-42"), std::string::npos);
  ASSERT_EQ(Tmux({"send-keys", "-l", "exit 0"}).status, 0);
  ASSERT_EQ(Tmux({"send-keys", "Enter"}).status, 0);
  ReadUntil(dev.master, "RAN 0", &got);
  EXPECT_EQ(got, "RAN 0 \r\n");
  EXPECT_NE(AwaitPane("\u2554").find("\u2554\u2550\u2557"), std::string::npos);
  // The keyboard is ours again.
  ASSERT_EQ(Tmux({"send-keys", "F3"}).status, 0);
  EXPECT_NE(ReadUntil(dev.master, "KEY 00 3D 00", &got).find("KEY 00 3D 00"), std::string::npos);

  ASSERT_EQ(write(dev.master, "q", 1), 1);
  ReadUntil(dev.master, "BYE", &got);
}

}  // namespace
