// EXITINFO.BBS: RemoteAccess 2.x's binary record, read at its offsets with
// the port from the DORINFO1.DEF beside it, and patched in place at exit.
#include <cstdio>

#include "dropfile_fixture.h"
#include "kestrel/host.h"
#include "support/record.h"

using namespace kestrel;
using namespace droptest;

namespace {

using testsupport::Record;

constexpr size_t kUser = 241;

class ExitInfoTest : public DropFileTest {
 protected:
  // An RA node directory: EXITINFO.BBS and, unless told, DORINFO1.DEF.
  void Node(const std::string& exitInfo = Fixture("EXITINFO.BBS"),
            const std::string& port = "COM2") {
    WriteFile("RA/EXITINFO.BBS", exitInfo);
    if (!port.empty())
      WriteFile("RA/DORINFO1.DEF", JoinCrLf({"THE TAPE VAULT", "JANE", "SYSOP", port,
                                             "2400 BAUD,N,8,1", " 0", "JOHN", "DOE",
                                             "SPRINGFIELD, IL", "1", "110", "45"}));
    CallerRecord.DropFilePath = "C:\\RA\\EXITINFO.BBS";
  }
  static Record Fixed() {
    Record r(0);
    r.bytes = Fixture("EXITINFO.BBS");
    return r;
  }
  void Read() { ReadAs("EXITINFO.BBS"); }
  // The sysop's changes of a call: next flag, a level up; 10 minutes in
  // the door, 5 given.
  void DuringTheCall() {
    CallerRecord.SysopNextFlag = "N";
    CallerRecord.SecurityLevel = 111;
    sim.clock.SetLocal(1995, 1, 15, 14, 40, 0);
    StartedNow();
    sim.clock.SetLocal(1995, 1, 15, 14, 50, 0);
    CallerRecord.TimeAdjust = -5;
    RunTimeAccounting();
  }
};

TEST_F(ExitInfoTest, ReadsTheCallersRecordAndThePortBesideIt) {
  Node();
  ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
  ExpectFields({
      FIELD(BaudRate, "2400"),          FIELD(PortRate, "2400"),
      FIELD(ComPort, "2"),              FIELD(ComPortText, "COM2"),
      FIELD(SystemName, "THE TAPE VAULT"), FIELD(SysopName, "JANE SYSOP"),
      FIELD(UserName, "JOHN DOE"),      FIELD(FirstName, "JOHN"),
      FIELD(City, "SPRINGFIELD, IL"),   FIELD(AliasName, "JOHNNY"),
      FIELD(UserComment, "A FRIEND OF THE SYSOP"),
      FIELD(DataPhone, "217-555-0102"), FIELD(HomePhone, "217-555-0101"),
      FIELD(LastCallTime, "14:02"),     FIELD(LastDateOn, "01-15-95"),
      FIELD(GraphicsText, "Y"),         FIELD(UseColour, "-1"),
      CONSOLE(AnsiCaller, "-1"),        CONSOLE(LocalDisplay, "-1"),
      FIELD(SecurityLevel, "110"),      FIELD(TimesOn, "42"),
      FIELD(Uploads, "5"),              FIELD(Downloads, "9"),
      FIELD(TotalKUp, "300"),           FIELD(TotalKDown, "7000"),
      FIELD(DailyKTotal, "120"),        FIELD(ElapsedToday, "30"),
      FIELD(PageLength, "24"),          FIELD(BirthDate, "12-18-77"),
      FIELD(ScreenWidth, "80"),         FIELD(Protocol, "Z"),
      FIELD(Password, "SECRET"),        FIELD(EventTime, "02:00"),
      FIELD(LogonTime, "14:30"),        FIELD(LogonMinute, "870"),
      FIELD(StartMinutesLeft, "45"),    FIELD(LogonSeconds, "52200"),
      FIELD(UserRecord, "16"),          FIELD(IsSysop, "0"),
      FIELD(ErrorCorrected, "1"),       FIELD(SysopNextFlag, ""),
      FIELD(NodeNumber, "1"),
  });
}

// What the BBS reads back: the level, the minutes used today, the minutes
// left and the sysop-next flag; every other byte, and what follows the
// record, as it was.
TEST_F(ExitInfoTest, WriteBackPatchesOnlyItsOffsetsAndNeverShortensTheFile) {
  const std::string original = Fixture("EXITINFO.BBS") + "MORE";
  Node(original);
  ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
  DuringTheCall();
  ASSERT_TRUE(WriteDropFile());
  Record want = Fixed();
  want.Int16(kUser + 450, 111).Int16(kUser + 480, 30 + 10 - 5).Int16(1293, 45 + 5 - 10);
  want.Byte(1972, 1);
  EXPECT_EQ(ReadFile("RA/EXITINFO.BBS"), want.bytes + "MORE");

  // Read again, written again with nothing changed: the same bytes.
  Fresh();
  CallerRecord.DropFilePath = "C:\\RA\\EXITINFO.BBS";
  ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
  EXPECT_EQ(CallerRecord.SysopNextFlag, "N");
  CallerRecord.MinutesLeft = 40;
  CallerRecord.SysopNextFlag = " ";  // the sysop took it back
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(ReadFile("RA/EXITINFO.BBS"), want.Byte(1972, 0).bytes + "MORE");
}

TEST_F(ExitInfoTest, SpeedZeroIsALocalCallAndThePortComesOnlyFromDorinfo) {
  struct Case {
    const char* name;
    Record file;
    std::string port;  // DORINFO1.DEF line 4; empty: no DORINFO1.DEF
    std::string baud;
    int comPort;
  };
  for (const Case& c : std::vector<Case>{
           {"local", Fixed().Int16(0, 0), "COM0", "LOCAL", 0},
           {"no DORINFO1.DEF", Fixed(), "", "2400", 0},
           {"COM3: with a colon", Fixed().Int16(0, 38400), "COM3:", "38400", 3},
           {"COM7", Fixed().Int16(0, 57600), "COM7", "57600", 0}}) {
    Fresh();
    Node(c.file.bytes, c.port);
    ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned") << c.name;
    EXPECT_EQ(CallerRecord.BaudRate, c.baud) << c.name;
    EXPECT_EQ(CallerRecord.ComPort, c.comPort) << c.name;
  }
}

// A remote call with no port anywhere: the sysop learns why the line will
// not come up, unless a line was named for the caller.
TEST_F(ExitInfoTest, NoPortForARemoteCallIsANoteForTheSysop) {
  for (bool named : {true, false}) {
    Fresh();
    sim.callerLineNamed = named;
    Node(Fixture("EXITINFO.BBS"), "");
    const size_t notes = sim.notes.size();
    ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
    if (named) {
      EXPECT_EQ(sim.notes.size(), notes);
    } else {
      ASSERT_EQ(sim.notes.size(), notes + 1);
      EXPECT_EQ(sim.notes.back(),
                "C:\\RA\\EXITINFO.BBS names no port, and no DORINFO1.DEF beside it does: "
                "name the caller's line with --line");
    }
  }
}

TEST_F(ExitInfoTest, FieldsAsRaStoresThem) {
  Record file = Fixed();
  file.Byte(kUser + 434, 0x04);                 // more prompt, no ANSI
  file.Byte(kUser, 200);                        // a length past the field: 35 taken
  file.Chars(kUser + 1, 35, "SYSOP");
  file.Int16(1299, 0).Int16(1293, 65535).Byte(1257, 2).Byte(1972, 1);
  file.Int32(kUser + 456, 100000);              // more calls than the record's field holds
  Node(file.bytes);
  ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
  EXPECT_EQ(CallerRecord.UseColour, 0);
  EXPECT_EQ(ConsoleState.AnsiCaller, 0);
  EXPECT_EQ(CallerRecord.GraphicsText, "N");
  EXPECT_EQ(CallerRecord.UserName, "SYSOP");
  EXPECT_EQ(CallerRecord.FirstName, "");
  EXPECT_EQ(CallerRecord.IsSysop, 1);           // RA's first user, record 0
  EXPECT_EQ(CallerRecord.StartMinutesLeft, 32767);
  EXPECT_EQ(CallerRecord.EventTime, "");        // the event is disabled
  EXPECT_EQ(CallerRecord.SysopNextFlag, "N");
  EXPECT_EQ(CallerRecord.TimesOn, 32767);
}

// Below the record's size, or missing: "Error reading", 3 seconds, the end.
TEST_F(ExitInfoTest, EveryTruncationTakesItsErrorPath) {
  const std::string full = Fixture("EXITINFO.BBS");
  for (size_t len = 0; len <= full.size(); ++len) {
    Fresh();
    Node(full.substr(0, len));
    double before = sim.clock.Now();
    ASSERT_EQ(Run([this] { Read(); }).Describe(),
              len < full.size() ? "ended the program" : "returned")
        << "cut at " << len;
    if (len < full.size()) {
      ASSERT_TRUE(ScreenShows("Error reading C:\\RA\\EXITINFO.BBS")) << "cut at " << len;
      ASSERT_DOUBLE_EQ(sim.clock.Now() - before, 3.0);
    }
  }
  Fresh();
  Node();
  std::remove(Path("RA/EXITINFO.BBS").c_str());
  EXPECT_EQ(Run([this] { Read(); }).Describe(), "ended the program");
  EXPECT_TRUE(ScreenShows("Error reading C:\\RA\\EXITINFO.BBS"));
}

TEST_F(ExitInfoTest, FailuresOfTheWriteBackLeaveTheFileAsItWas) {
  Node();
  ASSERT_EQ(Run([this] { Read(); }).Describe(), "returned");
  CallerRecord.ElapsedToday = 32760;
  CallerRecord.DoorMinutes = 10;
  EXPECT_EQ(Run([] { WriteDropFile(); }).Describe(), "error 6 in line 0");
  EXPECT_EQ(ReadFile("RA/EXITINFO.BBS"), Fixture("EXITINFO.BBS"));

  // Cut short while the door ran: nothing is patched into what is left.
  CallerRecord.DoorMinutes = 0;
  CallerRecord.ElapsedToday = 30;
  WriteFile("RA/EXITINFO.BBS", Fixture("EXITINFO.BBS").substr(0, 2000));
  EXPECT_EQ(Run([] { WriteDropFile(); }).Describe(), "error 62 in line 0");
  EXPECT_EQ(ReadFile("RA/EXITINFO.BBS"), Fixture("EXITINFO.BBS").substr(0, 2000));
}

}  // namespace
