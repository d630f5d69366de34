// A door's main on the real platform: the platform's options, the platform
// itself, then the door (or the spy).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeinfo>

#include "kestrel/call.h"
#include "kestrel/check.h"
#include "kestrel/door.h"
#include "kestrel/main.h"
#include "platform/options.h"
#include "platform/posix/program_dir.h"
#include "platform/posix/real_platform.h"
#include "platform/posix/real_server_host.h"
#include "platform/posix/spy_client.h"
#include "platform/posix/web_call.h"
#include "server/door_server.h"

// What std::terminate runs unless a handler is set: here instead of the C++
// runtime's own, which names the exception's type through its demangler,
// 3 kB of pointer tables the loader relocates at every start and 40 kB of
// code. A door's failures are caught by its error trap (RunDoor); this is
// what is left of one that escapes it. Defined beside DoorMain, whose object
// every door links, so that with the runtime linked statically the
// library's definition is never pulled in, nor the demangler with it. A
// type is named as the compiler mangles it.
namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static bool terminating = false;
  if (terminating) {
    std::fputs("terminate called recursively\n", stderr);
    std::abort();
  }
  terminating = true;
  std::exception_ptr current = std::current_exception();
  if (!current) {
    std::fputs("terminate called without an active exception\n", stderr);
    std::abort();
  }
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "terminate called after throwing an instance of '%s'\n  what():  %s\n",
                 typeid(e).name(), e.what());
  } catch (...) {
    std::fputs("terminate called after throwing an exception not derived from std::exception\n",
               stderr);
  }
  std::abort();
}

}  // namespace __gnu_cxx

namespace kestrel {

namespace {

// A relative directory of the door's files is taken from the program's own,
// so that an installed tree can be moved whole.
std::string FilesDirectory(const std::string& filesDir) {
  if (filesDir.empty() || filesDir[0] == '/') return filesDir;
  std::string base = platform::ProgramDirectory();
  if (base.empty()) return filesDir;
  return (base == "/" ? "" : base) + "/" + filesDir;
}

// The set-up read, its problems printed; 1 when there is one.
int CheckOnly(platform::Options options, const DoorProgram& door, const std::string& filesDir) {
  // No caller's line is opened and no terminal taken: nothing is drawn.
  options.line = platform::Options::LineKind::Com;
  options.console = platform::Options::ConsoleKind::None;
  options.consoleSocket.clear();
  std::unique_ptr<platform::Platform> host;
  try {
    host = platform::MakeRealPlatform(options);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "%s: %s\n", door.name.c_str(), e.what());
    return 1;
  }
  std::vector<SetupProblem> problems = CheckSetup(*host, door, options.rawTail, filesDir);
  for (const SetupProblem& p : problems) std::printf("%s\n", ShowSetupProblem(p).c_str());
  if (problems.empty()) std::printf("%s: fine\n", options.rawTail.c_str());
  return problems.empty() ? 0 : 1;
}

using RunOn = std::function<int(std::unique_ptr<platform::Platform>)>;

// What is not a call on the door's own line, run to its end: the spy, a
// check of the set-up, a caller who logs in first (rlogin, a browser's
// page). Nothing for a call on the door's own line.
[[gnu::noinline]] std::optional<int> RunOtherwise(const platform::Options& options, const DoorProgram& door,
                                   const std::string& filesDir, const RunOn& runOn) {
  if (!options.spyTarget.empty()) return platform::RunSpy(options.spyTarget, door.name);
  if (options.check) return CheckOnly(options, door, filesDir);
  // An rlogin caller's login comes before anything of the door's.
  if (options.lineRlogin)
    return server::RunRloginCall(*platform::MakeRealServerHost(options), options, door, runOn);
  // So does a browser's page.
  if (options.lineWebSocket && !options.serverConfig.empty())
    return server::RunWebServerCall(*platform::MakeRealWebServerHost(options), options, door, runOn);
  if (options.lineWebSocket) return platform::RunWebCall(options, runOn);
  return std::nullopt;
}

// The options read and what they ask for begun: the platform made for a
// call on the door's own line (*host), or anything else run to its end (the
// exit status returned). Apart from DoorMain, whose frame lasts the whole
// call, and each path apart from the others, so that the options and the
// platform's construction hold no stack under the door's prompts.
[[gnu::noinline]] int Begin(int argc, char** argv, const DoorProgram& door,
                            const std::string& filesDir, const RunOn& runOn,
                            std::unique_ptr<platform::Platform>* host, std::string* localLogin) {
  const platform::Options options =
      platform::ParseOptions(argc, argv,
                             {door.name, door.version, door.about, door.configExample});
  *localLogin = options.localLogin;
  if (std::optional<int> status = RunOtherwise(options, door, filesDir, runOn)) return *status;
  try {
    *host = platform::MakeRealPlatform(options);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "%s: %s\n", door.name.c_str(), e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int DoorMain(int argc, char** argv, const DoorProgram& door) {
  platform::StartProcess();
  const std::string filesDir = FilesDirectory(door.filesDir);
  std::string localLogin;
  auto runOn = [&door, &filesDir, &localLogin](std::unique_ptr<platform::Platform> host) {
    Call call(*host);
    call.DoorFilesDir = filesDir;
    call.LocalLogin = localLogin;
    call.LogFile = door.logFile;
    return RunDoor(call, door.run);
  };
  std::unique_ptr<platform::Platform> host;
  int status = Begin(argc, argv, door, filesDir, runOn, &host, &localLogin);
  return host ? runOn(std::move(host)) : status;
}

}  // namespace kestrel
