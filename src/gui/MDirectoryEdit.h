#pragma once
// MDirectoryEdit: an edit for a folder path under a root folder. It shows the path
// relative to its root; GetSelectedPath gives the full path again.
//
// Threads: [main-thread] throughout.
#include "gui/MEdit.h"

class MDirectoryEdit : public MEdit {
 public:
  MDirectoryEdit(MControl* parent, const MStringT<60>& name, const MStringT<60>& root) : MEdit(parent, name), m_Root(root) {}

  const MStringT<60>& GetRootPath() const { return m_Root; }
  // The root joined with the text shown (MPathFormat<0>::AppendPath: the root itself for an
  // empty text, the text itself for an empty root); a text starting with '/' is a whole
  // path of its own.
  MStringT<60> GetSelectedPath() const;
  // [main-thread] Shows path relative to the root; a path outside the root is shown whole.
  // No change is announced.
  void SetSelectedPath(const MStringT<60>& path);

 private:
  MStringT<60> m_Root;
};
