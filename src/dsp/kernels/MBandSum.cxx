// Band sum kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MBandSumKernels.h"

namespace GLARVEX_KERNEL_NS {
namespace {

template <bool kSum, bool kScale, bool kDry>
void AddMixed(float* dst, const float* sum, const float* wet, const float* dry, int count, float wetGain,
              float dryGain) {
  // dst may be sum; the other sources are apart from it, so every width gives the same bits.
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    P w = P::Load(wet + i);
    if constexpr (kScale) w = w * P::Set(wetGain);
    if constexpr (kDry) w = MFma(P::Load(dry + i), P::Set(dryGain), w);
    const P base = kSum ? P::Load(sum + i) : P::Set(0.0f);
    (base + w).Store(dst + i);
  });
}

template <bool kSum>
void AddMixedForm(float* dst, const float* sum, const float* wet, const float* dry, int count, float wetGain,
                  float dryGain, int form) {
  switch (form & (kBandSumScaleWet | kBandSumAddDry)) {
    case 0: AddMixed<kSum, false, false>(dst, sum, wet, dry, count, wetGain, dryGain); break;
    case kBandSumScaleWet: AddMixed<kSum, true, false>(dst, sum, wet, dry, count, wetGain, dryGain); break;
    case kBandSumAddDry: AddMixed<kSum, false, true>(dst, sum, wet, dry, count, wetGain, dryGain); break;
    default: AddMixed<kSum, true, true>(dst, sum, wet, dry, count, wetGain, dryGain); break;
  }
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

void GLARVEX_KERNEL_ENTRY(MBandSum_AddMixed_Float)(float* dst, const float* sum, const float* wet, const float* dry,
                                                   int count, float wetGain, float dryGain, int form) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0) return;
  if (sum) AddMixedForm<true>(dst, sum, wet, dry, count, wetGain, dryGain, form);
  else AddMixedForm<false>(dst, sum, wet, dry, count, wetGain, dryGain, form);
}
