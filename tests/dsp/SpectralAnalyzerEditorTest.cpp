// The advanced analyser's links to graph editors: attaching, axes, graph visibility, the
// look and legend rows handed to the graphs, the stored zoom, the sonogram's queue and the
// shared peak maximum.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawerToMBitmap.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"

namespace {
using Analyzer = MSpectralAnalyzerAdvanced;
using Kind = MSpectralAnalyzerBlockProcessorType;

// A small analyser ready to analyse: 256-point FFT at 48 kHz.
void Prepare(Analyzer& analyzer) {
  // The size is an exponent, 2^8 = 256. The forced Initialize below also takes up switches such as
  // m_ProcessorEnabled and m_SonogramEnabled, so tests write them before calling Prepare or force
  // another Initialize afterwards.
  analyzer.m_FFTSizePow = 8;
  analyzer.Initialize(48000, 1);
}

// The same two arrays serve as all three channel arguments of Process, so the tone arrives
// whichever source is selected. The phase restarts at 0 with each call.
void FeedSine(Analyzer& analyzer, int samples, double frequency = 1000) {
  std::vector<float> left(static_cast<size_t>(samples)), right(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) left[i] = right[i] = float(0.5 * std::sin(2 * M_PI * frequency * i / 48000));
  float* channels[2] = {left.data(), right.data()};
  analyzer.Process(channels, channels, channels, samples, 2);
}

// The first index is the kind of analysis, the second the state; state 1 has a curve to show only
// when there are two signals.
bool Visible(Analyzer& analyzer, int kind, int state) { return analyzer.m_Graphs[kind][state].IsVisible(); }
}  // namespace

TEST(SpectralAnalyzerEditor, AttachingAddsTheGraphsAndSetsTheAxes) {
  Analyzer analyzer;  // constructor's capability flags: log frequency, gain axis, note names
  MGraphEditor editor;
  const int invalidated = editor.GetInvalidateCount();
  analyzer.ConfigureGraphEditor(&editor);
  analyzer.ConfigureGraphEditor(&editor);  // once only
  // One comparison graph, 4 kinds times 2 states and the sonogram make 10. The curve of a kind and
  // state sits at 1 + 2 * kind + state, so [3][1] is at 8. A repeated attach must not add them
  // again.
  ASSERT_EQ(editor.GetGraphCount(), 10);
  EXPECT_EQ(editor.GetGraph(0), &analyzer.m_ComparisonGraph);
  EXPECT_EQ(editor.GetGraph(1), &analyzer.m_Graphs[0][0]);
  EXPECT_EQ(editor.GetGraph(2), &analyzer.m_Graphs[0][1]);
  EXPECT_EQ(editor.GetGraph(8), &analyzer.m_Graphs[3][1]);
  EXPECT_EQ(editor.GetGraph(9), &analyzer.m_Sonogram);
  EXPECT_EQ(analyzer.GetGraphEditorCount(), 1);

  // The axis is in log10 of the frequency, so it runs from 1.301 to 4.301, three decades.
  EXPECT_DOUBLE_EQ(editor.m_XMin, std::log10(20.0));
  EXPECT_DOUBLE_EQ(editor.m_XMax, std::log10(20000.0));
  EXPECT_EQ(editor.GetXUnitCallback(), &MGraphEditor::LogFrequencyUnitNameCallback);
  EXPECT_EQ(editor.m_XRenderer, &analyzer.m_FrequencyAxis);
  EXPECT_EQ(editor.GetPositionCallback(), &MGraphEditor::LogFrequencyWithNotePositionNameCallback);
  // Masked before the comparison, so each of these three bits must be set while the other options
  // may be anything.
  EXPECT_EQ(editor.m_Options & 0x1C000u, 0x1C000u);
  EXPECT_EQ(editor.GetYUnitCallback(), &MGraphEditor::GainUnitNameCallback);
  EXPECT_EQ(editor.m_Options & MGraphEditor::kLabelsY2, 0u);  // no second gain axis asked for
  // The dB range follows "ResolutiondB" on the selected axis, with the shared level axis.
  EXPECT_DOUBLE_EQ(editor.m_YMin, -60);
  EXPECT_DOUBLE_EQ(editor.m_YMax, 0);
  EXPECT_EQ(editor.m_YRenderer, &analyzer.m_LevelAxis);
  EXPECT_DOUBLE_EQ(analyzer.m_LevelAxis.m_Minimum, -60);
  EXPECT_TRUE(MStringT<60>::CompareStringsCS(analyzer.m_LevelAxis.m_Unit, 0, MStringT<60>("dB"), 0, 10) == 0);
  EXPECT_DOUBLE_EQ(analyzer.m_DisplayFloor, -60);
  EXPECT_GT(editor.GetInvalidateCount(), invalidated);
  // The zoom window is the analyser's stored one.
  editor.m_MinX.Set(0.3);
  EXPECT_DOUBLE_EQ(analyzer.m_ZoomState.MinX, 0.3);

  // A second editor shows the same graphs; detaching one leaves the other intact.
  MGraphEditor second;
  analyzer.ConfigureGraphEditor(&second);
  EXPECT_EQ(second.GetGraphCount(), 10);
  EXPECT_EQ(analyzer.GetGraphEditorCount(), 2);
  // The editors hold pointers to graphs that are members of the analyser. Detaching therefore
  // empties one editor's list and leaves the graphs themselves alone for the other.
  analyzer.RemoveGraphEditor(&editor);
  EXPECT_EQ(editor.GetGraphCount(), 0);
  EXPECT_EQ(second.GetGraphCount(), 10);
  analyzer.RemoveGraphEditor(&second);
  EXPECT_EQ(second.GetGraphCount(), 0);
  EXPECT_EQ(analyzer.GetGraphEditorCount(), 0);
}

TEST(SpectralAnalyzerEditor, CapabilityFlagsChooseTheAxes) {
  Analyzer analyzer;
  // Assigned rather than added, so the constructor's flags are gone: the frequency axis falls back
  // to a plain 0 to 1 in percent, and gain moves to the second vertical axis.
  analyzer.m_Capabilities = Analyzer::CapabilityGainAxis2;
  MGraphEditor editor;
  analyzer.ConfigureGraphEditor(&editor);
  EXPECT_EQ(editor.GetXUnitCallback(), &MGraphEditor::PercentsUnitNameCallback);
  EXPECT_EQ(editor.GetPositionCallback(), &MGraphEditor::DefaultPositionNameCallback);
  EXPECT_EQ(editor.GetYUnitCallback(), &MGraphEditor::PercentsUnitNameCallback);
  EXPECT_EQ(editor.GetY2UnitCallback(), &MGraphEditor::GainUnitNameCallback);
  EXPECT_NE(editor.m_Options & MGraphEditor::kLabelsY2, 0u);
  EXPECT_DOUBLE_EQ(editor.m_Y2Min, -60);
  // The decibel axis renderer belongs to a first axis that shows gain, and here that axis shows
  // percent.
  EXPECT_EQ(editor.m_YRenderer, nullptr);
  EXPECT_DOUBLE_EQ(editor.m_XMax, 1);
}

TEST(SpectralAnalyzerEditor, FeedingWaitsForAnEditorAndStopsWhenFrozen) {
  Analyzer analyzer;
  Prepare(analyzer);
  auto fed = [&] {
    // Clears what an earlier call left behind; otherwise the old spectrum would make a call that
    // analysed nothing look fed.
    analyzer.ResetState(analyzer.GetState(0));
    FeedSine(analyzer, 1024);
    MSpectralAnalyzer::Spectrum out;
    analyzer.GetState(0).GetProcessor(0, Kind::Average)->Get(out);
    // With 256 points at 48 kHz the bins are 187.5 Hz apart, so the 1000 Hz tone lies at 5.33,
    // next to bin 5. A value still at kEmptyValue means no block was analysed.
    return out[5] > MSpectralAnalyzer::kEmptyValue;
  };
  EXPECT_FALSE(fed());
  MGraphEditor editor;
  analyzer.ConfigureGraphEditor(&editor);
  EXPECT_TRUE(fed());
  // Freezing needs no Initialize: the very next feed already has to be ignored.
  analyzer.m_Freeze = 1;
  EXPECT_FALSE(fed());
  analyzer.m_Freeze = 0;
  analyzer.RemoveGraphEditor(&editor);
  EXPECT_FALSE(fed());
}

TEST(SpectralAnalyzerEditor, GraphVisibilityFollowsEnablesSourceAndChannelMode) {
  // kind0 and kind2 hold the expected visibility for states 0 and 1. State 1 appears for left and
  // right or for source 3, which pairs input with output; source 0 stays a single signal even with
  // the side-chain capability.
  struct Case {
    const char* name;
    uint8_t capabilities;
    int source;
    int channelMode;
    char enabled;
    bool kind0[2], kind2[2];
  } cases[] = {
      {"single signal", 0, 1, MSpectralAnalyzerChannelMode::Mix, 1, {true, false}, {true, false}},
      {"left and right", 0, 1, MSpectralAnalyzerChannelMode::LeftAndRight, 1, {true, true}, {true, true}},
      {"input and output", Analyzer::CapabilityInput | Analyzer::CapabilitySideChain, 3,
       MSpectralAnalyzerChannelMode::Mix, 1, {true, true}, {true, true}},
      {"output of a pair table", Analyzer::CapabilitySideChain, 0, MSpectralAnalyzerChannelMode::Mix, 1,
       {true, false}, {true, false}},
      {"disabled", 0, 1, MSpectralAnalyzerChannelMode::LeftAndRight, 0, {false, false}, {false, false}},
  };
  for (const Case& c : cases) {
    Analyzer analyzer;
    analyzer.m_Capabilities = c.capabilities;
    analyzer.m_Source = c.source;
    analyzer.m_ChannelMode = c.channelMode;
    analyzer.m_Enabled = c.enabled;
    // Kind 0 is on by default and kind 2 is added here, while kind 1 stays off and must be hidden
    // in each case, whatever the signals are.
    analyzer.m_ProcessorEnabled[2] = 1;
    Prepare(analyzer);
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(Visible(analyzer, 0, s), c.kind0[s]) << c.name << " state " << s;
      EXPECT_EQ(Visible(analyzer, 2, s), c.kind2[s]) << c.name << " state " << s;
      EXPECT_FALSE(Visible(analyzer, 1, s)) << c.name;
    }
  }
}

TEST(SpectralAnalyzerEditor, SonogramAndComparisonVisibility) {
  Analyzer analyzer;
  Prepare(analyzer);
  EXPECT_FALSE(analyzer.m_Sonogram.IsVisible());
  EXPECT_FALSE(analyzer.m_ComparisonGraph.IsVisible());
  analyzer.m_SonogramEnabled = 1;
  analyzer.m_ComparisonEnable = 1;
  analyzer.Initialize(48000, 0);  // without force only the comparison follows
  EXPECT_TRUE(analyzer.m_ComparisonGraph.IsVisible());
  EXPECT_FALSE(analyzer.m_Sonogram.IsVisible());
  analyzer.Initialize(48000, 1);
  EXPECT_TRUE(analyzer.m_Sonogram.IsVisible());
  // The sonogram needs the running average even while its group is off.
  analyzer.m_ProcessorEnabled[0] = 0;
  analyzer.m_ProcessorEnabled[3] = 1;
  analyzer.Initialize(48000, 1);
  // Analysis and drawing are decided separately: the processor of kind 0 exists to supply the
  // sonogram, yet its own curve stays hidden.
  EXPECT_TRUE(analyzer.GetState(0).HasProcessor(0, Kind::Average));
  EXPECT_FALSE(Visible(analyzer, 0, 0));
}

TEST(SpectralAnalyzerEditor, GraphsTakeTheLookColoursAndLegendRows) {
  Analyzer analyzer;
  analyzer.m_ProcessorEnabled[2] = 1;
  analyzer.m_Appearances[0].peaks = 1;
  analyzer.m_Appearances[2].showColorValues = 1;
  analyzer.m_Appearances[2].lineWidth = 3;
  analyzer.m_Appearances[2].colors[1] = 0x00FFFFFF;  // transparent: the style colour
  analyzer.m_Alpha = 0.5f;
  analyzer.m_SonogramAlpha = 0.5f;
  analyzer.m_RainbowEnabled = 1;
  Prepare(analyzer);
  auto& k0 = analyzer.m_Graphs[0];
  auto& k2 = analyzer.m_Graphs[2];
  // One signal: the state-0 curve takes "Color1".
  EXPECT_EQ(k0[0].m_Color.GetWord(), 0xFF7F3400u);
  // The top byte of the colour word is its alpha, so 0x00FFFFFF arrives with alpha 0, which stands
  // for "use the style colour".
  EXPECT_EQ(k2[0].m_Color.a, 0);
  EXPECT_EQ(k2[0].m_LineWidth, 3);
  EXPECT_FLOAT_EQ(k2[1].m_Alpha, 0.5f);
  EXPECT_EQ(k2[1].m_RainbowOn, 1);
  // The two opacities multiply: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(analyzer.m_Sonogram.m_Alpha, 0.25f);
  // m_Peaks is a pointer to the switch. Curves that must not mark peaks still need a valid target
  // that reads 0, since it is dereferenced here.
  EXPECT_EQ(*k0[0].m_Peaks, 1);
  EXPECT_EQ(*k0[1].m_Peaks, 0);  // never on the state-1 curve
  EXPECT_EQ(k0[0].m_LegendIndex, 0);
  // Hidden curves take no row: kind 1 is off and state 1 has no signal, so kind 2 follows directly
  // at row 1.
  EXPECT_EQ(k2[0].m_LegendIndex, 1);

  // Two signals: "Color0" for state 0, "Color1" for state 1; legend rows pair by pair,
  // then the comparison.
  analyzer.m_ChannelMode = MSpectralAnalyzerChannelMode::LeftAndRight;
  analyzer.m_ComparisonEnable = 1;
  analyzer.m_ComparisonAppearance.showColorValues = 1;
  analyzer.Initialize(48000, 1);
  EXPECT_EQ(k0[0].m_Color.GetWord(), 0xFF250F00u);
  EXPECT_EQ(k0[1].m_Color.GetWord(), 0xFF7F3400u);
  // Only colors[1] of this kind was made transparent, so state 0 keeps its own default colour.
  EXPECT_EQ(k2[0].m_Color.GetWord(), 0xFF000028u);
  EXPECT_EQ(k0[0].m_LegendIndex, 0);
  EXPECT_EQ(k0[1].m_LegendIndex, 1);
  EXPECT_EQ(k2[0].m_LegendIndex, 2);
  EXPECT_EQ(k2[1].m_LegendIndex, 3);
  // Two visible kinds times two states fill rows 0 to 3, which leaves row 4 for the comparison.
  EXPECT_EQ(analyzer.m_ComparisonGraph.m_LegendIndex, 4);
  EXPECT_EQ(analyzer.m_ComparisonGraph.m_Color.GetWord(), 0xFF0000BFu);
  EXPECT_EQ(*analyzer.m_ComparisonGraph.m_Peaks, 0);
}

TEST(SpectralAnalyzerEditor, EditorsFollowTheDisplaySettings) {
  Analyzer analyzer;
  MGraphEditor editor;
  analyzer.ConfigureGraphEditor(&editor);
  const int labelled = analyzer.m_LevelAxis.m_InitializeCount;
  analyzer.m_AxisColor = 0xFF0000FF;
  analyzer.m_GridColor = 0x80FFFFFF;
  const int invalidated = editor.GetInvalidateCount();
  analyzer.UpdateGraphEditorSettings();
  EXPECT_EQ(analyzer.m_LevelAxis.m_InitializeCount, labelled);  // same floor: labels kept
  // The lowest byte of the stored word becomes the first argument of MColor and the top byte the
  // last, as 0x80FFFFFF shows with its alpha of 0x80.
  EXPECT_EQ(editor.m_AxisColor, MColor(0xFF, 0, 0, 0xFF));
  EXPECT_EQ(editor.m_GridColor, MColor(0xFF, 0xFF, 0xFF, 0x80));
  // Exactly one repaint request for the whole update, although two colours changed.
  EXPECT_EQ(editor.GetInvalidateCount(), invalidated + 1);
  analyzer.m_ResolutiondB = -90;
  analyzer.UpdateGraphEditorSettings();
  EXPECT_EQ(analyzer.m_LevelAxis.m_InitializeCount, labelled + 1);
  EXPECT_DOUBLE_EQ(analyzer.m_LevelAxis.m_Minimum, -90);
  // One setting feeds three places, the labelled axis, the editor's range and the analyser's
  // floor; they have to move together or the labels would not fit the curves.
  EXPECT_DOUBLE_EQ(editor.m_YMin, -90);
  EXPECT_DOUBLE_EQ(analyzer.m_DisplayFloor, -90);
}

TEST(SpectralAnalyzerEditor, ZoomAndColoursAreStored) {
  Analyzer analyzer;
  MXmlItem fresh(MStringT<60>("Analyzer"));
  MXmlStore saveFresh(MXmlStore::kSave, &fresh);
  analyzer.Store(saveFresh);
  // A zoom still at its defaults is not written at all, so loading must cope with the item being
  // absent.
  EXPECT_FALSE(fresh.GetExistingSubItem(MStringT<60>("Zoom")));

  analyzer.m_ZoomState.MinX = 0.2;
  analyzer.m_ZoomState.LY = 1;
  analyzer.m_AxisColor = 0xFF0000FF;
  MXmlItem item(MStringT<60>("Analyzer"));
  MXmlStore save(MXmlStore::kSave, &item);
  analyzer.Store(save);
  ASSERT_TRUE(item.GetExistingSubItem(MStringT<60>("Zoom")));
  const MStringT<60> axis = item.GetAttribute(MStringAndHashT<24>("AxisColor"), MStringT<60>());
  // Colours are stored as hexadecimal text with the alpha first.
  EXPECT_EQ(MStringT<60>::CompareStringsCS(axis, 0, MStringT<60>("FF0000FF"), 0, 10), 0);

  Analyzer loaded;
  // The same Store method reads or writes depending on the mode of the MXmlStore: kSave writes, 0
  // loads.
  MXmlStore load(0, &item);
  loaded.Store(load);
  EXPECT_DOUBLE_EQ(loaded.m_ZoomState.MinX, 0.2);
  EXPECT_EQ(loaded.m_ZoomState.LY, 1);
  EXPECT_EQ(loaded.m_AxisColor, 0xFF0000FFu);
  Analyzer cleared;
  MXmlStore loadFresh(0, &fresh);
  // Moved off its default first, so the check below proves that a missing "Zoom" item resets the
  // window instead of leaving it as it was.
  cleared.m_ZoomState.MaxX = 0.5;
  cleared.Store(loadFresh);
  EXPECT_DOUBLE_EQ(cleared.m_ZoomState.MaxX, 1);
}

TEST(SpectralAnalyzerEditor, SonogramQueuesAtMost256ResultsOnceLaidOut) {
  Analyzer analyzer;
  analyzer.m_SonogramEnabled = 1;
  // No editor is attached in this test, and without one the analyser would ignore the samples.
  analyzer.m_EnableWhenHidden = 1;
  // No overlap: each 256 new samples give one result, so the counts below are simply the number of
  // blocks.
  analyzer.m_OverlapPow = 0;
  Prepare(analyzer);
  FeedSine(analyzer, 256 * 4);
  EXPECT_EQ(analyzer.m_Sonogram.GetPendingCount(), 0);  // no paint has laid it out yet
  // A paint lays the history out: 100 rows.
  MGraphEditor editor;
  // The bottom row is included, so 0 to 99 makes the 100 rows expected of the ring.
  editor.m_FieldLeft = 0, editor.m_FieldRight = 64, editor.m_FieldTop = 0, editor.m_FieldBottom = 99;
  MDrawerToMBitmap drawer;
  analyzer.m_Sonogram.Paint(editor, drawer);
  ASSERT_EQ(analyzer.m_Sonogram.m_RingLength, 100);
  FeedSine(analyzer, 256 * 3);
  EXPECT_EQ(analyzer.m_Sonogram.GetPendingCount(), 3);
  // Nothing paints in between to drain the queue: 3 + 300 results would be 303, and the limit
  // holds it at 256.
  FeedSine(analyzer, 256 * 300);
  EXPECT_EQ(analyzer.m_Sonogram.GetPendingCount(), 256);
  // Switching the sonogram off forgets the queue and the layout.
  analyzer.m_SonogramEnabled = 0;
  analyzer.Initialize(48000, 1);
  EXPECT_EQ(analyzer.m_Sonogram.GetPendingCount(), 0);
  EXPECT_EQ(analyzer.m_Sonogram.m_RingLength, 0);
}

TEST(SpectralAnalyzerEditor, PaintComputesTheSharedPeakAndGraphsNormaliseByIt) {
  Analyzer analyzer;
  analyzer.m_Slope = 0;
  analyzer.m_Smoothness = 0;
  // Writing m_Smoothness alone is not enough; this call passes it on to the smoother.
  analyzer.UpdateSmoothness();
  Prepare(analyzer);
  MGraphEditor editor;
  analyzer.ConfigureGraphEditor(&editor);
  // Fed after attaching, because samples that arrive before an editor is there are not analysed.
  FeedSine(analyzer, 4096);
  MOnNotifyParams params;
  params.m_Sender = &editor;
  // Runs the analyser's paint handler directly, without a window. It refreshes the visible curves
  // and leaves their common maximum in m_PeakMax.
  editor.m_OnPaint.ExecuteImmediately(params);
  auto& graph = analyzer.m_Graphs[0][0];
  const float peak = analyzer.m_PeakMax;
  EXPECT_GT(peak, 0.05f);
  EXPECT_FLOAT_EQ(peak, *std::max_element(graph.m_Curve.m_Values, graph.m_Curve.m_Values + 1024));
  // Divides the curve by the shared peak, so it has to come after the peak is computed. With a
  // single visible curve its own maximum becomes exactly 1.
  graph.ProcessBeforePainting();
  EXPECT_FLOAT_EQ(*std::max_element(graph.m_Curve.m_Values, graph.m_Curve.m_Values + 1024), 1.0f);

  analyzer.m_ProcessorEnabled[0] = 0;
  analyzer.m_ProcessorEnabled[1] = 1;
  analyzer.Initialize(48000, 1);  // the new kind is still empty
  // The peak covers enabled kinds only, so the strong result still held for kind 0 no longer
  // counts.
  EXPECT_LT(analyzer.ComputePeakMax(), 1e-6f);
}

// An additional graph joins every editor after the curves; before a paint it is refreshed
// only while active, and its maximum counts towards the shared peak only when it reports
// into it. With every curve and the comparison off the peak is otherwise 0.
TEST(SpectralAnalyzerEditor, AdditionalGraphsRaiseThePeakOnlyWhenActiveAndReporting) {
  // A stand-alone graph that ignores the FFT input, reports a constant maximum of 0.7 and counts
  // how often it is refreshed.
  struct Fixed : Analyzer::GraphBaseC {
    void ProcessInput(MFFTState1024&) override {}
    float ProcessSource() override {
      ++runs;
      return 0.7f;
    }
    int runs = 0;
  };
  Analyzer analyzer;
  analyzer.m_ProcessorEnabled[0] = 0;
  Prepare(analyzer);
  Fixed extra;
  analyzer.m_AdditionalGraphs.Add(&extra);
  MGraphEditor attached, plain;
  analyzer.ConfigureGraphEditor(&attached);
  // Fills an editor with the same graphs but does not register it, which is why the count below
  // stays at 1.
  analyzer.AddGraphEditorGraphs(plain);
  for (MGraphEditor* editor : {&attached, &plain}) {
    ASSERT_EQ(editor->GetGraphCount(), 11);
    EXPECT_EQ(editor->GetGraph(9), &analyzer.m_Sonogram);
    EXPECT_EQ(editor->GetGraph(10), &extra);
  }
  EXPECT_EQ(analyzer.GetGraphEditorCount(), 1) << "adding the graphs attaches nothing";

  struct Case {
    char active, reports;
    int runs;
    float peak;
  };
  for (const Case& c : {Case{1, 1, 1, 0.7f}, Case{1, 0, 1, 0.0f}, Case{0, 1, 0, 0.0f}, Case{0, 0, 0, 0.0f}}) {
    extra.m_Active = c.active;
    extra.m_ReportsPeak = c.reports;
    // Cleared for each case, so the count shows the refreshes of one ComputePeakMax call.
    extra.runs = 0;
    EXPECT_FLOAT_EQ(analyzer.ComputePeakMax(), c.peak) << int(c.active) << int(c.reports);
    EXPECT_EQ(extra.runs, c.runs) << int(c.active) << int(c.reports);
  }
  analyzer.RemoveGraphEditor(&attached);
}

TEST(SpectralAnalyzerEditor, DecayKeepsFallingPeaks) {
  Analyzer analyzer;
  analyzer.m_Slope = 0;
  analyzer.m_Smoothness = 0;
  analyzer.UpdateSmoothness();
  // Wired by hand rather than through Initialize: the graph needs its source, analyser, smoother
  // and decay pointers before ProcessSource can run.
  Analyzer::GraphStateConstantT<Analyzer::GraphFunctionBase> graph;
  MFFTState1024 source;
  for (float& v : source.m_Values) v = 1;
  graph.m_Source = &source;
  graph.m_Analyzer = &analyzer;
  graph.m_Smoother = &analyzer.m_Smoother;
  // Each call multiplies the held value by the square root of the decay, here 0.9, and keeps the
  // larger of that and the new input: 1, then 0.9, then 0.81.
  double decay = 0.81;
  graph.m_Decay = &decay;
  EXPECT_FLOAT_EQ(graph.ProcessSource(), 1.0f);
  for (float& v : source.m_Values) v = 0;
  EXPECT_FLOAT_EQ(graph.ProcessSource(), 0.9f);
  EXPECT_FLOAT_EQ(graph.ProcessSource(), 0.81f);
  // The graph reads the decay through its pointer on each call, so this takes effect at once; with
  // 0 nothing is held and the silent source shows.
  decay = 0;
  EXPECT_FLOAT_EQ(graph.ProcessSource(), 0.0f);
}

namespace {
// Reads its state's result after every block, on the feeding thread, as the sonogram does.
struct ReadingListener : MSpectralAnalyzer::Listener {
  // Must be set before the first block arrives, as BlockProcessed uses it unchecked.
  MSpectralAnalyzer* analyzer = nullptr;
  MFFTState1024 result;
  int blocks = 0;
  void BlockProcessed(MSpectralAnalyzer::State& state) override {
    analyzer->GetResults(state, result, Kind::MaximumInfinite, 0);
    ++blocks;
  }
};
}  // namespace

// Two threads call GetResults at the same time, each for its own state. Working memory shared
// between the states would let the noise of state 0 leak into the curve read from state 1.
TEST(SpectralAnalyzerEditor, ResultsOfOneStateStayIntactWhileTheOtherIsReadWhileFed) {
  Analyzer analyzer;
  analyzer.m_ProcessorEnabled[3] = 1;
  analyzer.m_EnableWhenHidden = 1;
  analyzer.m_OverlapPow = 0;
  Prepare(analyzer);
  // State 1 holds a fixed result: its curve read alone is the reference.
  std::vector<float> tone(4096);
  for (int i = 0; i < 4096; ++i) tone[i] = float(0.3 * std::sin(2 * M_PI * 3000.0 * i / 48000));
  float* one[1] = {tone.data()};
  // The last argument picks the state. State 1 is not fed again after this, so later reads must
  // equal the reference bit for bit.
  analyzer.ProcessChannels(one, 4096, 1, 1);
  MFFTState1024 reference;
  analyzer.GetResults(analyzer.GetState(1), reference, Kind::MaximumInfinite, 0);

  ReadingListener listener;
  listener.analyzer = &analyzer;
  // Registered before the feeder starts, so that no block goes uncounted.
  analyzer.GetState(0).RegisterListener(listener);
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    std::vector<float> noise(256);
    uint32_t seed = 1;
    for (int block = 0; block < 3000; ++block) {
      // A linear congruential generator that relies on 32-bit wrap-around. Dropping 8 bits leaves
      // 24, which a float holds exactly, and dividing by 2^24 and shifting gives noise from -0.5
      // up to just under 0.5.
      for (float& v : noise) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
      float* channels[1] = {noise.data()};
      analyzer.ProcessChannels(channels, 256, 1, 0);
    }
    done = true;
  });
  int mismatches = 0, reads = 0;
  // Reads for as long as the feeder runs, so the reads overlap with the feeding.
  while (!done) {
    MFFTState1024 read;
    analyzer.GetResults(analyzer.GetState(1), read, Kind::MaximumInfinite, 0);
    ++reads;
    for (int i = 0; i < 1024; ++i)
      if (read.m_Values[i] != reference.m_Values[i]) {
        // Counted once per read, however many values differ.
        ++mismatches;
        break;
      }
  }
  // Joined before looking at listener.blocks, a plain int that the feeder thread writes.
  feeder.join();
  // Each fed block is one full FFT without overlap, so 3000 blocks make 3000 callbacks.
  EXPECT_EQ(listener.blocks, 3000);
  // Guards against a pass in which no read took place at all.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(mismatches, 0);
}
