// The configuration file as the door's items are read from it, for the
// readers of the file besides StartDoor.
#pragma once
#include "platform/files.h"

namespace kestrel {

// The door's items (ConfigItem) are read on from `reader`, which has given
// `linesRead` lines so far.
void ConfigResume(platform::TextReader reader, int linesRead);

}  // namespace kestrel
