// The number rules the drop-file readers and writers share, and the text
// helpers that go with them; for a door's own items and files too.
#pragma once
#include <cstdint>
#include <string>

namespace kestrel {

// "The number in" a text: the number it begins with, blanks, tabs and line
// feeds skipped anywhere; 0 when there is none.
double NumberIn(const std::string& text);
// Rounded to an integer, halves to the even neighbour; run-time error 6
// "Overflow" (with `line`, the line of the file it came from) when it does
// not fit.
int16_t ToInt16(double value, int line = 0);
int32_t ToInt32(double value, int line = 0);
// "As decimal" and "as decimal with sign blank" (" 5", "-5"); real values
// without a decimal point when they are whole.
std::string AsDecimal(double value);
std::string AsDecimalSignBlank(double value);
// Blanks removed at both ends.
std::string Trimmed(const std::string& text);
// ASCII letters upper-cased; other bytes kept.
std::string UpperCase(std::string text);

}  // namespace kestrel
