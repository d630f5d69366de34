// The callers' wall on Kestrel's test kit: a DOOR.SYS and a configuration
// file in the scratch directory, keys typed on the virtual clock, the
// caller's screen and the wall file looked at.
#include <gtest/gtest.h>

#include <kestrel/testkit/door_test.h>
#include <kestrel/testkit/drop_files.h>

#include "wall.h"

namespace {

using kestrel::testkit::DoorTest;

class WallTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    WriteFile("DOOR.SYS", kestrel::testkit::DoorSys{}.Text());  // JOHN SMITH on COM1
    WriteConfig("WALL.CFG", "C:\\DOOR.SYS", "Wall BBS");
    std::string wall;
    for (int i = 1; i <= 12; ++i) wall += "CALLER " + std::to_string(i) + ": hello\r\n";
    WriteFile("WALL.TXT", wall);
  }
};

TEST_F(WallTest, GreetsInColourUnderAFramedTitleAndShowsTheLastTenLines) {
  StopAt(5);
  ASSERT_EQ(Call(wall::Program(), "WALL.CFG"), DoorTest::kStopped);
  EXPECT_EQ(caller->At(1, 15).ch, 0xC9u);  // the double frame's corner
  EXPECT_NE(caller->Row(1).find("Callers' Wall"), std::string::npos);
  EXPECT_TRUE(CallerSees("Welcome, JOHN SMITH, to Wall BBS!")) << CallerScreen();
  size_t name = caller->Row(2).find("JOHN");
  EXPECT_EQ(caller->At(2, name + 1).fg, 14);
  EXPECT_EQ(caller->At(2, name + 1).bg, 1);
  EXPECT_EQ(caller->At(2, caller->Row(2).find("Wall BBS") + 1).fg, 11);
  EXPECT_FALSE(CallerSees("CALLER 2:"));
  EXPECT_EQ(caller->RowTrimmed(5), "  CALLER 3: hello");
  EXPECT_EQ(caller->RowTrimmed(14), "  CALLER 12: hello");
  // The menu in three colours from one text, light grey among them.
  EXPECT_EQ(caller->At(17, 3).ch, 'W');
  EXPECT_EQ(caller->At(17, 3).fg, 14);
  EXPECT_EQ(caller->At(17, 5).fg, 7);
}

TEST_F(WallTest, ALineAddedThenBackToTheBbs) {
  Type("w", 3);
  Type("Nice {board}!\r", 5);
  Type("q", 8);
  ASSERT_EQ(Call(wall::Program(), "WALL.CFG"), 0) << CallerScreen();
  std::vector<std::string> lines = kestrel::testkit::TextLines(ReadFile("WALL.TXT"));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines.back(), "JOHN SMITH: Nice {board}!");
  EXPECT_TRUE(CallerSees("  JOHN SMITH: Nice {board}!")) << CallerScreen();
  EXPECT_TRUE(CallerSees("Thank you for using Callers' Wall")) << CallerScreen();
  EXPECT_EQ(kestrel::testkit::LineOf(ReadFile("DOOR.SYS"), 19), "60");
}

TEST_F(WallTest, AQuietCallerGoesBackAfterAMinute) {
  ASSERT_EQ(Call(wall::Program(), "WALL.CFG"), 0);
  EXPECT_TRUE(CallerSees("Thank you for using Callers' Wall")) << CallerScreen();
  EXPECT_EQ(kestrel::testkit::TextLines(ReadFile("WALL.TXT")).size(), 12u);
}

}  // namespace
