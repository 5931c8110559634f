// Self-modulating and recursive transforms of the oscillator kernels; compiled once per
// variant (see MKernelDispatch.h). Each reads the table two or three times per sample and
// combines the readings; the chunked ones keep two arrays of osc::kChunk floats on the stack.
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MOscFrame.h"
#include "platform/ipp/ipps.h"

namespace GLARVEX_KERNEL_NS {

// The modulating copy's position p + a.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_SelfAM) {
  template <typename P>
  P operator()(P p, P a) const { return p + a; }
};

// v·(1 − a + a·w) over the plain reading v (in out) and the reversed reading w: the Default
// build rounds ((w·v − v)·a) + v step by step, the AVX2 builds fuse v − a·(v − v·w).
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_ReversedAM) {
  template <typename P>
  P operator()(P v, P w, P a) const {
    if constexpr (kWide) return MFma(MNeg(a), MFma(MNeg(v), w, v), v);
    else return (w * v - v) * a + v;
  }
};

namespace osc {
namespace {

// A value fed back as a position: 0.5·v + 0.5, at most 1, then at least 0 (NaN gives 1).
struct FeedbackPosition {
  template <typename P>
  P operator()(P v) const { return MMax(MMin(MFma(v, P::Set(0.5f), P::Set(0.5f)), P::Set(1.0f)), P::Set(0.0f)); }
};

// v + (w − v)·a: from the plain reading to the re-read one (fused in the AVX2 builds).
struct Crossfade {
  template <typename P>
  P operator()(P v, P w, P a) const { return MFma(w - v, a, v); }
};

// The synced feedback position (v + 1)·m, v limited to −1..1, m = Ratio·a² + 0.5; the AVX2
// builds fuse m·v + m.
template <int Ratio>
struct SyncedFeedback {
  template <typename P>
  P operator()(P v, P a) const {
    const P m = MFma(a * a, P::Set(float(Ratio)), P::Set(0.5f));
    const P clamped = MMax(MMin(v, P::Set(1.0f)), P::Set(-1.0f));
    if constexpr (kWide) return MFma(m, clamped, m);
    else return (clamped + P::Set(1.0f)) * m;
  }
};

// The plain reading over the whole call, then per chunk Stages feedback readings and the
// crossfade with the last of them.
template <int Stages>
void Recurse(const MOscillatorInterpolator& interpolator, float* out, const float* phases, const float* amounts,
             int shift, int count, char cubic) {
  if (count <= 0) return;
  alignas(32) float positions[kChunk];
  alignas(32) float reading[kChunk];
  ReadOut(interpolator, out, phases, count, cubic);
  for (int start = 0; start < count; start += kChunk) {
    const int n = count - start < kChunk ? count - start : kChunk;
    const float* fedBack = out + start;
    for (int stage = 0; stage < Stages; ++stage) {
      MVectorize1to1<float>(FeedbackPosition{}, positions, fedBack, n);
      ReadOut(interpolator, reading, positions, n, cubic);
      fedBack = reading;
    }
    UpdateWithAmounts(Crossfade{}, out + start, reading, amounts, start, shift & 31, n);
  }
}

// The plain reading, then Stages rounds of feedback position and reading, all in out.
template <int Ratio, int Stages>
void RecurseSynced(const MOscillatorInterpolator& interpolator, float* out, const float* phases,
                   const float* amounts, int shift, int count, char cubic) {
  if (count <= 0) return;
  ReadOut(interpolator, out, phases, count, cubic);
  for (int stage = 0; stage < Stages; ++stage) {
    MVectorize2Sto1(SyncedFeedback<Ratio>{}, out, out, amounts, 0, shift & 31, count);
    ReadOutInPlace(interpolator, out, count, cubic);
  }
}

}  // namespace
}  // namespace osc
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

// Per chunk: T(p) into out, T(p + a) beside it, their product in place.
void GLARVEX_KERNEL_ENTRY(MOscTransform_SelfAM)(const MOscillatorInterpolator& interpolator, float* out,
                                                const float* phases, const float* amounts, int shift, int count,
                                                char cubic) {
  alignas(32) float shifted[osc::kChunk];
  alignas(32) float modulator[osc::kChunk];
  shift &= 31;
  for (int start = 0; start < count; start += osc::kChunk) {
    const int n = count - start < osc::kChunk ? count - start : osc::kChunk;
    MVectorize2Sto1(GLARVEX_KERNEL_PROCESSOR(MOscTransform_SelfAM){}, shifted, phases + start, amounts, start, shift, n);
    osc::ReadOut(interpolator, out + start, phases + start, n, cubic);
    osc::ReadOut(interpolator, modulator, shifted, n, cubic);
    ippsMul_32f_I(modulator, out + start, n);
  }
}

// Per chunk: T(p) into out, T(max(1 − p, 0)) beside it, then the mix by the amount.
void GLARVEX_KERNEL_ENTRY(MOscTransform_ReversedAM)(const MOscillatorInterpolator& interpolator, float* out,
                                                    const float* phases, const float* amounts, int shift, int count,
                                                    char cubic) {
  alignas(32) float mirrored[osc::kChunk];
  alignas(32) float reversed[osc::kChunk];
  shift &= 31;
  for (int start = 0; start < count; start += osc::kChunk) {
    const int n = count - start < osc::kChunk ? count - start : osc::kChunk;
    MVectorize1to1<float>(osc::MirroredPhase{}, mirrored, phases + start, n);
    osc::ReadOut(interpolator, out + start, phases + start, n, cubic);
    osc::ReadOut(interpolator, reversed, mirrored, n, cubic);
    osc::UpdateWithAmounts(GLARVEX_KERNEL_PROCESSOR(MOscTransform_ReversedAM){}, out + start, reversed, amounts, start,
                           shift, n);
  }
}

#define GLARVEX_MOSC_RECURSIVE_TRANSFORM(name, ...)                                                              \
  void GLARVEX_KERNEL_ENTRY(name)(const MOscillatorInterpolator& interpolator, float* out, const float* phases, \
                                  const float* amounts, int shift, int count, char cubic) {                  \
    osc::__VA_ARGS__(interpolator, out, phases, amounts, shift, count, cubic);                                      \
  }

GLARVEX_MOSC_RECURSIVE_TRANSFORM(MOscTransform_Recurse1, Recurse<1>)
GLARVEX_MOSC_RECURSIVE_TRANSFORM(MOscTransform_Recurse2, Recurse<2>)
GLARVEX_MOSC_RECURSIVE_TRANSFORM(MOscTransform_RecurseSynced1, RecurseSynced<8, 1>)
GLARVEX_MOSC_RECURSIVE_TRANSFORM(MOscTransform_RecurseSynced2, RecurseSynced<2, 2>)
