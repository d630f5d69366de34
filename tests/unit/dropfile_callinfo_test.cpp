// CALLINFO.BBS: 30 lines and up to 6 optional ones, always written back
// as 36.
#include <map>

#include "dropfile_fixture.h"
#include "kestrel_private/host.h"

using namespace kestrel;
using namespace droptest;

namespace {

// Feeds CALLINFO.BBS files to ReadCallInfo, checks the caller record it fills and compares the
// file written back line by line. DropWith changes single lines of a fixture, and RoundTrip takes
// the file through reading, accounting and writing. Fresh comes before each new case in a loop, so
// that nothing is left from the last one. Expected failures appear as text from Describe, with the
// error number and the line it belongs to.
class CallInfoTest : public DropFileTest {
 protected:
  void SetUp() override {
    DropFileTest::SetUp();
    // The base class is set up first, then the clock is moved to 14:42:10, twelve minutes after
    // the fixture's logon at 14:30. The exit stamps and minutes expected below depend on it.
    sim.clock.SetLocal(1995, 1, 15, 14, 42, 10);
  }
  std::vector<std::string> Lines(const std::string& fixture = "CALLINFO.BBS") {
    return SplitLines(Fixture(fixture));
  }
  void DropWith(const std::map<int, std::string>& changes,
                const std::string& fixture = "CALLINFO.BBS") {
    std::vector<std::string> all = Lines(fixture);
    for (const auto& [n, text] : changes) all[n - 1] = text;
    Drop("CALLINFO.BBS", JoinCrLf(all));
  }
  // Read, run the accounting as start-up does, write back.
  std::vector<std::string> RoundTrip() {
    EXPECT_EQ(Run(ReadCallInfo).Describe(), "returned");
    // Start-up normally sets this flag. The test has to do it between reading and accounting
    // because it calls the reader directly.
    call->ConsoleState.LocalCall = call->CallerRecord.BaudRate == "LOCAL" ? 1 : 0;
    StartedNow();
    call->RunTimeAccounting();
    EXPECT_TRUE(WriteDropFile());
    return WrittenLines("CALLINFO.BBS");
  }
};

TEST_F(CallInfoTest, ReadsEveryLineIntoTheRecord) {
  Drop("CALLINFO.BBS", Fixture("CALLINFO.BBS"));
  ASSERT_EQ(Run(ReadCallInfo).Describe(), "returned");
  // Some fields come from the same line: " COLOR " is kept with its blanks and also gives
  // UseColour -1, and 14:30 gives LogonMinute 14 * 60 + 30 = 870.
  ExpectFields({
      FIELD(CallInfoFormat, "1"),      FIELD(UserName, "JOHN DOE"),
      FIELD(BaudRate, "9600"),         FIELD(City, "SPRINGFIELD, IL"),
      FIELD(SecurityLevel, "110"),     FIELD(StartMinutesLeft, "45"),
      FIELD(GraphicsText, " COLOR "),  FIELD(UseColour, "-1"),
      FIELD(Password, "SECRET"),       FIELD(UserRecord, "17"),
      FIELD(IsSysop, "0"),             FIELD(MinutesUsed, "12"),
      FIELD(CallInfoLine10, "LINE10"), FIELD(LogonText, "14:30 01/15/95"),
      FIELD(LogonTime, "14:30"),       FIELD(LogonMinute, "870"),
      FIELD(Conferences, "1,2,3"),     FIELD(FilesToday, "2"),
      FIELD(DailyKLimit, "2048"),      FIELD(DailyKTotal, "120"),
      FIELD(CallInfoLine16, "7.5"),    FIELD(HomePhone, "217-555-0101"),
      FIELD(LastDateText, "01/15/95 14:30"), FIELD(LastDateOn, "01-15-95"),
      FIELD(ExpertMode, "N"),          FIELD(Protocol, "Z"),
      FIELD(LastScanDate, "01/10/95"), FIELD(TimesOn, "42"),
      FIELD(PageLength, "23"),         FIELD(CallInfoLine24, "LINE24"),
      FIELD(Uploads, "5"),             FIELD(Downloads, "9"),
      FIELD(CallInfoLine27, "LINE27"), FIELD(LocalText, "REMOTE"),
      FIELD(ComPortText, "COM2:"),     FIELD(ComPort, "2"),
      FIELD(BirthDate, "07/04/70"),    FIELD(PortRate, "19200"),
      FIELD(CallInfoLine32, "LINE32"), FIELD(ErrorCorrectText, "MNP5"),
      FIELD(ErrorCorrected, "-1"),     FIELD(CallInfoStamp, "01/15/95 14:30"),
      FIELD(NodeNumber, "2"),          FIELD(CallInfoLine36, "LINE36"),
      CONSOLE(LocalDisplay, "-1"),
  });
}

TEST_F(CallInfoTest, WritesBackEveryLineWithTheTimesAndTheExitStamp) {
  Drop("CALLINFO.BBS", Fixture("CALLINFO.BBS"));
  std::vector<std::string> want = Lines();
  ASSERT_EQ(Run(ReadCallInfo).Describe(), "returned");
  StartedNow();
  // From 14:42:10 to 14:45:00 is 2 minutes 50 seconds. 45 minutes less that is 42:10, of which the
  // file gets the whole 42.
  sim.clock.SetLocal(1995, 1, 15, 14, 45, 0);  // three minutes in the door
  call->RunTimeAccounting();
  WriteCallInfo();
  std::vector<std::string> got = WrittenLines("CALLINFO.BBS");
  want[4] = "42";                // minutes left: 45 less 3
  want[8] = "15";                // minutes used since 14:30
  want[33] = "01/15/95 14:45";   // the exit's date and time
  EXPECT_EQ(got, want);
}

TEST_F(CallInfoTest, SpeedCodesGoBothWaysAndACodeOutsideTheTableGoesBackAsRead) {
  struct Case {
    std::string line2, baud, written;
  };
  // Codes 0 to 5 stand for a speed or a local call and are turned back into the same code. " 3"
  // with its blank is not code 3, so it is carried as plain text, like 7 and 38400.
  for (const Case& c : std::vector<Case>{{"0", "2400", "0"},
                                         {"1", "300", "1"},
                                         {"2", "1200", "2"},
                                         {"3", "9600", "3"},
                                         {"4", "19200", "4"},
                                         {"5", "LOCAL", "5"},
                                         {" 3", " 3", " 3"},
                                         {"7", "7", "7"},
                                         {"38400", "38400", "38400"}}) {
    Fresh();
    DropWith({{2, c.line2}});
    std::vector<std::string> lines = RoundTrip();
    EXPECT_EQ(call->CallerRecord.BaudRate, c.baud) << c.line2;
    EXPECT_EQ(lines[1], c.written) << c.line2;
    EXPECT_EQ(lines.size(), 36u);
  }
}

TEST_F(CallInfoTest, LocalMarkerAndPortDecideALocalCall) {
  struct Case {
    std::string line28, line29;
    std::string baud;
    int port;
  };
  // Either line can make the call local. The marker counts in small letters and with blanks around
  // it, and the port number 2 is still taken. The port needs COM1 to COM4 at the very start, with
  // or without the colon; others give port 0 and LOCAL.
  for (const Case& c : std::vector<Case>{{" local ", "COM2:", "LOCAL", 2},
                                         {"REMOTE", "COM2", "9600", 2},
                                         {"REMOTE", "COM4:", "9600", 4},
                                         {"REMOTE", "COM5", "LOCAL", 0},
                                         {"REMOTE", " COM1", "LOCAL", 0},
                                         {"REMOTE", "COM0:", "LOCAL", 0}}) {
    Fresh();
    DropWith({{28, c.line28}, {29, c.line29}});
    std::vector<std::string> lines = RoundTrip();
    EXPECT_EQ(call->CallerRecord.BaudRate, c.baud) << c.line28 << "/" << c.line29;
    EXPECT_EQ(call->CallerRecord.ComPort, c.port) << c.line29;
    // Both lines go back as read, even when the record says LOCAL.
    EXPECT_EQ(lines[27], c.line28);
    EXPECT_EQ(lines[28], c.line29);
  }
}

TEST_F(CallInfoTest, ColourOnlyForColorInCapitals) {
  for (auto [line6, colour] : std::vector<std::pair<std::string, int>>{
           {"COLOR", -1}, {"  COLOR  ", -1}, {"color", 0}, {"MONO", 0}}) {
    Fresh();
    DropWith({{6, line6}});
    // The round trip must run first, since it fills the record that the next line looks at.
    EXPECT_EQ(RoundTrip()[5], line6);
    EXPECT_EQ(call->CallerRecord.UseColour, colour) << line6;
  }
}

TEST_F(CallInfoTest, ThirtyLinesAreEnoughNodeOneAndTheFileComesBackWith36) {
  Drop("CALLINFO.BBS", Fixture("CALLINFO-30.BBS"));
  std::vector<std::string> lines = RoundTrip();
  EXPECT_EQ(call->CallerRecord.NodeNumber, 1);
  EXPECT_EQ(call->CallerRecord.ErrorCorrected, 0);
  ASSERT_EQ(lines.size(), 36u);
  std::vector<std::string> tail(lines.begin() + 30, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"", "", "", "01/15/95 14:42", "1", ""}));
}

TEST_F(CallInfoTest, MnpCountsOnlyWhenTheFileGoesOnAfterLine33) {
  std::vector<std::string> all = Lines();
  // MNP5 is now the last line. Its text is still stored, but the flag stays 0, where the full
  // fixture gives -1.
  all.resize(33);
  Drop("CALLINFO.BBS", JoinCrLf(all));
  ASSERT_EQ(Run(ReadCallInfo).Describe(), "returned");
  EXPECT_EQ(call->CallerRecord.ErrorCorrectText, "MNP5");
  EXPECT_EQ(call->CallerRecord.ErrorCorrected, 0);
}

TEST_F(CallInfoTest, TooLargeNumbersUsedAreOverflowCarriedOnesKeepTheirText) {
  // The value is one above the largest 32-bit signed integer, 2147483647, so it is too large for
  // each of these lines. The error must name the line that holds it.
  for (int line : {4, 5, 8, 9, 22, 25, 26, 35}) {
    Fresh();
    DropWith({{line, "2147483648"}});
    EXPECT_EQ(Run(ReadCallInfo).Describe(), "error 6 in line " + std::to_string(line));
  }
  Fresh();
  // These lines are only carried, so they go back as text. 1E400 is beyond the range of a double
  // and would be lost if it were converted.
  DropWith({{13, "65535"}, {23, "32768"}, {16, "1E400"}});
  std::vector<std::string> lines = RoundTrip();
  EXPECT_EQ(lines[12], "65535");
  EXPECT_EQ(lines[22], "32768");
  EXPECT_EQ(lines[15], "1E400");
}

TEST_F(CallInfoTest, FewerThan30LinesIsInputPastEnd) {
  std::vector<std::string> all = Lines();
  all.resize(29);
  Drop("CALLINFO.BBS", JoinCrLf(all));
  EXPECT_EQ(Run(ReadCallInfo).Describe(), "error 62 in line 30");
}

TEST_F(CallInfoTest, ShortFileShowsErrorReadingInLightRedAndEnds) {
  // Nine bytes are below the 12 that the size check asks for, so the reader stops before it looks
  // at lines.
  Drop("CALLINFO.BBS", "JOHN\r\n3\r\n");
  double before = sim.clock.Now();
  EXPECT_EQ(Run(ReadCallInfo).Describe(), "ended the program");
  ASSERT_TRUE(ScreenShows("Error reading C:\\CALLINFO.BBS"));
  EXPECT_EQ(Cell(1, 1).attr, pc::PcScreen::MakeAttr(12, 0));
  EXPECT_EQ(sim.screen.Bells(), 1);
  // The message stays for three seconds of simulated time, as no key is pressed.
  EXPECT_DOUBLE_EQ(sim.clock.Now() - before, 3.0);
}

TEST_F(CallInfoTest, EveryTruncationTakesItsErrorPath) {
  const std::string full = Fixture("CALLINFO.BBS");
  for (size_t len = 0; len <= full.size(); ++len) {
    Fresh();
    std::string cut = full.substr(0, len);
    Drop("CALLINFO.BBS", cut);
    size_t lines = SplitLines(cut).size();
    // The size check comes first: below 12 bytes the program ends whatever the lines are. After
    // that the error names the line following the last one present.
    std::string want = len < 12      ? "ended the program"
                       : lines < 30 ? "error 62 in line " + std::to_string(lines + 1)
                                    : "returned";
    ASSERT_EQ(Run(ReadCallInfo).Describe(), want) << "cut at " << len;
    if (lines >= 30) {
      EXPECT_EQ(call->CallerRecord.BirthDate, SplitLines(cut)[29]);
    }
  }
}

}  // namespace
