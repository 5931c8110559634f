// The dynamics module allocates nothing once it is set up: AnyChangeNotify with unchanged
// sizes (four processors and four followers on, custom transformation curves) reuses the
// storage of its envelope copies, evaluators and lookups.
// This binary replaces the global allocation functions with counting ones (outside the
// address-sanitizer build also malloc and its relatives, which the lists and buffers use).
#include <gtest/gtest.h>

#include "kernel/MModule.h"
#include "modules/dynamics/MSquashforgePlugin.h"

#include "support/CountingAllocator.h"

namespace {

struct Module {
  Module() {
    MPluginCreateParams params{&module, "MSquashforge", ""};
    plugin = static_cast<MSquashforgePlugin*>(&MSquashforgePluginInterface(params));
    plugin->InitializePlugin();
  }
  ~Module() {
    plugin->DestroyPlugin();
    delete plugin;
  }
  void Setup(double rate, int channels) {
    plugin->m_HostSampleRate = rate;
    plugin->m_FullChannels = channels;
    plugin->Setup();
  }
  MModule module;
  MSquashforgePlugin* plugin = nullptr;
};

// Edited and processing value together, as a host change leaves them.
template <class P>
void Set(P& parameter, double value) {
  parameter.m_Value.m_Storage.Set(value);
  parameter.SetProcessing(value);
}

TEST(SquashforgeAllocation, AnyChangeNotifyWithUnchangedSizesAllocatesNothing) {
  Module m;
  MSquashforgePlugin& plugin = *m.plugin;
  for (int i = 0; i < MSquashforgePlugin::kFollowers; ++i) {
    auto& f = plugin.m_FollowerParameters[static_cast<size_t>(i)];
    f.group.SetParameterEdited(1.0);
    Set(f.delay, 0.002);
    Set(f.rmsLength, 0.01);
    Set(f.peakHold, 0.005);
  }
  for (int i = 0; i < MSquashforgePlugin::kProcessors; ++i) {
    auto& p = plugin.m_ProcessorParameters[static_cast<size_t>(i)];
    p.group.SetParameterEdited(1.0);
    Set(p.threshold, 0.8 - 0.15 * i);
    Set(p.knee, 0.2);
    Set(p.ratio, 2.0 + i);
  }
  Set(plugin.m_Maximize, 0.5);
  Set(plugin.m_TempGain, 6.0);
  Set(plugin.m_LookAhead, 0.005);
  m.Setup(48000, 2);
  plugin.AnyChangeNotify();

  // Settings that keep every size: thresholds, ratios, gains and times move.
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < MSquashforgePlugin::kProcessors; ++i) {
      auto& p = plugin.m_ProcessorParameters[static_cast<size_t>(i)];
      Set(p.threshold, 0.7 - 0.1 * i - 0.01 * round);
      Set(p.ratio, 3.0 + i + round);
    }
    Set(plugin.m_Drive, 1.0 * round);
    Set(plugin.m_FollowerParameters[1].attack, 0.002 + 0.001 * round);
    Counting counting;
    plugin.AnyChangeNotify();
    EXPECT_EQ(counting.Stop(), 0) << "round " << round;
  }
  EXPECT_EQ(plugin.GetLatency(), 240);
}

}  // namespace
