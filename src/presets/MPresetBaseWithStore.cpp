/*
 * Turns preset saving and loading into one call of Store, whose store object carries the
 * direction; a refusal by the base ends a save before Store runs.
 */
#include "presets/MPresetBaseWithStore.h"

#include "io/MXmlStore.h"

bool MPresetBaseWithStore::SavePreset(MXmlItem& item, int index, MControl& control, char named,
                                      const MStringT<60>& name) {
  if (!MPresetBase::SavePreset(item, index, control, named, name)) return false;
  MXmlStore store(MXmlStore::kSave, &item);
  Store(store);
  return true;
}

bool MPresetBaseWithStore::LoadPreset(MXmlItem& item, MControl*) {
  MXmlStore store(0, &item);
  Store(store);
  return true;
}
