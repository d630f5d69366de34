// A caller in a web browser (--line websocket, websocket-fd:N): the
// connection is served the page first; the door starts when the page's
// WebSocket opens, on that socket, and ends when it closes.
#pragma once
#include <functional>
#include <memory>

#include "platform/options.h"
#include "platform/platform.h"
#include "platform/web_server_host.h"

namespace platform {

// `door` runs the door on the platform it is given; its status is returned.
int RunWebCall(const Options& options, const std::function<int(std::unique_ptr<Platform>)>& door);

// The door server's host for a browser's connection (--server).
std::unique_ptr<WebServerHost> MakeRealWebServerHost(const Options& options);

}  // namespace platform
