// Signals of the real platform, and the safety net that puts terminals back
// however the process ends.
#pragma once
#include <termios.h>

#include <cstddef>

namespace platform::signals {

// SIGHUP, SIGTERM and SIGWINCH are counted and wake WakeFd(); SIGPIPE is ignored, so a
// write to a gone caller fails with EPIPE instead of ending us; a signal
// that would end the process first restores the terminals saved below.
// Safe to call more than once.
void Install();

int WakeFd();       // readable after a counted signal
void DrainWake();
unsigned Hangups();  // SIGHUPs so far
unsigned Terminates();
// SIGWINCH: the controlling terminal changed its size. Counted and woken
// here rather than left to ncurses, whose console draws through a pipe.
unsigned Resizes();

// A terminal's settings (null: none to put back) and its file status flags
// (fcntl F_GETFL; -1: none) to put back at exit and on a fatal signal; a
// farewell (SetFarewell) is written to it first, such as the sequence that
// leaves the alternate screen. Returns a slot for Forget, -1 when all are
// taken.
int SaveTerminal(int fd, const termios* settings, int statusFlags);
void SetFarewell(int slot, const char* bytes, std::size_t length);
void Forget(int slot);
void RestoreAll();  // async-signal-safe

// Called by exit() before the saved terminals are restored: the live
// platform drains the caller's line and closes its console there.
void SetExitHook(void (*hook)());

}  // namespace platform::signals
