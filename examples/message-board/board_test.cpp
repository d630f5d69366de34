// The message board on Kestrel's test kit: the art for the caller's
// terminal, the lightbar, a message written in the editor, the log.
#include <gtest/gtest.h>

#include <kestrel/testkit/door_test.h>
#include <kestrel/testkit/drop_files.h>

#include "board.h"

namespace {

using kestrel::testkit::DoorTest;
using kestrel::testkit::TextLines;

class BoardTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    WriteFile("DOOR.SYS", kestrel::testkit::DoorSys{}.Text());  // JOHN SMITH on COM1
    WriteConfig("BOARD.CFG", "C:\\DOOR.SYS", "Board BBS");
    WriteFile("TITLE.ANS", "\x1b[1;33mANSI TITLE\r\n");
    WriteFile("TITLE.ASC", "PLAIN TITLE\r\n");
  }
};

TEST_F(BoardTest, TheArtIsTheOneForTheCallersTerminal) {
  StopAt(2);
  ASSERT_EQ(Call(board::Program(), "BOARD.CFG"), DoorTest::kStopped);
  EXPECT_TRUE(CallerSees("ANSI TITLE")) << CallerScreen();
  EXPECT_FALSE(CallerSees("PLAIN TITLE"));
}

TEST_F(BoardTest, AnAnsiCallerSeesTheAnsiArtThenTheBar) {
  Type("\r", 4);  // past the art
  StopAt(6);
  ASSERT_EQ(Call(board::Program(), "BOARD.CFG"), DoorTest::kStopped);
  EXPECT_TRUE(CallerSees("Read messages")) << CallerScreen();
  EXPECT_EQ(caller->At(5, 30).bg, 7);  // the bar on the first item
}

TEST_F(BoardTest, AMessageWrittenIsSavedAndLogged) {
  Type("\r", 4);
  Type("w", 6);
  Type("Hello all\rsee you\x1a", 8);
  Type("\r", 10);  // past "Press <ENTER>"
  Type("q", 12);
  ASSERT_EQ(Call(board::Program(), "BOARD.CFG"), 0) << CallerScreen();
  EXPECT_EQ(TextLines(ReadFile("BOARD.TXT")),
            (std::vector<std::string>{"From JOHN SMITH", "Hello all", "see you", "---"}));
  std::string log = ReadFile("BOARD.LOG");
  EXPECT_NE(log.find("message of 2 lines saved"), std::string::npos) << log;
}

TEST_F(BoardTest, AnAbortedMessageIsNotSaved) {
  Type("\r", 4);
  Type("w", 6);
  Type("oops\x03", 8);
  Type("\r", 10);
  Type("q", 12);
  ASSERT_EQ(Call(board::Program(), "BOARD.CFG"), 0) << CallerScreen();
  EXPECT_FALSE(Exists("BOARD.TXT"));
  std::string log = ReadFile("BOARD.LOG");
  EXPECT_NE(log.find("message dropped"), std::string::npos) << log;
}

}  // namespace
