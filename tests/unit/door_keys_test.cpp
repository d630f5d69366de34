// Sysop keys of the door's own, and its note on the status row.
#include <stdexcept>
#include <string>

#include "kestrel/testkit/door_test.h"

namespace {

namespace scan = pc::scan;

class DoorKeysTest : public kestrel::testkit::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Remote();
    call->ProgramTitle = "Wall";
    call->ProgramVersion = " 1.0";
    call->ClearScreen();
  }
  // A prompt the sysop ends with Enter `after` seconds on.
  kestrel::Answer Prompt(double after = 0.5) {
    // The key is scheduled first because InputLine does not return until the prompt has ended.
    PressChar('\r', after);
    return call->InputLine({.maxLen = 5});
  }
};

TEST_F(DoorKeysTest, AKeyOfTheDoorRunsAtAStepBoundaryAndIsNoKeyOfThePrompt) {
  int runs = 0;
  call->BindSysopKey({scan::F6, "F6=Greet", [&](kestrel::Call& c) {
                        ++runs;
                        c.MarkupPrint("The sysop says hello", {.row = 10, .col = 1});
                      }});
  // F6 comes at 0.1 s and Enter at 0.5 s, so the door's key arrives while the prompt waits. The
  // empty answer below shows that it was not taken as input.
  PressScan(scan::F6, 0.1);
  const kestrel::Answer a = Prompt();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(a.text, "");
  EXPECT_TRUE(CallerSees("The sysop says hello")) << CallerScreen();
  EXPECT_NE(ScreenRow(10).find("The sysop says hello"), std::string::npos);
}

TEST_F(DoorKeysTest, TheKeyHelpShowsTheDoorsKeysOnItsSecondPage) {
  call->BindSysopKey({scan::F6, "F6=Restore", [](kestrel::Call&) {}});
  call->BindSysopKey({scan::F2, "F2=Log", [](kestrel::Call&) {}});
  struct {
    const char *row24, *row25;
  } pages[] = {{"= Add Time", "F3=Print"},
               {"Wall keys:", "  F6=Restore  F2=Log"},
               {"Wall 1.0", "HOME=Help"}};
  // The rounds build on each other: a press of Home turns one page further, so the table must keep
  // the order of the pages. On the second page the keys stand as they were bound, F6 before F2.
  for (const auto& p : pages) {
    SCOPED_TRACE(p.row25);
    PressScan(scan::Home, 0.1);
    Prompt();
    EXPECT_NE(ScreenRow(24).find(p.row24), std::string::npos) << ScreenRow(24);
    EXPECT_NE(ScreenRow(25).find(p.row25), std::string::npos) << ScreenRow(25);
  }
}

TEST_F(DoorKeysTest, TheKitsOwnKeysAreRefused) {
  // The zero is spelled as a uint8_t because the elements of the braced list must share one type.
  for (uint8_t key : {scan::F5, scan::F10, scan::AltX, scan::Home, scan::Up, uint8_t{0}})
    EXPECT_THROW(call->BindSysopKey({key, "x", [](kestrel::Call&) {}}), std::invalid_argument)
        << int(key);
}

TEST_F(DoorKeysTest, TheNoteFollowsTheTitleAndLeavesTheMinutesWhole) {
  const std::string before = ScreenRow(24);
  call->SetStatusNote("Restoring volume 3");
  const std::string row = ScreenRow(24);
  EXPECT_NE(row.find("Wall 1.0  Restoring volume 3"), std::string::npos) << row;
  call->SetStatusNote(std::string(100, '#'));
  // Index 70 is column 71: from there on the row must be as it was, however long the note.
  EXPECT_EQ(ScreenRow(24).substr(70), before.substr(70));
  call->SetStatusNote("");
  EXPECT_EQ(ScreenRow(24), before);
}

}  // namespace
