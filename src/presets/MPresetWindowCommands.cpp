// The preset window's editing commands: folders, presets, favourites, the order of a
// folder's presets, the information text and the exchange buttons. Each works on the
// manager's database as the window holds it and writes the file at once; a command that
// fails shows its message and puts back what the file holds.
#include <climits>
#include <memory>
#include <vector>

#include "gui/core/MSTML.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/dialogs/MShowError.h"
#include "gui/dialogs/MShowYesNo.h"
#include "io/MEscapeConvertor.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetWindow.h"

namespace {

using Text = MStringT<60>;
using Window = MPresetManager::MPresetWindow;
using Tree = MPresetManager::MPresetTree;

// The modal value the window ends with once a preset was saved from it.
constexpr MModalValue::Enum kEndedAfterSave = static_cast<MModalValue::Enum>(2);


Text Attribute(const MXmlItem& item, const char* key) {
  return item.GetAttribute(MStringAndHashT<24>(Text(key)), Text());
}

// A question in styled text with "Yes" as the default answer. The mark-up it was made from
// stays readable as the content's text.
bool Confirm(Window& window, const Text& markup) {
  auto* styled = new MSTML();
  MContent content(styled);
  styled->Load(markup);
  content.GetWritable().m_Text = markup;
  return MShowYesNo(window, content, 1, Text());
}

// A preset name as plain text: line-break tags become line breaks, other tags go (a "<"
// that no ">" follows stays with the text after it), stray ">" go, and the character
// references are decoded.
Text PlainText(Text text) {
  for (const char* lineBreak : {"<br />", "<br/>", "<br>"}) text.ReplaceAllT(Text(lineBreak), Text("\n"), 1);
  for (int open = 0;;) {
    while (open < text.GetLength() && text[open] != '<') ++open;
    if (open >= text.GetLength()) break;
    int close = open + 1;
    while (close < text.GetLength() && text[close] != '>') ++close;
    if (close >= text.GetLength()) break;
    text.Delete(open, close - open + 1);
  }
  Text withoutClosers;
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] != '>') withoutClosers.AppendCharacters(text[i], 1);
  static const MEscapeConvertor convertor;
  text = convertor.ConvertEscapeSequencies(withoutClosers);
  text.ReplaceAllT(Text("&nbsp;"), Text(" "), 1);
  return text;
}

// The preset's name for a confirmation's mark-up: plain, then escaped, so that it shows as
// it reads in the list.
Text NameForMarkup(const MXmlItem& preset) { return MEscapeForSTML(PlainText(Attribute(preset, "name"))); }

// The children of item in order.
std::vector<MXmlItem*> Children(MXmlItem& item) {
  std::vector<MXmlItem*> children;
  for (MXmlItem* child = item.GetFirstSubItem(); child; child = child->m_Next) children.push_back(child);
  return children;
}

// Links item's children again in the given order (the same items, rearranged).
void Relink(MXmlItem& item, const std::vector<MXmlItem*>& order) {
  item.m_Children.UnlinkAll();
  for (MXmlItem* child : order) item.m_Children.Append(child);
}

// Puts the children into a stable order by element name (case and diacritics ignored):
// "Directory" items first, then "preset" items, then any others. A cocktail-shaker pass
// forwards and backwards, repeated while anything moved, as the stored order must not
// change between equal names.
void SortByElementName(MXmlItem& folder) {
  std::vector<MXmlItem*> order = Children(folder);
  const auto greater = [](const MXmlItem* a, const MXmlItem* b) {
    return Text::CompareStrings(a->m_Name, 0, b->m_Name, 0, INT_MAX) > 0;
  };
  bool moved = order.size() > 1;
  while (moved) {
    moved = false;
    for (size_t i = 0; i + 1 < order.size(); ++i)
      if (greater(order[i], order[i + 1])) {
        std::swap(order[i], order[i + 1]);
        moved = true;
      }
    for (size_t i = order.size() - 1; i > 0; --i)
      if (greater(order[i - 1], order[i])) {
        std::swap(order[i - 1], order[i]);
        moved = true;
      }
  }
  Relink(folder, order);
}

// Moves the child at from so that it ends at index to: a target below 1 is the front, one
// at or past the end the end.
void MoveChild(MXmlItem& folder, int from, int to) {
  std::vector<MXmlItem*> order = Children(folder);
  const int count = static_cast<int>(order.size());
  if (count < 2 || from < 0 || from >= count) return;
  if (to < 1) to = 0;
  if (to >= count) to = count - 1;
  if (from == to) return;
  MXmlItem* moved = order[from];
  order.erase(order.begin() + from);
  order.insert(order.begin() + to, moved);
  Relink(folder, order);
}

int IndexOfChild(const MXmlItem& folder, const MXmlItem* item) {
  int index = 0;
  for (MXmlItem* child = folder.GetFirstSubItem(); child; child = child->m_Next, ++index)
    if (child == item) return index;
  return -1;
}

bool IsWithin(const MXmlItem* item, const MXmlItem* folder) {
  for (; item; item = item->m_Parent)
    if (item == folder) return true;
  return false;
}

bool IsWithin(const Tree* node, const Tree* folder) { return node && (node == folder || node->IsDescendantOf(folder)); }

}  // namespace

// ---- The common steps ------------------------------------------------------------------------

void MPresetManager::MPresetWindow::WriteDatabase() {
  if (!m_Manager->HasDatabase()) return;
  m_Manager->m_Database.m_Marks |= MXmlItem::kMarkPreset;
  m_Manager->SaveXML();
}

void MPresetManager::MPresetWindow::RestoreAfterFailure(const MException& failure) {
  MShowError(*this, MContent(failure.m_Message, MSet<char>()), Text());
  // The file's items replace the ones in memory: nothing may keep pointing at these.
  m_PresetToSelect = nullptr;
  m_Manager->LoadXMLForced();
  ReloadTree();
}

template <class Body>
void MPresetManager::MPresetWindow::RunChange(Body body) {
  try {
    body();
  } catch (const MException& failure) {
    RestoreAfterFailure(failure);
  }
}

// ---- Folders -----------------------------------------------------------------------------------

void MPresetManager::MPresetWindow::OnAddDirectory(MOnNotifyParams& params) {
  (void)params;
  Tree* parent = m_Tree->m_SelectedItem;
  if (!parent || !parent->m_Item) return;
  Text name("New folder ");
  if (!MShowEditText(*this, Text("Enter the name of the new folder"), name, 1, MCharFilter::All)) return;
  RunChange([&] {
    auto* item = new MXmlItem(Text("Directory"), parent->m_Item);
    item->SetAttribute("Name", MVariant(name));
    // The tree shows the folder at once, last among its siblings, without being rebuilt.
    auto* node = new Tree();
    node->m_Name = name;
    node->m_Item = item;
    parent->AddChild(node);
    WriteDatabase();
    m_Tree->SetSelectedItem(node, false);
    m_Tree->EnsureVisible(node);
    m_Tree->Invalidate();
    m_Tree->Actualise();
    Actualise();
  });
}

void MPresetManager::MPresetWindow::OnRenameDirectory(MOnNotifyParams& params) {
  (void)params;
  Tree* folder = m_Tree->m_SelectedItem;
  // The root is the database itself: it has no name to change.
  if (!folder || !folder->m_Parent || !folder->m_Item) return;
  Text name = folder->m_Name;
  if (!MShowEditText(*this, Text("Enter the new name of the folder"), name, 1, MCharFilter::All)) return;
  RunChange([&] {
    folder->m_Item->SetAttribute("Name", MVariant(name));
    folder->m_Name = name;
    WriteDatabase();
    m_Tree->Actualise();
    Actualise();
  });
}

void MPresetManager::MPresetWindow::OnDeleteDirectory(MOnNotifyParams& params) {
  (void)params;
  Tree* folder = m_Tree->m_SelectedItem;
  if (!folder || !folder->m_Parent || !folder->m_Item) return;
  const Text question = Text::Format(Text("Are you sure you want to delete the selected folder <cred>{0}</cred> "
                                          "including all its presets and sub-folders?"))
                            .arg(MEscapeForSTML(folder->m_Name))
                            .GetString();
  if (!Confirm(*this, question)) return;
  RunChange([&] {
    Tree* parent = folder->m_Parent;
    // Nothing of the window may point into the folder once it is gone.
    m_List->GetRows().Clear();
    if (IsWithin(m_PresetToSelect, folder->m_Item)) m_PresetToSelect = nullptr;
    if (IsWithin(m_BrowsedFolder, folder)) m_BrowsedFolder = parent;
    if (IsWithin(m_Tree->m_PendingVisibleItem, folder)) m_Tree->m_PendingVisibleItem = nullptr;
    m_Tree->SetSelectedItem(parent, false);

    folder->m_Item->Delete();
    if (folder->m_Previous) folder->m_Previous->m_Next = folder->m_Next;
    if (folder->m_Next) folder->m_Next->m_Previous = folder->m_Previous;
    for (int i = 0; i < parent->m_Children.GetCount(); ++i)
      if (parent->m_Children[i] == folder) {
        parent->m_Children.Delete(i);
        break;
      }

    WriteDatabase();
    m_Tree->EnsureVisible(parent);
    m_Tree->Invalidate();
    m_Tree->Actualise();
    Actualise();
  });
}

// ---- Presets -------------------------------------------------------------------------------------

void MPresetManager::MPresetWindow::OnAdd(MOnNotifyParams& params) {
  (void)params;
  Tree* folder = m_Tree->m_SelectedItem;
  if (!folder || !folder->m_Item) return;
  RunChange([&] {
    auto* item = new MXmlItem(Text("preset"), folder->m_Item);
    m_Manager->m_Database.m_Marks |= MXmlItem::kMarkPreset;
    MXmlItem* selected = m_List->GetSelectedPreset();
    const Text proposal = selected ? Attribute(*selected, "name") : Text();
    bool saved = false;
    try {
      if (MPresetBase* target = m_Manager->m_Target)
        saved = target->SavePreset(*item, m_List->GetCount(), *this, 0, proposal);
    } catch (...) {
      item->Delete();
      throw;
    }
    if (!saved) {
      item->Delete();
      return;
    }
    WriteDatabase();
    MarkSelectedPreset(*item);
    EndModal(kEndedAfterSave);
  });
}

void MPresetManager::MPresetWindow::OnRename(MOnNotifyParams& params) {
  (void)params;
  MXmlItem* preset = m_List->GetSelectedPreset();
  if (!preset) return;
  Text name = Attribute(*preset, "name");
  Text info = Attribute(*preset, "info");
  if (!MShowEditTextAndInfo(*this, Text("Rename preset"), name, Text("Information"), info, 1, MCharFilter::All)) return;
  RunChange([&] {
    preset->SetAttribute("name", MVariant(name));
    // An emptied field keeps what was stored: the information is cleared through "Edit".
    if (!info.IsEmpty()) preset->SetAttribute("info", MVariant(info));
    WriteDatabase();
    Actualise();
  });
}

void MPresetManager::MPresetWindow::OnReplace(MOnNotifyParams& params) {
  (void)params;
  MXmlItem* preset = m_List->GetSelectedPreset();
  if (!preset || !preset->m_Parent) return;
  const Text question = m_NamedMode ? Text(Text::Format(Text("Are you sure you want to replace the selected preset "
                                                             "<cred>{0}</cred> ?"))
                                               .arg(NameForMarkup(*preset)))
                                    : Text("Are you sure you want to replace the selected preset?");
  if (!Confirm(*this, question)) return;
  RunChange([&] {
    const bool favourite = preset->FindAttribute("Favourite") != nullptr;
    const Text name = Attribute(*preset, "name");
    const Text info = Attribute(*preset, "info");
    // The settings go into a fresh item in the same folder first: a target that refuses or
    // fails leaves the preset as it was.
    auto* fresh = new MXmlItem(Text("preset"), preset->m_Parent);
    m_Manager->m_Database.m_Marks |= MXmlItem::kMarkPreset;
    bool saved = false;
    try {
      if (MPresetBase* target = m_Manager->m_Target) saved = target->SavePreset(*fresh, m_List->GetCount(), *this, 1, Text());
    } catch (...) {
      fresh->Delete();
      throw;
    }
    if (!saved) {
      fresh->Delete();
      return;
    }
    // The preset keeps its place and identity (the rows and the current preset point at it).
    *preset = *fresh;
    fresh->Delete();
    if (m_NamedMode) {
      preset->SetAttribute("name", MVariant(name));
      preset->SetAttribute("info", MVariant(info));
    }
    if (favourite) preset->SetAttribute("Favourite", MVariant(int8_t(1)));
    WriteDatabase();
    MarkSelectedPreset(*preset);
    EndModal(kEndedAfterSave);
  });
}

void MPresetManager::MPresetWindow::OnDelete(MOnNotifyParams& params) {
  (void)params;
  if (!m_Tree->m_SelectedItem) return;
  MXmlItem* preset = m_List->GetSelectedPreset();
  if (!preset) return;
  const Text question = m_NamedMode ? Text(Text::Format(Text("Are you sure you want to delete the selected preset "
                                                             "<cred>{0}</cred> ?"))
                                               .arg(NameForMarkup(*preset)))
                                    : Text("Are you sure you want to delete the selected preset?");
  if (!Confirm(*this, question)) return;
  RunChange([&] {
    PresetListBox::RowList& rows = m_List->GetRows();
    for (int i = 0; i < rows.GetCount(); ++i)
      if (rows[i]->m_Preset == preset) {
        rows.Delete(i);
        break;
      }
    if (m_PresetToSelect == preset) m_PresetToSelect = nullptr;
    preset->Delete();
    WriteDatabase();
    Actualise();
  });
}

void MPresetManager::MPresetWindow::OnFavourite(MOnNotifyParams& params) {
  (void)params;
  MXmlItem* preset = m_List->GetSelectedPreset();
  if (!preset) return;
  RunChange([&] {
    const MStringAndHashT<24> key(Text("Favourite"));
    if (preset->FindAttribute(key)) preset->DeleteAttribute(key);
    else preset->SetAttribute(key, MVariant(int8_t(1)));
    WriteDatabase();
    Actualise();
  });
}

void MPresetManager::MPresetWindow::OnEditInfo(MOnNotifyParams& params) {
  (void)params;
  MXmlItem* preset = m_List->GetSelectedPreset();
  if (!preset) return;
  Text info = Attribute(*preset, "info");
  if (!MShowEditTextMultiLine(*this, Text("Edit preset information"), info, 1, MCharFilter::All)) return;
  RunChange([&] {
    preset->SetAttribute("info", MVariant(info));
    WriteDatabase();
    Actualise();
  });
}

// ---- Order ---------------------------------------------------------------------------------------

void MPresetManager::MPresetWindow::OnListBoxMove(MOnItemParams<MVector2DT<int>>& params) {
  Tree* folder = m_Tree->m_SelectedItem;
  if (!folder || !folder->m_Item) return;
  // By the time the move arrives the list shows the folder's rows as listed again (the end
  // of the drag refreshes it), so the rows name both presets. They need not be the
  // folder's presets in stored order: the list may be sorted, filtered, or leave out
  // presets the target cannot show.
  PresetListBox::RowList& rows = m_List->GetRows();
  const auto presetAt = [&rows](int row) { return row >= 0 && row < rows.GetCount() ? rows[row]->m_Preset : nullptr; };
  MXmlItem* moved = presetAt(params.m_Item.x);
  MXmlItem* target = presetAt(params.m_Item.y);
  MXmlItem& stored = *folder->m_Item;
  RunChange([&] {
    SortByElementName(stored);
    if (moved && target && moved != target && moved->m_Parent == &stored && target->m_Parent == &stored)
      MoveChild(stored, IndexOfChild(stored, moved), IndexOfChild(stored, target));
    WriteDatabase();
    Actualise();
  });
}

// ---- Exchange ------------------------------------------------------------------------------------------

// The exchange servers are not reached: both buttons only show the database afresh.
void MPresetManager::MPresetWindow::OnOnlinePresetExchange(MOnNotifyParams& params) {
  (void)params;
  if (!m_List->GetSelectedPreset()) return;
  RunChange([&] { ReloadTree(); });
}

void MPresetManager::MPresetWindow::OnOnlinePresetExchangeDownload(MOnNotifyParams& params) {
  (void)params;
  RunChange([&] { ReloadTree(); });
}
