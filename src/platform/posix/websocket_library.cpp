#include "platform/posix/websocket_library.h"

#include <dlfcn.h>

namespace platform {

namespace {

struct Loaded {
  pc::WebSocketLibrary table{};
  std::string why;  // empty when every symbol was found
};

// `symbol` of `lib` into `slot`; false with the reason when it is not there.
template <typename F>
bool Bind(void* lib, const char* soname, const char* symbol, F* slot, std::string* why) {
  *slot = reinterpret_cast<F>(dlsym(lib, symbol));
  if (*slot) return true;
  *why = std::string(soname) + " has no " + symbol;
  return false;
}

Loaded Load() {
  Loaded l;
  struct Library {
    const char* soname;
    const char* package;
    void* handle;
  } wslay{"libwslay.so.1", "libwslay1", nullptr}, nettle{"libnettle.so.8", "libnettle8", nullptr};
  for (Library* lib : {&wslay, &nettle}) {
    lib->handle = dlopen(lib->soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) {
      l.why = std::string(lib->soname) + " cannot be loaded (install the Debian package " +
              lib->package + ")";
      return l;
    }
  }
  pc::WebSocketLibrary& t = l.table;
  void* w = wslay.handle;
  void* n = nettle.handle;
  const char* ws = wslay.soname;
  const char* ns = nettle.soname;
  bool ok = Bind(w, ws, "wslay_event_context_server_init", &t.serverInit, &l.why) &&
            Bind(w, ws, "wslay_event_context_free", &t.free, &l.why) &&
            Bind(w, ws, "wslay_event_config_set_max_recv_msg_length", &t.setMaxRecvMsgLength, &l.why) &&
            Bind(w, ws, "wslay_event_recv", &t.recv, &l.why) &&
            Bind(w, ws, "wslay_event_send", &t.send, &l.why) &&
            Bind(w, ws, "wslay_event_queue_msg", &t.queueMsg, &l.why) &&
            Bind(w, ws, "wslay_event_queue_close", &t.queueClose, &l.why) &&
            Bind(w, ws, "wslay_event_set_error", &t.setError, &l.why) &&
            Bind(w, ws, "wslay_event_want_read", &t.wantRead, &l.why) &&
            Bind(w, ws, "wslay_event_want_write", &t.wantWrite, &l.why) &&
            Bind(w, ws, "wslay_event_get_status_code_sent", &t.statusCodeSent, &l.why) &&
            Bind(n, ns, "nettle_sha1_init", &t.sha1Init, &l.why) &&
            Bind(n, ns, "nettle_sha1_update", &t.sha1Update, &l.why) &&
            Bind(n, ns, "nettle_sha1_digest", &t.sha1Digest, &l.why) &&
            Bind(n, ns, "nettle_base64_encode_raw", &t.base64EncodeRaw, &l.why);
  if (!ok) l.table = {};
  return l;
}

}  // namespace

const pc::WebSocketLibrary* LoadWebSocketLibrary(std::string* why) {
  static const Loaded loaded = Load();
  if (!loaded.why.empty()) {
    *why = loaded.why;
    return nullptr;
  }
  return &loaded.table;
}

}  // namespace platform
