// Both screens saved and put back: what the caller was sent (the door
// keeps a model of the caller's terminal, fed every byte it sends) and the
// PC screen the sysop watches.
#pragma once
#include <cstdint>

#include "pc/screen.h"

namespace kestrel {

class Call;
struct Box;

// The caller's terminal as the door models it: 80 columns by this many rows.
inline constexpr int kCallerRows = 24;

// A copy of both screens, their cursors and colours, and where the door's
// tracked cursor was (so a prompt's echo goes on where it was).
struct ScreenCopy {
  pc::PcScreen caller;
  pc::PcScreen local;
  int16_t cursorRow = 1;
  int16_t cursorCol = 1;
};

// A framed box over what the screens show. Close, or the end of its scope,
// puts back what it covered (its shadow included) on both screens and the
// cursor where it was.
//
//   {
//     kestrel::Window note(call, {.top = 8, .left = 20, .bottom = 12, .right = 60});
//     call.MarkupPrint("Saved.", {.row = 10, .col = 34});
//     call.PauseForKey(2);
//   }  // the menu under it is back
class Window {
 public:
  Window(Call& call, const Box& box);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  void Close();

 private:
  ScreenCopy under_;
  int top_, left_, bottom_, right_;
  bool open_ = true;
};

}  // namespace kestrel
