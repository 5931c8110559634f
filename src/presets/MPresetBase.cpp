#include "presets/MPresetBase.h"

#include "gui/MContent.h"
#include "gui/MShowEditTextAndInfo.h"
#include "io/MXmlItem.h"
#include "kernel/MStringFormatter.h"

bool MPresetBase::GetPresetContent(MXmlItem& item, MContent& content, MControl&) {
  const MAttribute* name = item.FindAttribute("name");
  if (!name) return false;
  MStringT<60> text = name->m_Value.GetString();
  if (text.IsEmpty()) text = "Unnamed preset";
  content = MContent(text, MContent::kValueOptions);
  return true;
}

bool MPresetBase::SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) {
  if (named) return true;
  MStringT<60> text = name;
  if (text.IsEmpty()) text = MStringT<60>::Format("Preset {0}").arg(static_cast<long long>(index) + 1);
  MStringT<60> info = item.GetAttribute("info", MStringT<60>());
  do {
    if (!MShowEditTextAndInfo(control, "Enter the name of the new preset", text, "Information", info, 1,
                              MCharFilter::All, 0))
      return false;
  } while (text.IsEmpty());
  item.SetAttribute("name", MVariant(text));
  item.SetAttribute("info", MVariant(info));
  return true;
}
