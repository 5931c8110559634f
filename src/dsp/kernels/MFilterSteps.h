#pragma once
// Single-sample steps shared by the filter kernel sources. Included by family sources (.cxx)
// after dsp/kernels/MVectorize.h, so every variant gets its own copy inside its namespace;
// Fma fuses only in the AVX2 builds.
#include "dsp/MFilter.h"

namespace GLARVEX_KERNEL_NS {

constexpr double kOutputLimit = 100000.0;

inline double Fma(double a, double b, double c) { return MFma(D1{a}, D1{b}, D1{c}).v; }

// Limits an output to ±kOutputLimit; NaN becomes +kOutputLimit (the comparisons fail for it),
// the same rule as the group limit of the AVX2 variants (min then max, NaN taking the bound).
inline double LimitOutput(double y) {
  y = y < kOutputLimit ? y : kOutputLimit;
  return y > -kOutputLimit ? y : -kOutputLimit;
}

struct Biquad {
  double b0, fb1, b1, fb2, b2;
};
inline Biquad BiquadOf(const MFilter& f) { return {f.b0, f.fb1, f.b1, f.fb2, f.b2}; }

// The unlimited output for input x. The history sum comes first and the newest output's
// product last, which is the only term on the recursion's critical path.
inline double BiquadStep(const Biquad& c, const MFilterState& s, double x) {
  double sum = Fma(c.b2, s.x2, Fma(c.b1, s.x1, c.fb2 * s.y2));
  sum = Fma(c.b0, x, sum);
  return Fma(c.fb1, s.y1, sum);
}

inline void ShiftBiquad(MFilterState& s, double x, double y) {
  s.y2 = s.y1;
  s.x2 = s.x1;
  s.y1 = y;
  s.x1 = x;
}

struct Order4 {
  double c0, c1, c2, c3, c4, d1, d2, d3, d4;
};
inline Order4 Order4Of(const MFilterOrder4& o) { return {o.c0, o.c1, o.c2, o.c3, o.c4, o.d1, o.d2, o.d3, o.d4}; }

inline double Order4Step(const Order4& o, const MFilterOrder4State& s, double x) {
  double sum = o.c4 * s.x4;
  sum = Fma(o.c3, s.x3, sum);
  sum = Fma(o.c2, s.x2, sum);
  sum = Fma(o.c1, s.x1, sum);
  sum = Fma(o.d4, s.y4, sum);
  sum = Fma(o.d3, s.y3, sum);
  sum = Fma(o.d2, s.y2, sum);
  sum = Fma(o.c0, x, sum);
  return Fma(o.d1, s.y1, sum);
}

inline void ShiftOrder4(MFilterOrder4State& s, double x, double y) {
  s.x4 = s.x3;
  s.x3 = s.x2;
  s.x2 = s.x1;
  s.x1 = x;
  s.y4 = s.y3;
  s.y3 = s.y2;
  s.y2 = s.y1;
  s.y1 = y;
}

// The value a saturating section feeds back for its limited output y: y + amount·(S − y),
// S a polynomial close to tanh(|y|) below 2.65 (within 0.0006), a shallow line above it
// (continuous there), with the sign of y.
inline double SaturatedFeedback(double y, double amount) {
  const double u = y < 0.0 ? -y : y;
  double s;
  if (u < 2.65) {
    const double u2 = u * u;
    const double high = Fma(0.006991251452063807, u2, Fma(-0.07531478194505326, u, 0.3059115174837643));
    s = Fma(u2, Fma(u2, high, Fma(-0.5168815521901706, u, 0.04239076087833382)), 0.9987566805102688 * u);
  } else {
    s = Fma(0.016643047382363805, u, 0.9461024711289657);
  }
  if (y < 0.0) s = -s;
  return Fma(amount, s - y, y);
}

}  // namespace GLARVEX_KERNEL_NS
