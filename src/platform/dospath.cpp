#include "platform/dospath.h"

#include <dirent.h>
#include <strings.h>

#include <vector>

namespace platform {

namespace {

// The directory entry whose name equals `name`, an exact match first.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  if (name == "." || name == "..") return name;
  DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return name;
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (name == e->d_name) {
      found = name;
      break;
    }
    if (found.empty() && ::strcasecmp(name.c_str(), e->d_name) == 0) found = e->d_name;
  }
  ::closedir(d);
  return found.empty() ? name : found;
}

}  // namespace

std::string ResolveDosPath(const std::string& dosPath, const DriveMap& drives,
                           const std::string& cwd) {
  std::string path = dosPath;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string base = cwd;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    auto it = drives.find(letter);
    base = it != drives.end() ? it->second : cwd;
    path = path.substr(2);
    if (path.empty() || path[0] != '/') path = "/" + path;
  } else if (!path.empty() && path[0] == '/') {
    base = "";
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  std::string out = base;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  for (auto part : parts) {
    // As under DOS, "NAME." is NAME: an empty extension.
    if (part.find_first_not_of('.') != std::string::npos)
      while (part.back() == '.') part.pop_back();
    std::string name = MatchEntry(out.empty() ? "/" : out, part);
    out = (out == "/" ? "" : out) + "/" + name;
  }
  return out.empty() ? "/" : out;
}

}  // namespace platform
