/*
 * Builds a modal text-entry window in three layouts and wraps it in functions that hand back the
 * entered text. Both constructors go through Build, which creates the fields, keyboard, panel and
 * buttons that the mode calls for. The wrappers returning bool run the dialog through
 * RunEditDialog and change the caller's strings only on "Ok"; the one taking a handler returns the
 * dialog, and the text arrives through m_OnString when it closes. Two wrappers ask an installed
 * hook before they make any window.
 */
#include "gui/dialogs/MEditTextDialog.h"

#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/dialogs/MShowEditTextAndInfo.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MOnScreenKeyboard.h"

namespace {

// Single line, centred vertically: the captions of buttons.
const MSet<char> kCaptionFlags{3, 4};
// The largest int: a selection to it reaches the end of any text.
constexpr int kWholeText = 0x7fffffff;

// A text field of the dialog: the border every field keeps, the filter and the dialog's
// change announcing the field's changes as its own.
template <class Field>
Field* MakeField(MControl& dialog, const MStringT<60>& text) {
  auto* field = new Field(&dialog, MStringT<60>("Editor"), text, 0);
  field->m_LayoutBorder = MVector2DT<int32_t>(5, 5);
  return field;
}

}  // namespace

MEditTextDialog::MEditTextDialog(MControl& parent, const MStringT<60>& id, const MStringT<60>& caption,
                                 const MStringT<60>& text, char showCancel, const MCharFilter::Interface& filter,
                                 char password, int mode, char readOnly)
    : MWindow(&MDialogRoot(parent), id) {
  MakeWindow(&parent, caption, 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  Build(caption, text, showCancel, filter, password, mode, readOnly);
  // Has to follow Build, which creates m_Edit.
  m_Edit->SetFocus();
  // A dialog opened from a control inside a window is moved over that control; for a top-level
  // parent the placement from MakeWindow stands.
  if (!parent.IsTopLevel()) PlaceWindowOverControl(parent, 1);
}

MEditTextDialog::MEditTextDialog(MControl* parent, const MStringT<60>& text)
    : MWindow(parent ? &MDialogRoot(*parent) : nullptr, MStringT<60>("ValueByText")) {
  const MStringT<60> caption("Enter new value");
  if (parent) MakeWindow(parent, caption, 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  else SetCaption(caption);
  // This form is fixed to a single editable line with "Cancel", no character filter and no
  // masking.
  Build(caption, text, 1, MCharFilter::All, 0, kSingleLine, 0);
  m_Edit->SetFocus();
}

void MEditTextDialog::Build(const MStringT<60>& caption, const MStringT<60>& text, char showCancel,
                            const MCharFilter::Interface& filter, char password, int mode, char readOnly) {
  // A read-only dialog is at least a quarter of the screen wide, 480 for a width of 1920, and
  // leaves kSaveWindowSize as it was; an editable one turns that flag off.
  if (readOnly) m_MinimalClientSize.x = GetScreenSizeDPI().x / 4;
  else m_Flags.Set(MControlFlag::kSaveWindowSize, false);
  // The fields take their content from the text argument at each construction, so their state is
  // kept out of the saved window state.
  m_Flags.Set(MControlFlag::kSaveSubControlState, false);
  if (caption.IsEmpty()) SetCaptionType(MCaptionType::None);

  // Created ahead of the other layouts but filled at the end of Build, when the buttons exist.
  auto* buttons = new MLayoutBottom(*this);
  new MLayoutOccupyBorder(*this, 0, 0, 0, 8);
  MKeyboardControl* keyboard = nullptr;
  if (mode == kSingleLine) {
    m_Edit = MakeField<MEdit>(*this, text);
    m_Edit->SetCharFilter(filter);
    m_Edit->m_OnChange.Add(static_cast<MControl*>(this), &MControl::OnChangeForward);
    keyboard = m_Edit->CreateVirtualKeyboard(*this);
    // Here the keyboard is the client control, with the panel docked below and the field above;
    // the other modes stack everything in one column.
    SetClientLayout(keyboard);
    m_Panel = new MContainer(*this, MStringT<60>("Panel"));
    m_Panel->m_LayoutRatio.y = 0;
    (new MLayoutBottom(*this))->Add(*m_Panel);
    (new MLayoutTop(*this))->Add(*m_Edit);
  } else {
    auto* column = new MLayoutVertical(*this);
    if (mode == kMultiLine) {
      m_Edit = MakeField<MEditMultiLine>(*this, text);
      m_Edit->m_MinimalClientSize = MVector2DT<int>(200, 200);
      // The one row of the column with a non-zero vertical ratio, so that spare height goes to the
      // text area and not to the keyboard or panel.
      m_Edit->m_LayoutRatio.y = 100;
      column->Add(*m_Edit);
    } else {
      // Every mode other than kSingleLine and kMultiLine ends up in this branch.
      m_Edit = MakeField<MEdit>(*this, text);
      m_Edit->m_MinimalClientSize = MVector2DT<int>(20, 20);
      m_Edit->m_LayoutRatio.y = 0;
      column->Add(*m_Edit);
      // Set in this layout alone, which is why RunEditDialog tests it for null. It starts with the
      // main field's text until MShowEditTextAndInfo puts the information there.
      m_InfoEdit = MakeField<MEditMultiLine>(*this, text);
      m_InfoEdit->SetCharFilter(filter);
      m_InfoEdit->m_MinimalClientSize = MVector2DT<int>(200, 200);
      m_InfoEdit->m_LayoutRatio.y = 100;
      m_InfoEdit->m_OnChange.Add(static_cast<MControl*>(this), &MControl::OnChangeForward);
      column->Add(*m_InfoEdit);
    }
    m_Edit->m_OnChange.Add(static_cast<MControl*>(this), &MControl::OnChangeForward);
    // Read-only fields of these layouts get no filter and no keyboard; the single-line layout
    // builds both regardless, as the keyboard fills its client area.
    if (!readOnly) {
      // The keyboard offers the keys of the field's filter.
      m_Edit->SetCharFilter(filter);
      keyboard = m_Edit->CreateVirtualKeyboard(*this);
      keyboard->m_LayoutRatio.y = 0;
      column->Add(*keyboard);
    }
    m_Panel = new MContainer(*this, MStringT<60>("Panel"));
    m_Panel->m_LayoutRatio.y = 0;
    column->Add(*m_Panel);
  }
  m_Panel->m_ControlType = MControlType::Empty;

  if (readOnly) m_Edit->SetReadOnly(1);
  else m_Edit->SetSelection(0, kWholeText);
  // Masks the main field only; the information field stays readable.
  if (password) m_Edit->SetShowChar('#');

  m_OkButton = new MButton(*this, MStringT<60>("Ok"), MContent(MStringT<60>("Ok"), kCaptionFlags));
  // This value becomes the modal result that ExecuteOnClose and RunEditDialog compare with to tell
  // "Ok" from any other way of closing.
  m_OkButton->m_ModalValue = MModalValue::Ok;
  m_OkButton->m_MinimalClientSize.y = 24;
  m_OkButton->SetDefault();
  buttons->Add(*m_OkButton);
  if (showCancel) {
    m_CancelButton = new MButton(*this, MStringT<60>("Cancel"), MContent(MStringT<60>("Cancel"), kCaptionFlags));
    m_CancelButton->m_ModalValue = MModalValue::Cancel;
    m_CancelButton->m_MinimalClientSize.y = 24;
    buttons->Add(*m_CancelButton);
  }
}

bool MEditTextDialog::IsInitialized() const {
  const MControl* window = GetWindow();
  return window && window->HasControlFlag(MControlFlag::kWindowInitialized);
}

void MEditTextDialog::ExecuteOnClose() {
  MWindow::ExecuteOnClose();
  // Closing in any other way ends here, so handlers are not told about a cancelled entry. On "Ok"
  // they receive the main field's text, never that of m_InfoEdit.
  if (m_ModalResult != MModalValue::Ok) return;
  MOnStringParams params;
  params.m_Sender = static_cast<MControl*>(this);
  params.m_String = m_Edit->GetText();
  m_OnString.ExecuteImmediately(params);
}

// ---- The wrappers ------------------------------------------------------------------------------

namespace {

// Runs a dialog modally; on "Ok" the main field's text goes to text and the information
// field's to info (when both exist).
bool RunEditDialog(MEditTextDialog& dialog, MStringT<60>& text, MStringT<60>* info) {
  // Returning before the assignments leaves both strings as the caller passed them.
  if (MRunDialogModally(dialog) != MModalValue::Ok) return false;
  text = dialog.GetEdit().GetText();
  if (info && dialog.GetInfoEdit()) *info = dialog.GetInfoEdit()->GetText();
  return true;
}

}  // namespace

namespace {
MShowEditTextHook g_EditTextHook = nullptr;
}  // namespace

MShowEditTextHook MSetShowEditTextHook(MShowEditTextHook hook) {
  const MShowEditTextHook previous = g_EditTextHook;
  // The previous hook is handed back so that the caller can reinstall it later.
  g_EditTextHook = hook;
  return previous;
}

bool MShowEditText(MControl& parent, const MStringT<60>& caption, MStringT<60>& text, char showCancel,
                   const MCharFilter::Interface& filter, char password) {
  // Asked before MDialogsCanShow, so a hook can answer even where no dialog can be shown. It is
  // not given showCancel, filter or password.
  if (g_EditTextHook) {
    // The hook edits a copy; if it answers false, whatever it wrote is dropped and text is
    // unchanged.
    MStringT<60> entered = text;
    if (!g_EditTextHook(parent, caption, entered)) return false;
    text = entered;
    return true;
  }
  if (!MDialogsCanShow(parent)) return false;
  MEditTextDialog dialog(parent, MStringT<60>("EditDialog"), caption, text, showCancel, filter, password,
                         MEditTextDialog::kSingleLine, 0);
  return RunEditDialog(dialog, text, nullptr);
}

bool MShowEditTextMultiLine(MControl& parent, const MStringT<60>& caption, MStringT<60>& text, char showCancel,
                            const MCharFilter::Interface& filter, char password) {
  if (!MDialogsCanShow(parent)) return false;
  MEditTextDialog dialog(parent, MStringT<60>("EditDialogMultiLine"), caption, text, showCancel, filter, password,
                         MEditTextDialog::kMultiLine, 0);
  return RunEditDialog(dialog, text, nullptr);
}

bool MShowEditTextAndInfo(MControl& parent, const MStringT<60>& caption, MStringT<60>& text,
                          const MStringT<60>& infoCaption, MStringT<60>& info, char showCancel,
                          const MCharFilter::Interface& filter, char password) {
  // Unlike the hook of MShowEditText, this one receives all the arguments. It too works on copies,
  // and both strings are taken over together or not at all.
  if (MShowEditTextAndInfoHook hook = MGetShowEditTextAndInfoHook()) {
    MStringT<60> enteredText = text;
    MStringT<60> enteredInfo = info;
    if (!hook(parent, caption, enteredText, infoCaption, enteredInfo, showCancel, filter, password)) return false;
    text = enteredText;
    info = enteredInfo;
    return true;
  }
  if (!MDialogsCanShow(parent)) return false;
  MEditTextDialog dialog(parent, MStringT<60>("EditDialogWithInfo"), caption, text, showCancel, filter, password,
                         MEditTextDialog::kWithInfo, 0);
  dialog.GetInfoEdit()->SetCaption(infoCaption, MCaptionType::Small);
  // Replaces the main text that Build put into this field, and must happen before the dialog runs.
  dialog.GetInfoEdit()->SetText(info);
  return RunEditDialog(dialog, text, &info);
}

MEditTextDialog* MShowEditText(MControl& parent, const MStringT<60>& caption, const MStringT<60>& text,
                               const MStringHandler& handler, char showCancel, const MCharFilter::Interface& filter,
                               char password) {
  // A null result means no dialog was made, and the handler will not be called.
  if (!MDialogsCanShow(parent)) return nullptr;
  // On the heap because the dialog has to outlive this call; the handler is added before ShowModal
  // so that it is in place whenever the dialog closes.
  auto* dialog = new MEditTextDialog(parent, MStringT<60>("EditDialog"), caption, text, showCancel, filter, password,
                                     MEditTextDialog::kSingleLine, 0);
  dialog->m_OnString.AddHandler(handler);
  dialog->ShowModal();
  return dialog;
}
