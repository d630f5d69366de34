/*
 * Counted signals are handled in two halves: the handler adds to an atomic counter and writes a
 * byte to a pipe, and ordinary code polls the read end, drains it and compares the counters.
 * Terminals to put back sit in a fixed table, filled by SaveTerminal and emptied by RestoreAll,
 * which runs both at exit and inside the handler for fatal signals. A slot's used flag guards its
 * other fields, so they are written only while it is false.
 */
#include "platform/posix/real_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::signals {

namespace {

struct Slot {
  std::atomic<bool> used{false};
  int fd = -1;
  termios settings{};
  bool hasSettings = false;
  int statusFlags = -1;
  char farewell[64]{};
  std::size_t farewellLength = 0;
};

constexpr int kSlots = 4;
Slot g_slots[kSlots];

int g_wake[2] = {-1, -1};
std::atomic<unsigned> g_hangups{0}, g_terminates{0}, g_resizes{0};
std::atomic<void (*)()> g_exitHook{nullptr};
bool g_installed = false;

// Signals whose default action ends the process; the terminals are put back
// before it is carried out.
constexpr int kEnding[] = {SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                           SIGSEGV, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGSYS};

// The write may change errno, which the interrupted code could be about to read, so it is put
// back.
void Wake() {
  int saved = errno;
  char b = 1;
  (void)!write(g_wake[1], &b, 1);  // a full pipe is wake enough
  errno = saved;
}

void OnHangup(int) {
  g_hangups.fetch_add(1);
  Wake();
}

void OnTerminate(int) {
  g_terminates.fetch_add(1);
  Wake();
}

void OnResize(int) {
  g_resizes.fetch_add(1);
  Wake();
}

// The default action is set before the raise, so the process ends by the signal itself instead of
// entering this handler again.
void OnEnding(int sig) {
  RestoreAll();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered, with the default action, when this handler returns
}

void AtExit() {
  if (auto hook = g_exitHook.exchange(nullptr)) hook();
  RestoreAll();
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Interrupted reads and writes resume instead of failing with EINTR; poll still returns early.
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void Install() {
  if (g_installed) return;
  g_installed = true;
  // Nonblocking at both ends: a full pipe must not stall a handler, and DrainWake reads until
  // nothing is left.
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  Handle(SIGHUP, OnHangup);
  Handle(SIGTERM, OnTerminate);
  Handle(SIGWINCH, OnResize);
  signal(SIGPIPE, SIG_IGN);
  for (int sig : kEnding) {
    struct sigaction old {};
    // A handler someone else set (a sanitizer, a debugger's) stays.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
        !(old.sa_flags & SA_SIGINFO))
      Handle(sig, OnEnding);
  }
  std::atexit(AtExit);
}

int WakeFd() { return g_wake[0]; }

void DrainWake() {
  if (g_wake[0] < 0) return;
  char buf[64];
  while (read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

unsigned Hangups() { return g_hangups.load(); }
unsigned Terminates() { return g_terminates.load(); }
unsigned Resizes() { return g_resizes.load(); }

int SaveTerminal(int fd, const termios* settings, int statusFlags) {
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    if (s.used.load()) continue;
    s.fd = fd;
    s.hasSettings = settings != nullptr;
    if (settings) s.settings = *settings;
    s.statusFlags = statusFlags;
    s.farewellLength = 0;
    // Set last, so a signal arriving midway never finds a half-filled slot.
    s.used.store(true);
    return i;
  }
  return -1;
}

void SetFarewell(int slot, const char* bytes, std::size_t length) {
  if (slot < 0 || slot >= kSlots) return;
  Slot& s = g_slots[slot];
  // Out of use while the bytes change, so RestoreAll cannot write a half-copied farewell.
  bool was = s.used.exchange(false);
  // A farewell of 64 bytes or more is dropped whole, not cut; 63 is the longest kept.
  s.farewellLength = length < sizeof s.farewell ? length : 0;
  if (s.farewellLength) std::memcpy(s.farewell, bytes, s.farewellLength);
  s.used.store(was);
}

void Forget(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].used.store(false);
}

void RestoreAll() {
  int saved = errno;
  for (Slot& s : g_slots) {
    // The exchange claims the slot, so a fatal signal during exit does not restore it twice.
    if (!s.used.exchange(false)) continue;
    if (s.farewellLength) (void)!write(s.fd, s.farewell, s.farewellLength);
    if (s.hasSettings) tcsetattr(s.fd, TCSANOW, &s.settings);
    if (s.statusFlags >= 0) fcntl(s.fd, F_SETFL, s.statusFlags);
  }
  errno = saved;
}

void SetExitHook(void (*hook)()) { g_exitHook.store(hook); }

}  // namespace platform::signals
