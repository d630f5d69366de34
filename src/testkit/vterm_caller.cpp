/*
 * Plays the caller at the line's far end: received bytes go to a terminal, and its answers are
 * typed back after a delay.
 */
#include "kestrel/testkit/vterm_caller.h"

namespace kestrel::testkit {

VtermCaller::VtermCaller(platform::SimLine& line, platform::SimClock& clock, bool answersProbe,
                         int rows, int cols, bool utf8)
    : line_(line), clock_(clock), answers_(answersProbe), terminal_(rows, cols, utf8) {
  line_.SetFarEnd(this);
}

// Leaves the line no pointer to a destroyed caller.
VtermCaller::~VtermCaller() { line_.SetFarEnd(nullptr); }

void VtermCaller::Receive(const std::string& bytes) {
  std::string answer = terminal_.Input(bytes);
  if (answers_ && !answer.empty()) line_.Type(answer, clock_.Now() + answerDelay);
}

}  // namespace kestrel::testkit
