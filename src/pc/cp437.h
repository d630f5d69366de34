// Code page 437, the PC's character set, and its way to and from UTF-8.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The glyph the PC screen shows for a byte: every byte has one, the control
// range included (1 is a smiling face, 127 a house); 0 is shown blank.
char32_t Cp437Glyph(uint8_t byte);

// The byte whose glyph is `cp`; ASCII maps to itself. Nothing when the code
// page has no such glyph.
std::optional<uint8_t> Cp437FromUnicode(char32_t cp);

void AppendUtf8(std::string& out, char32_t cp);

// CP437 text as UTF-8. With `keepControls` the bytes 0-31 and 127 go out as
// they are, so line ends, bells and escape sequences keep working on a
// terminal; without it they become their glyphs, as on the PC screen.
std::string Cp437ToUtf8(std::string_view bytes, bool keepControls = true);

// UTF-8 arriving a byte at a time, as CP437 bytes. A character the code page
// lacks and a malformed sequence give nothing, so stray bytes never turn
// into keys.
class Utf8ToCp437 {
 public:
  std::optional<uint8_t> Feed(uint8_t byte);
  void Reset() { need_ = 0; }

 private:
  char32_t cp_ = 0;
  char32_t min_ = 0;  // the least code point the sequence may encode
  int need_ = 0;      // continuation bytes still to come
};

}  // namespace pc
