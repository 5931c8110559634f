// The soft saturation curves Soft1 to Soft4; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MSaturationFrame.h"
#include "dsp/kernels/MVecSin.h"

namespace GLARVEX_KERNEL_NS {

// Supplies the sine in two forms: Library for one float, Vector for a whole pack. Vector exists in
// wide variants alone, so code naming it must be compiled under the same condition.
struct SineFunction {
  static float Library(float u) { return sinf(u); }
#if GLARVEX_KERNEL_WIDE
  template <typename P>
  static P Vector(P u) { return MVecSin(u); }
#endif
};

// Soft1: f(u) = sin(u) on [0, π/2].
struct GLARVEX_SATURATION_PROCESSOR(Soft1) : ScaledCurveProcessor<SineFunction> {};

// Soft2: p(u) = u − 0.15·u² − 0.15·u³ on [0, u0], u0 = 1.1941919 where p' = 0.
struct GLARVEX_SATURATION_PROCESSOR(Soft2) {
  // Serves both the square and the cube term, which lets Poly compute 0.15·u² once and reuse it.
  static constexpr float kCoefficient = 0.150000006f;
  template <typename P>
  static P Poly(P u) {
    // Three groupings of one polynomial, which can differ in the last bits through rounding. With
    // u = 1, w = 0.15 and the result is 1 − (0.15 + 0.15) = 0.7; the pack form has b = −0.15 and
    // gives −0.15 + 0.85 = 0.7.
    if constexpr (P::kWidth == 1) {
      const P w = (u * u) * P::Set(kCoefficient);
      if constexpr (kWide) return MFma(MNeg(u), w, MNeg(w)) + u;
      return u - (w * u + w);
    } else {
      const P b = (u * u) * P::Set(-kCoefficient);
      return MFma(u, b, b + u);
    }
  }
  template <typename P>
  static P Plain(P z, const MSaturationBase& f) {
    return Poly(P::Set(f.inScale) * z) * P::Set(f.outScale * f.gain);
  }
  template <typename P>
  static P Knee(P t, const MSaturationBase& f) {
    return KneeAt(P::Set(f.inScale) * t, f);
  }
  // Takes v already folded into [0, 1]; the factor (1 − L) brings it back to the width of the knee
  // and is merged with the in scale.
  template <typename P>
  static P KneeFolded(P v, const MSaturationBase& f) {
    return KneeAt(v * P::Set(OneMinusLTimes(f.inScale, f.linearRange)), f);
  }
  // Expects u already multiplied by inScale. L is added before the gain, so u = 0 gives n·L, the
  // value the linear part n·a reaches at a = L, and the two join without a step.
  template <typename P>
  static P KneeAt(P u, const MSaturationBase& f) {
    return MFma(P::Set(f.outScale), Poly(u), P::Set(f.linearRange)) * P::Set(f.gain);
  }
};

// Soft3: c(v) = 1 − (v − 1)² = 2v − v² on [0, 1].
struct GLARVEX_SATURATION_PROCESSOR(Soft3) {
  template <typename P>
  static P Plain(P z, const MSaturationBase& f) {
    // Completes the square: with inScale 1 and z = 0.5, t = −0.5 and 1 − t² = 0.75, equal to 2·0.5
    // − 0.25. The local k below is outScale·gain, not the in scale.
    const P t = MFma(P::Set(f.inScale), z, P::Set(-1.0f));
    const P k = P::Set(f.outScale * f.gain);
    if constexpr (kWide) return MFma(MNeg(k), t * t, k);
    return (P::Set(1.0f) - t * t) * k;
  }
  template <typename P>
  static P Knee(P w, const MSaturationBase& f) {
    return KneeFromBracket(MFma(w, P::Set(f.inScale), P::Set(-1.0f)), f);
  }
  template <typename P>
  static P KneeFolded(P v, const MSaturationBase& f) {
    P scaled;
    // Both branches compute v·(1 − L)·inScale, but the wide one rounds after each product with v.
    // Merging them could change the last bit of a variant's output.
    if constexpr (kWide) {
      scaled = (v * P::Set(1.0f - f.linearRange)) * P::Set(f.inScale);
    } else {
      scaled = v * P::Set((1.0f - f.linearRange) * f.inScale);
    }
    return KneeFromBracket(scaled - P::Set(1.0f), f);
  }
  // n·(s·(1 − t²) + L) for the bracketed term t = k·w − 1.
  template <typename P>
  static P KneeFromBracket(P t, const MSaturationBase& f) {
    if constexpr (kWide) {
      // Both signs are flipped to suit the fused form: −s·(t² − 1) + L equals s·(1 − t²) + L.
      return MFma(P::Set(-f.outScale), MFma(t, t, P::Set(-1.0f)), P::Set(f.linearRange)) * P::Set(f.gain);
    }
    return ((P::Set(1.0f) - t * t) * P::Set(f.outScale) + P::Set(f.linearRange)) * P::Set(f.gain);
  }
};

// Soft4: c(v) = v / (1 + v²) on [0, 1]; divides by (k·v)² + 1 in place of the out scale.
struct GLARVEX_SATURATION_PROCESSOR(Soft4) {
  template <typename P>
  static P Divide(P numerator, P denominator) {
    return MRefinedQuotient(numerator, denominator);
  }
  // At least 1 for any real v, so the quotient cannot divide by zero.
  template <typename P>
  static P Denominator(P v, const MSaturationBase& f) {
    const P g = P::Set(f.inScale) * v;
    return MFma(g, g, P::Set(1.0f));
  }
  template <typename P>
  static P Plain(P z, const MSaturationBase& f) {
    // The numerator is z, not inScale·z, because outScale·inScale is 1. With inScale 2, gain 1 and
    // z = 0.25: 0.25 / (0.25 + 1) = 0.2, the same as 0.5·f(0.5) = 0.5·0.4.
    return Divide(z * P::Set(f.gain), Denominator(z, f));
  }
  template <typename P>
  static P Knee(P w, const MSaturationBase& f) {
    return (Divide(w, Denominator(w, f)) + P::Set(f.linearRange)) * P::Set(f.gain);
  }
  template <typename P>
  static P KneeFolded(P v, const MSaturationBase& f) {
    return Knee(v * P::Set(1.0f - f.linearRange), f);
  }
};

// ---- anti-aliased forms ----

template <>
struct SaturationAAShape<&MSaturationBase::ProcessSoft1AA> {
  // π/2, the value of u at x = 1, where the sine peaks and the flat part starts.
  static constexpr double K = 1.5707963267948966;
  static D1 Integral(D1 u, bool outside) {
    // The line and the inner form must share one integration constant, since the kernel divides
    // differences that may span both. At u = π/2 both give 1.
    if (outside) return {__builtin_fabs(u.v) - 0.5707963267948966};
    return {1.0 - cos(u.v)};
  }
  static double Curve(double u) { return __builtin_fabs(u) >= K ? (u < 0 ? -1.0 : 1.0) : sin(u); }
};

template <>
struct SaturationAAShape<&MSaturationBase::ProcessSoft2AA> {
  static constexpr double K = 1.1941918983186133;
  static constexpr double kPeak = 0.7248232177119183;
  static D1 Integral(D1 u, bool outside) {
    const D1 au = {__builtin_fabs(u.v)};
    if (outside) return MFma(au, D1{kPeak}, D1{-0.31394781631824953});
    const D1 u2 = u * u;
    // Term by term integral of p: 0.15/3 = 0.05 and 0.15/4 = 0.0375. Using |u| keeps it even; at K
    // this and the line both give about 0.55163.
    return u2 * MFma(au, D1{-0.05}, MFma(u2, D1{-0.0375}, D1{0.5}));
  }
  static double Curve(double u) {
    if (__builtin_fabs(u) >= K) return u < 0 ? -kPeak : kPeak;
    // u·|u| gives the square term the sign of u, so the curve stays odd; the cube has that sign
    // already.
    return u - 0.15 * u * __builtin_fabs(u) - 0.15 * u * u * u;
  }
};

template <>
struct SaturationAAShape<&MSaturationBase::ProcessSoft3AA> {
  static constexpr double K = 1.0;
  static D1 Integral(D1 v, bool outside) {
    const D1 av = {__builtin_fabs(v.v)};
    if (outside) return {av.v - 0.33333333333333326};
    const D1 v2 = v * v;
    return MFma(av * D1{-0.3333333333333333}, v2, v2);
  }
  static double Curve(double v) {
    if (__builtin_fabs(v) >= K) return v < 0 ? -1.0 : 1.0;
    return 2.0 * v - v * __builtin_fabs(v);
  }
};

// Holds ±0.5 beyond |v| = 1, where the bare quotient would fall again (0.4 at v = 2). The line
// therefore has slope 0.5, and its offset matches ln(2)/2 at the join.
template <>
struct SaturationAAShape<&MSaturationBase::ProcessSoft4AA> {
  static constexpr double K = 1.0;
  static D1 Integral(D1 v, bool outside) {
    if (outside) return MFma(D1{0.5}, D1{__builtin_fabs(v.v)}, D1{-0.15342640972002736});
    return {0.5 * log(MFma(v, v, D1{1.0}).v)};
  }
  static double Curve(double v) {
    if (__builtin_fabs(v) >= K) return v < 0 ? -0.5 : 0.5;
    return v / (1.0 + v * v);
  }
};

}  // namespace GLARVEX_KERNEL_NS

// The selection source refers to these kernels by address alone, so a soft curve dropped from this
// list would leave its symbols undefined at link time. The lines come after the SaturationAAShape
// specializations, which must be declared before anything instantiates them.
GLARVEX_SATURATION_INSTANTIATE(Soft1)
GLARVEX_SATURATION_INSTANTIATE(Soft2)
GLARVEX_SATURATION_INSTANTIATE(Soft3)
GLARVEX_SATURATION_INSTANTIATE(Soft4)
