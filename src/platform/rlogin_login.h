// Waiting for an rlogin caller's login before the door starts: the line's
// bytes pass through its rlogin framing as they come, until the login is
// complete, refused, or too slow.
#pragma once
#include <functional>

#include "platform/clock.h"
#include "pc/rlogin_framing.h"
#include "platform/serial.h"

namespace platform {

enum class LoginWait {
  Complete,  // answered: the NUL is written
  Refused,   // malformed or too long (RloginFraming::Why)
  TimedOut,  // not complete by the deadline; nothing was written
  HungUp,    // the far end went first
};

// `framing` is the outermost layer of `line`, which is open. The deadline is
// `seconds` from now on `clock`; `waitUntil` blocks until the line may have
// bytes or the time given (a clock time) has come, never spinning.
LoginWait AwaitRloginLogin(Clock& clock, SerialPort& line, const pc::RloginFraming& framing,
                           double seconds, const std::function<void(double deadline)>& waitUntil);

}  // namespace platform
