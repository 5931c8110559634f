// Value types of the engine's units: stored values, per-voice ramps, scaled and off-end
// decorators, percent, tempo and one-based texts, the controller names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "params/MEnumerations.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterInt.h"
#include "params/MValueNumberTypes.h"
#include "params/MValueScale.h"
#include "support/ScriptedModulation.h"

namespace {

// Builds the string from the buffer's byte count, so the UTF-8 bytes need no terminating zero.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Answers zero for every voice and index, so the ramps read below come from the parameter's own
// value alone.
class ZeroModulation : public ScriptedModulation {
 public:
  double GetModulationValue(const MVoiceInfo&, int) const override { return 0; }
};

}  // namespace

TEST(StoreValue, RealValueWritesOnlyAwayFromTheDefault) {
  MParameterDoubleT<MValuePercents, double> mix(MTypeStorage<double, double>(0.5), 0.0, 1.0);
  const struct {
    double value;
    bool written;
  } cases[] = {{0.5, false}, {0.5 + 1e-10 * 0.99, false}, {0.5 - 1e-10 * 0.99, false}, {0.5 + 2e-10, true}};
  // Values 0.99e-10 to either side of the default 0.5 count as equal to it and leave no attribute;
  // 0.5 + 2e-10 is written. Each case gets a fresh store, so an attribute from one cannot show up
  // in the next.
  for (const auto& c : cases) {
    MXmlStoreSave save("root");
    mix.m_Value.m_Storage.Set(c.value);
    mix.StoreValue(save, "Mix", 0.5);
    EXPECT_EQ(save.GetRoot().HasAttribute("Mix"), c.written) << c.value;
  }
}

TEST(StoreValue, UnknownListNameSelectsTheFirstItemAndCaseIsIgnored) {
  MParameterEnumT<MInstrumentPitchMode> mode;
  // The default index is 2 while an unknown name gives 0, so the checks below can tell a missing
  // attribute from an unknown name.
  mode.SetE(nullptr, "Pitch mode", "PitchMode", "", 2);
  const struct {
    const char* stored;
    int index;
  } cases[] = {{"Nothing", 0}, {"constant", 1}, {"NORMAL", 0}};
  for (const auto& c : cases) {
    MXmlItem item("root");
    item.SetAttribute("Mode", MVariant(MStringT<60>(c.stored)));
    MXmlStore load(0, &item);
    mode.StoreValue(load, "Mode");
    EXPECT_EQ(mode.m_Value.m_Storage.GetRaw(), c.index) << c.stored;
  }
  MXmlItem empty("root");
  MXmlStore load(0, &empty);
  mode.StoreValue(load, "Mode");
  EXPECT_EQ(mode.m_Value.m_Storage.GetRaw(), 2);  // missing: the default
  // The value is back at its default 2, so saving leaves the attribute out.
  MXmlStoreSave save("root");
  mode.StoreValue(save, "Mode");
  EXPECT_FALSE(save.GetRoot().HasAttribute("Mode"));
}

TEST(VoicedRamp, LinearAndFourthPowerRampsRunInPositions) {
  MVoiceInfo voice;
  MParameterDoubleT<MValueDouble4, double> plain(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  plain.m_ModulationProcessor = new ZeroModulation;
  plain.SetProcessing(1);
  // Called after SetProcessing, so the block ramps from the old value 0 to the new value 1. Sample
  // i of n holds i/n: four samples give 0, 0.25, 0.5 and 0.75, and the target itself is not
  // reached inside the block.
  plain.PrepareVoicedBlock();
  // Filled with -1, which lies outside the ramp, so a sample left unwritten would show.
  std::vector<float> out(4, -1);
  plain.GetDVoicedModulated(voice, 4, out.data());
  EXPECT_EQ(out, (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));

  MParameterDoubleT<MValueScalePowerT<MValueDouble4, 4>, double> q(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  q.m_ModulationProcessor = new ZeroModulation;
  q.SetProcessing(1);
  q.PrepareVoicedBlock();
  std::vector<float> two(2, -1);
  q.GetDVoicedModulated(voice, 2, two.data());
  EXPECT_FLOAT_EQ(two[0], 0);
  // The ramp is linear in position and the power is applied afterwards: halfway is position 0.5,
  // and 0.5^4 is 0.0625. A ramp over values would give 0.5 here.
  EXPECT_FLOAT_EQ(two[1], 0.0625f);
}

TEST(Decorators, PowerSquareAndOffMinimum) {
  MValueScalePowerT<MValueDouble, 2> power2;
  EXPECT_DOUBLE_EQ(power2.RatioToValue(0.5), 0.25);
  EXPECT_NEAR(power2.ValueToRatio(0.81), 0.9, 1e-12);
  MValueScaleSqrT<MValueDouble> sqr;
  // A position below the range yields exactly 0, neither the 0.09 nor the NaN that a bare square
  // or root of -0.3 would give.
  EXPECT_EQ(sqr.ConvertRatio(-0.3), 0);

  MValueMinOffT<MValueInt> steps(MTypeStorage<int, int>(1), 1, 1000);
  EXPECT_EQ(Text(steps.GetText_()), "Off");
  steps.m_Storage.Set(2);
  EXPECT_EQ(Text(steps.GetText_()), "2");
  // Position 0.0001 stands for 1 + 0.0001 * 999 = 1.0999, shown as 1. It rounds to the minimum and
  // still is not off.
  EXPECT_EQ(Text(steps.GetRatioText(0.0001)), "1");  // only positions up to 1e-10 are off
}

TEST(NumberTexts, RoughPercentsRoundHalvesToEven) {
  MValuePercentsRough rough;
  // 0.125 and 0.375 are exact in binary, so 12.5 and 37.5 are true halves: one goes down to 12,
  // the other up to 38.
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.125, "12%"}, {0.375, "38%"}, {0, "0%"}, {1, "100%"}};
  for (const auto& c : cases) {
    rough.m_Storage.Set(c.value);
    EXPECT_EQ(Text(rough.GetText_()), c.text) << c.value;
    EXPECT_EQ(Text(rough.GetRatioText(c.value)), c.text) << c.value;
  }
  MValuePercentsWithSign signedPercent(MTypeStorage<double, double>(0.0), -1.0, 1.0);
  signedPercent.m_Storage.Set(0.25);
  EXPECT_EQ(Text(signedPercent.GetText_()), "+25.0%");
}

TEST(NumberTexts, TempoIsOffAtTheMinimumAndTapsAtMostSixty) {
  MParameterDoubleT<MValueScalePowerT<MValueMinOffT<MValueTempo>, 4>, double> tempo(
      MTypeStorage<double, double>(10.0), 10.0, 3200.0);
  auto& value = tempo.m_Value;
  EXPECT_EQ(Text(tempo.GetParameterValueTextFrom01(0)), "Off");
  EXPECT_EQ(Text(tempo.GetParameterValueTextFrom01(1e-10)), "Off");
  // The fourth power shapes the position before the range is applied: 10 + 3190 * 0.5^4 = 10 +
  // 199.375.
  EXPECT_DOUBLE_EQ(value.RatioToValue(0.5), 209.375);
  EXPECT_NE(Text(tempo.GetParameterValueTextFrom01(0.5)), "Off");
  // A stored value need not equal the minimum to read as off; 1e-11 above it is still close
  // enough.
  value.m_Storage.Set(10 + 1e-11);
  EXPECT_EQ(Text(value.GetText_()), "Off");

  MValueTempo tap(MTypeStorage<double, double>(100.0), 1.0, 300.0);
  // The tempo is 60 / seconds, held between the range's minimum 1 and 60, although the range
  // itself goes up to 300. So 0.5 s would be 120 but gives 60, and 1000 s would be 0.06 but gives
  // 1.
  const struct {
    double seconds, bpm;
  } taps[] = {{0.5, 60}, {0, 60}, {2, 30}, {10, 6}, {1000, 1}};
  for (const auto& t : taps) {
    EXPECT_TRUE(tap.SetTime(t.seconds));
    EXPECT_DOUBLE_EQ(tap.m_Storage.GetRaw(), t.bpm) << t.seconds;
  }
  value.m_Storage.Set(10);
  value.Increase(1);  // a fourth-power step near the minimum stays "Off"
  EXPECT_EQ(Text(value.GetText_()), "Off");
}

TEST(NumberTexts, PlusOneShowsOneBasedAndReadsBack) {
  MValueIntPlus1 bank(MTypeStorage<int, int>(0), 0, 1);
  EXPECT_EQ(Text(bank.GetText_()), "1");
  // Position 0.5 lies midway between the stored values 0 and 1 and falls to 0, shown as 1; 0.51
  // already selects the second.
  EXPECT_EQ(Text(bank.GetRatioText(0.5)), "1");
  EXPECT_EQ(Text(bank.GetRatioText(0.51)), "2");
  EXPECT_DOUBLE_EQ(bank.ParseRatioText("2"), 1.0);
  EXPECT_DOUBLE_EQ(bank.ParseRatioText("1"), 0.0);
  EXPECT_DOUBLE_EQ(bank.ParseRatioText("9"), 1.0);
  // Reading takes one off the number and limits the result to the range. Words after the number
  // are ignored, and text without a number ends at the minimum.
  const struct {
    const char* text;
    int stored;
  } reads[] = {{"2", 1}, {"", 0}, {"abc", 0}, {"2 banks", 1}, {"-2", 0}};
  for (const auto& r : reads) {
    bank.SetText_(r.text);
    EXPECT_EQ(bank.m_Storage.GetRaw(), r.stored) << r.text;
  }
  // With a range that starts at 3, the list index counts from the minimum: entry 0 is stored 3,
  // shown as 4, and entry 2 is stored 5.
  MValueIntPlus1 wide(MTypeStorage<int, int>(3), 3, 7);
  EXPECT_EQ(wide.GetAvailableValueCount(), 5);
  EXPECT_EQ(Text(wide.GetAvailableValueContent(0).GetText()), "4");
  wide.SetAvailableValue(2);
  EXPECT_EQ(wide.m_Storage.GetRaw(), 5);
}

TEST(Enumerations, ControllerNamesAndMainDefaults) {
  EXPECT_STREQ(MMIDIControllerID::Names[1], "Global 001 Modulation wheel");
  EXPECT_STREQ(MMIDIControllerID::Names[32], "X 032");
  EXPECT_STREQ(MMIDIControllerID::Names[119], "Utility 119");
  // The table runs on past controller 127 with entries that are no MIDI controller numbers; the
  // main default 135 below lies in that part as well.
  EXPECT_STREQ(MMIDIControllerID::Names[130], "Special Velocity (on & off)");
  EXPECT_STREQ(MMIDIControllerID::Names[150], "Main 16");
  EXPECT_EQ(MMIDIControllerID::MainControllerDefaults[2], 11);
  EXPECT_EQ(MMIDIControllerID::MainControllerDefaults[15], 135);
}

TEST(Groups, OnlyZeroParsesAsOff) {
  MParameterGroup group;
  // The word is not recognised as a state: "Off" gives 1 like an enabled group, and the digit 0 is
  // what gives 0.
  EXPECT_EQ(group.ParseParameterValueText("Off"), 1);
  EXPECT_EQ(group.ParseParameterValueText("0"), 0);
}
