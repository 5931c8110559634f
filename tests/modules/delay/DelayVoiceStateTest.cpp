// The delay's voice state: set-up, predelays, band-pass switching, tap lengths, hooks.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "DelayTestSupport.h"

using delay_test::Delay;
using delay_test::Set;

TEST(DelayVoiceState, SetupSizesListsAndCrossFades) {
  Delay d(2, 22050);
  auto& v = d.voice();
  for (int t = 0; t < 2; ++t) {
    ASSERT_EQ(v.mainLines[t].GetCount(), 2);
    ASSERT_EQ(v.shuffleLines[t].GetCount(), 2);
    EXPECT_EQ(v.mainHighPassStates[t].GetCount(), 2);
    EXPECT_EQ(v.shuffleSaturationStates[t].GetCount(), 2);
    for (int c = 0; c < 2; ++c) {
      // The tap lines fade over 50 ms of the set-up rate: 0.05 * 22050 = 1102.5, where rounding
      // half up would give 1103. At 48000 the same share gives the 2400 that later tests expect.
      EXPECT_EQ(v.mainLines[t][c].m_CrossfadeLength, 1102);  // 1102.5, ties to even
      EXPECT_EQ(v.shuffleLines[t][c].m_CrossfadeLength, 1102);
      EXPECT_EQ(v.mainLines[t][c].GetDelay(), 0);
    }
    // The predelay lines have a cross-fade length of their own, not the 50 ms of the tap lines.
    EXPECT_EQ(v.offsetLines[t][0].m_CrossfadeLength, 1024);
  }
  EXPECT_EQ(v.inputLowPassStates.GetCount(), 2);
}

TEST(DelayVoiceState, ChannelCountsBeyondTwoUseTheHeap) {
  Delay d(4, 48000);
  auto& v = d.voice();
  ASSERT_EQ(v.mainLines[1].GetCount(), 4);
  d->tapParameters[1].tapPanel.m_Storage.Set(1);
  d->AnyChangeNotify();
  v.SetTapDelay(*d.plugin, 0, 1, 100);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(v.mainLines[1][c].GetDelay(), 100);
}

struct OffsetCase {
  int channels;
  double rate, left, right;
  int expectedLeft, expectedRight;
};

// A delay line cannot run ahead of its input, so a negative offset on the lower side becomes 0 and
// the difference goes to the other side. At 48000, offsets of 0.010 and -0.005 are 480 and -240
// samples, which gives 480 + 240 = 720 on the left and 0 on the right. Equal negative offsets
// cancel, so neither side is delayed.
TEST(DelayVoiceState, OffsetPredelays) {
  const OffsetCase cases[] = {
      {2, 48000, 0.01171875, 0, 562, 0},  // 562.5 to even
      {2, 44100, -0.002, 0.003, 0, 220},  // -88 moves to the right: 132 + 88
      {2, 48000, 0.010, -0.005, 720, 0},
      {2, 48000, -0.005, -0.005, 0, 0},
      {1, 48000, 0.05, 0.02, 0, 0},  // only stereo has predelays
      {4, 48000, 0.05, 0.02, 0, 0},
  };
  for (const auto& k : cases) {
    Delay d(k.channels, k.rate);
    Set(d->tapParameters[0].leftOffsetParameter, k.left);
    Set(d->tapParameters[0].rightOffsetParameter, k.right);
    d->AnyChangeNotify();
    EXPECT_EQ(d.voice().offsetLines[0][0].GetDelay(), k.expectedLeft) << k.channels << " " << k.left;
    EXPECT_EQ(d.voice().offsetLines[0][1].GetDelay(), k.expectedRight) << k.channels << " " << k.right;
    // With other channel counts the predelay line must not hold a ring at all, which a delay of 0
    // alone would not show.
    if (k.channels != 2) {
      EXPECT_EQ(d.voice().offsetLines[0][0].GetRingSize(), 0);
    }
  }
}

TEST(DelayVoiceState, SwitchedOffTapGivesItsLinesBack) {
  Delay d(2, 48000);
  auto& v = d.voice();
  d->tapParameters[1].tapPanel.m_Storage.Set(1);
  d->AnyChangeNotify();
  EXPECT_TRUE(v.tapEnabled[1]);
  v.SetTapDelay(*d.plugin, 0, 1, 500);
  // The ring has to exist here, or the size of 0 after switching off would prove nothing.
  EXPECT_GT(v.mainLines[1][0].GetRingSize(), 0);
  d->tapParameters[1].tapPanel.m_Storage.Set(0);
  d->AnyChangeNotify();
  EXPECT_FALSE(v.tapEnabled[1]);
  EXPECT_EQ(v.mainLines[1][0].GetRingSize(), 0);
  EXPECT_EQ(v.mainLines[1][1].GetDelay(), 0);
  // Giving the ring back must leave the cross-fade length at its set-up value, because set-up is
  // not repeated when the tap is switched: 0.05 * 48000 = 2400.
  EXPECT_EQ(v.mainLines[1][0].m_CrossfadeLength, 2400);
}

struct BandCase {
  double minimum, maximum;
  int mode;
  bool highPass, lowPass, inFeedback;
};

// Each limit switches its own stage. The ends 20 and 20000 mean off, and a limit above 0.499 *
// 22050 = 11002.95 is off as well, so 11002 still filters and 11003 does not. A NaN limit leaves
// its stage off without disturbing the other one. The feedback flag needs both mode 1 and at least
// one stage that is on.
TEST(DelayVoiceState, BandPassSwitching) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const BandCase cases[] = {
      {20, 11002, 1, false, true, true},     // 11002 <= 0.499 * 22050
      {20, 11003, 1, false, false, false},   // above: off, and no stage keeps feedback off
      {11003, 20000, 0, false, false, false},
      {21, 20000, 1, true, false, true},
      {nan, 5000, 0, false, true, false},
      {1000, nan, 1, true, false, true},
      {20, 20000, 1, false, false, false},
  };
  for (const auto& k : cases) {
    Delay d(2, 22050);
    delay_test::Select(d->filterModeParameter, k.mode);
    d.voice().UpdateBandPass(*d.plugin, k.minimum, k.maximum, 0.5);
    EXPECT_EQ(d.voice().highPassOn, k.highPass) << k.minimum << " " << k.maximum;
    EXPECT_EQ(d.voice().lowPassOn, k.lowPass) << k.minimum << " " << k.maximum;
    EXPECT_EQ(d.voice().filterInFeedback, k.inFeedback) << k.minimum << " " << k.maximum;
  }
}

TEST(DelayVoiceState, BandPassQualityInSinglePrecision) {
  Delay d(2, 22050);
  d.voice().UpdateBandPass(*d.plugin, 100, 5000, 1.0);
  // Both quality values here lie on 0.1 + 0.8 * quality: 1.0 gives 0.9 and 0.25 gives 0.3. The
  // comparison is exact, and 0.9f widened to double is not the double 0.9, so a change of the
  // calculation to double precision fails here.
  EXPECT_EQ(d.voice().lowPass.q, static_cast<double>(0.9f));
  EXPECT_EQ(d.voice().highPass.q, static_cast<double>(0.9f));
  EXPECT_EQ(d.voice().lowPass.frequency, 5000);
  d.voice().UpdateBandPass(*d.plugin, 100, 5000, 0.25);
  EXPECT_EQ(d.voice().lowPass.q, static_cast<double>(0.3f));
}

struct ShuffleCase {
  double shuffle;
  int delay, main, second;
};

// The two lines share twice the tap length, so the pair keeps its total whatever the shuffle: 522
// + 438 = 2 * 480 and 1336 + 664 = 2 * 1000. Positive values lengthen the main line, negative ones
// the second. A tap length of 0 still leaves 1 sample in each line.
TEST(DelayVoiceState, ShuffleSplitsTheTapLength) {
  const ShuffleCase cases[] = {
      {0.25, 480, 522, 438}, {-0.5, 480, 392, 568}, {1.0, 1000, 1336, 664}, {-1.0, 1000, 658, 1342},
      {0.5, 1000, 1177, 823}, {2.0, 1000, 1499, 501}, {-2.0, 1000, 499, 1501}, {0.5, 0, 1, 1},
  };
  for (const auto& k : cases) {
    Delay d(2, 48000);
    Set(d->tapParameters[0].shuffleParameter, k.shuffle);
    d.voice().SetTapDelay(*d.plugin, 0, 0, k.delay);
    EXPECT_TRUE(d.voice().shuffleActive[0]);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(d.voice().mainLines[0][c].GetDelay(), k.main) << k.shuffle;
      EXPECT_EQ(d.voice().shuffleLines[0][c].GetDelay(), k.second) << k.shuffle;
    }
  }
  // With "Shuffle" left at its default the second line is not used, and the minimum of 1 sample
  // still holds for the main line.
  Delay d(2, 48000);
  d.voice().SetTapDelay(*d.plugin, 0, 0, 0);
  EXPECT_FALSE(d.voice().shuffleActive[0]);
  EXPECT_EQ(d.voice().mainLines[0][1].GetDelay(), 1);
}

TEST(DelayVoiceState, LaterChangesGlideOrCrossFade) {
  Delay d(2, 48000);
  auto& v = d.voice();
  // The first length is taken at once by the fresh line. The second call is the one that starts a
  // transition.
  v.SetTapDelay(*d.plugin, MEchotrailPlugin::kModern, 0, 480);
  v.SetTapDelay(*d.plugin, MEchotrailPlugin::kModern, 0, 600);
  EXPECT_TRUE(v.mainLines[0][0].IsCrossfadeMode());
  EXPECT_EQ(v.mainLines[0][0].GetRemaining(), 2400);
  EXPECT_EQ(v.mainLines[0][1].GetDelay(), 600);

  v.SetTapDelay(*d.plugin, MEchotrailPlugin::kTape, 1, 480);
  v.SetTapDelay(*d.plugin, MEchotrailPlugin::kTape, 1, 240);
  EXPECT_FALSE(v.mainLines[1][0].IsCrossfadeMode());
  EXPECT_EQ(v.mainLines[1][0].GetRemaining(), 240);
  // Reading 2 samples for each one written closes the gap by 1 per sample, so going from 480 to
  // 240 takes the 240 samples expected above.
  EXPECT_DOUBLE_EQ(v.mainLines[1][0].GetGlideStep(), 2.0);
}

// Lines hold at most what the longest "Delay", split by "Shuffle" at either end, needs at
// the set-up rate; longer requests (synchronised times) are cut to that, and a new set-up
// at another rate moves the cut.
TEST(DelayVoiceState, TapLengthsAreCappedAtTheLongestTheParametersAllow) {
  const struct {
    double rate;
    int longest;  // 2 x 10 s x rate, less the second line's share at "Shuffle" -2
  } cases[] = {{48000, 720300}, {44100, 661775}, {96000, 1440600}};
  for (const auto& k : cases) {
    Delay d(2, k.rate);
    // The second line at "Shuffle" -2 gets slightly more than the main line does at 2 (1501
    // against 1499 for a tap of 1000), so that end sets the cap. At 48000 it is 960000 - 239700 =
    // 720300.
    EXPECT_EQ(d->GetLongestLine(), k.longest) << k.rate;
    // Offsets of opposite sign add up on one side: 100 ms against -100 ms at 48000 is 4800 + 4800
    // = 9600 samples. Up to 2 more are allowed for rounding.
    EXPECT_GE(d->GetLongestPredelay(), 0.2 * k.rate) << k.rate;  // both offsets at 100 ms
    EXPECT_LE(d->GetLongestPredelay(), 0.2 * k.rate + 2) << k.rate;
    d.voice().SetTapDelay(*d.plugin, 0, 0, INT_MAX);
    EXPECT_EQ(d.voice().mainLines[0][0].GetDelay(), k.longest);
    EXPECT_GE(d.voice().mainLines[0][0].GetReservedDelay(), k.longest);
    Set(d->tapParameters[0].shuffleParameter, 1.0);
    d.voice().SetTapDelay(*d.plugin, 1, 0, INT_MAX);
    EXPECT_EQ(d.voice().mainLines[0][0].GetRequestedDelay(), k.longest);
    // Each line is cut on its own, so both reach the cap instead of sharing twice its length.
    EXPECT_EQ(d.voice().shuffleLines[0][0].GetRequestedDelay(), k.longest);
  }
}

TEST(DelayVoiceState, VoiceHooks) {
  Delay d(2, 48000);
  const int size = d->AllocateVoice(nullptr);
  EXPECT_EQ(size, static_cast<int>(sizeof(MEchotrailPlugin::MVoice)));
  // The 64 spare bytes leave room to move the start up to a multiple of 64. An address 16 past
  // such a multiple moves by 48, and the outer modulo keeps an aligned address where it is.
  std::vector<unsigned char> memory(static_cast<size_t>(size) + 64);
  void* aligned = memory.data() + (64 - reinterpret_cast<uintptr_t>(memory.data()) % 64) % 64;
  auto* data = static_cast<MVoiceData*>(aligned);
  EXPECT_EQ(d->AllocateVoice(data), size);
  EXPECT_TRUE(d->CreateVoice(MVoiceInfo(), data));
  auto* voice = static_cast<MEchotrailPlugin::MVoice*>(data);
  EXPECT_EQ(voice->mainLines[0].GetCount(), 2);
  EXPECT_EQ(voice->mainLines[0][0].m_CrossfadeLength, 2400);
  // The vector frees its bytes without knowing of the voice in them, so the destructor must be
  // called by hand while the memory still exists.
  voice->~MVoice();
}

TEST(DelayVoiceState, SilenceDetectionCountsExistingLines) {
  Delay d(2, 48000);
  d.voice().SetTapDelay(*d.plugin, 0, 0, 1000);
  // The tap length counts twice, and 8 samples are added that remain when the lists of both taps
  // are empty.
  EXPECT_EQ(d->GetSilenceDetectionSamples(), 2 * 1000 + 8);
  // No channels: no lines to read.
  d.voice().mainLines[0].Resize(0);
  d.voice().shuffleLines[0].Resize(0);
  d.voice().mainLines[1].Resize(0);
  d.voice().shuffleLines[1].Resize(0);
  EXPECT_EQ(d->GetSilenceDetectionSamples(), 8);
}
