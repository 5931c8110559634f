// Processing of the saturation module allocates nothing after set-up: this binary replaces
// the global allocation functions with counting ones and renders blocks through every stage
// (compander, saturation with its ramps, both clippers, harmonics, gain report) while the
// parameters that the processing reads per block, and those whose change rebuilds only the
// saturation stage, move.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "SaturatorTestSupport.h"
#include "support/CountingAllocator.h"

namespace {

using namespace saturator_test;

TEST(SaturatorAllocation, ProcessingAllocatesNothingAfterSetUp) {
  Options options;
  options.parent = "MGlowtubeMB";  // a band: the gain report runs and reaches the host
  options.maxBlock = 256;
  Saturator s(options);
  Switch(s->m_Compander, 1);
  Switch(s->m_Harmonics, 1);
  Set(s->m_HarmonicAmounts[1], 0.4);
  constexpr int kBlock = 256;
  Buffers out(2, kBlock);
  Buffers warm = Sine(2, kBlock, 0.8);
  s.Block(warm.get(), out.get(), kBlock);
  // Longer than set-up prepared for (its scratch holds the engine's largest block).
  const int longBlock = s->GetScratchLength() * 2 + 100;
  Buffers longIn = Sine(2, longBlock, 0.8), longOut(2, longBlock);

  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 12; ++k) {
    Buffers* in = &warm;
    s->m_Gain.SetParameterProcessing(k / 12.0);
    s->m_DryWet.SetParameterProcessing(1.0 - k / 24.0);
    s->m_OutputGain.SetParameterProcessing(0.3 + k / 40.0);
    s->m_HarmonicsGain.SetParameterProcessing(k / 12.0);
    s->m_Clip.SetParameterEdited(k % 2);
    s->m_ClipAtEnd.SetParameterEdited(k % 3 == 0);
    s.Block(in->get(), out.get(), kBlock);
    s.plugin->ProcessBasicPlugin(longIn.get(), longOut.get(), longBlock);
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  EXPECT_TRUE(std::isfinite(out[0][10]));
}

TEST(SaturatorAllocation, StageChangesWithoutTheCompanderAllocateNothing) {
  Saturator s;
  constexpr int kBlock = 128;
  Buffers in = Sine(2, kBlock, 0.9), out(2, kBlock);
  s.Block(in.get(), out.get(), kBlock);
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 20; ++k) {
    s->m_Mode.m_Value.m_Storage.Set(k % 10);
    s->m_Mode.SetParameterProcessing(0);  // marks the change; the mode is read from the value
    s->m_EvenHarmonics.SetParameterProcessing(k % 4 / 4.0);
    s->m_Threshold.SetParameterProcessing(k / 20.0);
    s->m_Antialiasing.SetParameterEdited(k % 2);
    s.Block(in.get(), out.get(), kBlock);
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
}

// An editor thread moves every compander setting across its range while the audio thread
// renders 200 blocks: each change rebuilds the compander's curve and follower inside a block
// into the room set-up made, so nothing allocates there. Then the module sounds exactly like
// one set up with the final settings.
TEST(SaturatorAllocation, CompanderSettingsChangedByAnEditorThreadAllocateNothing) {
  Options options;
  options.maxBlock = 256;
  Saturator moved(options), fresh(options);
  // The final settings; the fresh module has them from the start.
  auto settle = [](Saturator& s) {
    Set(s->m_CompanderThreshold, 0.2);
    Set(s->m_CompanderRatio, 4.0);
    Set(s->m_CompanderAttack, 0.005);
    Set(s->m_CompanderRelease, 0.3);
    Set(s->m_CompanderDryWet, 0.8);
    Set(s->m_CompanderOutput, 3.0);
  };
  Switch(moved->m_Compander, 1);
  Switch(fresh->m_Compander, 1);
  settle(fresh);
  constexpr int kBlock = 256;
  int start = 0;
  Buffers in(2, kBlock), a(2, kBlock), b(2, kBlock);
  auto render = [&](bool both) {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kBlock; ++i) in[c][i] = static_cast<float>(0.9 * std::sin(0.031 * (1 + 0.1 * c) * (start + i)));
    start += kBlock;
    moved.Block(in.get(), a.get(), kBlock);
    if (both) fresh.Block(in.get(), b.get(), kBlock);
  };
  render(false);

  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread editor([&] {
    for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      MGlowtubePlugin& p = *moved;
      // Ratios for every position, the infinite one (1.0) included.
      p.m_CompanderRatio.SetParameterProcessing((k % 11) / 10.0);
      p.m_CompanderThreshold.SetParameterProcessing((k % 7) / 6.0);
      p.m_CompanderAttack.SetParameterProcessing((k % 5) / 4.0);
      p.m_CompanderRelease.SetParameterProcessing((k % 9) / 8.0);
      p.m_CompanderDryWet.SetParameterProcessing((k % 4) / 3.0);
      p.m_CompanderOutput.SetParameterProcessing((k % 3) / 2.0);
      changes.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::yield();
    }
  });
  long allocations;
  {
    Counting counting;
    // At least 200 blocks, and on until the editor thread has had its turns: on a loaded
    // machine it may not run at all while 200 blocks pass.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int k = 0; k < 200 || (changes.load() < 64 && std::chrono::steady_clock::now() < giveUp); ++k) render(false);
    allocations = counting.Stop();
  }
  stop = true;
  editor.join();
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(changes.load(), 1);

  settle(moved);
  // Both followers forget the past within a few release times (0.3 s).
  double largest = 0;
  for (int k = 0; k < 400; ++k) {
    render(true);
    if (k < 380) continue;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kBlock; ++i) largest = std::max(largest, double(std::fabs(a[c][i] - b[c][i])));
  }
  EXPECT_LE(largest, 1e-6);
}

}  // namespace
