// The caller's terminal on the far end of the simulated line: a real
// terminal emulator (libvterm), so tests check what a caller would see.
#pragma once
#include <cstdint>
#include <string>

#include "platform/sim/sim_platform.h"

struct VTerm;
struct VTermScreen;

namespace kestrel::testkit {

struct CallerCell {
  uint32_t ch = ' ';  // the CP437 byte shown (what was sent, for every glyph)
  int fg = 7;         // PC-style colour 0..15 (bold makes it bright)
  int bg = 0;
  bool blink = false;
};

class VtermCaller : public platform::FarEnd {
 public:
  // answersProbe: reply to ESC [ 6 n as a real terminal does.
  VtermCaller(platform::SimLine& line, platform::SimClock& clock, bool answersProbe = true,
              int rows = 24, int cols = 80);
  ~VtermCaller() override;
  void Receive(const std::string& bytes) override;

  // Reading the screen first delivers what the door has gathered for the line.
  CallerCell At(int row, int col) const;  // 1-based
  std::string Row(int row) const;         // the row's bytes, trailing blanks kept
  std::string RowTrimmed(int row) const;
  int CursorRow() const;
  int CursorCol() const;
  int Rows() const { return rows_; }
  // Latency of the probe answer.
  double answerDelay = 0.05;

 private:
  platform::SimLine& line_;
  platform::SimClock& clock_;
  bool answers_;
  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  std::string answer_;  // what the emulator answers to one Receive
};

}  // namespace kestrel::testkit
