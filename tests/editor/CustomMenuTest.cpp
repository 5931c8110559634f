// The skinnable menu: the click bands and the cursor over them, cycling through the
// entries, the plain control handling with modifiers, the wheel, the category cut of the
// text, the arrows, and the size from the picture or "size".
#include <string>
#include <vector>

#include "CustomKnobKit.h"
#include "editor/MCustomMenu.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/lists/MMenu.h"
#include "params/MValueContentList.h"

namespace {
using namespace knob_test;
using E = MSystemEventParams;

MSystemEventParams Event(int kind, int x = 0, int y = 0, uint8_t keys = 0, int wheel = 0) {
  MSystemEventParams params;
  params.m_Kind = kind;
  params.m_X = x;
  params.m_Y = y;
  params.m_KeyState = keys;
  params.m_WheelDelta = wheel;
  return params;
}

// Counts the menus shown (the value-set menu, the default-value menu, the help menu) and
// chooses nothing.
int g_Menus = 0;
int NoChoice(MMenu&, MControl*) {
  ++g_Menus;
  return -1;
}

struct Changes : MEventTarget {
  explicit Changes(MControl& control) { control.m_OnChange.Add(this, &Changes::OnChange); }
  void OnChange(MOnNotifyParams&) { ++count; }
  int count = 0;
};

// A value that records the steps Increase is given (a change unless 0).
struct SteppedValue : MValueDouble {
  SteppedValue() : MValueDouble(MTypeStorage<double, double>(0.5), 0.0, 1.0) {}
  bool Increase(int amount) override {
    m_Steps += amount;
    return amount != 0;
  }
  int m_Steps = 0;
};

// A line (integer end points) or a filled triangle, as the arrows are drawn.
struct Shape {
  std::vector<MVector2DT<int>> points;
  MColor colour;
};

class ShapeDrawer : public RecordingDrawer {
 public:
  void FillTriangle(MVector2DT<int> a, MVector2DT<int> b, MVector2DT<int> c, MColor colour, MColorOp::Enum) override {
    m_Triangles.push_back({{a, b, c}, colour});
  }
  void Line(const MVector2DT<int>& from, const MVector2DT<int>& to, const MLineParams& params) override {
    m_IntLines.push_back({{from, to}, params.m_Color});
  }
  std::vector<Shape> m_Triangles;
  std::vector<Shape> m_IntLines;
};

// The menu with its pop-up list in reach: the value-set menu shows it without blocking.
struct OpenMenu : MCustomMenu {
  using MCustomMenu::MCustomMenu;
  MMenu* ValueMenu() const { return m_ValueMenu; }
};

class CustomMenu : public CustomKnobKit {
 protected:
  void SetUp() override {
    CustomKnobKit::SetUp();
    g_Menus = 0;
    m_PreviousHook = MMenu::SetRunHook(&NoChoice);
  }
  void TearDown() override {
    MMenu::SetRunHook(m_PreviousHook);
    CustomKnobKit::TearDown();
  }
  // A list value over the texts, at index (owned by the test).
  MValueContentList* List(const std::vector<std::string>& texts, int index = 0) {
    m_Contents.push_back(std::make_unique<MList<MContent>>());
    for (const std::string& text : texts) m_Contents.back()->Add(new MContent(FromUtf8(text), MContent::kValueOptions));
    m_Values.push_back(std::make_unique<MValueContentList>(m_Contents.back().get(), static_cast<int>(texts.size()), 0, index));
    return m_Values.back().get();
  }
  OpenMenu& Menu(const std::string& attributes, MValue* value) {
    return LoadAs<OpenMenu>(attributes, "", value, static_cast<char>(0));
  }
  int Index(MCustomMenu& menu) { return static_cast<MValueContentList*>(menu.GetValue())->GetIndex(); }

  MMenu::RunHook m_PreviousHook = nullptr;
  std::vector<std::unique_ptr<MList<MContent>>> m_Contents;
  std::vector<std::unique_ptr<MValueContentList>> m_Values;
};

TEST_F(CustomMenu, PressesInTheBandsStepAndBetweenThemOpenTheValueMenu) {
  struct Case {
    const char* attributes;
    MVector2DT<int> point;
    int index;  // after the press, from 2; -1: the value-set menu opened instead
    int cursor;
  };
  const Case cases[] = {
      // Vertical bands 30 high on a height of 100: the top steps up, the bottom down.
      {"size=\"200,100\" arrowheight=\"30\"", {100, 0}, 3, MStdCursor::Link},
      {"size=\"200,100\" arrowheight=\"30\"", {100, 29}, 3, MStdCursor::Link},
      {"size=\"200,100\" arrowheight=\"30\"", {100, 30}, -1, MStdCursor::Arrow},
      {"size=\"200,100\" arrowheight=\"30\"", {100, 70}, -1, MStdCursor::Arrow},
      {"size=\"200,100\" arrowheight=\"30\"", {100, 71}, 1, MStdCursor::Link},
      {"size=\"200,100\" arrowheight=\"30\"", {100, 99}, 1, MStdCursor::Link},
      // Horizontal bands 48 wide on a width of 438.
      {"size=\"438,40\" arrowwidth=\"48\"", {47, 20}, 1, MStdCursor::Link},
      {"size=\"438,40\" arrowwidth=\"48\"", {48, 20}, -1, MStdCursor::Arrow},
      {"size=\"438,40\" arrowwidth=\"48\"", {390, 20}, -1, MStdCursor::Arrow},
      {"size=\"438,40\" arrowwidth=\"48\"", {391, 20}, 3, MStdCursor::Link},
      // No bands: every plain press opens the menu.
      {"size=\"200,100\" arrowwidth=\"0\"", {0, 50}, -1, MStdCursor::Arrow},
      {"size=\"200,100\" arrowwidth=\"0\"", {199, 50}, -1, MStdCursor::Arrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.attributes << " at " << c.point.x << "," << c.point.y);
    OpenMenu& menu = Menu(c.attributes, List({"a", "b", "c", "d", "e"}, 2));
    Changes changes(menu);
    EXPECT_EQ(menu.GetCursor(c.point, nullptr), c.cursor);
    EXPECT_EQ(menu.Event(Event(E::kButtonPress, c.point.x, c.point.y)), 1);
    EXPECT_EQ(Index(menu), c.index < 0 ? 2 : c.index);
    ASSERT_EQ(menu.ValueMenu() != nullptr, c.index < 0);
    if (menu.ValueMenu()) {
      EXPECT_EQ(menu.ValueMenu()->GetItemCount(), 5);
    }
    EXPECT_EQ(changes.count, c.index < 0 ? 0 : 1);
  }
}

TEST_F(CustomMenu, ClickSwitchCyclesBothWaysAndOneEntryStaysAtZero) {
  OpenMenu& menu = Menu("size=\"100,20\" clickswitch=\"1\" arrowwidth=\"30\"", List({"a", "b", "c", "d"}));
  Changes changes(menu);
  std::vector<int> forward;
  for (int i = 0; i < 5; ++i) {
    menu.Event(Event(E::kButtonPress, 5, 5));  // in a band: cycling wins over stepping
    forward.push_back(Index(menu));
  }
  EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 0, 1}));
  std::vector<int> backward;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(menu.Event(Event(E::kRightButtonDown, 50, 5)), 1);
    backward.push_back(Index(menu));
  }
  EXPECT_EQ(backward, (std::vector<int>{0, 3, 2}));
  EXPECT_EQ(changes.count, 8);
  EXPECT_EQ(menu.ValueMenu(), nullptr);
  EXPECT_EQ(g_Menus, 0);

  OpenMenu& single = Menu("size=\"100,20\" clickswitch=\"1\"", List({"only"}));
  single.Event(Event(E::kButtonPress, 50, 5));
  EXPECT_EQ(Index(single), 0);
  single.Event(Event(E::kRightButtonDown, 50, 5));
  EXPECT_EQ(Index(single), 0);
}

TEST_F(CustomMenu, ModifiersGiveThePlainHandlingRightReleasesAreSwallowedAndTheWheelSteps) {
  MCustomMenu& menu = Menu("size=\"100,20\" clickswitch=\"1\"", List({"a", "b", "c", "d"}));
  menu.SetHelpMessage(Text("Some help"));
  Changes changes(menu);
  // A Shift-press is the control's plain press: nothing cycles.
  EXPECT_EQ(menu.Event(Event(E::kButtonPress, 5, 5, E::kShiftKey)), 0);
  EXPECT_EQ(Index(menu), 0);
  // A right release would open the help menu of a control with help: swallowed.
  EXPECT_EQ(menu.Event(Event(E::kRightButtonUp, 5, 5)), 1);
  EXPECT_EQ(g_Menus, 0);
  EXPECT_EQ(changes.count, 0);

  // The wheel hands whole notches to the value's Increase, or one step for less.
  const std::pair<int, int> cases[] = {{60, 1}, {-360, -3}, {0, 0}, {240, 2}, {-1, -1}, {119, 1}};
  for (const auto& [delta, steps] : cases) {
    auto* value = new SteppedValue;
    MCustomMenu& wheel = LoadAs<MCustomMenu>("size=\"100,20\"", "", static_cast<MValue*>(value), static_cast<char>(1));
    Changes wheelChanges(wheel);
    EXPECT_EQ(wheel.Event(Event(E::kWheel, 5, 5, 0, delta)), 1) << delta;
    EXPECT_EQ(value->m_Steps, steps) << delta;
    EXPECT_EQ(wheelChanges.count, steps != 0 ? 1 : 0) << delta;
  }
  // With a modifier the wheel is the control's plain handling.
  auto* value = new SteppedValue;
  MCustomMenu& modified = LoadAs<MCustomMenu>("size=\"100,20\"", "", static_cast<MValue*>(value), static_cast<char>(1));
  modified.Event(Event(E::kWheel, 5, 5, E::kCommandKey, 120));
  EXPECT_EQ(value->m_Steps, 0);
}

TEST_F(CustomMenu, HideCategoryShowsWhatFollowsTheFirstSeparatorAndAnEmptyTextDrawsNoArrows) {
  struct Case {
    const char* flag;
    const char* text;
    const char* shown;  // null: no text and no arrows
  };
  const Case cases[] = {
      {"1", "Cat # Name", "Name"},
      {"1", "Cat # Sub # Name", "Sub Name"},
      {"1", "Plain", "Plain"},
      {"0", "Cat # Name", "Cat Name"},
      {"1", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MCustomMenu& menu = Menu(std::string("size=\"200,100\" showarrows=\"1\" arrowx=\"5\" arroww=\"10\" arrowh=\"8\" "
                                         "arrowcolor=\"FF000080\" arrowfillcolor=\"00FF00FF\" hidecategory=\"") +
                                 c.flag + "\"",
                             List({c.text}));
    ShapeDrawer drawer;
    menu.PaintBackground(drawer);
    if (!c.shown) {
      EXPECT_TRUE(drawer.m_Texts.empty());
      EXPECT_TRUE(drawer.m_Triangles.empty());
      EXPECT_TRUE(drawer.m_IntLines.empty());
      continue;
    }
    ASSERT_EQ(drawer.m_Texts.size(), 1u);
    EXPECT_EQ(drawer.m_Texts[0].text, c.shown);
    EXPECT_EQ(drawer.m_Texts[0].rect, Rect(0, 0, 199, 99));
    // Left triangle first: tips 5 pixels from each side at the middle row 49.
    ASSERT_EQ(drawer.m_Triangles.size(), 2u);
    EXPECT_EQ(drawer.m_Triangles[0].points, (std::vector<MVector2DT<int>>{{5, 49}, {15, 41}, {15, 57}}));
    EXPECT_EQ(drawer.m_Triangles[1].points, (std::vector<MVector2DT<int>>{{194, 49}, {184, 41}, {184, 57}}));
    EXPECT_EQ(drawer.m_Triangles[0].colour, MColor(0, 255, 0, 255));
    ASSERT_EQ(drawer.m_IntLines.size(), 6u);
    EXPECT_EQ(drawer.m_IntLines[0].points, (std::vector<MVector2DT<int>>{{5, 49}, {15, 41}}));
    EXPECT_EQ(drawer.m_IntLines[2].points, (std::vector<MVector2DT<int>>{{15, 57}, {5, 49}}));
    EXPECT_EQ(drawer.m_IntLines[0].colour, MColor(255, 0, 0, 128));
  }
}

TEST_F(CustomMenu, TheSizeComesFromThePictureElseSizeIsRequired) {
  AddStrip("menuimage", 120, 40, 40);
  EXPECT_EQ(Menu("image=\"menuimage\" size=\"10,10\"", List({"a"})).m_Size, Size(120, 40));
  EXPECT_EQ(Menu("size=\"300;25\"", List({"a"})).m_Size, Size(300, 25));
  try {
    Menu("colorbg=\"FFFFFFFF\"", List({"a"}));
    ADD_FAILURE() << "a menu without picture and size loaded";
  } catch (const MException& e) {
    EXPECT_EQ(Utf8(e.m_Message), "Could not find required attribute (size).");
  }
}

TEST_F(CustomMenu, WhileDisabledTheDisabledPictureIsOpaqueAndTheTextFades) {
  AddStrip("menuon", 100, 20, 20);
  AddStrip("menuoff", 100, 20, 20);
  MCustomMenu& menu = Menu(
      "image=\"menuon\" imagedisabled=\"menuoff\" bitmapalpha=\"127\" disabledalpha=\"64\" color=\"FFFFFFC8\" "
      "colorbg=\"0000FFFF\"",
      List({"Entry"}));
  menu.SetEnabled(false);
  RecordingDrawer drawer;
  menu.PaintBackground(drawer);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  EXPECT_EQ(drawer.m_Fills[0].colour, MColor(0, 0, 255, 64));  // (255 + 1) x 64 >> 8
  ASSERT_EQ(drawer.m_Blits.size(), 1u);
  EXPECT_EQ(drawer.m_Blits[0].alpha, 127);  // (127 + 1) x 255 >> 8
  ASSERT_EQ(drawer.m_Texts.size(), 1u);
  EXPECT_EQ(drawer.m_Texts[0].colour.a, (201 * 64) >> 8);
}

}  // namespace
