// The clip saturation curves Clip1 to Clip3; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MSaturationFrame.h"
#include "dsp/kernels/MVecTanhAtan.h"

namespace GLARVEX_KERNEL_NS {

struct TanhFunction {
  static float Library(float u) { return tanhf(u); }
#if GLARVEX_KERNEL_WIDE
  // ScaledCurveProcessor names Vector only in its kWide branch, which the Default build discards,
  // so the member may be absent there.
  template <typename P>
  static P Vector(P u) { return MVecTanh(u); }
#endif
};

struct AtanFunction {
  static float Library(float u) { return atanf(u); }
#if GLARVEX_KERNEL_WIDE
  template <typename P>
  static P Vector(P u) { return MVecAtan(u); }
#endif
};

// Clip1: f(u) = tanh(u) on [0, π].
struct GLARVEX_SATURATION_PROCESSOR(Clip1) : ScaledCurveProcessor<TanhFunction> {};

// Clip3: f(u) = atan(u) on [0, 2π].
struct GLARVEX_SATURATION_PROCESSOR(Clip3) : ScaledCurveProcessor<AtanFunction> {};

// Clip2: f(h) = h·(h² + 27)/(9h² + 27) on [0, 3], where it reaches 1 with slope 0.
struct GLARVEX_SATURATION_PROCESSOR(Clip2) {
  // scaled·(h² + 27) / (9h² + 27), scaled being h times the output factors.
  template <typename P>
  static P Rational(P h, P scaled) {
    const P h2 = h * h;
    // The denominator is at least 27, so the reciprocal estimate never meets zero. With h = scaled
    // = 1 this gives 28/36, about 0.778.
    return MRefinedQuotient(scaled * (h2 + P::Set(27.0f)), MFma(P::Set(9.0f), h2, P::Set(27.0f)));
  }
  // Packs (and the Default single samples) scale h by the product s·n; the AVX2 single
  // samples by s, then by n.
  template <typename P>
  static P Plain(P z, const MSaturationBase& f) {
    const P h = P::Set(f.inScale) * z;
    // The grouping of the factors decides the rounding, so merging the two forms can change the
    // last bits.
    if constexpr (P::kWidth == 1 && kWide) return Rational(h, (h * P::Set(f.outScale)) * P::Set(f.gain));
    return Rational(h, h * P::Set(f.outScale * f.gain));
  }
  template <typename P>
  static P Knee(P t, const MSaturationBase& f) {
    return KneeAt(P::Set(f.inScale) * t, f);
  }
  template <typename P>
  static P KneeFolded(P v, const MSaturationBase& f) {
    // One factor carries both scalings: inScale 4 and L = 0.25 give 3, so v = 1 lands on h = 3.
    return KneeAt(v * P::Set(OneMinusLTimes(f.inScale, f.linearRange)), f);
  }
  template <typename P>
  static P KneeAt(P h, const MSaturationBase& f) {
    // L is added before the gain so that h = 0 yields L·gain, where the linear part gain·a ends at
    // a = L.
    return (Rational(h, h * P::Set(f.outScale)) + P::Set(f.linearRange)) * P::Set(f.gain);
  }
};

// ---- anti-aliased forms ----

using Integrals = MSaturationClipIntegrals;

template <>
struct SaturationAAShape<&MSaturationBase::ProcessClip1AA> {
  static constexpr double K = Integrals::kClip1Scale;
  static D1 Integral(D1 u, bool outside) {
    const D1 au = {__builtin_fabs(u.v)};
    if (outside) return MFma(au, D1{Integrals::kClip1Slope}, D1{-Integrals::kClip1Offset});
    // The derivative of ln cosh u is tanh u. Large inputs take the line instead, as cosh overflows
    // a double past about 710.
    return {log(cosh(au.v))};
  }
  static double Curve(double u) { return tanh(__builtin_fabs(u) >= K ? (u < 0 ? -K : K) : u); }
};

template <>
struct SaturationAAShape<&MSaturationBase::ProcessClip2AA> {
  static constexpr double K = Integrals::kClip2Scale;
  static D1 Integral(D1 u, bool outside) {
    if (outside) return {__builtin_fabs(u.v) - Integrals::kClip2Offset};
    const D1 u2 = u * u;
    const D1 logarithm = {log(MFma(u2, D1{9.0}, D1{27.0}).v)};
    // The curve equals u/9 + 24u/(9(u² + 3)), hence a square plus a logarithm. The constant
    // cancels between two inner values but must agree with the outer line's.
    return MFma(D1{Integrals::kClip2LogFactor}, logarithm,
                MFma(u2, D1{Integrals::kClip2OneEighteenth}, D1{-Integrals::kClip2Origin}));
  }
  static double Curve(double u) {
    // Beyond 3 the fraction climbs past 1 again: u = 6 would give 378/351, about 1.08.
    if (__builtin_fabs(u) >= K) return u < 0 ? -1.0 : 1.0;
    return u * (u * u + 27.0) / (9.0 * u * u + 27.0);
  }
};

template <>
struct SaturationAAShape<&MSaturationBase::ProcessClip3AA> {
  static constexpr double K = Integrals::kClip3Scale;
  static D1 Integral(D1 u, bool outside) {
    const D1 au = {__builtin_fabs(u.v)};
    if (outside) return MFma(au, D1{Integrals::kClip3Slope}, D1{-Integrals::kClip3Offset});
    // Integration by parts gives u·atan u − ½·ln(1 + u²); u = 1 yields about 0.439.
    return MFma(au, D1{atan(au.v)}, D1{-0.5 * log(MFma(u, u, D1{1.0}).v)});
  }
  static double Curve(double u) { return atan(__builtin_fabs(u) >= K ? (u < 0 ? -K : K) : u); }
};

}  // namespace GLARVEX_KERNEL_NS

// Must follow the specialisations above: SaturationAAShape has no general definition to fall back
// on.
GLARVEX_SATURATION_INSTANTIATE(Clip1)
GLARVEX_SATURATION_INSTANTIATE(Clip2)
GLARVEX_SATURATION_INSTANTIATE(Clip3)
