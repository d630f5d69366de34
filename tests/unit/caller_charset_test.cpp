// A caller whose terminal shows UTF-8: the door's CP437 leaves as UTF-8,
// what is typed comes back as CP437, control bytes and escape sequences
// pass untouched both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/utf8_terminal.h"

namespace {

using pc::Utf8Terminal;

TEST(Utf8Terminal, SendsGlyphsAsUtf8AndControlsAsTheyAre) {
  struct {
    std::string door, wire;
  } rows[] = {
      {"Menu", "Menu"},
      {"\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},  // a frame top
      {"\x1b[1;33;44m\xdb\x1b[0m", "\x1b[1;33;44m\xe2\x96\x88\x1b[0m"},
      {"\r\n\x07\x08\x0c\x1b[6n", "\r\n\x07\x08\x0c\x1b[6n"},
      {"\x01\x7f", "\x01\x7f"},  // as bytes, not the smiley and the house
      {"\x82\xe1\xff", "\xc3\xa9\xc3\x9f\xc2\xa0"},
  };
  Utf8Terminal t;
  for (const auto& r : rows) {
    std::string out;
    t.Encode(r.door, &out);
    EXPECT_EQ(out, r.wire) << testing::PrintToString(r.door);
  }
}

TEST(Utf8Terminal, TakesUtf8BackToCp437AndDropsWhatItCannotBe) {
  struct {
    std::vector<std::string> chunks;
    std::string door;
  } rows[] = {
      {{"y\r"}, "y\r"},
      {{"\xc3\xa9t\xc3\xa9"}, "\x82t\x82"},
      {{"\xe2\x95", "\x94"}, "\xc9"},           // split between reads
      {{"\x1b[A\x1b[D\x7f\x08"}, "\x1b[A\x1b[D\x7f\x08"},
      {{"\xe2\x82\xac!"}, "!"},                 // the euro sign: not in CP437
      {{"\xc3" "a"}, "a"},                       // cut short: the lead byte goes
      {{"\xff\xfe\x80z"}, "z"},                  // bytes that start nothing
      {{"\xc1\x81"}, ""},                        // overlong
      // Glyphs of the control range would be keys: the note sign is CR.
      {{"\xe2\x99\xaa\xe2\x98\xba\xe2\x8c\x82"}, ""},
  };
  for (const auto& r : rows) {
    Utf8Terminal t;
    std::string in, reply;
    for (const std::string& c : r.chunks) t.Decode(c, &in, &reply);
    EXPECT_EQ(in, r.door) << testing::PrintToString(r.chunks);
    EXPECT_EQ(reply, "");
  }
}

}  // namespace
