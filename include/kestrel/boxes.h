// Framed boxes, and letters drawn in blocks of the door's 8x8 font.
#pragma once
#include <string>
#include <vector>

namespace kestrel {

// A frame from (top, left) to (bottom, right) on both screens. `style`:
// 1 single lines, 2 double, 3 double sides and single top and bottom,
// 4 single sides and double top and bottom, any other blanks. The interior
// is filled with `fillChar` in `fillFg` on `fillBg` unless both are 0;
// `shadow` not 0 darkens two columns to the right and the row below on the
// PC screen. A `title` is centred in the top edge.
void DrawBox(int top, int left, int bottom, int right, int style, int frameFg, int frameBg,
             int fillFg, int fillBg, int fillChar, int shadow, const std::string& title);
// Block letters on the PC screen only: each character 8 by 8 cells from
// (row, col), its set dots in the first byte of `fillText` (a full block
// when empty) with the attribute byte `attribute`; other cells untouched.
void BigText(const std::string& text, const std::string& fillText, int row, int col,
             int attribute);
// The attribute byte of `fg` on `bg`.
int AttrByte(int fg, int bg);
// The same letters as 8 lines of text for the caller: `dot` for a set dot,
// a blank for the others, 8 columns a character. Characters outside
// printable ASCII are blanks.
std::vector<std::string> BlockLetters(const std::string& text, char dot);

}  // namespace kestrel
