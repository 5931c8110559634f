// The current-preset record and the preset manager's marks on the trees it handles.
#include <gtest/gtest.h>

#include <string>

#include "gui/core/MControl.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"

namespace {

// The length comes from m_Size, so the copy does not rely on a terminator, and the std::string is
// built while the local buffer still exists.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The expected identifier has no field of its own: it equals the input, or is empty when the
// attribute is absent.
struct NameCase {
  const char* identifier;  // nullptr: no "CurrentPresetID"
  const char* name;        // nullptr: no "CurrentPresetName"
  const char* expectedName;
};

TEST(PresetManagerState, LoadingTakesTheNameOrTheIdentifiersLastPart) {
  // Without a name, the text after the last "~" is used: "Factory~Bass~Deep" gives "Deep",
  // "Factory~" ends in the separator and gives "", and "Plain" has none and is taken whole. A
  // stored name wins, so "Factory~Deep" with "Shown" gives "Shown".
  const NameCase cases[] = {
      {nullptr, nullptr, ""},
      {"Factory~Bass~Deep", nullptr, "Deep"},
      {"Factory~", nullptr, ""},
      {"Plain", nullptr, "Plain"},
      {"Factory~Deep", "Shown", "Shown"},
  };
  for (const NameCase& c : cases) {
    MXmlItem item("ActivePreset");
    if (c.identifier) item.SetAttribute("CurrentPresetID", MVariant(MStringT<60>(c.identifier)));
    if (c.name) item.SetAttribute("CurrentPresetName", MVariant(MStringT<60>(c.name)));
    MPresetManagerState state;
    // Both fields start non-empty so that a load which skips a missing attribute, instead of
    // clearing the field, fails the test.
    state.m_Name = "stale";
    state.m_Identifier = "stale";
    MXmlStore load(0, &item);
    state.Store(load);
    EXPECT_EQ(Text(state.m_Name), c.expectedName) << (c.identifier ? c.identifier : "(none)");
    EXPECT_EQ(Text(state.m_Identifier), c.identifier ? c.identifier : "");
  }
}

TEST(PresetManagerState, SavingWritesOnlyAnIdentifier) {
  MPresetManagerState state;
  state.m_Name = "Deep";
  MXmlItem empty("ActivePreset");
  MXmlStore save(MXmlStore::kSave, &empty);
  state.Store(save);
  EXPECT_EQ(empty.GetAttributeCount(), 0);
  // m_Name is still "Deep" here, so a count of 1 after the second save shows that the name is left
  // out even beside an identifier.
  state.m_Identifier = "Factory~Deep";
  state.Store(save);
  EXPECT_EQ(empty.GetAttributeCount(), 1);
  EXPECT_EQ(Text(empty.GetAttribute("CurrentPresetID", MStringT<60>())), "Factory~Deep");
}

// Stands in for a real preset target. It reads the root's marks during the call, so the test sees
// what the manager had set by then; saving goes on to the base class, while loading only returns
// m_Loads.
class RecordingTarget : public MPresetBase {
 public:
  bool SavePreset(MXmlItem& item, int flags, MControl& owner, char randomize, const MStringT<60>& name) override {
    m_Marks = item.GetRoot()->m_Marks;
    return MPresetBase::SavePreset(item, flags, owner, randomize, name);
  }
  bool LoadPreset(MXmlItem& item, MControl*) override {
    m_Marks = item.GetRoot()->m_Marks;
    return m_Loads;
  }
  void RandomizeUsingPresets() override { ++m_Randomized; }
  uint8_t m_Marks = 0;
  bool m_Loads = true;
  int m_Randomized = 0;
};

TEST(PresetManager, TreesAreMarkedAsPresetsAndALoadMakesThePresetCurrent) {
  MPresetManager manager;
  MXmlItem tree("Preset");
  MControl owner;
  // The manager has no target until Initialize, and saving then reports failure by its return
  // value.
  EXPECT_FALSE(manager.SavePreset(tree, "x", owner)) << "no target yet";
  RecordingTarget target;
  manager.Initialize(target, "Band", nullptr, MStringT<60>());
  EXPECT_TRUE(manager.SavePreset(tree, "Warm", owner));
  EXPECT_TRUE(target.m_Marks & MXmlItem::kMarkPreset);
  EXPECT_EQ(Text(tree.GetAttribute("name", MStringT<60>())), "Warm");

  MXmlItem loaded("Preset");
  EXPECT_TRUE(manager.LoadPreset(loaded, "User~Warm"));
  EXPECT_TRUE(target.m_Marks & MXmlItem::kMarkPreset);
  EXPECT_EQ(Text(manager.m_ShownName), "Warm");
  // A refused load must leave the state of the last successful one, so the identifier stays
  // "User~Warm" and does not become "User~Cold".
  target.m_Loads = false;
  EXPECT_FALSE(manager.LoadPreset(loaded, "User~Cold"));
  EXPECT_EQ(Text(manager.m_State.m_Identifier), "User~Warm");

  // Random settings are no preset of the database.
  manager.Randomize();
  // The name and identifier were still set by the "User~Warm" load, so the empty values below come
  // from Randomize.
  EXPECT_EQ(target.m_Randomized, 1);
  EXPECT_EQ(Text(manager.m_ShownName), "");
  EXPECT_EQ(Text(manager.m_State.m_Identifier), "");
}

}  // namespace
