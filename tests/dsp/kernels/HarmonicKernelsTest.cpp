// The harmonic generator's Chebyshev kernel at every instruction-set level, against the
// generator's former passes over whole arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "KernelCrossCheck.h"
#include "dsp/kernels/MHarmonicKernels.h"

namespace {

// The former form, pass by pass: gain, fundamental, clip, 2c, then the recursion over whole
// arrays; fused: the products added with MArray_MultiplyAdd_Float took one rounding.
std::vector<float> FormerPasses(bool fused, std::vector<float> s, int order, float g, const float* w) {
  const size_t n = s.size();
  std::vector<float> x(n), t(n), y(n), older(n), newer(n);
  for (size_t i = 0; i < n; ++i) x[i] = s[i] * g;
  // The fundamental takes the gained sample before the clip, so levels beyond 1 still pass in it,
  // and a NaN stays in the sum although the clip turns it into 1.
  for (size_t i = 0; i < n; ++i) y[i] = x[i] * w[0];
  for (size_t i = 0; i < n; ++i) {
    const float high = x[i] < 1.0f ? x[i] : 1.0f;  // min then max, NaN taking the bound
    x[i] = high > -1.0f ? high : -1.0f;
  }
  for (size_t i = 0; i < n; ++i) t[i] = 2.0f * x[i];
  for (size_t i = 0; i < n; ++i) newer[i] = t[i] * x[i];
  // The product 2c² is T2 + 1, so adding it before the 1 is taken off gives a term that is zero at
  // silence.
  for (size_t i = 0; i < n; ++i) y[i] = kernel_test::Fma(fused, newer[i], w[1], y[i]);
  for (size_t i = 0; i < n; ++i) newer[i] -= 1.0f;
  older = x;
  for (int k = 3; k <= order; ++k) {
    // Overwrites T(k-2) with T(k) = 2c * T(k-1) - T(k-2); the swap then makes it the newer one.
    // For c = 0.5, T2 = -0.5 leads to T3 = -1 and T4 = -0.5.
    for (size_t i = 0; i < n; ++i) older[i] = t[i] * newer[i] - older[i];
    std::swap(older, newer);
    // Odd orders are already zero at c = 0. T4 is 1 there, so the even branch subtracts 1, and it
    // rounds product and sum separately even when fused is set.
    for (size_t i = 0; i < n; ++i)
      y[i] = k & 1 ? kernel_test::Fma(fused, newer[i], w[k - 1], y[i]) : y[i] + w[k - 1] * (newer[i] - 1.0f);
  }
  return y;
}

TEST(HarmonicKernels, ChebyshevSumOfEveryVariantIsTheFormerPassesBitForBit) {
  const MHarmonics_Chebyshev_Float_Fn variants[] = {&MHarmonics_Chebyshev_Float_Default,
                                                    &MHarmonics_Chebyshev_Float_AVX2,
                                                    &MHarmonics_Chebyshev_Float_AVX512};
  std::mt19937 random(5);
  // With the gain of 1.3 the samples reach about 2.08 in size, so the clip acts on both sides.
  std::uniform_real_distribution<float> value(-1.6f, 1.6f);
  const float weights[5] = {0.9f, 0.3f, -0.2f, 0.15f, 0.07f};
  for (int order = 2; order <= 5; ++order) {
    for (int count : {1, 3, 4, 7, 8, 12, 13, 64, 301}) {
      std::vector<float> input(static_cast<size_t>(count));
      for (float& v : input) v = value(random);
      input[0] = std::nanf("");
      if (count > 2) input[2] = -0.0f;
      for (int v = 0; v < 3; ++v) {
        if (v > 0 && !kernel_test::CanRunAvx2()) continue;
        const std::vector<float> expected = FormerPasses(v > 0, input, order, 1.3f, weights);
        std::vector<float> got = input;
        got.push_back(42.0f);
        variants[v](got.data(), count, order, 1.3f, weights);
        EXPECT_EQ(got.back(), 42.0f) << "variant " << v << " wrote past " << count;
        got.pop_back();
        // Bytes are compared because a NaN never equals itself and -0 equals +0 under ==.
        ASSERT_EQ(std::memcmp(got.data(), expected.data(), sizeof(float) * got.size()), 0)
            << "variant " << v << " order " << order << " count " << count;
      }
    }
  }
}

TEST(HarmonicKernels, OrdersOutsideTheSumAndEmptyBlocksLeaveTheSamples) {
  const float weights[5] = {1, 1, 1, 1, 1};
  for (MHarmonics_Chebyshev_Float_Fn variant :
       {&MHarmonics_Chebyshev_Float_Default, &MHarmonics_Chebyshev_Float_AVX2, &MHarmonics_Chebyshev_Float_AVX512}) {
    if (variant != &MHarmonics_Chebyshev_Float_Default && !kernel_test::CanRunAvx2()) continue;
    // The sum covers orders 2 to 5; order 6 would need a sixth weight, which the array does not
    // have.
    for (int order : {1, 6, -1}) {
      float samples[3] = {0.5f, -0.25f, 2.0f};
      variant(samples, 3, order, 1.0f, weights);
      EXPECT_EQ(samples[0], 0.5f);
      EXPECT_EQ(samples[2], 2.0f);
    }
    float sample = 0.5f;
    // Order 3 is within the range, so only the zero count keeps this call from writing.
    variant(&sample, 0, 3, 1.0f, weights);
    EXPECT_EQ(sample, 0.5f);
  }
}

}  // namespace
