// Start-up from the configuration file, every orderly end of the call and
// the run-time error trap, on the simulated platform.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "kestrel_private/console.h"
#include "kestrel/door.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel/errors.h"
#include "kestrel_private/events.h"
#include "kestrel_private/host.h"
#include "kestrel_private/input.h"
#include "kestrel_private/status.h"
#include "kestrel/testkit/door_test.h"

using namespace kestrel;

namespace {

// Binary mode keeps the CR LF pairs of the fixture as they are on disk.
std::string FixtureText(const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/dropfiles/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A line feed ends a line and carriage returns are dropped wherever they stand. Blank lines count,
// and so does a last line without a line feed, but a final line feed adds no empty line:
// "a\r\n\r\nb" gives "a", "" and "b". The line counts in the tests below rest on this.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The fixture DOOR.SYS with some lines replaced (1-based).
std::string DoorSys(std::map<int, std::string> changes) {
  std::vector<std::string> lines = LinesOf(FixtureText("DOOR.SYS"));
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The keys count from 1 and the vector from 0, so {19, "45"} replaces lines[18]. A key beyond
    // the last line of the fixture changes nothing.
    auto it = changes.find(static_cast<int>(i) + 1);
    out += (it != changes.end() ? it->second : lines[i]) + "\r\n";
  }
  return out;
}

class LifecycleTest : public kestrel::testkit::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    call->ProgramTitle = "Reelvault";
    call->ProgramVersion = " Ver 4.1";
    // The tests that wait at a prompt are measured against these 240 seconds; those that wait
    // longer must raise the value.
    call->ConsoleState.KeyboardTimeout = 240;
  }
  void Config(const std::string& dropPath, const std::string& bbs = "Tape BBS",
              const std::string& more = "") {
    WriteFile("DOOR.CFG", dropPath + "\r\n" + bbs + "\r\nJohn\r\nSmith\r\n" + more);
    sim.dos.tail = "DOOR.CFG";
  }
  bool ScreenShows(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (ScreenRow(r).find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> ErrLines() const { return LinesOf(ReadFile("KESTREL.ERR")); }
};

TEST_F(LifecycleTest, RemoteCallStartsOpensThePortAndLeavesTheConfigOpen) {
  // The lower-case path and the padded name are deliberate: the checks below expect the path in
  // capitals and the name without its blanks.
  Config("c:\\door.sys", "  Tape BBS  ", "Y\r\n");
  WriteFile("DOOR.SYS", DoorSys({}));
  call->StartDoor();
  EXPECT_EQ(call->CallerRecord.DropFilePath, "C:\\DOOR.SYS");
  EXPECT_EQ(call->BbsName, "Tape BBS");
  EXPECT_EQ(call->CallerRecord.DoorSysFormat, 1);
  EXPECT_EQ(call->ConsoleState.LocalCall, 0);
  EXPECT_TRUE(sim.line.IsOpen());
  EXPECT_EQ(sim.line.LastOpen().port, 2);
  EXPECT_EQ(sim.line.LastOpen().speed, 0);
  EXPECT_EQ(sim.line.LastOpen().handshake, 2);
  EXPECT_TRUE(EventEnabled(Event::CarrierLost));
  std::string line;
  // Reading goes on where StartDoor stopped, so the file must still be open and the first four
  // lines used up.
  ASSERT_TRUE(call->ConfigReadLine(line));
  EXPECT_EQ(line, "Y");  // the application's first item is line 5
  // Both screens cleared, the status rows drawn.
  EXPECT_NE(Sent().find('\f'), std::string::npos);  // no ANSI known yet: a form feed
  EXPECT_NE(ScreenRow(24).find("Reelvault Ver 4.1"), std::string::npos);
}

TEST_F(LifecycleTest, LocalSpeedMeansNoSerialPort) {
  Config("DOOR.SYS");
  WriteFile("DOOR.SYS", DoorSys({{1, "COM0:"}}));
  call->StartDoor();
  EXPECT_EQ(call->ConsoleState.LocalCall, 1);
  EXPECT_EQ(sim.line.Opens(), 0);
  EXPECT_EQ(Sent(), "");
}

TEST_F(LifecycleTest, ANamedLineCarriesTheCallerOfALocalDropFile) {
  Config("DOOR.SYS");
  WriteFile("DOOR.SYS", DoorSys({{1, "COM0:"}}));
  // The drop file is the same as in the test before; only the named line differs. The speed still
  // reads LOCAL, yet the call counts as remote.
  sim.callerLineNamed = true;  // --line stdio, telnet, a device ...
  sim.line.Adopt();
  call->StartDoor();
  EXPECT_EQ(call->CallerRecord.BaudRate, "LOCAL");
  EXPECT_EQ(call->ConsoleState.LocalCall, 0);
  EXPECT_EQ(sim.line.Opens(), 1);
  EXPECT_TRUE(sim.line.IsOpen());
}

// A path and the flag its reader sets. The pointer to member lets one test body check a different
// field of the caller record in each case.
struct ChoiceCase {
  const char* path;
  int16_t CallerRecordData::*flag;  // nullptr: the configuration error
};

// GoogleTest finds this by argument-dependent lookup and prints the path for a parameter; without
// it the struct would be shown as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.path; }

// The parameter interface is mixed in because the fixture already descends from DoorTest and so
// cannot use TestWithParam, which would bring in a second test base.
class ReaderChoice : public LifecycleTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ReaderChoice, ByTheEndOfThePath) {
  Config(GetParam().path);  // no such file: the chosen reader fails or checks its size
  int code = RunToEnd([&] { call->StartDoor(); });
  EXPECT_EQ(code, 0);
  // The flag is expected even though the drop file does not exist, so it tells which reader was
  // chosen and not whether the reading succeeded.
  if (GetParam().flag) {
    EXPECT_EQ(call->CallerRecord.*GetParam().flag, 1) << GetParam().path;
    EXPECT_FALSE(ScreenShows("Configuration error!"));
  } else {
    EXPECT_TRUE(ScreenShows("Configuration error!  You must specify the path to one of the following:"))
        << GetParam().path;
    EXPECT_TRUE(ScreenShows("USER.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS,"));
    EXPECT_TRUE(ScreenShows("DORINFOx.DEF, SFDOORS.DAT or CHAIN.TXT."));
    // The sysop's note names every format the door reads.
    ASSERT_FALSE(sim.notes.empty());
    EXPECT_NE(sim.notes.back().find("not one of PCBOARD.SYS, USERS.SYS, DOOR32.SYS, DOOR.SYS, "
                                    "CALLINFO.BBS, CHAIN.TXT, DORINFOx.DEF, SFDOORS.DAT, "
                                    "EXITINFO.BBS or TRIBBS.SYS."),
              std::string::npos)
        << sim.notes.back();
  }
}

// The last three must be refused: DORINFO12.DEF has two characters where DORINFOx.DEF has one,
// USER.SYS lacks the second S of USERS.SYS, and SYS is shorter than the names it is compared with.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, ReaderChoice,
    ::testing::Values(ChoiceCase{"C:\\PCB\\PCBOARD.SYS", &CallerRecordData::PcbFormat},
                      ChoiceCase{"C:\\PCB\\USERS.SYS", &CallerRecordData::UsersSysFormat},
                      ChoiceCase{"c:\\bbs\\door.sys", &CallerRecordData::DoorSysFormat},
                      ChoiceCase{"CALLINFO.BBS", &CallerRecordData::CallInfoFormat},
                      ChoiceCase{"C:\\WWIV\\CHAIN.TXT", &CallerRecordData::ChainFormat},
                      ChoiceCase{"C:\\BBS\\DORINFO1.DEF", &CallerRecordData::DorinfoFormat},
                      ChoiceCase{"C:\\BBS\\SFDOORS.DAT", &CallerRecordData::SfDoorsFormat},
                      ChoiceCase{"C:\\BBS\\DORINFO12.DEF", nullptr},
                      ChoiceCase{"C:\\PCB\\USER.SYS", nullptr},
                      ChoiceCase{"SYS", nullptr}));

TEST_F(LifecycleTest, NoConfigurationFileNamed) {
  // A tail of blanks counts as no file name at all.
  sim.dos.tail = "    ";
  EXPECT_EQ(RunToEnd([&] { call->StartDoor(); }), 0);
  // The message has 41 characters and starts at index 19, so it fills columns 20 to 60.
  EXPECT_EQ(ScreenRow(20).substr(19, 41), "No Configuration file has been specified!");
  EXPECT_EQ(Cell(8, 20).attr, 12);  // block letters light red from row 8, column 20
  EXPECT_EQ(Cell(8, 20).ch, 219);
  // This end does not go through the error trap, so nothing is logged.
  EXPECT_FALSE(Exists("KESTREL.ERR"));
}

TEST_F(LifecycleTest, MissingConfigurationFileIsErrorFiftyThree) {
  sim.clock.SetLocal(1995, 1, 15, 9, 5, 7);
  sim.dos.tail = "NOWHERE.CFG";
  // RunDoor handles the failure and returns, while RunToEnd waits for the call to end. Throwing
  // DoorEnd afterwards gives it that end.
  EXPECT_EQ(RunToEnd([&] { RunDoor(*call, [&](kestrel::Call&) { call->StartDoor(); }); throw DoorEnd{0}; }), 0);
  EXPECT_TRUE(ScreenShows("File not found  Aborting......."));
  EXPECT_EQ(Cell(8, 15).ch, 219);  // "ERROR!" in block letters
  std::vector<std::string> lines = ErrLines();
  ASSERT_EQ(lines.size(), 1u);
  // The first 36 characters reach up to and including the blank after ON; the date that follows is
  // left out of the comparison.
  EXPECT_EQ(lines[0].substr(0, 36), "Kestrel: ERROR #  53  in Line 0  ON ");
  EXPECT_EQ(ReadFile("KESTREL.ERR").substr(ReadFile("KESTREL.ERR").size() - 2), "\r\n");
  EXPECT_FALSE(Exists("DOOR.SYS"));
}

TEST_F(LifecycleTest, ErrorLogLineByteForByte) {
  sim.clock.SetLocal(2026, 3, 4, 5, 6, 7);
  // A number takes a leading blank or a minus sign and always a blank after it. So 53 gives " 53 "
  // and -1 gives "-1 ", which explains the double blanks and why "Line-3" has none before the
  // sign.
  EXPECT_EQ(ErrorLogLine(53, 0), "Kestrel: ERROR #  53  in Line 0  ON 03-04-2026 AT 05:06:07");
  EXPECT_EQ(ErrorLogLine(62, 12), "Kestrel: ERROR #  62  in Line 12  ON 03-04-2026 AT 05:06:07");
  EXPECT_EQ(ErrorLogLine(-1, -3), "Kestrel: ERROR # -1  in Line-3  ON 03-04-2026 AT 05:06:07");
  EXPECT_STREQ(ErrorText(21), "Undefined error");
  EXPECT_STREQ(ErrorText(56), "FIELD statement active.");
}

TEST_F(LifecycleTest, ShortConfigurationFileIsInputPastEnd) {
  WriteFile("DOOR.CFG", "DOOR.SYS\r\nBBS\r\n");
  sim.dos.tail = "DOOR.CFG";
  RunDoor(*call, [&](kestrel::Call&) { call->StartDoor(); });
  ASSERT_EQ(ErrLines().size(), 1u);
  EXPECT_EQ(ErrLines()[0].substr(0, 36), "Kestrel: ERROR #  62  in Line 3  ON ");
  // A second failing run appends.
  RunDoor(*call, [&](kestrel::Call&) { call->StartDoor(); });
  EXPECT_EQ(ErrLines().size(), 2u);
}

TEST_F(LifecycleTest, ReaderFailureShowsTheTextWithoutBlockLetters) {
  Config("DOOR.SYS");
  WriteFile("DOOR.SYS", DoorSys({}).substr(0, 200));  // far fewer than 52 lines
  RunDoor(*call, [&](kestrel::Call&) { call->StartDoor(); });
  EXPECT_TRUE(ScreenShows("Input Past End  Aborting......."));
  EXPECT_NE(Cell(8, 15).ch, 219);
  ASSERT_EQ(ErrLines().size(), 1u);
  EXPECT_EQ(ErrLines()[0].substr(0, 20), "Kestrel: ERROR #  62");
}

TEST_F(LifecycleTest, DosTooOld) {
  sim.dos.version = 2;
  EXPECT_EQ(RunToEnd([&] { call->StartDoor(); }), 0);
  EXPECT_TRUE(ScreenShows("This program requires the use of DOS 3.x and above!!"));
  EXPECT_TRUE(ScreenShows("Error writing "));
  EXPECT_GE(sim.screen.Bells(), 3);
}

TEST_F(LifecycleTest, SerialDeviceThatWillNotOpen) {
  Config("DOOR.SYS");
  WriteFile("DOOR.SYS", DoorSys({}));
  // The run-time text and the reason given by the system must both reach the screen, since "Device
  // unavailable" alone does not say which device or why.
  sim.line.FailOpen("/dev/ttyS1: No such file or directory");
  RunDoor(*call, [&](kestrel::Call&) { call->StartDoor(); });
  EXPECT_TRUE(ScreenShows("Device unavailable  Aborting......."));
  EXPECT_TRUE(ScreenShows("/dev/ttyS1: No such file or directory"));
  EXPECT_EQ(ErrLines()[0].substr(0, 20), "Kestrel: ERROR #  68");
}

// Every way start-up fails tells the sysop beyond the PC screen, which a
// door run with no console has nobody to read: the screen's words and why.
TEST_F(LifecycleTest, EveryStartUpFailureIsANoteForTheSysop) {
  struct Case {
    const char* name;
    std::function<void()> lay;
    std::vector<std::string> said;  // in the one note
  };
  // Each `lay` prepares one failure on a fresh fixture. In the NUL case the length 9 covers the
  // eight characters of DOOR.SYS and the NUL, which a string built from the bare literal would
  // drop; the note shows that NUL as a question mark.
  const Case cases[] = {
      {"no configuration file named", [this] { sim.dos.tail = " "; },
       {"No Configuration file has been specified!"}},
      {"the configuration file missing", [this] { sim.dos.tail = "NOWHERE.CFG"; },
       {"File not found (error 53): ", "NOWHERE.CFG: No such file or directory"}},
      {"an empty DOOR.SYS",
       [this] {
         Config("DOOR.SYS");
         WriteFile("DOOR.SYS", "");
       },
       {"Error reading DOOR.SYS"}},
      {"line 1 names no drop file", [this] { Config("C:\\BBS\\NODE1.TXT"); },
       {"Configuration error!", "\"C:\\BBS\\NODE1.TXT\""}},
      {"a NUL in line 1", [this] { Config(std::string("DOOR.SYS\0", 9)); },
       {"Configuration error!", "\"DOOR.SYS?\""}},
      {"the configuration names itself", [this] { Config("DOOR.CFG"); },
       {"Configuration error!", "\"DOOR.CFG\""}},
      {"DOS too old", [this] { sim.dos.version = 2; },
       {"This program requires the use of DOS 3.x and above!!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest sets the fixture up once per test, not per round, so it is renewed by hand here.
    // Otherwise files and settings of one case could decide the next.
    TearDown();
    SetUp();
    sim.notes.clear();
    // The version is set before `lay` runs, so that the last case can lower it to 2 and the others
    // get past the DOS check.
    sim.dos.version = 6;
    c.lay();
    EXPECT_EQ(RunDoor(*call, [&](kestrel::Call&) { call->StartDoor(); }), 0);
    ASSERT_FALSE(sim.notes.empty());
    for (const std::string& words : c.said)
      EXPECT_NE(sim.notes[0].find(words), std::string::npos) << sim.notes[0];
  }
}

// No carrier when the door comes: the call ends as for a lost carrier, and
// the sysop learns why.
TEST_F(LifecycleTest, ALineThatNeverComesUpEndsTheCallAndSaysWhy) {
  Config("DOOR.SYS");
  WriteFile("DOOR.SYS", DoorSys({}));
  // Time 0 lies before the start of the call, so the carrier is already gone when the line is
  // opened.
  sim.line.DropCarrierAt(0);
  EXPECT_EQ(RunDoor(*call, [&](kestrel::Call&) { call->StartDoor(); }), 0);
  ASSERT_EQ(ErrLines().size(), 1u);
  EXPECT_EQ(ErrLines()[0].substr(0, 20), "Kestrel: ERROR #  68");
  EXPECT_TRUE(ScreenShows("Carrier lost ..."));
  ASSERT_FALSE(sim.notes.empty());
  EXPECT_NE(sim.notes[0].find("Device unavailable (error 68): the caller's line has no carrier: "
                              "it never came up"),
            std::string::npos)
      << sim.notes[0];
  EXPECT_EQ(LinesOf(ReadFile("DOOR.SYS")).size(), 52u);  // written back, as after a lost carrier
}

// The line is dated when it is written, after the report's pause.
TEST_F(LifecycleTest, TheErrorLogLineIsDatedWhenItIsWritten) {
  // The trap's 5 seconds end before midnight, the report's 2 after it.
  sim.clock.SetLocal(1995, 1, 15, 23, 59, 53);
  sim.dos.tail = "NOWHERE.CFG";
  RunDoor(*call, [&](kestrel::Call&) { call->StartDoor(); });
  ASSERT_EQ(ErrLines().size(), 1u);
  // The date begins at index 36, right after "ON ". Twenty characters take in the hour and minute
  // and leave the seconds open.
  EXPECT_EQ(ErrLines()[0].substr(36, 20), "01-16-1995 AT 00:00:") << ErrLines()[0];
}

// Adds a call that is already running, for the tests of how it ends.
class CallTest : public LifecycleTest {
 protected:
  // Starts a remote call from the fixture with the given lines changed. The changes must be passed
  // here, because StartDoor reads the drop file only once it has been written.
  void Start(std::map<int, std::string> changes = {}) {
    Config("DOOR.SYS");
    WriteFile("DOOR.SYS", DoorSys(changes));
    call->StartDoor();
    call->ConsoleState.AnsiCaller = -1;  // as the door's probe finds it
  }
  std::vector<std::string> DropLines() const { return LinesOf(ReadFile("DOOR.SYS")); }
};

TEST_F(CallTest, FarewellIsCentredAndTheDropFileWrittenBack) {
  Start();
  sim.line.ClearSent();
  EXPECT_EQ(RunToEnd([&] { call->ExitDoor(kestrel::Farewell::Show); }), 0);
  // The text has 29 characters: (80 - 29) / 2 = 25.5, which rounds to the even 26.
  EXPECT_EQ(caller->RowTrimmed(3), std::string(26, ' ') + "Thank you for using Reelvault");
  // After 26 blanks and the 20 characters of "Thank you for using " the title starts in column 47,
  // in its own colour.
  EXPECT_EQ(caller->At(3, 47).fg, 12);
  // "Tape BBS" has 8 characters: 34 / 2 = 17... (80-35)/2 = 22.5 -> 22
  EXPECT_EQ(caller->RowTrimmed(5), std::string(22, ' ') + "Please wait while Tape BBS reloads.");
  EXPECT_EQ(DropLines().size(), 52u);
  EXPECT_FALSE(sim.line.IsOpen());
}

TEST_F(CallTest, FarewellIndentRoundsHalvesToEven) {
  // The sentence has 27 characters besides the name. Four more leave 49 / 2 = 24.5, rounded down
  // to 24; six leave 47 / 2 = 23.5, rounded up to 24; five leave exactly 24.
  for (auto [name, blanks] : {std::pair{"ABCD", 24}, std::pair{"ABCDEF", 24}, std::pair{"ABCDE", 24}}) {
    // The round before has ended its call, so each name needs a new one, with the title set again.
    NewCall();
    call->ProgramTitle = "Reelvault";
    Start();
    call->BbsName = name;
    RunToEnd([&] { call->ExitDoor(kestrel::Farewell::Show); });
    std::string row = caller->Row(5);
    EXPECT_EQ(row.find('P'), static_cast<size_t>(blanks)) << name;
  }
}

TEST_F(CallTest, ModeOtherThanYShowsNoFarewell) {
  Start();
  sim.line.ClearSent();
  RunToEnd([&] { call->ExitDoor(kestrel::Farewell::None); });
  EXPECT_EQ(Sent().find("Thank you"), std::string::npos);
  // Leaving out the farewell must not leave out the writing of the drop file.
  EXPECT_EQ(DropLines().size(), 52u);
}

TEST_F(CallTest, MinutesLeftComeBackAfterTheCall) {
  Start({{19, "45"}});
  // Twelve full minutes are used and the 5 seconds over do not cost another: 45 - 12 = 33.
  sim.clock.Advance(12 * 60 + 5);
  kestrel::TimeCheck();
  RunToEnd([&] { call->ExitDoor(kestrel::Farewell::Show); });
  std::vector<std::string> lines = DropLines();
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[18], "33");
}

TEST_F(CallTest, KeyboardTimeoutDoesNotReachAWaitingCaller) {
  // The caller types within the time-out: no farewell.
  Start();
  // 200 seconds is inside the 240 set in SetUp.
  Type("x", 200);
  InputLine({.maxLen = 1, .echoFg = 4});
  EXPECT_EQ(call->ConsoleState.LastAnswer, "x");
}

TEST_F(CallTest, TimeRunsOutAtTheFirstCheckAfterTheNinthMinute) {
  // Starting 10 seconds past the minute separates minute boundaries from elapsed minutes: the
  // ninth boundary comes after 530 seconds, not 540.
  sim.clock.SetLocal(1995, 1, 15, 10, 0, 10);
  Start({{19, "10"}});
  double start = sim.clock.Now();
  Type("x", 9 * 60 + 100);  // would come too late
  // The time-out is raised well above the nine minutes, so that only the used-up time can end the
  // call.
  call->ConsoleState.KeyboardTimeout = 3000;
  EXPECT_EQ(RunToEnd([&] {
              // The loop has no exit of its own; the end of the call has to leave it from inside
              // InputLine.
              for (;;) InputLine({.maxLen = 1, .echoFg = 4});
            }),
            0);
  double spent = sim.clock.Now() - start;
  // 10:09:00 is the ninth boundary; the time check after it comes at 540 s.
  EXPECT_NEAR(spent, 9 * 60, 1);
  EXPECT_NE(Sent().find("Sorry, but your time has expired!\a"), std::string::npos);
  // Nine of the ten minutes are booked, so one is written back.
  EXPECT_EQ(DropLines()[18], "1");
}

TEST_F(CallTest, F8DumpsTheCallerWithTheFarewell) {
  Start();
  PressScan(pc::scan::F8, 5);
  EXPECT_EQ(RunToEnd([&] { InputLine({.maxLen = 1, .echoFg = 4}); }), 0);
  EXPECT_NE(Sent().find("Thank you for using "), std::string::npos);
  EXPECT_EQ(DropLines().size(), 52u);
}

TEST_F(CallTest, F8BeforeTheTrapsAreEnabledDoesNothing) {
  // The order is the point of this test: the key is pressed before Start, in contrast to the test
  // above.
  PressScan(pc::scan::F8, 0);
  Start();  // the key arrived before the traps were enabled: an ordinary key
  Type("z", 1);
  InputLine({.maxLen = 1, .echoFg = 4});
  EXPECT_EQ(call->ConsoleState.LastAnswer, "z");
}

TEST_F(CallTest, CarrierLostWritesTheDropFileWithoutAFarewell) {
  Start();
  sim.line.DropCarrierAt(sim.clock.Now() + 3);
  EXPECT_EQ(RunToEnd([&] { InputLine({.maxLen = 1, .echoFg = 4}); }), 0);
  EXPECT_EQ(Sent().find("Thank you"), std::string::npos);
  EXPECT_NE(ScreenRow(10).find("Carrier lost ... Loading Tape BBS"), std::string::npos);
  EXPECT_EQ(Cell(10, 20).attr, 12);
  // "Carrier lost ..." is 16 characters long, so from column 20 it reaches column 35 and the
  // second colour begins at 36.
  EXPECT_EQ(Cell(10, 36).attr, 11);
  EXPECT_EQ(DropLines().size(), 52u);
}

TEST_F(CallTest, CarrierLostDuringASendIsHandledAfterTheStep) {
  Start();
  sim.line.DropCarrierAt(sim.clock.Now());
  // The send marks the event; the next step delivers it.
  EXPECT_EQ(RunToEnd([&] {
              MarkupPrint("lost", {.fg = 15});
              MarkupPrint("next step", {.fg = 15});
              // This is reached only if neither of the two prints ended the call.
              ADD_FAILURE() << "the call went on";
            }),
            0);
  EXPECT_EQ(DropLines().size(), 52u);
}

TEST_F(CallTest, TerminateEndsEvenInsideAWait) {
  Start();
  // The request falls one second into a wait of 40, so ending within 2 seconds shows that the wait
  // was broken off.
  sim.terminateAt = sim.clock.Now() + 1;
  double start = sim.clock.Now();
  EXPECT_EQ(RunToEnd([&] { Delay(40); }), 0);
  EXPECT_LT(sim.clock.Now() - start, 2);
  EXPECT_EQ(DropLines().size(), 52u);
}

TEST_F(CallTest, HangupIsALostCarrier) {
  Start();
  sim.hangupAt = sim.clock.Now() + 2;
  EXPECT_EQ(RunToEnd([&] { InputLine({.maxLen = 1, .echoFg = 4}); }), 0);
  EXPECT_NE(ScreenRow(10).find("Carrier lost"), std::string::npos);
  EXPECT_EQ(DropLines().size(), 52u);
}

// A line no string can hold: error 15 with its line, not the whole line
// in memory.
TEST_F(CallTest, ADropFileLineLongerThanAStringIsError15) {
  Config("DOOR.SYS");
  WriteFile("DOOR.SYS", DoorSys({{10, std::string(40000, 'J')}}));
  RunDoor(*call, [&](kestrel::Call&) { call->StartDoor(); });
  EXPECT_TRUE(ScreenShows("String too long  Aborting......."));
  ASSERT_EQ(ErrLines().size(), 1u);
  // The first 34 characters take in the line number and the blanks after it, which pins the error
  // to the line that was made too long.
  EXPECT_EQ(ErrLines()[0].substr(0, 34), "Kestrel: ERROR #  15  in Line 10  ");
}

// Whatever the C++ library throws reaches the error trap like a run-time
// failure: logged, shown, the call ended in order, never an abort.
TEST_F(CallTest, LibraryExceptionsReachTheErrorTrap) {
  struct Case {
    std::function<void()> raise;
    const char* shown;
    const char* logged;
  };
  for (const Case& c : std::vector<Case>{
           {[] { throw std::bad_alloc(); }, "Out of Memory  Aborting.......",
            "Kestrel: ERROR #  7  in Line 0  "},
           {[] { throw std::length_error("basic_string::_M_create"); },
            "Internal error  Aborting.......", "Kestrel: ERROR #  51  in Line 0  "}}) {
    SCOPED_TRACE(c.shown);
    NewCall();
    Start();
    // The log is appended to and outlasts a call, so without this the second round would find two
    // lines.
    std::filesystem::remove(Path("KESTREL.ERR"));
    // Clears what start-up drew, so that the text looked for can only come from the error trap.
    sim.screen.Clear();
    // The exception must not leave RunDoor; the call ends with code 0 as in the other failures.
    EXPECT_EQ(RunDoor(*call, [&](kestrel::Call&) { c.raise(); }), 0);
    EXPECT_TRUE(ScreenShows(c.shown));
    ASSERT_EQ(ErrLines().size(), 1u);
    EXPECT_EQ(ErrLines()[0].substr(0, std::strlen(c.logged)), c.logged);
    EXPECT_FALSE(sim.line.IsOpen());
  }
}

TEST_F(CallTest, SecondExitInsideTheFirstIsIgnored) {
  Start();
  // Time used up and F8 pending while the exit runs: one write, one farewell.
  PressScan(pc::scan::F8, 0);
  sim.line.ClearSent();
  RunToEnd([&] { call->ExitDoor(kestrel::Farewell::Show); });
  std::string sent = Sent();
  // The first and the last match are at the same place only if there is no second farewell.
  EXPECT_EQ(sent.find("Thank you"), sent.rfind("Thank you"));
  EXPECT_EQ(DropLines().size(), 52u);
}

TEST_F(CallTest, FailedWriteBackKeepsTheBbsFileAndLogsTheError) {
  Start();
  std::string before = ReadFile("DOOR.SYS");
  // Neither a new file beside it nor the file itself may be written.
  sim.dos.files.Fail(platform::FileCall::MakeDirectory, EACCES);
  sim.dos.files.DenyWrites(Path("DOOR.SYS"));
  RunDoor(*call, [&](kestrel::Call&) { call->ExitDoor(kestrel::Farewell::Show); });
  // A write-back that fails must leave the old contents whole, not cut short or half replaced.
  EXPECT_EQ(ReadFile("DOOR.SYS"), before);
  EXPECT_TRUE(ScreenShows("Permission denied  Aborting......."));
  ASSERT_EQ(ErrLines().size(), 1u);
  EXPECT_EQ(ErrLines()[0].substr(0, 20), "Kestrel: ERROR #  70");
}

}  // namespace
