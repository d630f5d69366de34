// Who is on the line, as the framework tells others (the spy's list of
// doors): never read back off the screen.
#pragma once
#include <optional>
#include <string>

namespace pc {

struct CallSummary {
  int node = 0;  // 0: not told yet
  std::optional<int> minutesLeft;
  std::string caller;  // CP437, as the drop file gave it
  bool operator==(const CallSummary&) const = default;
};

}  // namespace pc
