/*
 * Defines state the door shares as globals, and returns it to its starting values in one call.
 */
#include "kestrel/state.h"

#include "kestrel/caller.h"
#include "kestrel_private/events.h"
#include "kestrel/program.h"

namespace kestrel {

ConsoleStateData ConsoleState;
std::string ProgramTitle;
std::string ProgramVersion;
std::string BbsName;
int16_t InChat = 0;
int16_t KeyHelpShown = 0;

void ResetDoorLifecycle();  // door.cpp

// A global added above needs its own line here, or its value outlives the reset.
void ResetDoorState() {
  ConsoleState = ConsoleStateData{};
  CallerRecord = CallerRecordData{};
  ProgramTitle.clear();
  ProgramVersion.clear();
  BbsName.clear();
  InChat = 0;
  KeyHelpShown = 0;
  DoorFilesDir.clear();
  ResetEvents();
  ResetDoorLifecycle();
}

}  // namespace kestrel
