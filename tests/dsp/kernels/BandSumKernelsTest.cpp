// The band sum kernel at every instruction-set level, against the passes it replaces.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "KernelCrossCheck.h"
#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MBandSumKernels.h"
#include "platform/accelerate/vDSP.h"

namespace {

std::vector<float> Signal(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
  std::vector<float> v(static_cast<size_t>(count));
  for (float& x : v) x = spread(random);
  // Signed zeros and a denormal among the samples: the sum's start must keep their signs.
  if (count > 2) v[1] = -0.0f, v[2] = 1e-40f;
  return v;
}

// Beyond the limit the tests give the kernel (0.5), infinities and a NaN among them, which
// the band's clamp holds to its bounds.
std::vector<float> Loud(std::vector<float> v) {
  const float loud[] = {2.0f, -0.75f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()};
  for (size_t i = 0; i < v.size(); i += 3) v[i] = loud[(i / 3) % 5];
  return v;
}

// The host's former passes over the band: the band road's clamp, the wet signal times the
// mix (in place), the dry signal's multiply-add of the same variant, then the add to the sum
// (a cleared one when there is none).
void FormerPasses(int variant, float* dst, const float* sum, const float* wet, const float* dry, int count,
                  float wetGain, float dryGain, int form, float limit) {
  const MArray_MultiplyAdd_Float_Fn multiplyAdd[] = {&MArray_MultiplyAdd_Float_Default, &MArray_MultiplyAdd_Float_AVX2,
                                                     &MArray_MultiplyAdd_Float_AVX512};
  const MArray_Limit_Float_Fn clamp[] = {&MArray_Limit_Float_Default, &MArray_Limit_Float_AVX2,
                                         &MArray_Limit_Float_AVX512};
  std::vector<float> w(wet, wet + count);
  std::vector<float> base = sum ? std::vector<float>(sum, sum + count) : std::vector<float>(static_cast<size_t>(count));
  if (form & kBandSumLimitWet) clamp[variant](w.data(), w.data(), count, -limit, limit);
  if (form & kBandSumScaleWet) vDSP_vsmul(w.data(), 1, &wetGain, w.data(), 1, static_cast<vDSP_Length>(count));
  if (form & kBandSumAddDry) multiplyAdd[variant](w.data(), dry, count, dryGain);
  vDSP_vadd(base.data(), 1, w.data(), 1, dst, 1, static_cast<vDSP_Length>(count));
}

TEST(BandSumKernels, AddMixedGivesTheFormerPassesBitsInEveryVariantAndForm) {
  const MBandSum_AddMixed_Float_Fn variants[] = {&MBandSum_AddMixed_Float_Default, &MBandSum_AddMixed_Float_AVX2,
                                                 &MBandSum_AddMixed_Float_AVX512};
  constexpr float kLimit = 0.5f;
  for (int count : {0, 1, 3, 4, 7, 8, 9, 12, 15, 16, 17, 64, 100}) {
    const std::vector<float> quiet = Signal(count, 1), loud = Loud(quiet);
    const std::vector<float> dry = Signal(count, 2), sum = Signal(count, 3);
    for (int variant = 0; variant < 3; ++variant) {
      if (variant > 0 && !kernel_test::CanRunAvx2()) continue;
      for (int form = 0; form < 8; ++form)
        for (bool withSum : {false, true}) {
          const float* base = withSum ? sum.data() : nullptr;
          const std::vector<float>& wet = form & kBandSumLimitWet ? loud : quiet;
          std::vector<float> want(static_cast<size_t>(count));
          FormerPasses(variant, want.data(), base, wet.data(), dry.data(), count, 0.7f, 0.3f, form, kLimit);
          // One element past the end stays untouched.
          std::vector<float> got(static_cast<size_t>(count) + 1, -7.0f);
          variants[variant](got.data(), base, wet.data(), dry.data(), count, 0.7f, 0.3f, form, kLimit);
          const auto where = [&] {
            return ::testing::Message() << "variant " << variant << " count " << count << " form " << form
                                        << (withSum ? " with sum" : " first band");
          };
          EXPECT_EQ(got[static_cast<size_t>(count)], -7.0f) << where();
          EXPECT_TRUE(count == 0 || std::memcmp(got.data(), want.data(), sizeof(float) * static_cast<size_t>(count)) == 0)
              << where();
          if (!withSum) continue;
          // In place on the sum, as the host adds band after band.
          std::vector<float> inPlace = sum;
          variants[variant](inPlace.data(), inPlace.data(), wet.data(), dry.data(), count, 0.7f, 0.3f, form, kLimit);
          EXPECT_TRUE(count == 0 ||
                      std::memcmp(inPlace.data(), want.data(), sizeof(float) * static_cast<size_t>(count)) == 0)
              << where() << " in place";
        }
    }
  }
}

}  // namespace
