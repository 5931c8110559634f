// Gaussian smoothing, logarithmic axes and buffer resizing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/MInterpolation.h"
#include "dsp/MLogScaleConvertor.h"
#include "dsp/MSmoothingGauss.h"

// At width 2 the taps are exp(-i x i) for i from -2 to 2, divided by their sum of 1.7724, so the
// centre tap is about 0.564.
TEST(GaussSmoothing, KernelOfWidthTwoIsNormalisedGaussian) {
  MSmoothingGauss<float> smoother(2);
  ASSERT_EQ(smoother.GetHalfWidth(), 2);
  const double e4 = std::exp(-4.0), e1 = std::exp(-1.0);
  const double total = 1 + 2 * (e4 + e1);
  const double expected[5] = {e4 / total, e1 / total, 1 / total, e1 / total, e4 / total};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(smoother.GetKernel()[i], expected[i], 1e-6) << i;
}

TEST(GaussSmoothing, StrengthOneIsMovingAverageAndWidthOnePassesThrough) {
  MSmoothingGauss<float> flat(1);
  // Width 1.5 rounds up to a half width of 2, and strength 1 flattens the Gaussian into five equal
  // taps of 0.2.
  flat.Initialize(1.5, 1);
  ASSERT_EQ(flat.GetHalfWidth(), 2);
  for (float tap : flat.GetKernel()) EXPECT_NEAR(tap, 0.2f, 1e-7);
  std::vector<float> data = {0, 0, 5, 0, 0, 0};
  // Input and output are the same array, so smoothed values must not feed back into later points.
  flat.ProcessSamples(data.data(), data.data(), 6, 0);
  EXPECT_NEAR(data[2], 1.0f, 1e-6);
  // The window of point 4 reaches one sample past the end. The result is 5 x 0.2 = 1 and not 1.25,
  // so the four taps inside are not scaled up to make good the missing one.
  EXPECT_NEAR(data[4], 1.0f, 1e-6);
  EXPECT_NEAR(data[5], 0.0f, 1e-6);

  MSmoothingGauss<float> one(1);
  std::vector<float> spike = {0, 3, 0};
  // Width 1 must return the input exactly, even when the FFT form is asked for.
  one.ProcessSamples(spike.data(), spike.data(), 3, 1);
  EXPECT_EQ(spike, (std::vector<float>{0, 3, 0}));
}

// The kernel is wide compared with the data, so many points have windows reaching past an end. A
// constant must hold its value there too, which needs the edges filled from the data and not with
// zeros.
TEST(GaussSmoothing, ConstantsStayAndFFTMatchesDirectForm) {
  MSmoothingGauss<float> wide(31);
  std::vector<float> constant(200, 0.7f), out(200);
  wide.ProcessSamples(constant.data(), out.data(), 200, 1);
  for (float v : out) EXPECT_NEAR(v, 0.7f, 1e-5);
  wide.ProcessMaximized(constant.data(), out.data(), 200);
  for (float v : out) EXPECT_NEAR(v, 0.7f, 1e-6);

  std::vector<float> signal(300), direct(300), byFFT(300);
  // The spikes every 17 samples add sharp detail to the slow sine, so a shifted or wrongly scaled
  // FFT result would show.
  for (int i = 0; i < 300; ++i) signal[i] = std::sin(i * 0.37f) + (i % 17 == 0 ? 3.0f : 0.0f);
  wide.ProcessSamples(signal.data(), direct.data(), 300, 0);
  wide.ProcessSamples(signal.data(), byFFT.data(), 300, 1);
  for (int i = 0; i < 300; ++i) EXPECT_NEAR(direct[i], byFFT[i], 1e-5) << i;
}

// Room reserved ahead holds nothing a call reads: the kernel spectrum is made by the first
// transform, after the kernel changed too, and every result is a fresh smoother's, bit for
// bit (direct and FFT forms, wrapped and plain).
TEST(GaussSmoothing, ReservedRoomSmoothsAsAFreshSmoother) {
  constexpr int kCount = 2048;
  std::vector<float> signal(kCount);
  for (int i = 0; i < kCount; ++i) signal[i] = std::sin(i * 0.011f) + (i % 97 == 0 ? 2.0f : 0.0f);
  // Covers a kernel equal to the reserved one, two much narrower ones, and a small reservation
  // used in full.
  const struct {
    double reserved, used;
  } cases[] = {{256, 256}, {256, 40}, {256, 12}, {20, 20}};
  for (const auto& c : cases) {
    MSmoothingGauss<float> reserved(1), fresh(1);
    reserved.Initialize(c.reserved, 0);
    reserved.Reserve(kCount);
    // Changing the width after Reserve is the critical order: anything computed from the wide
    // kernel would now be wrong for the narrow one.
    reserved.Initialize(c.used, 0);
    fresh.Initialize(c.used, 0);
    // The direct form goes first, so it runs on the reserved smoother before any transform has
    // been made.
    for (char fft : {char(0), char(1)}) {
      std::vector<float> a(kCount), b(kCount);
      // ProcessWrapped takes the destination first, whereas ProcessSamples below takes the source
      // first. Both are float pointers, so the compiler would not catch a swap.
      reserved.ProcessWrapped(a.data(), signal.data(), kCount, fft);
      fresh.ProcessWrapped(b.data(), signal.data(), kCount, fft);
      EXPECT_EQ(a, b) << "wrapped, width " << c.used << " after " << c.reserved << ", fft " << int(fft);
      reserved.ProcessSamples(signal.data(), a.data(), kCount, fft);
      fresh.ProcessSamples(signal.data(), b.data(), kCount, fft);
      EXPECT_EQ(a, b) << "plain, width " << c.used << " after " << c.reserved << ", fft " << int(fft);
    }
  }
}

// Each output is the largest neighbour times its weight, with the centre weight at 1 instead of a
// normalised sum. The spike therefore keeps its height, gives 0.368 one point away and 0.018 two
// away, and does not reach point 0, three away.
TEST(GaussSmoothing, MaximizedKeepsWeightedNeighbour) {
  MSmoothingGauss<float> smoother(2);
  std::vector<float> spike = {0, 0, 0, 1, 0, 0, 0}, out(7);
  smoother.ProcessMaximized(spike.data(), out.data(), 7);
  EXPECT_NEAR(out[3], 1.0f, 1e-6);
  EXPECT_NEAR(out[2], std::exp(-1.0), 1e-6);
  EXPECT_NEAR(out[1], std::exp(-4.0), 1e-6);
  EXPECT_NEAR(out[0], 0.0f, 1e-7);
}

TEST(GaussSmoothingVariable, LadderWidths) {
  MSmoothingGaussVariable<float> variable;
  variable.Initialize(2, 16);
  ASSERT_EQ(variable.GetSmootherCount(), 4);
  // Widths grow with the square of the rung: 2 + 14 x (i / 3)^2 gives 2, 3.56, 8.22 and 16, which
  // places more rungs among the narrow widths.
  const double widths[4] = {2, 2 + 14.0 / 9, 2 + 56.0 / 9, 16};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(variable.GetSmoother(i).GetWidth(), widths[i], 1e-9);
  // A range that ends at width 1 needs no smoothers, and processing then has to pass the data
  // through unchanged.
  variable.Initialize(1, 1);
  EXPECT_EQ(variable.GetSmootherCount(), 0);
  std::vector<float> data = {1, 5, 2};
  variable.ProcessSamples(data.data(), data.data(), 3, 0);
  EXPECT_EQ(data, (std::vector<float>{1, 5, 2}));
}

TEST(GaussSmoothingVariable, EnvelopeBlendsRungs) {
  // A flat envelope at sqrt(0.5) puts every position at 1.5 of 4 rungs: the mean of rows 1
  // and 2; at 1 every position reads the widest rung.
  MSmoothingGaussVariable<float> variable;
  variable.Initialize(2, 16);
  const int n = 64;
  std::vector<float> in(n), out(n), row1(n), row2(n), row3(n);
  for (int i = 0; i < n; ++i) in[i] = (i == 20) ? 10.0f : float(i % 5);
  variable.GetSmoother(1).ProcessSamples(in.data(), row1.data(), n, 1);
  variable.GetSmoother(2).ProcessSamples(in.data(), row2.data(), n, 1);
  variable.GetSmoother(3).ProcessSamples(in.data(), row3.data(), n, 1);
  // The envelope value is squared before it selects a rung: 0.5 x 3, the last index, gives 1.5.
  variable.m_Envelope.AddEnvelopePoints(std::sqrt(0.5), std::sqrt(0.5));
  variable.ProcessSamples(in.data(), out.data(), n, 1);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], 0.5f * (row1[i] + row2[i]), 1e-4) << i;
  variable.m_Envelope.AddEnvelopePoints(1, 1);
  // Signals that the envelope was edited, so that the next call works from the new points.
  variable.m_Envelope.AdvanceChangeStamp();
  variable.ProcessSamples(in.data(), out.data(), n, 1);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], row3[i], 1e-5) << i;
}

TEST(LogScale, FrequenciesAndBinPositions) {
  MLogScaleFrequencyConvertor<float> three;
  three.Initialize(3, 20, 20000);
  EXPECT_NEAR(three.GetFrequency(0), 20.0f, 1e-4);
  // The middle of three logarithmic points is the geometric mean, sqrt(20 x 20000) = 632.456.
  EXPECT_NEAR(three.GetFrequency(1), 632.456f, 1e-2);
  EXPECT_NEAR(three.GetFrequency(2), 20000.0f, 1e-1);

  MLogScaleConvertor<float> scale;
  scale.Initialize(1024, 1024, 48000, 20, 30000);
  EXPECT_NEAR(scale.GetBinPositions()[0], 0.4267f, 1e-4);
  // The display ends at 30000 Hz, which would be bin 640, but positions stop just short of bin
  // 512, half the sample rate.
  EXPECT_NEAR(scale.GetBinPositions()[1023], 511.98f, 1e-2);
  // Only the display range changes: the positions follow.
  scale.Initialize(1024, 1024, 48000, 40, 30000);
  // 40 Hz x 1024 / 48000 = 0.8533, twice the earlier position, so the table was rebuilt although
  // sizes and rate are the same.
  EXPECT_NEAR(scale.GetBinPositions()[0], 0.8533f, 1e-4);
}

TEST(LogScale, SparsePointsCollectMeanOrMaximum) {
  // Two points on bins 10 and 13: the second point collects bins 10, 11, 12.
  MLogScaleConvertor<float> scale;
  const double rate = 1024;  // one bin per Hz for N = 1024
  scale.Initialize(1024, 2, rate, 10, 13);
  // From the split index on, points lie far enough apart to collect several bins; point 0 is still
  // read at its own position.
  ASSERT_EQ(scale.GetSplitIndex(), 1);
  std::vector<float> bins(513, 0.0f);
  bins[10] = 1;
  bins[11] = 4;
  bins[12] = 7;
  // Bin 13 is the second point's own position and is left out of its range. Its 100 would swamp
  // both the maximum of 7 and the mean (1 + 4 + 7) / 3 = 4.
  bins[13] = 100;
  float values[2];
  scale.ConvertMagnitudes<float, float>(bins.data(), values, 1, 0);
  EXPECT_FLOAT_EQ(values[1], 7.0f);
  scale.ConvertMagnitudes<float, float>(bins.data(), values, 0, 0);
  EXPECT_FLOAT_EQ(values[1], 4.0f);
}

TEST(LogScale, ZeroMagnitudesStayFiniteAndAboveNyquistReadsZero) {
  MLogScaleConvertor<float> scale;
  scale.Initialize(256, 64, 8000, 20, 20000);
  std::vector<float> zeros(129, 0.0f);
  // Filled with -1 so that a point the conversion skipped would show up.
  std::vector<float> values(64, -1.0f);
  scale.ConvertMagnitudes<float, float>(zeros.data(), values.data(), 0, 0);
  for (int i = 0; i < scale.GetSplitIndex(); ++i) {
    EXPECT_TRUE(std::isfinite(values[i]));
    // Zero magnitudes come out as a tiny floor of 1e-15 below the split, so a later logarithm
    // stays finite.
    EXPECT_NEAR(values[i], 1e-15f, 1e-17f);
  }
  // The last point stands for 20000 Hz, above the 4000 Hz limit of an 8000 Hz rate, and reads
  // exactly zero.
  EXPECT_EQ(values[63], 0.0f);
}

TEST(ResizeBuffer, GrowShrinkAndOutPlace) {
  // The array must already have room for the larger size, since resizing happens in place. First
  // and last samples stay at the ends, and the new middle one is the mean of 0 and 10.
  float a[3] = {0, 10, 0};
  MInterpolation::ResizeBuffer(a, 2, 3);
  EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{0, 5, 10}));
  MInterpolation::ResizeBuffer(a, 3, 2);
  EXPECT_EQ(std::vector<float>(a, a + 2), (std::vector<float>{0, 10}));
  float b[4] = {7, 0, 0, 0};
  // A single sample has no neighbour to interpolate towards, so it is repeated.
  MInterpolation::ResizeBuffer(b, 1, 4);
  EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{7, 7, 7, 7}));
  float c[7] = {0, 1, 2, 3, 4, 5, 6};
  // The step is 3 / 6 = 0.5. Plain front-to-back writing would spoil this: c[1] would become 0.5
  // before c[2] needs the old 1.
  MInterpolation::ResizeBuffer(c, 4, 7);  // 0..3 stretched over 7 points
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(c[i], i * 0.5f) << i;

  float source[4] = {1, 2, 3, 4};
  float destination[2];
  MInterpolation::ResizeBufferOutPlace(source, 4, destination, 2);
  EXPECT_EQ(destination[0], 1);
  EXPECT_EQ(destination[1], 4);
  // The source is changed as well: its second value goes from 2 to 4, so a caller must not rely on
  // it afterwards.
  EXPECT_EQ(source[1], 4);
}
