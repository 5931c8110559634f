#pragma once
// MDirectoryEdit: an edit for a folder path under a root folder, with a "select" button
// (the "search" icon) at its right edge that lets the user pick the folder in a directory
// dialog. It shows the path relative to its root; GetSelectedPath gives the full path
// again. A folder chosen with "Ok" is written into the field and announced as a change;
// "Cancel" changes nothing. Both the field and the button take their help from the
// directory edit's owner chain.
//
// Threads: [main-thread] throughout.
#include "gui/widgets/MButton.h"
#include "gui/widgets/MEdit.h"

class MDirectoryEdit : public MEdit {
 public:
  MDirectoryEdit(MControl* parent, const MStringT<60>& name, const MStringT<60>& root);

  const MStringT<60>& GetRootPath() const { return m_Root; }
  // The root joined with the text shown (MPathFormat<0>::AppendPath: the root itself for an
  // empty text, the text itself for an empty root); a text starting with '/' is a whole
  // path of its own.
  MStringT<60> GetSelectedPath() const;
  // [main-thread] Shows path relative to the root; a path outside the root is shown whole.
  // No change is announced.
  void SetSelectedPath(const MStringT<60>& path);

  // [main-thread] The select button: a directory dialog "Select path" under the edit's id
  // and root, opened at the field's folder whatever the dialog's stored state says; on
  // "Ok" the chosen folder goes into the field and the change is queued.
  void OnSelectClick(MOnNotifyParams& params);
  // The edit's state, then the change at once, so that the owner takes the restored folder.
  void LoadState(MXmlItem& item) override;

  MButton* m_SelectButton = nullptr;  // "select"

 private:
  void ClickSelect(MOnClickParams& params) { OnSelectClick(params); }

  MStringT<60> m_Root;
};
