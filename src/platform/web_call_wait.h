// Serving a browser before the door starts: requests are answered as they
// come, until the page's WebSocket opens the call, the connection ends, or
// it goes quiet.
#pragma once
#include <functional>

#include "pc/websocket_framing.h"
#include "platform/clock.h"
#include "platform/serial.h"

namespace platform {

enum class WebWait {
  Call,      // the WebSocket is open: the door starts
  Served,    // the connection ended with the page (or an error) answered
  Refused,   // not HTTP (WebSocketFraming::Why)
  TimedOut,  // no complete request within the time
  HungUp,    // the far end went before asking anything
};

// `framing` is the outermost layer of `line`, which is open. Each request
// must come whole within `seconds` of the connection or the last answer.
// `waitUntil` blocks until the line may have bytes or the clock time given
// has come, never spinning.
WebWait AwaitWebCall(Clock& clock, SerialPort& line, const pc::WebSocketFraming& framing,
                     double seconds, const std::function<void(double deadline)>& waitUntil);

}  // namespace platform
