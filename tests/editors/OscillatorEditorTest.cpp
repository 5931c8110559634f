// The shape generator's editor: its control tree and values, the modes, quick shapes and
// the shape menu, the harmonics labels, count and randomiser, how edits reach the generator
// (coalesced or at once), the custom shape window, and the saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "OscillatorKit.h"
#include "editors/MEnvelopeEditor.h"
#include "editors/MOscillatorEditor.h"
#include "editors/MOscillatorViewer.h"
#include "gui/core/MDocumentationContext.h"
#include "gui/lists/MMenu.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MValueButton.h"
#include "gui/widgets/MButton.h"
#include "io/MXmlItem.h"
#include "modulation/MOscillator.h"
#include "params/MParameterExtOscillator.h"

using namespace oscillator_kit;

namespace {

// Every control of the branch with the identifier, depth first.
void FindAll(MControl& control, const std::string& id, std::vector<MControl*>& found) {
  // A child is recorded before its own descendants, so a panel comes ahead of a button inside it
  // with the same identifier. The starting control itself is not compared, just what lies below
  // it.
  for (int i = 0; i < control.GetChildCount(); ++i) {
    MControl* child = control.GetChild(i);
    if (Utf8(child->GetID()) == id) found.push_back(child);
    FindAll(*child, id, found);
  }
}
// Several controls can share an identifier; index picks one in FindAll's order. For
// "ModeHarmonics", 0 is the mode button and 1 the panel. With too few matches the result is
// nullptr, which the callers test for.
MControl* Find(MControl& control, const std::string& id, int index = 0) {
  std::vector<MControl*> found;
  FindAll(control, id, found);
  return index < static_cast<int>(found.size()) ? found[index] : nullptr;
}

// How many colours the window's software picture shows where control lies.
size_t ColoursIn(MWindowSystemHeadless& system, MControl& window, const MControl& control) {
  // Without a picture the count is 0, so a check for more than one colour fails instead of reading
  // pixels that do not exist.
  const MBitmap* image = system.WindowImage(window);
  if (!image) return 0;
  // Rectangles here include their right and bottom edges, hence the minus 1 and the <= in the
  // loops below.
  const Rect whole(0, 0, image->GetWidth() - 1, image->GetHeight() - 1);
  // The visible rectangle is in the control's own coordinates; adding m_TotalPosition moves it
  // into the window's, which the picture uses. The intersection keeps GetPixel inside the bitmap.
  const Rect area = (control.m_VisibleRect + control.m_TotalPosition).Intersect(whole);
  std::set<uint32_t> colours;
  for (int y = area.top; y <= area.bottom; ++y)
    for (int x = area.left; x <= area.right; ++x) colours.insert(image->GetPixel(x, y));
  // A result of 1 means a flat background, so the tests ask for more than 1 as proof that
  // something was drawn on it.
  return colours.size();
}

// Counts the windows it makes; with advanced, it also has an advanced window (a plain one).
class CountingEditor : public MOscillatorEditor {
 public:
  using MOscillatorEditor::MOscillatorEditor;
  // The counter rises before the kind is looked at, so it covers both the plain advanced window
  // and what the base class is asked for. Tests compare it to tell a window shown again from one
  // newly made.
  MControl* CreateWindow(WindowKind kind) override {
    ++made;
    if (advanced && kind == kAdvancedWindow) {
      auto* window = new MWindow(nullptr, Text("Advanced"));
      window->MakeWindow(this, Text("Advanced"), 0, MVector2DT<int>(10, 10), MVector2DT<int>(100, 100), 0);
      window->SetConstantSize(MVector2DT<int>(100, 100));
      return window;
    }
    return MOscillatorEditor::CreateWindow(kind);
  }
  int made = 0;
  bool advanced = false;
};

// Fixture with one editor in the headless window. That editor is given neither an oscillator nor
// parameters, so its edits are rendered at once; the test of coalesced edits builds a second
// editor around its own oscillator.
class OscillatorEditor : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    // The base set-up must come first: it starts the window system, sets the style and creates the
    // native window that the editor is placed in.
    m_Editor = new CountingEditor(m_Window, Text("Generator"));
  }
  MOscillator& O() { return m_Editor->GetOscillator(); }
  // The cast also rejects a panel that shares the button's identifier, so a wrong index shows up
  // as a failure naming the id. ASSERT macros cannot be used here because they return without a
  // value.
  MButton& ButtonOf(const std::string& id, int index = 0) {
    auto* button = dynamic_cast<MButton*>(Find(*m_Editor, id, index));
    EXPECT_NE(button, nullptr) << id;
    return *button;
  }
  CountingEditor* m_Editor = nullptr;  // owned by the window
};

}  // namespace

TEST_F(OscillatorEditor, ControlTreeAndValues) {
  for (const char* id : {"ModeShape", "ConvertToHarmonics", "ModeHarmonics", "ModeNormal", "Trackers", "Shape", "sin",
                         "tri", "rect", "saw", "Custom", "CustomShapeDepth", "Step", "StepDepth", "Smooth",
                         "Advanced", "Presets", "Randomize", "Viewer", "Harmonics", "Generator", "Random",
                         "Magnitudes", "Phases", "GraphName"})
    EXPECT_NE(Find(*m_Editor, id), nullptr) << id;
  EXPECT_EQ(m_Editor->m_ControlType, MControlType::Display);
  EXPECT_EQ(m_Editor->DetectResizability(), 3);
  struct Knob {
    const char* id;
    const char* caption;
  } knobs[] = {{"Shape", "Shape"}, {"CustomShapeDepth", "Custom"}, {"StepDepth", "Step"}, {"Smooth", "Smooth"}};
  for (const Knob& k : knobs) {
    // "Shape" is also the identifier of a control that is found earlier, so the knob is the second
    // match; the other three knobs are the first match for theirs.
    auto* knob = dynamic_cast<MKnob*>(Find(*m_Editor, k.id, std::string(k.id) == "Shape" ? 1 : 0));
    ASSERT_NE(knob, nullptr) << k.id;
    EXPECT_EQ(Utf8(knob->GetLabelContent().GetText()), k.caption);
  }
  EXPECT_EQ(Utf8(ButtonOf("Advanced", 1).GetCaption()), "Advanced") << "the button in its panel";
  EXPECT_EQ(Utf8(ButtonOf("edit", 0).GetCaption()), "Edit");
  EXPECT_EQ(Utf8(ButtonOf("edit", 1).GetCaption()), "Edit");

  // The range 0 to 15 has one whole number for each of the 16 entries of the shape menu, and
  // fractions lie between two shapes. The default 5 is the shape that the "sin" button sets.
  MValueSignalGeneratorShape& shape = m_Editor->GetShapeValue();
  EXPECT_EQ(shape.m_Minimum, 0.0);
  EXPECT_EQ(shape.m_Maximum, 15.0);
  EXPECT_EQ(shape.m_Default, 5.0);
  EXPECT_EQ(shape.m_Step, 0.01);
  EXPECT_EQ(shape.m_MaximumStep, 0.1);
  auto* custom = dynamic_cast<MKnob*>(Find(*m_Editor, "CustomShapeDepth"));
  auto* percent = dynamic_cast<MValuePercents*>(custom->GetValue());
  ASSERT_NE(percent, nullptr);
  EXPECT_EQ(percent->m_Maximum, 1.0);
  EXPECT_EQ(percent->m_Default, 0.0);
  EXPECT_EQ(percent->m_Step, 0.00025);
  EXPECT_EQ(percent->m_MaximumStep, 0.0025);
  percent->SetValue(0.4);
  // The value writes straight into the edited set; no event has to run before the field can be
  // read.
  EXPECT_EQ(O().m_EditedNormal.m_EnvelopeDepth, 0.4) << "bound to the generator";
  // The step and smoothing knobs carry amounts of the same range, each bound to its field.
  struct Amount {
    const char* knob;
    // A pointer to member names the field in the table, so one loop can check both knobs, and a
    // knob bound to the other's field would fail.
    double MOscillator::ParameterSetNormal::*field;
  } amounts[] = {{"StepDepth", &MOscillator::ParameterSetNormal::m_StepDepth},
                 {"Smooth", &MOscillator::ParameterSetNormal::m_Smoothness}};
  for (const Amount& a : amounts) {
    auto* amount = dynamic_cast<MValuePercents*>(dynamic_cast<MKnob*>(Find(*m_Editor, a.knob))->GetValue());
    ASSERT_NE(amount, nullptr) << a.knob;
    EXPECT_EQ(amount->m_Minimum, 0.0) << a.knob;
    EXPECT_EQ(amount->m_Maximum, 1.0) << a.knob;
    EXPECT_EQ(amount->m_Default, 0.0) << a.knob;
    EXPECT_EQ(amount->m_Step, 0.00025) << a.knob;
    EXPECT_EQ(amount->m_MaximumStep, 0.0025) << a.knob;
    amount->SetValue(0.3);
    // The comparison is exact: the amount must arrive unscaled, so 0.3 on the knob is 0.3 in the
    // generator.
    EXPECT_EQ(O().m_EditedNormal.*a.field, 0.3) << a.knob;
  }

  for (MHarmonicsBarGraph* graph : {&m_Editor->GetHarmonics().m_Magnitudes, &m_Editor->GetHarmonics().m_Phases}) {
    EXPECT_EQ(graph->m_Minimum, 0.0);
    EXPECT_EQ(graph->m_Maximum, 1.0);
    EXPECT_EQ(graph->m_DefaultValue, 0.0);
    EXPECT_EQ(graph->m_BarColor, MStdColor::Shape);
    EXPECT_EQ(graph->m_AccentColor, MStdColor::Blue);
    EXPECT_EQ(graph->m_BarAlpha, 220);
    // Addresses are compared, not numbers: the graph reads the generator's own count, so a changed
    // count needs no copying into the graph.
    EXPECT_EQ(graph->m_Count, &O().m_Harmonics.m_HarmonicsCount);
  }
  // The graphs point at the edited set and not at the processing one, so an edited bar still has
  // to be rendered before it is heard of there.
  EXPECT_EQ(m_Editor->GetHarmonics().m_Magnitudes.m_Values, &O().m_EditedHarmonics.m_Magnitudes[0]);
  EXPECT_EQ(m_Editor->GetHarmonics().m_Phases.m_Values, &O().m_EditedHarmonics.m_Phases[0]);
}

TEST_F(OscillatorEditor, ModesFollowTheGenerator) {
  MControl* normalPanel = Find(*m_Editor, "ModeNormal");
  MControl* harmonicsPanel = Find(*m_Editor, "ModeHarmonics", 1);
  ASSERT_NE(harmonicsPanel, nullptr);
  // Harmonics comes first and the normal mode last, so the loop ends in mode 0 and the click on
  // "ModeHarmonics" below has a mode to change.
  for (int mode : {1, 0}) {
    O().m_Mode = mode;
    // The mode was written directly into the generator, so the editor is told to bring its buttons
    // and panels in line with it.
    m_Editor->UpdateMode();
    EXPECT_EQ(ButtonOf("ConvertToHarmonics").IsEnabled(), mode == 0);
    EXPECT_EQ(ButtonOf("ModeHarmonics").IsSwitched(), mode == 1);
    EXPECT_EQ(ButtonOf("ModeShape").IsSwitched(), mode == 0);
    EXPECT_EQ(normalPanel->HasControlFlag(MControlFlag::kVisible), mode == 0);
    EXPECT_EQ(harmonicsPanel->HasControlFlag(MControlFlag::kVisible), mode == 1);
  }
  // The mode buttons carry their mode.
  ButtonOf("ModeHarmonics").Click();
  // Pending events are run before the result is read, so the check does not depend on whether the
  // click's handler was queued.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(O().m_Mode, 1);
  EXPECT_FALSE(normalPanel->HasControlFlag(MControlFlag::kVisible));
  EXPECT_TRUE(ButtonOf("ModeHarmonics").IsSwitched());
  ButtonOf("ModeShape").Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(O().m_Mode, 0);
  EXPECT_TRUE(ButtonOf("ModeShape").IsSwitched());
  EXPECT_FALSE(ButtonOf("ModeHarmonics").IsSwitched());
  // Converting switches to the harmonics mode.
  ButtonOf("ConvertToHarmonics").Click();
  // Converting makes sense from the normal mode alone, so the button that was just clicked must
  // end up disabled.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(O().m_Mode, 1);
  EXPECT_FALSE(ButtonOf("ConvertToHarmonics").IsEnabled());
}

TEST_F(OscillatorEditor, QuickShapeButtonsSetTheirShape) {
  struct Case {
    const char* id;
    double shape;
  } cases[] = {{"saw", 13}, {"sin", 5}, {"tri", 1}, {"rect", 11}};
  for (const Case& c : cases) {
    // 7.5 is none of the four targets, so each click has to change the shape itself and cannot
    // pass on what the round before left behind.
    O().m_EditedNormal.m_Shape = 7.5;
    ButtonOf(c.id).Click();
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_EQ(O().m_EditedNormal.m_Shape, c.shape) << c.id;
    EXPECT_EQ(O().m_ProcessingNormal.m_Shape, c.shape) << "rendered at once without parameters";
  }
}

TEST_F(OscillatorEditor, TheShapeMenu) {
  MOnClickParams click;
  click.m_Sender = static_cast<MControl*>(m_Editor->GetViewer());
  // The event is raised directly, so no mouse position or hit test plays a part in opening the
  // menu.
  m_Editor->GetViewer()->m_OnRightUp.ExecuteImmediately(click);
  MMenu* menu = m_Editor->GetShapeMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Utf8(menu->GetID()), "SignalTypeMenu");
  EXPECT_EQ(menu->m_ColumnCount, 4);
  ASSERT_EQ(menu->GetItemCount(), 16);
  for (int i = 0; i < 16; ++i) {
    // An item's position, its id and the shape value are the same number. This is what lets the
    // handler turn a chosen id straight into a shape.
    EXPECT_EQ(Utf8(menu->GetMenuItem(i).m_Text), MOscillator::TypeNames[i]);
    EXPECT_EQ(menu->GetMenuItem(i).m_ID, i);
  }
  // Choosing "Saw" sets exactly its shape, also from between two shapes; the choice
  // arrives when the menu closes.
  O().m_EditedNormal.m_Shape = 4.37;
  // The counter is attached after the direct write of 4.37 and expects exactly one notification
  // for the whole choice.
  Counter shapeChanges;
  O().m_OnNormalChanged[MOscillator::kShapeChanged].Add(&shapeChanges, &Counter::On);
  menu->SetSelectedOnly(13, false);
  menu->ExecuteSelected();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(menu->m_ResultId, 13);
  EXPECT_EQ(O().m_EditedNormal.m_Shape, 13.0);
  EXPECT_EQ(shapeChanges.count, 1);
  MOnNotifyParams closed;
  // Results that are no item, below 0 or above 15, must leave even an in-between shape such as
  // 4.37 untouched.
  for (int64_t nothing : {-1, 100, 1000}) {
    O().m_EditedNormal.m_Shape = 4.37;
    menu->m_ResultId = nothing;
    // The handler takes the choice from the menu's m_ResultId; the notification passed to it is a
    // blank one.
    m_Editor->OnContextMenuHandler(closed);
    EXPECT_EQ(O().m_EditedNormal.m_Shape, 4.37) << nothing;
  }
  // A double click on the shape knob opens a new menu; the pictures are drawn once.
  MBitmap* picture = m_Editor->GetMenuPicture(5);
  ASSERT_NE(picture, nullptr);
  m_Editor->GetShapeKnob()->m_OnLeftDoubleClick.ExecuteImmediately(click);
  EXPECT_NE(m_Editor->GetShapeMenu(), nullptr);
  EXPECT_EQ(m_Editor->GetShapeMenu()->GetItemCount(), 16);
  // The same address after a second opening shows that the bitmap was kept and not drawn anew.
  EXPECT_EQ(m_Editor->GetMenuPicture(5), picture);
  // With Ctrl no menu: the phase goes back to 0.
  O().m_EditedNormal.m_Phase = 0.4;
  // The kit holds the command key, which the editor treats as Ctrl.
  HoldCommand(true);
  MMenu* before = m_Editor->GetShapeMenu();
  m_Editor->GetViewer()->m_OnRightUp.ExecuteImmediately(click);
  // The key state lives in the headless server until it is changed, so it is released as soon as
  // the click has been handled.
  HoldCommand(false);
  EXPECT_EQ(O().m_EditedNormal.m_Phase, 0.0);
  EXPECT_EQ(m_Editor->GetShapeMenu(), before) << "no new menu";
}

TEST_F(OscillatorEditor, MenuPicturesAtDoubleScale) {
  // The scale is set before the editor exists and before its menu pictures are drawn, since the
  // pictures keep the size they were drawn at.
  m_Style.scale = 2;
  auto* editor = new MOscillatorEditor(m_Window, Text("Scaled"));
  MOnClickParams click;
  // Opening the menu is what draws the pictures, so this has to precede GetMenuPicture.
  editor->OnContextMenu(click);
  const MBitmap* rectangle = editor->GetMenuPicture(static_cast<int>(MOscillator::Rectangle));
  ASSERT_NE(rectangle, nullptr);
  EXPECT_EQ(rectangle->m_Width, 121);
  EXPECT_EQ(rectangle->m_Height, 81);
  // A = 40 and M = 40: the rectangle's high half reaches row 0, its low half row 80, and
  // every column is filled from its sample to the middle row.
  const MColor* pixels = rectangle->GetColors();
  // Pixels are stored row by row, 121 to a row: (30, 20) is entry 20 * 121 + 30 = 2450.
  auto alpha = [&](int x, int y) { return pixels[y * 121 + x].a; };
  // Column 30 lies in the high half and is filled from row 0 to the middle row 40, so row 20 is
  // painted and row 60 is clear. Column 90 lies in the low half, filled from 40 to 80, so there
  // row 20 is clear.
  EXPECT_GT(alpha(30, 0), 0);
  EXPECT_GT(alpha(30, 20), 0);
  EXPECT_EQ(alpha(30, 60), 0);
  EXPECT_GT(alpha(90, 80), 0);
  EXPECT_EQ(alpha(90, 20), 0);
}

TEST_F(OscillatorEditor, HarmonicNumberLabelsAndTheCount) {
  O().m_Harmonics.m_HarmonicsCount = 4;
  // The count was written directly, which raises no change, so the labels are rebuilt by hand.
  m_Editor->ActualiseHarmonicsAxisRenderer();
  const auto& labels = m_Editor->GetHarmonics().m_Axis.GetLabels();
  // There is one label more than there are harmonics, because both ends are marked: a count of 4
  // gives 0 to 4 at 0, 0.25, 0.5, 0.75 and 1.
  ASSERT_EQ(labels.GetCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(labels[i]->m_Value, i / 4.0);
    EXPECT_EQ(Utf8(labels[i]->m_Content.GetText()), std::to_string(i));
  }
  // Both bar graphs use one axis object, so rebuilding its labels once renumbers the two of them.
  EXPECT_EQ(m_Editor->GetHarmonics().m_MagnitudesEditor->m_XRenderer, &m_Editor->GetHarmonics().m_Axis);
  EXPECT_EQ(m_Editor->GetHarmonics().m_PhasesEditor->m_XRenderer, &m_Editor->GetHarmonics().m_Axis);
  MValue* count = m_Editor->GetHarmonicsCountButton()->GetValue();
  // Typed input beyond the range is limited, not refused: 300 becomes the maximum of 256.
  count->ParseString(Text("300"));
  EXPECT_EQ(O().m_Harmonics.m_HarmonicsCount, 256);
  count->SetDefault();
  EXPECT_EQ(O().m_Harmonics.m_HarmonicsCount, 32);
  MOnNotifyParams changed;
  // The handler rebuilds the labels for the default count: 32 harmonics give 33 labels.
  m_Editor->OnHarmonicsCountChange(changed);
  EXPECT_EQ(m_Editor->GetHarmonics().m_Axis.GetLabels().GetCount(), 33);
}

// Plain, the button replaces the harmonic settings; with Ctrl it moves them by at most 0.1. Both
// ways leave an update pending, although this editor has no parameters and its knob edits would be
// rendered at once.
TEST_F(OscillatorEditor, RandomHarmonicsReplaceOrNudgeTheGeneratorAndAlwaysQueue) {
  auto& set = O().m_EditedHarmonics;
  for (bool ctrl : {false, true}) {
    // The values are taken anew in each round, because the plain round has already changed what
    // the Ctrl round starts from.
    const uint64_t seed = O().m_Harmonics.m_Seed;
    const double harmonicity = set.m_Harmonicity, slope = set.m_Slope, fullness = set.m_Fullness;
    // Both flags are cleared first, so finding them set afterwards can be put down to this click.
    O().m_UpdatePending.store(false);
    O().m_RegenerateHarmonics.store(false);
    HoldCommand(ctrl);
    ButtonOf("Random").Click();
    MEventProcessor::Global.ExecuteEvents();
    // The key is let go after the events have run, so the handler sees it held even if it reads
    // the keys late.
    HoldCommand(false);
    EXPECT_TRUE(O().m_UpdatePending.load()) << ctrl;
    EXPECT_TRUE(O().m_RegenerateHarmonics.load()) << ctrl;
    if (ctrl) {
      EXPECT_EQ(O().m_Harmonics.m_Seed, seed) << "amount 0.1 keeps the seed";
      // The small allowance absorbs rounding in the subtraction: in doubles 0.4 - 0.3 is slightly
      // more than 0.1.
      EXPECT_LE(std::fabs(set.m_Harmonicity - harmonicity), 0.1 + 1e-12);
      EXPECT_LE(std::fabs(set.m_Slope - slope), 0.1 + 1e-12);
      EXPECT_LE(std::fabs(set.m_Fullness - fullness), 0.1 + 1e-12);
    } else {
      EXPECT_NE(O().m_Harmonics.m_Seed, seed) << "amount 1 draws a new seed";
    }
  }
}

TEST_F(OscillatorEditor, WithoutParametersEveryEditRendersAtOnce) {
  auto* knob = dynamic_cast<MKnob*>(Find(*m_Editor, "Smooth"));
  // Two different amounts show that rendering follows the second edit as well, not just the first.
  for (double smooth : {0.2, 0.6}) {
    O().m_EditedNormal.m_Smoothness = smooth;
    knob->ExecuteOnChangeImmediately();
    EXPECT_EQ(O().m_ProcessingNormal.m_Smoothness, smooth);
  }
  EXPECT_FALSE(O().m_UpdatePending.load());
}

TEST_F(OscillatorEditor, WithAssignableParametersEditsAreCoalescedIntoOneUpdate) {
  MOscillator oscillator;
  MParameterExtOscillator extension;
  // The extension is bound and the oscillator marked assignable before the editor is built,
  // because the knobs are expected to carry their parameters right after construction.
  extension.Bind(oscillator);
  oscillator.m_ParameterExtension = &extension;
  oscillator.m_Assignable = true;
  auto* editor = new MOscillatorEditor(m_Window, Text("Bound"), oscillator);
  struct Pair {
    const char* knob;
    MParameter* parameter;
  } pairs[] = {{"Shape", &extension.m_Shape},
               {"CustomShapeDepth", &extension.m_CustomMorph},
               {"StepDepth", &extension.m_StepSequencer},
               {"Smooth", &extension.m_Smoothness}};
  for (const Pair& p : pairs) {
    MControl* knob = Find(*editor, p.knob, std::string(p.knob) == "Shape" ? 1 : 0);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(MParameter::GetParameterByControl(*knob), p.parameter) << p.knob;
  }
  // Whatever building the editor queued is run off first, so the counter attached next sees
  // nothing but the updates caused by the edits below.
  MEventProcessor::Global.ExecuteEvents();
  Counter updates;
  oscillator.m_OnUpdateRequested.Add(&updates, &Counter::On);
  // The flag is raised on purpose: a knob edit must lower it again, since it asks for an update
  // without new random harmonics.
  oscillator.m_RegenerateHarmonics.store(true);
  auto* knob = dynamic_cast<MKnob*>(Find(*editor, "Smooth"));
  // The five edits, 0.1 to 0.5, happen without running events in between; that is the condition
  // for them to share one update.
  for (int i = 0; i < 5; ++i) {
    oscillator.m_EditedNormal.m_Smoothness = 0.1 * (i + 1);
    knob->ExecuteOnChangeImmediately();
  }
  EXPECT_TRUE(oscillator.m_UpdatePending.load());
  EXPECT_FALSE(oscillator.m_RegenerateHarmonics.load());
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(updates.count, 1) << "one update for the whole pass";
  // The editor refers to the local oscillator, so it must go before this function ends and not
  // wait for the window's tear-down.
  delete editor;
  // Locals are destroyed in reverse order, the extension before the oscillator, so the oscillator
  // must drop its pointer first.
  oscillator.m_ParameterExtension = nullptr;
}

TEST_F(OscillatorEditor, TheCustomShapeEditorOpensClosesAndIsReplacedWhenHidden) {
  MOnClickParams click;
  // The same handler opens and closes: it makes a window when there is none and deletes the one
  // that is showing.
  m_Editor->OnEditEnvelope(click);
  MControl* first = m_Editor->GetWindow(MOscillatorEditor::kCustomShapeWindow);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(dynamic_cast<MOscillatorEnvelopeEditor*>(first), nullptr);
  EXPECT_TRUE(first->IsVisibleButMayBeEmpty());
  m_Editor->OnEditEnvelope(click);
  EXPECT_EQ(m_Editor->GetWindow(MOscillatorEditor::kCustomShapeWindow), nullptr) << "closed and deleted";
  m_Editor->OnEditEnvelope(click);
  MControl* third = m_Editor->GetWindow(MOscillatorEditor::kCustomShapeWindow);
  ASSERT_NE(third, nullptr);
  // Three calls made two windows, as the second call just closed the first window.
  EXPECT_EQ(m_Editor->made, 2);
  // A window hidden without the handler still exists but counts as closed, so the next call must
  // end with a visible window rather than take the call as a request to close.
  third->Hide();  // closed by other means
  m_Editor->OnEditEnvelope(click);
  EXPECT_EQ(m_Editor->made, 3) << "replaced by a new one";
  ASSERT_NE(m_Editor->GetWindow(MOscillatorEditor::kCustomShapeWindow), nullptr);
  EXPECT_TRUE(m_Editor->GetWindow(MOscillatorEditor::kCustomShapeWindow)->IsVisibleButMayBeEmpty());
}

TEST_F(OscillatorEditor, SavedStateHoldsTheGeneratorUnlessAPlainWindow) {
  O().m_EditedNormal.m_Shape = 7.5;
  MXmlItem saved(Text("State"));
  EXPECT_TRUE(m_Editor->SaveState(saved));
  ASSERT_NE(saved.GetExistingSubItem(Text("value")), nullptr);
  // The shape is moved away from the saved one, so 7.5 afterwards can only come from loading.
  O().m_EditedNormal.m_Shape = 2;
  m_Editor->LoadState(saved);
  EXPECT_EQ(O().m_EditedNormal.m_Shape, 7.5);
  EXPECT_EQ(O().m_ProcessingNormal.m_Shape, 7.5) << "rendered after loading";
  MXmlItem empty(Text("State"));
  m_Editor->LoadState(empty);
  EXPECT_EQ(O().m_EditedNormal.m_Shape, 5.0) << "no value: the defaults";

  MOscillatorEditor window(static_cast<MControl&>(m_Window), Text("Window"));
  // The editor lives on the stack, so it is also detached from the fixture's window, which
  // destroys its controls at tear-down.
  window.SetParent(nullptr);  // a window of its own
  ASSERT_TRUE(window.IsTopLevel());
  // For a top-level editor this flag decides whether the generator is stored. The first save
  // leaves no "value" item, so the same XML item can serve for the second.
  window.SetControlFlag(MControlFlag::kSaveSubControlState, false);
  MXmlItem plain(Text("State"));
  window.SaveState(plain);
  EXPECT_EQ(plain.GetExistingSubItem(Text("value")), nullptr);
  window.SetControlFlag(MControlFlag::kSaveSubControlState, true);
  window.SaveState(plain);
  EXPECT_NE(plain.GetExistingSubItem(Text("value")), nullptr);
}

TEST_F(OscillatorEditor, DocumentationPicturesShowAllThreeBlends) {
  // 12 differs from the expected 5, so the preparation has to reset the shape itself.
  O().m_EditedNormal.m_Shape = 12;
  m_Editor->PrepareGenerateDoc();
  EXPECT_EQ(O().m_EditedNormal.m_Shape, 5.0);
  EXPECT_EQ(O().m_EditedNormal.m_EnvelopeDepth, 0.25);
  EXPECT_EQ(O().m_EditedNormal.m_StepDepth, 0.25);
  EXPECT_EQ(O().m_EditedNormal.m_Smoothness, 0.5);
  // The harmonics panel is documented from the converted shape; then the normal mode again.
  MDocumentationContext context;
  try {
    m_Editor->ForwardGenerateDoc(context);
  } catch (const MException&) {
    // A context without a window picture may refuse the picture; the mode is restored anyway.
  }
  EXPECT_EQ(O().m_Mode, MOscillatorMode::Normal);
  // The count stays at 256 after the mode has been restored, which is the trace that the
  // conversion really took place.
  EXPECT_EQ(O().m_Harmonics.m_HarmonicsCount, MOscillator::kHarmonicCount) << "converted into 256 harmonics";
  EXPECT_TRUE(ButtonOf("ModeShape").IsSwitched());
}

TEST_F(OscillatorEditor, ToggleWindowsAreKeptAndShownAgain) {
  // This must be set before the first click, as it makes CreateWindow supply a window of this
  // kind.
  m_Editor->advanced = true;
  MOnClickParams click;
  m_Editor->OnAdvancedSettings(click);
  MControl* window = m_Editor->GetWindow(MOscillatorEditor::kAdvancedWindow);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsVisibleButMayBeEmpty());
  m_Editor->OnAdvancedSettings(click);
  EXPECT_EQ(m_Editor->GetWindow(MOscillatorEditor::kAdvancedWindow), window);
  EXPECT_FALSE(window->IsVisibleButMayBeEmpty()) << "the second click hides it";
  m_Editor->OnAdvancedSettings(click);
  EXPECT_EQ(m_Editor->GetWindow(MOscillatorEditor::kAdvancedWindow), window) << "the same window again";
  EXPECT_TRUE(window->IsVisibleButMayBeEmpty());
  // Unlike the custom shape window, this one is hidden and shown again, so three clicks create a
  // single window.
  EXPECT_EQ(m_Editor->made, 1);
}

TEST_F(OscillatorEditor, TheDefinitionLoaderBuildsItForItsTag) {
  MXmlItem root(Text("root"));
  // Passing the root as parent attaches the item to it; the element's name alone selects the
  // control to build.
  new MXmlItem(Text("signalgeneratoreditor"), &root);
  // The window already holds the fixture's editor, so the new child is looked for at the old
  // count.
  const int before = m_Window.GetChildCount();
  MControlXmlLoader::Global().CreateChildren(m_Window, root, 0);
  ASSERT_EQ(m_Window.GetChildCount(), before + 1);
  auto* editor = dynamic_cast<MOscillatorEditor*>(m_Window.GetChild(before));
  ASSERT_NE(editor, nullptr);
  EXPECT_NE(editor->GetViewer(), nullptr);
  delete editor;
}

TEST_F(OscillatorEditor, EditsReachTheGeneratorsEvents) {
  struct Items : MEventTarget {
    // The notification's data is the index of the harmonic that changed, so the lists show which
    // bar was reported and how often.
    void On(MOnNotifyParams& params) { items.push_back(params.m_Data); }
    std::vector<int64_t> items;
  } magnitudes, phases;
  O().m_OnMagnitudeChanged.Add(&magnitudes, &Items::On);
  O().m_OnPhaseChanged.Add(&phases, &Items::On);
  MOscillatorEditor::Harmonics& h = m_Editor->GetHarmonics();
  // Both sets start at 0.5, so a 0 in the processing set later proves that the reset was rendered
  // and not just stored.
  O().m_EditedHarmonics.m_Magnitudes[3] = O().m_ProcessingHarmonics.m_Magnitudes[3] = 0.5f;
  // Default puts a bar back to the graph's default value, 0, and reports it as an edit.
  h.m_Magnitudes.Default(*h.m_MagnitudesEditor, 3);
  h.m_Phases.Default(*h.m_PhasesEditor, 5);
  EXPECT_EQ(O().m_EditedHarmonics.m_Magnitudes[3], 0.0f);
  EXPECT_EQ(magnitudes.items, (std::vector<int64_t>{3}));
  EXPECT_EQ(phases.items, (std::vector<int64_t>{5}));
  EXPECT_EQ(O().m_ProcessingHarmonics.m_Magnitudes[3], 0.0f) << "rendered at once without parameters";
  Counter phase;
  O().m_OnNormalChanged[MOscillator::kPhaseChanged].Add(&phase, &Counter::On);
  m_Editor->GetViewer()->ExecuteOnChangeImmediately();
  EXPECT_EQ(phase.count, 1) << "the preview's phase edits";
}

TEST_F(OscillatorEditor, LaysOutInAWindowInBothModes) {
  // The switch is shared by the whole program, so its old value is put back at the end for the
  // tests that follow.
  const auto gpu = MWindows::EnableGPU;
  MWindows::EnableGPU = 0;  // painted in software
  MWindow window(nullptr, Text("EditorWindow"));
  window.SetControlFlag(MControlFlag::kAutoSaveState, false);
  window.m_Style = &m_Style;
  window.MakeWindow(nullptr, Text("Editor"), 0, MVector2DT<int>(10, 10), MVector2DT<int>(900, 700), 0);
  auto* editor = new MOscillatorEditor(window, Text("Generator"));
  window.SetClientLayout(editor);
  window.Show();
  MOscillatorViewer* viewer = editor->GetViewer();
  ASSERT_TRUE(viewer->IsVisible());
  // The bottom edge belongs to the rectangle, so the height is bottom - top + 1: edges 0 and 169
  // make 170.
  EXPECT_GE(viewer->m_ClientRect.bottom - viewer->m_ClientRect.top + 1, 170) << "the preview's least height";
  // The picture is read from the window, so a redraw must come before any colours are counted.
  m_System.RequestRedraw(window, 0, 0, 900, 700);
  // The pages sit in a switch layout, which leaves its owner nothing: they are seen and
  // painted all the same.
  EXPECT_FALSE(viewer->m_VisibleRect.IsEmpty());
  EXPECT_GT(ColoursIn(m_System, window, *viewer), 1u) << "the preview paints its curve";
  auto* harmonics = dynamic_cast<MButton*>(Find(*editor, "ModeHarmonics"));
  ASSERT_NE(harmonics, nullptr);
  harmonics->Click();
  MEventProcessor::Global.ExecuteEvents();
  MOscillatorEditor::Harmonics& h = editor->GetHarmonics();
  EXPECT_FALSE(viewer->IsVisible());
  for (MGraphEditor* graphs : {h.m_MagnitudesEditor, h.m_PhasesEditor}) {
    EXPECT_TRUE(graphs->IsVisible());
    EXPECT_GT(graphs->m_FieldRight - graphs->m_FieldLeft, 100) << "the bar graphs get room";
    EXPECT_GT(graphs->m_FieldBottom - graphs->m_FieldTop, 100);
  }
  // The picture still shows the page from before the click, so it is painted again before the
  // graphs are examined.
  m_System.RequestRedraw(window, 0, 0, 900, 700);
  for (MGraphEditor* graphs : {h.m_MagnitudesEditor, h.m_PhasesEditor}) {
    EXPECT_FALSE(graphs->m_VisibleRect.IsEmpty());
    EXPECT_GT(ColoursIn(m_System, window, *graphs), 1u) << "the bar graphs paint";
  }
  window.Hide();
  // The native window is released while the local window object still exists and before the GPU
  // setting changes back.
  window.DestroySystemWindow();
  MWindows::EnableGPU = gpu;
}
