/*
 * Builds the window that edits the generator's harmonic settings and keeps the sound, the graphs
 * and the layout in step with them. The controls write straight into the oscillator's own
 * structures, so a change handler has no value to fetch: it analyses the sample again if a sample
 * setting moved, then runs Generate, which recomputes the harmonics and notifies listeners and the
 * editor. ActualiseSample decides from the shared sample buffer which analyser controls are
 * visible, so code that loads or empties that buffer has to call it afterwards.
 */
#include "editors/MOscillatorEditorHarmonicsGenerator.h"

#include <algorithm>

#include "editors/MGraphEditor.h"
#include "editors/MOscillatorEditor.h"
#include "gui/core/MContent.h"
#include "gui/dialogs/MFileDialog.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/dialogs/MShowError.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MSwitcher.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MEdit.h"
#include "gui/widgets/MStatic.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MRand.h"
#include "params/MValueGain.h"
#include "params/MValueScale.h"

namespace {

using Text = MStringT<60>;
using Averaging = MValueScaleSqrT<MValueDouble>;

// Both conditions are needed: two channels of length 0 hold nothing to draw or analyse and count
// as no sample.
bool HasSample(const MAudioBuffer& buffer) { return buffer.GetChannelCount() > 0 && buffer.GetLength() > 0; }

// One knob of the generator's settings.
struct KnobRow {
  // Identifier of the control; the visible text is the caption, and the two can differ, as with
  // FundamentalMinimum shown as "Fundamental".
  const char* name;
  const char* caption;
  // A member pointer, not an address: the tables are compile-time constants, and makeKnob combines
  // a row with the m_EditedHarmonics of the oscillator being edited.
  double MOscillator::ParameterSetHarmonics::*field;
  double minimum, maximum, defaultValue;
  // Index into m_OnGeneratorChanged. It has to belong to the same setting as field, or the knob
  // would edit one value and announce another.
  MOscillator::GeneratorEvent event;
  const char* help;
};

// Limits and defaults are in the field's own units: -1 to 1 for two-sided settings, 0 to 1 for
// amounts. The knobs are created in row order.
constexpr KnobRow kGeneratorKnobs[] = {
    {"Harmonicity", "Harmonicity", &MOscillator::ParameterSetHarmonics::m_Harmonicity, -1, 1, 0.5,
     MOscillator::kHarmonicityChanged,
     "<name>Harmonicity</name> controls the ratio between natural harmonics and those which sound disharmonic "
     "(despite the title \"harmonics\")."},
    {"Slope", "Slope", &MOscillator::ParameterSetHarmonics::m_Slope, -1, 1, -0.5, MOscillator::kSlopeChanged,
     "<name>Slope</name> defines the amount of higher harmonics compared to lower ones."},
    {"Fullness", "Fullness", &MOscillator::ParameterSetHarmonics::m_Fullness, 0, 1, 0.5,
     MOscillator::kFullnessChanged,
     "<name>Fullness</name> controls the number of generated harmonics."},
    {"FundamentalMinimum", "Fundamental", &MOscillator::ParameterSetHarmonics::m_FundamentalMinimum, 0, 1, 0.75,
     MOscillator::kFundamentalMinimumChanged,
     "<name>Fundamental</name> controls the minimum level of the fundamental (the 1st harmonic)."},
};

// Every default here is 0, which is the middle of the range for Sharpen and the lower end for the
// other four.
constexpr KnobRow kPostProcessorKnobs[] = {
    {"Sharpen", "Sharpen", &MOscillator::ParameterSetHarmonics::m_Sharpen, -1, 1, 0, MOscillator::kSharpenChanged,
     "<name>Sharpen</name> is a sort of soft compression/expanding unit."},
    {"Noise", "Noise", &MOscillator::ParameterSetHarmonics::m_Noise, 0, 1, 0, MOscillator::kNoiseChanged,
     "<name>Noise</name> defines amount of noise added to the timbre."},
    {"Clean", "Clean", &MOscillator::ParameterSetHarmonics::m_Clean, 0, 1, 0, MOscillator::kCleanChanged,
     "<name>Clean</name> controls the threshold of a gate."},
    {"Compress", "Compress", &MOscillator::ParameterSetHarmonics::m_Compress, 0, 1, 0, MOscillator::kCompressChanged,
     "<name>Compress</name> reduces the dynamic range of the harmonics by increasing levels of the quiet ones, but "
     "keeping the levels of the loud ones."},
    {"Harmonize", "Harmonize", &MOscillator::ParameterSetHarmonics::m_Harmonize, 0, 1, 0,
     MOscillator::kHarmonizeChanged,
     "<name>Harmonize</name> creates additional higher harmonics from existing ones."},
};

// Kept out of the tables because its knob sits in the analyser panel and its pointer is stored, so
// that ActualiseSample can show or hide it.
constexpr KnobRow kSampleRatioKnob = {
    "SampleRatio", "Sample ratio", &MOscillator::ParameterSetHarmonics::m_SampleRatio, 0, 1, 1,
    MOscillator::kSampleRatioChanged,
    "<name>Sample ratio</name> controls the ratio between the harmonics generator and the sample analyzer."};

// A panel below owner with a normal caption and its help.
MPanel& MakePanel(MControl& owner, const char* name, const char* caption, const char* help) {
  // There is no matching delete: the control tree under owner takes the panel, so the returned
  // reference is valid while owner keeps it.
  auto* panel = new MPanel(owner, Text(name), 1);
  panel->SetCaption(Text(caption), MCaptionType::Normal);
  panel->SetHelpMessage(Text(help));
  return *panel;
}

}  // namespace

// The initialiser list binds the buffers and the position value to fields inside the oscillator,
// so the window opens on the current state. The body creates the controls, then loads the stored
// sample if the buffer is empty, and calls ActualiseSample last because that method needs the
// finished controls to set their visibility and size the window.
MOscillatorEditorHarmonicsGenerator::MOscillatorEditorHarmonicsGenerator(MOscillator& oscillator,
                                                                         MOscillatorEditor& editor)
    : MWindow(&MDialogRoot(editor), Text("SignalGenerator_Harmonics_Generator")),
      m_Oscillator(oscillator),
      m_Editor(editor),
      m_Sample(&oscillator.m_Harmonics.m_SampleBuffer),
      m_Period(&oscillator.m_Harmonics.m_SamplePeriod),
      m_PositionValue(MTypeStorage<double, double>(&oscillator.m_Harmonics.m_SamplePosition), 0, 1) {
  MOscillator& o = m_Oscillator;
  MakeWindow(&editor, Text("Harmonics generator"), 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);

  // 1. The graphs and the vertical axis of both graph editors.
  m_PositionMark.m_ColorIndex = 2;
  // Moving the mark writes the sample position through this value, and the handler added next
  // analyses the sample at the new place.
  m_PositionMark.m_Value = &m_PositionValue;
  m_PositionMark.m_OnChange.Add(this, &MOscillatorEditorHarmonicsGenerator::OnChangeSampleSettings);
  m_Axis.Initialize(-100, 100, 50);

  // 2. - 4. Presets, caption, help and the caption buttons.
  m_PresetManager.Initialize(*this, Text("MOscillator_HarmonicGenerator"), this, Text());
  SetCaption(Text("Harmonics generator"), MCaptionType::Normal);
  SetHelpMessage(Text(
      "<name>Harmonics generator</name> is a powerful tool, that can generate various harmonics-based timbres and "
      "even analyze a sample file and extract harmonics from it."));
  CreateCloseButton(MContent());
  m_PresetManager.CreateCaptionButtonRandom(*this, 1, 1);
  m_PresetManager.CreateCaptionButton(*this, 1, 0, 1, 1);
  m_PresetManager.CreateCaptionButtonsCopyPaste(*this);

  // The knobs edit the generator's fields in place through values they own.
  auto makeKnob = [&](MControl& panel, const KnobRow& row) {
    // The reference is local to the lambda, but it names a field of the oscillator, so the address
    // taken from it stays valid after the lambda returns and for as long as the oscillator lives.
    double& field = o.m_EditedHarmonics.*row.field;
    auto* value = new MValuePercents(MTypeStorage<double, double>(&field), row.minimum, row.maximum);
    value->m_Default = row.defaultValue;
    MKnob* knob = panel.CreateLabelKnob(MContent(Text(row.caption), MContent::kValueOptions), Text(row.name), value, 1);
    knob->m_OnChange.Add(this, &MOscillatorEditorHarmonicsGenerator::OnChangeSettings);
    // Second listener on the same change: it passes the edit on to the generator's own event for
    // this setting. That is the route by which a generator with published parameters takes the
    // change when OnChangeSettings does not re-initialise it.
    knob->m_OnChange.Add(&o.m_OnGeneratorChanged[row.event], &MEvent<MOnNotifyParams>::OnEvent);
    knob->SetHelpMessage(Text(row.help));
    return knob;
  };

  // 5. The generator and the post-processor above, the sample analyser in the rest.
  auto* top = new MLayoutTop(*this);
  MPanel& generator = MakePanel(*this, "Generator", "Generator",
                                "<name>Generator panel</name> contains parameters of the harmonics generator.");
  MPanel& post = MakePanel(*this, "PostProcessor", "Post-processor",
                           "<name>Post-processor panel</name> contains parameters of the harmonics post-processor.");
  top->Add(generator);
  top->Add(post);
  MPanel& analyzer = MakePanel(*this, "SampleAnalyzer", "Sample analyzer",
                               "<name>Sample analyzer panel</name> contains parameters of the sample analyzer.");
  SetClientLayout(&analyzer);

  // 6. The generator's knobs and the new seed.
  new MLayoutGrid(generator, 4, 0);
  for (const KnobRow& row : kGeneratorKnobs) makeKnob(generator, row);
  auto* seedRow = new MLayoutBottom(generator);
  auto* seed = new MButton(generator, Text("NewSeed"), MContent(Text("Random seed"), MContent::kValueOptions));
  seed->m_OnClick.Add(this, &MOscillatorEditorHarmonicsGenerator::OnGenerateClick);
  seed->SetHelpMessage(Text("<name>Random seed</name> button generates a new series of harmonics."));
  seedRow->Add(*seed);

  // 7. The post-processor's knobs.
  new MLayoutGrid(post, 4, 0);
  for (const KnobRow& row : kPostProcessorKnobs) makeKnob(post, row);

  // 8. The sample analyser.
  new MLayoutGrid(analyzer, 6, 0);
  // The knobs made in the loops are not remembered; this one is, because its visibility depends on
  // the sample.
  m_SampleRatioKnob = makeKnob(analyzer, kSampleRatioKnob);
  auto* averaging = new Averaging(MTypeStorage<double, double>(&o.m_Harmonics.m_SampleAveraging), 1, 256);
  averaging->m_Default = 1;
  averaging->m_Format = MStringT<4>("{0.1}x");
  m_AveragingKnob = analyzer.CreateLabelKnob(MContent(Text("Averaging"), MContent::kValueOptions), Text("SampleAveraging"),
                                              averaging, 1);
  m_AveragingKnob->m_OnChange.Add(this, &MOscillatorEditorHarmonicsGenerator::OnChangeSampleSettings);
  m_AveragingKnob->SetHelpMessage(Text(
      "<name>Averaging</name> controls the number of iterations performed when extracting the sample harmonics."));
  // The mode may come from stored settings, so it is forced into the three valid choices before
  // the switcher is bound to it: 7 becomes 2 and -1 becomes 0.
  o.m_Harmonics.m_DetectionMode = std::clamp<int32_t>(o.m_Harmonics.m_DetectionMode, 0, 2);
  m_DetectionSwitcher =
      new MSwitcher(analyzer, Text("DetectionMode"), new MValueHarmonicDetectionMode(&o.m_Harmonics.m_DetectionMode),
                    1, 1);
  m_DetectionSwitcher->m_OnChange.Add(this, &MOscillatorEditorHarmonicsGenerator::OnChangeSampleSettings);
  m_DetectionSwitcher->SetHelpMessage(Text(
      "<name>Detection mode</name> controls the algorithm used to detect the signal properties."));
  analyzer.CreateLabelForControl<MLabel>(MContent(Text("Detection mode"), MContent::kValueOptions), *m_DetectionSwitcher);

  auto* fileRow = new MLayoutTop(analyzer);
  auto* file = new MButton(analyzer, Text("File"), MContent(Text("Load file"), MContent::kValueOptions));
  file->m_OnClick.Add(this, &MOscillatorEditorHarmonicsGenerator::OnLoadClick);
  file->SetHelpMessage(Text("<name>Load file</name> button lets you select a sample file to analyse."));
  fileRow->Add(*file);

  auto* logRow = new MLayoutBottom(analyzer);
  // Starts with the message of the last analysis, so a reopened window is not blank; Generate
  // replaces the text later.
  m_Log = new MEditMultiLine(&analyzer, Text("Log"), o.m_Harmonics.m_AnalysisMessage);
  m_Log->SetReadOnly(1);
  logRow->Add(*m_Log);

  auto* graphs = new MLayoutHorizontal(analyzer);
  auto makeGraphEditor = [&](const char* name, const char* caption, MCaptionType::Enum type, const char* help) {
    auto* graph = new MGraphEditor(analyzer, Text(name));
    graph->SetCaption(Text(caption), type);
    graph->SetHelpMessage(Text(help));
    graph->m_MinimalClientSize = MVector2DT<int>(250, 150);
    graph->m_YRenderer = &m_Axis;
    // Clears this one option bit and leaves the editor's other options as they were.
    graph->m_Options &= ~static_cast<uint32_t>(MGraphEditor::kLabelsX);
    graphs->Add(*graph);
    return graph;
  };
  m_SampleEditor = makeGraphEditor(
      "Sample", "Sample", MCaptionType::Small,
      "<name>Sample graph</name> shows the analyzed sample and contains a position mark which shows the position in "
      "the sample which is analyzed and from which the harmonics are extracted.");
  // The mark belongs to the sample graph alone; the period graph receives just its image.
  m_SampleEditor->AddGraph(m_PositionMark, 1);
  m_SampleEditor->AddGraph(m_SampleImage, 0);
  m_PeriodEditor = makeGraphEditor(
      "SamplePeriod", "Period", MCaptionType::Normal,
      "<name>Period graph</name> shows the image of one period of the analyzed signal.");
  m_PeriodEditor->AddGraph(m_PeriodImage, 1);
  // The images show -1 .. +1 over the whole vertical axis; the first graphs set the X range.
  for (MGraphEditor* graph : {m_SampleEditor, m_PeriodEditor}) graph->m_YMin = -1, graph->m_YMax = 1;

  // 9. The sample from its stored path when the generator holds none.
  if (!HasSample(*m_Sample)) LoadStoredSample();

  // 10. The generator's announcements refresh the window.
  o.m_OnGeneratorSettingsChanged.Add(static_cast<MControl*>(this), &MControl::OnPerformActualise);
  // Runs after the stored sample had its chance to load, so the first layout already matches what
  // the buffer holds.
  ActualiseSample();
}

// Member objects are destroyed before the base class takes down the child controls, so without
// this loop the editors would keep pointers to dead graphs and a dead axis. Each graph is removed
// from both editors, whichever one it was added to.
MOscillatorEditorHarmonicsGenerator::~MOscillatorEditorHarmonicsGenerator() {
  // The graph editors are children that outlive the graphs and the axis.
  for (MGraphEditor* graph : {m_SampleEditor, m_PeriodEditor}) {
    if (!graph) continue;
    graph->RemoveGraph(m_PositionMark);
    graph->RemoveGraph(m_SampleImage);
    graph->RemoveGraph(m_PeriodImage);
    graph->m_YRenderer = nullptr;
  }
}

// Emptying comes before the path test, so settings without a path also drop the sample of the
// previous settings.
void MOscillatorEditorHarmonicsGenerator::LoadStoredSample() {
  const Text path = m_Oscillator.m_Harmonics.m_SampleFilePath;
  m_Sample->Clear();
  if (path.IsEmpty()) return;
  try {
    // An MException ends here and m_SampleFilePath is left alone, so the path survives in the
    // settings and a later call tries it again.
    m_Sample->Load(path);
  } catch (MException&) {
    // A sample that went missing leaves the analysed harmonics as they were stored.
    m_Sample->Clear();
  }
}

// ---- Regeneration ------------------------------------------------------------------------------

void MOscillatorEditorHarmonicsGenerator::Generate(char reinitialise) {
  MOscillator& o = m_Oscillator;
  // Has to come first: the notifications, the re-initialisation and the redraws below all present
  // the result of this call.
  o.HarmonicGenerator(o.m_EditedHarmonics);
  const MOnNotifyParams sender{nullptr, &o, 0};
  // The generator's views redraw, and its listeners hear of the new harmonics, once per
  // pass of the queue however many edits come.
  o.m_OnRepaint.ExecuteOnceNoCheck(MEventProcessor::Global, sender);
  o.m_OnHarmonicsChanged.ExecuteOnceNoCheck(MEventProcessor::Global, sender);
  // Skipped when the generator's parameters take the change themselves; otherwise the edited
  // settings are applied and the generator is set up again here.
  if (reinitialise) {
    o.InitializeByEdited();
    o.Initialize();
  }
  if (m_Log) m_Log->SetText(o.m_Harmonics.m_AnalysisMessage);
  // The pointer is the same as before, but an analysis may have rewritten the buffer behind it, so
  // the image is given it again before the redraw.
  m_PeriodImage.SetBuffer(m_Period);
  if (m_PeriodEditor) m_PeriodEditor->Invalidate();
  m_Editor.Invalidate();
  m_Editor.ExecuteOnChangeImmediately();
}

void MOscillatorEditorHarmonicsGenerator::OnChangeSettings(MOnNotifyParams&) {
  // Both conditions must hold to skip the re-initialisation: with a parameter extension but
  // m_Assignable at zero the argument is still 1.
  Generate(m_Oscillator.m_ParameterExtension && m_Oscillator.m_Assignable ? 0 : 1);
}

void MOscillatorEditorHarmonicsGenerator::OnGenerate(MOnNotifyParams&) {
  // The seed is stored before Generate, which takes no seed argument. No parameter event is
  // forwarded for it here, so re-initialisation is requested whatever the state of m_Assignable.
  m_Oscillator.m_Harmonics.m_Seed = MRandT<MRandBase, unsigned int>::Global.Next();
  Generate(1);
}

void MOscillatorEditorHarmonicsGenerator::OnChangeSampleSettings(MOnNotifyParams&) {
  // The analysis refreshes the period and the message that Generate then displays, so the two
  // calls cannot be swapped.
  m_Oscillator.HarmonicGeneratorAnalyzeSample();
  Generate(1);
}

// The dialog loads directly into the oscillator's buffer, so the outcome is judged by comparing
// the buffer before and after. With a sample before and none after, the controls are hidden; if
// the buffer is still filled after a cancel, nothing is touched.
void MOscillatorEditorHarmonicsGenerator::OnLoadSample(MOnNotifyParams& params) {
  const bool had = HasSample(*m_Sample);
  try {
    if (!MFileDialog::BrowseForAudioFile(*this, *m_Sample, Text("Analyse audio file"), Text("AudioFileAnalysis"),
                                         nullptr, Text("/"))) {
      // Cancelled, or a failed load the dialog reported: that one emptied the buffer,
      // which the window must not go on showing as a sample.
      if (had && !HasSample(*m_Sample)) ActualiseSample();
      return;
    }
    // Reached after a successful load, so a cancelled or failed one leaves the stored path as it
    // was.
    m_Oscillator.m_Harmonics.m_SampleFilePath = m_Sample->m_FilePath;
    m_SampleImage.SetBuffer(m_Sample);
    if (m_SampleEditor) m_SampleEditor->Invalidate();
    // A new sample is analysed at once, so its period and harmonics are what shows.
    OnChangeSampleSettings(params);
    ActualiseSample();
  } catch (MException& failure) {
    // The exception may come from the load or from the later analysis, so the controls are matched
    // to whatever the buffer holds now.
    MShowError(*this, MContent(failure.m_Message, MSet<char>()), Text());
    ActualiseSample();
  }
}

void MOscillatorEditorHarmonicsGenerator::ActualiseSample() {
  const bool loaded = HasSample(*m_Sample);
  // With a preset whose file is missing but whose analysed harmonics were kept, this knob is the
  // one analyser control that stays visible, since the ratio still has something to mix.
  if (m_SampleRatioKnob) m_SampleRatioKnob->SetVisible(loaded || m_Oscillator.m_Harmonics.m_SampleAvailable);
  // The casts give the list one element type; null pointers remain null and are skipped.
  for (MControl* control : {static_cast<MControl*>(m_SampleEditor), static_cast<MControl*>(m_PeriodEditor),
                            static_cast<MControl*>(m_Log), static_cast<MControl*>(m_AveragingKnob),
                            static_cast<MControl*>(m_DetectionSwitcher)})
    if (control) control->SetVisible(loaded);
  if (loaded) {
    m_SampleImage.SetBuffer(m_Sample);
    m_PeriodImage.SetBuffer(m_Period);
  }
  // Follows the visibility changes, so the minimal size is worked out for the controls that are
  // now shown.
  DetectMinimalSize();
  Initialize();
}

// ---- Presets -----------------------------------------------------------------------------------

bool MOscillatorEditorHarmonicsGenerator::SavePreset(MXmlItem& item, int index, MControl& control, char named,
                                                     const MStringT<60>& name) {
  // If the base class fails, the generator's settings are not written and the failure is passed
  // on.
  if (!MPresetBase::SavePreset(item, index, control, named, name)) return false;
  MXmlStore store(MXmlStore::kSave, &item);
  // The same method serves saving and loading; the mode given to the store decides the direction,
  // as in LoadPreset.
  m_Oscillator.StoreHarmonicGenerator(store);
  return true;
}

// The order matters: the settings bring the path, the path brings the sample, and the harmonics
// are generated after that. The sample is not analysed again, because the preset carries its
// analysed harmonics. The result is true even when the sample file could not be read.
bool MOscillatorEditorHarmonicsGenerator::LoadPreset(MXmlItem& item, MControl*) {
  MXmlStore store(0, &item);
  m_Oscillator.StoreHarmonicGenerator(store);
  LoadStoredSample();
  Generate(1);
  ActualiseSample();
  Initialize();
  return true;
}

void MOscillatorEditorHarmonicsGenerator::RandomizeUsingPresets() {
  m_Oscillator.RandomizeHarmonicGenerator(1.0);
  m_Oscillator.HarmonicGenerator(m_Oscillator.m_EditedHarmonics);
  // Random settings do not go with the old sample, so the buffer is emptied before
  // ActualiseSample, which then hides the graphs, the log and the other sample controls.
  m_Sample->Clear();
  ActualiseSample();
  Generate(1);
  Initialize();
}
