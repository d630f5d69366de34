// DOS-style paths on the host file system: drive letters through a drive
// map, backslashes, names matched without regard to case.
#pragma once
#include <functional>
#include <map>
#include <string>

namespace platform {

using DriveMap = std::map<char, std::string>;  // upper-case letter -> host directory

// `cwd` is the host directory that relative paths start from. A component
// that matches no entry keeps its spelling, so new files get the name given.
// `named`, when given, tells whether a host path names an entry (a dangling
// link too): the backend's quick answer for an exact name, before any
// directory is read.
using EntryNamed = std::function<bool(const std::string& hostPath)>;
std::string ResolveDosPath(const std::string& dosPath, const DriveMap& drives,
                           const std::string& cwd, const EntryNamed& named = nullptr);

}  // namespace platform
