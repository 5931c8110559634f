#pragma once
// MVecTanh and MVecAtan: the single-precision hyperbolic tangent and arctangent of the vector
// steps of the AVX2 kernel variants (the clip saturation curves). Included only by kernel
// family sources (.cxx), after dsp/kernels/MVectorize.h and dsp/kernels/MSaturationFrame.h;
// AVX2 builds only, over VF8 and VF4. The last elements after the packs call the library's
// tanhf and atanf instead, so a value can differ in its last bits between a pack and the tail.
//
// MVecTanh(u), per lane, x = |u|:
//  - x <= 0.625: x + x³·P(x²), P of degree 4 (minimax, the classic single-precision set);
//  - above: 1 − 2/(e + 1) with e = MVecExp(2x), the quotient from the reciprocal estimate and
//    one Newton–Raphson step; e = +∞ (2x >= 87.3) gives 1, and so does x > 44.4;
//  - the sign of u is put back. Each branch runs only when a lane of the pack needs it.
// MVecAtan(u), per lane, t = |u|:
//  - t > tan(3π/8): π/2 + atan(−1/t); tan(π/8) <= t <= tan(3π/8): π/4 + atan((t − 1)/(t + 1));
//    below: atan(t) itself; the quotient from the refined reciprocal estimate;
//  - atan(z) = z + z³·Q(z²), Q of degree 3; the sign of u is put back.
// Both stay within a few units in the last place of the correctly rounded function. NaN
// gives NaN.
#include "dsp/kernels/MVecLogExp.h"

#if GLARVEX_KERNEL_WIDE

namespace GLARVEX_KERNEL_NS {

namespace vec_tanh_atan {

// The sign of u on the non-negative value m.
template <typename P>
inline P WithSignOf(P u, P m) {
  return MSelect(MCmpLT(u, P::Set(0.0f)), MNeg(m), m);
}

template <typename P>
inline P Tanh(P u) {
  const P x = MAbs(u);
  const P small = MCmpLE(x, P::Set(0.625f));
  const int smallBits = MMaskBits(small);
  constexpr int kAll = (1 << P::kWidth) - 1;
  P polynomial = P::Set(0.0f), exponential = P::Set(0.0f);
  if (smallBits != 0) {
    const P z = x * x;
    const P z2 = z * z;
    const P low = MFma(P::Set(0.13331442f), z, P::Set(-0.3333328f));
    const P high = MFma(P::Set(0.020639088f), z, P::Set(-0.053739715f));
    const P p = MFma(z2, high, MFma(P::Set(-0.0057049887f), z2 * z2, low));
    polynomial = MFma(x * z, p, x);
  }
  if (smallBits != kAll) {
    const P e = MVecExp(x + x);
    const P q = MRefinedQuotient(P::Set(-2.0f), e + P::Set(1.0f));
    const P infinite = MCmpGE(e, P::Set(__builtin_inff()));
    exponential = MSelect(infinite, P::Set(1.0f), P::Set(1.0f) + q);
  }
  P y = MSelect(small, polynomial, exponential);
  y = MSelect(MCmpLT(P::Set(44.4f), x), P::Set(1.0f), y);
  return WithSignOf(u, y);
}

template <typename P>
inline P Atan(P u) {
  const P t = MAbs(u);
  const P one = P::Set(1.0f);
  const P above = MCmpLT(P::Set(2.4142137f), t);
  const P below = MCmpLT(t, P::Set(0.41421357f));
  const P numerator = MSelect(above, P::Set(-1.0f), MSelect(below, t, t - one));
  const P denominator = MSelect(above, t, MSelect(below, one, t + one));
  const P offset = MSelect(above, P::Set(1.5707964f), MSelect(below, P::Set(0.0f), P::Set(0.78539819f)));
  const P z = MRefinedQuotient(numerator, denominator);
  const P w = z * z;
  const P q = MFma(MFma(P::Set(0.080537446f), w, P::Set(-0.13877685f)), w * w,
                   MFma(P::Set(0.19977711f), w, P::Set(-0.3333295f)));
  return WithSignOf(u, offset + MFma(w * z, q, z));
}

}  // namespace vec_tanh_atan

inline VF8 MVecTanh(VF8 u) { return vec_tanh_atan::Tanh(u); }
inline VF4 MVecTanh(VF4 u) { return vec_tanh_atan::Tanh(u); }
inline VF8 MVecAtan(VF8 u) { return vec_tanh_atan::Atan(u); }
inline VF4 MVecAtan(VF4 u) { return vec_tanh_atan::Atan(u); }

}  // namespace GLARVEX_KERNEL_NS

#endif  // GLARVEX_KERNEL_WIDE
