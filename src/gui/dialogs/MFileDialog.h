#pragma once
// File dialogs: the system's own open and save panels, and the framework's file dialog.
//
// MFileDialog is the framework's modal window for choosing a file: a path row (the current
// folder relative to the root, with a Locate button), a file selector (folder tree and
// file list), in save mode a file-name row, a filter button when the filter offers several
// file types, the panel "custom" for the caller's own controls, and "Ok" and "Cancel".
// Open mode answers an existing file picked in the list; save mode the name typed or
// picked, after asking before an existing file is rewritten. DoModal returns 1 (ok) when a
// file was confirmed, 2 (cancel) for "Cancel", Escape or the close box; the answer is then
// GetPath() joined with GetFileName() (GetFullPath).
//
// Each dialog has an identifier: its window state ("Window_File_<id>.winstate") keeps the
// folder, the file name, the filter choice, the selector's and the custom panel's state and
// the window's placement, written only when the dialog was confirmed, so dialogs of one
// identifier share them. A root of "" or "/" can be moved with the tree's root buttons and
// is kept as well.
//
// Where a host supplies its own file panel (the platform's panel hook), DoModal asks that
// panel instead and splits its answer into folder and name; the same happens when no
// window can be shown (no window system, or a parent outside a GUI module), where the
// panel without a hook answers "cancel".
//
// Threads: [main-thread] throughout.
#include <memory>

#include "gui/core/MControl.h"
#include "gui/dialogs/MFileSelector.h"
#include "kernel/MPathFormat.h"
#include "kernel/MSet.h"
#include "kernel/MString.h"

class MAudioBuffer;
class MButton;
class MEdit;
class MMenu;

class MFileDialog : public MWindow {
 public:
  // [main-thread] Runs the system's save panel (save non-zero) or open panel (one existing
  // file, no folders) modally under title and returns the chosen path, or "" when the
  // user cancels. The panel offers every file: parent and filter are not used.
  static MStringT<60> ShowSystemFileDialog(MControl& parent, char save, const MStringT<60>& title, MFileFilter& filter);

  // [main-thread] Asks for an audio file (the audio file filter) in an open dialog over
  // owner titled caption ("Load audio file" when empty), its state kept under "File_" + id
  // ("LoadAudio" when empty), rooted at root, and loads the chosen file into buffer, whose
  // file path it becomes (and *path's, when path is not null). False when the user cancels,
  // or when the file cannot be loaded: "Error loading file "<path>"." is then shown in an
  // error box over owner and buffer is left empty.
  static bool BrowseForAudioFile(MControl& owner, MAudioBuffer& buffer, const MStringT<60>& caption,
                                 const MStringT<60>& id, MStringT<60>* path, const MStringT<60>& root);

  // The dialog over parent (borrowed, like filter; both outlive the dialog), titled
  // caption, its control id "File_" + id; rootPath is the selector's root, options its
  // option bits (MFileSelector) as a set of bit numbers. Built, not shown.
  MFileDialog(MControl& parent, const MStringT<60>& id, char save, const MStringT<60>& caption,
              const MFileFilter& filter, const MStringT<60>& rootPath, MSet<short> options);
  ~MFileDialog() override;
  MFileDialog(const MFileDialog&) = delete;
  MFileDialog& operator=(const MFileDialog&) = delete;

  // [main-thread] 1 when the user confirmed a file, 2 when the dialog was cancelled.
  MModalValue::Enum DoModal() override;
  // Open mode: the selected entry's name (empty for none). Save mode: the file-name field's
  // text, with "." and the single extension appended when the type in use lists exactly
  // one non-empty extension (the text is not examined: "take.csv" gives "take.csv.csv").
  MStringT<60> GetFileName() const;
  // The current folder: the tree's selected folder, or its root when none is selected.
  MStringT<60> GetPath() const;
  // GetPath() joined with GetFileName().
  MStringT<60> GetFullPath() const;
  // The selected folder relative to the root; empty when none is selected.
  MStringT<60> GetSubPath() const;
  // The list entry called name becomes the only selection; in save mode the field shows
  // name without the single extension, all selected. Unless keep is set, the stored name
  // and selector state still apply when the state is loaded.
  void SetFileName(MStringT<60> name, char keep);
  // Selects the folder subPath below the root when it is accessible (else nothing
  // changes) and shows it in the path field. Unless keep is set, the stored folder still
  // applies when the state is loaded.
  void SetSubPath(const MStringT<60>& subPath, char keep);
  void FillPath();
  void FillFileName();
  // "<description> (<ext>;<ext>)", the description alone for a type without extensions;
  // empty without a filter or for an index outside it.
  MStringT<60> GetFilterString(int index) const;
  // Puts the type at the filter index into use.
  void SetupFilter();
  // [main-thread] Ends the dialog with value; an ok in save mode over an existing file
  // first asks whether to rewrite it ("No", the default, keeps the dialog open).
  void EndModal(MModalValue::Enum value);

  bool SaveState(MXmlItem& item) override;
  void LoadState(MXmlItem& item) override;

  // The plain panel "custom" for the caller's own controls (an option, an information
  // field), owned by the dialog's tree; its controls' state is kept with the dialog's.
  MControl& GetCustomPanel() { return *m_Custom; }
  MFileSelector& GetSelector() { return *m_Selector; }
  bool IsSave() const { return (m_DialogFlags & kSave) != 0; }
  int GetFilterIndex() const { return m_FilterIndex; }

  // Handlers.
  void OnChangeDir(MOnNotifyParams&);
  void OnShowInExplorer(MOnNotifyParams&);
  void OnPathChange(MOnNotifyParams&) { FillPath(); }
  void OnFileClick(MOnNotifyParams&);
  void OnFileDblClick(MOnNotifyParams&);
  void OnFilterButton(MOnNotifyParams&);
  void OnFilterButtonHandler(MOnNotifyParams&);
  void OnOkClick(MOnNotifyParams&);

  static constexpr unsigned char kSave = 1;
  static constexpr unsigned char kAskOverwrite = 2;

  MEdit* m_PathEdit = nullptr;
  MFileSelector* m_Selector = nullptr;
  MEdit* m_FileNameEdit = nullptr;  // null in open mode
  MButton* m_FilterButton = nullptr;  // null unless the filter has several types
  MContainer* m_Custom = nullptr;
  MMenu* m_FilterMenu = nullptr;  // owned; the last one built
  const MFileFilter* m_Filter = nullptr;
  int m_FilterIndex = 0;
  std::unique_ptr<MFileFilter> m_CurrentFilter;
  unsigned char m_DialogFlags = 0;
  MButton* m_OkButton = nullptr;
  MButton* m_CancelButton = nullptr;
  // Queued when a file entry is double-clicked.
  MEvent<MOnNotifyParams> m_OnFileChosen;

 private:
  void Init(char save, const MStringT<60>& rootPath, const MFileFilter* filter, MSet<short> options);
  // The single extension of the type in use, empty when it lists none or several.
  MStringT<60> GetSingleExtension() const;
  bool HasSeveralTypes() const { return m_Filter && m_Filter->GetTypeCount() > 1; }
  void ClickFilter(MOnClickParams& params) { OnFilterButton(params); }
  void ClickOk(MOnClickParams& params) { OnOkClick(params); }
  void ClickLocate(MOnClickParams& params) { OnShowInExplorer(params); }

  MControl& m_Parent;
  MStringT<60> m_Caption;
  // The answer of the system's panel, when it answered instead of the window.
  bool m_SystemAnswered = false;
  MStringT<60> m_SystemPath;
  MStringT<60> m_SystemName;
};
