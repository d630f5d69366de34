/*
 * Maps CP437 bytes to Unicode glyphs and back, and writes and reads UTF-8. Two tables and plain
 * ASCII give the glyphs, and the reverse map is filled from those same tables. Outgoing text runs
 * through Cp437Glyph and AppendUtf8; incoming bytes enter Utf8ToCp437::Feed, which holds an
 * unfinished sequence between calls and passes each completed code point to Cp437FromUnicode.
 */
#include "pc/cp437.h"

#include <unordered_map>

namespace pc {

namespace {

// Glyphs of the bytes 0-31 (0 is shown blank) and 128-255; 32-127 is ASCII
// except 127.
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

const std::unordered_map<char32_t, uint8_t>& Reverse() {
  // Built at the first lookup and kept for the rest of the run.
  static const std::unordered_map<char32_t, uint8_t> table = [] {
    std::unordered_map<char32_t, uint8_t> t;
    // Byte 0 is left out: its glyph is the space, which belongs to byte 32.
    for (int b = 1; b < 32; ++b) t.emplace(kLow[b], static_cast<uint8_t>(b));
    t.emplace(0x2302, 0x7F);
    for (int b = 0; b < 128; ++b) t.emplace(kHigh[b], static_cast<uint8_t>(0x80 + b));
    // Letters that terminals send for the same glyphs.
    t.emplace(0x03B2, 0xE1);  // beta, drawn as sharp s
    t.emplace(0x03BC, 0xE6);  // Greek mu, drawn as the micro sign
    return t;
  }();
  return table;
}

}  // namespace

char32_t Cp437Glyph(uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return 0x2302;
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

std::optional<uint8_t> Cp437FromUnicode(char32_t cp) {
  // ASCII is answered before the map, so control codes such as 13 and 27 come back as themselves
  // rather than as glyphs. U+2302, the glyph of 127, is found through the map.
  if (cp < 128) return static_cast<uint8_t>(cp);
  auto it = Reverse().find(cp);
  if (it == Reverse().end()) return std::nullopt;
  return it->second;
}

// Expects a valid code point; the ranges only choose the length. U+2588 takes the three-byte form:
// E2 96 88.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view bytes, bool keepControls) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    // Decided for each byte: with keepControls, 27 stays an escape; without it, it becomes U+2190
    // in three bytes.
    if (keepControls && (b < 32 || b == 127)) {
      out.push_back(c);
    } else {
      AppendUtf8(out, Cp437Glyph(b));
    }
  }
  return out;
}

// An empty result can mean that more bytes are needed or that the character was dropped. E2 and 96
// give nothing, then 88 completes U+2588 and gives DB.
std::optional<uint8_t> Utf8ToCp437::Feed(uint8_t byte) {
  if (need_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      cp_ = (cp_ << 6) | (byte & 0x3F);
      if (--need_ > 0) return std::nullopt;
      // The minimum turns away overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates and
      // values past U+10FFFF are dropped as well.
      bool valid = cp_ >= min_ && cp_ <= 0x10FFFF && !(cp_ >= 0xD800 && cp_ <= 0xDFFF);
      return valid ? Cp437FromUnicode(cp_) : std::nullopt;
    }
    // After C3 followed by 'A', the C3 is lost but 'A' is still returned.
    need_ = 0;  // cut short: drop it and read this byte afresh
  }
  if (byte < 0x80) return byte;
  // C0 and C1 are not accepted as lead bytes, since they could only begin overlong forms.
  if (byte >= 0xC2 && byte <= 0xDF) {
    cp_ = byte & 0x1F;
    need_ = 1;
    min_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    cp_ = byte & 0x0F;
    need_ = 2;
    min_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    cp_ = byte & 0x07;
    need_ = 3;
    min_ = 0x10000;
  }
  return std::nullopt;  // a lead byte, or one that can start nothing
}

}  // namespace pc
