// The tab set on the headless window system: geometry of fitted and scrolled rows, the
// minimal size, keys and clicks, the saved selection, the context menu of a scrolled row,
// enable flags toggled by a double click, definitions and help.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/lists/MMenu.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MTabSet.h"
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

constexpr int kLeft = 28, kRight = 29;
constexpr int kHeight = 20;

// Ten pixels per character, so "a", "bb", "ccc" measure 10, 20 and 30.
class FixedFont : public MFont {
 public:
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 10; }
  int GetLineHeight() const override { return 12; }
  int GetAscent() const override { return 9; }
};

// One call to the style's tab painter; the position in the recorded vector is the painting order,
// which the painting test depends on.
struct PaintedTab {
  Rect rect;
  bool selected;
};

// Tab sides L = R = 12, overlap settable; records the tab buttons it paints.
struct TabStyle : MPlainStyle {
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  int GetMetrics(MStyleMetrics::Enum metric) override {
    // With 12 on both sides a tab's natural width is its text plus 24: "a" takes 34, "bb" 44 and
    // "ccc" 54.
    if (metric == MStyleMetrics::TabSetLeftSize || metric == MStyleMetrics::TabSetRightSize) return 12;
    if (metric == MStyleMetrics::TabSetOverlapSize) return overlap;
    return 0;
  }
  void PaintTabSetButton(MControl&, MDrawer&, MRectT<int> rect, char selected) override {
    painted.push_back({rect, selected != 0});
  }
  FixedFont font;
  int overlap = 0;
  std::vector<PaintedTab> painted;
};

// Stores the clip exactly as given, without intersecting it with the old one, so a test can read
// back what the painting code set and whether it restored it.
struct ClipDrawer : MDrawer {
  MRectT<int> GetClipRect() const override { return clip; }
  void SetClipRect(const MRectT<int>& rect) override { clip = rect; }
  MRectT<int> clip{0, 0, 999, 999};
};

// Collects three kinds of notification: a count of selection changes, the indices given to the tab
// set's enable event, and the senders given to a single tab's enable event.
struct Recorder : MEventTarget {
  void OnChange(MOnNotifyParams&) { ++changes; }
  void OnTabEnable(MOnItemParams<int>& params) { enabled.push_back(params.m_Item); }
  void OnEnable(MOnNotifyParams& params) { enableSenders.push_back(params.m_Sender); }
  int changes = 0;
  std::vector<int> enabled;
  std::vector<void*> enableSenders;
};

MStringT<60> Str(const std::string& text) {
  MStringT<60> s;
  s.SetText8(text.data(), static_cast<int>(text.size()));
  return s;
}

// The border is set to zero so that a tab's measured width is the text alone, which keeps the
// numbers in the geometry tests simple.
MContent Tab(const std::string& text) {
  MContent content(Str(text), MSet<char>{});
  content.GetWritable().SetBorderSize(Point(0, 0));
  return content;
}

// Puts the tab set in an owner window on a headless window system, and drives it by calling its
// event method directly. Notifications such as OnChange wait in the global event queue until a
// test runs it.
class TabSets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reference is taken before the first use of MWindows::Instance, and TearDown gives it
    // back as its last step. The previous main loop is remembered so that it can be put back as
    // well.
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    m_System.SetModalPassCap(50);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("TabSetTest");
    // The style is given to the module as a pointer to a fixture member. m_Style is declared
    // before m_Module, so it is destroyed after it.
    m_Module.SetDefaultStyle(&m_Style);
    m_Owner = std::make_unique<MWindow>(&m_Module.GetRootControl(), MStringT<60>("Owner"));
    m_Owner->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Owner->MakeWindow(nullptr, MStringT<60>("Owner"), 0, {100, 100}, {600, 300}, 0);
    m_Owner->Show();
  }
  void TearDown() override {
    // Taken down from the inside out: the tab set goes before the window that is its parent,
    // pending system events and queued notifications run while that window still exists, and only
    // then are the window and the window system released.
    m_Tabs.reset();
    while (m_System.GetServer().HandleNextEvent()) {
    }
    MEventProcessor::Global.ExecuteEvents();
    m_Owner.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  // A tab set with one tab per caption, its client area x 0..width-1 at the owner's origin,
  // the tabs measured; the recorder counts its changes.
  MTabSet& Build(const std::vector<std::string>& captions, bool fitAll = true, int width = 200) {
    m_Tabs = std::make_unique<MTabSet>(*m_Owner, MStringT<60>("Tabs"), fitAll ? 1 : 0);
    for (const std::string& caption : captions) m_Tabs->AddButton(Tab(caption), nullptr);
    // No layout pass runs here, so size, position and client rectangle are set by hand. Rectangles
    // include their right and bottom edges, hence the minus one: a width of 200 covers x 0 to 199.
    m_Tabs->m_Size = Point(width, kHeight);
    m_Tabs->m_TotalPosition = Point(0, 0);
    m_Tabs->m_ClientRect = Rect(0, 0, width - 1, kHeight - 1);
    int w = 0, h = 0;
    // This call is also what measures the captions and fills each tab's m_Width, so it must come
    // before a test asks for button rectangles. The width it reports is kept for the tests that
    // check it.
    m_Tabs->GetMinimalClientAreaSize(w, h);
    m_MinimalWidth = w;
    m_Tabs->m_OnChange.Add(&m_Recorder, &Recorder::OnChange);
    return *m_Tabs;
  }
  // Hands an event straight to the control, past the window system's own queue, and returns the
  // control's answer; the tests read 1 as "taken". Coordinates are in the tab set's client area,
  // which Build places at the owner's origin.
  static int Send(MControl& control, int kind, Point at = Point(0, 0), int key = 0, uint8_t keys = 0) {
    E params;
    params.m_Control = &control;
    params.m_Kind = kind;
    params.m_X = at.x;
    params.m_Y = at.y;
    params.m_KeyCode = key;
    params.m_KeyState = keys;
    return control.Event(params);
  }
  // Uses the rectangle the tab has now, so a change of width, order or scroll offset moves the
  // point. For a rectangle of 0 to 56 by 0 to 19 it gives (28, 9).
  static Point Middle(MTabSet& tabs, int position) {
    const Rect r = tabs.GetButtonRect(position);
    return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Runs the queue before reading the counter. The result is the total since the test began, not
  // the number since the last call.
  int Changes() {
    MEventProcessor::Global.ExecuteEvents();
    return m_Recorder.changes;
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  TabStyle m_Style;
  MWindowsModule m_Module;
  std::unique_ptr<MWindow> m_Owner;
  std::unique_ptr<MTabSet> m_Tabs;
  Recorder m_Recorder;
  int m_MinimalWidth = 0;
};

// ---- Geometry ------------------------------------------------------------------------------

TEST_F(TabSets, FittedTabsShareTheSpareWidthFromTheLeftAndNeedTheirNaturalWidth) {
  // The natural widths are 34, 44 and 54, together 132.
  MTabSet& tabs = Build({"a", "bb", "ccc"});
  ASSERT_EQ(tabs.GetTab(0)->m_Width, 10);
  ASSERT_EQ(tabs.GetTab(2)->m_Width, 30);
  EXPECT_EQ(m_MinimalWidth, 132);
  // The right edge is 199, so 67 is left to spread: 67 / 3 = 22 for the first tab, 45 / 2 = 22 for
  // the second and the remaining 23 for the last. That puts the edges at 56, 122 and 199. In a
  // fitted row a tab's right edge is also the next one's left edge.
  const Rect expected[3] = {{0, 0, 56, kHeight - 1}, {56, 0, 122, kHeight - 1}, {122, 0, 199, kHeight - 1}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs.GetButtonRect(i), expected[i]) << "tab " << i;

  // Too little width: the tabs shrink the same way, the last one giving most.
  tabs.m_ClientRect = Rect(0, 0, 119, kHeight - 1);
  // Here 119 - 132 = -13 is spread by the same division: -13 / 3 = -4, -9 / 2 = -4, then -5, which
  // gives widths of 30, 40 and 49.
  EXPECT_EQ(tabs.GetButtonRect(0), Rect(0, 0, 30, kHeight - 1));   // share -4
  EXPECT_EQ(tabs.GetButtonRect(1), Rect(30, 0, 70, kHeight - 1));  // share -4
  EXPECT_EQ(tabs.GetButtonRect(2), Rect(70, 0, 119, kHeight - 1));  // share -5

  m_Style.overlap = 4;
  tabs.m_ClientRect = Rect(0, 0, 199, kHeight - 1);
  int w = 0, h = 0;
  tabs.GetMinimalClientAreaSize(w, h);
  // Three tabs have two joints, so an overlap of 4 saves 8 and the row needs 124.
  EXPECT_EQ(w, 132 - 2 * 4) << "neighbours overlap";
  EXPECT_EQ(tabs.GetButtonRect(1).left, tabs.GetButtonRect(0).right - 4);
  EXPECT_EQ(tabs.GetButtonRect(2).left, tabs.GetButtonRect(1).right - 4);
}

TEST_F(TabSets, EqualWidthsAndVerticalRowsDivideTheClientArea) {
  MTabSet& tabs = Build({"a", "bb", "ccc"});
  tabs.m_Options |= MTabSet::kEqualWidths;
  // Equal widths ignore the captions: 199 / 3 gives 66 for the first two tabs, and the last one
  // takes the remaining 67 to reach the right edge.
  const Rect equal[3] = {{0, 0, 66, kHeight - 1}, {66, 0, 132, kHeight - 1}, {132, 0, 199, kHeight - 1}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs.GetButtonRect(i), equal[i]) << "tab " << i;
  int w = 0, h = 0;
  tabs.GetMinimalClientAreaSize(w, h);
  // The widest caption, 30, plus both sides makes 54, and three of those make 162.
  EXPECT_EQ(w, 3 * (24 + 30)) << "every tab as wide as the widest";

  tabs.m_Options = MTabSet::kFitAll | MTabSet::kVertical;
  // In a vertical row the client's 60 pixel rows are divided instead, 20 to a tab, while every tab
  // spans the full width.
  tabs.m_ClientRect = Rect(0, 0, 199, 59);
  const Rect stacked[3] = {{0, 0, 199, 20}, {0, 20, 199, 40}, {0, 40, 199, 60}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs.GetButtonRect(i), stacked[i]) << "tab " << i;
}

TEST_F(TabSets, WithADisplayOrderAPressedTabIsDraggedToAnotherPlace) {
  MTabSet& tabs = Build({"a", "bb", "ccc"});
  // The order list belongs to the test and the tab set works on it through a pointer, so a drag
  // shows up directly in this list.
  MStaticList<int> order;
  for (int i : {0, 1, 2}) order.Add(i);
  tabs.m_DisplayOrder = &order;
  std::vector<Point> moves;
  struct MoveRecorder : MEventTarget {
    void OnMoved(MOnItemParams<MVector2DT<int>>& params) { moves->push_back(params.m_Item); }
    std::vector<Point>* moves;
  } recorder;
  recorder.moves = &moves;
  tabs.m_OnTabMoved.Add(&recorder, &MoveRecorder::OnMoved);

  // The press starts the drag: with a display order set, the cursor over the pressed tab becomes
  // Move, where a tab that is merely hovered shows Link.
  Send(tabs, E::kButtonPress, Middle(tabs, 0));
  MCursor* cursor = nullptr;
  EXPECT_EQ(tabs.GetCursor(Middle(tabs, 0), &cursor), MStdCursor::Move);
  // x = 190 lies in the last tab's rectangle, 122 to 199, so the pressed tab jumps two places in a
  // single move.
  Send(tabs, E::kPointerMove, Point(190, 10));
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 2);
  EXPECT_EQ(order[2], 0) << "the tab moved to the end, the others shifted";
  ASSERT_EQ(moves.size(), 1u);
  // The notification holds the old and the new place, sent once for the whole jump. It arrives
  // without the event queue being run, unlike OnChange.
  EXPECT_EQ(moves[0], Point(0, 2));
  EXPECT_EQ(tabs.GetSelected(), 2) << "the moved tab stays selected";
  // GetTab counts by place in the row, so after the drag place 2 holds the tab captioned "a".
  EXPECT_EQ(Utf8(tabs.GetTab(2)->m_Content.GetText()), "a");
  Send(tabs, E::kButtonRelease, Point(190, 10));
  Send(tabs, E::kPointerMove, Point(5, 10));
  EXPECT_EQ(order[0], 1) << "no drag after the release";
  // The list is local to this test while the tab set lives until TearDown, so the pointer is
  // cleared before the list goes away.
  tabs.m_DisplayOrder = nullptr;
}

TEST_F(TabSets, AScrolledRowKeepsNaturalWidthsAndScrollsToTheSelectedTab) {
  MTabSet& tabs = Build({"aaaa", "bbbb", "cccc", "dddd"}, false, 100);
  // A scrolled row has to show just one tab at a time, so its minimal width is that of the widest
  // tab, 64, and not the sum of 256.
  EXPECT_EQ(m_MinimalWidth, 24 + 40) << "as wide as the widest tab";
  EXPECT_EQ(tabs.GetButtonRect(0), Rect(0, 0, 63, kHeight - 1));
  // Scrolled tabs lie side by side without a shared edge: one ends at 63 and the next starts at
  // 64.
  EXPECT_EQ(tabs.GetButtonRect(1), Rect(64, 0, 127, kHeight - 1));
  tabs.SetSelected(MTypeStorage<int, int>(2), 0);
  // Tab 2 covers 128 to 191 in the unscrolled row and the client ends at 99, so 191 - 99 = 92 is
  // the smallest offset that shows it whole.
  EXPECT_EQ(tabs.m_ScrollOffset, 92) << "tab 2 ends at the client's right edge";
  EXPECT_EQ(tabs.GetButtonRect(2).right, 99);
  tabs.SetSelected(MTypeStorage<int, int>(0), 0);
  // Selecting a tab that is hidden on the left scrolls back until its left edge meets the
  // client's.
  EXPECT_EQ(tabs.m_ScrollOffset, 0);
  EXPECT_TRUE(tabs.m_LeftButton->HasControlFlag(MControlFlag::kVisible));
  EXPECT_FALSE(tabs.m_LeftButton->IsEnabled()) << "nothing hidden on the left";
  EXPECT_TRUE(tabs.m_RightButton->IsEnabled());

  // The scroll buttons bring the next hidden tab in and go back again.
  tabs.m_RightButton->Click();
  MEventProcessor::Global.ExecuteEvents();
  // At offset 0 tab 1 (64 to 127) is already partly in view, so the next hidden tab is tab 2. From
  // offset 92 the tab hidden on the left is tab 0, and the left button goes back to 0.
  EXPECT_EQ(tabs.m_ScrollOffset, 92) << "tab 2 shows at the right edge";
  EXPECT_TRUE(tabs.m_LeftButton->IsEnabled());
  tabs.m_LeftButton->Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(tabs.m_ScrollOffset, 0);
  EXPECT_EQ(tabs.GetSelected(), 0) << "scrolling does not select";
}

TEST_F(TabSets, WithPopUpTabsCommandClickShowsAndHidesThePageAsAWindow) {
  MTabSet& tabs = Build({"a", "bb"});
  tabs.m_Options |= MTabSet::kPopupTabs;
  // The page is created as a child of the owner window, not of the tab set, and the tab merely
  // points at it.
  auto* page = new MControl(*m_Owner, Str("Page"));
  page->m_Size = Point(50, 50);
  tabs.GetTab(1)->m_Page = page;
  EXPECT_EQ(Send(tabs, E::kButtonPress, Middle(tabs, 1), 0, E::kCommandKey), 1);
  // While the page is shown as a window the tab's m_PopupWindow refers to it; the second
  // Command-click empties that reference and gives the page its old parent again.
  EXPECT_EQ(tabs.GetTab(1)->m_PopupWindow.GetControl(), page);
  EXPECT_TRUE(page->IsTopLevel());
  EXPECT_EQ(tabs.GetSelected(), 0) << "a page window does not select";
  EXPECT_EQ(Changes(), 0);
  Send(tabs, E::kButtonPress, Middle(tabs, 1), 0, E::kCommandKey);
  EXPECT_EQ(tabs.GetTab(1)->m_PopupWindow.GetControl(), nullptr);
  EXPECT_EQ(page->GetParent(), m_Owner.get()) << "back in its place";

  // Without the option the page stays where it is.
  tabs.m_Options &= ~MTabSet::kPopupTabs;
  Send(tabs, E::kButtonPress, Middle(tabs, 1), 0, E::kCommandKey);
  EXPECT_EQ(tabs.GetTab(1)->m_PopupWindow.GetControl(), nullptr);
  EXPECT_EQ(page->GetParent(), m_Owner.get());
}

// ---- Keys, state ---------------------------------------------------------------------------

TEST_F(TabSets, ArrowKeysSelectTheNeighbourAndAreTakenAtTheEnds) {
  MTabSet& tabs = Build({"a", "bb", "ccc"});
  EXPECT_EQ(Send(tabs, E::kKeyDown, Point(), kRight), 1);
  EXPECT_EQ(tabs.GetSelected(), 1);
  // The counter is read directly here, because Changes() would run the queue and hide that the
  // notification was still waiting.
  EXPECT_EQ(m_Recorder.changes, 0) << "OnChange is queued";
  EXPECT_EQ(Changes(), 1);
  Send(tabs, E::kKeyDown, Point(), kRight);
  // The key is answered with 1 although the selection cannot move, and no change is announced:
  // three presses to the right add two changes.
  EXPECT_EQ(Send(tabs, E::kKeyDown, Point(), kRight), 1) << "taken at the last tab";
  EXPECT_EQ(tabs.GetSelected(), 2);
  EXPECT_EQ(Changes(), 2);
  Send(tabs, E::kKeyDown, Point(), kLeft);
  Send(tabs, E::kKeyDown, Point(), kLeft);
  EXPECT_EQ(Send(tabs, E::kKeyDown, Point(), kLeft), 1) << "taken at the first tab";
  EXPECT_EQ(tabs.GetSelected(), 0);
  EXPECT_EQ(Changes(), 4);
  // Releasing an arrow key is taken too, but moves nothing.
  EXPECT_EQ(Send(tabs, E::kKeyUp, Point(), kLeft), 1);
  EXPECT_EQ(Send(tabs, E::kKeyUp, Point(), kRight), 1);
  EXPECT_EQ(Changes(), 4);
}

TEST_F(TabSets, TheSavedSelectionIsHeldToTheTabsAndLoadsWithoutOnChange) {
  MTabSet& tabs = Build({"a", "bb", "ccc"});
  MXmlItem state{Str("state")};
  // 99 is far past the three tabs, so loading brings it down to the last valid index, 2. The
  // clamped value is also what is saved again.
  state.SetAttribute(MStringAndHashT<24>{Str("selected")}, MVariant(static_cast<int32_t>(99)));
  tabs.LoadState(state);
  EXPECT_EQ(tabs.GetSelected(), 2);
  EXPECT_EQ(Changes(), 0);

  MXmlItem saved{Str("state")};
  EXPECT_TRUE(tabs.SaveState(saved));
  // HasAttribute also makes the attribute it finds the current one, which the GetAttribute call
  // without a name then reads, so the two must stay in this order.
  ASSERT_TRUE(saved.HasAttribute(MStringAndHashT<24>{Str("selected")}));
  EXPECT_EQ(saved.GetAttribute().GetInt32(), 2);

  // An outside int is bound to and written through.
  int outside = 1;
  // Built from a pointer, the storage refers to the caller's variable instead of holding a value.
  // The selection is read from it at once, and the left arrow writes 0 back into it.
  tabs.SetSelected(MTypeStorage<int, int>(&outside), 0);
  EXPECT_EQ(tabs.GetSelected(), 1);
  Send(tabs, E::kKeyDown, Point(), kLeft);
  EXPECT_EQ(outside, 0);
}

TEST_F(TabSets, ALeftPressSelectsTheTabUnderTheMouseAndPagesFollowTheSelection) {
  MTabSet& tabs = Build({"a", "bb"});
  auto* first = new MControl(*m_Owner, Str("First"));
  auto* second = new MControl(*m_Owner, Str("Second"));
  tabs.GetTab(0)->m_Page = first;
  tabs.GetTab(1)->m_Page = second;
  // Selection happens on the press, not on the release. The pages are already switched when the
  // event returns, while OnChange still waits in the queue.
  EXPECT_EQ(Send(tabs, E::kButtonPress, Middle(tabs, 1)), 1);
  EXPECT_EQ(tabs.GetSelected(), 1);
  EXPECT_EQ(tabs.m_PressedIndex, 1);
  EXPECT_TRUE(second->HasControlFlag(MControlFlag::kVisible));
  EXPECT_FALSE(first->HasControlFlag(MControlFlag::kVisible));
  EXPECT_EQ(Changes(), 1);
  Send(tabs, E::kButtonRelease, Middle(tabs, 1));
  // The pressed index lasts from press to release, and -1 stands for no pressed tab.
  EXPECT_EQ(tabs.m_PressedIndex, -1);
  Send(tabs, E::kPointerMove, Middle(tabs, 0));
  EXPECT_EQ(tabs.m_HoverIndex, 0);
  MCursor* cursor = nullptr;
  // Without a display order there is nothing to drag, so a hovered tab shows the Link cursor.
  EXPECT_EQ(tabs.GetCursor(Middle(tabs, 0), &cursor), MStdCursor::Link);
}

// ---- Context menu, enable flags --------------------------------------------------------------

TEST_F(TabSets, ARightReleaseOnAScrolledRowOffersEveryTabAndTheChoiceSelectsIt) {
  MTabSet& tabs = Build({"a", "bb", "ccc"}, false);
  // The button going down is taken, but the menu is looked for after the release.
  EXPECT_EQ(Send(tabs, E::kRightButtonDown, Middle(tabs, 0)), 1);
  EXPECT_EQ(Send(tabs, E::kRightButtonUp, Middle(tabs, 0)), 1);
  MMenu* menu = tabs.GetContextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsWindowVisible());
  ASSERT_EQ(menu->GetItemCount(), 3);
  // The item IDs are the tab indices, which is how the chosen item leads back to a tab.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(menu->GetMenuItem(i).m_ID, i);
  EXPECT_EQ(Utf8(menu->GetMenuItem(2).m_Text), "ccc");
  menu->SetSelected(MTypeStorage<int, int>(2), false);
  // Executing the item stands in for the user's click; the queue is run before the selection is
  // checked.
  menu->ExecuteSelected();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(tabs.GetSelected(), 2);
  EXPECT_EQ(Changes(), 1);

  // A cancelled menu changes nothing.
  Send(tabs, E::kRightButtonUp, Middle(tabs, 0));
  tabs.GetContextMenu()->EndModal(MModalValue::Cancel);
  EXPECT_EQ(tabs.GetSelected(), 2);
  // Changes() is a running total, so 1 still means the earlier choice alone.
  EXPECT_EQ(Changes(), 1);
}

TEST_F(TabSets, ADoubleClickTogglesATabsEnableFlagWithoutSelectingIt) {
  MTabSet& tabs = Build({"a", "bb", "ccc"});
  // The tab gets a pointer to this flag, and a double click flips the caller's own variable.
  char enabled = 1;
  tabs.GetTab(1)->m_EnableFlag = &enabled;
  tabs.m_OnTabEnable.Add(&m_Recorder, &Recorder::OnTabEnable);
  tabs.GetTab(1)->m_OnEnable.Add(&m_Recorder, &Recorder::OnEnable);
  EXPECT_EQ(Send(tabs, E::kLeftDoubleClick, Middle(tabs, 1)), 1);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(m_Recorder.enabled, std::vector<int>{1}) << "fired at once";
  // The tab's own event names the tab set as sender, while the tab set's event gives the tab's
  // index. Both have arrived before the queue is run.
  EXPECT_EQ(m_Recorder.enableSenders, std::vector<void*>{&tabs});
  EXPECT_EQ(tabs.GetSelected(), 0);
  EXPECT_EQ(Changes(), 0);
  Send(tabs, E::kLeftDoubleClick, Middle(tabs, 1));
  EXPECT_EQ(enabled, 1);

  // Without an enable flag a double click is a press.
  Send(tabs, E::kLeftDoubleClick, Middle(tabs, 2));
  // Tab 2 has no flag, so the double click selects it like a single press.
  EXPECT_EQ(tabs.GetSelected(), 2);
  EXPECT_EQ(Changes(), 1);

  // The flag's tab shows an enable button bound to it.
  tabs.ActualiseSubControls();
  ASSERT_NE(tabs.GetTab(1)->m_EnableButton, nullptr);
  // The button is bound to the same variable as the tab, so there is one state and nothing to keep
  // in step. A tab without a flag gets no button.
  EXPECT_EQ(tabs.GetTab(1)->m_EnableButton->m_Switched.GetPointer(), &enabled);
  EXPECT_EQ(tabs.GetTab(0)->m_EnableButton, nullptr);
}

// ---- Painting ------------------------------------------------------------------------------

TEST_F(TabSets, TheSelectedTabIsPaintedLast) {
  MTabSet& tabs = Build({"a", "bb", "ccc"});
  // The middle tab is selected, so the painting order 0, 2, 1 differs from the order in the row.
  // Neighbours share an edge and may overlap, so the tab painted last lies on top.
  tabs.SetSelected(MTypeStorage<int, int>(1), 0);
  ClipDrawer drawer;
  tabs.Paint(drawer);
  ASSERT_EQ(m_Style.painted.size(), 3u);
  EXPECT_EQ(m_Style.painted[0].rect, Rect(0, 0, 56, kHeight - 1));
  EXPECT_FALSE(m_Style.painted[0].selected);
  EXPECT_EQ(m_Style.painted[1].rect, Rect(122, 0, 199, kHeight - 1));
  EXPECT_EQ(m_Style.painted[2].rect, Rect(56, 0, 122, kHeight - 1));
  EXPECT_TRUE(m_Style.painted[2].selected);

  // Tabs outside the drawer's clip are left out, the others cut to it.
  m_Style.painted.clear();
  // With the clip ending at 100, tab 2, which starts at 122, is skipped, and the selected tab 1 is
  // cut from 56 to 122 down to 56 to 100.
  drawer.clip = Rect(0, 0, 100, kHeight - 1);
  tabs.Paint(drawer);
  ASSERT_EQ(m_Style.painted.size(), 2u);
  EXPECT_EQ(m_Style.painted[1].rect, Rect(56, 0, 100, kHeight - 1));
  EXPECT_EQ(drawer.clip, Rect(0, 0, 100, kHeight - 1)) << "the clip is given back";
}

// ---- Definitions and help ------------------------------------------------------------------

TEST_F(TabSets, ADefinitionFitsAllTabsUnlessToldAndTheFittedRowDoesNotResize) {
  // Builds the definition of a two-tab set; a null argument leaves the attribute out altogether,
  // which is the case that tests the default.
  const auto definition = [](const char* fit) {
    MXmlItem tabset{Str("tabset")};
    if (fit) tabset.SetAttribute(MStringAndHashT<24>{Str("fitallbuttons")}, MVariant(Str(fit)));
    MXmlItem* items = tabset.GetSubItem(Str("items"));
    for (const char* text : {"One", "Two"}) {
      auto* item = new MXmlItem(Str("item"), items);
      item->SetAttribute(MStringAndHashT<24>{Str("text")}, MVariant(Str(text)));
    }
    return tabset;
  };
  for (const char* fit : {static_cast<const char*>(nullptr), "1", "0"}) {
    MXmlItem window{Str("window")};
    // The parent item is handed a copy made with new, because the lambda returns its item by
    // value.
    window.AppendSubItem(new MXmlItem(definition(fit)));
    const int before = m_Owner->GetChildCount();
    MControlXmlLoader::Global().CreateChildren(*m_Owner, window, 0);
    ASSERT_EQ(m_Owner->GetChildCount(), before + 1);
    // The loaded control is the newest child, so its index is the former child count. Holding it
    // in a unique_ptr removes it at the end of each round.
    std::unique_ptr<MControl> loaded(m_Owner->GetChild(before));
    auto* tabs = dynamic_cast<MTabSet*>(loaded.get());
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetCount(), 2);
    EXPECT_EQ(Utf8(tabs->GetTab(1)->m_Content.GetText()), "Two");
    // A missing attribute counts as "1".
    const bool fitted = !fit || fit[0] == '1';
    EXPECT_EQ(tabs->HasOption(MTabSet::kFitAll), fitted) << (fit ? fit : "none");
    // A fitted row reports 0, no resizing, and a scrolled row 3. The scroll buttons likewise show
    // for the scrolled row alone.
    EXPECT_EQ(tabs->DetectResizability(), fitted ? 0 : 3);
    tabs->ActualiseSubControls();
    EXPECT_EQ(tabs->m_LeftButton->HasControlFlag(MControlFlag::kVisible), !fitted);
    EXPECT_EQ(tabs->m_RightButton->HasControlFlag(MControlFlag::kVisible), !fitted);
  }
}

TEST_F(TabSets, TheHelpNamesTheTabSetWithFourLines) {
  MTabSet& tabs = Build({"a"});
  MXmlItem help{Str("help")};
  tabs.GetHelpInfo(help);
  ASSERT_TRUE(help.HasAttribute(MStringAndHashT<24>{MControl::HelpInfoControlName}));
  EXPECT_EQ(Utf8(help.GetAttribute().GetString()), "Tab-set");
  ASSERT_TRUE(help.HasAttribute(MStringAndHashT<24>{MControl::HelpInfoControlAttribute}));
  // rfind with position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(Utf8(help.GetAttribute().GetString()).rfind("Tab-set is typically used wherever", 0), 0u);
  std::vector<std::string> lines;
  // The help item may have other children, so only those named "controlitem" are counted as lines.
  for (MXmlItem* child = help.GetFirstSubItem(); child; child = child->m_Next)
    if (Utf8(child->m_Name) == "controlitem") lines.push_back(Utf8(child->m_Value.GetString()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "<control>Left mouse button</control> selects a tab.");
  EXPECT_EQ(lines[2], "<control>Left and Right arrows</control> select the neighbouring tab.");
  EXPECT_TRUE(tabs.HasHelpInfo());
}

}  // namespace
