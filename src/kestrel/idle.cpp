// The idle watch: the keyboard time-out, and the re-check of a quiet
// caller's line.
#include <string>

#include "kestrel_private/call_workings.h"
#include "kestrel_private/console.h"
#include "kestrel_private/door_log.h"
#include "kestrel_private/events.h"
#include "kestrel_private/input.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel_private/serial_port.h"

namespace kestrel {

void CheckIdle(float lastKeyTime) {
  Call& call = Current();
  ConsoleStateData& cs = call.ConsoleState;
  // Both in single precision, as the key time is kept: a key stamped this
  // instant must not look as if it came after now (a day ago).
  float now = static_cast<float>(Host().Time().TimeOfDay());
  double idle = now - lastKeyTime;
  if (now < lastKeyTime) idle += 86400;
  if (cs.KeyboardTimeout < 60) cs.KeyboardTimeout = 300;
  if (idle > cs.KeyboardTimeout) {
    NoteCallEnd("keyboard timeout");
    NewLines(2);
    std::string m = " " + std::to_string(cs.KeyboardTimeout / 60);
    std::string f = std::to_string((cs.KeyboardTimeout % 60) * 100 / 60);
    MarkupPrint("Keyboard timeout after" + m + "." + f + " minutes . . .",
                {.fg = 12, .beep = true, .newLine = true, .centre = true});
    Delay(3);
    ExitDoor(Farewell::Show);
  }
  bool inWindow = (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
  bool local = !CallerOnLine() && call.CallerRecord.BaudRate == "LOCAL";
  if (inWindow && !local) {
    EnableEvent(Event::CarrierLost, false);
    SerialClose();
    Delay(2);
    SerialOpen(call.CallerRecord.ComPort, 0, 8, 0, 0, 2);
    if (SerialCarrierLost() != 0) CarrierLost();
    BindEvent(Event::CarrierLost, &CarrierLost);
    EnableEvent(Event::CarrierLost, true);
    cs.LocalCall = 0;
  }
}

}  // namespace kestrel
