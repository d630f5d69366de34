/*
 * Turns the program's command line into an Options record and answers two questions about that
 * record: which device a COM port stands for and whether a sysop's screen is wanted.
 * ParseArguments walks the words from the left, fills in the record and joins what remains into
 * the door's command tail. It neither prints nor exits: help, version and errors come back as an
 * exit status of 0 or more with a message, and ParseOptions acts on them. Checks that involve
 * several options wait until the walk is over, so the order in which those options were given does
 * not matter.
 */
#include "platform/options.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// The program's name is repeated in each synopsis line. The about text has to end its own last
// line, because the newline added after it is what makes the blank line before the CONFIG
// paragraph.
std::string Usage(const ProgramInfo& program) {
  const std::string& name = program.name;
  const std::string example =
      program.configExample.empty() ? "C:\\BBS\\DOOR.CFG" : program.configExample;
  return "Usage: " + name + " [OPTION]... CONFIG\n"
         "  or:  " + name + " --line rlogin|rlogin-fd:N --server SERVER-CONFIG\n"
         "  or:  " + name + " --spy SOCKET|DIR\n" +
         program.about +
         "\n"
         "CONFIG is the path of the door's configuration file, as a DOS path\n"
         "(" + example + ") or a host path; its first line names the drop file\n"
         "the BBS wrote for this call. Names are matched without regard to case.\n"
         "\n"
         "Options, all before CONFIG:\n"
         "  --line stdio       the caller is on standard input and output\n"
         "  --line telnet      the caller is on standard input and output, a socket\n"
         "                     that speaks telnet\n"
         "  --line fd:N        the caller is on descriptor N, inherited from the BBS\n"
         "  --line telnet-fd:N the same, a socket that speaks telnet\n"
         "  --line rlogin      the caller is on standard input and output, a socket\n"
         "                     that speaks rlogin (the calling BBS names the caller)\n"
         "  --line rlogin-fd:N the same on descriptor N\n"
         "  --line websocket   the caller is a web browser on standard input and\n"
         "                     output: the door serves its terminal page over HTTP\n"
         "                     and takes the call on the page's WebSocket\n"
         "  --line websocket-fd:N\n"
         "                     the same on descriptor N\n"
         "  --line DEVICE      the caller is on this serial device\n"
         "                     (default: the COM port the drop file names,\n"
         "                     COM n being /dev/ttyS(n-1); for DOOR32.SYS the\n"
         "                     descriptor it names)\n"
         "  --caller-charset cp437\n"
         "                     the caller's terminal shows CP437 bytes (the default)\n"
         "  --caller-charset utf8\n"
         "                     it shows UTF-8: CP437 goes out as UTF-8, UTF-8 typed\n"
         "                     comes back as CP437\n"
         "  --caller-charset auto\n"
         "                     the door asks the terminal which of the two it shows\n"
         "  --com N=DEVICE     COM N is DEVICE\n"
         "  --console tty      show the sysop's screen on this terminal (the default,\n"
         "                     except with --line stdio or telnet)\n"
         "  --console DEVICE   show it on another terminal device\n"
         "  --console none     no sysop's screen\n"
         "  --console socket:PATH\n"
         "                     also serve the sysop's screen and keyboard on the\n"
         "                     Unix socket PATH, in a directory only this user may\n"
         "                     write, for '--spy PATH' (repeat --console for both)\n"
         "  --spy SOCKET       show the screen of the door serving SOCKET on this\n"
         "                     terminal and be its sysop's keyboard; Ctrl+] detaches\n"
         "  --spy DIR          list the doors serving a socket in DIR, attach to one\n"
         "  --drive X=DIR      DOS drive X: is the host directory DIR (repeatable;\n"
         "                     C: is / unless given)\n"
         "  --server FILE      a door server for callers of other BBSes over rlogin\n"
         "                     or in a web browser (--line websocket):\n"
         "                     FILE says who may call, the nodes and the drop file\n"
         "                     each call gets (no CONFIG: FILE names the door's)\n"
         "  --local NAME       a call for NAME at this terminal (or on --line) with no\n"
         "                     drop file read and none written, for trying the door\n"
         "  --check            read CONFIG, the drop file it names, the door's files\n"
         "                     and its items, print each problem with its file and\n"
         "                     line, and exit: 1 when there is one, else 0\n"
         "  --help             show this text and exit\n"
         "  --version          show the version and exit\n"
         "  --                 end of the options\n";
}

// Without the blanks around it.
std::string Blanked(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  // A text of nothing but blanks must leave here: the subtraction below needs a first character
  // that is not a blank.
  if (first == std::string::npos) return "";
  // For "  Ann Lee " the first kept position is 2 and the last is 8, so 7 characters are taken and
  // the blank inside stays. Tabs are not stripped.
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Changes a to z alone, whatever the locale, so the bytes of accented or multi-byte characters in
// a path pass through as they are.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// "fd:N" and "telnet-fd:N": the descriptor number, -1 when N is not one.
int DescriptorIn(const std::string& text) {
  // Signs, blanks and an empty text are refused along with letters. The limit of 10 digits keeps
  // stoll from overflowing and throwing.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  long long n = std::stoll(text);
  // Ten digits can still exceed an int: 9999999999 gives -1, not a wrapped number.
  return n > INT_MAX ? -1 : static_cast<int>(n);
}

// Works on a copy of the options read so far and marks it with status 2, so a caller must look at
// exitStatus before using any other field.
Options Fail(Options o, const std::string& program, const std::string& what) {
  o.exitStatus = 2;
  o.exitMessage = program + ": " + what + "\nTry '" + program + " --help'.\n";
  return o;
}

}  // namespace

std::string Options::ComDevice(int port) const {
  // Searched from the back so that the last --com for a port wins. Given 2=/dev/a and then
  // 2=/dev/b, port 2 is /dev/b.
  for (auto it = comDevices.rbegin(); it != comDevices.rend(); ++it)
    if (it->first == port) return it->second;
  if (port < 1) return "";
  // Ports count from 1 and the host's devices from 0, so COM 2 is /dev/ttyS1.
  return "/dev/ttyS" + std::to_string(port - 1);
}

bool Options::WantsConsole() const {
  switch (console) {
    // Stdio also stands for the telnet, rlogin and websocket lines on standard input and output,
    // so none of them gets a console unless --console asks for one.
    case ConsoleKind::Auto: return line != LineKind::Stdio;  // Fd: the BBS's terminal is free
    case ConsoleKind::None: return false;
    case ConsoleKind::Tty:
    case ConsoleKind::Device: return true;
  }
  return false;
}

Options ParseArguments(const std::vector<std::string>& args, const ProgramInfo& info) {
  const std::string& program = info.name;
  Options o;
  o.program = program;
  size_t i = 0;
  // Takes the next word as the option's value and moves i onto it, so the loop's own step then
  // passes it. It fails on a missing or empty word and leaves i alone. A word that begins with
  // dashes is taken like any other.
  auto value = [&](std::string* out) {
    if (i + 1 >= args.size() || args[i + 1].empty()) return false;
    *out = args[++i];
    return true;
  };
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    if (a == "--") {
      // Steps past the marker, so the tail starts at the next word even if that one begins with
      // dashes.
      ++i;
      break;
    } else if (a == "--help") {
      o.exitStatus = 0;
      o.exitMessage = Usage(info);
      return o;
    } else if (a == "--version") {
      o.exitStatus = 0;
      o.exitMessage = program + " " + info.version + "\n";
      return o;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--local") {
      if (!value(&v) || Blanked(v).empty())
        return Fail(o, program, "--local needs the caller's NAME");
      // Looks at the name before it is trimmed, so a tab at either end is refused too. The cast
      // keeps bytes from 128 up from counting as negative, and so as control characters, where
      // char is signed.
      for (char c : v)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
          return Fail(o, program, "--local: the NAME holds a control character");
      o.localLogin = Blanked(v);
    } else if (a == "--line") {
      if (!value(&v))
        return Fail(o, program, "--line needs 'stdio', 'telnet', 'rlogin', 'websocket', 'fd:N' or a device");
      // Everything an earlier --line set is cleared or set anew here, so the last one wins whole:
      // "--line telnet-fd:5 --line /dev/ttyS0" keeps neither the descriptor nor the telnet flag.
      o.lineDevice.clear();
      o.lineFd = -1;
      o.lineTelnet = v == "telnet" || v.rfind("telnet-fd:", 0) == 0;
      o.lineRlogin = v == "rlogin" || v.rfind("rlogin-fd:", 0) == 0;
      o.lineWebSocket = v == "websocket" || v.rfind("websocket-fd:", 0) == 0;
      if (v == "stdio" || v == "telnet" || v == "rlogin" || v == "websocket") {
        o.line = Options::LineKind::Stdio;
      } else if (v.rfind("fd:", 0) == 0 || v.rfind("telnet-fd:", 0) == 0 ||
                 v.rfind("rlogin-fd:", 0) == 0 || v.rfind("websocket-fd:", 0) == 0) {
        o.line = Options::LineKind::Fd;
        // The number is whatever follows the first colon: "telnet-fd:7" gives 7, while "fd:" and
        // "fd:7x" give -1 and are refused.
        o.lineFd = DescriptorIn(v.substr(v.find(':') + 1));
        if (o.lineFd < 0) return Fail(o, program, "--line: '" + v + "' names no descriptor");
      } else {
        o.line = Options::LineKind::Device;
        o.lineDevice = v;
      }
    } else if (a == "--caller-charset") {
      if (!value(&v) || (v != "cp437" && v != "utf8" && v != "auto"))
        return Fail(o, program, "--caller-charset needs 'cp437', 'utf8' or 'auto'");
      o.callerCharset = v == "utf8"   ? Options::Charset::Utf8
                        : v == "auto" ? Options::Charset::Auto
                                      : Options::Charset::Cp437;
    } else if (a == "--console") {
      if (!value(&v))
        return Fail(o, program, "--console needs 'tty', 'none', 'socket:PATH' or a device");
      if (v.rfind("socket:", 0) == 0) {
        o.consoleSocket = v.substr(7);
        if (o.consoleSocket.empty()) return Fail(o, program, "--console socket: needs a PATH");
        // Leaves the console kind and device untouched, so a socket and a terminal can be asked
        // for together in either order.
        continue;
      }
      o.console = v == "tty"    ? Options::ConsoleKind::Tty
                  : v == "none" ? Options::ConsoleKind::None
                                : Options::ConsoleKind::Device;
      o.consoleDevice = o.console == Options::ConsoleKind::Device ? v : "";
    } else if (a == "--spy") {
      if (!value(&v)) return Fail(o, program, "--spy needs a socket or a directory");
      // The index already stands on the PATH, so one more word means something follows it. Options
      // given before --spy are kept.
      if (i + 1 < args.size()) return Fail(o, program, "--spy takes nothing after its PATH");
      o.spyTarget = v;
      // Returns at once with exitStatus still -1: the checks after the loop are passed over and no
      // command tail is built.
      return o;
    } else if (a == "--server") {
      if (!value(&v)) return Fail(o, program, "--server needs its configuration file");
      o.serverConfig = v;
    } else if (a == "--com") {
      size_t eq;
      // The order of these tests matters: eq is set only once a value was read, and the last test,
      // for an empty DEVICE, needs eq to be a real position.
      if (!value(&v) || (eq = v.find('=')) == std::string::npos || eq + 1 == v.size())
        return Fail(o, program, "--com needs N=DEVICE");
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      // The number must run right up to the equals sign, so "2x=/dev/a" is refused. One too large
      // for a long comes back from strtol as the largest long and fails the range.
      if (eq == 0 || end != v.c_str() + eq || n < 1 || n > 255)
        return Fail(o, program, "--com: '" + v.substr(0, eq) + "' is not a port number");
      o.comDevices.emplace_back(static_cast<int>(n), v.substr(eq + 1));
    } else if (a == "--drive") {
      if (!value(&v) || v.size() < 3 || v[1] != '=' ||
          !((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z')))
        return Fail(o, program, "--drive needs X=DIR with a drive letter X");
      // The letter is stored in upper case: "d=/home" sets drive D to /home. A repeated letter
      // replaces the earlier directory, and C replaces the default root.
      o.drives[UpperAscii(v.substr(0, 1))[0]] = v.substr(2);
    } else if (a.rfind("--", 0) == 0) {
      // A mistyped option must not become the configuration's path.
      return Fail(o, program, "unknown option '" + a + "'");
    } else {
      // A word with a single dash, such as "-x", also ends the options and becomes part of the
      // tail.
      break;  // the door's own arguments start here
    }
  }
  // From here i is the index of the first word that is no option, or args.size() when there is
  // none.
  if (o.check && !o.serverConfig.empty())
    return Fail(o, program, "--check takes CONFIG, not --server");
  if (o.check && i >= args.size()) return Fail(o, program, "--check needs CONFIG");
  if (!o.localLogin.empty() && (o.check || !o.serverConfig.empty()))
    return Fail(o, program, "--local runs a call of its own: not with --check or --server");
  if (!o.serverConfig.empty()) {
    // The flags describe the last --line given, on standard input or on a descriptor alike.
    if (!o.lineRlogin && !o.lineWebSocket)
      return Fail(o, program, "--server needs --line rlogin, rlogin-fd:N, websocket or websocket-fd:N");
    if (i < args.size())
      return Fail(o, program, "--server takes no CONFIG: the server's file names the door's");
  }
  for (size_t k = i; k < args.size(); ++k) {
    // Words are joined by one blank and not quoted: "door.cfg" and "/x" become "door.cfg /x", and
    // a blank inside a word can no longer be told from a separator.
    if (k > i) o.rawTail += ' ';
    o.rawTail += args[k];
  }
  o.commandTail = UpperAscii(o.rawTail);
  return o;
}

Options ParseOptions(int argc, char** argv, const ProgramInfo& program) {
  // With argc 0 there is no program name to skip, and starting at 1 would put the start of the
  // range after its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Options o = ParseArguments(args, program);
  // A status of -1 means the program goes on; 0 is help or version, 2 a malformed command line.
  if (o.exitStatus >= 0) {
    std::fputs(o.exitMessage.c_str(), o.exitStatus == 0 ? stdout : stderr);
    std::fflush(nullptr);
    std::exit(o.exitStatus);
  }
  return o;
}

}  // namespace platform
