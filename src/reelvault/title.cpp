// The framed title screen with its logo, and the main menu over it.
#include <string>
#include <vector>

#include "kestrel/call.h"
#include "reelvault/archive.h"

namespace reelvault {

namespace {

// A row of the title screen, built in one buffer that every row reuses.
class Row {
 public:
  Row() { text_.reserve(96); }
  Row& Put(unsigned char ch, int n = 1) {
    text_.append(n, static_cast<char>(ch));
    return *this;
  }
  Row& Put(std::string_view text) {
    text_.append(text);
    return *this;
  }
  // The program's name, row `index` of its sketch.
  Row& NameArt(int index);
  // Printed centred on screen row `row`, and emptied for the next.
  void Centred(kestrel::Call& call, int row, int fg, int bg) {
    call.MarkupPrint(text_, {.fg = fg, .bg = bg, .row = row, .centre = true});
    text_.clear();
  }

 private:
  std::string text_;
};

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

Row& Row::NameArt(int index) {
  for (const char* p = kNameSketch[index]; *p != '\0'; ++p) {
    switch (*p) {
      case 'r': Put(0xDA); break;
      case '7': Put(0xBF); break;
      case 'L': Put(0xC0); break;
      case 'J': Put(0xD9); break;
      case '-': Put(0xC4); break;
      case 'I': Put(0xB3); break;
      case 'E': Put(0xC3); break;
      case '3': Put(0xB4); break;
      case 'T': Put(0xC2); break;
      default: Put(static_cast<unsigned char>(*p)); break;
    }
  }
  return *this;
}

// The menu's rows end in blanks that wipe what a longer row left.
void At(kestrel::Call& call, std::string_view text, int row, int col, int fg,
        bool blink = false) {
  call.MarkupPrint(text, {.fg = fg, .blink = blink, .row = row, .col = col});
}

}  // namespace

void DrawTitleScreen(kestrel::Call& call) {
  call.ClearScreen();
  call.DrawBox({.top = 1, .left = 1, .bottom = 22, .right = 75,
                .style = kestrel::Border::DoubleTopBottom, .frameFg = 7, .frameBg = 1});

  // "@" and "}" are colour codes: they take no column, so the cassette's
  // frame runs from column 39 to 69 on every row.
  constexpr unsigned char kSide = 0xBA;
  Row row;
  row.Put(' ', 26).Put(call.ProgramVersion).Put(' ', 27).Centred(call, 5, 1, 3);
  row.Put(' ', 30).Put(0xC9).Put(0xCD, 29).Put(0xBB).Centred(call, 6, 1, 0);
  row.NameArt(0).Put(kSide).Put("@").Put(0xB1, 20).Put("*").Put(0xB1, 8).Put("@").Put(kSide);
  row.Centred(call, 7, 1, 0);
  row.NameArt(1).Put(kSide).Put("}").Put(0xDB, 5).Put(" ").Put(0xDB, 18).Put(" ").Put(0xDB, 4);
  row.Put("}").Put(kSide).Centred(call, 8, 1, 0);
  row.NameArt(2).Put(kSide).Put("}").Put(0xDB, 5).Put(" ").Put(0xDF).Put(0xDB, 16).Put(0xDF);
  row.Put(" ").Put(0xDB, 4).Put("}").Put(kSide).Centred(call, 9, 1, 0);
  row.NameArt(3).Put(kSide).Put("}").Put(0xDB, 5).Put(0xDC, 20).Put(0xDB, 4).Put("}").Put(kSide);
  row.Centred(call, 10, 1, 0);
  row.NameArt(4).Put(kSide).Put("@").Put(0xB1, 29).Put("@").Put(kSide).Centred(call, 11, 1, 0);
  row.NameArt(5).Put(0xC8).Put(0xCD, 29).Put(0xBC).Centred(call, 12, 1, 0);
}

void RunMainMenu(Visit& visit) {
  kestrel::Call& call = visit.call;
  for (;;) {
    At(call, "{(1){ Help With " + call.ProgramTitle + call.ProgramVersion + std::string(13, ' '),
       15, 24, 13);
    At(call, "   {(2){ View Files Stored On Tape                  ", 16, 21, 12);
    At(call, " {(3){ Restore Files For Download                     ", 17, 23, 15);
    At(call, "   {(4){ Quit back to the bbs         ", 18, 21, 9);
    At(call, "{*{", 7, 60, 0, true);  // the cassette's star, blinking
    At(call, "                                                     ", 19, 11, 0);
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
