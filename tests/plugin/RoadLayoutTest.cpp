// The fields a block of the road reads or writes lie on a few cache lines: a grid runs
// dozens of modules a block, and each line a module's block touches beyond its own state
// is a first-level miss once the modules have run through the cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <set>

#include "RoadFixture.h"
#include "params/MParameterGain.h"
#include "plugin/MAudioPluginModular.h"

namespace {

struct Field {
  const char* name;
  const void* at;
  size_t size;
};

// The cache lines of 64 bytes the fields lie on, however the object is placed.
int LinesTouched(std::initializer_list<Field> fields) {
  std::set<uintptr_t> lines;
  for (const Field& f : fields) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(f.at);
    for (uintptr_t a = first / 64; a <= (first + f.size - 1) / 64; ++a) lines.insert(a);
  }
  return static_cast<int>(lines.size());
}

#define FIELD(object, member) Field{#member, &(object).member, sizeof((object).member)}

TEST(RoadLayout, TheEnginesPerBlockFieldsTakeEightLines) {
  road_test::PassThrough p;
  // The road, the sub-blocks and the modulation plan, with the features they read.
  EXPECT_EQ(LinesTouched({FIELD(p, m_Switches), FIELD(p, m_LastBypass), FIELD(p, m_Offline), FIELD(p, m_AGCInEffect),
                          FIELD(p, m_LimiterInEffect), FIELD(p, m_LFOsEnabled), FIELD(p, m_Features.m_SleepOnSilence),
                          FIELD(p, m_Features.m_OversamplingFactor), FIELD(p, m_Features.m_GainReport1),
                          FIELD(p, m_Features.m_GainReport2), FIELD(p, m_AnyLFOProcessing),
                          FIELD(p, m_AnyMultiParameterProcessing), FIELD(p, m_ModulationRunKept),
                          FIELD(p, m_LFOsTakeInput), FIELD(p, m_MultiParameterPreProcessing),
                          FIELD(p, m_MultiParameterMeters), FIELD(p, m_SteadyFrames), FIELD(p, m_BypassFade),
                          FIELD(p, m_LatencyCountdown), FIELD(p, m_FullChannels), FIELD(p, m_ProcessingChannels),
                          FIELD(p, m_EffectiveChannelMode),
                          FIELD(p, m_AppliedOversamplingFactor), FIELD(p, m_MaxBlockSize),
                          FIELD(p, m_PreviousBlockLength), FIELD(p, m_SubBlockStep), FIELD(p, m_ShortStep),
                          FIELD(p, m_SubBlockOffset), FIELD(p, m_RoadFrames), FIELD(p, m_SamplesSinceStamp),
                          FIELD(p, m_StampInterval), FIELD(p, m_HostPieceOffset), FIELD(p, m_HostBlockRest),
                          FIELD(p, m_Bypass), FIELD(p, m_Processing), FIELD(p, m_Parent), FIELD(p, m_HostSampleRate),
                          FIELD(p, m_LastTransportPosition), FIELD(p, m_RoadScratch), FIELD(p, m_Arp),
                          FIELD(p, m_CustomData)}),
            4);
  // The base's: MIDI queue, bus layout, flags, meter ballistics and rate.
  EXPECT_EQ(LinesTouched({FIELD(p, m_MIDIEvents), FIELD(p, m_MIDIEventCount), FIELD(p, m_ChannelsPerBus),
                          FIELD(p, m_InputBusCount), FIELD(p, m_OutputBusCount), FIELD(p, m_MainChannels),
                          FIELD(p, m_LayoutFlags), FIELD(p, m_RequestFlags), FIELD(p, m_Asleep),
                          FIELD(p, m_MeterRelease), FIELD(p, m_MeterAttack), FIELD(p, m_SampleRate)}),
            2);
  // The two locks every block tries, with the shared record's pointer; the transport.
  EXPECT_EQ(LinesTouched({Field{"busy", &p.GetBusyLock(), sizeof(MLock)},
                          Field{"processing", &p.GetProcessingLock(), sizeof(MLock)},
                          FIELD(p, m_SharedProcessing)}),
            1);
  EXPECT_EQ(LinesTouched({FIELD(p, m_MIDIState)}), 1);
}

TEST(RoadLayout, AGridProcessorsBlockTakesSixLines) {
  MAudioPluginModular::Processor proc;
  // References, counts and peak records.
  EXPECT_EQ(LinesTouched({FIELD(proc, m_Owner), FIELD(proc, m_SubPlugin), FIELD(proc, m_Compensation),
                          FIELD(proc, m_PeakSource), FIELD(proc, m_InputCount), FIELD(proc, m_OutputCount),
                          FIELD(proc, m_InputBuses), FIELD(proc, m_OutputBuses), FIELD(proc, m_Stride),
                          FIELD(proc, m_InputPeakChannels), FIELD(proc, m_OutputPeakChannels),
                          FIELD(proc, m_PeakFromInput), FIELD(proc, m_InputPeakPiece),
                          FIELD(proc, m_OutputPeakPiece), FIELD(proc, m_InputPeaks), FIELD(proc, m_OutputPeaks)}),
            2);
  // With the pointer lists and the host channel pairs of a stereo module with a side chain
  // (four input pointers, two output pointers, two host pairs each way): each list's header
  // and the entries read.
  auto list = [](const auto& l, size_t bytes) { return Field{"list", &l, 16 + bytes}; };
  EXPECT_EQ(LinesTouched({FIELD(proc, m_Owner), FIELD(proc, m_OutputPeaks), list(proc.m_HostInputs, 16),
                          list(proc.m_HostOutputs, 16), list(proc.m_InputPointers, 32), list(proc.m_OutputPointers, 16)}),
            6);
}

// A slot meter's update clamps to the range and writes the edited and processing values:
// the range, the number and the processing value with its pointer lie in 64 bytes in a row
// (one or two lines however the parameter is placed).
template <class P>
void ExpectMeterFieldsInARow(P& meter) {
  const char* first = reinterpret_cast<const char*>(&meter.m_Value.m_Minimum);
  const char* end = reinterpret_cast<const char*>(&meter.m_ProcessingPointer + 1);
  EXPECT_EQ(end - first, 64);
  for (const void* field : {static_cast<const void*>(&meter.m_Value.m_Maximum), static_cast<const void*>(&meter.m_Value.m_Storage),
                            static_cast<const void*>(&meter.m_Processing)}) {
    EXPECT_GE(static_cast<const char*>(field), first);
    EXPECT_LT(static_cast<const char*>(field), end);
  }
}

TEST(RoadLayout, AMetersUpdateReadsSixtyFourBytesInARow) {
  MParameterVolumeSqrT<MValueVolumeSqr> level;
  MParameterGainT<MValueGainCO> decibels;
  ExpectMeterFieldsInARow(level);
  ExpectMeterFieldsInARow(decibels);
}

}  // namespace
