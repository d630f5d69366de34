// Menus: hot keys without echo, and the lightbar with its numbered list
// for a caller without ANSI.
#include <gtest/gtest.h>

#include "kestrel/testkit/door_test.h"

using namespace kestrel;
using kestrel::testkit::CallerCell;
using kestrel::testkit::Visible;

namespace {

class MenuTest : public kestrel::testkit::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    call->ConsoleState.KeyboardTimeout = 240;
    call->ConsoleState.CursorRow = 5;
    call->ConsoleState.CursorCol = 1;
  }
  // The caller's terminal's attribute at a cell, as "fg/bg".
  std::string Colours(int row, int col) const {
    CallerCell c = caller->At(row, col);
    return std::to_string(c.fg) + "/" + std::to_string(c.bg);
  }
  std::vector<MenuItem> Items() const {
    return {{"Browse volumes", 'B'}, {"Restore files", 'R'}, {"Quit", 'Q'}};
  }
};


TEST_F(MenuTest, HotKeyIgnoresOtherKeysAndEchoesNothing) {
  Remote();
  sim.line.ClearSent();
  Type("x1\x1b[Ab");
  MenuChoice c = call->HotKeyMenu({.keys = "BHQ"});
  EXPECT_EQ(c.key, 'B');
  EXPECT_EQ(c.index, 0);
  EXPECT_EQ(c.ended, MenuEnd::Chosen);
  EXPECT_EQ(Visible(Sent()), "");
  EXPECT_EQ(ScreenRow(5).find_first_not_of(' '), std::string::npos);
}

TEST_F(MenuTest, HotKeyFromTheSysopAndEnterAsAKey) {
  Remote();
  const int32_t adjust = call->CallerRecord.TimeAdjust;
  PressScan(pc::scan::Down, 0.1);  // five minutes more, not a choice
  PressChar('\r', 0.2);
  MenuChoice c = call->HotKeyMenu({.keys = "YN\r"});
  EXPECT_EQ(c.key, '\r');
  EXPECT_EQ(c.index, 2);
  EXPECT_EQ(call->CallerRecord.TimeAdjust, adjust + 5);
}

TEST_F(MenuTest, HotKeyTimeLimitFromTheStartOrTheLastKey) {
  Remote();
  struct Case {
    bool fromLastKey;
    double endsAfter;
  };
  // A key outside the set at 3 s; the limit is 5 s.
  for (Case k : {Case{false, 5}, Case{true, 8}}) {
    SCOPED_TRACE(k.fromLastKey);
    const double start = sim.clock.Now();
    Type("z", 3);
    MenuChoice c = call->HotKeyMenu({.keys = "Q", .timeLimit = 5, .limitFromLastKey = k.fromLastKey});
    EXPECT_TRUE(c.TimedOut());
    EXPECT_EQ(c.key, 0);
    EXPECT_NEAR(sim.clock.Now() - start, k.endsAfter, 0.1);
  }
}

TEST_F(MenuTest, KeyboardTimeoutStillEndsTheCallAtAMenu) {
  Remote();
  call->BbsName = "Test BBS";
  EXPECT_EQ(RunToEnd([](kestrel::Call& c) { c.HotKeyMenu({.keys = "Q"}); }), 0);
  EXPECT_TRUE(CallerSees("Keyboard timeout after 4.0 minutes")) << CallerScreen();
}

TEST_F(MenuTest, LightbarMovesWithTheCursorKeysAndEnterChooses) {
  Remote();
  struct Case {
    const char* typed;
    int chosen;
  };
  const Case cases[] = {
      {"\x1b[B\x1b[B\r", 2},
      {"\x1b[A\r", 2},               // up from the first wraps to the last
      {"\x1b[B\x1b[B\x1b[B\r", 0},   // and down from the last to the first
      {"\x1bOB\r", 1},               // application mode
      {"\x1b[4~\x1b[A\r", 1},        // End, then up
      {"\x1b[F\x1b[H\r", 0},         // End and Home
      {"\x1b[12;40R\x1b[B\r", 1},    // a late probe answer is no key
      {"\x1bx\x1b[B\r", 1},          // a lone Esc and a key that is none
      {"\r\n", 0},                   // Enter with its line feed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(Visible(k.typed));
    Type(k.typed);
    MenuChoice c = call->LightbarMenu({.items = Items(), .row = 5, .col = 10});
    EXPECT_EQ(c.index, k.chosen);
    EXPECT_EQ(c.key, Items()[k.chosen].key);
    EXPECT_EQ(c.ended, MenuEnd::Chosen);
  }
}

TEST_F(MenuTest, LightbarShowsTheBarOnBothScreens) {
  Remote();
  Type("\x1b[B", 0.1);
  StopAt(1);
  EXPECT_EQ(RunToEnd([&](kestrel::Call& c) {
              c.LightbarMenu({.items = Items(), .row = 5, .col = 10, .width = 16,
                              .fg = 7, .bg = 1, .barFg = 14, .barBg = 4});
            }),
            kStopped);
  // The bar is 16 wide on "Restore files"; the others in the items' colours.
  EXPECT_EQ(caller->Row(6).substr(9, 16), "Restore files   ");
  EXPECT_EQ(Colours(6, 10), "14/4");
  EXPECT_EQ(Colours(6, 25), "14/4");
  EXPECT_EQ(Colours(5, 10), "7/1");
  EXPECT_EQ(Colours(7, 10), "7/1");
  EXPECT_EQ(Colours(6, 26), "7/0");
  EXPECT_EQ(ScreenRow(6).substr(9, 16), "Restore files   ");
  EXPECT_EQ(Cell(6, 10).attr, pc::PcScreen::MakeAttr(14, 4));
  EXPECT_EQ(Cell(5, 10).attr, pc::PcScreen::MakeAttr(7, 1));
}

TEST_F(MenuTest, LightbarHotKeyChoosesAtOnceAndMovesTheBar) {
  Remote();
  Type("zq");
  MenuChoice c = call->LightbarMenu({.items = Items(), .row = 5, .col = 10});
  EXPECT_EQ(c.index, 2);
  EXPECT_EQ(c.key, 'Q');
  EXPECT_EQ(Colours(7, 10), "0/7");
  EXPECT_EQ(Colours(5, 10), "7/0");
}

TEST_F(MenuTest, LightbarTimeLimit) {
  Remote();
  const double start = sim.clock.Now();
  MenuChoice c = call->LightbarMenu({.items = Items(), .row = 5, .col = 10, .timeLimit = 10});
  EXPECT_TRUE(c.TimedOut());
  EXPECT_EQ(c.index, -1);
  EXPECT_NEAR(sim.clock.Now() - start, 10, 0.1);
}

TEST_F(MenuTest, LightbarNearTheBottomMovesUpToFit) {
  Remote();
  Type("\r");
  call->LightbarMenu({.items = Items(), .row = 22, .col = 1});
  EXPECT_EQ(caller->RowTrimmed(21), "Browse volumes");
  EXPECT_EQ(caller->RowTrimmed(23), "Quit");
}

TEST_F(MenuTest, PlainCallerGetsANumberedListAndTypesTheNumber) {
  Remote(false);
  sim.line.ClearSent();
  Type("2");
  MenuChoice c = call->LightbarMenu({.items = Items()});
  EXPECT_EQ(c.index, 1);
  EXPECT_EQ(c.key, 'R');
  EXPECT_EQ(Visible(Sent()),
            Visible("1. Browse volumes\r\n2. Restore files\r\n3. Quit\r\nYour choice: 2\r\n"));
}

TEST_F(MenuTest, PlainCallerAnswers) {
  std::vector<MenuItem> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back({"Item " + std::to_string(i), i == 12 ? 'Q' : '\0'});
  struct Case {
    const char* typed;
    bool twelveItems;
    int chosen;
  };
  const Case cases[] = {
      {"q", false, 2},      // an item's key
      {"91", false, 0},     // no such item: asked again
      {"12", true, 11},     // a number of two digits
      {"3\r", true, 2},     // with ten or more, Enter ends the number
      {"q\r", true, 11},
      {"\r0\r2", false, 1}, // nothing and 0 are no choice
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    NewCall();
    caller->Receive("\x1b[2J");
    Remote(false);
    call->ConsoleState.KeyboardTimeout = 240;
    Type(k.typed);
    MenuChoice c;
    EXPECT_EQ(RunToEnd([&] { c = call->LightbarMenu({.items = k.twelveItems ? twelve : Items()}); }), -1)
        << CallerScreen();
    EXPECT_EQ(c.index, k.chosen);
  }
  EXPECT_TRUE(CallerSees("Please choose 1 to 3.")) << CallerScreen();
}

TEST_F(MenuTest, PlainCallerTimeLimitCountsAcrossRetries) {
  Remote(false);
  const double start = sim.clock.Now();
  Type("7", 4);  // at 4 s, asked again
  MenuChoice c = call->LightbarMenu({.items = Items(), .timeLimit = 10});
  EXPECT_TRUE(c.TimedOut());
  EXPECT_NEAR(sim.clock.Now() - start, 10, 1.1);
}

}  // namespace
