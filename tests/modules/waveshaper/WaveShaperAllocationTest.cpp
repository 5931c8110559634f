// Processing of the wave-shaping module allocates nothing after set-up: this binary replaces
// the global allocation functions with counting ones and renders blocks, some longer than
// set-up prepared for, while the mode, the switches, the gains, the mix and the graph change.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "kernel/MLock.h"

#include "modules/waveshaper/MCurlformPlugin.h"

#include "support/CountingAllocator.h"
#include "support/EditorRounds.h"

namespace {

TEST(WaveShaperAllocation, ProcessingAllocatesNothingAfterSetUp) {
  MPluginCreateParams params;
  auto plugin = std::make_unique<MCurlformPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 48000;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = 64;
  plugin->Setup();
  MCurlformPlugin& p = *plugin;
  const int longest = 2 * p.GetScratchLength() + 5;
  std::vector<float> a(longest), b(longest), x(longest), y(longest);
  for (int i = 0; i < longest; ++i) a[i] = b[i] = 0.8f * static_cast<float>(std::sin(0.03 * i));
  float* in[] = {a.data(), b.data()};
  float* out[] = {x.data(), y.data()};
  auto block = [&](int n) {
    if (p.TakePendingChange()) p.AnyChangeNotify();
    p.ProcessBasicPlugin(in, out, n);
  };
  block(64);

  MEnvelope& graph = p.GetGraph();
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 16; ++k) {
    p.m_Mode.SetParameterEdited((k % 4) / 3.0);
    p.m_Asymmetric.SetParameterEdited(k % 2 ? 1.0 : 0.0);
    p.m_DCBlocker.SetParameterEdited(k % 3 ? 1.0 : 0.0);
    p.m_AGC.SetParameterEdited(k > 7 ? 1.0 : 0.0);
    p.m_InputGain.SetParameterProcessing(k / 16.0);
    p.m_OutputGain.SetParameterProcessing(1.0 - k / 16.0);
    p.m_DryWet.SetParameterProcessing(k / 15.0);
    // A moved point: the curve compiles again within its room.
    graph.Point(1).y = 0.5 + k / 32.0;
    graph.RefreshMirror();
    graph.AdvanceChangeStamp();
    block(k % 5 ? 64 : longest);
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  EXPECT_TRUE(std::isfinite(x[63]));
  plugin->DestroyPlugin();
}

// An editor thread redraws the graph under its lock, as the graph editor does, with 2 to
// 32 points of every curve type while the audio thread renders 200 blocks: the curve compiles
// again inside the blocks into the room reserved at set-up, so nothing allocates there. Then
// the module sounds exactly like one set up with the final graph.
TEST(WaveShaperAllocation, GraphRedrawnByAnEditorThreadAllocatesNothing) {
  auto make = [] {
    MPluginCreateParams params;
    auto plugin = std::make_unique<MCurlformPlugin>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = 48000;
    plugin->m_FullChannels = 2;
    plugin->m_PreferredMaxBlockSize = 256;
    plugin->Setup();
    return plugin;
  };
  // The graph with `count` points (2 to 32) of curve type `type`, its stamp advanced.
  auto redraw = [](MEnvelope& graph, int count, int type) {
    MLockerT<0> lock(graph.Lock);
    graph.AddEnvelopePoints(0, 1);
    for (int i = 1; i + 1 < count; ++i) {
      const double x = double(i) / (count - 1);
      auto* point = new MEnvelopeItem(x, 0.5 + 0.4 * std::sin(7.0 * x), 0.3);
      point->Type = type;
      graph.Add(point);
    }
    for (int i = 0; i < graph.GetCount(); ++i) graph.Point(i).Type = type;
    graph.Sort();
    graph.RefreshMirror();
    graph.AdvanceChangeStamp();
  };
  auto moved = make(), fresh = make();
  constexpr int kBlock = 256;
  std::mt19937 noise(2);
  std::uniform_real_distribution<float> sample(-0.9f, 0.9f);
  std::vector<float> l(kBlock), r(kBlock), a0(kBlock), a1(kBlock), b0(kBlock), b1(kBlock);
  float* in[] = {l.data(), r.data()};
  float* a[] = {a0.data(), a1.data()};
  float* b[] = {b0.data(), b1.data()};
  auto render = [&](bool both) {
    for (auto* channel : {&l, &r})
      for (float& x : *channel) x = sample(noise);
    for (MCurlformPlugin* p : {moved.get(), both ? fresh.get() : nullptr}) {
      if (!p) continue;
      if (p->TakePendingChange()) p->AnyChangeNotify();
      p->ProcessBasicPlugin(in, p == moved.get() ? a : b, kBlock);
    }
  };
  render(false);
  // The first armed block compiles the largest graph at least once, however the threads run.
  redraw(moved->GetGraph(), 32, 3);
  std::atomic<bool> stop{false};
  EditorRounds rounds;
  std::thread editor([&] {
    for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      redraw(moved->GetGraph(), k % 2 ? 32 : 2 + k % 31, k % MEnvelopeItemType::Count);
      rounds.Done();
      std::this_thread::yield();
    }
  });
  long allocations;
  {
    Counting counting;
    for (int k = 0; k < 200; ++k) {
      if (k % 4 == 0) rounds.AwaitNext();  // changes between the blocks, however busy the machine
      render(false);
    }
    allocations = counting.Stop();
  }
  stop = true;
  editor.join();
  EXPECT_EQ(allocations, 0);

  redraw(moved->GetGraph(), 12, 0);
  redraw(fresh->GetGraph(), 12, 0);
  double largest = 0;
  for (int k = 0; k < 40; ++k) {
    render(true);
    if (k < 30) continue;  // the DC blockers' memories of the redraws fade first
    for (int i = 0; i < kBlock; ++i)
      largest = std::max({largest, double(std::fabs(a0[i] - b0[i])), double(std::fabs(a1[i] - b1[i]))});
  }
  EXPECT_LE(largest, 1e-6);
  moved->DestroyPlugin();
  fresh->DestroyPlugin();
}

}  // namespace
