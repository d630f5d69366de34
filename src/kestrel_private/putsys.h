// Drop-file writers.
#pragma once

namespace kestrel {

void WritePcboardSys();
void WriteUsersSys();
void WriteDoorSys();
void WriteCallInfo();
void WriteChainTxt();
void WriteDorinfo();
void WriteSfDoors();

// Chooses the writer by the format flags; false when no flag is set.
bool WriteDropFile();

}  // namespace kestrel
