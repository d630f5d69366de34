// The PC character set as Unicode, and UTF-8 to and from it.
#include <gtest/gtest.h>

#include <string>

#include "pc/cp437.h"

namespace {

using pc::Cp437FromUnicode;
using pc::Cp437Glyph;
using pc::Cp437ToUtf8;
using pc::Utf8ToCp437;

TEST(Cp437, GlyphsOfKnownBytes) {
  struct {
    uint8_t byte;
    char32_t glyph;
  } rows[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1F, U'\u25BC'},
      {'A', U'A'},       {'~', U'~'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xBA, U'\u2551'}, {0xC9, U'\u2554'},
      {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  // The byte is streamed as an int because a uint8_t would print as a character.
  for (const auto& r : rows) EXPECT_EQ(Cp437Glyph(r.byte), r.glyph) << int(r.byte);
}

// Every byte but 0 (shown blank) has a glyph of its own that leads back to it.
TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
  // The counter is an int: a uint8_t would wrap from 255 to 0 and the loop would not end. Byte 0
  // is left out because its blank leads back to 0x20, as checked after the loop.
  for (int b = 1; b < 256; ++b) {
    auto back = Cp437FromUnicode(Cp437Glyph(static_cast<uint8_t>(b)));
    // This has to stop the test, since the next check reads the optional.
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
  EXPECT_EQ(Cp437FromUnicode(U' '), 0x20);
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), std::nullopt);  // the euro sign is not in it
}

TEST(Cp437, ToUtf8KeepsControlsForTerminalsOrShowsThem) {
  std::string text = "\x1b[1m\xC9\xCD\xBB\r\n\x01";
  EXPECT_EQ(Cp437ToUtf8(text), "\x1b[1m\u2554\u2550\u2557\r\n\x01");
  // With false the control bytes become pictures too, so 0x0D is a note here and not a carriage
  // return.
  EXPECT_EQ(Cp437ToUtf8("\x01\x7f\x0d", false), "\u263A\u2302\u266A");
}

// One decoder serves the whole string because a sequence is spread over several Feed calls.
std::string Decode(const std::string& utf8) {
  Utf8ToCp437 d;
  std::string out;
  for (char c : utf8)
    if (auto b = d.Feed(static_cast<uint8_t>(c))) out.push_back(static_cast<char>(*b));
  return out;
}

TEST(Cp437, Utf8InputByteAtATime) {
  struct {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"ascii and controls", "ab\r\x1b\x7f", "ab\r\x1b\x7f"},
      {"two and three bytes", "\u00e9\u2554\u2588", "\x82\xC9\xDB"},
      {"not in the code page", "a\u20AC\U0001F600b", "ab"},
      {"overlong slash", "\xC0\xAF" "x", "x"},
      {"surrogate", "\xED\xA0\x80y", "y"},
      {"cut short by ascii", "\xE2\x95z", "z"},
      {"stray continuation", "\x80\xBFq", "q"},
      {"cut short by a new lead", "\xE2\xC3\xA9", "\x82"},
  };
  // In the last row C3 cuts off the unfinished E2 and starts anew: C3 A9 is U+00E9, byte 0x82.
  for (const auto& r : rows) EXPECT_EQ(Decode(r.in), r.out) << r.name;
}

}  // namespace
