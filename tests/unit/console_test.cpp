// The colour-coded writer: bytes on the caller's line, cells of the PC
// screen, the tracked cursor.
#include <gtest/gtest.h>

#include "kestrel_private/console.h"
#include "kestrel_private/input.h"
#include "kestrel_private/host.h"
#include "kestrel/testkit/door_test.h"

using namespace kestrel;
using kestrel::testkit::Visible;

namespace {

// Prints marked-up text and compares the bytes sent, the caller's screen, the PC screen and the
// tracked cursor. Paired code characters colour the text between them and are not shown.
// WriterTest runs under the rule of one pair a text, AllPairsTest under the default of the call.
// The Print helpers clear what was sent, print and drain, so that what they return is the output
// of that one text. Other tests cover clearing, line ends, delays and the probe for an ANSI
// terminal.
const std::string E = "\x1b";

// The door's own rule: one colour pair a text, colour 7 shown as 15.
class WriterTest : public kestrel::testkit::DoorTest {
 protected:
  // The rule is set on the call, so it has to follow the base SetUp.
  void SetUp() override {
    DoorTest::SetUp();
    call->markup = kestrel::Markup::OnePair;
  }
  // Row and column 0 stand for "not given": with column 0 the text goes on at the tracked column.
  std::string Print(const std::string& text, int fg, int bg = 0, int blink = 0, int row = 0,
                    int col = 0, int centre = 0) {
    sim.line.ClearSent();
    MarkupPrint(text, {.fg = fg, .bg = bg, .blink = blink != 0, .row = row, .col = col, .centre = centre == 1});
    sim.line.Drain();
    return Sent();
  }
};

TEST_F(WriterTest, WorkedExampleByteForByte) {
  Remote();
  // The colours go out in ANSI order, where red and blue change places, and the bright bit becomes
  // a leading 1: 14 is 8 + 6 and is sent as 1;33. The coloured stretch ends with a reset, after
  // which the text's own colour has to be sent again. The 21, 10 and 3 visible characters take the
  // cursor from column 23 to 57.
  std::string got = Print("Enter your selection `1,2,3 or 4` ? ", 14, 0, 0, 20, 23);
  std::string want = E + "[20;23f" + E + "[1;33;40m" + "Enter your selection " + E +
                     "[1;32;40m" + "1,2,3 or 4" + E + "[0m" + E + "[1;33;40m" + " ? ";
  EXPECT_EQ(Visible(got), Visible(want));
  // The tracked cursor is where the caller's is: the code characters take
  // no column.
  EXPECT_EQ(call->ConsoleState.CursorCol, 57);
  EXPECT_EQ(caller->CursorCol(), 57);
  // The caller sees the text without code characters, in its colours.
  EXPECT_EQ(caller->Row(20).substr(22, 34), "Enter your selection 1,2,3 or 4 ? ");
  EXPECT_EQ(caller->At(20, 23).fg, 14);
  EXPECT_EQ(caller->At(20, 44).fg, 10);
  // The PC screen mirrors it.
  EXPECT_EQ(ScreenRow(20).substr(22, 34), "Enter your selection 1,2,3 or 4 ? ");
  EXPECT_EQ(Cell(20, 23).attr, 14);
  EXPECT_EQ(Cell(20, 44).attr, 10);
}

TEST_F(WriterTest, PlainCallerGetsTextWithoutCodesOrSequences) {
  Remote(/*ansi=*/false);
  EXPECT_EQ(Print("Enter your selection `1,2,3 or 4` ? ", 14, 0, 0, 20, 23),
            "Enter your selection 1,2,3 or 4 ? ");
}

// One text printed at row 5, column 10 on black, with the terminal it goes to and the bytes
// expected, position sequence included.
struct CodeCase {
  const char* name;
  std::string text;
  int fg, blink;
  bool ansi, colour;
  std::string want;
};

// Found by the test library when it prints a parameter, so a failure shows the case's name instead
// of the bytes of the struct.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class CodeCases : public WriterTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CodeCases, SendsExactly) {
  const CodeCase& c = GetParam();
  Remote(c.ansi, c.colour);
  std::string got = Print(c.text, c.fg, 0, c.blink, 5, 10);
  EXPECT_EQ(Visible(got), Visible(c.want));
}

// With one pair a text, the order of the code list decides and not the place in the text: in "x{y{
// @z@" the @ pair wins and both { are printed. A code without a partner is ordinary text. Blinking
// sends 5 in place of the 1 for bright and ends with a reset, so that it does not run on into
// later text. The case names become part of the test names, which is why they are plain words
// without blanks.
INSTANTIATE_TEST_SUITE_P(
    Writer, CodeCases,
    ::testing::Values(
        CodeCase{"LoneCodeIsOrdinary", "a}b", 12, 0, true, true, E + "[5;10f" + E + "[1;31;40ma}b"},
        CodeCase{"LoneCodePlain", "a}b", 12, 0, false, true, "a}b"},
        CodeCase{"BlinkingStar", "{*{", 0, 1, true, true,
                 E + "[5;10f" + E + "[0;30;40m" + E + "[5;33;40m*" + E + "[0m" + E + "[0;30;40m" +
                     E + "[0m"},
        CodeCase{"FirstCodeInListWins", "x{y{ @z@", 15, 0, true, true,
                 E + "[5;10f" + E + "[1;37;40mx{y{ " + E + "[1;36;40mz" + E + "[0m" + E +
                     "[1;37;40m"},
        CodeCase{"GreyGoesOutWhite", "g", 7, 0, true, true, E + "[5;10f" + E + "[1;37;40mg"},
        CodeCase{"WholeTextBlinks", "b", 12, 1, true, true,
                 E + "[5;10f" + E + "[5;31;40mb" + E + "[0m"},
        CodeCase{"MonochromeAnsiDropsPairAndColour", "a^b^c", 12, 0, true, false,
                 E + "[5;10fabc"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two screens differ here. The PC attribute holds the blink bit and bright 14 together, while
// the caller's sequence has 5 where the 1 for bright would be and so shows the dark colour 6.
TEST_F(WriterTest, BlinkingStarOnThePcScreen) {
  Remote();
  Print("{*{", 0, 0, 1, 7, 60);
  EXPECT_EQ(Cell(7, 60).ch, '*');
  EXPECT_EQ(Cell(7, 60).attr, 0x80 | 14);
  EXPECT_EQ(Cell(7, 61).ch, ' ');
  EXPECT_EQ(caller->At(7, 60).ch, '*');
  EXPECT_TRUE(caller->At(7, 60).blink);
  EXPECT_EQ(caller->At(7, 60).fg, 6);  // dark shade of yellow
}

TEST_F(WriterTest, MonochromeShowsWhiteOnBlackLocally) {
  // ANSI without colour: positions are still sent, but both colours of the call are dropped and
  // the PC screen shows 15 on 0.
  Remote(true, false);
  Print("a^b^c", 12, 3, 0, 5, 10);
  EXPECT_EQ(Cell(5, 10).attr, 15);
  EXPECT_EQ(Cell(5, 11).attr, 15);
}

// The starting column is (80 - length) / 2, the length including the code characters. 36
// characters start at column 22. The second text is 50 characters with its two ^, so it starts at
// 15; its 48 visible ones alone would give 16.
TEST_F(WriterTest, CentringCountsCodeCharacters) {
  Remote();
  Print(std::string(36, 'x'), 15, 0, 0, 3, 0, 1);
  EXPECT_EQ(caller->Row(3).find('x'), 21u);  // column 22
  Print("Enter ^Volume^ Number To View? or < Q > to Quit? >", 11, 0, 0, 4, 0, 1);
  EXPECT_EQ(caller->Row(4).find('E'), 14u);  // column 15
}

// Row 30 becomes 23, the last row above the status rows. Sixteen characters from column 70 would
// leave the cursor at 86, and the tracked column stops at 80.
TEST_F(WriterTest, RowIsClampedAndColumnCapped) {
  Remote();
  call->ConsoleState.CursorCol = 70;
  std::string got = Print("0123456789abcdef", 15, 0, 0, 30, 0);
  EXPECT_EQ(got.substr(0, 8), E + "[23;70f");
  EXPECT_EQ(call->ConsoleState.CursorRow, 23);
  EXPECT_EQ(call->ConsoleState.CursorCol, 80);
}

// Three lines from row 22 would end on row 25, two below the last text row. Five line ends go out,
// and the tracked row stops at 23. A count of zero or less sends nothing, so the total stays at 10
// bytes.
TEST_F(WriterTest, NewLinesPastTheBottomScrollTheCaller) {
  Remote();
  call->ConsoleState.CursorRow = 22;
  sim.line.ClearSent();
  NewLines(3);
  sim.line.Drain();
  EXPECT_EQ(Sent(), "\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(call->ConsoleState.CursorRow, 23);
  EXPECT_EQ(call->ConsoleState.CursorCol, 1);
  NewLines(0);
  NewLines(-2);
  sim.line.Drain();
  EXPECT_EQ(Sent().size(), 10u);
}

TEST_F(WriterTest, LocalCallSendsNothing) {
  Local();
  MarkupPrint("hello", {.fg = 14, .blink = true, .beep = true, .row = 1, .col = 1, .newLine = true});
  ClearScreen();
  sim.line.Drain();
  EXPECT_EQ(Sent(), "");
}

TEST_F(WriterTest, BeepFollowsTheText) {
  // Without ANSI there are no position or colour sequences, so the text and the bell are the whole
  // output.
  Remote(false);
  sim.line.ClearSent();
  MarkupPrint("hi", {.fg = 15, .beep = true});
  sim.line.Drain();
  EXPECT_EQ(Sent(), "hi\a");
}

TEST_F(WriterTest, CaseModes) {
  Remote(false);
  EXPECT_EQ(Print("MiXed", 15), "MiXed");
  sim.line.ClearSent();
  MarkupPrint("MiXed", {.fg = 15, .caseMode = kestrel::Case::Upper});
  MarkupPrint("MiXed", {.fg = 15, .caseMode = kestrel::Case::Lower});
  sim.line.Drain();
  EXPECT_EQ(Sent(), "MIXEDmixed");
}

TEST_F(WriterTest, ClearScreenBothScreens) {
  Remote();
  Print("junk", 12, 0, 0, 10, 10);
  sim.line.ClearSent();
  ClearScreen();
  sim.line.Drain();
  EXPECT_EQ(Visible(Sent()), Visible(ClearSequence));
  EXPECT_EQ(caller->RowTrimmed(10), "");
  EXPECT_EQ(ScreenRow(10), std::string(80, ' '));
  EXPECT_EQ(Cell(24, 80).attr, 0x70);  // status rows painted black on grey
  EXPECT_EQ(Cell(25, 80).attr, 0x70);
  // The scrolling window ends above the two status rows, which keeps them in place.
  EXPECT_EQ(sim.screen.WindowBottom(), 23);

  Remote(false);
  sim.line.ClearSent();
  ClearScreen();
  sim.line.Drain();
  // A plain terminal is cleared with a form feed instead of a sequence.
  EXPECT_EQ(Sent(), "\f");
}

TEST_F(WriterTest, DetectAnsiAnsweringAndMuteTerminals) {
  Remote(false);
  double start = sim.clock.Now();
  DetectAnsi();
  EXPECT_EQ(call->ConsoleState.AnsiCaller, -1);
  EXPECT_NE(Sent().find(E + "[6n"), std::string::npos);
  // The probe ends with the terminal's answer, not after the whole wait.
  EXPECT_NEAR(sim.clock.Now() - start, caller->answerDelay, 0.01);

  // The first probe left -1 here, which would hide a failure to find the mute terminal.
  call->ConsoleState.AnsiCaller = 0;
  UseCaller(/*answersProbe=*/false);
  double before = sim.clock.Now();
  DetectAnsi();
  EXPECT_EQ(call->ConsoleState.AnsiCaller, 0);
  EXPECT_NEAR(sim.clock.Now() - before, 36 / 18.2065, 0.06);  // two 18-tick seconds
}

// Keys a caller types while the terminal's answer is on its way are kept
// for the next prompt, around the answer and within it alike; an answer cut
// short by a key is not an answer.
TEST_F(WriterTest, DetectAnsiKeepsTheKeysTypedMeanwhile) {
  struct Case {
    const char* name;
    std::string typed;  // what reaches the door after the probe, in order
    std::string kept;
  };
  for (const Case& c : {Case{"before the answer", "3\x1b[1;1R", "3"},
                        Case{"after the answer", "\x1b[1;1R4", "4"},
                        Case{"around it", "ab\x1b[12;80Rc", "abc"},
                        Case{"an escape that is no answer", "\x1bx\x1b[1;1R", "x"}}) {
    SCOPED_TRACE(c.name);
    NewCall();
    // This terminal never answers, so the only answer is the one in the typed bytes.
    UseCaller(/*answersProbe=*/false);
    Remote(false);
    call->ConsoleState.KeyboardTimeout = 240;
    Type(c.typed, 0.05);
    double start = sim.clock.Now();
    DetectAnsi();
    EXPECT_EQ(call->ConsoleState.AnsiCaller, -1);
    EXPECT_LT(sim.clock.Now() - start, 0.1);
    // Enter arrives well after the probe has ended and closes the prompt, whose text is then just
    // the keys that were kept.
    Type("\r", 1);
    EXPECT_EQ(InputLine({.echoFg = 4}).text, c.kept);
  }
}

TEST_F(WriterTest, DetectAnsiLocalCallIsAnsiWithoutAProbe) {
  Local();
  // Set by hand, so that the -1 below must come from DetectAnsi.
  call->ConsoleState.AnsiCaller = 0;
  DetectAnsi();
  EXPECT_EQ(call->ConsoleState.AnsiCaller, -1);
  EXPECT_EQ(Sent(), "");
}

TEST_F(WriterTest, DelayCountsEighteenTicksASecond) {
  double before = sim.clock.Now();
  // Five seconds are 90 ticks, about 4.94 real ones. The tolerance is a little over one tick.
  Delay(5);
  EXPECT_NEAR(sim.clock.Now() - before, 90 / 18.2065, 0.06);
  before = sim.clock.Now();
  Delay(0);
  // Exact equality: a delay of 0 must not move the clock at all.
  EXPECT_EQ(sim.clock.Now(), before);
}

// What a door of its own gets by default: every colour pair of a text, and
// the sixteen PC colours as they are.
class AllPairsTest : public kestrel::testkit::DoorTest {
 protected:
  std::string Print(const std::string& text, const PrintStyle& style) {
    sim.line.ClearSent();
    MarkupPrint(text, style);
    sim.line.Drain();
    return Sent();
  }
};

TEST_F(AllPairsTest, EveryPairCountsAndGreyIsGrey) {
  Remote();
  // Nothing in this fixture sets the rule, so this confirms that the cases run under the default.
  ASSERT_EQ(call->markup, Markup::AllPairs);
  struct Case {
    const char* name;
    std::string text;
    int fg;
    std::string want;
  };
  // Pairs are matched from left to right: in "{a{b{c{" the first two { enclose a and the next two
  // c, leaving b in the text's own colour. An @ inside an open stretch opens nothing, and a later
  // one without a partner is printed.
  for (const Case& c : {
           Case{"three colours in one line", "{1{ Help  @2@ Files  ^3^ Quit", 7,
                E + "[1;1f" + E + "[0;37;40m" + E + "[1;33;40m1" + E + "[0m" + E +
                    "[0;37;40m Help  " + E + "[1;36;40m2" + E + "[0m" + E + "[0;37;40m Files  " +
                    E + "[1;31;40m3" + E + "[0m" + E + "[0;37;40m Quit"},
           Case{"the same code twice over", "{a{b{c{", 15,
                E + "[1;1f" + E + "[1;37;40m" + E + "[1;33;40ma" + E + "[0m" + E + "[1;37;40mb" +
                    E + "[1;33;40mc" + E + "[0m" + E + "[1;37;40m"},
           Case{"codes inside a stretch are ordinary", "{a@b{ @", 15,
                E + "[1;1f" + E + "[1;37;40m" + E + "[1;33;40ma@b" + E + "[0m" + E +
                    "[1;37;40m @"},
           Case{"light grey without a pair", "grey", 7, E + "[1;1f" + E + "[0;37;40mgrey"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Visible(Print(c.text, {.fg = c.fg, .row = 1, .col = 1})), Visible(c.want));
  }
  // On the caller's screen and the sysop's: grey is 7, not 15.
  Print("grey", {.fg = 7, .row = 2, .col = 1});
  EXPECT_EQ(caller->At(2, 1).fg, 7);
  EXPECT_EQ(Cell(2, 1).attr, 7);
  Print("{1{ Help  @2@ Files", {.fg = 7, .row = 3, .col = 1});
  EXPECT_EQ(caller->RowTrimmed(3), "1 Help  2 Files");
  EXPECT_EQ(caller->At(3, 1).fg, 14);
  EXPECT_EQ(caller->At(3, 3).fg, 7);
  // The shown text is "1 Help  2 Files", which puts the 2 at column 9 because the codes take no
  // space.
  EXPECT_EQ(caller->At(3, 9).fg, 11);
  EXPECT_EQ(Cell(3, 9).attr, 11);
}

// Unlike the one-pair rule, only the 5 visible characters count here. Counting both { as well
// would give column 36. The cursor ends at 37 + 5 = 42.
TEST_F(AllPairsTest, CentredByTheCharactersShown) {
  Remote();
  Print("{Hello{", {.row = 4, .centre = true});
  EXPECT_EQ(caller->Row(4).find('H'), 36u);  // (80 - 5) / 2: column 37
  EXPECT_EQ(call->ConsoleState.CursorCol, 42);
  EXPECT_EQ(caller->CursorCol(), 42);
}

}  // namespace
