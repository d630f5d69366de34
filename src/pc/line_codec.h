// A layer between the door and the bytes on the wire: telnet framing, a
// terminal's character set. Layers keep their state across reads, since a
// sequence may be split anywhere.
#pragma once
#include <string>
#include <string_view>

namespace pc {

class LineCodec {
 public:
  virtual ~LineCodec() = default;
  // What the line's far end is sent before anything else.
  virtual void Start(std::string* /*out*/) {}
  // Bytes from the far end: what the door is to read goes to *in, what the
  // far end must be answered (on the far side of this layer) to *reply.
  virtual void Decode(std::string_view bytes, std::string* in, std::string* reply) = 0;
  // The door's bytes as they leave this layer.
  virtual void Encode(std::string_view bytes, std::string* out) = 0;
  // The window size the far end reported through this layer; false when none.
  virtual bool Window(int* /*rows*/, int* /*columns*/) const { return false; }
};

}  // namespace pc
