// Text files shown a page at a time, with ANSI lines passed through, and
// the two pauses.
#include <gtest/gtest.h>

#include "kestrel_private/host.h"
#include "kestrel_private/textfile.h"
#include "kestrel/testkit/door_test.h"
#include "platform/files.h"

using namespace kestrel;
using kestrel::testkit::Visible;

namespace {

std::string Lines(int n, const std::string& prefix = "line ") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += prefix + std::to_string(i) + "\r\n";
  return s;
}

class TextFileTest : public kestrel::testkit::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    call->markup = kestrel::Markup::OnePair;
    Remote();
    call->ConsoleState.KeyboardTimeout = 240;
  }
  int Count(const std::string& needle) {
    int n = 0;
    for (size_t at = Sent().find(needle); at != std::string::npos; at = Sent().find(needle, at + 1))
      ++n;
    return n;
  }
};

TEST_F(TextFileTest, MissingFileSaysSoAndWaitsTwoSeconds) {
  for (const char* name : {"NOPE.TXT", "", "   ", ".", ".."}) {
    sim.line.ClearSent();
    double before = sim.clock.Now();
    ShowTextFile(name, kestrel::Pause::AtEnd);
    EXPECT_NE(Sent().find("File not found!"), std::string::npos) << '"' << name << '"';
    EXPECT_NE(Sent().find("File not found!\a"), std::string::npos);
    EXPECT_EQ(Sent().find("Press"), std::string::npos);  // no pause, whatever pauseAfter says
    EXPECT_NEAR(sim.clock.Now() - before, 36 / 18.2065, 0.06);
  }
}

TEST_F(TextFileTest, NamesMatchWithoutRegardToCaseAndBlanks) {
  WriteFile("help.inf", "Hello there\r\n");
  ShowTextFile("  HELP.INF ", kestrel::Pause::None);
  EXPECT_EQ(caller->RowTrimmed(1), "Hello there");
}

TEST_F(TextFileTest, TwentyOneLinesFillAPageThenThePrompt) {
  Remote(false);
  WriteFile("F", Lines(21));
  Type("\r", 1);    // turns the page
  Type("\r", 2);    // the final pause
  ShowTextFile("F", kestrel::Pause::AtEnd);
  EXPECT_EQ(Count("Press <ENTER> to Continue or <E> to Exit"), 1);
  EXPECT_EQ(Count("Press <ENTER> to Continue"), 2);  // page prompt and the final pause
  // The page was cleared (form feed for a plain caller) before the final pause.
  EXPECT_GT(Sent().rfind('\f'), Sent().find("to Exit"));
}

TEST_F(TextFileTest, TwentySecondLineGoesToTheNextPage) {
  WriteFile("F", Lines(22));
  Type("\r", 1);
  ShowTextFile("F", kestrel::Pause::None);
  EXPECT_EQ(caller->RowTrimmed(1), "line 22");
  EXPECT_EQ(Count("to Exit"), 1);
}

// Every page after the first holds as many lines as the first.
TEST_F(TextFileTest, ThirdPageCountsLikeTheFirst) {
  WriteFile("F", Lines(64));
  Type("\r", 1);
  Type("\r", 2);
  Type("\r", 3);
  ShowTextFile("F", kestrel::Pause::None);
  EXPECT_EQ(Count("to Exit"), 3);
  // Lines 22, 43 and 64 open the second, third and fourth pages.
  size_t prompt = 0;
  for (int first : {22, 43, 64}) {
    prompt = Sent().find("to Exit", prompt + 1);
    size_t at = Sent().find("line " + std::to_string(first) + "\r\n");
    EXPECT_LT(prompt, at) << first;
    EXPECT_GT(at, Sent().rfind("line " + std::to_string(first - 1) + "\r\n")) << first;
    EXPECT_LT(Sent().rfind("line " + std::to_string(first - 1) + "\r\n"), prompt) << first;
  }
  EXPECT_EQ(caller->RowTrimmed(1), "line 64");
}

// A text with no line end is not taken whole: it is shown in pieces of the
// longest string, each counted as a line.
TEST_F(TextFileTest, ALineLongerThanAStringIsShownInPieces) {
  const size_t longest = platform::TextReader::kLongestLine;
  std::string text(2 * longest + 10, 'x');
  WriteFile("F", text + "\r\nafter\r\n");
  ShowTextFile("F", kestrel::Pause::None);
  std::vector<size_t> runs;
  for (size_t at = Sent().find('x'); at != std::string::npos;) {
    size_t end = Sent().find_first_not_of('x', at);
    runs.push_back((end == std::string::npos ? Sent().size() : end) - at);
    at = end == std::string::npos ? end : Sent().find('x', end);
  }
  EXPECT_EQ(runs, (std::vector<size_t>{longest, longest, 10}));
  EXPECT_NE(Sent().find("after"), std::string::npos);
}

// A page of ANSI art counts its lines as a page of text does, so that
// none scrolls off before the pause.
TEST_F(TextFileTest, AnsiLinesCountTowardsThePage) {
  WriteFile("F", Lines(21, "\x1b[1;33mart ") + "after the page\r\n");
  Type("\r", 1);
  ShowTextFile("F", kestrel::Pause::None);
  EXPECT_EQ(Count("to Exit"), 1);
  EXPECT_LT(Sent().find("to Exit"), Sent().find("after the page"));
}

TEST_F(TextFileTest, ExitAtThePagePromptStopsTheFile) {
  for (const char* key : {"e", "E"}) {
    WriteFile("F", Lines(50));
    sim.line.ClearSent();
    Type(key, 1);
    ShowTextFile("F", kestrel::Pause::None);
    EXPECT_EQ(Sent().find("line 22"), std::string::npos) << key;
    EXPECT_EQ(Count("to Exit"), 1);
  }
}

TEST_F(TextFileTest, AnsiPromptsOnRowTwentyThreeAndWipeThemselves) {
  WriteFile("F", Lines(21));
  Type("x", 1);
  ShowTextFile("F", kestrel::Pause::None);
  // The page prompt, then its 65-blank wipe from column 7 to 71.
  EXPECT_NE(Sent().find("\x1b[23;1f"), std::string::npos);
  EXPECT_NE(Sent().find("\x1b[23;7f\x1b[1;31;40m" + std::string(65, ' ')), std::string::npos);
}

TEST_F(TextFileTest, PressEnterBlinksEnterAndRestoresTheCursor) {
  call->ConsoleState.CursorRow = 5;
  call->ConsoleState.CursorCol = 1;
  Type("\r", 1);
  PressEnter();
  EXPECT_NE(Sent().find("\x1b[23;1f\x1b[1;31;40m" + std::string(27, ' ') + "Press <\x1b[5;37;40mENTER"),
            std::string::npos)
      << Visible(Sent());
  EXPECT_EQ(caller->RowTrimmed(23), "");  // wiped
  EXPECT_EQ(call->ConsoleState.CursorRow, 6);
  EXPECT_EQ(call->ConsoleState.CursorCol, 1);
  EXPECT_EQ(call->ConsoleState.LastAnswer, "");
}

TEST_F(TextFileTest, PlainCallerPausesOnTheNextLine) {
  Remote(false);
  Type("k", 1);
  PressEnter();
  EXPECT_NE(Sent().find(std::string(27, ' ') + "Press <ENTER> to Continue\r\n"), std::string::npos);
  EXPECT_EQ(call->ConsoleState.LastAnswer, "k");
}

TEST_F(TextFileTest, AnsiLinesPassThroughUntouched) {
  std::string art = "\x1b[1;33mYellow art";           // starts with a sequence: one line
  std::string cont = "Part one \x1b[1;34m";           // escape near its end: continued
  std::string next = "\x1b[0mand two";
  WriteFile("A", art + "\r\n" + cont + "\r\n" + next + "\r\n" + "{gold{ rest\r\n");
  ShowTextFile("A", kestrel::Pause::None);
  EXPECT_NE(Sent().find(art + std::string(1, '\0') + "\r\n"), std::string::npos);
  EXPECT_NE(Sent().find(cont + std::string(1, '\0') + next), std::string::npos);
  EXPECT_EQ(caller->RowTrimmed(1), "Yellow art");
  EXPECT_EQ(caller->RowTrimmed(2), "Part one and two");
  // The PC screen gets the ANSI line through the console driver.
  EXPECT_EQ(ScreenRow(1).substr(0, 10), "Yellow art");
  EXPECT_EQ(Cell(1, 1).attr, 14);
  // A plain line's colour codes are interpreted.
  EXPECT_EQ(caller->RowTrimmed(3), "gold rest");
  EXPECT_EQ(caller->At(3, 1).fg, 14);
  EXPECT_EQ(caller->At(3, 6).fg, 15);
}

TEST_F(TextFileTest, LinesEndingInLfOrCrAlone) {
  WriteFile("U", "one\ntwo\rthree");
  ShowTextFile("U", kestrel::Pause::None);
  EXPECT_EQ(caller->RowTrimmed(1), "one");
  EXPECT_EQ(caller->RowTrimmed(2), "two");
  EXPECT_EQ(caller->RowTrimmed(3), "three");
}

}  // namespace
