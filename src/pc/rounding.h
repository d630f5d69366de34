// Whole-number rounding of doubles, exactly as <cmath> has it (the sign of
// a zero too) but never through libm: GCC calls libm's floor, ceil and
// trunc wherever it optimises for size, in code it takes for cold, and a
// door that maps libm.so pays for it at every start. Rint rounds half to
// even, as rint does under the default rounding mode.
#pragma once
#include <cmath>

namespace pc {

namespace detail {
constexpr double kWhole = 4503599627370496.0;  // 2^52: from here on every double is whole
inline bool Fractional(double x) { return x > -kWhole && x < kWhole; }  // false for NaN
}  // namespace detail

inline double Trunc(double x) {
  if (!detail::Fractional(x)) return x;
  return std::copysign(static_cast<double>(static_cast<long long>(x)), x);
}

inline double Floor(double x) {
  double t = Trunc(x);
  return t > x ? t - 1 : t;
}

inline double Ceil(double x) {
  double t = Trunc(x);
  return t < x ? t + 1 : t;
}

inline double Rint(double x) {
  if (!detail::Fractional(x)) return x;
  double big = std::copysign(detail::kWhole, x);
  return std::copysign((x + big) - big, x);  // the addition rounds to a whole number
}

}  // namespace pc
