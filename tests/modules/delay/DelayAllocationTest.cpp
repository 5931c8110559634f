// Both block roads of the delay module allocate nothing once their lines have the rings
// their lengths need: this binary replaces the global allocation functions with counting
// ones and renders blocks while tap values and lengths ramp, freeze and silence switch, the band-pass
// moves between the input and the feedback, voice values move (sub-blocks) and blocks are
// longer than the scratch.
#include <gtest/gtest.h>

#include "DelayTestSupport.h"
#include "support/CountingAllocator.h"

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

}  // namespace
