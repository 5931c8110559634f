// The dynamics module's audio road: ProcessBasicPlugin and the saturators, and the engine's
// per-block questions (tail, silent stretches, end of the tail).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/MRMS.h"
#include "dsp/MSameBits.h"
#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "modules/dynamics/MSquashforgePlugin.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/ipp/ipps.h"

namespace {

constexpr float kLevelFloor = 1e-15f;
constexpr double kDbToLn = 0.11512925464970228;  // 10^(x/20) = exp(kDbToLn x)

// Every detector sample of from through a compiled curve into to (which may be from); with
// magnitude the samples become their magnitudes first.
void MapThrough(MEnvelopeComputer& curve, float** from, float** to, int count, int channelCount, bool magnitude) {
  for (int c = 0; c < channelCount; ++c) {
    const float* x = from[c];
    if (magnitude) {
      vvfabsf(to[c], x, &count);
      x = to[c];
    }
    curve.GetByIndices(to[c], x, count);
  }
}

// Whether a and b hold the same magnitudes, none of them a NaN: a follower hears its
// detector values only through their squares, which are then the same to the bit.
bool SameMagnitudes(const float* a, const float* b, size_t count) {
  uint32_t differ = 0;
  uint32_t nan = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t x = std::bit_cast<uint32_t>(a[i]) & 0x7fffffffu;
    const uint32_t y = std::bit_cast<uint32_t>(b[i]) & 0x7fffffffu;
    differ |= x ^ y;
    nan |= x > 0x7f800000u;
  }
  return differ == 0 && nan == 0;
}

// Enters the meters lock without waiting; false when another thread holds it.
struct MetersTry {
  explicit MetersTry(MSynchronizer& lock) : m_Lock(lock), m_Held(lock.Enter(false, 1, false)) {}
  ~MetersTry() {
    if (m_Held) m_Lock.Exit(1);
  }
  MSynchronizer& m_Lock;
  bool m_Held;
};

}  // namespace

void MSquashforgePlugin::CombineLevels(int operation, float* x, const float* y, int count, float k) {
  const float rest = 1.0f - k;
  switch (operation) {
    case MFollowerOperation::Ratio:
      for (int i = 0; i < count; ++i) x[i] = x[i] * rest + y[i] * k;
      break;
    case MFollowerOperation::Add:
      for (int i = 0; i < count; ++i) x[i] = x[i] + y[i] * k;
      break;
    case MFollowerOperation::AddLog:
      for (int i = 0; i < count; ++i) x[i] = x[i] * (y[i] * k + rest);
      break;
    case MFollowerOperation::Subtract:
      for (int i = 0; i < count; ++i) x[i] = x[i] - y[i] * k;
      ippsThreshold_LT_32f_I(x, count, kLevelFloor);
      break;
    case MFollowerOperation::SubtractLog:
      for (int i = 0; i < count; ++i) {
        const float q = std::min(std::max(x[i] / std::max(y[i], 1e-10f), 0.0f), 1.0f);
        x[i] = x[i] + (q - x[i]) * k;
      }
      break;
    case MFollowerOperation::Maximize:
      for (int i = 0; i < count; ++i) x[i] = x[i] + (std::max(x[i], y[i]) - x[i]) * k;
      break;
    case MFollowerOperation::Minimize:
      for (int i = 0; i < count; ++i) x[i] = x[i] + (std::min(x[i], y[i]) - x[i]) * k;
      break;
    default:
      break;
  }
}

void MSquashforgePlugin::ProcessBasicPlugin(float** inputs, float** outputs, int count) {
  const int channels = std::min(m_MainChannels, GetStateChannels());
  if (count <= 0 || channels <= 0 || !outputs) return;
  if (!inputs) {
    // No input buffers at all: silence out.
    for (int c = 0; c < channels; ++c)
      if (outputs[c]) vDSP_vclr(outputs[c], 1, static_cast<vDSP_Length>(count));
    return;
  }
  if (count <= kScratchLength) {
    ProcessPiece(inputs, outputs, count);
    return;
  }
  // Longer blocks run in pieces the scratch sets hold.
  const int inputCount = std::min(static_cast<int>(m_PieceInputs.size()),
                                  (m_InputBusCount >= 2 ? m_FullChannels : 0) + channels);
  for (int done = 0; done < count; done += kScratchLength) {
    const int n = std::min(kScratchLength, count - done);
    for (int i = 0; i < inputCount; ++i) m_PieceInputs[static_cast<size_t>(i)] = inputs[i] ? inputs[i] + done : nullptr;
    for (int c = 0; c < channels; ++c) m_PieceOutputs[static_cast<size_t>(c)] = outputs[c] + done;
    ProcessPiece(m_PieceInputs.data(), m_PieceOutputs.data(), n);
  }
}

void MSquashforgePlugin::ProcessEqualizer(float** outputs, float** sideChain, int count, int channels) {
  if (m_Eq.needsInitialize.exchange(false)) m_Eq.Initialize();
  m_Eq.ProcessSamples(outputs, sideChain, outputs, count, channels, nullptr);
}

void MSquashforgePlugin::ProcessPiece(float** inputs, float** outputs, int n) {
  const int C = std::min(m_MainChannels, GetStateChannels());
  float** sc = m_InputBusCount >= 2 ? inputs + m_FullChannels : inputs;

  // 1. Input gain; from here on the module works in outputs.
  ProcessGain(m_InputGain, inputs, outputs, n, 1.0, 0);
  // 2. The side chain's gain (no ramp) and the drive.
  const float gIn = static_cast<float>(std::exp(kDbToLn * m_InputGain.GetProcessing()));
  const float gD = m_DriveGain;

  // 3. Input meters, skipped while the GUI holds the meters lock.
  {
    MetersTry meters(GetEditorLock());
    if (meters.m_Held) {
      const int metered = std::min(m_Meters.GetChannelCount(), C);
      m_InputView.ProcessChannels(inputs, n, metered);
      if (m_InputBusCount >= 2) m_SideChainView.ProcessChannels(sc, n, metered);
    }
  }

  // 4. The scratch sets.
  float** levels = m_Levels.data();
  float** detector = m_Detector.data();

  // 5. Equaliser before the dynamics.
  const bool eqOn = m_EqGroup.IsOn();
  const bool eqPre = m_EqPre.IsOn();
  if (eqOn && eqPre) ProcessEqualizer(outputs, sc, n, C);
  // 6. Input saturator.
  ProcessSaturator(0, outputs, n, C);

  // 7. Followers. A follower whose pre-processor would turn the same signal with the same
  // gain through the same stages from the same memories as an earlier one's takes that
  // one's result and memories instead of running its filters again.
  std::array<int, kFollowers> sharedFrom;
  std::array<bool, kFollowers> keep{};
  std::array<float**, kFollowers> sources{};
  std::array<float, kFollowers> gains{};
  for (size_t f = 0; f < kFollowers; ++f) {
    sharedFrom[f] = -1;
    if (!m_FollowerActive[f]) continue;
    const bool fromSideChain = m_FollowerParameters[f].sideChain.IsOn();
    sources[f] = fromSideChain ? sc : outputs;
    gains[f] = fromSideChain ? gIn * gD : gD;
    for (size_t e = 0; e < f; ++e) {
      if (!m_FollowerActive[e] || sharedFrom[e] >= 0 || sources[e] != sources[f] ||
          !MSameBits(gains[e], gains[f]) || !m_Preprocessors[f].RunsAs(m_Preprocessors[e], 1))
        continue;
      bool match = true;
      for (size_t c = 0; c < static_cast<size_t>(C) && match; ++c)
        match = m_Preprocessors[f].StatesMatch(m_PreprocessorStates[f][c], m_PreprocessorStates[e][c], 1);
      if (!match) continue;
      sharedFrom[f] = static_cast<int>(e);
      keep[e] = true;
      break;
    }
  }
  // A follower that would run the same way as an earlier one (the same coefficients and
  // link) from states that match that one's as the block finds them takes that one's levels
  // and states where it hears the same detector magnitudes: the earlier one, if it runs its
  // own, keeps its detector values and its levels. Fully linked, a follower reads and
  // writes the first channel's state alone. Comparing and copying a state costs its
  // windows, running it the block: a follower whose windows are many times the block (an
  // RMS length or a hold of seconds) runs its own. A follower that took an earlier one's
  // states in the last piece, neither state written since, still matches it uncompared.
  // Matching is having the same coefficients, link and states, so once a follower is known
  // to match an earlier one (the one it took from, or the first found), it matches each
  // other earlier one exactly where that one matched it, uncompared.
  std::array<double, kFollowers> links{};
  std::array<int, kFollowers> stateCounts{};
  std::array<unsigned, kFollowers> alike{};  // bit e: follower e as above
  std::array<bool, kFollowers> matched{};    // alike holds every earlier follower's answer
  std::array<bool, kFollowers> keepRun{};
  std::array<bool, kFollowers> kept{};
  const size_t takenStride = m_TakenWrites.size() / (2 * kFollowers);  // channels a record holds
  for (size_t f = 0; f < kFollowers; ++f) {
    if (!m_FollowerActive[f]) continue;
    links[f] = m_FollowerParameters[f].link.GetProcessing();
    stateCounts[f] = C > 1 && std::fabs(links[f] - 1.0) < 1e-10 ? 1 : C;
    if (m_Followers[f].ComparedWindow(m_FollowerStates[f][0]) > kSharedWindowPerSample * n) continue;
    matched[f] = true;
    const auto runsAs = [&](size_t e) {
      return m_FollowerActive[e] && MSameBits(links[e], links[f]) &&
             m_Followers[f].RunsAs(m_Followers[e]);
    };
    int same = -1;  // an earlier follower f is known to match
    const int taken = m_TakenFrom[f];
    if (taken >= 0 && m_TakenChannels[f] >= stateCounts[f] && runsAs(static_cast<size_t>(taken))) {
      const uint64_t* writes = m_TakenWrites.data() + 2 * f * takenStride;
      bool match = true;
      for (size_t c = 0; c < static_cast<size_t>(stateCounts[f]) && match; ++c)
        match = m_FollowerStates[static_cast<size_t>(taken)][c].writes == writes[2 * c] &&
                m_FollowerStates[f][c].writes == writes[2 * c + 1];
      if (match) same = taken;
    }
    for (size_t e = 0; e < f; ++e) {
      if (!runsAs(e)) continue;
      bool match = true;
      const size_t known = static_cast<size_t>(same);  // with same >= 0
      if (same < 0 || (e != known && !matched[std::max(e, known)])) {
        for (size_t c = 0; c < static_cast<size_t>(stateCounts[f]) && match; ++c)
          match = m_Followers[f].StatesMatch(m_FollowerStates[e][c], m_FollowerStates[f][c]);
      } else {
        match = e == known || (alike[std::max(e, known)] >> std::min(e, known) & 1u);
      }
      if (!match) continue;
      alike[f] |= 1u << e;
      keepRun[e] = true;
      if (same < 0) same = static_cast<int>(e);
    }
  }
  // Each follower's detector values stay where they were made: an earlier follower's kept
  // result it shares, its own kept result or the scratch set, and through an input
  // transformation the scratch set or, for a follower others may take from, its kept input.
  // heard[f]: where follower f's input stays for the rest of the piece, if it ran with one
  // kept; a follower whose input is the same set hears the same values uncompared.
  const size_t preparedChannels = m_Detector.size();
  std::array<float**, kFollowers> heard{};
  bool first = true;
  for (size_t f = 0; f < kFollowers; ++f) {
    if (!m_FollowerActive[f]) continue;
    const MFollowerParameters& p = m_FollowerParameters[f];
    MDynamicsProcessorPreprocessor& preprocessor = m_Preprocessors[f];
    auto& preprocessorStates = m_PreprocessorStates[f];
    float** input = detector;
    if (sharedFrom[f] >= 0) {
      const size_t e = static_cast<size_t>(sharedFrom[f]);
      input = m_Prepared.data() + e * preparedChannels;
      for (int c = 0; c < C; ++c)
        preprocessor.CopyActiveStates(m_PreprocessorStates[e][static_cast<size_t>(c)],
                                      preprocessorStates[static_cast<size_t>(c)], 1);
    } else {
      if (keep[f]) input = m_Prepared.data() + f * preparedChannels;
      float** source = sources[f];
      const float g = gains[f];
      for (int c = 0; c < C; ++c) vDSP_vsmul(source[c], 1, &g, input[c], 1, static_cast<vDSP_Length>(n));
      // Channels in pairs, their detector filters side by side; one left over runs alone.
      int c = 0;
      for (; c + 1 < C; c += 2)
        preprocessor.ProcessSamplesPair(preprocessorStates[static_cast<size_t>(c)],
                                        preprocessorStates[static_cast<size_t>(c + 1)], input[c], input[c + 1],
                                        input[c], input[c + 1], n, 1);
      if (c < C) preprocessor.ProcessSamples(preprocessorStates[static_cast<size_t>(c)], input[c], input[c], n, 1);
    }
    float** const followerInputs = m_FollowerInputs.data() + f * preparedChannels;
    if (m_InputTransformationOn[f]) {
      // Only tried: while another thread edits the curve, the last compile maps this piece.
      MEnvelopeComputer& curve = m_InputTransformationComputers[f];
      curve.TryInitialize(m_InputTransformations[f], 0, 0);
      float** mapped = keepRun[f] ? followerInputs : detector;
      MapThrough(curve, input, mapped, n, C, true);
      input = mapped;
    }
    float** target = first ? levels : detector;
    const double link = links[f];
    MDynamicsProcessorFollower& follower = m_Followers[f];
    MDynamicsProcessorFollower::State** states = m_FollowerStatePointers[f].data();
    const size_t bytes = sizeof(float) * static_cast<size_t>(n);
    int takenFrom = -1;
    for (size_t e = 0; e < f && takenFrom < 0; ++e) {
      if (!(alike[f] >> e & 1u) || !kept[e]) continue;
      bool match = true;
      for (size_t c = 0; c < static_cast<size_t>(C) && match && heard[e] != input; ++c)
        match = std::memcmp(heard[e][c], input[c], bytes) == 0 ||
                SameMagnitudes(heard[e][c], input[c], static_cast<size_t>(n));
      if (match) takenFrom = static_cast<int>(e);
    }
    if (takenFrom >= 0) {
      const size_t e = static_cast<size_t>(takenFrom);
      MDynamicsProcessorFollower::State** theirs = m_FollowerStatePointers[e].data();
      for (int c = 0; c < C; ++c)
        std::memcpy(target[c], m_FollowerOutputs[e * preparedChannels + static_cast<size_t>(c)], bytes);
      bool copied = true;
      for (int c = 0; c < stateCounts[f]; ++c) copied = follower.CopyState(*theirs[c], *states[c]) && copied;
      const bool recorded = copied && static_cast<size_t>(stateCounts[f]) <= takenStride;
      m_TakenFrom[f] = recorded ? takenFrom : -1;
      m_TakenChannels[f] = stateCounts[f];
      if (recorded) {
        uint64_t* writes = m_TakenWrites.data() + 2 * f * takenStride;
        for (int c = 0; c < stateCounts[f]; ++c) {
          writes[2 * c] = theirs[c]->writes;
          writes[2 * c + 1] = states[c]->writes;
        }
      }
    } else {
      m_TakenFrom[f] = -1;
      const bool keep = keepRun[f];
      if (keep) {
        if (input == detector) {
          for (int c = 0; c < C; ++c) std::memcpy(followerInputs[c], detector[c], bytes);
          heard[f] = followerInputs;
        } else {
          heard[f] = input;
        }
      }
      follower.ProcessFollowerFromSamples(input, target, n, C, states, link);
      if (keep)
        for (int c = 0; c < C; ++c) std::memcpy(m_FollowerOutputs[f * preparedChannels + static_cast<size_t>(c)], target[c], bytes);
      kept[f] = keep;
    }
    if (m_OutputTransformationOn[f]) {
      MEnvelopeComputer& curve = m_OutputTransformationComputers[f];
      curve.TryInitialize(m_OutputTransformations[f], 0, 0);
      if (C > 1 && std::fabs(link - 1.0) < 1e-10) {
        // Fully linked, the follower gave every channel the same levels: the curve maps
        // them once.
        MapThrough(curve, target, target, n, 1, false);
        for (int c = 1; c < C; ++c) std::memcpy(target[c], target[0], sizeof(float) * static_cast<size_t>(n));
      } else {
        MapThrough(curve, target, target, n, C, false);
      }
    }
    if (p.invert.IsOn()) {
      for (int c = 0; c < C; ++c) {
        float* t = target[c];
        for (int i = 0; i < n; ++i) t[i] = 1.0f - t[i];
        ippsThreshold_LT_32f_I(t, n, kLevelFloor);
      }
    }
    for (int c = 0; c < C; ++c) m_FollowerDelays[f][static_cast<size_t>(c)].ProcessSamples(target[c], n);
    if (!first) {
      const int operation = static_cast<int>(p.operation.m_Value.m_Storage.GetRaw());
      const float k = static_cast<float>(p.depth.GetProcessing());
      for (int c = 0; c < C; ++c) CombineLevels(operation, levels[c], target[c], n, k);
    }
    first = false;
  }
  // 8. No follower: the processor hears silence.
  if (first)
    for (int c = 0; c < C; ++c) vDSP_vclr(levels[c], 1, static_cast<vDSP_Length>(n));

  // 9. The dynamics, in place, driven by the combined levels.
  m_Processor.ProcessChannels(outputs, outputs, levels, n, C, m_ProcessorStatePointers.data(), 0);
  PublishLevels(C);
  // 10. Equaliser after the dynamics.
  if (eqOn && !eqPre) ProcessEqualizer(outputs, sc, n, C);
  // 11. Output saturator, 12. post-saturation gain, 13. final gain.
  ProcessSaturator(1, outputs, n, C);
  ProcessGainDryWet(m_PostSatGain, outputs, n, 1.0, m_DryWetCopy);
  ProcessGain(m_FinalGain, outputs, n, 1.0);

  // 14. Output meter.
  {
    MetersTry meters(GetEditorLock());
    if (meters.m_Held) m_OutputView.ProcessChannels(outputs, n, std::min(m_Meters.GetChannelCount(), C));
  }

  // 15. Reports; channels beyond the processor's report channels share their buffers. A
  // processor that reported nothing yet counts as one report channel.
  const int m = std::max(1, std::min(static_cast<int>(m_Processor.m_ReportChannels), C));
  float** reports = m_Reports.data();
  if (m_Features.m_GainReport2) {
    for (int c = 0; c < C; ++c) reports[c] = m_ProcessorStates[static_cast<size_t>(c % m)].levelReport.GetData();
    ProcessLevelDetectorReport(*this, reports, n, C);
  }
  for (int c = 0; c < C; ++c) reports[c] = m_ProcessorStates[static_cast<size_t>(c % m)].gainReport.GetData();
  const float offset = static_cast<float>(std::exp(kDbToLn * m_GROffset.GetProcessing()));
  if (std::fabs(offset - 1.0f) >= 1e-10f)
    for (int c = 0; c < m; ++c) vDSP_vsmul(reports[c], 1, &offset, reports[c], 1, static_cast<vDSP_Length>(n));
  {
    MetersTry meters(GetEditorLock());
    if (meters.m_Held) m_GainReductionView.ProcessChannels(reports, n, std::min(m_Meters.GetChannelCount(), C));
  }
  if (m_Features.m_GainReport1) ProcessGainReport(*this, reports, n, C);
}

void MSquashforgePlugin::ProcessSaturator(int which, float** channels, int n, int C) {
  MGlowtubeParameters& p = m_Saturators[static_cast<size_t>(which)];
  const int mode = static_cast<int>(p.mode.m_Value.m_Storage.GetRaw());
  if (!p.group.IsOn() || mode > 8 || n <= 0 || C <= 0) return;
  const int states = std::min(C, static_cast<int>(m_SaturationStates[static_cast<size_t>(which)].size()));
  if (states <= 0) return;

  // The curve is set up again only when its mode or knee changed, from a fresh stage as
  // before (the set-up's early return compares the knee within a tolerance, so the kept
  // curve is not set up again in place). The process calls below store the mix and even
  // amount before any kernel reads them.
  const double threshold = p.threshold.GetProcessing();
  const double knee = threshold * threshold;
  SaturationCurve& kept = m_SaturationCurves[static_cast<size_t>(which)];
  if (!kept.ready || kept.mode != mode || !MSameBits(kept.knee, knee)) {
    kept.curve = MSaturation{};
    kept.curve.Initialize(0, 0.0, 1, 0);
    kept.curve.Initialize(mode, knee, 1, 0);
    kept.ready = true;
    kept.mode = mode;
    kept.knee = knee;
  }
  MSaturation& saturation = kept.curve;

  // Ramps from the previous block's values.
  const double wetFactor = m_DryWetCopy;
  const double gainNew = p.inputGain.GetProcessing();
  double g = std::exp(kDbToLn * gainNew), gStep = 0;
  if (std::fabs(gainNew - p.previousInputGain) >= 1e-10) {
    const double old = std::exp(kDbToLn * p.previousInputGain);
    gStep = (g - old) / n;
    g = old;
    p.previousInputGain = gainNew;
  }
  const double wetNew = p.dryWet.GetProcessing();
  double w = wetNew * wetFactor, wStep = 0;
  bool ramp = false;
  if (std::fabs(wetNew - p.previousDryWet) >= 1e-10) {
    w = p.previousDryWet * wetFactor;
    wStep = (wetNew - p.previousDryWet) / n * wetFactor;
    p.previousDryWet = wetNew;
    ramp = true;
  }
  const double evenNew = p.evenHarmonics.GetProcessing();
  double e = evenNew, eStep = 0;
  if (std::fabs(evenNew - p.previousEven) >= 1e-10) {
    e = p.previousEven;
    eStep = (evenNew - p.previousEven) / n;
    p.previousEven = evenNew;
    ramp = true;
  }

  saturation.ProcessChannels(m_SaturationStates[static_cast<size_t>(which)].data(), channels, channels, n, states,
                             ramp ? 1 : 0, w, wStep, 1.0 - w + g * w, gStep * w, e, eStep);

  if (p.harmonics.IsOn()) {
    MHarmonicGenerator<5>::Settings settings;
    settings.gain = 1.0;
    settings.weights[0] = 1.0;
    settings.weights[1] = p.h2.GetProcessing() * w;
    settings.weights[2] = p.h3.GetProcessing() * w;
    settings.weights[3] = p.h4.GetProcessing() * w;
    settings.weights[4] = p.h5.GetProcessing() * w;
    for (int c = 0; c < states; ++c) MHarmonicGenerator<5>::Process(settings, channels[c], n);
  }
  if (p.dcBlocker.IsOn()) {
    auto& filterStates = m_DCBlockerStates[static_cast<size_t>(which)];
    // Channels in pairs, their recursions side by side.
    const int blocked = std::min(states, static_cast<int>(filterStates.size()));
    int c = 0;
    for (; c + 1 < blocked; c += 2)
      MFilterProcessSamplesFloatPairKept(m_DCBlocker, m_DCBlockerRows, filterStates[static_cast<size_t>(c)],
                                         filterStates[static_cast<size_t>(c + 1)], channels[c], channels[c + 1],
                                         channels[c], channels[c + 1], n);
    if (c < blocked)
      MFilterProcessSamplesFloatPtr(m_DCBlocker, filterStates[static_cast<size_t>(c)], channels[c], channels[c], n);
  }
  if (p.clip.IsOn())
    for (int c = 0; c < states; ++c)
      for (int i = 0; i < n; ++i) channels[c][i] = std::min(std::max(channels[c][i], -1.0f), 1.0f);
  ProcessGainDryWet(p.outputGain, channels, n, 1.0, m_DryWetCopy);
  if (which == 1 && p.clip.IsOn()) m_CeilingValue = std::exp(kDbToLn * p.outputGain.GetProcessing());
}

int MSquashforgePlugin::GetTailSamples() { return 1024 * (std::max(0, static_cast<int>(m_Eq.filterCount)) + 1); }

void MSquashforgePlugin::ProcessSpace(int count) {
  const int channels = std::min(m_MainChannels, GetStateChannels());
  if (count <= 0 || channels <= 0) return;
  m_Processor.ProcessChannelsSilence(count, channels, m_ProcessorStatePointers.data());
  PublishLevels(channels);
}

void MSquashforgePlugin::PublishLevels(int channels) {
  const int n = std::min(std::min(channels, GetStateChannels()), kLevelSlots);
  for (int c = 0; c < n; ++c)
    m_ChannelLevels[static_cast<size_t>(c)].store(static_cast<float>(m_ProcessorStatePointers[static_cast<size_t>(c)]->level),
                                                  std::memory_order_relaxed);
  m_LevelChannels.store(std::max(n, 0), std::memory_order_relaxed);
}

bool MSquashforgePlugin::IsFinishedReady() {
  const int channels = GetStateChannels();
  for (size_t f = 0; f < kFollowers; ++f)
    if (m_FollowerActive[f] && !MDynamicsProcessorFollower::IsFinished(channels, m_FollowerStatePointers[f].data()))
      return false;
  return true;
}
