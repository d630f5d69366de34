// The reelvault program: the platform's options first, then the door.
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "kestrel/door.h"
#include "kestrel/host.h"
#include "platform/options.h"
#include "platform/posix/door_server.h"
#include "platform/posix/real_platform.h"
#include "platform/posix/spy_client.h"
#include "reelvault/archive.h"

namespace {

int RunDoorOn(std::unique_ptr<platform::Platform> host) {
  kestrel::InstallPlatform(host.get());
  int code = kestrel::RunDoor(reelvault::RunArchiveDoor);
  kestrel::InstallPlatform(nullptr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  platform::Options options = platform::ParseOptions(argc, argv);
  if (!options.spyTarget.empty()) return platform::RunSpy(options.spyTarget);
  // An rlogin caller's login comes before anything of the door's.
  if (options.lineRlogin) return platform::RunRloginCall(options, RunDoorOn);
  std::unique_ptr<platform::Platform> host;
  try {
    host = platform::MakeRealPlatform(options);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "reelvault: %s\n", e.what());
    return 1;
  }
  return RunDoorOn(std::move(host));
}
