// Analyser states, block processors, processing and results.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/MSpectralAnalyzer.h"

using Analyzer = MSpectralAnalyzer;
using Kind = MSpectralAnalyzerBlockProcessorType;

// Initialize(1, 8, 10) yields four values, half of the 8. With no block seen, or only blocks below
// ln(1e-4), the averages report ln(1e-10) = -23.02585 instead of dividing by a count of zero.
TEST(SpectralAnalyzerProcessors, EmptyValuesAndFallingMaximum) {
  Analyzer::Spectrum out;
  Analyzer::BlockProcessorAverage average;
  average.Initialize(1, 8, 10);
  average.Get(out);
  ASSERT_EQ(out.GetCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], -23.02585f);

  Analyzer::BlockProcessorAverageInfinite running;
  running.Initialize(1, 8, 10);
  Analyzer::Spectrum quiet;
  quiet.AddMultiple(4, -10.0f);  // below ln(1e-4)
  running.Process(quiet);
  running.Get(out);
  EXPECT_FLOAT_EQ(out[0], -23.02585f);

  Analyzer::BlockProcessorMaximum maximum;
  maximum.Initialize(1, 8, 4);  // four blocks per second
  maximum.Get(out);
  EXPECT_FLOAT_EQ(out[0], -400.0f);
  Analyzer::Spectrum peak;
  peak.AddMultiple(4, 0.0f);
  maximum.Process(peak);
  Analyzer::Spectrum low;
  low.AddMultiple(4, -50.0f);
  // At four blocks per second each quieter block lowers the held peak by 0.25, so 0 falls to -1
  // after four. The input at -50 stays well below and never takes over.
  for (int i = 0; i < 4; ++i) maximum.Process(low);
  maximum.Get(out);
  EXPECT_NEAR(out[0], -1.0f, 1e-6);  // one unit per second
}

// The window holds two blocks, so after 1, 3 and 5 the first has dropped out and (3 + 5) / 2 = 4
// remains.
TEST(SpectralAnalyzerProcessors, MovingAverageOverWindow) {
  Analyzer::BlockProcessorAverage average;
  average.Initialize(2, 4, 10);
  Analyzer::Spectrum block, out;
  for (float v : {1.0f, 3.0f, 5.0f}) {
    // Emptied on each pass because AddMultiple appends: without this the block would grow to 4 and
    // then 6 values instead of the 2 the processor was set up for.
    block.Clear(0, 0);
    block.AddMultiple(2, v);
    average.Process(block);
  }
  average.Get(out);
  EXPECT_FLOAT_EQ(out[0], 4.0f);
  average.Initialize(2, 4, 10);  // same sizes keep the contents
  average.Get(out);
  EXPECT_FLOAT_EQ(out[0], 4.0f);
}

// Rates up to 96000 are analysed as they come, and those from 120000 are halved, so 192000 runs at
// 96000. A new analyser for each case keeps one rate's setup from reaching the next.
TEST(SpectralAnalyzer, DecimationFactors) {
  const struct {
    double rate;
    int factor;
  } cases[] = {{44100, 1}, {96000, 1}, {120000, 2}, {176400, 2}, {192000, 2}};
  for (const auto& c : cases) {
    Analyzer analyzer;
    analyzer.Initialize(c.rate, 1024, 20000, 0);
    EXPECT_EQ(analyzer.GetDecimationFactor(), c.factor) << c.rate;
  }
}

// Resolution 0 uses the whole FFT length as window. Resolution 1 shortens it to 960 samples, which
// is 20 ms at 48 kHz, while the FFT size passed in stays 4096. The second Initialize must replace
// the first length.
TEST(SpectralAnalyzer, WindowLengthFollowsTimeResolution) {
  Analyzer analyzer;
  analyzer.Initialize(48000, 4096, 20000, 0);
  EXPECT_EQ(analyzer.GetWindowLength(), 4096);
  analyzer.Initialize(48000, 4096, 20000, 1);
  EXPECT_EQ(analyzer.GetWindowLength(), 960);
}

TEST(SpectralAnalyzer, StageWeightsSumToOne) {
  for (int zone = 0; zone < 4; ++zone) {
    // Stage `zone` fades out and stage `zone + 1` fades in over the zone below stage `zone`.
    Analyzer::StateSettings unused;
    (void)unused;
    MFFTState1024 lower, upper;
    // Starting from ones, what each fade leaves in the array is that stage's weight itself.
    for (int i = 0; i < 1024; ++i) lower[i] = upper[i] = 1;
    Analyzer::PerformStageCrossFade(zone, upper);
    Analyzer::PerformStageCrossFade(zone + 1, lower);
    // Boundaries are listed from high points to low, so the larger index gives the lower end. The
    // loop below compares nothing unless from + 1 < to.
    const int from = Analyzer::kStageBoundaries[zone + 2];
    const int to = Analyzer::kStageBoundaries[zone + 1];
    // The zone's end points also touch the next zones; inside it only these two stages meet.
    for (int i = from + 1; i < to; ++i) EXPECT_NEAR(upper[i] + lower[i], 1.0f, 1e-5) << zone << " " << i;
    EXPECT_EQ(upper[from], 0.0f);
  }
  MFFTState1024 top;
  for (int i = 0; i < 1024; ++i) top[i] = 1;
  Analyzer::PerformStageCrossFade(4, top);
  EXPECT_EQ(top[0], 1.0f);  // first point of a fade-out zone
  EXPECT_EQ(top[300], 1.0f);
}

// A real sine splits its amplitude between a positive and a negative frequency, so a linear
// spectrum scaled by the length shows 0.5 for a sine of amplitude 1.
TEST(SpectralAnalyzer, SineAtBinCentreHasHalfAmplitude) {
  Analyzer analyzer;
  analyzer.m_WindowType = MSignalWindowType::Rectangular;
  analyzer.Initialize(48000, 1024, 20000, 0);
  Analyzer::State state;
  Analyzer::StateSettings settings;
  settings.multiStage = false;
  settings.logarithmic = false;
  analyzer.InitializeState(state, settings);
  const int bin = 100;
  std::vector<float> block(1024);
  // Exactly 100 cycles fit into the 1024 samples, so even a rectangular window leaks nothing into
  // other bins. A fractional bin would break both checks below.
  for (int i = 0; i < 1024; ++i) block[i] = float(std::sin(2 * M_PI * bin * i / 1024.0));
  analyzer.ProcessSamples(state, block.data(), 1024);
  Analyzer::Spectrum out;
  state.GetProcessor(0, Kind::Average)->Get(out);
  EXPECT_NEAR(out[bin], 0.5f, 1e-4);
  EXPECT_LT(out[bin + 3], 1e-4f);
}

namespace {
// Returns the first of equal maxima, since only a strictly larger value replaces the best one. A
// result of all zeros therefore gives point 0.
int PeakPoint(const MFFTState1024& result) {
  int best = 0;
  for (int i = 1; i < 1024; ++i)
    if (result[i] > result[best]) best = i;
  return best;
}

// Passes two seconds of sine in a single call and leaves it to ProcessSamples to cut them into
// overlapping blocks. The phase starts at zero on each call.
void FeedSine(Analyzer& analyzer, Analyzer::State& state, double rate, double frequency, double amplitude) {
  std::vector<float> block(size_t(rate * 2));
  for (size_t i = 0; i < block.size(); ++i) block[i] = float(amplitude * std::sin(2 * M_PI * frequency * i / rate));
  analyzer.ProcessSamples(state, block.data(), int(block.size()));
}
}  // namespace

TEST(SpectralAnalyzer, OneKilohertzPeaksAtItsPointAndLevel) {
  // 1 kHz at 48 kHz with 2048 points (bin 42.67): the display peaks at the point of 1 kHz
  // with half the sine's amplitude (within the window's scalloping).
  const double point = std::log10(1000.0 / 20) / std::log10(1000.0) * 1023;
  Analyzer analyzer;
  analyzer.Initialize(48000, 2048, 20000, 0);
  Analyzer::State state;
  Analyzer::StateSettings settings;
  settings.multiStage = false;
  settings.overlap = 0.5;
  analyzer.InitializeState(state, settings);
  FeedSine(analyzer, state, 48000, 1000, 0.5);
  MFFTState1024 result;
  analyzer.GetResults(state, result, Kind::Average, 0);
  const int best = PeakPoint(result);
  // The axis covers three decades from 20 Hz, and log10(50) / 3 x 1023 puts 1 kHz at point 579.35.
  EXPECT_NEAR(best, point, 1);
  // A sine of 0.5 shows as 0.25, or -12.04 dB. GetResults hands back linear amplitudes here, hence
  // the conversion on both sides.
  EXPECT_NEAR(20 * std::log10(result[best]), 20 * std::log10(0.25), 0.5);
  // Point 100 is about 39 Hz and has to lie at least 60 dB below the peak.
  EXPECT_LT(result[100], result[best] * 1e-3f);

  // Joined from five stages the peak stays at its point.
  Analyzer::State multi;
  settings.multiStage = true;
  analyzer.InitializeState(multi, settings);
  FeedSine(analyzer, multi, 48000, 1000, 0.5);
  analyzer.GetResults(multi, result, Kind::Average, 0);
  EXPECT_NEAR(PeakPoint(result), point, 2);
}

// Runs InitializeState on the same state again with changed settings: processors of a disabled
// kind must go from all five stages, and leaving multi-stage mode must also empty the buffers of
// stages 1 to 4.
TEST(SpectralAnalyzer, DisablingKindsAndSingleStage) {
  Analyzer analyzer;
  analyzer.Initialize(48000, 1024, 20000, 0);
  Analyzer::State state;
  Analyzer::StateSettings settings;
  analyzer.InitializeState(state, settings);
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(state.HasProcessor(k, Kind::Maximum));
  settings.enabled[Kind::Maximum] = false;
  analyzer.InitializeState(state, settings);
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(state.HasProcessor(k, Kind::Maximum));
  settings.multiStage = false;
  analyzer.InitializeState(state, settings);
  EXPECT_TRUE(state.HasProcessor(0, Kind::Average));
  for (int k = 1; k < 5; ++k) {
    EXPECT_FALSE(state.HasProcessor(k, Kind::Average));
    EXPECT_TRUE(state.m_Buffers[k].samples.empty());
  }
  MFFTState1024 result;
  // A leftover value, so that the check below proves GetResults writes zeros when the kind has no
  // processor, instead of leaving the old curve in place.
  result[5] = 3;
  analyzer.GetResults(state, result, Kind::Maximum, 0);
  EXPECT_EQ(result[5], 0.0f);
}

TEST(SpectralAnalyzer, ListenersAndBlockRates) {
  struct Counter : Analyzer::Listener {
    int blocks = 0;
    void BlockProcessed(Analyzer::State&) override { ++blocks; }
  };
  Analyzer analyzer;
  analyzer.Initialize(48000, 4096, 20000, 0);
  // Declared outside the inner scope because the listener has to outlive the state that is
  // registered with it.
  Counter counter;
  {
    Analyzer::State state;
    Analyzer::StateSettings settings;
    settings.overlap = 0.75;
    analyzer.InitializeState(state, settings);
    state.RegisterListener(counter);
    // With an overlap of 0.75 a block starts every 4096 x 0.25 = 1024 samples, so 7168 samples
    // complete 1 + 3072 / 1024 = 4 blocks.
    std::vector<float> block(4096 + 1024 * 3, 0.1f);
    analyzer.ProcessSamples(state, block.data(), int(block.size()));
    EXPECT_EQ(counter.blocks, 4);  // one block, then one per 1024 samples
  }
  // The state unregistered itself from the listener.
  Analyzer::State other;
  other.RegisterListener(counter);
}

TEST(SpectralAnalyzer, DeharmonizeAndPostProcessing) {
  std::vector<float> v(64, 0.0f);
  // A fundamental at index 5 with equally strong harmonics at 10, 15, 20 and 25. Strength 0 must
  // change nothing, while strength 1 keeps the fundamental and pushes the harmonics below half.
  for (int h = 1; h <= 5; ++h) v[5 * h] = 1;
  std::vector<float> unchanged = v;
  Analyzer::PerformDeharmonize(v.data(), 64, 0);
  EXPECT_EQ(v, unchanged);
  Analyzer::PerformDeharmonize(v.data(), 64, 1);
  EXPECT_FLOAT_EQ(v[5], 1.0f);
  for (int h = 2; h <= 5; ++h) EXPECT_LT(v[5 * h], 0.5f) << h;

  Analyzer::PostProcessor post;
  double slope = 3;
  post.m_Slope = &slope;
  MFFTState1024 curve;
  for (int i = 0; i < 1024; ++i) curve[i] = 1;
  post.ProcessResultPre(curve);
  // The slope is in dB per octave: 20 Hz to 20 kHz is log2(1000) = 9.97 octaves, and times 3 that
  // gives 29.9 dB at the last point.
  EXPECT_NEAR(20 * std::log10(curve[1023]), 29.9, 0.1);
  int viewType = 2;
  post.m_Slope = nullptr;
  post.m_ViewType = &viewType;
  // The curve still carries the slope from the first pass, so neighbouring points differ until
  // this view type merges them into steps. On a flat curve the inequality below could not hold.
  post.ProcessResultPre(curve);
  EXPECT_EQ(curve[0], curve[101]);
  EXPECT_NE(curve[101], curve[102]);
}

TEST(SpectralAnalyzer, InterpolatorEnds) {
  Analyzer::Interpolator interpolator;
  for (int i = 0; i < 1024; ++i) interpolator.m_Values[i] = i / 1023.0f;
  // Position 1.0 falls exactly on the last value, where interpolation has no right-hand neighbour
  // to read.
  EXPECT_FLOAT_EQ(interpolator.GetValue_Interpolated(1.0), 1.0f);
  interpolator.m_Values[1] = 0.5f;
  // The maximum also looks at the next point: value 0 is 0, so 0.5 can only come from value 1.
  EXPECT_FLOAT_EQ(interpolator.GetValue_Max(0), 0.5f);
}

// Zero has no logarithm, so it reads as -200 dB, the level of an amplitude of 1e-10, and stays
// finite.
TEST(SpectralAnalyzer, ConvertToDecibels) {
  MFFTState1024 state;
  state[0] = 0;
  state[1] = 1;
  state.ConvertTodB();
  EXPECT_NEAR(state[0], -200.0f, 1e-3);
  EXPECT_EQ(state[1], 0.0f);
}
