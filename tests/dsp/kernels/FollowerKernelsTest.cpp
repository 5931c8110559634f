// The level follower's logarithm kernel at every instruction-set level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "KernelCrossCheck.h"
#include "dsp/kernels/MFollowerKernels.h"
#include "platform/accelerate/vForce.h"

namespace {

// Levels as the follower meets them: silence, subnormal and tiny levels, the offset itself,
// full scale and beyond, and a spread of ordinary ones.
std::vector<float> Levels(int count) {
  std::mt19937 random(77);
  std::uniform_real_distribution<float> spread(0.0f, 1.5f);
  const float special[] = {0.0f, 1e-40f, 1e-20f, 1e-15f, 3e-8f, 1.0f, 0.99999994f, 4.0f};
  std::vector<float> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    v[static_cast<size_t>(i)] = i % 5 == 0 ? special[(i / 5) % 8] : spread(random) * std::pow(10.0f, -(i % 7));
  }
  return v;
}

TEST(FollowerKernels, LogLevelsOfEveryVariantAgreeWithTheLibrary) {
  const MFollower_LogLevels_Float_Fn variants[] = {&MFollower_LogLevels_Float_Default, &MFollower_LogLevels_Float_AVX2,
                                                   &MFollower_LogLevels_Float_AVX512};
  for (int count : {0, 1, 3, 7, 8, 9, 15, 16, 17, 40, 1000}) {
    const std::vector<float> levels = Levels(count);
    // The plain form: the platform's logarithm of the offset sums, as the follower took it.
    std::vector<float> plain(static_cast<size_t>(count) + 1, -7.0f);
    for (int i = 0; i < count; ++i) plain[static_cast<size_t>(i)] = levels[static_cast<size_t>(i)] + 1e-15f;
    vvlogf(plain.data(), plain.data(), &count);
    for (int v = 0; v < 3; ++v) {
      if (v > 0 && !kernel_test::CanRunAvx2()) continue;
      std::vector<float> got(static_cast<size_t>(count) + 1, -7.0f);
      variants[v](got.data(), levels.data(), count);
      EXPECT_EQ(got[static_cast<size_t>(count)], -7.0f) << "variant " << v << " wrote past " << count;
      std::vector<float> inPlace = levels;
      variants[v](inPlace.data(), inPlace.data(), count);
      for (int i = 0; i < count; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double exact = std::log(static_cast<double>(levels[k] + 1e-15f));
        ASSERT_EQ(inPlace[k], got[k]) << "variant " << v << " in place, " << i;
        if (v == 0) {
          ASSERT_EQ(got[k], plain[k]) << i;  // the plain variant is the former form itself
        } else {
          // A few units in the last place of the result (values near ln 1 = 0 by absolute size).
          ASSERT_NEAR(got[k], exact, 4 * std::numeric_limits<float>::epsilon() * std::max(std::fabs(exact), 1.0))
              << "variant " << v << " level " << levels[k];
          ASSERT_NEAR(got[k], plain[k], 4 * std::numeric_limits<float>::epsilon() * std::max(std::fabs(exact), 1.0));
        }
      }
    }
  }
}

TEST(FollowerKernels, NegativeSumsGiveNaNInEveryVariant) {
  const float levels[9] = {-1.0f, 0.5f, -1e-10f, 0.25f, -3.0f, 1.0f, -0.5f, 2.0f, -2.0f};
  for (MFollower_LogLevels_Float_Fn variant :
       {&MFollower_LogLevels_Float_Default, &MFollower_LogLevels_Float_AVX2, &MFollower_LogLevels_Float_AVX512}) {
    if (variant != &MFollower_LogLevels_Float_Default && !kernel_test::CanRunAvx2()) continue;
    float out[9];
    variant(out, levels, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(std::isnan(out[i]), levels[i] < 0) << i;
  }
}

}  // namespace
