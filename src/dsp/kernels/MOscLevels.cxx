// Bend, power, maximize and zero-under transforms of the oscillator kernels; compiled once per
// variant (see MKernelDispatch.h). Bend moves the read position; the other three read the
// table at the phases and then change the levels read.
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MOscFrame.h"

namespace GLARVEX_KERNEL_NS {

// k = e^(8a − 4); x up to 0.5: 0.5·(2x)^k, else 1 − 0.5·(2 − 2x)^k limited above at 1.
// Positions 0, 0.5 and 1 stay for every amount. Single samples and the Default lanes call
// the library (a NaN becomes 1); the AVX2 lanes use the vector power (a NaN stays).
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_Bend) {
  static float Sample(float x, float a) {
    const float k = expf(MFma(F1{a}, F1{8.0f}, F1{-4.0f}).v);
    if (x <= 0.5f) return 0.5f * powf(x + x, k);
    const float y = MFma(F1{powf(MFma(F1{x}, F1{-2.0f}, F1{2.0f}).v, k)}, F1{-0.5f}, F1{1.0f}).v;
    return y <= 1.0f ? y : 1.0f;
  }

  template <typename P>
  P operator()(P x, P a) const {
    if constexpr (P::kWidth == 1) {
      return {Sample(x.v, a.v)};
    }
#if GLARVEX_KERNEL_WIDE
    else {
      const P half = P::Set(0.5f);
      const P lower = MCmpLE(x, half);
      const P k = MOscVecExp(MFma(a, P::Set(8.0f), P::Set(-4.0f)));
      const P power = MOscVecPow(MSelect(lower, x + x, MFma(x, P::Set(-2.0f), P::Set(2.0f))), k);
      const P upper = MMin(P::Set(1.0f), MFma(power, P::Set(-0.5f), P::Set(1.0f)));
      return MSelect(lower, power * half, upper);
    }
#else
    else {
      return osc::EachLane(x, a, Sample);
    }
#endif
  }
};

// p = 20^(2a − 1); v^p keeping the sign of v (0, 1 and −1 stay for amounts 0 to 1). The
// Default lanes form p as 2^((2a − 1)·log2 20), single samples as 2^(a·2·log2 20 − log2 20),
// both through the library; the AVX2 lanes use the vector power, which gives exactly 0 below
// e^-87.3.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_Power) {
  static float Signed(float v, float p) { return v < 0.0f ? -powf(-v, p) : powf(v, p); }

  template <typename P>
  P operator()(P v, P a) const {
    if constexpr (P::kWidth == 1) {
      return {Signed(v.v, exp2f(MFma(a, F1{8.643856f}, F1{-4.321928f}).v))};
    }
#if GLARVEX_KERNEL_WIDE
    else {
      const P t = MFma(a, P::Set(2.0f), P::Set(-1.0f));
      const P p = MOscVecExpWhole(t * P::Set(2.9957323f), vec_log_exp::Traits<P>::Round(t * P::Set(4.321928f)));
      const P magnitude = MOscVecPow(MAbs(v), p);
      const P sign = MSelect(MCmpLT(v, P::Set(0.0f)), P::Set(-0.0f), P::Set(0.0f));
      return MXor(magnitude, sign);
    }
#else
    else {
      return osc::EachLane(v, a, [](float vk, float ak) { return Signed(vk, exp2f(((ak + ak) - 1.0f) * 4.321928f)); });
    }
#endif
  }
};

}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_Bend)

void GLARVEX_KERNEL_ENTRY(MOscTransform_Power)(const MOscillatorInterpolator& interpolator, float* out,
                                               const float* phases, const float* amounts, int shift, int count,
                                               char cubic) {
  if (count <= 0) return;
  osc::ReadOut(interpolator, out, phases, count, cubic);
  MVectorize2Sto1(GLARVEX_KERNEL_PROCESSOR(MOscTransform_Power){}, out, out, amounts, 0, shift & 31, count);
}

// Levels below the floor 2a − 1 rise to it; a NaN level stays, a NaN amount changes nothing.
void GLARVEX_KERNEL_ENTRY(MOscTransform_Maximize)(const MOscillatorInterpolator& interpolator, float* out,
                                                  const float* phases, const float* amounts, int shift, int count,
                                                  char cubic) {
  if (count <= 0) return;
  osc::ReadOut(interpolator, out, phases, count, cubic);
  shift &= 31;
  for (int i = 0; i < count; ++i) {
    const float floorLevel = MFma(F1{amounts[i >> shift]}, F1{2.0f}, F1{-1.0f}).v;
    if (floorLevel > out[i]) out[i] = floorLevel;
  }
}

// Levels whose magnitude lies below a become +0.0; a NaN level or amount too.
void GLARVEX_KERNEL_ENTRY(MOscTransform_ZeroUnder)(const MOscillatorInterpolator& interpolator, float* out,
                                                   const float* phases, const float* amounts, int shift, int count,
                                                   char cubic) {
  if (count <= 0) return;
  osc::ReadOut(interpolator, out, phases, count, cubic);
  shift &= 31;
  for (int i = 0; i < count; ++i)
    if (!(fabsf(out[i]) >= amounts[i >> shift])) out[i] = 0.0f;
}
