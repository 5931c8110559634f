// Processing of the bit-manipulation module allocates nothing once its control delay lines
// hold their length: this binary replaces the global allocation functions with counting ones
// (outside the address-sanitizer build also malloc and its relatives) and renders blocks
// while every operation, the width, the shifts, the side-chain, the filters and the gain
// compensation change.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <unistd.h>

#include "modules/bitmanip/MCrinkletPlugin.h"

#include "support/CountingAllocator.h"
#include "support/EditorRounds.h"
#include "support/ResidentPages.h"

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

// "Delay" moved across its whole range by an editor thread while the audio thread renders
// 200 blocks: the control lines, reserved at set-up, never grow inside a block, and once the
// editor stops the module sounds exactly like one set up with the final delay.
TEST(CrinkletAllocation, DelayChangesFromAnEditorThreadAllocateNothing) {
  auto make = [] {
    MPluginCreateParams params;
    auto plugin = std::make_unique<MCrinkletPlugin>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = 48000;
    plugin->m_FullChannels = 2;
    plugin->m_PreferredMaxBlockSize = 256;
    plugin->Setup();
    plugin->m_Enable[0].SetParameterEdited(1.0);
    plugin->m_Switches[0][3].SetParameterEdited(1.0);
    plugin->m_Delay.SetParameterProcessing(plugin->m_Delay.m_Value.ValueToRatio(0.02));
    return plugin;
  };
  auto moved = make(), fresh = make();
  EXPECT_EQ(moved->GetLongestControlDelay(), 480000);
  constexpr int kBlock = 256;
  std::mt19937 noise(3);
  std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
  std::vector<std::vector<float>> buffers(4, std::vector<float>(kBlock)), outs(4, std::vector<float>(kBlock));
  float* in[] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
  float* a[] = {outs[0].data(), outs[1].data()};
  float* b[] = {outs[2].data(), outs[3].data()};
  auto render = [&](bool both) {
    for (auto& channel : buffers)
      for (float& x : channel) x = sample(noise);
    for (MCrinkletPlugin* p : {moved.get(), both ? fresh.get() : nullptr}) {
      if (!p) continue;
      if (p->TakePendingChange()) p->AnyChangeNotify();
      p->ProcessBasicPlugin(in, p == moved.get() ? a : b, kBlock);
    }
  };
  std::atomic<bool> stop{false};
  EditorRounds rounds;
  std::thread editor([&] {
    std::mt19937 pick(5);
    std::uniform_real_distribution<double> ratio(0.0, 1.0);
    for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      moved->m_Delay.SetParameterProcessing(k % 4 == 0 ? double(k / 4 % 2) : ratio(pick));
      rounds.Done();
      std::this_thread::yield();
    }
  });
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 200; ++k) {
    if (k % 4 == 0) rounds.AwaitNext();  // changes between the blocks, however busy the machine
    render(false);
  }
  t_Armed = false;
  stop = true;
  editor.join();
  EXPECT_EQ(t_Allocations, 0);

  moved->m_Delay.SetParameterProcessing(moved->m_Delay.m_Value.ValueToRatio(0.02));
  for (int k = 0; k < 100; ++k) render(true);
  // The filters' states keep the history in their last bits.
  double largest = 0;
  for (int k = 0; k < 10; ++k) {
    render(true);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kBlock; ++i) largest = std::max(largest, double(std::fabs(outs[c][i] - outs[2 + c][i])));
  }
  EXPECT_LE(largest, 1e-6);
  moved->DestroyPlugin();
  fresh->DestroyPlugin();
}

// The own voice's control lines, reserved at set-up for ten seconds each, take no memory
// until a delay writes them: a set-up, and another one, write no page of their rings. Two
// modules set up and destroyed in either order each keep and release their own.
TEST(CrinkletAllocation, TheControlLinesTakeNoMemoryUntilADelayWrites) {
  auto make = [] {
    MPluginCreateParams params;
    auto plugin = std::make_unique<MCrinkletPlugin>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = 48000;
    plugin->m_FullChannels = 2;
    plugin->m_PreferredMaxBlockSize = 256;
    plugin->Setup();
    return plugin;
  };
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst);
    auto first = make(), second = make();
    second->Setup();
    for (MCrinkletPlugin* p : {first.get(), second.get()}) {
      const auto& lines = p->GetOwnVoice().m_Delays;
      ASSERT_EQ(lines.size(), 2u);
      for (const auto& line : lines) {
        EXPECT_GE(line.GetReservedDelay(), p->GetLongestControlDelay());
        const int written = PageWritten(line.GetData());
        if (written < 0) GTEST_SKIP() << "no page map";
        EXPECT_EQ(written, 0);
      }
    }
    // A delay writes the rings' first pages, without allocating.
    second->m_Delay.SetParameterProcessing(second->m_Delay.m_Value.ValueToRatio(0.01));
    constexpr int kBlock = 256;
    std::vector<std::vector<float>> buffers(4, std::vector<float>(kBlock, 0.25f)), outs(2, std::vector<float>(kBlock));
    float* in[] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    float* out[] = {outs[0].data(), outs[1].data()};
    t_Allocations = 0;
    t_Armed = true;
    for (int k = 0; k < 4; ++k) {
      if (second->TakePendingChange()) second->AnyChangeNotify();
      second->ProcessBasicPlugin(in, out, kBlock);
    }
    t_Armed = false;
    EXPECT_EQ(t_Allocations, 0);
    for (const auto& line : second->GetOwnVoice().m_Delays) EXPECT_EQ(PageWritten(line.GetData()), 1);
    (firstGoesFirst ? first : second)->DestroyPlugin();
    (firstGoesFirst ? first : second).reset();
    (firstGoesFirst ? second : first)->DestroyPlugin();
  }
}

}  // namespace
