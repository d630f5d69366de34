// Framed boxes on both screens, and block letters on the PC screen only.
#include <algorithm>
#include <string>

#include "kestrel/boxes.h"
#include "kestrel_private/console.h"
#include "kestrel_private/font8x8.h"
#include "kestrel_private/host.h"
#include "kestrel/state.h"

namespace kestrel {
namespace {

// CP437 codes for one border style, held unsigned because they lie above 127. FrameFor fills the
// fields by position, so their order here must match its lists. The last two are the junctions
// that bracket a title in the top edge.
struct FrameChars {
  unsigned char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal, titleLeft,
      titleRight;
};

FrameChars FrameFor(Border style) {
  switch (style) {
    case Border::Single: return {218, 191, 192, 217, 179, 196, 180, 195};
    case Border::Double: return {201, 187, 200, 188, 186, 205, 181, 198};
    case Border::DoubleSides: return {214, 183, 211, 189, 186, 196, 180, 195};
    case Border::DoubleTopBottom: return {213, 184, 212, 190, 179, 205, 181, 198};
    default: return {32, 32, 32, 32, 32, 32, 32, 32};
  }
}

// A count below zero gives an empty string; without the clamp the cast to size_t would ask for a
// huge one.
std::string Repeat(unsigned char ch, int count) {
  return std::string(static_cast<size_t>(std::max(count, 0)), static_cast<char>(ch));
}

std::string Char(unsigned char ch) { return std::string(1, static_cast<char>(ch)); }

// A frame's top or bottom edge: built in one string, not added up.
std::string Edge(unsigned char first, unsigned char middle, int count, unsigned char last) {
  std::string edge;
  edge.reserve(static_cast<size_t>(std::max(count, 0)) + 2);
  edge.push_back(static_cast<char>(first));
  edge.append(static_cast<size_t>(std::max(count, 0)), static_cast<char>(middle));
  edge.push_back(static_cast<char>(last));
  return edge;
}

void Put(std::string_view text, int fg, int bg, int row, int col) {
  MarkupPrint(text, {.fg = fg, .bg = bg, .row = row, .col = col});
}

// Cell data, not display text: a fill or a shadow holding two colour-code
// characters must still come out cell for cell.
void PutRaw(const std::string& text, int fg, int bg, int row, int col) {
  MarkupPrint(text, {.fg = fg, .bg = bg, .row = row, .col = col, .raw = true});
}

// Reprints the PC screen's cells (row, fromCol..toCol) darker on black.
void Shadow(int row, int fromCol, int toCol) {
  if (row > pc::PcScreen::kRows) return;
  toCol = std::min(toCol, pc::PcScreen::kCols);
  if (fromCol > toCol) return;
  std::string text;
  int colour = 8;
  for (int c = fromCol; c <= toCol; ++c) {
    pc::Cell cell = Host().Screen().Read(row, c);
    text.push_back(static_cast<char>(cell.ch));
    // Bright colours drop to their dark form and dark ones become grey: 15 gives 7, while 7 gives
    // -1 and so 8.
    colour = (cell.attr & 15) - 8;
    if (colour < 1) colour = 8;
  }
  PutRaw(text, colour, 0, row, fromCol);
}

}  // namespace

void DrawBox(const Box& box) {
  // The names bind to Box's fields by position: a field added to Box or moved in it must be
  // matched here.
  const auto& [top, left, bottom, right, style, frameFg, frameBg, fillFg, fillBg, fillChar, shadow,
               title] = box;
  const FrameChars f = FrameFor(style);
  const int inner = std::max(right - left - 1, 0);
  // Both fill colours 0 mean no fill: the inside keeps what the screens showed.
  const bool fill = fillFg != 0 || fillBg != 0;

  if (title.empty()) {
    Put(Edge(f.topLeft, f.horizontal, inner, f.topRight), frameFg, frameBg, top, left);
  } else {
    const std::string t = Char(f.titleLeft) + " " + title + " " + Char(f.titleRight);
    // The title's text takes its length plus four cells. With left 20 and right 60, inner is 39;
    // "Menu" takes 8, which leaves 31: 15 cells before it and 16 after, the odd one going to the
    // right.
    const int spare = inner - static_cast<int>(t.size());
    const int pad = spare / 2;
    Put(Char(f.topLeft) + Repeat(f.horizontal, pad) + t, frameFg, frameBg, top, left);
    // Row and column 0 go on from the cursor, straight after the title.
    Put(Repeat(f.horizontal, spare % 2 != 0 ? pad + 1 : pad) + Char(f.topRight), frameFg,
        frameBg, 0, 0);
  }

  for (int r = top + 1; r <= bottom - 1; ++r) {
    Put(Char(f.vertical), frameFg, frameBg, r, left);
    if (fill) PutRaw(Repeat(static_cast<unsigned char>(fillChar), inner), fillFg, fillBg, 0, 0);
    // Placed by column, since without a fill the cursor still stands beside the left side.
    Put(Char(f.vertical), frameFg, frameBg, r, right);
    if (shadow) Shadow(r, right + 1, right + 2);
  }

  Put(Edge(f.bottomLeft, f.horizontal, inner, f.bottomRight), frameFg, frameBg, bottom, left);

  // The shadow is two cells wide and falls down and to the right, so the row under the box starts
  // two columns in from its left edge.
  if (shadow) {
    Shadow(bottom, right + 1, right + 2);
    Shadow(bottom + 1, left + 2, right + 2);
  }

  if (fill) Host().Screen().SetColour(fillFg, fillBg);
}

// Writes only the dots that are set, straight to the PC screen's cells, so what lies between them
// stays. Each character takes 8 columns: with col 10 the second starts at 18. One without a glyph
// is skipped but keeps its space.
void BigText(const std::string& text, const std::string& fillText, int row, int col,
             int attribute) {
  if (text.empty()) return;
  const uint8_t fillCh = fillText.empty() ? 219 : static_cast<uint8_t>(fillText[0]);
  const uint8_t attr = static_cast<uint8_t>(attribute);
  pc::PcScreen& screen = Host().Screen();
  for (int k = 0; k < 8; ++k) {
    for (size_t i = 0; i < text.size(); ++i) {
      const Glyph8x8* glyph = FontGlyph(static_cast<unsigned char>(text[i]));
      if (glyph == nullptr) continue;
      const uint8_t bits = (*glyph)[k];
      for (int b = 0; b < 8; ++b) {
        if (bits & (0x80 >> b)) {
          screen.WriteCell(row + k, col + 8 * static_cast<int>(i) + b, fillCh, attr);
        }
      }
    }
  }
}

// The PC attribute byte, background in the high four bits: 15 on 1 gives 31. Only bg is masked, so
// fg must be within 0..15 to leave the background alone.
int AttrByte(int fg, int bg) { return fg + 16 * (bg & 15); }

// The same glyphs as text: eight strings, one for each dot row, 8 characters to a letter. Empty
// text gives eight empty strings, and a character without a glyph stays blank.
std::vector<std::string> BlockLetters(const std::string& text, char dot) {
  std::vector<std::string> lines(8, std::string(8 * text.size(), ' '));
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph8x8* glyph = FontGlyph(static_cast<unsigned char>(text[i]));
    if (glyph == nullptr) continue;
    for (int k = 0; k < 8; ++k)
      for (int b = 0; b < 8; ++b)
        if ((*glyph)[k] & (0x80 >> b)) lines[k][8 * i + b] = dot;
  }
  return lines;
}

}  // namespace kestrel
