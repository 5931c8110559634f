// The granular module allocates nothing on the audio thread once set up: grain pools,
// grain rows, the players' syntheses and candidate lists and the copies' delay lines are
// reserved for the largest settings when a voice is set up (the module's own voice at
// set-up, an engine voice when the engine builds it). This binary replaces the global
// allocation functions with counting ones (outside the address-sanitizer build also malloc
// and its relatives, which the lists and buffers use).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modules/granular/MSeedcloudPlugin.h"

#include "support/CountingAllocator.h"
#include "support/EditorRounds.h"
#include "support/ResidentPages.h"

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
  explicit Feed(int count = kBlock) : in(4, std::vector<float>(count)), out(2, std::vector<float>(count)) {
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

// The grains of one recording that the players hold (candidates and streamed sources), each
// counted once.
std::set<const MSeedcloudProcessor::Grain*> HeldGrains(MSeedcloudPlugin::MVoice& v,
                                                     const MSeedcloudProcessor::Pipeline& recording) {
  std::set<const MSeedcloudProcessor::Grain*> owned, held;
  for (int g = 0; g < recording.m_Grains.GetCount(); ++g) owned.insert(recording.m_Grains[g]);
  for (auto& group : v.generators)
    for (auto& generator : group) {
      for (int k = 0; k < generator.m_Candidates.GetCount(); ++k)
        if (owned.count(generator.m_Candidates[k])) held.insert(generator.m_Candidates[k]);
      for (auto& synthesis : generator.m_Syntheses)
        if (synthesis.m_Source && owned.count(synthesis.m_Source)) held.insert(synthesis.m_Source);
    }
  return held;
}

// Four groups freeze one after the other, each in a block that completes no grain (an
// empty snapshot), so each keeps the 16 grains its players held ("Grain count" 16) while
// the recording goes on: 64 grains of one recording are held at once, all longer than the
// short grains of the pool (which hold two of the longest blocks), and the recording still
// needs one to record into and the ones the next blocks complete. Grains of 100 ms at
// 48 kHz in blocks of the set-up's longest, the side chain taken never or always (each
// recording in turn carries the held grains). Nothing allocates on the audio thread, the
// recording keeps handing out new grains after the last freeze, and the frozen groups go
// on sounding. Thawed again, the groups let go of what they held within a few blocks, still
// without allocating, and sound on from the recording; the pools never grew beyond those a
// fresh module with the same settings reserves. (The sound itself cannot be compared with a
// fresh module's: the own voice carries the whole run's recording and players.)
TEST(GranularAllocation, FourFrozenGroupsHoldingTheirGrainsAllocateNothing) {
  for (double sideChain : {0.0, 1.0}) {
    SCOPED_TRACE(testing::Message() << "side chain " << sideChain);
    auto configure = [sideChain](MSeedcloudPlugin& p) {
      Set(p.grainSize, 0.1);
      Set(p.grainSizeRandom, 0.0);
      Set(p.crossFade, 0.5);
      for (auto& g : p.voiceParameters) {
        g.enable.m_Storage.Set(1);
        g.grainCount.m_Value.m_Storage.Set(16);
        Set(g.copies, 3.0);
        Set(g.sideChain, sideChain);
        Set(g.pitch, -5.0);  // played at 6,400 samples: streamed
      }
      p.AnyChangeNotify();
    };
    auto p = Make();
    configure(*p);
    MSeedcloudPlugin::MVoice& v = p->voice;
    MSeedcloudProcessor::Pipeline& recording = sideChain > 0 ? v.sideChainPipeline : v.mainPipeline;
    const int count = v.scratchLength;
    ASSERT_GE(count, 1024);
    Feed feed(count);
    std::mt19937 noise(9);
    auto block = [&] {
      feed.Signal(noise);
      p->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), count);
    };
    // The players' pools fill before the first freeze.
    for (int k = 0; k < 80; ++k) block();

    long allocations;
    size_t mostHeld = 0;
    int handedOutAfterLastFreeze = 0;
    double frozenEnergy = 0;
    {
      Counting counting;
      int frozen = 0, sinceFreeze = 0;
      for (int k = 0; k < 400; ++k) {
        // Both recordings cut alike: a block completes a grain of either when it does so
        // for the main one.
        const MSeedcloudProcessor::Pipeline& main = v.mainPipeline;
        const bool completes = main.m_Current->m_SampleCount - main.m_WritePosition <= count;
        if (frozen < 4 && sinceFreeze >= 80 && !completes) {
          p->voiceParameters[frozen].freeze.m_Storage.Set(1);
          ++frozen;
          sinceFreeze = 0;
        }
        block();
        ++sinceFreeze;
        if (frozen == 4) {
          handedOutAfterLastFreeze += recording.m_Finished.GetCount();
          for (int ch = 0; ch < 2; ++ch)
            for (float x : feed.out[ch]) frozenEnergy += double(x) * x;
        }
        if (k % 16 == 0) {
          counting.Stop();  // the set's own nodes are not the module's
          mostHeld = std::max(mostHeld, HeldGrains(v, recording).size());
          t_Armed = true;
        }
      }
      ASSERT_EQ(frozen, 4);
      allocations = counting.Stop();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GE(mostHeld, 64u);
    EXPECT_GT(handedOutAfterLastFreeze, 10);
    EXPECT_GT(frozenEnergy, 0.0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v.frozenPipelines[i].m_Finished.GetCount(), 0) << i;

    // Thawed: the players choose from the recording again and let go of the held grains.
    const int pooled = recording.m_Grains.GetCount();
    size_t heldAfterThaw = 0;
    {
      Counting counting;
      for (auto& g : p->voiceParameters) g.freeze.m_Storage.Set(0);
      for (int k = 0; k < 40; ++k) block();
      allocations = counting.Stop();
    }
    heldAfterThaw = HeldGrains(v, recording).size();
    EXPECT_EQ(allocations, 0);
    EXPECT_LT(heldAfterThaw, mostHeld);
    EXPECT_EQ(recording.m_Grains.GetCount(), pooled) << "the pool never grew";

    // The thawed groups sound on from the recording.
    double thawedEnergy = 0;
    for (int k = 0; k < 20; ++k) {
      block();
      for (int ch = 0; ch < 2; ++ch)
        for (float x : feed.out[ch]) thawedEnergy += double(x) * x;
    }
    EXPECT_GT(thawedEnergy, 0.0);
    EXPECT_TRUE(std::isfinite(thawedEnergy));
    // And the pools are those of a fresh module set up with the same settings.
    auto fresh = Make();
    configure(*fresh);
    EXPECT_EQ(fresh->voice.mainPipeline.m_Grains.GetCount(), v.mainPipeline.m_Grains.GetCount());
    EXPECT_EQ(fresh->voice.sideChainPipeline.m_Grains.GetCount(), v.sideChainPipeline.m_Grains.GetCount());
    fresh->DestroyPlugin();
    p->DestroyPlugin();
  }
  MEventProcessor::Global.ExecuteEvents();
}

// A reserved pool whose grains the players all hold (here the test holds every grain each
// block completes) records on without allocating: grains are first cut to the room the
// free short grains have, then, with no grain free, no new grain is handed out and the
// grain being recorded is recorded over. Every grain, cut or recorded over, still holds
// consecutive input from where the one before it ends (its cross-fade samples included),
// and as soon as a held grain is let go the recording hands out the grain it was
// recording over and goes on in the freed one at full length.
TEST(GranularAllocation, AReservedPoolWhoseGrainsAreAllHeldRecordsOnWithoutGrowing) {
  MSeedcloudProcessor engine;
  engine.Initialize(0);
  engine.SetGrainSizeLimits(1000, 0, 0.4);  // a cross-fade of 200 samples
  MSeedcloudProcessor::Pipeline pipeline;
  engine.InitializePipeline(pipeline, 2, 0);
  // Three grains of 1,000 samples, two short ones whose rows hold 511.
  MSeedcloudProcessor::ReservePipeline(pipeline, 2, 3, 1000, 2, 300, 4);
  const int pool = pipeline.m_Grains.GetCount();
  constexpr int kCount = 200;
  std::vector<float> left(kCount), right(kCount);
  float* input[2] = {left.data(), right.data()};
  float next = 0;
  std::vector<MSeedcloudProcessor::Grain*> held;
  std::vector<int> lengths;
  held.reserve(pool);
  lengths.reserve(pool);
  // The first `count` samples of both channels follow the input.
  auto consecutive = [](const MSeedcloudProcessor::Grain& g, int count) {
    for (int k = 1; k < count; ++k)
      if (g.GetChannel(0)[k] != g.GetChannel(0)[k - 1] + 1 || g.GetChannel(1)[k] != -g.GetChannel(0)[k]) return false;
    return true;
  };
  float lastEnd = -1;  // the last sample of the grain handed out before
  auto record = [&] {
    for (int i = 0; i < kCount; ++i) {
      left[i] = next++;
      right[i] = -left[i];
    }
    engine.Process(pipeline, input, kCount, 2, -1);
  };
  auto block = [&] {
    record();
    for (int i = 0; i < pipeline.m_Finished.GetCount(); ++i) {
      MSeedcloudProcessor::Grain* g = pipeline.m_Finished[i];
      EXPECT_TRUE(consecutive(*g, g->m_SampleCount));
      // The first 200 samples are the last 200 of the grain before.
      if (lastEnd >= 0) {
        EXPECT_EQ(g->GetChannel(0)[0], lastEnd - 199);
      }
      lastEnd = g->GetChannel(0)[g->m_SampleCount - 1];
      g->AddReference();
      held.push_back(g);
      lengths.push_back(g->m_SampleCount);
    }
  };
  long allocations;
  {
    Counting counting;
    for (int k = 0; k < 60; ++k) block();
    allocations = counting.Stop();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(pipeline.m_Grains.GetCount(), pool);
  // The three long grains, then grains cut to the short rows, then none: one grain is
  // always being recorded.
  ASSERT_EQ(held.size(), static_cast<size_t>(pool - 1));
  EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 1000), 3);
  EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 511), pool - 4);
  // The grain recorded over holds the latest input.
  const MSeedcloudProcessor::Grain& current = *pipeline.m_Current;
  EXPECT_TRUE(consecutive(current, pipeline.m_WritePosition));
  EXPECT_EQ(current.GetChannel(0)[pipeline.m_WritePosition - 1], next - 1);

  // A long grain let go: the next grain completed is handed out at full length.
  held[0]->ReleaseReference();
  int handedOut = 0;
  {
    Counting counting;
    for (int k = 0; k < 12 && handedOut == 0; ++k) {
      record();
      handedOut = pipeline.m_Finished.GetCount();
    }
    EXPECT_EQ(counting.Stop(), 0);
  }
  ASSERT_EQ(handedOut, 1);
  EXPECT_TRUE(consecutive(*pipeline.m_Finished[0], pipeline.m_Finished[0]->m_SampleCount));
  EXPECT_EQ(pipeline.m_Current, held[0]);
  EXPECT_EQ(pipeline.m_Current->m_SampleCount, 1000);
  for (auto* g : held) g->ReleaseReference();
}

// What a voice's set-up reserves stays within the most the module's own structures hold
// at their largest settings, worked out here from the module's limits alone:
//   recording pools (main and side chain): a grain is at most "Grain size" (10 s) plus one
//     draw (32,767 samples), in rows of the power of two at or above that; at once a pool
//     holds the grains every group keeps (4 groups x "Grain count" 16: a frozen group keeps
//     its own while the others take new ones), the grain being recorded, two that players'
//     streamed syntheses may still play after they left their pools, and the grains one
//     block of the longest the set-up prepared for completes (each brings at least half
//     the smallest grain, 1 ms, of new input);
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
    // The engine's own largest block may exceed the case's.
    const long long completed = v.scratchLength / (shortest / 2) + 1;
    const long long poolBound = (4 * 16 + 3 + completed) * c * atOrAbove(longest) * kFloat;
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

// The players of a voice take the warp's read positions from one scratch of the voice, set
// up for the longest at-once grain and block chunk, instead of one each (a scratch costs at
// least the page its allocation starts on). With every group warping its grains (a random
// curve each), pitched up (rendered at once) and down (streamed in chunks), nothing
// allocates, and the module sounds exactly like one whose syntheses each keep their own.
TEST(GranularAllocation, PlayersShareTheVoicesReadPositionScratch) {
  auto configure = [](MSeedcloudPlugin& p) {
    p.randomEveryTime.m_Storage.Set(0);
    Set(p.grainSize, 0.06);
    Set(p.grainSizeRandom, 0.03);
    Set(p.crossFade, 0.5);
    const double pitches[MSeedcloudPlugin::kGroupCount] = {-12.0, 7.0, -3.0, 12.0};
    for (int g = 0; g < MSeedcloudPlugin::kGroupCount; ++g) {
      auto& v = p.voiceParameters[g];
      v.enable.m_Storage.Set(1);
      v.grainCount.m_Value.m_Storage.Set(4);
      Set(v.copies, 3.0);
      Set(v.pitch, pitches[g]);
      Set(v.sideChain, 0.5);
      v.transformation.m_Value.m_Storage.Set(1);  // a random curve per grain
    }
    p.AnyChangeNotify();
  };
  auto make = [&] {
    MPluginCreateParams params;
    auto p = std::make_unique<MSeedcloudPlugin>(params);
    p->InitializePlugin();
    p->m_HostSampleRate = 48000;
    p->m_FullChannels = 2;
    p->m_PreferredMaxBlockSize = kBlock;
    configure(*p);
    p->Setup();
    return p;
  };
  auto shared = make();
  auto own = make();
  MSeedcloudPlugin::MVoice& v = shared->voice;
  EXPECT_GE(v.readPositions.m_Capacity, std::max(4999, v.scratchLength));
  for (auto& group : v.generators)
    for (auto& generator : group)
      for (auto& synthesis : generator.m_Syntheses) {
        EXPECT_EQ(synthesis.m_SharedReadPositions, &v.readPositions);
        EXPECT_EQ(synthesis.m_ReadPositions.m_Capacity, 0);
      }
  for (auto& group : own->voice.generators)
    for (auto& generator : group) generator.Reserve(2, own->voice.scratchLength);

  Feed feed, other;
  std::mt19937 noise(11);
  double energy = 0;
  long allocations = 0;
  int warpedStreams = 0;
  for (int k = 0; k < 150; ++k) {
    feed.Signal(noise);
    other.in = feed.in;
    {
      Counting counting;
      shared->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
      allocations += counting.Stop();
    }
    own->ProcessBasicPlugin(other.inPtr.data(), other.outPtr.data(), kBlock);
    ASSERT_EQ(feed.out, other.out) << "block " << k;
    for (float x : feed.out[0]) energy += double(x) * x;
    for (auto& group : v.generators)
      for (auto& generator : group)
        for (auto& synthesis : generator.m_Syntheses) warpedStreams += synthesis.m_Streamed && synthesis.m_RenderMode == 0;
  }
  EXPECT_GT(warpedStreams, 0);  // the chunks' positions came from the scratch too
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(energy, 0.0);
  shared->DestroyPlugin();
  own->DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

// Every row of the grains a set-up reserves lies in a region the pool took from the system,
// not in a block of the allocator: a block of its own would cost the page its header is
// written on before the row is ever recorded into, for hundreds of rows. So a set-up asks
// the allocator for far less than the pools' rows span. A set-up that changes the channel
// count builds the pools again (their carved rows cannot grow), and then the module
// allocates nothing in its blocks and sounds exactly like a fresh module with that count.
TEST(GranularAllocation, ReservedRowsComeFromThePoolsRegionsAndFollowTheChannelCount) {
  auto rowsOutsideRegions = [](const MSeedcloudProcessor::Pipeline& pipeline, long long& span) {
    int outside = 0;
    for (int g = 0; g < pipeline.m_Grains.GetCount(); ++g) {
      const auto& rows = pipeline.m_Grains[g]->m_ChannelData;
      for (int ch = 0; ch < rows.GetCount(); ++ch) {
        const char* data = reinterpret_cast<const char*>(rows[ch]->m_Data);
        span += rows[ch]->m_Capacity * static_cast<long long>(sizeof(float));
        bool inside = false;
        for (const auto& region : pipeline.m_Regions) {
          const char* start = static_cast<const char*>(region.m_Address);
          inside = inside || (data >= start && data + rows[ch]->m_Capacity * sizeof(float) <= start + region.m_Size);
        }
        outside += !inside;
      }
    }
    return outside;
  };
  auto make = [](int channels) {
    MPluginCreateParams params;
    auto p = std::make_unique<MSeedcloudPlugin>(params);
    p->InitializePlugin();
    p->randomEveryTime.m_Storage.Set(0);
    Set(p->grainSize, 0.02);
    Set(p->grainSizeRandom, 0.01);
    for (auto& g : p->voiceParameters) {
      g.enable.m_Storage.Set(1);
      g.grainCount.m_Value.m_Storage.Set(3);
      Set(g.copies, 2.0);
      Set(g.sideChain, 0.5);
      Set(g.pitch, -2.0);
    }
    p->m_HostSampleRate = 48000;
    p->m_FullChannels = channels;
    p->m_PreferredMaxBlockSize = kBlock;
    p->AnyChangeNotify();
    return p;
  };
  auto used = make(2);
  long long asked;
  {
    Counting counting;
    used->Setup();
    counting.Stop();
    asked = counting.Bytes();
  }
  long long span = 0;
  // The grain the set-up starts recording into before the pool is reserved is the one row
  // pair of the allocator's.
  for (auto* pipeline : {&used->voice.mainPipeline, &used->voice.sideChainPipeline}) {
    EXPECT_FALSE(pipeline->m_Regions.empty());
    EXPECT_LE(rowsOutsideRegions(*pipeline, span), 2);
  }
  // The players' rows and the copies' lines are carved from regions too.
  EXPECT_LT(asked, span / 4);

  Feed feed, other;
  std::mt19937 noise(23);
  for (int k = 0; k < 40; ++k) {
    feed.Signal(noise);
    used->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
  }
  for (int channels : {1, 2}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    used->m_FullChannels = channels;
    used->Setup();
    ASSERT_EQ(used->m_MainChannels, channels);
    ASSERT_TRUE(used->voice.IsReservedFor(*used));
    for (auto* pipeline : {&used->voice.mainPipeline, &used->voice.sideChainPipeline}) {
      EXPECT_EQ(pipeline->m_ReservedChannels, channels);
      long long ignored = 0;
      EXPECT_LE(rowsOutsideRegions(*pipeline, ignored), channels);
    }
    auto fresh = make(channels);
    fresh->Setup();
    long allocations = 0;
    double energy = 0;
    for (int k = 0; k < 100; ++k) {
      feed.Signal(noise);
      other.in = feed.in;
      {
        Counting counting;
        used->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
        allocations += counting.Stop();
      }
      fresh->ProcessBasicPlugin(other.inPtr.data(), other.outPtr.data(), kBlock);
      for (int ch = 0; ch < channels; ++ch) ASSERT_EQ(feed.out[ch], other.out[ch]) << "block " << k;
      for (float x : feed.out[0]) energy += double(x) * x;
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_EQ(allocations, 0);
    fresh->DestroyPlugin();
  }
  used->DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

// The rings of the copies' delay lines (160 in stereo, two seconds each) are carved from
// one region of the voice instead of a block of the allocator's each, which would cost the
// page its header is written on for every line, delaying or not: a set-up asks the
// allocator for a small part of their room. A ring is not cleared at set-up: its first
// delay clears what it reads. So a module that delayed its copies, set up again at the same
// rate (the region and the old samples in it kept) or at another (a new region for the
// longer rings), allocates nothing in its blocks and sounds exactly like a fresh module.
TEST(GranularAllocation, CopyLinesShareARegionAndStartSilentAfterASetUp) {
  auto configure = [](MSeedcloudPlugin& p) {
    p.randomEveryTime.m_Storage.Set(0);
    Set(p.grainSize, 0.03);
    Set(p.crossFade, 0.5);
    for (int g = 0; g < MSeedcloudPlugin::kGroupCount; ++g) {
      auto& v = p.voiceParameters[g];
      v.enable.m_Storage.Set(1);
      v.grainCount.m_Value.m_Storage.Set(2);
      Set(v.copies, 4.0);
      Set(v.delay, 0.002 * (g + 1));
      Set(v.copyMaxDelay, 0.01);
      Set(v.pitch, 3.0 - 2 * g);
    }
    p.AnyChangeNotify();
  };
  auto make = [&](double rate) {
    MPluginCreateParams params;
    auto p = std::make_unique<MSeedcloudPlugin>(params);
    p->InitializePlugin();
    p->m_HostSampleRate = rate;
    p->m_FullChannels = 2;
    p->m_PreferredMaxBlockSize = kBlock;
    configure(*p);
    return p;
  };
  auto used = make(48000);
  long long asked;
  {
    Counting counting;
    used->Setup();
    counting.Stop();
    asked = counting.Bytes();
  }
  long long room = 0;
  for (auto& group : used->voice.copyDelays)
    for (auto& copy : group)
      for (int ch = 0; ch < copy.size(); ++ch)
        room += (copy[ch].GetReservedDelay() + 1) * static_cast<long long>(sizeof(float));
  EXPECT_GE(room, 160LL * 65536 * static_cast<long long>(sizeof(float)));
  EXPECT_LT(asked, room / 4);

  Feed feed, other;
  std::mt19937 noise(31);
  for (int k = 0; k < 60; ++k) {
    feed.Signal(noise);
    used->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
  }
  for (double rate : {48000.0, 96000.0}) {
    SCOPED_TRACE(testing::Message() << "set up again at " << rate << " Hz");
    used->m_HostSampleRate = rate;
    configure(*used);
    used->Setup();
    ASSERT_TRUE(used->voice.IsReservedFor(*used));
    auto fresh = make(rate);
    fresh->Setup();
    long allocations = 0;
    int delaying = 0;
    double energy = 0;
    for (int k = 0; k < 60; ++k) {
      feed.Signal(noise);
      other.in = feed.in;
      {
        Counting counting;
        used->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
        allocations += counting.Stop();
      }
      fresh->ProcessBasicPlugin(other.inPtr.data(), other.outPtr.data(), kBlock);
      ASSERT_EQ(feed.out, other.out) << "block " << k;
      for (float x : feed.out[0]) energy += double(x) * x;
    }
    for (auto& group : used->voice.copyDelays)
      for (auto& copy : group) delaying += copy[0].GetDelay() > 0;
    EXPECT_GE(delaying, 4 * 3);
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(energy, 0.0);
    fresh->DestroyPlugin();
  }
  used->DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

// The rows of the 80 players' syntheses are carved from regions that take memory only where
// written: a set-up, which starts every player on its silent grain, writes none of them (the
// silence is there already), neither the first set-up, which moves the rows into the
// regions, nor a later one, which plays the silent grain into them again, nor a processing
// reset, which does so on the audio thread and there takes no page fault either, also with
// the silent grains pitched. Only players that play recorded grains then write their rows.
TEST(GranularAllocation, SetUpWritesNoPageOfThePlayersRows) {
  auto p = Make();
  auto writtenRows = [&] {
    int written = 0, rows = 0;
    for (auto& group : p->voice.generators)
      for (auto& generator : group)
        for (auto& synthesis : generator.m_Syntheses)
          for (int ch = 0; ch < synthesis.m_ChannelData.GetCount(); ++ch, ++rows) {
            const int state = PageWritten(synthesis.m_ChannelData[ch]->m_Data);
            if (state < 0) return -1;
            written += state;
          }
    EXPECT_EQ(rows, 4 * 20 * 2 * 2);
    return written;
  };
  const int first = writtenRows();
  if (first < 0) GTEST_SKIP() << "no page map";
  EXPECT_EQ(first, 0);
  p->Setup();
  EXPECT_EQ(writtenRows(), 0);
  for (auto& group : p->voiceParameters) Set(group.pitchRandom, 12.0);
  p->Setup();
  EXPECT_EQ(writtenRows(), 0) << "pitched";
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  p->ResetBasicPlugin();
  getrusage(RUSAGE_THREAD, &after);
  EXPECT_EQ(writtenRows(), 0) << "reset";
  if (kHeapPagesCountable) {
    EXPECT_EQ(after.ru_minflt - before.ru_minflt, 0) << "page faults of the reset";
  }

  Feed feed;
  std::mt19937 noise(41);
  for (int k = 0; k < 40; ++k) {
    feed.Signal(noise);
    p->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
  }
  EXPECT_GT(writtenRows(), 0);  // the first group's first player
  p->DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

// The syntheses' warps are made at their first use, in room at the start of their player's
// region, each on pages of its own, so a warp takes memory only for the pages it and its
// compiles write: a set-up makes none of them. Players that warp their grains make and
// compile them there without allocating, and the module sounds exactly like one whose
// warps keep lists of their own.
TEST(GranularAllocation, WarpsCompileInTheirPlayersRegion) {
  auto make = [](bool warping) {
    MPluginCreateParams params;
    auto p = std::make_unique<MSeedcloudPlugin>(params);
    p->InitializePlugin();
    p->m_HostSampleRate = 48000;
    p->m_FullChannels = 2;
    p->m_PreferredMaxBlockSize = kBlock;
    if (warping) {
      p->randomEveryTime.m_Storage.Set(0);
      Set(p->grainSize, 0.02);
      const double pitches[MSeedcloudPlugin::kGroupCount] = {-12.0, 7.0, -3.0, 12.0};
      for (int g = 0; g < MSeedcloudPlugin::kGroupCount; ++g) {
        auto& v = p->voiceParameters[g];
        v.enable.m_Storage.Set(1);
        v.grainCount.m_Value.m_Storage.Set(4);
        Set(v.pitch, pitches[g]);
        v.transformation.m_Value.m_Storage.Set(1);  // a random curve per grain
      }
      p->AnyChangeNotify();
    }
    p->Setup();
    return p;
  };
  auto p = make(false);
  // The warps made, each checked to live with its lists in its player's region.
  auto madeWarps = [&] {
    int made = 0;
    for (auto& group : p->voice.generators)
      for (auto& generator : group)
        for (auto& synthesis : generator.m_Syntheses) {
          const MEnvelopeComputer* warp = synthesis.GetWarp();
          if (!warp) continue;
          ++made;
          EXPECT_TRUE(warp->IsOnLentRoom());
          for (const void* data : {static_cast<const void*>(warp), static_cast<const void*>(warp->GetData()),
                                   static_cast<const void*>(warp->Segments.GetData())}) {
            const char* at = static_cast<const char*>(data);
            EXPECT_TRUE(at >= synthesis.m_CarvedBegin && at < synthesis.m_CarvedEnd);
          }
        }
    return made;
  };
  EXPECT_EQ(madeWarps(), 0);
  p->Setup();
  EXPECT_EQ(madeWarps(), 0);
  p->DestroyPlugin();

  p = make(true);
  auto own = make(true);
  for (auto& group : own->voice.generators)
    for (auto& generator : group)
      for (auto& synthesis : generator.m_Syntheses) {
        synthesis.Warp().Reserve(MSeedcloudProcessor::Generator::kCurvePoints + 1);
        ASSERT_FALSE(synthesis.Warp().IsOnLentRoom());
      }
  Feed feed, other;
  std::mt19937 noise(23);
  long allocations = 0;
  for (int k = 0; k < 80; ++k) {
    feed.Signal(noise);
    other.in = feed.in;
    {
      Counting counting;
      p->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
      allocations += counting.Stop();
    }
    own->ProcessBasicPlugin(other.inPtr.data(), other.outPtr.data(), kBlock);
    ASSERT_EQ(feed.out, other.out) << "block " << k;
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(madeWarps(), 0);
  p->DestroyPlugin();
  own->DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

// A warp that left its room (a longer curve, or cleared) goes back to it at the player's next
// Reserve, while the rows stay where they are; one still holding more than its room keeps
// its own lists and its curve.
TEST(GranularAllocation, AWarpOffItsRoomReturnsAtTheNextReserveWithoutMovingTheRows) {
  auto p = Make();
  MSeedcloudProcessor::Generator& generator = p->voice.generators[0][0];
  MEnvelopeComputer& grown = generator.m_Syntheses[0].Warp();
  MEnvelopeComputer& cleared = generator.m_Syntheses[1].Warp();
  MEnvelope curve;
  for (int i = 0; i < 40; ++i) curve.Add(new MEnvelopeItem(i / 39.0, (i % 2) ? 0.8 : 0.2, 0));
  curve.AdvanceChangeStamp();
  grown.Initialize(curve, 1, 1);
  cleared.Clear();
  ASSERT_FALSE(grown.IsOnLentRoom());
  ASSERT_FALSE(cleared.IsOnLentRoom());
  const float* row = generator.m_Syntheses[0].m_ChannelData[0]->m_Data;

  generator.Reserve(2, p->voice.scratchLength);
  EXPECT_EQ(generator.m_Syntheses[0].m_ChannelData[0]->m_Data, row);
  EXPECT_TRUE(cleared.IsOnLentRoom());
  EXPECT_FALSE(grown.IsOnLentRoom());
  MEnvelopeComputer reference;
  reference.Initialize(curve, 1, 1);
  ASSERT_EQ(grown.Segments.GetCount(), reference.Segments.GetCount());
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(grown.Get(i / 100.0), reference.Get(i / 100.0));
  p->DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

// A warp made in its room moves with its segments when the player's region moves (a set-up
// for more channels), into the new region; the old one goes.
TEST(GranularAllocation, AWarpMadeInItsRoomMovesWithTheRegion) {
  auto p = Make();
  MSeedcloudProcessor::Generator& generator = p->voice.generators[0][0];
  MSeedcloudProcessor::GrainSynthesis& synthesis = generator.m_Syntheses[0];
  MEnvelope curve;
  for (int i = 0; i < 5; ++i) curve.Add(new MEnvelopeItem(i / 4.0, (i % 2) ? 0.7 : 0.1, 0.2));
  curve.AdvanceChangeStamp();
  synthesis.Warp().Initialize(curve, 1, 1);
  const char* oldBegin = synthesis.m_CarvedBegin;
  ASSERT_EQ(reinterpret_cast<const char*>(synthesis.GetWarp()), oldBegin) << "made at its room's start";

  generator.Reserve(3, p->voice.scratchLength);
  ASSERT_NE(synthesis.m_CarvedBegin, oldBegin) << "a third row moves the region";
  const MEnvelopeComputer* moved = synthesis.GetWarp();
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(moved->IsOnLentRoom());
  for (const void* data : {static_cast<const void*>(moved), static_cast<const void*>(moved->GetData()),
                           static_cast<const void*>(moved->Segments.GetData())}) {
    const char* at = static_cast<const char*>(data);
    EXPECT_TRUE(at >= synthesis.m_CarvedBegin && at < synthesis.m_CarvedEnd);
  }
  MEnvelopeComputer reference;
  reference.Initialize(curve, 1, 1);
  ASSERT_EQ(moved->Segments.GetCount(), reference.Segments.GetCount());
  MEnvelopeComputer& warp = synthesis.Warp();
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(warp.Get(i / 100.0), reference.Get(i / 100.0));
  p->DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace

// A module that ran with groups frozen and thawed, set up again, sounds exactly like a new
// module set up with the same settings: nothing of the run (held grains, the pools' order,
// the players, the random state) outlives the set-up. (The new module takes its settings
// before its set-up: the set-up starts the first recorded grain with the grain size then.)
TEST(GranularAllocation, AModuleSetUpAgainAfterFreezingSoundsLikeANewOne) {
  for (double sideChain : {0.0, 1.0}) {
    SCOPED_TRACE(testing::Message() << "side chain " << sideChain);
    auto configure = [sideChain](MSeedcloudPlugin& p) {
      p.randomEveryTime.m_Storage.Set(0);
      Set(p.grainSize, 0.1);
      Set(p.crossFade, 0.5);
      for (auto& g : p.voiceParameters) {
        g.enable.m_Storage.Set(1);
        g.freeze.m_Storage.Set(0);
        g.grainCount.m_Value.m_Storage.Set(16);
        Set(g.copies, 3.0);
        Set(g.sideChain, sideChain);
        Set(g.pitch, -5.0);
      }
      p.AnyChangeNotify();
    };
    auto used = Make();
    configure(*used);
    Feed feed, other;
    std::mt19937 noise(5);
    for (int k = 0; k < 120; ++k) {
      if (k % 30 == 10) used->voiceParameters[k / 30].freeze.m_Storage.Set(1);
      feed.Signal(noise);
      used->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
    }
    configure(*used);
    used->Setup();

    MPluginCreateParams params;
    auto fresh = std::make_unique<MSeedcloudPlugin>(params);
    fresh->InitializePlugin();
    fresh->m_HostSampleRate = 48000;
    fresh->m_FullChannels = 2;
    fresh->m_PreferredMaxBlockSize = kBlock;
    configure(*fresh);
    fresh->Setup();

    double energy = 0;
    for (int k = 0; k < 200; ++k) {
      feed.Signal(noise);
      other.in = feed.in;
      used->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), kBlock);
      fresh->ProcessBasicPlugin(other.inPtr.data(), other.outPtr.data(), kBlock);
      ASSERT_EQ(feed.out, other.out) << "block " << k;
      for (float x : feed.out[0]) energy += double(x) * x;
    }
    EXPECT_GT(energy, 0.0);
    used->DestroyPlugin();
    fresh->DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
}
