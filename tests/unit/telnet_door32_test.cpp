// DOOR32.SYS hands over the caller's line: comm type 2 is a telnet socket,
// 1 an open serial descriptor, 0 a local call. Start-up takes the handle
// before it opens the line, unless the sysop named a line himself.
#include <map>

#include "dropfile_fixture.h"
#include "kestrel_private/serial_port.h"

using namespace kestrel;
using namespace droptest;

namespace {

class Door32LineTest : public DropFileTest {
 protected:
  int Call(const std::map<int, std::string>& changes) {
    std::vector<std::string> all = SplitLines(Fixture("DOOR32.SYS"));
    for (const auto& [n, text] : changes) all[n - 1] = text;
    Drop("DOOR32.SYS", JoinCrLf(all));
    WriteFile("REEL.CFG", "C:\\DOOR32.SYS\r\nTEST BBS\r\nSAM\r\nSYSOP\r\n");
    sim.dos.tail = "C:\\REEL.CFG";
    return RunDoor([this] {
      StartDoor();
      openAfterStart = sim.line.IsOpen();
      SerialSendString("hello");
      ExitDoor("N");
    });
  }
  bool openAfterStart = false;
};

TEST_F(Door32LineTest, TheHandleIsTheCallersLine) {
  struct {
    const char* comm;
    const char* handle;
    bool telnet;
  } rows[] = {{"2", "412", true}, {"1", "7", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.comm);
    Fresh();
    sim.adoptions.clear();
    sim.line.ClearSent();
    EXPECT_EQ(Call({{1, r.comm}, {2, r.handle}}), 0);
    ASSERT_EQ(sim.adoptions.size(), 1u);
    EXPECT_EQ(sim.adoptions[0].fd, std::stoi(r.handle));
    EXPECT_EQ(sim.adoptions[0].telnet, r.telnet);
    EXPECT_TRUE(openAfterStart);
    EXPECT_NE(sim.line.Sent().find("hello"), std::string::npos);
    EXPECT_EQ(ReadFile("DOOR32.SYS").substr(0, 3), std::string(r.comm) + "\r\n");
  }
}

TEST_F(Door32LineTest, ALocalCallTakesNoHandle) {
  EXPECT_EQ(Call({{1, "0"}, {2, "0"}}), 0);
  EXPECT_TRUE(sim.adoptions.empty());
  EXPECT_EQ(sim.line.Opens(), 0);
}

TEST_F(Door32LineTest, TheSysopsOwnLineWins) {
  sim.keepOwnLine = true;
  EXPECT_EQ(Call({}), 0);
  EXPECT_EQ(sim.adoptions.size(), 1u);  // asked, and declined
  EXPECT_EQ(sim.line.Opens(), 1);       // the line opened as for any drop file
  EXPECT_FALSE(ScreenShows("Device unavailable"));
}

TEST_F(Door32LineTest, AHandleThatIsNoLineIsDeviceUnavailable) {
  sim.adoptFailure = "descriptor 412: Bad file descriptor";
  Call({});
  EXPECT_TRUE(ScreenShows("Device unavailable  Aborting......."));
  EXPECT_TRUE(ScreenShows("descriptor 412: Bad file descriptor"));
  EXPECT_EQ(ReadFile("KESTREL.ERR").substr(0, 20), "Kestrel: ERROR #  68");
}

}  // namespace
