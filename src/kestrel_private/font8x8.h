// The door's own 8x8 block-letter font for printable ASCII (32 to 126):
// 8 bytes per character, top row first, most significant bit leftmost.
#pragma once
#include <array>
#include <cstdint>

namespace kestrel {

using Glyph8x8 = std::array<uint8_t, 8>;

// The glyph of `ch`, or nullptr for a character outside 32..126.
const Glyph8x8* FontGlyph(unsigned char ch);

}  // namespace kestrel
