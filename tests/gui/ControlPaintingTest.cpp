// The painting road: invalidation marks a window, the heartbeat hands the mark to the
// window system as the whole window, and a paint lets every visible control paint itself,
// parents first, through a style drawer over the window's drawer. Also the measuring drawer
// a window's renderer hands out.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "graphics/MDrawer.h"
#include "graphics/MDrawerUsingStyle.h"
#include "graphics/MFont.h"
#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "gui/core/MRenderer.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"

namespace {

using Rect = MRectT<int>;
using Size = MVector2DT<int>;
using Log = std::vector<std::string>;

std::string Name(const MControl& control) {
  // The buffer is kept in a local because the string is copied from its bytes. The length comes
  // from m_Size and not from a terminating zero.
  MBuffer bytes = control.GetID().GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The window's drawer: keeps its clip and logs every change of it.
struct RecordingDrawer : MDrawer {
  Rect GetClipRect() const override { return clip; }
  void SetClipRect(const Rect& rect) override {
    // The newest clip stays readable through GetClipRect, which is how the painted controls below
    // learn what was set for them.
    clip = rect;
    clips.push_back(rect);
  }
  Rect clip;
  std::vector<Rect> clips;
};

// A window system that paints with the recording drawer and records invalidations.
struct RecordingSystem : MWindowSystem {
  // Records the request and paints nothing: the tests call PerformPaintDispatch themselves, so
  // invalidating and painting can be checked apart from each other.
  void Invalidate(MControl& window, Rect rect) override { invalidated.push_back({&window, rect}); }
  // Every window receives the same drawer, so its list of clips is shared by the windows of a
  // test.
  MDrawer* GetDrawer(MControl&) override { return &drawer; }
  RecordingDrawer drawer;
  std::vector<std::pair<MControl*, Rect>> invalidated;
};

// A frame of 1 pixel all round; colours, fonts and shadows told per control.
struct PaintingStyle : MPlainStyle {
  void SetupControlClientArea(MControl& control, Rect& active, Rect& client) override {
    const Size size = control.GetEffectiveSize();
    active = Rect(0, 0, size.x - 1, size.y - 1);
    // The frame of one pixel moves a child by (1, 1) for each ancestor. The client area of a 120 x
    // 80 window is (1, 1, 118, 78).
    client = Rect(1, 1, size.x - 2, size.y - 2);
  }
  // Writes through a pointer that is null until the fixture's SetUp fills it, so the log has to be
  // attached before the style prepares any control.
  void PreparePainting(MControl& control) override { log->push_back("prepare " + Name(control)); }
  MColor GetColor(MStdColor::Enum color, MControl* control, MControlState::Set state) override {
    // Packs the three arguments into the colour's channels, so a single comparison shows which
    // colour, control and state were passed on. A null control gives 0 in the second channel.
    return MColor(static_cast<uint8_t>(color), control ? static_cast<uint8_t>(control->GetID().GetLength()) : 0,
                  static_cast<uint8_t>(state.GetBits()), 255);
  }
  MFont* GetFont(MStdFont::Enum font, MControl*, MControlState::Set) override {
    // Bold is the one font with an answer; any other request returns null. Getting a font for the
    // default request thus proves that the control's own choice was put in its place.
    return font == MStdFont::Bold ? &bold : nullptr;
  }
  uint8_t GetTextShadowAlpha(MControl&) override { return 90; }
  Size GetCollapsedControlSize(MControl& control) override { return Size(control.m_Size.x, 12); }
  Log* log = nullptr;
  MFont bold;
};

struct Painted : MControl {
  // Keeps a reference to the log, so the log must live longer than the control. The tests meet
  // this by deleting their windows before the fixture goes.
  Painted(MControl* parent, const char* id, Size position, Size size, Log& log)
      : MControl(parent, MStringT<60>(id)), m_Log(log) {
    m_Position = position;
    m_Size = size;
  }
  bool PaintBackground(MDrawer& drawer) override {
    // The cast is not checked at run time: it relies on painting handing over the style drawer.
    // That drawer's parent is the window's drawer, whose clip is read two lines on in window
    // coordinates.
    auto& styled = static_cast<MDrawerUsingStyle<MDrawer>&>(drawer);
    m_Log.push_back("background " + Name(*this));
    offsets.push_back(drawer.m_Offset);
    windowClips.push_back(drawer.m_Parent->GetClipRect());
    EXPECT_EQ(styled.m_Control, this);
    return true;
  }
  void Paint(MDrawer& drawer) override {
    m_Log.push_back("paint " + Name(*this));
    sizes.push_back(Size(drawer.GetWidth(), drawer.GetHeight()));
    // Sets the flag in the middle of painting, as a painter may. The inversion test checks that it
    // is gone when the paint has ended.
    if (invert) SetControlFlag(MControlFlag::kColorInversion, true);
  }
  MControlState::Set GetControlState() override { return state; }
  Log& m_Log;
  std::vector<Size> offsets, sizes;
  std::vector<Rect> windowClips;
  MControlState::Set state;
  bool invert = false;
};

class ControlPainting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The style gets its log before it becomes the default, so no control can reach it while the
    // pointer is still null.
    m_Style.log = &m_Log;
    m_Module.SetDefaultStyle(&m_Style);
    MWindows::Instance->SetWindowSystem(&m_System);
  }
  void TearDown() override { MWindows::Instance->SetWindowSystem(nullptr); }
  // Creates the control without a native window and without initialising it. The tests add the two
  // steps themselves, since the first of them checks what happens when one is left out.
  Painted* NewWindow(Size size) {
    auto* window = new Painted(&m_Module.GetRootControl(), "W", {0, 0}, size, m_Log);
    for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                     MControlFlag::kMoveToScreenCenter, MControlFlag::kAutoSaveState})
      window->SetControlFlag(flag, false);
    return window;
  }
  static void Open(MControl& window) {
    window.CreateSystemWindow(window.GetID(), 0, {0, 0}, window.m_Size, nullptr, 0);
  }
  PaintingStyle m_Style;
  MWindowsModule m_Module;
  RecordingSystem m_System;
  Log m_Log;
};

// Covers the two missing conditions separately: the first window is initialised but has no native
// window, the second has a native window but was not initialised.
TEST_F(ControlPainting, NothingIsRecordedWithoutANativeWindowOrBeforeTheFirstInitialisation) {
  Painted* window = NewWindow({120, 80});
  auto* child = new Painted(window, "Child", {5, 5}, {10, 10}, m_Log);
  window->FirstInitialize();
  child->Invalidate();
  MWindows::Instance->OnTimer();
  EXPECT_EQ(window->m_InvalidationState, 0) << "no native window";

  Painted* other = NewWindow({120, 80});
  Open(*other);
  auto* late = new Painted(other, "Late", {5, 5}, {10, 10}, m_Log);
  late->Invalidate();
  other->Invalidate();
  EXPECT_EQ(other->m_InvalidationState, 0) << "not initialised";
  MWindows::Instance->OnTimer();
  // Painting is forced although nothing was marked. The style may still be asked to prepare, but
  // no background or content may follow.
  other->PerformPaintDispatch();
  EXPECT_TRUE(m_System.invalidated.empty());
  // rfind with position 0 can match at the very start alone, so a result of 0 means that the entry
  // begins with the word.
  for (const std::string& entry : m_Log)
    EXPECT_EQ(entry.rfind("prepare", 0), 0u) << entry << ": an uninitialised window has no visible area to paint";
  delete window;
  delete other;
}

TEST_F(ControlPainting, TenInvalidationsGiveOneRepaintOfTheWholeWindow) {
  Painted* window = NewWindow({120, 80});
  auto* small = new Painted(window, "Small", {5, 5}, {3, 3}, m_Log);
  Open(*window);
  window->FirstInitialize();
  // Initialising can leave a mark behind. This tick consumes it and the list is emptied, so the
  // counts below come from the ten calls alone.
  MWindows::Instance->OnTimer();
  m_System.invalidated.clear();

  // One pixel of a 3 x 3 control is asked for ten times. A mark carries neither a count nor a
  // rectangle, so a single request for all 120 x 80 pixels comes out.
  for (int i = 0; i < 10; ++i) small->Invalidate(Rect(1, 1, 1, 1));
  MWindows::Instance->OnTimer();
  ASSERT_EQ(m_System.invalidated.size(), 1u);
  EXPECT_EQ(m_System.invalidated[0].first, window);
  EXPECT_EQ(m_System.invalidated[0].second, Rect(0, 0, 119, 79));
  MWindows::Instance->OnTimer();
  EXPECT_EQ(m_System.invalidated.size(), 1u) << "consumed";

  // A hidden control or one without area marks nothing.
  small->SetControlFlag(MControlFlag::kVisible, false);
  small->Invalidate();
  small->SetControlFlag(MControlFlag::kVisible, true);
  // A width of 0 is enough to count as having no area, although the height is still 3.
  small->m_Size = Size(0, 3);
  small->Invalidate();
  MWindows::Instance->OnTimer();
  EXPECT_EQ(m_System.invalidated.size(), 1u);
  delete window;
}

// The log proves the order and the clips prove the nesting. A branch is finished before its next
// sibling begins: Inner, the panel's child, paints before Second.
TEST_F(ControlPainting, ParentsPaintBeforeChildrenClippedToWhatTheirAncestorsLeaveVisible) {
  Painted* window = NewWindow({120, 80});
  auto* panel = new Painted(window, "Panel", {10, 10}, {50, 40}, m_Log);
  auto* inner = new Painted(panel, "Inner", {40, 30}, {30, 30}, m_Log);
  auto* second = new Painted(window, "Second", {70, 10}, {20, 20}, m_Log);
  Open(*window);
  window->FirstInitialize();
  window->PerformPaintDispatch();

  EXPECT_EQ(m_Log, (Log{"prepare W", "background W", "paint W", "prepare Panel", "background Panel", "paint Panel",
                        "prepare Inner", "background Inner", "paint Inner", "prepare Second", "background Second",
                        "paint Second"}));
  // The panel lies at (11, 11) of the window, its client area starts one pixel in; the
  // inner control at (11 + 1 + 40, 11 + 1 + 30) is cut by the panel's client area, which
  // ends at (11 + 48, 11 + 38).
  EXPECT_EQ(window->windowClips, (std::vector<Rect>{{0, 0, 119, 79}}));
  EXPECT_EQ(panel->offsets, (std::vector<Size>{{11, 11}}));
  EXPECT_EQ(panel->windowClips, (std::vector<Rect>{{11, 11, 60, 50}}));
  EXPECT_EQ(inner->offsets, (std::vector<Size>{{52, 42}}));
  // The panel's client area ends at (59, 49) in the window, so 8 x 8 of the 30 x 30 pixels stay
  // visible. The drawer's size is still the full 30 x 30, because a control paints in its own
  // measure and the clip alone limits what shows.
  EXPECT_EQ(inner->windowClips, (std::vector<Rect>{{52, 42, 59, 49}}));
  EXPECT_EQ(inner->sizes, (std::vector<Size>{{30, 30}})) << "the drawer has the control's size";
  EXPECT_EQ(second->windowClips, (std::vector<Rect>{{71, 11, 90, 30}}));
  delete window;
}

// A switch layout shows its page over the whole client area and leaves the window nothing:
// the page and what it holds still paint, each clipped to its own place.
TEST_F(ControlPainting, APageOfASwitchLayoutPaintsOverTheWholeClientArea) {
  Painted* window = NewWindow({120, 80});
  auto* pages = new MLayoutSwitch(*window);
  auto* hidden = new Painted(window, "Hidden", {}, {10, 10}, m_Log);
  auto* page = new Painted(window, "Page", {}, {10, 10}, m_Log);
  auto* inner = new Painted(page, "Inner", {2, 3}, {20, 10}, m_Log);
  // With the first page hidden, the second is the one the switch layout shows. The hidden page
  // must not even appear with a prepare entry.
  hidden->SetVisible(0);
  pages->Add(*hidden);
  pages->Add(*page);
  Open(*window);
  window->FirstInitialize();
  window->PerformPaintDispatch();

  EXPECT_EQ(m_Log, (Log{"prepare W", "background W", "paint W", "prepare Page", "background Page", "paint Page",
                        "prepare Inner", "background Inner", "paint Inner"}));
  // The page was built as 10 x 10; the switch layout enlarged it to the window's whole client
  // area.
  EXPECT_EQ(page->windowClips, (std::vector<Rect>{{1, 1, 118, 78}})) << "the window's client area";
  EXPECT_EQ(page->sizes, (std::vector<Size>{{118, 78}}));
  // The page's own client area starts one pixel in.
  EXPECT_EQ(inner->windowClips, (std::vector<Rect>{{4, 5, 23, 14}}));
  delete window;
}

// Compares three reduced forms of painting in one window. A collapsed control gets prepare and
// background, an empty one gets prepare and passes on to its children, and a hidden one gets
// nothing.
TEST_F(ControlPainting, CollapsedControlsPaintTheirBackgroundOnlyAndEmptyOnesOnlyTheirChildren) {
  Painted* window = NewWindow({120, 80});
  auto* collapsed = new Painted(window, "Collapsed", {0, 0}, {50, 40}, m_Log);
  collapsed->m_Collapsed.Set(1);
  auto* empty = new Painted(window, "Empty", {50, 0}, {50, 40}, m_Log);
  empty->m_ControlType = MControlType::Empty;
  new Painted(empty, "InsideEmpty", {0, 0}, {10, 10}, m_Log);
  auto* hidden = new Painted(window, "Hidden", {0, 50}, {10, 10}, m_Log);
  hidden->SetVisible(0);
  Open(*window);
  window->FirstInitialize();
  EXPECT_EQ(collapsed->GetEffectiveSize(), Size(50, 12)) << "the style's collapsed size";
  // Drops whatever the initialisation may have logged, so the comparison covers one paint.
  m_Log.clear();
  window->PerformPaintDispatch();
  EXPECT_EQ(m_Log, (Log{"prepare W", "background W", "paint W", "prepare Collapsed", "background Collapsed",
                        "prepare Empty", "prepare InsideEmpty", "background InsideEmpty", "paint InsideEmpty"}));
  delete window;
}

// Distinguishes a flag the painter set during its own paint, which has to be withdrawn afterwards,
// from one that was set before, which must be left as it was.
TEST_F(ControlPainting, TheColourInversionAPainterSetsLastsOnlyWhileItPaints) {
  Painted* window = NewWindow({120, 80});
  auto* inverted = new Painted(window, "Inverted", {0, 0}, {50, 40}, m_Log);
  inverted->invert = true;
  Open(*window);
  window->FirstInitialize();
  window->PerformPaintDispatch();
  // Without this a control that had never been painted would pass the next check just as well.
  EXPECT_EQ(inverted->sizes.size(), 1u);
  EXPECT_FALSE(inverted->HasControlFlag(MControlFlag::kColorInversion));
  inverted->invert = false;
  inverted->SetControlFlag(MControlFlag::kColorInversion, true);
  window->PerformPaintDispatch();
  EXPECT_TRUE(inverted->HasControlFlag(MControlFlag::kColorInversion)) << "a set flag stays set";
  delete window;
}

TEST_F(ControlPainting, TheControlDrawerAnswersTheStylesLookupsForTheControl) {
  Painted* window = NewWindow({120, 80});
  auto* control = new Painted(window, "Control", {0, 0}, {50, 40}, m_Log);
  // The states 0 and 2 set the bits 1 and 4, together 5, the number expected in the colour's third
  // channel and from GetControlState.
  control->state = MControlState::Set{0, 2};
  control->m_ControlFont = MStdFont::Bold;
  Open(*window);
  ASSERT_NE(window->m_Renderer, nullptr) << "a window gets its renderer with its native window";

  MDrawer* drawer = window->m_Renderer->GetControlDrawer(*control);
  ASSERT_NE(drawer, nullptr);
  // Without a parent it does not stand over the window's drawer as the drawers of a paint do: it
  // answers questions without a paint going on.
  EXPECT_EQ(drawer->m_Parent, nullptr);
  // Green has the index 3, the ID Control has seven letters and the state is 5.
  EXPECT_EQ(drawer->GetColor(MStdColor::Green), MColor(3, 7, 5, 255)) << "colour index, control, state";
  EXPECT_EQ(drawer->GetFont(MStdFont::Default), &m_Style.bold) << "the control's own font";
  EXPECT_EQ(drawer->GetControlState().GetBits(), 5);
  EXPECT_EQ(drawer->m_TextShadowAlpha, 0) << "no shadow without the control's flag";
  window->m_Renderer->ReleaseControlDrawer(*control, *drawer);

  control->SetControlFlag(MControlFlag::kTextShadow, true);
  // Fetched anew after the flag was set, since the shadow is looked up when the drawer is handed
  // out. Each drawer taken from the renderer is given back to it with the control it was made for.
  drawer = window->m_Renderer->GetControlDrawer(*control);
  EXPECT_EQ(drawer->m_TextShadowAlpha, 90);
  window->m_Renderer->ReleaseControlDrawer(*control, *drawer);
  delete window;
}

TEST_F(ControlPainting, InvalidationsFromOtherThreadsAreAllCountedAndMarkTheWindow) {
  Painted* window = NewWindow({120, 80});
  auto* child = new Painted(window, "Child", {5, 5}, {10, 10}, m_Log);
  Open(*window);
  window->FirstInitialize();
  MWindows::Instance->OnTimer();
  m_System.invalidated.clear();
  // The counter may already have moved during the initialisation, so the test compares the
  // difference.
  const int before = child->GetInvalidateCount();
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 2000; ++i) child->Invalidate();
    });
  go = true;
  // These ticks consume marks while the threads set new ones, the overlap that could lose a mark
  // or a count.
  for (int i = 0; i < 50; ++i) MWindows::Instance->OnTimer();
  for (std::thread& thread : threads) thread.join();
  // Runs after the join, so a mark set after the last tick of the loop is still handed on.
  MWindows::Instance->OnTimer();
  EXPECT_EQ(child->GetInvalidateCount() - before, 8000);
  // How many requests come out depends on how the threads and the ticks interleave, so the test
  // asks for at least one. The count of calls, 4 x 2000, has to be exact.
  EXPECT_GE(m_System.invalidated.size(), 1u);
  for (const auto& [target, rect] : m_System.invalidated) EXPECT_EQ(rect, Rect(0, 0, 119, 79));
  delete window;
}

}  // namespace
