// A caller in a web browser (--line websocket, websocket-fd:N): the
// connection is served the page first; the door starts when the page's
// WebSocket opens, on that socket, and ends when it closes.
#pragma once
#include <functional>
#include <memory>

#include "platform/options.h"
#include "platform/platform.h"

namespace platform {

// `door` runs the door on the platform it is given; its status is returned.
int RunWebCall(const Options& options, const std::function<int(std::unique_ptr<Platform>)>& door);

}  // namespace platform
