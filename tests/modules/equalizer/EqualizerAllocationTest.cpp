// The equalisers on the audio thread: once every channel's state of the static equaliser was
// prepared at set-up, following the filter count up and down allocates nothing while blocks
// run, nor do rebuilds inside blocks; the dynamic equaliser rebuilds its filters, whatever
// bands and harmonic copies they come from, without allocating, and takes the longer
// storage that longer windows, lines and gain shapes need from the main thread.
// This binary replaces the global allocation functions with counting ones (outside the
// address-sanitizer build also malloc and its relatives, which the lists use).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "kernel/MModule.h"
#include "modules/equalizer/MEqualizerProcessor.h"

#include "support/GlobalStateUp.h"
#include "support/CountingAllocator.h"
#include "support/EditorRounds.h"
#include "support/ResidentPages.h"

namespace {

using Processor = MEqualizerProcessor<(char)0>;

struct Stereo {
  MModule module;
  Processor eq;
  Processor::State states[2];
  std::vector<float> block[2];

  Stereo() {
    eq.Create(module, 6, 0);
    eq.Setup(2, 48000);
    for (auto& state : states) eq.InitializeState(state);
    eq.Initialize();
    for (auto& samples : block) samples.assign(64, 0.25f);
  }
  // Every band enabled as a pass of the given order (order + 1 sections each), or only the
  // first band as a peak.
  void Bands(bool all, int order) {
    for (int i = 0; i < eq.GetBands().GetCount(); ++i) {
      auto& band = *eq.GetBands()[i];
      band.enabled = all || i == 0;
      band.type = all ? MFilterType::LowPass : MFilterType::Peak;
      band.order = order;
    }
    eq.Initialize();
  }
  // Blocks of both channels, counting the allocations they make.
  long Run(int blocks) {
    t_Allocations = 0;
    t_Armed = true;
    for (int b = 0; b < blocks; ++b)
      for (int c = 0; c < 2; ++c) eq.ProcessSamples(c, states[c], block[c].data(), block[c].data(), 64);
    t_Armed = false;
    return t_Allocations;
  }
};

}  // namespace

TEST(StaticEqualizerAllocation, CounterSeesAStateThatWasNotPrepared) {
  // The lists take their storage from malloc, which the address-sanitizer build does not count.
  if (!GLARVEX_COUNT_MALLOC) GTEST_SKIP() << "malloc is not counted in this build";
  Stereo s;
  s.Bands(true, 16);
  Processor::State unprepared;
  t_Allocations = 0;
  t_Armed = true;
  s.eq.ProcessSamples(0, unprepared, s.block[0].data(), s.block[0].data(), 64);
  t_Armed = false;
  EXPECT_GE(t_Allocations, 1);
  EXPECT_EQ(unprepared.filterStates.GetCount(), s.eq.filterCount);
}

TEST(StaticEqualizerAllocation, FollowingTheFilterCountAllocatesNothing) {
  Stereo s;
  EXPECT_EQ(s.eq.GetMaxFilterCount(), 6 * 17);
  EXPECT_EQ(s.Run(4), 0);
  // Up to the most filters six bands can make, down to one, and up again.
  s.Bands(true, 16);
  ASSERT_EQ(s.eq.filterCount, 6 * 17);
  EXPECT_EQ(s.Run(4), 0);
  EXPECT_EQ(s.states[1].filterStates.GetCount(), s.eq.filterCount);
  s.Bands(false, 0);
  ASSERT_EQ(s.eq.filterCount, 1);
  EXPECT_EQ(s.Run(4), 0);
  EXPECT_EQ(s.states[0].filterStates.GetCount(), 1);
  s.Bands(true, 3);
  ASSERT_EQ(s.eq.filterCount, 6 * 4);
  EXPECT_EQ(s.Run(4), 0);
  // The states that came back start from rest: the block matches a fresh state's.
  Processor::State fresh;
  s.eq.InitializeState(fresh);
  std::vector<float> in(64, 0.25f), a(64), b(64);
  s.eq.ResetState(s.states[0]);
  s.eq.ProcessSamples(0, s.states[0], in.data(), a.data(), 64);
  s.eq.ProcessSamples(0, fresh, in.data(), b.data(), 64);
  EXPECT_EQ(a, b);
}

namespace {

// One editor setting of a static band, as the band graph leaves it: enabled, type, order,
// harmonic copies (count, depth, switches).
struct StaticBandSetting {
  bool enabled;
  MFilterType::Enum type;
  int order;
  int harmonics;
  double depth;
};

void ApplyStatic(MEqualizerProcessor<(char)0>::BandPoint& band, const StaticBandSetting& s, int shift) {
  MRelaxedStore(band.enabled, static_cast<char>(s.enabled));
  MRelaxedStore(band.type, static_cast<int32_t>(s.type));
  band.order = s.order;
  band.harmonicsMaxCount = s.harmonics;
  MRelaxedStore(band.harmonicsDepth, s.depth);
  for (int k = 0; k < 16; ++k) band.harmonicSwitches[k] = (k + shift) % 3 != 0;
  band.x = 1.8 + 0.35 * shift;
  band.y = shift % 2 ? -6.0 : 9.0;
  band.TakeProcessingCopies();
}

// An editor thread switches bands on and off and moves their orders and harmonic copies
// (from one filter up to the most six bands make) while the audio thread renders 200 blocks
// of both channels, rebuilding before a block whenever the bands changed, as the dynamics
// module's side-chain equaliser does: the rebuild reuses the filter items made at set-up, so
// the audio thread allocates nothing. With the editor stopped and the last settings in place,
// the equaliser sounds like a fresh one set up with them.
TEST(StaticEqualizerAllocation, BandAndHarmonicChangesFromAnEditorThreadAllocateNothing) {
  const StaticBandSetting settings[] = {
      {true, MFilterType::Peak, 0, 16, 0.9},     {true, MFilterType::LowPass, 16, 0, 0},
      {false, MFilterType::Peak, 0, 16, 0.9},    {true, MFilterType::HighShelf, 2, 8, 0.7},
      {true, MFilterType::Peak, 0, 0, 0},        {true, MFilterType::HighPass, 5, 16, 0.5},
      {true, MFilterType::LowShelf, 0, 12, 0.95}, {false, MFilterType::BandPass, 9, 3, 0.2},
  };
  const int finalSetting[6] = {0, 3, 5, 6, 2, 1};
  auto build = [&](Stereo& s, int offset) {
    for (int i = 0; i < s.eq.GetBands().GetCount(); ++i)
      ApplyStatic(*s.eq.GetBands()[i], settings[finalSetting[(i + offset) % 6]], i);
    s.eq.needsInitialize = true;
  };
  Stereo moved, fresh;
  build(moved, 0);
  std::mt19937 noise(3);
  std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
  auto render = [&](Stereo& s, const std::vector<float>& l, const std::vector<float>& r, std::vector<float>& a,
                    std::vector<float>& b) {
    if (s.eq.needsInitialize.exchange(false)) s.eq.Initialize();
    s.eq.ProcessSamples(0, s.states[0], const_cast<float*>(l.data()), a.data(), 64);
    s.eq.ProcessSamples(1, s.states[1], const_cast<float*>(r.data()), b.data(), 64);
  };
  std::vector<float> l(64), r(64), a0(64), a1(64), b0(64), b1(64);
  auto fill = [&] {
    for (float& x : l) x = sample(noise);
    for (float& x : r) x = sample(noise);
  };
  std::atomic<bool> stop{false};
  EditorRounds rounds;
  std::thread editor([&] {
    std::mt19937 pick(11);
    for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      const int i = static_cast<int>(pick() % 6);
      ApplyStatic(*moved.eq.GetBands()[i], settings[pick() % 8], i);
      moved.eq.needsInitialize = true;
      rounds.Done();
      std::this_thread::yield();
    }
  });
  long allocations;
  int widest = 0;
  {
    Counting counting;  // this thread only
    for (int k = 0; k < 200; ++k) {
      if (k % 4 == 0) rounds.AwaitNext();  // changes between the blocks, however busy the machine
      fill();
      render(moved, l, r, a0, a1);
      widest = std::max<int>(widest, moved.eq.filterCount);
    }
    allocations = counting.Stop();
  }
  stop = true;
  editor.join();
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(widest, 17);

  build(moved, 0);
  build(fresh, 0);
  for (int c = 0; c < 2; ++c) {
    moved.eq.ResetState(moved.states[c]);
    fresh.eq.ResetState(fresh.states[c]);
  }
  for (int k = 0; k < 20; ++k) {
    fill();
    render(moved, l, r, a0, a1);
    render(fresh, l, r, b0, b1);
    ASSERT_EQ(a0, b0) << k;
    ASSERT_EQ(a1, b1) << k;
  }
  EXPECT_EQ(moved.eq.filterCount, fresh.eq.filterCount);
}

}  // namespace

#include "modules/equalizer/MDynamicEqProcessor.h"

namespace {

// Five dynamic bands with harmonic copies and separate channels, and slopes.
void DynamicBands(MDynamicEqProcessor& eq) {
  for (int i = 0; i < eq.GetBands().GetCount(); ++i) {
    auto& band = *eq.GetBands()[i];
    band.enabled = true;
    band.type = i == 0 ? MDynamicEqProcessorFilters::FilterType::LowSlope
                       : (i == 4 ? MDynamicEqProcessorFilters::FilterType::HighShelfHO
                                 : MDynamicEqProcessorFilters::FilterType::Peak);
    band.y = 3;
    band.harmonicsDepth = 0.9;
    band.harmonicsSemitones = 1;
    band.dynamics.Depth = -6;
    band.dynamics.LinkChannels = 0.5;
    band.dynamics.Transient = 0.5;
    band.TakeProcessingCopies();
  }
}

}  // namespace

TEST(DynamicEqualizerAllocation, RebuildingWithUnchangedCountsAllocatesNothing) {
  if (!GLARVEX_COUNT_MALLOC) GTEST_SKIP() << "malloc is not counted in this build";
  MModule module;
  MDynamicEqProcessor eq;
  eq.Create(module, 5, 0);
  eq.Setup(2, 48000);
  DynamicBands(eq);
  t_Allocations = 0;
  t_Armed = true;
  eq.Initialize();  // even the first build finds every list made at set-up
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  ASSERT_GT(eq.filterCount, 40);
  eq.perBandValuesValid = true;  // as after blocks: every filter starts at its remembered gains
  eq.Initialize();
  t_Allocations = 0;
  t_Armed = true;
  eq.Initialize();
  eq.Initialize();
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  // Fewer filters, then the same again: still nothing.
  eq.GetBands()[2]->enabled = false;
  eq.Initialize();
  t_Allocations = 0;
  t_Armed = true;
  eq.Initialize();
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
}

#include "dsp/MTemp.h"

TEST(DynamicEqualizerAllocation, BlocksAllocateNothingAndLongBlocksBorrowTheirScratch) {
  if (!GLARVEX_COUNT_MALLOC) GTEST_SKIP() << "malloc is not counted in this build";
  MModule module;
  MDynamicEqProcessor eq;
  eq.Create(module, 5, 0);
  eq.Setup(2, 48000);
  DynamicBands(eq);
  for (int i = 0; i < 5; ++i) {
    auto& band = *eq.GetBands()[i];
    band.dynamics.DetectorDelay = 0.002;
    band.dynamics.BandPassEnabled = true;
    band.dynamics.HighPass = 2.3;
    band.dynamics.LowPass = 3.9;
    band.dynamics.InputMeasurement = i == 3;
    band.dynamics.Shape = i == 1 ? MDynamicBandEqShape::Logarithmic : MDynamicBandEqShape::Squared;
  }
  eq.GetBands()[2]->dynamics.LinkChannels = 1;
  eq.Initialize();
  MDynamicEqProcessor::State states[2];
  for (auto& state : states) {
    eq.InitializeState(state);
    eq.ResetState(state);
  }
  std::vector<float> left(4096), right(4096);
  for (int i = 0; i < 4096; ++i) {
    left[i] = static_cast<float>(0.8 * std::sin(i * 0.05));
    right[i] = static_cast<float>(0.3 * std::sin(i * 0.11));
  }
  float* channels[2] = {left.data(), right.data()};
  t_Allocations = 0;
  t_Armed = true;
  for (int count : {1024, 64, 1, 1000, 1024}) eq.ProcessSamples(states, channels, nullptr, channels, count, 2);
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);

  // Longer blocks take their scratch from the pools: the first one fills them, the next
  // ones allocate nothing.
  MTemp::Close();
  auto pooled = [] {
    int free = MTemp::PipelineUnlimited.GetCount();
    for (int k = 0; k < 5; ++k) free += MTemp::Pipelines[k].GetCount();
    return free;
  };
  ASSERT_EQ(pooled(), 0);
  eq.ProcessSamples(states, channels, nullptr, channels, 4096, 2);
  EXPECT_GT(pooled(), 0);
  eq.ProcessSamples(states, channels, nullptr, channels, 2000, 2);  // a smaller size class
  t_Allocations = 0;
  t_Armed = true;
  eq.ProcessSamples(states, channels, nullptr, channels, 4096, 2);
  eq.ProcessSamples(states, channels, nullptr, channels, 2000, 2);
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  for (float v : left) ASSERT_TRUE(std::isfinite(v));
}

#include "modules/equalizer/MDynamicEqPluginProcessor.h"
#include "plugin/MAudioPlugin.h"

namespace {

// The dynamic equaliser as the dynamics module runs it: a stage of a host plug-in with five
// bands, rebuilt before a block whenever its bands changed.
class DynamicStageOwner : public MAudioPlugin {
 public:
  DynamicStageOwner() : MAudioPlugin(MPluginCreateParams{nullptr, "DynHost", ""}) {
    eq.stageName = "Eq";
    eq.parameterExtension.m_SectionName = "Eq";
    eq.Create(*this, 5);
    eq.CreateParameterDryWet();
    eq.CreateParameterPitchShift();
    InitializeParameters(1);
    m_MainChannels = 2;
    eq.Setup(2, 48000);
    // Each band its own kind: a linked dynamic peak, a slope with a detector per channel and
    // longer windows, a shelf weighing transients, a band-pass (no follower) and a static
    // peak.
    const int types[5] = {MDynamicEqProcessorFilters::FilterType::Peak, MDynamicEqProcessorFilters::FilterType::LowSlope,
                          MDynamicEqProcessorFilters::FilterType::HighShelfHO,
                          MDynamicEqProcessorFilters::FilterType::BandPass,
                          MDynamicEqProcessorFilters::FilterType::Peak};
    for (int i = 0; i < 5; ++i) {
      auto& band = *eq.GetBands()[i];
      band.type = types[i];
      band.x = 1.6 + 0.5 * i;
      band.y = i % 2 ? -4.0 : 5.0;
      band.order = 3;
      band.dynamics.Depth = i == 4 ? 0.0 : -8.0;
      band.dynamics.Threshold = 0.1;
      band.dynamics.LinkChannels = i == 1 ? 0.3 : 1.0;
      band.dynamics.Transient = i == 2 ? 0.6 : 0.0;
      if (i == 1) {  // longer windows than the others' defaults
        band.dynamics.RMSLength = 0.005;
        band.dynamics.PeakHold = 0.008;
      }
      band.TakeProcessingCopies();
    }
  }
  void Block(float** in, float** out, int count) {
    if (eq.needsInitialize.exchange(false)) eq.Initialize();
    eq.ProcessSamples(in, nullptr, out, count, 2, nullptr);
  }
  MDynamicEqPluginProcessorT<DynamicStageOwner> eq;
};

// One editor setting of a band's presence and harmonic copies.
struct HarmonicSetting {
  bool enabled;
  int count;  // harmonicsMaxCount
  double depth;
  double semitones;
};

void ApplyHarmonics(MDynamicEqProcessor::BandPoint& band, const HarmonicSetting& s, int pattern) {
  MRelaxedStore(band.enabled, static_cast<char>(s.enabled));
  band.harmonicsMaxCount = s.count;
  MRelaxedStore(band.harmonicsDepth, s.depth);
  MRelaxedStore(band.harmonicsSemitones, s.semitones);
  for (int k = 0; k < 16; ++k) band.harmonicSwitches[k] = (k + pattern) % 4 != 0;
}

}  // namespace

// An editor thread switches the dynamic equaliser's bands on and off and changes their
// harmonic copies (none up to sixteen a band, so from no filter up to the most five bands
// make) while the audio thread renders 200 blocks, rebuilding when flagged: filters, their
// banks, followers, gain memory and channel states were made at set-up for the most bands x
// harmonics, so the audio thread allocates nothing. With the editor stopped and the last
// settings in place, the stage sounds like a fresh one set up with them.
TEST(DynamicEqualizerAllocation, BandAndHarmonicChangesFromAnEditorThreadAllocateNothing) {
  const HarmonicSetting settings[] = {
      {true, 16, 0.95, 12}, {true, 0, 0, 12},     {false, 16, 0.9, 7}, {true, 8, 0.8, 5},
      {true, 16, 0.99, 1},  {true, 3, 0.5, 12},   {false, 0, 0, 12},   {true, 12, 0.9, 19},
  };
  const int finalSetting[5] = {3, 0, 5, 7, 1};
  auto last = [&](DynamicStageOwner& o) {
    for (int i = 0; i < 5; ++i) ApplyHarmonics(*o.eq.GetBands()[i], settings[finalSetting[i]], i);
    o.eq.needsInitialize = true;
  };
  DynamicStageOwner moved, fresh;
  last(moved);
  constexpr int kBlock = 128;
  std::mt19937 noise(5);
  std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
  std::vector<float> l(kBlock), r(kBlock), a0(kBlock), a1(kBlock), b0(kBlock), b1(kBlock);
  float* in[] = {l.data(), r.data()};
  float* a[] = {a0.data(), a1.data()};
  float* b[] = {b0.data(), b1.data()};
  auto fill = [&] {
    for (float& x : l) x = sample(noise);
    for (float& x : r) x = 0.5f * sample(noise);
  };
  fill();
  moved.Block(in, a, kBlock);

  std::atomic<bool> stop{false};
  EditorRounds rounds;
  std::thread editor([&] {
    std::mt19937 pick(8);
    while (!stop.load(std::memory_order_relaxed)) {
      const int i = static_cast<int>(pick() % 5);
      ApplyHarmonics(*moved.eq.GetBands()[i], settings[pick() % 8], static_cast<int>(pick() % 4));
      moved.eq.needsInitialize = true;
      rounds.Done();
      std::this_thread::yield();
    }
  });
  long allocations;
  int widest = 0;
  {
    Counting counting;  // this thread only
    for (int k = 0; k < 200; ++k) {
      if (k % 4 == 0) rounds.AwaitNext();  // changes between the blocks, however busy the machine
      fill();
      moved.Block(in, a, kBlock);
      widest = std::max<int>(widest, moved.eq.filterCount);
    }
    allocations = counting.Stop();
  }
  stop = true;
  editor.join();
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(widest, 20);

  last(moved);
  last(fresh);
  fill();
  moved.Block(in, a, kBlock);
  // From rest, both rebuilt from the bands' own gains.
  for (DynamicStageOwner* o : {&moved, &fresh}) {
    o->eq.ownState.Reset(o->eq, 2);
    o->eq.needsInitialize = true;
  }
  for (int k = 0; k < 30; ++k) {
    fill();
    moved.Block(in, a, kBlock);
    fresh.Block(in, b, kBlock);
    ASSERT_EQ(a0, b0) << k;
    ASSERT_EQ(a1, b1) << k;
  }
  EXPECT_EQ(moved.eq.filterCount, fresh.eq.filterCount);
  EXPECT_GT(fresh.eq.filterCount, 10);
}

// What the dynamic equaliser's set-up reserves stays within what its own structures hold
// at their largest, worked out here from the equaliser's limits alone: the dynamics
// module's five bands, each at most its own filter and 16 harmonic copies; per filter, one
// bank per channel and a detector bank, each of the most sections a band shape builds (a
// band shelf of two cascades at an order between 9 and 10: two Butterworth rows, 9 + 10
// sections each) in a section list whose room grows by powers of two, with a weight per
// section; the transient detector's two windows of 10 ms of floats; one follower; a
// gain-memory row; and an entry in each of the four lists that hold filters, followers (in
// use and spare) and gain rows; per band (its harmonic copies share it), a gain shape with
// spare point objects for the bands' default shape of two points. Counted in bytes asked of the allocator (freed ones
// included, so the figure is at least what the set-up keeps), with 2 % allowed for
// bookkeeping: list headers, windows rounded up to powers of two, the trial bank that finds
// the most sections, the equaliser's own passes.
TEST(DynamicEqualizerAllocation, SetUpReservesNoMoreThanTheLargestBandsHold) {
  if (!GLARVEX_COUNT_MALLOC) GTEST_SKIP() << "malloc is not counted in this build";
  constexpr long long kBands = 5, kFiltersPerBand = 1 + 16, kChannels = 2;
  constexpr long long kSections = 2 * (9 + 10), kSectionRoom = 64;
  constexpr long long kShapePoints = 2;  // a band's default gain shape: a line of two points
  static_assert(kSectionRoom >= kSections && kSectionRoom / 2 < kSections, "the power of two at or above");
  for (double rate : {48000.0, 96000.0}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    const long long transientWindows = 2 * static_cast<long long>(0.01 * rate) * static_cast<long long>(sizeof(float));
    const long long perFilter =
        static_cast<long long>(sizeof(MDynamicEqProcessorFilters::Filter)) +
        (kChannels + 1) * kSectionRoom * static_cast<long long>(sizeof(MFilter) + sizeof(double)) + transientWindows +
        static_cast<long long>(sizeof(MDynamicsProcessor) + sizeof(MStaticList<double, 2>)) +
        4 * static_cast<long long>(sizeof(void*));
    const long long perBand =
        static_cast<long long>(sizeof(MDynamicEqProcessorFilters::GainShape) + sizeof(void*)) +
        kShapePoints * static_cast<long long>(sizeof(MEnvelopeItem) + sizeof(void*));
    const long long bound = (kBands * kFiltersPerBand * perFilter + kBands * perBand) * 102 / 100;
    MModule module;
    MDynamicEqProcessor eq;
    eq.Create(module, kBands, 0);
    long long reserved;
    {
      Counting counting;
      eq.Setup(kChannels, rate);
      reserved = counting.Bytes();
    }
    EXPECT_LE(reserved, bound) ;
    // And the set-up did make room for the most filters: a full rebuild allocates nothing.
    DynamicBands(eq);
    for (int i = 0; i < kBands; ++i) eq.GetBands()[i]->harmonicsMaxCount = 16;
    Counting counting;
    eq.Initialize();
    EXPECT_EQ(counting.Stop(), 0);
    EXPECT_GT(eq.filterCount, kBands * 8);
  }
}
// Every detector step the dynamic equaliser has, on every band, while the bands go from no
// harmonic copy to all sixteen (the most filters five bands make) and back inside blocks:
// detector delays, transient weighting, band-pass detectors, separate channels, longer RMS
// and hold windows, all set before the set-up. The copies that come into
// use find their states, windows and delay lines made at set-up: nothing allocates.
TEST(DynamicEqualizerAllocation, HarmonicCopiesWithEveryDetectorStepComeAndGoWithoutAllocating) {
  DynamicStageOwner owner;
  for (int i = 0; i < 5; ++i) {
    auto& band = *owner.eq.GetBands()[i];
    ApplyHarmonics(band, {true, 0, 0.9, 1}, i);
    for (auto& on : band.harmonicSwitches) on = true;
    band.dynamics.DetectorDelay = 0.001 * (i + 1);
    band.dynamics.Transient = 0.5;
    band.dynamics.BandPassEnabled = i % 2 == 0;
    band.dynamics.LinkChannels = 0.4;
    band.dynamics.RMSLength = 0.004 + 0.001 * i;
    band.dynamics.PeakHold = 0.006;
    band.dynamics.Depth = -6;
    band.TakeProcessingCopies();
  }
  owner.eq.Setup(2, 48000);  // as a set-up with these bands
  constexpr int kBlock = 128;
  std::vector<float> l(kBlock), r(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    l[i] = static_cast<float>(0.7 * std::sin(0.07 * i));
    r[i] = static_cast<float>(0.4 * std::sin(0.13 * i));
  }
  float* io[] = {l.data(), r.data()};
  owner.eq.needsInitialize = true;
  owner.Block(io, io, kBlock);
  const int fewest = owner.eq.filterCount;
  int most = 0;
  Counting counting;
  for (int k = 0; k < 24; ++k) {
    const int copies = (k / 4) % 2 ? 16 : 0;
    for (int i = 0; i < 5; ++i) owner.eq.GetBands()[i]->harmonicsMaxCount = copies;
    owner.eq.needsInitialize = true;
    owner.Block(io, io, kBlock);
    most = std::max<int>(most, owner.eq.filterCount);
  }
  EXPECT_EQ(counting.Stop(), 0);
  EXPECT_EQ(fewest, 5);
  EXPECT_EQ(most, 5 * 17);
  for (float x : l) ASSERT_TRUE(std::isfinite(x));
}

// What one channel state of the dynamic equaliser reserves stays within what its own
// structures hold at their largest, worked out from the equaliser's limits: for each of the
// most filters (five bands, each its own filter and 16 harmonic copies) a follower state, a
// bank state and a detector band state with room for the most sections a band shape builds
// (64: the power of two at or above 2 x (9 + 10)), detector high- and low-pass states, the
// follower's RMS window and hold rings (values and queue) for the longest the bands ask
// for, the transient detector's two windows of 10 ms and a detector delay line for the
// longest detector delay, each ring the power of two at or above its length; and the
// side-chain scratch of a 1024-sample block. With the bands' own defaults (2 ms windows,
// no detector delay: about 0.9 MB a channel at 48 kHz) and with long windows and delays,
// at 48 and 96 kHz, counted in bytes asked of the allocator, 2 % allowed for list headers.
// Blocks of the most filters then run on the state without allocating.
TEST(DynamicEqualizerAllocation, AChannelStateReservesNoMoreThanTheMostFiltersHold) {
  if (!GLARVEX_COUNT_MALLOC) GTEST_SKIP() << "malloc is not counted in this build";
  struct Case {
    double rate, rms, hold, delay;  // seconds
  };
  const Case cases[] = {{48000, 0.002, 0.002, 0}, {96000, 0.002, 0.002, 0}, {48000, 0.05, 0.02, 0.01},
                        {96000, 0.3, 0.1, 0.25}};
  auto atOrAbove = [](long long n) {
    long long p = 1;
    while (p < n) p *= 2;
    return p;
  };
  constexpr long long kSlots = 5 * 17, kSectionRoom = 64;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rate << " Hz, RMS " << k.rms << " s, hold " << k.hold << " s, delay "
                                    << k.delay << " s");
    MModule module;
    MDynamicEqProcessor eq;
    eq.Create(module, 5, 0);
    DynamicBands(eq);
    for (int i = 0; i < 5; ++i) {
      auto& band = *eq.GetBands()[i];
      band.harmonicsMaxCount = 16;
      for (auto& on : band.harmonicSwitches) on = true;
      band.dynamics.Transient = 0.5;
      band.dynamics.LinkChannels = 0;
      // One band asks for the longest of each; the others for less.
      band.dynamics.RMSLength = i == 1 ? k.rms : 0.001;
      band.dynamics.PeakHold = i == 2 ? k.hold : 0.001;
      band.dynamics.DetectorDelay = i == 3 ? k.delay : k.delay / 2;
      band.TakeProcessingCopies();
    }
    eq.Setup(2, k.rate);
    eq.Initialize();
    ASSERT_EQ(eq.filterCount, kSlots);
    const long long rms = atOrAbove(static_cast<long long>(k.rms * k.rate)) * sizeof(float);
    const long long hold =
        atOrAbove(static_cast<long long>(std::lround(k.hold * k.rate)) + 1) * (sizeof(float) + sizeof(int32_t));
    const long long transient = 2 * atOrAbove(static_cast<long long>(0.01 * k.rate)) * sizeof(float);
    const long long delay = k.delay > 0 ? atOrAbove(static_cast<long long>(k.delay * k.rate) + 1) * sizeof(float) : 0;
    const long long objects = sizeof(MDynamicEqProcessor::MDynamicsProcessorState) + sizeof(MFilterBank::State) +
                              2 * sizeof(MFilterState) + 3 * sizeof(void*);
    const long long perSlot = objects + 2 * kSectionRoom * sizeof(MFilterState) + rms + hold + transient + delay;
    const long long bound = (kSlots * perSlot + 1024 * static_cast<long long>(sizeof(float))) * 102 / 100;
    MDynamicEqProcessor::State states[2];
    long long reserved;
    {
      Counting counting;
      eq.InitializeState(states[0]);
      reserved = counting.Bytes();
    }
    // The window rooms are fresh pages from the system, beside the allocator: their sizes.
    auto roomBytes = [](const MDynamicEqProcessor::State::WindowRoom& room, int perSlot) {
      return static_cast<long long>(room.slots) * perSlot * room.stride * static_cast<long long>(sizeof(float));
    };
    reserved += roomBytes(states[0].rmsRoom, 1) + roomBytes(states[0].transientRoom, 2);
    eq.InitializeState(states[1]);
    EXPECT_LE(reserved, bound);
    // The bound is not slack: the state takes most of it.
    EXPECT_GE(reserved, bound * 6 / 10);
    for (auto& state : states) eq.ResetState(state);
    std::vector<float> left(1024), right(1024);
    for (int i = 0; i < 1024; ++i) {
      left[i] = static_cast<float>(0.8 * std::sin(i * 0.05));
      right[i] = static_cast<float>(0.3 * std::sin(i * 0.11));
    }
    float* channels[2] = {left.data(), right.data()};
    Counting counting;
    for (int count : {1024, 256, 1, 1000}) eq.ProcessSamples(states, channels, nullptr, channels, count, 2);
    EXPECT_EQ(counting.Stop(), 0);
  }
}

#include "kernel/MEventProcessor.h"

namespace {

// One editor setting of a band's detector lengths and gain shape: RMS length, hold and
// detector delay in seconds, the gain shape's point count.
struct LengthSetting {
  double rms, hold, delay;
  int points;
};

// A gain shape of `points` points from (0, 0) to (1, 1), bent up and down.
void ShapeOf(MEnvelope& shape, int points) {
  std::vector<MEnvelopeItem> items;
  for (int k = 0; k < points; ++k) {
    const double x = points > 1 ? static_cast<double>(k) / (points - 1) : 0.0;
    items.emplace_back(x, std::clamp(x + (k % 2 ? 0.15 : -0.1), 0.0, 1.0), 0.3);
  }
  if (points > 1) items.back().y = 1;
  shape.AssignPoints(items.data(), points);
  shape.AdvanceChangeStamp();
}

void ApplyLengths(MDynamicEqProcessor::BandPoint& band, const LengthSetting& s) {
  band.dynamics.RMSLength = s.rms;
  band.dynamics.PeakHold = s.hold;
  band.dynamics.DetectorDelay = s.delay;
  ShapeOf(band.dynamics.GainShape, s.points);
}

// Lets an editor thread change settings only while the block thread waits between two
// blocks, as edits under the owner's processing lock would, without the block thread taking
// a lock: it raises the gate and spins until the editor has been through. Spinning only
// yields: it allocates nothing.
class EditGate {
 public:
  // [block thread]
  void LetEdit() {
    m_State.store(1, std::memory_order_release);
    while (m_State.load(std::memory_order_acquire) != 2) std::this_thread::yield();
    m_State.store(0, std::memory_order_release);
  }
  // [editor thread] Runs edit when the block thread waits; answers whether it did.
  template <class F>
  bool TryEdit(F&& edit) {
    if (m_State.load(std::memory_order_acquire) != 1) return false;
    edit();
    m_State.store(2, std::memory_order_release);
    return true;
  }

 private:
  std::atomic<int> m_State{0};
};

}  // namespace

// A band's gain shape is compiled once for the band and its harmonic copies: the room a
// longer shape takes at set-up grows with the bands, not with the 17 filter slots of each.
// The set-up of five bands with shapes of 2 and of 34 points, in bytes asked of the
// allocator: 32 points more in each band cost at most three times what one shape's lists
// hold for them (the copy's and the spares' pointers, a spare point and the compiled point,
// two compiled segments; the lists grow in steps and the count keeps the blocks they left),
// five times. One shape per filter slot asks for some fifteen times that.
TEST(DynamicEqualizerAllocation, LongerGainShapesTakeRoomOncePerBand) {
  if (!GLARVEX_COUNT_MALLOC) GTEST_SKIP() << "malloc is not counted in this build";
  constexpr int kBands = 5, kMorePoints = 32;
  auto setUpBytes = [&](int points) {
    MModule module;
    MDynamicEqProcessor eq;
    eq.Create(module, kBands, 0);
    for (int b = 0; b < kBands; ++b) ShapeOf(eq.GetBands()[b]->dynamics.GainShape, points);
    Counting counting;
    eq.Setup(2, 48000);
    return counting.Bytes();
  };
  const long long perPoint = static_cast<long long>(2 * sizeof(void*) + 2 * sizeof(MEnvelopeItem) +
                                                    2 * sizeof(MEnvelopeComputer::Item));
  const long long more = setUpBytes(2 + kMorePoints) - setUpBytes(2);
  EXPECT_GT(more, 0);
  EXPECT_LE(more, 3 * kBands * kMorePoints * perPoint);
}

// The followers' RMS windows of every filter slot (five bands, 17 slots each) run in one
// room a channel state keeps; the set-up sizes them without writing them, also where the
// heap hands out memory it served before (a zeroing allocation would write the whole
// room there). Once a band runs, only the pages of its windows are written.
TEST(DynamicEqualizerAllocation, WindowRoomTakesPagesOnlyWhereWindowsRun) {
  // Memory the heap takes back and serves again: the room's size is below the allocator's
  // threshold for fresh pages once a block of a megabyte went back to it.
  for (int k = 0; k < 2; ++k) {
    char* volatile block = static_cast<char*>(std::malloc(1 << 20));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 1 << 20);
    std::free(block);
  }
  MModule module;
  MDynamicEqProcessor eq;
  eq.Create(module, 5, 0);
  for (int i = 0; i < 5; ++i) {
    auto& band = *eq.GetBands()[i];
    band.enabled = i == 1;
    band.type = MDynamicEqProcessorFilters::FilterType::Peak;
    band.x = 3;
    band.y = 3;
    band.dynamics.Depth = -8;
    band.dynamics.RMSLength = 0.005;  // 240 samples: a room of some 20 pages a channel
    band.harmonicsMaxCount = 0;
    band.TakeProcessingCopies();
  }
  eq.Setup(2, 48000);
  MDynamicEqProcessor::State channels[2];
  for (auto& state : channels) eq.InitializeState(state);
  const MDynamicEqProcessor::State::WindowRoom& room = channels[0].rmsRoom;
  ASSERT_NE(room.values, nullptr);
  const float* begin = room.values.get();
  const float* end = begin + static_cast<size_t>(room.slots) * static_cast<size_t>(room.stride);
  const int pages = static_cast<int>((end - begin) * sizeof(float) / static_cast<size_t>(sysconf(_SC_PAGESIZE)));
  ASSERT_GE(pages, 8);
  EXPECT_EQ(ResidentPages(begin, end), 0) << "of " << pages;

  eq.Initialize();
  ASSERT_EQ(eq.filterCount, 1);
  for (auto& state : channels) eq.PrepareState(state);
  MDynamicEqProcessor::State* states[2] = {&channels[0], &channels[1]};
  std::vector<float> l(256), r(256);
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < 256; ++i) l[i] = r[i] = static_cast<float>(0.8 * std::sin(0.05 * (256 * k + i)));
    float* io[2] = {l.data(), r.data()};
    eq.ProcessSamples(states, io, nullptr, io, 256, 2);
  }
  for (float x : l) ASSERT_TRUE(std::isfinite(x));
  const int written = ResidentPages(begin, end);
  EXPECT_GE(written, 1);
  EXPECT_LE(written, 2) << "of " << pages;
}

// A second thread moves the bands' RMS length, hold, detector delay and gain shape across
// their ranges (up to the parameters' second, shapes up to 40 points; every other change
// asks for more than any before) and, as the main
// thread, runs the queued events, while the audio thread renders 200 blocks, rebuilding when
// flagged: what asks for more than the room runs within it until the main thread's longer
// storage arrives at a rebuild, so the audio thread allocates nothing. With the editor
// stopped and the last settings in place, once the storage for them arrived, the stage
// sounds like a fresh one set up with those settings.
TEST(DynamicEqualizerAllocation, LongerWindowsLinesAndGainShapesArriveFromTheMainThread) {
  GlobalStateUp globals;
  const LengthSetting settings[] = {
      {0.0005, 0.001, 0, 2},  {0.01, 0.05, 0.004, 5}, {0.1, 0.3, 0.1, 12}, {1.0, 0.002, 0.6, 3},
      {0.002, 1.0, 0.02, 40}, {0.5, 0.01, 1.0, 7},    {0.05, 0.2, 0.3, 24}, {0.003, 0.004, 0.001, 2},
  };
  const int finalSetting[5] = {6, 2, 5, 1, 3};
  auto last = [&](DynamicStageOwner& o) {
    for (int i = 0; i < 5; ++i) ApplyLengths(*o.eq.GetBands()[i], settings[finalSetting[i]]);
    o.eq.needsInitialize = true;
  };
  auto shapes = [](DynamicStageOwner& o) {
    for (int i = 0; i < 5; ++i) {
      auto& d = o.eq.GetBands()[i]->dynamics;
      d.GainShapeEnabled = i != 3;
      d.GainShapeShift = i == 2 ? 0.1 : 0.0;  // one shape through the shifted copy
      d.DetectorDelay = 0;
    }
  };
  DynamicStageOwner moved, fresh;
  shapes(moved);
  moved.eq.Setup(2, 48000);  // as set up with gain shapes and no detector delay
  const MDynamicEqProcessor::Room start = moved.eq.GetRoom();
  constexpr int kBlock = 128;
  std::mt19937 noise(9);
  std::uniform_real_distribution<float> sample(-0.8f, 0.8f);
  std::vector<float> l(kBlock), r(kBlock), a0(kBlock), a1(kBlock), b0(kBlock), b1(kBlock);
  float* in[] = {l.data(), r.data()};
  float* a[] = {a0.data(), a1.data()};
  float* b[] = {b0.data(), b1.data()};
  auto fill = [&] {
    for (float& x : l) x = sample(noise);
    for (float& x : r) x = 0.5f * sample(noise);
  };
  moved.eq.needsInitialize = true;
  fill();
  moved.Block(in, a, kBlock);

  std::atomic<bool> stop{false};
  EditGate gate;
  std::atomic<int> edits{0};
  std::thread editor([&] {
    std::mt19937 pick(4);
    while (!stop.load(std::memory_order_relaxed)) {
      gate.TryEdit([&] {
        const int n = edits.fetch_add(1, std::memory_order_relaxed);
        if (n % 2 == 0) {
          // Every other round one of the dynamic bands asks for more than any before, up
          // to the top of each range in the last round, so the blocks after it run beyond
          // the room until the storage arrives.
          const double step = (n / 2 + 1) / 25.0;
          ApplyLengths(*moved.eq.GetBands()[(n / 2) % 3], {step, step, step, 2 + (n / 2) * 38 / 24});
        } else {
          ApplyLengths(*moved.eq.GetBands()[pick() % 5], settings[pick() % 8]);
        }
        moved.eq.needsInitialize = true;
      });
      MEventProcessor::Global.ExecuteEvents();  // the main thread: builds and frees storage
      std::this_thread::yield();
    }
  });
  long allocations;
  bool finite = true;
  {
    Counting counting;  // this thread only
    for (int k = 0; k < 200; ++k) {
      if (k % 4 == 0) gate.LetEdit();
      fill();
      moved.Block(in, a, kBlock);
      for (float x : a0) finite = finite && std::isfinite(x);
    }
    allocations = counting.Stop();
  }
  stop = true;
  editor.join();
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(finite);
  EXPECT_EQ(edits.load(), 50);
  // Longer storage did arrive inside the run.
  const MDynamicEqProcessor::Room grown = moved.eq.GetRoom();
  EXPECT_GT(grown.rmsLength, start.rmsLength);
  EXPECT_GT(grown.detectorDelay, start.detectorDelay);
  EXPECT_GT(grown.gainShapePoints, start.gainShapePoints);

  // The last settings, and the blocks until the storage for them arrived.
  last(moved);
  shapes(fresh);
  last(fresh);
  fresh.eq.Setup(2, 48000);
  for (int k = 0; k < 20 && !moved.eq.GetRoom().Holds(moved.eq.WantedRoom()); ++k) {
    MEventProcessor::Global.ExecuteEvents();
    fill();
    moved.Block(in, a, kBlock);
  }
  ASSERT_TRUE(moved.eq.GetRoom().Holds(moved.eq.WantedRoom()));
  // From rest, both rebuilt from the bands' own gains.
  for (DynamicStageOwner* o : {&moved, &fresh}) {
    o->eq.ownState.Reset(o->eq, 2);
    o->eq.needsInitialize = true;
  }
  for (int k = 0; k < 30; ++k) {
    fill();
    moved.Block(in, a, kBlock);
    fresh.Block(in, b, kBlock);
    ASSERT_EQ(a0, b0) << k;
    ASSERT_EQ(a1, b1) << k;
  }
  EXPECT_EQ(moved.eq.filterCount, fresh.eq.filterCount);
  // The bands run their full lengths: the followers' windows are those of the settings.
  for (int i = 0; i < moved.eq.filterCount; ++i) {
    if (!moved.eq.filters[i]->dynamic) continue;
    EXPECT_EQ(moved.eq.processors[i]->m_RMSLength, fresh.eq.processors[i]->m_RMSLength) << i;
    EXPECT_EQ(moved.eq.processors[i]->m_HoldLength, fresh.eq.processors[i]->m_HoldLength) << i;
  }
}
