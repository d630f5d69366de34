// What a caller's line can throw at the door, and how a BBS may start it:
// a flood while the terminal is probed, bytes the door never takes as keys,
// a standard stream left closed. The door must reach its menu, keep its
// memory and leave on the BBS's signals with the drop file written.
#include <pty.h>

#include "e2e/line_fixture.h"

namespace {

using namespace linetest;

constexpr Seconds kGone{3};   // far below the BBS's five seconds to SIGKILL
constexpr Seconds kMenu{10};  // the probe's two seconds are a fifth of one here

// The test's end of the caller's line: what it offers without waiting, and
// everything the door sent.
class FarEnd {
 public:
  FarEnd(int in, int out) : in_(in), out_(out) {
    for (int fd : {in_, out_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  ~FarEnd() { Close(); }
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  // As much of `bytes` as the line takes now; the count written.
  size_t Offer(const std::string& bytes) {
    ssize_t n = write(in_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  void Take() {
    char buf[65536];
    ssize_t n;
    while (out_ >= 0 && (n = read(out_, buf, sizeof buf)) > 0) got_.append(buf, static_cast<size_t>(n));
  }
  // Sends `count` bytes of `pattern` whole, taking what comes back meanwhile.
  bool Flood(const std::string& pattern, size_t count) {
    std::string chunk;
    while (chunk.size() < 16384) chunk += pattern;
    chunk.resize(chunk.size() - chunk.size() % pattern.size());
    size_t sent = 0, at = 0;
    return WaitFor(
        [&] {
          while (sent < count) {
            size_t n = Offer(chunk.substr(at, std::min(chunk.size() - at, count - sent)));
            if (n == 0) break;
            sent += n;
            at = (at + n) % chunk.size();
          }
          Take();
          return sent >= count;
        },
        Seconds{60});
  }
  bool Await(const std::string& want, Seconds limit = kGiveUp) {
    return WaitFor(
        [&] {
          Take();
          return Seen(want);
        },
        limit);
  }
  // All of `bytes`, behind whatever the line still holds.
  bool Send(const std::string& bytes) {
    size_t sent = 0;
    return WaitFor([&] {
      sent += Offer(bytes.substr(sent));
      Take();
      return sent == bytes.size();
    });
  }
  // From here on, only what comes later is looked for.
  void Mark() { mark_ = got_.size(); }
  void Close() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0 && out_ != in_) close(out_);
    in_ = out_ = -1;
  }
  const std::string& Got() const { return got_; }

 private:
  bool Seen(const std::string& want) {
    size_t at = got_.find(want, mark_);
    if (at == std::string::npos) return false;
    mark_ = at + want.size();
    return true;
  }

  int in_, out_;  // the door's input, its output
  std::string got_;
  size_t mark_ = 0;
};

// `yes PATTERN >LINE`: a process that keeps the line full, whatever the
// door takes.
class Yes {
 public:
  Yes(int fd, const std::string& pattern) {
    std::string chunk;
    while (chunk.size() < (256 << 10)) chunk += pattern;
    pid_ = fork();
    if (pid_ == 0) {
      // The descriptor is the test's too, non-blocking: wait for room here.
      for (;;) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, -1);
        if (write(fd, chunk.data(), chunk.size()) < 0 && errno != EAGAIN) _exit(0);
      }
    }
  }
  ~Yes() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Yes(const Yes&) = delete;
  Yes& operator=(const Yes&) = delete;

 private:
  pid_t pid_ = -1;
};

enum class Wire { Pty, Socket, Pipe };

// The caller's line: the door's ends (its fds 0 and 1) and the test's. A
// pipe is `yes | reelvault`: input through it, output on a socket.
struct LinePair {
  int doorIn = -1, doorOut = -1, farIn = -1, farOut = -1;
  explicit LinePair(Wire wire) {
    if (wire == Wire::Pty) {
      // Raw from the start, so that nothing typed before the door sets it up
      // is echoed or cooked.
      termios t{};
      cfmakeraw(&t);
      winsize ws{25, 80, 0, 0};
      if (openpty(&farIn, &doorIn, nullptr, &t, &ws) != 0) ADD_FAILURE() << std::strerror(errno);
      fcntl(farIn, F_SETFD, FD_CLOEXEC);
      fcntl(doorIn, F_SETFD, FD_CLOEXEC);
      farOut = farIn;
      doorOut = doorIn;
      return;
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) ADD_FAILURE() << std::strerror(errno);
    farIn = farOut = sv[0];
    doorIn = doorOut = sv[1];
    if (wire == Wire::Pipe) {
      int p[2];
      if (pipe2(p, O_CLOEXEC) != 0) ADD_FAILURE() << std::strerror(errno);
      // As deep as a pipe gets: the door never finds it empty.
      fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
      doorIn = p[0];
      farIn = p[1];
    }
  }
  std::vector<std::pair<int, int>> DoorFds() const { return {{doorIn, 0}, {doorOut, 1}}; }
  void CloseDoorEnds() const {
    close(doorIn);
    if (doorOut != doorIn) close(doorOut);
  }
};

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    CopyExampleBbs(dir.path);
    MakeRemote(dir.path / "DOOR.SYS");
    Age(dir.path / "DOOR.SYS");
    before = fs::last_write_time(dir.path / "DOOR.SYS");
  }
  std::vector<std::string> Args(std::vector<std::string> line) const {
    line.insert(line.end(),
                {"--console", "none", "--drive", "C=" + dir.path.string(), "REELVAULT.CFG"});
    return line;
  }
  void ExpectDropFileWritten() {
    EXPECT_TRUE(WrittenSince(dir.path / "DOOR.SYS", before)) << "the drop file was not written back";
    std::vector<std::string> lines = CrLfLines(ReadFile(dir.path / "DOOR.SYS"));
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[9], "JOHN SMITH");
  }

  ScratchDir dir{"hostile"};
  fs::file_time_type before;
};

// `yes AAAA | reelvault ...`: bytes pour in while the door waits for the
// terminal's answer and never stop. The door looks at what came and goes
// on to its menu, in little memory, and the BBS's signals end it.
struct FloodCase {
  const char* name;
  Wire wire;
  int signal;
};

void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

class ProbeFlood : public Hostile, public ::testing::WithParamInterface<FloodCase> {
 protected:
  // The door started with the flood already pouring in, at its menu.
  void StartFlooded() {
    line = std::make_unique<LinePair>(GetParam().wire);
    caller = std::make_unique<FarEnd>(line->farIn, line->farOut);
    flood = std::make_unique<Yes>(line->farIn, "AAAA\n");
    door = std::make_unique<Door>(dir.path, Args({"--line", "stdio"}), line->DoorFds());
    line->CloseDoorEnds();
    // No terminal answers the probe: the menu comes as plain text.
    ASSERT_TRUE(caller->Await("Enter your selection ", kMenu)) << door->Errors();
  }

  std::unique_ptr<LinePair> line;
  std::unique_ptr<FarEnd> caller;
  std::unique_ptr<Yes> flood;
  std::unique_ptr<Door> door;
};

TEST_P(ProbeFlood, ReachesTheMenuInLittleMemory) {
  ASSERT_NO_FATAL_FAILURE(StartFlooded());
  long peak = ProcStatusKb(door->Pid(), "VmHWM");
  ASSERT_GT(peak, 0);
  // A whole call peaks under 10 MB; the flood took hundreds within seconds.
  EXPECT_LT(peak, 32 * 1024) << "peak " << peak << " kB";
}

TEST_P(ProbeFlood, LeavesOnTheSignal) {
  ASSERT_NO_FATAL_FAILURE(StartFlooded());
  caller->Await("Enter your selection ", Seconds{0.3});
  door->Signal(GetParam().signal);
  EXPECT_EQ(door->Exit(kGone), 0) << "not gone in time\n" << door->Errors();
  ExpectDropFileWritten();
}

INSTANTIATE_TEST_SUITE_P(Floods, ProbeFlood,
                         ::testing::Values(FloodCase{"PipeTerm", Wire::Pipe, SIGTERM},
                                           FloodCase{"PtyTerm", Wire::Pty, SIGTERM},
                                           FloodCase{"PtyHangup", Wire::Pty, SIGHUP},
                                           FloodCase{"SocketTerm", Wire::Socket, SIGTERM}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) {
                           return std::string(info.param.name);
                         });

// Bytes the door does not take as keys, sent at the menu by the megabyte:
// the door's memory stays where it was.
struct IgnoredCase {
  const char* name;
  Wire wire;
  std::vector<std::string> line;
  std::string pattern;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class IgnoredInput : public Hostile, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredInput, CostsNoMemory) {
  const IgnoredCase& c = GetParam();
  LinePair line(c.wire);
  Door door(dir.path, Args(c.line), line.DoorFds());
  line.CloseDoorEnds();
  FarEnd caller(line.farIn, line.farOut);
  ASSERT_TRUE(caller.Await("\x1b[6n")) << door.Errors();
  ASSERT_TRUE(caller.Send("\x1b[1;1R"));
  ASSERT_TRUE(caller.Await("Enter your selection ")) << caller.Got() << door.Errors();
  long start = ProcStatusKb(door.Pid(), "VmRSS");

  constexpr size_t kFlood = 1 << 20;
  ASSERT_TRUE(caller.Flood(c.pattern, kFlood));
  // A key behind the flood: once it is answered the flood has been read.
  caller.Mark();
  ASSERT_TRUE(caller.Send("9"));
  ASSERT_TRUE(caller.Await("Enter your selection ", Seconds{60})) << "the door stopped answering";
  long end = ProcStatusKb(door.Pid(), "VmRSS");
  ASSERT_GT(start, 0);
  // The flood held in memory would be a megabyte and more.
  EXPECT_LT(end - start, 256) << "VmRSS grew from " << start << " kB to " << end << " kB";

  caller.Close();  // the carrier drops
  EXPECT_EQ(door.Exit(), 0) << door.Errors();
  ExpectDropFileWritten();
}

INSTANTIATE_TEST_SUITE_P(
    Floods, IgnoredInput,
    ::testing::Values(
        IgnoredCase{"HighBytesOnAPty", Wire::Pty, {"--line", "stdio"}, "\x80"},
        IgnoredCase{"NulsOnAPty", Wire::Pty, {"--line", "stdio"}, std::string(1, '\0')},
        IgnoredCase{"Utf8OnASocket", Wire::Socket, {"--line", "stdio"}, "\xc3\xa9"},
        IgnoredCase{"Utf8ToAUtf8Caller", Wire::Socket,
                    {"--line", "stdio", "--caller-charset", "utf8"}, "\xc3\xa9"},
        IgnoredCase{"HighBytesOverTelnet", Wire::Socket, {"--line", "telnet"}, "\x80"},
        // No-operations, and options asked for that the door answers.
        IgnoredCase{"TelnetCommands", Wire::Socket, {"--line", "telnet"},
                    "\xff\xf1\xff\xfd\x18\xff\xfb\x1f"}),
    [](const ::testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.name); });

// `reelvault --line stdio ... <&-`: a closed standard input is no line at
// all, never a descriptor the door opened for itself. The call ends at once
// as a lost carrier does.
TEST_F(Hostile, ClosedStandardInputIsALostCarrier) {
  // Not under libfaketime, which would itself take the free descriptor.
  Door door(dir.path, Args({"--line", "stdio"}), {{-1, 0}}, {"TZ=UTC", "LANG=C", "SHELL=/bin/sh"});
  // The probe's two seconds, then the lost carrier; the keyboard time-out
  // would be four minutes.
  EXPECT_EQ(door.Exit(kMenu), 0) << "still waiting on a closed standard input\n" << door.Errors();
  ExpectDropFileWritten();
}

}  // namespace
