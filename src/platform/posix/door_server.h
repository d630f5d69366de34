// A caller on an rlogin line (--line rlogin, rlogin-fd:N): the login is
// awaited before the door starts. With --server, the door server's part
// around the call: the peer's network, the calling BBS and its password,
// the caller's name, a free node with its lock, the node's drop file from
// the template, and one line in the call log for every connection.
#pragma once
#include <functional>
#include <memory>

#include "platform/options.h"
#include "platform/posix/door_server_config.h"
#include "platform/platform.h"

namespace platform {

// Runs the door on the platform it is given, returning its exit code.
using DoorRun = std::function<int(std::unique_ptr<Platform>)>;

// The exit code: the door's for a call it ran, 0 for a call refused or a
// login that failed, 1 for a server configuration that cannot be used.
int RunRloginCall(const Options& options, const DoorRun& door);

// `secret` against a BBS's crypt(3) hash, through libcrypt (loaded when
// first needed): one hash, whatever the answer.
SecretMatch CheckSecret(const std::string& hash, const std::string& secret);

}  // namespace platform
