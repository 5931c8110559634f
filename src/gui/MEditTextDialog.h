#pragma once
// MEditTextDialog: the modal text-entry window that value controls open for typing a
// value ("ValueByText", titled "Enter new value"). It holds one single-line edit field with
// the value's text and a client control below it. A value's CustomizeTextEditor may add
// pages to the client control; the dialog owns and destroys them with its tree. Pages give
// their result only by writing text into the edit field.
//
// What is here so far: the window, its edit field and its client control. Placing, showing
// and the modal run come with the dialogs.
//
// Threads: [main-thread] throughout.
#include "gui/MControl.h"
#include "gui/MEdit.h"

class MEditTextDialog : public MControl {
 public:
  // A dialog below parent (null: a window of its own) whose edit field shows text.
  explicit MEditTextDialog(MControl* parent = nullptr, const MStringT<60>& text = MStringT<60>());
  MEditTextDialog(const MEditTextDialog&) = delete;
  MEditTextDialog& operator=(const MEditTextDialog&) = delete;
  ~MEditTextDialog() override = default;

  // The control pages are added to (owned by the dialog's tree).
  MControl& GetClientControl() const { return *m_Client; }
  // The edit field (owned by the dialog's tree).
  MEdit& GetEdit() const { return *m_Edit; }
  // Whether the dialog's window went through its first initialisation: pages made later
  // initialise themselves at once.
  bool IsInitialized() const;

 private:
  MEdit* m_Edit;
  MControl* m_Client;
};
