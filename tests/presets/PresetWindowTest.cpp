// The preset window on the headless window system: construction, the folder tree, labels,
// search, favourites, sorting, name repair, loading, drops and the saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/ModalDriver.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlContent.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MEdit.h"
#include "gui/widgets/MStatic.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "platform/runloop/RunLoop.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"
#include "presets/MPresetWindow.h"
#include "styles/MPlainStyle.h"

namespace {

using Window = MPresetManager::MPresetWindow;
using Tree = MPresetManager::MPresetTree;

// Copies exactly m_Size bytes out of the buffer, so the text needs no terminating zero, and the
// tests can compare and print it as an ordinary std::string.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The way back from Text. The bytes go in through a buffer of exactly the text's size and SetUTF8,
// which is how the accented names of the tests reach the database as UTF-8.
MStringT<60> Str(const std::string& utf8) {
  MBuffer bytes;
  bytes.Allocate(static_cast<long long>(utf8.size()));
  std::memcpy(bytes.m_Data, utf8.data(), utf8.size());
  MStringT<60> text;
  text.SetUTF8(bytes);
  return text;
}

// A missing attribute reads as "(none)", so a test can tell it from one that is there but empty.
// Rows shows a nameless preset this way.
std::string Attr(const MXmlItem& item, const char* key) {
  return Text(item.GetAttribute(MStringAndHashT<24>(MStringT<60>(key)), MStringT<60>("(none)")));
}

// The item is created under its parent and stays in that tree; callers use the returned pointer
// just to add more attributes. The "value" is derived from the name, so loading "Two" leaves
// "v-Two" in Target::m_Loaded. Without info the attribute is left out rather than written empty.
MXmlItem* AddPreset(MXmlItem& parent, const std::string& name, const std::string& info = "") {
  auto* preset = new MXmlItem(MStringT<60>("preset"), &parent);
  preset->SetAttribute("name", MVariant(Str(name)));
  if (!info.empty()) preset->SetAttribute("info", MVariant(Str(info)));
  preset->SetAttribute("value", MVariant(Str("v-" + name)));
  return preset;
}

// Folders keep their name in "Name", with a capital N, while presets use "name". The two are not
// interchangeable: a Directory item without "Name" makes the opening of the window throw.
MXmlItem* AddFolder(MXmlItem& parent, const std::string& name) {
  auto* folder = new MXmlItem(MStringT<60>("Directory"), &parent);
  folder->SetAttribute("Name", MVariant(Str(name)));
  return folder;
}

// Shows "name" as the base does, and a nameless preset by its "value"; records loads.
class Target : public MPresetBase {
 public:
  // A preset with a "name" goes to the base. Any other shows its "value", or an empty text when it
  // has neither, and still reports success.
  bool GetPresetContent(MXmlItem& item, MContent& content, MControl& control) override {
    if (item.FindAttribute("name")) return MPresetBase::GetPresetContent(item, content, control);
    content = MContent(item.GetAttribute("value", MStringT<60>()), MContent::kValueOptions);
    return true;
  }
  // Nothing is applied, the value is just appended. Tests compare the whole vector, so a load that
  // runs twice or in the wrong order shows up as well.
  bool LoadPreset(MXmlItem& item, MControl*) override {
    m_Loaded.push_back(Attr(item, "value"));
    return true;
  }
  std::vector<std::string> m_Loaded;
};

// Rows of 16 pixels in trees and lists, whatever the fonts.
struct RowStyle : MPlainStyle {
  // The drop and double-click tests work out mouse positions from row rectangles, so the row
  // height must not depend on the fonts of the machine. Other metrics come from the plain style.
  int GetMetrics(MStyleMetrics::Enum metric) override {
    if (metric == MStyleMetrics::DefaultTreeItemHeight || metric == MStyleMetrics::DefaultListBoxItemHeight) return 16;
    return MPlainStyle::GetMetrics(metric);
  }
};

class PresetWindow : public ::testing::Test {
 protected:
  // The order matters: the reference to MWindows comes before the first use of MWindows::Instance,
  // the screen exists before the window system is initialised with it, and the owner control
  // exists before the manager that is given it. TearDown takes these down again.
  void SetUp() override {
    MWindows::AddReference();
    m_PreviousLoop = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    // Bounds how long a modal loop may run, so a message box that no driver answers ends instead
    // of hanging the test. GetModalLoopsCut tells afterwards whether that happened.
    m_System.SetModalPassCap(50);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("PresetWindowTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Owner = new MControl(&m_Module.GetRootControl(), MStringT<60>("Editor"));
    // Keeps the owner's window out of the saved states, which leaves the preset window's state as
    // the one the tests deal with.
    m_Owner->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Owner->MakeWindow(nullptr, MStringT<60>("Editor"), 0, {100, 100}, {600, 300}, 0);
    m_Manager = new MPresetManager();
    // One database (and one window state) per test.
    m_Name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The name of the running test becomes the manager's name, so the window's ID is "Presets_"
    // plus that name, and so do the database files. Tests therefore don't read each other's
    // presets.
    m_Manager->Initialize(m_Target, Str(m_Name), m_Owner, MStringT<60>());
    m_Manager->m_Database.m_Name = Str(m_Name + "presets");
    // What an earlier round wrote: this test's database files, and the window states that
    // every test of the module shares.
    for (const MStringT<60>& file :
         {m_Manager->GetPresetFilePath(0), m_Manager->GetPresetFilePath(1), m_Manager->GetPresetFilePathPrev()})
      if (!file.IsEmpty() && MFile::Exists(file)) MFile::DeleteFile(file);
    // With an error code the directory iterator does not throw. If the folder does not exist yet
    // it equals the end iterator at once, and the loop below does nothing.
    std::error_code ignored;
    // The file name "x" is a dummy: the path built for it is needed for its parent folder alone.
    const std::filesystem::path states =
        std::filesystem::path(Text(m_Module.GetDataPath_File_User(MStringT<60>("x"), 0))).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(states, ignored))
      if (entry.path().extension() == ".winstate") std::filesystem::remove(entry.path(), ignored);
  }
  // The manager goes before the owner it was initialised with. Events still queued by either run
  // while the window system exists, and the loop that SetMainLoop returned in SetUp is put back
  // after Finish.
  void TearDown() override {
    delete m_Manager;
    delete m_Owner;
    MEventProcessor::Global.ExecuteEvents();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_PreviousLoop);
    MWindows::ReleaseReference();
  }

  // Gives the tree in memory, so changes made through it are not on disk until Save or the window
  // itself writes them.
  MXmlItem& Db() { return m_Manager->m_Database; }
  // Writes the database as it stands, so that the window's read finds it unchanged.
  void Save() { m_Manager->SaveXML(); }
  // The reference points at the manager's window, so it must not be used after the next Open,
  // which puts another window in its place.
  Window& Open() {
    m_Manager->ShowPresetWindow(*m_Owner, 0);
    EXPECT_NE(m_Manager->m_Window, nullptr);
    return static_cast<Window&>(*m_Manager->m_Window);
  }
  // Closes the window as its Close button does (its state is written); the next Open
  // replaces it. With forget the written state goes again.
  void Close(bool forget = false) {
    // Close leaves the window object with the manager, which is why its state file name can still
    // be asked for on the next line and by tests that have closed it.
    m_Manager->m_Window->Close();
    // Needed where one test opens several windows: they share an ID and so a state file, and the
    // next window would otherwise restore the selection and switches of this one.
    if (forget) MFile::DeleteFile(m_Manager->m_Window->GetStateFileName());
  }

  // Looks at direct children only and compares case exactly, so "Same" and "same" are different
  // nodes. Returns null when there is no such child.
  static Tree* Child(Tree& node, const char* name) {
    for (int i = 0; i < node.m_Children.GetCount(); ++i)
      if (Text(node.m_Children[i]->m_Name) == name) return node.m_Children[i];
    return nullptr;
  }
  static std::vector<std::string> Names(Tree& node) {
    std::vector<std::string> names;
    for (int i = 0; i < node.m_Children.GetCount(); ++i) names.push_back(Text(node.m_Children[i]->m_Name));
    return names;
  }
  // Reads the "name" attribute of the preset behind each row, not the text drawn in it, so neither
  // label markup nor a label made from a "value" affects the comparison.
  static std::vector<std::string> Rows(Window& window) {
    std::vector<std::string> rows;
    auto& list = window.m_List->GetRows();
    for (int i = 0; i < list.GetCount(); ++i) rows.push_back(Attr(*list[i]->m_Preset, "name"));
    return rows;
  }
  // Passing false leaves the refresh to the Actualise call, so the list is up to date on return
  // without running any events. The test of the refresh events passes true instead.
  static void Browse(Window& window, Tree* folder) {
    window.m_Tree->SetSelectedItem(folder, false);
    window.Actualise();
  }
  // SetText followed by a direct refresh; typing, which refreshes through a queued event, is
  // covered by the EnterText call in the test of the refresh events.
  static void Search(Window& window, const std::string& text) {
    window.m_Search->SetText(Str(text));
    window.Actualise();
  }
  static std::string Label(Tree& node) { return Text(node.m_Content.GetText()); }
  // A null control counts as disabled, so a false result alone does not show that the control
  // exists.
  static bool Enabled(MControl* control) { return control && control->HasControlFlag(MControlFlag::kEnabled); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_PreviousLoop = nullptr;
  MWindowSystemHeadless m_System;
  // Declared before the module, which is given a pointer to it as default style. Members are
  // destroyed in reverse order, so the style outlives the module.
  RowStyle m_Style;
  MWindowsModule m_Module;
  MControl* m_Owner = nullptr;
  Target m_Target;
  MPresetManager* m_Manager = nullptr;
  std::string m_Name;
};

// ---- Construction ---------------------------------------------------------------------------

TEST_F(PresetWindow, NamedModeDecidesWhichControlsExist) {
  AddPreset(Db(), "Lead");
  Save();
  Window& named = Open();
  EXPECT_EQ(Text(named.GetID()), "Presets_" + m_Name);
  EXPECT_EQ(Text(named.GetCaption()), "Presets");
  EXPECT_TRUE(named.m_NamedMode);
  EXPECT_NE(named.m_Search, nullptr);
  EXPECT_NE(named.m_Info, nullptr);
  EXPECT_NE(named.m_PresetRename, nullptr);
  // Named mode has three caption buttons more than the plain list checked below; "Sort" is one of
  // them.
  EXPECT_EQ(named.m_List->m_CaptionButtons.GetCount(), 6);
  Close(true);

  // The first preset depth first decides: a nameless one inside the first folder.
  Db().Clear();
  MXmlItem* folder = AddFolder(Db(), "A");
  // Built by hand because AddPreset always sets a name. It comes before "Later" in a depth-first
  // walk, so the named preset after it does not bring named mode back.
  auto* nameless = new MXmlItem(MStringT<60>("preset"), folder);
  nameless->SetAttribute("value", MVariant("x"));
  AddPreset(Db(), "Later");
  Window& plain = Open();
  EXPECT_FALSE(plain.m_NamedMode);
  EXPECT_EQ(plain.m_Search, nullptr);
  EXPECT_EQ(plain.m_Info, nullptr);
  EXPECT_EQ(plain.m_PresetRename, nullptr);
  EXPECT_EQ(plain.FindChild(MStringT<60>("Search")), nullptr);
  EXPECT_EQ(plain.FindChild(MStringT<60>("info")), nullptr);
  std::vector<std::string> captions;
  for (int i = 0; i < plain.m_List->m_CaptionButtons.GetCount(); ++i)
    captions.push_back(Text(plain.m_List->m_CaptionButtons[i]->m_ID));
  EXPECT_EQ(captions, (std::vector<std::string>{"RandomPreset", "Previous", "Next"}));
}

TEST_F(PresetWindow, AFolderWithoutANameOpensNoWindow) {
  AddPreset(Db(), "Lead");
  // The folder without "Name" is what the window's construction trips over; the valid preset
  // beside it does not help.
  new MXmlItem(MStringT<60>("Directory"), &Db());
  Save();
  try {
    m_Manager->ShowPresetWindow(*m_Owner, 0);
    ADD_FAILURE() << "the window opened";
  } catch (const MException& failure) {
    EXPECT_EQ(Text(failure.m_Message), "Could not find required attribute (Name).");
  }
  EXPECT_EQ(m_Manager->m_Window, nullptr);
  // The manager's null pointer is not enough: a half-built window could still be registered with
  // the window system, so the list of windows is searched for its ID too.
  for (int i = 0; i < MWindows::Instance->m_Windows.GetCount(); ++i)
    EXPECT_NE(Text(MWindows::Instance->m_Windows[i]->GetID()), "Presets_" + m_Name);
}

// ---- The folder tree ------------------------------------------------------------------------

TEST_F(PresetWindow, TheTreeSortsFoldersAndLeavesTheRandomizerOut) {
  // The accented literals are split after the escape because a hex escape takes all hex digits
  // that follow; without the split the "c" of "clair" would become part of the character code.
  MXmlItem root(MStringT<60>("Testpresets"));
  for (const char* name : {"beta", "randomizer", "Alpha", "\xC3\x89" "clair", "RANDOMIZER MULTI", "delta"})
    AddFolder(root, name);
  MXmlItem* first = AddFolder(root, "Same");
  MXmlItem* second = AddFolder(root, "same");
  AddFolder(*AddFolder(root, "Inner"), "Randomizer");
  Tree tree;
  tree.Load(root);
  // Nine folders go in and seven come out, as both randomizer names are dropped whatever their
  // case. Case is ignored in the order too, and an accented letter sorts with its base letter:
  // "Éclair" stands between "delta" and "Inner".
  EXPECT_EQ(Names(tree), (std::vector<std::string>{"Alpha", "beta", "delta", "\xC3\x89" "clair", "Inner", "Same", "same"}));
  EXPECT_EQ(tree.m_Children[5]->m_Item, first) << "equal names keep their stored order";
  EXPECT_EQ(tree.m_Children[6]->m_Item, second);
  // The sibling links must follow the sorted order, not the stored one, with null at both ends.
  EXPECT_EQ(tree.m_Children[6]->m_Previous, tree.m_Children[5]);
  EXPECT_EQ(tree.m_Children[6]->m_Next, nullptr);
  EXPECT_EQ(tree.m_Children[0]->m_Previous, nullptr);
  EXPECT_FALSE(Child(tree, "Inner")->HasChildren()) << "randomizer folders are left out at every level";
  // Search goes from a database item back to its node, and the item the tree was loaded from maps
  // to the tree itself.
  EXPECT_EQ(tree.Search(second), tree.m_Children[6]);
  EXPECT_EQ(tree.Search(&root), &tree);
}

TEST_F(PresetWindow, TwentyFoldersStartAutoOpenWithTheFirstLevelClosed) {
  struct Case {
    int folders;
    bool autoOpen;
  } cases[] = {{19, false}, {20, true}};
  for (const Case& c : cases) {
    Db().Clear();
    AddPreset(Db(), "Top");
    MXmlItem* outer = AddFolder(Db(), "Outer");
    // Starts at 1 because "Outer" counts as well: for 20 folders this adds F1 to F19. That puts
    // the two cases on either side of the limit.
    for (int i = 1; i < c.folders; ++i) AddFolder(*outer, "F" + std::to_string(i));
    Window& window = Open();
    EXPECT_EQ(window.m_AutoOpen != 0, c.autoOpen) << c.folders;
    EXPECT_EQ((window.m_Tree->m_TreeSwitches & MPresetManager::MPresetTreeControl::kAutoOpen) != 0, c.autoOpen);
    Tree& first = *window.m_Root->m_Children[0];
    // Bit 0x10 is the open state of a node. With auto-open on, the first level starts closed,
    // while its children keep the bit, so they show as soon as "Outer" is opened.
    EXPECT_EQ((first.m_State.GetBits() & 0x10) != 0, !c.autoOpen) << c.folders;
    EXPECT_EQ((first.m_Children[0]->m_State.GetBits() & 0x10) != 0, true) << "deeper folders stay open";
    // The second case has to start from the defaults, not from the node states the first one
    // saved.
    Close(true);
  }
}

// ---- Labels and search -----------------------------------------------------------------------

TEST_F(PresetWindow, LabelsCountPresetsAndEscapeTheFolderName) {
  MXmlItem* pads = AddFolder(Db(), "Pads");
  for (int i = 0; i < 12; ++i) AddPreset(*pads, "Pad " + std::to_string(i), i < 3 ? "glassy" : "");
  AddPreset(*AddFolder(Db(), "Randomizer"), "R1");
  AddPreset(*AddFolder(Db(), "Randomizer Multi"), "R2");
  AddPreset(*AddFolder(Db(), "Bass <3 & more"), "Sub");
  AddPreset(Db(), "Top");
  Save();
  Window& window = Open();
  EXPECT_EQ(Label(*Child(*window.m_Root, "Pads")), "<p singleline=1>Pads <alpha value=120><i>(12)");
  // The database holds 16 presets, but the two in the randomizer folders are not counted: 12 in
  // "Pads", one in "Bass <3 & more" and "Top" make 14.
  EXPECT_EQ(Label(*window.m_Root), "<p singleline=1>Root <alpha value=120><i>(14)");
  // Labels are markup, so a folder's name must be escaped before it goes in; a bare "<" would be
  // read as the start of a tag.
  EXPECT_EQ(Label(*Child(*window.m_Root, "Bass <3 & more")),
            "<p singleline=1>Bass &lt;3 &amp; more <alpha value=120><i>(1)");

  // The word stands in the "info" of three pads and in no name, so this also shows that a search
  // covers the info text. The total stays in the label beside the matches.
  Search(window, "glassy");
  EXPECT_EQ(Label(*Child(*window.m_Root, "Pads")), "<p singleline=1>Pads <alpha value=120><i>(3 of 12)");
  EXPECT_EQ(Label(*window.m_Root), "<p singleline=1>Root <alpha value=120><i>(3 of 14)");
}

TEST_F(PresetWindow, SearchMatchesEveryWordOrEitherAlternativeBelowTheSelectedFolder) {
  MXmlItem* sounds = AddFolder(Db(), "Sounds");
  AddPreset(*sounds, "Warm Pad");
  AddPreset(*sounds, "Pad", "very W\xC3\x84RM");
  AddPreset(*sounds, "Warmth", "soft padding");
  AddPreset(*sounds, "Cold Pad");
  AddPreset(*sounds, "Warm Lead");
  AddPreset(*AddFolder(*sounds, "Deep"), "Warm deep pad");
  AddPreset(Db(), "Outside warm pad");
  Save();
  Window& window = Open();
  Tree* folder = Child(*window.m_Root, "Sounds");
  Browse(window, folder);
  // Without a search the list holds the folder's direct presets in stored order; "Warm deep pad"
  // from the sub-folder is missing.
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"Warm Pad", "Pad", "Warmth", "Cold Pad", "Warm Lead"}));
  EXPECT_TRUE(window.m_List->m_Options & MListBox::kItemMovable) << "a folder's own presets";

  // Each word has to occur somewhere in name or info, in any case and also inside a longer word.
  // "Pad" matches through "WÄRM" in its info and "Warmth" through "padding"; "Cold Pad" lacks
  // "warm", "Warm Lead" lacks "pad", and "Outside warm pad" lies outside the selected folder.
  Search(window, "warm pad");
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"Warm Pad", "Pad", "Warmth", "Warm deep pad"}));
  // Rows may be moved only while the list shows presets of a single folder; here one of them comes
  // from "Deep".
  EXPECT_FALSE(window.m_List->m_Options & MListBox::kItemMovable) << "the folder has a sub-folder";
  // A bar separates alternatives of which one is enough. The rows keep the stored order, so "Cold
  // Pad" comes first although "lead" is named first.
  Search(window, "lead|cold");
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"Cold Pad", "Warm Lead"}));
  Browse(window, Child(*folder, "Deep"));
  Search(window, "warm");
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"Warm deep pad"}));
  EXPECT_TRUE(window.m_List->m_Options & MListBox::kItemMovable) << "a search in a folder without sub-folders";
}

TEST_F(PresetWindow, AutoOpenListsTheFolderAndAllBelowButTheRootOnlyItself) {
  MXmlItem* a = AddFolder(Db(), "A");
  AddPreset(*a, "a1");
  MXmlItem* b = AddFolder(*a, "B");
  AddPreset(*b, "b1");
  AddPreset(*a, "a2");
  AddPreset(*b, "b2");
  AddPreset(Db(), "top");
  Save();
  Window& window = Open();
  window.m_AutoOpen = 1;
  Browse(window, Child(*window.m_Root, "A"));
  // The presets of "B" appear where the folder stands among the items of "A", between "a1" and
  // "a2", although "b2" was added last.
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"a1", "b1", "b2", "a2"}));
  Browse(window, window.m_Root);
  // The root is the exception: even with auto-open on it shows just its direct presets, not the
  // whole database.
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"top"}));
}

TEST_F(PresetWindow, TheTreeTheSearchFieldAndTheSwitchesRefreshTheList) {
  AddPreset(Db(), "b top");
  AddPreset(Db(), "a top");
  AddPreset(*AddFolder(Db(), "Sub"), "inner");
  Save();
  Window& window = Open();
  // Does what a click on a caption switch does: it flips the switch state first, because the
  // handler reads the new state, then runs the click event at once with the button as sender and
  // item.
  auto clickCaption = [&window](MControl& owner, const char* id) {
    for (int i = 0; i < owner.m_CaptionButtons.GetCount(); ++i) {
      MCaptionButton& button = *owner.m_CaptionButtons[i];
      if (Text(button.m_ID) != id) continue;
      button.m_SwitchState.Set(static_cast<char>(!button.IsSwitched()));
      MOnItemParams<MCaptionButton*> params;
      params.m_Sender = &button;
      params.m_Item = &button;
      button.m_OnClick.ExecuteImmediately(params);
    }
  };
  // Passing true makes the tree send its notification. The list is rebuilt when the queued event
  // runs, so the rows may be compared only after ExecuteEvents.
  window.m_Tree->SetSelectedItem(Child(*window.m_Root, "Sub"), true);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"inner"}));
  window.m_Tree->SetSelectedItem(window.m_Root, true);
  MEventProcessor::Global.ExecuteEvents();
  window.m_Search->EnterText(MStringT<60>("top"));
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"b top", "a top"}));
  clickCaption(*window.m_List, "Sort");
  EXPECT_EQ(window.m_SortAlphabetically, 1);
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"a top", "b top"}));
  static_cast<MButton*>(window.FindChild(MStringT<60>("Clear")))->Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Text(window.m_Search->GetText()), "");
  // Clearing the search leaves the sort switch on and goes back to the root's own presets, so
  // "inner" does not appear.
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"a top", "b top"}));
  clickCaption(*window.m_Tree, "AutoOpen");
  EXPECT_TRUE(window.m_Tree->m_TreeSwitches & MPresetManager::MPresetTreeControl::kAutoOpen);
}

// ---- Favourites, button states and sorting -----------------------------------------------------

TEST_F(PresetWindow, ButtonStatesFollowTheListAndTheFolder) {
  AddPreset(Db(), "Lead");
  AddPreset(*AddFolder(Db(), "ONLINE EXCHANGE"), "Shared");
  AddPreset(*AddFolder(Db(), "Mine"), "Own");
  Save();
  Window& window = Open();
  EXPECT_TRUE(Enabled(window.m_PresetLoad));
  EXPECT_FALSE(Enabled(window.m_FolderRename)) << "the root";
  EXPECT_FALSE(Enabled(window.m_FolderDelete));
  EXPECT_TRUE(Enabled(window.m_FolderAdd));

  // No preset here is a favourite, so the list becomes empty. Buttons that act on a row are then
  // disabled, while the export acts on the folder and stays enabled.
  window.m_FavouritesOnly = 1;
  window.Actualise();
  EXPECT_EQ(window.m_List->GetCount(), 0);
  for (MControl* button : {window.m_PresetLoad, window.m_PresetRename, window.m_PresetReplace,
                           window.m_PresetDelete, window.m_PresetSubmit})
    EXPECT_FALSE(Enabled(button)) << Text(button->GetID());
  EXPECT_TRUE(Enabled(window.m_FolderExport));
  // Takes effect with the next Browse, which refreshes the window.
  window.m_FavouritesOnly = 0;

  // The folder named "ONLINE EXCHANGE" takes no new folders and no imports, though it can be
  // renamed and exported like "Mine".
  Browse(window, Child(*window.m_Root, "ONLINE EXCHANGE"));
  EXPECT_FALSE(Enabled(window.m_FolderAdd));
  EXPECT_FALSE(Enabled(window.m_FolderImport));
  EXPECT_TRUE(Enabled(window.m_FolderRename));
  EXPECT_TRUE(Enabled(window.m_FolderExport));
  Browse(window, Child(*window.m_Root, "Mine"));
  EXPECT_TRUE(Enabled(window.m_FolderAdd));
  EXPECT_TRUE(Enabled(window.m_FolderImport));
}

TEST_F(PresetWindow, FavouritesOnlyAndTheAlphabeticalViewChangeOnlyTheRows) {
  AddPreset(Db(), "delta");
  AddPreset(Db(), "Beta")->SetAttribute("Favourite", MVariant(int8_t(1)));
  AddPreset(Db(), "alpha");
  AddPreset(Db(), "\xC3\x87" "harlie")->SetAttribute("Favourite", MVariant(int8_t(1)));
  Save();
  Window& window = Open();
  window.m_SortAlphabetically = 1;
  window.Actualise();
  // Case is ignored and the cedilla sorts as a plain "c", which places "Çharlie" between "Beta"
  // and "delta".
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"alpha", "Beta", "\xC3\x87" "harlie", "delta"}));
  std::vector<std::string> stored;
  // The view is sorted, the database is not: the items are still linked in the order they were
  // added.
  for (MXmlItem* c = Db().GetFirstSubItem(); c; c = c->m_Next) stored.push_back(Attr(*c, "name"));
  EXPECT_EQ(stored, (std::vector<std::string>{"delta", "Beta", "alpha", "\xC3\x87" "harlie"}));
  window.m_FavouritesOnly = 1;
  window.Actualise();
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"Beta", "\xC3\x87" "harlie"}));
  EXPECT_GE(window.m_List->GetRows()[0]->m_Content.GetIcon(), 0) << "a favourite shows the heart";
  window.m_SortAlphabetically = 0;
  window.m_FavouritesOnly = 0;
  window.Actualise();
  EXPECT_EQ(Rows(window), stored);
}

TEST_F(PresetWindow, TreeAndAlphabeticalViewOrderNumbersByValueWhileTheListKeepsItsOrder) {
  AddPreset(Db(), "Lead10");
  AddPreset(Db(), "Lead9");
  AddPreset(Db(), "lead 2");
  // Each folder gets a preset with the folder's own name, so the flat list further down shows the
  // order in which the folders were visited.
  for (const char* folder : {"Pads10", "Pads9", "Pads 1"}) AddPreset(*AddFolder(Db(), folder), folder);
  Save();
  Window& window = Open();
  std::vector<std::string> folders;
  for (int i = 0; i < window.m_Root->m_Children.GetCount(); ++i)
    folders.push_back(Text(window.m_Root->m_Children[i]->m_Name));
  EXPECT_EQ(folders, (std::vector<std::string>{"Pads 1", "Pads9", "Pads10"}));
  window.m_SortAlphabetically = 1;
  window.Actualise();
  // Runs of digits compare as numbers, so 2, 9, 10; a plain character comparison would put
  // "Lead10" before "Lead9".
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"lead 2", "Lead9", "Lead10"}));
  // The preset list, whose positions are the identities of nameless presets, keeps the
  // plain comparison of folder names.
  MPointerList<MXmlItem, 0> browsed;
  MPresetManager::GetPresetList(Db(), browsed, 1);
  std::vector<std::string> names;
  for (int i = 0; i < browsed.GetCount(); ++i) names.push_back(Attr(*browsed[i], "name"));
  // Presets stay in stored order here, and folders compare character by character: the space of
  // "Pads 1" comes before "1", and "Pads10" before "Pads9". Switching this list to the numeric
  // order would change positions that nameless presets are identified by.
  EXPECT_EQ(names, (std::vector<std::string>{"Lead10", "Lead9", "lead 2", "Pads 1", "Pads10", "Pads9"}));
}

// ---- Duplicate names ---------------------------------------------------------------------------

TEST_F(PresetWindow, DuplicateNamesAreRepairedAndWrittenOnce) {
  for (const char* name : {"Keys", "Keys A", "Keys", "Bass Y", "Bass Y"}) AddPreset(Db(), name);
  Save();
  Window& window = Open();
  // The second "Keys" skips the suffix A because "Keys A" is taken, and becomes "Keys B". A name
  // that already ends in a single letter moves that letter on, so "Bass Y" becomes "Bass Z" and
  // not "Bass Y A".
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"Keys", "Keys A", "Keys B", "Bass Y", "Bass Z"}));
  // The file is read back into a separate tree, so this checks what the opening wrote and not what
  // is in memory.
  MXmlItem onDisk;
  onDisk.Load(m_Manager->GetPresetFilePath(0));
  std::vector<std::string> stored;
  for (MXmlItem* c = onDisk.GetFirstSubItem(); c; c = c->m_Next) stored.push_back(Attr(*c, "name"));
  EXPECT_EQ(stored, Rows(window));
  // Nothing left to repair: a refresh writes nothing.
  MFile::DeleteFile(m_Manager->GetPresetFilePath(0));
  window.Actualise();
  EXPECT_FALSE(MFile::Exists(m_Manager->GetPresetFilePath(0)));

  // Searching or auto-open lists without repairing.
  AddPreset(Db(), "Keys");
  window.m_AutoOpen = 1;
  window.Actualise();
  EXPECT_EQ(Rows(window).back(), "Keys");
}

TEST_F(PresetWindow, NamelessPresetsAndAManagerWithoutDatabaseRepairInMemory) {
  // Initialised again with an empty name, the manager has no database to write to.
  m_Manager->Initialize(m_Target, MStringT<60>(), m_Owner, MStringT<60>());
  AddPreset(Db(), "First");
  for (int i = 0; i < 2; ++i) new MXmlItem(MStringT<60>("preset"), &Db());
  AddPreset(Db(), "Z");
  AddPreset(Db(), "Z");
  Window& window = Open();
  // One nameless preset may stay as it is; the second counts as a duplicate of it and gets the
  // name "X". "Z" has no next letter, so its duplicate becomes "Z A".
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"First", "(none)", "X", "Z", "Z A"}));
  EXPECT_FALSE(MFile::Exists(m_Manager->GetPresetFilePath(0)));
}

TEST_F(PresetWindow, ARepairThatCannotBeWrittenIsShownOnceAndKeptInMemory) {
  // The database's folder is a plain file: nothing can be written below it.
  const std::string blocker = std::string(getenv("HOME")) + "/blocker";
  { std::ofstream(blocker) << "x"; }
  m_Manager->Initialize(m_Target, Str(m_Name), m_Owner, Str(blocker + "/db.presets"));
  AddPreset(Db(), "Twin");
  AddPreset(Db(), "Twin");
  // The driver must be set up before Open, because the error box runs its modal loop inside that
  // call.
  ModalDriver driver(m_System);
  int shown = 0;
  // Answers a single box. Another one would find no step left and run into the pass cap, which the
  // check on GetModalLoopsCut would show.
  driver.Then([&shown](MControl&) { ++shown; }).Click("Button0");
  Window& window = Open();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(m_System.GetModalLoopsCut(), 0) << "no second error box";
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"Twin", "Twin A"}));
}

// ---- Loading -----------------------------------------------------------------------------------

TEST_F(PresetWindow, DoubleClickEnterAndLoadMakeTheRowCurrent) {
  AddPreset(Db(), "One");
  AddPreset(*AddFolder(Db(), "Folder"), "Two");
  AddPreset(Db(), "Three");
  Save();
  Window& window = Open();
  PresetWindow::Browse(window, Child(*window.m_Root, "Folder"));
  ASSERT_EQ(window.m_List->GetCount(), 1);

  // A double click on the row.
  const MRectT<int> rect = window.m_List->GetItemRect(0);
  MSystemEventParams click;
  click.m_Kind = MSystemEventParams::kLeftDoubleClick;
  // The row's rectangle is relative to the list, so the list's total position is added to its
  // centre to get the point for the event.
  click.m_X = window.m_List->m_TotalPosition.x + (rect.left + rect.right) / 2;
  click.m_Y = window.m_List->m_TotalPosition.y + (rect.top + rect.bottom) / 2;
  window.m_List->Event(click);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(m_Target.m_Loaded, (std::vector<std::string>{"v-Two"}));
  // The identifier of a preset in a folder is the folder's name and the preset's name joined by
  // "~"; one at the root, as "Three" below, is just its name.
  EXPECT_EQ(Text(m_Manager->m_State.m_Identifier), "Folder~Two");
  EXPECT_EQ(Text(m_Manager->m_ShownName), "Two");

  // Enter, then the Load button, on the root's second row.
  Browse(window, window.m_Root);
  // The root lists "One" and "Three"; the preset inside "Folder" takes no row, so index 1 is
  // "Three".
  window.m_List->SetSelected(MTypeStorage<int, int>(1), false);
  MSystemEventParams enter;
  enter.m_Kind = MSystemEventParams::kKeyDown;
  enter.m_KeyCode = MKeyCodes::kKeyEnter;
  window.m_List->Event(enter);
  MEventProcessor::Global.ExecuteEvents();
  static_cast<MButton*>(window.m_PresetLoad)->Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(m_Target.m_Loaded, (std::vector<std::string>{"v-Two", "v-Three", "v-Three"}));
  EXPECT_EQ(Text(m_Manager->m_State.m_Identifier), "Three");

  // Without rows nothing loads.
  window.m_FavouritesOnly = 1;
  window.Actualise();
  MOnNotifyParams params;
  // The handler is called directly with an empty list. It must cope with having no selected
  // preset, and the number of loads stays at 3.
  window.OnListBoxDoubleClick(params);
  EXPECT_EQ(m_Target.m_Loaded.size(), 3u);
}

TEST_F(PresetWindow, ARefreshKeepsTheSelectedRowOnlyWhereItStillExists) {
  for (const char* name : {"One", "Two", "Three"}) AddPreset(Db(), name);
  AddPreset(*AddFolder(Db(), "Sub"), "Inner");
  Save();
  Window& window = Open();
  window.m_List->SetSelected(MTypeStorage<int, int>(1), false);
  // The selection is carried over as a row index, not as a preset: index 1 is kept because there
  // are still at least two rows.
  window.Actualise();
  EXPECT_EQ(window.m_List->GetSelected(), 1) << "the row index is within the new rows";

  window.m_List->SetSelected(MTypeStorage<int, int>(2), false);
  // The sub-folder has a single row, so the old index 2 is out of range. The selection is dropped
  // instead of being moved to the nearest row, which would let Load act on a preset the user never
  // chose.
  Browse(window, Child(*window.m_Root, "Sub"));
  ASSERT_EQ(Rows(window), std::vector<std::string>{"Inner"});
  EXPECT_EQ(window.m_List->GetSelected(), -1) << "no row the user did not pick";
  EXPECT_EQ(window.m_List->GetSelectedPreset(), nullptr);
  static_cast<MButton*>(window.m_PresetLoad)->Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_TRUE(m_Target.m_Loaded.empty()) << "Load has nothing to act on";

  // Without a selection the next refresh selects nothing either.
  Browse(window, window.m_Root);
  EXPECT_EQ(window.m_List->GetSelected(), -1);
}

TEST_F(PresetWindow, ALoadThatThrowsShowsItsMessageAndMarksNothing) {
  AddPreset(Db(), "Good");
  Save();
  // A packed preset whose packed bytes are no tree.
  MXmlItem* broken = AddPreset(Db(), "Broken");
  // Marks the value as packed, so loading has to unpack it first and fails on the junk bytes
  // before Target::LoadPreset is reached.
  broken->SetAttribute("compressed", MVariant(int8_t(1)));
  const char junk[] = "not a tree";
  broken->SetValue(junk, sizeof junk, 1);
  Window& window = Open();
  ASSERT_EQ(window.m_List->GetCount(), 2);
  window.m_List->SetSelected(MTypeStorage<int, int>(1), false);
  ModalDriver driver(m_System);
  std::string shown;
  driver.Then([&shown](MControl& box) {
    if (auto* info = ModalDriver::Find<MStatic>(box, "Info")) shown = Text(info->m_Content.GetText());
  }).Click("Button0");
  MOnNotifyParams params;
  window.OnListBoxDoubleClick(params);
  EXPECT_FALSE(shown.empty());
  EXPECT_TRUE(m_Target.m_Loaded.empty());
  // The identifier is still empty, so a preset becomes the current one only once its load has
  // succeeded.
  EXPECT_EQ(Text(m_Manager->m_State.m_Identifier), "");
}

TEST_F(PresetWindow, ShortRowsShareTheWidthInColumns) {
  for (int i = 0; i < 8; ++i) AddPreset(Db(), "P" + std::to_string(i));
  Save();
  Window& window = Open();
  auto& list = *window.m_List;
  ASSERT_TRUE(list.m_Options & MListBox::kComputeColumnCount);
  MControlMeasuringDrawer measuring(list);
  int widest = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    int width = 0, height = 0;
    list.GetRows()[i]->m_Content.GetSize(measuring.Get(), width, height);
    widest = std::max(widest, width);
  }
  // Each column takes the widest row plus 20 pixels, and the count is held between 1 and the
  // number of rows. A client width of 220 with a widest row of 30 gives 220 / 50, so 4 columns.
  const int expected = std::max(1, std::min(list.m_ClientRect.GetWidth() / (widest + 20), list.GetCount()));
  EXPECT_EQ(list.m_ColumnCount, expected);
  EXPECT_GT(list.m_ColumnCount, 1) << "a wide list of short names";
  window.m_FavouritesOnly = 1;
  Db().GetFirstSubItem()->SetAttribute("Favourite", MVariant(int8_t(1)));
  window.Actualise();
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.m_ColumnCount, 1) << "one row, one column";
}

// ---- Drag and drop -------------------------------------------------------------------------------

TEST_F(PresetWindow, ADroppedPresetMovesToTheEndOfTheFolderAndTheListIsRebuilt) {
  AddPreset(Db(), "Mover");
  AddPreset(Db(), "Stays");
  MXmlItem* target = AddFolder(Db(), "Target");
  AddPreset(*target, "Resident");
  Save();
  Window& window = Open();
  auto& tree = *window.m_Tree;
  Tree* folder = Child(*window.m_Root, "Target");
  const int row = tree.GetRowOf(folder);
  ASSERT_GE(row, 0);
  const MRectT<int> rect = tree.GetRowRect(row);
  const MVector2DT<int> over((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  // Five pixels under the last row, a point that belongs to no folder.
  const MVector2DT<int> below(over.x, tree.GetRowRect(tree.GetRowCount() - 1).bottom + 5);

  EXPECT_FALSE(tree.CanDrop(*window.m_List, MStringT<60>("text"), over));
  EXPECT_FALSE(tree.CanDrop(*window.m_List, MStringT<60>("preset"), below));
  EXPECT_EQ(tree.m_SelectedItem, window.m_Root);
  // The type of the dragged data is compared without regard to case. An accepted CanDrop also
  // moves the tree's selection to the hovered folder as a highlight, so the folder being browsed
  // has to be restored after the drop.
  EXPECT_TRUE(tree.CanDrop(*window.m_List, MStringT<60>("PRESET"), over));
  EXPECT_EQ(tree.m_SelectedItem, folder) << "the hovered folder is highlighted";
  EXPECT_FALSE(tree.ProcessDrop(*window.m_List, MStringT<60>("preset"), below));

  window.m_List->SetSelected(MTypeStorage<int, int>(0), false);
  EXPECT_TRUE(tree.ProcessDrop(*window.m_List, MStringT<60>("preset"), over));
  // Finishes the drag on the side of the list: after it the list no longer shows the moved preset
  // and the tree's selection is back on the browsed folder.
  window.m_List->AfterDragDrop(tree, MStringT<60>("preset"), over, 1);
  EXPECT_EQ(Attr(*target->GetLastSubItem(), "name"), "Mover");
  MXmlItem onDisk;
  onDisk.Load(m_Manager->GetPresetFilePath(0));
  // No Save was called since the drop, so the move itself must have written the database.
  EXPECT_EQ(Attr(*onDisk.GetExistingSubItem(MStringT<60>("Directory"))->GetLastSubItem(), "name"), "Mover");
  EXPECT_EQ(tree.m_SelectedItem, window.m_Root) << "the browsed folder again";
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"Stays"}));

  // Onto its own folder: to the end of the folder's presets.
  Browse(window, folder);
  // "Target" now holds "Resident" and "Mover". Row 0 is "Resident", and dropping it on its own
  // folder moves it behind "Mover".
  window.m_List->SetSelected(MTypeStorage<int, int>(0), false);
  window.ProcessTreeDrop(folder);
  window.Actualise();
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"Mover", "Resident"}));
}

TEST_F(PresetWindow, ADropOnAFolderWithoutItemLeavesThePresetInPlace) {
  AddPreset(Db(), "Kept");
  Save();
  Window& window = Open();
  window.m_List->SetSelected(MTypeStorage<int, int>(0), false);
  // A node that was never loaded has no database item, so there is nowhere to put the preset. It
  // must not be unlinked from its old parent before that is known.
  Tree orphan;
  window.ProcessTreeDrop(&orphan);
  window.ProcessTreeDrop(nullptr);
  ASSERT_NE(Db().GetFirstSubItem(), nullptr);
  EXPECT_EQ(Attr(*Db().GetFirstSubItem(), "name"), "Kept");
  EXPECT_EQ(Db().GetFirstSubItem()->m_Parent, &Db());
}

// ---- Saved state -------------------------------------------------------------------------------

TEST_F(PresetWindow, TheSavedStateRestoresFolderAndRowButTheCurrentPresetWins) {
  AddPreset(Db(), "Top");
  MXmlItem* folder = AddFolder(Db(), "Folder");
  AddPreset(*folder, "F1");
  AddPreset(*folder, "F2");
  Save();
  {
    Window& window = Open();
    Browse(window, Child(*window.m_Root, "Folder"));
    window.m_List->SetSelected(MTypeStorage<int, int>(1), false);
    window.m_SortAlphabetically = 1;
    Close();
    // Folders are named by their names in the stored path, not by their labels.
    MXmlItem state;
    // The state file exists because Close wrote it, and the closed window can still name it.
    state.Load(window.GetStateFileName());
    MXmlItem* tree = state.GetSubItem(MStringT<60>("splitter"))->GetSubItem(MStringT<60>("tree"));
    MXmlItem* step = tree->GetSubItem(MStringT<60>("selected"))->GetFirstSubItem();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(Attr(*step, "id"), "Folder");
  }
  {
    Window& window = Open();
    EXPECT_EQ(window.m_Tree->m_SelectedItem, Child(*window.m_Root, "Folder"));
    // The row comes back as well as the folder: index 1 of "Folder" is "F2".
    EXPECT_EQ(window.m_List->GetSelected(), 1);
    EXPECT_EQ(Rows(window)[window.m_List->GetSelected()], "F2");
    EXPECT_EQ(window.m_SortAlphabetically, 1);
    // Writes "Folder" and its row to the state once more, so the last window has a saved selection
    // that competes with the current preset.
    Close();
  }
  m_Manager->m_State.m_Identifier = MStringT<60>("Top");
  Window& window = Open();
  // The manager's current preset takes precedence over the saved folder and row, so the root is
  // selected with "Top" as its row.
  EXPECT_EQ(window.m_Tree->m_SelectedItem, window.m_Root);
  EXPECT_EQ(Rows(window)[window.m_List->GetSelected()], "Top");
  // The pending selection is used up by the opening, so a later refresh does not jump back to it.
  EXPECT_EQ(window.m_PresetToSelect, nullptr);
}

}  // namespace
