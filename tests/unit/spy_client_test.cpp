// The --spy program's logic without its socket and terminal: what each
// greeting means, the list of doors as the sysop reads it, the choice, and
// a session that shows the door's screens and carries the keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spy/spy_client.h"

namespace {

using namespace spy;

// Makes the image a door would send, from a screen that has printed the text at its start.
ScreenImage ScreenSaying(const std::string& text) {
  pc::PcScreen s;
  s.Print(text);
  return Snapshot(s);
}

// Reads the first n characters of a row; rows and columns count from 1.
std::string RowText(const pc::PcScreen& s, int row, int n) {
  std::string t;
  for (int c = 1; c <= n; ++c) t += static_cast<char>(s.Read(row, c).ch);
  return t;
}

TEST(SpyClient, WhatEachGreetingMeans) {
  // The greeting of a door that works: its version and its call. The rows follow it with a screen,
  // a refusal or nothing.
  const Info info{kVersion, CallSummary{3, 20, "JOHN DOE"}};
  const struct {
    const char* name;
    // An empty optional is a message that did not come, because the door hung up or stayed silent.
    std::optional<Message> first, second;
    bool takesUs;
    std::string refused;
  } cases[] = {
      {"taken", info, ScreenImage(ScreenSaying("HI")), true, ""},
      {"another sysop watching", info, Refused{"another sysop is watching this door"}, false,
       "another sysop is watching this door"},
      {"refused at once", Refused{"this door's console belongs to another user"}, std::nullopt,
       false, "this door's console belongs to another user"},
      {"other version", Info{kVersion + 1, {}}, std::nullopt, false,
       "the door is of another version of door"},
      {"not a door", ShellEnded{0, ""}, std::nullopt, false, "no door's console answered"},
      {"nothing", std::nullopt, std::nullopt, false, "no door's console answered"},
      {"hung up after the info", info, std::nullopt, false, "the door hung up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Greeting g = ReadGreeting(c.first, c.second, "door");
    EXPECT_EQ(g.screen.has_value(), c.takesUs);
    EXPECT_EQ(g.refused, c.refused);
  }
  // Tells whether a second message is worth waiting for: after an Info of this version it is,
  // after one of another version the answer is already known.
  EXPECT_TRUE(GreetingGoesOn(info));
  EXPECT_FALSE(GreetingGoesOn(Message(Info{kVersion + 1, {}})));
}

TEST(SpyClient, TheListOfDoorsByNode) {
  // Deliberately out of order. The table lists them by node, with the door whose node is unknown
  // (0) in front.
  std::vector<ListedDoor> doors = {
      {"/d/node2.sock", "node2.sock", CallSummary{2, 41, "MARY \x8E"}, true, false},
      {"/d/b.sock", "b.sock", CallSummary{}, false, true},
      {"/d/node1.sock", "node1.sock", CallSummary{1, 5, "JOHN DOE"}, false, false},
  };
  EXPECT_EQ(DoorTable(doors),
            "      Node  Caller                     Left     Socket\n"
            "  1)     ?                             ?        b.sock"
            "  (not answering: running a program?)\n"
            "  2)     1  JOHN DOE                   5 min    node1.sock\n"
            "  3)     2  MARY \xC3\x84                     41 min   node2.sock"
            "  (a sysop is watching)\n");
  // doors[2] was node 1 before the call, so DoorTable has sorted the vector itself. That is what
  // makes a number from the printed list usable as an index into it. The byte \x8E is CP437 and
  // comes out as UTF-8.
  EXPECT_EQ(Describe(doors[2].call), "node 2, MARY \xC3\x84");
  EXPECT_EQ(Describe(CallSummary{}), "the door");

  const struct {
    std::string answer;
    std::optional<size_t> pick;
  } picks[] = {{"1", 0}, {"3", 2}, {"0", std::nullopt}, {"4", std::nullopt},
               {"2x", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt}};
  // Answers count from 1 and picks from 0, so "3" of three doors is index 2. Anything but a whole
  // number in the range picks nothing, "2x" included.
  for (const auto& p : picks) EXPECT_EQ(PickedDoor(p.answer, 3), p.pick) << p.answer;
}

TEST(SpyClient, ASessionShowsScreensAndCarriesKeys) {
  Session session(ScreenSaying("FIRST"));
  EXPECT_EQ(RowText(session.Screen(), 1, 5), "FIRST");

  EXPECT_TRUE(session.Key(pc::PcKey{'A', 0, 0}));
  // False tells the caller to leave the session; Outgoing still holds just the 'A'.
  EXPECT_FALSE(session.Key(pc::PcKey{kDetachKey, 0, 0}));  // not sent
  EXPECT_EQ(session.Outgoing(), Encode(pc::PcKey{'A', 0, 0}));
  // Outgoing is a reference to the session's own buffer, and whoever sends the bytes clears it.
  // Left full, it would still hold the 'A' at the comparison after ShellEnded.
  session.Outgoing().clear();

  // Screens are shown on the way; a shell request is handed over; then the
  // screen that came after it.
  std::string bytes = Encode(ScreenSaying("SECOND")) + Encode(RunShell{"/srv/door"}) +
                      Encode(ScreenSaying("THIRD"));
  session.Feed(bytes);
  // Next takes screens in by itself and stops at the first message the caller must act on, so
  // SECOND is showing and THIRD still waits in the buffer.
  auto m = session.Next();
  ASSERT_TRUE(m && std::holds_alternative<RunShell>(*m));
  EXPECT_EQ(RowText(session.Screen(), 1, 6), "SECOND");
  session.ShellEnded(spy::ShellEnded{0, ""});
  EXPECT_EQ(session.Outgoing(), Encode(spy::ShellEnded{0, ""}));
  // Nothing is left to hand over, but this call is what brings THIRD to the screen.
  EXPECT_FALSE(session.Next().has_value());
  EXPECT_EQ(RowText(session.Screen(), 1, 5), "THIRD");

  session.Feed(std::string("\xFF\xFF\xFF", 3));
  EXPECT_FALSE(session.Next().has_value());
  // Next is empty both when more bytes are needed and when the bytes make no sense; Broken tells
  // the two apart.
  EXPECT_TRUE(session.Broken());
}

}  // namespace
