// The platform's options at the front of the command line; the rest is the
// door's command tail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/options.h"

namespace {

using platform::Options;
using platform::ParseArguments;
using Args = std::vector<std::string>;

// The program the options are parsed for: its name and version are its own.
const platform::ProgramInfo kDoor{"somedoor", "2.5", "A door of one's own.\n", ""};
// Wraps ParseArguments with kDoor, so the messages checked below carry "somedoor" and "2.5". A
// test that needs a different ProgramInfo has to call ParseArguments itself.
Options Parse(const Args& args) { return ParseArguments(args, kDoor); }

TEST(Options, Defaults) {
  Options o = Parse({"c:\\bbs\\reel.cfg"});
  // -1 means that the parse asks for no exit and the program goes on. Help and version give 0
  // here, mistakes give 2.
  EXPECT_EQ(o.exitStatus, -1);
  EXPECT_EQ(o.line, Options::LineKind::Com);
  // COM numbers count from 1 and the tty devices from 0, so COM1 is ttyS0 and COM4 is ttyS3. COM0
  // does not exist and yields an empty string instead of ttyS-1.
  EXPECT_EQ(o.ComDevice(1), "/dev/ttyS0");
  EXPECT_EQ(o.ComDevice(4), "/dev/ttyS3");
  EXPECT_EQ(o.ComDevice(0), "");
  EXPECT_TRUE(o.WantsConsole());
  EXPECT_EQ(o.drives, (platform::DriveMap{{'C', "/"}}));
  // The tail is kept twice: upper-cased in commandTail, and as typed in rawTail, which a host path
  // needs because its case matters.
  EXPECT_EQ(o.commandTail, "C:\\BBS\\REEL.CFG");
  EXPECT_EQ(o.rawTail, "c:\\bbs\\reel.cfg");
}

TEST(Options, LineConsoleComAndDrives) {
  Options o = Parse({"--line", "stdio", "--com", "2=/dev/ttyUSB0", "--com",
                              "2=/dev/ttyACM0", "--drive", "d=/srv/bbs", "--drive", "C=/home",
                              "cfg"});
  EXPECT_EQ(o.line, Options::LineKind::Stdio);
  EXPECT_FALSE(o.WantsConsole()) << "never drawn on the caller's terminal by default";
  EXPECT_EQ(o.ComDevice(2), "/dev/ttyACM0");  // the later one wins
  EXPECT_EQ(o.ComDevice(1), "/dev/ttyS0");
  // The drive letter is folded to upper case, so "d=" becomes D, and an explicit C takes the place
  // of the default "/" instead of standing beside it.
  EXPECT_EQ(o.drives, (platform::DriveMap{{'C', "/home"}, {'D', "/srv/bbs"}}));

  // A stdio line only changes the default: a console named explicitly is still wanted, here on a
  // terminal apart from the caller's.
  o = Parse({"--line", "stdio", "--console", "/dev/pts/7", "cfg"});
  EXPECT_EQ(o.console, Options::ConsoleKind::Device);
  EXPECT_EQ(o.consoleDevice, "/dev/pts/7");
  EXPECT_TRUE(o.WantsConsole());

  // The opposite case: a device line leaves the console on by default, as the table in the next
  // test shows, and "none" turns it off.
  o = Parse({"--line", "/dev/ttyS1", "--console", "none", "cfg"});
  EXPECT_EQ(o.line, Options::LineKind::Device);
  EXPECT_EQ(o.lineDevice, "/dev/ttyS1");
  EXPECT_FALSE(o.WantsConsole());
}

TEST(Options, TelnetDescriptorsAndCharset) {
  // Each row gives the arguments and what they must set. fd is -1 unless the line is a descriptor,
  // and console is the default, since no row has --console. Only the Stdio rows expect it off;
  // "fd:0" keeps it on.
  struct {
    Args args;
    Options::LineKind line;
    int fd;
    bool telnet, console;
  } rows[] = {
      {{"--line", "telnet"}, Options::LineKind::Stdio, -1, true, false},
      {{"--line", "fd:0"}, Options::LineKind::Fd, 0, false, true},
      {{"--line", "telnet-fd:412"}, Options::LineKind::Fd, 412, true, true},
      // The last --line wins whole: no telnet left over from an earlier one.
      {{"--line", "telnet", "--line", "stdio"}, Options::LineKind::Stdio, -1, false, false},
      {{"--line", "telnet-fd:5", "--line", "/dev/ttyS0"}, Options::LineKind::Device, -1, false,
       true},
  };
  for (const auto& r : rows) {
    Args args = r.args;
    // Added behind the options, so that the check of commandTail also shows that no option or
    // value has slipped into the tail.
    args.push_back("cfg");
    Options o = Parse(args);
    SCOPED_TRACE(args[1]);
    EXPECT_EQ(o.exitStatus, -1);
    EXPECT_EQ(o.line, r.line);
    EXPECT_EQ(o.lineFd, r.fd);
    EXPECT_EQ(o.lineTelnet, r.telnet);
    EXPECT_EQ(o.WantsConsole(), r.console);
    EXPECT_EQ(o.callerCharset, Options::Charset::Cp437);
    EXPECT_EQ(o.commandTail, "CFG");
  }
  EXPECT_EQ(Parse({"--caller-charset", "utf8", "cfg"}).callerCharset,
            Options::Charset::Utf8);
  // cp437 is the default too, so this shows that a later value really undoes an earlier utf8.
  EXPECT_EQ(Parse({"--caller-charset", "utf8", "--caller-charset", "cp437", "cfg"})
                .callerCharset,
            Options::Charset::Cp437);
}

// Options end at the first argument that does not begin with two dashes, so "-x" already belongs
// to the tail. A bare "--" ends them as well and is itself dropped. The rest is joined with single
// spaces and no quotes: "My Door.cfg" and "two" become "My Door.cfg two".
TEST(Options, TheTailStartsAtTheFirstOtherArgument) {
  struct {
    Args args;
    std::string tail, raw;
  } rows[] = {
      {{}, "", ""},
      {{"a.cfg", "--line", "stdio"}, "A.CFG --LINE STDIO", "a.cfg --line stdio"},
      {{"--", "--line", "x"}, "--LINE X", "--line x"},
      {{"--", "--consle", "none"}, "--CONSLE NONE", "--consle none"},
      {{"cfg", "--consle"}, "CFG --CONSLE", "cfg --consle"},
      {{"-x", "cfg"}, "-X CFG", "-x cfg"},
      {{"--console", "tty", "My Door.cfg", "two"}, "MY DOOR.CFG TWO", "My Door.cfg two"},
  };
  for (const auto& r : rows) {
    Options o = Parse(r.args);
    // Holds for the misspelled "--consle" as well: once the tail has begun it is plain text, while
    // ahead of the tail it is a mistake with status 2.
    EXPECT_EQ(o.exitStatus, -1);
    EXPECT_EQ(o.commandTail, r.tail);
    EXPECT_EQ(o.rawTail, r.raw);
  }
  // The --line behind a.cfg is text for the door, so the line keeps its default.
  EXPECT_EQ(Parse({"a.cfg", "--line", "stdio"}).line, Options::LineKind::Com);
}

TEST(Options, HelpVersionAndMistakes) {
  Options help = Parse({"--line", "stdio", "--help", "cfg"});
  EXPECT_EQ(help.exitStatus, 0);
  for (const char* word : {"--line stdio", "--line DEVICE", "--com N=DEVICE", "--console tty",
                           "--console DEVICE", "--console none", "--drive X=DIR", "--help",
                           "--version", "CONFIG", "configuration file", "--line telnet",
                           "--line fd:N", "--line telnet-fd:N", "--caller-charset utf8",
                           "--caller-charset cp437", "DOOR32.SYS"})
    EXPECT_NE(help.exitMessage.find(word), std::string::npos) << word;

  // rfind with position 0 can match only at the very start, so a result of 0 means that the
  // message begins with this text.
  EXPECT_EQ(help.exitMessage.rfind("Usage: somedoor [OPTION]... CONFIG\n"
                                   "  or:  somedoor --line rlogin|rlogin-fd:N --server SERVER-CONFIG\n"
                                   "  or:  somedoor --spy SOCKET|DIR\n"
                                   "A door of one's own.\n\n",
                                   0),
            0u)
      << help.exitMessage;

  // The example of CONFIG is the program's own, or a neutral one.
  EXPECT_NE(help.exitMessage.find("as a DOS path\n(C:\\BBS\\DOOR.CFG) or a host path"),
            std::string::npos)
      << help.exitMessage;
  // A copy with its own example path, passed to ParseArguments directly because Parse is bound to
  // kDoor.
  platform::ProgramInfo named = kDoor;
  named.configExample = "D:\\DOORS\\SOME.CFG";
  EXPECT_NE(ParseArguments({"--help"}, named).exitMessage.find("(D:\\DOORS\\SOME.CFG) or a host"),
            std::string::npos);

  Options version = Parse({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.exitMessage, "somedoor 2.5\n");

  // Covers missing and empty values, numbers out of range and unknown names. 2147483648 is one
  // more than a 32-bit int holds, "--Line" shows that option names are case-sensitive, and
  // "--check" alone fails for want of a CONFIG.
  for (const Args& bad : {Args{"--line"}, Args{"--console"}, Args{"--com", "x=/dev/ttyS0"},
                          Args{"--com", "0=/dev/ttyS0"}, Args{"--com", "1="},
                          Args{"--drive", "1=/x"}, Args{"--drive", "D="}, Args{"--drive", "D"},
                          Args{"--line", "fd:"}, Args{"--line", "fd:x"}, Args{"--line", "fd:-1"},
                          Args{"--line", "telnet-fd:2147483648"}, Args{"--caller-charset"},
                          Args{"--caller-charset", "latin1"}, Args{"--consle", "none", "cfg"},
                          Args{"--line", "stdio", "--Line", "x", "cfg"}, Args{"--x=y", "cfg"},
                          Args{"--check"}}) {
    Options o = Parse(bad);
    // Some rows hold a single argument, so bad[1] is read only after the size is checked.
    EXPECT_EQ(o.exitStatus, 2) << bad[0] << " " << (bad.size() > 1 ? bad[1] : "");
    EXPECT_NE(o.exitMessage.find("--help"), std::string::npos);
  }
  // The unknown option is named, so that the sysop sees the typo.
  EXPECT_EQ(Parse({"--consle", "none", "cfg"}).exitMessage,
            "somedoor: unknown option '--consle'\nTry 'somedoor --help'.\n");
  EXPECT_EQ(Parse({"cfg"}).program, "somedoor");
  // With a CONFIG, --check merely sets its flag: the status stays -1 and the options beside it are
  // parsed as usual.
  Options check = Parse({"--check", "--drive", "D=/bbs", "REEL.CFG"});
  EXPECT_EQ(check.exitStatus, -1);
  EXPECT_TRUE(check.check);
  EXPECT_EQ(check.rawTail, "REEL.CFG");
}

}  // namespace

namespace {

TEST(Options, RloginLinesAndTheDoorServer) {
  Options stdio = Parse({"--line", "rlogin", "cfg"});
  EXPECT_EQ(stdio.line, Options::LineKind::Stdio);
  EXPECT_TRUE(stdio.lineRlogin);
  EXPECT_FALSE(stdio.lineTelnet);
  EXPECT_FALSE(stdio.WantsConsole());  // the standard streams are the caller's
  // With --server no CONFIG is needed, so the tail stays empty; the server's file name is kept as
  // typed, outside commandTail.
  Options fd = Parse({"--line", "rlogin-fd:3", "--server", "SERVER.CFG"});
  EXPECT_EQ(fd.exitStatus, -1) << fd.exitMessage;
  EXPECT_EQ(fd.line, Options::LineKind::Fd);
  EXPECT_EQ(fd.lineFd, 3);
  EXPECT_TRUE(fd.lineRlogin);
  EXPECT_EQ(fd.serverConfig, "SERVER.CFG");
  EXPECT_EQ(fd.commandTail, "");
  // The rlogin flag goes with the --line that set it, so a later telnet line clears it.
  EXPECT_FALSE(Parse({"--line", "rlogin", "--line", "telnet", "cfg"}).lineRlogin);

  struct {
    Args args;
    std::string message;
  } bad[] = {
      {{"--server", "S.CFG"}, "--server needs --line rlogin or --line rlogin-fd:N"},
      {{"--line", "telnet", "--server", "S.CFG"}, "--server needs --line rlogin or --line rlogin-fd:N"},
      {{"--line", "rlogin", "--server", "S.CFG", "cfg"},
       "--server takes no CONFIG: the server's file names the door's"},
      {{"--line", "rlogin", "--server"}, "--server needs its configuration file"},
      {{"--line", "rlogin-fd:x", "cfg"}, "--line: 'rlogin-fd:x' names no descriptor"},
  };
  for (const auto& r : bad) {
    Options o = Parse(r.args);
    EXPECT_EQ(o.exitStatus, 2) << r.message;
    // Searched for, not compared whole, because the message also carries the program's name and
    // the hint about --help.
    EXPECT_NE(o.exitMessage.find(r.message), std::string::npos) << o.exitMessage;
  }
  Options help = Parse({"--help"});
  for (const char* word : {"--line rlogin", "--line rlogin-fd:N", "--server FILE"})
    EXPECT_NE(help.exitMessage.find(word), std::string::npos) << word;
}

}  // namespace

namespace {

TEST(Options, WebSocketLines) {
  Options stdio = Parse({"--line", "websocket", "cfg"});
  EXPECT_EQ(stdio.line, Options::LineKind::Stdio);
  EXPECT_TRUE(stdio.lineWebSocket);
  EXPECT_FALSE(stdio.lineRlogin || stdio.lineTelnet);
  EXPECT_FALSE(stdio.WantsConsole());  // the standard streams are the browser's
  EXPECT_EQ(stdio.commandTail, "CFG");
  // The console is turned off by hand here, as a descriptor line would otherwise want one.
  Options fd = Parse({"--line", "websocket-fd:3", "--console", "none", "cfg"});
  EXPECT_EQ(fd.line, Options::LineKind::Fd);
  EXPECT_EQ(fd.lineFd, 3);
  EXPECT_TRUE(fd.lineWebSocket);
  EXPECT_FALSE(Parse({"--line", "websocket", "--line", "stdio", "cfg"}).lineWebSocket);
  // Nothing follows the colon, so there is no number to read; the message quotes the whole value
  // as it was given.
  Options bad = Parse({"--line", "websocket-fd:", "cfg"});
  EXPECT_EQ(bad.exitStatus, 2);
  EXPECT_NE(bad.exitMessage.find("--line: 'websocket-fd:' names no descriptor"), std::string::npos) << bad.exitMessage;
  // A websocket line is no substitute for rlogin: --server is refused just as it is with telnet.
  EXPECT_NE(Parse({"--line", "websocket", "--server", "S.CFG"}).exitMessage.find("--server needs --line rlogin"),
            std::string::npos);
  Options help = Parse({"--help"});
  // The space after "websocket" matters: without it the entry for websocket-fd:N would satisfy the
  // search too.
  for (const char* word : {"--line websocket ", "--line websocket-fd:N"})
    EXPECT_NE(help.exitMessage.find(word), std::string::npos) << word;
}

}  // namespace
