// The sysop's terminal: the PC screen drawn on it through ncurses, and its
// keys read back in PC form.
#pragma once
#include <termios.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/keys.h"
#include "platform/keyboard.h"
#include "pc/screen.h"

namespace platform {

// Whether two descriptors lead to the same terminal (or the same file).
bool SameTerminal(int a, int b);

class RealConsole {
 public:
  // Opens `device` ("" for the controlling terminal, /dev/tty) read-write
  // and starts ncurses on it. Nothing, and *why, when it cannot be had or
  // is the same terminal as one of `callerFds` or `callerPaths` (the
  // caller's line is never drawn on).
  static std::unique_ptr<RealConsole> Open(const std::string& device,
                                           const std::vector<int>& callerFds,
                                           const std::vector<std::string>& callerPaths,
                                           std::string* why);
  ~RealConsole();
  RealConsole(const RealConsole&) = delete;
  RealConsole& operator=(const RealConsole&) = delete;

  // Draws the cells that changed since the last draw, and the cursor, as
  // far as the terminal takes them without waiting. While it has not taken
  // the last drawing nothing more is drawn; once it has, the next drawing
  // is of the screen as it is then.
  void Draw(const pc::PcScreen& screen);
  // Output the terminal has not taken yet: poll OutputFd() for POLLOUT and
  // Draw again when it is writable.
  bool OutputPending() const { return !pending_.empty(); }
  int OutputFd() const { return outFd_; }
  // A line of ASCII for the terminal's row below the PC screen, drawn
  // there when the terminal has one (the spy's hint).
  void SetNote(const std::string& text);
  int TerminalRows() const;
  // A child program owns the terminal between these two.
  void Suspend();
  void Resume();
  bool Suspended() const { return suspended_; }

  int KeyFd() const { return fd_; }       // readable when keys may be waiting
  int TerminalFd() const { return fd_; }  // for a child program's streams (blocking)
  void Pump();                            // takes what the terminal sent into the key queue
  bool HasKeys() const { return !keys_.empty(); }
  std::optional<pc::PcKey> NextKey();
  // The terminal went away (hang-up): no more drawing or keys.
  void MarkGone() { gone_ = true; }
  // The process ends: the terminal as it was before us.
  void Release();
  bool Gone() const { return gone_; }

 private:
  RealConsole() = default;
  void Decode(int kind, unsigned code);
  void Put(int row, int col, const pc::Cell& cell);
  short PairFor(uint8_t attr) const;
  void TakeResize();
  // What ncurses wrote, moved from its pipe to pending_ and on to the
  // terminal as far as it takes it; true when nothing is left.
  bool Send();
  // Send, waiting up to `seconds` for the terminal; a signal ends the wait.
  void SendWaiting(double seconds);

  int fd_ = -1;       // the terminal: keys, settings, a child's streams
  int outFd_ = -1;    // the terminal again, non-blocking: what we write
  int fromDraw_ = -1;  // the far end of the pipe ncurses writes into
  std::string pending_;  // bytes of the last drawing the terminal has not taken
  termios original_{}, prog_{};  // the terminal's settings before us, and ours
  bool haveSettings_ = false;
  unsigned resizes_ = 0;
  void* in_ = nullptr;   // FILE*
  void* out_ = nullptr;  // FILE*
  void* screen_ = nullptr;  // ncurses SCREEN*
  int slot_ = -1;           // the safety net's copy of the terminal's settings
  bool colours_ = false;
  bool pairZeroIsGrey_ = false;  // too few pairs: pair 0 stands for 7 on 0
  bool suspended_ = false;
  bool gone_ = false;
  bool valid_ = false;  // drawn_ holds what the terminal shows
  uint64_t drawnVersion_ = 0;
  std::array<pc::Cell, pc::PcScreen::kRows * pc::PcScreen::kCols> drawn_{};
  int cursorShown_ = -1;
  pc::KeyQueue keys_;
  std::string note_;
};

// The PC keyboard on the sysop's terminal; no terminal, no keys.
class ConsoleKeyboard : public Keyboard {
 public:
  explicit ConsoleKeyboard(RealConsole* console) : console_(console) {}
  std::optional<pc::PcKey> Poll() override;

 private:
  RealConsole* console_;
};

}  // namespace platform
