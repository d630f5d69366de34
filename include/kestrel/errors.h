// The run-time error trap and the error log.
#pragma once
#include <string>

#include "platform/runtime_failure.h"

namespace kestrel {

const char* ErrorText(int number);
// Raises a run-time failure; the trap (or the reader's own handler) takes it.
[[noreturn]] void RaiseError(int number, int line = 0, const std::string& detail = "");

[[noreturn]] void ErrorTrap(int number, int line, const std::string& detail = "");
[[noreturn]] void ReportError(int number, int line, const std::string& detail = "");
// The KESTREL.ERR line, without its line end.
std::string ErrorLogLine(int number, int line);
// A failure told to the sysop beyond the PC screen (Platform::SysopNote):
// its text, number, line and detail.
void NoteFailure(int number, int line, const std::string& detail);
// Its line appended to KESTREL.ERR, dated now; a note when that fails.
void AppendErrorLog(int number, int line);

}  // namespace kestrel
