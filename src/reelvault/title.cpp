// The framed title screen with its logo, and the main menu over it.
#include <string>
#include <vector>

#include "kestrel/call.h"
#include "reelvault/archive.h"

namespace reelvault {

namespace {

std::string Rep(unsigned char ch, int n) { return std::string(n, static_cast<char>(ch)); }
std::string Ch(unsigned char ch) { return std::string(1, static_cast<char>(ch)); }

// The program's name in single-line box characters, sketched with ASCII
// stand-ins: r ┌  7 ┐  L └  J ┘  - ─  I │  E ├  3 ┤  T ┬.
// REEL over VAULT, three rows each; rows 7-11 are 31 wide, row 12 is 30.
constexpr char kNameSketch[6][32] = {
    "       r--7 r-- r-- I          ",
    "       E-TJ E-  E-  I          ",
    "       I L- L-- L-- L--        ",
    "   I  I r--7 I  I I   --T--    ",
    "   L7rJ E--3 I  I I     I      ",
    "   LJ  I  I L--J L--   I      ",
};

std::string NameArt(int index) {
  std::string out;
  for (const char* p = kNameSketch[index]; *p != '\0'; ++p) {
    switch (*p) {
      case 'r': out += Ch(0xDA); break;
      case '7': out += Ch(0xBF); break;
      case 'L': out += Ch(0xC0); break;
      case 'J': out += Ch(0xD9); break;
      case '-': out += Ch(0xC4); break;
      case 'I': out += Ch(0xB3); break;
      case 'E': out += Ch(0xC3); break;
      case '3': out += Ch(0xB4); break;
      case 'T': out += Ch(0xC2); break;
      default: out += *p; break;
    }
  }
  return out;
}

void At(kestrel::Call& call, const std::string& text, int row, int col, int fg,
        bool blink = false) {
  call.MarkupPrint(text, {.fg = fg, .blink = blink, .row = row, .col = col});
}

}  // namespace

void DrawTitleScreen(kestrel::Call& call) {
  auto Centred = [&call](const std::string& text, int row, int fg, int bg) {
    call.MarkupPrint(text, {.fg = fg, .bg = bg, .row = row, .centre = true});
  };
  call.ClearScreen();
  call.DrawBox({.top = 1, .left = 1, .bottom = 22, .right = 75,
                .style = kestrel::Border::DoubleTopBottom, .frameFg = 7, .frameBg = 1});

  // "@" and "}" are colour codes: they take no column, so the cassette's
  // frame runs from column 39 to 69 on every row.
  const std::string frameSide = Ch(0xBA);
  Centred(std::string(26, ' ') + call.ProgramVersion + std::string(27, ' '), 5, 1, 3);
  Centred(std::string(30, ' ') + Ch(0xC9) + Rep(0xCD, 29) + Ch(0xBB), 6, 1, 0);
  Centred(NameArt(0) + frameSide + "@" + Rep(0xB1, 20) + "*" + Rep(0xB1, 8) + "@" + frameSide, 7,
          1, 0);
  Centred(NameArt(1) + frameSide + "}" + Rep(0xDB, 5) + " " + Rep(0xDB, 18) + " " + Rep(0xDB, 4) +
              "}" + frameSide,
          8, 1, 0);
  Centred(NameArt(2) + frameSide + "}" + Rep(0xDB, 5) + " " + Ch(0xDF) + Rep(0xDB, 16) +
              Ch(0xDF) + " " + Rep(0xDB, 4) + "}" + frameSide,
          9, 1, 0);
  Centred(NameArt(3) + frameSide + "}" + Rep(0xDB, 5) + Rep(0xDC, 20) + Rep(0xDB, 4) + "}" +
              frameSide,
          10, 1, 0);
  Centred(NameArt(4) + frameSide + "@" + Rep(0xB1, 29) + "@" + frameSide, 11, 1, 0);
  Centred(NameArt(5) + Ch(0xC8) + Rep(0xCD, 29) + Ch(0xBC), 12, 1, 0);
}

void RunMainMenu(Visit& visit) {
  kestrel::Call& call = visit.call;
  for (;;) {
    At(call, "{(1){ Help With " + call.ProgramTitle + call.ProgramVersion + std::string(13, ' '),
       15, 24, 13);
    At(call, "   {(2){ View Files Stored On Tape" + std::string(18, ' '), 16, 21, 12);
    At(call, " {(3){ Restore Files For Download" + std::string(21, ' '), 17, 23, 15);
    At(call, "   {(4){ Quit back to the bbs" + std::string(9, ' '), 18, 21, 9);
    At(call, "{*{", 7, 60, 0, true);  // the cassette's star, blinking
    At(call, std::string(53, ' '), 19, 11, 0);
    At(call, "Enter your selection `1,2,3 or 4` ? ", 20, 23, 14);
    // A single key chooses; anything else (Enter alone too) asks again.
    const kestrel::Answer choice = call.InputLine({.maxLen = 1, .echoFg = 4});
    const char key = choice.text.size() == 1 ? choice.text[0] : '\0';
    if (key == '1') {
      ShowHelp(call);
    } else if (key == '2') {
      ViewCatalogue(call);
    } else if (key == '3') {
      RequestRestore(visit);
    } else if (key == '4') {
      LeaveToBbs(call);
    } else {
      continue;  // the menu again over the same screen
    }
    DrawTitleScreen(call);
  }
}

}  // namespace reelvault
