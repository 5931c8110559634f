// The advanced settings window of the shape generator: which controls it builds and their
// ranges, the harmonic events, the custom sample (loaded from a scripted file dialog,
// cleared, refused), its presets of the advanced settings only, and how the main editor
// opens it and the step sequencer window.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editors/MOscillatorEditor.h"
#include "editors/MOscillatorEditorAdvanced.h"
#include "editors/MStepSequencerEditor.h"
#include "gui/DialogFixture.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MValueButton.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MStatic.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MOscillator.h"
#include "params/MValue.h"
#include "support/FilePanelScript.h"

namespace {

using Text = MStringT<60>;

// A 16-bit mono WAV file of samples.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  // The size field leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk, 8 for the
  // data header and then the samples. For 1000 samples that is 36 + 2000 = 2036.
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVE", 4);
  out.write("fmt ", 4), u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
  out.write("data", 4), u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// A 16-bit mono AIFF file of no frames at 8 kHz: an audio file that loads as an empty
// buffer (the WAV reader refuses an empty data chunk).
void WriteEmptyAiff(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  // AIFF stores its numbers with the high byte first. Shifting the bytes out one by one gives that
  // order on any host.
  auto be32 = [&](uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.write(b, 4);
  };
  const char rate[10] = {0x40, 0x0B, char(0xFA), 0, 0, 0, 0, 0, 0, 0};  // 8000 as an 80-bit extended
  // The form's size adds up its contents: 4 bytes for "AIFF", 26 for the COMM chunk (8 of header
  // and 18 of data) and 16 for the SSND chunk (8 and 8).
  out.write("FORM", 4), be32(4 + 26 + 16), out.write("AIFF", 4);
  // The 18 bytes are the channel count (2), the frame count (4), the bits per sample (2) and the
  // rate (10). The frame count of 0 is what makes the file empty. The short fields contain zero
  // bytes, so they are written with an explicit length.
  out.write("COMM", 4), be32(18), out.write("\0\1", 2), be32(0), out.write("\0\x10", 2), out.write(rate, 10);
  // The 8 bytes of this chunk are its offset and block size, both zero, and no audio follows.
  out.write("SSND", 4), be32(8), be32(0), be32(0);
}

// Records the item numbers of notifications, and counts them.
struct Log : MEventTarget {
  void On(MOnNotifyParams& params) { items.push_back(static_cast<int>(params.m_Data)); }
  std::vector<int> items;
};

class Advanced : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    m_Editor = new MOscillatorEditor(*m_Owner, Text("Generator"));
  }
  void TearDown() override {
    // The advanced window was built on the editor and its oscillator, and the owner window deletes
    // the editor in the base class's TearDown. The window therefore has to go first.
    m_Window.reset();
    DialogFixture::TearDown();
  }
  MOscillator& O() { return m_Editor->GetOscillator(); }
  MOscillatorEditorAdvanced& Open() {
    // The new window is built before the assignment deletes the old one, so both exist for a
    // moment. Pointers to controls of the earlier window are invalid after this call.
    m_Window = std::make_unique<MOscillatorEditorAdvanced>(O(), *m_Editor);
    return *m_Window;
  }
  template <class T = MControl>
  T* Child(const char* id) {
    // The result is null when the ID is missing and also when the control is of another type than
    // T.
    return dynamic_cast<T*>(m_Window->FindChild(Text(id)));
  }
  // The two checks are not opposites: if only one of Depth and Clear were enabled, both would
  // return false, so a half-updated window fails either expectation.
  bool SampleControlsEnabled() { return Child("Depth")->IsEnabled() && Child("Clear")->IsEnabled(); }
  bool SampleControlsDisabled() { return !Child("Depth")->IsEnabled() && !Child("Clear")->IsEnabled(); }

  MOscillatorEditor* m_Editor = nullptr;  // owned by the owner window
  std::unique_ptr<MOscillatorEditorAdvanced> m_Window;
  MOnClickParams m_Click;
};

TEST_F(Advanced, ThePositionBoxNeedsAReportedPositionAndTheCurvesOpenCollapsedWhenBothAreOff) {
  O().m_Position = -1;
  Open();
  for (const char* id : {"Left", "Right", "Settings", "Normalize", "Invert", "Crossfading", "Interpolate10",
                         "CustomSample", "Shape", "Phase", "Skew", "FullSkew", "Halve", "Harmonics", "1", "8",
                         "8phase", "PostProcessing", "Offset", "Scale", "Transform", "AmplitudeTransform"})
    EXPECT_NE(Child(id), nullptr) << id;
  EXPECT_EQ(Child("Position"), nullptr);
  EXPECT_EQ(Child("1phase"), nullptr) << "the fundamental has no phase";
  EXPECT_TRUE(Child("Transformations")->IsCollapsed());

  struct Case {
    double position;
    bool shape, amplitude;
    bool box, collapsed;
  } cases[] = {{0.25, false, false, true, true}, {0, true, false, true, false}, {-0.5, false, true, false, false}};
  // The box needs a position of at least 0: exactly 0 shows it and -0.5 does not. The curves start
  // collapsed only when both transforms are off; one enabled curve is enough to open them.
  for (const Case& c : cases) {
    O().m_Position = c.position;
    O().m_Normal.m_TransformEnable = c.shape;
    O().m_Normal.m_AmplitudeTransformEnable = c.amplitude;
    // The settings are written before the window is built, and each case gets a new one, because
    // these choices are checked as they stand right after opening.
    Open();
    EXPECT_EQ(Child("Position") != nullptr, c.box) << c.position;
    EXPECT_EQ(Child("Transformations")->IsCollapsed(), c.collapsed) << c.shape << c.amplitude;
  }
}

TEST_F(Advanced, KnobRangesAndDefaults) {
  Open();
  struct Case {
    const char* id;
    double minimum, maximum, defaultValue;
    double* bound;
  } cases[] = {
      {"Scale", 0, 10, 1, &O().m_EditedNormal.m_PostScale},
      {"Offset", -1, 1, 0, &O().m_EditedNormal.m_PostAdd},
      {"Depth", 0, 1, 0, &O().m_EditedNormal.m_SampleDepth},
      {"Phase", -1, 1, 0, &O().m_EditedNormal.m_Phase},
      {"Halve", -1, 1, 0, &O().m_EditedNormal.m_Halve},
  };
  for (const Case& c : cases) {
    auto* knob = Child<MKnob>(c.id);
    ASSERT_NE(knob, nullptr) << c.id;
    auto* value = dynamic_cast<MValueNumber<double, double, 0, 0>*>(knob->GetValue());
    ASSERT_NE(value, nullptr) << c.id;
    EXPECT_DOUBLE_EQ(value->m_Minimum, c.minimum) << c.id;
    EXPECT_DOUBLE_EQ(value->m_Maximum, c.maximum) << c.id;
    EXPECT_DOUBLE_EQ(value->m_Default, c.defaultValue) << c.id;
    // Writing the maximum through the knob's value and finding it in the oscillator's field shows
    // that both share the storage. The fields belong to m_EditedNormal.
    value->SetValue(c.maximum);
    EXPECT_DOUBLE_EQ(*c.bound, c.maximum) << c.id << ": bound to the generator";
  }
  // The first harmonic is a value button, not a knob, and its default is 1, so by default the
  // fundamental sounds at full level.
  auto* fundamental = dynamic_cast<MValueNumber<double, double, 0, 0>*>(Child<MValueButton>("1")->GetValue());
  ASSERT_NE(fundamental, nullptr);
  EXPECT_DOUBLE_EQ(fundamental->m_Default, 1);
  EXPECT_DOUBLE_EQ(fundamental->m_Minimum, -1);
}

TEST_F(Advanced, AHarmonicsLevelAndPhaseRaiseTheirItemEvents) {
  Open();
  Log levels, phases;
  O().m_OnNormalHarmonicLevelChanged.Add(&levels, &Log::On);
  O().m_OnNormalHarmonicPhaseChanged.Add(&phases, &Log::On);
  for (const char* id : {"5", "5phase", "2", "8phase"}) {
    MOnNotifyParams params;
    // The notification carries the control that changed, and the window works out the harmonic
    // from this sender.
    params.m_Sender = Child(id);
    ASSERT_NE(params.m_Sender, nullptr) << id;
    Child(id)->m_OnChange.ExecuteImmediately(params);
  }
  // The item is the harmonic's number less 2, as the fundamental is not among the items: "5"
  // raises 3, "2" raises 0 and "8phase" raises 6. Levels and phases use separate events, each in
  // the order of the changes.
  EXPECT_EQ(levels.items, (std::vector<int>{3, 0}));
  EXPECT_EQ(phases.items, (std::vector<int>{3, 6}));
}

TEST_F(Advanced, ACustomSampleEnablesDepthAndClearUntilCleared) {
  FilePanelScript panel;
  Open();
  EXPECT_TRUE(SampleControlsDisabled());

  // A cancelled dialog changes nothing.
  FilePanelScript::Answer().clear();
  m_Window->OnLoadCustomSample(m_Click);
  EXPECT_EQ(FilePanelScript::Asked(), std::vector<std::string>({"open:Load a custom sample"}));
  EXPECT_FALSE(O().m_Normal.m_SampleLoaded);
  EXPECT_TRUE(SampleControlsDisabled());

  std::vector<int16_t> samples(1000);
  // One square period, the first half at 16000 and the second at -16000, so the loaded sample can
  // be recognised by its level.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i < 500 ? 16000 : -16000);
  const std::string path = (m_Folder / "period.wav").string();
  WriteWav(path, samples);
  FilePanelScript::Answer() = path;
  m_Window->OnLoadCustomSample(m_Click);
  EXPECT_TRUE(O().m_Normal.m_SampleLoaded);
  EXPECT_TRUE(SampleControlsEnabled());
  // Entry 100 lies in the high half, where 16000 / 32768 is about 0.488: the samples are scaled to
  // -1..1.
  EXPECT_NEAR(O().m_Normal.m_Sample[100], 16000 / 32768.0, 1e-3);

  // Clearing must undo both effects of the load, the flag in the oscillator and the enabled
  // controls.
  m_Window->OnClearCustomSample(m_Click);
  EXPECT_FALSE(O().m_Normal.m_SampleLoaded);
  EXPECT_TRUE(SampleControlsDisabled());
}

TEST_F(Advanced, AnEmptySampleIsShownAsTheGeneratorsErrorAndChangesNothing) {
  FilePanelScript panel;
  Open();
  const std::string path = (m_Folder / "empty.aif").string();
  WriteEmptyAiff(path);
  FilePanelScript::Answer() = path;
  std::vector<std::string> shown;
  // Prepared before the load because the error window opens and closes inside that call: the step
  // notes its text and caption, then Enter dismisses it. The list is complete when the call
  // returns.
  m_Driver.Then([&shown](MControl& window) {
    shown.push_back(Utf8(ModalDriver::Find<MStatic>(window, "Info")->m_Content.GetText()));
    shown.push_back(Utf8(window.GetCaption()));
  }).Enter();
  m_Window->OnLoadCustomSample(m_Click);
  EXPECT_EQ(shown, (std::vector<std::string>{"The specified sample is empty.", "Error"}));
  EXPECT_FALSE(O().m_Normal.m_SampleLoaded);
  EXPECT_TRUE(SampleControlsDisabled());
}

TEST_F(Advanced, APresetHoldsOnlyTheAdvancedSettingsAndItsLoadIsAnnouncedThroughTheQueue) {
  Open();
  O().m_EditedNormal.m_Skew = 0.5;
  O().m_EditedNormal.m_Harmonic[2] = -0.25;
  MXmlItem preset(Text("Preset"));
  ASSERT_TRUE(m_Window->SavePreset(preset, 0, *m_Window, 1, Text("P")));
  // Nothing of the main settings: the shape, the blends, the mode.
  EXPECT_FALSE(preset.HasAttribute(MStringAndHashT<24>(Text("Mode"))));
  EXPECT_NE(preset.GetExistingSubItem(Text("Operations")), nullptr);
  EXPECT_EQ(preset.GetExistingSubItem(Text("Steps")), nullptr);

  // The two saved settings are reset, so the load must bring them back. The settings after them
  // are given new values that the load must leave alone, which shows that it does not reset what
  // the preset lacks.
  O().m_EditedNormal.m_Skew = 0;
  O().m_EditedNormal.m_Harmonic[2] = 0;
  O().m_EditedNormal.m_Shape = 9.5;
  O().m_EditedNormal.m_EnvelopeDepth = 0.4;
  O().m_EditedNormal.m_StepDepth = 0.6;
  O().m_Mode = MOscillatorMode::Harmonics;
  struct Count : MEventTarget {
    void On(MOnNotifyParams&) { ++n; }
    int n = 0;
  } changes;
  m_Window->m_OnChange.Add(&changes, &Count::On);
  ASSERT_TRUE(m_Window->LoadPreset(preset, nullptr));
  EXPECT_DOUBLE_EQ(O().m_EditedNormal.m_Skew, 0.5);
  // Reads the processing copy and not the edited one, so the load must have carried the harmonic
  // through to what is rendered.
  EXPECT_DOUBLE_EQ(O().m_ProcessingNormal.m_Harmonic[2], -0.25) << "rendered";
  EXPECT_DOUBLE_EQ(O().m_EditedNormal.m_Shape, 9.5);
  EXPECT_DOUBLE_EQ(O().m_EditedNormal.m_EnvelopeDepth, 0.4);
  EXPECT_DOUBLE_EQ(O().m_EditedNormal.m_StepDepth, 0.6);
  EXPECT_EQ(O().m_Mode, MOscillatorMode::Harmonics);
  EXPECT_EQ(changes.n, 0) << "queued, not at once";
  // The load only puts its change notification in the queue; this call delivers it, once for the
  // whole preset and not once per setting.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(changes.n, 1);
}

TEST_F(Advanced, TheMainEditorOpensHidesAndShowsTheSameAdvancedWindowAndMakesTheStepWindow) {
  m_Editor->OnAdvancedSettings(m_Click);
  MControl* window = m_Editor->GetWindow(MOscillatorEditor::kAdvancedWindow);
  ASSERT_NE(dynamic_cast<MOscillatorEditorAdvanced*>(window), nullptr);
  EXPECT_TRUE(window->IsVisibleButMayBeEmpty());
  m_Editor->OnAdvancedSettings(m_Click);
  // The second click hides the window without deleting it, which is why the pointer can still be
  // compared and used after the next click.
  EXPECT_EQ(m_Editor->GetWindow(MOscillatorEditor::kAdvancedWindow), window);
  EXPECT_FALSE(window->IsVisibleButMayBeEmpty());
  m_Editor->OnAdvancedSettings(m_Click);
  EXPECT_EQ(m_Editor->GetWindow(MOscillatorEditor::kAdvancedWindow), window) << "the same window again";
  EXPECT_TRUE(window->IsVisibleButMayBeEmpty());

  m_Editor->OnEditStep(m_Click);
  auto* steps = dynamic_cast<MOscillatorStepSequencerEditor*>(m_Editor->GetWindow(MOscillatorEditor::kStepWindow));
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(Utf8(steps->GetID()), "SignalGenerator_StepSequencer");
  // The step window works on the oscillator's own fields: the number of steps from m_Normal, their
  // values from the edited settings.
  EXPECT_EQ(steps->m_Count, &O().m_Normal.m_StepItemCount);
  EXPECT_EQ(steps->m_Values, &O().m_EditedNormal.m_Steps);
  EXPECT_EQ(steps->m_Oscillator, &O());
  // Unlike the advanced window, the step window does not survive its second click. The pointer
  // steps is dangling from here on and must not be used.
  m_Editor->OnEditStep(m_Click);
  EXPECT_EQ(m_Editor->GetWindow(MOscillatorEditor::kStepWindow), nullptr) << "closed and deleted";
}

}  // namespace
