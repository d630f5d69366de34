// The test kit as a door author uses it: a small door of the test's own,
// called whole from a DOOR.SYS, with its own items and files, and stopped
// part-way to look at the screen.
#include <gtest/gtest.h>

#include <string>

#include "kestrel/kestrel.h"
#include "kestrel/testkit/door_test.h"
#include "kestrel/testkit/drop_files.h"

namespace {

using namespace kestrel;
using testkit::DoorTest;

std::string g_first, g_second, g_line;

void SmallDoor(Call& call) {
  call.ProgramTitle = "Small";
  call.ProgramVersion = " 1.0";
  call.ConsoleState.KeyboardTimeout = 240;
  call.StartDoor();
  g_first = call.ConfigItem();
  g_second = call.ConfigItem();
  call.ConfigReadLine(g_line);
  call.ConfigClose();
  call.DetectAnsi();
  call.ShowTextFile(call.DoorFile("NEWS.TXT"));
  call.MarkupPrint("Your name? ", {.fg = 14});
  std::string name = call.InputLine({.maxLen = 10, .echoFg = 15}).text;
  call.MarkupPrint("Thank you, " + name + ".", {.fg = 11, .newLine = true});
  call.ExitDoor();
}

DoorProgram Small() {
  DoorProgram door;
  door.name = "small";
  door.version = "1.0";
  door.filesDir = "files";
  door.run = SmallDoor;
  return door;
}

class KitTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    testkit::DoorSys drop;
    drop.userName = "ANN LEE";
    drop.minutesLeft = 30;
    WriteFile("DOOR.SYS", drop.Text());
    WriteConfig("SMALL.CFG", "DOOR.SYS", "KIT BBS", {" \"a, b\" , c", "a whole line"});
    WriteFile("files/NEWS.TXT", "Today's ^news^\r\n");
  }
};

TEST_F(KitTest, ACallFromItsDropFileToTheWrittenBackOne) {
  Type("Bob\r", 150);  // 2.5 minutes into the call
  ASSERT_EQ(Call(Small(), "SMALL.CFG"), 0) << CallerScreen();
  EXPECT_EQ(call->CallerRecord.UserName, "ANN LEE");
  EXPECT_EQ(g_first, "a, b");
  EXPECT_EQ(g_second, "c");
  EXPECT_EQ(g_line, "a whole line");
  EXPECT_TRUE(CallerSees("Today's news")) << CallerScreen();
  EXPECT_TRUE(CallerSees("Your name? Bob")) << CallerScreen();
  EXPECT_TRUE(CallerSees("Thank you, Bob.")) << CallerScreen();
  EXPECT_TRUE(CallerSees("Thank you for using Small")) << CallerScreen();
  // The two whole minutes used are off the 30 the BBS gave.
  EXPECT_EQ(testkit::LineOf(ReadFile("DOOR.SYS"), 19), "28");
  EXPECT_EQ(testkit::LineOf(ReadFile("DOOR.SYS"), 10), "ANN LEE");
}

TEST_F(KitTest, AStopShowsTheCallPartWayAndWritesNothingBack) {
  const std::string before = ReadFile("DOOR.SYS");
  StopAt(30);
  ASSERT_EQ(Call(Small(), "SMALL.CFG"), DoorTest::kStopped);
  EXPECT_TRUE(CallerSees("Your name?")) << CallerScreen();
  EXPECT_FALSE(CallerSees("Thank you"));
  auto news = caller->At(1, 9);  // "Today's " then the code-coloured word
  EXPECT_EQ(news.ch, 'n');
  EXPECT_EQ(news.fg, 12);
  EXPECT_EQ(ReadFile("DOOR.SYS"), before);
}

TEST_F(KitTest, TooFewItemsAreInputPastEndOnTheLineAfterTheLast) {
  WriteConfig("SMALL.CFG", "DOOR.SYS", "KIT BBS", {"only"});
  ASSERT_EQ(Call(Small(), "SMALL.CFG"), 0);
  EXPECT_EQ(ReadFile("KESTREL.ERR").rfind("Kestrel: ERROR #  62  in Line 6  ON ", 0), 0u)
      << ReadFile("KESTREL.ERR");
}

TEST_F(KitTest, DoorFileIsInTheDoorsDirectoryUnlessAPathOfItsOwn) {
  EXPECT_EQ(call->DoorFile("NEWS.TXT"), "NEWS.TXT") << "no directory: the working one";
  call->DoorFilesDir = "/usr/share/small";
  EXPECT_EQ(call->DoorFile("NEWS.TXT"), "/usr/share/small/NEWS.TXT");
  EXPECT_EQ(call->DoorFile("ART\\MENU.ANS"), "/usr/share/small/ART\\MENU.ANS");
  EXPECT_EQ(call->DoorFile("C:\\BBS\\NEWS.TXT"), "C:\\BBS\\NEWS.TXT");
  EXPECT_EQ(call->DoorFile("\\NEWS.TXT"), "\\NEWS.TXT");
  EXPECT_EQ(call->DoorFile("/etc/motd"), "/etc/motd");
  NewCall();
  EXPECT_EQ(call->DoorFilesDir, "") << "a fresh call";
}

}  // namespace

namespace {

// Nothing of one call reaches the next: keys the sysop pressed and the call
// had taken, its answer, its configuration file.
TEST_F(KitTest, ANewCallStartsWithNothingOfTheLastOne) {
  kestrel::testkit::DoorTest::Remote();
  PressChar('x', 0.1);
  call->Delay(1);
  call->NewLines(1);  // a step boundary: the key waits in this call's buffer
  call->ConsoleState.LastAnswer = "old";
  NewCall();
  kestrel::testkit::DoorTest::Remote();
  call->ConsoleState.KeyboardTimeout = 240;
  Type("\r", 0.5);
  EXPECT_EQ(call->InputLine().text, "");
  EXPECT_EQ(call->ConsoleState.LastAnswer, "");
  EXPECT_EQ(call->ConfigLineNumber(), 0);
}

}  // namespace
