// Drop-file readers.
#pragma once
#include <cstdint>
#include <string>

namespace kestrel {

void ReadPcboardSys();
void ReadUsersSys();
void ReadDoorSys();
void ReadCallInfo();
void ReadChainTxt();
void ReadDorinfo();
void ReadSfDoors();
// DOOR32.SYS: read only; the exit writes nothing back for it.
void ReadDoor32Sys();

// Chooses the reader for DropFilePath by its name; false when none fits.
bool ReadDropFile();

}  // namespace kestrel
