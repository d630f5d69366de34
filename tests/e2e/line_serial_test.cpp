// The serial device backend on a real pseudo-terminal pair made by socat:
// the door opens COM1 as one end, the test is the caller on the other, and
// the far end hanging up mid-call is a lost carrier.
#include "e2e/line_fixture.h"

namespace {

using namespace linetest;

// socat joining two pseudo-terminals, named by links in `dir`.
class PtyPair {
 public:
  explicit PtyPair(const fs::path& dir) : door_(dir / "ttyDOOR"), caller_(dir / "ttyCALLER") {
    pid_ = fork();
    if (pid_ == 0) {
      int devNull = open("/dev/null", O_RDWR);
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      std::string a = "PTY,link=" + door_.string() + ",raw,echo=0";
      std::string b = "PTY,link=" + caller_.string() + ",raw,echo=0";
      execlp("socat", "socat", a.c_str(), b.c_str(), nullptr);
      _exit(127);
    }
    ready_ = WaitFor([&] { return fs::exists(door_) && fs::exists(caller_); });
  }
  ~PtyPair() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Ready() const { return ready_; }
  const fs::path& DoorEnd() const { return door_; }
  const fs::path& CallerEnd() const { return caller_; }
  // The far end hangs up: socat goes, and the pseudo-terminals with it.
  // socat blocked writing to a full terminal may not act on SIGTERM at once;
  // SIGKILL closes the pseudo-terminals just the same.
  bool HangUp() {
    auto gone = [&] {
      if (waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
      pid_ = -1;
      return true;
    };
    kill(pid_, SIGTERM);
    if (WaitFor(gone, Seconds(3))) return true;
    kill(pid_, SIGKILL);
    return WaitFor(gone);
  }

 private:
  fs::path door_, caller_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(SerialLine, ACallOverAPtyPairAndAHangUpMidCall) {
  if (RunProgram({"sh", "-c", "command -v socat"}).status != 0)
    GTEST_SKIP() << "socat is not installed";
  ScratchDir dir{"serial"};
  ASSERT_FALSE(dir.path.empty());
  CopyExampleBbs(dir.path);
  MakeRemote(dir.path / "DOOR.SYS");  // COM1:
  Age(dir.path / "DOOR.SYS");
  auto before = fs::last_write_time(dir.path / "DOOR.SYS");

  PtyPair pair(dir.path);
  ASSERT_TRUE(pair.Ready()) << "socat made no pseudo-terminals";
  int caller = open(pair.CallerEnd().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(caller, 0) << std::strerror(errno);

  Door door(dir.path,
            {"--com", "1=" + pair.DoorEnd().string(), "--console", "none", "--drive",
             "C=" + dir.path.string(), "REELVAULT.CFG"},
            {});
  std::string got;
  ASSERT_TRUE(ReadUntil(caller, &got, "\x1b[6n")) << got << door.Errors();
  WriteAll(caller, "\x1b[1;1R");
  ASSERT_TRUE(ReadUntil(caller, &got, "Enter your selection ")) << got;
  size_t mark = got.size();
  WriteAll(caller, "2");
  ASSERT_TRUE(ReadUntil(caller, &got, " Number To View? or < Q > to Quit? >", mark)) << got;
  mark = got.size();
  WriteAll(caller, "1\r");
  ASSERT_TRUE(ReadUntil(caller, &got, "4 files, 234 bytes", mark)) << got.substr(mark);
  EXPECT_NE(got.find("TETRIS.DOC", mark), std::string::npos);

  EXPECT_TRUE(pair.HangUp());
  close(caller);
  EXPECT_EQ(door.Exit(), 0) << door.Errors();
  EXPECT_TRUE(WrittenSince(dir.path / "DOOR.SYS", before));
  std::vector<std::string> lines = CrLfLines(ReadFile(dir.path / "DOOR.SYS"));
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "COM1:");
  EXPECT_EQ(lines[9], "JOHN SMITH");
}

}  // namespace
