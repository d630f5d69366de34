// The one call of a door's main: the platform's options from the command
// line, then the door on the real platform.
#pragma once
#include "kestrel/program.h"

namespace kestrel {

// Parses the platform's options (--line, --console, --help, ...) in front
// of the command tail, runs `door` for the call, or the spy with --spy;
// returns the exit code for main: 0 for every end of a call, 1 when the
// platform could not be had, 2 for a malformed option.
int DoorMain(int argc, char** argv, const DoorProgram& door);

}  // namespace kestrel
