// CHAIN.TXT: 21 lines or the longer form of 30, always written back as 30.
#include <map>

#include "dropfile_fixture.h"
#include "kestrel_private/host.h"

using namespace kestrel;
using namespace droptest;

namespace {

// Reads CHAIN.TXT in its short and long forms through ReadChainTxt and checks the record and the
// 30 lines written back. DropWith changes lines of the long fixture, and RoundTrip does the
// reading, the accounting and the writing in the order a call does. The format gives times in
// seconds while the record keeps whole minutes, so many expected values come from that conversion.
// Fresh clears the state between the cases of a loop.
class ChainTest : public DropFileTest {
 protected:
  void DropWith(const std::map<int, std::string>& changes, size_t keep = 30) {
    std::vector<std::string> all = SplitLines(Fixture("CHAIN.TXT"));
    // Lines are counted from 1 in the map, and the changes are made before the list is cut to its
    // length, so a key may name a line up to 30.
    for (const auto& [n, text] : changes) all[n - 1] = text;
    all.resize(keep);
    Drop("CHAIN.TXT", JoinCrLf(all));
  }
  std::vector<std::string> RoundTrip() {
    EXPECT_EQ(Run(ReadChainTxt).Describe(), "returned");
    // The flag is derived from the speed, because start-up, which would set it, is not run here.
    call->ConsoleState.LocalCall = call->CallerRecord.BaudRate == "LOCAL" ? 1 : 0;
    StartedNow();
    call->RunTimeAccounting();
    EXPECT_TRUE(WriteDropFile());
    return WrittenLines("CHAIN.TXT");
  }
};

TEST_F(ChainTest, ReadsEveryLineIntoTheRecord) {
  // The file has no time of day for the logon minute, so it is taken from the clock: 14 * 60 + 30
  // = 870. The clock must be set before the file is read.
  sim.clock.SetLocal(1995, 1, 15, 14, 30, 0);
  Drop("CHAIN.TXT", Fixture("CHAIN.TXT"));
  ASSERT_EQ(Run(ReadChainTxt).Describe(), "returned");
  ExpectFields({
      FIELD(ChainFormat, "1"),        FIELD(UserRecord, "17"),
      FIELD(AliasName, "JD"),         FIELD(UserName, "JOHN Q DOE"),
      FIELD(FirstName, "JOHN"),       FIELD(CallSign, "KA9XYZ"),
      FIELD(UserAge, "34"),           FIELD(UserSex, "M"),
      FIELD(UserGold, "   150.00"),   FIELD(LastDateOn, "12/31/94"),
      FIELD(ScreenWidth, "80"),       FIELD(PageLength, "23"),
      FIELD(SecurityLevel, "110"),    FIELD(CoSysop, "0"),
      FIELD(IsSysop, "0"),            FIELD(UseColour, "-1"),
      FIELD(StartMinutesLeft, "59"),  FIELD(GfilesPath, "C:\\WWIV\\GFILES\\"),
      FIELD(DataPath, "C:\\WWIV\\DATA\\"), FIELD(ChainLogFile, "950115.LOG"),
      FIELD(BaudRate, "2400"),        FIELD(ComPortText, "2"),
      FIELD(ComPort, "2"),            FIELD(SystemName, "THE BBS"),
      FIELD(ChainSysopName, "SYSOP SAM"), FIELD(LogonSeconds, "52200"),
      FIELD(MinutesUsed, "10"),       FIELD(TotalKUp, "512.5"),
      FIELD(Uploads, "5"),            FIELD(TotalKDown, "1024"),
      FIELD(Downloads, "9"),          FIELD(ParityText, "8N1"),
      // Not in the file: node 1, no count of calls, logon now.
      FIELD(NodeNumber, "1"),         FIELD(TimesOn, "0"),
      FIELD(LogonMinute, "870"),      CONSOLE(LocalDisplay, "-1"),
  });
}

TEST_F(ChainTest, WritesBack30LinesWithTheSignBlankAndSecondsForMinutes) {
  Drop("CHAIN.TXT", Fixture("CHAIN.TXT"));
  // Numbers taken into the record go back with a blank in the sign's place, as " 17", while texts
  // such as "80" and "   150.00" stay as they were. The 59 whole minutes are written as 59 * 60 =
  // 3540 seconds.
  EXPECT_EQ(RoundTrip(), (std::vector<std::string>{
                             " 17", "JD", "JOHN Q DOE", "KA9XYZ", "34", "M", "   150.00",
                             "12/31/94", "80", " 23", " 110", " 0", " 0", "1", "1", " 3540",
                             "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "950115.LOG", "2400",
                             " 2", "THE BBS", "SYSOP SAM", " 52200", " 0", " 512.5", " 5",
                             " 1024", " 9", "8N1"}));
}

TEST_F(ChainTest, SixHundredMinutesLeftGoBackAsSeconds) {
  Drop("CHAIN.TXT", Fixture("CHAIN.TXT"));
  ASSERT_EQ(Run(ReadChainTxt).Describe(), "returned");
  // 600 * 60 = 36000 is more than a 16-bit signed integer holds, so the writer must multiply in a
  // wider type.
  call->CallerRecord.MinutesLeft = 600;
  WriteChainTxt();
  EXPECT_EQ(WrittenLines("CHAIN.TXT")[15], " 36000");
}

TEST_F(ChainTest, FirstNameOnlyWhenTheNameHasABlank) {
  // Outer blanks are removed before the name is cut at its first blank, so "  JANE DOE  " gives
  // JANE and not an empty name. A single word leaves the first name empty.
  for (auto [line3, first] : std::vector<std::pair<std::string, std::string>>{
           {"SYSOP", ""}, {"JOHN Q DOE", "JOHN"}, {"  JANE DOE  ", "JANE"}}) {
    Fresh();
    DropWith({{3, line3}});
    ASSERT_EQ(Run(ReadChainTxt).Describe(), "returned");
    EXPECT_EQ(call->CallerRecord.FirstName, first) << line3;
  }
}

TEST_F(ChainTest, KbOnTheSpeedLineIsALocalCallAndGoesBackAsTheBbsWroteIt) {
  DropWith({{20, "KB"}});
  std::vector<std::string> lines = RoundTrip();
  EXPECT_EQ(call->CallerRecord.BaudRate, "LOCAL");
  EXPECT_EQ(call->ConsoleState.LocalCall, 1);
  EXPECT_EQ(lines[14], "0");
  EXPECT_EQ(lines[19], "KB");

  Fresh();
  DropWith({{20, " 14400 "}});
  lines = RoundTrip();
  EXPECT_EQ(call->CallerRecord.BaudRate, "14400");
  EXPECT_EQ(lines[14], "1");
  // An ordinary speed loses its outer blanks on the way through.
  EXPECT_EQ(lines[19], "14400");
}

// The sysop's --line carries a call the BBS called local: the file goes
// back with the BBS's own local values, not the line's.
TEST_F(ChainTest, ACallTheBbsCalledLocalGoesBackLocalWhateverLineCarriedIt) {
  DropWith({{20, "KB"}});
  // RoundTrip is not used because it would set LocalCall to 1 from the speed, and the point here
  // is a flag that disagrees with the record.
  ASSERT_EQ(Run(ReadChainTxt).Describe(), "returned");
  call->ConsoleState.LocalCall = 0;  // as start-up leaves it for a named line
  StartedNow();
  call->RunTimeAccounting();
  EXPECT_TRUE(WriteDropFile());
  std::vector<std::string> lines = WrittenLines("CHAIN.TXT");
  // LocalCall is 0 at this point, so a writer that went by the flag would give 1 here.
  EXPECT_EQ(lines[14], "0");
  EXPECT_EQ(lines[19], "KB");
}

TEST_F(ChainTest, OneSecondShortOfAnHourIs59Minutes) {
  // Minutes are cut off, not rounded: 2259.58 / 60 is 37.66 and gives 37, and 59 seconds give 0.
  for (auto [line16, minutes] : std::vector<std::pair<std::string, int>>{
           {"3599", 59}, {"3600", 60}, {"   2259.58", 37}, {"59", 0}, {"36000", 600}}) {
    Fresh();
    DropWith({{16, line16}});
    ASSERT_EQ(Run(ReadChainTxt).Describe(), "returned");
    EXPECT_EQ(call->CallerRecord.StartMinutesLeft, minutes) << line16;
  }
}

TEST_F(ChainTest, TheShortFormIsReadAndWrittenBackWith30Lines) {
  Drop("CHAIN.TXT", Fixture("CHAIN-21.TXT"));
  std::vector<std::string> lines = RoundTrip();
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[20], " 2");
  EXPECT_EQ(lines[21], "");
  EXPECT_EQ(lines[23], " 0");
}

TEST_F(ChainTest, TwentyFiveLinesStopTheDoor) {
  Drop("CHAIN.TXT", Fixture("CHAIN-25.TXT"));
  EXPECT_EQ(Run(ReadChainTxt).Describe(), "error 62 in line 26");
}

TEST_F(ChainTest, UsedNumbersOverflowCarriedOnesKeepTheirText) {
  // 2000000000 seconds fit in 32 bits, but divided by 60 they are over 33 million minutes, more
  // than 16 bits hold. The limit therefore applies after the conversion too.
  for (auto [line, text] : std::vector<std::pair<int, std::string>>{
           {1, "40000"}, {11, "2147483648"}, {16, "2000000000"}, {16, "3000000000"},
           {21, "32768"}, {25, "2000000000"}, {27, "32768"}, {29, "32768"}}) {
    Fresh();
    DropWith({{line, text}});
    EXPECT_EQ(Run(ReadChainTxt).Describe(), "error 6 in line " + std::to_string(line)) << text;
  }
  Fresh();
  DropWith({{10, "99999"}, {12, "65535"}, {13, "-40000"}, {24, "4294967295"}});
  std::vector<std::string> lines = RoundTrip();
  // A carried number that does not fit keeps its own text, so it has no blank in front.
  EXPECT_EQ(lines[9], "99999");
  EXPECT_EQ(lines[11], "65535");
  EXPECT_EQ(lines[12], "-40000");
  EXPECT_EQ(lines[23], "4294967295");
}

TEST_F(ChainTest, EveryTruncationTakesItsErrorPath) {
  const std::string full = Fixture("CHAIN.TXT");
  for (size_t len = 0; len <= full.size(); ++len) {
    Fresh();
    std::string cut = full.substr(0, len);
    Drop("CHAIN.TXT", cut);
    size_t lines = SplitLines(cut).size();
    bool whole = lines == 21 || lines >= 30;
    std::string want = whole ? "returned" : "error 62 in line " + std::to_string(lines + 1);
    ASSERT_EQ(Run(ReadChainTxt).Describe(), want) << "cut at " << len;
  }
}

}  // namespace
