// A browser's connection: HTTP requests, the WebSocket handshake and frames
// from the browser, in pieces of any size.
// Input: a flag byte (bit 0: the call is opened first with a well-formed
// handshake), then records of a length byte and that many bytes.
//
// The door never reads more bytes than came; every answer before the call
// is an HTTP response; and what the door reads and the browser is answered
// are the same whatever pieces the bytes came in (until a close).
#include <nettle/base64.h>
#include <nettle/sha1.h>
#include <wslay/wslay.h>

#include <string>

#include "fuzz_support.h"
#include "pc/websocket_framing.h"

namespace {

const pc::WebSocketLibrary kLibrary = {
    &wslay_event_context_server_init, &wslay_event_context_free,
    &wslay_event_config_set_max_recv_msg_length, &wslay_event_recv, &wslay_event_send,
    &wslay_event_queue_msg, &wslay_event_queue_close, &wslay_event_set_error,
    &wslay_event_want_read, &wslay_event_want_write, &wslay_event_get_status_code_sent,
    &nettle_sha1_init, &nettle_sha1_update, &nettle_sha1_digest, &nettle_base64_encode_raw};

const char kHandshake[] =
    "GET /call HTTP/1.1\r\nHost: bbs\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

pc::WebSite Site() {
  pc::WebSite s;
  s.title = "Reelvault";
  s.asset = [](const std::string&, std::string* body) {
    *body = "x";
    return true;
  };
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool open = data[0] & 1;
  pc::WebSocketFraming framing(kLibrary, Site());
  std::string in, reply, given;
  if (open) framing.Decode(kHandshake, &in, &reply);
  size_t at = 1;
  while (at < size) {
    size_t want = data[at++];
    size_t n = std::min(want, size - at);
    std::string_view piece(reinterpret_cast<const char*>(data + at), n);
    at += n;
    framing.Decode(piece, &in, &reply);
    given += piece;
  }
  fuzzsupport::Require(in.size() <= given.size());
  if (!open && !reply.empty()) fuzzsupport::Require(reply.rfind("HTTP/1.1 ", 0) == 0);

  pc::WebSocketFraming whole(kLibrary, Site());
  std::string wholeIn, wholeReply;
  if (open) whole.Decode(kHandshake, &wholeIn, &wholeReply);
  whole.Decode(given, &wholeIn, &wholeReply);
  fuzzsupport::Require(wholeIn == in);
  // A ping that comes in one read with a close goes unanswered: the close is.
  if (framing.state() != pc::WebSocketFraming::State::Closed) fuzzsupport::Require(wholeReply == reply);
  fuzzsupport::Require(whole.state() == framing.state());

  std::string out;
  framing.Encode(given.substr(0, 64), &out);
  framing.Close(&out);
  return 0;
}
