#pragma once
// Envelope segment kernels: one compiled segment (MEnvelopeComputerItemData) evaluated at a
// block of positions, for the shapes Linear, Stairs, Pulses, Saw, Triangles and Sines.
//
// Call every kernel through its pointer: MEnvelope_ItemSaw_GetIncreasing_FloatPtr(data, out,
// start, step, count). Common rules:
// - [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock. The
//   record is only read and must not change during a call.
// - GetIncreasing writes out[i] = F(start + i·step); the positions are formed in double as
//   start + i·step (one product and one sum, fused in the AVX2 variants), never accumulated.
//   GetByIndices writes out[i] = F(positions[i]); out may be positions itself.
// - A count of 0 or less writes nothing.
// - Float kernels round each double position to float and evaluate in float from the record
//   rounded to float, except Linear GetIncreasing, which evaluates in double and rounds each
//   value once. Double kernels evaluate in double.
// - The AVX2 variants fuse the final scale-and-add; the Default ones round the product first.
// - Stairs and Sines GetIncreasing first write the positions into out through
//   MArray_CopyIncreasing (never fused) and evaluate in place; a step below 1e-10 in
//   magnitude (or NaN) counts as no step there: every element is F(start).
// - Shapes, with d = p − startX (no clamping: positions outside the segment continue the
//   formula, infinities and NaN follow IEEE arithmetic):
//     Linear     p·slope + intercept
//     Stairs     startValue + k·stairHeight, k = d·stairsPerX truncated toward zero (int32)
//     Pulses     k = d·halfPeriodsPerX truncated toward zero (int32); secondValue for odd k,
//                else firstValue
//     Saw        t = d·teethPerX; baseValue + (t − floor t)·height
//     Triangles  t = d·periodsPerX; f = t − floor t; baseValue + (1 − |2f − 1|)·height
//     Sines      midValue + halfAmplitude·sin(d·phaseRate − π/2)
// - Linear GetByIndices goes through MArray_MultiplyThenAdd (float: slope and intercept
//   rounded to float first).
// - Sines: the Default variant calls the library sine per element; the AVX2 variant uses the
//   kernels' polynomial sine on blocks of 8 and 4 floats (4 and 2 doubles) and the library
//   sine only for the elements left over. Arguments of 1.69e9 or more in magnitude give
//   midValue in the polynomial blocks.
#include "dsp/MEnvelopeComputer.h"
#include "dsp/kernels/MKernelDispatch.h"

#define GLARVEX_MENVELOPE_SHAPE_KERNELS_(X, Shape)                                                        \
  X(MEnvelope_Item##Shape##_GetIncreasing_Float, void,                                                   \
    (const MEnvelopeComputerItemData& data, float* out, double start, double step, int count),           \
    (data, out, start, step, count))                                                                     \
  X(MEnvelope_Item##Shape##_GetIncreasing_Double, void,                                                  \
    (const MEnvelopeComputerItemData& data, double* out, double start, double step, int count),          \
    (data, out, start, step, count))                                                                     \
  X(MEnvelope_Item##Shape##_GetByIndices_Float, void,                                                    \
    (const MEnvelopeComputerItemData& data, float* out, const float* positions, int count),              \
    (data, out, positions, count))                                                                       \
  X(MEnvelope_Item##Shape##_GetByIndices_Double, void,                                                   \
    (const MEnvelopeComputerItemData& data, double* out, const double* positions, int count),            \
    (data, out, positions, count))

// X(name, return type, (parameters), (arguments)) for the segment kernels.
#define GLARVEX_MENVELOPE_KERNELS(X)               \
  GLARVEX_MENVELOPE_SHAPE_KERNELS_(X, Linear)      \
  GLARVEX_MENVELOPE_SHAPE_KERNELS_(X, Stairs)      \
  GLARVEX_MENVELOPE_SHAPE_KERNELS_(X, Pulses)      \
  GLARVEX_MENVELOPE_SHAPE_KERNELS_(X, Saw)         \
  GLARVEX_MENVELOPE_SHAPE_KERNELS_(X, Triangles)

// The same for the sine segments.
#define GLARVEX_MENVELOPE_SINE_KERNELS(X) GLARVEX_MENVELOPE_SHAPE_KERNELS_(X, Sines)

GLARVEX_MENVELOPE_KERNELS(GLARVEX_DECLARE_KERNEL)
GLARVEX_MENVELOPE_SINE_KERNELS(GLARVEX_DECLARE_KERNEL)
