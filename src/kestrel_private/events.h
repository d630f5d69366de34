// Events between steps: sysop trap keys, the 30-second timer and carrier
// loss are marked when they happen and delivered only at step boundaries.
#pragma once
#include <optional>

#include "platform/keyboard.h"

namespace kestrel {

enum class Event { F3, F4, F5, F7, F8, F9, F10, AltX, AltN, Timer, CarrierLost, Count };
using Handler = void (*)();

void BindEvent(Event e, Handler h);
void EnableEvent(Event e, bool on);
bool EventEnabled(Event e);
// Every event off and unbound, the key buffer empty.
void ResetEvents();

// A step boundary: takes keys from the keyboard (trap keys become events,
// the rest wait in the key buffer), checks the timer and the carrier, and
// runs the handlers of pending enabled events, each to its end.
void DeliverEvents();
// After a run-time failure, or once the exit has begun: nothing is
// delivered any more.
void StopEvents();

// Keys that came before the traps were enabled stay ordinary keys.
void SettleKeys();

// The next ordinary (non-trap) key of the sysop's keyboard, if any.
std::optional<pc::PcKey> TakeSysopKey();

// The 30-second timer, armed at start-up; when it is next due (infinity
// when off), so that waits end in time for it.
void StartTimer(double now);
double NextTimerDue();

}  // namespace kestrel
