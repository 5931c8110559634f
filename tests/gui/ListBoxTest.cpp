// The list box on the headless window system: the current row against a changing provider,
// the scroll range and scrolling rows into view, columns and the navigation keys, multiple
// selection with its anchor, check boxes, reordering by dragging, Enter, saved state, help
// and the row height. Then the framework's rows (check storage, text and content rows), the
// provider over a list of them and the list box of a "listbox" definition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/MFont.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/layout/MLayout.h"
#include "gui/lists/MListBox.h"
#include "gui/lists/MListBoxItems.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/StringTestSupport.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MPlainStyle.h"

namespace {

using Point = MVector2DT<int>;
using Rect = MRectT<int>;
using E = MSystemEventParams;

// A private copy: a text made from a char pointer refers to the characters, which a
// temporary std::string would take away.
MStringT<60> Str(const std::string& text) {
  MStringT<60> s;
  s.SetText8(text.data(), static_cast<int>(text.size()));
  return s;
}

constexpr int kHome = 1, kPageDown = 12, kEnter = 13, kEscape = 27, kLeft = 28, kRight = 29, kUp = 30,
              kDown = 31, kKeyA = 65;

// Each character is 7 pixels wide, so text widths can be worked out by hand: "abcdefghij" measures
// 70.
class FixedFont : public MFont {
 public:
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 7; }
  int GetLineHeight() const override { return m_LineHeight; }
  int GetAscent() const override { return 9; }
  // Public and writable, so a test can change the line height through m_Style.font between two
  // measurements.
  int m_LineHeight = 12;
};

// Rows at least "DefaultListBoxItemHeight" high, check boxes of 8 standard units, and
// standard units multiplied by m_Factor.
struct ListStyle : MPlainStyle {
  // The same font answers every request, whatever the control or state. The pointer leads into the
  // style itself, so the style has to outlive whatever draws or measures with it.
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  // Metrics other than the two handled here answer 0, so they add no hidden margins to the
  // expected pixel values.
  int GetMetrics(MStyleMetrics::Enum metric) override {
    if (metric == MStyleMetrics::DefaultListBoxItemHeight) return rowHeight;
    return metric == MStyleMetrics::ListBoxItemCheckBoxSize ? 8 : 0;
  }
  // With factor 1 a standard unit is one pixel.
  // TheRowHeightFollowsTheFactorTheFontAndTheStyleMinimum sets 2, which turns the check box size
  // of 8 into 16.
  int ConvertStandardX(int value) override { return value * factor; }
  int ConvertStandardY(int value) override { return value * factor; }
  FixedFont font;
  int rowHeight = 10;
  int factor = 1;
};

// A row that keeps every state bit and may name itself.
struct Row : MListBoxItem {
  explicit Row(std::string id = "") : name(std::move(id)) {}
  MListItemState::Set GetState() override {
    // The low two bits hold the check state from 0 to 2, then 4 is enabled, 8 selected and 0x20
    // has a check box. A new row is 4 | 0x20 = 0x24. The check is merged in without a mask, so a
    // value above 3 would spill into the other bits.
    return MListItemState::FromBits(check | (enabled ? 4 : 0) | (selected ? 8 : 0) | (hasCheck ? 0x20 : 0));
  }
  bool HasCheckBox() override { return hasCheck; }
  int GetCheck() override { return check; }
  // Stores what it is given without clamping, so a test reading check sees exactly the value the
  // list passed.
  void SetCheck(int value) override { check = value; }
  bool IsEnabled() override { return enabled; }
  void SetEnabled(bool value) override { enabled = value; }
  bool IsSelected() override { return selected; }
  void SetSelected(bool value) override { selected = value; }
  // The row has no content and so no width of its own. A test that depends on widths derives from
  // Row and overrides this, as TextRow does.
  MContent GetContent(MListBox&, MListItemState::Set) override { return MContent(); }
  bool CanGenerateID() override { return makesIds; }
  MStringT<60> GetItemID() override { return Str(name); }

  std::string name;
  int check = 0;
  // makesIds decides whether the list may ask the row for an identifier; with it off, the row is
  // left out of the saved state.
  bool enabled = true, selected = false, hasCheck = true, makesIds = true;
};
using Rows = MList<Row, 0>;
using Provider = MListBoxItemProvider_FromList<Rows>;
using List = MListBoxWithListT<Provider>;

// Counts the runs of a list's notifications and what they carried.
struct Recorder : MEventTarget {
  // Selection and double click notices are only counted, since these tests look at how often and
  // when they arrive. The move notices below also keep their pair of indices, from and to.
  void OnSelection(MOnNotifyParams&) { ++selections; }
  void OnDoubleClick(MOnNotifyParams&) { ++doubleClicks; }
  void OnMove(MOnItemParams<MVector2DT<int>>& params) { moves.push_back(params.m_Item); }
  void OnMoveFinished(MOnItemParams<MVector2DT<int>>& params) { finished.push_back(params.m_Item); }
  int selections = 0, doubleClicks = 0;
  std::vector<MVector2DT<int>> moves, finished;
};

// Gives each test a fresh headless window system, a manual main loop and one window of 600 x 400.
// The lists are children of that window. Posted notifications wait until Tick runs them, so a test
// can tell what happens inside an event from what happens after it.
class ListBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the uses of MWindows::Instance below; the matching ReleaseReference is
    // the last step of TearDown.
    MWindows::AddReference();
    // The loop that was installed before is kept and put back in TearDown, because m_Loop dies
    // with the fixture.
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("ListBoxTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Window = std::make_unique<MWindow>(&m_Module.GetRootControl(), Str("Window"));
    m_Window->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Window->MakeWindow(nullptr, Str("Window"), 0, {100, 100}, {600, 400}, 0);
  }
  void TearDown() override {
    // Notifications still pending are run while the lists and the window exist. After the next two
    // lines they would have nothing left to refer to.
    MEventProcessor::Global.ExecuteEvents();
    // The lists are children of the window but are owned here, so they go before their parent.
    m_Lists.clear();
    m_Window.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  // A list of count rows named "r0", "r1", ... in the window, rows fixed at rowHeight pixels,
  // the client area width x height at (0, 0), brought up to date.
  List& MakeList(int count, int rowHeight = 20, int width = 90, int height = 50, uint16_t options = 0) {
    m_Lists.push_back(std::make_unique<List>(m_Window.get(), Str("List")));
    // The vector holds pointers, so this reference stays valid when a later MakeList makes the
    // vector grow. Several tests work with two or three lists at once.
    List& list = *m_Lists.back();
    for (int i = 0; i < count; ++i) list.GetListProvider().m_List->Add(new Row("r" + std::to_string(i)));
    // The options are added rather than assigned, which keeps those the list set for itself, such
    // as kOwnsProvider.
    list.m_Options |= options;
    list.m_Switches |= MListBoxBase::kItemHeightInPixels;
    list.m_FixedItemHeight = rowHeight;
    // Rectangles include their right and bottom edges, so 90 x 50 becomes (0, 0, 89, 49).
    list.m_ClientRect = Rect(0, 0, width - 1, height - 1);
    // Row height, column width and scroll range are worked out here from the values set above, so
    // it has to come last. A test that changes options, switches or rows afterwards calls it
    // again.
    list.Actualise();
    return list;
  }
  static Row& RowOf(List& list, int index) { return *list.GetListProvider().m_List->GetData()[index]; }
  // Writes the index of each selected row, bit 3 of its state, one after the other: rows 1 and 3
  // give "13". The result is unambiguous only up to ten rows, since index 10 would read as 1 and
  // 0.
  static std::string Selection(List& list) {
    std::string rows;
    for (int i = 0; i < list.GetCount(); ++i)
      if (list.GetItemState(i).Has(3)) rows += std::to_string(i);
    return rows;
  }
  static std::string Order(List& list) {
    std::string names;
    for (int i = 0; i < list.GetCount(); ++i) names += RowOf(list, i).name + " ";
    return names;
  }
  // A mouse event at a client point of list, with modifier keys.
  static int Mouse(MListBox& list, int kind, Point at, int keys = 0) {
    // Events carry positions that include the list's place in its window, so the client point is
    // shifted by m_TotalPosition before it is sent.
    E params;
    params.m_Kind = static_cast<decltype(params.m_Kind)>(kind);
    params.m_X = at.x + list.m_TotalPosition.x;
    params.m_Y = at.y + list.m_TotalPosition.y;
    params.m_KeyState = keys;
    return list.Event(params);
  }
  // The rectangle follows the scroll position, so a row scrolled out of view gives a point outside
  // the client area. An unscrolled row 2 of height 20 spans 40 to 59, and its centre is at y = 49.
  static Point Centre(MListBox& list, int index) {
    const Rect r = list.GetItemRect(index);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Returns what Event returns: the tests expect 1 for a key the list consumed and 0 for one it
  // lets pass.
  static int Key(MListBox& list, int code, bool down = true, int keys = 0) {
    E params;
    params.m_Kind = down ? E::kKeyDown : E::kKeyUp;
    params.m_KeyCode = code;
    params.m_KeyState = keys;
    return list.Event(params);
  }
  static void Tick() { MEventProcessor::Global.ExecuteEvents(); }

  // Members are destroyed in reverse order of declaration. The loop, the window system and the
  // style therefore outlive the module, the window and the lists that use them.
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  ListStyle m_Style;
  MWindowsModule m_Module;
  std::unique_ptr<MWindow> m_Window;
  std::vector<std::unique_ptr<List>> m_Lists;
};

// ---- The current row and the scroll range --------------------------------------------------

TEST_F(ListBoxes, ActualiseKeepsTheCurrentRowInRangeAndPastDisabledRows) {
  List& list = MakeList(3);
  // MTypeStorage made from a number holds the value itself. Made from a pointer, as in the test on
  // copies, it refers to a variable outside the list.
  list.SetSelected(MTypeStorage<int, int>(2), false);
  ASSERT_EQ(list.GetSelected(), 2);
  // Leaves one row while the current row is still 2. Actualise has to bring it back to 0, and one
  // row of 20 pixels fits the 50 pixel client area, so there is nothing to scroll.
  list.GetListProvider().m_List->DeleteAllFrom(1);
  list.Actualise();
  EXPECT_EQ(list.GetSelected(), 0);
  EXPECT_FALSE(list.m_VScrollBar->CanScroll());
  list.GetListProvider().m_List->Clear();
  list.Actualise();
  // The current row of an empty list is 0 and not -1, so callers have to check the count before
  // using it as an index.
  EXPECT_EQ(list.GetSelected(), 0);
  EXPECT_FALSE(list.m_VScrollBar->CanScroll()) << "an empty list has nothing to scroll";

  List& skipping = MakeList(3, 20, 90, 50, MListBox::kSkipDisabled);
  RowOf(skipping, 0).enabled = false;
  skipping.Actualise();
  // Row 0 is disabled, so the current row moves on to the next enabled one.
  EXPECT_EQ(skipping.GetSelected(), 1);
  skipping.SetSelected(MTypeStorage<int, int>(0), false);
  for (int i = 0; i < 3; ++i) RowOf(skipping, i).enabled = false;
  skipping.Actualise();
  EXPECT_EQ(skipping.GetSelected(), 2) << "with every row disabled the last";

  // A plain MListBox has no provider at all. Hit testing then answers -1 and the row rectangle is
  // empty, its right and bottom edges one less than its left and top.
  MListBox none(m_Window.get(), Str("None"));
  none.Actualise();
  EXPECT_FALSE(none.m_VScrollBar->CanScroll());
  EXPECT_EQ(none.GetItemAtPos({1, 1}), -1);
  EXPECT_EQ(none.GetItemRect(0), Rect(0, 0, -1, -1));
}

TEST_F(ListBoxes, TheScrollRangeCoversEveryLineAndEnsureVisibleScrollsTheLeastDistance) {
  List& list = MakeList(10, 100, 90, 250);
  // Ten rows of 100 make 1000 pixels, numbered 0 to 999; the page is the height of the client
  // area.
  EXPECT_EQ(list.m_VScrollBar->GetMaximum(), 999);
  EXPECT_EQ(list.m_VScrollBar->GetPage(), 250);
  EXPECT_TRUE(list.m_VScrollBar->CanScroll());
  struct Case {
    int start, row, position;
  };
  // A row below the view is scrolled up by its last pixel line less the page: row 5 ends at 599,
  // so 599 - 250 = 349, and row 9 gives 999 - 250 = 749. A row above the view is scrolled to its
  // top, so row 4 gives 400. The last two cases start with the row in full view, and the position
  // stays.
  const Case cases[] = {{0, 5, 349}, {349, 0, 0}, {0, 9, 749}, {749, 4, 400}, {300, 4, 300}, {400, 5, 400}};
  for (const Case& c : cases) {
    list.m_VScrollBar->SetPosition(c.start, 0);
    list.EnsureVisible(c.row);
    EXPECT_EQ(list.m_VScrollBar->GetPosition(), c.position) << "row " << c.row << " from " << c.start;
  }
  // The last case left the position at 400, where row 4 begins. At y = 150 the point lies at 550
  // of the whole range, which is row 5.
  EXPECT_EQ(list.GetItemRect(4).top, 0) << "rows follow the scroll bar";
  EXPECT_EQ(list.GetItemAtPos({5, 150}), 5);

  // A row asked for before the row height is known waits for Actualise.
  List fresh(m_Window.get(), Str("Fresh"));
  for (int i = 0; i < 10; ++i) fresh.GetListProvider().m_List->Add(new Row());
  fresh.m_Switches |= MListBoxBase::kItemHeightInPixels;
  fresh.m_FixedItemHeight = 100;
  fresh.m_ClientRect = Rect(0, 0, 89, 249);
  // Row 20 does not exist among the ten. The request is kept as it is, and its range is checked
  // when Actualise carries it out.
  fresh.EnsureVisible(20);
  EXPECT_EQ(fresh.m_VScrollBar->GetPosition(), 0);
  fresh.Actualise();
  EXPECT_EQ(fresh.m_VScrollBar->GetPosition(), 749) << "clamped to the last row";
}

TEST_F(ListBoxes, ColumnsLayRowsOutByLinesAndTheKeysMoveAcrossThem) {
  List& list = MakeList(7, 20, 90, 50);
  list.m_ColumnCount = 3;
  list.Actualise();
  // The width of 90 is shared by 3 columns. Seven rows need 3 lines of 20 pixels, hence the
  // maximum of 59 below.
  EXPECT_EQ(list.m_ColumnWidth, 30);
  EXPECT_EQ(list.m_VScrollBar->GetMaximum(), 59);
  EXPECT_EQ(list.m_VScrollBar->GetPage(), 50);
  list.EnsureVisible(6);
  EXPECT_EQ(list.m_VScrollBar->GetPosition(), 9);
  // Back to the top, because the rectangle checked next depends on the scroll position.
  list.m_VScrollBar->SetPosition(0, 0);
  EXPECT_EQ(list.GetItemRect(4), Rect(30, 20, 59, 39)) << "column 1 of line 1";

  struct Case {
    int from, key, to;
  };
  // Up and Down step by a whole line of 3 rows, Left and Right by one row. Steps past either end
  // are clamped: Down from 5 would reach 8 and stops at 6, Up from 1 would reach -2 and stops at
  // 0.
  const Case cases[] = {{4, kUp, 1}, {4, kLeft, 3}, {4, kRight, 5}, {5, kDown, 6}, {1, kUp, 0}, {6, kHome, 0}};
  for (const Case& c : cases) {
    list.SetSelected(MTypeStorage<int, int>(c.from), false);
    EXPECT_EQ(Key(list, c.key), 1);
    EXPECT_EQ(list.GetSelected(), c.to) << "key " << c.key << " from " << c.from;
    EXPECT_EQ(Key(list, c.key, false), 1) << "the release of key " << c.key << " is consumed";
  }
  list.SetSelected(MTypeStorage<int, int>(0), false);
  // A page is the number of whole lines in the client area, 50 / 20 = 2, times 3 columns, so the
  // step is 6 rows.
  EXPECT_EQ(Key(list, kPageDown), 1);
  EXPECT_EQ(list.GetSelected(), 6) << "a page of 2 lines of 3, clamped";
}

TEST_F(ListBoxes, ADefinitionCannotMakeFewerThanOneColumnAndNothingIsPagedBeforeTheRowHeight) {
  List& list = MakeList(4);
  std::unique_ptr<MXmlItem> definition(new MXmlItem(Str("listbox")));
  // A count of 0 is raised to 1, because the column width comes from dividing the client width by
  // it. With one column the width is the full 90.
  definition->SetAttribute(MStringAndHashT<24>{Str("columncount")}, MVariant(Str("0")));
  definition->SetAttribute(MStringAndHashT<24>{Str("itemmovable")}, MVariant(Str("1")));
  definition->SetAttribute(MStringAndHashT<24>{Str("checkboxes")}, MVariant(Str("1")));
  list.LoadDefinition(*definition);
  EXPECT_EQ(list.m_ColumnCount, 1);
  EXPECT_TRUE(list.m_Options & MListBox::kItemMovable);
  EXPECT_TRUE(list.m_Switches & MListBoxBase::kItemChecks);
  list.Actualise();
  EXPECT_EQ(list.m_ColumnWidth, 90);

  List fresh(m_Window.get(), Str("Fresh"));
  for (int i = 0; i < 4; ++i) fresh.GetListProvider().m_List->Add(new Row());
  fresh.m_ClientRect = Rect(0, 0, 89, 49);
  // Without Actualise there is no row height to count a page from. The key is still consumed, but
  // the current row stays.
  EXPECT_EQ(Key(fresh, kPageDown), 1);
  EXPECT_EQ(fresh.GetSelected(), 0);
}

TEST_F(ListBoxes, ComputedColumnsFollowTheWidestRow) {
  struct TextRow : Row {
    explicit TextRow(const char* text) : text(text) {}
    MContent GetContent(MListBox&, MListItemState::Set) override { return MContent(text, MSet<char>()); }
    // Keeps the pointer and not the characters, so the text has to outlive the row; the string
    // literals used here do.
    const char* text;
  };
  // The list starts empty and its rows are added by hand, because MakeList creates plain Rows
  // without text. That makes the second Actualise necessary.
  List& list = MakeList(0, 20, 300, 50, MListBox::kComputeColumnCount);
  for (const char* text : {"abc", "abcdefghij", "ab", "a", "abcd"}) list.GetListProvider().m_List->Add(new TextRow(text));
  list.Actualise();
  // The widest row: 10 characters of 7 pixels, and 20 pixels between columns.
  EXPECT_EQ(list.m_ColumnCount, 3);
  // The widest row needs 70 + 20 = 90 pixels. That fits 300 / 90 = 3 times, and the columns then
  // share the full width: 300 / 3 = 100.
  EXPECT_EQ(list.m_ColumnWidth, 100);
  list.GetListProvider().m_List->DeleteAllFrom(1);
  list.Actualise();
  // By width alone "abc" would allow 300 / (21 + 20) = 7 columns, but with a single row left there
  // is one.
  EXPECT_EQ(list.m_ColumnCount, 1);
}

// ---- Multiple selection --------------------------------------------------------------------

TEST_F(ListBoxes, ShiftClicksSelectFromTheAnchorAndPlainClicksOnTheCurrentRow) {
  // Ten rows of 20 fit into the height of 250, so nothing scrolls and Centre gives a point inside
  // the list for each row.
  List& list = MakeList(10, 20, 90, 250, MListBox::kMultiSelect);
  Recorder recorder;
  list.m_OnSelectionChange.Add(&recorder, &Recorder::OnSelection);
  EXPECT_EQ(Selection(list), "0") << "Actualise selects the current row when none is";
  Mouse(list, E::kButtonPress, Centre(list, 2));
  EXPECT_EQ(Selection(list), "2");
  EXPECT_EQ(list.m_Anchor, 2);
  // Shift selects from the anchor to the clicked row and makes that row the current one. The
  // anchor stays at 2, so the next Shift click on row 0 replaces 2 to 6 with 0 to 2 instead of
  // adding to it.
  Mouse(list, E::kButtonPress, Centre(list, 6), E::kShiftKey);
  EXPECT_EQ(Selection(list), "23456");
  EXPECT_EQ(list.m_Anchor, 2);
  EXPECT_EQ(list.GetSelected(), 6);
  Mouse(list, E::kButtonPress, Centre(list, 0), E::kShiftKey);
  EXPECT_EQ(Selection(list), "012");
  EXPECT_EQ(recorder.selections, 0) << "handlers never run inside the click";
  Tick();
  // One notification for each of the three clicks so far.
  EXPECT_EQ(recorder.selections, 3);

  // Command inverts the clicked row alone, keeps the others and moves the anchor there.
  Mouse(list, E::kButtonPress, Centre(list, 5), E::kCommandKey);
  EXPECT_EQ(Selection(list), "0125");
  EXPECT_EQ(list.m_Anchor, 5);
  // A plain click on the current row depends on what is selected. With some rows selected it
  // changes nothing, which lets a drag of several rows start; with all selected it clears them;
  // with none it selects the row. The following lines go through the three cases in that order.
  Mouse(list, E::kButtonPress, Centre(list, 5));
  EXPECT_EQ(Selection(list), "0125") << "some rows selected: a click on the current row changes nothing";
  list.SelectAll(true, false);
  Mouse(list, E::kButtonPress, Centre(list, 5));
  EXPECT_EQ(Selection(list), "") << "every row selected: the click clears all";
  Mouse(list, E::kButtonPress, Centre(list, 5));
  EXPECT_EQ(Selection(list), "5");

  EXPECT_EQ(Key(list, kKeyA, true, E::kCommandKey), 1);
  EXPECT_TRUE(list.IsSelectedAll());
  EXPECT_EQ(Key(list, kEscape), 1);
  EXPECT_EQ(Selection(list), "");
  EXPECT_EQ(Key(list, kEnter), 1);
  EXPECT_EQ(Selection(list), "5") << "Enter inverts the current row";
  // The anchor is still 5 from the Command click, so Shift and Down select 5 to 6.
  EXPECT_EQ(Key(list, kDown, true, E::kShiftKey), 1);
  EXPECT_EQ(Selection(list), "56") << "keys extend as clicks do";
}

// ---- Reordering ----------------------------------------------------------------------------

TEST_F(ListBoxes, DraggingMovesTheSelectedRowsTogetherAndReportsTheMove) {
  List& list = MakeList(6, 20, 90, 120, MListBox::kMultiSelect | MListBox::kItemMovable);
  Recorder recorder;
  list.m_OnSelectionChange.Add(&recorder, &Recorder::OnSelection);
  list.m_OnItemMove.Add(&recorder, &Recorder::OnMove);
  list.m_OnItemMoveFinished.Add(&recorder, &Recorder::OnMoveFinished);
  Mouse(list, E::kButtonPress, Centre(list, 1));
  Mouse(list, E::kButtonPress, Centre(list, 3), E::kCommandKey);
  // Makes row 1 current again without touching the selection of 1 and 3. A plain click on row 1
  // while row 3 was current would select row 1 alone.
  list.SetSelected(MTypeStorage<int, int>(1), false);
  Tick();
  // The clicks that set up the selection have posted notices of their own. They are delivered by
  // the Tick above and dropped here, so the count covers just the drag.
  recorder.selections = 0;
  // The press on a selected row under Command would invert it; a drag starts with a plain
  // press on the current row, which leaves the selection as it is.
  Mouse(list, E::kButtonPress, Centre(list, 1));
  ASSERT_EQ(Selection(list), "13");
  Mouse(list, E::kPointerMove, Centre(list, 5));
  // The selected rows r1 and r3 are taken out and put back side by side at the target, in their
  // old order, behind the four rows that were not selected.
  EXPECT_EQ(Order(list), "r0 r2 r4 r5 r1 r3 ");
  EXPECT_EQ(list.GetSelected(), 5);
  ASSERT_EQ(recorder.moves.size(), 1u) << "the move is reported at once";
  // The pair holds the index the drag came from and the index it went to, not the number of rows
  // moved.
  EXPECT_EQ(recorder.moves[0], MVector2DT<int>(1, 5));
  EXPECT_TRUE(recorder.finished.empty());
  Mouse(list, E::kButtonRelease, Centre(list, 5));
  EXPECT_TRUE(recorder.finished.empty()) << "the end is posted";
  Tick();
  ASSERT_EQ(recorder.finished.size(), 1u);
  EXPECT_EQ(recorder.finished[0], MVector2DT<int>(1, 5));
  EXPECT_GE(recorder.selections, 1);

  // Upwards the rows close up against the top; without a press nothing moves.
  Mouse(list, E::kButtonPress, Centre(list, 5));
  // The rows r1 and r3 are still selected, and the press on the current row 5 left them so; both
  // travel to the top together.
  Mouse(list, E::kPointerMove, Centre(list, 0));
  EXPECT_EQ(Order(list), "r1 r3 r0 r2 r4 r5 ");
  EXPECT_EQ(recorder.moves.back(), MVector2DT<int>(5, 0));
  Mouse(list, E::kButtonRelease, Centre(list, 0));
  // The button is up by now, so this movement must not reorder anything.
  Mouse(list, E::kPointerMove, Centre(list, 4));
  EXPECT_EQ(Order(list), "r1 r3 r0 r2 r4 r5 ");
}

TEST_F(ListBoxes, ASingleSelectionDragMovesTheCurrentRowAndADoubleClickDoesNotDrag) {
  List& list = MakeList(4, 20, 90, 80, MListBox::kItemMovable);
  Mouse(list, E::kButtonPress, Centre(list, 0));
  Mouse(list, E::kPointerMove, Centre(list, 2));
  // Row r0 goes from index 0 to 2, and the rows it passes move up by one.
  EXPECT_EQ(Order(list), "r1 r2 r0 r3 ");
  EXPECT_EQ(list.GetSelected(), 2);
  Mouse(list, E::kButtonRelease, Centre(list, 2));
  // A double click does not count as the press that starts a drag, so the pointer movement after
  // it leaves the order alone.
  Mouse(list, E::kLeftDoubleClick, Centre(list, 2));
  Mouse(list, E::kPointerMove, Centre(list, 3));
  EXPECT_EQ(Order(list), "r1 r2 r0 r3 ");
}

TEST_F(ListBoxes, PressingAndMovingDragsRowsOutAndATakenDropEndsWithoutReorderNotices) {
  List& list = MakeList(4, 20, 90, 80, MListBox::kDragRows | MListBox::kItemMovable);
  list.m_DragFormat = Str("preset");
  Recorder recorder;
  list.m_OnItemMoveFinished.Add(&recorder, &Recorder::OnMoveFinished);
  list.m_OnSelectionChange.Add(&recorder, &Recorder::OnSelection);
  // The button has not been pressed yet, so this movement must neither reorder rows nor begin a
  // drag.
  Mouse(list, E::kPointerMove, Centre(list, 1));
  EXPECT_EQ(MWindows::Instance->m_DragSource, nullptr) << "no drag without a press";
  Mouse(list, E::kButtonPress, Centre(list, 0));
  Tick();
  recorder.selections = 0;
  // One movement does two things: it announces the list as the source of a drag, with m_DragFormat
  // as its data, and it reorders the rows inside the list.
  Mouse(list, E::kPointerMove, Centre(list, 1));
  EXPECT_EQ(MWindows::Instance->m_DragSource, &list);
  EXPECT_EQ(Utf8(MWindows::Instance->m_DragData), "preset");
  EXPECT_EQ(Order(list), "r1 r0 r2 r3 ");
  // Tells the list directly that its drag ended in a drop. No button release follows, so this call
  // has to clear the pressed state, and the notices for a finished move are left out.
  list.AfterDragDrop(*m_Window, Str("preset"), {0, 0}, 1);
  Tick();
  EXPECT_TRUE(recorder.finished.empty()) << "the target took the rows";
  EXPECT_EQ(recorder.selections, 0);
  EXPECT_FALSE(list.m_Pressed);
  // The global drag source would otherwise still point at the list while TearDown destroys it.
  MWindows::Instance->m_DragSource = nullptr;
}

TEST_F(ListBoxes, TheWheelScrollsThroughTheScrollBarUnlessModifiersOrSelectOnMove) {
  List& list = MakeList(10, 20, 90, 50);
  E wheel;
  wheel.m_Kind = E::kWheel;
  // A negative delta turns the wheel towards the end of the list.
  wheel.m_WheelDelta = -E::kWheelNotch;
  EXPECT_NE(list.Event(wheel), 0);
  // The distance of one notch is not fixed here. The checks below are made relative to whatever it
  // turned out to be.
  const int scrolled = list.m_VScrollBar->GetPosition();
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(list.GetItemAtPos({5, 0}), scrolled / 20);
  list.m_Options |= MListBox::kSelectOnMove;
  EXPECT_EQ(list.Event(wheel), 1);
  EXPECT_EQ(list.m_VScrollBar->GetPosition(), scrolled) << "consumed and ignored";
}

// ---- Check boxes and Enter -----------------------------------------------------------------

TEST_F(ListBoxes, ACheckBoxPressChecksTheSelectionOrToggles) {
  List& list = MakeList(5, 20, 90, 100, MListBox::kMultiSelect);
  list.m_Switches |= MListBoxBase::kItemChecks;
  // The switch was set after MakeList had already measured the rows, so the list is brought up to
  // date once more.
  list.Actualise();
  // The flags are set on the rows directly, past the list, so the current row and the anchor do
  // not change.
  RowOf(list, 1).selected = RowOf(list, 2).selected = RowOf(list, 3).selected = true;
  RowOf(list, 0).selected = false;
  RowOf(list, 3).enabled = false;
  RowOf(list, 4).check = 2;
  // A point two pixels inside the check box of a row: the box begins m_CheckBoxGap after the left
  // edge of the row and is 8 pixels wide.
  const auto box = [&](int row) {
    const Rect r = list.GetItemRect(row);
    return Point(r.left + list.m_CheckBoxGap + 2, (r.top + r.bottom) / 2);
  };
  // Row 1 is selected, so the press checks the enabled rows of the selection along with it, here 1
  // and 2.
  Mouse(list, E::kButtonPress, box(1));
  EXPECT_EQ(RowOf(list, 1).check, 1);
  EXPECT_EQ(RowOf(list, 2).check, 1);
  EXPECT_EQ(RowOf(list, 3).check, 0) << "a disabled row is left alone";
  EXPECT_EQ(RowOf(list, 0).check, 0);
  Mouse(list, E::kButtonPress, box(0));
  EXPECT_EQ(RowOf(list, 0).check, 1) << "an unselected row toggles alone";
  EXPECT_EQ(RowOf(list, 1).check, 1);
  Mouse(list, E::kButtonPress, box(4));
  EXPECT_EQ(RowOf(list, 4).check, 0) << "the third state becomes unchecked";
  // A press on the check box of the disabled row itself has no effect either.
  Mouse(list, E::kButtonPress, box(3));
  EXPECT_EQ(RowOf(list, 3).check, 0);
  EXPECT_EQ(Selection(list), "123") << "presses on check boxes leave the selection";

  // The cursor shows beforehand whether a press would do anything: a link over the box of an
  // enabled row, a refusal over that of a disabled one.
  EXPECT_EQ(list.GetCursor(box(0), nullptr), MStdCursor::Link);
  EXPECT_EQ(list.GetCursor(box(3), nullptr), MStdCursor::No);
}

// Space toggles the current row's check box, or with multiple selection the checks of the
// selected rows; a list without check boxes lets it pass.
TEST_F(ListBoxes, SpaceTogglesTheChecksOfTheCurrentOrSelectedRows) {
  constexpr int kSpace = 32;
  List& single = MakeList(3);
  EXPECT_EQ(Key(single, kSpace), 0) << "no check boxes";
  single.m_Switches |= MListBoxBase::kItemChecks;
  single.Actualise();
  single.SetSelectedOnly(1, false);
  EXPECT_EQ(Key(single, kSpace), 1);
  EXPECT_EQ(Key(single, kSpace, false), 1);
  EXPECT_EQ(RowOf(single, 1).check, 1);
  EXPECT_EQ(RowOf(single, 0).check, 0);
  Key(single, kSpace);
  EXPECT_EQ(RowOf(single, 1).check, 0) << "a second Space unchecks";
  // The list still shows check boxes, but the current row has none to toggle, so the key passes
  // through.
  RowOf(single, 1).hasCheck = false;
  EXPECT_EQ(Key(single, kSpace), 0) << "a row without a check box";

  List& multi = MakeList(4, 20, 90, 100, MListBox::kMultiSelect);
  multi.m_Switches |= MListBoxBase::kItemChecks;
  multi.Actualise();
  multi.SetSelectedOnly(1, false);
  // Selects a second row beside the current row 1, so that the key has to act on both.
  RowOf(multi, 2).selected = true;
  Key(multi, kSpace);
  EXPECT_EQ(RowOf(multi, 1).check, 1);
  EXPECT_EQ(RowOf(multi, 2).check, 1);
  EXPECT_EQ(RowOf(multi, 0).check + RowOf(multi, 3).check, 0);
}

TEST_F(ListBoxes, EnterIsConsumedOnlyWhenSomethingTakesIt) {
  List& list = MakeList(3);
  EXPECT_EQ(Key(list, kEnter), 0);
  Recorder recorder;
  // Without a handler Enter passed through. One handler for double clicks is enough for the list
  // to take both the press and the release, and the notice itself is posted.
  list.m_OnDoubleClick.Add(&recorder, &Recorder::OnDoubleClick);
  EXPECT_EQ(Key(list, kEnter), 1);
  EXPECT_EQ(Key(list, kEnter, false), 1);
  EXPECT_EQ(recorder.doubleClicks, 0);
  Tick();
  EXPECT_EQ(recorder.doubleClicks, 1);
}

// ---- Saved state ---------------------------------------------------------------------------

TEST_F(ListBoxes, StateKeepsTheCurrentRowAndOnlyCheckedOrSelectedRows) {
  List& list = MakeList(4, 20, 90, 80, MListBox::kMultiSelect);
  list.m_Switches |= MListBoxBase::kItemChecks;
  // Row 2 becomes the current and selected row, row 0 gets the third check state and row 3 is
  // selected as well. Row 1 keeps its defaults, so it must leave no trace in the saved state.
  list.SetSelectedOnly(2, false);
  RowOf(list, 0).check = 2;
  RowOf(list, 3).selected = true;
  MXmlItem saved(Str("List"));
  EXPECT_TRUE(list.SaveState(saved));
  // The current row is saved by its identifier and not by its index, so it is found again after
  // rows were added, removed or moved.
  EXPECT_EQ(Utf8(saved.GetAttribute(MStringAndHashT<24>{Str("selected")}, Str(""))), "r2");
  std::vector<std::string> items;
  for (MXmlItem* child = saved.GetFirstSubItem(); child; child = child->m_Next) {
    if (Utf8(child->m_Name) != "item") continue;  // the scroll bar keeps its own
    std::string line = Utf8(child->m_Name) + ":" + Utf8(child->GetAttribute(MStringAndHashT<24>{Str("id")}, Str("")));
    // The default "-" stands for an attribute that was not written, which sets it apart from a
    // written 0.
    line += "/" + Utf8(child->GetAttribute(MStringAndHashT<24>{Str("check")}, Str("-")));
    line += "/" + Utf8(child->GetAttribute(MStringAndHashT<24>{Str("selected")}, Str("-")));
    items.push_back(line);
  }
  // Attributes at their default are left out: r0 is written with its check and no selection, r2
  // and r3 with their selection and no check.
  EXPECT_EQ(items, (std::vector<std::string>{"item:r0/2/-", "item:r2/-/1", "item:r3/-/1"}));

  // Into a list whose rows changed: unknown identifiers are skipped, the rest is cleared.
  List& other = MakeList(4, 20, 90, 80, MListBox::kMultiSelect);
  other.m_Switches |= MListBoxBase::kItemChecks;
  // The saved r0 now matches no row. The check of r1 and its selection, set below, are not in the
  // saved state, so loading has to remove them.
  RowOf(other, 0).name = "gone";
  RowOf(other, 1).check = 1;
  RowOf(other, 1).selected = true;
  // A child with another name must be passed over, as the scroll bar's own entry is.
  new MXmlItem(Str("unrelated"), &saved);
  other.LoadState(saved);
  EXPECT_EQ(other.GetSelected(), 2);
  EXPECT_EQ(Selection(other), "23");
  EXPECT_EQ(RowOf(other, 0).check, 0);
  EXPECT_EQ(RowOf(other, 1).check, 0);

  // Rows without identifiers: only the control's own state, and loading still clears.
  List& plain = MakeList(3, 20, 90, 80, MListBox::kMultiSelect);
  for (int i = 0; i < 3; ++i) RowOf(plain, i).makesIds = false;
  MXmlItem own(Str("List"));
  plain.SaveState(own);
  EXPECT_EQ(own.GetExistingSubItem(Str("item")), nullptr);
  EXPECT_EQ(own.FindAttribute(MStringAndHashT<24>{Str("selected")}), nullptr);
  // Actualise had selected row 0 here. None of the saved identifiers can be matched, and still the
  // selection is cleared.
  plain.LoadState(saved);
  EXPECT_EQ(Selection(plain), "");
}

TEST_F(ListBoxes, DamagedStateNeverLeavesACheckStateOutsideItsRange) {
  List& list = MakeList(2);
  list.m_Switches |= MListBoxBase::kItemChecks;
  MXmlItem state(Str("List"));
  MXmlItem* item = new MXmlItem(Str("item"), &state);
  item->SetAttribute(MStringAndHashT<24>{Str("id")}, MVariant(Str("r1")));
  // The value 7 is above the highest check state, 2, and the list has to reduce it before it
  // reaches Row::SetCheck, which would store it unchanged. The row ends up checked.
  item->SetAttribute(MStringAndHashT<24>{Str("check")}, MVariant(Str("7")));
  // An identifier that no row has leaves the current row where it was, at 0.
  state.SetAttribute(MStringAndHashT<24>{Str("selected")}, MVariant(Str("nothing")));
  list.LoadState(state);
  EXPECT_EQ(RowOf(list, 1).check, 1);
  EXPECT_EQ(list.GetSelected(), 0);
}

// ---- Copies ---------------------------------------------------------------------------------

TEST_F(ListBoxes, ACopySharesTheRowsButOwnsOnlyItsScrollBarAndStorage) {
  List& list = MakeList(6, 20, 90, 50);
  list.SetSelected(MTypeStorage<int, int>(3), false);
  const int sourcePosition = list.m_VScrollBar->GetPosition();
  Recorder recorder;
  list.m_OnSelectionChange.Add(&recorder, &Recorder::OnSelection);
  {
    // The copy is made as the base type MListBox, so it has no list of rows of its own and works
    // on the provider of the source.
    MListBox copy(list);
    EXPECT_EQ(copy.m_Provider, list.m_Provider);
    EXPECT_FALSE(copy.m_Options & MListBox::kOwnsProvider) << "only the source deletes the provider";
    EXPECT_TRUE(list.m_Options & MListBox::kOwnsProvider);
    ASSERT_NE(copy.m_VScrollBar, list.m_VScrollBar);
    EXPECT_EQ(copy.m_VScrollBar->GetParent(), &copy);
    EXPECT_EQ(copy.m_VScrollBar->GetMaximum(), 119);
    // A layout keeps pointers to the controls it arranges. If the copy's layouts still named the
    // source's bar, the copy would move a control that belongs to another list.
    for (int i = 0; i < copy.m_Layouts.GetCount(); ++i)
      for (int c = 0; c < copy.m_Layouts[i]->GetControlCount(); ++c)
        EXPECT_NE(copy.m_Layouts[i]->GetControl(c), list.m_VScrollBar) << "no layout of the copy lists the source's bar";
    EXPECT_EQ(copy.m_OnSelectionChange.GetHandlerCount(), 0);
    EXPECT_EQ(copy.GetSelected(), 3);
    copy.SetSelected(MTypeStorage<int, int>(1), true);
    EXPECT_EQ(list.GetSelected(), 3) << "a current row of the source's own is the copy's own";
    copy.m_VScrollBar->SetPosition(40, 1);
    // Row 2 begins at 40, so it is at the top of the copy, while the source keeps its own
    // position.
    EXPECT_EQ(copy.GetItemRect(2).top, 0);
    EXPECT_EQ(list.m_VScrollBar->GetPosition(), sourcePosition);
  }
  Tick();
  // The copy took over no handlers, so its change of the current row did not reach the recorder.
  EXPECT_EQ(recorder.selections, 0);
  EXPECT_EQ(list.GetCount(), 6) << "the rows stay with the source";
  EXPECT_EQ(list.GetItemRect(2).top, 40 - sourcePosition);

  int outside = 2;
  // From here on the current row lives in the variable outside. The copy takes over the binding
  // and not the value, so a change through the copy is written there.
  list.SetSelected(MTypeStorage<int, int>(&outside), false);
  auto bound = std::make_unique<MListBox>(list);
  bound->SetSelected(MTypeStorage<int, int>(4), false);
  EXPECT_EQ(outside, 4) << "a current row bound outside stays bound";
  // The copy may also outlive a source that gave up its rows.
  List& other = MakeList(2);
  auto late = std::make_unique<MListBox>(other);
  // Destroys other, the list added last, together with the provider it owns. The copy still holds
  // a pointer to that provider and is destroyed next, which must not touch it.
  m_Lists.pop_back();
  late.reset();
}

// ---- Help and row height -------------------------------------------------------------------

TEST_F(ListBoxes, HelpNamesTheKindAndItsLines) {
  struct Case {
    uint16_t options;
    const char* name;
    int lines;
  };
  // Five lines are common to all kinds. Movable rows add one and multiple selection adds two,
  // which makes 8 together.
  const Case cases[] = {{0, "Listbox", 5},
                        {MListBox::kItemMovable, "Listbox", 6},
                        {MListBox::kMultiSelect, "Multi-selection listbox", 7},
                        {MListBox::kMultiSelect | MListBox::kItemMovable, "Multi-selection listbox", 8}};
  for (const Case& c : cases) {
    MListBox list(nullptr, Str("List"));
    // Assigned and not added, so that the help reflects exactly the options of the case.
    list.m_Options = c.options;
    MXmlItem help;
    list.GetHelpInfo(help);
    EXPECT_EQ(Utf8(help.GetAttribute(MStringAndHashT<24>(MControl::HelpInfoControlName), Str(""))), c.name);
    EXPECT_EQ(help.GetSubItemCount(), c.lines) << c.options;
  }
  MListBox list(nullptr, Str("List"));
  MXmlItem help;
  list.GetHelpInfo(help);
  EXPECT_EQ(Utf8(help.GetFirstSubItem()->m_Value.GetString()),
            "<control>Left mouse button</control> selects an item. If you click on a check-box, the item will be "
            "checked/unchecked.");
}

TEST_F(ListBoxes, TheRowHeightFollowsTheFactorTheFontAndTheStyleMinimum) {
  // Set before the first list is made, since the factor enters the row height and the check box
  // size.
  m_Style.factor = 2;
  struct Case {
    int fixed;
    bool pixels;
    int lineHeight, minimum, height;
  };
  // The height is the largest of three values: the fixed height, the font's line and the style's
  // minimum times the factor. The fixed 30 counts as 60 in standard units and stays 30 in pixels;
  // a line of 40 exceeds it, and so does a minimum of 20 * 2 = 40.
  const Case cases[] = {
      {30, false, 12, 10, 60}, {30, true, 12, 10, 30}, {30, true, 40, 10, 40}, {30, true, 12, 20, 40},
  };
  for (const Case& c : cases) {
    m_Style.font.m_LineHeight = c.lineHeight;
    m_Style.rowHeight = c.minimum;
    List& list = MakeList(3, c.fixed);
    // MakeList switches to heights in pixels. The first case takes that back, so the Actualise
    // below has to measure again.
    if (!c.pixels) list.m_Switches &= ~MListBoxBase::kItemHeightInPixels;
    list.Actualise();
    EXPECT_EQ(list.m_ItemHeight, c.height) << c.fixed << " " << c.pixels << " " << c.lineHeight << " " << c.minimum;
    EXPECT_EQ(list.m_CheckBoxSize, 16);
  }
}

// ---- The framework's rows -------------------------------------------------------------------

TEST(ListRows, ACheckStorageMirrorsTheCheckIntoItsFlag) {
  MListBoxStringItem row(Str("Row"));
  EXPECT_EQ(row.GetState().GetBits(), 0x24) << "enabled, with a check box";
  EXPECT_FALSE(row.m_CheckStorage.IsChanged()) << "the own flag starts unset";
  row.SetCheck(1);
  EXPECT_EQ(row.m_CheckStorage.Get(), 1);
  EXPECT_TRUE(row.m_CheckStorage.IsChanged());

  char outside = 0;
  // Binds the flag to a variable outside the row, which then follows each change of the check.
  row.SetCheckStorage(MTypeStorage<char, char>(&outside));
  struct Case {
    int check;
    int state;
    char flag;
  };
  // The flag is 1 for both the checked and the third state, so it cannot tell them apart; the
  // exact state is in the low two bits of GetState. The value 0x100 has neither of these bits and
  // ends up as unchecked.
  for (const Case& c : {Case{2, 0x26, 1}, Case{0, 0x24, 0}, Case{1, 0x25, 1}, Case{0x100, 0x24, 0}}) {
    row.SetCheck(c.check);
    EXPECT_EQ(row.GetState().GetBits(), c.state) << c.check;
    EXPECT_EQ(outside, c.flag) << c.check;
  }
  outside = 1;
  row.SetCheck(2);
  EXPECT_EQ(outside, 1) << "a flag that already agrees is left as it is";
}

TEST_F(ListBoxes, TextAndContentRowsNameThemselvesAndCompareWithoutCaseOrAccents) {
  // Held locally and so destroyed before TearDown resets the window that is its parent.
  auto owned = std::make_unique<MListBoxContent>(m_Window.get(), Str("List"));
  MListBoxContent& list = *owned;
  for (const std::u16string& text : {std::u16string(u"first"), std::u16string(u"\u00C9lan"), std::u16string(u"elan")})
    list.GetList().Add(new MListBoxContentItem(MContent(Units(text), MSet<char>())));
  MListBoxContentItem& accented = *list.GetList()[1];
  MListBoxContentItem& plain = *list.GetList()[2];
  EXPECT_EQ(accented.Compare(plain), 0);
  EXPECT_EQ(plain.Compare(Str("ELAN")), 0);
  EXPECT_GT(list.GetList()[0]->Compare(plain), 0) << "first after elan";
  // Looking up an identifier uses the same comparison, so "ELAN" matches the accented row 1 before
  // it gets to row 2.
  EXPECT_EQ(list.GetItemByID(Str("ELAN")), 1) << "the first of the equal rows";
  EXPECT_EQ(list.GetItemByID(Str("missing")), -1);

  MListBoxStringItem text(Str("Zebra")), other(Str("apple"));
  EXPECT_TRUE(text.CanGenerateID());
  EXPECT_EQ(Utf8(text.GetItemID()), "Zebra");
  EXPECT_GT(text.Compare(other), 0);
  EXPECT_EQ(text.Compare(Str("zebra")), 0);
  const MContent content = text.GetContent(list, MListItemState::Set());
  EXPECT_EQ(Utf8(content.GetText()), "Zebra");
  EXPECT_EQ(content.GetOptions().GetBits(), 0x18) << "centred vertically, one line";

  // A new content row: the default text flags plus one line, "left,center".
  MListBoxContentItem fresh;
  ASSERT_NE(fresh.m_Content.GetData(), nullptr);
  EXPECT_EQ(fresh.m_Content.GetOptions().GetBits(), 0x18);
  EXPECT_EQ(fresh.m_Content.GetData()->m_Alignment, 0x01);

  // Row heights come from the list's own style: its font's line for one line of text.
  for (int lineHeight : {12, 21}) {
    // The rows hold no height of their own. Each call measures with the font of the list's style,
    // so the new line height takes effect at once.
    m_Style.font.m_LineHeight = lineHeight;
    EXPECT_EQ(text.GetItemHeight(list, 0, text.GetState()), lineHeight);
    EXPECT_EQ(plain.GetItemHeight(list, 0, plain.GetState()), lineHeight);
  }
  m_Style.font.m_LineHeight = 12;
}

// An attached object that counts its deletions.
struct Attachment : MTaggedObject {
  // The member is a reference to the caller's counter, which therefore has to outlive the
  // attachment.
  explicit Attachment(int& deaths) : deaths(deaths) {}
  ~Attachment() override { ++deaths; }
  int& deaths;
};

TEST(ListProviders, MovesKeepTheRowsAndOwnersDeleteTheirOwnedAttachments) {
  using StringProvider = MListBoxItemProvider_FromList<MListBoxStringList>;
  // The cast relies on the list holding nothing but MListBoxStringItem rows, which is all this
  // test adds.
  const auto order = [](StringProvider& provider) {
    std::string names;
    for (int i = 0; i < provider.GetCount(); ++i) names += Utf8(static_cast<MListBoxStringItem*>(provider.GetItem(i))->m_Text);
    return names;
  };
  struct Case {
    int from, to;
    const char* order;
  };
  // The target is the index the row has after the move: F from 5 to 1 lands between A and B. A
  // target past the end is clamped, so 9 puts B last at index 5, and a move onto its own place
  // still reports success.
  for (const Case& c : {Case{5, 1, "AFBCDE"}, Case{1, 9, "ACDEFB"}, Case{3, 3, "ABCDEF"}}) {
    StringProvider provider(new MListBoxStringList(), true);
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) provider.m_List->Add(new MListBoxStringItem(Str(name)));
    MListBoxItem* moved = provider.GetItem(c.from < 6 ? c.from : 5);
    EXPECT_TRUE(provider.Move(c.from, c.to));
    EXPECT_EQ(order(provider), c.order) << c.from << " " << c.to;
    EXPECT_EQ(provider.GetIndexOf(*moved), std::min(c.to, 5)) << "the same row object";
  }

  int deaths = 0;
  {
    StringProvider owning(new MListBoxStringList(), true);
    auto* owned = new MListBoxStringItem(Str("owned"));
    // The second argument hands over ownership: with true the row deletes the attachment when it
    // is deleted itself, with false it merely refers to it.
    owned->m_Attached.Set(new Attachment(deaths), true);
    auto* referenced = new MListBoxStringItem(Str("referenced"));
    // Declared after owning and therefore destroyed before it. The referenced row must not delete
    // it again, or the count below would be 3.
    Attachment kept(deaths);
    referenced->m_Attached.Set(&kept, false);
    auto* taken = new MListBoxStringItem(Str("taken"));
    owning.m_List->Add(owned);
    owning.m_List->Add(taken);
    owning.m_List->Add(referenced);
    // Takes the row at index 1 out of the list without destroying it, which is why taken is
    // deleted by hand below.
    owning.m_List->Delete(1, 1);
    EXPECT_EQ(owning.GetIndexOf(*taken), -1) << "a row no longer listed";
    EXPECT_EQ(owning.GetIndexOf(*referenced), 1);
    delete taken;
    // Counting starts here, just before the block ends and destroys kept, the provider and the
    // remaining rows.
    deaths = 0;
  }
  EXPECT_EQ(deaths, 2) << "the owned attachment with its row, the referenced one as a local";

  MListBoxStringList rows;
  rows.Add(new MListBoxStringItem(Str("row")));
  // The attachment belongs to its row, so its death would show that the provider below had deleted
  // rows of a list it merely borrowed.
  rows[0]->m_Attached.Set(new Attachment(deaths), true);
  deaths = 0;
  { MListBoxItemProvider_FromList<MListBoxStringList> borrowing(&rows, false); }
  EXPECT_EQ(deaths, 0) << "a provider that does not own the list leaves the rows and their objects";
  EXPECT_EQ(rows.GetCount(), 1);
}

// ---- The "listbox" definition -----------------------------------------------------------------

MXmlItem* Element(MXmlItem* parent, const char* tag, std::vector<std::pair<const char*, const char*>> attributes) {
  auto* item = new MXmlItem(MStringT<60>(tag), parent);
  for (auto& [name, value] : attributes) item->SetAttribute(MStringAndHashT<24>{MStringT<60>(name)}, MVariant(Str(value)));
  return item;
}

TEST(ListBoxDefinition, TheLoaderBuildsAContentRowPerItemAndSelectsAfterwards) {
  struct Case {
    const char* selected;
    const char* checkboxes;
    int current;
    bool checks;
  };
  // With three rows "2" is a valid index, while "5" and "-1" are outside and leave the current row
  // at 0. The last case leaves out the checkboxes attribute, and the switch is then off.
  for (const Case& c : {Case{"2", "1", 2, true}, Case{"5", "0", 0, false}, Case{"-1", nullptr, 0, false}}) {
    MControl parent;
    MXmlItem root(MStringT<60>("root"));
    std::vector<std::pair<const char*, const char*>> attributes{{"selected", c.selected}};
    if (c.checkboxes) attributes.push_back({"checkboxes", c.checkboxes});
    MXmlItem* definition = Element(&root, "listbox", attributes);
    Element(definition, "item", {{"text", "One"}, {"check", "1"}, {"enabled", "0"}});
    Element(definition, "item", {{"text", "Two"}, {"check", "2"}, {"hascheckbox", "0"}});
    Element(definition, "other", {{"text", "not a row"}});
    // The tag is recognised without regard to case, while "other" above makes no row, hence a
    // count of 3. The selected attribute of an item sets that row's own state and does not make it
    // the current row.
    Element(definition, "ITEM", {{"text", "Three"}, {"selected", "1"}});
    MControlXmlLoader::Global().CreateChildren(parent, root, 0);

    ASSERT_EQ(parent.GetChildCount(), 1) << c.selected;
    auto* list = dynamic_cast<MListBoxContent*>(parent.GetChild(0));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    // The value 2 can only be accepted once all three rows exist, so the loader has to apply it
    // after the items.
    EXPECT_EQ(list->GetSelected(), c.current) << c.selected;
    EXPECT_EQ((list->m_Switches & MListBoxBase::kItemChecks) != 0, c.checks) << c.selected;
    EXPECT_TRUE(list->m_Options & MListBox::kOwnsProvider);
    // Bits 1 | 0x20. They come from the item alone and are the same whether or not the list shows
    // check boxes. The next two are 2 | 4 and 4 | 8 | 0x20.
    EXPECT_EQ(list->GetItemState(0).GetBits(), 0x21) << "checked, disabled, with a check box";
    EXPECT_EQ(list->GetItemState(1).GetBits(), 0x06) << "the third state, enabled, no check box";
    EXPECT_EQ(list->GetItemState(2).GetBits(), 0x2C) << "selected";
    EXPECT_EQ(Utf8(list->GetList()[2]->GetItemID()), "Three");
  }
}

}  // namespace

