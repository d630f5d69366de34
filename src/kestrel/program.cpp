/*
 * Makes the layout function that puts a call's drop file and BBS name in place of the first two
 * lines of a door's configuration.
 */
#include "kestrel/program.h"

#include <algorithm>

namespace kestrel {

NodeConfig::Layout StartDoorLayout(size_t lines) {
  return [lines](const std::vector<std::string>& own, const ServedCall& call,
                 std::vector<std::string>* node, std::string* why) {
    // At least two lines, or begin() + 2 below would pass the end.
    if (own.size() < std::max(lines, size_t{2})) {
      *why = "the door's configuration has fewer than " + std::to_string(lines) + " lines";
      return false;
    }
    node->assign({call.dropFile, call.bbsName});
    node->insert(node->end(), own.begin() + 2, own.end());
    return true;
  };
}

}  // namespace kestrel
