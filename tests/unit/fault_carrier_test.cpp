// The carrier lost at every send of a whole call, one call per send: each
// ends with exit code 0, the drop file written back whole and the line
// released, and nothing goes out once the carrier has gone.
#include "fault_fixture.h"

namespace {

using faulttest::Args;
using faulttest::CountingPlatform;
using faulttest::FaultTest;

// One whole call on a fresh platform and directory; dropAtSend 0 keeps the
// carrier. Made and ended by hand, one per call of the loop below.
class Call : public FaultTest {
 public:
  void TestBody() override {}
  void Begin() { SetUp(); }
  void End() { TearDown(); }

  int sends = 0;
  void Run(int dropAtSend) {
    WholeCall();
    CountingPlatform counting(sim);
    counting.line.dropAtSend = dropAtSend;
    EXPECT_EQ(RunCall(&counting), 0);
    sends = counting.line.sends;
    ExpectWrittenBack(ReadFile("DOOR.SYS"));
    EXPECT_FALSE(sim.line.IsOpen());
    EXPECT_GE(sim.line.Closes(), 1);
    EXPECT_FALSE(Exists("KESTREL.ERR")) << ReadFile("KESTREL.ERR");
    if (dropAtSend == 0) {
      ASSERT_EQ(sim.dos.runs.size(), 1u);
      EXPECT_EQ(sim.dos.runs[0], (Args{"REEL_41.BAT", "1", "1", "tetris.doc"}));
      EXPECT_EQ(Lines(ReadFile("log.inf")).size(), 1u);
    } else {
      EXPECT_EQ(sim.line.Sent().size(), counting.line.sentAtDrop) << "sent after the carrier went";
      EXPECT_LE(sim.dos.runs.size(), 1u);
    }
  }
};

TEST(CarrierFault, LostAtEverySendOfAWholeCall) {
  int sends = 0;
  {
    Call clean;
    clean.Begin();
    clean.Run(0);
    sends = clean.sends;
    clean.End();
  }
  ASSERT_GT(sends, 100);  // the title screen alone takes dozens
  for (int k = 1; k <= sends; ++k) {
    SCOPED_TRACE("carrier lost at send " + std::to_string(k) + " of " + std::to_string(sends));
    Call call;
    call.Begin();
    call.Run(k);
    call.End();
    if (::testing::Test::HasFailure()) break;  // one report, not hundreds
  }
}

}  // namespace
