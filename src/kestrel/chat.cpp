// The sysop's chat with the caller: both sides type, both screens show it.
#include <string>

#include "kestrel/caller.h"
#include "kestrel/console.h"
#include "kestrel_private/events.h"
#include "kestrel/host.h"
#include "kestrel/input.h"
#include "kestrel/state.h"
#include "kestrel/status.h"
#include "kestrel/sysop.h"

namespace kestrel {

namespace {

const std::string kEsc = "\x1b";

float Now() { return static_cast<float>(Host().Time().TimeOfDay()); }

// Only whole clock minutes count, so the minute is read, not the seconds.
int MinuteOfDay(const pc::DateTime& t) { return t.hour * 60 + t.minute; }

void PlaceMirrorCursor() {
  if (ScreenMirrorsCall())
    Host().Screen().Locate(ConsoleState.CursorRow, ConsoleState.CursorCol);
}

}  // namespace

void SysopChat() {
  ConsoleStateData& cs = ConsoleState;
  // The prompt the chat interrupted goes on afterwards as it was: its
  // answer so far, and whether it ends without a line end.
  const std::string interruptedAnswer = cs.LastAnswer;
  const int16_t interruptedNoLineEnd = cs.NoLineEndOnce;
  cs.NoLineEndOnce = 0;
  cs.LastKeyTime = Now();
  EnableEvent(Event::F10, false);
  ClearScreen();
  pc::DateTime start = Host().Time().Local();
  MarkupPrint("Sysop CHAT active at " + start.Hhmm(), 15, 0, 0, 0, cs.CursorRow, cs.CursorCol, 1,
              0, 0);
  const int startMinute = MinuteOfDay(Host().Time().Local());
  InChat = 1;

  // One empty row below the heading.
  cs.CursorRow = 3;
  cs.CursorCol = 1;
  PlaceMirrorCursor();
  do {
    InputLine(0, 0, 10, 0);
    PlaceMirrorCursor();
  } while (cs.LastAnswer != kEsc);

  // An F10 pressed during the chat is dropped, and the trap stays off
  // while the display is (F9 may have been pressed during the chat).
  EnableEvent(Event::F10, false);
  EnableEvent(Event::F10, ScreenMirrorsCall());
  cs.LastKeyTime = Now();
  NewLines(2);
  pc::DateTime end = Host().Time().Local();
  MarkupPrint("Sysop CHAT ended at " + end.Hhmm(), 15, 0, 0, 0, cs.CursorRow, cs.CursorCol, 1, 0,
              0);

  int minutes = MinuteOfDay(Host().Time().Local()) - startMinute;
  if (minutes < 0) minutes += 1440;  // the chat passed midnight
  CallerRecord.TimeAdjust = static_cast<int16_t>(CallerRecord.TimeAdjust - minutes);
  UpdateStatusLine();
  InChat = 0;
  cs.LastAnswer = interruptedAnswer;
  cs.NoLineEndOnce = interruptedNoLineEnd;
}

}  // namespace kestrel
