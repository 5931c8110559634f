// Mapping items and controllers: their base and maximum values are parameters of their own
// that show and accept the target's texts, and load from stored states unchanged.
#include <gtest/gtest.h>

#include <string>

#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MLocale.h"
#include "modulation/MController.h"
#include "modulation/MMultiParameter.h"
#include "params/MParameterDouble.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A module with a gain in dB (-24..24) and a percentage the mappings can target.
class Module : public MAudioPlugin {
 public:
  Module()
      : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}),
        m_Out(MTypeStorage<double, double>(0.0), -24.0, 24.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Out.SetD(this, "Out", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = 4;
    m_Features.m_MIDIControllerCount = 2;
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  MParameterDoubleT<MValueGain, double> m_Out;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

MAudioPlugin::MMultiParameterItem* Item(MAudioPlugin& plugin, const char* id) {
  auto* item = new MAudioPlugin::MMultiParameterItem(&plugin);
  item->m_ParameterName = MStringT<60>(id);
  item->UpdateParameterAssociation();
  return item;
}

TEST(MappingValues, ShowAndParseTheTargetsTexts) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  auto* item = Item(module, "Out");
  macro.AddItem(item);
  ASSERT_EQ(item->GetTarget(), &module.m_Out);

  // Typing "-6 dB" into the item's "Value" sets the position the gain has at -6 dB.
  const double position = item->m_Value.ParseParameterValueText(MStringT<60>("-6 dB"));
  EXPECT_NEAR(position, module.m_Out.ParseParameterValueText(MStringT<60>("-6 dB")), 1e-12);
  EXPECT_NEAR(position, 18.0 / 48.0, 1e-9);
  item->m_Value.SetParameterEdited(position);
  EXPECT_EQ(Text(item->m_Value.GetParameterValueText()), Text(module.m_Out.GetParameterValueTextFrom01(position)));
  EXPECT_NEAR(item->m_MaxValue.ParseParameterValueText(MStringT<60>("12 dB")), 0.75, 1e-9);
  EXPECT_EQ(Text(item->m_MaxValue.GetParameterValueTextFrom01(0.75)), Text(module.m_Out.GetParameterValueTextFrom01(0.75)));
  // The value object, as a control sees it, shows the same texts.
  EXPECT_EQ(Text(item->m_Value.m_Value.GetRatioText(0.75)), Text(module.m_Out.GetParameterValueTextFrom01(0.75)));
  // The macro at its bottom now drives the gain to -6 dB.
  macro.m_Parameter.SetParameterEdited(0.0);
  macro.m_Parameter.SetParameterProcessing(0.0);
  EXPECT_NEAR(module.m_Out.GetEdited(), -6.0, 1e-9);

  // Without a registered target the texts are the locale's percentages of the value.
  for (int32_t index : {-1, module.GetRegistryCount(), module.GetRegistryCount() + 5}) {
    item->m_ParameterIndex = index;
    EXPECT_EQ(Text(item->m_Value.GetParameterValueText()), Text(Locale.PercentsToString(position))) << index;
    EXPECT_NEAR(item->m_Value.ParseParameterValueText(MStringT<60>("40")), 0.4, 1e-12) << index;
  }
  // The proxies follow the index when the item resolves its target again.
  item->m_ParameterName = MStringT<60>("Mix");
  item->UpdateParameterAssociation();
  EXPECT_EQ(Text(item->m_Value.GetParameterValueTextFrom01(0.3)), Text(module.m_Mix.GetParameterValueTextFrom01(0.3)));
}

TEST(MappingValues, ControllersShowTheirTargetsTexts) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MController& c = *module.m_Controllers[0];
  MAudioPlugin::MNoteController& n = *module.m_NoteControllers[1];
  EXPECT_EQ(Text(c.m_Value.GetParameterValueText()), Text(Locale.PercentsToString(0.0))) << "no target: percent";
  EXPECT_EQ(Text(n.m_MaxValue.GetParameterValueText()), Text(Locale.PercentsToString(1.0)));
  for (int32_t* index : {&c.m_ParameterIndex, &n.m_ParameterIndex}) *index = module.GetParameterIndex(module.m_Out);
  const double expected = module.m_Out.ParseParameterValueText(MStringT<60>("-6 dB"));
  EXPECT_NEAR(c.m_Value.ParseParameterValueText(MStringT<60>("-6 dB")), expected, 1e-12);
  EXPECT_NEAR(c.m_MaxValue.ParseParameterValueText(MStringT<60>("-6 dB")), expected, 1e-12);
  EXPECT_NEAR(n.m_Value.ParseParameterValueText(MStringT<60>("-6 dB")), expected, 1e-12);
  EXPECT_EQ(Text(n.m_MaxValue.GetParameterValueText()), Text(module.m_Out.GetParameterValueTextFrom01(1.0)));
  // The width stays a percentage whatever the target.
  EXPECT_EQ(Text(c.m_Range.GetParameterValueText()), Text(module.m_Mix.GetParameterValueTextFrom01(1.0)));
}

// Items, controllers and note controllers stored before their values became text proxies
// (plain doubles under the same keys) load into the same positions.
TEST(MappingValues, OlderStatesLoadIntoTheSamePositions) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[1];

  MXmlItem list(MStringT<60>("MultiParameter"));
  auto* a = new MXmlItem(MStringT<60>("Parameter"));
  list.AppendSubItem(a);
  a->SetAttribute("ParameterName", MVariant("Out"));
  a->SetAttribute("Value", MVariant(0.3));
  a->SetAttribute("MaxValue", MVariant(1.7));  // above the range: the maximum
  a->SetAttribute("Range", MVariant(0.25));
  a->SetAttribute("FullRange", MVariant(int32_t(4)));
  auto* b = new MXmlItem(MStringT<60>("Parameter"));
  list.AppendSubItem(b);
  b->SetAttribute("ParameterName", MVariant("Mix"));
  b->SetAttribute("MaxValue", MVariant(-0.5));  // below: the minimum
  MXmlStore loading(0, &list);
  macro.StoreParameterList(loading);
  ASSERT_EQ(macro.GetCount(), 2);
  struct Expect {
    double value, maxValue, range;
  };
  const Expect expected[] = {{0.3, 1.0, 0.25}, {0.5, 0.0, 1.0}};  // missing keys: 0.5, 1, 1
  for (int i = 0; i < 2; ++i) {
    auto& item = macro.GetItem(i);
    EXPECT_EQ(item.m_Value.GetEdited(), expected[i].value) << i;
    EXPECT_EQ(item.m_Value.GetProcessing(), expected[i].value) << i;
    EXPECT_EQ(item.m_MaxValue.GetEdited(), expected[i].maxValue) << i;
    EXPECT_EQ(item.m_Range.GetEdited(), expected[i].range) << i;
  }
  // The mapping reads the loaded positions: half way between 0.3 and 1.0.
  EXPECT_NEAR(MRangeMode::GetValue(0.0, macro.GetItem(0).m_Value.GetEdited(), macro.GetItem(0).m_MaxValue.GetEdited(),
                                   macro.GetItem(0).m_Range.GetEdited(), macro.GetItem(0).m_FullRange, false),
              0.65, 1e-12);

  // Saved again, the keys are the old ones; a base of 0.5 is not written.
  MXmlItem saved(MStringT<60>("MultiParameter"));
  MXmlStore saving(MXmlStore::kSave, &saved);
  macro.StoreParameterList(saving);
  ASSERT_EQ(saved.GetSubItemCount(), 2);
  MXmlItem* first = saved.GetFirstSubItem();
  ASSERT_TRUE(first->HasAttribute("Value"));
  EXPECT_EQ(first->GetAttribute().GetDouble(), 0.3);
  EXPECT_FALSE(first->HasAttribute("MaxValue")) << "1 is the default";
  ASSERT_TRUE(first->HasAttribute("Range"));
  EXPECT_EQ(first->GetAttribute().GetDouble(), 0.25);
  EXPECT_FALSE(saved.GetLastSubItem()->HasAttribute("Value"));

  // Controllers keep their keys and their defaults (0 and 1).
  MXmlItem controller(MStringT<60>("Controller0"));
  controller.SetAttribute("ParameterName", MVariant("Out"));
  controller.SetAttribute("MaxValue", MVariant(2.5));
  controller.SetAttribute("Range", MVariant(0.4));
  MXmlStore readController(0, &controller);
  MAudioPlugin::MController& c = *module.m_Controllers[0];
  c.Store(readController);
  EXPECT_EQ(c.m_Value.GetEdited(), 0.0);
  EXPECT_EQ(c.m_MaxValue.GetEdited(), 1.0);
  EXPECT_EQ(c.m_Range.GetEdited(), 0.4);
  EXPECT_EQ(c.m_Value.GetProxy(), &module.m_Out) << "bound to the loaded target";
  MXmlItem note(MStringT<60>("NoteController0"));
  note.SetAttribute("ParameterName", MVariant("Out"));
  note.SetAttribute("Value", MVariant(0.2));
  note.SetAttribute("MaxValue", MVariant(0.9));
  MXmlStore readNote(0, &note);
  MAudioPlugin::MNoteController& n = *module.m_NoteControllers[0];
  n.Store(readNote);
  EXPECT_EQ(n.m_Value.GetEdited(), 0.2);
  EXPECT_EQ(n.m_MaxValue.GetEdited(), 0.9);
}

}  // namespace
