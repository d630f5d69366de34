// The fixture for tests of the framework and the door on the simulated
// platform: a fresh door state, a virtual clock, a caller terminal on the
// line and a scratch directory as the door's current directory.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kestrel/caller.h"
#include "kestrel/state.h"
#include "platform/sim/sim_platform.h"
#include "support/vterm_caller.h"

namespace testsupport {

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A remote call with the line open; ANSI and colour by choice.
  void Remote(bool ansi = true, bool colour = true);
  // A local call: nothing on the line.
  void Local();
  // Replaces the caller terminal, e.g. with one that never answers the probe.
  void UseCaller(bool answersProbe);

  // Caller bytes and sysop keys arriving `after` seconds from now.
  void Type(const std::string& bytes, double after = 0.1);
  void Press(pc::PcKey key, double after = 0.1);
  void PressChar(char c, double after = 0.1) {
    Press(pc::PcKey{static_cast<uint8_t>(c), 0, 0}, after);
  }
  void PressScan(uint8_t scan, double after = 0.1, uint8_t flags = 0) {
    Press(pc::PcKey{0, scan, flags}, after);
  }

  // Runs until the code ends the program; returns the exit code, or -1
  // when it returned normally.
  int RunToEnd(const std::function<void()>& body);

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

  // Everything sent on the line so far, gathered output included.
  const std::string& Sent() const {
    sim.line.Drain();
    return sim.line.Sent();
  }
  std::string ScreenRow(int row) const { return sim.screen.RowText(row); }
  pc::Cell Cell(int row, int col) const { return sim.screen.Read(row, col); }

  // Mutable so that reading what was sent can first deliver what is gathered.
  mutable platform::SimPlatform sim;
  std::unique_ptr<VtermCaller> caller;
  std::string dir;
};

// Bytes with escapes shown, for failure messages.
std::string Visible(const std::string& bytes);

}  // namespace testsupport
