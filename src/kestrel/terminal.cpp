// Finding out the caller's terminal: ANSI, its size and its charset, each
// from what the line was told or else by asking the terminal.
#include <string>

#include "kestrel_private/call_workings.h"
#include "kestrel_private/console.h"
#include "kestrel_private/events.h"
#include "kestrel_private/serial_port.h"

namespace kestrel {

namespace {

using LineCharset = platform::LineTerminal::Charset;

// A terminal that has answered once answers at once; a second wait this
// long only covers a slow line.
constexpr double kAnswerSeconds = 2;

std::string At(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}

CursorReport Ask(const std::string& before) {
  SerialSendString(before + "\x1b[6n");
  return AwaitCursorReport(Host().Time().Now() + kAnswerSeconds);
}

}  // namespace

void ProbeCharset() {
  platform::SerialPort& line = Host().Line();
  if (line.Terminal().charset != LineCharset::Auto) return;
  // "é" in UTF-8 is two bytes: one column on a UTF-8 terminal, two where
  // each byte is a character of its own.
  const CursorReport probe = Ask(At(1, 1) + "\xc3\xa9");
  const ConsoleStateData& cs = Current().ConsoleState;
  SerialSendString(At(1, 1) + "  " + At(cs.CursorRow, cs.CursorCol));
  if (probe.answered && probe.row == 1 && probe.col == 2) line.UseUtf8();
}

const TerminalInfo& DetectTerminal(const TerminalOptions& options) {
  DetectAnsi();
  Call& call = Current();
  detail::CallWorkings& w = call.Workings();
  TerminalInfo& t = w.terminal;
  t = {};
  t.ansi = CallerHasAnsi();
  if (!CallerOnLine()) {
    t.rows = 25;
    t.columns = 80;
    return t;
  }
  platform::SerialPort& line = Host().Line();
  const platform::LineTerminal told = line.Terminal();
  // DetectAnsi has settled a charset left to the door.
  t.charset = told.charset == LineCharset::Utf8 ? Charset::Utf8 : Charset::Cp437;
  if (told.rows > 0 && told.columns > 0) {
    t.rows = told.rows;
    t.columns = told.columns;
  }
  if (!t.ansi) return t;

  bool moved = false;
  if (t.rows == 0) {
    // The terminal stops the cursor at its last row and column.
    const CursorReport corner = Ask(At(999, 999));
    moved = true;
    if (corner.answered && corner.row > 0 && corner.col > 0) {
      t.rows = corner.row;
      t.columns = corner.col;
    }
  }
  if (options.rows > 0 && t.rows > options.rows) {
    SerialSendString("\x1b[1;" + std::to_string(options.rows) + "r");
    w.scrollRegion = true;
    moved = true;
  }
  const ConsoleStateData& cs = call.ConsoleState;
  if (moved) SerialSendString(At(cs.CursorRow, cs.CursorCol));
  return t;
}

void EndTerminal() {
  detail::CallWorkings& w = Current().Workings();
  if (!w.scrollRegion || !CallerOnLine() || !Host().Line().IsOpen()) return;
  // What runs after the door gets the whole screen back.
  SerialSendString("\x1b[r");
  w.scrollRegion = false;
}

}  // namespace kestrel
