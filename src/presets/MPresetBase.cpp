#include "presets/MPresetBase.h"

#include "gui/core/MContent.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/dialogs/MShowEditTextAndInfo.h"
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
  // Where no dialog can show and no hook answers (no window system, as in a host without a
  // display), nobody can change the texts: the save goes on with them as proposed.
  const bool canAsk = MGetShowEditTextAndInfoHook() || MDialogsCanShow(control);
  while (canAsk) {
    if (!MShowEditTextAndInfo(control, "Enter the name of the new preset", text, "Information", info, 1,
                              MCharFilter::All, 0))
      return false;
    if (!text.IsEmpty()) break;
  }
  item.SetAttribute("name", MVariant(text));
  item.SetAttribute("info", MVariant(info));
  return true;
}
