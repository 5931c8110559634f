// The preset window's refresh: folder labels with their counts, the list for the selected
// folder or the search, duplicate-name repair, button states, the information field, the
// current preset, and rebuilding the tree.
#include <memory>
#include <climits>
#include <cstdint>

#include "gui/core/MControlContent.h"
#include "gui/core/MSTML.h"
#include "gui/dialogs/MShowError.h"
#include "gui/widgets/MEdit.h"
#include "io/MKeywordFilter.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetWindow.h"

namespace {

using Text = MStringT<60>;

// A name repair gives up after this many candidates and keeps the last one.
constexpr int kMaxRepairSteps = 100;
// Measured row width plus this gap is the column width until the list lays itself out.
constexpr int kColumnWidthGap = 10;

// Equal length is required as well as an equal comparison, so two texts of different length that
// the comparison alone would treat as equal still count as different names.
bool SameName(const Text& a, const Text& b) {
  return a.GetLength() == b.GetLength() && Text::CompareStrings(a, 0, b, 0, INT_MAX) == 0;
}

// A missing attribute reads as empty text, so callers cannot tell it from one stored empty; the
// favourite and compression marks are therefore tested with FindAttribute instead.
Text Attribute(const MXmlItem& item, const char* key) {
  return item.GetAttribute(MStringAndHashT<24>(Text(key)), Text());
}

// The names taken in one listing: 32 buckets chosen by a hash that folds A-Z, each kept
// sorted by the comparison that ignores case and diacritics, so a look-up is a hash and a
// binary search.
class TakenNames {
 public:
  bool Contains(const Text& name) const {
    const MStaticListC<Text>& bucket = m_Buckets[Bucket(name)];
    const int at = LowerBound(bucket, name);
    return at < bucket.GetCount() && Text::CompareStrings(bucket[at], 0, name, 0, INT_MAX) == 0;
  }
  // Inserting at the lower bound keeps the bucket sorted, which the binary search in Contains
  // depends on. A name already present is accepted and sits beside its equal.
  void Add(const Text& name) {
    MStaticListC<Text>& bucket = m_Buckets[Bucket(name)];
    bucket.Insert(LowerBound(bucket, name), name);
  }

 private:
  static constexpr int kBuckets = 32;
  // One-at-a-time hash of the characters, A-Z taken as a-z.
  static int Bucket(const Text& name) {
    // Unsigned arithmetic wraps on overflow by definition, and it keeps the final remainder within
    // 0 to 31, a valid bucket index.
    uint32_t hash = 0;
    for (int i = 0; i < name.GetLength(); ++i) {
      uint32_t c = static_cast<uint32_t>(name[i]);
      // The comparison ignores case, so the hash must too: if "Lead" and "LEAD" fell into
      // different buckets, Contains would search the wrong one and miss the duplicate.
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
      hash += c;
      hash += hash << 10;
      hash ^= hash >> 6;
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    return static_cast<int>(hash % kBuckets);
  }
  // Returns the first position whose name is not less than the given one. That is the bucket's
  // count when every name is less or the bucket is empty, so the result must be range-checked
  // before it is used as an index.
  static int LowerBound(const MStaticListC<Text>& bucket, const Text& name) {
    int low = 0, high = bucket.GetCount();
    while (low < high) {
      const int middle = (low + high) / 2;
      if (Text::CompareStrings(bucket[middle], 0, name, 0, INT_MAX) < 0) low = middle + 1;
      else high = middle;
    }
    return low;
  }
  MStaticListC<Text> m_Buckets[kBuckets];
};

// The next candidate for a taken name: "" -> "X", a last capital A-Y -> the next letter,
// anything else gets " A" appended.
Text NextCandidate(const Text& name) {
  if (name.IsEmpty()) return Text("X");
  const MChar last = name[name.GetLength() - 1];
  // Z is left out because it has no next letter: "Keys Y" gives "Keys Z", and that gives "Keys Z
  // A".
  if (last >= 'A' && last <= 'Y') {
    Text next = name.GetSubString(0, name.GetLength() - 1);
    next.AppendCharacters(MChar(static_cast<unsigned short>(last + 1)), 1);
    return next;
  }
  Text next = name;
  next << " A";
  return next;
}

}  // namespace

// Working character by character means the ampersands it adds are not escaped again: "R&B" becomes
// "R&amp;B" in a single pass.
MStringT<60> MEscapeForSTML(const MStringT<60>& text) {
  Text escaped;
  for (int i = 0; i < text.GetLength(); ++i) {
    const MChar c = text[i];
    if (c == '&') escaped << "&amp;";
    else if (c == '<') escaped << "&lt;";
    else if (c == '>') escaped << "&gt;";
    else escaped.AppendCharacters(c, 1);
  }
  return escaped;
}

// Null only when there is no root either, so callers still have to check the result.
MPresetManager::MPresetTree* MPresetManager::MPresetWindow::BrowsedOrRoot() const {
  if (m_Tree && m_Tree->m_SelectedItem) return m_Tree->m_SelectedItem;
  return m_Root;
}

// ---- The refresh ------------------------------------------------------------------------------

void MPresetManager::MPresetWindow::Actualise() {
  Invalidate();
  // Read before the rows are cleared, because the selection is restored further down by position,
  // not by preset.
  const int selectedRow = m_List->GetSelected();
  m_List->GetRows().Clear();

  if (m_AutoOpen) m_Tree->m_TreeSwitches |= MPresetTreeControl::kAutoOpen;
  else m_Tree->m_TreeSwitches &= static_cast<uint8_t>(~MPresetTreeControl::kAutoOpen);
  // Selected without notification, since a folder selection is itself answered with a refresh and
  // would re-enter this method.
  if (!m_Tree->m_SelectedItem && m_Root) m_Tree->SetSelectedItem(m_Root, false);
  m_BrowsedFolder = BrowsedOrRoot();
  MPresetTree* folder = m_BrowsedFolder;
  // Leaves the list empty and the labels and buttons as they were.
  if (!folder || !folder->m_Item) return;

  Text search = m_Search ? m_Search->GetText() : Text();
  // A search typed as "warm pad" reaches the filter as "warm&pad".
  search.ReplaceAll(MChar(' '), MChar('&'));
  MKeywordFilter keywords;
  keywords.Initialize(search);
  // A null filter is how the methods below recognise that there is no search. The filter lives on
  // this stack frame, so it must not be kept beyond the refresh.
  MKeywordFilter* filter = search.IsEmpty() ? nullptr : &keywords;

  // Labels are rebuilt from the root, not from the browsed folder. Doing this before the list is
  // filled is harmless to the counts: names are repaired only without a filter, when the counts do
  // not depend on names.
  SetFolderContent(*m_Root, filter);

  bool multiFolder = false;
  int repaired = 0;
  if ((m_AutoOpen && folder != m_Root) || filter) {
    MXmlItem::IteratorRecursive walk(*folder->m_Item);
    repaired = FillPresetList(walk, filter);
    // With sub-folders the rows can come from several folders, so a position in the list no longer
    // matches a position in one folder; moving rows is switched off below for that case.
    multiFolder = folder->m_Item->GetExistingSubItem(Text("Directory")) != nullptr;
  } else {
    MXmlItem::IteratorName walk(*folder->m_Item, Text("preset"));
    repaired = FillPresetList(walk, nullptr);
  }
  // False matters here: reloading after a failed write would rebuild the tree, refresh again, find
  // the same duplicates in the file and try the same save once more.
  if (repaired > 0) SaveDatabase(false);

  m_List->m_Options |= MListBox::kComputeColumnCount;
  const bool rowStays = selectedRow >= 0 && selectedRow < m_List->GetCount();
  if (rowStays) m_List->SetSelected(MTypeStorage<int, int>(selectedRow), false);
  if (multiFolder) m_List->m_Options &= static_cast<uint16_t>(~MListBox::kItemMovable);
  else m_List->m_Options |= MListBox::kItemMovable;
  m_List->Actualise();
  // The list box keeps its current row within its rows (the last one, or the first), which
  // would make "Load" act on a preset the user never picked: a row that is gone leaves the
  // list without a selection instead.
  if (!rowStays) m_List->m_Selected.SetQuietly(-1);

  const bool exchange = folder != m_Root && SameName(folder->m_Name, Text("ONLINE EXCHANGE"));
  const bool subFolder = folder != m_Root;
  const bool rows = m_List->GetCount() > 0;
  for (MControl* button : {m_FolderAdd, m_FolderImport})
    if (button) button->SetEnabled(exchange ? 0 : 1);
  for (MControl* button : {m_FolderRename, m_FolderDelete})
    if (button) button->SetEnabled(subFolder ? 1 : 0);
  // These depend on there being rows, not on a selected one, so their handlers must still cope
  // with no selection.
  for (MControl* button : {m_PresetLoad, m_PresetRename, m_PresetReplace, m_PresetDelete, m_PresetSubmit})
    if (button) button->SetEnabled(rows ? 1 : 0);
  // Comes last because it reads the selected row, which is settled only now.
  ActualiseInfo();
}

void MPresetManager::MPresetWindow::SetFolderContent(MPresetTree& folder, MKeywordFilter* filter) {
  const Text name = folder.m_Parent ? folder.m_Name : Text("Root");
  int total = 0, matching = 0;
  if (folder.m_Item) {
    GetFolderCountSearch(*folder.m_Item, filter, total, matching);
    // Only the database's top item has no parent. With 120 presets in all and 15 of them in
    // "Randomizer", the root shows 105.
    if (!folder.m_Item->m_Parent) {
      // The randomiser's folders are not shown, and neither are their presets counted.
      for (const char* special : {"Randomizer", "Randomizer Multi"}) {
        MXmlItem* hidden = folder.m_Item->GetExistingSubItem(Text("Directory"), Text("Name"), MVariant(special));
        if (!hidden) continue;
        int hiddenTotal = 0, hiddenMatching = 0;
        GetFolderCountSearch(*hidden, filter, hiddenTotal, hiddenMatching);
        total -= hiddenTotal;
        matching -= hiddenMatching;
      }
    }
  }
  const Text label = filter ? Text(Text::Format("<p singleline=1>{0} <alpha value=120><i>({1} of {2})")
                                       .arg(MEscapeForSTML(name))
                                       .arg(static_cast<long long>(matching))
                                       .arg(static_cast<long long>(total)))
                            : Text(Text::Format("<p singleline=1>{0} <alpha value=120><i>({1})")
                                       .arg(MEscapeForSTML(name))
                                       .arg(static_cast<long long>(total)));
  auto* styled = new MSTML();
  MContent content(styled);
  styled->Load(label);
  // The mark-up it was made from stays readable as the content's text.
  content.GetWritable().m_Text = label;
  folder.m_Content = content;
  // Each folder counts its entire subtree for itself, so a preset is counted again for every
  // folder above it. The cost of a refresh grows with the depth of the tree.
  for (int i = 0; i < folder.m_Children.GetCount(); ++i) SetFolderContent(*folder.m_Children[i], filter);
}

void MPresetManager::MPresetWindow::GetFolderCountSearch(MXmlItem& folder, MKeywordFilter* filter, int& total,
                                                         int& matching) {
  const Text preset("preset");
  total = folder.GetSubItemCountRecursive(preset);
  // The search covers name and information, the same two texts FillPresetList joins for its
  // filter; change both together or the labels and rows will disagree. The favourites switch is
  // not considered, so a label can exceed the number of rows.
  matching = filter ? folder.GetSubItemCountRecursiveSearch(preset, Text("name"), Text("info"), *filter) : total;
}

template <class Iterator>
int MPresetManager::MPresetWindow::FillPresetList(Iterator& iterator, MKeywordFilter* filter) {
  MControlMeasuringDrawer measuring(*m_List);
  PresetListBox::RowList& rows = m_List->GetRows();
  MPresetBase* target = m_Manager->m_Target;
  const Text presetName("preset");
  const MStringAndHashT<24> nameKey(Text("name"));
  TakenNames taken;
  int widest = 0;
  int repaired = 0;
  while (iterator++) {
    MXmlItem& preset = *iterator.m_Current;
    // The recursive iterator also yields folders and other items, which are passed over here.
    if (!SameName(preset.m_Name, presetName)) continue;
    // Presets skipped here never enter the taken names, so with favourites only, duplicates are
    // looked for among the favourites alone.
    if (m_FavouritesOnly && !preset.FindAttribute("Favourite")) continue;
    if (m_NamedMode) {
      Text name = Attribute(preset, "name");
      if (filter) {
        // The space keeps the last word of the name from running into the first word of the
        // information.
        Text searchable = name;
        searchable << " " << Attribute(preset, "info");
        if (!filter->Is(searchable)) continue;
      } else if (!m_AutoOpen) {
        // The first holder of a name keeps it and later ones give way. For "Keys", "Keys", "Keys
        // A", the second becomes "Keys A"; the third then finds its own name taken and becomes
        // "Keys B", so two repairs are returned.
        if (taken.Contains(name)) {
          Text candidate = name;
          for (int step = 0; step < kMaxRepairSteps && taken.Contains(candidate); ++step)
            candidate = NextCandidate(candidate);
          // Changes the database item in memory only; the caller writes the file when the returned
          // count is above zero.
          preset.SetAttribute(nameKey, MVariant(candidate));
          name = candidate;
          ++repaired;
        }
        taken.Add(name);
      }
    }
    // Held by a smart pointer until it joins the list, so a row the target declines is freed by
    // the continue below.
    auto row = std::make_unique<PresetListBox::Row>(preset);
    bool shown = false;
    if (target) {
      // The target gets a temporary unpacked copy, while the row goes on pointing to the stored
      // item, which the commands act on.
      if (target->IsPresetContentNeedData() && preset.FindAttribute("compressed")) {
        MMemoryStream packed;
        preset.GetValue(packed, 1);
        MXmlItem unpacked;
        unpacked.Load(packed);
        shown = target->GetPresetContent(unpacked, row->m_Content, *this);
      } else {
        shown = target->GetPresetContent(preset, row->m_Content, *this);
      }
    }
    // Without a target nothing is shown, so the list stays empty.
    if (!shown) continue;
    if (m_NamedMode && preset.FindAttribute("Favourite"))
      row->m_Content.GetWritable().Set(static_cast<MStdIcon::Enum>(::MStdIcon::ParseString(Text("heartfull"))));
    // Measured after the favourite icon is set, so the width is that of the content as finally
    // shown.
    int width = 0, height = 0;
    row->m_Content.GetSize(measuring.Get(), width, height);
    if (width > widest) widest = width;
    rows.Add(row.release());
  }
  m_List->m_ColumnWidth = widest + kColumnWidthGap;
  // The alphabetical view orders the shown names as file lists do: "Lead 9" and "Lead9"
  // before "Lead 10" and "Lead10".
  if (m_SortAlphabetically)
    rows.MergeSort([](PresetListBox::Row* const& a, PresetListBox::Row* const& b) {
      return Text::CompareStringsAlphaNum(a->m_Content.GetText(), b->m_Content.GetText());
    });
  return repaired;
}

// The template's body is in this source file, so other source files can link only to the iterator
// types instantiated here; a new type needs its own line.
template int MPresetManager::MPresetWindow::FillPresetList(MXmlItem::IteratorName&, MKeywordFilter*);
template int MPresetManager::MPresetWindow::FillPresetList(MXmlItem::IteratorRecursive&, MKeywordFilter*);

void MPresetManager::MPresetWindow::ActualiseInfo() {
  if (!m_Info) return;
  MXmlItem* preset = m_List->GetSelectedPreset();
  if (!preset) return;
  try {
    m_Info->SetText(Attribute(*preset, "info"));
  } catch (const MException& failure) {
    MShowError(*this, MContent(failure.m_Message, MSet<char>()), Text());
  }
}

void MPresetManager::MPresetWindow::MarkSelectedPreset(MXmlItem& preset) {
  MPointerList<MXmlItem, 0> presets;
  // The identifier is worked out against a list gathered from the database now, not from the
  // visible rows, so search, sorting and favourites do not affect it.
  GetPresetList(m_Manager->m_Database, presets, 1);
  m_Manager->m_CurrentState->m_Identifier = GetPresetID(preset, presets);
  m_Manager->m_CurrentState->m_Name = Attribute(preset, "name");
  m_Manager->UpdatePresetName();
}

void MPresetManager::MPresetWindow::ReloadTree() {
  // The tree control owns the folders and drops them with its root, so the window's borrowed
  // pointers are cleared first.
  m_BrowsedFolder = nullptr;
  m_Root = nullptr;
  m_Tree->SetRoot(nullptr);
  m_Tree->Invalidate();
  auto* root = new MPresetTree();
  // The new root is handed to the tree before it is loaded, so it already has an owner if Load
  // throws on a folder without a name.
  m_Tree->SetRoot(root);
  m_Root = root;
  root->Load(m_Manager->m_Database);
  if (m_AutoOpen) CloseFirstLevel();
  m_Tree->Actualise();
  // Also replaces the list's rows, which may still point to items of the database as it was
  // before, and falls back to the root when no folder is selected.
  Actualise();
}

void MPresetManager::MPresetWindow::SelectPreset(MXmlItem& preset) {
  const Text directory("Directory");
  // Climbs from the preset to the nearest enclosing folder, or to the top item for a preset stored
  // directly in the root.
  MXmlItem* folderItem = &preset;
  while (folderItem->m_Parent && !SameName(folderItem->m_Name, directory)) folderItem = folderItem->m_Parent;
  MPresetTree* folder = m_Root ? m_Root->Search(folderItem) : nullptr;
  if (!folder) folder = m_Root;
  if (!folder) return;
  m_Tree->SetSelectedItem(folder, false);
  m_Tree->EnsureVisible(folder);
  // Needed before the search for the row: the quiet selection above does not refresh, and the rows
  // still belong to the folder browsed before.
  Actualise();
  PresetListBox::RowList& rows = m_List->GetRows();
  // Matched by item, not by name, since names can repeat. A preset hidden by the search or the
  // favourites switch has no row, and the selection then stays as the refresh left it.
  for (int i = 0; i < rows.GetCount(); ++i)
    if (rows[i]->m_Preset == &preset) {
      m_List->SetSelected(MTypeStorage<int, int>(i), false);
      break;
    }
}
