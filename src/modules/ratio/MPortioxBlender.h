#pragma once
// MPortioxBlender: turns a ratio 0..1 into a pair of gains, "in" for the signal the ratio
// fades in and "out" for the one it fades out, along one of eight crossfade curves:
//
//   type  name              in                                 out
//   0     "Squared"         r·r                                (1 - r)·(1 - r)
//   1     "Linear"          r                                  1 - r
//   2     "Constant power"  sin(r·pi/2)                        cos(r·pi/2)
//   3     "Transition"      min(2r, 1)                         min(2 - 2r, 1)
//   4     "Fade"            sin(min(pi·r, pi/2))               sin(min(pi - pi·r, pi/2))
//   5     "Fade smooth"     ½ + ½ sin(min(2pi·r - pi/2, pi/2))  ½ + ½ sin(min(3pi/2 - 2pi·r, pi/2))
//   6     "Cut"             sin(min(2pi·r, pi/2))              sin(min(2pi - 2pi·r, pi/2))
//   7     "Cut smooth"      ½ + ½ sin(min(4pi·r - pi/2, pi/2))  ½ + ½ sin(min(7pi/2 - 4pi·r, pi/2))
//
// Ratio 0 gives in 0 and out 1, ratio 1 in 1 and out 0 (cos(pi/2) = 6.1e-17 for type 2).
// The constant form computes in double precision; the ramp and array forms in single
// precision. Only the upper limits are applied: callers keep the ratio within 0..1.
//
// Threads: [any-thread, lock-free] const, no allocation; the arrays are the caller's.
#include <cstdint>

class MPortioxBlender {
 public:
  struct MCurveType {
    enum Enum : int32_t {
      kSquared = 0,
      kLinear,
      kConstantPower,
      kTransition,
      kFade,
      kFadeSmooth,
      kCut,
      kCutSmooth,
    };
    static constexpr int Count = 8;
    // The "Mode" items, in type order.
    static const char* const Names[Count];
  };

  // The pair for one ratio, stored as floats. A type outside 0..7 writes neither output.
  void GetRatioValue(double ratio, float& in, float& out) const;
  // count pairs for the ratios start + i·step (i = 0 .. count - 1), formed in double and
  // rounded to float; in and out may not overlap each other.
  void GetRatioValues(double start, double step, int count, float* in, float* out) const;
  // count pairs for the given ratios. The ratio array is scratch (the caller must not rely
  // on its contents afterwards); it may be the in array, never the out array.
  void GetRatioValues(float* ratios, int count, float* in, float* out) const;

  // The curve type, copied in from "Mode" before each use.
  int32_t m_Type = MCurveType::kConstantPower;
};
