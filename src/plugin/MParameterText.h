#pragma once
// MParameterText: a parameter whose value is a piece of text: free text (an expression, a
// caption), a folder path, or a file path. A file-path parameter also has a number for the
// host and the modulation system: the position of its file among the files of its folder,
// scaled to 0..1, so automating it steps through the folder.
//
// File mode: the text is relative to the base folder the owner sets, or an absolute path
// when custom path is on. Full path = (base folder, or "/" with custom path) joined with
// the text and normalised. The file list holds the names of the files in the full path's
// folder that pass the filter, in natural order ("kick2" before "kick10"); it is built
// again only when the full path changes, so files added to the folder later show up after
// the next change of path.
//
// MFavoriteDirectories: the favourite locations of file selectors, kept in the per-user
// file "FavoriteDirectories.xml": root "FavoriteDirectories", one "Dir" child per entry with
// "Path" (or, without it, the element's own text) and "Global" (custom path, 0 when
// missing). Written as uncompressed UTF-8 XML text.
//
// Stored form: the text under "#" + identifier, always written (a missing attribute reads
// as an empty text); in file mode "#" + identifier + "CustomPath" = true only while custom
// path is on (missing: off).
//
// Editors (CreateParameterEditorNoLabel): free text gets a ParameterEditCustomEdit, a
// folder path a ParameterEditCustomDirectoryEdit rooted at "/", a file path a
// ParameterEditCustomFileSelector over the base folder, with a "Custom path" check box, a
// "Favourites" button and drops of files. The editor's changes set the text through the
// OnChange handlers; a change of the text from elsewhere (a preset, a host step) reaches
// the editor through the parameter's deferred actualise event (OnChangeUpdateEditorHandler).
// The parameter must outlive its editor; an editor destroyed first forgets itself in the
// parameter.
//
// Threads: the host may set and read the value (SetParameterEdited, GetParameterEdited)
// from its threads while the editor side reads the list on the main thread, so the file
// list, the current index and the cached path are used under the parameter's own lock.
// Text changes, drops, favourites, editors and Store run on the main thread.
#include <cstdint>
#include <vector>

#include "gui/dialogs/MFileSelector.h"
#include "gui/widgets/MDirectoryEdit.h"
#include "gui/widgets/MEdit.h"
#include "io/MXmlItem.h"
#include "kernel/MLock.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringList.h"
#include "params/MParameter.h"

class MFavoriteDirectories {
 public:
  struct Entry {
    MStringT<60> m_Path;
    bool m_Global = false;
  };

  // [main-thread] Loads the file at path; a file that cannot be loaded gives no entries.
  explicit MFavoriteDirectories(const MStringT<60>& path);

  int GetCount() const { return static_cast<int>(m_Entries.size()); }
  const Entry& GetEntry(int index) const { return m_Entries[index]; }
  // The last entry whose path equals text (ignoring case and diacritics); -1 when none.
  int FindCurrent(const MStringT<60>& text) const;
  // The menu rows: one per entry (its path, "default" for an empty one), an empty row for
  // the separator, then "Delete this favorite" when current >= 0, else "Create new favorite".
  MStringList GetMenuRows(int current) const;

  // Appends an entry and writes the file; MException when it cannot be written.
  void Add(const MStringT<60>& path, bool global);
  // Removes the entry at index (every "Dir" child is put back in order without it) and
  // writes the file; MException when it cannot be written.
  void Remove(int index);

  MXmlItem m_Tree{MStringT<60>("FavoriteDirectories")};

 private:
  void Save() const;
  void ReadEntries();

  MStringT<60> m_Path;
  std::vector<Entry> m_Entries;
};

class MParameterText : public MParameterWithGUI {
 public:
  enum Mode : uint8_t {
    kDirectoryPath = 0x1,
    kFilePath = 0x2,
    kCaptionEdit = 0x4,  // set by the owner; only the free-text editor reads it
  };

  MParameterText() = default;

  // [main-thread] Registration: Initialize; discrete; the generic handling of editor changes
  // off (the text's own handlers take over); unlisted (no host automation) unless the mode
  // is the file path. text = defaultText; mode 0 free text, 1 folder path, 2 file path;
  // custom path off; filter borrowed (null: every file).
  void SetT(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier, const MStringT<4>& help,
            const MStringT<60>& defaultText, int mode, const MFileFilterBase* filter);

  int GetParameterType() override { return 6; }
  // [any-thread] File mode: selects the file at round((count - 1) × ratio) of the list;
  // true when the text changed; the actualise event is queued in every case. Other modes:
  // false, nothing changes.
  bool SetParameterEdited(double ratio) override;
  // [any-thread] File mode: current index / (count - 1), 0 with fewer than two files.
  // Other modes 0.
  double GetParameterEdited() override;
  double GetParameterProcessing() override { return GetParameterEdited(); }
  // The text's file name without folder and extension (every mode).
  MStringT<60> GetParameterValueText() override;
  // File mode: the name without extension of the file at that position, "Undefined" when
  // the folder holds no file. Other modes: empty.
  MStringT<60> GetParameterValueTextFrom01(double ratio) override;
  void Store(MXmlStore& store, char force) override;

  // [any-thread] Builds the file list again when the full path changed (file mode only).
  void UpdateFileList();
  // [any-thread] The base folder (or "/" with custom path) joined with the text, normalised.
  MStringT<60> GetFullPath() const;

  // [main-thread] What the editors' change handlers do with the text they hold: take it and
  // announce the change (the processing side follows at once, the edited event fires, and in
  // file mode the actualise event is queued).
  void SetTextFromEditor(const MStringT<60>& text);
  // [main-thread] Files dropped on the file selector: the first one, when it exists and the
  // filter takes it, becomes the text: relative to the base folder when it lies inside it
  // (custom path off), else its full path (custom path on). Others are ignored. Returns 0.
  int AcceptFiles(const MStringList& files) {
    TakeDroppedFile(files);
    return 0;
  }
  // [main-thread] As AcceptFiles; true when the file was taken.
  bool TakeDroppedFile(const MStringList& files);
  // [main-thread] The favourites menu: loads the file of the plug-in's module, lets choose
  // run the menu over the rows (it returns the chosen row, negative for none; the empty row
  // is the separator), then applies the choice: an entry sets custom path and text;
  // "Create new favorite" stores the text; "Delete this favorite" removes the current
  // entry. An MException on the way is shown (MShowError over the editor, MShowMessageBox
  // without one) and leaves the parameter as it was. True when an entry was applied.
  using MenuRunner = int (*)(const MStringList& rows, void* context);
  bool OnFileFavorites(MenuRunner choose, void* context);

  // [main-thread] Creates the editor of the mode as a child of parent and remembers it (see
  // the top). kind becomes kFileSelector for a file path, kOwnCaption for a free text with
  // the caption-edit bit, else what the parameter's kEditorFlag100 says (kLabelled when
  // set). Returns the editor; null for the caption edit, which shows the name itself and
  // becomes parent's client layout. label is left alone: the caller makes the label.
  MControl* CreateParameterEditorNoLabel(MControl& parent, MControl*& label, MParameterControlType::Enum* kind) override;
  // [main-thread] Editor changes: the file selector's sub-folder joined with its selected
  // file (the sub-folder alone without one), the directory edit's path, the edit's text.
  void OnChangeFilePath(MOnNotifyParams& params);
  void OnChangeDirectoryPath(MOnNotifyParams& params);
  void OnChangeNormal(MOnNotifyParams& params);
  // [main-thread] The text changed elsewhere: the editor shows it (the file selector is
  // initialised again).
  void OnChangeUpdateEditorHandler(MOnNotifyParams& params);
  // Where the favourites live: "FavoriteDirectories.xml" in the module's per-user folder;
  // MException without a plug-in module.
  MStringT<60> GetFavoritesPath() const;

  bool IsFileMode() const { return (m_Mode & kFilePath) != 0; }
  bool IsDirectoryMode() const { return (m_Mode & kDirectoryPath) != 0; }
  // [any-thread] The text, read and written under the lock (the host may change it through
  // SetParameterEdited meanwhile).
  MStringT<60> GetText();
  void SetText(const MStringT<60>& text);
  // [any-thread, lock-free] Copies the text into out unless another thread holds the lock
  // (false then, out unchanged): the audio thread's way to the text.
  bool TryGetText(MStringT<60>& out);
  // Under the lock: the files of the current folder, and the current file's position.
  MStringList GetFileList();
  int GetCurrentIndex();

  // The value; outside set-up, use GetText and SetText.
  MStringT<60> m_Text;
  uint8_t m_Mode = 0;
  // Set by the owner: what a file-mode text is relative to.
  MStringT<60> m_BaseFolder;
  // 0 or 1 (an integer, so the editor's check box can be bound to it).
  int32_t m_CustomPath = 0;
  // Borrowed; null: every file.
  const MFileFilterBase* m_Filter = nullptr;
  int32_t m_MinimumRows = 8;
  // 0: the editor's own width.
  int32_t m_EditorWidth = 0;

 private:
  // [any-thread] UpdateFileList with the lock held.
  void UpdateFileListLocked();
  // The text's folder part ("" for a bare name).
  MStringT<60> GetTextFolder() const;

  mutable MLock m_Lock;
  MStringT<60> m_CachedFullPath;
  MStringList m_FileList;
  int32_t m_CurrentIndex = -1;
};

// The free-text editor: an edit showing the parameter's text.
class ParameterEditCustomEdit : public MEdit {
 public:
  ParameterEditCustomEdit(MControl* parent, MParameterText& parameter);
  ~ParameterEditCustomEdit() override;
  // Shows the parameter's text.
  void InitializeControl() override;

  // Borrowed: the parameter outlives its editor.
  MParameterText& m_Parameter;
};

// The folder-path editor: a directory edit rooted at "/" showing the text relative to it.
class ParameterEditCustomDirectoryEdit : public MDirectoryEdit {
 public:
  ParameterEditCustomDirectoryEdit(MControl* parent, MParameterText& parameter);
  ~ParameterEditCustomDirectoryEdit() override;
  void InitializeControl() override;

  MParameterText& m_Parameter;
};

// The file-path editor: a file selector 400 wide over the base folder and the filter,
// taking dropped files, with a bottom layout (moved before the selector's other layouts)
// holding the "CustomPath" check box bound to the custom-path flag and the "Favourites"
// button.
class ParameterEditCustomFileSelector : public MFileSelector {
 public:
  static constexpr int32_t kOptions = 56;

  ParameterEditCustomFileSelector(MControl* parent, MParameterText& parameter);
  ~ParameterEditCustomFileSelector() override;
  // Root "/" with custom path, else the base folder; a text naming a folder under the root
  // opens it with no file selected, any other text is selected as a file; then the listing.
  void InitializeControl() override;
  // [main-thread] A drop: the parameter takes the first file (or refuses it); when taken,
  // the selector shows it. Returns 0.
  int AcceptFiles(MStringList& files) override;
  // [main-thread] The check box flipped custom path: the selector lists under the new root
  // and its change runs at once, so the text follows the selection there.
  void OnCustomPathChange(MOnNotifyParams& params);
  // [main-thread] The "Favourites" button: the menu "FavoriteDirectoriesMenu" over the
  // selector; a chosen entry is shown at once.
  void OnFileFavorites(MOnNotifyParams& params);

  MParameterText& m_Parameter;
  // The state of the "CustomPath" box: the parameter's custom-path switch, written back
  // when the user changes it.
  char m_CustomPathCell = 0;
};
