// Initialising and laying out controls: a control's place in a rectangle (LayoutItself),
// the client area, the layouts' strips and the client-layout control, hit rectangles, the
// initialisation of sub-trees and the first initialisation of a window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"

namespace {

using Rect = MRectT<int>;
using Size = MVector2DT<int>;

// A style with a fixed frame: 2 pixels left and right, a 5-pixel caption and a 2-pixel
// bottom edge; the active area is the whole control.
struct FramedStyle : MPlainStyle {
  // Rectangles here include their right and bottom edges, so the active area ends at size - 1. A
  // 200 x 100 control gets the active area (0, 0, 199, 99) and the client area (2, 5, 197, 97),
  // which is 196 columns by 93 rows. The expected numbers in the window tests below start from
  // this calculation.
  void SetupControlClientArea(MControl& control, Rect& active, Rect& client) override {
    const Size size = control.GetEffectiveSize();
    active = Rect(0, 0, size.x - 1, size.y - 1);
    client = Rect(2, 5, size.x - 3, size.y - 3);
  }
};

// Takes a strip of height rows from the top of what it is given and places its controls in
// it, one after the other.
struct StripLayout : MLayout {
  StripLayout(MControl& owner, int height) : MLayout(owner), m_Height(height) {}
  // Records the rectangle it receives, lays out its controls and returns what is left for the next
  // layout. With a height of 10 and (2, 5, 197, 97) the strip covers rows 5 to 14 and the rest is
  // (2, 15, 197, 97). Each control is offered the same whole strip, so two controls in one layout
  // would overlap. A height larger than the rectangle is not checked: the returned top would then
  // lie below its bottom.
  Rect ExecuteLayout(MControl&, Rect rectangle) override {
    given.push_back(rectangle);
    const Rect strip(rectangle.left, rectangle.top, rectangle.right, rectangle.top + m_Height - 1);
    for (int i = 0; i < GetControlCount(); ++i) GetControl(i)->LayoutItself(strip);
    return Rect(rectangle.left, rectangle.top + m_Height, rectangle.right, rectangle.bottom);
  }
  int m_Height;
  // Grows by one entry per layout pass, so its size tells how often the layout ran and its entries
  // what the earlier layouts had left over.
  std::vector<Rect> given;
};

struct Counted : MControl {
  // Position and size are written straight into the fields after the base is constructed, so they
  // are the starting values that the layout pass finds. For a child without a layout the position
  // counts from the parent's client area, not from its corner.
  Counted(MControl* parent, const char* id, Size position, Size size) : MControl(parent, MStringT<60>(id)) {
    m_Position = position;
    m_Size = size;
  }
};

class ControlLayout : public ::testing::Test {
 protected:
  // The style has to be the default before a test creates and initialises its window, because the
  // client area of every expected rectangle comes from it.
  void SetUp() override { m_Module.SetDefaultStyle(&m_Style); }
  // A window initialised at its own size.
  static void Initialise(MControl& window) {
    // These flags would let the initialisation change the geometry under test: by detecting a
    // minimal size, by centring the window on the screen or by a stored state. With them cleared,
    // a window built as 200 x 100 is still 200 x 100 when its layouts run.
    for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                     MControlFlag::kMoveToScreenCenter, MControlFlag::kAutoSaveState})
      window.SetControlFlag(flag, false);
    window.FirstInitialize();
  }
  // Declared before the module, hence destroyed after it: the module was given a pointer to this
  // style and must not outlive it.
  FramedStyle m_Style;
  MWindowsModule m_Module;
};

// Runs LayoutItself on a control that has neither parent nor window, so the result depends on the
// fields set here and the rectangle alone. Placement bit 1 puts the control at the left, 2 at the
// right, 4 at the top and 8 at the bottom; a direction without a bit is centred. The value 16, the
// plastic flag or a ratio above 0 makes the control fill instead, the ratio just in its own
// direction.
TEST(LayoutItself, KeepsItsExtentPlacedByTheBitsOrFillsTheRectangle) {
  struct Case {
    int placement;
    int ratioX;
    bool plastic;
    Rect expected;  // position and size as a rectangle
  };
  // 100 columns by 50 rows. A 30 x 10 control is centred at ((100 - 30) / 2, (50 - 10) / 2) = (35,
  // 20). At the right it starts at 99 - 30 + 1 = 70, at the bottom at 49 - 10 + 1 = 40.
  const Rect r(0, 0, 99, 49);
  for (const Case& c : {Case{0, 0, false, {35, 20, 64, 29}}, Case{1, 0, false, {0, 20, 29, 29}},
                        Case{2, 0, false, {70, 20, 99, 29}}, Case{1 | 4, 0, false, {0, 0, 29, 9}},
                        Case{2 | 8, 0, false, {70, 40, 99, 49}}, Case{0, 100, false, {0, 20, 99, 29}},
                        Case{0, 0, true, {0, 0, 99, 49}}, Case{16, 0, false, {0, 0, 99, 49}}}) {
    // A new control per case, since LayoutItself overwrites position and size and the next case
    // needs the 30 x 10 extent again.
    MControl control;
    control.m_Size = Size(30, 10);
    control.m_LayoutRatio = MVector2DT<int32_t>(c.ratioX, 0);
    control.m_LayoutPlacement = static_cast<uint8_t>(c.placement);
    control.SetControlFlag(MControlFlag::kPlastic, c.plastic);
    control.LayoutItself(r);
    // Position (35, 20) with size (30, 10) becomes (35, 20, 64, 29), so one comparison covers both
    // fields in the inclusive form of the table.
    EXPECT_EQ(Rect::FromPositionAndSize(control.m_Position, control.m_Size), c.expected)
        << c.placement << " " << c.ratioX << " " << c.plastic;
  }
}

// One control is laid out four times and keeps its fields between the steps, so the order matters:
// the border set in the second step still applies in the third and fourth.
TEST(LayoutItself, KeepsTheBorderAndTheMinimalSizesProportions) {
  MControl control;
  control.SetControlFlag(MControlFlag::kLayoutKeepsRatioX, true);
  control.SetControlFlag(MControlFlag::kLayoutKeepsRatioY, true);
  control.m_MinimalSize = Size(40, 20);
  // The minimal size 40 x 20 is enlarged by the smaller of 100 / 40 = 2.5 and 100 / 20 = 5, which
  // gives 100 x 50.
  control.LayoutItself(Rect(0, 0, 99, 99));
  EXPECT_EQ(control.m_Size, Size(100, 50));
  // The 50 free rows are split into 24 above and 26 below. This differs from a control that keeps
  // its size, where the test above expects 20 and 20, so the two ways of centring cannot be
  // exchanged without changing this number.
  EXPECT_EQ(control.m_Position, Size(0, 24));

  // A border is kept on every side, also by the proportional fill.
  control.m_EffectiveLayoutBorder = MVector2DT<int32_t>(5, 5);
  // The border of 5 leaves (15, 15, 104, 104), 90 x 90. The factor is 90 / 40 = 2.25, hence 90 x
  // 45, and of the 45 free rows 21 lie above the control.
  control.LayoutItself(Rect(10, 10, 109, 109));
  EXPECT_EQ(control.m_Size, Size(90, 45));
  EXPECT_EQ(control.m_Position, Size(15, 36));

  // A minimal size of 0 in one direction never gives the proportional fill: it fills.
  control.m_MinimalSize = Size(40, 0);
  control.LayoutItself(Rect(10, 10, 109, 109));
  EXPECT_EQ(control.m_Size, Size(90, 90));
  EXPECT_EQ(control.m_Position, Size(15, 15));

  // One save-ratio flag alone fills too.
  control.SetControlFlag(MControlFlag::kLayoutKeepsRatioX, false);
  control.m_MinimalSize = Size(40, 20);
  // The border leaves 90 x 40. A proportional fill would be limited by the height, 40 / 20 = 2,
  // and give 80 x 40; the expected width of 90 shows that both flags are needed for it.
  control.LayoutItself(Rect(0, 0, 99, 49));
  EXPECT_EQ(control.m_Size, Size(90, 40));
}

// Three heights compete here: 60 stored, 12 collapsed and 50 offered by the rectangle. The stored
// one must survive, since it is the height the control has when it is expanded again. The width
// has no such role and follows the ratio to 100.
TEST(LayoutItself, ACollapsedControlKeepsItsHeight) {
  MControl control;
  control.m_Size = Size(30, 60);
  control.m_Collapsed.Set(1);
  control.m_CollapsedSize = Size(30, 12);
  control.m_LayoutRatio = MVector2DT<int32_t>(100, 100);
  control.LayoutItself(Rect(0, 0, 99, 49));
  EXPECT_EQ(control.m_Size, Size(100, 60));
  EXPECT_EQ(control.m_Position, Size(0, 0));
}

// Follows one layout pass from the style's client area through two strips to the client-layout
// control. The rows are used up as 5 to 14, 15 to 34 and 35 to 97, and the columns stay 2 to 197.
TEST_F(ControlLayout, LayoutsTakeTheirStripsInOrderAndTheClientLayoutControlFillsTheRest) {
  auto* window = new Counted(&m_Module.GetRootControl(), "W", {0, 0}, {200, 100});
  // The owner passed to the constructor is enough to make the layout take part in the window's
  // pass. The order of construction is the order in which the strips are taken, so exchanging
  // these two lines would exchange the rectangles expected below.
  auto* first = new StripLayout(*window, 10);
  auto* second = new StripLayout(*window, 20);
  auto* top = new Counted(window, "Top", {}, {50, 10});
  auto* middle = new Counted(window, "Middle", {}, {50, 20});
  auto* client = new Counted(window, "Client", {}, {0, 0});
  first->Add(*top);
  second->Add(*middle);
  window->SetClientLayout(client);
  Initialise(*window);

  // An assertion that ends the test, because the next line reads element 0. The count of 1 also
  // shows that the first initialisation ran the layouts once.
  ASSERT_EQ(first->given.size(), 1u);
  EXPECT_EQ(first->given[0], Rect(2, 5, 197, 97)) << "the first strip comes from the whole client area";
  EXPECT_EQ(second->given[0], Rect(2, 15, 197, 97)) << "the second from what the first left";
  EXPECT_EQ(window->m_ClientLayoutRect, Rect(2, 5, 197, 97)) << "the layout area is the style's client area";
  // The top is 5 + 10 + 20 = 35. m_ClientLayoutRect keeps the area before the layouts and
  // m_ClientRect the area after them; the clipping tests below depend on the two staying apart.
  EXPECT_EQ(window->m_ClientRect, Rect(2, 35, 197, 97));
  EXPECT_EQ(window->m_ActiveRect, Rect(2, 35, 197, 97)) << "cut to the client rectangle";
  EXPECT_EQ(top->m_Position, Size(2, 5));
  // The width of 50 given at construction is replaced by the strip's 196, since a control fills in
  // a direction unless its layout ratio is set to 0, as the next test does.
  EXPECT_EQ(top->m_Size, Size(196, 10));
  EXPECT_EQ(middle->m_Position, Size(2, 15));
  EXPECT_EQ(client->m_Position, Size(2, 35));
  // 197 - 2 + 1 = 196 columns and 97 - 35 + 1 = 63 rows.
  EXPECT_EQ(client->m_Size, Size(196, 63));
  // What the layouts place is placed in the window's own coordinates: the client area's
  // corner is not added again.
  EXPECT_EQ(client->m_TotalPosition, Size(2, 35));
  EXPECT_EQ(client->GetRect(), Rect(2, 35, 197, 97));
  EXPECT_EQ(top->m_TotalPosition, Size(2, 5));
  // Hit rectangles are in the control's own coordinates, so one that nothing cuts starts at (0, 0)
  // and ends at its size minus 1.
  EXPECT_EQ(client->m_HitRect, Rect(0, 0, 195, 62));
  delete window;
}

TEST_F(ControlLayout, AClientLayoutControlWithoutRatiosKeepsItsSizeCentred) {
  auto* window = new Counted(&m_Module.GetRootControl(), "W", {0, 0}, {200, 100});
  auto* client = new Counted(window, "Client", {}, {40, 20});
  // Ratio 0 in both directions lets the control keep its 40 x 20 instead of growing to the client
  // area.
  client->m_LayoutRatio = MVector2DT<int32_t>(0, 0);
  client->m_LayoutPlacement = 0;
  window->SetClientLayout(client);
  Initialise(*window);
  // The client area (2, 5, 197, 97) is 196 x 93.
  EXPECT_EQ(client->m_Size, Size(40, 20));
  // In numbers (2 + 78, 5 + 36) = (80, 41): the 73 free rows are halved to 36 by integer division,
  // so the odd row ends up below the control.
  EXPECT_EQ(client->m_Position, Size(2 + (196 - 40) / 2, 5 + (93 - 20) / 2));

  client->m_LayoutPlacement = 2 | 8;
  // A second call on a window that is already initialised lays it out again, which is how the
  // changed placement takes effect. The control then ends exactly at the client area's corner
  // (197, 97) and starts at (158, 78).
  window->FirstInitialize();
  EXPECT_EQ(client->m_Position, Size(197 - 40 + 1, 97 - 20 + 1)) << "placement bits still apply";
  delete window;
}

// The client area of this 100 x 60 window is (2, 5, 97, 57). Ordinary children are placed from its
// corner and cut by it, the overlay is placed from the window's corner and cut by (0, 0, 99, 59),
// and a grandchild is cut by two ancestors.
TEST_F(ControlLayout, AChildIsHitOnlyInsideItsParentsClientAreaUnlessItIsAnOverlay) {
  auto* window = new Counted(&m_Module.GetRootControl(), "W", {0, 0}, {100, 60});
  auto* inside = new Counted(window, "Inside", {10, 10}, {20, 20});
  auto* partly = new Counted(window, "Partly", {80, 40}, {30, 30});
  auto* overlay = new Counted(window, "Overlay", {80, 40}, {30, 30});
  overlay->SetControlFlag(MControlFlag::kOverlayControl, true);
  auto* grandchild = new Counted(partly, "Grandchild", {-20, -20}, {30, 30});
  Initialise(*window);

  EXPECT_EQ(window->m_HitRect, Rect(0, 0, 99, 59));
  EXPECT_EQ(inside->m_HitRect, Rect(0, 0, 19, 19));
  // Partly lies at (82, 45) to (111, 74) of the window; the client area ends at (97, 57).
  EXPECT_EQ(partly->GetRect(), Rect(82, 45, 111, 74));
  // 97 - 82 = 15 and 57 - 45 = 12: what is left of the 30 x 30 control, in its own coordinates.
  EXPECT_EQ(partly->m_HitRect, Rect(0, 0, 15, 12));
  EXPECT_EQ(partly->m_VisibleRect, partly->m_HitRect);
  // The overlay sits at its position from the window's corner and only the window's edge
  // cuts it.
  EXPECT_EQ(overlay->GetRect(), Rect(80, 40, 109, 69));
  // The overlay starts at (80, 40) and the window ends at (99, 59), which leaves 20 x 20 pixels.
  // Cut to the client area like its sibling it would have ended at (17, 17).
  EXPECT_EQ(overlay->m_HitRect, Rect(0, 0, 19, 19));
  // The grandchild is cut by its parent's client area and by its parent's hit rectangle.
  EXPECT_EQ(grandchild->m_TotalPosition, Size(82 + 2 - 20, 45 + 5 - 20));
  // In window coordinates the grandchild covers (64, 30, 93, 59). Its parent's client area is (84,
  // 50, 109, 72) and the parent's hit rectangle (82, 45, 97, 57), so (84, 50, 93, 57) remains.
  // Subtracting (64, 30) gives the expected values. The bottom comes from the window's limit
  // passed down through the parent, the left and top from the parent's frame.
  EXPECT_EQ(grandchild->m_HitRect, Rect(20, 20, 29, 27));
  delete window;
}

TEST_F(ControlLayout, ABorderPlacedChildIsClippedToTheLayoutAreaNotTheClientArea) {
  auto* window = new Counted(&m_Module.GetRootControl(), "W", {0, 0}, {100, 60});
  // Takes rows 5 to 14, the very rows in which the bar starts. Without a strip the layout area and
  // the client area would be equal and the test could not tell which of them clips.
  new StripLayout(*window, 10);
  auto* bar = new Counted(window, "Bar", {90, 5}, {10, 20});
  bar->SetControlFlag(MControlFlag::kBorderPlaced, true);
  Initialise(*window);
  EXPECT_EQ(window->m_ClientRect, Rect(2, 15, 97, 57));
  EXPECT_EQ(bar->GetRect(), Rect(90, 5, 99, 24)) << "not offset by the client area";
  // 97 - 90 = 7 is the last column inside. A cut to the client rectangle, which begins at row 15,
  // would have removed the bar's first ten rows and made the top 10 instead of 0.
  EXPECT_EQ(bar->m_HitRect, Rect(0, 0, 7, 19)) << "cut to the layout area (2, 5, 97, 57)";

  // No layout runs after this, so GetRect has to work the place out from the current scroll offset
  // and flags: with the offset applied the rows 5 to 24 become 2 to 21.
  bar->m_ScrollOffset = Size(0, -3);
  bar->SetControlFlag(MControlFlag::kBorderPlacedOffsetFree, true);
  EXPECT_EQ(bar->GetRect(), Rect(90, 5, 99, 24)) << "the offset-free one ignores the scroll offset";
  bar->SetControlFlag(MControlFlag::kBorderPlacedOffsetFree, false);
  EXPECT_EQ(bar->GetRect(), Rect(90, 2, 99, 21));
  delete window;
}

// A switch layout leaves nothing of the client area and a side layout keeps its band out of
// it: what they place is seen and hit in the part they took, and only the layout area (the
// client area before the layouts) cuts it.
TEST_F(ControlLayout, WhatTheLayoutsPlaceIsHitWhereTheyPlacedItThoughTheyLeaveNothing) {
  // Three layouts share the client area (2, 5, 97, 57) in order of construction: the strip gets
  // rows 5 to 14, the top layout the band below it and the switch the remainder. m_ClientRect is
  // empty afterwards, so clipping to it would make all the placed controls impossible to hit.
  auto* window = new Counted(&m_Module.GetRootControl(), "W", {0, 0}, {100, 60});
  auto* strip = new StripLayout(*window, 10);
  auto* top = new MLayoutTop(*window);
  auto* pages = new MLayoutSwitch(*window);
  auto* wide = new Counted(window, "Wide", {}, {150, 10});
  // Keeps the width of 150 although the strip has 96 columns, so the control sticks out of the
  // layout area.
  wide->m_LayoutRatio = MVector2DT<int32_t>(0, 0);
  strip->Add(*wide);
  auto* band = new Counted(window, "Band", {}, {30, 8});
  top->Add(*band);
  auto* page = new Counted(window, "Page", {}, {0, 0});
  pages->Add(*page);
  auto* inner = new Counted(page, "Inner", {4, 4}, {10, 10});
  Initialise(*window);

  EXPECT_TRUE(window->m_ClientRect.IsEmpty()) << "the switch took all that was left";
  // The layout area is (2, 5, 97, 57); the strip's control starts at its left and reaches
  // beyond its right.
  EXPECT_EQ(wide->GetRect(), Rect(2, 5, 151, 14));
  // 97 - 2 = 95 is the last visible column. The control starts at the strip's left edge; centring
  // it would have given a start of 2 + (96 - 150) / 2 = -25.
  EXPECT_EQ(wide->m_HitRect, Rect(0, 0, 95, 9));
  EXPECT_EQ(wide->m_VisibleRect, wide->m_HitRect);
  const Rect bandRect = band->GetRect();
  EXPECT_EQ(bandRect.top, 15) << "the band lies below the strip";
  // The band's width is read back rather than fixed, so the test ties down its eight rows and the
  // absence of clipping, but not how the top layout divides its width.
  EXPECT_EQ(band->m_HitRect, Rect(0, 0, bandRect.right - bandRect.left, 7));
  const Rect pageRect = page->GetRect();
  EXPECT_GT(pageRect.top, bandRect.bottom);
  EXPECT_EQ(pageRect.bottom, 57) << "the page fills the rest";
  EXPECT_EQ(page->m_HitRect, Rect(0, 0, pageRect.right - pageRect.left, pageRect.bottom - pageRect.top));
  EXPECT_EQ(inner->m_HitRect, Rect(0, 0, 9, 9)) << "the page's own children are seen through it";

  // Total positions are in window coordinates, which is what the lookup from the window expects.
  // An offset of (5, 5) lies inside the 10 x 10 control, so the search has to pass through the
  // page and return its child.
  const Size inPage = inner->m_TotalPosition + Size(5, 5);
  EXPECT_EQ(window->ControlDirectlyAtPos(inPage, 0), inner);
  EXPECT_EQ(window->ControlDirectlyAtPos(band->m_TotalPosition + Size(1, 1), 0), band);
  EXPECT_EQ(window->ControlDirectlyAtPos(Size(0, 0), 0), window) << "the frame belongs to nobody else";
  delete window;
}

// Visibility is tested at two levels. A hidden control inside the branch being initialised is
// skipped, but the control the call is made on is initialised even when it is hidden itself.
TEST_F(ControlLayout, InitializingAHiddenControlSkipsItsHiddenChildren) {
  auto* window = new Counted(&m_Module.GetRootControl(), "W", {0, 0}, {100, 60});
  auto* panel = new Counted(window, "Panel", {0, 0}, {50, 50});
  auto* shown = new Counted(panel, "Shown", {0, 0}, {10, 10});
  auto* hidden = new Counted(panel, "Hidden", {10, 0}, {10, 10});
  // Both are hidden before the window is initialised, so that neither has been counted when the
  // panel is initialised directly.
  panel->SetVisible(0);
  hidden->SetVisible(0);
  Initialise(*window);
  EXPECT_EQ(panel->GetInitializeCount(), 0) << "the window skips its hidden branch";
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kInitialized));

  panel->InitializeAllControls();
  EXPECT_EQ(panel->GetInitializeCount(), 1) << "called on itself, the hidden control is initialised";
  EXPECT_EQ(shown->GetInitializeCount(), 1);
  EXPECT_EQ(hidden->GetInitializeCount(), 0);
  EXPECT_TRUE(panel->HasControlFlag(MControlFlag::kInitialized));
  EXPECT_TRUE(panel->HasControlFlag(MControlFlag::kStyleInitialized));
  EXPECT_FALSE(hidden->HasControlFlag(MControlFlag::kStyleInitialized));

  // Before the window is initialised nothing happens.
  auto* fresh = new Counted(&m_Module.GetRootControl(), "Fresh", {0, 0}, {10, 10});
  // Fresh sits directly below the root and has not had its FirstInitialize, so the call must
  // return without counting.
  fresh->InitializeAllControls();
  EXPECT_EQ(fresh->GetInitializeCount(), 0);
  delete fresh;
  delete window;
}

TEST_F(ControlLayout, ClearLayoutsDeletesThemAndTheClientTakesTheWholeArea) {
  auto* window = new Counted(&m_Module.GetRootControl(), "W", {0, 0}, {100, 60});
  new StripLayout(*window, 10);
  new StripLayout(*window, 10);
  window->ClearLayouts();
  // Checked before the initialisation, so a wrong client rectangle afterwards cannot come from
  // layouts left in the list. Two strips of 10 would have moved its top from 5 to 25.
  EXPECT_EQ(window->GetLayouts().GetCount(), 0);
  Initialise(*window);
  EXPECT_EQ(window->m_ClientRect, Rect(2, 5, 97, 57));
  delete window;
}

// ---- First initialisation of a window ----------------------------------------------------------

struct ScreenSystem : MWindowSystem {
  // The main screen is the answer for any point, and GetControlScreenRect answers with the second
  // screen. The resulting position therefore shows which of the two the code asked.
  Rect GetScreenRect(const MVector2DT<int>*) override { return main; }
  Rect GetControlScreenRect(MControl&) override { return second; }
  void SetPosition(MControl&, const MVector2DT<int>& position) override { moves.push_back(position); }
  // Counts the runs of the initialisation steps; the restart tests read it to learn how often they
  // began again.
  void InitializeWindowControl(MControl&) override { ++prepared; }
  bool IsMaximized(MControl& window) override {
    // The hook runs in the middle of the first initialisation, which lets a test change the
    // window's style at a moment it could not reach from outside.
    if (onMaximizedQuery) onMaximizedQuery(window);
    return false;
  }
  Rect main{0, 0, 1919, 1079};
  // Lies directly to the right of the main screen, so any x of 1920 or more belongs to it.
  Rect second{1920, 0, 3839, 1079};
  std::vector<MVector2DT<int>> moves;
  int prepared = 0;
  std::function<void(MControl&)> onMaximizedQuery;
};

class FirstInitialize : public ControlLayout {
 protected:
  void SetUp() override {
    ControlLayout::SetUp();
    MWindows::Instance->SetWindowSystem(&m_System);
  }
  // The system is a member of this fixture and is destroyed before the base's module, while the
  // window manager instance stays reachable. Taking the pointer back here keeps the module's
  // destruction from meeting a destroyed system.
  void TearDown() override { MWindows::Instance->SetWindowSystem(nullptr); }
  // Unlike Initialise above, this leaves the centring flag set, and it creates the native window,
  // so the tests can watch the moves that are sent to the window system.
  Counted* NewWindow(const char* id) {
    auto* window = new Counted(&m_Module.GetRootControl(), id, {0, 0}, {400, 300});
    for (int flag :
         {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight, MControlFlag::kAutoSaveState})
      window->SetControlFlag(flag, false);
    window->CreateSystemWindow(MStringT<60>(id), 0, {0, 0}, {400, 300}, nullptr, 0);
    return window;
  }
  ScreenSystem m_System;
};

TEST_F(FirstInitialize, CentresTheWindowOnTheMainScreenOrItsOwnersAndClearsTheFlag) {
  Counted* window = NewWindow("Centred");
  ASSERT_TRUE(window->HasControlFlag(MControlFlag::kMoveToScreenCenter));
  window->FirstInitialize();
  ASSERT_EQ(m_System.moves.size(), 1u);
  // The middle of the inclusive edges is 1919 / 2 = 959 and 1079 / 2 = 539 by integer division.
  // Less half the window, 200 and 150, this gives (759, 389), one less than half the free space of
  // 1520 and 780.
  EXPECT_EQ(m_System.moves[0], Size(759, 389));
  EXPECT_EQ(window->m_Position, Size(759, 389));
  EXPECT_FALSE(window->HasControlFlag(MControlFlag::kMoveToScreenCenter));
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kWindowInitialized));
  EXPECT_EQ(window->m_ControlType, MControlType::Window);
  window->FirstInitialize();
  EXPECT_EQ(m_System.moves.size(), 1u) << "only once";

  Counted* owned = NewWindow("Owned");
  owned->SetOwnerWindow(window);
  owned->FirstInitialize();
  // The same calculation on the second screen: (1920 + 3839) / 2 = 2879, less half the width of
  // 400.
  EXPECT_EQ(m_System.moves.back(), Size(2879 - 200, 389)) << "on the owner's screen";

  // A window whose stored state placed it stays; the flag goes all the same.
  Counted* restored = NewWindow("Restored");
  // Set by hand in place of loading a state file, since the windows of this fixture have the
  // saving of their state switched off.
  restored->SetControlFlag(MControlFlag::kStateLoaded, true);
  const size_t moves = m_System.moves.size();
  restored->FirstInitialize();
  EXPECT_EQ(m_System.moves.size(), moves);
  EXPECT_FALSE(restored->HasControlFlag(MControlFlag::kMoveToScreenCenter));

  // A window larger than the screen is not put left of or above it.
  Counted* large = NewWindow("Large");
  // Centring would give 959 - 1000 = -41 and 539 - 600 = -61. Both are raised to the screen's left
  // and top edge, so the window's corner stays reachable.
  large->m_Size = Size(2000, 1200);
  large->FirstInitialize();
  EXPECT_EQ(m_System.moves.back(), Size(0, 0));
  delete owned;
  delete restored;
  delete large;
  delete window;
}

TEST_F(FirstInitialize, AStyleChangeDuringItStartsTheStepsAgain) {
  // Declared before the window is created and still alive when it is deleted, because the window's
  // style slot will point to it.
  FramedStyle other;
  Counted* window = NewWindow("Changing");
  window->SetControlFlag(MControlFlag::kFitFixedDimensions, false);  // stays resizable: maximised is asked
  bool changed = false;
  m_System.onMaximizedQuery = [&](MControl& w) {
    // The style changes at the first query and then stays. The second run therefore finds the
    // style it began with and the initialisation can end.
    if (!changed) w.m_Style = &other;
    changed = true;
  };
  window->FirstInitialize();
  EXPECT_EQ(m_System.prepared, 2) << "the steps ran twice";
  EXPECT_EQ(window->GetInitializeCount(), 1) << "the controls are initialised once, at the end";
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kWindowInitialized));
  // An empty slot puts the window back on the module's default style before it is deleted.
  window->m_Style = nullptr;
  delete window;
}

TEST_F(FirstInitialize, AStyleThatKeepsChangingStopsTheRestartsAfterEight) {
  FramedStyle first, second;
  Counted* window = NewWindow("Flapping");
  window->SetControlFlag(MControlFlag::kFitFixedDimensions, false);
  // The empty slot becomes first, first becomes second and second becomes first again, so each
  // query leaves a style different from the one before. Without a limit on the restarts
  // FirstInitialize would never return.
  m_System.onMaximizedQuery = [&](MControl& w) { w.m_Style = w.m_Style == &first ? &second : &first; };
  window->FirstInitialize();
  EXPECT_EQ(m_System.prepared, 9) << "one run and eight restarts";
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kWindowInitialized));
  EXPECT_EQ(window->GetInitializeCount(), 1) << "it goes on with the style it has";
  window->m_Style = nullptr;
  delete window;
}

}  // namespace
