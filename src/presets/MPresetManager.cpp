/*
 * Keeps a tree of presets and folders in step with one file, gives its presets identities and
 * finds them again, and passes them to and from the target. Initialize comes first, since it sets
 * the target, name and path the rest works from. A read goes through LoadXML, ReadFile and
 * Compress, a write through SaveXML, which packs the tree before writing; both end by recording
 * the file's size and time, so the manager's own write is not taken for an outside change. A load
 * unpacks a packed preset into a separate item, leaving the tree packed.
 */
#include "presets/MPresetManager.h"

#include <climits>

#include "gui/core/MControl.h"
#include "io/MFile.h"
#include "io/MFileStream.h"
#include "io/MStream.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"
#include "params/MParameter.h"
#include "presets/MPresetBase.h"

namespace {

const char* const kPreset = "preset";
const char* const kDirectory = "Directory";

// The part of a preset identifier after its last "~" (all of it without one).
MStringT<60> NameOfIdentifier(const MStringT<60>& identifier) {
  // The loop runs to the end so that the last "~" wins: in "Synth~A~Lead" it stops at 7, and the 4
  // characters from 8 on give "Lead".
  int tilde = -1;
  for (int i = 0; i < identifier.GetLength(); ++i)
    if (identifier[i] == '~') tilde = i;
  return tilde < 0 ? identifier : identifier.GetSubString(tilde + 1, identifier.GetLength() - tilde - 1);
}

bool SameName(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, INT_MAX) == 0;
}

bool IsPreset(const MXmlItem& item) { return SameName(item.m_Name, kPreset); }
bool IsDirectory(const MXmlItem& item) { return SameName(item.m_Name, kDirectory); }

MStringT<60> NameAttribute(const MXmlItem& item, const char* key) {
  return item.GetAttribute(MStringAndHashT<24>(MStringT<60>(key)), MStringT<60>());
}

// The next item after item in pre-order below root, not entering item's children.
MXmlItem* NextSkippingChildren(MXmlItem* item, const MXmlItem* root) {
  // Climbs until an ancestor has a next sibling. Root is tested before its siblings are looked at,
  // so the walk cannot leave the tree below root.
  while (item && item != root) {
    if (item->m_Next) return item->m_Next;
    item = item->m_Parent;
  }
  return nullptr;
}

MXmlItem* NextInPreOrder(MXmlItem* item, const MXmlItem* root) {
  if (MXmlItem* child = item->GetFirstSubItem()) return child;
  return NextSkippingChildren(item, root);
}

// Takes a child out of its parent without deleting it.
MXmlItem* Detach(MXmlItem* child) {
  MXmlItem* parent = child->m_Parent;
  // The parent's lookup cache must not go on pointing at a child that is no longer in its list.
  if (parent->m_SubItemCache == child) parent->m_SubItemCache = nullptr;
  parent->m_Children.Unlink(child);
  child->m_Parent = nullptr;
  return child;
}

// Moves every sub-folder of folder, at any depth, out of the way: each one's children go to
// the end of folder in their order, the emptied sub-folder is deleted.
bool Flatten(MXmlItem& folder) {
  bool changed = false;
  for (;;) {
    MXmlItem* nested = nullptr;
    // The scan restarts after every move because the children have changed and a deeper folder may
    // now lie directly below. With X, D1{P, D2{Q}} the first pass leaves X, P, D2{Q} and the
    // second X, P, Q.
    for (MXmlItem* c = folder.GetFirstSubItem(); c; c = c->m_Next)
      if (IsDirectory(*c)) {
        nested = c;
        break;
      }
    if (!nested) return changed;
    while (MXmlItem* moved = nested->GetFirstSubItem()) folder.AppendSubItem(Detach(moved));
    nested->Delete();
    changed = true;
  }
}

void Pack(MXmlItem& preset) {
  // Everything the packed preset shows outside is read before Clear removes it; the whole item,
  // these attributes included, is written to content first.
  const MStringT<60> name = NameAttribute(preset, "name");
  const MStringT<60> info = NameAttribute(preset, "info");
  const bool favourite = preset.FindAttribute("Favourite") != nullptr;
  const bool exchange = preset.FindAttribute("ExchangeIndex") != nullptr;
  MMemoryStream content;
  preset.SaveMBX(content, 0);
  preset.Clear();
  preset.SetAttribute("name", MVariant(name));
  if (!info.IsEmpty()) preset.SetAttribute("info", MVariant(info));
  preset.SetAttribute("compressed", MVariant(int8_t(1)));
  // Only the presence of these two is carried outside: an "ExchangeIndex" of 7 reads 0 here, while
  // the 7 stays in the packed content.
  if (favourite) preset.SetAttribute("Favourite", MVariant(int8_t(1)));
  if (exchange) preset.SetAttribute("ExchangeIndex", MVariant(int32_t(0)));
  preset.SetValue(content.m_Data, content.m_Size, 1);
}

MStringT<60> SharedKey(int number) {
  MStringT<60> key("SharedAttribute");
  key << MStringT<60>(MStringT<60>::Format("{0}").arg(static_cast<long long>(number)));
  return key;
}

// Loads a stream into item, which is replaced. Bytes of no known form load nothing without
// complaint; here they are a failed read (the root of every stored tree has a name).
void LoadTree(MXmlItem& item, MStream& stream) {
  // Emptied before the read, so that a name left from an earlier load cannot make a failed read
  // look like a good one.
  item.m_Name = MStringT<60>();
  item.Load(stream);
  if (item.m_Name.IsEmpty())
    throw MException("", "Could not read the required data from stream.", kMExceptionStreamFailure);
}

void LoadTree(MXmlItem& item, const MStringT<60>& path) {
  MFileStream file(path, MSet<unsigned char>{MFileStream::kRead});
  LoadTree(item, file);
}

// Unpacks a packed preset's value into out (out is replaced).
void Unpack(const MXmlItem& preset, MXmlItem& out) {
  MMemoryStream content;
  // The 1 matches the one Pack gives to SetValue, so the bytes come back decompressed.
  preset.GetValue(content, 1);
  LoadTree(out, content);
}

// Presence alone decides; the attribute's value is not looked at.
bool IsPacked(const MXmlItem& preset) { return preset.FindAttribute("compressed") != nullptr; }

}  // namespace

void MPresetManagerState::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (!m_Identifier.IsEmpty()) item.SetAttribute("CurrentPresetID", MVariant(m_Identifier));
    return;
  }
  // GetAttribute without a key reads the attribute that HasAttribute has just found, so the two
  // calls must stay together. A record without an identifier empties the old one.
  m_Identifier = item.HasAttribute("CurrentPresetID") ? item.GetAttribute().GetString() : MStringT<60>();
  if (item.HasAttribute("CurrentPresetName")) {
    m_Name = item.GetAttribute().GetString();
    return;
  }
  m_Name = NameOfIdentifier(m_Identifier);
}

// ---- Set-up ---------------------------------------------------------------------------------

MPresetManager::MPresetManager() : m_DefaultCaption("Presets") {}

MPresetManager::~MPresetManager() { CloseWindow(); }

void MPresetManager::CloseWindow() {
  // Deleting null does nothing, so this may be called with no window open.
  delete m_Window;
  m_Window = nullptr;
}

void MPresetManager::Initialize(MPresetBase& target, const MStringT<60>& name, MControl* owner,
                                const MStringT<60>& path) {
  m_Target = &target;
  m_Owner = owner;
  // Target and owner are already replaced here, so another object can take over the same database
  // without losing the tree.
  if (SameName(name, m_Name) && SameName(path, m_Path)) return;
  m_Database.Clear();
  m_Name = name;
  m_Path = path;
  // An empty path makes the next read or save work out the place anew; the old one would send the
  // new database into the previous file.
  m_FilePath = MStringT<60>();
  m_FileUnreadable = false;
  CloseWindow();
}

// ---- Files ----------------------------------------------------------------------------------

MStringT<60> MPresetManager::GetPresetFileName() const {
  if (!m_Path.IsEmpty()) return MPathFormat<0>::ExtractFileName(m_Path);
  MStringT<60> file = m_Name;
  file << ".presets";
  return file;
}

MStringT<60> MPresetManager::GetPresetFilePath(char global) const {
  if (!m_Path.IsEmpty()) return m_Path;
  return global ? MModule::GetDataPath_File_Global_RootLevel(GetPresetFileName())
                : MModule::GetDataPath_File_User_RootLevel(GetPresetFileName(), 0);
}

MStringT<60> MPresetManager::GetPresetFileNamePrev() const {
  MStringT<60> file = m_Name;
  file << "presets.xml";
  return file;
}

MStringT<60> MPresetManager::GetPresetFilePathPrev() const {
  if (!m_Path.IsEmpty()) return MStringT<60>();
  return MModule::GetDataPath_File_User_RootLevel(GetPresetFileNamePrev(), 0);
}

void MPresetManager::ReadFile(const MStringT<60>& path) {
  // LoadTree empties the root's name before it reads, so the name is kept here and put back when
  // the read fails.
  const MStringT<60> rootName = m_Database.m_Name;
  try {
    LoadTree(m_Database, path);
  } catch (MException&) {
    if (m_Database.m_Name.IsEmpty()) m_Database.m_Name = rootName;
    throw;
  }
  // Zero means nothing was packed or Compress stopped at a nameless preset with content; in both
  // cases the file stays as it is.
  if (!Compress(m_Database)) return;
  try {
    m_Database.SaveMBX(path, 0);
  } catch (MException&) {
    // The packed tree stays in memory; the next change writes it.
  }
}

void MPresetManager::LoadXML() {
  if (!HasDatabase()) return;
  if (m_FilePath.IsEmpty()) m_FilePath = GetPresetFilePath(0);
  // An empty tree is read whatever the recorded size and time say, which is how a database dropped
  // by Initialize gets loaded.
  if (m_Database.GetSubItemCount() || m_Database.GetAttributeCount()) {
    // One look at the file's information; it neither throws nor allocates beyond the
    // path's conversion.
    long long size = -1;
    MDateTime time;
    if (MFile::GetFileSizeAndTime(m_FilePath, size, time) && size == m_FileSize &&
        time.DateTimeToNanoSeconds() == m_FileTime.DateTimeToNanoSeconds())
      return;
  }
  // The root is named before the read because ReadFile falls back on this name: database "Foo"
  // keeps the root "Foopresets" even when its file is missing.
  m_Database.m_Name = m_Name;
  m_Database.m_Name << "presets";
  m_Database.m_Marks |= MXmlItem::kMarkPreset;
  try {
    ReadFile(m_FilePath);
    m_FileUnreadable = false;
  } catch (MException&) {
    if (MFile::Exists(m_FilePath)) {
      // A file that exists is never passed over for a fallback. The flag makes SaveXML copy its
      // bytes before they are overwritten.
      m_FileUnreadable = true;
    } else {
      bool read = false;
      const MStringT<60> previous = GetPresetFilePathPrev();
      if (!previous.IsEmpty() && MFile::Exists(previous)) {
        try {
          // The fallbacks use LoadTree rather than ReadFile, so they are neither packed nor
          // written back; the next SaveXML packs them and writes to the current path.
          LoadTree(m_Database, previous);
          read = true;
        } catch (MException&) {
        }
      }
      const MStringT<60> global = GetPresetFilePath(1);
      if (!read && MFile::Exists(global)) {
        try {
          LoadTree(m_Database, global);
        } catch (MException&) {
          // An unreadable global copy counts as missing.
        }
      }
    }
  }
  m_Database.m_Marks |= MXmlItem::kMarkPreset;
  UpdateXMLTime();
}

void MPresetManager::LoadXMLForced() {
  if (!HasDatabase()) return;
  if (m_FilePath.IsEmpty()) m_FilePath = GetPresetFilePath(0);
  m_Database.m_Name = m_Name;
  m_Database.m_Name << "presets";
  m_Database.m_Marks |= MXmlItem::kMarkPreset;
  try {
    ReadFile(m_FilePath);
    m_FileUnreadable = false;
  } catch (MException&) {
    // A missing file leaves no bytes to keep, so only an existing one counts as unreadable; a flag
    // from an earlier failure is cleared otherwise.
    m_FileUnreadable = MFile::Exists(m_FilePath);
  }
  m_Database.m_Marks |= MXmlItem::kMarkPreset;
  UpdateXMLTime();
}

void MPresetManager::UpdateXMLTime() {
  if (!HasDatabase()) return;
  // A size of -1 matches no real file, so the next LoadXML does not take the tree for current.
  if (!MFile::GetFileSizeAndTime(m_FilePath, m_FileSize, m_FileTime)) m_FileSize = -1;
}

void MPresetManager::SaveXML() {
  if (!HasDatabase()) return;
  if (m_FilePath.IsEmpty()) m_FilePath = GetPresetFilePath(0);
  if (m_FileUnreadable) {
    // The file the last read could not understand is about to be replaced: keep its bytes.
    if (MFile::Exists(m_FilePath)) {
      MStringT<60> kept = m_FilePath;
      kept << ".unreadable";
      MFile::CopyFile(m_FilePath, kept);
    }
    // Cleared so that the next save does not copy the newly written file over the bytes kept here.
    m_FileUnreadable = false;
  }
  // The result is ignored: the tree is written even when packing stopped part way, with the
  // remaining presets unpacked.
  Compress(m_Database);
  m_Database.SaveMBX(m_FilePath, 0);
  UpdateXMLTime();
}

int MPresetManager::Compress(MXmlItem& root) {
  int changes = 0;
  // Flattening counts as one change however many folders it moved, so with three presets packed as
  // well the result is 4.
  if (MXmlItem* exchange = root.GetExistingSubItem(kDirectory, "Name", MVariant("ONLINE EXCHANGE")))
    if (Flatten(*exchange)) changes = 1;
  MXmlItem* item = root.GetFirstSubItem();
  while (item) {
    if (!IsPreset(*item)) {
      item = NextInPreOrder(item, &root);
      continue;
    }
    // Found before the item is touched, because Pack clears its children and Delete removes the
    // item itself.
    MXmlItem* next = NextSkippingChildren(item, &root);
    if (item->FindAttribute("name")) {
      if (IsPacked(*item)) {
        item = NextInPreOrder(item, &root);
        continue;
      }
      Pack(*item);
      ++changes;
    } else if (!item->GetAttributeCount() && !item->GetSubItemCount()) {
      item->Delete();
    } else {
      // The 0 also hides presets packed earlier in this run, so ReadFile does not write the tree
      // back.
      return 0;
    }
    item = next;
  }
  return changes;
}

// ---- Identity and lookup ----------------------------------------------------------------------

void MPresetManager::GetPresetList(MXmlItem& folder, MPointerList<MXmlItem, 0>& list, char skipSpecial) {
  const MXmlItem* randomizer = nullptr;
  const MXmlItem* randomizerMulti = nullptr;
  if (skipSpecial) {
    // The two folders are found once and then compared by address, so a folder of the same name
    // deeper down is still listed.
    randomizer = folder.GetExistingSubItem(kDirectory, "Name", MVariant("Randomizer"));
    randomizerMulti = folder.GetExistingSubItem(kDirectory, "Name", MVariant("Randomizer Multi"));
  }
  MPointerList<MXmlItem, 0> folders;
  for (MXmlItem* c = folder.GetFirstSubItem(); c; c = c->m_Next) {
    // Presets go into the list at once and folders wait, so a folder's own presets come before
    // those of its sub-folders: B{b1}, p, A{a1} gives p, a1, b1.
    if (IsPreset(*c)) list.Add(c);
    else if (IsDirectory(*c) && c != randomizer && c != randomizerMulti) folders.Add(c);
  }
  // The plain comparison, not the natural order the folder tree shows: a nameless preset's
  // identity is its position in this list, and hosts keep it in their projects, so the
  // order must stay the one those identities were written with.
  folders.MergeSort([](MXmlItem* const& a, MXmlItem* const& b) {
    return MStringT<60>::CompareStrings(NameAttribute(*a, "Name"), 0, NameAttribute(*b, "Name"), 0, INT_MAX);
  });
  for (int i = 0; i < folders.GetCount(); ++i) GetPresetList(*folders[i], list, 0);
}

MStringT<60> MPresetManager::GetPresetIDBase(MXmlItem& preset, MChar) {
  MStringT<60> id = NameAttribute(preset, "Name");
  // Stops at the item without a parent, so the root's name stays out. For "Lead" in "A" in "Synth"
  // the text grows from "Lead" to "A~Lead" to "Synth~A~Lead".
  for (MXmlItem* folder = preset.m_Parent; folder && folder->m_Parent; folder = folder->m_Parent) {
    MStringT<60> prefix = NameAttribute(*folder, "Name");
    prefix << "~" << id;
    id = prefix;
  }
  return id;
}

MStringT<60> MPresetManager::GetPresetID(MXmlItem& preset, MPointerList<MXmlItem, 0>& list) {
  if (preset.FindAttribute("name")) return GetPresetIDBase(preset);
  int position = -1;
  for (int i = 0; i < list.GetCount(); ++i)
    if (list[i] == &preset) {
      position = i;
      break;
    }
  return MStringT<60>::Format("~{0}").arg(static_cast<long long>(position));
}

int MPresetManager::GetPresetIndexByID(MXmlItem& root, MPointerList<MXmlItem, 0>& list, MStringT<60> id) {
  if (id.IsEmpty()) return -1;
  const int length = id.GetLength();
  if (id[0] == '~') {
    int i = 1;
    // The minus sign is read because GetPresetID writes "~-1" for a preset that was not in its
    // list; that comes back as -1.
    const bool negative = i < length && id[i] == '-';
    if (negative) ++i;
    long long number = 0;
    for (; i < length && id[i] >= '0' && id[i] <= '9'; ++i)
      if (number <= INT_MAX) number = number * 10 + (id[i] - '0');
    if (negative) number = -number;
    return number >= 0 && number < list.GetCount() ? static_cast<int>(number) : -1;
  }
  MXmlItem* folder = &root;
  int start = 0;
  // Each "~" closes one folder name. In "Synth~A~Lead" the one at 5 enters "Synth", the one at 7
  // enters "A", and the rest from 8 is looked up as a preset.
  for (int i = 0; i < length; ++i) {
    if (id[i] != '~') continue;
    folder = folder->GetExistingSubItem(kDirectory, "Name", MVariant(id.GetSubString(start, i - start)));
    if (!folder) return -1;
    start = i + 1;
  }
  MXmlItem* preset = folder->GetExistingSubItem(kPreset, "name", MVariant(id.GetSubString(start, length - start)));
  if (!preset) return -1;
  // Being in the tree is not enough: a preset from a folder left out of the list gives -1.
  for (int i = 0; i < list.GetCount(); ++i)
    if (list[i] == preset) return i;
  return -1;
}

MStringT<60> MPresetManager::GetPresetIDFromAttributes(MXmlItem& preset) {
  // Children do not appear in the text built below, so two presets differing only there would pass
  // for the same one.
  if (preset.GetSubItemCount()) throw MException("", "Cannot merge presets without names.");
  if (!preset.m_Value.IsEmpty())
    if (const MAttribute* packed = preset.FindAttribute("compressed"))
      if (packed->m_Value.GetInt32() != 0) return preset.m_Value.GetString();
  MStringT<60> id;
  const MStringAndHashT<24> exchange("ExchangeIndex");
  // The stored order of the attributes is part of the identity. With mode "on", ExchangeIndex "5"
  // and tone "dark" the text is "mode=on;tone=dark;".
  for (const MAttribute* a = preset.GetFirstAttribute(); a; a = a->m_Next) {
    if (a->m_Name == exchange) continue;
    id << a->m_Name.GetString() << "=" << a->m_Value.GetString() << ";";
  }
  return id;
}

MStringT<60> MPresetManager::GetPresetName(MXmlItem& preset) {
  if (const MAttribute* name = preset.FindAttribute("name")) return name->m_Value.GetString();
  return GetPresetIDFromAttributes(preset);
}

int MPresetManager::SetExchangeIndex(MXmlItem& folder, char overwrite, const MStringT<60>& value) {
  int count = 0;
  for (MXmlItem* c = folder.GetFirstSubItem(); c; c = c->m_Next) {
    if (!IsPreset(*c)) continue;
    // Presets left alone are not counted: of three with one already stamped the result is 2, or 3
    // with overwrite.
    if (!overwrite && c->FindAttribute("ExchangeIndex")) continue;
    c->SetAttribute("ExchangeIndex", MVariant(value));
    ++count;
  }
  for (MXmlItem* c = folder.GetFirstSubItem(); c; c = c->m_Next)
    if (IsDirectory(*c)) count += SetExchangeIndex(*c, overwrite, value);
  return count;
}

void MPresetManager::CopySharedAttributes(MXmlItem& preset, MXmlItem& content) {
  for (int i = 0; i < 100; ++i) {
    const MStringAndHashT<24> key(SharedKey(i));
    const MAttribute* shared = preset.FindAttribute(key);
    // The preset's own attribute goes before the folder's, number by number, and only the direct
    // parent is asked. With 0, 1 and 3 present the copy ends after 1.
    if (!shared && preset.m_Parent) shared = preset.m_Parent->FindAttribute(key);
    if (!shared) return;
    content.SetAttribute(key, shared->m_Value);
  }
}

// ---- Loading ------------------------------------------------------------------------------------

char MPresetManager::LoadPreset(MXmlItem& preset, MControl* control) {
  if (!HasDatabase() || !m_Target) return 0;
  // Holds the unpacked content during this call only; the target gets a reference to it that ends
  // with the return.
  MXmlItem unpacked;
  MXmlItem* item = &preset;
  if (IsPacked(preset)) {
    Unpack(preset, unpacked);
    CopySharedAttributes(preset, unpacked);
    item = &unpacked;
  }
  bool loaded = false;
  {
    // The mark stays only for the target's call, whichever way it ends.
    struct MarkGuard {
      MXmlItem* m_Root;
      ~MarkGuard() { m_Root->m_Marks &= static_cast<uint8_t>(~MXmlItem::kMarkPreset); }
    } guard{item->GetRoot()};
    // Set once the guard exists, so that an exception cannot leave it on. The block closes before
    // the event fires, so handlers find the mark gone.
    guard.m_Root->m_Marks |= MXmlItem::kMarkPreset;
    try {
      loaded = m_Target->LoadPreset(*item, control);
    } catch (MException&) {
      loaded = false;
    }
  }
  if (!loaded) return 0;
  m_OnPresetLoaded.ExecuteImmediately(MOnNotifyParams{nullptr, m_Owner, 0});
  if (m_Owner) {
    m_Owner->DetectMinimalSize();
    m_Owner->Initialize();
  }
  return 1;
}

bool MPresetManager::LoadPreset(MXmlItem& item, const MStringT<60>& identifier) {
  if (!LoadPreset(item, m_Owner)) return false;
  // A failed load returns above and leaves the current preset as it was; handlers of the load
  // event still see the previous one.
  m_CurrentState->m_Identifier = identifier;
  m_CurrentState->m_Name = NameOfIdentifier(identifier);
  // Cleared after the load, so that changes flagged while the target was loading do not count; the
  // button is updated last, from the new name.
  m_Modified = false;
  UpdatePresetName();
  return true;
}

void MPresetManager::LoadPresetXML(MXmlItem& preset, MXmlItem& out) {
  // Unlike LoadPreset, this adds no shared attributes to the unpacked content.
  if (IsPacked(preset)) Unpack(preset, out);
  else out = preset;
}

bool MPresetManager::SavePreset(MXmlItem& item, const MStringT<60>& name, MControl& owner) {
  if (!m_Target) return false;
  item.GetRoot()->m_Marks |= MXmlItem::kMarkPreset;
  // The 1 says the name is chosen, so the base's SavePreset returns true without a dialog and
  // without using the index.
  if (!m_Target->SavePreset(item, 0, owner, 1, name)) return false;
  // With a chosen name the base writes neither attribute, so both are set here; an information
  // text the target wrote is read first and survives.
  const MStringT<60> info = item.GetAttribute("info", MStringT<60>());
  item.SetAttribute("name", MVariant(name));
  item.SetAttribute("info", MVariant(info));
  return true;
}

// ---- The stored record ------------------------------------------------------------------------------

void MPresetManager::Store(MXmlStore& store) {
  m_CurrentState->Store(store);
  if (!store.IsSaving()) {
    // Only a load changes what the manager shows; the restored preset counts as unmodified.
    m_Modified = false;
    UpdatePresetName();
  }
}
