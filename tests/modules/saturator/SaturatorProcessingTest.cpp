// The saturation module's chain: the disabled stage, the compander, both clippers, the
// harmonics generator, the limiter variant, the ramps, the gain report, the level indicator
// and blocks longer than set-up prepared for.
#include <gtest/gtest.h>

#include <cmath>

#include "SaturatorTestSupport.h"

namespace {

using namespace saturator_test;

// Feeds sines and constant levels through a freshly set-up module and checks samples, peaks,
// reported gains and internal values. Set writes a parameter's processing value, while Switch and
// SelectMode edit it and send the change notification; Block then takes a pending change before it
// processes. Input gain, output gain and the limiter's mix move across a block, so a test that
// needs settled levels runs one block first and measures the next. Voiced takes the per-voice
// calls instead, where AllocateVoice, CreateVoice and ProcessVoicesBefore have to come before
// ProcessVoice.
constexpr int kN = 128;

// Turns decibels into an amplitude factor: 6 gives about 1.995, 12 about 3.98 and -6 about 0.501.
double Gain(double db) { return std::pow(10.0, db / 20.0); }

// The largest magnitude over all channels, so a bound on it holds for each sample; empty buffers
// give 0.
float Peak(Buffers& b) {
  float peak = 0;
  for (auto& channel : b.data)
    for (float v : channel) peak = std::max(peak, std::fabs(v));
  return peak;
}

TEST(SaturatorChain, DisabledModePassesAtUnitGainBeforeTheOutputGain) {
  Saturator s;
  Set(s->m_Gain, 12);
  Set(s->m_DryWet, 0.5);
  Set(s->m_OutputGain, -6);
  SelectMode(*s, MSaturationMode::Disabled);
  // A peak of 1.5 lies above the clipper's limit of 1, so a clip would show in the comparison just
  // as a stray +12 dB would.
  Buffers in = Sine(2, kN, 1.5), out(2, kN);
  s.Block(in.get(), out.get(), kN);  // the output gain ramps here
  EXPECT_FALSE(s->IsSaturationActive());
  s.Block(in.get(), out.get(), kN);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kN; ++i)
      ASSERT_NEAR(out[c][i], in[c][i] * Gain(-6), 1e-6) << c << " " << i;  // neither gained nor clipped

  // Every other mode switches the stage on at the next change notification: +12 dB into the
  // stage, half wet, and the clipper after it holds the result to 1 before the output gain.
  for (int mode = 0; mode < MSaturationMode::Disabled; ++mode) {
    // Disabled is the last entry of the list, so the loop covers the working modes. Returning to
    // Disabled at the end of each pass makes every mode start from a stage that is off.
    SelectMode(*s, mode);
    s.Block(in.get(), out.get(), kN);
    EXPECT_TRUE(s->IsSaturationActive()) << mode;
    // The output gain settled at -6 dB in the blocks before, so a signal held to 1 can reach about
    // 0.501 here. The lower bound on the next line rules out a silent stage.
    EXPECT_LE(Peak(out), Gain(-6) + 1e-6) << mode;
    EXPECT_GT(Peak(out), 0.3) << mode;
    SelectMode(*s, MSaturationMode::Disabled);
    s.Block(in.get(), out.get(), kN);
    EXPECT_FALSE(s->IsSaturationActive()) << mode;
  }
}

TEST(SaturatorChain, CompanderAroundADisabledStageLeavesTheSignalUnchanged) {
  Saturator s;
  Switch(s->m_Compander, 1);
  SelectMode(*s, MSaturationMode::Disabled);
  // With no stage in between, the compander has to take back its own 12 dB as well as its
  // compression, or the output would differ from the input.
  Set(s->m_CompanderOutput, 12);
  Buffers out(2, kN);
  for (int k = 0; k < 8; ++k) {
    // The peak cycles through 0.3, 0.6 and 0.9 so that the compander has level changes to follow,
    // and the start k * kN continues the sine's phase from block to block.
    Buffers in = Sine(2, kN, 0.9 * (k % 3 + 1) / 3.0, 0.03, k * kN);
    s.Block(in.get(), out.get(), kN);
    ASSERT_TRUE(s->IsCompanderOn());
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kN; ++i) ASSERT_NEAR(out[c][i], in[c][i], 2e-6 * (1 + std::fabs(in[c][i]))) << k << " " << i;
  }

  // The same compander before a working stage changes what the stage sees.
  Saturator plain, compressed;
  Switch(compressed->m_Compander, 1);
  Set(compressed->m_CompanderOutput, 12);
  Buffers a(2, kN), b(2, kN);
  double difference = 0;
  for (int k = 0; k < 4; ++k) {
    Buffers in = Sine(2, kN, 0.6, 0.03, k * kN);
    plain.Block(in.get(), a.get(), kN);
    compressed.Block(in.get(), b.get(), kN);
    // Keeps the largest gap on the first channel over all four blocks; both modules get the same
    // input, so the compander alone can cause it.
    for (int i = 0; i < kN; ++i) difference = std::max(difference, double(std::fabs(a[0][i] - b[0][i])));
  }
  EXPECT_GT(difference, 0.01);
}

// The top of the ratio range stands for a limiter: 20 must yield the huge value 1.7e308, while
// 19.99 must still come through as 19.99.
TEST(SaturatorChain, CompanderRatioOfTwentyIsInfinite) {
  Saturator s;
  Switch(s->m_Compander, 1);
  Buffers in = Sine(2, kN, 0.5), out(2, kN);
  const struct {
    double ratio;
    double shape;
  } cases[] = {{20, 1.7e308}, {19.99, 19.99}, {4, 4}, {1, 1}};
  for (const auto& c : cases) {
    Set(s->m_CompanderRatio, c.ratio);
    s.Block(in.get(), out.get(), kN);
    // The huge value is assigned outright and compared exactly. The others travel from value to
    // ratio and back through Set, so they get a small tolerance.
    if (c.shape > 1e300) EXPECT_EQ(s->GetCompanderShapeRatio(), 1.7e308);
    else EXPECT_NEAR(s->GetCompanderShapeRatio(), c.shape, 1e-9) << c.ratio;
  }
}

// One setting of the stage and whether its output may pass 1, which is when the clipper has work
// to do.
struct ClipCase {
  double even;
  double wet;
  bool clipped;  // the clipper after the stage runs
};

class SaturatorClipper : public ::testing::TestWithParam<ClipCase> {};

// +12 dB into "Soft 1": the stage's own output stays within 1, its even harmonics and its dry
// share do not.
TEST_P(SaturatorClipper, RunsOnlyWhenEvenHarmonicsAreAddedOrTheMixIsNotFullyWet) {
  const ClipCase& c = GetParam();
  Buffers in = Sine(2, kN, 0.9), on(2, kN), off(2, kN);
  for (bool clip : {true, false}) {
    // A new module for each switch position keeps ramps and stage state of one run out of the
    // other; the exact comparison below depends on that.
    Saturator s;
    Set(s->m_Gain, 12);
    Set(s->m_EvenHarmonics, c.even);
    Set(s->m_DryWet, c.wet);
    Switch(s->m_Clip, clip ? 1 : 0);
    Buffers& out = clip ? on : off;
    s.Block(in.get(), out.get(), kN);
    // Repeats the input and overwrites the first result, so the peaks are taken after the gain has
    // finished its ramp.
    s.Block(in.get(), out.get(), kN);
  }
  if (c.clipped) {
    EXPECT_LE(Peak(on), 1.0f);
    // Proves that there was something to clip. With a mix of 0.6 the dry share alone reaches about
    // 0.4 * 0.9 * 3.98 = 1.43.
    EXPECT_GT(Peak(off), 1.2f);
  } else {
    // Nothing is clipped: the switch changes nothing.
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < kN; ++i) ASSERT_EQ(on[ch][i], off[ch][i]) << i;
  }
}

// Covers both causes apart and together: neither, even harmonics alone, a partial mix alone, then
// both.
INSTANTIATE_TEST_SUITE_P(Cases, SaturatorClipper,
                         ::testing::Values(ClipCase{0, 1, false}, ClipCase{0.5, 1, true}, ClipCase{0, 0.6, true},
                                           ClipCase{0.5, 0.6, true}));

TEST(SaturatorChain, ClippingAtTheEndLimitsWhatTheHarmonicsAdd) {
  Buffers in = Sine(2, kN, 0.9);
  float peaks[2];
  for (int atEnd = 0; atEnd < 2; ++atEnd) {
    Saturator s;
    Switch(s->m_Harmonics, 1);
    // No harmonic amount is set, so the rise above 1 comes from the panel's 12 dB, a factor of
    // about 3.98 on what the stage gives out.
    Set(s->m_HarmonicsGain, 12);
    Switch(s->m_ClipAtEnd, atEnd);
    Buffers out(2, kN);
    s.Block(in.get(), out.get(), kN);
    s.Block(in.get(), out.get(), kN);
    peaks[atEnd] = Peak(out);
  }
  EXPECT_GT(peaks[0], 2.0f);
  EXPECT_LE(peaks[1], 1.0f);
}

TEST(SaturatorChain, HarmonicsWithoutAmountsOnlyApplyThePanelsGain) {
  Saturator s;
  SelectMode(*s, MSaturationMode::Disabled);
  Switch(s->m_Harmonics, 1);
  Set(s->m_HarmonicsGain, 6);
  Buffers in = Sine(2, kN, 0.5), out(2, kN);
  // One block is enough: the panel's gain acts in full from the first sample, unlike the input
  // gain, which ramps.
  s.Block(in.get(), out.get(), kN);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kN; ++i) ASSERT_NEAR(out[c][i], in[c][i] * Gain(6), 1e-6) << i;
}

TEST(SaturatorChain, InputGainRampsLinearlyInAmplitude) {
  Saturator s;
  Set(s->m_DryWet, 0);  // the dry share is the gained signal
  // A constant level makes the output trace the gain itself, and 0.25 raised by 6 dB stays under
  // 0.5, well below any clipping at 1.
  Buffers in(2, kN, 0.25f), out(2, kN);
  s.Block(in.get(), out.get(), kN);
  Set(s->m_Gain, 6);
  s.Block(in.get(), out.get(), kN);
  // The step is about 0.99526 / 128 = 0.00778. Sample 0 still has gain 1 and sample 127 about
  // 1.9875; the full 1.9953 is first reached at sample 0 of the next block.
  const double step = (Gain(6) - 1) / kN;
  for (int i = 0; i < kN; ++i) ASSERT_NEAR(out[0][i], 0.25 * (1 + i * step), 1e-6) << i;
  s.Block(in.get(), out.get(), kN);
  EXPECT_NEAR(out[1][0], 0.25 * Gain(6), 1e-6);
}

// ---- Limiter variant ---------------------------------------------------------------------------

Options Limiter() {
  Options options;
  // This identity, with the modular flag left off, selects the limiter variant.
  options.parent = "MCapwallMB";
  return options;
}

TEST(SaturatorLimiter, InputGainIsOneAndTheCeilingIsSetEveryBlock) {
  Buffers in = Sine(2, kN, 0.7), reference(2, kN), out(2, kN);
  Saturator plain(Limiter());
  // Both modules process the same first block from a fresh state, which is why the outputs can be
  // compared for exact equality.
  plain.Block(in.get(), reference.get(), kN);
  Saturator s(Limiter());
  Set(s->m_Gain, 12);  // not offered in this variant: it must not act
  s.Block(in.get(), out.get(), kN);
  for (int i = 0; i < kN; ++i) ASSERT_EQ(out[0][i], reference[0][i]) << i;

  for (double ceiling : {-6.0, -0.5, -24.0, 0.0}) {
    Set(s->m_OutputGain, ceiling);
    s.Block(in.get(), out.get(), kN);
    // Checked after a single block, because the ceiling value does not ramp: -6 gives about 0.501,
    // -24 about 0.063 and 0 gives 1.
    EXPECT_DOUBLE_EQ(s->m_CeilingValue, std::exp(ceiling * 0.11512925464970228)) << ceiling;
  }
}

TEST(SaturatorLimiter, ReportedGainRatiosStayWithinZeroAndOne) {
  Saturator s(Limiter());
  ASSERT_TRUE(s->IsGainReportActive());
  Set(s->m_DryWet, 1);
  Buffers out(2, kN);
  // Silence comes first and last, so a ratio without any input level is covered both on a fresh
  // module and straight after a loud block.
  for (double peak : {0.0, 0.3, 2.5, 40.0, 0.0}) {
    Buffers in = Sine(2, kN, peak);
    s.Block(in.get(), out.get(), kN);
  }
  // One report per block. The count matters for the bounds below, since the recorder's starting
  // extremes of 1e30 and -1e30 would satisfy them without any report.
  EXPECT_EQ(s.host->m_Reports, 5);
  EXPECT_GE(s.host->m_Lowest, 0.0f);
  EXPECT_LE(s.host->m_Highest, 1.0f);
  EXPECT_LT(s.host->m_Lowest, 0.5f);  // the loud blocks were reduced
}

TEST(SaturatorLimiter, DryWetChangeRampsLinearlyAcrossTheBlock) {
  Saturator s(Limiter());
  Set(s->m_EvenHarmonics, 0);
  // With a constant input and no even harmonics the output depends on the mix alone, so a linear
  // mix ramp gives a constant difference between samples.
  Buffers in(2, kN, 0.4f), out(2, kN);
  s.Block(in.get(), out.get(), kN);
  s.Block(in.get(), out.get(), kN);
  const double before = out[0][kN - 1];  // steady at 20 % wet
  Set(s->m_DryWet, 1.0);
  s.Block(in.get(), out.get(), kN);
  EXPECT_NEAR(out[0][0], before, 1e-6);
  const double slope = out[0][1] - out[0][0];
  // A flat output would pass the linearity check below with slope 0, so the ramp has to be seen
  // moving first.
  EXPECT_GT(std::fabs(slope), 1e-5);
  for (int i = 1; i < kN; ++i) ASSERT_NEAR(out[0][i] - out[0][i - 1], slope, 1e-6) << i;
  // Overwrites out, so the next check compares two samples of the settled block, while slope still
  // belongs to the ramp.
  s.Block(in.get(), out.get(), kN);
  // Fully wet at last: one more step of the ramp past its final sample.
  EXPECT_NEAR(out[0][0], out[0][kN - 1], 1e-6);
  // The mix goes from 0.2 to 1 in 128 steps of 0.00625: the ramp's last sample stands at 0.99375,
  // and this block is the full 128 steps away from the old level.
  EXPECT_NEAR(out[0][0] - before, kN * slope, 1e-4);
}

// ---- Gain report, indicator, long blocks --------------------------------------------------------

TEST(SaturatorReport, RatiosOfACompressingBandStayWithinZeroAndOneAlsoForSilence) {
  Options options;
  options.parent = "MGlowtubeMB";
  Saturator s(options);
  Switch(s->m_Compander, 1);
  Set(s->m_Gain, 12);
  Buffers out(2, kN);
  // Silence and a peak of 1e-12 follow loud blocks, so the ratio is formed with next to no input
  // while the compander still carries its earlier state.
  for (double peak : {0.8, 0.0, 0.8, 1e-12}) {
    Buffers in = Sine(2, kN, peak);
    s.Block(in.get(), out.get(), kN);
  }
  EXPECT_EQ(s.host->m_Reports, 4);
  EXPECT_GE(s.host->m_Lowest, 0.0f);
  EXPECT_LE(s.host->m_Highest, 1.0f);
  EXPECT_LT(s.host->m_Lowest, 0.9f);
}

TEST(SaturatorIndicator, SmoothsTheInputPeakOnlyWhileAnEditorIsOpen) {
  Saturator s;
  Buffers in = Sine(2, kN, 0.5), out(2, kN);
  s.Block(in.get(), out.get(), kN);
  EXPECT_EQ(s->GetIndicatorValue(), 0.0);
  int stand = 0;
  s->m_EditorControl = reinterpret_cast<MControl*>(&stand);  // only its presence is read
  Set(s->m_Gain, 6);
  s.Block(in.get(), out.get(), kN);  // the peak takes the gain ramp's start
  const double peak = Peak(in);
  EXPECT_NEAR(s->GetIndicatorValue(), 0.8 * peak, 1e-6);
  s.Block(in.get(), out.get(), kN);
  // The new value is 0.2 of the old one plus 0.8 of the block's peak. For a peak of 0.5 that is
  // 0.4 after the first block, then 0.08 + 0.798 = 0.878 with the gain settled.
  EXPECT_NEAR(s->GetIndicatorValue(), 0.2 * 0.8 * peak + 0.8 * Gain(6) * peak, 1e-6);
  // Cleared before the module is torn down, because the pointer leads to a local int and not to a
  // control.
  s->m_EditorControl = nullptr;
}

TEST(SaturatorBlocks, LongerBlocksThanPreparedRunInPieces) {
  constexpr int kLong = 2600;
  Options small;
  small.maxBlock = 64;
  Options large;
  large.maxBlock = 4096;
  Saturator a(small), b(large);
  // Makes sure that the two modules take different roads: 2600 samples exceed the first one's
  // scratch buffers and fit the second one's.
  ASSERT_LT(a->GetScratchLength(), kLong);
  ASSERT_GE(b->GetScratchLength(), kLong);
  for (Saturator* s : {&a, &b}) {
    Switch((*s)->m_Compander, 1);
    Switch((*s)->m_Harmonics, 1);
    Set((*s)->m_HarmonicAmounts[0], 0.3);
    SelectMode(**s, MSaturationMode::Clip2);
  }
  Buffers x(2, kLong), y(2, kLong);
  for (int k = 0; k < 3; ++k) {
    // The phase runs on across the three blocks, so state has to carry over from piece to piece as
    // well as from block to block for the outputs to agree.
    Buffers in = Sine(2, kLong, 0.8, 0.02, kLong * k);
    a.Block(in.get(), x.get(), kLong);
    b.Block(in.get(), y.get(), kLong);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kLong; ++i) ASSERT_NEAR(x[c][i], y[c][i], 1e-6) << k << " " << i;
  }
}

TEST(SaturatorBlocks, SurroundChannelsEachKeepTheirOwnState) {
  Options options;
  options.channels = 6;
  Saturator s(options);
  Switch(s->m_Compander, 1);
  // Sine raises the step by a tenth per channel, from 0.05 up to 0.075 on the sixth, so the
  // channels carry different signals.
  Buffers in = Sine(6, kN, 0.7), out(6, kN);
  s.Block(in.get(), out.get(), kN);
  ASSERT_EQ(s->GetOwnVoice().m_CompanderStates.size(), 6u);
  for (int c = 0; c < 6; ++c) {
    float peak = 0;
    for (int i = 0; i < kN; ++i) {
      ASSERT_TRUE(std::isfinite(out[c][i])) << c;
      peak = std::max(peak, std::fabs(out[c][i]));
    }
    EXPECT_GT(peak, 0.1f) << c;
  }
}

}  // namespace

// ---- Voice road ------------------------------------------------------------------------------

// A module prepared by a host that runs in the per-voice mode, with one voice of its own.
struct Voiced {
  // The order counts: the parent's mode is set before it prepares the module, and sample rate and
  // channel count are set before Setup, after which the voice's size is asked for.
  Voiced() {
    MPluginCreateParams params;
    parent = std::make_unique<MAudioPlugin>(params);
    parent->m_Features.m_PerVoiceModulation = true;
    module = new MGlowtubePluginBasic(params);
    module->m_Features.m_BandInstance = true;
    parent->PrepareSubPlugin(*module, 0);
    module->m_HostSampleRate = 48000;
    module->m_FullChannels = 2;
    module->Setup();
    // Called with null, AllocateVoice gives the size in bytes. The division rounds down, so one
    // more double covers the rest: 20 bytes become 3 doubles, or 24 bytes.
    memory.resize(static_cast<size_t>(module->AllocateVoice(nullptr)) / sizeof(double) + 1);
    module->AllocateVoice(reinterpret_cast<MVoiceData*>(memory.data()));
    voice = reinterpret_cast<MGlowtubePlugin::MVoice*>(memory.data());
    module->CreateVoice(info, voice);
  }
  ~Voiced() {
    // The vector holds raw storage and would not run the voice's destructor, so it is called by
    // hand, while the module still exists.
    voice->~MVoice();
    module->DestroyPlugin();
    delete module;
    parent->DestroyPlugin();
    parent.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  std::unique_ptr<MAudioPlugin> parent;
  MGlowtubePluginBasic* module;
  std::vector<double> memory;
  MGlowtubePlugin::MVoice* voice = nullptr;
  MVoiceInfo info;
};

TEST(SaturatorVoices, OnTheVoiceRoadGainAndMixApplyAroundADisabledStage) {
  Voiced v;
  MGlowtubePlugin& p = *v.module;
  ASSERT_TRUE(p.IsStandAlone());
  ASSERT_EQ(v.voice->m_SaturationStates.size(), 2u);
  Set(p.m_Gain, 6);
  // Makes the previous value equal to the new one, so the block starts at the final gain and has
  // no ramp.
  p.m_Gain.SetPrevious(6);
  Set(p.m_DryWet, 0.5);
  p.m_DryWet.SetPrevious(0.5);
  SelectMode(p, MSaturationMode::Disabled);
  Buffers in(2, kN, 0.25f), out(2, kN);
  p.ProcessVoicesBefore(kN);
  EXPECT_FALSE(p.IsSaturationActive());
  // Expected samples are 0.125 * 1.995 + 0.125, about 0.374. Here gain and mix still act with the
  // stage disabled, unlike on the block road, which passes the signal at unit gain.
  EXPECT_EQ(p.ProcessVoice(v.info, v.voice, in.get(), out.get(), kN, 0), 0);
  // The dry share is the voice's input before its gain.
  for (int i = 0; i < kN; ++i) ASSERT_NEAR(out[1][i], 0.5 * 0.25 * Gain(6) + 0.5 * 0.25, 1e-6) << i;

  // A working stage: the voice's own states carry it, the embedded voice stays unused.
  SelectMode(p, MSaturationMode::Clip1);
  Set(p.m_DryWet, 1);
  p.m_DryWet.SetPrevious(1);
  // 24 dB is a factor of about 15.8, so the sine reaches about 14 before the stage, which must
  // bring it down to between 0.9 and 1.
  Set(p.m_Gain, 24);
  p.m_Gain.SetPrevious(24);
  Buffers loud = Sine(2, kN, 0.9);
  p.ProcessVoicesBefore(kN);
  p.ProcessVoice(v.info, v.voice, loud.get(), out.get(), kN, 0);
  EXPECT_LE(Peak(out), 1.0f);
  EXPECT_GT(Peak(out), 0.9f);
}
