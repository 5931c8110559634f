#pragma once
// MFastExp: e^x in double for code whose exponential lies on a serial path (the level
// follower's log curves take one per sample, each depending on the last). Inline, so a loop
// around it keeps its values in registers where a library call spills and reloads them.
//
// Form: z = x·512/ln 2, n = z rounded to nearest by the 1.5·2^52 shift, r = z − n in
// [−½, ½]; e^x = 2^(n/512)·e^(r·ln 2/512), the first factor from a table of 2^(j/512) with
// n/512's integer part added to its exponent, the second 1 + t + t²/2 + t³/6 (t = r·ln 2/512,
// at most 6.8e-4, so the cut-off terms stay below 1e-14 of the result). Relative error below
// 1e-13 for |x| < 700: close enough that ln(MFastExp(x)) gives x back to within a few parts
// in 10^14, which a follower that takes the logarithm of its level at each block start relies
// on to give the same floats whatever the block lengths. |x| of 700 or more, infinities and
// NaN go to std::exp, so overflow, underflow and subnormal results are exactly the library's.
// MFastExpScaled takes z itself, for a caller that can form it with fewer steps on its
// serial path than x followed by the multiplication.
// [any-thread, lock-free] Pure functions.
#include <bit>
#include <cmath>
#include <cstdint>

namespace fast_exp {

// Bits of 2^(j/512), rounded to nearest, less j·2^43: the index bits that n carries into the
// mantissa when it is shifted into the exponent field.
extern const uint64_t kTable[512];

}  // namespace fast_exp

// 512 / ln 2: z = x·kMFastExpScale.
inline constexpr double kMFastExpScale = 0x1.71547652b82fep+9;

// e^(z / kMFastExpScale).
inline double MFastExpScaled(double z) {
  if (!(std::fabs(z) < 700.0 * kMFastExpScale)) return std::exp(z / kMFastExpScale);
  constexpr double kShift = 0x1.8p52;
  constexpr double c1 = 0x1.62e42fefa39efp-10;  // ln 2 / 512
  constexpr double c2 = 0x1.ebfbdff82c58fp-21;  // (ln 2 / 512)² / 2
  constexpr double c3 = 0x1.c6b08d704a0c0p-32;  // (ln 2 / 512)³ / 6
  const double shifted = z + kShift;
  const uint64_t bits = std::bit_cast<uint64_t>(shifted);
  const double r = z - (shifted - kShift);
  const double s = std::bit_cast<double>(fast_exp::kTable[bits & 511] + (bits << 43));
  const double r2 = r * r;
  const double q = (r * c1 + r2 * c2) + r2 * (r * c3);
  return s + s * q;
}

inline double MFastExp(double x) {
  if (!(std::fabs(x) < 700.0)) return std::exp(x);
  return MFastExpScaled(x * kMFastExpScale);
}
