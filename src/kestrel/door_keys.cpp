// The door's own sysop keys and its note on the status row.
#include <stdexcept>

#include "kestrel_private/call_workings.h"
#include "kestrel_private/status.h"

namespace kestrel {

void Call::BindSysopKey(SysopKeyBinding key) {
  // A refused key throws before the list is touched, so earlier bindings stand.
  if (key.scan == 0 || KitKey(key.scan) || !key.run)
    throw std::invalid_argument("BindSysopKey: the key is the kit's own, or none");
  EventState& events = Workings().events;
  for (EventState::DoorKey& k : events.doorKeys)
    if (k.scan == key.scan) {
      // Binding a scan code again replaces its entry, so doorKeys holds one per code.
      k.label = key.label;
      k.run = [this, run = std::move(key.run)] { run(*this); };
      return;
    }
  events.doorKeys.push_back(
      {key.scan, key.label, [this, run = std::move(key.run)] { run(*this); }});
}

void Call::SetStatusNote(const std::string& note) {
  Workings().statusNote = note;
  // While key help is up the note is only stored, leaving the help undisturbed.
  if (KeyHelpShown == 0) UpdateStatusLine();
}

}  // namespace kestrel
