// The product's own chain rendered in real time while modules are switched on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "kernel/MGlobals.h"
#include "plugin/MAudioPluginModular.h"
#include "plugin/RoadFixture.h"
#include "product/MCustomPlugin.h"

namespace {

using MModularSubPlugin = MAudioPluginModular::MModularSubPlugin;

// Every plug-in of the tree: the product, its modules, and the modules of nested grids.
void CollectTree(MAudioPluginWithFX& host, std::vector<MAudioPlugin*>& tree) {
  tree.push_back(&host);
  for (int i = 0; i < host.GetSubPluginCount(); ++i) {
    MAudioPlugin* module = host.GetSubPlugin(i)->m_Plugin;
    if (auto* nested = dynamic_cast<MAudioPluginWithFX*>(module)) CollectTree(*nested, tree);
    else if (module) tree.push_back(module);
  }
}

bool Runs(MAudioPluginModular& host, MModularSubPlugin& slot) {
  for (int p = 0; p < host.GetProcessorCount(); ++p)
    if (host.GetProcessor(p) == &slot) return true;
  return false;
}

// With the global state up, an audio thread renders 64-sample blocks at 48 kHz, each at
// its time on the clock, while the main thread switches "Enabled" of one of the product's
// running modules every 100 ms, once the road has run some blocks since the last switch:
// each switch reaches the road (the module stops or starts running), the road runs on
// between them, and every block is processed, none passed through for a held lock.
TEST(ProductSwitching, EnabledSwitchedInARealTimeRenderPassesNoBlockThrough) {
  const char globals = MGlobalsInitialized.exchange(1);
  road_test::Host host;
  MPluginCreateParams params{nullptr, MCustomPlugin::kIdentity, ""};
  auto* product = new MCustomPlugin(params);  // owned by the host face
  host.SetPlugin(*product, "VST3");
  host.SetSampleRate(48000);
  host.SetChannels(2, 2);
  product->m_Switches.m_SleepOnSilence = 0;
  host.Setup(false);
  host.m_HostInputChannels = 2;
  host.m_HostOutputChannels = 2;

  // A running module without latency of its own (so the switch keeps the grid's latency).
  MModularSubPlugin* target = nullptr;
  for (int p = 0; p < product->GetProcessorCount() && !target; ++p) {
    auto* slot = static_cast<MModularSubPlugin*>(product->GetProcessor(p));
    if (slot->m_Plugin->GetFull_Latency() == 0 && !dynamic_cast<MAudioPluginModular*>(slot->m_Plugin)) target = slot;
  }
  ASSERT_NE(target, nullptr);
  std::vector<MAudioPlugin*> tree;
  CollectTree(*product, tree);

  constexpr int kBlock = 64;
  std::vector<std::vector<float>> data(4, std::vector<float>(kBlock));
  std::vector<float> out0(kBlock), out1(kBlock);
  float* ins[4];
  for (int c = 0; c < 4; ++c) ins[c] = data[static_cast<size_t>(c)].data();
  float* outs[] = {out0.data(), out1.data()};
  auto render = [&](long block) {
    for (int i = 0; i < kBlock; ++i) data[0][static_cast<size_t>(i)] = data[1][static_cast<size_t>(i)] =
        0.3f * std::sin(0.03f * static_cast<float>(block * kBlock + i));
    host.ProcessAudio(ins, outs, kBlock);
  };
  for (long b = 0; b < 20; ++b) render(b);
  auto lockedOut = [&] {
    int64_t total = 0;
    for (MAudioPlugin* plugin : tree) total += plugin->m_LockedOutBlocks.load();
    return total;
  };
  const int64_t before = lockedOut();

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    const auto period = std::chrono::nanoseconds(1000000000LL * kBlock / 48000);
    auto next = std::chrono::steady_clock::now();
    for (long b = 20; !stop.load(); ++b) {
      std::this_thread::sleep_until(next);
      next += period;
      render(b);
      blocks.fetch_add(1);
    }
  });
  // Every switch falls between blocks the road runs: at least this many since the one
  // before, however far a sanitizer build on a loaded machine falls behind the clock.
  constexpr long kBlocksBetween = 15;
  long fewestBetween = std::numeric_limits<long>::max();
  auto blocksRunOn = [&] {
    const long from = blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (blocks.load() - from < kBlocksBetween && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fewestBetween = std::min(fewestBetween, blocks.load() - from);
  };
  constexpr int kSwitches = 10;
  int reached = 0;
  for (int s = 0; s < kSwitches; ++s) {
    blocksRunOn();
    const bool on = s % 2 == 1;
    target->m_Enabled.SetParameterEdited(on ? 1 : 0);
    MEventProcessor::Global.ExecuteEvents();
    if (Runs(*product, *target) == on) ++reached;
  }
  blocksRunOn();
  stop.store(true);
  audio.join();
  MEventProcessor::Global.ExecuteEvents();

  EXPECT_EQ(reached, kSwitches) << "each switch reaches the road";
  EXPECT_GE(fewestBetween, kBlocksBetween) << "blocks processed between two switches";
  EXPECT_EQ(lockedOut() - before, 0) << "blocks passed through for a held lock, of " << blocks.load();
  MGlobalsInitialized = globals;
}

}  // namespace
