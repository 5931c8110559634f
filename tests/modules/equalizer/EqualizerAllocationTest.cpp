// The equalisers on the audio thread: once every channel's state of the static equaliser was
// prepared at set-up, following the filter count up and down (band changes rebuilt on the
// main thread) allocates nothing while blocks run; the dynamic equaliser rebuilds its filters
// without allocating when the counts did not grow.
// This binary replaces the global allocation functions with counting ones (outside the
// address-sanitizer build also malloc and its relatives, which the lists use).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "kernel/MModule.h"
#include "modules/equalizer/MEqualizerProcessor.h"

#include "support/CountingAllocator.h"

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
  eq.Initialize();  // the first build grows every list
  t_Armed = false;
  EXPECT_GT(t_Allocations, 0);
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
