// A caller in a web browser (RFC 6455 over HTTP/1.1): the connection first
// serves the page that holds the browser's terminal, then the WebSocket
// that page opens on /call becomes the caller's line. The door's bytes go
// to the browser in binary messages, its keys come back in text messages
// and its window size in a binary one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/line_codec.h"

struct wslay_event_context;
struct wslay_event_callbacks;
struct wslay_event_msg;
struct sha1_ctx;

namespace pc {

// The library calls the framing makes, handed in so that this layer loads
// nothing itself: wslay for the frames, nettle for the handshake's digest.
struct WebSocketLibrary {
  int (*serverInit)(wslay_event_context** ctx, const wslay_event_callbacks* callbacks, void* user);
  void (*free)(wslay_event_context* ctx);
  void (*setMaxRecvMsgLength)(wslay_event_context* ctx, uint64_t length);
  int (*recv)(wslay_event_context* ctx);
  int (*send)(wslay_event_context* ctx);
  int (*queueMsg)(wslay_event_context* ctx, const wslay_event_msg* msg);
  int (*queueClose)(wslay_event_context* ctx, uint16_t code, const uint8_t* reason, size_t length);
  void (*setError)(wslay_event_context* ctx, int error);
  int (*wantRead)(wslay_event_context* ctx);
  int (*wantWrite)(wslay_event_context* ctx);
  uint16_t (*statusCodeSent)(wslay_event_context* ctx);
  void (*sha1Init)(sha1_ctx* ctx);
  void (*sha1Update)(sha1_ctx* ctx, size_t length, const uint8_t* data);
  void (*sha1Digest)(sha1_ctx* ctx, size_t length, uint8_t* digest);
  void (*base64EncodeRaw)(char* dst, size_t length, const uint8_t* src);
};

// What the connection serves besides the call.
struct WebSite {
  std::string title;                 // the page's title: the door's name
  std::vector<std::string> origins;  // Origins allowed besides the page's own ("https://bbs.example")
  // The terminal's files by name ("xterm.js", "xterm.css"): false when
  // they cannot be had.
  std::function<bool(const std::string& name, std::string* body)> asset;
};

class WebSocketFraming : public LineCodec {
 public:
  static constexpr size_t kRequestMax = 8192;    // a request's line and headers
  static constexpr size_t kMessageMax = 4096;    // a message (or frame) from the browser
  static constexpr int kRequestsMax = 100;       // on one kept-alive connection

  enum class State {
    Http,     // serving the page; nothing reaches the door
    Open,     // the WebSocket is the caller's line
    Closed,   // the connection is done: answered with Connection: close, or the WebSocket closed
    Refused,  // not HTTP: answered with a plain refusal
  };

  WebSocketFraming(const WebSocketLibrary& library, WebSite site);
  ~WebSocketFraming() override;
  WebSocketFraming(const WebSocketFraming&) = delete;
  WebSocketFraming& operator=(const WebSocketFraming&) = delete;

  void Decode(std::string_view bytes, std::string* in, std::string* reply) override;
  void Encode(std::string_view bytes, std::string* out) override;
  // The closing frame that ends a call from the door's side (1000), once.
  void Close(std::string* out);

  State state() const { return state_; }
  // Why the connection was refused or closed, for the log; empty when it
  // ended as it should.
  const std::string& Why() const { return why_; }
  // Responses given so far: a new one restarts the wait for the next request.
  int Served() const { return served_; }
  // Part of a request has come.
  bool Pending() const { return !head_.empty(); }
  // The browser's terminal as it last reported it, 0 until it has.
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

 private:
  struct Request;
  void TakeHttp(std::string_view bytes, std::string* in, std::string* reply);
  bool LooksLikeHttp() const;
  void Handle(const Request& r, std::string* reply);
  void Upgrade(const Request& r, std::string* reply);
  bool OriginAllowed(const std::string& origin, const std::string& host) const;
  void Respond(std::string* reply, const Request& r, int code, std::string_view type,
               std::string_view body, std::string_view extra = {});
  void Fail(std::string* reply, int code, std::string why, std::string_view extra = {});
  void TakeFrames(std::string_view bytes, std::string* in, std::string* reply);
  void Flush(std::string* out);

  friend struct WebSocketCallbacks;

  const WebSocketLibrary& lib_;
  WebSite site_;
  State state_ = State::Http;
  std::string head_;  // the request so far
  std::string why_;
  int served_ = 0;
  wslay_event_context* ws_ = nullptr;
  std::string_view pending_;  // frames' bytes wslay has yet to read
  std::string partial_;  // the start of a frame not yet whole
  bool passThrough_ = false;  // an oversize frame came: wslay refuses it as it comes
  std::string* in_ = nullptr;  // where messages and frames go during a call into wslay
  std::string* out_ = nullptr;
  int rows_ = 0, columns_ = 0;
  bool closeReceived_ = false;
};

}  // namespace pc
