// Prompted input: one answer from the caller's line or the PC keyboard.
#pragma once

#include "kestrel/call.h"

namespace kestrel {

Answer InputLine(const InputOptions& options);
// The keyboard time-out and the re-check of a quiet line, as InputLine
// runs them on every pass.
void CheckIdle(float lastKeyTime);

}  // namespace kestrel
