// Text files shown a screen at a time, and the two pauses.
#include <algorithm>
#include <string_view>

#include "kestrel_private/call_workings.h"
#include "kestrel_private/console.h"
#include "kestrel_private/events.h"
#include "kestrel_private/input.h"
#include "kestrel/numbers.h"
#include "kestrel_private/serial_port.h"
#include "kestrel_private/textfile.h"
#include "platform/files.h"

namespace kestrel {

namespace {

void Send(const std::string& bytes) {
  if (CallerOnLine()) SerialSendString(bytes);
}

// The pause's prompt at row 23, one key, then the prompt wiped and the
// cursor put back (ANSI callers); the prompt on a line of its own for others.
Answer HoldScreen(const std::string& ansiPrompt, const std::string& ansiMore,
             const std::string& plainPrompt, const PrintStyle& wipe, const std::string& blanks) {
  // The position is read after the line end, so what follows the pause goes on below the text
  // already shown.
  ConsoleStateData& cs = Current().ConsoleState;
  NewLines(1);
  int row = cs.CursorRow, col = cs.CursorCol;
  if (CallerHasAnsi()) {
    MarkupPrint(ansiPrompt, {.fg = 12, .blink = true, .row = 23, .col = 1});
    if (!ansiMore.empty()) MarkupPrint(ansiMore, {.fg = 12, .blink = true});
  } else {
    MarkupPrint(plainPrompt, {.fg = 15, .newLine = true});
  }
  // Makes InputLine leave out its closing line end this once, which would move the cursor off the
  // prompt's row. InputLine clears the flag itself.
  cs.NoLineEndOnce = 1;
  Answer key = InputLine({.maxLen = 1, .echoFg = 10, .echoBg = 0});
  if (CallerHasAnsi()) {
    // The wipe is printed like other text, so the saved position is recorded again after it.
    MarkupPrint(blanks, wipe);
    cs.CursorRow = static_cast<int16_t>(row);
    cs.CursorCol = static_cast<int16_t>(col);
  }
  return key;
}

}  // namespace

bool FileMissing(const std::string& fileName) {
  if (fileName.empty()) return true;
  return platform::FileMissing(Host().System().Disk(), Host().System().HostPath(fileName));
}

void DosWrite(const std::string& text) { Host().Screen().DosWrite(text); }

// Shows lines with an escape near either end as raw bytes and the rest through MarkupPrint,
// pausing after each screenful. A missing file gives a message and a short delay, without the
// pause at the end.
void ShowTextFile(const std::string& fileName, Pause pause) {
  ConsoleStateData& cs = Current().ConsoleState;
  std::string name = Trimmed(fileName);
  if (FileMissing(name)) {
    NewLines(1);
    MarkupPrint("File not found!", {.fg = 12, .beep = true, .newLine = true, .centre = true});
    Delay(2);
    return;
  }
  ClearScreen();
  // Counting from 1 and pausing at 22 gives 21 counted lines to a screen.
  int n = 1;
  platform::TextReader file(Host().System().Disk(), Host().System().HostPath(name));
  std::string line;
  while (file.ReadLine(line)) {
    DeliverEvents();
    size_t len = line.size();
    // Only the first five and last seven characters are searched; a line with an escape elsewhere
    // alone is printed as plain text.
    std::string_view head = std::string_view(line).substr(0, std::min<size_t>(5, len));
    std::string_view tail = std::string_view(line).substr(len > 7 ? len - 7 : 0);
    bool escTail = tail.find('\x1b') != std::string_view::npos;
    bool ansiLine = head.find('\x1b') != std::string_view::npos || escTail;
    if (ansiLine) {
      if (ScreenMirrorsCall()) {
        Host().Screen().Locate(std::min<int>(cs.CursorRow, 23), cs.CursorCol);
        DosWrite(line);
      }
      Send(line + std::string(1, '\0'));
      // A line with an escape in its tail gets no line end and is not counted, so its own
      // sequences decide where the next one starts. For the others the recorded cursor is moved by
      // hand, as raw bytes bypass MarkupPrint.
      if (!escTail) {
        cs.CursorRow = static_cast<int16_t>(cs.CursorRow + 1);
        cs.CursorCol = 1;
        Send(LineEnd);
        if (ScreenMirrorsCall()) DosWrite("\r\n");
        ++n;
      }
    } else {
      MarkupPrint(line, {.fg = 15, .newLine = true});
      ++n;
    }
    if (n >= 22) {
      // Either case of E stops the listing and any other answer goes on. Leaving this way still
      // reaches the pause at the end when one was asked for.
      if (UpperCase(PressEnterOrExit().text) == "E") break;
      n = 1;
      ClearScreen();
    }
  }
  if (pause == Pause::AtEnd) PressEnter();
}

// Any single typed character ends the pause as Enter does, because the input is one character
// long. The 55 blanks reach past the prompt and that echoed character.
Answer PressEnter() {
  return HoldScreen(std::string(27, ' ') + "Press <}ENTER}> to Continue", "",
               std::string(27, ' ') + "Press <ENTER> to Continue",
               {.fg = 12, .row = 23, .col = 1}, std::string(55, ' '));
}

Answer PressEnterOrExit() {
  // The wipe covers columns 7 to 71.
  return HoldScreen(std::string(20, ' ') + "Press <}ENTER}> to Continue or", "<}E}> to Exit",
               std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit",
               {.fg = 12, .row = 23, .centre = true}, std::string(65, ' '));
}

}  // namespace kestrel
