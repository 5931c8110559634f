#pragma once
// MGlowtubePlugin: the saturation module. One block runs
//
//   compander in (compress) -> input gain, saturation with even harmonics and the dry/wet
//   mix -> clipper (or at the end) -> harmonics generator -> compander out (undo the
//   compression) -> gain report and end clipper -> output gain
//
// The same class serves four settings, told apart once by its host's identity when its
// features are set up:
//   a module of its own    (the modular host, a plug-in of its own): the full variant
//   a band of MGlowtubeMB  the full variant under the older identifiers "GainIn" and "Gain"
//   a band of MCapwallMB   the limiter variant: no input gain, "Disabled" mode, antialiasing
//   a stage of MPeakhoist  switch, harmonics or compander; the output gain is a "Ceiling"
// In the per-voice modulation mode the host is not examined: the full variant.
//
//   MGlowtubePlugin        the module
//   MGlowtubePluginBasic   the basic twin: catalogue entry "Saturator" and the bands of
//   MGlowtubeMBPlugin      the multiband twin, catalogue entry "SatMB"
//
// Memory: the compressor gains and the two gain-report sets are per-instance arrays, one
// per channel, sized at set-up for the engine's maximum block times the oversampling
// factor; longer blocks run in pieces. Nothing is allocated while processing: a change of
// the compander's settings rebuilds its transfer curve (AnyChangeNotify) in settings kept
// from set-up, whose curve trades point objects with spares made there.
//
// Threads: set-up and change notification run under the engine's locks or before a block on
// the processing thread; parameters are read without locks while processing. The level
// indicator's value is written by the processing thread and read by the editor's thread.
#include <memory>
#include <atomic>
#include <deque>
#include <vector>

#include "dsp/MRMS.h"
#include "dsp/MSaturation.h"
#include "editors/MAxisRenderer.h"
#include "editors/MFunctionGraph.h"
#include "editors/MGraphWithRanges.h"
#include "editors/MLineGraphIndicator.h"
#include "modules/dynamics/MDynamicsProcessor.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "plugin/MAudioPluginMB.h"
#include "plugin/MVoiceData.h"

class MGlowtubePlugin : public MAudioPlugin {
 public:
  // One voice's processing state; the module embeds one for processing without voices.
  class MVoice : public MVoiceData {
   public:
    MVoice();
    // Clears every compander state.
    ~MVoice() override;
    // Sizes the saturation and compander states for the module's channel count: the
    // saturation states zeroed, missing compander states made, surplus ones cleared and
    // dropped, every compander state reset.
    void Setup(MGlowtubePlugin& module);

    MSaturation m_Saturation;
    std::vector<MSaturationState> m_SaturationStates;
    // A deque: states are never moved once made (they point into themselves).
    std::deque<MDynamicsProcessor::State> m_CompanderStates;
  };

  // The transfer graph's function: the selected shape at the current threshold, with wet 1
  // and no even harmonics. The module publishes the shape and threshold the audio thread
  // last set up (relaxed atomics); each paint sets up the graph's own stage from them.
  class GraphType : public MGraphWithRanges<MGraphWithRangesBase> {
   public:
    GraphType();
    // [main-thread] Re-initialises the graph's stage from the module (nothing without one).
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    // The stage's output for x (the stage's per-sample function with the graph's state).
    float Value(float x) { return m_Saturation.processSample(m_Saturation, m_State, x); }

    MGlowtubePlugin* m_Module = nullptr;  // borrowed; set while the graph switch is on
    MSaturation m_Saturation;
    MSaturationState m_State;
    MDrawer::FloatPolygon m_Points;  // the curve's pixels, kept between paints
  };

  // The module's own identity (every use the module's constructor makes).
  static constexpr const char* kIdentity = "MGlowtube";

  explicit MGlowtubePlugin(MPluginCreateParams& params);
  ~MGlowtubePlugin() override;

  // ---- Engine hooks ---------------------------------------------------------------------
  // Mode, threshold and antialiasing into the embedded voice's saturation stage; the
  // compander's curve and follower when it is on. Requests an editor repaint.
  void AnyChangeNotify() override;
  // The engine's state, then "halfgain" when the module was created under an identity
  // containing "MKolvrane": written as false; a state without it (or with it non-zero)
  // comes back with twice its input gain, held in range.
  void Store(MXmlStore& store) override;
  // [audio-thread] ProcessSaturator on the embedded voice, the output gain, and in the
  // limiter variant the engine's ceiling value from "Ceiling".
  void ProcessBasicPlugin(float** in, float** out, int count) override;
  int GetTailSamples() override { return 0; }
  void InitializePluginFeatures() override;
  void SetupBasicPlugin() override;
  // [audio-thread] The own voice's saturation states zeroed and its compander states
  // silenced and prepared for the compander in effect.
  void ResetBasicPlugin() override;
  int AllocateVoice(MVoiceData* memory) override;
  bool CreateVoice(const MVoiceInfo& info, MVoiceData* voice) override;
  void ProcessVoicesBefore(int count) override;
  int ProcessVoice(const MVoiceInfo& info, MVoiceData* voice, float** in, float** out, int count, char) override;

  // [audio-thread] The chain from the compander in to the end clipper (the module's input
  // in, its output out; in may be out). Without voices the input gain and the dry/wet mix
  // belong to the saturation stage; in the per-voice mode the caller applies them.
  void ProcessSaturator(MVoice& voice, float** in, float** out, int count);

  // ---- What the variant decision chose -----------------------------------------------------
  bool IsFullVariant() const { return m_FullVariant; }
  bool IsStandAlone() const { return m_StandAlone; }
  bool IsMultibandBand() const { return m_MultibandBand; }
  bool HasClippingSwitches() const { return m_ClippingSwitches; }
  bool HasCompander() const { return m_CompanderExists; }
  bool IsCompanderOn() const { return m_CompanderOn; }
  bool IsCeilingMode() const { return m_CeilingMode; }
  bool IsSaturationActive() const { return m_SaturationActive; }
  bool IsGraphFed() const { return m_GraphSwitch; }
  bool IsSiblingHost() const { return m_SiblingHost; }
  // The gain report runs: meters on, outside the per-voice mode, the report flag set.
  bool IsGainReportActive() const { return m_Features.m_GainReport1 && !m_Features.m_PerVoiceModulation; }
  // Floats per channel of each scratch set (0 before the first set-up).
  int GetScratchLength() const { return m_ScratchLength; }
  MVoice& GetOwnVoice() { return m_Voice; }
  MDynamicsProcessor& GetCompanderProcessor() { return m_CompanderProcessor; }
  // [any-thread, lock-free] The level indicator's value: the smoothed peak of the input
  // blocks, fed while the graph is on and an editor is open.
  double GetIndicatorValue() const { return m_IndicatorValue.load(std::memory_order_relaxed); }
  // [any-thread, lock-free] The shape and threshold (the knee of the stage) the embedded
  // voice's stage was last set up with.
  int GetGraphShape() const { return m_GraphShape.load(std::memory_order_relaxed); }
  double GetGraphKnee() const { return m_GraphKnee.load(std::memory_order_relaxed); }
  // [main-thread] The engine's update, then, with a graph editor attached, the level
  // indicator's repaint.
  void ProcessUpdate() override;

  // ---- Transfer graph and level indicator (shown by whichever editor attaches them) --------
  MFunctionGraphT<GraphType> m_TransferGraph;
  MLineGraphIndicatorVertical<1> m_LevelIndicator;
  // [main-thread] The transfer graph's axis, made at the first call (an editor's), so that an
  // instance without an editor holds no labels.
  MAxisRendererVolumedBLinear& GetAxisRenderer() {
    if (!m_AxisRenderer) m_AxisRenderer = std::make_unique<MAxisRendererVolumedBLinear>(0);
    return *m_AxisRenderer;
  }
  std::unique_ptr<MAxisRendererVolumedBLinear> m_AxisRenderer;
  MGraphEditor* m_GraphEditor = nullptr;  // borrowed; null: no editor shows the graph

  // The ratio the compander's curve was last built with (1.7e308: infinite).
  double GetCompanderShapeRatio() const { return m_CompanderShapeRatio; }

  // ---- Parameters, in creation order --------------------------------------------------------
  MParameterGainT<MValueGainCO> m_Gain;
  MParameterGainT<MValueGainCO> m_OutputGain;
  MParameterDoubleT<MValuePercents, double> m_DryWet;
  MParameterVolumeSqrT<MValueVolumeSqr> m_Threshold;
  MParameterDoubleT<MValuePercents, double> m_EvenHarmonics;
  MParameterStringList m_Mode;
  MParameterBool m_Clip;
  MParameterBool m_ClipAtEnd;
  MParameterBool m_Antialiasing;
  MParameterGroup m_Harmonics;
  MParameterGainT<MValueGainCO> m_HarmonicsGain;
  MParameterDoubleT<MValuePercentsCO, double> m_HarmonicAmounts[4];
  MParameterGroup m_Compander;
  MParameterDoubleT<MValuePercents, double> m_CompanderDryWet;
  MParameterGainT<MValueGainCO> m_CompanderOutput;
  MParameterVolumeSqrT<MValueVolumeSqr> m_CompanderThreshold;
  MParameterDoubleT<MValueScalePowerT<MValueRatioT<20>, 4>, double> m_CompanderRatio;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> m_CompanderAttack;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> m_CompanderRelease;

 private:
  // The block's ramps and switches, decided once for a whole block (also one cut into pieces).
  struct Block {
    bool endClip = false;
    bool clipping = false;
    bool voiced = false;
    double wetStart = 1, wetStep = 0;
    bool wetChanged = false;
    double gainStart = 1, gainStep = 0;
    bool saturate = false;
    double evenStart = 0, evenStep = 0;
    bool evenChanged = false;
    bool request = false;
    bool peakWanted = false;
    bool indicator = false;
    float peak = 0;
  };
  // Samples offset .. offset + n - 1 of the block (n at most the scratch length).
  void ProcessPiece(MVoice& voice, float** in, float** out, int offset, int n, Block& block);
  // Every channel of out held to -1 .. 1.
  void LimitChannels(float** out, int n);

  bool m_SaturationActive = false;
  bool m_CompanderOn = false;
  bool m_SiblingHost = false;
  bool m_GraphSwitch = false;
  bool m_FullVariant = false;
  bool m_ClippingSwitches = false;
  bool m_CeilingMode = false;
  bool m_CompanderExists = false;
  bool m_StandAlone = false;
  bool m_MultibandBand = false;
  std::atomic<double> m_IndicatorValue{0.0};
  std::atomic<int> m_GraphShape{0};
  std::atomic<double> m_GraphKnee{0.0};
  // The indicator's value from the processing side's smoothed peak, before each paint.
  void OnIndicatorPaint(MOnNotifyParams& params);
  // Publishes what the embedded voice's stage was set up with.
  void PublishGraphStage(int shape, double knee) {
    m_GraphShape.store(shape, std::memory_order_relaxed);
    m_GraphKnee.store(knee, std::memory_order_relaxed);
  }
  std::deque<MRMS> m_InputAverages;
  std::deque<MRMS> m_OutputAverages;
  MDynamicsProcessor m_CompanderProcessor;
  // What the compander's curve and follower were last built from.
  struct CompanderInputs {
    double sampleRate = -1, attack = 0, release = 0, threshold = 0, dryWet = 0, output = 0, ratio = 0;
    bool operator==(const CompanderInputs&) const = default;
  };
  CompanderInputs m_CompanderInputs;
  // The settings the compander is built from, and spare point objects for its curve: a
  // curve of one item has at most kCompanderCurvePoints points.
  static constexpr int kCompanderCurvePoints = 8;
  MDynamicsProcessor::Settings m_CompanderSettings;
  MEnvelope m_CompanderSpares;
  bool m_CompanderDirty = true;
  double m_CompanderShapeRatio = 0;
  MVoice m_Voice;
  // Per channel: the compressor gains, then the gain report's sets A and B, each
  // m_ScratchLength floats; and the pointer tables of the report's sets.
  std::vector<float> m_Scratch;
  std::vector<float*> m_ReportPointers;
  int m_ScratchLength = 0;
  int m_ScratchChannels = 0;
};

// The transfer curve: one point per pixel column of the field, the function held to 0 .. 1,
// a fill down to the baseline and the line over it.
template <>
void MFunctionGraphT<MGlowtubePlugin::GraphType>::Paint(MGraphEditor& editor, MDrawer& drawer);

// The basic twin: the module hosted inside another plug-in.
class MGlowtubePluginBasic : public MGlowtubePlugin {
 public:
  using MGlowtubePlugin::MGlowtubePlugin;
  ~MGlowtubePluginBasic() override;
};

// The multiband twin: six bands of MGlowtubePluginBasic.
class MGlowtubeMBPlugin : public MAudioPluginMB {
 public:
  explicit MGlowtubeMBPlugin(MPluginCreateParams& params);
  ~MGlowtubeMBPlugin() override;
};
