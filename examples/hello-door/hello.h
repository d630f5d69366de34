// Hello Door: a small door on Kestrel. It greets the caller by name from
// the drop file in a framed box under block letters, offers a menu whose
// prompt times out, pages a news file and says how long the caller stayed.
#pragma once
#include <string>

#include <kestrel/call.h>
#include <kestrel/program.h>

namespace hello {

// The door's own items, on line 5 of its configuration file:
//   PROMPT_SECONDS,NEWS_FILE      for example: 30,NEWS.TXT
struct Options {
  int promptSeconds = 30;            // how long the menu waits for a key
  std::string newsFile = "NEWS.TXT";  // among the door's own files
};

// The program: name, version, usage text, where its files are, main line.
kestrel::DoorProgram Program();
// The main line: from StartDoor to the exit.
void Run(kestrel::Call& call);

}  // namespace hello
