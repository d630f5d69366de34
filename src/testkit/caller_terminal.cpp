/*
 * Shows what a caller would see, by running the door's bytes through libvterm. Input feeds the
 * emulator and returns what the emulator itself answers, which OnOutput collects in answer_ during
 * the write. The reading methods then look at the resulting screen, with rows and columns counted
 * from 1 where libvterm counts from 0.
 */
#include "kestrel/testkit/caller_terminal.h"

#include <vterm.h>

#include "pc/cp437.h"

namespace kestrel::testkit {

namespace {
// The emulator's palette index (ANSI order) to the PC colour number.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void OnOutput(const char* s, size_t len, void* user) {
  static_cast<std::string*>(user)->append(s, len);
}
}  // namespace

CallerTerminal::CallerTerminal(int rows, int cols, bool utf8)
    : rows_(rows), cols_(cols), utf8_(utf8) {
  vt_ = vterm_new(rows, cols);
  // On for a CP437 caller too, because Input converts its bytes to UTF-8 first.
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
  // The emulator keeps this pointer, so answer_ must stay at its address as long as vt_ lives.
  vterm_output_set_callback(vt_, OnOutput, &answer_);
}

// Frees the screen layer too; screen_ needs no call of its own.
CallerTerminal::~CallerTerminal() { vterm_free(vt_); }

std::string CallerTerminal::Input(const std::string& bytes) {
  answer_.clear();
  // A CP437 terminal: the emulator works in Unicode, so the bytes go in as
  // their glyphs (controls kept) and come back out as bytes in At().
  std::string utf8 = utf8_ ? bytes : pc::Cp437ToUtf8(bytes, true);
  vterm_input_write(vt_, utf8.data(), utf8.size());
  std::string answer;
  answer.swap(answer_);
  return answer;
}

CallerCell CallerTerminal::At(int row, int col) const {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, col - 1};
  CallerCell out;
  // A position off the screen gives a default cell.
  if (!vterm_screen_get_cell(screen_, pos, &cell)) return out;
  // An erased cell holds 0, which reads as a space.
  char32_t cp = cell.chars[0] ? cell.chars[0] : U' ';
  auto byte = pc::Cp437FromUnicode(cp);
  out.ch = byte ? *byte : cp;
  auto index = [](const VTermColor& c, int dflt) {
    // Asked first, since a default colour can carry an index as well. RGB colours also end up as
    // the default.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return dflt;
    if (VTERM_COLOR_IS_INDEXED(&c)) return static_cast<int>(c.indexed.idx);
    return dflt;
  };
  int fg = index(cell.fg, 7), bg = index(cell.bg, 0);
  // Bold red (index 1) and bright red (index 9) both give 4 + 8 = 12. A background has no bright
  // half: index 9 gives 4.
  out.fg = fg < 8 ? kAnsiToPc[fg] + (cell.attrs.bold ? 8 : 0) : kAnsiToPc[fg - 8] + 8;
  out.bg = bg < 8 ? kAnsiToPc[bg] : kAnsiToPc[bg - 8];
  out.blink = cell.attrs.blink;
  return out;
}

std::string CallerTerminal::Row(int row) const {
  std::string s;
  for (int c = 1; c <= cols_; ++c) s.push_back(static_cast<char>(At(row, c).ch));
  return s;
}

std::string CallerTerminal::RowTrimmed(int row) const {
  std::string s = Row(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string CallerTerminal::RowUtf8(int row) const {
  std::string text;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
    pc::AppendUtf8(text, cell.chars[0] ? cell.chars[0] : U' ');
  }
  // On a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
  return text.erase(text.find_last_not_of(' ') + 1);
}

// Looks at one row at a time, so text that wraps is not found.
bool CallerTerminal::Shows(const std::string& utf8) const {
  for (int r = 1; r <= rows_; ++r)
    if (RowUtf8(r).find(utf8) != std::string::npos) return true;
  return false;
}

int CallerTerminal::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int CallerTerminal::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace kestrel::testkit
