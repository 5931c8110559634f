/*
 * Checks a vectorised logarithm and exponential against the standard library, in float and in
 * double. Inputs go through RunFloat or RunDouble, which call two probes of different pack width
 * on the same array, compare their outputs element by element and return the wider one's for the
 * accuracy checks. The tests ask CanRunAvx2 before any probe call, since the probes are built with
 * AVX2 instructions. Input lengths must be a multiple of the wider pack, as a probe leaves a
 * remainder unwritten.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "KernelCrossCheck.h"

void VecLogExpProbe_Float8(const float* in, float* log, float* exp, int count);
void VecLogExpProbe_Float4(const float* in, float* log, float* exp, int count);
void VecLogExpProbe_Double4(const double* in, double* log, double* exp, int count);
void VecLogExpProbe_Double2(const double* in, double* log, double* exp, int count);

namespace {

template <typename T>
struct Result {
  std::vector<T> log, exp;
};

// Both pack widths must give the same bits; returns the wider one's results.
Result<float> RunFloat(const std::vector<float>& in) {
  // Both results start as zeros. With 12 inputs the 8-wide probe would stop after 8 and leave
  // zeros where the 4-wide one wrote values, so callers pad to a multiple of 8.
  Result<float> wide{std::vector<float>(in.size()), std::vector<float>(in.size())}, narrow = wide;
  VecLogExpProbe_Float8(in.data(), wide.log.data(), wide.exp.data(), int(in.size()));
  VecLogExpProbe_Float4(in.data(), narrow.log.data(), narrow.exp.data(), int(in.size()));
  for (size_t i = 0; i < in.size(); ++i) {
    // Comparing bytes tells 0.0 from -0.0, which == would not; two NaNs may differ in their bits.
    EXPECT_TRUE(std::memcmp(&wide.log[i], &narrow.log[i], 4) == 0 || (std::isnan(wide.log[i]) && std::isnan(narrow.log[i])));
    EXPECT_TRUE(std::memcmp(&wide.exp[i], &narrow.exp[i], 4) == 0 || (std::isnan(wide.exp[i]) && std::isnan(narrow.exp[i])));
  }
  return wide;
}

// Needs a multiple of 4 inputs. It compares by value, so 0.0 and -0.0 count as equal here.
Result<double> RunDouble(const std::vector<double>& in) {
  Result<double> wide{std::vector<double>(in.size()), std::vector<double>(in.size())}, narrow = wide;
  VecLogExpProbe_Double4(in.data(), wide.log.data(), wide.exp.data(), int(in.size()));
  VecLogExpProbe_Double2(in.data(), narrow.log.data(), narrow.exp.data(), int(in.size()));
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_TRUE(wide.log[i] == narrow.log[i] || (std::isnan(wide.log[i]) && std::isnan(narrow.log[i])));
    EXPECT_TRUE(wide.exp[i] == narrow.exp[i] || (std::isnan(wide.exp[i]) && std::isnan(narrow.exp[i])));
  }
  return wide;
}

// NaN and infinities exactly, finite values within a few units in the last place.
void ExpectClose(float got, float expected) {
  // NaN and infinity go first because a relative tolerance cannot judge them: infinity minus
  // infinity is NaN. An expected 0 makes the tolerance 0 and so demands an exact match.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else if (std::isinf(expected)) {
    EXPECT_EQ(got, expected);
  } else {
    EXPECT_NEAR(got, expected, std::fabs(expected) * 3e-7f);
  }
}

TEST(VecLogExp, SpecialInputs) {
  if (!kernel_test::CanRunAvx2()) GTEST_SKIP() << "no AVX2";
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  // log input, expected log; exp input, expected exp (NaN expected: any NaN).
  struct Row {
    float x, log, exp;
  };
  // Row order matters, as the checks below use fixed indices. exp must give infinity already at
  // 87.3, although e^87.3 is about 8e37 and would fit a float.
  const Row rows[] = {
      {0.0f, -inf, 1.0f}, {-0.0f, -inf, 1.0f},  {tiny, -inf, 1.0f},   {-tiny, -inf, 1.0f},
      {1.0f, 0.0f, std::exp(1.0f)}, {inf, inf, inf}, {-inf, nan, 0.0f}, {nan, nan, nan},
      {-1.0f, nan, std::exp(-1.0f)}, {88.0f, std::log(88.0f), inf}, {-88.0f, nan, 0.0f}, {87.3f, std::log(87.3f), inf},
  };
  std::vector<float> in;
  for (const Row& row : rows) in.push_back(row.x);
  while (in.size() % 8) in.push_back(1.0f);
  const Result<float> f = RunFloat(in);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(::testing::Message() << "x " << row.x);
    ExpectClose(f.log[i], row.log);
    ExpectClose(f.exp[i], row.exp);
  }
  EXPECT_EQ(f.log[0], -inf);
  EXPECT_EQ(f.log[4], 0.0f);
  EXPECT_EQ(f.exp[0], 1.0f);
  EXPECT_EQ(f.exp[9], inf);
  EXPECT_EQ(f.exp[10], 0.0f);

  std::vector<double> ind;
  for (const Row& row : rows) ind.push_back(double(row.x));
  // The float denormals become normal numbers as doubles (the log of 1.4e-45 is about -103), so
  // rows 2 and 3 get the double's own smallest values.
  ind[2] = std::numeric_limits<double>::denorm_min();
  ind[3] = -std::numeric_limits<double>::denorm_min();
  // These land at indices 12 and 13, right after the twelve rows.
  ind.push_back(709.0);
  ind.push_back(-709.0);
  while (ind.size() % 4) ind.push_back(1.0);
  const Result<double> d = RunDouble(ind);
  EXPECT_EQ(d.log[0], -HUGE_VAL);
  EXPECT_EQ(d.log[1], -HUGE_VAL);
  EXPECT_EQ(d.log[2], -HUGE_VAL);
  EXPECT_EQ(d.log[3], -HUGE_VAL);
  EXPECT_EQ(d.log[4], 0.0);
  EXPECT_EQ(d.log[5], HUGE_VAL);
  EXPECT_TRUE(std::isnan(d.log[6]) && std::isnan(d.log[7]) && std::isnan(d.log[8]));
  EXPECT_EQ(d.exp[0], 1.0);
  EXPECT_EQ(d.exp[5], HUGE_VAL);
  EXPECT_EQ(d.exp[6], 0.0);
  EXPECT_TRUE(std::isnan(d.exp[7]));
  EXPECT_EQ(d.exp[12], HUGE_VAL);
  EXPECT_EQ(d.exp[13], 0.0);
  EXPECT_NEAR(d.exp[9], std::exp(88.0), std::exp(88.0) * 1e-15);
}

TEST(VecLogExp, AccurateOverTheirRange) {
  if (!kernel_test::CanRunAvx2()) GTEST_SKIP() << "no AVX2";
  std::vector<float> logIn, expIn;
  std::vector<double> logInD, expInD;
  for (int i = 0; i < 4096; ++i) {
    // Positive normal numbers from 1e-37 to 1e37, and exponents from -87 to 87.
    const double t = double(i) / 4095.0;
    logIn.push_back(float(std::pow(10.0, -37.0 + 74.0 * t)));
    expIn.push_back(float(-87.0 + 174.0 * t));
    logInD.push_back(std::pow(10.0, -300.0 + 600.0 * t));
    expInD.push_back(-708.0 + 1416.0 * t);
  }
  const Result<float> logs = RunFloat(logIn), exps = RunFloat(expIn);
  const Result<double> logsD = RunDouble(logInD), expsD = RunDouble(expInD);
  for (size_t i = 0; i < logIn.size(); ++i) {
    const double exactLog = std::log(double(logIn[i]));
    // The floor of 1e-7 takes over where the exact log is below 0.4 in size, since a purely
    // relative bound shrinks to nothing around 1.
    EXPECT_NEAR(logs.log[i], exactLog, std::max(std::fabs(exactLog) * 2.5e-7, 1e-7)) << logIn[i];
    const double exactExp = std::exp(double(expIn[i]));
    EXPECT_NEAR(exps.exp[i], exactExp, exactExp * 2.5e-7) << expIn[i];
    EXPECT_NEAR(logsD.log[i], std::log(logInD[i]), std::fabs(std::log(logInD[i])) * 4e-16) << logInD[i];
    EXPECT_NEAR(expsD.exp[i], std::exp(expInD[i]), std::exp(expInD[i]) * 4e-16) << expInD[i];
  }
  // Near 1 the logarithm keeps its relative accuracy.
  const std::vector<float> nearOne = {1.0f - 1e-6f, 1.0f + 1e-6f, 0.70710677f, 0.7071068f, 1.4142135f, 0.5f, 2.0f, 3.0f};
  // Eight values fill one wide pack. No floor applies here: for 1 + 1e-6 the log is about 1e-6 and
  // may be off by about 3e-13.
  const Result<float> n = RunFloat(nearOne);
  for (size_t i = 0; i < nearOne.size(); ++i) {
    const double exact = std::log(double(nearOne[i]));
    EXPECT_NEAR(n.log[i], exact, std::fabs(exact) * 3e-7) << nearOne[i];
  }
}

}  // namespace
