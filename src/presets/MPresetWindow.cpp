// The preset window: construction, the folder tree's drops, the list box, loading from the
// list and the saved state. The refresh and its helpers are in MPresetWindowBrowsing.cpp.
#include "presets/MPresetWindow.h"

#include <climits>
#include <memory>

#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MShowError.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MEdit.h"
#include "gui/widgets/MStatic.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MRand.h"
#include "presets/MPresetBase.h"

namespace {

using Text = MStringT<60>;
using Window = MPresetManager::MPresetWindow;

// Single line, centred vertically: the captions of buttons.
const MSet<char> kCaptionFlags{3, 4};
// A search field shows in this framework colour (red 0x7F, opaque).
constexpr uint32_t kSearchColour = 0xFF00007F;
// Auto-open starts on for databases with at least this many folders.
constexpr int kAutoOpenFolders = 20;

bool SameName(const Text& a, const Text& b) {
  // Comparing the lengths first turns away names of unequal length before CompareStrings runs, so
  // a name that merely begins like the other one cannot pass as equal.
  return a.GetLength() == b.GetLength() && Text::CompareStrings(a, 0, b, 0, INT_MAX) == 0;
}

MStdIcon::Enum Icon(const char* keyword) { return static_cast<MStdIcon::Enum>(::MStdIcon::ParseString(Text(keyword))); }

MContent Caption(const char* text) { return MContent(Text(text), kCaptionFlags); }

// A push button of a button row, wired to handler before it joins the row.
MButton* AddButton(Window& window, MControl& parent, MLayout& row, const char* id, const char* caption,
                   void (Window::*handler)(MOnClickParams&), const char* help) {
  // The button is created as a child of parent, while row only arranges it. The row must therefore
  // belong to the same parent, as the rows built in the constructor do.
  auto* button = new MButton(parent, Text(id), Caption(caption));
  button->m_MinimalClientSize.y = 24;
  button->SetHelpMessage(Text(help));
  button->m_OnClick.Add(&window, handler);
  row.Add(*button);
  return button;
}

// A caption button on owner's caption: a switch bound to state when state is not null.
MCaptionButton* AddCaptionButton(Window& window, MControl& owner, const char* id, const MContent& content,
                                 char* state, void (Window::*handler)(MOnItemParams<MCaptionButton*>&),
                                 const char* help) {
  // With a state pointer the caption button works directly on the window's own char, so handlers
  // such as OnAutoOpen read the member and never flip it themselves. The pointed-to member must
  // live as long as the button. Without one the button gets a constant 0 and is a plain push
  // button.
  auto* button = state ? new MCaptionButton(Text(id), content, 1, MTypeStorage<char, char>(state))
                       : new MCaptionButton(Text(id), content, 0, MTypeStorage<char, char>(char(0)));
  // A null help is allowed and leaves the help text untouched; the Edit button of the information
  // field uses this.
  if (help) button->m_HelpText = Text(help);
  button->m_OnClick.Add(&window, handler);
  owner.AddUserCaptionButton(button);
  return button;
}

// The first preset of the database in stored depth-first order; null when none.
MXmlItem* FirstPreset(MXmlItem& root) {
  const Text preset("preset");
  MXmlItem::IteratorRecursive it(root);
  // The root is excluded by address, so a root item that itself carries the name "preset" is not
  // mistaken for a stored preset. The walk stops at the first hit.
  while (it++)
    if (it.m_Current != &root && SameName(it.m_Current->m_Name, preset)) return it.m_Current;
  return nullptr;
}

}  // namespace

// ---- The folder tree ------------------------------------------------------------------------

MPresetManager::MPresetTreeControl::MPresetTreeControl(MControl& parent, const MStringT<60>& id,
                                                       MPresetWindow* window)
    : MTreeControlT(parent, id), m_PresetWindow(window) {}

// The folder whose row lies under position, or null. Both drop methods use it, and both treat null
// as a refusal.
MPresetManager::MPresetTree* MPresetManager::MPresetTreeControl::FolderAt(MVector2DT<int> position) const {
  // While the rows have no positive height, no position can be turned into a row.
  if (m_ItemHeight <= 0) return nullptr;
  return GetRow(GetRowAt(position));
}

// Asked while a preset is dragged over the tree. Besides answering, it moves the tree's selection
// to the folder under the pointer, so the user sees where the preset would land.
// PresetListBox::AfterDragDrop puts the selection back afterwards.
char MPresetManager::MPresetTreeControl::CanDrop(MControl& source, const MStringT<60>& type,
                                                 MVector2DT<int> position) {
  (void)source;
  if (!SameName(type, Text("preset"))) return 0;
  MPresetTree* folder = FolderAt(position);
  if (!folder) return 0;
  // The list must keep its rows during the drag, because ProcessTreeDrop takes the dragged preset
  // from the list's selection. The browsed folder therefore stays in m_BrowsedFolder while the
  // selection wanders.
  if (folder != m_SelectedItem) SetSelectedItem(folder, false);
  return 1;
}

// The result says that a folder was hit, not that a preset was moved: ProcessTreeDrop makes its
// own checks and reports nothing back. The type is not tested again here, since CanDrop is where
// other types are refused.
char MPresetManager::MPresetTreeControl::ProcessDrop(MControl& source, const MStringT<60>& type,
                                                     MVector2DT<int> position) {
  (void)source, (void)type;
  MPresetTree* folder = FolderAt(position);
  if (!folder) return 0;
  if (m_PresetWindow) m_PresetWindow->ProcessTreeDrop(folder);
  return 1;
}

// ---- The list --------------------------------------------------------------------------------

MPresetManager::PresetListBox::PresetListBox(MControl& parent, const MStringT<60>& id, MPresetWindow* window)
    : MListBox(&parent, id), m_PresetWindow(window) {
  // kOwnsProvider belongs with the provider allocated below, which no other object here keeps a
  // pointer to.
  m_Options |= kOwnsProvider | kDragRows;
  // This text must stay equal to the one MPresetTreeControl::CanDrop compares with, or the tree
  // refuses every row dragged from the list.
  m_DragFormat = Text("preset");
  SetProvider(new Provider(new RowList(), true));
}

// The selected row's preset, or null when the selection lies outside the rows, as it does in an
// empty list. The item is borrowed from the database, so the pointer must not be kept across a
// reload, which replaces the items.
MXmlItem* MPresetManager::PresetListBox::GetSelectedPreset() {
  const int row = GetSelected();
  if (row < 0 || row >= GetRows().GetCount()) return nullptr;
  return GetRows()[row]->m_Preset;
}

bool MPresetManager::PresetListBox::ProcessLDblClick(int index) {
  // The row is selected before the notice goes out because the handler, OnListBoxDoubleClick,
  // receives no index and loads whatever row is selected.
  SetSelected(MTypeStorage<int, int>(index), false);
  MOnNotifyParams notice;
  notice.m_Sender = this;
  m_OnDoubleClick.Execute(MEventProcessor::Global, notice);
  return true;
}

// Ends a drag that started in this list, whether or not it was accepted. The browsed folder is
// selected again before the refresh, since hovering over the tree may have left another folder
// selected and the refresh would otherwise start from that one.
void MPresetManager::PresetListBox::AfterDragDrop(MControl& target, const MStringT<60>& text, MVector2DT<int> position,
                                                  char accepted) {
  MListBox::AfterDragDrop(target, text, position, accepted);
  if (!m_PresetWindow) return;
  MPresetTreeControl* tree = m_PresetWindow->m_Tree;
  MPresetTree* browsed = m_PresetWindow->m_BrowsedFolder;
  if (tree && browsed && tree->m_SelectedItem != browsed) tree->SetSelectedItem(browsed, false);
  m_PresetWindow->Actualise();
}

// ---- Construction -----------------------------------------------------------------------------

MStringT<60> MPresetManager::MPresetWindow::WindowID(const MPresetManager& manager) {
  // The manager's name is part of the identifier, which keeps the windows of different managers
  // apart. A manager named "Filter" gives "Presets_Filter".
  Text id("Presets_");
  id << manager.m_Name;
  return id;
}

MPresetManager::MPresetWindow::MPresetWindow(MPresetManager& manager, MControl& control)
    : MControl(control.m_Module ? &control.m_Module->GetRootControl() : nullptr, WindowID(manager)),
      m_Manager(&manager) {
  // Without a window system or a module the controls are still built, but MakeWindow is not called
  // for them.
  if (MWindows::Instance && MWindows::Instance->GetWindowSystem() && control.m_Module)
    MakeWindow(&control, manager.m_DefaultCaption, 0, MVector2DT<int>(), MVector2DT<int>(), 0);
  // The database is read before anything else looks at it: the tree, the choice of named mode, the
  // folder count and the search for the current preset all use m_Database.
  manager.LoadXML();
  SetHelpMessage(Text("<name>Preset management window</name> provides management for your presets."));
  AddCaptionButton(*this, *this, "Backup", Caption("Backup"), nullptr, &Window::OnCaptionClick<&Window::OnBackup>,
                   "<name>Backup</name> button lets you backup presets for all Tarnwickstudios software into a single "
                   "file, so you can transfer it to a different machine and restore the presets there for example.");
  AddCaptionButton(*this, *this, "Restore", Caption("Restore from backup"), nullptr,
                   &Window::OnCaptionClick<&Window::OnBackupRestore>,
                   "<name>Restore from backup</name> button lets you restore presets for all Tarnwickstudios software "
                   "from a single file created by the <reference>Backup</reference> button.");

  // The tree is built before any control takes it: a folder without a name ends here.
  auto root = std::make_unique<MPresetTree>();
  root->Load(manager.m_Database);
  // The first preset decides for the whole database: if it has a "name", the window gets the
  // favourite, sort, rename, search and information controls. An empty database leaves m_NamedMode
  // at its initial value. Without named mode those controls are never created, so code that uses
  // them must test their pointers.
  if (MXmlItem* first = FirstPreset(manager.m_Database)) m_NamedMode = first->FindAttribute("name") ? 1 : 0;
  // Folders of every depth are counted, including the randomiser folders the tree hides. With 19
  // the switch starts off, with 20 it starts on.
  m_AutoOpen = manager.m_Database.GetSubItemCountRecursive(Text("Directory")) >= kAutoOpenFolders ? 1 : 0;

  // Two cells side by side: the tree goes into the left one and the list into the right one, once
  // both are complete.
  auto* splitter = new MSplitter(*this, Text("splitter"), 0);
  splitter->SetCount(MVector2DT<int>(2, 1));
  SetClientLayout(splitter);

  m_Tree = new MPresetTreeControl(*splitter, Text("tree"), this);
  m_Tree->SetCaption(Text("Folders"), MCaptionType::Normal);
  m_Tree->m_OnSelectionChange.Add(this, &Window::OnTreeSelect);
  m_Tree->m_LayoutRatio.x = 1;
  // The list takes the spare width; the tree keeps room for its folder names.
  m_Tree->m_MinimalClientSize = MVector2DT<int>(150, 300);
  // The flag in the tree and the char m_AutoOpen hold the same setting and must change together;
  // OnAutoOpen does this for later clicks.
  if (m_AutoOpen) m_Tree->m_TreeSwitches |= MPresetTreeControl::kAutoOpen;
  m_Tree->SetControlFlag(MControlFlag::kEnableSaveState, true);
  m_Tree->SetHelpMessage(Text("<name>Folders tree</name> lets you organize your presets into any number of folders."));
  // From here the unique_ptr no longer guards the nodes. SetRoot hands them to the tree control,
  // and m_Root remains as a plain pointer for the window's own use.
  m_Root = root.release();
  m_Tree->SetRoot(m_Root);
  // Nodes are created open, so a large database would start with all its folders spread out.
  // Closing the first level shows just the top folders.
  if (m_AutoOpen) CloseFirstLevel();

  AddCaptionButton(*this, *m_Tree, "AutoOpen", Caption("Auto-open"), &m_AutoOpen,
                   &Window::OnCaptionClick<&Window::OnAutoOpen>,
                   "<name>Auto-open</name> switch makes the tree automatically open selected items, so that all "
                   "sub-folders are visible, whenever you select one.");
  AddCaptionButton(*this, *m_Tree, "OpenAll", Caption("Open all"), nullptr, &Window::OnCaptionClick<&Window::OnOpenAll>,
                   "<name>Open all</name> button expands the whole tree, so you can see all of the folders.");
  AddCaptionButton(*this, *m_Tree, "CloseAll", Caption("Close all"), nullptr,
                   &Window::OnCaptionClick<&Window::OnCloseAll>,
                   "<name>Close all</name> button collapses the whole tree except for the root folder.");

  auto* exportRow = new MLayoutBottom(*m_Tree);
  auto* folderRow = new MLayoutBottom(*m_Tree);
  m_FolderAdd = AddButton(*this, *m_Tree, *folderRow, "add", "Add", &Window::OnClick<&Window::OnAddDirectory>,
                          "<name>Add</name> button creates a new folder in the tree");
  m_FolderRename = AddButton(*this, *m_Tree, *folderRow, "rename", "Rename", &Window::OnClick<&Window::OnRenameDirectory>,
                             "<name>Rename</name> button lets you rename the selected folder.");
  m_FolderDelete =
      AddButton(*this, *m_Tree, *folderRow, "delete", "Delete", &Window::OnClick<&Window::OnDeleteDirectory>,
                "<name>Delete</name> button deletes the folder including all the presets and subfolders in it.");
  m_FolderExport = AddButton(*this, *m_Tree, *exportRow, "export", "Export", &Window::OnClick<&Window::OnExportDirectory>,
                             "<name><img icon=export> Export</name> button lets you export the selected folder "
                             "including all presets and sub-folders into a file, which you can then transfer to any "
                             "computer.");
  m_FolderImport = AddButton(*this, *m_Tree, *exportRow, "import", "Import", &Window::OnClick<&Window::OnImportDirectory>,
                             "<name><img icon=import> Import</name> button lets you import a file containing presets "
                             "and sub-folders and add it to the selected folder.");

  m_List = new PresetListBox(*splitter, Text("listbox"), this);
  m_List->SetCaption(Text("Presets"), MCaptionType::Normal);
  m_List->m_MinimalClientSize = MVector2DT<int>(150, 300);
  m_List->m_OnSelectionChange.Add(this, &Window::OnListBoxSelect);
  m_List->m_OnDoubleClick.Add(this, &Window::OnListBoxDoubleClick);
  m_List->m_OnItemMoveFinished.Add(this, &Window::OnListBoxMove);
  m_List->SetFocus();
  m_List->SetControlFlag(MControlFlag::kEnableSaveState, true);
  m_List->SetHelpMessage(Text("<name>Presets list</name> contains all presets available in the selected folder."));

  if (m_NamedMode) {
    AddCaptionButton(*this, *m_List, "Favourite", MContent(Icon("heartfull"), MSet<unsigned char>()), nullptr,
                     &Window::OnCaptionClick<&Window::OnFavourite>,
                     "<name><img icon=heartfull> Favourite</name> button toggles the 'favourite' indicator for the "
                     "selected preset.");
    // This switch and Sort write their own member and then run OnTreeSelect, which ignores its
    // sender and simply refreshes. The refresh is where the new setting takes effect.
    AddCaptionButton(*this, *m_List, "ShowFavourite", MContent("Show", Icon("heartfull"), MSide::Right),
                     &m_FavouritesOnly, &Window::OnCaptionClick<&Window::OnTreeSelect>,
                     "<name><img icon=heartfull> Show</name> button shows only the favourite presets and hides the "
                     "others.");
    AddCaptionButton(*this, *m_List, "Sort", Caption("Sort"), &m_SortAlphabetically,
                     &Window::OnCaptionClick<&Window::OnTreeSelect>,
                     "<name><img icon=rotate> Sort</name> button shows the presets sorted alphabetically.");
  }
  m_RandomButton = AddCaptionButton(*this, *m_List, "RandomPreset", MContent(Icon("randomize"), MSet<unsigned char>()),
                                    nullptr, &Window::OnCaptionClick<&Window::OnSelectRandomPresetFromList>,
                                    "<name><img icon=randomize> Random</name> button selects and loads a random preset "
                                    "from the current folder.");
  m_PreviousButton = AddCaptionButton(*this, *m_List, "Previous", MContent(Icon("lefttriangle"), MSet<unsigned char>()),
                                      nullptr, &Window::OnCaptionClick<&Window::OnSelectPrevPreset>,
                                      "<name><img icon=lefttriangle> Previous</name> button selects and loads the "
                                      "previous preset from the current folder.");
  m_NextButton = AddCaptionButton(*this, *m_List, "Next", MContent(Icon("righttriangle"), MSet<unsigned char>()),
                                  nullptr, &Window::OnCaptionClick<&Window::OnSelectNextPreset>,
                                  "<name><img icon=righttriangle> Next</name> button selects and loads the next preset "
                                  "from the current folder.");

  auto* exchangeRow = new MLayoutBottom(*m_List);
  auto* presetRow = new MLayoutBottom(*m_List);
  m_PresetSubmit = AddButton(*this, *m_List, *exchangeRow, "OnlinePresetExchange", "Submit preset",
                             &Window::OnClick<&Window::OnOnlinePresetExchange>,
                             "<name><img icon=network> Submit preset</name> button submits the selected preset to the "
                             "online exchange servers and retrieves all the presets currently in the database.");
  AddButton(*this, *m_List, *exchangeRow, "OnlinePresetExchange", "Download presets",
            &Window::OnClick<&Window::OnOnlinePresetExchangeDownload>,
            "<name><img icon=network> Download presets</name> button retrieves all the presets currently in the "
            "database.");
  // The Load button shares the handler of the double click, so both load the selected row and
  // report failures in the same way.
  m_PresetLoad = AddButton(*this, *m_List, *presetRow, "load", "Load", &Window::OnClick<&Window::OnListBoxDoubleClick>,
                           "<name>Load</name> button loads the specified preset.");
  AddButton(*this, *m_List, *presetRow, "add", "Add", &Window::OnClick<&Window::OnAdd>,
            "<name>Add</name> button creates a new preset using the current settings.");
  // The pointer is set in named mode alone, because presets without names have nothing to rename.
  if (m_NamedMode)
    m_PresetRename = AddButton(*this, *m_List, *presetRow, "rename", "Rename", &Window::OnClick<&Window::OnRename>,
                               "<name>Rename</name> button lets you rename the selected preset.");
  m_PresetReplace = AddButton(*this, *m_List, *presetRow, "replace", "Replace", &Window::OnClick<&Window::OnReplace>,
                              "<name><img icon=replace> Replace</name> button replaces the selected preset by one with "
                              "current settings.");
  m_PresetDelete = AddButton(*this, *m_List, *presetRow, "delete", "Delete", &Window::OnClick<&Window::OnDelete>,
                             "<name>Delete</name> button deletes the selected preset.");

  splitter->SetCell(MVector2DT<int>(0, 0), m_Tree);
  splitter->SetCell(MVector2DT<int>(1, 0), m_List);

  MPointerList<MXmlItem, 0> presets;
  GetPresetList(manager.m_Database, presets, 0);
  // The manager's current preset is looked up by its identifier across the whole database, not
  // just in one folder. A negative index means it is not there, and nothing is selected.
  const int current = GetPresetIndexByID(manager.m_Database, presets, manager.m_CurrentState->m_Identifier);
  if (current >= 0) {
    // The preset is remembered as well as selected, because LoadState may later restore an older
    // folder and row; it then selects this preset again.
    m_PresetToSelect = presets[current];
    SelectPreset(*m_PresetToSelect);
  }

  CreateCloseButton(MContent());

  if (m_NamedMode) {
    auto* searchRow = new MLayoutBottom(*this);
    m_Search = new MEdit(this, Text("Search"), Text(), 0);
    m_Search->m_Colorize = MColor::FromWord(kSearchColour);
    m_Search->m_LayoutBorder.y = 8;
    m_Search->SetHelpMessage(Text("<name>Search</name> filters the list of available presets to those containing the "
                                  "keywords in name or information."));
    // Each change of the text runs the same refresh as choosing a folder, so the list is filtered
    // while the user types.
    m_Search->m_OnChange.Add(this, &Window::OnTreeSelect);
    CreateLabelForControl<MLabel>(Caption("Search"), *m_Search);
    auto* clear = new MButton(*this, Text("Clear"), Caption("Clear"));
    clear->m_LayoutRatio.x = 0;
    clear->SetHelpMessage(Text("<name>Clear</name> button deletes all text in the search field."));
    clear->m_OnClick.Add(this, &Window::OnClick<&Window::OnClearSearch>);
    searchRow->Add(*clear);

    auto* infoRow = new MLayoutBottom(*this);
    m_Info = new MEditMultiLine(this, Text("info"), Text(), 0);
    m_Info->m_LayoutRatio.y = 100;
    m_Info->SetCaption(Text("Preset information"), MCaptionType::Normal);
    m_Info->SetControlFlag(MControlFlag::kCollapsable, true);
    // The field starts folded and read-only. Changes go through the Edit button on its caption,
    // which calls OnEditInfo.
    m_Info->SetCollapsed(MTypeStorage<char, char>(char(1)));
    m_Info->SetReadOnly(1);
    m_Info->m_MinimalClientSize.y = 80;
    m_Info->SetHelpMessage(Text("<name>Preset information</name> field contains optional information about the preset, "
                                "which you can edit when creating or renaming the preset."));
    AddCaptionButton(*this, *m_Info, "Edit", Caption("Edit"), nullptr, &Window::OnCaptionClick<&Window::OnEditInfo>,
                     nullptr);
    infoRow->Add(*m_Info);
  }
}

MPresetManager::MPresetWindow::~MPresetWindow() {
  // The tree control deletes the folder tree with itself.
  m_Root = nullptr;
  // This points at a node of the same tree, so it must not outlive it either.
  m_BrowsedFolder = nullptr;
}

// Clears the open bit of the root's direct children and keeps their other state bits. Deeper
// folders keep their own open bits, so a reopened child shows its subtree as it was. Nothing is
// redrawn here; a caller with a visible tree must refresh it, as OnCloseAll does.
void MPresetManager::MPresetWindow::CloseFirstLevel() {
  if (!m_Root) return;
  for (int i = 0; i < m_Root->m_Children.GetCount(); ++i) {
    MPresetTree& child = *m_Root->m_Children[i];
    child.m_State = MListItemState::FromBits(child.m_State.GetBits() & ~MPresetTreeControl::kOpen);
  }
}

// ---- Initialisation and state ----------------------------------------------------------------

void MPresetManager::MPresetWindow::InitializeControl() {
  // The base class initialises first, so that the refresh after it works on controls that are set
  // up.
  MControl::InitializeControl();
  Actualise();
}

// Restores the saved state in two passes over the same item, switching off one of the two controls
// in each. Both flags are on again at the end, so that later saves include the tree and the list.
void MPresetManager::MPresetWindow::LoadState(MXmlItem& item) {
  // Rows exist only once the restored folder is listed: the tree first, then the row.
  m_List->SetControlFlag(MControlFlag::kEnableSaveState, false);
  MControl::LoadState(item);
  m_List->SetControlFlag(MControlFlag::kEnableSaveState, true);
  // This refresh between the passes fills the list for the folder the first pass has just
  // restored. Without it the second pass would look for its row among the old rows.
  Actualise();
  // The tree sits out the second pass, since its folder is already in place and listed.
  m_Tree->SetControlFlag(MControlFlag::kEnableSaveState, false);
  MControl::LoadState(item);
  m_Tree->SetControlFlag(MControlFlag::kEnableSaveState, true);
  // The preset in use wins over the saved row, but just once: the pointer is cleared, so a later
  // LoadState keeps the row it restores and no pointer into the database lingers.
  if (m_PresetToSelect) {
    SelectPreset(*m_PresetToSelect);
    m_PresetToSelect = nullptr;
  }
}

// ---- Loading and dropping ------------------------------------------------------------------------

void MPresetManager::MPresetWindow::OnListBoxDoubleClick(MOnNotifyParams& params) {
  (void)params;
  // The preset comes from the selection and not from params, which lets the double click, the Load
  // button and SelectAndLoad share this method. With no row selected it does nothing.
  MXmlItem* preset = m_List->GetSelectedPreset();
  if (!preset) return;
  try {
    m_Manager->LoadPreset(*preset, this);
    // Reached when LoadPreset did not throw. After an MException the message is shown and the
    // marking is skipped.
    MarkSelectedPreset(*preset);
  } catch (const MException& failure) {
    MShowError(*this, MContent(failure.m_Message, MSet<char>()), Text());
  }
}

void MPresetManager::MPresetWindow::ProcessTreeDrop(MPresetTree* folder) {
  MXmlItem* preset = m_List->GetSelectedPreset();
  // Everything is checked before the preset leaves its place, so that it never ends up
  // unlinked from the database.
  if (!preset || !folder || !folder->m_Item || !preset->m_Parent) return;
  MXmlItem* parent = preset->m_Parent;
  // The parent caches a pointer to one of its children. If that is the preset being moved, the
  // cache must be dropped, or a lookup through the old parent could still find a child that has
  // left it.
  if (parent->m_SubItemCache == preset) parent->m_SubItemCache = nullptr;
  // The item itself is moved, not copied, so the pointer stays valid and its attributes and
  // content travel along.
  parent->m_Children.Unlink(preset);
  preset->m_Parent = nullptr;
  // The preset becomes the last child of the folder. Dropping it on the folder it came from is
  // allowed and moves it to the end: A, B, C with A dropped becomes B, C, A.
  folder->m_Item->AppendSubItem(preset);
  // Passing true makes a failed save read the file back, which also undoes the move in memory.
  SaveDatabase(true);
}

void MPresetManager::MPresetWindow::SaveDatabase(bool reloadOnFailure) {
  if (!m_Manager->HasDatabase()) return;
  try {
    // The root is marked before saving, as AddPreset does before it adds an item.
    m_Manager->m_Database.m_Marks |= MXmlItem::kMarkPreset;
    m_Manager->SaveXML();
  } catch (const MException& failure) {
    MShowError(*this, MContent(failure.m_Message, MSet<char>()), Text());
    // After a failed command the window shows what the file holds. A refresh keeps its
    // repaired names in memory instead: reading the file back would repair and fail again,
    // for ever.
    if (!reloadOnFailure) return;
    // Reading the file back replaces the items that the tree nodes point at through m_Item, so
    // ReloadTree has to follow at once.
    m_Manager->LoadXMLForced();
    ReloadTree();
  }
}

// ---- Stepping through the list ----------------------------------------------------------------

void MPresetManager::MPresetWindow::SelectAndLoad(int row) {
  // The selection must come first, because the handler called below loads the selected row.
  // Callers pass a row within the list.
  m_List->SetSelected(MTypeStorage<int, int>(row), true);
  MOnNotifyParams params;
  params.m_Sender = this;
  OnListBoxDoubleClick(params);
}

void MPresetManager::MPresetWindow::OnSelectRandomPresetFromList(MOnNotifyParams& params) {
  (void)params;
  const int count = m_List->GetCount();
  // An empty list ends here, which also keeps the modulo below from dividing by zero; the previous
  // and next steps guard themselves in the same way.
  if (count <= 0) return;
  // The draw covers the rows now shown, so folder, search and favourites narrow the choice. A draw
  // of 13 with 5 rows gives row 3. The current row may come up again, unlike in
  // MPresetManager::SelectRandomPreset, which redraws up to ten times to avoid it.
  SelectAndLoad(static_cast<int>(MRandT<MRandBase, unsigned int>::Global.Next() % static_cast<unsigned>(count)));
}

void MPresetManager::MPresetWindow::OnSelectPrevPreset(MOnNotifyParams& params) {
  (void)params;
  const int count = m_List->GetCount();
  if (count <= 0) return;
  // Adding count before subtracting keeps the value from going negative at the first row. With 5
  // rows, row 0 gives (5 + 0 - 1) % 5 = 4, the last row, and row 3 gives 7 % 5 = 2.
  SelectAndLoad((count + m_List->GetSelected() - 1) % count);
}

void MPresetManager::MPresetWindow::OnSelectNextPreset(MOnNotifyParams& params) {
  (void)params;
  const int count = m_List->GetCount();
  if (count <= 0) return;
  // The last row wraps to the first: with 5 rows, row 4 gives 5 % 5 = 0. A selection of -1 also
  // leads to row 0.
  SelectAndLoad((m_List->GetSelected() + 1) % count);
}

// ---- The tree's switches and buttons ----------------------------------------------------------

void MPresetManager::MPresetWindow::OnTreeSelect(MOnNotifyParams& params) {
  (void)params;
  // Serves the tree's selection, the search field and the Sort and favourites switches alike,
  // since the refresh reads all their settings afresh.
  Actualise();
}

void MPresetManager::MPresetWindow::OnListBoxSelect(MOnNotifyParams& params) {
  (void)params;
  // A new row changes the information shown but not the rows, so the full refresh is not needed
  // here.
  ActualiseInfo();
}

void MPresetManager::MPresetWindow::OnAutoOpen(MOnNotifyParams& params) {
  (void)params;
  // The caption button has already written the new value into m_AutoOpen, so the handler just
  // carries it over to the tree's flag. Folders already open or closed are left as they are.
  if (m_AutoOpen) m_Tree->m_TreeSwitches |= MPresetTreeControl::kAutoOpen;
  else m_Tree->m_TreeSwitches &= static_cast<uint8_t>(~MPresetTreeControl::kAutoOpen);
}

void MPresetManager::MPresetWindow::OnOpenAll(MOnNotifyParams& params) {
  (void)params;
  m_Tree->_ExpandTree(m_Root, true);
  m_Tree->Actualise();
}

void MPresetManager::MPresetWindow::OnCloseAll(MOnNotifyParams& params) {
  (void)params;
  CloseFirstLevel();
  // The root is opened explicitly, because a closed root would hide the first level as well and
  // leave a single row. CloseFirstLevel leaves the root's own state alone.
  if (m_Root) m_Root->m_State = MListItemState::FromBits(m_Root->m_State.GetBits() | MPresetTreeControl::kOpen);
  m_Tree->Actualise();
}

void MPresetManager::MPresetWindow::OnClearSearch(MOnNotifyParams& params) {
  (void)params;
  // The search field exists in named mode alone, hence the test. The refresh is called directly,
  // so it does not depend on SetText raising the change event.
  if (m_Search) m_Search->SetText(Text());
  Actualise();
}

// The editing commands are in MPresetWindowCommands.cpp, the exchange, export and backup
// commands in MPresetExport.cpp and MPresetBackup.cpp.
