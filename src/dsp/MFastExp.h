#pragma once
// MFastExp: e^x in double for code whose exponential lies on a serial path (the level
// follower's log curves take one per sample, each depending on the last). Inline, so a loop
// around it keeps its values in registers where a library call spills and reloads them.
//
// Form: z = x·64/ln 2, n = z rounded to nearest by the 1.5·2^52 shift, r = z − n in
// [−½, ½]; e^x = 2^(n/64)·e^(r·ln 2/64), the first factor from a table of 2^(j/64) with
// n/64's integer part added to its exponent, the second a 4th-degree Taylor polynomial.
// z's rounding adds at most |x|·2^−53 to the argument, so the relative error stays below
// 1e-13 for |x| < 700 (truncation 4e-14 and a few roundings); std::exp lies within a few
// parts in 10^14.
// |x| of 700 or more, infinities and NaN go to std::exp, so overflow, underflow and
// subnormal results are exactly the library's.
// [any-thread, lock-free] A pure function.
#include <bit>
#include <cmath>
#include <cstdint>

namespace fast_exp {

// Bits of 2^(j/64), rounded to nearest, less j·2^46: the index bits that n carries into the
// mantissa when it is shifted into the exponent field.
inline constexpr uint64_t kTable[64] = {
    0x3ff0000000000000ull, 0x3fefec9a3e778061ull, 0x3fefd9b0d3158574ull, 0x3fefc74518759bc8ull,
    0x3fefb5586cf9890full, 0x3fefa3ec32d3d1a2ull, 0x3fef9301d0125b51ull, 0x3fef829aaea92de0ull,
    0x3fef72b83c7d517bull, 0x3fef635beb6fcb75ull, 0x3fef54873168b9aaull, 0x3fef463b88628cd6ull,
    0x3fef387a6e756238ull, 0x3fef2b4565e27cddull, 0x3fef1e9df51fdee1ull, 0x3fef1285a6e4030bull,
    0x3fef06fe0a31b715ull, 0x3feefc08b26416ffull, 0x3feef1a7373aa9cbull, 0x3feee7db34e59ff7ull,
    0x3feedea64c123422ull, 0x3feed60a21f72e2aull, 0x3feece086061892dull, 0x3feec6a2b5c13cd0ull,
    0x3feebfdad5362a27ull, 0x3feeb9b2769d2ca7ull, 0x3feeb42b569d4f82ull, 0x3feeaf4736b527daull,
    0x3feeab07dd485429ull, 0x3feea76f15ad2148ull, 0x3feea47eb03a5585ull, 0x3feea23882552225ull,
    0x3feea09e667f3bcdull, 0x3fee9fb23c651a2full, 0x3fee9f75e8ec5f74ull, 0x3fee9feb564267c9ull,
    0x3feea11473eb0187ull, 0x3feea2f336cf4e62ull, 0x3feea589994cce13ull, 0x3feea8d99b4492edull,
    0x3feeace5422aa0dbull, 0x3feeb1ae99157736ull, 0x3feeb737b0cdc5e5ull, 0x3feebd829fde4e50ull,
    0x3feec49182a3f090ull, 0x3feecc667b5de565ull, 0x3feed503b23e255dull, 0x3feede6b5579fdbfull,
    0x3feee89f995ad3adull, 0x3feef3a2b84f15fbull, 0x3feeff76f2fb5e47ull, 0x3fef0c1e904bc1d2ull,
    0x3fef199bdd85529cull, 0x3fef27f12e57d14bull, 0x3fef3720dcef9069ull, 0x3fef472d4a07897cull,
    0x3fef5818dcfba487ull, 0x3fef69e603db3285ull, 0x3fef7c97337b9b5full, 0x3fef902ee78b3ff6ull,
    0x3fefa4afa2a490daull, 0x3fefba1bee615a27ull, 0x3fefd0765b6e4540ull, 0x3fefe7c1819e90d8ull,
};

}  // namespace fast_exp

inline double MFastExp(double x) {
  if (!(std::fabs(x) < 700.0)) return std::exp(x);
  constexpr double kShift = 0x1.8p52;
  constexpr double kScale = 0x1.71547652b82fep6;  // 64 / ln 2
  // (ln 2 / 64)^k / k!
  constexpr double c1 = 0.010830424696249145;
  constexpr double c2 = 5.864904955056169e-05;
  constexpr double c3 = 2.1173137155464774e-07;
  constexpr double c4 = 5.732851688640402e-10;
  const double z = x * kScale;
  const double shifted = z + kShift;
  const uint64_t bits = std::bit_cast<uint64_t>(shifted);
  const double r = z - (shifted - kShift);
  const double s = std::bit_cast<double>(fast_exp::kTable[bits & 63] + (bits << 46));
  const double r2 = r * r;
  // Estrin's form: two short chains instead of one long one.
  const double q = r * (c1 + c2 * r) + r2 * r * (c3 + c4 * r);
  return s + s * q;
}
