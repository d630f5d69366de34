// The hand-off: the restore log, the notice, the restore script's
// arguments, and the leaving animation.
#include <gtest/gtest.h>

#include "kestrel/caller.h"
#include "reelvault_fixture.h"

namespace {

using reelvault::RestoreRequest;
using reelvaulttest::ArchiveTest;
using reelvaulttest::kStopped;
using Args = std::vector<std::string>;

// Checks what leaves the door once a restore has been settled: the log line, the notice, the
// script's argument list, then the animation and the farewell. Some tests call the formatting
// functions directly with a made-up request; others run the dialogue or the menu with timed
// answers and look at the log, the bytes sent and the recorded script runs. The order that matters
// is log, notice, script, leaving. The fixture sets a fixed user name, since the log line begins
// with it. The last tests stop the animation at computed times to place its texts.
class HandOffTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    call->CallerRecord.UserName = "JOHN SMITH";
  }
};

struct WorkedCase {
  const char* name;
  const char* askVolume;
  RestoreRequest request;
  std::string logLine;
  Args args;
};
void PrintTo(const WorkedCase& c, std::ostream* os) { *os << c.name; }

class WorkedExamples : public HandOffTest, public ::testing::WithParamInterface<WorkedCase> {};

TEST_P(WorkedExamples, LogLineAndScriptArguments) {
  const WorkedCase& c = GetParam();
  Options("Y", c.askVolume, "N", 7, "N");
  // A fixed moment lets the whole line be compared: 1995, 3, 4, 9, 5, 7 must come out as
  // 03-04-1995 09:05:07, month first and padded with zeros.
  const pc::DateTime at{1995, 3, 4, 9, 5, 7};
  EXPECT_EQ(reelvault::RestoreLogLine(Visit(), c.request, at), c.logLine);
  EXPECT_EQ(reelvault::RestoreArguments(Visit(), c.request), c.args);
}

RestoreRequest Names(std::string volume, std::vector<std::string> names, bool all = false) {
  RestoreRequest r;
  r.volume = std::move(volume);
  // Names fill the request from index 0, and entries beyond them keep their initial state. There
  // must be no more names than the request has places, for none are added here.
  for (size_t i = 0; i < names.size(); ++i) r.names[i] = names[i];
  r.allFiles = all;
  return r;
}

// The line has two blanks before vol# after file names, but one after *.* or when there are no
// names. With the volume question off, the number drops out of both results: the log keeps a bare
// vol# and the first name moves up to follow the port argument.
INSTANTIATE_TEST_SUITE_P(
    HandOff, WorkedExamples,
    ::testing::Values(
        WorkedCase{"TwoNames", "Y", Names("12", {"A.ZIP", "B.ZIP"}),
                   "JOHN SMITH Restored A.ZIP B.ZIP  vol# 12 on 03-04-1995 09:05:07\r\n",
                   {"REEL_41.BAT", "1", "12", "A.ZIP", "B.ZIP"}},
        WorkedCase{"WholeVolume", "Y", Names("12", {}, true),
                   "JOHN SMITH Restored *.* vol# 12 on 03-04-1995 09:05:07\r\n",
                   {"REEL_41.BAT", "1", "12", "*.*"}},
        WorkedCase{"NoVolumeAsked", "N", Names("", {"A.ZIP"}),
                   "JOHN SMITH Restored A.ZIP  vol# on 03-04-1995 09:05:07\r\n",
                   {"REEL_41.BAT", "1", "A.ZIP"}},
        WorkedCase{"NoNames", "Y", Names("12", {}),
                   "JOHN SMITH Restored vol# 12 on 03-04-1995 09:05:07\r\n",
                   {"REEL_41.BAT", "1", "12"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortArgument, ComPortInDecimalOrZeroForALocalCall) {
  kestrel::CallerRecordData caller;
  struct Case {
    int port;
    const char* baud;
    const char* want;
  };
  // LOCAL gives 0 even with a port number of 3, but the match minds case: "local" with port 4
  // gives 4.
  for (const Case& c : {Case{1, "2400", "1"}, Case{2, "9600", "2"}, Case{12, "38400", "12"},
                        Case{0, "LOCAL", "0"}, Case{3, "LOCAL", "0"}, Case{4, "local", "4"}}) {
    caller.ComPort = static_cast<int16_t>(c.port);
    caller.BaudRate = c.baud;
    EXPECT_EQ(reelvault::MakePortArgument(caller), c.want) << c.port << " " << c.baud;
  }
}

TEST_F(HandOffTest, ThroughTheDialogueLogNoticeScriptThenLeaving) {
  Remote();
  Options("y", "Y", "N", 7, "N");
  WriteFile("log.inf", "MARY JONES Restored X.ZIP  vol# 1 on 03-03-1995 18:00:00\r\n");
  WriteFile("POST.MSG", "Your files are on their way.\r\n");
  // The last answer comes at 09:05:07, and the door takes no time of its own.
  sim.clock.SetLocal(1995, 3, 4, 9, 5, 2);
  Answers({"12\r", "Y", "A.ZIP\r", "B.ZIP\r", "R\r"});

  std::string logAtRun, noticeAtRun;
  // Log and notice are read from inside the script run, which shows that both are in place before
  // the script does its work.
  sim.dos.onRun = [&](const Args&) {
    logAtRun = ReadFile("log.inf");
    noticeAtRun = caller->RowTrimmed(1);
    return 3;  // the script's status does not matter
  };
  ASSERT_EQ(Run(reelvault::RequestRestore), 0);

  ASSERT_EQ(sim.dos.runs.size(), 1u);
  EXPECT_EQ(sim.dos.runs[0], (Args{"REEL_41.BAT", "1", "12", "A.ZIP", "B.ZIP"}));
  const std::string want =
      "MARY JONES Restored X.ZIP  vol# 1 on 03-03-1995 18:00:00\r\n"
      "JOHN SMITH Restored A.ZIP B.ZIP  vol# 12 on 03-04-1995 09:05:07\r\n";
  EXPECT_EQ(logAtRun, want);
  EXPECT_EQ(ReadFile("log.inf"), want);
  EXPECT_EQ(noticeAtRun, "Your files are on their way.");
  // After the script: the animation and the farewell.
  EXPECT_EQ(Count("Looking for the bbs??"), 6u);
  EXPECT_EQ(Count("Thank you for using "), 1u);
  // A notice that was never sent would be found at npos, the largest value, so this check would
  // fail then too.
  EXPECT_LT(Sent().find("Your files are on their way."), Sent().find("Looking for the bbs??"));
}

TEST_F(HandOffTest, NoLogUnlessAskedForAndTheScriptRunsAnyway) {
  Remote();
  Options("N", "Y", "Y", 7, "N");
  WriteFile("POST.MSG", "Notice\r\n");
  // The whole-volume option is on, so volume and confirmation are the entire dialogue and the
  // script gets *.* in place of names.
  Answers({"2\r", "y"});
  ASSERT_EQ(Run(reelvault::RequestRestore), 0);
  EXPECT_FALSE(Exists("log.inf"));
  EXPECT_EQ(Count("Notice"), 1u);
  ASSERT_EQ(sim.dos.runs.size(), 1u);
  EXPECT_EQ(sim.dos.runs[0], (Args{"REEL_41.BAT", "1", "2", "*.*"}));
}

TEST_F(HandOffTest, MissingNoticeSaysSoAndTheScriptStillRuns) {
  Remote();
  Options("N", "Y", "Y", 7, "N");
  Answers({"2\r", "y"});
  ASSERT_EQ(Run(reelvault::RequestRestore), 0);
  EXPECT_EQ(Count("File not found!"), 1u);
  EXPECT_EQ(sim.dos.runs.size(), 1u);
}

TEST_F(HandOffTest, LocalCallGivesPortZero) {
  Local();
  Options("N", "Y", "N", 7, "N");
  port = reelvault::MakePortArgument(call->CallerRecord);
  PressChar('1', 1);
  PressChar('\r', 1.1);
  PressChar('y', 2);
  PressChar('A', 4);
  PressChar('\r', 4.1);
  PressChar('R', 5);
  PressChar('\r', 5.1);
  ASSERT_EQ(Run(reelvault::RequestRestore), 0);
  ASSERT_EQ(sim.dos.runs.size(), 1u);
  EXPECT_EQ(sim.dos.runs[0], (Args{"REEL_41.BAT", "0", "1", "A"}));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(HandOffTest, MenuChoiceFourOnlyLeaves) {
  Remote();
  Options("Y", "Y", "N", 7, "N");
  WriteFile("POST.MSG", "Notice\r\n");
  Answers({"4"});
  ASSERT_EQ(Run([&](reelvault::Visit& visit) {
              reelvault::DrawTitleScreen(visit.call);
              reelvault::RunMainMenu(visit);
            }),
            0);
  EXPECT_FALSE(Exists("log.inf"));
  EXPECT_TRUE(sim.dos.runs.empty());
  EXPECT_EQ(Count("Notice"), 0u);
  EXPECT_EQ(Count("Looking for the bbs??"), 6u);
}

TEST_F(HandOffTest, AnimationPositionsColoursAndForty) {
  Remote();
  const double start = sim.clock.Now();
  ASSERT_EQ(Run(reelvault::LeaveToBbs), 0);
  struct Step {
    int row, col, fg;
  };
  const std::string looking = "Looking for the bbs??";
  // No text is wiped by a later one, so all six can be read after the run. Each is 21 cells long,
  // so one that starts at column 60 ends exactly at 80.
  for (const Step& s : {Step{15, 40, 2}, Step{9, 20, 4}, Step{20, 60, 15}, Step{3, 10, 3},
                        Step{3, 60, 4}, Step{20, 10, 9}}) {
    EXPECT_EQ(CallerText(s.row, s.col, looking.size()), looking) << s.row << "," << s.col;
    EXPECT_EQ(caller->At(s.row, s.col).fg, s.fg) << s.row << "," << s.col;
    EXPECT_FALSE(caller->At(s.row, s.col).blink);
  }
  EXPECT_EQ(CallerText(9, 61, 20), " Found It, I Think??");
  EXPECT_EQ(caller->At(9, 62).fg, 4);
  EXPECT_FALSE(caller->At(9, 62).blink);
  EXPECT_TRUE(caller->At(9, 72).blink);  // "I Think??"
  EXPECT_TRUE(caller->At(9, 80).blink);
  EXPECT_EQ(Cell(9, 72).attr, 0x80 | 10);
  EXPECT_EQ(Count(kestrel::ClearSequence), 1u);
  // Forty seconds of 18 ticks each (each wait counts from a tick already
  // begun), the farewell after them.
  const double elapsed = sim.clock.Now() - start;
  // 720 ticks at 18.2065 a second are about 39.55 seconds; letting seven ticks go gives the lower
  // bound of about 39.16.
  EXPECT_GT(elapsed, (40 * 18 - 7) / 18.2065);
  EXPECT_LT(elapsed, 40.0);
  EXPECT_EQ(Count("Thank you for using "), 1u);
}

// Each text appears when the waits before it have passed: a stop just
// before step k+1 finds k texts, one just after finds k+1.
class AnimationWaits : public HandOffTest, public ::testing::WithParamInterface<int> {
 protected:
  size_t TextsAt(double t) {
    Remote();
    // With a margin of 0 the stop key falls at t itself. The two phrases are counted together, so
    // the sum is the number of texts shown by then.
    typed_ = t;
    StopAfterAnswers(0);
    EXPECT_EQ(Run(reelvault::LeaveToBbs), kStopped);
    return Count("Looking for the bbs??") + Count("Found It");
  }
  // When step k+1 is due, in seconds of 18 ticks.
  static double Due(int k) {
    const int waits[] = {6, 5, 5, 5, 5, 5};
    double t = 0;
    // Sums the first k waits: Due(3) is 6 + 5 + 5 = 16 seconds of 18 ticks, 288 / 18.2065 or about
    // 15.8 real seconds. k may not exceed 6, the length of the table.
    for (int i = 0; i < k; ++i) t += waits[i] * 18 / 18.2065;
    return t;
  }
};

TEST_P(AnimationWaits, NotBeforeItsWait) {
  const int k = GetParam();
  // Stopping 0.45 seconds early allows for waits that run short by part of a tick each: six whole
  // ticks are about 0.33 seconds. With k = 1 the stop comes at about 5.48 and finds one text.
  EXPECT_EQ(TextsAt(Due(k) - 0.45), static_cast<size_t>(k));
}

// After the last wait the exit begins and takes no stop.
class AnimationWaitsBeforeLast : public AnimationWaits {};

TEST_P(AnimationWaitsBeforeLast, RightAfterItsWait) {
  const int k = GetParam();
  EXPECT_EQ(TextsAt(Due(k) + 0.3), static_cast<size_t>(k + 1));
}

// Range leaves out its end: this suite runs k from 1 to 6 and the next from 1 to 5. An
// instantiation covers all the tests of its suite, which is why the shorter range has a class of
// its own.
INSTANTIATE_TEST_SUITE_P(HandOff, AnimationWaits, ::testing::Range(1, 7));
INSTANTIATE_TEST_SUITE_P(HandOff, AnimationWaitsBeforeLast, ::testing::Range(1, 6));

}  // namespace
