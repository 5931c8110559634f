/*
 * Builds and runs the editor panel of a signal generator: a normal page with shape, custom, step
 * and smooth knobs beside a waveform viewer, and a harmonics page with two bar graphs. The
 * controls write straight into the oscillator's edited settings. An edit handler then either
 * carries those into the working oscillator at once or queues an update, repaints, and tells the
 * editor's own listeners. In the other direction, the oscillator's events bring the controls up to
 * date after changes made elsewhere. Up to four extra windows live in slots of m_Windows, and the
 * shape menu lives in m_ShapeMenu; the destructor deletes both kinds.
 */
#include "editors/MOscillatorEditor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editors/MEnvelopeEditor.h"
#include "editors/MOscillatorEditorAdvanced.h"
#include "editors/MOscillatorEditorHarmonicsGenerator.h"
#include "editors/MOscillatorViewer.h"
#include "editors/MStepSequencerEditor.h"
#include "graphics/MDrawerToMBitmap.h"
#include "gui/core/MContent.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/layout/MSpacer.h"
#include "gui/lists/MMenu.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MValueButton.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MStatic.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MGlobals.h"
#include "modulation/MOscillator.h"
#include "params/MParameterExtOscillator.h"
#include "styles/MStyle.h"

namespace {

using Text = MStringT<60>;

// Key of the integer a mode or quick-shape button carries.
constexpr int32_t kValueTag = 0;
// The most harmonics the bar graphs show (the generator's arrays).
constexpr int kMostHarmonics = MOscillator::kHarmonicCount;
// Menu results outside 0 .. kLastMenuResult mean "nothing chosen".
constexpr int kLastMenuResult = 99;
// The quick-shape icons, standard pixels.
constexpr int kIconWidth = 16, kIconHeight = 12;

// Boxes a plain integer so that it can sit in a control's tag store. Mode buttons carry a mode
// number in it and quick-shape buttons a shape index, so one handler can serve several buttons.
struct TaggedInteger : MTaggedObject {
  explicit TaggedInteger(int32_t value) : m_Value(value) {}
  int32_t m_Value;
};

// A menu row showing a prepared content (text and picture) as it is.
class ContentMenuItem : public MMenuItem {
 public:
  ContentMenuItem(const MStringT<60>& caption, const MContent& content, int64_t id) : MMenuItem(caption, content, id) {}
};

void AttachValue(MControl& control, int32_t value) { control.m_Tags.Set(kValueTag, new TaggedInteger(value), true); }

// The integer the control carries; fallback when it has none.
int32_t AttachedValue(const MControl* control, int32_t fallback) {
  // A null control, a missing tag and a tag of another type end alike: the dynamic_cast gives null
  // for the last two, and the caller gets its fallback. OnModeChange passes the present mode as
  // the fallback, OnSetShape passes -1.
  if (!control) return fallback;
  const auto* value = dynamic_cast<const TaggedInteger*>(control->m_Tags.Get(kValueTag));
  return value ? value->m_Value : fallback;
}

// The name is looked up at run time, so the compiler doesn't notice a misspelled icon name.
MStdIcon::Enum Icon(const char* name) { return static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text(name))); }

// A quick-shape icon: the built-in shape's period drawn as a two-pixel trace.
void DrawShapeIcon(MAlphaMask& mask, int shape) {
  mask.Create(MVector2DT<int>(kIconWidth, kIconHeight));
  const float* table = MOscillator::Essentials[shape];
  // Maps samples from -1..1 onto the rows, with the top row as 0. The middle is 5.5 for 12 rows: a
  // sample of 1 gives row 0, -1 gives row 11, and 0 gives 5.5, which lround takes to 6. The clamp
  // keeps samples beyond that range inside the mask.
  const double middle = (kIconHeight - 1) / 2.0;
  int previous = -1;
  for (int x = 0; x < kIconWidth; ++x) {
    const float s = table[(x * MOscillator::kTableSize / kIconWidth) % MOscillator::kTableSize];
    const int y = std::clamp(static_cast<int>(std::lround(middle - s * middle)), 0, kIconHeight - 1);
    // Fills the rows between the last column's height and this one, so steep edges stay connected.
    // With the previous row 6 and a new row 2, rows 2 to 6 are set. The first column has no
    // predecessor and gets a single pixel.
    const int from = previous < 0 ? y : std::min(previous, y), to = previous < 0 ? y : std::max(previous, y);
    for (int row = from; row <= to; ++row) mask.At(x, row) = 255;
    previous = y;
  }
}

}  // namespace

// Sets up what both graphs share. The capacity is the fixed upper limit; the number of bars in use
// is read through m_Count, which SetupGraphEditor points at the oscillator's harmonics count.
MOscillatorEditor::Harmonics::Harmonics() {
  for (MHarmonicsBarGraph* graph : {&m_Magnitudes, &m_Phases}) {
    graph->m_Minimum = 0, graph->m_Maximum = 1, graph->m_DefaultValue = 0;
    graph->m_StepCount = 1;
    graph->m_BarColor = MStdColor::Shape;
    graph->m_AccentColor = MStdColor::Blue;
    graph->m_BarAlpha = 220;
    graph->m_Capacity = kMostHarmonics;
  }
}

MOscillatorEditor::Harmonics::~Harmonics() {
  // A graph editor that is still alive (it belongs to the control tree, which may go
  // later) lets go of its graph and of the labels; one that went first has told its graph.
  for (MHarmonicsBarGraph* graph : {&m_Magnitudes, &m_Phases}) {
    MGraphEditor* editor = graph->GetEditor();
    if (!editor) continue;
    // The graph is removed from the editor first, and then its back pointer is cleared. The two
    // checks that follow compare addresses, so a renderer or lock that someone else has given the
    // editor stays in place.
    editor->RemoveGraph(*graph);
    graph->m_Editor = nullptr;
    if (editor->m_XRenderer == &m_Axis) editor->m_XRenderer = nullptr;
    if (editor->m_PaintLock == &m_AxisLock) editor->m_PaintLock = nullptr;
  }
  // Takes the same lock that the graph editors were given as m_PaintLock, as
  // ActualiseHarmonicsAxisRenderer does when it refills the labels.
  MLockerT<1> locker(m_AxisLock);
  m_Axis.Clear();
}

// Creates an oscillator of the editor's own. The four values store addresses inside
// m_EditedNormal, so m_Oscillator must be declared ahead of them in the class: members are
// initialised in the order of declaration, not in the order of this list.
MOscillatorEditor::MOscillatorEditor(MControl& parent, const MStringT<60>& id)
    : MControl(parent, id),
      m_Oscillator(new MOscillator()),
      m_OwnedOscillator(m_Oscillator),
      m_ShapeValue(MTypeStorage<double, double>(&m_Oscillator->m_EditedNormal.m_Shape)),
      m_CustomValue(MTypeStorage<double, double>(&m_Oscillator->m_EditedNormal.m_EnvelopeDepth), 0.0, 1.0),
      m_StepValue(MTypeStorage<double, double>(&m_Oscillator->m_EditedNormal.m_StepDepth), 0.0, 1.0),
      m_SmoothValue(MTypeStorage<double, double>(&m_Oscillator->m_EditedNormal.m_Smoothness), 0.0, 1.0) {
  InitializeValues();
  CreateGeneratorEditor(parent, 0);
}

// Edits an oscillator that belongs to the caller and leaves m_OwnedOscillator out of the list. The
// values and graphs keep addresses inside that oscillator, so it has to outlive the editor's
// controls.
MOscillatorEditor::MOscillatorEditor(MControl& parent, const MStringT<60>& id, MOscillator& oscillator)
    : MControl(parent, id),
      m_Oscillator(&oscillator),
      m_ShapeValue(MTypeStorage<double, double>(&m_Oscillator->m_EditedNormal.m_Shape)),
      m_CustomValue(MTypeStorage<double, double>(&m_Oscillator->m_EditedNormal.m_EnvelopeDepth), 0.0, 1.0),
      m_StepValue(MTypeStorage<double, double>(&m_Oscillator->m_EditedNormal.m_StepDepth), 0.0, 1.0),
      m_SmoothValue(MTypeStorage<double, double>(&m_Oscillator->m_EditedNormal.m_Smoothness), 0.0, 1.0) {
  // The defaults and steps go into the values before the knobs are built over them.
  InitializeValues();
  CreateGeneratorEditor(parent, 0);
}

void MOscillatorEditor::InitializeValues() {
  m_ControlType = MControlType::Display;
  m_ShapeValue.m_Default = 5.0;
  for (MValuePercents* value : {&m_CustomValue, &m_StepValue, &m_SmoothValue}) {
    // The three blend values run from 0 to 1, so the normal step divides the range into 4000 parts
    // and the maximum step, ten times larger, into 400.
    value->m_Default = 0.0;
    value->m_Step = 0.00025;
    value->m_MaximumStep = 0.0025;
  }
}

MOscillatorEditor::~MOscillatorEditor() {
  // The controls read the members (values, graphs, the generator): they go first.
  DestroyControls(0);
  // Taking each slot by reference lets the loop null the member itself after the delete. A slot
  // whose window was never opened holds null, and deleting null does nothing.
  for (MControl*& window : m_Windows) {
    delete window;
    window = nullptr;
  }
  delete m_ShapeMenu;
  m_ShapeMenu = nullptr;
}

// ---- Building ----------------------------------------------------------------------------------

void MOscillatorEditor::CreatePresetButtons(MControl& panel) {
  auto* list = new MButton(panel, Text("Presets"), MContent(Icon("presets"), MSet<unsigned char>()));
  list->m_OnClick.Add(this, &MOscillatorEditor::OnSelectPreset);
  auto* random = new MButton(panel, Text("Randomize"), MContent(Icon("randomize"), MSet<unsigned char>()));
  random->m_OnClick.Add(this, &MOscillatorEditor::OnRandomizePreset);
  // The buttons go into the layout that was added to the panel last; a grid is created just for a
  // panel without layouts. Callers therefore add the layout they want before calling this, and a
  // layout added in between would take the buttons over.
  MLayout& layout = panel.GetLayouts().GetCount() > 0 ? *panel.GetLayouts()[panel.GetLayouts().GetCount() - 1]
                                                      : *new MLayoutGrid(panel, 1, 0);
  layout.Add(*list);
  layout.Add(*random);
}

// Creates one graph editor and ties it to the oscillator. The new editor is returned through the
// reference, which is a field of m_Harmonics, so that the axis code can reach it later.
void MOscillatorEditor::SetupGraphEditor(MControl& panel, MGraphEditor*& editor, MHarmonicsBarGraph& graph,
                                         const char* name, const char* help, const char* axisName, float* values) {
  editor = new MGraphEditor(panel, Text(name));
  editor->SetHelpMessage(Text(help));
  // No zooming, no vertical grid lines; the harmonic numbers label the X axis.
  editor->m_Options &= ~(MGraphEditor::kZoomBarX | MGraphEditor::kZoomBarY);
  editor->m_SubdivisionsX = 0;
  editor->m_ControlType = MControlType::NoBackground;
  // The graph works on the caller's array and the oscillator's count through pointers, without a
  // copy in the editor. Both graphs share the one count, so changing the number of harmonics
  // affects the two together.
  graph.m_Values = values;
  graph.m_Count = &m_Oscillator->m_Harmonics.m_HarmonicsCount;
  editor->AddGraph(graph, 1);
  // Magnitudes and phases share this handler, which tells them apart by the sender's address.
  graph.m_OnBarChange.Add(this, &MOscillatorEditor::OnHarmonicsChange);
  auto* label = new MStatic(*editor, Text("GraphName"), MContent(), 0);
  label->SetVerticalText(Text(axisName), 1);
  (new MLayoutLeft(*editor))->Add(*label);
  editor->m_PaintLock = &m_Harmonics.m_AxisLock;
}

// Builds the whole control tree once, from the constructors. With flat at 0, as both constructors
// pass it, the blend knobs get an inner panel of their own; otherwise they go directly into the
// trackers panel.
void MOscillatorEditor::CreateGeneratorEditor(MControl&, char flat) {
  MOscillator& o = *m_Oscillator;
  // Brings the count into 1..kMostHarmonics before the graphs, the number button and the axis read
  // it. A stored 0 becomes 1, and a count above the array size is cut to it. This writes to the
  // oscillator itself, including one passed in by the caller.
  o.m_Harmonics.m_HarmonicsCount = std::clamp<int32_t>(o.m_Harmonics.m_HarmonicsCount, 1, kMostHarmonics);
  // The positions matter: 0 sine, 1 rectangle, 2 triangle, 3 saw. The quick-button table below
  // refers to them by number and in a different order, so changing one side means changing the
  // other.
  DrawShapeIcon(m_ShapeIcons[0], static_cast<int>(MOscillator::Sine));
  DrawShapeIcon(m_ShapeIcons[1], static_cast<int>(MOscillator::Rectangle));
  DrawShapeIcon(m_ShapeIcons[2], static_cast<int>(MOscillator::Triangle));
  DrawShapeIcon(m_ShapeIcons[3], static_cast<int>(MOscillator::Saw));

  // 1. The presets on the caption bar.
  MPresetManager& presets = o.m_PresetManager;
  presets.CreateCaptionButtonRandom(*this, 1, 1);
  presets.CreateCaptionButton(*this, 1, 0, 1, 1);
  presets.CreateCaptionButtonsCopyPaste(*this);
  presets.m_OnPresetLoaded.Add(this, &MOscillatorEditor::OnPresetLoad);

  // 2. The mode buttons.
  auto* modes = new MLayoutLeft(*this);
  // Attaches the mode number that OnModeChange reads back from the control that raised the event.
  // The pressed look isn't set here but by UpdateMode.
  auto makeModeButton = [&](const char* id, int mode, const char* help) {
    auto* button = new MButton(*this, Text(id), MContent(), static_cast<char*>(nullptr));
    button->SetVerticalText(Text(MOscillatorMode::Names[mode]), 1);
    button->SetFont(MStdFont::Bold);
    AttachValue(*button, mode);
    button->m_OnChange.Add(this, &MOscillatorEditor::OnModeChange);
    button->SetHelpMessage(Text(help));
    return button;
  };
  m_NormalButton = makeModeButton(
      "ModeShape", MOscillatorMode::Normal,
      "<name>Normal</name> button switches the generator into the normal mode, which lets you edit the shape of the "
      "oscillator. This is especially advantageous for low-frequency oscillators, where the shape matters even though "
      "it doesn't have any physical meaning.");
  modes->Add(*m_NormalButton);
  auto* convert = new MButton(*this, Text("ConvertToHarmonics"), MContent(Icon("down"), MSet<unsigned char>()));
  convert->m_LayoutRatio.y = 0;
  convert->m_OnClick.Add(this, &MOscillatorEditor::OnConvertShapeToHarmonics);
  convert->SetHelpMessage(Text(
      "<name><img icon=downthick> Convert</name> button converts the current shape into harmonic-based representation. "
      "Please note that since the number of harmonics is limited, the result will not perfectly resemble the original "
      "shape."));
  // Kept as a member because UpdateMode enables the button in normal mode and disables it
  // otherwise.
  m_ConvertButton = convert;
  modes->Add(*convert);
  m_HarmonicsButton = makeModeButton(
      "ModeHarmonics", MOscillatorMode::Harmonics,
      "<name>Harmonics</name> button switches the generator into the harmonics mode, which lets you edit the levels "
      "and phases of individual harmonics. This is especially advantageous for high-frequency oscillators, hence sound "
      "generators.");
  modes->Add(*m_HarmonicsButton);

  // 3. One mode panel at a time.
  auto* pages = new MLayoutSwitch(*this);

  // 4. The normal mode.
  auto* normal = new MPanel(*this, Text("ModeNormal"), 0);
  normal->SetHelpMessage(MGlobalsInstance.LoadDocumentation(Text("F_SignalGenerator_Normal")));
  m_NormalPanel = normal;
  pages->Add(*normal);
  auto* normalTop = new MLayoutTop(*normal);
  auto* trackers = new MPanel(*normal, Text("Trackers"), 0);
  normalTop->Add(*trackers);
  auto* trackersTop = new MLayoutTop(*trackers);

  auto* shape = new MPanel(*trackers, Text("Shape"), 0);
  trackersTop->Add(*shape);
  auto* shapeBottom = new MLayoutBottom(*shape);
  m_ShapeKnob = shape->CreateKnob(Text("Shape"), Text("Shape"), &m_ShapeValue, 0);
  m_ShapeKnob->m_LayoutPlacement = 0x04;  // centred, at the top
  m_ShapeKnob->SetHelpMessage(Text(
      "<name>Shape</name> controls the main shape used by the signal generator. The main shapes are Exponential, "
      "Triangle, Sine power 8, Sine power 4, Sine square, Sine, Harmonics, More harmonics, Disharmonics, Sine square "
      "root, Sine 4-root, Rectangle, Rect-saw, Saw, Noise and Mess; any two adjacent shapes can be interpolated."));
  // A turn of the knob has two listeners: this editor, which refreshes the oscillator, and the
  // oscillator's own shape event. Code that sets m_ShapeValue directly, such as OnSetShape and
  // OnContextMenuHandler, raises that event itself.
  m_ShapeKnob->m_OnChange.Add(this, &MOscillatorEditor::OnMainShapeChange);
  m_ShapeKnob->m_OnChange.Add(&o.m_OnNormalChanged[MOscillator::kShapeChanged], &MEvent<MOnNotifyParams>::OnEvent);
  // Double-clicking the knob does the same as a right click on the viewer: it opens the shape
  // menu, or resets the phase when Ctrl is held.
  m_ShapeKnob->m_OnLeftDoubleClick.Add(this, &MOscillatorEditor::OnContextMenu);
  shape->SetClientLayout(m_ShapeKnob);
  const struct {
    const char* id;
    int icon;
    double shape;
  } quick[] = {{"sin", 0, MOscillator::Sine},
               {"tri", 2, MOscillator::Triangle},
               {"rect", 1, MOscillator::Rectangle},
               {"saw", 3, MOscillator::Saw}};
  for (const auto& q : quick) {
    auto* button = new MButton(*shape, Text(q.id), MContent(m_ShapeIcons[q.icon], MStdColor::Shape));
    // The tag holds the whole shape index, which OnSetShape checks against kTypeCount before using
    // it.
    AttachValue(*button, static_cast<int32_t>(q.shape));
    button->m_OnClick.Add(this, &MOscillatorEditor::OnSetShape);
    shapeBottom->Add(*button);
  }

  // Documentation runs reach the windows through their buttons, unless documentation is off.
  const bool documented = MWindows::EnableDocumentation != 2;
  // These two name the place where the remaining controls go, so the code below is the same for
  // the flat and the nested arrangement.
  MControl* knobs = trackers;
  MLayout* knobsLayout = trackersTop;
  if (!flat) {
    auto* inner = new MPanel(*trackers, Text(), 0);
    inner->m_LayoutRatio.x = 0;
    trackersTop->Add(*inner);
    knobs = inner;
    knobsLayout = new MLayoutTop(*inner);
  }
  // Builds a knob with an Edit button beneath it, for the Custom and Step blends. The forward
  // event differs for each knob so that listeners of the oscillator learn which setting moved. The
  // lambda captures locals by reference, so it must not outlive this function.
  auto makeBlend = [&](const char* panelId, const char* knobId, const char* caption, MValuePercents& value,
                       MEvent<MOnNotifyParams>& forward, const char* help, const char* icon,
                       void (MOscillatorEditor::*onEdit)(MOnClickParams&),
                       void (MOscillatorEditor::*onDocument)(MOnItemParams<MDocumentationContext*>&),
                       const char* editHelp) {
    auto* panel = new MPanel(*knobs, Text(panelId), 0);
    knobsLayout->Add(*panel);
    MKnob* knob = panel->CreateKnob(Text(caption), Text(knobId), &value, 0);
    knob->SetHelpMessage(Text(help));
    knob->m_OnChange.Add(this, &MOscillatorEditor::OnMainShapeChange);
    knob->m_OnChange.Add(&forward, &MEvent<MOnNotifyParams>::OnEvent);
    panel->SetClientLayout(knob);
    auto* edit = new MButton(*panel, Text("edit"), MContent("Edit", Icon(icon), MSide::Right));
    edit->SetCaption(Text("Edit"));
    edit->m_OnClick.Add(this, onEdit);
    // The documentation handler makes a temporary window of its own, so the window need not have
    // been opened before a documentation run.
    if (documented) edit->m_OnForwardGenerateDoc.Add(this, onDocument);
    edit->SetHelpMessage(Text(editHelp));
    (new MLayoutBottom(*panel))->Add(*edit);
    return knob;
  };
  m_CustomKnob = makeBlend(
      "Custom", "CustomShapeDepth", "Custom", m_CustomValue, o.m_OnNormalChanged[MOscillator::kEnvelopeDepthChanged],
      "<name>Custom</name> controls the amount of the custom shape that is blended into the main shape.", "graph",
      &MOscillatorEditor::OnEditEnvelope, &MOscillatorEditor::OnEditEnvelopeDocumentation,
      "<name><img icon=graph> Edit</name> button shows the custom shape editor.");
  m_StepKnob = makeBlend("Step", "StepDepth", "Step", m_StepValue, o.m_OnNormalChanged[MOscillator::kStepDepthChanged],
                         "<name>Step</name> controls the amount of the step sequencer shape that is blended into the "
                         "main shape (which has already been blended with the custom shape).",
                         "stepsequencer", &MOscillatorEditor::OnEditStep, &MOscillatorEditor::OnEditStepDocumentation,
                         "<name><img icon=analyse> Edit</name> button shows the step sequencer editor.");
  // Smooth has no editing window, so it is built without makeBlend, but its two change listeners
  // follow the same pattern.
  m_SmoothKnob = knobs->CreateKnob(Text("Smooth"), Text("Smooth"), &m_SmoothValue, 0);
  m_SmoothKnob->m_LayoutPlacement = 0x04;
  m_SmoothKnob->SetHelpMessage(Text("<name>Smooth</name> controls the amount of smoothing."));
  m_SmoothKnob->m_OnChange.Add(this, &MOscillatorEditor::OnMainShapeChange);
  m_SmoothKnob->m_OnChange.Add(&o.m_OnNormalChanged[MOscillator::kSmoothnessChanged],
                               &MEvent<MOnNotifyParams>::OnEvent);
  knobsLayout->Add(*m_SmoothKnob);

  auto* advancedPanel = new MPanel(*knobs, Text("Advanced"), 0);
  knobsLayout->Add(*advancedPanel);
  new MLayoutBottom(*advancedPanel);  // the row of the preset buttons below
  auto* advanced = new MButton(advancedPanel, Text("Advanced"), Text("Advanced"));
  advanced->m_OnClick.Add(this, &MOscillatorEditor::OnAdvancedSettings);
  if (documented) advanced->m_OnForwardGenerateDoc.Add(this, &MOscillatorEditor::OnAdvancedSettingsDocumentation);
  advanced->SetHelpMessage(Text(
      "<name>Advanced</name> button displays an additional window with more advanced settings for post-processing the "
      "signal shape, such as harmonics or custom transformations."));
  advancedPanel->SetClientLayout(advanced);
  // Relies on the bottom layout created above; without a layout in the panel the buttons would
  // land in a new grid.
  CreatePresetButtons(*advancedPanel);

  m_Viewer = new MOscillatorViewer(*normal, Text("Viewer"), o);
  m_Viewer->m_ControlType = MControlType::NoBackground;
  m_Viewer->SetControlFlag(MControlFlag::kTabStop, false);
  m_Viewer->m_MinimalClientSize.y = 170;
  // The viewer gets the address of the edited phase, so a phase changed there is already in the
  // oscillator's edited settings when the listeners below run.
  m_Viewer->m_Phase = &o.m_EditedNormal.m_Phase;
  m_Viewer->m_OnChange.Add(this, &MOscillatorEditor::OnMainShapeChange);
  m_Viewer->m_OnChange.Add(&o.m_OnNormalChanged[MOscillator::kPhaseChanged], &MEvent<MOnNotifyParams>::OnEvent);
  m_Viewer->m_OnRightUp.Add(this, &MOscillatorEditor::OnContextMenu);
  normal->SetClientLayout(m_Viewer);

  // 5. The harmonics mode.
  auto* harmonics = new MPanel(*this, Text("ModeHarmonics"), 0);
  harmonics->SetHelpMessage(MGlobalsInstance.LoadDocumentation(Text("F_SignalGenerator_Harmonics")));
  m_HarmonicsPanel = harmonics;
  pages->Add(*harmonics);
  auto* side = new MLayoutLeft(*harmonics);
  // Edits the same integer that both graphs read through m_Count, so the new number is in place
  // before OnHarmonicsCountChange runs. The lower limit of 1 matches the clamp at the top of this
  // method.
  auto* count =
      new MValueNumber<int, int, 1, 0>(MTypeStorage<int, int>(&o.m_Harmonics.m_HarmonicsCount), 1, kMostHarmonics);
  count->m_Default = 32;
  count->m_Step = 1;
  count->m_MaximumStep = 10;
  m_HarmonicsCountButton = new MValueButton(*harmonics, Text("Harmonics"), count, 1);
  m_HarmonicsCountButton->m_LayoutBorder.x = 8;
  m_HarmonicsCountButton->m_OnChange.Add(this, &MOscillatorEditor::OnHarmonicsCountChange);
  harmonics->CreateLabelForControl<MStatic>(MContent(Text("Harmonics"), MContent::kValueOptions),
                                            *m_HarmonicsCountButton);
  auto* spacer = new MSpacer(*harmonics, Text(), MVector2DT<int>(8, 8));
  spacer->m_LayoutRatio = MVector2DT<int32_t>(0, 0);
  side->Add(*spacer);
  auto* generator = new MButton(harmonics, Text("Generator"), Text("Generator"));
  generator->m_MinimalClientSize.x = 32;
  generator->m_OnClick.Add(this, &MOscillatorEditor::OnHarmonicsRandomizer);
  if (documented) generator->m_OnForwardGenerateDoc.Add(this, &MOscillatorEditor::OnHarmonicsRandomizerDocumentation);
  generator->SetHelpMessage(
      Text("<name>Generator</name> button shows a powerful harmonics generator, which can create unlimited number of "
           "various timbres and even analyze a sample and extract harmonics from it."));
  side->Add(*generator);
  auto* random = new MButton(*harmonics, Text("Random"), MContent(Icon("randomize"), MSet<unsigned char>()));
  random->m_OnClick.Add(this, &MOscillatorEditor::OnHarmonicsRandomizerRandom);
  random->SetHelpMessage(Text(
      "<name><img icon=randomize> Randomize</name> button selects random parameters for the harmonics generator, so "
      "you can use it to get a random sound character instantly. Hold <control>Ctrl</control> to slightly modify "
      "existing generator settings instead of completely changing them."));
  side->Add(*random);
  auto* presetPanel = new MPanel(*harmonics, Text(), 0);
  presetPanel->m_LayoutRatio.y = 0;
  side->Add(*presetPanel);
  // Has to precede the next call, which puts the buttons into the panel's last layout.
  new MLayoutTop(*presetPanel);
  CreatePresetButtons(*presetPanel);

  auto* graphs = new MLayoutVertical(*harmonics);
  // The bars change m_EditedHarmonics. As with the knobs, the working oscillator follows after
  // InitializeByEdited, which the change handler calls or leaves to the queued update.
  SetupGraphEditor(
      *harmonics, m_Harmonics.m_MagnitudesEditor, m_Harmonics.m_Magnitudes, "Magnitudes",
      "<name>Magnitudes graph</name> contains the levels of the individual harmonics. The highlighted bars "
      "are octaves, thus the 1st, 2nd, 4th, 8th harmonic etc.",
      "Level", &o.m_EditedHarmonics.m_Magnitudes[0]);
  SetupGraphEditor(*harmonics, m_Harmonics.m_PhasesEditor, m_Harmonics.m_Phases, "Phases",
                   "<name>Phases graph</name> contains the phases of the individual harmonics. The highlighted bars "
                   "are octaves, thus the 1st, 2nd, 4th, 8th harmonic etc.",
                   "Phase", &o.m_EditedHarmonics.m_Phases[0]);
  graphs->Add(*m_Harmonics.m_MagnitudesEditor);
  graphs->Add(*m_Harmonics.m_PhasesEditor);

  // 6. The harmonic numbers.
  ActualiseHarmonicsAxisRenderer();

  // 7. What the generator announces.
  for (MEvent<MOnNotifyParams>* event :
       {&o.m_OnMainSettingsChanged, &o.m_OnAdvancedSettingsChanged, &o.m_OnStepSequencerChanged,
        &o.m_OnGeneratorSettingsChanged, &o.m_OnHarmonicsChanged})
    event->Add(static_cast<MControl*>(this), &MControl::OnPerformActualise);
  // When a point of one of these curves moves, OnCurveChange refreshes the controls; it neither
  // renders nor raises the editor's change event.
  for (MEnvelope* curve : {&o.m_Normal.m_Envelope, &o.m_Normal.m_Transform, &o.m_Normal.m_AmplitudeTransform})
    curve->OnPointsChange.Add(this, &MOscillatorEditor::OnCurveChange);
  // Lets the oscillator ask for a repaint of the viewer by itself, which matters for deferred
  // edits: their repaint request in RefreshOscillator can come before the update has run.
  o.m_OnRepaint.AddAvoidDuplicates(static_cast<MControl*>(m_Viewer), &MControl::OnPerformInvalidate);

  // Present when the four knob settings are also exposed as parameters. Each parameter is told
  // which knob edits it and then asked to update that editor, so the knob starts out in the
  // parameter's state.
  if (MParameterExtOscillator* extension = o.m_ParameterExtension) {
    const std::pair<MParameterWithGUI*, MKnob*> editors[] = {{&extension->m_Shape, m_ShapeKnob},
                                                             {&extension->m_CustomMorph, m_CustomKnob},
                                                             {&extension->m_StepSequencer, m_StepKnob},
                                                             {&extension->m_Smoothness, m_SmoothKnob}};
    for (const auto& [parameter, knob] : editors) {
      parameter->RegisterEditor(*knob);
      parameter->UpdateEditorState();
    }
  }
}

// ---- Operations --------------------------------------------------------------------------------

void MOscillatorEditor::UpdateMode() {
  // Tests each mode separately instead of treating harmonics as "not normal". A mode that matches
  // neither hides both pages, releases both buttons and disables Convert.
  const bool normal = m_Oscillator->m_Mode == MOscillatorMode::Normal;
  const bool harmonics = m_Oscillator->m_Mode == MOscillatorMode::Harmonics;
  m_NormalButton->SetSwitched(normal);
  m_NormalPanel->SetVisible(normal);
  m_HarmonicsButton->SetSwitched(harmonics);
  m_HarmonicsPanel->SetVisible(harmonics);
  m_ConvertButton->SetEnabled(normal);
}

// Brings the display in line with the oscillator. It doesn't change settings or raise the editor's
// change event, so the oscillator's events can be connected to it without starting another edit.
void MOscillatorEditor::Actualise() {
  Invalidate();
  for (MKnob* knob : {m_ShapeKnob, m_CustomKnob, m_StepKnob, m_SmoothKnob}) knob->Actualise();
  Invalidate();
  UpdateMode();
}

// The page and the preset name are settled before the base class initialises the control; the
// knobs are refreshed afterwards.
void MOscillatorEditor::InitializeControl() {
  UpdateMode();
  m_Oscillator->m_PresetManager.UpdatePresetName();
  MControl::InitializeControl();
  Actualise();
}

// Rebuilds the harmonic numbers under both graphs and must be called after each change of the
// count, because the label positions depend on it. The editors are detached from the axis first
// and attached again once it is complete, so they aren't pointed at a half-filled list.
void MOscillatorEditor::ActualiseHarmonicsAxisRenderer() {
  for (MGraphEditor* editor : {m_Harmonics.m_MagnitudesEditor, m_Harmonics.m_PhasesEditor})
    if (editor) editor->m_XRenderer = nullptr;
  {
    MLockerT<1> locker(m_Harmonics.m_AxisLock);
    m_Harmonics.m_Axis.Clear();
    // Keeps the division below from dividing by zero.
    const int count = std::max(1, m_Oscillator->m_Harmonics.m_HarmonicsCount);
    // Makes count + 1 labels, spread evenly over 0..1. For a count of 4 they stand at 0, 0.25,
    // 0.5, 0.75 and 1, and read 0 to 4.
    for (int i = 0; i <= count; ++i)
      m_Harmonics.m_Axis.Add(static_cast<double>(i) / count,
                             MContent(MString::Format("{0}").arg(static_cast<long long>(i)), MContent::kValueOptions));
  }
  for (MGraphEditor* editor : {m_Harmonics.m_MagnitudesEditor, m_Harmonics.m_PhasesEditor})
    if (editor) editor->m_XRenderer = &m_Harmonics.m_Axis;
  Invalidate();
}

void MOscillatorEditor::GetHelpInfo(MXmlItem& item) {
  MStringT<60> help = GetHelpMessage();
  // The general chapter is appended to help the control already has; without such help the
  // attribute stays empty.
  if (!help.IsEmpty()) help << MGlobalsInstance.LoadDocumentation(Text("F_SignalGenerator"));
  item.SetAttribute(HelpInfoInstanceAttribute, MVariant(help));
}

// Overwrites the current settings with the defaults plus a moderate amount of custom shape, steps
// and smoothing, so the pictures show these features at work. Just the edited settings are set
// here.
void MOscillatorEditor::PrepareGenerateDoc() {
  MControl::PrepareGenerateDoc();
  m_Oscillator->SetDefault(1);
  m_Oscillator->m_EditedNormal.m_EnvelopeDepth = 0.25;
  m_Oscillator->m_EditedNormal.m_StepDepth = 0.25;
  m_Oscillator->m_EditedNormal.m_Smoothness = 0.5;
}

bool MOscillatorEditor::ForwardGenerateDoc(MDocumentationContext& context) {
  // The conversion gives the harmonics page bars to show and switches the mode, and Actualise then
  // brings that page to the front. Afterwards the mode alone is put back; the converted harmonics
  // stay.
  m_Oscillator->ConvertShapeToHarmonics();
  Actualise();
  // The editor goes back to the normal mode also when the picture fails.
  auto back = [this] {
    m_Oscillator->m_Mode = MOscillatorMode::Normal;
    Actualise();
  };
  try {
    m_HarmonicsPanel->GenerateDoc(context, Text("#"), 1, 0);
  } catch (...) {
    // The exception goes on to the caller after the mode is restored. The normal path makes the
    // same call below, so the restore happens exactly once either way.
    back();
    throw;
  }
  back();
  return true;
}

bool MOscillatorEditor::SaveState(MXmlItem& item) {
  MControl::SaveState(item);
  // A top-level editor without this flag saves the control's state alone. LoadState uses the same
  // condition, and the two must stay alike, or a load would look for an item that was never
  // written.
  if (!IsTopLevel() || HasControlFlag(MControlFlag::kSaveSubControlState)) {
    MXmlStore store(MXmlStore::kSave, item.GetSubItem(Text("value")));
    m_Oscillator->Store(store);
  }
  return true;
}

void MOscillatorEditor::LoadState(MXmlItem& item) {
  MControl::LoadState(item);
  if (!IsTopLevel() || HasControlFlag(MControlFlag::kSaveSubControlState)) {
    // A state without the item reads an empty one: the generator's defaults.
    MXmlStore store(0, item.GetSubItem(Text("value")));
    m_Oscillator->Store(store);
    // Loading touches the stored settings; these two calls, in this order, carry them into the
    // working oscillator. The same pair follows an immediate edit.
    m_Oscillator->InitializeByEdited();
    m_Oscillator->Initialize();
  }
}

// ---- Edits -------------------------------------------------------------------------------------

bool MOscillatorEditor::EditsAreDeferred() const {
  // Both conditions are needed: a parameter extension and an assignable oscillator. Otherwise an
  // edit is carried out at once, within the handler.
  return m_Oscillator->m_ParameterExtension && m_Oscillator->m_Assignable;
}

// The common end of an edit: update, repaint, notify. Listeners are told immediately in both
// cases, so after a deferred edit they may run before the oscillator has been updated and should
// not count on its new output.
void MOscillatorEditor::RefreshOscillator(bool deferred) {
  if (deferred) {
    // Raises the render request and queues the update once, however many edits ask.
    m_Oscillator->RequestUpdate();
  } else {
    m_Oscillator->InitializeByEdited();
    m_Oscillator->Initialize();
  }
  Invalidate();
  ExecuteOnChangeImmediately();
}

bool MOscillatorEditor::CtrlHeld(const MOnNotifyParams& params) {
  // Events raised without a control, such as those built by hand here with a null pointer, fall
  // back to the editor's own button state.
  MControl* control = params.GetControl();
  if (!control) control = this;
  return (control->GetButtons() & MSystemEventParams::kCommandKey) != 0;
}

void MOscillatorEditor::OnSelectPreset(MOnClickParams& params) { m_Oscillator->m_PresetManager.OnSelectPreset(params); }

void MOscillatorEditor::OnRandomizePreset(MOnClickParams& params) {
  m_Oscillator->m_PresetManager.OnRandomizeHandler(params);
}

void MOscillatorEditor::OnPresetLoad(MOnNotifyParams&) {
  // This is the control's own Initialize, not the oscillator's. The editor refreshes itself here
  // and doesn't start a render.
  Initialize();
  ExecuteOnChangeImmediately();
}

void MOscillatorEditor::OnModeChange(MOnNotifyParams& params) {
  // A control without a number leaves the mode as it is. Unlike the knobs, a mode change is never
  // deferred: the oscillator is updated before the pages switch and listeners hear of it.
  m_Oscillator->m_Mode = AttachedValue(params.GetControl(), m_Oscillator->m_Mode);
  m_Oscillator->InitializeByEdited();
  m_Oscillator->Initialize();
  UpdateMode();
  Initialize();
  ExecuteOnChangeImmediately();
}

void MOscillatorEditor::OnConvertShapeToHarmonics(MOnClickParams&) {
  m_Oscillator->ConvertShapeToHarmonics();
  // The conversion takes the oscillator out of normal mode, so the buttons and pages have to
  // follow before the controls are initialised again.
  UpdateMode();
  Initialize();
  ExecuteOnChangeImmediately();
}

void MOscillatorEditor::OnMainShapeChange(MOnNotifyParams&) { RefreshOscillator(EditsAreDeferred()); }

// Connected by MakeWindow to the change event of the extra windows, so edits made there end in the
// same refresh as the knobs on the main page.
void MOscillatorEditor::OnAdvancedShapeChange(MOnNotifyParams&) { RefreshOscillator(EditsAreDeferred()); }

void MOscillatorEditor::OnSetShape(MOnClickParams& params) {
  const int32_t shape = AttachedValue(params.GetControl(), -1);
  // Rejects -1, the fallback for a button without a tag, and indices past the last shape, before
  // the value reaches the oscillator.
  if (shape < 0 || shape >= MOscillator::kTypeCount) return;
  // Writes m_EditedNormal.m_Shape through the value's storage; the knob then has to be told to
  // show the new position.
  m_ShapeValue.SetValue(shape);
  m_ShapeKnob->Actualise();
  if (!m_Oscillator->m_ParameterExtension) {
    m_Oscillator->InitializeByEdited();
    m_Oscillator->Initialize();
  }
  Invalidate();
  // Passes on the click's own parameters, so listeners see the button as the origin of the change.
  m_Oscillator->m_OnNormalChanged[MOscillator::kShapeChanged].ExecuteImmediately(params);
  ExecuteOnChangeImmediately();
}

void MOscillatorEditor::OnHarmonicsChange(MOnItemParams<int>& params) {
  // Compares addresses: the phase graph selects the phase event, and any other sender counts as
  // magnitudes.
  MEvent<MOnNotifyParams>& forward =
      params.m_Sender == &m_Harmonics.m_Phases ? m_Oscillator->m_OnPhaseChanged : m_Oscillator->m_OnMagnitudeChanged;
  // Harmonics are deferred under a stricter condition than the knobs: the oscillator must also run
  // at audio rate. Otherwise the bars are applied at once.
  RefreshOscillator(EditsAreDeferred() && m_Oscillator->m_AudioRate);
  // Sent after the refresh, with the oscillator as the sender and the item number that the graph
  // reported.
  forward.ExecuteImmediately(MOnNotifyParams{nullptr, m_Oscillator, params.m_Item});
}

void MOscillatorEditor::OnHarmonicsCountChange(MOnNotifyParams&) {
  m_Oscillator->InitializeByEdited();
  m_Oscillator->Initialize();
  // The labels stand at i / count, so a new count moves them as well as changing how many there
  // are.
  ActualiseHarmonicsAxisRenderer();
  Invalidate();
  ExecuteOnChangeImmediately();
}

void MOscillatorEditor::OnHarmonicsRandomizerRandom(MOnClickParams& params) {
  // Ctrl reduces the strength from 1.0 to 0.1, which nudges the existing generator settings
  // instead of replacing them.
  m_Oscillator->RandomizeHarmonicGenerator(CtrlHeld(params) ? 0.1 : 1.0);
  // Fills the edited harmonics from the new settings right away. The graphs read that array, so
  // the new bars can be painted without waiting for the queued render.
  m_Oscillator->HarmonicGenerator(m_Oscillator->m_EditedHarmonics);
  m_Oscillator->InitializeByEdited();
  // Always deferred: the render regenerates the harmonics from the new settings.
  MOnNotifyParams request;
  m_Oscillator->OnRandomizeHandler(request);
  Invalidate();
  ExecuteOnChangeImmediately();
}

void MOscillatorEditor::OnCurveChange(MOnItemParams<int>& params) { OnPerformActualise(params); }

// ---- Windows -----------------------------------------------------------------------------------

MControl* MOscillatorEditor::CreateWindow(WindowKind kind) {
  // Makes the window but neither shows nor stores it, and gives null for an unknown kind. The
  // caller becomes responsible for deleting it: MakeWindow's result ends up in m_Windows, while
  // DocumentWindow holds it in a unique_ptr.
  if (kind == kCustomShapeWindow) return new MOscillatorEnvelopeEditor(*this, *m_Oscillator);
  if (kind == kAdvancedWindow) return new MOscillatorEditorAdvanced(*m_Oscillator, *this);
  if (kind == kStepWindow) return new MOscillatorStepSequencerEditor(*this);
  if (kind == kHarmonicsGeneratorWindow) return new MOscillatorEditorHarmonicsGenerator(*m_Oscillator, *this);
  return nullptr;
}

// The first call creates the window; later calls hide and show the same object, so whatever it
// holds survives being closed.
void MOscillatorEditor::ToggleWindow(WindowKind kind) {
  MControl*& window = m_Windows[kind];
  if (window) {
    const MVector2DT<int> size = window->GetEffectiveSize();
    // A window counts as shown when it has an area and is visible. One that is visible but has a
    // zero width or height is shown again instead of hidden.
    if (size.x > 0 && size.y > 0 && window->IsVisibleButMayBeEmpty())
      window->Hide();
    else
      window->Show();
    return;
  }
  window = MakeWindow(kind);
}

// Connects the change event before showing, so edits are heard from the first moment. If
// connecting or showing throws, the window is deleted and the exception passed on, and the
// caller's slot remains null because the assignment never happens.
MControl* MOscillatorEditor::MakeWindow(WindowKind kind) {
  MControl* made = CreateWindow(kind);
  if (!made) return nullptr;
  try {
    made->m_OnChange.Add(this, &MOscillatorEditor::OnAdvancedShapeChange);
    made->Show();
  } catch (...) {
    delete made;
    throw;
  }
  return made;
}

// Also opens and closes in turn, but without reusing the object. A click while the window is shown
// destroys it and stops there; a click while it is hidden destroys the old one and builds a new
// one from the current oscillator.
void MOscillatorEditor::RecreateWindow(WindowKind kind) {
  MControl*& window = m_Windows[kind];
  if (window) {
    const MVector2DT<int> size = window->GetEffectiveSize();
    // Has to be read before Hide, which would otherwise make the answer false and reopen a window
    // the user meant to close.
    const bool shown = size.x > 0 && size.y > 0 && window->IsVisibleButMayBeEmpty();
    window->Hide();
    delete window;
    // Clearing the slot before MakeWindow means that an exception there leaves null behind, not a
    // pointer to the deleted window.
    window = nullptr;
    if (shown) return;
  }
  window = MakeWindow(kind);
}

// The custom shape and step editors are built afresh on each opening, while the advanced and
// generator windows below are kept and toggled.
void MOscillatorEditor::OnEditEnvelope(MOnClickParams&) { RecreateWindow(kCustomShapeWindow); }
void MOscillatorEditor::OnEditStep(MOnClickParams&) { RecreateWindow(kStepWindow); }
void MOscillatorEditor::OnAdvancedSettings(MOnClickParams&) { ToggleWindow(kAdvancedWindow); }
void MOscillatorEditor::OnHarmonicsRandomizer(MOnClickParams&) { ToggleWindow(kHarmonicsGeneratorWindow); }

// Documents a window made for this purpose, apart from the one in m_Windows, so a window the user
// has open isn't disturbed. It isn't connected to OnAdvancedShapeChange, and it is destroyed on
// return, also when generating throws.
void MOscillatorEditor::DocumentWindow(WindowKind kind, MOnItemParams<MDocumentationContext*>& params) {
  if (!params.m_Item) return;
  std::unique_ptr<MControl> window(CreateWindow(kind));
  if (window) window->GenerateDocWindow(*params.m_Item, Text(), -1);
}

void MOscillatorEditor::OnEditEnvelopeDocumentation(MOnItemParams<MDocumentationContext*>& params) {
  DocumentWindow(kCustomShapeWindow, params);
}
void MOscillatorEditor::OnEditStepDocumentation(MOnItemParams<MDocumentationContext*>& params) {
  DocumentWindow(kStepWindow, params);
}
void MOscillatorEditor::OnAdvancedSettingsDocumentation(MOnItemParams<MDocumentationContext*>& params) {
  DocumentWindow(kAdvancedWindow, params);
}
void MOscillatorEditor::OnHarmonicsRandomizerDocumentation(MOnItemParams<MDocumentationContext*>& params) {
  DocumentWindow(kHarmonicsGeneratorWindow, params);
}

// ---- Shape menu --------------------------------------------------------------------------------

MBitmap& MOscillatorEditor::GetOrDrawMenuPicture(int shape) {
  // Each shape is drawn once and then reused, so a picture keeps the size and colour it had at the
  // first drawing. The reference stays owned by m_MenuPictures. The index isn't checked here; the
  // menu loop supplies 0 to kTypeCount - 1.
  std::unique_ptr<MBitmap>& picture = m_MenuPictures[shape];
  if (picture) return *picture;
  MStyle* style = GetStyleForWindow();
  // Setting the lowest bit makes the size odd, which gives the picture a true middle row. With 40
  // standard rows the height is 41, the middle row 20 and the amplitude 20, so samples of 1 and -1
  // land on rows 0 and 40, the outermost ones.
  const int width = (style ? style->ConvertStandardX(60) : 60) | 1;
  const int standardHeight = style ? style->ConvertStandardY(40) : 40;
  const int height = standardHeight | 1;
  const MColor colour = style ? style->GetColor(MStdColor::Shape, this, GetControlState()) : MColor(255, 255, 255, 255);
  auto bitmap = std::make_unique<MBitmap>(MVector2DT<int>(width, height));
  // Fully transparent, yet already in the shape's colour.
  bitmap->Fill(MColor(colour.r, colour.g, colour.b, 0));
  const double amplitude = (standardHeight & ~1) / 2;
  const int middle = height / 2;
  const float* table = MOscillator::Essentials[shape];
  MDrawerToMBitmap drawer;
  drawer.SetTarget(bitmap.get());
  MDrawer::FloatPolygon line;
  // Starts with the table's last sample, and the final point after the loop uses the first one, so
  // the line reads as a piece of a repeating wave.
  line.Add(MVector2DT<double>(0, middle - table[MOscillator::kTableSize - 1] * amplitude));
  // About a quarter of the line's opacity for the area under the curve: an alpha of 255 gives 256
  // / 4 = 64.
  const MColor column(colour.r, colour.g, colour.b, static_cast<uint8_t>((colour.a + 1) / 4));
  for (int x = 0; x < width; ++x) {
    // Rounding can reach the table's length for the last columns; the remainder wraps that to
    // sample 0.
    const long index = std::lround(static_cast<double>(x) * MOscillator::kTableSize / width) % MOscillator::kTableSize;
    const double y = middle - table[index] * amplitude;
    line.Add(MVector2DT<double>(x, y));
    const int row = static_cast<int>(std::lround(y));
    // The curve may lie on either side of the middle, so min and max put the edges in order. At
    // amplitude 20, a sample of 0.5 gives row 10 and a column from row 10 to row 20.
    drawer.FillRectangle(MRectT<int>(x, std::min(middle, row), x, std::max(middle, row)), column, MColorOp::Overlay);
  }
  line.Add(MVector2DT<double>(width, middle - table[0] * amplitude));
  MLineParams params;
  params.m_Color = colour;
  params.m_Op = MColorOp::Overlay;
  drawer.PolyLineF(line, params, MVector2DT<int>(0, 0));
  // Stored after the drawing is finished. If something throws earlier, the slot stays empty and
  // the next call draws the picture again.
  picture = std::move(bitmap);
  return *picture;
}

void MOscillatorEditor::OnContextMenu(MOnClickParams& params) {
  // With Ctrl held the click resets the phase instead of opening the menu. The phase event is
  // raised by hand, since the viewer's change event isn't involved.
  if (CtrlHeld(params)) {
    m_Oscillator->m_EditedNormal.m_Phase = 0;
    MOnNotifyParams phase{nullptr, this, 0};
    m_Oscillator->m_OnNormalChanged[MOscillator::kPhaseChanged].ExecuteImmediately(phase);
    RefreshOscillator(EditsAreDeferred());
    return;
  }
  // The previous menu is deleted here, at the next opening, or in the destructor. It can't go in
  // OnContextMenuHandler, which runs from the menu's own close event and still reads its result.
  delete m_ShapeMenu;
  m_ShapeMenu = nullptr;
  auto* menu = new MMenu(*this, Text("SignalTypeMenu"));
  // Stored before ShowModal because the close handler finds the menu through this member.
  m_ShapeMenu = menu;
  menu->m_ColumnCount = 4;
  for (int shape = 0; shape < MOscillator::kTypeCount; ++shape) {
    MBitmap& picture = GetOrDrawMenuPicture(shape);
    MContent content(MOscillator::TypeNames[shape], picture, MSide::Bottom);
    content.GetWritable().SetBorderSize(MVector2DT<int>(8, 8));
    // The item's id is the shape index itself, so the menu's result can be used directly as the
    // new shape value.
    menu->AddItem(new ContentMenuItem(Text(MOscillator::TypeNames[shape]), content, shape));
  }
  // The choice arrives when the menu closes.
  menu->m_OnClose.Add(this, &MOscillatorEditor::OnContextMenuHandler);
  menu->ShowModal();
}

void MOscillatorEditor::OnContextMenuHandler(MOnNotifyParams&) {
  if (!m_ShapeMenu) return;
  const int64_t chosen = m_ShapeMenu->m_ResultId;
  // A result outside 0..kLastMenuResult means the menu closed without a choice, and the shape
  // stays as it was.
  if (chosen < 0 || chosen > kLastMenuResult) return;
  // The index is a whole number, so the menu selects one of the listed shapes, never a blend of
  // two neighbours: id 3 becomes 3.0.
  m_ShapeValue.SetValue(static_cast<double>(chosen));
  m_ShapeKnob->Actualise();
  MOnNotifyParams shape{nullptr, this, 0};
  m_Oscillator->m_OnNormalChanged[MOscillator::kShapeChanged].ExecuteImmediately(shape);
  RefreshOscillator(EditsAreDeferred());
}
