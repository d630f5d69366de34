// Letters drawn in blocks of the door's 8x8 font (Call::DrawBox draws
// framed boxes, Call::BigText block letters on the PC screen).
#pragma once
#include <string>
#include <vector>

namespace kestrel {

// The attribute byte of `fg` on `bg`.
int AttrByte(int fg, int bg);
// The same letters as 8 lines of text for the caller: `dot` for a set dot,
// a blank for the others, 8 columns a character. Characters outside
// printable ASCII are blanks.
std::vector<std::string> BlockLetters(const std::string& text, char dot);

}  // namespace kestrel
