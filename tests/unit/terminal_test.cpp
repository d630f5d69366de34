// The caller's terminal found out: its size, its charset, a door's 25 rows
// kept on a taller screen.
#include <gtest/gtest.h>

#include "kestrel/testkit/door_test.h"

using kestrel::Charset;
using kestrel::testkit::Visible;
using LineCharset = platform::LineTerminal::Charset;

namespace {

// Each test sets up the caller's side, starts the call with Remote or Local, runs detection, then
// checks both what the door concluded and what the caller's screen shows.
class TerminalTest : public kestrel::testkit::DoorTest {
 protected:
  void CallerOf(int rows, int cols, bool utf8 = false) {
    // The old caller goes first: make_unique builds the new one before the assignment would drop
    // the old, and both would hold sim.line at once.
    caller.reset();
    caller = std::make_unique<kestrel::testkit::VtermCaller>(sim.line, sim.clock, true, rows,
                                                             cols, utf8);
  }
};

TEST_F(TerminalTest, SizeFromTheProbeAndTheProbeLeavesNoTrace) {
  struct {
    int rows, cols;
  } cases[] = {{24, 80}, {50, 132}, {30, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    NewCall();
    CallerOf(c.rows, c.cols);
    sim.line.terminal.charset = LineCharset::Auto;
    // The call starts as a plain one, so the ansi flag expected below can only come from
    // detection.
    Remote(/*ansi=*/false);
    const kestrel::TerminalInfo& t = call->DetectTerminal();
    EXPECT_TRUE(t.ansi);
    EXPECT_EQ(t.rows, c.rows);
    EXPECT_EQ(t.columns, c.cols);
    EXPECT_EQ(t.charset, Charset::Cp437);
    EXPECT_EQ(call->Terminal().rows, c.rows);
    // The charset probe is wiped and the cursor is back where the door has it.
    EXPECT_EQ(caller->RowTrimmed(1), "");
    EXPECT_EQ(caller->CursorRow(), 1);
    EXPECT_EQ(caller->CursorCol(), 1);
  }
}

// A size already held by the line is used as it is. The cursor jump to 999;999, which a terminal
// clamps to its last row and column, must not be sent.
TEST_F(TerminalTest, TheWindowTheClientReportedIsTakenWithoutAsking) {
  sim.line.terminal.rows = 40;
  sim.line.terminal.columns = 100;
  Remote(false);
  const kestrel::TerminalInfo& t = call->DetectTerminal();
  EXPECT_EQ(t.rows, 40);
  EXPECT_EQ(t.columns, 100);
  EXPECT_EQ(Sent().find("999;999"), std::string::npos) << Visible(Sent());
}

TEST_F(TerminalTest, CharsetAutoTellsUtf8FromCp437) {
  struct {
    const char* name;
    LineCharset line;
    bool utf8Terminal;
    Charset found;
    bool ansiOnly = false;
  } cases[] = {
      {"utf8 terminal, auto", LineCharset::Auto, true, Charset::Utf8},
      {"cp437 terminal, auto", LineCharset::Auto, false, Charset::Cp437},
      {"utf8 named by the sysop", LineCharset::Utf8, true, Charset::Utf8},
      // A door that only asks for ANSI gets the charset settled too.
      {"utf8 terminal, auto, DetectAnsi", LineCharset::Auto, true, Charset::Utf8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewCall();
    CallerOf(24, 80, c.utf8Terminal);
    // Cleared whole before the charset is set, so a charset or size settled in one case cannot
    // decide the next.
    sim.line.terminal = {};
    sim.line.terminal.charset = c.line;
    Remote(false);
    if (c.ansiOnly) {
      call->DetectAnsi();
      // DetectAnsi is not asked for a TerminalInfo here, so the result is read from the line: Auto
      // must have become Utf8.
      EXPECT_EQ(sim.line.terminal.charset == LineCharset::Utf8, c.found == Charset::Utf8);
    } else {
      EXPECT_EQ(call->DetectTerminal().charset, c.found);
    }
    EXPECT_EQ(caller->RowTrimmed(1), "");
    // A frame in CP437 shows as a frame, and what is typed comes back as CP437.
    call->MarkupPrint("\xc9\xcd\xbb", {.row = 5, .col = 1});
    EXPECT_TRUE(caller->Shows("╔═╗")) << caller->Row(5);
    // The same é either way: C3 A9 in UTF-8, 82 in CP437. The door must read the single byte 82
    // from both.
    Type(c.utf8Terminal ? "\xc3\xa9" : "\x82", 0);
    EXPECT_EQ(sim.line.ReadByte(), 0x82);
  }
}

TEST_F(TerminalTest, APlainCallerAndALocalCall) {
  UseCaller(/*answersProbe=*/false);
  Remote(false);
  // A copy, not a reference, since it is assigned again after NewCall.
  kestrel::TerminalInfo t = call->DetectTerminal();
  EXPECT_FALSE(t.ansi);
  // Zero rows means the size is unknown.
  EXPECT_EQ(t.rows, 0);
  EXPECT_EQ(Sent().find("999"), std::string::npos) << Visible(Sent());

  NewCall();
  Local();
  t = call->DetectTerminal();
  EXPECT_TRUE(t.ansi);
  EXPECT_EQ(t.rows, 25);
  EXPECT_EQ(t.columns, 80);
}

TEST_F(TerminalTest, ADoorOf25RowsDrawsNothingBelowThemOnATallerScreen) {
  CallerOf(50, 132);
  Remote(false);
  call->DetectTerminal();
  // Forty lines overrun 25 rows but would fit in 50, so without the limit rows 26 to 40 would
  // fill.
  for (int i = 1; i <= 40; ++i) call->MarkupPrint("line " + std::to_string(i), {.newLine = true});
  for (int r = 26; r <= 50; ++r) EXPECT_EQ(caller->RowTrimmed(r), "") << "row " << r;
  EXPECT_TRUE(caller->Shows("line 40"));
  // The BBS gets its whole screen back.
  RunToEnd([&] { call->ExitDoor(kestrel::Farewell::None); });
  // ESC[r with no numbers sets the scrolling region back to the full screen.
  EXPECT_NE(Sent().find("\x1b[r"), std::string::npos);
}

}  // namespace
