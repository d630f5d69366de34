/*
 * Takes a caller's name from a web request or the keyboard and makes it fit for a drop file, or
 * gives the reason to refuse it. QueryValue pulls the token out of a request target, CheckWebToken
 * tests its form, MAC and time in that order, and the name it yields is raw UTF-8 that
 * WebCallerName must still convert and check. TypedCallerName handles CP437 input. Both end in
 * NameLength, so the same blank and length rules hold for either.
 */
#include "server/web_token.h"

#include <cstdint>
#include <optional>

#include "pc/cp437.h"
#include "server/server_config.h"

namespace server {

namespace {

constexpr size_t kTokenMax = 512;

int Base64UrlValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Unpadded base64url; false for any other character or a length that no
// whole number of bytes gives.
bool Base64UrlDecode(std::string_view text, std::string* out) {
  // Four characters carry three bytes, so a tail of two gives one byte and a tail of three gives
  // two; a tail of one holds just 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return false;
  out->clear();
  uint32_t bits = 0;
  int have = 0;
  for (char c : text) {
    int v = Base64UrlValue(c);
    if (v < 0) return false;
    // Old bits may fall off the top, as at most 6 are still needed from step to step. "QQ" gives
    // 16<<6|16 = 1040, whose upper 8 of 12 bits are 65, "A"; the 4 left are zero, while "QR"
    // leaves a 1 and is refused.
    bits = bits << 6 | static_cast<uint32_t>(v);
    have += 6;
    if (have >= 8) {
      have -= 8;
      out->push_back(static_cast<char>(bits >> have & 0xff));
    }
  }
  // The bits left over must be zero, so that each name has one token.
  return (bits & ((1u << have) - 1)) == 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks trimmed, then the length and emptiness rules.
bool NameLength(std::string_view name, std::string* out, std::string* why) {
  size_t a = name.find_first_not_of(' ');
  if (a == std::string_view::npos) {
    *why = "no caller's name";
    return false;
  }
  name = name.substr(a, name.find_last_not_of(' ') - a + 1);
  // Measured after trimming, in CP437 bytes, so one byte is one character. The message spells the
  // limit out and must change along with kCallerNameMax.
  if (name.size() > kCallerNameMax) {
    *why = "the caller's name is longer than 25 characters";
    return false;
  }
  *out = std::string(name);
  return true;
}

}  // namespace

TokenCheck CheckWebToken(std::string_view token, std::string_view secret, double now, int windowSeconds,
                         const HmacSha256& hmac, std::string* name) {
  if (token.size() > kTokenMax) return TokenCheck::Malformed;
  size_t dot1 = token.find('.');
  size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return TokenCheck::Malformed;
  std::string_view encodedName = token.substr(0, dot1);
  std::string_view time = token.substr(dot1 + 1, dot2 - dot1 - 1);
  std::string_view mac = token.substr(dot2 + 1);
  std::string decoded;
  if (encodedName.empty() || !Base64UrlDecode(encodedName, &decoded)) return TokenCheck::Malformed;
  // A leading zero is refused so that a time has one spelling, and 12 digits stay exact in a
  // double, which holds whole numbers up to 2^53.
  if (time.empty() || time.size() > 12 || (time[0] == '0' && time.size() > 1)) return TokenCheck::Malformed;
  double made = 0;
  for (char c : time) {
    if (c < '0' || c > '9') return TokenCheck::Malformed;
    made = made * 10 + (c - '0');
  }
  if (mac.size() != 64) return TokenCheck::Malformed;
  for (char c : mac)
    if (HexValue(c) < 0) return TokenCheck::Malformed;

  // The MAC before the time, so that a forged token learns nothing of the
  // window; a token with our MAC is one we would have made.
  std::string expected;
  if (!hmac(secret, token.substr(0, dot2), &expected) || expected.size() != 32) return TokenCheck::NoHmac;
  std::string given;
  for (size_t i = 0; i < mac.size(); i += 2)
    given.push_back(static_cast<char>(HexValue(mac[i]) << 4 | HexValue(mac[i + 1])));
  if (!SameSecret(given, expected)) return TokenCheck::BadMac;
  // With a window of 60 and now at 1000, times from 940 to 1030 pass, both ends included.
  if (made > now + kTokenSkewSeconds) return TokenCheck::Future;
  if (made + windowSeconds < now) return TokenCheck::Expired;
  *name = std::move(decoded);
  return TokenCheck::Good;
}

const char* TokenProblem(TokenCheck check) {
  switch (check) {
    case TokenCheck::Good: return "a good token";
    case TokenCheck::Expired: return "the token has expired";
    case TokenCheck::Future: return "the token's time is ahead of this machine's clock";
    case TokenCheck::BadMac: return "the token's MAC does not match (another secret, or an altered token)";
    case TokenCheck::Malformed: return "a malformed token";
    case TokenCheck::NoHmac: return "no HMAC-SHA256 to check the token with";
  }
  return "";
}

std::string QueryValue(std::string_view target, std::string_view key) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) return "";
  std::string_view query = target.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    // The first pair with this key and an equals sign wins; a bare key is passed over. The key is
    // compared undecoded.
    if (pair.substr(0, eq) == key && eq != std::string_view::npos) {
      std::string out;
      std::string_view v = pair.substr(eq + 1);
      for (size_t i = 0; i < v.size(); ++i) {
        // An escape needs both digits inside the value: "%41" becomes "A", while "%4" or "%zz"
        // stays as written.
        if (v[i] == '%' && i + 2 < v.size() && HexValue(v[i + 1]) >= 0 && HexValue(v[i + 2]) >= 0) {
          out.push_back(static_cast<char>(HexValue(v[i + 1]) << 4 | HexValue(v[i + 2])));
          i += 2;
        } else {
          out.push_back(v[i] == '+' ? ' ' : v[i]);
        }
      }
      return out;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return "";
}

bool WebCallerName(std::string_view utf8, std::string* cp437, std::string* why) {
  std::string bytes;
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    int need = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : -1;
    if (need < 0 || i + static_cast<size_t>(need) >= utf8.size()) {
      *why = "the caller's name is not UTF-8";
      return false;
    }
    // The mask leaves the lead byte's payload: 5, 4 or 3 bits when one, two or three bytes follow.
    // For C3 A9 that is 3, then 3<<6|0x29 = 0xE9, é.
    char32_t cp = need == 0 ? c : c & (0x3f >> need);
    for (int k = 1; k <= need; ++k) {
      auto n = static_cast<unsigned char>(utf8[i + k]);
      if ((n & 0xc0) != 0x80) {
        *why = "the caller's name is not UTF-8";
        return false;
      }
      cp = cp << 6 | (n & 0x3f);
    }
    static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80 for zero, which would be second spellings of a
    // character, and surrogates, which UTF-8 does not carry.
    if (cp < kLeast[need] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
      *why = "the caller's name is not UTF-8";
      return false;
    }
    i += static_cast<size_t>(need) + 1;
    if (cp == '\r' || cp == '\n') {
      *why = "the caller's name holds a line end";
      return false;
    }
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9f)) {
      *why = "the caller's name holds a control character";
      return false;
    }
    // The glyphs CP437 shows for its control bytes (§ is 0x15, ☺ is 0x01)
    // would be control characters in the drop file.
    std::optional<uint8_t> b = pc::Cp437FromUnicode(cp);
    if (!b || *b < 0x20 || *b == 0x7f) {
      *why = "the caller's name holds a character a drop file cannot hold";
      return false;
    }
    bytes.push_back(static_cast<char>(*b));
  }
  return NameLength(bytes, cp437, why);
}

bool TypedCallerName(std::string_view cp437, std::string* name, std::string* why) {
  for (char ch : cp437) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be taken for
    // control characters.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      *why = "the caller's name holds a control character";
      return false;
    }
  }
  return NameLength(cp437, name, why);
}

}  // namespace server
