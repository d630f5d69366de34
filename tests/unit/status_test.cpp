// The sysop's status rows and key help on the PC screen, cell by cell.
#include <string>

#include "kestrel_private/console.h"
#include "kestrel/door.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel_private/input.h"
#include "kestrel_private/status.h"
#include "sysop_console_fixture.h"

namespace {

using namespace sysoptest;

class StatusTest : public SysopConsoleTest {
 protected:
  // Row 25 of the PCBoard call of the fixture at 10:07.
  void ExpectPcbRow25() {
    ExpectRow(25, {{1, "G"},
                   {3, "(01-14-95)  "},
                   {15, "Sec(0)=20"},
                   {27, "Times On=1,234  Up:Dn=3:12"},
                   {60, "HOME=Help"},
                   {71, " 38"},
                   {75, "10:07"}});
  }
  void ExpectPcbStatusRows() {
    ExpectRow(24, {{1, "1 ", kNode},
                   {3, "(2400E) JOHN DOE"},
                   {31, "Reelvault Ver 4.1"},
                   {71, " 22"},
                   {74, "X", kBlinkFlag},
                   {75, "09:45"}});
    ExpectPcbRow25();
  }
};

TEST_F(StatusTest, PcboardCallStatusRowsCellByCell) {
  PcbCall();
  kestrel::ClearScreen();

  ExpectPcbStatusRows();
  for (int row = 1; row <= 23; ++row) ExpectRow(row, {}, 0x07);
  // The mirror scrolls in rows 1 to 23 and its cursor is at the caller's.
  EXPECT_EQ(sim.screen.WindowTop(), 1);
  EXPECT_EQ(sim.screen.WindowBottom(), 23);
  EXPECT_EQ(sim.screen.CursorRow(), 1);
  EXPECT_EQ(sim.screen.CursorCol(), 1);
  EXPECT_TRUE(sim.screen.CursorVisible());
  // The status rows are the sysop's alone.
  sim.line.Drain();
  EXPECT_EQ(kestrel::testkit::Visible(Sent()), "<ESC>[1;37;40m<ESC>[2J");
}

// Start-up with a real DOOR.SYS: the reader's values on the rows, no
// sysop flag, and the title moved right of a long name.
TEST_F(StatusTest, DoorSysCallStatusRowsAfterStartUp) {
  DoorSysFiles();
  ASSERT_EQ(RunToEnd([&] { call->StartDoor(); }), -1);

  // "(2400E) " from column 3 and the name end at 36: the title goes to 39.
  ExpectRow(24, {{1, "12", kNode},
                 {3, "(2400E) MARGARET HAMILTON-SMITHSON"},
                 {39, "Reelvault Ver 4.1"},
                 {71, " 22"},
                 {75, "09:45"}});
  // No ANSI probe has run yet: "A".
  ExpectRow(25, {{1, "A"},
                 {3, "(01-14-95)  "},
                 {15, "Sec(0)=110"},
                 {27, "Times On= 5   Up:Dn=3:12"},
                 {60, "HOME=Help"},
                 {71, " 45"},
                 {75, "10:07"}});
}

struct Row24Case {
  const char* name;
  int node;
  bool local;
  int errorCorrected;
  std::string userName;
  std::vector<Span> left;  // node, connection and name
  int titleCol;
};

TEST_F(StatusTest, NodeConnectionNameAndTitlePlacement) {
  const std::string name21(21, 'N'), name22(22, 'N'), name80(80, 'L');
  const Row24Case cases[] = {
      {"node below ten gets a blank", 1, false, 1, "JOHN DOE",
       {{1, "1 ", kNode}, {3, "(2400E) JOHN DOE"}}, 31},
      {"local call never shows E", 12, true, 1, "JOHN DOE",
       {{1, "12", kNode}, {3, "(LOCAL) JOHN DOE"}}, 31},
      {"three-digit node, no error correction", 123, false, 0, "JOHN DOE",
       {{1, "123", kNode}, {4, "(2400) JOHN DOE"}}, 31},
      {"name ending at the title column keeps it", 1, false, 0, name21,
       {{1, "1 ", kNode}, {3, "(2400) " + name21}}, 31},
      {"name one further moves the title", 1, false, 0, name22,
       {{1, "1 ", kNode}, {3, "(2400) " + name22}}, 34},
      // Cut at column 80: nothing wraps into row 25, the title falls off.
      {"overlong name", 1, false, 0, name80, {{1, "1 ", kNode}, {3, "(2400) " + name80}}, 0},
  };
  for (const Row24Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcbCall();
    call->CallerRecord.NodeNumber = static_cast<int16_t>(c.node);
    call->CallerRecord.ErrorCorrected = static_cast<int16_t>(c.errorCorrected);
    call->CallerRecord.UserName = c.userName;
    if (c.local) {
      call->ConsoleState.LocalCall = 1;
      call->CallerRecord.BaudRate = "LOCAL";
    }
    kestrel::ClearScreen();
    std::vector<Span> spans = c.left;
    if (c.titleCol) spans.push_back({c.titleCol, "Reelvault Ver 4.1"});
    spans.push_back({71, " 22"});
    spans.push_back({74, "X", kBlinkFlag});
    spans.push_back({75, "09:45"});
    ExpectRow(24, spans);
    ExpectPcbRow25();
  }
}

TEST_F(StatusTest, TimesOnMasks) {
  const std::pair<int, std::string> cases[] = {
      {5, " 5 "},     {0, " 0 "},       {-3, "-3 "},       {10, "10"},   {42, "42"},
      {100, "100"},   {999, "999"},     {1000, "1,000"},   {9999, "9,999"},
      {10000, "10,000"}, {32767, "32,767"},
  };
  for (const auto& [timesOn, shown] : cases) {
    SCOPED_TRACE(timesOn);
    PcbCall();
    call->CallerRecord.TimesOn = static_cast<int16_t>(timesOn);
    kestrel::ClearScreen();
    std::string expected = "Times On=" + shown + "  Up:Dn=3:12";
    expected.resize(60 - 27, ' ');
    EXPECT_EQ(Cols(25, 27, 60 - 27), expected);
  }
}

TEST_F(StatusTest, MinutesLeftMaskFromTheAccounting) {
  // 7 minutes of the door have passed at 10:07.
  // Columns 69 to 74: the blanks after "HOME=Help", the mask, one blank.
  const std::pair<int, std::string> cases[] = {
      {3, "    0 "},     // below 1 shows as 0
      {7, "    0 "},
      {8, "    1 "},
      {17, "   10 "},
      {1006, "  999 "},
      {1007, "%1000 "},  // written whole behind "%", ending where the mask ends
  };
  for (const auto& [startLeft, shown] : cases) {
    SCOPED_TRACE(startLeft);
    PcbCall();
    call->CallerRecord.StartMinutesLeft = static_cast<int16_t>(startLeft);
    kestrel::ClearScreen();
    EXPECT_EQ(Cols(25, 60, 15), "HOME=Help" + shown);
    EXPECT_EQ(Cols(25, 75, 6), "10:07 ");  // the clock whole
  }
}

// Each update draws its fields on blanks: nothing of a longer value
// stays beside a shorter one.
TEST_F(StatusTest, AShorterValueLeavesNothingOfALongerOne) {
  PcbCall();
  call->CallerRecord.SecurityLevel = 100;
  call->CallerRecord.Uploads = 1234;
  call->CallerRecord.UserName = "JOHN DOE THE SECOND";
  call->CallerRecord.StartMinutesLeft = 2000;  // "%1993" minutes left
  call->CallerRecord.MinutesUsed = 0;
  call->CallerRecord.LogonMinute = static_cast<int16_t>(10 * 60 + 7 - 1400);  // "%1400" used
  kestrel::ClearScreen();
  ASSERT_EQ(Cols(25, 15, 10), "Sec(0)=100");
  ASSERT_EQ(Cols(25, 69, 11), "%1993 10:07");

  call->CallerRecord.SecurityLevel = 20;  // the fixture's values again
  call->CallerRecord.Uploads = 3;
  call->CallerRecord.UserName = "JOHN DOE";
  call->CallerRecord.StartMinutesLeft = 45;
  call->CallerRecord.LogonMinute = static_cast<int16_t>(10 * 60 + 7 - 22);
  call->UpdateStatusLine();
  ExpectPcbStatusRows();
}

// A line the sysop named carries a call the BBS calls local: no "E".
TEST_F(StatusTest, ACallTheBbsCallsLocalNeverShowsE) {
  PcbCall();
  call->CallerRecord.BaudRate = "LOCAL";
  call->CallerRecord.ErrorCorrected = 1;
  call->ConsoleState.LocalCall = 0;
  kestrel::ClearScreen();
  EXPECT_EQ(Cols(24, 3, 16), "(LOCAL) JOHN DOE");
}

TEST_F(StatusTest, AccountingRunsWithTheDisplayOffAndNothingIsDrawn) {
  PcbCall();
  call->ConsoleState.LocalDisplay = 0;
  call->UpdateStatusLine();
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 38);
  EXPECT_EQ(call->CallerRecord.MinutesUsed, 22);
  EXPECT_EQ(call->CallerRecord.DoorMinutes, 7);

  // The key help flag still changes, without drawing.
  kestrel::ToggleKeyHelp();
  EXPECT_EQ(call->KeyHelpShown, 1);
  call->UpdateStatusLine();
  EXPECT_EQ(call->KeyHelpShown, 1);
  for (int row = 1; row <= 25; ++row) ExpectRow(row, {}, 0x07);
}

TEST_F(StatusTest, HomeShowsKeyHelpAndHomeAgainTheStatus) {
  PcbCall();
  kestrel::ClearScreen();
  kestrel::MarkupPrint("Choice? ", {.fg = 14, .row = 5, .col = 1});

  PressScan(pc::scan::Home, 0.1);
  PressChar('\r', 0.2);
  kestrel::InputLine({.maxLen = 1, .echoFg = 10});
  EXPECT_EQ(call->KeyHelpShown, 1);
  ExpectRow(24, {{1, "1 ", kNode},
                 {3, "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   "
                     "\x1b = Level-"}});
  ExpectRow(25,
            {{1, "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat"}});

  // Home again puts the status back; the answer still goes where the prompt was.
  kestrel::MarkupPrint("Choice? ", {.fg = 14, .row = 5, .col = 1});
  PressScan(pc::scan::Home, 0.1);
  PressChar('a', 0.2);
  kestrel::InputLine({.maxLen = 1, .echoFg = 10});
  EXPECT_EQ(call->KeyHelpShown, 0);
  ExpectPcbStatusRows();
  EXPECT_EQ(Cell(5, 9).ch, 'a');
  EXPECT_EQ(Cell(5, 9).attr, 0x0A);
}

TEST_F(StatusTest, KeyHelpForOtherDropFilesAndItsReplacementByTheNextUpdate) {
  DoorSysCall();
  call->CallerRecord.NodeNumber = 12;
  call->CallerRecord.PrinterOn = 0;
  call->CallerRecord.PageBell = -1;
  call->CallerRecord.CallerAlarm = 0;
  kestrel::ClearScreen();
  call->ConsoleState.CursorRow = 7;
  call->ConsoleState.CursorCol = 30;

  kestrel::ToggleKeyHelp();
  ExpectRow(24, {{1, "12", kNode},
                 {3, " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = "
                     "Subtract Level "}});
  ExpectRow(25,
            {{1, "  F3=Print[N]  F4=Page[Y]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat"}});
  EXPECT_EQ(sim.screen.CursorRow(), 7);
  EXPECT_EQ(sim.screen.CursorCol(), 30);

  // The next status update (the time check) paints over it without residue.
  call->UpdateStatusLine();
  EXPECT_EQ(call->KeyHelpShown, 0);
  ExpectRow(24, {{1, "12", kNode},
                 {3, "(2400E) JOHN DOE"},
                 {31, "Reelvault Ver 4.1"},
                 {71, " 22"},
                 {75, "09:45"}});
  ExpectRow(25, {{1, "G"},
                 {3, "(01-14-95)  "},
                 {15, "Sec(0)=20"},
                 {27, "Times On=1,234  Up:Dn=3:12"},
                 {60, "HOME=Help"},
                 {71, " 38"},
                 {75, "10:07"}});
  EXPECT_EQ(sim.screen.CursorRow(), 7);
  EXPECT_EQ(sim.screen.CursorCol(), 30);
  EXPECT_EQ(sim.screen.WindowBottom(), 23);
}

}  // namespace
