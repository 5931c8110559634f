#pragma once
// Element-wise, ramp, mixing and conversion kernels over float and double arrays.
//
// Call every kernel through its pointer: MArray_Limit_FloatPtr(dst, src, count, 0.f, 1.f).
// Common rules:
// - [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock.
// - A count of 0 or less reads and writes nothing.
// - Arrays need no alignment. Whatever the overlap of the arrays, the result is that of the
//   plain loop from element 0 upward; a destination may be any source (in place). Only the
//   sums of squares over three or more channels need the output to be the first channel or
//   no channel at all.
// - Formulas are evaluated left to right, each operation rounded to the element type. The
//   AVX2 variants fuse a multiply with the following add (one rounding) where a kernel's
//   comment says "fused"; everywhere else both variants give the same bits.
// - The clamps give the upper limit for a NaN input in every variant.
// - Ramps: element i uses start + i·step, formed in double and rounded to float once per
//   element in the float kernels; the ramp is never clamped. Pass the previous value as
//   start and (new − previous)/count as step: the next block then starts at the new value.
#include "dsp/kernels/MKernelDispatch.h"

// X(name, return type, (parameters), (arguments)) for every element-wise kernel.
#define GLARVEX_MARRAY_ELEMENTWISE_KERNELS(X)                                                            \
  /* true if some |src[i]| >= threshold (NaN never counts); false for count <= 0 */                   \
  X(MArray_IsAboveThresholdAbs_Float, bool, (const float* src, int count, float threshold),            \
    (src, count, threshold))                                                                           \
  /* the largest |src[i]|, NaNs passed over, NaN when |src[0]| is one (the plain loop that starts  */ \
  /* from |src[0]| and keeps larger values); 0 for count <= 0 */                                       \
  X(MArray_MaxAbs_Float, float, (const float* src, int count), (src, count))                           \
  /* data[i] = -data[i] by flipping the sign bit */                                                    \
  X(MArray_NegI_Float, void, (float* data, int count), (data, count))                                  \
  /* magnitude[i] = |x|; isNegative[i] = 1 when x <= -x (negatives and both zeros), else 0 */          \
  X(MArray_IsNegAndAbs_Float, void, (char* isNegative, float* magnitude, const float* src, int count), \
    (isNegative, magnitude, src, count))                                                               \
  /* dst[i] = src[i] with its sign flipped where isNegative[i] != 0 */                                 \
  X(MArray_ApplyNeg_Float, void, (float* dst, const float* src, const char* isNegative, int count),    \
    (dst, src, isNegative, count))                                                                     \
  /* dst[i] = x - floor(x), in 0..1 inclusive (-1e-9 gives exactly 1) */                               \
  X(MArray_Mod1_Float, void, (float* dst, const float* src, int count), (dst, src, count))             \
  /* dst[i] = value - src[i] */                                                                        \
  X(MArray_SubtractFrom_Float, void, (float* dst, const float* src, int count, float value),           \
    (dst, src, count, value))                                                                          \
  /* dst[i] = max(min(x, high), low): low wins when low > high */                                      \
  X(MArray_Limit_Float, void, (float* dst, const float* src, int count, float low, float high),        \
    (dst, src, count, low, high))                                                                      \
  /* de-interleaves count values: dst0[i] = src[2i], dst1[i] = src[2i + 1] for i < count / 2 */        \
  X(MArray_Split_Float, void, (float* dst0, float* dst1, const float* src, int count),                 \
    (dst0, dst1, src, count))                                                                          \
  /* dst[i] = src[i]·factor + dst[i], fused */                                                         \
  X(MArray_MultiplyAdd_Float, void, (float* dst, const float* src, int count, float factor),           \
    (dst, src, count, factor))                                                                         \
  /* dst[i] = (src[i] + add)·mul */                                                                    \
  X(MArray_AddThenMultiply_Float, void, (float* dst, const float* src, int count, float add, float mul), \
    (dst, src, count, add, mul))                                                                       \
  /* dst[i] = max(min((src[i] + add)·mul, high), low) */                                               \
  X(MArray_AddThenMultiplyAndLimit_Float, void,                                                        \
    (float* dst, const float* src, int count, float add, float mul, float low, float high),            \
    (dst, src, count, add, mul, low, high))                                                            \
  /* dst[i] = src[i]·mul + add, fused */                                                               \
  X(MArray_MultiplyThenAdd_Float, void, (float* dst, const float* src, int count, float mul, float add), \
    (dst, src, count, mul, add))                                                                       \
  /* p = src[i]·factor; dst1[i] = p; dst0[i] = p */                                                    \
  X(MArray_Multiply2Dst_Float, void, (float* dst0, float* dst1, const float* src, int count, float factor), \
    (dst0, dst1, src, count, factor))                                                                  \
  /* p = src[i]·factor; dst0[i] += p; dst1[i] += p (not fused) */                                      \
  X(MArray_Multiply2DstAdd_Float, void,                                                                \
    (float* dst0, float* dst1, const float* src, int count, float factor), (dst0, dst1, src, count, factor)) \
  /* p = src0[i]·src1[i]; dst1[i] = p; dst0[i] = p */                                                  \
  X(MArray_MultiplyArrays2Dst_Float, void,                                                             \
    (float* dst0, float* dst1, const float* src0, const float* src1, int count), (dst0, dst1, src0, src1, count)) \
  /* p = src0[i]·src1[i]; dst0[i] += p; dst1[i] += p (not fused) */                                    \
  X(MArray_MultiplyArrays2DstAdd_Float, void,                                                          \
    (float* dst0, float* dst1, const float* src0, const float* src1, int count), (dst0, dst1, src0, src1, count)) \
  /* dst[i] = (src0[i]·factor)·src1[i] */                                                              \
  X(MArray_MultiplyArraysMul_Float, void,                                                              \
    (float* dst, const float* src0, const float* src1, int count, float factor), (dst, src0, src1, count, factor)) \
  /* dst[i] = (src0[i]·factor)·src1[i] + dst[i]; the first product rounded, the rest fused */          \
  X(MArray_MultiplyArraysMulAdd_Float, void,                                                           \
    (float* dst, const float* src0, const float* src1, int count, float factor), (dst, src0, src1, count, factor)) \
  /* dst[i] = (x·x)·x */                                                                               \
  X(MArray_Sqr3_Float, void, (float* dst, const float* src, int count), (dst, src, count))             \
  /* dst[i] = (x·x)·(x·x) */                                                                           \
  X(MArray_Sqr4_Float, void, (float* dst, const float* src, int count), (dst, src, count))             \
  /* dst[i] = sum of channels[c][i]²: one channel x0·x0; two x1·x1 + x0·x0 (AVX2: x0·x0 rounded,   \
     the rest fused); three or more: x0² into dst, then dst = xc·xc + dst per further channel in     \
     order, so dst may be channels[0] but no other channel. channelCount < 1 writes nothing. */        \
  X(MArray_SumSquares_Float, void, (float* dst, float** channels, int channelCount, int count),        \
    (dst, channels, channelCount, count))                                                              \
  /* the same sum, times factor */                                                                     \
  X(MArray_SumSquaresAndMultiply_Float, void,                                                          \
    (float* dst, float** channels, int channelCount, int count, float factor),                         \
    (dst, channels, channelCount, count, factor))                                                      \
  /* intPart[i] = x truncated toward zero, fraction[i] = x - trunc(x) (sign of x); needs          \
     |x| < 2^31, beyond that intPart is INT32_MIN */                                                   \
  X(MArray_GetIntAndFrac_Float, void, (int* intPart, float* fraction, const float* src, int count),    \
    (intPart, fraction, src, count))                                                                   \
  X(MArray_Mod1_Double, void, (double* dst, const double* src, int count), (dst, src, count))          \
  X(MArray_Limit_Double, void, (double* dst, const double* src, int count, double low, double high),   \
    (dst, src, count, low, high))                                                                      \
  X(MArray_MultiplyAdd_Double, void, (double* dst, const double* src, int count, double factor),       \
    (dst, src, count, factor))                                                                         \
  X(MArray_AddThenMultiply_Double, void,                                                               \
    (double* dst, const double* src, int count, double add, double mul), (dst, src, count, add, mul))  \
  X(MArray_MultiplyThenAdd_Double, void,                                                               \
    (double* dst, const double* src, int count, double mul, double add), (dst, src, count, mul, add))  \
  X(MArray_Sqr3_Double, void, (double* dst, const double* src, int count), (dst, src, count))          \
  X(MArray_Sqr4_Double, void, (double* dst, const double* src, int count), (dst, src, count))

// X(...) for every ramp, mixing and conversion kernel.
#define GLARVEX_MARRAY_RAMP_KERNELS(X)                                                                   \
  /* dst[i] = r(i) = float(start + i·step) */                                                          \
  X(MArray_CopyIncreasing_Float, void, (float* dst, int count, double start, double step),             \
    (dst, count, start, step))                                                                         \
  /* dst[i] = r(i)·src[i] */                                                                           \
  X(MArray_MultiplyIncreasing_Float, void, (float* dst, const float* src, int count, double start, double step), \
    (dst, src, count, start, step))                                                                    \
  /* dst[i] = r(i)·src[i] + dst[i], fused */                                                           \
  X(MArray_MultiplyAddIncreasing_Float, void,                                                          \
    (float* dst, const float* src, int count, double start, double step), (dst, src, count, start, step)) \
  /* dst[i] = r0(i)·src0[i] + r1(i)·src1[i]; the first product rounded, the second fused */            \
  X(MArray_CombineIncreasing_Float, void,                                                              \
    (float* dst, const float* src0, const float* src1, int count, double start0, double step0,         \
     double start1, double step1),                                                                     \
    (dst, src0, src1, count, start0, step0, start1, step1))                                            \
  /* dst[i] = src0[i]·gain0 + src1[i]·gain1; the first product rounded, the second fused */            \
  X(MArray_Combine_Float, void,                                                                        \
    (float* dst, const float* src0, const float* src1, int count, float gain0, float gain1),           \
    (dst, src0, src1, count, gain0, gain1))                                                            \
  /* dst[i] = dst[i]·gainDst + src[i]·gainSrc; the first product rounded, the second fused */          \
  X(MArray_CombineI_Float, void, (float* dst, const float* src, int count, float gainDst, float gainSrc), \
    (dst, src, count, gainDst, gainSrc))                                                               \
  /* dst[i] = dst[i]·gainsDst[i] + src[i]·gainsSrc[i]; first product rounded, second fused */          \
  X(MArray_CombineByArraysI_Float, void,                                                               \
    (float* dst, const float* src, int count, const float* gainsDst, const float* gainsSrc),           \
    (dst, src, count, gainsDst, gainsSrc))                                                             \
  /* dst[i] = (wet[i] - dry[i])·mix[i] + dry[i]; the difference rounded, the rest fused */             \
  X(MArray_DryWet_Float, void, (float* dst, const float* dry, const float* wet, int count, const float* mix), \
    (dst, dry, wet, count, mix))                                                                       \
  /* count complex (re, im) pairs: dst = a·conj(b): re = bi·ai + br·ar, im = br·ai − bi·ar;          \
     AVX2: br·ar and bi·ar rounded, the rest fused */                                                  \
  X(MArray_MultiplyArraysComplexConjugate_Float, void, (float* dst, const float* a, const float* b, int count), \
    (dst, a, b, count))                                                                                \
  /* dst[i] = dst[i] + src[i] */                                                                       \
  X(MArray_AddAndConvertFloat_Float, void, (float* dst, const float* src, int count), (dst, src, count)) \
  /* dst[i] = dst[i] + double(src[i]) */                                                               \
  X(MArray_AddAndConvertDouble_Float, void, (double* dst, const float* src, int count), (dst, src, count)) \
  /* dst[i] = dst[i] - double(src[i]) */                                                               \
  X(MArray_SubtractAndConvertDouble_Float, void, (double* dst, const float* src, int count),           \
    (dst, src, count))                                                                                 \
  /* dst[i] = start + i·step in double */                                                              \
  X(MArray_CopyIncreasing_Double, void, (double* dst, int count, double start, double step),           \
    (dst, count, start, step))                                                                         \
  /* count (x, y) vectors: q = y·y + x·x (AVX2: x·x rounded, the rest fused), raised to 1e-10 if     \
     smaller; dst = (x, y)/sqrt(q): a zero vector gives (0, 0) */                                      \
  X(MArray_Normalize_Double, void, (double* dst, const double* src, int count), (dst, src, count))      \
  /* count (x, y) vectors: dst = (-y, x), turned by +90 degrees */                                     \
  X(MArray_Perpendicular_Double, void, (double* dst, const double* src, int count), (dst, src, count))

// X(...) for the oversampling unpad kernels: back to the base rate by keeping the first
// sample of every group of factor samples. The source holds (count − 1)·factor + 1 samples;
// dst may be the source itself (element i reads position i·factor, which no earlier element
// wrote). Factor 1 of the store form is one block copy. A factor below 1 writes nothing. Every
// path and variant gives the same bits.
#define GLARVEX_MARRAY_UNPAD_KERNELS(X)                                                                  \
  /* dst[i] = src[i·factor] */                                                                         \
  X(MArray_Unpad_Float, void, (float* dst, const float* src, int count, int factor), (dst, src, count, factor)) \
  /* dst[i] = dst[i] + src[i·factor] */                                                                \
  X(MArray_UnpadAdd_Float, void, (float* dst, const float* src, int count, int factor),                \
    (dst, src, count, factor))

// The byte scrambler of the scrambled compressed streams, and its constants. Each byte is
// XORed with the running state s, then s = ((s + addend) mod 256) XOR mask. The sequence of
// states depends only on the starting state, so running it twice from the same state restores
// the data, and chunked calls sharing one state equal one call over the whole buffer. A
// stream starts (and restarts on reset) at the seed. Writers and readers of scrambled data
// must use these same three values.
constexpr unsigned char kMArrayCypherAddend = 0x4D;
constexpr unsigned char kMArrayCypherMask = 0xA7;
constexpr unsigned char kMArrayCypherSeed = 0x5C;

#define GLARVEX_MARRAY_CYPHER_KERNELS(X)                                                                 \
  /* scrambles count bytes in place and advances state by count steps; count <= 0 changes nothing */  \
  X(MArray_MCypher, void, (unsigned char* data, int count, unsigned char& state), (data, count, state))

GLARVEX_MARRAY_ELEMENTWISE_KERNELS(GLARVEX_DECLARE_KERNEL)
GLARVEX_MARRAY_RAMP_KERNELS(GLARVEX_DECLARE_KERNEL)
GLARVEX_MARRAY_UNPAD_KERNELS(GLARVEX_DECLARE_KERNEL)
GLARVEX_MARRAY_CYPHER_KERNELS(GLARVEX_DECLARE_KERNEL)
