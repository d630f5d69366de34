// The door's log: dated lines, one append each, and the call's start and
// end written by the kit whatever ends the call.
#include <gtest/gtest.h>

#include <cerrno>

#include "kestrel/errors.h"
#include "kestrel/testkit/door_test.h"
#include "kestrel/testkit/drop_files.h"

using namespace kestrel;
using kestrel::testkit::TextLines;

namespace {

// Runs a small door in the simulated kit and compares the DOOR.LOG it leaves with exact lines.
// SetUp writes the drop file and the configuration, Door builds a program that logs one line and
// waits at a prompt, and the last step given to it decides how the call goes on. Keys, signals and
// faults have to be set before Call, which runs the door to its end. Log then reads the file back
// as lines.
class DoorLogTest : public kestrel::testkit::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    kestrel::testkit::DoorSys drop;
    drop.minutesLeft = 45;
    WriteFile("DOOR.SYS", drop.Text());
    WriteConfig("LOG.CFG", "C:\\DOOR.SYS", "Test BBS");
  }
  // A door that starts, logs, waits at a prompt, then does `then`.
  DoorProgram Door(std::function<void(kestrel::Call&)> then) {
    // The log gets three lines in a plain call: the start, "Menu shown" and the end. Several tests
    // rely on that order, with index 2 as the first line after the menu's.
    return {.name = "log-door", .logFile = "DOOR.LOG", .run = [then](kestrel::Call& c) {
              c.ProgramTitle = "Log Door";
              c.ConsoleState.KeyboardTimeout = 120;
              c.StartDoor();
              c.ConfigClose();
              c.Log("Menu shown");
              c.InputLine({.maxLen = 1});
              then(c);
            }};
  }
  std::vector<std::string> Log() const { return TextLines(ReadFile("DOOR.LOG")); }
};

TEST_F(DoorLogTest, DatedLinesWithTheCallsStartAndEnd) {
  Type("x", 5);
  ASSERT_EQ(Call(Door([](kestrel::Call& c) { c.ExitDoor(); }), "LOG.CFG"), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "1995-01-15 10:00:00  Call begins: JOHN SMITH, node 1, 38400 bps",
                       "1995-01-15 10:00:00  Menu shown",
                       "1995-01-15 10:00:05  Call ends: JOHN SMITH, node 1, 38400 bps: back to the BBS",
                   }));
  // The first CR LF must stand exactly where the first line's text stops.
  EXPECT_EQ(ReadFile("DOOR.LOG").find("\r\n"), Log()[0].size());  // DOS line ends
}

struct EndCase {
  const char* name;
  const char* how;
};

class DoorLogEndTest : public DoorLogTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  // What makes the call end as the case says, and what the door does after
  // its prompt.
  std::function<void(kestrel::Call&)> Arrange(const std::string& name) {
    auto nothing = [](kestrel::Call&) {};
    // These events are set before the door runs and fall due while it waits at the prompt. "idle"
    // has no branch: nothing is typed, so the keyboard timeout ends the call.
    if (name == "F8") PressScan(pc::scan::F8, 1);
    if (name == "carrier") sim.line.DropCarrierAt(sim.clock.Now() + 3);
    if (name == "SIGTERM") sim.terminateAt = sim.clock.Now() + 3;
    if (name == "SIGHUP") sim.hangupAt = sim.clock.Now() + 3;
    if (name == "error" || name == "returned" || name == "exit") Type("x", 1);
    if (name == "time") {
      kestrel::testkit::DoorSys drop;
      // One minute runs out before the keyboard timeout of 120 does, so the end is put down to the
      // time. SetUp's 45 minutes would give the timeout instead.
      drop.minutesLeft = 1;
      WriteFile("DOOR.SYS", drop.Text());
    }
    if (name == "error") return [](kestrel::Call&) { RaiseError(53, 0, "NEWS.TXT"); };
    // Even without a farewell the log must say "back to the BBS".
    if (name == "exit") return [](kestrel::Call& c) { c.ExitDoor(Farewell::None); };
    return nothing;
  }
};

TEST_P(DoorLogEndTest, EveryEndOfTheCallIsLoggedOnce) {
  Call(Door(Arrange(GetParam().name)), "LOG.CFG");
  std::vector<std::string> log = Log();
  // Exactly three lines means the end was written once, and it makes the index below valid.
  ASSERT_EQ(log.size(), 3u);
  // The date and time take 19 characters and two blanks follow, so the text starts at 21.
  EXPECT_EQ(log[2].substr(21), std::string("Call ends: JOHN SMITH, node 1, 38400 bps: ") + GetParam().how);
}

// The name of the case becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Ends, DoorLogEndTest,
    ::testing::Values(EndCase{"exit", "back to the BBS"},
                      EndCase{"F8", "sent back by the sysop (F8)"},
                      EndCase{"idle", "keyboard timeout"}, EndCase{"carrier", "carrier lost"},
                      EndCase{"SIGTERM", "ended by the BBS (SIGTERM)"},
                      EndCase{"SIGHUP", "the line hung up (SIGHUP)"},
                      EndCase{"error", "run-time error 53 (File not found)"},
                      EndCase{"returned", "the door returned without ExitDoor"},
                      EndCase{"time", "time expired"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(DoorLogTest, AFailedStartUpIsLogged) {
  // LOG.CFG still names the file, so the start fails with error 53. The log then holds that one
  // line, with no beginning or end of a call.
  std::remove(Path("DOOR.SYS").c_str());
  Call(Door([](kestrel::Call&) {}), "LOG.CFG");
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "1995-01-15 10:00:02  Start-up failed: run-time error 53 (File not found)"}));
}

TEST_F(DoorLogTest, ALineStaysOneLineAndNoLogIsKeptUnlessNamed) {
  Type("x", 1);
  // CR, LF and ESC each become one question mark, so CR LF gives two. The printable "[2J" after
  // the ESC stays.
  Call(Door([](kestrel::Call& c) { c.Log("forged\r\n1995-01-15 10:00:00  Call ends\x1b[2J"); }),
       "LOG.CFG");
  EXPECT_EQ(Log().at(2).substr(21), "forged??1995-01-15 10:00:00  Call ends?[2J");

  NewCall();
  // The first call's log has to go, or Exists would find it whatever the second call does.
  std::remove(Path("DOOR.LOG").c_str());
  DoorProgram door = Door([](kestrel::Call& c) { c.Log("unseen"); });
  door.logFile.clear();
  Type("x", 1);
  Call(door, "LOG.CFG");
  EXPECT_FALSE(Exists("DOOR.LOG"));
}

TEST_F(DoorLogTest, EachLineIsOneAppendAndAFullDiskDoesNotEndTheCall) {
  // Every line of this call meets the full disk, yet the door must run on to ExitDoor and return
  // 0.
  sim.dos.files.Fail(platform::FileCall::Write, ENOSPC, 0, "DOOR.LOG");
  Type("x", 1);
  EXPECT_EQ(Call(Door([](kestrel::Call& c) {
                   c.Log("one more");
                   c.MarkupPrint("Still here", {.newLine = true});
                   c.ExitDoor();
                 }),
                 "LOG.CFG"),
            0);
  EXPECT_TRUE(CallerSees("Still here")) << CallerScreen();
  EXPECT_TRUE(CallerSees("Thank you for using")) << CallerScreen();
  int told = 0;
  for (const std::string& n : sim.notes) told += n.find("DOOR.LOG not written") != std::string::npos;
  // Four lines are tried here (start, menu, "one more" and end), but the sysop is told once.
  EXPECT_EQ(told, 1);

  // Without the fault: every line an open for appending, one write, a close.
  NewCall();
  sim.dos.files.Reset();
  Type("x", 1);
  Call(Door([](kestrel::Call& c) { c.ExitDoor(); }), "LOG.CFG");
  std::vector<platform::FileCall> onLog;
  // The kit records calls on other files too, so only those on the log are kept, in order.
  for (const auto& [what, path] : sim.dos.files.calls)
    if (path.find("DOOR.LOG") != std::string::npos) onLog.push_back(what);
  using F = platform::FileCall;
  std::vector<F> perLine = {F::Open, F::Write, F::Close};
  std::vector<F> expected;
  // Three lines make nine calls. A log held open between lines, or a line written in two pieces,
  // would break the sequence.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), perLine.begin(), perLine.end());
  EXPECT_EQ(onLog, expected);
}

}  // namespace
