// The interleaved filter kernels (two sections side by side on one input, one chain on two
// channels) against the single-section and single-channel kernels they interleave, bit for
// bit, in all three variants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FilterTestSupport.h"
#include "dsp/kernels/MFilterKernels.h"

using namespace filter_test;

namespace {

// Feeds one input to a pair of filter sections through the kernel that adds both outputs to a
// buffer, and demands the same bits as separate single-section calls followed by plain float
// additions. Samples and final histories are compared as bytes, so a changed rounding or order of
// additions fails. Each test selects a variant with UseVariant before it calls the kernels, and
// TearDown calls UseDispatch afterwards, also when an ASSERT has left the test early.
class FilterInterleavedKernels : public ::testing::Test {
 protected:
  void TearDown() override { UseDispatch(); }
};

// Comparing bytes tells -0 from +0 and lets a NaN match a NaN of the same bits, neither of which
// == does. The size check comes first because the loop indexes both vectors by got.size().
void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(float)), 0) << i << ": " << got[i] << " vs " << expected[i];
}

void ExpectSameState(const MFilterState& got, const MFilterState& expected) {
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof(MFilterState)), 0)
      << got.y1 << " " << got.x1 << " " << got.y2 << " " << got.x2 << " vs " << expected.y1 << " " << expected.x1 << " "
      << expected.y2 << " " << expected.x2;
}

// A peak, a low pass and a section that runs away into the output limit.
Coefficients SideBySideSection(int which) {
  if (which == 0) return Peaking(0.03, 1.2, 6.0);
  if (which == 1) return LowPass(0.11, 2.5);
  // Added as feedback, 2.05 and -1 put the poles at 1.25 and 0.8, so the output grows by about a
  // quarter per sample until the limit stops it.
  return {0.5, 2.05, 0.1, -1.0, 0.0};
}

TEST_F(FilterInterleavedKernels, SumOfTwoSectionsIsTheirOwnOutputsAdded) {
  const std::vector<float> input = Noise(1100, 31);
  const std::vector<float> start = Noise(1100, 32, 0.5f);
  struct Case {
    int first, second;  // second -1: none
  };
  // The runaway section takes both places in turn, and one case has no second section at all.
  const Case cases[] = {{0, 1}, {1, -1}, {0, 2}, {2, 0}};
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    for (const Case& c : cases)
      for (char assign : {1, 0})
        // Two calls of these lengths: the history carries over from the first into the second.
        for (auto [n1, n2] : {std::pair{1, 2}, {3, 7}, {8, 9}, {13, 64}, {67, 1024}, {6, 5}}) {
          SCOPED_TRACE(std::string(kVariantNames[v]) + " sections " + std::to_string(c.first) + "," +
                       std::to_string(c.second) + " assign " + std::to_string(assign) + " counts " +
                       std::to_string(n1) + "+" + std::to_string(n2));
          const bool two = c.second >= 0;
          MFilter referenceA = MakeFilter(SideBySideSection(c.first));
          MFilter referenceB = MakeFilter(SideBySideSection(two ? c.second : 0));
          // The kernel under test gets its own copies, so neither side works on a filter the other
          // has already run.
          MFilter a = referenceA, b = referenceB;
          // Running history, the same on both sides.
          MFilterState referenceStateA{0.2, -0.1, 0.05, 0.3}, referenceStateB{-0.4, 0.2, 0.1, 0.0};
          MFilterState stateA = referenceStateA, stateB = referenceStateB;

          const int total = n1 + n2;
          std::vector<float> expected(start.begin(), start.begin() + total);
          // Both sides begin with the same old contents: without assign they are part of the sum,
          // with it they must vanish.
          std::vector<float> got = expected;
          std::vector<float> outA(total), outB(total);
          int at = 0;
          for (int n : {n1, n2}) {
            MFilterProcessSamplesFloatPtr(referenceA, referenceStateA, input.data() + at, outA.data() + at, n);
            if (two) MFilterProcessSamplesFloatPtr(referenceB, referenceStateB, input.data() + at, outB.data() + at, n);
            for (int i = at; i < at + n; ++i) {
              // The order (old + A) + B matters in float: 1e8 - 1e8 + 1 gives 1, but 1e8 + (-1e8 +
              // 1) gives 0.
              float s = assign ? outA[i] : expected[i] + outA[i];
              if (two) s += outB[i];
              expected[i] = s;
            }
            MFilterSumSamplesFloatPtr(a, stateA, two ? &b : nullptr, two ? &stateB : nullptr, input.data() + at,
                                      got.data() + at, n, assign);
            at += n;
          }
          ExpectSameBits(got, expected);
          ExpectSameState(stateA, referenceStateA);
          // Without a second section, the history that was never passed on must still hold its
          // starting values.
          if (two) ExpectSameState(stateB, referenceStateB);
          else ExpectSameState(stateB, MFilterState{-0.4, 0.2, 0.1, 0.0});
        }
  }
}

TEST_F(FilterInterleavedKernels, SumOfNothingWritesNothing) {
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    MFilter a = MakeFilter(SideBySideSection(0));
    MFilterState state{0.1, 0.2, 0.3, 0.4};
    float sum[2] = {5.0f, 6.0f};
    const float in[2] = {1.0f, 1.0f};
    // The same section and history fill both places; a count of 0 or less must leave them and the
    // sum alone.
    for (int n : {0, -3}) MFilterSumSamplesFloatPtr(a, state, &a, &state, in, sum, n, 1);
    EXPECT_EQ(sum[0], 5.0f);
    EXPECT_EQ(sum[1], 6.0f);
    ExpectSameState(state, MFilterState{0.1, 0.2, 0.3, 0.4});
  }
}

}  // namespace
