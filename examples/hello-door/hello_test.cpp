// The hello door called on Kestrel's test kit: a DOOR.SYS and a
// configuration file in the scratch directory, keys typed at chosen
// moments of the virtual clock, the caller's screen and the written-back
// drop file looked at.
#include <gtest/gtest.h>

#include <kestrel/kestrel.h>
#include <kestrel/testkit/door_test.h>
#include <kestrel/testkit/drop_files.h>

#include "hello.h"

#ifndef HELLO_SOURCE_FILES
#error "HELLO_SOURCE_FILES names the door's files in the source tree"
#endif

namespace {

using kestrel::testkit::DoorTest;
using kestrel::testkit::LineOf;

class HelloTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    kestrel::testkit::DoorSys drop;  // JOHN SMITH of ANYTOWN, USA, on COM1
    drop.minutesLeft = 45;
    WriteFile("DOOR.SYS", drop.Text());
    WriteConfig("HELLO.CFG", "C:\\DOOR.SYS", "Hello BBS", {"20,NEWS.TXT"});
    door = hello::Program();
    door.filesDir = HELLO_SOURCE_FILES;
  }
  kestrel::DoorProgram door;
};

TEST_F(HelloTest, GreetsTheCallerByNameInAFramedBoxUnderBlockLetters) {
  StopAt(5);  // after the terminal probe, at the menu
  ASSERT_EQ(Call(door, "HELLO.CFG"), DoorTest::kStopped);
  EXPECT_TRUE(CallerSees("Hello, JOHN, calling from ANYTOWN, USA!")) << CallerScreen();
  auto name = caller->At(12, caller->Row(12).find("JOHN") + 1);
  EXPECT_EQ(name.fg, 14);  // the colour code's yellow
  EXPECT_EQ(name.bg, 1);
  // The frame's corners and its title.
  EXPECT_EQ(caller->At(2, 10).ch, 0xC9u);
  EXPECT_EQ(caller->At(13, 70).ch, 0xBCu);
  EXPECT_NE(caller->Row(2).find("Hello Door"), std::string::npos);
  // The block letters: H's two uprights on the first row of the letters.
  EXPECT_EQ(caller->At(3, 20).ch, 0xDBu);
  EXPECT_EQ(caller->At(3, 20).fg, 11);
  EXPECT_TRUE(CallerSees("Your choice?"));
}

TEST_F(HelloTest, NewsIsPagedAndTheTimeUsedIsWrittenBack) {
  WriteConfig("HELLO.CFG", "C:\\DOOR.SYS", "Hello BBS", {"100,NEWS.TXT"});
  Type("N", 3);    // the news: a page, then the pause
  Type("\r", 10);  // next page
  Type("\r", 15);  // the pause after the last page
  Type("T", 100);  // the time left, a minute and 40 seconds in
  Type("G", 185);  // three minutes into the call: goodbye
  ASSERT_EQ(Call(door, "HELLO.CFG"), 0) << CallerScreen();
  EXPECT_NE(Sent().find("Hello Door news"), std::string::npos);
  EXPECT_NE(Sent().find("End of the news."), std::string::npos);
  EXPECT_NE(Sent().find("Press <"), std::string::npos);
  // Shown for two seconds, the figure in yellow: 45 less the minute gone by.
  EXPECT_NE(Sent().find("You have \x1b[1;33;40m44\x1b[0m"), std::string::npos)
      << kestrel::testkit::Visible(Sent());
  EXPECT_TRUE(CallerSees("You were here 3 minutes. Goodbye, JOHN!")) << CallerScreen();
  const std::string drop = ReadFile("DOOR.SYS");
  EXPECT_EQ(LineOf(drop, 19), "42") << "45 minutes less the 3 used";
  EXPECT_EQ(LineOf(drop, 10), "JOHN SMITH");
}

TEST_F(HelloTest, TheMenuPromptTimesOutAndTheCallEnds) {
  ASSERT_EQ(Call(door, "HELLO.CFG"), 0);
  EXPECT_TRUE(CallerSees("No answer in 20 seconds.")) << CallerScreen();
  EXPECT_TRUE(CallerSees("You were here 0 minutes. Goodbye, JOHN!")) << CallerScreen();
  EXPECT_EQ(LineOf(ReadFile("DOOR.SYS"), 19), "45");
}

}  // namespace
