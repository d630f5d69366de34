// Rounding without libm: the same values as <cmath>, the sign of a zero too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "pc/rounding.h"

namespace {

// Bit for bit, and NaN for NaN.
bool Same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Rounding, AsTheMathsLibraryHasIt) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0, -0.0, 0.3, -0.3, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994,
                           -0.49999999999999994, 0.9999999999999999, 86399.999, -86399.999,
                           4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
                           9007199254740993.0, 1e300, -1e300, 5e-324, -5e-324, inf, -inf,
                           std::numeric_limits<double>::quiet_NaN()};
  for (double v : values) {
    EXPECT_TRUE(Same(pc::Trunc(v), std::trunc(v))) << v;
    EXPECT_TRUE(Same(pc::Floor(v), std::floor(v))) << v;
    EXPECT_TRUE(Same(pc::Ceil(v), std::ceil(v))) << v;
    EXPECT_TRUE(Same(pc::Rint(v), std::rint(v))) << v;  // half to even
  }
}

}  // namespace
