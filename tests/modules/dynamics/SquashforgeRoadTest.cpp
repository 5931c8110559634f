// The dynamics module's road driven through the engine's Full_Process with a side-chain bus:
// how followers combine, the side chain's gain, where the equaliser runs, the saturators'
// ceiling, the reports and the meters lock; and the module's settings store: which elements
// it writes, how loading repairs, group presets and a full round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "modules/dynamics/MSquashforgePlugin.h"
#include "plugin/MMIDIState.h"

namespace {

using Op = MSquashforgePlugin::MFollowerOperation;

// The module with its gain and level reports captured.
struct Recorder : MSquashforgePlugin {
  using MSquashforgePlugin::MSquashforgePlugin;
  void ProcessGainReport(MAudioPlugin& source, float** gains, int n, int channels) override {
    gainPointers.assign(gains, gains + channels);
    gainValues.clear();
    for (int c = 0; c < channels; ++c) gainValues.push_back(gains[c][n - 1]);
    MSquashforgePlugin::ProcessGainReport(source, gains, n, channels);
  }
  void ProcessLevelDetectorReport(MAudioPlugin& source, float** levels, int n, int channels) override {
    levelValues.clear();
    for (int c = 0; c < channels; ++c) levelValues.push_back(levels[c][n - 1]);
    MSquashforgePlugin::ProcessLevelDetectorReport(source, levels, n, channels);
  }
  std::vector<float*> gainPointers;
  std::vector<float> gainValues, levelValues;
};

struct Road {
  explicit Road(double rate = 48000, int channels = 2) {
    MPluginCreateParams params{&module, "MSquashforge", ""};
    plugin = std::make_unique<Recorder>(params);
    plugin->InitializePlugin();
    plugin->m_Switches.m_SleepOnSilence = 0;
    plugin->m_HostSampleRate = rate;
    plugin->m_FullChannels = channels;
    plugin->Setup();
  }
  ~Road() {
    plugin->DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }

  template <class P>
  static void Set(P& parameter, double value) {
    parameter.m_Value.m_Storage.Set(value);
    parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
  }
  // A switch as the host turns it: edited and processing value.
  static void Switch(MParameterWithGUI& parameter, bool on) {
    parameter.SetParameterEdited(on ? 1.0 : 0.0);
    parameter.SetParameterProcessing(on ? 1.0 : 0.0);
  }

  // n samples of the signals (main left, main right, side chain left, right) from phase on.
  void Run(int n, double mainAmplitude = 0.5, double sideAmplitude = 0.3) {
    in.assign(4, std::vector<float>(static_cast<size_t>(n)));
    out.assign(2, std::vector<float>(static_cast<size_t>(n)));
    for (int i = 0; i < n; ++i, ++phase) {
      const double envelope = 0.6 + 0.4 * std::sin(phase * 0.0011);
      in[0][i] = static_cast<float>(mainAmplitude * envelope * std::sin(phase * 0.031));
      in[1][i] = static_cast<float>(mainAmplitude * envelope * std::sin(phase * 0.047 + 1));
      in[2][i] = static_cast<float>(sideAmplitude * std::sin(phase * 0.013));
      in[3][i] = static_cast<float>(sideAmplitude * std::sin(phase * 0.019 + 2));
    }
    if (mainIsSideChain) {
      in[0] = in[2];
      in[1] = in[3];
    }
    float* ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    plugin->Full_Process(ins, outs, n, transport);
  }
  // Blocks of 64 for total samples; the outputs of every block appended.
  std::vector<float> RunMany(int blocks, double mainAmplitude = 0.5, double sideAmplitude = 0.3) {
    std::vector<float> all;
    for (int b = 0; b < blocks; ++b) {
      Run(64, mainAmplitude, sideAmplitude);
      all.insert(all.end(), out[0].begin(), out[0].end());
      all.insert(all.end(), out[1].begin(), out[1].end());
    }
    return all;
  }
  // The combined level the processor received in the last block.
  float Level(int channel, int i) const { return plugin->m_Levels[static_cast<size_t>(channel)][i]; }

  MModule module;
  std::unique_ptr<Recorder> plugin;
  std::vector<std::vector<float>> in, out;
  MMIDIState transport;
  long phase = 0;
  bool mainIsSideChain = false;  // the main inputs carry the side-chain signals
};

TEST(SquashforgeRoad, OperationsCombineLevels) {
  struct Case {
    int operation;
    float expected;
  } cases[] = {{Op::Ratio, 0.375f},    {Op::Add, 0.625f},     {Op::AddLog, 0.3125f}, {Op::Subtract, 0.375f},
               {Op::SubtractLog, 0.75f}, {Op::Maximize, 0.5f}, {Op::Minimize, 0.375f}, {7, 0.5f}};
  for (const Case& c : cases) {
    // Eleven samples: whole groups of four and eight and a scalar tail alike.
    std::vector<float> x(11, 0.5f), y(11, 0.25f);
    MSquashforgePlugin::CombineLevels(c.operation, x.data(), y.data(), 11, 0.5f);
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(x[i], c.expected, 1e-6) << c.operation << " " << i;
  }
  // Subtract never leaves the floor, and a second level of 0 makes the quotient 1.
  std::vector<float> x(9, 0.5f), y(9, 0.75f), zero(9, 0.0f);
  MSquashforgePlugin::CombineLevels(Op::Subtract, x.data(), y.data(), 9, 1.0f);
  for (float v : x) EXPECT_EQ(v, 1e-15f);
  std::vector<float> q(9, 0.5f);
  MSquashforgePlugin::CombineLevels(Op::SubtractLog, q.data(), zero.data(), 9, 1.0f);
  for (float v : q) EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST(SquashforgeRoad, NoFollowerLeavesTheLevelAtZeroAndTheAudioPassesTheGains) {
  std::vector<float> outputs[2];
  for (int k = 0; k < 2; ++k) {
    Road road;
    Road::Switch(road.plugin->m_FollowerParameters[0].group, false);
    Road::Set(road.plugin->m_FinalGain, k == 0 ? 0.0 : 6.0);
    road.RunMany(40);  // the gain ramps settle
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i) ASSERT_EQ(road.Level(c, i), 0.0f) << c << " " << i;
    outputs[k] = road.RunMany(4);
  }
  double energy = 0;
  for (size_t i = 0; i < outputs[0].size(); ++i) {
    energy += std::fabs(outputs[0][i]);
    EXPECT_NEAR(outputs[1][i], outputs[0][i] * std::pow(10.0, 6.0 / 20), 1e-5) << i;
  }
  EXPECT_GT(energy, 1.0);
}

TEST(SquashforgeRoad, TheFirstActiveFollowerIgnoresOperationAndDepth) {
  std::vector<float> levels[2], audio[2];
  for (int k = 0; k < 2; ++k) {
    Road road;
    MSquashforgePlugin& p = *road.plugin;
    Road::Switch(p.m_FollowerParameters[0].group, false);
    Road::Switch(p.m_FollowerParameters[2].group, true);
    p.m_FollowerParameters[2].operation.SetParameterEdited(k == 0 ? 0.0 : 1.0);
    Road::Set(p.m_FollowerParameters[2].depth, k == 0 ? 1.0 : 0.1);
    audio[k] = road.RunMany(20);
    EXPECT_TRUE(p.m_FollowerActive[2]);
    for (int i = 0; i < 64; ++i) levels[k].push_back(road.Level(1, i));
  }
  EXPECT_EQ(levels[0], levels[1]);
  EXPECT_EQ(audio[0], audio[1]);
  EXPECT_GT(levels[0].back(), 0.01f);
}

TEST(SquashforgeRoad, SubtractingTheSameLevelAndInvertingFullLevelStopAtTheFloor) {
  {
    Road road;
    MSquashforgePlugin& p = *road.plugin;
    Road::Switch(p.m_FollowerParameters[1].group, true);
    p.m_FollowerParameters[1].operation.SetParameterEdited(static_cast<int>(Op::Subtract) / 6.0);
    Road::Set(p.m_FollowerParameters[1].depth, 1.0);
    // Follower 2 with follower 1's settings measures the same source.
    for (auto [a, b] : {std::pair{&p.m_FollowerParameters[0].attack, &p.m_FollowerParameters[1].attack},
                        {&p.m_FollowerParameters[0].release, &p.m_FollowerParameters[1].release}})
      Road::Set(*b, a->m_Value.m_Storage.Get());
    road.RunMany(10);
    ASSERT_EQ(p.m_FollowerParameters[1].operation.m_Value.m_Storage.GetRaw(), Op::Subtract);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i) ASSERT_EQ(road.Level(c, i), 1e-15f) << c << " " << i;
  }
  {
    // A transformation that maps every level to 1.0, inverted.
    Road road;
    MSquashforgePlugin& p = *road.plugin;
    MEnvelope& curve = *p.m_OutputTransformations[0].m_Envelope;
    curve.AddEnvelopePoints(1.0, 1.0);
    p.m_OutputTransformationOn[0] = true;
    Road::Switch(p.m_FollowerParameters[0].invert, true);
    road.RunMany(3);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i) ASSERT_EQ(road.Level(c, i), 1e-15f) << c << " " << i;
  }
}

TEST(SquashforgeRoad, SideChainFollowerHearsTheSideChainTimesInputGainAndDrive) {
  // A: follower 1 on the side chain. B: follower 1 on the main signal, which is A's side
  // chain. With input gain +6 dB and drive +3 dB both measure S x 10^(6/20) x 10^(3/20).
  std::vector<float> levels[2];
  for (int k = 0; k < 2; ++k) {
    Road road;
    MSquashforgePlugin& p = *road.plugin;
    road.mainIsSideChain = k == 1;
    Road::Set(p.m_InputGain, 6.0);
    Road::Set(p.m_Drive, 3.0);
    if (k == 0) Road::Switch(p.m_FollowerParameters[0].sideChain, true);
    road.RunMany(200);
    EXPECT_EQ(p.m_InputGain.GetProcessing(), 6.0);
    EXPECT_NEAR(p.m_DriveGain, std::pow(10.0, 3.0 / 20), 1e-6);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i) levels[k].push_back(road.Level(c, i));
  }
  double largest = 0;
  for (size_t i = 0; i < levels[0].size(); ++i) {
    EXPECT_NEAR(levels[0][i], levels[1][i], 1e-5 * std::max(1.0f, levels[1][i])) << i;
    largest = std::max(largest, static_cast<double>(levels[0][i]));
  }
  EXPECT_GT(largest, 0.05);
}

TEST(SquashforgeRoad, EqualiserRunsBeforeOrAfterTheDynamicsOrNotAtAll) {
  // A high-pass at 5 kHz changes what the followers hear only when it runs before them.
  struct Case {
    bool eq, pre;
  };
  std::vector<float> plainLevels, plainAudio;
  {
    Road road;
    plainAudio = road.RunMany(20);
    for (int i = 0; i < 64; ++i) plainLevels.push_back(road.Level(0, i));
  }
  for (const Case& c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
    Road road;
    MSquashforgePlugin& p = *road.plugin;
    ASSERT_TRUE(p.m_Eq.highPassFrequency);
    Road::Set(*p.m_Eq.highPassFrequency, std::log10(5000.0));
    Road::Switch(p.m_EqGroup, c.eq);
    Road::Switch(p.m_EqPre, c.pre);
    const std::vector<float> audio = road.RunMany(20);
    std::vector<float> levels;
    for (int i = 0; i < 64; ++i) levels.push_back(road.Level(0, i));
    SCOPED_TRACE(c.eq * 10 + c.pre);
    EXPECT_EQ(p.m_Eq.initializeCount > 0, c.eq) << "the stage runs only while on";
    if (!c.eq) {
      EXPECT_EQ(audio, plainAudio);
    } else {
      EXPECT_NE(audio, plainAudio);
      EXPECT_EQ(levels == plainLevels, !c.pre) << "after the dynamics the followers hear the input";
    }
  }
}

}  // namespace
