// The message editor: wrap, Backspace across lines, the line limit, save
// and abort, for ANSI and plain callers.
#include <gtest/gtest.h>

#include "kestrel/testkit/door_test.h"

using namespace kestrel;
using kestrel::testkit::Visible;

namespace {

// Plays typed keys into EditLines and checks how the edit ended, which lines it returns and what
// caller and sysop see. Keys are queued with Type or PressChar before EditLines is called, which
// then works through them. In the strings, \x1a is Ctrl+Z and saves, while \x03 is Ctrl+C and
// aborts.
class EditorTest : public kestrel::testkit::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    call->ConsoleState.KeyboardTimeout = 240;
    // Editing starts at the cursor, so the first line appears on row 5 and the second on row 6,
    // the rows the tests look at.
    call->ConsoleState.CursorRow = 5;
    call->ConsoleState.CursorCol = 1;
  }
  using Lines = std::vector<std::string>;
};

TEST_F(EditorTest, WordThatDoesNotFitMovesToTheNextLine) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ansi" : "plain");
    NewCall();
    Remote(ansi);
    // Set again because NewCall comes after SetUp.
    call->ConsoleState.KeyboardTimeout = 240;
    call->ConsoleState.CursorRow = 5;
    call->ConsoleState.CursorCol = 1;
    Type("the quick brown fox\x1a");
    EditResult r = call->EditLines({.width = 12});
    EXPECT_EQ(r.ended, EditEnd::Saved);
    // "the quick brown" would take 15 columns of 12, so "brown" moves down whole. The blank before
    // it stays on the first line.
    EXPECT_EQ(r.lines, (Lines{"the quick ", "brown fox"}));
    EXPECT_TRUE(CallerSees("brown fox")) << CallerScreen();
    if (ansi) {
      EXPECT_EQ(caller->RowTrimmed(5), "the quick");
      EXPECT_EQ(caller->RowTrimmed(6), "brown fox");
      EXPECT_EQ(ScreenRow(6).substr(0, 9), "brown fox");
    }
  }
  // A word longer than the line is cut at the margin.
  NewCall();
  Remote();
  call->ConsoleState.KeyboardTimeout = 240;
  Type("abcdefgh\x1a");
  EXPECT_EQ(call->EditLines({.width = 5}).lines, (Lines{"abcde", "fgh"}));
}

TEST_F(EditorTest, BackspaceAtALineStartGoesBackToTheLineAbove) {
  Remote();
  Type("one\rtwo\r\b\b\bX\x1a");  // back up, then "wo" taken back
  EditResult r = call->EditLines();
  EXPECT_EQ(r.lines, (Lines{"one", "tX"}));
  EXPECT_EQ(caller->RowTrimmed(5), "one");
  EXPECT_EQ(caller->RowTrimmed(6), "tX");
  EXPECT_EQ(caller->RowTrimmed(7), "");
  // The third column must be blank, or the "o" of "two" would still be on the screen.
  EXPECT_EQ(ScreenRow(6).substr(0, 3), "tX ");
}

TEST_F(EditorTest, PlainCallerTakesBackOnlyWithinTheLine) {
  Remote(false);
  // Clears what was sent before, so that the comparison below sees the editor's output alone.
  sim.line.ClearSent();
  Type("ab\r\b\bc\bd\x1a");
  EditResult r = call->EditLines();
  EXPECT_EQ(r.lines, (Lines{"ab", "d"}));
  // The first Backspace, at the start of the empty second line, sends nothing. The one after "c"
  // sends back, blank, back.
  EXPECT_EQ(Visible(Sent()), Visible("ab\r\nc\b \bd\r\n"));
}

TEST_F(EditorTest, NoLinePastTheLimitAndTheCallerIsTold) {
  Remote();
  // Enter after "b" would open a third line and is refused, so "c" and "d" join it. "bcd" fills
  // the width of 3, and the rest has no line to wrap to.
  Type("a\rb\rc\rd e f\x1a");
  EditResult r = call->EditLines({.width = 3, .maxLines = 2});
  EXPECT_EQ(r.lines, (Lines{"a", "bcd"}));  // Enter and the wrap refused
  EXPECT_TRUE(CallerSees("Line limit reached: Ctrl+Z or /S saves, Ctrl+C or /A aborts."))
      << CallerScreen();
  EXPECT_NE(Sent().find('\a'), std::string::npos);
}

TEST_F(EditorTest, SaveAndAbortKeysAndCommands) {
  struct Case {
    const char* typed;
    EditEnd ended;
    Lines lines;
  };
  // The empty line left by Enter before a save, and the blank one before "/S", are not returned.
  // An abort still hands back the lines typed.
  const Case cases[] = {
      {"hi\r\x1a", EditEnd::Saved, {"hi"}},
      {"hi\r/s\r", EditEnd::Saved, {"hi"}},
      {"hi\r\r/S\r", EditEnd::Saved, {"hi"}},
      {"hi\x03", EditEnd::Aborted, {"hi"}},
      {"hi\r/a\r", EditEnd::Aborted, {"hi"}},
      {"x /s\r\x1a", EditEnd::Saved, {"x /s"}},  // not alone on its line
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(Visible(k.typed));
    NewCall();
    Remote();
    call->ConsoleState.KeyboardTimeout = 240;
    Type(k.typed);
    EditResult r = call->EditLines();
    EXPECT_EQ(r.ended, k.ended);
    EXPECT_EQ(r.lines, k.lines);
  }
}

TEST_F(EditorTest, SysopTypesToo) {
  Remote();
  PressChar('o', 0.1);
  PressChar('k', 0.2);
  // 26 is Ctrl+Z, pressed last so that it saves after "o" and "k". Typing carries on at the end of
  // the given line, hence "firstok".
  PressChar(26, 0.3);
  EditResult r = call->EditLines({.lines = {"first"}});
  EXPECT_EQ(r.lines, (Lines{"firstok"}));
  EXPECT_TRUE(CallerSees("firstok")) << CallerScreen();
}

TEST_F(EditorTest, TimeLimitKeepsTheLinesSoFar) {
  Remote();
  Type("draft\rmo");
  const double start = sim.clock.Now();
  EditResult r = call->EditLines({.timeLimit = 30});
  EXPECT_EQ(r.ended, EditEnd::TimeLimit);
  // "mo" was never ended with Enter, yet it is returned as a line.
  EXPECT_EQ(r.lines, (Lines{"draft", "mo"}));
  EXPECT_NEAR(sim.clock.Now() - start, 30, 0.2);
}

}  // namespace
