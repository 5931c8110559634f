#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dsp/MTransientDetector.h"

TEST(TransientDetector, NewDetectorHasItsWindowTimeAndOneSampleWindows) {
  MTransientDetector detector;
  EXPECT_EQ(detector.m_WindowTime, 0.01);
  EXPECT_EQ(detector.m_SampleRate, 0);
  EXPECT_EQ(detector.m_Scale, 0);
  EXPECT_EQ(detector.m_Limit, 0);
  EXPECT_EQ(detector.m_LastLevel, 0);
  for (const MRMS* rms : {&detector.m_ShortRMS, &detector.m_LongRMS}) {
    EXPECT_EQ(rms->GetWindowSize(), 1);
    EXPECT_EQ(rms->GetSum(), 0);
    EXPECT_EQ(rms->GetReciprocal(), 1);
  }
}

namespace {

// A detector set up the way the dynamic equaliser sets up a band's: 10 ms windows.
MTransientDetector MakeDetector(double sampleRate = 44100) {
  MTransientDetector detector;
  detector.m_SampleRate = sampleRate;
  detector.m_Scale = sampleRate / 44100.0;
  detector.m_ShortRMS.SetWindowSize(0.01 * sampleRate);
  detector.m_LongRMS.SetWindowSize(0.01 * sampleRate);
  detector.m_Limit = 0.0076460762;
  return detector;
}

template <int Mode>
std::vector<float> Weigh(MTransientDetector& detector, const std::vector<float>& in, char multiply = 0) {
  std::vector<float> out(in.size(), -1.0f);
  detector.ProcessSamples<Mode, float>(in.data(), out.data(), static_cast<int>(in.size()), multiply);
  return out;
}

// Silence, then a steady level of 1 from `at` on, then silence again from `until` on.
std::vector<float> Step(int size, int at, int until) {
  std::vector<float> in(size, 0.0f);
  for (int i = at; i < until && i < size; ++i) in[i] = 1.0f;
  return in;
}

}  // namespace

TEST(TransientDetector, SilenceGivesNoWeightInEitherMode) {
  MTransientDetector rising = MakeDetector(), both = MakeDetector();
  const std::vector<float> silence(2000, 0.0f);
  for (float w : Weigh<0>(rising, silence)) ASSERT_EQ(w, 0.0f);
  for (float w : Weigh<1>(both, silence)) ASSERT_EQ(w, 0.0f);
}

TEST(TransientDetector, OnsetWeighsWhileTheLongWindowFillsThenNothing) {
  MTransientDetector detector = MakeDetector();
  const std::vector<float> out = Weigh<0>(detector, Step(3000, 100, 3000));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  // The first sample of the onset grows far beyond the limit: exactly full weight.
  EXPECT_EQ(out[100], 1.0f);
  for (int i = 100; i < 100 + 441; ++i) ASSERT_GT(out[i], 0.0f) << i;
  // Both windows (441 samples each) hold the new level: no growth any more.
  for (int i = 100 + 2 * 441 + 1; i < 3000; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_NEAR(detector.m_LastLevel, 1.0, 1e-9);
}

TEST(TransientDetector, FallingLevelWeighsOnlyInTheBothDirectionsMode) {
  MTransientDetector rising = MakeDetector(), both = MakeDetector();
  const std::vector<float> in = Step(5000, 0, 2500);
  const std::vector<float> outRising = Weigh<0>(rising, in), outBoth = Weigh<1>(both, in);
  for (int i = 2500; i < 2500 + 441; ++i) {
    ASSERT_EQ(outRising[i], 0.0f) << i;
    ASSERT_GT(outBoth[i], 0.0f) << i;
    ASSERT_LE(outBoth[i], 1.0f) << i;
  }
}

TEST(TransientDetector, MultiplyScalesTheInputAndAZeroInputGivesZero) {
  MTransientDetector weights = MakeDetector(), products = MakeDetector();
  std::vector<float> in = Step(1500, 10, 1500);
  for (int i = 10; i < 1500; i += 7) in[i] = 0.0f;  // zeros in the middle of the onset
  for (int i = 11; i < 1500; i += 5) in[i] = 2.5f;
  const std::vector<float> w = Weigh<0>(weights, in), p = Weigh<0>(products, in, 1);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(p[i], w[i] * in[i]) << i;
    if (in[i] == 0.0f) {
      ASSERT_EQ(p[i], 0.0f) << i;
    }
  }
}

TEST(TransientDetector, AnyBlockSplitGivesTheSameOutputAndOutMayBeIn) {
  std::vector<float> in(4000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>((i / 300) % 3) * 0.3f + 0.001f * (i % 17);
  MTransientDetector whole = MakeDetector(48000);
  const std::vector<float> expected = Weigh<1>(whole, in, 1);
  for (int block : {1, 3, 64, 1000}) {
    MTransientDetector split = MakeDetector(48000);
    std::vector<float> buffer = in;
    for (int start = 0; start < static_cast<int>(buffer.size()); start += block) {
      const int n = std::min(block, static_cast<int>(buffer.size()) - start);
      split.ProcessSamples<1, float>(buffer.data() + start, buffer.data() + start, n, 1);
    }
    ASSERT_EQ(buffer, expected) << block;
    EXPECT_EQ(split.m_LastLevel, whole.m_LastLevel);
  }
  MTransientDetector untouched = MakeDetector();
  float value = 0.5f;
  untouched.ProcessSamples<0, float>(&value, &value, 0, 0);
  EXPECT_EQ(value, 0.5f);
  EXPECT_EQ(untouched.m_LongRMS.GetSum(), 0.0);
}

// Windows whose ring runs in room an owner lent give exactly what windows of their own
// give, through every step an owner takes: sized in room that reads as zeros (not written
// until fed), fed one value at a time and in blocks, lent after feeding (the values move),
// lent anew to other room, reset, sized again, sized beyond the room (the ring moves into
// storage of its own), copied.
TEST(TransientDetector, WindowsInLentRoomRunAsWindowsOfTheirOwn) {
  struct Case {
    const char* name;
    int lendAt;          // before step lendAt (first room, reading as zeros)
    int againAt;         // before step againAt (-1: never; second room, written before)
    int room;            // values of each room
  };
  const Case cases[] = {
      {"lent before sizing", 0, -1, 64},
      {"lent after feeding", 2, -1, 64},
      {"lent anew", 1, 4, 64},
      {"outgrown room", 0, -1, 40},
  };
  std::vector<float> values(200);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(0.01 * ((i * 37) % 23));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> first(static_cast<size_t>(c.room), 0.0f), second(static_cast<size_t>(c.room), 9.0f);
    MRMS lent, own;
    std::vector<float> a(200), b(200);
    for (int step = 0; step < 7; ++step) {
      if (step == c.lendAt) lent.Lend(first.data(), c.room, true);
      if (step == c.againAt) lent.Lend(second.data(), c.room, false);
      for (MRMS* w : {&lent, &own}) {
        switch (step) {
          case 0: w->SetWindowSize(32); break;
          case 1: w->ProcessSamplesLinear(values.data(), w == &lent ? a.data() : b.data(), 50); break;
          case 2:
            for (int i = 0; i < 20; ++i) (w == &lent ? a : b)[static_cast<size_t>(i)] = static_cast<float>(w->PushLinear(values[i + 50]));
            break;
          case 3: w->WriteSamplesLinear(values.data() + 70, 40); break;
          case 4: w->Reset(); break;
          case 5: w->SetWindowSize(48); break;
          case 6: w->SetWindowSize(c.room > 40 ? 60 : 45); break;
        }
      }
      ASSERT_EQ(lent.GetWindowSize(), own.GetWindowSize()) << step;
      ASSERT_EQ(lent.GetSum(), own.GetSum()) << step;
      // Both run on after each step the same way.
      MRMS x = lent, y = own;
      std::vector<float> xo(100), yo(100);
      x.ProcessSamplesLinear(values.data() + 100, xo.data(), 100);
      y.ProcessSamplesLinear(values.data() + 100, yo.data(), 100);
      ASSERT_EQ(xo, yo) << step;
      ASSERT_EQ(a, b) << step;
    }
    EXPECT_EQ(lent.IsLent(), c.room > 45);
    // Fed in lent room: the values are there.
    lent.ProcessSamplesLinear(values.data(), a.data(), 10);
    own.ProcessSamplesLinear(values.data(), b.data(), 10);
    ASSERT_EQ(a, b);
  }
}
