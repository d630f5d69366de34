// The spy's messages in pieces of every size, streams no door or spy
// sends, the rule that a slow spy is sent the newest screen and never a
// backlog, and the call read back from the door's own status rows.
#include <string>
#include <vector>

#include "kestrel_private/console.h"
#include "kestrel_private/status.h"
#include "spy/spy_protocol.h"
#include "sysop_console_fixture.h"

namespace {

using namespace pc;
using namespace spy;

std::vector<Message> Decode(const std::string& bytes, size_t piece, bool* broken = nullptr) {
  Decoder d;
  std::vector<Message> got;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    d.Feed(std::string_view(bytes).substr(at, piece));
    while (auto m = d.Next()) got.push_back(*m);
  }
  if (broken) *broken = d.Broken();
  return got;
}

PcScreen Drawn() {
  PcScreen s;
  s.SetColour(14, 1);
  s.Locate(3, 7);
  s.Print("\xC9\xCD\xBB Reelvault \x01");
  s.WriteCell(25, 80, 0xDB, 0x8C);  // the last cell, blinking
  s.Locate(25, 80);
  s.ShowCursor(false);
  return s;
}

TEST(SpyProtocol, EveryMessageSurvivesAnySplit) {
  const std::vector<Message> sent = {
      Info{kVersion, CallSummary{12, 45, "MARGARET \x8E"}},
      Info{kVersion, CallSummary{0, std::nullopt, ""}},
      Info{kVersion, CallSummary{65535, -3, std::string(80, 'L')}},
      Snapshot(Drawn()),
      Refused{"another sysop is watching this door"},
      RunShell{"/srv/bbs/doors/reel vault"},
      PcKey{0, scan::F10, 0},
      PcKey{0, scan::AltX, kAltFlag},
      PcKey{0xE1, 0, 0},
      ShellEnded{0, ""},
      ShellEnded{-1, "Illegal function call: cannot start /bin/nosh: No such file or directory"},
  };
  std::string bytes;
  for (const Message& m : sent) bytes += Encode(m);
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4003}, bytes.size()}) {
    SCOPED_TRACE(piece);
    bool broken = true;
    std::vector<Message> got = Decode(bytes, piece, &broken);
    EXPECT_FALSE(broken);
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(got[i] == sent[i]) << "message " << i;
  }
}

TEST(SpyProtocol, TheSpysScreenIsTheDoorsCellForCell) {
  PcScreen door = Drawn();
  PcScreen spy;
  auto got = Decode(Encode(Snapshot(door)), 100);
  ASSERT_EQ(got.size(), 1u);
  Show(std::get<ScreenImage>(got[0]), spy);
  EXPECT_TRUE(spy.Cells() == door.Cells());
  EXPECT_EQ(spy.CursorRow(), 25);
  EXPECT_EQ(spy.CursorCol(), 80);
  EXPECT_FALSE(spy.CursorVisible());
  EXPECT_EQ(spy.Read(25, 80), (Cell{0xDB, 0x8C}));
}

TEST(SpyProtocol, StreamsNoPeerSendsBreakTheDecoder) {
  std::string screen = Encode(Snapshot(PcScreen()));
  std::string badCursor = screen;
  badCursor[badCursor.size() - 3] = 26;  // row 26
  std::string key = Encode(PcKey{'a', 0x1E, 0});
  std::string longKey = key;
  longKey[2] = 4;  // a key of four bytes
  longKey += 'x';
  std::string info = Encode(Info{});
  std::string shortText = info;
  shortText[shortText.size() - 1] = 5;  // an empty name said to be five bytes
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"unknown type", std::string("Z\0\0", 3)},
      {"longer than any message", std::string("S\xFF\xFF", 3)},
      {"screen one cell short", screen.substr(0, 1) + std::string("\x0F\xA0", 2) + screen.substr(3, 4000)},
      {"cursor below the screen", badCursor},
      {"bytes left over", longKey},
      {"text past its message", shortText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool broken = false;
    // A good message after the bad one is never read.
    EXPECT_TRUE(Decode(c.bytes + key, 1, &broken).empty());
    EXPECT_TRUE(broken);
  }
  // A message cut short is only waiting for the rest.
  bool broken = true;
  EXPECT_TRUE(Decode(screen.substr(0, 2000), 64, &broken).empty());
  EXPECT_FALSE(broken);
}

// Everything the outbox holds, written at once, as messages.
std::vector<Message> TakeAll(Outbox& out) {
  std::string bytes(out.Pending());
  out.Written(bytes.size());
  return Decode(bytes, bytes.size() ? bytes.size() : 1);
}

TEST(SpyOutbox, ASpyThatDoesNotReadIsSentTheNewestScreenNeverABacklog) {
  PcScreen screen;
  Outbox out;
  out.Add(Info{});
  out.OfferScreen(screen);
  const size_t first = out.Pending().size();
  // 10,000 screens while the spy takes nothing: still one screen waiting.
  for (int i = 0; i < 10000; ++i) {
    screen.Locate(1 + i % 23, 1);
    screen.Print(std::to_string(i));
    out.OfferScreen(screen);
    ASSERT_EQ(out.Pending().size(), first);
  }
  std::vector<Message> got = TakeAll(out);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Info>(got[0]));
  EXPECT_EQ(std::get<ScreenImage>(got[1]).cells[0].ch, ' ') << "the screen as it was queued";
  // Once it has read, the next offer is the screen as it is now.
  out.OfferScreen(screen);
  got = TakeAll(out);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::get<ScreenImage>(got[0]) == Snapshot(screen));
  // Nothing changed: nothing to send, unless a redraw is asked for.
  out.OfferScreen(screen);
  EXPECT_TRUE(out.Empty());
  out.Redraw();
  out.OfferScreen(screen);
  EXPECT_EQ(TakeAll(out).size(), 1u);
}

TEST(SpyOutbox, AScreenHalfWrittenIsFinishedBeforeTheNext) {
  PcScreen screen;
  Outbox out;
  out.OfferScreen(screen);
  std::string bytes(out.Pending().substr(0, 1000));
  out.Written(1000);
  screen.Print("newer");
  out.OfferScreen(screen);        // waits: the old one is on its way
  out.Add(RunShell{"/srv/bbs"});  // control messages go behind it
  bytes += out.Pending();
  out.Written(out.Pending().size());
  out.OfferScreen(screen);
  bytes += out.Pending();
  out.Written(out.Pending().size());
  bool broken = true;
  std::vector<Message> got = Decode(bytes, 333, &broken);
  EXPECT_FALSE(broken);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(std::get<ScreenImage>(got[0]) == Snapshot(PcScreen()));
  EXPECT_TRUE(std::get<RunShell>(got[1]) == RunShell{"/srv/bbs"});
  EXPECT_TRUE(std::get<ScreenImage>(got[2]) == Snapshot(screen));
}

// The call for the list of doors: what the framework tells the platform.
class SpySummaryTest : public sysoptest::SysopConsoleTest {};

TEST_F(SpySummaryTest, TellsNodeCallerAndMinutesLeftWithTheStatusRows) {
  const std::string name22(22, 'N'), name80(80, 'L');
  const struct {
    const char* name;
    int node;
    bool local;
    std::string userName;
  } cases[] = {
      {"node below ten", 1, false, "JOHN DOE"},
      {"three-digit node", 123, false, "JOHN DOE"},
      {"local call", 12, true, "JOHN Q DOE"},
      {"name that moves the title", 7, false, name22},
      {"name longer than the status row", 1, false, name80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PcbCall();
    call->CallerRecord.NodeNumber = static_cast<int16_t>(c.node);
    call->CallerRecord.UserName = c.userName;
    if (c.local) {
      call->ConsoleState.LocalCall = 1;
      call->CallerRecord.BaudRate = "LOCAL";
    }
    kestrel::ClearScreen();
    EXPECT_TRUE(sim.call == (CallSummary{c.node, 38, c.userName}));
  }
}

TEST_F(SpySummaryTest, TheStatusRowsCellsDoNotChangeIt) {
  PcbCall();
  call->CallerRecord.NodeNumber = 4;
  call->CallerRecord.UserName = "JOHN DOE";
  kestrel::ClearScreen();
  const CallSummary told = sim.call;
  ASSERT_TRUE(told == (CallSummary{4, 38, "JOHN DOE"}));
  // The key help in their place, other text on them, or no rows drawn at all.
  call->KeyHelpShown = 0;
  kestrel::ToggleKeyHelp();
  for (int col = 1; col <= PcScreen::kCols; ++col) {
    sim.screen.WriteCell(24, col, 'X', 0x4E);
    sim.screen.WriteCell(25, col, '9', 0x70);
  }
  call->UpdateStatusLine();
  EXPECT_TRUE(sim.call == told);
  call->ConsoleState.LocalDisplay = 0;
  sim.clock.Advance(5 * 60);
  call->UpdateStatusLine();
  EXPECT_TRUE(sim.call == (CallSummary{4, 33, "JOHN DOE"}));
}

TEST_F(SpySummaryTest, AfterStartUpFromADropFile) {
  DoorSysFiles(45);
  ASSERT_EQ(RunToEnd([&] { call->StartDoor(); }), -1);
  EXPECT_TRUE(sim.call == (CallSummary{12, 45, "MARGARET HAMILTON-SMITHSON"}));
}

}  // namespace
