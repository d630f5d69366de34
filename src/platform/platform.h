// The platform the framework runs on: one instance, real or simulated.
#pragma once
#include <string>

#include "pc/call_summary.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "pc/screen.h"
#include "platform/serial.h"

namespace platform {

// Who is on the line: a plain record, kept with the pure models so the spy needs no platform.
using pc::CallSummary;

class Platform {
 public:
  virtual ~Platform() = default;
  virtual pc::PcScreen& Screen() = 0;
  virtual Keyboard& Keys() = 0;
  virtual Clock& Time() = 0;
  virtual SerialPort& Line() = 0;
  // The caller is on a descriptor the BBS passed on (DOOR32.SYS), a telnet
  // socket when `telnet`; Line() is then that descriptor. False when it is
  // not taken: *why says what is wrong with it, or stays empty when the
  // platform keeps the line it has (the sysop named one).
  virtual bool AdoptLine(int /*fd*/, bool /*telnet*/, std::string* /*why*/) { return false; }
  // The sysop named the caller's line (--line): the caller is there even
  // when the drop file calls the call local.
  virtual bool CallerLineNamed() { return false; }
  virtual Dos& System() = 0;
  // What ends a wait early, besides a signal and the deadline.
  enum class WakeOn { Nothing, Keys, Input /* keys or line bytes */ };
  // Blocks until the deadline (Clock::Now() seconds) has passed, a signal
  // came, or input of the kind asked for may be waiting. Gathered output is
  // written and the sysop's screen redrawn first. A wait for Nothing or Keys
  // must not be woken by line bytes (they stay queued), so it costs no CPU.
  virtual void WaitUntil(double deadline, WakeOn wake = WakeOn::Input) = 0;
  // Signals, marked by the platform: SIGHUP (hang-up) and SIGTERM.
  virtual bool TakeHangup() { return false; }
  virtual bool TerminateRequested() { return false; }
  // Before and after a child program owns the terminal.
  virtual void SuspendConsole() {}
  virtual void ResumeConsole() {}
  // Whether a sysop's terminal is attached (keys can arrive).
  virtual bool HasSysopConsole() { return true; }
  // A note for the sysop beyond the PC screen, e.g. which device failed and
  // why: the real platform writes it to standard error, at once when no
  // console is drawn, else once the terminal is put back at the end.
  virtual void SysopNote(const std::string& /*text*/) {}
  // Who is on the line now, for what others list of this door (the spy).
  virtual void ShowCall(const CallSummary& /*call*/) {}
};

}  // namespace platform
