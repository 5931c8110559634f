#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <random>
#include <vector>

#include "dsp/MFFT.h"

namespace {

// The packed spectrum by the definition, in double.
std::vector<double> NaivePackedDft(const std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> packed(n);
  for (int k = 0; k <= n / 2; ++k) {
    std::complex<double> sum = 0.0;
    for (int j = 0; j < n; ++j) {
      // The angle reduced modulo n in integers keeps large sizes exact.
      const long long phase = (static_cast<long long>(j) * k) % n;
      sum += static_cast<double>(x[j]) * std::polar(1.0, -2.0 * M_PI * phase / n);
    }
    if (k == 0) packed[0] = sum.real();
    else if (k == n / 2) packed[1] = sum.real();
    else {
      packed[2 * k] = sum.real();
      packed[2 * k + 1] = sum.imag();
    }
  }
  return packed;
}

std::vector<float> RandomSignal(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = uniform(random);
  return x;
}

TEST(FFT, ImpulseAndConstantGiveFlatAndDcSpectra) {
  MFFT<float> fft;
  fft.SetSize(8);
  std::vector<float> impulse = {1, 0, 0, 0, 0, 0, 0, 0};
  fft.Forward(impulse.data());
  EXPECT_FLOAT_EQ(impulse[0], 1.0f);
  EXPECT_FLOAT_EQ(impulse[1], 1.0f);
  for (int k = 1; k < 4; ++k) {
    EXPECT_NEAR(impulse[2 * k], 1.0f, 1e-6);
    EXPECT_NEAR(impulse[2 * k + 1], 0.0f, 1e-6);
  }
  std::vector<float> constant(8, 1.0f);
  fft.Forward(constant.data());
  EXPECT_FLOAT_EQ(constant[0], 8.0f);
  for (int i = 1; i < 8; ++i) EXPECT_NEAR(constant[i], 0.0f, 1e-6) << i;
}

// Every size from 8 to 65536, at an aligned and at an unaligned address (the two run
// different plans).
TEST(FFT, PackedLayoutAndScalingMatchTheDefinitionForEverySize) {
  for (int n = 8; n <= 65536; n *= 2) {
    SCOPED_TRACE(n);
    MFFT<float> fft;
    fft.SetSize(n);
    const std::vector<float> x = RandomSignal(n, static_cast<unsigned>(n));
    const std::vector<double> expected = n <= 4096 ? NaivePackedDft(x) : std::vector<double>();
    for (int offset : {0, 1}) {
      std::vector<float> storage(n + 1);
      float* data = storage.data() + offset;
      std::copy(x.begin(), x.end(), data);
      fft.Forward(data);
      if (!expected.empty()) {
        // Float rounding grows with sqrt(n) log n of the unit-size values.
        const double tolerance = 2e-6 * std::sqrt(n) * std::log2(n);
        for (int i = 0; i < n; ++i) ASSERT_NEAR(data[i], expected[i], tolerance) << "element " << i;
      } else {
        // Large sizes: DC, Nyquist and one bin by the definition.
        double dc = 0, nyquist = 0;
        std::complex<double> bin3 = 0;
        for (int j = 0; j < n; ++j) {
          dc += x[j];
          nyquist += (j % 2 ? -1.0 : 1.0) * x[j];
          bin3 += static_cast<double>(x[j]) * std::polar(1.0, -2.0 * M_PI * ((3LL * j) % n) / n);
        }
        EXPECT_NEAR(data[0], dc, 1e-2);
        EXPECT_NEAR(data[1], nyquist, 1e-2);
        EXPECT_NEAR(data[6], bin3.real(), 1e-2);
        EXPECT_NEAR(data[7], bin3.imag(), 1e-2);
      }
      fft.Inverse(data);
      for (int i = 0; i < n; ++i) ASSERT_NEAR(data[i], x[i], 1e-5) << "sample " << i;
    }
  }
}

TEST(FFT, InverseScalingFollowsTheNormaliseFlagAndTheGain) {
  MFFT<float> fft;
  fft.SetSize(16);
  const std::vector<float> x = RandomSignal(16, 7);
  std::vector<float> data = x;
  fft.m_NormaliseInverse = false;
  fft.Forward(data.data());
  fft.Inverse(data.data());
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(data[i], 16.0f * x[i], 1e-4);
  fft.m_NormaliseInverse = true;
  fft.m_InverseGain = 0.5f;
  data = x;
  fft.Forward(data.data());
  fft.Inverse(data.data());
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(data[i], 0.5f * x[i], 1e-6);
}

TEST(FFT, SetSizePlansOnceAndTheTransformsOnlyRunThePlan) {
  MFFT<float> fft;
  fft.SetSize(1024);
  const float* scratch = fft.GetScratch();
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(fft.GetLog2Size(), 10);
  fft.SetSize(1024);
  EXPECT_EQ(fft.GetScratch(), scratch);  // same size: setup and scratch kept
  fft.SetSize(256);
  EXPECT_EQ(fft.GetSize(), 256);
  EXPECT_EQ(fft.GetLog2Size(), 8);
  fft.Clear();
  std::vector<float> data(256, 1.0f);
  fft.Forward(data.data());  // cleared: nothing happens
  EXPECT_EQ(data[1], 1.0f);
}

// The double-precision platform transform follows the same packed layout (twice the DFT).
TEST(FFT, DoublePlatformTransformRoundTrips) {
  FFTSetupD setup = vDSP_create_fftsetupD(5, kFFTRadix2);
  ASSERT_NE(setup, nullptr);
  std::vector<double> x(32), data(32);
  for (int i = 0; i < 32; ++i) x[i] = data[i] = std::sin(0.3 * i) + 0.25;
  const DSPDoubleSplitComplex io{data.data(), data.data() + 1};
  vDSP_fft_zriptD(setup, &io, 2, nullptr, 5, kFFTDirection_Forward);
  EXPECT_NEAR(data[0], 2.0 * std::accumulate(x.begin(), x.end(), 0.0), 1e-9);
  vDSP_fft_zriptD(setup, &io, 2, nullptr, 5, kFFTDirection_Inverse);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(data[i], 64.0 * x[i], 1e-9);
  vDSP_destroy_fftsetupD(setup);
  EXPECT_EQ(vDSP_create_fftsetup(3, kFFTRadix3), nullptr);
}

}  // namespace
