#pragma once
// Saturation block kernels: the selection that hands a stage its kernel, and the kernels.
//
// [any-thread] MGetSaturationProcessSamplesFnPtr(antialiased, linear, fold, shape) returns
// the block kernel for a curve code (MSaturationMode) and three switches, or null for a code
// outside 0..8 (negative too). antialiased set: the curve's anti-aliased kernel, whatever the
// other two say. Otherwise the plain kernel with A = (linear != 0) and B = (fold != 0). Codes 1
// and 7 give Soft2's kernels, 6 and 8 Clip3's: the folders differ only by the fold switch their
// stage passes. The Default selection returns Default kernels, the AVX2 one AVX2 kernels, the
// AVX-512 entry the AVX512 copies of the AVX2 kernels; the kernels have no pointer of their own.
//
// [audio-thread, lock-free] Every kernel: (stage, state, in, out, count). in == out is allowed,
// partial overlap is not; count 0 or less writes nothing. The stage is read, never written.
//
// Plain kernels MSaturationProcessSamplesT_<variant><A, B, Processor> (the state is ignored).
// C = (double(evenAmount) > 1e-8), decided once per call. Per sample x, a = |x|, L =
// linearRange, k = inScale, s = outScale, n = gain, c = clipValue, f = the curve:
//   A0 B0: a >= 1 gives c, else n·s·f(k·a)
//   A1 B0: a < L gives n·a, else a >= 1 gives c, else n·(s·f(k·(a − L)) + L)
//   A0 B1: n·s·f(k·fold(a))                                           (no clip)
//   A1 B1: a < L gives n·a, else t = a − L, for a > 1 t = fold(t·foldScale)·(1 − L);
//          n·(s·f(k·t) + L)                                           (no clip)
//   fold(v) for v > 1: with j the whole part and r = v − j, r for even j, 1 − r for odd j (a
//   triangle of period 2 onto [0, 1]); exact for every finite v, however large.
// Then y = ±m with the sign of x (−0 counts as positive), d = y − x, h = min(|y|, |d|) and
// out = x + mix·d, or x + mix·(d + evenAmount·h²) with C. The even term is the same for x and
// −x, so out(x) + out(−x) = 2·mix·evenAmount·h². Soft4 divides by (k·v)² + 1 instead of using
// s (its k·s is 1). Packs of 8 (AVX2) and 4 use masks, an inline sine (Soft1), hyperbolic
// tangent (Clip1) and arctangent (Clip3) in the AVX2 variants, the library's sinf, tanhf and
// atanf lane by lane in the Default ones, and a refined reciprocal estimate for the quotients
// of Soft4 and Clip2; the last count mod 4 samples take the library functions and the exact
// division. The variants agree to a few units in the last place.
//
// Anti-aliased kernels MSaturationProcessSamplesAAT_<variant><&MSaturationBase::ProcessShapeAA>:
// per sample, in double: u = x·K, F = the curve's antiderivative at u (continued as a line
// beyond |x| = 1); q = (F − previousIntegral)/(u − previousInput) when u moved by more than
// 1e-10, else the curve at the midpoint (u + previousInput)/2 (a held input gives the curve at
// that input, so silence after a signal gives silence); a NaN step keeps the previous q.
// y = float(q)·gain, out = x + mix·(d + evenAmount·h²) always. The state is loaded at the start
// and stored at the end, unchanged for count 0 or less, so a block split into two calls gives
// the result of one call bit for bit.
//
// [any-thread] MGetSaturationProcessLanesFnPtr(linear, fold, shape) returns the lane kernel
// MSaturationProcessLanesT_<variant><A, B, Processor> of a plain curve (the same processors as
// the plain kernels, A = (linear != 0), B = (fold != 0)), or null for a code outside 0..8.
// [audio-thread, lock-free] A lane kernel (stage, values, count) shapes count values in place
// with the plain kernel's per-element rule (C decided once per call as there). It is made for
// a few values of one instant, the channels of a frame inside a per-sample loop, or a short
// run of one channel's held values: the AVX2 variants run them 8 at a time, the rest 4 at a
// time, the last pack padded with zeros, so no value takes the library's tanhf, sinf or atanf
// (each lane is shaped alone, so a value's bits do not depend on its place in the run); the
// curve is inlined into the pack loops. The Default variant runs each value as the plain
// Default kernel runs a single sample. count 0 or less writes nothing. The AVX2 lanes agree
// with the single-sample path (the stage's per-sample form) within 1.5e-6.
//
// [any-thread] MGetSaturationProcessRampFnPtr(linear, fold, shape) returns the ramp kernel
// MSaturationProcessRampT_<variant><A, B, Processor> of a plain curve (the same processors and
// switches as the lane kernels), or null for a code outside 0..8.
// [audio-thread, lock-free] A ramp kernel (stage, values, count, mix, even) shapes count values
// in place with the plain kernel's per-element rule, but with element i's own mix[i] and
// even[i] instead of the stage's fields, and the even term always taken (as the stage's
// per-sample form does): y = ±m, d = y − x, h = min(|y|, |d|), out = x + mix[i]·(d + even[i]·h²).
// It serves blocks whose mix or even amount ramps. Packs of 8 (AVX2) and 4 as the block
// kernels; count 0 or less writes nothing; values must not overlap mix or even. The ramp
// kernels agree with the stage's per-sample form within 1.5e-6, as the lanes do.
#include "dsp/MSaturation.h"
#include "dsp/kernels/MKernelDispatch.h"

// The curves with block kernels, one processor type per curve and variant.
#define GLARVEX_SATURATION_SHAPES(X) X(Soft1) X(Soft2) X(Soft3) X(Soft4) X(Clip1) X(Clip2) X(Clip3)

#define GLARVEX_SATURATION_DECLARE_PROCESSOR(shape)                                  \
  namespace glarvex_kernels_Default { struct MSaturationProcessSamples##shape##_Processor_Default; } \
  namespace glarvex_kernels_AVX2 { struct MSaturationProcessSamples##shape##_Processor_AVX2; }       \
  namespace glarvex_kernels_AVX512 { struct MSaturationProcessSamples##shape##_Processor_AVX512; }
GLARVEX_SATURATION_SHAPES(GLARVEX_SATURATION_DECLARE_PROCESSOR)
#undef GLARVEX_SATURATION_DECLARE_PROCESSOR
// In a kernel family source: the curve's processor type of the variant being built.
#define GLARVEX_SATURATION_PROCESSOR(shape) GLARVEX_KERNEL_PROCESSOR(MSaturationProcessSamples##shape)

// The antiderivatives of the clip curves, shared by the stage's per-sample anti-aliased
// functions and the anti-aliased kernels. Beyond |x| = 1 each continues as the line
// slope·|u| − offset, which meets the inner form with equal value and slope.
struct MSaturationClipIntegrals {
  // Clip1, u = π·x: ln cosh u inside; slope tanh π, offset π·tanh π − ln cosh π.
  static constexpr double kClip1Scale = 3.141592653589793;
  static constexpr double kClip1Slope = 0.99627207622075;
  static constexpr double kClip1Offset = 0.6795698613736127;
  // Clip2, u = 3·x: u²/18 + (4/3)·ln(9u² + 27) − (4/3)·ln 27 inside, 0 at u = 0; slope 1.
  static constexpr double kClip2Scale = 3.0;
  static constexpr double kClip2OneEighteenth = 0.05555555555555555;
  static constexpr double kClip2LogFactor = 1.3333333333333333;
  static constexpr double kClip2Origin = 4.394449154672438;  // (4/3)·ln 27
  static constexpr double kClip2Offset = 0.6516075185068126;  // 3 − F(3) = 2.5 − (4/3)·ln 4
  // Clip3, u = 2π·x: u·atan u − ln(u² + 1)/2 inside; slope atan 2π, offset ln(1 + 4π²)/2.
  static constexpr double kClip3Scale = 6.283185307179586;
  static constexpr double kClip3Slope = 1.4129651365067377;
  static constexpr double kClip3Offset = 1.8503844667068492;
};

// The per-sample anti-aliased function that names an anti-aliased kernel.
using MSaturationAAFn = float (MSaturationBase::*)(MSaturationState&, float) const;

#define GLARVEX_SATURATION_DECLARE_VARIANT(variant)                                                        \
  template <int A, int B, typename Processor>                                                              \
  void MSaturationProcessSamplesT_##variant(const MSaturation& sat, MSaturationState& state, const float* in, \
                                            float* out, int count);                                        \
  template <MSaturationAAFn ProcessShapeAA>                                                                \
  void MSaturationProcessSamplesAAT_##variant(const MSaturation& sat, MSaturationState& state,             \
                                              const float* in, float* out, int count);                     \
  template <int A, int B, typename Processor>                                                              \
  void MSaturationProcessLanesT_##variant(const MSaturation& sat, float* values, int count);               \
  template <int A, int B, typename Processor>                                                              \
  void MSaturationProcessRampT_##variant(const MSaturation& sat, float* values, int count, const float* mix, \
                                         const float* even);
GLARVEX_SATURATION_DECLARE_VARIANT(Default)
GLARVEX_SATURATION_DECLARE_VARIANT(AVX2)
GLARVEX_SATURATION_DECLARE_VARIANT(AVX512)
#undef GLARVEX_SATURATION_DECLARE_VARIANT

#define GLARVEX_MSATURATION_KERNELS(X)                                                       \
  X(MGetSaturationProcessSamplesFn, MSaturationProcessSamplesFn,                             \
    (char antialiased, char linear, char fold, int shape), (antialiased, linear, fold, shape))      \
  X(MGetSaturationProcessLanesFn, MSaturationProcessLanesFn, (char linear, char fold, int shape),  \
    (linear, fold, shape))                                                                           \
  X(MGetSaturationProcessRampFn, MSaturationProcessRampFn, (char linear, char fold, int shape),    \
    (linear, fold, shape))

GLARVEX_MSATURATION_KERNELS(GLARVEX_DECLARE_KERNEL)
