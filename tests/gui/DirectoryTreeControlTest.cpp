// The folder tree control on the headless window system, over folders under the test HOME:
// the root row and the root buttons, creating, renaming and deleting folders (the text and
// yes/no dialogs answered by their hooks, error boxes by the modal driver), selecting paths,
// branches that list the disk anew, the saved state, and the favourites menu with its file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/widgets/MButton.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/lists/MDirectoryTreeControl.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/dialogs/MShowYesNo.h"
#include "gui/widgets/MStatic.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MGlobals.h"
#include "kernel/MModule.h"
#include "kernel/StringTestSupport.h"
#include "DialogFixture.h"

namespace {

namespace fs = std::filesystem;
using Tree = MDirectoryTreeControl;
using Node = MDirectoryTreeDynamic;

MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// What the dialogs were asked and how they answer.
struct Dialogs {
  // The text entry: the prompt and the first text it got; reply with ok, or cancel.
  static char EditText(MControl&, const MStringT<60>& caption, MStringT<60>& text) {
    // The prompt and the initial text are recorded before the answer is chosen, so a cancelled
    // dialog is recorded too. On cancel the text is left as it came in.
    prompts.push_back(Utf8(caption));
    initial = Utf8(text);
    if (!ok) return 0;
    text = Str(reply);
    return 1;
  }
  // The default button is kept as an int, so that the -1 set by Reset can mean that nothing was
  // asked.
  static char YesNo(MControl&, const MContent& content, char yesIsDefault, const MStringT<60>& caption) {
    ++questions;
    question = Utf8(content.GetText());
    yesDefault = yesIsDefault;
    questionCaption = Utf8(caption);
    return yes;
  }
  static void Info(MControl&, const MContent& content, const MStringT<60>&) { infos.push_back(Utf8(content.GetText())); }
  // The members are static and outlive a test, so SetUp has to call this each time. Questions are
  // answered with "No" unless a test says otherwise, so an unexpected deletion does not go ahead.
  static void Reset() {
    prompts.clear();
    infos.clear();
    initial = question = questionCaption = reply = "";
    questions = 0;
    yesDefault = -1;
    ok = true;
    yes = 0;
  }
  static inline std::vector<std::string> prompts, infos;
  static inline std::string initial, reply, question, questionCaption;
  static inline bool ok = true;
  static inline char yes = 0;
  static inline int questions = 0, yesDefault = -1;
};

// Counts notifications. They are queued, so the counters move only once MEventProcessor has run
// the events.
struct Changes : MEventTarget {
  void OnChange(MOnNotifyParams&) { ++changes; }
  void OnSelection(MOnNotifyParams&) { ++selections; }
  int changes = 0, selections = 0;
};

// Ties the tree to a scripted user: text, yes/no and info dialogs go to Dialogs through hooks,
// while error boxes really open and are closed by m_Driver. A usual test makes folders, builds a
// tree, sets the replies, calls Run and then checks both the disk and the rows.
class DirectoryTreeTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    Dialogs::Reset();
    // Setting a hook returns the previous one, which TearDown puts back so that other fixtures do
    // not end up in Dialogs.
    m_EditHook = MSetShowEditTextHook(&Dialogs::EditText);
    m_YesNoHook = MSetShowYesNoHook(&Dialogs::YesNo);
    m_InfoHook = SetShowInfoHook(&Dialogs::Info);
    m_Home = fs::path(std::getenv("HOME"));
    m_Base = m_Home / "directory-tree";
    fs::remove_all(m_Base);
    fs::create_directories(m_Base);
    m_Favourites = fs::path(Utf8(MModule::GetDataPath_File_User_RootLevel(Str("FavouritePaths.xml"), 0)));
    // A favourites file left by an earlier test would add rows to the menu and entries to the file
    // that the favourites tests compare in full.
    fs::remove(m_Favourites);
  }
  void TearDown() override {
    // Events still queued run first, while the hooks are in place and the owner window exists; a
    // dialog they might open is then still answered by Dialogs.
    MEventProcessor::Global.ExecuteEvents();
    MSetShowEditTextHook(m_EditHook);
    MSetShowYesNoHook(m_YesNoHook);
    SetShowInfoHook(m_InfoHook);
    DialogFixture::TearDown();
  }

  void Make(std::initializer_list<const char*> folders) {
    for (const char* folder : folders) fs::create_directories(m_Base / folder);
  }
  // A tree under the owner window over the test folder (or path), shown and laid out.
  Tree& MakeTree(const std::string& path = "") {
    // The tree becomes a child of the owner window, so tests keep just a reference. An empty path
    // stands for the test folder; a tree with an empty root has to be made with SetRootPath
    // afterwards.
    auto* tree = new Tree(*m_Owner, Str("Tree"), Str(path.empty() ? m_Base.string() : path), 0, 0);
    tree->m_ClientRect = MRectT<int>(0, 0, 199, 999);
    tree->Actualise();
    return *tree;
  }
  std::string Base(const std::string& below = "") const { return below.empty() ? m_Base.string() : (m_Base / below).string(); }
  // Gives the path relative to the root, so "" means that the root row is selected.
  static std::string Selected(Tree& tree) { return Utf8(tree.GetSubPath(tree.m_SelectedItem)); }
  static std::string Caption(Tree& tree, Node* node) { return Utf8(tree.GetItemContent(*node, node->m_State).GetText()); }
  // The rows' sub-paths ("" for the root).
  static std::vector<std::string> Rows(Tree& tree) {
    // Goes through the visible rows from top to bottom. Folders inside a closed branch are
    // missing, which lets the tests check what is open as well as the order.
    std::vector<std::string> rows;
    for (int i = 0; i < tree.GetRowCount(); ++i) rows.push_back(Utf8(tree.GetSubPath(tree.GetRow(i))));
    return rows;
  }
  // Adds the modal loops that stopped and those that were cut short. The same sum before and after
  // a command shows that no box was opened.
  int ModalRuns() const { return static_cast<int>(m_System.GetModalStops().size()) + m_System.GetModalLoopsCut(); }
  // Closes the error box the next command shows after recording its text.
  void ExpectError(std::string& text) {
    // Must be called before the command: the box runs its own modal loop inside the command, so
    // code after Run is reached only when the box is closed. The text is captured by reference and
    // has to outlive that Run. If no box appears it stays empty, and the comparison in the test
    // fails.
    m_Driver
        .Then([&text](MControl& window) {
          auto* message = ModalDriver::Find<MStatic>(window, "Info");
          text = message ? Utf8(message->m_Content.GetText()) : "<no message>";
        })
        .Click("Button0");
  }
  // Calls the handler as a button or menu would, with the tree as sender, and then runs the queued
  // events so that the checks see the final state.
  static void Run(Tree& tree, void (Tree::*command)(MOnNotifyParams&)) {
    MOnNotifyParams params;
    params.m_Sender = &tree;
    (tree.*command)(params);
    MEventProcessor::Global.ExecuteEvents();
  }
  static std::vector<std::string> MenuRows(Tree& tree) {
    std::vector<std::string> rows;
    // A tree that has not shown a menu gives no rows, so tests that must tell this from an empty
    // menu look at m_PopupMenu itself.
    if (!tree.m_PopupMenu) return rows;
    for (int i = 0; i < tree.m_PopupMenu->GetItemCount(); ++i) {
      MMenuItem& item = tree.m_PopupMenu->GetMenuItem(i);
      // A separator is recognised as a disabled row without text and is written as "-".
      rows.push_back(!item.IsEnabled() && item.m_Text.IsEmpty() ? "-" : Utf8(item.m_Text));
    }
    return rows;
  }
  // The user picks the row captioned text in the menu shown last.
  static void Choose(Tree& tree, const std::string& text) {
    MMenu* menu = tree.m_PopupMenu;
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < menu->GetItemCount(); ++i)
      if (Utf8(menu->GetMenuItem(i).m_Text) == text) {
        // The row is selected by its position, not by its ID, and the first row with the text
        // wins. The events are run before returning because the command may be queued.
        menu->SetSelected(MTypeStorage<int, int>(i), false);
        menu->ExecuteSelected();
        MEventProcessor::Global.ExecuteEvents();
        return;
      }
    ADD_FAILURE() << "no menu row " << text;
  }
  // The "Path" values of the favourites file in file order; "<no file>" without one.
  std::vector<std::string> FavouritesFile() const {
    // The first element names the root, so the vector is one longer than the number of favourites:
    // two paths give a size of 3.
    if (!fs::exists(m_Favourites)) return {"<no file>"};
    MXmlItem root;
    root.Load(Str(m_Favourites.string()));
    std::vector<std::string> paths{"root " + Utf8(root.m_Name)};
    // The iterator starts before the first match; m_Current may be used only after an increment
    // that returned true.
    MXmlItem::IteratorName it(root, Str("Path"));
    while (it++) paths.push_back(Utf8(it.m_Current->m_Value.GetString()));
    return paths;
  }
  void WriteFavourites(std::initializer_list<std::string> paths) const {
    MXmlItem root(Str("FavouritePaths"));
    for (const std::string& path : paths) {
      // Created with the root as parent, the entry becomes part of the tree that SaveXML writes,
      // so it is not deleted here.
      auto* entry = new MXmlItem(Str("Path"), &root);
      entry->m_Value = MVariant(Str(path));
    }
    // Saving needs the folder, and it may not exist if nothing has been stored there yet.
    fs::create_directories(m_Favourites.parent_path());
    root.SaveXML(Str(m_Favourites.string()), 0);
  }

  fs::path m_Home, m_Base, m_Favourites;
  MShowEditTextHook m_EditHook = nullptr;
  MShowYesNoHook m_YesNoHook = nullptr;
  MShowInfoHook m_InfoHook = nullptr;
};

// ---- Root row and buttons ------------------------------------------------------------------

TEST_F(DirectoryTreeTest, TheRootRowShowsRootOrTheRootPathAndANewRootNotifies) {
  Tree& tree = MakeTree("/");
  EXPECT_EQ(Caption(tree, tree.m_Root), "Root");
  EXPECT_EQ(tree.m_RootContent.GetData()->m_Font, MStdFont::Italic);
  Changes changes;
  tree.m_OnChange.Add(&changes, &Changes::OnChange);
  tree.m_OnSelectionChange.Add(&changes, &Changes::OnSelection);

  // The second argument asks for the path as the caption of the root row, the third for
  // notification. The calls below switch them off and on again; "/" is captioned "Root" even when
  // the path is asked for.
  tree.SetRootPath(Str(m_Home.string()), 1, 1);
  EXPECT_EQ(Caption(tree, tree.m_Root), m_Home.string());
  EXPECT_EQ(Utf8(tree.GetRootPath()), m_Home.string());
  EXPECT_EQ(changes.changes + changes.selections, 0) << "both are queued";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(changes.changes, 1);
  EXPECT_EQ(changes.selections, 1);

  tree.SetRootPath(Str(m_Home.string()), 0, 0);
  EXPECT_EQ(Caption(tree, tree.m_Root), "Root") << "the caption from the path only on request";
  tree.SetRootPath(Str("/"), 1, 1);
  EXPECT_EQ(Caption(tree, tree.m_Root), "Root");
  MEventProcessor::Global.ExecuteEvents();
  // The two notifying calls, to the home folder and to "/", make 2. The call with 0 as its last
  // argument adds nothing.
  EXPECT_EQ(changes.changes, 2) << "the quiet change did not notify";
}

TEST_F(DirectoryTreeTest, ButtonsByRootAndTheRootFolderButtonsMoveTheRoot) {
  const std::vector<std::string> commands{"create", "rename", "delete"};
  const std::vector<std::string> places{"Root", "Home", "Desktop", "Documents", "Downloads", "Drives", "Favourites"};
  struct Case {
    std::string root;
    bool places;
  } cases[] = {{Base(), false}, {"/", true}, {"", true}};
  for (const Case& c : cases) {
    Tree& tree = MakeTree(c.root);
    // MakeTree takes an empty path to mean the test folder, so the empty root has to be set here,
    // before the buttons are made: they depend on the root.
    if (c.root.empty()) tree.SetRootPath(Str(""), 0, 1);
    tree.CreateButtons(nullptr, 0);
    // The layouts the buttons made (the list box keeps one of its own for the scroll bar).
    std::vector<std::string> bottom, left;
    const MList<MLayout>& layouts = tree.GetLayouts();
    for (int l = 0; l < layouts.GetCount(); ++l) {
      // The bottom layout holds the commands and the left one the places. Another kind of layout
      // gives a null list, and the loop below then does nothing.
      std::vector<std::string>* names = dynamic_cast<MLayoutBottom*>(layouts[l])  ? &bottom
                                        : dynamic_cast<MLayoutLeft*>(layouts[l]) ? &left
                                                                                 : nullptr;
      for (int i = 0; names && i < layouts[l]->GetControlCount(); ++i)
        names->push_back(Utf8(layouts[l]->GetControl(i)->GetName()));
    }
    EXPECT_EQ(bottom, commands) << c.root;
    EXPECT_EQ(left, c.places ? places : std::vector<std::string>{}) << c.root;
    auto* create = dynamic_cast<MButton*>(tree.FindChild(Str("create")));
    ASSERT_NE(create, nullptr);
    // The buttons are left out of the tab order.
    EXPECT_FALSE(create->HasControlFlag(MControlFlag::kTabStop));
    // This tree has no place buttons and the same name as the others. It is removed so that the
    // search for "Tree" below finds one that has them.
    if (!c.places) delete &tree;
  }

  Tree& tree = *dynamic_cast<Tree*>(m_Owner->FindChild(Str("Tree")));
  ASSERT_TRUE(tree.FindChild(Str("Documents")));
  dynamic_cast<MButton*>(tree.FindChild(Str("Documents")))->Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Utf8(tree.GetRootPath()), Utf8(MFile::SystemPath::Get(MFile::SystemPath::Documents)));
  EXPECT_EQ(Utf8(tree.GetRootPath()), (m_Home / "Documents").string());

  // Which volumes exist depends on the machine, so the expected number of rows is asked for
  // instead of fixed.
  MStringList drives;
  MFile::GetDriveList(drives);
  dynamic_cast<MButton*>(tree.FindChild(Str("Drives")))->Click();
  MEventProcessor::Global.ExecuteEvents();
  if (drives.GetCount() == 0) EXPECT_EQ(tree.m_PopupMenu, nullptr) << "no volumes, no menu";
  else EXPECT_EQ(MenuRows(tree).size(), static_cast<size_t>(drives.GetCount()));
}

// ---- Commands ------------------------------------------------------------------------------

TEST_F(DirectoryTreeTest, CreateMakesTheTrimmedFolderUnderTheSelectionAndSelectsIt) {
  Make({"a", "empty"});
  Tree& tree = MakeTree();
  tree.SetSelectedSubPath(Str("a"), 0);
  // The spaces around the name must be gone from the folder on disk and from the selected path.
  Dialogs::reply = "  New  ";
  Run(tree, &Tree::OnDirectoryCreate);
  EXPECT_EQ(Dialogs::prompts, std::vector<std::string>{"Enter new directory name"});
  EXPECT_EQ(Dialogs::initial, "");
  EXPECT_TRUE(fs::is_directory(m_Base / "a/New"));
  EXPECT_EQ(Selected(tree), "a/New");

  // Nothing selected: the root is the base.
  tree.m_SelectedItem = nullptr;
  Dialogs::reply = "Top";
  Run(tree, &Tree::OnDirectoryCreate);
  EXPECT_TRUE(fs::is_directory(m_Base / "Top"));
  EXPECT_EQ(Selected(tree), "Top");

  // An existing folder is selected, nested names are made level by level, without a box.
  const int runs = ModalRuns();
  // Without this, "a" would be created inside "Top", which the previous command selected.
  tree.m_SelectedItem = nullptr;
  Dialogs::reply = "a";
  Run(tree, &Tree::OnDirectoryCreate);
  EXPECT_EQ(Selected(tree), "a");
  // Now "a" is selected, so the nested name is created below it. Neither "x" nor "y" exists yet,
  // so two levels are made by one command.
  Dialogs::reply = "x/y";
  Run(tree, &Tree::OnDirectoryCreate);
  EXPECT_EQ(Selected(tree), "a/x/y");
  EXPECT_TRUE(fs::is_directory(m_Base / "a/x/y"));
  EXPECT_EQ(ModalRuns(), runs);

  // The probe of an empty folder is redone after a folder was created in it.
  Node* empty = tree.GetSubPathItem(Str("empty"), 0);
  ASSERT_NE(empty, nullptr);
  // This also makes the node remember that it is empty. If creating a folder left that answer in
  // place, the last check would still see an empty folder.
  EXPECT_TRUE(empty->IsEmpty());
  tree.SetSelectedSubPath(Str("empty"), 0);
  Dialogs::reply = "inside";
  Run(tree, &Tree::OnDirectoryCreate);
  // The node is looked up again instead of using the old pointer, so the check does not rely on
  // the node surviving the command.
  empty = tree.GetSubPathItem(Str("empty"), 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->IsEmpty());

  // Cancel makes nothing.
  Dialogs::ok = false;
  // The reply still holds "inside", so only the cancel keeps the command from using it.
  Run(tree, &Tree::OnDirectoryCreate);
  EXPECT_EQ(Selected(tree), "empty/inside");
}

TEST_F(DirectoryTreeTest, PathsOutsideTheRootOrMissingSelectTheNearestAndBranchesListTheDiskAnew) {
  Make({"a/b", "c"});
  Tree& tree = MakeTree();
  tree.SetSelectedPath(Str(Base("a/b")), 0);
  EXPECT_EQ(Selected(tree), "a/b");
  // This path shares the home folder with the root but lies beside it, while "/usr" has nothing
  // but "/" in common. Both fall back to the root row.
  tree.SetSelectedPath(Str((m_Home / "elsewhere").string()), 0);
  EXPECT_EQ(tree.m_SelectedItem, tree.m_Root);
  tree.SetSelectedPath(Str("/usr"), 0);
  EXPECT_EQ(tree.m_SelectedItem, tree.m_Root);
  tree.SetSelectedPath(Str(Base("a/b/missing/deeper")), 0);
  // Selecting goes as deep as the folders exist, here two levels of four. GetSubPathItem below
  // does not settle for a parent and gives null for a missing folder.
  EXPECT_EQ(Selected(tree), "a/b");
  EXPECT_EQ(tree.GetSubPathItem(Str("a/missing"), 0), nullptr);
  EXPECT_EQ(tree.GetSubPathItem(Str("A/B"), 0), tree.m_SelectedItem) << "names compare without case";

  Node* a = tree.GetSubPathItem(Str("a"), 0);
  // The branch is open because a folder inside it was selected, so this toggle closes it. The
  // selected row would vanish with its node, hence the move to "a".
  tree.ToggleOpenItem(a);
  EXPECT_EQ(Selected(tree), "a") << "closing around the selection selects the closed folder";
  EXPECT_EQ(a->m_Children.GetCount(), 0) << "a closed branch holds no nodes";
  EXPECT_EQ(Rows(tree), (std::vector<std::string>{"", "a", "c"}));
  // Created while the branch is closed. It shows up on reopening only because the nodes were
  // dropped and the folder is read again.
  Make({"a/new"});
  tree.ToggleOpenItem(a);
  EXPECT_EQ(Rows(tree), (std::vector<std::string>{"", "a", "a/b", "a/new", "c"}));
  Node* c = tree.GetSubPathItem(Str("c"), 0);
  tree.ToggleOpenItem(c);
  EXPECT_FALSE(c->m_State.GetBits() & Tree::kOpen) << "a folder without sub-folders does not open";
}

TEST_F(DirectoryTreeTest, RenameKeepsTheRowsPlaceAndRefusesNamesThatAreNoPlainName) {
  Make({"b", "c/inner", "d"});
  Tree& tree = MakeTree();
  // Selecting the inner folder opens "c", and the second call moves the selection back up. The
  // rename thus meets an open branch whose child rows must survive it.
  tree.SetSelectedSubPath(Str("c/inner"), 0);
  tree.SetSelectedSubPath(Str("c"), 0);
  Dialogs::reply = " zz ";
  Run(tree, &Tree::OnDirectoryRename);
  EXPECT_EQ(Dialogs::prompts, std::vector<std::string>{"Rename directory \"c\" to"});
  EXPECT_EQ(Dialogs::initial, "c");
  EXPECT_TRUE(fs::is_directory(m_Base / "zz/inner"));
  EXPECT_FALSE(fs::exists(m_Base / "c"));
  // By name "zz" would belong after "d"; it stays between "b" and "d" where "c" was.
  EXPECT_EQ(Rows(tree), (std::vector<std::string>{"", "b", "zz", "zz/inner", "d"})) << "no re-sort";
  EXPECT_EQ(Caption(tree, tree.GetSubPathItem(Str("zz"), 0)), "zz");

  // Trimming turns the row of spaces into an empty name. The entries with a separator would move
  // the folder instead of renaming it, and "." and ".." name existing folders. A box has to be
  // scripted for each name, as each one is refused separately.
  for (const char* bad : {"", "   ", ".", "..", "x/y", "../b2", "a\\b"}) {
    Dialogs::reply = bad;
    std::string error;
    ExpectError(error);
    Run(tree, &Tree::OnDirectoryRename);
    EXPECT_EQ(error, "Invalid name.") << "'" << bad << "'";
  }
  EXPECT_EQ(Rows(tree), (std::vector<std::string>{"", "b", "zz", "zz/inner", "d"}));
  EXPECT_TRUE(fs::is_directory(m_Base / "zz/inner"));
  // Three entries, "b", "zz" and "d": no attempt has moved a folder away or left a new one behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_Base), fs::directory_iterator()), 3);

  // A name taken by a sibling: the file operation's message, the tree unchanged.
  Dialogs::reply = "b";
  std::string error;
  ExpectError(error);
  Run(tree, &Tree::OnDirectoryRename);
  // "b" is a valid name, so this error comes from the rename on disk and not from the check of the
  // name. The selection stays on the old folder.
  EXPECT_EQ(error, "Could not rename file \"" + Base("zz") + "\" to \"" + Base("b") + "\".");
  EXPECT_EQ(Selected(tree), "zz");
}

TEST_F(DirectoryTreeTest, TheRootAndTheFixedEntriesOfTheFileSystemRootAreNeitherDeletedNorRenamed) {
  Make({"keep"});
  Tree& tree = MakeTree();
  tree.SetSelectedItem(tree.m_Root, false);
  // The two handlers have the same signature, so one loop covers both. The text is checked only
  // for its refusal and for the path of the root.
  for (auto command : {&Tree::OnDirectoryDelete, &Tree::OnDirectoryRename}) {
    std::string error;
    ExpectError(error);
    Run(tree, command);
    EXPECT_NE(error.find("cannot be"), std::string::npos) << error;
    EXPECT_NE(error.find(Base()), std::string::npos) << error;
  }
  // The refusal comes before any question or prompt, so the user is not asked about something that
  // cannot be done.
  EXPECT_EQ(Dialogs::questions, 0);
  EXPECT_TRUE(Dialogs::prompts.empty());
  EXPECT_TRUE(fs::is_directory(m_Base / "keep"));
  ASSERT_NE(tree.m_Root, nullptr);
  EXPECT_EQ(Selected(tree), "");

  // Under "/" the user's folders are listed under their full paths: deleting the home
  // entry would delete the home folder.
  Tree& top = MakeTree("/");
  // The children must be listed before the search below can find the home entry among them.
  top.m_Root->EnsureSubItems();
  Node* home = nullptr;
  // The home entry is found by its full path, because that is the name it carries under "/".
  for (int i = 0; i < top.m_Root->m_Children.GetCount(); ++i)
    if (Utf8(top.m_Root->m_Children[i]->GetName()) == m_Home.string()) home = top.m_Root->m_Children[i];
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->IsSystemEntry());
  top.SetSelectedItem(home, false);
  // Both answers would let the commands go ahead, so only the refusal protects the folder. The box
  // for each command is scripted just before it is run.
  Dialogs::yes = 1;
  Dialogs::reply = "other";
  std::string deleteError, renameError;
  ExpectError(deleteError);
  Run(top, &Tree::OnDirectoryDelete);
  ExpectError(renameError);
  Run(top, &Tree::OnDirectoryRename);
  EXPECT_EQ(deleteError, "Directory \"" + m_Home.string() + "\" cannot be deleted.");
  EXPECT_EQ(renameError, "Directory \"" + m_Home.string() + "\" cannot be renamed.");
  EXPECT_TRUE(fs::is_directory(m_Base / "keep"));
  EXPECT_EQ(Dialogs::questions, 0);
}

TEST_F(DirectoryTreeTest, DeleteAsksWithNoAsDefaultAndSelectsTheRowAbove) {
  Make({"a/x", "b/inner", "c"});
  std::ofstream(m_Base / "b/inner/file.txt") << "x";
  Tree& tree = MakeTree();
  // Selecting inner folders opens their parents. Afterwards "a/x" is a visible row directly above
  // "b", which the check after the deletion relies on.
  tree.SetSelectedSubPath(Str("a/x"), 0);
  tree.SetSelectedSubPath(Str("b/inner"), 0);
  tree.SetSelectedSubPath(Str("b"), 0);
  EXPECT_EQ(Rows(tree), (std::vector<std::string>{"", "a", "a/x", "b", "b/inner", "c"}));

  // The first run is declined and must leave the file inside the folder alone; the same command is
  // then repeated with "Yes".
  Dialogs::yes = 0;
  Run(tree, &Tree::OnDirectoryDelete);
  EXPECT_EQ(Dialogs::questions, 1);
  EXPECT_EQ(Dialogs::yesDefault, 0) << "\"No\" is the default";
  EXPECT_EQ(Dialogs::questionCaption, "");
  EXPECT_TRUE(fs::exists(m_Base / "b/inner/file.txt"));

  Changes changes;
  tree.m_OnSelectionChange.Add(&changes, &Changes::OnSelection);
  Dialogs::yes = 1;
  Run(tree, &Tree::OnDirectoryDelete);
  EXPECT_FALSE(fs::exists(m_Base / "b"));
  EXPECT_EQ(Rows(tree), (std::vector<std::string>{"", "a", "a/x", "c"}));
  // The row above counts, not the sibling above: "a/x" is selected and not "a".
  EXPECT_EQ(Selected(tree), "a/x") << "the row shown above";
  // One deletion gives one notification, although the row that was selected is removed and another
  // takes its place.
  EXPECT_EQ(changes.selections, 1);
  Node* c = tree.GetSubPathItem(Str("c"), 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Selected(tree), "a/x");
  // The deleted node stood between "a" and "c". If the links were not repaired, "c" would still
  // point to it.
  EXPECT_EQ(c->m_Previous, tree.GetSubPathItem(Str("a"), 0)) << "the siblings are linked past the gap";

}

// ---- Saved state ---------------------------------------------------------------------------

TEST_F(DirectoryTreeTest, TheStateNamesFoldersAndLoadsOnWhatStillMatchesOnDisk) {
  Make({"a/a1/a2", "b/b1", "c"});
  Tree& tree = MakeTree();
  // Both branches stay open, as a later selection does not close the earlier one; the state
  // therefore has two open folders to save.
  tree.SetSelectedSubPath(Str("b/b1"), 0);
  tree.SetSelectedSubPath(Str("a/a1/a2"), 0);
  MXmlItem state(Str("Tree"));
  EXPECT_TRUE(tree.SaveState(state));

  // Looks among the direct children for an "item" with the given id. A null element gives null, so
  // lookups can be chained and checked together in the assertion below.
  const auto child = [](MXmlItem* element, const char* id) -> MXmlItem* {
    for (MXmlItem* item = element ? element->GetFirstSubItem() : nullptr; item; item = item->m_Next)
      if (Utf8(item->m_Name) == "item" && Utf8(item->GetAttribute(Str("id"), Str(""))) == id) return item;
    return nullptr;
  };
  MXmlItem* a = child(&state, "a");
  MXmlItem* a1 = child(a, "a1");
  MXmlItem* b = child(&state, "b");
  ASSERT_TRUE(a && a1 && b);
  EXPECT_EQ(Utf8(a1->GetAttribute(Str("open"), Str(""))), "1");
  EXPECT_EQ(child(&state, "c"), nullptr) << "a closed folder without a check writes nothing";
  std::string path;
  MXmlItem* selected = state.GetExistingSubItem(Str("selected"));
  ASSERT_NE(selected, nullptr);
  // The selection is stored as one step for each level and not as a single path, so loading can
  // stop at the step that no longer matches.
  for (MXmlItem* step = selected->GetFirstSubItem(); step; step = step->m_Next)
    path += "/" + Utf8(step->GetAttribute(Str("id"), Str("")));
  EXPECT_EQ(path, "/a/a1/a2");

  // The state still says "a1". After loading, "a" is open and shows "q", but "q" stays closed
  // because no saved entry names it.
  fs::rename(m_Base / "a/a1", m_Base / "a/q");
  Tree& again = MakeTree();
  Changes changes;
  again.m_OnSelectionChange.Add(&changes, &Changes::OnSelection);
  again.LoadState(state);
  EXPECT_EQ(Rows(again), (std::vector<std::string>{"", "a", "a/q", "b", "b/b1", "c"}));
  // The saved steps are a, a1 and a2. The first is found and the second is not, so the selection
  // ends at "a".
  EXPECT_EQ(Selected(again), "a") << "the deepest folder of the path that still matches";
  MEventProcessor::Global.ExecuteEvents();
  // Restoring the branches and the selection is reported once, not for each step.
  EXPECT_EQ(changes.selections, 1);
}

// ---- Favourites ----------------------------------------------------------------------------

TEST_F(DirectoryTreeTest, FavouritesAreAddedInOrderListedSortedAndRemoved) {
  Make({"b", "a"});
  Tree& tree = MakeTree();
  Run(tree, &Tree::OnFavourites);
  // Without favourites there are no path rows and no separator, just the two commands.
  EXPECT_EQ(MenuRows(tree), (std::vector<std::string>{"Add selected directory to favourites",
                                                      "Remove selected directory from favourites"}));
  tree.SetSelectedSubPath(Str("b"), 0);
  Choose(tree, "Add selected directory to favourites");
  EXPECT_EQ(FavouritesFile(), (std::vector<std::string>{"root FavouritePaths", Base("b")}));

  tree.SetSelectedSubPath(Str("a"), 0);
  Run(tree, &Tree::OnFavourites);
  Choose(tree, "Add selected directory to favourites");
  // The file keeps the order of adding, "b" before "a", while the menu below is sorted.
  EXPECT_EQ(FavouritesFile(), (std::vector<std::string>{"root FavouritePaths", Base("b"), Base("a")}));
  Run(tree, &Tree::OnFavourites);
  EXPECT_EQ(MenuRows(tree), (std::vector<std::string>{Base("a"), Base("b"), "-", "Add selected directory to favourites",
                                                      "Remove selected directory from favourites"}));
  // IDs of the path rows follow the sorted menu: "a" is second in the file but has ID 0. Two
  // paths, the separator and the add command come before the remove command, so that one is row 4.
  EXPECT_EQ(tree.m_PopupMenu->GetMenuItem(0).m_ID, 0);
  EXPECT_EQ(tree.m_PopupMenu->GetMenuItem(4).m_ID, Tree::kRemoveFavourite);

  // A path differing in letter case only counts as there.
  WriteFavourites({Base("B")});
  tree.SetSelectedSubPath(Str("b"), 0);
  Run(tree, &Tree::OnFavourites);
  Choose(tree, "Add selected directory to favourites");
  // The message names the folder as selected, while the file keeps the spelling it had.
  EXPECT_EQ(Dialogs::infos, std::vector<std::string>{"Directory '" + Base("b") + "' already is in the Favourites."});
  EXPECT_EQ(FavouritesFile(), (std::vector<std::string>{"root FavouritePaths", Base("B")}));

  Dialogs::infos.clear();
  Run(tree, &Tree::OnFavourites);
  Choose(tree, "Remove selected directory from favourites");
  // Removing compares the exact spelling, unlike adding: the file holds "B", so "b" is not found.
  EXPECT_EQ(Dialogs::infos, std::vector<std::string>{"Directory '" + Base("b") + "' is not present in the Favourites."});
  WriteFavourites({Base("a"), Base("b"), Base("a")});
  Run(tree, &Tree::OnFavourites);
  Choose(tree, "Remove selected directory from favourites");
  // Only the matching entry goes; the two equal entries around it stay, so duplicates in the file
  // are not merged.
  EXPECT_EQ(FavouritesFile(), (std::vector<std::string>{"root FavouritePaths", Base("a"), Base("a")}));

  // Removing without a file shows the load error.
  fs::remove(m_Favourites);
  // The menu opens even though the file is gone. The failure appears only when the remove command
  // tries to load it, which is why the box is scripted after this call.
  Run(tree, &Tree::OnFavourites);
  std::string error;
  ExpectError(error);
  Choose(tree, "Remove selected directory from favourites");
  EXPECT_NE(error.find("FavouritePaths.xml"), std::string::npos) << error;
}

TEST_F(DirectoryTreeTest, ChoosingAFavouriteMovesTheRootToTheTopOrOffersToForgetAMissingOne) {
  Make({"drive", "fav/inner"});
  // The folder "gone" is never created; the other favourite lies outside the tree's root "drive".
  WriteFavourites({Base("gone"), Base("fav/inner")});
  Tree& tree = MakeTree(Base("drive"));
  tree.CreateButtons(nullptr, 0);
  Run(tree, &Tree::OnFavourites);
  Dialogs::yes = 0;
  Choose(tree, Base("gone"));
  EXPECT_EQ(Dialogs::questions, 1);
  EXPECT_EQ(Dialogs::question,
            "Directory '" + Base("gone") + "' doesn't exist. Do you want to remove it from the favourites?");
  EXPECT_EQ(Dialogs::yesDefault, 1) << "\"Yes\" is the default";
  // The size of 3 is the root element plus both paths.
  EXPECT_EQ(FavouritesFile().size(), 3u) << "\"No\" keeps it";
  // The menu is shown again for each choice, since Choose works on the menu shown last.
  Run(tree, &Tree::OnFavourites);
  Dialogs::yes = 1;
  Choose(tree, Base("gone"));
  // "Yes" drops just the missing path, and the root of the tree is not moved.
  EXPECT_EQ(FavouritesFile(), (std::vector<std::string>{"root FavouritePaths", Base("fav/inner")}));
  EXPECT_EQ(Utf8(tree.GetRootPath()), Base("drive")) << "the tree stays as it was";

  Run(tree, &Tree::OnFavourites);
  Choose(tree, Base("fav/inner"));
  // The favourite cannot be reached from "drive", so the root moves up to "/" and the folder is
  // selected below it.
  EXPECT_EQ(Utf8(tree.GetRootPath()), "/");
  EXPECT_EQ(Caption(tree, tree.m_Root), "Root");
  ASSERT_NE(tree.m_SelectedItem, nullptr);
  EXPECT_EQ(Utf8(tree.GetPath(tree.m_SelectedItem)), Base("fav/inner"));
  // A node inside a closed branch would have no row, so a row number shows that the branches down
  // to the folder were opened.
  EXPECT_GE(tree.GetRowOf(tree.m_SelectedItem), 0) << "its branches are open";
}

TEST_F(DirectoryTreeTest, TheDefinitionElementMakesATreeOverTheFileSystemRoot) {
  MXmlItem definition(Str("controls"));
  auto* element = new MXmlItem(Str("directorytree"), &definition);
  // Trees made from a definition show the root row unless told otherwise; the "0" switches it off
  // and so proves that attributes are applied.
  element->SetAttribute(Str("showroot"), MVariant(Str("0")));
  // The new control has no name to search for, so it is found by its position: the old count is
  // the index of the first added child.
  const int before = m_Owner->GetChildCount();
  MControlXmlLoader::Global().CreateChildren(*m_Owner, definition, 0);
  ASSERT_EQ(m_Owner->GetChildCount(), before + 1);
  auto* tree = dynamic_cast<Tree*>(m_Owner->GetChild(before));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Utf8(tree->GetName()), "");
  EXPECT_EQ(Utf8(tree->GetRootPath()), "/");
  // Compares the whole value and not one bit, so an option to show files would fail here too.
  EXPECT_EQ(tree->m_Root->m_Options, Node::kWithIcons) << "folders only, with icons";
  EXPECT_FALSE(tree->m_TreeSwitches & Tree::kShowRoot) << "then the element's attributes";
  EXPECT_FALSE(tree->m_TreeSwitches & Tree::kCloseOtherBranches);
  tree->Actualise();
  EXPECT_GE(tree->m_ItemHeight, Tree::kIconRowHeight) << "rows with icons";
  // The loader is shared by the whole process. It is deleted here, and the pointer is cleared so
  // that later code does not use the freed object.
  delete MGlobalsInstance.m_ControlLoader;
  MGlobalsInstance.m_ControlLoader = nullptr;
}

}  // namespace
