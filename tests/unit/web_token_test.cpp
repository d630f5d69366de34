// A web caller's token, checked on the virtual clock with nettle's
// HMAC-SHA256, against a token made as the docs' Python recipe makes it;
// the name rules of web callers; the [web] and [guest] settings.
#include <gtest/gtest.h>
#include <nettle/hmac.h>

#include <string>

#include "platform/sim/sim_platform.h"
#include "server/server_config.h"
#include "server/web_token.h"

namespace {

using server::CheckWebToken;
using server::TokenCheck;

const std::string kSecret = "0123456789abcdef0123456789abcdef";
// Must equal the time inside kToken, as the ages in the table are added to it.
constexpr double kMade = 1700000000;
// base64url("JOHN SMITH") . time . hex HMAC-SHA256 of the two, from
//   hmac.new(secret, body, hashlib.sha256).hexdigest()
const std::string kToken =
    "Sk9ITiBTTUlUSA.1700000000.d838f6580de399d24ac155c47d78131c53bda3c3db8c2ba44a7f544463b76b42";

// The HMAC function handed to CheckWebToken: it leaves the 32 raw bytes in `mac` and returns true
// when it could compute them. The length is passed to assign because a digest may contain zero
// bytes.
bool Nettle(std::string_view key, std::string_view message, std::string* mac) {
  hmac_sha256_ctx ctx;
  uint8_t digest[SHA256_DIGEST_SIZE];
  hmac_sha256_set_key(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
  hmac_sha256_update(&ctx, message.size(), reinterpret_cast<const uint8_t*>(message.data()));
  hmac_sha256_digest(&ctx, sizeof digest, digest);
  mac->assign(reinterpret_cast<const char*>(digest), sizeof digest);
  return true;
}

// A token of ours for `name` made at `made`.
std::string Made(const std::string& encodedName, long made) {
  // The signed text is the name, the dot and the time together, so a change to any of them breaks
  // the MAC.
  std::string body = encodedName + "." + std::to_string(made), mac, hex;
  // Signs with kSecret whatever the row checks with, which is how a row with another secret
  // becomes a forgery.
  Nettle(kSecret, body, &mac);
  static const char kHex[] = "0123456789abcdef";
  // High half first and in lower case: 0xd8 becomes "d8". The loop variable is unsigned so that
  // bytes from 0x80 up do not give a negative index.
  for (unsigned char c : mac) hex += std::string{kHex[c >> 4], kHex[c & 15]};
  return body + "." + hex;
}

TEST(WebToken, GoodExpiredFutureBadMacMalformedWrongSecret) {
  std::string altered = kToken;
  // The token ends in 2, so this changes one digit and keeps 64 hex digits: the MAC is wrong but
  // well formed.
  altered.back() = '3';
  std::string otherName = kToken;
  // Still valid base64url, so the token is turned down for its MAC and not for its form.
  otherName.replace(0, 2, "Sl");  // the name changed, the MAC kept
  // The forged token that is also an hour old must read BadMac, not Expired: the MAC is judged
  // before the time. The malformed rows mostly end in 64 zeros, a MAC of the right shape, so that
  // only the named part is at fault. A time of two digits, 17, is well formed and merely old.
  struct {
    const char* what;
    std::string token, secret;
    // Checked against a window of 300 seconds: 300 passes and 301 does not. A negative age is a
    // token from the future, of which 30 seconds are allowed.
    double age;  // seconds since it was made, on the door's clock
    TokenCheck want;
  } rows[] = {
      {"fresh", kToken, kSecret, 0, TokenCheck::Good},
      {"at the window's end", kToken, kSecret, 300, TokenCheck::Good},
      {"a second past it", kToken, kSecret, 301, TokenCheck::Expired},
      {"a day old", kToken, kSecret, 86400, TokenCheck::Expired},
      {"ahead by the skew", kToken, kSecret, -30, TokenCheck::Good},
      {"ahead beyond it", kToken, kSecret, -31, TokenCheck::Future},
      {"an altered MAC", altered, kSecret, 0, TokenCheck::BadMac},
      {"an altered name", otherName, kSecret, 0, TokenCheck::BadMac},
      {"another secret", kToken, kSecret + "x", 0, TokenCheck::BadMac},
      {"an expired token forged", Made("Sk9ITiBTTUlUSA", 1700000000 - 3600), kSecret + "x", 0, TokenCheck::BadMac},
      {"empty", "", kSecret, 0, TokenCheck::Malformed},
      {"one part", "Sk9ITiBTTUlUSA", kSecret, 0, TokenCheck::Malformed},
      {"no MAC", "Sk9ITiBTTUlUSA.1700000000.", kSecret, 0, TokenCheck::Malformed},
      {"a short MAC", kToken.substr(0, kToken.size() - 1), kSecret, 0, TokenCheck::Malformed},
      {"a MAC not hex", kToken.substr(0, kToken.size() - 1) + "g", kSecret, 0, TokenCheck::Malformed},
      {"ours, made in 1970", Made("Sk9ITiBTTUlUSA", 17), kSecret, 0, TokenCheck::Expired},
      {"a time not digits", "Sk9ITiBTTUlUSA.17000x0000." + std::string(64, '0'), kSecret, 0, TokenCheck::Malformed},
      {"a time in hex", "Sk9ITiBTTUlUSA.0x6553f100." + std::string(64, '0'), kSecret, 0, TokenCheck::Malformed},
      {"a time with a sign", "Sk9ITiBTTUlUSA.-1." + std::string(64, '0'), kSecret, 0, TokenCheck::Malformed},
      {"padded base64", "Sk9ITiBTTUlUSA==.1700000000." + std::string(64, '0'), kSecret, 0, TokenCheck::Malformed},
      {"plain base64", "Sk9+ITiBTTUlUSA.1700000000." + std::string(64, '0'), kSecret, 0, TokenCheck::Malformed},
      {"no name", ".1700000000." + std::string(64, '0'), kSecret, 0, TokenCheck::Malformed},
      {"four parts", kToken + ".x", kSecret, 0, TokenCheck::Malformed},
      {"huge", std::string(600, 'A') + ".1700000000." + std::string(64, '0'), kSecret, 0, TokenCheck::Malformed},
  };
  platform::SimClock clock;
  for (const auto& r : rows) {
    clock.Set(kMade + r.age);
    // A value no token carries, to show that the name is written for a good token and left alone
    // for the rest.
    std::string name = "unchanged";
    EXPECT_EQ(CheckWebToken(r.token, r.secret, clock.Now(), 300, Nettle, &name), r.want) << r.what;
    EXPECT_EQ(name, r.want == TokenCheck::Good ? "JOHN SMITH" : "unchanged") << r.what;
  }
  std::string name;
  clock.Set(kMade);
  // Stands for an HMAC that cannot be computed. Even the good token is then not accepted, and the
  // result differs from that of a wrong MAC.
  auto none = [](std::string_view, std::string_view, std::string*) { return false; };
  EXPECT_EQ(CheckWebToken(kToken, kSecret, clock.Now(), 300, none, &name), TokenCheck::NoHmac);
}

TEST(WebToken, TheTokenOnTheUrl) {
  EXPECT_EQ(server::QueryValue("/call?token=" + kToken, "token"), kToken);
  // The value is found among other parameters, one of them without a value, and its %2E is decoded
  // to a dot.
  EXPECT_EQ(server::QueryValue("/doors/call?x=1&token=a%2Eb&y", "token"), "a.b");
  // The name has to match in full, so `tokens` does not count, and a `token` without a value reads
  // as empty, the same as none at all.
  EXPECT_EQ(server::QueryValue("/call?tokens=a&token", "token"), "");
  EXPECT_EQ(server::QueryValue("/call", "token"), "");
}

TEST(WebToken, NamesOfWebCallersAndGuests) {
  // Names come in as UTF-8 and go out as CP437, with the spaces around them removed. The limit of
  // 25 counts characters, not bytes. The section sign and the smiling face have their CP437 glyphs
  // at 0x15 and 0x01, among the control codes, and are refused like the euro sign, which has none.
  // CR and LF get a message of their own, ahead of the one for control characters.
  struct {
    std::string name;
    bool ok;
    std::string out;  // the CP437 name, or why not
  } rows[] = {
      {"JOHN SMITH", true, "JOHN SMITH"},
      {"  Ann Guest ", true, "Ann Guest"},
      {"Mary J\xc3\xb6nes", true, "Mary J\x94nes"},
      {std::string(25, 'a'), true, std::string(25, 'a')},
      {std::string(24, 'a') + "\xc3\x9c", true, std::string(24, 'a') + "\x9a"},  // 25 characters, 26 bytes
      {std::string(26, 'a'), false, "the caller's name is longer than 25 characters"},
      {"   ", false, "no caller's name"},
      {"", false, "no caller's name"},
      {"A\r\nB", false, "the caller's name holds a line end"},
      {"A\x1b[2J", false, "the caller's name holds a control character"},
      {"A\x7f", false, "the caller's name holds a control character"},
      {"A\xc2\x85", false, "the caller's name holds a control character"},  // C1 NEL
      {"\xe2\x82\xac uro", false, "the caller's name holds a character a drop file cannot hold"},
      {"A \xc2\xa7 7", false, "the caller's name holds a character a drop file cannot hold"},
      {"\xe2\x98\xba", false, "the caller's name holds a character a drop file cannot hold"},
      {"A\xff", false, "the caller's name is not UTF-8"},
      {"A\xc0\xaf", false, "the caller's name is not UTF-8"},  // an overlong slash
      {"A\xc3", false, "the caller's name is not UTF-8"},
  };
  for (const auto& r : rows) {
    std::string out, why;
    EXPECT_EQ(server::WebCallerName(r.name, &out, &why), r.ok) << r.name;
    // One column serves both outcomes: the converted name when it is accepted, the reason when it
    // is not.
    EXPECT_EQ(r.ok ? out : why, r.out) << r.name;
  }
  std::string out, why;
  // A typed name is in CP437 already and passes through unchanged. These two bytes are not valid
  // UTF-8, so WebCallerName would refuse them. The control character and length rules still apply,
  // as the next two calls show.
  EXPECT_TRUE(server::TypedCallerName("\x9a\x81 Guest", &out, &why));  // CP437 letters as typed
  EXPECT_EQ(out, "\x9a\x81 Guest");
  EXPECT_FALSE(server::TypedCallerName("A\x07", &out, &why));
  EXPECT_FALSE(server::TypedCallerName(std::string(26, 'g'), &out, &why));
}

TEST(WebToken, TheWebAndGuestSettings) {
  server::ServerConfig c;
  std::string why;
  // The parse has to succeed before the fields mean anything, hence ASSERT, with the parser's
  // reason in the output.
  ASSERT_TRUE(server::ParseServerConfig(
      "[web]\nsecret = " + kSecret + "\ntoken-minutes = 2\norigin = https://bbs.example, http://bbs.example:8080\n"
      "name = Web BBS\nminutes = 30\n[guest]\ntemplate = guest/DOOR32.SYS.TPL\nname = Guests\nminutes = 10\n",
      &c, &why)) << why;
  EXPECT_EQ(c.webSecret, kSecret);
  EXPECT_EQ(c.tokenMinutes, 2);
  // The list is split at the comma and the space after it is dropped.
  EXPECT_EQ(c.webOrigins, (std::vector<std::string>{"https://bbs.example", "http://bbs.example:8080"}));
  EXPECT_EQ(c.webBbsName, "Web BBS");
  EXPECT_EQ(c.webMinutes, 30);
  EXPECT_TRUE(c.guest);
  // Comes from the template's path: guest/DOOR32.SYS.TPL loses its directory and the .TPL ending.
  EXPECT_EQ(c.GuestDropFileName(), "DOOR32.SYS");
  EXPECT_EQ(c.guestBbsName, "Guests");
  EXPECT_EQ(c.guestMinutes, 10);

  server::ServerConfig plain;
  // A [guest] section with nothing in it is enough to let guests in; the other values are then the
  // defaults.
  ASSERT_TRUE(server::ParseServerConfig("nodes = 2\n[guest]\n", &plain, &why)) << why;
  EXPECT_TRUE(plain.webSecret.empty()) << "no tokens without a secret";
  // 5 minutes is the same window as the 300 seconds used in the token checks above.
  EXPECT_EQ(plain.tokenMinutes, 5);
  EXPECT_TRUE(plain.webOrigins.empty()) << "the page's own origin only";
  EXPECT_TRUE(plain.guest);
  EXPECT_EQ(plain.GuestDropFileName(), "DOOR.SYS") << "the server's template";
  // Without the section guests stay off.
  EXPECT_FALSE(server::ServerConfig{}.guest);
}

}  // namespace
