#pragma once
// MCustomPresetEditor: the small window that manages the custom presets of one preset
// identifier. With preset folders enabled (the definition's "presetfolders", on when
// absent) it lists the folders directly below the identifier's preset folder ("Root" the
// preset folder itself; those of partial presets, "@...", left out) and the presets directly
// in the selected folder; otherwise only the presets of the preset folder. Its buttons load
// the selected preset (also a double click on its row), save the current settings as a new
// preset, overwrite or delete the selected preset after asking, and make new folders.
//
// Names typed for a new preset or folder must be one path element: "", ".", "..", and
// names holding "/", "\" or NUL are refused with "Invalid name." and touch no file.
// Every file failure is shown in an error box over the window; the lists are refreshed.
//
// Threads: [main-thread] throughout.
#include "gui/core/MControl.h"
#include "gui/lists/MListBoxItems.h"
#include "gui/widgets/MButton.h"
#include "kernel/MEvent.h"
#include "kernel/MString.h"
#include "plugin/MAudioPlugin.h"

class MCustomPresetEditor : public MWindow {
 public:
  using List = MListBoxT<MListBoxStringList>;

  // Builds the window of id over owner's window (not shown yet). The preset folder's
  // failures ("Unknown preset ID.", "Could not create path ...") propagate.
  MCustomPresetEditor(MControl& owner, MAudioPlugin& plugin, const MStringT<60>& id);
  ~MCustomPresetEditor() override;

  // Refills the folder list and selects the current folder's row (without notifying).
  void ActualiseFolderList();
  // Refills the preset list for the selected folder and selects the current preset's row.
  void ActualisePresetList();

  void OnChangeFolder(MOnNotifyParams& params);
  void OnNewFolder(MOnNotifyParams& params);
  void OnLoadPreset(MOnNotifyParams& params);
  void OnNewPreset(MOnNotifyParams& params);
  void OnReplacePreset(MOnNotifyParams& params);
  void OnDeletePreset(MOnNotifyParams& params);

  // The folder relative to the presets root that the lists show (empty: the root).
  MStringT<60> GetSelectedFolder();

  // True for a name that is a single path element a file may carry.
  static bool IsValidName(const MStringT<60>& name);

  MAudioPlugin* m_Plugin;  // borrowed
  MStringT<60> m_PresetID;
  MStringT<60> m_PresetsRoot;
  bool m_FoldersEnabled = true;
  List* m_FolderList = nullptr;  // child; null without folders
  List* m_PresetList = nullptr;  // child
  MStringList m_FolderNames;
  MStringList m_PresetNames;
  MButton* m_NewFolderButton = nullptr;
  MButton* m_LoadButton = nullptr;
  MButton* m_NewButton = nullptr;
  MButton* m_ReplaceButton = nullptr;
  MButton* m_DeleteButton = nullptr;

 private:
  // The buttons' clicks, handled as the notifications above.
  void ClickNewFolder(MOnClickParams& params) { OnNewFolder(params); }
  void ClickLoadPreset(MOnClickParams& params) { OnLoadPreset(params); }
  void ClickNewPreset(MOnClickParams& params) { OnNewPreset(params); }
  void ClickReplacePreset(MOnClickParams& params) { OnReplacePreset(params); }
  void ClickDeletePreset(MOnClickParams& params) { OnDeletePreset(params); }
  MStringT<60>& CurrentFolder();
  MStringT<60>& CurrentName();
  void ShowFailure(const class MException& failure);
};
