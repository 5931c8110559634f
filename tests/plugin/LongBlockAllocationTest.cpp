// Long host blocks allocate nothing either, from the very first block after set-up: blocks
// of 4,096 samples outgrow the stack scratch of the road's processors, which then take
// buffers from the process's shared scratch pools (MTemp). Set-up must have made every
// buffer one block holds, whatever ran in the process before, so each case starts from
// pools that hold only what live reservations keep. This binary replaces the global
// operator new (and, outside the address-sanitizer build, malloc and its relatives) with
// counting versions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "MultibandTwin.h"
#include "dsp/MTemp.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "dsp/MPitchDetector.h"
#include "modulation/MLFO.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"
#include "modules/bitmanip/MCrinkletPlugin.h"
#include "modules/dynamics/MSquashforgePlugin.h"
#include "modules/waveshaper/MCurlformPlugin.h"

#include "support/CountingAllocator.h"

namespace {

using namespace multiband_test;
using Type = MAudioPluginMB::MCrossoverType;

constexpr int kBlock = 4096;

// Stereo blocks of a signal that keeps every split busy.
struct StereoBlock {
  StereoBlock() : in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      in0[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.1 * i));
      in1[static_cast<size_t>(i)] = 0.25f * static_cast<float>(std::cos(0.07 * i));
    }
  }
  std::vector<float> in0, in1, out0, out1;
  float* ins[2] = {in0.data(), in1.data()};
  float* outs[2] = {out0.data(), out1.data()};
};

// The multiband host with dry mix, temporary gain and latency alignment (a band with
// latency behind delays), every split type, one band and three, the first block ramping
// its gains, mix and the "Level" split's level; shorter blocks follow (their scratch comes
// from smaller pools).
TEST(LongBlockAllocation, TheMultibandHostsFirstBlockAllocatesNothing) {
  const int types[] = {Type::kAnalog, Type::kAnalogLP, Type::kLinearPhase, Type::kHybrid, Type::kLevel,
                       Type::kPanorama, Type::kMidSide, Type::kParallel, Type::kSpectrum, Type::kSerial};
  StereoBlock block;
  for (const int bands : {1, 3}) {
    for (const int type : types) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", bands " << bands);
      MTemp::Close();
      Twin twin(MAudioPluginMB::kDry | MAudioPluginMB::kTempGain | MAudioPluginMB::kLatencyAlignment, false, true);
      twin.InitializePlugin();
      twin.m_Switches.m_SleepOnSilence = 0;
      twin.m_HostSampleRate = 48000;
      twin.m_FullChannels = 2;
      twin.m_MaxBlockSize = kBlock;
      twin.CreateDefaultBands(bands, 0);
      twin.m_CrossoverType.m_Value.m_Storage.SetQuietly(type);
      twin.Band(bands - 1).m_Latency = 32;
      twin.Setup();
      twin.m_InputGain.SetProcessing(3);
      twin.m_TempGain.SetProcessing(1);
      twin.m_DryWet.SetProcessing(0.75);
      twin.m_Dry.SetProcessing(0.25);
      twin.m_CrossoverLevelValue.SetProcessing(0.5);
      Counting counting;
      for (const int n : {kBlock, kBlock, kBlock / 2, 1500}) twin.Full_Process(block.ins, block.outs, n, MMIDIState());
      EXPECT_EQ(counting.Stop(), 0);
      twin.DestroyPlugin();
      MEventProcessor::Global.ExecuteEvents();
    }
  }
}

// The dynamics module with every follower partly linking the channels (whose detectors
// then always borrow pooled scratch), pre-processing, saturators and its equaliser on.
TEST(LongBlockAllocation, TheDynamicsModulesFirstBlockAllocatesNothing) {
  MModule module;
  MPluginCreateParams params{&module, "MSquashforge", ""};
  auto& plugin = static_cast<MSquashforgePlugin&>(MSquashforgePluginInterface(params));
  plugin.InitializePlugin();
  plugin.m_Switches.m_SleepOnSilence = 0;
  for (int i = 0; i < MSquashforgePlugin::kFollowers; ++i) {
    auto& f = plugin.m_FollowerParameters[static_cast<size_t>(i)];
    f.group.SetParameterEdited(1.0);
    f.link.m_Value.m_Storage.Set(0.5);
    f.link.SetProcessing(0.5);
    plugin.m_Preprocessors[static_cast<size_t>(i)].DynamicsPsychoAcousticPrefiltering = true;
  }
  for (auto& saturator : plugin.m_Saturators) saturator.group.SetParameterEdited(1.0);
  plugin.m_EqGroup.SetParameterEdited(1.0);
  for (int b = 0; b < plugin.m_Eq.GetBands().GetCount(); ++b) {
    auto& band = *plugin.m_Eq.GetBands()[b];
    band.enabled = true;
    band.x = 2.0 + 0.4 * b;
    band.y = 3.0;
    band.dynamics.Depth = -6;
    band.TakeProcessingCopies();
  }
  MTemp::Close();
  plugin.m_HostSampleRate = 48000;
  plugin.m_FullChannels = 2;
  plugin.Setup();
  plugin.AnyChangeNotify();
  StereoBlock block;
  float* ins[4] = {block.ins[0], block.ins[1], block.ins[0], block.ins[1]};  // and the side chain
  Counting counting;
  for (const int n : {kBlock, kBlock, 1500}) plugin.Full_Process(ins, block.outs, n, MMIDIState());
  EXPECT_EQ(counting.Stop(), 0);
  plugin.DestroyPlugin();
  delete &plugin;
  MEventProcessor::Global.ExecuteEvents();
}

// Blocks as a host runs them after set-up: between blocks the main thread runs its events
// (a pitch detector the block asked for arrives so), edits every LFO's shape (the block
// renders its table again) and the pools keep only what live reservations hold, as another
// instance's set-up may leave them. Counts the blocks alone.
long CountBlocks(MAudioPlugin& plugin, float** ins, float** outs, std::initializer_list<int> sizes) {
  long counted = 0;
  int block = 0;
  for (const int n : sizes) {
    MEventProcessor::Global.ExecuteEvents();
    for (int i = 0; i < plugin.m_LFOs.GetCount(); ++i) {
      plugin.m_LFOs[i]->m_ShapeParameters.m_Smoothness.SetParameterProcessing(0.1 * (block % 3));
      plugin.m_LFOs[i]->m_Oscillator.m_UpdatePending.store(true);
    }
    ++block;
    MTemp::Close();
    Counting counting;
    plugin.Full_Process(ins, outs, n, MMIDIState());
    counted += counting.Stop();
  }
  return counted;
}

// Up to eight channels of tones and their side chain: bus b's channel c at ins[b * channels + c].
struct SurroundBlock {
  explicit SurroundBlock(int channels) : rows(8, std::vector<float>(kBlock)), outRows(8, std::vector<float>(kBlock)) {
    for (size_t c = 0; c < rows.size(); ++c)
      for (int i = 0; i < kBlock; ++i)
        rows[c][static_cast<size_t>(i)] =
            0.4f * static_cast<float>(std::sin(2 * 3.141592653589793 * 220.0 * static_cast<double>(c + 1) * i / 48000));
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < channels; ++c) ins[b * channels + c] = rows[static_cast<size_t>(c)].data();
    for (int c = 0; c < channels; ++c) outs[c] = outRows[static_cast<size_t>(c)].data();
  }
  std::vector<std::vector<float>> rows, outRows;
  float* ins[16] = {};
  float* outs[8] = {};
};

// The dynamics module's equaliser over more channels than its gain memory holds inline
// (the first block builds its filters), also under 8x oversampling.
TEST(LongBlockAllocation, TheEqualiserOverMoreThanTwoChannelsAllocatesNothing) {
  struct Case {
    int channels, factor;
  };
  for (const Case c : {Case{3, 1}, Case{6, 1}, Case{4, 8}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.factor << "x");
    MModule module;
    MPluginCreateParams params{&module, "MSquashforge", ""};
    auto& plugin = static_cast<MSquashforgePlugin&>(MSquashforgePluginInterface(params));
    plugin.InitializePlugin();
    plugin.m_Switches.m_SleepOnSilence = 0;
    plugin.m_EqGroup.SetParameterEdited(1.0);
    for (int b = 0; b < plugin.m_Eq.GetBands().GetCount(); ++b) {
      auto& band = *plugin.m_Eq.GetBands()[b];
      band.enabled = true;
      band.x = 2.0 + 0.4 * b;
      band.y = 3.0;
      band.dynamics.Depth = -6;
      band.TakeProcessingCopies();
    }
    plugin.SetOversamplingFactor(c.factor);
    plugin.m_HostSampleRate = 48000;
    plugin.m_FullChannels = c.channels;
    plugin.m_ChannelMode = MChannelMode::kSurround;
    plugin.m_PreferredMaxBlockSize = kBlock;
    MTemp::Close();
    plugin.Setup();
    plugin.AnyChangeNotify();
    ASSERT_EQ(plugin.m_MainChannels, c.channels);
    ASSERT_EQ(plugin.m_AppliedOversamplingFactor, c.factor);
    ASSERT_EQ(plugin.m_MaxBlockSize, kBlock);
    SurroundBlock block(c.channels);
    EXPECT_EQ(CountBlocks(plugin, block.ins, block.outs, {kBlock, kBlock, 1500, kBlock}), 0);
    plugin.DestroyPlugin();
    delete &plugin;
    MEventProcessor::Global.ExecuteEvents();
  }
}

// A module of one gain driven by its LFOs, with the plug-in's gain control on.
class Modulated : public MAudioPlugin {
 public:
  explicit Modulated(int lfos)
      : MAudioPlugin(MPluginCreateParams{nullptr, "Modulated", ""}), m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = lfos;
    m_Features.m_AGCOffered = true;
  }
  ~Modulated() override { MEventProcessor::Global.ExecuteEvents(); }
  MParameterDoubleT<MValuePercents, double> m_Gain;
};

// LFOs following the input's pitch (a 4,096-point analysis at full accuracy) and level,
// an envelope and a random curve, tables of both shape modes rendered again by the blocks,
// at the host's rate and under 8x oversampling.
TEST(LongBlockAllocation, TheModulatorsFirstBlocksAllocateNothing) {
  struct Case {
    int factor, block;
    std::vector<int> modes;
  };
  const Case cases[] = {
      {1, kBlock, {}},
      {8, kBlock, {}},
      {1, kBlock, {MLFOMode::Pitch}},
      {8, kBlock, {MLFOMode::Pitch, MLFOMode::Normal, MLFOMode::Envelope, MLFOMode::MIDIEnvelope}},
      {8, kBlock, {MLFOMode::Random, MLFOMode::Normal}},
      {1, 512, {MLFOMode::Random, MLFOMode::Normal}},  // short blocks, whose reservations are small
  };
  StereoBlock block;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.factor << "x, " << c.block << " samples, " << c.modes.size() << " LFOs");
    Modulated plugin(static_cast<int>(c.modes.size()));
    plugin.InitializePlugin();
    plugin.m_Switches.m_SleepOnSilence = 0;
    plugin.m_Switches.m_AGC = 1;
    for (size_t i = 0; i < c.modes.size(); ++i) {
      MAudioPlugin::MLFO& lfo = *plugin.m_LFOs[static_cast<int>(i)];
      lfo.m_Mode = c.modes[i];
      auto* item = new MAudioPlugin::MLFOParameter(&plugin);
      item->m_ParameterName = MStringT<60>("Gain");
      item->UpdateParameterAssociation();
      lfo.AddItem(item);
      lfo.m_Pitch.m_Accuracy.SetParameterProcessing(1.0);
      if (i % 2) lfo.m_Oscillator.m_Mode = MOscillatorMode::Harmonics;
      lfo.m_Enabled.SetParameterEdited(1);
    }
    plugin.SetOversamplingFactor(c.factor);
    plugin.m_HostSampleRate = 48000;
    plugin.m_FullChannels = 2;
    plugin.m_PreferredMaxBlockSize = c.block;
    MTemp::Close();
    plugin.Setup();
    ASSERT_EQ(plugin.m_AppliedOversamplingFactor, c.factor);
    ASSERT_EQ(plugin.m_MaxBlockSize, c.block);
    ASSERT_TRUE(plugin.m_AGCInEffect);
    const int n = c.block;
    EXPECT_EQ(CountBlocks(plugin, block.ins, block.outs, {n, n, n, n, n, n / 3 + 1, n}), 0);
    if (!c.modes.empty() && c.modes[0] == MLFOMode::Pitch) {
      ASSERT_NE(plugin.m_LFOs[0]->m_Pitch.m_Detector, nullptr);
      EXPECT_GT(plugin.m_LFOs[0]->m_Pitch.m_Detector->m_Pitch, 0.0) << "the pitch was found";
    }
  }
}

// The shaping modules' own gain control measures their oversampled blocks.
TEST(LongBlockAllocation, TheShapingModulesGainControlAllocatesNothingUnderOversampling) {
  StereoBlock block;
  MPluginCreateParams params;
  std::unique_ptr<MAudioPlugin> plugins[] = {std::make_unique<MCrinkletPlugin>(params),
                                             std::make_unique<MCurlformPlugin>(params)};
  for (auto& owned : plugins) {
    MAudioPlugin& plugin = *owned;
    SCOPED_TRACE(&owned - plugins);
    plugin.InitializePlugin();
    plugin.m_Switches.m_SleepOnSilence = 0;
    if (auto* crinklet = dynamic_cast<MCrinkletPlugin*>(&plugin)) crinklet->m_AGC.SetParameterEdited(1.0);
    if (auto* curlform = dynamic_cast<MCurlformPlugin*>(&plugin)) curlform->m_AGC.SetParameterEdited(1.0);
    plugin.SetOversamplingFactor(8);
    plugin.m_HostSampleRate = 48000;
    plugin.m_FullChannels = 2;
    plugin.m_PreferredMaxBlockSize = kBlock;
    MTemp::Close();
    plugin.Setup();
    ASSERT_EQ(plugin.m_AppliedOversamplingFactor, 8);
    EXPECT_EQ(CountBlocks(plugin, block.ins, block.outs, {kBlock, kBlock, 1500, kBlock}), 0);
    plugin.DestroyPlugin();
  }
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
