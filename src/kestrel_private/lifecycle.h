// Start-up, every way the call ends, the configuration file's items and
// the time accounting (Call's operations of the same names).
#pragma once
#include <string>

#include "kestrel/call.h"

namespace kestrel {

void StartDoor();
[[noreturn]] void ExitDoor(Farewell farewell);
[[noreturn]] void DumpCaller();
void TimeCheck();
[[noreturn]] void CarrierLost();

bool ConfigReadLine(std::string& line);
std::string ConfigItem();
int ConfigLineNumber();
void ConfigClose();

void RunTimeAccounting();
// Whether the BBS called the call local (its drop file's speed is LOCAL),
// whatever line the sysop had the door serve it on.
bool BbsCalledItLocal();

}  // namespace kestrel
