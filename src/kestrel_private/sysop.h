// The sysop's event keys and the chat.
#pragma once

namespace kestrel {

void TogglePrinter();
void TogglePageBell();
void ShellToDos();
void ToggleCallerAlarm();
void ToggleDisplay();
void ToggleExitToDos();
void ToggleSysopNext();
void SysopChat();

}  // namespace kestrel
