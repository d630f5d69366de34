// The spy's options: a socket console beside the door's own, and the spy
// program's one argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/options.h"

namespace {

using platform::Options;
using platform::ParseArguments;

// Both tests parse through here, so the program description is the same throughout and results
// differ only by the arguments.
Options Parse(const std::vector<std::string>& args) {
  return ParseArguments(args, {"somedoor", "2.5", "A door of one's own.\n", ""});
}

TEST(SpyOptions, ASocketConsoleIsServedBesidesTheTerminalOne) {
  Options o = Parse({"--line", "stdio", "--console", "socket:/run/bbs/node1", "cfg"});
  // -1 means the parse asks for no exit; the refused command lines below give 2 instead.
  EXPECT_EQ(o.exitStatus, -1);
  EXPECT_EQ(o.consoleSocket, "/run/bbs/node1");
  EXPECT_FALSE(o.WantsConsole()) << "still never on the caller's terminal";
  // The tail comes back in capitals, "cfg" as "CFG", while the socket path above keeps its case.
  EXPECT_EQ(o.commandTail, "CFG");

  // A second --console adds to the first: the socket path stays set although "tty" follows it.
  o = Parse({"--console", "socket:node1", "--console", "tty", "cfg"});
  EXPECT_EQ(o.consoleSocket, "node1");
  EXPECT_EQ(o.console, Options::ConsoleKind::Tty);
  EXPECT_TRUE(o.WantsConsole());
  EXPECT_TRUE(o.spyTarget.empty());
}

TEST(SpyOptions, TheSpyTakesOnePathAndNothingElse) {
  Options o = Parse({"--spy", "/run/bbs"});
  EXPECT_EQ(o.exitStatus, -1);
  EXPECT_EQ(o.spyTarget, "/run/bbs");
  EXPECT_EQ(o.commandTail, "");

  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* said;
  } bad[] = {
      {"socket without a path", {"--console", "socket:", "cfg"}, "--console socket: needs a PATH"},
      {"spy without a path", {"--spy"}, "--spy needs a socket or a directory"},
      {"spy with more", {"--spy", "/run/bbs/node1", "cfg"}, "--spy takes nothing after its PATH"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    // The whole result is replaced, so nothing from the case before can satisfy these checks.
    o = Parse(c.args);
    EXPECT_EQ(o.exitStatus, 2);
    // Only a fragment has to match, so text around it may change; a failure prints the full
    // message.
    EXPECT_NE(o.exitMessage.find(c.said), std::string::npos) << o.exitMessage;
  }
}

}  // namespace
