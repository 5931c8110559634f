// The sliding window's exact running sum at every instruction-set level, against the
// sequential loop of MRMS::ProcessSamplesLinear.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "KernelCrossCheck.h"
#include "dsp/kernels/MRunningSumKernels.h"

namespace {

struct Window {
  std::vector<float> ring;
  int position = 0;
  double sum = 0;
};

// The sequential form: value + (sum − old) in double, one value at a time.
std::vector<float> Sequential(Window& w, const std::vector<float>& values) {
  std::vector<float> out(values.size());
  const int n = static_cast<int>(w.ring.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const float old = w.ring[w.position];
    w.ring[w.position] = values[i];
    if (++w.position == n) w.position = 0;
    w.sum = values[i] + (w.sum - old);
    out[i] = static_cast<float>(w.sum);
  }
  return out;
}

std::vector<MRunningSum_SlideExact_Fn> Variants() {
  std::vector<MRunningSum_SlideExact_Fn> v = {&MRunningSum_SlideExact_Default};
  if (kernel_test::CanRunAvx2()) {
    v.push_back(&MRunningSum_SlideExact_AVX2);
    v.push_back(&MRunningSum_SlideExact_AVX512);
  }
  return v;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// Blocks of every length against windows of several lengths and positions, the output in
// place or apart: where the kernel takes a block, its outputs, ring, position and sum are the
// sequential loop's bit for bit; where it declines, it has written nothing. Levels on a
// grid of 2^-20 (always exact) and levels spread over many octaves (sometimes not). The
// counts cover whole registers of 8 and 16 values and every kind of tail, the positions a
// ring read from its start, from within and just before its end (so that it wraps).
TEST(RunningSumKernels, SlideExactGivesTheSequentialBitsOrDeclinesUntouched) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int taken = 0, declined = 0;
  for (MRunningSum_SlideExact_Fn variant : Variants()) {
    for (bool spread : {false, true}) {
      for (int length : {1, 3, 8, 37, 64, 200}) {
        for (int count : {1, 2, 3, 5, 8, 15, 16, 17, 24, 31, 32, 47, 64, 65, 300}) {
          for (int from : {0, 5, -3}) {
            for (bool inPlace : {false, true}) {
              Window w;
              w.ring.resize(static_cast<size_t>(length));
              auto level = [&] {
                if (!spread) return std::ldexp(std::floor(unit(random) * 1048576.0f), -20);
                return unit(random) * std::ldexp(1.0f, -static_cast<int>(unit(random) * 30.0f));
              };
              // A history so that the sum and position are those of a running window: position 0,
              // 5 or length - 3 (modulo the length).
              const int fed = from < 0 ? 2 * length + from : length + from;
              std::vector<float> history(static_cast<size_t>(fed < 1 ? 1 : fed));
              for (float& v : history) v = level();
              Sequential(w, history);
              std::vector<float> values(static_cast<size_t>(count));
              for (float& v : values) v = level();

              Window expected = w;
              const std::vector<float> want = Sequential(expected, values);

              Window got = w;
              std::vector<float> out = inPlace ? values : std::vector<float>(values.size(), -7.0f);
              const std::vector<float> untouched = out;
              const int moved =
                  variant(values.data(), out.data(), count, got.ring.data(), length, got.position, &got.sum);
              SCOPED_TRACE(::testing::Message() << "spread " << spread << " length " << length << " count " << count
                                                << " from " << w.position << " in place " << inPlace);
              if (moved < 0) {
                ASSERT_FALSE(!spread) << "a block on the grid is always exact";
                ++declined;
                EXPECT_TRUE(SameBits(out, untouched));
                EXPECT_TRUE(SameBits(got.ring, w.ring));
                EXPECT_EQ(std::memcmp(&got.sum, &w.sum, 8), 0);
                continue;
              }
              ++taken;
              EXPECT_EQ(moved, expected.position);
              EXPECT_TRUE(SameBits(out, want));
              EXPECT_TRUE(SameBits(got.ring, expected.ring));
              EXPECT_EQ(std::memcmp(&got.sum, &expected.sum, 8), 0);
            }
          }
        }
      }
    }
  }
  EXPECT_GT(taken, 0);
  EXPECT_GT(declined, 0);
}

// The blocks whose sequential sums would round, or whose values the vector form cannot
// order freely, are declined at every level, wherever the odd value lies: first, in a whole
// register or in the block's last one; the ring read from within or across its end. Odd
// values just beyond what the block reads leave it taken.
TEST(RunningSumKernels, SlideExactDeclinesWhatCouldRound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float value;       // written into an otherwise exact block
    float ringValue;   // written into the ring where the block reads it
    double sum;
  };
  const Case cases[] = {
      {"a value far finer than the sum", 1e-12f, 0.5f, 16.5},
      {"a finer value leaving the ring", 0.5f, 1e-12f, 16.5},
      {"a value too coarse for the sum's finest bit", 0x1p52f, 0.5f, 16.5},
      {"a value too coarse leaving the ring", 0.5f, 0x1p52f, 16.5},
      {"NaN", nan, 0.5f, 16.5},
      {"infinity", inf, 0.5f, 16.5},
      {"-0", -0.0f, 0.5f, 16.5},
      {"-0 in the ring", 0.5f, -0.0f, 16.5},
      {"a sum whose last bit the block would round off", 0.5f, 0.5f, 16.5 + std::ldexp(1.0, -48)},
      {"a sum too large for the values' bits", 0.5f, 0.5f, std::ldexp(1.0, 40) + 1.0},
      {"a NaN sum", 0.5f, 0.5f, std::numeric_limits<double>::quiet_NaN()},
      {"a -0 sum", 0.5f, 0.5f, -0.0},
  };
  constexpr int kLength = 40, kCount = 33;
  for (MRunningSum_SlideExact_Fn variant : Variants()) {
    for (int position : {5, 30}) {
      for (int where : {0, 19, 32}) {
        for (const Case& c : cases) {
          SCOPED_TRACE(::testing::Message() << c.what << " at " << where << ", ring from " << position);
          std::vector<float> ring(kLength, 0.5f), values(kCount, 0.25f), out(kCount, 3.0f);
          values[where] = c.value;
          ring[(position + where) % kLength] = c.ringValue;
          double sum = c.sum;
          EXPECT_EQ(variant(values.data(), out.data(), kCount, ring.data(), kLength, position, &sum), -1);
          EXPECT_EQ(out[0], 3.0f);
          EXPECT_EQ(ring[(position + 1) % kLength], 0.5f);
        }
      }
      // The same block without the odd value is taken, with NaN just beyond the values, just
      // beyond the ring's values it reads and just beyond the ring's end.
      std::vector<float> ring(kLength + 1, 0.5f), values(kCount + 1, 0.25f), out(kCount);
      values[kCount] = nan;
      ring[(position + kCount) % kLength] = nan;
      ring[kLength] = nan;
      double sum = 16.5;
      SCOPED_TRACE(::testing::Message() << "ring from " << position);
      EXPECT_EQ(variant(values.data(), out.data(), kCount, ring.data(), kLength, position, &sum),
                (position + kCount) % kLength);
      EXPECT_EQ(sum, 16.5 - kCount * 0.25);
    }
  }
}

}  // namespace
