// The caller's terminal on the far end of the simulated line: a real
// terminal emulator (libvterm), so tests check what a caller would see.
#pragma once
#include <string>

#include "kestrel/testkit/caller_terminal.h"
#include "platform/sim/sim_platform.h"

namespace kestrel::testkit {

class VtermCaller : public platform::FarEnd {
 public:
  // answersProbe: reply to ESC [ 6 n as a real terminal does.
  VtermCaller(platform::SimLine& line, platform::SimClock& clock, bool answersProbe = true,
              int rows = 24, int cols = 80, bool utf8 = false);
  ~VtermCaller() override;
  void Receive(const std::string& bytes) override;

  // Reading the screen first delivers what the door has gathered for the line.
  CallerCell At(int row, int col) const { return Drained().At(row, col); }  // 1-based
  std::string Row(int row) const { return Drained().Row(row); }  // trailing blanks kept
  std::string RowTrimmed(int row) const { return Drained().RowTrimmed(row); }
  int CursorRow() const { return Drained().CursorRow(); }
  int CursorCol() const { return Drained().CursorCol(); }
  int Rows() const { return terminal_.Rows(); }
  bool Shows(const std::string& utf8) const { return Drained().Shows(utf8); }
  // Latency of the probe answer.
  double answerDelay = 0.05;

 private:
  const CallerTerminal& Drained() const {
    line_.Drain();
    return terminal_;
  }
  platform::SimLine& line_;
  platform::SimClock& clock_;
  bool answers_;
  CallerTerminal terminal_;
};

}  // namespace kestrel::testkit
