// The LFOs' own sources: the level follower with its detector and level mapping, the audio
// gate and "Trigger", the envelope played by notes, the random curve and the pitch detector.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "editors/MGraphEditor.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/StringTestSupport.h"
#include "modulation/MLFO.h"
#include "modulation/MLFODynamics.h"
#include "modulation/MParameterAccess.h"
#include "plugin/MAudioPlugin.h"

namespace {

// A module with two targets, one LFO and 0, 1 or 2 audio input buses, set up at 48 kHz
// with two channels.
class Module : public MAudioPlugin {
 public:
  // The bus count decides more than the audio layout: the envelope tests rely on mode 1, "Audio",
  // with an input bus and mode 0, "MIDI", without one. Extra targets are named P0, P1 and so on,
  // and start at 0.5, so a target that has been driven can be told by leaving that value.
  explicit Module(int inputs, int extraTargets = 0)
      : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    for (int i = 0; i < extraTargets; ++i) {
      // The parameter keeps a pointer to its name's characters.
      m_Names.push_back("P" + std::to_string(i));
      // The parameter is tied to the module by SetD and is then looked up by its name, so
      // Target(module, "P0") finds the first one.
      m_Extra.push_back(std::make_unique<Percent>(MTypeStorage<double, double>(0.5), 0.0, 1.0));
      m_Extra.back()->SetD(this, m_Names.back().c_str(), "", "");
    }
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_MIDIControllerCount = 0;
    m_Features.m_LFOCount = 1;
    m_InputBusCount = inputs;
    m_ActiveInputBusCount = inputs;
  }
  // The body runs before the members are destroyed, so events still queued are executed while the
  // parameters exist.
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  // Kept apart from the constructor so that a test can still change features or buses first, as
  // the feedback test does. The rate is fixed before Setup, and the sample counts in the tests
  // rest on it: 20 ms is 960 samples and half a second is 24000.
  void Prepare() {
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  MLFO& LFO() { return *m_LFOs[0]; }
  using Percent = MParameterDoubleT<MValuePercents, double>;
  Percent m_Gain;
  Percent m_Mix;
  // A deque because push_back leaves its existing elements in place. In a vector a short string's
  // characters could move with the string when the vector grows, and the pointers given to SetD
  // would dangle.
  std::deque<std::string> m_Names;
  // Held by pointer so that each parameter keeps its address while the vector grows, after SetD
  // has tied it to the module.
  std::vector<std::unique_ptr<Percent>> m_Extra;
};

MAudioPlugin::MLFOParameter* Target(MAudioPlugin& plugin, const char* id) {
  auto* item = new MAudioPlugin::MLFOParameter(&plugin);
  // The name has to be there before the association is updated, since the parameter is found by
  // it. The range is then opened to the full 0 to 1, so the LFO's whole swing reaches the target.
  item->m_ParameterName = MStringT<60>(id);
  item->UpdateParameterAssociation();
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kValuePart, 0.0);
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kMaxValuePart, 1.0);
  return item;
}

// Edited and processing value at once, without the change events.
template <class P>
void Set(P& parameter, double value) {
  // The value is in the parameter's own unit, not a ratio: dB for the levels, log10 of the
  // frequency for the pitch limits, seconds for the delay, 0 to 1 for percentages. Both copies are
  // written because an event would otherwise have to carry the edit to the audio side.
  parameter.m_Value.m_Storage.SetQuietly(value);
  parameter.SetProcessing(value);
}

// Two channels of audio.
struct Stereo {
  Stereo(int n, float left, float right) : a(static_cast<size_t>(n), left), b(static_cast<size_t>(n), right) {}
  float** Channels() {
    // The pointers are filled in anew on each call and live in the object, so the returned array
    // is valid as long as the Stereo is.
    pointers[0] = a.data();
    pointers[1] = b.data();
    return pointers;
  }
  int Size() const { return static_cast<int>(a.size()); }
  std::vector<float> a, b;
  float* pointers[2] = {};
};

// Amplitude for a level in dB: -20 gives 0.1, 0 gives 1 and about -6.02 gives 0.5.
double Decibels(double dB) { return std::pow(10.0, dB / 20.0); }

// An LFO in mode "Envelope" whose follower settles at once on a steady level.
MAudioPlugin::MLFO& Follower(Module& module) {
  // The mode is chosen after the set-up has run, so the detector is initialised by hand here. A
  // test that changes a detector setting afterwards, such as the delay or the follower's times,
  // calls InitializeDetector again.
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.m_Mode = MLFOMode::Envelope;
  lfo.InitializeDetector();
  return lfo;
}

// ---- Level mapping -----------------------------------------------------------------------------

TEST(ModulatorFollower, LevelMappingOfASteadyLevel) {
  // The order gives the values of m_FollowerMode: 0, 1 and 2. The next test uses 3.
  enum { Linear, Squared, Logarithmic };
  struct Case {
    int mode;
    double min, max;  // dB
    double level;     // the input's amplitude
    double expected;
  };
  // The borders as amplitudes, about 0.00316 and 0.1. Their middle, about 0.0516, lies half way
  // for "Linear", and "Squared" gives the root of that, about 0.707. The logarithmic cases are
  // measured in dB instead: -35 is 15 of the 30 dB above -50, so 0.5.
  const double a = Decibels(-50), b = Decibels(-20);
  const Case cases[] = {
      {Logarithmic, -50, -20, Decibels(-35), 0.5},
      {Logarithmic, -50, -20, Decibels(-60), 0.0},
      {Logarithmic, -50, -20, Decibels(-10), 1.0},
      // "Level max" at or below "Level min": the upper level is "Level min" + 1 dB.
      {Logarithmic, -30, -40, Decibels(-29.5), 0.5},
      {Logarithmic, -30, -30, Decibels(-29.75), 0.25},
      {Linear, -50, -20, (a + b) / 2, 0.5},
      {Squared, -50, -20, (a + b) / 2, std::sqrt(0.5)},
      {Squared, -50, -20, Decibels(-70), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.min << ".." << c.max << " at " << c.level);
    // A fresh module for each case, so no follower level is carried over from the case before.
    Module module(1);
    MAudioPlugin::MLFO& lfo = Follower(module);
    MAudioPlugin::MLFOFollowerSettings& f = lfo.m_Follower;
    f.m_FollowerMode = c.mode;
    Set(f.m_LevelMin, c.min);
    Set(f.m_LevelMax, c.max);
    // The right channel is the left one negated. Adding the channels before measuring would give
    // silence, so the expected level also shows that each channel is measured by itself. 9600
    // samples are 200 ms, time for the follower to settle.
    Stereo in(9600, static_cast<float>(c.level), static_cast<float>(-c.level));
    lfo.Process(in.Channels(), in.Size(), 2);
    EXPECT_NEAR(lfo.m_DetectorLevel, c.expected, 2e-4);
    // The next block reads the mapped level: 2 x level - 1 with no LFO blend.
    lfo.Process(in.Channels(), 64, 2);
    // The tolerance is double that of the level because 2 x level - 1 doubles its error.
    EXPECT_NEAR(lfo.m_LastValue, 2 * c.expected - 1, 4e-4);
  }
}

TEST(ModulatorFollower, DirectFormTakesTheMidValueOfTheBlock) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = Follower(module);
  MAudioPlugin::MLFOFollowerSettings& f = lfo.m_Follower;
  f.m_FollowerMode = 3;  // "Direct"
  Set(f.m_LevelMin, -120);
  Set(f.m_LevelMax, 0);
  Stereo in(256, 0.1f, 0.3f);
  // One low sample in the left channel and one high sample in the right: the middle of -0.2 and
  // 0.6 is 0.2. The two extremes are looked for across both channels, and the sign counts.
  in.a[17] = -0.2f;
  in.b[200] = 0.6f;
  ASSERT_NE(lfo.ProcessDetector(in.Channels(), in.Size(), 2, 1, 20, 20000, 0.7071067811865476, 0), nullptr);
  EXPECT_NEAR(lfo.m_DetectorLevel, 0.2, 1e-7);
  lfo.Process(in.Channels(), in.Size(), 2);
  // Worked out from the float samples, not from the decimals: -0.2f and 0.6f are slightly off,
  // which moves the middle by about 1e-8, far more than the 1e-12 allowed below.
  const double level = (static_cast<double>(-0.2f) + static_cast<double>(0.6f)) * 0.5;
  // The -120 dB of "Level min" is an amplitude of 1e-6. The expected value is the level's place
  // between -1e-6 and 1.
  EXPECT_NEAR(lfo.m_DetectorLevel, (level + 1e-6) / (1 + 1e-6), 1e-12);
}

TEST(ModulatorFollower, ProjectReadsTheShapeAndLFOModulationBlends) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = Follower(module);
  MAudioPlugin::MLFOFollowerSettings& f = lfo.m_Follower;
  // The level is planted by hand. The blocks below have no samples, so no detector run replaces it
  // and only the step from level to output value is tested.
  lfo.m_DetectorLevel = 0.25;
  f.m_Project = true;
  Set(f.m_PhaseShift, 0.75);
  Set(f.m_IntervalSize, 0.5);
  lfo.Process(nullptr, 0, 2);
  EXPECT_DOUBLE_EQ(lfo.m_LastValue, lfo.ReadProjected(0.25, 0.75, 0.5));
  // The level runs through a window of the shape: it starts at the phase shift and is as wide as
  // the interval size, so 0.75 + 0.25 x 0.5 = 0.875.
  EXPECT_DOUBLE_EQ(lfo.ReadProjected(0.25, 0.75, 0.5), lfo.ReadShape(0.875));
  f.m_Project = false;
  Set(f.m_LFOModulation, 0.25);
  // One whole cycle and a quarter: the shape is read at 0.25, the whole cycles dropped.
  lfo.m_CyclePhase = 1.25;
  lfo.Process(nullptr, 0, 2);
  // The level 0.25 becomes -0.5 on the -1 to 1 scale. A blend of 0.25 then moves it a quarter of
  // the way towards the shape's value.
  const double o = 2 * 0.25 - 1;
  EXPECT_NEAR(lfo.m_LastValue, o + (lfo.ReadShape(0.25) - o) * 0.25, 1e-12);
}

TEST(ModulatorFollower, MetersAreFedOnlyWhileShown) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = Follower(module);
  MAudioPlugin::MLFOFollowerSettings& f = lfo.m_Follower;
  Stereo in(4800, 0.25f, 0.25f);
  lfo.Process(in.Channels(), in.Size(), 2);
  EXPECT_EQ(f.m_LevelView.m_Source->GetBlockCount(), 0) << "no GUI: nothing is shown";
  // Stands in for an open GUI. The block before it has let the follower settle, so the first
  // values shown are already steady.
  f.m_Meters.m_Attached = true;
  lfo.Process(in.Channels(), 200, 2);
  // The level in runs of 64 samples: four runs for 200 samples; the raw level's root.
  EXPECT_EQ(f.m_LevelView.m_Source->GetBlockCount(), 4);
  EXPECT_EQ(f.m_OutputView.m_Source->GetBlockCount(), 4);
  // The waveform gets one entry for the whole block, unlike the two level views, which get one for
  // each run of up to 64 samples (64 + 64 + 64 + 8).
  EXPECT_EQ(f.m_WaveformView.m_Source->GetBlockCount(), 1);
  EXPECT_NEAR(f.m_LevelView.m_Source->GetChannelValue(0), std::sqrt(0.25), 2e-3);
  EXPECT_FLOAT_EQ(f.m_WaveformView.m_Source->GetTopValue(), 0.25);
  // The view shows 0 to 1, so the output's -1 to 1 is halved and shifted.
  EXPECT_NEAR(f.m_OutputView.m_Source->GetChannelValue(0), lfo.m_LastValue * 0.5 + 0.5, 1e-6);
}

// ---- The detector --------------------------------------------------------------------------

// The detector signal of a stream cut into blocks.
std::vector<float> Detect(MAudioPlugin::MLFO& lfo, const std::vector<float>& left, const std::vector<float>& right,
                          int block, char maximize = 0) {
  std::vector<float> out;
  // Both channels must be equally long, since only the left one's size is looked at. The last
  // block is shorter when the length is not a multiple of the block size.
  for (size_t start = 0; start < left.size(); start += static_cast<size_t>(block)) {
    const int n = static_cast<int>(std::min(left.size() - start, static_cast<size_t>(block)));
    // The detector takes pointers to non-const samples, hence the casts.
    float* channels[2] = {const_cast<float*>(left.data() + start), const_cast<float*>(right.data() + start)};
    const float* signal = lfo.ProcessDetector(channels, n, 2, 0, 20, 20000, 0.7071067811865476, maximize);
    // Copied at once: the detector's buffer is used again by the next call.
    out.insert(out.end(), signal, signal + n);
  }
  return out;
}

TEST(ModulatorDetector, DelayShiftsTheFollowerOutputByWholeSamples) {
  std::vector<float> left(30000), right(30000);
  for (size_t i = 0; i < left.size(); ++i) {
    // Loud for 3000 samples and quiet for 4000, over and over, so the follower keeps moving and an
    // output shifted by a single sample would not match.
    left[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)) * (i % 7000 < 3000 ? 0.8 : 0.1));
    right[i] = left[i] * 0.5f;
  }
  Module plain(1), delayed(1);
  MAudioPlugin::MLFO& a = Follower(plain);
  MAudioPlugin::MLFO& b = Follower(delayed);
  // Half a second is 24000 samples, 24 times the block of 1000, so the delay line has to carry the
  // signal across many blocks.
  Set(b.m_Follower.m_Delay, 0.5);
  b.InitializeDetector();
  const std::vector<float> x = Detect(a, left, right, 1000), y = Detect(b, left, right, 1000);
  for (int i = 0; i < 24000; ++i) ASSERT_EQ(y[static_cast<size_t>(i)], 0.0f) << i;
  // Exact equality, not a tolerance: the delay only moves the follower's output and must not
  // change it. The last 6000 samples are compared.
  for (size_t i = 24000; i < y.size(); ++i) ASSERT_EQ(y[i], x[i - 24000]) << i;
  // The level is taken behind the delay, from the block's last sample.
  EXPECT_EQ(b.m_DetectorLevel, y.back());
}

TEST(ModulatorDetector, MaximizeCountsEachSampleAgainstTheThreshold) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = Follower(module);
  MAudioPlugin::MLFOFollowerSettings& f = lfo.m_Follower;
  // A follower that passes the mean square straight through as its root.
  for (auto* time : {&f.m_Attack, &f.m_Release, &f.m_RMSLength, &f.m_Hold}) Set(*time, 0.0);
  // The threshold is held against the sum of the squares of both channels, not against an
  // amplitude. A sample at or above it comes out as the same 0.7071 whether the sum is 0.25 or
  // 0.5, and one below it as 0.
  Set(f.m_Threshold, 0.25);
  lfo.InitializeDetector();
  // Sums of squares: 0.18 (below), 0.25 (exactly at), 0.5 (above).
  const float values[][2] = {{0.3f, 0.3f}, {0.3f, 0.4f}, {0.5f, 0.5f}};
  std::vector<float> left, right;
  for (int k = 0; k < 60; ++k)
    for (const auto& v : values) {
      left.push_back(v[0]);
      right.push_back(v[1]);
    }
  // A block of 64 is not a multiple of the three values, so block borders fall at different places
  // in the pattern. With every time at zero no level may leak from one sample into the next.
  const std::vector<float> out = Detect(lfo, left, right, 64, 1);
  for (size_t i = 3; i < out.size(); ++i) {
    const double sum = static_cast<double>(left[i] * left[i] + right[i] * right[i]);
    // Strictly below gives 0. The sum for 0.3 and 0.4 rounds to exactly 0.25 in float, so the
    // border case counts as reached.
    const double expected = sum < 0.25 ? 0.0 : std::sqrt(0.5);
    ASSERT_NEAR(out[i], expected, 1e-6) << i;
  }
}

TEST(ModulatorDetector, PitchModulationAtFullTurnsTheBlockIntoThePitchSquared) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = Follower(module);
  Set(lfo.m_PitchModulation, 1.0);
  // Silence: no pitch is found, the last value stands.
  lfo.m_Pitch.m_LastPitch = 0.6;
  std::vector<float> silence(512, 0.0f), signal(512, 3.0f);
  float* channels[2] = {silence.data(), silence.data()};
  // The false return only says that no pitch was found. The signal is still written: at full
  // modulation nothing of the old 3.0 is left and each sample is 0.6 squared, 0.36.
  EXPECT_FALSE(lfo.PerformLevelModulation(channels, 512, signal.data()));
  for (float v : signal) ASSERT_EQ(v, static_cast<float>(0.6 * 0.6));
  // Half way: signal^0.5 x (v²)^0.5.
  Set(lfo.m_PitchModulation, 0.5);
  std::fill(signal.begin(), signal.end(), 0.04f);
  lfo.PerformLevelModulation(channels, 512, signal.data());
  // The root of 0.04 is 0.2, and 0.2 x 0.6 = 0.12.
  for (float v : signal) ASSERT_NEAR(v, std::sqrt(0.04) * 0.6, 1e-6);
}

TEST(ModulatorDetector, TransientModulationAtFullGivesTheMeasureAndSquaresTheOutput) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = Follower(module);
  Set(lfo.m_TransientModulation, 1.0);
  std::vector<float> silence(512, 0.0f);
  float* channels[2] = {silence.data(), silence.data()};
  for (int mode : {1, 3}) {  // the bare weights: silence weighs 0, floored to 0.0001
    lfo.m_TransientMode = mode;
    std::vector<float> signal(512, 0.0f);
    // The signal ends at the same floor here as in the mode without a measure below, yet the
    // returns differ. The flag therefore tells whether a measure was applied, not whether the
    // signal was changed.
    EXPECT_TRUE(lfo.PerformLevelModulation(channels, 512, signal.data()));
    for (float v : signal) ASSERT_EQ(v, 0.0001f);
  }
  lfo.m_TransientMode = 7;  // no measure, still floored
  std::vector<float> signal(512, 0.0f);
  EXPECT_FALSE(lfo.PerformLevelModulation(channels, 512, signal.data()));
  for (float v : signal) ASSERT_EQ(v, 0.0001f);
}

TEST(ModulatorDetector, BandPassLimitsWithinOneHertzOfTheirBordersAreOff) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = Follower(module);
  Stereo in(64, 0.1f, 0.1f);
  struct Case {
    double low, high;
    bool highPass, lowPass;
  };
  // The high-pass is off up to 1 Hz above 20 Hz, and the low-pass down to 1 Hz below 20 kHz. The
  // last case is 23976 Hz against a ceiling of 23952 Hz, so its low-pass is off too although the
  // limit is far from 20 kHz.
  const Case cases[] = {{20.5, 20000, false, false}, {21.5, 20000, true, false},
                        {20, 19999.5, false, false}, {20, 19990, false, true},
                        {20, 24000 * 0.999, false, false}};  // above 0.499 x 48 kHz
  // One LFO goes through all cases, so a filter switched on by one case must be switched off again
  // by the next.
  for (const Case& c : cases) {
    lfo.ProcessDetector(in.Channels(), 64, 2, 0, c.low, c.high, 0.7071067811865476, 0);
    const MDynamicsProcessorPreprocessor& pre = lfo.m_Dynamics->m_Preprocessor;
    EXPECT_EQ(pre.highPassActive, c.highPass) << c.low;
    EXPECT_EQ(pre.lowPassActive, c.lowPass) << c.high;
    // The limits are stored as given even when their filter is off.
    EXPECT_EQ(pre.SideChainMinF, c.low);
    EXPECT_EQ(pre.SideChainMaxF, c.high);
  }
}

TEST(ModulatorDetector, FeedbackChannelIsReadOnceAndOnlyWithinTheTable) {
  Module module(1);
  // The feature is switched on and the buses are made before Follower runs the set-up.
  module.m_Features.m_LFOFeedbackInput = true;
  module.InitFeedback();
  MAudioPlugin::MLFO& lfo = Follower(module);
  // Channel numbers count from 1, so channel 3 is the bus at index 2.
  lfo.m_FeedbackChannel = 3;
  MPluginFeedbackState::Bus& bus = module.m_SharedProcessing->m_Feedback->m_Buses[2];
  // Initialising the bus also marks its 100 samples as pending, which the last check of this test
  // depends on.
  ASSERT_TRUE(bus.Initialize(100, 2));
  for (int c = 0; c < 2; ++c) std::fill(bus.m_Channels[c].m_Samples, bus.m_Channels[c].m_Samples + 100, 0.5f);
  // The input is silent: what the detector sees comes from the bus.
  Stereo silence(64, 0.0f, 0.0f);
  // The block has 64 samples but the bus holds 100. The detector takes all that is pending in one
  // go, which is why its count below is 100, and leaves nothing pending.
  lfo.Process(silence.Channels(), 64, 2);
  EXPECT_EQ(bus.m_Pending, 0);
  EXPECT_EQ(bus.m_Second, 0);
  const double level = lfo.m_DetectorLevel;
  EXPECT_GT(level, 0.0);
  EXPECT_EQ(lfo.m_Dynamics->m_Count, 100) << "the bus's sample count";
  // Nothing pending: detector and level stay as they were.
  const double follower = lfo.m_Dynamics->m_FollowerState.level;
  // An empty bus is not silence: running the detector over zeros would let the follower fall. It
  // is left out altogether, so level and state are exactly the same.
  lfo.Process(silence.Channels(), 64, 2);
  EXPECT_EQ(lfo.m_DetectorLevel, level);
  EXPECT_EQ(lfo.m_Dynamics->m_FollowerState.level, follower);
  // A channel number beyond the table reads the input (silence here).
  lfo.m_FeedbackChannel = 17;
  ASSERT_TRUE(bus.Initialize(100, 2));
  Stereo loud(4800, 0.5f, 0.5f);
  // The input is loud and 4800 samples long, so a count of 4800 proves that it was read in place
  // of the bus, whose 100 samples stay pending.
  lfo.Process(loud.Channels(), loud.Size(), 2);
  EXPECT_EQ(bus.m_Pending, 100) << "left alone";
  EXPECT_EQ(lfo.m_Dynamics->m_Count, 4800);
}

TEST(ModulatorDetector, SideChainReadsTheChannelsAfterTheMainOnes) {
  Module module(2);
  MAudioPlugin::MLFO& lfo = Follower(module);
  lfo.m_SideChain.SetParameterEdited(1);
  lfo.m_SideChain.InitializeByEdited();
  std::vector<float> main(4800, 0.0f), side(4800, 0.5f);
  // The main bus comes first and the side chain's two channels follow it. The 2 passed to Process
  // is the main channel count, so the side chain starts at index 2.
  float* channels[4] = {main.data(), main.data(), side.data(), side.data()};
  lfo.Process(channels, 4800, 2);
  // 0.5 is -6 dB: (50 - 6.02) / 50 on the default -50 .. 0 dB scale; the silent main
  // input would give 0.
  EXPECT_NEAR(lfo.m_DetectorLevel, (50 + 20 * std::log10(0.5)) / 50, 1e-3);
}

TEST(ModulatorDetector, BlockBufferGrowsByPowersOfTwoAndAFailedGrowthKeepsIt) {
  Module module(1);
  // Set-up sizes the buffer for the longest announced block; a one-sample maximum leaves
  // the growth steps to the blocks.
  module.m_MaxBlockSize = 1;
  // Built on its own, outside an LFO, so that only this test's calls size its buffer.
  MAudioPlugin::MLFO::MLFODynamics d(module);
  EXPECT_EQ(d.m_Capacity, 1);
  d.EnsureBuffer(2);
  EXPECT_EQ(d.m_Capacity, 2);
  // 100 is rounded up to the next power of two, 128. Pointers from earlier calls may be stale
  // after a growth, so the buffer is fetched again.
  float* buffer = d.EnsureBuffer(100);
  EXPECT_EQ(d.m_Capacity, 128);
  buffer[99] = 7.0f;
  EXPECT_EQ(d.EnsureBuffer(50), buffer) << "never shrunk";
  // The plus turns the captureless lambda into a plain function pointer, which can be assigned to
  // the hook.
  auto* failing = +[](void*, size_t) -> void* { return nullptr; };
  // The hook is static and so shared by all instances: it is saved here and put back before the
  // test ends.
  auto* saved = MAudioPlugin::MLFO::MLFODynamics::Reallocate;
  MAudioPlugin::MLFO::MLFODynamics::Reallocate = failing;
  try {
    d.EnsureBuffer(1000);
    ADD_FAILURE() << "no exception";
  } catch (const MException& e) {
    EXPECT_EQ(MStringT<60>::CompareStringsCS(e.m_Message, 0, MStringT<60>("Out of memory."), 0, 1000), 0);
  }
  MAudioPlugin::MLFO::MLFODynamics::Reallocate = saved;
  // The failed call must not have touched pointer, capacity or contents. A reallocation that fails
  // leaves the old block valid, so the buffer can still be used at its old size.
  EXPECT_EQ(d.m_Buffer, buffer);
  EXPECT_EQ(d.m_Capacity, 128);
  EXPECT_EQ(buffer[99], 7.0f);
}

// ---- Audio gate and "Trigger" -----------------------------------------------------------------

TEST(ModulatorEnvelope, AudioGateOpensAboveAndClosesBelowItsThresholds) {
  const float at[] = {0.1f, 0.5f, 0.2f};
  struct Case {
    bool open;
    double on, off;
    bool expected;
  };
  // The cases with an open gate have a "Threshold on" of 0.9, out of reach of these samples, so
  // only "Threshold off" decides. The last one closes although 0.5 and 0.2 are above 0.11: a
  // single sample below is enough. The border cases use 0.5f and 0.1f because 0.1 as a double is
  // not the value of the float sample.
  const Case cases[] = {
      {false, 0.5f, 0.01, false},  // exactly at "Threshold on": stays closed
      {false, 0.49, 0.01, true},
      {true, 0.9, 0.1f, true},     // exactly at "Threshold off": stays open
      {true, 0.9, 0.11, false},
  };
  for (const Case& c : cases) EXPECT_EQ(MAudioPlugin::MLFO::AudioGate(at, 3, c.open, c.on, c.off), c.expected);
  // Without samples the gate stays as it was, whatever the thresholds.
  EXPECT_FALSE(MAudioPlugin::MLFO::AudioGate(at, 0, false, 0, 0));
  EXPECT_TRUE(MAudioPlugin::MLFO::AudioGate(at, 0, true, 0, 1));
}

// A hugely negative position marks an envelope that is not running.
bool Idle(const MADSR::State& state) { return state.m_Position <= -1e10; }
// A release may be noted before it is carried out, so either flag counts.
bool Stopping(const MADSR::State& state) { return state.m_Released || state.m_ReleasePending; }

TEST(ModulatorEnvelope, InputLevelOpensAndClosesTheGate) {
  Module module(1);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.m_Mode = MLFOMode::MIDIEnvelope;
  MAudioPlugin::MLFOEnvelopeSettings& e = lfo.m_EnvelopeSettings;
  ASSERT_EQ(e.m_Mode, 1) << "\"Audio\" on a plug-in with inputs";
  Stereo quiet(480, 0.0001f, 0.0001f), loud(480, 0.5f, 0.5f);
  lfo.Process(quiet.Channels(), 480, 2);
  EXPECT_EQ(e.m_AudioGate, 0);
  EXPECT_TRUE(Idle(e.m_State));
  lfo.Process(loud.Channels(), 480, 2);
  EXPECT_EQ(e.m_AudioGate, 1);
  EXPECT_FALSE(Idle(e.m_State));
  EXPECT_FALSE(Stopping(e.m_State));
  // The block that opens the gate only has to start the envelope. Its value is looked at after one
  // more block.
  lfo.Process(loud.Channels(), 480, 2);
  EXPECT_GT(lfo.m_EnvelopeValue, 0.0);
  // The level falls gradually, so the gate may need several quiet blocks to close. The loop gives
  // it up to 20, which is 200 ms, and the check after it fails if that was not enough.
  for (int i = 0; i < 20 && e.m_AudioGate; ++i) lfo.Process(quiet.Channels(), 480, 2);
  EXPECT_EQ(e.m_AudioGate, 0);
  EXPECT_TRUE(Stopping(e.m_State));
}

TEST(ModulatorEnvelope, TriggerEdgesApplyTheActions) {
  Module module(0);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.m_Mode = MLFOMode::MIDIEnvelope;
  MAudioPlugin::MLFOEnvelopeSettings& e = lfo.m_EnvelopeSettings;
  e.m_ActionOn = 1;   // "Start"
  e.m_ActionOff = 5;  // "Stop"
  // With the trigger untouched a block starts nothing. It is the change of the trigger that acts,
  // not its state.
  lfo.Process(nullptr, 480, 2);
  EXPECT_TRUE(Idle(e.m_State));
  e.m_Trigger.SetParameterEdited(1);
  lfo.Process(nullptr, 480, 2);
  EXPECT_FALSE(Idle(e.m_State));
  double position = e.m_State.m_Position;
  // Held: nothing new; the envelope runs on into its sustain (a re-attack would go back to
  // the attack's end at 960 samples).
  for (int i = 0; i < 5; ++i) {
    lfo.Process(nullptr, 480, 2);
    // Each block of 480 has to move the position on by its length until it reaches 1440, and from
    // there it may not fall below 1440. A jump back to 960 would break this.
    EXPECT_GE(e.m_State.m_Position, std::min(position + 480, 1440.0));
    position = e.m_State.m_Position;
    EXPECT_FALSE(Stopping(e.m_State));
  }
  e.m_Trigger.SetParameterEdited(0);
  lfo.Process(nullptr, 480, 2);
  EXPECT_TRUE(Stopping(e.m_State));
}

// ---- MIDI notes ------------------------------------------------------------------------------

struct Notes {
  explicit Notes(MAudioPlugin::MLFO& lfo) : lfo(lfo) {}
  void On(int note, int held, int channel = 0) { Send(note, held, channel, MMIDINoteParams::kNoteOn); }
  void Off(int note, int held, int channel = 0) { Send(note, held, channel, MMIDINoteParams::kNoteOff); }
  // Nothing is counted here: the caller says in held how many notes are down after this event. The
  // first note-on passes 1, a second one over it 2, and the last note-off 0. The envelope's single
  // and legato actions depend on this number.
  void Send(int note, int held, int channel, uint8_t kind) {
    MMIDINoteParams p;
    p.m_Note = static_cast<int8_t>(note);
    p.m_Channel = static_cast<int8_t>(channel);
    p.m_Kind = kind;
    p.m_Velocity = 0.8;
    p.m_ChannelCount = held;
    lfo.ProcessNote(p);
  }
  MAudioPlugin::MLFO& lfo;
};

MAudioPlugin::MLFO& NoteEnvelope(Module& module) {
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  // Switched on before notes are sent, which the tests that only call Process leave out.
  lfo.m_Enabled.SetParameterEdited(1);
  lfo.m_Enabled.InitializeByEdited();
  lfo.m_Mode = MLFOMode::MIDIEnvelope;
  // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
  // one.
  EXPECT_EQ(lfo.m_EnvelopeSettings.m_Mode, 0) << "\"MIDI\" without inputs";
  return lfo;
}

// The level graph's lines of the follower ("Level Min", "Level Max") and of the envelope's
// audio gate ("On", "Off") stand at their parameters; dragging one moves the parameter and
// announces the edit, as a control of it would (the engine carries it on from there).
TEST(ModulatorGraphLines, DraggingALineMovesItsParameter) {
  Module module(1);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  struct Line {
    MLineGraphHorizontaldBLR1& line;
    MParameterGainT<MValueGain>& parameter;
    const char* name;
  };
  const Line lines[] = {{lfo.m_Follower.m_LevelMinLine, lfo.m_Follower.m_LevelMin, "Level Min"},
                        {lfo.m_Follower.m_LevelMaxLine, lfo.m_Follower.m_LevelMax, "Level Max"},
                        {lfo.m_EnvelopeSettings.m_ThresholdOnLine, lfo.m_EnvelopeSettings.m_ThresholdOn, "On"},
                        {lfo.m_EnvelopeSettings.m_ThresholdOffLine, lfo.m_EnvelopeSettings.m_ThresholdOff, "Off"}};
  for (const Line& l : lines) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(Utf8(l.line.m_Name), l.name);
    // The line points at the parameter's own value, so there is no second copy to keep in step.
    ASSERT_EQ(l.line.m_Value, &l.parameter.m_Value);
    MGraphEditor editor;
    // A field 100 pixels high makes one pixel 0.8 dB on a scale of 80 dB.
    editor.m_FieldLeft = 0, editor.m_FieldTop = 0, editor.m_FieldRight = 300, editor.m_FieldBottom = 100;
    editor.AddGraph(l.line, 0);
    l.line.Actualise(editor);
    const double before = l.parameter.m_Value.GetValue();
    struct Edits : MEventTarget {
      void On(MOnNotifyParams&) { ++count; }
      int count = 0;
    } edits;
    l.parameter.m_OnEdited.Add(&edits, &Edits::On);
    MSystemEventParams event;
    event.m_X = 150;
    event.m_Kind = MSystemEventParams::kButtonPress;
    int at = 0;
    // The line's height depends on its parameter, so the press is tried at each pixel row from the
    // top until the line takes it. If none does, at ends at 101 and the assertion below fails.
    for (; at <= 100; ++at) {
      event.m_Y = at;
      if (l.line.Event(editor, event)) break;
    }
    ASSERT_LE(at, 100) << "the line stands in the graph";
    event.m_Kind = MSystemEventParams::kPointerMove;
    // Down by 20 pixels, or up if that would leave the field: a line at 90 is dragged to 70.
    event.m_Y = at + 20 <= 100 ? at + 20 : at - 20;
    l.line.Event(editor, event);
    event.m_Kind = MSystemEventParams::kButtonRelease;
    l.line.Event(editor, event);
    // The full drag is worth about 16 dB. The limit of 5 leaves room for a grab slightly beside
    // the line.
    EXPECT_GT(std::fabs(l.parameter.m_Value.GetValue() - before), 5.0) << "20 of 100 pixels over 80 dB";
    EXPECT_EQ(edits.count, 1) << "one drag step, one edit";
    // The target and the editor live only for this turn of the loop, so both are detached before
    // they go.
    l.parameter.m_OnEdited.Delete(&edits);
    editor.RemoveGraph(l.line);
  }
}

TEST(ModulatorEnvelope, SingleActionsFollowTheFirstNoteOnAndTheLastNoteOff) {
  Module module(0);
  MAudioPlugin::MLFO& lfo = NoteEnvelope(module);
  const MADSR::State& state = lfo.m_EnvelopeSettings.m_State;
  Notes notes(lfo);
  notes.On(60, 1);  // C
  EXPECT_FALSE(Idle(state));
  lfo.Process(nullptr, 4800, 2);  // past the attack, sustaining
  const double position = state.m_Position;
  notes.On(64, 2);  // E over C: ignored
  // Exactly the same position: a second note must neither restart nor re-attack the envelope. The
  // note-offs mirror this, as only the one that leaves 0 notes held releases it.
  EXPECT_EQ(state.m_Position, position);
  notes.Off(60, 1);  // release C: E still held
  EXPECT_FALSE(Stopping(state));
  notes.Off(64, 0);  // release E
  EXPECT_TRUE(Stopping(state));
}

TEST(ModulatorEnvelope, LegatoNeedsASecondHeldNote) {
  Module module(0);
  MAudioPlugin::MLFO& lfo = NoteEnvelope(module);
  lfo.m_EnvelopeSettings.m_ActionOn = 3;  // "Start legato"
  const MADSR::State& state = lfo.m_EnvelopeSettings.m_State;
  Notes notes(lfo);
  notes.On(60, 1);
  // The first note has no other one held under it, so nothing starts. The second one, with 2 held,
  // is legato.
  EXPECT_TRUE(Idle(state));
  notes.On(64, 2);
  EXPECT_FALSE(Idle(state));
}

TEST(ModulatorEnvelope, ForcedStartRestartsAndStartReattacks) {
  for (int action : {1, 2}) {
    Module module(0);
    MAudioPlugin::MLFO& lfo = NoteEnvelope(module);
    lfo.m_EnvelopeSettings.m_ActionOn = action;
    const MADSR::State& state = lfo.m_EnvelopeSettings.m_State;
    Notes notes(lfo);
    notes.On(60, 1);
    lfo.Process(nullptr, 4800, 2);
    // Makes sure the envelope is well past the attack's end at 960, so that both jumps back can be
    // seen.
    ASSERT_GT(state.m_Position, 2000);
    notes.On(62, 2);
    if (action == 2) {
      // A forced start ignores the level reached. A plain start looks for the place in the attack
      // that has the present level, so the output does not jump.
      EXPECT_EQ(state.m_Position, 0) << "from the very beginning";
    } else {
      // Re-attacked from the sustained level 1: the end of the 20 ms attack.
      EXPECT_NEAR(state.m_Position, 960, 1);
    }
  }
}

TEST(ModulatorEnvelope, ChannelAndNoteRangeFilterTheNotes) {
  struct Case {
    int channel, note;
    bool starts;
  };
  // Both ends of the note range belong to it: 48 and 72 start the envelope, 47 and 73 do not.
  const Case cases[] = {{2, 60, true}, {3, 60, false}, {0, 60, false},  // MIDIChannel 3: 0-based 2
                        {2, 48, true}, {2, 72, true},  {2, 47, false}, {2, 73, false}};
  for (const Case& c : cases) {
    Module module(0);
    MAudioPlugin::MLFO& lfo = NoteEnvelope(module);
    MAudioPlugin::MLFOEnvelopeSettings& e = lfo.m_EnvelopeSettings;
    e.m_ActionOn = 1;
    e.m_MIDIChannel = 3;
    e.m_MIDINoteMin = 48;
    e.m_MIDINoteMax = 72;
    Notes(lfo).On(c.note, 1, c.channel);
    EXPECT_EQ(!Idle(e.m_State), c.starts) << c.channel << " " << c.note;
  }
}

// ---- Random ------------------------------------------------------------------------------------

// An LFO in mode "Random" with the host playing at 120 bpm.
MAudioPlugin::MLFO& Random(Module& module, int mode) {
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.m_Mode = MLFOMode::Random;
  lfo.m_Random.m_Mode = mode;
  module.m_MIDIState.m_Tempo = 120;
  // Only the playing flag is added; the others stay as the set-up left them.
  module.m_MIDIState.m_Flags |= MMIDIState::kPlaying;
  return lfo;
}

// Places the host at a position and runs one short block, so a test can read the curve at any
// point and in any order, also backwards.
double At(Module& module, double beats) {
  module.m_MIDIState.m_PositionInBeats = beats;
  module.LFO().Process(nullptr, 64, 2);
  return module.LFO().m_LastValue;
}

TEST(ModulatorRandom, StepsAreAFixedFunctionOfTheHostPosition) {
  Module module(0);
  MAudioPlugin::MLFO& lfo = Random(module, 1);  // "Steps"
  // The second pass jumps back to positions already visited. A generator that simply drew its next
  // number would give other values there.
  for (int pass = 0; pass < 2; ++pass) {
    for (double beats : {1.0, 1.25, 1.5, 1.99}) EXPECT_NEAR(At(module, beats), 0.92285038529, 1e-10) << beats;
    EXPECT_NE(At(module, 2.0), At(module, 1.5));
    EXPECT_EQ(At(module, 2.0), At(module, 2.7));
  }
  // "Speed" 1: a new value every half quarter note.
  Set(lfo.m_Random.m_Speed, 1.0);
  // The value belongs to the number of the step. With steps of half a quarter note, position 0.5
  // opens step 1, just as 1.0 did before, so the same number comes out.
  EXPECT_NEAR(At(module, 0.5), 0.92285038529, 1e-10);
  EXPECT_NEAR(At(module, 0.99), 0.92285038529, 1e-10);
  // A restarted host gives the same curve.
  Module again(0);
  Random(again, 1);
  // One module still has steps of a whole quarter note, the other of half a one: 5.5 / 1 and 2.75
  // / 0.5 both lie in step 5.
  EXPECT_EQ(At(again, 5.5), At(module, 2.75));
}

TEST(ModulatorRandom, StepSmoothnessQuantisesTheValues) {
  for (double smoothness : {0.5, 0.0}) {
    Module module(0);
    MAudioPlugin::MLFO& lfo = Random(module, 1);
    Set(lfo.m_Random.m_Smoothness, smoothness);
    // 49 steps make 50 possible values, and one step leaves only the two ends, -1 and 1.
    const double steps = smoothness == 0.5 ? 49 : 1;
    for (int k = 0; k < 200; ++k) {
      // The output is brought to 0 to 1 and scaled by the number of steps, so an allowed value
      // becomes a whole number.
      const double unit = (At(module, k * 1.37) + 1) / 2 * steps;
      ASSERT_NEAR(unit, std::round(unit), 1e-9) << smoothness << " " << k;
    }
  }
}

TEST(ModulatorRandom, SmoothCurveNeverGoesBelowZero) {
  Module module(0);
  MAudioPlugin::MLFO& lfo = Random(module, 0);  // "Smooth", "Smoothness" 1: Catmull-Rom
  double lowest = 2;
  for (int k = 0; k < 20000; ++k) lowest = std::min(lowest, At(module, k * 0.0137));
  EXPECT_GE(lowest, -1.0);
  // A Catmull-Rom curve can swing past its points. Reaching exactly -1, which is 0 on the curve's
  // own scale, shows that it is cut off there.
  EXPECT_EQ(lowest, -1.0) << "the curve reaches its floor somewhere";
  // "Smoothness" 0: straight lines between the points.
  Set(lfo.m_Random.m_Smoothness, 0.0);
  // The points lie on whole quarter notes, so 3.5 is half way between two of them.
  const double a = At(module, 3.0), b = At(module, 4.0), middle = At(module, 3.5);
  EXPECT_NEAR(middle, (a + b) / 2, 1e-12);
}

TEST(ModulatorRandom, EachTargetDifferentRepeatsEvery64Targets) {
  Module module(0, 70);
  MAudioPlugin::MLFO& lfo = Random(module, 1);
  lfo.m_Random.m_EachTargetDifferent = true;
  for (int i = 0; i < 70; ++i) lfo.AddItem(Target(module, ("P" + std::to_string(i)).c_str()));
  At(module, 3.0);
  const auto value = [&](int i) { return module.m_Extra[static_cast<size_t>(i)]->GetEdited(); };
  // Targets whose indices differ by 64 share a value: 64 with 0, and 69 with 5.
  EXPECT_EQ(value(64), value(0));
  EXPECT_EQ(value(69), value(5));
  EXPECT_NE(value(1), value(0));
  EXPECT_NE(value(0), 0.5) << "driven";
}

TEST(ModulatorRandom, ChangeOnNoteDrawsAtNoteOnsAndDerivesTheOtherTargets) {
  Module module(0, 3);
  MAudioPlugin::MLFO& lfo = Random(module, 2);
  lfo.m_Enabled.SetParameterEdited(1);
  lfo.m_Enabled.InitializeByEdited();
  lfo.m_Random.m_EachTargetDifferent = true;
  for (int i = 0; i < 3; ++i) lfo.AddItem(Target(module, ("P" + std::to_string(i)).c_str()));
  const double held = lfo.m_RandomValue;
  // The held random number is 0 to 1 and the output -1 to 1.
  EXPECT_NEAR(At(module, 1.0), 2 * held - 1, 1e-12);
  EXPECT_EQ(At(module, 9.0), 2 * held - 1) << "the host position plays no part";
  Notes(lfo).On(60, 1);
  // The note-on itself draws the new number; no block has to run in between.
  EXPECT_NE(lfo.m_RandomValue, held);
  Notes(lfo).Off(60, 0);
  const double next = lfo.m_RandomValue;
  EXPECT_NEAR(At(module, 1.0), 2 * next - 1, 1e-12);
  // One number is drawn, and the values of the other targets are derived from it, so they differ
  // from the first target's.
  EXPECT_NE(lfo.m_TargetValues[1], lfo.m_TargetValues[0]);
}

// ---- Pitch ---------------------------------------------------------------------------------

TEST(ModulatorPitch, FrameSizeFollowsTheRate) {
  // The size is 2 to the exponent, scaled by the rate against 48 kHz, then taken to the nearer
  // power of two. That can go up or down: 3763 becomes 4096, but 2731 becomes 2048.
  EXPECT_EQ(MAudioPlugin::MLFO::PitchFrameSize(48000, 12), 4096);
  EXPECT_EQ(MAudioPlugin::MLFO::PitchFrameSize(44100, 12), 4096);  // target 3763
  EXPECT_EQ(MAudioPlugin::MLFO::PitchFrameSize(96000, 12), 8192);
  EXPECT_EQ(MAudioPlugin::MLFO::PitchFrameSize(32000, 12), 2048);  // target 2731
  // Exponents beyond 8 .. 14 are taken at the nearer end.
  EXPECT_EQ(MAudioPlugin::MLFO::PitchFrameSize(48000, 31), 16384);
  EXPECT_EQ(MAudioPlugin::MLFO::PitchFrameSize(48000, -3), 256);
}

// An LFO in mode "Pitch" whose detector reports frequency f.
double Map(MAudioPlugin::MLFO& lfo, double f, char linear) {
  // The first call lets the detector take on the current settings. The frequency is then planted
  // and the second call maps it. Neither passes samples, so no analysis overwrites the planted
  // value.
  lfo.ProcessPitchDetector(nullptr, 0, linear);
  lfo.m_Pitch.m_Detector->m_Pitch = f;
  return lfo.ProcessPitchDetector(nullptr, 0, linear);
}

// A modulator in mode "Pitch", set up: its detector is made there.
MAudioPlugin::MLFO& PitchLFO(Module& module) {
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.m_Mode = MLFOMode::Pitch;
  // The mode was changed after the module's set-up, so the LFO is initialised once more to get its
  // detector.
  lfo.Initialize();
  return lfo;
}

TEST(ModulatorPitch, DetectedFrequencyMapsOntoTheRange) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = PitchLFO(module);
  MAudioPlugin::MLFOPitchSettings& p = lfo.m_Pitch;
  // The scale is logarithmic: 20 Hz to 20 kHz are three decades over -1 to 1, so the middle is the
  // geometric mean, about 632 Hz.
  EXPECT_DOUBLE_EQ(Map(lfo, 20, 0), -1);
  EXPECT_NEAR(Map(lfo, 20000, 0), 1, 1e-12);
  EXPECT_NEAR(Map(lfo, std::sqrt(20.0 * 20000), 0), 0, 1e-12);
  // With the linear flag the result runs from 0 to 1, and the lower end gives 0.0001, not 0.
  EXPECT_NEAR(Map(lfo, 20, 1), 0.00009999999747378752, 1e-16);
  EXPECT_NEAR(Map(lfo, 20000, 1), 0.9999999834035407, 1e-12);
  // A detected 15 Hz keeps the last value.
  EXPECT_NEAR(Map(lfo, 632.4555320336759, 0), 0, 1e-12);
  EXPECT_NEAR(Map(lfo, 15, 0), 0, 1e-12);
  // "Shift octaves" 1: 10 kHz maps like 20 kHz.
  p.m_Shift.m_Octaves.m_Value.m_Storage.SetQuietly(1);
  EXPECT_NEAR(Map(lfo, 10000, 0), 1, 1e-12);
  p.m_Shift.m_Octaves.m_Value.m_Storage.SetQuietly(0);
  // "Max frequency" at or below "Min frequency": 20 Hz .. 20 kHz.
  Set(p.m_MinFrequency, 3.0);
  Set(p.m_MaxFrequency, 2.0);
  EXPECT_NEAR(Map(lfo, 20000, 0), 1, 1e-12);
  EXPECT_DOUBLE_EQ(Map(lfo, 20, 0), -1);
  Set(p.m_MaxFrequency, 3.0);
  EXPECT_DOUBLE_EQ(Map(lfo, 20, 0), -1);
  // The mode's value blends towards the shape.
  Set(p.m_MinFrequency, std::log10(20.0));
  Set(p.m_MaxFrequency, std::log10(20000.0));
  lfo.m_Mode = MLFOMode::Pitch;
  // 20 kHz maps to 1, and a blend of 0.5 takes it half way towards the shape's value at 0.25.
  lfo.m_Pitch.m_Detector->m_Pitch = 20000;
  Set(p.m_LFOModulation, 0.5);
  lfo.m_CyclePhase = 1.25;
  lfo.Process(nullptr, 0, 2);
  EXPECT_NEAR(lfo.m_LastValue, 1 + (lfo.ReadShape(0.25) - 1) * 0.5, 1e-12);
}

TEST(ModulatorPitch, AccuracySetsTheOverlapAndFFTSizeTheFrame) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = PitchLFO(module);
  MAudioPlugin::MLFOPitchSettings& p = lfo.m_Pitch;
  // Accuracy 0 to 1 moves the overlap from 0.7 to 0.995. The overlap in samples is cut to a whole
  // number: 4096 x 0.995 = 4075.52 gives 4075.
  Set(p.m_Accuracy, 1.0);
  lfo.ProcessPitchDetector(nullptr, 0, 0);
  MPitchDetectorFFT& detector = *p.m_Detector;
  EXPECT_DOUBLE_EQ(detector.MAudioFFTReader::m_Overlap, 0.995);
  EXPECT_EQ(detector.MAudioFFTReader::m_FrameSize, 4096);
  EXPECT_EQ(detector.GetOverlapSamples(), 4075) << "a hop of 21 samples";
  Set(p.m_Accuracy, 0.0);
  lfo.ProcessPitchDetector(nullptr, 0, 0);
  EXPECT_DOUBLE_EQ(detector.MAudioFFTReader::m_Overlap, 0.7);
  // Another size: the block asks the main thread for a detector and goes on with its own.
  p.m_FFTSize.m_Value.m_Storage.SetQuietly(31);  // clamped to 14
  lfo.ProcessPitchDetector(nullptr, 0, 0);
  EXPECT_EQ(p.m_Detector, &detector);
  EXPECT_EQ(detector.MAudioFFTReader::m_FrameSize, 4096);
  MEventProcessor::Global.ExecuteEvents();
  lfo.ProcessPitchDetector(nullptr, 0, 0);
  // Only the address is compared from here on; the old detector must not be read after the
  // hand-over.
  ASSERT_NE(p.m_Detector, &detector) << "handed over at the next block";
  MPitchDetectorFFT& resized = *p.m_Detector;
  EXPECT_EQ(resized.MAudioFFTReader::m_FrameSize, 16384);
  EXPECT_DOUBLE_EQ(resized.MAudioFFTReader::m_Overlap, 0.7) << "built with the accuracy's overlap";
  // The set-up returns the detector to the 4096 points of 48 kHz.
  p.m_FFTSize.m_Value.m_Storage.SetQuietly(12);
  // Unlike a block, the set-up may change the size in place, so the detector object stays the same
  // one.
  lfo.Initialize();
  EXPECT_EQ(p.m_Detector, &resized);
  EXPECT_EQ(resized.MAudioFFTReader::m_FrameSize, 4096);
  EXPECT_EQ(p.m_LastPitch, 0);
}

TEST(ModulatorPitch, FollowsASine) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = PitchLFO(module);
  const int n = 48000;
  std::vector<float> sine(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) sine[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * i / 48000));
  float* channels[2] = {sine.data(), sine.data()};
  // Only whole blocks are fed: 187 of them, and the last 128 samples are left out.
  for (int i = 0; i + 256 <= n; i += 256) {
    float* block[2] = {channels[0] + i, channels[1] + i};
    lfo.Process(block, 256, 2);
  }
  // About -0.105: 440 Hz lies 1.342 of the three decades above 20 Hz.
  const double expected = 2 * (std::log10(440.0) - std::log10(20.0)) / 3 - 1;
  EXPECT_NEAR(lfo.m_LastValue, expected, 0.01);
}

// A reset (on the audio thread) leaves the detector as a set-up does: the pitch it found and
// its frames forgotten (it used to keep them, and drove its targets from the old pitch at
// once), its size kept.
TEST(ModulatorPitch, AResetForgetsThePitchFoundAsASetUpDoes) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = PitchLFO(module);
  std::vector<float> sine(256 * 100);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * i / 48000));
  for (size_t i = 0; i + 256 <= sine.size(); i += 256) {
    float* block[2] = {sine.data() + i, sine.data() + i};
    lfo.Process(block, 256, 2);
  }
  MPitchDetectorFFT& detector = *lfo.m_Pitch.m_Detector;
  // The pitch has to be found first, or the checks after the reset would prove nothing.
  ASSERT_GT(detector.m_Pitch, 400);
  lfo.Restart();
  EXPECT_EQ(lfo.m_Pitch.m_Detector, &detector);
  EXPECT_EQ(detector.MAudioFFTReader::m_FrameSize, 4096);
  // -1 stands for no pitch found. The last mapped value goes back to 0, the middle of the range.
  EXPECT_EQ(detector.m_Pitch, -1);
  EXPECT_EQ(lfo.m_Pitch.m_LastPitch, 0);
}

}  // namespace
