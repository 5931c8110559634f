#pragma once
// MNotchway2Plugin: the band-pass module. A switchable high-pass chain followed by a
// switchable low-pass chain, each with a cut-off ("HPF"/"LPF", held as the decimal logarithm
// of Hz), a resonance ("HPQ"/"LPQ") and a slope of 6 to 120 dB per octave built from up to
// ten second-order sections; then the output gain and the dry/wet mix.
//
//   MNotchway2Plugin        the module; constructed directly it is a stand-alone plug-in
//                           with 2 macro controls and 2 LFOs of its own
//   MNotchway2PluginBasic   the basic twin: catalogue entry "BandPass" (no multiband twin)
//
// Slopes: "Off" passes the signal, "6" is one first-order section, "12" one second-order
// section at the user's Q, "24" to "120" are Butterworth cascades of 2 to 10 sections
// (MHigherOrderFilterDefinitions) whose first, sharpest section takes the user's Q relative
// to 0.7071: the default Q gives the exact Butterworth response. Cut-offs are held below
// 0.499 times the sample rate.
//
// Block road (ProcessBasicPlugin): neither filter on: output = input × "Gain", no mix.
// Otherwise high-pass (in → out), low-pass (→ out), "Gain", "Dry/Wet" against the input.
// A chain whose frequency or Q moved by 1e-10 or more since its last block is redesigned
// for every sample along a linear glide of the stored values (sample i at old + i × (new −
// old) / count) and run section by section in double precision; a steady chain runs the
// stereo chain kernel on each pair of channels (the chain kernel on a last odd one), which
// gives each channel what the chain kernel gives it alone. Both paths keep their history in
// the same per-channel states (the kernels never fuse pairs, whose history has another form), so
// either kind of block continues the other without a click. A glide ends with the chain
// designed at the new values, so the steady blocks after it run exactly those.
//
// Memory: the per-channel states are sized at set-up; processing allocates nothing, and
// any block length is processed whole (neither path needs scratch).
//
// Threads: every entry point runs on the engine's processing road or under its locks;
// coefficients change only in AnyChangeNotify and inside ProcessBasicPlugin.
#include <vector>

#include "dsp/MFilter.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "kernel/MKeywordTables.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterFrequency.h"
#include "params/MParameterGain.h"
#include "params/MValueFrequency.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "plugin/MAudioPlugin.h"

class MNotchway2Plugin : public MAudioPlugin {
 public:
  using Chain = MMultiFilter<10>;
  static constexpr double kDefaultQ = 0.7071067811865476;
  // A magnitude no section output exceeds.
  static constexpr double kSectionLimit = 100000.0;

  explicit MNotchway2Plugin(MPluginCreateParams& params);
  ~MNotchway2Plugin() override;

  // Takes both switches and redesigns each enabled chain from the current values; a
  // disabled chain keeps its sections and its count.
  void AnyChangeNotify() override;
  // [audio-thread, lock-free] The block road above. count <= 0 does nothing; null inputs
  // give silence.
  void ProcessBasicPlugin(float** in, float** out, int count) override;
  // 16384 samples at every rate.
  int GetTailSamples() override { return 16384; }
  void InitializePluginFeatures() override;
  // The engine's set-up, then one zeroed state per channel and chain.
  void SetupBasicPlugin() override;
  // [audio-thread] Every chain state zeroed.
  void ResetBasicPlugin() override;

  // Designs chain for slope index s (0 "Off" to 11 "120"), the stored frequency value
  // logF (log10 Hz), Q q and rate fs. tableQs gives every section of a cascade the
  // table's Q (the glide's rule for a Q within 0.001 of the default).
  static void DesignChain(Chain& chain, bool highPass, int slope, double logF, double q, double fs, bool tableQs);

  Chain& GetHighPassChain() { return m_HighPass; }
  Chain& GetLowPassChain() { return m_LowPass; }
  // Channel c's states of each chain (null beyond the set-up's channel count).
  Chain::State* GetHighPassState(int c) { return StateOf(m_HighPassStates, c); }
  Chain::State* GetLowPassState(int c) { return StateOf(m_LowPassStates, c); }

  MParameterDoubleT<MValuePercents, double> m_DryWet;
  MParameterGainT<MValueGainCO> m_Gain;
  MParameterGroup m_HighPassEnable;
  MParameterFrequency_GetSetLogT<MParameterDoubleT<MValueFrequencyLog, double> > m_HighPassFrequency;
  MParameterDoubleT<MValueScalePowerT<MValueDouble2, 4>, double> m_HighPassQ;
  MParameterEnumT<MKeywords::MHighPassType> m_HighPassSlope{12};
  MParameterGroup m_LowPassEnable;
  MParameterFrequency_GetSetLogT<MParameterDoubleT<MValueFrequencyLog, double> > m_LowPassFrequency;
  MParameterDoubleT<MValueScalePowerT<MValueDouble2, 4>, double> m_LowPassQ;
  MParameterEnumT<MKeywords::MLowPassType> m_LowPassSlope{12};

 private:
  using Frequency = MParameterFrequency_GetSetLogT<MParameterDoubleT<MValueFrequencyLog, double> >;
  using Resonance = MParameterDoubleT<MValueScalePowerT<MValueDouble2, 4>, double>;
  static Chain::State* StateOf(std::vector<Chain::State>& states, int c) {
    return c >= 0 && c < static_cast<int>(states.size()) ? &states[static_cast<size_t>(c)] : nullptr;
  }
  // Runs one chain over the block (steady or gliding), in → out, which may be one array.
  void RunChain(Chain& chain, std::vector<Chain::State>& states, bool highPass, int slope, Frequency& frequency,
                Resonance& q, float** in, float** out, int count);

  Chain m_HighPass;
  Chain m_LowPass;
  bool m_HighPassEnabled = false;
  bool m_LowPassEnabled = false;
  std::vector<Chain::State> m_HighPassStates;
  std::vector<Chain::State> m_LowPassStates;
  // The two-channel kernel's rows of each chain's sections, each made again by the first pair
  // call after its section's design changed.
  MFilterPairKeptGroups m_HighPassRows[sizeof(Chain::m_Filters) / sizeof(MFilter)];
  MFilterPairKeptGroups m_LowPassRows[sizeof(Chain::m_Filters) / sizeof(MFilter)];
};

// The basic twin: the module hosted inside another plug-in.
class MNotchway2PluginBasic : public MNotchway2Plugin {
 public:
  using MNotchway2Plugin::MNotchway2Plugin;
  ~MNotchway2PluginBasic() override;
};
