// The dynamics module's road driven through the engine's Full_Process with a side-chain bus:
// how followers combine, the side chain's gain, where the equaliser runs, the saturators'
// ceiling and curve changes, the reports and the meters lock; and the module's settings
// store: which elements it writes, how loading repairs, group presets and a full round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Two renders alike to the bit, with levels that moved.
void ExpectSameRenders(const std::vector<float> (&audio)[2], const std::vector<float> (&levels)[2]) {
  ASSERT_EQ(audio[0].size(), audio[1].size());
  for (size_t i = 0; i < audio[0].size(); ++i) ASSERT_EQ(audio[0][i], audio[1][i]) << i;
  ASSERT_EQ(levels[0], levels[1]);
  EXPECT_GT(*std::max_element(levels[0].begin(), levels[0].end()), 0.05f);
}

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
      for (int c = 2; c < 4; ++c)
        for (float& x : in[static_cast<size_t>(c)]) x *= sideScale;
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
  // 120 blocks of 17 and 64 samples in turn, each block's outputs and combined levels
  // appended; before(b) runs before block b.
  template <class F>
  void Render(std::vector<float>& audio, std::vector<float>& levels, F before) {
    for (int b = 0; b < 120; ++b) {
      before(b);
      const int n = b % 3 == 0 ? 17 : 64;
      Run(n);
      for (int c = 0; c < 2; ++c) {
        audio.insert(audio.end(), out[c].begin(), out[c].end());
        for (int i = 0; i < n; ++i) levels.push_back(Level(c, i));
      }
    }
  }

  MModule module;
  std::unique_ptr<Recorder> plugin;
  std::vector<std::vector<float>> in, out;
  MMIDIState transport;
  long phase = 0;
  bool mainIsSideChain = false;  // the main inputs carry the side-chain signals
  float sideScale = 1;           // with mainIsSideChain, the side chain's factor over them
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
    MEnvelope& curve = p.m_OutputTransformations[0];
    curve.AddEnvelopePoints(1.0, 1.0);
    p.m_OutputTransformationOn[0] = true;
    Road::Switch(p.m_FollowerParameters[0].invert, true);
    road.RunMany(3);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i) ASSERT_EQ(road.Level(c, i), 1e-15f) << c << " " << i;
  }
}

// An output transformation maps each channel's levels through its curve, bit for bit the
// curve's values of the untransformed levels, whether the channels are linked (the same
// levels on both, mapped once) or each follows its own.
TEST(SquashforgeRoad, OutputTransformationMapsTheLevelsOfEveryChannel) {
  for (double link : {1.0, 0.4}) {
    SCOPED_TRACE(link);
    std::vector<float> levels[2];
    MEnvelopeComputer reference;
    for (int k = 0; k < 2; ++k) {
      Road road;
      MSquashforgePlugin& p = *road.plugin;
      Road::Set(p.m_FollowerParameters[0].link, link);
      MEnvelope& curve = p.m_OutputTransformations[0];
      curve.AddEnvelopePoints(0.0, 0.2);
      curve.AddEnvelopePoints(0.05, 0.9);
      curve.AddEnvelopePoints(1.0, 0.4);
      p.m_OutputTransformationOn[0] = k == 1;
      if (k == 0) reference.Initialize(curve, 0, 0);
      road.RunMany(20);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i) levels[k].push_back(road.Level(c, i));
    }
    ASSERT_EQ(levels[0].size(), levels[1].size());
    std::vector<float> mapped = levels[0];
    reference.GetByIndices(mapped.data(), mapped.data(), static_cast<int>(mapped.size()));
    EXPECT_EQ(levels[1], mapped);
    // Linked, both channels carry the same levels; apart, they differ.
    const bool same = std::equal(levels[1].begin(), levels[1].begin() + 64, levels[1].begin() + 64);
    EXPECT_EQ(same, link == 1.0);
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

TEST(SquashforgeRoad, FollowersWithTheSameDetectorFiltersGiveWhatEachRunningItsOwnGives) {
  // A: four followers on the main signal, 1 and 3 (the psychoacoustic curve) alike, 2 and 4
  // (K-weighting besides) alike. B: followers 3 and 4 on the side chain, which carries the
  // main signal, so each runs its own filters. Follower 3's curve goes off and on again part
  // way, after which its memories differ from follower 1's.
  std::vector<float> audio[2], levels[2];
  for (int k = 0; k < 2; ++k) {
    Road road;
    MSquashforgePlugin& p = *road.plugin;
    road.mainIsSideChain = true;
    for (size_t f = 0; f < MSquashforgePlugin::kFollowers; ++f) {
      Road::Switch(p.m_FollowerParameters[f].group, true);
      Road::Switch(p.m_FollowerParameters[f].sideChain, k == 1 && f >= 2);
      const int operation[] = {Op::Ratio, Op::Add, Op::Ratio, Op::Add};
      p.m_FollowerParameters[f].operation.SetParameterEdited(operation[f] / 6.0);
      Road::Set(p.m_FollowerParameters[f].depth, 0.5);
      Road::Set(p.m_FollowerParameters[f].rmsLength, 0.002);
      Road::Set(p.m_FollowerParameters[f].link, f == 1 ? 1.0 : 0.0);
      p.m_Preprocessors[f].DynamicsPsychoAcousticPrefiltering = true;
      p.m_Preprocessors[f].DynamicsPsychoAcousticPrefilteringITU1770 = f % 2 == 1;
    }
    p.AnyChangeNotify();
    road.Render(audio[k], levels[k], [&](int b) {
      if (b == 40) p.m_Preprocessors[2].DynamicsPsychoAcousticPrefiltering = false;
      if (b == 70) p.m_Preprocessors[2].DynamicsPsychoAcousticPrefiltering = true;
    });
  }
  ExpectSameRenders(audio, levels);
}

TEST(SquashforgeRoad, FollowersRunningAlikeGiveWhatEachRunningItsOwnGives) {
  // Four followers alike on the main signal, 1 and 3 with the input transformation, 2 and
  // 4 with the output one, so follower 3 hears what follower 1 hears and 4 what 2 hears.
  // Run A: every link the same. Run B: links apart by a few parts in 10^12, which the
  // followers treat alike but which keeps each running its own. Follower 4's attack moves
  // away and back part way, after which its states differ from follower 2's; with reset,
  // follower 4's states are also reset between two blocks while it takes follower 2's, so
  // that it no longer matches follower 2 without any settings change. With follower 2's
  // attack moving instead, followers 3 and 4 go on matching follower 1 and each other but
  // no longer follower 2, which runs apart from then on. With follower 4 on the side chain,
  // it starts from follower 2's states but hears other values: the side chain's own, or
  // the main signal's a few parts in 10^6 louder.
  struct Case {
    const char* name;
    double link;     // run A's, every follower's
    double spread;   // run B's link of follower f: link + spread * (f + 1)
    double hold;     // peak hold, seconds
    bool reset;
    size_t moved;       // the follower whose attack moves away and back
    bool sideChain4;    // follower 4 hears the side chain
    float sideScale;    // not 0: the side chain carries the main signal times this
  };
  const Case cases[] = {{"fully linked", 1.0, -1e-12, 0.0, false, 3, false, 0},
                        {"each channel alone", 0.0, 1e-12, 0.003, false, 3, false, 0},
                        {"a state reset between blocks", 0.0, 1e-12, 0.0, true, 3, false, 0},
                        {"follower 2 moved apart", 0.0, 1e-12, 0.003, false, 1, false, 0},
                        {"follower 4 on the side chain", 0.0, 1e-12, 0.0, false, 3, true, 0},
                        {"follower 4 on the main signal a little louder", 0.0, 1e-12, 0.0, false, 3, true,
                         1.0f + 0x1p-18f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> audio[2], levels[2];
    for (int k = 0; k < 2; ++k) {
      Road road;
      road.mainIsSideChain = c.sideScale != 0;
      road.sideScale = c.sideScale;
      MSquashforgePlugin& p = *road.plugin;
      for (size_t f = 0; f < MSquashforgePlugin::kFollowers; ++f) {
        MSquashforgePlugin::MFollowerParameters& follower = p.m_FollowerParameters[f];
        Road::Switch(follower.group, true);
        follower.operation.SetParameterEdited(static_cast<int>(f == 2 ? Op::Maximize : Op::Add) / 6.0);
        Road::Set(follower.depth, 0.5);
        Road::Set(follower.rmsLength, 0.002);
        Road::Set(follower.peakHold, c.hold);
        Road::Set(follower.link, k == 0 ? c.link : c.link + c.spread * static_cast<double>(f + 1));
        p.m_InputTransformationOn[f] = f % 2 == 0;
        p.m_OutputTransformationOn[f] = f % 2 == 1;
        Road::Switch(follower.sideChain, c.sideChain4 && f == 3);
      }
      p.AnyChangeNotify();
      const double links[2] = {p.m_FollowerParameters[0].link.GetProcessing(),
                               p.m_FollowerParameters[2].link.GetProcessing()};
      EXPECT_EQ(links[0] == links[1], k == 0);
      road.Render(audio[k], levels[k], [&](int b) {
        if (b == 40 || b == 70) {
          Road::Set(p.m_FollowerParameters[c.moved].attack, b == 40 ? 0.004 : 0.01);
          p.AnyChangeNotify();
        }
        if (c.reset && b == 20) {
          for (auto& state : p.m_FollowerStates[3]) {
            MDynamicsProcessorFollower::ResetState(state);
            p.m_Followers[3].InitializeState(state);
          }
        }
      });
    }
    ExpectSameRenders(audio, levels);
  }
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

TEST(SquashforgeRoad, OutputClipSetsTheCeiling) {
  Road road;
  MSquashforgePlugin& p = *road.plugin;
  MSquashforgePlugin::MGlowtubeParameters& output = p.m_Saturators[1];
  Road::Switch(output.group, true);
  Road::Switch(output.clip, true);
  Road::Set(output.outputGain, -6.0);
  road.RunMany(2);
  EXPECT_NEAR(p.GetCeiling(), std::pow(10.0, -6.0 / 20), 1e-9);
  EXPECT_NEAR(p.GetCeiling(), 0.501, 1e-3);
  // The clip holds the saturated signal within the ceiling.
  road.RunMany(20, 4.0);
  for (const auto& channel : road.out)
    for (float v : channel) EXPECT_LE(std::fabs(v), 0.5012f);
}

// The output saturator keeps its curve between blocks: a new mode or threshold (and a return
// to an earlier one) shapes the next block as an instance that had them from the start.
TEST(SquashforgeRoad, SaturatorTakesANewModeOrThresholdAtTheNextBlock) {
  struct Case {
    double mode, threshold;  // after 4 blocks of Soft1 without threshold
    double thenMode, thenThreshold;  // after 2 more
  };
  const Case cases[] = {{4, 1e-40, 4, 1e-40}, {0, 0.5, 0, 0.5}, {6, 0.3, 0, 1e-40}, {2, 0.4, 2, 0.6}};
  auto make = [](Road& road, double mode, double threshold) {
    MSquashforgePlugin::MGlowtubeParameters& output = road.plugin->m_Saturators[1];
    Road::Switch(output.group, true);
    Road::Switch(output.dcBlocker, false);
    Road::Set(output.mode, mode);
    Road::Set(output.threshold, threshold);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.threshold << " " << c.thenMode << " " << c.thenThreshold);
    Road changed, fresh, later;
    make(changed, 0, 1e-40);
    make(fresh, c.mode, c.threshold);
    make(later, c.thenMode, c.thenThreshold);
    changed.RunMany(4, 2.0);
    fresh.RunMany(4, 2.0);
    later.RunMany(6, 2.0);
    make(changed, c.mode, c.threshold);
    EXPECT_EQ(changed.RunMany(2, 2.0), fresh.RunMany(2, 2.0));
    make(changed, c.thenMode, c.thenThreshold);
    EXPECT_EQ(changed.RunMany(2, 2.0), later.RunMany(2, 2.0));
  }
}

TEST(SquashforgeRoad, GainReportOffsetScalesEveryDistinctBufferOnce) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    std::vector<float> plain;
    for (double offset : {0.0, 6.0}) {
      Road road;
      Recorder& p = *road.plugin;
      Road::Set(p.m_GROffset, offset);
      road.RunMany(10);
      // One gain for both channels: the processor then reports through the first state.
      if (shared) p.m_Processor.m_Link = 1.0;
      road.RunMany(1);
      ASSERT_EQ(p.gainPointers.size(), 2u);
      EXPECT_EQ(p.gainPointers[0] == p.gainPointers[1], shared);
      EXPECT_EQ(p.levelValues.size(), 2u);
      if (offset == 0.0) {
        plain = p.gainValues;
        EXPECT_LT(plain[0], 1.0f) << "the default processor compresses";
      } else {
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(p.gainValues[c], plain[c] * std::pow(10.0, 6.0 / 20), 1e-5) << c;
      }
    }
  }
}

TEST(SquashforgeRoad, TailAndEndOfTail) {
  Road road;
  MSquashforgePlugin& p = *road.plugin;
  EXPECT_EQ(p.m_Eq.filterCount, 0);
  EXPECT_EQ(p.GetTailSamples(), 1024);
  // No follower active: nothing is left to ring.
  Road::Switch(p.m_FollowerParameters[0].group, false);
  road.RunMany(2);
  EXPECT_TRUE(p.IsFinishedReady());
  // An active follower releasing after a loud block is not finished.
  Road::Switch(p.m_FollowerParameters[0].group, true);
  Road::Set(p.m_FollowerParameters[0].release, 1.0);
  road.RunMany(4, 0.9);
  road.RunMany(1, 0.0, 0.0);
  p.IsFinishedReady();  // records the level
  road.RunMany(1, 0.0, 0.0);
  EXPECT_FALSE(p.IsFinishedReady()) << "still falling";
  // A silent stretch moves the processor's reports on as silence.
  p.ProcessSpace(64);
  EXPECT_EQ(p.m_Processor.m_ReportChannels, 2);
}

// A block that finds a transformation curve's lock held by another thread (an edit under
// way) maps through the curve's last compile without waiting; the next block after the edit
// maps through the new curve. The holder lets go by itself after two seconds, so a block
// that waited would map through the new curve.
TEST(SquashforgeRoad, TransformationCurveHeldElsewhereMapsThroughItsLastCompile) {
  Road road;
  MSquashforgePlugin& p = *road.plugin;
  MEnvelope& curve = p.m_OutputTransformations[0];
  curve.AddEnvelopePoints(0.3, 0.3);
  curve.AdvanceChangeStamp();
  p.m_OutputTransformationOn[0] = true;
  road.RunMany(2);
  ASSERT_EQ(road.Level(0, 63), 0.3f);

  std::atomic<int> stage{0};
  std::thread holder([&] {
    p.GetProcessingLock().Enter(true, 1, false);
    stage = 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (stage.load() != 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    p.GetProcessingLock().Exit(1);
  });
  while (stage.load() != 1) std::this_thread::yield();
  curve.AddEnvelopePoints(0.7, 0.7);
  curve.AdvanceChangeStamp();
  float* ins[4] = {road.in[0].data(), road.in[1].data(), road.in[2].data(), road.in[3].data()};
  float* outs[2] = {road.out[0].data(), road.out[1].data()};
  p.ProcessBasicPlugin(ins, outs, 64);
  stage = 2;
  holder.join();
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 64; ++i) ASSERT_EQ(road.Level(c, i), 0.3f) << c << " " << i;
  p.ProcessBasicPlugin(ins, outs, 64);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 64; ++i) ASSERT_EQ(road.Level(c, i), 0.7f) << c << " " << i;
}

TEST(SquashforgeRoad, BusyMetersLockSkipsOnlyTheMeterFeeding) {
  std::vector<float> audio[2];
  long long fed[2];
  for (int k = 0; k < 2; ++k) {
    Road road;
    MSquashforgePlugin& p = *road.plugin;
    p.m_Meters.m_Attached = true;
    p.CreateMeterViews();
    std::atomic<int> stage{0};
    std::thread holder;
    if (k == 1) {
      holder = std::thread([&] {
        p.GetEditorLock().Enter(true, 1, false);
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        p.GetEditorLock().Exit(1);
      });
      while (stage.load() != 1) std::this_thread::yield();
    }
    audio[k] = road.RunMany(8);
    if (k == 1) {
      stage = 2;
      holder.join();
    }
    fed[k] = p.m_InputView.m_Source->GetBlockCount() + p.m_SideChainView.m_Source->GetBlockCount() +
             p.m_OutputView.m_Source->GetBlockCount() + p.m_GainReductionView.m_Source->GetBlockCount();
    if (k == 0) {
      EXPECT_GT(p.m_OutputView.m_Source->GetTopValue(), 0.1);
    }
  }
  EXPECT_EQ(audio[0], audio[1]);
  EXPECT_GE(fed[0], 4 * 8);
  EXPECT_EQ(fed[1], 0);
}

TEST(SquashforgeRoad, LongBlocksRunInPiecesOfTheScratchLength) {
  // One call of 2500 samples equals the same samples in the module's own pieces.
  std::vector<float> whole[2];
  for (int k = 0; k < 2; ++k) {
    Road road;
    MSquashforgePlugin& p = *road.plugin;
    Road::Switch(p.m_FollowerParameters[1].group, true);
    p.AnyChangeNotify();
    std::vector<float> in0(2500), in1(2500), sc(2500, 0.1f), out0(2500), out1(2500);
    for (int i = 0; i < 2500; ++i) {
      in0[i] = static_cast<float>(0.7 * std::sin(i * 0.02));
      in1[i] = static_cast<float>(0.4 * std::sin(i * 0.03));
    }
    float* ins[4] = {in0.data(), in1.data(), sc.data(), sc.data()};
    float* outs[2] = {out0.data(), out1.data()};
    if (k == 0) {
      p.ProcessBasicPlugin(ins, outs, 2500);
    } else {
      for (int start = 0; start < 2500; start += MSquashforgePlugin::kScratchLength) {
        const int n = std::min(MSquashforgePlugin::kScratchLength, 2500 - start);
        float* pieceIns[4] = {in0.data() + start, in1.data() + start, sc.data() + start, sc.data() + start};
        float* pieceOuts[2] = {out0.data() + start, out1.data() + start};
        p.ProcessBasicPlugin(pieceIns, pieceOuts, n);
      }
    }
    whole[k] = out0;
    whole[k].insert(whole[k].end(), out1.begin(), out1.end());
    // A block of no samples changes nothing and reports nothing.
    p.ProcessBasicPlugin(ins, outs, 0);
  }
  EXPECT_EQ(whole[0], whole[1]);
}

// ---- Settings store ----------------------------------------------------------------------------

MXmlItem Save(MSquashforgePlugin& plugin) {
  MXmlStoreSave save(MStringT<60>("MSquashforgesettings"));
  plugin.PerformStoreAndUpdate(save, 0, 0);
  return MXmlItem(save.GetRoot());
}

void Load(MSquashforgePlugin& plugin, MXmlItem& tree) {
  MXmlStore load(0, &tree);
  plugin.PerformStoreAndUpdate(load, 0, 1);
}

bool HasChild(MXmlItem& item, const char* name) { return item.GetExistingSubItem(MStringT<60>(name)) != nullptr; }

void ThreePoints(MEnvelope& envelope, double y) {
  envelope.AddEnvelopePoints(0.0, 1.0);
  envelope.Add(new MEnvelopeItem(0.5, y, 0));
  envelope.Sort();
  envelope.AdvanceChangeStamp();
}

// Everything a state holds changed away from the defaults.
void Configure(MSquashforgePlugin& p) {
  for (int f = 0; f < 4; ++f) {
    MSquashforgePlugin::MFollowerParameters& follower = p.m_FollowerParameters[static_cast<size_t>(f)];
    Road::Switch(follower.group, true);
    Road::Set(follower.attack, 0.002 * (f + 1));
    Road::Set(follower.release, 0.03 * (f + 1));
    if (f > 0) {
      follower.operation.SetParameterEdited((f % 3) / 6.0);
      Road::Set(follower.depth, 0.6);
    }
  }
  p.m_FollowerSettings[1].attackMode = 6;
  p.m_FollowerSettings[1].releaseMode = 7;
  ThreePoints(p.m_Followers[1].m_AttackShape, 0.2);
  ThreePoints(p.m_Followers[1].m_ReleaseShape, 0.7);
  p.m_Preprocessors[2].DynamicsPsychoAcousticPrefiltering = true;
  p.m_InputTransformationOn[0] = true;
  ThreePoints(p.m_InputTransformations[0], 0.3);
  p.m_OutputTransformationOn[3] = true;
  ThreePoints(p.m_OutputTransformations[3], 0.8);
  Road::Switch(p.m_ProcessorParameters[1].group, true);
  Road::Set(p.m_ProcessorParameters[1].threshold, 0.3);
  Road::Set(p.m_ProcessorParameters[1].ratio, 8.0);
  Road::Switch(p.m_EqGroup, true);
  auto& band = *p.m_Eq.GetBands()[1];
  band.enabled = true;
  band.x = 3.0;
  band.y = 6.0;
  band.dynamics.Depth = -4;
  band.TakeProcessingCopies();
  p.m_Eq.needsInitialize = true;
  Road::Switch(p.m_Saturators[0].group, true);
  p.m_ShapeCollapsed = true;
  p.AnyChangeNotify();
}

TEST(SquashforgeStore, CustomAttackShapeOnlyForTheCustomModes) {
  for (int mode : {3, 5, 6, 7}) {
    Road road;
    road.plugin->m_FollowerSettings[0].attackMode = mode;
    MXmlItem tree = Save(*road.plugin);
    MXmlItem* follower = tree.GetExistingSubItem(MStringT<60>("Follower1"));
    ASSERT_NE(follower, nullptr);
    EXPECT_EQ(HasChild(*follower, "CustomAttackShape"), mode > 5) << mode;
  }
}

// The analyser is made on its first request; until then a save writes what a made one
// would, and a loaded state waits for it.
TEST(SquashforgeStore, AnalyzerMadeOnRequestReadsTheStateLoadedBefore) {
  auto analyzerOf = [](MXmlItem& tree) { return MXmlItem(*tree.GetExistingSubItem(MStringT<60>("Analyzer"))); };
  MXmlItem changed, made;
  {
    Road road;
    MSquashforgePlugin::Analyzer& analyzer = road.plugin->GetAnalyzer();
    made = Save(*road.plugin);
    analyzer.m_Alpha = 0.9f;
    analyzer.m_FFTSizePow = 10;
    changed = Save(*road.plugin);
  }
  Road road;
  MSquashforgePlugin& p = *road.plugin;
  road.Run(64);
  MXmlItem fresh = Save(p);
  EXPECT_FALSE(p.HasAnalyzer());
  EXPECT_EQ(analyzerOf(fresh).CompareTheEntireXML(analyzerOf(made)), 0);
  EXPECT_NE(analyzerOf(changed).CompareTheEntireXML(analyzerOf(made)), 0);

  Load(p, changed);
  EXPECT_FALSE(p.HasAnalyzer());
  MXmlItem loaded = Save(p);
  EXPECT_EQ(analyzerOf(loaded).CompareTheEntireXML(analyzerOf(changed)), 0);
  MSquashforgePlugin::Analyzer& analyzer = p.GetAnalyzer();
  EXPECT_TRUE(p.HasAnalyzer());
  EXPECT_EQ(&p.GetAnalyzer(), &analyzer);
  EXPECT_EQ(analyzer.m_Alpha, 0.9f);
  EXPECT_EQ(analyzer.m_FFTSizePow, 10);
  EXPECT_EQ(analyzer.m_Source, 3);
  EXPECT_EQ(analyzer.m_SettingsLock, &p.GetProcessingLock());
  EXPECT_EQ(analyzer.GetSampleRate(), 48000.0);
  MXmlItem after = Save(p);
  EXPECT_EQ(analyzerOf(after).CompareTheEntireXML(analyzerOf(changed)), 0);
}

// The editor's graphs are made on their first request; until then a module that was set
// up and ran holds none. A graph made edits the module's own curve (the one the store
// saves and the road compiles), and a transfer graph made after a set-up starts past its
// first display, as the set-up leaves a graph it holds.
TEST(SquashforgeRoad, EditorGraphsAreMadeOnRequestAndEditTheModulesCurves) {
  Road road;
  MSquashforgePlugin& p = *road.plugin;
  road.Run(64);
  EXPECT_FALSE(p.HasGraphs());

  MEnvelopeGraph& input = p.GetInputTransformationGraph(1);
  EXPECT_TRUE(p.HasGraphs());
  EXPECT_EQ(&p.GetInputTransformationGraph(1), &input);
  EXPECT_EQ(input.m_Envelope, &p.m_InputTransformations[1]);
  EXPECT_EQ(p.GetOutputTransformationGraph(3).m_Envelope, &p.m_OutputTransformations[3]);
  MEnvelopeGraph& transfer = p.GetTransferGraph();
  EXPECT_EQ(transfer.m_Envelope, &p.m_TransferShape);
  EXPECT_EQ(transfer.m_DisplayFlags & MEnvelopeGraph::kFirstDisplay, 0);
  EXPECT_NE(input.m_DisplayFlags & MEnvelopeGraph::kFirstDisplay, 0);

  // An edit through the graph's curve is what the module saves and compiles.
  ThreePoints(*input.m_Envelope, 0.1);
  MXmlItem tree = Save(p);
  Road loaded;
  Load(*loaded.plugin, tree);
  EXPECT_EQ(loaded.plugin->m_InputTransformations[1].GetCount(), 3);
  EXPECT_FALSE(loaded.plugin->HasGraphs());
}

// The dynamics processor's detector is the followers' level, pre-processed by their own
// pre-processors: the processor makes no pre-processor and its channel states keep no
// side-chain equaliser state for one.
TEST(SquashforgeRoad, TheProcessorKeepsNoPreprocessorOfItsOwn) {
  Road road;
  MSquashforgePlugin& p = *road.plugin;
  road.Run(64);
  EXPECT_EQ(p.m_Processor.m_Preprocessor, nullptr);
  ASSERT_EQ(p.m_ProcessorStates.size(), 2u);
  for (const auto& state : p.m_ProcessorStates) EXPECT_EQ(state.preprocessor.equalizer, nullptr);
}

TEST(SquashforgeStore, MissingTransformationLoadsOffWithAnIdentityCurve) {
  MXmlItem tree;
  {
    Road road;
    MSquashforgePlugin& p = *road.plugin;
    Road::Switch(p.m_FollowerParameters[1].group, true);
    p.m_InputTransformationOn[1] = true;
    ThreePoints(p.m_InputTransformations[1], 0.1);
    tree = Save(p);
  }
  ASSERT_TRUE(HasChild(tree, "TransformationIn2"));
  tree.DeleteSubItems(MStringT<60>("TransformationIn2"));
  Road road;
  MSquashforgePlugin& p = *road.plugin;
  p.m_InputTransformationOn[1] = true;
  ThreePoints(p.m_InputTransformations[1], 0.1);
  Load(p, tree);
  EXPECT_FALSE(p.m_InputTransformationOn[1]);
  const MEnvelope& curve = p.m_InputTransformations[1];
  ASSERT_EQ(curve.GetCount(), 2);
  EXPECT_EQ(curve.Point(0).x, 0.0);
  EXPECT_EQ(curve.Point(0).y, 0.0);
  EXPECT_EQ(curve.Point(1).x, 1.0);
  EXPECT_EQ(curve.Point(1).y, 1.0);
}

TEST(SquashforgeStore, MacroControlsOnlySkipsSwitchedOffFollowers) {
  MXmlItem tree;
  {
    Road road;
    MSquashforgePlugin& p = *road.plugin;
    p.m_Features.m_PublishMultiParametersOnly = true;
    Road::Switch(p.m_FollowerParameters[1].group, true);
    tree = Save(p);
    EXPECT_FALSE(HasChild(tree, "Analyzer"));
  }
  for (const char* name : {"Follower3", "Preprocessor3", "TransformationIn3", "Transformation3"})
    EXPECT_FALSE(HasChild(tree, name)) << name;
  for (const char* name : {"Follower2", "Preprocessor2", "TransformationIn2", "Transformation2", "Follower1"})
    EXPECT_TRUE(HasChild(tree, name)) << name;

  // Loading such a state leaves follower 3 as it was, even with its elements present.
  Road road;
  MSquashforgePlugin& p = *road.plugin;
  p.m_Features.m_PublishMultiParametersOnly = true;
  p.m_FollowerSettings[2].attackMode = 6;
  p.m_InputTransformationOn[2] = true;
  ThreePoints(p.m_InputTransformations[2], 0.4);
  new MXmlItem(MStringT<60>("Follower3"), &tree);
  Load(p, tree);
  EXPECT_EQ(p.m_FollowerSettings[2].attackMode, 6);
  EXPECT_TRUE(p.m_InputTransformationOn[2]);
  EXPECT_EQ(p.m_InputTransformations[2].GetCount(), 3);
}

TEST(SquashforgeStore, ShapeCollapsedIsWrittenOnlyWhenSetAndKeptForPresets) {
  Road road;
  MSquashforgePlugin& p = *road.plugin;
  MXmlItem plain = Save(p);
  EXPECT_FALSE(plain.HasAttribute(MStringAndHashT<24>("ShapeCollapsed")));
  p.m_ShapeCollapsed = true;
  MXmlItem collapsed = Save(p);
  EXPECT_TRUE(collapsed.HasAttribute(MStringAndHashT<24>("ShapeCollapsed")));

  // A preset tree keeps the current state; any other tree without the key clears it.
  MXmlItem preset(plain);
  preset.m_Marks |= MXmlItem::kMarkPreset;
  MXmlStore presetLoad(0, &preset);
  p.Store(presetLoad);
  EXPECT_TRUE(p.m_ShapeCollapsed);
  MXmlStore plainLoad(0, &plain);
  p.Store(plainLoad);
  EXPECT_FALSE(p.m_ShapeCollapsed);
  MXmlStore collapsedLoad(0, &collapsed);
  p.Store(collapsedLoad);
  EXPECT_TRUE(p.m_ShapeCollapsed);
}

TEST(SquashforgeStore, FollowerGroupPresetFitsAnyFollower) {
  Road source;
  Configure(*source.plugin);
  MXmlStoreSave save(MStringT<60>("Preset"));
  ASSERT_TRUE(source.plugin->StoreGroup(source.plugin->m_FollowerParameters[1].group, save));
  MXmlItem& preset = save.GetRoot();
  for (const char* name : {"Follower", "Preprocessor", "TransformationIn", "Transformation"})
    EXPECT_TRUE(HasChild(preset, name)) << name;
  EXPECT_FALSE(HasChild(preset, "Follower2"));
  MXmlItem* follower = preset.GetExistingSubItem(MStringT<60>("Follower"));
  EXPECT_TRUE(HasChild(*follower, "CustomAttackShape"));
  EXPECT_TRUE(HasChild(*follower, "CustomReleaseShape"));

  Road target;
  MSquashforgePlugin& p = *target.plugin;
  MXmlStore load(0, &preset);
  EXPECT_TRUE(p.StoreGroup(p.m_FollowerParameters[3].group, load));
  EXPECT_EQ(p.m_FollowerSettings[3].attackMode, 6);
  EXPECT_EQ(p.m_FollowerSettings[3].releaseMode, 7);
  EXPECT_EQ(p.m_Followers[3].m_AttackShape.GetCount(), 3);
  EXPECT_EQ(p.m_Followers[3].m_AttackShape.Point(1).y, 0.2);
  EXPECT_EQ(p.m_Followers[3].m_ReleaseShape.Point(1).y, 0.7);
  // Another group is the engine's alone.
  EXPECT_TRUE(p.StoreGroup(p.m_Saturators[0].group, load));
}

TEST(SquashforgeStore, RoundTripGivesTheSameSettingsAndBitIdenticalAudio) {
  Road original;
  Configure(*original.plugin);
  original.RunMany(4);
  MXmlItem tree = Save(*original.plugin);

  Road loaded, byHand;
  Load(*loaded.plugin, tree);
  Configure(*byHand.plugin);
  MSquashforgePlugin& a = *loaded.plugin;
  MSquashforgePlugin& b = *byHand.plugin;
  EXPECT_TRUE(a.m_ShapeCollapsed);
  for (size_t f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(a.m_FollowerActive[f], b.m_FollowerActive[f]);
    EXPECT_DOUBLE_EQ(a.m_FollowerSettings[f].attackTime, b.m_FollowerSettings[f].attackTime);
    EXPECT_DOUBLE_EQ(a.m_FollowerSettings[f].releaseTime, b.m_FollowerSettings[f].releaseTime);
    EXPECT_EQ(a.m_FollowerSettings[f].attackMode, b.m_FollowerSettings[f].attackMode);
    EXPECT_EQ(a.m_FollowerSettings[f].releaseMode, b.m_FollowerSettings[f].releaseMode);
    EXPECT_EQ(a.m_FollowerParameters[f].operation.m_Value.m_Storage.GetRaw(),
              b.m_FollowerParameters[f].operation.m_Value.m_Storage.GetRaw());
    EXPECT_EQ(a.m_InputTransformationOn[f], b.m_InputTransformationOn[f]);
    EXPECT_EQ(a.m_OutputTransformationOn[f], b.m_OutputTransformationOn[f]);
    EXPECT_EQ(a.m_InputTransformations[f].GetCount(), b.m_InputTransformations[f].GetCount());
    EXPECT_EQ(a.m_OutputTransformations[f].GetCount(), b.m_OutputTransformations[f].GetCount());
    EXPECT_EQ(a.m_Preprocessors[f].DynamicsPsychoAcousticPrefiltering, b.m_Preprocessors[f].DynamicsPsychoAcousticPrefiltering);
  }
  EXPECT_EQ(a.m_Followers[1].m_AttackShape.GetCount(), 3);
  EXPECT_EQ(a.m_Followers[1].m_ReleaseShape.Point(1).y, 0.7);
  EXPECT_EQ(a.m_OutputTransformations[3].Point(1).y, 0.8);
  const auto& bandA = *a.m_Eq.GetBands()[1];
  EXPECT_TRUE(bandA.enabled);
  EXPECT_EQ(bandA.y, 6.0);
  EXPECT_EQ(bandA.dynamics.Depth, -4);
  EXPECT_TRUE(a.m_EqGroup.IsOn());
  EXPECT_TRUE(a.m_Saturators[0].group.IsOn());

  const std::vector<float> audioA = loaded.RunMany(30);
  const std::vector<float> audioB = byHand.RunMany(30);
  ASSERT_EQ(audioA.size(), audioB.size());
  size_t differing = 0;
  for (size_t i = 0; i < audioA.size(); ++i) differing += audioA[i] != audioB[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(a.m_Eq.initializeCount, 0);
}

}  // namespace
