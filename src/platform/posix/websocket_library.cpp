/*
 * Fills a table of wslay and nettle function pointers from shared libraries at run time and hands
 * out one copy for the whole process. The load runs on the first call and its outcome, good or
 * bad, is kept for later calls.
 */
#include "platform/posix/websocket_library.h"

#include "platform/posix/shared_library.h"

namespace platform {

namespace {

struct Loaded {
  pc::WebSocketLibrary table{};
  std::string why;  // empty when both libraries and every symbol were found
};

Loaded Load() {
  Loaded l;
  pc::WebSocketLibrary& t = l.table;
  // The && stops at the first failure, so nettle is not tried when wslay did not load.
  bool ok = LoadSharedLibrary({"libwslay.so.1", "libwslay1"},
                              {Symbol("wslay_event_context_server_init", t.serverInit),
                               Symbol("wslay_event_context_free", t.free),
                               Symbol("wslay_event_config_set_max_recv_msg_length", t.setMaxRecvMsgLength),
                               Symbol("wslay_event_recv", t.recv),
                               Symbol("wslay_event_send", t.send),
                               Symbol("wslay_event_queue_msg", t.queueMsg),
                               Symbol("wslay_event_queue_close", t.queueClose),
                               Symbol("wslay_event_set_error", t.setError),
                               Symbol("wslay_event_want_read", t.wantRead),
                               Symbol("wslay_event_want_write", t.wantWrite),
                               Symbol("wslay_event_get_status_code_sent", t.statusCodeSent)},
                              &l.why) &&
            LoadSharedLibrary({"libnettle.so.8", "libnettle8"},
                              {Symbol("nettle_sha1_init", t.sha1Init),
                               Symbol("nettle_sha1_update", t.sha1Update),
                               Symbol("nettle_sha1_digest", t.sha1Digest),
                               Symbol("nettle_base64_encode_raw", t.base64EncodeRaw)},
                              &l.why);
  // A load that failed part way may have set some pointers already; clearing them keeps the table
  // all or nothing.
  if (!ok) l.table = {};
  return l;
}

}  // namespace

const pc::WebSocketLibrary* LoadWebSocketLibrary(std::string* why) {
  // Initialised once, even with several threads calling, and never retried: a library installed
  // later goes unseen until the process restarts.
  static const Loaded loaded = Load();
  // why is written only on failure and must then point to a string.
  if (!loaded.why.empty()) {
    *why = loaded.why;
    return nullptr;
  }
  return &loaded.table;
}

}  // namespace platform
