// A shared library loaded when a call first needs it, not at start-up: a
// call that never uses it never maps it.
#pragma once
#include <initializer_list>
#include <string>

namespace platform {

// A library by its soname, with the Debian package that ships it, which the
// message names when it cannot be loaded.
struct SharedLibrary {
  const char* soname;   // "libtelnet.so.2"
  const char* package;  // "libtelnet2"
};

// One entry of the table to fill: a symbol and where its address goes.
struct LibrarySymbol {
  const char* name;
  void** slot;
};

template <class F>
LibrarySymbol Symbol(const char* name, F*& slot) {
  return LibrarySymbol{name, reinterpret_cast<void**>(&slot)};
}

// Opens `library` (once: the loader keeps it open, later calls find it) and
// fills every slot, all or none. False with *why, which names the soname and
// the package, when the library or one of the symbols cannot be had.
bool LoadSharedLibrary(const SharedLibrary& library, std::initializer_list<LibrarySymbol> symbols,
                       std::string* why);

}  // namespace platform
