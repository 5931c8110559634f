#pragma once
// MPresetManager: the presets of a set of parameters (a plug-in's, or a parameter group's
// own). What is here so far: the parameters it manages, their randomisation, the shown
// preset name and the store of its state.
#include "io/MXmlStore.h"
#include "kernel/MList.h"
#include "kernel/MString.h"

class MParameter;

class MPresetManager {
 public:
  MPresetManager() = default;
  MPresetManager(const MPresetManager&) = delete;
  MPresetManager& operator=(const MPresetManager&) = delete;
  virtual ~MPresetManager() = default;

  // [main-thread] Adds a managed parameter (borrowed: it outlives the manager).
  void AddParameter(MParameter& parameter) { m_Parameters.Add(&parameter); }
  int GetParameterCount() const { return m_Parameters.GetCount(); }

  // [main-thread] Randomises every managed parameter (GenerateRandomSettings); the preset
  // name then shows that the settings are no preset.
  virtual void Randomize();
  // [main-thread] Refreshes the shown preset name: the name of the preset last loaded, or
  // empty once the settings were changed away from it.
  virtual void UpdatePresetName();
  // Saves or loads the name of the current preset as "Preset" on the store's item (missing:
  // no preset).
  virtual void Store(MXmlStore& store);

  // The preset last loaded; empty when none.
  MStringT<60> m_PresetName;
  // What the editor shows; UpdatePresetName sets it.
  MStringT<60> m_ShownName;
  // The settings were changed since the preset was loaded.
  bool m_Modified = false;

 private:
  MPointerList<MParameter, 0> m_Parameters;
};
