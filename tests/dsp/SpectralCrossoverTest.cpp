/*
 * Drives a spectral crossover with noise, sines and silence and checks which band each signal ends
 * up in. MakeSettings builds a mono setup, Split feeds the input through in small blocks and
 * gathers one output per band, and Rms measures stretches that lie past the start-up. Outputs lag
 * the input by one FFT length, so comparisons shift by that amount. The crossover keeps history
 * between calls, so blocks must arrive in order. A last test covers the layout of a bus pointer
 * table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/MCrossoverSpectral.h"

namespace {

constexpr double kRate = 44100.0;

// Callers pass one threshold fewer than bands, in dB and rising. An overlap of 0.75 makes a
// 512-point FFT advance by 128 samples, which does not line up with the blocks of 100 that Split
// sends.
MCrossoverSpectral::Settings MakeSettings(int bands, std::vector<double> thresholds, int fftSize) {
  MCrossoverSpectral::Settings settings;
  settings.channelCount = 1;
  settings.channelStride = 1;
  settings.fftSize = fftSize;
  settings.bandCount = bands;
  settings.sampleRate = kRate;
  settings.overlap = 0.75;
  for (double t : thresholds) settings.thresholds.Add(t);
  settings.width = 1;
  return settings;
}

// Runs x in blocks of 100 and returns every band's output.
std::vector<std::vector<float>> Split(MCrossoverSpectral& crossover, int bands, const std::vector<float>& x) {
  std::vector<std::vector<float>> out(bands, std::vector<float>(x.size(), 0.0f));
  // Only whole blocks are processed; a remainder below 100 samples would stay zero in the output.
  for (size_t start = 0; start + 100 <= x.size(); start += 100) {
    float* input = const_cast<float*>(x.data()) + start;
    // Bands are fetched in order from 0 for one block before the next block begins, and each call
    // gets the same input again.
    for (int b = 0; b < bands; ++b) {
      float* output = out[b].data() + start;
      crossover.Process(b, &input, &output, 100);
    }
  }
  return out;
}

// Covers from up to but not including to. The range must not be empty, as that would divide zero
// by zero.
double Rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / (to - from));
}

std::vector<float> Sine(size_t n, double amplitude, int bin, int fftSize, size_t onset = 0) {
  std::vector<float> x(n, 0.0f);
  // The phase counts from sample 0, not from the onset. Onset 4000 with bin 16 of 512 is 125 whole
  // cycles, so the tone still starts at zero.
  for (size_t i = onset; i < n; ++i) x[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * bin * double(i) / fftSize));
  return x;
}

TEST(CrossoverSpectral, OneBandResynthesisesTheInputDelayedByTheFFTSize) {
  MCrossoverSpectral crossover;
  MCrossoverSpectral::Settings settings = MakeSettings(1, {}, 512);
  settings.channelStride = 0;
  crossover.Initialize(settings);
  // Initialize corrects the caller's settings in place: a stride of 0 comes back as 1.
  EXPECT_EQ(settings.channelStride, 1);
  std::mt19937 random(4);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(6000);
  for (float& v : x) v = uniform(random);
  const std::vector<float> y = Split(crossover, 1, x)[0];
  for (size_t i = 1024; i < 6000; ++i) ASSERT_NEAR(y[i], x[i - 512], 1e-4) << i;
}

TEST(CrossoverSpectral, LoudBinsGoUpAndQuietBinsGoDown) {
  const int n = 1024;
  // Amplitude 1 lies far above the -30 dB threshold and 1e-4, or -80 dB, far below it, so one band
  // should carry nearly everything.
  for (double amplitude : {1.0, 1e-4}) {
    MCrossoverSpectral crossover;
    MCrossoverSpectral::Settings settings = MakeSettings(2, {-30.0}, n);
    crossover.Initialize(settings);
    const std::vector<float> x = Sine(10000, amplitude, 32, n);
    const std::vector<std::vector<float>> bands = Split(crossover, 2, x);
    const int full = amplitude > 0.5 ? 1 : 0;
    std::vector<float> error(x.size(), 0.0f);
    for (size_t i = 3000; i < 10000; ++i) error[i] = bands[full][i] - x[i - n];
    EXPECT_LT(Rms(error, 3000, 10000), 1e-3 * amplitude) << amplitude;
    EXPECT_LT(Rms(bands[1 - full], 3000, 10000), 0.06 * amplitude) << amplitude;
  }
}

TEST(CrossoverSpectral, SilenceIsMeasuredFarBelowAndGoesToTheLowestBand) {
  MCrossoverSpectral crossover;
  MCrossoverSpectral::Settings settings = MakeSettings(3, {-200.0, -100.0}, 256);
  crossover.Initialize(settings);
  const std::vector<std::vector<float>> bands = Split(crossover, 3, std::vector<float>(2000, 0.0f));
  for (const auto& band : bands) EXPECT_EQ(Rms(band, 0, 2000), 0.0);
  // -300 dB is 100 dB below the first threshold: band 0 gets 0 dB, band 1 -106 dB.
  EXPECT_NEAR(crossover.GetLevelCrossover().GetGainDb(0, -300.0), 0.0, 1e-9);
  EXPECT_NEAR(crossover.GetLevelCrossover().GetGainDb(1, -300.0), -106.0, 1e-9);
}

TEST(CrossoverSpectral, TransientModeSendsOnsetsUpAndSteadyTonesDown) {
  const int n = 512;
  MCrossoverSpectral crossover;
  MCrossoverSpectral::Settings settings = MakeSettings(2, {-20.0}, n);
  settings.mode = 1;
  settings.transientLength = 0.05;
  settings.transientRelease = 0.05;
  crossover.Initialize(settings);
  const size_t onset = 4000;
  const std::vector<float> x = Sine(80000, 0.5, 16, n, onset);
  const std::vector<std::vector<float>> bands = Split(crossover, 2, x);
  // Right after the onset (delayed by N) the tone is in the top band ...
  EXPECT_GT(Rms(bands[1], onset + n, onset + n + 1000), 0.2);
  // ... and once the detectors have settled, in the lowest band only.
  EXPECT_LT(Rms(bands[1], 70000, 80000), 0.005);
  EXPECT_GT(Rms(bands[0], 70000, 80000), 0.3);

  // Clears the history of the first pass, so the same onset has to reach the top band again.
  crossover.ResetCrossover();
  const std::vector<std::vector<float>> again = Split(crossover, 2, x);
  EXPECT_GT(Rms(again[1], onset + n, onset + n + 1000), 0.2);
}

TEST(ArrayOfBusses, TableHasNullEntriesBeyondTheChannels) {
  MArrayOfBussesT<float, 8> busses;
  // Two busses of two channels with 64 samples each, and three table entries per bus. Bus 1 starts
  // at entry 3, yet its samples follow directly at 2 x 64 = 128, because the null entries take no
  // sample room.
  busses.SetBusCountIfLower(2, 2, 3, 64);
  float** table = busses.GetTable();
  EXPECT_NE(table[0], nullptr);
  EXPECT_EQ(table[1] - table[0], 64);
  EXPECT_EQ(table[2], nullptr);
  EXPECT_EQ(table[3] - table[0], 128);
  EXPECT_EQ(table[5], nullptr);
}

}  // namespace
