#include "platform/web_call_wait.h"

namespace platform {

WebWait AwaitWebCall(Clock& clock, SerialPort& line, const pc::WebSocketFraming& framing,
                     double seconds, const std::function<void(double deadline)>& waitUntil) {
  double deadline = clock.Now() + seconds;
  int served = framing.Served();
  for (;;) {
    line.DataWaiting();  // takes in what has come; the answers are queued
    line.Drain();
    switch (framing.state()) {
      case pc::WebSocketFraming::State::Open: return WebWait::Call;
      case pc::WebSocketFraming::State::Closed: return WebWait::Served;
      case pc::WebSocketFraming::State::Refused: return WebWait::Refused;
      case pc::WebSocketFraming::State::Http: break;
    }
    if (framing.Served() != served) {
      served = framing.Served();
      deadline = clock.Now() + seconds;
    }
    if (line.CarrierLost()) return served > 0 ? WebWait::Served : WebWait::HungUp;
    // A browser keeps an idle connection open after the page: that is the end.
    if (clock.Now() >= deadline) return served > 0 && !framing.Pending() ? WebWait::Served : WebWait::TimedOut;
    waitUntil(deadline);
  }
}

}  // namespace platform
