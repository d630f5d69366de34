// Art chosen by the caller's terminal, and the FILES.BBS list.
#include <string>

#include "kestrel/testkit/door_test.h"

namespace {

// Prints art and a FILES.BBS list through the door's call, then reads the caller's simulated
// screen and the raw bytes sent. The fixture adds nothing to DoorTest, so each test writes its own
// files, picks the terminal with Remote and queues keys before the call that will wait for them.
class ArtTest : public kestrel::testkit::DoorTest {};

TEST_F(ArtTest, ANameWithoutExtensionShowsTheArtForTheTerminal) {
  struct {
    const char* name;
    bool ansi, ans, asc;
    const char* shown;
  } cases[] = {
      {"ansi caller, both", true, true, true, "ANSI ART"},
      {"plain caller, both", false, true, true, "PLAIN ART"},
      {"ansi caller, only .ASC", true, false, true, "PLAIN ART"},
      {"plain caller, only .ANS", false, true, false, "File not found!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewCall();
    // Both files go first, so that only the case's two flags decide which art exists when ShowArt
    // looks.
    for (const char* f : {"WELCOME.ANS", "WELCOME.ASC"}) std::remove(Path(f).c_str());
    if (c.ans) WriteFile("WELCOME.ANS", "\x1b[1;33mANSI ART\x1b[0m\r\n");
    if (c.asc) WriteFile("WELCOME.ASC", "PLAIN ART\r\n");
    Remote(c.ansi);
    sim.line.ClearSent();
    call->ShowArt("welcome");
    EXPECT_TRUE(CallerSees(c.shown)) << CallerScreen();
    // A plain terminal must get no escape byte at all, neither from the art nor from the error
    // text.
    if (!c.ansi) {
      EXPECT_EQ(Sent().find("\x1b"), std::string::npos);
    }
  }
  // A name with an extension is the file itself.
  NewCall();
  WriteFile("WELCOME.TXT", "TEXT\r\n");
  Remote();
  call->ShowArt("WELCOME.TXT");
  EXPECT_TRUE(CallerSees("TEXT"));
}

TEST_F(ArtTest, AFileListIsPagedWithItsContinuationLines) {
  std::string list = "-Tape tools\r\n"
                     "TAR.ZIP    Tape archiver\r\n"
                     "           | for DOS and OS/2\r\n"
                     "\t+ with sources\r\n"
                     "ODD.ZIP    @colour@ codes \x1b[2J stay text\r\n"
                     "LONG.ZIP   " + std::string(60, 'a') + " " + std::string(20, 'b') + "\r\n";
  for (int i = 1; i <= 20; ++i) list += "F" + std::to_string(i) + ".ZIP     file " + std::to_string(i) + "\r\n";
  WriteFile("FILES.BBS", list);
  Remote();
  // Queued ahead, because ShowFileList does not return until its pause has been answered.
  Type("E", 1);
  call->ShowFileList("FILES.BBS");
  EXPECT_EQ(caller->RowTrimmed(1), "Tape tools");  // a heading, its mark taken off
  EXPECT_EQ(caller->RowTrimmed(2), "TAR.ZIP      Tape archiver");
  EXPECT_EQ(caller->At(2, 1).fg, 14);
  EXPECT_EQ(caller->At(2, 14).fg, 11);
  EXPECT_EQ(caller->RowTrimmed(3), std::string(13, ' ') + "for DOS and OS/2");
  EXPECT_EQ(caller->RowTrimmed(4), std::string(13, ' ') + "with sources");
  // The escape byte shows as a blank, hence two spaces before [2J, and the @ pair stays visible
  // instead of colouring the word.
  EXPECT_EQ(caller->RowTrimmed(5), "ODD.ZIP      @colour@ codes  [2J stay text");
  // Descriptions start at column 14. The 60 letters end at column 73, so a blank and 20 more would
  // pass column 80 and the second word wraps.
  EXPECT_EQ(caller->RowTrimmed(6), "LONG.ZIP     " + std::string(60, 'a'));
  EXPECT_EQ(caller->RowTrimmed(7), std::string(13, ' ') + std::string(20, 'b'));
  // 21 lines, then the pause; E ended the list there.
  EXPECT_EQ(caller->RowTrimmed(21), "F14.ZIP      file 14");
  // Seven rows come before F1, so F14 stands on row 21 and F15 would be the 22nd line.
  EXPECT_FALSE(CallerSees("F15.ZIP")) << CallerScreen();
  EXPECT_NE(Sent().find("Press <"), std::string::npos);
}

}  // namespace
