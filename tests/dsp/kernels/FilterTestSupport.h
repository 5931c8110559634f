#pragma once
// Designs, plain references and variant switching for the filter kernel tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FilterVariantBinding.h"
#include "dsp/kernels/MFilterKernels.h"

namespace filter_test {

bool CanRunAvx2();

inline int VariantCount() { return CanRunAvx2() ? 3 : 1; }
inline const char* const kVariantNames[] = {"Default", "AVX2", "AVX512"};

inline void UseVariant(int v) { UseFilterVariant(v); }
inline void UseDispatch() { UseFilterVariant(-1); }

inline std::vector<float> Noise(int count, unsigned seed, float scale = 1.0f) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-scale, scale);
  std::vector<float> out(count);
  for (float& x : out) x = value(random);
  return out;
}

// b0, fb1, b1, fb2, b2 in the sections' convention (feedback negated).
struct Coefficients {
  double b0, fb1, b1, fb2, b2;
};

// Low-pass and peaking sections at a frequency given as a fraction of the sample rate.
inline Coefficients LowPass(double frequency, double q) {
  const double w = 2 * M_PI * frequency, cs = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  return {(1 - cs) / 2 / a0, 2 * cs / a0, (1 - cs) / a0, -(1 - alpha) / a0, (1 - cs) / 2 / a0};
}
inline Coefficients Peaking(double frequency, double q, double gainDb) {
  const double w = 2 * M_PI * frequency, cs = std::cos(w), alpha = std::sin(w) / (2 * q);
  const double a = std::pow(10.0, gainDb / 40), a0 = 1 + alpha / a;
  return {(1 + alpha * a) / a0, 2 * cs / a0, -2 * cs / a0, -(1 - alpha / a) / a0, (1 - alpha * a) / a0};
}

inline void SetCoefficients(MFilter& f, const Coefficients& c) {
  f.b0 = c.b0;
  f.fb1 = c.fb1;
  f.b1 = c.b1;
  f.fb2 = c.fb2;
  f.b2 = c.b2;
}
inline MFilter MakeFilter(const Coefficients& c) {
  MFilter f;
  SetCoefficients(f, c);
  return f;
}

// A chain of mixed sections, the first with order4Allowed as given.
inline std::vector<MFilter> MakeChain(int sections, char order4Allowed) {
  std::vector<MFilter> chain;
  for (int k = 0; k < sections; ++k)
    chain.push_back(MakeFilter(k % 2 == 0 ? LowPass(0.04 + 0.03 * k, 0.6 + 0.2 * k)
                                          : Peaking(0.02 + 0.05 * k, 1.5, k % 4 == 1 ? 4.0 : -5.0)));
  if (sections > 0) chain[0].order4Allowed = order4Allowed;
  return chain;
}

inline std::function<void(const float*, float*, int)> ChainRunner(int sections, char fuse) {
  auto chain = std::make_shared<std::vector<MFilter>>(MakeChain(sections, 1));
  auto states = std::make_shared<std::vector<MFilterState>>(sections, MFilterState{});
  return [=](const float* in, float* out, int n) {
    MFilterMultiProcessSamplesPtr(chain->data(), states->data(), sections, in, out, n, fuse);
  };
}

inline double Limit(double y) {
  if (!(y < 100000.0)) return 100000.0;
  return y > -100000.0 ? y : -100000.0;
}

// One section by the plain equation in double precision, limited.
struct PlainSection {
  Coefficients c;
  MFilterState state;
  double Output(double x) const {
    return Limit(c.b0 * x + c.fb1 * state.y1 + c.b1 * state.x1 + c.fb2 * state.y2 + c.b2 * state.x2);
  }
  void Shift(double x, double y) { state = {y, x, state.y1, state.x1}; }
  double Step(double x) {
    const double y = Output(x);
    Shift(x, y);
    return y;
  }
};

// The fed-back value of a fully saturating section.
inline double SaturationReference(double y) {
  const double u = std::fabs(y);
  const double s = u < 2.65 ? 0.9987566805102688 * u + 0.04239076087833382 * u * u - 0.5168815521901706 * u * u * u +
                                  0.3059115174837643 * std::pow(u, 4) - 0.07531478194505326 * std::pow(u, 5) +
                                  0.006991251452063807 * std::pow(u, 6)
                            : 0.9461024711289657 + 0.016643047382363805 * u;
  return y < 0 ? -s : s;
}

inline MFilterSVF SvfLowPass(double frequency, double q) {
  const double g = std::tan(M_PI * frequency), k = 1 / q;
  MFilterSVF svf;
  svf.a1 = 1 / (1 + g * (g + k));
  svf.a2 = g * svf.a1;
  svf.a3 = g * svf.a2;
  svf.m0 = 0;
  svf.m1 = 0;
  svf.m2 = 1;
  return svf;
}

inline void ExpectStateNear(const MFilterState& got, const MFilterState& expected, double tolerance) {
  EXPECT_NEAR(got.y1, expected.y1, tolerance);
  EXPECT_NEAR(got.x1, expected.x1, tolerance);
  EXPECT_NEAR(got.y2, expected.y2, tolerance);
  EXPECT_NEAR(got.x2, expected.x2, tolerance);
}

inline void ExpectStateWithinLimit(const MFilterState& s) {
  EXPECT_LE(std::fabs(s.y1), 100000.0);  // false for NaN
  EXPECT_LE(std::fabs(s.y2), 100000.0);
}

// The block reached the limit exactly and never went past it.
template <typename T>
void ExpectHeldAtLimit(const std::vector<T>& out) {
  double largest = 0;
  for (T y : out) {
    ASSERT_LE(std::fabs(double(y)), 100000.0);
    largest = std::max(largest, std::fabs(double(y)));
  }
  EXPECT_EQ(largest, 100000.0);
}

// out[0..count) equals input bit for bit; out[count] (when there) still holds the sentinel.
inline void ExpectPrefixEqual(const std::vector<float>& out, const std::vector<float>& input, int count, float sentinel) {
  EXPECT_EQ(std::memcmp(out.data(), input.data(), sizeof(float) * count), 0);
  if (count < int(out.size())) {
    EXPECT_EQ(out[count], sentinel);
  }
}

}  // namespace filter_test
