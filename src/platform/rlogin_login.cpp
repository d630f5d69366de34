/*
 * Polls the line and judges the framing's state after each poll, sleeping in waitUntil between
 * rounds.
 */
#include "platform/rlogin_login.h"

namespace platform {

LoginWait AwaitRloginLogin(Clock& clock, SerialPort& line, const pc::RloginFraming& framing,
                           double seconds, const std::function<void(double deadline)>& waitUntil) {
  const double deadline = clock.Now() + seconds;
  for (;;) {
    line.DataWaiting();  // takes in what has come; the door's bytes stay queued
    switch (framing.state()) {
      case pc::RloginFraming::State::Ready:
        line.Drain();
        return LoginWait::Complete;
      case pc::RloginFraming::State::Malformed:
      case pc::RloginFraming::State::TooLong:
        return LoginWait::Refused;
      case pc::RloginFraming::State::Login:
        break;
    }
    // Carrier and clock come after the state, so a login completed by the last bytes before a
    // hangup or at the deadline still counts.
    if (line.CarrierLost()) return LoginWait::HungUp;
    if (clock.Now() >= deadline) return LoginWait::TimedOut;
    waitUntil(deadline);
  }
}

}  // namespace platform
