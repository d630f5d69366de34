// Telnet framing for a caller on a raw socket: negotiation answered, IAC
// sequences kept out of the door's input, 0xFF doubled on output.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "pc/line_codec.h"

extern "C" {
struct telnet_t;
union telnet_event_t;
struct telnet_telopt_t;
}

namespace pc {

// The calls of libtelnet the framing makes. The backend loads the library
// when a telnet line is opened and hands them in; a door on any other line
// never maps it.
struct TelnetLibrary {
  telnet_t* (*init)(const telnet_telopt_t* options,
                    void (*handler)(telnet_t*, telnet_event_t*, void*), unsigned char flags,
                    void* user);
  void (*free)(telnet_t* telnet);
  void (*recv)(telnet_t* telnet, const char* bytes, size_t size);
  void (*negotiate)(telnet_t* telnet, unsigned char command, unsigned char option);
  void (*send)(telnet_t* telnet, const char* bytes, size_t size);
};

// The door offers to echo and to suppress go-ahead, so that a client types
// a character at a time without echoing; it agrees to binary transmission
// either way when the client asks, and refuses every other option.
//
// The caller's Enter arrives as CR LF or CR NUL (or a lone CR); the door
// reads CR. A lone LF passes as LF, as on a raw line. Telnet commands (AYT,
// break, interrupt and the rest) and subnegotiations are dropped.
class TelnetFraming : public LineCodec {
 public:
  explicit TelnetFraming(const TelnetLibrary& library);
  ~TelnetFraming() override;
  TelnetFraming(const TelnetFraming&) = delete;
  TelnetFraming& operator=(const TelnetFraming&) = delete;

  void Start(std::string* out) override;
  void Decode(std::string_view bytes, std::string* in, std::string* reply) override;
  void Encode(std::string_view bytes, std::string* out) override;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace pc
