#include "pc/rlogin_framing.h"

namespace pc {

namespace {

constexpr char kMagic[] = {'\xff', '\xff', 's', 's'};
constexpr size_t kWindowMessage = 12;  // the magic, rows, columns, x pixels, y pixels

void Scrub(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

bool AllDigits(std::string_view s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

RloginFraming::~RloginFraming() {
  Scrub(login_.clientUser);
  Scrub(current_);
}

void RloginFraming::ForgetClientUser() { Scrub(login_.clientUser); }

void RloginFraming::Refuse(State why, std::string text) {
  state_ = why;
  why_ = std::move(text);
  Scrub(current_);
}

void RloginFraming::EndOfString() {
  if (field_ == 0) {
    login_.clientUser = current_;
    Scrub(current_);
  } else if (field_ == 1) {
    login_.serverUser.swap(current_);
  } else {
    std::string_view term = current_;
    for (char c : term)
      if (c < 0x20 || c > 0x7e) return Refuse(State::Malformed, "the terminal type holds a byte that is not printable");
    size_t slash = term.rfind('/');
    if (slash != std::string_view::npos && AllDigits(term.substr(slash + 1))) {
      login_.speed = std::stoi(std::string(term.substr(slash + 1)));
      term = term.substr(0, slash);
    }
    login_.terminal = std::string(term);
    state_ = State::Ready;
  }
  current_.clear();
  ++field_;
}

void RloginFraming::TakeLogin(unsigned char byte) {
  if (field_ < 0) {
    if (byte != 0) return Refuse(State::Malformed, "the first byte is not NUL");
    field_ = 0;
    // Room for the longest password, so that no growth leaves a part of it
    // behind in memory given back unwiped.
    current_.reserve(kUserMax);
    return;
  }
  if (byte == 0) return EndOfString();
  size_t limit = field_ == 2 ? kTerminalMax : kUserMax;
  if (current_.size() == limit) {
    static const char* const kNames[] = {"client user name", "server user name", "terminal type"};
    return Refuse(State::TooLong, std::string("the ") + kNames[field_] + " is longer than " +
                                      std::to_string(limit) + " bytes");
  }
  current_.push_back(static_cast<char>(byte));
}

void RloginFraming::TakeData(unsigned char byte, std::string* in) {
  held_.push_back(static_cast<char>(byte));
  // What is held is a beginning of the message, or its first byte is data:
  // 0xFF 0xFF 0xFF 's' 's' is one 0xFF for the door, then the message.
  for (;;) {
    bool prefix = true;
    for (size_t i = 0; i < held_.size() && i < sizeof kMagic; ++i)
      if (held_[i] != kMagic[i]) prefix = false;
    if (prefix) break;
    in->push_back(held_[0]);
    held_.erase(0, 1);
    if (held_.empty()) return;
  }
  if (held_.size() < kWindowMessage) return;
  auto word = [&](size_t at) {
    return static_cast<unsigned char>(held_[at]) << 8 | static_cast<unsigned char>(held_[at + 1]);
  };
  rows_ = word(4);
  columns_ = word(6);
  held_.clear();
}

void RloginFraming::Decode(std::string_view bytes, std::string* in, std::string* reply) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (state_ == State::Login) {
      TakeLogin(byte);
      if (state_ == State::Ready) reply->push_back('\0');
    } else if (state_ == State::Ready) {
      TakeData(byte, in);
    } else {
      return;  // a refused login: the connection is ending
    }
  }
}

void RloginFraming::Encode(std::string_view bytes, std::string* out) { out->append(bytes); }

}  // namespace pc
