#pragma once
// File dialogs. For now the system's own open and save panels; the framework's file dialog
// window joins this class later.
#include "kernel/MString.h"

class MControl;
class MFileFilter;

class MFileDialog {
 public:
  // [main-thread] Runs the system's save panel (save non-zero) or open panel (one existing
  // file, no folders) modally under title and returns the chosen path, or "" when the
  // user cancels. The panel offers every file: parent and filter are not used.
  static MStringT<60> ShowSystemFileDialog(MControl& parent, char save, const MStringT<60>& title, MFileFilter& filter);
};
