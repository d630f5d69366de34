#include "platform/posix/program_dir.h"

#include <unistd.h>

#include <memory>

namespace platform {

std::string ProgramDirectory() {
  // On the heap, not in a page of stack that would stay the door's.
  std::unique_ptr<char[]> buf(new char[4096]);
  ssize_t n = readlink("/proc/self/exe", buf.get(), 4096);
  if (n <= 0 || n >= 4096) return "";
  std::string path(buf.get(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace platform
