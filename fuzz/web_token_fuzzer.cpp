// A web caller's ticket, as any page or client may send it: the query of
// the WebSocket's URL, its token checked with nettle's HMAC at any time,
// and the name a good token carries turned into a drop file's.
// Input: 8 bytes of the door's clock (seconds), then the request target.
//
// A token is good only with our MAC; a name taken is CP437 without a
// control character, at most a name's length, with no blank at either end.
#include <nettle/hmac.h>

#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "server/server_config.h"
#include "server/web_token.h"

namespace {

const std::string kSecret = "0123456789abcdef0123456789abcdef";

bool Nettle(std::string_view key, std::string_view message, std::string* mac) {
  hmac_sha256_ctx ctx;
  uint8_t digest[SHA256_DIGEST_SIZE];
  hmac_sha256_set_key(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
  hmac_sha256_update(&ctx, message.size(), reinterpret_cast<const uint8_t*>(message.data()));
  hmac_sha256_digest(&ctx, sizeof digest, digest);
  mac->assign(reinterpret_cast<const char*>(digest), sizeof digest);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  int64_t clock = 0;
  std::memcpy(&clock, data, 8);
  std::string target(reinterpret_cast<const char*>(data + 8), size - 8);
  std::string token = server::QueryValue(target, "token");
  std::string name;
  server::TokenCheck check =
      server::CheckWebToken(token, kSecret, static_cast<double>(clock % 4000000000), 300, Nettle, &name);
  // A name from the query's bytes directly, as a forged token would need.
  std::string candidate = check == server::TokenCheck::Good ? name : token, cp437, why;
  if (server::WebCallerName(candidate, &cp437, &why)) {
    fuzzsupport::Require(!cp437.empty() && cp437.size() <= server::kCallerNameMax);
    fuzzsupport::Require(cp437.front() != ' ' && cp437.back() != ' ');
    for (char c : cp437) fuzzsupport::Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  }
  if (server::TypedCallerName(target, &cp437, &why)) fuzzsupport::Require(cp437.size() <= server::kCallerNameMax);
  return 0;
}
