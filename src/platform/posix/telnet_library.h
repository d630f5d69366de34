// libtelnet, loaded the first time a telnet line is opened.
#pragma once
#include <string>

#include "pc/telnet_framing.h"

namespace platform {

// The library's calls for pc::TelnetFraming; null with *why when it cannot
// be loaded (the message names libtelnet2, the package to install).
const pc::TelnetLibrary* LoadTelnetLibrary(std::string* why);

}  // namespace platform
