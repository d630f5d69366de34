// The console's writer: what the door shows, sent to the caller's line and
// mirrored on the PC screen the sysop watches. Texts are CP437 bytes; rows
// and columns are 1-based on the caller's 80 by 23 screen. The operations
// that send begin at a step boundary: a sysop key, the time check or a lost
// carrier that came meanwhile is handled first, and may end the call.
#pragma once
#include <string>

namespace kestrel {

// Writes `text` at `row`, `col` (0: where the cursor is) in `fg` on `bg`
// (the sixteen PC colours on 0 to 7). The first of @ ^ | ~ ` { } that
// occurs twice colours the stretch between its pair (11 12 13 9 10 14 15)
// and the pair itself is not shown. `blink`, `beep`, `newLine` and `centre`
// are yes when not 0; `centre` starts the text at column (80 - length) / 2;
// `caseMode` 1 upper-cases, -1 lower-cases. Without ANSI the text goes out
// plain, without position or colour.
void MarkupPrint(const std::string& text, int fg, int bg, int blink, int beep, int row, int col,
                 int newLine, int centre, int caseMode);
// `count` line ends; past row 23 the caller's screen scrolls.
void NewLines(int count);
// Both screens cleared (a form feed for a caller without ANSI), the status
// rows redrawn, the cursor at row 1, column 1.
void ClearScreen();
// Asks the caller's terminal where its cursor is and waits 2 seconds for
// the answer; ConsoleState.AnsiCaller is -1 when one came. A local call is
// always ANSI.
void DetectAnsi();
// Waits `seconds` whole seconds (18 ticks of the PC clock each).
void Delay(int seconds);
// Waits up to `seconds`, less when a key is pressed on the PC keyboard.
void PauseForKey(double seconds);
// Plain text on the PC screen only, as the sysop's messages are shown.
void LocalPrint(const std::string& text, bool lineEnd = true);
// Text on the PC screen only, through its console driver (ANSI understood).
void DosWrite(const std::string& text);

}  // namespace kestrel
