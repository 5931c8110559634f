// The complete stored form of a macro control's settings (every key, the keys of other
// modes, older editor keys, colours, tabs, banks, trimming), the derived values after a
// load, and the value's own stores: "Value", the parameter store and the custom presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <functional>
#include <set>
#include <string>

#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MAudioPlugin.h"

namespace {

using Macro = MAudioPlugin::MMultiParameter;
using Item = MAudioPlugin::MMultiParameterItem;
using EditorMode = Macro::MMultiParameterEditorMode;

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

class Module : public MAudioPlugin {
 public:
  // Both settings are features, so they have to be in place before InitializePlugin makes the
  // macro controls. With settingsAutomated false, nothing registers the timing settings, and their
  // parameters do not exist until a getter asks for them.
  explicit Module(bool sameRow = false, bool settingsAutomated = true)
      : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}), m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Features.m_MultiParameterCount = 4;
    m_Features.m_MultiParameterSameRow = sameRow;
    m_Features.m_MultiParameterRangesAutomated = settingsAutomated;
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  MParameterDoubleT<MValuePercents, double> m_Gain;
};

// Writes the settings first and the targets second. Saving is not free of effects on the macro
// control: it trims its own name and Info text and normalises a group colour without alpha, so a
// test can see changed fields after this call.
MXmlItem Save(Macro& macro) {
  MXmlItem item(MStringT<60>("MultiParameter0"));
  MXmlStore saving(MXmlStore::kSave, &item);
  macro.StoreSettings(saving);
  macro.StoreParameters(saving);
  return item;
}

// Reads in the same order as Save writes. The settings have to come first because the bank count
// they hold decides how much room the targets get for their bank values.
void Load(Macro& macro, MXmlItem& item) {
  MXmlStore loading(0, &item);
  macro.StoreSettings(loading);
  macro.StoreParameters(loading);
}

// Collects the names of the attributes alone. As a set it does not depend on the order in which
// they were written.
std::set<std::string> Keys(const MXmlItem& item) {
  std::set<std::string> keys;
  for (MAttribute* a = item.GetFirstAttribute(); a; a = a->m_Next) keys.insert(Text(MStringT<60>(a->m_Name.GetString())));
  return keys;
}

// HasAttribute makes the attribute it finds the current one, and GetAttribute without arguments
// then returns that one. The two calls therefore belong together in this order. The marker text
// keeps a missing key apart from one that is present.
std::string Attribute(MXmlItem& item, const char* key) {
  return item.HasAttribute(MStringAndHashT<24>(MStringT<60>(key))) ? Text(item.GetAttribute().GetString()) : "<missing>";
}

Item* Target(MAudioPlugin& plugin, const char* id) {
  Item* item = new Item(&plugin);
  item->m_ParameterName = MStringT<60>(id);
  item->UpdateParameterAssociation();
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kValuePart, 0.0);
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kMaxValuePart, 1.0);
  return item;
}

TEST(MacroControlStore, DefaultsWriteOnlyTheAlwaysKeys) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  // The keys' defaults (where they differ from a new macro control's).
  macro.GetSpeedParameter().m_Value.m_Storage.SetQuietly(0.2);
  macro.m_ParameterRangesEnabled = true;
  MXmlItem item = Save(macro);
  // These four keys are written whatever their values are. The others appear when they differ from
  // their default, which keeps a stored macro control short.
  EXPECT_EQ(Keys(item), (std::set<std::string>{"Mode", "ValueMode", "GUIEditorMode2", "GUISameRow"}));
  // "Value" is compared with DefaultValue, within 1e-10.
  macro.m_DefaultValue = 0.3;
  // The difference of 5e-11 lies within the tolerance, so "Value" is left out. DefaultValue must
  // then be written and must be loaded before the value, which falls back to it.
  macro.m_Parameter.m_Value.m_Storage.SetQuietly(0.3 + 5e-11);
  item = Save(macro);
  EXPECT_EQ(Attribute(item, "Value"), "<missing>");
  EXPECT_EQ(Attribute(item, "DefaultValue"), "0.3");
  Module other;
  Macro& loaded = *other.m_MultiParameters[0];
  Load(loaded, item);
  EXPECT_DOUBLE_EQ(loaded.m_Parameter.GetEdited(), 0.3) << "a missing Value is the loaded DefaultValue";
  // A stored value outside the range is limited on loading, and both the edited and the processing
  // value take the limited 1.0.
  item.SetAttribute("Value", MVariant(1.7));
  Load(loaded, item);
  EXPECT_DOUBLE_EQ(loaded.m_Parameter.GetEdited(), 1.0);
  EXPECT_DOUBLE_EQ(loaded.m_Parameter.GetProcessing(), 1.0);

  // The parameter's own store writes nothing at the default unless forced.
  loaded.m_Parameter.SetFlag(MParameter::kStored, true);
  loaded.m_Parameter.m_Value.m_Default = 0.5;
  loaded.m_Parameter.m_Value.m_Storage.SetQuietly(0.5);
  MXmlItem own(MStringT<60>("Own"));
  MXmlStore saving(MXmlStore::kSave, &own);
  loaded.m_Parameter.Store(saving, 0);
  EXPECT_EQ(own.GetAttributeCount(), 0);
  loaded.m_Parameter.Store(saving, 1);
  EXPECT_EQ(own.GetAttributeCount(), 1);
  EXPECT_FALSE(own.HasSubItem(MStringT<60>("MODParam 1"))) << "no modulation processor, no MOD item";
}

// "Speed", "Switch time" and "Step count" stay numbers where nothing registers them. Whether
// their parameters are made before a load, after it or never, the macro control reads, stores
// and resets the same.
TEST(MacroControlStore, TimingParametersMadeOrNotLoadAndStoreTheSame) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double stored[3];    // SwitchTime, StepCount, Speed as written
    unsigned missing;    // bit i: key i not written
    double expected[3];  // as loaded
  };
  // The loaded numbers are limited to 0..60 for the switch time, 1..1000 for the steps and 0..10
  // for the speed. A value that is not a number ends at the upper limit. The step count keeps a 3
  // in that row, since an integer key cannot hold such a value. The mask 7 sets bits 0 to 2, so
  // all three keys are missing and their fallbacks load.
  const Case cases[] = {
      {"inside", {0.5, 7, 2.0}, 0, {0.5, 7, 2.0}},
      {"missing keys", {0, 0, 0}, 7, {0.0, 1, 0.2}},
      {"outside the ranges", {75, 5000, -3}, 0, {60, 1000, 0}},
      {"below the ranges", {-1, -4, 0}, 0, {0, 1, 0}},
      {"not a number", {nan, 3, nan}, 0, {60, 3, 10}},
      {"within 1e-10 of the fallbacks", {5e-11, 1, 0.2 + 5e-11}, 0, {5e-11, 1, 0.2 + 5e-11}},
  };
  // The order of this list is the one used by stored, expected and the bits of missing. The three
  // have to be changed together.
  const char* const keys[3] = {"SwitchTime", "StepCount", "Speed"};
  enum Way { kNever, kBeforeLoad, kAfterLoad };
  for (const Case& c : cases) {
    // Starts from a complete save of a new macro control, so that the three keys are the one
    // difference between the cases. The plug-in it came from is gone before the first load.
    MXmlItem stored = [] {
      Module defaults;
      return Save(*defaults.m_MultiParameters[0]);
    }();
    for (int k = 0; k < 3; ++k) {
      const MStringAndHashT<24> key{MStringT<60>(keys[k])};
      // Removes the key before deciding whether to write it. A new macro control's Speed of 0
      // differs from the key's fallback of 0.2 and is therefore in the save, so "missing" would
      // otherwise load 0.
      if (stored.HasAttribute(key)) stored.DeleteAttribute(key);
      if (c.missing & (1u << k)) continue;
      if (k == 1) stored.SetAttribute(key, MVariant(static_cast<int32_t>(c.stored[k])));
      else stored.SetAttribute(key, MVariant(c.stored[k]));
    }
    std::string savedNever;
    for (const Way way : {kNever, kBeforeLoad, kAfterLoad}) {
      const std::string what = std::string(c.what) + ", made " + (way == kNever ? "never" : way == kBeforeLoad ? "first" : "after");
      Module module(false, false);
      Macro& macro = *module.m_MultiParameters[0];
      ASSERT_FALSE(macro.HasTimingParameters()) << what << ": nothing registers them";
      // Calling one getter is enough to make the parameters, and its result is not needed. After
      // the load the step count's getter does the same, and the new parameters must then take over
      // the numbers that were loaded.
      if (way == kBeforeLoad) macro.GetSpeedParameter();
      Load(macro, stored);
      if (way == kAfterLoad) macro.GetStepCountParameter();
      EXPECT_EQ(macro.HasTimingParameters(), way != kNever) << what;
      EXPECT_EQ(macro.GetSwitchTime(), c.expected[0]) << what;
      EXPECT_EQ(macro.GetStepCount(), static_cast<int>(c.expected[1])) << what;
      EXPECT_EQ(macro.GetSpeed(), c.expected[2]) << what;
      if (way != kNever) {
        EXPECT_EQ(macro.GetSwitchTimeParameter().GetEdited(), c.expected[0]) << what;
        EXPECT_EQ(macro.GetStepCountParameter().m_Value.m_Storage.GetRaw(), static_cast<int>(c.expected[1])) << what;
        EXPECT_EQ(macro.GetSpeedParameter().GetEdited(), c.expected[2]) << what;
        EXPECT_EQ(Text(macro.GetSwitchTimeParameter().m_Name), "Switch time") << what;
      }
      MXmlItem saved = Save(macro);
      std::string written;
      for (const char* key : keys) {
        if (!saved.HasAttribute(MStringAndHashT<24>(MStringT<60>(key)))) continue;
        char number[40];
        // Seventeen significant digits tell any two different doubles apart, so comparing the
        // written texts compares the exact values. GetAttribute returns the attribute that
        // HasAttribute found just above.
        std::snprintf(number, sizeof number, "=%.17g ", saved.GetAttribute().GetDouble());
        written += key + std::string(number);
      }
      // The run without parameters comes first in the list of ways, so its text is there when the
      // other two are compared with it.
      if (way == kNever) savedNever = written;
      else EXPECT_EQ(written, savedNever) << what;
      // A reset gives the values of a new macro control and not the fallbacks of the keys: the
      // speed becomes 0, where a missing key loads 0.2.
      macro.SetUndefined();
      EXPECT_EQ(macro.GetSwitchTime(), 0.0) << what << " after a reset";
      EXPECT_EQ(macro.GetStepCount(), 1) << what << " after a reset";
      EXPECT_EQ(macro.GetSpeed(), 0.0) << what << " after a reset";
    }
  }
}

// Sets the fields away from their defaults, so that a key that is not written or not read shows up
// as a field that fell back. Banks mode and value mode 9 are chosen together because some keys are
// stored in those modes alone.
TEST(MacroControlStore, EveryKeyRoundTrips) {
  Module module;
  Macro& macro = *module.m_MultiParameters[2];
  macro.m_Name = MStringT<60>("  Cut  ");
  macro.m_Group = MStringT<60>("Tab#Grp");
  macro.m_Info = MStringT<60>(" help ");
  macro.m_Mode = MMultiParameterMode::Banks;
  macro.m_XYPad4Banks = true;
  macro.m_BankValuePower = 2;
  macro.m_XYRatioPower = 5;
  macro.m_ValueMode = 9;
  macro.m_MinIsOff = macro.m_MaxIsOff = macro.m_OriginIsOff = true;
  macro.m_VMExpression = MStringT<60>("{x;1}");
  macro.m_VMExpressionToValue = MStringT<60>("x");
  macro.m_DefaultValue = 0.25;
  macro.m_Origin = 0.5;
  macro.m_Parameter.m_Value.m_Storage.SetQuietly(0.75);
  macro.m_GUIEditorMode2 = EditorMode::Selector;
  macro.m_GUISameRow = true;
  macro.m_GUISeparateCollapse = macro.m_GUICollapsed = macro.m_GUIResizableY = true;
  macro.m_GUIResizable = macro.m_GUIShowName = false;
  macro.m_GUIAllowSteppedContinous = macro.m_GUIFineControl = macro.m_GUIAdvanced = true;
  macro.m_GUIRandomizable = macro.m_MachineLearningEnable = macro.m_Storable = macro.m_StorableInPresets = false;
  macro.m_FuncDisabled = macro.m_ControlsMPs = true;
  macro.m_GenerateDoc = false;
  // Colours are stored as eight hexadecimal digits with the alpha in the top byte. The first one
  // is opaque and is written; the second has an alpha of 0 and counts as not set.
  macro.m_GUIColor = 0xFF0000FFu;
  macro.m_GUIGroupColor = 0x00123456u;
  macro.m_GUISelectedTab = 2;
  macro.m_GUIPanelType = Macro::MMultiParameterPanelType::Display2;
  macro.m_BankCount = 3;
  macro.UpdateBankNames();
  macro.m_CyclicMode = true;
  macro.m_BankName[1] = MStringT<60>("Mid");
  macro.m_BankNameCheck[2] = MStringT<60>("Top");
  macro.m_Visible.m_Storage.SetQuietly(0);
  macro.m_Enabled.m_Storage.SetQuietly(0);
  MXmlItem item = Save(macro);
  EXPECT_EQ(Attribute(item, "Name"), "  Cut  ") << "written as given";
  EXPECT_EQ(Text(macro.m_Name), "Cut");
  EXPECT_EQ(Text(macro.m_Info), "help");
  EXPECT_EQ(macro.m_GUIGroupColor, 0x808080u) << "no alpha: the unset grey";
  EXPECT_EQ(Attribute(item, "GUIGroupColor"), "<missing>");
  EXPECT_EQ(Attribute(item, "GUIColor"), "FF0000FF");
  // A bank without a name of its own writes no key, so the stored names can have gaps. Each key
  // carries its bank's index, so the names still load into the right places.
  EXPECT_EQ(Attribute(item, "BankName0"), "<missing>");
  EXPECT_EQ(Attribute(item, "BankName1"), "Mid");
  EXPECT_EQ(Attribute(item, "BankNameCheck2"), "Top");
  EXPECT_EQ(Attribute(item, "GUIPanelType"), "Display 2");

  Module other;
  Macro& loaded = *other.m_MultiParameters[2];
  Load(loaded, item);
  EXPECT_EQ(Text(loaded.m_Name), "Cut");
  EXPECT_EQ(Text(loaded.m_Group), "Tab#Grp");
  EXPECT_FALSE(loaded.m_Enabled.IsOn());
  EXPECT_FALSE(loaded.m_Visible.IsOn());
  EXPECT_EQ(loaded.m_Mode, MMultiParameterMode::Banks);
  EXPECT_TRUE(loaded.m_XYPad4Banks);
  EXPECT_EQ(loaded.m_BankValuePower, 2);
  EXPECT_EQ(loaded.m_XYRatioPower, 5);
  EXPECT_EQ(loaded.m_ValueMode, 9);
  EXPECT_TRUE(loaded.m_MinIsOff && loaded.m_MaxIsOff && loaded.m_OriginIsOff);
  EXPECT_EQ(Text(loaded.m_VMExpression), "{x;1}");
  EXPECT_EQ(Text(loaded.m_VMExpressionToValue), "x");
  EXPECT_EQ(loaded.m_DefaultValue, 0.25);
  EXPECT_EQ(loaded.m_Origin, 0.5);
  EXPECT_EQ(loaded.m_Parameter.GetEdited(), 0.75);
  EXPECT_EQ(loaded.m_GUIEditorMode2, EditorMode::Selector);
  EXPECT_TRUE(loaded.m_GUISameRow && loaded.m_GUISeparateCollapse && loaded.m_GUICollapsed && loaded.m_GUIResizableY);
  EXPECT_FALSE(loaded.m_GUIResizable || loaded.m_GUIShowName);
  EXPECT_TRUE(loaded.m_GUIAllowSteppedContinous && loaded.m_GUIFineControl && loaded.m_GUIAdvanced);
  EXPECT_FALSE(loaded.m_GUIRandomizable || loaded.m_MachineLearningEnable || loaded.m_Storable ||
               loaded.m_StorableInPresets || loaded.m_GenerateDoc);
  EXPECT_TRUE(loaded.m_FuncDisabled && loaded.m_ControlsMPs);
  EXPECT_EQ(loaded.m_GUIColor, 0xFF0000FFu);
  EXPECT_EQ(loaded.m_GUIGroupColor, 0x808080u);
  EXPECT_EQ(loaded.m_GUISelectedTab, 2);
  EXPECT_EQ(loaded.m_GUIPanelType, Macro::MMultiParameterPanelType::Display2);
  EXPECT_EQ(loaded.m_BankCount, 3);
  EXPECT_TRUE(loaded.m_CyclicMode);
  EXPECT_EQ(Text(loaded.m_BankName[1]), "Mid");
  EXPECT_EQ(Text(loaded.m_BankNameCheck[2]), "Top");
  EXPECT_FALSE(loaded.m_ParameterRangesEnabled) << "no Parameter children";

  // Keys of other modes: read nothing and reset their fields.
  item.SetAttribute("Mode", MVariant("Normal"));
  item.SetAttribute("ValueMode", MVariant("Percents"));
  // The item now holds a Randomizer key next to Mode "Normal". It belongs to another mode, so its
  // 1 must not be loaded, and the bank and expression fields set by the first load must return to
  // their defaults.
  item.SetAttribute("Randomizer", MVariant(int8_t(1)));
  Load(loaded, item);
  EXPECT_FALSE(loaded.m_XYPad4Banks);
  EXPECT_EQ(loaded.m_BankValuePower, 1);
  EXPECT_EQ(loaded.m_XYRatioPower, 3);
  EXPECT_FALSE(loaded.m_Randomizer);
  EXPECT_EQ(Text(loaded.m_VMExpression), "") << "held by the item, not loaded";
  EXPECT_EQ(Text(loaded.m_VMExpressionToValue), "");
  EXPECT_EQ(loaded.m_BankCount, 4) << "banks back to undefined";
  EXPECT_EQ(Text(loaded.m_BankName[1]), "");
  item.SetAttribute("Mode", MVariant("Sideways"));
  Load(loaded, item);
  EXPECT_EQ(loaded.m_Mode, MMultiParameterMode::Normal) << "an unknown Mode";
}

TEST(MacroControlStore, TriggerTabsMeterAndSameRow) {
  Module module(true);
  Macro& macro = *module.m_MultiParameters[0];
  macro.m_Mode = MMultiParameterMode::Trigger;
  macro.m_Randomizer = true;
  macro.m_ActLikeRandomizer = true;
  MXmlItem trigger = Save(macro);
  // Clears the fields first, so that the two flags checked after the load can only come from the
  // stored item.
  macro.SetUndefined();
  Load(macro, trigger);
  EXPECT_TRUE(macro.m_Randomizer);
  EXPECT_TRUE(macro.m_ActLikeRandomizer);

  macro.SetUndefined();
  // The selected tab is stored only when the group names a tab before the "#". With "#Grp" that
  // part is missing, so the 3 is dropped; with "Tab#Grp" it is written.
  macro.m_GUISelectedTab = 3;
  macro.m_Group = MStringT<60>("#Grp");
  MXmlItem untabbed = Save(macro);
  EXPECT_EQ(Attribute(untabbed, "GUISelectedTab"), "<missing>");
  macro.m_Group = MStringT<60>("Tab#Grp");
  MXmlItem tabbed = Save(macro);
  EXPECT_EQ(Attribute(tabbed, "GUISelectedTab"), "3");

  macro.SetUndefined();
  // Meter mode stores the bank keys too, so they must not be tied to Banks mode alone.
  macro.m_Mode = MMultiParameterMode::Meter;
  macro.m_BankCount = 2;
  macro.UpdateBankNames();
  macro.m_CyclicMode = true;
  macro.m_BankName[0] = MStringT<60>("Lo");
  macro.m_BankNameCheck[0] = MStringT<60>("L");
  MXmlItem meter = Save(macro);
  EXPECT_EQ(Attribute(meter, "BankCount"), "2");
  EXPECT_EQ(Attribute(meter, "CyclicMode"), "1");
  EXPECT_EQ(Attribute(meter, "BankName0"), "Lo");
  EXPECT_EQ(Attribute(meter, "BankNameCheck0"), "L");

  // An item without attributes makes each key fall back. Same-row takes the plug-in's setting, and
  // the editor mode comes from the older size key, whose default depends on that setting: Normal
  // with it, Big without it.
  MXmlItem bare(MStringT<60>("MultiParameter0"));
  Load(macro, bare);
  EXPECT_TRUE(macro.m_GUISameRow) << "the plug-in's same-row default";
  EXPECT_EQ(macro.m_GUIEditorMode2, EditorMode::Normal) << "GUISize defaults to the inverse of same-row";
  Module separate(false);
  Load(*separate.m_MultiParameters[0], bare);
  EXPECT_FALSE(separate.m_MultiParameters[0]->m_GUISameRow);
  EXPECT_EQ(separate.m_MultiParameters[0]->m_GUIEditorMode2, EditorMode::Big);
}

TEST(MacroControlStore, OlderEditorModeKeys) {
  // Same-row is on here, so a missing GUISize means Normal. Without it the rows with an empty or
  // unknown name would not be expected to end at Normal.
  Module module(true);
  Macro& macro = *module.m_MultiParameters[0];
  const struct {
    const char* editorMode;
    int checkBoxes;
    int size;
    int expected;
  } cases[] = {
      {"XY-pad big", -1, -1, EditorMode::XYPad3}, {"XY-p", -1, -1, EditorMode::XYPad3},
      {"XYz", -1, -1, EditorMode::XYPad1},       {"Slider", -1, -1, EditorMode::Slider},
      {"", -1, -1, EditorMode::Normal},          {"Nonsense", -1, -1, EditorMode::Normal},
      {nullptr, 1, -1, EditorMode::CheckBoxes},  {nullptr, -1, 1, EditorMode::Big},
      {nullptr, 0, 0, EditorMode::Normal},
  };
  for (const auto& c : cases) {
    MXmlItem item(MStringT<60>("MultiParameter0"));
    if (c.editorMode) item.SetAttribute("GUIEditorMode", MVariant(MStringT<60>(c.editorMode)));
    if (c.checkBoxes >= 0) item.SetAttribute("GUICheckBoxes", MVariant(int8_t(c.checkBoxes)));
    if (c.size >= 0) item.SetAttribute("GUISize", MVariant(int8_t(c.size)));
    // Spacer is not among the expected results, so a load that left the editor mode untouched
    // would fail in each row. In the table, -1 and a null name mean that the key is not written.
    macro.m_GUIEditorMode2 = EditorMode::Spacer;
    Load(macro, item);
    EXPECT_EQ(macro.m_GUIEditorMode2, c.expected) << (c.editorMode ? c.editorMode : "(none)");
  }
  MXmlItem both(MStringT<60>("MultiParameter0"));
  both.SetAttribute("GUIEditorMode2", MVariant("Order"));
  both.SetAttribute("GUIEditorMode", MVariant("XY-pad big"));
  Load(macro, both);
  EXPECT_EQ(macro.m_GUIEditorMode2, EditorMode::Order) << "the newer key wins";
}

TEST(MacroControlStore, LoadAlignsTheRunTimeState) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  // Fine control changes the step sizes of the value. They are derived and not stored, so the load
  // has to work them out again from the flag.
  macro.m_GUIFineControl = true;
  macro.m_Parameter.m_Value.m_Storage.SetQuietly(0.5);
  MXmlItem item = Save(macro);
  Module other;
  Macro& loaded = *other.m_MultiParameters[0];
  // Simulates a load in the middle of a transition. The load has to end it, or the old movement
  // would go on from the newly loaded value.
  loaded.m_TransitionRunning = true;
  Load(loaded, item);
  EXPECT_EQ(loaded.m_CurrentValue, loaded.m_Parameter.GetProcessing());
  EXPECT_EQ(loaded.m_SwitchPosition, 1.0) << "from 0.5 up";
  EXPECT_FALSE(loaded.m_TransitionRunning);
  EXPECT_DOUBLE_EQ(loaded.m_Parameter.m_Value.m_Step, 2.5e-5);
  EXPECT_DOUBLE_EQ(loaded.m_Parameter.m_Value.m_MaximumStep, 2.5e-4);
  item.SetAttribute("Value", MVariant(0.4));
  // The switch position after a load is one of the two ends and not the value: 0.5 gives 1 and 0.4
  // gives 0.
  Load(loaded, item);
  EXPECT_EQ(loaded.m_SwitchPosition, 0.0);
}

// A load gives an item room for the macro control's banks only; every other bank reads 0.5,
// also after the bank count grew without the items being loaded again, and an edit that
// asks for more banks keeps the loaded values.
TEST(MacroControlStore, BankValuesHoldTheLoadedBanksAndReadTheMiddleBeyond) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  macro.m_Mode = MMultiParameterMode::Banks;
  macro.m_BankCount = 3;
  Item* item = Target(module, "Gain");
  const double banks[3] = {0.0, 1.0, 0.25};
  // EditBankValues makes room for the number of banks asked for and returns the place to write to,
  // so the copy needs no further call.
  std::copy(banks, banks + 3, item->EditBankValues(3));
  macro.AddItem(item);
  MXmlItem saved = Save(macro);

  Module other;
  Macro& loaded = *other.m_MultiParameters[0];
  Load(loaded, saved);
  ASSERT_EQ(loaded.GetCount(), 1);
  Item& target = loaded.GetItem(0);
  EXPECT_EQ(target.GetBankValueCount(), 3) << "room for the three stored banks only";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(target.GetBankValue(i), banks[i]) << i;
  // Reads below the first bank, just past the loaded ones, at the last possible bank and one
  // beyond it. They all have to give 0.5 without touching memory outside the three values.
  for (int bank : {-1, 3, Item::kBankValues - 1, Item::kBankValues}) EXPECT_EQ(target.GetBankValue(bank), 0.5) << bank;

  // Five banks from the settings alone: the item keeps its three, the top two read 0.5.
  MXmlItem wider(saved);
  wider.SetAttribute("BankCount", MVariant(5));
  MXmlStore settings(0, &wider);
  // Loads the settings alone. Without StoreParameters the target is not read again, which leaves a
  // macro control with five banks and a target with room for three.
  loaded.StoreSettings(settings);
  ASSERT_EQ(loaded.m_BankCount, 5);
  // Sends a value the way a host does, edited first and processing second, and returns what
  // reached Gain. With five banks the position is value * 4, so 0.625 lies at 2.5 and gives (0.25
  // + 0.5) / 2 = 0.375.
  const auto driveTo = [&](double value) {
    loaded.m_Parameter.SetParameterEdited(value);
    loaded.m_Parameter.SetParameterProcessing(value);
    return other.m_Gain.GetProcessing();
  };
  EXPECT_NEAR(driveTo(0.5), 0.25, 1e-12) << "bank 2 of 0..4";
  EXPECT_NEAR(driveTo(0.625), 0.375, 1e-12) << "half way from bank 2 to the unloaded bank 3";
  EXPECT_NEAR(driveTo(1.0), 0.5, 1e-12) << "bank 4";

  // Asking for more banks than there is room for grows the target to the full kBankValues at once,
  // and the loaded values move along. The returned pointer is the one to write through from here
  // on.
  double* grown = target.EditBankValues(5);
  EXPECT_EQ(target.GetBankValueCount(), Item::kBankValues);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(target.GetBankValue(i), banks[i]) << i;
  grown[4] = 0.75;
  EXPECT_NEAR(driveTo(1.0), 0.75, 1e-12);
}

TEST(MacroControlStore, CustomPresetValues) {
  Module module;
  Macro& third = *module.m_MultiParameters[2];
  third.m_Parameter.m_Value.m_Storage.SetQuietly(1.0 / 3);
  MXmlItem preset(MStringT<60>("Preset"));
  // The attribute's name is the macro control's number counted from 1, so index 2 writes "3". The
  // last argument is 1 for a custom preset and 0 for a state, which decides which of the storable
  // flags applies.
  third.SaveValue(preset, 1);
  EXPECT_EQ(Attribute(preset, "3"), "0.3333333333");
  // With five steps the value is written quantised: 0.3 * 4 = 1.2 rounds to step 1, so the preset
  // holds 0.25 and not the raw 0.3.
  third.GetStepCountParameter().m_Value.m_Storage.SetQuietly(5);
  third.m_Parameter.m_Value.m_Storage.SetQuietly(0.3);
  third.SaveValue(preset, 1);
  EXPECT_EQ(Attribute(preset, "3"), "0.25");

  // Not storable in presets: neither written nor read.
  Macro& first = *module.m_MultiParameters[0];
  first.m_StorableInPresets = false;
  first.SaveValue(preset, 1);
  EXPECT_EQ(Attribute(preset, "1"), "<missing>");
  // Puts a value into the preset by hand to test the reading side. It has to be ignored, so the
  // control keeps its 0.5.
  preset.SetAttribute("1", MVariant(MStringT<60>("0.9")));
  first.LoadValue(preset, nullptr, 1);
  EXPECT_DOUBLE_EQ(first.m_Parameter.GetEdited(), 0.5);
  first.SaveValue(preset, 0);
  EXPECT_EQ(Attribute(preset, "1"), "0.5") << "still storable in states";

  // A Normal macro control drives its targets at once, glide or not.
  Macro& second = *module.m_MultiParameters[1];
  second.AddItem(Target(module, "Gain"));
  // Gives the control a glide that would slow down an ordinary change. Loading a preset has to
  // reach the target at once, so Gain is checked straight after the call with no audio processed.
  second.GetSpeedParameter().m_Value.m_Storage.SetQuietly(2.0);
  second.GetSpeedParameter().InitializeByEdited();
  preset.SetAttribute("2", MVariant(MStringT<60>("0.8")));
  // LoadValue enters the loaded ratio at the macro control's index, counted from 0, and lengthens
  // the list when needed. The one at index 1 therefore leaves at least two entries.
  MStaticList<double, 0> values;
  second.LoadValue(preset, &values, 1);
  EXPECT_DOUBLE_EQ(module.m_Gain.GetProcessing(), 0.8);
  ASSERT_GE(values.GetCount(), 2);
  EXPECT_DOUBLE_EQ(values[1], 0.8);
  // The list receives the quantised ratio; a missing attribute loads DefaultValue.
  preset.SetAttribute("3", MVariant(MStringT<60>("0.3")));
  third.LoadValue(preset, &values, 1);
  EXPECT_DOUBLE_EQ(values[2], 0.25);
  MXmlItem empty(MStringT<60>("Preset"));
  // The fallback goes into the value as it is. The five steps have no position at 0.6, yet both
  // the edited and the processing value read 0.6, as the quantising applies to what is handed out
  // and not to what is stored.
  third.m_DefaultValue = 0.6;
  third.LoadValue(empty, &values, 1);
  EXPECT_DOUBLE_EQ(third.m_Parameter.GetEdited(), 0.6);
  EXPECT_DOUBLE_EQ(third.m_Parameter.GetProcessing(), 0.6);

  // A randomizing trigger is not processed by a load.
  Macro& trigger = *module.m_MultiParameters[3];
  trigger.m_Mode = MMultiParameterMode::Trigger;
  trigger.m_Randomizer = true;
  trigger.AddItem(Target(module, "Gain"));
  MSetParameterQuietly(module.m_Gain, 0.1);
  // Puts the trigger at rest, so the loaded 1 would look like a click. Gain was set to 0.1 as a
  // marker and must keep it, or opening a preset would scramble the targets.
  trigger.m_SwitchPosition = 0;
  trigger.m_LastTriggerValue = 0;
  preset.SetAttribute("4", MVariant(MStringT<60>("1")));
  trigger.LoadValue(preset, nullptr, 1);
  EXPECT_DOUBLE_EQ(module.m_Gain.GetEdited(), 0.1);
}

}  // namespace
