// Reverse, blend, invert and quantize transforms of the oscillator kernels; compiled once per
// variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include <cassert>

#include "dsp/kernels/MOscFrame.h"

namespace GLARVEX_KERNEL_NS {

// p below a, else the mirrored phase max(1 − p, 0): a phase equal to the amount is reversed.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_Reverse) {
  template <typename P>
  P operator()(P p, P a) const { return MSelect(MCmpLT(p, a), p, osc::MirroredPhase{}(p)); }
};

// f + (r − f)·a over the forward reading f (in out) and the backward reading r; fused in the
// AVX2 builds, single samples included.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_ReverseBlend) {
  template <typename P>
  P operator()(P f, P r, P a) const { return MFma(r - f, a, f); }
};

// With t = 2a − 1: values below t stay, the band from t up is turned over onto itself. Lanes
// form the new value as (1 − v) + t, single samples as 2a − v.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_InvertVertical) {
  template <typename P>
  P operator()(P v, P, P a) const {
    const P t = MFma(a, P::Set(2.0f), P::Set(-1.0f));
    if constexpr (P::kWidth == 1) return {v.v < t.v ? v.v : (a.v + a.v) - v.v};
    else return MSelect(MCmpLT(v, t), v, (P::Set(1.0f) - v) + t);
  }
};

// N = 100·a² + 2 steps per period (not rounded); floor(p·N)/N. Lanes divide through the
// refined reciprocal, single samples exactly.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_Quantize) {
  template <typename P>
  P operator()(P p, P a) const {
    const P n = MFma(a * a, P::Set(100.0f), P::Set(2.0f));
    const P steps = MFloor(p * n);
    if constexpr (P::kWidth == 1) return steps / n;
    else return MOscRefinedQuotient(steps, n);
  }
};

}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_Reverse)
GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_Quantize)

// Per chunk: the mirrored phases, the forward reading into out, the backward reading, the
// crossfade by the amount (indexed from the start of the call).
void GLARVEX_KERNEL_ENTRY(MOscTransform_ReverseBlend)(const MOscillatorInterpolator& interpolator, float* out,
                                                      const float* phases, const float* amounts, int shift,
                                                      int count, char cubic) {
  alignas(32) float mirrored[osc::kChunk];
  alignas(32) float backward[osc::kChunk];
  shift &= 31;
  for (int start = 0; start < count; start += osc::kChunk) {
    const int n = count - start < osc::kChunk ? count - start : osc::kChunk;
    MVectorize1to1<float>(osc::MirroredPhase{}, mirrored, phases + start, n);
    osc::ReadOut(interpolator, out + start, phases + start, n, cubic);
    osc::ReadOut(interpolator, backward, mirrored, n, cubic);
    osc::UpdateWithAmounts(GLARVEX_KERNEL_PROCESSOR(MOscTransform_ReverseBlend){}, out + start, backward, amounts,
                           start, shift, n);
  }
}

// The value read, its sign flipped where the phase lies above the amount (NaN too).
void GLARVEX_KERNEL_ENTRY(MOscTransform_Invert)(const MOscillatorInterpolator& interpolator, float* out,
                                                const float* phases, const float* amounts, int shift, int count,
                                                char cubic) {
  if (count <= 0) return;
  assert(osc::Apart(out, phases, count) && "the sign flip reads the phases after out is written");
  osc::ReadOut(interpolator, out, phases, count, cubic);
  shift &= 31;
  for (int i = 0; i < count; ++i)
    if (!(amounts[i >> shift] >= phases[i])) out[i] = MNeg(F1{out[i]}).v;
}

void GLARVEX_KERNEL_ENTRY(MOscTransform_InvertVertical)(const MOscillatorInterpolator& interpolator, float* out,
                                                        const float* phases, const float* amounts, int shift,
                                                        int count, char cubic) {
  if (count <= 0) return;
  osc::ReadOut(interpolator, out, phases, count, cubic);
  osc::UpdateWithAmounts(GLARVEX_KERNEL_PROCESSOR(MOscTransform_InvertVertical){}, out, out, amounts, 0, shift & 31,
                         count);
}
