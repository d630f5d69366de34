// The sysop's keys: toggles, time and level, the PCBoard sysop flag, the
// local display, the shell, and the wall between the caller's line and
// all of them.
#include <string>

#include "kestrel_private/console.h"
#include "kestrel/door.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel_private/input.h"
#include "kestrel_private/status.h"
#include "sysop_console_fixture.h"

namespace {

using namespace sysoptest;
using kestrel::Event;
using pc::PcKey;
namespace scan = pc::scan;

const std::string kLegend =
    "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat";

std::string Legend(char print, char page, char alarm) {
  std::string s = kLegend;
  s[11] = print;
  s[23] = page;
  s[46] = alarm;
  return s;
}

class SysopTest : public SysopConsoleTest {
 protected:
  // A prompt on row 5 that ends with the sysop's Enter `after` seconds on.
  void Prompt(double enterAfter) {
    kestrel::MarkupPrint("Choice? ", {.fg = 14, .row = 5, .col = 1});
    PressChar('\r', enterAfter);
    kestrel::InputLine({.maxLen = 1, .echoFg = 10});
  }
};

TEST_F(SysopTest, F3F4F7ShowTheKeyHelpWithTheNewLetter) {
  PcbCall();
  call->CallerRecord.PrinterOn = 0;
  BindSysopKeys();
  kestrel::ClearScreen();

  PressScan(scan::F3, 0.1);
  Prompt(0.2);
  EXPECT_EQ(call->CallerRecord.PrinterOn, -1);
  ExpectRow(25, {{1, Legend('Y', 'N', 'Y')}});

  // While the help is up, F3 shows it again rather than hiding it.
  ASSERT_EQ(call->KeyHelpShown, 1);
  PressScan(scan::F3, 0.1);
  Prompt(0.2);
  EXPECT_EQ(call->CallerRecord.PrinterOn, 0);
  EXPECT_EQ(call->KeyHelpShown, 1);
  ExpectRow(25, {{1, Legend('N', 'N', 'Y')}});

  PressScan(scan::F4, 0.1);
  PressScan(scan::F7, 0.2);
  Prompt(0.3);
  EXPECT_EQ(call->CallerRecord.PageBell, -1);
  EXPECT_EQ(call->CallerRecord.CallerAlarm, 0);
  ExpectRow(25, {{1, Legend('N', 'Y', 'N')}});
  ExpectRow(24, {{1, "1 ", kNode},
                 {3, "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   "
                     "\x1b = Level-"}});
}

TEST_F(SysopTest, ToggledFlagsReachTheDropFile) {
  DoorSysFiles();
  ASSERT_EQ(RunToEnd([&] { call->StartDoor(); }), -1);
  PressScan(scan::F3, 0.1);
  PressScan(scan::F4, 0.2);
  PressScan(scan::F4, 0.3);
  PressScan(scan::F7, 0.4);
  PressScan(scan::F8, 0.5);
  EXPECT_EQ(RunToEnd([&] { kestrel::InputLine({.maxLen = 1, .echoFg = 10}); }), 0);
  EXPECT_EQ(FileLine("DOOR.SYS", 7), "Y");
  EXPECT_EQ(FileLine("DOOR.SYS", 8), "N");
  EXPECT_EQ(FileLine("DOOR.SYS", 9), "Y");
}

TEST_F(SysopTest, CursorKeysMoveTimeAndLevelOnTheStatusRow) {
  PcbCall();
  kestrel::ClearScreen();
  ASSERT_EQ(Cols(25, 71, 3), " 38");

  PressScan(scan::Up, 0.1);
  PressScan(scan::Up, 0.2);
  PressScan(scan::Up, 0.3);
  PressScan(scan::Right, 0.4);
  PressScan(scan::Right, 0.5);
  PressScan(scan::Left, 0.6);
  Prompt(0.7);
  EXPECT_EQ(call->CallerRecord.TimeAdjust, -15);
  EXPECT_EQ(Cols(25, 71, 3), " 53");
  EXPECT_EQ(Cols(25, 15, 9), "Sec(0)=21");

  PressScan(scan::Down, 0.1);
  Prompt(0.2);
  EXPECT_EQ(Cols(25, 71, 3), " 48");
}

TEST_F(SysopTest, AltXAndAltNWithEveryLockStateOnlyUnderPcboard) {
  struct Case {
    const char* name;
    bool pcb;
    uint8_t second;  // scan code of the second key, after Alt+X
    std::string flag;
  };
  const Case cases[] = {
      {"PCBOARD.SYS, Alt+X twice", true, scan::AltX, " "},
      {"PCBOARD.SYS, Alt+X then Alt+N", true, scan::AltN, "N"},
      {"DOOR.SYS, Alt+X then Alt+N", false, scan::AltN, ""},
  };
  for (uint8_t flags : {0x08, 0x28, 0x48, 0x68}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", flag byte " + std::to_string(flags));
      NewCall();
      if (c.pcb) PcbCall();
      else DoorSysCall();
      call->CallerRecord.SysopNextFlag = c.pcb ? " " : "";
      BindSysopKeys();
      kestrel::ClearScreen();

      PressScan(scan::AltX, 0.1, flags);
      Prompt(0.2);
      EXPECT_EQ(call->CallerRecord.SysopNextFlag, c.pcb ? "X" : "");
      EXPECT_EQ(Cell(24, 74).ch, c.pcb ? 'X' : ' ');
      EXPECT_EQ(Cell(24, 74).attr, c.pcb ? kBlinkFlag : kStatus);

      PressScan(c.second, 0.1, flags);
      Prompt(0.2);
      EXPECT_EQ(call->CallerRecord.SysopNextFlag, c.flag);
      EXPECT_EQ(Cell(24, 74).ch, c.flag.empty() ? ' ' : c.flag[0]);
      EXPECT_EQ(Cell(24, 74).attr, c.pcb ? kBlinkFlag : kStatus);
      // The keys never reach the answer.
      EXPECT_EQ(call->ConsoleState.LastAnswer, "");
    }
  }
}

TEST_F(SysopTest, DisplayOffBlanksThePcScreenAndSwitchesChatOff) {
  PcbCall();
  BindSysopKeys();
  kestrel::ClearScreen();
  kestrel::MarkupPrint("Main menu", {.fg = 14, .row = 2, .col = 1, .newLine = true});

  PressScan(scan::F9, 0.1);
  PressScan(scan::F10, 0.2);
  PressChar('1', 0.3);
  kestrel::InputLine({.maxLen = 1, .echoFg = 10});
  EXPECT_EQ(call->ConsoleState.LocalDisplay, 0);
  EXPECT_EQ(call->ConsoleState.LastAnswer, "1");
  EXPECT_FALSE(sim.screen.CursorVisible());
  for (int row = 1; row <= 25; ++row) ExpectRow(row, {}, 0x07);
  kestrel::MarkupPrint("Not mirrored", {.fg = 14, .newLine = true});
  call->UpdateStatusLine();
  for (int row = 1; row <= 25; ++row) ExpectRow(row, {}, 0x07);
  sim.line.Drain();
  EXPECT_EQ(Sent().find("Sysop CHAT"), std::string::npos);
  EXPECT_EQ(caller->RowTrimmed(2), "Main menu");

  // F9 again: status rows back, F10 works again, and the mirror goes on
  // with the next output without redrawing what the caller already has.
  PressScan(scan::F9, 0.1);
  PressChar('2', 0.2);
  kestrel::InputLine({.maxLen = 1, .echoFg = 10});
  EXPECT_EQ(call->ConsoleState.LocalDisplay, -1);
  EXPECT_TRUE(sim.screen.CursorVisible());
  EXPECT_EQ(sim.screen.WindowBottom(), 23);
  for (int row = 1; row <= 4; ++row) ExpectRow(row, {}, 0x07);
  ExpectRow(5, {{1, "2", 0x0A}}, 0x07);
  EXPECT_EQ(Cols(25, 60, 9), "HOME=Help");

  PressScan(scan::F10, 0.1);
  Press(PcKey{27, 0, 0}, 0.2);
  PressChar('3', 0.3);
  kestrel::InputLine({.maxLen = 1, .echoFg = 10});
  sim.line.Drain();
  EXPECT_NE(Sent().find("Sysop CHAT active at 10:07"), std::string::npos);
  EXPECT_NE(Sent().find("Sysop CHAT ended at 10:07"), std::string::npos);
}

TEST_F(SysopTest, ShellHandsOverAndTheCallResumesWithBothScreensAsBefore) {
  PcbCall();
  BindSysopKeys();
  kestrel::ClearScreen();
  kestrel::MarkupPrint("Choice? ", {.fg = 14, .row = 5, .col = 1});

  bool checkedDuringShell = false;
  sim.dos.onRun = [&](const std::vector<std::string>&) {
    // The sysop gets a blank whole screen; the caller has been told.
    EXPECT_EQ(sim.screen.WindowTop(), 1);
    EXPECT_EQ(sim.screen.WindowBottom(), 25);
    for (int row = 1; row <= 25; ++row) ExpectRow(row, {}, 0x07);
    EXPECT_EQ(caller->RowTrimmed(6), "Sysop has exited to DOS ...");
    EXPECT_EQ(caller->At(6, 1).fg, 12);
    // Ten minutes at the DOS prompt, longer than the keyboard time-out.
    sim.clock.Advance(600);
    checkedDuringShell = true;
    return 0;
  };
  PressScan(scan::F5, 1.0);
  Type("y", 5.0);  // the caller presses a key while the sysop is away
  ASSERT_EQ(RunToEnd([&] { kestrel::InputLine({.maxLen = 1, .echoFg = 10}); }), -1);
  sim.line.Drain();

  ASSERT_TRUE(checkedDuringShell);
  ASSERT_EQ(sim.dos.runs.size(), 1u);
  EXPECT_TRUE(sim.dos.runs[0].empty());  // an interactive interpreter
  EXPECT_EQ(call->ConsoleState.LastAnswer, "y");
  // Both screens as before the key, the notice gone, the caller's key
  // echoed where the prompt's echo was.
  for (int row : {1, 6, 7}) {
    EXPECT_EQ(caller->RowTrimmed(row), "") << row;
    ExpectRow(row, {}, 0x07);
  }
  EXPECT_EQ(caller->RowTrimmed(5), "Choice? y");
  EXPECT_EQ(caller->At(5, 1).fg, 14);
  EXPECT_EQ(caller->At(5, 9).fg, 10);
  ExpectRow(5, {{1, "Choice? ", 0x0E}, {9, "y", 0x0A}}, 0x07);
  // The status rows are redrawn at the new time: the time in DOS was used.
  EXPECT_EQ(Cols(24, 71, 3), " 32");
  EXPECT_EQ(Cols(25, 71, 3), " 28");
  EXPECT_EQ(Cols(25, 75, 5), "10:17");
}

TEST_F(SysopTest, ShellThatCannotStartIsReportedToTheSysop) {
  PcbCall();
  sim.dos.onRun = [](const std::vector<std::string>&) { return -1; };
  kestrel::ClearScreen();
  kestrel::MarkupPrint("Choice? ", {.fg = 14});
  kestrel::ShellToDos();
  ASSERT_FALSE(sim.notes.empty());
  EXPECT_EQ(sim.notes.back().rfind("shell not started", 0), 0u);
  // The call goes on where it was.
  ExpectRow(1, {{1, "Choice? ", 0x0E}}, 0x07);
  ExpectRow(3, {}, 0x07);
  EXPECT_EQ(caller->RowTrimmed(3), "");
}

// Whatever the caller sends, only the sysop's keyboard reaches the sysop
// keys and the shell: terminal function-key sequences, PC key codes and
// telnet commands are bytes of an answer or nothing.
int g_handled[9];
template <int N>
void Count() {
  ++g_handled[N];
}

TEST_F(SysopTest, NoCallerByteActsAsASysopKey) {
  PcbCall();
  const kestrel::Handler counters[9] = {Count<0>, Count<1>, Count<2>, Count<3>, Count<4>,
                                        Count<5>, Count<6>, Count<7>, Count<8>};
  const Event events[9] = {Event::F3, Event::F4, Event::F5, Event::F7,  Event::F8,
                           Event::F9, Event::F10, Event::AltX, Event::AltN};
  for (int i = 0; i < 9; ++i) {
    g_handled[i] = 0;
    kestrel::BindEvent(events[i], counters[i]);
    kestrel::EnableEvent(events[i], true);
  }
  kestrel::ClearScreen();

  const std::string hostile = std::string("\x1b[21~")  // F10, xterm
                              + "\x1bOR"               // F3, VT100 keypad
                              + "\x1b[15~"             // F5
                              + std::string("\0\x44", 2)  // F10 as a PC key code
                              + std::string("\0\x3f", 2)  // F5
                              + std::string("\0\x48", 2)  // cursor up
                              + std::string("\0\x47", 2)  // Home
                              + std::string("\0\x2d", 2)  // Alt+X scan code
                              + "\x1bx\x1bn"              // Alt as an Esc prefix
                              + "\xff\xfb\x01\xff\xf4"    // telnet WILL ECHO, IP
                              + "\xe0\x48"                // extended cursor up
                              + "\r";
  Type(hostile, 0.5);
  kestrel::InputLine({.echoFg = 10});

  for (int i = 0; i < 9; ++i) EXPECT_EQ(g_handled[i], 0) << "handler " << i;
  EXPECT_TRUE(sim.dos.runs.empty());
  EXPECT_EQ(call->ConsoleState.LastAnswer, "[21~OR[15~D?HG-xnH");
  EXPECT_EQ(call->CallerRecord.TimeAdjust, 0);
  EXPECT_EQ(call->CallerRecord.SecurityLevel, 20);
  EXPECT_EQ(call->KeyHelpShown, 0);
  EXPECT_EQ(call->ConsoleState.LocalDisplay, -1);
  EXPECT_EQ(Cols(25, 60, 9), "HOME=Help");

  // The same keys from the sysop's keyboard do act.
  PressScan(scan::F10, 0.1);
  PressScan(scan::AltX, 0.2, 0x08);
  PressChar('\r', 0.3);
  kestrel::InputLine({.echoFg = 10});
  EXPECT_EQ(g_handled[6], 1);
  EXPECT_EQ(g_handled[7], 1);
}

}  // namespace
