// The volume and panorama module: parameters and the order and effect of its stages on both
// roads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ReducerTestSupport.h"

namespace {

using namespace reducer_test;
using VolPan = Module<MVolumePanoramaPlugin>;
using VolPanVoiced = Module<MVolumePanoramaPluginBasic>;

// Checks the module against formulas worked out by hand for a constant stereo input. Each Case
// pairs Settings with the expected left and right output; the block road and the voice road tests
// run the same table, and the voice road may override an entry. Settings are applied without
// ramps, while the last test leaves the ramp in to watch it. Db turns decibels into an amplitude
// factor, so 6 gives about 1.995.
double Db(double db) { return std::pow(10.0, db / 20.0); }

TEST(VolumePanorama, ParametersInOrderWithRangesAndModulation) {
  VolPan m(2);
  MVolumePanoramaPlugin& p = *m;
  std::vector<std::string> ids;
  for (int i = 0; i < p.GetGUIParameterCount(); ++i) ids.push_back(Text(p.GetParameter(i).m_Identifier));
  const std::vector<std::string> expected = {"Volume", "Gain", "Panorama", "PanoramaLaw", "GainLeft", "GainRight",
                                             "Widening"};
  ASSERT_GE(ids.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 7), expected);
  EXPECT_EQ(Text(p.GetPluginID()), "MStereoloft");
  EXPECT_EQ(Text(p.GetSecondID()), "Filter");
  // "Output" is the compact displays' short name; the host and stored targets keep "Gain".
  EXPECT_EQ(Text(p.m_Gain.GetAlternativeName()), "Output");
  EXPECT_EQ(Text(p.m_Gain.GetParameterName(1)), "Gain");
  EXPECT_EQ(Text(p.m_PanoramaLaw.m_Name), "Panorama law");
  // Also expects no modulation processor, so it suits only the directly constructed module; the
  // per-voice one is examined separately below.
  auto check = [](auto& parameter, double minimum, double maximum, double value) {
    SCOPED_TRACE(Text(parameter.m_Identifier));
    EXPECT_NEAR(parameter.m_Value.m_Minimum, minimum, 1e-9);
    EXPECT_NEAR(parameter.m_Value.m_Maximum, maximum, 1e-9);
    EXPECT_NEAR(parameter.m_Value.m_Default, value, 1e-9);
    EXPECT_NEAR(parameter.GetProcessing(), value, 1e-9);
    EXPECT_EQ(parameter.m_ModulationProcessor, nullptr);
  };
  check(p.m_Volume, 0, 1, 1);
  check(p.m_Gain, -24, 24, 0);
  check(p.m_Panorama, -1, 1, 0);
  check(p.m_PanoramaLaw, -12, 12, 6);
  check(p.m_GainLeft, -24, 24, 0);
  check(p.m_GainRight, -24, 24, 0);
  check(p.m_Widening, -1, 2, 0);
  // The origin is the position of value 0 within the range, as a ratio: (0 + 1) / 3 for a range of
  // -1 to 2, and 0.5 for -1 to 1.
  EXPECT_NEAR(p.m_Widening.m_Value.m_Origin, 1.0 / 3.0, 1e-12);
  EXPECT_EQ(p.m_Panorama.m_Value.m_Origin, 0.5);
  EXPECT_EQ(p.GetTailSamples(), 0);
  EXPECT_EQ(p.GetLatency(), 0);

  VolPanVoiced v(2, true);
  for (MParameterDoubleBase* d : std::initializer_list<MParameterDoubleBase*>{
           &v->m_Volume, &v->m_Gain, &v->m_Panorama, &v->m_PanoramaLaw, &v->m_Widening})
    EXPECT_NE(d->m_ModulationProcessor, nullptr) << Text(d->m_Identifier);
  // The two trims stay without modulation even in the per-voice mode.
  EXPECT_EQ(v->m_GainLeft.m_ModulationProcessor, nullptr);
  EXPECT_EQ(v->m_GainRight.m_ModulationProcessor, nullptr);
}

// One setting of the module's seven parameters (steady: no ramp).
struct Settings {
  // The same values as the defaults checked above, so a case changes just what it names.
  double volume = 1, gain = 0, pan = 0, law = 6, left = 0, right = 0, widening = 0;
  template <class P>
  void Apply(P& p) const {
    Steady(p.m_Volume, volume);
    Steady(p.m_Gain, gain);
    Steady(p.m_Panorama, pan);
    Steady(p.m_PanoramaLaw, law);
    Steady(p.m_GainLeft, left);
    Steady(p.m_GainRight, right);
    Steady(p.m_Widening, widening);
  }
};

struct Case {
  const char* what;
  Settings settings;
  // Expected left and right from the inputs l and r, per road (voice: null means the same).
  std::function<double(double, double)> left, right, voiceLeft, voiceRight;
};

// Unequal and of opposite sign, so a swapped channel, a lost sign or a missing sum changes the
// result.
constexpr float kL = 0.6f, kR = -0.25f;

// Volume acts squared, so 0.5 gives 0.25. Panorama fades one side and adds what it loses to the
// other; the law adds a gain of its value minus 6 dB, blended in by the distance from the centre.
// At -0.5 with 12 dB that gain is 1 + 0.995 * 0.5, about 1.498, so the left becomes 1.498 * (0.6 -
// 0.125), about 0.711.
std::vector<Case> Cases() {
  // Widening 2 turns the left into 2l - r, divided by the root of 2² + 1² to hold the loudness.
  // Here that is 1.45 / 2.236, about 0.648; k contains an extra half because the formulas below
  // use 4l - 2r.
  const double k = 0.5 / std::sqrt(5.0);
  // Widening -1 leaves the mean of both channels, divided by the root of 0.5² + 0.5²: 0.7071 *
  // 0.35 is about 0.247 on each side.
  const double mono = 0.5 / std::sqrt(0.5);
  auto S = [](double volume, double gain, double pan, double law, double left, double right, double widening) {
    Settings s;
    s.volume = volume, s.gain = gain, s.pan = pan, s.law = law, s.left = left, s.right = right, s.widening = widening;
    return s;
  };
  return {
      {"defaults", Settings{}, [](double l, double) { return l; }, [](double, double r) { return r; }, nullptr,
       nullptr},
      {"volume 0.5", S(0.5, 0, 0, 6, 0, 0, 0), [](double l, double) { return 0.25 * l; },
       [](double, double r) { return 0.25 * r; }, nullptr, nullptr},
      {"gain +6", S(1, 6, 0, 6, 0, 0, 0), [](double l, double) { return Db(6) * l; },
       [](double, double r) { return Db(6) * r; }, nullptr, nullptr},
      {"panorama 1", S(1, 0, 1, 6, 0, 0, 0), [](double, double) { return 0.0; },
       [](double l, double r) { return r + l; }, nullptr, nullptr},
      {"panorama 1 at 0 dB law", S(1, 0, 1, 0, 0, 0, 0), [](double, double) { return 0.0; },
       [](double l, double r) { return (r + l) * Db(-6); }, nullptr, nullptr},
      {"panorama -0.5 at 12 dB law", S(1, 0, -0.5, 12, 0, 0, 0),
       [](double l, double r) { return (1 + (Db(6) - 1) * 0.5) * (l + 0.5 * r); },
       [](double, double r) { return (1 + (Db(6) - 1) * 0.5) * 0.5 * r; }, nullptr, nullptr},
      {"trims", S(1, 0, 0, 6, -6, 12, 0), [](double l, double) { return Db(-6) * l; },
       [](double, double r) { return Db(12) * r; }, nullptr, nullptr},
      // The block road trims before the panorama, the voice road after it.
      {"left trim then panorama 1", S(1, 0, 1, 6, -6, 0, 0), [](double, double) { return 0.0; },
       [](double l, double r) { return r + Db(-6) * l; }, [](double, double) { return 0.0; },
       [](double l, double r) { return r + l; }},
      {"widening 2", S(1, 0, 0, 6, 0, 0, 2), [k](double l, double r) { return k * (4 * l - 2 * r); },
       [k](double l, double r) { return k * (4 * r - 2 * l); }, nullptr, nullptr},
      {"widening -1", S(1, 0, 0, 6, 0, 0, -1), [mono](double l, double r) { return mono * (l + r); },
       [mono](double l, double r) { return mono * (l + r); }, nullptr, nullptr},
  };
}

TEST(VolumePanorama, BlockRoadStagesInOrder) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    VolPan m(2);
    c.settings.Apply(*m);
    Buffers in(2, 64), out(2, 64);
    for (int i = 0; i < 64; ++i) in.at(0, i) = kL, in.at(1, i) = kR;
    m.Block(in.get(), out.get(), 64);
    // The first and the last sample must both be at the target, which also shows that no ramp ran.
    for (int i : {0, 63}) {
      EXPECT_NEAR(out.at(0, i), c.left(kL, kR), 2e-6) << i;
      EXPECT_NEAR(out.at(1, i), c.right(kL, kR), 2e-6) << i;
    }
  }
  // Defaults are exact.
  VolPan m(2);
  Buffers in = Signal(2, 100), out(2, 100);
  m.Block(in.get(), out.get(), 100);
  // Compared bit for bit: with the defaults even a rounding error from a gain near 1 would fail.
  EXPECT_EQ(out.data, in.data);
}

TEST(VolumePanorama, VoiceRoadStagesInOrder) {
  for (const Case& c : Cases()) {
    if (c.settings.widening != 0) continue;  // the voice road's widening has its own loudness correction
    SCOPED_TRACE(c.what);
    VolPanVoiced m(2, true);
    c.settings.Apply(*m);
    MVoiceInfo info;
    Buffers in(2, 64), out(2, 64);
    for (int i = 0; i < 64; ++i) in.at(0, i) = kL, in.at(1, i) = kR;
    m->ProcessVoicesBefore(64);
    // This module is given no voice record, unlike the reducer, whose state lives in one.
    EXPECT_EQ(m->ProcessVoice(info, nullptr, in.get(), out.get(), 64, 0), 0);
    // An empty std::function tests as false, so the block road's formula stands in. Only the left
    // trim with full panorama differs: the block road gives about 0.051 on the right, and the
    // voice road 0.35, since its trim meets a left channel that is already silent.
    const auto& left = c.voiceLeft ? c.voiceLeft : c.left;
    const auto& right = c.voiceRight ? c.voiceRight : c.right;
    for (int i : {0, 63}) {
      EXPECT_NEAR(out.at(0, i), left(kL, kR), 2e-6) << i;
      EXPECT_NEAR(out.at(1, i), right(kL, kR), 2e-6) << i;
    }
  }
}

// Mono: gain, volume and the left trim only.
TEST(VolumePanorama, MonoAppliesGainVolumeAndLeftTrimOnly) {
  VolPan m(1);
  Settings s;
  // The right trim, panorama and widening are set far from neutral so that any effect they had on
  // a single channel would show.
  s.volume = 0.5, s.gain = 6, s.left = -3, s.right = 12, s.pan = 1, s.widening = 2;
  s.Apply(*m);
  Buffers in = Signal(1, 64), out(1, 64);
  m.Block(in.get(), out.get(), 64);
  // 1.995 * 0.25 * 0.708 is about 0.353; the 0.25 is the volume of 0.5 squared.
  const double g = Db(6) * 0.25 * Db(-3);
  for (int i = 0; i < 64; ++i) ASSERT_NEAR(out.at(0, i), in.at(0, i) * g, 1e-6) << i;
}

// A moved panorama glides across the block from its previous value.
TEST(VolumePanorama, MovedPanoramaGlidesAcrossTheBlock) {
  VolPan m(2);
  // Set, not Steady: the previous value stays at 0, so the block has a distance to travel.
  Set(m->m_Panorama, 1.0);
  Buffers in(2, 100, 0.5f), out(2, 100);
  m.Block(in.get(), out.get(), 100);
  EXPECT_NEAR(out.at(0, 0), 0.5, 1e-6);
  // Halfway, the panorama is 0.5: the left keeps half of its 0.5, and the right gains the other
  // 0.25 to reach 0.75. The default law of 6 dB adds no gain of its own.
  EXPECT_NEAR(out.at(0, 50), 0.5 * 0.5, 1e-6);
  EXPECT_NEAR(out.at(1, 50), 0.5 + 0.5 * 0.5, 1e-6);
  m.Block(in.get(), out.get(), 100);
  // The second block starts where the first one ended, so the left is silent from its first sample
  // and the right holds the full sum of 1.
  EXPECT_NEAR(out.at(0, 0), 0.0, 1e-6);
  EXPECT_NEAR(out.at(1, 99), 1.0, 1e-6);
}

}  // namespace
