#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/MSaturation.h"
#include "gui/core/MWindows.h"

namespace {

// The curve value of one input, through the per-sample function and through the block path.
struct Shaped {
  float perSample, block;
};
Shaped Shape(MSaturation& sat, float x) {
  MSaturationState state{};
  sat.mix = 1.0f;
  const float perSample = sat.processSample(sat, state, x);
  float in[1] = {x}, out[1];
  MSaturationState blockState{};
  sat.ProcessSamples(blockState, in, out, 1, 1.0, 0.0);
  return {perSample, out[0]};
}

TEST(Saturation, NormalisedCurvesAtTheirKeyPoints) {
  const struct {
    int type;
    double knee;
    float input, expected;
  } cases[] = {
      {0, 0.0, 0.5f, 0.70710678f},  // Soft1: sin(pi/4)
      {0, 0.0, 1.0f, 1.0f},
      {0, 0.0, 3.0f, 1.0f},
      {0, 0.0, -3.0f, -1.0f},
      {2, 0.5, 0.25f, 1.0f / 3.0f},  // Soft3 with knee 0.5: gain 4/3 below the knee
      {2, 0.5, 1.0f, 1.0f},
      {5, 0.0, 1.0f, 1.0f},  // Clip2
      {4, 0.0, 0.999f, static_cast<float>(std::tanh(0.999 * M_PI) / std::tanh(M_PI))},
      {6, 0.0, 2.0f, 1.0f},
      {9, 0.0, 0.3f, 0.3f},  // disabled
  };
  for (const auto& c : cases) {
    MSaturation sat;
    sat.Initialize(c.type, c.knee, 1, 0);
    const Shaped y = Shape(sat, c.input);
    EXPECT_NEAR(y.perSample, c.expected, 2e-6) << "type " << c.type << " input " << c.input;
    EXPECT_NEAR(y.block, c.expected, 2e-6) << "type " << c.type << " input " << c.input;
  }
  MSaturation soft3;
  soft3.Initialize(2, 0.5, 1, 0);
  EXPECT_NEAR(soft3.gain, 4.0f / 3.0f, 1e-6);
}

TEST(Saturation, FoldingTypesReflectInputsAboveOne) {
  for (int type : {7, 8}) {
    for (double knee : {0.0, 0.3}) {
      MSaturation sat;
      sat.Initialize(type, knee, 1, 0);
      const float half = Shape(sat, 0.5f).perSample;
      if (knee == 0.0) {
        EXPECT_NEAR(Shape(sat, 1.5f).perSample, half, 1e-6) << type;
        EXPECT_NEAR(Shape(sat, 1.5f).block, half, 1e-6) << type;
        EXPECT_NEAR(Shape(sat, -2.5f).perSample, -half, 1e-6) << type;
      }
      // However large, a folded input stays on the curve.
      EXPECT_LE(std::fabs(Shape(sat, 1e7f).perSample), 1.0f + 1e-6f);
    }
  }
}

TEST(Saturation, MixAndEvenTerm) {
  MSaturation sat;
  sat.Initialize(4, 0.0, 1, 0);
  std::vector<float> x = {0.9f, -0.5f, 0.1f};
  std::vector<float> y(3);
  MSaturationState state{};
  sat.ProcessSamples(state, x.data(), y.data(), 3, 0.0, 0.0);
  EXPECT_EQ(y, x);  // mix 0 passes the input
  sat.mix = 1.0f;
  sat.evenAmount = 0.5f;
  MSaturationState s1{}, s2{};
  const float curveValue = sat.gain * sat.curve(sat, 0.9f);
  const float d = curveValue - 0.9f;
  const float h = std::fmin(std::fabs(d), curveValue);
  EXPECT_NEAR(sat.processSample(sat, s1, 0.9f), 0.9f + d + 0.5f * h * h, 1e-6);
  // The even term is the same for x and -x.
  EXPECT_NEAR(sat.processSample(sat, s1, 0.9f) + sat.processSample(sat, s2, -0.9f), 2 * 0.5f * h * h, 1e-6);
}

TEST(Saturation, MixRampRunsPerSample) {
  MSaturation sat;
  sat.Initialize(0, 0.0, 1, 0);
  std::vector<float> x(4, 0.5f), y(4);
  MSaturationState state{};
  sat.ProcessSamples(state, x.data(), y.data(), 4, 0.0, 0.25);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], 0.5f + i * 0.25f * (0.70710678f - 0.5f), 1e-6) << i;
}

TEST(Saturation, ChannelsApplyTheGainBeforeTheCurve) {
  MSaturation sat;
  sat.Initialize(0, 0.0, 1, 0);
  std::vector<float> a = {0.25f, 0.25f}, b = {0.5f, 0.5f};
  std::vector<float> outA(2), outB(2);
  float* inputs[2] = {a.data(), b.data()};
  float* outputs[2] = {outA.data(), outB.data()};
  MSaturationState states[2] = {};
  sat.ProcessChannels(states, inputs, outputs, 2, 2, 0, 1.0, 0.0, 2.0, 0.0, 0.0, 0.0);
  EXPECT_NEAR(outA[0], 0.70710678f, 2e-6);
  EXPECT_NEAR(outB[1], 1.0f, 2e-6);
  sat.ProcessChannels(states, inputs, outputs, 2, 2, 1, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0);
  EXPECT_NEAR(outA[1], 0.70710678f, 2e-6);  // gain ramp 1, 2
}

// Ramped channels in runs longer than one stack run (and an odd tail): every sample within
// 1.5e-6 of the per-sample form (the same stage with its ramp kernel taken away), for gain
// ramps, a steady gain and the exact unity gain, in place and into other arrays.
TEST(Saturation, RampedChannelsFollowThePerSampleForm) {
  constexpr int kCount = 151;
  const struct {
    int type;
    double gain, gainStep, even, evenStep;
    bool inPlace;
  } cases[] = {
      {0, 1.0, 0.0, 0.5, 0.0, false},     // unity gain, steady even amount
      {0, 1.0, 0.0, 0.0, 0.004, true},    // unity gain in place, even ramp
      {4, 0.7, 0.006, 0.3, -0.001, false},  // gain ramp
      {5, 1.4, 0.0, 0.2, 0.002, true},    // steady gain
  };
  for (const auto& c : cases) {
    MSaturation sat;
    sat.Initialize(c.type, 0.0, 1, 0);
    ASSERT_NE(sat.processRamp, nullptr);
    MSaturation reference = sat;
    reference.processRamp = nullptr;
    std::vector<std::vector<float>> in(2, std::vector<float>(kCount)), out(2, std::vector<float>(kCount)),
        expected(2, std::vector<float>(kCount));
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < kCount; ++i) in[ch][i] = static_cast<float>((0.9 - 0.3 * ch) * std::sin(0.07 * (ch + 1) * i));
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    float* expectedOut[2] = {expected[0].data(), expected[1].data()};
    MSaturationState states[2] = {}, referenceStates[2] = {};
    reference.ProcessChannels(referenceStates, inputs, expectedOut, kCount, 2, 1, 0.2, 0.005, c.gain, c.gainStep, c.even,
                              c.evenStep);
    if (c.inPlace) {
      out = in;
      sat.ProcessChannels(states, outputs, outputs, kCount, 2, 1, 0.2, 0.005, c.gain, c.gainStep, c.even, c.evenStep);
    } else {
      sat.ProcessChannels(states, inputs, outputs, kCount, 2, 1, 0.2, 0.005, c.gain, c.gainStep, c.even, c.evenStep);
    }
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < kCount; ++i) ASSERT_NEAR(out[ch][i], expected[ch][i], 1.5e-6) << "type " << c.type << " channel " << ch << " sample " << i;
    // The fields as the per-sample form leaves them.
    EXPECT_EQ(sat.mix, reference.mix);
    EXPECT_EQ(sat.evenAmount, reference.evenAmount);
  }
}

// The anti-aliased curve is the difference quotient of its antiderivative: a step from 0 to
// 0.5 gives the curve's average over [0, 0.5].
TEST(Saturation, AntiAliasedStepGivesTheCurvesAverage) {
  for (int type : {0, 4, 5, 6}) {
    MSaturation sat;
    sat.Initialize(type, 0.0, 1, 1);
    ASSERT_TRUE(sat.IsAntialiased());
    MSaturation plain;
    plain.Initialize(type, 0.0, 1, 0);
    double average = 0.0;
    for (int i = 0; i < 1000; ++i) average += plain.gain * plain.curve(plain, (i + 0.5f) * 0.0005f);
    average /= 1000.0;
    MSaturationState state{};
    sat.mix = 1.0f;
    float in[2] = {0.0f, 0.5f}, out[2];
    sat.ProcessSamples(state, in, out, 2, 1.0, 0.0);
    EXPECT_NEAR(out[1], average, 1e-4) << type;
  }
  // A knee, a folding type or the global switch turns anti-aliasing off.
  MSaturation sat;
  sat.Initialize(0, 0.2, 1, 1);
  EXPECT_FALSE(sat.IsAntialiased());
  sat.Initialize(7, 0.0, 1, 1);
  EXPECT_FALSE(sat.IsAntialiased());
  MWindows::SaturationAntialiasing = false;
  sat.Initialize(0, 0.0, 1, 1);
  EXPECT_FALSE(sat.IsAntialiased());
  MWindows::SaturationAntialiasing = true;
}

TEST(Saturation, UnchangedSettingKeepsTheStage) {
  MSaturation sat;
  sat.Initialize(1, 0.25, 1, 0);
  const MSaturation::SampleFn selected = sat.processSample;
  sat.gain = 123.0f;  // not recomputed by an unchanged call
  sat.Initialize(1, 0.25, 1, 0);
  EXPECT_EQ(sat.gain, 123.0f);
  EXPECT_EQ(sat.processSample, selected);
  sat.Initialize(1, 0.5, 1, 0);
  EXPECT_NE(sat.gain, 123.0f);
}

TEST(Saturation, KneeOfOneDoesNotDivideByZero) {
  MSaturation sat;
  sat.Initialize(0, 1.0, 1, 0);
  EXPECT_TRUE(std::isfinite(Shape(sat, 0.7f).perSample));
  EXPECT_NEAR(Shape(sat, 0.5f).perSample, 0.5f, 1e-6);
}

}  // namespace
