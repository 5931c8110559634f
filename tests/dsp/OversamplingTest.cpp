/*
 * Checks the oversampler's reported sizes, its effect on sine waves and its agreement with a
 * plainer reference. Each block takes one path: SetSource fills the up buffer, the test writes the
 * down buffer, and GetDestination returns base-rate samples. Initialize must come before this, and
 * ClearState starts a fresh state. RoundTrip wraps the path for the sine tests, while PlainPasses
 * repeats both filter passes at the full rate for the noise test. The state carries history
 * between calls, so it must see its blocks in order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/MAudioOversampling.h"

namespace {

TEST(Oversampling, LinearPhaseDesignsTapsLatencyAndTail) {
  // In each row latency is (taps - 1 + block) / factor and tail is (taps - 1) / factor, both in
  // base-rate samples. For 44100 x2 that is (512 + 1024) / 2 = 768 and 512 / 2 = 256.
  const struct {
    double rate;
    int factor, taps, block, latency, tail;
  } cases[] = {{44100, 2, 513, 1024, 768, 256},
               {44100, 4, 1025, 2048, 768, 256},
               {48000, 8, 2049, 4096, 768, 256},
               {96000, 2, 1025, 2048, 1536, 512},
               {192000, 4, 4097, 8192, 3072, 1024}};
  for (const auto& c : cases) {
    MAudioOversampling oversampling;
    EXPECT_TRUE(oversampling.Initialize(c.rate, c.factor, true));
    EXPECT_EQ(oversampling.GetFIR().GetTapCount(), c.taps) << c.rate << " x" << c.factor;
    EXPECT_EQ(oversampling.GetFIR().GetFFTSize(), c.block) << c.rate << " x" << c.factor;
    EXPECT_EQ(oversampling.GetLatency(), c.latency) << c.rate << " x" << c.factor;
    EXPECT_EQ(oversampling.GetTailSize(), c.tail) << c.rate << " x" << c.factor;
  }
}

TEST(Oversampling, InitializeReportsChangesOnly) {
  MAudioOversampling oversampling;
  EXPECT_EQ(oversampling.GetLatency(), 0);
  EXPECT_EQ(oversampling.GetTailSize(), 0);
  EXPECT_TRUE(oversampling.Initialize(44100, 2, true));
  // A repeat with the same three arguments reports no change. The next call differs only in the
  // last flag and must report one: latency drops to 0 while a tail of 1024 remains.
  EXPECT_FALSE(oversampling.Initialize(44100, 2, true));
  EXPECT_TRUE(oversampling.Initialize(44100, 2, false));
  EXPECT_EQ(oversampling.GetLatency(), 0);
  EXPECT_EQ(oversampling.GetTailSize(), 1024);
  EXPECT_TRUE(oversampling.Initialize(44100, 1, false));
  EXPECT_EQ(oversampling.GetLatency(), 0);
  EXPECT_EQ(oversampling.GetTailSize(), 0);
}

// Up, an identity "engine", down; returns the base-rate output.
std::vector<float> RoundTrip(MAudioOversampling& oversampling, const std::vector<float>& x, int frames) {
  MAudioOversampling::State state;
  oversampling.ClearState(state);
  std::vector<float> y(x.size());
  // Only whole blocks are run, so the end of y stays zero: 22050 samples in blocks of 300 give 73
  // blocks, or 21900 samples, and 8000 in blocks of 256 give 7936. Callers must stop comparing
  // before that point.
  for (size_t start = 0; start + frames <= x.size(); start += frames) {
    oversampling.SetSource(state, x.data() + start, frames);
    std::copy(state.GetUpBuffer(), state.GetUpBuffer() + frames * oversampling.GetFactor(), state.GetDownBuffer());
    oversampling.GetDestination(state, y.data() + start, frames, false);
  }
  return y;
}

TEST(Oversampling, LinearPhaseRoundTripReturnsTheSineDelayedByTheLatency) {
  for (int factor : {2, 4, 8}) {
    MAudioOversampling oversampling;
    oversampling.Initialize(44100, factor, true);
    const int latency = oversampling.GetLatency();
    std::vector<float> x(44100 / 2);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(0.9 * std::sin(2 * M_PI * 7000.0 / 44100 * i));
    const std::vector<float> y = RoundTrip(oversampling, x, 300);
    double worst = 0;
    // The first 2048 samples past the latency are skipped so that the filters' start-up is not
    // measured. Output i answers input i - latency, so a latency wrong by one sample would show as
    // a large error at 7000 Hz.
    for (size_t i = latency + 2048; i < 21000; ++i) worst = std::max(worst, std::fabs(double(y[i]) - x[i - latency]));
    EXPECT_LT(20 * std::log10(worst / 0.9), -80.0) << factor;
  }
}

TEST(Oversampling, IIRRoundTripKeepsTheLevelBelowTheCutOff) {
  MAudioOversampling oversampling;
  oversampling.Initialize(44100, 2, false);
  std::vector<float> x(8000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(2 * M_PI * 1000.0 / 44100 * i));
  const std::vector<float> y = RoundTrip(oversampling, x, 256);
  double peak = 0;
  // Only the peak is compared, because an IIR filter shifts phase and this mode reports a latency
  // of 0. At 44.1 samples per cycle, even a crest midway between two samples reads cos(pi / 44.1)
  // = 0.997, inside the tolerance of 0.01.
  for (size_t i = 4000; i < 7900; ++i) peak = std::max(peak, std::fabs(double(y[i])));
  EXPECT_NEAR(peak, 1.0, 0.01);
}

TEST(Oversampling, NullSourceAddingAndSteadyBuffers) {
  MAudioOversampling oversampling;
  oversampling.Initialize(48000, 4, true);
  MAudioOversampling::State state;
  oversampling.ClearState(state);
  std::vector<float> input(100, 1.0f);
  oversampling.SetSource(state, input.data(), 100);
  EXPECT_EQ(state.GetUpCapacity(), 512);
  const float* buffer = state.GetUpBuffer();
  oversampling.SetSource(state, nullptr, 100);
  // 100 frames at factor 4 need 400 samples, which fit in the capacity of 512, so a second call of
  // that size must not move the buffer.
  EXPECT_EQ(state.GetUpBuffer(), buffer);
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(state.GetUpBuffer()[i], 0.0f);
    ASSERT_EQ(state.GetDownBuffer()[i], 0.0f);
  }
  std::vector<float> output(100, 0.25f);
  oversampling.SetNullSource(state, 100);
  // Adding silence must leave 0.25 untouched, while the next call must overwrite it with zeros.
  // Using the same output for both tells the two modes apart.
  oversampling.GetDestination(state, output.data(), 100, true);
  for (float v : output) ASSERT_EQ(v, 0.25f);
  oversampling.GetDestination(state, output.data(), 100, false);
  for (float v : output) ASSERT_EQ(v, 0.0f);
}

// Both passes in their plain form beside the oversampler: the same taps through the full-rate
// transforms, the input zero-stuffed (times the factor) on the way up, every factor-th
// sample of the filtered down buffer kept on the way down.
struct PlainPasses {
  explicit PlainPasses(const MAudioOversampling& oversampling) : factor(oversampling.GetFactor()) {
    filter.CopyTaps(oversampling.GetFIR());
    filter.InitializeFFT();
  }
  void Up(const float* input, float* high, int frames) {
    std::vector<float> stuffed(static_cast<size_t>(factor * frames), 0.0f);
    // Zero-stuffing keeps one sample in every factor, which cuts the passband level by that
    // factor; the gain restores it.
    for (int i = 0; i < frames; ++i) stuffed[static_cast<size_t>(i * factor)] = input[i] * static_cast<float>(factor);
    filter.ProcessSamplesFFT(up, stuffed.data(), high, factor * frames);
  }
  void Down(const float* high, float* output, int frames) {
    std::vector<float> filtered(static_cast<size_t>(factor * frames));
    filter.ProcessSamplesFFT(down, high, filtered.data(), factor * frames);
    for (int i = 0; i < frames; ++i) output[i] = filtered[static_cast<size_t>(i * factor)];
  }
  int factor;
  MFIRFFT<float> filter;
  // The passes share the taps but need separate histories, since each filters its own continuous
  // stream.
  MFIRFFT<float>::StateFFT up, down;
};

// Noise with loud and silent stretches (the silence several transform blocks long, so its
// blocks skip their transforms) and impulses.
std::vector<float> MixedInput(int n, int silence) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const bool quiet = i >= n / 3 && i < n / 3 + silence;
    x[static_cast<size_t>(i)] = quiet ? 0.0f : uniform(random) * (i < n / 6 ? 1e4f : 1.0f);
  }
  // The impulses stop before n / 3, so the silent stretch stays zero. The odd step of 997 keeps
  // them from recurring at the same place in power-of-two blocks.
  for (int i = 7; i < n / 3; i += 997) x[static_cast<size_t>(i)] = 3e4f;
  return x;
}

// The largest difference of a from b over b's largest magnitude near it: each window of w
// samples against the peak of b within w of the window (the transforms' rounding follows the
// level of the blocks they take, so a quiet stretch is held to its own level).
double WorstRelative(const std::vector<float>& a, const std::vector<float>& b, int w) {
  double worst = 0;
  const int n = static_cast<int>(b.size());
  for (int start = 0; start < n; start += w) {
    double difference = 0, peak = 0;
    for (int i = start; i < std::min(n, start + w); ++i) {
      difference = std::max(difference, std::fabs(double(a[i]) - b[i]));
    }
    for (int i = std::max(0, start - w); i < std::min(n, start + 2 * w); ++i) {
      peak = std::max(peak, std::fabs(double(b[i])));
    }
    // A window with no difference is skipped, which avoids 0 / 0 in silence. A difference where
    // the nearby reference is all zero counts as infinite and fails whatever the tolerance.
    if (difference > 0) worst = std::max(worst, peak > 0 ? difference / peak : HUGE_VAL);
  }
  return worst;
}

TEST(Oversampling, LinearPhasePassesFollowThePlainZeroStuffedFilter) {
  // The factors the base-rate transforms take, and one they do not (the plain passes' bits).
  const struct {
    double rate;
    int factor;
    double tolerance;
  } cases[] = {{44100, 2, 1e-6}, {48000, 4, 1e-6}, {48000, 8, 1e-6}, {96000, 8, 1e-6}, {48000, 6, 0.0}};
  for (const auto& c : cases) {
    MAudioOversampling oversampling;
    oversampling.Initialize(c.rate, c.factor, true);
    const int fftBlock = oversampling.GetFIR().GetBlockSize();
    const std::vector<float> x = MixedInput(24 * fftBlock / c.factor, 6 * fftBlock / c.factor);
    for (const std::vector<int>& blocks : {std::vector<int>{1}, {37}, {64, 37, 256}, {2000}}) {
      MAudioOversampling::State state;
      oversampling.ClearState(state);
      oversampling.PrepareState(state, 2000);
      auto plain = std::make_unique<PlainPasses>(oversampling);
      const size_t highCount = x.size() * static_cast<size_t>(c.factor);
      std::vector<float> up(highCount), upReference(highCount), y(x.size()), reference(x.size());
      size_t position = 0, next = 0;
      while (position < x.size()) {
        const int n = std::min<int>(blocks[next++ % blocks.size()], static_cast<int>(x.size() - position));
        // Half way: both start again from silence.
        if (position < x.size() / 2 && position + n >= x.size() / 2) {
          // The condition holds for exactly one call, the one that reaches the midpoint. Both
          // sides must restart before that call, or their histories would differ from there on.
          oversampling.ClearState(state);
          oversampling.PrepareState(state, 2000);
          plain = std::make_unique<PlainPasses>(oversampling);
        }
        const size_t high = position * static_cast<size_t>(c.factor);
        const int count = n * c.factor;
        oversampling.SetSource(state, x.data() + position, n);
        plain->Up(x.data() + position, upReference.data() + high, n);
        std::copy(state.GetUpBuffer(), state.GetUpBuffer() + count, up.begin() + high);
        // A click between the kept samples reaches the decimating pass's full-rate transform.
        float* down = state.GetDownBuffer();
        for (int i = 0; i < count; ++i) down[i] = up[high + i] + ((high + i) % 1009 == 3 ? 0.5f : 0.0f);
        // The reference takes the same down buffer as the oversampler, so errors of the upward
        // pass do not count again here, and it reads the buffer before GetDestination runs.
        plain->Down(down, reference.data() + position, n);
        oversampling.GetDestination(state, y.data() + position, n, false);
        position += n;
      }
      const double upWorst = WorstRelative(up, upReference, 2 * fftBlock);
      const double downWorst = WorstRelative(y, reference, 2 * fftBlock / c.factor);
      EXPECT_LE(upWorst, c.tolerance) << c.rate << " x" << c.factor << " blocks " << blocks[0];
      EXPECT_LE(downWorst, c.tolerance) << c.rate << " x" << c.factor << " blocks " << blocks[0];
    }
  }
}

}  // namespace
