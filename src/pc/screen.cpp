/*
 * Keeps a text screen's cells, colour, cursor and scrolling window, and offers two ways of writing
 * to it. Print takes CR as a whole new line, while DosWrite acts as a console driver, with CR and
 * LF apart and escape sequences gathered by a small state machine and carried out by AnsiFinal.
 * Both use PutChar and NewLine, so they share one cursor, attribute and window. Changes to cells
 * or cursor raise the version through Touch.
 */
#include "pc/screen.h"

#include <algorithm>
#include <cstdlib>

namespace pc {

namespace {
// ANSI colour order (black red green yellow blue magenta cyan white) to PC order.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

PcScreen::PcScreen() { cells_.fill(Cell{' ', 0x07}); }

uint8_t PcScreen::MakeAttr(int fg, int bg) {
  bool blink = fg >= 16;
  // Bit 7 is blink, which leaves the background three bits: fg 30 on bg 1 is 14 | 10h | 80h = 9Eh.
  return static_cast<uint8_t>((fg & 15) | ((bg & 7) << 4) | (blink ? 0x80 : 0));
}

void PcScreen::SetColour(int fg, int bg) { attr_ = MakeAttr(fg, bg); }

void PcScreen::SetWindow(int top, int bottom) {
  top = std::clamp(top, 1, kRows);
  // Clamped against the adjusted top, so the window has at least one row.
  bottom = std::clamp(bottom, top, kRows);
  top_ = top;
  bottom_ = bottom;
  row_ = top_;
  col_ = 1;
  Touch();
}

void PcScreen::Locate(int row, int col) {
  // The limits are the screen's, not the window's, so rows outside the window can be reached. A
  // pending wrap is dropped, as the column ends up at 80 or less.
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  Touch();
}

void PcScreen::ShowCursor(bool visible) {
  cursorVisible_ = visible;
  Touch();
}

void PcScreen::ScrollWindow() {
  // Goes from the top down, so each row is copied before it is overwritten.
  for (int r = top_; r < bottom_; ++r)
    for (int c = 1; c <= kCols; ++c) At(r, c) = At(r + 1, c);
  for (int c = 1; c <= kCols; ++c) At(bottom_, c) = Cell{' ', attr_};
  Touch();
}

void PcScreen::NewLine() {
  col_ = 1;
  if (row_ >= bottom_) {
    // A cursor below the window does not scroll it: from row 25 with a window ending at 23, it
    // just returns to row 23.
    if (row_ == bottom_) ScrollWindow();
    row_ = bottom_;
  } else {
    ++row_;
  }
  Touch();
}

// A character at column 80 leaves the cursor pending past the edge; the
// next character wraps. So a text that ends in the last column of the
// window's bottom row does not scroll it.
void PcScreen::PutChar(uint8_t ch) {
  if (col_ > kCols) NewLine();
  At(row_, col_) = Cell{ch, attr_};
  ++col_;
  Touch();
}

void PcScreen::Print(std::string_view text) {
  for (unsigned char ch : text) {
    switch (ch) {
      case 7: Bell(); break;
      case 13: NewLine(); break;
      // LF has no case of its own here and is drawn as a glyph.
      default: PutChar(ch); break;
    }
  }
}

void PcScreen::Clear() {
  for (int r = top_; r <= bottom_; ++r)
    for (int c = 1; c <= kCols; ++c) At(r, c) = Cell{' ', attr_};
  row_ = top_;
  col_ = 1;
  Touch();
}

Cell PcScreen::Read(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return Cell{};
  return cells_[(row - 1) * kCols + (col - 1)];
}

void PcScreen::WriteCell(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  At(row, col) = Cell{ch, attr};
  Touch();
}

std::string PcScreen::RowText(int row) const {
  std::string s;
  for (int c = 1; c <= kCols; ++c) s.push_back(static_cast<char>(Read(row, c).ch));
  return s;
}

void PcScreen::DosWrite(std::string_view bytes) {
  for (unsigned char ch : bytes) {
    // The state outlives the call, so a sequence may be split between two writes.
    switch (esc_) {
      case Esc::None:
        switch (ch) {
          case 27: esc_ = Esc::Escape; break;
          case 7: Bell(); break;
          case 8:
            // From the pending column 81 this steps back onto column 80. Nothing is erased.
            if (col_ > 1) col_ = std::min(col_, kCols + 1) - 1;
            break;
          case 9:
            // Writes at least one blank, then goes on to the next stop: from column 1 to 9. It
            // overwrites what was there and stops at the right edge.
            do PutChar(' ');
            while ((col_ - 1) % 8 != 0 && col_ <= kCols);
            break;
          case 10: {
            // NewLine resets the column, but a bare LF must keep it.
            int col = col_;
            NewLine();
            col_ = col;
            break;
          }
          case 13: col_ = 1; break;
          default: PutChar(ch); break;
        }
        break;
      case Esc::Escape:
        if (ch == '[') {
          esc_ = Esc::Csi;
          paramLen_ = 0;
        } else {
          // Other escapes are not supported: the byte after ESC is swallowed with it.
          esc_ = Esc::None;
        }
        break;
      case Esc::Csi:
        if ((ch >= '0' && ch <= '9') || ch == ';' || ch == '?' || ch == '=') {
          // Parameters beyond 31 bytes are dropped, which leaves room for the closing 0; the
          // sequence is still read to its final byte.
          if (paramLen_ < sizeof(params_) - 1) params_[paramLen_++] = static_cast<char>(ch);
        } else {
          params_[paramLen_] = 0;
          esc_ = Esc::None;
          AnsiFinal(static_cast<char>(ch));
        }
        break;
    }
  }
  Touch();
}

void PcScreen::AnsiFinal(char final) {
  int args[8] = {};
  int count = 0;
  bool any = false;
  for (std::string_view::size_type i = 0; i < paramLen_; ++i) {
    char c = params_[i];
    if (c >= '0' && c <= '9') {
      // Saturated: no screen distance or attribute needs more digits.
      if (count < 8) args[count] = std::min(9999, args[count] * 10 + (c - '0'));
      any = true;
    } else if (c == ';') {
      if (count < 8) ++count;
    }
  }
  // Turns separators into a number of arguments: "5;10" has one semicolon and two arguments. The
  // count can reach 9, one more than args holds.
  if (any || paramLen_ > 0) ++count;
  // Zero and missing both mean the default, so ESC[;5H goes to row 1, column 5.
  auto arg = [&](int i, int dflt) { return i < count && args[i] > 0 ? args[i] : dflt; };
  int col = std::min(col_, kCols);
  switch (final) {
    case 'H':
    case 'f':
      // Positions address the whole screen, whereas A and B below are bounded by the window.
      row_ = std::clamp(arg(0, 1), 1, kRows);
      col_ = std::clamp(arg(1, 1), 1, kCols);
      break;
    case 'A': row_ = std::max(top_, row_ - arg(0, 1)); col_ = col; break;
    case 'B': row_ = std::min(bottom_, row_ + arg(0, 1)); col_ = col; break;
    case 'C': col_ = std::min(kCols, col + arg(0, 1)); break;
    case 'D': col_ = std::max(1, col - arg(0, 1)); break;
    case 's': savedRow_ = row_; savedCol_ = col; break;
    case 'u': row_ = savedRow_; col_ = savedCol_; break;
    case 'J':
      // Only 2 clears the window and moves the cursor to its top left; other forms erase from the
      // cursor to the window's end and leave it in place.
      if (count > 0 && args[0] == 2) {
        Clear();
      } else {
        for (int c = col; c <= kCols; ++c) At(row_, c) = Cell{' ', attr_};
        for (int r = row_ + 1; r <= bottom_; ++r)
          for (int c = 1; c <= kCols; ++c) At(r, c) = Cell{' ', attr_};
      }
      break;
    case 'K':
      for (int c = col; c <= kCols; ++c) At(row_, c) = Cell{' ', attr_};
      break;
    case 'm': {
      // Taken apart so that the codes apply in turn to the present attribute: 1;33;44 on 07h gives
      // colour 6 with bold on 1, 1Eh.
      int fg = attr_ & 7, bg = (attr_ >> 4) & 7;
      bool bold = attr_ & 8, blink = attr_ & 0x80;
      if (count == 0) count = 1;  // ESC[m is ESC[0m
      for (int i = 0; i < count && i < 8; ++i) {
        int a = args[i];
        if (a == 0) { fg = 7; bg = 0; bold = false; blink = false; }
        else if (a == 1) bold = true;
        else if (a == 5) blink = true;
        else if (a == 7) std::swap(fg, bg);
        else if (a == 22) bold = false;
        else if (a == 25) blink = false;
        else if (a >= 30 && a <= 37) fg = kAnsiToPc[a - 30];
        else if (a >= 40 && a <= 47) bg = kAnsiToPc[a - 40];
      }
      attr_ = static_cast<uint8_t>(fg | (bold ? 8 : 0) | (bg << 4) | (blink ? 0x80 : 0));
      break;
    }
    default: break;
  }
}

}  // namespace pc
