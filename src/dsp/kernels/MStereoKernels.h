#pragma once
// Panorama and stereo kernels: one stereo pair of float blocks through a 2×2 gain matrix.
//
// Call every kernel through its pointer (MArray_Panorama_FloatPtr(...)). Common rules:
// - [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock.
// - Arguments: first output, second output, first input, second input, count, then the
//   scalars, then the flag (any nonzero char counts as set), then the optional gain array.
// - A count of 0 or less writes nothing. Outputs may be the inputs themselves (in place) and
//   the two inputs may be one array (a mono source); both inputs of an element are read
//   before either output is written. Arrays overlapping at an offset are not supported.
// - With inputs L, R the outputs are L' = LL·L + RL·R and R' = RR·R + LR·L. Panorama matrix
//   for gain g and pan p: p >= 0 (also −0): LL (1 − p)·g, RL 0, RR g, LR p·g; p < 0 (also
//   NaN, which then gives NaN outputs): LL g, RL (−g)·p, RR (1 + p)·g, LR 0. Nothing is
//   clamped; a pan beyond ±1 or a negative width extends the formulas.
// - The add flag adds the result to what the outputs hold instead of overwriting them. The
//   gain array (null: gain 1) scales both inputs of element i before the matrix.
// - Ramped values: element i uses start + i·step (i = 0 .. count − 1).
// - The AVX2 variants fuse products into the sums that follow them (one rounding) and form
//   (1 ∓ p)·g as g ∓ p·g, so they may differ from the Default variant in the last bits.
// - The width compensation factor is c = 0.5/sqrt(0.5·w² + 0.5) (exact square root): two
//   uncorrelated inputs of equal power keep that power at every width.
#include "dsp/kernels/MKernelDispatch.h"

#define GLARVEX_MSTEREO_KERNELS(X)                                                                        \
  /* mid = (L + R)·0.5, side = (L − R)·0.5; identical in all variants */                               \
  X(MArray_LRtoMS_Float, void, (float* mid, float* side, const float* left, const float* right, int count), \
    (mid, side, left, right, count))                                                                    \
  /* L = mid + side, R = mid − side (no scale: LRtoMS then MStoLR restores the pair) */                 \
  X(MArray_MStoLR_Float, void, (float* left, float* right, const float* mid, const float* side, int count), \
    (left, right, mid, side, count))                                                                    \
  /* the panorama matrix of gain and pan, computed once */                                              \
  X(MArray_Panorama_Float, void,                                                                        \
    (float* outLeft, float* outRight, const float* left, const float* right, int count, float gain,     \
     float pan, char add, const float* gains),                                                          \
    (outLeft, outRight, left, right, count, gain, pan, add, gains))                                     \
  /* the matrix anew per element from the ramped gain and pan; a pan ramp crossing zero switches     \
     rows within the block */                                                                           \
  X(MArray_PanoramaIncreasing_Float, void,                                                              \
    (float* outLeft, float* outRight, const float* left, const float* right, int count,                 \
     float gainStart, float gainStep, float panStart, float panStep, char add, const float* gains),     \
    (outLeft, outRight, left, right, count, gainStart, gainStep, panStart, panStep, add, gains))        \
  /* the panorama matrix times k = (law − 1)·|pan| + 1 (law 1: plain panorama) */                       \
  X(MArray_PanoramaLaw_Float, void,                                                                     \
    (float* outLeft, float* outRight, const float* left, const float* right, int count, float gain,     \
     float pan, float law, char add, const float* gains),                                               \
    (outLeft, outRight, left, right, count, gain, pan, law, add, gains))                                \
  /* ramped gain, pan and law; each element's matrix sums are multiplied by its law factor */           \
  X(MArray_PanoramaLawIncreasing_Float, void,                                                           \
    (float* outLeft, float* outRight, const float* left, const float* right, int count,                 \
     float gainStart, float gainStep, float panStart, float panStep, float lawStart, float lawStep,     \
     char add, const float* gains),                                                                     \
    (outLeft, outRight, left, right, count, gainStart, gainStep, panStart, panStep, lawStart, lawStep,  \
     add, gains))                                                                                       \
  /* the compensated width matrix (D = c·(1 + w), X = c·(1 − w)) folded with the panorama matrix */    \
  X(MArray_PanoramaWidening_Float, void,                                                                \
    (float* outLeft, float* outRight, const float* left, const float* right, int count, float gain,     \
     float pan, float width, char add, const float* gains),                                             \
    (outLeft, outRight, left, right, count, gain, pan, width, add, gains))                              \
  /* L'' = L·D + R·X, R'' = R·D + L·X with c = 0.5 or, when compensating, the compensation factor.   \
     Width exactly 1 (or NaN) passes the data bit for bit: copies where the arrays differ, nothing    \
     in place. */                                                                                       \
  X(MArray_StereoControl_Float, void,                                                                   \
    (float* outLeft, float* outRight, const float* left, const float* right, int count, float width,    \
     char compensate),                                                                                  \
    (outLeft, outRight, left, right, count, width, compensate))                                         \
  /* the width ramped in double, no shortcut at 1. Compensated: b = 0.5/sqrt(w·w·0.5 + 0.5),          \
     D = (w + 1)·b, X = (1 − w)·b; plain: D = w·0.5 + 0.5, X = 0.5 − w·0.5; each rounded to float;    \
     L'' = R·X + L·D, R'' = R·D + L·X */                                                                \
  X(MArray_StereoControlInterpolated_Float, void,                                                       \
    (float* outLeft, float* outRight, const float* left, const float* right, int count,                 \
     double widthStart, double widthStep, char compensate),                                             \
    (outLeft, outRight, left, right, count, widthStart, widthStep, compensate))                       \
  /* Two pairs through their panorama matrices, summed: the outputs get what                         \
     MArray_Panorama_Float gives for the first pair, gain0 and pan0 (add off), then for the second    \
     pair, gain1 and pan1 (add on), to the bit, in one pass (two sounds cross-faded). The outputs     \
     must not overlap the inputs. */                                                                  \
  X(MArray_PanoramaPair_Float, void,                                                                    \
    (float* outLeft, float* outRight, const float* left0, const float* right0, const float* left1,      \
     const float* right1, int count, float gain0, float pan0, float gain1, float pan1),                 \
    (outLeft, outRight, left0, right0, left1, right1, count, gain0, pan0, gain1, pan1))

GLARVEX_MSTEREO_KERNELS(GLARVEX_DECLARE_KERNEL)
