// A caller's CP437 terminal: a real terminal emulator (libvterm) fed the
// bytes a door sent, read back as cells. The simulated caller drives it on
// the far end of the simulated line; end-to-end tests feed it what a real
// door wrote on a pseudo-terminal.
#pragma once
#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

namespace kestrel::testkit {

struct CallerCell {
  uint32_t ch = ' ';  // the CP437 byte shown (what was sent, for every glyph)
  int fg = 7;         // PC-style colour 0..15 (bold makes it bright)
  int bg = 0;
  bool blink = false;
};

class CallerTerminal {
 public:
  // utf8: the terminal reads UTF-8, as an SSH client or a web terminal does.
  explicit CallerTerminal(int rows = 24, int cols = 80, bool utf8 = false);
  ~CallerTerminal();
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  // The door's bytes; returns what the terminal answers (to ESC [ 6 n).
  std::string Input(const std::string& bytes);

  CallerCell At(int row, int col) const;  // 1-based
  std::string Row(int row) const;         // the row's CP437 bytes, trailing blanks kept
  std::string RowTrimmed(int row) const;
  std::string RowUtf8(int row) const;     // as the caller reads it, trailing blanks dropped
  bool Shows(const std::string& utf8) const;  // on any row
  int CursorRow() const;
  int CursorCol() const;
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

 private:
  int rows_, cols_;
  bool utf8_;
  VTerm* vt_;
  VTermScreen* screen_;
  std::string answer_;
};

}  // namespace kestrel::testkit
