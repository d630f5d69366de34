#include "kestrel/program.h"

namespace kestrel {

std::string DoorFilesDir;

std::string DoorFile(const std::string& name) {
  if (DoorFilesDir.empty() || name.empty()) return name;
  bool ownPath = name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':');
  return ownPath ? name : DoorFilesDir + "/" + name;
}

}  // namespace kestrel
