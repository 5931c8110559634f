/*
 * Gathers a window's arguments into one MModalText and passes it to Show, which gives it to the
 * installed hook or else to MShowError. MShowDetails takes that path in every case. The read-only
 * text window does so only when a hook is set or no dialog can show; otherwise it runs a real
 * MEditTextDialog.
 */
#include "gui/MShowDetails.h"

#include "gui/MEditTextDialog.h"
#include "gui/MShowError.h"
#include "gui/dialogs/MMessageDialogWindow.h"

namespace {
MModalTextHook gHook = nullptr;

void Show(const MModalText& shown) {
  if (gHook) {
    gHook(shown);
    return;
  }
  // The fallback passes on only title and text; kind, details flag, item and extra are dropped.
  // m_Parent is dereferenced, so it must be set.
  MShowError(*shown.m_Parent, MContent(shown.m_Text, MSet<char>()), shown.m_Title);
}
}  // namespace

MModalTextHook MSetModalTextHook(MModalTextHook hook) {
  MModalTextHook previous = gHook;
  gHook = hook;
  return previous;
}

void MShowDetails(MControl& parent, const MContent& content, const MStringT<60>& title, char details,
                  const MContent& item, const MContent& extra) {
  MModalText shown;
  shown.m_Kind = MModalText::kDetails;
  shown.m_Parent = &parent;
  shown.m_Title = title;
  shown.m_Text = content.GetText();
  shown.m_Details = details;
  shown.m_Item = item;
  shown.m_Extra = extra;
  Show(shown);
}

void MShowEditTextMultiLineReadOnly(MControl& parent, const MStringT<60>& title, MStringT<60> text) {
  if (gHook || !MDialogsCanShow(parent)) {
    MModalText shown;
    shown.m_Kind = MModalText::kTextReadOnly;
    shown.m_Parent = &parent;
    shown.m_Title = title;
    shown.m_Text = text;
    Show(shown);
    return;
  }
  MEditTextDialog dialog(parent, MStringT<60>("EditDialogMultiLine"), title, text, 0, MCharFilter::All, 0,
                         MEditTextDialog::kMultiLine, 1);
  MRunDialogModally(dialog);
}
