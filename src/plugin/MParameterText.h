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
// Threads: the host may set and read the value (SetParameterEdited, GetParameterEdited)
// from its threads while the editor side reads the list on the main thread, so the file
// list, the current index and the cached path are used under the parameter's own lock.
// Text changes, drops, favourites and Store run on the main thread.
#include <cstdint>
#include <vector>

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
  int AcceptFiles(const MStringList& files);
  // [main-thread] The favourites menu: loads the file of the plug-in's module, lets choose
  // run the menu over the rows (it returns the chosen row, negative for none), then applies
  // the choice: an entry sets custom path and text; "Create new favorite" stores the text;
  // "Delete this favorite" removes the current entry. An MException on the way is shown
  // (MShowMessageBox) and leaves the parameter as it was.
  using MenuRunner = int (*)(const MStringList& rows, void* context);
  void OnFileFavorites(MenuRunner choose, void* context);
  // Where the favourites live: "FavoriteDirectories.xml" in the module's per-user folder;
  // MException without a plug-in module.
  MStringT<60> GetFavoritesPath() const;

  bool IsFileMode() const { return (m_Mode & kFilePath) != 0; }
  bool IsDirectoryMode() const { return (m_Mode & kDirectoryPath) != 0; }
  // [any-thread] The text, read and written under the lock (the host may change it through
  // SetParameterEdited meanwhile).
  MStringT<60> GetText();
  void SetText(const MStringT<60>& text);
  // Under the lock: the files of the current folder, and the current file's position.
  MStringList GetFileList();
  int GetCurrentIndex();

  // The value; outside set-up, use GetText and SetText.
  MStringT<60> m_Text;
  uint8_t m_Mode = 0;
  // Set by the owner: what a file-mode text is relative to.
  MStringT<60> m_BaseFolder;
  bool m_CustomPath = false;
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
