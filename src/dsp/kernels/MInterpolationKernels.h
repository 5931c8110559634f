#pragma once
// Interpolation curve kernels: one MInterpolation record evaluated at a block of positions.
//
// Call every kernel through its pointer (MInterpolation_Cubic_GetIncreasing_FloatPtr(curve,
// out, start, step, count)). Common rules:
// - [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock; the
//   record is only read.
// - GetIncreasing writes out[i] = curve(start + i·step), the positions formed in double as
//   one product and one sum (fused in the AVX2 variants). GetByIndices writes
//   out[i] = curve(positions[i]); out may be positions itself. A count of 0 or less writes
//   nothing. The two-piece kinds have GetByIndices only: positions below split use first,
//   all others (split itself included) second.
// - Nothing is clamped: a polynomial is evaluated wherever it is asked.
// - Precision: the double kernels compute in double; the float Quadratic kernels round the
//   coefficients and each position to float and compute in float; every other float kernel
//   computes in double from the double record and rounds once at the store. The AVX2
//   variants fuse multiply-adds, so the last bit may differ from the Default ones.
// - Per kind:
//     Quadratic          (coeff2·x + coeff1)·x + coeff0
//     BezierQuadratic    t = sqrt(max(xCoeff2·x + rootBase, 0))·xCoeff2Inverse + paramOffset;
//                        (coeff2·t + coeff1)·t + coeff0 (isLinear is not looked at: the
//                        caller uses the Quadratic kernels for a linear record)
//     Cubic              ((coeff3·x + coeff2)·x + coeff1)·x + coeff0
//     FourthOrder        u = x + offset; (coeff1·u + coeff0) + u²·((coeff3·u + coeff2) + coeff4·u²)
//     Exponential        u = max((x + offset)·scale, 0); v = 1 − u^exponent, 0 when negative
//                        or NaN; (1 − v^inverseExponent)·range + base. u = 0 (and any
//                        position before the start) gives exactly base, u >= 1 exactly
//                        base + range. The Exponential GetIncreasing kernels write the
//                        positions into out first (start everywhere for a step below 1e-10 in
//                        magnitude) and evaluate in place. The Default variants and the
//                        two-piece kernels use the library power function; the AVX2
//                        Exponential kernels approximate it as exp(p·log(a)) on blocks of 8
//                        and 4 floats (4 and 2 doubles) and use the library for the rest.
//                        Float Exponential kernels compute in float from the record rounded
//                        to float; DoubleExponential computes in double in every kernel.
#include "dsp/MInterpolation.h"
#include "dsp/kernels/MKernelDispatch.h"

#define GLARVEX_MINTERPOLATION_INCREASING_(X, Kind)                                                      \
  X(MInterpolation_##Kind##_GetIncreasing_Float, void,                                                  \
    (const MInterpolation::Kind& curve, float* out, double start, double step, int count),              \
    (curve, out, start, step, count))                                                                   \
  X(MInterpolation_##Kind##_GetIncreasing_Double, void,                                                 \
    (const MInterpolation::Kind& curve, double* out, double start, double step, int count),             \
    (curve, out, start, step, count))

#define GLARVEX_MINTERPOLATION_BYINDICES_(X, Kind)                                                       \
  X(MInterpolation_##Kind##_GetByIndices_Float, void,                                                   \
    (const MInterpolation::Kind& curve, float* out, const float* positions, int count),                 \
    (curve, out, positions, count))                                                                     \
  X(MInterpolation_##Kind##_GetByIndices_Double, void,                                                  \
    (const MInterpolation::Kind& curve, double* out, const double* positions, int count),               \
    (curve, out, positions, count))

// X(name, return type, (parameters), (arguments)) for the polynomial and Bezier kinds.
#define GLARVEX_MINTERPOLATION_KERNELS(X)                  \
  GLARVEX_MINTERPOLATION_INCREASING_(X, Quadratic)         \
  GLARVEX_MINTERPOLATION_BYINDICES_(X, Quadratic)          \
  GLARVEX_MINTERPOLATION_INCREASING_(X, BezierQuadratic)   \
  GLARVEX_MINTERPOLATION_BYINDICES_(X, BezierQuadratic)    \
  GLARVEX_MINTERPOLATION_INCREASING_(X, Cubic)             \
  GLARVEX_MINTERPOLATION_BYINDICES_(X, Cubic)              \
  GLARVEX_MINTERPOLATION_INCREASING_(X, FourthOrder)       \
  GLARVEX_MINTERPOLATION_BYINDICES_(X, FourthOrder)        \
  GLARVEX_MINTERPOLATION_BYINDICES_(X, DoubleFourthOrder)

// The same for the power-law kinds.
#define GLARVEX_MINTERPOLATION_EXPONENTIAL_KERNELS(X)      \
  GLARVEX_MINTERPOLATION_INCREASING_(X, Exponential)       \
  GLARVEX_MINTERPOLATION_BYINDICES_(X, Exponential)        \
  GLARVEX_MINTERPOLATION_BYINDICES_(X, DoubleExponential)

GLARVEX_MINTERPOLATION_KERNELS(GLARVEX_DECLARE_KERNEL)
GLARVEX_MINTERPOLATION_EXPONENTIAL_KERNELS(GLARVEX_DECLARE_KERNEL)
