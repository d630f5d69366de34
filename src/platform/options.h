// The platform's options, read from the front of the command line; what is
// left is the door's command tail.
#pragma once
#include <string>
#include <vector>

#include "platform/dospath.h"

namespace platform {

// What the program tells about itself: its name, version and what it is.
struct ProgramInfo {
  std::string name;     // in the usage and version texts and in its messages
  std::string version;
  std::string about;    // lines of the usage text after the synopsis, each ending in \n
  // The usage text's example of CONFIG, a DOS path; empty: a neutral one.
  std::string configExample;
};

struct Options {
  enum class LineKind { Com, Stdio, Device, Fd };
  enum class ConsoleKind { Auto, Tty, None, Device };
  enum class Charset { Cp437, Utf8, Auto };  // Auto: the door asks the terminal

  LineKind line = LineKind::Com;  // Com: the port the door opens, through ComDevice
  std::string lineDevice;         // LineKind::Device
  int lineFd = -1;                // LineKind::Fd: a descriptor inherited from the BBS
  bool lineTelnet = false;        // Stdio or Fd: a raw socket that speaks telnet
  bool lineRlogin = false;        // Stdio or Fd: a raw socket that speaks rlogin
  bool lineWebSocket = false;     // Stdio or Fd: a browser's connection (HTTP, then a WebSocket)
  std::string serverConfig;       // --server FILE: take rlogin calls as a door server
  Charset callerCharset = Charset::Cp437;  // what the caller's terminal shows
  std::vector<std::pair<int, std::string>> comDevices;  // --com N=DEVICE, later ones win
  ConsoleKind console = ConsoleKind::Auto;
  std::string consoleDevice;  // ConsoleKind::Device
  std::string consoleSocket;  // --console socket:PATH, served besides any console above
  std::string spyTarget;      // --spy PATH: be the spy program, not the door
  bool check = false;         // --check: read the door's set-up, run no call
  std::string localLogin;     // --local NAME: a call with no drop file, for NAME
  DriveMap drives{{'C', "/"}};

  std::string program;      // the program's name, for its messages
  std::string commandTail;  // upper-cased, as DOS hands it over
  std::string rawTail;      // the same words as typed

  // Set instead of running: --help, --version, a malformed option.
  int exitStatus = -1;
  std::string exitMessage;  // for stdout when exitStatus is 0, else stderr

  // The host device for COM n: /dev/ttyS(n-1) unless --com says otherwise;
  // empty for a port number that names nothing.
  std::string ComDevice(int port) const;
  // Whether a sysop's console is wanted, and on which device ("" = /dev/tty).
  bool WantsConsole() const;
};

// Reads the options from `args` (the command line without the program name).
Options ParseArguments(const std::vector<std::string>& args, const ProgramInfo& program);

// As ParseArguments, but prints the help, version or error and exits.
Options ParseOptions(int argc, char** argv, const ProgramInfo& program);

}  // namespace platform
