// The harmonics generator window of the shape generator's editor: the detection-mode value,
// the window's knobs, graphs and which sample controls show, how edits regenerate (with or
// without re-initialising), the random seed, loading a sample, its presets and the random
// button, and how the oscillator editor opens it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OscillatorKit.h"
#include "editors/MGraphEditor.h"
#include "editors/MOscillatorEditor.h"
#include "editors/MOscillatorEditorHarmonicsGenerator.h"
#include "gui/core/MControlFlags.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MSwitcher.h"
#include "gui/widgets/MEdit.h"
#include "io/MXmlItem.h"
#include "kernel/MRand.h"
#include "modulation/MOscillator.h"
#include "params/MParameterExtOscillator.h"
#include "support/AlertRecorder.h"
#include "support/FilePanelScript.h"

using namespace oscillator_kit;

namespace {

using Mode = MValueHarmonicDetectionMode;

// Searches depth first: a child is tested before its own descendants, and the first match ends the
// search. The starting control itself is not compared. Without a match the result is null, so
// callers test it before use.
MControl* Find(MControl& control, const std::string& id) {
  for (int i = 0; i < control.GetChildCount(); ++i) {
    MControl* child = control.GetChild(i);
    if (Utf8(child->GetID()) == id) return child;
    if (MControl* found = Find(*child, id)) return found;
  }
  return nullptr;
}

// A run-time text copied into the string (the const char* form only refers to literals).
Text Copied(const std::string& text) { return Text(const_cast<char*>(text.c_str())); }

// A null control counts as not shown, so a control missing from the window fails an EXPECT_TRUE
// instead of crashing. Only the control's own flag is read; its parents are not asked.
bool Shown(const MControl* control) { return control && control->HasControlFlag(MControlFlag::kVisible); }

// A 16-bit mono WAV file of samples at rate.
void WriteWav(const std::string& path, int rate, const std::vector<int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  // Both lambdas write the integer's bytes as they lie in memory. WAV fields are little-endian, so
  // this needs a little-endian host.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 for the format chunk
  // and 8 for the data chunk's header make 36. For the 32000 samples of Saw, bytes is 64000 and
  // the field holds 64036. The comma operator keeps the writes in order.
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVE", 4);
  // A 16-byte format chunk: PCM, one channel, the sample rate, the bytes per second, 2 bytes per
  // frame and 16 bits. At 16000 Hz the bytes per second are 32000.
  out.write("fmt ", 4), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  out.write("data", 4), u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// A saw of 200 Hz, two seconds at 16 kHz (the analyser wants two periods of its table).
std::vector<int16_t> Saw() {
  std::vector<int16_t> samples(32000);
  // 80 samples per period at 16000 Hz give 200 Hz, and the values run from -16000 up to 79 * 400 -
  // 16000 = 15600, inside the 16-bit range. The index is unsigned, so the subtraction wraps for
  // the lower 40 steps of a period; the cast to 16 bits brings back the negative value.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 80) * 400 - 16000);
  return samples;
}

// The next draws of the global random generator, without advancing it.
std::vector<uint32_t> NextDraws(int count) {
  // The draws come from a copy taken by value, so the global generator keeps its place. The
  // prediction holds only if nothing else draws from Global between this call and the code under
  // test.
  MRandT<MRandBase, unsigned int> copy = MRandT<MRandBase, unsigned int>::Global;
  std::vector<uint32_t> draws;
  for (int i = 0; i < count; ++i) draws.push_back(copy.Next());
  return draws;
}

TEST(HarmonicDetectionMode, NamesRatiosAndSteps) {
  // The value works on this integer through the pointer, so the test can set and read the setting
  // directly.
  int stored = 0;
  Mode mode(&stored);
  EXPECT_EQ(mode.m_Default, 2);
  struct Ratio {
    double ratio;
    int value;
    const char* name;
  } ratios[] = {{0.1, 0, "Quick"}, {0.4, 1, "Accurate by detection"}, {0.5, 1, "Accurate by detection"},
                {0.75, 2, "Accurate by pitch"}, {1.0, 2, "Accurate by pitch"}, {-3, 0, "Quick"}};
  // The rows fit rounding twice the ratio to the nearest step: 0.4 gives 0.8 and so 1, while 0.75
  // gives 1.5 and so 2. A ratio below the range, such as -3, ends at 0. GetText_ reads the stored
  // value, while GetRatioText names a ratio passed to it; both must agree.
  for (const Ratio& r : ratios) {
    mode.SetRatio(r.ratio);
    EXPECT_EQ(stored, r.value) << r.ratio;
    EXPECT_EQ(Utf8(mode.GetText_()), r.name);
    EXPECT_EQ(Utf8(mode.GetRatioText(r.ratio)), r.name);
  }
  // Parsing goes the other way, from a name to value / 2: "Accurate by detection" is value 1 and
  // gives 0.5. Text that matches no name, the empty text included, gives 1.0.
  EXPECT_EQ(mode.ParseRatioText(Text("Quick")), 0.0);
  EXPECT_EQ(mode.ParseRatioText(Text("Accurate by detection")), 0.5);
  EXPECT_EQ(mode.ParseRatioText(Text("nothing like it")), 1.0) << "unknown: the most accurate";
  EXPECT_EQ(mode.ParseRatioText(Text()), 1.0);
  // Starting from 0 proves that the 2 below was written by SetText_. Unknown text still returns
  // true, because it is accepted as the last mode and not refused.
  stored = 0;
  EXPECT_TRUE(mode.SetText_(Text("xyz")));
  EXPECT_EQ(stored, 2);

  struct Step {
    int from, amount, to;
  } steps[] = {{0, 3, 1}, {0, 5, 1}, {0, 8, 2}, {2, -2, 1}, {2, -12, 0}, {1, 40, 2}, {0, -1, 0}};
  // Small amounts still move a whole step: 3 and 5 both lead from 0 to 1, and -2 leads from 2 to
  // 1. An amount of 8 moves two steps. The result stays within 0..2, so 1 + 40 ends at 2 and 0 - 1
  // stays at 0.
  for (const Step& s : steps) {
    stored = s.from;
    mode.Increase(s.amount);
    EXPECT_EQ(stored, s.to) << s.from << " + " << s.amount;
  }

  MXmlItem definition(Text("switcher"));
  definition.SetAttribute(Text("default"), MVariant(Text("Quick")));
  // The stored value starts away from the new default, so the checks show that loading a
  // definition replaces the current value as well as the default. The definition names no list of
  // values, and the three modes remain.
  stored = 2;
  mode.LoadDefinition(definition);
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(mode.m_Default, 0);
  EXPECT_EQ(mode.GetAvailableValueCount(), 3);
}

// Builds the oscillator editor for each test but leaves the generator window to Open, because
// several tests must prepare the oscillator before the window reads it. The fixture deletes the
// last opened window; a test that opens more than one deletes the earlier ones itself.
class HarmonicsGenerator : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    // The process id keeps test processes that run at the same time out of each other's folder.
    m_Folder = std::filesystem::temp_directory_path() / ("harmonics_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_Folder);
    m_Editor = new MOscillatorEditor(m_Window, Text("Generator"));
  }
  void TearDown() override {
    // The generator window holds on to the editor and its oscillator, so it goes before the base
    // class takes down the window that owns the editor. In tests that never call Open the pointer
    // is null and the delete does nothing.
    delete m_Generator;
    m_Generator = nullptr;
    Headless::TearDown();
    std::filesystem::remove_all(m_Folder);
  }
  MOscillator& O() { return m_Editor->GetOscillator(); }
  // Overwrites m_Generator without deleting the window it held. Before a second call, delete the
  // old window and set the pointer to null.
  MOscillatorEditorHarmonicsGenerator& Open() {
    m_Generator = new MOscillatorEditorHarmonicsGenerator(O(), *m_Editor);
    return *m_Generator;
  }
  // Needs an open window, since it searches m_Generator. The result is null both when the ID is
  // missing and when the control is not a knob.
  MKnob* Knob(const char* id) { return dynamic_cast<MKnob*>(Find(*m_Generator, id)); }
  std::string Wav(const char* name) {
    const std::string path = (m_Folder / name).string();
    WriteWav(path, 16000, Saw());
    return path;
  }

  std::filesystem::path m_Folder;
  MOscillatorEditor* m_Editor = nullptr;  // owned by the window
  MOscillatorEditorHarmonicsGenerator* m_Generator = nullptr;
};

TEST_F(HarmonicsGenerator, TheWindowsKnobsAndGraphs) {
  MOscillatorEditorHarmonicsGenerator& window = Open();
  EXPECT_EQ(Utf8(window.GetID()), "SignalGenerator_Harmonics_Generator");
  EXPECT_EQ(Utf8(window.GetCaption()), "Harmonics generator");
  struct Row {
    const char* name;
    const char* caption;
    double minimum, maximum, defaultValue;
  } rows[] = {{"Harmonicity", "Harmonicity", -1, 1, 0.5}, {"Slope", "Slope", -1, 1, -0.5},
              {"Fullness", "Fullness", 0, 1, 0.5},        {"FundamentalMinimum", "Fundamental", 0, 1, 0.75},
              {"Sharpen", "Sharpen", -1, 1, 0},           {"Noise", "Noise", 0, 1, 0},
              {"Clean", "Clean", 0, 1, 0},                {"Compress", "Compress", 0, 1, 0},
              {"Harmonize", "Harmonize", 0, 1, 0},        {"SampleRatio", "Sample ratio", 0, 1, 1},
              {"SampleAveraging", "Averaging", 1, 256, 1}};
  // Each row is looked up by the knob's ID, which can differ from its caption, as with
  // "FundamentalMinimum" and "Fundamental". The null checks are ASSERTs because the lines after
  // them use the pointers.
  for (const Row& row : rows) {
    MKnob* knob = Knob(row.name);
    ASSERT_NE(knob, nullptr) << row.name;
    auto* value = dynamic_cast<MValueDouble*>(knob->GetValue());
    ASSERT_NE(value, nullptr) << row.name;
    EXPECT_EQ(value->m_Minimum, row.minimum) << row.name;
    EXPECT_EQ(value->m_Maximum, row.maximum) << row.name;
    EXPECT_EQ(value->m_Default, row.defaultValue) << row.name;
    EXPECT_EQ(Utf8(knob->GetLabelContent().GetText()), row.caption);
  }
  // The knobs edit the generator's fields in place.
  auto* slope = dynamic_cast<MValueDouble*>(Knob("Slope")->GetValue());
  // Over the range -1..1 a ratio of 1 is the value 1.0, and it must arrive in the edited settings
  // without any further call.
  slope->SetRatio(1);
  EXPECT_EQ(O().m_EditedHarmonics.m_Slope, 1.0);
  // The other direction: the field is written behind the knob's back, and the knob's text must
  // follow with no notification. The averaging is kept in m_Harmonics, not in m_EditedHarmonics
  // like the slope.
  O().m_Harmonics.m_SampleAveraging = 2.5;
  EXPECT_EQ(Utf8(Knob("SampleAveraging")->GetValue()->GetText_()), "2.5x");
  ASSERT_NE(dynamic_cast<MSwitcher*>(Find(window, "DetectionMode")), nullptr);
  for (const char* id : {"Generator", "PostProcessor", "SampleAnalyzer", "NewSeed", "File", "Log"})
    EXPECT_NE(Find(window, id), nullptr) << id;

  for (MGraphEditor* graph : {window.m_SampleEditor, window.m_PeriodEditor}) {
    EXPECT_EQ(graph->m_MinimalClientSize, Point(250, 150));
    EXPECT_EQ(graph->m_YMin, -1);
    EXPECT_EQ(graph->m_YMax, 1);
    EXPECT_EQ(graph->m_YRenderer, &window.m_Axis);
    // Masks out a single option bit, so the graphs may carry other options without failing here.
    EXPECT_EQ(graph->m_Options & MGraphEditor::kLabelsX, 0u);
  }
  EXPECT_EQ(Utf8(window.m_SampleEditor->GetID()), "Sample");
  EXPECT_EQ(Utf8(window.m_PeriodEditor->GetID()), "SamplePeriod");
  EXPECT_EQ(window.m_PositionMark.m_ColorIndex, 2);
  // Comparing addresses shows that the mark works on the oscillator's own position field and not
  // on a copy.
  EXPECT_EQ(window.m_PositionMark.m_Value->GetStorage().GetPointer(), &O().m_Harmonics.m_SamplePosition);
}

TEST_F(HarmonicsGenerator, TheSampleControlsShowWithASample) {
  struct Case {
    bool sample, available;
    bool ratio, others;
  } cases[] = {{false, false, false, false}, {false, true, true, false}, {true, false, true, true}};
  const std::string path = Wav("saw.wav");
  // The ratio knob shows when there is audio or when analysed harmonics are available; the other
  // controls need the audio itself. So the second case, harmonics without a file, shows the knob
  // alone.
  for (const Case& c : cases) {
    O().m_Harmonics.m_SampleAvailable = c.available;
    O().m_Harmonics.m_SampleFilePath = c.sample ? Copied(path) : Text();
    // Empties the buffer left by the case before, so that a length of 32000 can only come from the
    // file read while the window opens.
    O().m_Harmonics.m_SampleBuffer.Clear();
    MOscillatorEditorHarmonicsGenerator& window = Open();
    EXPECT_EQ(window.m_Sample->GetLength(), c.sample ? 32000 : 0) << "loaded from the stored path";
    EXPECT_EQ(Shown(window.m_SampleRatioKnob), c.ratio) << c.sample << c.available;
    for (MControl* control : {static_cast<MControl*>(window.m_AveragingKnob),
                              static_cast<MControl*>(window.m_DetectionSwitcher), static_cast<MControl*>(window.m_Log),
                              static_cast<MControl*>(window.m_SampleEditor),
                              static_cast<MControl*>(window.m_PeriodEditor)})
      EXPECT_EQ(Shown(control), c.others) << Utf8(control->GetID());
    if (c.sample) {
      EXPECT_EQ(window.m_SampleImage.m_Buffer, window.m_Sample);
    }
    // Open would overwrite the pointer and leak this window, and the next case needs a window
    // built from its own settings.
    delete m_Generator;
    m_Generator = nullptr;
  }
  // A stored path whose file is gone opens without a sample.
  const std::string gone = (m_Folder / "gone.wav").string();
  O().m_Harmonics.m_SampleFilePath = Copied(gone);
  O().m_Harmonics.m_SampleBuffer.Clear();
  // With harmonics marked as available and no readable file, the window must end up like the
  // second case above: the ratio knob is shown and the averaging knob is not.
  O().m_Harmonics.m_SampleAvailable = true;
  MOscillatorEditorHarmonicsGenerator& window = Open();
  EXPECT_EQ(window.m_Sample->GetLength(), 0);
  EXPECT_TRUE(Shown(window.m_SampleRatioKnob));
  EXPECT_FALSE(Shown(window.m_AveragingKnob));
}

TEST_F(HarmonicsGenerator, AKnobChangeRegeneratesAndReinitialisesUnlessParametersTakeIt) {
  MParameterExtOscillator extension;
  extension.Bind(O());
  // Runs the same knob change twice, first with no parameter extension and then with one bound.
  // Both passes must regenerate the edited magnitudes; they differ in whether the processing copy
  // follows.
  for (bool published : {false, true}) {
    O().m_ParameterExtension = published ? &extension : nullptr;
    O().m_Assignable = true;
    O().m_Mode = MOscillatorMode::Harmonics;
    O().m_EditedHarmonics.m_Fullness = 1;
    O().m_EditedHarmonics.m_Slope = 0;
    // A marker value. InitializeByEdited carries it into the processing settings, so afterwards it
    // shows which of the two copies was rewritten: gone from the edited one means generated, gone
    // from the processing one means re-initialised.
    O().m_EditedHarmonics.m_Magnitudes[5] = 0.123f;
    O().InitializeByEdited();
    MOscillatorEditorHarmonicsGenerator& window = Open();
    Counter changes, slopes;
    m_Editor->m_OnChange.Add(&changes, &Counter::On);
    O().m_OnGeneratorChanged[MOscillator::kSlopeChanged].Add(&slopes, &Counter::On);
    Knob("Slope")->ExecuteOnChangeImmediately();
    EXPECT_NE(O().m_EditedHarmonics.m_Magnitudes[5], 0.123f) << "generated";
    const float expected = published ? 0.123f : O().m_EditedHarmonics.m_Magnitudes[5];
    EXPECT_EQ(O().m_ProcessingHarmonics.m_Magnitudes[5], expected)
        << (published ? "the parameters carry the change" : "re-initialised");
    EXPECT_EQ(changes.count, 1) << "the oscillator editor announces at once";
    EXPECT_EQ(slopes.count, 1) << "forwarded to the generator's setting event";
    // Runs what the change left in the queue while the window and the counters still exist.
    MEventProcessor::Global.ExecuteEvents();
    delete m_Generator;
    m_Generator = nullptr;
    (void)window;
  }
  // The extension is a local object and dies at the end of this test, before TearDown destroys the
  // oscillator. Clearing the pointer keeps the oscillator from holding a dangling one.
  O().m_ParameterExtension = nullptr;
}

TEST_F(HarmonicsGenerator, RandomSeedStoresTheNextDrawAndRegenerates) {
  MOscillatorEditorHarmonicsGenerator& window = Open();
  O().m_EditedHarmonics.m_Fullness = 1;
  const float before = O().m_ProcessingHarmonics.m_Magnitudes[3];
  const double slope = O().m_EditedHarmonics.m_Slope;
  // The prediction is taken after the window is open and right before OnGenerate, so no draw made
  // while opening can shift it.
  const uint32_t next = NextDraws(1)[0];
  MOnNotifyParams params;
  window.OnGenerate(params);
  EXPECT_EQ(O().m_Harmonics.m_Seed, next);
  EXPECT_EQ(O().m_EditedHarmonics.m_Slope, slope) << "only the seed changes";
  EXPECT_NE(O().m_ProcessingHarmonics.m_Magnitudes[3], before) << "regenerated and re-initialised";
  // Equal magnitudes in both copies show that the processing settings were rebuilt from the newly
  // generated edited ones.
  EXPECT_EQ(O().m_ProcessingHarmonics.m_Magnitudes[3], O().m_EditedHarmonics.m_Magnitudes[3]);
}

TEST_F(HarmonicsGenerator, LoadingASample) {
  FilePanelScript panel;
  AlertRecorder alerts;
  MOscillatorEditorHarmonicsGenerator& window = Open();
  MOnNotifyParams params;
  // Set after the window opened, so nothing tries to load it. It only marks the path that a
  // cancelled dialog must leave alone.
  O().m_Harmonics.m_SampleFilePath = Text("kept.wav");

  FilePanelScript::Answer().clear();  // cancelled
  const uint64_t seed = O().m_Harmonics.m_Seed;
  window.OnLoadSample(params);
  EXPECT_EQ(FilePanelScript::Asked(), std::vector<std::string>({"open:Analyse audio file"}));
  EXPECT_EQ(Utf8(O().m_Harmonics.m_SampleFilePath), "kept.wav");
  EXPECT_EQ(window.m_Sample->GetLength(), 0);
  EXPECT_FALSE(O().m_Harmonics.m_SampleAvailable);
  // An unchanged seed, together with the empty sample and the old path, shows that cancelling
  // stops before anything is loaded or generated.
  EXPECT_EQ(O().m_Harmonics.m_Seed, seed);
  EXPECT_TRUE(alerts.Alerts().empty());

  const std::string path = Wav("saw.wav");
  FilePanelScript::Answer() = path;
  window.OnLoadSample(params);
  EXPECT_EQ(Utf8(O().m_Harmonics.m_SampleFilePath), path);
  EXPECT_EQ(window.m_Sample->GetLength(), 32000);
  EXPECT_TRUE(O().m_Harmonics.m_SampleAvailable) << "analysed at once";
  EXPECT_GT(window.m_Period->GetLength(), 0);
  EXPECT_EQ(window.m_PeriodImage.m_Buffer, window.m_Period);
  EXPECT_TRUE(Shown(window.m_SampleEditor));
  EXPECT_TRUE(Shown(window.m_DetectionSwitcher));

  // A file that is no audio: reported, the stored path stays, the sample controls go.
  const std::string broken = (m_Folder / "broken.wav").string();
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // loader opens the file.
  std::ofstream(broken) << "not a wave file";
  FilePanelScript::Answer() = broken;
  window.OnLoadSample(params);
  // The recorder has been running since the start of the test, so a count of one also shows that
  // the good file raised no alert.
  EXPECT_EQ(alerts.Alerts().size(), 1u);
  EXPECT_EQ(Utf8(O().m_Harmonics.m_SampleFilePath), path);
  EXPECT_FALSE(Shown(window.m_SampleEditor));
  EXPECT_TRUE(Shown(window.m_SampleRatioKnob)) << "the analysed harmonics are kept";
}

TEST_F(HarmonicsGenerator, PresetsHoldTheGeneratorSettingsButNeverTheSample) {
  FilePanelScript panel;
  MOscillatorEditorHarmonicsGenerator& window = Open();
  const std::string path = Wav("saw.wav");
  FilePanelScript::Answer() = path;
  MOnNotifyParams params;
  window.OnLoadSample(params);
  ASSERT_TRUE(O().m_Harmonics.m_SampleAvailable);
  // A reference into the oscillator, so the checks after LoadPreset read the loaded values and not
  // a snapshot.
  MOscillator::ParameterSetHarmonics& e = O().m_EditedHarmonics;
  e.m_Harmonicity = 0.1, e.m_Slope = 0.2, e.m_Fullness = 0.3, e.m_FundamentalMinimum = 0.4, e.m_SampleRatio = 0.5;
  e.m_Sharpen = 0.6, e.m_Noise = 0.7, e.m_Clean = 0.8, e.m_Compress = 0.9, e.m_Harmonize = 0.25;
  // These settings and the seed are kept in m_Harmonics, apart from the ten edited ones above. The
  // preset has to collect from both places.
  O().m_Harmonics.m_SamplePosition = 0.3, O().m_Harmonics.m_SampleAveraging = 3, O().m_Harmonics.m_DetectionMode = 0;
  O().m_Harmonics.m_Seed = 77;

  MXmlItem preset(Text("Preset"));
  ASSERT_TRUE(window.SavePreset(preset, 0, window, 1, Text("P")));
  // A key may be stored as an attribute or as a sub-item, and either form is accepted. The
  // post-processing settings carry the prefix "PostProcess." in their names.
  for (const char* key : {"Harmonicity", "Slope", "Fullness", "FundamentalMinimum", "SampleRatio", "Seed",
                          "SamplePosition", "SampleAveraging", "DetectionMode", "SampleFilePath", "SampleAvailable",
                          "SampleMagnitudes", "SamplePhases", "PostProcess.Sharpen", "PostProcess.Noise",
                          "PostProcess.Clean", "PostProcess.Compress", "PostProcess.Harmonize"})
    EXPECT_TRUE(preset.HasAttribute(Text(key)) || preset.GetExistingSubItem(Text(key))) << key;
  for (const char* key : {"SampleBuffer", "CustomSample", "Sample"})
    EXPECT_FALSE(preset.HasAttribute(Text(key)) || preset.GetExistingSubItem(Text(key))) << key;
  EXPECT_LT(preset.GetSubItemCount(), 3) << "no audio data";

  // Loaded again after the file went: the analysed harmonics stay, no sample.
  const float analysed = O().m_Harmonics.m_SampleMagnitudes[0];
  // Spoils the slope and one analysed magnitude after saving, so that the values checked below
  // must come out of the preset.
  e.m_Slope = -1;
  O().m_Harmonics.m_SampleMagnitudes[0] = 0;
  std::filesystem::remove(path);
  // The load succeeds although the stored path leads nowhere. It ends in the state of harmonics
  // without audio: available, an empty sample, and the ratio knob without the sample graph.
  ASSERT_TRUE(window.LoadPreset(preset, nullptr));
  EXPECT_EQ(e.m_Slope, 0.2);
  EXPECT_EQ(O().m_Harmonics.m_Seed, 77u);
  EXPECT_EQ(O().m_Harmonics.m_SampleMagnitudes[0], analysed);
  EXPECT_TRUE(O().m_Harmonics.m_SampleAvailable);
  EXPECT_EQ(window.m_Sample->GetLength(), 0);
  EXPECT_TRUE(Shown(window.m_SampleRatioKnob));
  EXPECT_FALSE(Shown(window.m_SampleEditor));
}

TEST_F(HarmonicsGenerator, TheRandomButtonReplacesTheSettingsAndDropsTheSample) {
  const std::string path = Wav("saw.wav");
  O().m_Harmonics.m_SampleFilePath = Copied(path);
  MOscillatorEditorHarmonicsGenerator& window = Open();
  ASSERT_EQ(window.m_Sample->GetLength(), 32000);
  // RandomizeHarmonicGenerator(1.0) draws four settings and then the seed.
  const uint32_t seed = NextDraws(5)[4];
  window.RandomizeUsingPresets();
  // A draw of 0xFFFFFFFF is stored as 0; other draws are stored as they are.
  EXPECT_EQ(O().m_Harmonics.m_Seed, seed == 0xFFFFFFFFu ? 0u : seed);
  EXPECT_EQ(window.m_Sample->GetLength(), 0);
  EXPECT_FALSE(Shown(window.m_SampleEditor));
}

TEST_F(HarmonicsGenerator, TheGeneratorButtonOpensHidesAndShowsOneWindow) {
  MOnClickParams click;
  // The editor creates this window itself, so m_Generator stays null and the fixture has nothing
  // of its own to delete.
  m_Editor->OnHarmonicsRandomizer(click);
  MControl* window = m_Editor->GetWindow(MOscillatorEditor::kHarmonicsGeneratorWindow);
  ASSERT_NE(dynamic_cast<MOscillatorEditorHarmonicsGenerator*>(window), nullptr);
  EXPECT_TRUE(window->IsVisibleButMayBeEmpty());
  m_Editor->OnHarmonicsRandomizer(click);
  // The second click hides the window but keeps the object. The same pointer after the third click
  // shows that it was brought back and not built anew.
  EXPECT_EQ(m_Editor->GetWindow(MOscillatorEditor::kHarmonicsGeneratorWindow), window);
  EXPECT_FALSE(window->IsVisibleButMayBeEmpty());
  m_Editor->OnHarmonicsRandomizer(click);
  EXPECT_EQ(m_Editor->GetWindow(MOscillatorEditor::kHarmonicsGeneratorWindow), window);
  EXPECT_TRUE(window->IsVisibleButMayBeEmpty());
}

}  // namespace
