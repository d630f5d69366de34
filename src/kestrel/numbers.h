// The number rules the drop-file readers and writers share, and the text
// helpers that go with them.
#pragma once
#include <cstdint>
#include <string>

namespace kestrel {

// "The number in" a text: the number it begins with, blanks, tabs and line
// feeds skipped anywhere; 0 when there is none.
double NumberIn(const std::string& text);
// Rounded to an integer, halves to the even neighbour; run-time error 6
// "Overflow" when it does not fit.
int16_t ToInt16(double value, int line = 0);
int32_t ToInt32(double value, int line = 0);
// "As decimal" and "as decimal with sign blank"; real values without a
// decimal point when they are whole.
std::string AsDecimal(double value);
std::string AsDecimalSignBlank(double value);
std::string Trimmed(const std::string& text);
std::string UpperCase(std::string text);

}  // namespace kestrel
