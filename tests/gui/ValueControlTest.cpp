// The value control base: the user-edit protocol, intervals, the right-click rule, saved
// state, painting and value ownership, on the headless window back end with a base-derived
// style.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/values/MControlValue.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MXmlItem.h"
#include "kernel/MGlobals.h"
#include "params/MValue.h"
#include "platform/runloop/RunLoop.h"
#include "styles/TestBaseStyle.h"

namespace {

using Text = MStringT<60>;
using Rect = MRectT<int>;

// The string is built from the buffer's pointer and size, so it doesn't rely on a terminating
// zero, and it holds its own copy of the bytes after the local buffer is gone.
std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A value that tells what the control asked of it.
template <class Base>
struct Recording : Base {
  // The first argument is the starting value and also the default that a reset returns to: a value
  // built with 0.9 and moved to 0.5 goes back to 0.9.
  Recording(typename Base::Stored value, typename Base::Stored minimum, typename Base::Stored maximum)
      : Base(MTypeStorage<typename Base::Stored, typename Base::Stored>(value), minimum, maximum) {}
  // The argument is recorded before the base class handles it, so the list holds what the control
  // passed on, after any limiting by the control itself.
  bool SetRatio(double ratio) override {
    ratios.push_back(ratio);
    return Base::SetRatio(ratio);
  }
  bool SetAvailableValue(int index) override {
    available.push_back(index);
    return Base::SetAvailableValue(index);
  }
  // Replaces the value type's own origin, so that a painting test can choose where the bar starts.
  double GetOrigin() const override { return origin; }
  std::vector<double> ratios;
  std::vector<int> available;
  double origin = 0.0;
};

// Recording needs a Stored type for its constructor and storage argument. This struct and IntBase
// add that alias and inherit the constructors unchanged.
struct DoubleBase : MValueDouble {
  using Stored = double;
  using MValueDouble::MValueDouble;
};
struct IntBase : MValueInt {
  using Stored = int;
  using MValueInt::MValueInt;
};
using RecordingDouble = Recording<DoubleBase>;
using RecordingInt = Recording<IntBase>;

// A value control that counts its refreshes and default-menu openings.
struct Counted : MControlValue {
  using MControlValue::MControlValue;
  // The call is still forwarded, so a counted refresh also does its normal work.
  void Actualise() override {
    ++actualised;
    MControlValue::Actualise();
  }
  // Nothing is opened and the base isn't called. The true returned here is what Default() passes
  // back when it chooses the menu.
  bool DefaultMenu() override {
    ++menus;
    return true;
  }
  int actualised = 0;
  int menus = 0;
};

// Counts the change and state-change notifications of a control.
struct Listener : MEventTarget {
  // The listener registers its own address with both events, so the counts belong to this very
  // object; a copy would not be registered.
  explicit Listener(MControl& control) {
    control.m_OnChange.Add(this, &Listener::OnChange);
    control.m_OnNotify.Add(this, &Listener::OnNotify);
  }
  void OnChange(MOnNotifyParams&) { ++changes; }
  void OnNotify(MOnNotifyParams&) { ++notifies; }
  int changes = 0;
  int notifies = 0;
};

// Records bars and texts; each text with whether its control was marked for capitals then.
// A font that takes part in painting without glyphs.
struct GlyphlessFont : MFont {
  bool HasProcessor() const override { return true; }
};

// Stands in for a real drawing target by overriding the calls that painting ends in. Entries with
// the same index in bars, colours and ops come from one FillRectangle call, and those in the three
// text lists from one text call. The clip rectangle is far larger than the 100 by 20 test
// controls, so nothing is cut off.
struct RecordingDrawer : MDrawer {
  MFont* GetFont(MStdFont::Enum) override { return &font; }
  MColor GetColor(MStdColor::Enum) override { return MColor(0, 0, 0, 255); }
  Rect GetClipRect() const override { return Rect(-1000, -1000, 1000, 1000); }
  void FillRectangle(Rect rect, MColor colour, MColorOp::Enum op) override {
    bars.push_back(rect);
    colours.push_back(colour);
    ops.push_back(op);
  }
  void AlignedTextOutCore(MFont&, Rect, const Text& text, MSet<char>, MColor colour, MColorOp::Enum) override {
    texts.push_back(Utf8(text));
    textColours.push_back(colour);
    // The flag has to be read during the call, because painting puts it back before it returns.
    // Without a control set, false is recorded.
    upperCaseWhileTexting.push_back(control && control->HasControlFlag(MControlFlag::kUpperCase));
  }
  GlyphlessFont font;
  MControl* control = nullptr;
  std::vector<Rect> bars;
  std::vector<MColor> colours;
  std::vector<MColorOp::Enum> ops;
  std::vector<std::string> texts;
  std::vector<MColor> textColours;
  std::vector<bool> upperCaseWhileTexting;
};

// Members are destroyed in reverse order, so m_Window, which points to m_Style, goes before the
// style. Keep the window declared last.
class ValueControl : public ::testing::Test {
 protected:
  // The reference is taken before Instance is used, and the manual loop is in place before the
  // window system is initialised. RightClickDefault is static and would otherwise carry over from
  // one test to the next.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindows::Instance->Initialize(&m_System);
    m_Window.m_Style = &m_Style;
    MWindows::RightClickDefault = false;
  }
  // Undoes SetUp backwards: the windows finish while the manual loop is still the main one, then
  // the previous loop returns, and the reference is released last.
  void TearDown() override {
    MWindows::RightClickDefault = false;
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  TestBaseStyle m_Style;
  MControl m_Window{nullptr, Text("Window")};
};

TEST_F(ValueControl, EditsRunTheValueAndNotifyAtOnceButRefreshOnlyOnAChange) {
  auto* value = new RecordingDouble(0.5, 0.0, 1.0);
  // The trailing 1 hands the value to the control, which deletes it. The local pointer stays
  // usable for checks as long as the control lives and keeps this value.
  auto* control = new Counted(m_Window, Text("Value"), value, 1);
  Listener listener(*control);

  control->Increase(0, 0);
  EXPECT_EQ(listener.changes, 0) << "no steps: nothing at all";
  EXPECT_EQ(control->actualised, 0);
  // The second argument picks the limit: 0 is the value, 1 the max value, which this control
  // doesn't have.
  control->Increase(3, 1);
  EXPECT_EQ(listener.changes, 0) << "no max value to step";

  control->SetRatio(1.7, 0);
  EXPECT_EQ(value->ratios, std::vector<double>{1.0}) << "clamped before the value sees it";
  EXPECT_EQ(listener.changes, 1);
  EXPECT_EQ(control->actualised, 1);

  control->SetRatio(1.0, 0);
  EXPECT_EQ(listener.changes, 2) << "the notification fires without a change too";
  EXPECT_EQ(control->actualised, 1) << "no refresh without a change";

  // Limited to 0.0, which is a real change from 1.0 and also leaves room for the step up that
  // follows. The counts run 1, 2, 3, 4 for changes but 1, 1, 2, 3 for refreshes, as the repeated
  // 1.0 refreshes nothing.
  control->SetRatio(-4.0, 0);
  EXPECT_EQ(value->ratios.back(), 0.0);
  control->Increase(1, 0);
  EXPECT_EQ(listener.changes, 4);
  EXPECT_EQ(control->actualised, 3);
  EXPECT_GT(value->GetRatio(), 0.0);
}

TEST_F(ValueControl, WithoutAValueItShowsNothingAndIgnoresEdits) {
  auto* control = new Counted(m_Window, Text("Empty"), nullptr, 0);
  Listener listener(*control);
  control->Increase(2, 0);
  control->SetRatio(0.3, 0);
  control->ActualiseContent();
  EXPECT_EQ(Utf8(control->m_Content.GetText()), "");
  EXPECT_EQ(listener.changes, 0);
  RecordingDrawer drawer;
  // Needed for the check to mean something: with the initial fill alpha no bar is drawn even when
  // there is a value.
  control->m_FillAlpha = 255;
  control->Paint(drawer);
  EXPECT_TRUE(drawer.bars.empty());
}

TEST_F(ValueControl, ACrossedIntervalIsPutInOrderOnceUnlessLeftUnordered) {
  for (bool unordered : {false, true}) {
    SCOPED_TRACE(unordered ? "unordered" : "ordered");
    auto* lower = new RecordingDouble(0.25, 0.0, 1.0);
    auto* upper = new RecordingDouble(0.75, 0.0, 1.0);
    auto* control = new Counted(m_Window, Text("Interval"), lower, 1, upper, 1);
    control->SetValueFlag(MControlValue::kUnordered, unordered);
    Listener listener(*control);
    // The limits are crossed on the values directly, past the control, so no notification is sent
    // until the content is refreshed.
    lower->SetValue(0.75);
    upper->SetValue(0.25);

    control->ActualiseContent();
    // The second refresh finds 0.25 and 0.75 already in order, so it must neither exchange them
    // back nor notify again.
    control->ActualiseContent();
    EXPECT_EQ(listener.changes, unordered ? 0 : 1) << "one notification for the exchange";
    EXPECT_DOUBLE_EQ(lower->GetValue(), unordered ? 0.75 : 0.25);
    EXPECT_DOUBLE_EQ(upper->GetValue(), unordered ? 0.25 : 0.75);
    EXPECT_EQ(Utf8(control->m_Content.GetText()), Utf8(lower->GetText()) + " .. " + Utf8(upper->GetText()));
    if (unordered) EXPECT_GT(Utf8(lower->GetText()), Utf8(upper->GetText())) << "the higher limit first";
    else EXPECT_LT(Utf8(lower->GetText()), Utf8(upper->GetText())) << "shown in order";
    // Frees the control and both values while the listener still exists, before the next pass
    // builds its own.
    delete control;
  }
}

// The menu opens when the switch and "command is the only modifier" are equal, otherwise the value
// is reset. With the switch off, a plain click opens the menu and command resets; with it on, the
// two are exchanged. Command with shift counts as not command-only, so it acts like a plain click.
TEST_F(ValueControl, RightClickFollowsTheSwitchAndACommandOnlyClick) {
  struct Case {
    bool rightClickDefault;
    uint8_t modifiers;
    bool menu;
  };
  const uint8_t command = MSystemEventParams::kCommandKey, shift = MSystemEventParams::kShiftKey;
  const Case cases[] = {
      {false, 0, true},   {false, command, false},         {false, uint8_t(command | shift), true},
      {true, 0, false},   {true, command, true},           {true, uint8_t(command | shift), false},
      {false, shift, true}, {true, MSystemEventParams::kOptionKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "switch " << c.rightClickDefault << " modifiers " << int(c.modifiers));
    MWindows::RightClickDefault = c.rightClickDefault;
    auto* value = new RecordingDouble(0.0, 0.0, 1.0);
    // Moved away from its default of 0.0, so that a reset shows as 0.6 going to 0.0 and the menu
    // case as 0.6 staying.
    value->SetValue(0.6);
    auto* control = new Counted(m_Window, Text("Right"), value, 1);
    Listener listener(*control);
    MSystemEventParams event;
    event.m_Kind = MSystemEventParams::kRightButtonUp;
    event.m_KeyState = c.modifiers;

    const bool result = control->Default(&event);
    EXPECT_EQ(control->menus, c.menu ? 1 : 0);
    EXPECT_TRUE(result) << "the menu counts as a change, and the reset changed the value";
    EXPECT_DOUBLE_EQ(value->GetValue(), c.menu ? 0.6 : 0.0);
    EXPECT_EQ(listener.changes, c.menu ? 0 : 1);
    delete control;
  }
}

TEST_F(ValueControl, DefaultWithoutAnEventResetsBothLimitsAndReportsTheChange) {
  auto* lower = new RecordingDouble(0.1, 0.0, 1.0);
  auto* upper = new RecordingDouble(0.9, 0.0, 1.0);
  auto* control = new Counted(m_Window, Text("Both"), lower, 1, upper, 1);
  Listener listener(*control);
  upper->SetValue(0.5);
  EXPECT_TRUE(control->Default(nullptr));
  EXPECT_DOUBLE_EQ(upper->GetValue(), 0.9);
  EXPECT_FALSE(control->Default(nullptr)) << "at the defaults already";
  // One notification per Default() call, not per limit, and also for the second call that changed
  // nothing. Only the return value tells whether something changed.
  EXPECT_EQ(listener.changes, 2);
  EXPECT_EQ(control->menus, 0);
}

TEST_F(ValueControl, SavedStateKeepsOnlyWhatTheValuesWrite) {
  auto* value = new RecordingDouble(0.5, 0.0, 1.0);
  auto* control = new Counted(m_Window, Text("State"), value, 1);
  MXmlItem item(Text("ControlState"));
  EXPECT_TRUE(control->SaveState(item)) << "a value control keeps state";
  EXPECT_EQ(item.GetExistingSubItem(Text("Value")), nullptr) << "a value at its default writes nothing";

  value->SetValue(0.25);
  // Saves into the same item again. Now that 0.25 differs from the default 0.5, the "Value"
  // element appears.
  control->SaveState(item);
  MXmlItem* saved = item.GetExistingSubItem(Text("Value"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->GetAttributeCount(), 1);
}

TEST_F(ValueControl, LoadedStateRestoresTheValueFromItsElementOrTheItemItself) {
  auto* value = new RecordingDouble(0.5, 0.0, 1.0);
  auto* upper = new RecordingDouble(0.75, 0.0, 1.0);
  auto* control = new Counted(m_Window, Text("State"), value, 1, upper, 1);
  Listener listener(*control);
  // Moved off its default of 0.75, so that the load below has something to reset.
  upper->SetValue(0.875);

  MXmlItem direct(Text("ControlState"));
  direct.SetAttribute(value->m_Identifier, MVariant("0.125"));
  control->LoadState(direct);
  EXPECT_DOUBLE_EQ(value->GetValue(), 0.125) << "the value's attributes on the item itself";
  EXPECT_DOUBLE_EQ(upper->GetValue(), 0.75) << "no \"MaxValue\": the max value was saved at its default";
  // Loading reports through m_OnNotify and not m_OnChange, which keeps a restored state apart from
  // a user's edit.
  EXPECT_EQ(listener.notifies, 1);
  EXPECT_EQ(listener.changes, 0);

  MXmlItem nested(Text("ControlState"));
  // GetSubItem creates the element when it is absent, whereas GetExistingSubItem returns null.
  nested.GetSubItem(Text("Value"))->SetAttribute(value->m_Identifier, MVariant("0.375"));
  // A different number in the second place shows which one was read.
  nested.SetAttribute(value->m_Identifier, MVariant("0.9"));
  control->LoadState(nested);
  EXPECT_DOUBLE_EQ(value->GetValue(), 0.375) << "the \"Value\" element wins";
}

TEST_F(ValueControl, SelectedStateTakesAnAvailableValueKeptToTheList) {
  struct Case {
    const char* selected;
    int expected;  // -1: not taken
  };
  const Case cases[] = {{"2", 2}, {"99", 4}, {"-3", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    auto* value = new RecordingInt(0, 0, 4);
    auto* upper = new RecordingInt(4, 0, 4);
    auto* control = new Counted(m_Window, Text("Selected"), value, 1, upper, 1);
    // The five available values are 0 to 4, so index and value agree here: 99 is limited to the
    // last index 4, and -3 to the first, 0.
    ASSERT_EQ(value->GetAvailableValueCount(), 5);
    Listener listener(*control);
    MXmlItem item(Text("ControlState"));
    item.SetAttribute(MStringAndHashT<24>(Text("selected")), MVariant(c.selected));
    control->LoadState(item);
    // The recorded index is the limited one, so the control corrects it before calling the value.
    EXPECT_EQ(value->available, std::vector<int>{c.expected});
    EXPECT_EQ(value->GetValue(), c.expected);
    EXPECT_EQ(upper->GetValue(), 4) << "the max value is left alone";
    EXPECT_TRUE(upper->ratios.empty());
    EXPECT_EQ(listener.notifies, 1);
    EXPECT_EQ(listener.changes, 0);
    delete control;
  }

  // A value without available values ignores the index.
  auto* value = new RecordingDouble(0.5, 0.0, 1.0);
  // With an empty list there is no index to limit to, so neither setter may be called.
  ASSERT_EQ(value->GetAvailableValueCount(), 0);
  auto* control = new Counted(m_Window, Text("Plain"), value, 1);
  MXmlItem item(Text("ControlState"));
  item.SetAttribute(MStringAndHashT<24>(Text("selected")), MVariant("2"));
  control->LoadState(item);
  EXPECT_TRUE(value->available.empty());
  EXPECT_TRUE(value->ratios.empty());
  EXPECT_DOUBLE_EQ(value->GetValue(), 0.5);
}

class ValuePainting : public ValueControl {
 protected:
  // The control owns the new value, and m_Value points to it only until that control is deleted or
  // another is made. The 100 by 20 client area makes the expected edges easy to work out: a ratio
  // of 0.25 lies at x = 25.
  Counted* NewControl(double origin, double ratio) {
    m_Value = new RecordingDouble(ratio, 0.0, 1.0);
    m_Value->origin = origin;
    auto* control = new Counted(m_Window, Text("Painted"), m_Value, 1);
    control->m_ClientRect = Rect(0, 0, 100, 20);
    m_Drawer.control = control;
    return control;
  }
  RecordingDouble* m_Value = nullptr;
  RecordingDrawer m_Drawer;
};

TEST_F(ValuePainting, TheBarRunsFromTheOriginToTheValue) {
  struct Case {
    double origin, ratio;
    bool horizontal;
    Rect bar;
  };
  // Rectangles are left, top, right, bottom, with the smaller edge first whichever way the value
  // lies from the origin. Along y the ratio is measured from the bottom: origin 0.5 gives y = 10
  // and ratio 0.25 gives y = 20 - 5 = 15, hence 10 to 15.
  const Case cases[] = {
      {0.5, 0.25, true, Rect(25, 0, 50, 20)},  {0.5, 0.75, true, Rect(50, 0, 75, 20)},
      {0.0, 1.0, true, Rect(0, 0, 100, 20)},   {0.0, 0.5, false, Rect(0, 10, 100, 20)},
      {0.5, 0.25, false, Rect(0, 10, 100, 15)},
  };
  m_Style.m_ValueButton = MColor(10, 20, 30, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.origin << " to " << c.ratio << (c.horizontal ? " along x" : " along y"));
    RecordingDrawer drawer;
    Counted* control = NewControl(c.origin, c.ratio);
    control->SetValueFlag(MControlValue::kHorizontalBar, c.horizontal);
    control->m_FillAlpha = 255;
    control->Paint(drawer);
    ASSERT_EQ(drawer.bars.size(), 1u);
    EXPECT_EQ(drawer.bars[0], c.bar);
    // With a fill alpha of 255 the style colour keeps its own alpha of 200.
    EXPECT_EQ(drawer.colours[0].GetWord(), MColor(10, 20, 30, 200).GetWord());
    EXPECT_EQ(drawer.ops[0], MColorOp::AlphaBlend);
    delete control;
  }
}

TEST_F(ValuePainting, NoFillAlphaDrawsNoBar) {
  // Origin and ratio differ, so a bar 25 wide would appear if the fill alpha allowed one.
  Counted* control = NewControl(0.5, 0.25);
  control->Paint(m_Drawer);
  EXPECT_TRUE(m_Drawer.bars.empty());
  EXPECT_FALSE(m_Drawer.texts.empty()) << "the text is still painted";
}

TEST_F(ValuePainting, TheValueTextIsNeverInCapitals) {
  Counted* control = NewControl(0.0, 0.5);
  control->SetControlFlag(MControlFlag::kUpperCase, true);
  control->Paint(m_Drawer);
  ASSERT_FALSE(m_Drawer.texts.empty());
  EXPECT_EQ(m_Drawer.texts[0], Utf8(m_Value->GetText()));
  // Compares the whole list, so the flag must have been off during every text call, not just the
  // first.
  EXPECT_EQ(m_Drawer.upperCaseWhileTexting, std::vector<bool>(m_Drawer.texts.size(), false));
  EXPECT_TRUE(control->HasControlFlag(MControlFlag::kUpperCase)) << "restored after painting";
}

TEST_F(ValuePainting, StyledTextBlendsTheShapeColourTowardsTheValueBarColour) {
  // The control stores only these indices; the numbers themselves are looked up in the style's
  // metrics.
  constexpr int kColourMetric = 7, kAlphaMetric = 9;
  m_Style.m_Metrics[kColourMetric] = 128;
  m_Style.m_Metrics[kAlphaMetric] = 0x1A0;  // the low byte counts
  m_Style.m_Shape = MColor(200, 200, 200, 255);
  m_Style.m_ValueButton = MColor(0, 0, 255, 255);
  Counted* control = NewControl(0.0, 0.5);
  control->m_ColorMetric = kColourMetric;
  control->ActualiseContent();
  const MContentData* data = control->m_Content.GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->m_TextColor, MStdColor::None);
  // The result fits weights of 127 and 128 out of 256 with each product rounded down: red and
  // green are 200 * 127 / 256 = 99 plus 0, blue is 99 + 255 * 128 / 256 = 99 + 127 = 226. Alpha
  // stays at 255.
  EXPECT_EQ(data->m_Color.GetWord(), MColor(99, 99, 226, 255).GetWord());
  EXPECT_EQ(data->m_TextAlpha, 255) << "no alpha metric: the text alpha";
  EXPECT_EQ(data->m_TextFlags.GetBits(), MControlValue::kValueTextFlags.GetBits());

  control->m_AlphaMetric = kAlphaMetric;
  control->ActualiseContent();
  // 0x1A0 is above 255, so limiting it would give 255, while keeping the low byte gives 0xA0. The
  // data is fetched again because the content was refreshed since the earlier pointer was taken.
  EXPECT_EQ(control->m_Content.GetData()->m_TextAlpha, 0xA0);
  EXPECT_EQ(control->m_Content.GetData()->m_ImageAlpha, 0xA0);

  // The test never sets this flag, so it is on from the start. Once it is off, the metrics still
  // set on the control no longer matter.
  control->SetValueFlag(MControlValue::kStyledText, false);
  control->ActualiseContent();
  EXPECT_EQ(control->m_Content.GetData()->m_TextColor, MStdColor::Text) << "the value's own content";
}

TEST_F(ValueControl, DefinitionValuesAreOwnedAndReplacedOnesDeleted) {
  // The value types the definitions below name.
  MGlobalsInstance.CreateControlXmlLoader();
  // The type names must be registered before LoadDefinition, which turns the "type" attributes
  // into value objects.
  MControlXmlLoader::Global().RegisterValue<MValueDouble>(Text("double"));
  MControlXmlLoader::Global().RegisterValue<MValueInt>(Text("int"));
  // Starts without a value and without ownership, so the ownership flag checked below can only
  // come from loading the definition.
  auto* control = new Counted(m_Window, Text("Defined"), nullptr, 0);
  MXmlItem definition(Text("valuebutton"));
  MXmlItem* first = definition.GetSubItem(Text("value"));
  first->SetAttribute(MStringAndHashT<24>(Text("type")), MVariant("double"));
  first->SetAttribute(MStringAndHashT<24>(Text("value")), MVariant("0.25"));
  control->LoadDefinition(definition);
  ASSERT_NE(control->GetValue(), nullptr);
  EXPECT_TRUE(control->HasValueFlag(MControlValue::kOwnsValue));
  EXPECT_DOUBLE_EQ(control->GetValue()->GetRatio(), 0.25);
  EXPECT_EQ(control->GetMaxValue(), nullptr);

  // A second definition replaces (and so deletes) the owned value; under the address
  // sanitizer a leak or a double deletion fails the run.
  MXmlItem again(Text("valuebutton"));
  MXmlItem* second = again.GetSubItem(Text("value"));
  // A different type from the first definition, so the cast below proves that the value object was
  // replaced and not just updated.
  second->SetAttribute(MStringAndHashT<24>(Text("type")), MVariant("int"));
  MXmlItem* upper = again.GetSubItem(Text("maxvalue"));
  upper->SetAttribute(MStringAndHashT<24>(Text("type")), MVariant("double"));
  control->LoadDefinition(again);
  EXPECT_NE(dynamic_cast<MValueInt*>(control->GetValue()), nullptr);
  EXPECT_NE(control->GetMaxValue(), nullptr);
  EXPECT_TRUE(control->HasValueFlag(MControlValue::kOwnsMaxValue));
  delete control;
}

TEST_F(ValueControl, ABorrowedValueOutlivesItsControl) {
  // Lives on the stack, so a control that deleted it would free memory that was never allocated
  // with new.
  RecordingDouble borrowed(0.5, 0.0, 1.0);
  auto* control = new Counted(m_Window, Text("Borrowed"), &borrowed, 0);
  control->SetRatio(0.75, 0);
  delete control;
  EXPECT_DOUBLE_EQ(borrowed.GetValue(), 0.75);

  // Binding another value deletes an owned one, never a borrowed one.
  auto* owned = new RecordingDouble(0.5, 0.0, 1.0);
  control = new Counted(m_Window, Text("Rebound"), owned, 1);
  // Rebinding deletes the owned value and must also drop the ownership flag; otherwise the next
  // SetValue would delete the borrowed one.
  control->SetValue(&borrowed, 0);
  control->SetValue(new RecordingDouble(0.1, 0.0, 1.0), 1);
  delete control;
  // Still the 0.75 set through the first control: being bound and released again leaves the value
  // untouched.
  EXPECT_DOUBLE_EQ(borrowed.GetRatio(), 0.75);
}

}  // namespace
