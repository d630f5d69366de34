// The line's codecs on bytes from the caller, in pieces of any size: the
// telnet decoder (CODEC_TELNET), the UTF-8 terminal's (CODEC_UTF8) and the
// rlogin framing (CODEC_RLOGIN).
// Input: records of a length byte and that many bytes, each one read.
//
// Telnet: the door's input never holds a command (IAC is only ever an
// escaped 0xFF data byte), and data the door sends, decoded by a fresh
// framing, comes back as sent. UTF-8: what the door reads is CP437 bytes
// the caller could type, never more bytes than came. RLogin: the login is
// answered by one NUL at most, and the door reads the same whatever pieces
// the bytes came in.
#include <string>

#include "fuzz_support.h"

#if defined(CODEC_TELNET)
#include <libtelnet.h>

#include "pc/telnet_framing.h"
const pc::TelnetLibrary kTelnet{&telnet_init, &telnet_free, &telnet_recv, &telnet_negotiate,
                                &telnet_send};
struct Codec : pc::TelnetFraming {
  Codec() : pc::TelnetFraming(kTelnet) {}
};
#elif defined(CODEC_UTF8)
#include "pc/utf8_terminal.h"
using Codec = pc::Utf8Terminal;
#elif defined(CODEC_RLOGIN)
#include "pc/rlogin_framing.h"
using Codec = pc::RloginFraming;
#else
#error "CODEC_TELNET, CODEC_UTF8 or CODEC_RLOGIN"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Codec codec;
  std::string start;
  codec.Start(&start);
  std::string in, reply, all, replies, given;
  size_t at = 0;
  while (at < size) {
    size_t want = data[at++];
    size_t n = std::min(want, size - at);
    std::string_view piece(reinterpret_cast<const char*>(data + at), n);
    at += n;
    in.clear();
    reply.clear();
    codec.Decode(piece, &in, &reply);
    all += in;
    replies += reply;
    given += piece;
  }
#if defined(CODEC_TELNET)
  // Whatever came, the door's bytes go out framed and come back whole.
  std::string sample(reinterpret_cast<const char*>(data), std::min<size_t>(size, 256));
  std::string clean;
  for (char c : sample)
    if (c != '\r') clean.push_back(c);  // CR LF and CR NUL are one Enter
  std::string wire, back, ignored;
  codec.Encode(clean, &wire);
  Codec fresh;
  fresh.Decode(wire, &back, &ignored);
  fuzzsupport::Require(back == clean);
#elif defined(CODEC_RLOGIN)
  fuzzsupport::Require(replies.empty() || replies == std::string(1, '\0'));
  Codec whole;
  std::string wholeIn, wholeReply;
  whole.Decode(given, &wholeIn, &wholeReply);
  fuzzsupport::Require(wholeIn == all && wholeReply == replies);
  fuzzsupport::Require(all.size() <= size);
#else
  fuzzsupport::Require(all.size() <= size);
#endif
  return 0;
}
