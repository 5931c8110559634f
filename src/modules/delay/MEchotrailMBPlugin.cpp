#include "modules/delay/MEchotrailMBPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MBandSumKernels.h"
#include "kernel/MException.h"
#include "modules/MModuleTwins.h"
#include "platform/accelerate/vDSP.h"

namespace {

// ln 10 / 20: dB to the natural logarithm of the linear gain.
constexpr double kDbToLn = 0.11512925464970228;

// The host road's ramp rule: from the last-processed value to the current one when they
// differ by 1e-10 or more (which then becomes the last-processed value), else constant.
template <class P>
void Ramp(P& parameter, double& start, double& end) {
  end = static_cast<double>(parameter.GetProcessing());
  start = static_cast<double>(parameter.GetPrevious());
  if (std::fabs(end - start) >= 1e-10) parameter.SetPrevious(parameter.GetProcessing());
  else start = end;
}

// exp of a ramp's two ends as the host road takes them: a constant ramp and 0 dB take no
// second call.
void ExpOfEnds(double x0, double x1, double& y0, double& y1) {
  y0 = x0 == 0 ? 1.0 : std::exp(x0);
  y1 = x1 == x0 ? y0 : (x1 == 0 ? 1.0 : std::exp(x1));
}

void Scale(float* y, int n, float factor) { vDSP_vsmul(y, 1, &factor, y, 1, static_cast<vDSP_Length>(n)); }

}  // namespace

MEchotrailMBPlugin::MEchotrailMBPlugin(MPluginCreateParams& params) : MAudioPluginMB(params) {
  MModuleMBTwinSettings settings;
  settings.identity = kIdentity;
  settings.category = "Delay";
  settings.legacy = kLegacyIdentity;
  MInitializeMBTwin<MEchotrailPluginBasic>(*this, settings);
  m_OutputGainVersion = 1;
  // A separate "Dry" beside "Wet", and the option the other twins with their own dry ask for.
  m_MBFeatures = static_cast<uint16_t>(m_MBFeatures | kDry | 0x1000u);
  m_Features.m_RegisterOversampling = false;
  m_Features.m_MIDIControllerCount = 32;
}

MEchotrailMBPlugin::~MEchotrailMBPlugin() = default;

void MEchotrailMBPlugin::Setup_Locked() {
  MAudioPluginMB::Setup_Locked();
  try {
    const int frames = std::max(1, m_MaxBlockSize);
    // No block runs during a set-up: the tables are rebuilt with the buffers.
    if (m_LeanBuffers.size() < 6 * static_cast<size_t>(frames)) {
      m_LeanBuffers.clear();
      m_LeanBuffers.resize(6 * static_cast<size_t>(frames));
    }
    float* memory = m_LeanBuffers.data();
    for (float** table : {m_LeanSignal, m_LeanWet, m_LeanSum})
      for (int c = 0; c < 2; ++c, memory += frames) table[c] = memory;
    m_LeanFrames = frames;
  } catch (const std::exception&) {
    // Without the buffers every block takes the host's road.
    m_LeanFrames = 0;
  }
}

bool MEchotrailMBPlugin::TakesLeanRoad(float** inputs, float** outputs, int n) {
  if (n <= 0 || n > m_LeanFrames || !inputs || !outputs || m_BandPlugins.empty()) return false;
  // A pending split or crossover change is the host's to apply first.
  if (m_SpectralSlot.IsPending() || m_CrossoverChangeRequest.load(std::memory_order_relaxed)) return false;
  if (m_CrossoverTypeInUse != MCrossoverType::kAnalog || (m_MBFeatures & kLatencyAlignment) || m_SideChainInUse)
    return false;
  if (std::clamp(m_ActiveBandCount, 1, GetBandCount()) < 2) return false;
  const MAudioPlugin& band = GetBand(0);
  if (m_FullChannels < 2 || m_MainChannels != 2 || band.m_FullChannels != 2 || m_InputBusCount != 1 ||
      m_OutputBusCount != 1 || band.m_InputBusCount != 1 || band.m_OutputBusCount != 1)
    return false;
  const bool analyse = !(m_MBFeatures & kFixedBands) &&
                       (GetDisplayedWindow() != nullptr || m_CrossoverAnalyzer.m_EnableWhenHidden);
  return !analyse;
}

void MEchotrailMBPlugin::ProcessBasicPlugin(float** inputs, float** outputs, int n) {
  if (!TakesLeanRoad(inputs, outputs, n)) {
    MAudioPluginMB::ProcessBasicPlugin(inputs, outputs, n);
    return;
  }
  MEntryGuard("MEchotrailMBPlugin::ProcessBasicPlugin", [&] { ProcessLeanBlock(inputs, outputs, n); });
}

void MEchotrailMBPlugin::ProcessLeanBlock(float** inputs, float** outputs, int n) {
  // The block's state as the host's road builds it (the same ramps, in the same order).
  MultiBandProcessingState state;
  const int B = std::clamp(m_ActiveBandCount, 1, GetBandCount());
  state.m_InputBuses = 1;
  state.m_OutputBuses = 1;
  state.m_Channels = 2;
  state.m_Stride = 2;
  state.m_Bands = B;
  state.m_Type = m_CrossoverTypeInUse;

  double os = m_OutputMeterFactor, oe = m_OutputMeterFactor;
  double a = 0, e = 0;
  if (m_MBFeatures & kInputGain) {
    Ramp(m_InputGain, a, e);
    ExpOfEnds(a * kDbToLn, e * kDbToLn, state.m_InputGainStart, state.m_InputGainEnd);
  }
  if (m_MBFeatures & kOutputGain) {
    Ramp(m_OutputGain, a, e);
    double g0 = 1, g1 = 1;
    ExpOfEnds(a * kDbToLn, e * kDbToLn, g0, g1);
    os *= g0;
    oe *= g1;
  }
  if (m_MBFeatures & kTempGain) {
    Ramp(m_TempGain, a, e);
    double g0 = 1, g1 = 1;
    ExpOfEnds(a * kDbToLn, e * kDbToLn, g0, g1);
    state.m_InputGainStart *= g0;
    state.m_InputGainEnd *= g1;
    ExpOfEnds(-m_TempGainReversal * a * kDbToLn, -m_TempGainReversal * e * kDbToLn, g0, g1);
    os *= g0;
    oe *= g1;
  }
  if (m_MBFeatures & kDryWet) {
    if (m_DryWet100) {
      state.m_MixStart = state.m_MixEnd = 1;
    } else if (m_DryWet0) {
      state.m_MixStart = state.m_MixEnd = 0;
    } else {
      Ramp(m_DryWet, a, e);
      state.m_MixStart = static_cast<float>(a);
      if (a != e) {
        state.m_MixStep = static_cast<float>((e - a) / static_cast<double>(static_cast<float>(n)));
        state.m_MixChanging = true;
      }
      state.m_MixEnd = state.m_MixStart + static_cast<float>(n) * state.m_MixStep;
    }
  }
  const bool dry = (m_MBFeatures & kDry) != 0;
  if (dry) {
    if (m_DryWet2100) {
      state.m_DryStart = 1;
    } else if (m_DryWet20) {
      state.m_DryStart = 0;
    } else {
      Ramp(m_Dry, a, e);
      state.m_DryStart = static_cast<float>(a);
      if (a != e) {
        state.m_DryStep = static_cast<float>((e - a) / static_cast<double>(static_cast<float>(n)));
        state.m_DryChanging = true;
      }
    }
  }

  // The fused pass mixes as the host's band step does for a steady mix with a separate dry
  // (or no mix at all): the wet signal times the mix, then the dry signal times "Dry" added.
  const bool mixes = (m_MBFeatures & kDryWet) != 0;
  const bool steady = !mixes || (dry && !state.m_MixChanging && !state.m_DryChanging);
  int form = 0;
  if (mixes && std::fabs(state.m_MixStart - 1.0f) >= 1e-10) form |= kBandSumScaleWet;
  if (mixes && std::fabs(state.m_DryStart) >= 1e-10) form |= kBandSumAddDry;

  float* in[2] = {inputs[0], inputs[1]};
  float* out[2] = {outputs[0], outputs[1]};
  float** signal = m_LeanSignal;
  float** wet = m_LeanWet;
  float** sum = m_LeanSum;
  const size_t bytes = sizeof(float) * static_cast<size_t>(n);
  // Whether the sum holds bands yet (else it reads as zeros), and whether the last band's
  // pass wrote the outputs.
  bool summed = false;
  bool written = false;
  for (int b = 0; b < B; ++b) {
    ProcessMultiBand_Crossover(state, b, in, signal, n, nullptr);
    const bool plain = steady && !m_BandBypasses[static_cast<size_t>(b)]->IsOn() &&
                       !m_BandMutes[static_cast<size_t>(b)]->IsOn();
    if (!plain) {
      if (!summed)
        for (float* s : {sum[0], sum[1]}) std::memset(s, 0, bytes);
      summed = true;
      ProcessMultiBand_Band(state, b, signal, wet, sum, n);
      continue;
    }
    MAudioPlugin& band = GetBand(b);
    if (n <= band.GetRoadPieceLimit(true)) band.Full_Process_Piece(signal, wet, n, m_MIDIState);
    else band.Full_Process(signal, wet, n, m_MIDIState);
    // The last band adds straight into the outputs: the split has read the inputs by now,
    // so a host processing in place loses nothing.
    const bool last = b == B - 1;
    float** target = last ? out : sum;
    for (int c = 0; c < 2; ++c)
      MBandSum_AddMixed_FloatPtr(target[c], summed ? sum[c] : nullptr, wet[c], signal[c], n, state.m_MixStart,
                                 state.m_DryStart, form);
    summed = true;
    written = last;
  }
  if (!written)
    for (int c = 0; c < 2; ++c) {
      if (summed) std::memcpy(out[c], sum[c], bytes);
      else std::memset(out[c], 0, bytes);
    }

  // The output stage: output gain, the share of the mix that it may not touch taken out.
  if (std::fabs(os - 1) >= 1e-10 || std::fabs(oe - 1) >= 1e-10) {
    double s = os, t = oe;
    if ((m_MBFeatures & kDryWet) && m_MBDryWetAffectsOutputGain) {
      s = os * state.m_MixStart + (1 - state.m_MixStart);
      t = oe * state.m_MixEnd + (1 - state.m_MixEnd);
    }
    const float start = static_cast<float>(s);
    const float step = static_cast<float>((t - s) / n);
    const bool constant = std::fabs(t - s) < 1e-10;
    for (float* y : out) {
      if (constant) Scale(y, n, start);
      else if (std::fabs(step) >= 1e-10) MArray_MultiplyIncreasing_FloatPtr(y, y, n, start, step);
      else if (std::fabs(start - 1.0f) >= 1e-10) Scale(y, n, start);
    }
  }
}
