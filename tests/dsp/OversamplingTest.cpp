#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/MAudioOversampling.h"

namespace {

TEST(Oversampling, LinearPhaseDesignsTapsLatencyAndTail) {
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
  EXPECT_EQ(state.GetUpBuffer(), buffer);
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(state.GetUpBuffer()[i], 0.0f);
    ASSERT_EQ(state.GetDownBuffer()[i], 0.0f);
  }
  std::vector<float> output(100, 0.25f);
  oversampling.SetNullSource(state, 100);
  oversampling.GetDestination(state, output.data(), 100, true);
  for (float v : output) ASSERT_EQ(v, 0.25f);
  oversampling.GetDestination(state, output.data(), 100, false);
  for (float v : output) ASSERT_EQ(v, 0.0f);
}

}  // namespace
