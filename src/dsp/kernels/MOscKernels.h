#pragma once
// Oscillator kernels: the wave-table read-outs of the shape generator and the transforms of
// the read position, over a table reached through MOscillatorInterpolator
// (modulation/MOscillatorInterpolator.h; the guard points must be filled).
//
// Call every kernel through its pointer (MOsc_GetFrom01Ptr(interpolator, out, start,
// increment, count)). Common rules:
// - [any-thread, lock-free] Pure functions of their arguments and the table; no allocation,
//   no lock, nothing thrown, nothing checked. The table is only read; the caller keeps it
//   unchanged during the call. A count of 0 or less writes nothing.
// - Phase ramps (GetFrom01, GetFrom01Cubic, GeneratePositions) run a 32-bit fixed-point
//   phase: 2^32 steps are one period and it wraps. Start and increment are in periods; only
//   their fractional parts count: f = d − trunc(d) (exact for every double; NaN and
//   infinities give phase 0), phase = low 32 bits of trunc(f·4294967295). The point index
//   is phase >> 19, the fraction (phase & 0x7FFFF)·2^-19. The read-outs return the phase
//   after count steps as phase·2.3283064370807974e-10; passing it as the next start
//   continues the ramp to within one phase step.
// - Positions (the by-indices read-outs and the transforms' phases) are floats in periods,
//   read periodically from 0 up to 262144: x = position·8192, n = trunc(x) through the
//   processor's truncating conversion, f = x − n, point n & 8191. Position 1.0 reads point
//   0. Positions in (−1/8192, 0) extrapolate segment 0; more negative ones are read as
//   n & 8191 too (−0.25 reads like 0.75). NaN gives NaN; infinities and positions of 262144
//   or more read point 0 with a meaningless fraction; nothing reads outside the storage.
// - Linear read-out: t[k] + (t[k+1] − t[k])·f. Cubic: the four-point Catmull-Rom curve
//   through t[k−1] .. t[k+2]. Both give t[k] exactly at fraction 0.
// - Blocking: the Default variant works in 4 lanes, then one sample at a time; the AVX2
//   variant (and the AVX512 entry, the same code) in 8 lanes, then one group of 4 where the
//   kernel says so, then one at a time. Vector lanes take neighbours modulo 8192; single
//   samples read the guard points. With periodic guards both agree; with edge-held guards
//   the segments touching the guards differ between lanes and single samples.
// - The AVX2 variant fuses multiply-adds, so the variants differ by rounding (about 1e-7
//   for values within ±1). GeneratePositions is bit-identical in every variant.
// - Transforms (one per transformation type): (interpolator, out, phases, amounts, shift,
//   count, cubic). Sample i uses amounts[i >> (shift & 31)] (shift 0: one per sample; 30:
//   one for the call); the amounts array holds ((count − 1) >> (shift & 31)) + 1 values and
//   is not clamped. Most write a transformed position per sample into out and then replace
//   out in place by the by-indices read-out (cubic when cubic is non-zero); the level
//   transforms read the table at the phases first and then change the values read. Every
//   reading is the by-indices read-out of the same build. out may be the phases array except
//   where a kernel says otherwise.
#include "dsp/kernels/MKernelDispatch.h"
#include "modulation/MOscillatorInterpolator.h"

// X(name, return type, (parameters), (arguments)) for the read-out kernels, in the order of
// their pointers.
#define GLARVEX_MOSC_READOUT_KERNELS(X)                                                                   \
  /* out[i] = linear read-out at positions[i]; out may be positions */                                \
  X(MOsc_GetFrom01ByIndices, void,                                                                      \
    (const MOscillatorInterpolator& interpolator, float* out, const float* positions, int count),       \
    (interpolator, out, positions, count))                                                              \
  /* out[i] = cubic read-out at positions[i]; out may be positions */                                 \
  X(MOsc_GetFrom01CubicByIndices, void,                                                                 \
    (const MOscillatorInterpolator& interpolator, float* out, const float* positions, int count),       \
    (interpolator, out, positions, count))                                                              \
  /* out[i] = float(phase_i·2.3283064370807974e-10), phase_i = start + i·step modulo 2^32 (so 1.0 */ \
  /* from phase 0xFFFFFF7F on); returns float(end phase)·2^-32 in float, widened */                   \
  X(MOsc_GeneratePositions, double, (float* out, double start, double increment, int count),           \
    (out, start, increment, count))                                                                     \
  /* linear read-out of a phase ramp; returns the end phase in periods */                             \
  X(MOsc_GetFrom01, double,                                                                             \
    (const MOscillatorInterpolator& interpolator, float* out, double start, double increment,           \
     int count),                                                                                        \
    (interpolator, out, start, increment, count))                                                       \
  /* cubic read-out of a phase ramp; returns the end phase in periods */                              \
  X(MOsc_GetFrom01Cubic, double,                                                                        \
    (const MOscillatorInterpolator& interpolator, float* out, double start, double increment,           \
     int count),                                                                                        \
    (interpolator, out, start, increment, count))

#define GLARVEX_MOSC_TRANSFORM_(X, name)                                                                  \
  X(name, void,                                                                                         \
    (const MOscillatorInterpolator& interpolator, float* out, const float* phases, const float* amounts, \
     int shift, int count, char cubic),                                                                 \
    (interpolator, out, phases, amounts, shift, count, cubic))

// The transform kernels in the order of their transformation types (type 1 first).
// PWM: w = 0.98·a + 0.01; y = 0.5·p/w for p <= w, else 0.5 + 0.5·(p − w)/(1 − w): the first
//   half of the table plays in the first w of the period. a = 0.5 leaves positions alone.
// PWMSmooth: m = |2a − 1|, k = 2^(3m); y = p^k for a >= 0.5, else 1 − (1 − p)^k (0 when
//   below 0). Positions 0 and 1 stay for every amount.
// PWMPadded: w = 0.99·a + 0.01; y = p/w for p <= w, else 0 (point 0 holds for the rest).
// Vector lanes divide with a refined reciprocal estimate, single samples exactly; PWMSmooth's
// AVX2 lanes use a vector power (about 1e-7 from the library's powf). NaN positions give
// NaN samples.
//
// Sync: position p·(1 + 15a): the table plays 1 + 15a times per period and restarts with it.
// SyncWindow, SyncWindowFull: Sync, then the value times a window of the phase: flat-topped
//   (0.5 − 0.5·cos 4πp below 0.25, the mirror image above 0.75, exactly 1 between) or Hann
//   (0.5 − 0.5·cos 2πp). out must not overlap phases.
// SyncAM: the plain read-out times sin(2π·p·(1 + 15a)). out must not overlap phases.
// ASync, ASyncWindow, ASyncWindowFull: position p + 15a·p² (the same number of table
//   periods, accelerating), without and with the two windows.
// The AVX2 lanes take the window's cosine and SyncAM's sine from polynomials, single samples
// and the Default build from the library (the window of single samples in double).
// Amounts below −1/15 give negative positions, which the read-out wraps.
//
// Bend: k = e^(8a − 4); 0.5·(2p)^k up to 0.5, 1 − 0.5·(2 − 2p)^k above (at most 1): each
//   half of the period bent by a power curve; 0, 0.5 and 1 stay.
// Phase: p + a: the wave shifted a periods.
// MirrorDouble: w = 0.98a + 0.01; p/w below w, 1 − (1 − p)/(1 − w) from w on: the table
//   twice per period.
// MirrorPWM: the PWM rule applied to m = |2p − 1|: backwards, then forwards.
// MirrorSmooth: the PWMSmooth rule applied to m = |2p − 1|, at most 1.
//
// Reverse: p below a, else max(1 − p, 0): forwards up to a, then backwards.
// ReverseBlend: f + (r − f)·a between the readings f at p and r at max(1 − p, 0).
// Invert: the value read, negated (sign bit flipped) where p lies above a. out must not
//   overlap phases.
// InvertVertical: t = 2a − 1; values from t up become 2a − v (the band t..1 turned over).
//
// Maximize: the value read, raised to 2a − 1 where it lies below.
// ZeroUnder: the value read, +0.0 where its magnitude lies below a (NaN too).
// Power: the value read v, as sign(v)·|v|^(20^(2a − 1)): 0, 1 and −1 stay.
// Quantize: floor(p·N)/N with N = 100a² + 2 steps per period: sample and hold.
// The AVX2 lanes of Bend, MirrorSmooth and Power use the vector power (about 1e-7 from the
// library; powers below e^-87.3 are 0 there).
//
// With T the read-out: SelfAM: T(p)·T(p + a). ReversedAM: T(p)·(1 − a + a·T(max(1 − p, 0))).
// Recurse1: v = T(p), q = 0.5·v + 0.5 limited to 0..1, v + (T(q) − v)·a; Recurse2 feeds back
// twice (T(0.5·T(q) + 0.5), limited alike). RecurseSynced1: T((v + 1)·m), v limited to −1..1,
// m = 8a² + 0.5 (positions up to 17); RecurseSynced2 does so twice with m = 2a² + 0.5.
// ReverseBlend, SelfAM, ReversedAM, Recurse1 and Recurse2 work in chunks of 256 samples with
// two arrays of 256 floats on the stack; a negative SelfAM position is read periodically.
#define GLARVEX_MOSC_TRANSFORM_KERNELS(X)                \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_PWM)          \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_PWMSmooth)    \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_PWMPadded)    \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_Sync)         \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_SyncWindow)   \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_SyncWindowFull) \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_SyncAM)       \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_ASync)        \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_ASyncWindow)  \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_ASyncWindowFull) \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_Bend)         \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_Phase)        \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_MirrorDouble) \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_MirrorPWM)    \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_MirrorSmooth) \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_Reverse)      \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_ReverseBlend) \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_Invert)       \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_InvertVertical) \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_Maximize)     \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_ZeroUnder)    \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_Power)        \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_Quantize)     \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_SelfAM)       \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_ReversedAM)   \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_Recurse1)     \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_Recurse2)     \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_RecurseSynced1) \
  GLARVEX_MOSC_TRANSFORM_(X, MOscTransform_RecurseSynced2)

GLARVEX_MOSC_READOUT_KERNELS(GLARVEX_DECLARE_KERNEL)
GLARVEX_MOSC_TRANSFORM_KERNELS(GLARVEX_DECLARE_KERNEL)
