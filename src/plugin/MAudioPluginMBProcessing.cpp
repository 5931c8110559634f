// The multiband host's audio road: the block (ProcessBasicPlugin), the split of one band
// (ProcessMultiBand_Crossover), one band's instance with its mix, mute and bypass
// (ProcessMultiBand_Band), and the bypassed path.
//
// Every pointer table built here has the band instances' stride (their m_FullChannels), so
// a band instance reads its tables as it reads a host's; the host's own tables are mapped
// onto it at the start of the block. Slots from the channel count up to the stride are null.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/MTemp.h"
#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MBandSumKernels.h"
#include "dsp/kernels/MStereoKernels.h"
#include "kernel/MException.h"
#include "platform/accelerate/vDSP.h"
#include "plugin/MAudioPluginMB.h"
#include "plugin/MAudioPluginProcessing.h"

namespace {

// ln 10 / 20: dB to the natural logarithm of the linear gain.
constexpr double kDbToLn = 0.11512925464970228;
// Channel slots of one block's tables; more channels than this are not processed.
constexpr int kMaxSlots = 256;

// The ramp rule of the road: from the last-processed value to the current one when they
// differ by 1e-10 or more (which then becomes the last-processed value), else constant.
template <class P>
void Ramp(P& parameter, double& start, double& end) {
  end = static_cast<double>(parameter.GetProcessing());
  start = static_cast<double>(parameter.GetPrevious());
  if (std::fabs(end - start) >= 1e-10) parameter.SetPrevious(parameter.GetProcessing());
  else start = end;
}

// exp of a ramp's two ends: a constant ramp (equal ends, as Ramp hands it) and 0 dB take no
// second call, giving the values the calls would.
void ExpOfEnds(double x0, double x1, double& y0, double& y1) {
  y0 = x0 == 0 ? 1.0 : std::exp(x0);
  y1 = x1 == x0 ? y0 : (x1 == 0 ? 1.0 : std::exp(x1));
}

void Copy(const float* src, float* dst, int n) {
  if (src && dst && src != dst && n > 0) std::memmove(dst, src, sizeof(float) * static_cast<size_t>(n));
}

void ClearSamples(float* dst, int n) {
  if (dst && n > 0) std::memset(dst, 0, sizeof(float) * static_cast<size_t>(n));
}

void Scale(const float* src, float* dst, int n, float factor) {
  if (n > 0) vDSP_vsmul(src, 1, &factor, dst, 1, static_cast<vDSP_Length>(n));
}

// X -> Y with a gain ramp (start + i step); at unity it copies (nothing in place).
void ApplyGain(const float* x, float* y, int n, float start, float step) {
  if (!x || !y) return;
  if (std::fabs(step) >= 1e-10) MArray_MultiplyIncreasing_FloatPtr(y, x, n, start, step);
  else if (std::fabs(start - 1.0f) >= 1e-10) Scale(x, y, n, start);
  else Copy(x, y, n);
}

}  // namespace

void MAudioPluginMB::ProcessBasicPlugin(float** inputs, float** outputs, int n) {
  MEntryGuard("MAudioPluginMB::ProcessBasicPlugin", [&] {
    if (n <= 0 || !outputs || m_BandPlugins.empty()) return;
    TakeSpectralSplit();
    // Read first: the exchange (a locked instruction) runs only for a request.
    if (m_CrossoverChangeRequest.load(std::memory_order_relaxed) && m_CrossoverChangeRequest.exchange(false)) {
      m_RebuildingInBlock = true;
      ReInitializeCrossover(0, 0);
      m_RebuildingInBlock = false;
    }

    MultiBandProcessingState state;
    const int F = std::max(1, m_FullChannels);
    const int T = std::max(1, GetBand(0).m_FullChannels);
    const int C = std::max(0, std::min(m_MainChannels, T));
    const int I = inputs ? std::max(0, m_InputBusCount) : 0;
    const int O = std::max(0, m_OutputBusCount);
    if (C == 0 || I * T > kMaxSlots || O * T > kMaxSlots) return;
    const int B = std::clamp(m_ActiveBandCount, 1, GetBandCount());
    const bool serial = m_CrossoverTypeInUse == MCrossoverType::kSerial;
    state.m_InputBuses = I;
    state.m_OutputBuses = O;
    state.m_Channels = C;
    state.m_Stride = T;
    state.m_Bands = B;
    state.m_Type = m_CrossoverTypeInUse;

    // The host's tables in the road's stride. Only the slots of the buses the host and its
    // band instances read are written (the whole tables would be 10 KB per block), each
    // once: the host's pointer or null (a fill first starts a string store, which costs
    // more than these few slots).
    const int slots = std::min(kMaxSlots, T * std::max({I, O, GetBand(0).m_InputBusCount, GetBand(0).m_OutputBusCount}));
    float* in[kMaxSlots];
    float* out[kMaxSlots];
    for (int b = 0, s = 0; s < slots; ++b)
      for (int c = 0; c < T && s < slots; ++c, ++s) {
        in[s] = b < I && c < C ? inputs[b * F + c] : nullptr;
        out[s] = b < O && c < C ? outputs[b * F + c] : nullptr;
      }

    // Input analysis.
    const bool analyse = !(m_MBFeatures & kFixedBands) && I >= 1 &&
                         (GetDisplayedWindow() != nullptr || m_CrossoverAnalyzer.m_EnableWhenHidden);
    if (analyse) m_CrossoverAnalyzer.ProcessInput(in, I == 2 ? in + T : in, n, C);

    BuildBlockState(state, n);

    float** result = out;
    // The scratch and the sum's table stay alive until the result is copied out.
    MTemp scratch;
    MTemp levelScratch;
    float* sum[kMaxSlots];
    if (!analyse && FitsLeanBands(state, out, n)) {
      result = ProcessLeanBands(state, in, out, n);
    } else {
      // Scratch: the band signal (every input bus), the sum (cleared) and, with several
      // bands, the band output (every output bus).
      const size_t block = static_cast<size_t>(n);
      const int chunks = I * C + O * C + (B != 1 ? O * C : 0);
      float* memory = static_cast<float*>(
          scratch.GetBuffer(static_cast<int>(sizeof(float) * block * static_cast<size_t>(std::max(chunks, 1)))));
      float* signal[kMaxSlots];
      float* bandOut[kMaxSlots];
      std::fill_n(signal, slots, nullptr);
      std::fill_n(sum, slots, nullptr);
      std::fill_n(bandOut, slots, nullptr);
      for (int b = 0; b < I; ++b)
        for (int c = 0; c < C; ++c, memory += block) signal[b * T + c] = memory;
      for (int b = 0; b < O; ++b)
        for (int c = 0; c < C; ++c, memory += block) {
          sum[b * T + c] = memory;
          ClearSamples(memory, n);
        }

      // The "Level" type splits by a per-sample level.
      float* levels = nullptr;
      if (m_CrossoverTypeInUse == MCrossoverType::kLevel) {
        InitCrossover(MCrossoverType::kLevel, 1);
        levels = static_cast<float*>(levelScratch.GetBuffer(static_cast<int>(sizeof(float) * block)));
        double a = 0, e = 0;
        Ramp(m_CrossoverLevelValue, a, e);
        if (a != e) {
          for (int i = 0; i < n; ++i) {
            float v = static_cast<float>(a + i * (e - a) / n);
            v *= v;
            if (v < 1e-4f) v = 1e-4f;
            if (v < 1e-15f) v = 1e-15f;
            levels[i] = std::log(v) * 8.685889f;
          }
        } else {
          const float v = static_cast<float>(a);
          const float level =
              static_cast<float>(8.685889638065037 * std::log(std::max(static_cast<double>(v * v), 1e-4)));
          std::fill(levels, levels + n, level);
        }
      }

      // The bands.
      if (B == 1) {
        ProcessMultiBand_Crossover(state, 0, in, signal, n, levels);
        ProcessMultiBand_Band(state, 0, signal, out, sum, n);
      } else if (serial) {
        for (int b = 0; b < B; ++b) {
          ProcessMultiBand_Crossover(state, b, b == 0 ? in : out, signal, n, levels);
          ProcessMultiBand_Band(state, b, signal, out, out, n);
        }
      } else {
        for (int b = 0; b < O; ++b)
          for (int c = 0; c < C; ++c, memory += block) bandOut[b * T + c] = memory;
        for (int b = 0; b < B; ++b) {
          ProcessMultiBand_Crossover(state, b, in, signal, n, levels);
          ProcessMultiBand_Band(state, b, signal, bandOut, sum, n);
        }
        result = sum;
      }
    }

    ApplyOutputGain(state, result, n);
    if (result != out)
      for (int b = 0; b < O; ++b)
        for (int c = 0; c < C; ++c) Copy(result[b * T + c], out[b * T + c], n);

    if (analyse) m_CrossoverAnalyzer.ProcessOutput(out, n, C);
  });
}

void MAudioPluginMB::BuildBlockState(MultiBandProcessingState& state, int n) {
  // Gains: input side (input and temporary gain), output side (output gain, the
  // temporary gain undone).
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
  state.m_OutputGainStart = os;
  state.m_OutputGainEnd = oe;

  // The mix.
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
  if (m_MBFeatures & kDry) {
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
}

void MAudioPluginMB::ApplyOutputGain(const MultiBandProcessingState& state, float** result, int n) {
  const double os = state.m_OutputGainStart, oe = state.m_OutputGainEnd;
  if (std::fabs(os - 1) < 1e-10 && std::fabs(oe - 1) < 1e-10) return;
  double s = os, t = oe;
  if ((m_MBFeatures & kDryWet) && m_MBDryWetAffectsOutputGain) {
    s = os * state.m_MixStart + (1 - state.m_MixStart);
    t = oe * state.m_MixEnd + (1 - state.m_MixEnd);
  }
  const float start = static_cast<float>(s);
  const float step = static_cast<float>((t - s) / n);
  const bool constant = std::fabs(t - s) < 1e-10;
  const int C = state.m_Channels, T = state.m_Stride;
  for (int b = 0; b < state.m_OutputBuses; ++b)
    for (int c = 0; c < C; ++c) {
      float* y = result[b * T + c];
      if (!y) continue;
      if (constant) Scale(y, y, n, start);
      else if (std::fabs(step) >= 1e-10) MArray_MultiplyIncreasing_FloatPtr(y, y, n, start, step);
      else if (std::fabs(start - 1.0f) >= 1e-10) Scale(y, y, n, start);
    }
}

void MAudioPluginMB::PrepareLeanBands() {
  // No block runs during a set-up: the tables are rebuilt with the buffers.
  m_LeanFrames = 0;
  try {
    const int T = std::max(1, m_BandPlugins.empty() ? 1 : GetBand(0).m_FullChannels);
    const int C = std::max(0, std::min(m_MainChannels, T));
    const int I = m_InputBusCount, O = m_OutputBusCount;
    if (m_BandPlugins.empty() || C == 0 || I < 1 || O < 1 || I * T > kMaxSlots || O * T > kMaxSlots) return;
    const size_t frames = static_cast<size_t>(std::max(1, m_MaxBlockSize));
    const size_t samples = frames * static_cast<size_t>((I + 2 * O) * C);
    if (m_LeanBuffers.size() < samples) {
      m_LeanBuffers.clear();
      m_LeanBuffers.resize(samples);
    }
    m_LeanTables.assign(static_cast<size_t>((I + 2 * O) * T), nullptr);
    float* memory = m_LeanBuffers.data();
    for (int bus = 0; bus < I + 2 * O; ++bus)
      for (int c = 0; c < C; ++c, memory += frames) m_LeanTables[static_cast<size_t>(bus * T + c)] = memory;
    m_LeanInputBuses = I;
    m_LeanOutputBuses = O;
    m_LeanChannels = C;
    m_LeanStride = T;
    m_LeanFrames = static_cast<int>(frames);
  } catch (const std::exception&) {
    // Without the buffers every block takes the general path.
    m_LeanFrames = 0;
  }
}

bool MAudioPluginMB::FitsLeanBands(const MultiBandProcessingState& state, float** out, int n) const {
  if (n > m_LeanFrames || state.m_Bands < 2) return false;
  // "Serial" chains the bands, and "Level" takes a per-sample level from scratch.
  if (state.m_Type == MCrossoverType::kSerial || state.m_Type == MCrossoverType::kLevel) return false;
  // The tables are laid out for the set-up's buses, the band instances' among them.
  const MAudioPlugin& band = *m_BandPlugins[0];
  if (state.m_InputBuses != m_LeanInputBuses || state.m_OutputBuses != m_LeanOutputBuses ||
      state.m_Channels != m_LeanChannels || state.m_Stride != m_LeanStride ||
      band.m_InputBusCount != state.m_InputBuses || band.m_OutputBusCount != state.m_OutputBuses)
    return false;
  // The bands write straight into the host's outputs.
  for (int b = 0; b < state.m_OutputBuses; ++b)
    for (int c = 0; c < state.m_Channels; ++c)
      if (!out[b * state.m_Stride + c]) return false;
  return true;
}

float** MAudioPluginMB::ProcessLeanBands(const MultiBandProcessingState& state, float** in, float** out, int n) {
  const int I = state.m_InputBuses, O = state.m_OutputBuses, C = state.m_Channels, T = state.m_Stride;
  const int B = state.m_Bands;
  float** signal = m_LeanTables.data();
  float** wet = signal + I * T;
  float** sum = wet + O * T;

  // How a steady mix is the band sum kernel's form: with a separate dry, the wet signal
  // times the mix, then the dry signal times "Dry" added, as the band step's passes make
  // it; without one only a full mix, which leaves the wet signal alone. -1: the band step.
  const bool mixes = (m_MBFeatures & kDryWet) != 0;
  const bool dry = (m_MBFeatures & kDry) != 0;
  int form = -1;
  if (!mixes) {
    form = 0;
  } else if (!state.m_MixChanging && !(dry && state.m_DryChanging)) {
    const bool fullMix = std::fabs(state.m_MixStart - 1.0f) < 1e-10;
    if (dry) form = (fullMix ? 0 : kBandSumScaleWet) | (std::fabs(state.m_DryStart) >= 1e-10 ? kBandSumAddDry : 0);
    else if (fullMix) form = 0;
  }
  const int common = std::min(I, O);
  const size_t bytes = sizeof(float) * static_cast<size_t>(n);
  // Whether the sum holds bands yet (else it reads as zeros), and whether the last band's
  // pass wrote the outputs.
  bool summed = false;
  bool written = false;
  for (int b = 0; b < B; ++b) {
    ProcessMultiBand_Crossover(state, b, in, signal, n, nullptr);
    const size_t band = static_cast<size_t>(b);
    const bool delayed = mixes && (m_MBFeatures & kLatencyAlignment) && b < m_DryDelayBands &&
                         b < static_cast<int>(m_DryDelays.size());
    if (form < 0 || delayed || m_BandBypasses[band]->IsOn() || m_BandMutes[band]->IsOn()) {
      if (!summed)
        for (int bus = 0; bus < O; ++bus)
          for (int c = 0; c < C; ++c) std::memset(sum[bus * T + c], 0, bytes);
      summed = true;
      ProcessMultiBand_Band(state, b, signal, wet, sum, n);
      continue;
    }
    MAudioPlugin& instance = GetBand(b);
    // A block in one piece leaves its outputs' clamp to the band sum, which reads them anyway;
    // the instance says which channels it left.
    MAudioPlugin::MProcessing& road = *instance.m_Processing;
    road.m_OutputLimitLeft = 0;
    // A band whose set-up needs none of the road's optional stages takes its steady road,
    // which finds out itself whether this block needs them after all.
    const bool steady = n <= MRelaxedLoad(instance.m_SteadyFrames);
    if (steady || n <= instance.GetRoadPieceLimit(true)) {
      road.m_OutputLimitByCaller = true;
      if (steady) instance.Full_Process_Steady(signal, wet, n, m_MIDIState);
      else instance.Full_Process_Piece(signal, wet, n, m_MIDIState);
      road.m_OutputLimitByCaller = false;
    } else {
      instance.Full_Process(signal, wet, n, m_MIDIState);
    }
    const int unclamped = road.m_OutputLimitLeft;
    // The last band adds straight into the outputs: the split has read the inputs by now,
    // so a host processing in place loses nothing.
    const bool last = b == B - 1;
    float** target = last ? out : sum;
    for (int bus = 0; bus < O; ++bus)
      for (int c = 0; c < C; ++c) {
        const int k = bus * T + c;
        // Output buses beyond the inputs take the band's output unmixed.
        const int mix = (bus < common ? form : 0) | (c < unclamped ? kBandSumLimitWet : 0);
        MBandSum_AddMixed_FloatPtr(target[k], summed ? sum[k] : nullptr, wet[k], bus < common ? signal[k] : nullptr,
                                   n, state.m_MixStart, state.m_DryStart, mix,
                                   MAudioPlugin::MProcessing::kOutputLimit);
      }
    summed = true;
    written = last;
  }
  return written ? out : sum;
}

void MAudioPluginMB::ProcessMultiBand_Crossover(const MultiBandProcessingState& state, int band, float** source,
                                                float** bandSignal, int n, float* levels) {
  const int I = state.m_InputBuses, O = state.m_OutputBuses, C = state.m_Channels, T = state.m_Stride;
  const int B = state.m_Bands, type = state.m_Type;
  const bool serial = type == MCrossoverType::kSerial;

  // The band's input-side gain at the start and the end of the block.
  double a = 0, e = 0;
  Ramp(*m_BandGains[static_cast<size_t>(band)], a, e);
  double G0 = 1, G1 = 1;
  ExpOfEnds(a * kDbToLn, e * kDbToLn, G0, G1);
  const double J0 = serial && band > 0 ? 1.0 : state.m_InputGainStart;
  const double J1 = serial && band > 0 ? 1.0 : state.m_InputGainEnd;
  auto combined = [&](double G, double J, double m) {
    if ((m_MBFeatures & kDryWet) && m_DryWetAffectsInputGain) {
      if (m_MBDryWetAffectsInputGain) return 1 + (G * J - 1) * m;
      return J * (1 + (G - 1) * m);
    }
    return G * J;
  };
  const double g0 = combined(G0, J0, state.m_MixStart);
  const double g1 = combined(G1, J1, state.m_MixEnd);
  const float start = static_cast<float>(g0);
  // Equal ends give no ramp without the division (ApplyGain takes a zero step as the NaN
  // of two equal infinities, as no ramp).
  const float step = g1 == g0 ? 0.0f : static_cast<float>((g1 - g0) / n);
  auto gain = [&](const float* x, float* y) { ApplyGain(x, y, n, start, step); };
  auto gainBus = [&](int bus) {
    for (int c = 0; c < C; ++c) gain(source[bus * T + c], bandSignal[bus * T + c]);
  };
  auto gainBusInPlace = [&](int bus) {
    for (int c = 0; c < C; ++c) gain(bandSignal[bus * T + c], bandSignal[bus * T + c]);
  };
  auto split = [&](int bus) { return bus == 0 || m_FilterSideChain; };
  // Without a side chain in use the other buses only carry bus 0's band signal.
  auto copyBusZero = [&] {
    for (int bus = 1; bus < I; ++bus)
      for (int c = 0; c < C; ++c) Copy(bandSignal[c], bandSignal[bus * T + c], n);
  };
  const int stride = std::max(1, m_ChannelsPerBus);

  if (serial) {
    for (int bus = 0; bus < std::min(I, O); ++bus) gainBus(bus);
  } else if (B == 1 || type == MCrossoverType::kParallel) {
    for (int bus = 0; bus < I; ++bus) gainBus(bus);
  } else if (type == MCrossoverType::kAnalogLP || type == MCrossoverType::kLinearPhase ||
             type == MCrossoverType::kHybrid) {
    const int buses = m_SideChainInUse ? I : std::min(I, 1);
    for (int bus = 0; bus < buses; ++bus) {
      gainBus(bus);
      if (!split(bus) || !m_FIRCrossover || band >= m_FIRCrossover->GetBandCount()) continue;
      for (int c = 0; c < C; ++c) {
        const size_t index = static_cast<size_t>(bus * stride + c);
        if (index >= m_FIRStates.size()) continue;
        auto& list = m_FIRStates[index];
        // Made by the set-up for every band the host can run.
        if (band >= static_cast<int>(list.size())) continue;
        float* y = bandSignal[bus * T + c];
        m_FIRCrossover->GetFilter(band).ProcessSamplesFFT(*list[static_cast<size_t>(band)], y, y, n);
      }
    }
    if (!m_SideChainInUse) copyBusZero();
  } else if (type == MCrossoverType::kLevel) {
    for (int bus = 0; bus < I; ++bus) {
      gainBus(bus);
      if (!split(bus) || !levels) continue;
      const bool constant = n == 1 || levels[0] == levels[1];
      const float factor =
          constant ? static_cast<float>(std::exp(kDbToLn * static_cast<float>(m_LevelCrossover.GetGainDb(band, levels[0]))))
                   : 1.0f;
      for (int c = 0; c < C; ++c) {
        float* y = bandSignal[bus * T + c];
        if (constant) Scale(y, y, n, factor);
        else m_LevelCrossover.Process<float>(band, y, y, n, levels);
      }
    }
  } else if (type == MCrossoverType::kPanorama || type == MCrossoverType::kMidSide) {
    for (int bus = 0; bus < I; ++bus) {
      gainBus(bus);
      if (C < 2 || !split(bus)) continue;
      float* l = bandSignal[bus * T];
      float* r = bandSignal[bus * T + 1];
      m_PanoramaCrossover.Process<float>(band, l, r, l, r, n);
      for (int c = 2; c < C; ++c) Scale(bandSignal[bus * T + c], bandSignal[bus * T + c], n, 1.0f / B);
    }
  } else if (type == MCrossoverType::kSpectrum || type == MCrossoverType::kTonalTransient) {
    for (int bus = 0; bus < I; ++bus) {
      const size_t crossover = static_cast<size_t>(bus);
      if (!split(bus))
        for (int c = 0; c < C; ++c) Copy(source[bus * T + c], bandSignal[bus * T + c], n);
      else if (crossover < m_SpectralCrossovers.size() && band < m_SpectralCrossovers[crossover]->GetBandCount())
        m_SpectralCrossovers[crossover]->Process(band, source + bus * T, bandSignal + bus * T, n);
      else if (crossover >= m_SpectralCrossovers.size() && band == 0)
        // No split yet (the main thread is building it): the first band carries everything.
        for (int c = 0; c < C; ++c) Copy(source[bus * T + c], bandSignal[bus * T + c], n);
      else
        // A band the split in use does not have yet stays silent until the new one comes.
        for (int c = 0; c < C; ++c) std::memset(bandSignal[bus * T + c], 0, sizeof(float) * static_cast<size_t>(n));
      gainBusInPlace(bus);
    }
  } else {
    // "Analog", and any value without a row of its own.
    const int buses = m_SideChainInUse ? I : std::min(I, 1);
    for (int bus = 0; bus < buses; ++bus) {
      for (int c = 0; c < C; ++c) {
        const size_t index = static_cast<size_t>(bus * stride + c);
        float* x = source[bus * T + c];
        float* y = bandSignal[bus * T + c];
        if (split(bus) && c + 1 < C && index + 1 < m_IIRStates.size()) {
          // Two channels side by side, as the two calls would split them.
          m_IIRCrossover.ProcessOptimizedPair<float>(*m_IIRStates[index], *m_IIRStates[index + 1], band, x,
                                                     source[bus * T + c + 1], y, bandSignal[bus * T + c + 1], n);
          ++c;
        } else if (split(bus) && index < m_IIRStates.size()) {
          m_IIRCrossover.ProcessOptimized<float>(*m_IIRStates[index], band, x, y, n);
        } else {
          Copy(x, y, n);
        }
      }
      gainBusInPlace(bus);
    }
    if (!m_SideChainInUse) copyBusZero();
  }

  // Band alignment: the faster bands wait for the slowest.
  if (!serial && (m_MBFeatures & kLatencyAlignment) && band < m_BandDelayBands &&
      band < static_cast<int>(m_BandDelays.size())) {
    auto& lines = m_BandDelays[static_cast<size_t>(band)];
    for (int bus = 0; bus < I; ++bus)
      for (int c = 0; c < C; ++c) {
        const size_t line = static_cast<size_t>(bus * std::max(1, m_MainChannels) + c);
        if (line < lines.size()) lines[line]->ProcessSamples(bandSignal[bus * T + c], n);
      }
  }

  // Band pan: moves signal from one side into the other.
  if (C == 2) {
    Ramp(*m_BandPans[static_cast<size_t>(band)], a, e);
    double p0 = a, dp = (e - a) / n;
    if ((m_MBFeatures & kDryWet) && m_DryWetAffectsInputPan) {
      p0 = a * state.m_MixStart;
      dp = (e - a) * static_cast<float>(state.m_MixStart / static_cast<float>(n));
    }
    if (std::fabs(p0) >= 1e-10 || std::fabs(dp) >= 1e-10) {
      for (int bus = 0; bus < I; ++bus) {
        float* l = bandSignal[bus * T];
        float* r = bandSignal[bus * T + 1];
        if (!l || !r) continue;
        if (std::fabs(dp) < 1e-10) {
          MArray_Panorama_FloatPtr(l, r, l, r, n, 1.0f, static_cast<float>(p0), 0, nullptr);
          continue;
        }
        for (int i = 0; i < n; ++i) {
          const double p = p0 + i * dp;
          const double x = l[i], y = r[i];
          if (p >= 0) {
            l[i] = static_cast<float>((1 - p) * x);
            r[i] = static_cast<float>(y + p * x);
          } else {
            l[i] = static_cast<float>(x - p * y);
            r[i] = static_cast<float>((1 + p) * y);
          }
        }
      }
    }
  }
}

void MAudioPluginMB::ProcessMultiBand_Band(const MultiBandProcessingState& state, int band, float** X, float** Y,
                                           float** Z, int n) {
  const int I = state.m_InputBuses, O = state.m_OutputBuses, C = state.m_Channels, T = state.m_Stride;
  const int B = state.m_Bands;
  const bool serial = state.m_Type == MCrossoverType::kSerial;
  const bool bypassed = m_BandBypasses[static_cast<size_t>(band)]->IsOn();
  const bool muted = m_BandMutes[static_cast<size_t>(band)]->IsOn();
  const int common = std::min(I, O);

  if (bypassed && serial) {
    for (int bus = 0; bus < common; ++bus)
      for (int c = 0; c < C; ++c) Copy(X[bus * T + c], Y[bus * T + c], n);
    return;
  }
  if (!bypassed) {
    GetBand(band).Full_Process(I > 0 ? X : nullptr, Y, n, m_MIDIState);

    if (m_MBFeatures & kDryWet) {
      const bool dry = (m_MBFeatures & kDry) != 0;
      const bool delayed = !serial && (m_MBFeatures & kLatencyAlignment) && band < m_DryDelayBands &&
                           band < static_cast<int>(m_DryDelays.size());
      const bool ramp = std::fabs(state.m_MixStep) >= 1e-10 || (dry && std::fabs(state.m_DryStep) >= 1e-10);
      const float m = state.m_MixStart, ms = state.m_MixStep, d = state.m_DryStart, ds = state.m_DryStep;
      MTemp delayScratch;
      float* delayedDry = delayed ? static_cast<float*>(delayScratch.GetBuffer(static_cast<int>(sizeof(float) * n))) : nullptr;
      for (int bus = 0; bus < common; ++bus)
        for (int c = 0; c < C; ++c) {
          float* wet = Y[bus * T + c];
          float* x = X[bus * T + c];
          if (!wet || !x) continue;
          if (!delayed && !state.m_MixChanging && !(dry && state.m_DryChanging)) {
            if (!dry) {
              if (std::fabs(m - 1.0f) >= 1e-10) MArray_CombineI_FloatPtr(wet, x, n, m, 1.0f - m);
            } else {
              if (std::fabs(m - 1.0f) >= 1e-10) Scale(wet, wet, n, m);
              if (std::fabs(d) >= 1e-10) MArray_MultiplyAdd_FloatPtr(wet, x, n, d);
            }
            continue;
          }
          const float* drySignal = x;
          if (delayed) {
            auto& lines = m_DryDelays[static_cast<size_t>(band)];
            const size_t line = static_cast<size_t>(bus * std::max(1, m_MainChannels) + c);
            if (line < lines.size()) {
              lines[line]->ProcessSamples(x, delayedDry, n);
              drySignal = delayedDry;
            }
          }
          if (!dry) {
            if (ramp) MArray_CombineIncreasing_FloatPtr(wet, drySignal, wet, n, 1.0 - m, -static_cast<double>(ms), m, ms);
            else MArray_CombineI_FloatPtr(wet, drySignal, n, m, 1.0f - m);
          } else {
            if (ramp) MArray_CombineIncreasing_FloatPtr(wet, wet, drySignal, n, m, ms, d, ds);
            else MArray_CombineI_FloatPtr(wet, drySignal, n, m, d);
          }
        }
    }
  }

  if (serial) return;
  if (B >= 2) {
    if (muted) return;
    for (int bus = 0; bus < O; ++bus)
      for (int c = 0; c < C; ++c) {
        const float* add = bypassed ? (bus < I ? X[bus * T + c] : nullptr) : Y[bus * T + c];
        if (add && Z[bus * T + c]) vDSP_vadd(Z[bus * T + c], 1, add, 1, Z[bus * T + c], 1, static_cast<vDSP_Length>(n));
      }
    return;
  }
  // One band: the instance wrote the outputs itself.
  if (muted) {
    for (int bus = 0; bus < common; ++bus)
      for (int c = 0; c < C; ++c) ClearSamples(Y[bus * T + c], n);
  } else if (bypassed) {
    // The outputs beyond the inputs were not written by anyone: silence.
    for (int bus = 0; bus < O; ++bus)
      for (int c = 0; c < C; ++c) {
        if (bus < I) Copy(X[bus * T + c], Y[bus * T + c], n);
        else ClearSamples(Y[bus * T + c], n);
      }
  }
}

void MAudioPluginMB::ProcessBypassed(float* samples, int count, int channel) {
  MEntryGuard("MAudioPluginMB::ProcessBypassed", [&] {
    if (!samples || count <= 0 || m_ActiveBandCount < 2 || m_CrossoverTypeInUse != MCrossoverType::kAnalog) return;
    if (channel < 0 || channel >= static_cast<int>(m_IIRStates.size())) return;
    m_IIRCrossover.ProcessBypassed<float>(*m_IIRStates[static_cast<size_t>(channel)], channel, samples, samples, count);
  });
}

void MAudioPluginMB::ProcessUpdate() {
  MEntryGuard("MAudioPluginMB::ProcessUpdate", [&] {
    if (GetDisplayedWindow()) MAudioPlugin::ProcessUpdate();
  });
}
