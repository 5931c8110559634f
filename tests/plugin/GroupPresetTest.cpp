// Parameter groups: their switch, collapse state and presets, and the group presets that
// save and load one section of a plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MPresetManagerPluginGroup.h"

namespace {

// Goes through UTF-8, so names beyond ASCII survive. The length comes from the buffer, and the
// bytes are copied before the local buffer is destroyed.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A section "Drive" (switch group, one amount) followed by a section "Tone" (one amount).
class SectionPlugin : public MAudioPlugin {
 public:
  SectionPlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "Sections", ""}) {
    // The order of these calls matters: a group flagged as a section start opens a section that
    // runs up to the next flagged one. Drive therefore covers m_Amount and ends at m_Tone.
    m_Drive.SetG(this, "Drive", "Drive", "", 0, 1);
    m_Drive.SetGuiFlag(MParameterWithGUI::kGuiSectionStart, true);
    m_Amount.SetD(this, "Amount", "Amount", "");
    m_Tone.SetG(this, "Tone", "Tone", "", 0);
    m_Tone.SetGuiFlag(MParameterWithGUI::kGuiSectionStart, true);
    m_Brightness.SetD(this, "Brightness", "Brightness", "");
  }
  void LoadUpdate() override { ++m_LoadUpdates; }
  void LoadUpdateGUI() override { ++m_LoadUpdatesGUI; }
  // Lets a test break a group load in two ways: 1 throws the library's own MException, 2 throws a
  // plain int that no handler for MException would catch.
  bool StoreGroup(MParameterWithGUI& group, MXmlStore& store) override {
    if (m_Throw == 1) throw MException("", "Broken preset.");
    if (m_Throw == 2) throw 7;
    return MAudioPlugin::StoreGroup(group, store);
  }

  MParameterGroup m_Drive;
  MParameterDoubleT<MValueDouble, double> m_Amount;
  MParameterGroup m_Tone;
  MParameterDoubleT<MValueDouble, double> m_Brightness;
  int m_LoadUpdates = 0;
  int m_LoadUpdatesGUI = 0;
  int m_Throw = 0;
};

// Counts through a reference to a variable outside, because the manager itself no longer exists
// when the test looks.
class CountedManager : public MPresetManager {
 public:
  explicit CountedManager(int& deleted) : m_Deleted(deleted) {}
  ~CountedManager() override { ++m_Deleted; }
  int& m_Deleted;
};

TEST(Groups, SwitchCollapseAndTexts) {
  MParameterGroup group;
  group.SetG(nullptr, "Band", "Band", "", 0, 0);
  EXPECT_EQ(group.ParseParameterValueText("Off"), 1) << "hosts hand back numbers, not our words";
  EXPECT_EQ(group.ParseParameterValueText("0"), 0);

  MControl editor;
  group.RegisterEditor(editor);
  // Empties the queue after the editor has been registered, so the pending counts below start from
  // nothing.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_TRUE(group.SetParameterEdited(0.5));
  EXPECT_TRUE(group.m_ValueSet);
  EXPECT_EQ(group.m_OnActualise.GetPendingCount(), 1);
  MEventProcessor::Global.ExecuteEvents();
  // The group is a switch, so 0.5 has already turned it on and 0.7 means on as well. Nothing
  // changes: the call returns false and no event is queued.
  EXPECT_FALSE(group.SetParameterEdited(0.7));
  EXPECT_EQ(group.m_OnActualise.GetPendingCount(), 0);

  MXmlStoreSave atDefault("state");
  group.SetParameterEdited(0);
  // The value is back at its default of off, so nothing is written. The same store is then used
  // with the force argument, which writes the attribute regardless.
  group.Store(atDefault, 0);
  EXPECT_EQ(atDefault.GetRoot().GetAttributeCount(), 0);
  group.Store(atDefault, 1);
  EXPECT_TRUE(atDefault.GetRoot().HasAttribute("#Band")) << "forced: written at the default";
}

TEST(Groups, CollapseStateFollowsItsDefaultAndIgnoresPresets) {
  MParameterGroup group;
  group.SetG(nullptr, "Band", "Band", "", 0);
  // The first flag makes the collapse state part of the stored data, the second makes collapsed
  // its default. Expanded is then the deviation, and so it is written even without forcing.
  group.m_GroupFlags |= MParameterGroup::kCollapsedStored | MParameterGroup::kCollapsedDefault;
  group.m_Collapsed = 0;  // expanded by the user
  MXmlStoreSave saved("state");
  group.Store(saved, 0);
  ASSERT_TRUE(saved.GetRoot().HasAttribute("#BandCollapsed"));
  EXPECT_EQ(saved.GetRoot().GetAttribute().GetInt32(), 0);

  MXmlItem empty("state");
  MXmlStore load(MXmlStore::kNewParameterIDs, &empty);
  group.Store(load, 0);
  EXPECT_EQ(group.m_Collapsed, 1) << "a missing attribute collapses it again";

  group.m_Collapsed = 0;
  MXmlItem preset("preset");
  // Marks the item as a preset. Its collapse attribute says 1, yet the group stays expanded:
  // loading a preset must not fold the user's view.
  preset.m_Marks = MXmlItem::kMarkPreset;
  preset.SetAttribute("#BandCollapsed", MVariant(int8_t(1)));
  MXmlStore loadPreset(MXmlStore::kNewParameterIDs, &preset);
  group.Store(loadPreset, 0);
  EXPECT_EQ(group.m_Collapsed, 0);
}

TEST(Groups, PresetManagerStateLivesInItsOwnSubItemOnlyWhenItHasOne) {
  SectionPlugin plugin;
  // The result is not kept because the constructor attaches the manager to the group, which from
  // then on owns it and deletes it when another takes its place.
  new MPresetManagerPluginGroup(plugin.m_Drive, "Drive", 3);
  ASSERT_NE(plugin.m_Drive.m_PresetManager, nullptr);
  MXmlStoreSave atDefaults("state");
  plugin.m_Drive.Store(atDefaults, 0);
  EXPECT_FALSE(atDefaults.GetRoot().HasSubItem("#DrivePresetManager"));

  plugin.m_Drive.m_PresetManager->m_State.m_Identifier = "Factory~Dirty";
  MXmlStoreSave saved("state");
  plugin.m_Drive.Store(saved, 0);
  ASSERT_TRUE(saved.GetRoot().HasSubItem("#DrivePresetManager"));
  EXPECT_EQ(Text(saved.GetRoot().GetSubItem()->GetAttribute("CurrentPresetID", MStringT<60>())), "Factory~Dirty");

  // Resets the state, so the name checked below can only come from the stored data. The identifier
  // "Factory~Dirty" yields "Dirty", the part after the tilde.
  plugin.m_Drive.m_PresetManager->m_State = MPresetManagerState();
  MXmlStore load(MXmlStore::kNewParameterIDs, &saved.GetRoot());
  plugin.m_Drive.Store(load, 0);
  EXPECT_EQ(Text(plugin.m_Drive.m_PresetManager->m_State.m_Name), "Dirty");
  EXPECT_EQ(Text(plugin.m_Drive.m_PresetManager->m_ShownName), "Dirty");
}

// A group that only offers presets stores what one with a new manager stores, and its plug-in
// makes the manager when something asks: a state holding a current preset, a preset command.
TEST(GroupPresets, OfferedManagerMadeOrNotStoresTheSame) {
  struct OfferingPlugin : SectionPlugin {
    // Only declares that presets are available; the manager is made later, through the virtual
    // function below.
    OfferingPlugin() { m_Drive.OfferPresets(); }
    void MakeGroupPresetManager(MParameterGroup& group) override {
      ++m_Made;
      // The plug-in is asked about a particular group and attaches a manager by constructing it.
      if (&group == &m_Drive) new MPresetManagerPluginGroup(group, "Drive", 3);
    }
    int m_Made = 0;
  };
  struct Case {
    const char* what;
    const char* subItem;     // the stored "#DrivePresetManager" (null: none)
    const char* identifier;  // its "CurrentPresetID" (null: none)
    bool makes;              // a load of it makes the manager
    const char* name;        // the loaded preset name
  };
  const Case cases[] = {
      {"no sub-item", nullptr, nullptr, false, ""},
      {"an empty sub-item", "#DrivePresetManager", nullptr, true, ""},
      {"a current preset", "#DrivePresetManager", "Factory~Dirty", true, "Dirty"},
  };
  for (const Case& c : cases) {
    // Keeps what the first round, with the manager merely offered, has written. The second round
    // makes the manager beforehand and has to write the same.
    std::string savedNever;
    for (const bool madeFirst : {false, true}) {
      const std::string what = std::string(c.what) + (madeFirst ? ", made first" : ", offered");
      OfferingPlugin plugin;
      EXPECT_TRUE(plugin.m_Drive.HasPresets()) << what;
      EXPECT_EQ(plugin.m_Drive.m_PresetManager, nullptr) << what << ": nothing made until asked";
      if (madeFirst) {
        // Asking through GetPresetManager() makes the manager, while reading the m_PresetManager
        // field, as above, does not.
        ASSERT_NE(plugin.m_Drive.GetPresetManager(), nullptr) << what;
        EXPECT_EQ(Text(plugin.m_Drive.m_PresetManager->m_Name), "Drive") << what;
      }
      MXmlItem state("state");
      if (c.subItem) {
        MXmlItem* sub = state.GetSubItem(MStringT<60>(c.subItem));
        if (c.identifier) sub->SetAttribute("CurrentPresetID", MVariant(c.identifier));
      }
      MXmlStore load(MXmlStore::kNewParameterIDs, &state);
      plugin.m_Drive.Store(load, 0);
      const bool made = plugin.m_Drive.m_PresetManager != nullptr;
      // The presence of the sub-item decides, not its content: an empty one makes the manager too,
      // and the loaded name is then empty.
      EXPECT_EQ(made, madeFirst || c.makes) << what;
      if (made) {
        EXPECT_EQ(Text(plugin.m_Drive.m_PresetManager->m_State.m_Name), c.name) << what;
      }

      MXmlStoreSave saved("state");
      plugin.m_Drive.Store(saved, 0);
      std::string written;
      for (int i = 0; i < saved.GetRoot().GetAttributeCount(); ++i) written += "attribute ";
      if (saved.GetRoot().HasSubItem("#DrivePresetManager"))
        written += "preset " + Text(saved.GetRoot().GetSubItem()->GetAttribute("CurrentPresetID", MStringT<60>()));
      if (!madeFirst) savedNever = written;
      else EXPECT_EQ(written, savedNever) << what;
      // A load after an explicit request finds the existing manager and must not make a second
      // one.
      EXPECT_EQ(plugin.m_Made, made ? 1 : 0) << what << ": made once, only when asked";
    }
  }

  // A preset command makes it; a group that offers none makes nothing.
  OfferingPlugin plugin;
  plugin.m_Drive.GenerateRandomSettingsSmart();
  ASSERT_NE(plugin.m_Drive.m_PresetManager, nullptr);
  EXPECT_TRUE(plugin.m_Drive.m_PresetManager->m_Modified);
  // This group never offered presets, so the plug-in is not even asked: the count stays at 1.
  EXPECT_EQ(plugin.m_Tone.GetPresetManager(), nullptr);
  EXPECT_EQ(plugin.m_Made, 1);
}

TEST(GroupPresets, ANewManagerReplacesTheOldOne) {
  SectionPlugin plugin;
  int deleted = 0;
  // Hands ownership to the group, which must delete this manager when the next one is attached.
  plugin.m_Drive.m_PresetManager = new CountedManager(deleted);
  auto* manager = new MPresetManagerPluginGroup(plugin.m_Drive, "Drive", 7);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(plugin.m_Drive.m_PresetManager, manager);
  // The manager points at a target that is its own member, so the target lives exactly as long as
  // the manager does.
  EXPECT_EQ(manager->m_Target, &manager->m_GroupTarget);
  EXPECT_EQ(Text(manager->m_Name), "Drive");
  EXPECT_EQ(manager->m_GroupTarget.m_Option, 7);
}

TEST(GroupPresets, SaveAndLoadOnlyTheGroupsSection) {
  SectionPlugin plugin;
  auto* manager = new MPresetManagerPluginGroup(plugin.m_Drive, "Drive", 0);
  // The switch is on by default, so 0 is a value that has to be written; the two amounts get
  // values that can be told apart later.
  plugin.m_Drive.SetParameterEdited(0);
  plugin.m_Amount.SetParameterEdited(0.25);
  plugin.m_Brightness.SetParameterEdited(0.75);
  MControl owner;
  MXmlItem preset("Preset");
  ASSERT_TRUE(manager->SavePreset(preset, "Crunch", owner));
  EXPECT_EQ(Text(preset.GetAttribute("name", MStringT<60>())), "Crunch");
  EXPECT_TRUE(preset.HasAttribute("info"));
  EXPECT_TRUE(preset.HasAttribute("#Drive"));
  EXPECT_TRUE(preset.HasAttribute("#Amount"));
  EXPECT_FALSE(preset.HasAttribute("#Brightness")) << "the next section is not part of the group";

  // Everything is changed after saving. Loading must bring back 0 and 0.25 within the section but
  // leave m_Brightness at 0.1, not at the 0.75 it had when the preset was saved.
  plugin.m_Drive.SetParameterEdited(1);
  plugin.m_Amount.SetParameterEdited(0.9);
  plugin.m_Brightness.SetParameterEdited(0.1);
  EXPECT_TRUE(manager->LoadPreset(preset, "User~Crunch"));
  EXPECT_FALSE(plugin.m_Drive.IsOn());
  EXPECT_DOUBLE_EQ(plugin.m_Amount.GetEdited(), 0.25);
  EXPECT_DOUBLE_EQ(plugin.m_Brightness.GetEdited(), 0.1);
  EXPECT_EQ(plugin.m_LoadUpdates, 1);
  EXPECT_EQ(plugin.m_LoadUpdatesGUI, 1);
  EXPECT_EQ(Text(manager->m_ShownName), "Crunch");

  // Random settings no longer match the loaded preset, so its name disappears and the manager
  // counts as modified.
  plugin.m_Drive.GenerateRandomSettingsSmart();
  EXPECT_TRUE(manager->m_Modified);
  EXPECT_EQ(Text(manager->m_ShownName), "");
}

// Global because the observer is a plain function pointer and cannot carry any state of its own.
std::vector<std::string> g_Fatal;
void RecordFatal(const MStringT<60>& text) { g_Fatal.push_back(Text(text)); }

TEST(GroupPresets, FailuresAndGroupsWithoutPlugin) {
  SectionPlugin plugin;
  // Uses the target directly, without a manager, so the results are those of its own error
  // handling.
  MPresetManagerPluginGroupBase target(plugin.m_Drive, 0);
  MXmlItem preset("Preset");
  plugin.m_Throw = 1;
  EXPECT_FALSE(target.LoadPreset(preset, nullptr));
  EXPECT_EQ(plugin.m_LoadUpdates, 1) << "the load updates run in every case";
  g_Fatal.clear();
  // Replaces the process-wide observer for one load and puts the former one back before the
  // checks. The list was cleared just before, so it has to hold exactly this one report.
  MFatalExceptionObserver previous = MSetFatalExceptionObserver(&RecordFatal);
  plugin.m_Throw = 2;
  // An exception of a foreign type is caught as well: the load returns false, reports the error
  // and still runs both updates, which brings their count to 2.
  EXPECT_FALSE(target.LoadPreset(preset, nullptr));
  MSetFatalExceptionObserver(previous);
  EXPECT_EQ(g_Fatal, std::vector<std::string>{"SYSTEM EXCEPTION! MPresetManagerPluginGroupBase::LoadPreset"});
  EXPECT_EQ(plugin.m_LoadUpdatesGUI, 2);

  MParameterGroup alone;
  alone.SetG(nullptr, "Alone", "Alone", "", 0, 1);
  // Without a plug-in there is no section to collect. Both directions return false, and saving
  // leaves the item without so much as a name.
  MPresetManagerPluginGroupBase orphan(alone, 0);
  MControl owner;
  MXmlItem item("Preset");
  EXPECT_FALSE(orphan.SavePreset(item, 0, owner, 0, "x"));
  EXPECT_EQ(item.GetAttributeCount(), 0);
  EXPECT_FALSE(orphan.LoadPreset(item, nullptr));
}

TEST(Switches, LoadingRaisesTheSetMarker) {
  MParameterBool on;
  on.SetB(nullptr, "On", "On", "", 1, MParameterButtonType::kDefault, 0);
  MXmlStoreSave saved("state");
  on.Store(saved, 0);
  EXPECT_EQ(saved.GetRoot().GetAttributeCount(), 0);
  on.Store(saved, 1);
  EXPECT_EQ(saved.GetRoot().GetAttributeCount(), 1);
  MXmlItem empty("state");
  MXmlStore load(MXmlStore::kNewParameterIDs, &empty);
  on.SetParameterEdited(0);
  // Value and marker are both moved away from what is expected, so the load has to change each of
  // them. The attribute is missing, which restores the default of on and still raises the marker.
  on.m_ValueSet = false;
  on.Store(load, 0);
  EXPECT_TRUE(on.IsOn());
  EXPECT_TRUE(on.m_ValueSet);
}

}  // namespace
