// The parameter base: names, storage identifiers, editors, notifications and the store.
#include <gtest/gtest.h>

#include <string>

#include "kernel/MEventProcessor.h"
#include "kernel/MStringList.h"
#include "params/MParameter.h"
#include "plugin/MPlugin.h"

namespace {

// A plug-in for the parameters to register with; no list ever shows it.
struct PlainPlugin : MPlugin {
  MContent GetContent(MListBox&, MListItemState::Set) override { return MContent(); }
};

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A parameter holding one integer, stored by the classes' common pattern.
class CountParameter : public MParameterWithGUI {
 public:
  int m_Count = 0;
  int m_Default = 0;
  double GetParameterEdited() override { return m_Count / 10.0; }
  void Store(MXmlStore& store, char force) override {
    if (!TakesPartInStore(store)) return;
    MStringT<60> name = GetStoreAttributeName(store, force);
    MStringAndHashT<24> key(name);
    if (store.IsSaving()) {
      if (force || m_Count != m_Default) store.m_Item->SetAttribute(key, MVariant(int32_t(m_Count)));
      return;
    }
    m_Count = store.m_Item->HasAttribute(key) ? store.m_Item->GetAttribute().GetInt32() : m_Default;
  }
};

// Counts the events a parameter raises.
class Listener : public MEventTarget {
 public:
  int m_Processing = 0, m_Edited = 0, m_StartAutomation = 0, m_Touch = 0;
  void OnProcessing(MOnNotifyParams&) { ++m_Processing; }
  void OnEdited(MOnNotifyParams&) { ++m_Edited; }
  void OnStartAutomation(MOnNotifyParams&) { ++m_StartAutomation; }
  void OnTouch(MOnSystemEventParams&) { ++m_Touch; }
  void Listen(MParameter& parameter) {
    parameter.m_OnProcessing.Add(this, &Listener::OnProcessing);
    parameter.m_OnEdited.Add(this, &Listener::OnEdited);
    parameter.m_OnStartAutomation.Add(this, &Listener::OnStartAutomation);
    parameter.m_OnTouch.Add(this, &Listener::OnTouch);
  }
};

}  // namespace

TEST(Parameter, AppendSectionName) {
  const struct {
    const char* section;
    const char* name;
    const char* expected;
  } cases[] = {
      {"A", "x", "A - x"},          {"A - ", "x", "A - x"},  {"Delay", "Time", "Delay - Time"},
      {"", "Time", "Time"},         {"Delay", "", "Delay"},  {"Band-", "Gain", "Band- - Gain"},
      {"-", "Gain", "- - Gain"},    {"", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(MParameter::AppendSectionName(c.section, c.name)), c.expected) << c.section << "|" << c.name;
  // Texts held as units (not literals), and a joined text longer than the inline room.
  MStringT<60> wide;
  wide = reinterpret_cast<const unsigned short*>(u"Cl\u00e9 \u0107 - ");
  MStringT<60> name;
  name = reinterpret_cast<const unsigned short*>(u"D\u00e9lai");
  EXPECT_EQ(Text(MParameter::AppendSectionName(wide, name)), "Cl\u00e9 \u0107 - D\u00e9lai");
  EXPECT_EQ(Text(MParameter::AppendSectionName(name, wide)), "D\u00e9lai - Cl\u00e9 \u0107 - ");
  const std::string longSection(50, 's'), longName(40, 'n');
  MStringT<60> section;
  section.SetText8(longSection.data(), static_cast<int>(longSection.size()));
  EXPECT_EQ(Text(MParameter::AppendSectionName(section, longName.c_str())), longSection + " - " + longName);
}

// The registry stores an entry's identifier from its section and name directly: the stored
// text is the one AppendSectionName gives, as the identifier set keeps it (characters from
// U+0100 up as their base letter), and an empty side gives the other side's own storage.
TEST(Parameter, StoredSectionNameIsTheAppendedName) {
  auto units = [](const char16_t* text) {
    MStringT<60> s;
    s = reinterpret_cast<const unsigned short*>(text);
    return s;
  };
  const std::string longSection(50, 's'), longName(40, 'n');
  MStringT<60> heldSection;
  heldSection.SetText8(longSection.data(), static_cast<int>(longSection.size()));
  const struct {
    MStringT<60> section, name;
  } cases[] = {
      {"A", "x"},   {"A - ", "x"},     {"Delay", "Time"},  {"Band-", "Gain"}, {"-", "Gain"},
      {"", "Time"}, {"Delay", ""},     {"", ""},           {units(u"Cl\u00e9 \u0107 - "), units(u"D\u00e9lai")},
      {units(u"D\u00e9lai"), units(u"Cl\u00e9 \u0107")}, {"Env", "Point \xE9"}, {heldSection, longName.c_str()},
  };
  MStringSet set, reference;
  for (const auto& c : cases) {
    const char* stored = MParameter::StoreSectionName(set, c.section, c.name);
    EXPECT_STREQ(stored, reference.Add(MParameter::AppendSectionName(c.section, c.name)))
        << Text(c.section) << "|" << Text(c.name);
  }
  const char* literal = "Time";
  EXPECT_EQ(MParameter::StoreSectionName(set, MStringT<60>(), MStringT<60>(literal)), literal)
      << "a constant name alone is not copied";
  EXPECT_THROW(MParameter::StoreSectionName(set, MStringT<60>(std::string(4096, 'a').c_str()),
                                            MStringT<60>(std::string(4093, 'b').c_str())),
               MException)
      << "8192 characters with the separator";
}

TEST(Parameter, StorageIdentifierStripsTrailingNumbers) {
  const struct {
    const char* identifier;
    uint32_t keepFlags;
    char shortForm;
    char strip;
    const char* expected;
  } cases[] = {
      {"Gain12", 0, 1, 1, "#Gain"},
      {"Gain12", MParameter::kKeepLastCharacter, 1, 1, "#Gain2"},
      {"Gain12", MParameter::kKeepSecondToLastCharacter, 1, 1, "#Gain1"},
      {"Gain12", MParameter::kKeepLastCharacter | MParameter::kKeepSecondToLastCharacter, 1, 1, "#Gain12"},
      {"Gain", MParameter::kKeepLastCharacter, 1, 1, "#Gainn"},  // a letter comes back twice
      {"3Band 7 ", 0, 1, 1, "#3Band"},                           // a leading digit stays
      {"Gain12", 0, 1, 0, "#Gain12"},                            // no strip asked
      {"Gain12", 0, 0, 0, "parameterGain12"},
      {"Gain12", 0, 0, 1, "parameterGain"},
      {"", MParameter::kKeepLastCharacter | MParameter::kKeepSecondToLastCharacter, 1, 1, "##"},
  };
  for (const auto& c : cases) {
    MParameterWithGUI parameter;
    parameter.m_Identifier = c.identifier;
    parameter.SetFlag(c.keepFlags, true);
    EXPECT_EQ(Text(parameter.GetStorageIdentifier(c.shortForm, c.strip)), c.expected) << c.identifier;
  }
  MParameterWithGUI unstrippable;
  unstrippable.m_Identifier = "Gain12";
  unstrippable.SetGuiFlag(MParameterWithGUI::kGuiStrippingAllowed, false);
  EXPECT_EQ(Text(unstrippable.GetStorageIdentifier(1, 1)), "#Gain12");
}

TEST(Parameter, InitializeNamesIdentifiesAndRegisters) {
  PlainPlugin plugin;
  MParameterWithGUI gain, mix, transient;
  EXPECT_EQ(gain.m_Flags, 0x4f85d8u);
  EXPECT_EQ(gain.m_GuiFlags, 0x5eu);
  gain.Initialize(&plugin, "Gain", "", "The output gain.");
  mix.Initialize(&plugin, "Mix", "DryWet", "");
  transient.Initialize(nullptr, "Meter", "~", "");
  EXPECT_EQ(Text(gain.m_Identifier), "Gain");
  EXPECT_EQ(Text(gain.GetHelpMessage()), "The output gain.");
  EXPECT_EQ(Text(mix.m_Identifier), "DryWet");
  EXPECT_EQ(Text(transient.m_Name), "Meter");
  EXPECT_EQ(Text(transient.m_Identifier), "");
  EXPECT_FALSE(transient.HasFlag(MParameter::kStored));
  EXPECT_EQ(plugin.GetParameterCount(), 2);
  EXPECT_EQ(&plugin.GetParameter(1), &mix);
  EXPECT_EQ(gain.m_Plugin, &plugin);
}

TEST(Parameter, AlternativeNameOnlyWithItsFlag) {
  MParameterWithGUI parameter;
  parameter.Initialize(nullptr, "Time", "", "");
  parameter.InsertSectionName("Delay");
  EXPECT_EQ(Text(parameter.GetParameterName(1)), "Delay - Time");
  EXPECT_EQ(Text(parameter.GetAlternativeName()), "Time");
  parameter.SetFlag(MParameter::kAlternativeName, true);
  EXPECT_EQ(Text(parameter.GetParameterName(1)), "Time");
  EXPECT_EQ(Text(parameter.GetParameterName(0)), "Delay - Time");
  parameter.InsertSectionName("Tap 1");  // the alternative name is kept from the first time
  EXPECT_EQ(Text(parameter.GetAlternativeName()), "Time");
  EXPECT_EQ(Text(parameter.GetParameterName(0)), "Tap 1 - Delay - Time");
}

TEST(Parameter, EditorRegistrationAndLookup) {
  MControl control, stranger;
  EXPECT_EQ(MParameter::GetParameterByControl(stranger), nullptr);
  CountParameter parameter, other;
  control.m_Tags.Set(1234, nullptr, false);  // slot 0 taken by someone else
  parameter.RegisterEditor(control);
  EXPECT_EQ(control.m_Tags.GetSlot(2).m_Tag, MControl::kParameterTag);
  EXPECT_EQ(MParameter::GetParameterByControl(control), &parameter);
  other.RegisterEditor(control);  // the same slot is reused
  EXPECT_EQ(MParameter::GetParameterByControl(control), &other);
  EXPECT_EQ(control.m_Tags.GetSlot(3).m_Tag, -1);

  // With slots 2 to 15 taken the search wraps to slot 1.
  MControl crowded;
  for (int i = 0; i < 16; ++i) crowded.m_Tags.GetSlot(i).m_Tag = (i == 1) ? -1 : 100 + i;
  parameter.RegisterEditor(crowded);
  EXPECT_EQ(crowded.m_Tags.GetSlot(1).m_Tag, MControl::kParameterTag);
  EXPECT_EQ(MParameter::GetParameterByControl(crowded), &parameter);
}

TEST(Parameter, EditorChangesReachEngineEventsAndRefreshTheControl) {
  PlainPlugin plugin;
  CountParameter parameter;
  parameter.Initialize(&plugin, "Count", "", "");
  Listener listener;
  listener.Listen(parameter);
  MControl control;
  parameter.RegisterEditor(control);

  // Not attached: the processing value follows at once and the owner is marked.
  MOnNotifyParams change;
  control.m_OnChange.ExecuteImmediately(change);
  EXPECT_EQ(listener.m_Processing, 1);
  EXPECT_EQ(listener.m_Edited, 1);
  EXPECT_EQ(listener.m_StartAutomation, 0);
  EXPECT_TRUE(plugin.TakePendingChange());
  EXPECT_FALSE(plugin.TakePendingChange());

  // Attached and continuous: the engine smooths the change instead.
  parameter.SetFlag(MParameter::kAttached, true);
  control.m_OnChange.ExecuteImmediately(change);
  EXPECT_EQ(listener.m_Processing, 1);
  EXPECT_EQ(listener.m_StartAutomation, 1);
  EXPECT_FALSE(plugin.TakePendingChange());
  parameter.SetFlag(MParameter::kDiscrete, true);
  control.m_OnChange.ExecuteImmediately(change);
  EXPECT_EQ(listener.m_Processing, 2);

  // The control refreshes once from the queue, however often it was asked.
  EXPECT_EQ(control.GetActualiseCount(), 0);
  EXPECT_TRUE(parameter.SetParameterEdited(0.3));
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(control.GetActualiseCount(), 1);

  MOnSystemEventParams touch;
  control.m_OnSystemEvent.ExecuteImmediately(touch);
  EXPECT_EQ(listener.m_Touch, 1);

  // Without the forwarding flags a control only gets refreshed.
  CountParameter quiet;
  quiet.SetFlag(MParameter::kChangeForwarding | MParameter::kTouchForwarding, false);
  Listener quietListener;
  quietListener.Listen(quiet);
  MControl quietControl;
  quiet.RegisterEditor(quietControl);
  quietControl.m_OnChange.ExecuteImmediately(change);
  quietControl.m_OnSystemEvent.ExecuteImmediately(touch);
  EXPECT_EQ(quietListener.m_Edited + quietListener.m_Touch, 0);
}

// Asking for the editor's preparation leaves the parameter and its editor as they were:
// the flags, the value, no event at once and no refresh queued.
TEST(Parameter, AskingForTheEditorsPreparationChangesNothing) {
  PlainPlugin plugin;
  CountParameter parameter;
  parameter.Initialize(&plugin, "Count", "", "");
  parameter.m_Count = 3;
  Listener listener;
  listener.Listen(parameter);
  MControl control;
  parameter.RegisterEditor(control);
  MEventProcessor::Global.ExecuteEvents();
  const uint32_t flags = parameter.m_Flags, guiFlags = parameter.m_GuiFlags;
  const int queued = MEventProcessor::Global.GetCount(), refreshed = control.GetActualiseCount();

  parameter.EnablePrepareGUI();
  EXPECT_EQ(parameter.m_Flags, flags);
  EXPECT_EQ(parameter.m_GuiFlags, guiFlags);
  EXPECT_DOUBLE_EQ(parameter.GetParameterEdited(), 0.3);
  EXPECT_EQ(MEventProcessor::Global.GetCount(), queued);
  EXPECT_EQ(listener.m_Processing + listener.m_Edited + listener.m_StartAutomation + listener.m_Touch, 0);
  EXPECT_FALSE(plugin.TakePendingChange());
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(control.GetActualiseCount(), refreshed);
}

TEST(Parameter, ControlOutlivingItsParameterIsUnhooked) {
  MControl control;
  {
    CountParameter parameter;
    parameter.RegisterEditor(control);
    EXPECT_EQ(control.m_OnChange.GetHandlerCount(), 1);
  }
  EXPECT_EQ(control.m_OnChange.GetHandlerCount(), 0);
  MOnNotifyParams change;
  control.m_OnChange.ExecuteImmediately(change);
}

TEST(Parameter, EditorStateFollowsTheFlags) {
  MParameterWithGUI parameter;
  EXPECT_FALSE(parameter.UpdateEditorState());
  MControl control;
  parameter.m_Editor = &control;
  parameter.SetFlag(MParameter::kEnabled, false);
  parameter.SetGuiFlag(MParameterWithGUI::kGuiVisible, false);
  EXPECT_TRUE(parameter.UpdateEditorState());
  EXPECT_FALSE(control.IsEnabled());
  EXPECT_FALSE(control.IsVisible());
  EXPECT_FALSE(parameter.UpdateEditorState());  // nothing changed this time
  parameter.RemoveEditorReferences();
  EXPECT_EQ(parameter.m_Editor, nullptr);
}

TEST(Parameter, PluginStoreWritesTheNewFormAndReadsBoth) {
  PlainPlugin plugin;
  CountParameter count, meter;
  count.Initialize(&plugin, "Count", "Voices3", "");
  meter.Initialize(&plugin, "Meter", "~", "");
  count.m_Count = 7;
  meter.m_Count = 9;
  MXmlStoreSave save("settings");
  plugin.Store(save);
  MXmlItem& root = save.GetRoot();
  EXPECT_EQ(root.GetExistingAttribute("#").GetInt32(), 1);
  EXPECT_EQ(root.GetExistingAttribute("#Voices3").GetInt32(), 7);
  EXPECT_EQ(root.GetAttributeCount(), 2);  // the "~" parameter is never written

  // Settings without the marker use the old attribute names.
  MXmlItem legacy("settings");
  legacy.SetAttribute("parameterVoices3", MVariant(int32_t(4)));
  legacy.SetAttribute("#Voices3", MVariant(int32_t(5)));
  MXmlStore loadLegacy(0, &legacy);
  plugin.Store(loadLegacy);
  EXPECT_EQ(count.m_Count, 4);
  EXPECT_EQ(meter.m_Count, 9);

  MXmlStore load(0, &root);
  plugin.Store(load);
  EXPECT_EQ(count.m_Count, 7);

  // A parameter kept out of presets keeps its value when a preset is loaded.
  root.m_Marks = MXmlItem::kMarkPreset;
  count.SetFlag(MParameter::kStoredInPresets, false);
  count.m_Count = 2;
  plugin.Store(load);
  EXPECT_EQ(count.m_Count, 2);
}
