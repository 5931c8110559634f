// The granular module allocates nothing on the audio thread once set up: grain pools,
// grain rows, the players' syntheses and candidate lists and the copies' delay lines are
// reserved for the largest settings when a voice is set up (the module's own voice at
// set-up, an engine voice when the engine builds it). This binary replaces the global
// allocation functions with counting ones (outside the address-sanitizer build also malloc
// and its relatives, which the lists and buffers use).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modules/granular/MSeedcloudPlugin.h"

#include "support/CountingAllocator.h"
#include "support/EditorRounds.h"

namespace {

constexpr int kBlock = 128;

std::unique_ptr<MSeedcloudPlugin> Make() {
  MPluginCreateParams params;
  auto plugin = std::make_unique<MSeedcloudPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 48000;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = kBlock;
  plugin->Setup();
  return plugin;
}

template <class P>
void Set(P& parameter, double value) {
  parameter.m_Value.m_Storage.Set(value);
  parameter.SetProcessing(value);
}

// An engine voice as an engine keeps one: sized by AllocateVoice(null) and built there by
// AllocateVoice (the engine's voice set-up, outside the counted blocks).
struct EngineVoice {
  explicit EngineVoice(MSeedcloudPlugin& p)
      : memory(static_cast<size_t>(p.AllocateVoice(nullptr)) / sizeof(std::max_align_t) + 1) {
    p.AllocateVoice(get());
  }
  ~EngineVoice() { static_cast<MSeedcloudPlugin::MVoice*>(get())->~MVoice(); }
  MVoiceData* get() { return reinterpret_cast<MVoiceData*>(memory.data()); }
  std::vector<std::max_align_t> memory;
};

// Two stereo buses in (main and side-chain), one out.
struct Feed {
  Feed() : in(4, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock)) {
    for (auto& c : in) inPtr.push_back(c.data());
    for (auto& c : out) outPtr.push_back(c.data());
  }
  void Signal(std::mt19937& noise) {
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    for (auto& c : in)
      for (float& x : c) x = sample(noise);
  }
  std::vector<std::vector<float>> in, out;
  std::vector<float*> inPtr, outPtr;
};

// "Grain size", "Random", "Cross-fade", and per group "Grain count", "Copies", "Delay" and
// "Max copy delay" moved across their whole ranges by an editor thread while the audio
// thread renders 200 blocks through the module's own voice and an engine voice that starts
// a note every 50 blocks: nothing allocates on the audio thread. Then, on fixed settings,
// a new note of that voice sounds exactly like one of a module set up with them.
TEST(GranularAllocation, GrainCountSizeAndCopyChangesFromAnEditorThreadAllocateNothing) {
  auto configure = [](MSeedcloudPlugin& p) {
    Set(p.grainSize, 0.004);
    Set(p.grainSizeRandom, 0.002);
    Set(p.crossFade, 0.5);
    for (int g = 0; g < 2; ++g) {
      auto& v = p.voiceParameters[g];
      v.enable.m_Storage.Set(1);
      v.grainCount.m_Value.m_Storage.Set(3 + g);
      Set(v.copies, 2.5 + g);
      Set(v.delay, 0.003 * g);
      Set(v.copyMaxDelay, 0.01);
      Set(v.pitch, g ? -7.0 : 5.0);
      Set(v.sideChain, 0.3);
    }
    p.AnyChangeNotify();
  };
  auto moved = Make();
  auto fresh = Make();
  configure(*moved);
  configure(*fresh);
  EngineVoice a(*moved);
  MVoiceInfo info;
  Feed feed;
  std::mt19937 noise(3);

  std::atomic<bool> stop{false};
  EditorRounds rounds;
  std::thread editor([&] {
    MSeedcloudPlugin& p = *moved;
    std::mt19937 pick(17);
    std::uniform_real_distribution<double> ratio(0.0, 1.0);
    for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      // The ends of each range come up regularly, the rest at random.
      p.grainSize.SetParameterProcessing(k % 5 == 0 ? 1.0 : ratio(pick));
      p.grainSizeRandom.SetParameterProcessing(k % 7 == 0 ? 1.0 : ratio(pick));
      p.crossFade.SetParameterProcessing(ratio(pick));
      auto& v = p.voiceParameters[k % 2];
      v.grainCount.SetParameterProcessing(k % 3 == 0 ? 1.0 : ratio(pick));
      v.copies.SetParameterProcessing(k % 4 == 0 ? 1.0 : ratio(pick));
      v.delay.SetParameterProcessing(k % 6 == 0 ? 1.0 : ratio(pick));
      v.copyMaxDelay.SetParameterProcessing(k % 8 == 0 ? 1.0 : ratio(pick));
      rounds.Done();
      std::this_thread::yield();
    }
  });
  long allocations;
  {
    Counting counting;  // this thread only: the editor's own work is not counted
    for (int k = 0; k < 200; ++k) {
      if (k % 4 == 0) rounds.AwaitNext();  // changes between the blocks, however busy the machine
      feed.Signal(noise);
      moved->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
      if (k % 50 == 0) moved->CreateVoice(info, a.get());
      moved->ProcessVoicesBefore(kBlock);
      moved->ProcessVoice(info, a.get(), feed.inPtr.data(), feed.outPtr.data(), kBlock, 0);
    }
    allocations = counting.Stop();
  }
  stop = true;
  editor.join();
  EXPECT_EQ(allocations, 0);

  configure(*moved);
  EngineVoice b(*fresh);
  // The set-up's reset of the players is taken by the module's first block.
  feed.Signal(noise);
  fresh->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
  moved->CreateVoice(info, a.get());
  fresh->CreateVoice(info, b.get());
  Feed other;
  double energy = 0;
  for (int k = 0; k < 100; ++k) {
    feed.Signal(noise);
    other.in = feed.in;
    moved->ProcessVoicesBefore(kBlock);
    moved->ProcessVoice(info, a.get(), feed.inPtr.data(), feed.outPtr.data(), kBlock, 0);
    fresh->ProcessVoicesBefore(kBlock);
    fresh->ProcessVoice(info, b.get(), other.inPtr.data(), other.outPtr.data(), kBlock, 0);
    ASSERT_EQ(feed.out, other.out) << "block " << k;
    for (float x : feed.out[0]) energy += double(x) * x;
  }
  EXPECT_GT(energy, 0.0);
  moved->DestroyPlugin();
  fresh->DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
