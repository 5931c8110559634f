// The order editor: the twelve-item permutation model and its number, the value binding,
// dragging, the arrows, switching items, painting and the minimal size, on the headless
// window back end with a base-derived style.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/values/MSequoll12Editor.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "modulation/MMultiParameter.h"
#include "params/MParameterBool.h"
#include "params/MValue.h"
#include "platform/runloop/RunLoop.h"
#include "plugin/MAudioPlugin.h"
#include "styles/TestBaseStyle.h"

namespace {

using Text = MStringT<60>;
using Rect = MRectT<int>;
using Point = MVector2DT<int>;
using E = MSystemEventParams;

// Copies only the first m_Count places, so whatever the fixed array holds beyond them does not
// disturb a comparison.
std::vector<int> OrderOf(const MSequoll12& model) { return std::vector<int>(model.m_Order, model.m_Order + model.m_Count); }

// ---- The model ----------------------------------------------------------------------------------

TEST(OrderModel, NumbersGiveOrdersDigitByDigitAndBack) {
  // UpdateIndices turns number into order, and UpdateOrder turns that order back into a number,
  // which is smaller than the one put in if that was count! or more.
  struct Case {
    int count, number;
    std::vector<int> order;
    int back;  // the number UpdateOrder gives: number mod count!
  };
  // Digits are taken lowest first, each picking from the items left. For 10 with four items: 10 %
  // 4 = 2 picks item 2, 10 / 4 = 2 and 2 % 3 = 2 picks item 3 from 0, 1, 3, and zeros give 0, 1.
  // Adding 24 = 4! changes none of these digits.
  const Case cases[] = {
      {4, 10, {2, 3, 0, 1}, 10},
      {3, 5, {2, 1, 0}, 5},
      {4, 5, {1, 2, 0, 3}, 5},
      {4, 24 + 10, {2, 3, 0, 1}, 10},
      {12, MSequoll12::kLastNumber, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, MSequoll12::kLastNumber},
      {1, 7, {0}, 0},
      {2, 3, {1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items, number " << c.number);
    MSequoll12 model;
    model.SetCount(c.count);
    EXPECT_EQ(model.m_Number, 0);
    EXPECT_EQ(OrderOf(model)[0], 0) << "the identity after SetCount";
    // Setting the number alone leaves the order as it was; UpdateIndices has to follow.
    model.m_Number = c.number;
    model.UpdateIndices();
    EXPECT_EQ(OrderOf(model), c.order);
    model.UpdateOrder();
    EXPECT_EQ(model.m_Number, c.back);
  }
}

TEST(OrderModel, EveryPermutationOfFiveItemsRoundTripsAndNumbersRepeatModuloTheFactorial) {
  MSequoll12 model;
  model.SetCount(5);
  std::set<std::vector<int>> seen;
  // Five items have 5! = 120 orders, so 0 to 119 covers each number once.
  for (int number = 0; number < 120; ++number) {
    model.m_Number = number;
    model.UpdateIndices();
    std::vector<int> order = OrderOf(model);
    // A sorted copy must be 0 to 4, which rules out a missing or doubled item while order itself
    // stays usable for later comparisons.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4})) << number;
    seen.insert(order);
    model.UpdateOrder();
    ASSERT_EQ(model.m_Number, number);
    // Multiples of 120 lie above the five digits and must not show. The largest number tried is
    // 119 + 120 * 3991 = 479039, well within an int.
    for (const int k : {1, 7, 3991}) {
      model.m_Number = number + 120 * k;
      model.UpdateIndices();
      ASSERT_EQ(OrderOf(model), order) << number << " + " << k << " x 5!";
    }
  }
  // 120 different orders from 120 numbers mean that no two numbers share one.
  EXPECT_EQ(seen.size(), 120u) << "one order per number";
}

TEST(OrderModel, MoveShiftsTheEntriesBetweenAndRenumbers) {
  struct Case {
    int from, to;
    std::vector<int> order;
    int number;
  };
  // Moving place 0 to 2 shifts items 1 and 2 down by one; the digits are then 1 and 1, so the
  // number is 1 + 4 * 1 = 5. Equal places, or a place outside 0 to 3, leave order and number
  // alone.
  const Case cases[] = {
      {0, 2, {1, 2, 0, 3}, 5}, {3, 0, {3, 0, 1, 2}, 3}, {1, 1, {0, 1, 2, 3}, 0}, {0, 4, {0, 1, 2, 3}, 0}, {-1, 2, {0, 1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    MSequoll12 model;
    model.SetCount(4);
    // Move brings the number up to date itself, so no UpdateOrder follows.
    model.Move(c.from, c.to);
    EXPECT_EQ(OrderOf(model), c.order);
    EXPECT_EQ(model.m_Number, c.number);
  }
}

TEST(OrderModel, CountsBeyondTheTwelvePlacesAreRejected) {
  MSequoll12 model;
  // A valid count comes first, so that a rejected one can be seen to change nothing.
  model.SetCount(3);
  for (const int n : {13, 100, -1}) {
    EXPECT_THROW(model.SetCount(n), MException) << n;
    EXPECT_EQ(model.m_Count, 3) << "left as it was";
  }
  // Twelve is the largest count accepted, and 0 is accepted too.
  model.SetCount(12);
  model.SetCount(0);
  model.m_Number = 9;
  model.UpdateIndices();
  model.UpdateOrder();
  EXPECT_EQ(model.m_Number, 9) << "count 0: nothing";
  // A number outside the orderings (set from outside) gives no negative digits.
  model.SetCount(3);
  // In C++ -5 % 3 is -2, which would index before the start of the items left; the identity shows
  // that this does not happen.
  model.m_Number = -5;
  model.UpdateIndices();
  EXPECT_EQ(OrderOf(model), (std::vector<int>{0, 1, 2}));
}

// A lock that counts its entries and can refuse them.
struct CountingLock : MSynchronizer {
  bool Enter(bool wait, int, bool) override {
    // Stays true only as long as each call asked to wait, so one call that does not wait is
    // remembered.
    waited = waited && wait;
    // A refused entry is not counted, so entered and exited still match for a caller that does not
    // exit after a refusal.
    if (refuse) return false;
    ++entered;
    return true;
  }
  void Exit(int) override { ++exited; }
  int entered = 0, exited = 0;
  bool waited = true, refuse = false;
};

TEST(OrderModel, EveryOperationRunsUnderTheOwnersLock) {
  CountingLock lock;
  MSequoll12 model;
  // The model only points at the lock; the lock is declared first and therefore outlives it.
  model.m_Lock = &lock;
  model.SetCount(4);
  model.UpdateIndices();
  model.UpdateOrder();
  model.Move(0, 3);
  // Four calls make four entries, so the renumbering inside Move does not enter the lock a second
  // time.
  EXPECT_EQ(lock.entered, 4);
  EXPECT_EQ(lock.exited, 4);
  EXPECT_TRUE(lock.waited);
  lock.refuse = true;
  // Written out instead of EXPECT_THROW because the message is checked as well.
  try {
    model.Move(3, 0);
    FAIL() << "no exception";
  } catch (const MException& e) {
    MBuffer bytes = e.m_Message.GetUTF8(0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size)),
              "Could not acquire lock.");
  }
  // The first move made this order; the refused one would have turned it back into 0, 1, 2, 3.
  EXPECT_EQ(OrderOf(model), (std::vector<int>{1, 2, 3, 0})) << "nothing moved without the lock";
}

// ---- The editor ---------------------------------------------------------------------------------

struct GlyphlessFont : MFont {
  // Fixed metrics, 6 wide and 10 high for any character, keep the layout independent of real
  // fonts. No glyph is needed because OrderDrawer records text instead of drawing it.
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 6; }
  int GetLineHeight() const override { return 10; }
  const MFontCharacter* GetGlyph(MChar) override { return nullptr; }
};

// Records fills and texts.
struct OrderDrawer : MDrawer {
  // The three text lists run in step, as do fills and fillColours, so one index describes one
  // call. The order of the entries is the order of painting.
  MFont* GetFont(MStdFont::Enum) override { return &font; }
  MColor GetColor(MStdColor::Enum) override { return MColor(0, 0, 0, 255); }
  // Wide enough that nothing in these tests is skipped as lying outside the clip.
  Rect GetClipRect() const override { return Rect(-1000, -1000, 1000, 1000); }
  void FillRectangle(Rect rect, MColor colour, MColorOp::Enum) override {
    fills.push_back(rect);
    fillColours.push_back(colour);
  }
  void AlignedTextOutCore(MFont&, Rect rect, const Text& text, MSet<char>, MColor colour, MColorOp::Enum) override {
    MBuffer bytes = text.GetUTF8(0);
    texts.emplace_back(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
    textRects.push_back(rect);
    textColours.push_back(colour);
  }
  GlyphlessFont font;
  std::vector<Rect> fills;
  std::vector<MColor> fillColours;
  std::vector<std::string> texts;
  std::vector<Rect> textRects;
  std::vector<MColor> textColours;
};

// Counts the calls of whatever event it is attached to and keeps the last sender.
struct Counter : MEventTarget {
  void OnEvent(MOnNotifyParams& params) {
    ++count;
    sender = params.m_Sender;
  }
  int count = 0;
  void* sender = nullptr;
};

class OrderEditor : public ::testing::Test {
 protected:
  // The reference is taken before the loop is replaced, and the manual loop is in place before the
  // window system starts.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindows::Instance->Initialize(&m_System);
    m_Window.m_Style = &m_Style;
  }
  void TearDown() override {
    // Events still queued are run while the window and the counters they may lead to exist.
    MEventProcessor::Global.ExecuteEvents();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  // An editor of n text items "A", "B", ... over a row of width 100 and height 10, painted
  // once so that its items have their places: 23, 23, 24 and 24 pixels for four items.
  MSequoll12Editor* NewEditor(int n, MValue* value) {
    // The editor is made as a child of m_Window, which carries the test style.
    auto* editor = new MSequoll12Editor(m_Window, Text("Order"), value);
    static const char* const kNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
    for (int i = 0; i < n; ++i) editor->AddItem(MContent(kNames[i], MContent::kValueOptions), MColor(200, 50, 50, 255));
    // The model does not learn the number of items from AddItem here, so the count is set to match
    // by hand.
    editor->GetOrder().SetCount(n);
    // Rectangles include their right and bottom edges, so 0 to 99 is 100 pixels. Four items with
    // three gaps of 2 leave 94: 23, 23, 24 and 24, starting at 0, 25, 50 and 76.
    editor->m_ClientRect = Rect(0, 0, 99, 9);
    OrderDrawer drawer;
    // The first painting also reads the bound value into the order, if there is one.
    editor->Paint(drawer);
    // Attached last, so that nothing fired at once during the set-up is counted.
    editor->m_OnChange.Add(&m_Changes, &Counter::OnEvent);
    editor->m_OnOrderChanged.Add(&m_OrderChanges, &Counter::OnEvent);
    return editor;
  }
  static int Send(MControl& control, int kind, Point at, int keyCode = 0) {
    E event;
    event.m_Kind = kind;
    event.m_X = at.x;
    event.m_Y = at.y;
    event.m_KeyCode = keyCode;
    // A move is always sent with the left button held, also after a release, so whether a drag
    // runs is up to the editor's own state.
    if (kind == E::kPointerMove) event.m_KeyState = E::kLeftButton;
    return control.PerformEvent(event, 0);
  }
  // OnChange is queued: the count after the queue ran.
  int Changes() {
    // The result is the total since the editor was made, not the number since the last call.
    MEventProcessor::Global.ExecuteEvents();
    return m_Changes.count;
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  // Declared before m_Window and so destroyed after it, which keeps the window's pointer to the
  // style valid.
  TestBaseStyle m_Style;
  MControl m_Window{nullptr, Text("Window")};
  Counter m_Changes, m_OrderChanges;
};

TEST_F(OrderEditor, TheValueCarriesTheOrderAsItsNumberOverTwelveFactorialLessOne) {
  MValueDouble value(MTypeStorage<double, double>(1.0), 0.0, 1.0);
  MSequoll12Editor* editor = NewEditor(12, &value);
  // A ratio of 1 stands for the last number, whose order is the items reversed.
  EXPECT_EQ(OrderOf(editor->GetOrder()), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}))
      << "painting read the value";
  editor->GetOrder().m_Number = 5;
  editor->SetDataToValue();
  // The divisor is 12! - 1 = 479001599, so number 5 is a ratio of about 0.00000001; it stays the
  // same for editors with fewer items.
  EXPECT_DOUBLE_EQ(value.GetRatio(), 5 * (1.0 / 479001599));
  value.SetRatio(0.0);
  // Neither direction runs by itself here: SetDataToValue writes the number out, GetDataFromValue
  // reads it back in.
  editor->GetDataFromValue();
  EXPECT_EQ(editor->GetOrder().m_Number, 0);
  EXPECT_EQ(Changes(), 0) << "no OnChange for the value's writes";
}

// A value whose ratio lies outside 0..1, as a broken or foreign value type may answer.
struct StrayRatio : MValueDouble {
  StrayRatio() : MValueDouble(MTypeStorage<double, double>(0.0), 0.0, 1.0) {}
  // Answers the field as it stands, without the limits the base class was constructed with.
  double GetRatio() const override { return ratio; }
  double ratio = 0;
};

TEST_F(OrderEditor, ARatioOutsideTheRangeGivesTheNearestOrdering) {
  StrayRatio value;
  MSequoll12Editor* editor = NewEditor(12, &value);
  // 1e300 times 479001599 is more than a double can hold, and converting such a result to int is
  // undefined, so the limit has to be applied before the conversion.
  for (const double ratio : {1.5, 1e300, -0.5, -1e300}) {
    SCOPED_TRACE(ratio);
    value.ratio = ratio;
    editor->GetDataFromValue();
    EXPECT_EQ(editor->GetOrder().m_Number, ratio > 0 ? MSequoll12::kLastNumber : 0);
    const std::vector<int> order = OrderOf(editor->GetOrder());
    // A negative number taken over unchecked could give negative entries; the smallest must still
    // be item 0.
    EXPECT_EQ(*std::min_element(order.begin(), order.end()), 0);
  }
}

TEST_F(OrderEditor, DraggingTheSelectedItemReordersWritesTheValueAndFiresAtOnce) {
  MValueDouble value(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  MSequoll12Editor* editor = NewEditor(4, &value);
  editor->m_OrderFlags = 0;  // no outline: the selected item's background is the last fill
  EXPECT_EQ(editor->GetItem(2).m_Rect, Rect(50, 0, 73, 9)) << "the room split with the remainder at the end";

  // x = 5 lies in item 0, which covers 0 to 22; the press selects it and fixes the grab offset at
  // 5.
  EXPECT_EQ(Send(*editor, E::kButtonPress, {5, 5}), 1);
  EXPECT_EQ(editor->GetSelected(), 0);
  // x = 30 lies over place 1, 25 to 47, so items 0 and 1 change places.
  EXPECT_EQ(Send(*editor, E::kPointerMove, {30, 5}), 1);
  EXPECT_EQ(OrderOf(editor->GetOrder()), (std::vector<int>{1, 0, 2, 3}));
  EXPECT_EQ(m_OrderChanges.count, 1) << "fired synchronously";
  EXPECT_EQ(m_OrderChanges.sender, editor);
  EXPECT_EQ(editor->GetSelected(), 1) << "the selection follows the item";
  Send(*editor, E::kPointerMove, {60, 5});
  EXPECT_EQ(OrderOf(editor->GetOrder()), (std::vector<int>{1, 2, 0, 3}));
  // The order 1, 2, 0, 3 has the digits 1 and 1, hence number 1 + 4 * 1 = 5, and each step of the
  // drag writes it to the value.
  EXPECT_DOUBLE_EQ(value.GetRatio(), 5 * (1.0 / 479001599));
  EXPECT_EQ(m_OrderChanges.count, 2);
  // 62 is still inside place 2, 50 to 73, where the dragged item already belongs.
  Send(*editor, E::kPointerMove, {62, 5});
  EXPECT_EQ(m_OrderChanges.count, 2) << "still over its own place: nothing moves";
  EXPECT_EQ(Changes(), 0) << "the selection followed without OnChange";

  // While dragging, the selected item is painted last, at the drag position.
  OrderDrawer drawer;
  editor->Paint(drawer);
  ASSERT_EQ(drawer.texts.size(), 4u);
  // Painted last, the dragged item lies on top of the others.
  EXPECT_EQ(drawer.texts.back(), "A");
  EXPECT_EQ(drawer.fills.back().left, 62 - 5) << "the grab offset kept";

  Send(*editor, E::kButtonRelease, {62, 5});
  // The move still reports the left button as held, so it is the release that ended the drag.
  Send(*editor, E::kPointerMove, {5, 5});
  EXPECT_EQ(OrderOf(editor->GetOrder()), (std::vector<int>{1, 2, 0, 3})) << "no drag after the release";
  OrderDrawer after;
  editor->Paint(after);
  EXPECT_EQ(after.fills.back(), Rect(50, 0, 73, 9)) << "back in its place";
}

TEST_F(OrderEditor, TheArrowsMoveOnlyTheSelection) {
  MValueDouble value(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  MSequoll12Editor* editor = NewEditor(3, &value);
  EXPECT_EQ(Send(*editor, E::kKeyDown, {0, 0}, 29), 1);
  // The key's release is answered too but does not move the selection again.
  EXPECT_EQ(Send(*editor, E::kKeyUp, {0, 0}, 29), 1);
  EXPECT_EQ(editor->GetSelected(), 1);
  EXPECT_EQ(Changes(), 1);
  Send(*editor, E::kKeyDown, {0, 0}, 29);
  Send(*editor, E::kKeyDown, {0, 0}, 29);
  EXPECT_EQ(editor->GetSelected(), 2) << "nothing past the end";
  Send(*editor, E::kKeyDown, {0, 0}, 28);
  EXPECT_EQ(editor->GetSelected(), 1);
  // One change from before, one for 1 to 2, none at the end and one for 2 back to 1 make three.
  EXPECT_EQ(Changes(), 3);
  EXPECT_EQ(OrderOf(editor->GetOrder()), (std::vector<int>{0, 1, 2}));
  EXPECT_DOUBLE_EQ(value.GetRatio(), 0.0);
  EXPECT_EQ(m_OrderChanges.count, 0);
}

TEST_F(OrderEditor, TheSelectionCanLiveOutsideAndIsKeptToTheItems) {
  // No value is bound here; selecting works without one.
  MSequoll12Editor* editor = NewEditor(3, nullptr);
  int shared = 1;
  // The storage is given an address, so the editor reads and writes shared itself instead of a
  // number of its own.
  editor->SetSelected(MTypeStorage<int, int>(&shared), 0);
  EXPECT_EQ(editor->GetSelected(), 1);
  EXPECT_EQ(Changes(), 0) << "no notification asked for";
  Send(*editor, E::kKeyDown, {0, 0}, 29);
  EXPECT_EQ(shared, 2) << "a set value goes into the linked number";
  EXPECT_EQ(Changes(), 1);
  // Notified, although the number ends up as the 2 it was; asking for 2 itself, as below, does not
  // notify.
  editor->SetSelected(MTypeStorage<int, int>(9), 1);
  EXPECT_EQ(shared, 2) << "kept to the last item";
  EXPECT_EQ(Changes(), 2);
  editor->SetSelected(MTypeStorage<int, int>(2), 1);
  EXPECT_EQ(Changes(), 2) << "nothing changed: no notification";
}

TEST_F(OrderEditor, ADoubleClickSwitchesAnItemWithAParameterAndSelectsOneBeyondThem) {
  MSequoll12Editor* editor = NewEditor(4, nullptr);
  MParameterBool enable;
  enable.m_Storage.Set(1);
  // Entries belong to items by position, so the null entry is needed to give item 1 its place;
  // items 2 and 3 have no entry at all.
  editor->m_EnableParameters.Add(&enable);  // item 0
  editor->m_EnableParameters.Add(nullptr);  // item 1: always on
  ASSERT_TRUE(editor->IsItemEnabled(0));

  EXPECT_EQ(Send(*editor, E::kLeftDoubleClick, {5, 5}), 1);
  EXPECT_FALSE(editor->IsItemEnabled(0)) << "switched off";
  // The switch goes into the parameter itself, which the item's state is read from.
  EXPECT_EQ(enable.GetParameterEdited(), 0.0);
  EXPECT_EQ(Changes(), 1);
  EXPECT_EQ(editor->GetSelected(), 0);

  // Item 1 has an empty entry: the switch "succeeds" without changing anything.
  EXPECT_EQ(Send(*editor, E::kLeftDoubleClick, {30, 5}), 1);
  EXPECT_TRUE(editor->IsItemEnabled(1));
  EXPECT_EQ(editor->GetSelected(), 0) << "not selected";
  EXPECT_EQ(Changes(), 2);

  // Item 3 lies beyond the enable parameters: selected, and a drag starts.
  EXPECT_EQ(Send(*editor, E::kLeftDoubleClick, {80, 5}), 1);
  EXPECT_EQ(editor->GetSelected(), 3);
  EXPECT_TRUE(editor->IsItemEnabled(3));
  // The drag began at x = 80 in item 3, 76 to 99; x = 55 lies over place 2, so items 2 and 3
  // change places.
  Send(*editor, E::kPointerMove, {55, 5});
  EXPECT_EQ(OrderOf(editor->GetOrder()), (std::vector<int>{0, 1, 3, 2})) << "the drag runs";
  EXPECT_EQ(m_OrderChanges.count, 1);
}

// A plug-in with two macro controls that counts the refreshes of its editor.
class TwoMacros : public MAudioPlugin {
 public:
  TwoMacros() : MAudioPlugin(MPluginCreateParams{nullptr, "OrderEditorTest", ""}) {
    // The count is set before InitializePlugin, so that the set-up already runs with two macro
    // controls.
    m_Features.m_MultiParameterCount = 2;
    InitializePlugin();
  }
  // Runs what is still queued while the plug-in is whole, before its base class is taken down.
  ~TwoMacros() override { MEventProcessor::Global.ExecuteEvents(); }
  // Only counts and does not call the base, so no real editor is set up.
  void InitializeEditor() override { ++editorRefreshes; }
  int editorRefreshes = 0;
};

TEST_F(OrderEditor, SwitchingAnItemByAMacroControlRefreshesThePlugInsEditor) {
  TwoMacros plugin;
  MSequoll12Editor* editor = NewEditor(2, nullptr);
  editor->m_Plugin = &plugin;
  // Taken by reference, because the editor is given the address of the plug-in's own parameter.
  MParameter& macro = plugin.m_MultiParameters[1]->m_Parameter;
  macro.SetParameterEdited(1.0);
  editor->m_EnableParameters.Add(&macro);
  ASSERT_TRUE(editor->IsItemEnabled(0));
  // The result tells whether something changed; asking for the state the item already has gives
  // false and no refresh.
  EXPECT_FALSE(editor->SetItemEnabled(0, 1)) << "already on";
  EXPECT_EQ(plugin.editorRefreshes, 0);
  EXPECT_TRUE(editor->SetItemEnabled(0, 0));
  EXPECT_DOUBLE_EQ(macro.GetParameterEdited(), 0.0);
  EXPECT_FALSE(editor->IsItemEnabled(0));
  // The queue has not been run here, so the refresh comes straight from the switch.
  EXPECT_EQ(plugin.editorRefreshes, 1);
  EXPECT_FALSE(editor->SetItemEnabled(1, 0)) << "item 1 lies beyond the enable parameters";
  EXPECT_TRUE(editor->IsItemEnabled(1));
  // The editor points at the plug-in and its parameter, which are local to this test, so it goes
  // first.
  delete editor;
}

TEST_F(OrderEditor, ADisabledItemIsPaintedFaded) {
  MSequoll12Editor* editor = NewEditor(2, nullptr);
  MParameterBool enable;  // off
  editor->m_EnableParameters.Add(&enable);
  editor->m_EnableParameters.Add(nullptr);
  // Selects the item that is switched on, so the outline is drawn in a colour that is not faded.
  editor->SetSelected(MTypeStorage<int, int>(1), 0);
  OrderDrawer drawer;
  editor->Paint(drawer);
  ASSERT_EQ(drawer.texts.size(), 2u);
  // An ASSERT, because the entries are indexed next and a shorter list would be read past its end.
  ASSERT_GE(drawer.fills.size(), 2u);
  EXPECT_EQ(drawer.texts[0], "A");
  EXPECT_EQ(drawer.textColours[0].a, 80) << "the content of an item switched off";
  EXPECT_EQ(drawer.textColours[1].a, 255);
  // Backgrounds: alpha (t + 1) x 160 / 256 with t = 80 off and 255 on, in the item colour.
  EXPECT_EQ(drawer.fills[0], editor->GetItem(0).m_Rect);
  // For the faded item (80 + 1) * 160 / 256 is 50.6, cut to 50; for the other 256 * 160 / 256 is
  // exactly 160.
  EXPECT_EQ(drawer.fillColours[0].a, 50);
  EXPECT_EQ(drawer.fillColours[0].r, 200);
  EXPECT_EQ(drawer.fills[1], editor->GetItem(1).m_Rect);
  EXPECT_EQ(drawer.fillColours[1].a, 160);
  // The selected item's outline: its colour with the value moved towards the middle.
  ASSERT_GT(drawer.fills.size(), 2u);
  for (size_t i = 2; i < drawer.fills.size(); ++i) {
    unsigned char h, s, v;
    drawer.fillColours[i].GetHSV(h, s, v);
    // The HSV value is the largest channel, 200 for the colour 200, 50, 50, and moving it by 60
    // gives 140.
    EXPECT_EQ(v, 200 - 60) << i;
  }
  editor->m_OrderFlags = 0;
  OrderDrawer plain;
  editor->Paint(plain);
  EXPECT_EQ(plain.fills.size(), 2u) << "no outline";
}

TEST_F(OrderEditor, TheMinimalSizeTakesTheLargestItemWithMarginsAndGaps) {
  MBitmap image;
  image.Create({20, 10});
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    auto* editor = new MSequoll12Editor(m_Window, Text("Size"), nullptr);
    for (int i = 0; i < 3; ++i) editor->AddItem(MContent(image, MSet<unsigned char>()), MColor(255, 255, 255, 255));
    editor->m_OrderFlags = vertical ? MSequoll12Editor::kVertical : 0;
    int width = 0, height = 0;
    // Asked without a client rectangle or a painting, so the size comes from the items alone.
    editor->GetMinimalClientAreaSize(width, height);
    // Along the row the extra is 52 either way: 3 * 20 + 52 = 112 and 3 * 10 + 52 = 82. Across it
    // the extra is 20: 20 + 20 = 40 and 10 + 20 = 30.
    EXPECT_EQ(width, vertical ? 40 : 112);
    EXPECT_EQ(height, vertical ? 82 : 30);
    EXPECT_EQ(editor->DetectResizability(), vertical ? 2 : 1);
    delete editor;
  }
}

}  // namespace
