#pragma once
// MSpectralAnalyzerAdvancedT<float, 1024>: the analyser that modules and the editor embed:
// the core analyser plus its user settings, two analysis states, the smoother of its
// graphs, a stored comparison spectrum and a user-drawn prefilter curve. The owner sets the
// capability flags and settings lock, loads the settings through Store, calls Initialize
// when the rate or a setting changes and feeds blocks through Process (or ProcessInput
// before and ProcessOutput after its own processing). Graph editors showing the analyser are
// attached with ConfigureGraphEditor: the analyser adds its graphs (the comparison, one curve
// per processor kind and state, the sonogram), sets the editors' axes, binds their zoom to
// its stored zoom state ("Zoom") and keeps them up to date with its settings.
//
// Threads: feeding runs on the audio thread under the analyser lock (each state's lock
// inside); results are read on the GUI thread; Initialize and UpdateSmoothness hold the
// owner's settings lock. Lock order: analyser lock, then a state lock. Editors and graphs
// belong to the GUI thread; only the count of editors is read by the audio thread.
//
// Stored settings are outside input: Store clamps "Source" (0..5), "FFTSizePow" (8..16),
// "OverlapPow" (0..4) and "AverageLength" (0..60 s) so that no chunk can index past the
// source tables or force huge buffers.
#include <atomic>
#include <cstdint>

#include "dsp/MEnvelope.h"
#include "dsp/MSmoothingGauss.h"
#include "dsp/MSpectralAnalyzer.h"
#include "dsp/MSpectralAnalyzerGraphs.h"
#include "dsp/MValueToColor.h"
#include "editors/MAxisRenderer.h"
#include "editors/MGraphEditor.h"

template <typename T, int N>
class MSpectralAnalyzerAdvancedT;

template <>
class MSpectralAnalyzerAdvancedT<float, 1024> : public MSpectralAnalyzerT<float, 1024> {
 public:
  enum Capability : uint8_t {
    CapabilityInput = 0x04,        // an input signal exists besides the output
    CapabilitySideChain = 0x02,    // a side-chain signal exists
    CapabilityLogFrequency = 0x08, // editors get the logarithmic 20 Hz .. 20 kHz axis
    CapabilityGainAxis = 0x10,     // editors get the dB range on the vertical axis
    CapabilityGainAxis2 = 0x20,    // ... and on the second vertical axis
    CapabilityNoteNames = 0x40,    // editors show frequency and note at the pointer
    CapabilityGainAxis2Zoom = 0x80,  // the second dB axis keeps following the zoom
  };

  // A graph of one analysis state and processor kind: its input is the analyser's result.
  template <class Base>
  class GraphStateT : public Base {
   public:
    void ProcessInput(MFFTState1024& out) override {
      if (m_State && this->m_Analyzer) this->m_Analyzer->GetResults(*m_State, out, m_Kind, this->GetDeharmonize());
    }
    State* m_State = nullptr;  // borrowed
    MSpectralAnalyzerBlockProcessorType::Enum m_Kind = MSpectralAnalyzerBlockProcessorType::Average;
  };
  // A graph of a fixed spectrum (the stored comparison).
  template <class Base>
  class GraphStateConstantT : public Base {
   public:
    void ProcessInput(MFFTState1024& out) override {
      if (m_Source) out = *m_Source;
    }
    const MFFTState1024* m_Source = nullptr;  // borrowed
  };
  using FunctionGraph = GraphStateT<GraphFunctionBase>;
  using SonogramGraph = GraphStateT<GraphSonogramBase>;

  // How one processor kind (or the comparison) is drawn.
  struct MAppearance {
    float fill = 1;
    float line = 1;
    int32_t lineWidth = 1;
    char peaks = 0;
    char showColorValues = 0;
    char showColorValuesFill = 0;
    uint32_t colors[2] = {0, 0};         // 0xAABBGGRR
    uint32_t defaultColors[2] = {0, 0};  // the loaded defaults of the colours
    // Saves or loads the attributes of the store's item ("Fill", "Line", "LineWidth",
    // "Peaks", "ShowColorValues", "ShowColorValuesFill", "Color0", "Color1").
    void Store(MXmlStore& store);
  };

  MSpectralAnalyzerAdvancedT();
  ~MSpectralAnalyzerAdvancedT() override;

  // [set-up] Nothing below 1 Hz. FFT size 2048 with "SuperResolution", else 2^FFTSizePow;
  // then the core's Initialize and InitializeSubSystems(force).
  void Initialize(double sampleRate, char force);
  // Active flags, the prefilter curve, the comparison's visibility and the editors'
  // settings; with force also the states' settings and the visibility of the curves (the
  // state-1 curves only while two signals are shown) and of the sonogram, whose history
  // goes when it is switched off.
  void InitializeSubSystems(char force);
  // [set-up] Smoother widths from "Smoothness" and "MinSmoothness".
  void UpdateSmoothness();
  // [main-thread] Hands the settings to the graphs (look, colours, legend rows) and to every
  // attached editor (dB range and axis, axis and grid colours), which is then invalidated.
  void UpdateGraphEditorSettings();

  // [main-thread] Attaches editor (borrowed; the owner detaches it with RemoveGraphEditor
  // before destroying it): hooks the paint handler, adds the graphs, sets the axes by the
  // capability flags, binds the zoom to the stored zoom state and applies the settings.
  // A null editor or one already attached does nothing.
  void ConfigureGraphEditor(MGraphEditor* editor);
  // [main-thread] Adds the analyser's graphs to editor, each setting the zoom ranges: the
  // comparison, then both states of kinds 0 to 3, then the additional graphs in order.
  void AddGraphEditorGraphs(MGraphEditor& editor);
  // [main-thread] Detaches editor: takes the graphs out of it and forgets it.
  void RemoveGraphEditor(MGraphEditor* editor);
  int GetGraphEditorCount() const { return m_GraphEditors.GetCount(); }
  // [main-thread] A plain view of the analyser: a graph editor "Graph" below parent (whose
  // tree owns it) without background, zoom bars, grid or axis decorations, and never with
  // note names at the pointer (the option is cleared on the analyser). Attached as
  // ConfigureGraphEditor attaches.
  MGraphEditor* CreatePlainEditor(MControl& parent);
  // [main-thread] The editor's before-paint handler: ComputePeakMax.
  void OnPaintHandler(MOnNotifyParams& params);
  // [main-thread] Under the settings lock, refreshes the visible curves of the enabled kinds
  // (state-1 curves only while two signals are shown), the active additional graphs and the
  // shown comparison, and sets the shared peak maximum to the largest value of the curves,
  // the comparison and those additional graphs that report into it.
  float ComputePeakMax();
  // Whether two signals are shown: "Left and right", or a source that pairs two signals.
  bool ShowsTwoSignals() const;
  // The prefilter's gains, when active.
  void PostProcessResults(MFFTState1024& result) override;

  // [audio-thread] Feeding; see the source table in the .cpp. channels may be null only
  // with a count of 0 channels; a block of 0 samples does nothing. The analyser lock is
  // only tried: a block that finds it held elsewhere goes unanalysed.
  void Process(float** input, float** sideChain, float** output, int count, int channels);
  void ProcessInput(float** input, float** sideChain, int count, int channels);
  void ProcessOutput(float** output, int count, int channels);
  // target -1 lets the channel mode choose the state; 0 or 1 names it.
  void ProcessChannels(float** channels, int count, int channelCount, int target);
  // The signal choice mapped by the capability flags: 0 input, 1 output, 2 side-chain,
  // 3..5 pairs into states 0 and 1.
  int GetRealSource() const;

  // [main-thread] Saves or loads every setting (only values that differ from the loaded
  // default are written). Loading clamps as the header says. Throws MException only for
  // what the XML tree itself throws.
  void Store(MXmlStore& store);

  State& GetState(int index) { return index == 0 ? m_State0 : m_State1; }

  // Settings.
  char m_Enabled = 1;
  int32_t m_Source = 1;
  double m_Slope = 3;
  double m_Gain = 0;
  double m_Deharmonize = 0;
  double m_Decay = 0;
  int32_t m_ChannelMode = MSpectralAnalyzerChannelMode::Mix;
  char m_Normalize = 1;
  char m_NormalizeAbove0 = 1;
  char m_Freeze = 0;
  char m_SuperResolution = 0;
  int32_t m_ViewType = 0;
  float m_Alpha = 0.75f;
  double m_AverageLength = 0.3;
  double m_Smoothness = 0.05;
  double m_MinSmoothness = 1;
  double m_TimeResolution = 0;
  char m_MaximizedSmoothing = 0;
  char m_LogAveraging = 1;
  char m_EnableWhenHidden = 0;
  char m_UsePeakMax = 1;
  char m_RainbowEnabled = 1;
  float m_RainbowAlpha = 0.6f;
  int32_t m_ResolutiondB = -60;
  int32_t m_FFTSizePow = 12;
  int32_t m_OverlapPow = 2;
  double m_PrefilterDepth = 1;
  char m_ProcessorEnabled[4] = {1, 0, 0, 0};
  MAppearance m_Appearances[4];
  char m_ComparisonEnable = 0;
  MAppearance m_ComparisonAppearance;
  MFFTState1024 m_Comparison;
  char m_SonogramEnabled = 0;
  float m_SonogramAlpha = 1;
  MValueToColor<5> m_SonogramColors;  // the sonogram's and the colour strips' map
  uint32_t m_AxisColor = 0;
  uint32_t m_GridColor = 0;
  MEnvelope m_Prefilter;
  MSmoothingGaussVariable<float> m_Smoother;  // its envelope is "SmoothnessEnv"

  // Owner's set-up.
  uint8_t m_Capabilities = 0x01 | 0x08 | 0x10 | 0x40 | 0x80;
  MSynchronizer* m_SettingsLock = nullptr;  // borrowed, may be null

  // Graphs: pair k shows kind k, element s state s; the comparison; the sonogram of state 0.
  FunctionGraph m_Graphs[4][2];
  GraphStateConstantT<GraphFunctionBase> m_ComparisonGraph;
  SonogramGraph m_Sonogram;
  // Graphs shown beside the curves, each with its own active and peak-reporting flags
  // (GraphBaseC); borrowed, m_Sonogram first.
  MPointerList<GraphBaseC> m_AdditionalGraphs;
  // Editor links.
  MPointerList<MGraphEditor> m_GraphEditors;  // borrowed
  MAxisRendererFrequencyLn m_FrequencyAxis{20, 20000};
  MAxisRendererVolumedBValues m_LevelAxis{-30, 0, 10, MStringT<60>("dB")};
  MZoomState m_ZoomState;  // stored as "Zoom"
  // The largest curve value of the last ComputePeakMax; graphs normalise by it with
  // "UsePeakMax".
  float m_PeakMax = 1;
  // Attached editors, as the audio thread reads it to decide whether to analyse.
  std::atomic<int> m_EditorCount{0};

  // Derived.
  char m_Active = 0;
  char m_SonogramActive = 0;
  int32_t m_EffectiveChannelMode = MSpectralAnalyzerChannelMode::Mix;
  char m_EffectiveEnabled[4] = {0, 0, 0, 0};
  char m_PrefilterActive = 0;
  float m_PrefilterCurve[1024];

 private:
  bool ShouldFeed(bool inputSide) const;
  void Feed(float** channels, int count, int channelCount, int target);
  void WireGraph(GraphBaseC& graph);
  void UpdateGraphVisibility();

  int32_t m_LevelAxisResolution = -30;  // the dB floor the level axis was last made for

  MLock m_AnalyzerLock;
  State m_State0;
  State m_State1;
};

using MSpectralAnalyzerAdvanced = MSpectralAnalyzerAdvancedT<float, 1024>;
