// A door program: what it tells about itself, where its own files are, and
// its main line. DoorMain (kestrel/main.h) runs it on the real platform,
// the test kit on the simulated one.
#pragma once
#include <functional>
#include <string>

namespace kestrel {

struct DoorProgram {
  std::string name;     // --help, --version and the messages to the sysop
  std::string version;  // --version
  std::string about;    // what the door is, for --help: lines each ending in \n
  // The door's own files (texts it shows, its data): empty for the working
  // directory; a relative path starts at the directory of the program.
  std::string filesDir;
  std::function<void()> run;  // the door's main line, from StartDoor on
  // --help's example of the configuration file's path, a DOS path; empty:
  // C:\BBS\DOOR.CFG.
  std::string configExample;
};

// The host directory of the door's own files; empty: the working directory.
extern std::string DoorFilesDir;
// The name of the door's own file `name` for the console's operations: in
// DoorFilesDir unless it is a path of its own (a drive or a root).
std::string DoorFile(const std::string& name);

}  // namespace kestrel
