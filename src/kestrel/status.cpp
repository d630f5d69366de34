// The sysop's status rows 24 and 25, and the key help shown in their place.
#include "kestrel_private/status.h"

#include <string>

#include "kestrel/caller.h"
#include "kestrel/errors.h"
#include "kestrel_private/call_workings.h"
#include "kestrel_private/host.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel/state.h"

namespace kestrel {

namespace {

using pc::PcScreen;

constexpr int kStatusFg = 0, kStatusBg = 7;
constexpr int kNodeFg = 14, kNodeBg = 4;

// Writes cell by cell, cut at column 80: a long name or speed must never
// wrap into row 25 or scroll the screen.
void Put(int row, int col, std::string_view text, int fg, int bg) {
  pc::PcScreen& screen = Host().Screen();
  const uint8_t attr = pc::PcScreen::MakeAttr(fg, bg);
  for (unsigned char ch : text) {
    if (col > pc::PcScreen::kCols) break;
    screen.WriteCell(row, col++, ch, attr);
  }
}

// Put, returning the column after the text (which may lie past 80).
int PutAt(int row, int col, std::string_view text, int fg = kStatusFg, int bg = kStatusBg) {
  Put(row, col, text, fg, bg);
  return col + static_cast<int>(text.size());
}

void PaintBlankRows() {
  const uint8_t attr = pc::PcScreen::MakeAttr(kStatusFg, kStatusBg);
  for (int r = 24; r <= 25; ++r)
    for (int c = 1; c <= pc::PcScreen::kCols; ++c) Host().Screen().WriteCell(r, c, ' ', attr);
}

std::string Decimal(long n) { return std::to_string(n); }

// Right-aligned in `width` places, a comma between digit groups when asked;
// too wide a number is written whole behind a "%".
std::string Masked(long n, int width, bool commas) {
  std::string digits = Decimal(n < 0 ? -n : n);
  if (commas)
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  if (n < 0) digits.insert(0, "-");
  if (static_cast<int>(digits.size()) > width) return "%" + digits;
  return std::string(width - digits.size(), ' ') + digits;
}

std::string PrintStyle(long n) { return (n < 0 ? "" : " ") + Decimal(n) + " "; }

std::string TimesOnText(int n) {
  if (n > 9999) return Masked(n, 6, true);
  if (n >= 1000) return Masked(n, 5, true);
  if (n >= 100) return Masked(n, 3, false);
  if (n >= 10) return Masked(n, 2, false);
  return PrintStyle(n);
}

std::string NodeText() {
  int node = Current().CallerRecord.NodeNumber;
  return Decimal(node) + (node < 10 ? " " : "");
}

std::string YesNo(int16_t flag) { return flag == -1 ? "Y" : "N"; }

// Minutes in the mask "###" at 71; a figure too wide for it ends at 73 all
// the same, so that the time at 75 stays whole and apart.
void PutMinutes(int row, long n) {
  std::string text = Masked(n, 3, false);
  PutAt(row, 74 - static_cast<int>(text.size()), text);
}

void WriteStatusRows() {
  const CallerRecordData& r = Current().CallerRecord;

  // Every field on blanks: a shorter value leaves nothing of a longer one.
  PaintBlankRows();
  int col = PutAt(24, 1, NodeText(), kNodeFg, kNodeBg);
  bool showE = !BbsCalledItLocal() && r.ErrorCorrected != 0;
  col = PutAt(24, col, "(" + r.BaudRate + (showE ? "E" : "") + ") " + r.UserName);
  const std::string& note = Current().Workings().statusNote;
  const std::string title =
      Current().ProgramTitle + Current().ProgramVersion + (note.empty() ? "" : "  " + note);
  int titleCol = (79 - static_cast<int>(title.size())) / 2;
  if (col > titleCol) titleCol = col + 2;
  // A long note gives way to the minutes at 71.
  if (!note.empty()) Put(24, titleCol, title.substr(0, titleCol < 70 ? 70 - titleCol : 0), kStatusFg, kStatusBg);
  else PutAt(24, titleCol, title);
  PutMinutes(24, r.MinutesUsed);
  // One cell: a blank flag may have been read as an empty text.
  if (r.PcbFormat == 1)
    PutAt(24, 74, (r.SysopNextFlag + " ").substr(0, 1), 16 + kStatusFg, kStatusBg);
  PutAt(24, 75, r.LogonTime);

  PutAt(25, 1, CallerHasAnsi() ? "G" : "A");
  PutAt(25, 3, "(" + r.LastDateOn + ")  ");
  // What the bracketed figure once counted is unknown; it always reads 0.
  PutAt(25, 15, "Sec(0)=" + Decimal(r.SecurityLevel));
  col = PutAt(25, 27, "Times On=" + TimesOnText(r.TimesOn));
  PutAt(25, col, "  Up:Dn=" + Decimal(r.Uploads) + ":" + Decimal(r.Downloads));
  PutAt(25, 60, "HOME=Help");
  PutMinutes(25, r.MinutesLeft);
  PutAt(25, 75, Host().Time().Local().Hhmm());
}

// The key help's page of the door's own keys, their labels in the order bound.
void WriteDoorKeyRows() {
  int col = PutAt(24, 1, NodeText(), kNodeFg, kNodeBg);
  PutAt(24, col, " " + Current().ProgramTitle + " keys:");
  std::string labels;
  for (const EventState::DoorKey& k : Current().Workings().events.doorKeys)
    labels += "  " + k.label;
  PutAt(25, 1, labels);
}

void WriteKeyHelpRows() {
  const CallerRecordData& r = Current().CallerRecord;
  int col = PutAt(24, 1, NodeText(), kNodeFg, kNodeBg);
  // CP437 arrows up, down, right and left name the cursor keys.
  const std::string up(1, '\x18'), down(1, '\x19'), right(1, '\x1a'), left(1, '\x1b');
  if (r.PcbFormat == 1)
    PutAt(24, col,
          "ALT-N = NEXT   ALT-X = DOS    " + up + " = Time+   " + down + " = Time-   " + right +
              " = Level+   " + left + " = Level-");
  else
    PutAt(24, col,
          " " + up + " = Add Time     " + down + " = Subtract Time     " + right +
              " = Add Level     " + left + " = Subtract Level ");
  PutAt(25, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
  PutAt(25, 12, YesNo(r.PrinterOn));
  PutAt(25, 24, YesNo(r.PageBell));
  PutAt(25, 47, YesNo(r.CallerAlarm));
}

// The mirror's cursor where the door believes the caller's is.
void PlaceCursor(int row, int col) {
  Host().Screen().Locate(row < 1 ? 1 : row > 23 ? 23 : row, col < 1 ? 1 : col > 80 ? 80 : col);
}

// What the spy's list of doors shows, from the record itself.
void ShowCall() {
  Host().ShowCall({Current().CallerRecord.NodeNumber, Current().CallerRecord.MinutesLeft, Current().CallerRecord.UserName});
}

void UpdateStatusLineSteps() {
  RunTimeAccounting();
  ShowCall();
  pc::PcScreen& screen = Host().Screen();
  const bool shown = ScreenMirrorsCall();
  const int row = Current().ConsoleState.CursorRow, col = Current().ConsoleState.CursorCol;
  if (shown) {
    screen.SetWindow(1, 25);
    if (Current().KeyHelpShown != 0) {
      Current().KeyHelpShown = 0;
      Current().Workings().doorKeysShown = false;
      PaintBlankRows();
    }
    WriteStatusRows();
    Current().ConsoleState.CursorRow = static_cast<int16_t>(row);
    Current().ConsoleState.CursorCol = static_cast<int16_t>(col);
  }
  screen.SetWindow(1, 23);
  screen.SetColour(7, 0);
  // Setting the window homes the cursor, so it is put back afterwards.
  if (shown) PlaceCursor(row, col);
}

void ToggleKeyHelpSteps() {
  pc::PcScreen& screen = Host().Screen();
  const bool shown = ScreenMirrorsCall();
  int row = Current().ConsoleState.CursorRow, col = Current().ConsoleState.CursorCol;
  if (Current().KeyHelpShown == 0) {
    Current().KeyHelpShown = 1;
    Current().Workings().doorKeysShown = false;
    if (!shown) return;
    screen.SetWindow(1, 25);
    PaintBlankRows();
    WriteKeyHelpRows();
    screen.SetWindow(1, 23);
    screen.SetColour(7, 0);
    if (row > 23) row = 23;
    PlaceCursor(row, col);
    screen.ShowCursor(true);
    Current().ConsoleState.CursorRow = static_cast<int16_t>(row);
    Current().ConsoleState.CursorCol = static_cast<int16_t>(col);
  } else if (!Current().Workings().doorKeysShown &&
             !Current().Workings().events.doorKeys.empty()) {
    Current().Workings().doorKeysShown = true;
    if (!shown) return;
    screen.SetWindow(1, 25);
    PaintBlankRows();
    WriteDoorKeyRows();
    screen.SetWindow(1, 23);
    screen.SetColour(7, 0);
    PlaceCursor(row, col);
    screen.ShowCursor(true);
  } else {
    Current().KeyHelpShown = 0;
    Current().Workings().doorKeysShown = false;
    if (!shown) return;
    screen.SetWindow(1, 25);
    PaintBlankRows();
    screen.SetWindow(1, 23);
    PlaceCursor(row, col);
    screen.ShowCursor(true);
    UpdateStatusLine();
  }
}

}  // namespace

void UpdateStatusLine() {
  try {
    UpdateStatusLineSteps();
  } catch (const platform::RuntimeFailure& f) {
    ReportError(f.number, f.line, f.detail);
  }
}

void ToggleKeyHelp() {
  try {
    ToggleKeyHelpSteps();
  } catch (const platform::RuntimeFailure& f) {
    ReportError(f.number, f.line, f.detail);
  }
}

}  // namespace kestrel
