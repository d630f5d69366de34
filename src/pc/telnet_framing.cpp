#include "pc/telnet_framing.h"

#include <libtelnet.h>

#include <new>
#include <type_traits>

namespace pc {

namespace {

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},  // we echo; the client must not
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},  // CP437 needs all eight bits
    {-1, 0, 0},
};

static_assert(std::is_same_v<decltype(&telnet_init), decltype(TelnetLibrary::init)> &&
              std::is_same_v<decltype(&telnet_free), decltype(TelnetLibrary::free)> &&
              std::is_same_v<decltype(&telnet_recv), decltype(TelnetLibrary::recv)> &&
              std::is_same_v<decltype(&telnet_negotiate), decltype(TelnetLibrary::negotiate)> &&
              std::is_same_v<decltype(&telnet_send), decltype(TelnetLibrary::send)>,
              "TelnetLibrary follows libtelnet.h");

}  // namespace

struct TelnetFraming::State {
  const TelnetLibrary* lib = nullptr;
  telnet_t* telnet = nullptr;
  // Where the event handler puts what it is given; set around each call.
  std::string* data = nullptr;
  std::string* send = nullptr;
  bool afterCr = false;  // the last byte given to the door was a CR

  void Data(const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      char c = bytes[i];
      if (afterCr && (c == '\n' || c == '\0')) {
        afterCr = false;
        continue;  // CR LF and CR NUL are one Enter
      }
      afterCr = c == '\r';
      data->push_back(c);
    }
  }

  static void Event(telnet_t*, telnet_event_t* ev, void* user) {
    auto* s = static_cast<State*>(user);
    switch (ev->type) {
      case TELNET_EV_DATA:
        if (s->data) s->Data(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_SEND:
        if (s->send) s->send->append(ev->data.buffer, ev->data.size);
        break;
      default:
        break;  // negotiation is answered by the library; commands mean nothing to a door
    }
  }
};

TelnetFraming::TelnetFraming(const TelnetLibrary& library) : s_(std::make_unique<State>()) {
  s_->lib = &library;
  s_->telnet = library.init(kOptions, &State::Event, 0, s_.get());
  if (!s_->telnet) throw std::bad_alloc();
}

TelnetFraming::~TelnetFraming() { s_->lib->free(s_->telnet); }

void TelnetFraming::Start(std::string* out) {
  s_->send = out;
  s_->lib->negotiate(s_->telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  s_->lib->negotiate(s_->telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  s_->send = nullptr;
}

void TelnetFraming::Decode(std::string_view bytes, std::string* in, std::string* reply) {
  s_->data = in;
  s_->send = reply;
  s_->lib->recv(s_->telnet, bytes.data(), bytes.size());
  s_->data = s_->send = nullptr;
}

void TelnetFraming::Encode(std::string_view bytes, std::string* out) {
  s_->send = out;
  s_->lib->send(s_->telnet, bytes.data(), bytes.size());
  s_->send = nullptr;
}

}  // namespace pc
