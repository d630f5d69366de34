// The sysop's chat with the caller: both sides type, both screens show it.
#include <string>

#include "kestrel/caller.h"
#include "kestrel_private/console.h"
#include "kestrel_private/events.h"
#include "kestrel_private/host.h"
#include "kestrel_private/input.h"
#include "kestrel/state.h"
#include "kestrel_private/status.h"
#include "kestrel_private/sysop.h"

namespace kestrel {

namespace {

const std::string kEsc = "\x1b";

float Now() { return static_cast<float>(Host().Time().TimeOfDay()); }

// Only whole clock minutes count, so the minute is read, not the seconds.
int MinuteOfDay(const pc::DateTime& t) { return t.hour * 60 + t.minute; }

void PlaceMirrorCursor() {
  if (ScreenMirrorsCall())
    Host().Screen().Locate(Current().ConsoleState.CursorRow, Current().ConsoleState.CursorCol);
}

}  // namespace

void SysopChat() {
  ConsoleStateData& cs = Current().ConsoleState;
  // The prompt the chat interrupted goes on afterwards as it was: its
  // answer so far, and whether it ends without a line end.
  const std::string interruptedAnswer = cs.LastAnswer;
  const int16_t interruptedNoLineEnd = cs.NoLineEndOnce;
  cs.NoLineEndOnce = 0;
  cs.LastKeyTime = Now();
  EnableEvent(Event::F10, false);
  // The screens the chat covers come back when it ends.
  const ScreenCopy before = SaveScreens();
  ClearScreen();
  pc::DateTime start = Host().Time().Local();
  MarkupPrint("Sysop CHAT active at " + start.Hhmm(),
              {.fg = 15, .row = cs.CursorRow, .col = cs.CursorCol, .newLine = true});
  const int startMinute = MinuteOfDay(Host().Time().Local());
  Current().InChat = 1;

  // One empty row below the heading.
  cs.CursorRow = 3;
  cs.CursorCol = 1;
  PlaceMirrorCursor();
  do {
    InputLine({.echoFg = 10, .echoBg = 0});
    PlaceMirrorCursor();
  } while (cs.LastAnswer != kEsc);

  // An F10 pressed during the chat is dropped, and the trap stays off
  // while the display is (F9 may have been pressed during the chat).
  EnableEvent(Event::F10, false);
  EnableEvent(Event::F10, ScreenMirrorsCall());
  cs.LastKeyTime = Now();
  NewLines(2);
  pc::DateTime end = Host().Time().Local();
  MarkupPrint("Sysop CHAT ended at " + end.Hhmm(),
              {.fg = 15, .row = cs.CursorRow, .col = cs.CursorCol, .newLine = true});

  int minutes = MinuteOfDay(Host().Time().Local()) - startMinute;
  if (minutes < 0) minutes += 1440;  // the chat passed midnight
  Current().CallerRecord.TimeAdjust = static_cast<int16_t>(Current().CallerRecord.TimeAdjust - minutes);
  UpdateStatusLine();
  RestoreScreens(before);
  Current().InChat = 0;
  cs.LastAnswer = interruptedAnswer;
  cs.NoLineEndOnce = interruptedNoLineEnd;
}

}  // namespace kestrel
