// The band sum kernel at every instruction-set level, against the passes it replaces.
#include <gtest/gtest.h>

#include <cstring>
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

// The host's former passes over the band: the wet signal times the mix (in place), the dry
// signal's multiply-add of the same variant, then the add to the sum (a cleared one when
// there is none).
void FormerPasses(int variant, float* dst, const float* sum, const float* wet, const float* dry, int count,
                  float wetGain, float dryGain, int form) {
  const MArray_MultiplyAdd_Float_Fn multiplyAdd[] = {&MArray_MultiplyAdd_Float_Default, &MArray_MultiplyAdd_Float_AVX2,
                                                     &MArray_MultiplyAdd_Float_AVX512};
  std::vector<float> w(wet, wet + count);
  std::vector<float> base = sum ? std::vector<float>(sum, sum + count) : std::vector<float>(static_cast<size_t>(count));
  if (form & kBandSumScaleWet) vDSP_vsmul(w.data(), 1, &wetGain, w.data(), 1, static_cast<vDSP_Length>(count));
  if (form & kBandSumAddDry) multiplyAdd[variant](w.data(), dry, count, dryGain);
  vDSP_vadd(base.data(), 1, w.data(), 1, dst, 1, static_cast<vDSP_Length>(count));
}

TEST(BandSumKernels, AddMixedGivesTheFormerPassesBitsInEveryVariantAndForm) {
  const MBandSum_AddMixed_Float_Fn variants[] = {&MBandSum_AddMixed_Float_Default, &MBandSum_AddMixed_Float_AVX2,
                                                 &MBandSum_AddMixed_Float_AVX512};
  const int forms[] = {0, kBandSumScaleWet, kBandSumAddDry, kBandSumScaleWet | kBandSumAddDry};
  for (int count : {0, 1, 3, 4, 7, 8, 9, 12, 15, 16, 17, 64, 100}) {
    const std::vector<float> wet = Signal(count, 1), dry = Signal(count, 2), sum = Signal(count, 3);
    for (int variant = 0; variant < 3; ++variant) {
      if (variant > 0 && !kernel_test::CanRunAvx2()) continue;
      for (int form : forms)
        for (bool withSum : {false, true}) {
          const float* base = withSum ? sum.data() : nullptr;
          std::vector<float> want(static_cast<size_t>(count));
          FormerPasses(variant, want.data(), base, wet.data(), dry.data(), count, 0.7f, 0.3f, form);
          // One element past the end stays untouched.
          std::vector<float> got(static_cast<size_t>(count) + 1, -7.0f);
          variants[variant](got.data(), base, wet.data(), dry.data(), count, 0.7f, 0.3f, form);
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
          variants[variant](inPlace.data(), inPlace.data(), wet.data(), dry.data(), count, 0.7f, 0.3f, form);
          EXPECT_TRUE(count == 0 ||
                      std::memcmp(inPlace.data(), want.data(), sizeof(float) * static_cast<size_t>(count)) == 0)
              << where() << " in place";
        }
    }
  }
}

}  // namespace
