#pragma once
// MEditTextDialog: the modal text-entry window that value controls open for typing a
// value. A value's CustomizeTextEditor may add panels to it; panels are controls whose
// parent is the dialog's content, so the dialog owns and destroys them. The window itself
// comes with the dialogs; values only name it.
class MEditTextDialog {
 public:
  MEditTextDialog() = default;
  MEditTextDialog(const MEditTextDialog&) = delete;
  MEditTextDialog& operator=(const MEditTextDialog&) = delete;
  virtual ~MEditTextDialog() = default;
};
