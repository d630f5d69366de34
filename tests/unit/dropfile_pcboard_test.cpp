// PCBOARD.SYS and USERS.SYS: binary records read whole and patched in
// place at exit; PCBOARD.DAT and the user file they lead to.
#include <cstdio>

#include "dropfile_fixture.h"
#include "kestrel_private/host.h"
#include "support/record.h"

using namespace kestrel;
using namespace droptest;

namespace {

using testsupport::Record;

// A complete 128-byte PCBOARD.SYS that the tests copy and alter. Offsets count from 0. The values
// are tied to the other files and to the clock: user record 17 is the one UserFile fills, and
// logon minute 870 is the 14:30 stored as text at offset 56. A change to one of them needs the
// matching change elsewhere.
Record PcbSys() {
  Record r(128);
  r.Chars(0, 2, "-1").Chars(2, 2, " 0").Chars(4, 2, "-1").Chars(6, 2, " 0");
  r.Chars(8, 1, " ").Chars(9, 2, "-1").Chars(11, 1, "Y").Chars(12, 1, "U");
  r.Chars(13, 5, "19200").Chars(18, 5, " 2400").Int16(23, 17);
  r.Chars(25, 15, "JOHN").Chars(40, 12, "SECRET").Int16(52, 870).Int16(54, 12);
  r.Chars(56, 5, "14:30").Int16(61, 60).Int16(63, 2048).Chars(84, 25, "JOHN DOE");
  r.Int16(109, 45).Byte(111, 3).Chars(125, 1, "2");
  return r;
}

// The caller's 400-byte entry in the user file. Where USERS.SYS holds the same thing the values
// often differ, such as level 110 here and 100 there, so a test can tell which file a field came
// from.
Record UserRecord() {
  Record r(400);
  r.Chars(25, 24, "SPRINGFIELD, IL").Chars(61, 13, "217-555-0102");
  r.Chars(74, 13, "217-555-0101").Chars(87, 6, "950115").Chars(98, 1, "N");
  r.Chars(99, 1, "Z").Chars(101, 6, "950110").Byte(107, 110).Int16(108, 42);
  r.Byte(110, 23).Int16(111, 5).Int16(113, 9).Chars(123, 30, "A FRIEND OF THE SYSOP");
  r.Int16(183, 30).Chars(185, 6, "991231");
  return r;
}

// The 258-byte USERS.SYS. Several text fields are padded with NUL instead of blanks, and the
// reader has to end the text there: the city must come out as plain "SPRINGFIELD".
Record UsersSys() {
  Record r(258);
  r.Byte(39, 0).Chars(40, 26, "JOHN DOE", '\0').Chars(66, 25, "SPRINGFIELD", '\0');
  r.Chars(91, 13, "SECRET", '\0').Chars(104, 14, "217-555-0102").Chars(118, 14, "217-555-0101");
  r.Chars(134, 6, "950114").Byte(140, 1).Chars(141, 1, "Z").Int16(145, 100).Int16(147, 42);
  r.Byte(149, 23).Int16(150, 5).Int16(152, 9).Int32(154, 123456);
  r.Chars(158, 31, "GOOD CALLER", '\0').Int16(220, 30).Int16(226, 2);
  r.Int32(228, 7000000).Int32(232, 300000).Byte(236, 0).Int32(250, 40000).Int32(254, 70000);
  return r;
}

std::string PcbDat(int lines = 90) {
  std::vector<std::string> all;
  for (int i = 1; i <= lines; ++i) all.push_back(i == 29 ? "C:\\PCB\\MAIN\\USERS" : "LINE " + std::to_string(i));
  return JoinCrLf(all);
}

// Records count from 1, so record i starts at (i - 1) * 400 and the caller's record 17 at byte
// 6400. The others are left as bare records, so reading the wrong one shows up in the fields.
std::string UserFile(int records = 20) {
  std::string file;
  for (int i = 1; i <= records; ++i) {
    Record r(400);
    if (i == 17) r = UserRecord();
    file += r.bytes;
  }
  return file;
}

// Board or UsersBoard lays out a node directory, a reader follows it from PCBOARD.SYS through
// PCBOARD.DAT to the user file, and DuringTheCall changes the state before WriteDropFile patches
// the records. The expected files are built from the same record images with just the patched
// offsets altered, so a stray byte written elsewhere fails the comparison.
class PcboardTest : public DropFileTest {
 protected:
  // A PCBoard node directory with all three files.
  void Board(const std::string& pcbSys = PcbSys().bytes) {
    WriteFile("PCB/PCBOARD.SYS", pcbSys);
    WriteFile("PCB/PCBOARD.DAT", PcbDat());
    WriteFile("PCB/MAIN/USERS", UserFile());
    call->CallerRecord.DropFilePath = "C:\\PCB\\PCBOARD.SYS";
  }
  // Board comes first because the USERS.SYS reader also needs PCBOARD.SYS and the files behind it.
  // It leaves the path on PCBOARD.SYS, so the path has to be set again afterwards.
  void UsersBoard() {
    Board();
    WriteFile("PCB/USERS.SYS", UsersSys().bytes);
    call->CallerRecord.DropFilePath = "C:\\PCB\\USERS.SYS";
  }
  // The image expected after DuringTheCall, so the flags are fixed to what that method sets:
  // display off, printer, page bell and alarm on, next flag N. Only the two minute counts vary.
  // The image is the 128-byte record; a caller with a longer file adds the tail itself.
  std::string PcbSysAfter(std::string image, int minutesUsed, int minutesLeft) {
    Record r(128);
    r.bytes = std::move(image);
    r.Chars(0, 2, " 0").Chars(2, 2, "-1").Chars(4, 2, "-1").Chars(6, 2, "-1");
    r.Chars(8, 1, "N").Chars(11, 1, "Y").Chars(12, 1, "U");
    r.Int16(54, minutesUsed).Int16(63, 2048).Int16(109, minutesLeft);
    return r.bytes;
  }
  // The sysop's changes of a call: display off, printer and alarm on,
  // next flag, a level up; 10 minutes in the door, 5 given.
  void DuringTheCall() {
    // Call this after the reader, which would overwrite these fields with the values from the
    // file.
    call->ConsoleState.LocalDisplay = 0;
    call->CallerRecord.PrinterOn = -1;
    call->CallerRecord.CallerAlarm = -1;
    call->CallerRecord.SysopNextFlag = "N";
    call->CallerRecord.SecurityLevel = 101;
    sim.clock.SetLocal(1995, 1, 15, 14, 40, 0);
    // Sets the door's start to 14:40 and clears the adjustment, so the -5 below must come after
    // it.
    StartedNow();
    sim.clock.SetLocal(1995, 1, 15, 14, 50, 0);
    // A negative adjustment gives time: 45 minutes at the start, less 10 in the door, plus 5,
    // leaves 40.
    call->CallerRecord.TimeAdjust = -5;
    call->RunTimeAccounting();
  }
};

// Follows all three files in one reading. The user file's date 950115 is turned into 01-15-95 for
// the last date on, while the scan and expiry dates stay as stored. The comment keeps its blanks
// up to the field's 30 characters.
TEST_F(PcboardTest, ReadsPcboardSysAndTheCallersUserRecord) {
  Board();
  ASSERT_EQ(Run(ReadPcboardSys).Describe(), "returned");
  ExpectFields({
      FIELD(PcbFormat, "1"),          FIELD(UsersSysFormat, "0"),
      CONSOLE(LocalDisplay, "-1"),    FIELD(PrinterOn, "0"),
      FIELD(PageBell, "-1"),          FIELD(CallerAlarm, "0"),
      FIELD(SysopNextFlag, ""),       FIELD(ErrorCorrected, "1"),
      FIELD(GraphicsText, "Y"),       FIELD(UseColour, "-1"),
      FIELD(NodeChat, "U"),           FIELD(PortRate, "19200"),
      FIELD(BaudRate, "2400"),        FIELD(UserRecord, "17"),
      FIELD(IsSysop, "0"),            FIELD(FirstName, "JOHN"),
      FIELD(Password, "SECRET"),      FIELD(LogonMinute, "870"),
      FIELD(MinutesUsed, "12"),       FIELD(LogonTime, "14:30"),
      FIELD(TimeAllowed, "60"),       FIELD(DownloadBytesAllowed, "2.09715e+06"),
      FIELD(UserName, "JOHN DOE"),    FIELD(StartMinutesLeft, "45"),
      FIELD(NodeNumber, "3"),         FIELD(ComPort, "2"),
      FIELD(PcbDatPath, "C:\\PCB\\PCBOARD.DAT"),
      FIELD(UsersFilePath, "C:\\PCB\\MAIN\\USERS"),
      FIELD(City, "SPRINGFIELD, IL"), FIELD(DataPhone, "217-555-0102"),
      FIELD(HomePhone, "217-555-0101"), FIELD(LastDateOn, "01-15-95"),
      FIELD(ExpertMode, "N"),         FIELD(Protocol, "Z"),
      FIELD(LastScanDate, "950110"),  FIELD(SecurityLevel, "110"),
      FIELD(TimesOn, "42"),           FIELD(PageLength, "23"),
      FIELD(Uploads, "5"),            FIELD(Downloads, "9"),
      FIELD(UserComment, "A FRIEND OF THE SYSOP         "),
      FIELD(ElapsedToday, "30"),      FIELD(ExpireDate, "991231"),
  });
  // The table shows a double with six digits, 2.09715e+06, which would hide a small error. This
  // checks the exact 2048 * 1024 = 2097152.
  EXPECT_EQ(call->CallerRecord.DownloadBytesAllowed, 2048 * 1024.0);
}

TEST_F(PcboardTest, WritePatchesOnlyItsOffsetsAndNeverShortensTheFile) {
  // The 13 bytes after the 128-byte record must survive, which a writer that truncated or
  // recreated the file would lose.
  std::string original = PcbSys().bytes + std::string("SECOND RECORD");
  Board(original);
  ASSERT_EQ(Run(ReadPcboardSys).Describe(), "returned");
  DuringTheCall();
  ASSERT_TRUE(WriteDropFile());
  std::string want = PcbSysAfter(original.substr(0, 128), call->CallerRecord.MinutesUsed, 40);
  // The image above was built from this same field, so the number is pinned here. It matches the
  // time since logon, 14:50 less 14:30, and not the 12 stored in the record; the 5 minutes given
  // do not enter into it.
  EXPECT_EQ(call->CallerRecord.MinutesUsed, 20);
  EXPECT_EQ(ReadFile("PCB/PCBOARD.SYS"), want + "SECOND RECORD");
  // The user file is only read: the new level goes nowhere.
  EXPECT_EQ(ReadFile("PCB/MAIN/USERS"), UserFile());
}

// A speed of "Local" in mixed case is taken as LOCAL. A blank speed ends the door with no message,
// bell or wait on the PC, so only the note tells the sysop.
TEST_F(PcboardTest, ConnectSpeedDecidesLocalOrASilentEnd) {
  Board(Record(PcbSys()).Chars(18, 5, "Local").bytes);
  ASSERT_EQ(Run(ReadPcboardSys).Describe(), "returned");
  EXPECT_EQ(call->CallerRecord.BaudRate, "LOCAL");

  Fresh();
  Board(Record(PcbSys()).Chars(18, 5, "     ").bytes);
  double before = sim.clock.Now();
  EXPECT_EQ(Run(ReadPcboardSys).Describe(), "ended the program");
  EXPECT_FALSE(ScreenShows("Error"));
  EXPECT_EQ(sim.screen.Bells(), 0);
  EXPECT_EQ(sim.clock.Now(), before);
  // Beyond the screen, the sysop learns why.
  ASSERT_EQ(sim.notes.size(), 1u);
  EXPECT_NE(sim.notes[0].find("gives no connect speed"), std::string::npos) << sim.notes[0];
}

// Node 200 does not fit a signed byte, where it would read as -56, so the byte must be taken as
// unsigned. User record 1 marks the sysop; the usual record 17 does not.
TEST_F(PcboardTest, NodePortAndSysopFromTheirBytes) {
  Board(Record(PcbSys()).Byte(111, 200).Chars(125, 1, "4").Int16(23, 1).Chars(11, 1, "N").bytes);
  ASSERT_EQ(Run(ReadPcboardSys).Describe(), "returned");
  EXPECT_EQ(call->CallerRecord.NodeNumber, 200);
  EXPECT_EQ(call->CallerRecord.ComPort, 4);
  EXPECT_EQ(call->CallerRecord.IsSysop, 1);
  EXPECT_EQ(call->CallerRecord.GraphicsText, "N");
  EXPECT_EQ(call->CallerRecord.UseColour, 0);
}

// One byte short and not there at all must look the same to the sysop: the message with the full
// path, one bell and two seconds.
TEST_F(PcboardTest, ShortOrMissingPcboardSysStopsTheDoorAfterTwoSeconds) {
  for (bool missing : {false, true}) {
    Fresh();
    Board(PcbSys().bytes.substr(0, 127));
    if (missing) std::remove(Path("PCB/PCBOARD.SYS").c_str());
    double before = sim.clock.Now();
    // Fresh installs the same sim again, so bells are compared as a difference and not as a total.
    int bells = sim.screen.Bells();
    EXPECT_EQ(Run(ReadPcboardSys).Describe(), "ended the program");
    EXPECT_TRUE(ScreenShows("Error reading C:\\PCB\\PCBOARD.SYS"));
    EXPECT_DOUBLE_EQ(sim.clock.Now() - before, 2.0);
    EXPECT_EQ(sim.screen.Bells() - bells, 1);
  }
}

// Error 53 stands for a missing file, 62 for a text file that ends too soon and 63 for a record
// number the user file cannot serve. That last one covers 0 and negative numbers as well as record
// 17 in a file of 16.
TEST_F(PcboardTest, FailuresInTheFilesPcboardSysLeadTo) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"no PCBOARD.DAT", [this] { std::remove(Path("PCB/PCBOARD.DAT").c_str()); },
            "error 53 in line 0"},
           {"PCBOARD.DAT of 89 lines",
            [this] { WriteFile("PCB/PCBOARD.DAT", PcbDat(89)); },
            "error 62 in line 90"},
           {"no user file", [this] { std::remove(Path("PCB/MAIN/USERS").c_str()); },
            "error 53 in line 0"},
           {"record past the end", [this] { WriteFile("PCB/MAIN/USERS", UserFile(16)); },
            "error 63 in line 0"},
           {"record 0",
            [this] { WriteFile("PCB/PCBOARD.SYS", Record(PcbSys()).Int16(23, 0).bytes); },
            "error 63 in line 0"},
           {"negative record",
            [this] { WriteFile("PCB/PCBOARD.SYS", Record(PcbSys()).Int16(23, -3).bytes); },
            "error 63 in line 0"}}) {
    Fresh();
    Board();
    // Has to follow Board, which writes good copies of all three files and would undo the damage.
    c.spoil();
    EXPECT_EQ(Run(ReadPcboardSys).Describe(), c.want) << c.name;
  }
}

TEST_F(PcboardTest, EveryTruncationTakesItsErrorPath) {
  const std::string pcb = PcbSys().bytes;
  for (size_t len = 0; len <= pcb.size(); ++len) {
    Fresh();
    Board(pcb.substr(0, len));
    ASSERT_EQ(Run(ReadPcboardSys).Describe(), len < 128 ? "ended the program" : "returned")
        << "PCBOARD.SYS cut at " << len;
  }
  const std::string users = UserFile(17);
  // Starts where record 17 begins, 16 * 400 = 6400, and runs to its end at 6800. A record that is
  // only partly there, even 399 bytes of it, counts as missing.
  for (size_t len = 16 * 400; len <= users.size(); ++len) {
    Fresh();
    Board();
    WriteFile("PCB/MAIN/USERS", users.substr(0, len));
    ASSERT_EQ(Run(ReadPcboardSys).Describe(), len < users.size() ? "error 63 in line 0" : "returned")
        << "user file cut at " << len;
  }
  const std::string dat = PcbDat();
  for (size_t len = 0; len <= dat.size(); ++len) {
    Fresh();
    Board();
    std::string cut = dat.substr(0, len);
    WriteFile("PCB/PCBOARD.DAT", cut);
    size_t lines = SplitLines(cut).size();
    ASSERT_EQ(Run(ReadPcboardSys).Describe(),
              lines < 90 ? "error 62 in line " + std::to_string(lines + 1) : "returned")
        << "PCBOARD.DAT cut at " << len;
  }
}

// USERS.SYS wins where both it and the user file hold a field: level 100 and not 110, city without
// the state. The last date on, scan date and expiry date still come from the user file, and node,
// speed and minutes left from PCBOARD.SYS.
TEST_F(PcboardTest, ReadsUsersSysWithItsSiblingPcboardSys) {
  UsersBoard();
  ASSERT_EQ(Run(ReadUsersSys).Describe(), "returned");
  ExpectFields({
      FIELD(PcbFormat, "1"),           FIELD(UsersSysFormat, "1"),
      FIELD(BaudRate, "2400"),         FIELD(NodeNumber, "3"),
      FIELD(StartMinutesLeft, "45"),   FIELD(FirstName, "JOHN"),
      // Name, password and minutes used do not come from PCBOARD.SYS here.
      FIELD(UserName, "JOHN DOE"),     FIELD(Password, "SECRET"),
      FIELD(MinutesUsed, "0"),         FIELD(City, "SPRINGFIELD"),
      FIELD(DataPhone, "217-555-0102"), FIELD(HomePhone, "217-555-0101"),
      FIELD(LastTimeOn, "950114"),     FIELD(ExpertMode, "Y"),
      FIELD(Protocol, "Z"),            FIELD(SecurityLevel, "100"),
      FIELD(TimesOn, "42"),            FIELD(PageLength, "23"),
      FIELD(Uploads, "5"),             FIELD(Downloads, "9"),
      FIELD(DailyBytesDown, "123456"), FIELD(UserComment, "GOOD CALLER"),
      FIELD(ElapsedToday, "30"),       FIELD(LastConference, "2"),
      FIELD(TotalBytesDown, "7000000"), FIELD(TotalBytesUp, "300000"),
      FIELD(DeleteFlag, "0"),          FIELD(LastDateOn, "01-15-95"),
      FIELD(LastScanDate, "950110"),   FIELD(ExpireDate, "991231"),
      FIELD(PcbDatPath, "C:\\PCB\\PCBOARD.DAT"),
  });
}

// One write updates both records: the next flag, level, uploads and minutes used today in
// USERS.SYS, the flags and times in PCBOARD.SYS. The level in the user file stays as it was.
TEST_F(PcboardTest, UsersSysWriteBackPatchesBothRecords) {
  UsersBoard();
  ASSERT_EQ(Run(ReadUsersSys).Describe(), "returned");
  DuringTheCall();
  call->CallerRecord.Uploads = 6;
  ASSERT_TRUE(WriteDropFile());
  Record users = UsersSys();
  users.Byte(39, 1).Int16(145, 101).Int16(150, 6).Int16(220, 35);  // 30 + 10 - 5
  EXPECT_EQ(ReadFile("PCB/USERS.SYS"), users.bytes);
  EXPECT_EQ(ReadFile("PCB/PCBOARD.SYS"),
            PcbSysAfter(PcbSys().bytes, call->CallerRecord.MinutesUsed, 40));
  EXPECT_EQ(ReadFile("PCB/MAIN/USERS"), UserFile());
}

TEST_F(PcboardTest, UsersSysFailures) {
  // The sibling too short: its own message and a longer wait.
  UsersBoard();
  WriteFile("PCB/PCBOARD.SYS", PcbSys().bytes.substr(0, 127));
  double before = sim.clock.Now();
  EXPECT_EQ(Run(ReadUsersSys).Describe(), "ended the program");
  EXPECT_TRUE(ScreenShows("Error reading PCBOARD.SYS"));
  // The sibling's message carries no path, which sets it apart from the one for a PCBOARD.SYS that
  // is itself the drop file.
  EXPECT_FALSE(ScreenShows("Error reading C:"));
  EXPECT_DOUBLE_EQ(sim.clock.Now() - before, 4.0);

  // Unlike a short PCBOARD.SYS, a short USERS.SYS raises an error instead of ending the program
  // with a message, and an empty file does so too.
  for (size_t len = 0; len < 258; ++len) {
    Fresh();
    UsersBoard();
    WriteFile("PCB/USERS.SYS", UsersSys().bytes.substr(0, len));
    ASSERT_EQ(Run(ReadUsersSys).Describe(), "error 62 in line 0") << "cut at " << len;
  }
  Fresh();
  UsersBoard();
  std::remove(Path("PCB/USERS.SYS").c_str());
  EXPECT_EQ(Run(ReadUsersSys).Describe(), "error 53 in line 0");
}

// The minutes used today must fit 16 bits. The sum fails before anything is written, so the two
// records cannot end up with only one of them patched.
TEST_F(PcboardTest, AnOverflowAtExitTouchesNeitherFile) {
  UsersBoard();
  WriteFile("PCB/USERS.SYS", Record(UsersSys()).Int16(220, 32760).bytes);
  ASSERT_EQ(Run(ReadUsersSys).Describe(), "returned");
  DuringTheCall();
  // Replaces the -5 of DuringTheCall, with which 32760 + 10 - 5 = 32765 would still fit. With +5
  // the sum is 32775, past the limit of 32767.
  call->CallerRecord.TimeAdjust = 5;
  EXPECT_EQ(Run([&] { WriteDropFile(); }).Describe(), "error 6 in line 0");
  EXPECT_EQ(ReadFile("PCB/USERS.SYS"), Record(UsersSys()).Int16(220, 32760).bytes);
  EXPECT_EQ(ReadFile("PCB/PCBOARD.SYS"), PcbSys().bytes);
}

}  // namespace
