// Events between steps: sysop trap keys, the 30-second timer and carrier
// loss are marked when they happen and delivered only at step boundaries.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>
#include <limits>
#include <optional>

#include "pc/keys.h"
#include "platform/keyboard.h"

namespace kestrel {

enum class Event { F3, F4, F5, F7, F8, F9, F10, AltX, AltN, Timer, CarrierLost, Count };
using Handler = void (*)();

// One call's events: their bindings, what is pending, the keys that wait.
struct EventState {
  struct Slot {
    Handler handler = nullptr;
    bool enabled = false;
    bool pending = false;
    bool running = false;
  };
  std::array<Slot, static_cast<int>(Event::Count)> slots{};
  pc::KeyQueue keys;
  double nextTimer = std::numeric_limits<double>::infinity();
  bool stopped = false;
  bool terminating = false;
  // The door's own keys, run after the kit's at the same boundaries.
  struct DoorKey {
    uint8_t scan = 0;
    std::string label;
    std::function<void()> run;
    bool pending = false;
    bool running = false;
  };
  std::vector<DoorKey> doorKeys;
};

// Whether the kit keeps `scan` for a sysop key or a prompt's key of its own.
bool KitKey(uint8_t scan);

void BindEvent(Event e, Handler h);
void EnableEvent(Event e, bool on);
bool EventEnabled(Event e);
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
