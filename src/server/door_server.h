// A caller on an rlogin line (--line rlogin, rlogin-fd:N): the login is
// awaited before the door starts. With --server, the door server's part
// around the call: the peer's network, the calling BBS and its password,
// the caller's name, a free node with its lock, the node's drop file from
// the template and the door's configuration as the door declares it, and
// one line in the call log for every connection.
#pragma once
#include <functional>
#include <memory>

#include "kestrel/program.h"
#include "platform/options.h"
#include "platform/platform.h"
#include "platform/server_host.h"

namespace server {

// Runs the door on the platform it is given, returning its exit code.
using DoorRun = std::function<int(std::unique_ptr<platform::Platform>)>;

// The exit code: the door's for a call it ran, 0 for a call refused or a
// login that failed, 1 for a server configuration that cannot be used.
int RunRloginCall(platform::ServerHost& host, const platform::Options& options,
                  const kestrel::DoorProgram& door, const DoorRun& run);

}  // namespace server
