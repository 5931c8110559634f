// The audio path allocates nothing after set-up: this binary replaces the global operator
// new (and, outside the address-sanitizer build, malloc and its relatives) with counting
// versions and runs many host blocks through the host entry, with notes, pedals,
// controllers, automation, MIDI output, blocks longer than the maximum block and bypass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "RoadFixture.h"
#include "dsp/MAudioOversampling.h"
#include "params/MParameterBool.h"
#include "plugin/MAudioPluginProcessing.h"

#include "support/CountingAllocator.h"

namespace {
using namespace road_test;


TEST(RoadAllocation, CounterSeesAllocations) {
  Counting counting;
  auto* p = new int(3);
  std::vector<float> v(100);
  delete p;
  EXPECT_GE(counting.Stop(), 2);
}

// The same with the oversampler on at 2x, with its IIR and its FFT filters: their states
// are readied by the set-up.
TEST(RoadAllocation, ManyBlocksAfterSetUpAllocateNothing) {
  struct Case {
    int factor;
    bool linearPhase;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}, Case{2, false}}) {
    SCOPED_TRACE(c.factor * 10 + c.linearPhase);
    const int factor = c.factor;
    Road road;
    PassThrough& p = *road.plugin;
    p.m_Logging = false;
    p.m_Echo = true;
    p.m_Features.m_GainReport1 = true;
    p.m_Switches.m_SleepOnSilence = 0;
    p.SetOversamplingFactor(factor);
    p.m_HQOversampling->SetParameterEdited(c.linearPhase ? 1.0 : 0.0);
    road.host.Setup(false);  // again, now that the module reports gain
    ASSERT_EQ(p.m_AppliedOversamplingFactor, factor);
    if (factor > 1) {
      ASSERT_EQ(p.m_Processing->m_Oversampler->IsLinearPhase(), c.linearPhase);
    }
    road.host.m_Transport.m_Tempo = 120;
    road.host.m_Transport.m_PositionInBeats = 0;
    road.host.m_ReportedLatency = 256;
    // Host buffers of the longest block, made before counting starts.
    const int sizes[] = {64, 1024, 3000, 1, 511};
    std::vector<float> in0(3000), in1(3000), out0(3000), out1(3000);
    for (int i = 0; i < 3000; ++i) in0[i] = in1[i] = 0.1f * float(i % 7);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    int processed = 0;
    long counted;
    {
      Counting counting;
      for (int block = 0; block < 400; ++block) {
        const int n = sizes[block % 5];
        char note[4] = {char(block % 2 ? 0x80 : 0x90), char(36 + block % 48), 100, 0};
        char pedal[4] = {char(0xB0 | (block % 16)), 64, char(block % 3 ? 0 : 127), 0};
        char sostenuto[4] = {char(0xB0), 66, char(block % 4 ? 0 : 127), 0};
        char bend[4] = {char(0xE3), 0, 0x50, 0};
        p.ScheduleMIDIEvent(n / 2, note);
        p.ScheduleMIDIEvent(0, pedal);
        p.ScheduleMIDIEvent(n - 1, sostenuto);
        p.ScheduleMIDIEvent(n / 3, bend);
        if (block % 10 == 0) p.ScheduleAutomationEvent(n / 2 + 1, 0, 0.1 * (block % 9));
        if (block == 200) p.SetBypass(1);
        if (block == 300) p.SetBypass(0);
        road.host.m_Transport.m_PositionInBeats += n * 120.0 / (60.0 * 48000);
        road.host.ProcessAudio(ins, outs, n);
        processed += n;
      }
      char panic[4] = {char(0xB0), 123, 0, 0};
      p.ScheduleMIDIEvent(0, panic);
      // Oversampling shifts the events by half its latency: a few blocks more let the panic
      // come due.
      for (int i = 0; i < 8; ++i) road.host.ProcessAudio(ins, outs, 64);
      counted = counting.Stop();
    }
    EXPECT_EQ(counted, 0) << "allocations on the audio path over " << processed << " samples";
    EXPECT_GT(road.host.m_Sent.size(), 100u) << "notes went out";
    EXPECT_EQ(p.GetTotalNoteCount(), 0);
  }
}

// Blocks in which every parameter of a module changes, some with more points than a
// state holds on its own: states and long point blocks are lent and given back without
// allocating.
TEST(RoadAllocation, BusyAutomationBlocksAllocateNothing) {
  ManyRoad road;
  ManyParameters& p = *road.plugin;
  const std::vector<BusyPoint> first = BusyBlock(0.2), second = BusyBlock(0.1);
  std::vector<int> indices;
  for (int i = 0; i < ManyParameters::kCount; ++i) indices.push_back(p.IndexOf(i));
  road.Run(1024);  // the host buffers reach their size
  long counted;
  {
    Counting counting;
    for (int block = 0; block < 20; ++block) {
      for (const BusyPoint& b : block % 2 ? second : first)
        p.ScheduleAutomationEvent(b.offset, indices[static_cast<size_t>(b.parameter)], b.value);
      road.Run(1024);
    }
    counted = counting.Stop();
  }
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(p.GetPendingAutomationCount(), 0);
  // The last block's points all came due: each parameter holds its last value.
  std::vector<double> last(ManyParameters::kCount);
  for (const BusyPoint& b : second) last[static_cast<size_t>(b.parameter)] = b.value;
  for (int i = 0; i < ManyParameters::kCount; ++i) EXPECT_DOUBLE_EQ(p.m_Further[i].m_Processing, last[static_cast<size_t>(i)]) << i;
}

// Thousands of states come from a few allocator blocks (each of which costs at least the
// page its header lands on), and the block after the reservation still allocates nothing.
TEST(RoadAllocation, StatesForManyEntriesTakeAFewBlocks) {
  ManyRoad road;
  ManyParameters& p = *road.plugin;
  road.Run(1024);
  long counted;
  {
    Counting counting;
    p.ReserveAutomationStates(p.GetRegistryCount() + 4000);
    counted = counting.Stop();
  }
  EXPECT_LE(counted, 8);
  const std::vector<BusyPoint> busy = BusyBlock(0.3);
  {
    Counting counting;
    for (const BusyPoint& b : busy) p.ScheduleAutomationEvent(b.offset, p.IndexOf(b.parameter), b.value);
    road.Run(1024);
    counted = counting.Stop();
  }
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(p.GetPendingAutomationCount(), 0);
}

// A registry rebuild hooks each entry into three events of its parameter (edited, touch,
// start automation), which the entry keeps in place: the entries take no allocation each.
TEST(RoadAllocation, RegistryRebuildTakesNoBlockForEachEntry) {
  ManyRoad road;
  ManyParameters& p = *road.plugin;
  const int entries = p.GetRegistryCount();
  ASSERT_GE(entries, ManyParameters::kCount);
  long counted;
  {
    Counting counting;
    p.ClearParameters();
    p.InitializeParameters(1);
    counted = counting.Stop();
  }
  ASSERT_EQ(p.GetRegistryCount(), entries);
  for (int i = 0; i < entries; ++i) EXPECT_EQ(p.GetAutomaton(i)->GetEventCount(), 3) << i;
  // Some 30 blocks for the registry's own storage. The blocks from malloc are not counted
  // in the sanitizer builds.
  if (GLARVEX_COUNT_MALLOC) {
    EXPECT_LT(counted, entries / 2);
  }
}

}  // namespace
