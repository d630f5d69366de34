// DOOR.SYS: the record it fills, the 52 lines it is written back as, its
// size check and its run-time errors.
#include <map>

#include "dropfile_fixture.h"
#include "kestrel_private/host.h"

using namespace kestrel;
using namespace droptest;

namespace {

// Covers DOOR.SYS from reading to writing: the record filled from its 52 lines, the lines written
// back, and the ways a bad file stops the door. DropWith prepares a changed file and Expected
// builds what the writer should return, both from the same fixture. Tests that call WriteDoorSys
// right after reading skip the accounting, so those that compare the whole file set MinutesLeft
// themselves. Cases in a loop start with Fresh, because the record would otherwise keep values
// from the case before.
class DoorSysTest : public DropFileTest {
 protected:
  // The fixture with some lines replaced.
  void DropWith(const std::map<int, std::string>& lines) {
    std::vector<std::string> all = SplitLines(Fixture("DOOR.SYS"));
    // Line numbers count from 1 and must be no higher than the fixture's last line.
    for (const auto& [n, text] : lines) all[n - 1] = text;
    Drop("DOOR.SYS", JoinCrLf(all));
  }
  // The fixture's lines trimmed, with the expected changes: what the
  // writer must give back.
  std::vector<std::string> Expected(const std::map<int, std::string>& changes) {
    std::vector<std::string> all = SplitLines(Fixture("DOOR.SYS"));
    // The writer trims each line, so the fixture is trimmed before the changes go in. The changes
    // are not trimmed and must be given exactly as they are expected.
    for (auto& l : all) l = TrimBlanks(l);
    for (const auto& [n, text] : changes) all[n - 1] = text;
    return all;
  }
};

TEST_F(DoorSysTest, ReadsEveryLineIntoTheRecord) {
  Drop("DOOR.SYS", Fixture("DOOR.SYS"));
  ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned");
  // Related fields must agree: 2700 seconds are 45 minutes, the logon at 09:15 is minute 9 * 60 +
  // 15 = 555, and COM2: gives port 2.
  ExpectFields({
      FIELD(DoorSysFormat, "1"),     FIELD(ComPortText, "COM2:"),
      FIELD(ComPort, "2"),           FIELD(BaudRate, "2400"),
      FIELD(DoorBaudText, "2400"),   FIELD(DataBits, "8"),
      FIELD(NodeNumber, "3"),        FIELD(PortRate, "19200"),
      CONSOLE(LocalDisplay, "-1"),   FIELD(PrinterOn, "0"),
      FIELD(PageBell, "-1"),         FIELD(CallerAlarm, "0"),
      FIELD(UserName, "JOHN DOE"),   FIELD(City, "SPRINGFIELD, IL"),
      FIELD(HomePhone, "217-555-0101"), FIELD(DataPhone, "217-555-0102"),
      FIELD(Password, "SECRET"),     FIELD(SecurityLevel, "110"),
      FIELD(TimesOn, "42"),          FIELD(LastDateOn, "12-31-94"),
      FIELD(SecondsLeftText, "2700"), FIELD(StartMinutesLeft, "45"),
      FIELD(GraphicsText, "GR"),     FIELD(UseColour, "-1"),
      FIELD(PageLength, "23"),       FIELD(ExpertMode, "N"),
      FIELD(Conferences, "1,2,3"),   FIELD(ConferenceNumber, "3"),
      FIELD(ExpireDate, "12/31/99"), FIELD(UserRecord, "17"),
      FIELD(IsSysop, "0"),           FIELD(Protocol, "Z"),
      FIELD(Uploads, "5"),           FIELD(Downloads, "9"),
      FIELD(DailyKTotal, "120"),     FIELD(DailyKLimit, "2048.5"),
      FIELD(BirthDate, "07/04/70"),  FIELD(MainDir, "C:\\BBS\\"),
      FIELD(GenDir, "C:\\BBS\\GEN\\"), FIELD(SysopName, "SYSOP SAM"),
      FIELD(AliasName, "JD"),        FIELD(EventTime, "02:30"),
      FIELD(ErrorCorrected, "1"),    FIELD(AnsiNgText, "Y"),
      FIELD(LockingText, "N"),       FIELD(DefaultColor, "7"),
      FIELD(TimeCredits, "0"),       FIELD(LastScanDate, "01/10/95"),
      FIELD(LogonTime, "09:15"),     FIELD(LogonMinute, "555"),
      FIELD(LastCallTime, "08:00"),  FIELD(MaxFilesDaily, "20"),
      FIELD(FilesToday, "2"),        FIELD(TotalKUp, "512"),
      FIELD(TotalKDown, "1024"),     FIELD(UserComment, "A FRIEND OF THE SYSOP"),
      FIELD(DoorsOpened, "4"),       FIELD(MessagesLeft, "11"),
  });
}

TEST_F(DoorSysTest, WritesBackAll52LinesWithTheMinutesLeftAndTheSysopsToggles) {
  Drop("DOOR.SYS", Fixture("DOOR.SYS"));
  ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned");
  StartedNow();
  sim.clock.Advance(12 * 60);
  call->RunTimeAccounting();
  call->CallerRecord.CallerAlarm = -1;  // F7 during the call
  call->CallerRecord.SecurityLevel = 111;
  call->ConsoleState.LocalDisplay = 0;  // F9
  ASSERT_TRUE(WriteDropFile());
  // Numbers lose their blanks, the date is MM-DD-YY, line 18 stays as read.
  EXPECT_EQ(WrittenLines("DOOR.SYS"),
            Expected({{6, "N"}, {9, "Y"}, {15, "111"}, {17, "12-31-94"}, {19, "33"}}));
}

TEST_F(DoorSysTest, LongerFileIsReadAndWrittenBackWith52Lines) {
  std::vector<std::string> all = SplitLines(Fixture("DOOR.SYS"));
  // Eight more lines make 60. The reader accepts them, and the writer drops them.
  for (int i = 53; i <= 60; ++i) all.push_back("EXTRA " + std::to_string(i));
  Drop("DOOR.SYS", JoinCrLf(all));
  ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned");
  call->CallerRecord.MinutesLeft = 45;
  WriteDoorSys();
  EXPECT_EQ(WrittenLines("DOOR.SYS").size(), 52u);
}

struct PortCase {
  std::string line1;
  int port;
  std::string baud;
};

TEST_F(DoorSysTest, OnlyTheFourExactPortTextsMakeARemoteCall) {
  // Outer blanks are ignored, but capitals, the colon and a digit from 1 to 4 are required.
  // CALLINFO.BBS is less strict and takes COM2 without its colon.
  for (const PortCase& c : std::vector<PortCase>{{"COM1:", 1, "2400"},
                                                 {"COM4:", 4, "2400"},
                                                 {"COM0:", 0, "LOCAL"},
                                                 {"COM5:", 0, "LOCAL"},
                                                 {"COM1", 0, "LOCAL"},
                                                 {"com1:", 0, "LOCAL"},
                                                 {"  COM3:  ", 3, "2400"}}) {
    Fresh();
    DropWith({{1, c.line1}});
    ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned") << c.line1;
    EXPECT_EQ(call->CallerRecord.ComPort, c.port) << c.line1;
    EXPECT_EQ(call->CallerRecord.BaudRate, c.baud) << c.line1;
    // BaudRate is replaced by LOCAL when the port is not accepted, while DoorBaudText keeps the
    // speed that the file gave.
    EXPECT_EQ(call->CallerRecord.DoorBaudText, "2400") << c.line1;
  }
}

struct DateCase {
  std::string line17, lastDateOn;
};

TEST_F(DoorSysTest, LastCallDateIsTakenAsADateWhereItIsOne) {
  // A real date is put into two digits each with dashes, so 1/5/95 becomes 01-05-95. Other text is
  // cut by position: from 123/4/95 the pieces 12, /4 and 95 are joined with dashes, and an empty
  // line leaves just the two dashes.
  for (const DateCase& c : std::vector<DateCase>{
           {"12/31/94", "12-31-94"},
           {"1/5/95", "01-05-95"},    // by position this was "1/-/9-95"
           {"12/31/1994", "12-31-94"},
           {"1-5-1995", "01-05-95"},
           {"01-01-71", "01-01-71"},
           {"00/00/00", "00-00-00"},
           {"123/4/95", "12-/4-95"},  // no date: the character positions
           {"JAN 5 95", "JA- 5-95"},
           {"", "--"}}) {
    Fresh();
    DropWith({{17, c.line17}});
    ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned") << c.line17;
    EXPECT_EQ(call->CallerRecord.LastDateOn, c.lastDateOn) << c.line17;
    WriteDoorSys();
    EXPECT_EQ(WrittenLines("DOOR.SYS")[16], c.lastDateOn) << c.line17;
  }
}

TEST_F(DoorSysTest, OnlyGrInCapitalsTurnsColourOnAndTheLineGoesBackAsRead) {
  // Blanks around GR do not matter, but small letters do. A text such as 7E is no error; it just
  // leaves colour off.
  for (auto [line20, colour] : std::vector<std::pair<std::string, int>>{
           {"GR", -1}, {"gr", 0}, {"NG", 0}, {" GR ", -1}, {"7E", 0}}) {
    Fresh();
    DropWith({{20, line20}});
    ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned");
    EXPECT_EQ(call->CallerRecord.UseColour, colour) << line20;
    WriteDoorSys();
    // The line is written from the text and not from the colour flag, so gr and 7E survive. Only
    // outer blanks are lost.
    EXPECT_EQ(WrittenLines("DOOR.SYS")[19], TrimBlanks(line20));
  }
}

TEST_F(DoorSysTest, UserRecordOneIsTheSysop) {
  DropWith({{26, "1"}});
  ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned");
  // The flag is 1 here, not the -1 that UseColour and LocalDisplay use for yes, so a test against
  // -1 would miss the sysop.
  EXPECT_EQ(call->CallerRecord.IsSysop, 1);
}

TEST_F(DoorSysTest, NumbersTheDoorOnlyCarriesBackKeepTheirTextWhenTooLarge) {
  // Packages write 32768 or 4294967295 for "unlimited".
  DropWith({{3, "99999"}, {21, "40000"}, {24, "-40000"}, {41, "70000"}, {42, "32768"},
            {46, "4294967295"}, {47, "32768"}, {51, "1E9"}, {52, "65535"}, {31, "1E999"}});
  ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned");
  call->CallerRecord.MinutesLeft = 45;
  WriteDoorSys();
  EXPECT_EQ(WrittenLines("DOOR.SYS"),
            Expected({{3, "99999"}, {17, "12-31-94"}, {21, "40000"}, {24, "-40000"},
                      {31, "1E999"}, {41, "70000"}, {42, "32768"}, {46, "4294967295"},
                      {47, "32768"}, {51, "1E9"}, {52, "65535"}}));
}

TEST_F(DoorSysTest, NumbersTheDoorUsesAreAnOverflowWhenTooLarge) {
  // The status line, the time accounting and the port need these values.
  for (auto [line, text] : std::vector<std::pair<int, std::string>>{{4, "32768"},
                                                                    {15, "2147483648"},
                                                                    {16, "40000"},
                                                                    {19, "32768"},
                                                                    {26, "32768"},
                                                                    {28, "-32769"},
                                                                    {29, "99999"}}) {
    Fresh();
    DropWith({{line, text}});
    Outcome o = Run(ReadDoorSys);
    EXPECT_EQ(o.Describe(), "error 6 in line " + std::to_string(line)) << text;
  }
}

TEST_F(DoorSysTest, LogonMinuteComesFromTheHoursAndMinutesOfLine44) {
  // 23:59 gives 23 * 60 + 59 = 1439, the last minute of the day. 4:59 pm gives 240, which is the
  // hour 4 alone, and a text without digits gives 0.
  for (auto [line44, minute] : std::vector<std::pair<std::string, int>>{
           {"14:30", 870}, {"00:00", 0}, {"23:59", 1439}, {"4:59 pm", 240}, {"N", 0}}) {
    Fresh();
    DropWith({{44, line44}});
    ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned");
    EXPECT_EQ(call->CallerRecord.LogonMinute, minute) << line44;
    // The text itself is kept whole, whatever minute came out of it.
    EXPECT_EQ(call->CallerRecord.LogonTime, line44) << line44;
  }
}

TEST_F(DoorSysTest, FewerThan52LinesIsInputPastEndAndTheFileStaysAsItWas) {
  std::vector<std::string> all = SplitLines(Fixture("DOOR.SYS"));
  all.resize(51);
  Drop("DOOR.SYS", JoinCrLf(all));
  EXPECT_EQ(Run(ReadDoorSys).Describe(), "error 62 in line 52");
  EXPECT_EQ(ReadFile("DOOR.SYS"), JoinCrLf(all));
  // Nothing was taken from the lines that were there.
  EXPECT_EQ(call->CallerRecord.UserName, "");
}

TEST_F(DoorSysTest, MissingFileIsFileNotFoundAndAMissingDirectoryPathNotFound) {
  call->CallerRecord.DropFilePath = "C:\\DOOR.SYS";
  EXPECT_EQ(Run(ReadDoorSys).Describe(), "error 53 in line 0");
  // The directory is missing here, not just the file, and that has its own error number, 76
  // instead of 53.
  call->CallerRecord.DropFilePath = "C:\\NOWHERE\\DOOR.SYS";
  EXPECT_EQ(Run(ReadDoorSys).Describe(), "error 76 in line 0");
}

TEST_F(DoorSysTest, FileOf11BytesStopsTheDoorWithErrorReadingAfter3Seconds) {
  // Seven bytes for the first line and four after it make 11, one below the size that is accepted.
  Drop("DOOR.SYS", "COM1:\r\n240\r");
  double before = sim.clock.Now();
  EXPECT_EQ(Run(ReadDoorSys).Describe(), "ended the program");
  EXPECT_TRUE(ScreenShows("Error reading C:\\DOOR.SYS"));
  EXPECT_EQ(sim.screen.Bells(), 1);
  // Without a key the message stays up for the full three seconds.
  EXPECT_DOUBLE_EQ(sim.clock.Now() - before, 3.0);
  // Stopping at the size check must leave the BBS's file as it was, byte for byte.
  EXPECT_EQ(ReadFile("DOOR.SYS"), "COM1:\r\n240\r");
}

TEST_F(DoorSysTest, AKeyCutsTheSizeCheckWaitShort) {
  // An empty file fails the size check as well, which leads to the same wait.
  Drop("DOOR.SYS", "");
  double before = sim.clock.Now();
  PressChar(' ', 1.0);
  EXPECT_EQ(Run(ReadDoorSys).Describe(), "ended the program");
  // The key pressed after one second ends the wait, so about one second passes and not three.
  EXPECT_NEAR(sim.clock.Now() - before, 1.0, 0.01);
}

// Every cut of the fixture takes one of the format's paths: the size check
// below 12 bytes, Input Past End while a line is missing, else a full read.
TEST_F(DoorSysTest, EveryTruncationTakesItsErrorPath) {
  const std::string full = Fixture("DOOR.SYS");
  // The loop includes the full length, so the last round reads the whole fixture and the first an
  // empty file.
  for (size_t len = 0; len <= full.size(); ++len) {
    Fresh();
    std::string cut = full.substr(0, len);
    Drop("DOOR.SYS", cut);
    Outcome o = Run(ReadDoorSys);
    size_t lines = SplitLines(cut).size();
    // The order of the conditions matters: a file under 12 bytes also has fewer than 52 lines, but
    // the size check stops it first.
    std::string want = len < 12      ? "ended the program"
                       : lines < 52 ? "error 62 in line " + std::to_string(lines + 1)
                                    : "returned";
    ASSERT_EQ(o.Describe(), want) << "cut at " << len;
    // The record is looked at only after a complete read, as the failing paths leave it empty.
    if (o.kind == Outcome::Returned) {
      EXPECT_EQ(call->CallerRecord.UserName, "JOHN DOE");
      EXPECT_EQ(call->CallerRecord.MessagesLeft, SplitLines(cut)[51] == "1" ? 1 : 11);
    }
  }
}

}  // namespace
