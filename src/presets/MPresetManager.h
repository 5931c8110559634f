#pragma once
// MPresetManager: the presets of one target (a plug-in, or a parameter group's own). What
// is here so far: the binding to its target, saving a preset into a tree and loading one
// from it (both marked as presets, so parameters not stored in presets keep out of them),
// the parameters it randomises, the shown preset name and the current-preset record.
//
// MPresetManagerState: the current-preset record, two texts: the identifier in the preset
// database (its last part after "~" is the preset's name) and the name shown. Stored form:
// "CurrentPresetID" only when the identifier is not empty; the name is never written, and
// read from "CurrentPresetName" when present, else taken from the identifier.
//
// Threads: [main-thread] throughout.
#include "io/MXmlStore.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MString.h"

class MControl;
class MParameter;
class MPresetBase;
class MXmlItem;

class MPresetManagerState {
 public:
  void Store(MXmlStore& store);

  MStringT<60> m_Name;
  MStringT<60> m_Identifier;
};

class MPresetManager {
 public:
  MPresetManager() = default;
  MPresetManager(const MPresetManager&) = delete;
  MPresetManager& operator=(const MPresetManager&) = delete;
  virtual ~MPresetManager() = default;

  // Binds the manager to its target (borrowed) under name; owner is the control dialogs
  // open over (borrowed, may be null); path is the preset folder (empty: the default).
  void Initialize(MPresetBase& target, const MStringT<60>& name, MControl* owner, const MStringT<60>& path);

  // Writes the target into item as a preset (preset mark on the tree's root); false when
  // the manager has no target or the target refused.
  bool SavePreset(MXmlItem& item, const MStringT<60>& name, MControl& owner);
  // Reads the target from a preset tree (preset mark on its root); false when the manager
  // has no target or the target did not load. A loaded preset is current and unmodified.
  bool LoadPreset(MXmlItem& item, const MStringT<60>& identifier);

  // Adds a managed parameter (borrowed: it outlives the manager).
  void AddParameter(MParameter& parameter) { m_Parameters.Add(&parameter); }
  int GetParameterCount() const { return m_Parameters.GetCount(); }

  // Randomises: the target from its presets, then every managed parameter
  // (GenerateRandomSettings), then fires m_OnRandomize at once; the preset name then shows
  // that the settings are no preset.
  virtual void Randomize();
  // Refreshes the shown preset name: the current preset's name, or empty once the settings
  // were changed away from it.
  virtual void UpdatePresetName();
  // Saves or loads the current-preset record on the store's item.
  virtual void Store(MXmlStore& store);

  // Borrowed; null until Initialize.
  MPresetBase* m_Target = nullptr;
  MStringT<60> m_Name;
  MControl* m_Owner = nullptr;
  MStringT<60> m_Path;
  MPresetManagerState m_State;
  // What the editor shows; UpdatePresetName sets it.
  MStringT<60> m_ShownName;
  // The settings were changed since the preset was loaded.
  bool m_Modified = false;
  // Fired (at once, sender the manager) when the user asked for random settings; objects
  // that randomise more than their managed parameters listen to it.
  MEvent<MOnNotifyParams> m_OnRandomize;

 private:
  MPointerList<MParameter, 0> m_Parameters;
};
