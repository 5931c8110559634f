// The exact kernels against the plain loops they replace: the same bits in every variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dsp/kernels/MArrayExactKernels.h"
#include "KernelCrossCheck.h"

using kernel_test::CaseName;
using kernel_test::ForEachVariant;
using kernel_test::Kind;
using kernel_test::KernelCase;

namespace {

constexpr Kind kF = Kind::Float;

// The loops the granular players ran before: the fractions limited to 0 .. 1 (a NaN gives
// the upper limit), multiplied by the scale, then each row read by linear interpolation.
void PlainRead(float* dst, const float* src, const float* fractions, int count, float scale) {
  for (int i = 0; i < count; ++i) {
    const float x = fractions[i];
    const float limited = x < 1.0f ? x : 1.0f;
    const float p = (limited > 0.0f ? limited : 0.0f) * scale;
    const int k = static_cast<int>(p);
    const float d = p - static_cast<float>(k);
    dst[i] = src[k] + (src[k + 1] - src[k]) * d;
  }
}

// The rows are as long as the count: the places reach count - 2, whose neighbour is the last.
float ScaleFor(int count) { return count > 2 ? static_cast<float>(count - 2) : 0.0f; }

std::vector<KernelCase> ExactCases() {
  std::vector<KernelCase> cases;
  // Arrays: dst0, dst1, src0, src1, fractions; in place: dst0 is the fractions.
  KernelCase two{"ReadLinear2_Float two rows", {kF, kF, kF, kF, kF}, {{0, 4}}, false,
                 KT_RUN(MArray_ReadLinear2_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), KT_F(4), n, ScaleFor(n))),
                 [](bool, void** p, int n) {
                   // Both rows from the fractions as they were before dst0 is written.
                   const std::vector<float> fractions(KT_F(4), KT_F(4) + std::max(n, 0));
                   PlainRead(KT_F(1), KT_F(3), fractions.data(), n, ScaleFor(n));
                   PlainRead(KT_F(0), KT_F(2), fractions.data(), n, ScaleFor(n));
                 }};
  two.low = -0.25f;
  two.high = 1.25f;
  cases.push_back(two);
  KernelCase one{"ReadLinear2_Float one row", {kF, kF, kF}, {{0, 2}}, false,
                 KT_RUN(MArray_ReadLinear2_Float, fn(KT_F(0), nullptr, KT_F(1), nullptr, KT_F(2), n, ScaleFor(n))),
                 [](bool, void** p, int n) { PlainRead(KT_F(0), KT_F(1), KT_F(2), n, ScaleFor(n)); }};
  one.low = -0.25f;
  one.high = 1.25f;
  cases.push_back(one);
  cases.push_back({"ScaleExact_Float", {kF, kF}, {{0, 1}}, true, KT_RUN(MArray_ScaleExact_Float, fn(KT_F(0), KT_F(1), n, 0.3f)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = KT_F(1)[i] * 0.3f;
                   }});
  cases.push_back({"AddScaledExact_Float", {kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_AddScaledExact_Float, fn(KT_F(0), KT_F(1), n, 0.7f)), [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] += KT_F(1)[i] * 0.7f;
                   }});
  return cases;
}

class ExactKernelVariants : public ::testing::TestWithParam<KernelCase> {};

TEST_P(ExactKernelVariants, MatchThePlainLoopBitForBit) {
  kernel_test::CrossChecker(GetParam()).Run(kernel_test::StandardCounts());
}

INSTANTIATE_TEST_SUITE_P(Exact, ExactKernelVariants, ::testing::ValuesIn(ExactCases()), CaseName);

TEST(ExactKernels, ReadsClampTheFractionsAndANaNReadsTheEnd) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Row k holds 10·k, so a read at p gives 10·p; the second row its negation.
  std::vector<float> row0(8), row1(8);
  for (int k = 0; k < 8; ++k) {
    row0[k] = 10.0f * k;
    row1[k] = -10.0f * k;
  }
  // More than a pack of each width, so that every path sees the special values.
  const std::vector<float> fractions = {kNaN, -kInf, kInf, -0.0f, 0.0f, 1.0f, 0.5f, -3.0f,
                                        7.0f, 0.25f, kNaN, 1.0f,  0.0f, 0.75f, -kInf, kNaN};
  const std::vector<float> want = {60, 0, 60, 0, 0, 60, 30, 0, 60, 15, 60, 60, 0, 45, 0, 60};
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    for (int count : {1, 3, 4, 7, 8, 13, 16}) {
      std::vector<float> out0(16, -1.0f), out1(16, -1.0f);
      KT_VARIANT(MArray_ReadLinear2_Float)(out0.data(), out1.data(), row0.data(), row1.data(), fractions.data(), count, 6.0f);
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out0[i], i < count ? want[i] : -1.0f) << "count " << count << " at " << i;
        EXPECT_EQ(out1[i], i < count ? -want[i] : -1.0f) << "count " << count << " at " << i;
      }
    }
  });
}

// Places that lie close together, as a grain played through a warp curve reads them (packs of
// 8 and, at the AVX-512 level, of 16 from windows of their samples):
// ramps slower and faster than the recording, forwards and backwards, holding still,
// jumping back inside a pack, running into the clamp at either end, and starting or ending
// on the last pair of the row. The rows hold only the samples the places reach (the last
// place and its neighbour), so that a read past them shows in the sanitised build.
TEST(ExactKernels, ReadsOfNearbyPlacesMatchThePlainLoopBitForBit) {
  struct Ramp {
    const char* what;
    float first, step;  // fractions first + i·step, i = 0 .. count − 1
    int length;          // row samples; the scale is length − 2
  };
  const Ramp ramps[] = {
      {"quarter speed", 0.1f, 0.00025f, 1000}, {"half speed", 0.0f, 0.0005f, 1000},
      {"nearly the recording", 0.05f, 0.00098f, 1000}, {"the recording", 0.0f, 0.001f, 1002},
      {"one and a half", 0.2f, 0.0015f, 1000}, {"twice", 0.0f, 0.002f, 1002},
      {"two and a half", 0.1f, 0.0025f, 1000}, {"four times", 0.0f, 0.004f, 1000},
      {"backwards slowly", 0.9f, -0.0004f, 1000}, {"backwards at twice", 1.0f, -0.002f, 1002},
      {"holding", 0.5f, 0.0f, 1000}, {"into the upper clamp", 0.95f, 0.0007f, 700},
      {"into the lower clamp", 0.04f, -0.0009f, 700}, {"onto the last pair", 0.8f, 0.00101f, 200},
      {"a short row", 0.0f, 0.03f, 9}, {"a row of two", 0.0f, 0.2f, 2},
      // Sixteen places spanning nearly 32 samples, just past them, nearly and just past 64, and
      // rows just long enough for one window of 32 or 64.
      {"nearly twice", 0.0f, 0.001999f, 1000}, {"just past twice", 0.1f, 0.00207f, 1000},
      {"backwards at nearly twice", 0.99f, -0.001999f, 1000}, {"nearly four times", 0.0f, 0.004139f, 1000},
      {"just past four times", 0.05f, 0.00421f, 1000}, {"a row of 33", 0.0f, 0.06f, 33},
      {"a row of 65", 0.0f, 0.06f, 65}};
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    for (const Ramp& ramp : ramps)
      for (int count : {5, 8, 13, 16, 23, 37, 200}) {
        SCOPED_TRACE(testing::Message() << ramp.what << ", " << count);
        const float scale = static_cast<float>(ramp.length - 2);
        std::vector<float> row0(ramp.length), row1(ramp.length), fractions(count);
        for (float& x : row0) x = value(random);
        for (float& x : row1) x = value(random);
        for (int i = 0; i < count; ++i) fractions[i] = ramp.first + ramp.step * static_cast<float>(i);
        // A jump back inside the pack of places 8 .. 15.
        if (count > 12) fractions[11] = fractions[9];
        std::vector<float> want0(count), want1(count), got0(count), got1(count), one(count);
        PlainRead(want0.data(), row0.data(), fractions.data(), count, scale);
        PlainRead(want1.data(), row1.data(), fractions.data(), count, scale);
        KT_VARIANT(MArray_ReadLinear2_Float)(got0.data(), got1.data(), row0.data(), row1.data(), fractions.data(),
                                             count, scale);
        KT_VARIANT(MArray_ReadLinear2_Float)(one.data(), nullptr, row0.data(), nullptr, fractions.data(), count, scale);
        for (int i = 0; i < count; ++i) {
          ASSERT_EQ(std::bit_cast<uint32_t>(got0[i]), std::bit_cast<uint32_t>(want0[i])) << i;
          ASSERT_EQ(std::bit_cast<uint32_t>(got1[i]), std::bit_cast<uint32_t>(want1[i])) << i;
          ASSERT_EQ(std::bit_cast<uint32_t>(one[i]), std::bit_cast<uint32_t>(want0[i])) << i;
        }
      }
  });
}

// The clamp with its peak against the two plain loops it replaces: the block clamped to
// -100000 .. 100000 (a NaN takes the upper limit), then the largest magnitude from 0 up.
TEST(ExactKernels, LimitAndPeakGiveTheClampThenThePeakOfTheClampedBlock) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kLow = -100000.0f, kHigh = 100000.0f;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-2e5f, 2e5f);
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(std::bit_cast<uint32_t>(KT_VARIANT(MArray_LimitAndPeak_Float)(nullptr, 0, kLow, kHigh)), 0u);
    // Every count to 70, then some about the 32-value packs of the level-9 entry's own form
    // and a block of the chain at 8x oversampling.
    std::vector<int> counts;
    for (int count = 1; count <= 70; ++count) counts.push_back(count);
    for (int count : {95, 96, 97, 512}) counts.push_back(count);
    for (int count : counts)
      for (int pattern = 0; pattern < 4; ++pattern) {
        std::vector<float> data(static_cast<size_t>(count) + 1);
        for (float& x : data) x = pattern == 0 ? spread(random) * 1e-5f : spread(random);
        // The largest magnitude at either end, a NaN or an infinity somewhere, both zeros.
        if (pattern == 1) data[static_cast<size_t>(count - 1)] = -kInf;
        if (pattern == 2) data[static_cast<size_t>(random() % count)] = kNaN;
        if (pattern == 3) {
          for (float& x : data) x = -0.0f;
          data[0] = 0.0f;
        }
        const float guard = data[static_cast<size_t>(count)];
        std::vector<float> want = data;
        float peak = 0;
        for (int i = 0; i < count; ++i) {
          const float x = want[static_cast<size_t>(i)];
          const float upper = x < kHigh ? x : kHigh;
          want[static_cast<size_t>(i)] = upper > kLow ? upper : kLow;
          peak = std::max(peak, std::fabs(want[static_cast<size_t>(i)]));
        }
        const float got = KT_VARIANT(MArray_LimitAndPeak_Float)(data.data(), count, kLow, kHigh);
        ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(peak)) << count << " " << pattern;
        for (int i = 0; i < count; ++i)
          ASSERT_EQ(std::bit_cast<uint32_t>(data[static_cast<size_t>(i)]), std::bit_cast<uint32_t>(want[static_cast<size_t>(i)]))
              << count << " " << pattern << " at " << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(data[static_cast<size_t>(count)]), std::bit_cast<uint32_t>(guard));
      }
  });
}

}  // namespace
