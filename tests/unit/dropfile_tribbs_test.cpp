// TRIBBS.SYS: the record it fills, the 20 lines it is written back as and
// its run-time errors.
#include <cstdio>
#include <map>

#include "dropfile_fixture.h"
#include "kestrel/host.h"

using namespace kestrel;
using namespace droptest;

namespace {

class TriBbsTest : public DropFileTest {
 protected:
  void DropWith(const std::map<int, std::string>& lines, size_t keep = 20) {
    std::vector<std::string> all = SplitLines(Fixture("TRIBBS.SYS"));
    for (const auto& [n, text] : lines) all[n - 1] = text;
    all.resize(keep);
    Drop("TRIBBS.SYS", JoinCrLf(all));
  }
  // Always starts from the whole fixture, even if DropWith cut the input, because the writer gives
  // back 20 lines. Lines missing from the input must be listed with the values the writer fills
  // in.
  std::vector<std::string> Expected(const std::map<int, std::string>& changes) {
    std::vector<std::string> all = SplitLines(Fixture("TRIBBS.SYS"));
    for (const auto& [n, text] : changes) all[n - 1] = text;
    return all;
  }
  void Read() { ReadAs("TRIBBS.SYS"); }
};

TEST_F(TriBbsTest, ReadsEveryLineIntoTheRecord) {
  // Set before the read because the logon fields come from the clock: 9:05 gives "09:05" and
  // minute 9 * 60 + 5 = 545, and the date gives "12-25-26".
  sim.clock.SetLocal(2026, 12, 25, 9, 5, 0);
  DropWith({});
  ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
  ExpectFields({
      FIELD(UserRecord, "17"),       FIELD(IsSysop, "0"),
      FIELD(UserName, "JOHN DOE"),   FIELD(FirstName, "JOHN"),
      FIELD(Password, "SECRET"),     FIELD(SecurityLevel, "110"),
      FIELD(ExpertMode, "N"),        FIELD(GraphicsText, "Y"),
      FIELD(UseColour, "-1"),        CONSOLE(AnsiCaller, "-1"),
      FIELD(StartMinutesLeft, "45"), FIELD(HomePhone, "217-555-0101"),
      FIELD(City, "SPRINGFIELD, IL"), FIELD(BirthDate, "12/18/77"),
      FIELD(NodeNumber, "3"),        FIELD(ComPortText, "2"),
      FIELD(ComPort, "2"),           FIELD(BaudRate, "2400"),
      FIELD(PortRate, "19200"),      FIELD(ErrorCorrected, "1"),
      FIELD(SystemName, "THE TAPE VAULT"), FIELD(SysopName, "JANE SYSOP"),
      FIELD(AliasName, "JOHNNY"),    CONSOLE(LocalDisplay, "-1"),
      FIELD(LogonTime, "09:05"),     FIELD(LogonMinute, "545"),
      FIELD(LastDateOn, "12-25-26"), FIELD(TimesOn, "1"),
  });
}

// Read and written back untouched: the same bytes. With the sysop's level
// and the time used: only their two lines change.
TEST_F(TriBbsTest, RoundTripChangesOnlyTheLevelAndTheMinutesLeft) {
  DropWith({});
  ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
  CallerRecord.MinutesLeft = CallerRecord.StartMinutesLeft;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(ReadFile("TRIBBS.SYS"), Fixture("TRIBBS.SYS"));

  sim.clock.SetLocal(1995, 1, 15, 14, 40, 0);
  StartedNow();
  sim.clock.SetLocal(1995, 1, 15, 14, 50, 0);
  CallerRecord.TimeAdjust = 5;
  CallerRecord.SecurityLevel = 109;
  RunTimeAccounting();
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(WrittenLines("TRIBBS.SYS"), Expected({{4, "109"}, {7, "30"}}));
}

// TriBBS before the alias and RIP lines: read as it is, written back with
// all 20, the lines the door keeps no field for as they were.
TEST_F(TriBbsTest, EighteenLinesAreReadAndComeBackWithTwenty) {
  DropWith({{15, "N"}}, 18);
  ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
  EXPECT_EQ(CallerRecord.AliasName, "");
  CallerRecord.MinutesLeft = 45;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(WrittenLines("TRIBBS.SYS"), Expected({{15, "N"}, {19, ""}, {20, "N"}}));

  Fresh();
  DropWith({{20, "Y"}});
  ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
  CallerRecord.MinutesLeft = 45;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(WrittenLines("TRIBBS.SYS")[19], "Y");
}

// As Synchronet writes it for a telnet caller: LF, 19 lines, speed 0.
TEST_F(TriBbsTest, ReadsWhatSynchronetWritesAndGivesItBackWithTwentyLines) {
  const std::string file = Fixture("synchronet-TRIBBS.SYS");
  Drop("TRIBBS.SYS", file);
  ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
  ExpectFields({FIELD(UserName, "SYSOP"), FIELD(IsSysop, "1"), FIELD(BaudRate, "LOCAL"),
                FIELD(ComPort, "0"), FIELD(HomePhone, ""), FIELD(StartMinutesLeft, "240"),
                FIELD(NodeNumber, "2"), FIELD(AliasName, "Sysop"), FIELD(ErrorCorrected, "0")});
  CallerRecord.MinutesLeft = 239;
  ASSERT_TRUE(WriteDropFile());
  std::vector<std::string> want = SplitLines(file);
  want[6] = "239";
  want.push_back("N");
  EXPECT_EQ(WrittenLines("TRIBBS.SYS"), want);
}

TEST_F(TriBbsTest, SpeedPortAndGraphicsLines) {
  struct Case {
    std::map<int, std::string> lines;
    std::string baud;
    int port;
    int colour;
    int errorCorrected;
  };
  for (const Case& c : std::vector<Case>{
           {{{13, "0"}, {12, "0"}}, "LOCAL", 0, -1, 1},
           {{{13, " 38400 "}, {12, "4"}}, "38400", 4, -1, 1},
           {{{6, "y"}, {16, "n"}}, "2400", 2, -1, 0},
           {{{6, "N"}, {16, " Y"}}, "2400", 2, 0, 1},
           {{{6, "ANSI"}}, "2400", 2, 0, 1}}) {
    Fresh();
    DropWith(c.lines);
    ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
    EXPECT_EQ(CallerRecord.BaudRate, c.baud);
    EXPECT_EQ(CallerRecord.ComPort, c.port);
    EXPECT_EQ(CallerRecord.UseColour, c.colour);
    EXPECT_EQ(CallerRecord.ErrorCorrected, c.errorCorrected);
    // Every one goes back as the BBS wrote it.
    CallerRecord.MinutesLeft = 45;
    ASSERT_TRUE(WriteDropFile());
    EXPECT_EQ(WrittenLines("TRIBBS.SYS"), Expected(c.lines));
  }
}

TEST_F(TriBbsTest, FailuresOfTheReader) {
  struct Case {
    const char* name;
    std::map<int, std::string> lines;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"level too large", {{4, "99999999999"}}, "error 6 in line 4"},
           {"minutes too large", {{7, "40000"}}, "error 6 in line 7"},
           {"node too large", {{11, "70000"}}, "error 6 in line 11"}}) {
    Fresh();
    DropWith(c.lines);
    EXPECT_EQ(Run([this] { Read(); }).Describe(), c.want) << c.name;
  }
  Fresh();
  std::remove(Path("TRIBBS.SYS").c_str());
  CallerRecord.DropFilePath = "C:\\TRIBBS.SYS";
  EXPECT_EQ(Run([this] { Read(); }).Describe(), "error 53 in line 0");
}

// Every cut of the fixture: Input Past End while one of the 18 lines is
// missing, else a full read.
TEST_F(TriBbsTest, EveryTruncationTakesItsErrorPath) {
  const std::string full = Fixture("TRIBBS.SYS");
  for (size_t len = 0; len <= full.size(); ++len) {
    Fresh();
    std::string cut = full.substr(0, len);
    Drop("TRIBBS.SYS", cut);
    size_t lines = SplitLines(cut).size();
    // The limit is 18, not 20: cuts that leave 18 or 19 lines must still read fully.
    std::string want = lines < 18 ? "error 62 in line " + std::to_string(lines + 1) : "returned";
    Outcome o = Run([this] { Read(); });
    ASSERT_EQ(o.Describe(), want) << "cut at " << len;
    // The name is looked at after full reads alone, since a cut within the first lines may end
    // before it.
    if (o.kind == Outcome::Returned) {
      EXPECT_EQ(CallerRecord.UserName, "JOHN DOE");
    }
  }
}

}  // namespace
