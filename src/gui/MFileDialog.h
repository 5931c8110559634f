#pragma once
// File dialogs: the system's own open and save panels, and the framework's file dialog.
//
// The framework's dialog keeps its settings (the name its window state is stored under,
// save or open, caption, filter, start folder, options) and runs modally. Its own window
// with the folder tree and the file list is not built yet: until it is, DoModal asks the
// system's panel and splits the answer into the current folder (GetPath) and the file name
// (GetFileName), so callers already work as they will with the window. The custom panel
// (GetCustomPanel) exists already, so that callers build their extra controls where the
// window will show them; the system's panel cannot show them, so they keep the values the
// caller gave them.
#include <memory>

#include "kernel/MSet.h"
#include "kernel/MString.h"

class MAudioBuffer;
class MControl;
class MFileFilter;

class MFileDialog {
 public:
  // [main-thread] Runs the system's save panel (save non-zero) or open panel (one existing
  // file, no folders) modally under title and returns the chosen path, or "" when the
  // user cancels. The panel offers every file: parent and filter are not used.
  static MStringT<60> ShowSystemFileDialog(MControl& parent, char save, const MStringT<60>& title, MFileFilter& filter);

  // [main-thread] Asks for an audio file (the audio file filter) in a dialog over owner
  // titled caption, its state kept under "File_" + stateName, starting in root, and loads
  // the chosen file into buffer, whose file path it becomes (and *path's, when path is not
  // null). False when the user cancels, or when the file cannot be loaded: the failure is
  // then shown in an error box over owner and buffer is left empty.
  static bool BrowseForAudioFile(MControl& owner, MAudioBuffer& buffer, const MStringT<60>& caption,
                                 const MStringT<60>& stateName, MStringT<60>* path, const MStringT<60>& root);

  // The dialog over parent (borrowed, like filter; both outlive the dialog); its state is
  // kept under "File_" + stateName; path is the folder it starts in.
  MFileDialog(MControl& parent, const MStringT<60>& stateName, char save, const MStringT<60>& caption,
              const MFileFilter& filter, const MStringT<60>& path, MSet<short> options);
  // Deletes the custom panel with the controls the caller put on it.
  ~MFileDialog();
  MFileDialog(const MFileDialog&) = delete;
  MFileDialog& operator=(const MFileDialog&) = delete;

  // [main-thread] 1 when the user chose a file (Ok), 0 when the dialog was cancelled.
  int DoModal();
  // The chosen file's name; when the filter has exactly one extension and the name does
  // not end with it, "." and that extension are appended.
  MStringT<60> GetFileName() const;
  // The current folder (where the chosen file lies).
  const MStringT<60>& GetPath() const { return m_Path; }
  const MStringT<60>& GetStateName() const { return m_StateName; }
  const MStringT<60>& GetCaption() const { return m_Caption; }
  bool IsSave() const { return m_Save != 0; }
  MSet<short> GetOptions() const { return m_Options; }
  // The plain panel "custom" for the caller's own controls (an option, an information
  // field): made on first use, owned by the dialog, valid while it lives.
  MControl& GetCustomPanel();

 private:
  MControl& m_Parent;
  const MFileFilter& m_Filter;
  MStringT<60> m_StateName;
  MStringT<60> m_Caption;
  MStringT<60> m_Path;
  MStringT<60> m_FileName;
  MSet<short> m_Options;
  std::unique_ptr<MControl> m_Custom;
  char m_Save;
};
