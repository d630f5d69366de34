// Where the running program is installed.
#pragma once
#include <string>

namespace platform {

// The directory of the running program's executable; empty when the
// system does not tell.
std::string ProgramDirectory();

}  // namespace platform
