// How a call's run ends.
#pragma once
#include <functional>

namespace kestrel {

class Call;

// Thrown to end the program: it unwinds to main, whose destructors restore
// the terminal and the line.
struct DoorEnd {
  int exitCode = 0;
};
[[noreturn]] void EndProgram(int exitCode = 0);

// Runs the door's main line on `call`: run-time failures reach the error
// trap, and every end of the program becomes the exit code it carries.
int RunDoor(Call& call, const std::function<void(Call&)>& body);

}  // namespace kestrel
