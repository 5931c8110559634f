// Processing stages, instrument pitch, the envelope step and the path test of dropped files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modulation/MADSR.h"
#include "params/MParameterGain.h"
#include "params/MValuePanorama.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInstrument.h"
#include "plugin/MParameterTextPath.h"

namespace {

class StagePlugin : public MAudioPlugin {
 public:
  StagePlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "StagePlugin", ""}) {
    m_MainChannels = 2;
    m_SampleRate = 48000;
    m_MeterRelease = std::exp(-1.0 / 48000);
    m_MeterAttack = 40.0 / 48000;
  }
};

}  // namespace

TEST(Stages, GainRampsFromZeroToMinusSixDecibels) {
  StagePlugin plugin;
  MParameterGain gain;
  gain.SetD(nullptr, "Gain", "Gain", "");
  gain.SetProcessing(20 * std::log10(0.5));
  std::vector<float> left(100, 1), right(100, 1);
  float* data[] = {left.data(), right.data()};
  plugin.ProcessGain(gain, data, 100, 1.0);
  EXPECT_FLOAT_EQ(left[0], 1);
  EXPECT_NEAR(left[99], 0.505, 1e-5);
  EXPECT_NEAR(right[99], 0.505, 1e-5);
  plugin.ProcessGain(gain, data, 100, 1.0);  // still: holds
  EXPECT_NEAR(left[0], 0.5, 1e-5);
}

TEST(Stages, EqualPowerMixAtHalfScalesBoth) {
  StagePlugin plugin;
  MParameterDoubleT<MValuePercents, double> mix(MTypeStorage<double, double>(0.5), 0.0, 1.0);
  mix.SetD(nullptr, "Mix", "Mix", "");
  std::vector<float> dryL(8, 1), dryR(8, 0), wetL(8, 0), wetR(8, 1);
  float* dry[] = {dryL.data(), dryR.data()};
  float* wet[] = {wetL.data(), wetR.data()};
  plugin.ProcessDryWet(mix, dry, wet, 8, 1);
  EXPECT_NEAR(wetL[3], std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(wetR[3], std::sqrt(0.5), 1e-6);
}

TEST(Stages, MovingMixOverALongBlockUsesChunks) {
  StagePlugin plugin;
  MParameterDoubleT<MValuePercents, double> mix(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  mix.SetD(nullptr, "Mix", "Mix", "");
  mix.SetProcessing(1);
  const int n = 100000;  // far beyond any stack table
  std::vector<float> dryL(n, 1), dryR(n, 1), wetL(n, 0), wetR(n, 0);
  float* dry[] = {dryL.data(), dryR.data()};
  float* wet[] = {wetL.data(), wetR.data()};
  plugin.ProcessDryWet(mix, dry, wet, n, 0);
  EXPECT_FLOAT_EQ(wetL[0], 1);
  EXPECT_NEAR(wetL[n / 2], 0.5, 1e-5);
  EXPECT_NEAR(wetR[n - 1], 1.0 / n, 1e-5);
}

TEST(Stages, DecibelMeterFallsFortyDecibelsPerSecond) {
  StagePlugin plugin;
  MParameterGainT<MValueGainCO> meter;
  meter.m_Value.m_Minimum = -60;
  meter.m_Value.m_Maximum = 0;
  plugin.UpdateMeterParameter(meter, -20, 12000);
  EXPECT_NEAR(meter.GetEdited(), -10, 1e-9);
  EXPECT_NEAR(meter.GetProcessing(), -10, 1e-9);

  MParameterGainT<MValueGainCO> reduction;
  reduction.m_Value.m_Minimum = -60;
  reduction.m_Value.m_Maximum = 0;
  plugin.UpdateMeterGRParameter(reduction, 0.5, 1);
  EXPECT_NEAR(reduction.GetEdited(), 20 * std::log10(0.5), 1e-9);
  plugin.UpdateMeterGRParameter(reduction, 1.0, 48000);
  EXPECT_NEAR(reduction.GetEdited(), 20 * std::log10(1 - 0.5 / std::exp(1.0)), 1e-6);
}

// The volume meters of two modules with their own release, block lengths changing and
// repeating, updated in turn on one thread: each update decays by its own module's release
// over its own length (a kept power must belong to both), to the bit of the computation.
TEST(Stages, VolumeMeterDecaysByItsOwnReleaseOverEachBlocksLength) {
  StagePlugin slow, fast;
  fast.m_MeterRelease = std::exp(-1.0 / 4800);
  MParameterVolumeSqrT<MValueVolumeSqr> slowMeter, fastMeter;
  struct Step {
    bool fast;
    int samples;
    double measured;
  };
  const Step steps[] = {{false, 64, 0.5}, {false, 64, 0.0},  {true, 64, 0.5},   {true, 64, 0.0},
                        {true, 0, 0.0},   {false, 64, 0.0},  {false, 512, 0.0}, {true, 512, 0.0},
                        {true, 64, 0.0},  {false, 64, 0.25}, {false, 1, 0.0},   {true, 0, 0.0},
                        {true, 48000, 0.0}};
  double expectedSlow = slowMeter.GetEdited(), expectedFast = fastMeter.GetEdited();
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << (step.fast ? "fast " : "slow ") << step.samples << " " << step.measured);
    StagePlugin& plugin = step.fast ? fast : slow;
    auto& meter = step.fast ? fastMeter : slowMeter;
    double& expected = step.fast ? expectedFast : expectedSlow;
    const double decayed = expected * std::pow(plugin.m_MeterRelease, step.samples);
    expected = std::clamp(decayed > step.measured ? decayed : step.measured, meter.m_Value.m_Minimum, meter.m_Value.m_Maximum);
    plugin.UpdateMeterParameter(meter, step.measured, step.samples);
    EXPECT_EQ(meter.GetEdited(), expected);
    EXPECT_EQ(meter.GetProcessing(), expected);
  }
}

// A meter an editor listens to queues one update for it per run of the queue, however many
// blocks set it meanwhile, and with the meter as the sender; a meter nobody listens to
// queues nothing.
TEST(Stages, MetersQueueOneEditorUpdateUntilTheQueueRuns) {
  class Editor : public MEventTarget {
   public:
    void On(MOnNotifyParams& params) {
      ++m_Count;
      m_Sender = params.m_Sender;
    }
    int m_Count = 0;
    void* m_Sender = nullptr;
  };
  StagePlugin plugin;
  MEventProcessor::Global.ExecuteEvents();
  MParameterVolumeSqrT<MValueVolumeSqr> level, unheard;
  MParameterGainT<MValueGainCO> decibels;
  Editor levelEditor, decibelEditor;
  level.m_OnActualise.Add(&levelEditor, &Editor::On);
  decibels.m_OnActualise.Add(&decibelEditor, &Editor::On);
  for (int run = 1; run <= 2; ++run) {
    for (int block = 0; block < 3; ++block) {
      plugin.UpdateMeterParameter(level, 0.5, 64);
      plugin.UpdateMeterParameter(decibels, -6, 64);
      plugin.UpdateMeterParameter(unheard, 0.5, 64);
    }
    EXPECT_EQ(level.m_OnActualise.GetPendingCount(), 1);
    EXPECT_EQ(decibels.m_OnActualise.GetPendingCount(), 1);
    EXPECT_EQ(levelEditor.m_Count, run - 1) << "deferred to the queue";
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_EQ(levelEditor.m_Count, run);
    EXPECT_EQ(decibelEditor.m_Count, run);
  }
  EXPECT_EQ(levelEditor.m_Sender, static_cast<void*>(&level));
  EXPECT_EQ(decibelEditor.m_Sender, static_cast<void*>(&decibels));
  EXPECT_EQ(unheard.m_OnActualise.GetPendingCount(), 0);
  EXPECT_EQ(MEventProcessor::Global.GetCount(), 0);
}

TEST(InstrumentPitch, OffsetsAddUpToOneRatio) {
  MAudioPluginInstrument::ModeParameter mode;
  mode.SetE(nullptr, "Pitch mode", "PitchMode", "", 0);
  MAudioPluginInstrument::OctavesParameter octaves(MTypeStorage<int, int>(1), -8, 8);
  MAudioPluginInstrument::PitchParameter semitones(MTypeStorage<double, double>(-12.0), -48.0, 48.0);
  MAudioPluginInstrument::PitchParameter cents(MTypeStorage<double, double>(50.0), -100.0, 100.0);
  semitones.SetProcessing(-12);
  cents.SetProcessing(50);
  MVoiceInfo voice;
  voice.m_Frequency = 100;
  voice.m_FrequencyFactor = 2;
  double out[1] = {0};
  EXPECT_FALSE(MAudioPluginInstrument::GeneratePitchArrayInterpolated(voice, mode, octaves, semitones, cents));
  EXPECT_FALSE(MAudioPluginInstrument::GeneratePitchArray(voice, out, 1, mode, octaves, semitones, cents, 0));
  EXPECT_NEAR(out[0], 1.0293, 1e-4);
  EXPECT_NEAR(out[0], std::pow(2.0, 0.5 / 12), 1e-12);
  MAudioPluginInstrument::GeneratePitchArray(voice, out, 1, mode, octaves, semitones, cents, 1);
  EXPECT_NEAR(out[0], std::pow(2.0, 0.5 / 12) * 200, 1e-9);

  mode.m_Value.m_Storage.Set(MInstrumentPitchMode::Constant);
  octaves.m_Value.m_Storage.Set(0);
  semitones.SetProcessing(0);
  cents.SetProcessing(0);
  MAudioPluginInstrument::GeneratePitchArray(voice, out, 1, mode, octaves, semitones, cents, 1);
  EXPECT_DOUBLE_EQ(out[0], 440);
}

namespace {
// level = position / 1000: a ramp that shows where the step evaluated, compiled into the
// voice's curve.
void CompileRamp(MADSR::State& state) {
  MEnvelope ramp;
  ramp.MaxX = 1000;
  ramp.Add(new MEnvelopeItem(0, 0, 0));
  ramp.Add(new MEnvelopeItem(1000, 1, 0));
  state.m_Computer.Initialize(ramp, 0, 1);
}
}  // namespace

TEST(EnvelopeStep, DelayReturnsZerosThenTheCurve) {
  MADSR envelope;
  MADSR::State state;
  CompileRamp(state);
  state.m_Position = -100;
  state.m_DecayEnd = 500;
  state.m_ReleaseStart = 500;
  for (int i = 0; i < 4; ++i) EXPECT_EQ((envelope.GetT<MBoolValue<true>, MBoolValue<true>>(state, 30)), 0) << i;
  EXPECT_DOUBLE_EQ(state.m_Position, 20);
  EXPECT_DOUBLE_EQ((envelope.GetT<MBoolValue<true>, MBoolValue<true>>(state, 30)), 0.02);
}

TEST(EnvelopeStep, ReleaseTimerStartsTheReleaseFromTheHeldLevel) {
  MADSR envelope;
  MADSR::State state;
  CompileRamp(state);
  state.m_Position = 0;
  state.m_DecayEnd = 1000;
  state.m_ReleaseStart = 200;
  state.m_ReleasePending = true;
  state.m_ReleaseCountdown = 50;
  auto step = [&] { return envelope.GetT<MBoolValue<true>, MBoolValue<true>>(state, 20); };
  EXPECT_DOUBLE_EQ(step(), 0);
  EXPECT_DOUBLE_EQ(step(), 0.02);
  EXPECT_DOUBLE_EQ(step(), 0.04);  // starts the release, still the held level
  EXPECT_TRUE(state.m_Released);
  EXPECT_DOUBLE_EQ(state.m_ReleaseScale, 0.04 / 0.2);
  EXPECT_DOUBLE_EQ(step(), 0.2 * 0.2);
  EXPECT_DOUBLE_EQ(step(), 0.2 * 0.22);
}

TEST(TextPath, DroppedFileMustLieBelowTheFolder) {
  const struct {
    const char* path;
    const char* folder;
    bool inside;
    const char* relative;
  } cases[] = {
      {"/data/samples/kick.wav", "/data/samples", true, "kick.wav"},
      {"/DATA/Samples/a/b.wav", "/data/samples", true, "a/b.wav"},
      {"/data/samplesX/kick.wav", "/data/samples", false, ""},
      {"/data/samples", "/data/samples", true, ""},
      {"/data/samples/x.wav", "/data/samples/", true, "x.wav"},
      {"/data", "/data/samples", false, ""},
  };
  for (const auto& c : cases) {
    MStringT<60> relative;
    EXPECT_EQ(MPathIsInsideFolder(c.path, c.folder, &relative), c.inside) << c.path;
    if (c.inside) {
      MBuffer bytes = relative.GetUTF8(0);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size)), c.relative)
          << c.path;
    }
  }
}
