// Both block roads of the delay module allocate nothing once their lines have the rings
// their lengths need: this binary replaces the global allocation functions with counting
// ones and renders blocks while tap values and lengths ramp, freeze and silence switch, the band-pass
// moves between the input and the feedback, voice values move (sub-blocks) and blocks are
// longer than the scratch.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DelayTestSupport.h"
#include "modules/delay/MEchotrailMBPlugin.h"
#include "support/CountingAllocator.h"
#include "support/EditorRounds.h"

namespace {

using namespace delay_test;

void Move(MEchotrailPlugin& p, int k) {
  auto& tap = p.tapParameters[k % 2];
  tap.gainParameter.SetProcessing(0.3 + 0.05 * (k % 7));
  tap.feedbackParameter.SetProcessing(0.2 + 0.05 * (k % 5));
  tap.panoramaParameter.SetProcessing(-0.5 + 0.1 * (k % 9));
  tap.delayParameter.SetProcessing(0.05 + 0.001 * (k % 11));  // within the rings made at warm-up
  tap.freezeParameter.m_Storage.Set((k / 3) % 2);
  tap.silenceParameter.m_Storage.Set((k / 4) % 2);
  p.saturationParameter.SetProcessing(0.1 * (k % 4));
  p.filterModeParameter.m_Value.m_Storage.Set((k / 6) % 2);
  p.delayModeParameter.m_Value.m_Storage.Set((k / 2) % 2);
}

TEST(DelayAllocation, BothRoadsAllocateNothingAfterSetUp) {
  for (bool perVoice : {false, true}) {
    Delay d(2, 48000, perVoice);
    MEchotrailPlugin& p = *d.plugin;
    p.tapParameters[1].tapPanel.m_Storage.Set(1);
    Set(p.minFrequencyParameter, 200.0);
    Set(p.maxFrequencyParameter, 6000.0);
    p.tapParameters[0].leftOffsetParameter.SetProcessing(0.003);
    // Tap 1 glides, tap 2 cross-fades. (A line that changes from a running glide to
    // cross-fading starts afresh, which takes a new ring: not part of this loop.)
    p.tapParameters[1].algorithmParameter.m_Value.m_Storage.Set(MEchotrailPlugin::kModern);
    p.AnyChangeNotify();
    MEchotrailPlugin::MVoice voice;
    voice.Setup(p);
    MVoiceInfo info;
    const int longBlock = p.m_MaxBlockSize * 2 + 37;
    Buffers in(2, longBlock, 0.25f), out(2, longBlock);
    auto render = [&](int n) {
      if (perVoice) {
        p.ProcessVoicesBefore(n);
        p.ProcessVoice(info, &voice, in.get(), out.get(), n, 0);
      } else {
        p.AnyChangeNotify();
        p.ProcessBasicPlugin(in.get(), out.get(), n);
      }
    };
    // Warm-up: the longest lengths the loop asks for, every switch once.
    for (int t = 0; t < 2; ++t) p.tapParameters[t].delayParameter.SetProcessing(0.07);
    for (int k = 0; k < 40; ++k) {
      render(256);
      Move(p, k);
      for (int t = 0; t < 2; ++t) p.tapParameters[t].delayParameter.SetProcessing(0.07);
    }
    Counting counting;
    for (int k = 0; k < 60; ++k) {
      Move(p, k);
      render(k % 10 == 0 ? longBlock : 64 + 13 * (k % 7));
    }
    EXPECT_EQ(counting.Stop(), 0) << (perVoice ? "voice road" : "block road");
  }
}

// The settings that size the lines, moved by an editor thread across their whole ranges
// ("Delay", "Shuffle", both offsets, tap switches) while the audio thread renders 200 blocks
// of the block road: nothing allocates there, for the gliding and the cross-fading
// algorithm. Then both settle on fixed settings and sound exactly like a delay set up with
// them from the start, fed the same input, once the glide or cross-fade is over.
TEST(DelayAllocation, LengthChangesFromAnEditorThreadAllocateNothing) {
  for (int algorithm : {MEchotrailPlugin::kTape, MEchotrailPlugin::kModern}) {
    auto configure = [&](MEchotrailPlugin& p) {
      for (int t = 0; t < 2; ++t) {
        auto& tap = p.tapParameters[t];
        tap.tapPanel.m_Storage.Set(1);
        tap.algorithmParameter.m_Value.m_Storage.Set(algorithm);
        tap.feedbackParameter.SetProcessing(0.0);
        Set(tap.delayParameter, 0.05 + 0.02 * t);
        Set(tap.shuffleParameter, t == 0 ? 0.5 : 0.0);
        Set(tap.leftOffsetParameter, 0.002);
        Set(tap.rightOffsetParameter, -0.001);
      }
    };
    Delay moved(2, 48000), fresh(2, 48000);
    configure(*moved.plugin);
    configure(*fresh.plugin);
    constexpr int kBlock = 256;
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    Buffers in(2, kBlock), a(2, kBlock), b(2, kBlock);
    auto render = [&](bool both) {
      for (auto& channel : in.data)
        for (float& x : channel) x = sample(noise);
      moved->AnyChangeNotify();
      moved->ProcessBasicPlugin(in.get(), a.get(), kBlock);
      if (both) {
        fresh->AnyChangeNotify();
        fresh->ProcessBasicPlugin(in.get(), b.get(), kBlock);
      }
    };
    std::atomic<bool> stop{false};
    EditorRounds rounds;
    std::thread editor([&] {
      MEchotrailPlugin& p = *moved.plugin;
      std::mt19937 pick(11);
      std::uniform_real_distribution<double> ratio(0.0, 1.0);
      for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
        auto& tap = p.tapParameters[k % 2];
        // The ends of each range come up regularly, the rest at random.
        tap.delayParameter.SetParameterProcessing(k % 5 == 0 ? 1.0 : ratio(pick));
        tap.shuffleParameter.SetParameterProcessing(k % 7 == 0 ? double(k / 7 % 2) : ratio(pick));
        tap.leftOffsetParameter.SetParameterProcessing(ratio(pick));
        tap.rightOffsetParameter.SetParameterProcessing(k % 3 == 0 ? 0.0 : ratio(pick));
        tap.tapPanel.m_Storage.Set(k % 11 != 0);
        rounds.Done();
        std::this_thread::yield();
      }
    });
    long allocations;
    {
      Counting counting;  // this thread only: the editor's own work is not counted
      for (int k = 0; k < 200; ++k) {
        if (k % 4 == 0) rounds.AwaitNext();  // changes between the blocks, however busy the machine
        render(false);
      }
      allocations = counting.Stop();
    }
    stop = true;
    editor.join();
    EXPECT_EQ(allocations, 0) << "algorithm " << algorithm;

    configure(*moved.plugin);
    for (int k = 0; k < 200; ++k) render(true);  // glides, cross-fades and the old echoes pass
    double largest = 0;
    for (int k = 0; k < 20; ++k) {
      render(true);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i) largest = std::max(largest, double(std::fabs(a.data[c][i] - b.data[c][i])));
    }
    EXPECT_LE(largest, 1e-6) << "algorithm " << algorithm;
  }
}

// A synchronised time beyond what "Delay" and "Shuffle" can ask for is cut to the reserved
// lines instead of growing them inside a block.
TEST(DelayAllocation, SyncedLengthsBeyondTheReservationAllocateNothing) {
  Delay d(2, 44100);
  MEchotrailPlugin& p = *d.plugin;
  Set(p.tapParameters[0].shuffleParameter, 2.0);
  Counting counting;
  for (int algorithm : {MEchotrailPlugin::kTape, MEchotrailPlugin::kModern})
    for (int length : {MEchotrailPlugin::kMaxTapLength, p.GetLongestLine() + 1, 3, p.GetLongestLine()})
      d.voice().SetTapDelay(p, algorithm, 0, length);
  EXPECT_EQ(counting.Stop(), 0);
  EXPECT_LE(d.voice().mainLines[0][0].GetRequestedDelay(), p.GetLongestLine());
  EXPECT_LE(d.voice().shuffleLines[0][1].GetRequestedDelay(), p.GetLongestLine());
}

}  // namespace

namespace {

using namespace delay_test;

// An engine voice as an engine keeps one: memory sized by AllocateVoice(null), the record
// built there by AllocateVoice (the engine's voice set-up, outside the counted blocks).
struct EngineVoice {
  explicit EngineVoice(MEchotrailPlugin& p)
      : memory(static_cast<size_t>(p.AllocateVoice(nullptr)) / sizeof(std::max_align_t) + 1) {
    p.AllocateVoice(reinterpret_cast<MVoiceData*>(memory.data()));
  }
  ~EngineVoice() { get()->~MVoice(); }
  MEchotrailPlugin::MVoice* get() { return reinterpret_cast<MEchotrailPlugin::MVoice*>(memory.data()); }
  std::vector<std::max_align_t> memory;
};

// Per-voice modulation: engine voices built before the blocks, then notes start (CreateVoice)
// every 25 blocks inside the 200 counted ones while an editor thread moves "Delay",
// "Shuffle", both offsets and the tap switches across their ranges. Nothing allocates on
// the audio thread, for the gliding and the cross-fading algorithm; once the values have
// ramped to fixed settings, a new note sounds exactly like one of a delay set up with them.
TEST(DelayAllocation, EngineVoicesCreatedAndMovedInsideBlocksAllocateNothing) {
  for (int algorithm : {MEchotrailPlugin::kTape, MEchotrailPlugin::kModern}) {
    auto configure = [&](MEchotrailPlugin& p) {
      for (int t = 0; t < 2; ++t) {
        auto& tap = p.tapParameters[t];
        tap.tapPanel.m_Storage.Set(1);
        tap.algorithmParameter.m_Value.m_Storage.Set(algorithm);
        tap.feedbackParameter.SetProcessing(0.3);
        Set(tap.delayParameter, 0.04 + 0.03 * t);
        Set(tap.shuffleParameter, t == 0 ? 0.5 : 0.0);
        Set(tap.leftOffsetParameter, 0.002);
        Set(tap.rightOffsetParameter, -0.001);
      }
    };
    Delay moved(2, 48000, true), fresh(2, 48000, true);
    configure(*moved.plugin);
    configure(*fresh.plugin);
    EngineVoice a(*moved.plugin), b(*fresh.plugin);
    MVoiceInfo info;
    constexpr int kBlock = 256;
    std::mt19937 noise(5);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    Buffers in(2, kBlock), outA(2, kBlock), outB(2, kBlock);
    auto render = [&](bool both) {
      for (auto& channel : in.data)
        for (float& x : channel) x = sample(noise);
      moved->ProcessVoicesBefore(kBlock);
      moved->ProcessVoice(info, a.get(), in.get(), outA.get(), kBlock, 0);
      if (both) {
        fresh->ProcessVoicesBefore(kBlock);
        fresh->ProcessVoice(info, b.get(), in.get(), outB.get(), kBlock, 0);
      }
    };
    std::atomic<bool> stop{false};
    EditorRounds rounds;
    std::thread editor([&] {
      MEchotrailPlugin& p = *moved.plugin;
      std::mt19937 pick(13);
      std::uniform_real_distribution<double> ratio(0.0, 1.0);
      for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
        auto& tap = p.tapParameters[k % 2];
        tap.delayParameter.SetParameterProcessing(k % 5 == 0 ? 1.0 : ratio(pick));
        tap.shuffleParameter.SetParameterProcessing(k % 7 == 0 ? double(k / 7 % 2) : ratio(pick));
        tap.leftOffsetParameter.SetParameterProcessing(ratio(pick));
        tap.rightOffsetParameter.SetParameterProcessing(k % 3 == 0 ? 0.0 : ratio(pick));
        tap.tapPanel.m_Storage.Set(k % 11 != 0);
        rounds.Done();
        std::this_thread::yield();
      }
    });
    long allocations;
    {
      Counting counting;  // this thread only: the editor's own work is not counted
      for (int k = 0; k < 200; ++k) {
        if (k % 4 == 0) rounds.AwaitNext();
        if (k % 25 == 0) moved->CreateVoice(info, a.get());
        render(false);
      }
      allocations = counting.Stop();
    }
    stop = true;
    editor.join();
    EXPECT_EQ(allocations, 0) << "algorithm " << algorithm;

    configure(*moved.plugin);
    render(true);  // the voiced values' per-block ramps reach the settings in both
    moved->CreateVoice(info, a.get());
    fresh->CreateVoice(info, b.get());
    double largest = 0;
    for (int k = 0; k < 60; ++k) {
      render(true);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
          largest = std::max(largest, double(std::fabs(outA.data[c][i] - outB.data[c][i])));
    }
    EXPECT_EQ(largest, 0.0) << "algorithm " << algorithm;
    EXPECT_GT(std::fabs(outA.data[0][kBlock - 1]), 0.0f);
  }
}

}  // namespace

namespace {

using namespace delay_test;

// What a voice's lines reserve stays within what the parameters' limits ask for, worked out
// here from those limits alone: per tap and channel a main and a second (shuffle) line, each
// at most twice the longest "Delay" (10 s: the shuffle splits twice the length between the
// two), and in stereo per tap a left and a right predelay of the two offsets' reach (0.1 s
// each way, one side's own offset plus the other's negative one); each line a ring of the
// power of two above its longest delay, counted in bytes asked of the allocator with 2 %
// for the lists and states around them. Then the worst settings, every range's ends in
// turn ("Delay" 10 s and its shortest, "Shuffle" at -2 and 2, both offsets at ±0.1 s), run
// through blocks of both algorithms without allocating, and the lines reach the longest
// lengths the reservation was made for.
TEST(DelayAllocation, LinesReserveNoMoreThanTheLongestSettingsAndHoldThem) {
  if (!GLARVEX_COUNT_MALLOC) GTEST_SKIP() << "malloc is not counted in this build";
  auto ringAbove = [](long long n) {
    long long ring = 2;
    while (ring <= n) ring *= 2;
    return ring;
  };
  struct Case {
    int channels;
    double rate;
  };
  for (const Case& k : {Case{2, 48000}, Case{1, 44100}, Case{2, 96000}}) {
    SCOPED_TRACE(testing::Message() << k.channels << " channels at " << k.rate << " Hz");
    Delay d(k.channels, k.rate);
    MEchotrailPlugin& p = *d.plugin;
    const long long line = ringAbove(static_cast<long long>(2 * 10.0 * k.rate)) * sizeof(float);
    const long long predelay = ringAbove(static_cast<long long>(std::ceil(0.2 * k.rate)) + 1) * sizeof(float);
    const long long lines = 2LL * k.channels * 2 * line + (k.channels == 2 ? 2 * 2 * predelay : 0);
    long long reserved;
    {
      MEchotrailPlugin::MVoice voice;
      Counting counting;
      voice.Setup(p);
      voice.Reserve(p);
      reserved = counting.Bytes();
      EXPECT_TRUE(voice.IsReservedFor(p));
    }
    EXPECT_LE(reserved, lines * 102 / 100);
    EXPECT_GE(reserved, lines / 2);  // the bound is not slack: at most one power of two

    MEchotrailPlugin::MVoice& v = d.voice();
    constexpr int kBlock = 512;
    Buffers in(k.channels, kBlock, 0.25f), out(k.channels, kBlock);
    int longestMain = 0, longestPredelay = 0;
    Counting counting;
    for (int algorithm : {MEchotrailPlugin::kTape, MEchotrailPlugin::kModern}) {
      for (int step = 0; step < 8; ++step) {
        for (int t = 0; t < 2; ++t) {
          auto& tap = p.tapParameters[t];
          tap.tapPanel.m_Storage.Set(1);
          tap.algorithmParameter.m_Value.m_Storage.Set(algorithm);
          tap.delayParameter.SetParameterProcessing(step % 4 == 3 ? 0.0 : 1.0);
          tap.shuffleParameter.SetParameterProcessing(double((step + t) % 2));
          tap.leftOffsetParameter.SetParameterProcessing(double((step / 2 + t) % 2));
          tap.rightOffsetParameter.SetParameterProcessing(double((step / 2 + t + 1) % 2));
        }
        for (int b = 0; b < 3; ++b) {
          p.AnyChangeNotify();
          p.ProcessBasicPlugin(in.get(), out.get(), kBlock);
        }
        for (int t = 0; t < 2; ++t)
          for (int c = 0; c < k.channels; ++c) {
            longestMain = std::max({longestMain, v.mainLines[t][c].GetRequestedDelay(),
                                    v.shuffleLines[t][c].GetRequestedDelay()});
            EXPECT_LE(v.mainLines[t][c].GetRequestedDelay(), v.mainLines[t][c].GetReservedDelay());
            EXPECT_LE(v.shuffleLines[t][c].GetRequestedDelay(), v.shuffleLines[t][c].GetReservedDelay());
          }
        if (k.channels == 2)
          for (auto& tap : v.offsetLines)
            for (auto& side : tap) longestPredelay = std::max(longestPredelay, side.GetDelay());
      }
    }
    EXPECT_EQ(counting.Stop(), 0);
    EXPECT_EQ(longestMain, p.GetLongestLine());
    if (k.channels == 2) {
      EXPECT_GE(longestPredelay, p.GetLongestPredelay() - 2);
    }
  }
}

// A set-up whose lines the allocator refuses (every request of a megabyte or more fails, so
// the first ring of a ten-second line does) ends with the usual set-up error, the
// MException "Out of memory.", and nothing else escapes the module's set-up; the engine's
// set-up entry ends quietly (no system exception), the voice left unreserved rather than
// taken for reserved. With memory again the next set-up reserves every line and its blocks
// allocate nothing.
TEST(DelayAllocation, ASetUpTheAllocatorRefusesReportsOutOfMemory) {
  if (!GLARVEX_COUNT_MALLOC) GTEST_SKIP() << "allocations are refused only where malloc is counted";
  static std::vector<std::string> fatal;
  fatal.clear();
  auto text = [](const MStringT<60>& t) {
    std::string out;
    for (int i = 0; i < t.GetLength(); ++i) out += static_cast<char>(t[i]);
    return out;
  };
  const MFatalExceptionObserver previous = MSetFatalExceptionObserver([](const MStringT<60>& t) {
    std::string out;
    for (int i = 0; i < t.GetLength(); ++i) out += static_cast<char>(t[i]);
    fatal.push_back(out);
  });
  Delay d(2, 48000);
  MEchotrailPlugin& p = *d.plugin;
  ASSERT_TRUE(d.voice().IsReservedFor(p));
  // Twice the rate: every line needs a ring twice as long.
  p.m_HostSampleRate = 96000;
  {
    FailingAllocations refuse(1 << 20);
    p.Setup();  // the engine's entry
  }
  EXPECT_TRUE(fatal.empty()) << fatal.front();
  EXPECT_FALSE(d.voice().IsReservedFor(p));
  std::string message = "<nothing thrown>";
  {
    FailingAllocations refuse(1 << 20);
    try {
      p.SetupBasicPlugin();  // the module's set-up under it, as the entry ran it
    } catch (const MException& e) {
      message = text(e.m_Message);
    } catch (...) {
      message = "<another exception>";
    }
  }
  EXPECT_EQ(message, "Out of memory.");
  EXPECT_FALSE(d.voice().IsReservedFor(p));
  MSetFatalExceptionObserver(previous);

  p.Setup();
  ASSERT_TRUE(d.voice().IsReservedFor(p));
  Buffers in(2, 256, 0.25f), out(2, 256);
  Set(p.tapParameters[0].delayParameter, 10.0);
  p.AnyChangeNotify();
  Counting counting;
  for (int k = 0; k < 20; ++k) {
    p.AnyChangeNotify();
    p.ProcessBasicPlugin(in.get(), out.get(), 256);
  }
  EXPECT_EQ(counting.Stop(), 0);
}

}  // namespace

namespace {

// The multiband twin on the host's lean path after set-up: three bands in place, one muted
// and one bypassed in turns, the mix and the output gain moving now and then.
TEST(DelayAllocation, TheMultibandTwinsRoadAllocatesNothing) {
  MPluginCreateParams params;
  MEchotrailMBPlugin twin(params);
  twin.InitializePlugin();
  twin.m_HostSampleRate = 48000;
  twin.m_FullChannels = 2;
  twin.m_ChannelMode = MChannelMode::kLeftRight;
  twin.m_PreferredMaxBlockSize = 256;
  twin.Setup();
  delay_test::Buffers io(2, 256, 0.25f);
  auto render = [&](int k) {
    twin.m_BandMutes[1]->m_Storage.SetQuietly(k % 5 == 1);
    twin.m_BandBypasses[2]->m_Storage.SetQuietly(k % 7 == 3);
    if (k % 4 == 0) twin.m_DryWet.SetProcessing(0.5 + 0.05 * (k % 9));
    if (k % 6 == 0) twin.m_OutputGain.SetProcessing(-3.0 + (k % 5));
    twin.ProcessBasicPlugin(io.get(), io.get(), 64 + 48 * (k % 5));
  };
  for (int k = 0; k < 20; ++k) render(k);
  Counting counting;
  for (int k = 0; k < 80; ++k) render(k);
  EXPECT_EQ(counting.Stop(), 0);
  twin.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
