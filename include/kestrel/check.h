// --check: a door's set-up read as a call would read it, and every problem
// named with its file and line, so that a sysop can try a door from a shell
// or a script without a caller, a screen or a wait.
#pragma once
#include <string>
#include <vector>

#include "kestrel/program.h"
#include "platform/platform.h"

namespace kestrel {

struct SetupProblem {
  std::string file;  // as the sysop or the door named it
  int line = 0;      // 0: the file as a whole
  std::string what;
};

// "FILE:LINE: what", or "FILE: what" for a file as a whole.
std::string ShowSetupProblem(const SetupProblem& problem);

// Reads, on `host`, the configuration file `configName`, the drop
// file on its first line, the door's files and (through door.check) the
// door's items. Nothing is drawn, written or waited for: the pauses of the
// failures the call would show pass at once, and their notes become
// problems. The problems in the order found; none when the set-up is fine.
// `filesDir` is the host directory of the door's own files (empty: the
// working directory).
std::vector<SetupProblem> CheckSetup(platform::Platform& host, const DoorProgram& door,
                                     const std::string& configName,
                                     const std::string& filesDir = "");

// For a door's own check: a problem in `file` (line 0: the whole file; an
// empty name: the configuration file).
void ReportSetupProblem(const std::string& file, int line, const std::string& what);
// Reports the door's file `name` (as the door opens it) when it is missing
// or cannot be read; true when it can be.
bool CheckDoorFile(const std::string& name);

}  // namespace kestrel
