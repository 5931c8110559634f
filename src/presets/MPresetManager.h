#pragma once
// MPresetManager: the preset database of one presettable object, its target. The whole
// database is one MXmlItem tree in memory, read from one file per database name and read
// again only when the file's size or modification time changed; new presets are packed
// into compressed values, and every change is written back at once (SaveXML).
//
// The database file: binary XML (XML text is read as well) whose root is named after the
// database followed by "presets". Below it "Directory" items (attribute "Name", any depth)
// and "preset" items. A packed preset has no children: "name", "info" (only when not
// empty), "compressed" = 1, "Favourite" = 1 and "ExchangeIndex" = 0 when it had them, and
// as value the zlib-compressed binary XML of the whole item as it stood before packing.
// Unpacked presets (older files, imports) hold their content directly. Shared attributes
// ("SharedAttribute0" ... "SharedAttribute99", contiguous from 0) on a preset or its folder
// are added to its content when it loads. Folders "Randomizer" and "Randomizer Multi" under
// the root are left out of preset lists; "ONLINE EXCHANGE" under the root is kept flat.
//
// Files: "<name>.presets" in the firm's user data folder (or the explicit path); when it is
// missing, the previous form "<name>presets.xml" there, then "<name>.presets" in the global
// data folder, are read; writes always go to the current file's place. A current file
// that exists but cannot be read is kept, beside its replacement, as "<file>.unreadable"
// before the database is first written over it.
//
// Identity of a preset: the names of its folders below the root, each followed by "~",
// then its own name; a nameless preset is "~" and its position in the list at hand.
//
// MPresetManagerState: the current-preset record, two texts: the identifier in the preset
// database (its last part after "~" is the preset's name) and the name shown. Stored form:
// "CurrentPresetID" only when the identifier is not empty; the name is never written, and
// read from "CurrentPresetName" when present, else taken from the identifier.
//
// Threads: [main-thread] throughout; nothing is locked. Two processes that share a file meet
// only through the size-and-time test of LoadXML.
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MDateTime.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MContent.h"
#include "kernel/MString.h"

class MControl;
class MParameter;
class MPresetBase;

class MPresetManagerState {
 public:
  void Store(MXmlStore& store);

  MStringT<60> m_Name;
  MStringT<60> m_Identifier;
};

class MPresetManager : public MEventTarget {
 public:
  MPresetManager();
  MPresetManager(const MPresetManager&) = delete;
  MPresetManager& operator=(const MPresetManager&) = delete;
  ~MPresetManager() override;

  // Binds the manager to its target and owner control (both borrowed; owner may be null)
  // every time. A name or a path other than the stored ones (compared ignoring case and
  // diacritics) drops the database tree and closes the preset window; nothing is read.
  void Initialize(MPresetBase& target, const MStringT<60>& name, MControl* owner, const MStringT<60>& path);
  // Whether the manager has a database at all (a name or an explicit path).
  bool HasDatabase() const { return !m_Name.IsEmpty() || !m_Path.IsEmpty(); }

  // ---- Files ---------------------------------------------------------------------------

  // The explicit path's file name, else "<name>.presets".
  MStringT<60> GetPresetFileName() const;
  // The explicit path, else the file name in the user data root (global: the global one).
  MStringT<60> GetPresetFilePath(char global) const;
  // "<name>presets.xml".
  MStringT<60> GetPresetFileNamePrev() const;
  // Empty with an explicit path, else the previous file name in the user data root.
  MStringT<60> GetPresetFilePathPrev() const;

  // Makes the tree current with the file: reads it unless the tree is loaded and the
  // file's size and time are those recorded; packs what it read and writes a changed tree
  // back at once. A missing current file falls back to the previous and the global file
  // (not written back here). A current file that cannot be read leaves the tree as the
  // read left it. The root carries the preset mark afterwards.
  void LoadXML();
  // Reads the current file unconditionally, without fallbacks; read and write errors are
  // swallowed (the tree keeps what the read left).
  void LoadXMLForced();
  // Records the size and modification time of the file at the file path (errors leave
  // what they did not reach).
  void UpdateXMLTime();
  // The write protocol that ends every change of the database: Compress, the tree written
  // as binary XML to the file path of the last read (the current file when none was read
  // yet; XML text while MXmlItem::DisableMBX is on), then UpdateXMLTime. Nothing without a
  // database. Throws the MException of the write.
  void SaveXML();
  // Packs the tree in place: flattens "ONLINE EXCHANGE", packs every named unpacked preset,
  // deletes empty nameless presets. Returns the number of changes, or 0 as soon as it meets
  // a nameless preset with content (what it packed before stays packed).
  static int Compress(MXmlItem& root);

  // ---- Identity and lookup -----------------------------------------------------------------

  // Appends the presets below folder: its own in stored order, then those of its folders
  // sorted by name (ignoring case and diacritics, stable), depth first. skipSpecial leaves
  // out "Randomizer" and "Randomizer Multi" directly below folder.
  static void GetPresetList(MXmlItem& folder, MPointerList<MXmlItem, 0>& list, char skipSpecial);
  // The preset's identity; list serves nameless presets ("~<position>", "~-1" when absent).
  static MStringT<60> GetPresetID(MXmlItem& preset, MPointerList<MXmlItem, 0>& list);
  // The identity of a named preset: folder names below the root, each with "~", then the name.
  static MStringT<60> GetPresetIDBase(MXmlItem& preset, MChar separator = '~');
  // The list position of the preset that id designates, or -1. "~<number>" is a position
  // (digits beyond the int range saturate); otherwise folders are followed by name from
  // root and the first preset of the last part's name is taken.
  static int GetPresetIndexByID(MXmlItem& root, MPointerList<MXmlItem, 0>& list, MStringT<60> id);
  // The attribute identity: "name=value;" over the attributes except "ExchangeIndex", or
  // for a packed preset the text of its packed bytes. Throws MException "Cannot merge
  // presets without names." for a preset with children.
  static MStringT<60> GetPresetIDFromAttributes(MXmlItem& preset);
  // "name", else the attribute identity.
  static MStringT<60> GetPresetName(MXmlItem& preset);
  // Sets "ExchangeIndex" (a string) on the presets of a folder tree, those that have one
  // only with overwrite; returns how many it set.
  static int SetExchangeIndex(MXmlItem& folder, char overwrite, const MStringT<60>& value);
  // Copies "SharedAttribute0", "SharedAttribute1", ... from the preset, or else from its
  // folder, onto content, up to the first number found on neither.
  static void CopySharedAttributes(MXmlItem& preset, MXmlItem& content);

  // ---- Merging ----------------------------------------------------------------------------

  // Merges the direct "preset" and "Directory" children of source into destination (a
  // folder or the root), changed in place; source is only read and nothing is packed.
  // Presets match by GetPresetName, folders by "Name" (ignoring case and diacritics), each
  // against the destination as it stood before the call. mode 2 adds every source preset
  // as a copy; mode 1 replaces a match and adds the rest: a packed source (it has
  // "compressed") gives only its packed content and the match keeps its own attributes, an
  // unpacked one replaces the match whole. Matching folders merge recursively, the others
  // are copied whole. exchangeIndex >= 0 stamps "ExchangeIndex" on every added or replaced
  // preset (an int32 on direct ones, the decimal text inside copied folders); a negative
  // one leaves it alone. Returns the presets added or replaced, those inside copied folders
  // included. Throws "Cannot merge presets without names." for a nameless preset with
  // children on either side; the destination stays as far as it was merged.
  static int Merge(MXmlItem& destination, MXmlItem& source, int exchangeIndex, int mode);

  // ---- Loading -------------------------------------------------------------------------

  // Loads one preset into the target: a packed one unpacked with its shared attributes;
  // the item's tree carries the preset mark during the target's LoadPreset only. When the
  // target changed: OnPresetLoaded (the owner control as sender), then the owner control's
  // DetectMinimalSize and Initialize. 0 without a database or target, when the target did
  // not load or threw MException. An unreadable packed value throws its MException.
  char LoadPreset(MXmlItem& preset, MControl* control);
  // Loads a preset item into the target (LoadPreset, started from the owner control) and,
  // when it loaded, makes it the current, unmodified preset under identifier.
  bool LoadPreset(MXmlItem& item, const MStringT<60>& identifier);
  // The preset's full item in out: the unpacked content of a packed preset, else a copy.
  void LoadPresetXML(MXmlItem& preset, MXmlItem& out);

  // Writes the target into item as a preset named name (preset mark on the tree's root),
  // then sets "name" and "info" (kept, or empty); false without a target or when it refused.
  bool SavePreset(MXmlItem& item, const MStringT<60>& name, MControl& owner);

  // ---- Commands ---------------------------------------------------------------------------
  // Each does nothing (false) without a database; all but the clipboard read the file first.

  // Appends a new preset to the root and asks the target to save into it, proposing name
  // (empty: "Preset 1"); a refusal or Cancel takes the item out again and writes nothing,
  // otherwise the database is written. The current preset stays; no event. Throws the
  // MException of the write.
  void AddPreset(MControl& control, MStringT<60>& name);
  // Loads the preset step places from the current one in the list without the randomiser
  // folders, wrapping at both ends (no current preset: +1 the first). The state takes the
  // new identity and name only after the load (OnPresetLoaded handlers see the previous
  // one); the name is shown and an open preset window closed. False for an empty list.
  bool LoadNextPreset(MControl* control, int step);
  // Loads a preset drawn from the same list, drawing again (up to ten draws in all) while
  // the draw is the current preset; then as LoadNextPreset, and m_OnRandomPresetSelected
  // (sender the manager) fires before the window closes. False for an empty list.
  bool SelectRandomPreset(MControl* control);
  // Puts the target's full state (written without the preset mark, under the database
  // name) on the clipboard: one "$" Base64 line, or XML text while Alt is held over
  // control. False when the clipboard failed; other exceptions are reported as fatal.
  bool ClipboardCopy(MControl& control);
  // Hands the clipboard's tree to the target's LoadPreset; when it took it,
  // m_OnPresetLoaded and the owner's relayout. The current preset is not changed. False
  // for an empty clipboard or a refused or unreadable paste, without a message.
  bool ClipboardPaste(MControl& control);

  // ---- Randomiser and parameters ---------------------------------------------------------

  // Adds a managed parameter (borrowed: it outlives the manager).
  void AddParameter(MParameter& parameter) { m_Parameters.Add(&parameter); }
  int GetParameterCount() const { return m_Parameters.GetCount(); }

  // Gives the target a random mix of its presets: a base drawn from the candidates (the
  // "Randomizer" or "Randomizer Multi" folder, half of the time each when both exist, a
  // sub-folder of it picked by "Probability", else the whole database), more candidates
  // merged into it element by element ("Merge", "Iterations" on the list folder), then the
  // target's and the managed parameters' own randomising unless the sub-folder's
  // "AllowPostProcessing" is 0. The current preset is cleared; nothing is written.
  // m_OnRandomized fires in every case; m_OnPresetLoaded and the owner's relayout only
  // when the target took the mix (or there was nothing to mix: fewer than two
  // candidates). Returns the number of candidates (squared from "Randomizer Multi"), or 0
  // when the target refused the mix or threw MException.
  virtual int Randomize();

  // ---- Buttons, root menu and window ----------------------------------------------------------

  class MPresetManagerCaptionButton;
  // The preset window (a top-level control over the control it was opened from; defined
  // where the window is built).
  class MPresetWindow;
  // One folder of the window's tree, the tree control over them and the window's list of
  // presets (presets/MPresetTree.h, presets/MPresetWindow.h).
  class MPresetTree;
  class MPresetTreeControl;
  class PresetListBox;
  class Lister;

  // The caption-bar flag of the last button of a group the manager creates.
  static constexpr uint16_t kLastInGroup = 0x0400;
  // The identifiers (caption sort keys) of the manager's buttons.
  enum ButtonOrder : uint8_t {
    kOrderPresets = 156,
    kOrderPrevious = 157,
    kOrderNext = 158,
    kOrderRandomPreset = 159,
    kOrderClipboard = 165,
    kOrderRandomizer = 166,
  };

  // The preset caption buttons on control's caption bar, in this order: "Presets"
  // (identifier 156; with showName > 0 it shows the current preset's name, 100 to 320
  // units wide; a click opens the root menu when simpleMenu is set, else the preset
  // window, a Ctrl-click loads a random preset), then on request "Previous" and "Next"
  // (157, 158), and "Random" (159, loads a random preset). The last one carries
  // kLastInGroup. Returns the presets button (owned by control, like all of them).
  MPresetManagerCaptionButton* CreateCaptionButton(MControl& control, int showName, char simpleMenu, char random,
                                                   char prevNext);
  // "Copy" and "Paste" (both identifier 165; "Paste" last in its group) wired to the clipboard.
  void CreateCaptionButtonsCopyPaste(MControl& control);
  // The randomiser's button (identifier 166, last in its group): the text "Random" when
  // textFlag is set, else the "randomize" icon; wired to Randomize only with wireFlag
  // (otherwise its owner wires it). Owned by control.
  MCaptionButton* CreateCaptionButtonRandom(MControl& control, char textFlag, char wireFlag);
  // Shows the current preset's name (or the default caption) on the presets button and
  // enables the manager's buttons exactly when it has a database. Nothing without a presets
  // button or with the name display off; m_ShownName follows the name in every case.
  virtual void UpdatePresetName();
  // The root menu under control: the first 100 top-level presets, "Add", "Presets" and,
  // with withEdit, "Edit". A preset loads (the current preset stays), "Add" runs AddPreset.
  // Returns 1 when "Presets" was chosen, -1 for "Edit", else 0 (also without a database).
  char ShowRootMenu(MControl& control, char withEdit);
  // Opens the preset window over control (modally with modal or when control's window is
  // modal); when one is shown already, closes it instead.
  void ShowPresetWindow(MControl& control, char modal);

  // Click handlers: with MOnNotifyParams the sender is the clicked control (failures pass
  // to the caller); the caption buttons' clicks come with the button, whose owner is the
  // control, and their handlers show a failed command's MException in an error box over it.
  void OnSelectPreset(MOnNotifyParams& params);
  void OnSelectPreset(MOnItemParams<MCaptionButton*>& params);
  void OnSelectPresetSimple(MOnNotifyParams& params);
  void OnSelectPresetSimple(MOnItemParams<MCaptionButton*>& params);
  void OnLoadPreviousPreset(MOnNotifyParams& params);
  void OnLoadPreviousPreset(MOnItemParams<MCaptionButton*>& params);
  void OnLoadNextPreset(MOnNotifyParams& params);
  void OnLoadNextPreset(MOnItemParams<MCaptionButton*>& params);
  void OnSelectRandomPreset(MOnNotifyParams& params);
  void OnSelectRandomPreset(MOnItemParams<MCaptionButton*>& params);
  void OnClipboardCopy(MOnNotifyParams& params);
  void OnClipboardCopy(MOnItemParams<MCaptionButton*>& params);
  void OnClipboardPaste(MOnNotifyParams& params);
  void OnClipboardPaste(MOnItemParams<MCaptionButton*>& params);
  void OnRandomizeHandler(MOnNotifyParams& params);
  void OnRandomizeHandler(MOnItemParams<MCaptionButton*>& params);
  // The presets button goes: forgets it and empties the button list (the buttons stay).
  void OnPresetButtonDestroy(MOnNotifyParams& params);

  // Saves or loads the current-preset record on the store's item.
  virtual void Store(MXmlStore& store);

  // The database name; the file name and the root's name derive from it.
  MStringT<60> m_Name;
  // The database file's full path; when not empty it replaces the derived place.
  MStringT<60> m_Path;
  // Borrowed; null until Initialize.
  MPresetBase* m_Target = nullptr;
  // The control that hosts the preset buttons and is laid out again after a load; borrowed.
  MControl* m_Owner = nullptr;
  // The presets button shows the current preset's name instead of the default caption.
  bool m_ShowPresetName = true;
  // Fired at once after a preset was loaded into the target; sender the owner control.
  MEvent<MOnNotifyParams> m_OnPresetLoaded;
  // Fired at once after every Randomize, before m_OnPresetLoaded; sender the manager.
  MEvent<MOnNotifyParams> m_OnRandomized;
  // Fired at once after SelectRandomPreset loaded a preset; sender the manager.
  MEvent<MOnNotifyParams> m_OnRandomPresetSelected;
  MPresetManagerState m_State;
  // The record every preset operation updates; the manager's own.
  MPresetManagerState* m_CurrentState = &m_State;
  // The database tree.
  MXmlItem m_Database;
  // Where the tree was last read from (the current file, found once per database); every
  // write goes there.
  MStringT<60> m_FilePath;
  // The file's modification time and size after the last read or write (-1: not opened).
  MDateTime m_FileTime;
  long long m_FileSize = 0;
  // The open preset window; owned.
  MControl* m_Window = nullptr;
  // The presets button's caption when no preset is current.
  MStringT<60> m_DefaultCaption;
  // Borrowed (the caption bar owns them): the presets button, and every button the manager
  // made (the presets button first).
  MPresetManagerCaptionButton* m_PresetsButton = nullptr;
  MPointerList<MCaptionButton, 0> m_Buttons;
  // What the editor shows; UpdatePresetName sets it.
  MStringT<60> m_ShownName;
  // The settings were changed since the preset was loaded.
  bool m_Modified = false;
  // The current file exists but its last read failed: the next write keeps a copy first.
  bool m_FileUnreadable = false;

 private:
  // Reads path into the tree; on success packs it and, when packing changed it, writes it
  // back (a failed write-back is left for the next write). Throws the read's MException.
  void ReadFile(const MStringT<60>& path);
  void CloseWindow();
  // A caption button's click as the click of its owner control.
  static MOnNotifyParams OwnerClick(const MOnItemParams<MCaptionButton*>& params);
  // What the presets button shows: the current preset's name, else the default caption,
  // beside the "presets" icon.
  MContent PresetNameContent() const;
  // The current-preset record of list[index].
  static MPresetManagerState StateOf(MPointerList<MXmlItem, 0>& list, int index);

  MPointerList<MParameter, 0> m_Parameters;
};

// The presets button: a caption button that tells its manager when it goes.
class MPresetManager::MPresetManagerCaptionButton : public MCaptionButton {
 public:
  MPresetManagerCaptionButton(MPresetManager& manager, const MStringT<60>& name, const MContent& content);
  // Fires m_OnDestroy (sender this button) before the button's parts go.
  ~MPresetManagerCaptionButton() override;

  MPresetManager* m_Manager;  // borrowed
  MEvent<MOnNotifyParams> m_OnDestroy;
};

// The presets directly under the database root, in stored order (folders and their
// presets are not seen), as menus and lists show them.
class MPresetManager::Lister {
 public:
  explicit Lister(MPresetManager& manager) : m_Manager(&manager) {}
  // Appends one content per top-level preset while contents holds fewer than maximum; an
  // item the target cannot show gives an empty content, so positions match GetItemRaw.
  void GetContents(MControl& control, MStaticListC<MContent, 0>& contents, int maximum);
  // The n-th top-level preset as stored (possibly packed; borrowed). Throws MException
  // "Preset hasn't been found." when there are not more than n (or n is negative).
  MXmlItem* GetItemRaw(int n);
  // The n-th top-level preset in full into out: a packed one unpacked with its shared
  // attributes, else a copy. Throws as GetItemRaw, or the MException of an unreadable value.
  void GetItemExtracted(int n, MXmlItem& out);

  MPresetManager* m_Manager;  // borrowed
};
