// The granular module allocates nothing on the audio thread once set up: grain pools,
// grain rows, the players' syntheses and candidate lists and the copies' delay lines are
// reserved for the largest settings when a voice is set up (the module's own voice at
// set-up, an engine voice when the engine builds it). This binary replaces the global
// allocation functions with counting ones (outside the address-sanitizer build also malloc
// and its relatives, which the lists and buffers use).
#include <gtest/gtest.h>

#include <algorithm>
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

std::unique_ptr<MSeedcloudPlugin> Make(double rate = 48000, int block = kBlock) {
  MPluginCreateParams params;
  auto plugin = std::make_unique<MSeedcloudPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = rate;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = block;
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

// What a voice's set-up reserves stays within the most the module's own structures hold
// at their largest settings, worked out here from the module's limits alone:
//   recording pools (main and side chain): a grain is at most "Grain size" (10 s) plus one
//     draw (32,767 samples), in rows of the power of two at or above that; at once a pool
//     holds the grains every group keeps (4 groups x "Grain count" 16: a frozen group keeps
//     its own while the others take new ones), the grain being recorded, and the grains one
//     block completes (each brings at least half the smallest grain, 1 ms, of new input);
//   copy delay lines: 4 groups x 20 copies x one line per channel, each a ring of the power
//     of two above the longest copy delay ("Delay" 1 s plus "Max copy delay" 1 s, less one
//     sample: the spread stays below its maximum);
//   players: 4 x 20, two syntheses each, a synthesis at most the longest grain two octaves
//     down ("Pitch" reaches -24) per channel, and read positions for the longest of a grain
//     rendered at once (below 5,000 samples) and a block's chunk (at least 1,024).
// Capacities are counted in samples, so no allowance is needed. Set up in stereo at 48 and
// 96 kHz with a short and a long largest block (a long block completes more small grains),
// and at a rate whose two seconds are a power of two (the longest copy delay just below it).
TEST(GranularAllocation, SetUpReservesNoMoreThanTheLargestSettingsHold) {
  struct Case {
    double rate;
    int block;
  };
  const Case cases[] = {{48000, 128}, {48000, 4096}, {96000, 128}, {96000, 4096}, {65536, 128}};
  auto atOrAbove = [](long long n) {
    long long p = 1;
    while (p < n) p *= 2;
    return p;
  };
  constexpr long long kFloat = sizeof(float);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rate << " Hz, blocks up to " << k.block);
    auto p = Make(k.rate, k.block);
    MSeedcloudPlugin::MVoice& v = p->voice;
    const int c = 2;
    ASSERT_EQ(p->m_MainChannels, c);
    ASSERT_TRUE(v.IsReservedFor(*p));

    const long long longest = static_cast<long long>(10.0 * k.rate) + 32767;
    const long long shortest = static_cast<long long>(0.001 * k.rate);
    const long long completed = k.block / (shortest / 2) + 1;
    const long long poolBound = (4 * 16 + 1 + completed) * c * atOrAbove(longest) * kFloat;
    for (MSeedcloudProcessor::Pipeline* pipeline : {&v.mainPipeline, &v.sideChainPipeline}) {
      long long pool = 0;
      for (int g = 0; g < pipeline->m_Grains.GetCount(); ++g) {
        auto& rows = pipeline->m_Grains[g]->m_ChannelData;
        for (int ch = 0; ch < rows.GetCount(); ++ch) pool += rows[ch]->m_Capacity * kFloat;
      }
      EXPECT_LE(pool, poolBound);
    }
    // Snapshots share the recordings' grains: the one a snapshot had for itself is gone.
    for (auto& snapshot : v.frozenPipelines) EXPECT_EQ(snapshot.m_Grains.GetCount(), 0);

    long long ring = 2;
    while (ring <= static_cast<long long>(1.0 * k.rate) * 2 - 1) ring *= 2;
    long long longestLine = 0;
    int lineCount = 0;
    for (auto& group : v.copyDelays)
      for (auto& copy : group)
        for (int ch = 0; ch < copy.size(); ++ch) {
          longestLine = std::max<long long>(longestLine, copy[ch].GetReservedDelay() + 1);
          ++lineCount;
        }
    EXPECT_LE(longestLine, ring);
    EXPECT_EQ(lineCount, 4 * 20 * c);

    long long largestSynthesis = 0, mostPositions = 0;
    for (auto& group : v.generators)
      for (auto& generator : group)
        for (auto& synthesis : generator.m_Syntheses) {
          long long rows = 0;
          for (int ch = 0; ch < synthesis.m_ChannelData.GetCount(); ++ch)
            rows += synthesis.m_ChannelData[ch]->m_Capacity * kFloat;
          largestSynthesis = std::max(largestSynthesis, rows);
          mostPositions = std::max<long long>(mostPositions, synthesis.m_ReadPositions.m_Capacity);
        }
    EXPECT_LE(largestSynthesis, c * atOrAbove(4 * longest) * kFloat);
    EXPECT_LE(mostPositions, atOrAbove(std::max<long long>({4999, k.block, 1024})));
    p->DestroyPlugin();
  }
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
