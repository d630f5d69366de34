// A door program: what it tells about itself, where its own files are, and
// its main line. DoorMain (kestrel/main.h) runs it on the real platform,
// the test kit on the simulated one.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {

class Call;

// A call the door server (--server) took: the drop file it wrote for the
// node, and the calling BBS's name.
struct ServedCall {
  std::string dropFile = {};
  std::string bbsName = {};
};

// What the door server gives each node of the door's configuration: a file
// beside the node's drop file, made from the door's own configuration.
struct NodeConfig {
  std::string fileName = {};    // empty: NODE.CFG
  std::string doorConfig = {};  // the door's own (the server's file may name another); empty: NAME.CFG
  // The node's lines from the door's own and the call's; false, and *why,
  // when the door's own cannot be made into one.
  using Layout = std::function<bool(const std::vector<std::string>& own, const ServedCall& call,
                                    std::vector<std::string>* lines, std::string* why)>;
  Layout layout = {};  // empty: StartDoorLayout(4)
};

// The configuration StartDoor reads: line 1 the call's drop file, line 2
// its BBS's name, then the door's own from line 3 on, of which there must
// be at least `lines` (the four start-up reads and the door's items).
NodeConfig::Layout StartDoorLayout(size_t lines);

struct DoorProgram {
  std::string name = {};     // --help, --version and the messages to the sysop
  std::string version = {};  // --version
  std::string about = {};    // what the door is, for --help: lines each ending in \n
  // The door's own files (texts it shows, its data): empty for the working
  // directory; a relative path starts at the directory of the program.
  std::string filesDir = {};
  // The door's log: a file of dated lines in the working directory (or a
  // DOS path of its own), with each call's start and end; empty: none.
  std::string logFile = {};
  std::function<void(Call&)> run = {};  // the door's main line, from StartDoor on
  // For --check (kestrel/check.h): the door's own files, named as the door
  // opens them, each of which must be there and readable; and the door's own
  // look at its items (call.ConfigItem()) and at what they name, which
  // reports each problem with ReportSetupProblem. Either may be left empty.
  std::vector<std::string> files = {};
  std::function<void(Call&)> check = {};
  // --help's example of the configuration file's path, a DOS path; empty:
  // C:\BBS\DOOR.CFG.
  std::string configExample = {};
  NodeConfig node = {};  // for the door server
};

}  // namespace kestrel
