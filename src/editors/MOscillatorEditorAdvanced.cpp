/*
 * Builds the controls of the settings window and binds each one straight to a field of the
 * generator, so a control's edit is already stored when its change event fires. What remains is to
 * make the generator take over its edited settings and render, which the handlers here do with
 * InitializeByEdited followed by Initialize, or which is left to listeners of the window's own
 * change event. Changes that come from outside the controls, a loaded preset or a new or cleared
 * sample, also refresh the sample controls and the window before the change is announced.
 */
#include "editors/MOscillatorEditorAdvanced.h"

#include "dsp/MAudioBuffer.h"
#include "editors/MOscillatorEditor.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MContent.h"
#include "gui/dialogs/MFileDialog.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/dialogs/MShowError.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/loader/MDefinitionEnums.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MValueButton.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MStatic.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "modulation/MOscillator.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"

namespace {

using Text = MStringT<60>;

// Key of the integer a harmonic's value button carries: 2k for the level of harmonic k + 2,
// 2k + 1 for its phase.
constexpr int32_t kHarmonicTag = 0;
constexpr int kTransformEditorSize = 220;  // standard pixels
constexpr int kMinimalClientWidth = 300;   // standard pixels

// Wraps a plain integer as a tagged object so that a control can carry it in m_Tags.
// OnShapeHarmonicChangeHandler gets it back with a dynamic_cast, so a control without the tag, or
// with another type under the key, yields null there.
struct TaggedInteger : MTaggedObject {
  explicit TaggedInteger(int32_t value) : m_Value(value) {}
  int32_t m_Value;
};

MStdIcon::Enum Icon(const char* name) { return static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text(name))); }

// The storage points at the setting itself and holds no copy, so the bool must outlive the control
// that gets it. The cast lets a char storage work on a bool, which relies on a bool taking one
// byte and on only 0 or 1 being written.
MTypeStorage<char, char> Switch(bool& setting) { return MTypeStorage<char, char>(reinterpret_cast<char*>(&setting)); }
// Like Switch, this refers to the caller's variable; a temporary or a local must not be passed.
MTypeStorage<double, double> Number(double& setting) { return MTypeStorage<double, double>(&setting); }

// A framed panel of parent with a caption and the help.
MPanel* Framed(MControl& parent, const char* id, const char* caption, const char* help) {
  // The panel is not deleted in this code: it is created below parent, and the control tree owns
  // it.
  auto* panel = new MPanel(parent, Text(id), 1);
  panel->SetCaption(Text(caption), MCaptionType::Normal);
  panel->SetHelpMessage(Text(help));
  return panel;
}

// A bipolar value has its origin in the middle of its range.
template <class V>
V* Bipolar(V* value) {
  // The origin is a fraction of the range, not a value: 0.5 in a range of -1 to 1 stands for 0.
  value->m_Origin = 0.5;
  return value;
}

// Returns the same pointer with its own type, so the helpers can be nested around a new value
// inside a call, as in WithDefault(Bipolar(new ...), 0). The default is given in the value's own
// units, so 1 for the post-processing scale lies within its range of 0 to 10.
template <class V>
V* WithDefault(V* value, double defaultValue) {
  value->m_Default = defaultValue;
  return value;
}

}  // namespace

// The controls keep references into the generator from here on, both to its settings and to its
// events. Three groups of settings are bound: members of the generator itself such as m_Normalize,
// the edited set m_EditedNormal, and a few fields of m_Normal. Which group a control uses goes
// with how its change is handled, so check both when adding one.
MOscillatorEditorAdvanced::MOscillatorEditorAdvanced(MOscillator& oscillator, MOscillatorEditor& editor)
    : MWindow(&MDialogRoot(editor), Text("SignalGenerator_AdvancedSettings")), m_Oscillator(&oscillator) {
  MakeWindow(&editor, Text("Advanced settings"), 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  m_MinimalClientSize.x = kMinimalClientWidth;
  // The child controls only show settings that live in the generator, and those are stored through
  // StoreAdvancedSettings instead of with the window's control state.
  SetControlFlag(MControlFlag::kSaveSubControlState, false);
  CreateCloseButton(MContent());
  // The window itself is handed over as the preset target; its SavePreset and LoadPreset overrides
  // supply the content.
  m_PresetManager.Initialize(*this, Text("MOscillator_AdvancedSettings"), nullptr, Text());
  m_PresetManager.CreateCaptionButtonRandom(*this, 1, 1);
  m_PresetManager.CreateCaptionButton(*this, 1, 0, 1, 1);
  m_PresetManager.CreateCaptionButtonsCopyPaste(*this);

  MOscillator& o = oscillator;
  MOscillator::ParameterSetNormal& edited = o.m_EditedNormal;
  MControl* window = this;
  // Chains a control's change event to the window's own, so whoever listens to the window hears
  // about every control passed through here. Controls not passed through it must take care of
  // rendering themselves, as the check boxes do.
  auto toWindow = [window](MEvent<MOnNotifyParams>& event) {
    event.Add(&window->m_OnChange, &MEvent<MOnNotifyParams>::OnEvent);
  };

  auto* top = new MLayoutTop(*this);
  auto* left = new MContainer(*this, Text("Left"));
  auto* right = new MContainer(*this, Text("Right"));
  top->Add(*left);
  top->Add(*right);
  auto* leftTop = new MLayoutTop(*left);
  auto* rightTop = new MLayoutTop(*right);

  // Settings.
  MPanel* settings = Framed(*left, "Settings", "Settings",
                            "<name>Settings panel</name> contains some global settings of the oscillator.");
  settings->SetControlFlag(MControlFlag::kCollapsable, true);
  leftTop->Add(*settings);
  auto* settingsGrid = new MLayoutGrid(*settings, 2, 0);
  // Creates a check box bound to the given setting and places it in the two-column grid. It
  // returns the box because the reaction differs: most callers attach the immediate render, while
  // "Position" attaches nothing, since it switches a static display flag and not the shape.
  auto check = [&](const char* id, const char* caption, bool& setting, const char* help) {
    auto* box = new MCheckBox(*settings, Text(id), MContent(Text(caption), MSet<char>()), Switch(setting));
    box->SetHelpMessage(Text(help));
    settingsGrid->Add(*box);
    return box;
  };
  check("Normalize", "Normalize", o.m_Normalize,
        "<name>Normalize</name> switch enables normalization to -1..+1. It is generally desirable since even if you "
        "draw a custom shape, you usually want it to have the full range. You may want to disable it if you want to "
        "create some custom shapes, where the level actually matters.")
      ->m_OnChange.Add(this, &MOscillatorEditorAdvanced::OnActualiseImmediate);
  MCheckBox* invert = check("Invert", "Invert", o.m_Invert,
                            "<name>Invert</name> switch simply inverts the output shape vertically.");
  invert->m_OnChange.Add(this, &MOscillatorEditorAdvanced::OnActualiseImmediate);
  // Inversion has an event of its own in the generator, so this box has two listeners: the render
  // above and this one, which tells the generator's listeners that the setting changed.
  invert->m_OnChange.Add(&o.m_OnNormalChanged[MOscillator::kInvertChanged], &MEvent<MOnNotifyParams>::OnEvent);
  check("Crossfading", "Enable crossfading", o.m_InterpolateShapeChanges,
        "<name>Enable crossfading</name> enables interpolation between shapes when the shape is changing. This "
        "requires more CPU, but can avoid zipper noise when the shape is being modulated for example.")
      ->m_OnChange.Add(this, &MOscillatorEditorAdvanced::OnActualiseImmediate);
  // Only a generator that reports its play position can show it.
  if (o.m_Position >= 0)
    check("Position", "Show position", MOscillator::ShowHighlightPosition,
          "<name>Show position</name> makes the editor display a position indicator.");
  check("Interpolate10", "Interpolate between 1 and 0", o.m_Interpolate10,
        "<name>Interpolate between 1 and 0</name> smoothens the discontinuity between 1 and 0 values, which is "
        "inevitable for shapes such as saw or rect for example.")
      ->m_OnChange.Add(this, &MOscillatorEditorAdvanced::OnActualiseImmediate);

  // Custom sample.
  MPanel* sample = Framed(*left, "CustomSample", "Custom sample",
                          "<name>Custom sample panel</name> contains parameters of the custom sample that you can load "
                          "and mix with the other sources. Do NOT confuse this with a sampler, the custom sample is "
                          "taken as one period of the waveform.");
  leftTop->Add(*sample);
  auto* sampleBottom = new MLayoutBottom(*sample);
  new MLayoutGrid(*sample, 2, 0);
  // The depth is a mix amount from 0 to 1 with 0 as default, so a loaded sample stays inaudible in
  // the shape until the depth is raised.
  MKnob* depth = sample->CreateLabelKnob(MContent(Text("Depth"), MSet<char>()), Text("Depth"),
                                         WithDefault(new MValuePercents(Number(edited.m_SampleDepth), 0, 1), 0), 1);
  depth->SetHelpMessage(Text(
      "<name>Depth</name> controls the amount of custom sample mix. 0% means the sample is not used even if there "
      "actually is one loaded. 100% means the sample completely overrides the basic shape, custom shape, step "
      "sequencer... However, transformations are still performed on the sample."));
  toWindow(depth->m_OnChange);
  depth->m_OnChange.Add(&o.m_OnNormalChanged[MOscillator::kSampleDepthChanged], &MEvent<MOnNotifyParams>::OnEvent);
  // Only "Depth" and "Clear" join this list. "Load" stays out of it because it must remain usable
  // while there is no sample, or none could ever be loaded.
  m_CustomSampleControls.Add(depth);
  auto* load = new MButton(sample, Text("Load"), Text("Load sample"));
  load->SetHelpMessage(
      Text("<name>Load sample</name> button displays a file selection window, which lets you select the custom sample "
           "file."));
  load->m_OnClick.Add(this, &MOscillatorEditorAdvanced::OnLoadCustomSample);
  sampleBottom->Add(*load);
  auto* clear = new MButton(sample, Text("Clear"), Text("Clear sample"));
  clear->SetHelpMessage(Text("<name>Clear sample</name> button removes the custom sample if it has been loaded."));
  clear->m_OnClick.Add(this, &MOscillatorEditorAdvanced::OnClearCustomSample);
  sampleBottom->Add(*clear);
  m_CustomSampleControls.Add(clear);

  // Shape.
  MPanel* shape = Framed(*left, "Shape", "Shape",
                         "<name>Shape panel</name> contains parameters performing various transformations on the "
                         "signal shape. Please note that most transformation require a significant amount of CPU "
                         "resources, so you should not automate or modulate the signal shape if you are using them.");
  leftTop->Add(*shape);
  new MLayoutGrid(*shape, 4, 0);
  // Each row ties a knob to the edited field it changes and to the generator event that reports
  // that change. Keep the field and the event in step when adding a row, because nothing else
  // connects them.
  struct ShapeKnob {
    const char* id;
    const char* label;
    MValue* value;
    MOscillator::NormalEvent event;
  } shapeKnobs[] = {
      {"Phase", "Phase", WithDefault(Bipolar(new MValueDegrees01(Number(edited.m_Phase), -1, 1)), 0),
       MOscillator::kPhaseChanged},
      {"Skew", "Skew", WithDefault(Bipolar(new MValuePercentsCO(Number(edited.m_Skew), -1, 1)), 0),
       MOscillator::kSkewChanged},
      {"FullSkew", "Full skew", WithDefault(Bipolar(new MValuePercentsCO(Number(edited.m_FullSkew), -1, 1)), 0),
       MOscillator::kFullSkewChanged},
      {"Halve", "Halve", WithDefault(Bipolar(new MValuePercentsCO(Number(edited.m_Halve), -1, 1)), 0),
       MOscillator::kHalveChanged},
  };
  // A knob does not render by itself here: its change goes to the window's listeners and to the
  // matching generator event.
  for (const ShapeKnob& k : shapeKnobs) {
    MKnob* knob = shape->CreateLabelKnob(MContent(Text(k.label), MSet<char>()), Text(k.id), k.value, 1);
    toWindow(knob->m_OnChange);
    knob->m_OnChange.Add(&o.m_OnNormalChanged[k.event], &MEvent<MOnNotifyParams>::OnEvent);
  }

  // Harmonics: label, level, phase.
  MPanel* harmonics = Framed(*right, "Harmonics", "Harmonics",
                             "<name>Harmonics panel</name> lets you add separate harmonics of the original signal.");
  rightTop->Add(*harmonics);
  auto* harmonicsGrid = new MLayoutGrid(*harmonics, 3, 0);
  // Bound to m_Normal and not to the edited set, unlike the harmonics below, and therefore also
  // given the immediate render. Its default is 1, the full level, where the other harmonics
  // default to 0.
  auto* fundamental =
      new MValueButton(*harmonics, Text("1"),
                       WithDefault(Bipolar(new MValuePercentsCO(Number(o.m_Normal.m_Fundamental), -1, 1)), 1), 1);
  harmonics->CreateLabelForControl<MLabel>(MContent(Text("1"), MSet<char>()), *fundamental);
  // The grid has three columns, and the fundamental has a label and a level but no phase. Skipping
  // the third field makes harmonic 2 start on a new row; without it every later row would be
  // shifted by one.
  harmonicsGrid->OmitOneField();
  toWindow(fundamental->m_OnChange);
  fundamental->m_OnChange.Add(this, &MOscillatorEditorAdvanced::OnActualiseImmediate);
  // Index k addresses harmonic k + 2, because the fundamental is handled above. For k = 3 the
  // caption and level id are "5", the phase id is "5phase", and the tags are 6 for the level and 7
  // for the phase.
  for (int k = 0; k < MOscillator::kNormalHarmonics; ++k) {
    MStringT<60> number;
    number.InitializeInt(k + 2, 10, 0, ' ');
    auto* level = new MValueButton(
        *harmonics, number, WithDefault(Bipolar(new MValuePercentsCO(Number(edited.m_Harmonic[k]), -1, 1)), 0), 1);
    harmonics->CreateLabelForControl<MLabel>(MContent(number, MSet<char>()), *level);
    level->m_Tags.Set(kHarmonicTag, new TaggedInteger(2 * k), true);
    MStringT<60> phaseId = number;
    phaseId << "phase";
    auto* phase = new MValueButton(*harmonics, phaseId,
                                   WithDefault(new MValueDegrees01(Number(edited.m_HarmonicPhase[k]), 0, 1), 0), 1);
    harmonicsGrid->Add(*phase);
    phase->m_Tags.Set(kHarmonicTag, new TaggedInteger(2 * k + 1), true);
    // Both buttons share one handler, which tells level from phase by the tag alone, so the tags
    // have to be set on each of them.
    for (MControl* button : {static_cast<MControl*>(level), static_cast<MControl*>(phase)}) {
      toWindow(button->m_OnChange);
      button->m_OnChange.Add(this, &MOscillatorEditorAdvanced::OnShapeHarmonicChangeHandler);
    }
  }

  // Post-processing.
  MPanel* post = Framed(*right, "PostProcessing", "Post-processing",
                        "<name>Post-processing panel</name> lets you post-process the shape after all the previous "
                        "generator items.");
  rightTop->Add(*post);
  new MLayoutGrid(*post, 4, 0);
  // Caption switches use OnSwitchChange through their click event, so one click both renders and
  // announces the change; they are not chained with toWindow.
  auto* wrap = new MCaptionButton(Text("Wrap"), MContent(Text("Wrap"), MSet<char>()), 1, Switch(edited.m_PostWrap));
  wrap->m_OnClick.Add(this, &MOscillatorEditorAdvanced::OnSwitchChange);
  post->AddUserCaptionButton(wrap);
  auto* enable =
      new MCaptionButtonEnable(Switch(edited.m_PostEnable), post, 0, MContent("Enable", Icon("enable"), MSide::Left));
  enable->m_OnClick.Add(this, &MOscillatorEditorAdvanced::OnSwitchChange);
  post->AddUserCaptionButton(enable);
  MKnob* offset = post->CreateLabelKnob(
      MContent(Text("Offset"), MSet<char>()), Text("Offset"),
      WithDefault(Bipolar(new MValuePercentsCO(Number(edited.m_PostAdd), -1, 1)), 0), 1);
  toWindow(offset->m_OnChange);
  offset->m_OnChange.Add(&o.m_OnNormalChanged[MOscillator::kPostAddChanged], &MEvent<MOnNotifyParams>::OnEvent);
  MKnob* scale = post->CreateLabelKnob(MContent(Text("Scale"), MSet<char>()), Text("Scale"),
                                       WithDefault(new MValuePercents(Number(edited.m_PostScale), 0, 10), 1), 1);
  toWindow(scale->m_OnChange);
  scale->m_OnChange.Add(&o.m_OnNormalChanged[MOscillator::kPostScaleChanged], &MEvent<MOnNotifyParams>::OnEvent);

  // Transformations: the window's client.
  MPanel* transformations = Framed(*this, "Transformations", "Transformations", "");
  transformations->SetControlFlag(MControlFlag::kCollapsable, true);
  auto* row = new MLayoutHorizontal(*transformations);
  // Creates an editor working directly on the generator's envelope, with an enable switch in its
  // caption bar. Editing the curve renders at once and is also passed on to the window's
  // listeners. The returned pointer is kept for the accessors only; the control tree owns the
  // editor.
  auto curve = [&](const char* id, const char* caption, MEnvelope& envelope, bool& enabled, const char* help) {
    auto* control = new MEnvelopeEditorControl(*transformations, Text(id), &envelope, Text(caption),
                                               kTransformEditorSize, 0);
    control->SetHelpMessage(Text(help));
    toWindow(control->m_OnChange);
    control->m_OnChange.Add(this, &MOscillatorEditorAdvanced::OnActualiseImmediate);
    auto* button = new MCaptionButtonEnable(Switch(enabled), control, 0, MContent("Enable", Icon("enable"), MSide::Left));
    button->m_OnClick.Add(this, &MOscillatorEditorAdvanced::OnSwitchChange);
    control->AddUserCaptionButton(button);
    row->Add(*control);
    return control;
  };
  m_ShapeTransform = curve("Transform", "Shape", o.m_Normal.m_Transform, o.m_Normal.m_TransformEnable,
                           "<name>Shape transformation graph</name> lets you perform arbitrary modification of the "
                           "graph shape.");
  m_AmplitudeTransform =
      curve("AmplitudeTransform", "Amplitude", o.m_Normal.m_AmplitudeTransform, o.m_Normal.m_AmplitudeTransformEnable,
            "<name>Amplitude transformation graph</name> lets you perform arbitrary modification of the graph "
            "amplitude.");
  // The panel starts collapsed when neither curve is enabled and open when at least one is. This
  // is decided once, at construction; switching a curve later does not fold or unfold it here.
  const bool anyTransform = o.m_Normal.m_TransformEnable || o.m_Normal.m_AmplitudeTransformEnable;
  transformations->SetCollapsed(MTypeStorage<char, char>(static_cast<char>(anyTransform ? 0 : 1)));
  SetClientLayout(transformations);

  // The cast to MControl matches the class that declares OnPerformActualise.
  o.m_OnAdvancedSettingsChanged.Add(static_cast<MControl*>(this), &MControl::OnPerformActualise);
  // Must come after "Depth" and "Clear" were added to the list, since it sets the state of the
  // controls in the list at this moment.
  EnableSampleControls();
}

MOscillatorEditorAdvanced::~MOscillatorEditorAdvanced() = default;

// Reads m_Normal, the set in use, and not the edited set. Nothing calls this automatically, so
// each path that can add or remove a sample has to call it, as the constructor, LoadPreset and
// SampleChanged do.
void MOscillatorEditorAdvanced::EnableSampleControls() {
  m_CustomSampleControls.SetEnabled(m_Oscillator->m_Normal.m_SampleLoaded ? 1 : 0);
}

bool MOscillatorEditorAdvanced::SavePreset(MXmlItem& item, int index, MControl& control, char named,
                                           const MStringT<60>& name) {
  if (!MPresetBase::SavePreset(item, index, control, named, name)) return false;
  // The flag alone decides the direction: StoreAdvancedSettings writes into the item here and
  // reads from it in LoadPreset, so both directions go through the same list of settings.
  MXmlStore store(MXmlStore::kSave, &item);
  m_Oscillator->StoreAdvancedSettings(store);
  return true;
}

// The order matters: first the settings are read, then the generator takes them over and renders,
// then the controls are brought in line, and the listeners are told last, when generator and
// window already agree. If the store throws, none of the later steps run and the exception reaches
// the caller.
bool MOscillatorEditorAdvanced::LoadPreset(MXmlItem& item, MControl*) {
  MXmlStore store(0, &item);
  m_Oscillator->StoreAdvancedSettings(store);
  m_Oscillator->InitializeByEdited();
  m_Oscillator->Initialize();
  EnableSampleControls();
  Initialize();
  ExecuteOnChange();
  return true;
}

// The event's data is not used, so this can serve check boxes, value buttons and curves alike.
// InitializeByEdited has to come first, because Initialize would otherwise render without the
// latest edits.
void MOscillatorEditorAdvanced::OnActualiseImmediate(MOnNotifyParams&) {
  m_Oscillator->InitializeByEdited();
  m_Oscillator->Initialize();
}

// Renders before announcing, so that listeners called at once already find the new shape.
// LoadPreset and SampleChanged use the queued ExecuteOnChange instead.
void MOscillatorEditorAdvanced::OnSwitchChange(MOnItemParams<MCaptionButton*>& params) {
  OnActualiseImmediate(params);
  ExecuteOnChangeImmediately();
}

// Turns one button's change into a generator event that names the harmonic. The tag 7 is odd, so
// it raises the phase event with 7 / 2 = 3, the index of harmonic 5. The number sent is the index
// k and not the harmonic number. A sender without a tag is ignored.
void MOscillatorEditorAdvanced::OnShapeHarmonicChangeHandler(MOnNotifyParams& params) {
  const MControl* control = params.GetControl();
  const auto* tag = control ? dynamic_cast<const TaggedInteger*>(control->m_Tags.Get(kHarmonicTag)) : nullptr;
  if (!tag) return;
  const int32_t value = tag->m_Value;
  MOnNotifyParams item;
  item.m_Sender = static_cast<MControl*>(this);
  item.m_Data = value / 2;
  (value % 2 == 0 ? m_Oscillator->m_OnNormalHarmonicLevelChanged : m_Oscillator->m_OnNormalHarmonicPhaseChanged)
      .ExecuteImmediately(item);
}

// Repeats the steps of LoadPreset after its reading part. It catches nothing itself, so both
// callers run it inside their try block.
void MOscillatorEditorAdvanced::SampleChanged() {
  m_Oscillator->InitializeByEdited();
  m_Oscillator->Initialize();
  EnableSampleControls();
  Initialize();
  ExecuteOnChange();
}

void MOscillatorEditorAdvanced::OnLoadCustomSample(MOnClickParams&) {
  try {
    MAudioBuffer buffer;
    // A false result ends the handler before the generator is touched, so the present sample and
    // its depth stay as they are.
    if (!MFileDialog::BrowseForAudioFile(*this, buffer, Text("Load a custom sample"), Text("AudioFileAnalysis"), nullptr,
                                         Text("/")))
      return;
    // When this throws, SampleChanged is skipped, so there is no new render and no change event,
    // and the user sees only the error box.
    m_Oscillator->LoadCustomSample(buffer);
    SampleChanged();
  } catch (MException& failure) {
    MShowError(*this, MContent(failure.m_Message, MSet<char>()), Text());
  }
}

// Clearing leaves the depth setting alone in this handler; SampleChanged then disables "Depth" and
// "Clear" once the generator reports no sample.
void MOscillatorEditorAdvanced::OnClearCustomSample(MOnClickParams&) {
  try {
    m_Oscillator->ClearCustomSample();
    SampleChanged();
  } catch (MException& failure) {
    MShowError(*this, MContent(failure.m_Message, MSet<char>()), Text());
  }
}
