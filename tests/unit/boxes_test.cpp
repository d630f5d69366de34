// Framed boxes on both screens, block letters on the PC screen, the font.
#include <algorithm>
#include <bit>
#include <string>

#include "kestrel/boxes.h"
#include "kestrel/console.h"
#include "kestrel_private/font8x8.h"
#include "kestrel/testkit/door_test.h"

namespace {

using pc::PcScreen;
using kestrel::testkit::DoorTest;
using kestrel::testkit::Visible;

// Draws frames, fills, shadows and block letters, then compares cells of the PC screen with what
// the caller's terminal shows. A test puts known cells on the PC screen, calls the drawing
// function, drains the line so that the caller has caught up, and checks characters and colours on
// both sides. Rows and columns count from 1, while the strings taken from a screen count from 0.
// The font is tested as well, since the big-text tests work out their expected dots from it.
std::string Rep(unsigned char ch, int n) { return std::string(n, static_cast<char>(ch)); }
std::string Ch(unsigned char ch) { return std::string(1, static_cast<char>(ch)); }

class BoxesTest : public DoorTest {
 protected:
  // Writes straight to the PC screen, so the caller does not see these cells unless the code under
  // test sends them.
  void Fill(int row, int fromCol, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i)
      sim.screen.WriteCell(row, fromCol + static_cast<int>(i), static_cast<uint8_t>(text[i]),
                           attr);
  }
  // Checks the characters as one string and then each cell's attribute, so one wrong colour is
  // reported with its column. The attribute is background times 16 plus foreground: 0x1F is 15 on
  // 1.
  void ExpectPcRow(int row, int fromCol, const std::string& text, uint8_t attr) {
    EXPECT_EQ(Visible(ScreenRow(row).substr(fromCol - 1, text.size())), Visible(text))
        << "row " << row;
    for (size_t i = 0; i < text.size(); ++i)
      EXPECT_EQ(Cell(row, fromCol + static_cast<int>(i)).attr, attr)
          << "row " << row << " col " << fromCol + i;
  }
  // As ExpectPcRow, but the terminal keeps foreground and background apart, so they are passed as
  // two numbers.
  void ExpectCallerRow(int row, int fromCol, const std::string& text, int fg, int bg) {
    EXPECT_EQ(Visible(caller->Row(row).substr(fromCol - 1, text.size())), Visible(text))
        << "caller row " << row;
    for (size_t i = 0; i < text.size(); ++i) {
      auto cell = caller->At(row, fromCol + static_cast<int>(i));
      EXPECT_EQ(cell.fg, fg) << "caller row " << row << " col " << fromCol + i;
      EXPECT_EQ(cell.bg, bg) << "caller row " << row << " col " << fromCol + i;
    }
  }
};

TEST_F(BoxesTest, TitledStyle4FrameOnBothScreensWithInteriorUntouched) {
  Remote();
  // A mark inside the coming frame, on the PC screen alone. It must survive there, and the
  // caller's interior must stay blank.
  sim.screen.WriteCell(5, 5, 'x', 0x07);
  kestrel::DrawBox(1, 1, 22, 75, 4, 7, 1, 0, 0, 0, 0, "Reelvault");
  sim.line.Drain();

  // W = 73, T = 13: 30 horizontals either side.
  const std::string t = Ch(181) + " Reelvault " + Ch(198);
  // One corner, 30 horizontals and the 13 characters of the title make 44, which is why the second
  // print below starts at column 45.
  const std::string topLeftPart = Ch(213) + Rep(205, 30) + t;
  const std::string topRightPart = Rep(205, 30) + Ch(184);
  const std::string top = topLeftPart + topRightPart;
  const std::string bottom = Ch(212) + Rep(205, 73) + Ch(190);

  // Colour 7 is shown as 15: white on blue.
  ExpectPcRow(1, 1, top, 0x1F);
  ExpectPcRow(22, 1, bottom, 0x1F);
  ExpectCallerRow(1, 1, top, 15, 1);
  ExpectCallerRow(22, 1, bottom, 15, 1);
  for (int r = 2; r <= 21; ++r) {
    ExpectPcRow(r, 1, Ch(179), 0x1F);
    ExpectPcRow(r, 75, Ch(179), 0x1F);
    ExpectCallerRow(r, 1, Ch(179), 15, 1);
    ExpectCallerRow(r, 75, Ch(179), 15, 1);
    EXPECT_EQ(caller->Row(r).substr(1, 73), std::string(73, ' ')) << "caller row " << r;
  }
  EXPECT_EQ(Cell(5, 5), (pc::Cell{'x', 0x07}));
  EXPECT_EQ(Cell(3, 40), (pc::Cell{' ', 0x07}));
  EXPECT_EQ(Cell(1, 76), (pc::Cell{' ', 0x07}));

  // The top edge goes out as two prints, the second at the tracked column.
  const std::string colour = "\x1b[1;37;44m";
  // Each print carries its own position and colour. After the top edge a row is sent as its left
  // and right edge only, so nothing is printed over the interior.
  const std::string expected = "\x1b[1;1f" + colour + topLeftPart + "\x1b[1;45f" + colour +
                               topRightPart + "\x1b[2;1f" + colour + Ch(179) + "\x1b[2;75f" +
                               colour + Ch(179) + "\x1b[3;1f";
  EXPECT_EQ(Visible(Sent().substr(0, expected.size())), Visible(expected));
}

// The horizontals left over beside the title are split in two, and an odd one goes to the right.
// With right at 32, W is 21 and the title takes 9, leaving 12 as 6 and 6; with right at 31, W is
// 20 and the 11 left over become 5 and 6. Style 7 draws its frame and title ends in blanks.
TEST_F(BoxesTest, FrameStylesAndTitlePadding) {
  struct Case {
    int style;
    unsigned char tl, tr, bl, br, v, h, lt, rt;
    int right, leftPad, rightPad;  // left is 10
  };
  const Case cases[] = {
      // The wider box first: the caller's screen is not cleared between cases.
      {2, 201, 187, 200, 188, 186, 205, 181, 198, 32, 6, 6},  // W 21, T 9: even spare
      {1, 218, 191, 192, 217, 179, 196, 180, 195, 31, 5, 6},  // W 20: odd spare
      {3, 214, 183, 211, 189, 186, 196, 180, 195, 31, 5, 6},
      {4, 213, 184, 212, 190, 179, 205, 181, 198, 31, 5, 6},
      {7, 32, 32, 32, 32, 32, 32, 32, 32, 31, 5, 6},
  };
  Remote();
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    // A new PC screen for each case; the caller's terminal keeps the previous box.
    sim.screen = PcScreen();
    kestrel::DrawBox(2, 10, 4, c.right, c.style, 14, 0, 0, 0, 0, 0, "FILES");
    sim.line.Drain();
    // The interior width is right - left - 1, with left fixed at 10.
    const int w = c.right - 11;
    const std::string top = Ch(c.tl) + Rep(c.h, c.leftPad) + Ch(c.lt) + " FILES " + Ch(c.rt) +
                            Rep(c.h, c.rightPad) + Ch(c.tr);
    const std::string mid = Ch(c.v) + std::string(w, ' ') + Ch(c.v);
    const std::string bottom = Ch(c.bl) + Rep(c.h, w) + Ch(c.br);
    ExpectPcRow(2, 10, top, 0x0E);
    ExpectCallerRow(2, 10, top, 14, 0);
    EXPECT_EQ(Visible(ScreenRow(3).substr(9, mid.size())), Visible(mid));
    ExpectCallerRow(3, 10, Ch(c.v), 14, 0);
    ExpectCallerRow(3, c.right, Ch(c.v), 14, 0);
    // This depends on the order of the cases: a box ending at column 31 drawn first would leave
    // its right edge inside the interior of the one ending at 32.
    EXPECT_EQ(caller->Row(3).substr(10, w), std::string(w, ' '));
    ExpectPcRow(4, 10, bottom, 0x0E);
    ExpectCallerRow(4, 10, bottom, 14, 0);
  }
}

TEST_F(BoxesTest, FilledInteriorIsCellForCellAndLeavesTheFillColour) {
  Remote();
  // Black on red still counts as a fill; "~" is a colour code and must not
  // be taken as one.
  kestrel::DrawBox(5, 5, 8, 14, 1, 15, 0, 0, 4, '~', 0, "");
  sim.line.Drain();
  for (int r = 6; r <= 7; ++r) {
    // Columns 6 to 13 are the interior of a box from 5 to 14. Had "~" been read as a colour code,
    // characters would be missing here.
    ExpectPcRow(r, 6, std::string(8, '~'), 0x40);
    ExpectCallerRow(r, 6, std::string(8, '~'), 0, 4);
    ExpectPcRow(r, 14, Ch(179), 0x0F);
  }
  // The screen's current attribute stays that of the fill, not that of the frame, once DrawBox has
  // returned.
  EXPECT_EQ(sim.screen.Attribute(), PcScreen::MakeAttr(0, 4));
}

// A shadow cell keeps its character, loses its background and has 8 taken from its foreground; a
// result below 1 becomes 8. The cells must be on the PC screen before DrawBox runs, because the
// shadow is made from what it finds there. The caller never had these cells, so seeing them there
// shows that they were sent.
TEST_F(BoxesTest, ShadowReprintsScreenCellsDarkerOnBlackUpToColumn80) {
  Remote();
  // What lies beside and below the box before it is drawn.
  sim.screen.WriteCell(3, 80, 'q', 0x07);  // beside the top edge: no shadow there
  sim.screen.WriteCell(4, 80, 'a', 0x1E);  // 14 -> 6
  sim.screen.WriteCell(5, 80, 'b', 0x03);  // 3 -> below 1 -> 8
  sim.screen.WriteCell(6, 80, 'c', 0x78);  // 8 -> 0 -> 8
  sim.screen.WriteCell(7, 80, 'd', 0x09);  // 9 -> 1
  sim.screen.WriteCell(8, 80, 'e', 0x0C);  // 12 -> 4
  // The bottom stretch takes the colour of its last cell (13 -> 5); its
  // colour-code characters are cells, not codes.
  const std::string below = "@shadow|text|here@~";
  // The first 18 characters fill columns 62 to 79 in colour 15, which alone would darken to 7. The
  // 19th, at column 80, has colour 13, so a whole row in 5 proves that the last cell decides.
  Fill(9, 62, below.substr(0, 18), 0x1F);
  sim.screen.WriteCell(9, 80, '~', 0x0D);

  kestrel::DrawBox(3, 60, 8, 79, 1, 14, 1, 0, 0, 0, 1, "");
  sim.line.Drain();

  struct Side { int row; char ch; int colour; };
  const Side side[] = {{4, 'a', 6}, {5, 'b', 8}, {6, 'c', 8}, {7, 'd', 1}, {8, 'e', 4}};
  for (const Side& s : side) {
    ExpectPcRow(s.row, 80, std::string(1, s.ch), static_cast<uint8_t>(s.colour));
    ExpectCallerRow(s.row, 80, std::string(1, s.ch), s.colour, 0);
    // The frame's own right edge is at column 79, with the corner 217 on the last row.
    ExpectPcRow(s.row, 79, Ch(s.row == 8 ? 217 : 179), 0x1E);
  }
  EXPECT_EQ(Cell(3, 80), (pc::Cell{'q', 0x07}));
  ExpectPcRow(9, 62, below, 0x05);
  ExpectCallerRow(9, 62, below, 5, 0);
  // The bottom shadow starts two columns right of the box's left edge at 60, so column 61 is left
  // alone.
  EXPECT_EQ(Cell(9, 61), (pc::Cell{' ', 0x07}));
}

// With the right edge at column 80 there is no column left for a side shadow, and it must not fall
// on the edge itself. The bottom shadow still runs from column 52 to 80, 29 cells, with colour 10
// darkened to 2.
TEST_F(BoxesTest, BoxAtColumn80KeepsItsRightEdge) {
  Remote();
  Fill(16, 52, std::string(29, 'z'), 0x0A);
  kestrel::DrawBox(12, 50, 15, 80, 2, 10, 0, 0, 0, 0, 1, "");
  sim.line.Drain();
  const unsigned char edge[] = {187, 186, 186, 188};
  for (int r = 12; r <= 15; ++r) {
    ExpectPcRow(r, 80, Ch(edge[r - 12]), 0x0A);
    ExpectCallerRow(r, 80, Ch(edge[r - 12]), 10, 0);
  }
  ExpectPcRow(16, 52, std::string(29, 'z'), 0x02);
  ExpectCallerRow(16, 52, std::string(29, 'z'), 2, 0);
}

class BigTextTest : public DoorTest {
 protected:
  // Dots cover the whole PC screen so that any cell written by mistake shows, even one written as
  // a blank. The base SetUp has to run first, since it prepares the call that Remote works on.
  void SetUp() override {
    DoorTest::SetUp();
    Remote();
    for (int r = 1; r <= PcScreen::kRows; ++r)
      for (int c = 1; c <= PcScreen::kCols; ++c) sim.screen.WriteCell(r, c, '.', 0x07);
  }
  // Tells whether the font lights screen cell (r, c) when text starts at (row, col). Each
  // character is 8 by 8 and the highest bit is the leftmost dot. For "ERROR!" at column 15, column
  // 57 is 42 to the right: character 5, the "!", and bit 0x80 >> 2. A character without a glyph
  // lights nothing.
  bool Lit(const std::string& text, int row, int col, int r, int c) {
    if (r < row || r > row + 7 || c < col || c >= col + 8 * static_cast<int>(text.size()))
      return false;
    // The cast keeps codes above 127, such as 0xC9, from turning negative.
    const auto* glyph = kestrel::FontGlyph(static_cast<unsigned char>(text[(c - col) / 8]));
    return glyph && ((*glyph)[r - row] & (0x80 >> ((c - col) % 8)));
  }
};

TEST_F(BigTextTest, ErrorCoversItsBlockAndLeavesUnlitCellsAlone) {
  struct Case { std::string fillText; uint8_t ch; };
  // An empty fill text gives the solid block 219; from a longer one the first character is taken.
  const Case cases[] = {{"", 219}, {"*#", '*'}};
  for (const Case& k : cases) {
    SCOPED_TRACE("fill \"" + k.fillText + "\"");
    kestrel::BigText("ERROR!", k.fillText, 8, 15, kestrel::AttrByte(12, 0));
    // Starting values outside the screen, so that the first lit cell replaces all four.
    int lit = 0, firstRow = 99, lastRow = 0, firstCol = 99, lastCol = 0;
    for (int r = 1; r <= PcScreen::kRows; ++r) {
      for (int c = 1; c <= PcScreen::kCols; ++c) {
        const bool on = Lit("ERROR!", 8, 15, r, c);
        EXPECT_EQ(Cell(r, c), on ? (pc::Cell{k.ch, 0x0C}) : (pc::Cell{'.', 0x07})) << r << "," << c;
        if (on) {
          ++lit;
          firstRow = std::min(firstRow, r), lastRow = std::max(lastRow, r);
          firstCol = std::min(firstCol, c), lastCol = std::max(lastCol, c);
        }
      }
    }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(firstRow, 8);
    EXPECT_GE(lastRow, 14);
    EXPECT_EQ(firstCol, 15);
    EXPECT_GE(lastCol, 55);  // the "!" sits in columns 55 to 62
    EXPECT_LE(lastCol, 62);
    // Puts the dots back over the block, six characters of 8 columns from 15 to 62, so that the
    // next case does not find this one's letters.
    for (int r = 8; r <= 15; ++r)
      for (int c = 15; c <= 62; ++c) sim.screen.WriteCell(r, c, '.', 0x07);
  }
  sim.line.Drain();
  // BigText draws on the PC screen alone; a remote caller gets no byte of it.
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(caller->RowTrimmed(8), "");
}

TEST_F(BigTextTest, CharacterWithoutGlyphKeepsItsPlaceAndTextStopsAtTheEdge) {
  // The literal is in pieces because a hex escape takes in every hex digit that follows: "\x01A"
  // would be the single character 0x1A.
  const std::string text = "\x01" "A\xC9" "B";
  kestrel::BigText(text, "", 3, 60, 0x1F);
  // The whole screen is compared, so a part of B carried over to the left margin would fail here.
  for (int r = 1; r <= PcScreen::kRows; ++r)
    for (int c = 1; c <= PcScreen::kCols; ++c)
      EXPECT_EQ(Cell(r, c), Lit(text, 3, 60, r, c) ? (pc::Cell{219, 0x1F}) : (pc::Cell{'.', 0x07}))
          << r << "," << c;
  // A lit in 68..75, B from column 84 is off the screen and does not wrap.
  EXPECT_TRUE(Lit(text, 3, 60, 3, 69));
  EXPECT_EQ(Cell(4, 1), (pc::Cell{'.', 0x07}));
}

// The caller's block letters are the PC screen's, dot for dot: what BigText
// lights, BlockLetters prints, and a caller sees it.
TEST_F(BigTextTest, BlockLettersForTheCallerAreTheSameDots) {
  const std::string text = "Hi\x01!";
  std::vector<std::string> lines = kestrel::BlockLetters(text, '#');
  // Stops the test on a wrong count, since the lines are indexed below.
  ASSERT_EQ(lines.size(), 8u);
  kestrel::BigText(text, "#", 1, 1, 0x07);
  for (int r = 1; r <= 8; ++r) {
    std::string lit = ScreenRow(r).substr(0, 32);
    // BlockLetters leaves unlit dots blank, while the PC screen still has the fixture's dots
    // there.
    std::replace(lit.begin(), lit.end(), '.', ' ');
    EXPECT_EQ(lines[r - 1], lit) << "row " << r;
  }
  EXPECT_EQ(lines[0].substr(16, 8), "        ") << "no glyph: blanks in its place";
  // BigText reached only the PC screen, so the lines are printed for the caller in rows 10 to 17
  // from column 5.
  for (int r = 0; r < 8; ++r)
    kestrel::MarkupPrint(lines[r], 14, 1, 0, 0, 10 + r, 5, 0, 0, 0);
  EXPECT_EQ(caller->Row(10).substr(4, 32), lines[0]);
  EXPECT_EQ(caller->Row(17).substr(4, 32), lines[7]);
  // find counts from 0, so the offset is added to the starting column 5.
  EXPECT_EQ(caller->At(10, 5 + lines[0].find('#')).fg, 14);
}

// Worked numbers: 14 on 1 is 14 + 16 = 30, and 15 on 7 is 15 + 112 = 127. A background of 17
// counts as 1, giving 3 + 16 = 19 instead of a value too large for a byte.
TEST(AttrByte, ForegroundPlusSixteenTimesBackgroundLowNibble) {
  EXPECT_EQ(kestrel::AttrByte(12, 0), 12);
  EXPECT_EQ(kestrel::AttrByte(14, 1), 30);
  EXPECT_EQ(kestrel::AttrByte(15, 7), 127);
  EXPECT_EQ(kestrel::AttrByte(3, 17), 19);
}

// The font covers codes 32 to 126, and FontGlyph returns null outside them, so its result has to
// be tested before use. The blank does have a glyph, one with no dots lit.
TEST(Font8x8, EveryPrintableCharacterHasAVisibleGlyphAndBlankIsEmpty) {
  for (int ch = 32; ch <= 126; ++ch) {
    const auto* glyph = kestrel::FontGlyph(static_cast<unsigned char>(ch));
    ASSERT_NE(glyph, nullptr) << ch;
    int pixels = 0;
    for (uint8_t row : *glyph) pixels += std::popcount(row);
    if (ch == 32) EXPECT_EQ(pixels, 0);
    else EXPECT_GT(pixels, 0) << "character " << ch;
  }
  EXPECT_EQ(kestrel::FontGlyph(31), nullptr);
  EXPECT_EQ(kestrel::FontGlyph(127), nullptr);
  EXPECT_EQ(kestrel::FontGlyph(200), nullptr);
}

}  // namespace
