/*
 * Gathers what happens outside the program, such as signals, sysop keys, the timer and a lost
 * carrier, and runs the handlers bound to it. Nothing interrupts running code: DeliverEvents has
 * to be called, marks slots as pending and then runs their handlers on its caller's stack. Keys
 * that trigger nothing queue up for TakeSysopKey. All of this state belongs to the current call.
 */
#include "kestrel_private/events.h"

#include "kestrel_private/call_workings.h"
#include "kestrel_private/door_log.h"
#include "kestrel_private/lifecycle.h"

namespace kestrel {

namespace {

// Event values double as slot indexes and DeliverEvents walks them upwards, so the order of the
// enum is also the order in which handlers run.
constexpr int kCount = static_cast<int>(Event::Count);
constexpr double kTimerPeriod = 30.0;

using Slot = EventState::Slot;

EventState& State() { return Current().Workings().events; }
Slot& At(Event e) { return State().slots[static_cast<int>(e)]; }

// Alt+X and Alt+N are trapped with Num Lock and Caps Lock in any state.
bool IsAltTrap(const pc::PcKey& k, uint8_t scan) {
  if (k.ascii != 0 || k.scan != scan) return false;
  // Alt alone, or with either or both locks; with a further bit, such as that of Shift, the key is
  // not trapped.
  switch (k.flags) {
    case 0x08: case 0x28: case 0x48: case 0x68: return true;
    default: return false;
  }
}

// Sets *e only when it returns true.
bool TrapFor(const pc::PcKey& k, Event* e) {
  using namespace platform;
  if (IsAltTrap(k, pc::scan::AltX)) { *e = Event::AltX; return true; }
  if (IsAltTrap(k, pc::scan::AltN)) { *e = Event::AltN; return true; }
  if (k.ascii != 0) return false;
  switch (k.scan) {
    case pc::scan::F3: *e = Event::F3; return true;
    case pc::scan::F4: *e = Event::F4; return true;
    case pc::scan::F5: *e = Event::F5; return true;
    case pc::scan::F7: *e = Event::F7; return true;
    case pc::scan::F8: *e = Event::F8; return true;
    case pc::scan::F9: *e = Event::F9; return true;
    case pc::scan::F10: *e = Event::F10; return true;
    default: return false;
  }
}

// An event nobody listens for is dropped, not saved. Pending is a flag, so two marks before a
// delivery run the handler once.
void Mark(Event e) {
  Slot& s = At(e);
  if (s.enabled && s.handler) s.pending = true;
}

}  // namespace

// Covers more than TrapFor: Home and the arrows count as the kit's although no event stands for
// them there.
bool KitKey(uint8_t scan) {
  using namespace pc::scan;
  for (uint8_t kit : {F3, F4, F5, F7, F8, F9, F10, AltX, AltN, Home, Up, Down, Left, Right})
    if (scan == kit) return true;
  return false;
}

void BindEvent(Event e, Handler h) { At(e).handler = h; }

// Switching off also forgets a pending event, so one from before does not fire after switching on
// again. CheckIdle uses this while it reopens the port.
void EnableEvent(Event e, bool on) {
  Slot& s = At(e);
  s.enabled = on;
  if (!on) s.pending = false;
}

bool EventEnabled(Event e) { return At(e).enabled; }

void StopEvents() { State().stopped = true; }

void StartTimer(double now) { State().nextTimer = now + kTimerPeriod; }
// Infinity stands for no timer, so it never comes out as the earliest of several times.
double NextTimerDue() {
  const EventState& s = State();
  return At(Event::Timer).enabled && !s.stopped ? s.nextTimer
                                                 : std::numeric_limits<double>::infinity();
}

void DeliverEvents() {
  EventState& st = State();
  if (st.stopped) return;
  platform::Platform& host = Host();

  // The BBS insisting (SIGTERM) ends the call at once, by the carrier-lost path.
  if (host.TerminateRequested() && !st.terminating) {
    // Set before CarrierLost, so a nested delivery does not start the ending a second time.
    st.terminating = true;
    NoteCallEnd("ended by the BBS (SIGTERM)");
    CarrierLost();
  }
  if (host.TakeHangup()) {
    NoteCallEnd("the line hung up (SIGHUP)");
    if (At(Event::CarrierLost).enabled) Mark(Event::CarrierLost);
    else CarrierLost();
  }

  while (auto key = host.Keys().Poll()) {
    Event e;
    if (TrapFor(*key, &e) && At(e).enabled && At(e).handler) {
      At(e).pending = true;
      continue;
    }
    bool door = false;
    for (EventState::DoorKey& k : st.doorKeys)
      if (key->ascii == 0 && key->scan == k.scan) door = k.pending = true;
    if (!door) st.keys.push_back(*key);
  }
  double now = host.Time().Now();
  if (At(Event::Timer).enabled && now >= st.nextTimer) {
    Mark(Event::Timer);
    // Counts from now, so missed periods are not made up: due at 100 but seen at 175, the timer
    // fires once and is next due at 205.
    st.nextTimer = now + kTimerPeriod;
  }
  if (host.Line().TakeCarrierEvent()) Mark(Event::CarrierLost);

  for (int i = 0; i < kCount && !st.stopped; ++i) {
    Slot& s = st.slots[i];
    if (!s.pending || !s.enabled || s.running || !s.handler) continue;
    // Cleared before the run, so an event that comes in meanwhile waits for a later pass. The
    // running flag keeps a handler that itself delivers events from being entered again.
    s.pending = false;
    s.running = true;
    struct Done {
      Slot& slot;
      // A destructor, so the slot is freed even when the handler throws.
      ~Done() { slot.running = false; }
    } done{s};
    s.handler();
  }
  // By index: a handler may bind more keys.
  for (size_t i = 0; i < st.doorKeys.size() && !st.stopped; ++i) {
    if (!st.doorKeys[i].pending || st.doorKeys[i].running) continue;
    st.doorKeys[i].pending = false;
    st.doorKeys[i].running = true;
    struct Done {
      EventState& st;
      size_t i;
      ~Done() { st.doorKeys[i].running = false; }
    } done{st, i};
    // Runs a copy, because binding a key inside the handler may move the entries and the function
    // with them.
    std::function<void()> run = st.doorKeys[i].run;
    run();
  }
}

// Queues waiting keys without looking for traps, so even F3 ends up as a plain key.
void SettleKeys() {
  while (auto key = Host().Keys().Poll()) State().keys.push_back(*key);
}

std::optional<pc::PcKey> TakeSysopKey() {
  pc::KeyQueue& keys = State().keys;
  if (keys.empty()) return std::nullopt;
  pc::PcKey k = keys.front();
  keys.pop_front();
  return k;
}

}  // namespace kestrel
