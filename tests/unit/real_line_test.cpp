// The caller's line on the real backend, over a socket pair whose far end
// the test holds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/posix/real_line.h"
#include "platform/posix/real_signals.h"

namespace {

// Far less than the sixty seconds a stalled line is given.
constexpr std::chrono::seconds kPrompt{20};

struct StalledLine {
  int door = -1, far = -1;
  std::unique_ptr<platform::RealLine> line;
  StalledLine() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    far = sv[1];
    int small = 4096;
    setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    line = platform::MakeInheritedLine(door, /*telnet=*/false, platform::Options{});
    std::string why;
    EXPECT_TRUE(line->Open(0, 0, 8, 0, 0, 2, &why)) << why;
  }
  ~StalledLine() {
    line.reset();
    close(door);
    close(far);
  }
};

// A hang-up that came while the door was busy elsewhere still counts when
// it next writes to a caller who reads nothing: it does not wait on them.
TEST(RealLine, AHangupBeforeTheWriteEndsTheWaitForACallerWhoReadsNothing) {
  // In a process of its own: the hang-up counts for the rest of the process.
  EXPECT_EXIT(
      {
        platform::signals::Install();
        StalledLine s;
        raise(SIGHUP);
        auto start = std::chrono::steady_clock::now();
        s.line->SendString(std::string(1 << 20, 'x'));
        s.line->Drain();
        bool prompt = std::chrono::steady_clock::now() - start < kPrompt;
        std::exit(prompt && s.line->TakeCarrierEvent() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Output the caller has not taken is written as room comes, never waited
// for; meanwhile what they send is left with the kernel.
TEST(RealLine, OutputWaitsWithoutBlockingAndHoldsBackTheStalledCallersInput) {
  StalledLine s;
  s.line->SendString(std::string(48 << 10, 'x'));
  s.line->Push();
  ASSERT_GE(s.line->OutputFd(), 0) << "the kernel took it all: no stall to test";
  EXPECT_LT(s.line->WatchFd(), 0);
  ASSERT_EQ(write(s.far, "k", 1), 1);
  EXPECT_FALSE(s.line->DataWaiting());

  // The caller reads it all: the rest goes as room comes, and its key is read.
  std::string got;
  char buf[65536];
  auto start = std::chrono::steady_clock::now();
  fcntl(s.far, F_SETFL, O_NONBLOCK);
  while (got.size() < (48u << 10) && std::chrono::steady_clock::now() - start < kPrompt) {
    ssize_t n = read(s.far, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    s.line->Writable(POLLOUT);
  }
  EXPECT_EQ(got, std::string(48 << 10, 'x'));
  EXPECT_LT(s.line->OutputFd(), 0);
  EXPECT_TRUE(s.line->DataWaiting());
  EXPECT_EQ(s.line->ReadByte(), 'k');
  EXPECT_FALSE(s.line->TakeCarrierEvent());
}

}  // namespace
