// The arpeggiator allocates nothing on the audio thread: this binary replaces the global
// operator new (and, outside the address-sanitizer build, malloc and its relatives) with
// counting versions and plays dense patterns through the plug-in's road, with notes and
// pedals arriving at its MIDI input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modulation/MArp.h"
#include "plugin/MAudioPlugin.h"

#include "support/CountingAllocator.h"
#include "support/GlobalStateUp.h"

namespace {


class Host : public MAudioPlugin {
 public:
  Host() : MAudioPlugin(MPluginCreateParams{nullptr, "Arp", ""}), m_Arpeggiator(*this) {
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = 0;
    m_Features.m_MIDIControllerCount = 0;
    m_Arp = &m_Arpeggiator;
  }
  ~Host() override { m_Arp = nullptr; }
  void GenerateMIDIEvent(int, char* bytes) override {
    m_Sent += (bytes[0] & 0xF0) == 0x90;
    m_Ended += (bytes[0] & 0xF0) == 0x80;
  }
  void Send(int status, int d1, int d2) {
    char bytes[4] = {static_cast<char>(status), static_cast<char>(d1), static_cast<char>(d2), 0};
    ProcessMIDIEvent(0, bytes);
  }
  // As a format adapter queues a message on the block thread: into the queue the next block drains.
  void Queue(int status, int d1, int d2) {
    char bytes[4] = {static_cast<char>(status), static_cast<char>(d1), static_cast<char>(d2), 0};
    ScheduleMIDIEvent(0, bytes);
  }
  MAudioPlugin::MArp m_Arpeggiator;
  long m_Sent = 0;
  long m_Ended = 0;
};

TEST(ArpeggiatorAllocation, CounterSeesAllocations) {
  Counting counting;
  std::vector<float> v(100);
  EXPECT_GE(counting.Stop(), 1);
}

TEST(ArpeggiatorAllocation, DensePatternsThroughTheRoadAllocateNothing) {
  Host host;
  host.m_Switches.m_SleepOnSilence = 0;
  host.InitializePlugin();
  host.m_HostSampleRate = 48000;
  host.m_FullChannels = 2;
  host.Setup();
  MAudioPlugin::MArp& arp = host.m_Arpeggiator;
  arp.m_Enabled.m_Storage.SetQuietly(1);
  arp.m_Channel.m_Value.m_Storage.SetQuietly(3);
  arp.m_Rate.m_Value.m_Storage.SetQuietly(9);
  arp.m_Tempo.m_Value.m_Storage.SetQuietly(400);
  arp.m_Octaves.m_Value.m_Storage.SetQuietly(5);
  arp.m_Shuffle.m_Value.m_Storage.SetQuietly(0.7);
  arp.m_IgnoreVelocity = false;
  MAudioPlugin::MArp::MBank& bank = *arp.GetBank(1);
  for (int s = 0; s < MAudioPlugin::MArp::kSteps; ++s) {
    for (int r = 0; r < 25; ++r) bank.m_Matrix[r][s] = r >= 17 && r != 17 + s % 7;
    for (int r = 0; r < 5; ++r) bank.m_OctaveMatrix[r][s] = 1;
    bank.m_ProbabilityMatrix[0][s] = s % 3 != 0;
  }
  std::vector<float> a(512, 0.0f), b(512, 0.0f);
  float* io[] = {a.data(), b.data()};
  MMIDIState transport;
  transport.m_Tempo = 133;
  transport.m_PositionInBeats = 0;
  transport.m_Flags = MMIDIState::kPlaying;
  host.Full_Process(io, io, 64, transport);  // the first block may finish lazy set-up
  long allocations = 0;
  {
    Counting counting;
    for (int block = 0; block < 3000; ++block) {
      if (block % 50 == 0) host.Send(0x90, 36 + block % 48, 90);
      if (block % 70 == 0) host.Send(0x80, 36 + (block + 20) % 48, 0);
      if (block % 400 == 0) host.Send(0xB0, 64, block % 800 ? 0 : 127);
      if (block == 1500) arp.m_Tempo.m_Value.m_Storage.SetQuietly(10);  // the host's tempo from now on
      if (block == 2000) arp.m_Bank.m_Value.m_Storage.SetQuietly(9);    // an empty slot plays the defaults
      const int n = 64 + (block * 37) % 448;
      host.Full_Process(io, io, n, transport);
      transport.m_PositionInBeats += n * transport.m_Tempo / (60.0 * 48000);
      arp.Process(n);  // and directly, as while asleep
    }
    allocations = counting.Stop();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(host.m_Sent, 1000) << "the patterns played";
  EXPECT_LE(arp.m_Pending.capacity(), MAudioPlugin::MArp::kPendingReserve) << "the pending list never grew";
  EXPECT_EQ(arp.GetBank(9), nullptr) << "no bank was created on the audio thread";
  MEventProcessor::Global.ExecuteEvents();
}

// 2,000 note-ons held over all 128 keys, every step playing every held note in five
// octaves with notes eight steps long: thousands of note-offs wait across blocks, the more
// after a jump from the slowest to the fastest steps (the slow notes still wait while the
// fast ones pile up). They fit the list reserved at construction; a list made smaller here
// shows the way out when one is full: the earliest note-off goes out early, the list never
// grows. Either way nothing allocates and every note-on gets its note-off.
TEST(ArpeggiatorAllocation, TwoThousandHeldNotesKeepTheirNoteOffsWithoutGrowing) {
  for (size_t room : {size_t(0), size_t(500)}) {
    Host host;
    host.m_Switches.m_SleepOnSilence = 0;
    host.InitializePlugin();
    host.m_HostSampleRate = 48000;
    host.m_FullChannels = 2;
    host.Setup();
    MAudioPlugin::MArp& arp = host.m_Arpeggiator;
    EXPECT_EQ(arp.m_Pending.capacity(), MAudioPlugin::MArp::kPendingReserve);
    if (room) {
      std::vector<MMIDINoteParams>().swap(arp.m_Pending);
      arp.m_Pending.reserve(room);
    }
    arp.m_Enabled.m_Storage.SetQuietly(1);
    arp.m_Rate.m_Value.m_Storage.SetQuietly(9);
    arp.m_Tempo.m_Value.m_Storage.SetQuietly(11);  // its slowest own tempo (10 follows the host)
    arp.m_Octaves.m_Value.m_Storage.SetQuietly(5);
    arp.m_Shuffle.m_Value.m_Storage.SetQuietly(2.0);
    arp.m_NoteLength8 = true;
    MAudioPlugin::MArp::MBank& bank = *arp.GetBank(1);
    for (int s = 0; s < MAudioPlugin::MArp::kSteps; ++s) {
      for (int r = 0; r < 25; ++r) bank.m_Matrix[r][s] = r == 24 || r == 18;
      for (int r = 0; r < 5; ++r) bank.m_OctaveMatrix[r][s] = 1;
    }
    std::vector<float> a(512, 0.0f), b(512, 0.0f);
    float* io[] = {a.data(), b.data()};
    MMIDIState transport;  // stopped: the arpeggiator's own tempo
    host.Full_Process(io, io, 64, transport);
    const size_t capacity = arp.m_Pending.capacity();
    size_t most = 0;
    long allocations = 0;
    {
      Counting counting;
      for (int k = 0; k < 2000; ++k) host.Send(0x90, k % 128, 100);
      for (int block = 0; block < 800; ++block) {
        if (block == 400) arp.m_Tempo.m_Value.m_Storage.SetQuietly(3200);
        host.Full_Process(io, io, block < 400 ? 512 : 16, transport);
        most = std::max(most, arp.m_Pending.size());
      }
      allocations = counting.Stop();
    }
    EXPECT_EQ(allocations, 0) << room;
    EXPECT_EQ(arp.m_Pending.capacity(), capacity) << "the pending list never grew";
    if (room) EXPECT_EQ(most, room) << "the list was full";
    else EXPECT_GT(most, 8000u) << "thousands of note-offs waited";
    EXPECT_GT(host.m_Sent, 10000);
    // Released and drained, every note-on has had its note-off.
    for (int k = 0; k < 2000; ++k) host.Send(0x80, k % 128, 0);
    for (int block = 0; block < 400 && !arp.m_Pending.empty(); ++block) host.Full_Process(io, io, 512, transport);
    EXPECT_TRUE(arp.m_Pending.empty());
    EXPECT_EQ(host.m_Ended, host.m_Sent) << room;
    MEventProcessor::Global.ExecuteEvents();
  }
}

// The same 2,000 held notes, now sent by a second thread as a host's event entry hands
// them over (the global state up, as in a host), while the block thread renders 800
// blocks: the entry writes into a ring of its own and each block first queues what has
// arrived, as the format adapters do (the plug-in's queue belongs to the block thread).
// The queue was reserved at set-up, the note-offs fit the pending list, and the block
// thread allocates nothing; every note sent is held, and released and drained, every
// note-on has had its note-off.
TEST(ArpeggiatorAllocation, TwoThousandNotesFromASecondThreadAllocateNothingOnTheBlockThread) {
  GlobalStateUp globals;
  Host host;
  host.m_Switches.m_SleepOnSilence = 0;
  host.InitializePlugin();
  host.m_HostSampleRate = 48000;
  host.m_FullChannels = 2;
  host.Setup();
  MAudioPlugin::MArp& arp = host.m_Arpeggiator;
  arp.m_Enabled.m_Storage.SetQuietly(1);
  arp.m_Rate.m_Value.m_Storage.SetQuietly(9);
  arp.m_Tempo.m_Value.m_Storage.SetQuietly(11);
  arp.m_Octaves.m_Value.m_Storage.SetQuietly(5);
  arp.m_NoteLength8 = true;
  MAudioPlugin::MArp::MBank& bank = *arp.GetBank(1);
  for (int s = 0; s < MAudioPlugin::MArp::kSteps; ++s) {
    for (int r = 0; r < 25; ++r) bank.m_Matrix[r][s] = r == 24 || r == 18;
    for (int r = 0; r < 5; ++r) bank.m_OctaveMatrix[r][s] = 1;
  }
  std::vector<float> a(512, 0.0f), b(512, 0.0f);
  float* io[] = {a.data(), b.data()};
  MMIDIState transport;
  host.Full_Process(io, io, 64, transport);
  const size_t capacity = arp.m_Pending.capacity();

  constexpr int kNotes = 2000;
  std::vector<int> ring(kNotes);  // the entry's own room, one key a message
  std::atomic<int> sent{0};
  int handed = 0;
  std::thread sender([&] {
    for (int k = 0; k < kNotes; ++k) {
      ring[static_cast<size_t>(k)] = k % 128;
      sent.store(k + 1, std::memory_order_release);
      if (k % 50 == 49) std::this_thread::yield();
    }
  });
  size_t most = 0;
  long allocations = 0;
  {
    Counting counting;  // this thread only
    for (int block = 0; block < 800; ++block) {
      // The sender's notes arrive over the first blocks, however busy the machine.
      if (block < 400 && block % 20 == 0)
        while (sent.load(std::memory_order_acquire) < std::min(kNotes, (block / 20 + 1) * 100))
          std::this_thread::yield();
      // What has arrived, up to what one block's queue holds; the rest waits for the next.
      const int arrived = std::min(sent.load(std::memory_order_acquire), handed + 256);
      for (; handed < arrived; ++handed) host.Queue(0x90, ring[static_cast<size_t>(handed)], 100);
      if (block == 400) arp.m_Tempo.m_Value.m_Storage.SetQuietly(3200);
      host.Full_Process(io, io, block < 400 ? 512 : 16, transport);
      most = std::max(most, arp.m_Pending.size());
    }
    allocations = counting.Stop();
  }
  sender.join();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(arp.m_Pending.capacity(), capacity) << "the pending list never grew";
  EXPECT_EQ(handed, kNotes);
  long held = 0;
  for (int key = 0; key < 128; ++key) held += arp.m_HeldCount[key];
  EXPECT_EQ(held, kNotes) << "every note sent is held, none twice";
  EXPECT_GT(most, 4000u) << "thousands of note-offs waited";
  for (int k = 0; k < kNotes; ++k) host.Send(0x80, k % 128, 0);
  for (int block = 0; block < 400 && !arp.m_Pending.empty(); ++block) host.Full_Process(io, io, 512, transport);
  EXPECT_TRUE(arp.m_Pending.empty());
  EXPECT_EQ(host.m_Ended, host.m_Sent);
}

}  // namespace
