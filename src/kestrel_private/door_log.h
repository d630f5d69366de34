// The door's log: dated lines in the file the DoorProgram names, the
// call's start and end among them.
#pragma once
#include <string>

namespace kestrel {

// One line, dated, appended whole; nothing when the door keeps no log. A
// log that cannot be written is a note for the sysop, never the call's end.
void WriteLog(const std::string& text);
void LogCallStart();
// How the call is ending; the first reason given stands.
void NoteCallEnd(const std::string& how);
// The call's end, once, when its start was logged (or start-up failed).
void LogCallEnd();

}  // namespace kestrel
