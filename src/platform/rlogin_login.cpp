#include "platform/rlogin_login.h"

namespace platform {

LoginWait AwaitRloginLogin(Clock& clock, SerialPort& line, const RloginFraming& framing,
                           double seconds, const std::function<void(double deadline)>& waitUntil) {
  const double deadline = clock.Now() + seconds;
  for (;;) {
    line.DataWaiting();  // takes in what has come; the door's bytes stay queued
    switch (framing.state()) {
      case RloginFraming::State::Ready:
        line.Drain();
        return LoginWait::Complete;
      case RloginFraming::State::Malformed:
      case RloginFraming::State::TooLong:
        return LoginWait::Refused;
      case RloginFraming::State::Login:
        break;
    }
    if (line.CarrierLost()) return LoginWait::HungUp;
    if (clock.Now() >= deadline) return LoginWait::TimedOut;
    waitUntil(deadline);
  }
}

}  // namespace platform
