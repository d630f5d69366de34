// Message Board: read the messages callers left, and leave one.
#pragma once
#include <kestrel/kestrel.h>

namespace board {

kestrel::DoorProgram Program();
void Run(kestrel::Call& call);

}  // namespace board
