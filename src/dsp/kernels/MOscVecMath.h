#pragma once
// Vector arithmetic of the oscillator kernels (.cxx only, after MVectorize.h):
//
// MOscRefinedQuotient(n, d)      n/d from the processor's reciprocal estimate r of d
//                                (relative error up to 1.5·2^-12) and one Newton step of the
//                                quotient: q0 = n·r, q = q0 + r·(n − d·q0). The AVX2 builds
//                                fuse: q0 − r·(d·q0 − n). Close to, not always equal to, the
//                                correctly rounded quotient. Packs of 4 or 8 lanes only:
//                                single samples divide exactly.
// MOscRefinedQuotientPlus(n,d,c) c + n/d: the Default build adds c to q0 before the
//                                correction, the AVX2 builds add it last.
//
// AVX2 builds only, over VF8 and VF4 (the Default builds call the C library instead):
// MOscVecExp(x)                  e^x: r = round(x·log2 e) ties to even, y = x − r·ln 2 in two
//                                parts, a degree-7 polynomial, times 2^r made in the exponent
//                                field. |x| >= 87.3 or not finite: +inf above 0, 0 below, NaN
//                                stays NaN. Within about 1.5 units in the last place.
// MOscVecExpWhole(x, r)          the same with the caller's r, for an x known to be close to
//                                r·ln 2 (2^(3m) as e^(m·3 ln 2) with r = round(3m)).
// MOscVecLog(b)                  ln b within about 1.2e-7 relative; ln 1 = 0 exactly. b = ±0
//                                or subnormal: −inf; +inf: +inf; NaN: itself; any other b
//                                below the smallest normal float (negative numbers, −inf):
//                                the quiet NaN 0x7FC00101.
// MOscVecPow(b, y)               e^(y·ln b): 0^y = 0 for y > 0, 1^y = 1; for b in [0, 1] and
//                                y in [1, 8] within about 1e-7 of the exact power.
// Each special-value step runs only when some lane needs it.
#include "dsp/kernels/MVecLogExp.h"

namespace GLARVEX_KERNEL_NS {

inline VF4 MOscRcpEstimate(VF4 d) { return {_mm_rcp_ps(d.v)}; }
#if GLARVEX_KERNEL_WIDE
inline VF8 MOscRcpEstimate(VF8 d) { return {_mm256_rcp_ps(d.v)}; }
#endif

template <typename P>
inline P MOscRefinedQuotient(P n, P d) {
  const P r = MOscRcpEstimate(d);
  const P q0 = n * r;
  if constexpr (kWide) return MFma(MNeg(r), MFma(d, q0, MNeg(n)), q0);
  else return q0 + r * (n - d * q0);
}

template <typename P>
inline P MOscRefinedQuotientPlus(P n, P d, P c) {
  if constexpr (kWide) {
    return MOscRefinedQuotient(n, d) + c;
  } else {
    const P r = MOscRcpEstimate(d);
    const P q0 = n * r;
    return (q0 + c) + r * (n - d * q0);
  }
}

#if GLARVEX_KERNEL_WIDE

namespace osc_vec {
using vec_log_exp::Bits;
using vec_log_exp::FromBits;
using vec_log_exp::And;
using vec_log_exp::Or;
using vec_log_exp::AbsOf;
using vec_log_exp::Traits;

template <typename P>
inline P ExpWhole(P x, P r) {
  using T = Traits<P>;
  // y = x − r·ln 2, ln 2 split so that r·0.693359375 is exact for the r that occur.
  const P y = MFma(r, P::Set(0.00021219444f), MNeg(MFma(r, P::Set(0.693359375f), MNeg(x))));
  const P y2 = y * y;
  const P low = MFma(y, P::Set(0.16666667f), P::Set(0.5f));
  const P mid = MFma(y, P::Set(0.008333334f), P::Set(0.041666668f));
  const P high = MFma(y, P::Set(0.0001984127f), P::Set(0.0013888889f));
  const P sum = MFma(y2 * y2, high, MFma(y2, mid, low));
  const P z = MFma(y2, sum, y);
  const P scale = FromBits(T::ShiftLeft(Bits(r + P::Set(8388735.0f)), 23), P{});  // 2^23 + 127
  P result = MFma(z, scale, scale);
  const P inRange = T::CmpLT(AbsOf(x), P::Set(87.3f));
  if (!T::All(inRange)) {
    P special = MSelect(T::CmpGT(x, P::Set(0.0f)), P::Set(INFINITY), P::Set(0.0f));
    special = MSelect(T::CmpEQ(x, x), special, x);
    result = MSelect(inRange, result, special);
  }
  return result;
}

template <typename P>
inline P Log(P b) {
  using T = Traits<P>;
  const P m = FromBits(Or(And(Bits(b), T::Set(0x007FFFFFu)), T::Set(0x3F000000u)), P{});
  P e = T::IntToReal(And(T::ShiftRight(Bits(b), 23), T::Set(0xFFu))) - P::Set(127.0f);
  const P high = T::CmpGT(m, P::Set(0.70710677f));
  const P one = P::Set(1.0f);
  // Both forms are exact: u = m − 1 above √½ (with e one up), else u = 2m − 1.
  const P u = (m - one) + MSelect(high, P::Set(0.0f), m);
  e = e + MSelect(high, one, P::Set(0.0f));
  P g = P::Set(0.070376836f);
  g = MFma(g, u, P::Set(-0.1151461f));
  g = MFma(g, u, P::Set(0.116769984f));
  g = MFma(g, u, P::Set(-0.12420141f));
  g = MFma(g, u, P::Set(0.14249323f));
  g = MFma(g, u, P::Set(-0.16668057f));
  g = MFma(g, u, P::Set(0.20000714f));
  g = MFma(g, u, P::Set(-0.24999994f));
  g = MFma(g, u, P::Set(0.3333333f));
  const P u2 = u * u;
  const P tail = MFma(e, P::Set(-0.00021219444f), g * (u2 * u));
  const P head = MFma(u2, P::Set(-0.5f), u);
  P result = MFma(e, P::Set(0.693359375f), head + tail);
  const P smallestNormal = P::Set(1.17549435e-38f);
  const P ordinary = T::AndMask(T::CmpGE(b, smallestNormal), T::CmpLT(b, P::Set(INFINITY)));
  if (!T::All(ordinary)) {
    P special = FromBits(T::Set(0x7FC00101u), P{});
    special = MSelect(T::CmpLT(AbsOf(b), smallestNormal), P::Set(-INFINITY), special);
    special = MSelect(T::CmpEQ(b, P::Set(INFINITY)), b, special);
    special = MSelect(T::CmpEQ(b, b), special, b);
    result = MSelect(ordinary, result, special);
  }
  return result;
}

}  // namespace osc_vec

template <typename P>
inline P MOscVecExpWhole(P x, P r) { return osc_vec::ExpWhole(x, r); }
template <typename P>
inline P MOscVecExp(P x) {
  return osc_vec::ExpWhole(x, vec_log_exp::Traits<P>::Round(x * P::Set(1.442695f)));
}
template <typename P>
inline P MOscVecLog(P b) { return osc_vec::Log(b); }
template <typename P>
inline P MOscVecPow(P b, P y) { return MOscVecExp(y * MOscVecLog(b)); }

#endif

}  // namespace GLARVEX_KERNEL_NS
