// The layouts: the base with its attributes, the spacing it takes from the style and the
// two size computers; the occupy-border and switch layouts; the side and client stacks,
// the corner frame and the grid; and the defaults a plain control gives the layouts and
// the drag and drop code.
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/core/MWindowsModule.h"
#include "gui/layout/MLayout.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/widgets/MButton.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/StringTestSupport.h"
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
  for (const Case& c : {Case{"0", 1}, Case{"2", 3}, Case{"-32767", 0}, Case{"-1", 0},
                        Case{"2147483647", 2147483647}}) {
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

TEST_F(Layout, LayoutTagsCreateTheirLayouts) {
  struct Case {
    const char* tag;
    bool (*is)(MLayout*);
  };
  const Case cases[] = {
      {"grid", [](MLayout* l) { auto* g = dynamic_cast<MLayoutGrid*>(l); return g && g->GetColumnCount() == 3; }},
      {"TOP", [](MLayout* l) { auto* s = dynamic_cast<MLayoutTop*>(l); return s && s->GetSide() == MSide::Top; }},
      {"left", [](MLayout* l) { auto* s = dynamic_cast<MLayoutLeft*>(l); return s && s->GetSide() == MSide::Left; }},
      {"right", [](MLayout* l) { auto* s = dynamic_cast<MLayoutRight*>(l); return s && s->GetSide() == MSide::Right; }},
      {"bottom",
       [](MLayout* l) { auto* s = dynamic_cast<MLayoutBottom*>(l); return s && s->GetSide() == MSide::Bottom; }},
      {"corner", [](MLayout* l) { return dynamic_cast<MLayoutCorner*>(l) != nullptr; }},
      {"Vertical",
       [](MLayout* l) {
         auto* c = dynamic_cast<MLayoutVertical*>(l);
         return c && c->GetDirection() == MLayoutClient::kVertical && !c->m_ReverseOrder;
       }},
      {"horizontal",
       [](MLayout* l) {
         auto* c = dynamic_cast<MLayoutHorizontal*>(l);
         return c && c->GetDirection() == MLayoutClient::kHorizontal && !c->m_SwapWhenCollapsed;
       }},
  };
  for (const Case& c : cases) {
    MXmlItem root(MStringT<60>("root"));
    auto* element = new MXmlItem(MStringT<60>(c.tag), &root);  // root owns it
    element->SetAttribute(MStringT<60>("layoutspace"), MVariant(MStringT<60>("3")));
    element->SetAttribute(MStringT<60>("columns"), MVariant(MStringT<60>("3")));
    MControlXmlLoader::Global().CreateChildren(*m_Window, root, 0);
    ASSERT_EQ(m_Window->GetLayouts().GetCount(), 1) << c.tag;
    MLayout* layout = m_Window->GetLayouts()[0];
    EXPECT_TRUE(c.is(layout)) << c.tag;
    EXPECT_EQ(layout->m_LayoutSpace, 3) << c.tag;
    m_Window->ClearLayouts();
  }
}

// ---- Side and client stacks ------------------------------------------------------------------

// A plastic control whose client area stays 1200 square pixels: the width for a height h
// is 1200 / h and the other way round.
struct Plastic : MControl {
  using MControl::MControl;
  int GetPlasticClientSize(char, int size) override { return size > 0 ? 1200 / size : 0; }
};

// What one control of a vertical stack carries.
struct Stacked {
  int ratio = 100;
  int height = 0;
  int maximal = INT_MAX;  // standard units
  int collapsed = -1;     // the collapsed height; -1: not collapsed
  int border = 0;
};

std::string Placed(const std::vector<MControl*>& controls) {
  std::string text;
  for (const MControl* c : controls)
    text += std::to_string(c->m_Position.y) + "+" + std::to_string(c->GetEffectiveSize().y) + " ";
  return text;
}

TEST_F(Layout, VerticalStacksShareTheirLengthByRatio) {
  struct Case {
    const char* what;
    int length;
    bool reverse;
    std::vector<Stacked> controls;
    const char* placed;  // top + height of each control
  };
  const Case cases[] = {
      {"ratios 100 and 300", 400, false, {{100}, {300}}, "0+100 100+300 "},
      {"each share comes from what is left", 100, false, {{1}, {1}, {1}}, "0+33 33+33 66+34 "},
      {"reverse order ends the last control at the far edge", 400, true, {{0, 30}, {0, 20}}, "350+30 380+20 "},
      {"a capped control leaves the rest to those after it", 300, false, {{100, 0, 50}, {100}, {100}},
       "0+50 50+125 175+125 "},
      {"ratio 0 keeps its size and twice its border", 400, false, {{0, 20, INT_MAX, -1, 3}, {100}}, "3+20 26+374 "},
      {"a collapsed control keeps its collapsed height", 400, false, {{100, 90, INT_MAX, 15}, {100}},
       "0+15 15+385 "},
      {"a negative ratio counts as 0", 400, false, {{-100, 10}, {100}}, "0+10 10+390 "},
      {"large ratios do not overflow", 400, false, {{2000000000}, {2000000000}}, "0+200 200+200 "},
  };
  for (const Case& c : cases) {
    auto* stack = new MLayoutVertical(*m_Window);
    stack->m_LayoutSpace = -32767;
    stack->m_ReverseOrder = c.reverse;
    std::vector<MControl*> controls;
    for (const Stacked& stacked : c.controls) {
      MControl& control = Child();
      control.m_LayoutRatio.y = stacked.ratio;
      control.m_Size.y = stacked.height;
      control.m_MaximalClientSize.y = stacked.maximal;
      control.m_EffectiveLayoutBorder.y = stacked.border;
      if (stacked.collapsed >= 0) {
        control.SetCollapsed(MTypeStorage<char, char>(char(1)));
        control.m_CollapsedSize.y = stacked.collapsed;
      }
      stack->Add(control);
      controls.push_back(&control);
    }
    EXPECT_TRUE(Same(stack->ExecuteLayout(*m_Window, Rect(0, 0, 49, c.length - 1)), Rect(0, 0, -1, -1))) << c.what;
    EXPECT_EQ(Placed(controls), c.placed) << c.what;
    m_Window->ClearLayouts();
  }
}

TEST_F(Layout, SideBandsDockToTheirEdgeAndReturnTheRest) {
  struct Case {
    MSide::Enum side;
    Rect band;
    Rect rest;
  };
  const Rect area(0, 0, 199, 99);
  for (const Case& c : {Case{MSide::Left, {0, 0, 29, 99}, {31, 0, 199, 99}},
                        Case{MSide::Right, {170, 0, 199, 99}, {0, 0, 168, 99}},
                        Case{MSide::Top, {0, 0, 199, 19}, {0, 21, 199, 99}},
                        Case{MSide::Bottom, {0, 80, 199, 99}, {0, 0, 199, 78}}}) {
    auto* side = new MLayoutSide(*m_Window, c.side);
    MControl& control = Child(Size(30, 20));
    side->Add(control);
    EXPECT_TRUE(Same(side->ExecuteLayout(*m_Window, area), c.rest)) << c.side;
    EXPECT_TRUE(Same(control.GetRect(), c.band)) << c.side;
    m_Window->ClearLayouts();
  }

  // Hidden controls place nothing; a client stack uses the whole area even when empty.
  auto* top = new MLayoutTop(*m_Window);
  top->Add(Child(Size(30, 20), false));
  EXPECT_TRUE(Same(top->ExecuteLayout(*m_Window, area), area));
  auto* vertical = new MLayoutVertical(*m_Window);
  EXPECT_TRUE(Same(vertical->ExecuteLayout(*m_Window, area), Rect(0, 0, -1, -1)));

  // A single plastic control takes the width it needs for the area's height.
  m_Window->ClearLayouts();
  auto* left = new MLayoutLeft(*m_Window);
  auto* plastic = new Plastic(m_Window, MStringT<60>());
  plastic->SetControlFlag(MControlFlag::kPlastic, true);
  left->Add(*plastic);
  EXPECT_TRUE(Same(left->ExecuteLayout(*m_Window, area), Rect(13, 0, 199, 99)));
  EXPECT_EQ(plastic->m_MinimalSize.x, 12);

  // A side outside the four throws, with a control held.
  auto* bad = new MLayoutSide(*m_Window, static_cast<MSide::Enum>(7));
  EXPECT_TRUE(Same(bad->ExecuteLayout(*m_Window, area), area)) << "without controls nothing is asked";
  bad->Add(Child(Size(5, 5)));
  for (int call = 0; call < 2; ++call) {
    int v[8] = {3, 3, 3, 3, 3, 3, 3, 3};
    try {
      if (call == 0) bad->ExecuteLayout(*m_Window, area);
      else bad->GetMinSize(*m_Window, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
      ADD_FAILURE() << "no exception";
    } catch (const MException& e) {
      EXPECT_EQ(Utf8(e.m_Message), "Invalid side-layout direction.");
      for (int value : v) EXPECT_EQ(value, 3) << "the accumulators stay";
    }
  }
}

// A caption row: buttons placed from the right, then the text that takes what they left.
TEST_F(Layout, TheFirstControlOfAReversedRowFillsTheRestWhenFlagged) {
  struct Case {
    const char* what;
    bool fills;
    int textRatio;
    const char* text;  // left + width of the text control
  };
  // The text cannot grow beyond its minimal width 30 unless it fills the rest; a fixed text
  // gets the whole rest as its rectangle and keeps its own width at the rectangle's left.
  const Case cases[] = {
      {"a stretching text takes the rest beyond its cap", true, 100, "0+160"},
      {"without the flag the cap holds at the far end", false, 100, "130+30"},
      {"a fixed text lies at the left edge of the rest", true, 0, "0+50"},
      {"without the flag a fixed text ends beside the buttons", false, 0, "110+50"},
  };
  for (const Case& c : cases) {
    auto* row = new MLayoutHorizontal(*m_Window);
    row->m_LayoutSpace = -32767;
    row->m_ReverseOrder = true;
    MControl& text = Child();
    text.m_LayoutRatio.x = c.textRatio;
    text.m_Size.x = 50;
    text.m_FillTheRest = c.fills;
    text.m_MinimalSize.x = 30;
    text.SetControlFlag(MControlFlag::kResizableX, false);
    row->Add(text);
    for (int i = 0; i < 2; ++i) {
      MControl& button = Child();
      button.m_LayoutRatio.x = 0;
      button.m_Size.x = 20;
      row->Add(button);
    }
    row->ExecuteLayout(*m_Window, Rect(0, 0, 199, 19));
    EXPECT_EQ(std::to_string(text.m_Position.x) + "+" + std::to_string(text.GetEffectiveSize().x), c.text) << c.what;
    m_Window->ClearLayouts();
  }
}

TEST_F(Layout, StacksNeedWhatGivesEachShareItsControl) {
  // Two ratio-100 controls of minimal heights 10 and 40, no spacing: 80 high, because the
  // second's half must hold 40.
  auto* vertical = new MLayoutVertical(*m_Window);
  vertical->m_LayoutSpace = -32767;
  vertical->Add(Child(Size(25, 10)));
  vertical->Add(Child(Size(15, 40)));
  int usedX = 0, usedY = 0, remainingX = 0, remainingY = 0, gaps[4] = {5, 5, 5, 5};
  vertical->GetMinSize(*m_Window, usedX, usedY, remainingX, remainingY, gaps[0], gaps[1], gaps[2], gaps[3]);
  EXPECT_EQ(remainingY, 80);
  EXPECT_EQ(usedX, 25) << "the stack's width is taken across";
  for (int gap : gaps) EXPECT_EQ(gap, 0);

  // A left band 30 wide takes its width and one spacing; the spacing shows as the left gap
  // while nothing after it needs room.
  m_Window->ClearLayouts();
  auto* left = new MLayoutLeft(*m_Window);
  left->Add(Child(Size(30, 20)));
  usedX = usedY = remainingX = remainingY = 0;
  left->GetMinSize(*m_Window, usedX, usedY, remainingX, remainingY, gaps[0], gaps[1], gaps[2], gaps[3]);
  EXPECT_EQ(Size(usedX, usedY), Size(31, 0));
  EXPECT_EQ(Size(remainingX, remainingY), Size(0, 20));
  EXPECT_EQ(gaps[0], 1);
  EXPECT_EQ(gaps[2], 0);
}

TEST_F(Layout, OkCancelStripLiesAtTheBottomOfTheClientArea) {
  MControl& field = Child(Size(200, 50));
  m_Window->SetClientLayout(&field);
  MButton* ok = nullptr;
  MButton* cancel = m_Window->CreateOkCancelButtons(0, &ok, MContent(), MContent());
  m_Window->m_Size = Size(300, 200);
  m_Window->DetectMinimalSize();
  m_Window->ExecuteLayout();
  const Rect client = m_Window->m_ClientLayoutRect;
  ASSERT_GT(client.GetHeight(), 24);
  for (MButton* button : {ok, cancel}) {
    const Rect r = button->GetRect();
    EXPECT_EQ(r.bottom, client.bottom);
    EXPECT_GE(r.GetHeight(), 24);
  }
  EXPECT_LT(ok->GetRect().right, cancel->GetRect().left) << "Ok comes first";
  EXPECT_EQ(m_Window->m_ClientRect.bottom, ok->GetRect().top - 2) << "the rest ends one spacing above the strip";
}

// ---- Corner ----------------------------------------------------------------------------------

class Corner : public Layout {
 protected:
  // control joins the corner as a definition with that target would make it.
  void Place(MControl& control, const char* target, Attributes more = {}) {
    MXmlItem item = Element(more);
    item.SetAttribute(MStringT<60>("target"), MVariant(MStringT<60>(target)));
    m_Corner->Add(control);
    m_Corner->LoadControlDefinition(control, item);
  }
  void SetUp() override {
    Layout::SetUp();
    m_Corner = new MLayoutCorner(*m_Window);  // the window owns its layouts
  }
  MLayoutCorner* m_Corner = nullptr;
};

TEST_F(Corner, TargetsPlaceCornersAndBands) {
  const Rect area(0, 0, 199, 99);
  EXPECT_TRUE(Same(m_Corner->ExecuteLayout(*m_Window, area), area)) << "nothing held";

  // A left band 40 wide with its spacing: the inner area starts right of it.
  MControl& band = Child(Size(39, 10));
  Place(band, "left");
  EXPECT_EQ(band.m_PlacingLayout, &m_Corner->GetLeftBand());
  EXPECT_TRUE(Same(m_Corner->ExecuteLayout(*m_Window, area), Rect(40, 0, 199, 99)));
  EXPECT_TRUE(Same(band.GetRect(), Rect(0, 0, 39, 99))) << "the band with its spacing";

  // A top-left control 30 wide widens the left column; the top band starts one spacing
  // (the style's, now that a corner control is held) right of it.
  m_Window->ClearLayouts();
  m_Corner = new MLayoutCorner(*m_Window);
  MControl& narrow = Child(Size(19, 10));
  MControl& corner = Child(Size(30, 10));
  MControl& top = Child(Size(10, 10));
  Place(narrow, "left");
  Place(corner, "CORNER0");
  Place(top, "Top");
  EXPECT_EQ(m_Corner->GetCornerControl(MLayoutCorner::kTopLeft), &corner);
  EXPECT_EQ(corner.m_LayoutPlacement, 0);
  EXPECT_TRUE(Same(m_Corner->ExecuteLayout(*m_Window, area), Rect(31, 12, 199, 99)));
  EXPECT_EQ(top.GetRect().left, 31);
  EXPECT_EQ(narrow.GetRect().top, 12) << "below the corner and one spacing";
  int usedX = 0, usedY = 0, remainingX = 0, remainingY = 0, gaps[4] = {};
  m_Corner->GetMinSize(*m_Window, usedX, usedY, remainingX, remainingY, gaps[0], gaps[1], gaps[2], gaps[3]);
  EXPECT_EQ(Size(usedX, usedY), Size(31, 12));

  // A hidden corner control moves nothing.
  corner.SetVisible(0);
  EXPECT_TRUE(Same(m_Corner->ExecuteLayout(*m_Window, area), Rect(21, 12, 199, 99)));
  EXPECT_EQ(top.GetRect().left, 20);

  // A second control for the same corner replaces the first, which stays a sub-control.
  MControl& second = Child(Size(5, 5));
  Place(second, "corner0");
  EXPECT_EQ(m_Corner->GetCornerControl(MLayoutCorner::kTopLeft), &second);
  EXPECT_EQ(corner.m_PlacingLayout, nullptr);
  EXPECT_EQ(corner.GetParent(), m_Window);
  EXPECT_EQ(m_Corner->GetControlCount(), 1);

  // A destroyed corner control leaves its slot.
  delete &second;
  EXPECT_EQ(m_Corner->GetCornerControl(MLayoutCorner::kTopLeft), nullptr);
  EXPECT_EQ(m_Corner->ExecuteLayout(*m_Window, area).left, 20);
}

TEST_F(Corner, BadTargetsThrowAndLeaveTheControlUnplaced) {
  struct Case {
    const char* target;  // null: no "target"
    const char* message;
  };
  for (const Case& c : {Case{nullptr, "Could not find required attribute (target)."},
                        Case{"middle", "Invalid target for corner layout."}}) {
    MControl& control = Child();
    MXmlItem item = Element({});
    if (c.target) item.SetAttribute(MStringT<60>("target"), MVariant(MStringT<60>(c.target)));
    m_Corner->Add(control);
    try {
      m_Corner->LoadControlDefinition(control, item);
      ADD_FAILURE() << "no exception";
    } catch (const MException& e) {
      EXPECT_EQ(Utf8(e.m_Message), c.message);
    }
    EXPECT_EQ(control.m_PlacingLayout, nullptr);
    EXPECT_EQ(control.GetParent(), m_Window);
  }

  // A band target resets the spacing before "space" is read.
  MControl& spaced = Child();
  MControl& plain = Child();
  spaced.SetLayoutSpacing(77);
  plain.SetLayoutSpacing(77);
  Place(spaced, "bottom", {{"space", "6"}});
  Place(plain, "bottom");
  EXPECT_EQ(spaced.GetLayoutSpacing(), 6);
  EXPECT_EQ(plain.GetLayoutSpacing(), 0);
  EXPECT_EQ(m_Corner->GetBottomBand().GetControlCount(), 2);
}

// ---- Grid ------------------------------------------------------------------------------------

class Grid : public Layout {
 protected:
  // A grid as a "grid" element with these attributes makes it.
  MLayoutGrid& Make(Attributes attributes) {
    auto* grid = new MLayoutGrid(*m_Window);  // the window owns its layouts
    MXmlItem item = Element(attributes);
    grid->LoadDefinition(item);
    return *grid;
  }
  // control joins grid as a control element with these attributes makes it.
  MControl& Place(MLayoutGrid& grid, MControl& control, Attributes attributes = {}) {
    MXmlItem item = Element(attributes);
    grid.Add(control);
    grid.LoadControlDefinition(control, item);
    return control;
  }
  MControl& Sized(Size size, int ratioX = 100) {
    MControl& c = Child(size);
    c.m_Size = size;
    c.m_LayoutRatio.x = ratioX;
    return c;
  }
};

TEST_F(Grid, SpansMoveTheCursorAndAreCutToTheRow) {
  MLayoutGrid& grid = Make({{"columns", "3"}, {"layoutspace", "-32767"}});
  MControl& wide = Place(grid, Sized(Size(10, 10)), {{"hspan", "2"}});
  MControl& third = Place(grid, Sized(Size(10, 10)));
  EXPECT_EQ(grid.GetCell(0, 0), &wide);
  EXPECT_EQ(grid.GetCell(1, 0), nullptr);
  EXPECT_EQ(grid.GetCell(2, 0), &third);

  // A span of 5 from column 1: cut to two columns for sizes, but five fields skipped.
  MControl& first = Place(grid, Sized(Size(10, 10), 0));
  MControl& overlong = Place(grid, Sized(Size(10, 10)), {{"hspan", "5"}, {"vspan", "0"}});
  MControl& next = Place(grid, Sized(Size(10, 10), 0));
  EXPECT_EQ(grid.GetCell(1, 1), &overlong);
  EXPECT_EQ(grid.GetCell(0, 3), &next);
  EXPECT_EQ(overlong.m_LayoutSpan, MVector2DT<int16_t>(5, 1)) << "a vspan below 1 counts as 1";
  // Column 0 takes the spanning control's ratio, column 1 has none: 150 + 0 + 150.
  grid.ExecuteLayout(*m_Window, Rect(0, 0, 299, 99));
  EXPECT_TRUE(Same(first.GetRect(), Rect(0, 10, 9, 19))) << "ratio 0 keeps its width";
  EXPECT_TRUE(Same(overlong.GetRect(), Rect(150, 10, 299, 19))) << "covers the two columns left in its row";
}

TEST_F(Grid, ColumnsShareTheFreeWidthByRatio) {
  struct Case {
    int firstRatio;
    Size firstSize;
    int secondRatio;
    int firstWidth, secondLeft, secondWidth;
  };
  // A negative ratio counts as 0; large ratios share without overflow.
  for (const Case& c : {Case{1, {0, 10}, 3, 100, 100, 300}, Case{0, {150, 10}, 3, 150, 150, 250},
                        Case{-5, {150, 10}, 3, 150, 150, 250},
                        Case{715827882, {0, 10}, 2147483646, 100, 100, 300}}) {
    MLayoutGrid& grid = Make({{"columns", "2"}, {"layoutspace", "-32767"}});
    MControl& a = Place(grid, Sized(c.firstSize, c.firstRatio));
    MControl& b = Place(grid, Sized(Size(0, 10), c.secondRatio));
    const Rect rest = grid.ExecuteLayout(*m_Window, Rect(0, 0, 399, 99));
    EXPECT_EQ(a.GetRect().GetWidth(), c.firstWidth) << c.firstRatio;
    EXPECT_EQ(b.GetRect().left, c.secondLeft) << c.firstRatio;
    EXPECT_EQ(b.GetRect().GetWidth(), c.secondWidth) << c.firstRatio;
    EXPECT_TRUE(Same(rest, Rect(0, 10, 399, 99))) << "the area below the row";
    m_Window->ClearLayouts();
  }

  // With vertical fill the rows share the height by their ratios y.
  MLayoutGrid& filled = Make({{"verticalfill", "1"}, {"layoutspace", "-32767"}});
  MControl& upper = Place(filled, Sized(Size(10, 0)));
  MControl& lower = Place(filled, Sized(Size(10, 0)));
  upper.m_LayoutRatio.y = lower.m_LayoutRatio.y = 1;
  filled.ExecuteLayout(*m_Window, Rect(0, 0, 99, 100));
  EXPECT_EQ(upper.GetRect().GetHeight(), 50);
  EXPECT_EQ(lower.GetRect().top, 50);
  EXPECT_EQ(lower.GetRect().GetHeight(), 51);
}

TEST_F(Grid, HiddenRowsAndEmptyGridsTakeNoRoom) {
  const Rect area(0, 0, 99, 99);
  MLayoutGrid& empty = Make({});
  EXPECT_TRUE(Same(empty.ExecuteLayout(*m_Window, area), area));

  // Row spacing 1: the hidden row has height 0 and no spacing.
  MLayoutGrid& grid = Make({});
  MControl& top = Place(grid, Sized(Size(10, 20)));
  Place(grid, Child(Size(10, 40), false));
  MControl& bottom = Place(grid, Sized(Size(10, 30)));
  EXPECT_TRUE(Same(grid.ExecuteLayout(*m_Window, area), Rect(0, 52, 99, 99)));
  EXPECT_EQ(grid.GetRow(1).m_Height, 0);
  EXPECT_EQ(top.GetRect().top, 0);
  EXPECT_EQ(bottom.GetRect().top, 21);

  // Its minimal size: the rows with their spacing, the widest column.
  int usedX = 0, usedY = 0, remainingX = 0, remainingY = 0, gaps[4] = {};
  grid.GetMinSize(*m_Window, usedX, usedY, remainingX, remainingY, gaps[0], gaps[1], gaps[2], gaps[3]);
  EXPECT_EQ(Size(usedX, usedY), Size(0, 52));
  EXPECT_EQ(Size(remainingX, remainingY), Size(10, 0));
  EXPECT_EQ(gaps[1], 1) << "the last row spacing is not needed by anything below";
}

TEST_F(Grid, OutOfRangeColumnsAndSpansStayInsideTheCells) {
  for (const char* columns : {"0", "-3"}) {
    MLayoutGrid& grid = Make({{"columns", columns}});
    EXPECT_EQ(grid.GetColumnCount(), 1) << columns;
    MControl& a = Place(grid, Sized(Size(10, 10)));
    MControl& b = Place(grid, Sized(Size(10, 10)), {{"hspan", "0"}});
    EXPECT_EQ(grid.GetCell(0, 1), &b) << columns;
    grid.ExecuteLayout(*m_Window, Rect(0, 0, 99, 99));
    EXPECT_EQ(a.GetRect().GetWidth(), 100) << columns;
    m_Window->ClearLayouts();
  }

  // A huge span is kept as the largest 16-bit span and skips a bounded number of fields.
  MLayoutGrid& grid = Make({{"columns", "2"}});
  MControl& huge = Place(grid, Sized(Size(10, 10)), {{"hspan", "2147483647"}});
  EXPECT_EQ(huge.m_LayoutSpan.x, INT16_MAX);
  EXPECT_LE(grid.GetRowCount(), MLayoutGrid::kMaxSkippedRows);
  MControl& after = Place(grid, Sized(Size(10, 10)));
  EXPECT_EQ(grid.GetCell(grid.GetCursorColumn() == 0 ? 1 : grid.GetCursorColumn() - 1,
                         grid.GetCursorColumn() == 0 ? grid.GetCursorRow() - 1 : grid.GetCursorRow()),
            &after);
  const Rect rest = grid.ExecuteLayout(*m_Window, Rect(0, 0, 99, 99));
  EXPECT_EQ(huge.GetRect().GetWidth(), 100) << "cut to the two columns";
  EXPECT_EQ(rest.top, 22) << "two rows of 10 with their spacing";
  int v[8] = {};
  grid.GetMinSize(*m_Window, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  EXPECT_EQ(v[1], 22);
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
