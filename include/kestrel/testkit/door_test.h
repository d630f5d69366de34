// The test kit's fixture: a door run in-process on the simulated platform.
// Each test gets a fresh call (`call`: nothing of one test's call reaches
// the next), a virtual clock (the door's waits
// advance it at once), a caller whose terminal is a real emulator on the far
// end of the line, and a scratch directory as the door's drive C: and
// working directory.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/call.h"
#include "kestrel/program.h"
#include "kestrel/testkit/vterm_caller.h"
#include "platform/sim/sim_platform.h"

namespace kestrel::testkit {

class DoorTest : public ::testing::Test {
 public:
  // The exit code of a run that StopAt ended.
  static constexpr int kStopped = -2;

 protected:
  void SetUp() override;
  void TearDown() override;

  // A whole call, as DoorMain runs one, on `call`: `commandTail` names the
  // configuration file (a name in the scratch directory). A relative
  // `door.filesDir` is taken from the scratch directory. Returns the exit
  // code; kStopped when StopAt ended the run.
  int Call(const DoorProgram& door, const std::string& commandTail);
  // Runs code of the door that ends the program, or not; returns the exit
  // code, kStopped, or -1 when it returned normally.
  int RunToEnd(const std::function<void()>& body);
  int RunToEnd(const std::function<void(kestrel::Call&)>& body) {
    return RunToEnd([&] { body(*call); });
  }
  // A fresh call in place of `call`, for one more in the same test.
  void NewCall();
  // The run ends (kStopped) when the door first waits past `after` seconds
  // from now, with both screens as they are then.
  void StopAt(double after);

  // For tests of single operations, without StartDoor: a remote call with
  // the line open (ANSI and colour by choice), or a local one.
  void Remote(bool ansi = true, bool colour = true);
  void Local();
  // Replaces the caller's terminal, e.g. with one that never answers the probe.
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

  // Files in the scratch directory.
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // A configuration file: the drop file's path, the BBS's name, a first and
  // a last name, then the door's own lines.
  void WriteConfig(const std::string& name, const std::string& dropFile,
                   const std::string& bbsName, const std::vector<std::string>& doorLines = {});

  // Everything sent on the line so far, gathered output included.
  const std::string& Sent() const {
    sim.line.Drain();
    return sim.line.Sent();
  }
  // The caller's screen: whether a row shows `text`, and the whole screen
  // (rows trimmed, one a line) for failure messages.
  bool CallerSees(const std::string& text) const;
  std::string CallerScreen() const;
  // The PC screen the sysop sees.
  std::string ScreenRow(int row) const { return sim.screen.RowText(row); }
  pc::Cell Cell(int row, int col) const { return sim.screen.Read(row, col); }

  // Mutable so that reading what was sent can first deliver what is gathered.
  mutable platform::SimPlatform sim;
  std::unique_ptr<VtermCaller> caller;
  std::unique_ptr<kestrel::Call> call;
  std::string dir;
};

// Bytes with escapes shown, for failure messages.
std::string Visible(const std::string& bytes);
// The lines of a DOS text file, line ends removed.
std::vector<std::string> TextLines(const std::string& text);

}  // namespace kestrel::testkit
