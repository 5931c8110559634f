// The grain kernels against the plain loops they replace: the same bits in every variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dsp/kernels/MGrainKernels.h"
#include "KernelCrossCheck.h"

using kernel_test::ForEachVariant;

namespace {

// The loop the players ran before, for outputs first .. first + count - 1.
void PlainCatmullRom(float* dst, const float* src, int length, int first, int count, double step) {
  for (int n = 0; n < count; ++n) {
    const double t = (first + n) * step;
    const int i = static_cast<int>(t);
    const float d = static_cast<float>(t - i);
    const float a = src[std::max(i - 1, 0)];
    const float b = src[i];
    const float c = src[i + 1];
    const float e = src[std::min(i + 2, length - 1)];
    const float c1 = 0.5f * (c - a);
    const float c2 = a - 2.5f * b + 2.0f * c - 0.5f * e;
    const float c3 = 0.5f * (3.0f * (b - c) + e - a);
    dst[n] = ((c3 * d + c2) * d + c1) * d + b;
  }
}

// The plain loop and the kernel from the same random source (length samples and the guard
// after them) into count outputs: every bit the same, the four places after them untouched.
template <class Plain, class Kernel>
void ExpectSameOutputs(std::mt19937& random, int length, int count, Plain plain, Kernel kernel) {
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> src(length + 1);
  for (float& x : src) x = value(random);
  const int n = std::max(count, 0);
  std::vector<float> want(n + 4, -7.0f), got(n + 4, -7.0f);
  plain(want.data(), src.data());
  kernel(got.data(), src.data());
  for (int k = 0; k < n + 4; ++k) ASSERT_EQ(got[k], want[k]) << k;
}

// Pitch-down stretches as the players make them (the inside of o outputs from L inputs),
// from sources barely long enough for a whole neighbourhood to two octaves down, and parts
// of one starting inside it; the counts cover every remainder of the four-wide passes.
TEST(GrainKernels, CatmullRomMatchesThePlainLoopBitForBit) {
  struct Case {
    int length, outputs, first, count;
  };
  const Case cases[] = {{4, 5, 1, 3},       {4, 9, 1, 7},       {5, 6, 1, 4},      {7, 29, 1, 27},
                        {100, 133, 1, 131}, {480, 1920, 1, 1918}, {1000, 1334, 1, 1332}, {1000, 1334, 600, 5},
                        {1000, 1334, 1320, 13}, {3000, 4000, 0, 0}, {3000, 4000, 2, -1}};
  std::mt19937 random(7);
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.length << " -> " << c.outputs << " from " << c.first);
      const double step = static_cast<double>(c.length - 1) / (c.outputs - 1);
      ExpectSameOutputs(
          random, c.length, c.count,
          [&](float* dst, const float* src) { PlainCatmullRom(dst, src, c.length, c.first, c.count, step); },
          [&](float* dst, const float* src) {
            KT_VARIANT(MGrain_StretchCatmullRom_Float)(dst, src, c.length, c.first, c.count, step);
          });
    }
  });
}

// Linear reads of streamed pitched grains, chunk by chunk: places from the start of a grain
// and from inside it, stepping below and above one sample, up to the last pair of the row.
TEST(GrainKernels, LinearStepsMatchThePlainLoopBitForBit) {
  struct Case {
    int length, first, count;
    double step;
  };
  const Case cases[] = {{8, 0, 7, 1.0},          {4000, 0, 1024, 3998.0 / 5992}, {4000, 4968, 1024, 3998.0 / 5992},
                        {4000, 1, 13, 1.5},      {9000, 300, 1029, 8998.0 / 6000}, {6000, 0, 5999, 5998.0 / 5998},
                        {100, 5, 0, 0.5},        {100, 5, -3, 0.5}};
  std::mt19937 random(11);
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.length << " from " << c.first << " step " << c.step);
      auto plain = [&](float* dst, const float* src) {
        for (int i = 0; i < c.count; ++i) {
          const double t = (c.first + i) * c.step;
          const int k = static_cast<int>(t);
          const float d = static_cast<float>(t - k);
          dst[i] = src[k] + (src[k + 1] - src[k]) * d;
        }
      };
      ExpectSameOutputs(random, c.length, c.count, plain, [&](float* dst, const float* src) {
        KT_VARIANT(MGrain_ReadLinearSteps_Float)(dst, src, c.first, c.count, c.step);
      });
    }
  });
}

// The cross-fade ramps of both channels at once, against the loop of the one-row kernel they
// replace (the ramp formed in double, rounded to float, then the product): fade-ins and
// fade-outs of every remainder of the passes and of grain lengths, one row and two, with the
// samples after the ramp untouched.
TEST(GrainKernels, FadeRowsMatchTheOneRowRampBitForBit) {
  struct Case {
    int count;
    double start, step;
  };
  std::vector<Case> cases;
  for (int n : {2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 32, 47, 64, 325, 961})
    cases.push_back({n, 0.0, 1.0 / (n - 1)}), cases.push_back({n, 1.0, -1.0 / (n - 1)});
  cases.push_back({0, 0.0, 0.5});
  cases.push_back({-4, 1.0, -0.5});
  cases.push_back({13, 0.3, 0.07});
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    for (const Case& c : cases)
      for (bool two : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.count << " from " << c.start << " step " << c.step << (two ? " two" : " one"));
        const int n = std::max(c.count, 0);
        std::vector<float> row0(n + 4), row1(n + 4);
        for (float& x : row0) x = value(random);
        for (float& x : row1) x = value(random);
        std::vector<float> want0 = row0, want1 = row1;
        for (int i = 0; i < c.count; ++i) {
          const float r = static_cast<float>(c.start + i * c.step);
          want0[i] = r * want0[i];
          if (two) want1[i] = r * want1[i];
        }
        KT_VARIANT(MGrain_FadeRows_Float)(row0.data(), two ? row1.data() : nullptr, c.count, c.start, c.step);
        for (int k = 0; k < n + 4; ++k) {
          ASSERT_EQ(row0[k], want0[k]) << k;
          ASSERT_EQ(row1[k], want1[k]) << k;
        }
      }
  });
}

}  // namespace
