// The PC keyboard: where the sysop's keys come from.
#pragma once
#include <optional>

#include "pc/keys.h"

namespace platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual std::optional<pc::PcKey> Poll() = 0;  // never blocks
};

}  // namespace platform
