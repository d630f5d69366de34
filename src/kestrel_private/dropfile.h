// Drop-file formats. Each is described once, in its own file: how the door
// knows it by the drop file's name, how it is read into the caller record
// and how it is written back. dropfile.cpp lists them all; start-up
// chooses one and keeps it in the record, and the exit writes with it.
#pragma once
#include <span>
#include <string_view>

#include "kestrel/caller.h"
#include "kestrel/state.h"

namespace kestrel {

struct DropFormat {
  std::string_view name;  // as BBSes name the file: "DOOR.SYS"
  // Whether the drop file's path, trimmed and upper case, names this format.
  bool (*names)(std::string_view path);
  // Fills the record (and the console's flags the file carries) from the
  // file the record's DropFilePath names; a failure throws or ends the call.
  void (*read)(CallerRecordData& r, ConsoleStateData& console);
  // Writes the file back from the record; null when nothing goes back.
  void (*write)(CallerRecordData& r, ConsoleStateData& console);
};

// Every format, in the order their names are tried: the first that names
// the path is the drop file's.
std::span<const DropFormat* const> DropFormats();
// The format called `name` ("DOOR.SYS"); null when there is none.
const DropFormat* DropFormatNamed(std::string_view name);

// Start-up: the format the record's DropFilePath names, kept in r.Format,
// then its reader. False when no format knows the name.
bool ReadDropFile(CallerRecordData& r, ConsoleStateData& console);
// A local login (Call::LocalLogin): the record filled for the caller named
// in r.UserName, kept as its format; nothing is written back.
void ReadLocalLogin(CallerRecordData& r, ConsoleStateData& console);
// The exit: the kept format's writer. False when start-up chose none.
bool WriteDropFile(CallerRecordData& r, ConsoleStateData& console);

}  // namespace kestrel
