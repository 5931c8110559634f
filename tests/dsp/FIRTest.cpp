/*
 * Checks the FIR filters in three ways: FFT convolution against direct and hand-written block
 * convolution, windowed-sinc taps against their known properties, and crossover bands against the
 * input they should add up to. Fixed-seed noise goes through Filtered, which cuts it into blocks
 * and gives every run its own state, so one filter can serve many blockings. Taps are designed or
 * set first, then InitializeFFT is called, and only then are samples processed. Output comes late
 * by the block size plus whatever delay the taps hold, and each comparison shifts by that amount.
 * Bit-exact claims use memcmp, the others a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/MCrossoverFIRFFT.h"
#include "dsp/MFFT.h"
#include "dsp/MFIR.h"

namespace {

// The generator is rebuilt on every call, so the same seed gives the same samples each time, and a
// short run is the start of a longer one.
std::vector<float> Noise(int n, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = uniform(random);
  return x;
}

// Runs x through the filter in blocks of the given sizes (cycled).
std::vector<float> Filtered(MFIRFFT<float>& filter, const std::vector<float>& x, std::vector<int> blocks) {
  MFIRFFT<float>::StateFFT state;
  std::vector<float> y(x.size());
  size_t position = 0, next = 0;
  while (position < x.size()) {
    // The last block is cut to what is left. With 6000 samples and sizes 256, 3, 513, seven cycles
    // of 772 reach 5404, then 256 and 3 reach 5663, and the final 513 shrinks to 337.
    const int n = std::min<int>(blocks[next++ % blocks.size()], static_cast<int>(x.size() - position));
    filter.ProcessSamplesFFT(state, x.data() + position, y.data() + position, n);
    position += n;
  }
  return y;
}

TEST(FIR, ThreeTapIdentityDelaysByItsLatency) {
  MFIRFFT<float> filter;
  filter.SetTapCount(3);
  // The taps become 0, 1, 0, a delay of one sample; this relies on SetTapCount leaving the others
  // at zero. A block of 2 and 3 taps give 2 + 3 - 1 = 4 results, which just fill the transform of
  // 4. The latency of 3 is the block of 2 plus the centre tap at 1.
  filter.GetTaps()[1] = 1.0f;
  filter.InitializeFFT();
  EXPECT_EQ(filter.GetFFTSize(), 4);
  EXPECT_EQ(filter.GetBlockSize(), 2);
  EXPECT_EQ(filter.GetLatency(), 3);
  const std::vector<float> x = Noise(50);
  const std::vector<float> y = Filtered(filter, x, {5});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(y[i], 0.0f);
  for (int i = 3; i < 50; ++i) ASSERT_NEAR(y[i], x[i - 3], 1e-6) << i;
}

TEST(FIR, LongKernelByFFTEqualsDirectConvolutionForAnyBlocking) {
  MFIRFFT<float> filter;
  filter.InitializeLowPass(3000.0, 48000.0, 511, -1, 1);
  filter.InitializeFFT();
  // Only the block size counts as latency here, because the reference is convolved with the same
  // taps and so already carries their own delay.
  const int latency = filter.GetBlockSize();
  const std::vector<float> x = Noise(6000);
  const float* h = filter.GetTaps();
  const int taps = filter.GetTapCount();
  std::vector<float> reference;
  for (int n = 0; n < 6000; ++n) {
    double sum = 0;
    // Input before the first sample counts as zero, hence k <= n. Summing in double rounds to
    // float just once, so the tolerance is left for the error of the transform.
    for (int k = 0; k < taps && k <= n; ++k) sum += static_cast<double>(h[k]) * x[n - k];
    reference.push_back(static_cast<float>(sum));
  }
  for (const std::vector<int>& blocks : {std::vector<int>{1}, {7}, {1000}, {256, 3, 513}}) {
    const std::vector<float> y = Filtered(filter, x, blocks);
    for (int n = 0; n < latency; ++n) ASSERT_EQ(y[n], 0.0f);
    for (int n = latency; n < 6000; ++n) ASSERT_NEAR(y[n], reference[n - latency], 1e-5) << n;
  }
}

TEST(FIR, WindowedSincDesign) {
  MFIR<float> plain;
  plain.InitializeLowPass(1000.0, 48000.0, 101, -1, 0);
  ASSERT_EQ(plain.GetTapCount(), 101);
  // The centre tap of a sinc low pass is twice the cutoff over the sample rate: 2 * 1000 / 48000 =
  // 0.0416667.
  EXPECT_NEAR(plain.GetTaps()[50], 0.0416667, 1e-6);
  for (int i = 1; i <= 50; ++i) ASSERT_EQ(plain.GetTaps()[50 - i], plain.GetTaps()[50 + i]);

  MFIR<float> even;
  // An even count has no centre tap, so 100 is raised to 101.
  even.InitializeLowPass(1000.0, 48000.0, 100, -1, 1);
  EXPECT_EQ(even.GetTapCount(), 101);

  MFIR<float> limited;
  limited.InitializeLowPass(1000.0, 48000.0, 2049, 1000.0, 1);
  EXPECT_EQ(limited.GetTapCount(), 2049);
  // The fourth argument shortens the kernel without changing the tap count: 300 taps on each side
  // of the centre at 1024 give 2 * 300 + 1 = 601, at 724 to 1324, and the rest must be exactly
  // zero.
  EXPECT_EQ(limited.GetActiveTaps(), 601);
  for (int i = 0; i < 2049; ++i) {
    if (std::abs(i - 1024) > 300) {
      ASSERT_EQ(limited.GetTaps()[i], 0.0f) << i;
    }
  }
  double lowSum = 0;
  for (int i = 0; i < 2049; ++i) lowSum += limited.GetTaps()[i];
  // The sum of the taps is the gain at DC. Inverting turns the low pass into the unit impulse
  // minus itself, so a sum near 1 becomes one near 0.
  limited.Invert();
  double highSum = 0;
  for (int i = 0; i < 2049; ++i) highSum += limited.GetTaps()[i];
  EXPECT_NEAR(lowSum, 1.0, 1e-4);
  EXPECT_NEAR(highSum, 1.0 - lowSum, 1e-5);
}

TEST(FIR, ResetStateStartsWithTheLatencyAgain) {
  MFIRFFT<float> filter;
  filter.SetTapCount(3);
  filter.GetTaps()[1] = 1.0f;
  filter.InitializeFFT();
  MFIRFFT<float>::StateFFT state;
  std::vector<float> x = Noise(20), a(20), b(20);
  filter.ProcessSamplesFFT(state, x.data(), a.data(), 20);
  // Without a full reset, the overlap and pending output of the first run would show up at the
  // start of the second.
  state.Reset();
  filter.ProcessSamplesFFT(state, x.data(), b.data(), 20);
  EXPECT_EQ(a, b);
}

// The block convolution written out: each block of B samples padded to F, through the
// transform of the filter's size (the plans of a size are shared, so these are the filter's
// own), times its spectrum, back, and overlap-added; the output starts with B zeros.
std::vector<float> BlockConvolution(const MFIRFFT<float>& filter, const std::vector<float>& x) {
  const int size = filter.GetFFTSize(), block = size / 2;
  MFFT<float> fft;
  fft.SetSize(size);
  // The extra block in y gives the last write room, since output lands one block after its input;
  // the resize below cuts it off again.
  std::vector<float> y(x.size() + block, 0.0f), tail(block, 0.0f), scratch(size);
  for (size_t start = 0; start + block <= x.size(); start += block) {
    std::fill(scratch.begin(), scratch.end(), 0.0f);
    std::copy(x.begin() + start, x.begin() + start + block, scratch.begin());
    fft.Forward(scratch.data());
    MFIRMultiplyPackedSpectra(scratch.data(), filter.GetSpectrum(), size);
    fft.Inverse(scratch.data());
    // The tail still belongs to the previous block here, so it must be added before the copy below
    // replaces it.
    for (int i = 0; i < block; ++i) y[start + block + i] = scratch[i] + tail[i];
    std::copy(scratch.begin() + block, scratch.end(), tail.begin());
  }
  y.resize(x.size());
  return y;
}

TEST(FIR, SilentBlocksKeepTheBitsOfTheTransform) {
  MFIRFFT<float> filter;
  filter.InitializeLowPass(3000.0, 48000.0, 129, -1, 1);
  filter.InitializeFFT();
  const int block = filter.GetBlockSize();
  const std::vector<float> noise = Noise(3 * block);
  // Signal, silence of 6 blocks (a held value in it where given), signal again and silence
  // of 3 blocks: each silence begins with the ringing of the signal before it.
  struct Case {
    const char* name;
    float silence;
    int heldAt;
    float held;
  };
  // The silence covers samples block + 40 up to 7 * block + 40, so both held positions lie inside
  // it, in the fifth block. A value of -0 compares equal to 0 and the smallest denormal does not,
  // so a test for silence meets both kinds of near-zero.
  const Case cases[] = {
      {"silence", 0.0f, -1, 0.0f},
      {"negative zeros", -0.0f, -1, 0.0f},
      {"one smallest number", 0.0f, 4 * block + 17, std::numeric_limits<float>::denorm_min()},
      {"one negative zero", 0.0f, 5 * block - 1, -0.0f},
  };
  for (const Case& c : cases) {
    // The extra 40 samples end the signal inside a block, so one block is part signal and part
    // silence.
    std::vector<float> x(noise.begin(), noise.begin() + block + 40);
    x.resize(x.size() + 6 * block, c.silence);
    if (c.heldAt >= 0) x[static_cast<size_t>(c.heldAt)] = c.held;
    x.insert(x.end(), noise.begin(), noise.end());
    x.resize(x.size() + 3 * block, c.silence);
    const std::vector<float> expected = BlockConvolution(filter, x);
    for (const std::vector<int>& blocks : {std::vector<int>{333}, {1}, {static_cast<int>(block)}}) {
      const std::vector<float> y = Filtered(filter, x, blocks);
      // memcmp tells -0 from +0, which == would not. Only whole blocks are compared: x holds 13
      // blocks and 40 samples, and the 40 are left out.
      ASSERT_EQ(0, std::memcmp(y.data(), expected.data(), sizeof(float) * (x.size() / block * block))) << c.name;
    }
  }
  // The silence from the start, and a fresh filter whose first silent block runs the transform.
  std::vector<float> x(4 * static_cast<size_t>(block), 0.0f);
  x.insert(x.end(), noise.begin(), noise.end());
  MFIRFFT<float> fresh;
  fresh.InitializeLowPass(3000.0, 48000.0, 129, -1, 1);
  fresh.InitializeFFT();
  const std::vector<float> y = Filtered(fresh, x, {100});
  const std::vector<float> expected = BlockConvolution(fresh, x);
  EXPECT_EQ(0, std::memcmp(y.data(), expected.data(), sizeof(float) * (x.size() / block * block)));
  // The first of these four blocks is the latency, the other three are output of silent input; all
  // must be +0.
  for (int i = 0; i < 4 * block; ++i) ASSERT_EQ(std::signbit(y[i]), false) << i;
}

TEST(FIR, PackedSpectraProductsKeepTheScalarBits) {
  // DC and Nyquist as real numbers, then complex pairs: counts around the four-pair steps.
  for (int n : {1, 2, 4, 9, 10, 18, 26, 4096}) {
    const std::vector<float> a = Noise(n, 11), b = Noise(n, 12);
    std::vector<float> expected = a, got = a;
    expected[0] = a[0] * b[0];
    if (n >= 2) expected[1] = a[1] * b[1];
    for (int i = 2; i + 1 < n; i += 2) {
      // Both lines read from a, not from expected, as the second still needs the real part that
      // the first has replaced.
      expected[i] = a[i] * b[i] - a[i + 1] * b[i + 1];
      expected[i + 1] = a[i] * b[i + 1] + a[i + 1] * b[i];
    }
    MFIRMultiplyPackedSpectra(got.data(), b.data(), n);
    ASSERT_EQ(0, std::memcmp(got.data(), expected.data(), sizeof(float) * n)) << n;
  }
}

// The bands of a crossover add up to the input delayed by the common delay.
double WorstSumError(MCrossoverFIRFFT<float>& crossover, int delay) {
  const std::vector<float> x = Noise(12000, 3);
  std::vector<float> sum(x.size(), 0.0f);
  for (int b = 0; b < crossover.GetBandCount(); ++b) {
    const std::vector<float> y = Filtered(crossover.GetFilter(b), x, {333});
    for (size_t i = 0; i < x.size(); ++i) sum[i] += y[i];
  }
  double worst = 0;
  // The first delay samples have no input to compare with and are skipped.
  for (size_t i = delay; i < x.size(); ++i) worst = std::max(worst, std::fabs(static_cast<double>(sum[i]) - x[i - delay]));
  return worst;
}

TEST(CrossoverFIR, DirectDesignBandsAddUpToTheDelayedInput) {
  for (int bands : {2, 4}) {
    const double frequencies[] = {200.0, 1200.0, 6000.0};
    MCrossoverFIRFFT<float> crossover;
    crossover.Initialize(bands, frequencies, 48000.0, 2048, 0);
    ASSERT_EQ(crossover.GetBandCount(), bands);
    // The kernel's centre lies at half of 2048, and the block adds its latency. The bands must
    // share one block size, or they would be summed out of step.
    const int delay = 1024 + crossover.GetFilter(0).GetBlockSize();
    for (int b = 0; b < bands; ++b) ASSERT_EQ(crossover.GetFilter(b).GetBlockSize(), crossover.GetFilter(0).GetBlockSize());
    EXPECT_LT(WorstSumError(crossover, delay), 2e-3) << bands;
  }
}

TEST(CrossoverFIR, DesignFromARecursiveCrossoverIsLinearPhaseWithItsMagnitudes) {
  const double frequencies[] = {500.0, 4000.0};
  MCrossoverGeneralized iir;
  iir.Initialize(3, frequencies, 48000.0, MCrossoverGeneralizedType::Slope24);
  MCrossoverFIRFFT<float> crossover;
  crossover.InitializeByCrossover(3, iir, 3000);
  // The 3000 asked for becomes 4096 taps, the next power of two. The delay below is then 2048 for
  // the centre plus 4096 for the block, 6144 of the 12000 samples.
  const int size = 4096;
  for (int b = 0; b < 3; ++b) {
    MFIRFFT<float>& filter = crossover.GetFilter(b);
    ASSERT_EQ(filter.GetTapCount(), size);
    ASSERT_EQ(filter.GetFFTSize(), 2 * size);
    // Symmetric around B / 2: linear phase.
    for (int i = 1; i < size / 2; ++i) ASSERT_NEAR(filter.GetTaps()[size / 2 - i], filter.GetTaps()[size / 2 + i], 1e-6);
  }
  // Linkwitz-Riley magnitudes add up to one: the linear-phase bands sum to a delayed impulse.
  EXPECT_LT(WorstSumError(crossover, size / 2 + size), 5e-3);
}

}  // namespace
