#include "pc/utf8_terminal.h"

namespace pc {

void Utf8Terminal::Decode(std::string_view bytes, std::string* in, std::string*) {
  if (!on_) {
    in->append(bytes);
    return;
  }
  for (char c : bytes) {
    auto b = typed_.Feed(static_cast<uint8_t>(c));
    if (!b) continue;
    // A glyph of the control range (a pasted note sign is CR) is no key.
    if (static_cast<uint8_t>(c) >= 0x80 && *b < 0x80) continue;
    in->push_back(static_cast<char>(*b));
  }
}

void Utf8Terminal::Encode(std::string_view bytes, std::string* out) {
  if (!on_) {
    out->append(bytes);
    return;
  }
  out->append(Cp437ToUtf8(bytes, /*keepControls=*/true));
}

}  // namespace pc
