// The door server's system on Linux: the connection's socket (its peer,
// the rlogin line until the login, the refusal and its linger), flock()ed
// node locks, libcrypt loaded when a secret is first checked, standard
// error, and the real platform on the line for the call.
#pragma once
#include <memory>

#include "platform/options.h"
#include "platform/server_host.h"

namespace platform {

// The connection `options` names: standard input and output, or the
// descriptor of rlogin-fd:N.
std::unique_ptr<ServerHost> MakeRealServerHost(const Options& options);

}  // namespace platform
