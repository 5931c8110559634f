/*
 * Shows the folders below a root path as a tree and runs the commands that create, rename and
 * delete folders or move the root. The three editing handlers ask in a modal dialog, look the
 * selection up again, change the disk through MFile and then bring nodes and rows into line. The
 * buttons and menus move the root through SetRootPath, which builds a new root node. Both popup
 * menus share m_PopupMenu and m_MenuPaths: the opening handler fills them, and the close handler
 * uses the chosen value as an index into the paths.
 */
#include "gui/lists/MDirectoryTreeControl.h"

#include "gui/core/MSTML.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/dialogs/MShowError.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/dialogs/MShowYesNo.h"
#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/widgets/MButton.h"
#include "io/MEscapeConvertor.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"

namespace {

using Text = MStringT<60>;
using Node = MDirectoryTreeDynamic;

// Captions and rows: one line, centred vertically.
constexpr MSet<char> kCaptionFlags{3, 4};

// Standard icons.
constexpr int kIconAdd = 12;
constexpr int kIconDelete = 13;
constexpr int kIconDirectory = 42;
constexpr int kIconDrive = 44;
constexpr int kIconHeartFull = 109;

// The tag under which a root-folder button keeps its row of the table below.
constexpr int32_t kRootFolderTag = 0;

// The root-folder buttons, in order; a negative kind is the file-system root.
struct RootFolder {
  // Serves as both the id and the caption of the button.
  const char* m_Name;
  // A MFile::SystemPath value, cast back to the enum when the buttons are made.
  int m_Kind;
};
// The position of a row here is also the index in the button's tag and in m_RootFolderPaths, so
// "Home" is 1 in all three.
constexpr RootFolder kRootFolders[] = {
    {"Root", -1},
    {"Home", MFile::SystemPath::Home},
    {"Desktop", MFile::SystemPath::Desktop},
    {"Documents", MFile::SystemPath::Documents},
    {"Downloads", MFile::SystemPath::Downloads},
};

const char* const kFavouritesFile = "FavouritePaths.xml";
const char* const kFavouritesRoot = "FavouritePaths";
const char* const kFavouritePath = "Path";

// An int in a form that a control's tags can hold; OnRootDirectoryButton gets it back with a
// dynamic_cast, which yields null for a tag of another type.
class TaggedIndex : public MTaggedObject {
 public:
  explicit TaggedIndex(int index) : m_Index(index) {}
  int m_Index;
};

MContent RootContent(const Text& caption) {
  MContent content(caption, kCaptionFlags);
  content.GetWritable().m_Font = MStdFont::Italic;
  return content;
}

// An empty path counts as the root just as "/" does.
bool IsFileSystemRoot(const Text& path) { return path.IsEmpty() || (path.GetLength() == 1 && path[0] == '/'); }

// The same text unit by unit (folder names may differ in letter case only).
bool SameUnits(const Text& a, const Text& b) {
  // The lengths are compared first because the comparison stops after a.GetLength() units: without
  // that test "Doc" would equal "Docs".
  return a.GetLength() == b.GetLength() && Text::CompareStringsCS(a, 0, b, 0, a.GetLength()) == 0;
}

// The count is the largest int, so it sets no practical limit and both texts are compared to their
// ends.
bool SameText(const Text& a, const Text& b) { return Text::CompareStrings(a, 0, b, 0, 0x7FFFFFFF) == 0; }

// A name the rename may join to the parent folder: one path component of its own.
bool IsPlainEntryName(const Text& name) {
  if (name.IsEmpty()) return false;
  // Refuses "." and ".."; ".a" passes on its second character and "..." on its length. name[1] is
  // read only when the length is 2.
  if (name.GetLength() <= 2 && name[0] == '.' && (name.GetLength() == 1 || name[1] == '.')) return false;
  // Both kinds of slash are refused on every platform.
  for (int i = 0; i < name.GetLength(); ++i)
    if (name[i] == '/' || name[i] == '\\') return false;
  return true;
}

// Works in place; a text of whitespace alone becomes empty, which IsPlainEntryName then refuses.
void TrimWhitespace(Text& text) {
  Text::CutOffClassificators::Whitespace whitespace;
  text.CutOffFromBeginningT(whitespace);
  text.CutOffFromEndT(whitespace);
}

Text FavouritesPath() { return MModule::GetDataPath_File_User_RootLevel(Text(kFavouritesFile), 0); }

// The number of characters of path that a full-path entry name covers: the whole name
// when path equals it or continues it after a "/", else 0.
int CoveredBy(const Text& path, const Text& name) {
  // For the name "/home/ann" (9 characters), the path "/home/ann/Music" gives 9, while
  // "/home/anna" gives 0 because its character at index 9 is "a" and not "/".
  const int length = name.GetLength();
  if (length == 0 || path.GetLength() < length) return 0;
  if (Text::CompareStrings(path, 0, name, 0, length) != 0) return 0;
  if (path.GetLength() > length && path[length] != '/') return 0;
  return length;
}

}  // namespace

// ---- Construction --------------------------------------------------------------------------

MDirectoryTreeControl::MDirectoryTreeControl(MControl* parent, const MStringT<60>& id, const MStringT<60>& rootPath,
                                             char showFiles, char withIcons)
    : MTreeControlT(parent, id), m_RootContent(RootContent(Text("Root"))) {
  if (withIcons) {
    MStyle* style = GetStyleForWindow();
    // m_FixedItemHeight is in pixels or in standard units depending on the switch. Without a style
    // there is nothing to convert with, so the number is taken as pixels.
    const bool inPixels = (m_Switches & kItemHeightInPixels) || !style;
    const int pixels = inPixels ? m_FixedItemHeight : style->ConvertStandardY(m_FixedItemHeight);
    if (pixels < kIconRowHeight) {
      // The height and its unit switch change together; the number alone would be read in the old
      // unit.
      m_FixedItemHeight = kIconRowHeight;
      m_Switches |= kItemHeightInPixels;
    }
  }
  m_TreeSwitches &= static_cast<uint8_t>(~kCloseOtherBranches);
  auto* root = new Node(rootPath, showFiles, withIcons, 0);
  SetBits(*root, kOpen, true);
  SetRoot(root);
}

MDirectoryTreeControl::~MDirectoryTreeControl() {
  delete m_PopupMenu;
  m_PopupMenu = nullptr;
}

MControl* MDirectoryTreeControl::CreateForDefinition(MControl& parent) {
  return new MDirectoryTreeControl(parent, Text(), Text("/"), 0, 1);
}

// ---- Root and paths ------------------------------------------------------------------------

void MDirectoryTreeControl::SetRootPath(const MStringT<60>& path, char notify, char captionFromPath) {
  // The options are read and the new root is made while the old tree still stands: Clear deletes
  // the node they come from, and an exception from the constructor leaves the old tree in place.
  // Without a root both options are 0.
  const char showFiles = m_Root && (m_Root->m_Options & Node::kShowFiles) ? 1 : 0;
  const char withIcons = m_Root && (m_Root->m_Options & Node::kWithIcons) ? 1 : 0;
  auto* root = new Node(path, showFiles, withIcons, 0);
  Clear();
  SetBits(*root, kOpen, true);
  SetRoot(root);
  // Set before Actualise, as the root row takes its content from here. With captionFromPath,
  // "/mnt/data" shows itself, while "/" still shows "Root".
  m_RootContent = RootContent(!captionFromPath || IsFileSystemRoot(path) ? Text("Root") : path);
  Actualise();
  if (notify) {
    ExecuteOnChange();
    PostSelectionChange();
  }
}

MStringT<60> MDirectoryTreeControl::GetRootPath() const { return m_Root ? m_Root->GetPath() : Text(); }

MStringT<60> MDirectoryTreeControl::GetPath(const Node* node) const { return node ? node->GetPath() : GetRootPath(); }

MStringT<60> MDirectoryTreeControl::GetSubPath(const Node* node) const { return node ? node->GetSubPath() : Text(); }

// Walks down one path part at a time. SearchSubItem looks only at children already listed, so
// EnsureSubItems comes before each search; the node returned has been listed too. An empty subPath
// returns the root.
MDirectoryTreeDynamic* MDirectoryTreeControl::GetSubPathItem(const MStringT<60>& subPath, char nearest) {
  if (!m_Root) return nullptr;
  MStringList parts;
  subPath.Split('/', parts);
  Node* node = m_Root;
  node->EnsureSubItems();
  int first = 0;
  // A leading "/" leaves an empty first part, which names no folder and is skipped.
  if (parts.GetCount() > 0 && parts[0].IsEmpty()) {
    first = 1;
    // The file-system root lists the user's folders under their full paths: the longest
    // one that holds the path takes the parts it covers.
    Node* best = nullptr;
    int covered = 0;
    for (int i = 0; i < node->m_Children.GetCount(); ++i) {
      Node* child = node->m_Children[i];
      if (!child->IsSystemEntry() || child->GetName().IsEmpty() || child->GetName()[0] != '/') continue;
      const int length = CoveredBy(subPath, child->GetName());
      // Strictly greater, so the longest entry wins and the first one wins among equals; an entry
      // that covers nothing gives 0 and is not taken.
      if (length > covered) {
        covered = length;
        best = child;
      }
    }
    if (best) {
      // The entry's own parts are counted to find where the walk goes on: "/home/ann" splits into
      // "", "home" and "ann", so for "/home/ann/Music" first becomes 3 and the next part searched
      // is "Music".
      MStringList nameParts;
      best->GetName().Split('/', nameParts);
      first = nameParts.GetCount();
      node = best;
      node->EnsureSubItems();
    }
  }
  for (int i = first; i < parts.GetCount(); ++i) {
    const int index = node->SearchSubItem(parts[i]);
    // With nearest set, node is still the last folder that matched, so "a/b/x" without an "x"
    // gives the node of "b".
    if (index < 0) return nearest ? node : nullptr;
    node = node->m_Children[index];
    node->EnsureSubItems();
  }
  return node;
}

void MDirectoryTreeControl::SetSelectedSubPath(const MStringT<60>& subPath, char notify) {
  // With nearest set, null comes back only when the tree has no root.
  Node* node = GetSubPathItem(subPath, 1);
  if (!node) return;
  // Starts at the parent, so the target keeps its own open state. Actualise follows before
  // EnsureVisible because the newly opened branches bring rows that were not there before.
  for (Node* ancestor = node->m_Parent; ancestor; ancestor = ancestor->m_Parent) SetBits(*ancestor, kOpen, true);
  Actualise();
  EnsureVisible(node);
  SetSelectedItem(node, notify != 0);
}

void MDirectoryTreeControl::SetSelectedPath(const MStringT<60>& path, char notify) {
  SetSelectedSubPath(MPathFormat<0>::GetRelativePath(path, GetRootPath()), notify);
}

// ---- Buttons -------------------------------------------------------------------------------

void MDirectoryTreeControl::CreateButtons(MLayout* layout, char flat) {
  if (!layout) layout = new MLayoutBottom(*this);
  // Shared by all the buttons below, so that they agree in background and stay out of the tab
  // order.
  const auto button = [&](const char* id, const MContent& content, void (MDirectoryTreeControl::*handler)(MOnClickParams&)) {
    auto* made = new MButton(*this, Text(id), content, MButton::MakeClickHandler(this, handler));
    made->SetShowBackground(flat ? 0 : 1);
    made->SetControlFlag(MControlFlag::kTabStop, false);
    return made;
  };
  layout->Add(*button("create", MContent(Text("Create"), kCaptionFlags), &MDirectoryTreeControl::ClickCreate));
  layout->Add(*button("rename", MContent(Text("Rename"), kCaptionFlags), &MDirectoryTreeControl::ClickRename));
  layout->Add(*button("delete", MContent(Text("Delete"), kCaptionFlags), &MDirectoryTreeControl::ClickDelete));
  // Tested once, at this call: a later SetRootPath neither adds nor removes the root-folder
  // buttons.
  if (!IsFileSystemRoot(GetRootPath())) return;

  // Emptied and filled in step with the buttons, so that tag i and path i belong together.
  m_RootFolderPaths.Clear();
  auto* left = new MLayoutLeft(*this);
  for (int i = 0; i < static_cast<int>(sizeof(kRootFolders) / sizeof(kRootFolders[0])); ++i) {
    const RootFolder& row = kRootFolders[i];
    m_RootFolderPaths.Add(row.m_Kind < 0 ? Text("/")
                                         : MFile::SystemPath::Get(static_cast<MFile::SystemPath::Enum>(row.m_Kind)));
    MButton* made = button(row.m_Name, MContent(Text(row.m_Name), kCaptionFlags), &MDirectoryTreeControl::ClickRootDirectory);
    made->m_Tags.Set(kRootFolderTag, new TaggedIndex(i), true);
    left->Add(*made);
  }
  // Drives and Favourites open menus instead of standing for one folder, so they get no tag and no
  // entry in m_RootFolderPaths.
  MButton* drives = button("Drives", MContent("Drives", static_cast<MStdIcon::Enum>(kIconDrive), MSide::Bottom),
                           &MDirectoryTreeControl::ClickDrives);
  drives->m_Colorize = MColor(0, 127, 27, 255);
  left->Add(*drives);
  MButton* favourites =
      button("Favourites", MContent("Favourites", static_cast<MStdIcon::Enum>(kIconHeartFull), MSide::Bottom),
             &MDirectoryTreeControl::ClickFavourites);
  favourites->m_Colorize = MColor(127, 0, 0, 255);
  left->Add(*favourites);
}

// ---- Tree editing --------------------------------------------------------------------------

void MDirectoryTreeControl::Clear() {
  // The old tree goes whatever the ownership switch says.
  const uint8_t switches = m_TreeSwitches;
  // The bit is set just for this SetRoot call, so that it deletes the old tree; the saved switches
  // are then put back and apply to the next root.
  m_TreeSwitches |= kOwnsRoot;
  SetRoot(nullptr);
  m_TreeSwitches = switches;
  Invalidate();
}

// Every pointer into the subtree (selection, pending item, sibling links, rows) is moved or
// cleared before the node is deleted. The caller must not use node afterwards.
void MDirectoryTreeControl::DeleteItem(Node& node, char notify) {
  if (&node == m_Root) {
    SetSelectedItem(nullptr, notify != 0);
    Node* root = m_Root;
    // The root, the rows and the pending item are let go before the delete, so that none of them
    // refers to a freed node.
    m_Root = nullptr;
    m_Rows.Clear(0, 0);
    m_PendingVisibleItem = nullptr;
    if (m_TreeSwitches & kOwnsRoot) delete root;
    Actualise();
    return;
  }
  if (m_SelectedItem == &node || (m_SelectedItem && m_SelectedItem->IsDescendantOf(&node))) {
    // Done while node is still linked, since its row, sibling and parent are needed. For a node in
    // the top row, or where no row is found, the previous sibling is taken, then the parent.
    const int row = GetRowOf(&node);
    Node* target = row > 0 ? GetRow(row - 1) : nullptr;
    if (!target) target = node.m_Previous ? node.m_Previous : node.m_Parent;
    SetSelectedItem(target, notify != 0);
  }
  if (m_PendingVisibleItem == &node || (m_PendingVisibleItem && m_PendingVisibleItem->IsDescendantOf(&node)))
    m_PendingVisibleItem = nullptr;
  if (node.m_Previous) node.m_Previous->m_Next = node.m_Next;
  if (node.m_Next) node.m_Next->m_Previous = node.m_Previous;
  // Read now because node is gone once the children list has deleted its entry.
  Node* parent = node.m_Parent;
  m_Rows.Clear(0, 0);
  for (int i = 0; parent && i < parent->m_Children.GetCount(); ++i)
    if (parent->m_Children[i] == &node) {
      parent->m_Children.Delete(i);
      break;
    }
  Actualise();
}

// The emptiness result is forgotten along with the children: a folder probed as empty would
// otherwise show no cross after its first sub-folder is created.
void MDirectoryTreeControl::RefreshNode(Node& node) {
  CloseBranch(node);
  node.DropSubItems(true);
  // The rows may point into the dropped branch.
  BuildRows();
}

void MDirectoryTreeControl::ShowFailure(const MStringT<60>& message) {
  MShowError(*this, MContent(message, kCaptionFlags), Text());
}

// The refusal text is a format whose {0} receives the node's full path. Callers ask before opening
// their dialog, so a refused folder gets no question.
bool MDirectoryTreeControl::MayChange(Node& node, const char* refusal) {
  if (&node != m_Root && !node.IsSystemEntry()) return true;
  ShowFailure(Text::Format(Text(refusal)).arg(node.GetPath()).GetString());
  return false;
}

void MDirectoryTreeControl::OnDirectoryCreate(MOnNotifyParams&) {
  Text name;
  if (!MShowEditText(*this, Text("Enter new directory name"), name, 1, MCharFilter::All)) return;
  TrimWhitespace(name);
  // The dialog's loop runs queued events, which may have changed the tree: the base is
  // taken afterwards.
  Node* base = m_SelectedItem ? m_SelectedItem : m_Root;
  if (!base) return;
  // Kept as text because the refresh below deletes nodes; SetSelectedPath finds the new folder
  // again by this path.
  const Text path = MPathFormat<0>::AppendPath(base->GetPath(), name);
  try {
    MFile::CreatePath(path);
  } catch (MException& failure) {
    // There is no return here, unlike in rename and delete: the base folder is listed anew all the
    // same, and SetSelectedPath then selects the deepest folder of the path that it finds.
    ShowFailure(failure.m_Message);
  }
  // The error box's loop may have changed the tree as well.
  base = m_SelectedItem ? m_SelectedItem : m_Root;
  if (!base) return;
  // Drops the old children, so that the search in SetSelectedPath lists the folder again and meets
  // the new entry.
  RefreshNode(*base);
  SetSelectedPath(path, 1);
  Actualise();
}

void MDirectoryTreeControl::OnDirectoryRename(MOnNotifyParams&) {
  Node* node = m_SelectedItem;
  if (!node || !MayChange(*node, "Directory \"{0}\" cannot be renamed.")) return;
  // Name and path are copied, as the node may be deleted while the dialog is open.
  const Text old = node->GetName();
  const Text from = node->GetPath();
  Text text = old;
  const Text caption = Text::Format(Text("Rename directory \"{0}\" to")).arg(old).GetString();
  if (!MShowEditText(*this, caption, text, 1, MCharFilter::All)) return;
  TrimWhitespace(text);
  // The dialog's loop runs queued events: the folder asked about must still be selected.
  node = m_SelectedItem;
  // Compared by path and not by pointer: after a refresh the same folder may be represented by
  // another node.
  if (!node || !SameUnits(node->GetPath(), from)) return;
  // The text is joined to the parent folder: a separator or a dot name would move the
  // folder elsewhere instead of renaming it.
  if (!IsPlainEntryName(text)) {
    ShowFailure(Text("Invalid name."));
    return;
  }
  try {
    // For "/a/old" and the text "new" the target is "/a/new".
    MFile::Rename(from, MPathFormat<0>::AppendPath(MPathFormat<0>::ExtractPath(from), text));
  } catch (MException& failure) {
    ShowFailure(failure.m_Message);
    return;
  }
  // Changed only after the disk has accepted the new name. Listed children need no update, since
  // their paths are put together from the names above them. The node keeps its place among its
  // siblings until the parent is listed again.
  node->m_Path = text;
  node->m_DisplayName = text;
  Actualise();
  PostSelectionChange();
}

void MDirectoryTreeControl::OnDirectoryDelete(MOnNotifyParams&) {
  Node* node = m_SelectedItem;
  if (!node || !MayChange(*node, "Directory \"{0}\" cannot be deleted.")) return;
  const Text path = node->GetPath();
  // The question is markup, so the name is escaped: an ampersand or angle bracket in it would
  // otherwise be read as part of the markup.
  const Text question = Text::Format(Text("Are you sure you want to delete directory<p><p singleline=1><cred>{0}</cred>"
                                          "<p><p>and all subdirectories?"))
                            .arg(MEscapeConvertor::ConvertToXML(node->GetName()))
                            .GetString();
  auto* stml = new MSTML;
  MContent content(stml);
  stml->Load(question);
  if (!MShowYesNo(*this, content, 0, Text())) return;
  node = m_SelectedItem;
  if (!node || !SameUnits(node->GetPath(), path)) return;
  try {
    MFile::Delete(path);
  } catch (MException& failure) {
    ShowFailure(failure.m_Message);
    return;
  }
  // Runs without notification, because PostSelectionChange below reports the change once for the
  // whole command. node is invalid from here on.
  DeleteItem(*node, 0);
  Actualise();
  PostSelectionChange();
}

void MDirectoryTreeControl::OnRootDirectoryButton(MOnNotifyParams& params) {
  MControl* button = params.GetControl();
  if (!button) return;
  const auto* tag = dynamic_cast<const TaggedIndex*>(button->m_Tags.Get(kRootFolderTag));
  // A button without a usable tag, or an index outside the stored paths, does nothing.
  if (!tag || tag->m_Index < 0 || tag->m_Index >= m_RootFolderPaths.GetCount()) return;
  SetRootPath(m_RootFolderPaths[tag->m_Index], 1, 1);
}

// ---- Popup menus ---------------------------------------------------------------------------

MMenu& MDirectoryTreeControl::NewPopupMenu() {
  // The previous menu lives until the next one is built, so its close handler can still read the
  // result from it. The pointer is cleared before the new, so an exception there leaves null and
  // not a deleted menu.
  delete m_PopupMenu;
  m_PopupMenu = nullptr;
  m_PopupMenu = new MMenu(*this, Text());
  return *m_PopupMenu;
}

int64_t MDirectoryTreeControl::GetMenuChoice() const { return m_PopupMenu ? m_PopupMenu->m_ResultId : -1; }

void MDirectoryTreeControl::OnSelectRootDrive(MOnNotifyParams&) {
  m_MenuPaths.Clear();
  MFile::GetDriveList(m_MenuPaths);
  // With no drives found no menu opens, and the previous popup menu stays as it is.
  if (m_MenuPaths.GetCount() == 0) return;
  MMenu& menu = NewPopupMenu();
  for (int i = 0; i < m_MenuPaths.GetCount(); ++i)
    menu.AddItem(new MMenuItem(m_MenuPaths[i], static_cast<MStdIcon::Enum>(kIconDrive), i, false));
  // Attached before ShowModal, so that the handler is in place when the menu closes.
  menu.m_OnClose.Add(this, &MDirectoryTreeControl::OnSelectRootDriveHandler);
  menu.ShowModal();
}

void MDirectoryTreeControl::OnSelectRootDriveHandler(MOnNotifyParams&) {
  const int64_t value = GetMenuChoice();
  // The range is tested on the 64-bit value before it is narrowed to int; the -1 for no choice
  // fails the same test.
  if (value >= 0 && value < m_MenuPaths.GetCount()) SetRootPath(m_MenuPaths[static_cast<int>(value)], 1, 1);
}

void MDirectoryTreeControl::OnFavourites(MOnNotifyParams&) {
  MXmlItem favourites;
  try {
    favourites.Load(FavouritesPath());
  } catch (MException&) {
    // No file yet, or one that cannot be read: the menu offers the commands only.
    favourites.Clear();
  }
  MMenu& menu = NewPopupMenu();
  m_MenuPaths.Clear();
  // Visits the "Path" items only; other items in the file do not reach the menu.
  MXmlItem::IteratorName it(favourites, Text(kFavouritePath));
  while (it++) m_MenuPaths.Add(it.m_Current->m_Value.GetString());
  // Sorted before the entries are made, because each entry's value is its index in the sorted
  // list.
  m_MenuPaths.MergeSort([](const Text& a, const Text& b) { return Text::CompareStrings(a, 0, b, 0, 0x7FFFFFFF); });
  for (int i = 0; i < m_MenuPaths.GetCount(); ++i)
    menu.AddItem(new MMenuItem(m_MenuPaths[i], static_cast<MStdIcon::Enum>(kIconDirectory), i, false));
  if (m_MenuPaths.GetCount() > 0) menu.AddSeparator();
  // The handler tests the two command values before it treats a value as an index, so indices have
  // to stay below 10000.
  menu.AddItem(new MMenuItem(Text("Add selected directory to favourites"), static_cast<MStdIcon::Enum>(kIconAdd),
                             kAddFavourite, false));
  menu.AddItem(new MMenuItem(Text("Remove selected directory from favourites"),
                             static_cast<MStdIcon::Enum>(kIconDelete), kRemoveFavourite, false));
  menu.m_OnClose.Add(this, &MDirectoryTreeControl::OnFavouritesHandler);
  menu.ShowModal();
}

bool MDirectoryTreeControl::RemoveFavourite(const MStringT<60>& path) {
  const Text file = FavouritesPath();
  MXmlItem favourites{Text(kFavouritesRoot)};
  favourites.Load(file);
  // When nothing matches, the function returns before saving and the file is not rewritten.
  MXmlItem* entry = favourites.GetExistingSubItemWithValue(Text(kFavouritePath), path);
  if (!entry) return false;
  entry->Delete();
  favourites.SaveXML(file, 0);
  return true;
}

void MDirectoryTreeControl::OnFavouritesHandler(MOnNotifyParams&) {
  const int64_t value = GetMenuChoice();
  if (value < 0) return;
  // GetPath turns a null selection into the root path, so both commands act on the root when no
  // folder is selected.
  const Text current = GetPath(m_SelectedItem);
  const Text file = FavouritesPath();
  if (value == kRemoveFavourite) {
    try {
      if (!RemoveFavourite(current))
        MShowInfo(*this,
                  MContent(Text::Format(Text("Directory '{0}' is not present in the Favourites.")).arg(current).GetString(),
                           kCaptionFlags),
                  Text());
    } catch (MException& failure) {
      ShowFailure(failure.m_Message);
    }
    return;
  }
  if (value == kAddFavourite) {
    // m_MenuPaths still holds the list read when this menu opened, so duplicates are checked
    // without reading the file again.
    for (int i = 0; i < m_MenuPaths.GetCount(); ++i)
      if (SameText(m_MenuPaths[i], current)) {
        MShowInfo(*this,
                  MContent(Text::Format(Text("Directory '{0}' already is in the Favourites.")).arg(current).GetString(),
                           kCaptionFlags),
                  Text());
        return;
      }
    MXmlItem favourites{Text(kFavouritesRoot)};
    try {
      // The file is loaded again so that the new entry is appended to its full content, in file
      // order and not in the sorted order of the menu.
      favourites.Load(file);
    } catch (MException&) {
      // A missing or unreadable file starts a new list.
      favourites.Clear();
    }
    // Set after the load, so the saved root has this name whatever the load or the Clear left
    // there.
    favourites.m_Name = Text(kFavouritesRoot);
    auto* entry = new MXmlItem(Text(kFavouritePath));
    entry->m_Value = MVariant(current);
    favourites.AppendSubItem(entry);
    try {
      favourites.SaveXML(file, 0);
    } catch (MException& failure) {
      ShowFailure(failure.m_Message);
    }
    return;
  }
  if (value >= m_MenuPaths.GetCount()) return;
  // A copy, because m_MenuPaths may be refilled by another menu while the question below is open.
  const Text target = m_MenuPaths[static_cast<int>(value)];
  if (MFile::IsDirectory(target, 1)) {
    // The root goes to "/" first, so that a favourite outside the present root can be reached;
    // SetSelectedPath then opens the branches down to it.
    SetRootPath(Text("/"), 1, 1);
    SetSelectedPath(target, 1);
    return;
  }
  const Text question =
      Text::Format(Text("Directory '{0}' doesn't exist. Do you want to remove it from the favourites?")).arg(target).GetString();
  if (!MShowYesNo(*this, MContent(question, kCaptionFlags), 1, Text())) return;
  try {
    RemoveFavourite(target);
  } catch (MException& failure) {
    ShowFailure(failure.m_Message);
  }
}

// ---- Saved state ---------------------------------------------------------------------------

bool MDirectoryTreeControl::SaveState(MXmlItem& item) {
  MTreeControlT::SaveState(item);
  return true;
}

void MDirectoryTreeControl::LoadState(MXmlItem& item) {
  // Calls MControl directly and not the tree template, because the tree's part of the state is
  // restored by the steps below.
  MControl::LoadState(item);
  if (!m_Root) return;
  // Cleared directly, without a notification; the restored selection is reported further down.
  m_SelectedItem = nullptr;
  // The root's folder is listed anew: the saved states apply to the disk as it is now.
  SetBits(*m_Root, kOpen | kCheckMask, false);
  RefreshNode(*m_Root);
  // The refresh has just dropped the children, and LoadTreeState needs them in place to match the
  // saved names.
  m_Root->EnsureSubItems();
  LoadTreeState(*m_Root, item);
  // The rows are built once the saved open states are set, and before the selection is restored.
  BuildRows();
  if (Node* selected = LoadTreePath(item, "selected")) SetSelectedItem(selected, true);
  Actualise();
}
