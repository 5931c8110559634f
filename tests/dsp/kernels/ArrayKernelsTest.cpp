/*
 * Checks the array kernels in each of their variants against plain loops that state the exact
 * arithmetic, including where rounding happens. Two functions build lists of cases, each pairing a
 * kernel call with a reference loop over the same buffers and naming the buffers that may share
 * memory; a parameterized test hands every case to the cross-checker. Reference loops take a flag
 * that says whether a multiply and its add round once or twice, so the order of operations in them
 * is part of the expectation. The remaining tests call the kernels directly for each variant with
 * hand-worked values, mostly edge cases such as NaN, signed zero, odd counts and empty input.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/kernels/MArrayKernels.h"
#include "KernelCrossCheck.h"

using kernel_test::Fma;
using kernel_test::Kind;
using kernel_test::KernelCase;

using kernel_test::CaseName;
using kernel_test::ForEachVariant;

namespace {

constexpr Kind kF = Kind::Float;
constexpr Kind kD = Kind::Double;

// A comparison with NaN is false, so a NaN in the first argument yields the second: Min(NaN, 0.75)
// is 0.75. The references depend on this, and std::min would return the NaN instead, so neither
// the function nor the argument order can be swapped freely.
float Min(float a, float b) { return a < b ? a : b; }
// Returns b when either side is NaN, like Min. The value to be limited therefore goes first and
// the bound second.
float Max(float a, float b) { return a > b ? a : b; }
double Min(double a, double b) { return a < b ? a : b; }
double Max(double a, double b) { return a > b ? a : b; }
// Inverts the sign bit through copysign, so +0 becomes -0 and a NaN changes sign too. Computing 0
// - x would turn +0 into +0 and fail a bitwise comparison.
float Flip(float x) { return std::copysign(x, std::signbit(x) ? 1.0f : -1.0f); }

// Kernels that treat elements independently with constant factors, plus a few that pair or sum
// channels. In each reference p holds the buffers in the order of the kinds listed, and the pairs
// after the kinds name buffers that may be the same memory. Constants in the kernel call and in
// its reference have to be changed together.
std::vector<KernelCase> ElementwiseCases() {
  std::vector<KernelCase> cases;
  cases.push_back({"NegI_Float", {kF}, {}, true, KT_RUN(MArray_NegI_Float, fn(KT_F(0), n)),
                   [](bool, void** p, int n) { for (int i = 0; i < n; ++i) KT_F(0)[i] = Flip(KT_F(0)[i]); }});
  // Flags go to buffer 0 and magnitudes to buffer 1, which may also be the source in buffer 2.
  cases.push_back({"IsNegAndAbs_Float", {Kind::Flags, kF, kF}, {{1, 2}}, true,
                   KT_RUN(MArray_IsNegAndAbs_Float, fn(KT_C(0), KT_F(1), KT_F(2), n)), [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       // Copied before the magnitude is written, because the write may replace the
                       // source and the flag would then be taken from a value that has already
                       // lost its sign.
                       const float x = KT_F(2)[i];
                       KT_F(1)[i] = std::fabs(x);
                       // True for negative numbers and for both zeros, since 0 <= -0 holds, and
                       // false for NaN. So -2 gives 1, 0 gives 1 and 3 gives 0; x < 0 would differ
                       // on the zeros.
                       KT_C(0)[i] = x <= -x ? 1 : 0;
                     }
                   }});
  cases.push_back({"ApplyNeg_Float", {kF, kF, Kind::Flags}, {{0, 1}}, true,
                   KT_RUN(MArray_ApplyNeg_Float, fn(KT_F(0), KT_F(1), KT_C(2), n)), [](bool, void** p, int n) {
                     // Any nonzero flag flips the sign; a zero flag copies the value unchanged,
                     // even if it is negative.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = KT_C(2)[i] ? Flip(KT_F(1)[i]) : KT_F(1)[i];
                   }});
  cases.push_back({"Mod1_Float", {kF, kF}, {{0, 1}}, true, KT_RUN(MArray_Mod1_Float, fn(KT_F(0), KT_F(1), n)),
                   [](bool, void** p, int n) {
                     // Floor rounds downward, so negative input also lands at or above zero: -0.25
                     // - (-1) is 0.75. Truncation would leave -0.25.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = KT_F(1)[i] - std::floor(KT_F(1)[i]);
                   }});
  cases.push_back({"SubtractFrom_Float", {kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_SubtractFrom_Float, fn(KT_F(0), KT_F(1), n, 1.25f)),
                   [](bool, void** p, int n) { for (int i = 0; i < n; ++i) KT_F(0)[i] = 1.25f - KT_F(1)[i]; }});
  cases.push_back({"Limit_Float", {kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_Limit_Float, fn(KT_F(0), KT_F(1), n, -0.5f, 0.75f)), [](bool, void** p, int n) {
                     // The upper bound is applied first and the lower one last. That order turns a
                     // NaN into 0.75 and lets the lower bound win should the two ever cross.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Max(Min(KT_F(1)[i], 0.75f), -0.5f);
                   }});
  // Separates interleaved pairs into two outputs. Here n counts source values, not pairs.
  KernelCase split{"Split_Float", {kF, kF, kF}, {{0, 2}}, true,
                   KT_RUN(MArray_Split_Float, fn(KT_F(0), KT_F(1), KT_F(2), n)), [](bool, void** p, int n) {
                     // n / 2 drops an odd last value: n = 5 writes two elements to each output and
                     // leaves the fifth source value unused.
                     for (int i = 0; i < n / 2; ++i) {
                       // Both values are read before either write because an output may be the
                       // source. Going upward is then enough: step i writes index i, and later
                       // steps read only from 2i + 2 on.
                       const float a = KT_F(2)[2 * i], b = KT_F(2)[2 * i + 1];
                       KT_F(0)[i] = a;
                       KT_F(1)[i] = b;
                     }
                   }};
  cases.push_back(split);
  // push_back stored a copy, so changing the name and the shared pair here makes a second case and
  // leaves the first as it was.
  split.name = "Split_Float second output in place";
  split.aliases = {{1, 2}};
  cases.push_back(split);
  cases.push_back({"MultiplyAdd_Float", {kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_MultiplyAdd_Float, fn(KT_F(0), KT_F(1), n, 0.3f)), [](bool f, void** p, int n) {
                     // Accumulates into buffer 0. With the flag set the product enters the sum
                     // unrounded; otherwise product and sum are rounded separately.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Fma(f, KT_F(1)[i], 0.3f, KT_F(0)[i]);
                   }});
  // The addition comes first, so there is no product to fuse into it and the reference ignores the
  // flag.
  cases.push_back({"AddThenMultiply_Float", {kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_AddThenMultiply_Float, fn(KT_F(0), KT_F(1), n, 0.7f, 1.3f)),
                   [](bool, void** p, int n) { for (int i = 0; i < n; ++i) KT_F(0)[i] = (KT_F(1)[i] + 0.7f) * 1.3f; }});
  cases.push_back({"AddThenMultiplyAndLimit_Float", {kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_AddThenMultiplyAndLimit_Float, fn(KT_F(0), KT_F(1), n, 0.7f, 0.3f, 0.0f, 1.0f)),
                   [](bool, void** p, int n) {
                     // Same bound order as in Limit, applied after the scaling, so a NaN that
                     // passes through the arithmetic ends at 1.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Max(Min((KT_F(1)[i] + 0.7f) * 0.3f, 1.0f), 0.0f);
                   }});
  cases.push_back({"MultiplyThenAdd_Float", {kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_MultiplyThenAdd_Float, fn(KT_F(0), KT_F(1), n, 0.3f, 0.1f)),
                   [](bool f, void** p, int n) { for (int i = 0; i < n; ++i) KT_F(0)[i] = Fma(f, KT_F(1)[i], 0.3f, 0.1f); }});
  cases.push_back({"Multiply2Dst_Float", {kF, kF, kF}, {{0, 2}}, true,
                   KT_RUN(MArray_Multiply2Dst_Float, fn(KT_F(0), KT_F(1), KT_F(2), n, 0.3f)), [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       const float v = KT_F(2)[i] * 0.3f;
                       KT_F(1)[i] = v;
                       KT_F(0)[i] = v;
                     }
                   }});
  // The shared pair is the two destinations, not a destination and the source.
  cases.push_back({"Multiply2DstAdd_Float", {kF, kF, kF}, {{1, 0}}, true,
                   KT_RUN(MArray_Multiply2DstAdd_Float, fn(KT_F(0), KT_F(1), KT_F(2), n, 0.3f)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       // The product is rounded once here and then added to both outputs, so no
                       // variant may fuse this multiply with the adds.
                       const float v = KT_F(2)[i] * 0.3f;
                       KT_F(0)[i] = KT_F(0)[i] + v;
                       // Reads its output again after the line above has written. If both outputs
                       // are the same memory the element gains the product twice: 1 with a product
                       // of 0.6 becomes 1.6, then 2.2.
                       KT_F(1)[i] = KT_F(1)[i] + v;
                     }
                   }});
  cases.push_back({"MultiplyArrays2Dst_Float", {kF, kF, kF, kF}, {{1, 3}}, true,
                   KT_RUN(MArray_MultiplyArrays2Dst_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       // Kept in a local because buffer 1 may be the factor in buffer 3.
                       // Multiplying again after the first write would use the result as a factor:
                       // 2 * 3 gives 6, then 2 * 6 gives 12.
                       const float v = KT_F(2)[i] * KT_F(3)[i];
                       KT_F(1)[i] = v;
                       KT_F(0)[i] = v;
                     }
                   }});
  cases.push_back({"MultiplyArrays2DstAdd_Float", {kF, kF, kF, kF}, {{0, 2}}, true,
                   KT_RUN(MArray_MultiplyArrays2DstAdd_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       // Taken before the writes, since buffer 0 may be the factor in buffer 2 and
                       // the second output still needs the original product.
                       const float v = KT_F(2)[i] * KT_F(3)[i];
                       KT_F(0)[i] = KT_F(0)[i] + v;
                       KT_F(1)[i] = KT_F(1)[i] + v;
                     }
                   }});
  cases.push_back({"MultiplyArraysMul_Float", {kF, kF, kF}, {{0, 2}}, true,
                   KT_RUN(MArray_MultiplyArraysMul_Float, fn(KT_F(0), KT_F(1), KT_F(2), n, 0.3f)),
                   [](bool, void** p, int n) {
                     // The scale goes onto the first factor before the second factor is applied.
                     // Another grouping can round differently in the last bit.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = (KT_F(1)[i] * 0.3f) * KT_F(2)[i];
                   }});
  cases.push_back({"MultiplyArraysMulAdd_Float", {kF, kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_MultiplyArraysMulAdd_Float, fn(KT_F(0), KT_F(1), KT_F(2), n, 0.3f)),
                   [](bool f, void** p, int n) {
                     // Only the last multiply fuses with the add; the scaled first factor is
                     // rounded on its own beforehand.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Fma(f, KT_F(1)[i] * 0.3f, KT_F(2)[i], KT_F(0)[i]);
                   }});
  cases.push_back({"Sqr3_Float", {kF, kF}, {{0, 1}}, true, KT_RUN(MArray_Sqr3_Float, fn(KT_F(0), KT_F(1), n)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) { const float x = KT_F(1)[i]; KT_F(0)[i] = (x * x) * x; }
                   }});
  cases.push_back({"Sqr4_Float", {kF, kF}, {{0, 1}}, true, KT_RUN(MArray_Sqr4_Float, fn(KT_F(0), KT_F(1), n)),
                   [](bool, void** p, int n) {
                     // Squares the rounded square, so 3 goes to 9 and then 81. Multiplying by x
                     // three times would round at other points.
                     for (int i = 0; i < n; ++i) { const float x = KT_F(1)[i]; KT_F(0)[i] = (x * x) * (x * x); }
                   }});
  // The kernel takes an array of channel pointers, so the call first builds one from the case's
  // buffers.
  cases.push_back({"SumSquares_Float 1 channel", {kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_SumSquares_Float, float* ch[] = {KT_F(1)}; fn(KT_F(0), ch, 1, n)),
                   [](bool, void** p, int n) { for (int i = 0; i < n; ++i) KT_F(0)[i] = KT_F(1)[i] * KT_F(1)[i]; }});
  // KT_COMMA stands for the comma in the initializer, because braces do not stop the preprocessor
  // from splitting macro arguments at a comma.
  cases.push_back({"SumSquares_Float 2 channels", {kF, kF, kF}, {{0, 2}}, true,
                   KT_RUN(MArray_SumSquares_Float, float* ch[] = {KT_F(1) KT_COMMA KT_F(2)}; fn(KT_F(0), ch, 2, n)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       const float a = KT_F(1)[i], b = KT_F(2)[i];
                       // The first channel's square is rounded by itself and only the second one
                       // is fused into the sum. Swapping a and b would keep the mathematical value
                       // but could change the last bit.
                       KT_F(0)[i] = Fma(f, b, b, a * a);
                     }
                   }});
  cases.push_back({"SumSquaresAndMultiply_Float 2 channels", {kF, kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_SumSquaresAndMultiply_Float,
                          float* ch[] = {KT_F(1) KT_COMMA KT_F(2)}; fn(KT_F(0), ch, 2, n, 0.5f)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       const float a = KT_F(1)[i], b = KT_F(2)[i];
                       // The factor is applied to the finished sum as a separate rounding step:
                       // channels 1 and 2 give 5, then 2.5.
                       KT_F(0)[i] = Fma(f, b, b, a * a) * 0.5f;
                     }
                   }});
  // Unlike the two-channel case, this reference ignores the fusing flag: each square is rounded
  // before it is added, in channel order, and the scale comes last.
  cases.push_back({"SumSquaresAndMultiply_Float 3 channels", {kF, kF, kF, kF}, {{0, 1}}, false,
                   KT_RUN(MArray_SumSquaresAndMultiply_Float,
                          float* ch[] = {KT_F(1) KT_COMMA KT_F(2) KT_COMMA KT_F(3)}; fn(KT_F(0), ch, 3, n, 0.5f)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       float sum = KT_F(1)[i] * KT_F(1)[i];
                       const float b = KT_F(2)[i] * KT_F(2)[i];
                       sum = b + sum;
                       const float c = KT_F(3)[i] * KT_F(3)[i];
                       sum = c + sum;
                       KT_F(0)[i] = sum * 0.5f;
                     }
                   }});
  cases.push_back({"GetIntAndFrac_Float", {Kind::Int, kF, kF}, {{1, 2}}, true,
                   KT_RUN(MArray_GetIntAndFrac_Float, fn(KT_I(0), KT_F(1), KT_F(2), n)), [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       const float x = KT_F(2)[i];
                       // Conversion to int truncates toward zero, so -1.25 splits into -1 and
                       // -0.25. The fraction keeps the sign of the input, unlike the result of
                       // Mod1.
                       const int whole = int(x);
                       KT_I(0)[i] = whole;
                       KT_F(1)[i] = x - float(whole);
                     }
                   }});
  cases.push_back({"Mod1_Double", {kD, kD}, {{0, 1}}, true, KT_RUN(MArray_Mod1_Double, fn(KT_D(0), KT_D(1), n)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_D(0)[i] = KT_D(1)[i] - std::floor(KT_D(1)[i]);
                   }});
  cases.push_back({"Limit_Double", {kD, kD}, {{0, 1}}, true,
                   KT_RUN(MArray_Limit_Double, fn(KT_D(0), KT_D(1), n, -0.5, 0.75)), [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_D(0)[i] = Max(Min(KT_D(1)[i], 0.75), -0.5);
                   }});
  // The double cases pass double constants. Writing 0.3f here would widen a value already rounded
  // to float and no longer match the kernel's factor.
  cases.push_back({"MultiplyAdd_Double", {kD, kD}, {{0, 1}}, true,
                   KT_RUN(MArray_MultiplyAdd_Double, fn(KT_D(0), KT_D(1), n, 0.3)), [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_D(0)[i] = Fma(f, KT_D(1)[i], 0.3, KT_D(0)[i]);
                   }});
  cases.push_back({"AddThenMultiply_Double", {kD, kD}, {{0, 1}}, true,
                   KT_RUN(MArray_AddThenMultiply_Double, fn(KT_D(0), KT_D(1), n, 0.7, 1.3)),
                   [](bool, void** p, int n) { for (int i = 0; i < n; ++i) KT_D(0)[i] = (KT_D(1)[i] + 0.7) * 1.3; }});
  cases.push_back({"MultiplyThenAdd_Double", {kD, kD}, {{0, 1}}, true,
                   KT_RUN(MArray_MultiplyThenAdd_Double, fn(KT_D(0), KT_D(1), n, 0.3, 0.1)),
                   [](bool f, void** p, int n) { for (int i = 0; i < n; ++i) KT_D(0)[i] = Fma(f, KT_D(1)[i], 0.3, 0.1); }});
  cases.push_back({"Sqr3_Double", {kD, kD}, {{0, 1}}, true, KT_RUN(MArray_Sqr3_Double, fn(KT_D(0), KT_D(1), n)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) { const double x = KT_D(1)[i]; KT_D(0)[i] = (x * x) * x; }
                   }});
  cases.push_back({"Sqr4_Double", {kD, kD}, {{0, 1}}, true, KT_RUN(MArray_Sqr4_Double, fn(KT_D(0), KT_D(1), n)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) { const double x = KT_D(1)[i]; KT_D(0)[i] = (x * x) * (x * x); }
                   }});
  return cases;
}

// start + i·step in double, per element.
double Ramp(double start, double step, int i) { return start + double(i) * step; }

// Kernels with a gain that moves linearly over the block, then blends of two signals, conversions
// and operations on pairs. Ramp values are computed from the index instead of by repeated adding,
// so errors do not build up along the block.
std::vector<KernelCase> RampCases() {
  std::vector<KernelCase> cases;
  cases.push_back({"CopyIncreasing_Float", {kF}, {}, true,
                   KT_RUN(MArray_CopyIncreasing_Float, fn(KT_F(0), n, 0.25, 1.0 / 3.0)), [](bool, void** p, int n) {
                     // The ramp runs in double and is rounded to float once at the end: i = 3
                     // gives 0.25 + 3 * (1/3), about 1.25.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = float(Ramp(0.25, 1.0 / 3.0, i));
                   }});
  cases.push_back({"MultiplyIncreasing_Float", {kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_MultiplyIncreasing_Float, fn(KT_F(0), KT_F(1), n, 1.0, -0.01)),
                   [](bool, void** p, int n) {
                     // The gain is narrowed to float before the multiply, so the product itself is
                     // a float operation. Multiplying in double and narrowing afterwards could
                     // differ in the last bit.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = float(Ramp(1.0, -0.01, i)) * KT_F(1)[i];
                   }});
  cases.push_back({"MultiplyAddIncreasing_Float", {kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_MultiplyAddIncreasing_Float, fn(KT_F(0), KT_F(1), n, 0.1, 0.003)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Fma(f, float(Ramp(0.1, 0.003, i)), KT_F(1)[i], KT_F(0)[i]);
                   }});
  cases.push_back({"CombineIncreasing_Float", {kF, kF, kF}, {{0, 2}}, true,
                   KT_RUN(MArray_CombineIncreasing_Float, fn(KT_F(0), KT_F(1), KT_F(2), n, 1.0, -0.001, 0.0, 0.001)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       // A crossfade: at i = 10 the gains are 0.99 and 0.01. The first product is
                       // rounded alone and the second is fused onto it, so the two sides are not
                       // interchangeable.
                       const float first = float(Ramp(1.0, -0.001, i)) * KT_F(1)[i];
                       KT_F(0)[i] = Fma(f, float(Ramp(0.0, 0.001, i)), KT_F(2)[i], first);
                     }
                   }});
  cases.push_back({"Combine_Float", {kF, kF, kF}, {{0, 1}}, true,
                   KT_RUN(MArray_Combine_Float, fn(KT_F(0), KT_F(1), KT_F(2), n, 0.3f, 0.7f)),
                   [](bool f, void** p, int n) {
                     // As in the crossfade, the second input carries the fused product and the
                     // first is scaled and rounded beforehand.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Fma(f, KT_F(2)[i], 0.7f, KT_F(1)[i] * 0.3f);
                   }});
  cases.push_back({"CombineI_Float", {kF, kF}, {{1, 0}}, true,
                   KT_RUN(MArray_CombineI_Float, fn(KT_F(0), KT_F(1), n, 0.3f, 0.7f)), [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Fma(f, KT_F(1)[i], 0.7f, KT_F(0)[i] * 0.3f);
                   }});
  // Buffer 2, the gain for the destination, may be the destination itself; the first product is
  // then the square of the old value.
  cases.push_back({"CombineByArraysI_Float", {kF, kF, kF, kF}, {{2, 0}}, true,
                   KT_RUN(MArray_CombineByArraysI_Float, fn(KT_F(0), KT_F(1), n, KT_F(2), KT_F(3))),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i)
                       KT_F(0)[i] = Fma(f, KT_F(1)[i], KT_F(3)[i], KT_F(0)[i] * KT_F(2)[i]);
                   }});
  cases.push_back({"DryWet_Float", {kF, kF, kF, kF}, {{0, 2}}, true,
                   KT_RUN(MArray_DryWet_Float, fn(KT_F(0), KT_F(1), KT_F(2), n, KT_F(3))), [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       // Written as dry + (wet - dry) * mix, so a mix of 0 returns dry exactly.
                       // Dry 2, wet 6 and mix 0.25 give 2 + 4 * 0.25 = 3.
                       const float dry = KT_F(1)[i];
                       KT_F(0)[i] = Fma(f, KT_F(2)[i] - dry, KT_F(3)[i], dry);
                     }
                   }});
  KernelCase complex{"MultiplyArraysComplexConjugate_Float", {kF, kF, kF}, {{0, 1}}, true,
                     KT_RUN(MArray_MultiplyArraysComplexConjugate_Float, fn(KT_F(0), KT_F(1), KT_F(2), n)),
                     [](bool f, void** p, int n) {
                       for (int i = 0; i < n; ++i) {
                         // All four parts are loaded before anything is stored, because the result
                         // may overwrite the first factor and the imaginary part still needs the
                         // old real part.
                         const float ar = KT_F(1)[2 * i], ai = KT_F(1)[2 * i + 1];
                         const float br = KT_F(2)[2 * i], bi = KT_F(2)[2 * i + 1];
                         // The first factor times the conjugate of the second: (1 + 2i) and (3 +
                         // 4i) give 3 + 8 = 11 here and 6 - 4 = 2 below. When fusing, bi * ai
                         // stays exact and br * ar is rounded first.
                         const float re = f ? std::fma(bi, ai, br * ar) : bi * ai + br * ar;
                         // br·ai − bi·ar, written as a sum with the negated product (same value; only the
                         // sign of a NaN made from exploding overlapped data could differ)
                         const float im = f ? std::fma(br, ai, -(bi * ar)) : br * ai + -(bi * ar);
                         KT_F(0)[2 * i] = re;
                         KT_F(0)[2 * i + 1] = im;
                       }
                     }};
  // One count is a complex number made of two floats, so n counts cover 2n elements of each
  // buffer.
  complex.elementsPerCount = 2;
  cases.push_back(complex);
  cases.push_back({"AddAndConvertFloat_Float", {kF, kF}, {{1, 0}}, true,
                   KT_RUN(MArray_AddAndConvertFloat_Float, fn(KT_F(0), KT_F(1), n)),
                   [](bool, void** p, int n) { for (int i = 0; i < n; ++i) KT_F(0)[i] = KT_F(0)[i] + KT_F(1)[i]; }});
  // Each float is widened to double, which is exact, before the double addition. No shared pair is
  // listed: the two buffers have elements of different sizes.
  cases.push_back({"AddAndConvertDouble_Float", {kD, kF}, {}, true,
                   KT_RUN(MArray_AddAndConvertDouble_Float, fn(KT_D(0), KT_F(1), n)),
                   [](bool, void** p, int n) { for (int i = 0; i < n; ++i) KT_D(0)[i] = KT_D(0)[i] + double(KT_F(1)[i]); }});
  cases.push_back({"SubtractAndConvertDouble_Float", {kD, kF}, {}, true,
                   KT_RUN(MArray_SubtractAndConvertDouble_Float, fn(KT_D(0), KT_F(1), n)),
                   [](bool, void** p, int n) { for (int i = 0; i < n; ++i) KT_D(0)[i] = KT_D(0)[i] - double(KT_F(1)[i]); }});
  cases.push_back({"CopyIncreasing_Double", {kD}, {}, true,
                   KT_RUN(MArray_CopyIncreasing_Double, fn(KT_D(0), n, -2.0, 0.1)),
                   [](bool, void** p, int n) { for (int i = 0; i < n; ++i) KT_D(0)[i] = Ramp(-2.0, 0.1, i); }});
  KernelCase normalize{"Normalize_Double", {kD, kD}, {{0, 1}}, true,
                       KT_RUN(MArray_Normalize_Double, fn(KT_D(0), KT_D(1), n)), [](bool f, void** p, int n) {
                         for (int i = 0; i < n; ++i) {
                           const double x = KT_D(1)[2 * i], y = KT_D(1)[2 * i + 1];
                           // The squared length has the y product fused onto the rounded x square,
                           // matching the order used for two channels above.
                           double q = Fma(f, y, y, x * x);
                           // Keeps the division finite: a zero vector gives k = 1e5 and stays zero
                           // instead of becoming NaN. Vectors shorter than 1e-5 are scaled by that
                           // same factor and so come out shorter than unit length.
                           if (q < 1e-10) q = 1e-10;
                           const double k = 1.0 / std::sqrt(q);
                           KT_D(0)[2 * i] = x * k;
                           KT_D(0)[2 * i + 1] = y * k;
                         }
                       }};
  normalize.elementsPerCount = 2;
  cases.push_back(normalize);
  KernelCase perpendicular{"Perpendicular_Double", {kD, kD}, {{0, 1}}, true,
                           KT_RUN(MArray_Perpendicular_Double, fn(KT_D(0), KT_D(1), n)), [](bool, void** p, int n) {
                             for (int i = 0; i < n; ++i) {
                               const double x = KT_D(1)[2 * i], y = KT_D(1)[2 * i + 1];
                               // A quarter turn: (3, 4) becomes (-4, 3). Both inputs were read
                               // first, since the turn may happen in place.
                               KT_D(0)[2 * i] = -y;
                               KT_D(0)[2 * i + 1] = x;
                             }
                           }};
  perpendicular.elementsPerCount = 2;
  cases.push_back(perpendicular);
  return cases;
}

// Carries only the case as its parameter; the buffers and the comparison are the cross-checker's
// work.
class ArrayKernelVariants : public ::testing::TestWithParam<KernelCase> {};

TEST_P(ArrayKernelVariants, MatchThePlainLoopBitForBit) {
  kernel_test::CrossChecker(GetParam()).Run(kernel_test::StandardCounts());
}

// The lists are expanded into one test per case, so a kernel added to either list is covered
// without further registration.
INSTANTIATE_TEST_SUITE_P(Elementwise, ArrayKernelVariants, ::testing::ValuesIn(ElementwiseCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Ramps, ArrayKernelVariants, ::testing::ValuesIn(RampCases()), CaseName);

TEST(ArrayKernels, LimitAndMod1KeyValues) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    const float in[] = {-0.5f, 0.25f, 1.5f, 2.5f, -0.25f, -3.0f, -1e-9f, 0.0f, 0.999f};
    // Nine elements make one pack of eight or two of four plus a single leftover, so both the pack
    // code and the tail are exercised.
    constexpr int n = 9;
    float out[n];
    KT_VARIANT(MArray_Limit_Float)(out, in, 3, 0.0f, 1.0f);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.25f);
    EXPECT_EQ(out[2], 1.0f);
    KT_VARIANT(MArray_Limit_Float)(out, in, n, 1.0f, 0.0f);  // low above high: low wins
    for (float x : out) EXPECT_EQ(x, 1.0f);
    // A NaN gets the upper limit in every step width of every variant.
    const float nans[n] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    KT_VARIANT(MArray_Limit_Float)(out, nans, n, -1.0f, 0.5f);
    for (float x : out) EXPECT_EQ(x, 0.5f);
    // Adding and multiplying leave a NaN as NaN, so it reaches the limit step and must come out as
    // the upper bound there too.
    KT_VARIANT(MArray_AddThenMultiplyAndLimit_Float)(out, nans, n, 1.0f, 2.0f, -1.0f, 0.5f);
    for (float x : out) EXPECT_EQ(x, 0.5f);
    KT_VARIANT(MArray_Mod1_Float)(out, in, n);
    // The result can be exactly 1: -1e-9 + 1 is closer to 1 than to the next smaller float. Code
    // that uses the result as an index factor can't assume it stays below 1.
    const float mod1[] = {0.5f, 0.25f, 0.5f, 0.5f, 0.75f, 0.0f, 1.0f, 0.0f, 0.999f};
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], mod1[i]) << i;
  });
}

TEST(ArrayKernels, MultiplyAddFusesOnlyInTheAvx2Variants) {
  // The exact square is 1 + 2^-11 + 2^-24. The last term is half a float step at this size, and
  // the tie rounds to even, which drops it.
  const float x = 1.0f + std::ldexp(1.0f, -12);
  ForEachVariant([x](int v, const char* name) {
    // Starting at -1 cancels the leading 1 of the product, so what is left shows directly whether
    // the 2^-24 term survived.
    std::vector<float> src(19, x), dst(19, -1.0f);
    KT_VARIANT(MArray_MultiplyAdd_Float)(dst.data(), src.data(), 19, x);
    // Variant 0 rounds the product before adding and ends at 2^-11; the others must keep the extra
    // 2^-24. The 19 elements include a remainder after packs of four or eight, so the tail has to
    // round like the packs.
    const float expected = v == 0 ? std::ldexp(1.0f, -11) : std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24);
    for (float d : dst) EXPECT_EQ(d, expected) << name;
  });
}

TEST(ArrayKernels, ThresholdScanAndSignSplit) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    std::vector<float> block(37, 0.0f);
    EXPECT_FALSE(KT_VARIANT(MArray_IsAboveThresholdAbs_Float)(block.data(), 37, 1e-8f));
    block[35] = -2e-8f;
    EXPECT_TRUE(KT_VARIANT(MArray_IsAboveThresholdAbs_Float)(block.data(), 37, 1e-8f));
    // A count of 35 ends just before the only nonzero element at index 35, so a true result would
    // mean reading past the end.
    EXPECT_FALSE(KT_VARIANT(MArray_IsAboveThresholdAbs_Float)(block.data(), 35, 1e-8f));
    EXPECT_FALSE(KT_VARIANT(MArray_IsAboveThresholdAbs_Float)(block.data(), -1, 0.0f));
    // A magnitude equal to the threshold counts as above it.
    block[3] = 1e-8f;
    EXPECT_TRUE(KT_VARIANT(MArray_IsAboveThresholdAbs_Float)(block.data(), 4, 1e-8f));
    std::vector<float> nans(20, std::numeric_limits<float>::quiet_NaN());
    // NaN fails the comparison and so does not trigger the scan.
    EXPECT_FALSE(KT_VARIANT(MArray_IsAboveThresholdAbs_Float)(nans.data(), 20, 1e-8f));

    const float signed_[] = {-2.0f, 0.0f, 3.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()};
    float magnitude[5];
    char negative[5];
    KT_VARIANT(MArray_IsNegAndAbs_Float)(negative, magnitude, signed_, 5);
    EXPECT_EQ(magnitude[0], 2.0f);
    EXPECT_EQ(magnitude[2], 3.0f);
    // Both zeros are flagged as negative and the NaN is not, as x <= -x decides.
    const char expectedFlags[] = {1, 1, 0, 1, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(negative[i], expectedFlags[i]) << i;
    const float values[] = {4.0f, 5.0f, 6.0f};
    float applied[3];
    // Uses the flags just produced. The second value flips to -5 because its flag came from a
    // zero, so splitting and reapplying signs turns +0 into -0.
    KT_VARIANT(MArray_ApplyNeg_Float)(applied, values, negative, 3);
    EXPECT_EQ(applied[0], -4.0f);
    EXPECT_EQ(applied[1], -5.0f);
    EXPECT_EQ(applied[2], 6.0f);
  });
}

// The largest magnitude, as the plain loop finds it from element 0 upward: every length
// around the pack widths, the peak at every position, NaNs at the start and elsewhere.
TEST(ArrayKernels, LargestMagnitudeMatchesThePlainLoop) {
  const auto plain = [](const float* a, int n) {
    // Returns before touching the array, which is why the kernel may be given a null pointer with
    // a count of zero or less.
    if (n <= 0) return 0.0f;
    // Seeding with element 0 makes a NaN there stick, since no later value compares greater than
    // it. A NaN elsewhere fails the comparison and is skipped.
    float largest = std::fabs(a[0]);
    for (int i = 1; i < n; ++i)
      if (std::fabs(a[i]) > largest) largest = std::fabs(a[i]);
    return largest;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(KT_VARIANT(MArray_MaxAbs_Float)(nullptr, 0), 0.0f);
    EXPECT_EQ(KT_VARIANT(MArray_MaxAbs_Float)(nullptr, -3), 0.0f);
    // Up to two passes of the four running maxima of the widest variant and its tail.
    for (int n = 1; n <= 72; ++n) {
      std::vector<float> a(static_cast<size_t>(n));
      // The background stays within 0.25, so the 3.5 placed below is the clear maximum wherever it
      // sits. Its sign alternates with the position to show that magnitudes are compared.
      for (int i = 0; i < n; ++i) a[static_cast<size_t>(i)] = 0.25f * std::sin(0.7f * i);
      for (int peak = 0; peak < n; ++peak) {
        std::vector<float> b = a;
        b[static_cast<size_t>(peak)] = peak % 2 ? -3.5f : 3.5f;
        ASSERT_EQ(KT_VARIANT(MArray_MaxAbs_Float)(b.data(), n), plain(b.data(), n)) << n << " " << peak;
        // A NaN in another running maximum's lanes is passed over.
        if (n > 1) b[static_cast<size_t>(1 + (peak + n / 2) % (n - 1))] = nan;
        // The NaN's index runs from 1 to n - 1 and never hits element 0, where it would decide the
        // result: n = 16 with the peak at 3 puts it at 12. For n from 2 to 4 it can replace the
        // peak itself, and both sides then find the background maximum.
        ASSERT_EQ(KT_VARIANT(MArray_MaxAbs_Float)(b.data(), n), plain(b.data(), n)) << n << " " << peak << " NaN";
      }
      // The magnitude of -0 is +0, so the sign is checked separately; EXPECT_EQ treats both zeros
      // as equal.
      std::vector<float> zeros(static_cast<size_t>(n), -0.0f);
      const float z = KT_VARIANT(MArray_MaxAbs_Float)(zeros.data(), n);
      EXPECT_EQ(z, 0.0f);
      EXPECT_FALSE(std::signbit(z)) << n;
      std::vector<float> b = a;
      if (n > 1) {
        // Puts a NaN in the last element, where the tail handling of most lengths ends.
        b[static_cast<size_t>(n - 1)] = nan;
        EXPECT_EQ(KT_VARIANT(MArray_MaxAbs_Float)(b.data(), n), plain(b.data(), n)) << n;
      }
      // A NaN in element 0 must survive to the result, with its sign bit set and whether or not
      // another NaN follows.
      b[0] = -nan;
      EXPECT_TRUE(std::isnan(KT_VARIANT(MArray_MaxAbs_Float)(b.data(), n))) << n;
    }
  });
}

TEST(ArrayKernels, IntegerAndFractionParts) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    // The first four values repeat, so the pack code sees them in several lanes and the ninth
    // value falls to the tail.
    float data[] = {2.75f, -1.25f, -0.5f, 7.0f, 2.75f, -1.25f, -0.5f, 7.0f, 3.5f};
    int whole[9];
    KT_VARIANT(MArray_GetIntAndFrac_Float)(whole, data, data, 9);  // in place on the fractions
    const int wholeExpected[] = {2, -1, 0, 7, 2, -1, 0, 7, 3};
    const float fracExpected[] = {0.75f, -0.25f, -0.5f, 0.0f, 0.75f, -0.25f, -0.5f, 0.0f, 0.5f};
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(whole[i], wholeExpected[i]) << i;
      EXPECT_EQ(data[i], fracExpected[i]) << i;
    }
  });
}

TEST(ArrayKernels, SumsOfSquaresOverOneTwoAndThreeChannels) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    std::vector<float> a(11, 1.0f), b(11, 2.0f), c(11, 3.0f), out(11);
    float* channels[] = {a.data(), b.data(), c.data()};
    for (int count = 1; count <= 3; ++count) {
      KT_VARIANT(MArray_SumSquares_Float)(out.data(), channels, count, 11);
      // The channels are filled with 1, 2 and 3, so the sums are 1, 1 + 4 = 5 and 1 + 4 + 9 = 14.
      const float expected = count == 1 ? 1.0f : count == 2 ? 5.0f : 14.0f;
      for (float x : out) EXPECT_EQ(x, expected);
    }
    // Has to come after the loop because it overwrites the first channel. A result of 14 shows
    // that the channel was read before its sum was stored.
    KT_VARIANT(MArray_SumSquares_Float)(a.data(), channels, 3, 11);  // output = first channel
    for (float x : a) EXPECT_EQ(x, 14.0f);
  });
}

TEST(ArrayKernels, SplitIgnoresAnOddLastValue) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    const float src[] = {1, 2, 3, 4, 5};
    float left[3] = {-1, -1, -1}, right[3] = {-1, -1, -1};
    // Five values hold two pairs, so index 2 of both outputs must keep its -1.
    KT_VARIANT(MArray_Split_Float)(left, right, src, 5);
    EXPECT_EQ(left[0], 1);
    EXPECT_EQ(right[1], 4);
    EXPECT_EQ(left[2], -1);
    EXPECT_EQ(right[2], -1);
    // A single value holds no pair and nothing is written: left[0] stays 1 rather than becoming 5.
    KT_VARIANT(MArray_Split_Float)(left, right, src + 4, 1);
    EXPECT_EQ(left[0], 1);
  });
}

TEST(ArrayKernels, RampsRunInDoubleAndStopOneStepShort) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    float ramp[6] = {9, 9, 9, 9, 9, 9};
    // Four steps give 0, 0.25, 0.5 and 0.75; the end value 1 is not reached, and the next block
    // would start there. The 9 after them guards against writing too far.
    KT_VARIANT(MArray_CopyIncreasing_Float)(ramp, 4, 0.0, 0.25);
    EXPECT_EQ(ramp[3], 0.75f);
    EXPECT_EQ(ramp[4], 9.0f);
    std::vector<float> fine(10001);
    // A step of 1e-9 is far below the spacing of floats near 1, so a sum kept in float would never
    // move. In double, 10000 steps reach 1.00001.
    KT_VARIANT(MArray_CopyIncreasing_Float)(fine.data(), 10001, 1.0, 1e-9);
    EXPECT_EQ(fine[10000], 1.00001f);
    const float ones[] = {1, 1, 1, 1};
    float scaled[4];
    KT_VARIANT(MArray_MultiplyIncreasing_Float)(scaled, ones, 4, 1.0, -0.5);
    EXPECT_EQ(scaled[3], -0.5f);
  });
}

TEST(ArrayKernels, ComplexConjugateNormalsAndConversions) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    const float a[] = {3, 4, 1, 2};
    const float b[] = {3, 4, 3, 4};
    float product[4];
    // A number times its own conjugate is its squared length, 9 + 16 = 25, with no imaginary part.
    KT_VARIANT(MArray_MultiplyArraysComplexConjugate_Float)(product, a, b, 2);
    EXPECT_EQ(product[0], 25.0f);
    EXPECT_EQ(product[1], 0.0f);
    EXPECT_EQ(product[2], 11.0f);
    EXPECT_EQ(product[3], 2.0f);

    double vectors[] = {3, 4, 1e-6, 0, 0, 0};
    // Three pairs in place: an ordinary vector, one below the length floor and a zero one. The
    // second has its squared length raised from 1e-12 to 1e-10, so 1e-6 * 1e5 gives 0.1 instead of
    // 1.
    KT_VARIANT(MArray_Normalize_Double)(vectors, vectors, 3);
    EXPECT_NEAR(vectors[0], 0.6, 2e-16);
    EXPECT_NEAR(vectors[1], 0.8, 2e-16);
    EXPECT_NEAR(vectors[2], 0.1, 3e-17);
    EXPECT_EQ(vectors[4], 0.0);
    EXPECT_EQ(vectors[5], 0.0);
    double turned[] = {3, 4};
    KT_VARIANT(MArray_Perpendicular_Double)(turned, turned, 1);
    EXPECT_EQ(turned[0], -4.0);
    EXPECT_EQ(turned[1], 3.0);

    double sum = 0.0;
    const float tenth = 0.1f;
    KT_VARIANT(MArray_AddAndConvertDouble_Float)(&sum, &tenth, 1);
    // The expected digits are those of 0.1f widened to double, not of the double 0.1.
    EXPECT_EQ(sum, 0.10000000149011612);
  });
}

TEST(ArrayKernels, DryWetEndsGiveDryAndWet) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    std::vector<float> dry(13), wet(13), zeros(13, 0.0f), ones(13, 1.0f), out(13);
    for (int i = 0; i < 13; ++i) {
      dry[i] = 0.1f * float(i) - 0.3f;
      wet[i] = 1.0f / float(i + 3);
    }
    // With a mix of 0 the difference term vanishes, so dry is expected back exactly.
    KT_VARIANT(MArray_DryWet_Float)(out.data(), dry.data(), wet.data(), 13, zeros.data());
    EXPECT_EQ(out, dry);
    // Writes over the wet input, so the check below recomputes the wet values. It allows a small
    // tolerance because dry + (wet - dry) is rounded and need not return wet exactly.
    KT_VARIANT(MArray_DryWet_Float)(wet.data(), dry.data(), wet.data(), 13, ones.data());
    for (int i = 0; i < 13; ++i) EXPECT_NEAR(wet[i], 1.0f / float(i + 3), 1e-7f);
  });
}

}  // namespace
