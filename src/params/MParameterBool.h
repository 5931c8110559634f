#pragma once
// Switch-like parameters:
//
//   MParameterBool   an on/off switch: ratio 0.5 and above is on; texts "On" and "Off"
//   MParameterGroup  the head of a group of parameters: an optional switch of its own, a
//                    collapsed state and optionally the group's own presets
//   MParameterTab    the selected page of a tabbed panel
//
// Host and editor changes apply at once (discrete). Host text parses to 0 only for the
// text "0": "Off" parses as on, because hosts hand back numbers, not our words.
//
// Stored forms: a switch as an 8-bit integer "#" + identifier, written only away from the
// default; a group's switch likewise, its collapsed state under identifier + "Collapsed",
// its presets in the child item identifier + "PresetManager"; a tab's page under
// identifier + "Tab", nothing while the first page is selected.
//
// Threads: no locks of their own; the engine calls the setters and Store under its locks.
#include <cstdint>

#include "params/MParameter.h"
#include "params/MTypeStorage.h"
#include "presets/MPresetManager.h"

namespace MParameterButtonType {
enum Enum : int32_t { kDefault = 0, kCheckBox = 1 };
}

class MParameterBool : public MParameterWithGUI {
 public:
  MParameterBool() = default;

  // [main-thread] Registration: Initialize, discrete; default and state := value; the
  // switch flags from flag; the button type editors use.
  void SetB(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier, const MStringT<4>& help, char value,
            MParameterButtonType::Enum type, char flag);

  int GetParameterType() override { return 4; }
  // On := ratio ≥ 0.5; false when unchanged. Otherwise sets it, queues the actualise event
  // and fires the processing event at once.
  bool SetParameterEdited(double ratio) override;
  double GetParameterProcessing() override { return IsOn() ? 1 : 0; }
  double GetParameterEdited() override { return IsOn() ? 1 : 0; }
  double GetParameterDefaultValue() override { return m_Default ? 1 : 0; }
  int GetParameterValueCount() override { return 2; }
  MStringT<60> GetParameterValueText() override { return MStringT<60>(IsOn() ? "On" : "Off"); }
  MStringT<60> GetParameterValueTextFrom01(double ratio) override { return MStringT<60>(ratio >= 0.5 ? "On" : "Off"); }
  // 0 for the text "0", 1 for anything else.
  double ParseParameterValueText(const MStringT<60>& text) override;
  void Store(MXmlStore& store, char force) override;
  // Stores or loads the state under name, independent of the flags (missing: fallback).
  void StoreValue(MXmlStore& store, const MStringT<60>& name, char fallback);

  // [any-thread, lock-free]
  bool IsOn() const { return m_Storage.GetRaw() != 0; }

  // The small fields together, so they share one 8-byte slot.
  MTypeStorage<char, char> m_Storage{char(0)};
  // Raised whenever the state is set from outside or loaded; cleared by whoever consumes it.
  bool m_ValueSet = false;
  char m_Default = 0;
  uint8_t m_SwitchFlags = 0;
  MParameterButtonType::Enum m_ButtonType = MParameterButtonType::kDefault;
};

class MParameterGroup : public MParameterWithGUI {
 public:
  enum GroupFlag : uint16_t {
    kCollapsedStored = 0x4,     // the collapsed state is stored
    kCollapsedDefault = 0x8,    // collapsed by default; the state is written even when 0
    kGroupFlag10 = 0x10,
    kGroupFlag40 = 0x40,
    kContinuesStore = 0x400,    // does not end the range of the engine's group store
    kSectionNames = 0x800,      // read by the engine's bulk registration
    kOwnSwitch = 0x1000,        // the group has a switch of its own
    kSetterFlag = 0x2000,       // the setter's flag argument
    kPresetsOffered = 0x4000,   // presets of its own, the manager made when first asked for
  };

  MParameterGroup() = default;
  // Deletes the preset manager.
  ~MParameterGroup() override { delete m_PresetManager; }

  // [main-thread] Registration of a group with its own switch (default and state value).
  void SetG(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier, const MStringT<4>& help, char flag,
            char value);
  // [main-thread] Registration of a group without a switch; unlisted, so the engine does not
  // offer it to the host.
  void SetG(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier, const MStringT<4>& help, char flag);

  int GetParameterType() override { return 7; }
  bool SetParameterEdited(double ratio) override;
  double GetParameterProcessing() override { return IsOn() ? 1 : 0; }
  double GetParameterEdited() override { return IsOn() ? 1 : 0; }
  double GetParameterDefaultValue() override { return m_Default ? 1 : 0; }
  int GetParameterValueCount() override { return 2; }
  // Randomises the group's own presets when it has or offers a preset manager.
  void GenerateRandomSettingsSmart() override {
    if (MPresetManager* manager = GetPresetManager()) manager->Randomize();
  }
  MStringT<60> GetParameterValueText() override { return MStringT<60>(IsOn() ? "On" : "Off"); }
  MStringT<60> GetParameterValueTextFrom01(double ratio) override { return MStringT<60>(ratio >= 0.5 ? "On" : "Off"); }
  double ParseParameterValueText(const MStringT<60>& text) override;
  void Store(MXmlStore& store, char force) override;
  void RemoveEditorReferences() override {
    m_Editor = nullptr;
    m_SecondEditor = nullptr;
  }
  // With an editor: a group with its own switch shows the state as the editor's check
  // mark; then the editor is enabled and shown as the flags say. False without an editor,
  // else what MControl::SetVisible returns.
  bool UpdateEditorState() override {
    if (m_Editor && HasGroupFlag(kOwnSwitch)) m_Editor->SetCheck(IsOn() ? 1 : 0);
    return MParameterWithGUI::UpdateEditorState();
  }
  // UpdateEditorState, then the preset name display of the group's presets.
  void SetupGUI() override {
    UpdateEditorState();
    if (m_PresetManager) m_PresetManager->UpdatePresetName();
  }

  bool IsOn() const { return m_Storage.GetRaw() != 0; }
  bool HasGroupFlag(uint16_t flag) const { return (m_GroupFlags & flag) != 0; }
  // [main-thread] The group offers presets of its own: its plug-in makes the manager when
  // an editor, a preset command or a stored current preset first asks for it
  // (MPlugin::MakeGroupPresetManager). Until then the group stores what a new manager
  // stores: nothing.
  void OfferPresets() { m_GroupFlags |= kPresetsOffered; }
  // Whether the group has presets of its own, the manager made or only offered.
  bool HasPresets() const { return m_PresetManager || HasGroupFlag(kPresetsOffered); }
  // [main-thread] The group's preset manager, made now by its plug-in when it is only
  // offered; null for a group without presets of its own (or whose plug-in made none).
  // Owned by the group.
  MPresetManager* GetPresetManager();

  MTypeStorage<char, char> m_Storage{char(0)};
  // Raised whenever the switch is set from outside or loaded; cleared by whoever consumes it.
  bool m_ValueSet = false;
  char m_Default = 0;
  uint16_t m_GroupFlags = 0;
  char m_Collapsed = 0;
  // Owned; null unless the module gave the group its own presets, or until they are first
  // used when it only offers them (OfferPresets). A new manager (MPresetManagerPluginGroup)
  // replaces and deletes the previous one.
  MPresetManager* m_PresetManager = nullptr;
  // Borrowed; cleared by RemoveEditorReferences.
  MControl* m_SecondEditor = nullptr;

 private:
  void SetUpBeforeInitialize();
};

class MParameterTab : public MParameterWithGUI {
 public:
  int GetParameterType() override { return 8; }
  void Store(MXmlStore& store, char force) override;
  void RemoveEditorReferences() override {
    m_Editor = nullptr;
    m_SecondEditor = nullptr;
  }
  bool UpdateEditorState() override { return false; }

  // Borrowed; cleared by RemoveEditorReferences.
  MControl* m_SecondEditor = nullptr;
  // 0 is the first page.
  int32_t m_SelectedPage = 0;
  uint64_t m_Reserved[3] = {0, 0, 0};
};
