// The PC's 80x25 colour text screen as a cell buffer. It never writes
// anywhere: renderers and tests read it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class PcScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  PcScreen();

  // Text output in the manner of the BASIC console: current colour, a
  // scrolling text window of whole rows, a 1-based cursor.
  void SetColour(int fg, int bg);  // fg 16..31 is fg-16 blinking
  void SetWindow(int top, int bottom);
  void Locate(int row, int col);
  void ShowCursor(bool visible);
  void Print(std::string_view text);  // at the cursor; wraps and scrolls in the window
  void NewLine();
  void Clear();  // the window, in the current colour; cursor to its top left
  void Bell() { ++bells_; }

  // BIOS services: read back and write one cell, cursor untouched.
  Cell Read(int row, int col) const;
  void WriteCell(int row, int col, uint8_t ch, uint8_t attr);

  // DOS character output through an ANSI console driver.
  void DosWrite(std::string_view bytes);

  int CursorRow() const { return row_; }
  int CursorCol() const { return col_ > kCols ? kCols : col_; }
  bool CursorVisible() const { return cursorVisible_; }
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }
  uint8_t Attribute() const { return attr_; }
  int Bells() const { return bells_; }

  // Change tracking: every change bumps the version; a renderer keeps its
  // own copy of the cells to find which ones changed.
  uint64_t Version() const { return version_; }
  const std::array<Cell, kRows * kCols>& Cells() const { return cells_; }
  // The row as text (CP437 bytes), for tests and logs.
  std::string RowText(int row) const;

  static uint8_t MakeAttr(int fg, int bg);

 private:
  Cell& At(int row, int col) { return cells_[(row - 1) * kCols + (col - 1)]; }
  void ScrollWindow();
  void PutChar(uint8_t ch);
  void AnsiFinal(char final);
  void Touch() { ++version_; }

  std::array<Cell, kRows * kCols> cells_{};
  int row_ = 1, col_ = 1;
  int top_ = 1, bottom_ = kRows;
  uint8_t attr_ = 0x07;
  bool cursorVisible_ = true;
  int bells_ = 0;
  uint64_t version_ = 0;

  // console-driver escape parser
  enum class Esc { None, Escape, Csi } esc_ = Esc::None;
  std::string_view::size_type paramLen_ = 0;
  char params_[32]{};
  int savedRow_ = 1, savedCol_ = 1;
};

}  // namespace pc
