#pragma once
// MPresetBaseWithStore: the preset face of an object whose whole state one Store function
// saves and loads: a preset is written by the base's SavePreset (the naming dialog, unless
// the caller named it) followed by Store, and read by Store alone.
//
// Threads: [main-thread], like MPresetBase.
#include "presets/MPresetBase.h"

class MXmlStore;

class MPresetBaseWithStore : public MPresetBase {
 public:
  MPresetBaseWithStore() = default;
  ~MPresetBaseWithStore() override = default;

  // The base's SavePreset; when it refused, false and nothing more is written; otherwise
  // Store on a saving store over item, and true.
  bool SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) override;
  // Store on a loading store over item; always true.
  bool LoadPreset(MXmlItem& item, MControl* control) override;
  // Saves or loads the object on the store's item.
  virtual void Store(MXmlStore& store) = 0;
};
