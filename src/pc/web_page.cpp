/*
 * Makes in memory what a browser caller is sent: the HTML page, its script, its style sheet and
 * its icon. Only the page varies, by the title put into it; the script and style are views of
 * string literals and stay valid for the whole run. The page links xterm.js and xterm.css, which
 * are not made here. Its script opens a WebSocket to "call" beside the page, and then bytes from
 * the socket go to the terminal and typed keys go back.
 */
#include "pc/web_page.h"

#include <cstdint>

namespace pc {

namespace {

// The double quote is escaped because the title also goes into a double-quoted attribute. Working
// a character at a time means an ampersand just written is not escaped again: "A&B" gives
// "A&amp;B".
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The low byte goes first whatever the host's byte order, and bits above the sixteenth are
// dropped: 22 gives 16 00 in hex.
void Le16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8 & 0xff);
}

void Le32(std::string& s, uint32_t v) {
  Le16(s, v & 0xffff);
  Le16(s, v >> 16);
}

}  // namespace

std::string WebPage(std::string_view title) {
  const std::string t = Escaped(title);
  // term.js is deferred, so it runs once the body is parsed and finds the terminal and status
  // elements, and after xterm.js has defined Terminal.
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" + t + "</title>\n"
         "<link rel=\"icon\" href=\"favicon.ico\">\n"
         "<link rel=\"stylesheet\" href=\"xterm.css\">\n"
         "<link rel=\"stylesheet\" href=\"page.css\">\n"
         "<script src=\"xterm.js\"></script>\n"
         "<script src=\"term.js\" defer></script>\n"
         "</head>\n"
         "<body>\n"
         "<main>\n"
         "<div id=\"terminal\" aria-label=\"" + t + "\"></div>\n"
         "<p id=\"status\" role=\"status\">Calling " + t + "...</p>\n"
         "</main>\n"
         "</body>\n"
         "</html>\n";
}

// The size goes out as four bytes, so 25 rows by 80 columns is 00 19 00 50 in hex. Being binary
// sets it apart from keys, which are sent as text.
std::string_view WebPageScript() {
  return R"js('use strict';
// The door's screen: 80 columns by 25 rows, as a door draws it. The door's
// bytes come as binary messages of UTF-8; keys go back as text, the
// terminal's size as a binary message of two 16-bit numbers, rows first.
(function () {
  const status = document.getElementById('status');
  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    cursorBlink: true,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    // The sixteen colours of a PC's screen, as a door expects them.
    theme: {
      background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
      black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
      blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
      brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
      brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
    },
  });
  term.open(document.getElementById('terminal'));
  window.doorTerminal = term;

  // The BBS's ticket for this caller, when the page came with one.
  const url = new URL('call', window.location.href);
  const token = new URLSearchParams(window.location.search).get('token');
  if (token) url.search = '?token=' + encodeURIComponent(token);
  url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';

  function sendSize() {
    if (socket.readyState !== WebSocket.OPEN) return;
    const r = term.rows, c = term.cols;
    socket.send(new Uint8Array([r >> 8, r & 255, c >> 8, c & 255]));
  }
  socket.onopen = function () {
    status.textContent = 'Connected.';
    sendSize();
    term.focus();
  };
  socket.onmessage = function (event) {
    term.write(new Uint8Array(event.data));
  };
  socket.onclose = function () {
    status.textContent = 'The call has ended.';
    term.options.cursorBlink = false;
    document.body.classList.add('ended');
  };
  term.onData(function (data) {
    if (socket.readyState === WebSocket.OPEN) socket.send(data);
  });
  term.onResize(sendSize);
})();
)js";
}

// The script puts the class "ended" on the body when the socket closes, which dims the terminal.
std::string_view WebPageStyle() {
  return R"css(html, body { margin: 0; background: #202020; color: #c0c0c0; font-family: sans-serif; }
main { display: flex; flex-direction: column; align-items: center; padding: 1em; }
#terminal { padding: 4px; background: #000000; }
#status { margin: 0.5em; font-size: 90%; }
body.ended #terminal { opacity: 0.6; }
)css";
}

// The icon is put together from the inside out, because the directory entry in front must state
// the size of the image behind it.
std::string WebIcon() {
  // One 16 x 16 image of 32-bit pixels, bottom row first, then its mask.
  constexpr int kSize = 16;
  std::string pixels;
  for (int y = kSize - 1; y >= 0; --y) {
    for (int x = 0; x < kSize; ++x) {
      // Doubling the coordinates puts the centre, which lies between pixels 7 and 8, at zero
      // without fractions: x = 7 gives -1 and x = 8 gives 1.
      int dx = 2 * x - 15, dy = 2 * y - 15, r2 = dx * dx + dy * dy;
      bool hub = r2 <= 9;
      // Only dx or dy of -1 or 1 passes, so a spoke is two pixels wide.
      bool spoke = r2 < 121 && (dx * dx < 4 || dy * dy < 4);
      bool reel = r2 <= 225 && r2 >= 144;
      bool tape = r2 < 144;
      // The tape's disc also covers the hub and spokes, so those are tested first. A corner has r2
      // = 450 and stays transparent. Written low byte first, a colour comes out as blue, green,
      // red, alpha.
      uint32_t argb = hub || spoke || reel ? 0xffc0c0c0 : tape ? 0xff6a4a2a : 0x00000000;
      Le32(pixels, argb);
    }
  }
  // One bit a pixel makes 2 bytes a row, padded to 4, so 16 rows take 64 bytes.
  std::string mask(kSize * 4, '\0');  // transparency is in the alpha
  std::string bmp;
  // The bitmap header's own length in bytes.
  Le32(bmp, 40);
  Le32(bmp, kSize);
  Le32(bmp, kSize * 2);  // the colour image and the mask
  Le16(bmp, 1);
  Le16(bmp, 32);
  Le32(bmp, 0);
  // 1024 bytes of pixels and 64 of mask, 1088 in all.
  Le32(bmp, static_cast<uint32_t>(pixels.size() + mask.size()));
  for (int i = 0; i < 4; ++i) Le32(bmp, 0);
  bmp += pixels;
  bmp += mask;
  std::string ico;
  Le16(ico, 0);
  Le16(ico, 1);  // an icon
  Le16(ico, 1);  // one image
  ico += static_cast<char>(kSize);
  ico += static_cast<char>(kSize);
  ico += '\0';
  ico += '\0';
  Le16(ico, 1);
  Le16(ico, 32);
  // The header, pixels and mask together: 40 + 1088 = 1128 bytes.
  Le32(ico, static_cast<uint32_t>(bmp.size()));
  // The image starts at byte 22, after the 6-byte directory header and its single 16-byte entry.
  Le32(ico, 6 + 16);
  return ico + bmp;
}

}  // namespace pc
