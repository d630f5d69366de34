// Placeholder until the status rows land: the time accounting still runs.
#include "kestrel/status.h"

#include "kestrel/caller.h"
#include "kestrel/state.h"

namespace kestrel {

void UpdateStatusLine() { RunTimeAccounting(); }
void ToggleKeyHelp() { KeyHelpShown = KeyHelpShown ? 0 : 1; }

}  // namespace kestrel
