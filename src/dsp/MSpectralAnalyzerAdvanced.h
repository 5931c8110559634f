#pragma once
// MSpectralAnalyzerAdvancedT<float, 1024>: the analyser that modules and the editor embed:
// the core analyser plus its user settings, two analysis states, the smoother of its
// graphs, a stored comparison spectrum and a user-drawn prefilter curve. The owner sets the
// capability flags and settings lock, loads the settings through Store, calls Initialize
// when the rate or a setting changes and feeds blocks through Process (or ProcessInput
// before and ProcessOutput after its own processing).
//
// Threads: feeding runs on the audio thread under the analyser lock (each state's lock
// inside); results are read on the GUI thread; Initialize and UpdateSmoothness hold the
// owner's settings lock. Lock order: analyser lock, then a state lock.
//
// Stored settings are outside input: Store clamps "Source" (0..5), "FFTSizePow" (8..16),
// "OverlapPow" (0..4) and "AverageLength" (0..60 s) so that no chunk can index past the
// source tables or force huge buffers.
#include <cstdint>

#include "dsp/MEnvelope.h"
#include "dsp/MSmoothingGauss.h"
#include "dsp/MSpectralAnalyzer.h"

template <typename T, int N>
class MSpectralAnalyzerAdvancedT;

template <>
class MSpectralAnalyzerAdvancedT<float, 1024> : public MSpectralAnalyzerT<float, 1024> {
 public:
  enum Capability : uint8_t {
    CapabilityInput = 0x04,      // an input signal exists besides the output
    CapabilitySideChain = 0x02,  // a side-chain signal exists
  };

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
  // Active flags, the prefilter curve and, with force, the states' settings.
  void InitializeSubSystems(char force);
  // [set-up] Smoother widths from "Smoothness" and "MinSmoothness".
  void UpdateSmoothness();
  // The prefilter's gains, when active.
  void PostProcessResults(MFFTState1024& result) override;

  // [audio-thread] Feeding; see the source table in the .cpp. channels may be null only
  // with a count of 0 channels; a block of 0 samples does nothing.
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
  uint32_t m_SonogramColors[5];
  uint32_t m_AxisColor = 0;
  uint32_t m_GridColor = 0;
  MEnvelope m_Prefilter;
  MSmoothingGaussVariable<float> m_Smoother;  // its envelope is "SmoothnessEnv"

  // Owner's set-up.
  uint8_t m_Capabilities = 0x01 | 0x08 | 0x10 | 0x40 | 0x80;
  MSynchronizer* m_SettingsLock = nullptr;  // borrowed, may be null
  // Graph editors showing the analyser (the editor side keeps this count).
  int m_EditorCount = 0;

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

  MLock m_AnalyzerLock;
  State m_State0;
  State m_State1;
};

using MSpectralAnalyzerAdvanced = MSpectralAnalyzerAdvancedT<float, 1024>;
