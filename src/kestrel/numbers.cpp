// The number rules of the drop files ("the number in" a text, rounding,
// overflow, the decimal forms) and the text helpers that go with them.
#include "kestrel/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "kestrel/errors.h"

namespace kestrel {

namespace {

bool Skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool Digit(int c) { return c >= '0' && c <= '9'; }

// The value of a decimal text that from_chars found out of range: huge or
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
  double f = std::floor(v);
  double d = v - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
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

  std::string number = mantissa + exponentText;
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) value = OutOfRange(mantissa, exponent);
  return negative ? -value : value;
}

int16_t ToInt16(double value, int line) { return ToInt<int16_t>(value, line); }
int32_t ToInt32(double value, int line) { return ToInt<int32_t>(value, line); }

std::string AsDecimal(double value) {
  if (value == 0) return "0";  // never "-0"
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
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
