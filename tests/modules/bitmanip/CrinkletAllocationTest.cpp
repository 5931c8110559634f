// Processing of the bit-manipulation module allocates nothing once its control delay lines
// hold their length: this binary replaces the global allocation functions with counting ones
// (outside the address-sanitizer build also malloc and its relatives) and renders blocks
// while every operation, the width, the shifts, the side-chain, the filters and the gain
// compensation change.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "modules/bitmanip/MCrinkletPlugin.h"

#include "support/CountingAllocator.h"

namespace {

TEST(CrinkletAllocation, ProcessingAllocatesNothingAfterSetUp) {
  MPluginCreateParams params;
  auto plugin = std::make_unique<MCrinkletPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 48000;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = 256;
  plugin->Setup();
  MCrinkletPlugin& p = *plugin;
  constexpr int kBlock = 256;
  std::vector<std::vector<float>> buffers(4, std::vector<float>(kBlock));
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < kBlock; ++i) buffers[c][i] = 0.3f * static_cast<float>(std::sin(0.07 * (c + 1) * i));
  std::vector<float> outL(kBlock), outR(kBlock);
  float* in[] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
  float* out[] = {outL.data(), outR.data()};
  auto block = [&] {
    if (p.TakePendingChange()) p.AnyChangeNotify();
    p.ProcessBasicPlugin(in, out, kBlock);
  };
  p.m_Delay.SetParameterProcessing(p.m_Delay.m_Value.ValueToRatio(0.01));
  block();

  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 8; ++k) {
    for (int op = 0; op < 4; ++op) {
      p.m_Enable[op].SetParameterEdited((k + op) % 2 ? 1.0 : 0.0);
      p.m_Shift[op].m_Value.m_Storage.Set(-16 + 4 * k + op);
      p.m_Rotate[op].SetParameterEdited(k % 3 ? 1.0 : 0.0);
      p.m_Switches[op][(k * 5 + op) % 16].SetParameterEdited(1.0);
    }
    p.m_Bits.m_Value.m_Storage.Set(1 + 2 * k);
    p.m_SideChain.SetParameterEdited(k % 2 ? 1.0 : 0.0);
    p.m_AGC.SetParameterEdited(k > 3 ? 1.0 : 0.0);
    p.m_DCBlocker.SetParameterEdited(k % 2 ? 0.0 : 1.0);
    p.m_LowPassFrequency.SetParameterProcessing(k / 8.0);
    p.m_GainIn.SetParameterProcessing(k / 8.0);
    p.m_DryWet.SetParameterProcessing(1.0 - k / 16.0);
    block();
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  EXPECT_TRUE(std::isfinite(outL[kBlock - 1]));
  plugin->DestroyPlugin();
}

}  // namespace
