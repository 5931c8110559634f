// The inline exponential of the serial loops against the library's.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dsp/MFastExp.h"

namespace {

// Relative error below 1e-13 over the whole range it computes itself: the follower's log
// levels (ln 1e-15 up to a little above 0), the points where the rounding of x·512/ln 2
// turns over (r = ±½) and where n/512 crosses a power of two, and a spread up to the limit
// of 700; the scaled entry alike.
TEST(FastExp, StaysWithinTenToTheMinusThirteenOfTheLibrary) {
  std::vector<double> xs = {0.0, -0.0, 1e-300, -1e-300, 1e-9, -1e-9, 0.5, -0.5, 1.0, -1.0, std::log(2.0),
                            -std::log(2.0), std::log(1e-15), -34.538776394910684, 699.999, -699.999};
  for (int n = -40000; n <= 40000; n += 37) {
    const double step = std::log(2.0) / 512;
    xs.push_back((n + 0.5) * step);
    xs.push_back((n - 0.5) * step);
    xs.push_back(n * step);
  }
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> levels(-35.0, 2.0), wide(-700.0, 700.0);
  for (int i = 0; i < 20000; ++i) xs.push_back(i % 2 ? levels(random) : wide(random));
  for (double x : xs) {
    const double exact = std::exp(x);
    ASSERT_NEAR(MFastExp(x), exact, 1e-13 * exact) << x;
    ASSERT_NEAR(MFastExpScaled(x * kMFastExpScale), exact, 1e-13 * exact) << x;
  }
}

// Beyond ±700 and for the special values the library's own result comes back, bit for bit.
TEST(FastExp, OutsideItsRangeGivesTheLibrarysValue) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {700.0, -700.0, 709.7, 710.0, -708.5, -745.0, -746.0, 1e308, -1e308, inf, -inf}) {
    EXPECT_EQ(MFastExp(x), std::exp(x)) << x;
  }
  EXPECT_TRUE(std::isnan(MFastExp(std::nan(""))));
}

}  // namespace
