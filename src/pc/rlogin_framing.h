// RLogin framing for a caller on a raw socket (RFC 1282): the login the
// client sends first, answered with one NUL; afterwards the line is 8-bit
// clean, except for the window-size messages a client sends once asked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/line_codec.h"

namespace pc {

// The client's login: a NUL, then three strings, each ended by a NUL.
struct RloginLogin {
  std::string clientUser;  // door servers: the calling BBS's password
  std::string serverUser;  // door servers: the caller's name, "[TAG]" before it naming the BBS
  std::string terminal;    // the terminal type, without the speed
  int32_t speed = 0;       // the speed after the last "/", 0 when none is given
};

class RloginFraming : public LineCodec {
 public:
  // The longest of each string the door takes, in bytes without the NUL.
  static constexpr size_t kUserMax = 128;
  static constexpr size_t kTerminalMax = 64;

  enum class State {
    Login,      // the login is still coming; nothing reaches the door
    Ready,      // answered: the door's bytes pass
    Malformed,  // not an rlogin login; nothing more is taken in
    TooLong,    // a string longer than the door takes
  };

  ~RloginFraming() override;

  // The login's bytes never reach the door; the NUL that answers it goes to
  // *reply once the last string has come. Then the bytes pass, less any
  // window-size message (0xFF 0xFF 's' 's' and four 16-bit numbers).
  void Decode(std::string_view bytes, std::string* in, std::string* reply) override;
  void Encode(std::string_view bytes, std::string* out) override;

  State state() const { return state_; }
  const RloginLogin& Login() const { return login_; }
  // What was wrong with a login that is Malformed or TooLong.
  const std::string& Why() const { return why_; }
  // The client's window as it last reported it, 0 until it has.
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  bool Window(int* rows, int* columns) const override {
    if (rows_ <= 0 || columns_ <= 0) return false;
    *rows = rows_;
    *columns = columns_;
    return true;
  }
  // The password is not kept once it has been checked.
  void ForgetClientUser();

 private:
  void TakeLogin(unsigned char byte);
  void EndOfString();
  void TakeData(unsigned char byte, std::string* in);
  void Refuse(State why, std::string text);

  State state_ = State::Login;
  RloginLogin login_;
  int field_ = -1;       // -1 the first NUL, then 0 client user, 1 server user, 2 terminal
  std::string current_;  // the string coming in
  std::string held_;     // data bytes that may start a window-size message
  int rows_ = 0, columns_ = 0;
  std::string why_;
};

}  // namespace pc
