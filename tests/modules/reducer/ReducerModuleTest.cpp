// The reduction module: parameters, the bit-depth and sample-rate stages on the block road,
// its state and store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "ReducerTestSupport.h"

namespace {

using namespace reducer_test;
using Reducer = Module<MLowfinchPlugin>;

// Keeps the order of the GUI parameters, which the parameter test compares as well as the names.
std::vector<std::string> Identifiers(MAudioPlugin& p) {
  std::vector<std::string> ids;
  for (int i = 0; i < p.GetGUIParameterCount(); ++i) ids.push_back(Text(p.GetParameter(i).m_Identifier));
  return ids;
}

bool Contains(const std::vector<std::string>& ids, const std::string& id) {
  for (const auto& s : ids)
    if (s == id) return true;
  return false;
}

TEST(ReducerModule, ParametersRangesAndIdentity) {
  Reducer m(2);
  MLowfinchPlugin& p = *m;
  const std::vector<std::string> expected = {"GainIn", "GainOut", "DryWet", "BitReduction", "Bits",
                                             "BitsWidth", "SampleRateReduction", "SampleRate", "SampleRateWidth"};
  const auto ids = Identifiers(p);
  // Fatal, since the next line takes nine entries from the start. More parameters may follow them.
  ASSERT_GE(ids.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 9), expected);
  EXPECT_EQ(Text(p.GetPluginID()), "MLowfinch");
  EXPECT_EQ(Text(p.GetSecondID()), "Distortion");
  EXPECT_EQ(Text(p.m_GainIn.GetParameterName(1)), "Input");
  EXPECT_EQ(Text(p.m_GainOut.GetParameterName(1)), "Output");
  EXPECT_EQ(Text(p.m_BitsWidth.m_Name), "Width");
  // Generic over the parameter type. The trace puts the identifier into a failure message, which
  // would otherwise look the same for all seven calls.
  auto check = [](auto& parameter, double minimum, double maximum, double value) {
    SCOPED_TRACE(Text(parameter.m_Identifier));
    EXPECT_NEAR(parameter.m_Value.m_Minimum, minimum, 1e-9);
    EXPECT_NEAR(parameter.m_Value.m_Maximum, maximum, 1e-9);
    EXPECT_NEAR(parameter.m_Value.m_Default, value, 1e-9);
    EXPECT_NEAR(parameter.GetProcessing(), value, 1e-9);
    EXPECT_FALSE(parameter.HasFlag(MParameter::kAnyChangeNotification));
  };
  check(p.m_GainIn, -24, 24, 0);
  check(p.m_GainOut, -24, 24, 0);
  check(p.m_DryWet, 0, 1, 1);
  check(p.m_Bits, 1, 16, 16);
  check(p.m_BitsWidth, -4, 4, 0);
  check(p.m_Rate, 20, 48000, 48000);
  check(p.m_RateWidth, -1, 1, 0);
  EXPECT_TRUE(p.m_BitReduction.IsOn());
  EXPECT_TRUE(p.m_RateReduction.IsOn());
  EXPECT_TRUE(p.m_BitReduction.HasGroupFlag(MParameterGroup::kOwnSwitch));
  EXPECT_EQ(p.m_Features.m_MultiParameterCount, 4);
  EXPECT_TRUE(p.m_Features.m_AGCOffered);
  EXPECT_FALSE(p.m_Features.m_LimiterOffered);
  // 50 ms at 48 kHz: 0.05 * 48000 = 2400 samples.
  EXPECT_EQ(p.GetTailSamples(), 2400);
}

// Outside the per-voice mode: no panel, nothing modulatable, and loading leaves the enabled
// state of "Sample rate" alone.
TEST(ReducerModule, WithoutPerVoiceModeNoPitchPanelAndStoreKeepsEnabledStates) {
  Reducer m(2);
  MLowfinchPlugin& p = *m;
  const auto ids = Identifiers(p);
  for (const char* id : {"Pitch", "PitchMode", "Octaves", "Semitones", "Cents"}) EXPECT_FALSE(Contains(ids, id)) << id;
  EXPECT_FALSE(p.HasPitchPanel());
  for (MParameterDoubleBase* d : std::initializer_list<MParameterDoubleBase*>{
           &p.m_GainIn, &p.m_GainOut, &p.m_DryWet, &p.m_Bits, &p.m_BitsWidth, &p.m_Rate, &p.m_RateWidth})
    EXPECT_EQ(d->m_ModulationProcessor, nullptr);

  p.m_Rate.SetFlag(MParameter::kEnabled, false);
  MXmlItem item(MStringT<60>("Plugin"));
  // Mode 0 reads, and the item is empty, so the load finds no stored settings.
  MXmlStore load(0, &item);
  p.Store(load);
  EXPECT_FALSE(p.m_Rate.HasFlag(MParameter::kEnabled));
  // Repeated from the other state: a load that always switched the parameter on or always off
  // would pass one half and fail the other.
  p.m_Rate.SetFlag(MParameter::kEnabled, true);
  p.Store(load);
  EXPECT_TRUE(p.m_Rate.HasFlag(MParameter::kEnabled));
}

// Defaults at 48 kHz: a period of 1, so every output is the rounded input two samples
// earlier, the first two 0.
TEST(ReducerModule, DefaultsRoundTo16BitsAndDelayByTwoSamples) {
  // At 44100 Hz the default of 48000 would give a period of about 0.92 samples. The delay is still
  // exactly two samples, so the period is held at 1.
  for (double rate : {48000.0, 44100.0}) {
    SCOPED_TRACE(rate);
    Reducer m(2, false, rate);
    Buffers in = Signal(2, 300), out(2, 300);
    m.Block(in.get(), out.get(), 300);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(out.at(c, 0), 0.0f);
      EXPECT_EQ(out.at(c, 1), 0.0f);
      // Exact equality is intended: at a period of 1 there is nothing to interpolate, so only the
      // rounding touches a sample.
      for (int i = 2; i < 300; ++i) ASSERT_EQ(out.at(c, i), Grid(in.at(c, i - 2), 16)) << c << " " << i;
    }
    // The state runs on into the next block.
    Buffers next = Signal(2, 4);
    m.Block(next.get(), out.get(), 4);
    // The first two outputs of the new block are the last two inputs of the old one, samples 298
    // and 299, which only the kept state can supply.
    EXPECT_EQ(out.at(0, 0), Grid(in.at(0, 298), 16));
    EXPECT_EQ(out.at(1, 1), Grid(in.at(1, 299), 16));
    EXPECT_EQ(out.at(0, 2), Grid(next.at(0, 0), 16));
  }
}

// A constant comes out unchanged (after the rounding) once two periods have passed.
TEST(ReducerModule, ConstantInputSettlesAfterTwoPeriods) {
  // The periods are 1 and 48 samples, so the output is settled from sample 2 or 96 on.
  for (double hz : {48000.0, 1000.0}) {
    SCOPED_TRACE(hz);
    Reducer m(2);
    Steady(m->m_Rate, hz);
    const int period = static_cast<int>(48000 / hz);
    Buffers in(2, 400, 0.3f), out(2, 400);
    m.Block(in.get(), out.get(), 400);
    for (int i = 2 * period; i < 400; ++i) ASSERT_EQ(out.at(1, i), Grid(0.3f, 16)) << i;
    // One sample earlier the output is still climbing from 0, so two periods is the exact limit
    // and not a loose bound.
    EXPECT_LT(out.at(1, 2 * period - 1), Grid(0.3f, 16));
  }
}

// The bit depth of each channel: "Bits" plus the width on even channels, minus it on odd
// ones, at least 1.
TEST(ReducerModule, BitsAndWidthPerChannel) {
  // With 1 and 3 the right side would be 1 - 3 = -2 and is held at 1. With 16 and 4 the left side
  // gets 20, so the sum may exceed the parameter's own maximum of 16. A fractional depth such as
  // 2.5 is used as it is.
  struct Case {
    double bits, width, leftBits, rightBits;
  } cases[] = {{1, 3, 4, 1}, {4, 2, 6, 2}, {8, 0, 8, 8}, {16, 4, 20, 12}, {2.5, 0, 2.5, 2.5}, {1, -4, 1, 5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.bits << " " << k.width);
    Reducer m(2);
    MLowfinchPlugin& p = *m;
    // With the rate stage off there is no delay, so output and input are compared at the same
    // index.
    p.m_RateReduction.SetParameterEdited(0.0);
    Steady(p.m_Bits, k.bits);
    Steady(p.m_BitsWidth, k.width);
    Buffers in = Signal(2, 256), out(2, 256);
    m.Block(in.get(), out.get(), 256);
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(out.at(0, i), Grid(in.at(0, i), k.leftBits)) << i;
      ASSERT_EQ(out.at(1, i), Grid(in.at(1, i), k.rightBits)) << i;
    }
  }
  // One bit: steps of 0.5.
  Reducer m(2);
  m->m_RateReduction.SetParameterEdited(0.0);
  Steady(m->m_Bits, 1);
  Steady(m->m_BitsWidth, 3);
  Buffers in(2, 4, 0.3f), out(2, 4);
  m.Block(in.get(), out.get(), 4);
  // The right side has 1 bit and a scale of 2: 0.3 * 2 = 0.6 rounds to 1, which is 0.5. The left
  // side has 4 bits and a scale of 16: 4.8 rounds to 5, which is 0.3125.
  EXPECT_EQ(out.at(1, 0), 0.5f);
  EXPECT_EQ(out.at(0, 0), 0.3125f);
}

// Values beyond the 32-bit range of the scaled sample are held at its ends and NaN gives 0;
// a value within it keeps its exact rounding.
TEST(ReducerModule, BitDepthStageHoldsOutOfRangeAndNaNSamples) {
  Reducer m(2);
  MLowfinchPlugin& p = *m;
  p.m_RateReduction.SetParameterEdited(0.0);
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  Buffers in(2, 6), out(2, 6);
  // At 16 bits the scale is 65536, so 40000 becomes about 2.6e9, beyond the 32-bit maximum of
  // 2147483647, while 32767.5 becomes 2147450880 and still fits.
  const float values[6] = {40000.0f, -40000.0f, kNaN, kInf, -kInf, 32767.5f};
  for (int i = 0; i < 6; ++i) in.at(0, i) = in.at(1, i) = values[i];
  m.Block(in.get(), out.get(), 6);
  // The two ends differ before conversion, but this quotient is so close to 32768 that it rounds
  // to exactly that as a float.
  const float top = static_cast<float>(2147483647.0 / 65536.0);
  EXPECT_EQ(out.at(0, 0), top);
  EXPECT_EQ(out.at(0, 1), -32768.0f);
  EXPECT_EQ(out.at(0, 2), 0.0f);
  EXPECT_EQ(out.at(0, 3), top);
  EXPECT_EQ(out.at(0, 4), -32768.0f);
  EXPECT_EQ(out.at(0, 5), 32767.5f);
  // Input gain can push an ordinary signal there.
  Steady(p.m_GainIn, 24);
  // 24 dB is a factor of about 15.85, which takes 2600 to about 41200, above the limit of 32768.
  Buffers loud(2, 2, 2600.0f), louder(2, 2);
  m.Block(loud.get(), louder.get(), 2);
  EXPECT_EQ(louder.at(1, 0), top);
  // The arguments are the sample, the scale and the step: 0.5 * 2 = 1, and 1 * 0.5 = 0.5. The two
  // ties that follow show rounding to the even neighbour, up from 1.5 and down from 0.5.
  EXPECT_EQ(MLowfinchStages::QuantiseSample(0.5f, 2.0, 0.5), 0.5f);
  EXPECT_EQ(MLowfinchStages::QuantiseSample(0.75f, 2.0, 0.5), 1.0f);  // 1.5 to even
  EXPECT_EQ(MLowfinchStages::QuantiseSample(0.25f, 2.0, 0.5), 0.0f);  // 0.5 to even
}

// The positions at which channel c takes a sample over n one-sample blocks of a rising input.
std::vector<int> TakePositions(Reducer& m, int c, int n) {
  // Blocks of one sample let the state be read after every sample. A take shows only as a change
  // of the held value, so the input has to rise steadily, and it starts at 1 to differ from a
  // cleared state.
  std::vector<int> taken;
  Buffers in(2, 1), out(2, 1);
  float last = m->GetOwnVoice().m_States[c].current;
  for (int i = 0; i < n; ++i) {
    in.at(0, 0) = in.at(1, 0) = static_cast<float>(i + 1);
    m.Block(in.get(), out.get(), 1);
    const float now = m->GetOwnVoice().m_States[c].current;
    if (now != last) taken.push_back(i);
    last = now;
  }
  return taken;
}

TEST(ReducerModule, SampleRateAndWidthSetThePeriods) {
  struct Case {
    double hz, width;
    // Zeros mark the row whose periods are not whole numbers and are checked by their mean. Width
    // counts in octaves, up on the left and down on the right: 1000 Hz with width 1 gives 2000 and
    // 500 Hz, so 24 and 96 samples.
    int left, right;
  } cases[] = {{1000, 0, 48, 48}, {1000, 1, 24, 96}, {1000, -1, 96, 24}, {96000, 0, 1, 1}, {12000, 0.5, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.hz << " " << k.width);
    for (int c = 0; c < 2; ++c) {
      Reducer m(2);
      // Rounding is switched off so that it cannot make two successive takes equal and hide one.
      m->m_BitReduction.SetParameterEdited(0.0);
      Steady(m->m_Rate, k.hz);
      Steady(m->m_RateWidth, k.width);
      const auto taken = TakePositions(m, c, 500);
      // Three takes give at least two gaps to compare. The longest period, 96, fits several times
      // into 500 samples.
      ASSERT_GE(taken.size(), 3u);
      const int period = c == 0 ? k.left : k.right;
      if (period > 0) {
        for (size_t t = 1; t < taken.size(); ++t) ASSERT_EQ(taken[t] - taken[t - 1], period) << t;
      } else {
        // 12000 Hz at ±half an octave: 4·2^∓0.5, fractional periods of 2.83 and 5.66 samples.
        const double exact = 4 * std::pow(2.0, c == 0 ? -0.5 : 0.5);
        // Takes land on whole samples, so single gaps vary around the exact period. Over 500
        // samples there are more than 80 gaps, which brings the error of their mean well below
        // 0.05.
        const double mean = double(taken.back() - taken.front()) / double(taken.size() - 1);
        EXPECT_NEAR(mean, exact, 0.05);
      }
    }
  }
}

// On a rising input the interpolated output is simply the input one period earlier, which makes
// the fractional positions easy to check.
TEST(ReducerModule, FractionalPeriodInterpolatesBetweenInputSamples) {
  Reducer m(1);
  m->m_BitReduction.SetParameterEdited(0.0);
  Steady(m->m_Rate, 20000);  // a period of 2.4 samples
  Buffers in(1, 8), out(1, 8);
  for (int i = 0; i < 8; ++i) in.at(0, i) = static_cast<float>(i);
  m.Block(in.get(), out.get(), 8);
  // Taken at 0, 2.4 and 4.8 (values of the rising input there); the output follows them
  // one period behind: 4.6 at sample 7.
  EXPECT_NEAR(m->GetOwnVoice().m_States[0].current, 4.8f, 1e-5);
  EXPECT_NEAR(m->GetOwnVoice().m_States[0].previous, 2.4f, 1e-5);
  // Sample 7 is 2.2 after the take at 4.8, so the output has gone 2.2 / 2.4 of the way from 2.4 to
  // 4.8, which is 4.6. Sample 4 is 1.6 after the take at 2.4, on the way from 0 to 2.4, which is
  // 1.6.
  EXPECT_NEAR(out.at(0, 7), 4.6f, 1e-5);
  EXPECT_NEAR(out.at(0, 4), 1.6f, 1e-5);
}

TEST(ReducerModule, BothStagesOffPassTheSignal) {
  Reducer m(2);
  MLowfinchPlugin& p = *m;
  p.m_BitReduction.SetParameterEdited(0.0);
  p.m_RateReduction.SetParameterEdited(0.0);
  Buffers in = Signal(2, 128), out(2, 128);
  m.Block(in.get(), out.get(), 128);
  // Exact, so neither the gains at 0 dB nor a fully wet mix may change a bit of the signal.
  EXPECT_EQ(out.data, in.data);
  // The gains and the mix still apply: +6 dB in, half wet.
  Steady(p.m_GainIn, 6);
  Steady(p.m_DryWet, 0.5);
  m.Block(in.get(), out.get(), 128);
  const double g = std::pow(10.0, 6.0 / 20.0);
  // The dry half is the input before the gain. With g about 1.995 the factor is 0.5 * 1.995 + 0.5,
  // about 1.498; a dry path taken after the gain would give 1.995.
  for (int i = 0; i < 128; i += 17) EXPECT_NEAR(out.at(0, i), in.at(0, i) * (0.5 * g + 0.5), 1e-6) << i;
}

TEST(ReducerModule, EmptyBlockChangesNoState) {
  Reducer m(2);
  MLowfinchPlugin& p = *m;
  Steady(p.m_Rate, 3000);
  Buffers in = Signal(2, 37), out(2, 37);
  // An odd length at a period of 16 leaves the state in the middle of a period, where an unwanted
  // step would show.
  m.Block(in.get(), out.get(), 37);
  // Only the target moves; the previous value stays behind until a block with samples runs the
  // ramp.
  Set(p.m_GainIn, 6);  // a pending ramp stays pending
  std::vector<MLowfinchStages::PrevState> before;
  for (int c = 0; c < 2; ++c) before.push_back(p.GetOwnVoice().m_States[c]);
  const double previous = p.m_GainIn.GetPrevious();
  const std::vector<std::vector<float>> kept = out.data;
  p.ProcessBasicPlugin(in.get(), out.get(), 0);
  // These differ from the settings used so far, so a call that took them into the state before
  // looking at the length would be noticed.
  const float bits = 4, width = 0;
  const double rate = 100, rateWidth = 0;
  p.ProcessReducer(p.GetOwnVoice(), out.get(), 0, &bits, &width, MLowfinchPlugin::kSingle, &rate, &rateWidth,
                   MLowfinchPlugin::kSingle);
  // Compared byte for byte, so every field of the state is covered without naming them.
  for (int c = 0; c < 2; ++c)
    EXPECT_EQ(std::memcmp(&before[c], &p.GetOwnVoice().m_States[c], sizeof(MLowfinchStages::PrevState)), 0) << c;
  EXPECT_EQ(p.m_GainIn.GetPrevious(), previous);
  EXPECT_EQ(out.data, kept);
}

TEST(ReducerModule, TailIsFiftyMillisecondsAndSetUpRestartsTheState) {
  Reducer m(2, false, 44100);
  EXPECT_EQ(m->GetTailSamples(), 2205);
  Buffers in = Signal(2, 64), out(2, 64);
  m.Block(in.get(), out.get(), 64);
  // Shows that the state is in use before the restart; without this the zeros checked below would
  // prove nothing.
  EXPECT_NE(m->GetOwnVoice().m_States[0].lastInput, 0.0f);
  m->m_HostSampleRate = 96000;
  m->Setup();
  // The tail follows the new host rate: 0.05 * 96000 = 4800. It was 2205 at 44100 Hz.
  EXPECT_EQ(m->GetTailSamples(), 4800);
  EXPECT_EQ(m->GetOwnVoice().m_States.GetCount(), 2);
  EXPECT_EQ(m->GetOwnVoice().m_States[0].lastInput, 0.0f);
  EXPECT_EQ(m->GetOwnVoice().m_States[1].current, 0.0f);
}

TEST(ReducerModule, StoredSettingsRoundTrip) {
  Reducer m(2);
  MLowfinchPlugin& p = *m;
  // Neither value is a default, which are 16 and 48000, so a match in the second module can only
  // come from the load.
  p.m_Bits.m_Value.m_Storage.Set(5.5);
  p.m_Rate.m_Value.m_Storage.Set(2000);
  p.m_RateReduction.SetParameterEdited(0.0);
  MXmlItem saved(MStringT<60>("Plugin"));
  MXmlStore store(MXmlStore::kSave, &saved);
  p.Store(store);
  Reducer other(2);
  MXmlStore read(0, &saved);
  other->Store(read);
  EXPECT_EQ(other->m_Bits.m_Value.m_Storage.GetRaw(), 5.5);
  EXPECT_NEAR(other->m_Rate.m_Value.m_Storage.GetRaw(), 2000, 1e-9);
  EXPECT_FALSE(other->m_RateReduction.IsOn());
  // The switch that was not changed must survive the load as well.
  EXPECT_TRUE(other->m_BitReduction.IsOn());
}

}  // namespace
