// The sysop's event keys: flags for the BBS, the shell, the local display,
// the PCBoard sysop flag.
#include "kestrel_private/sysop.h"

#include <string>

#include "kestrel/caller.h"
#include "kestrel_private/console.h"
#include "kestrel_private/events.h"
#include "kestrel_private/host.h"
#include "kestrel/state.h"
#include "kestrel_private/status.h"

namespace kestrel {

namespace {

void Flip(int16_t& flag) { flag = flag == -1 ? 0 : -1; }

// F3, F4 and F7 always show the key help, so the sysop sees the new letter.
void ShowKeyHelp() {
  Current().KeyHelpShown = 0;
  ToggleKeyHelp();
}

void PaintBlankStatusRows(pc::PcScreen& screen) {
  screen.SetColour(0, 7);
  for (int r = 24; r <= 25; ++r) {
    screen.Locate(r, 1);
    screen.Print(std::string(80, ' '));
  }
}

// Alt+X and Alt+N: only the PCBoard drop files carry the sysop flag.
void ToggleNextFlag(const char* letter) {
  CallerRecordData& r = Current().CallerRecord;
  if (r.PcbFormat != 1) return;
  r.SysopNextFlag = r.SysopNextFlag == letter ? " " : letter;
  if (ScreenMirrorsCall()) UpdateStatusLine();
}

}  // namespace

void TogglePrinter() {
  Flip(Current().CallerRecord.PrinterOn);
  ShowKeyHelp();
}

void TogglePageBell() {
  Flip(Current().CallerRecord.PageBell);
  ShowKeyHelp();
}

void ToggleCallerAlarm() {
  Flip(Current().CallerRecord.CallerAlarm);
  ShowKeyHelp();
}

void ShellToDos() {
  platform::Platform& host = Host();
  pc::PcScreen& screen = host.Screen();
  // Both screens come back as they were: the caller's prompt goes on there.
  const ScreenCopy before = SaveScreens();
  NewLines(1);
  MarkupPrint("Sysop has exited to DOS ...", {.fg = 12, .newLine = true});
  NewLines(1);

  screen.SetWindow(1, 25);
  screen.SetColour(7, 0);
  screen.Clear();
  // The notice reaches the caller before the wait. Nothing is delivered
  // while the interpreter runs: what the sysop's keyboard and the line
  // bring in meantime acts once it has returned.
  host.Line().Drain();
  host.SuspendConsole();
  std::string why;
  int status = host.System().RunInterpreter({}, &why);
  host.ResumeConsole();
  if (status == -1) {
    // Tell the sysop why the prompt never came, before the screen is redrawn.
    host.SysopNote("shell not started: " + why);
    LocalPrint("Shell not started: " + why);
    PauseForKey(5);
  }
  screen.SetColour(7, 0);
  screen.Clear();

  Current().ConsoleState.LastKeyTime = static_cast<float>(host.Time().TimeOfDay());
  RestoreScreens(before);
}

void ToggleDisplay() {
  pc::PcScreen& screen = Host().Screen();
  if (ScreenMirrorsCall()) {
    Current().ConsoleState.LocalDisplay = 0;
    EnableEvent(Event::F10, false);
    screen.SetWindow(1, 25);
    screen.SetColour(7, 0);
    screen.Locate(1, 1);
    screen.ShowCursor(false);
    screen.Clear();
  } else {
    EnableEvent(Event::F10, true);
    Current().ConsoleState.LocalDisplay = -1;
    screen.SetWindow(1, 25);
    PaintBlankStatusRows(screen);
    screen.SetColour(7, 0);
    screen.SetWindow(1, 23);
    screen.Locate(1, 1);
    screen.ShowCursor(true);
    UpdateStatusLine();
  }
}

void ToggleExitToDos() { ToggleNextFlag("X"); }
void ToggleSysopNext() { ToggleNextFlag("N"); }

}  // namespace kestrel
