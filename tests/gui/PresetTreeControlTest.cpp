// The tree control over preset-tree nodes on the headless window system: folders start
// open, saved states name nodes by their preset-database names (not by their labels), and
// a node without the enabled bit keeps its check.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/lists/MPresetTreeControl.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/StringTestSupport.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MPlainStyle.h"

namespace {

using Node = MPresetManager::MPresetTree;
using Tree = MTreeControlT<MPresetManager::MPresetTree>;
using E = MSystemEventParams;

// The string constructor is handed a non-const pointer, so the const of c_str() is cast away here.
MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// Rows 10 pixels high, check boxes 8 pixels wide.
struct PresetTreeStyle : MPlainStyle {
  // Every metric but these two answers 0, so no other spacing from the style shifts a row or a
  // check box. With both conversions below returning their input, the numbers in the tests are
  // plain pixels.
  int GetMetrics(MStyleMetrics::Enum metric) override {
    if (metric == MStyleMetrics::DefaultTreeItemHeight) return 10;
    return metric == MStyleMetrics::TreeItemCheckBoxSize ? 8 : 0;
  }
  int ConvertStandardX(int value) override { return value; }
  int ConvertStandardY(int value) override { return value; }
};

// Puts one tree into a real window on the headless system and drives it by direct calls. A test
// builds its nodes, hands them over with SetRoot and calls Actualise before it reads rows or sends
// input.
class PresetTreeControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reference comes first because MWindows::Instance is used below; TearDown releases it
    // last.
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("PresetTreeControlTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Window = std::make_unique<MWindow>(&m_Module.GetRootControl(), Str("Window"));
    m_Window->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Window->MakeWindow(nullptr, Str("Window"), 0, {100, 100}, {600, 400}, 0);
    m_Tree = new Tree(*m_Window, Str("Tree"));
    // The client rectangle is set by hand and its corners are inclusive: 0 to 199 is 200 pixels,
    // room for twenty rows of 10.
    m_Tree->m_ClientRect = MRectT<int>(0, 0, 199, 199);
    // The switch is added with |= so that the tree's other switches stay as they were.
    m_Tree->m_Switches |= Tree::kItemChecks;
  }
  void TearDown() override {
    // Waiting events run while the window and its tree still exist. After that the window goes,
    // then the window system is finished, and only then is the earlier main loop put back.
    MEventProcessor::Global.ExecuteEvents();
    m_Window.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  // A node named name under parent, showing a label that is not its name.
  static Node* Add(Node* parent, const std::string& name) {
    Node* node = parent->AddChild(new Node());
    node->m_Name = Str(name);
    // The label differs from the name on purpose: "Kick" shows "Kick (label)", so code that used
    // the label where the name is meant would fail the comparisons.
    node->m_Content.GetWritable().Set(Str(name + " (label)"));
    return node;
  }
  // The masked bits are returned unshifted; the tests compare them with 0 and 1.
  static int Check(const Node* node) { return node->m_State.GetBits() & Tree::kCheckMask; }
  static bool IsOpen(const Node* node) { return (node->m_State.GetBits() & Tree::kOpen) != 0; }
  static void SetCheck(Node* node, int check) {
    // Only the check bits are replaced, so the open and enabled bits survive. The check must lie
    // within kCheckMask, or it would set other bits of the state.
    node->m_State = MListItemState::FromBits((node->m_State.GetBits() & ~Tree::kCheckMask) | check);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    // Rows are read by name, so the root, which gets no name, shows up as an empty string.
    for (int i = 0; i < m_Tree->GetRowCount(); ++i) rows.push_back(Utf8(m_Tree->GetRow(i)->m_Name));
    return rows;
  }
  int Press(int row, int x) {
    E params;
    params.m_Kind = E::kButtonPress;
    params.m_X = x + m_Tree->m_TotalPosition.x;
    // Aims at the middle of the row: with rows of 10 pixels, row 2 gives 2 * 10 + 5 = 25 below the
    // tree's top edge. The tree's total position is added because the event carries coordinates
    // outside the tree's own.
    params.m_Y = row * m_Tree->m_ItemHeight + m_Tree->m_ItemHeight / 2 + m_Tree->m_TotalPosition.y;
    return m_Tree->Event(params);
  }
  int Space() {
    E params;
    params.m_Kind = E::kKeyDown;
    // 32 is the character code of the space. The event goes straight to the tree, so the test must
    // choose the selected node beforehand.
    params.m_KeyCode = 32;
    return m_Tree->Event(params);
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  PresetTreeStyle m_Style;
  MWindowsModule m_Module;
  std::unique_ptr<MWindow> m_Window;
  Tree* m_Tree = nullptr;  // owned by the window
};

TEST_F(PresetTreeControlTest, ATreeBuiltFromTheDatabaseListsEveryFolderOpen) {
  MXmlItem database(Str("Presets"));
  auto folder = [](MXmlItem* parent, const char* name) {
    auto* item = new MXmlItem(Str("Directory"), parent);
    item->SetAttribute(Str("Name"), MVariant(Str(name)));
    return item;
  };
  MXmlItem* a = folder(&database, "A");
  // The inner call returns A1, which becomes the parent of A11, giving a chain three folders deep.
  folder(folder(a, "A1"), "A11");
  folder(&database, "B");
  auto* root = new Node();
  root->Load(database);
  m_Tree->SetRoot(root);
  m_Tree->Actualise();
  // The root is a row of its own, and each folder is followed by its descendants before its next
  // sibling. A11 can be listed only if A and A1 are both open, and nothing here opened them.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"", "A", "A1", "A11", "B"}));
}

TEST_F(PresetTreeControlTest, SavedStatesNameNodesSoCaseTwinsShareAndRenamedPresetsLoseTheirs) {
  auto* root = new Node();
  Node* drums = Add(root, "Drums");
  Node* twin = Add(root, "drums");
  Node* kick = Add(drums, "Kick");
  Node* snare = Add(drums, "Snare");
  m_Tree->SetRoot(root);
  m_Tree->Actualise();
  // Drums itself stays unchecked, so a check found on it after loading can only have come from its
  // twin's saved element.
  SetCheck(twin, 1);
  SetCheck(kick, 1);
  SetCheck(snare, 1);
  MXmlItem state(Str("Tree"));
  m_Tree->SaveState(state);

  // The twin's saved element ("drums") matches the first of the two, whatever its case.
  kick->m_Name = Str("Kick 2");
  // Loading does more than add saved values: twin, kick and snare are all checked at this point,
  // and the two that no saved element reaches end up unchecked. Snare keeps its check because its
  // name and its parent's name still match.
  m_Tree->LoadState(state);
  EXPECT_EQ(Check(drums), 1) << "the first twin takes the saved check of the second";
  EXPECT_EQ(Check(twin), 0);
  EXPECT_TRUE(IsOpen(drums));
  EXPECT_FALSE(IsOpen(twin));
  EXPECT_EQ(Check(kick), 0) << "renamed after saving: no longer matched";
  EXPECT_EQ(Check(snare), 1);
}

TEST_F(PresetTreeControlTest, ANodeWithoutTheEnabledBitIgnoresItsCheckBoxAndSpace) {
  auto* root = new Node();
  Node* locked = Add(root, "Locked");
  Node* free = Add(root, "Free");
  // Clears the one bit and leaves the rest of the state as the constructor made it.
  locked->m_State = MListItemState::FromBits(locked->m_State.GetBits() & ~Tree::kEnabled);
  m_Tree->SetRoot(root);
  m_Tree->Actualise();
  ASSERT_EQ(Rows(), (std::vector<std::string>{"", "Locked", "Free"}));
  // Both nodes are children of the root and share a level, so one x serves for both. One pixel
  // past the column's start lies inside the 8 pixel box.
  const int box = m_Tree->GetColumnX(m_Tree->GetLevel(*locked)) + 1;
  for (Node* node : {locked, free}) {
    const int row = m_Tree->GetRowOf(node);
    Press(row, box);
    // Space acts on the selection, so the node is selected explicitly instead of relying on what
    // the click did.
    m_Tree->SetSelectedItem(node, false);
    Space();
  }
  EXPECT_EQ(Check(locked), 0);
  EXPECT_EQ(Check(free), 0) << "checked by the click, unchecked by Space";
  // A third toggle turns the check on again, from 0 to 1. This shows that the 0 above came from
  // two working toggles and not from input that was ignored.
  Press(m_Tree->GetRowOf(free), box);
  EXPECT_EQ(Check(free), 1);
  // Space is tried once more on the locked node alone, now that the same input is known to work on
  // its neighbour.
  m_Tree->SetSelectedItem(locked, false);
  Space();
  EXPECT_EQ(Check(locked), 0);
}

}  // namespace
