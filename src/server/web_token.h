// A web caller's ticket: the BBS's web front end signs the caller's name
// and the time with a secret it shares with the door server, and the page
// passes the token on to the WebSocket's URL. Also the name rules for web
// callers, whose names come in UTF-8 and go into CP437 drop files.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace server {

// HMAC-SHA256 of `message` with `key`: its 32 bytes, or false when it
// cannot be had (the library missing).
using HmacSha256 = std::function<bool(std::string_view key, std::string_view message, std::string* mac)>;

// How far a token's time may be ahead of ours: the two clocks' drift.
constexpr int kTokenSkewSeconds = 30;

enum class TokenCheck { Good, Expired, Future, BadMac, Malformed, NoHmac };

// NAME.TIME.MAC: NAME the caller's name in UTF-8 as base64url (no padding),
// TIME the Unix time it was made, MAC the HMAC-SHA256 of "NAME.TIME" (the
// token's first two parts as written) in lower-case hex. Good when the MAC
// matches (compared in constant time) and TIME is within `windowSeconds`
// before `now` and no more than the skew after it; *name is then the
// decoded name, as yet unchecked.
TokenCheck CheckWebToken(std::string_view token, std::string_view secret, double now, int windowSeconds,
                         const HmacSha256& hmac, std::string* name);

// The log's words for a refused token.
const char* TokenProblem(TokenCheck check);

// The value of `key` in a request target's query ("/call?token=x"),
// percent-decoded; empty when it is not there.
std::string QueryValue(std::string_view target, std::string_view key);

// A name in UTF-8 as a drop file holds it: CP437, blanks trimmed, at most
// kCallerNameMax characters, no control character (C0, DEL, C1), every
// character one that CP437 has. False, and *why, otherwise.
bool WebCallerName(std::string_view utf8, std::string* cp437, std::string* why);
// A name typed on the caller's screen, already CP437: the same rules.
bool TypedCallerName(std::string_view cp437, std::string* name, std::string* why);

}  // namespace server
