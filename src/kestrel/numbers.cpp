// The number rules of the drop files ("the number in" a text, rounding,
// overflow, the decimal forms) and the text helpers that go with them.
#include "kestrel/numbers.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kestrel/errors.h"
#include "pc/rounding.h"

namespace kestrel {

namespace {

bool Skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool Digit(int c) { return c >= '0' && c <= '9'; }

// The value of a decimal text that strtod found out of range: huge or
// vanishingly small, told apart by where its first significant digit sits.
double OutOfRange(const std::string& mantissa, long long exponent) {
  long long place = 0;  // decimal exponent of the first significant digit, plus one
  size_t dot = mantissa.find('.');
  size_t intEnd = dot == std::string::npos ? mantissa.size() : dot;
  size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string::npos) return 0;
  place = first < intEnd ? static_cast<long long>(intEnd - first)
                         : -static_cast<long long>(first - intEnd - 1);
  return place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

double RoundHalfEven(double v) {
  double f = pc::Floor(v);
  double d = v - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return pc::Floor(f / 2) * 2 == f ? f : f + 1;  // to the even one
}

// Number texts never follow the locale: a door may set LC_NUMERIC (or
// LC_ALL) for itself, and the C library's conversions then take and give
// its decimal point. Ours is always '.', swapped for the locale's on the
// way in and back on the way out.
std::string LocalePoint() {
  const std::lconv* conv = std::localeconv();
  const char* point = conv != nullptr ? conv->decimal_point : nullptr;
  return point != nullptr && *point != '\0' ? point : ".";
}

std::string Swapped(std::string text, const std::string& from, const std::string& to) {
  if (from == to) return text;
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// strtod of a plain decimal text with '.' as its point.
double ReadDecimal(const std::string& text, const std::string& point) {
  return std::strtod(Swapped(text, ".", point).c_str(), nullptr);
}

// The fixed-point text one unit of its last place further from zero
// (`up`) or nearer to it; a sign and the point stay where they are.
std::string Stepped(std::string text, bool up) {
  size_t first = text[0] == '-' ? 1 : 0;
  size_t i = text.size();
  while (i-- > first) {
    char& c = text[i];
    if (c == '.') continue;
    if (up ? c < '9' : c > '0') {
      c = static_cast<char>(up ? c + 1 : c - 1);
      break;
    }
    c = up ? '0' : '9';
    if (i == first) {
      if (up) text.insert(first, 1, '1');  // 9.99 to 10.00
      break;
    }
  }
  // 10.00 down to 09.99: no leading zero before a digit.
  if (text.size() > first + 1 && text[first] == '0' && text[first + 1] != '.') text.erase(first, 1);
  return text;
}

template <typename Int>
Int ToInt(double value, int line) {
  if (!std::isfinite(value)) RaiseError(6, line);
  double r = RoundHalfEven(value);
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
      r > static_cast<double>(std::numeric_limits<Int>::max()))
    RaiseError(6, line);
  return static_cast<Int>(r);
}

}  // namespace

double NumberIn(const std::string& text) {
  size_t i = 0;
  auto peek = [&]() -> int {
    while (i < text.size() && Skipped(text[i])) ++i;
    return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
  };
  bool negative = false;
  int c = peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++i;
  }
  std::string mantissa;
  bool dot = false;
  int digits = 0;
  for (;;) {
    c = peek();
    if (Digit(c)) {
      mantissa.push_back(static_cast<char>(c));
      ++digits;
    } else if (c == '.' && !dot) {
      dot = true;
      mantissa.push_back('.');
    } else {
      break;
    }
    ++i;
  }
  if (digits == 0) return 0;

  // An exponent counts only when digits follow its letter (D as in BASIC).
  std::string exponentText;
  long long exponent = 0;
  c = peek();
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    size_t back = i++;
    std::string e;
    c = peek();
    if (c == '+' || c == '-') {
      e.push_back(static_cast<char>(c));
      ++i;
    }
    int expDigits = 0;
    while (Digit(c = peek())) {
      e.push_back(static_cast<char>(c));
      if (exponent < 100000) exponent = exponent * 10 + (c - '0');
      ++expDigits;
      ++i;
    }
    if (expDigits > 0) {
      exponentText = "e" + e;
      if (!e.empty() && e[0] == '-') exponent = -exponent;
    } else {
      i = back;
    }
  }

  // A whole number of up to 15 digits (most of a drop file's) is exact as
  // it is, without strtod's kilobyte of stack.
  if (!dot && exponentText.empty() && digits <= 15) {
    long long whole = 0;
    for (char d : mantissa) whole = whole * 10 + (d - '0');
    return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
  }

  // strtod rather than from_chars, whose fallback needs libm's fesetround:
  // the same correctly rounded value for this plain form, which has no
  // sign, space or hex.
  std::string number = mantissa + exponentText;
  errno = 0;
  double value = ReadDecimal(number, LocalePoint());
  if (errno == ERANGE && (value == 0 || std::isinf(value))) value = OutOfRange(mantissa, exponent);
  return negative ? -value : value;
}

int16_t ToInt16(double value, int line) { return ToInt<int16_t>(value, line); }
int32_t ToInt32(double value, int line) { return ToInt<int32_t>(value, line); }

namespace {

// Apart from AsDecimal's whole numbers (a drop file's port, a count), which
// need neither this buffer nor printf's 2 kB of stack.
[[gnu::noinline]] std::string AsDecimalByPrintf(double value) {
  char buf[400];
  if (!std::isfinite(value)) {  // "inf", "-inf", "nan" as printf has them
    int n = std::snprintf(buf, sizeof buf, "%.0f", value);
    return std::string(buf, static_cast<size_t>(n));
  }
  // The fewest digits after the point that read back as the value, as
  // to_chars gives the fixed form; through printf, as libstdc++'s to_chars
  // would load libm into every door. Start at the first significant digit.
  const std::string point = LocalePoint();
  std::snprintf(buf, sizeof buf, "%.0e", value);
  const char* e = std::strchr(buf, 'e');
  int exp10 = e != nullptr ? std::atoi(e + 1) : 0;
  int places = exp10 < -1 ? -exp10 - 2 : 0;
  for (;; ++places) {
    int n = std::snprintf(buf, sizeof buf, "%.*f", places, value);
    std::string nearest = Swapped(std::string(buf, static_cast<size_t>(n)), point, ".");
    double back = ReadDecimal(nearest, point);
    if (back == value || places >= 345) return nearest;
    // Just above a power of two the doubles below lie twice as close, so
    // the nearest text at this length may read back as the one below while
    // its neighbour on the other side reads back as the value.
    std::string other = Stepped(nearest, (back < 0 ? -back : back) < (value < 0 ? -value : value));
    if (ReadDecimal(other, point) == value) return other;
  }
}

}  // namespace

std::string AsDecimal(double value) {
  if (value == 0) return "0";  // never "-0"
  // Below 2^53 a whole number's digits are the value's, as printf gives them.
  if (value > -1e15 && value < 1e15 && static_cast<double>(static_cast<long long>(value)) == value)
    return std::to_string(static_cast<long long>(value));
  return AsDecimalByPrintf(value);
}

std::string AsDecimalSignBlank(double value) {
  std::string digits = AsDecimal(value);
  return digits[0] == '-' ? digits : " " + digits;
}

std::string Trimmed(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace kestrel
