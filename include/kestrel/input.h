// Prompted input: one answer from the caller's line or the PC keyboard.
#pragma once

namespace kestrel {

// Reads an answer into ConsoleState.LastAnswer, echoing it in `echoFg` on
// `echoBg`. Returns at Enter (then a line end, unless NoLineEndOnce was set)
// or as soon as the answer has `maxLen` characters (0: no limit). With a
// `timeLimit` of N seconds (0: none) the answer is "-1" when N seconds pass.
// Backspace and DEL take back a character. The sysop's cursor keys give or
// take time (5 minutes) and security level; Home shows the key help.
// May end the call: after KeyboardTimeout seconds without a key (the
// time-out message, then ExitDoor("Y")), on a lost carrier, or by a sysop key.
void InputLine(int maxLen, int timeLimit, int echoFg, int echoBg);
// The keyboard time-out and the re-check of a quiet line, as InputLine
// runs them on every pass; for a door's own waiting loop.
void CheckIdle(float lastKeyTime);

}  // namespace kestrel
