// The multiband host's road allocates nothing per block: this binary replaces the global
// operator new (and, outside the address-sanitizer build, malloc and its relatives) with
// counting versions and runs blocks through twins with every kind of split, ramping gains,
// pans and mix, a band with latency behind alignment delays, and the "Level" split whose
// crossover is set up anew in every block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "MultibandTwin.h"
#include "kernel/MEventProcessor.h"

#include "support/CountingAllocator.h"

namespace {

using namespace multiband_test;
using Type = MAudioPluginMB::MCrossoverType;

TEST(MultibandAllocation, CounterSeesAllocations) {
  Counting counting;
  auto* p = new int(3);
  std::vector<float> v(100);
  delete p;
  EXPECT_GE(counting.Stop(), 2);
}

TEST(MultibandAllocation, BlocksAllocateNothingAfterTheFirst) {
  const int types[] = {Type::kAnalog, Type::kAnalogLP, Type::kLinearPhase, Type::kHybrid, Type::kLevel,
                       Type::kPanorama, Type::kMidSide, Type::kParallel, Type::kSpectrum, Type::kSerial};
  constexpr int kBlock = 128;
  std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    in0[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.1 * i));
    in1[static_cast<size_t>(i)] = 0.25f * static_cast<float>(std::cos(0.07 * i));
  }
  float* ins[] = {in0.data(), in1.data()};
  float* outs[] = {out0.data(), out1.data()};
  for (const int type : types) {
    SCOPED_TRACE(type);
    Twin twin(MAudioPluginMB::kDry | MAudioPluginMB::kTempGain | MAudioPluginMB::kLatencyAlignment, false, true);
    twin.InitializePlugin();
    twin.m_Switches.m_SleepOnSilence = 0;
    twin.m_HostSampleRate = 48000;
    twin.m_FullChannels = 2;
    twin.CreateDefaultBands(4, 0);
    twin.m_CrossoverType.m_Value.m_Storage.SetQuietly(type);
    twin.Band(2).m_Latency = 32;
    for (int b = 0; b < 4; ++b) twin.Band(b).m_Report = 0.5f;
    twin.Setup();
    // The first blocks fill the scratch pools and the crossovers' own buffers.
    for (int i = 0; i < 4; ++i) twin.Full_Process(ins, outs, kBlock, MMIDIState());
    Counting counting;
    for (int i = 0; i < 64; ++i) {
      // Every block ramps: gains, pans, mix and the level the "Level" split follows.
      const double x = (i % 8) / 8.0;
      twin.m_InputGain.SetProcessing(6 * x);
      twin.m_OutputGain.SetProcessing(-3 * x);
      twin.m_TempGain.SetProcessing(2 * x);
      twin.m_DryWet.SetProcessing(1 - 0.5 * x);
      twin.m_Dry.SetProcessing(0.5 * x);
      twin.m_BandPans[1]->SetProcessing(x - 0.5);
      twin.m_BandGains[3]->SetProcessing(-x);
      twin.m_CrossoverLevelValue.SetProcessing(x);
      twin.Full_Process(ins, outs, kBlock, MMIDIState());
    }
    EXPECT_EQ(counting.Stop(), 0);
    twin.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
}

}  // namespace
