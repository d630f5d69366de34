// Prompted input: one answer from the caller's line or the PC keyboard.
#pragma once
#include <cstdint>

#include "kestrel/call.h"

namespace kestrel {

Answer InputLine(const InputOptions& options);
// The keyboard time-out and the re-check of a quiet line, as InputLine
// runs them on every pass.
void CheckIdle(float lastKeyTime);
// Waits for input, no longer than the keyboard time-out, the next re-check
// of a quiet line or the time of day `limitWakeTod` (-1: none); at once
// inside a re-check window.
void WaitForKey(double limitWakeTod);
// The sysop's cursor keys and Home at a prompt: time, level, the key help.
void SysopPromptKey(uint8_t scan);

}  // namespace kestrel
