#pragma once
// MEditTextDialog: the framework's window for entering or showing one text: a single-line
// field (mode 0), a multi-line field (mode 1), or a single-line field with a second
// multi-line "information" field (mode 2), each optionally read-only, with an on-screen
// keyboard (not for read-only texts) and "Ok" / "Cancel" buttons. Callers may put extra
// controls into the panel below the fields: the value controls' text entry puts the pages
// of its value there (MValue::CustomizeTextEditor).
//
// The free functions wrap it: the modal ones run it and copy the text back only for "Ok";
// the non-blocking MShowEditText shows it and delivers the text to a handler when it is
// closed with "Ok". Without a window system (or for a parent outside a GUI module) nobody
// can type: the modal forms answer false and leave the caller's texts, the non-blocking one
// returns null and delivers nothing.
//
// Threads: [main-thread] throughout.
#include "gui/core/MControl.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MEdit.h"
#include "kernel/MChar.h"
#include "kernel/MOnStringParams.h"

class MEditTextDialog : public MWindow {
 public:
  enum Mode : int { kSingleLine = 0, kMultiLine = 1, kWithInfo = 2 };

  // Builds the dialog over parent's window without showing it: a window id titled caption
  // (an empty caption shows no caption at all) whose main field "Editor" holds text. With
  // readOnly the main field cannot be edited and the window is at least a quarter of the
  // screen wide; otherwise the text is selected whole, so that typing replaces it. filter
  // (borrowed, must outlive the dialog) decides what may be typed; password shows "#" for
  // every character. showCancel adds "Cancel" after the default button "Ok". The main field
  // has the focus; a parent that is not a window gets the dialog placed over it.
  MEditTextDialog(MControl& parent, const MStringT<60>& id, const MStringT<60>& caption, const MStringT<60>& text,
                  char showCancel, const MCharFilter::Interface& filter, char password, int mode, char readOnly);
  // The value controls' text entry "ValueByText", titled "Enter new value", in mode 0 with
  // "Cancel"; parent null gives a dialog that is no native window yet (its pages and fields
  // work all the same).
  explicit MEditTextDialog(MControl* parent = nullptr, const MStringT<60>& text = MStringT<60>());
  MEditTextDialog(const MEditTextDialog&) = delete;
  MEditTextDialog& operator=(const MEditTextDialog&) = delete;
  ~MEditTextDialog() override = default;

  // The panel below the fields that callers add controls to (owned by the dialog's tree).
  MControl& GetClientControl() const { return *m_Panel; }
  // The main field (owned by the dialog's tree).
  MEdit& GetEdit() const { return *m_Edit; }
  // The information field of mode 2; null in the other modes.
  MEdit* GetInfoEdit() const { return m_InfoEdit; }
  // Whether the dialog's window went through its first initialisation: pages made later
  // initialise themselves at once.
  bool IsInitialized() const;

  // The inherited close (the close event is queued), then, when the dialog was closed with
  // "ok", onString at once with the main field's text. A handler that throws MException is
  // skipped and the next one still runs.
  void ExecuteOnClose() override;

  MButton* m_OkButton = nullptr;
  // Null without "Cancel".
  MButton* m_CancelButton = nullptr;
  MContainer* m_Panel = nullptr;
  MEvent<MOnStringParams> m_OnString;

 private:
  void Build(const MStringT<60>& caption, const MStringT<60>& text, char showCancel,
             const MCharFilter::Interface& filter, char password, int mode, char readOnly);

  MEdit* m_Edit = nullptr;
  MEdit* m_InfoEdit = nullptr;
};

using MStringHandler = MHandler<MOnStringParams, MEventTarget, MHandlerNoAdditionals>;

// [main-thread] Mode 0 ("EditDialog"): on "Ok" text receives the field's text and the
// result is true; otherwise text stays and the result is false.
bool MShowEditText(MControl& parent, const MStringT<60>& caption, MStringT<60>& text, char showCancel = 1,
                   const MCharFilter::Interface& filter = MCharFilter::All, char password = 0);
// The function that may answer the single-line dialog instead of its window (tests answer
// there): true for "Ok" with the entered text in text, false for Cancel. Returns the
// previous one (null: the dialog itself).
using MShowEditTextHook = char (*)(MControl& parent, const MStringT<60>& caption, MStringT<60>& text);
MShowEditTextHook MSetShowEditTextHook(MShowEditTextHook hook);
// [main-thread] The same with a multi-line field ("EditDialogMultiLine").
bool MShowEditTextMultiLine(MControl& parent, const MStringT<60>& caption, MStringT<60>& text, char showCancel = 1,
                            const MCharFilter::Interface& filter = MCharFilter::All, char password = 0);
// [main-thread] Mode 2 ("EditDialogWithInfo"): the information field is captioned
// infoCaption and shows info; on "Ok" text and info receive both fields' texts and the
// result is true; otherwise both stay and the result is false.
bool MShowEditTextAndInfo(MControl& parent, const MStringT<60>& caption, MStringT<60>& text,
                          const MStringT<60>& infoCaption, MStringT<60>& info, char showCancel = 1,
                          const MCharFilter::Interface& filter = MCharFilter::All, char password = 0);
// [main-thread] The non-blocking form: a new dialog "EditDialog", shown (modal, without a
// loop of its own), whose "Ok" delivers the field's text to handler once. The caller owns
// and deletes the dialog; null without a window system.
MEditTextDialog* MShowEditText(MControl& parent, const MStringT<60>& caption, const MStringT<60>& text,
                               const MStringHandler& handler, char showCancel = 1,
                               const MCharFilter::Interface& filter = MCharFilter::All, char password = 0);
