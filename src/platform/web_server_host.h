// What the door server needs of the system around one web browser's
// connection (--line websocket with --server): the page served until its
// WebSocket opens, the open call's line for a guest's name, HMAC-SHA256
// for the BBS's tokens. The real backend's is on Linux; tests give their own.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial.h"
#include "platform/server_host.h"
#include "platform/web_call_wait.h"

namespace platform {

class WebServerHost : public ServerSystem {
 public:
  // Serves the page and its files until the page's WebSocket to /call
  // opens, taking it only from the page's own origin or one of `origins`.
  // Call: *target is that request's path and query. Otherwise the
  // connection is done; *why says what was wrong, if anything.
  virtual WebWait AwaitCall(const std::vector<std::string>& origins, std::string* target,
                            std::string* why) = 0;
  // Once the call is open: its line (the browser's keys as CP437), and a
  // wait until it may have bytes or the clock reaches `deadline`.
  virtual SerialPort& Line() = 0;
  virtual void WaitForLine(double deadline) = 0;
  // HMAC-SHA256 of `message` with `key`: false when it cannot be had.
  virtual bool HmacSha256(std::string_view key, std::string_view message, std::string* mac) = 0;
};

}  // namespace platform
