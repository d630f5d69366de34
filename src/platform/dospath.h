// DOS-style paths on the host file system: drive letters through a drive
// map, backslashes, names matched without regard to case.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

class Files;

using DriveMap = std::map<char, std::string>;  // upper-case letter -> host directory

// `cwd` is the host directory that relative paths start from. A component
// that matches no entry keeps its spelling, so new files get the name given.
// `namesIn` lists a host directory (a link to one followed), false when it
// cannot be read. `named`, when given, tells whether a host path names an
// entry (a dangling link too): the backend's quick answer for an exact
// name, before any directory is read.
using NamesIn = std::function<bool(const std::string& hostDir, std::vector<std::string>* names)>;
using EntryNamed = bool (*)(const std::string& hostPath);
std::string ResolveDosPath(const std::string& dosPath, const DriveMap& drives,
                           const std::string& cwd, const NamesIn& namesIn,
                           EntryNamed named = nullptr);
// A directory's names as `files` lists them, through its "." so that a link
// to the directory is followed (List follows none in a directory's place).
NamesIn NamesListedBy(Files& files);

}  // namespace platform
