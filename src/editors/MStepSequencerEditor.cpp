/*
 * Edits a step sequence directly in the caller's count and value array and, when there is an
 * oscillator, in its shapes, quantisation and base flag. The controls write into that data
 * themselves; the handlers then bring the rest into line. ActualiseAxisRenderer derives the axes
 * and the snapping grid from it, while FullUpdate makes the oscillator take it over and tells the
 * listeners. Loading a preset, randomising and cancelling change the data in bulk and finish
 * through the same two methods. Without an oscillator the quantisation lives in m_OwnQuantization
 * and the shape controls are not created.
 */
#include "editors/MStepSequencerEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editors/MEnvelopeGraphMenu.h"
#include "editors/MGraphEditor.h"
#include "editors/MOscillatorEditor.h"
#include "graphics/MDrawerToMBitmap.h"
#include "gui/widgets/MButton.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MContent.h"
#include "gui/loader/MDefinitionEnums.h"
#include "gui/values/MControlValue.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MRand.h"
#include "modulation/MOscillator.h"
#include "styles/MStyle.h"

namespace {

using Text = MStringT<60>;

constexpr int kMinimumCount = 2;
// Equals the size of the value and shape arrays, which loops up to the count index directly; a
// larger limit would need larger arrays.
constexpr int kMostCount = 32;
// Standard pixels between the knobs and the random buttons.
constexpr int kRandomRowBorder = 8;

// Takes a 64-bit count so that a preset's number is limited before it is narrowed: 4294967298
// gives 32, whereas narrowing it first would give 2.
int LimitCount(long long count) { return static_cast<int>(std::clamp<long long>(count, kMinimumCount, kMostCount)); }

// The generator's 32-bit output as a fraction 0 .. 1 (1 excluded); its largest output
// counts as 0, as everywhere the framework wants a fraction of a draw.
double DrawFraction() {
  uint32_t r = MRandT<MRandBase, unsigned int>::Global.Next();
  if (r == 0xFFFFFFFFu) r = 0;
  // The factor is (2^32 + 1) / 2^64, slightly more than 2^-32. A draw of 2^31 gives just over 0.5,
  // and the largest one left, 2^32 - 2, still stays below 1.
  return static_cast<double>(r) * 4294967297.0 / 18446744073709551616.0;
}

MStdIcon::Enum Icon(const char* name) { return static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text(name))); }

// The menu reaches the window through its tool slot; filled when this code is linked in.
const bool kEnvelopeToolRegistered = [] {
  MEnvelopeGraphMenu::s_Tools.CreateStepSequencerEditor = &MStepSequencerEditor::CreateEnvelopeWindow;
  return true;
}();

}  // namespace

// The initialiser of m_CountValue first limits the caller's count and then binds the value to that
// same integer, so 0 becomes 2 and 40 becomes 32 even if nothing is edited. The body can therefore
// rely on a count in range. Child controls are created with new and belong to the control tree.
MStepSequencerEditor::MStepSequencerEditor(MControl& parent, const MStringT<60>& name, const MStringT<60>& caption,
                                           int& count, MArray<double, 32, 0>* values, MOscillator* oscillator,
                                           MOscillatorEditor* editor)
    : MWindow(&MDialogRoot(parent), name),
      m_Count(&count),
      m_Values(values),
      m_Oscillator(oscillator),
      m_OscillatorEditor(editor),
      m_CountValue((count = LimitCount(count), MTypeStorage<int, int>(&count)), kMinimumCount, kMostCount) {
  (void)kEnvelopeToolRegistered;
  MakeWindow(&parent, caption, 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  m_CountValue.m_Step = 1;
  m_CountValue.m_MaximumStep = 10;
  // The knob's default is the count the window opened with, not a fixed number.
  m_CountValue.m_Default = count;
  m_RendererX.Initialize(0, 10, 1);
  m_RendererY.Initialize(0, 100, 20);
  // Bound to the oscillator's quantisation or, without one, to the window's own. The knob thus
  // writes to the same place GetQuantization reads.
  m_QuantizationValue = std::make_unique<MValueIntWithSpecialValue0>(
      MTypeStorage<int, int>(oscillator ? &oscillator->m_Normal.m_StepQuantization : &m_OwnQuantization), 1, Text("Off"),
      1, kMostQuantization);
  SetCaptionType(MCaptionType::Normal);

  m_Graph.m_Values = values;
  m_Graph.m_Count = &count;
  m_Graph.m_Oscillator = oscillator;
  m_Graph.m_OscillatorEditor = editor;
  // These are the oscillator's limits; CreateEnvelopeWindow replaces them after construction.
  m_Graph.m_Minimum = -1;
  m_Graph.m_Maximum = 1;
  m_Graph.m_DefaultValue = 0;
  m_Graph.m_BarFlags = MStepSequencerGraph::kBarsAlongX | MStepSequencerGraph::kUniformAlpha;
  m_Graph.m_BarColor = 1;
  m_Graph.m_BarAlpha = 220;
  m_Graph.m_ColorIndex = 1;
  m_Graph.m_Alpha = 1;
  if (oscillator) oscillator->m_OnStepSequencerChanged.Add(static_cast<MControl*>(this), &MControl::OnPerformActualise);
  // The backup is taken after the count was limited, so a window opened with 40 steps goes back to
  // 32 on Cancel, not to 40.
  m_BackupCount = count;
  if (values) m_BackupValues = *values;
  if (oscillator) m_BackupTypes = oscillator->m_Normal.m_StepTypes;
  m_Graph.m_OnItem.Add(this, &MStepSequencerEditor::OnGraphItem);

  if (oscillator) {
    // The button works on the flag through a char pointer, so m_StepBaseLowest has to remain one
    // byte wide.
    auto* base = new MCaptionButton(Text("StepBaseLowest"), MContent(Text("Base on 0%"), MSet<char>()), 1,
                                    MTypeStorage<char, char>(reinterpret_cast<char*>(&oscillator->m_Normal.m_StepBaseLowest)));
    base->m_OnClick.Add(this, &MStepSequencerEditor::OnStepBaseLowest);
    AddUserCaptionButton(base);
  }

  // The shape buttons take the left side before the client.
  if (oscillator) {
    auto* types = new MPanel(*this, Text("Types"), 0);
    (new MLayoutLeft(*this))->Add(*types);
    auto* top = new MLayoutTop(*types);
    auto* grid = new MLayoutGrid(*types, 4, 0);
    MStyle* style = GetStyleForWindow();
    // White stands in when the window has no style to ask.
    const MColor shape = style ? style->GetColor(MStdColor::Shape, this, GetControlState()) : MColor(255, 255, 255, 255);
    MButton* previous = nullptr;
    MButton* first = nullptr;
    for (int t = 0; t < kShapeCount; ++t) {
      m_Icons[t] = std::make_unique<MBitmap>(MVector2DT<int>(kIconSize, kIconSize));
      DrawShapeIcon(*m_Icons[t], t, shape);
      auto* button = new MButton(*types, MXmlStore::ElementKey(Text("Type"), t),
                                 MContent(*m_Icons[t], MSet<unsigned char>()));
      button->m_Switchable = true;
      button->m_Unswitchable = true;
      // Clicking the active shape again releases it and stores -1 in m_CurrentType, meaning that
      // no shape is chosen; otherwise button t stores t.
      button->SetUnswitchedValue(-1);
      button->BindInteger(&m_Graph.m_CurrentType, t);
      button->SetHelpMessage(Text(MOscillator::StepSequencerTypeNames[t]));
      button->m_OnClick.Add(this, &MStepSequencerEditor::OnTypeClick);
      // Shape 0 gets the row above; the other 36 fill the grid.
      if (t == 0) top->Add(*button);
      else grid->Add(*button);
      // Links the buttons into a ring: each points to its successor, and after the loop the last
      // points back to the first, so the group can be walked from whichever button was clicked.
      if (previous) previous->m_NextInGroup = button;
      else first = button;
      previous = button;
    }
    if (previous) previous->m_NextInGroup = first;
  }

  // The knobs and the random buttons below the graph, above Ok and Cancel.
  auto* bottom = new MPanel(*this, Text("Settings"), 0);
  auto* knobs = new MLayoutGrid(*bottom, oscillator ? 4 : 2, 0);
  (void)knobs;
  m_CountKnob = bottom->CreateLabelKnob(MContent(Text("Number of steps"), MSet<char>()), Text("Count"), &m_CountValue, 0);
  m_CountKnob->m_OnChange.Add(this, &MStepSequencerEditor::OnCountChange);
  if (oscillator) {
    m_QuantizationKnob = bottom->CreateLabelKnob(MContent(Text("Quantization"), MSet<char>()), Text("Quantization"),
                                                 m_QuantizationValue.get(), 0);
    m_QuantizationKnob->m_OnChange.Add(this, &MStepSequencerEditor::OnQuantizationChange);
    auto* row = new MPanel(*bottom, Text("Random"), 0);
    row->m_LayoutBorder = MVector2DT<int>(kRandomRowBorder, kRandomRowBorder);
    (new MLayoutBottom(*bottom))->Add(*row);
    auto* buttons = new MLayoutHorizontal(*row);
    auto* values = new MButton(*row, Text("RandomValues"), MContent("Random values", Icon("randomize"), MSide::Left));
    values->SetHelpMessage(Text(
        "<name><img icon=randomize> Random values</name> button generates random sequence of values, but keeps the "
        "shape of each step."));
    values->m_OnClick.Add(this, &MStepSequencerEditor::OnRandomValues);
    buttons->Add(*values);
    auto* shapes = new MButton(*row, Text("RandomShapes"), MContent("Random shapes", Icon("randomize"), MSide::Left));
    shapes->SetHelpMessage(Text(
        "<name><img icon=randomize> Random shapes</name> button generates random sequence of shapes, but keeps the "
        "values of each step."));
    shapes->m_OnClick.Add(this, &MStepSequencerEditor::OnRandomTypes);
    buttons->Add(*shapes);
  }
  (new MLayoutBottom(*this))->Add(*bottom);

  m_GraphEditor = new MGraphEditor(*this, Text("graph"));
  m_GraphEditor->AddGraph(m_Graph, 1);
  m_GraphEditor->m_MinimalClientSize = MVector2DT<int>(300, 200);
  m_GraphEditor->m_Options &= ~static_cast<uint32_t>(MGraphEditor::kZoomBarX | MGraphEditor::kZoomBarY);
  SetClientLayout(m_GraphEditor);

  MButton* ok = nullptr;
  // Ok gets no handler here because the edits are already in the caller's data; Cancel is the one
  // that has work to do.
  MButton* cancel = CreateOkCancelButtons(0, &ok, MContent(), MContent());
  if (cancel) cancel->m_OnClick.Add(this, &MStepSequencerEditor::OnCancel);

  m_PresetManager.Initialize(*this, Text("MStepSequence"), nullptr, Text());
  m_PresetManager.CreateCaptionButtonRandom(*this, 1, 1);
  m_PresetManager.CreateCaptionButton(*this, 1, 0, 1, 1);
  m_PresetManager.CreateCaptionButtonsCopyPaste(*this);

  // Has to come after the graph editor is created: without it the method returns before it sets
  // the ranges and renderers.
  ActualiseAxisRenderer();
}

MControl* MStepSequencerEditor::CreateEnvelopeWindow(MControl& owner, int& count, MArray<double, 32, 0>& values,
                                                     double minimum, double maximum, double defaultValue) {
  auto* window = new MStepSequencerEditor(owner, Text("EnvelopeStepSequencerEditor"), Text("Step sequencer"), count,
                                          &values, nullptr, nullptr);
  window->m_Graph.m_Minimum = minimum;
  window->m_Graph.m_Maximum = maximum;
  window->m_Graph.m_DefaultValue = defaultValue;
  // The constructor has already built the axes for -1 .. 1, so they must be rebuilt for the limits
  // just set.
  window->ActualiseAxisRenderer();
  return window;
}

MStepSequencerEditor::~MStepSequencerEditor() {
  // The graph editor is a child that outlives the graph and the renderers.
  if (m_GraphEditor) {
    m_GraphEditor->m_XRenderer = nullptr;
    m_GraphEditor->m_YRenderer = nullptr;
    m_GraphEditor->RemoveGraph(m_Graph);
  }
}

int MStepSequencerEditor::GetQuantization() const {
  const int q = m_Oscillator ? m_Oscillator->m_Normal.m_StepQuantization : m_OwnQuantization;
  // Holds the result to at least 1, so callers can treat 1 as "Off" and divide by q - 1 whenever q
  // is above 1.
  return std::max(q, 1);
}

void MStepSequencerEditor::FullUpdate() {
  if (m_Oscillator) {
    // The edited settings have to be taken over before Initialize renders, or the rendering would
    // use the former ones. The events follow last, so their handlers meet an oscillator that is up
    // to date.
    m_Oscillator->InitializeByEdited();
    m_Oscillator->Initialize();
    const int count = m_Graph.GetCount();
    for (int i = 0; i < count; ++i) {
      MOnNotifyParams params;
      params.m_Sender = m_Oscillator;
      params.m_Data = i;
      m_Oscillator->m_OnStepLevelChanged.ExecuteImmediately(params);
      m_Oscillator->m_OnStepTypeChanged.ExecuteImmediately(params);
    }
  }
  // Outside the oscillator branch, because the plain envelope window depends on this notification
  // too.
  ExecuteOnChangeImmediately();
  if (m_GraphEditor) m_GraphEditor->Invalidate();
}

void MStepSequencerEditor::ActualiseAxisRenderer() {
  const int count = LimitCount(*m_Count);
  // count steps have count + 1 edges. With 4 steps the axis runs from 1 to 5, and the renderer
  // leaves the label of the last edge empty.
  m_RendererX.Initialize(1, count + 1, 1);
  const bool based = m_Oscillator && m_Oscillator->m_Normal.m_StepBaseLowest;
  const int q = GetQuantization();
  m_Graph.m_Steps = q;
  MAxisRenderer* y = &m_RendererY;
  // Above 1 the divisor q - 1 cannot be zero. For q = 5 the labels 0 .. 4 sit at 0, 0.25, 0.5,
  // 0.75 and 1. The list is cleared and refilled under its lock so that the lock's other users do
  // not meet it half filled.
  if (q > 1) {
    MLockerT<1> locker(m_RendererList.GetLock());
    m_RendererList.Clear();
    for (int i = 0; i < q; ++i) {
      MStringT<60> label;
      label.InitializeInt(i, 10, 0, ' ');
      m_RendererList.Add(static_cast<double>(i) / (q - 1), MContent(label, MSet<char>()));
    }
    y = &m_RendererList;
  } else {
    // Percent of the value range: -100 .. 100 for the steps' -1 .. 1.
    const int top = static_cast<int>(std::lround(m_Graph.m_Maximum * 100));
    m_RendererY.Initialize(based ? 0 : static_cast<int>(std::lround(m_Graph.m_Minimum * 100)), top, 20);
  }
  if (!m_GraphEditor) return;
  // The range has to start at 0 under the same condition as the percent labels above, or labels
  // and bars would disagree.
  m_GraphEditor->m_YMin = based ? 0 : m_Graph.m_Minimum;
  m_GraphEditor->m_YMax = m_Graph.m_Maximum;
  m_GraphEditor->m_XRenderer = &m_RendererX;
  m_GraphEditor->m_YRenderer = y;
  m_GraphEditor->Invalidate();
}

bool MStepSequencerEditor::SavePreset(MXmlItem& item, int index, MControl& control, char named,
                                      const MStringT<60>& name) {
  if (!MPresetBase::SavePreset(item, index, control, named, name)) return false;
  item.SetAttribute(MStringAndHashT<24>(Text("Count")), MVariant(static_cast<int32_t>(*m_Count)));
  // Reads the raw field, not GetQuantization, so a value below 1 would be stored as it stands;
  // LoadPreset limits it to 1 when reading.
  const int q = m_Oscillator ? m_Oscillator->m_Normal.m_StepQuantization : m_OwnQuantization;
  if (q != 1) item.SetAttribute(MStringAndHashT<24>(Text("Quantization")), MVariant(static_cast<int32_t>(q)));
  MXmlStore store(MXmlStore::kSave, &item);
  // The values are stored as a whole array, unlike the shapes below, which stop at the count.
  // Steps beyond the count therefore keep their values in a preset.
  if (m_Values) store.StoreArrayOfTypes(*m_Values, Text("Item"), 0);
  if (m_Oscillator)
    store.StoreArrayOfTypesWithCount(m_Oscillator->m_Normal.m_StepTypes, LimitCount(*m_Count), Text("Types"), 0,
                                     int32_t(0));
  return true;
}

bool MStepSequencerEditor::LoadPreset(MXmlItem& item, MControl*) {
  // Without the attribute the current count stays. GetAttribute takes no name and relies on the
  // HasAttribute call just before it, so nothing may come between the two.
  if (item.HasAttribute(MStringAndHashT<24>(Text("Count")))) *m_Count = LimitCount(item.GetAttribute().GetInt64());
  // A stored or pasted quantisation may be anything; the Y axis gets one label per level.
  int q = 1;
  // A missing attribute means "Off", matching SavePreset, which leaves out 1. A stored 1000
  // becomes 100, and -5 becomes 1.
  if (item.HasAttribute(MStringAndHashT<24>(Text("Quantization"))))
    q = static_cast<int>(std::clamp<long long>(item.GetAttribute().GetInt64(), 1, kMostQuantization));
  (m_Oscillator ? m_Oscillator->m_Normal.m_StepQuantization : m_OwnQuantization) = q;
  MXmlStore store(0, &item);
  if (m_Values) store.StoreArrayOfTypes(*m_Values, Text("Item"), 0);
  if (m_Oscillator) {
    MArray<int32_t, 32>& types = m_Oscillator->m_Normal.m_StepTypes;
    // Uses the count set above, so the count has to be read before the shapes.
    store.StoreArrayOfTypesWithCount(types, *m_Count, Text("Types"), 0, int32_t(0));
    // A shape outside the 37 tables would index past them.
    for (int i = 0; i < *m_Count; ++i)
      if (types[i] < 0 || types[i] >= kShapeCount) types[i] = 0;
  }
  // Must follow the shape check, since this is where the oscillator renders from the loaded data.
  FullUpdate();
  ActualiseAxisRenderer();
  // The load wrote past the knobs, straight into the data they show, so they have to be refreshed.
  // The quantisation knob is null without an oscillator.
  if (m_CountKnob) m_CountKnob->Actualise();
  if (m_QuantizationKnob) m_QuantizationKnob->Actualise();
  return true;
}

void MStepSequencerEditor::OnStepBaseLowest(MOnItemParams<MCaptionButton*>&) {
  // The button has already flipped the flag in the oscillator; what remains is to move the axis
  // origin and render anew.
  ActualiseAxisRenderer();
  FullUpdate();
}

void MStepSequencerEditor::OnGraphItem(MOnItemParams<int>& params) {
  // A single bar needs the event for its own step alone, so the oscillator is not initialised
  // again here and no shape events are raised, in contrast to FullUpdate.
  if (m_Oscillator) {
    MOnNotifyParams step;
    step.m_Sender = m_Oscillator;
    step.m_Data = params.m_Item;
    m_Oscillator->m_OnStepLevelChanged.ExecuteImmediately(step);
  }
  ExecuteOnChangeImmediately();
}

// The click changes no step: the button's binding has already put the choice into
// m_Graph.m_CurrentType, and a repaint is enough.
void MStepSequencerEditor::OnTypeClick(MOnClickParams&) { Invalidate(); }

void MStepSequencerEditor::OnCountChange(MOnNotifyParams&) {
  ActualiseAxisRenderer();
  FullUpdate();
}

// Changes the labels and the snapping grid; values already in the sequence stay where they are,
// even between two levels.
void MStepSequencerEditor::OnQuantizationChange(MOnNotifyParams&) { ActualiseAxisRenderer(); }

void MStepSequencerEditor::OnRandomValues(MOnClickParams&) {
  if (!m_Values) return;
  const int q = GetQuantization();
  const int count = LimitCount(*m_Count);
  for (int i = 0; i < count; ++i) {
    const double fraction = DrawFraction();
    if (q > 1) {
      // For q = 5 a fraction of 0.6 gives 2.4, rounded to level 2, which is stored as 2 * 2 / 4 -
      // 1 = 0. Because of the rounding, the lowest and highest levels are drawn about half as
      // often as those between.
      const double level = std::nearbyint(fraction * (q - 1));
      (*m_Values)[i] = static_cast<float>(2.0 * level / (q - 1) - 1.0);
    } else {
      (*m_Values)[i] = static_cast<float>(2.0 * fraction - 1.0);
    }
  }
  FullUpdate();
}

void MStepSequencerEditor::OnRandomTypes(MOnClickParams&) {
  if (!m_Oscillator) return;
  const int count = LimitCount(*m_Count);
  // The draw is unsigned, so the remainder lies in 0 .. 36 and is a valid table index: a draw of
  // 100 gives shape 26.
  for (int i = 0; i < count; ++i)
    m_Oscillator->m_Normal.m_StepTypes[i] =
        static_cast<int32_t>(MRandT<MRandBase, unsigned int>::Global.Next() % kShapeCount);
  FullUpdate();
}

void MStepSequencerEditor::OnCancel(MOnClickParams&) {
  *m_Count = m_BackupCount;
  if (m_Values) *m_Values = m_BackupValues;
  if (m_Oscillator) m_Oscillator->m_Normal.m_StepTypes = m_BackupTypes;
  // Runs once the count, values and shapes are all back, so the oscillator and the listeners get
  // the restored sequence in one go.
  FullUpdate();
  // The restored count relabels the X axis.
  ActualiseAxisRenderer();
  if (m_CountKnob) m_CountKnob->Actualise();
}

// The test for 0 keeps the scaling from dividing by zero. Scaling by the largest channel keeps the
// hue: (100, 50, 0) becomes (255, 127, 0). From 128 upwards the answer is black.
MColor MStepSequencerEditor::ContrastColor(MColor colour) {
  const int largest = std::max({colour.r, colour.g, colour.b});
  if (largest == 0) return MColor(255, 255, 255, colour.a);
  if (largest >= 128) return MColor(0, 0, 0, colour.a);
  auto scale = [largest](uint8_t c) { return static_cast<uint8_t>(c * 255 / largest); };
  return MColor(scale(colour.r), scale(colour.g), scale(colour.b), colour.a);
}

// The icon: transparent in colour, each column i filled from row 31 - w to the bottom in
// the contrast colour (w = 31 x the shape's sample 32 i), and the shape's outline over it.
void MStepSequencerEditor::DrawShapeIcon(MBitmap& bitmap, int shape, MColor colour) {
  bitmap.Fill(MColor(colour.r, colour.g, colour.b, 0));
  // An unknown shape leaves the icon fully transparent instead of reading outside the shape table.
  if (shape < 0 || shape >= kShapeCount) return;
  const MColor contrast = ContrastColor(colour);
  const float* samples = MOscillator::StepSequencerShapes[shape];
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&bitmap);
  MDrawer::FloatPolygon line;
  constexpr int last = kIconSize - 1;
  for (int i = 0; i < kIconSize; ++i) {
    // Picks 32 evenly spaced samples from the table. The clamp keeps a sample outside 0 .. 1 from
    // placing the column or outline beyond the bitmap.
    const double s = std::clamp(static_cast<double>(samples[i * (MOscillator::kStepShapeSize / kIconSize)]), 0.0, 1.0);
    // Truncates: a sample of 0.5 gives w = 15, so the column covers rows 16 to 31. A sample of 0
    // still fills the bottom row.
    const int w = static_cast<int>(last * s);
    const int top = std::min(last - w, last);
    drawer.FillRectangle(MRectT<int>(i, top, i, last), contrast, MColorOp::Overlay);
    line.Add(MVector2DT<double>(i, last - w));
  }
  // Takes the outline down the right edge to the bottom corner. It is drawn after the loop, so the
  // columns do not cover it.
  line.Add(MVector2DT<double>(last, last));
  MLineParams params;
  params.m_Color = colour;
  params.m_Width = 1;
  params.m_Op = MColorOp::Overlay;
  drawer.PolyLineF(line, params, MVector2DT<int>(0, 0));
}

// The count comes from m_Normal but the values from m_EditedNormal, so edited values reach the
// rendering through InitializeByEdited in FullUpdate, whereas the count is changed in place.
MOscillatorStepSequencerEditor::MOscillatorStepSequencerEditor(MOscillatorEditor& editor)
    : MStepSequencerEditor(editor, Text("SignalGenerator_StepSequencer"), Text("Step sequencer"),
                           editor.GetOscillator().m_Normal.m_StepItemCount, &editor.GetOscillator().m_EditedNormal.m_Steps,
                           &editor.GetOscillator(), &editor) {
  SetHelpMessage(Text(
      "<name>Signal generator step sequencer editor</name> controls the step sequencer shape. Rough rectangular "
      "steps can be smoothed with the Smoothness parameter of the generator, and each step can take one of the step "
      "shapes."));
}
