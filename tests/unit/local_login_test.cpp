// A local login (--local NAME): a whole call with no drop file read and
// none written, at the sysop's keyboard or on a line the sysop names.
#include <gtest/gtest.h>

#include <string>

#include "kestrel/testkit/door_test.h"
#include "platform/options.h"
#include "reelvault/archive.h"

namespace {

// Runs the whole door program under a login name given by the sysop, once at the keyboard and once
// over a named line, and checks that the name reaches the record and the status row without a drop
// file. The line, the name and the first key must be in place before Call, which returns only when
// the program has ended. A second test covers the option parser that supplies such a name.
class LocalLogin : public kestrel::testkit::DoorTest {};

TEST_F(LocalLogin, AWholeCallWithoutTheDropFile) {
  for (bool onLine : {false, true}) {
    SCOPED_TRACE(onLine ? "on a named line" : "at the keyboard");
    NewCall();
    // The configuration still names a drop file, but its directory is not created, so a later BBS
    // directory would show that the program wrote there.
    WriteConfig("REEL.CFG", "C:\\BBS\\DOOR.SYS", "TAPE BBS", {"N,Y,N,7,N"});
    sim.callerLineNamed = onLine;
    // A line the sysop names is the caller's whatever port the record says.
    if (onLine) sim.line.Adopt();
    call->LocalLogin = "JANE DOE";
    if (onLine) Type("4", 3.0);
    else PressChar('4', 3.0);
    ASSERT_EQ(Call(reelvault::Program(), "REEL.CFG"), 0) << CallerScreen();

    EXPECT_FALSE(Exists("BBS")) << "nothing made where the drop file would be";
    EXPECT_FALSE(Exists("KESTREL.ERR")) << ReadFile("KESTREL.ERR");
    EXPECT_EQ(call->CallerRecord.FirstName, "JANE");
    EXPECT_EQ(call->CallerRecord.LastName, "DOE");
    EXPECT_NE(ScreenRow(24).find("JANE DOE"), std::string::npos) << ScreenRow(24);
    EXPECT_EQ(call->ConsoleState.LocalCall, onLine ? 0 : 1);
    if (onLine) {
      EXPECT_NE(Sent().find("Thank you for using "), std::string::npos) << kestrel::testkit::Visible(Sent());
    } else {
      // At the keyboard nothing at all may go out on the line.
      EXPECT_TRUE(Sent().empty()) << kestrel::testkit::Visible(Sent());
    }
  }
}

TEST(LocalLoginOption, TakesTheNameAndRefusesWhatCannotBeOne) {
  const platform::ProgramInfo info{"door", "1.0", "", ""};
  platform::Options o = platform::ParseArguments({"--local", " JANE DOE ", "CFG"}, info);
  // An exitStatus of -1 means the program goes on; other values mean it stops with exitMessage.
  EXPECT_EQ(o.exitStatus, -1) << o.exitMessage;
  EXPECT_EQ(o.localLogin, "JANE DOE");
  EXPECT_EQ(o.rawTail, "CFG");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The name is trimmed first, so one of blanks alone counts as missing, even with CFG behind it.
  const Case cases[] = {
      {{"--local"}, "--local needs the caller's NAME"},
      {{"--local", "  ", "CFG"}, "--local needs the caller's NAME"},
      {{"--local", "JANE\x1b[2J", "CFG"}, "control character"},
      {{"--local", "JANE", "--check", "CFG"}, "not with --check"},
  };
  for (const Case& c : cases) {
    platform::Options bad = platform::ParseArguments(c.args, info);
    EXPECT_NE(bad.exitStatus, -1) << c.says;
    EXPECT_NE(bad.exitMessage.find(c.says), std::string::npos) << bad.exitMessage;
  }
}

}  // namespace
