// The dynamics module allocates nothing once it is set up: AnyChangeNotify with unchanged
// sizes (four processors and four followers on) reuses the storage of its envelope copies,
// evaluators and lookups, the processing road at steady settings (every stage on)
// allocates nothing either, nor do the equaliser's rebuilds while an editor thread changes
// its bands and harmonic copies, nor does a follower that was off at set-up when it is
// switched on, its side-chain equaliser with it, between blocks.
// This binary replaces the global allocation functions with counting ones (outside the
// address-sanitizer build also malloc and its relatives, which the lists and buffers use).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "plugin/MMIDIState.h"
#include "modules/dynamics/MSquashforgePlugin.h"

#include "support/GlobalStateUp.h"
#include "support/CountingAllocator.h"
#include "support/EditorRounds.h"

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

TEST(SquashforgeAllocation, RoadAtSteadySettingsAllocatesNothing) {
  Module m;
  MSquashforgePlugin& plugin = *m.plugin;
  plugin.m_Switches.m_SleepOnSilence = 0;
  for (int i = 0; i < MSquashforgePlugin::kFollowers; ++i) {
    auto& f = plugin.m_FollowerParameters[static_cast<size_t>(i)];
    f.group.SetParameterEdited(1.0);
    Set(f.delay, 0.001);
    Set(f.rmsLength, 0.005);
    Set(f.link, 0.5);
    if (i > 0) f.operation.SetParameterEdited(i / 6.0);
    plugin.m_Preprocessors[static_cast<size_t>(i)].DynamicsPsychoAcousticPrefiltering = true;
    plugin.m_InputTransformationOn[static_cast<size_t>(i)] = i % 2 == 0;
    plugin.m_OutputTransformationOn[static_cast<size_t>(i)] = i % 2 == 1;
  }
  plugin.m_FollowerParameters[3].sideChain.SetParameterEdited(1.0);
  plugin.m_FollowerParameters[2].invert.SetParameterEdited(1.0);
  for (auto& saturator : plugin.m_Saturators) {
    saturator.group.SetParameterEdited(1.0);
    saturator.harmonics.SetParameterEdited(1.0);
    saturator.clip.SetParameterEdited(1.0);
    Set(saturator.h2, 0.3);
  }
  plugin.m_EqGroup.SetParameterEdited(1.0);
  for (int b = 0; b < plugin.m_Eq.GetBands().GetCount(); ++b) {
    auto& band = *plugin.m_Eq.GetBands()[b];
    band.enabled = true;
    band.x = 2.0 + 0.4 * b;
    band.y = 3.0;
    band.dynamics.Depth = -6;
    band.TakeProcessingCopies();
  }
  plugin.m_Meters.m_Attached = true;
  plugin.CreateMeterViews();
  m.Setup(48000, 2);
  plugin.AnyChangeNotify();

  std::vector<float> buffers(6 * 64);
  float* ins[4] = {&buffers[0], &buffers[64], &buffers[128], &buffers[192]};
  float* outs[2] = {&buffers[256], &buffers[320]};
  MMIDIState transport;
  long phase = 0;
  auto block = [&] {
    for (int i = 0; i < 64; ++i, ++phase)
      for (int c = 0; c < 4; ++c) ins[c][i] = static_cast<float>(0.5 * std::sin(phase * (0.01 + 0.007 * c)));
    plugin.Full_Process(ins, outs, 64, transport);
  };
  // The first blocks build the equaliser's filters and the followers' windows.
  for (int i = 0; i < 8; ++i) block();
  Counting counting;
  for (int i = 0; i < 200; ++i) {
    if (i % 50 == 25) Set(plugin.m_Saturators[1].dryWet, 0.2 + 0.001 * i);  // ramps, no notification
    block();
  }
  EXPECT_EQ(counting.Stop(), 0);
  EXPECT_GT(plugin.m_Eq.initializeCount, 0);
}


// The module's equaliser stage while an editor thread switches its bands on and off and
// changes their harmonic copies: the rebuild each following block runs allocates nothing
// (filters, followers and states were made at set-up for five bands x 17 copies). With the
// editor stopped and both set up again, the module sounds like a fresh one with the same
// bands.
TEST(SquashforgeAllocation, EqualizerBandAndHarmonicChangesAllocateNothing) {
  auto configure = [](MSquashforgePlugin& plugin) {
    plugin.m_Switches.m_SleepOnSilence = 0;
    plugin.m_EqGroup.SetParameterEdited(1.0);
    for (int b = 0; b < plugin.m_Eq.GetBands().GetCount(); ++b) {
      auto& band = *plugin.m_Eq.GetBands()[b];
      band.enabled = true;
      band.x = 1.7 + 0.5 * b;
      band.y = b % 2 ? -3.0 : 4.0;
      band.dynamics.Depth = b == 4 ? 0.0 : -6.0;
      band.dynamics.LinkChannels = b == 2 ? 0.4 : 1.0;
      band.harmonicsMaxCount = 4 + 3 * b;
      band.harmonicsDepth = 0.8;
      band.TakeProcessingCopies();
    }
  };
  Module moved, fresh;
  for (Module* m : {&moved, &fresh}) {
    configure(*m->plugin);
    m->Setup(48000, 2);
    m->plugin->AnyChangeNotify();
  }
  std::vector<float> buffers(8 * 64);
  float* ins[4] = {&buffers[0], &buffers[64], &buffers[128], &buffers[192]};
  float* a[2] = {&buffers[256], &buffers[320]};
  float* b[2] = {&buffers[384], &buffers[448]};
  MMIDIState transport;
  long phase = 0;
  auto fill = [&] {
    for (int i = 0; i < 64; ++i, ++phase)
      for (int c = 0; c < 4; ++c) ins[c][i] = static_cast<float>(0.5 * std::sin(phase * (0.013 + 0.009 * c)));
  };
  for (int i = 0; i < 8; ++i) {
    fill();
    moved.plugin->Full_Process(ins, a, 64, transport);
  }
  std::atomic<bool> stop{false};
  EditorRounds rounds;
  std::thread editor([&] {
    std::mt19937 pick(12);
    MDynamicEqPluginProcessorT<MSquashforgePlugin>& eq = moved.plugin->m_Eq;
    while (!stop.load(std::memory_order_relaxed)) {
      auto& band = *eq.GetBands()[static_cast<int>(pick() % 5)];
      MRelaxedStore(band.enabled, static_cast<char>(pick() % 4 != 0));
      band.harmonicsMaxCount = static_cast<int>(pick() % 17);
      MRelaxedStore(band.harmonicsDepth, 0.5 + 0.5 * (pick() % 100) / 100.0);
      eq.needsInitialize = true;
      rounds.Done();
      std::this_thread::yield();
    }
  });
  const int before = moved.plugin->m_Eq.initializeCount;
  long allocations;
  {
    Counting counting;  // this thread only
    for (int i = 0; i < 200; ++i) {
      if (i % 4 == 0) rounds.AwaitNext();  // changes between the blocks, however busy the machine
      fill();
      moved.plugin->Full_Process(ins, a, 64, transport);
    }
    allocations = counting.Stop();
  }
  stop = true;
  editor.join();
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(moved.plugin->m_Eq.initializeCount - before, 20);

  configure(*moved.plugin);
  for (Module* m : {&moved, &fresh}) m->Setup(48000, 2);
  for (int i = 0; i < 20; ++i) {
    fill();
    moved.plugin->Full_Process(ins, a, 64, transport);
    fresh.plugin->Full_Process(ins, b, 64, transport);
    for (int c = 0; c < 2; ++c)
      for (int j = 0; j < 64; ++j) ASSERT_EQ(a[c][j], b[c][j]) << i << " " << c << " " << j;
  }
}

// A follower that is off at set-up, switched on with its side-chain equaliser while blocks
// run: the rebuild the next block runs and the blocks after it find every channel's
// equaliser state made at set-up and allocate nothing.
TEST(SquashforgeAllocation, FollowerSwitchedOnWithSideChainEqAllocatesNothing) {
  Module m;
  MSquashforgePlugin& plugin = *m.plugin;
  plugin.m_Switches.m_SleepOnSilence = 0;
  plugin.m_FollowerParameters[0].group.SetParameterEdited(1.0);
  auto& processor = plugin.m_ProcessorParameters[0];
  processor.group.SetParameterEdited(1.0);
  Set(processor.threshold, 0.3);
  Set(processor.ratio, 4.0);
  MSquashforgePlugin::MFollowerParameters& late = plugin.m_FollowerParameters[1];
  late.group.SetParameterEdited(0.0);
  m.Setup(48000, 2);
  plugin.AnyChangeNotify();
  ASSERT_FALSE(plugin.m_FollowerActive[1]);

  std::vector<float> buffers(6 * 64);
  float* ins[4] = {&buffers[0], &buffers[64], &buffers[128], &buffers[192]};
  float* outs[2] = {&buffers[256], &buffers[320]};
  MMIDIState transport;
  long phase = 0;
  auto block = [&] {
    for (int i = 0; i < 64; ++i, ++phase)
      for (int c = 0; c < 4; ++c) ins[c][i] = static_cast<float>(0.5 * std::sin(phase * (0.01 + 0.007 * c)));
    plugin.Full_Process(ins, outs, 64, transport);
  };
  for (int i = 0; i < 8; ++i) block();

  MDynamicsProcessorPreprocessor& pre = plugin.m_Preprocessors[1];
  long allocations;
  {
    Counting counting;
    late.group.SetParameterEdited(1.0);
    late.operation.SetParameterEdited(0.0);
    pre.SideChainEqEnabled = true;
    auto& band = *pre.equalizer.GetBands()[0];
    band.enabled = true;
    band.y = 12.0;
    band.TakeProcessingCopies();
    pre.equalizer.needsInitialize = true;
    plugin.MarkPendingChange();  // the next block rebuilds
    for (int i = 0; i < 50; ++i) block();
    allocations = counting.Stop();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(plugin.m_FollowerActive[1]);
  EXPECT_FALSE(plugin.IsPendingChange());
  EXPECT_FALSE(pre.equalizer.needsInitialize);  // the equaliser ran in the blocks
  ASSERT_EQ(plugin.m_PreprocessorStates[1].size(), 2u);
  for (const auto& state : plugin.m_PreprocessorStates[1]) EXPECT_NE(state.equalizer, nullptr);
}

// Every per-channel state of the road before the delay lines at rest, as a set-up and the
// change notification after it leave them; the lines keep their signal (blocks flush it).
void Rest(MSquashforgePlugin& plugin) {
  for (auto& state : plugin.m_ProcessorStates) {
    plugin.m_Processor.ResetState(state);
    plugin.m_Processor.InitializeState(state);
  }
  for (size_t n = 0; n < MSquashforgePlugin::kFollowers; ++n) {
    for (auto& state : plugin.m_FollowerStates[n]) {
      MDynamicsProcessorFollower::ResetState(state);
      plugin.m_Followers[n].InitializeState(state);
    }
    for (auto& state : plugin.m_PreprocessorStates[n]) {
      MDynamicsProcessorPreprocessor::ResetState(state);
      plugin.m_Preprocessors[n].InitializeState(state);
    }
  }
}

// A second thread lengthens follower 1's delay through the host's automation entry, step by
// step from 1 ms to 250 ms (each step longer than the lines the set-up made), and runs the
// main thread's events, while the block thread renders 200 blocks: the follower plays at the
// longest delay its lines hold until the main thread's longer lines arrive, so the block
// thread allocates nothing. Once the lines for the last delay arrived, with both modules'
// other states at rest and a delay's worth of blocks passed, the module sounds exactly like
// a fresh one set up with the long delay.
TEST(SquashforgeAllocation, FollowerDelayLengthenedDuringPlaybackGetsItsLinesFromTheMainThread) {
  GlobalStateUp globals;
  constexpr double kLong = 0.25;  // seconds
  auto configure = [](MSquashforgePlugin& plugin, double delay) {
    plugin.m_Switches.m_SleepOnSilence = 0;
    plugin.m_FollowerParameters[0].group.SetParameterEdited(1.0);
    Set(plugin.m_FollowerParameters[0].delay, delay);
    Set(plugin.m_FollowerParameters[0].attack, 0.001);
    auto& processor = plugin.m_ProcessorParameters[0];
    processor.group.SetParameterEdited(1.0);
    Set(processor.threshold, 0.2);
    Set(processor.ratio, 8.0);
  };
  Module moved, fresh;
  configure(*moved.plugin, 0.001);
  configure(*fresh.plugin, kLong);
  for (Module* m : {&moved, &fresh}) {
    m->Setup(48000, 2);
    m->plugin->AnyChangeNotify();
  }
  MSquashforgePlugin& plugin = *moved.plugin;
  auto& delay = plugin.m_FollowerParameters[0].delay;
  int index = -1;  // the entry the host automates
  for (int i = 0; i < plugin.GetParameterCount() && index < 0; ++i)
    if (auto* automaton = plugin.GetAutomaton(i); automaton && automaton->m_Parameter == &delay) index = i;
  ASSERT_GE(index, 0);
  const int setUpRoom = plugin.m_FollowerDelayRoom[0];
  ASSERT_LT(setUpRoom, 1024);

  std::vector<float> buffers(8 * 64);
  float* ins[4] = {&buffers[0], &buffers[64], &buffers[128], &buffers[192]};
  float* a[2] = {&buffers[256], &buffers[320]};
  float* b[2] = {&buffers[384], &buffers[448]};
  MMIDIState transport;
  long phase = 0;
  // Bursts, so that the delayed level matters: loud and quiet stretches of a few blocks.
  auto fill = [&] {
    for (int i = 0; i < 64; ++i, ++phase) {
      const double envelope = (phase / 1500) % 2 ? 0.9 : 0.05;
      for (int c = 0; c < 4; ++c) ins[c][i] = static_cast<float>(envelope * std::sin(phase * (0.011 + 0.006 * c)));
    }
  };
  const double steps[] = {0.002, 0.005, 0.02, 0.05, 0.1, 0.18, kLong};
  std::atomic<bool> stop{false};
  EditorRounds rounds;
  std::thread host([&] {
    int step = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      if (step < 7) plugin.ScheduleAutomationEvent(0, index, delay.m_Value.ValueToRatio(steps[step++]));
      MEventProcessor::Global.ExecuteEvents();  // the main thread: makes and frees lines
      rounds.Done();
      std::this_thread::yield();
    }
  });
  long allocations;
  int longestRoom = 0;
  {
    Counting counting;  // this thread only
    for (int i = 0; i < 200; ++i) {
      if (i % 4 == 0) rounds.AwaitNext();  // changes between the blocks, however busy the machine
      fill();
      plugin.Full_Process(ins, a, 64, transport);
      longestRoom = std::max(longestRoom, plugin.m_FollowerDelayRoom[0]);
    }
    allocations = counting.Stop();
  }
  stop = true;
  host.join();
  EXPECT_EQ(allocations, 0);
  EXPECT_NEAR(delay.GetProcessing(), kLong, 1e-9);
  // Longer lines arrived during the run.
  EXPECT_GT(longestRoom, setUpRoom);

  // The blocks until the lines for the last delay arrived.
  const int length = static_cast<int>(std::lround(48000 * kLong));
  for (int k = 0; k < 20 && plugin.m_FollowerDelays[0][0].GetCount() != length; ++k) {
    MEventProcessor::Global.ExecuteEvents();
    fill();
    plugin.Full_Process(ins, a, 64, transport);
  }
  ASSERT_EQ(plugin.m_FollowerDelays[0][0].GetCount(), length);
  ASSERT_EQ(plugin.m_FollowerDelays[0][1].GetCount(), length);
  // Both from rest and in step: a delay's worth of blocks (and some) on the same signal
  // flush the lines, then the outputs are compared.
  for (Module* m : {&moved, &fresh}) Rest(*m->plugin);
  phase = 0;
  for (int k = 0; k < length / 64 + 8; ++k) {
    fill();
    moved.plugin->Full_Process(ins, a, 64, transport);
    fresh.plugin->Full_Process(ins, b, 64, transport);
  }
  for (int k = 0; k < 100; ++k) {
    fill();
    moved.plugin->Full_Process(ins, a, 64, transport);
    fresh.plugin->Full_Process(ins, b, 64, transport);
    for (int c = 0; c < 2; ++c)
      for (int j = 0; j < 64; ++j) ASSERT_EQ(a[c][j], b[c][j]) << k << " " << c << " " << j;
  }
}

}  // namespace
