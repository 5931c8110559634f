#pragma once
// MKitboxPlugin: the utility module, a box of small independent signal tools switched on
// panel by panel: Basic (volume, gain, panorama, per-channel volume and panorama, polarity,
// swap, silence rules; always active), DC blocker, Delay, RMS, Envelope, Math, Expression
// (a formula per sample and channel) and Coder (mid/side and channel auditioning).
//
//   MKitboxPlugin        the module
//   MKitboxPluginBasic   the basic twin: catalogue entry "Utility"
//
// Block road, in this order: silence rules, dual panorama, volume, gain, left and right
// volume, panorama with its law, delay preparation, DC blocker, polarity, swap, delay, RMS,
// envelope, Math (add, exp, log), expression, coder.
//
// Latency: the delay panel either delays or, with "Report as latency", reports the same
// amount as latency and passes the audio undelayed. Tail: unlimited while the expression
// runs, else the sum of the delay, DC blocker, RMS and envelope panels' tails.
//
// Memory: everything per channel is made at set-up, the delay lines for the longest delay
// the panel allows at the set-up rate. A formula is compiled
// off the audio thread (set-up, a state load, the editor's change of "Expression") and
// handed to the block through an MHandOffSlot: the block keeps the formula it has until the
// new one arrives, and the old one is freed on the main thread. Evaluating allocates nothing.
//
// Threads: set-up and change notification run under the engine's locks or before a block on
// the processing thread; GetLatency and GetTailSamples may run on any thread and read only
// parameter values, flags and the first delay line's length kept in an atomic.
#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/MEchotrail.h"
#include "kernel/MHandOffSlot.h"
#include "modules/expression/MExpression.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterGain.h"
#include "params/MParameterInt.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MParameterText.h"

// The DC blocker of one channel: up to six one-pole blocking stages in series.
template <int kStages>
struct MDCBlocker1pole {
  double m_PreviousInput[kStages] = {};
  double m_PreviousOutput[kStages] = {};
  int32_t m_Stages = 0;
  double m_Quality = 0;
};

class MKitboxPlugin : public MAudioPlugin {
 public:
  // The variables of one channel's formula, in the set's index order.
  class ExpressionChannel {
   public:
    enum Index : int { kX = 0, kX1, kY1, kX2, kY2, kX3, kY3, kX4, kY4, kP1, kP2, kSR, kN, kCount };
    static const char* const VariableNames[kCount];
    // The 13 variables, each reading its own value, all 0 except "SR".
    explicit ExpressionChannel(double sampleRate);
    // [audio-thread, lock-free] The values as the constructor gives them.
    void Restart(double sampleRate);
    double& operator[](int index) { return m_Parameters[index]; }
    MExpressionT<double>::Parameters m_Parameters;
  };

  static const char* const AttenuationNames[6];
  static const char* const LogBaseNames[3];
  static const char* const CoderModeNames[6];
  static constexpr double kEnvelopeFloor = static_cast<double>(1e-15f);
  static constexpr double kLogFloor = 1e-20;
  static constexpr double kRampThreshold = 1e-10;
  static constexpr int kDCBlockerTail = 1024;

  explicit MKitboxPlugin(MPluginCreateParams& params);
  ~MKitboxPlugin() override;

  void AnyChangeNotify() override;
  void ProcessBasicPlugin(float** inputs, float** outputs, int count) override;
  int GetLatency() override;
  int GetTailSamples() override;
  void InitializePluginFeatures() override;
  void SetupBasicPlugin() override;
  // [audio-thread] The delay lines silenced (their lengths kept), the DC blockers, the
  // levels and the expression's variables as the set-up starts them.
  void ResetBasicPlugin() override;
  // Loads and saves through the engine; a load compiles the loaded formula.
  void Store(MXmlStore& store) override;
  // [main-thread] Compiles "Expression" and offers the tree to the block (none when the
  // text does not compile: the feature then stays off until the next change).
  void PrepareExpression();
  // The editor's change of "Expression": PrepareExpression.
  void OnExpressionEdited(MOnNotifyParams&);

  // The delay the coming block applies in samples: N(fs x "Milliseconds") + "Samples",
  // N rounding halves to even.
  int ComputeDelaySamples() const;
  bool IsExpressionActive() const { return m_ExpressionActive.load(std::memory_order_relaxed); }
  bool IsRMSActive() const { return m_RMSActive; }
  double GetRMSSmoothing() const { return m_RMSSmoothing; }
  double GetRMSNewWeight() const { return m_RMSNewWeight; }
  double GetRMSHold() const { return m_RMSHold; }
  double GetAttackFactor() const { return m_AttackFactor; }
  double GetReleaseFactor() const { return m_ReleaseFactor; }
  int GetChannelStateCount() const { return static_cast<int>(m_DelayLines.size()); }
  const std::vector<double>& GetRMSValues() const { return m_RMSValues; }
  const std::vector<double>& GetEnvelopeValues() const { return m_EnvelopeValues; }
  const std::vector<MDCBlocker1pole<6>>& GetDCBlockers() const { return m_DCBlockers; }
  std::deque<MEchotrail<float>>& GetDelayLines() { return m_DelayLines; }
  std::vector<std::unique_ptr<ExpressionChannel>>& GetExpressionChannels() { return m_ExpressionChannels; }

  MParameterGroup m_Basic;
  MParameterVolumeSqrT<MValueVolumeSqr> m_Volume;
  MParameterGainT<MValueGainCO> m_Gain;
  MParameterDoubleT<MValuePanorama, double> m_Panorama;
  MParameterGainT<MValueGainCO> m_PanLaw;
  MParameterDoubleT<MValuePanorama, double> m_PanoramaLeft;
  MParameterDoubleT<MValuePanorama, double> m_PanoramaRight;
  MParameterVolumeSqrT<MValueVolumeSqr> m_VolumeLeft;
  MParameterVolumeSqrT<MValueVolumeSqr> m_VolumeRight;
  MParameterBool m_InvertLeft;
  MParameterBool m_InvertRight;
  MParameterBool m_SwapLeftRight;
  MParameterBool m_SilencePlaybackOn;
  MParameterBool m_SilencePlaybackOff;
  MParameterBool m_SilenceOnline;
  MParameterBool m_SilenceOffline;
  MParameterGroup m_DCBlocker;
  MParameterDoubleT<MValuePercents, double> m_DCBlockerQuality;
  MParameterStringList m_DCBlockerAttenuation;
  MParameterGroup m_Delay;
  MParameterIntT<MValueNumber<int, int, 1, 0> > m_DelaySamples;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> m_DelayMilliseconds;
  MParameterBool m_DelayReportLatency;
  MParameterGroup m_RMS;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 2>, double> m_RMSLength;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> m_RMSHoldTime;
  MParameterGroup m_Envelope;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> m_Attack;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> m_Release;
  MParameterGroup m_Math;
  MParameterDoubleT<MValueDouble2, double> m_Add;
  MParameterDoubleT<MValuePercents, double> m_Exp;
  MParameterDoubleT<MValuePercents, double> m_Log;
  MParameterStringList m_Base;
  MParameterGroup m_ExpressionPanel;
  MParameterText m_Expression;
  MParameterDoubleT<MValuePercents, double> m_Param1;
  MParameterDoubleT<MValuePercents, double> m_Param2;
  MParameterGroup m_Coder;
  MParameterStringList m_CoderMode;

 private:
  void ProcessDCBlocker(float** data, int channels, int n);
  void ProcessRMS(float** data, int channels, int n);
  void ProcessEnvelope(float** data, int channels, int n);
  void ProcessMath(float** data, int channels, int n);
  void ProcessExpression(float** data, int channels, int n);
  void ProcessCoder(float** data, int n);
  void RebuildExpressionChannels();
  // [audio-thread] Takes an offered tree and sets the active flag from the panel and it.
  void TakeExpression();
  // [audio-thread] ComputeDelaySamples held to the longest delay, computed again only when
  // "Milliseconds", "Samples", the rate or the longest delay changed since the last block.
  int BlockDelaySamples();

  std::deque<MEchotrail<float>> m_DelayLines;
  // The longest delay "Milliseconds" and "Samples" allow at the set-up rate; the lines are
  // reserved for it.
  int m_LongestDelay = 1;
  // What BlockDelaySamples computed last, and from what (the audio thread's own; NaN
  // milliseconds never match, so nothing is taken from a block that never ran).
  struct BlockDelay {
    double milliseconds = std::numeric_limits<double>::quiet_NaN();
    long long samples = 0;
    double sampleRate = 0;
    int longest = 0;
    int delay = 0;
  };
  BlockDelay m_BlockDelay;
  // The first line's length, for GetTailSamples on other threads.
  std::atomic<int> m_FirstDelayLength{0};
  std::vector<MDCBlocker1pole<6>> m_DCBlockers;
  bool m_RMSActive = false;
  double m_RMSNewWeight = 1;
  double m_RMSSmoothing = 0;
  double m_RMSHold = 0;
  std::vector<double> m_RMSValues;
  std::atomic<bool> m_EnvelopeActive{false};
  double m_AttackFactor = 0;
  double m_ReleaseFactor = 0;
  std::vector<double> m_EnvelopeValues;
  // Read by GetTailSamples on other threads.
  std::atomic<bool> m_ExpressionActive{false};
  MHandOffSlot<MExpressionT<double>::Item> m_ExpressionTree;
  // The names the formula is compiled against (every channel's set has them in this order).
  ExpressionChannel m_ExpressionNames{0.0};
  std::vector<std::unique_ptr<ExpressionChannel>> m_ExpressionChannels;
};

// The basic twin: the module hosted inside another plug-in.
class MKitboxPluginBasic : public MKitboxPlugin {
 public:
  using MKitboxPlugin::MKitboxPlugin;
  ~MKitboxPluginBasic() override;
};
