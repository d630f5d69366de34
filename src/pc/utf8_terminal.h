// The caller's terminal shows UTF-8 (an SSH client, a web terminal): the
// door's CP437 goes out as UTF-8 and what is typed comes back as CP437. The
// door itself, its text and its column counts, stay CP437.
#pragma once
#include "pc/cp437.h"
#include "pc/line_codec.h"

namespace pc {

// Control bytes (0-31, 127) pass as they are, so escape sequences, line
// ends and bells work both ways. Typed characters that CP437 lacks, the
// glyphs CP437 shows for its control bytes, and malformed UTF-8 are dropped
// rather than turned into other keys.
class Utf8Terminal : public LineCodec {
 public:
  // `on` false: bytes pass as they are until TurnOn, for a terminal whose
  // charset the door finds out first.
  explicit Utf8Terminal(bool on = true) : on_(on) {}
  void TurnOn() { on_ = true; }
  void Decode(std::string_view bytes, std::string* in, std::string* reply) override;
  void Encode(std::string_view bytes, std::string* out) override;

 private:
  Utf8ToCp437 typed_;
  bool on_;
};

}  // namespace pc
