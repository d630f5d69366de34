// The choice of the drop-file reader.
#include "kestrel_private/getsys.h"

#include <string>

#include "kestrel/caller.h"
#include "kestrel/numbers.h"

namespace kestrel {

namespace {

// The size test comes first because the unsigned subtraction would wrap for a short path.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Picks the reader by the end of the path, in upper case so that the case of the name does not
// matter. False means no name matched and no reader was run.
bool ReadDropFile() {
  const std::string path = UpperCase(CallerRecord.DropFilePath);
  // DORINFO1.DEF is 12 characters long, so the search accepts any number and ending after DORINFO.
  const std::string last12 = path.size() > 12 ? path.substr(path.size() - 12) : path;
  if (EndsWith(path, "PCBOARD.SYS")) ReadPcboardSys();
  else if (EndsWith(path, "USERS.SYS")) ReadUsersSys();
  else if (EndsWith(path, "DOOR32.SYS")) ReadDoor32Sys();
  else if (EndsWith(path, "DOOR.SYS")) ReadDoorSys();
  else if (EndsWith(path, "CALLINFO.BBS")) ReadCallInfo();
  else if (EndsWith(path, "CHAIN.TXT")) ReadChainTxt();
  else if (last12.find("DORINFO") != std::string::npos) ReadDorinfo();
  else if (EndsWith(path, "SFDOORS.DAT")) ReadSfDoors();
  else return false;
  return true;
}

}  // namespace kestrel
