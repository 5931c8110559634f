// Integer, boolean, enumeration, group and tab parameters: ratios, texts and stored forms.
#include <gtest/gtest.h>

#include <string>

#include "kernel/MEventProcessor.h"
#include "modulation/MPitchDetectionMode.h"
#include "modules/dynamics/MDynamicsProcessor.h"
#include "params/MParameterBool.h"
#include "params/MParameterEnum.h"
#include "params/MParameterInt.h"

namespace {

// The buffer is kept in a local because its bytes have to stay alive until the string has copied
// them. The length is passed explicitly, so no terminator is needed.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

struct DiscreteParameters : ::testing::Test {
  // Runs after the test body has returned, so the parameters declared there no longer exist. It
  // leaves the global queue empty for the next test.
  void TearDown() override { MEventProcessor::Global.ExecuteEvents(); }
};

}  // namespace

TEST_F(DiscreteParameters, IntegerRatiosRoundHalvesToEven) {
  MParameterIntT<MValueInt> count;
  count.m_Value.m_Maximum = 10;
  // A changed bound takes effect through this call, so it has to come before SetI and before any
  // ratio is used.
  count.m_Value.OnRangeChanged();
  count.SetI(nullptr, "Count", "Count", "", 3);
  EXPECT_TRUE(count.HasFlag(MParameter::kDiscrete));
  EXPECT_EQ(count.GetParameterValueCount(), 11);
  // 0.55 × 10 is 5.5 and goes to 6, while 0.45 × 10 is 4.5 and goes to 4. Rounding halves up would
  // give 5 for the second. The return value says whether the stored number changed, so repeating a
  // ratio returns false.
  EXPECT_TRUE(count.SetParameterEdited(0.55));
  EXPECT_EQ(count.m_Value.m_Storage.GetRaw(), 6);
  EXPECT_FALSE(count.SetParameterEdited(0.55));
  EXPECT_TRUE(count.SetParameterEdited(0.45));
  EXPECT_EQ(count.m_Value.m_Storage.GetRaw(), 4);
  EXPECT_DOUBLE_EQ(count.GetParameterEdited(), 0.4);
  EXPECT_DOUBLE_EQ(count.GetParameterDefaultValue(), 0.3);

  MParameterIntT<MValueInt> single;
  // With equal bounds a ratio would be 0 / 0. The parameter answers 1 instead, for the current
  // value as well as for the default.
  single.m_Value.m_Minimum = single.m_Value.m_Maximum = 7;
  single.SetI(nullptr, "One", "One", "", 7);
  EXPECT_EQ(single.GetParameterValueCount(), 1);
  EXPECT_EQ(single.GetParameterEdited(), 1);
  EXPECT_EQ(single.GetParameterDefaultValue(), 1);
}

TEST_F(DiscreteParameters, IntegerStoreAndRandomisation) {
  MParameterIntT<MValueIntPow2> size;
  size.m_Value.m_Minimum = 8;
  size.m_Value.OnRangeChanged();
  size.m_Value.m_Maximum = 14;
  size.m_Value.OnRangeChanged();
  // The stored number is the exponent: 12 is shown as 4096.
  size.SetI(nullptr, "FFT size", "FFTSize", "", 12);
  EXPECT_EQ(Text(size.GetParameterValueText()), "4096");
  MXmlStoreSave save("state");
  size.Store(save, 0);
  // The value equals its default, so nothing is written until the second call forces it.
  EXPECT_EQ(save.GetRoot().GetAttributeCount(), 0);
  size.Store(save, 1);
  EXPECT_TRUE(save.GetRoot().HasAttribute("#FFTSize"));
  MXmlItem item("state");
  // 40 lies far above the maximum and has to load as 14.
  item.SetAttribute("#FFTSize", MVariant(int32_t(40)));
  MXmlStore load(MXmlStore::kNewParameterIDs, &item);
  size.Store(load, 0);
  EXPECT_EQ(size.m_Value.m_Storage.GetRaw(), 14);

  size.GenerateRandomSettings();  // not allowed: nothing moves
  EXPECT_EQ(size.m_Value.m_Storage.GetRaw(), 14);
  size.m_IntFlags |= MParameterIntT<MValueIntPow2>::kRandomAllowed;
  MRandT<MRandBase, unsigned int>::Global.Seed(1);
  // A second generator with the same seed predicts the draw. The remainder of 7 covers the seven
  // values from 8 to 14.
  MRandT<MRandBase, unsigned int> copy(1);
  size.GenerateRandomSettings();
  EXPECT_EQ(size.m_Value.m_Storage.GetRaw(), 8 + static_cast<int>(copy.Next() % 7));
}

TEST_F(DiscreteParameters, BooleanSwitch) {
  MParameterBool bypass;
  bypass.SetB(nullptr, "Bypass", "Bypass", "", 0, MParameterButtonType::kCheckBox, 1);
  EXPECT_EQ(bypass.m_SwitchFlags, 0x9);
  // True shows that the switch was off before and that exactly 0.5 counts as on. 0.9 then changes
  // nothing.
  EXPECT_TRUE(bypass.SetParameterEdited(0.5));
  EXPECT_FALSE(bypass.SetParameterEdited(0.9));
  EXPECT_EQ(Text(bypass.GetParameterValueTextFrom01(0.49)), "Off");
  EXPECT_EQ(bypass.ParseParameterValueText("0"), 0);
  EXPECT_EQ(bypass.ParseParameterValueText("Off"), 1);  // host texts are numbers
  MXmlStoreSave save("state");
  bypass.Store(save, 0);
  ASSERT_TRUE(save.GetRoot().HasAttribute("#Bypass"));
  // Switched off in between, so the final check can only pass if loading turned it on again.
  bypass.SetParameterEdited(0);
  MXmlStore load(MXmlStore::kNewParameterIDs, &save.GetRoot());
  bypass.Store(load, 0);
  EXPECT_TRUE(bypass.IsOn());
}

TEST_F(DiscreteParameters, EnumerationSelectsStoresByNameAndReadsOldForms) {
  MParameterEnumT<MPitchDetectionMode> mode;
  mode.SetE(nullptr, "Pitch detection mode", "PitchDetectionMode", "", 0);
  // Three entries span two steps: 0.34 × 2 = 0.68 rounds to index 1, which reads back as 1 / 2.
  // Likewise 0.9 × 2 = 1.8 gives the last entry.
  EXPECT_TRUE(mode.SetParameterEdited(0.34));
  EXPECT_EQ(mode.m_Value.GetIndex(), 1);
  EXPECT_DOUBLE_EQ(mode.GetParameterEdited(), 0.5);
  EXPECT_EQ(Text(mode.GetParameterValueTextFrom01(0.9)), "Loudest frequency");

  MXmlStoreSave save("state");
  mode.Store(save, 0);
  ASSERT_TRUE(save.GetRoot().HasAttribute("#PitchDetectionMode"));
  EXPECT_EQ(Text(save.GetRoot().GetAttribute().GetString()), "Spectrum");

  // Names match regardless of case and an unknown one gives entry 0. Without the new-identifier
  // flag the older attributes are read, either a name or a number, and numbers are limited to the
  // list: 7 becomes 2 and -3 becomes 0.
  const struct {
    const char* attribute;
    MVariant value;
    unsigned char flags;
    int expected;
  } cases[] = {
      {"#PitchDetectionMode", MVariant("loudest FREQUENCY"), MXmlStore::kNewParameterIDs, 2},
      {"#PitchDetectionMode", MVariant("Nonsense"), MXmlStore::kNewParameterIDs, 0},
      {"parameterPitchDetectionModeEnum", MVariant("Spectrum"), 0, 1},
      {"parameterPitchDetectionMode", MVariant(int32_t(7)), 0, 2},
      {"parameterPitchDetectionMode", MVariant(int32_t(-3)), 0, 0},
  };
  for (const auto& c : cases) {
    // Starts from the middle entry, so that results of 0 and 2 must come from loading.
    mode.m_Value.m_Storage.Set(1);
    MXmlItem item("state");
    item.SetAttribute(MStringAndHashT<24>(MStringT<60>(c.attribute)), c.value);
    MXmlStore load(c.flags, &item);
    mode.Store(load, 0);
    EXPECT_EQ(mode.m_Value.GetIndex(), c.expected) << c.attribute;
  }

  // Stored by index: a stored 7 loads as the last entry.
  MParameterEnumT<MDynamicsProcessor::MShapeProcessor::Mode> shape;
  shape.SetE(nullptr, "Mode", "ShapeMode", "", 1);
  // Clearing this bit switches the parameter from stored names to stored indexes.
  shape.m_EnumFlags &= ~0x1;
  MXmlItem item("state");
  item.SetAttribute("#ShapeMode", MVariant(int32_t(7)));
  MXmlStore load(MXmlStore::kNewParameterIDs, &item);
  shape.Store(load, 0);
  EXPECT_EQ(Text(shape.GetParameterValueText()), "Logarithmic");
  MParameterEnumT<MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode> release;
  EXPECT_EQ(release.GetParameterValueCount(), 6);
  EXPECT_EQ(release.ParseEName("opto"), 5);
}

TEST_F(DiscreteParameters, GroupAndTabStoreOnlyWhatTheyHave) {
  MParameterGroup plain;
  plain.SetG(nullptr, "Section", "Section", "", 0);
  EXPECT_TRUE(plain.HasFlag(MParameter::kUnlisted));
  MXmlStoreSave save("state");
  // Even a forced save writes nothing for a group without a switch, which is why the same store
  // can be reused below.
  plain.Store(save, 1);
  EXPECT_EQ(save.GetRoot().GetAttributeCount(), 0);

  MParameterGroup group;
  group.SetG(nullptr, "Band", "Band", "", 1, 1);
  group.m_GroupFlags |= MParameterGroup::kCollapsedStored;
  group.m_Collapsed = 1;
  group.SetParameterEdited(0);
  group.Store(save, 0);
  EXPECT_TRUE(save.GetRoot().HasAttribute("#Band"));
  EXPECT_TRUE(save.GetRoot().HasAttribute("#BandCollapsed"));
  // Both states are reversed before loading, so the values checked afterwards can only come from
  // the tree.
  group.m_Collapsed = 0;
  group.SetParameterEdited(1);
  MXmlStore load(MXmlStore::kNewParameterIDs, &save.GetRoot());
  group.Store(load, 0);
  EXPECT_FALSE(group.IsOn());
  EXPECT_EQ(group.m_Collapsed, 1);

  group.m_PresetManager = new MPresetManager;
  group.m_PresetManager->m_State.m_Identifier = "Factory~Warm";
  MXmlStoreSave withPresets("state");
  group.Store(withPresets, 0);
  EXPECT_TRUE(withPresets.GetRoot().HasSubItem("#BandPresetManager"));

  MParameterTab tab;
  tab.Initialize(nullptr, "Pages", "Pages", "");
  MXmlStoreSave tabs("state");
  // The first page is the default and leaves no trace in the tree; only another page is written.
  tab.Store(tabs, 0);
  EXPECT_EQ(tabs.GetRoot().GetAttributeCount(), 0);
  tab.m_SelectedPage = 2;
  tab.Store(tabs, 0);
  EXPECT_TRUE(tabs.GetRoot().HasAttribute("#PagesTab"));
  MXmlItem empty("state");
  MXmlStore loadEmpty(MXmlStore::kNewParameterIDs, &empty);
  // A missing attribute means the first page, so loading has to reset the selected 2 and may not
  // keep it.
  tab.Store(loadEmpty, 0);
  EXPECT_EQ(tab.m_SelectedPage, 0);
}
