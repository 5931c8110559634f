// The least GUI objects: the control tree, change announcements, check boxes, the pop-up
// menu's modal run, the directory edit and the file selector.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/MWindows.h"
#include "gui/dialogs/MFileSelector.h"
#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MDirectoryEdit.h"
#include "gui/widgets/MEdit.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"

namespace {

MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Counts the change events of the controls it listens to.
struct ChangeCounter : MEventTarget {
  void OnChange(MOnNotifyParams& params) {
    ++count;
    deferred += params.m_Processor != nullptr;
    last = params.GetControl();
  }
  int count = 0;
  int deferred = 0;
  MControl* last = nullptr;
};

TEST(ControlTree, ParentsOwnChildrenAndChildrenLeaveTheirParent) {
  MControl top;
  auto* panel = new MControl(&top, Str("Panel"));
  auto* edit = new MEdit(panel, Str("Edit"));
  auto* button = new MButton(&top, Str("OK"), Str("OK"));
  auto* bottom = new MLayoutBottom(top);
  auto* side = new MLayoutLeft(top);
  bottom->Add(*panel);
  side->Add(*button);
  EXPECT_EQ(top.FindChild(Str("Edit")), edit);
  EXPECT_EQ(top.FindChild(Str("edit")), nullptr) << "names are case-sensitive";
  EXPECT_EQ(button->GetTopLevel(), &top);
  ASSERT_EQ(top.GetLayouts().GetCount(), 2);
  EXPECT_EQ(top.GetLayouts()[0], bottom);
  EXPECT_EQ(button->m_PlacingLayout, side);

  top.MoveChildToFront(button);
  EXPECT_EQ(top.GetChild(0), button);
  top.MoveChildToFront(edit);  // not a child of top: nothing moves
  EXPECT_EQ(top.GetChild(0), button);

  side->m_DefaultLayoutBorder = MVector2DT<int32_t>(-1, 7);
  auto* spaced = new MControl(&top, Str("Spaced"));
  spaced->m_LayoutBorder = MVector2DT<int32_t>(3, 3);
  side->Add(*spaced);
  EXPECT_EQ(spaced->m_LayoutBorder.x, 3) << "an unset default keeps the control's border";
  EXPECT_EQ(spaced->m_LayoutBorder.y, 7);
  top.m_Layouts.Delete(1);  // deletes the side layout: its controls survive, placed by nothing
  EXPECT_EQ(button->m_PlacingLayout, nullptr);
  EXPECT_EQ(spaced->m_PlacingLayout, nullptr);
  delete spaced;

  edit->MarkAcceptFiles();
  EXPECT_TRUE(edit->HasControlFlag(MControlFlag::kAcceptsDroppedFiles));
  EXPECT_TRUE(panel->HasControlFlag(MControlFlag::kAcceptsDroppedFiles));
  EXPECT_TRUE(top.HasControlFlag(MControlFlag::kAcceptsDroppedFiles));
  EXPECT_FALSE(button->HasControlFlag(MControlFlag::kAcceptsDroppedFiles)) << "siblings are not marked";

  top.SetClientLayout(panel);
  EXPECT_TRUE(panel->HasControlFlag(MControlFlag::kIsClientLayoutControl));
  delete panel;  // takes the edit with it and leaves its layout
  EXPECT_EQ(top.GetChildCount(), 1);
  EXPECT_EQ(top.GetClientLayout(), nullptr);
  EXPECT_EQ(top.FindChild(Str("Edit")), nullptr);
  EXPECT_EQ(bottom->GetControlCount(), 0) << "a deleted control leaves its layout";
}

TEST(ControlTree, ADestroyedCornerLayoutLetsItsCornerAndBandControlsGo) {
  MControl top;
  auto* keeper = new MLayoutLeft(top);  // the layout before the corner one stays
  auto* corner = new MLayoutCorner(top);
  ASSERT_EQ(top.GetLayouts().GetCount(), 2);
  EXPECT_EQ(top.GetLayouts()[1], corner) << "only the corner layout joins the control";
  std::vector<MControl*> placed;
  for (const char* target : {"corner0", "corner3", "left", "right", "top", "bottom", "bottom"}) {
    auto* control = new MControl(&top, Str(target));
    MXmlItem item(Str("control"));
    item.SetAttribute(Str("target"), MVariant(Str(target)));
    corner->LoadControlDefinition(*control, item);
    ASSERT_NE(control->m_PlacingLayout, nullptr) << target;
    placed.push_back(control);
  }
  EXPECT_EQ(corner->GetBottomBand().GetControlCount(), 2);

  top.m_Layouts.Delete(1);
  EXPECT_EQ(top.GetLayouts().GetCount(), 1);
  EXPECT_EQ(top.GetLayouts()[0], keeper);
  EXPECT_EQ(top.GetChildCount(), static_cast<int>(placed.size())) << "every control survives";
  for (MControl* control : placed) {
    EXPECT_EQ(control->m_PlacingLayout, nullptr) << Text(control->GetID());
    EXPECT_EQ(control->GetParent(), &top);
  }
  // Nothing refers to the layout any more: the controls can be placed anew and go freely.
  keeper->Add(*placed[0]);
  EXPECT_EQ(placed[0]->m_PlacingLayout, keeper);
  delete placed[0];
  delete placed[2];
  EXPECT_EQ(top.GetChildCount(), static_cast<int>(placed.size()) - 2);
  EXPECT_EQ(keeper->GetControlCount(), 0);
}

TEST(ControlChanges, DeferredEachOrAtOnce) {
  MEdit edit(nullptr, Str("Edit"));
  ChangeCounter counter;
  edit.m_OnChange.Add(&counter, &ChangeCounter::OnChange);
  edit.ExecuteOnChange();
  edit.ExecuteOnChange();
  EXPECT_EQ(counter.count, 0);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.count, 2) << "every pending change runs";
  EXPECT_EQ(counter.deferred, 2);
  EXPECT_EQ(counter.last, &edit);

  edit.SetText(Str("shown"));
  EXPECT_EQ(counter.count, 2) << "showing a text is no change of the user";
  edit.EnterText(Str("typed"));
  EXPECT_EQ(counter.count, 3);
  EXPECT_EQ(counter.deferred, 2);
  EXPECT_EQ(Text(edit.GetText()), "typed");

  const int before = edit.GetInitializeCount();
  edit.Initialize();
  EXPECT_EQ(edit.GetInitializeCount(), before + 1);
  EXPECT_EQ(counter.count, 3) << "initialising announces nothing";
}

// The user of the modal runs: answers with the number the test names and keeps the rows.
struct MenuUser {
  static int Choose(MMenu& menu, MControl* over) {
    name = Text(menu.GetName());
    shownOver = over;
    rows.clear();
    for (int i = 0; i < menu.GetItemCount(); ++i)
      rows.push_back(menu.GetMenuItem(i).m_Text.IsEmpty() ? "-" : Text(menu.GetMenuItem(i).m_Text));
    return answer;
  }
  static inline int answer = -1;
  static inline std::string name;
  static inline MControl* shownOver = nullptr;
  static inline std::vector<std::string> rows;
};

TEST(PopUpMenu, TheRunReturnsOnlyNumbersOfEnabledRows) {
  MControl over;
  MMenu menu(over, Str("Menu"));
  menu.AddItem(Str("One"), 10);
  menu.AddSeparator();
  menu.AddItem(Str("Two"), 20).SetEnabled(false);
  menu.AddItem(Str("Three"), 30);
  EXPECT_EQ(menu.Run(&over), -1) << "without a window system nobody chooses";

  MMenu::RunHook previous = MMenu::SetRunHook(&MenuUser::Choose);
  struct { int answer, result; } cases[] = {{10, 10}, {30, 30}, {20, -1}, {-1, -1}, {99, -1}, {-5, -1}};
  for (auto c : cases) {
    MenuUser::answer = c.answer;
    EXPECT_EQ(menu.Run(&over), c.result) << c.answer;
  }
  MMenu::SetRunHook(previous);
  EXPECT_EQ(MenuUser::name, "Menu");
  EXPECT_EQ(MenuUser::shownOver, &over);
  EXPECT_EQ(MenuUser::rows, (std::vector<std::string>{"One", "-", "Two", "Three"}));
}

// ---- Check boxes ---------------------------------------------------------------------------

using CheckCell = MTypeStorage<char, char>;

// A box 80 by 20 pixels, all of it visible.
MCheckBox* NewBox(const char* name, const CheckCell& cell) {
  auto* box = new MCheckBox(nullptr, Str(name), MContent(Str(name), MContent::kValueOptions), cell);
  box->m_Size = {80, 20};
  box->m_VisibleRect = MRectT<int>(0, 0, 79, 19);
  return box;
}

// A cell without an assigned value, as a box made from a definition gets it.
CheckCell Unassigned() {
  CheckCell cell{char(0)};
  cell.SetChanged(false);
  return cell;
}

MSystemEventParams Press(int kind, uint8_t keyState = 0) {
  MSystemEventParams params;
  params.m_Kind = kind;
  params.m_KeyState = keyState;
  return params;
}

TEST(CheckBoxes, ABoundCellShowsAndTakesTheStateAndADisabledBoxIgnoresTheUser) {
  char cell = 0;
  std::unique_ptr<MCheckBox> bound(NewBox("Bound", CheckCell(&cell)));
  ChangeCounter counter;
  bound->m_OnChange.Add(&counter, &ChangeCounter::OnChange);
  bound->Event(Press(MSystemEventParams::kButtonPress));
  EXPECT_EQ(cell, 1);
  EXPECT_TRUE(bound->GetCheck());
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(counter.deferred, 0) << "the change runs at once";
  bound->Event(Press(MSystemEventParams::kButtonPress));
  EXPECT_EQ(cell, 0);
  cell = 1;
  EXPECT_TRUE(bound->GetCheck()) << "a change of the cell elsewhere shows";

  bound->SetEnabled(0);
  bound->Event(Press(MSystemEventParams::kButtonPress));
  EXPECT_EQ(cell, 1);
  EXPECT_EQ(counter.count, 2) << "a disabled check box ignores the user";

  std::unique_ptr<MCheckBox> own(NewBox("Own", CheckCell(char(0))));
  own->SetCheck(char(1));
  EXPECT_TRUE(own->GetCheck());
  own->SetCheck(CheckCell(&cell));
  cell = 0;
  EXPECT_FALSE(own->GetCheck()) << "bound to the caller's cell";
  own->SetCheck(Unassigned());
  EXPECT_TRUE(own->m_Check.IsOwnNumber()) << "back to its own cell";
}

TEST(CheckBoxes, ConstructionMakesTheStateOneOfThreeAndTheDefault) {
  struct Case {
    CheckCell cell;
    int state;
  };
  const Case cases[] = {{CheckCell(char(-1)), 1}, {CheckCell(char(5)), 2}, {CheckCell(char(2)), 2},
                        {CheckCell(char(0)), 0}, {Unassigned(), 0}};
  for (const Case& c : cases) {
    std::unique_ptr<MCheckBox> box(NewBox("Box", c.cell));
    EXPECT_EQ(box->GetState(), c.state);
    EXPECT_EQ(box->m_DefaultCheck, c.state);
    EXPECT_EQ(box->m_ControlType, MControlType::CheckBox);
  }
}

TEST(CheckBoxes, ClicksCycleThroughTheStates) {
  std::unique_ptr<MCheckBox> three(NewBox("Three", CheckCell(char(0))));
  three->m_ThreeState = true;
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    three->Click(MVector2DT<int>());
    seen.push_back(three->GetState());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
  std::unique_ptr<MCheckBox> two(NewBox("Two", CheckCell(char(2))));
  two->Click(MVector2DT<int>());
  EXPECT_EQ(two->GetState(), 0);
  two->Click(MVector2DT<int>());
  EXPECT_EQ(two->GetState(), 1);
}

TEST(CheckBoxes, ARadioGroupKeepsTheBoxChangedLastOn) {
  MCheckBoxGroup group;
  std::unique_ptr<MCheckBox> a(NewBox("A", CheckCell(char(1)))), b(NewBox("B", CheckCell(char(1)))),
      c(NewBox("C", CheckCell(char(0))));
  group.Add(*a);
  group.Add(*b);
  group.Add(*c);
  EXPECT_EQ(group.m_SelectedBox, a.get());
  EXPECT_EQ(b->GetState(), 0) << "a box that is on joins a group that has one: off";
  ChangeCounter counter;
  a->m_OnChange.Add(&counter, &ChangeCounter::OnChange);
  a->Click(MVector2DT<int>());
  EXPECT_EQ(a->GetState(), 1) << "the box that is on stays on";
  EXPECT_EQ(counter.count, 1) << "and notifies";
  b->Click(MVector2DT<int>());
  EXPECT_EQ(a->GetState(), 0);
  EXPECT_EQ(b->GetState(), 1);
  EXPECT_EQ(group.m_SelectedBox, b.get());
  c->SetCheck(char(0));
  EXPECT_EQ(b->GetState(), 1) << "no change, no update";
  b->SetCheck(char(0));
  EXPECT_EQ(b->GetState(), 1) << "a change to off still ends on";
  c.reset();
  EXPECT_EQ(group.m_Boxes.GetCount(), 2) << "a destroyed box leaves the group";
}

TEST(CheckBoxes, DefaultsSavedStateAndDefinitionsKeepTheStateInRange) {
  std::unique_ptr<MCheckBox> box(NewBox("Box", CheckCell(char(1))));
  ChangeCounter counter;
  box->m_OnChange.Add(&counter, &ChangeCounter::OnChange);
  EXPECT_FALSE(box->Default(nullptr)) << "at the default already";
  EXPECT_EQ(counter.count, 0);
  box->SetCheck(char(0));
  EXPECT_TRUE(box->Default(nullptr));
  EXPECT_EQ(box->GetState(), 1);
  EXPECT_EQ(counter.count, 1);

  ChangeCounter restored;
  box->m_OnNotify.Add(&restored, &ChangeCounter::OnChange);
  MXmlItem state(Str("state"));
  box->SetCheck(char(0));
  box->LoadState(state);
  EXPECT_EQ(box->GetState(), 1) << "without \"check\" the default";
  EXPECT_EQ(restored.count, 1) << "the state-restored notification runs at once";
  state.SetAttribute(MStringAndHashT<24>{Str("check")}, MVariant(int32_t(7)));
  box->LoadState(state);
  EXPECT_EQ(box->GetState(), 2) << "a stored state out of range is brought into it";
  EXPECT_EQ(box->GetImage(box->GetState()), nullptr) << "so the style can paint it";
  EXPECT_THROW(box->GetImage(7), MException);
  MXmlItem saved(Str("saved"));
  box->SaveState(saved);
  ASSERT_TRUE(saved.HasAttribute(MStringAndHashT<24>{Str("check")}));
  EXPECT_EQ(saved.GetAttribute().GetInt32(), 2);

  MXmlItem definition(Str("checkbox"));
  // Definitions carry texts, as the XML reader gives them.
  for (auto [name, value] : {std::pair{"check", "9"}, {"default", "0"}, {"threestate", "1"}})
    definition.SetAttribute(MStringAndHashT<24>{Str(name)}, MVariant(Str(value)));
  box->SetCheck(char(0));
  box->LoadDefinition(definition);
  EXPECT_EQ(box->GetState(), 2);
  EXPECT_EQ(box->m_DefaultCheck, 0);
  EXPECT_TRUE(box->m_ThreeState);
  box->SetDefaultState();
  EXPECT_EQ(box->GetState(), 0);
  EXPECT_EQ(restored.count, 3) << "after two loads, the default state";
}

TEST(CheckBoxes, RightClicksResetOrOfferTheResetMenu) {
  const bool setting = MWindows::RightClickDefault;
  MWindows::RightClickDefault = false;
  MMenu::RunHook previous = MMenu::SetRunHook(&MenuUser::Choose);
  std::unique_ptr<MCheckBox> box(NewBox("Box", CheckCell(char(0))));
  box->SetCheck(char(1));
  MenuUser::rows.clear();
  MenuUser::answer = -1;
  box->Event(Press(MSystemEventParams::kRightButtonUp, MSystemEventParams::kCommandKey));
  EXPECT_EQ(box->GetState(), 0) << "Ctrl+right click resets at once";
  EXPECT_TRUE(MenuUser::rows.empty()) << "without a menu";

  box->SetCheck(char(1));
  box->Event(Press(MSystemEventParams::kRightButtonUp));
  EXPECT_EQ(MenuUser::rows, (std::vector<std::string>{"Default value"}));
  EXPECT_EQ(box->GetState(), 1) << "nothing chosen";
  box->SetHelpMessage(Str("Switches it."));
  MenuUser::answer = 1;
  box->Event(Press(MSystemEventParams::kRightButtonUp));
  EXPECT_EQ(MenuUser::rows, (std::vector<std::string>{"Default value", "Help"}));
  EXPECT_EQ(box->GetState(), 0) << "\"Default value\" resets";
  MMenu::SetRunHook(previous);
  MWindows::RightClickDefault = setting;
}

TEST(DirectoryEdit, ShowsPathsRelativeToItsRoot) {
  MDirectoryEdit edit(nullptr, Str("Dir"), Str("/data/lib"));
  struct { const char* path; const char* shown; const char* selected; } cases[] = {
      {"/data/lib/drums/kicks", "drums/kicks", "/data/lib/drums/kicks"},
      {"/data/lib", "", "/data/lib"},
      {"/data/library", "/data/library", "/data/library"},
      {"/Data/lib/x", "/Data/lib/x", "/Data/lib/x"},
  };
  for (auto c : cases) {
    edit.SetSelectedPath(Str(c.path));
    EXPECT_EQ(Text(edit.GetText()), c.shown) << c.path;
    EXPECT_EQ(Text(edit.GetSelectedPath()), c.selected) << c.path;
  }
  MDirectoryEdit atRoot(nullptr, Str("Dir"), Str("/"));
  atRoot.SetSelectedPath(Str("/a/b"));
  EXPECT_EQ(Text(atRoot.GetText()), "a/b");
  EXPECT_EQ(Text(atRoot.GetSelectedPath()), "/a/b");
}

class FileSelector : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root = std::filesystem::path(std::getenv("HOME")) / "selector";
    std::filesystem::remove_all(m_Root);
    for (const char* file : {"a/kick 10.wav", "a/kick 2.wav", "a/notes.txt", "a/deep/snare.wav", "top.wav"}) {
      std::filesystem::create_directories((m_Root / file).parent_path());
      std::ofstream(m_Root / file) << "x";
    }
  }
  std::filesystem::path m_Root;
};

std::vector<std::string> Names(const MFileListBox& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetFileNames().GetCount(); ++i) names.push_back(Text(list.GetFileNames()[i]));
  return names;
}

TEST_F(FileSelector, ListsTheFolderSelectsTheFileAndAnnouncesUserChoices) {
  MFileFilter wav(Str("wav"));
  MFileSelector selector(nullptr, Str("Sel"), Str(m_Root.string()), &wav, 56);
  ChangeCounter counter;
  selector.m_OnChange.Add(&counter, &ChangeCounter::OnChange);

  selector.SetFileSubPath(Str("a/KICK 2.wav"));
  selector.Initialize();
  EXPECT_EQ(Names(*selector.m_Files), (std::vector<std::string>{"kick 2.wav", "kick 10.wav"}));
  EXPECT_EQ(Text(selector.m_Files->GetSelectedFileName()), "kick 2.wav");
  EXPECT_EQ(counter.count, 0);

  selector.m_Files->ClickName(Str("kick 10.wav"));
  EXPECT_EQ(Text(selector.m_Files->GetSelectedFileName()), "kick 10.wav");
  selector.m_Files->ClickName(Str("gone.wav"));
  EXPECT_EQ(counter.count, 1) << "a name not listed changes nothing";

  // A folder chosen in the tree reaches the selector through the event queue.
  selector.m_Tree->SetSelectedSubPath(Str("a/deep"), 1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Names(*selector.m_Files), (std::vector<std::string>{"snare.wav"}));
  EXPECT_EQ(selector.m_Files->GetSelectedIndex(), -1);
  EXPECT_EQ(counter.count, 2);
  EXPECT_EQ(counter.last, &selector);

  selector.SetFileSubPath(Str("top.wav"));
  selector.Initialize();
  EXPECT_EQ(Text(selector.m_Tree->GetSubPath(selector.m_Tree->m_SelectedItem)), "");
  EXPECT_EQ(Text(selector.m_Files->GetSelectedFileName()), "top.wav");

  selector.SetSubPath(Str("a/missing"));
  selector.Initialize();
  EXPECT_EQ(Text(selector.m_Tree->GetSubPath(selector.m_Tree->m_SelectedItem)), "a")
      << "a missing folder selects the deepest one that exists";
  EXPECT_EQ(Names(*selector.m_Files), (std::vector<std::string>{"kick 2.wav", "kick 10.wav"}));
  selector.SetSubPath(Str("a/deep"));
  std::filesystem::remove_all(m_Root / "a/deep");
  selector.Initialize();
  EXPECT_TRUE(Names(*selector.m_Files).empty()) << "a folder that cannot be read lists nothing";
}

}  // namespace
