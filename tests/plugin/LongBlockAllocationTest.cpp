// Long host blocks allocate nothing either, from the very first block after set-up: blocks
// of 4,096 samples outgrow the stack scratch of the road's processors, which then take
// buffers from the process's shared scratch pools (MTemp). Set-up must have made every
// buffer one block holds, whatever ran in the process before, so each case starts from
// pools that hold only what live reservations keep. This binary replaces the global
// operator new (and, outside the address-sanitizer build, malloc and its relatives) with
// counting versions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MultibandTwin.h"
#include "dsp/MTemp.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "modules/dynamics/MSquashforgePlugin.h"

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

}  // namespace
