// DORINFOx.DEF: 12 lines and an optional 13th; the node from the name.
#include <map>

#include "dropfile_fixture.h"
#include "kestrel_private/host.h"
#include "kestrel/numbers.h"

using namespace kestrel;
using namespace droptest;

namespace {

// Each test puts a DORINFO1.DEF into the scratch drive, runs ReadDorinfo on it and compares either
// the caller's fields or the way the reader ended. Tests of the write-back go through RoundTrip,
// which reads, settles the time and writes the same file again. A test that reads more than once
// calls Fresh first, so no field of the last reading is left over.
class DorinfoTest : public DropFileTest {
 protected:
  // The keys are line numbers counted from 1, so {4, "COM0"} replaces all[3]. A key must lie
  // within the fixture's line count, as nothing is appended. Whatever fixture is named, the result
  // is dropped as DORINFO1.DEF, the name RoundTrip reads back.
  void DropWith(const std::map<int, std::string>& changes,
                const std::string& fixture = "DORINFO1.DEF") {
    std::vector<std::string> all = SplitLines(Fixture(fixture));
    for (const auto& [n, text] : changes) all[n - 1] = text;
    Drop("DORINFO1.DEF", JoinCrLf(all));
  }
  // Needs a file dropped beforehand. The checks are EXPECT because gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  std::vector<std::string> RoundTrip() {
    EXPECT_EQ(Run(ReadDorinfo).Describe(), "returned");
    // The local flag is derived from the speed the reader has just set, so this has to follow the
    // reading and precede the accounting and the write.
    call->ConsoleState.LocalCall = call->CallerRecord.BaudRate == "LOCAL" ? 1 : 0;
    // With the door started at the current minute no time passes before the accounting, so the 45
    // minutes read are the 45 written.
    StartedNow();
    call->RunTimeAccounting();
    EXPECT_TRUE(WriteDropFile());
    return WrittenLines("DORINFO1.DEF");
  }
};

TEST_F(DorinfoTest, ReadsEveryLineAndTheValuesWithoutALine) {
  Drop("DORINFO1.DEF", Fixture("DORINFO1.DEF"));
  ASSERT_EQ(Run(ReadDorinfo).Describe(), "returned");
  ExpectFields({
      FIELD(DorinfoFormat, "1"),       FIELD(SystemName, "  THE BBS  "),
      FIELD(SysopFirstName, "SAM"),    FIELD(SysopLastName, "SYSOP"),
      FIELD(ComPortText, "COM3"),      FIELD(ComPort, "3"),
      FIELD(BaudRate, "2400"),         FIELD(DorinfoBaudLine, "2400 BAUD,N,8,1"),
      FIELD(LockingText, " 0"),        FIELD(FirstName, "JOHN"),
      FIELD(LastName, "DOE"),          FIELD(UserName, "JOHN DOE"),
      FIELD(City, "SPRINGFIELD, IL"),  FIELD(GraphicsText, "1"),
      FIELD(UseColour, "-1"),          FIELD(SecurityLevel, "110"),
      FIELD(StartMinutesLeft, "45"),   FIELD(IsSysop, "0"),
      FIELD(NodeNumber, "1"),          FIELD(PortRate, "2400"),
      FIELD(LogonTime, "10:00"),       FIELD(LogonMinute, "600"),
      FIELD(TimesOn, "1"),             FIELD(LastDateOn, "01-01-80"),
      FIELD(DorinfoLine13, ""),        CONSOLE(LocalDisplay, "-1"),
  });
}

// Text lines come back as read, except that the system name loses its outer blanks. The level and
// the minutes are written as numbers with a leading blank, " 110" and " 45".
TEST_F(DorinfoTest, WritesBack12LinesWithTheMinutesLeft) {
  Drop("DORINFO1.DEF", Fixture("DORINFO1.DEF"));
  EXPECT_EQ(RoundTrip(), (std::vector<std::string>{"THE BBS", "SAM", "SYSOP", "COM3",
                                                   "2400 BAUD,N,8,1", " 0", "JOHN", "DOE",
                                                   "SPRINGFIELD, IL", "1", " 110", " 45"}));
}

TEST_F(DorinfoTest, AThirteenthLineIsKeptWhenItHoldsSomething) {
  Drop("DORINFO1.DEF", Fixture("DORINFO1-13.DEF"));
  std::vector<std::string> lines = RoundTrip();
  // Must be an ASSERT: lines[12] below is the thirteenth line and would lie outside a shorter
  // vector.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[12], "-1");

  Fresh();
  Drop("DORINFO1.DEF", Fixture("DORINFO1.DEF") + "\r\n");  // an empty 13th line
  EXPECT_EQ(RoundTrip().size(), 12u);
}

TEST_F(DorinfoTest, ThePortLineDecidesPortAndLocalCall) {
  struct Case {
    std::string line4;
    int port;
    std::string baud;
    int sysop;
    std::string written;
  };
  for (const Case& c : std::vector<Case>{
           {"COM0", 1, "LOCAL", 1, "COM0"},
           {"COM0:", 1, "LOCAL", 1, "COM0:"},  // as telnet BBSes write it
           {"COM1", 1, "2400", 0, "COM1"},
           {"COM3", 3, "2400", 0, "COM3"},
           {"COM2:", 2, "2400", 0, "COM2:"},
           {"COM7", 1, "2400", 0, "COM7"},
           {"com2", 1, "2400", 0, "com2"},
           {" COM0", 1, "2400", 0, " COM0"}}) {
    Fresh();
    DropWith({{4, c.line4}});
    // RoundTrip does the reading too, so the fields below are valid only after it.
    std::vector<std::string> lines = RoundTrip();
    EXPECT_EQ(call->CallerRecord.ComPort, c.port) << c.line4;
    EXPECT_EQ(call->CallerRecord.BaudRate, c.baud) << c.line4;
    EXPECT_EQ(call->CallerRecord.IsSysop, c.sysop) << c.line4;
    EXPECT_EQ(lines[3], c.written) << c.line4;
    EXPECT_EQ(lines[4], "2400 BAUD,N,8,1");
  }
}

// With no blank to end it, "2400" yields no speed at all. An empty speed is not "LOCAL", so the
// call still counts as remote.
TEST_F(DorinfoTest, ASpeedLineWithoutABlankLeavesTheSpeedEmpty) {
  DropWith({{5, "2400"}});
  RoundTrip();
  EXPECT_EQ(call->CallerRecord.BaudRate, "");
  EXPECT_EQ(call->ConsoleState.LocalCall, 0);
}

// Leading blanks are ignored but trailing ones are not: "  0" turns colour off, while "0 " leaves
// it on. The line itself goes back unchanged in each case.
TEST_F(DorinfoTest, GraphicsZeroAloneMeansNoColour) {
  for (auto [line10, colour] : std::vector<std::pair<std::string, int>>{
           {"0", 0}, {"  0", 0}, {"1", -1}, {"2", -1}, {"0 ", -1}}) {
    Fresh();
    DropWith({{10, line10}});
    EXPECT_EQ(RoundTrip()[9], line10);
    EXPECT_EQ(call->CallerRecord.UseColour, colour) << "'" << line10 << "'";
  }
}

TEST_F(DorinfoTest, TheNodeIsTheDigitInTheName) {
  for (auto [name, node] : std::vector<std::pair<std::string, int>>{
           {"DORINFO3.DEF", 3}, {"DORINFOA.DEF", 1}, {"DORINFO0.DEF", 1}, {"dorinfo9.def", 9}}) {
    Fresh();
    WriteFile("BBS/" + name, Fixture("DORINFO1.DEF"));
    // The path is upper case even where the file on disk is dorinfo9.def, so this also checks that
    // the file is found whatever its case.
    call->CallerRecord.DropFilePath = "C:\\BBS\\" + UpperCase(name);
    ASSERT_EQ(Run(ReadDorinfo).Describe(), "returned") << name;
    EXPECT_EQ(call->CallerRecord.NodeNumber, node) << name;
  }
}

TEST_F(DorinfoTest, FailuresOfTheReader) {
  std::vector<std::string> all = SplitLines(Fixture("DORINFO1.DEF"));
  all.resize(11);
  Drop("DORINFO1.DEF", JoinCrLf(all));
  EXPECT_EQ(Run(ReadDorinfo).Describe(), "error 62 in line 12");

  // Each value is one past its limit: 2147483648 overflows a 32-bit level, 32768 a 16-bit count of
  // minutes.
  for (auto [line, text] :
       std::vector<std::pair<int, std::string>>{{11, "2147483648"}, {12, "32768"}}) {
    Fresh();
    DropWith({{line, text}});
    EXPECT_EQ(Run(ReadDorinfo).Describe(), "error 6 in line " + std::to_string(line));
  }

  Fresh();
  // These three lines make 5 + 3 + 3 = 11 bytes. Under 12 bytes the reader gives up with a message
  // instead of raising an error for a missing line.
  Drop("DORINFO1.DEF", "BBS\r\nA\r\nB\r\n");
  EXPECT_EQ(Run(ReadDorinfo).Describe(), "ended the program");
  EXPECT_TRUE(ScreenShows("Error reading C:\\DORINFO1.DEF"));
  EXPECT_EQ(Cell(1, 1).attr, pc::PcScreen::MakeAttr(12, 0));
  EXPECT_EQ(sim.screen.Bells(), 1);
}

TEST_F(DorinfoTest, EveryTruncationTakesItsErrorPath) {
  const std::string full = Fixture("DORINFO1-13.DEF");
  for (size_t len = 0; len <= full.size(); ++len) {
    Fresh();
    std::string cut = full.substr(0, len);
    Drop("DORINFO1.DEF", cut);
    std::vector<std::string> lines = SplitLines(cut);
    std::string want = len < 12            ? "ended the program"
                       : lines.size() < 12 ? "error 62 in line " + std::to_string(lines.size() + 1)
                                           : "returned";
    ASSERT_EQ(Run(ReadDorinfo).Describe(), want) << "cut at " << len;
    if (lines.size() >= 12) {
      EXPECT_EQ(call->CallerRecord.StartMinutesLeft, lines[11] == "4" ? 4 : 45);
      EXPECT_EQ(call->CallerRecord.DorinfoLine13, lines.size() == 13 ? lines[12] : "");
    }
  }
}

}  // namespace
