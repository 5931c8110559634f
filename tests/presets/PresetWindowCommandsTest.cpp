// The preset window's editing commands on the headless window system: folders, presets,
// favourites, reordering, stepping, showing a preset, and what a failed write leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui/ModalDriver.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/dialogs/MShowEditTextAndInfo.h"
#include "gui/dialogs/MShowYesNo.h"
#include "gui/widgets/MEdit.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MRand.h"
#include "platform/appkit/InputEvent.h"
#include "platform/runloop/RunLoop.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"
#include "presets/MPresetWindow.h"
#include "styles/MPlainStyle.h"
#include "support/LockedFolder.h"

namespace {

using Window = MPresetManager::MPresetWindow;
using Tree = MPresetManager::MPresetTree;
using Names = std::vector<std::string>;

// The bytes are copied with their own size, so nothing here depends on a terminating zero.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The text as an own copy (a text made from a char pointer may refer to the characters).
MStringT<60> Str(const std::string& utf8) {
  // The buffer is allocated to the exact byte count, without room for a terminator, and SetUTF8
  // takes the length from the buffer.
  MBuffer bytes;
  bytes.Allocate(static_cast<long long>(utf8.size()));
  std::memcpy(bytes.m_Data, utf8.data(), utf8.size());
  MStringT<60> text;
  text.SetUTF8(bytes);
  return text;
}

// A missing attribute reads as "(none)" and a stored empty one as "". The tests depend on that
// difference, for example after a rename to an empty name.
std::string Attr(const MXmlItem& item, const char* key) {
  return Text(item.GetAttribute(MStringAndHashT<24>(MStringT<60>(key)), MStringT<60>("(none)")));
}

// The item is linked in as the last child of parent and belongs to it, so the returned pointer is
// not to be deleted. The value is derived from the name ("Lead" gets "v-Lead"), which lets a later
// check tell whose state was stored or loaded. An empty info writes no attribute at all.
MXmlItem* AddPreset(MXmlItem& parent, const std::string& name, const std::string& info = "") {
  auto* preset = new MXmlItem(MStringT<60>("preset"), &parent);
  preset->SetAttribute("name", MVariant(Str(name)));
  if (!info.empty()) preset->SetAttribute("info", MVariant(Str(info)));
  preset->SetAttribute("value", MVariant(Str("v-" + name)));
  return preset;
}

// Folders are "Directory" items with a capital "Name", presets are "preset" items with a
// lower-case "name". Stored() tells them apart by the item's name and reads the matching
// attribute, so the spelling must stay as it is.
MXmlItem* AddFolder(MXmlItem& parent, const std::string& name) {
  auto* folder = new MXmlItem(MStringT<60>("Directory"), &parent);
  folder->SetAttribute("Name", MVariant(Str(name)));
  return folder;
}

// What the scripted dialogs are answered with and what they were asked. An answer left
// empty cancels the dialog.
struct Script {
  // Used up from the front, one entry per dialog. An entry holding one empty text is an answer, an
  // entry holding nothing is a cancel: {{""}, {}} accepts an empty name first and then cancels.
  std::vector<std::vector<std::string>> m_Answers;  // per dialog: text (and information)
  // Also used up from the front, so a test that expects a second "Yes" has to supply it again.
  std::vector<char> m_YesNo;                         // per question; none left: "No"
  Names m_Asked;                                     // caption | text (| information)
  Names m_Questions;                                 // the questions' mark-up

  // The dialog hooks are plain static functions without a context argument, so their state has to
  // be reachable globally. It outlives a test, which is why SetUp resets it.
  static Script& Get() {
    static Script script;
    return script;
  }
  // When the answers have run out the result is empty, which the callers treat as a cancel. A
  // dialog that a test did not foresee therefore ends at once and still shows up in m_Asked.
  std::vector<std::string> Next() {
    if (m_Answers.empty()) return {};
    std::vector<std::string> answer = m_Answers.front();
    m_Answers.erase(m_Answers.begin());
    return answer;
  }
  // The text comes in as the proposal and goes out as the answer. It is recorded before the answer
  // is looked up, so cancelled dialogs are counted too, and a cancel leaves the caller's text
  // untouched.
  static char EditText(MControl&, const MStringT<60>& caption, MStringT<60>& text) {
    Get().m_Asked.push_back(Text(caption) + "|" + Text(text));
    const std::vector<std::string> answer = Get().Next();
    if (answer.empty()) return 0;
    text = Str(answer[0]);
    return 1;
  }
  // An answer for this dialog needs two entries, the text and the information, because both are
  // read as soon as the answer is not empty.
  static char EditTextAndInfo(MControl&, const MStringT<60>& caption, MStringT<60>& text, const MStringT<60>&,
                              MStringT<60>& info, char, const MCharFilter::Interface&, char) {
    Get().m_Asked.push_back(Text(caption) + "|" + Text(text) + "|" + Text(info));
    const std::vector<std::string> answer = Get().Next();
    if (answer.empty()) return 0;
    text = Str(answer[0]);
    info = Str(answer[1]);
    return 1;
  }
  // Besides answering, this checks what all questions must have in common: "Yes" is the default
  // button and the caption is empty. The wording is left to the tests, which read m_Questions.
  static char YesNo(MControl&, const MContent& content, char yesIsDefault, const MStringT<60>& caption) {
    Script& script = Get();
    script.m_Questions.push_back(Text(content.GetText()));
    EXPECT_TRUE(yesIsDefault);
    EXPECT_EQ(Text(caption), "");
    if (script.m_YesNo.empty()) return 0;
    const char answer = script.m_YesNo.front();
    script.m_YesNo.erase(script.m_YesNo.begin());
    return answer;
  }
};

// A target whose state is one text, "value". Its save asks for a name as the base does,
// or refuses, or throws; it records how it was asked.
class Target : public MPresetBase {
 public:
  // A refusal returns false and shows nothing, while a throw reaches the user as an error box. The
  // replace test checks both outcomes.
  enum Mode { kSaves, kRefuses, kThrows };
  // The call is recorded before the mode is looked at, so refused, failed and cancelled saves are
  // counted as well. The fields are index, named, proposed name and the root's preset mark:
  // "2|0|P2|1" is an unnamed save at index 2 with "P2" proposed while the mark is set.
  bool SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) override {
    m_Saves.push_back(std::to_string(index) + "|" + std::to_string(named) + "|" + Text(name) + "|" +
                      std::to_string(item.GetRoot()->m_Marks & MXmlItem::kMarkPreset));
    if (m_Mode == kThrows) throw MException("", "The settings cannot be stored.");
    if (m_Mode == kRefuses) return false;
    // The base runs first because it may ask for the name. If it returns false the value is not
    // written.
    if (!MPresetBase::SavePreset(item, index, control, named, name)) return false;
    item.SetAttribute("value", MVariant(Str(m_Value)));
    return true;
  }
  // Three cases in this order: a preset with the hidden name cannot be shown and gets no row, a
  // named one is shown as the base does it, and a nameless one shows its value, as it has nothing
  // else to display.
  bool GetPresetContent(MXmlItem& item, MContent& content, MControl& control) override {
    if (!m_Hidden.empty() && Attr(item, "name") == m_Hidden) return false;
    if (item.FindAttribute("name")) return MPresetBase::GetPresetContent(item, content, control);
    content = MContent(item.GetAttribute("value", MStringT<60>()), MContent::kValueOptions);
    return true;
  }
  // Only the value is noted and m_Value stays unchanged, so m_Loaded lists which presets were
  // loaded and in which order.
  bool LoadPreset(MXmlItem& item, MControl*) override {
    m_Loaded.push_back(Attr(item, "value"));
    return true;
  }
  std::string m_Value = "current";
  std::string m_Hidden;  // the name of presets it cannot show
  Mode m_Mode = kSaves;
  Names m_Saves;
  Names m_Loaded;
};

// Rows of 16 pixels in trees and lists, whatever the fonts.
struct RowStyle : MPlainStyle {
  // Only the two row heights are fixed, everything else comes from the plain style. Drag() aims at
  // the middle of a row, so the rows need a definite height.
  int GetMetrics(MStyleMetrics::Enum metric) override {
    if (metric == MStyleMetrics::DefaultTreeItemHeight || metric == MStyleMetrics::DefaultListBoxItemHeight) return 16;
    return MPlainStyle::GetMetrics(metric);
  }
};

// Runs the real manager and preset window on a headless window system. A test usually fills Db(),
// writes it with Save(), opens the window, runs a handler with Run() and then compares three
// views: the database in memory, the file read again by OnDisk(), and the window's tree and rows.
class PresetWindowCommands : public ::testing::Test {
 protected:
  // The order matters: the reference is taken before MWindows::Instance is used, the loop and the
  // screens are set before Initialize, and the dialog hooks are in place before the manager
  // exists.
  void SetUp() override {
    MWindows::AddReference();
    m_PreviousLoop = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    m_System.SetModalPassCap(50);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("PresetWindowCommandsTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Owner = new MControl(&m_Module.GetRootControl(), MStringT<60>("Editor"));
    m_Owner->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Owner->MakeWindow(nullptr, MStringT<60>("Editor"), 0, {100, 100}, {600, 300}, 0);
    // The script is shared by all tests of the process, so answers or questions left by an earlier
    // one must go.
    Script::Get() = {};
    // Each setter returns the hook that was installed before, which TearDown puts back.
    m_PreviousEditText = MSetShowEditTextHook(&Script::EditText);
    m_PreviousEditTextAndInfo = MSetShowEditTextAndInfoHook(&Script::EditTextAndInfo);
    m_PreviousYesNo = MSetShowYesNoHook(&Script::YesNo);
    m_Manager = new MPresetManager();
    // One database (and one window state) per test.
    m_Name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_Manager->Initialize(m_Target, Str(m_Name), m_Owner, MStringT<60>());
    m_Manager->m_Database.m_Name = Str(m_Name + "presets");
  }
  // Undoes SetUp from the end: the manager goes before the owner control it was initialised with,
  // and both go before the window system is finished.
  void TearDown() override {
    delete m_Manager;
    delete m_Owner;
    // Events still queued by the deleted windows run here, while the window system and the test's
    // loop are still in place.
    MEventProcessor::Global.ExecuteEvents();
    MSetShowYesNoHook(m_PreviousYesNo);
    MSetShowEditTextAndInfoHook(m_PreviousEditTextAndInfo);
    MSetShowEditTextHook(m_PreviousEditText);
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_PreviousLoop);
    MWindows::ReleaseReference();
  }

  // This is the live database, not a copy. Item pointers kept by a test point into it and end with
  // Clear() or with the deletion of the item.
  MXmlItem& Db() { return m_Manager->m_Database; }
  // Writes the database as it stands, so that the window's read finds it unchanged.
  void Save() { m_Manager->SaveXML(); }
  // Each call parses the file again and returns an independent tree. Pointers into it are valid
  // only as long as the returned item, so use them within one expression or keep the result in a
  // local first.
  MXmlItem OnDisk() {
    MXmlItem onDisk;
    onDisk.Load(m_Manager->GetPresetFilePath(0));
    return onDisk;
  }
  // Returns a reference, so a fatal assertion cannot be used here, as those need a void function.
  // The cast relies on the manager's window being its preset window.
  Window& Open() {
    m_Manager->ShowPresetWindow(*m_Owner, 0);
    EXPECT_NE(m_Manager->m_Window, nullptr);
    return static_cast<Window&>(*m_Manager->m_Window);
  }
  // The window's handler run as its button runs it.
  static void Run(Window& window, void (Window::*handler)(MOnNotifyParams&)) {
    MOnNotifyParams params;
    params.m_Sender = &window;
    (window.*handler)(params);
  }

  // Looks at direct children only and returns the first match, or null. For nested folders with
  // equal names the caller has to walk down level by level.
  static Tree* Child(Tree& node, const char* name) {
    for (int i = 0; i < node.m_Children.GetCount(); ++i)
      if (Text(node.m_Children[i]->m_Name) == name) return node.m_Children[i];
    return nullptr;
  }
  // The order is that of the tree, which can differ from the stored one: a freshly built tree is
  // sorted, so the stored folders Pads, Bass appear as Bass, Pads.
  static Names NodeNames(Tree& node) {
    Names names;
    for (int i = 0; i < node.m_Children.GetCount(); ++i) names.push_back(Text(node.m_Children[i]->m_Name));
    return names;
  }
  // Each child of item: a folder as "[Name]", a preset by its name.
  static Names Stored(const MXmlItem& item) {
    Names names;
    for (MXmlItem* c = item.GetFirstSubItem(); c; c = c->m_Next)
      names.push_back(Text(c->m_Name) == "Directory" ? "[" + Attr(*c, "Name") + "]" : Attr(*c, "name"));
    return names;
  }
  // Reads the names from the presets the rows point to, not from the text drawn, so a row tied to
  // the wrong preset is noticed.
  static Names Rows(Window& window) {
    Names rows;
    auto& list = window.m_List->GetRows();
    for (int i = 0; i < list.GetCount(); ++i) rows.push_back(Attr(*list[i]->m_Preset, "name"));
    return rows;
  }
  static std::string SelectedRow(Window& window) {
    MXmlItem* preset = window.m_List->GetSelectedPreset();
    return preset ? Attr(*preset, "name") : "(none)";
  }
  // Actualise is called explicitly, so the list holds the folder's presets as soon as this
  // returns.
  static void Browse(Window& window, Tree* folder) {
    window.m_Tree->SetSelectedItem(folder, false);
    window.Actualise();
  }
  // The row counts from 0 among the rows listed now. In a sorted or filtered list that is not the
  // preset's place in the folder.
  static void Select(Window& window, int row) { window.m_List->SetSelected(MTypeStorage<int, int>(row), false); }
  // A row dragged onto another with the mouse, as the user does it, and the events run.
  void Drag(Window& window, int from, int to) {
    MListBox& list = *window.m_List;
    const double height = window.GetEffectiveSize().y;
    const auto send = [&](appkit::EventKind kind, int row) {
      const MRectT<int> rect = list.GetItemRect(row);
      const double x = list.m_TotalPosition.x + (rect.left + rect.right) / 2;
      const double y = list.m_TotalPosition.y + (rect.top + rect.bottom) / 2;
      m_System.InjectMouse(window, kind, appkit::Button::kLeft, x, height - y);
    };
    send(appkit::EventKind::kButtonDown, from);
    send(appkit::EventKind::kDragged, to);
    send(appkit::EventKind::kButtonUp, to);
    MEventProcessor::Global.ExecuteEvents();
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_PreviousLoop = nullptr;
  MWindowSystemHeadless m_System;
  RowStyle m_Style;
  MWindowsModule m_Module;
  // The owner and the manager are pointers so that TearDown can end them at a chosen moment. The
  // loop, window system, style and module are values and live until the fixture itself goes.
  MControl* m_Owner = nullptr;
  Target m_Target;
  MPresetManager* m_Manager = nullptr;
  std::string m_Name;
  MShowEditTextHook m_PreviousEditText = nullptr;
  MShowEditTextAndInfoHook m_PreviousEditTextAndInfo = nullptr;
  MShowYesNoHook m_PreviousYesNo = nullptr;
};

// ---- Folders ---------------------------------------------------------------------------------

TEST_F(PresetWindowCommands, FoldersAreAddedLastAndRenamedInPlace) {
  // Pads is stored before Bass on purpose: it makes the stored order differ from the sorted order
  // of the tree.
  AddFolder(Db(), "Pads");
  AddFolder(Db(), "Bass");
  AddPreset(Db(), "Top");
  Save();
  Window& window = Open();
  Script& script = Script::Get();
  // Four dialogs: a new name, an empty one, a repeated one, and a cancel.
  script.m_Answers = {{"Leads"}, {""}, {"Leads"}, {}};
  for (int i = 0; i < 4; ++i) Run(window, &Window::OnAddDirectory);
  EXPECT_EQ(script.m_Asked[0], "Enter the name of the new folder|New folder ");
  // Each new folder went below the one selected then, the one added before it. Empty and
  // repeated names are taken; the cancelled fourth adds nothing.
  EXPECT_EQ(Stored(Db()), (Names{"[Pads]", "[Bass]", "Top", "[Leads]"}));
  MXmlItem onDisk = OnDisk();
  EXPECT_EQ(Stored(onDisk), Stored(Db()));
  // The last stored item is the first new folder. It holds the nameless one, which in turn holds
  // the second "Leads".
  EXPECT_EQ(Stored(*onDisk.GetLastSubItem()), (Names{"[]"}));
  EXPECT_EQ(Stored(*onDisk.GetLastSubItem()->GetFirstSubItem()), (Names{"[Leads]"}));
  Tree* leads = Child(*window.m_Root, "Leads");
  ASSERT_NE(leads, nullptr);
  EXPECT_EQ(NodeNames(*window.m_Root), (Names{"Bass", "Pads", "Leads"})) << "appended, not sorted in";
  EXPECT_EQ(NodeNames(*leads), (Names{""}));
  EXPECT_EQ(NodeNames(*leads->m_Children[0]), (Names{"Leads"}));
  EXPECT_EQ(window.m_Tree->m_SelectedItem, leads->m_Children[0]->m_Children[0]);
  // The root has depth 0, so the chain Leads, nameless, Leads ends at 3.
  EXPECT_EQ(leads->m_Children[0]->m_Children[0]->m_Depth, 3);

  // Sorted, "Sub" would come after Leads and Pads. That it stays in the first place shows the node
  // was changed where it stands.
  Browse(window, Child(*window.m_Root, "Bass"));
  script.m_Answers = {{"Sub"}};
  Run(window, &Window::OnRenameDirectory);
  EXPECT_EQ(script.m_Asked.back(), "Enter the new name of the folder|Bass");
  EXPECT_EQ(NodeNames(*window.m_Root), (Names{"Sub", "Pads", "Leads"})) << "renamed where it was";
  // The item after the first one is the former Bass, so the node still refers to the same stored
  // item.
  EXPECT_EQ(window.m_Tree->m_SelectedItem->m_Item, Db().GetFirstSubItem()->m_Next);
  EXPECT_EQ(Stored(OnDisk()).at(1), "[Sub]");

  // The root has no name: renaming it asks nothing.
  Browse(window, window.m_Root);
  const size_t asked = script.m_Asked.size();
  Run(window, &Window::OnRenameDirectory);
  EXPECT_EQ(script.m_Asked.size(), asked);
}

TEST_F(PresetWindowCommands, DeletingAFolderAsksWithTheEscapedNameAndTakesEverythingBelow) {
  // The name contains the characters that mean something in mark-up, so the question shows whether
  // it is escaped while the stored name stays raw.
  MXmlItem* pads = AddFolder(Db(), "Pads & <Co>");
  AddPreset(*pads, "P1");
  // A preset two levels down shows whether the deletion reaches sub-folders.
  AddPreset(*AddFolder(*pads, "Deep"), "D1");
  AddPreset(Db(), "Top");
  Save();
  Window& window = Open();
  Tree* folder = Child(*window.m_Root, "Pads & <Co>");
  Browse(window, folder);
  ASSERT_EQ(Rows(window), (Names{"P1"}));
  Script& script = Script::Get();

  script.m_YesNo = {0};
  Run(window, &Window::OnDeleteDirectory);
  ASSERT_EQ(script.m_Questions.size(), 1u);
  EXPECT_EQ(script.m_Questions[0],
            "Are you sure you want to delete the selected folder <cred>Pads &amp; &lt;Co&gt;</cred> including all its "
            "presets and sub-folders?");
  EXPECT_EQ(Stored(OnDisk()), (Names{"[Pads & <Co>]", "Top"})) << "No keeps it";

  script.m_YesNo = {1};
  Run(window, &Window::OnDeleteDirectory);
  EXPECT_EQ(Stored(Db()), (Names{"Top"}));
  MXmlItem onDisk = OnDisk();
  EXPECT_EQ(Stored(onDisk), (Names{"Top"}));
  // Counts presets at every depth: P1 and D1 are gone and only "Top" is left.
  EXPECT_EQ(onDisk.GetSubItemCountRecursive(MStringT<60>("preset")), 1);
  EXPECT_EQ(window.m_Tree->m_SelectedItem, window.m_Root);
  EXPECT_TRUE(NodeNames(*window.m_Root).empty());
  EXPECT_EQ(Rows(window), (Names{"Top"}));

  // The root is never deleted.
  Run(window, &Window::OnDeleteDirectory);
  // The count stays at the two questions asked before, so the root is refused without asking.
  EXPECT_EQ(script.m_Questions.size(), 2u);
  EXPECT_EQ(Stored(Db()), (Names{"Top"}));
}

// ---- Adding and replacing presets --------------------------------------------------------------

TEST_F(PresetWindowCommands, AddSavesANewPresetAtTheFolderEndAndEndsTheWindow) {
  MXmlItem* pads = AddFolder(Db(), "Pads");
  AddPreset(*pads, "P1");
  AddPreset(*pads, "P2");
  Save();
  Window& window = Open();
  Browse(window, Child(*window.m_Root, "Pads"));
  // The selected preset supplies the proposed name, here "P2".
  Select(window, 1);
  Script& script = Script::Get();

  // Cancel: the provisional item goes and nothing is written.
  script.m_Answers = {{}};
  Run(window, &Window::OnAdd);
  EXPECT_EQ(Stored(*pads), (Names{"P1", "P2"}));
  EXPECT_EQ(Stored(*OnDisk().GetFirstSubItem()), (Names{"P1", "P2"}));
  EXPECT_TRUE(window.IsVisible());

  script.m_Answers = {{"New", "fresh"}};
  Run(window, &Window::OnAdd);
  // The cancelled attempt is listed too, because the target notes the call before the dialog
  // appears. Both entries propose "P2", so the cancel did not lose the selection.
  EXPECT_EQ(m_Target.m_Saves, (Names{"2|0|P2|1", "2|0|P2|1"})) << "index, named, proposal, preset mark";
  EXPECT_EQ(script.m_Asked.back(), "Enter the name of the new preset|P2|");
  EXPECT_EQ(Stored(*pads), (Names{"P1", "P2", "New"}));
  MXmlItem onDisk = OnDisk();
  EXPECT_EQ(Stored(*onDisk.GetFirstSubItem()), (Names{"P1", "P2", "New"}));
  EXPECT_EQ(Attr(*onDisk.GetFirstSubItem()->GetLastSubItem(), "info"), "fresh");
  // The identifier joins the folder and the preset name with "~". A preset in the root has its
  // bare name, such as "Lead".
  EXPECT_EQ(Text(m_Manager->m_State.m_Identifier), "Pads~New");
  // A stored preset ends the window with result 2. After the cancel above it was still visible.
  EXPECT_EQ(window.m_ModalResult, 2);
  EXPECT_FALSE(window.IsVisible());
}

TEST_F(PresetWindowCommands, ReplaceKeepsNameInformationAndFavouriteAndEndsTheWindow) {
  // Information and favourite mark are set beforehand so that a replace which loses either of them
  // is noticed.
  MXmlItem* lead = AddPreset(Db(), "Lead", "warm");
  lead->SetAttribute("Favourite", MVariant(int8_t(1)));
  AddPreset(Db(), "Other");
  Save();
  Window& window = Open();
  Select(window, 0);
  Script::Get().m_YesNo = {1};
  // Differs from the "v-Lead" that AddPreset stored, so the value read back tells the new state
  // from the old.
  m_Target.m_Value = "replaced";
  Run(window, &Window::OnReplace);
  // Unlike adding, named is 1 and no name is proposed.
  EXPECT_EQ(m_Target.m_Saves, (Names{"2|1||1"}));
  // Replacing must not exchange the item object, since others may hold pointers to it.
  MXmlItem* stored = Db().GetFirstSubItem();
  EXPECT_EQ(stored, lead) << "the same item, in its place";
  MXmlItem onDisk = OnDisk();
  MXmlItem* written = onDisk.GetFirstSubItem();
  EXPECT_EQ(Attr(*written, "name"), "Lead");
  EXPECT_EQ(Attr(*written, "info"), "warm");
  ASSERT_NE(written->FindAttribute("Favourite"), nullptr);
  EXPECT_EQ(written->FindAttribute("Favourite")->m_Value.GetInt32(), 1);
  MXmlItem content;
  // The state is read the way the manager itself loads a preset, not directly from the stored
  // item.
  m_Manager->LoadPresetXML(*written, content);
  EXPECT_EQ(Attr(content, "value"), "replaced");
  EXPECT_EQ(Text(m_Manager->m_State.m_Identifier), "Lead");
  EXPECT_EQ(window.m_ModalResult, 2);
  EXPECT_FALSE(window.IsVisible());
}

TEST_F(PresetWindowCommands, ReplaceWithoutNamedPresetsWritesNoNameOrInformation) {
  // These presets have no name attribute, which puts the window into its nameless mode, asserted
  // below.
  for (const char* value : {"a", "b"}) (new MXmlItem(MStringT<60>("preset"), &Db()))->SetAttribute("value", MVariant(value));
  Save();
  Window& window = Open();
  ASSERT_FALSE(window.m_NamedMode);
  Select(window, 1);
  Script::Get().m_YesNo = {1};
  Run(window, &Window::OnReplace);
  EXPECT_EQ(Script::Get().m_Questions, (Names{"Are you sure you want to replace the selected preset?"}));
  MXmlItem onDisk = OnDisk();
  MXmlItem* written = onDisk.GetLastSubItem();
  EXPECT_EQ(Attr(*written, "value"), "current");
  // The attributes must be absent, not merely empty, so FindAttribute is used here and not Attr.
  EXPECT_EQ(written->FindAttribute("name"), nullptr);
  EXPECT_EQ(written->FindAttribute("info"), nullptr);
  // Still two items, so the replace left no extra one behind.
  EXPECT_EQ(onDisk.GetSubItemCount(), 2);
}

TEST_F(PresetWindowCommands, TheQuestionsNameThePresetAsPlainEscapedText) {
  // The name is first turned into plain text and then escaped for the question. "<b>Lead</b> &amp;
  // Pad<br>" loses its tags, the br becomes a line break and the entity becomes "&", which is
  // escaped again: "Lead &amp; Pad" and a line break. A "<" followed by a space survives as
  // "&lt;", while the lone ">" in "x>y" is dropped.
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"<b>Lead</b> &amp; Pad<br>", "Lead &amp; Pad\n"},
      {"a < b", "a &lt; b"},
      {"x>y", "xy"},
      {"one<br />two<br/>three&nbsp;four", "one\ntwo\nthree four"},
  };
  for (const Case& c : cases) AddPreset(Db(), c.name);
  Save();
  Window& window = Open();
  // No answers are scripted, so every question gets "No" and the presets stay. Each preset adds
  // two questions, replace at 2i and delete at 2i + 1, which makes eight.
  for (int i = 0; i < 4; ++i) {
    Select(window, i);
    Run(window, &Window::OnReplace);
    Run(window, &Window::OnDelete);
  }
  const Names& asked = Script::Get().m_Questions;
  ASSERT_EQ(asked.size(), 8u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(asked[2 * i], "Are you sure you want to replace the selected preset <cred>" +
                                std::string(cases[i].shown) + "</cred> ?");
    EXPECT_EQ(asked[2 * i + 1], "Are you sure you want to delete the selected preset <cred>" +
                                    std::string(cases[i].shown) + "</cred> ?");
  }
  EXPECT_TRUE(m_Target.m_Saves.empty()) << "every question answered No";
  EXPECT_EQ(Db().GetSubItemCount(), 4);
}

// A target that refuses or fails leaves the replaced preset as it was: an emptied preset
// would be saved in its place, and packing deletes an empty nameless preset.
TEST_F(PresetWindowCommands, AReplaceTheTargetRefusesOrFailsKeepsThePreset) {
  // Both ways of not saving are tried on a named and on a nameless preset. Only the throwing
  // target is expected to bring up an error box.
  struct Case {
    Target::Mode mode;
    bool named;
    int errors;
  } cases[] = {{Target::kRefuses, true, 0}, {Target::kThrows, true, 1},
               {Target::kRefuses, false, 0}, {Target::kThrows, false, 1}};
  for (const Case& c : cases) {
    // Each round starts again with a single preset, so whatever a failed replace left behind
    // cannot hide in the next one.
    Db().Clear();
    MXmlItem* kept = c.named ? AddPreset(Db(), "Kept", "info") : new MXmlItem(MStringT<60>("preset"), &Db());
    if (!c.named) kept->SetAttribute("value", MVariant("v-Kept"));
    Save();
    Window& window = Open();
    Select(window, 0);
    Script::Get().m_YesNo = {1};
    m_Target.m_Mode = c.mode;
    ModalDriver driver(m_System);
    int errors = 0;
    // The box is scripted before the command runs, since the command returns only after the box is
    // closed. For a refusal nothing is scripted and the count must stay 0.
    if (c.errors) driver.Then([&errors](MControl&) { ++errors; }).Click("Button0");
    Run(window, &Window::OnReplace);
    EXPECT_EQ(errors, c.errors);
    MXmlItem onDisk = OnDisk();
    ASSERT_EQ(onDisk.GetSubItemCount(), 1) << c.mode << c.named;
    MXmlItem content;
    m_Manager->LoadPresetXML(*onDisk.GetFirstSubItem(), content);
    EXPECT_EQ(Attr(content, "value"), "v-Kept");
    ASSERT_EQ(Db().GetSubItemCount(), 1) << "no provisional item left in memory";
    MXmlItem memory;
    m_Manager->LoadPresetXML(*Db().GetFirstSubItem(), memory);
    EXPECT_EQ(Attr(memory, "value"), "v-Kept");
    // Nothing was stored, so no preset may become the current one.
    EXPECT_EQ(Text(m_Manager->m_State.m_Identifier), "");
    EXPECT_TRUE(window.IsVisible()) << "nothing was saved: the window stays";
    // The window stays open after a failed replace, so it is closed here and the next round opens
    // it on the new database.
    m_Manager->m_Window->Close();
  }
}

// ---- Renaming, information, favourites, search -------------------------------------------------

TEST_F(PresetWindowCommands, RenameKeepsAStoredInformationTheFieldLeftEmpty) {
  AddPreset(Db(), "Old", "kept");
  Save();
  Window& window = Open();
  Select(window, 0);
  Script& script = Script::Get();
  // The first answer leaves both fields empty. The name is taken as it is, while the empty
  // information does not overwrite the stored one.
  script.m_Answers = {{"", ""}, {"New", "changed"}};
  Run(window, &Window::OnRename);
  EXPECT_EQ(script.m_Asked[0], "Rename preset|Old|kept");
  EXPECT_EQ(Attr(*OnDisk().GetFirstSubItem(), "name"), "") << "an empty name is taken";
  EXPECT_EQ(Attr(*OnDisk().GetFirstSubItem(), "info"), "kept");
  // There is no new Select here: the row has to stay selected through the first rename.
  Run(window, &Window::OnRename);
  EXPECT_EQ(Attr(*OnDisk().GetFirstSubItem(), "name"), "New");
  EXPECT_EQ(Attr(*OnDisk().GetFirstSubItem(), "info"), "changed");
  EXPECT_EQ(Rows(window), (Names{"New"}));
}

TEST_F(PresetWindowCommands, EditInformationStoresTheTextEvenWhenEmpty) {
  AddPreset(Db(), "Lead", "old text");
  Save();
  Window& window = Open();
  Select(window, 0);
  // None of the script's hooks covers this dialog, so the real one opens and is operated by the
  // modal driver. The cases build on each other: "old text" survives the cancel, then becomes
  // "new", then empty.
  struct Case {
    std::function<void(ModalDriver&)> answer;
    const char* info;
  } cases[] = {
      {[](ModalDriver& d) { d.Type(u"new").Click("Cancel"); }, "old text"},
      {[](ModalDriver& d) { d.Type(u"new").Click("Ok"); }, "new"},
      {[](ModalDriver& d) {
         // The editor is emptied directly, and the empty text must be stored. Renaming treats an
         // empty information field the other way and keeps the old text.
         d.Then([](MControl& dialog) {
            EXPECT_EQ(Text(dialog.GetCaption()), "Edit preset information");
            ModalDriver::Find<MEdit>(dialog, "Editor")->SetText(MStringT<60>());
          }).Click("Ok");
       },
       ""},
  };
  for (const Case& c : cases) {
    // The steps are queued before Run, because the modal dialog returns only once they have closed
    // it.
    ModalDriver driver(m_System);
    c.answer(driver);
    Run(window, &Window::OnEditInfo);
    EXPECT_EQ(Attr(*Db().GetFirstSubItem(), "info"), c.info);
    EXPECT_EQ(Attr(*OnDisk().GetFirstSubItem(), "info"), c.info);
  }
  EXPECT_EQ(Text(window.m_Info->GetText()), "");
}

TEST_F(PresetWindowCommands, FavouriteSetsAnEightBitOneAndDeletesIt) {
  AddPreset(Db(), "Lead");
  Save();
  Window& window = Open();
  Select(window, 0);
  Run(window, &Window::OnFavourite);
  MXmlItem onDisk = OnDisk();
  // The same checks run on the item in memory and on the one read from the file, so the 8-bit type
  // has to survive writing and reading.
  for (const MXmlItem* preset : {Db().GetFirstSubItem(), onDisk.GetFirstSubItem()}) {
    const MAttribute* mark = preset->FindAttribute("Favourite");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->m_Value.GetType(), MVariant::kInt8);
    EXPECT_EQ(mark->m_Value.GetInt32(), 1);
  }
  EXPECT_GE(window.m_List->GetRows()[0]->m_Content.GetIcon(), 0) << "the row shows the heart";
  Run(window, &Window::OnFavourite);
  // Switching off removes the attribute; a stored 0 would not pass.
  EXPECT_EQ(OnDisk().GetFirstSubItem()->FindAttribute("Favourite"), nullptr);
  EXPECT_EQ(Db().GetFirstSubItem()->FindAttribute("Favourite"), nullptr);
}

TEST_F(PresetWindowCommands, DeleteTakesThePresetAndItsRow) {
  AddPreset(Db(), "One");
  AddPreset(Db(), "Two");
  Save();
  Window& window = Open();
  Select(window, 0);
  Script::Get().m_YesNo = {1};
  Run(window, &Window::OnDelete);
  // The file and the rows are checked separately, as either could be left behind by the other.
  EXPECT_EQ(Stored(OnDisk()), (Names{"Two"}));
  EXPECT_EQ(Rows(window), (Names{"Two"}));
}

TEST_F(PresetWindowCommands, ClearEmptiesTheSearchAndListsAgain) {
  AddPreset(Db(), "Warm");
  AddPreset(Db(), "Cold");
  Save();
  Window& window = Open();
  // The lower-case text has to find "Warm", so the search ignores case.
  window.m_Search->SetText(MStringT<60>("warm"));
  window.Actualise();
  ASSERT_EQ(Rows(window), (Names{"Warm"}));
  // No Actualise follows, so the handler itself has to list the presets again.
  Run(window, &Window::OnClearSearch);
  EXPECT_EQ(Text(window.m_Search->GetText()), "");
  EXPECT_EQ(Rows(window), (Names{"Warm", "Cold"}));
}

// ---- Reordering --------------------------------------------------------------------------------

TEST_F(PresetWindowCommands, ADragRegroupsTheFolderAndMovesThePresetAmongThePresets) {
  // The inner folder lies between the presets, so the row indices differ from the stored indices:
  // row 1 is B, but B is the third stored item.
  MXmlItem* folder = AddFolder(Db(), "Mixed");
  AddPreset(*folder, "A");
  AddFolder(*folder, "Inner");
  AddPreset(*folder, "B");
  AddPreset(*folder, "C");
  Save();
  Window& window = Open();
  Browse(window, Child(*window.m_Root, "Mixed"));
  ASSERT_EQ(Rows(window), (Names{"A", "B", "C"}));
  // Without this option the list would not let the mouse move a row, and the drags below would
  // test nothing.
  ASSERT_TRUE(window.m_List->m_Options & MListBox::kItemMovable);
  // C is dropped on the row of A and takes its place. The stored folder is regrouped at the same
  // time, with sub-folders first.
  Drag(window, 2, 0);
  EXPECT_EQ(Stored(*folder), (Names{"[Inner]", "C", "A", "B"}));
  EXPECT_EQ(Stored(*OnDisk().GetFirstSubItem()), (Names{"[Inner]", "C", "A", "B"}));
  EXPECT_EQ(Rows(window), (Names{"C", "A", "B"}));
  // Downwards the rule is the same: C takes the place of B, which is the last one.
  Drag(window, 0, 2);
  EXPECT_EQ(Stored(*OnDisk().GetFirstSubItem()), (Names{"[Inner]", "A", "B", "C"}));
}

// The rows need not be the folder's presets in stored order: the dragged preset must move,
// not the one at its row's index among the stored presets.
TEST_F(PresetWindowCommands, ADragInASortedFilteredOrPartialListMovesTheDraggedPreset) {
  // The stored order is d, b, c, a in each round. The dragged preset takes the stored place of the
  // preset it is dropped on. Sorted: a is dropped on d, which is first, giving a, d, b, c. Search:
  // b is dropped on a, which is last, giving d, c, a, b. Hidden: a is dropped on b, which is
  // second, giving d, a, b, c.
  struct Case {
    const char* view;
    Names rows;
    int from, to;
    Names stored;
  } cases[] = {
      {"sorted", {"a", "b", "c", "d"}, 0, 3, {"a", "d", "b", "c"}},
      {"favourites", {"d", "a"}, 1, 0, {"a", "d", "b", "c"}},
      {"search", {"b", "c", "a"}, 0, 2, {"d", "c", "a", "b"}},
      {"hidden", {"d", "b", "a"}, 2, 1, {"d", "a", "b", "c"}},
  };
  for (const Case& c : cases) {
    const std::string view = c.view;
    Db().Clear();
    AddPreset(Db(), "d")->SetAttribute("Favourite", MVariant(int8_t(1)));
    // The search for "c" finds this one and "a" by their information and "c" by its name, but not
    // "d".
    AddPreset(Db(), "b", "c-side");
    AddPreset(Db(), "c");
    // Set or cleared in every round, because the target outlives the loop.
    m_Target.m_Hidden = view == "hidden" ? "c" : "";
    AddPreset(Db(), "a", "the c too")->SetAttribute("Favourite", MVariant(int8_t(1)));
    Save();
    Window& window = Open();
    window.m_SortAlphabetically = view == "sorted";
    window.m_FavouritesOnly = view == "favourites";
    if (view == "search") window.m_Search->SetText(MStringT<60>("c"));
    window.Actualise();
    // The rows are asserted first, since the drag's indices mean nothing in a different list.
    ASSERT_EQ(Rows(window), c.rows) << c.view;
    Drag(window, c.from, c.to);
    EXPECT_EQ(Stored(OnDisk()), c.stored) << c.view;
    m_Manager->m_Window->Close();
    // The state file is removed so that a view or search of this round cannot come back in the
    // next window.
    MFile::DeleteFile(m_Manager->m_Window->GetStateFileName());
  }
}

// ---- Stepping, exchange and showing a preset -----------------------------------------------------

TEST_F(PresetWindowCommands, PreviousNextAndRandomSelectLoadAndMarkARow) {
  for (const char* name : {"One", "Two", "Three"}) AddPreset(Db(), name);
  Save();
  Window& window = Open();
  Select(window, 0);
  // Stepping wraps at both ends: back from row 0 leads to the last row, and forward from there
  // leads to row 0 again.
  Run(window, &Window::OnSelectPrevPreset);
  EXPECT_EQ(SelectedRow(window), "Three");
  EXPECT_EQ(Text(m_Manager->m_State.m_Identifier), "Three");
  Run(window, &Window::OnSelectNextPreset);
  EXPECT_EQ(SelectedRow(window), "One");
  EXPECT_EQ(Text(m_Manager->m_State.m_Identifier), "One");
  using Random = MRandT<MRandBase, unsigned int>;
  // The expected row is computed with the same generator step and seed: the value shifted right by
  // 16, modulo the three rows. It only matches if the handler draws exactly one number, and the
  // first one after seeding.
  for (uint64_t seed : {1ull, 77ull, 123456789ull}) {
    Random::Global.Seed(seed);
    const int expected = static_cast<int>((Random::Step(seed) >> 16) % 3);
    Run(window, &Window::OnSelectRandomPresetFromList);
    EXPECT_EQ(window.m_List->GetSelected(), expected) << seed;
  }
  // One load for each of the five steps, even if a random step lands on the row already selected.
  EXPECT_EQ(m_Target.m_Loaded.size(), 5u);
  EXPECT_EQ(m_Target.m_Loaded[0], "v-Three");
}

TEST_F(PresetWindowCommands, TheExchangeButtonsOnlyRebuildTheTree) {
  AddPreset(*AddFolder(Db(), "Folder"), "Lead");
  Save();
  const std::string path = Text(m_Manager->GetPresetFilePath(0));
  Window& window = Open();
  // With the file gone, its existence at the end would prove that one of the buttons wrote
  // something.
  MFile::DeleteFile(Str(path));
  // Folders only in memory show once the tree is built again.
  AddFolder(Db(), "Added");
  Browse(window, Child(*window.m_Root, "Folder"));
  Select(window, 0);
  Run(window, &Window::OnOnlinePresetExchange);
  // The database stores Folder before Added, so the sorted order also shows that the tree was
  // built anew.
  EXPECT_EQ(NodeNames(*window.m_Root), (Names{"Added", "Folder"})) << "rebuilt";
  EXPECT_EQ(window.m_Tree->m_SelectedItem, window.m_Root);
  // The root's list is empty: without a selected row "Submit" does nothing.
  AddFolder(Db(), "Later");
  Run(window, &Window::OnOnlinePresetExchange);
  EXPECT_EQ(NodeNames(*window.m_Root), (Names{"Added", "Folder"}));
  // This button needs no selected row, so "Later" appears now although the one before left it out.
  Run(window, &Window::OnOnlinePresetExchangeDownload);
  EXPECT_EQ(NodeNames(*window.m_Root), (Names{"Added", "Folder", "Later"}));
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing written";
}

TEST_F(PresetWindowCommands, SelectPresetShowsItsFolderAndRowWithoutNotice) {
  MXmlItem* folder = AddFolder(Db(), "Folder");
  AddPreset(*folder, "F1", "first");
  MXmlItem* second = AddPreset(*folder, "F2", "second");
  MXmlItem* hidden = AddPreset(*AddFolder(Db(), "Randomizer"), "R1");
  AddPreset(Db(), "Top");
  Save();
  Window& window = Open();
  // Events left from opening the window run first, so they cannot overwrite the marker text set
  // next.
  MEventProcessor::Global.ExecuteEvents();
  window.m_Info->SetText(MStringT<60>("untouched"));
  window.SelectPreset(*second);
  EXPECT_EQ(window.m_Tree->m_SelectedItem, Child(*window.m_Root, "Folder"));
  EXPECT_EQ(SelectedRow(window), "F2");
  // A notice that was merely queued would come through here, so the check below also covers
  // delayed ones.
  MEventProcessor::Global.ExecuteEvents();
  // The selection was not announced: no handler showed the row's information.
  EXPECT_NE(Text(window.m_Info->GetText()), "second");
  // A preset whose folder has no node shows the root; not listed there, the row stays.
  Select(window, 0);
  // R1 is not among the root's rows, so the row selected just before must stay selected.
  window.SelectPreset(*hidden);
  EXPECT_EQ(window.m_Tree->m_SelectedItem, window.m_Root);
  EXPECT_EQ(window.m_List->GetSelected(), 0);
}

// ---- Failures and databases without a file ------------------------------------------------------

TEST_F(PresetWindowCommands, AFailedWriteShowsTheErrorAndTheWindowShowsTheFile) {
  const std::string folder = std::string(std::getenv("HOME")) + "/locked-" + m_Name;
  std::filesystem::create_directories(folder);
  // Initialised again with an explicit path, so that the database lies in a folder which this test
  // can lock.
  m_Manager->Initialize(m_Target, Str(m_Name), m_Owner, Str(folder + "/db.presets"));
  Db().m_Name = Str(m_Name + "presets");
  AddPreset(*AddFolder(Db(), "Keep"), "Inner");
  AddPreset(Db(), "Top");
  // Written before the folder is locked: the window needs this file to go back to after each
  // failure.
  Save();
  Window& window = Open();
  LockedFolder lock(folder);
  // Without a working lock the writes would succeed and the cases below could not show a failure.
  if (!lock.IsLocked()) GTEST_SKIP() << "this file system cannot lock a folder";

  struct Case {
    const char* command;
    std::function<void(Window&)> run;
  } cases[] = {
      {"add folder", [](Window& w) { Script::Get().m_Answers = {{"New"}}; Run(w, &Window::OnAddDirectory); }},
      {"rename folder",
       [](Window& w) {
         // The node is looked up when the command runs, not once for all cases, as a failed
         // command may have rebuilt the tree.
         Browse(w, Child(*w.m_Root, "Keep"));
         Script::Get().m_Answers = {{"Renamed"}};
         Run(w, &Window::OnRenameDirectory);
       }},
      {"delete folder",
       [](Window& w) {
         Browse(w, Child(*w.m_Root, "Keep"));
         Script::Get().m_YesNo = {1};
         Run(w, &Window::OnDeleteDirectory);
       }},
      {"add preset", [](Window& w) { Script::Get().m_Answers = {{"Added", ""}}; Run(w, &Window::OnAdd); }},
      {"rename preset",
       [](Window& w) {
         Select(w, 0);
         Script::Get().m_Answers = {{"Renamed", "x"}};
         Run(w, &Window::OnRename);
       }},
      {"replace",
       [](Window& w) {
         Select(w, 0);
         Script::Get().m_YesNo = {1};
         Run(w, &Window::OnReplace);
       }},
      {"delete preset",
       [](Window& w) {
         Select(w, 0);
         Script::Get().m_YesNo = {1};
         Run(w, &Window::OnDelete);
       }},
      {"favourite",
       [](Window& w) {
         Select(w, 0);
         Run(w, &Window::OnFavourite);
       }},
  };
  // Every command changes something and then fails to write it. Afterwards the database, the tree
  // and the rows must all show the file's content again, so each round starts from the same state.
  for (const Case& c : cases) {
    // The folder commands leave another selection behind, and the preset commands need "Top" as
    // row 0.
    Browse(window, window.m_Root);
    // Stays empty if no box appears, so the comparison below also proves that an error was shown.
    std::string title;
    ModalDriver driver(m_System);
    driver.Then([&title](MControl& box) { title = Text(box.GetCaption()); }).Click("Button0");
    c.run(window);
    EXPECT_EQ(title, "Error") << c.command;
    EXPECT_EQ(Stored(Db()), (Names{"[Keep]", "Top"})) << c.command;
    EXPECT_EQ(Stored(*Db().GetFirstSubItem()), (Names{"Inner"})) << c.command;
    // The last stored item is "Top", the one the favourite command had marked.
    EXPECT_EQ(Db().GetLastSubItem()->FindAttribute("Favourite"), nullptr) << c.command;
    EXPECT_EQ(NodeNames(*window.m_Root), (Names{"Keep"})) << c.command;
    EXPECT_EQ(Rows(window), (Names{"Top"})) << c.command;
    // This holds for adding and replacing too, which end the window when they succeed.
    EXPECT_TRUE(window.IsVisible()) << c.command;
  }
}

TEST_F(PresetWindowCommands, AManagerWithoutNameOrPathChangesTheTreeAndWritesNothing) {
  // From here on the database exists only in memory, so the test never calls Save().
  m_Manager->Initialize(m_Target, MStringT<60>(), m_Owner, MStringT<60>());
  AddPreset(Db(), "Top");
  Window& window = Open();
  Script& script = Script::Get();
  script.m_Answers = {{"Folder"}};
  Run(window, &Window::OnAddDirectory);
  // The new folder is selected after it was added and has no presets, so the root is shown again
  // to have a row to select.
  Browse(window, window.m_Root);
  Select(window, 0);
  Run(window, &Window::OnFavourite);
  script.m_Answers = {{"Renamed", "info"}};
  Run(window, &Window::OnRename);
  // The changes stay in memory although nothing can be written: unlike a failed write, this does
  // not take them back.
  EXPECT_EQ(Stored(Db()), (Names{"Renamed", "[Folder]"}));
  EXPECT_NE(Db().GetFirstSubItem()->FindAttribute("Favourite"), nullptr);
  EXPECT_EQ(NodeNames(*window.m_Root), (Names{"Folder"}));
  EXPECT_FALSE(std::filesystem::exists(Text(m_Manager->GetPresetFilePath(0))));
}

}  // namespace
