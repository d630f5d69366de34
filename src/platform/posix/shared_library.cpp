/*
 * Loads a library at run time and fills the caller's pointers all or nothing: addresses are
 * gathered first and the slots written only once every symbol is found, so a failed call leaves
 * them as they were.
 */
#include "platform/posix/shared_library.h"

#include <dlfcn.h>

#include <vector>

namespace platform {

bool LoadSharedLibrary(const SharedLibrary& library, std::initializer_list<LibrarySymbol> symbols,
                       std::string* why) {
  auto fail = [&](const std::string& what) {
    if (why) {
      *why = std::string(library.soname) + " " + what + " (Debian package " + library.package + ")";
      if (const char* e = dlerror()) *why += ": " + std::string(e);
    }
    return false;
  };
  // Clears an older error, so that fail reports only what this call ran into.
  dlerror();
  // Never closed: its functions stay in the caller's tables.
  void* handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fail("cannot be loaded");
  std::vector<void*> found;
  found.reserve(symbols.size());
  for (const LibrarySymbol& s : symbols) {
    void* address = dlsym(handle, s.name);
    if (address == nullptr) return fail(std::string("has no ") + s.name);
    found.push_back(address);
  }
  size_t i = 0;
  for (const LibrarySymbol& s : symbols) *s.slot = found[i++];
  return true;
}

}  // namespace platform
