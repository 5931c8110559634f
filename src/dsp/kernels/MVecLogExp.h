#pragma once
// Vector natural logarithm and exponential of the AVX2 kernel builds (.cxx only, after
// MVectorize.h): MVecLog and MVecExp over VF8, VF4 (single precision) and VD4, VD2 (double).
// They replace the library's log and exp inside vector blocks; the Default builds have none
// and call the library instead.
//
// MVecLog(a): a = (1 + x)·2^e with x in (√½ − 1, √2 − 1], then a polynomial (float) or
// rational (double) term in x and ln 2 split in two parts, so e·ln 2 adds no rounding. Relative error
// a few units in the last place. a at or below 0 or subnormal: −∞ for ±0 and subnormals of
// either sign, NaN for negative normal numbers, −∞ and NaN; +∞ gives +∞.
// MVecExp(y): n = round(y·log2 e) ties to even, r = y − n·ln 2 in two parts, a Taylor
// polynomial of e^r times 2^n built in the exponent field. |y| at or beyond 87.3 (float) or
// 708.39 (double): +∞ for positive y, 0 for negative y; NaN gives NaN.
// Both run their fix-up for special inputs only when a pack holds one.
#include <type_traits>

#if GLARVEX_KERNEL_WIDE

namespace GLARVEX_KERNEL_NS {
namespace vec_log_exp {

// ---- per-width primitives ----
inline __m256i Bits(VF8 a) { return _mm256_castps_si256(a.v); }
inline __m128i Bits(VF4 a) { return _mm_castps_si128(a.v); }
inline __m256i Bits(VD4 a) { return _mm256_castpd_si256(a.v); }
inline __m128i Bits(VD2 a) { return _mm_castpd_si128(a.v); }
inline VF8 FromBits(__m256i b, VF8) { return {_mm256_castsi256_ps(b)}; }
inline VF4 FromBits(__m128i b, VF4) { return {_mm_castsi128_ps(b)}; }
inline VD4 FromBits(__m256i b, VD4) { return {_mm256_castsi256_pd(b)}; }
inline VD2 FromBits(__m128i b, VD2) { return {_mm_castsi128_pd(b)}; }

inline __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }

template <typename P> struct Traits;
template <> struct Traits<VF8> {
  using Int = __m256i;
  static Int Set(uint32_t v) { return _mm256_set1_epi32(int(v)); }
  static Int ShiftRight(Int a, int n) { return _mm256_srli_epi32(a, n); }
  static Int ShiftLeft(Int a, int n) { return _mm256_slli_epi32(a, n); }
  static VF8 Round(VF8 a) { return {_mm256_round_ps(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)}; }
  static VF8 CmpGT(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
  static VF8 CmpEQ(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
  static VF8 CmpLT(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
  static VF8 CmpLE(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)}; }
  static VF8 CmpGE(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
  static VF8 AndMask(VF8 a, VF8 b) { return {_mm256_and_ps(a.v, b.v)}; }
  static VF8 IntToReal(Int a) { return {_mm256_cvtepi32_ps(a)}; }
  static bool All(VF8 m) { return _mm256_movemask_ps(m.v) == 0xFF; }
};
template <> struct Traits<VF4> {
  using Int = __m128i;
  static Int Set(uint32_t v) { return _mm_set1_epi32(int(v)); }
  static Int ShiftRight(Int a, int n) { return _mm_srli_epi32(a, n); }
  static Int ShiftLeft(Int a, int n) { return _mm_slli_epi32(a, n); }
  static VF4 Round(VF4 a) { return {_mm_round_ps(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)}; }
  static VF4 CmpGT(VF4 a, VF4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
  static VF4 CmpEQ(VF4 a, VF4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
  static VF4 CmpLT(VF4 a, VF4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
  static VF4 CmpLE(VF4 a, VF4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
  static VF4 CmpGE(VF4 a, VF4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
  static VF4 AndMask(VF4 a, VF4 b) { return {_mm_and_ps(a.v, b.v)}; }
  static VF4 IntToReal(Int a) { return {_mm_cvtepi32_ps(a)}; }
  static bool All(VF4 m) { return _mm_movemask_ps(m.v) == 0xF; }
};
template <> struct Traits<VD4> {
  using Int = __m256i;
  static Int Set(uint64_t v) { return _mm256_set1_epi64x(int64_t(v)); }
  static Int ShiftRight(Int a, int n) { return _mm256_srli_epi64(a, n); }
  static Int ShiftLeft(Int a, int n) { return _mm256_slli_epi64(a, n); }
  static VD4 Round(VD4 a) { return {_mm256_round_pd(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)}; }
  static VD4 CmpGT(VD4 a, VD4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
  static VD4 CmpEQ(VD4 a, VD4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
  static VD4 CmpLT(VD4 a, VD4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
  static VD4 CmpLE(VD4 a, VD4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
  static VD4 CmpGE(VD4 a, VD4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
  static VD4 AndMask(VD4 a, VD4 b) { return {_mm256_and_pd(a.v, b.v)}; }
  // A small non-negative integer in each 64-bit lane, as a double: placed under the
  // exponent of 2^52 and 2^52 taken away again.
  static VD4 IntToReal(Int a) {
    const VD4 twoTo52{_mm256_set1_pd(4503599627370496.0)};
    return FromBits(Or(a, Bits(twoTo52)), VD4{}) - twoTo52;
  }
  static bool All(VD4 m) { return _mm256_movemask_pd(m.v) == 0xF; }
};
template <> struct Traits<VD2> {
  using Int = __m128i;
  static Int Set(uint64_t v) { return _mm_set1_epi64x(int64_t(v)); }
  static Int ShiftRight(Int a, int n) { return _mm_srli_epi64(a, n); }
  static Int ShiftLeft(Int a, int n) { return _mm_slli_epi64(a, n); }
  static VD2 Round(VD2 a) { return {_mm_round_pd(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)}; }
  static VD2 CmpGT(VD2 a, VD2 b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
  static VD2 CmpEQ(VD2 a, VD2 b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
  static VD2 CmpLT(VD2 a, VD2 b) { return {_mm_cmplt_pd(a.v, b.v)}; }
  static VD2 CmpLE(VD2 a, VD2 b) { return {_mm_cmple_pd(a.v, b.v)}; }
  static VD2 CmpGE(VD2 a, VD2 b) { return {_mm_cmpge_pd(a.v, b.v)}; }
  static VD2 AndMask(VD2 a, VD2 b) { return {_mm_and_pd(a.v, b.v)}; }
  static VD2 IntToReal(Int a) {
    const VD2 twoTo52{_mm_set1_pd(4503599627370496.0)};
    return FromBits(Or(a, Bits(twoTo52)), VD2{}) - twoTo52;
  }
  static bool All(VD2 m) { return _mm_movemask_pd(m.v) == 0x3; }
};

// Precision constants: float packs use the single-precision layout, double packs the double one.
template <typename P> constexpr bool kIsDouble = std::is_same_v<P, VD4> || std::is_same_v<P, VD2>;

template <typename P>
inline P AbsOf(P a) {
  using T = Traits<P>;
  if constexpr (kIsDouble<P>) return FromBits(And(Bits(a), T::Set(0x7FFFFFFFFFFFFFFFull)), P{});
  else return FromBits(And(Bits(a), T::Set(0x7FFFFFFFu)), P{});
}

template <typename P>
inline P Log(P a) {
  using T = Traits<P>;
  using Real = std::conditional_t<kIsDouble<P>, double, float>;
  const Real inf = Real(INFINITY);
  P m, e;
  if constexpr (kIsDouble<P>) {
    m = FromBits(Or(And(Bits(a), T::Set(0x000FFFFFFFFFFFFFull)), T::Set(0x3FE0000000000000ull)), P{});
    e = T::IntToReal(And(T::ShiftRight(Bits(a), 52), T::Set(0x7FFull))) - P::Set(1022.0);
  } else {
    m = FromBits(Or(And(Bits(a), T::Set(0x007FFFFFu)), T::Set(0x3F000000u)), P{});
    e = T::IntToReal(And(T::ShiftRight(Bits(a), 23), T::Set(0xFFu))) - P::Set(126.0f);
  }
  // m at or below √½: x = 2m − 1 with e one less keeps x within ±(1 − √½). Both are exact.
  const P low = T::CmpLE(m, P::Set(kIsDouble<P> ? Real(0.7071067811865476) : Real(0.70710677f)));
  const P one = P::Set(Real(1));
  const P x = (m - one) + MSelect(low, m, P::Set(Real(0)));
  e = e - MSelect(low, one, P::Set(Real(0)));
  const P z = x * x;
  P term;
  if constexpr (kIsDouble<P>) {
    P g = P::Set(1.0187566380458093e-4);
    g = MFma(g, x, P::Set(0.497494994976747));
    g = MFma(g, x, P::Set(4.705791198788817));
    g = MFma(g, x, P::Set(14.498922534161093));
    g = MFma(g, x, P::Set(17.936867850781983));
    g = MFma(g, x, P::Set(7.708387337558854));
    P h = x + P::Set(11.287358718916746);
    h = MFma(h, x, P::Set(45.227914583753225));
    h = MFma(h, x, P::Set(82.98752669127767));
    h = MFma(h, x, P::Set(71.15447506185639));
    h = MFma(h, x, P::Set(23.125162012676533));
    term = (x * z) * (g / h);
    term = MFma(e, P::Set(-2.1219444005469057e-4), term);
  } else {
    P g = P::Set(0.070376836f);
    g = MFma(g, x, P::Set(-0.11514610f));
    g = MFma(g, x, P::Set(0.11676998f));
    g = MFma(g, x, P::Set(-0.12420141f));
    g = MFma(g, x, P::Set(0.14249323f));
    g = MFma(g, x, P::Set(-0.16668057f));
    g = MFma(g, x, P::Set(0.20000714f));
    g = MFma(g, x, P::Set(-0.24999994f));
    g = MFma(g, x, P::Set(0.33333331f));
    term = (x * z) * g;
    term = MFma(e, P::Set(-0.00021219444f), term);
  }
  term = MFma(z, P::Set(Real(-0.5)), term);
  P result = MFma(e, P::Set(Real(0.693359375)), x + term);
  const P smallestNormal = P::Set(kIsDouble<P> ? Real(2.2250738585072014e-308) : Real(1.17549435e-38f));
  const P ordinary = T::AndMask(T::CmpGE(a, smallestNormal), T::CmpLT(a, P::Set(inf)));
  if (!T::All(ordinary)) {
    const P nan = P::Set(Real(NAN));
    P special = MSelect(T::CmpEQ(a, P::Set(inf)), P::Set(inf), nan);
    special = MSelect(T::CmpLT(AbsOf(a), smallestNormal), P::Set(-inf), special);
    result = MSelect(ordinary, result, special);
  }
  return result;
}

template <typename P>
inline P Exp(P y) {
  using T = Traits<P>;
  using Real = std::conditional_t<kIsDouble<P>, double, float>;
  P n, r, poly, scale;
  if constexpr (kIsDouble<P>) {
    n = T::Round(y * P::Set(1.4426950408889634));
    r = MFma(n, P::Set(-0.693145751953125), y);
    r = MFma(n, P::Set(-1.4286068203094173e-6), r);
    // 1 + r + r²/2! + ... + r¹³/13!, Horner from the top.
    static constexpr double kInverseFactorials[] = {
        1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0,
        1.0 / 40320.0,      1.0 / 5040.0,      1.0 / 720.0,       1.0 / 120.0,     1.0 / 24.0,
        1.0 / 6.0,          0.5,               1.0,               1.0};
    poly = P::Set(kInverseFactorials[0]);
    for (int k = 1; k < 14; ++k) poly = MFma(poly, r, P::Set(kInverseFactorials[k]));
    scale = FromBits(T::ShiftLeft(Bits(n + P::Set(4503599627371519.0)), 52), P{});  // 2^52 + 1023
  } else {
    n = T::Round(y * P::Set(1.44269502f));
    r = MFma(n, P::Set(-0.693359375f), y);
    r = MFma(n, P::Set(0.00021219444f), r);
    P p = P::Set(0.00019841270f);
    p = MFma(p, r, P::Set(0.0013888889f));
    p = MFma(p, r, P::Set(0.0083333338f));
    p = MFma(p, r, P::Set(0.041666668f));
    p = MFma(p, r, P::Set(0.16666667f));
    p = MFma(p, r, P::Set(0.5f));
    poly = MFma(r * r, p, r) + P::Set(1.0f);
    scale = FromBits(T::ShiftLeft(Bits(n + P::Set(8388735.0f)), 23), P{});  // 2^23 + 127
  }
  P result = poly * scale;
  const P limit = P::Set(kIsDouble<P> ? Real(708.39) : Real(87.3f));
  const P inRange = T::CmpLT(AbsOf(y), limit);
  if (!T::All(inRange)) {
    // Out of range: +∞ above, 0 below; NaN stays NaN.
    P special = MSelect(T::CmpGT(y, P::Set(Real(0))), P::Set(Real(INFINITY)), P::Set(Real(0)));
    special = MSelect(T::CmpEQ(y, y), special, y);
    result = MSelect(inRange, result, special);
  }
  return result;
}

}  // namespace vec_log_exp

inline VF8 MVecLog(VF8 a) { return vec_log_exp::Log(a); }
inline VF4 MVecLog(VF4 a) { return vec_log_exp::Log(a); }
inline VD4 MVecLog(VD4 a) { return vec_log_exp::Log(a); }
inline VD2 MVecLog(VD2 a) { return vec_log_exp::Log(a); }
inline VF8 MVecExp(VF8 y) { return vec_log_exp::Exp(y); }
inline VF4 MVecExp(VF4 y) { return vec_log_exp::Exp(y); }
inline VD4 MVecExp(VD4 y) { return vec_log_exp::Exp(y); }
inline VD2 MVecExp(VD2 y) { return vec_log_exp::Exp(y); }

}  // namespace GLARVEX_KERNEL_NS

#endif
