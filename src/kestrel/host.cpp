/*
 * Keeps a pointer to the installed platform without owning it; Host throws until InstallPlatform
 * has set one.
 */
#include "kestrel/host.h"

#include <stdexcept>

namespace kestrel {

namespace {
platform::Platform* g_platform = nullptr;
}

platform::Platform& Host() {
  if (!g_platform) throw std::logic_error("no platform installed");
  return *g_platform;
}

void InstallPlatform(platform::Platform* p) { g_platform = p; }

}  // namespace kestrel
