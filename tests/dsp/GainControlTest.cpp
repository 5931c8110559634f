#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/MAutoGainControl.h"
#include "dsp/MRMS.h"

namespace {

TEST(RMS, SlidingMeanOfSquaredValues) {
  MRMS rms;
  rms.SetWindowSize(2);
  const float ones[4] = {1, 1, 1, 1};
  float out[4];
  rms.ProcessSamplesLinear(ones, out, 4);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 1.0f);
  EXPECT_EQ(out[3], 1.0f);
  rms.SetWindowSize(2.7);  // the same length keeps the running sum
  EXPECT_EQ(rms.GetSum(), 2.0);
  for (double length : {0.5, 1.9, -3.0}) {
    rms.SetWindowSize(length);
    EXPECT_EQ(rms.GetWindowSize(), 1) << length;
  }
}

TEST(RMS, LongBlocksKeepTheirLastValuesAndNoMeanIsNegative) {
  MRMS rms;
  rms.SetWindowSize(3);
  const float values[5] = {9, 9, 1, 2, 3};
  rms.WriteSamplesLinear(values, 5);
  EXPECT_EQ(rms.GetSum(), 6.0);
  const float next[1] = {0};
  float out[1];
  rms.ProcessSamplesLinear(next, out, 1);  // window 2, 3, 0
  EXPECT_FLOAT_EQ(out[0], 5.0f / 3);

  MRMS drift;
  drift.SetWindowSize(2);
  const float big[2] = {1e8f, 1e-3f}, zeros[2] = {0, 0};
  drift.WriteSamplesLinear(big, 1);
  drift.WriteSamplesLinear(big + 1, 1);
  drift.ProcessSamplesLinear(zeros, out, 1);
  float last[2];
  drift.ProcessSamplesLinear(zeros, last, 2);
  EXPECT_GE(last[0], 0.0f);
  EXPECT_GE(last[1], 0.0f);
  EXPECT_GE(drift.GetMeanSquare(), 0.0);
}

// Fed in blocks shorter than the window, which wrap at any sample of it: the sum is always
// the sum of the last n values (small integers: every sum exact), and the ring holds them in
// order, as the means of the next values show.
TEST(RMS, ShortBlocksKeepTheSumOfTheLastValues) {
  for (const int n : {1, 4, 7, 16}) {
    MRMS rms;
    rms.SetWindowSize(n);
    std::vector<float> fed;
    int next = 0;
    for (const int count : {1, 3, 2, 5, 4, 6, 1, 9, 3, 13, 2}) {
      if (count >= n) continue;
      std::vector<float> block;
      for (int i = 0; i < count; ++i) block.push_back(static_cast<float>(++next % 11));
      rms.WriteSamplesLinear(block.data(), count);
      fed.insert(fed.end(), block.begin(), block.end());
      double expected = 0;
      for (size_t i = fed.size() > size_t(n) ? fed.size() - n : 0; i < fed.size(); ++i) expected += fed[i];
      ASSERT_EQ(rms.GetSum(), expected) << n << " after " << fed.size();
    }
    // Zeros push the values out oldest first.
    const float zero = 0;
    for (int k = 0; k < n; ++k) {
      float mean;
      rms.ProcessSamplesLinear(&zero, &mean, 1);
      double rest = 0;
      for (size_t i = fed.size() - n + k + 1; i < fed.size(); ++i) rest += fed[i];
      ASSERT_FLOAT_EQ(mean, static_cast<float>(rest / n)) << n << " " << k;
    }
  }
}

// Windows run together give, bit for bit, what each gives alone: lengths that wrap at
// different samples, blocks longer than a window, in place and not, more windows than one
// group holds, and a cleared window that neither call touches.
TEST(RMS, WindowsRunTogetherMatchEachRunAlone) {
  const int lengths[] = {1, 3, 7, 64, 5, 2, 9};
  constexpr int kWindows = 7;
  MRMS alone[kWindows], together[kWindows], cleared[2];
  for (int k = 0; k < kWindows; ++k) {
    alone[k].SetWindowSize(lengths[k]);
    together[k].SetWindowSize(lengths[k]);
  }
  cleared[0].Clear();
  cleared[1].Clear();
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) * (seed & 1 ? 3.0f : 1e-4f);
  };
  for (int count : {1, 5, 13, 70, 2}) {
    std::vector<std::vector<float>> input(kWindows + 1, std::vector<float>(count)), expected = input, got = input;
    for (auto& channel : input)
      for (float& v : channel) v = next();
    MRMS* windows[kWindows + 1];
    const float* values[kWindows + 1];
    float* out[kWindows + 1];
    for (int k = 0; k < kWindows; ++k) {
      alone[k].ProcessSamplesLinear(input[k].data(), expected[k].data(), count);
      // Even windows in place, odd ones into their own output.
      if (k % 2 == 0) got[k] = input[k];
      windows[k] = &together[k];
      values[k] = k % 2 == 0 ? got[k].data() : input[k].data();
      out[k] = got[k].data();
    }
    windows[kWindows] = &cleared[0];
    values[kWindows] = input[kWindows].data();
    out[kWindows] = got[kWindows].data();
    std::fill(got[kWindows].begin(), got[kWindows].end(), -1.0f);
    cleared[1].ProcessSamplesLinear(input[kWindows].data(), expected[kWindows].data(), count);
    std::fill(expected[kWindows].begin(), expected[kWindows].end(), -1.0f);
    MRMS::ProcessSamplesLinear(windows, values, out, kWindows + 1, count);
    for (int k = 0; k <= kWindows; ++k) {
      EXPECT_EQ(got[k], expected[k]) << "window " << k << " count " << count;
      if (k < kWindows) {
        EXPECT_EQ(together[k].GetSum(), alone[k].GetSum()) << k;
      }
    }
  }
  // The means of a run in place keep the scalar test's zero: a negative remnant is +0.
  MRMS drift;
  drift.SetWindowSize(2);
  const float big[2] = {1e8f, 1e-3f};
  drift.WriteSamplesLinear(big, 2);
  float zeros[8] = {};
  MRMS* one[1] = {&drift};
  float* z[1] = {zeros};
  MRMS::ProcessSamplesLinear(one, z, z, 1, 8);
  for (float v : zeros) EXPECT_FALSE(std::signbit(v)) << v;
}

TEST(HarmonicGenerator, ChebyshevTermsGiveEachHarmonic) {
  using Generator = MHarmonicGenerator<5>;
  Generator::Settings settings;
  settings.weights[0] = 1e-9;
  std::vector<float> x = {0.3f, -0.7f};
  Generator::Process(settings, x.data(), 2);
  EXPECT_EQ(x, (std::vector<float>{0.0f, 0.0f}));

  settings = Generator::Settings{};
  settings.gain = 2;
  settings.weights[0] = 0.5;
  x = {0.3f, -0.7f};
  Generator::Process(settings, x.data(), 2);
  EXPECT_FLOAT_EQ(x[0], 0.3f);
  EXPECT_FLOAT_EQ(x[1], -0.7f);

  settings = Generator::Settings{};
  settings.weights[0] = 0;
  settings.weights[1] = 1;
  x = {0.0f, 1.0f};
  Generator::Process(settings, x.data(), 2);
  EXPECT_FLOAT_EQ(x[0], 0.0f);
  EXPECT_FLOAT_EQ(x[1], 2.0f);

  // A full-scale cosine: weight k gives cos(k theta), even terms shifted by +w2 and -w4.
  for (int k = 3; k <= 5; ++k) {
    settings = Generator::Settings{};
    settings.weights[0] = 0;
    settings.weights[k - 1] = 0.5;
    std::vector<float> c(600);
    for (int i = 0; i < 600; ++i) c[i] = static_cast<float>(std::cos(0.01 * i));
    Generator::Process(settings, c.data(), 600);
    const double shift = k == 4 ? -0.5 : 0.0;
    for (int i = 0; i < 600; ++i) ASSERT_NEAR(c[i], 0.5 * std::cos(0.01 * k * i) + shift, 2e-5) << k << " " << i;
  }

  // Beyond full scale the harmonics see the clipped input, the fundamental does not.
  settings = Generator::Settings{};
  settings.weights[2] = 1;
  x = {3.0f};
  Generator::Process(settings, x.data(), 1);
  EXPECT_FLOAT_EQ(x[0], 3.0f + 1.0f);  // T3(1) = 1
}

// Runs blocks of a constant-level sine through the control: the "processing" scales by
// `processing`. Returns the gains after each block.
std::vector<double> RunControl(MAutoGainControl& control, double rate, int frames, int blocks, float processing,
                               std::vector<float>* firstBlock = nullptr) {
  std::vector<float> left(frames), right(frames);
  std::vector<double> gains;
  long t = 0;
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < frames; ++i, ++t) left[i] = right[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 / rate * t));
    float* channels[2] = {left.data(), right.data()};
    control.ProcessIn(channels, frames, 2);
    for (int i = 0; i < frames; ++i) left[i] *= processing, right[i] *= processing;
    control.ProcessOut(channels, frames, 2);
    if (b == 0 && firstBlock) *firstBlock = left;
    gains.push_back(control.GetPreviousGain());
  }
  return gains;
}

TEST(AutoGainControl, StartsAtZeroAndNeverBoostsInTheFirstTwoSeconds) {
  const double rate = 48000;
  MAutoGainControl control;
  control.Initialize(2, rate);
  EXPECT_EQ(control.GetPreviousGain(), 0.0);
  std::vector<float> first;
  const std::vector<double> gains = RunControl(control, rate, 1024, 140, 0.1f, &first);
  EXPECT_EQ(first[0], 0.0f);
  for (int b = 0; b * 1024 < 2 * rate; ++b) ASSERT_LE(gains[b], 1.0) << b;
  // 20 dB quieter after the hold: raised by 10.
  EXPECT_NEAR(gains.back(), 10.0, 0.05);
}

TEST(AutoGainControl, EqualLevelsSettleAtUnityAndSilenceKeepsUnity) {
  const double rate = 44100;
  MAutoGainControl control;
  control.Initialize(2, rate);
  const std::vector<double> gains = RunControl(control, rate, 2048, 60, 1.0f);
  EXPECT_NEAR(gains.back(), 1.0, 1e-3);

  MAutoGainControl silent;
  silent.Initialize(2, rate);
  const std::vector<double> silentGains = RunControl(silent, rate, 512, 10, 0.0f);
  for (double g : silentGains) EXPECT_EQ(g, 1.0);
}

TEST(AutoGainControl, FiftyDecibelsQuieterIsRaisedByAtMostOneHundred) {
  const double rate = 8000;
  MAutoGainControl control;
  control.Initialize(2, rate);
  const std::vector<double> gains = RunControl(control, rate, 2048, 20, 0.00316f);
  EXPECT_EQ(gains.back(), 100.0);
}

}  // namespace

namespace {

// A control set up again, at the same rate or another, measures from empty windows: its
// gains are those of a control that never ran, whatever the windows held before.
TEST(AutoGainControl, ASetUpAgainStartsFromEmptyWindows) {
  for (const double rate : {48000.0, 22050.0}) {
    SCOPED_TRACE(rate);
    MAutoGainControl used;
    used.Initialize(2, 48000);
    RunControl(used, 48000, 1024, 30, 0.2f);
    used.Initialize(2, rate);
    MAutoGainControl fresh;
    fresh.Initialize(2, rate);
    std::vector<float> usedFirst, freshFirst;
    const std::vector<double> usedGains = RunControl(used, rate, 512, 120, 0.5f, &usedFirst);
    const std::vector<double> freshGains = RunControl(fresh, rate, 512, 120, 0.5f, &freshFirst);
    EXPECT_EQ(usedGains, freshGains);
    EXPECT_EQ(usedFirst, freshFirst);
  }
}

}  // namespace

namespace {

// Runs a control over the given channels (a sine each, in the given order), the processing
// scaling a 300 Hz channel by 0.25 and leaving the others; returns the gains and the first
// channel's output.
std::vector<double> RunChannels(MAutoGainControl& control, const std::vector<double>& frequencies, int frames,
                                int blocks, std::vector<float>* output) {
  const int channels = static_cast<int>(frequencies.size());
  std::vector<std::vector<float>> data(channels, std::vector<float>(frames));
  std::vector<float*> pointers(channels);
  std::vector<double> gains;
  long t = 0;
  for (int b = 0; b < blocks; ++b, t += frames) {
    for (int c = 0; c < channels; ++c) {
      pointers[c] = data[c].data();
      for (int i = 0; i < frames; ++i)
        data[c][i] = static_cast<float>(0.5 * std::sin(2 * M_PI * frequencies[c] / 48000 * (t + i)));
    }
    control.ProcessIn(pointers.data(), frames, channels);
    for (int c = 0; c < channels; ++c)
      for (float& x : data[c]) x *= frequencies[c] == 300.0 ? 0.25f : 1.0f;
    control.ProcessOut(pointers.data(), frames, channels);
    gains.push_back(control.GetPreviousGain());
    output->insert(output->end(), data[0].begin(), data[0].end());
  }
  return gains;
}

// Two channels are weighted side by side: each with its own filter states and delay line,
// their squares added as one channel after the other would add them. Two equal channels
// therefore read as that channel alone (the mean of two equal squares is the square), a
// pair in either order reads the same, and a pair of different channels reads otherwise.
TEST(AutoGainControl, TwoChannelsMeasureAsEachChannelOnItsOwn) {
  for (const int delay : {0, 45}) {
    for (const int frames : {5, 64, 700}) {
      SCOPED_TRACE(::testing::Message() << "delay " << delay << " frames " << frames);
      auto run = [&](const std::vector<double>& frequencies, std::vector<float>* output) {
        MAutoGainControl control;
        control.m_Delay = delay;
        control.Initialize(static_cast<int>(frequencies.size()), 48000);
        return RunChannels(control, frequencies, frames, 3 * 48000 / frames, output);
      };
      std::vector<float> mono, twice, ab, ba, aa;
      const std::vector<double> monoGains = run({300.0}, &mono);
      EXPECT_EQ(run({300.0, 300.0}, &twice), monoGains);
      EXPECT_EQ(twice, mono);
      const std::vector<double> abGains = run({300.0, 4000.0}, &ab);
      EXPECT_EQ(run({4000.0, 300.0}, &ba), abGains);
      EXPECT_NE(abGains, monoGains);
    }
  }
}

}  // namespace

// The sanitizers' shadow memory takes page faults of its own beside the windows' pages.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GLARVEX_THREAD_FAULTS_COUNTABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GLARVEX_THREAD_FAULTS_COUNTABLE 0
#endif
#endif
#ifndef GLARVEX_THREAD_FAULTS_COUNTABLE
#define GLARVEX_THREAD_FAULTS_COUNTABLE 1
#endif

namespace {

constexpr bool kFaultsCountable = GLARVEX_THREAD_FAULTS_COUNTABLE;

long ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Runs half a second of 64-frame stereo blocks through the control on a thread of its own,
// as an audio thread would, after asking whether the windows are backed (and measuring only
// when they are); returns that thread's minor faults over the blocks and the answer.
std::pair<long, bool> MeasureOnAudioThread(MAutoGainControl& control) {
  long faults = 0;
  bool backed = false;
  std::thread audio([&] {
    std::vector<float> left(64, 0.25f), right(64, -0.25f);
    float* channels[2] = {left.data(), right.data()};
    // The thread's own stack pages, which the blocks' scratch reaches, are written first.
    volatile char stack[96 * 1024];
    for (size_t i = 0; i < sizeof stack; i += 512) stack[i] = 1;
    const long before = ThreadMinorFaults();
    backed = control.AreWindowsBacked();
    if (backed)
      for (int block = 0; block < 48000 / 64 / 2; ++block) {
        control.ProcessIn(channels, 64, 2);
        control.ProcessOut(channels, 64, 2);
      }
    faults = ThreadMinorFaults() - before;
  });
  audio.join();
  return {faults, backed};
}

// A control whose windows were not backed at set-up (switched on while processing) does not
// measure until the main thread has answered the audio thread's request; then its windows
// (0.4 s, some 38 pages in stereo) take no page fault on the audio thread. A set-up that
// gives the windows a new room drops the request and the backing: a backing that the main
// thread did for the old room is not taken for the new one.
TEST(AutoGainControl, WindowsAskedForWhileProcessingAreBackedByTheMainThreadBeforeMeasuring) {
  MAutoGainControl control;
  control.Initialize(2, 48000);
  EXPECT_FALSE(MeasureOnAudioThread(control).second);
  EXPECT_TRUE(control.BackWindowsIfWanted());
  const auto [faults, backed] = MeasureOnAudioThread(control);
  EXPECT_TRUE(backed);
  // The odd page of the thread's first calls (its thread-local state), not the windows'.
  if (kFaultsCountable) {
    EXPECT_LE(faults, 8);
  }
  EXPECT_GT(control.GetPreviousGain(), 0.0);

  // The same rate keeps the room and its backing; a higher one makes a new room.
  control.Initialize(2, 48000);
  EXPECT_TRUE(MeasureOnAudioThread(control).second);
  control.Initialize(2, 96000);
  EXPECT_FALSE(control.AreWindowsBacked());
  control.Initialize(2, 192000);
  // Asked for in the room before: nothing is asked for in this one.
  EXPECT_TRUE(control.BackWindowsIfWanted());
  EXPECT_FALSE(control.AreWindowsBacked());
  EXPECT_TRUE(control.BackWindowsIfWanted());
  EXPECT_TRUE(control.AreWindowsBacked());

  // Backed at set-up, a control measures at once.
  MAutoGainControl onAtSetUp;
  onAtSetUp.Initialize(2, 48000);
  onAtSetUp.PopulateWindows();
  EXPECT_TRUE(MeasureOnAudioThread(onAtSetUp).second);
}

// Without the backing, the same blocks do fault on the windows' fresh pages: the count above
// is the one that matters.
TEST(AutoGainControl, UnbackedWindowsFaultOnTheAudioThread) {
  MAutoGainControl control;
  control.Initialize(2, 48000);
  long faults = 0;
  std::thread audio([&] {
    std::vector<float> left(64, 0.25f), right(64, -0.25f);
    float* channels[2] = {left.data(), right.data()};
    volatile char stack[96 * 1024];
    for (size_t i = 0; i < sizeof stack; i += 512) stack[i] = 1;
    const long before = ThreadMinorFaults();
    for (int block = 0; block < 48000 / 64 / 2; ++block) {
      control.ProcessIn(channels, 64, 2);
      control.ProcessOut(channels, 64, 2);
    }
    faults = ThreadMinorFaults() - before;
  });
  audio.join();
  if (kFaultsCountable) {
    EXPECT_GE(faults, 30);
  }
}

}  // namespace
