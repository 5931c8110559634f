// The vector functions of the platform layers against their scalar definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/ipp/ipps.h"

namespace {

// How many representable floats lie between a and b (both finite, same sign or zero).
int64_t UnitsApart(float a, float b) {
  // Turns the float's bits into an integer that grows with its value. Positive floats keep their
  // bits, while negative ones, whose bits grow with magnitude, are mirrored below zero. -0.0 has
  // the bits INT32_MIN and becomes 0 like +0.0, and the smallest negative subnormal becomes -1.
  // The 64-bit result keeps the difference of two far-apart floats from overflowing.
  auto ordered = [](float v) {
    const int32_t bits = std::bit_cast<int32_t>(v);
    return bits < 0 ? static_cast<int64_t>(INT32_MIN) - bits : static_cast<int64_t>(bits);
  };
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

}  // namespace

TEST(PlatformVector, LogarithmsStayWithinTwoUnitsOfTheCLibrary) {
  // Every 257th float from the smallest subnormal to the largest finite one.
  std::vector<float> x;
  // Stepping through bit patterns spreads the samples evenly over all exponents, about 8.3 million
  // of them. 257 is odd, so the low mantissa bits change from sample to sample too. 0x7f800000 is
  // infinity, where the sweep stops.
  for (uint32_t bits = 1; bits < 0x7f800000u; bits += 257) x.push_back(std::bit_cast<float>(bits));
  // The middle four lie on either side of the square roots of 1/2 and 2, where a logarithm
  // commonly switches between exponents. The last two are the smallest subnormal and the largest
  // finite float.
  for (float v : {1.0f, 2.718281828f, 0.70710677f, 0.70710683f, 1.4142135f, 1.4142137f, 1e-45f, 3.4028235e38f})
    x.push_back(v);
  std::vector<float> y(x.size());
  const int n = static_cast<int>(x.size());
  vvlogf(y.data(), x.data(), &n);
  int64_t worst = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const float expected = std::log(x[i]);
    const int64_t apart = UnitsApart(y[i], expected);
    // Results near 0 (inputs near 1) are held to an absolute bound instead.
    if (apart > 2 && std::fabs(y[i] - expected) > 1.5e-7f) ADD_FAILURE() << x[i] << ": " << y[i] << " vs " << expected;
    // Close to zero a unit is tiny: at 0.001 it is about 1.2e-10, so an error of 1.5e-7 would
    // already be over a thousand units. Such results are left out of the worst case.
    if (std::fabs(expected) > 1e-3f) worst = std::max(worst, apart);
  }
  EXPECT_LE(worst, 2);
  // The eight extra inputs are at the end, so this index is the first of them, 1.0. Its logarithm
  // must be exactly zero.
  EXPECT_EQ(y[x.size() - 8], 0.0f);  // ln 1

  const float inf = std::numeric_limits<float>::infinity();
  // The ordinary 0.5 stands among the special values on purpose: handling zeros, negatives and NaN
  // must not disturb a normal neighbour.
  std::vector<float> special = {0.0f, -0.0f, -1.0f, -inf, inf, std::numeric_limits<float>::quiet_NaN(), 0.5f};
  const int m = static_cast<int>(special.size());
  vvlogf(special.data(), special.data(), &m);  // in place
  // Both zeros give minus infinity, and anything below zero, minus infinity included, gives NaN.
  EXPECT_EQ(special[0], -inf);
  EXPECT_EQ(special[1], -inf);
  EXPECT_TRUE(std::isnan(special[2]));
  EXPECT_TRUE(std::isnan(special[3]));
  EXPECT_EQ(special[4], inf);
  EXPECT_TRUE(std::isnan(special[5]));
  EXPECT_LE(UnitsApart(special[6], std::log(0.5f)), 1);
  const int none = 0;
  y[0] = 7;
  // The count is passed by pointer, and with zero nothing may be written, so the marker 7 stays.
  vvlogf(y.data(), x.data(), &none);
  EXPECT_EQ(y[0], 7);
}

TEST(PlatformVector, ExponentialsStayWithinThreeUnitsOfTheCLibrary) {
  std::vector<float> x;
  // The range goes past both ends of what a float can hold: at -105 the result is zero and above
  // about 88.72 it is infinite. Rounding in the repeated addition only shifts the sample points,
  // since expected values come from the stored x.
  for (float v = -105.0f; v < 90.0f; v += 0.0013f) x.push_back(v);
  // 88.72283 still gives a finite result and 88.72284 overflows. Near -87.33654 results turn
  // subnormal, and near -103.97208 they round to zero.
  for (float v : {0.0f, -0.0f, 1.0f, 88.72283f, 88.72284f, -87.33654f, -103.97208f, 1e-30f, -1e-30f}) x.push_back(v);
  std::vector<float> y(x.size());
  const int n = static_cast<int>(x.size());
  vvexpf(y.data(), x.data(), &n);
  for (size_t i = 0; i < x.size(); ++i) {
    const float expected = std::exp(x[i]);
    // The difference of two infinities is NaN, so these are compared for equality. Testing both
    // sides also catches an overflow that only one of them has.
    if (std::isinf(expected) || std::isinf(y[i])) {
      EXPECT_EQ(y[i], expected) << x[i];
      continue;
    }
    // The relative part vanishes for subnormal results, so the small added term allows one step of
    // the subnormal range there.
    EXPECT_NEAR(y[i], expected, 2e-7f * expected + 2e-45f) << x[i];
    // Units are counted only from the smallest normal float upwards.
    if (expected >= 1.17549435e-38f) {
      EXPECT_LE(UnitsApart(y[i], expected), 3) << x[i];
    }
  }
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> special = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 0.0f};
  const int m = static_cast<int>(special.size());
  vvexpf(special.data(), special.data(), &m);
  EXPECT_EQ(special[0], inf);
  EXPECT_EQ(special[1], 0.0f);
  EXPECT_TRUE(std::isnan(special[2]));
  EXPECT_EQ(special[3], 1.0f);
}

TEST(PlatformVector, SinesAndCosinesMatchTheScalarFunctionsEvenOverTheirInput) {
  const std::vector<float> angles = {0.0f, 1.5707964f, -0.7f, 3.1415927f, 100.25f, 1e-30f,
                                     std::numeric_limits<float>::infinity()};
  const int n = static_cast<int>(angles.size());
  std::vector<float> sines(angles.size()), cosines(angles.size());
  vvsincosf(sines.data(), cosines.data(), angles.data(), &n);
  // The last angle is infinite and both its results are NaN. NaN never equals itself, so it is
  // left out here and checked separately.
  for (int i = 0; i + 1 < n; ++i) {
    EXPECT_EQ(sines[i], std::sin(angles[i])) << i;
    EXPECT_EQ(cosines[i], std::cos(angles[i])) << i;
  }
  EXPECT_TRUE(std::isnan(sines[n - 1]) && std::isnan(cosines[n - 1]));
  // Cosines written over their angles, as the dry/wet stage does with its tables.
  std::vector<float> inPlace = angles;
  // The cosine replaces the angle it was computed from, so the angle has to be read for the sine
  // before the cosine is stored.
  vvsincosf(sines.data(), inPlace.data(), inPlace.data(), &n);
  for (int i = 0; i + 1 < n; ++i) {
    EXPECT_EQ(sines[i], std::sin(angles[i])) << i;
    EXPECT_EQ(inPlace[i], std::cos(angles[i])) << i;
  }
  const int none = 0;
  sines[0] = 7;
  vvsincosf(sines.data(), cosines.data(), angles.data(), &none);
  EXPECT_EQ(sines[0], 7);
}

TEST(PlatformVector, DoubleSinesAndCosinesMayOverwriteTheirAngles) {
  const std::vector<double> angles = {0.0, 1.5707963267948966, -0.7, 100.25, 1e-300};
  const int n = static_cast<int>(angles.size());
  // Sines over the angles, then cosines over the angles.
  std::vector<double> sines = angles, cosines(angles.size());
  // Here the sine lands on the angle, and below the cosine does. Both orders must work, so neither
  // output may be stored before both have what they need from the angle.
  vvsincos(sines.data(), cosines.data(), sines.data(), &n);
  std::vector<double> inPlace = angles, otherSines(angles.size());
  vvsincos(otherSines.data(), inPlace.data(), inPlace.data(), &n);
  // The angles are compared from the untouched constant, since both working copies have been
  // overwritten.
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(sines[i], std::sin(angles[i])) << i;
    EXPECT_EQ(cosines[i], std::cos(angles[i])) << i;
    EXPECT_EQ(otherSines[i], std::sin(angles[i])) << i;
    EXPECT_EQ(inPlace[i], std::cos(angles[i])) << i;
  }
  // A negative count is treated like zero and writes nothing.
  const int none = -1;
  sines[0] = 7;
  vvsincos(sines.data(), cosines.data(), angles.data(), &none);
  EXPECT_EQ(sines[0], 7);
}

TEST(PlatformVector, MaximumHonoursStrideAndEmptyInput) {
  const float values[] = {-3, 9, 4, 12, -1, 5};
  float c = 0;
  vDSP_maxv(values, 1, &c, 6);
  EXPECT_EQ(c, 12);
  vDSP_maxv(values, 2, &c, 3);  // -3, 4, -1
  EXPECT_EQ(c, 4);
  vDSP_maxv(values, 1, &c, 1);
  EXPECT_EQ(c, -3);
  // An empty input does write its result: minus infinity, the value any real maximum replaces, and
  // not the -3 left from the call before.
  vDSP_maxv(values, 1, &c, 0);
  EXPECT_EQ(c, -std::numeric_limits<float>::infinity());
  const float withNaN[] = {1, std::nanf(""), 3};
  vDSP_maxv(withNaN, 1, &c, 3);
  // A comparison with NaN is false, so the NaN is passed over and the 3 behind it is still found.
  EXPECT_EQ(c, 3);
}

// The contiguous extremes over every length up to 40 and the extreme at every place, with a
// NaN at every place (never taken; a NaN first value is the answer) and infinities: the
// one-by-one loop's answers.
TEST(PlatformVector, ContiguousExtremesFindTheLoopsAnswerWhereverItLies) {
  using Fn = void (*)(const float*, vDSP_Stride, float*, vDSP_Length);
  // The two flags describe the function to the reference loop: which way to compare, and whether
  // magnitudes are compared instead of signed values.
  struct Case {
    const char* name;
    Fn fn;
    bool smallest, magnitude;
  };
  const Case cases[] = {{"minv", vDSP_minv, true, false}, {"maxv", vDSP_maxv, false, false},
                        {"maxmgv", vDSP_maxmgv, false, true}};
  auto loop = [](const Case& c, const std::vector<float>& v) {
    // The first value is taken without a comparison. That is why a NaN in front stays to the end,
    // while a later one is never picked up.
    float kept = c.magnitude ? std::fabs(v[0]) : v[0];
    for (size_t i = 1; i < v.size(); ++i) {
      const float a = c.magnitude ? std::fabs(v[i]) : v[i];
      if (c.smallest ? a < kept : a > kept) kept = a;
    }
    return kept;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case& c : cases) {
    for (size_t n = 1; n <= 40; ++n) {
      std::vector<float> v(n);
      // The background stays within -3 to 3, so 50 or -50 stands out wherever it is put. For each
      // function some of the extremes must win and others must not: -50 is the answer for minv
      // and, as 50, for maxmgv, but not for maxv once there is a second value.
      for (size_t i = 0; i < n; ++i) v[i] = std::sin(1.7f * static_cast<float>(i)) * 3;
      for (size_t at = 0; at < n; ++at) {
        for (const float extreme : {-50.0f, 50.0f, -inf, inf, std::nanf("")}) {
          std::vector<float> w = v;
          w[at] = extreme;
          // No input here can produce 7, so an output that was never written shows up.
          float got = 7;
          c.fn(w.data(), 1, &got, n);
          const float expected = loop(c, w);
          // The first mismatch ends the test, since over twelve thousand combinations are tried
          // and one fault could fail a great many.
          if (std::isnan(expected)) ASSERT_TRUE(std::isnan(got)) << c.name << " n " << n << " at " << at;
          else ASSERT_EQ(got, expected) << c.name << " n " << n << " at " << at << " value " << extreme;
        }
      }
    }
  }
}

TEST(PlatformVector, SumsInPlaceWithStridesAndEmptyInput) {
  // Seventeen elements leave one over after groups of 4, 8 or 16, so the tail of a vector loop is
  // covered as well.
  std::vector<float> a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  std::vector<float> b(a.size());
  for (size_t i = 0; i < b.size(); ++i) b[i] = 0.5f * static_cast<float>(i);
  std::vector<float> c(a.size(), -1);
  vDSP_vadd(a.data(), 1, b.data(), 1, c.data(), 1, a.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(c[i], a[i] + b[i]) << i;
  // In place on the second operand, the way a lane is summed into an output.
  std::vector<float> sum = b;
  vDSP_vadd(a.data(), 1, sum.data(), 1, sum.data(), 1, a.size());
  // Adding in place must give exactly the sums of the separate output.
  EXPECT_EQ(sum, c);
  // Every second element of a, every third of b, into every second slot of d.
  std::vector<float> d(8, 0);
  vDSP_vadd(a.data(), 2, b.data(), 3, d.data(), 2, 4);
  // Elements 0, 2, 4, 6 of a are 1, 3, 5, 7 and elements 0, 3, 6, 9 of b are 0, 1.5, 3, 4.5. The
  // zeros are the slots in between, which stay as they were.
  const std::vector<float> strided = {1 + 0.0f, 0, 3 + 1.5f, 0, 5 + 3.0f, 0, 7 + 4.5f, 0};
  EXPECT_EQ(d, strided);
  vDSP_vadd(a.data(), 1, b.data(), 1, d.data(), 1, 0);
  EXPECT_EQ(d, strided) << "N = 0 writes nothing";
}

TEST(PlatformVector, PhasesOfInterleavedPairs) {
  // (re, im) pairs read with stride 2 from one interleaved array.
  const float pairs[] = {1, 0, 0, 1, -1, 0, 0, -1, 1, 1, 0, 0, -2, -2};
  float phases[7] = {};
  // The imaginary pointer starts one float after the real one, so a stride of 2 moves both from
  // pair to pair. The casts are needed because the struct holds non-const pointers, although the
  // input is only read.
  const DSPSplitComplex split{const_cast<float*>(pairs), const_cast<float*>(pairs) + 1};
  vDSP_zvphas(&split, 2, phases, 1, 7);
  const float pi = 3.14159265f;
  // The quadrant comes from both signs: (-1, 0) gives +pi and (-2, -2) gives -3pi/4, where a plain
  // quotient would lose it. The pair (0, 0) gives 0.
  const float expected[] = {0, pi / 2, pi, -pi / 2, pi / 4, 0, -3 * pi / 4};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(phases[i], expected[i], 1e-6f) << i;
  // Output stride: every second slot, the others untouched.
  float strided[6] = {9, 9, 9, 9, 9, 9};
  vDSP_zvphas(&split, 2, strided, 2, 3);
  EXPECT_NEAR(strided[2], pi / 2, 1e-6f);
  EXPECT_EQ(strided[1], 9);
}

TEST(PlatformVector, ComplexProductsInPlaceAndErrors) {
  Ipp32fc a[3] = {{1, 2}, {3, -4}, {0.5f, 0.25f}};
  const Ipp32fc b[3] = {{5, 6}, {-1, 0}, {2, -8}};
  Ipp32fc out[3];
  // All products and sums here are exact in float, so they can be compared for equality.
  ASSERT_EQ(ippsMul_32fc(a, b, out, 3), ippStsNoErr);
  // (1+2i)(5+6i) = -7+16i; (3-4i)(-1) = -3+4i; (0.5+0.25i)(2-8i) = 3-3.5i.
  EXPECT_EQ(out[0].re, -7);
  EXPECT_EQ(out[0].im, 16);
  EXPECT_EQ(out[1].re, -3);
  EXPECT_EQ(out[1].im, 4);
  EXPECT_EQ(out[2].re, 3);
  EXPECT_EQ(out[2].im, -3.5f);
  // Both parts of a source must be read before either is stored. With the real part already
  // replaced by -7, the first imaginary part would come out as -7·6 + 2·5 = -32 and not 16.
  ASSERT_EQ(ippsMul_32fc(a, b, a, 3), ippStsNoErr);  // destination = first source
  EXPECT_EQ(a[0].re, -7);
  EXPECT_EQ(a[2].im, -3.5f);
  // Unlike the vv and vDSP functions, which accept a zero count, the ipps functions report it as
  // an error.
  EXPECT_EQ(ippsMul_32fc(a, b, out, 0), ippStsSizeErr);
  EXPECT_EQ(ippsMul_32fc(nullptr, b, out, 3), ippStsNullPtrErr);
}

TEST(PlatformVector, RealProductsInPlaceAndErrors) {
  float values[4] = {1.5f, -2.0f, 0.0f, 3.0f};
  const float factors[4] = {2.0f, 0.25f, -1.0f, 1.0f / 3.0f};
  ASSERT_EQ(ippsMul_32f_I(factors, values, 4), ippStsNoErr);
  EXPECT_EQ(values[0], 3.0f);
  EXPECT_EQ(values[1], -0.5f);
  EXPECT_TRUE(values[2] == 0.0f && std::signbit(values[2]));  // 0·-1 = -0
  EXPECT_EQ(values[3], 3.0f * (1.0f / 3.0f));                  // one rounding
  // Source and destination are the same array, so both factors have to be read before the product
  // is stored. Only the first two elements change.
  ASSERT_EQ(ippsMul_32f_I(values, values, 2), ippStsNoErr);   // squares in place
  EXPECT_EQ(values[0], 9.0f);
  EXPECT_EQ(values[1], 0.25f);
  EXPECT_EQ(ippsMul_32f_I(factors, values, 0), ippStsSizeErr);
  EXPECT_EQ(ippsMul_32f_I(nullptr, values, 4), ippStsNullPtrErr);
  EXPECT_EQ(ippsMul_32f_I(factors, nullptr, 4), ippStsNullPtrErr);
  EXPECT_EQ(values[0], 9.0f);  // errors change nothing
}

TEST(PlatformVector, ScalarAddHonoursStrideAndWorksInPlace) {
  float values[6] = {1, -2, 3.5f, 0, -0.25f, 8};
  const float addend = 0.5f;
  vDSP_vsadd(values, 1, &addend, values, 1, 6);
  const float expected[6] = {1.5f, -1.5f, 4, 0.5f, 0.25f, 8.5f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], expected[i]) << i;
  float strided[6] = {9, 9, 9, 9, 9, 9};
  // values already holds the sums of the first call, so the results are 2, 4.5 and 0.75 in the
  // even slots.
  vDSP_vsadd(values, 2, &addend, strided, 2, 3);  // 1.5, 4, 0.25 plus 0.5
  EXPECT_EQ(strided[0], 2);
  EXPECT_EQ(strided[2], 4.5f);
  EXPECT_EQ(strided[4], 0.75f);
  EXPECT_EQ(strided[1], 9);
  vDSP_vsadd(values, 1, &addend, strided, 1, 0);
  EXPECT_EQ(strided[0], 2);
}

TEST(PlatformVector, SquareRootsAreExactInPlace) {
  std::vector<float> x = {0.0f, 1.0f, 2.0f, 1e-30f, 3e38f, 0.49f, -0.0f, -1.0f};
  std::vector<float> expected(x.size());
  // The expected roots are taken first because the call overwrites x. IEEE 754 requires a
  // correctly rounded square root, which is why equality can be asked for.
  for (size_t i = 0; i < x.size(); ++i) expected[i] = std::sqrt(x[i]);
  const int n = static_cast<int>(x.size());
  vvsqrtf(x.data(), x.data(), &n);
  for (size_t i = 0; i + 1 < x.size(); ++i) EXPECT_EQ(x[i], expected[i]) << i;
  // -0.0 equals +0.0 in the loop above, so the sign has to be checked by itself.
  EXPECT_TRUE(std::signbit(x[6]));
  EXPECT_TRUE(std::isnan(x[7]));
  const int none = 0;
  float untouched = 4;
  vvsqrtf(&untouched, &untouched, &none);
  EXPECT_EQ(untouched, 4);
}

TEST(PlatformVector, PowersOfNonNegativeValuesInPlaceAndErrors) {
  std::vector<float> x = {0.0f, 1.0f, 8.0f, 1e-30f, 3e38f, 0.125f, 2.0f, -1.0f};
  std::vector<float> y(x.size());
  ASSERT_EQ(ippsPowx_32f_A24(x.data(), 0.33333334f, y.data(), static_cast<int>(x.size())), ippStsNoErr);
  for (size_t i = 0; i + 1 < x.size(); ++i) {
    // The reference is computed in double and rounded once. It widens the same float exponent,
    // since 0.33333334f is not exactly one third and the true third would give a slightly
    // different power.
    const float exact = static_cast<float>(std::pow(double(x[i]), double(0.33333334f)));
    EXPECT_LE(UnitsApart(y[i], exact), 1) << x[i];
  }
  EXPECT_EQ(y[0], 0.0f);
  // The exponent is a little above one third, so the exact power of 8 is slightly above 2 and a
  // tolerance is used.
  EXPECT_NEAR(y[2], 2.0f, 2e-7f);
  // A negative base with a fractional exponent has no real power. The loop stops before this
  // element because NaN cannot be compared.
  EXPECT_TRUE(std::isnan(y[7]));
  ASSERT_EQ(ippsPowx_32f_A24(x.data(), 3.0f, x.data(), 3), ippStsNoErr);  // in place
  EXPECT_EQ(x[2], 512.0f);
  EXPECT_EQ(ippsPowx_32f_A24(x.data(), 2.0f, y.data(), 0), ippStsSizeErr);
  EXPECT_EQ(ippsPowx_32f_A24(nullptr, 2.0f, y.data(), 3), ippStsNullPtrErr);
  EXPECT_EQ(ippsPowx_32f_A24(x.data(), 2.0f, nullptr, 3), ippStsNullPtrErr);
}

TEST(PlatformVector, MagnitudesInPlace) {
  std::vector<float> x = {-2.5f, 0.0f, -0.0f, 3.0f, -1e-30f};
  const int n = static_cast<int>(x.size());
  vvfabsf(x.data(), x.data(), &n);
  EXPECT_EQ(x, (std::vector<float>{2.5f, 0.0f, 0.0f, 3.0f, 1e-30f}));
  // The vector comparison takes -0.0 and 0.0 as equal, so only the sign bit shows that the
  // magnitude was really taken.
  EXPECT_FALSE(std::signbit(x[2]));
  const int none = 0;
  float untouched = -4;
  vvfabsf(&untouched, &untouched, &none);
  EXPECT_EQ(untouched, -4);
}

TEST(PlatformVector, ThresholdsAndExtremesWithErrors) {
  float values[5] = {-3, 0.5f, 7, std::nanf(""), 2};
  // Values above the level are set to it and the rest stay: 7 and 2 become 1, while -3 and 0.5 are
  // kept. NaN is not greater than anything, so it stays too.
  ASSERT_EQ(ippsThreshold_GT_32f_I(values, 5, 1.0f), ippStsNoErr);
  EXPECT_EQ(values[0], -3);
  EXPECT_EQ(values[1], 0.5f);
  EXPECT_EQ(values[2], 1);
  EXPECT_TRUE(std::isnan(values[3]));
  EXPECT_EQ(values[4], 1);
  EXPECT_EQ(ippsThreshold_GT_32f_I(values, 0, 1.0f), ippStsSizeErr);
  EXPECT_EQ(ippsThreshold_GT_32f_I(nullptr, 5, 1.0f), ippStsNullPtrErr);

  const float data[6] = {4, -1.5f, std::nanf(""), 9, -7, 0};
  float lo = 0, hi = 0;
  ASSERT_EQ(ippsMinMax_32f(data, 6, &lo, &hi), ippStsNoErr);
  EXPECT_EQ(lo, -7);
  EXPECT_EQ(hi, 9);
  // With one element the same value is both the minimum and the maximum.
  ASSERT_EQ(ippsMinMax_32f(data, 1, &lo, &hi), ippStsNoErr);
  EXPECT_EQ(lo, 4);
  EXPECT_EQ(hi, 4);
  // The marker shows that a failing call leaves both outputs alone, even when only one of the
  // pointers is null.
  lo = hi = 42;
  EXPECT_EQ(ippsMinMax_32f(data, 0, &lo, &hi), ippStsSizeErr);
  EXPECT_EQ(ippsMinMax_32f(nullptr, 3, &lo, &hi), ippStsNullPtrErr);
  EXPECT_EQ(ippsMinMax_32f(data, 3, nullptr, &hi), ippStsNullPtrErr);
  EXPECT_EQ(lo, 42);
  EXPECT_EQ(hi, 42);
}

// Longer runs take four lanes: the answers stay the in-order scan's to the bit, wherever
// the extremes, NaNs and zeros of both signs lie.
TEST(PlatformVector, ExtremesOfLongRunsAreTheInOrderScansBitForBit) {
  const float nan = std::nanf("");
  // 8 and 16 fill four lanes exactly, and the other lengths leave one element over.
  for (int n : {8, 9, 13, 16, 21}) {
    for (int at = 0; at < n; ++at) {
      // Kind 0 places a clear minimum and maximum, kind 1 a single -0 among +0, kind 2 a NaN in
      // front, and kind 3 a NaN together with zeros of both signs.
      for (int kind = 0; kind < 4; ++kind) {
        std::vector<float> v(static_cast<size_t>(n));
        // The background lies between 0.5 and 0.7 in a mixed order, so -3, 9 and the zeros are
        // beyond it.
        for (int i = 0; i < n; ++i) v[i] = kind == 1 ? 0.0f : 0.5f + 0.01f * float((i * 7) % n);
        if (kind == 0) {
          v[at] = -3;
          // Every length is at least 8, so five places further on, wrapped round, is never the
          // place of the minimum.
          v[(at + 5) % n] = 9;
        } else if (kind == 1) {
          // The zeros compare equal, so the scan keeps whichever came first: -0 if it is at index
          // 0, otherwise +0. Lanes combined in another order could return the wrong sign.
          v[at] = -0.0f;  // every other value +0
        } else if (kind == 2) {
          v[0] = nan;
          // At place 0 the NaN is kept; anywhere else a -3 follows that must not replace it.
          v[at] = at == 0 ? nan : -3;
        } else {
          v[at] = nan;
          // The minimum is the zero that comes first in the array, and wrapping changes which one
          // that is. With n = 8, at = 1 puts -0 at 4 before +0 at 7, while at = 3 puts -0 at 6
          // after +0 at 1.
          v[(at + 3) % n] = -0.0f;
          v[(at + 6) % n] = 0.0f;
        }
        float lo = v[0], hi = v[0];
        for (int i = 1; i < n; ++i) {
          if (v[i] < lo) lo = v[i];
          if (v[i] > hi) hi = v[i];
        }
        float gotLo = 1, gotHi = 1;
        ASSERT_EQ(ippsMinMax_32f(v.data(), n, &gotLo, &gotHi), ippStsNoErr);
        // Comparing bits tells -0 from +0 and lets a NaN match itself, which a float comparison
        // would not do.
        EXPECT_EQ(std::bit_cast<uint32_t>(gotLo), std::bit_cast<uint32_t>(lo)) << n << " " << at << " " << kind;
        EXPECT_EQ(std::bit_cast<uint32_t>(gotHi), std::bit_cast<uint32_t>(hi)) << n << " " << at << " " << kind;
      }
    }
  }
}

TEST(PlatformVector, DoubleConversionProductsReciprocalsAndLowerThreshold) {
  // Every float has an exact double, so widening must lose nothing. 1e-40 is subnormal and would
  // show a conversion that flushes such values to zero.
  const float in[6] = {1.5f, -0.1f, 3e38f, 0.0f, -7.25f, 1e-40f};
  double wide[6] = {};
  vDSP_vspdp(in, 1, wide, 1, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(wide[i], static_cast<double>(in[i])) << i;
  double strided[6] = {9, 9, 9, 9, 9, 9};
  vDSP_vspdp(in, 2, strided, 2, 3);  // elements 0, 2, 4 into slots 0, 2, 4
  EXPECT_EQ(strided[2], static_cast<double>(in[2]));
  EXPECT_EQ(strided[1], 9);

  const double factor = 0.1;
  double scaled[6];
  vDSP_vsmulD(wide, 1, &factor, scaled, 1, 6);
  // The expected value starts from the float -0.1f, because widening keeps its rounding error and
  // the double -0.1 is another number.
  EXPECT_EQ(scaled[1], static_cast<double>(-0.1f) * 0.1);
  vDSP_vsmulD(scaled, 1, &factor, scaled, 1, 6);  // in place
  // The expression is evaluated from left to right, so it rounds twice in the same order as the
  // two calls.
  EXPECT_EQ(scaled[0], 1.5 * 0.1 * 0.1);

  double product[6];
  vDSP_vmulD(wide, 1, wide, 1, product, 1, 6);
  EXPECT_EQ(product[4], 7.25 * 7.25);
  // The destination is also the first factor; the square 52.5625 becomes -381.078125, exact in
  // double.
  vDSP_vmulD(product, 1, wide, 1, product, 1, 6);  // in place
  EXPECT_EQ(product[4], -7.25 * 7.25 * 7.25);
  vDSP_vmulD(wide, 3, wide, 3, product, 1, 2);  // elements 0 and 3
  EXPECT_EQ(product[0], 2.25);
  EXPECT_EQ(product[1], 0.0);

  double rec[4] = {4, -0.5, 0, std::numeric_limits<double>::infinity()};
  const int four = 4;
  vvrec(rec, rec, &four);
  EXPECT_EQ(rec[0], 0.25);
  EXPECT_EQ(rec[1], -2);
  // Dividing by zero gives plus infinity here, and the reciprocal of infinity is 0.
  EXPECT_TRUE(std::isinf(rec[2]) && rec[2] > 0);
  EXPECT_EQ(rec[3], 0);
  const int none = 0;
  vvrec(rec, rec, &none);
  EXPECT_EQ(rec[0], 0.25);

  double values[4] = {0.5, 3, std::nan(""), -2};
  // The counterpart for a lower limit: 0.5 and -2 are raised to 1, 3 stays, and NaN stays because
  // it is not less than anything.
  ASSERT_EQ(ippsThreshold_LT_64f_I(values, 4, 1.0), ippStsNoErr);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 3);
  EXPECT_TRUE(std::isnan(values[2]));
  EXPECT_EQ(values[3], 1);
  EXPECT_EQ(ippsThreshold_LT_64f_I(values, 0, 1.0), ippStsSizeErr);
  EXPECT_EQ(ippsThreshold_LT_64f_I(nullptr, 4, 1.0), ippStsNullPtrErr);
}

TEST(PlatformVector, ProductsQuotientsAndMagnitudesInPlaceWithStrides) {
  float a[6] = {1, -2, 3, 0.5f, -0.25f, 8};
  const float b[6] = {2, 3, -1, 4, 8, 0.5f};
  vDSP_vmul(a, 1, b, 1, a, 1, 6);
  const float products[6] = {2, -6, -3, 2, -2, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], products[i]) << i;
  float strided[3] = {9, 9, 9};
  // a holds the products by now and not its first values, so the factors are 2, -3 and -2.
  vDSP_vmul(a, 2, b, 2, strided, 1, 3);  // 2·2, -3·-1, -2·8
  EXPECT_EQ(strided[0], 4);
  EXPECT_EQ(strided[1], 3);
  EXPECT_EQ(strided[2], -16);

  const int n = 6;
  // Dividing the products by b again returns the first values exactly, as no step needs rounding.
  vvdivf(a, a, b, &n);
  const float quotients[6] = {1, -2, 3, 0.5f, -0.25f, 8};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], quotients[i]) << i;
  float zero = 0, one = 1, inf = 0;
  const int single = 1;
  // The numerator comes before the denominator: 1/0 is infinite, while the other order would give
  // 0.
  vvdivf(&inf, &one, &zero, &single);
  EXPECT_TRUE(std::isinf(inf));

  vvfabsf(a, a, &n);
  const float magnitudes[6] = {1, 2, 3, 0.5f, 0.25f, 8};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], magnitudes[i]) << i;
  float negativeZero = -0.0f;
  vvfabsf(&negativeZero, &negativeZero, &single);
  EXPECT_FALSE(std::signbit(negativeZero));
  const int none = 0;
  float untouched = -4;
  vvfabsf(&untouched, &untouched, &none);
  // With a zero count not even the division by zero leaves a trace, and the -4 stays.
  vvdivf(&untouched, &untouched, &zero, &none);
  EXPECT_EQ(untouched, -4);
}
