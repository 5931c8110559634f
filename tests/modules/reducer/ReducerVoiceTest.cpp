// The reduction module in the per-voice modulation mode: its pitch panel, pitch follow and
// the voice road with single and per-sample values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "ReducerTestSupport.h"
#include "support/ScriptedModulation.h"

namespace {

using namespace reducer_test;
using Reducer = Module<MLowfinchPluginBasic>;

// Drives the reducer in the mode where each voice carries its own state, through
// ProcessVoicesBefore, NewVoice and ProcessVoice. The first tests look at parameters, enable flags
// and storage; the later ones compare rendered samples with known positions, with the block road,
// or with Reference, a plain whole-block rendering built on the module's own QuantiseSample and
// Resample. Moving supplies values that change with the sample index, and Modulate installs it.
// ProcessVoicesBefore runs ahead of ProcessVoice for every rendered block, with the same length.
// kLn2 turns exp into a power of two: exp(3 * kLn2) is 8.
constexpr double kLn2 = 0.6931471805599453;

// A modulation that moves within the block: slope × sample added to the control ratio.
class Moving : public ScriptedModulation {
 public:
  Moving(MParameterDoubleBase& parameter, MPlugin& plugin, double slope)
      : ScriptedModulation(nullptr, &parameter, &plugin), m_Slope(slope) {
    m_Enabled = true;
    m_RowCount = 1;
  }
  bool IsConstantAlways() const override { return false; }
  // Depends on nothing but the sample index, so a test can read the values itself and the module
  // still gets the same ones afterwards. With slope 0.001, sample 699 yields 0.699.
  double GetModulationValue(const MVoiceInfo&, int sample) const override { return m_Slope * sample; }
  double m_Slope;
};

void Modulate(MParameterDoubleBase& parameter, MPlugin& plugin, double slope) {
  // The pointer is raw and about to be overwritten, so the processor made with the module has to
  // be deleted first or it would leak.
  delete parameter.m_ModulationProcessor;
  parameter.m_ModulationProcessor = new Moving(parameter, plugin, slope);
}

TEST(ReducerVoice, PerVoiceModeBringsThePitchPanelAndModulation) {
  Reducer m(2, true);
  MLowfinchPluginBasic& p = *m;
  ASSERT_TRUE(p.m_Features.m_PerVoiceModulation);
  ASSERT_TRUE(p.HasPitchPanel());
  std::vector<std::string> ids;
  for (int i = 0; i < p.GetGUIParameterCount(); ++i) ids.push_back(Text(p.GetParameter(i).m_Identifier));
  const std::vector<std::string> expected = {"GainIn", "GainOut", "DryWet", "BitReduction", "Bits", "BitsWidth",
                                             "SampleRateReduction", "SampleRate", "SampleRateWidth", "Pitch",
                                             "PitchMode", "Octaves", "Semitones", "Cents"};
  // Stops the test here if the list is short, because the next line forms begin() + 14. Parameters
  // after the fourteenth are allowed and not compared.
  ASSERT_GE(ids.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 14), expected);
  // Created with an empty identifier, the group takes its name.
  EXPECT_EQ(Text(p.m_PitchGroup.m_Identifier), "Pitch");
  EXPECT_TRUE(p.m_PitchGroup.HasGroupFlag(MParameterGroup::kOwnSwitch));
  EXPECT_FALSE(p.m_PitchGroup.HasGuiFlag(MParameterWithGUI::kGuiSectionStart));
  EXPECT_FALSE(p.m_PitchGroup.IsOn());
  EXPECT_EQ(p.m_PitchGroup.GetPresentationColor(), 0xFF32007Fu);
  EXPECT_EQ(p.m_Octaves.m_Value.m_Default, 2);
  EXPECT_EQ(p.m_Octaves.m_Value.m_Storage.GetRaw(), 2);
  EXPECT_EQ(p.m_PitchMode.m_Value.m_Storage.GetRaw(), MInstrumentPitchMode::Normal);
  // The base pointer type is spelled out since a bare braced list would need identical pointer
  // types for all its elements.
  for (MParameterDoubleBase* d : std::initializer_list<MParameterDoubleBase*>{
           &p.m_GainIn, &p.m_GainOut, &p.m_DryWet, &p.m_Bits, &p.m_BitsWidth, &p.m_Rate, &p.m_RateWidth,
           &p.m_Semitones, &p.m_Cents})
    EXPECT_NE(d->m_ModulationProcessor, nullptr) << Text(d->m_Identifier);
  // No parameter asks for the module-wide change notification.
  for (int i = 0; i < p.GetGUIParameterCount(); ++i)
    EXPECT_FALSE(p.GetParameter(i).HasFlag(MParameter::kAnyChangeNotification)) << ids[static_cast<size_t>(i)];
}

TEST(ReducerVoice, PitchFollowDisablesTheSampleRateOnEditAndOnLoad) {
  Reducer m(2, true);
  MLowfinchPluginBasic& p = *m;
  EXPECT_TRUE(p.m_Rate.HasFlag(MParameter::kEnabled));
  p.m_PitchGroup.SetParameterEdited(1.0);
  // The edit's follow-up work goes through the global event queue, so it is run before the flag is
  // read.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_TRUE(p.IsPitchFollow());
  EXPECT_FALSE(p.m_Rate.HasFlag(MParameter::kEnabled));

  MXmlItem saved(MStringT<60>("Plugin"));
  MXmlStore save(MXmlStore::kSave, &saved);
  // Stored while the pitch group is on. The group is switched off only afterwards, so the tree
  // holds a state that differs from the module's current one.
  p.Store(save);
  p.m_PitchGroup.SetParameterEdited(0.0);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_TRUE(p.m_Rate.HasFlag(MParameter::kEnabled));

  Reducer other(2, true);
  MXmlStore load(0, &saved);
  other->Store(load);
  // No events are executed between loading and these checks: the sample rate must already be
  // disabled when Store returns, without help from the queue.
  EXPECT_TRUE(other->m_PitchGroup.IsOn());
  EXPECT_FALSE(other->m_Rate.HasFlag(MParameter::kEnabled));
  MXmlItem empty(MStringT<60>("Plugin"));
  MXmlStore fresh(0, &empty);
  // This module has just been loaded with the group on, so an item without attributes must bring
  // the default back rather than leave the old value standing.
  other->Store(fresh);
  EXPECT_FALSE(other->m_PitchGroup.IsOn());
  EXPECT_TRUE(other->m_Rate.HasFlag(MParameter::kEnabled));
}

// With the panel's defaults (Normal, two octaves up) an A4 voice is reduced at 1760 Hz,
// whatever "Sample rate" says.
TEST(ReducerVoice, PitchFollowReducesAtTheVoicesPitch) {
  Reducer m(2, true);
  MLowfinchPluginBasic& p = *m;
  p.m_PitchGroup.SetParameterEdited(1.0);
  p.m_BitReduction.SetParameterEdited(0.0);
  // A decoy. At 100 Hz a new value would be due every 480 samples, so this run of 200 would take
  // none; at the voice's pitch one is due about every 27.
  Steady(p.m_Rate, 100);
  MVoiceInfo info;
  info.m_Frequency = 440;
  MVoiceData* voice = m.NewVoice(info);
  // Refers into the voice record itself, so each later look shows the state as the last
  // ProcessVoice call left it.
  auto& states = static_cast<MLowfinchPlugin::MVoice*>(voice)->m_States;
  ASSERT_EQ(states.GetCount(), 2);
  Buffers in(2, 1), out(2, 1);
  std::vector<int> taken;
  float last = 0;
  for (int i = 0; i < 200; ++i) {
    // The input equals its own index, so a value read between two samples is also the fractional
    // position it was read at. Bit reduction is off above, as rounding would spoil this.
    in.at(0, 0) = in.at(1, 0) = static_cast<float>(i);
    // Blocks of a single sample: the time to the next take has to survive in the voice from call
    // to call, or no take would ever come.
    p.ProcessVoicesBefore(1);
    EXPECT_EQ(p.ProcessVoice(info, voice, in.get(), out.get(), 1, 0), 0);
    if (i == 0) {
      EXPECT_NEAR(states[0].nextTime, 48000.0 / 1760.0, 1e-5);
    }
    // On a rising ramp no two takes are equal, so a changed value marks exactly the samples at
    // which a take happened.
    if (states[1].current != last) taken.push_back(i);
    last = states[1].current;
  }
  // Every 27.27 samples: positions 27.27, 54.55, 81.82, ... taken from the rising input.
  ASSERT_GE(taken.size(), 5u);
  // A position between two samples can be read only once the later one has arrived: 27.27 shows at
  // sample 28, 54.55 at 55 and 136.36 at 137.
  EXPECT_EQ(taken[0], 28);
  EXPECT_EQ(taken[1], 55);
  EXPECT_EQ(taken[2], 82);
  EXPECT_EQ(taken[4], 137);
  // Seven takes fit into 200 samples: 7 * 27.27 is 190.91, and the eighth would need position
  // 218.18. The small tolerance also shows that the period isn't rounded to whole samples.
  EXPECT_NEAR(states[0].current, 7 * 48000.0 / 1760.0, 1e-3);
  // The own voice of the block road is untouched.
  EXPECT_EQ(p.GetOwnVoice().m_States[0].lastInput, 0.0f);
}

// Unmodulated, the voice road gives what the block road gives.
TEST(ReducerVoice, VoiceRoadMatchesTheBlockRoadWithoutModulation) {
  // Both modules run under a per-voice parent, so the road taken is the only difference between
  // them.
  Reducer voiced(2, true), plain(2, true);
  for (MLowfinchPluginBasic* p : {voiced.plugin.get(), plain.plugin.get()}) {
    // Neither width is zero, so left and right get different bits and rates and a swapped channel
    // would show. Steady also prevents the block road from ramping towards these values.
    Steady(p->m_Bits, 5.25);
    Steady(p->m_BitsWidth, -1.5);
    Steady(p->m_Rate, 3000);
    Steady(p->m_RateWidth, 0.4);
    Steady(p->m_GainOut, -2);
    Steady(p->m_DryWet, 0.75);
  }
  MVoiceInfo info;
  MVoiceData* voice = voiced.NewVoice(info);
  Buffers in = Signal(2, 700), a(2, 700), b(2, 700);
  // 700 samples are more than the 512 that Module sets up by default, so both roads are also tried
  // beyond the prepared length.
  voiced->ProcessVoicesBefore(700);
  voiced->ProcessVoice(info, voice, in.get(), a.get(), 700, 0);
  plain.Block(in.get(), b.get(), 700);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 700; ++i) ASSERT_NEAR(a.at(c, i), b.at(c, i), 1e-6) << c << " " << i;
}

// The stages by hand: bits and rates per sample, as the voice road is to apply them.
void Reference(Buffers& data, const std::vector<float>& bits, float width, const std::vector<double>& rates,
               double rateWidth, double sampleRate, bool quantise) {
  // The length comes from bits even when quantise is false, so a caller that wants no rounding
  // still passes a vector of full length. rates must hold at least as many values.
  const int n = static_cast<int>(bits.size());
  for (int c = 0; c < 2; ++c) {
    if (quantise)
      for (int j = 0; j < n; ++j) {
        // The width moves the channels apart: 3 bits with width 0.5 give 3.5 on the left and 2.5
        // on the right.
        double v = static_cast<double>(bits[static_cast<size_t>(j)]) +
                   (c == 0 ? 1.0 : -1.0) * static_cast<double>(width);
        // The floor of one bit applies after the width. 1.2 bits with width 0.5 would leave 0.7 on
        // the right and become 1.
        v = v < 1 ? 1 : v;
        // m is the number of steps per unit of signal, 2 to the power v: 3 bits give 8 steps of
        // 0.125.
        const double m = std::exp(v * kLn2);
        data.at(c, j) = MLowfinchStages::QuantiseSample(data.at(c, j), m, 1.0 / m);
      }
    // Each factor is a hold time in seconds. A positive width shortens it on the left and
    // lengthens it on the right: 1500 Hz with width 0.25 makes about 1784 Hz left and 1261 Hz
    // right.
    std::vector<double> factors(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
      factors[static_cast<size_t>(j)] =
          std::exp(rateWidth * (c == 0 ? -kLn2 : kLn2)) * (1.0 / rates[static_cast<size_t>(j)]);
    // A new state for each channel, as in a newly created voice. Resampling runs in place on data
    // that is already rounded, so the stages can't be swapped.
    MLowfinchStages::PrevState state;
    MLowfinchStages::Resample(state, data.data[static_cast<size_t>(c)].data(), n, factors.data(), 0, sampleRate);
  }
}

// Moving bits and rates go per sample, over blocks longer than the road's pieces.
TEST(ReducerVoice, PerSampleValuesAcrossPieces) {
  constexpr int kN = 700;
  Reducer m(2, true);
  MLowfinchPluginBasic& p = *m;
  Steady(p.m_Bits, 3);
  Steady(p.m_BitsWidth, 0.5);
  Steady(p.m_Rate, 1500);
  Steady(p.m_RateWidth, 0.25);
  // Installed before the voice is created and before ProcessVoicesBefore, after which the block is
  // expected to count as not constant.
  Modulate(p.m_Bits, p, 0.001);
  Modulate(p.m_Rate, p, 0.0004);
  MVoiceInfo info;
  MVoiceData* voice = m.NewVoice(info);
  p.ProcessVoicesBefore(kN);
  // If the block counted as constant, the comparison below would no longer exercise the per-sample
  // path, so the test ends here.
  ASSERT_FALSE(p.m_Bits.m_BlockConstant);
  std::vector<float> bits(kN);
  std::vector<double> rates(kN);
  // The reference gets the very values the module derives from its modulation. What is tested is
  // therefore how the stages apply them, not how a ratio maps to bits or hertz.
  p.m_Bits.GetDVoicedModulated(info, kN, bits.data());
  p.m_Rate.GetDVoicedModulated(info, kN, rates.data());
  EXPECT_GT(bits[kN - 1], bits[0] + 5);
  EXPECT_GT(rates[kN - 1], 3 * rates[0]);

  // expected begins as a second copy of the input because Reference overwrites its buffer.
  Buffers in = Signal(2, kN), out(2, kN), expected = Signal(2, kN);
  p.ProcessVoice(info, voice, in.get(), out.get(), kN, 0);
  Reference(expected, bits, 0.5f, rates, 0.25, 48000, true);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kN; ++i) ASSERT_EQ(out.at(c, i), expected.at(c, i)) << c << " " << i;
}

// A gliding voice under pitch follow: one rate per sample from the glide, across pieces.
TEST(ReducerVoice, GlidingPitchGoesPerSample) {
  constexpr int kN = 600;
  Reducer m(2, true);
  MLowfinchPluginBasic& p = *m;
  p.m_PitchGroup.SetParameterEdited(1.0);
  p.m_BitReduction.SetParameterEdited(0.0);
  Steady(p.m_RateWidth, -0.5);
  std::vector<double> glide(kN);
  // Rises from 220 Hz to 519.5 Hz at sample 599, so a rate taken once per block or per piece would
  // differ from the reference.
  for (int i = 0; i < kN; ++i) glide[static_cast<size_t>(i)] = 220.0 + 0.5 * i;
  MVoiceInfo info;
  // Only a pointer is stored, so glide has to stay alive and keep its size until the voice has
  // been processed.
  info.m_GlideCurve = glide.data();
  MVoiceData* voice = m.NewVoice(info);
  p.ProcessVoicesBefore(kN);
  std::vector<double> rates(kN);
  ASSERT_TRUE(MAudioPluginInstrument::GeneratePitchArray(info, rates.data(), kN, p.m_PitchMode, p.m_Octaves,
                                                         p.m_Semitones, p.m_Cents, 1));
  // The default of two octaves up multiplies by 4: 519.5 Hz becomes 2078 Hz.
  EXPECT_NEAR(rates[kN - 1], 4 * glide[kN - 1], 1e-6);
  // Pieces of the block give the same values as the whole block.
  std::vector<double> pieces(kN);
  // Runs as 256, 256 and 88 samples. The second overload takes the offset, the piece length and
  // the full block length, and the results must match exactly.
  for (int done = 0; done < kN; done += 256) {
    const int n = std::min(256, kN - done);
    ASSERT_TRUE(MAudioPluginInstrument::GeneratePitchArray(info, pieces.data() + done, done, n, kN, p.m_PitchMode,
                                                           p.m_Octaves, p.m_Semitones, p.m_Cents, 1));
  }
  EXPECT_EQ(pieces, rates);

  Buffers in = Signal(2, kN), out(2, kN), expected = Signal(2, kN);
  p.ProcessVoice(info, voice, in.get(), out.get(), kN, 0);
  // Bit reduction is off, so the 16-bit vector gives nothing but the length.
  Reference(expected, std::vector<float>(kN, 16.0f), 0, rates, -0.5, 48000, false);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kN; ++i) ASSERT_EQ(out.at(c, i), expected.at(c, i)) << c << " " << i;
}

}  // namespace
