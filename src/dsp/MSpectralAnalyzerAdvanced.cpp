/*
 * Runs a spectrum analyser over two analysis states: it takes audio blocks, mixes or splits their
 * channels, feeds the states, and has graphs draw the results in attached editors. Settings live
 * as plain members that the graphs read through pointers, while the FFT size, overlap, averaging
 * and enabled kinds reach the states through Initialize and InitializeSubSystems. ShouldFeed and
 * GetRealSource decide on each block whether anything is analysed and which signal goes to which
 * state. The audio side only tries m_AnalyzerLock and drops the block when it is taken;
 * m_SettingsLock guards state setup against the peak pass run on paint. Store reads and writes the
 * settings but does not rebuild the states, so InitializeSubSystems or Initialize has to follow a
 * load.
 */
#include "dsp/MSpectralAnalyzerAdvanced.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsp/MEnvelopeComputer.h"
#include "graphics/MColor.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"

using Advanced = MSpectralAnalyzerAdvancedT<float, 1024>;

namespace {
// Words are 0xAABBGGRR, so 0xFF783C14 is opaque with blue 0x78, green 0x3C and red 0x14. The first
// entry has alpha 0, which leaves the lowest step of the map transparent.
constexpr uint32_t kDefaultSonogramColors[5] = {0x00000000, 0xFF783C14, 0xFF006EBE, 0xFF00BEFF, 0xFFFFFFFF};
MValueToColor<5> DefaultSonogramColors() {
  MValueToColor<5> colors;
  for (int i = 0; i < 5; ++i) colors.m_Colors[i] = MColor::FromWord(kDefaultSonogramColors[i]);
  return colors;
}
// Initial records per kind: colours, peaks and colour values.
constexpr uint32_t kKindColors[4][2] = {
    {0xFF250F00, 0xFF7F3400}, {0xFF001D05, 0xFF007F1B}, {0xFF000028, 0xFF0000BF}, {0xFF001428, 0xFF0050BF}};
// Real sources by "Source" when only one capability bit is set.
constexpr int kSourcesInputOnly[6] = {0, 1, 3, 3, 3, 3};
// With only the side chain present, a stored 2 (side chain alone) becomes 5, output against side
// chain, and a stored 0 (input) becomes 1, the output. In the input-only table everything from 2
// up becomes 3, input against output.
constexpr int kSourcesSideChainOnly[6] = {1, 2, 5, 1, 1, 1};

// ---- Scalar keys: written when they differ from the loaded default, defaulted when missing.

template <typename T>
bool Differs(T a, T b) {
  // Floating values closer than 1e-10 count as equal, so a setting that went through arithmetic
  // and came back to its default is still left out of the store.
  if constexpr (std::is_floating_point_v<T>) return std::fabs(double(a) - double(b)) >= 1e-10;
  else return a != b;
}

template <typename T>
MVariant ToVariant(T value) {
  if constexpr (std::is_same_v<T, char>) return MVariant(static_cast<int8_t>(value ? 1 : 0));
  else if constexpr (std::is_same_v<T, float>) return MVariant(value);
  else if constexpr (std::is_same_v<T, double>) return MVariant(value);
  else return MVariant(static_cast<int32_t>(value));
}

// One call serves both directions, so a key cannot be saved under one name and loaded under
// another. loadedDefault is what an absent key means, not necessarily what the constructor sets:
// the comparison fill starts at 0.3 but has a loaded default of 1, so 0.3 is written. Changing a
// loadedDefault changes how existing stores that omit the key are read.
template <typename T>
void StoreKey(MXmlStore& store, const char* key, T& value, T loadedDefault) {
  MXmlItem& item = *store.m_Item;
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (Differs(value, loadedDefault)) item.SetAttribute(name, ToVariant(value));
    return;
  }
  MAttribute* attribute = item.FindAttribute(name);
  if (!attribute) {
    value = loadedDefault;
    return;
  }
  const MVariant& v = attribute->m_Value;
  // A char is a flag here: any nonzero number loads as 1, matching the 0 or 1 that ToVariant
  // writes.
  if constexpr (std::is_same_v<T, char>) value = v.GetInt32() != 0 ? 1 : 0;
  else if constexpr (std::is_same_v<T, float>) value = v.GetFloat();
  else if constexpr (std::is_same_v<T, double>) value = v.GetDouble();
  else value = v.GetInt32();
}

// Colours are kept as words 0xAABBGGRR and stored in the text form of MColor.
MStringT<60> ColorText(uint32_t color) { return MColor::FromWord(color).GetString(); }

uint32_t ParseColor(const MStringT<60>& text) {
  MColor color;
  color.ParseString(text);
  return color.GetWord();
}

// A colour word below 0x01000000 is fully transparent: the graph takes its style colour.
MColor GraphColor(uint32_t word) { return word < 0x01000000u ? MColor(255, 255, 255, 0) : MColor::FromWord(word); }

// Works like StoreKey, but the word is compared exactly. With always set, the key is written even
// at its default, so the stored item states the colour explicitly.
void StoreColor(MXmlStore& store, const char* key, uint32_t& color, uint32_t loadedDefault, bool always) {
  MXmlItem& item = *store.m_Item;
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (always || color != loadedDefault) item.SetAttribute(name, MVariant(ColorText(color)));
    return;
  }
  MAttribute* attribute = item.FindAttribute(name);
  color = attribute ? ParseColor(attribute->m_Value.GetString()) : loadedDefault;
}

// "FFTSize" and "Overlap", the older forms: the number of halvings down to 1.
int Halvings(int value) {
  // 4096 gives 12 and 4 gives 2, the exponents that FFTSizePow and OverlapPow hold. Other values
  // round down (1000 gives 9), and anything up to 1, negatives included, gives 0.
  int count = 0;
  while (value > 1) {
    value /= 2;
    ++count;
  }
  return count;
}

// Drops a group in which every key was at its default; on load an absent group yields those same
// defaults. The callers do this as the last step with the group, because child must not be used
// after Delete.
void RemoveIfEmpty(MXmlItem& /*parent*/, MXmlItem* child) {
  if (child && child->GetAttributeCount() == 0 && child->GetSubItemCount() == 0) child->Delete();
}
}  // namespace

// The colour defaults are per instance, so defaultColors must be filled in before the first call.
// The constructor does this for the four kinds and for the comparison.
void Advanced::MAppearance::Store(MXmlStore& store) {
  StoreKey(store, "Fill", fill, 1.0f);
  StoreKey(store, "Line", line, 1.0f);
  StoreKey(store, "LineWidth", lineWidth, int32_t(1));
  StoreKey(store, "Peaks", peaks, char(0));
  StoreKey(store, "ShowColorValues", showColorValues, char(0));
  StoreKey(store, "ShowColorValuesFill", showColorValuesFill, char(0));
  StoreColor(store, "Color0", colors[0], defaultColors[0], false);
  StoreColor(store, "Color1", colors[1], defaultColors[1], false);
}

// Graphs, listeners and editors receive addresses of members of this object, so it has to stay at
// one address for as long as they are in use. The smoother's envelope gets its point before
// UpdateSmoothness runs at the end.
Advanced::MSpectralAnalyzerAdvancedT() {
  for (int k = 0; k < 4; ++k) {
    MAppearance& a = m_Appearances[k];
    a.colors[0] = a.defaultColors[0] = kKindColors[k][0];
    a.colors[1] = a.defaultColors[1] = kKindColors[k][1];
    a.peaks = a.showColorValues = (k == 0);
  }
  m_ComparisonAppearance.fill = 0.3f;
  m_ComparisonAppearance.lineWidth = 2;
  m_ComparisonAppearance.colors[0] = m_ComparisonAppearance.colors[1] = 0xFF0000BF;
  m_ComparisonAppearance.defaultColors[0] = m_ComparisonAppearance.defaultColors[1] = 0xFF0000BF;
  m_SonogramColors = DefaultSonogramColors();
  // A factor of 1 leaves the spectrum unchanged until InitializeSubSystems computes the real
  // curve.
  std::fill(m_PrefilterCurve, m_PrefilterCurve + 1024, 1.0f);
  // The filter's x axis is the base-10 logarithm of the frequency, from about 1.30 (20 Hz) to 4.30
  // (20 kHz).
  m_Prefilter.MinX = std::log10(20.0);
  m_Prefilter.MaxX = std::log10(20000.0);
  m_Prefilter.MinY = -80;
  m_Prefilter.MaxY = 20;
  m_Prefilter.AddEnvelopePoints(0, 0);
  m_Smoother.m_Envelope.AddEnvelopePoints(1, 0);
  for (int k = 0; k < 4; ++k) {
    for (int s = 0; s < 2; ++s) {
      FunctionGraph& graph = m_Graphs[k][s];
      WireGraph(graph);
      graph.m_Decay = &m_Decay;
      // The second index is the state: column 0 draws m_State0 and column 1 draws m_State1, for
      // each of the four kinds.
      graph.m_State = &GetState(s);
      graph.m_Kind = static_cast<MSpectralAnalyzerBlockProcessorType::Enum>(k);
    }
  }
  WireGraph(m_ComparisonGraph);
  m_ComparisonGraph.m_Source = &m_Comparison;
  WireGraph(m_Sonogram);
  m_Sonogram.m_State = &m_State0;
  m_Sonogram.m_Kind = MSpectralAnalyzerBlockProcessorType::Average;
  // The sonogram follows state 0 alone, so with two signals it shows the first of the pair.
  m_State0.RegisterListener(m_Sonogram);
  m_AdditionalGraphs.Add(&m_Sonogram);
  UpdateSmoothness();
}

// Hands out pointers instead of values, so a change to gain, slope or view type reaches every
// graph without a push. Opacity, width and colours are copies and need UpdateGraphEditorSettings.
void Advanced::WireGraph(GraphBaseC& graph) {
  graph.m_Analyzer = this;
  graph.m_Slope = &m_Slope;
  graph.m_Gain = &m_Gain;
  graph.m_Deharmonize = &m_Deharmonize;
  graph.m_Smoother = &m_Smoother;
  graph.m_ViewType = &m_ViewType;
  graph.m_MaximizedSmoothing = &m_MaximizedSmoothing;
  graph.m_Normalize = &m_Normalize;
  graph.m_NormalizeAbove0 = &m_NormalizeAbove0;
  graph.m_PeakMax = &m_PeakMax;
  graph.m_UsePeakMax = &m_UsePeakMax;
  graph.m_ColorMap = &m_SonogramColors;
}

Advanced::~MSpectralAnalyzerAdvancedT() = default;

void Advanced::Initialize(double sampleRate, char force) {
  // Written as a negated comparison so that a not-a-number rate is rejected too.
  if (!(sampleRate >= 1)) return;
  {
    MLockerT<1> locker(m_SettingsLock);
    // Super resolution fixes the size at 2048 and ignores the stored power. Otherwise the power is
    // limited to 8..16, for example 12 for 4096 points.
    const int size = m_SuperResolution ? 2048 : 1 << std::clamp(m_FFTSizePow, 8, 16);
    MSpectralAnalyzerT::Initialize(sampleRate, size, 20000, m_TimeResolution);
  }
  InitializeSubSystems(force);
}

// Brings the states, filter curve and graphs in line with the settings. With force both states are
// rebuilt and lose their collected results; without it only states that were never initialised are
// set up, so cosmetic changes keep the running analysis. It does nothing until a sample rate is
// known.
void Advanced::InitializeSubSystems(char force) {
  if (m_SampleRate < 1) return;
  const bool enabled = m_Enabled != 0;
  if (enabled || m_SonogramEnabled) {
    if (m_PrefilterDepth > 1e-10 && m_Prefilter.IsUndefined(0)) {
      m_PrefilterActive = 0;
    } else {
      m_PrefilterActive = 1;
      MEnvelopeComputer computer;
      computer.Initialize(m_Prefilter, 1, 1);
      // 1024 points have 1023 gaps between them, so dividing by 1023 puts the last point exactly
      // on MaxX.
      computer.GetIncreasing(m_PrefilterCurve, m_Prefilter.MinX, (m_Prefilter.MaxX - m_Prefilter.MinX) / 1023, 1024);
      // Turns decibels into a linear factor with the sign reversed: a y of 20 at depth 1 gives
      // exp(-2.30), about 0.1, and a y of 0 gives 1.
      for (float& y : m_PrefilterCurve) y = static_cast<float>(std::exp(-y * m_PrefilterDepth * 0.11512925));
    }
  }
  // Without force, a state that was never initialised still is when this analyser can be
  // fed: its feeding never initialises one on the audio thread.
  const bool feedable = (enabled || m_SonogramEnabled || m_EnableWhenHidden) &&
                        (m_EnableWhenHidden || m_EditorCount.load(std::memory_order_relaxed) > 0);
  const bool unset = feedable && (!m_State0.IsInitialized() || !m_State1.IsInitialized());
  if (force || unset) {
    MLockerT<1> locker(m_SettingsLock);
    StateSettings settings;
    settings.averagingTime = std::clamp(m_AverageLength, 0.0, 60.0);
    // Each power halves the step between transforms: 0 means no overlap, 2 gives 1 - 1/4 = 0.75
    // and 4 gives 0.9375.
    settings.overlap = 1 - 1.0 / double(1 << std::clamp(m_OverlapPow, 0, 4));
    settings.multiStage = m_SuperResolution != 0;
    settings.logarithmic = m_LogAveraging != 0;
    for (int k = 0; k < 4; ++k) settings.enabled[k] = enabled && m_ProcessorEnabled[k];
    // The sonogram draws the Average kind, so that kind has to be computed even when its own
    // graph, or the whole curve display, is off.
    if (m_SonogramEnabled) settings.enabled[MSpectralAnalyzerBlockProcessorType::Average] = true;
    // These two members record what the states were set up with. Feeding and the peak pass read
    // them instead of the raw settings, so a new channel mode has no effect until this branch runs
    // again.
    for (int k = 0; k < 4; ++k) m_EffectiveEnabled[k] = settings.enabled[k];
    m_EffectiveChannelMode = std::clamp(m_ChannelMode, 0, 3);
    if (enabled || m_SonogramEnabled || m_EnableWhenHidden) {
      for (State* state : {&m_State0, &m_State1}) {
        if (!force && state->IsInitialized()) continue;
        InitializeState(*state, settings);
        ResetState(*state);
      }
    }
    // Must follow the update of m_EffectiveChannelMode, because ShowsTwoSignals reads it to decide
    // whether the second column appears.
    UpdateGraphVisibility();
  }
  // ShouldFeed and PostProcessResults look at these two flags, not at m_Enabled and
  // m_SonogramEnabled, so switching the analyser on takes effect here, after the states have been
  // set up.
  m_Active = enabled;
  m_SonogramActive = m_SonogramEnabled;
  m_ComparisonGraph.SetVisible(m_ComparisonEnable != 0);
  UpdateGraphEditorSettings();
}

// Sources 3 to 5 are the pairs that Process spreads over both states; LeftAndRight does the same
// with the two channels of one signal. In other cases state 1 receives nothing and its graphs stay
// hidden.
bool Advanced::ShowsTwoSignals() const {
  const int source = GetRealSource();
  return m_EffectiveChannelMode == MSpectralAnalyzerChannelMode::LeftAndRight || (source >= 3 && source <= 5);
}

void Advanced::UpdateGraphVisibility() {
  const bool enabled = m_Enabled != 0;
  const bool second = ShowsTwoSignals();
  for (int k = 0; k < 4; ++k) {
    m_Graphs[k][0].SetVisible(enabled && m_ProcessorEnabled[k]);
    m_Graphs[k][1].SetVisible(enabled && m_ProcessorEnabled[k] && second);
  }
  m_Sonogram.SetVisible(m_SonogramEnabled != 0);
  m_Sonogram.m_Active = m_SonogramEnabled != 0 ? 1 : 0;
  if (!m_SonogramEnabled) m_Sonogram.Clear();
}

// Copies the look of each kind into its graphs and the axis settings into each editor, then
// requests a repaint. Visibility must be settled first, since legend positions go to visible
// graphs only.
void Advanced::UpdateGraphEditorSettings() {
  const bool second = ShowsTwoSignals();
  int legend = 0;
  // Hands out consecutive legend positions: if only kinds 0 and 2 qualify, they get 0 and 1 with
  // no gap. The index of a graph that does not qualify is left as it was.
  auto takeLegend = [&legend](GraphBaseC& graph) {
    if (graph.IsVisible() && graph.m_ShowColorValues && !graph.m_ShowColorValuesFill) graph.m_LegendIndex = legend++;
  };
  for (int k = 0; k < 4; ++k) {
    MAppearance& look = m_Appearances[k];
    for (int s = 0; s < 2; ++s) {
      FunctionGraph& graph = m_Graphs[k][s];
      graph.m_Alpha = m_Alpha;
      graph.m_LineOpacity = look.line;
      graph.m_LineWidth = look.lineWidth;
      graph.m_FillOpacity = look.fill;
      // Peaks are marked on the state-0 curve only.
      graph.SetPeaks(s == 0 ? &look.peaks : nullptr);
      graph.m_ShowColorValues = look.showColorValues;
      graph.m_ShowColorValuesFill = look.showColorValuesFill;
      graph.m_RainbowOn = m_RainbowEnabled;
      graph.m_RainbowOpacity = m_RainbowAlpha;
      // With two signals, state 0 takes colour 0 and state 1 colour 1. A single signal is drawn by
      // state 0 in colour 1, so colour 0 matters only when there is something to tell apart.
      graph.m_Color = GraphColor(s == 0 && second ? look.colors[0] : look.colors[1]);
    }
  }
  // A separate pass, because takeLegend reads the m_ShowColorValues flags that the loop above has
  // just set.
  for (int k = 0; k < 4; ++k)
    for (int s = 0; s < 2; ++s) takeLegend(m_Graphs[k][s]);
  for (int i = 0; i < m_AdditionalGraphs.GetCount(); ++i) {
    takeLegend(*m_AdditionalGraphs[i]);
    m_AdditionalGraphs[i]->m_Alpha = m_Alpha;
  }
  // The sonogram is also in m_AdditionalGraphs, so the loop above has set its alpha to m_Alpha.
  // This line has to come after it to apply the sonogram's own factor: 0.75 with 0.5 gives 0.375.
  m_Sonogram.m_Alpha = m_Alpha * m_SonogramAlpha;
  MAppearance& look = m_ComparisonAppearance;
  m_ComparisonGraph.m_Alpha = m_Alpha;
  m_ComparisonGraph.m_LineOpacity = look.line;
  m_ComparisonGraph.m_LineWidth = look.lineWidth;
  m_ComparisonGraph.m_FillOpacity = look.fill;
  m_ComparisonGraph.SetPeaks(nullptr);
  m_ComparisonGraph.m_ShowColorValues = look.showColorValues;
  m_ComparisonGraph.m_ShowColorValuesFill = look.showColorValuesFill;
  m_ComparisonGraph.m_RainbowOn = m_RainbowEnabled;
  m_ComparisonGraph.m_RainbowOpacity = m_RainbowAlpha;
  m_ComparisonGraph.m_Color = GraphColor(look.colors[0]);
  takeLegend(m_ComparisonGraph);

  for (int i = 0; i < m_GraphEditors.GetCount(); ++i) {
    MGraphEditor& editor = *m_GraphEditors[i];
    m_DisplayFloor = m_ResolutiondB;
    // All editors share one m_LevelAxis, so it is rebuilt only when the resolution has changed,
    // not once per editor.
    if (m_ResolutiondB != m_LevelAxisResolution) {
      m_LevelAxis.Initialize(m_ResolutiondB, 0, 10, MStringT<60>("dB"));
      m_LevelAxisResolution = m_ResolutiondB;
    }
    if (m_Capabilities & CapabilityGainAxis) {
      editor.m_YMin = m_ResolutiondB;
      editor.m_YMax = 0;
      editor.m_YRenderer = &m_LevelAxis;
    }
    if (m_Capabilities & CapabilityGainAxis2) {
      editor.m_Y2Min = m_ResolutiondB;
      editor.m_Y2Max = 0;
      editor.m_Y2Renderer = &m_LevelAxis;
    }
    editor.m_AxisColor = MColor::FromWord(m_AxisColor);
    editor.m_GridColor = MColor::FromWord(m_GridColor);
    editor.Invalidate();
  }
}

// Attaches an editor once; a null or already attached one is ignored, so neither the paint handler
// nor the graphs are added twice. The pointer is kept and used by UpdateGraphEditorSettings until
// RemoveGraphEditor is called, so the editor must stay alive until then. States are not set up
// here; InitializeSubSystems does that once an editor is counted.
void Advanced::ConfigureGraphEditor(MGraphEditor* editor) {
  if (!editor) return;
  for (int i = 0; i < m_GraphEditors.GetCount(); ++i)
    if (m_GraphEditors[i] == editor) return;
  editor->m_OnPaint.Add(this, &Advanced::OnPaintHandler);
  AddGraphEditorGraphs(*editor);
  if (m_Capabilities & CapabilityNoteNames) {
    editor->m_Options |= MGraphEditor::kCursorText | MGraphEditor::kCursorLineX | MGraphEditor::kCursorLineY;
    editor->SetPositionCallback(MGraphEditor::LogFrequencyWithNotePositionNameCallback);
  }
  if (m_Capabilities & CapabilityLogFrequency) {
    editor->m_XMin = std::log10(20.0);
    editor->m_XMax = std::log10(20000.0);
    editor->SetXUnitCallback(MGraphEditor::LogFrequencyUnitNameCallback);
    editor->m_XRenderer = &m_FrequencyAxis;
    editor->m_XUnitData = &m_FrequencyAxis;
  }
  if (m_Capabilities & CapabilityGainAxis) editor->SetYUnitCallback(MGraphEditor::GainUnitNameCallback);
  if (m_Capabilities & CapabilityGainAxis2) {
    editor->m_Options |= MGraphEditor::kLabelsY2;
    editor->SetY2UnitCallback(MGraphEditor::GainUnitNameCallback);
    if (!(m_Capabilities & CapabilityGainAxis2Zoom)) editor->m_Options &= ~static_cast<uint32_t>(MGraphEditor::kLabelsY2FollowZoom);
  }
  m_GraphEditors.Add(editor);
  // A copy of the list's size that ShouldFeed can read on the audio thread without touching the
  // list itself.
  m_EditorCount.store(m_GraphEditors.GetCount(), std::memory_order_relaxed);
  editor->SetZoomState(m_ZoomState);
  // Has to come after the editor joins m_GraphEditors, since the level range, renderer and colours
  // are pushed to the members of that list.
  UpdateGraphEditorSettings();
}

void Advanced::AddGraphEditorGraphs(MGraphEditor& editor) {
  editor.AddGraph(m_ComparisonGraph, 1);
  for (int k = 0; k < 4; ++k)
    for (int s = 0; s < 2; ++s) editor.AddGraph(m_Graphs[k][s], 1);
  for (int i = 0; i < m_AdditionalGraphs.GetCount(); ++i) editor.AddGraph(*m_AdditionalGraphs[i], 1);
}

// Undoes ConfigureGraphEditor: list entry, paint handler, then graphs. It walks backwards so that
// deleting an entry does not shift one still to be visited; an editor that was not attached is
// left alone.
void Advanced::RemoveGraphEditor(MGraphEditor* editor) {
  for (int i = m_GraphEditors.GetCount() - 1; i >= 0; --i) {
    if (m_GraphEditors[i] != editor) continue;
    m_GraphEditors.Delete(i);
    editor->m_OnPaint.Delete(this);
    editor->RemoveGraph(m_ComparisonGraph);
    for (int k = 0; k < 4; ++k)
      for (int s = 0; s < 2; ++s) editor->RemoveGraph(m_Graphs[k][s]);
    for (int j = 0; j < m_AdditionalGraphs.GetCount(); ++j) editor->RemoveGraph(*m_AdditionalGraphs[j]);
  }
  m_EditorCount.store(m_GraphEditors.GetCount(), std::memory_order_relaxed);
}

MGraphEditor* Advanced::CreatePlainEditor(MControl& parent) {
  auto* editor = new MGraphEditor(parent, MStringT<60>("Graph"));
  editor->m_ControlType = MControlType::NoBackground;
  // Cleared before ConfigureGraphEditor, which would otherwise add the cursor lines and note
  // names. The bit is cleared on the analyser, so editors configured later go without them too.
  m_Capabilities = static_cast<uint8_t>(m_Capabilities & ~CapabilityNoteNames);
  ConfigureGraphEditor(editor);
  editor->MakePlain();
  return editor;
}

void Advanced::OnPaintHandler(MOnNotifyParams&) { ComputePeakMax(); }

// Lets each active graph process its source and keeps the largest value in m_PeakMax, which all
// graphs read through the pointer set by WireGraph. The result is at least 0. The settings lock
// keeps InitializeSubSystems from rebuilding the states meanwhile.
float Advanced::ComputePeakMax() {
  MLockerT<1> locker(m_SettingsLock);
  const bool second = ShowsTwoSignals();
  float peak = 0;
  for (int s = 0; s < (second ? 2 : 1); ++s)
    for (int k = 0; k < 4; ++k)
      if (m_EffectiveEnabled[k] && m_Graphs[k][s].IsVisible()) peak = std::max(peak, m_Graphs[k][s].ProcessSource());
  for (int i = 0; i < m_AdditionalGraphs.GetCount(); ++i) {
    GraphBaseC& graph = *m_AdditionalGraphs[i];
    if (!graph.m_Active) continue;
    const float maximum = graph.ProcessSource();
    // A graph that reports no peak is still processed above, because it needs its data; its
    // maximum is merely left out.
    if (graph.m_ReportsPeak) peak = std::max(peak, maximum);
  }
  if (m_ComparisonEnable && m_ComparisonGraph.IsVisible()) peak = std::max(peak, m_ComparisonGraph.ProcessSource());
  m_PeakMax = peak;
  return peak;
}

void Advanced::UpdateSmoothness() {
  MLockerT<1> locker(m_SettingsLock);
  // The width is a share of the 1024 result points: a smoothness of 0.01 gives 10.24, and 1 or
  // more gives the full 1024. MinSmoothness scales the lower end, so at 1 both ends are equal.
  const double w = std::min(m_Smoothness * 1024, 1024.0);
  m_Smoother.Initialize(m_MinSmoothness * w, w);
}

// Values and curve share the same 1024 positions, so the prefilter is a plain product per point.
void Advanced::PostProcessResults(MFFTState1024& result) {
  if ((m_Active || m_SonogramActive) && m_PrefilterActive)
    for (int i = 0; i < 1024; ++i) result.m_Values[i] *= m_PrefilterCurve[i];
}

// Maps the stored source to what the available inputs allow: 0 input, 1 output, 2 side chain, 3
// input and output, 4 input and side chain, 5 output and side chain. Negative results are special:
// -2 selects the output alone and -1 feeds nothing.
int Advanced::GetRealSource() const {
  const bool input = (m_Capabilities & CapabilityInput) != 0;
  const bool side = (m_Capabilities & CapabilitySideChain) != 0;
  if (input && side) return m_Source;
  // The tables have six entries: other stored numbers select nothing.
  if (m_Source < 0 || m_Source > 5) return -1;
  if (input) return kSourcesInputOnly[m_Source];
  if (side) return kSourcesSideChainOnly[m_Source];
  return -2;  // no capability bit: the output alone
}

// m_EnableWhenHidden lifts both the need for an open editor and the freeze. It can also keep the
// input side fed while nothing is displayed, but ProcessOutput passes false and then still needs
// m_Active or m_SonogramActive. The size test holds back blocks that arrive before Initialize.
bool Advanced::ShouldFeed(bool inputSide) const {
  if (GetFFTSize() < 2) return false;
  const bool shown = m_Active || m_SonogramActive || (inputSide && m_EnableWhenHidden);
  return shown && (m_EnableWhenHidden || (m_EditorCount.load(std::memory_order_relaxed) > 0 && !m_Freeze));
}

// Skips absent buffers, such as an unconnected side chain. A target of -1 means the signal is
// alone and may use both states; 0 or 1 names the state for one half of a pair.
void Advanced::Feed(float** channels, int count, int channelCount, int target) {
  if (channels && channelCount > 0 && count > 0) ProcessChannels(channels, count, channelCount, target);
}

// Handles a block whose signals are all at hand. ProcessInput and ProcessOutput divide the same
// work over two calls, so a block goes either through this method or through those two; using both
// would feed it twice.
void Advanced::Process(float** input, float** sideChain, float** output, int count, int channels) {
  if (!ShouldFeed(true)) return;
  // Only tried: while an editor reads the results, this block is not analysed.
  MTryLocker locker(m_AnalyzerLock);
  if (!locker.IsHeld()) return;
  switch (GetRealSource()) {
    case -2: Feed(output, count, channels, -1); break;
    case 0: Feed(input, count, channels, -1); break;
    case 1: Feed(output, count, channels, -1); break;
    case 2: Feed(sideChain, count, channels, -1); break;
    case 3: Feed(input, count, channels, 0); Feed(output, count, channels, 1); break;
    case 4: Feed(input, count, channels, 0); Feed(sideChain, count, channels, 1); break;
    case 5: Feed(output, count, channels, 0); Feed(sideChain, count, channels, 1); break;
    default: break;
  }
}

void Advanced::ProcessInput(float** input, float** sideChain, int count, int channels) {
  if (!ShouldFeed(true)) return;
  // Only tried: while an editor reads the results, this block is not analysed.
  MTryLocker locker(m_AnalyzerLock);
  if (!locker.IsHeld()) return;
  switch (GetRealSource()) {
    case 0: Feed(input, count, channels, -1); break;
    case 2: Feed(sideChain, count, channels, -1); break;
    case 3: Feed(input, count, channels, 0); break;
    case 4: Feed(input, count, channels, 0); Feed(sideChain, count, channels, 1); break;
    // Only the side chain is available at this point. The output half of source 5 goes to state 0
    // in ProcessOutput, giving the same assignment as in Process.
    case 5: Feed(sideChain, count, channels, 1); break;
    default: break;
  }
}

void Advanced::ProcessOutput(float** output, int count, int channels) {
  if (!ShouldFeed(false)) return;
  // Only tried: while an editor reads the results, this block is not analysed.
  MTryLocker locker(m_AnalyzerLock);
  if (!locker.IsHeld()) return;
  switch (GetRealSource()) {
    case -2: case 1: Feed(output, count, channels, -1); break;
    case 3: Feed(output, count, channels, 1); break;
    case 5: Feed(output, count, channels, 0); break;
    default: break;
  }
}

void Advanced::ProcessChannels(float** channels, int count, int channelCount, int target) {
  // States are initialised off the audio thread (InitializeSubSystems); one that is not yet
  // leaves its samples unanalysed rather than allocating here. The owner never feeds while
  // it initialises, so the test needs no lock.
  auto feed = [this](State& state, const float* samples, int length) {
    if (state.IsInitialized()) ProcessSamples(state, samples, length);
  };
  // A lone signal (-1) falls back to state 0.
  State& chosen = GetState(std::max(target, 0));
  // Mono goes in unmixed whatever the channel mode, so the Right and LeftAndRight cases below can
  // rely on channels[1] existing.
  if (channelCount < 2) {
    feed(chosen, channels[0], count);
    return;
  }
  // The Process methods already hold this lock when they get here, so it must allow the same
  // thread to take it again.
  MLockerT<1> locker(m_AnalyzerLock);
  auto mix = [&](State& state) {
    // A stack buffer's length at a time: the analysis is the same as in one pass.
    constexpr int kPart = 1024;
    alignas(32) float mixed[kPart];
    // A block of 2500 samples is fed as 1024, 1024 and 452.
    for (int start = 0; start < count; start += kPart) {
      const int length = std::min(kPart, count - start);
      if (channelCount == 2) {
        for (int i = 0; i < length; ++i) mixed[i] = 0.5f * (channels[0][start + i] + channels[1][start + i]);
      } else {
        // Averaging instead of summing keeps the level independent of the channel count: three
        // channels at 0.9 give 0.9, not 2.7.
        const float scale = 1.0f / static_cast<float>(channelCount);
        for (int i = 0; i < length; ++i) {
          float sum = 0;
          for (int c = 0; c < channelCount; ++c) sum += channels[c][start + i];
          mixed[i] = sum * scale;
        }
      }
      feed(state, mixed, length);
    }
  };
  switch (m_EffectiveChannelMode) {
    case MSpectralAnalyzerChannelMode::Left: feed(chosen, channels[0], count); break;
    case MSpectralAnalyzerChannelMode::Right: feed(chosen, channels[1], count); break;
    case MSpectralAnalyzerChannelMode::LeftAndRight:
      // Only a lone signal can spread left and right over the two states. In a pair each signal
      // owns one state, so it is mixed down instead.
      if (target == -1) {
        feed(m_State0, channels[0], count);
        feed(m_State1, channels[1], count);
      } else {
        mix(chosen);
      }
      break;
    default: mix(chosen); break;
  }
}

// Saves or loads all settings through the same sequence of calls. Order matters on load: older
// keys are read after the newer ones they replace, and limits are applied after both. Of the
// derived data only the smoother is refreshed here.
void Advanced::Store(MXmlStore& store) {
  const bool saving = store.IsSaving();
  MXmlItem& item = *store.m_Item;
  StoreKey(store, "Enabled", m_Enabled, char(1));
  StoreKey(store, "Source", m_Source, int32_t(3));
  // Without an input or side chain the choice has no meaning, as GetRealSource then returns -2
  // whatever is stored.
  if ((m_Capabilities & (CapabilityInput | CapabilitySideChain)) == 0) m_Source = 0;
  // The source indexes six-entry tables.
  m_Source = std::clamp(m_Source, 0, 5);
  StoreKey(store, "Slope", m_Slope, 3.0);
  StoreKey(store, "Gain", m_Gain, 0.0);
  StoreKey(store, "Deharmonize", m_Deharmonize, 0.0);
  StoreKey(store, "Decay", m_Decay, 0.0);
  {
    const MStringAndHashT<24> key("AnalyzerChannelMode");
    if (saving) {
      if (m_ChannelMode != MSpectralAnalyzerChannelMode::Mix)
        item.SetAttribute(key, MVariant(MSpectralAnalyzerChannelMode::Names[std::clamp(m_ChannelMode, 0, 3)]));
    } else {
      MAttribute* attribute = item.FindAttribute(key);
      // The mode is stored by name, so renaming an entry in Names would break existing stores. An
      // absent or unknown name falls back to Mix.
      const int mode = attribute ? MSpectralAnalyzerChannelMode::ParseString(attribute->m_Value.GetString()) : -1;
      m_ChannelMode = mode >= 0 ? mode : MSpectralAnalyzerChannelMode::Mix;
    }
  }
  StoreKey(store, "Normalize", m_Normalize, char(1));
  StoreKey(store, "NormalizeAbove0", m_NormalizeAbove0, char(1));
  StoreKey(store, "Freeze", m_Freeze, char(0));
  StoreKey(store, "SuperResolution", m_SuperResolution, char(0));
  StoreKey(store, "ViewType", m_ViewType, int32_t(0));
  StoreKey(store, "Alpha", m_Alpha, 0.75f);
  StoreKey(store, "AverageLength", m_AverageLength, 0.3);
  // Each block of the moving average keeps a spectrum: a minute is the longest window.
  if (!(m_AverageLength >= 0)) m_AverageLength = 0;
  m_AverageLength = std::min(m_AverageLength, 60.0);
  StoreKey(store, "Smoothness", m_Smoothness, 0.01);
  StoreKey(store, "MinSmoothness", m_MinSmoothness, 1.0);
  StoreKey(store, "TimeResolution", m_TimeResolution, 0.0);
  StoreKey(store, "PeakDetection", m_PeakDetection, 0.0);
  StoreKey(store, "PeakDetectionThreshold", m_PeakDetectionThreshold, -40.0);
  StoreKey(store, "MaximizedSmoothing", m_MaximizedSmoothing, char(0));
  StoreKey(store, "LogAveraging", m_LogAveraging, char(1));
  StoreKey(store, "EnableWhenHidden", m_EnableWhenHidden, char(0));
  StoreKey(store, "UsePeakMax", m_UsePeakMax, char(1));
  StoreKey(store, "RainbowEnabled", m_RainbowEnabled, char(0));
  StoreKey(store, "RainbowAlpha", m_RainbowAlpha, 0.6f);
  {
    MXmlStore child(store, item.GetSubItem(MStringT<60>("SmoothnessEnv")));
    m_Smoother.m_Envelope.Store(child, 1);
    if (!saving) {
      // An empty envelope gets the same single point as in the constructor. UpdateSmoothness
      // follows because both smoothness keys have been read by now.
      if (m_Smoother.m_Envelope.GetCount() == 0) m_Smoother.m_Envelope.AddEnvelopePoints(1, 0);
      UpdateSmoothness();
    }
  }
  m_ZoomState.Store(store, MStringT<60>("Zoom"));
  StoreKey(store, "ResolutiondB", m_ResolutiondB, int32_t(-60));
  StoreKey(store, "FFTSizePow", m_FFTSizePow, int32_t(12));
  StoreKey(store, "OverlapPow", m_OverlapPow, int32_t(2));
  if (!saving) {
    // An older key wins over the power read above when both are present: "FFTSize" 4096 gives 12
    // and "Overlap" 4 gives 2. The limits come afterwards, so 131072, which yields 17, ends as 16.
    if (MAttribute* old = item.FindAttribute(MStringAndHashT<24>("FFTSize"))) m_FFTSizePow = Halvings(old->m_Value.GetInt32());
    if (MAttribute* old = item.FindAttribute(MStringAndHashT<24>("Overlap"))) m_OverlapPow = Halvings(old->m_Value.GetInt32());
    // Sizes from 256 to 65536 points and overlaps up to 15/16: anything else would ask for
    // buffers no analysis needs.
    m_FFTSizePow = std::clamp(m_FFTSizePow, 8, 16);
    m_OverlapPow = std::clamp(m_OverlapPow, 0, 4);
  }
  {
    const MStringAndHashT<24> key("WindowType");
    if (saving) {
      // Written even when it is Hann, unlike the channel mode; an absent or unknown name loads as
      // Hann.
      item.SetAttribute(key, MVariant(MSignalWindowType::Names[std::clamp(int(m_WindowType), 0, 8)]));
    } else {
      MAttribute* attribute = item.FindAttribute(key);
      const int type = attribute ? MSignalWindowType::ParseString(attribute->m_Value.GetString()) : -1;
      m_WindowType = type >= 0 ? static_cast<MSignalWindowType::Enum>(type) : MSignalWindowType::Hann;
    }
  }
  StoreColor(store, "AxisColor", m_AxisColor, 0, true);
  StoreColor(store, "GridColor", m_GridColor, 0, true);
  {
    MXmlItem* prefilterItem = item.GetSubItem(MStringT<60>("Prefiltering"));
    MXmlStore child(store, prefilterItem);
    m_Prefilter.Store(child, 1);
    StoreKey(child, "Depth", m_PrefilterDepth, 1.0);
    // Keeps at least one point after a load, at 0 dB, so a store without a filter gives a flat
    // curve. The factors themselves are recomputed in InitializeSubSystems.
    if (!saving && m_Prefilter.GetCount() == 0) m_Prefilter.AddEnvelopePoints(0, 0);
  }
  for (int k = 0; k < 4; ++k) {
    MStringT<60> name = MXmlStore::ElementKey(MStringT<60>("AP"), k);
    MXmlItem* group = saving ? item.GetSubItem(name) : item.GetExistingSubItem(name);
    if (group) {
      MXmlStore child(store, group);
      StoreKey(child, "Enabled", m_ProcessorEnabled[k], char(0));
      m_Appearances[k].Store(child);
      if (saving) RemoveIfEmpty(item, group);
    } else {
      m_ProcessorEnabled[k] = 0;
      // Reading from an empty item sends every appearance field to its loaded default, so nothing
      // from the previous settings survives when the group is absent.
      MXmlItem empty(MStringT<60>("AP"));
      MXmlStore child(store, &empty);
      m_Appearances[k].Store(child);
    }
  }
  // A load that leaves all four kinds off turns on kind 0. Saving does not touch the flags, so
  // settings saved with all kinds off come back with kind 0 on.
  if (!saving && !(m_ProcessorEnabled[0] || m_ProcessorEnabled[1] || m_ProcessorEnabled[2] || m_ProcessorEnabled[3]))
    m_ProcessorEnabled[0] = 1;
  StoreKey(store, "ComparisonEnable", m_ComparisonEnable, char(0));
  if (!saving)
    if (MAttribute* old = item.FindAttribute(MStringAndHashT<24>("ShowComparison")))
      m_ComparisonEnable = old->m_Value.GetInt32() != 0;
  // The curve and its look are stored only while the comparison is on. Loading with it off leaves
  // both as they are in memory.
  if (m_ComparisonEnable) {
    MXmlItem* comparison = saving ? item.GetSubItem(MStringT<60>("Comparison"))
                                  : item.GetExistingSubItem(MStringT<60>("Comparison"));
    if (comparison) {
      MXmlStore child(store, comparison);
      m_Comparison.Store(child);
      m_ComparisonAppearance.Store(child);
    }
  }
  {
    MXmlItem* sonogram = saving ? item.GetSubItem(MStringT<60>("Sonogram"))
                                : item.GetExistingSubItem(MStringT<60>("Sonogram"));
    // Stands in for an absent group on load so that both keys take their defaults. It is declared
    // before child, which points to it.
    MXmlItem empty(MStringT<60>("Sonogram"));
    MXmlStore child(store, sonogram ? sonogram : &empty);
    StoreKey(child, "Enabled", m_SonogramEnabled, char(0));
    StoreKey(child, "Alpha", m_SonogramAlpha, 1.0f);
    if (saving) RemoveIfEmpty(item, sonogram);
  }
  {
    const MValueToColor<5> defaults = DefaultSonogramColors();
    // The group is requested on save only when the colours differ from the defaults, so no empty
    // group arises that would need removing. An absent group on load restores the defaults.
    MXmlItem* colors = saving ? (m_SonogramColors != defaults ? item.GetSubItem(MStringT<60>("Colors")) : nullptr)
                              : item.GetExistingSubItem(MStringT<60>("Colors"));
    if (!saving && !colors) m_SonogramColors = defaults;
    if (colors) {
      MXmlStore child(store, colors);
      m_SonogramColors.Store(child);
    }
  }
}
