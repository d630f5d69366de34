// Callers' Wall: the last ten lines callers left, and one line of your own.
#pragma once
#include <kestrel/kestrel.h>

namespace wall {

kestrel::DoorProgram Program();
void Run(kestrel::Call& call);

}  // namespace wall
