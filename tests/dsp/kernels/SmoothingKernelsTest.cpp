// Smoothing, slope and stretch kernels: every variant against a plain reference, the key
// values, and the stretch kernel's reads at the guard samples of an audio buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "dsp/kernels/MArraySmoothingKernels.h"
#include "kernel/MSystemInformation.h"

namespace {

bool CanRunAvx2() { return MSystemInformationBase::GetInstructionSet() >= 8; }

template <typename Fn>
struct Variant {
  const char* name;
  Fn fn;
};

template <typename Fn>
std::vector<Variant<Fn>> Runnable(Fn def, Fn avx2, Fn avx512) {
  std::vector<Variant<Fn>> variants = {{"Default", def}};
  if (CanRunAvx2()) {
    variants.push_back({"AVX2", avx2});
    variants.push_back({"AVX512", avx512});
  }
  return variants;
}

#define VARIANTS(name) Runnable<name##_Fn>(&name##_Default, &name##_AVX2, &name##_AVX512)

std::vector<float> RandomBlock(int count, unsigned seed, float low, float high) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(low, high);
  std::vector<float> block(size_t(count > 0 ? count : 0));
  for (float& v : block) v = value(random);
  return block;
}

// ---- moving average ----

std::vector<float> MovingAverage(MArray_MovingAverage_Float_Fn fn, const std::vector<float>& src, int window,
                                 bool floorAtZero = false) {
  std::vector<float> dst(src.size(), -99.0f);
  fn(dst.data(), src.data(), int(src.size()), window, floorAtZero);
  return dst;
}

TEST(MovingAverage, EdgesDivideByTheWholeWindow) {
  const struct {
    std::vector<float> src;
    int window;
    bool floor;
    std::vector<float> expected;
  } cases[] = {
      {{1, 1, 1, 1, 1}, 3, false, {2.0f / 3, 1, 1, 1, 2.0f / 3}},
      {{1, 2, 3, 4}, 5, false, {1.2f, 2, 2, 1.8f}},  // window longer than the array
      {{4, 8, 12, 16, 20}, 4, false, {3, 6, 10, 14, 12}},  // even: src[i − 2] .. src[i + 1]
      {{1, -2, 3, -4}, 1, false, {1, -2, 3, -4}},
      {{-1, -2, 3, -4}, 1, true, {0, 0, 3, 0}},
      {{-3, -3, 6, -3}, 3, true, {0, 0, 0, 1}},
      // A window below 1 would divide by zero: it counts as 1.
      {{1, -2, 3, -4}, 0, false, {1, -2, 3, -4}},
      {{1, -2, 3, -4}, -7, false, {1, -2, 3, -4}},
  };
  for (const auto& variant : VARIANTS(MArray_MovingAverage_Float))
    for (const auto& c : cases) {
      const std::vector<float> out = MovingAverage(variant.fn, c.src, c.window, c.floor);
      for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], c.expected[i], 1e-6) << variant.name << " w " << c.window << " @" << i;
    }
}

TEST(MovingAverage, MatchesTheWindowSumForEveryLength) {
  const std::vector<float> src = RandomBlock(300, 5, -1.0f, 1.0f);
  for (const auto& variant : VARIANTS(MArray_MovingAverage_Float))
    for (int window : {1, 2, 3, 7, 64, 299, 300, 301, 1000}) {
      const std::vector<float> out = MovingAverage(variant.fn, src, window);
      const int half = window / 2;
      for (int i = 0; i < int(src.size()); ++i) {
        double sum = 0.0;
        for (int j = i - half; j < i - half + window; ++j)
          if (j >= 0 && j < int(src.size())) sum += src[size_t(j)];
        ASSERT_NEAR(out[size_t(i)], sum / window, 2e-6) << variant.name << " w " << window << " @" << i;
      }
    }
  // Nothing happens for an empty block.
  float untouched = 5.0f;
  MArray_MovingAverage_FloatPtr(&untouched, &untouched, 0, 3, 1);
  EXPECT_EQ(untouched, 5.0f);
}

// ---- slopes ----

TEST(SlopeLog, RepeatedRatioAndEqualVariants) {
  for (const auto& variant : VARIANTS(MArray_SlopeLog_Float)) {
    std::vector<float> ones(6, 1.0f), out(6);
    variant.fn(out.data(), ones.data(), 6, 2.0);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 4, 8, 16, 32})) << variant.name;
    const std::vector<float> src = RandomBlock(1024, 9, -2.0f, 2.0f);
    std::vector<float> same(src.size());
    variant.fn(same.data(), src.data(), int(src.size()), 1.0);
    EXPECT_EQ(same, src) << variant.name;
    // The analyser's tilt, in place, bit for bit the plain loop.
    std::vector<float> tilted(src);
    const double ratio = std::exp(3.0 * 0.0011204639902226592);
    variant.fn(tilted.data(), tilted.data(), int(tilted.size()), ratio);
    double g = 1.0;
    for (size_t i = 0; i < src.size(); ++i, g *= ratio) ASSERT_EQ(tilted[i], float(double(src[i]) * g)) << i;
  }
}

TEST(SlopeFFT, DecibelsPerOctaveAbove20Hz) {
  const int n = 16;
  for (const auto& variant : VARIANTS(MArray_SlopeFFT)) {
    SCOPED_TRACE(variant.name);
    std::vector<float> ones(n, 1.0f), out(n);
    variant.fn(out.data(), ones.data(), n, 6.0, 40.0 * n);  // bin i lies at 20·i Hz
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_NEAR(out[2], std::pow(10.0, 6.0 / 20.0), 2e-6);
    EXPECT_NEAR(out[4], std::pow(10.0, 12.0 / 20.0), 4e-6);
    variant.fn(out.data(), ones.data(), n, 0.0, 44100.0);
    EXPECT_EQ(out, ones);
  }
}

// Blocks of 1024 bins give what one table over all bins gives; in place works.
TEST(SlopeFFT, LongSpectraAgreeWithThePlainFormula) {
  for (int n : {3, 1024, 1030, 4099}) {
    const std::vector<float> src = RandomBlock(n, unsigned(n), 0.0f, 3.0f);
    for (const auto& variant : VARIANTS(MArray_SlopeFFT)) {
      std::vector<float> out(src);
      variant.fn(out.data(), out.data(), n, -4.5, 48000.0);
      const float k = float(-4.5 * 0.16609640474436813);
      for (int i = 0; i < n; ++i) {
        const float x = std::fmax(float(double(i) * 48000.0 / (40.0 * n)), 1.0f);
        const double expected = double(src[size_t(i)]) * std::pow(double(x), double(k));
        // The exponent times a logarithm of up to 8 amplifies the float rounding.
        ASSERT_NEAR(out[size_t(i)], expected, 1.5e-6 * std::fabs(expected) + 1e-30) << variant.name << " n " << n << " @" << i;
      }
    }
  }
}

// ---- capped ramp ----

TEST(CopyIncreasingMaxCnt, StopsBeforeTheRampPassesMax) {
  for (const auto& variant : VARIANTS(MArray_CopyIncreasingMaxCntInt64_Int64)) {
    SCOPED_TRACE(variant.name);
    std::vector<int64_t> dst(5, -1);
    int valid = -1;
    EXPECT_EQ(variant.fn(dst.data(), 5, 0, 10, 25, valid), 30);
    EXPECT_EQ(valid, 2);
    EXPECT_EQ(dst, (std::vector<int64_t>{0, 10, 20, -1, -1}));
    // Reaching max exactly is no passing: 40 keeps its successor 40 (the last, 40, is not counted).
    EXPECT_EQ(variant.fn(dst.data(), 5, 0, 10, 40, valid), 50);
    EXPECT_EQ(valid, 4);
    EXPECT_EQ(variant.fn(dst.data(), 5, 0, 10, 50, valid), 50);
    EXPECT_EQ(valid, 5);
    EXPECT_EQ(variant.fn(dst.data(), 5, -(int64_t(1) << 40), int64_t(1) << 38, int64_t(1) << 38, valid), int64_t(1) << 38);
    EXPECT_EQ(valid, 5);
    EXPECT_EQ(variant.fn(dst.data(), 0, 7, 1, 100, valid), 7);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(variant.fn(dst.data(), -3, 7, 1, 100, valid), 7);
    EXPECT_EQ(valid, -3);
  }
}

// ---- cubic stretch ----

// A channel of an audio buffer, with its guard samples, filled by f(i).
template <typename F>
float* Channel(MAudioBuffer& buffer, int length, F f) {
  buffer.Allocate(1, length);
  float* channel = buffer.GetChannel(0);
  for (int i = 0; i < length; ++i) channel[i] = f(i);
  return channel;
}

// The read-out in double from the Catmull-Rom coefficients, at the kernel's own positions;
// computed says how many positions keep their successor within the source.
std::vector<double> CubicReference(const float* src, int srcLength, int count, double start, double step,
                                   int& computed) {
  std::vector<double> out(size_t(count), 0.0);
  computed = 0;
  const int64_t s = int64_t(start * 4294967296.0), d = int64_t(step * 4294967296.0);
  const int64_t max = int64_t(double(srcLength) * 4294967296.0);
  int64_t p = s;
  for (int j = 0; j < count; ++j, p += d) {
    if (p + d > max) break;
    const int64_t whole = p >> 32;
    const double t = double(uint32_t(p)) / 4294967296.0;
    const double y0 = src[whole - 1], y1 = src[whole], y2 = src[whole + 1], y3 = src[whole + 2];
    const double c1 = 0.5 * (y2 - y0), c2 = y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3;
    const double c3 = 0.5 * (y3 - y0) + 1.5 * (y1 - y2);
    out[size_t(j)] = ((c3 * t + c2) * t + c1) * t + y1;
    computed = j + 1;
  }
  return out;
}

TEST(CubicFast, IntegerPositionsReturnTheSamplesExactly) {
  MAudioBuffer buffer;
  const std::vector<float> noise = RandomBlock(200, 3, -1.0f, 1.0f);
  const float* src = Channel(buffer, 200, [&](int i) { return noise[size_t(i)]; });
  for (const auto& variant : VARIANTS(MArrayStretch_CubicFast))
    for (int start : {0, 1, 5}) {
      std::vector<float> out(150, -1.0f);
      variant.fn(out.data(), int(out.size()), src, 198, double(start), 1.0);
      for (size_t j = 0; j < out.size(); ++j) ASSERT_EQ(out[j], src[size_t(start) + j]) << variant.name << " " << j;
    }
}

TEST(CubicFast, StraightLinesStayStraight) {
  MAudioBuffer buffer;
  const float* src = Channel(buffer, 100, [](int i) { return float(i); });
  for (const auto& variant : VARIANTS(MArrayStretch_CubicFast)) {
    std::vector<float> out(40);
    variant.fn(out.data(), int(out.size()), src, 98, 1.5, 1.0);
    for (size_t j = 0; j < out.size(); ++j) EXPECT_NEAR(out[j], 1.5 + double(j), 2e-6) << variant.name << " " << j;
  }
}

// Even and uneven steps (contiguous blocks and lane by lane loads), starts that read the guard
// sample before the channel, and outputs beyond the source, which are 0.
TEST(CubicFast, MatchesTheSplineAndZeroesWhatTheSourceCannotFill) {
  const int length = 3000;
  MAudioBuffer buffer;
  const std::vector<float> noise = RandomBlock(length, 4, -1.0f, 1.0f);
  const float* src = Channel(buffer, length, [&](int i) { return noise[size_t(i)]; });
  const struct {
    double start, step;
    int count;
  } cases[] = {{0.0, 1.0, 1000}, {0.25, 1.0, 700}, {0.0, 0.37, 1023}, {10.5, 2.71, 1200},
               {2.0, 1.0 / 3.0, 2500}, {0.0, 0.999, 5000}, {100.0, 7.5, 600}, {2990.0, 1.0, 20}};
  for (const auto& variant : VARIANTS(MArrayStretch_CubicFast))
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(variant.name) + " start " + std::to_string(c.start) + " step " + std::to_string(c.step));
      std::vector<float> out(size_t(c.count), -5.0f);
      variant.fn(out.data(), c.count, src, length - 2, c.start, c.step);
      int computed = 0;
      const std::vector<double> expected = CubicReference(src, length - 2, c.count, c.start, c.step, computed);
      for (int j = 0; j < computed; ++j) ASSERT_NEAR(out[size_t(j)], expected[size_t(j)], 2e-5) << j;
      for (int j = computed; j < c.count; ++j) ASSERT_EQ(out[size_t(j)], 0.0f) << j;
    }
}

// More than 1024 outputs take a heap array for the positions; an exception on the way (here
// from the ramp kernel the stretch calls through its pointer) still frees it, which the leak
// check of the sanitizer build sees.
int64_t ThrowingRamp(int64_t*, int, int64_t, int64_t, int64_t, int&) { throw std::runtime_error("ramp"); }

TEST(CubicFast, HeapScratchIsFreedWhenAnExceptionPasses) {
  MAudioBuffer buffer;
  const float* src = Channel(buffer, 4000, [](int i) { return float(i % 7); });
  for (const auto& variant : VARIANTS(MArrayStretch_CubicFast)) {
    std::vector<float> out(3000);
    const MArray_CopyIncreasingMaxCntInt64_Int64_Fn saved = MArray_CopyIncreasingMaxCntInt64_Int64Ptr.load();
    MArray_CopyIncreasingMaxCntInt64_Int64Ptr.store(&ThrowingRamp);
    EXPECT_THROW(variant.fn(out.data(), 3000, src, 3998, 0.0, 1.0), std::runtime_error) << variant.name;
    EXPECT_THROW(variant.fn(out.data(), 10, src, 3998, 0.0, 1.0), std::runtime_error) << variant.name;
    MArray_CopyIncreasingMaxCntInt64_Int64Ptr.store(saved);
    variant.fn(out.data(), 3000, src, 3998, 0.0, 1.0);
    for (size_t j = 0; j < out.size(); ++j) ASSERT_EQ(out[j], float(j % 7)) << variant.name << " " << j;
  }
}

TEST(AudioBuffer, ChannelsCarryZeroGuardSamples) {
  MAudioBuffer buffer;
  buffer.Allocate(2, 5);
  ASSERT_EQ(buffer.GetChannelCount(), 2);
  EXPECT_EQ(buffer.GetLength(), 5);
  for (int c = 0; c < 2; ++c) {
    const float* channel = buffer.GetChannel(c);
    ASSERT_NE(channel, nullptr);
    // The samples themselves are not cleared; the guards around them are.
    EXPECT_EQ(channel[-1], 0.0f) << c;
    for (int i = 5; i < 8; ++i) EXPECT_EQ(channel[i], 0.0f) << c << " @" << i;
  }
  buffer.Allocate(1, 0);
  EXPECT_EQ(buffer.GetChannel(0)[-1], 0.0f);
  EXPECT_EQ(buffer.GetChannel(0)[2], 0.0f);
}

}  // namespace
