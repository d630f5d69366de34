// SFDOORS.DAT: 32 lines, no size check.
#include <map>

#include "dropfile_fixture.h"
#include "kestrel_private/host.h"

using namespace kestrel;
using namespace droptest;

namespace {

// Feeds copies of the SFDOORS.DAT fixture to ReadSfDoors and checks the caller record, the lines
// written back or the run-time error. DropWith swaps single lines of the fixture before dropping
// it. RoundTrip then takes the file through reading, time accounting and writing, and hands back
// the resulting lines. The loops call Fresh ahead of each case, and the drop file has to be in
// place before the reader runs.
class SfDoorsTest : public DropFileTest {
 protected:
  void DropWith(const std::map<int, std::string>& changes) {
    std::vector<std::string> all = SplitLines(Fixture("SFDOORS.DAT"));
    for (const auto& [n, text] : changes) all[n - 1] = text;
    Drop("SFDOORS.DAT", JoinCrLf(all));
  }
  std::vector<std::string> RoundTrip() {
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value. After a failed read the remaining steps therefore still run.
    EXPECT_EQ(Run(ReadSfDoors).Describe(), "returned");
    // Has to follow the read, which is what puts "LOCAL" into BaudRate.
    call->ConsoleState.LocalCall = call->CallerRecord.BaudRate == "LOCAL" ? 1 : 0;
    StartedNow();
    call->RunTimeAccounting();
    EXPECT_TRUE(WriteDropFile());
    return WrittenLines("SFDOORS.DAT");
  }
};

TEST_F(SfDoorsTest, ReadsEveryLineAndTheValuesSetBeforeReading) {
  Drop("SFDOORS.DAT", Fixture("SFDOORS.DAT"));
  ASSERT_EQ(Run(ReadSfDoors).Describe(), "returned");
  ExpectFields({
      FIELD(SfDoorsFormat, "1"),     FIELD(UserRecord, "17"),
      FIELD(UserName, "JOHN DOE"),   FIELD(Password, "SECRET"),
      FIELD(FirstName, "JOHN"),      FIELD(BaudRate, "2400"),
      FIELD(ComPortText, "2"),       FIELD(ComPort, "2"),
      FIELD(StartMinutesLeft, "45"), FIELD(SfLine8, "100"),
      FIELD(SfLine9, "LINE9"),       FIELD(SfAnsiText, " true "),
      CONSOLE(AnsiCaller, "-1"),     FIELD(UseColour, "-1"),
      FIELD(SecurityLevel, "110"),   FIELD(Uploads, "5"),
      FIELD(Downloads, "9"),         FIELD(TimeAllowed, "60"),
      FIELD(LogonSeconds, "52200"),  FIELD(LogonTime, "14:30"),
      FIELD(LogonMinute, "600"),     // from the clock, not from line 15
      FIELD(SfLine16, "200"),        FIELD(SfLine17, "LINE17"),
      FIELD(SfLine20, "LINE20"),     FIELD(ErrorCorrected, "0"),
      FIELD(SfLine22, "LINE22"),     FIELD(SfLine23, "LINE23"),
      FIELD(NodeNumber, "2"),        FIELD(SfLine25, "0"),
      FIELD(SfLine26, "1"),          FIELD(SfLine27, "2.5"),
      FIELD(DailyKTotal, "120"),     FIELD(TotalKUp, "512"),
      FIELD(TotalKDown, "1024"),     FIELD(HomePhone, "217-555-0101"),
      FIELD(City, "SPRINGFIELD, IL"), FIELD(TimesOn, "1"),
      FIELD(LastDateOn, "01-15-95"), CONSOLE(LocalDisplay, "-1"),
  });
}

TEST_F(SfDoorsTest, WritesBack32Lines) {
  Drop("SFDOORS.DAT", Fixture("SFDOORS.DAT"));
  EXPECT_EQ(RoundTrip(),
            (std::vector<std::string>{
                "17",     "JOHN DOE", "SECRET", "JOHN",   "2400",   "2",      "45",
                "100",    "LINE9",    " true ", "110",    "5",      "9",      "60",
                "52200",  "200",      "LINE17", "LINE18", "LINE19", "LINE20", "FALSE",
                "LINE22", "LINE23",   "2",      "0",      "1",      "2.5",    "120",
                "512",    "1024",     "217-555-0101", "SPRINGFIELD, IL"}));
}

TEST_F(SfDoorsTest, SpeedZeroIsALocalCallAndAnySpeedGoesBackUnchanged) {
  // A speed of 0 is held as "LOCAL" and must turn into "0" again on writing. The blank in " 2400"
  // survives in both the record and the file.
  for (auto [line5, baud] : std::vector<std::pair<std::string, std::string>>{
           {"0", "LOCAL"}, {"38400", "38400"}, {"115200", "115200"}, {" 2400", " 2400"}}) {
    Fresh();
    DropWith({{5, line5}});
    std::vector<std::string> lines = RoundTrip();
    EXPECT_EQ(call->CallerRecord.BaudRate, baud);
    EXPECT_EQ(lines[4], line5);
  }
}

TEST_F(SfDoorsTest, AnsiAndErrorCorrectionWords) {
  struct Case {
    std::string line10, line21;
    int ansi, corrected;
    std::string written21;
  };
  for (const Case& c : std::vector<Case>{{"TRUE", "TRUE", -1, 1, "TRUE"},
                                         {" true ", "true", -1, 1, "TRUE"},
                                         {"FALSE", " TRUE", 0, 0, "FALSE"},
                                         {"1", "FALSE", 0, 0, "FALSE"}}) {
    Fresh();
    DropWith({{10, c.line10}, {21, c.line21}});
    std::vector<std::string> lines = RoundTrip();
    EXPECT_EQ(call->ConsoleState.AnsiCaller, c.ansi) << c.line10;
    EXPECT_EQ(call->CallerRecord.UseColour, c.ansi) << c.line10;
    EXPECT_EQ(call->CallerRecord.ErrorCorrected, c.corrected) << c.line21;
    EXPECT_EQ(lines[9], c.line10);
    EXPECT_EQ(lines[20], c.written21);
  }
}

TEST_F(SfDoorsTest, LogonTimeIsHoursAndMinutesWithoutLeadingZeros) {
  // 32460 seconds are 9 hours and 1 minute, shown as "9:1" and not "09:01".
  for (auto [seconds, shown] : std::vector<std::pair<std::string, std::string>>{
           {"52200", "14:30"}, {"32400", "9:0"}, {"32460", "9:1"}, {"0", "0:0"}}) {
    Fresh();
    DropWith({{15, seconds}});
    ASSERT_EQ(Run(ReadSfDoors).Describe(), "returned");
    EXPECT_EQ(call->CallerRecord.LogonTime, shown) << seconds;
  }
}

TEST_F(SfDoorsTest, UsedNumbersOverflowCarriedOnesKeepTheirText) {
  for (int line : {1, 6, 7, 11, 12, 13, 15, 24}) {
    Fresh();
    // One more than the largest signed 32-bit number, so each of these lines must stop the reader
    // with error 6 at its own number.
    DropWith({{line, "2147483648"}});
    EXPECT_EQ(Run(ReadSfDoors).Describe(), "error 6 in line " + std::to_string(line));
  }
  Fresh();
  // Each value lies just outside or well beyond a signed 16-bit or 32-bit range. Coming back
  // unchanged shows that these lines are carried as text.
  DropWith({{8, "4294967295"}, {14, "32768"}, {16, "-2147483649"}, {25, "40000"}});
  std::vector<std::string> lines = RoundTrip();
  EXPECT_EQ(lines[7], "4294967295");
  EXPECT_EQ(lines[13], "32768");
  EXPECT_EQ(lines[15], "-2147483649");
  EXPECT_EQ(lines[24], "40000");
}

TEST_F(SfDoorsTest, EveryTruncationIsInputPastEndUntilAll32LinesAreThere) {
  const std::string full = Fixture("SFDOORS.DAT");
  for (size_t len = 0; len <= full.size(); ++len) {
    Fresh();
    std::string cut = full.substr(0, len);
    Drop("SFDOORS.DAT", cut);
    size_t lines = SplitLines(cut).size();
    std::string want = lines < 32 ? "error 62 in line " + std::to_string(lines + 1) : "returned";
    ASSERT_EQ(Run(ReadSfDoors).Describe(), want) << "cut at " << len;
  }
}

}  // namespace
