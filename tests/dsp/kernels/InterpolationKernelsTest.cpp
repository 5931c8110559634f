/*
 * Checks the curve evaluation kernels against scalar reference functions that repeat their order
 * of operations and their roundings. CurveCases pairs kernel families with such references, and
 * CurveKernelVariants hands the pairs to the cross checker for a bit-for-bit comparison. The tests
 * after that pin single behaviours, such as splits, clamps and empty counts, with values worked
 * out by hand. The single power-law curve stays out of the exact comparison because its vector
 * packs approximate the power; CheckExponential tests it within a tolerance instead.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MInterpolationKernels.h"
#include "KernelCrossCheck.h"

using kernel_test::Fma;
using kernel_test::Kind;
using kernel_test::KernelCase;

using kernel_test::CaseName;
using kernel_test::ForEachVariant;

namespace {

// Indexed by the variant number v that the tests pass around: 0 Default, 1 AVX2, 2 AVX512. The
// macro below must keep that order.
template <typename Fn>
using Variants = std::array<Fn, 3>;
#define CURVE_VARIANTS(name) Variants<name##_Fn>{&name##_Default, &name##_AVX2, &name##_AVX512}

// The step has no exact binary form, so the way a position is rounded shows in its last bits. The
// range starts below zero and crosses it near index 183.
constexpr double kStart = -1.3, kStep = 0.0071;

// Forms each position from its index instead of adding the step repeatedly, so errors do not build
// up. Fused takes one rounding, the other form two, and the results may differ in the last bit.
double PositionRef(bool fused, double start, int i) {
  return fused ? std::fma(double(i), kStep, start) : double(i) * kStep + start;
}

// ---- plain references ----
template <typename T>
T QuadraticRef(const MInterpolation::Quadratic& q, bool f, T x) {
  // The coefficients are rounded to T before the first product. In float this gives other bits
  // than evaluating in double and rounding the result, which is why Quadratic has its own float
  // reference.
  return Fma(f, Fma(f, T(q.coeff2), x, T(q.coeff1)), x, T(q.coeff0));
}
// Solves x(t) = x for the curve parameter with the quadratic formula, taking the root with the
// plus sign, then evaluates y(t). For the curve from x -2 over 1.5 to 3, l is -2 and rootBase
// 8.25; x = 3 gives a radicand of 2.25, so t = 1.5 * -0.5 + 1.75 = 1, the end point.
double BezierRef(const MInterpolation::BezierQuadratic& b, bool f, double x) {
  double r = Fma(f, b.xCoeff2, x, b.rootBase);
  // Beyond the turning point of x(t) the radicand is negative and the root would be NaN. The clamp
  // holds t at paramOffset there; a NaN radicand becomes 0 as well.
  r = r > 0 ? r : 0;
  const double t = Fma(f, std::sqrt(r), b.xCoeff2Inverse, b.paramOffset);
  return Fma(f, Fma(f, b.coeff2, t, b.coeff1), t, b.coeff0);
}
double CubicRef(const MInterpolation::Cubic& c, bool f, double x) {
  return Fma(f, Fma(f, Fma(f, c.coeff3, x, c.coeff2), x, c.coeff1), x, c.coeff0);
}
// Takes u with the offset already added. The upper and lower halves of the polynomial are grouped
// through u², and this grouping must stay as it is: Horner's form has the same value on paper but
// rounds differently. The square itself is a plain product in both modes.
double FourthOrderAtRef(const MInterpolation::FourthOrder& q, bool f, double u) {
  const double low = Fma(f, q.coeff1, u, q.coeff0);
  const double u2 = u * u;
  return Fma(f, u2, Fma(f, q.coeff4, u2, Fma(f, q.coeff3, u, q.coeff2)), low);
}
double FourthOrderRef(const MInterpolation::FourthOrder& q, bool f, double x) {
  return FourthOrderAtRef(q, f, x + q.offset);
}
// The split point belongs to the second piece, and so does a NaN position, because the comparison
// is then false.
double DoubleFourthOrderRef(const MInterpolation::DoubleFourthOrder& d, bool f, double x) {
  return x < d.split ? FourthOrderRef(d.first, f, x) : FourthOrderRef(d.second, f, x);
}
// The power-law curve in T with the library power function.
template <typename T>
T ExponentialRef(const MInterpolation::Exponential& e, bool f, T x) {
  // u runs from 0 at the start of the curve to 1 at its end. Clamping u at 0 holds earlier
  // positions at base; clamping v at 0 holds later ones at base + range and keeps the second power
  // from a negative argument. For exponent 2 and u = 0.5, v is 0.75 and the curve has covered 1 -
  // sqrt(0.75), about 0.134, of its range.
  T u = (x + T(e.offset)) * T(e.scale);
  u = u > T(0) ? u : T(0);
  T v = T(1) - std::pow(u, T(e.exponent));
  v = v > T(0) ? v : T(0);
  return Fma(f, T(1) - std::pow(v, T(e.inverseExponent)), T(e.range), T(e.base));
}
double DoubleExponentialRef(const MInterpolation::DoubleExponential& d, bool f, double x) {
  return x < d.split ? ExponentialRef(d.first, f, x) : ExponentialRef(d.second, f, x);
}

// The GetByIndices kernels of a curve kind; evalDouble(fused, x) computes in double,
// evalFloat (when set) in float for the float kernel (Quadratic).
template <typename Curve, typename ByF, typename ByD>
void AddByIndicesCases(std::vector<KernelCase>& cases, const std::string& name, const Curve& curve, ByF byF, ByD byD,
                       std::function<double(bool, double)> evalDouble, std::function<float(bool, float)> evalFloat) {
  // The lambdas capture by value because the cases outlive this call: curve, kernel tables and
  // evaluators are all locals or parameters of the functions that build the list.
  cases.push_back({name + "_GetByIndices_Float", {Kind::Float, Kind::Float}, {{0, 1}}, false,
                   [=](int v, void** p, int n) { byF[v](curve, KT_F(0), KT_F(1), n); },
                   [=](bool f, void** p, int n) {
                     // Without evalFloat the position is widened, the whole curve is computed in
                     // double, and only the result is rounded to float.
                     for (int i = 0; i < n; ++i)
                       KT_F(0)[i] = evalFloat ? evalFloat(f, KT_F(1)[i]) : float(evalDouble(f, double(KT_F(1)[i])));
                   }});
  cases.push_back({name + "_GetByIndices_Double", {Kind::Double, Kind::Double}, {{0, 1}}, false,
                   [=](int v, void** p, int n) { byD[v](curve, KT_D(0), KT_D(1), n); },
                   [=](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_D(0)[i] = evalDouble(f, KT_D(1)[i]);
                   }});
}

// The GetIncreasing kernels: positions from increasingStart (FourthOrder steps through u),
// evaluated by evalIncreasing, or by evalFloat after rounding to float when it is set.
template <typename Curve, typename IncF, typename IncD>
void AddIncreasingCases(std::vector<KernelCase>& cases, const std::string& name, const Curve& curve, IncF incF,
                        IncD incD, std::function<float(bool, float)> evalFloat, double increasingStart,
                        std::function<double(bool, double)> evalIncreasing) {
  cases.push_back({name + "_GetIncreasing_Float", {Kind::Float}, {}, true,
                   [=](int v, void** p, int n) { incF[v](curve, KT_F(0), kStart, kStep, n); },
                   [=](bool f, void** p, int n) {
                     // The position is formed in double even for float output; evalFloat receives
                     // it after one rounding to float.
                     for (int i = 0; i < n; ++i) {
                       const double x = PositionRef(f, increasingStart, i);
                       KT_F(0)[i] = evalFloat ? evalFloat(f, float(x)) : float(evalIncreasing(f, x));
                     }
                   }});
  cases.push_back({name + "_GetIncreasing_Double", {Kind::Double}, {}, true,
                   [=](int v, void** p, int n) { incD[v](curve, KT_D(0), kStart, kStep, n); },
                   [=](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_D(0)[i] = evalIncreasing(f, PositionRef(f, increasingStart, i));
                   }});
}

// Turns three control points into the coefficients BezierRef reads. With x(t) = l * t² + 2 * (x1 -
// x0) * t + x0, the discriminant reduces to x1² - x0 * x2 + l * x, hence rootBase and xCoeff2.
MInterpolation::BezierQuadratic MakeBezier(double x0, double y0, double x1, double y1, double x2, double y2) {
  MInterpolation::BezierQuadratic b{};
  const double l = x0 - 2 * x1 + x2;
  b.coeff2 = y0 - 2 * y1 + y2;
  b.coeff1 = 2 * (y1 - y0);
  b.coeff0 = y0;
  b.isLinear = 0;
  // The division needs l other than 0, so x1 must not lie midway between x0 and x2.
  b.paramOffset = (x0 - x1) / l;
  b.rootBase = x1 * x1 - x0 * x2;
  b.xCoeff2 = l;
  b.xCoeff2Inverse = 1 / l;
  return b;
}

// The values follow the member order offset, scale, base, range, exponent, inverseExponent. x0 and
// x1 must differ and the exponent must not be 0, since both are divided by.
MInterpolation::Exponential MakeExponential(double x0, double x1, double y0, double y1, double exponent) {
  return {-x0, 1 / (x1 - x0), y0, y1 - y0, exponent, 1 / exponent};
}

std::vector<KernelCase> CurveCases() {
  std::vector<KernelCase> cases;
  const MInterpolation::Quadratic q{0.3, -1.1, 0.7};
  auto qEval = [q](bool f, double x) { return QuadraticRef(q, f, x); };
  // A second evaluator in float for the float kernels; the double one would keep coefficient bits
  // that they drop.
  auto qEvalFloat = [q](bool f, float x) { return QuadraticRef(q, f, x); };
  AddIncreasingCases(cases, "Quadratic", q, CURVE_VARIANTS(MInterpolation_Quadratic_GetIncreasing_Float),
                     CURVE_VARIANTS(MInterpolation_Quadratic_GetIncreasing_Double), qEvalFloat, kStart, qEval);
  AddByIndicesCases(cases, "Quadratic", q, CURVE_VARIANTS(MInterpolation_Quadratic_GetByIndices_Float),
                    CURVE_VARIANTS(MInterpolation_Quadratic_GetByIndices_Double), qEval, qEvalFloat);

  // x from -2 to 3 with the control point off centre; the test positions also fall outside.
  const auto b = MakeBezier(-2.0, 0.5, 1.5, -1.0, 3.0, 2.0);
  auto bEval = [b](bool f, double x) { return BezierRef(b, f, x); };
  AddIncreasingCases(cases, "BezierQuadratic", b, CURVE_VARIANTS(MInterpolation_BezierQuadratic_GetIncreasing_Float),
                     CURVE_VARIANTS(MInterpolation_BezierQuadratic_GetIncreasing_Double), nullptr, kStart, bEval);
  AddByIndicesCases(cases, "BezierQuadratic", b, CURVE_VARIANTS(MInterpolation_BezierQuadratic_GetByIndices_Float),
                    CURVE_VARIANTS(MInterpolation_BezierQuadratic_GetByIndices_Double), bEval, nullptr);

  const MInterpolation::Cubic c{0.21, -0.4, 1.3, -0.3};
  auto cEval = [c](bool f, double x) { return CubicRef(c, f, x); };
  AddIncreasingCases(cases, "Cubic", c, CURVE_VARIANTS(MInterpolation_Cubic_GetIncreasing_Float),
                     CURVE_VARIANTS(MInterpolation_Cubic_GetIncreasing_Double), nullptr, kStart, cEval);
  AddByIndicesCases(cases, "Cubic", c, CURVE_VARIANTS(MInterpolation_Cubic_GetByIndices_Float),
                    CURVE_VARIANTS(MInterpolation_Cubic_GetByIndices_Double), cEval, nullptr);

  const MInterpolation::FourthOrder fo{-0.4, 0.11, -0.3, 0.45, 1.2, -0.6};
  // This family adds the offset once to the start and steps through u, here from -1.3 - 0.4 =
  // -1.7. Adding it to each position instead would round differently and break the bit comparison.
  AddIncreasingCases(cases, "FourthOrder", fo, CURVE_VARIANTS(MInterpolation_FourthOrder_GetIncreasing_Float),
                     CURVE_VARIANTS(MInterpolation_FourthOrder_GetIncreasing_Double), nullptr, kStart + fo.offset,
                     [fo](bool f, double u) { return FourthOrderAtRef(fo, f, u); });
  // By indices there is no common start, so the reference adds the offset to each position.
  AddByIndicesCases(cases, "FourthOrder", fo, CURVE_VARIANTS(MInterpolation_FourthOrder_GetByIndices_Float),
                    CURVE_VARIANTS(MInterpolation_FourthOrder_GetByIndices_Double),
                    [fo](bool f, double x) { return FourthOrderRef(fo, f, x); }, nullptr);

  const MInterpolation::DoubleFourthOrder dfo{fo, {0.3, -0.2, 0.1, 0.6, -0.9, 0.2}, 0.5};
  // The two-piece kinds are compared by indices only, with the split at 0.5 inside the curve.
  AddByIndicesCases(cases, "DoubleFourthOrder", dfo,
                    CURVE_VARIANTS(MInterpolation_DoubleFourthOrder_GetByIndices_Float),
                    CURVE_VARIANTS(MInterpolation_DoubleFourthOrder_GetByIndices_Double),
                    [dfo](bool f, double x) { return DoubleFourthOrderRef(dfo, f, x); }, nullptr);

  // The two-piece power law uses the library in every variant.
  const MInterpolation::DoubleExponential de{MakeExponential(-1.0, 0.5, 0.2, 0.6, 2.5),
                                             MakeExponential(0.5, 2.0, 0.6, 1.0, 0.4), 0.5};
  // Both pieces meet at 0.6 at the split. An exact comparison is possible here because reference
  // and kernels call the same power function; the float kernel is expected to compute in double
  // and round last.
  AddByIndicesCases(cases, "DoubleExponential", de,
                    CURVE_VARIANTS(MInterpolation_DoubleExponential_GetByIndices_Float),
                    CURVE_VARIANTS(MInterpolation_DoubleExponential_GetByIndices_Double),
                    [de](bool f, double x) { return DoubleExponentialRef(de, f, x); }, nullptr);
  return cases;
}

class CurveKernelVariants : public ::testing::TestWithParam<KernelCase> {};

TEST_P(CurveKernelVariants, MatchThePlainLoopBitForBit) {
  kernel_test::CrossChecker(GetParam()).Run(kernel_test::StandardCounts());
}

INSTANTIATE_TEST_SUITE_P(Curves, CurveKernelVariants, ::testing::ValuesIn(CurveCases()), CaseName);

// ---- behaviour ----

TEST(InterpolationKernels, QuadraticSquaresFromZeroInHalfSteps) {
  // The first member is the square's coefficient. Positions and squares are exact in float and
  // double, so fused and separate rounding agree and the results can be compared with EXPECT_EQ.
  const MInterpolation::Quadratic square{1, 0, 0};
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    float f[5];
    double d[5];
    CURVE_VARIANTS(MInterpolation_Quadratic_GetIncreasing_Float)[v](square, f, 0.0, 0.5, 5);
    CURVE_VARIANTS(MInterpolation_Quadratic_GetIncreasing_Double)[v](square, d, 0.0, 0.5, 5);
    const double expected[] = {0, 0.25, 1, 2.25, 4};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(f[i], float(expected[i]));
      EXPECT_EQ(d[i], expected[i]);
    }
  });
}

TEST(InterpolationKernels, FloatQuadraticRoundsItsCoefficientsFirst) {
  // 1 + 2^-30 is 1 in float: the float kernel loses it, the others keep it.
  const MInterpolation::Quadratic q{0, 0, 1 + std::ldexp(1.0, -30)};
  const MInterpolation::Cubic c{0, 0, 0, 1 + std::ldexp(1.0, -30)};
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    const float x[1] = {3};
    float qOut[1], cOut[1];
    double dOut[1];
    const double dx[1] = {3};
    CURVE_VARIANTS(MInterpolation_Quadratic_GetByIndices_Float)[v](q, qOut, x, 1);
    CURVE_VARIANTS(MInterpolation_Quadratic_GetByIndices_Double)[v](q, dOut, dx, 1);
    CURVE_VARIANTS(MInterpolation_Cubic_GetByIndices_Float)[v](c, cOut, x, 1);
    EXPECT_EQ(qOut[0], 1.0f);
    // Double has room for 2^-30 beside 1, and the zero coefficients cancel the position 3, so the
    // constant must come back unchanged.
    EXPECT_EQ(dOut[0], 1 + std::ldexp(1.0, -30));
    EXPECT_EQ(cOut[0], float(1 + std::ldexp(1.0, -30)));
  });
}

TEST(InterpolationKernels, BezierFollowsItsParameterAndClampsTheRadicand) {
  // x(t) = 2t² + 0·t... : x0 0, x1 0, x2 2 gives l = 2, t = sqrt(2x)/2, y = t² for y0 0, y1 0, y2 1.
  const auto b = MakeBezier(0, 0, 0, 0, 2, 1);
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    // The last position gives the radicand 2 * -1 = -2 and so reaches the clamp.
    const double x[] = {0.0, 0.5, 2.0, -1.0};
    double y[4];
    CURVE_VARIANTS(MInterpolation_BezierQuadratic_GetByIndices_Double)[v](b, y, x, 4);
    EXPECT_NEAR(y[0], 0.0, 1e-15);
    EXPECT_NEAR(y[1], 0.25, 1e-15);  // t = 0.5
    EXPECT_NEAR(y[2], 1.0, 1e-15);
    EXPECT_EQ(y[3], 0.0);  // negative radicand: t = paramOffset = 0
  });
}

TEST(InterpolationKernels, TwoPiecesSwitchAtTheSplit) {
  // Both pieces are constants, 1 and 2, so the result tells directly which piece was chosen.
  const MInterpolation::DoubleFourthOrder d{{0, 0, 0, 0, 0, 1.0}, {0, 0, 0, 0, 0, 2.0}, 0.5};
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    // The first position is the largest double below 0.5, the last one that still belongs to the
    // first piece.
    const double x[] = {std::nextafter(0.5, 0.0), 0.5, 0.75};
    double y[3];
    CURVE_VARIANTS(MInterpolation_DoubleFourthOrder_GetByIndices_Double)[v](d, y, x, 3);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(y[1], 2.0);
    EXPECT_EQ(y[2], 2.0);
    const MInterpolation::DoubleExponential de{MakeExponential(0, 0.5, 0, 1, 2), MakeExponential(0.5, 1, 5, 6, 2), 0.5};
    CURVE_VARIANTS(MInterpolation_DoubleExponential_GetByIndices_Double)[v](de, y, x, 3);
    // Just below the split u is 1 - 2^-53, so v is about 2.2e-16 and its root about 1.5e-8. The
    // curve is that far from its end value 1, which a tolerance near double precision would
    // reject.
    EXPECT_NEAR(y[0], 1.0, 1e-6);
    // At the split the second piece has u = 0 and v = 1, so nothing is added to its base and 5 is
    // exact.
    EXPECT_EQ(y[1], 5.0);
  });
}

TEST(InterpolationKernels, FourthOrderStartingAtMinusOffsetGivesTheConstant) {
  const MInterpolation::FourthOrder fo{-0.4, 0.11, -0.3, 0.45, 1.2, -0.6};
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    double y[3];
    // The start 0.4 cancels the offset -0.4 exactly. At u = 0 each term but coeff0 vanishes,
    // leaving -0.6 without rounding.
    CURVE_VARIANTS(MInterpolation_FourthOrder_GetIncreasing_Double)[v](fo, y, 0.4, 0.1, 3);
    EXPECT_EQ(y[0], -0.6);
  });
}

TEST(InterpolationKernels, CountsBelowOneWriteNothing) {
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    const MInterpolation::Cubic c{1, 1, 1, 1};
    const auto e = MakeExponential(0, 1, 0, 1, 2);
    const float x[2] = {0.5f, 0.5f};
    // A negative count must act like zero, not wrap to a huge length or enter a remainder loop.
    for (int count : {0, -2}) {
      float out[2] = {-9, -9};
      CURVE_VARIANTS(MInterpolation_Cubic_GetIncreasing_Float)[v](c, out, 0, 0.1, count);
      CURVE_VARIANTS(MInterpolation_Cubic_GetByIndices_Float)[v](c, out, x, count);
      CURVE_VARIANTS(MInterpolation_Exponential_GetIncreasing_Float)[v](e, out, 0, 0.1, count);
      CURVE_VARIANTS(MInterpolation_Exponential_GetByIndices_Float)[v](e, out, x, count);
      EXPECT_EQ(out[0], -9.0f);
    }
  });
}

// ---- the power-law curve: the AVX2 vector packs approximate the power ----

// Runs one Exponential GetByIndices variant on positions and checks it: the Default variant
// and the AVX2 variant's single elements (count mod 4 floats, count mod 2 doubles) equal the
// library reference; the AVX2 packs are within tolerance of it; AVX512 equals AVX2.
template <typename T, typename Kernels>
void CheckExponential(const Kernels& kernels, const MInterpolation::Exponential& e, const std::vector<T>& x,
                      double tolerance) {
  const int count = int(x.size());
  // The number of trailing elements outside the full packs. Seven floats leave three singles after
  // one group of four; seven doubles leave one.
  const int singles = count % (sizeof(T) == 4 ? 4 : 2);
  std::vector<T> avx2;
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    std::vector<T> out(x.size() + 1, T(-9));
    kernels[v](e, out.data(), x.data(), count);
    EXPECT_EQ(out[x.size()], T(-9));
    for (int i = 0; i < count; ++i) {
      const T expected = ExponentialRef<T>(e, v != 0, x[i]);
      // The Default variant and the trailing singles use the library power, so they must match to
      // the bit; fused rounding is expected from variant 1 on.
      if (v == 0 || i >= count - singles) {
        EXPECT_EQ(out[i], expected) << "at " << x[i];
      } else {
        // The approximation error lies in the normalised curve and is multiplied by the range.
        // With a range of 2, the float tolerance 2e-6 allows 4e-6.
        EXPECT_NEAR(out[i], expected, tolerance * std::fabs(e.range)) << "at " << x[i];
      }
    }
    // The AVX2 output is kept outside the lambda for the AVX512 comparison, so variant 1 has to
    // run before variant 2. The vectors include the sentinel element.
    if (v == 1) {
      avx2 = out;
    } else if (v == 2) {
      EXPECT_EQ(out, avx2);
    }
  });
}

TEST(ExponentialKernels, AgreeWithTheLibraryPowerWithinTheApproximation) {
  std::mt19937 random(7);
  // The positions reach 0.1 past both ends of the curve from 0.2 to 1.2, so the clamps are
  // exercised among ordinary values.
  std::uniform_real_distribution<double> position(0.1, 1.3);
  for (double exponent : {0.3, 1.0, 2.7, 9.0}) {
    const auto e = MakeExponential(0.2, 1.2, -0.5, 1.5, exponent);
    for (int count : {1, 3, 4, 7, 11, 12, 13, 64, 67}) {
      SCOPED_TRACE(::testing::Message() << "exponent " << exponent << ", count " << count);
      std::vector<float> xf(static_cast<size_t>(count));
      std::vector<double> xd(static_cast<size_t>(count));
      // Each position is rounded to float first and then widened, so both kernels get exactly the
      // same ones.
      for (int i = 0; i < count; ++i) xd[size_t(i)] = double(xf[size_t(i)] = float(position(random)));
      CheckExponential(CURVE_VARIANTS(MInterpolation_Exponential_GetByIndices_Float), e, xf, 2e-6);
      CheckExponential(CURVE_VARIANTS(MInterpolation_Exponential_GetByIndices_Double), e, xd, 1e-13);
    }
  }
}

TEST(ExponentialKernels, EndsAreExactAndPositionsBeforeTheStartGiveTheStartValue) {
  // 0.2 and 1.2 are start and end; -5 and 0.1 lie before the start, 1.5 and 1e30 beyond the
  // end. Eight of each fill one AVX2 pack, the ninth goes through the library.
  const auto e = MakeExponential(0.25, 1.25, -0.5, 1.5, 2.7);
  const double base = -0.5, end = 1.5;
  // The curve's ends 0.25 and 1.25 are exact in binary and exactly 1 apart, so u is exactly 0 or 1
  // there. Base -0.5 plus range 2 gives 1.5 without rounding, which allows EXPECT_EQ even for the
  // approximating packs.
  const std::pair<double, double> cases[] = {{0.25, base}, {0.1, base}, {-5.0, base}, {-1e30, base},
                                             {1.25, end},  {1.5, end},  {1e30, end}};
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    for (auto [x, expected] : cases) {
      std::vector<float> xf(9, float(x)), yf(9);
      std::vector<double> xd(9, x), yd(9);
      CURVE_VARIANTS(MInterpolation_Exponential_GetByIndices_Float)[v](e, yf.data(), xf.data(), 9);
      CURVE_VARIANTS(MInterpolation_Exponential_GetByIndices_Double)[v](e, yd.data(), xd.data(), 9);
      for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(yf[size_t(i)], float(expected)) << "x " << x << ", element " << i;
        EXPECT_EQ(yd[size_t(i)], expected) << "x " << x << ", element " << i;
      }
    }
  });
}

TEST(ExponentialKernels, ExponentOneIsTheStraightLine) {
  // With exponent 1 both powers drop out: v = 1 - u and the result is base + u * range, so ten
  // steps of 0.1 climb from 2 to 4 by 0.2 each.
  const auto e = MakeExponential(0, 1, 2.0, 4.0, 1.0);
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    std::vector<double> y(11);
    CURVE_VARIANTS(MInterpolation_Exponential_GetIncreasing_Double)[v](e, y.data(), 0.0, 0.1, 11);
    // A tolerance is needed although the curve is a line, because the kernels still go through the
    // power and the steps of 0.1 are inexact.
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(y[size_t(i)], 2.0 + 0.2 * i, 1e-12) << i;
    std::vector<float> yf(11);
    CURVE_VARIANTS(MInterpolation_Exponential_GetIncreasing_Float)[v](e, yf.data(), 0.0, 0.1, 11);
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(yf[size_t(i)], 2.0 + 0.2 * i, 2e-6) << i;
  });
}

TEST(ExponentialKernels, IncreasingWritesPositionsFirstAndTinyStepsEvaluateTheStart) {
  const auto e = MakeExponential(0, 1, 0, 1, 2.0);
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    std::vector<double> byIndex(20), increasing(20), positions(20);
    for (int i = 0; i < 20; ++i) positions[size_t(i)] = 0.05 * i;
    // The positions come from the array kernel so that they carry its rounding; the exact
    // comparison below depends on both calls evaluating the same bits.
    MArray_CopyIncreasing_DoublePtr(positions.data(), 20, 0.0, 0.05);
    CURVE_VARIANTS(MInterpolation_Exponential_GetByIndices_Double)[v](e, byIndex.data(), positions.data(), 20);
    CURVE_VARIANTS(MInterpolation_Exponential_GetIncreasing_Double)[v](e, increasing.data(), 0.0, 0.05, 20);
    EXPECT_EQ(increasing, byIndex);
    // Twenty steps of 5e-11 move the position by less than 1e-9. The slope at 0.5 is about 0.58,
    // so separate evaluation would still show in double; equal outputs mean the start value was
    // used for the whole block.
    CURVE_VARIANTS(MInterpolation_Exponential_GetIncreasing_Double)[v](e, increasing.data(), 0.5, 5e-11, 20);
    for (double y : increasing) EXPECT_EQ(y, increasing[0]);
    // For exponent 2 on the unit curve the value at 0.5 is 1 - sqrt(0.75), about 0.134.
    EXPECT_NEAR(increasing[0], 1 - std::sqrt(1 - 0.25), 1e-12);
  });
}

}  // namespace
