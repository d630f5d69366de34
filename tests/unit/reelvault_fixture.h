// The door's screens on the simulated platform: options set by each test,
// answers typed one after the other, and a stop key that ends the run
// where the screen is to be looked at.
#pragma once
#include <string>
#include <vector>

#include "kestrel/door.h"
#include "kestrel_private/events.h"
#include "kestrel/state.h"
#include "reelvault/archive.h"
#include "kestrel/testkit/door_test.h"

namespace reelvaulttest {

// The exit code of a run ended by the stop key: the test kit's for a stop.
inline constexpr int kStopped = kestrel::testkit::DoorTest::kStopped;

inline void StopHere() {
  kestrel::StopEvents();
  kestrel::EndProgram(kStopped);
}

class ArchiveTest : public kestrel::testkit::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    reelvault::ArchiveOptions = {"N", "Y", "N", 7, "N"};
    reelvault::PortArgument = "1";
    kestrel::ProgramTitle = "Reelvault";
    kestrel::ProgramVersion = " Ver 4.1";
    kestrel::ConsoleState.KeyboardTimeout = 240;
    kestrel::BbsName = "TAPE BBS";
  }

  void Options(const char* log, const char* askVolume, const char* whole, int count,
               const char* wildcards) {
    reelvault::ArchiveOptions = {log, askVolume, whole, static_cast<int16_t>(count), wildcards};
  }

  // Each answer arrives one second after the one before.
  void Answers(const std::vector<std::string>& answers) {
    for (const std::string& a : answers) Type(a, ++typed_);
  }
  // The run ends (kStopped) once everything typed so far has been taken
  // and the door waits again.
  void StopAfterAnswers(double margin = 5) {
    kestrel::BindEvent(kestrel::Event::F8, &StopHere);
    kestrel::EnableEvent(kestrel::Event::F8, true);
    PressScan(pc::scan::F8, typed_ + margin);
  }

  int Run(const std::function<void()>& body) {
    int code = RunToEnd(body);
    sim.line.Drain();
    return code;
  }

  // The caller's row from `col`, `n` cells.
  std::string CallerText(int row, int col, int n) const {
    return caller->Row(row).substr(col - 1, n);
  }
  size_t Count(const std::string& what) const {
    size_t n = 0;
    for (size_t p = Sent().find(what); p != std::string::npos; p = Sent().find(what, p + 1)) ++n;
    return n;
  }

  double typed_ = 0;
};

}  // namespace reelvaulttest
