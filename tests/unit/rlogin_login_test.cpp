// Waiting for an rlogin login before the door starts, on the virtual clock:
// a login that comes in time is answered with its NUL and leaves the keys
// typed after it queued for the door; one that does not come in time, is no
// login, or whose caller hangs up first ends the wait with nothing written.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/rlogin_login.h"
#include "platform/sim/sim_platform.h"

namespace {

using platform::LoginWait;
using pc::RloginFraming;

// The simulated line with the framing on it, as the real line has it: the
// raw bytes are decoded as they are taken in, the door reads what passes.
class FramedLine : public platform::SerialPort {
 public:
  FramedLine(platform::SimLine& raw, RloginFraming& framing) : raw_(raw), framing_(framing) {}
  bool Open(int, int, int, int, int32_t, int, std::string*) override { return true; }
  void Close() override {}
  bool IsOpen() const override { return true; }
  void Flush() override { in_.clear(); }
  bool DataWaiting() override {
    std::string wire;
    while (raw_.DataWaiting()) wire.push_back(static_cast<char>(raw_.ReadByte()));
    std::string door, reply;
    framing_.Decode(wire, &door, &reply);
    raw_.SendString(reply);
    in_.insert(in_.end(), door.begin(), door.end());
    return !in_.empty();
  }
  int ReadByte() override {
    if (in_.empty()) return 0;
    int b = static_cast<unsigned char>(in_.front());
    in_.pop_front();
    return b;
  }
  void SendString(std::string_view bytes) override { raw_.SendString(bytes); }
  void Drain() override { raw_.Drain(); }
  bool CarrierLost() override { return raw_.CarrierLost(); }
  bool TakeCarrierEvent() override { return raw_.TakeCarrierEvent(); }

 private:
  platform::SimLine& raw_;
  RloginFraming& framing_;
  std::deque<char> in_;
};

std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

TEST(RloginLogin, TheWaitEndsWithTheLoginTheDeadlineTheRefusalOrTheHangUp) {
  const std::string login = Bytes("\0s3cret\0[TAPE]JOHN\0ansi/38400\0", 30);
  struct Arrival {
    double at;  // seconds after the wait starts
    std::string bytes;
  };
  struct {
    const char* name;
    std::vector<Arrival> arrivals;
    double hangUpAt;  // 0: never
    LoginWait outcome;
    double endsAt;
    std::string sent;  // what the caller got
  } rows[] = {
      {"all at once", {{0.2, login}}, 0, LoginWait::Complete, 0.2, std::string(1, '\0')},
      {"in pieces, the last just in time",
       {{0.5, login.substr(0, 3)}, {2.0, login.substr(3, 10)}, {4.99, login.substr(13)}},
       0, LoginWait::Complete, 4.99, std::string(1, '\0')},
      {"never finished", {{0.1, login.substr(0, 12)}}, 0, LoginWait::TimedOut, 5.0, ""},
      {"nothing at all", {}, 0, LoginWait::TimedOut, 5.0, ""},
      {"the last piece too late", {{1, login.substr(0, 20)}, {5.5, login.substr(20)}}, 0,
       LoginWait::TimedOut, 5.0, ""},
      {"no login", {{0.3, "GET / HTTP/1.0\r\n"}}, 0, LoginWait::Refused, 0.3, ""},
      {"the caller hangs up", {{0.1, login.substr(0, 5)}}, 2.5, LoginWait::HungUp, 2.5, ""},
  };
  for (const auto& r : rows) {
    platform::SimPlatform sim;
    sim.line.Adopt();
    std::string why;
    ASSERT_TRUE(sim.line.Open(1, 0, 8, 0, 0, 0, &why));
    const double start = sim.clock.Now();
    for (const Arrival& a : r.arrivals) sim.line.Type(a.bytes, start + a.at);
    if (r.hangUpAt > 0) sim.line.DropCarrierAt(start + r.hangUpAt);
    RloginFraming framing;
    FramedLine line(sim.line, framing);
    int waits = 0;
    LoginWait outcome = platform::AwaitRloginLogin(sim.clock, line, framing, 5, [&](double deadline) {
      ++waits;
      sim.WaitUntil(deadline, platform::Platform::WakeOn::Input);
    });
    EXPECT_EQ(outcome, r.outcome) << r.name;
    EXPECT_NEAR(sim.clock.Now() - start, r.endsAt, 1e-6) << r.name;
    EXPECT_EQ(sim.line.Sent(), r.sent) << r.name;
    // A wait for each arrival and the deadline: it never spins.
    EXPECT_LE(waits, static_cast<int>(r.arrivals.size()) + 2) << r.name;
  }
}

TEST(RloginLogin, KeysTypedWithTheLoginStayForTheDoor) {
  platform::SimPlatform sim;
  sim.line.Adopt();
  std::string why;
  ASSERT_TRUE(sim.line.Open(1, 0, 8, 0, 0, 0, &why));
  sim.line.Type(Bytes("\0pw\0JOHN\0ansi\0", 14) + "2", sim.clock.Now() + 1);
  RloginFraming framing;
  FramedLine line(sim.line, framing);
  ASSERT_EQ(platform::AwaitRloginLogin(sim.clock, line, framing, 5,
                                       [&](double d) { sim.WaitUntil(d); }),
            LoginWait::Complete);
  ASSERT_TRUE(line.DataWaiting());
  EXPECT_EQ(line.ReadByte(), '2');
  EXPECT_FALSE(line.DataWaiting());
}

}  // namespace
