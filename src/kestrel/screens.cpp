// Both screens saved and put back, and windows that restore what they
// covered. The caller's screen is known only from what the door sent, so
// every byte to the caller also goes through a model of its terminal.
#include "kestrel/screens.h"

#include <algorithm>
#include <exception>
#include <string>

#include "kestrel/call.h"
#include "kestrel_private/call_workings.h"
#include "kestrel_private/console.h"
#include "kestrel_private/events.h"
#include "kestrel_private/serial_port.h"
#include "kestrel_private/status.h"

namespace kestrel {

namespace {

pc::PcScreen& Model() { return Current().Workings().callerScreen.cells; }

constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The colour of a cell as the caller's terminal is told it: reset first,
// so nothing of the colour before it is left.
std::string Sgr(uint8_t attr) {
  std::string s = "\x1b[0";
  if (attr & 0x08) s += ";1";
  if (attr & 0x80) s += ";5";
  s += ";3" + std::to_string(kPcToAnsi[attr & 7]) + ";4" +
       std::to_string(kPcToAnsi[(attr >> 4) & 7]) + "m";
  return s;
}

std::string At(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}

bool Blank(const pc::Cell& c) { return c.ch == ' ' && (c.attr & 0x70) == 0; }

// The cells of a rectangle of `from`, row by row; `skipBlank` leaves out
// the blanks at a row's end (the screen was just cleared to them).
std::string PaintCells(const pc::PcScreen& from, int top, int left, int bottom, int right,
                       bool skipBlank) {
  std::string out;
  for (int r = top; r <= bottom; ++r) {
    int last = right;
    if (skipBlank)
      while (last >= left && Blank(from.Read(r, last))) --last;
    if (last < left) continue;
    out += At(r, left);
    int attr = -1;
    for (int c = left; c <= last; ++c) {
      const pc::Cell cell = from.Read(r, c);
      if (cell.attr != attr) out += Sgr(cell.attr);
      attr = cell.attr;
      out.push_back(static_cast<char>(cell.ch));
    }
  }
  return out + At(from.CursorRow(), from.CursorCol()) + Sgr(from.Attribute());
}

// A plain terminal can only be written from the top: its rows as text down
// to the cursor, which ends where it was.
std::string PaintPlain(const pc::PcScreen& from) {
  std::string out = "\f";
  for (int r = 1; r < from.CursorRow(); ++r) {
    std::string row = from.RowText(r);
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\r\n";
  }
  return out + from.RowText(from.CursorRow()).substr(0, from.CursorCol() - 1);
}

void SendToCaller(const std::string& bytes) {
  if (CallerOnLine()) SerialSendString(bytes);
}

void PcBack(const pc::PcScreen& from, int top, int left, int bottom, int right) {
  pc::PcScreen& screen = Host().Screen();
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      const pc::Cell cell = from.Read(r, c);
      screen.WriteCell(r, c, cell.ch, cell.attr);
    }
}

void PcStateBack(const pc::PcScreen& from) {
  pc::PcScreen& screen = Host().Screen();
  screen.SetWindow(from.WindowTop(), from.WindowBottom());
  screen.Locate(from.CursorRow(), from.CursorCol());
  const uint8_t a = from.Attribute();
  screen.SetColour((a & 15) + ((a & 0x80) ? 16 : 0), (a >> 4) & 7);
  screen.ShowCursor(from.CursorVisible());
}

void TrackedCursorBack(const ScreenCopy& copy) {
  ConsoleStateData& cs = Current().ConsoleState;
  cs.CursorRow = copy.cursorRow;
  cs.CursorCol = copy.cursorCol;
}

}  // namespace

void FollowCallerScreen(std::string_view bytes) {
  pc::PcScreen& model = Model();
  // Control bytes a terminal ignores would be glyphs on a PC screen; a
  // form feed clears a plain terminal.
  size_t from = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    const unsigned char b = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    const bool keep = i < bytes.size() &&
                      (b >= 32 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27);
    if (keep) continue;
    model.DosWrite(bytes.substr(from, i - from));
    from = i + 1;
    if (b == 12 && i < bytes.size()) model.Clear();
  }
}

ScreenCopy SaveScreens() {
  const ConsoleStateData& cs = Current().ConsoleState;
  return {Model(), Host().Screen(), cs.CursorRow, cs.CursorCol};
}

void RestoreScreens(const ScreenCopy& copy) {
  if (CallerHasAnsi()) {
    SendToCaller(ClearSequence + PaintCells(copy.caller, 1, 1, kCallerRows, 80, true));
    Model() = copy.caller;
  } else {
    SendToCaller(PaintPlain(copy.caller));
  }
  TrackedCursorBack(copy);
  if (ScreenMirrorsCall()) {
    PcBack(copy.local, 1, 1, pc::PcScreen::kRows, pc::PcScreen::kCols);
    UpdateStatusLine();  // the time moved on while the copy waited
    PcStateBack(copy.local);
  }
}

ScreenCopy Call::SaveScreen() const { return SaveScreens(); }

void Call::RestoreScreen(const ScreenCopy& copy) {
  DeliverEvents();
  RestoreScreens(copy);
}

Window::Window(Call& call, const Box& box)
    : under_(call.SaveScreen()),
      top_(std::clamp(box.top, 1, 23)),
      left_(std::clamp(box.left, 1, 80)),
      bottom_(std::clamp(box.bottom + (box.shadow ? 1 : 0), top_, 23)),
      right_(std::clamp(box.right + (box.shadow ? 2 : 0), left_, 80)) {
  call.DrawBox(box);
}

Window::~Window() {
  // A call that is ending (the exit, a lost carrier) draws nothing more.
  if (std::uncaught_exceptions() > 0) return;
  try {
    Close();
  } catch (...) {
  }
}

void Window::Close() {
  if (!open_) return;
  open_ = false;
  if (CallerHasAnsi()) SendToCaller(PaintCells(under_.caller, top_, left_, bottom_, right_, false));
  else SendToCaller(PaintPlain(under_.caller));
  TrackedCursorBack(under_);
  if (ScreenMirrorsCall()) {
    PcBack(under_.local, top_, left_, bottom_, right_);
    PcStateBack(under_.local);
  }
}

}  // namespace kestrel
