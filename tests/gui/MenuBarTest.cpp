// The menu bar on the headless window system: entries opening their menus below the bar,
// switching menus while open, keys, choices and cancels reported through the bar, entries
// without menu as buttons, geometry and painting order, entries from a definition, and
// menus deleted elsewhere.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/lists/MMenu.h"
#include "gui/lists/MMenuBar.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/StringTestSupport.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MPlainStyle.h"
#include "support/FixedFont.h"

namespace {

using Point = MVector2DT<int>;
using Rect = MRectT<int>;
using E = MSystemEventParams;
using Bar = MMenuBarT<MMenu>;

constexpr int kEnter = 13, kEscape = 27, kLeft = 28, kRight = 29;
// Serves both as the bar's height and as the distance from the owner's top to an opened menu.
// Rectangles here include their last pixel, so a bar of this height spans rows 0 to 19, hence the
// kBarHeight - 1 in the expectations.
constexpr int kBarHeight = 20;

// Keeps the clip rectangle it is given.
struct ClipDrawer : MDrawer {
  // Returns the rectangle set last, so code that saves the clip, narrows it and puts it back works
  // as on a real drawer. The clip starts at 0, 0, 999, 999, the value the geometry test expects to
  // find again after painting.
  MRectT<int> GetClipRect() const override { return clip; }
  void SetClipRect(const MRectT<int>& rect) override {
    clip = rect;
    clips.push_back(rect);
  }
  MRectT<int> clip{0, 0, 999, 999};
  // Holds each rectangle in the order it was set, restores included, while clip holds just the
  // latest one.
  std::vector<MRectT<int>> clips;
};

struct PaintedEntry {
  Rect rect;
  bool selected;
  bool enabled;
};

// Texts 7 pixels per character in lines of 12, entry sides L and R of 4, overlap settable;
// records the entry backgrounds it paints.
struct BarStyle : MPlainStyle {
  // The same font serves every control and state, so menus measure their text as the bar does. The
  // pointer leads into this object, which therefore has to outlive the controls using it.
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  int GetMetrics(MStyleMetrics::Enum metric) override {
    if (metric == MStyleMetrics::MenuBarLeftSize || metric == MStyleMetrics::MenuBarRightSize) return 4;
    // Read from a field so that a test can change it. Entry positions computed earlier do not
    // follow by themselves; call Place again after a change.
    if (metric == MStyleMetrics::MenuBarOverlapSize) return overlap;
    if (metric == MStyleMetrics::DefaultListBoxItemHeight) return 16;
    return 0;
  }
  void PaintMenuBarItem(MControl&, MDrawer&, MRectT<int> rect, char selected, char enabled) override {
    // Nothing is drawn. The position in the vector is the painting order, which is how a test sees
    // which entry came last.
    painted.push_back({rect, selected != 0, enabled != 0});
  }
  FixedFont font;
  int overlap = 0;
  std::vector<PaintedEntry> painted;
};

// Keeps what OnMenu and click handlers received.
struct Recorder : MEventTarget {
  void OnMenu(MOnMenuParams& params) { menus.push_back(params); }
  // Keeps just the sender's address, enough to compare with the address of an entry; it is never
  // dereferenced.
  void OnClick(MOnNotifyParams& params) { clicks.push_back(params.m_Sender); }
  std::vector<MOnMenuParams> menus;
  std::vector<void*> clicks;
};

MStringT<60> Str(const std::string& text) {
  MStringT<60> s;
  s.SetText8(text.data(), static_cast<int>(text.size()));
  return s;
}

class MenuBars : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because MWindows::Instance is used further down; TearDown gives the reference
    // back as its last step.
    MWindows::AddReference();
    // The previous main loop is kept so that TearDown can put it back, as the setting is global
    // and would otherwise point to a destroyed fixture member.
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    // The screen is set before Initialize hands the window system over. At 1920 x 1080 it leaves
    // ample room for menus below the owner, which starts at 100, 100.
    m_System.SetScreens({screen});
    m_System.SetModalPassCap(50);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("MenuBarTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Owner = std::make_unique<MWindow>(&m_Module.GetRootControl(), MStringT<60>("Owner"));
    m_Owner->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Owner->MakeWindow(nullptr, MStringT<60>("Owner"), 0, {100, 100}, {600, 300}, 0);
    m_Owner->Show();
  }
  void TearDown() override {
    // The controls are destroyed here by hand, since fixture members die only after TearDown, when
    // MWindows has already been finished and released. The bar goes before the window it was
    // created on.
    m_Bar.reset();
    while (m_System.GetServer().HandleNextEvent()) {
    }
    // The event queue is global, so whatever a test left in it is run now, while the recorder and
    // the owner still exist, and cannot spill into the next test.
    MEventProcessor::Global.ExecuteEvents();
    m_Owner.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  // A bar at the owner's top-left, 300 x 20, with a text entry per caption; captions
  // starting with '-' get no menu, the others a menu with rows "One" (1) ... and id 5.
  Bar& Build(const std::vector<std::string>& captions) {
    m_Bar = std::make_unique<Bar>(*m_Owner, MStringT<60>("Bar"));
    for (const std::string& caption : captions) {
      MMenu* menu = nullptr;
      if (caption[0] != '-') {
        menu = new MMenu(*m_Bar, Str(caption));
        menu->AddItem(Str("One"), 1);
        menu->AddItem(Str("Five"), 5);
      }
      // The first flag hands the menu to the entry, which is why nothing here deletes it; the last
      // test passes false for a menu it keeps.
      m_Bar->AddItem(new Bar::Item(MContent(Str(caption), MSet<char>{}), menu, true, true));
    }
    Place(*m_Bar);
    m_Bar->m_OnMenu.Add(&m_Recorder, &Recorder::OnMenu);
    return *m_Bar;
  }
  // Stands in for a layout pass by writing the geometry directly. It has to run after the entries
  // are added, and again after adding more or changing the overlap, because ComputeItemSizes works
  // on the entries present at that moment.
  static void Place(Bar& bar) {
    bar.m_Size = Point(300, kBarHeight);
    bar.m_TotalPosition = Point(0, 0);
    bar.m_ClientRect = Rect(0, 0, 299, kBarHeight - 1);
    bar.ComputeItemSizes(kBarHeight);
  }
  // Calls the bar's Event directly, without going through the window system or the owner window,
  // and returns its answer. Position and key are both filled in whatever the kind, with zeros by
  // default.
  static int Send(MControl& control, int kind, Point at = Point(0, 0), int key = 0) {
    E params;
    params.m_Control = &control;
    params.m_Kind = kind;
    params.m_X = at.x;
    params.m_Y = at.y;
    params.m_KeyCode = key;
    return control.Event(params);
  }
  // The middle of entry index.
  static Point At(Bar& bar, int index) { return Point((bar.GetItemLeft(index) + bar.GetItemRight(index)) / 2, 10); }
  MMenu* MenuOf(int index) { return m_Bar->GetItem(index).m_Menu; }
  // Also false for an entry without a menu, so a false result alone does not prove that a menu was
  // closed.
  bool Shown(int index) { return MenuOf(index) && MenuOf(index)->IsWindowVisible(); }
  // Goes through EventDispatcher of the menu's own window, unlike Send, as an open menu takes its
  // keys itself.
  static int Key(MControl& window, int code) {
    E params;
    params.m_Control = &window;
    params.m_Kind = E::kKeyDown;
    params.m_KeyCode = code;
    return window.EventDispatcher(params);
  }

  // Members are destroyed from the bottom up, so the loop, window system and style declared first
  // outlive the module, window and bar that use them.
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  BarStyle m_Style;
  MWindowsModule m_Module;
  std::unique_ptr<MWindow> m_Owner;
  std::unique_ptr<Bar> m_Bar;
  Recorder m_Recorder;
};

TEST_F(MenuBars, AClickOpensTheMenuBelowTheEntryAndASecondClickClosesIt) {
  Bar& bar = Build({"File", "Edit", "View"});
  EXPECT_EQ(bar.m_ControlType, MControlType::MenuBar);
  Send(bar, E::kButtonPress, At(bar, 1));
  EXPECT_TRUE(bar.AreMenusOpen());
  EXPECT_EQ(bar.GetSelected(), 1);
  ASSERT_TRUE(Shown(1));
  const Rect placed = m_System.GetPositionAndSize(*MenuOf(1));
  const Rect window = m_System.GetPositionAndSize(*m_Owner);
  // With the owner at 100, 100 the menu's top has to be 100 + 20 = 120, and its left edge that of
  // the entry, not of the bar.
  EXPECT_EQ(Point(placed.left, placed.top), Point(window.left + bar.GetItemLeft(1), window.top + kBarHeight));

  Send(bar, E::kPointerMove, At(bar, 2));
  EXPECT_FALSE(Shown(1)) << "moving on while open switches menus";
  EXPECT_TRUE(Shown(2));
  EXPECT_EQ(m_System.GetPositionAndSize(*MenuOf(2)).left, window.left + bar.GetItemLeft(2));

  Send(bar, E::kButtonPress, At(bar, 2));
  EXPECT_FALSE(bar.AreMenusOpen());
  EXPECT_FALSE(Shown(2));
  EXPECT_EQ(bar.GetSelected(), 2) << "the highlight stays";
  Send(bar, E::kPointerMove, At(bar, 0));
  EXPECT_EQ(bar.GetSelected(), 0);
  EXPECT_FALSE(Shown(0)) << "with menus closed the mouse only moves the highlight";
}

TEST_F(MenuBars, ArrowsStopAtTheEndsAndSwitchOpenMenus) {
  Bar& bar = Build({"File", "Edit"});
  // Gaining focus selects the first entry without opening its menu; Enter is what opens it.
  Send(bar, E::kFocusGained);
  EXPECT_EQ(bar.GetSelected(), 0);
  Send(bar, E::kKeyDown, Point(), kEnter);
  EXPECT_TRUE(Shown(0));
  Send(bar, E::kKeyDown, Point(), kLeft);
  EXPECT_EQ(bar.GetSelected(), 0) << "Left on the first keeps it";
  EXPECT_TRUE(Shown(0));
  Send(bar, E::kKeyDown, Point(), kRight);
  EXPECT_EQ(bar.GetSelected(), 1);
  EXPECT_FALSE(Shown(0));
  EXPECT_TRUE(Shown(1));
  Send(bar, E::kKeyDown, Point(), kRight);
  EXPECT_EQ(bar.GetSelected(), 1) << "Right on the last keeps it";
  EXPECT_TRUE(Shown(1));
  // The release of a key is answered with 1 as well, even at the last entry where the press moved
  // nothing.
  EXPECT_EQ(Send(bar, E::kKeyUp, Point(), kRight), 1);
  Send(bar, E::kFocusLost);
  EXPECT_EQ(bar.GetSelected(), -1) << "focus loss clears the highlight";
  EXPECT_FALSE(Shown(1));
}

TEST_F(MenuBars, AChoiceIsReportedWithItsMenuAndRowAndEscapeKeepsTheHighlight) {
  Bar& bar = Build({"File", "Edit"});
  Send(bar, E::kButtonPress, At(bar, 1));
  MMenu& menu = *MenuOf(1);
  ASSERT_TRUE(menu.IsWindowVisible());
  Key(menu, kEscape);
  EXPECT_FALSE(menu.IsWindowVisible());
  EXPECT_FALSE(bar.AreMenusOpen());
  EXPECT_EQ(bar.GetSelected(), 1);
  // Choices are reported through the queue, so it has to run before the check; otherwise the list
  // would be empty even if Escape had reported something.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_TRUE(m_Recorder.menus.empty());

  Send(bar, E::kButtonPress, At(bar, 1));
  ASSERT_TRUE(menu.IsWindowVisible());
  // The value is a row index, not an id: 1 picks the second row, "Five", whose id is 5. Read as an
  // id it would pick "One".
  menu.SetSelected(MTypeStorage<int, int>(1), false);
  Key(menu, kEnter);
  EXPECT_FALSE(menu.IsWindowVisible());
  // A choice clears the highlight, whereas Escape above left it on entry 1.
  EXPECT_EQ(bar.GetSelected(), -1);
  EXPECT_TRUE(m_Recorder.menus.empty()) << "reported from the queue, not at once";
  MEventProcessor::Global.ExecuteEvents();
  ASSERT_EQ(m_Recorder.menus.size(), 1u);
  EXPECT_EQ(m_Recorder.menus[0].m_Sender, &bar);
  EXPECT_EQ(m_Recorder.menus[0].m_Menu, &menu);
  EXPECT_EQ(m_Recorder.menus[0].m_Item, &menu.GetMenuItem(1));
  EXPECT_EQ(menu.GetMenuItem(1).m_ID, 5);
}

TEST_F(MenuBars, AnEntryWithoutMenuIsAButtonUnlessDisabled) {
  Bar& bar = Build({"File", "-Help", "-Off"});
  bar.GetItem(1).m_OnClick.Add(&m_Recorder, &Recorder::OnClick);
  bar.GetItem(2).m_OnClick.Add(&m_Recorder, &Recorder::OnClick);
  bar.GetItem(2).SetEnabled(false);
  Send(bar, E::kPointerMove, At(bar, 1));
  EXPECT_EQ(bar.GetSelected(), 1);
  Send(bar, E::kButtonPress, At(bar, 1));
  EXPECT_EQ(bar.GetSelected(), -1);
  EXPECT_FALSE(bar.AreMenusOpen());
  Send(bar, E::kButtonPress, At(bar, 2));
  EXPECT_FALSE(bar.AreMenusOpen()) << "a disabled entry takes no press";
  MEventProcessor::Global.ExecuteEvents();
  // Both entries have the same handler attached, so a single click from entry 1 also proves that
  // the disabled one sent none.
  EXPECT_EQ(m_Recorder.clicks, (std::vector<void*>{&bar.GetItem(1)}));
  // One press on a button entry is reported twice: through the entry's own m_OnClick and through
  // the bar's m_OnMenu, there with a null menu.
  ASSERT_EQ(m_Recorder.menus.size(), 1u);
  EXPECT_EQ(m_Recorder.menus[0].m_Menu, nullptr);
  EXPECT_EQ(m_Recorder.menus[0].m_Item, &bar.GetItem(1));

  MCursor* cursor = nullptr;
  EXPECT_EQ(bar.GetCursor(At(bar, 1), &cursor), MStdCursor::Link);
  EXPECT_NE(bar.GetCursor(At(bar, 2), &cursor), MStdCursor::Link);
}

TEST_F(MenuBars, GeometryAddsTheSidesTakesOffOverlapsAndPaintsTheHighlightLast) {
  m_Bar = std::make_unique<Bar>(*m_Owner, MStringT<60>("Bar"));
  int width = 5, height = 5;
  m_Bar->GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(Point(width, height), Point(0, 0)) << "no entries";
  MAlphaMask narrow(Point(30, 10)), wide(Point(40, 14));
  m_Bar->AddItem(new Bar::Item(MContent(narrow, MStdColor::Shape), nullptr, true, true));
  m_Bar->AddItem(new Bar::Item(MContent(wide, MStdColor::Shape), nullptr, true, true));
  Place(*m_Bar);
  height = 0;
  m_Bar->GetMinimalClientAreaSize(width, height);
  // Widths add up, 38 + 48 = 86, while the height is that of the tallest entry, 14, without any
  // side added.
  EXPECT_EQ(Point(width, height), Point(86, 14));
  // Entry 0 covers pixels 0 to 37 and entry 1 pixels 38 to 85, so 86 is the first position past
  // the end.
  EXPECT_EQ(m_Bar->GetItemAtPos(37, 5), 0);
  EXPECT_EQ(m_Bar->GetItemAtPos(38, 5), 1);
  EXPECT_EQ(m_Bar->GetItemAtPos(86, 5), -1);

  m_Style.overlap = 6;
  m_Bar->AddItem(new Bar::Item(MContent(narrow, MStdColor::Shape), nullptr, true, true));
  Place(*m_Bar);
  m_Bar->GetMinimalClientAreaSize(width, height);
  // Three entries overlap at two joints: 38 + 48 + 38 = 124, less 2 * 6, gives 112.
  EXPECT_EQ(width, 38 + 48 + 38 - 2 * 6);
  m_Bar->m_Selected = 1;
  m_Style.painted.clear();
  ClipDrawer drawer;
  m_Bar->Paint(drawer);
  ASSERT_EQ(m_Style.painted.size(), 3u);
  ASSERT_GE(drawer.clips.size(), 2u);
  EXPECT_EQ(drawer.clips[0], Rect(0, 0, 37, kBarHeight - 1)) << "each entry is clipped to its background";
  EXPECT_EQ(drawer.clip, Rect(0, 0, 999, 999)) << "and the clip restored";
  EXPECT_EQ(m_Style.painted[0].rect, Rect(0, 0, 37, kBarHeight - 1));
  // This is the third entry, painted second. Entry 1 starts at 38 - 6 = 32 and entry 2 at 32 + 48
  // - 6 = 74, so it ends at 111.
  EXPECT_EQ(m_Style.painted[1].rect, Rect(32 + 48 - 6, 0, 32 + 48 - 6 + 37, kBarHeight - 1));
  // The middle entry overlaps both neighbours, so painting it last keeps its whole background, 32
  // to 79, on top.
  EXPECT_EQ(m_Style.painted[2].rect, Rect(32, 0, 32 + 47, kBarHeight - 1)) << "the highlighted entry comes last";
  EXPECT_TRUE(m_Style.painted[2].selected);
  EXPECT_FALSE(m_Style.painted[0].selected);
}

TEST_F(MenuBars, AReflowingTextTakesTheFullHeightAndAtLeastItsNaturalWidth) {
  m_Bar = std::make_unique<Bar>(*m_Owner, MStringT<60>("Bar"));
  m_Bar->AddItem(new Bar::Item(MContent(Str("abc def ghi"), MSet<char>{}), nullptr, true, true));
  m_Bar->AddItem(new Bar::Item(MContent(Str("abc def ghi"), MSet<char>{4}), nullptr, true, true));
  // At a height of 12 just one line fits, so this gives the unwrapped width to compare with. At 40
  // there is room for three lines of 12.
  m_Bar->ComputeItemSizes(12);
  const int natural = m_Bar->GetItem(0).m_Width;
  EXPECT_EQ(m_Bar->GetItem(0).m_Height, 12);
  m_Bar->ComputeItemSizes(40);
  EXPECT_EQ(m_Bar->GetItem(0).m_Height, 40);
  EXPECT_GE(m_Bar->GetItem(0).m_Width, natural);
  EXPECT_EQ(m_Bar->GetItem(1).m_Height, 12) << "a text kept on one line does not reflow";
}

TEST_F(MenuBars, ADefinitionGivesEntriesWithOwnedMenus) {
  MXmlItem definition{MStringT<60>("menubar")};
  // Passing a parent attaches the new item to it, so the tree is definition, file, open, and the
  // test deletes none of these items itself.
  auto* file = new MXmlItem(MStringT<60>("item"), &definition);
  file->SetAttribute(MStringAndHashT<24>{MStringT<60>("text")}, MVariant(Str("File")));
  auto* open = new MXmlItem(MStringT<60>("item"), file);
  open->SetAttribute(MStringAndHashT<24>{MStringT<60>("text")}, MVariant(Str("Open")));
  // The id is given as text and has to arrive in the menu row as the number 7.
  open->SetAttribute(MStringAndHashT<24>{MStringT<60>("id")}, MVariant(Str("7")));
  auto* help = new MXmlItem(MStringT<60>("item"), &definition);
  help->SetAttribute(MStringAndHashT<24>{MStringT<60>("text")}, MVariant(Str("Help")));
  auto bar = std::make_unique<MMenuBar>(*m_Owner, MStringT<60>());
  bar->LoadDefinition(definition);
  ASSERT_EQ(bar->GetItemCount(), 2);
  ASSERT_NE(bar->GetItem(0).m_Menu, nullptr);
  EXPECT_TRUE(bar->GetItem(0).OwnsMenu());
  EXPECT_TRUE(bar->GetItem(0).IsEnabled());
  ASSERT_EQ(bar->GetItem(0).m_Menu->GetItemCount(), 1);
  EXPECT_EQ(bar->GetItem(0).m_Menu->GetMenuItem(0).m_ID, 7);
  EXPECT_EQ(Utf8(bar->GetItem(0).m_Content.GetText()), "File");
  // An item without sub-items becomes an entry without a menu.
  EXPECT_EQ(bar->GetItem(1).m_Menu, nullptr);
  EXPECT_TRUE(bar->GetItem(1).IsEnabled());

  // The loader builds the same from the tag.
  MXmlItem window{MStringT<60>("window")};
  // A copy is appended because definition lives on the stack and must not also belong to window.
  // The copy has to carry the sub-items along, or the loaded bar would not have two entries.
  window.AppendSubItem(new MXmlItem(definition));
  const int before = m_Owner->GetChildCount();
  MControlXmlLoader::Global().CreateChildren(*m_Owner, window, 0);
  ASSERT_EQ(m_Owner->GetChildCount(), before + 1);
  // The new child is appended, so its index equals the earlier count. The pointer takes ownership
  // and deletes the loaded bar at the end of the test, before the owner goes.
  std::unique_ptr<MControl> loaded(m_Owner->GetChild(before));
  auto* fromTag = dynamic_cast<MMenuBar*>(loaded.get());
  ASSERT_NE(fromTag, nullptr);
  EXPECT_EQ(fromTag->GetItemCount(), 2);
}

TEST_F(MenuBars, AMenuDeletedElsewhereLeavesAButtonAndTheBarDeletesWhatItOwns) {
  Bar& bar = Build({"File", "Edit"});
  // Deleting the menu has to clear the pointer in its entry; otherwise the press below would use
  // freed memory and the bar would delete the menu a second time.
  delete MenuOf(0);
  EXPECT_EQ(bar.GetItem(0).m_Menu, nullptr);
  Send(bar, E::kButtonPress, At(bar, 0));
  EXPECT_FALSE(bar.AreMenusOpen()) << "the entry now acts as a button";
  MEventProcessor::Global.ExecuteEvents();
  ASSERT_EQ(m_Recorder.menus.size(), 1u);
  EXPECT_EQ(m_Recorder.menus[0].m_Item, &bar.GetItem(0));

  // A borrowed menu outlives the bar without reaching back into its entry.
  auto borrowed = std::make_unique<MMenu>(*m_Owner, Str("Borrowed"));
  bar.AddItem(new Bar::Item(MContent(Str("Tools"), MSet<char>{}), borrowed.get(), false, true));
  // The order is the point: the bar and its entries go first, then the menu, whose destructor must
  // not write to the entry that is gone. The reference bar is invalid from here on.
  m_Bar.reset();
  borrowed.reset();
}

}  // namespace
