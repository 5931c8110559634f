// AAX processing through the exported callback, with contexts laid out as a host lays them
// out: the input table of the main input and the side-chain, the host's transport, MIDI in
// both directions, several instances in one call, and blocks that neither allocate nor wait.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AAXProbe.h"
#include "hosts/aax/MAudioPluginAAXAdapter.h"
#include "kernel/MEventProcessor.h"
#include "platform/appkit/Alert.h"
#include "support/CountingAllocator.h"

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

constexpr int kFrames = 64;

// One instance's context and everything it points to. The host's input array holds
// exactly the entries given (on the heap of its own, so a read past it is caught), channel
// i filled with i + 1.
struct HostContext {
  HostContext(MAudioPluginAAXAdapter& adapter, int inputEntries, int outputChannels = 2) {
    adapter.ResetFieldData(MAudioPluginAAXAdapter::kPrivateDataField, &m_Private, sizeof m_Private);
    for (int i = 0; i < inputEntries; ++i) m_InputBuffers.emplace_back(kFrames, float(i + 1));
    for (int i = 0; i < outputChannels; ++i) m_OutputBuffers.emplace_back(kFrames, -1.0f);
    if (inputEntries > 0) {
      m_InputArray = std::make_unique<float*[]>(inputEntries);
      for (int i = 0; i < inputEntries; ++i) m_InputArray[i] = m_InputBuffers[i].data();
    }
    m_OutputArray = std::make_unique<float*[]>(outputChannels);
    for (int i = 0; i < outputChannels; ++i) m_OutputArray[i] = m_OutputBuffers[i].data();
    m_Context.m_Inputs = m_InputArray.get();
    m_Context.m_Outputs = m_OutputArray.get();
    m_Context.m_BufferLength = &m_Length;
    m_Context.m_Adapter = &m_Private;
    m_Context.m_MIDIInput = &m_MIDIIn;
    m_Context.m_MIDIOutput = &m_MIDIOut;
  }
  // The side-chain's first channel at index first, with entries channels given from there.
  void SideChain(int first, int entries) {
    m_SideChainIndex = first;
    m_SideChainEntries = entries;
    m_Context.m_SideChain = &m_SideChainIndex;
    m_Context.m_SideChainChannels = &m_SideChainEntries;
  }
  void Run() {
    MAAXContext* contexts[] = {&m_Context};
    MAAXProcessCallback(contexts, contexts + 1);
  }

  MAudioPluginAAXAdapter* m_Private = nullptr;
  int32_t m_Length = kFrames;
  int32_t m_SideChainIndex = 0;
  int32_t m_SideChainEntries = 0;
  std::vector<std::vector<float>> m_InputBuffers, m_OutputBuffers;
  std::unique_ptr<float*[]> m_InputArray, m_OutputArray;
  AAX_IMIDINode m_MIDIIn, m_MIDIOut;
  MAAXContext m_Context{};
};

class AAXProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ProbeRecipe = AAXProbeRecipe();
    m_PreviousAlert = PlatformSetAlertHook(&QuietAlert);
  }
  void TearDown() override {
    for (MAudioPluginAAXAdapter* adapter : m_Adapters) adapter->Release();
    MEventProcessor::Global.ExecuteEvents();
    PlatformSetAlertHook(m_PreviousAlert);
  }
  // A stereo instance initialised by its own controller.
  MAudioPluginAAXAdapter& Make() {
    auto* adapter = dynamic_cast<MAudioPluginAAXAdapter*>(MAAXDispatchCreateInstance("Glarvex", ""));
    EXPECT_NE(adapter, nullptr);
    m_Controllers.push_back(std::make_unique<AAX_IController>());
    m_Adapters.push_back(adapter);
    EXPECT_EQ(adapter->Initialize(m_Controllers.back().get()), AAX_SUCCESS);
    return *adapter;
  }
  static AAXProbe& Probe(MAudioPluginAAXAdapter& adapter) { return *static_cast<AAXProbe*>(adapter.GetPlugin()); }
  AAX_VTransport& Transport(size_t instance = 0) { return m_Controllers[instance]->m_Transport; }

  std::vector<std::unique_ptr<AAX_IController>> m_Controllers;
  std::vector<MAudioPluginAAXAdapter*> m_Adapters;
  PlatformAlertHook m_PreviousAlert = nullptr;
};

// ---- The input table ----------------------------------------------------------------------------

// What the plug-in finds in its input slots (bus 0, then the side-chain bus), as the
// first sample of each (host channel i holds i + 1; 0 is silence; the main input passes
// through to the outputs).
TEST_F(AAXProcess, InputTableHoldsTheMainInputAndTheSideChainWithinTheHostsEntries) {
  struct Case {
    const char* m_Name;
    int m_Busses;
    int m_Entries;        // the host's input array; -1: none
    int m_SideChain;      // index; -1: no side-chain field
    int m_SideChainGiven;  // entries from the index on
    std::vector<float> m_Seen;
  };
  const float none = std::nanf("");
  const Case cases[] = {
      {"one bus ignores a side-chain", 1, 4, 2, 2, {1, 2, none, none}},
      {"side-chain at index 2", 2, 4, 2, 2, {1, 2, 3, 4}},
      {"side-chain stated empty", 2, 4, 2, 0, {1, 2, 0, 0}},
      {"array of the main input only", 2, 2, 2, 0, {1, 2, 0, 0}},
      {"no side-chain field", 2, 4, -1, 0, {1, 2, 0, 0}},
      {"no input array", 2, -1, 2, 2, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    ProbeRecipe.m_InputBusses = c.m_Busses;
    MAudioPluginAAXAdapter& adapter = Make();
    ASSERT_EQ(adapter.GetInputChannels(), 2);
    HostContext host(adapter, std::max(c.m_Entries, 0));
    if (c.m_Entries < 0) host.m_Context.m_Inputs = nullptr;
    if (c.m_SideChain >= 0) host.SideChain(c.m_SideChain, c.m_SideChainGiven);
    host.Run();
    const AAXProbe& probe = Probe(adapter);
    ASSERT_GT(probe.m_BlockOrder, 0) << "the block reached the plug-in";
    for (int slot = 0; slot < AAXProbe::kSeenSlots; ++slot) {
      if (std::isnan(c.m_Seen[slot])) EXPECT_TRUE(std::isnan(probe.m_Seen[slot])) << slot;
      else EXPECT_EQ(probe.m_Seen[slot], c.m_Seen[slot]) << slot;
    }
    const float main0 = c.m_Entries > 0 ? 1.0f : 0.0f, main1 = c.m_Entries > 0 ? 2.0f : 0.0f;
    EXPECT_EQ(host.m_OutputBuffers[0][kFrames - 1], main0);
    EXPECT_EQ(host.m_OutputBuffers[1][kFrames - 1], main1);
  }
}

// ---- Transport ----------------------------------------------------------------------------------

TEST_F(AAXProcess, TransportIsReadBeforeEveryBlock) {
  struct Case {
    const char* m_Name;
    int64_t m_Ticks;
    int32_t m_Numerator, m_Denominator;
    bool m_Looping;
    uint32_t m_Failing;
    double m_Position, m_BarStart;
    int32_t m_SeenNumerator, m_SeenDenominator;
    double m_LoopStart, m_LoopEnd;
  };
  const int64_t q = AAX_kTicksPerQuarter;
  const uint32_t tickFails = 1u << AAX_VTransport::kTickPosition;
  const uint32_t meterFails = 1u << AAX_VTransport::kMeter;
  const Case cases[] = {
      {"9.5 in 4/4", 9 * q + q / 2, 4, 4, false, 0, 9.5, 8, 4, 4, -1, -1},
      {"one quarter", q, 4, 4, false, 0, 1.0, 0, 4, 4, -1, -1},
      {"meter 0/4 reads 4/4", 5 * q, 0, 4, false, 0, 5, 4, 4, 4, -1, -1},
      {"meter 3/0 reads 4/4", 5 * q, 3, 0, false, 0, 5, 4, 4, 4, -1, -1},
      {"bars of 7 quarters whatever the unit", 9 * q + q / 2, 7, 8, false, 0, 9.5, 7, 7, 8, -1, -1},
      {"looping", 2 * q, 4, 4, true, 0, 2, 0, 4, 4, 1.5, 6},
      {"position unknown", 9 * q, 3, 4, false, tickFails, -1, -1, 3, 4, -1, -1},
      {"meter unknown", 6 * q, 3, 4, false, meterFails, 6, 4, 4, 4, -1, -1},
  };
  MAudioPluginAAXAdapter& adapter = Make();
  HostContext host(adapter, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    AAX_VTransport& transport = Transport();
    transport.m_Ticks = c.m_Ticks;
    transport.m_Numerator = c.m_Numerator;
    transport.m_Denominator = c.m_Denominator;
    transport.m_Looping = c.m_Looping;
    transport.m_LoopStart = q + q / 2;
    transport.m_LoopEnd = 6 * q;
    transport.m_Failing = c.m_Failing;
    transport.m_Tempo = 96;
    transport.m_SampleLocation = 44100;
    transport.m_Playing = true;
    host.Run();
    const MMIDIState& seen = adapter.m_Transport;
    EXPECT_DOUBLE_EQ(seen.m_PositionInBeats, c.m_Position);
    EXPECT_DOUBLE_EQ(seen.m_BarStartInBeats, c.m_BarStart);
    EXPECT_EQ(seen.m_Numerator, c.m_SeenNumerator);
    EXPECT_EQ(seen.m_Denominator, c.m_SeenDenominator);
    EXPECT_DOUBLE_EQ(seen.m_LoopStart, c.m_LoopStart);
    EXPECT_DOUBLE_EQ(seen.m_LoopEnd, c.m_LoopEnd);
    EXPECT_EQ(seen.m_Tempo, 96);
    EXPECT_EQ(seen.m_SamplePosition, 44100);
    EXPECT_EQ(seen.m_Flags & MMIDIState::kPlaying, MMIDIState::kPlaying);
  }

  // Every call failing leaves every field at its reset value, the playing flag cleared.
  Transport().m_Failing = ~0u;
  host.Run();
  const MMIDIState& seen = adapter.m_Transport;
  EXPECT_EQ(seen.m_Tempo, -1);
  EXPECT_EQ(seen.m_SamplePosition, -1);
  EXPECT_EQ(seen.m_PositionInBeats, -1);
  EXPECT_EQ(seen.m_Numerator, 4);
  EXPECT_EQ(seen.m_Flags & MMIDIState::kPlaying, 0u);
}

// ---- MIDI ---------------------------------------------------------------------------------------

TEST_F(AAXProcess, MIDIArrivesInOrderAndGeneratedMIDIIsPostedAtTheBlocksEnd) {
  ProbeRecipe.m_ReceivesMIDI = true;
  ProbeRecipe.m_SendsMIDI = true;
  MAudioPluginAAXAdapter& adapter = Make();
  AAXProbe& probe = Probe(adapter);
  HostContext host(adapter, 2);

  // Three note-ons and a note-off; the third packet says only three of its bytes count.
  AAX_CMidiPacket incoming[] = {{5, 3, {0x90, 60, 100, 0}, 0},
                                {12, 3, {0x90, 62, 90, 0}, 0},
                                {12, 3, {0x90, 64, 80, 0x7F}, 0},
                                {40, 3, {0x80, 60, 0, 0}, 0}};
  host.m_MIDIIn.m_Stream = {4, incoming};
  probe.m_Generate = 3;
  host.Run();
  ASSERT_EQ(probe.m_NoteCount, 4u);
  const int expected[][3] = {{5, 60, MMIDINoteParams::kNoteOn},
                             {12, 62, MMIDINoteParams::kNoteOn},
                             {12, 64, MMIDINoteParams::kNoteOn},
                             {40, 60, MMIDINoteParams::kNoteOff}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(probe.m_Notes[i].m_Offset, expected[i][0]) << i;
    EXPECT_EQ(probe.m_Notes[i].m_Note, expected[i][1]) << i;
    EXPECT_EQ(probe.m_Notes[i].m_Kind, expected[i][2]) << i;
  }

  // Generated in order: posted in order, four bytes each, none immediate.
  ASSERT_EQ(host.m_MIDIOut.GetPostedCount(), 3u);
  const AAX_CMidiPacket* posted = host.m_MIDIOut.GetPosted();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(posted[i].mLength, 4u);
    EXPECT_EQ(posted[i].mIsImmediate, 0u);
    EXPECT_EQ(posted[i].mData[0], 0x90);
    EXPECT_EQ(posted[i].mData[1], 60 + i);
    EXPECT_EQ(posted[i].mData[3], 0x40 + i);
    EXPECT_EQ(posted[i].mTimestamp, uint32_t(i));
  }

  // The list was emptied and kept its room: the next block without new MIDI posts nothing,
  // and one that generates again neither allocates nor waits.
  host.m_MIDIOut.ClearPosted();
  host.m_MIDIIn.m_Stream = {0, incoming};
  probe.m_Generate = 0;
  host.Run();
  EXPECT_EQ(host.m_MIDIOut.GetPostedCount(), 0u);
  EXPECT_EQ(adapter.GetOutgoingMIDICapacity(), MAudioPluginAAXAdapter::kMIDICapacity);

  probe.m_Generate = 3;
  host.m_MIDIIn.m_Stream = {2, incoming};
  for (int warm = 0; warm < 2; ++warm) host.Run();
  host.m_MIDIOut.ClearPosted();
  AudioThreadGuard::Reset();
  long allocations = 0;
  {
    AudioThreadScope audio;
    Counting counting;
    host.Run();
    allocations = counting.Stop();
  }
  EXPECT_EQ(allocations, 0) << "a block with MIDI in and out allocated";
  EXPECT_EQ(AudioThreadGuard::Waits(), 0) << "a block with MIDI in and out waited for a lock";
  EXPECT_EQ(host.m_MIDIOut.GetPostedCount(), 3u);
  EXPECT_EQ(adapter.GetOutgoingMIDICapacity(), MAudioPluginAAXAdapter::kMIDICapacity);
}

TEST_F(AAXProcess, GeneratedMIDIBeyondTheListsRoomIsDropped) {
  ProbeRecipe.m_SendsMIDI = true;
  MAudioPluginAAXAdapter& adapter = Make();
  char message[4] = {char(0x90), 60, 100, 0};
  for (size_t i = 0; i < MAudioPluginAAXAdapter::kMIDICapacity + 10; ++i) adapter.GenerateMIDIEvent(int(i), message);
  EXPECT_EQ(adapter.GetOutgoingMIDICapacity(), MAudioPluginAAXAdapter::kMIDICapacity);
  HostContext host(adapter, 2);
  host.Run();
  ASSERT_EQ(host.m_MIDIOut.GetPostedCount(), MAudioPluginAAXAdapter::kMIDICapacity);
  EXPECT_EQ(host.m_MIDIOut.GetPosted()[MAudioPluginAAXAdapter::kMIDICapacity - 1].mTimestamp,
            MAudioPluginAAXAdapter::kMIDICapacity - 1);
}

// ---- Several instances --------------------------------------------------------------------------

TEST_F(AAXProcess, OneCallProcessesEachInstanceInOrder) {
  MAudioPluginAAXAdapter& first = Make();
  MAudioPluginAAXAdapter& second = Make();
  MAudioPluginAAXAdapter& third = Make();
  HostContext a(first, 2), b(second, 2), c(third, 2);
  for (auto& buffer : b.m_InputBuffers) std::fill(buffer.begin(), buffer.end(), 7.0f);
  // The host's order, not the order of creation; null entries are skipped.
  MAAXContext* contexts[] = {&c.m_Context, nullptr, &a.m_Context, &b.m_Context};
  MAAXProcessCallback(contexts, contexts + 4);
  const int orderA = Probe(first).m_BlockOrder, orderB = Probe(second).m_BlockOrder, orderC = Probe(third).m_BlockOrder;
  EXPECT_GT(orderC, 0);
  EXPECT_EQ(orderA, orderC + 1);
  EXPECT_EQ(orderB, orderA + 1);
  EXPECT_EQ(a.m_OutputBuffers[1][0], 2.0f);
  EXPECT_EQ(b.m_OutputBuffers[1][0], 7.0f);
  EXPECT_EQ(c.m_OutputBuffers[0][0], 1.0f);

  // A context whose private block holds no instance is passed over.
  MAudioPluginAAXAdapter* nobody = nullptr;
  b.m_Context.m_Adapter = &nobody;
  MAAXContext* again[] = {&b.m_Context, &a.m_Context};
  MAAXProcessCallback(again, again + 2);
  EXPECT_EQ(Probe(first).m_BlockOrder, orderB + 1);
  EXPECT_EQ(Probe(second).m_BlockOrder, orderB);
}

}  // namespace
