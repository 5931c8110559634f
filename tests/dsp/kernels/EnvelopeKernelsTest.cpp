/*
 * Checks the envelope segment kernels (stairs, pulses, saw, triangles, lines and sines) in their
 * Default, AVX2 and AVX512 variants. The data builders turn a segment's ends and repeat count into
 * a record, which goes both to a kernel and to a plain scalar reference. EnvelopeCases pairs the
 * two for the shapes that must match bit for bit, while CheckSines allows a tolerance where packs
 * use a polynomial sine. The remaining tests pin values at stair boundaries, before the start, for
 * tiny steps and for empty counts. Throughout, v selects the variant and the fused flag tells a
 * reference whether to round a multiply-add once.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MEnvelopeKernels.h"
#include "KernelCrossCheck.h"

using kernel_test::Fma;
using kernel_test::Kind;
using kernel_test::KernelCase;

using kernel_test::CaseName;
using kernel_test::ForEachVariant;

namespace {

// Indexed by the variant number v that ForEachVariant and the cross-checker pass: 0 is Default, 1
// is AVX2, 2 is AVX512. CheckSines relies on this order when it treats v != 0 as fused.
template <typename Fn>
using Variants = std::array<Fn, 3>;
#define ENV_VARIANTS(name) Variants<name##_Fn>{&name##_Default, &name##_AVX2, &name##_AVX512}

// ---- plain references of the shapes, in T from the record rounded to T ----
template <typename T>
T Trunc32(T s) {
  // The cast drops the fraction toward zero, so −0.8 becomes 0 where floor would give −1. The
  // value has to fit in int32_t, as the conversion is undefined outside that range.
  return T(static_cast<int32_t>(s));
}

template <typename T>
T StairsRef(const MEnvelopeComputerItemData& d, bool fused, T p) {
  // The stair index is whole before it is scaled, which keeps the value flat between boundaries.
  // With 4 stairs over 0..1, position 0.3 gives 1.2, index 1 and value 0.25. The record is rounded
  // to T before any arithmetic, because rounding only the result could differ in the last bit.
  const T k = Trunc32((p - T(d.stairs.startX)) * T(d.stairs.stairsPerX));
  return Fma(fused, k, T(d.stairs.stairHeight), T(d.stairs.startValue));
}
// Even half periods take the first value and odd ones the second. The low bit works for negative
// indices too: −1.2 truncates to −1, which is odd. There is no multiply-add to fuse, so the flag
// is unnamed and is there only to fit the function pointers in Shape.
template <typename T>
T PulsesRef(const MEnvelopeComputerItemData& d, bool, T p) {
  const int32_t k = static_cast<int32_t>((p - T(d.pulses.startX)) * T(d.pulses.halfPeriodsPerX));
  return (k & 1) ? T(d.pulses.secondValue) : T(d.pulses.firstValue);
}
// Subtracting the floor, not the truncated value, keeps the teeth rising before the start as well:
// t = −0.1 has floor −1 and fraction 0.9, so base 1 and height 2 give 2.8.
template <typename T>
T SawRef(const MEnvelopeComputerItemData& d, bool fused, T p) {
  const T t = (p - T(d.saw.startX)) * T(d.saw.teethPerX);
  return Fma(fused, t - std::floor(t), T(d.saw.height), T(d.saw.baseValue));
}
template <typename T>
T TrianglesRef(const MEnvelopeComputerItemData& d, bool fused, T p) {
  const T t = (p - T(d.triangles.startX)) * T(d.triangles.periodsPerX);
  const T f = t - std::floor(t);
  return Fma(fused, T(1) - std::fabs(T(2) * f - T(1)), T(d.triangles.height), T(d.triangles.baseValue));
}

// One shape's four kernels with their references. positionsFused: the GetIncreasing positions
// are formed with a fused multiply-add in the AVX2 variants (the two-pass shapes take them
// from the ramp kernel, which never fuses).
struct Shape {
  std::string name;
  MEnvelopeComputerItemData data;
  // These types are named after the saw kernels but hold the kernels of each shape, which works as
  // long as the shapes share the same signatures.
  Variants<MEnvelope_ItemSaw_GetIncreasing_Float_Fn> increasingFloat;
  Variants<MEnvelope_ItemSaw_GetIncreasing_Double_Fn> increasingDouble;
  Variants<MEnvelope_ItemSaw_GetByIndices_Float_Fn> byIndicesFloat;
  Variants<MEnvelope_ItemSaw_GetByIndices_Double_Fn> byIndicesDouble;
  // The scalar reference in each precision, called with the record, the fused flag and one
  // position.
  float (*f32)(const MEnvelopeComputerItemData&, bool, float);
  double (*f64)(const MEnvelopeComputerItemData&, bool, double);
  bool twoPass;
};

// Starting at −0.37 puts the first elements before the start of each segment tested (−0.3 or 0.2),
// so positions left of the segment are compared as well.
constexpr double kStart = -0.37, kStep = 0.0123;

// A fused multiply-add rounds once and the plain form twice, so the two can differ in the last
// bit. A bit-for-bit comparison therefore has to form the position the way the kernel does.
double PositionRef(bool fused, bool twoPass, int i) {
  return fused && !twoPass ? std::fma(double(i), kStep, kStart) : double(i) * kStep + kStart;
}

// Adds four cases: rising positions and given positions, each in float and double. In each case
// the first function runs variant v and the second computes the expected output, with buffer 0 as
// the output and buffer 1, where present, as the positions. The lambdas capture the shape by value
// because the cases outlive the temporary passed in here.
void AddShapeCases(std::vector<KernelCase>& cases, const Shape& s) {
  cases.push_back({s.name + "_GetIncreasing_Float", {Kind::Float}, {}, true,
                   [s](int v, void** p, int n) { s.increasingFloat[v](s.data, KT_F(0), kStart, kStep, n); },
                   [s](bool f, void** p, int n) {
                     // The position is computed in double and rounded to float once, before the
                     // shape sees it. Computing it in float from the start could land on another
                     // stair or half period.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = s.f32(s.data, f, float(PositionRef(f, s.twoPass, i)));
                   }});
  cases.push_back({s.name + "_GetIncreasing_Double", {Kind::Double}, {}, true,
                   [s](int v, void** p, int n) { s.increasingDouble[v](s.data, KT_D(0), kStart, kStep, n); },
                   [s](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_D(0)[i] = s.f64(s.data, f, PositionRef(f, s.twoPass, i));
                   }});
  cases.push_back({s.name + "_GetByIndices_Float", {Kind::Float, Kind::Float}, {{0, 1}}, false,
                   [s](int v, void** p, int n) { s.byIndicesFloat[v](s.data, KT_F(0), KT_F(1), n); },
                   [s](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = s.f32(s.data, f, KT_F(1)[i]);
                   }});
  cases.push_back({s.name + "_GetByIndices_Double", {Kind::Double, Kind::Double}, {{0, 1}}, false,
                   [s](int v, void** p, int n) { s.byIndicesDouble[v](s.data, KT_D(0), KT_D(1), n); },
                   [s](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_D(0)[i] = s.f64(s.data, f, KT_D(1)[i]);
                   }});
}

// Pastes the shape's name into its kernels' names and also uses it as the case name. The
// initialisers follow the field order of Shape, so a field moved there has to move here too.
#define ENV_SHAPE(Shape_, data_, ref_, twoPass_)                                                            \
  Shape {                                                                                                   \
    #Shape_, data_, ENV_VARIANTS(MEnvelope_Item##Shape_##_GetIncreasing_Float),                             \
        ENV_VARIANTS(MEnvelope_Item##Shape_##_GetIncreasing_Double),                                        \
        ENV_VARIANTS(MEnvelope_Item##Shape_##_GetByIndices_Float),                                          \
        ENV_VARIANTS(MEnvelope_Item##Shape_##_GetByIndices_Double), &ref_<float>, &ref_<double>, twoPass_   \
  }

// A fractional n cuts the last stair short: n = 2.5 over 0..1 gives stairs 0.4 wide and 0.4 high,
// the third only half as wide. With a whole n, the end value y1 is first reached at x1 itself. x0
// and x1 must differ, since the rate divides by their distance.
MEnvelopeComputerItemData StairsData(double x0, double x1, double y0, double y1, double n) {
  MEnvelopeComputerItemData d{};
  d.endX = x1;
  d.stairs = {x0, y0, (x1 - x0) / n, n / (x1 - x0), (y1 - y0) / n};
  return d;
}
// n counts full periods, so the rate is in half periods: n = 1 over 0..1 gives halves 0.5 wide and
// 2 per unit.
MEnvelopeComputerItemData PulsesData(double x0, double x1, double first, double second, double n) {
  MEnvelopeComputerItemData d{};
  d.endX = x1;
  d.pulses = {x0, first, second, (x1 - x0) / (2 * n), 2 * n / (x1 - x0)};
  return d;
}
// The height is signed: from base 1 to other 0 it is −1, and the teeth fall.
MEnvelopeComputerItemData SawData(double x0, double x1, double base, double other, double n) {
  MEnvelopeComputerItemData d{};
  d.endX = x1;
  d.saw = {x0, base, other - base, n / (x1 - x0), 0};
  return d;
}
// Half a period less than n makes a whole n end on the peak: n = 1 is a single rise, n = 2 runs
// up, down and up again. n = 0.5 gives rate 0 and stays at the base value.
MEnvelopeComputerItemData TrianglesData(double x0, double x1, double base, double other, double n) {
  MEnvelopeComputerItemData d{};
  d.endX = x1;
  d.triangles = {x0, base, other - base, 0, (n - 0.5) / (x1 - x0)};
  return d;
}
// The record takes the intercept before the slope, the reverse of the parameters here.
MEnvelopeComputerItemData LinearData(double slope, double intercept) {
  MEnvelopeComputerItemData d{};
  d.endX = 1;
  d.linear = {intercept, slope, {}};
  return d;
}

// The repeat counts are mostly fractional on purpose, so that segments end in the middle of a
// stair, tooth or period.
std::vector<KernelCase> EnvelopeCases() {
  std::vector<KernelCase> cases;
  // Stairs is the one shape here that takes its positions from the ramp kernel, hence the true;
  // the other three form them themselves.
  AddShapeCases(cases, ENV_SHAPE(Stairs, StairsData(-0.3, 1.7, 0.1, 0.9, 7.3), StairsRef, true));
  AddShapeCases(cases, ENV_SHAPE(Pulses, PulsesData(-0.3, 1.7, 0.8, -0.2, 5.5), PulsesRef, false));
  AddShapeCases(cases, ENV_SHAPE(Saw, SawData(0.2, 1.1, 0.3, -0.6, 3.7), SawRef, false));
  AddShapeCases(cases, ENV_SHAPE(Triangles, TrianglesData(0.2, 1.1, -0.1, 0.7, 2.9), TrianglesRef, false));

  // Linear: GetIncreasing steps the value in double; GetByIndices is the float (or double)
  // multiply-add of the array kernels, whose pointer the run binds to the same variant.
  const MEnvelopeComputerItemData line = LinearData(0.37, -0.21);
  // Steps the value instead of the position: the first value is about −0.37·0.37 − 0.21 = −0.3469,
  // and each element adds 0.0123·0.37 = 0.004551. The step product is rounded on its own before
  // the multiply-add, and evaluating the line at each position could round differently. The record
  // is captured by value, since the cases live on after this function returns.
  auto valueRef = [line](bool f, int i) {
    const double first = Fma(f, kStart, line.linear.slope, line.linear.intercept);
    return Fma(f, double(i), kStep * line.linear.slope, first);
  };
  cases.push_back({"Linear_GetIncreasing_Float", {Kind::Float}, {}, true,
                   [line](int v, void** p, int n) {
                     ENV_VARIANTS(MEnvelope_ItemLinear_GetIncreasing_Float)[v](line, KT_F(0), kStart, kStep, n);
                   },
                   [valueRef](bool f, void** p, int n) {
                     // Rounds to float only at the end, after the stepping in double.
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = float(valueRef(f, i));
                   }});
  cases.push_back({"Linear_GetIncreasing_Double", {Kind::Double}, {}, true,
                   [line](int v, void** p, int n) {
                     ENV_VARIANTS(MEnvelope_ItemLinear_GetIncreasing_Double)[v](line, KT_D(0), kStart, kStep, n);
                   },
                   [valueRef](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_D(0)[i] = valueRef(f, i);
                   }});
  cases.push_back({"Linear_GetByIndices_Float", {Kind::Float, Kind::Float}, {{0, 1}}, false,
                   [line](int v, void** p, int n) {
                     // Has to come before the kernel call, which goes through this pointer;
                     // otherwise the run would test whichever variant the pointer already held.
                     MArray_MultiplyThenAdd_FloatPtr.store(KT_VARIANT(MArray_MultiplyThenAdd_Float));
                     ENV_VARIANTS(MEnvelope_ItemLinear_GetByIndices_Float)[v](line, KT_F(0), KT_F(1), n);
                   },
                   [line](bool f, void** p, int n) {
                     // Slope and intercept are rounded to float first, because the float
                     // multiply-add receives them in that precision.
                     for (int i = 0; i < n; ++i)
                       KT_F(0)[i] = Fma(f, KT_F(1)[i], float(line.linear.slope), float(line.linear.intercept));
                   }});
  cases.push_back({"Linear_GetByIndices_Double", {Kind::Double, Kind::Double}, {{0, 1}}, false,
                   [line](int v, void** p, int n) {
                     MArray_MultiplyThenAdd_DoublePtr.store(KT_VARIANT(MArray_MultiplyThenAdd_Double));
                     ENV_VARIANTS(MEnvelope_ItemLinear_GetByIndices_Double)[v](line, KT_D(0), KT_D(1), n);
                   },
                   [line](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i)
                       KT_D(0)[i] = Fma(f, KT_D(1)[i], line.linear.slope, line.linear.intercept);
                   }});
  return cases;
}

class EnvelopeKernelVariants : public ::testing::TestWithParam<KernelCase> {};

// Runs one case over the standard counts. A case pushed in EnvelopeCases becomes a test of its own
// without any change here.
TEST_P(EnvelopeKernelVariants, MatchThePlainLoopBitForBit) {
  kernel_test::CrossChecker(GetParam()).Run(kernel_test::StandardCounts());
}

INSTANTIATE_TEST_SUITE_P(Segments, EnvelopeKernelVariants, ::testing::ValuesIn(EnvelopeCases()), CaseName);

// ---- behaviour of the shapes, through every variant ----

TEST(EnvelopeKernels, LinearFloatRampIsSteppedInDoubleAndRoundedOnce) {
  // The last element is 999999 · 0.1 = 99999.9, and floats of that size are 1/128 apart, so the
  // nearest is 99999.8984375. Adding up a float step a million times would drift far from it.
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    std::vector<float> out(1000000);
    ENV_VARIANTS(MEnvelope_ItemLinear_GetIncreasing_Float)[v](LinearData(1.0, 0.0), out.data(), 0.0, 0.1,
                                                              int(out.size()));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out.back(), 99999.8984375f);
  });
}

TEST(EnvelopeKernels, StairsHoldEachValueForOneStair) {
  struct Row {
    double n;
    std::vector<float> positions, values;
  };
  const Row rows[] = {
      {4.0, {0.0f, 0.24f, 0.25f, 0.99f}, {0.0f, 0.0f, 0.25f, 0.75f}},
      // 2.5 stairs: widths 0.4, 0.4 and a last half stair.
      {2.5, {0.1f, 0.39f, 0.41f, 0.79f, 0.81f, 0.99f}, {0.0f, 0.0f, 0.4f, 0.4f, 0.8f, 0.8f}},
      // Just before the start, truncation toward zero still gives the start value.
      {4.0, {-0.2f}, {0.0f}},
  };
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    for (const Row& row : rows) {
      const auto data = StairsData(0, 1, 0, 1, row.n);
      // −9 lies outside the expected values, so an element the kernel did not write shows up.
      std::vector<float> out(row.positions.size(), -9.0f);
      ENV_VARIANTS(MEnvelope_ItemStairs_GetByIndices_Float)[v](data, out.data(), row.positions.data(), int(out.size()));
      for (size_t i = 0; i < out.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], row.values[i]) << "n " << row.n << " at " << row.positions[i];
    }
  });
}

TEST(EnvelopeKernels, FloatStairsTakeTheUpperStairWhereThePositionRoundsOntoTheBoundary) {
  // 0.25 − 1e-9 is below the boundary in double but rounds to 0.25 in float.
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    const auto data = StairsData(0, 1, 0, 1, 4);
    float f = -9;
    double d = -9;
    // A count of 1 evaluates just the start. Times 4 it is 0.999999996 in double, which truncates
    // to stair 0; the float position is exactly 0.25 and gives stair 1.
    ENV_VARIANTS(MEnvelope_ItemStairs_GetIncreasing_Float)[v](data, &f, 0.25 - 1e-9, 0.0, 1);
    ENV_VARIANTS(MEnvelope_ItemStairs_GetIncreasing_Double)[v](data, &d, 0.25 - 1e-9, 0.0, 1);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(d, 0.0);
  });
}

TEST(EnvelopeKernels, TinyStepsCountAsNoStepInTheTwoPassForm) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    // Start just below the second stair: the stepped positions would climb onto it.
    const auto data = StairsData(0, 1, 0, 1, 4);
    const double start = 0.25 - 1e-8;
    // With steps of 5e-11 the 1000 elements would cover about 5e-8 and pass the boundary 1e-8
    // above the start, so a constant 0 shows that the step was ignored. NaN has to be treated like
    // a tiny step too.
    for (double step : {5e-11, -5e-11, std::numeric_limits<double>::quiet_NaN()}) {
      std::vector<double> out(1000, -9.0);
      ENV_VARIANTS(MEnvelope_ItemStairs_GetIncreasing_Double)[v](data, out.data(), start, step, 1000);
      for (double value : out) ASSERT_EQ(value, 0.0) << "step " << step;
    }
    // 2e-10 is large enough to count: after 999 steps the position is about 2e-7 further on, past
    // the boundary and onto the second stair.
    std::vector<double> out(1000, -9.0);
    ENV_VARIANTS(MEnvelope_ItemStairs_GetIncreasing_Double)[v](data, out.data(), start, 2e-10, 1000);
    EXPECT_EQ(out.front(), 0.0);
    EXPECT_EQ(out.back(), 0.25);
  });
}

TEST(EnvelopeKernels, PeriodicShapesKeyPositions) {
  struct Row {
    const char* what;
    MEnvelopeComputerItemData data;
    Variants<MEnvelope_ItemSaw_GetByIndices_Double_Fn> kernel;
    std::vector<double> positions, values;
  };
  // The negative positions tell truncation from floor: for the pulses, −0.3 · 2 = −0.6 truncates
  // to 0 and gives the first value, while −0.6 · 2 = −1.2 becomes −1 and gives the second. At 0.5
  // the saw with two teeth is already back at its base.
  const Row rows[] = {
      {"pulses n 1", PulsesData(0, 1, 0.2, 0.7, 1), ENV_VARIANTS(MEnvelope_ItemPulses_GetByIndices_Double),
       {0.0, 0.49, 0.5, 0.99, -0.3, -0.6}, {0.2, 0.2, 0.7, 0.7, 0.2, 0.7}},
      {"saw n 2", SawData(0, 1, 1.0, 3.0, 2), ENV_VARIANTS(MEnvelope_ItemSaw_GetByIndices_Double),
       {0.0, 0.25, 0.5, 0.75, -0.05}, {1.0, 2.0, 1.0, 2.0, 2.8}},
      {"triangles n 0.5", TrianglesData(0, 1, 0.4, 1.0, 0.5),
       ENV_VARIANTS(MEnvelope_ItemTriangles_GetByIndices_Double), {0.0, 0.3, 0.99}, {0.4, 0.4, 0.4}},
      {"triangles n 1", TrianglesData(0, 1, 0.0, 1.0, 1), ENV_VARIANTS(MEnvelope_ItemTriangles_GetByIndices_Double),
       {0.0, 0.25, 0.5, 1.0}, {0.0, 0.25, 0.5, 1.0}},
      {"triangles n 2", TrianglesData(0, 1, 0.0, 1.0, 2), ENV_VARIANTS(MEnvelope_ItemTriangles_GetByIndices_Double),
       {0.0, 1.0 / 3, 2.0 / 3, 1.0}, {0.0, 1.0, 0.0, 1.0}},
      // A falling saw: height is signed.
      {"saw falling", SawData(0, 1, 1.0, 0.0, 1), ENV_VARIANTS(MEnvelope_ItemSaw_GetByIndices_Double),
       {0.0, 0.5}, {1.0, 0.5}},
  };
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    for (const Row& row : rows) {
      std::vector<double> out(row.positions.size(), -9.0);
      row.kernel[v](row.data, out.data(), row.positions.data(), int(out.size()));
      for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], row.values[i], 1e-9) << row.what << " at " << row.positions[i];
    }
  });
}

// The count is signed, and a negative one must behave like zero; converted to an unsigned length
// it would become huge.
TEST(EnvelopeKernels, CountsBelowOneWriteNothing) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    const auto data = StairsData(0, 1, 0, 1, 4);
    const float positions[2] = {0.5f, 0.5f};
    for (int count : {0, -3}) {
      float out[2] = {-9.0f, -9.0f};
      double outD[2] = {-9.0, -9.0};
      ENV_VARIANTS(MEnvelope_ItemStairs_GetIncreasing_Float)[v](data, out, 0.5, 0.1, count);
      // The tiny step sends the empty count through the constant-position path as well.
      ENV_VARIANTS(MEnvelope_ItemStairs_GetIncreasing_Double)[v](data, outD, 0.5, 1e-12, count);
      ENV_VARIANTS(MEnvelope_ItemSaw_GetIncreasing_Float)[v](data, out, 0.5, 0.1, count);
      ENV_VARIANTS(MEnvelope_ItemLinear_GetIncreasing_Double)[v](data, outD, 0.5, 0.1, count);
      ENV_VARIANTS(MEnvelope_ItemPulses_GetByIndices_Float)[v](data, out, positions, count);
      ENV_VARIANTS(MEnvelope_ItemLinear_GetByIndices_Float)[v](data, out, positions, count);
      EXPECT_EQ(out[0], -9.0f);
      EXPECT_EQ(outD[0], -9.0);
    }
  });
}

}  // namespace

// ---- sine segments ----
namespace {

// The phase covers (2n − 1)·π and starts at −π/2, the trough of the sine, so a segment starts at
// base and, for a whole n, ends at other. n = 1 is half a wave easing from one to the other, and n
// = 0.5 has rate 0 and stays at base. The half amplitude is signed, so a falling segment needs no
// case of its own.
MEnvelopeComputerItemData SinesData(double x0, double x1, double base, double other, double n) {
  MEnvelopeComputerItemData d{};
  d.endX = x1;
  d.sines = {x0, base + (other - base) / 2, (other - base) / 2, 0, (2 * M_PI * n - M_PI) / (x1 - x0)};
  return d;
}

// A record whose argument is exactly (p − 0)·rate − π/2 and whose output is the sine itself.
MEnvelopeComputerItemData BareSine(double rate) {
  MEnvelopeComputerItemData d{};
  d.sines = {0, 0, 1, 0, rate};
  return d;
}

template <typename T>
T SinesRef(const MEnvelopeComputerItemData& d, bool fused, T p) {
  // The phase shift is given in the precision of T and enters through the same multiply-add as the
  // rate. For n = 1 over 0..1, position 0.5 gives 0.5·π − π/2, about 0, and so the middle value.
  const T minusHalfPi = sizeof(T) == 4 ? T(-1.5707964f) : T(-1.5707963267948966);
  const T a = Fma(fused, p - T(d.sines.startX), T(d.sines.phaseRate), minusHalfPi);
  return Fma(fused, T(std::sin(a)), T(d.sines.halfAmplitude), T(d.sines.midValue));
}

// Runs every variant of a sine kernel: the Default variant and the AVX2 variant's single
// elements (count mod 4 floats, count mod 2 doubles) equal the library reference, the
// AVX2 packs are within tolerance of it, AVX512 equals AVX2.
template <typename T, typename Run>
void CheckSines(const MEnvelopeComputerItemData& d, const std::vector<T>& positions, Run run, double tolerance) {
  const int count = int(positions.size());
  // Elements left after the last full pack: 7 floats make one pack of 4 and 3 singles, 7 doubles
  // make three packs of 2 and 1 single. With 3 floats there is no pack, and each element must
  // equal the library result.
  const int singles = count % (sizeof(T) == 4 ? 4 : 2);
  std::vector<T> avx2;
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    // The extra element is a guard: it must still be −9 afterwards, or the kernel wrote past the
    // count.
    std::vector<T> out(positions.size() + 1, T(-9));
    run(v, out.data());
    EXPECT_EQ(out[positions.size()], T(-9));
    for (int i = 0; i < count; ++i) {
      const T expected = SinesRef<T>(d, v != 0, positions[size_t(i)]);
      if (v == 0 || i >= count - singles) {
        EXPECT_EQ(out[size_t(i)], expected) << "element " << i;
      } else {
        EXPECT_NEAR(out[size_t(i)], expected, tolerance) << "element " << i;
      }
    }
    // Keeps the AVX2 output for the AVX512 round, so variant 1 has to run before variant 2. The
    // comparison covers the guard element too.
    if (v == 1) {
      avx2 = out;
    } else if (v == 2) {
      EXPECT_EQ(out, avx2);
    }
  });
}

// Stairs and Sines evaluate the ramp kernel's positions: GetIncreasing equals, bit for bit,
// the ramp written out first and evaluated by GetByIndices, in every variant and for every
// way a count splits into packs.
TEST(EnvelopeKernels, IncreasingStairsAndSinesEvaluateTheRampKernelsPositions) {
  const auto stairs = StairsData(-0.3, 1.7, 0.1, 0.9, 7.3);
  const auto sines = SinesData(-0.2, 1.3, 0.25, -0.75, 6.5);
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    // The steps cover both directions, one just large enough to count (1e-9) and one that is
    // treated as no step (5e-11).
    for (double step : {0.0137, -3.1e-3, 1e-9, 5e-11}) {
      for (int count = 1; count <= 40; ++count) {
        const double start = -0.4 + 0.01 * count;
        // The last element of each vector is a guard that stays −9, so comparing whole vectors
        // also catches a write past the count.
        std::vector<float> ramp(size_t(count) + 1, -9.0f), expected(ramp), out(ramp);
        // Below 1e-10 in size the kernels evaluate the start everywhere, so the expected positions
        // are the rounded start repeated. The fill stops one short to leave the guard alone.
        if (step >= 1e-10 || step <= -1e-10) MArray_CopyIncreasing_FloatPtr(ramp.data(), count, start, step);
        else std::fill(ramp.begin(), ramp.end() - 1, float(start));
        ENV_VARIANTS(MEnvelope_ItemStairs_GetByIndices_Float)[v](stairs, expected.data(), ramp.data(), count);
        ENV_VARIANTS(MEnvelope_ItemStairs_GetIncreasing_Float)[v](stairs, out.data(), start, step, count);
        ASSERT_EQ(out, expected) << "stairs, step " << step << ", count " << count;
        ENV_VARIANTS(MEnvelope_ItemSines_GetByIndices_Float)[v](sines, expected.data(), ramp.data(), count);
        ENV_VARIANTS(MEnvelope_ItemSines_GetIncreasing_Float)[v](sines, out.data(), start, step, count);
        ASSERT_EQ(out, expected) << "sines, step " << step << ", count " << count;
      }
    }
  });
}

TEST(EnvelopeSineKernels, AgreeWithTheLibrarySineWithinThePolynomial) {
  const auto d = SinesData(-0.2, 1.3, 0.25, -0.75, 6.5);
  const double start = -0.4, step = 0.0137;
  // Counts below 4 give no full float pack, multiples of 4 leave no singles, and the others mix
  // both.
  for (int count : {0, 1, 3, 4, 7, 11, 12, 13, 64, 131}) {
    SCOPED_TRACE(::testing::Message() << "count " << count);
    std::vector<float> pf(static_cast<size_t>(count)), pfInc(static_cast<size_t>(count));
    std::vector<double> pd(static_cast<size_t>(count)), pdInc(static_cast<size_t>(count));
    // Seeding with the count gives the same positions on each run, so a failure can be repeated.
    std::mt19937 random(static_cast<unsigned>(count));
    std::uniform_real_distribution<double> position(-1.0, 2.0);
    for (int i = 0; i < count; ++i) {
      // The double position is the widened float, so both precisions are tested at the same
      // points.
      pd[size_t(i)] = double(pf[size_t(i)] = float(position(random)));
      // Written as a plain product and sum, as the ramp kernel never fuses. The kernels under test
      // form these positions themselves; the vectors only feed the reference.
      pdInc[size_t(i)] = double(i) * step + start;
      pfInc[size_t(i)] = float(pdInc[size_t(i)]);
    }
    CheckSines(d, pf, [&](int v, float* out) {
      ENV_VARIANTS(MEnvelope_ItemSines_GetByIndices_Float)[v](d, out, pf.data(), count);
    }, 3e-7);
    CheckSines(d, pd, [&](int v, double* out) {
      ENV_VARIANTS(MEnvelope_ItemSines_GetByIndices_Double)[v](d, out, pd.data(), count);
    }, 3e-16);
    CheckSines(d, pfInc, [&](int v, float* out) {
      ENV_VARIANTS(MEnvelope_ItemSines_GetIncreasing_Float)[v](d, out, start, step, count);
    }, 3e-7);
    CheckSines(d, pdInc, [&](int v, double* out) {
      ENV_VARIANTS(MEnvelope_ItemSines_GetIncreasing_Double)[v](d, out, start, step, count);
    }, 3e-16);
  }
}

TEST(EnvelopeSineKernels, Avx2FloatPolynomialOnPacksAndLibraryOnTheRest) {
  if (!kernel_test::CanRunAvx2()) GTEST_SKIP() << "no AVX2";
  // 10363·(2081·2^-23) is exactly 1 + float(π/2): the argument is exactly 1.
  const auto one = BareSine(2081.0 / 8388608.0);
  for (int v : {1, 2}) {
    // 13 elements make three packs and one single. At argument 1 the polynomial and the library
    // differ in the last bit (0.84147102 against 0.84147096), so the value shows which of them
    // computed an element.
    std::vector<float> positions(13, 10363.0f), out(13);
    ENV_VARIANTS(MEnvelope_ItemSines_GetByIndices_Float)[v](one, out.data(), positions.data(), 13);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[size_t(i)], 0.84147102f) << i;
    EXPECT_EQ(out[12], sinf(1.0f));
    EXPECT_EQ(out[12], 0.84147096f);
    // Three elements fill no pack, so each now has to carry the library's value.
    ENV_VARIANTS(MEnvelope_ItemSines_GetByIndices_Float)[v](one, out.data(), positions.data(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[size_t(i)], 0.84147096f) << i;

    // Multiples of float(π/2): −π/2, 0, π/2, π and 3π/2 as floats.
    const auto quarter = BareSine(double(1.5707964f));
    // Position k gives the argument (k − 1)·π/2. Eight elements fill two packs and leave no
    // single, so this checks the polynomial alone. At position 3 the result is −8.742278e-8
    // instead of 0 because the float nearest to π is slightly above π.
    const std::vector<float> at = {0, 1, 2, 3, 4, 0, 1, 2};
    ENV_VARIANTS(MEnvelope_ItemSines_GetByIndices_Float)[v](quarter, out.data(), at.data(), 8);
    const float expected[] = {-1.0f, 0.0f, 1.0f, -8.742278e-8f, -1.0f, -1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[size_t(i)], expected[i]) << i;
  }
}

TEST(EnvelopeSineKernels, Avx2DoublePolynomialOctants) {
  if (!kernel_test::CanRunAvx2()) GTEST_SKIP() << "no AVX2";
  const auto quarter = BareSine(1.5707963267948966);
  for (int v : {1, 2}) {
    // Seven elements make three packs and one single, so position 4 is answered by both the
    // polynomial and the library, and each must give exactly −1. The tiny value at position 3 is
    // the distance from the double nearest to π up to π itself.
    const std::vector<double> at = {0, 1, 2, 3, 4, 4, 4};
    std::vector<double> out(7);
    ENV_VARIANTS(MEnvelope_ItemSines_GetByIndices_Double)[v](quarter, out.data(), at.data(), 7);
    const double expected[] = {-1.0, 0.0, 1.0, 1.2246467991473532e-16, -1.0, -1.0, -1.0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[size_t(i)], expected[i]) << i;
  }
}

TEST(EnvelopeSineKernels, ShapeOfTheWave) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    struct Row {
      const char* what;
      MEnvelopeComputerItemData data;
      std::vector<double> positions, values;
    };
    const Row rows[] = {
        {"n 0.5 is constant", SinesData(0, 1, 0.3, 0.9, 0.5), {0, 0.25, 0.5, 0.75, 0.99}, {0.3, 0.3, 0.3, 0.3, 0.3}},
        {"n 1 eases", SinesData(0, 1, 0, 1, 1), {0, 0.5, 0.999, 0.25}, {0, 0.5, 1, 0.5 - 0.5 * std::cos(M_PI / 4)}},
        {"n 2", SinesData(0, 1, 0, 1, 2), {0, 1.0 / 3, 2.0 / 3, 0.999}, {0, 1, 0, 1}},
        {"falling", SinesData(0, 1, 1, 0, 1), {0, 0.5, 0.999}, {1, 0.5, 0}},
    };
    for (const Row& row : rows) {
      std::vector<double> out(row.positions.size());
      ENV_VARIANTS(MEnvelope_ItemSines_GetByIndices_Double)[v](row.data, out.data(), row.positions.data(),
                                                               int(out.size()));
      // The tolerance leaves room for positions just short of the end: at 0.999 the wave with n =
      // 2 is still about 2e-5 below its peak.
      for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], row.values[i], 1e-4) << row.what << " at " << row.positions[i];
    }
    // A tiny step evaluates the start everywhere.
    std::vector<float> flat(9);
    // Nine floats make two packs and one single, and they must be equal to the last bit. At 0.5
    // the argument is about 0, so the result is the middle value.
    ENV_VARIANTS(MEnvelope_ItemSines_GetIncreasing_Float)[v](SinesData(0, 1, 0, 1, 1), flat.data(), 0.5, 5e-11, 9);
    for (float y : flat) EXPECT_EQ(y, flat[0]);
    EXPECT_NEAR(flat[0], 0.5f, 1e-6f);
  });
}

}  // namespace
