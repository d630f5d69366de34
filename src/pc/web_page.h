// The page a browser caller is served: the door's terminal in xterm.js,
// a WebSocket to /call beside it. Every URL in it is relative, so that the
// page works behind a proxy that serves it under a path of its own.
#pragma once
#include <string>
#include <string_view>

namespace pc {

std::string WebPage(std::string_view title);
std::string_view WebPageScript();  // term.js
std::string_view WebPageStyle();   // page.css
std::string WebIcon();             // favicon.ico: a tape reel, 16 x 16

}  // namespace pc
