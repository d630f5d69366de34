// The reelvault program: the platform's options first, then the door.
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "kestrel/door.h"
#include "kestrel/host.h"
#include "platform/options.h"
#include "platform/posix/real_platform.h"
#include "platform/posix/spy_client.h"
#include "reelvault/archive.h"

int main(int argc, char** argv) {
  platform::HoldStandardStreams();
  platform::Options options = platform::ParseOptions(argc, argv);
  if (!options.spyTarget.empty()) return platform::RunSpy(options.spyTarget);
  std::unique_ptr<platform::Platform> host;
  try {
    host = platform::MakeRealPlatform(options);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "reelvault: %s\n", e.what());
    return 1;
  }
  kestrel::InstallPlatform(host.get());
  int code = kestrel::RunDoor(reelvault::RunArchiveDoor);
  kestrel::InstallPlatform(nullptr);
  return code;
}
