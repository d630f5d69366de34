// Start-up and every way the call ends.
#pragma once
#include <functional>
#include <string>

namespace kestrel {

// Thrown to end the program: it unwinds to main, whose destructors restore
// the terminal and the line.
struct DoorEnd {
  int exitCode = 0;
};
[[noreturn]] void EndProgram(int exitCode = 0);

// Runs the door's main line: run-time failures reach the error trap, and
// every end of the program becomes the exit code it carries.
int RunDoor(const std::function<void()>& body);

void StartDoor();
[[noreturn]] void ExitDoor(const std::string& mode);
[[noreturn]] void DumpCaller();
void TimeCheck();
[[noreturn]] void CarrierLost();

// The configuration file, left open by StartDoor after its four lines.
// Returns false at its end.
bool ConfigReadLine(std::string& line);
void ConfigClose();

}  // namespace kestrel
