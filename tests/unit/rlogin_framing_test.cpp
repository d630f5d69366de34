// RLogin framing of the caller's line: the login never reaches the door and
// is answered by one NUL once whole, whatever pieces it comes in; a login
// that is no rlogin login is refused with nothing answered; afterwards the
// bytes pass, less the client's window-size messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/rlogin_framing.h"

namespace {

using pc::RloginFraming;
using State = RloginFraming::State;

// Feeds raw bytes to a fresh RloginFraming in chosen pieces and checks three results: what passes
// to the door, what is answered to the client, and the state reached. A login is a NUL followed by
// client user, server user and terminal type, each closed by its own NUL. Once it is whole the
// state is Ready, the fields can be read from Login, and later input passes with window-size
// messages removed and their numbers kept. A login that breaks the rules ends in Malformed or
// TooLong, with the reason in Why.
std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

// The login a door server's callers come with, and two keys after it.
const std::string kLogin = Bytes("\0s3cret\0[TAPE]JOHN SMITH\0ansi/38400\0", 36);

// `in` is what the door would read, `reply` what goes back to the client.
struct Fed {
  std::string in, reply;
};

// The same Fed collects across the chunks, so a test sees the joined result however the input was
// split.
Fed Feed(RloginFraming& f, const std::vector<std::string>& chunks) {
  Fed d;
  for (const std::string& c : chunks) f.Decode(c, &d.in, &d.reply);
  return d;
}

// Builds the 12-byte message: two 0xFF, "ss", then rows and columns high byte first, and four zero
// bytes for the pixel sizes. 300 rows become 1, 44 and 1024 columns become 4, 0.
std::string Window(int rows, int cols) {
  return std::string{'\xff', '\xff', 's', 's', static_cast<char>(rows >> 8),
                     static_cast<char>(rows & 0xff), static_cast<char>(cols >> 8),
                     static_cast<char>(cols & 0xff), 0, 0, 0, 0};
}

TEST(RloginFraming, TheLoginInAnyPiecesIsAnsweredOnceAndNeverReachesTheDoor) {
  const std::string wire = kLogin + "12";
  // The cuts include 0 and the full length, so an empty chunk is fed first once and last once.
  for (size_t cut = 0; cut <= wire.size(); ++cut) {
    RloginFraming f;
    Fed d = Feed(f, {wire.substr(0, cut), wire.substr(cut)});
    EXPECT_EQ(d.in, "12") << "cut at " << cut;
    // Comparing with exactly one NUL catches a second answer as well as a missing one.
    EXPECT_EQ(d.reply, std::string(1, '\0')) << "cut at " << cut;
    EXPECT_EQ(f.state(), State::Ready);
  }
  RloginFraming f;
  std::vector<std::string> single;
  // One byte per Decode call puts a boundary at every place in a single run.
  for (char c : wire) single.push_back(std::string(1, c));
  Fed d = Feed(f, single);
  EXPECT_EQ(d.in, "12");
  EXPECT_EQ(d.reply, std::string(1, '\0'));
  EXPECT_EQ(f.Login().clientUser, "s3cret");
  EXPECT_EQ(f.Login().serverUser, "[TAPE]JOHN SMITH");
  EXPECT_EQ(f.Login().terminal, "ansi");
  EXPECT_EQ(f.Login().speed, 38400);

  f.ForgetClientUser();
  EXPECT_EQ(f.Login().clientUser, "");
}

// The password's bytes are overwritten where they were, not only let go.
TEST(RloginFraming, ForgettingThePasswordWipesItsBytes) {
  // Six bytes commonly fit inside the string object while 100 need heap storage, so both places
  // have to be wiped.
  for (const std::string& password : {std::string("s3cret"), std::string(100, 'p')}) {
    RloginFraming f;
    Fed d = Feed(f, {std::string(1, '\0') + password + '\0' + "JOHN" + '\0' + "ansi" + '\0'});
    ASSERT_EQ(f.state(), State::Ready);
    // `held` points into the decoder's own string and is read again after the wipe, so
    // ForgetClientUser has to overwrite that buffer in place and keep it allocated.
    const char* held = f.Login().clientUser.data();
    ASSERT_EQ(std::string(held, password.size()), password);
    f.ForgetClientUser();
    EXPECT_EQ(std::string(held, password.size()), std::string(password.size(), '\0'))
        << password.size() << " bytes";
  }
}

TEST(RloginFraming, AnUnfinishedLoginIsNeitherAnsweredNorPassed) {
  // Nothing but the closing NUL tells that the terminal field is finished: "ansi/38400" could
  // still gain another digit.
  const std::string wire = kLogin.substr(0, kLogin.size() - 1);  // no last NUL
  RloginFraming f;
  Fed d = Feed(f, {wire});
  EXPECT_EQ(f.state(), State::Login);
  EXPECT_EQ(d.in, "");
  EXPECT_EQ(d.reply, "");
}

TEST(RloginFraming, TerminalTypeAndSpeed) {
  // The speed is what follows the last slash, so "a/b/115200" gives "a/b" and 115200. If that part
  // is empty, not a number or too long, the whole field stays the terminal type and the speed is
  // 0.
  struct {
    std::string field, terminal;
    int speed;
  } rows[] = {
      {"ansi/38400", "ansi", 38400},
      {"ansi", "ansi", 0},
      {"", "", 0},
      {"xtrn=LORD", "xtrn=LORD", 0},  // Synchronet's door code in place of a terminal
      {"tmux-256color/9600", "tmux-256color", 9600},
      {"a/b/115200", "a/b", 115200},
      {"vt100/", "vt100/", 0},
      {"ansi/fast", "ansi/fast", 0},
      {"ansi/1234567890", "ansi/1234567890", 0},  // more digits than any speed
  };
  for (const auto& r : rows) {
    RloginFraming f;
    // The count of 5 is needed because the literal holds NULs; built without it, the string would
    // end before its first byte.
    Feed(f, {Bytes("\0a\0b\0", 5) + r.field + std::string(1, '\0')});
    ASSERT_EQ(f.state(), State::Ready) << r.field;
    EXPECT_EQ(f.Login().terminal, r.terminal) << r.field;
    EXPECT_EQ(f.Login().speed, r.speed) << r.field;
  }
}

TEST(RloginFraming, WhatIsNoLoginIsRefusedUnansweredAndNothingPasses) {
  const std::string nul(1, '\0');
  // A wrong first byte is refused at once. A name is refused when it passes its limit, without
  // waiting for its NUL: 129 bytes are enough, though no end has been seen.
  struct {
    const char* name;
    std::string wire;
    State state;
    std::string why;
  } rows[] = {
      {"a web browser", "GET / HTTP/1.0\r\n\r\n", State::Malformed, "the first byte is not NUL"},
      {"a telnet client", "\xff\xfd\x18\xff\xfb\x1f", State::Malformed, "the first byte is not NUL"},
      {"a tab in the terminal", nul + "a" + nul + "b" + nul + "an\tsi" + nul, State::Malformed,
       "the terminal type holds a byte that is not printable"},
      {"a high byte in the terminal", nul + "a" + nul + "b" + nul + "ans\xe9" + nul,
       State::Malformed, "the terminal type holds a byte that is not printable"},
      {"a long client user", nul + std::string(129, 'p'), State::TooLong,
       "the client user name is longer than 128 bytes"},
      {"a long server user", nul + nul + std::string(129, 'n'), State::TooLong,
       "the server user name is longer than 128 bytes"},
      {"a long terminal", nul + "a" + nul + "b" + nul + std::string(65, 't'), State::TooLong,
       "the terminal type is longer than 64 bytes"},
      {"a login without end", nul + std::string(400, 'x'), State::TooLong,
       "the client user name is longer than 128 bytes"},
  };
  for (const auto& r : rows) {
    RloginFraming f;
    // More comes after, NULs and data alike: none of it is taken.
    Fed d = Feed(f, {r.wire, nul + "b" + nul + "ansi" + nul + "typed"});
    // Refusal is final. In the "a long client user" row the second chunk brings the NULs that
    // would complete a login, and the state must still be TooLong.
    EXPECT_EQ(f.state(), r.state) << r.name;
    EXPECT_EQ(f.Why(), r.why) << r.name;
    EXPECT_EQ(d.in, "") << r.name;
    EXPECT_EQ(d.reply, "") << r.name;
  }
  // At the limits the strings are taken.
  RloginFraming f;
  // 128, 128 and 64 bytes are accepted, and one more of each is refused above, so the limits are
  // inclusive.
  Feed(f, {nul + std::string(128, 'p') + nul + std::string(128, 'n') + nul +
           std::string(64, 't') + nul});
  EXPECT_EQ(f.state(), State::Ready);
}

TEST(RloginFraming, WindowSizeMessagesAreTakenOutWhereverTheyFall) {
  const std::string w = Window(25, 80);
  struct {
    const char* name;
    std::vector<std::string> chunks;
    std::string door;
    // 0 and 0 mean that no window size has been received.
    int rows, cols;
  } rows[] = {
      {"between keys", {"ab" + Window(25, 80) + "cd"}, "abcd", 25, 80},
      {"split", {"ab" + w.substr(0, 1), w.substr(1, 2), w.substr(3, 2), w.substr(5) + "cd"}, "abcd",
       25, 80},
      {"large", {Window(300, 1024)}, "", 300, 1024},
      {"two in a row", {Window(24, 80) + Window(50, 132)}, "", 50, 132},
      {"an 0xFF typed", {"\xff" "x"}, "\xff" "x", 0, 0},
      {"two 0xFF typed", {"\xff\xff" "x"}, "\xff\xff" "x", 0, 0},
      {"almost a message", {"\xff\xffsx"}, "\xff\xffsx", 0, 0},
      {"an 0xFF, then a message", {"\xff" + Window(25, 80) + "z"}, "\xffz", 25, 80},
  };
  for (const auto& r : rows) {
    RloginFraming f;
    Feed(f, {kLogin});
    // The login went in by a separate call, so its NUL is not in `d`, and an empty reply shows
    // that window messages are not answered.
    Fed d = Feed(f, r.chunks);
    // Bytes held back as a possible message must come out unchanged and in order when the match
    // fails. In 0xFF 0xFF 0xFF "ss" the first 0xFF is typed data and the message starts at the
    // second, so a failed match has to be tried again one byte later.
    EXPECT_EQ(d.in, r.door) << r.name;
    EXPECT_EQ(d.reply, "") << r.name;
    EXPECT_EQ(f.Rows(), r.rows) << r.name;
    EXPECT_EQ(f.Columns(), r.cols) << r.name;
  }
  const std::string typed = "ab" + w + "cd";
  // `typed` is 16 bytes, which gives 17 cuts, including those inside the 0xFF pair, the "ss" and
  // the numbers.
  for (size_t cut = 0; cut <= typed.size(); ++cut) {
    RloginFraming f;
    Feed(f, {kLogin});
    EXPECT_EQ(Feed(f, {typed.substr(0, cut), typed.substr(cut)}).in, "abcd") << "cut at " << cut;
  }
  // A message in the same read as the login's end.
  RloginFraming f;
  Fed d = Feed(f, {kLogin + Window(25, 80) + "1"});
  EXPECT_EQ(d.in, "1");
  EXPECT_EQ(f.Columns(), 80);
}

TEST(RloginFraming, OutputIsEightBitClean) {
  RloginFraming f;
  Feed(f, {kLogin});
  std::string all;
  // `b` is an int because an unsigned char would wrap to 0 and never reach 256.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string out;
  // Output has no framing of its own: NUL and 0xFF go out as they are, neither doubled nor
  // dropped.
  f.Encode(all, &out);
  EXPECT_EQ(out, all);
}

}  // namespace
