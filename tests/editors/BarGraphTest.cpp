// The harmonics bar graph: octave columns and their labels, painting bars with the pointer,
// snapping, fine adjustment, the right-click default, the cursor and the pointer contacts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "OscillatorKit.h"
#include "editors/MBarGraph.h"
#include "editors/MGraphEditor.h"
#include "gui/core/MStdCursor.h"
#include "gui/lists/MMenu.h"

using namespace oscillator_kit;

namespace {

// A graph editor whose field is (0, 0) .. (width, 100), showing count bars.
struct BarFixture {
  BarFixture(MControl& parent, int count, int width) : m_Count(count) {
    m_Editor = new MGraphEditor(parent, Text("Graph"));
    // The field is set by hand so that the arithmetic is plain: a bar is width / count pixels
    // wide, the top at y = 0 is the value 1 and the bottom at y = 100 is 0.
    m_Editor->m_FieldLeft = 0, m_Editor->m_FieldTop = 0, m_Editor->m_FieldRight = width, m_Editor->m_FieldBottom = 100;
    m_Graph.m_Values = m_Values;
    // The graph works through pointers to this fixture's array and count, so a test can write a
    // value directly and the graph sees it without being told.
    m_Graph.m_Count = &m_Count;
    m_Editor->AddGraph(m_Graph, 1);
    m_Graph.m_OnBarChange.Add(&m_Changes, &BarFixture::Changes::On);
  }
  // The editor belongs to the parent and outlives this fixture, while the graph is a member and
  // dies with it. Without the removal the editor would be left with a dangling graph.
  ~BarFixture() { m_Editor->RemoveGraph(m_Graph); }
  // Passes the event straight to the graph and returns its answer: 1 when it was handled, 0 when
  // not.
  int Send(int32_t kind, Point at, uint8_t keys = 0, int contact = 0) {
    E event = Mouse(kind, *m_Editor, at, keys);
    event.m_Contact = contact;
    return m_Graph.Event(*m_Editor, event);
  }
  struct Changes : MEventTarget {
    void On(MOnItemParams<int>& params) { bars.push_back(params.m_Item); }
    std::vector<int> bars;
  } m_Changes;
  float m_Values[32] = {};
  int32_t m_Count;
  MHarmonicsBarGraph m_Graph;
  MGraphEditor* m_Editor;  // owned by the parent
};

class BarGraph : public ::testing::Test {
 protected:
  // A BarFixture is a local of the test body and is destroyed before this parent, so its
  // destructor still finds a live editor.
  MControl m_Parent{nullptr, Text("Parent")};
  KitStyle m_Style;
  // Takes the style declared above it, so the order of these two members matters.
  Recorder m_Drawer{m_Style};
};

}  // namespace

TEST_F(BarGraph, OctaveColumnsAreShadedAndLabelled) {
  BarFixture bars(m_Parent, 16, 320);  // 20 pixels a bar
  bars.m_Graph.Paint(*bars.m_Editor, m_Drawer);
  std::set<int> shaded;
  const MColor shade(0, 0, 255, 100 * 256 / 256);
  // Keeps the fills in the shade colour that span the full height of the field. Dividing the left
  // edge by the bar width of 20 gives the bar's index.
  for (const auto& fill : m_Drawer.Of('F'))
    if (Same(fill.colour, shade) && fill.rect.top == 0 && fill.rect.bottom == 100) shaded.insert(fill.rect.left / 20);
  // Octaves are the harmonics 1, 2, 4, 8 and 16, and bar i is harmonic i + 1, so the columns are
  // the powers of two minus one.
  EXPECT_EQ(shaded, (std::set<int>{0, 1, 3, 7, 15}));
  std::vector<std::pair<int, std::string>> labels;
  for (const auto& [bar, mask] : bars.m_Graph.m_LabelMasks) labels.emplace_back(bar, Utf8(mask->m_Text));
  // Sorted by bar so that the comparison does not depend on the order in which the label container
  // is walked.
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::pair<int, std::string>>{
                        {0, "Fundamental"}, {1, "+1 oct"}, {3, "+2 oct"}, {7, "+3 oct"}, {15, "+4 oct"}}));
  EXPECT_EQ(m_Drawer.Of('M').size(), 5u) << "one label mask drawn per octave";
}

TEST_F(BarGraph, LabelTextContrastsWithTheBarColour) {
  struct Case {
    MColor shape;
    uint8_t expected;  // label red, green, blue
  } cases[] = {{MColor(250, 250, 250, 255), 0}, {MColor(20, 20, 20, 255), 255}};
  for (const Case& c : cases) {
    m_Style.shape = c.shape;
    // The recorder keeps adding to its list, so the masks of the previous colour have to go before
    // the next paint.
    m_Drawer.ops.clear();
    BarFixture bars(m_Parent, 16, 320);
    bars.m_Graph.Paint(*bars.m_Editor, m_Drawer);
    const auto masks = m_Drawer.Of('M');
    ASSERT_FALSE(masks.empty());
    for (const auto& mask : masks) {
      EXPECT_EQ(mask.colour.r, c.expected);
      EXPECT_EQ(mask.colour.b, c.expected);
      EXPECT_EQ(mask.colour.a, 256 * 220 / 256) << "the bar colour's alpha";
    }
  }
}

TEST_F(BarGraph, BarsNarrowerThanAPixelPaintNothing) {
  // Sixteen bars in 10 pixels are 0.625 pixels each. The first bar gets a value so that the empty
  // drawing is not just due to silent bars.
  BarFixture bars(m_Parent, 16, 10);
  bars.m_Values[0] = 1;
  bars.m_Graph.Paint(*bars.m_Editor, m_Drawer);
  EXPECT_TRUE(m_Drawer.ops.empty());
  BarFixture none(m_Parent, 0, 320);
  none.m_Graph.Paint(*none.m_Editor, m_Drawer);
  EXPECT_TRUE(m_Drawer.ops.empty());
  EXPECT_EQ(none.Send(E::kButtonPress, Point(5, 5)), 0) << "no bars, no editing";
}

TEST_F(BarGraph, APressAndDragPaintsTheBarsThePointerPasses) {
  BarFixture bars(m_Parent, 16, 160);  // 10 pixels a bar
  EXPECT_EQ(bars.Send(E::kButtonPress, Point(35, 0), E::kLeftButton), 1);
  EXPECT_EQ(bars.m_Values[3], 1.0f);
  // The value is 1 - y / 100, so y = 40 gives 0.6 and y = 80 gives 0.2. The bar comes from x: 45 /
  // 10 is bar 4.
  bars.Send(E::kPointerMove, Point(45, 40), E::kLeftButton);
  bars.Send(E::kPointerMove, Point(55, 80), E::kLeftButton);
  EXPECT_FLOAT_EQ(bars.m_Values[4], 0.6f);
  EXPECT_FLOAT_EQ(bars.m_Values[5], 0.2f);
  EXPECT_EQ(bars.m_Values[2], 0.0f);
  EXPECT_EQ(bars.m_Changes.bars, (std::vector<int>{3, 4, 5}));
  // At y = 140 the pointer is below the field and the formula would give -0.4.
  bars.Send(E::kPointerMove, Point(55, 140), E::kLeftButton);
  EXPECT_EQ(bars.m_Values[5], 0.0f) << "clamped to the minimum";
  EXPECT_EQ(bars.Send(E::kButtonRelease, Point(55, 80)), 1);
  EXPECT_EQ(bars.Send(E::kPointerMove, Point(65, 10)), 0) << "a move without a button is not ours";
  EXPECT_EQ(bars.Send(E::kButtonPress, Point(-3, 10)), 0) << "left of every bar";
  EXPECT_EQ(bars.Send(E::kButtonPress, Point(170, 10)), 0) << "right of every bar";
}

TEST_F(BarGraph, AStepCountSnapsHalvesToEven) {
  BarFixture bars(m_Parent, 16, 160);
  // Three steps are the values 0, 0.5 and 1, found by rounding value * 2. A height of 0.25 gives
  // 0.5 and rounds to 0, while 0.75 gives 1.5 and rounds to 2, which is the value 1.
  bars.m_Graph.m_StepCount = 3;
  struct Case {
    int y;
    float value;
  } cases[] = {{70, 0.5f}, {80, 0.0f}, {75, 0.0f}, {25, 1.0f}};  // 0.3, 0.2, 0.25, 0.75 of the height
  for (const Case& c : cases) {
    bars.Send(E::kButtonPress, Point(5, c.y), E::kLeftButton);
    bars.Send(E::kButtonRelease, Point(5, c.y));
    EXPECT_EQ(bars.m_Values[0], c.value) << c.y;
  }
}

namespace {
// Stands in for the user at the default menu: records the rows, chooses answer.
struct Hook {
  // The hook is a plain function without a context argument, so the recorded rows and the answer
  // have to be static. The rows are cleared on each run, so they describe the latest menu.
  static int Record(MMenu& menu, MControl*) {
    texts.clear();
    for (int i = 0; i < menu.GetItemCount(); ++i) texts.push_back(Utf8(menu.GetMenuItem(i).m_Text));
    return answer;
  }
  static inline std::vector<std::string> texts;
  static inline int answer = -1;
};
}  // namespace

TEST_F(BarGraph, TheRightButtonOpensTheDefaultMenuOrResets) {
  // The hook and the right-click rule are shared by the whole process and are put back at the end.
  // The checks between are EXPECTs, since a failed ASSERT would return early and skip that.
  const MMenu::RunHook previous = MMenu::SetRunHook(&Hook::Record);
  Hook::answer = -1;  // a repeated run starts unanswered too
  const bool rule = MWindows::RightClickDefault;
  MWindows::RightClickDefault = false;
  BarFixture bars(m_Parent, 16, 160);
  bars.m_Values[2] = 0.7f;
  EXPECT_EQ(bars.Send(E::kRightButtonDown, Point(25, 50)), 1);
  EXPECT_EQ(Hook::texts, (std::vector<std::string>{"Default value"}));
  EXPECT_EQ(bars.m_Values[2], 0.7f) << "nothing chosen";
  bars.Send(E::kRightButtonUp, Point(25, 50));
  // A help message on the editor adds the second row to the menu.
  bars.m_Editor->SetHelpMessage(Text("Levels."));
  Hook::answer = 1;
  bars.Send(E::kRightButtonDown, Point(25, 50));
  bars.Send(E::kRightButtonUp, Point(25, 50));
  EXPECT_EQ(Hook::texts, (std::vector<std::string>{"Default value", "Help"}));
  EXPECT_EQ(bars.m_Values[2], 0.0f) << "chose the default";
  bars.m_Values[2] = 0.7f;
  // Clearing the rows first makes an empty list proof that no menu ran.
  Hook::texts.clear();
  bars.Send(E::kRightButtonDown, Point(25, 50), E::kCommandKey);
  EXPECT_TRUE(Hook::texts.empty()) << "Command resets without a menu";
  EXPECT_EQ(bars.m_Values[2], 0.0f);
  MWindows::RightClickDefault = rule;
  MMenu::SetRunHook(previous);
}

TEST_F(BarGraph, ContactsBeyondTheStateTableAreNotHandled) {
  BarFixture bars(m_Parent, 16, 160);
  // The state table holds the contacts 0 to 15. Numbers on either side of it must be refused
  // before they are used as an index, for presses and releases alike.
  for (int contact : {16, 17, -1, 1000}) {
    EXPECT_EQ(bars.Send(E::kButtonPress, Point(35, 0), E::kLeftButton, contact), 0) << contact;
    EXPECT_EQ(bars.Send(E::kRightButtonDown, Point(35, 0), 0, contact), 0) << contact;
    EXPECT_EQ(bars.Send(E::kButtonRelease, Point(35, 0), 0, contact), 0) << contact;
  }
  EXPECT_EQ(bars.m_Values[3], 0.0f);
  EXPECT_EQ(bars.Send(E::kButtonPress, Point(35, 0), E::kLeftButton, 15), 1) << "the last contact of the table";
  EXPECT_EQ(bars.m_Values[3], 1.0f);
  EXPECT_TRUE(bars.m_Graph.m_Pointers[15].m_Left);
  E lost;
  // The event names no particular contact, yet contact 15 must be released: otherwise it would
  // still count as pressed after its release went elsewhere.
  lost.m_Kind = E::kFocusLost;
  bars.m_Graph.Event(*bars.m_Editor, lost);
  EXPECT_FALSE(bars.m_Graph.m_Pointers[15].m_Left) << "a lost focus clears every contact";
}

TEST_F(BarGraph, ACountBeyondTheArrayShowsNoFurtherBars) {
  BarFixture bars(m_Parent, 16, 160);
  bars.m_Graph.m_Capacity = 8;  // the array's size
  // The smaller of the count and the capacity wins. The width is then shared among 8 bars, so x =
  // 155 is 155 / 20, bar 7, and no index reaches past the array.
  EXPECT_EQ(bars.m_Graph.GetBarCount(), 8);
  EXPECT_EQ(bars.Send(E::kButtonPress, Point(155, 0), E::kLeftButton), 1) << "now 20 pixels a bar: bar 7";
  EXPECT_EQ(bars.m_Values[7], 1.0f);
  EXPECT_EQ(bars.m_Values[15], 0.0f);
}

namespace {
class BarGraphWindow : public Headless {};
}  // namespace

TEST_F(BarGraphWindow, CommandAdjustsTheFirstBarFinelyAndHoldsThePointer) {
  BarFixture bars(m_Window, 16, 160);
  bars.m_Values[2] = 0.5f;
  EXPECT_EQ(bars.m_Graph.GetCursor(*bars.m_Editor, Point(25, 50), nullptr), MStdCursor::Arrow);
  // The system pointer is moved along with the sent events, because fine adjustment also holds the
  // pointer in place and not just the event's point counts.
  PointerAt(Point(25, 50));
  bars.Send(E::kButtonPress, Point(25, 50), E::kLeftButton | E::kCommandKey);
  EXPECT_EQ(bars.m_Values[2], 0.5f) << "the press itself moves nothing";
  EXPECT_EQ(bars.m_Graph.GetCursor(*bars.m_Editor, Point(25, 50), nullptr), MStdCursor::Pen);
  HoldCommand(true);
  EXPECT_EQ(bars.m_Graph.GetCursor(*bars.m_Editor, Point(25, 50), nullptr), MStdCursor::Hollow);
  // Taken before the first fine move, so that only the warps of the two moves below are counted.
  const size_t warps = Warps();
  PointerAt(Point(35, 40));
  bars.Send(E::kPointerMove, Point(35, 40), E::kLeftButton | E::kCommandKey);  // over bar 3
  // Fine adjustment works at a tenth of the normal rate: 10 pixels would usually be 0.1 and here
  // add 0.01.
  EXPECT_NEAR(bars.m_Values[2], 0.51, 1e-6) << "10 pixels up";
  PointerAt(Point(35, 30));
  bars.Send(E::kPointerMove, Point(35, 30), E::kLeftButton | E::kCommandKey);
  EXPECT_NEAR(bars.m_Values[2], 0.52, 1e-6);
  EXPECT_EQ(bars.m_Values[3], 0.0f) << "bar 2 stays the target";
  // The window system pins the pointer at the first fine step and puts it back there.
  EXPECT_EQ(Warps(), warps + 1);
  // The reference point stays where the pointer is pinned, so the second move counted 40 - 30 = 10
  // pixels from it.
  EXPECT_EQ(bars.m_Graph.m_LastPoint, Point(35, 40));
  HoldCommand(false);
  bars.Send(E::kButtonRelease, Point(25, 50));
  EXPECT_EQ(bars.m_Graph.GetCursor(*bars.m_Editor, Point(25, 50), nullptr), MStdCursor::Arrow);
}
