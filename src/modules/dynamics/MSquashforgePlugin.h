#pragma once
// MSquashforgePlugin: the multi-stage dynamics module. Up to four level followers measure
// the input or the side chain (each with its detector pre-processor, transformation curves
// and output delay) and combine their levels; four processor items build the transfer
// curve of the multi-channel dynamics processor; a dynamic-equaliser stage runs before or
// after the dynamics and two saturators sit around them.
//
// Life: constructor -> InitializePluginFeatures (parameters, the equaliser stage's bands,
// the pre-processors' side-chain equalisers) -> SetupBasicPlugin then AnyChangeNotify on
// every format change -> AnyChangeNotify before a block whenever a notifying parameter
// changed -> destruction.
//
// Parameters become processor settings only in AnyChangeNotify. The processors hold the
// coefficients shared by all channels; the module keeps one state per channel.
//
// Threads: SetupBasicPlugin and AnyChangeNotify run inside the engine's processing lock
// (set-up, or the audio thread before a block) and take no lock of their own. The
// transfer and transformation envelopes use the processing lock as theirs.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "dsp/MEchotrail.h"
#include "dsp/MEnvelope.h"
#include "dsp/MFilter.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "dsp/MTemp.h"
#include "dsp/MSaturation.h"
#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "editors/MEnvelopeGraph.h"
#include "editors/MAxisRenderer.h"
#include "editors/MGraph.h"
#include "editors/MLineGraph.h"
#include "kernel/MHandOffSlot.h"
#include "gui/meters/MMeters.h"
#include "modules/dynamics/MDynamicsProcessorAdvanced.h"
#include "modules/dynamics/MDynamicsProcessorFollower.h"
#include "modules/dynamics/MDynamicsProcessorPreprocessor.h"
#include "modules/equalizer/MDynamicEqPluginProcessor.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterExtEnvelope.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "plugin/MAudioPlugin.h"

class MXmlItem;

class MSquashforgePlugin : public MAudioPlugin {
 public:
  static constexpr int kFollowers = 4;
  static constexpr int kProcessors = 4;
  static constexpr int kSaturators = 2;

  // How a follower's level joins the level of the followers before it.
  struct MFollowerOperation {
    enum Enum { Ratio, Add, AddLog, Subtract, SubtractLog, Maximize, Minimize };
    static constexpr int Count = 7;
    static const char* const Names[Count];
  };

  // One follower's parameters. Follower 1 registers neither operation nor depth.
  struct MFollowerParameters {
    MParameterTab tab;  // registered by follower 1 only
    MParameterGroup group;
    MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> attack;
    MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> releaseMin;
    MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> release;
    MParameterEnumT<MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode> releaseMode;
    MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> autoSpeed;
    MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> peakHold;
    MParameterRMS_4 rmsLength;
    MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> delay;
    MParameterDoubleT<MValuePercents, double> link;
    MParameterEnumT<MFollowerOperation> operation;
    MParameterDoubleT<MValuePercents, double> depth;
    MParameterBool sideChain;
    MParameterBool invert;
  };

  // One processor item of the transfer curve.
  struct MProcessorParameters {
    MParameterTab tab;  // registered by processor 1 only
    MParameterGroup group;
    MParameterVolumeSqrT<MValueVolumeSqr> threshold;
    MParameterDoubleT<MValueScalePowerT<MValueRatioT<100>, 4>, double> ratio;
    MParameterDoubleT<MValuePercents, double> knee;
    MParameterGainT<MValueMaxOffT<MValueScalePowerT<MValueGainCO, 4> > > range;
    MParameterBool expander;
    MParameterBool inverse;
  };

  // One saturator: 0 before the dynamics, 1 after them.
  struct MGlowtubeParameters {
    MGlowtubeParameters() : mode(9) {}
    MParameterTab tab;  // registered by the input saturator only
    MParameterGroup group;
    MParameterDoubleT<MValuePercents, double> dryWet;
    MParameterGainT<MValueGainCO> inputGain;
    MParameterGainT<MValueGainCO> outputGain;
    MParameterVolumeSqrT<MValueVolumeSqr> threshold;
    MParameterDoubleT<MValuePercents, double> evenHarmonics;
    MParameterEnumT<MSaturationMode> mode;
    MParameterBool dcBlocker;
    MParameterBool clip;
    MParameterGroup harmonics;  // nested inside the saturator's section
    MParameterDoubleT<MValuePercentsCO, double> h2;
    MParameterDoubleT<MValuePercentsCO, double> h3;
    MParameterDoubleT<MValuePercentsCO, double> h4;
    MParameterDoubleT<MValuePercentsCO, double> h5;
    // The values of the previous block, the starts of this block's ramps.
    double previousInputGain = 0;  // dB
    double previousDryWet = 0.2;
    double previousEven = 0.1;
  };

  // A processor's threshold as a vertical line over the transfer-curve editor: it points
  // at the threshold parameter's value; a drag in the graph fires m_OnChange.
  class MThresholdGraphV : public MLineGraphVertical {
   public:
    // Both clamp to the threshold's range 0.01..1; the editor's axis does the scaling.
    double PutValueInto01(double x) override { return std::max(std::min(x, 1.0), 0.01); }
    double GetValueFrom01(double x) override { return std::max(std::min(x, 1.0), 0.01); }

    MEvent<MOnNotifyParams> m_OnChange;
  };

  // The current detector level of every channel as a vertical line over the transfer-curve
  // editor. It reads only the levels the road publishes after each block (relaxed atomics in
  // storage that set-up never moves), so a paint may run while blocks run and set-up
  // changes the channel count.
  class MLevelGraph : public MGraph {
   public:
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;

    MSquashforgePlugin* m_Plugin = nullptr;  // the owner
  };

  explicit MSquashforgePlugin(MPluginCreateParams& params);
  ~MSquashforgePlugin() override;

  void AnyChangeNotify() override;
  void Store(MXmlStore& store) override;
  bool StoreGroup(MParameterWithGUI& group, MXmlStore& store) override;
  // [audio-thread] The whole road of one sub-block: gains, meters, equaliser, saturators,
  // followers, dynamics and reports. inputs holds the main channels, then (with two input
  // buses) the side-chain channels from m_FullChannels on; it is never written. Blocks
  // longer than the scratch sets run in pieces. Allocates nothing.
  void ProcessBasicPlugin(float** inputs, float** outputs, int count) override;
  int GetLatency() override { return m_Processor.m_LookAhead; }
  // 1024 samples per running equaliser filter and one more.
  int GetTailSamples() override;
  // [audio-thread] A skipped silent stretch: the processor's states and reports move on.
  void ProcessSpace(int count) override;
  void InitializePluginFeatures() override;
  void SetupBasicPlugin() override;
  // [audio-thread] The states the set-up silences, silenced again and prepared for the
  // coefficients in effect: the processor's, the followers' with their pre-processors and
  // delay lines, the equaliser stage's (rebuilt by the next block), the saturators' and
  // DC blockers', and the meters' values (their lock only tried).
  void ResetBasicPlugin() override;
  // Every active follower's level has come to rest.
  bool IsFinishedReady() override;
  // [main-thread] Declares the module's meters ("Gain reduction", "Input", "Side-chain",
  // "Output") and hands them to m_Meters, once; the meters GUI does this when it attaches.
  void CreateMeterViews();

  // [audio-thread] Saturator which (0 input, 1 output) in place; nothing while its group
  // is off.
  void ProcessSaturator(int which, float** channels, int count, int channelCount);
  // [audio-thread, lock-free] Combines a follower's level y into the accumulated level x
  // by operation with depth k, sample by sample (MFollowerOperation; above 6: unchanged).
  static void CombineLevels(int operation, float* x, const float* y, int count, float k);

  // The number of channels the per-channel lists hold.
  int GetStateChannels() const { return static_cast<int>(m_ProcessorStates.size()); }

  using Analyzer = MSpectralAnalyzerAdvancedT<float, 1024>;
  // [main-thread] The module's analyser (stored as "Analyzer"), made on the first request:
  // the module's own processing feeds it nothing, so its storage (about 150 KB) waits
  // until an editor asks for it. It starts with the module's analyser settings (the
  // output shown, input and side chain offered), then the analyser state last loaded,
  // and once the module was set up the processing lock and the last set-up's rate.
  // Owned by the module; the reference stays valid for the module's life. Throws
  // std::bad_alloc when it cannot be made.
  Analyzer& GetAnalyzer();
  // Whether GetAnalyzer made the analyser.
  bool HasAnalyzer() const { return m_Analyzer != nullptr; }
  // [main-thread] The editor's graphs of the transfer shape (m_TransferShape) and of
  // follower n's transformation curves (n within 0..kFollowers-1), each made on its first
  // request: nothing on the audio path reads a graph, so their storage (about 6 KB each)
  // waits for an editor. A graph edits the module's curve, under the curve's lock. Owned
  // by the module; the reference stays valid for the module's life. Throws std::bad_alloc
  // when a graph cannot be made.
  MEnvelopeGraph& GetTransferGraph();
  MEnvelopeGraph& GetOutputTransformationGraph(int n);
  MEnvelopeGraph& GetInputTransformationGraph(int n);
  // Whether one of the three made a graph.
  bool HasGraphs() const;

  // ---- General section ----------------------------------------------------------------------
  MParameterGroup m_General;
  MParameterGainT<MValueGainCO> m_InputGain;
  MParameterGainT<MValueGainCO> m_Drive;
  MParameterGainT<MValueGainCO> m_PostGain;
  MParameterGainT<MValueGainCO> m_TempGain;
  MParameterGainT<MValueGainCO> m_OutputGain;
  MParameterGainT<MValueGainCO> m_OutputGain2;
  MParameterGainT<MValueGainCO> m_PostSatGain;
  MParameterGainT<MValueGainCO> m_FinalGain;
  MParameterDoubleT<MValuePercents, double> m_DryWet;
  MParameterDoubleT<MValueMinOffT<MValueScalePowerT<MValueTimeMS, 4> >, double> m_LookAhead;
  MParameterEnumT<MDynamicsProcessor::MShapeProcessor::Mode> m_ShapeMode;
  MParameterBool m_SuperFastAttack;
  MParameterBool m_SideChainCompensation;
  MParameterDoubleT<MValuePercents, double> m_Maximize;
  MParameterGainT<MValueGainCO> m_GROffset;

  std::array<MFollowerParameters, kFollowers> m_FollowerParameters;
  std::array<MProcessorParameters, kProcessors> m_ProcessorParameters;

  // ---- Equaliser section ----------------------------------------------------------------------
  MParameterTab m_EqTab;
  MParameterGroup m_EqGroup;
  MParameterBool m_EqPre;

  std::array<MGlowtubeParameters, kSaturators> m_Saturators;

  bool m_ShapeCollapsed = false;
  // [main-thread] For the module's editor, which labels the transfer curve's level axis with
  // it: made at the first call, so that an instance without an editor holds no labels.
  MAxisRendererVolumedB& GetLevelAxis() {
    if (!m_LevelAxis) m_LevelAxis = std::make_unique<MAxisRendererVolumedB>(0);
    return *m_LevelAxis;
  }
  std::unique_ptr<MAxisRendererVolumedB> m_LevelAxis;
  MMeters m_Meters;  // stored as "MDynamicsMeters2"; guarded by the editor lock
  MMeters::MViewGainReduction m_GainReductionView;
  // Made by CreateMeterViews.
  MMeters::MViewWaveformAbs m_InputView;
  MMeters::MViewWaveformAbs m_SideChainView;
  MMeters::MViewWaveformAbs m_OutputView;

  // ---- Processing -----------------------------------------------------------------------------
  float m_DriveGain = 1.0f;
  MDynamicsProcessorAdvanced m_Processor;
  // The transfer shape on the "Threshold" scale, for the editor's transfer graph; each
  // AnyChangeNotify rewrites it (its last value also sets the temp gain's correction).
  MEnvelope m_TransferShape;
  std::deque<MDynamicsProcessorAdvanced::State> m_ProcessorStates;
  std::vector<MDynamicsProcessorAdvanced::State*> m_ProcessorStatePointers;
  // The follower level of each channel as of the last block, for the level graph; the first
  // m_LevelChannels are valid. Written by the road and set-up, read by any thread.
  static constexpr int kLevelSlots = MDynamicsProcessorAdvanced::kMaxChannels;
  std::array<std::atomic<float>, kLevelSlots> m_ChannelLevels{};
  std::atomic<int> m_LevelChannels{0};
  // [audio-thread, lock-free] Publishes the first `channels` channel levels.
  void PublishLevels(int channels);

  std::array<bool, kFollowers> m_FollowerActive{};
  std::array<MDynamicsProcessorFollower, kFollowers> m_Followers;
  std::array<MDynamicsProcessorFollower::Settings, kFollowers> m_FollowerSettings;
  std::array<std::deque<MDynamicsProcessorFollower::State>, kFollowers> m_FollowerStates;
  std::array<std::vector<MDynamicsProcessorFollower::State*>, kFollowers> m_FollowerStatePointers;
  std::array<std::deque<MEchotrail<float> >, kFollowers> m_FollowerDelays;

  // Longer follower delay lines. The set-up makes each follower's lines (one per channel)
  // for the delay it has then; a longer delay set while blocks run plays at the longest the
  // lines hold (m_FollowerDelayRoom) and asks the main thread for longer ones
  // (OnFollowerLinesWanted), which the next AnyChangeNotify takes with one atomic exchange,
  // the delayed signal carried over, before the follower gets its full delay. The lines let
  // go are freed on the main thread. The event queue must run on the main thread for it.
  struct FollowerLines {
    int room = 0;  // the longest delay every line holds, in samples
    std::deque<MEchotrail<float> > lines;
  };
  std::array<MHandOffSlot<FollowerLines>, kFollowers> m_FollowerLineSlots;
  std::array<int, kFollowers> m_FollowerDelayRoom{};  // audio side: what the lines hold
  std::array<std::atomic<int>, kFollowers> m_FollowerDelayWanted{};  // the delay a block asked for
  std::array<int, kFollowers> m_FollowerDelayOffered{};  // main side: the longest lines offered
  int m_FollowerLineChannels = 0;                         // main side: lines per follower
  std::atomic<bool> m_FollowerLinesAsked{false};          // a request waits for the main thread
  MEvent<MOnNotifyParams> m_FollowerLinesWanted;          // runs OnFollowerLinesWanted
  // [main-thread] Frees the lines the audio thread let go and offers lines for every
  // follower whose wanted delay is longer than offered before (a failed allocation offers
  // nothing; a later change asks again), then marks a change for the next block.
  void OnFollowerLinesWanted(MOnNotifyParams&);

  std::array<bool, kFollowers> m_OutputTransformationOn{};
  std::array<bool, kFollowers> m_InputTransformationOn{};
  // The followers' transformation curves (stored, automated and compiled for the road).
  std::array<MEnvelope, kFollowers> m_OutputTransformations;
  std::array<MEnvelope, kFollowers> m_InputTransformations;
  std::array<MParameterExtEnvelope, kFollowers> m_OutputTransformationAutomation;
  std::array<MParameterExtEnvelope, kFollowers> m_InputTransformationAutomation;

  std::array<MDynamicsProcessorPreprocessor, kFollowers> m_Preprocessors;
  std::array<std::deque<MDynamicsProcessorPreprocessor::State>, kFollowers> m_PreprocessorStates;

  std::array<std::vector<MSaturationState>, kSaturators> m_SaturationStates;
  // Each saturator's curve as its last piece set it up, with the mode and knee it was set up
  // for (until ready, none); a piece with the same mode and knee bits takes it as it is.
  struct SaturationCurve {
    MSaturation curve;
    bool ready = false;
    int mode = 0;
    double knee = 0.0;
  };
  std::array<SaturationCurve, kSaturators> m_SaturationCurves;
  MFilter m_DCBlocker;  // shared 10 Hz high-pass of both saturators
  MFilterPairKeptGroups m_DCBlockerRows;  // its two-channel kernel rows, made again after a new design
  std::array<std::vector<MFilterState>, kSaturators> m_DCBlockerStates;

  MDynamicEqPluginProcessorT<MSquashforgePlugin> m_Eq;
  // The pooled scratch of the partly linked detectors and the processor for the longest
  // block (channels + 1 rows, twice), made by SetupBasicPlugin.
  MTemp::MReservation m_DetectorScratch;
  double m_DryWetCopy = 1.0;
  // Owned; null until GetAnalyzer. The set-up initialises it when it is there.
  std::unique_ptr<Analyzer> m_Analyzer;
  // A set-up ran: a new analyser takes its lock and rate, a new transfer graph starts past
  // its first display.
  bool m_AnalyzerSetUp = false;
  // Owned; null until their Get...Graph. Declared after the curves they borrow.
  std::unique_ptr<MEnvelopeGraph> m_TransferGraph;
  std::array<std::unique_ptr<MEnvelopeGraph>, kFollowers> m_OutputTransformationGraphs;
  std::array<std::unique_ptr<MEnvelopeGraph>, kFollowers> m_InputTransformationGraphs;
  double m_AnalyzerRate = 0;     // the last set-up's rate
  // The analyser state last loaded while no analyser was made (a copy of the store's
  // item and its flags); null once the analyser took it.
  std::unique_ptr<MXmlItem> m_AnalyzerState;
  unsigned char m_AnalyzerStateFlags = 0;

  MLevelGraph m_LevelGraph;
  std::array<MThresholdGraphV, kProcessors> m_ThresholdGraphs;

  // ---- Reusable storage of AnyChangeNotify ----------------------------------------------------
  // The settings and the display curve's reader keep their storage from one call to the
  // next: with unchanged sizes AnyChangeNotify allocates nothing.
  MDynamicsProcessor::Settings m_Settings;
  MEnvelopeComputer m_DisplayCurve;

  // ---- Road -----------------------------------------------------------------------------------
  // The transformation curves compiled for the road (recompiled when a curve changed).
  std::array<MEnvelopeComputer, kFollowers> m_OutputTransformationComputers;
  std::array<MEnvelopeComputer, kFollowers> m_InputTransformationComputers;
  // Scratch of one piece, sized by the set-up: the level accumulator and the detector of
  // the follower in hand, kScratchLength floats per channel each, the kept pre-processed
  // detectors, the kept follower inputs and levels, and pointer arrays.
  static constexpr int kScratchLength = 1024;
  // A follower takes an alike follower's levels and states only while its windows are at
  // most this many times the piece: beyond, comparing and copying them costs more than
  // running it.
  static constexpr int kSharedWindowPerSample = 16;
  std::vector<float> m_Scratch;
  std::vector<float*> m_Levels;
  std::vector<float*> m_Detector;
  // Per follower and channel (follower f's channel c at f * channels + c), a further piece:
  // the pre-processed detector of a follower whose result a later follower takes over.
  std::vector<float*> m_Prepared;
  // Likewise, the detector values a follower was given and the levels it gave, kept for a
  // later follower that would run the same way from the same states.
  std::vector<float*> m_FollowerInputs;
  std::vector<float*> m_FollowerOutputs;
  // Per follower, the earlier follower whose levels and states it took in the last piece
  // (-1: none since the last set-up or settings change), how many channels' states it took,
  // and both states' write counts right after, two per follower and channel (follower f's
  // channel c at 2 * (f * channels + c): the earlier one's, then its own). While both counts
  // stay, the states still match without being compared again.
  std::array<int, kFollowers> m_TakenFrom{{-1, -1, -1, -1}};
  std::array<int, kFollowers> m_TakenChannels{};
  std::vector<uint64_t> m_TakenWrites;
  std::vector<float*> m_Reports;
  std::vector<float*> m_PieceInputs;
  std::vector<float*> m_PieceOutputs;

 private:
  void ProcessPiece(float** inputs, float** outputs, int count);
  void ProcessEqualizer(float** outputs, float** sideChain, int count, int channels);
  void StoreFollower(int n, MXmlStore& store, bool group);
  void StoreTransformation(MXmlStore& store, bool& on, MEnvelope& envelope, bool group);
  void InitializeGeneral();
  void InitializeFollower(int i);
  void InitializeProcessor(int i);
  void InitializeEqualizer();
  void InitializeSaturator(int i);
  // An analyser with the module's analyser settings, not set up.
  static std::unique_ptr<Analyzer> MakeAnalyzer();
  // A graph of curve, borrowing it (a transfer graph past a set-up starts as after one).
  std::unique_ptr<MEnvelopeGraph> MakeGraph(MEnvelope& curve, bool transfer) const;
  // [main-thread] Loads the analyser state kept while no analyser was made, if any.
  void LoadAnalyzerState(Analyzer& analyzer);
  // [audio-thread, lock-free] Takes follower n's offered lines, if any, carrying the signal over.
  void TakeFollowerLines(size_t n);
  // [audio-thread, lock-free] Gives follower n's lines `delay` samples, within their room;
  // a longer delay is asked of the main thread.
  void SetFollowerDelay(size_t n, int delay);
};

// The catalogue's factory of the module.
MAudioPlugin& MSquashforgePluginInterface(MPluginCreateParams& params);
