// Both screens saved and put back: by the door (SaveScreen, windows), and
// by the sysop's keys, which leave the caller's screen and the PC screen as
// they were before the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/screens.h"
#include "kestrel_private/sysop.h"
#include "reelvault_fixture.h"

namespace {

using kestrel::testkit::DoorTest;
using reelvaulttest::ArchiveTest;
using reelvaulttest::kStopped;
using kestrel::testkit::Visible;

// A screen's rows 1 to 23, each cell as the caller or the sysop sees it.
struct Screens {
  std::vector<std::string> caller, local;
  int callerRow = 0, callerCol = 0, trackedRow = 0, trackedCol = 0;
};

// A blank's colour shows only in its background.
std::string CellText(uint32_t ch, int fg, int bg, bool blink) {
  if (ch == ' ') return std::string(" -") + static_cast<char>('a' + bg) + " ";
  return std::string(1, static_cast<char>(ch)) + static_cast<char>('a' + fg) +
         static_cast<char>('a' + bg) + (blink ? "*" : " ");
}

class ScreenCopies : public ArchiveTest {
 protected:
  Screens Now() const {
    Screens s;
    for (int row = 1; row <= 23; ++row) {
      std::string c, l;
      for (int col = 1; col <= 80; ++col) {
        const kestrel::testkit::CallerCell cc = caller->At(row, col);
        c += CellText(cc.ch, cc.fg, cc.bg, cc.blink);
        const pc::Cell pcc = Cell(row, col);
        l += CellText(pcc.ch, pcc.attr & 15, (pcc.attr >> 4) & 7, pcc.attr & 0x80);
      }
      s.caller.push_back(c);
      s.local.push_back(l);
    }
    s.callerRow = caller->CursorRow();
    s.callerCol = caller->CursorCol();
    s.trackedRow = call->ConsoleState.CursorRow;
    s.trackedCol = call->ConsoleState.CursorCol;
    return s;
  }
  void ExpectSame(const Screens& want, const Screens& got) const {
    for (int row = 0; row < 23; ++row) {
      EXPECT_EQ(got.caller[row], want.caller[row]) << "caller's row " << row + 1 << "\n"
                                                   << CallerScreen();
      EXPECT_EQ(got.local[row], want.local[row]) << "PC row " << row + 1;
    }
    EXPECT_EQ(got.callerRow, want.callerRow);
    EXPECT_EQ(got.callerCol, want.callerCol);
    EXPECT_EQ(got.trackedRow, want.trackedRow);
    EXPECT_EQ(got.trackedCol, want.trackedCol);
  }

  void Scene(kestrel::Call& c) {
    c.ClearScreen();
    c.DrawBox({.top = 2, .left = 3, .bottom = 8, .right = 40, .style = kestrel::Border::Double,
               .frameFg = 14, .frameBg = 1, .title = "Tapes"});
    c.MarkupPrint("A ~blue~ word", {.fg = 7, .row = 4, .col = 6});
    c.MarkupPrint("blinking", {.fg = 12, .blink = true, .row = 5, .col = 6});
    c.MarkupPrint("Choice? ", {.fg = 10, .row = 20, .col = 5});
  }
};

// The door's own copy: both screens come back after anything else, the
// tracked cursor where it was, so the next text lands there.
TEST_F(ScreenCopies, RestoreScreenPutsBothScreensBack) {
  Remote();
  Scene(*call);
  const Screens before = Now();
  const kestrel::ScreenCopy copy = call->SaveScreen();
  call->ClearScreen();
  call->MarkupPrint("something else", {.fg = 13, .row = 10, .col = 10, .newLine = true});
  call->RestoreScreen(copy);
  sim.line.Drain();
  ExpectSame(before, Now());

  call->MarkupPrint("4", {.fg = 15});
  sim.line.Drain();
  EXPECT_EQ(caller->At(20, 13).ch, static_cast<uint32_t>('4')) << CallerScreen();
  EXPECT_EQ(Cell(20, 13).ch, '4');
}

// A plain terminal is written from the top: a form feed, then its lines
// down to the cursor as text, no escapes.
TEST_F(ScreenCopies, APlainCallerGetsItsLinesBackDownToTheCursor) {
  Remote(false);
  call->ClearScreen();
  call->MarkupPrint("Line one", {.newLine = true});
  call->MarkupPrint("Line two", {.newLine = true});
  call->MarkupPrint("Choice? ");
  const std::vector<std::string> pcBefore = Now().local;
  const kestrel::ScreenCopy copy = call->SaveScreen();
  call->ClearScreen();
  call->MarkupPrint("something else");
  const size_t mark = Sent().size();
  call->RestoreScreen(copy);
  EXPECT_EQ(Visible(Sent().substr(mark)), Visible("\fLine one\r\nLine two\r\nChoice? "));
  EXPECT_EQ(Now().local, pcBefore);
}

// A window shows its box over the screen; closing it puts back what it
// covered, its shadow included, and leaves the rest as it is.
TEST_F(ScreenCopies, AWindowPutsBackWhatItCovered) {
  Remote();
  Scene(*call);
  const Screens before = Now();
  {
    kestrel::Window note(*call, {.top = 3, .left = 20, .bottom = 6, .right = 50,
                                 .frameFg = 15, .frameBg = 4, .fillFg = 15, .fillBg = 4,
                                 .shadow = true});
    call->MarkupPrint("Saved.", {.fg = 15, .bg = 4, .row = 4, .col = 30});
    sim.line.Drain();
    EXPECT_EQ(caller->Row(4).substr(29, 6), "Saved.");
    EXPECT_EQ(caller->At(3, 20).bg, 4);
    EXPECT_EQ(ScreenRow(4).substr(29, 6), "Saved.");
  }
  sim.line.Drain();
  ExpectSame(before, Now());
}

// The sysop's shell at the main menu: the title screen, the menu and the
// prompt come back on both screens, and the caller's key lands where the
// prompt's echo was.
class SysopKeysAtTheMenu : public ScreenCopies {
 protected:
  void SetUp() override {
    ScreenCopies::SetUp();
    Prepare();
  }
  // The call at the menu, the sysop's shell and chat keys armed.
  void Prepare() {
    call->markup = kestrel::Markup::OnePair;
    call->ProgramTitle = "Reelvault";
    call->ProgramVersion = " Ver 4.1";
    call->ConsoleState.KeyboardTimeout = 240;
    Remote();
    kestrel::BindEvent(kestrel::Event::F5, &kestrel::ShellToDos);
    kestrel::BindEvent(kestrel::Event::F10, &kestrel::SysopChat);
    kestrel::EnableEvent(kestrel::Event::F5, true);
    kestrel::EnableEvent(kestrel::Event::F10, true);
    call->ConsoleState.LocalDisplay = -1;
  }
  // The menu as it stands before any key.
  Screens AtTheMenu() {
    StopAt(5);
    EXPECT_EQ(Run(TitleAndMenu), kStopped);
    return Now();
  }
  static void TitleAndMenu(reelvault::Visit& visit) {
    reelvault::DrawTitleScreen(visit.call);
    reelvault::RunMainMenu(visit);
  }
};

TEST_F(SysopKeysAtTheMenu, AfterTheShellBothScreensAreAsBeforeTheKey) {
  const Screens before = AtTheMenu();
  ASSERT_TRUE(CallerSees("Enter your selection 1,2,3 or 4 ?")) << CallerScreen();

  NewCall();
  Prepare();
  bool shellRan = false;
  sim.dos.onRun = [&](const std::vector<std::string>&) {
    EXPECT_TRUE(CallerSees("Sysop has exited to DOS ...")) << CallerScreen();
    shellRan = true;
    return 0;
  };
  PressScan(pc::scan::F5, 2.0);
  const Screens after = AtTheMenu();
  ASSERT_TRUE(shellRan);
  ExpectSame(before, after);
  EXPECT_FALSE(CallerSees("I'm back")) << CallerScreen();
}

TEST_F(SysopKeysAtTheMenu, AfterAChatBothScreensAreAsBeforeTheKey) {
  const Screens before = AtTheMenu();

  NewCall();
  Prepare();
  PressScan(pc::scan::F10, 1.0);
  Type("hello sysop\r", 2.0);
  Press(pc::PcKey{27, 0, 0}, 3.0);
  const Screens after = AtTheMenu();
  EXPECT_NE(Sent().find("Sysop CHAT active at "), std::string::npos);
  EXPECT_NE(Sent().find("Sysop CHAT ended at "), std::string::npos);
  ExpectSame(before, after);

  // The menu waits: a key after the chat is echoed where the prompt's was.
  NewCall();
  Prepare();
  PressScan(pc::scan::F10, 1.0);
  Press(pc::PcKey{27, 0, 0}, 2.0);
  Type("1", 3.0);
  StopAt(5);
  ASSERT_EQ(Run(TitleAndMenu), kStopped);
  EXPECT_TRUE(CallerSees("Press <ENTER> to Continue")) << CallerScreen();
}

}  // namespace
