// Placeholder handlers until the sysop console lands.
#include "kestrel/sysop.h"

#include "kestrel/caller.h"

namespace kestrel {

void TogglePrinter() { CallerRecord.PrinterOn = CallerRecord.PrinterOn == -1 ? 0 : -1; }
void TogglePageBell() { CallerRecord.PageBell = CallerRecord.PageBell == -1 ? 0 : -1; }
void ShellToDos() {}
void ToggleCallerAlarm() { CallerRecord.CallerAlarm = CallerRecord.CallerAlarm == -1 ? 0 : -1; }
void ToggleDisplay() {}
void ToggleExitToDos() {}
void ToggleSysopNext() {}
void SysopChat() {}

}  // namespace kestrel
