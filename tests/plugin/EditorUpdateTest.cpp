// The engine's editor side: the timer step while the editor is displayed (LFO displays,
// analysers and tuners), their set-up, the replacement log and the load log shown in
// their windows, and the gain control of a plug-in without inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "gui/dialogs/MShowDetails.h"
#include "gui/meters/MTuner.h"
#include "io/MBuffer.h"
#include "modulation/MLFO.h"
#include "plugin/MAudioPluginProcessing.h"
#include "plugin/MCustomPluginData.h"
#include "plugin/MPluginWindow.h"

namespace {
using namespace road_test;

// Shared by all the tests because the hook is a plain function without a context; SetUp empties it
// before each test.
std::vector<MModalText> g_Shown;
void Record(const MModalText& shown) { g_Shown.push_back(shown); }

// The string is built up to the first zero byte, so the buffer must end in one. The local buffer
// keeps the bytes alive until they are copied.
std::string Text(const MStringT<60>& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// A pass-through plug-in with one LFO that counts the editor calls, behind a host at
// 48 kHz, with the modal windows recorded.
struct Editor : PassThrough {
  Editor() { m_Features.m_LFOCount = 1; }
  // Only counts, so a test can tell from m_Initialised whether the update reached the editor's
  // initialisation.
  void InitializeEditor() override { ++m_Initialised; }
  int m_Initialised = 0;
};

struct EditorSide : ::testing::Test {
  // The previous hook is kept for TearDown. Rate and channels are given to the host before Setup,
  // which brings them into effect.
  void SetUp() override {
    g_Shown.clear();
    previous = MSetModalTextHook(Record);
    host.SetPlugin(*plugin, "VST3");
    host.SetSampleRate(48000);
    host.SetChannels(2, 2);
    host.Setup(false);
  }
  void TearDown() override { MSetModalTextHook(previous); }
  // Opens the editor: the control it is shown in, displayed.
  void Open() {
    // Both parts are needed: a control without the displayed flag does not count as an open
    // editor, nor does the flag without a control or window.
    plugin->m_EditorControl = &control;
    plugin->m_SharedWindow->m_WindowDisplayed = 1;
  }
  MModalTextHook previous = nullptr;
  // Declared before the host and so destroyed after it: the plug-in the host owns can hold a
  // pointer to this control until its end.
  MControl control;
  Host host;
  Editor* plugin = new Editor();  // owned by the host face
};

TEST_F(EditorSide, TimerRunsTheUpdateOnlyWhileTheEditorIsDisplayed) {
  Editor& p = *plugin;
  MControl parent;
  MAudioPlugin::MPluginWindow window(parent, "Window", p);
  struct Case {
    MAudioPlugin::MPluginWindow* pluginWindow;
    MControl* editorControl;
    uint8_t displayed;
    bool runs;
  };
  // Either a plug-in window or an editor control is enough, but only together with the displayed
  // flag. The first row has the flag alone and must not run.
  const Case cases[] = {
      {nullptr, nullptr, 1, false}, {nullptr, &control, 0, false}, {&window, nullptr, 0, false},
      {nullptr, &control, 1, true}, {&window, nullptr, 1, true},   {&window, &control, 1, true},
  };
  for (const Case& c : cases) {
    p.m_PluginWindow = c.pluginWindow;
    p.m_EditorControl = c.editorControl;
    p.m_SharedWindow->m_WindowDisplayed = c.displayed;
    p.m_Initialised = 0;
    // The request is raised anew for each case. An update that runs answers it with one
    // InitializeEditor call, which is what the counter shows.
    p.m_EditorRequests = MAudioPlugin::kEditorReinitialise;
    p.OnTimer();
    EXPECT_EQ(p.m_Initialised, c.runs ? 1 : 0) << (c.pluginWindow != nullptr) << (c.editorControl != nullptr) << int(c.displayed);
  }
  // The window is local to this test while the plug-in lives on until the fixture is destroyed, so
  // the pointers must not stay behind.
  p.m_PluginWindow = nullptr;
  p.m_EditorControl = nullptr;
}

TEST_F(EditorSide, InitialisingTheEditorDetectsItsMinimalSizeFirst) {
  // The minimal size the editor's own initialisation finds.
  struct Probe : MControl {
    // Takes the size before the base class runs, so it shows what was known when the
    // initialisation began.
    void InitializeControl() override {
      seen = m_MinimalSize;
      MControl::InitializeControl();
    }
    // The value -1 tells an initialisation that never ran from one that ran with a size of 0.
    MVector2DT<int> seen{-1, -1};
  } editor;
  Editor& p = *plugin;
  editor.m_MinimalClientSize = MVector2DT<int>(120, 80);
  p.m_EditorControl = &editor;
  p.InitializeEditorAndDetectMinimalSize();
  EXPECT_EQ(editor.m_MinimalSize, MVector2DT<int>(0, 0)) << "no editor shown: nothing to size";
  EXPECT_EQ(editor.seen, MVector2DT<int>(-1, -1));
  p.m_SharedWindow->m_WindowDisplayed = 1;
  p.InitializeEditorAndDetectMinimalSize();
  // The client size is a lower bound: the detected size may be larger than 120 by 80, but not
  // smaller.
  EXPECT_GE(editor.m_MinimalSize.x, 120);
  EXPECT_GE(editor.m_MinimalSize.y, 80);
  EXPECT_EQ(editor.seen, editor.m_MinimalSize) << "the initialisation already lays out with it";
  p.m_EditorControl = nullptr;
}

TEST_F(EditorSide, UpdateTakesTheLFOPositionIntoItsDisplay) {
  Editor& p = *plugin;
  ASSERT_EQ(p.m_LFOs.GetCount(), 1);
  MAudioPlugin::MLFO& lfo = *p.m_LFOs[0];
  // The display takes only the position within a cycle, so 2.25 cycles must appear as 0.25.
  lfo.m_CyclePhase = 2.25;
  lfo.Process(nullptr, 0, 2);  // a step of no length publishes without advancing
  p.ProcessUpdate();
  EXPECT_EQ(lfo.m_DisplayPosition, -1) << "no editor: nothing to display";
  Open();
  p.ProcessUpdate();
  EXPECT_DOUBLE_EQ(lfo.m_DisplayPosition, 0.25);
  EXPECT_DOUBLE_EQ(lfo.m_DisplayValue, lfo.m_LastValue);
  EXPECT_EQ(lfo.m_DisplayUpdates, 1);
  // The timer leads to the same update, but the published position is still 0.25, so the count
  // stays at 1.
  p.OnTimer();
  EXPECT_EQ(lfo.m_DisplayUpdates, 1) << "an unchanged position is no update";
  // Not set up (no rate): the display waits.
  lfo.m_CyclePhase = 0.5;
  lfo.Process(nullptr, 0, 2);
  const double rate = p.m_SampleRate;
  // A rate of zero stands for a plug-in that is not set up. The new position 0.5 is published
  // meanwhile, and must still be there for the display once the rate is back.
  p.m_SampleRate = 0;
  p.ProcessUpdate();
  EXPECT_DOUBLE_EQ(lfo.m_DisplayPosition, 0.25);
  p.m_SampleRate = rate;
  p.ProcessUpdate();
  EXPECT_DOUBLE_EQ(lfo.m_DisplayPosition, 0.5);
  p.m_EditorControl = nullptr;
}

TEST_F(EditorSide, SetUpBringsAnalysersAndTunersToTheInternalRate) {
  Editor& p = *plugin;
  MAudioPlugin::MCustomPluginData& data = p.GetOrCreateCustomData();
  data.m_Analyzers[3] = std::make_unique<MSpectralAnalyzerAdvanced>();
  data.m_Tuners[3] = std::make_unique<MPolyTunerViewWithProcessors>();
  data.m_Tuners[15] = std::make_unique<MPolyTunerViewWithProcessors>();
  // Changed before any set-up, so the frequency checked at the end can only be right if the set-up
  // derives it from the note. Note 33 lies three octaves below note 69 at 440 Hz: 440 / 8 = 55 Hz.
  data.m_Tuners[15]->m_PolyTuner.Settings().Notes[1] = 33;
  // With the host at 48000 Hz and a factor of 2, the internal rate is 96000 Hz.
  p.SetOversamplingFactor(2);
  host.Setup(false);
  EXPECT_EQ(data.m_Tuners[3]->m_Tuner.GetSampleRate(), 0) << "analysers not requested: left alone";
  EXPECT_EQ(data.m_Analyzers[3]->m_SettingsLock, nullptr);
  // The argument 1 forces the set-up although m_AnalyzersRequested is still false.
  p.InitializeCustomAnalyzers(1);
  EXPECT_EQ(data.m_Tuners[3]->m_Tuner.GetSampleRate(), 96000) << "forced";
  data.m_AnalyzersRequested = true;
  // Back to a factor of 1, so the tuners have to follow from 96000 down to 48000 Hz and cannot
  // pass with the rate they already had.
  p.SetOversamplingFactor(1);
  host.Setup(false);
  // The analyser is given the plug-in's own processing lock, not a separate one.
  EXPECT_EQ(data.m_Analyzers[3]->m_SettingsLock, &p.GetProcessingLock());
  for (int slot : {3, 15}) {
    EXPECT_EQ(data.m_Tuners[slot]->m_Tuner.GetSampleRate(), 48000) << slot;
    EXPECT_EQ(data.m_Tuners[slot]->m_PolyTuner.GetSampleRate(), 48000) << slot;
  }
  EXPECT_EQ(data.m_Tuners[15]->m_PolyTuner.m_TargetFrequency[1], 55.0)
      << "the string frequencies come from the notes";
}

TEST_F(EditorSide, TunersHearTheirFeedbackBusAndRepaintWhileDisplayed) {
  Editor& p = *plugin;
  // Must come first: m_Feedback is dereferenced on the next line.
  p.InitFeedback();
  MPluginFeedbackState& feedback = *p.m_SharedProcessing->m_Feedback;
  std::vector<float> left(48000), right(48000, 0.0f);
  // Only the left channel carries the 220 Hz tone and the right one is silent, so a pitch near 220
  // shows which channel the tuner hears.
  for (int i = 0; i < 48000; ++i) left[i] = float(0.5 * std::sin(2 * M_PI * 220.0 * i / 48000));
  // The bus gets raw pointers into the vectors, which therefore must keep their storage until the
  // audio has been processed.
  feedback.m_Buses[2].m_Channels.Add({left.data(), 0});
  feedback.m_Buses[2].m_Channels.Add({right.data(), 0});
  MAudioPlugin::MCustomPluginData& data = p.GetOrCreateCustomData();
  data.m_Tuners[2] = std::make_unique<MPolyTunerViewWithProcessors>();
  data.m_AnalyzersRequested = true;
  host.Setup(false);
  // One second of samples is waiting. Both counters start above zero so that their reset by the
  // processing can be seen.
  feedback.m_Buses[2].m_Pending = 48000;
  feedback.m_Buses[2].m_Second = 7;
  std::vector<float> in(64, 0.1f), out0(64), out1(64);
  float* ins[] = {in.data(), in.data()};
  float* outs[] = {out0.data(), out1.data()};
  // The block itself is only 64 samples long; the tuner's signal comes from the 48000 pending
  // samples of the bus, not from this input.
  host.ProcessAudio(ins, outs, 64);
  MPolyTunerViewWithProcessors& tuner = *data.m_Tuners[2];
  EXPECT_NEAR(tuner.m_Tuner.m_Pitch, 220.0, 1.0) << "the bus's first channel";
  EXPECT_EQ(feedback.m_Buses[2].m_Pending, 0);
  EXPECT_EQ(feedback.m_Buses[2].m_Second, 0);

  // Repaints are counted from here, since the set-up and processing above may have caused some
  // already.
  const int before = tuner.GetInvalidateCount();
  p.ProcessUpdate();
  EXPECT_EQ(tuner.GetInvalidateCount(), before) << "no editor";
  Open();
  p.ProcessUpdate();
  EXPECT_EQ(tuner.GetInvalidateCount(), before + 1);
  data.m_AnalyzersRequested = false;
  p.ProcessUpdate();
  EXPECT_EQ(tuner.GetInvalidateCount(), before + 1) << "not requested";
  p.m_EditorControl = nullptr;
}

TEST_F(EditorSide, ReplacementLogIsShownOverTheDisplayedEditorAndEmptied) {
  Editor& p = *plugin;
  MStringT<60>& log = p.m_SharedProcessing->m_ReplacementLog;
  log = MStringT<60>("Old replaced by New\n");
  // The log is emptied on every call, shown or not, which is why it is filled again before each of
  // the next steps.
  p.DisplayMappingChanges(1, nullptr);
  EXPECT_TRUE(g_Shown.empty()) << "no editor: nothing shown";
  EXPECT_TRUE(log.IsEmpty());

  Open();
  log = MStringT<60>("Old replaced by New\n");
  p.DisplayMappingChanges(0, nullptr);
  EXPECT_TRUE(g_Shown.empty()) << "not asked to show";
  EXPECT_TRUE(log.IsEmpty());

  log = MStringT<60>("Old replaced by New\n");
  MStringT<60> extra("From the preset:\n");
  // The extra text goes in front of the log, and both appear as one read-only text over the
  // editor's control.
  p.DisplayMappingChanges(1, &extra);
  ASSERT_EQ(g_Shown.size(), 1u);
  EXPECT_EQ(g_Shown[0].m_Kind, MModalText::kTextReadOnly);
  EXPECT_EQ(g_Shown[0].m_Parent, &control);
  EXPECT_EQ(Text(g_Shown[0].m_Title), "Parameter replacement log");
  EXPECT_EQ(Text(g_Shown[0].m_Text), "From the preset:\nOld replaced by New\n");
  EXPECT_TRUE(log.IsEmpty());

  p.DisplayMappingChanges(1, nullptr);
  EXPECT_EQ(g_Shown.size(), 1u) << "an empty log shows nothing";
  p.m_EditorControl = nullptr;
}

TEST_F(EditorSide, LoadLogOpensTheDetailsWindow) {
  Editor& p = *plugin;
  MControl parent;
  MAudioPlugin::MPluginWindow window(parent, "Window", p);
  struct Case {
    MAudioPlugin::MPluginWindow* pluginWindow;
    MControl* editorControl;
    MControl* parent;  // null: one of the plug-in's own
  };
  // The parent is chosen in order: the plug-in window, then the editor control, then a control of
  // the plug-in's own. For the last one the test can only check that there is one.
  for (const Case& c : {Case{&window, &control, &window}, Case{nullptr, &control, &control}, Case{nullptr, nullptr, nullptr}}) {
    g_Shown.clear();
    p.m_PluginWindow = c.pluginWindow;
    p.m_EditorControl = c.editorControl;
    // Added in each pass, because showing the log empties the list.
    p.m_MissingResources.Add(MStringT<60>("a.wav"));
    p.m_MissingResources.Add(MStringT<60>("b.wav"));
    p.DisplayStorageLog();
    ASSERT_EQ(g_Shown.size(), 1u);
    const MModalText& shown = g_Shown[0];
    EXPECT_EQ(shown.m_Kind, MModalText::kDetails);
    if (c.parent) EXPECT_EQ(shown.m_Parent, c.parent);
    else EXPECT_NE(shown.m_Parent, nullptr);
    EXPECT_EQ(Text(shown.m_Title), "Errors");
    const std::string text = Text(shown.m_Text);
    // Only the first 31 characters and the last 13 are compared: the start of the message, and the
    // blank line followed by the two names.
    EXPECT_EQ(text.substr(0, 31), "Could not find following resour");
    EXPECT_EQ(text.substr(text.size() - 13), "\n\na.wav\nb.wav");
    EXPECT_EQ(shown.m_Details, 1);
    EXPECT_EQ(Text(shown.m_Item.GetText()), "Find");
    EXPECT_EQ(shown.m_Item.GetIcon(), 121);
    EXPECT_TRUE(shown.m_Extra.GetText().IsEmpty());
    EXPECT_EQ(p.m_MissingResources.GetCount(), 0);
  }
  // The problems a load met go to the same window under their own title.
  g_Shown.clear();
  // Starts from an empty text, so that the window shows just the one message added next.
  p.m_SharedProcessing->m_LoadErrorText = MStringT<60>();
  p.AddLoadErrorMessage(MStringT<60>("Module X is unknown."), MStringT<60>("Load"));
  p.DisplayStorageLog();
  ASSERT_EQ(g_Shown.size(), 1u);
  EXPECT_EQ(Text(g_Shown[0].m_Title), "Load");
  EXPECT_EQ(Text(g_Shown[0].m_Text), "Module X is unknown.");
  p.m_PluginWindow = nullptr;
  p.m_EditorControl = nullptr;
}

// Writes a 1 kHz sine of amplitude 0.5 with no input to follow.
struct Generator : PassThrough {
  // Without an input bus the gain control has no input level to follow.
  Generator() { m_InputBusCount = 0; }
  void ProcessBasicPlugin(float**, float** outputs, int n) override {
    for (int c = 0; c < m_MainChannels; ++c)
      for (int i = 0; i < n; ++i) outputs[c][i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * (m_Time + i) / 48000));
    // Time runs on across blocks, so the sine has no jump at a block border. One period is 48
    // samples, which does not divide a block of 512.
    m_Time += n;
  }
  long m_Time = 0;
};

TEST(EditorSideGain, WithoutInputsTheGainControlHoldsAFixedLoudness) {
  // The pass without gain control is the baseline: it shows that the generator's level comes
  // through unchanged.
  for (bool agc : {false, true}) {
    Host host;
    Generator* g = new Generator();
    host.SetPlugin(*g, "VST3");
    host.SetSampleRate(48000);
    host.SetChannels(0, 2);
    // The switches are set before Setup, and m_AGCInEffect then confirms that the choice was taken
    // over.
    g->m_Switches.m_AGC = agc;
    g->m_Switches.m_SleepOnSilence = 0;
    host.Setup(false);
    ASSERT_EQ(g->m_InputBusCount, 0);
    ASSERT_EQ(g->m_AGCInEffect, agc);
    std::vector<float> out0(512), out1(512);
    float* outs[] = {out0.data(), out1.data()};
    double sum = 0;
    int counted = 0;
    // Four seconds; the level of the last one.
    for (int block = 0; block < 375; ++block) {
      host.ProcessAudio(nullptr, outs, 512);
      if (block < 282) continue;
      for (float x : out0) sum += double(x) * x;
      counted += 512;
    }
    const double rms = std::sqrt(sum / counted);
    if (!agc) {
      // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
      EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.01);
      continue;
    }
    // With no input to measure, the reference is a fixed 0.05. Bringing 0.354 down to it takes a
    // gain of about 0.14.
    EXPECT_EQ(g->m_Processing->m_AGC.GetReferenceLevel(), 0.05);
    EXPECT_EQ(g->m_Processing->m_AGC.GetReferenceScale(), 1.0);
    // The reference is a weighted loudness; a 1 kHz tone sits close to it.
    EXPECT_GT(rms, 0.035);
    EXPECT_LT(rms, 0.07);
  }
}

}  // namespace
