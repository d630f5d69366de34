// wslay and nettle, loaded the first time a browser calls: a door that
// serves no web caller never maps them.
#pragma once
#include <string>

#include "pc/websocket_framing.h"

namespace platform {

// The table, or null with *why naming what is missing and its Debian package.
const pc::WebSocketLibrary* LoadWebSocketLibrary(std::string* why);

}  // namespace platform
