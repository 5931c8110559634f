// The layout base: its attributes, the spacing it takes from the style, the two size
// computers, the occupy-border and switch layouts, and the defaults a plain control gives
// the layouts and the drag and drop code.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "gui/MControl.h"
#include "gui/MLayout.h"
#include "gui/MWindowsModule.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "styles/MPlainStyle.h"

namespace {

using Rect = MRectT<int>;
using Size = MVector2DT<int>;
using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

// Layout spacing 1, grid spacing 8, everything else 0; identity unit conversions.
struct SpacedStyle : MPlainStyle {
  int GetMetrics(MStyleMetrics::Enum metric) override {
    if (metric == MStyleMetrics::DefLayoutSpace) return 1;
    if (metric == MStyleMetrics::DefGridLayoutSpace) return 8;
    return 0;
  }
};

MXmlItem Element(Attributes attributes) {
  MXmlItem item(MStringT<60>("element"));
  for (const auto& [name, value] : attributes) item.SetAttribute(MStringT<60>(name), MVariant(MStringT<60>(value)));
  return item;
}

bool Same(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Module.SetDefaultStyle(&m_Style);
    m_Window = new MControl(&m_Module.GetRootControl(), MStringT<60>("W"));
  }
  // The module's root leaves its controls to their makers; the window takes its children.
  void TearDown() override { delete m_Window; }
  MControl& Child(Size minimal = Size(), bool visible = true) {
    auto* child = new MControl(m_Window, MStringT<60>());
    child->m_MinimalSize = minimal;
    if (!visible) child->SetVisible(0);
    return *child;
  }
  SpacedStyle m_Style;
  MWindowsModule m_Module;
  MControl* m_Window = nullptr;
};

TEST_F(Layout, OccupyBorderShrinksTheAreaWithoutControls) {
  struct Case {
    Attributes attributes;
    Rect expected;
  };
  for (const Case& c : {Case{{{"x1", "60"}, {"x2", "60"}}, {60, 0, 60, 49}},
                        Case{{{"x1", "5"}, {"y1", "4"}, {"x2", "3"}, {"y2", "2"}}, {5, 4, 96, 47}},
                        Case{{{"y1", "70"}}, {0, 70, 99, 70}}, Case{{}, {0, 0, 99, 49}}}) {
    auto* layout = new MLayoutOccupyBorder(*m_Window);
    MXmlItem item = Element(c.attributes);
    layout->LoadDefinition(item);
    const Rect r = layout->ExecuteLayout(*m_Window, Rect(0, 0, 99, 49));
    EXPECT_TRUE(Same(r, c.expected)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    m_Window->ClearLayouts();
  }

  // Controls given to it are not placed; its size takes the distances across the area.
  auto& border = *new MLayoutOccupyBorder(*m_Window, 4, 2, 6, 3);  // the window owns its layouts
  MControl& child = Child();
  border.Add(child);
  EXPECT_EQ(border.GetControlCount(), 0);
  EXPECT_EQ(child.m_PlacingLayout, nullptr);
  int usedX = 1, usedY = 0, remainingX = 3, remainingY = 9, gaps[4] = {7, 7, 7, 7};
  border.GetMinSize(*m_Window, usedX, usedY, remainingX, remainingY, gaps[0], gaps[1], gaps[2], gaps[3]);
  EXPECT_EQ(usedX, 11);
  EXPECT_EQ(usedY, 5);
  EXPECT_EQ(remainingX, 0);
  EXPECT_EQ(remainingY, 5);
  for (int gap : gaps) EXPECT_EQ(gap, 0);
}

TEST_F(Layout, OverlayShowsTheFirstVisibleControlAndMeasuresTheHiddenToo) {
  auto* overlay = new MLayoutSwitch(*m_Window);
  const Rect area(0, 0, 99, 49);
  EXPECT_TRUE(Same(overlay->ExecuteLayout(*m_Window, area), area)) << "no controls: the area stays";
  MControl& hidden = Child(Size(30, 40), false);
  MControl& shown = Child(Size(20, 10));
  overlay->Add(hidden);
  overlay->Add(shown);

  EXPECT_TRUE(Same(overlay->ExecuteLayout(*m_Window, area), Rect(0, 0, -1, -1)));
  EXPECT_EQ(shown.m_Position, Size(0, 0));
  EXPECT_EQ(shown.m_Size, Size(100, 50));
  EXPECT_EQ(hidden.m_Size, Size(0, 0)) << "the other controls are not touched";

  struct Case {
    bool countHidden;
    Size remaining;
  };
  for (const Case& c : {Case{true, {30, 40}}, Case{false, {20, 10}}}) {
    overlay->m_CountHidden = c.countHidden;
    int usedX = 2, usedY = 3, remainingX = 0, remainingY = 0, gaps[4] = {1, 1, 1, 1};
    overlay->GetMinSize(*m_Window, usedX, usedY, remainingX, remainingY, gaps[0], gaps[1], gaps[2], gaps[3]);
    EXPECT_EQ(Size(remainingX, remainingY), c.remaining) << c.countHidden;
    EXPECT_EQ(Size(usedX, usedY), Size(2, 3));
    for (int gap : gaps) EXPECT_EQ(gap, 0);
  }

  // Nothing visible: the area is left whole.
  shown.SetVisible(0);
  EXPECT_TRUE(Same(overlay->ExecuteLayout(*m_Window, area), area));

  // A plastic control that cannot compute its size fails the measuring.
  MControl& plastic = Child(Size(5, 5));
  plastic.SetControlFlag(MControlFlag::kPlastic, true);
  overlay->Add(plastic);
  try {
    int v[8] = {};
    overlay->GetMinSize(*m_Window, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    ADD_FAILURE() << "no exception";
  } catch (const MException& e) {
    EXPECT_EQ(e.m_Code, 1);
    EXPECT_TRUE(e.m_Caption.IsEmpty());
  }
}

TEST_F(Layout, AttributesSpacingAndDefaultBorders) {
  auto* layout = new MLayout(*m_Window);
  EXPECT_EQ(layout->GetSpacing(), 0) << "no controls, no spacing";
  MXmlItem definition = Element({{"deflayoutborderx", "0"}});
  layout->LoadDefinition(definition);
  MControl& child = Child();
  MXmlItem own = Element({{"layoutborderx", "5"}, {"layoutbordery", "7"}});
  child.LoadDefinition(own);
  child.SetLayoutSpacing(77);
  layout->Add(child);
  EXPECT_EQ(child.m_LayoutBorder, MVector2DT<int32_t>(0, 7)) << "only the set default overrides";
  EXPECT_EQ(child.GetLayoutSpacing(), 0);
  EXPECT_EQ(child.m_LayoutSpan, MVector2DT<int16_t>(0, 0));
  layout->SetHSpan(child, 3, 1);
  EXPECT_EQ(child.GetLayoutSpacing(), 0) << "only the grid keeps spans";

  struct Case {
    const char* space;
    int spacing;
  };
  for (const Case& c : {Case{"0", 1}, Case{"2", 3}, Case{"-32767", 0}, Case{"-1", 0}}) {
    MXmlItem item = Element({{"layoutspace", c.space}});
    layout->LoadDefinition(item);
    EXPECT_EQ(layout->GetSpacing(), c.spacing) << c.space;
  }

  // Delete of a control the layout does not hold still frees it.
  MControl& stranger = Child();
  stranger.m_PlacingLayout = layout;
  layout->Delete(stranger);
  EXPECT_EQ(stranger.m_PlacingLayout, nullptr);
  EXPECT_EQ(layout->GetControlCount(), 1);
}

TEST_F(Layout, SizeComputersAnswerCurrentOrMinimalSizes) {
  struct Case {
    int ratioX;
    bool plastic;
    Size current;
    Size minimal;
  };
  for (const Case& c : {Case{100, false, {34, 22}, {14, 10}}, Case{0, false, {34, 22}, {34, 10}},
                        Case{0, true, {14, 10}, {14, 10}}}) {
    MControl control;
    control.m_MinimalSize = Size(10, 8);
    control.m_Size = Size(30, 20);
    control.m_EffectiveLayoutBorder = MVector2DT<int32_t>(2, 1);
    control.m_LayoutRatio = MVector2DT<int32_t>(c.ratioX, 100);
    control.SetControlFlag(MControlFlag::kPlastic, c.plastic);
    MLayout::CurrentSizeComputer current;
    MLayout::MinimalSizeComputer minimal;
    EXPECT_EQ(Size(current.GetW(control), current.GetH(control)), c.current) << c.ratioX << c.plastic;
    EXPECT_EQ(Size(minimal.GetW(control), minimal.GetH(control)), c.minimal) << c.ratioX << c.plastic;
  }
}

// A control that takes every drop.
struct Accepting : MControl {
  using MControl::MControl;
  char CanDrop(MControl&, const MStringT<60>&, MVector2DT<int>) override { return 1; }
  char ProcessDrop(MControl&, const MStringT<60>&, MVector2DT<int>) override { return 1; }
};

TEST(ControlDefaults, DropsClimbToTheFirstAcceptingAncestor) {
  MControl root;
  auto* accepting = new Accepting(&root, MStringT<60>("A"));
  auto* middle = new MControl(accepting, MStringT<60>("M"));
  auto* leaf = new MControl(middle, MStringT<60>("L"));
  const MStringT<60> type("text");
  EXPECT_EQ(leaf->CanDrop(root, type, Size(1, 1)), 1);
  EXPECT_EQ(leaf->ProcessDrop(root, type, Size(1, 1)), 1);
  EXPECT_EQ(root.CanDrop(*leaf, type, Size(1, 1)), 0);
  EXPECT_EQ(root.ProcessDrop(*leaf, type, Size(1, 1)), 0);
  EXPECT_EQ(leaf->ModifyResize(Size(300, 200)), Size(300, 200));
  int width = 5, height = 5;
  leaf->GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(Size(width, height), Size(0, 0));
  leaf->m_ResizingBorderSize = -3;
  EXPECT_EQ(leaf->GetCurrentResizingBorderSize(), -3);
}

}  // namespace
