// The choice of the writer at exit.
#include "kestrel_private/putsys.h"

#include "kestrel/caller.h"

namespace kestrel {

bool WriteDropFile() {
  const CallerRecordData& r = CallerRecord;
  // USERS.SYS first: its reader sets the PCBoard flag as well.
  if (r.UsersSysFormat == 1) WriteUsersSys();
  else if (r.PcbFormat == 1) WritePcboardSys();
  else if (r.CallInfoFormat == 1) WriteCallInfo();
  else if (r.ChainFormat == 1) WriteChainTxt();
  else if (r.DorinfoFormat == 1) WriteDorinfo();
  else if (r.DoorSysFormat == 1) WriteDoorSys();
  else if (r.SfDoorsFormat == 1) WriteSfDoors();
  else if (r.Door32Format == 1) return true;  // read only: nothing goes back
  else return false;
  return true;
}

}  // namespace kestrel
