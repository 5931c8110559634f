/*
 * Runs audio through an optional high-pass and an optional low-pass, each a cascade of sections
 * whose count follows the slope, then applies gain and a dry/wet mix. AnyChangeNotify designs the
 * chains that are on; ProcessBasicPlugin hands them to RunChain, which uses that design while
 * frequency and Q are steady and redesigns for each sample while either glides. The channels share
 * the coefficients, but each has its own section histories, sized in SetupBasicPlugin. Setup must
 * come before processing, since RunChain handles no more channels than there are histories.
 */
#include "modules/bandpass/MNotchway2Plugin.h"

#include <algorithm>
#include <cmath>

#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "modules/MModuleTwins.h"
#include "plugin/MModuleFactories.h"

namespace {

// A frequency or Q that differs from its previous value by less than this counts as steady and
// keeps RunChain off the costly path that redesigns for each sample.
constexpr double kChange = 1e-10;
// Scales the Q parameter against the table's Q: at q = 0.7071 the product is 1 and the table value
// stands unchanged.
constexpr double kSqrt2 = 1.4142135623730951;

// The kept rows of the chain's sections into groups, made again where a design changed (a
// call of its own, so that the per-sample glide beside it keeps its registers).
__attribute__((noinline)) void KeptRows(MNotchway2Plugin::Chain& chain, MFilterPairKeptGroups* rows,
                                        const MFilterPairGroups** groups) {
  for (int k = 0; k < chain.m_Count; ++k) groups[k] = &rows[k].For(chain.m_Filters[k]);
}

// The version stamp of "Dry/Wet" and "Gain".
constexpr int kStampMix = 62;

// The value serves as both default and starting setting; the new limits are announced through
// OnRangeChanged before it is set.
template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

// One second-order section on one sample, as the chain kernels compute it: every term in
// double, the output held within the section limit (NaN becomes the upper limit, so a bad
// sample cannot poison the history).
inline double RunSection(const MFilter& f, MFilterState& s, double x) {
  // The feedback terms are added, so fb1 and fb2 must already carry their sign.
  double y = f.b0 * x + f.b1 * s.x1 + f.b2 * s.x2 + f.fb1 * s.y1 + f.fb2 * s.y2;
  // The test is negated because a comparison with NaN is false: written as y > limit, it would let
  // NaN through into y1.
  if (!(y <= MNotchway2Plugin::kSectionLimit)) y = MNotchway2Plugin::kSectionLimit;
  else if (y < -MNotchway2Plugin::kSectionLimit) y = -MNotchway2Plugin::kSectionLimit;
  // The older slots are filled first; the other way round, x2 and y2 would receive the new sample
  // instead of the last one.
  s.x2 = s.x1;
  s.x1 = x;
  s.y2 = s.y1;
  s.y1 = y;
  return y;
}

}  // namespace

MNotchway2Plugin::MNotchway2Plugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  m_HighPass.m_Count = 10;
  m_LowPass.m_Count = 10;
  InitializePluginID("MNotchway", "Filter");
  // Stand-alone, the module brings two macro controls and two LFOs of its own.
  m_Features.m_MultiParameterCountOverride = 2;
  m_Features.m_LFOCount = 2;
}

MNotchway2Plugin::~MNotchway2Plugin() = default;

void MNotchway2Plugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();

  SetRange(m_DryWet, 0, 1, 1);
  m_DryWet.SetD(this, "Dry/Wet", "depth",
                "<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully processed, 0% means "
                "no processing at all. Values in between may cause phase shifting effects.");
  m_DryWet.m_RegistrationNumber = kStampMix;
  // Read afresh in every block.
  m_DryWet.SetFlag(MParameter::kAnyChangeNotification, false);

  SetRange(m_Gain, -24, 24, 0);
  m_Gain.SetD(this, "Gain", "gain", "<name>Output gain</name> defines output gain.");
  m_Gain.SetAlternativeNameOnly("Output");
  m_Gain.SetFlag(MParameter::kAlternativeName, true);
  m_Gain.m_RegistrationNumber = kStampMix;

  const char* const frequencyHelp = "<name>Frequency</name> defines filter cut-off frequency.";
  const char* const qHelp = "<name>Q</name> defines resonance of the filter.";
  const char* const slopeHelp = "<name>Slope</name> defines slope of the filter.";

  m_HighPassEnable.SetG(this, "High-pass filter", "HPEnable",
                        "<name>High-pass filter panel</name> contains high-pass filter parameters.", 0, 0);
  // The high-pass starts at the bottom of the range and the low-pass at its top, so at the
  // defaults the two cut only near the edges.
  SetRange(m_HighPassFrequency, MValueFrequencyLog::kLog20, MValueFrequencyLog::kLog20000, MValueFrequencyLog::kLog20);
  m_HighPassFrequency.SetD(this, "Frequency", "HPF", frequencyHelp);
  SetRange(m_HighPassQ, 0.05, 100, kDefaultQ);
  m_HighPassQ.SetD(this, "Q", "HPQ", qHelp);
  m_HighPassSlope.SetE(this, "Slope", "HPSlope", slopeHelp, 2);

  m_LowPassEnable.SetG(this, "Low-pass filter", "LPEnable",
                       "<name>Low-pass filter panel</name> contains low-pass filter parameters.", 0, 0);
  SetRange(m_LowPassFrequency, MValueFrequencyLog::kLog20, MValueFrequencyLog::kLog20000,
           MValueFrequencyLog::kLog20000);
  // The arc is drawn from the top of the range.
  m_LowPassFrequency.m_Value.m_Origin = 1.0;
  m_LowPassFrequency.SetD(this, "Frequency", "LPF", frequencyHelp);
  SetRange(m_LowPassQ, 0.05, 100, kDefaultQ);
  m_LowPassQ.SetD(this, "Q", "LPQ", qHelp);
  m_LowPassSlope.SetE(this, "Slope", "LPSlope", slopeHelp, 2);
}

// Zeroes the histories in place and keeps their number, so the channel count of the last set-up
// still holds.
void MNotchway2Plugin::ResetBasicPlugin() {
  MAudioPlugin::ResetBasicPlugin();
  std::fill(m_HighPassStates.begin(), m_HighPassStates.end(), Chain::State{});
  std::fill(m_LowPassStates.begin(), m_LowPassStates.end(), Chain::State{});
}

void MNotchway2Plugin::SetupBasicPlugin() {
  MAudioPlugin::SetupBasicPlugin();
  // A negative channel count is taken as 0 before the cast, which would otherwise turn it into a
  // huge size.
  const size_t channels = static_cast<size_t>(std::max(m_MainChannels, 0));
  m_HighPassStates.assign(channels, Chain::State{});
  m_LowPassStates.assign(channels, Chain::State{});
}

// Sets only coefficients and the section count. The histories live apart in the per-channel
// states, so a redesign in the middle of a glide lets the sound run on without a restart.
void MNotchway2Plugin::DesignChain(Chain& chain, bool highPass, int slope, double logF, double q, double fs,
                                   bool tableQs) {
  // logF is a base-10 logarithm, so 3 gives 1000 Hz. The cap keeps the cut-off just under half the
  // sample rate: at 32000 Hz, a setting of 20000 Hz becomes 15968 Hz.
  const double f = std::min(std::exp(logF * 2.302585092994046), 0.499 * fs);
  const MFilterType::Enum second = highPass ? MFilterType::HighPass : MFilterType::LowPass;
  if (slope <= 0) {
    chain.m_Count = 0;
  } else if (slope == 1) {
    // A first-order section has no resonance to set, so q is ignored at this slope.
    chain.m_Filters[0].Initialize(highPass ? MFilterType::HighPass6 : MFilterType::LowPass6, 0, f, fs, kDefaultQ);
    chain.m_Count = 1;
  } else if (slope == 2) {
    chain.m_Filters[0].Initialize(second, 0, f, fs, q);
    chain.m_Count = 1;
  } else {
    // Slope 3 reads row 1, while slope 11 and anything above it read row 9, so a larger value
    // cannot index further.
    const MHigherOrderFilterDefinition& row = MHigherOrderFilterDefinitions[std::min(slope, 11) - 2];
    const int n = row.count;
    // Only the first section follows the Q parameter; the others keep their table values. With q =
    // 2 the first section gets about 2.83 times its table Q, and with tableQs exactly the table Q.
    chain.m_Filters[0].Initialize(second, 0, f, fs, tableQs ? row.q[0] : q * kSqrt2 * row.q[0]);
    for (int k = 1; k < n; ++k) chain.m_Filters[k].Initialize(second, 0, f, fs, row.q[k]);
    chain.m_Count = n;
  }
}

// Keeps the on/off states that ProcessBasicPlugin reads and designs the chains for the steady path
// of RunChain, which runs them as they are left here. A chain that is off is skipped and keeps its
// old coefficients.
void MNotchway2Plugin::AnyChangeNotify() {
  m_HighPassEnabled = m_HighPassEnable.IsOn();
  m_LowPassEnabled = m_LowPassEnable.IsOn();
  // Stands in while no sample rate is set, so that the design never divides by or caps against 0.
  const double fs = m_SampleRate > 0 ? m_SampleRate : 44100.0;
  if (m_HighPassEnabled)
    DesignChain(m_HighPass, true, static_cast<int>(m_HighPassSlope.m_Value.m_Storage.GetRaw()),
                m_HighPassFrequency.GetProcessing(), m_HighPassQ.GetProcessing(), fs, false);
  if (m_LowPassEnabled)
    DesignChain(m_LowPass, false, static_cast<int>(m_LowPassSlope.m_Value.m_Storage.GetRaw()),
                m_LowPassFrequency.GetProcessing(), m_LowPassQ.GetProcessing(), fs, false);
}

// The input and output may be the same buffers, as they are when the low-pass follows the
// high-pass. The count must be above 0, because the glide steps divide by it; ProcessBasicPlugin
// returns early otherwise.
void MNotchway2Plugin::RunChain(Chain& chain, std::vector<Chain::State>& states, bool highPass, int slope,
                                Frequency& frequency, Resonance& q, float** in, float** out, int count) {
  const int channels = std::min(m_MainChannels, static_cast<int>(states.size()));
  const double f = frequency.GetProcessing(), f0 = frequency.GetPrevious();
  const double r = q.GetProcessing(), r0 = q.GetPrevious();
  const bool glideF = std::fabs(f - f0) >= kChange;
  const bool glideQ = std::fabs(r - r0) >= kChange;
  if (!glideF && !glideQ) {
    // Channels in pairs: the pair chain kernel runs both at once, bit for bit as one
    // channel at a time, with the sections' kept rows.
    constexpr int kChainSections = static_cast<int>(sizeof(Chain::m_Filters) / sizeof(MFilter));
    MFilter* filters[kChainSections];
    const MFilterPairGroups* groups[kChainSections];
    MFilterState* statesA[kChainSections];
    MFilterState* statesB[kChainSections];
    MFilterPairKeptGroups* rows = highPass ? m_HighPassRows : m_LowPassRows;
    for (int k = 0; k < chain.m_Count; ++k) filters[k] = &chain.m_Filters[k];
    // Only the pair kernel takes the kept rows, so a single channel skips preparing them.
    if (channels >= 2) KeptRows(chain, rows, groups);
    int c = 0;
    // With five channels this runs 0 with 1 and 2 with 3, and channel 4 goes through the
    // single-channel kernel below.
    for (; c + 1 < channels; c += 2) {
      for (int k = 0; k < chain.m_Count; ++k) {
        statesA[k] = &states[static_cast<size_t>(c)].states[k];
        statesB[k] = &states[static_cast<size_t>(c) + 1].states[k];
      }
      MFilterMultiProcessSamples_PointersPairGroupsPtr(filters, groups, statesA, statesB, chain.m_Count, in[c],
                                                       in[c + 1], out[c], out[c + 1], count);
    }
    if (c < channels)
      MFilterMultiProcessSamplesPtr(chain.m_Filters, states[static_cast<size_t>(c)].states, chain.m_Count, in[c],
                                    out[c], count, 0);
    return;
  }
  // Marks the glide as done; otherwise the next block would start again from the old value. f0 and
  // r0 were read earlier and still hold the starting points.
  if (glideF) frequency.SetPrevious(f);
  if (glideQ) q.SetPrevious(r);
  // The frequency moves evenly on its logarithmic scale. From 2 to 3 (100 to 1000 Hz) over 100
  // samples the step is 0.01, and the last sample runs at 2.99; the design after the loop supplies
  // the 3.
  const double startF = glideF ? f0 : f, stepF = glideF ? (f - f0) / count : 0.0;
  const double startQ = glideQ ? r0 : r, stepQ = glideQ ? (r - r0) / count : 0.0;
  // A Q held near the default lets every section of a cascade take the table's own Q.
  const bool tableQs = !glideQ && slope >= 3 && std::fabs(r - kDefaultQ) < 0.001;
  const double fs = m_SampleRate > 0 ? m_SampleRate : 44100.0;
  // Samples form the outer loop so that one design serves all channels at that instant. The signal
  // stays in double between sections and is rounded to float once, at the end.
  for (int i = 0; i < count; ++i) {
    DesignChain(chain, highPass, slope, startF + i * stepF, startQ + i * stepQ, fs, tableQs);
    const int n = chain.m_Count;
    for (int c = 0; c < channels; ++c) {
      double x = in[c][i];
      MFilterState* s = states[static_cast<size_t>(c)].states;
      for (int k = 0; k < n; ++k) x = RunSection(chain.m_Filters[k], s[k], x);
      out[c][i] = static_cast<float>(x);
    }
  }
  // The glide lands on the new values: the steady blocks after it run exactly those.
  DesignChain(chain, highPass, slope, f, r, fs, tableQs);
}

void MNotchway2Plugin::ProcessBasicPlugin(float** in, float** out, int count) {
  if (count <= 0) return;
  // Without input the output must still be written, so it is filled with silence.
  if (!in) {
    ZeroDestination(out, count);
    return;
  }
  // With no filter on, the gain goes straight from in to out, and the Dry/Wet step below is not
  // reached.
  if (!m_HighPassEnabled && !m_LowPassEnabled) {
    ProcessGain(m_Gain, in, out, count, 1.0, 0);
    return;
  }
  if (m_HighPassEnabled) {
    // The first active chain reads in and writes out; a low-pass after it works in place on out.
    // The input thus remains available as the dry signal for the mix.
    RunChain(m_HighPass, m_HighPassStates, true, static_cast<int>(m_HighPassSlope.m_Value.m_Storage.GetRaw()),
             m_HighPassFrequency, m_HighPassQ, in, out, count);
    if (m_LowPassEnabled)
      RunChain(m_LowPass, m_LowPassStates, false, static_cast<int>(m_LowPassSlope.m_Value.m_Storage.GetRaw()),
               m_LowPassFrequency, m_LowPassQ, out, out, count);
  } else {
    RunChain(m_LowPass, m_LowPassStates, false, static_cast<int>(m_LowPassSlope.m_Value.m_Storage.GetRaw()),
             m_LowPassFrequency, m_LowPassQ, in, out, count);
  }
  // The gain comes before the mix, so it scales the filtered signal and not the dry part.
  ProcessGain(m_Gain, out, count, 1.0);
  ProcessDryWet(m_DryWet, in, out, count, 0);
}

// ---- Twin and factory ----------------------------------------------------------------------------

MNotchway2PluginBasic::~MNotchway2PluginBasic() = default;

// The caller owns the returned module, which the template has already marked as hosted inside
// another plug-in.
MAudioPlugin& MNotchway2PluginBasicInterface(MPluginCreateParams& params) {
  return MCreateBasicTwin<MNotchway2PluginBasic>(params);
}
