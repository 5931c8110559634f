#include "presets/MPresetBase.h"

#include "io/MXmlItem.h"

bool MPresetBase::SavePreset(MXmlItem& item, int, MControl&, char, const MStringT<60>& name) {
  item.SetAttribute(MStringAndHashT<24>("name"), MVariant(name));
  item.SetAttribute(MStringAndHashT<24>("info"), MVariant(MStringT<60>()));
  return true;
}
