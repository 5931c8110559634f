// The vector functions of the platform layers against their scalar definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/ipp/ipps.h"

TEST(PlatformVector, LogarithmsMatchTheScalarFunctionInPlace) {
  std::vector<float> x = {1.0f, 2.718281828f, 1e-10f, 1e30f, 0.0f, -1.0f, 0.5f};
  std::vector<float> y(x.size());
  const int n = static_cast<int>(x.size());
  vvlogf(y.data(), x.data(), &n);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(y[i], std::log(x[i])) << i;
  EXPECT_EQ(y[4], -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(y[5]));
  vvlogf(x.data(), x.data(), &n);  // in place
  EXPECT_EQ(x[6], std::log(0.5f));
  const int none = 0;
  y[0] = 7;
  vvlogf(y.data(), x.data(), &none);
  EXPECT_EQ(y[0], 7);
}

TEST(PlatformVector, SinesAndCosinesMatchTheScalarFunctionsEvenOverTheirInput) {
  const std::vector<float> angles = {0.0f, 1.5707964f, -0.7f, 3.1415927f, 100.25f, 1e-30f,
                                     std::numeric_limits<float>::infinity()};
  const int n = static_cast<int>(angles.size());
  std::vector<float> sines(angles.size()), cosines(angles.size());
  vvsincosf(sines.data(), cosines.data(), angles.data(), &n);
  for (int i = 0; i + 1 < n; ++i) {
    EXPECT_EQ(sines[i], std::sin(angles[i])) << i;
    EXPECT_EQ(cosines[i], std::cos(angles[i])) << i;
  }
  EXPECT_TRUE(std::isnan(sines[n - 1]) && std::isnan(cosines[n - 1]));
  // Cosines written over their angles, as the dry/wet stage does with its tables.
  std::vector<float> inPlace = angles;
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

TEST(PlatformVector, MaximumHonoursStrideAndEmptyInput) {
  const float values[] = {-3, 9, 4, 12, -1, 5};
  float c = 0;
  vDSP_maxv(values, 1, &c, 6);
  EXPECT_EQ(c, 12);
  vDSP_maxv(values, 2, &c, 3);  // -3, 4, -1
  EXPECT_EQ(c, 4);
  vDSP_maxv(values, 1, &c, 1);
  EXPECT_EQ(c, -3);
  vDSP_maxv(values, 1, &c, 0);
  EXPECT_EQ(c, -std::numeric_limits<float>::infinity());
  const float withNaN[] = {1, std::nanf(""), 3};
  vDSP_maxv(withNaN, 1, &c, 3);
  EXPECT_EQ(c, 3);
}

TEST(PlatformVector, PhasesOfInterleavedPairs) {
  // (re, im) pairs read with stride 2 from one interleaved array.
  const float pairs[] = {1, 0, 0, 1, -1, 0, 0, -1, 1, 1, 0, 0, -2, -2};
  float phases[7] = {};
  const DSPSplitComplex split{const_cast<float*>(pairs), const_cast<float*>(pairs) + 1};
  vDSP_zvphas(&split, 2, phases, 1, 7);
  const float pi = 3.14159265f;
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
  ASSERT_EQ(ippsMul_32fc(a, b, out, 3), ippStsNoErr);
  // (1+2i)(5+6i) = -7+16i; (3-4i)(-1) = -3+4i; (0.5+0.25i)(2-8i) = 3-3.5i.
  EXPECT_EQ(out[0].re, -7);
  EXPECT_EQ(out[0].im, 16);
  EXPECT_EQ(out[1].re, -3);
  EXPECT_EQ(out[1].im, 4);
  EXPECT_EQ(out[2].re, 3);
  EXPECT_EQ(out[2].im, -3.5f);
  ASSERT_EQ(ippsMul_32fc(a, b, a, 3), ippStsNoErr);  // destination = first source
  EXPECT_EQ(a[0].re, -7);
  EXPECT_EQ(a[2].im, -3.5f);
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
  ASSERT_EQ(ippsMul_32f_I(values, values, 2), ippStsNoErr);   // squares in place
  EXPECT_EQ(values[0], 9.0f);
  EXPECT_EQ(values[1], 0.25f);
  EXPECT_EQ(ippsMul_32f_I(factors, values, 0), ippStsSizeErr);
  EXPECT_EQ(ippsMul_32f_I(nullptr, values, 4), ippStsNullPtrErr);
  EXPECT_EQ(ippsMul_32f_I(factors, nullptr, 4), ippStsNullPtrErr);
  EXPECT_EQ(values[0], 9.0f);  // errors change nothing
}
