// Start-up and every way the call ends; the configuration file's items.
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

// Turns the process into a running door: reads the configuration file the
// command tail names and the drop file its first line names, arms the sysop
// keys, the time check and (for a remote call) the line, clears both
// screens. Set ProgramTitle, ProgramVersion and KeyboardTimeout first.
// Does not return when start-up fails.
void StartDoor();
// The orderly end of the call: "Y" (any case) shows the farewell, then the
// drop file is written back and the program ends with exit code 0.
[[noreturn]] void ExitDoor(const std::string& mode);
[[noreturn]] void DumpCaller();
void TimeCheck();
[[noreturn]] void CarrierLost();

// The configuration file, left open by StartDoor after its four lines for
// the door's own items. A line whole; false at the end of the file.
bool ConfigReadLine(std::string& line);
// The next item: an item ends at a comma or at the end of its line,
// leading blanks are skipped and double quotes around it removed. Run-time
// error 62 "Input Past End" when the file has no more lines.
std::string ConfigItem();
// The line of the file the last item or line came from.
int ConfigLineNumber();
void ConfigClose();

}  // namespace kestrel
