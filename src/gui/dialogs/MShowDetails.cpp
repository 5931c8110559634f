/*
 * Shows a text modally, or passes it on when no window is to be run. Both entry points test the
 * hook first and then MDialogsCanShow; if either rules the window out, they pack their arguments
 * into an MModalText and leave the choice between hook and error box to Show. Otherwise they build
 * a window on the stack and block until it ends.
 */
#include "gui/dialogs/MShowDetails.h"

#include "gui/dialogs/MEditTextDialog.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/dialogs/MShowError.h"
#include "gui/widgets/MScroller.h"

namespace {
MModalTextHook gHook = nullptr;

void Show(const MModalText& shown) {
  if (gHook) {
    // The hook gets a reference to the caller's local, so it must copy whatever it keeps.
    gHook(shown);
    return;
  }
  // Without a hook, callers come here only after MDialogsCanShow refused the parent, so MShowError
  // takes its alert branch; an empty title becomes "Error" there.
  MShowError(*shown.m_Parent, MContent(shown.m_Text, MSet<char>()), shown.m_Title);
}
}  // namespace

MModalTextHook MSetModalTextHook(MModalTextHook hook) {
  MModalTextHook previous = gHook;
  gHook = hook;
  return previous;
}

bool MShowDetails(MControl& parent, const MContent& content, const MStringT<60>& title, char okCancel,
                  const MContent& okContent, const MContent& cancelContent) {
  if (gHook || !MDialogsCanShow(parent)) {
    MModalText shown;
    shown.m_Kind = MModalText::kDetails;
    shown.m_Parent = &parent;
    shown.m_Title = title;
    shown.m_Text = content.GetText();
    shown.m_Details = okCancel;
    shown.m_Item = okContent;
    shown.m_Extra = cancelContent;
    Show(shown);
    return false;
  }
  MViewerWindow window(parent, MStringT<60>("help"), content, title, okCancel, okContent, cancelContent);
  window.m_MinimalClientSize = MVector2DT<int>(500, 250);
  window.SetControlFlag(MControlFlag::kAutoSaveState, false);
  return MRunDialogModally(window) == MModalValue::Ok;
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
