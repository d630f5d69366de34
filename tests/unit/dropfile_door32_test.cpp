// DOOR32.SYS: read only, 11 lines.
#include <map>

#include "dropfile_fixture.h"
#include "kestrel/host.h"

using namespace kestrel;
using namespace droptest;

namespace {

// Checks that DOOR32.SYS fills the same caller record as the other drop files and is left
// untouched afterwards. DropWith puts a fixture with changed lines in place, and the reader runs
// under Run, which turns its end into a text to compare. One test goes through ReadDropFile to see
// that the format is recognised; the others call ReadDoor32Sys directly. Here the record is
// reached without a call object.
class Door32Test : public DropFileTest {
 protected:
  void DropWith(const std::map<int, std::string>& changes) {
    std::vector<std::string> all = SplitLines(Fixture("DOOR32.SYS"));
    for (const auto& [n, text] : changes) all[n - 1] = text;
    Drop("DOOR32.SYS", JoinCrLf(all));
  }
};

TEST_F(Door32Test, FillsTheRecordAsTheOtherReadersDo) {
  Drop("DOOR32.SYS", Fixture("DOOR32.SYS"));
  bool chosen = false;
  // The lambda keeps the reader's own answer, while Run reports how it ended. Both are needed, as
  // a plain return could still mean that no format was chosen.
  ASSERT_EQ(Run([&] { chosen = ReadDropFile(); }).Describe(), "returned");
  EXPECT_TRUE(chosen);
  // The 412 is a handle and not a COM port, so ComPort stays 0 although ComPortText holds the
  // number. LogonMinute is 10:00 in minutes, 600.
  ExpectFields({
      Field{"Format", [] { return std::string(CallerRecord.Format->name); }, "DOOR32.SYS"},
      FIELD(DoorSysFormat, "0"),
      FIELD(Door32CommType, "2"),   FIELD(Door32Handle, "412"),
      FIELD(ComPortText, "412"),    FIELD(ComPort, "0"),
      FIELD(BaudRate, "115200"),    FIELD(PortRate, "115200"),
      FIELD(Door32Software, "Mystic BBS v1.12 A47"),
      FIELD(UserRecord, "5"),       FIELD(IsSysop, "0"),
      FIELD(UserName, "Dexter Cellfish"), FIELD(FirstName, "Dexter"),
      FIELD(AliasName, "dexter"),   FIELD(SecurityLevel, "255"),
      FIELD(StartMinutesLeft, "999"), FIELD(GraphicsText, "1"),
      FIELD(UseColour, "-1"),       CONSOLE(AnsiCaller, "-1"),
      FIELD(NodeNumber, "1"),       FIELD(LogonTime, "10:00"),
      FIELD(LogonMinute, "600"),    FIELD(TimesOn, "1"),
      FIELD(LastDateOn, "01-15-95"), CONSOLE(LocalDisplay, "-1"),
  });
}

TEST_F(Door32Test, CommTypeZeroIsALocalCallAndEmulationZeroIsPlainText) {
  DropWith({{1, "0"}, {2, "0"}, {3, "0"}, {10, "0"}});
  ASSERT_EQ(Run(ReadDoor32Sys).Describe(), "returned");
  EXPECT_EQ(CallerRecord.BaudRate, "LOCAL");
  EXPECT_EQ(CallerRecord.UseColour, 0);
  EXPECT_EQ(ConsoleState.AnsiCaller, 0);
  // Emulation 1 is covered by the fixture, so with these three every value from 1 to 4 turns
  // colour on.
  for (std::string emulation : {"2", "3", "4"}) {
    Fresh();
    DropWith({{10, emulation}});
    ASSERT_EQ(Run(ReadDoor32Sys).Describe(), "returned");
    EXPECT_EQ(CallerRecord.UseColour, -1) << emulation;
  }
}

TEST_F(Door32Test, NothingIsWrittenBackAndNoErrorIsShown) {
  Drop("DOOR32.SYS", Fixture("DOOR32.SYS"));
  ASSERT_EQ(Run(ReadDoor32Sys).Describe(), "returned");
  // The changed minutes would show up in the file if anything were written. WriteDropFile still
  // has to report success.
  CallerRecord.MinutesLeft = 3;
  EXPECT_TRUE(WriteDropFile());
  EXPECT_EQ(ReadFile("DOOR32.SYS"), Fixture("DOOR32.SYS"));
}

TEST_F(Door32Test, ShortFilesAndTooLargeNumbersAreRunTimeErrors) {
  const std::string full = Fixture("DOOR32.SYS");
  for (size_t len = 0; len <= full.size(); ++len) {
    Fresh();
    std::string cut = full.substr(0, len);
    Drop("DOOR32.SYS", cut);
    size_t lines = SplitLines(cut).size();
    std::string want = lines < 11 ? "error 62 in line " + std::to_string(lines + 1) : "returned";
    ASSERT_EQ(Run(ReadDoor32Sys).Describe(), want) << "cut at " << len;
  }
  // The value is one more than a 32-bit signed integer holds, and each of these lines is converted
  // when read.
  for (int line : {1, 5, 8, 9, 11}) {
    Fresh();
    DropWith({{line, "2147483648"}});
    EXPECT_EQ(Run(ReadDoor32Sys).Describe(), "error 6 in line " + std::to_string(line));
  }
}

}  // namespace
