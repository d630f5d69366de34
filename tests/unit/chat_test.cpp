// The sysop's chat: both sides' lines on both screens, the minutes given
// back, and the ways a chat ends.
#include <functional>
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

const PcKey kEscKey{27, 0, 0};

// What a test looks at while the chat runs: F7, bound to it, acts between
// the chat's steps.
std::function<void()> g_look;
void Look() { g_look(); }

class ChatTest : public SysopConsoleTest {
 protected:
  void LookAt(double after, std::function<void()> look) {
    g_look = std::move(look);
    kestrel::BindEvent(Event::F7, &Look);
    kestrel::EnableEvent(Event::F7, true);
    PressScan(scan::F7, after);
  }
};

TEST_F(ChatTest, BothSidesLinesOnBothScreensFromRowThreeInLightGreen) {
  PcbCall();
  kestrel::ClearScreen();
  kestrel::MarkupPrint("Choice? ", {.fg = 14, .row = 5, .col = 1});
  call->ConsoleState.LastAnswer = "12";  // what the interrupted prompt had
  Type("Hello sysop\r", 1.0);
  Type("\x1b", 2.0);  // the caller cannot end the chat
  SysopTypes("Hi there\r", 3.0);
  Type("Bye now\r", 5.0);
  bool looked = false;
  LookAt(7.0, [&] {
    looked = true;
    sim.line.Drain();
    struct Line {
      int row;
      std::string text;
      int fg;
    };
    const Line lines[] = {
        {1, "Sysop CHAT active at 10:07", 15},
        {2, "", 0},
        {3, "Hello sysop", 10},
        {4, "Hi there", 10},
        {5, "Bye now", 10},
        {6, "", 0},
    };
    for (const Line& l : lines) {
      SCOPED_TRACE(l.row);
      if (l.text.empty()) {
        ExpectRow(l.row, {}, 0x07);
        EXPECT_EQ(caller->RowTrimmed(l.row), "");
        continue;
      }
      ExpectRow(l.row, {{1, l.text, static_cast<uint8_t>(l.fg)}}, 0x07);
      EXPECT_EQ(caller->RowTrimmed(l.row), l.text);
      for (int c = 1; c <= static_cast<int>(l.text.size()); ++c) {
        EXPECT_EQ(caller->At(l.row, c).fg, l.fg) << "caller col " << c;
        EXPECT_EQ(caller->At(l.row, c).bg, 0) << "caller col " << c;
      }
    }
    EXPECT_EQ(Cols(25, 60, 9), "HOME=Help");
  });
  Press(kEscKey, 8.0);
  kestrel::SysopChat();
  sim.line.Drain();
  ASSERT_TRUE(looked);

  // The end is told two rows below the last line; then both screens are
  // back as they were before the chat.
  EXPECT_NE(Sent().find("\x1b[8;1f\x1b[1;37;40mSysop CHAT ended at 10:07"), std::string::npos);
  EXPECT_EQ(caller->RowTrimmed(5), "Choice?");
  EXPECT_EQ(caller->At(5, 1).fg, 14);
  ExpectRow(5, {{1, "Choice? ", 14}}, 0x07);
  for (int row : {1, 3, 4, 8}) {
    EXPECT_EQ(caller->RowTrimmed(row), "") << row;
    ExpectRow(row, {}, 0x07);
  }
  // The status rows are there throughout, and the chat leaves no trace in
  // the flags.
  EXPECT_EQ(Cols(25, 60, 9), "HOME=Help");
  EXPECT_EQ(call->ConsoleState.LastAnswer, "12");
  EXPECT_EQ(call->ConsoleState.CursorRow, 5);
  EXPECT_EQ(call->ConsoleState.CursorCol, 9);
  EXPECT_EQ(call->InChat, 0);
  EXPECT_TRUE(kestrel::EventEnabled(Event::F10));
}

TEST_F(ChatTest, WholeClockMinutesAreGivenBack) {
  struct Case {
    const char* name;
    int hour, minute, second;
    double seconds;  // until the sysop's Esc
    int given;
    const char* ended;
  };
  const Case cases[] = {
      {"a minute boundary passed", 10, 14, 50, 20, 1, "10:15"},
      {"within one minute", 10, 14, 5, 50, 0, "10:14"},
      {"across midnight", 23, 58, 0, 300, 5, "00:03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewCall();
    sim.clock.SetLocal(1995, 1, 15, c.hour, c.minute, c.second);
    Remote();
    call->ConsoleState.KeyboardTimeout = 600;
    call->CallerRecord.DoorStartMinute = static_cast<int16_t>(c.hour * 60 + c.minute);
    call->CallerRecord.LogonMinute = call->CallerRecord.DoorStartMinute;
    call->CallerRecord.StartMinutesLeft = 30;
    Press(kEscKey, c.seconds);
    kestrel::SysopChat();

    EXPECT_EQ(call->CallerRecord.TimeAdjust, -c.given);
    // The door's minutes during the chat were the caller's for free.
    EXPECT_EQ(call->CallerRecord.MinutesLeft, 30);
    EXPECT_EQ(Cols(25, 71, 3), " 30");
    EXPECT_NE(Sent().find(std::string("Sysop CHAT ended at ") + c.ended), std::string::npos);
  }
}

// The time check goes on during a chat and puts the caller out before the
// chat's minutes are given back.
TEST_F(ChatTest, TimeRunningOutDuringAChatEndsTheCall) {
  DoorSysFiles(3);
  ASSERT_EQ(RunToEnd([&] { call->StartDoor(); }), -1);
  PressScan(scan::F10, 1.0);
  Press(kEscKey, 600.0);
  EXPECT_EQ(RunToEnd([&] { kestrel::InputLine({.maxLen = 1, .echoFg = 10}); }), 0);
  sim.line.Drain();

  EXPECT_NE(Sent().find("Sysop CHAT active at 10:07"), std::string::npos);
  EXPECT_NE(Sent().find("Sorry, but your time has expired!"), std::string::npos);
  EXPECT_EQ(Sent().find("Sysop CHAT ended"), std::string::npos);
  EXPECT_EQ(Cols(25, 75, 5), "10:09");
  EXPECT_EQ(call->CallerRecord.TimeAdjust, 0);
  EXPECT_EQ(FileLine("DOOR.SYS", 19), "1");
}

TEST_F(ChatTest, F10DuringTheChatDoesNothingAndTheTrapFollowsTheDisplay) {
  PcbCall();
  BindSysopKeys();
  kestrel::ClearScreen();

  PressScan(scan::F10, 0.1);
  PressScan(scan::F10, 1.0);
  PressScan(scan::F9, 2.0);  // display off during the chat
  Press(kEscKey, 3.0);
  PressChar('\r', 4.0);
  kestrel::InputLine({.maxLen = 1, .echoFg = 10});
  sim.line.Drain();

  std::string sent = Sent();
  size_t first = sent.find("Sysop CHAT active");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(sent.find("Sysop CHAT active", first + 1), std::string::npos);
  EXPECT_EQ(call->ConsoleState.LocalDisplay, 0);
  EXPECT_FALSE(kestrel::EventEnabled(Event::F10));

  PressScan(scan::F9, 0.1);
  PressChar('\r', 0.2);
  kestrel::InputLine({.maxLen = 1, .echoFg = 10});
  EXPECT_TRUE(kestrel::EventEnabled(Event::F10));
}

// F10 at a prompt: after the chat the prompt goes on with the answer it
// had, no Esc in it, its echo where it was before the chat.
TEST_F(ChatTest, TheInterruptedPromptGoesOnWithTheAnswerItHad) {
  PcbCall();
  BindSysopKeys();
  kestrel::ClearScreen();
  Type("AB", 0.1);
  PressScan(scan::F10, 1.0);
  Type("hello\r", 2.0);
  Press(kEscKey, 3.0);
  Type("CD\r", 4.0);
  kestrel::InputLine({.maxLen = 12, .echoFg = 4});
  sim.line.Drain();

  EXPECT_EQ(call->ConsoleState.LastAnswer, "ABCD");
  EXPECT_NE(Sent().find("Sysop CHAT ended at 10:07"), std::string::npos);
  ExpectRow(1, {{1, "ABCD", 4}}, 0x07);
  EXPECT_EQ(caller->RowTrimmed(1), "ABCD");
  EXPECT_EQ(caller->RowTrimmed(3), "");
  EXPECT_EQ(Sent().find("\x1b" "CD"), std::string::npos);
}

// A pause (no line end after its Enter) interrupted by a chat: the chat's
// lines end as chat lines do, and the pause still ends without one.
TEST_F(ChatTest, APauseInterruptedByAChatKeepsItsOwnLineEnd) {
  PcbCall();
  BindSysopKeys();
  kestrel::ClearScreen();
  PressScan(scan::F10, 0.1);
  Type("one\r", 1.0);
  Type("two\r", 2.0);
  LookAt(2.5, [&] {
    EXPECT_EQ(caller->RowTrimmed(3), "one");
    EXPECT_EQ(caller->RowTrimmed(4), "two");
    EXPECT_EQ(call->ConsoleState.CursorRow, 5);
  });
  Press(kEscKey, 3.0);
  Type("\r", 4.0);
  kestrel::MarkupPrint("More?", {.row = 2, .col = 1});
  call->ConsoleState.NoLineEndOnce = 1;
  kestrel::InputLine({.maxLen = 1, .echoFg = 4});
  sim.line.Drain();

  EXPECT_EQ(caller->RowTrimmed(2), "More?");
  EXPECT_EQ(call->ConsoleState.NoLineEndOnce, 0);
  EXPECT_EQ(call->ConsoleState.CursorRow, 2) << "the pause sent a line end";
  EXPECT_EQ(call->ConsoleState.CursorCol, 6);
}

// A second chat in the same prompt is a chat like the first.
TEST_F(ChatTest, ASecondChatRightAfterTheFirstRunsAsTheFirst) {
  PcbCall();
  BindSysopKeys();
  kestrel::ClearScreen();
  PressScan(scan::F10, 0.1);
  Press(kEscKey, 1.0);
  PressScan(scan::F10, 2.0);
  Type("again\r", 3.0);
  LookAt(3.5, [&] {
    EXPECT_EQ(caller->RowTrimmed(1), "Sysop CHAT active at 10:07");
    EXPECT_EQ(caller->RowTrimmed(3), "again");
  });
  Press(kEscKey, 4.0);
  Type("x", 5.0);
  kestrel::InputLine({.maxLen = 1, .echoFg = 4});
  sim.line.Drain();

  const size_t first = Sent().find("Sysop CHAT ended at 10:07");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(Sent().find("Sysop CHAT ended at 10:07", first + 1), std::string::npos);
  EXPECT_EQ(caller->RowTrimmed(1), "x");
  EXPECT_EQ(call->ConsoleState.LastAnswer, "x");
  EXPECT_EQ(call->InChat, 0);
}

}  // namespace
