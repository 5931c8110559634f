#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <random>
#include <thread>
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

// The platform transform on split and strided layouts, which run through the setup's own
// arrays instead of the caller's: each element k of the packed spectrum lies at
// realp[k * stride] and imagp[k * stride], and the floats between stay untouched.
TEST(FFT, PlatformTransformReadsAndWritesOnlyTheStridedElements) {
  constexpr int n = 32, half = n / 2;
  struct Layout {
    const char* name;
    int stride;
    int imagOffset;  // imagp - realp in floats
  };
  const Layout layouts[] = {{"split arrays", 1, 4 * n}, {"interleaved pairs spaced out", 4, 1},
                            {"split with stride 3", 3, 3 * half + 5}};
  const std::vector<float> x = RandomSignal(n, 11);
  const std::vector<double> expected = NaivePackedDft(x);
  FFTSetup setup = vDSP_create_fftsetup(5, kFFTRadix2);
  ASSERT_NE(setup, nullptr);
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    constexpr float kGap = 12345.0f;
    std::vector<float> storage(8 * n, kGap);
    const DSPSplitComplex io{storage.data(), storage.data() + layout.imagOffset};
    std::vector<bool> used(storage.size(), false);
    for (int k = 0; k < half; ++k) {
      io.realp[k * layout.stride] = x[2 * k];
      io.imagp[k * layout.stride] = x[2 * k + 1];
      used[static_cast<size_t>(k * layout.stride)] = true;
      used[static_cast<size_t>(layout.imagOffset + k * layout.stride)] = true;
    }
    vDSP_fft_zript(setup, &io, layout.stride, nullptr, 5, kFFTDirection_Forward);
    for (int k = 0; k < half; ++k) {
      EXPECT_NEAR(io.realp[k * layout.stride], 2.0 * expected[2 * k], 1e-4) << "element " << k;
      EXPECT_NEAR(io.imagp[k * layout.stride], 2.0 * expected[2 * k + 1], 1e-4) << "element " << k;
    }
    vDSP_fft_zript(setup, &io, layout.stride, nullptr, 5, kFFTDirection_Inverse);
    for (int k = 0; k < half; ++k) {
      // Twice the DFT back through the unscaled inverse: 2n x.
      EXPECT_NEAR(io.realp[k * layout.stride], 2.0f * n * x[2 * k], 1e-3) << "sample " << 2 * k;
      EXPECT_NEAR(io.imagp[k * layout.stride], 2.0f * n * x[2 * k + 1], 1e-3) << "sample " << 2 * k + 1;
    }
    for (size_t i = 0; i < storage.size(); ++i) {
      if (!used[i]) {
        ASSERT_EQ(storage[i], kGap) << "float " << i;
      }
    }
  }
  vDSP_destroy_fftsetup(setup);
}

// MFFT folds its scaling into the platform's repacking pass; the floats must stay those of
// the plain transform followed by a multiplication, exactly for power-of-two factors (the
// halving of Forward, 1/n of Inverse) and within rounding for any other gain.
TEST(FFT, FoldedScalingGivesTheFloatsOfTransformThenMultiply) {
  constexpr int n = 256;
  MFFT<float> fft;
  fft.SetSize(n);
  FFTSetup setup = vDSP_create_fftsetup(8, kFFTRadix2);
  ASSERT_NE(setup, nullptr);
  const std::vector<float> x = RandomSignal(n, 5);
  for (int offset : {0, 1}) {
    SCOPED_TRACE(offset);
    std::vector<float> storage(n + 1), reference(n + 1);
    float* data = storage.data() + offset;
    float* plain = reference.data() + offset;
    std::copy(x.begin(), x.end(), data);
    std::copy(x.begin(), x.end(), plain);
    const DSPSplitComplex io{plain, plain + 1};

    fft.Forward(data);
    vDSP_fft_zript(setup, &io, 2, nullptr, 8, kFFTDirection_Forward);
    for (int i = 0; i < n; ++i) ASSERT_EQ(data[i], 0.5f * plain[i]) << "element " << i;

    std::copy(data, data + n, plain);
    fft.Inverse(data);
    vDSP_fft_zript(setup, &io, 2, nullptr, 8, kFFTDirection_Inverse);
    for (int i = 0; i < n; ++i) ASSERT_EQ(data[i], plain[i] / n) << "sample " << i;

    fft.m_InverseGain = 0.3f;
    fft.Forward(data);
    fft.Inverse(data);
    for (int i = 0; i < n; ++i) ASSERT_NEAR(data[i], 0.3f * x[i], 1e-6) << "sample " << i;
    fft.m_InverseGain = 1.0f;
  }
  vDSP_destroy_fftsetup(setup);
}

// Setups of one size share their plans, not their arrays: each outlives the others in any
// order, the ones made later and the ones on other threads give the same floats as the
// first, and the other precision's setup of the same size stands apart.
TEST(FFT, SetupsOfOneSizeOutliveEachOtherAndRunAtOnce) {
  constexpr int kLog2 = 10, n = 1 << kLog2;
  const std::vector<float> x = RandomSignal(n, 3);
  auto transformed = [&](FFTSetup setup) {
    std::vector<float> data = x;
    const DSPSplitComplex io{data.data(), data.data() + 1};
    vDSP_fft_zript(setup, &io, 2, nullptr, kLog2, kFFTDirection_Forward);
    return data;
  };
  FFTSetup first = vDSP_create_fftsetup(kLog2, kFFTRadix2);
  ASSERT_NE(first, nullptr);
  const std::vector<float> expected = transformed(first);
  const std::vector<double> exact = NaivePackedDft(x);
  for (int k = 0; k < n; ++k) ASSERT_NEAR(expected[k], 2.0 * exact[k], 2e-3) << "element " << k;

  FFTSetup second = vDSP_create_fftsetup(kLog2, kFFTRadix2);
  FFTSetupD other = vDSP_create_fftsetupD(kLog2, kFFTRadix2);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(other, nullptr);
  vDSP_destroy_fftsetup(first);  // the first, which measured the plans, goes first
  EXPECT_EQ(transformed(second), expected);
  vDSP_destroy_fftsetupD(other);
  EXPECT_EQ(transformed(second), expected);

  // Two setups transforming at once on two threads, each in its own arrays.
  FFTSetup third = vDSP_create_fftsetup(kLog2, kFFTRadix2);
  ASSERT_NE(third, nullptr);
  std::vector<std::vector<float>> results(2);
  auto run = [&](FFTSetup setup, std::vector<float>& result) {
    for (int i = 0; i < 50; ++i) result = transformed(setup);
  };
  std::thread a(run, second, std::ref(results[0]));
  std::thread b(run, third, std::ref(results[1]));
  a.join();
  b.join();
  EXPECT_EQ(results[0], expected);
  EXPECT_EQ(results[1], expected);
  vDSP_destroy_fftsetup(second);
  vDSP_destroy_fftsetup(third);

  // All gone: the next setup of the size measures plans anew.
  FFTSetup again = vDSP_create_fftsetup(kLog2, kFFTRadix2);
  ASSERT_NE(again, nullptr);
  const std::vector<float> anew = transformed(again);
  for (int k = 0; k < n; ++k) ASSERT_NEAR(anew[k], 2.0 * exact[k], 2e-3) << "element " << k;
  vDSP_destroy_fftsetup(again);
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
