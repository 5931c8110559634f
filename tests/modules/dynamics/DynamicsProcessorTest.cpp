// The dynamics processor: gain from the transfer curve in its three domains, amount,
// invert and makeup, channel linking, silence and null reports, scratch memory.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/MTemp.h"
#include "modules/dynamics/MDynamicsProcessor.h"

namespace {

using Processor = MDynamicsProcessor;
using Mode = Processor::MShapeProcessor::Mode;

// Settings over a straight curve from (0, 0) to (1, end).
Processor::Settings Line(double end, int mode = Mode::Linear) {
  Processor::Settings settings;
  settings.sampleRate = 48000;
  settings.shapeMode = mode;
  // Starting at the origin makes output over input the same at every level in linear mode:
  // Line(0.5) gives a gain of 0.5 at 1e-4 just as at 1.0. Tests that need a gain varying with the
  // level take Compressor instead.
  settings.shape.AddEnvelopePoints(0.0, end);
  return settings;
}

// A compressor curve (threshold 0.1, ratio 4) whose gain depends on the level.
Processor::Settings Compressor(int mode) {
  Processor::Settings settings;
  settings.sampleRate = 48000;
  settings.shapeMode = mode;
  Processor::ItemSettings item{0.1, 4, 0, 96, true};
  Processor::CreateShape(&item, 1, nullptr, settings.shape, 0.0, 1);
  return settings;
}

// A processor taking levels directly, with both reports on.
struct Fixture {
  Processor processor;
  std::vector<Processor::State> states;

  // The switches are set before Initialize, and the states are prepared only after it, reset first
  // and then initialized. With the follower off, the buffers handed in are read as levels; with it
  // on, they are input for the follower to smooth.
  explicit Fixture(Processor::Settings settings, int channels = 1, bool follower = false) : states(channels) {
    processor.m_FollowerOn = follower;
    processor.m_LevelReport = processor.m_GainReport = true;
    processor.Initialize(settings);
    for (Processor::State& s : states) {
      Processor::ResetState(s);
      processor.InitializeState(s);
    }
  }
  // The pointers refer to elements of states, so they hold only while that vector keeps its size.
  // Callers pass data() of the returned temporary, which lives until the end of the full call
  // expression and no longer.
  std::vector<Processor::State*> Pointers() {
    std::vector<Processor::State*> pointers;
    for (Processor::State& s : states) pointers.push_back(&s);
    return pointers;
  }
  // ProcessSamples overwrites its buffer, so levels go in and gains come out of the same vector.
  // It is taken by value to leave the caller's levels intact. Only the first state is run.
  std::vector<float> Gains(std::vector<float> levels) {
    processor.ProcessSamples(states[0], levels.data(), static_cast<int>(levels.size()));
    return levels;
  }
};

TEST(DynamicsProcessor, AmountBlendsTheCurvesGainWithUnity) {
  struct Row {
    double amount;
    bool invert;
    float gain, reported;  // the report holds the blend without invert and output gains
  };
  // With a curve gain of 0.5, amount 1 gives 0.5 and amount 0.5 gives 0.5 * 0.5 + 0.5 = 0.75.
  // Invert turns that last output into 0.25 while the report stays at 0.75.
  for (Row row : {Row{1, false, 0.5f, 0.5f}, Row{0.5, false, 0.75f, 0.75f}, Row{0.5, true, 0.25f, 0.75f}}) {
    Processor::Settings settings = Line(0.5);
    settings.amount = row.amount;
    settings.invert = row.invert;
    Fixture f(settings);
    // The levels span four decades, yet one expected gain serves them all because the line passes
    // through the origin.
    const std::vector<float> gains = f.Gains({1e-4f, 0.01f, 0.3f, 0.7f, 1.0f});
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(gains[i], row.gain, 1e-6) << row.amount << " " << row.invert << " " << i;
      EXPECT_NEAR(f.states[0].gainReport[i], row.reported, 1e-6) << row.amount << " " << row.invert << " " << i;
    }
  }
}

TEST(DynamicsProcessor, OutputScaleMultipliesDetectorAndOutputGains) {
  Processor::Settings settings = Line(0.5);
  settings.detectorGain = 2;
  settings.outputGain = 3;
  settings.secondOutputGain = 0.5;
  settings.amount = 0.5;
  Fixture f(settings);
  // The three gains scale only the curve's share of the blend, not the unity share: 0.5 * 0.5 * (2
  // * 3 * 0.5) = 0.75, plus 0.5 gives 1.25. Scaling the whole blend would give 2.25.
  EXPECT_NEAR(f.Gains({0.2f})[0], 0.5 * 0.5 * 2 * 3 * 0.5 + 0.5, 1e-6);
  EXPECT_NEAR(f.states[0].gainReport[0], 0.75, 1e-6);
}

TEST(DynamicsProcessor, MakeupLiftsTheCurveTowardsFullScale) {
  struct Row {
    double makeup, curveAtOne, outputGain;
  };
  // Full makeup is the inverse of the curve's value at 1: 1 / 0.25 = 4. A partial amount moves
  // there from unity, so 0.5 gives 1 + 0.5 * (4 - 1) = 2.5. A curve that ends at zero has no
  // finite inverse, and the gain stops at 1e5.
  for (Row row : {Row{1, 0.25, 4}, Row{0.5, 0.25, 2.5}, Row{0, 0.25, 1}, Row{1, 0.0, 1e5}}) {
    Processor::Settings settings = Line(row.curveAtOne);
    settings.makeupAmount = row.makeup;
    Fixture f(settings);
    // The tolerance is relative, so the 1e5 row is not held to an absolute error of 1e-9.
    EXPECT_NEAR(f.processor.m_OutputGain, row.outputGain, 1e-9 * row.outputGain) << row.makeup;
  }
  Processor::Settings settings = Line(0.25);
  settings.makeupAmount = 1;
  Fixture f(settings);
  // The curve turns 1.0 into 0.25 and the makeup gain of 4 brings it back to full scale.
  EXPECT_NEAR(f.Gains({1.0f})[0], 1.0, 1e-6);
}

TEST(DynamicsProcessor, SilentLevelReadsTheCurveJustAboveZero) {
  Processor::Settings settings;
  settings.sampleRate = 48000;
  settings.shapeMode = Mode::Linear;
  settings.shape.AddEnvelopePoints(1e-15, 1.0);  // the gain falls from infinity towards 1
  Fixture f(settings);
  const float gain = f.Gains({0.0f})[0];
  // A zero level is raised to 1e-15, and another 1e-15 is added before the curve is read. The
  // curve is about 1e-15 + x, so the gain is (1e-15 + 2e-15) / 2e-15 = 1.5. Reading it at 1e-15
  // would give 2, and at zero there would be no finite gain.
  EXPECT_NEAR(gain, Processor::MShapeProcessor::Linear(f.processor.m_ShapeParams, 2e-15), 1e-3);
  EXPECT_NEAR(gain, 1.5, 1e-3);
  // The state and the report hold the level with the first offset only; the second serves just the
  // curve lookup.
  EXPECT_FLOAT_EQ(static_cast<float>(f.states[0].level), 1e-15f);
  EXPECT_FLOAT_EQ(f.states[0].levelReport[0], 1e-15f);
}

// The block path and the per-level functions agree in every mode, and the curve's own
// points give the same gain whatever the domain.
TEST(DynamicsProcessor, BlockPathMatchesThePerLevelFunctions) {
  // The levels lie below, at and above the threshold of 0.1, with 3.0 beyond full scale. They are
  // out of order, so no result may rest on levels that rise steadily.
  const std::vector<float> levels = {1e-6f, 0.003f, 0.05f, 0.1f, 0.4f, 1.0f, 3.0f, 0.02f};
  std::vector<std::vector<float>> byMode;
  for (int mode : {Mode::Linear, Mode::Squared, Mode::Logarithmic}) {
    Fixture f(Compressor(mode));
    const std::vector<float> gains = f.Gains(levels);
    for (size_t i = 0; i < levels.size(); ++i) {
      // The per-level functions take the level with the offset already in it, so the test adds
      // what the block path adds by itself.
      const double v = static_cast<double>(levels[i]) + 1e-15;
      EXPECT_NEAR(gains[i], f.processor.m_LevelFunction(f.processor.m_ShapeParams, v), 1e-4 * gains[i])
          << mode << " " << levels[i];
      EXPECT_NEAR(gains[i], f.processor.m_DisplayFunction(f.processor.m_ShapeParams, v), 1e-4 * gains[i]);
    }
    byMode.push_back(gains);
  }
  // At the threshold (0.1) and at full scale the three domains meet; between they differ.
  for (size_t i : {3u, 5u}) {
    // byMode follows the loop's order: 0 is linear, 1 squared, 2 logarithmic. Index 3 is the level
    // 0.1 and index 5 is 1.0.
    EXPECT_NEAR(byMode[1][i], byMode[2][i], 1e-5) << i;
    EXPECT_NEAR(byMode[0][i], byMode[2][i], 1e-5) << i;
  }
  // Index 4 is the level 0.4, between the threshold and full scale, where a straight segment in
  // one domain is bent in another.
  EXPECT_GT(std::fabs(byMode[1][4] - byMode[2][4]), 1e-3);
  // Below the threshold the linear domain passes at unity; the log domain too.
  EXPECT_NEAR(byMode[0][1], 1.0, 1e-5);
  EXPECT_NEAR(byMode[2][1], 1.0, 1e-4);
}

TEST(DynamicsProcessor, LogarithmicModeConvertsThePointsAndTheRanges) {
  Processor::Settings settings = Compressor(Mode::Logarithmic);
  Processor processor;
  // Initialize converts the shape inside the settings it is given, so the caller's own object is
  // inspected afterwards. The Fixture would hide this, as it works on a copy.
  processor.Initialize(settings);
  EXPECT_EQ(settings.shape.MinX, -690);
  EXPECT_EQ(settings.shape.MaxY, 690);
  // The points become natural logarithms: the first lands at about -69.08 and the threshold at
  // about -2.303, both well inside the range of -690 to 690.
  EXPECT_NEAR(settings.shape.Point(0).x, std::log(1e-30), 1e-9);
  EXPECT_NEAR(settings.shape.Point(1).x, std::log(0.1), 1e-9);
  EXPECT_NEAR(Processor::MShapeProcessor::Logarithmic(processor.m_ShapeParams, 1e-11), 1.0, 0);
}

TEST(DynamicsProcessor, SeparateDisplayShapeFeedsOnlyTheDisplayFunction) {
  Processor::Settings settings = Line(0.5);
  settings.separateDisplayShape = true;
  settings.displayShape.AddEnvelopePoints(0.0, 0.25);
  Fixture f(settings);
  // Both functions receive the same parameters, and the function called decides which shape is
  // read. The block path below must give the level function's 0.5, not the display's 0.25.
  EXPECT_NEAR(f.processor.m_LevelFunction(f.processor.m_ShapeParams, 0.5), 0.5, 1e-12);
  EXPECT_NEAR(f.processor.m_DisplayFunction(f.processor.m_ShapeParams, 0.5), 0.25, 1e-12);
  EXPECT_NEAR(f.Gains({0.5f})[0], 0.5, 1e-6);

  // An empty display shape becomes a copy of the shape.
  Processor::Settings copied = Line(0.5, Mode::Squared);
  copied.separateDisplayShape = true;
  Fixture g(copied);
  EXPECT_NEAR(g.processor.m_DisplayFunction(g.processor.m_ShapeParams, 0.5), 0.5, 1e-12);
}

// Links with two channels whose detectors are 1.0 and 0.0 (follower off, B = 1), each run
// once with separate outputs and once with the outputs on the detector buffers.
TEST(DynamicsProcessor, ChannelLinking) {
  struct Row {
    double link;
    float level0, level1;
    int reportChannels;
  };
  // A channel weighs its own detector by 1 - link + link / 2 and the other by link / 2. At link
  // 0.5 that is 0.75 and 0.25, so detectors 1.0 and 0.0 give levels 0.75 and 0.25. At link 0 the
  // silent channel shows the 1e-15 offset.
  for (Row row : {Row{1.0, 0.5f, 0.5f, 1}, Row{0.0, 1.0f, 1e-15f, 2}, Row{0.5, 0.75f, 0.25f, 2}}) {
    for (bool aliased : {false, true}) {
      Fixture f(Compressor(Mode::Linear), 2);
      std::vector<float> d0(4, 1.0f), d1(4, 0.0f), o0(4, 7.0f), o1(4, 7.0f);
      float* detectors[] = {d0.data(), d1.data()};
      float* outputs[] = {o0.data(), o1.data()};
      // A last argument of 1 stores the gains themselves, so nothing of the 7.0 fill may remain.
      // In the aliased run channel 1 must still mix channel 0's detector, although that buffer
      // also receives channel 0's gains.
      f.processor.ProcessChannels(detectors, aliased ? detectors : outputs, 4, 2, f.Pointers().data(), row.link, 1);
      const std::vector<float>& out0 = aliased ? d0 : o0;
      const std::vector<float>& out1 = aliased ? d1 : o1;
      Processor::MShapeProcessor::Params& params = f.processor.m_ShapeParams;
      EXPECT_EQ(f.processor.m_ReportChannels, row.reportChannels);
      EXPECT_FLOAT_EQ(f.states[0].levelReport[3], row.level0) << row.link << aliased;
      EXPECT_NEAR(out0[3], Processor::MShapeProcessor::Linear(params, row.level0 + 1e-15), 1e-5) << row.link << aliased;
      // Full link yields one level for both channels: only the first state's report counts and
      // both outputs are equal.
      if (row.reportChannels == 1) {
        EXPECT_EQ(out1, out0);
      } else {
        EXPECT_FLOAT_EQ(f.states[1].levelReport[3], row.level1) << row.link << aliased;
        EXPECT_NEAR(out1[3], Processor::MShapeProcessor::Linear(params, row.level1 + 1e-15), 1e-5);
      }
    }
  }
}

TEST(DynamicsProcessor, ChannelsMultiplyTheOutputsAndSquareForTheFollower) {
  Processor::Settings settings = Line(0.5);
  settings.attackTime = 0;  // the level follows at once
  settings.detectorGain = 2;
  settings.outputGain = 0.5;
  Fixture f(settings, 2, true);
  std::vector<float> d0(8, 0.5f), d1(8, 0.0f), o0(8, 0.8f), o1(8, -0.4f);
  float* detectors[] = {d0.data(), d1.data()};
  float* outputs[] = {o0.data(), o1.data()};
  // A last argument of 0 multiplies the outputs by the gain instead of replacing them.
  f.processor.ProcessChannels(detectors, outputs, 8, 2, f.Pointers().data(), 1.0, 0);
  // Mean square (0.25 + 0)/2 times B² = 0.5: the level is √0.5.
  EXPECT_NEAR(f.states[0].levelReport[7], std::sqrt(0.5), 1e-6);
  // The line's gain is 0.5 at any level, so the followed level does not enter here: 0.8 becomes
  // 0.4 and -0.4 becomes -0.2, sign kept.
  const double gain = 0.5 * 2 * 0.5;  // curve gain times B times C
  EXPECT_NEAR(o0[7], 0.8 * gain, 1e-6);
  EXPECT_NEAR(o1[7], -0.4 * gain, 1e-6);
}

TEST(DynamicsProcessor, EmptyBlocksTouchNothing) {
  Fixture f(Line(0.5));
  // A level other than the reset value reveals any write to the state, even one that only clears
  // it.
  f.states[0].level = 0.7;
  std::vector<float> block(1, 3.0f);  // a read before it would be out of bounds
  f.processor.ProcessSamples(f.states[0], block.data(), 0);
  float* channels[] = {block.data()};
  f.processor.ProcessChannels(channels, channels, 0, 1, f.Pointers().data(), 0.0, 1);
  f.processor.ProcessSamplesSilence(f.states[0], 0);
  f.processor.ProcessSamplesSilence(f.states[0], -5);
  EXPECT_EQ(f.states[0].level, 0.7);
  EXPECT_EQ(block[0], 3.0f);
  EXPECT_EQ(f.states[0].levelReport.GetCount(), 0);
}

TEST(DynamicsProcessor, SilenceAndNullReports) {
  Fixture f(Line(0.5), 2);
  std::vector<float> d0(16, 0.5f), d1(16, 0.5f);
  float* detectors[] = {d0.data(), d1.data()};
  // Link 0 keeps the channels apart, which sets the report count to 2. Without that, the drop to 1
  // after the null reports could not be seen.
  f.processor.ProcessChannels(detectors, detectors, 16, 2, f.Pointers().data(), 0.0, 1);
  ASSERT_EQ(f.processor.m_ReportChannels, 2);

  // With the follower off there is nothing to release, so the level drops to exactly 0, without
  // the 1e-15 offset, and the gain is reported as unity.
  f.processor.ProcessSamplesSilence(f.states[0], 16);
  EXPECT_EQ(f.states[0].level, 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(f.states[0].levelReport[i], 0.0f);
    EXPECT_EQ(f.states[0].gainReport[i], 1.0f);
  }
  f.processor.GenerateNullReports(f.states[1], 16);
  EXPECT_EQ(f.processor.m_ReportChannels, 1);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(f.states[1].levelReport[i], 0.0f);
    EXPECT_EQ(f.states[1].gainReport[i], 1.0f);
  }
}

TEST(DynamicsProcessor, SilenceReleasesTheFollower) {
  Processor::Settings settings = Line(0.5);
  settings.releaseTime = 0.001;
  Fixture f(settings, 2, true);
  std::vector<float> loud(64, 0.25f);
  // Each state gets a fresh copy, since processing replaces the samples with gains and the second
  // state would otherwise hear those.
  for (Processor::State& s : f.states) f.processor.ProcessSamples(s, std::vector<float>(loud).data(), 64);
  // The twin channel hears real zeros: the silence path must release exactly like it.
  f.processor.ProcessSamplesSilence(f.states[0], 2000);
  std::vector<float> zeros(2000, 0.0f);
  // ProcessFollower writes its levels over the zeros, so zeros[1999] below is the twin's last
  // level.
  f.processor.ProcessFollower(f.states[1], zeros.data(), 2000);
  EXPECT_EQ(f.states[0].level, f.states[1].level);
  EXPECT_LT(f.states[0].level, 0.1);
  EXPECT_EQ(f.states[0].levelReport[1999], zeros[1999]);
  // The silence path reports unity, not the 0.5 that this curve would give.
  EXPECT_EQ(f.states[0].gainReport[1999], 1.0f);
}

TEST(DynamicsProcessor, ReportsGrowToABlockAndNeverShrink) {
  Fixture f(Line(0.5));
  std::vector<float> block(100, 0.5f);
  f.processor.ProcessSamples(f.states[0], block.data(), 100);
  // The shorter block must leave the count at 100; elements past its tenth are then left from the
  // longer block.
  f.processor.ProcessSamples(f.states[0], block.data(), 10);
  EXPECT_EQ(f.states[0].levelReport.GetCount(), 100);
  EXPECT_EQ(f.states[0].levelReport.GetCapacity(), 128);
  EXPECT_EQ(f.states[0].gainReport.GetCount(), 100);

  f.states[0].Clear();
  EXPECT_EQ(f.states[0].levelReport.GetCapacity(), 0);
  EXPECT_EQ(f.states[0].gainReport.GetCapacity(), 0);
  EXPECT_EQ(f.states[0].level, 0);
  EXPECT_EQ(f.states[0].lastFallingLevel, -1.0);
}

// Sums the buffers lying in the five sized pools and the unlimited one, which is where used
// scratch memory ends up.
int FreeScratchBuffers() {
  int count = MTemp::PipelineUnlimited.GetCount();
  for (int i = 0; i < 5; ++i) count += MTemp::Pipelines[i].GetCount();
  return count;
}

TEST(DynamicsProcessor, LongBlocksTakeScratchFromTheTemporaryPools) {
  Fixture f(Line(0.5));
  // The pools are shared by the whole process. Emptying them after the fixture is built makes the
  // counts below independent of earlier tests and of the setup.
  MTemp::Close();
  std::vector<float> block(1025, 0.5f);
  // 1024 samples is the longest block tested that leaves no buffer in the pools; one sample more
  // needs one.
  f.processor.ProcessSamples(f.states[0], block.data(), 1024);
  EXPECT_EQ(FreeScratchBuffers(), 0);
  f.processor.ProcessSamples(f.states[0], block.data(), 1025);
  EXPECT_EQ(MTemp::Pipelines[3].GetCount(), 1);  // 4100 bytes: the 16 KiB class
  EXPECT_EQ(FreeScratchBuffers(), 1);
  EXPECT_NEAR(block[1024], 0.5, 1e-6);
}

}  // namespace
