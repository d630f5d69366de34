// Sysop keys of the door's own, beside the kit's.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kestrel {

class Call;

struct SysopKeyBinding {
  uint8_t scan = 0;    // an extended key's scan code: F1 0x3B ... F6 0x40, F11 0x85, Alt+letters
  std::string label;   // in the key help, e.g. "F6=Restore"
  std::function<void(Call&)> run = {};
};

}  // namespace kestrel
