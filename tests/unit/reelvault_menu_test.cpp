// The title screen and the main menu, as the caller and the sysop see them.
#include <gtest/gtest.h>

#include <set>

#include "reelvault_fixture.h"

namespace {

using reelvaulttest::ArchiveTest;
using reelvaulttest::kStopped;
using kestrel::testkit::Visible;

// Draws the title and runs the main menu, then compares cells of the caller's screen and of the PC
// screen with fixed characters and colours. The tests share this body, which puts the title up
// before the menu starts. Each run is ended by the stop key a second or more after the last
// answer, so the screen can be read as the menu or the help page left it. Rows and columns count
// from 1. Counting repeated text in the bytes sent tells a full redraw from a mere reprint of the
// menu.
void TitleAndMenu(reelvault::Visit& visit) {
  reelvault::DrawTitleScreen(visit.call);
  reelvault::RunMainMenu(visit);
}

class MenuTest : public ArchiveTest {};

TEST_F(MenuTest, TitleScreenFrameVersionBarAndCassette) {
  Remote();
  // Nothing has been typed, so the stop key comes one second into the run and the first screen is
  // what gets checked.
  StopAfterAnswers(1);
  ASSERT_EQ(Run(TitleAndMenu), kStopped);

  // The frame: single verticals, double horizontals, white on blue.
  EXPECT_EQ(caller->At(1, 1).ch, 0xD5u);
  EXPECT_EQ(caller->At(1, 75).ch, 0xB8u);
  EXPECT_EQ(caller->At(22, 1).ch, 0xD4u);
  EXPECT_EQ(caller->At(12, 75).ch, 0xB3u);
  EXPECT_EQ(caller->At(12, 75).bg, 1);
  // The frame's sides are at columns 1 and 75, which leaves 73 cells from 2 to 74.
  for (int row : {2, 3, 4, 13, 14, 21})
    EXPECT_EQ(CallerText(row, 2, 73), std::string(73, ' ')) << "row " << row;

  // Version bar: blue on cyan, columns 9 to 69.
  EXPECT_EQ(CallerText(5, 9, 61), std::string(26, ' ') + " Ver 4.1" + std::string(27, ' '));
  EXPECT_EQ(caller->At(5, 9).bg, 3);
  EXPECT_EQ(caller->At(5, 69).bg, 3);
  // The version text begins at 9 + 26 = 35 with a blank, so 36 is its first visible letter.
  EXPECT_EQ(caller->At(5, 36).fg, 1);
  EXPECT_EQ(caller->At(5, 70).bg, 0);

  // The cassette's frame from column 39 to 69.
  EXPECT_EQ(caller->At(6, 39).ch, 0xC9u);
  EXPECT_EQ(CallerText(6, 40, 29), std::string(29, '\xCD'));
  EXPECT_EQ(caller->At(6, 69).ch, 0xBBu);
  for (int row = 7; row <= 11; ++row) {
    EXPECT_EQ(caller->At(row, 39).ch, 0xBAu) << "row " << row;
    EXPECT_EQ(caller->At(row, 69).ch, 0xBAu) << "row " << row;
    EXPECT_EQ(caller->At(row, 69).fg, 1) << "row " << row;
  }
  EXPECT_EQ(caller->At(12, 39).ch, 0xC8u);
  EXPECT_EQ(caller->At(12, 69).ch, 0xBCu);
  // The 20 + 1 + 8 cells fill columns 40 to 68 and put the star at 40 + 20 = 60.
  EXPECT_EQ(CallerText(7, 40, 29), std::string(20, '\xB1') + "*" + std::string(8, '\xB1'));
  EXPECT_EQ(caller->At(7, 40).fg, 11);
  EXPECT_EQ(CallerText(8, 40, 29), std::string(5, '\xDB') + " " + std::string(18, '\xDB') + " " +
                                       std::string(4, '\xDB'));
  EXPECT_EQ(caller->At(8, 40).fg, 15);
  // Only the middle of row 9 is compared here, columns 45 to 64; the PC screen check below takes
  // the row with its five cells to the left and four to the right.
  EXPECT_EQ(CallerText(9, 45, 20), " \xDF" + std::string(16, '\xDB') + "\xDF ");
  EXPECT_EQ(CallerText(10, 45, 20), std::string(20, '\xDC'));
  EXPECT_EQ(CallerText(11, 40, 29), std::string(29, '\xB1'));
  // Exact bytes on the PC screen, which mirrors the call.
  EXPECT_EQ(Visible(ScreenRow(6).substr(38, 31)),
            Visible("\xC9" + std::string(29, '\xCD') + "\xBB"));
  // The row's text counts from 0, so 38 is column 39, and 31 cells reach the right edge at 69.
  EXPECT_EQ(Visible(ScreenRow(7).substr(38, 31)),
            Visible("\xBA" + std::string(20, '\xB1') + "*" + std::string(8, '\xB1') + "\xBA"));
  EXPECT_EQ(Visible(ScreenRow(9).substr(38, 31)),
            Visible("\xBA" + std::string(5, '\xDB') + " \xDF" + std::string(16, '\xDB') + "\xDF " +
                    std::string(4, '\xDB') + "\xBA"));
  EXPECT_EQ(Visible(ScreenRow(12).substr(38, 31)),
            Visible("\xC8" + std::string(29, '\xCD') + "\xBC"));

  // The star: yellow and blinking, in the dark shade on the caller's side.
  EXPECT_EQ(caller->At(7, 60).ch, static_cast<uint32_t>('*'));
  EXPECT_TRUE(caller->At(7, 60).blink);
  EXPECT_EQ(caller->At(7, 60).fg, 6);
  EXPECT_FALSE(caller->At(7, 59).blink);
  EXPECT_EQ(Cell(7, 60).ch, '*');
  // 0x80 is the blink bit of a PC text attribute, and 14 is the bright form of 6, the colour
  // expected on the caller's side.
  EXPECT_EQ(Cell(7, 60).attr, 0x80 | 14);
  EXPECT_EQ(Cell(7, 59).attr, 11);
  EXPECT_EQ(Cell(5, 9).attr, pc::PcScreen::MakeAttr(1, 3));
}

TEST_F(MenuTest, NameArtIsSingleLineBoxDrawingWithinItsColumns) {
  Remote();
  StopAfterAnswers(1);
  ASSERT_EQ(Run(TitleAndMenu), kStopped);
  const std::set<unsigned char> singleLine{0xB3, 0xB4, 0xBF, 0xC0, 0xC1, 0xC2,
                                           0xC3, 0xC4, 0xC5, 0xD9, 0xDA};
  for (int row = 7; row <= 12; ++row) {
    int drawn = 0;
    // From inside the frame to the last column before the cassette at 39, so a stray cell beside
    // the name is looked at too.
    for (int col = 2; col <= 38; ++col) {
      unsigned char ch = Cell(row, col).ch;
      if (ch == ' ') continue;
      EXPECT_TRUE(singleLine.count(ch)) << "row " << row << " col " << col;
      EXPECT_EQ(caller->At(row, col).ch, ch);
      EXPECT_GE(col, row == 12 ? 9 : 8) << "row " << row;
      EXPECT_EQ(caller->At(row, col).fg, 1);
      ++drawn;
    }
    // Without this a row left blank would pass, as blanks are skipped above.
    EXPECT_GT(drawn, 0) << "row " << row;
  }
}

TEST_F(MenuTest, MenuLinesColoursAndPrompt) {
  Remote();
  StopAfterAnswers(1);
  ASSERT_EQ(Run(TitleAndMenu), kStopped);
  struct Line {
    int row;
    std::string label;
    int fg;
  };
  // Row minus 14 gives the choice number, so row 15 carries (1). The label starts with a blank at
  // 27, which is why its colour is read at 28.
  for (const Line& l : {Line{15, " Help With Reelvault Ver 4.1", 13},
                        Line{16, " View Files Stored On Tape", 12},
                        Line{17, " Restore Files For Download", 15},
                        Line{18, " Quit back to the bbs", 9}}) {
    EXPECT_EQ(CallerText(l.row, 24, 3), "(" + std::to_string(l.row - 14) + ")");
    EXPECT_EQ(caller->At(l.row, 24).fg, 14) << "row " << l.row;
    EXPECT_EQ(caller->At(l.row, 26).fg, 14) << "row " << l.row;
    EXPECT_EQ(CallerText(l.row, 27, l.label.size()), l.label);
    EXPECT_EQ(caller->At(l.row, 28).fg, l.fg) << "row " << l.row;
  }
  EXPECT_EQ(CallerText(20, 23, 34), "Enter your selection 1,2,3 or 4 ? ");
  EXPECT_EQ(caller->At(20, 23).fg, 14);
  // "Enter your selection " is 21 characters, so 23 + 21 = 44 is the first digit, in a colour of
  // its own.
  EXPECT_EQ(caller->At(20, 44).fg, 10);
}

TEST_F(MenuTest, WrongKeyOrEnterReprintsMenuButNotTheLogo) {
  Remote();
  Answers({"x", "\r", "5"});
  StopAfterAnswers();
  ASSERT_EQ(Run(TitleAndMenu), kStopped);
  EXPECT_EQ(Count(kestrel::ClearSequence), 1u);
  EXPECT_EQ(Count("Enter your selection "), 4u);
  EXPECT_EQ(Count("{"), 0u);
  EXPECT_EQ(Count(" Ver 4.1" + std::string(27, ' ')), 1u);  // the version bar, once
  // Count steps on by one character, so matches may overlap: a run of 54 blanks would count twice.
  // A longer run anywhere in the output would therefore push the total past four.
  EXPECT_EQ(Count(std::string(53, ' ')), 4u);                // row 19 blanked each time
  EXPECT_EQ(caller->At(7, 60).ch, static_cast<uint32_t>('*'));
  EXPECT_EQ(caller->At(12, 39).ch, 0xC8u);
}

TEST_F(MenuTest, HelpActsAtOnceWithoutEnter) {
  Remote();
  WriteFile("HELP.INF", "Pick 2 to browse the tapes.\r\n");
  Answers({"1"});
  StopAfterAnswers();
  ASSERT_EQ(Run(TitleAndMenu), kStopped);
  EXPECT_EQ(caller->RowTrimmed(1), "Pick 2 to browse the tapes.");
  EXPECT_EQ(CallerText(23, 28, 25), "Press <ENTER> to Continue");
}

TEST_F(MenuTest, ReturnFromHelpRedrawsTheWholeTitle) {
  Remote();
  WriteFile("HELP.INF", "Pick 2 to browse the tapes.\r\n");
  Answers({"1", "\r"});
  StopAfterAnswers();
  ASSERT_EQ(Run(TitleAndMenu), kStopped);
  EXPECT_EQ(Count(kestrel::ClearSequence), 3u);  // title, help, title
  EXPECT_EQ(caller->At(1, 1).ch, 0xD5u);
  EXPECT_EQ(caller->At(7, 60).ch, static_cast<uint32_t>('*'));
  EXPECT_EQ(CallerText(20, 23, 34), "Enter your selection 1,2,3 or 4 ? ");
}

TEST_F(MenuTest, MissingHelpFileSaysSoAndPauses) {
  Remote();
  // No HELP.INF is written, so the message takes its place. The pause must still come, to hold the
  // message on the screen until the caller answers.
  Answers({"1"});
  StopAfterAnswers();
  ASSERT_EQ(Run(TitleAndMenu), kStopped);
  EXPECT_EQ(Count("File not found!"), 1u);
  EXPECT_EQ(Count("Press <"), 1u);
}

}  // namespace
