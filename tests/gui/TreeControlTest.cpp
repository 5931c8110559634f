// The tree control on the headless window system: which items are rows, opening and
// closing with the selection and the scroll position, checks, keys, hits and the cursor,
// painting, definitions, saved state, help and the minimal size.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/lists/MTreeControl.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MGlobals.h"
#include "kernel/StringTestSupport.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MPlainStyle.h"

namespace {

using Point = MVector2DT<int>;
using Rect = MRectT<int>;
using E = MSystemEventParams;
using Item = MTreeControlItem;
using Tree = MTreeControl;

MStringT<60> Str(const std::string& text) {
  MStringT<60> s;
  s.SetText8(text.data(), static_cast<int>(text.size()));
  return s;
}

// The values of kOpen and kEnabled are masks over an item's state bits, so kOpen, 0x10, is bit
// number 4.
constexpr int kHome = 1, kEnd = 4, kPageUp = 11, kPageDown = 12, kEnter = 13, kUp = 30, kDown = 31, kSpace = 32;
constexpr int kOpen = 0x10, kEnabled = 0x04;

// Rows of "DefaultTreeItemHeight" pixels, check boxes of "TreeItemCheckBoxSize", and a record
// of what the tree asks it to paint.
struct TreeStyle : MPlainStyle {
  // Metrics other than the two named here are 0. Since rowHeight is read on each call, a test can
  // change it and let the tree pick it up at its next Actualise.
  int GetMetrics(MStyleMetrics::Enum metric) override {
    if (metric == MStyleMetrics::DefaultTreeItemHeight) return rowHeight;
    return metric == MStyleMetrics::TreeItemCheckBoxSize ? 8 : 0;
  }
  // Stands in for display scaling: with factor 2 a standard row of 10 becomes 20 pixels.
  int ConvertStandardX(int value) override { return value * factor; }
  int ConvertStandardY(int value) override { return value * factor; }
  void PaintControlCheck(MControl&, MDrawer&, MListItemState::Set state, const Rect& rect) override {
    checks.push_back({state.GetBits(), rect});
  }
  void PaintControlItem(MControl&, MDrawer&, const Rect& rect, MListItemState::Set state, char) override {
    items.push_back({state.GetBits(), rect});
  }
  // Keeps the open flag in the state field, so for crosses a state of 0 means closed and is not a
  // set of item state bits.
  void PaintTreeControlParentCross(MControl&, MDrawer&, const Rect& rect, int, int, char open) override {
    crosses.push_back({open, rect});
  }
  void PaintTreeControlLine(MControl&, MDrawer&, int, int, int, int) override { ++lines; }
  void ClearRecord() {
    checks.clear();
    items.clear();
    crosses.clear();
    lines = 0;
  }
  struct Painted {
    int state;
    Rect rect;
  };
  std::vector<Painted> checks, items, crosses;
  int lines = 0;
  int rowHeight = 10;
  int factor = 1;
};

// Starts with a clip far larger than the trees in these tests, so no row is skipped for being
// outside it, and remembers what the tree sets, which shows whether painting restores the clip.
struct Clipless : MDrawer {
  Rect GetClipRect() const override { return clip; }
  void SetClipRect(const Rect& rect) override { clip = rect; }
  Rect clip{0, 0, 9999, 9999};
};

// Counts the tree's notifications and keeps the items they carried.
struct Recorder : MEventTarget {
  void OnSelection(MOnNotifyParams&) { ++selections; }
  void OnOpen(MOnItemParams<Item*>& params) { opened.push_back(params.m_Item); }
  void OnCheck(MOnItemParams<Item*>& params) { checked.push_back(params.m_Item); }
  // Call it after the tree has been prepared, so that the counts cover just the steps under test.
  void Listen(Tree& tree) {
    tree.m_OnSelectionChange.Add(this, &Recorder::OnSelection);
    tree.m_OnItemOpen.Add(this, &Recorder::OnOpen);
    tree.m_OnItemCheck.Add(this, &Recorder::OnCheck);
  }
  int selections = 0;
  std::vector<Item*> opened, checked;
};

using Attributes = std::vector<std::pair<const char*, const char*>>;
// Attribute values are stored as strings, as in a parsed definition, so the conversions are tested
// too. With a parent the new element becomes its child; callers therefore hold just the outermost
// element.
MXmlItem* Element(const char* tag, Attributes attributes, MXmlItem* parent = nullptr) {
  auto* item = new MXmlItem(MStringT<60>(tag), parent);
  for (const auto& [name, value] : attributes) item->SetAttribute(MStringT<60>(name), MVariant(MStringT<60>(value)));
  return item;
}

class TreeControls : public ::testing::Test {
 protected:
  // The order matters: the reference makes MWindows::Instance available, the manual loop replaces
  // the main loop before the window system is initialised, and the module needs its style before
  // it gets a window.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("TreeControlTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Window = std::make_unique<MWindow>(&m_Module.GetRootControl(), Str("Window"));
    m_Window->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Window->MakeWindow(nullptr, Str("Window"), 0, {100, 100}, {600, 400}, 0);
  }
  // Runs the reverse way. Posted events go first, while the trees they refer to still exist, then
  // the trees, then the window they were created in. The loader is deleted and its global pointer
  // cleared, so the next test cannot reach a dead one.
  void TearDown() override {
    MEventProcessor::Global.ExecuteEvents();
    m_Trees.clear();
    m_Window.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    delete MGlobalsInstance.m_ControlLoader;
    MGlobalsInstance.m_ControlLoader = nullptr;
  }

  // A tree with a root named "root", its client area 100 x height at (0, 0).
  Tree& MakeTree(bool showRoot = true, int height = 50) {
    // The vector holds pointers, so the returned reference stays valid when a test makes further
    // trees.
    m_Trees.push_back(std::make_unique<Tree>(*m_Window, Str("Tree")));
    Tree& tree = *m_Trees.back();
    tree.CreateRoot();
    tree.m_Root->m_Content.GetWritable().Set(Str("root"));
    if (!showRoot) tree.m_TreeSwitches &= ~Tree::kShowRoot;
    // Edges are inclusive, hence height - 1: the default 50 pixels are 0..49, five rows of 10.
    tree.m_ClientRect = Rect(0, 0, 99, height - 1);
    return tree;
  }
  // A new last child of parent named text.
  static Item* Add(Item* parent, const std::string& text, bool open = true) {
    // New items start open, and open = false clears that one bit afterwards. The tests add items
    // first and call Actualise once, before they look at the rows.
    Item* item = parent->AddChild(new Item());
    item->m_Content.GetWritable().Set(Str(text));
    if (!open) item->m_State = MListItemState::FromBits(item->m_State.GetBits() & ~kOpen);
    return item;
  }
  // Writes the bit directly, past ToggleOpenItem: nothing is notified and the rows stay as they
  // were until Actualise.
  static void SetOpen(Item* item, bool open) {
    const int bits = item->m_State.GetBits();
    item->m_State = MListItemState::FromBits(open ? (bits | kOpen) : (bits & ~kOpen));
  }
  // Has takes a bit number and not a mask: bit 4 is kOpen, 0x10.
  static bool IsOpen(const Item* item) { return item->m_State.Has(4); }
  // The low two bits hold the check: 0 unchecked, 1 checked, 2 the third state.
  static int Check(const Item* item) { return item->m_State.GetBits() & 3; }
  static std::string Name(const Item* item) { return item ? Utf8(item->m_Content.GetText()) : "(none)"; }
  static std::string Rows(Tree& tree) {
    std::string names;
    for (int i = 0; i < tree.GetRowCount(); ++i) names += (i ? " " : "") + Name(tree.GetRow(i));
    return names;
  }
  // Adds the tree's total position to a point in the tree's own coordinates and returns the
  // event's result, where 1 means consumed.
  static int Mouse(Tree& tree, int kind, Point at) {
    E params;
    params.m_Kind = kind;
    params.m_X = at.x + tree.m_TotalPosition.x;
    params.m_Y = at.y + tree.m_TotalPosition.y;
    return tree.Event(params);
  }
  // The middle of row index, at x.
  static Point OnRow(Tree& tree, int index, int x) { return {x, index * tree.m_ItemHeight + tree.m_ItemHeight / 2}; }
  static int Key(Tree& tree, int code, bool down = true) {
    E params;
    params.m_Kind = down ? E::kKeyDown : E::kKeyUp;
    params.m_KeyCode = code;
    return tree.Event(params);
  }
  // Delivers what the tree has posted. Before a Tick the recorder sees no notification, which
  // several tests use to tell posting from calling.
  static void Tick() { MEventProcessor::Global.ExecuteEvents(); }
  // Searches direct children and returns the first match or null; a null id accepts an element
  // with or without an id.
  static MXmlItem* Child(MXmlItem& element, const char* name, const char* id = nullptr) {
    for (MXmlItem* child = element.GetFirstSubItem(); child; child = child->m_Next)
      if (Utf8(child->m_Name) == name &&
          (!id || Utf8(child->GetAttribute(MStringAndHashT<24>(MStringT<60>("id")), MStringT<60>())) == id))
        return child;
    return nullptr;
  }
  // A missing attribute reads as "-", which keeps it apart from a saved "0" or an empty text.
  static std::string Attribute(MXmlItem& element, const char* name) {
    return Utf8(element.GetAttribute(MStringAndHashT<24>(MStringT<60>(name)), Str("-")));
  }
  // Joins the ids of the steps, as in "a/a1/a1x". An empty path, which stands for the root,
  // differs from the text given when no selected element exists.
  static std::string Path(MXmlItem& state) {
    MXmlItem* selected = Child(state, "selected");
    if (!selected) return "(no selected element)";
    std::string ids;
    for (MXmlItem* step = selected->GetFirstSubItem(); step; step = step->m_Next)
      ids += (ids.empty() ? "" : "/") + Attribute(*step, "id");
    return ids;
  }

  // Members are destroyed in reverse order, so the style outlives the module that points to it,
  // and the system and the loop go last.
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  TreeStyle m_Style;
  MWindowsModule m_Module;
  std::unique_ptr<MWindow> m_Window;
  std::vector<std::unique_ptr<Tree>> m_Trees;
};

// ---- Rows ----------------------------------------------------------------------------------

TEST_F(TreeControls, RowsAreTheOpenPartOfTheTreeFromTheRootOrFromEveryTopLevelItem) {
  // A shown root that is closed is the only row, whatever is open below it.
  Tree& closed = MakeTree();
  Item* a = Add(closed.m_Root, "a", false);
  Add(a, "a1");
  Add(closed.m_Root, "b", false);
  // The root is closed after its items have been added; its own closed bit is enough to hide
  // everything below it.
  SetOpen(closed.m_Root, false);
  closed.Actualise();
  EXPECT_EQ(Rows(closed), "root");
  EXPECT_EQ(closed.m_SelectedItem, closed.m_Root);

  // A hidden root: each of its children and their open descendants.
  Tree& hidden = MakeTree(false);
  // Item a2 is closed, so it is a row itself but a2x is not; b follows the whole open part of a.
  Item* first = Add(hidden.m_Root, "a");
  Add(first, "a1");
  Item* a2 = Add(first, "a2", false);
  Add(a2, "a2x");
  Item* b = Add(hidden.m_Root, "b");
  Add(b, "b1");
  Add(hidden.m_Root, "c");
  hidden.Actualise();
  EXPECT_EQ(Rows(hidden), "a a1 a2 b b1 c") << "every top-level item is reachable";

  // A hidden root without children leaves no row to select, so the selection must be null and not
  // the invisible root.
  Tree& empty = MakeTree(false);
  empty.Actualise();
  EXPECT_EQ(empty.GetRowCount(), 0);
  EXPECT_EQ(empty.m_SelectedItem, nullptr);
}

TEST_F(TreeControls, ASelectionThatIsNoLongerARowGivesWayToTheFirstRowQuietly) {
  Tree& tree = MakeTree(false);
  Item* a = Add(tree.m_Root, "a");
  Item* a1 = Add(a, "a1");
  Add(tree.m_Root, "b");
  tree.Actualise();
  tree.SetSelectedItem(a1, false);
  Recorder recorder;
  recorder.Listen(tree);
  // Closing by the bare bit drops a1 from the rows at the next Actualise. The selection falls back
  // to the first row, here a, and even after a Tick no notification arrives, since no user action
  // caused it.
  SetOpen(a, false);
  tree.Actualise();
  Tick();
  EXPECT_EQ(tree.m_SelectedItem, a);
  EXPECT_EQ(recorder.selections, 0);
}

// ---- Opening and closing -------------------------------------------------------------------

TEST_F(TreeControls, ClosingAroundTheSelectionSelectsTheClosedItemAndNotifiesOnceOnTheNextTick) {
  Tree& tree = MakeTree();
  Item* a = Add(tree.m_Root, "a");
  Item* a1 = Add(a, "a1");
  Item* a1x = Add(a1, "a1x");
  Add(tree.m_Root, "b");
  tree.Actualise();
  tree.SetSelectedItem(a1x, false);
  Recorder recorder;
  recorder.Listen(tree);
  // The selected a1x lies two levels below a. Closing a would leave the selection on an invisible
  // item, so it moves to a, while a1 keeps its own open bit for the next time a opens.
  tree.ToggleOpenItem(a);
  EXPECT_FALSE(IsOpen(a));
  EXPECT_TRUE(IsOpen(a1)) << "only the toggled item closes";
  EXPECT_EQ(tree.m_SelectedItem, a);
  EXPECT_EQ(Rows(tree), "root a b");
  EXPECT_EQ(recorder.selections, 0) << "posted, not called";
  EXPECT_TRUE(recorder.opened.empty());
  Tick();
  EXPECT_EQ(recorder.selections, 1);
  ASSERT_EQ(recorder.opened.size(), 1u);
  EXPECT_EQ(recorder.opened[0], a);

  // An item without children is no branch: nothing happens.
  tree.ToggleOpenItem(tree.GetRow(2));
  // Row 2 is b, a leaf; the count of open notifications has to stay at 1.
  Tick();
  EXPECT_EQ(recorder.opened.size(), 1u);
}

TEST_F(TreeControls, OpeningScrollsTheNewRowsInAsFarAsTheOpenedItemStaysVisible) {
  // Five rows of 10 pixels are visible; the branch is the fifth row.
  struct Case {
    int children;
    int position;
  };
  // The branch is row 4, with its top at 40. Three children make 8 rows and a scroll maximum of
  // 79; less the 50 visible pixels that is 29. Eight children would need 129 - 50 = 79, but that
  // would push the branch out at the top, so the position stops at 40.
  for (const Case& c : {Case{3, 29}, Case{8, 40}}) {
    SCOPED_TRACE(c.children);
    Tree& tree = MakeTree();
    for (int i = 0; i < 3; ++i) Add(tree.m_Root, "x" + std::to_string(i));
    Item* branch = Add(tree.m_Root, "branch", false);
    for (int i = 0; i < c.children; ++i) Add(branch, "c" + std::to_string(i));
    tree.Actualise();
    tree.SetSelectedItem(branch, false);
    ASSERT_EQ(tree.m_VScrollBar->GetPosition(), 0);
    tree.ToggleOpenItem(branch);
    EXPECT_EQ(tree.GetRowCount(), 5 + c.children);
    EXPECT_EQ(tree.m_VScrollBar->GetPosition(), c.position);
    // At position 29 the branch starts at 40 - 29 = 11, at position 40 exactly at 0; in both cases
    // it stays in view.
    const Rect row = tree.GetRowRect(4);
    EXPECT_GE(row.top, 0);
    EXPECT_LE(row.bottom, 49);
  }
}

TEST_F(TreeControls, ExpandingOpensTheWholeSubtreeButClosingOnlyTheDirectChildren) {
  Tree& tree = MakeTree();
  Item* a = Add(tree.m_Root, "a", false);
  Item* a1 = Add(a, "a1", false);
  Item* a1x = Add(a1, "a1x", false);
  Add(a1x, "leaf");
  // Starts below the given item: a1 and a1x open, while a keeps its closed bit until it is an
  // ancestor of the item expanded next.
  tree.ExpandTree(a, true, true);
  EXPECT_TRUE(IsOpen(a1) && IsOpen(a1x));
  EXPECT_FALSE(IsOpen(a)) << "the item's own bit stays";
  tree.ExpandTree(a1, true, true);
  EXPECT_TRUE(IsOpen(a)) << "ancestors open";
  // A null item means the root. Its child a closes, the root stays open, and the bits further down
  // remain, so reopening a would show a1 and a1x expanded again.
  tree.ExpandTree(nullptr, false, true);
  EXPECT_FALSE(IsOpen(a));
  EXPECT_TRUE(IsOpen(a1) && IsOpen(a1x)) << "closing clears only the direct children";
  EXPECT_EQ(Rows(tree), "root a");
}

// ---- Checks --------------------------------------------------------------------------------

TEST_F(TreeControls, ToggleCheckChangesOnlyAnEnabledItemAndNotifiesWithIt) {
  Tree& tree = MakeTree();
  Item* parent = Add(tree.m_Root, "parent");
  Item* off = Add(parent, "off");
  Item* third = Add(parent, "third");
  third->m_State = MListItemState::FromBits(third->m_State.GetBits() | 2);
  Item* disabled = Add(tree.m_Root, "disabled");
  // Clears the enabled bit and sets the check, so a toggle that ignored the bit would show up as a
  // change from 1 to 0.
  disabled->m_State = MListItemState::FromBits((disabled->m_State.GetBits() & ~kEnabled) | 1);
  tree.Actualise();
  Recorder recorder;
  recorder.Listen(tree);

  tree.ToggleCheck(disabled);
  Tick();
  EXPECT_EQ(Check(disabled), 1);
  EXPECT_TRUE(recorder.checked.empty());

  tree.ToggleCheck(parent);
  EXPECT_EQ(Check(parent), 1);
  tree.ToggleCheck(parent);
  EXPECT_EQ(Check(parent), 0);
  EXPECT_EQ(Check(off), 0);
  EXPECT_EQ(Check(third), 2) << "a parent's check leaves its children alone";
  tree.ToggleCheck(third);
  EXPECT_EQ(Check(third), 0) << "the third state toggles to unchecked";
  Tick();
  // One entry per toggle, in call order: the two toggles of parent cancel out in the state but are
  // not merged in the notifications.
  EXPECT_EQ(recorder.checked, (std::vector<Item*>{parent, parent, third}));
}

// ---- Keys ----------------------------------------------------------------------------------

class TreeKeys : public TreeControls {
 protected:
  // root, a (a1, a2), b (closed: b1), c, d, e, f: nine rows of which five fit.
  Tree& MakeKeyTree() {
    // The branch b stays closed to give the key tests b1, an item that exists in the tree but is
    // not a row.
    Tree& tree = MakeTree();
    a = Add(tree.m_Root, "a");
    Add(a, "a1");
    Add(a, "a2");
    b = Add(tree.m_Root, "b", false);
    b1 = Add(b, "b1");
    for (const char* name : {"c", "d", "e", "f"}) Add(tree.m_Root, name);
    tree.Actualise();
    return tree;
  }
  Item *a = nullptr, *b = nullptr, *b1 = nullptr;
};

TEST_F(TreeKeys, ArrowsAndPagesMoveTheSelectionWithinTheRows) {
  Tree& tree = MakeKeyTree();
  ASSERT_EQ(Rows(tree), "root a a1 a2 b c d e f");
  Recorder recorder;
  recorder.Listen(tree);
  struct Case {
    const char* what;
    int from;  // a row; -1: the hidden b1
    int key;
    const char* to;
  };
  // The rows are numbered 0 to 8. A page is five rows, so Page Down from row 1 reaches row 6, "d",
  // while from row 6 the target 11 is cut to the last row. From the hidden b1, Down and Page Up
  // land on the first row and Up leaves the selection alone.
  const Case cases[] = {
      {"Down from an item that is not a row", -1, kDown, "root"},
      {"Up from an item that is not a row", -1, kUp, "b1"},
      {"Up on the first row", 0, kUp, "root"},
      {"Down on the last row", 8, kDown, "f"},
      {"Down", 1, kDown, "a1"},
      {"Up", 2, kUp, "a"},
      {"Page Down near the end", 6, kPageDown, "f"},
      {"Page Down by a page of five rows", 1, kPageDown, "d"},
      {"Page Up near the top", 2, kPageUp, "root"},
      {"Page Up from an item that is not a row", -1, kPageUp, "root"},
      {"Home", 5, kHome, "root"},
      {"End", 1, kEnd, "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the selection directly, without a notification, so the count at the end comes from the
    // keys alone and no case depends on the one before.
    tree.m_SelectedItem = c.from < 0 ? b1 : tree.GetRow(c.from);
    EXPECT_EQ(Key(tree, c.key), 1);
    EXPECT_EQ(Name(tree.m_SelectedItem), c.to);
  }
  Tick();
  // Three of the twelve cases stay put: Up from the hidden item, Up on the first row and Down on
  // the last. The other nine notify once each.
  EXPECT_EQ(recorder.selections, 9) << "every move notifies; staying put does not";
}

TEST_F(TreeKeys, ReturnOpensAndSpaceChecksOrOpensAndTheKeyUpsAreConsumed) {
  Tree& tree = MakeKeyTree();
  tree.SetSelectedItem(a, false);
  Key(tree, kEnter);
  EXPECT_FALSE(IsOpen(a));
  Key(tree, kSpace);
  EXPECT_TRUE(IsOpen(a)) << "without check boxes Space opens";
  EXPECT_EQ(Check(a), 0);

  // From here on Space prefers the check: it sets it to 1 and leaves the item open.
  tree.m_Switches |= MListBoxBase::kItemChecks;
  Key(tree, kSpace);
  EXPECT_EQ(Check(a), 1);
  EXPECT_TRUE(IsOpen(a));
  // Bit 0x20 says that the item has a check box. Without it Space falls back to opening and
  // closing, although the tree shows check boxes, and the stored check stays 1.
  a->m_State = MListItemState::FromBits(a->m_State.GetBits() & ~0x20);
  Key(tree, kSpace);
  EXPECT_FALSE(IsOpen(a)) << "an item without a check box opens or closes";
  EXPECT_EQ(Check(a), 1);

  Item* before = tree.m_SelectedItem;
  // Key-ups return 1 like the key-downs, so they are not passed on, but they must not move the
  // selection or toggle the item a second time.
  for (int key : {kHome, kEnd, kPageUp, kPageDown, kEnter, kUp, kDown, kSpace}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Key(tree, key, false), 1);
  }
  EXPECT_EQ(tree.m_SelectedItem, before);
  EXPECT_FALSE(IsOpen(a)) << "a key-up does nothing";
}

// ---- Mouse and cursor ----------------------------------------------------------------------

TEST_F(TreeControls, TheCrossEndsAtOneIndentAndTheCheckBoxTakesItsLastPixel) {
  // Item "a" is on level 2: its cross spans X(1) = 16 .. 30, its check box starts at X(2) = 30.
  Tree& tree = MakeTree();
  Item* a = Add(tree.m_Root, "a");
  Add(a, "a1");
  Add(tree.m_Root, "b");
  tree.Actualise();
  ASSERT_EQ(tree.GetColumnX(1), 16);
  MCursor* cursor = nullptr;

  // A press on the cross toggles the branch without selecting it, so the selection remains on the
  // root.
  EXPECT_EQ(Mouse(tree, E::kButtonPress, OnRow(tree, 1, 30)), 1);
  EXPECT_FALSE(IsOpen(a)) << "the last pixel of the cross";
  EXPECT_EQ(tree.m_SelectedItem, tree.m_Root);
  EXPECT_EQ(tree.GetCursor(OnRow(tree, 1, 30), &cursor), MStdCursor::Link);
  EXPECT_NE(tree.GetCursor(OnRow(tree, 1, 31), &cursor), MStdCursor::Link);
  EXPECT_NE(tree.GetCursor(OnRow(tree, 2, 20), &cursor), MStdCursor::Link) << "b has no cross";
  // One pixel further right is the item itself: the press selects it and leaves it closed.
  Mouse(tree, E::kButtonPress, OnRow(tree, 1, 31));
  EXPECT_EQ(tree.m_SelectedItem, a);
  EXPECT_FALSE(IsOpen(a));

  tree.m_Switches |= MListBoxBase::kItemChecks;
  // Cross and check box share x = 30, and the check box wins once it is shown. The same press that
  // closed the branch before now sets the check.
  Mouse(tree, E::kButtonPress, OnRow(tree, 1, 30));
  EXPECT_EQ(Check(a), 1) << "with a check box that pixel is the check box's";
  EXPECT_FALSE(IsOpen(a));
  // The check box begins at 30 and its size is 8, so x = 38 still counts as a hit and 39 does not.
  EXPECT_EQ(tree.GetCursor(OnRow(tree, 1, 38), &cursor), MStdCursor::Link);
  EXPECT_NE(tree.GetCursor(OnRow(tree, 1, 39), &cursor), MStdCursor::Link);

  // A double click selects and toggles; a press below the rows is consumed and does nothing.
  tree.m_Switches &= ~MListBoxBase::kItemChecks;
  Mouse(tree, E::kLeftDoubleClick, OnRow(tree, 1, 60));
  EXPECT_TRUE(IsOpen(a));
  // With a open there are four rows, root, a, a1 and b, which end at y = 39; y = 45 is inside the
  // client area but below them.
  EXPECT_EQ(Mouse(tree, E::kButtonPress, {60, 45}), 1);
  EXPECT_EQ(tree.m_SelectedItem, a);
}

TEST_F(TreeControls, AutoOpenClosesTheOtherBranchesAndOpensTheClickedOne) {
  Tree& tree = MakeTree(false);
  tree.m_TreeSwitches |= Tree::kAutoOpen;
  Item* a = Add(tree.m_Root, "a");
  Add(a, "a1");
  Item* b = Add(tree.m_Root, "b", false);
  Add(b, "b1");
  tree.Actualise();
  Recorder recorder;
  recorder.Listen(tree);
  // Row 2 is b while a is still open. Closing a moves b up to row 1 during the same click, so the
  // item must be settled before the rows change; the selection still ends on b.
  Mouse(tree, E::kButtonPress, OnRow(tree, 2, 60));
  EXPECT_EQ(Rows(tree), "a b b1");
  EXPECT_EQ(tree.m_SelectedItem, b);
  Tick();
  EXPECT_EQ(recorder.selections, 1);
}

// ---- Painting ------------------------------------------------------------------------------

TEST_F(TreeControls, PaintingGivesTheStyleEachRowsStateCheckAndCross) {
  Tree& tree = MakeTree();
  tree.m_Switches |= MListBoxBase::kItemChecks;
  Item* a = Add(tree.m_Root, "a", false);
  Add(a, "a1");
  Item* b = Add(tree.m_Root, "b");
  b->m_State = MListItemState::FromBits(b->m_State.GetBits() | 2);
  tree.Actualise();
  Clipless drawer;
  tree.Paint(drawer);
  ASSERT_EQ(m_Style.items.size(), 3u);
  // Bit 0x08 marks the selected row in the state handed to the style. Nothing was selected by
  // hand, so Actualise chose the first row.
  EXPECT_EQ(m_Style.items[0].state & 0x08, 0x08) << "the selected root";
  EXPECT_EQ(m_Style.items[1].state & 0x08, 0);
  ASSERT_EQ(m_Style.checks.size(), 3u);
  EXPECT_EQ(m_Style.checks[2].state & 3, 2);
  // Row 1 covers y = 10..19. A box of 8 leaves 2 pixels, one above and one below, so it spans
  // 11..18, and from x = 30 it reaches 37.
  EXPECT_EQ(m_Style.checks[1].rect, Rect(30, 11, 37, 18)) << "X(2), centred in the row";
  // Leaves get no cross, so index 1 in this list is a, while the lists of items and checks have
  // one entry per row.
  ASSERT_EQ(m_Style.crosses.size(), 2u) << "root and a have children";
  EXPECT_EQ(m_Style.crosses[1].state, 0) << "a is closed";
  EXPECT_EQ(m_Style.crosses[1].rect, Rect(21 - 4, 14 - 4, 21 - 4 + 9, 14 - 4 + 9));
  EXPECT_EQ(drawer.clip, Rect(0, 0, 9999, 9999)) << "the clip comes back";
}

TEST_F(TreeControls, ARowHeightOfZeroPaintsAndPagesNothing) {
  // Stands for a style that gives no row height. A page or a hit row cannot be worked out from
  // pixels then, so painting does nothing, and keys and presses are consumed without a change.
  m_Style.rowHeight = 0;
  Tree& tree = MakeTree();
  Add(tree.m_Root, "a");
  tree.Actualise();
  ASSERT_EQ(tree.m_ItemHeight, 0);
  Clipless drawer;
  tree.Paint(drawer);
  EXPECT_TRUE(m_Style.items.empty());
  Item* before = tree.m_SelectedItem;
  EXPECT_EQ(Key(tree, kPageDown), 1);
  EXPECT_EQ(Key(tree, kPageUp), 1);
  EXPECT_EQ(tree.m_SelectedItem, before);
  EXPECT_EQ(Mouse(tree, E::kButtonPress, {50, 5}), 1);
}

TEST_F(TreeControls, ANewRootForgetsTheOldTreesSelectionAndPendingScroll) {
  m_Style.rowHeight = 0;
  Tree& tree = MakeTree();
  Item* a = Add(tree.m_Root, "a", false);
  Item* deep = Add(a, "deep");
  tree.Actualise();
  // With a row height of 0 there is no position to scroll to, so the tree remembers the item until
  // a later pass knows the height.
  tree.EnsureVisible(deep);
  ASSERT_EQ(tree.m_PendingVisibleItem, deep) << "waits for the row height";
  // The pending item and the selection both point into the old tree. They must be cleared with the
  // change of root, or the next Actualise would work on items that no longer belong to this tree.
  tree.SetRoot(new Item());
  EXPECT_EQ(tree.m_PendingVisibleItem, nullptr);
  EXPECT_EQ(tree.m_SelectedItem, nullptr);
  // With a height available again the new root is the single row and becomes the selection, as in
  // a fresh tree.
  m_Style.rowHeight = 10;
  tree.Actualise();
  EXPECT_EQ(tree.GetRowCount(), 1);
  EXPECT_EQ(tree.m_SelectedItem, tree.m_Root);
}

// ---- Definitions ---------------------------------------------------------------------------

TEST_F(TreeControls, ADefinitionBuildsTheItemsAndSelectsTheLastMarkedOne) {
  std::unique_ptr<MXmlItem> element(Element("treecontrol", {{"itemchecks", "1"}}));
  MXmlItem* root = Element("item", {{"text", "root"}}, element.get());
  // Both a and b1 are marked as selected; b1 comes later in the definition and wins. Its parent b
  // is defined as closed and has to open, or the selection would not be a row.
  MXmlItem* a = Element("item", {{"text", "a"}, {"selected", "1"}, {"check", "2"}}, root);
  Element("item", {{"text", "a1"}, {"enabled", "0"}, {"hascheckbox", "0"}}, a);
  MXmlItem* b = Element("item", {{"text", "b"}, {"open", "0"}}, root);
  Element("item", {{"text", "b1"}, {"selected", "1"}}, b);
  // A check of 7 checks the masking: 7 & 3 = 3, and the higher bits must not spill into the
  // enabled and open bits.
  Element("item", {{"text", "c"}, {"check", "7"}}, root);
  Tree tree(*m_Window, Str("Tree"));
  // The client area is given before loading, because no layout runs for this tree.
  tree.m_ClientRect = Rect(0, 0, 99, 49);
  tree.LoadDefinition(*element);
  EXPECT_EQ(Rows(tree), "root a a1 b b1 c") << "the marked item's branch opens";
  EXPECT_EQ(Name(tree.m_SelectedItem), "b1");
  Item* a1 = tree.m_Root->m_Children[0]->m_Children[0];
  EXPECT_EQ(a1->m_Depth, 2);
  EXPECT_EQ(a1->m_Parent, tree.m_Root->m_Children[0]);
  // The mask 0x24 joins the enabled bit 0x04 and the check box bit 0x20, which the two attributes
  // clear.
  EXPECT_EQ(a1->m_State.GetBits() & 0x24, 0) << "disabled, without a check box";
  EXPECT_EQ(tree.m_Root->m_Children[1]->m_Previous, tree.m_Root->m_Children[0]);
  EXPECT_EQ(Check(tree.m_Root->m_Children[2]), 3) << "the low two bits";

  Clipless drawer;
  tree.Paint(drawer);
  ASSERT_GE(m_Style.checks.size(), 1u);
  EXPECT_EQ(m_Style.checks[1].state & 3, 2) << "row a paints the third state";
}

TEST_F(TreeControls, DefinitionSwitchesOpenCloseAndChooseCheckBoxes) {
  struct Case {
    const char* what;
    Attributes attributes;
    const char* rows;
    bool checks;
  };
  // Without switches the rows are "root a a1 b", as a1 is defined closed. The tree's open 1
  // overrides that and brings a1x in; open 0 closes a and thereby hides a1, but leaves the root
  // open.
  const Case cases[] = {
      {"open 1 opens every item", {{"open", "1"}}, "root a a1 a1x b", false},
      {"open 0 closes the root's children only", {{"open", "0"}}, "root a b", false},
      {"checkboxes wins over itemchecks", {{"itemchecks", "1"}, {"checkboxes", "0"}}, "root a a1 b", false},
      {"checkboxes on", {{"itemchecks", "0"}, {"checkboxes", "1"}}, "root a a1 b", true},
      {"a hidden root", {{"showroot", "0"}}, "a a1 b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<MXmlItem> element(Element("treecontrol", c.attributes));
    MXmlItem* root = Element("item", {{"text", "root"}}, element.get());
    MXmlItem* a = Element("item", {{"text", "a"}}, root);
    MXmlItem* a1 = Element("item", {{"text", "a1"}, {"open", "0"}}, a);
    Element("item", {{"text", "a1x"}}, a1);
    Element("item", {{"text", "b"}}, root);
    Tree tree(*m_Window, Str("Tree"));
    tree.m_ClientRect = Rect(0, 0, 99, 49);
    tree.LoadDefinition(*element);
    EXPECT_EQ(Rows(tree), c.rows);
    EXPECT_EQ((tree.m_Switches & MListBoxBase::kItemChecks) != 0, c.checks);
  }

  // No item: an empty root, built from the loader's tag.
  std::unique_ptr<MXmlItem> parent(Element("panel", {}));
  Element("treecontrol", {}, parent.get());
  MControl holder(m_Window.get(), Str("Holder"));
  // Goes through the loader's tag lookup instead of the constructor, so it also shows that
  // "treecontrol" is registered.
  MControlXmlLoader::Global().CreateChildren(holder, *parent, 0);
  ASSERT_EQ(holder.m_SubControls.GetCount(), 1);
  auto* loaded = dynamic_cast<Tree*>(holder.m_SubControls[0]);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->m_Root, nullptr);
  // A definition without items still gets a root, so the rest of the tree never has to deal with a
  // null one after loading.
  EXPECT_FALSE(loaded->m_Root->HasChildren());
  EXPECT_EQ(loaded->GetRowCount(), 1);
}

// ---- Saved state ---------------------------------------------------------------------------

class TreeStates : public TreeControls {
 protected:
  // root, a (a1 (a1x)), b, b (a second "b"), c closed with c1 open.
  Tree& MakeStateTree(bool showRoot = true, bool checks = true) {
    // Each call points the item members a to c1 at the newest tree. A test that needs items of an
    // earlier tree has to use them before it calls this again.
    Tree& tree = MakeTree(showRoot);
    if (checks) tree.m_Switches |= MListBoxBase::kItemChecks;
    a = Add(tree.m_Root, "a");
    a1 = Add(a, "a1");
    a1x = Add(a1, "a1x");
    b = Add(tree.m_Root, "b", false);
    // The text differs from the item before it just in case. Ids are matched without regard to
    // case, so "b" and "B" count as equal texts.
    b2 = Add(tree.m_Root, "B", false);
    c = Add(tree.m_Root, "c", false);
    c1 = Add(c, "c1");
    Add(c1, "c1x");
    tree.Actualise();
    return tree;
  }
  Item *a = nullptr, *a1 = nullptr, *a1x = nullptr, *b = nullptr, *b2 = nullptr, *c = nullptr, *c1 = nullptr;
};

TEST_F(TreeStates, SavingWritesOpenAndCheckAsOnesAndThePathOfTheSelection) {
  Tree& tree = MakeStateTree();
  a1->m_State = MListItemState::FromBits(a1->m_State.GetBits() | 2);
  tree.SetSelectedItem(a1x, false);
  MXmlItem state(Str("Tree"));
  // An attribute from an earlier save; it must be gone afterwards, or old states would mix with
  // new ones.
  state.SetAttribute(MStringT<60>("stale"), MVariant(int32_t(1)));
  EXPECT_TRUE(state.HasAttribute(MStringT<60>("stale")));
  EXPECT_TRUE(tree.SaveState(state));
  EXPECT_FALSE(state.HasAttribute(MStringT<60>("stale"))) << "the element starts empty";
  EXPECT_EQ(Attribute(state, "open"), "1");
  MXmlItem* sa = Child(state, "item", "a");
  ASSERT_NE(sa, nullptr);
  MXmlItem* sa1 = Child(*sa, "item", "a1");
  ASSERT_NE(sa1, nullptr);
  EXPECT_EQ(Attribute(*sa1, "check"), "1") << "the third state is saved as checked";
  EXPECT_EQ(Attribute(*sa1, "open"), "1");
  EXPECT_EQ(Path(state), "a/a1/a1x");
  EXPECT_EQ(Child(state, "item", "b"), nullptr) << "closed and unchecked: nothing";
  // Item c is closed and unchecked, so it has nothing of its own to save. It is written as the
  // carrier of c1, which is open beneath it.
  MXmlItem* sc = Child(state, "item", "c");
  ASSERT_NE(sc, nullptr) << "with check boxes a closed item's open descendants are saved";
  EXPECT_NE(Child(*sc, "item", "c1"), nullptr);

  // Without check boxes a closed item writes nothing, whatever is open below it.
  Tree& plain = MakeStateTree(true, false);
  MXmlItem without(Str("Tree"));
  plain.SaveState(without);
  EXPECT_EQ(Child(without, "item", "c"), nullptr);
  EXPECT_NE(Child(without, "item", "a"), nullptr);
}

TEST_F(TreeStates, AHiddenRootIsSavedOpenAndTheRootsPathIsEmpty) {
  Tree& hidden = MakeStateTree(false, false);
  // A hidden root cannot be opened by the user, so its cleared bit is ignored: it is saved as
  // open, and its children are written although the tree has no check boxes.
  SetOpen(hidden.m_Root, false);
  MXmlItem state(Str("Tree"));
  hidden.SaveState(state);
  EXPECT_EQ(Attribute(state, "open"), "1");
  EXPECT_NE(Child(state, "item", "a"), nullptr) << "the children are saved without check boxes";

  Tree& shown = MakeStateTree(true, false);
  MXmlItem root(Str("Tree"));
  // The result tells whether the path has a step. The root has none, yet its empty element records
  // that the root was selected; a null item writes no element at all.
  EXPECT_FALSE(shown.SaveTreePath(shown.m_Root, root, "selected"));
  ASSERT_NE(Child(root, "selected"), nullptr) << "an empty element for the root";
  EXPECT_EQ(Child(root, "selected")->GetSubItemCount(), 0);
  EXPECT_FALSE(shown.SaveTreePath(nullptr, root, "other"));
  EXPECT_EQ(Child(root, "other"), nullptr);

  shown.m_SelectedItem = nullptr;
  MXmlItem none(Str("Tree"));
  MXmlItem base(Str("Tree"));
  // The qualified call runs just the base class's part on an equal element, which gives the result
  // to expect. The tree's own open states must not turn it into true.
  const bool baseWrote = shown.MControl::SaveState(base);
  EXPECT_EQ(shown.SaveState(none), baseWrote) << "the open states do not count, only the control's own state";
  EXPECT_EQ(Child(none, "selected"), nullptr);
}

TEST_F(TreeStates, LoadingRestoresStatesAndFollowsThePathAsFarAsItMatches) {
  Tree& source = MakeStateTree();
  // At this point a, b, c and c1 are still the source's items; after the next MakeStateTree the
  // same names mean the target's.
  SetOpen(a, false);
  SetOpen(c, true);
  b->m_State = MListItemState::FromBits(b->m_State.GetBits() | 1);
  source.SetSelectedItem(c1, false);
  MXmlItem state(Str("Tree"));
  source.SaveState(state);

  Tree& target = MakeStateTree();
  Recorder recorder;
  recorder.Listen(target);
  // The saved states replace the target's own: a closes, c opens and b gets its check. The
  // selection moves from the root to c1 and is notified once, on the next tick.
  target.LoadState(state);
  EXPECT_EQ(Rows(target), "root a b B c c1 c1x") << "the rows follow the loaded states";
  EXPECT_EQ(target.m_SelectedItem, c1);
  EXPECT_EQ(Check(b), 1);
  // Both items would match the saved id "b"; the first one takes the check and the second stays as
  // it was.
  EXPECT_EQ(Check(b2), 0) << "equal texts resolve to the first item";
  Tick();
  EXPECT_EQ(recorder.selections, 1);

  struct Case {
    const char* what;
    std::vector<const char*> path;
    const char* selected;
    const char* rows;
  };
  // Only the root is saved open: the rows from before go, also when the selection was a row.
  const Case cases[] = {
      {"an unknown second step", {"a", "nope", "a1x"}, "a", "root a b B c"},
      {"an unknown first step", {"nope"}, "root", "root a b B c"},
      {"equal texts: the first item", {"B"}, "b", "root a b B c"},
      {"a whole path", {"A", "a1"}, "a1", "root a a1 b B c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Holds the root's open state and a path, but no item elements, so every branch below the root
    // closes. The path is then followed to its last matching step: {"a", "nope", "a1x"} stops at
    // a, which is selected but not opened, while {"A", "a1"} opens a to show a1.
    MXmlItem saved(Str("Tree"));
    saved.SetAttribute(MStringT<60>("open"), MVariant(int32_t(1)));
    MXmlItem* selected = Element("selected", {}, &saved);
    for (const char* id : c.path) Element("item", {{"id", id}}, selected);
    target.LoadState(saved);
    EXPECT_EQ(Name(target.m_SelectedItem), c.selected);
    EXPECT_EQ(Rows(target), c.rows);
    // Five rows give a maximum of 49, six give 59; a range kept from the previous case would be
    // off by whole rows.
    EXPECT_EQ(target.m_VScrollBar->GetMaximum(), target.GetRowCount() * 10 - 1) << "the scroll range follows";
  }
}

TEST_F(TreeStates, WithAutoOpenOnlyTheRestoredSelectionsBranchStaysOpen) {
  Tree& source = MakeStateTree();
  SetOpen(c, true);
  source.SetSelectedItem(c1, false);
  MXmlItem state(Str("Tree"));
  source.SaveState(state);

  Tree& target = MakeStateTree();
  target.m_TreeSwitches |= Tree::kAutoOpen;
  // The saved state has both a and c open. Auto-open allows one open branch at the top level, so
  // the one holding the selection c1 stays and a closes; a1 keeps its saved bit inside the closed
  // a.
  target.LoadState(state);
  EXPECT_FALSE(IsOpen(a));
  EXPECT_TRUE(IsOpen(c));
  EXPECT_TRUE(IsOpen(a1)) << "below the top level the saved states stay";
  EXPECT_EQ(target.m_SelectedItem, c1);
  EXPECT_EQ(Rows(target), "root a b B c c1 c1x");
}

// ---- Help and size -------------------------------------------------------------------------

TEST_F(TreeControls, HelpAndMinimalSize) {
  Tree& tree = MakeTree();
  MXmlItem help(Str("help"));
  tree.GetHelpInfo(help);
  EXPECT_EQ(Utf8(help.GetAttribute(MStringAndHashT<24>(MControl::HelpInfoControlName), Str(""))), "Tree-control");
  std::vector<std::string> lines;
  // Collects just the control item elements, so other children in the help element would not shift
  // the indices checked below.
  for (MXmlItem* line = help.GetFirstSubItem(); line; line = line->m_Next)
    if (Utf8(line->m_Name) == Utf8(MControl::HelpInfoControlItemElement)) lines.push_back(Utf8(line->m_Value.GetString()));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "<control>Enter</control> opens/closes the selected item.");
  EXPECT_EQ(lines[4], "<control>Home</control> key selects the topmost item, <control>End</control> selects the last one.");

  m_Style.factor = 2;
  tree.m_MinVisibleRows = 3;
  // Starting from -1 shows that both results are written, the width too, although it is 0.
  int width = -1, height = -1;
  // Also refreshes the cached sizes from the style: the row height is 10 * 2 = 20, three visible
  // rows make 60, and the check box becomes 8 * 2 = 16. No Actualise is needed before asking for
  // the size.
  tree.GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(tree.m_ItemHeight, 20);
  EXPECT_EQ(height, 60);
  EXPECT_EQ(tree.m_CheckBoxSize, 16);
}

}  // namespace
