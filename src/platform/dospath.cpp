/*
 * Turns a DOS path into a host path one component at a time. The drive letter, a leading slash or
 * the working directory picks the starting directory, and each component is then looked up in the
 * directory resolved so far, so the spelling found on disk carries into the next lookup. Nothing
 * here reports failure: a name that cannot be matched passes through as given.
 */
#include "platform/dospath.h"

#include <cctype>
#include <vector>

#include "platform/files.h"

namespace platform {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The directory entry whose name equals `name`, an exact match first.
std::string MatchEntry(const std::string& dir, const std::string& name, const NamesIn& namesIn,
                       EntryNamed named) {
  if (name == "." || name == "..") return name;
  if (named && named((dir.back() == '/' ? dir : dir + "/") + name)) return name;
  std::vector<std::string> entries;
  if (!namesIn(dir, &entries)) return name;
  std::string found;
  for (const std::string& entry : entries) {
    if (entry == name) return name;
    // Keep scanning after a match that differs in case, since an exact one may still follow; among
    // several such matches the first listed wins.
    if (found.empty() && SameIgnoringCase(name, entry)) found = entry;
  }
  return found.empty() ? name : found;
}

}  // namespace

std::string ResolveDosPath(const std::string& dosPath, const DriveMap& drives,
                           const std::string& cwd, const NamesIn& namesIn, EntryNamed named) {
  std::string path = dosPath;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string base = cwd;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    auto it = drives.find(letter);
    // An unmapped letter falls back to the working directory: Z:\A becomes cwd/A.
    base = it != drives.end() ? it->second : cwd;
    path = path.substr(2);
    if (path.empty() || path[0] != '/') path = "/" + path;
  } else if (!path.empty() && path[0] == '/') {
    // Without a drive letter, a leading slash means the host's root, not a drive's.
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
    // An empty path stands for the root here, because MatchEntry calls back() on the directory.
    std::string name = MatchEntry(out.empty() ? "/" : out, part, namesIn, named);
    out = (out == "/" ? "" : out) + "/" + name;
  }
  return out.empty() ? "/" : out;
}

NamesIn NamesListedBy(Files& files) {
  return [&files](const std::string& dir, std::vector<std::string>* names) {
    return files.List(dir.back() == '/' ? dir + "." : dir + "/.", "", names) == 0;
  };
}

}  // namespace platform
