// The console's writer: what the door shows, sent to the caller's line and
// mirrored on the PC screen the sysop watches (Call's operations of the
// same names).
#pragma once
#include <string>

#include "kestrel/call.h"

namespace kestrel {

void MarkupPrint(std::string_view text, const PrintStyle& style);
void NewLines(int count);
void ClearScreen();
void DetectAnsi();
// The terminal's answer to a cursor-position request already sent, or the
// deadline (Clock::Now() seconds); keys typed meanwhile become type-ahead.
struct CursorReport {
  bool answered = false;
  bool sawBracket = false;  // a "[" came, as an answer begins
  int row = 0, col = 0;
};
CursorReport AwaitCursorReport(double deadline);
// With the charset left to the door: asks an ANSI terminal whether it shows
// UTF-8, and has the line send UTF-8 when it does.
void ProbeCharset();
const TerminalInfo& DetectTerminal(const TerminalOptions& options);
// The caller's whole screen given back, before the line is closed.
void EndTerminal();
void Delay(int seconds);
void PauseForKey(double seconds);
void LocalPrint(const std::string& text, bool lineEnd = true);
// Text on the PC screen only, through its console driver (ANSI understood).
void DosWrite(const std::string& text);

// Both screens copied and put back, without a step boundary (for handlers).
ScreenCopy SaveScreens();
void RestoreScreens(const ScreenCopy& copy);

void DrawBox(const Box& box);

MenuChoice HotKeyMenu(const HotKeyOptions& options);
EditResult EditLines(const EditorOptions& options);
MenuChoice LightbarMenu(const LightbarOptions& options);
// Block letters on the PC screen: the first byte of `fillText` (a full
// block when empty) with the attribute byte `attribute`.
void BigText(const std::string& text, const std::string& fillText, int row, int col,
             int attribute);

}  // namespace kestrel
