// Band sum kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MBandSumKernels.h"

namespace GLARVEX_KERNEL_NS {
namespace {

template <bool kSum, bool kLimit, bool kScale, bool kDry>
void AddMixed(float* dst, const float* sum, const float* wet, const float* dry, int count, float wetGain,
              float dryGain, float limit) {
  // dst may be sum; the other sources are apart from it, so every width gives the same bits.
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    P w = P::Load(wet + i);
    // The road's clamp, in its order: the minimum first, so that a NaN yields the upper bound.
    if constexpr (kLimit) w = MMax(MMin(w, P::Set(limit)), P::Set(-limit));
    if constexpr (kScale) w = w * P::Set(wetGain);
    if constexpr (kDry) w = MFma(P::Load(dry + i), P::Set(dryGain), w);
    const P base = kSum ? P::Load(sum + i) : P::Set(0.0f);
    (base + w).Store(dst + i);
  });
}

template <bool kSum, bool kLimit>
void AddMixedForm(float* dst, const float* sum, const float* wet, const float* dry, int count, float wetGain,
                  float dryGain, int form, float limit) {
  switch (form & (kBandSumScaleWet | kBandSumAddDry)) {
    case 0: AddMixed<kSum, kLimit, false, false>(dst, sum, wet, dry, count, wetGain, dryGain, limit); break;
    case kBandSumScaleWet:
      AddMixed<kSum, kLimit, true, false>(dst, sum, wet, dry, count, wetGain, dryGain, limit);
      break;
    case kBandSumAddDry: AddMixed<kSum, kLimit, false, true>(dst, sum, wet, dry, count, wetGain, dryGain, limit); break;
    default: AddMixed<kSum, kLimit, true, true>(dst, sum, wet, dry, count, wetGain, dryGain, limit); break;
  }
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

void GLARVEX_KERNEL_ENTRY(MBandSum_AddMixed_Float)(float* dst, const float* sum, const float* wet, const float* dry,
                                                   int count, float wetGain, float dryGain, int form, float limit) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0) return;
  const bool limited = (form & kBandSumLimitWet) != 0;
  if (sum && limited) AddMixedForm<true, true>(dst, sum, wet, dry, count, wetGain, dryGain, form, limit);
  else if (sum) AddMixedForm<true, false>(dst, sum, wet, dry, count, wetGain, dryGain, form, limit);
  else if (limited) AddMixedForm<false, true>(dst, sum, wet, dry, count, wetGain, dryGain, form, limit);
  else AddMixedForm<false, false>(dst, sum, wet, dry, count, wetGain, dryGain, form, limit);
}
