// The multiband host's road allocates nothing per block: this binary replaces the global
// operator new (and, outside the address-sanitizer build, malloc and its relatives) with
// counting versions and runs blocks through twins with every kind of split, ramping gains,
// pans and mix, a band with latency behind alignment delays, and the "Level" split whose
// crossover is set up anew in every block.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MultibandTwin.h"
#include "kernel/MEventProcessor.h"

#include "support/CountingAllocator.h"
#include "support/EditorRounds.h"
#include "support/GlobalStateUp.h"

namespace {

using namespace multiband_test;
using Type = MAudioPluginMB::MCrossoverType;

TEST(MultibandAllocation, CounterSeesAllocations) {
  Counting counting;
  auto* p = new int(3);
  std::vector<float> v(100);
  delete p;
  EXPECT_GE(counting.Stop(), 2);
}

TEST(MultibandAllocation, BlocksAllocateNothingAfterTheFirst) {
  const int types[] = {Type::kAnalog, Type::kAnalogLP, Type::kLinearPhase, Type::kHybrid, Type::kLevel,
                       Type::kPanorama, Type::kMidSide, Type::kParallel, Type::kSpectrum, Type::kSerial};
  constexpr int kBlock = 128;
  std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    in0[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.1 * i));
    in1[static_cast<size_t>(i)] = 0.25f * static_cast<float>(std::cos(0.07 * i));
  }
  float* ins[] = {in0.data(), in1.data()};
  float* outs[] = {out0.data(), out1.data()};
  for (const int type : types) {
    SCOPED_TRACE(type);
    Twin twin(MAudioPluginMB::kDry | MAudioPluginMB::kTempGain | MAudioPluginMB::kLatencyAlignment, false, true);
    twin.InitializePlugin();
    twin.m_Switches.m_SleepOnSilence = 0;
    twin.m_HostSampleRate = 48000;
    twin.m_FullChannels = 2;
    twin.CreateDefaultBands(4, 0);
    twin.m_CrossoverType.m_Value.m_Storage.SetQuietly(type);
    twin.Band(2).m_Latency = 32;
    for (int b = 0; b < 4; ++b) twin.Band(b).m_Report = 0.5f;
    twin.Setup();
    // The first blocks fill the scratch pools and the crossovers' own buffers.
    for (int i = 0; i < 4; ++i) twin.Full_Process(ins, outs, kBlock, MMIDIState());
    Counting counting;
    for (int i = 0; i < 64; ++i) {
      // Every block ramps: gains, pans, mix and the level the "Level" split follows.
      const double x = (i % 8) / 8.0;
      twin.m_InputGain.SetProcessing(6 * x);
      twin.m_OutputGain.SetProcessing(-3 * x);
      twin.m_TempGain.SetProcessing(2 * x);
      twin.m_DryWet.SetProcessing(1 - 0.5 * x);
      twin.m_Dry.SetProcessing(0.5 * x);
      twin.m_BandPans[1]->SetProcessing(x - 0.5);
      twin.m_BandGains[3]->SetProcessing(-x);
      twin.m_CrossoverLevelValue.SetProcessing(x);
      twin.Full_Process(ins, outs, kBlock, MMIDIState());
    }
    EXPECT_EQ(counting.Stop(), 0);
    twin.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
}


// Set-up makes everything a split needs for the longest block: the very first block after
// it allocates nothing either, with one band or more; the scratch it takes from the shared
// pools was reserved at set-up, so no earlier instance needs to have run first.
TEST(MultibandAllocation, TheFirstBlockAfterSetUpAllocatesNothing) {
  const int types[] = {Type::kAnalog, Type::kAnalogLP, Type::kLinearPhase, Type::kHybrid, Type::kLevel,
                       Type::kPanorama, Type::kMidSide, Type::kParallel, Type::kSpectrum, Type::kSerial};
  constexpr int kBlock = 128;
  std::vector<float> in0(kBlock, 0.25f), in1(kBlock, -0.125f), out0(kBlock), out1(kBlock);
  float* ins[] = {in0.data(), in1.data()};
  float* outs[] = {out0.data(), out1.data()};
  for (const int bands : {1, 3}) {
    for (const int type : types) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", bands " << bands);
      auto make = [&](Twin& twin) {
        twin.InitializePlugin();
        twin.m_Switches.m_SleepOnSilence = 0;
        twin.m_HostSampleRate = 48000;
        twin.m_FullChannels = 2;
        twin.m_MaxBlockSize = kBlock;
        twin.CreateDefaultBands(bands, 0);
        twin.m_CrossoverType.m_Value.m_Storage.SetQuietly(type);
        twin.Setup();
      };
      const int flags = MAudioPluginMB::kDry | MAudioPluginMB::kTempGain | MAudioPluginMB::kLatencyAlignment;
      Twin twin(flags, false, true);
      make(twin);
      Counting counting;
      twin.Full_Process(ins, outs, kBlock, MMIDIState());
      EXPECT_EQ(counting.Stop(), 0);
      twin.DestroyPlugin();
      MEventProcessor::Global.ExecuteEvents();
    }
  }
}

using Analyser = MSpectralAnalyzerAdvancedT<float, 1024>;

// Counts a state's analysed blocks of stage 0.
struct AnalysedBlocks : Analyser::Listener {
  void BlockProcessed(Analyser::State&) override { ++count; }
  int count = 0;
};

// An analyser fed on the audio thread at a rate it decimates, with stages: its decimation
// and stage scratch are made by Initialize, so neither the first analysed buffers nor a
// block longer than any before allocate.
TEST(MultibandAllocation, AnalyserFeedingAllocatesNothingForAnyBlockLength) {
  for (const double rate : {48000.0, 192000.0}) {
    SCOPED_TRACE(rate);
    Analyser analyser;
    analyser.m_EnableWhenHidden = 1;
    analyser.m_SuperResolution = 1;
    analyser.Initialize(rate, 1);
    AnalysedBlocks analysed;
    analyser.GetState(0).RegisterListener(analysed);
    std::vector<float> left(8192), right(8192);
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] = 0.5f * static_cast<float>(std::sin(0.05 * double(i)));
      right[i] = 0.25f * static_cast<float>(std::cos(0.03 * double(i)));
    }
    float* input[] = {left.data(), right.data()};
    Counting counting;
    for (int i = 0; i < 200; ++i) analyser.Process(input, nullptr, input, 64, 2);
    for (int i = 0; i < 4; ++i) analyser.Process(input, nullptr, input, 8192, 2);
    EXPECT_EQ(counting.Stop(), 0);
    EXPECT_GT(analysed.count, 0);
  }
}

// The crossover's analyser fed while no editor shows it (a stored setting can ask that):
// its states are made at set-up, not by the first block that feeds them.
TEST(MultibandAllocation, HiddenCrossoverAnalyserIsReadyAtSetUp) {
  for (const char superResolution : {0, 1}) {
    SCOPED_TRACE(int(superResolution));
    Twin twin;
    twin.InitializePlugin();
    twin.m_Switches.m_SleepOnSilence = 0;
    twin.m_HostSampleRate = 48000;
    twin.m_FullChannels = 2;
    twin.CreateDefaultBands(3, 0);
    Analyser& analyser = twin.m_CrossoverAnalyzer;
    analyser.m_EnableWhenHidden = 1;
    analyser.m_SuperResolution = superResolution;
    analyser.m_FFTSizePow = 8;
    twin.Setup();
    ASSERT_TRUE(analyser.GetState(0).IsInitialized());
    AnalysedBlocks analysed;
    analyser.GetState(0).RegisterListener(analysed);
    constexpr int kBlock = 256;
    std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock);
    for (int i = 0; i < kBlock; ++i) {
      in0[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.05 * i));
      in1[static_cast<size_t>(i)] = 0.25f * static_cast<float>(std::cos(0.03 * i));
    }
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    // The first block fills the scratch pools, as in every test here.
    twin.Full_Process(ins, outs, kBlock, MMIDIState());
    Counting counting;
    for (int i = 0; i < 50; ++i) twin.Full_Process(ins, outs, kBlock, MMIDIState());
    EXPECT_EQ(counting.Stop(), 0);
    EXPECT_GT(analysed.count, 0);
    twin.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
}

// A band count and crossover points as a loaded setting or the editor leaves them: the
// default points of that count moved by `shift` decades, then a rebuild asked of the next
// block.
void Points(Twin& twin, int count, double shift) {
  twin.CreateDefaultBands(count, 0);
  for (int k = 0; k < count - 1; ++k) {
    auto& limit = *twin.m_BandLimits[static_cast<size_t>(k)];
    const double value = std::clamp(limit.GetEdited() + shift, 1.4, 4.2);
    limit.m_Value.m_Storage.Set(value);
    limit.SetProcessing(value);
  }
  twin.m_CrossoverChangeRequest = true;
}

void SetUpTwin(Twin& twin, int type, int bands) {
  twin.InitializePlugin();
  twin.m_Switches.m_SleepOnSilence = 0;
  twin.m_HostSampleRate = 48000;
  twin.m_FullChannels = 2;
  twin.CreateDefaultBands(bands, 0);
  twin.m_CrossoverType.m_Value.m_Storage.SetQuietly(type);
  twin.Setup();
}

// An editor thread moves the crossover points, switches between one and six bands and
// changes the spectral resolution while the audio thread renders 200 blocks, rebuilding its
// crossover when asked. The "Analog" split's filter chains were made at set-up for the most
// bands and its channel states are kept while fewer than two bands run; the FIR splits ("Analog LP" from the chains'
// magnitudes, "Linear-phase", "Hybrid") have filters and states for every band made at
// set-up and redesign their kernels in place at the same length. So the audio thread
// allocates nothing. With the editor stopped and the last points in place, the twin sounds
// like a fresh one set up with them (the chains carry no glide; their memories and the
// FIR overlaps settle within a few blocks).
// The spectral splits ("Spectrum", "Tonal/Transient") take new points inside a block; a
// split of another band count or FFT size is built on the main thread (here the editor's,
// which runs the event queue) and handed over, the block going on with the split it has
// until then.
// Set up with three bands, or with one (the bands the editor adds must find their filters
// and states made all the same).
struct CrossoverCase {
  int type;
  int bands;
};

class CrossoverChanges : public testing::TestWithParam<CrossoverCase> {};

std::string CaseName(const testing::TestParamInfo<CrossoverCase>& info) {
  static const char* const names[] = {"Analog",   "AnalogLP", "LinearPhase", "Hybrid",   "Level",
                                      "Panorama", "MidSide",  "Parallel",    "Spectrum", "TonalTransient"};
  return std::string(names[info.param.type]) + "_" + std::to_string(info.param.bands) + "Bands";
}

INSTANTIATE_TEST_SUITE_P(MultibandAllocation, CrossoverChanges,
                         testing::Values(CrossoverCase{Type::kAnalog, 3}, CrossoverCase{Type::kAnalogLP, 3},
                                         CrossoverCase{Type::kLinearPhase, 3}, CrossoverCase{Type::kHybrid, 3},
                                         CrossoverCase{Type::kAnalog, 1}, CrossoverCase{Type::kAnalogLP, 1},
                                         CrossoverCase{Type::kLinearPhase, 1}, CrossoverCase{Type::kHybrid, 1},
                                         CrossoverCase{Type::kLevel, 3}, CrossoverCase{Type::kPanorama, 3},
                                         CrossoverCase{Type::kMidSide, 3}, CrossoverCase{Type::kSpectrum, 3},
                                         CrossoverCase{Type::kTonalTransient, 3}, CrossoverCase{Type::kSpectrum, 1}),
                         CaseName);

TEST_P(CrossoverChanges, PointsAndBandCountFromAnEditorThreadAllocateNothing) {
  // Two threads post and drain the queue: only with the state up do they take its lock.
  GlobalStateUp globals;
  const int type = GetParam().type;
  Twin moved, fresh;
  SetUpTwin(moved, type, GetParam().bands);
  SetUpTwin(fresh, type, GetParam().bands);
  ASSERT_EQ(moved.m_CrossoverTypeInUse, type);
  constexpr int kBlock = 128;
  std::mt19937 noise(2);
  std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
  std::vector<float> in0(kBlock), in1(kBlock), a0(kBlock), a1(kBlock), b0(kBlock), b1(kBlock);
  float* ins[] = {in0.data(), in1.data()};
  float* a[] = {a0.data(), a1.data()};
  float* b[] = {b0.data(), b1.data()};
  auto fill = [&] {
    for (float& x : in0) x = sample(noise);
    for (float& x : in1) x = sample(noise);
  };
  for (int i = 0; i < 4; ++i) {
    fill();
    moved.Full_Process(ins, a, kBlock, MMIDIState());
  }
  std::atomic<bool> stop{false};
  EditorRounds rounds;
  std::thread editor([&] {
    std::mt19937 pick(6);
    std::uniform_real_distribution<double> shift(-0.3, 0.3);
    for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      Points(moved, k % 7 == 0 ? 1 : 2 + static_cast<int>(pick() % 5), shift(pick));
      if (k % 5 == 0) {  // the spectral splits' FFT size and overlap
        const double resolution = (k / 5 % 3) * 0.25;
        moved.m_CrossoverSpectralResolution.m_Value.m_Storage.Set(resolution);
        moved.m_CrossoverSpectralResolution.SetProcessing(resolution);
      }
      MEventProcessor::Global.ExecuteEvents();  // spectral splits of a new layout are built here
      rounds.Done();
      std::this_thread::yield();
    }
  });
  long allocations;
  {
    Counting counting;  // this thread only
    for (int i = 0; i < 200; ++i) {
      if (i % 4 == 0) rounds.AwaitNext();  // changes between the blocks, however busy the machine
      fill();
      moved.Full_Process(ins, a, kBlock, MMIDIState());
    }
    allocations = counting.Stop();
  }
  stop = true;
  editor.join();
  EXPECT_EQ(allocations, 0);

  // A split the editor's last changes asked for comes first (asked again, built, taken), until
  // a block leaves no request queued: a request still queued would be built after the points
  // below change, so this twin would take its new split a block before the fresh one.
  for (int i = 0; i < 3 || (i < 20 && (MEventProcessor::Global.GetCount() > 0 || moved.m_SpectralSlot.IsPending()));
       ++i) {
    MEventProcessor::Global.ExecuteEvents();
    fill();
    moved.Full_Process(ins, a, kBlock, MMIDIState());
  }
  EXPECT_EQ(MEventProcessor::Global.GetCount(), 0);
  EXPECT_FALSE(moved.m_SpectralSlot.IsPending());
  Points(moved, 5, 0.1);
  Points(fresh, 5, 0.1);
  // A spectral split's frames start at the block that takes it: with a resolution the
  // editor never set, both twins take new splits in the same block.
  for (Twin* twin : {&moved, &fresh}) {
    twin->m_CrossoverSpectralResolution.m_Value.m_Storage.Set(0.75);
    twin->m_CrossoverSpectralResolution.SetProcessing(0.75);
  }
  // Room in the queue for both twins' requests: a post the queue has no room for is made
  // again a block later, and that twin's frames would start a block later. What the editor's
  // rounds left queued (however many they were) goes first, and each block starts on an
  // empty queue.
  const auto drain = [] {
    for (int k = 0; k < 100 && MEventProcessor::Global.GetCount() > 0; ++k) MEventProcessor::Global.ExecuteEvents();
  };
  drain();
  double largest = 0;
  for (int i = 0; i < 60; ++i) {
    drain();
    fill();
    moved.Full_Process(ins, a, kBlock, MMIDIState());
    fresh.Full_Process(ins, b, kBlock, MMIDIState());
    if (i >= 50)
      for (int j = 0; j < kBlock; ++j)
        largest = std::max({largest, double(std::fabs(a0[j] - b0[j])), double(std::fabs(a1[j] - b1[j]))});
  }
  EXPECT_LT(largest, 1e-6);
  EXPECT_GT(std::fabs(a0[5]) + std::fabs(a0[77]), 0.0);
  // From rest both are equal to the sample.
  moved.Setup();
  fresh.Setup();
  for (int i = 0; i < 10; ++i) {
    fill();
    moved.Full_Process(ins, a, kBlock, MMIDIState());
    fresh.Full_Process(ins, b, kBlock, MMIDIState());
    ASSERT_EQ(a0, b0) << i;
    ASSERT_EQ(a1, b1) << i;
  }
  moved.DestroyPlugin();
  fresh.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
