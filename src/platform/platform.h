// The platform the framework runs on: one instance, real or simulated.
#pragma once
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/serial.h"

namespace platform {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual PcScreen& Screen() = 0;
  virtual Keyboard& Keys() = 0;
  virtual Clock& Time() = 0;
  virtual SerialPort& Line() = 0;
  virtual Dos& System() = 0;
  // Blocks until a key or a line byte may be waiting, a signal came, or the
  // deadline (Clock::Now() seconds) has passed. Gathered output is written
  // and the sysop's screen redrawn first.
  virtual void WaitUntil(double deadline) = 0;
  // Signals, marked by the platform: SIGHUP (hang-up) and SIGTERM.
  virtual bool TakeHangup() { return false; }
  virtual bool TerminateRequested() { return false; }
  // Before and after a child program owns the terminal.
  virtual void SuspendConsole() {}
  virtual void ResumeConsole() {}
  // Whether a sysop's terminal is attached (keys can arrive).
  virtual bool HasSysopConsole() { return true; }
};

}  // namespace platform
