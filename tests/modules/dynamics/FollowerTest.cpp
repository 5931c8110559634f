// The level follower: detector stage, attack/release curves, release-time modes, floor
// and limit, channel linking and the end-of-tail check.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "dsp/kernels/MFollowerKernels.h"
#include "kernel/MList.h"
#include "kernel/MSystemInformation.h"
#include "modules/dynamics/MDynamicsProcessorFollower.h"

namespace {

using Follower = MDynamicsProcessorFollower;
using CurveMode = Follower::MAttackReleaseProcessor::Mode;
using TimeMode = Follower::MReleaseTimeProcessor::Mode;

Follower::Settings Defaults(double sampleRate) {
  Follower::Settings settings;
  settings.InitDefaults();
  settings.sampleRate = sampleRate;
  return settings;
}

// Settings whose level follows the detector at once (no smoothing), so a test sees the
// detector stage or the release-time logic alone.
Follower::Settings Instant(double sampleRate) {
  Follower::Settings settings = Defaults(sampleRate);
  settings.attackTime = 0;
  settings.releaseTime = 0;
  settings.attackMode = CurveMode::Fast;  // Linear attack
  settings.releaseMode = CurveMode::Slow;  // Linear release
  return settings;
}

// One follower and one channel, set up as an owner does.
struct Channel {
  Follower follower;
  Follower::State state;

  explicit Channel(const Follower::Settings& settings) {
    follower.Initialize(settings);
    Follower::ResetState(state);
    follower.InitializeState(state);
  }
  // Levels for these samples (squared here, as the follower expects).
  std::vector<float> Feed(std::vector<float> samples) {
    for (float& x : samples) x *= x;
    follower.ProcessFollower(state, samples.data(), static_cast<int>(samples.size()));
    return samples;
  }
  std::vector<float> Feed(float sample, int count) { return Feed(std::vector<float>(count, sample)); }
};

TEST(Follower, DefaultsRiseByTheAttackAndFallLogarithmically) {
  Channel channel(Defaults(48000));
  const double a = std::exp(-1.0 / 48);
  const std::vector<float> rise = channel.Feed(0.5f, 300);
  double y = 0;
  for (int i = 0; i < 300; ++i) {
    y = 0.5 + a * (y - 0.5);
    ASSERT_NEAR(rise[i], y, 1e-6) << i;
  }
  EXPECT_NEAR(channel.state.blockMaximum, rise.back(), 1e-7);

  // Silence: ln y moves towards ln 1e-15 by the release coefficient per sample.
  const double r = std::exp(-1.0 / 480);
  EXPECT_DOUBLE_EQ(channel.state.releaseCoefficient, r);
  const double target = std::log(1e-15f);
  double ly = std::log(channel.state.level + 1e-15);
  const std::vector<float> fall = channel.Feed(0.0f, 2000);
  for (int i = 0; i < 2000; ++i) {
    ly = target + r * (ly - target);
    ASSERT_NEAR(std::log(fall[i]), ly, 1e-5) << i;
  }
  EXPECT_LT(fall.back(), 1e-5f);
}

int g_AttackCalls = 0;
int g_ReleaseCalls = 0;
double SpyAttack(Follower::State&, double, double x, double, double, double&) {
  ++g_AttackCalls;
  return x;
}
double SpyRelease(Follower::State&, double, double x, double, double, double&) {
  ++g_ReleaseCalls;
  return x;
}

TEST(Follower, ADetectorValueEqualToTheLevelTakesTheRelease) {
  struct Case {
    float power;
    bool attack;
  };
  // Level 0.5: a detector of exactly 0.5 releases; only a higher one attacks.
  for (const Case& c : {Case{0.25f, false}, Case{0.2500001f, true}, Case{0.2499999f, false}}) {
    Channel channel(Defaults(48000));
    channel.follower.m_AttackFunction = &SpyAttack;
    channel.follower.m_ReleaseFunction = &SpyRelease;
    channel.state.level = 0.5;
    g_AttackCalls = g_ReleaseCalls = 0;
    float value = c.power;
    channel.follower.ProcessFollower(channel.state, &value, 1);
    EXPECT_EQ(g_AttackCalls, c.attack ? 1 : 0) << c.power;
    EXPECT_EQ(g_ReleaseCalls, c.attack ? 0 : 1) << c.power;
  }
}

TEST(Follower, EveryCurvePairRisesAndFallsMonotonicallyWithoutOvershoot) {
  for (int attack = 0; attack < CurveMode::Count; ++attack) {
    for (int release = 0; release < CurveMode::Count; ++release) {
      SCOPED_TRACE(testing::Message() << "attack " << attack << " release " << release);
      Follower::Settings settings = Defaults(48000);
      settings.attackMode = attack;
      settings.releaseMode = release;
      Channel channel(settings);
      const std::vector<float> rise = channel.Feed(0.5f, 400);
      const std::vector<float> fall = channel.Feed(0.0f, 3000);
      for (int i = 1; i < 400; ++i) ASSERT_GE(rise[i], rise[i - 1]) << i;
      EXPECT_LE(rise.back(), 0.5f + 1e-6f);
      EXPECT_GT(rise.back(), 0.45f);
      for (int i = 1; i < 3000; ++i) ASSERT_LE(fall[i], fall[i - 1]) << i;
      EXPECT_GE(fall.back(), 0.0f);
      EXPECT_LT(fall.back(), 0.05f);  // the slowest release, Sqr, falls by e^(-1/960) per sample
    }
  }
}

// The release time that each mode sets at its first update, with the level held still.
TEST(Follower, ReleaseTimeModesUpdateEvery16Samples) {
  struct Case {
    int mode;
    double threshold;
    float level;
    double samples;  // the release time chosen at the 16th sample
  };
  const double fs = 48000, m = 0.002, R = 0.05;
  const Case cases[] = {
      {TimeMode::AutomaticFast, 0.5, 0.75f, 1600},  // min(16 speed, R fs)
      {TimeMode::AutomaticFast, 0.5, 0.25f, m * fs},
      {TimeMode::Automatic, 0.5, 0.75f, 400},  // min(16 speed (y - threshold), R fs)
      {TimeMode::Automatic, 0.5, 0.25f, m * fs},
      {TimeMode::Linear1, 0.5, 0.75f, ((R - m) * std::sqrt(0.25 / 0.5) + m) * fs},
      {TimeMode::Linear2, 0.5, 0.75f, (m + (R - m) / 2) * fs},
      {TimeMode::Linear2, 0.5, 0.25f, m * fs},
      {TimeMode::Linear2, 0.0, 0.75f, ((R - m) * 0.75 + m) * fs},
      {TimeMode::Opto, 0.5, 0.875f, (R + (m - R) * 0.375 / 0.5) * fs},
      {TimeMode::Opto, 0.0, 0.5f, (R + (m - R) * 0.5) * fs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " threshold " << c.threshold << " level " << c.level);
    Follower::Settings settings = Instant(fs);
    settings.releaseTime = R;
    settings.minimumReleaseTime = m;
    settings.autoReleaseSpeed = 100;
    settings.threshold = c.threshold;
    settings.releaseTimeMode = c.mode;
    Channel channel(settings);
    const bool linear = c.mode == TimeMode::Linear2 || c.mode == TimeMode::Opto;
    if (linear) {
      EXPECT_EQ(channel.follower.m_ReleaseTimeFunction, c.threshold == 0 ? &Follower::MReleaseTimeProcessor::LinearWithThreshold0
                                                                        : &Follower::MReleaseTimeProcessor::Linear);
    }
    // After a reset the adaptive modes start from an instant release.
    channel.Feed(c.level, 15);
    EXPECT_EQ(channel.state.releaseCoefficient, 0.0);
    channel.Feed(c.level, 1);
    EXPECT_EQ(channel.state.level, c.level);
    EXPECT_NEAR(channel.state.releaseCoefficient, std::exp(-1.0 / c.samples), 1e-12);
    if (c.mode == TimeMode::Automatic || c.mode == TimeMode::AutomaticFast) {
      EXPECT_NEAR(channel.state.adaptiveReleaseTime, c.samples, 1e-9);
    }
    // The next 15 samples keep it.
    const double kept = channel.state.releaseCoefficient;
    channel.Feed(c.level, 15);
    EXPECT_EQ(channel.state.releaseCoefficient, kept);
  }
}

TEST(Follower, AdaptiveReleaseTimesMetAgainGiveWhatAFreshStateGives) {
  // A steady level repeats each mode's release time (the automatic ones at their bound);
  // a state copied from there, which brings no earlier release time of its own, must go on
  // with the same levels and coefficients through levels that change the release time.
  const std::pair<int, double> modes[] = {{TimeMode::Automatic, 0.5}, {TimeMode::AutomaticFast, 0.5},
                                          {TimeMode::Linear1, 0.5},   {TimeMode::Linear2, 0.5},
                                          {TimeMode::Linear2, 0.0},   {TimeMode::Opto, 0.5},
                                          {TimeMode::Opto, 0.0}};
  for (const auto& [mode, threshold] : modes) {
    SCOPED_TRACE(testing::Message() << "mode " << mode << " threshold " << threshold);
    Follower::Settings settings = Instant(48000);
    settings.releaseTime = 0.05;
    settings.minimumReleaseTime = 0.002;
    settings.autoReleaseSpeed = 100;
    settings.threshold = threshold;
    settings.releaseTimeMode = mode;
    Channel a(settings), b(settings);
    a.Feed(0.25f, 160);
    const double steady = a.state.releaseCoefficient;
    ASSERT_TRUE(a.follower.CopyState(a.state, b.state));
    bool changed = false;
    for (const float level : {0.25f, 0.9f, 0.9f, 0.25f}) {
      ASSERT_EQ(a.Feed(level, 40), b.Feed(level, 40)) << level;
      ASSERT_EQ(a.state.releaseCoefficient, b.state.releaseCoefficient) << level;
      changed = changed || a.state.releaseCoefficient != steady;
    }
    EXPECT_TRUE(changed);
  }
}

TEST(Follower, ManualReleaseKeepsItsCoefficient) {
  Follower::Settings settings = Instant(48000);
  settings.releaseTime = 0.05;
  Channel channel(settings);
  channel.Feed(0.75f, 40);
  EXPECT_DOUBLE_EQ(channel.state.releaseCoefficient, std::exp(-1.0 / 2400));
}

TEST(Follower, FloorAndLimit) {
  struct Case {
    double floor;
    bool limit;
    float lowest;   // no output below
    float highest;  // no output above
    bool passesOne;
  };
  const Case cases[] = {
      {0.2, true, 0.2f, 2.0f, true},      // a floor turns the limit off
      {0.0, true, 0.0f, 1.0f, false},     // the limit holds at 1.0
      {1e-5, true, 0.0f, 1.0f, false},    // a floor of 1e-5 is not in force
      {0.0, false, 0.0f, 2.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "floor " << c.floor << " limit " << c.limit);
    Follower::Settings settings = Defaults(48000);
    settings.floorLevel = c.floor;
    settings.limitLevel = c.limit;
    Channel channel(settings);
    std::vector<float> out = channel.Feed(2.0f, 500);
    const std::vector<float> fall = channel.Feed(0.0f, 5000);
    out.insert(out.end(), fall.begin(), fall.end());
    float lowest = out[0], highest = out[0];
    for (float v : out) {
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    EXPECT_GE(lowest, c.lowest);
    EXPECT_LE(highest, c.highest);
    EXPECT_EQ(highest > 1.0f, c.passesOne);
    if (c.floor > 1e-5) {
      EXPECT_EQ(fall.back(), static_cast<float>(c.floor));
    }
  }
}

TEST(Follower, PeakHoldLengthAndKind) {
  struct Case {
    double samples;
    bool trueHold;
    int length;
    bool window;
    std::vector<float> impulseResponse;  // levels after a 1.0 followed by zeros
  };
  const double h12 = std::exp(-1 / 1.2), h3 = std::exp(-1 / 3.0);
  const Case cases[] = {
      {1.2, true, 1, false, {1, float(std::sqrt(h12)), float(h12), float(std::sqrt(h12 * h12 * h12))}},
      {0.4, true, 0, false, {1, 0, 0, 0}},
      {2.5, true, 2, true, {1, 1, 1, 0, 0}},  // halves round to even
      {3.5, true, 4, true, {1, 1, 1, 1, 1, 0}},
      {3.0, false, 3, false, {1, float(std::sqrt(h3)), float(h3)}},
      {3.0, true, 3, true, {1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " samples, true hold " << c.trueHold);
    Follower::Settings settings = Instant(1);
    settings.peakHold = c.samples;
    settings.trueHold = c.trueHold;
    Channel channel(settings);
    EXPECT_EQ(channel.follower.m_HoldLength, c.length);
    EXPECT_EQ(channel.follower.m_TrueHoldActive, c.window);
    EXPECT_DOUBLE_EQ(channel.follower.m_HoldCoefficient, std::exp(-1 / c.samples));
    if (c.window) {
      EXPECT_EQ(channel.state.hold.GetWindowSize(), c.length + 1);
    }
    std::vector<float> impulse(c.impulseResponse.size(), 0.0f);
    impulse[0] = 1;
    const std::vector<float> out = channel.Feed(impulse);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.impulseResponse[i], 1e-6) << i;
  }
}

TEST(Follower, MeanSquareAveraging) {
  // A burst of four samples of 1.0 and zeros through 4 samples of averaging; a decaying
  // hold keeps the larger of the decayed value and the new mean square.
  struct Case {
    bool trueRMS;
    double hold;  // samples, not a sliding window (1 sample, or true hold off)
  };
  const Case cases[] = {{true, 0}, {true, 1.2}, {true, 3}, {false, 0}, {false, 3}};
  const double window[8] = {0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0};
  const double e = std::exp(-0.25);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "true RMS " << c.trueRMS << " hold " << c.hold);
    Follower::Settings settings = Instant(1);
    settings.rmsLength = 4;
    settings.trueRMS = c.trueRMS;
    settings.peakHold = c.hold;
    settings.trueHold = false;
    Channel channel(settings);
    const std::vector<float> out = channel.Feed({1, 1, 1, 1, 0, 0, 0, 0});
    const double h = c.hold > 0 ? std::exp(-1 / c.hold) : 0;
    double z = 0;
    for (int i = 0; i < 8; ++i) {
      const double v = i < 4 ? 1.0 : 0.0;
      const double mean = c.trueRMS ? window[i] : e * z + (1 - e) * v;
      z = c.hold > 0 ? std::max(z * h, mean) : mean;
      EXPECT_NEAR(out[i], std::sqrt(z), 1e-6) << i;
    }
  }
}

TEST(Follower, LinkedChannels) {
  // Full link with samples 1.0 and 0.0: the first state gets their mean square 0.5 and
  // every output its levels; the second state is not used.
  Channel reference(Defaults(48000));
  std::vector<float> expected(64, 0.5f);
  reference.follower.ProcessFollower(reference.state, expected.data(), 64);
  for (bool inPlace : {false, true}) {
    Channel channel(Defaults(48000));
    Follower::State second;
    Follower::ResetState(second);
    channel.follower.InitializeState(second);
    std::vector<float> left(64, 1.0f), right(64, 0.0f), outLeft(64), outRight(64);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    Follower::State* states[2] = {&channel.state, &second};
    channel.follower.ProcessFollowerFromSamples(in, inPlace ? in : out, 64, 2, states, 1.0);
    const std::vector<float>& l = inPlace ? left : outLeft;
    const std::vector<float>& r = inPlace ? right : outRight;
    EXPECT_EQ(l, expected);
    EXPECT_EQ(r, expected);
    EXPECT_EQ(second.level, 0.0);
  }
}

// Fully linked, the follower is fed the channels' mean square summed in channel order, bit
// for bit, for two channels (taken four samples at a time) and more, over lengths with and
// without a rest of the four, in place or not.
TEST(Follower, FullLinkFeedsTheMeanSquareExactly) {
  for (int channels : {2, 3}) {
    for (int count : {1, 3, 4, 7, 64, 67}) {
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(testing::Message() << channels << " channels, " << count << " samples, in place " << inPlace);
        Channel reference(Defaults(48000)), channel(Defaults(48000));
        std::vector<std::vector<float>> in, out;
        std::vector<float> mean(static_cast<size_t>(count));
        for (int c = 0; c < channels; ++c) {
          in.emplace_back(static_cast<size_t>(count));
          out.emplace_back(static_cast<size_t>(count), -1.0f);
          for (int i = 0; i < count; ++i) in.back()[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.37 * i + c) * (0.2 + 0.3 * c));
        }
        const float scale = static_cast<float>(1.0 / channels);
        for (int i = 0; i < count; ++i) {
          float sum = 0;
          for (int c = 0; c < channels; ++c) sum += in[c][static_cast<size_t>(i)] * in[c][static_cast<size_t>(i)];
          mean[static_cast<size_t>(i)] = sum * scale;
        }
        reference.follower.ProcessFollower(reference.state, mean.data(), count);
        std::vector<Follower::State> others(static_cast<size_t>(channels));
        std::vector<Follower::State*> states{&channel.state};
        std::vector<float*> ins, outs;
        for (int c = 0; c < channels; ++c) {
          if (c > 0) states.push_back(&others[static_cast<size_t>(c)]);
          ins.push_back(in[static_cast<size_t>(c)].data());
          outs.push_back(out[static_cast<size_t>(c)].data());
        }
        channel.follower.ProcessFollowerFromSamples(ins.data(), inPlace ? ins.data() : outs.data(), count, channels,
                                                    states.data(), 1.0);
        for (int c = 0; c < channels; ++c) EXPECT_EQ(inPlace ? in[static_cast<size_t>(c)] : out[static_cast<size_t>(c)], mean);
        EXPECT_EQ(channel.state.level, reference.state.level);
      }
    }
  }
}

TEST(Follower, PartialLinkMixesSquaredInputsEvenInPlace) {
  // Link 0.5, samples 1.0 and 0.0: channel 0 follows 0.75, channel 1 follows 0.25.
  // Written in place, channel 1 must still mix channel 0's squared input, not its levels.
  struct Case {
    std::vector<float> amplitudes;
    double link;
  };
  const Case cases[] = {{{1.0f, 0.0f}, 0.5}, {{0.9f, 0.3f, 0.5f}, 0.3}, {{0.8f, 0.2f}, 0.0}};
  for (const Case& c : cases) {
    const int channels = static_cast<int>(c.amplitudes.size());
    SCOPED_TRACE(testing::Message() << channels << " channels, link " << c.link);
    // What each channel's follower is fed: its own square weighted 1 - L + L/C, every
    // other one L/C.
    const float q = static_cast<float>(1.0 / channels);
    const float other = static_cast<float>(c.link * q);
    const float own = static_cast<float>(1.0 - c.link + other);
    for (bool inPlace : {false, true}) {
      Follower follower;
      follower.Initialize(Defaults(48000));
      std::vector<Follower::State> states(channels), expectedStates(channels);
      std::vector<Follower::State*> pointers;
      std::vector<std::vector<float>> in, out, expected;
      for (int ch = 0; ch < channels; ++ch) {
        for (Follower::State* s : {&states[ch], &expectedStates[ch]}) {
          Follower::ResetState(*s);
          follower.InitializeState(*s);
        }
        pointers.push_back(&states[ch]);
        in.emplace_back(32, c.amplitudes[ch]);
        out.emplace_back(32, -1.0f);
        float feed = c.amplitudes[ch] * c.amplitudes[ch] * (c.link == 0 ? 1.0f : own);
        for (int j = 0; j < channels && c.link != 0; ++j) {
          if (j != ch) feed += c.amplitudes[j] * c.amplitudes[j] * other;
        }
        expected.emplace_back(32, feed);
        follower.ProcessFollower(expectedStates[ch], expected.back().data(), 32);
      }
      std::vector<float*> inPointers, outPointers;
      for (int ch = 0; ch < channels; ++ch) {
        inPointers.push_back(in[ch].data());
        outPointers.push_back(out[ch].data());
      }
      follower.ProcessFollowerFromSamples(inPointers.data(), inPlace ? inPointers.data() : outPointers.data(), 32,
                                          channels, pointers.data(), c.link);
      for (int ch = 0; ch < channels; ++ch) {
        const std::vector<float>& got = inPlace ? in[ch] : out[ch];
        for (int i = 0; i < 32; ++i) ASSERT_NEAR(got[i], expected[ch][i], 1e-7) << "channel " << ch << " sample " << i;
      }
    }
  }
}

TEST(Follower, IsFinishedWhileNoLevelFallsFromAudibleHeights) {
  Follower follower;
  follower.Initialize(Defaults(48000));
  Follower::State loud, quiet;
  for (Follower::State* s : {&loud, &quiet}) {
    Follower::ResetState(*s);
    follower.InitializeState(*s);
  }
  Follower::State* states[2] = {&loud, &quiet};
  EXPECT_TRUE(Follower::IsFinished(2, states));
  EXPECT_TRUE(Follower::IsFinished(0, states));

  // A rising level is not a tail.
  std::vector<float> block(16);
  for (int i = 0; i < 40; ++i) {
    std::fill(block.begin(), block.end(), 0.25f);
    follower.ProcessFollower(loud, block.data(), 16);
    EXPECT_TRUE(Follower::IsFinished(2, states));
  }
  EXPECT_GT(loud.level, 0.49);
  // The release from 0.5 to below 1e-5 takes about 190 samples of the default settings.
  int blocks = 0;
  for (;;) {
    std::fill(block.begin(), block.end(), 0.0f);
    follower.ProcessFollower(loud, block.data(), 16);
    ++blocks;
    if (loud.level < 1e-5) break;
    ASSERT_FALSE(Follower::IsFinished(2, states)) << "level " << loud.level;
    ASSERT_LT(blocks, 100);
  }
  EXPECT_GT(blocks, 5);
  EXPECT_TRUE(Follower::IsFinished(2, states));
}

TEST(Follower, IsFinishedMeasuresFallsFromTheRecordedLevel) {
  struct Step {
    double level;
    bool finished;
  };
  const Step steps[] = {
      {0.5, true},          // the first look after a reset records the level
      {0.4, false},         // falling
      {0.4, true},          // staying
      {0.45, true},         // rising
      {0.3, false},
      {0.3 - 6e-9, true},   // a fall of 1e-8 or less ...
      {0.3 - 1.2e-8, false},  // ... adds up with the next
      {5e-6, true},         // falling below 1e-5
      {1e-6, true},
  };
  Follower::State s;
  Follower::ResetState(s);
  Follower::State* states[1] = {&s};
  for (const Step& step : steps) {
    s.level = step.level;
    EXPECT_EQ(Follower::IsFinished(1, states), step.finished) << step.level;
  }

  // The first channel that answers false ends the look: later records stay.
  Follower::State falling, rising;
  falling.lastFallingLevel = 0.5;
  falling.level = 0.2;
  rising.lastFallingLevel = 0.1;
  rising.level = 0.3;
  Follower::State* pair[2] = {&falling, &rising};
  EXPECT_FALSE(Follower::IsFinished(2, pair));
  EXPECT_EQ(falling.lastFallingLevel, 0.2);
  EXPECT_EQ(rising.lastFallingLevel, 0.1);
}

TEST(Follower, FlatCustomShapesMatchTheirPlainCurves) {
  struct Case {
    int customAttack, customRelease, plainAttack, plainRelease;
  };
  const Case cases[] = {{CurveMode::Custom, CurveMode::Custom, CurveMode::Fast, CurveMode::Slow},
                        {CurveMode::CustomLogarithmic, CurveMode::CustomLogarithmic, CurveMode::Slowest, CurveMode::Fast}};
  for (const Case& c : cases) {
    Follower::Settings custom = Defaults(48000), plain = Defaults(48000);
    custom.attackMode = c.customAttack;
    custom.releaseMode = c.customRelease;
    plain.attackMode = c.plainAttack;
    plain.releaseMode = c.plainRelease;
    Channel a(custom), b(plain);
    for (float sample : {0.7f, 0.1f, 0.4f, 0.0f}) {
      const std::vector<float> x = a.Feed(sample, 300), y = b.Feed(sample, 300);
      for (int i = 0; i < 300; ++i) ASSERT_NEAR(x[i], y[i], 1e-6 * y[i] + 1e-12) << c.customAttack << " " << i;
    }
  }
}

TEST(Follower, CustomReleaseReadsItsShapeAtTheDistanceEitherWay) {
  Follower::Settings settings = Defaults(48000);
  settings.releaseMode = CurveMode::Custom;
  settings.releaseTime = 4.0 / 48000;  // c = exp(-1/4)
  Follower follower;
  MEnvelope& shape = follower.m_ReleaseShape;
  shape.AddEnvelopePoints(0.0, 3.0);
  shape.Add(new MEnvelopeItem(0.5, 1.0, 0));
  shape.Sort();
  follower.Initialize(settings);
  ASSERT_GE(follower.m_ReleaseComputer.Segments.GetCount(), 2);
  Follower::State s;
  Follower::ResetState(s);
  follower.InitializeState(s);
  const double c = std::exp(-0.25);
  struct Step {
    double level;
    float detector;
    double shapeAt;  // where the shape is read (the distance, held inside 0..1)
  };
  // Far, near (back across a segment end), far again, beyond the shape's range.
  for (const Step& step : {Step{1.0, 0.1f, 0.9}, Step{0.5, 0.3f, 0.2}, Step{0.9, 0.2f, 0.7}, Step{1.8, 0.1f, 1.0}}) {
    s.level = step.level;
    float value = step.detector * step.detector;
    follower.ProcessFollower(s, &value, 1);
    const double d = step.level - step.detector;
    const double g = shape.Get(step.shapeAt);
    const double k = std::min((g * g + 1e-10) * (1 - c), 1.0);
    EXPECT_NEAR(value, step.level - k * d, 1e-6) << step.level;
  }
}

// Levels of a follower set up with settings, for one block of samples (squared here).
std::vector<float> LevelsOf(MDynamicsProcessorLevelFollower& follower, const Follower::Settings& settings,
                            std::vector<float> samples) {
  follower.Initialize(settings);
  Follower::State s;
  Follower::ResetState(s);
  follower.InitializeState(s);
  for (float& x : samples) x *= x;
  follower.ProcessFollower(s, samples.data(), static_cast<int>(samples.size()));
  return samples;
}

std::vector<float> RisingAndFalling() {
  std::vector<float> samples;
  for (float sample : {0.7f, 0.1f, 0.4f, 0.0f}) samples.insert(samples.end(), 200, sample);
  return samples;
}

TEST(Follower, CopiesReadTheirOwnCustomCurves) {
  Follower::Settings settings = Defaults(48000);
  settings.attackMode = CurveMode::Custom;
  settings.releaseMode = CurveMode::CustomLogarithmic;
  auto bend = [](Follower& f) {
    for (MEnvelope* shape : {&f.m_AttackShape, &f.m_ReleaseShape}) {
      shape->AddEnvelopePoints(0.0, 3.0);
      shape->Add(new MEnvelopeItem(0.5, 0.5, 0));
      shape->Sort();
    }
  };
  Follower reference, original;
  bend(reference);
  bend(original);
  original.Initialize(settings);
  Follower copied(original);
  Follower assigned;
  assigned = original;
  // The original goes back to flat curves; the copies keep the bent ones.
  const Follower flat;
  original.m_AttackShape = flat.m_AttackShape;
  original.m_ReleaseShape = flat.m_ReleaseShape;
  const std::vector<float> expected = LevelsOf(reference, settings, RisingAndFalling());
  EXPECT_EQ(LevelsOf(copied, settings, RisingAndFalling()), expected);
  EXPECT_EQ(LevelsOf(assigned, settings, RisingAndFalling()), expected);
  EXPECT_NE(LevelsOf(original, settings, RisingAndFalling()), expected);
}

TEST(Follower, ALevelFollowerAloneTakesTheCustomModesAsFast) {
  for (int mode : {CurveMode::Custom, CurveMode::CustomLogarithmic}) {
    Follower::Settings custom = Defaults(48000), fast = Defaults(48000);
    custom.attackMode = custom.releaseMode = mode;
    fast.attackMode = fast.releaseMode = CurveMode::Fast;
    MDynamicsProcessorLevelFollower alone, reference;
    EXPECT_EQ(LevelsOf(alone, custom, RisingAndFalling()), LevelsOf(reference, fast, RisingAndFalling())) << mode;
    EXPECT_EQ(alone.m_AttackFunction, reference.m_AttackFunction) << mode;
    EXPECT_EQ(alone.m_ReleaseFunction, reference.m_ReleaseFunction) << mode;
  }
}

TEST(Follower, LongBlocksMatchShortOnes) {
  for (int mode : {CurveMode::Slowest, CurveMode::Extreme}) {
    Follower::Settings settings = Defaults(48000);
    settings.attackMode = settings.releaseMode = mode;
    Channel whole(settings), parts(settings);
    std::vector<float> signal(3000);
    for (int i = 0; i < 3000; ++i) signal[i] = static_cast<float>(0.6 * std::sin(i * 0.01) * std::sin(i * 0.0007));
    const std::vector<float> a = whole.Feed(signal);
    std::vector<float> b;
    for (int start = 0; start < 3000; start += 1000) {
      const std::vector<float> part = parts.Feed(std::vector<float>(signal.begin() + start, signal.begin() + start + 1000));
      b.insert(b.end(), part.begin(), part.end());
    }
    for (int i = 0; i < 3000; ++i) ASSERT_NEAR(a[i], b[i], 1e-5 * b[i] + 1e-12) << i;
  }
}

// The same curve or release-time function behind a pointer the follower does not know, so
// the follower calls it sample by sample instead of stepping its own copy inline.
template <Follower::MAttackReleaseProcessor::Function F>
double CalledCurve(Follower::State& s, double y, double x, double c, double lx, double& ly) {
  return F(s, y, x, c, lx, ly);
}
template <Follower::MReleaseTimeProcessor::Function F>
double CalledTime(const Follower::MReleaseTimeProcessor::Params& p, Follower::State& s, double r, double y) {
  return F(p, s, r, y);
}

Follower::MAttackReleaseProcessor::Function Called(Follower::MAttackReleaseProcessor::Function f) {
  using AR = Follower::MAttackReleaseProcessor;
  const std::pair<AR::Function, AR::Function> table[] = {
      {&AR::Linear, &CalledCurve<&AR::Linear>},
      {&AR::Sqr, &CalledCurve<&AR::Sqr>},
      {&AR::Sqrt, &CalledCurve<&AR::Sqrt>},
      {&AR::Logarithmic, &CalledCurve<&AR::Logarithmic>},
      {&AR::DistanceLinearAttack, &CalledCurve<&AR::DistanceLinearAttack>},
      {&AR::DistanceSqrAttack, &CalledCurve<&AR::DistanceSqrAttack>},
      {&AR::DistanceLinearRelease, &CalledCurve<&AR::DistanceLinearRelease>},
      {&AR::DistanceSqrRelease, &CalledCurve<&AR::DistanceSqrRelease>},
      {&AR::CustomAttack, &CalledCurve<&AR::CustomAttack>},
      {&AR::CustomAttackLogarithmic, &CalledCurve<&AR::CustomAttackLogarithmic>},
      {&AR::CustomRelease, &CalledCurve<&AR::CustomRelease>},
      {&AR::CustomReleaseLogarithmic, &CalledCurve<&AR::CustomReleaseLogarithmic>}};
  for (const auto& row : table)
    if (row.first == f) return row.second;
  return nullptr;
}

Follower::MReleaseTimeProcessor::Function Called(Follower::MReleaseTimeProcessor::Function f) {
  using RT = Follower::MReleaseTimeProcessor;
  const std::pair<RT::Function, RT::Function> table[] = {
      {&RT::Manual, &CalledTime<&RT::Manual>},
      {&RT::AutomaticProportional, &CalledTime<&RT::AutomaticProportional>},
      {&RT::Automatic, &CalledTime<&RT::Automatic>},
      {&RT::Nonlinear, &CalledTime<&RT::Nonlinear>},
      {&RT::Linear, &CalledTime<&RT::Linear>},
      {&RT::LinearWithThreshold0, &CalledTime<&RT::LinearWithThreshold0>}};
  for (const auto& row : table)
    if (row.first == f) return row.second;
  return nullptr;
}

// Points the channel's curves and release-time function at called copies (see Called).
void CallFunctions(Channel& channel) {
  Follower& follower = channel.follower;
  follower.m_AttackFunction = Called(follower.m_AttackFunction);
  follower.m_ReleaseFunction = Called(follower.m_ReleaseFunction);
  follower.m_ReleaseTimeFunction = Called(follower.m_ReleaseTimeFunction);
}

// The follower steps its built-in curves inline and calls the release-time function only
// where it updates: bit for bit what calling every function per sample gives, for every
// curve pair and release-time mode, with floor or limit, over blocks that end anywhere in
// the 16-sample count. Bound 0 puts the floor on one release-time mode and the limit on
// another; bounds 1 and 2 put the floor or the limit on every one, the limit over a signal
// that rises above it.
TEST(Follower, InlineCurvesGiveWhatTheirFunctionsGive) {
  std::vector<float> signal(700);
  for (size_t i = 0; i < signal.size(); ++i) {
    const double envelope = (i / 90) % 2 ? 0.03 : 0.8;
    signal[i] = static_cast<float>(envelope * std::sin(0.05 * static_cast<double>(i)));
  }
  const int blocks[] = {1, 7, 16, 33, 100, 543};
  for (int bound = 0; bound < 3; ++bound) {
    for (int attack = 0; attack < CurveMode::Count; ++attack) {
      for (int release = 0; release < CurveMode::Count; ++release) {
        for (int time = 0; time < TimeMode::Count; ++time) {
          SCOPED_TRACE(testing::Message() << "bound " << bound << " attack " << attack << " release " << release
                                          << " time " << time);
          Follower::Settings settings = Defaults(48000);
          settings.attackMode = attack;
          settings.releaseMode = release;
          settings.releaseTimeMode = time;
          settings.releaseTime = 0.05;
          settings.minimumReleaseTime = 0.002;
          settings.floorLevel = (bound == 0 && time == TimeMode::Linear1) || bound == 1 ? 0.01 : 0.0;
          settings.limitLevel = (bound == 0 && time == TimeMode::Opto) || bound == 2;
          settings.threshold = time == TimeMode::Linear2 && attack == 0 ? 0.0 : 0.3;
          Channel inline_(settings), called(settings);
          called.follower.m_AttackFunction = Called(called.follower.m_AttackFunction);
          called.follower.m_ReleaseFunction = Called(called.follower.m_ReleaseFunction);
          called.follower.m_ReleaseTimeFunction = Called(called.follower.m_ReleaseTimeFunction);
          ASSERT_NE(called.follower.m_AttackFunction, nullptr);
          ASSERT_NE(called.follower.m_ReleaseFunction, nullptr);
          ASSERT_NE(called.follower.m_ReleaseTimeFunction, nullptr);
          size_t start = 0;
          for (int b = 0; start < signal.size(); b = (b + 1) % 6) {
            const size_t n = std::min(signal.size() - start, static_cast<size_t>(blocks[b]));
            std::vector<float> part(signal.begin() + static_cast<long>(start),
                                    signal.begin() + static_cast<long>(start + n));
            if (bound == 2)
              for (float& v : part) v *= 1.6f;
            ASSERT_EQ(inline_.Feed(part), called.Feed(part)) << "block at " << start;
            start += n;
          }
          EXPECT_EQ(inline_.state.level, called.state.level);
          EXPECT_EQ(inline_.state.releaseCoefficient, called.state.releaseCoefficient);
          EXPECT_EQ(inline_.state.adaptiveReleaseTime, called.state.adaptiveReleaseTime);
          EXPECT_EQ(inline_.state.counter, called.state.counter);
        }
      }
    }
  }
}

// The default pair (linear attack, logarithmic release) forms a run's logarithms only from
// its first fall on: bit for bit what the called curves give with every logarithm formed
// first, for rises that last a whole block or a chunk of 1,024 and more, falls on a block's
// first or last sample and across a chunk's start, with the release time updated every 16
// samples or fixed, with floor or limit.
TEST(Follower, TheDefaultPairFormingItsLogarithmsAtItsFirstFallGivesTheSameLevels) {
  std::vector<float> signal;
  const int rises[] = {5, 64, 63, 1500, 1, 200, 17};
  const int falls[] = {10, 1, 40, 500, 2, 100, 1};
  for (int k = 0; k < 7; ++k) {
    signal.insert(signal.end(), static_cast<size_t>(rises[k]), k % 2 ? 0.9f : 1.3f);
    signal.insert(signal.end(), static_cast<size_t>(falls[k]), k % 3 ? 0.05f : 0.0f);
  }
  for (int bound = 0; bound < 3; ++bound) {
    for (int time : {TimeMode::Manual, TimeMode::Opto}) {
      for (int block : {1, 17, 64, 333, 1024, 3000}) {
        SCOPED_TRACE(testing::Message() << "bound " << bound << " time " << time << " block " << block);
        Follower::Settings settings = Defaults(48000);
        settings.releaseTimeMode = time;
        settings.minimumReleaseTime = 0.002;
        settings.floorLevel = bound == 1 ? 0.01 : 0.0;
        settings.limitLevel = bound == 2;
        Channel late(settings), called(settings);
        CallFunctions(called);
        for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(block)) {
          const size_t n = std::min(signal.size() - start, static_cast<size_t>(block));
          const std::vector<float> part(signal.begin() + static_cast<long>(start),
                                        signal.begin() + static_cast<long>(start + n));
          ASSERT_EQ(late.Feed(part), called.Feed(part)) << "block at " << start;
        }
        EXPECT_EQ(late.state.level, called.state.level);
        EXPECT_EQ(late.state.releaseCoefficient, called.state.releaseCoefficient);
        EXPECT_EQ(late.state.counter, called.state.counter);
      }
    }
  }
}

// Where the bits of two float sequences first differ (-1: nowhere), so that -0 against +0 and
// NaN count, and a failure names one sample instead of printing whole signals.
long FirstDifferentBits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return static_cast<long>(i);
  return -1;
}

// A detector that holds still brings the default pair's level to a fixed point, where the
// loop takes the held stretch's levels as the one step's instead of stepping: bit for bit
// what the called curves give, levels and states, for held powers (rises and falls held
// until they settle, silence and near-silence, a value one step away), signed zeros, powers
// below the normal range, a NaN, and a steady tone through a short RMS window and true hold;
// with the release time fixed or updated every 16 samples, with floor, limit or neither,
// over blocks that end anywhere in a stretch, in an update's run or past a chunk, and with
// each logarithm kernel (the loop takes a held value's logarithm as the one before's).
TEST(Follower, TheDefaultPairHeldAtAFixedPointGivesTheSameLevels) {
  struct Case {
    const char* name;
    bool tone;  // each stretch's value the amplitude of a tone of 64 samples a period, else a power
    double window;  // RMS length and hold, seconds (0: neither)
    std::vector<std::pair<float, int>> stretches;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"held powers", false, 0,
       {{0.64f, 6001}, {0.01f, 30003}, {0.0f, 25000}, {0.25f, 5000}, {0.25000003f, 3}, {0.25f, 4001},
        {0.09f, 30000}, {0.9409f, 30001}, {0.9407f, 20000}, {1.0f, 6000}, {0.9998f, 3000}, {1.44f, 7}}},
      {"signed zeros and subnormal powers", false, 0,
       {{0.36f, 3000}, {-0.0f, 20000}, {0.0f, 3}, {-0.0f, 5}, {0.0f, 20000}, {-0.0f, 1}, {0.0f, 1}, {-0.0f, 1},
        {1e-40f, 20000}, {1e-45f, 100}, {0.0f, 100}, {1e-40f, 3000}, {0.36f, 6000}, {-0.0f, 17}}},
      {"a NaN", false, 0, {{0.25f, 3000}, {nan, 40}, {0.25f, 100}}},
      {"steady tone", true, 0.002, {{0.5f, 30000}, {0.0f, 20000}, {0.25f, 30000}, {0.2501f, 100}}},
  };
  const MFollower_LogLevels_Float_Fn bound = MFollower_LogLevels_FloatPtr.load();
  std::vector<MFollower_LogLevels_Float_Fn> kernels = {&MFollower_LogLevels_Float_Default};
  if (MSystemInformationBase::GetInstructionSet() >= 8)
    kernels.insert(kernels.end(), {&MFollower_LogLevels_Float_AVX2, &MFollower_LogLevels_Float_AVX512});
  for (const Case& c : cases) {
    std::vector<float> powers;
    for (const auto& [value, length] : c.stretches)
      for (int i = 0; i < length; ++i)
        powers.push_back(c.tone ? static_cast<float>(std::pow(value * std::sin(2 * M_PI * i / 64), 2)) : value);
    for (size_t kernel = 0; kernel < kernels.size(); ++kernel) {
      MFollower_LogLevels_FloatPtr.store(kernels[kernel]);
      for (int limits = 0; limits < 3; ++limits) {
        for (int time : {TimeMode::Manual, TimeMode::Opto}) {
          for (int block : {17, 64, 1024, 3000}) {
            SCOPED_TRACE(testing::Message() << c.name << ", kernel " << kernel << " limits " << limits << " time "
                                            << time << " block " << block);
            Follower::Settings settings = Defaults(48000);
            settings.releaseTimeMode = time;
            settings.minimumReleaseTime = 0.002;
            settings.threshold = 0;
            settings.floorLevel = limits == 1 ? 0.01 : 0.0;
            settings.limitLevel = limits == 2;
            settings.rmsLength = settings.peakHold = c.window;
            Channel held(settings), called(settings);
            CallFunctions(called);
            const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
            std::vector<float> levels = powers, expected = powers;
            for (size_t start = 0; start < powers.size(); start += static_cast<size_t>(block)) {
              const int n = static_cast<int>(std::min(powers.size() - start, static_cast<size_t>(block)));
              held.follower.ProcessFollower(held.state, levels.data() + start, n);
              called.follower.ProcessFollower(called.state, expected.data() + start, n);
              // The level in double: a running logarithm left behind shows here first.
              ASSERT_EQ(bits(held.state.level), bits(called.state.level)) << "block at " << start;
            }
            const long differs = FirstDifferentBits(levels, expected);
            ASSERT_EQ(differs, -1) << levels[static_cast<size_t>(std::max(differs, 0L))] << " against "
                                   << expected[static_cast<size_t>(std::max(differs, 0L))];
            EXPECT_EQ(bits(held.state.level), bits(called.state.level));
            EXPECT_EQ(bits(held.state.releaseCoefficient), bits(called.state.releaseCoefficient));
            EXPECT_EQ(bits(held.state.adaptiveReleaseTime), bits(called.state.adaptiveReleaseTime));
            EXPECT_EQ(bits(held.state.blockMaximum), bits(called.state.blockMaximum));
            EXPECT_EQ(held.state.counter, called.state.counter);
            // The long audible stretches settle, so the stretch of held levels is met: their last
            // thousand levels are one value. Near-silence settles only on the floor: every block
            // takes the logarithm of its level plus the offset again, a little above the one it
            // falls to.
            size_t end = 0;
            for (const auto& [value, length] : c.stretches) {
              end += static_cast<size_t>(length);
              if (length < 5000 || !(value > 1e-3f || limits == 1)) continue;
              EXPECT_EQ(std::count(levels.begin() + static_cast<long>(end - 1000),
                                   levels.begin() + static_cast<long>(end), levels[end - 1]),
                        1000)
                  << "stretch ending at " << end;
            }
          }
        }
      }
    }
  }
  MFollower_LogLevels_FloatPtr.store(bound);
}

// The logarithms of the log curves come from a dispatched kernel: each instruction-set
// level's levels stay within the follower's tolerance of the plain level's, which takes
// them as the follower always did.
TEST(Follower, EveryLogarithmKernelLevelFollowsAlike) {
  const MFollower_LogLevels_Float_Fn bound = MFollower_LogLevels_FloatPtr.load();
  std::vector<float> signal(3000);
  for (int i = 0; i < 3000; ++i) signal[i] = static_cast<float>(0.6 * std::sin(i * 0.01) * std::sin(i * 0.0007));
  for (int mode : {CurveMode::Slowest, CurveMode::Medium, CurveMode::Fast, CurveMode::Extreme,
                   CurveMode::CustomLogarithmic}) {
    Follower::Settings settings = Defaults(48000);
    settings.attackMode = settings.releaseMode = mode;
    MFollower_LogLevels_FloatPtr.store(&MFollower_LogLevels_Float_Default);
    const std::vector<float> plain = Channel(settings).Feed(signal);
    const bool avx2 = MSystemInformationBase::GetInstructionSet() >= 8;
    for (MFollower_LogLevels_Float_Fn variant : {&MFollower_LogLevels_Float_AVX2, &MFollower_LogLevels_Float_AVX512}) {
      if (!avx2) break;
      MFollower_LogLevels_FloatPtr.store(variant);
      const std::vector<float> got = Channel(settings).Feed(signal);
      for (int i = 0; i < 3000; ++i) ASSERT_NEAR(got[i], plain[i], 1e-5 * plain[i] + 1e-12) << "mode " << mode << " " << i;
    }
  }
  MFollower_LogLevels_FloatPtr.store(bound);
}

TEST(Follower, StatesSurviveTheirListsMoves) {
  Follower::Settings settings = Instant(1);
  settings.rmsLength = 3;  // inside a state's own inline room
  settings.peakHold = 2;
  Follower follower;
  follower.Initialize(settings);
  MStaticListC<Follower::State, 2> list;
  for (int i = 0; i < 5; ++i) {
    list.AddMultiple(1, Follower::State());
    Follower::ResetState(list[i]);
    follower.InitializeState(list[i]);
  }
  Follower::State single;
  Follower::ResetState(single);
  follower.InitializeState(single);
  std::vector<float> expected = {1, 0, 0.25f, 0, 0, 0};
  follower.ProcessFollower(single, expected.data(), 6);
  for (int i = 0; i < 5; ++i) {
    std::vector<float> block = {1, 0, 0.25f, 0, 0, 0};
    follower.ProcessFollower(list[i], block.data(), 6);
    EXPECT_EQ(block, expected) << i;
  }
}

TEST(Follower, OutsideSettingsStayWithinBounds) {
  Follower::Settings settings = Defaults(48000);
  settings.peakHold = 1e12;
  settings.rmsLength = std::nan("");
  settings.attackMode = 12;
  settings.releaseMode = -1;
  settings.releaseTimeMode = 9;
  Channel channel(settings);
  EXPECT_EQ(channel.follower.m_HoldLength, Follower::kMaxWindowSamples);
  EXPECT_EQ(channel.state.hold.GetWindowSize(), Follower::kMaxWindowSamples + 1);
  EXPECT_EQ(channel.follower.m_AttackFunction, &Follower::MAttackReleaseProcessor::Linear);
  EXPECT_EQ(channel.follower.m_ReleaseFunction, &Follower::MAttackReleaseProcessor::Logarithmic);
  EXPECT_EQ(channel.follower.m_ReleaseTimeFunction, &Follower::MReleaseTimeProcessor::Manual);
  channel.Feed(0.5f, 64);
}

}  // namespace

TEST(Follower, RunsAsOnlyWithTheSameCoefficientsAndNoCustomCurve) {
  struct Case {
    const char* name;
    void (*change)(Follower::Settings&);
    bool alike;
  };
  const Case cases[] = {
      {"same", [](Follower::Settings&) {}, true},
      {"attack", [](Follower::Settings& s) { s.attackTime *= 1.0000001; }, false},
      {"release", [](Follower::Settings& s) { s.releaseTime = 0.02; }, false},
      {"floor", [](Follower::Settings& s) { s.floorLevel = 0.1; }, false},
      {"limit", [](Follower::Settings& s) { s.limitLevel = true; }, false},
      {"rms kind", [](Follower::Settings& s) { s.trueRMS = false; }, false},
      {"hold", [](Follower::Settings& s) { s.peakHold = 0.003; }, false},
      {"release time mode", [](Follower::Settings& s) { s.releaseTimeMode = TimeMode::Opto; }, false},
      {"threshold", [](Follower::Settings& s) { s.threshold = 0.4; }, false},
      {"curve", [](Follower::Settings& s) { s.releaseMode = CurveMode::Extreme; }, false},
  };
  Follower::Settings base = Defaults(48000);
  base.rmsLength = 0.002;
  base.releaseTimeMode = TimeMode::Automatic;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Follower::Settings other = base;
    c.change(other);
    Follower a, b;
    a.Initialize(base);
    b.Initialize(other);
    EXPECT_EQ(b.RunsAs(a), c.alike);
    EXPECT_EQ(a.RunsAs(b), c.alike);
  }
  // A custom curve keeps a cursor of its own: never alike, even with itself.
  Follower::Settings custom = base;
  custom.attackMode = CurveMode::Custom;
  Follower a;
  a.Initialize(custom);
  EXPECT_FALSE(a.RunsAs(a));
}

TEST(Follower, CopiedStatesMatchAndGoOnAlike) {
  // Mean-square window and true hold both in use; one channel fed more than the other.
  Follower::Settings settings = Defaults(48000);
  settings.rmsLength = 0.001;
  settings.peakHold = 0.0005;
  settings.releaseTimeMode = TimeMode::Automatic;
  Channel a(settings), b(settings);
  EXPECT_TRUE(a.follower.StatesMatch(a.state, b.state));
  std::vector<float> signal(100);
  for (int i = 0; i < 100; ++i) signal[i] = static_cast<float>(0.5 * std::sin(i * 0.3));
  a.Feed(signal);
  b.Feed(signal);
  EXPECT_TRUE(a.follower.StatesMatch(a.state, b.state));
  // Levels alike with windows that differ in one value do not match.
  struct Disturbance {
    const char* name;
    void (*apply)(Follower::State&, float);
  };
  const Disturbance disturbances[] = {
      {"mean-square window", [](Follower::State& s, float v) { s.rms.PushLinear(v); }},
      {"hold window", [](Follower::State& s, float v) { s.hold.Process(v); }},
  };
  for (const Disturbance& d : disturbances) {
    SCOPED_TRACE(d.name);
    Channel x(settings), y(settings), z(settings);
    for (Channel* channel : {&x, &y, &z}) channel->Feed(signal);
    d.apply(x.state, 0.25f);
    d.apply(y.state, 0.25f);
    d.apply(z.state, 0.5f);
    EXPECT_TRUE(x.follower.StatesMatch(x.state, y.state));
    EXPECT_FALSE(x.follower.StatesMatch(x.state, z.state));
  }

  // A copy matches and gives the same levels from then on; IsFinished's record stays.
  Channel e(settings);
  e.Feed(0.9f, 37);
  e.state.lastFallingLevel = 0.125;
  ASSERT_TRUE(a.follower.CopyState(a.state, e.state));
  EXPECT_TRUE(a.follower.StatesMatch(a.state, e.state));
  EXPECT_EQ(e.state.lastFallingLevel, 0.125);
  EXPECT_EQ(e.state.blockMaximum, a.state.blockMaximum);
  for (int round = 0; round < 3; ++round) ASSERT_EQ(a.Feed(signal), e.Feed(signal)) << round;

  // Windows of other lengths are not copied.
  Follower::Settings longer = settings;
  longer.rmsLength = 0.002;
  Channel f(longer);
  const double level = f.state.level;
  EXPECT_FALSE(a.follower.CopyState(a.state, f.state));
  EXPECT_FALSE(a.follower.StatesMatch(a.state, f.state));
  EXPECT_EQ(f.state.level, level);
}
