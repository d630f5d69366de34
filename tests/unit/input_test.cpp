// Prompted input: what the caller and the sysop type, the echo on both
// screens, the time-out, the idle re-check and the prompt keys.
#include <gtest/gtest.h>

#include <limits>

#include "kestrel/door.h"
#include "kestrel_private/events.h"
#include "kestrel/host.h"
#include "kestrel/input.h"
#include "kestrel/testkit/door_test.h"

using namespace kestrel;
using kestrel::testkit::Visible;

namespace {

// Drives InputLine from both ends, with keys queued on the simulated line as the caller and keys
// pressed at set moments as the sysop, then checks LastAnswer, the bytes sent and the two screens.
// The clock is simulated, so waits of minutes cost no real time. InputLine leaves its result in
// ConsoleState and takes the cursor, the time-out and one-shot flags from there, so a test sets
// that state before it prompts. Where the call ends inside the prompt, RunToEnd takes the place of
// a plain call.
class InputTest : public kestrel::testkit::DoorTest {
 protected:
  // The base set-up comes first so that these values are laid over its own. The 240 seconds and
  // the BBS name turn up again in the expected waits and in the carrier message.
  void SetUp() override {
    DoorTest::SetUp();
    Remote(false);
    ConsoleState.KeyboardTimeout = 240;
    ConsoleState.CursorRow = 5;
    ConsoleState.CursorCol = 1;
    BbsName = "Test BBS";
  }
  // Typed keys are queued before the prompt opens, and whatever the prompt leaves unread stays for
  // the next one. A maxLen of 0 sets no length limit, so such a text needs its own "\r".
  std::string Answer(const std::string& typed, int maxLen) {
    Type(typed);
    InputLine(maxLen, 0, 4, 0);
    return ConsoleState.LastAnswer;
  }
};

TEST_F(InputTest, SingleKeyAnswersEndAtOnce) {
  EXPECT_EQ(Answer("1", 1), "1");
  EXPECT_EQ(Answer("\r", 1), "");
  sim.line.ClearSent();
  EXPECT_EQ(Answer("2", 1), "2");
  sim.line.Drain();
  EXPECT_EQ(Sent(), "2\r\n");  // echo, then the line end
}

// The keys give a, ab, a, ac, a, ad. The literal is split after \x7f because the following d would
// otherwise be read as a further hex digit.
TEST_F(InputTest, TypedAnswerWithEditing) {
  sim.line.ClearSent();
  EXPECT_EQ(Answer("\bab\bc\x7f" "d\r", 0), "ad");
  sim.line.Drain();
  // The first backspace had nothing to erase; DEL erases like backspace.
  EXPECT_EQ(Visible(Sent()), Visible("ab\b \bc\b \bd\r\n"));
  EXPECT_EQ(ScreenRow(5).substr(0, 4), "ad  ");
}

// The explicit length of 7 is needed because the text starts with a NUL, which would end a plain C
// string at once. NUL, 0x01, ESC and BEL are dropped, while 0x1F is kept in the answer.
TEST_F(InputTest, ControlBytesAreNotKeys) {
  EXPECT_EQ(Answer(std::string("\x00\x01\x1b\x07x\x1f\r", 7), 0), "x\x1f");
}

TEST_F(InputTest, MaxLenEndsWithoutEnter) {
  // The unread 456 opens the next answer, which has room for nine more characters: 3 + 9 = 12.
  EXPECT_EQ(Answer("123456", 3), "123");
  EXPECT_EQ(Answer("abcdefghijklmnop", 12), "456abcdefghi");  // the rest was still queued
}

TEST_F(InputTest, SysopTypesIntoTheSameAnswer) {
  Type("ab");
  PressChar('c', 0.2);
  PressChar('\r', 0.3);
  InputLine(0, 0, 4, 0);
  EXPECT_EQ(ConsoleState.LastAnswer, "abc");
}

TEST_F(InputTest, TimeLimitGivesMinusOne) {
  InputLine(0, 5, 4, 0);
  EXPECT_EQ(ConsoleState.LastAnswer, "-1");
}

// Three presses of Up and one of Down leave two steps of -5, hence -10; negative means more time.
// These keys don't count towards the maxLen of 1, so the prompt stays open until Enter.
TEST_F(InputTest, PromptKeysChangeTimeAndLevel) {
  CallerRecord.SecurityLevel = 10;
  for (double t : {0.1, 0.2, 0.3}) PressScan(pc::scan::Up, t);
  PressScan(pc::scan::Right, 0.4);
  PressScan(pc::scan::Down, 0.5);
  PressChar('\r', 0.6);
  InputLine(1, 0, 4, 0);
  EXPECT_EQ(CallerRecord.TimeAdjust, -10);
  EXPECT_EQ(CallerRecord.SecurityLevel, 11);
}

// One step up from the largest int32_t, or down from the smallest, would overflow, so the key must
// leave the level alone.
TEST_F(InputTest, ALevelThatWouldNotFitStaysAsItIs) {
  for (int32_t level : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    CallerRecord.SecurityLevel = level;
    PressScan(level > 0 ? pc::scan::Right : pc::scan::Left, 0.1);
    PressChar('\r', 0.2);
    InputLine(1, 0, 4, 0);
    EXPECT_EQ(CallerRecord.SecurityLevel, level);
  }
}

// Outside a chat the Escape is skipped and Enter gives an empty answer. In a chat it ends the
// prompt and is itself the answer.
TEST_F(InputTest, EscapeEndsOnlyAChat) {
  PressChar('\x1b', 0.1);
  PressChar('\r', 0.2);
  InputLine(0, 0, 4, 0);
  EXPECT_EQ(ConsoleState.LastAnswer, "");
  InChat = 1;
  PressChar('\x1b', 0.1);
  InputLine(0, 0, 4, 0);
  EXPECT_EQ(ConsoleState.LastAnswer, "\x1b");
}

// The flag holds back one line end only: x goes out bare, y is followed by CR LF.
TEST_F(InputTest, NoLineEndOnceIsUsedUp) {
  ConsoleState.NoLineEndOnce = 1;
  sim.line.ClearSent();
  Answer("x", 1);
  Answer("y", 1);
  sim.line.Drain();
  EXPECT_EQ(Sent(), "xy\r\n");
  EXPECT_EQ(ConsoleState.NoLineEndOnce, 0);
}

struct TimeoutCase {
  int setting;
  // Seconds of silence before the call ends; it differs from the setting when that is below 60.
  double idle;
  const char* words;
};

// Without this GoogleTest would show a failing parameter as raw bytes, pointer included.
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.setting; }

class TimeoutTest : public InputTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TimeoutTest, EndsTheCallWithItsMessage) {
  ConsoleState.KeyboardTimeout = static_cast<int16_t>(GetParam().setting);
  Local();  // no re-checks in the way
  double start = sim.clock.Now();
  EXPECT_EQ(RunToEnd([] { InputLine(1, 0, 4, 0); }), 0);
  double waited = sim.clock.Now() - start;
  EXPECT_GT(waited, GetParam().idle);
  // The upper bound leaves one second of slack beyond the message's delay.
  EXPECT_LT(waited, GetParam().idle + 4);  // the message's 3-second delay
  bool found = false;
  for (int r = 1; r <= 23; ++r) found |= ScreenRow(r).find(GetParam().words) != std::string::npos;
  EXPECT_TRUE(found) << GetParam().words;
}

INSTANTIATE_TEST_SUITE_P(
    Input, TimeoutTest,
    ::testing::Values(TimeoutCase{240, 240, "Keyboard timeout after 4.0 minutes . . ."},
                      TimeoutCase{30, 300, "Keyboard timeout after 5.0 minutes . . ."},
                      TimeoutCase{90, 90, "Keyboard timeout after 1.50 minutes . . ."},
                      // Only a setting below 60 becomes 300.
                      TimeoutCase{60, 60, "Keyboard timeout after 1.0 minutes . . ."}));

// Four minutes from 23:58 end at 00:02, so a count taken from the time of day alone would jump
// back at midnight.
TEST_F(InputTest, TimeoutAcrossMidnightCountsIdleTime) {
  Local();
  sim.clock.SetLocal(1995, 1, 15, 23, 58, 0);
  double start = sim.clock.Now();
  EXPECT_EQ(RunToEnd([] { InputLine(1, 0, 4, 0); }), 0);
  EXPECT_NEAR(sim.clock.Now() - start, 240 + 3, 1.5);
}

TEST_F(InputTest, QuietCallerIsRecheckedInBothWindows) {
  CallerRecord.ComPort = 2;
  Type("x", 130);
  InputLine(1, 0, 4, 0);
  EXPECT_EQ(ConsoleState.LastAnswer, "x");
  // Three re-checks in each window, each a close, 2 seconds, an open.
  EXPECT_EQ(sim.line.Closes(), 6);
  // The 1 is the open that came before the prompt.
  EXPECT_EQ(sim.line.Opens(), 1 + 6);
  EXPECT_EQ(sim.line.LastOpen().port, 2);
  EXPECT_EQ(sim.line.LastOpen().handshake, 2);
}

TEST_F(InputTest, CarrierLostAtAPromptEndsTheCall) {
  sim.line.DropCarrierAt(sim.clock.Now() + 10);
  EXPECT_EQ(RunToEnd([] { InputLine(1, 0, 4, 0); }), 0);
  EXPECT_NE(ScreenRow(10).find("Carrier lost ... Loading Test BBS"), std::string::npos);
  EXPECT_FALSE(sim.line.IsOpen());
}

// The carrier drops at 51 seconds instead of 10, to meet a re-check and not the quiet wait before
// it.
TEST_F(InputTest, CarrierGoneAtTheRecheckEndsTheCall) {
  sim.line.DropCarrierAt(sim.clock.Now() + 51);
  EXPECT_EQ(RunToEnd([] { InputLine(1, 0, 4, 0); }), 0);
  EXPECT_NE(ScreenRow(10).find("Carrier lost"), std::string::npos);
}

// The text is 80 characters and has no Enter. The prompt ends by itself at 79, with the r unread,
// and the unfinished "wo" moves down, leaving the cursor in column 3.
TEST_F(InputTest, ChatLineWrapsItsLastWord) {
  Remote(true);
  std::string line = std::string(70, 'a') + " hello wor";
  Type(line);
  InputLine(0, 0, 10, 0);
  EXPECT_EQ(ConsoleState.LastAnswer, std::string(70, 'a') + " hello wo");
  EXPECT_EQ(caller->RowTrimmed(5), std::string(70, 'a') + " hello");
  EXPECT_EQ(caller->RowTrimmed(6), "wo");
  EXPECT_EQ(ConsoleState.CursorRow, 6);
  EXPECT_EQ(ConsoleState.CursorCol, 3);
}

TEST_F(InputTest, LineWithoutBlankStaysInColumnEighty) {
  Type(std::string(85, 'z') + "\r");
  InputLine(0, 0, 10, 0);
  EXPECT_EQ(ConsoleState.LastAnswer, std::string(85, 'z'));
  EXPECT_EQ(caller->RowTrimmed(6), "");
}

// The wrap takes the last blank the answer holds once the line reaches the
// edge, blanks rubbed out and typed again on the way included.
TEST_F(InputTest, WrapFollowsBlanksRubbedOut) {
  struct {
    const char* name;
    std::string typed;
    std::string answer, row5, row6;
  } cases[] = {
      {"its only blank rubbed out", "one two\b\b\b\b" + std::string(76, 'x'),
       "one" + std::string(76, 'x'), "one" + std::string(76, 'x'), ""},
      {"the last of two rubbed out", "a b c\b\b" + std::string(76, 'y'), "a b" + std::string(76, 'y'),
       "a", "b" + std::string(76, 'y')},
      {"rubbed out and typed again", "ab \b \b cd" + std::string(74, 'z'),
       "ab cd" + std::string(74, 'z'), "ab", "cd" + std::string(74, 'z')},
  };
  // Each text comes to 79 characters after its rubbing out, for example 3 + 76 in the first case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Remote(true);
    UseCaller(true);
    ConsoleState.CursorRow = 5;
    ConsoleState.CursorCol = 1;
    Type(c.typed + "\r");
    InputLine(0, 0, 10, 0);
    EXPECT_EQ(ConsoleState.LastAnswer, c.answer);
    EXPECT_EQ(caller->RowTrimmed(5), c.row5);
    EXPECT_EQ(caller->RowTrimmed(6), c.row6);
    // A wrapped line ends before its Enter is read; left queued, that Enter would answer the next
    // case's prompt.
    sim.line.Flush();
  }
}

// Polling even once a second would take about 200 waits here.
TEST_F(InputTest, IdlePromptSleepsInFewWaits) {
  Type("x", 200);
  int before = sim.waits;
  InputLine(1, 0, 4, 0);
  // Woken only by its own deadlines (re-check windows, the 30-second timer
  // when armed) and the key, never polling.
  EXPECT_LT(sim.waits - before, 30);
}

}  // namespace
