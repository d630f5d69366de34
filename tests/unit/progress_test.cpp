// Fields and progress bars for long work: redrawn in place for ANSI
// callers, lines without cursor moves for the rest.
#include <gtest/gtest.h>

#include "kestrel/progress.h"
#include "kestrel/testkit/door_test.h"

using namespace kestrel;
using kestrel::testkit::Visible;

namespace {

class ProgressTest : public kestrel::testkit::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    call->ConsoleState.CursorRow = 20;
    call->ConsoleState.CursorCol = 1;
  }
  // The door's text goes on at the cursor: what it prints after an update
  // lands where it would have without one.
  void PrintAfter() { call->MarkupPrint("Next", {}); }
};

TEST_F(ProgressTest, FieldRedrawnInPlaceAndTheCursorGoesBack) {
  Remote();
  call->MarkupPrint("Searching: ", {.row = 20, .col = 1});
  LiveField field(*call, {.row = 10, .col = 20, .fg = 14});
  field.Set("1234 files");
  field.Set("3 files");
  PrintAfter();
  EXPECT_EQ(caller->Row(10).substr(19, 10), "3 files   ");  // the longer text wiped
  EXPECT_EQ(caller->At(10, 20).fg, 14);
  EXPECT_EQ(caller->RowTrimmed(20), "Searching: Next");
  EXPECT_EQ(ScreenRow(10).substr(19, 10), "3 files   ");
  sim.line.ClearSent();
  field.Set("3 files");  // unchanged: nothing sent
  EXPECT_EQ(Visible(Sent()), "");
}

TEST_F(ProgressTest, FieldAtTheCursorStaysThere) {
  Remote();
  call->MarkupPrint("Found: ", {.row = 5, .col = 1});
  LiveField field(*call, {.width = 6});
  field.Set("12");
  field.Set("9");
  EXPECT_EQ(caller->Row(5).substr(0, 13), "Found: 9     ");
  EXPECT_EQ(caller->CursorCol(), 9);  // after the text, where a line goes on
}

TEST_F(ProgressTest, FieldForAPlainCallerIsALineAValue) {
  Remote(false);
  sim.line.ClearSent();
  LiveField field(*call, {.row = 10, .col = 20});
  field.Set("1234 files");
  field.Set("1234 files");
  field.Set("3 files");
  EXPECT_EQ(Visible(Sent()), Visible("1234 files\r\n3 files\r\n"));
}

TEST_F(ProgressTest, BarRedrawnOnlyWhenItChanges) {
  Remote();
  ProgressBar bar(*call, {.row = 12, .col = 5, .width = 10, .total = 200});
  bar.Update(50);
  EXPECT_EQ(caller->At(12, 5).ch, 0xDBu);
  EXPECT_EQ(caller->At(12, 6).ch, 0xDBu);
  EXPECT_EQ(caller->At(12, 7).ch, 0xB0u);
  EXPECT_EQ(caller->At(12, 7).fg, 8);
  EXPECT_EQ(caller->Row(12).substr(14, 5), "  25%");
  EXPECT_EQ(caller->CursorRow(), 20);  // back where the door's text was
  sim.line.ClearSent();
  bar.Update(51);  // still 25% and two cells
  EXPECT_EQ(Visible(Sent()), "");
  bar.Done();
  PrintAfter();
  EXPECT_EQ(caller->At(12, 14).ch, 0xDBu);
  EXPECT_EQ(caller->Row(12).substr(14, 5), " 100%");
  EXPECT_EQ(Cell(12, 14).ch, 0xDB);
  EXPECT_EQ(caller->RowTrimmed(20), "Next");
}

TEST_F(ProgressTest, BarForAPlainCallerIsPercentagesAlongALine) {
  Remote(false);
  sim.line.ClearSent();
  ProgressBar bar(*call, {.row = 12, .col = 5, .width = 10, .total = 200});
  bar.Update(50);
  bar.Update(51);
  bar.Update(120);
  bar.Done();
  bar.Done();
  EXPECT_EQ(Visible(Sent()), Visible(" 10% 20% 30% 40% 50% 60% 70% 80% 90% 100%\r\n"));
}

TEST_F(ProgressTest, WorkOfUnknownSize) {
  Remote(false);
  sim.line.ClearSent();
  ProgressBar dots(*call, {});
  for (int i = 0; i < 3; ++i) dots.Tick();
  dots.Done();
  EXPECT_EQ(Visible(Sent()), Visible("...\r\n"));

  NewCall();
  Remote();
  call->ConsoleState.CursorRow = 20;
  call->ConsoleState.CursorCol = 1;
  ProgressBar turn(*call, {.row = 3, .col = 40});
  turn.Tick();
  EXPECT_EQ(caller->At(3, 40).ch, static_cast<uint32_t>('/'));
  turn.Tick();
  EXPECT_EQ(caller->At(3, 40).ch, static_cast<uint32_t>('-'));
  turn.Done();
  EXPECT_EQ(caller->At(3, 40).ch, static_cast<uint32_t>(' '));
  EXPECT_EQ(caller->CursorRow(), 20);
}

}  // namespace
