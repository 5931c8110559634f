// The mode steps of the LFO's block step: the level follower ("Envelope"), the envelope with
// its audio gate and "Trigger" ("MIDI Envelope") and the random curve ("Random"), with the
// detector's input selection and the meters they feed.
#include <algorithm>
#include <cmath>

#include "modulation/MLFODynamics.h"
#include "platform/accelerate/vForce.h"

namespace {

// Smoothness this close to 1 counts as exactly 1, which skips the rounding to levels in random
// mode 1.
constexpr double kTolerance = 1e-10;
// 20 / ln 10 and ln 10 / 20.
constexpr double kDecibelsPerNeper = 8.685889638065037;
// exp(dB * this) turns decibels into a linear factor: -20 dB gives exp(-2.3026) = 0.1, and 0 dB
// gives 1.
constexpr double kNepersPerDecibel = 0.11512925464970228;

// The views feed only while their meter or time graph shows: n samples of one value, and
// the detector input's first channel.
void FeedConstant(MMeters::MView& view, float value, int n) { view.ProcessSamplesConst(0, value, n); }

void FeedWaveform(MMeters::MView& view, float** sources, int n) {
  if (sources) view.ProcessChannels(sources, n, 1);
}

// The random curve's hash of a 64-bit word: 0 .. 1.
double Hash(uint64_t x) { return static_cast<double>((x ^ (x >> 19) ^ (x >> 37)) & 0xFFFFu) / 65535.0; }

// The multiplier is odd, so the wrapping 64-bit product gives different sums different words.
// Neighbouring targets lie 256 seeds apart: target 1 at step 0 shares its word with target 0 at
// step 256.
uint64_t Word(uint64_t seed, int target) {
  return (seed + 256u * static_cast<uint64_t>(target)) * 0x7F902C850237D73DULL;
}

}  // namespace

// Reads the shape table at w * interval + phase cycles with linear interpolation. With w = 0.5,
// interval 0.5 and phase 0.75 the position is exactly one cycle and wraps to entry 0. Negative or
// non-finite positions read entry 0.
double MAudioPlugin::MLFO::ReadProjected(double w, double phase, double interval) const {
  double p = (w * interval + phase) * MOscillator::kTableSize;
  if (!std::isfinite(p) || p < 0) p = 0;
  const double whole = std::trunc(p);
  // The wrap keeps i at kTableSize - 1 or below, but t[i + 1] still reaches index kTableSize, so
  // the table needs one entry beyond its period.
  const int i = static_cast<int>(static_cast<long long>(whole) % MOscillator::kTableSize);
  const float f = static_cast<float>(p - whole);
  const float* t = m_Oscillator.m_Table;
  return static_cast<double>(t[i] + (t[i + 1] - t[i]) * f);
}

// Chooses the rows the detector listens to: the input, the side chain or a feedback bus. For a
// feedback bus, n is replaced by the number of samples waiting there, so callers must use n as it
// comes back.
float** MAudioPlugin::MLFO::SelectSources(float** channels, int& n, int c) {
  float** sources = channels;
  if (n <= 0) return sources;
  // The side chain's rows follow the c main ones: with c = 2 they are channels[2] and channels[3].
  if (sources && m_SideChain.IsOn() && m_Plugin->m_InputBusCount >= 2) sources = channels + c;
  MPluginFeedbackState* feedback = m_Plugin->m_SharedProcessing->m_Feedback;
  // A channel number beyond the table reads the input.
  const int number = m_FeedbackChannel;
  if (!m_Plugin->m_Features.m_LFOFeedbackInput || !feedback || number < 1 || number > MPluginFeedbackState::kBusCount)
    return sources;
  MPluginFeedbackState::Bus& bus = feedback->m_Buses[number - 1];
  const int pending = bus.m_Pending;
  const int held = bus.m_Channels.GetCount();
  // Taking the samples empties the bus, even when the check below then rejects them. Another call
  // before the bus is refilled gets n = 0.
  bus.m_Pending = 0;
  bus.m_Second = 0;
  if (pending <= 0 || held <= 0 || c <= 0 || static_cast<int>(m_FeedbackSources.size()) < c) {
    n = 0;
    return sources;
  }
  // A bus with fewer channels than c repeats its last one: one held channel feeds both rows of a
  // stereo detector.
  for (int k = 0; k < c; ++k) m_FeedbackSources[static_cast<size_t>(k)] = bus.m_Channels[std::min(k, held - 1)].m_Samples;
  n = pending;
  return m_FeedbackSources.data();
}

// ---- "Envelope": the level follower ---------------------------------------------------------

double MAudioPlugin::MLFO::ProcessFollowerMode(double s, float** sources, int n, int c) {
  MLFOFollowerSettings& f = m_Follower;
  // This is the level the previous block left behind. The detection further down replaces it, so
  // the input of this block acts on the output one block later.
  const double level = m_DetectorLevel;
  double o;
  if (f.m_Project) {
    o = ReadProjected(level, f.m_PhaseShift.GetProcessing(), f.m_IntervalSize.GetProcessing());
  } else {
    o = 2 * level - 1;
    // NaN needs its own test, because std::max and std::min would both hand it through.
    o = std::isnan(o) ? -1 : std::min(std::max(o, -1.0), 1.0);
  }
  const double v = o + (s - o) * f.m_LFOModulation.GetProcessing();
  // Taking the request clears it in the same step, so one posted during the initialisation is kept
  // for the next block. It comes before ProcessDetector so that this block is already measured
  // with the new settings.
  if (m_NeedFollowerInitialization.exchange(0, std::memory_order_acq_rel)) InitializeDetector();
  if (n <= 0 || !sources) return v;
  const int mode = f.m_FollowerMode;
  if (!ProcessDetector(sources, n, c, mode == 3, f.m_BandPassMin.GetProcessing(), f.m_BandPassMax.GetProcessing(),
                       f.m_BandPassQ.GetProcessing(), f.m_Maximize))
    return v;
  // The meter must be fed before the mapping below overwrites m_DetectorLevel with its 0..1 value.
  FeedConstant(f.m_LevelView, static_cast<float>(std::sqrt(std::max(0.0, m_DetectorLevel))), n);
  FeedConstant(f.m_OutputView, static_cast<float>(v * 0.5 + 0.5), n);
  FeedWaveform(f.m_WaveformView, sources, n);
  const double low = f.m_LevelMin.GetProcessing();
  // At least 1 dB between the limits keeps both divisors, b - a and high - low, above zero even
  // when the two parameters are equal or swapped.
  const double high = std::max(low + 1, f.m_LevelMax.GetProcessing());
  const double a = std::exp(low * kNepersPerDecibel), b = std::exp(high * kNepersPerDecibel);
  const double x = m_DetectorLevel;
  double mapped;
  // With limits -20 and 0 dB, a = 0.1 and b = 1. A level of 0.55 then gives 0.5 in mode 0, 0.707
  // in mode 1 and 0.591 in mode 3. Mode 2 is linear in decibels: 0.316 is -10 dB and gives 0.5.
  switch (mode) {
    case 0: mapped = (x - a) / (b - a); break;
    // Clamped before the root, since a level below a would make the argument negative.
    case 1: mapped = std::sqrt(std::max(std::min((x - a) / (b - a), 1.0), 0.0)); break;
    case 2: mapped = (std::log(std::min(std::max(x, a), b)) * kDecibelsPerNeper - low) / (high - low); break;
    case 3: mapped = (x + a) / (b + a); break;
    default: return v;
  }
  m_DetectorLevel = std::max(std::min(mapped, 1.0), 0.0);
  return v;
}

// ---- "MIDI Envelope" -------------------------------------------------------------------------

void MAudioPlugin::MLFO::ApplyEnvelopeAction(int action, double offset) {
  MLFOEnvelopeSettings& e = m_EnvelopeSettings;
  // Either event can be set to start or to stop the envelope, so the code alone decides. Codes
  // outside 0..5 do nothing.
  switch (action) {
    case 2:
      // From the envelope's very beginning rather than a re-attack from the current level.
      e.m_State.Reset();
      e.m_Envelope.Start(e.m_State, offset, nullptr);
      break;
    case 0:
    case 1:
    case 3: e.m_Envelope.Start(e.m_State, offset, nullptr); break;
    case 4:
    case 5: e.m_Envelope.Stop(e.m_State, offset, true, nullptr); break;
    default: break;
  }
}

// A gate with hysteresis that changes at most once per block. With on = 0.1 and off = 0.05, a
// steady 0.07 keeps either state. A closed gate given 0.2 and then 0.01 opens, and can close in
// the next block at the earliest. An empty block keeps the state.
bool MAudioPlugin::MLFO::AudioGate(const float* signal, int n, bool open, double on, double off) {
  if (!open) {
    for (int i = 0; i < n; ++i)
      if (signal[i] > on) return true;
    return false;
  }
  for (int i = 0; i < n; ++i)
    if (signal[i] < off) return false;
  return true;
}

void MAudioPlugin::MLFO::TriggerEnvelope(char on) {
  ApplyEnvelopeAction(on ? m_EnvelopeSettings.m_ActionOn : m_EnvelopeSettings.m_ActionOff, 0);
}

double MAudioPlugin::MLFO::ProcessEnvelopeMode(double s, float** sources, int n, int c) {
  MLFOEnvelopeSettings& e = m_EnvelopeSettings;
  MADSR& adsr = e.m_Envelope;
  if (adsr.TakePrepareRequest()) adsr.Initialize();
  if (m_NeedEnvelopeInitialization.exchange(0, std::memory_order_acq_rel)) {
    adsr.Initialize();
    InitializeDetector();
  }
  if (n > 0) {
    if (e.m_Mode == 1 && m_Plugin->m_InputBusCount != 0) {
      float* signal = sources ? ProcessDetector(sources, n, c, 0, e.m_BandPassMin.GetProcessing(),
                                                e.m_BandPassMax.GetProcessing(), e.m_BandPassQ.GetProcessing(), 0)
                              : nullptr;
      if (signal) {
        const bool open = e.m_AudioGate > 0;
        const bool next = AudioGate(signal, n, open, std::exp(e.m_ThresholdOn.GetProcessing() * kNepersPerDecibel),
                                    std::exp(e.m_ThresholdOff.GetProcessing() * kNepersPerDecibel));
        if (e.m_LevelView.IsFeeding()) {
          // The root is taken in place and destroys the detector signal, so it has to come after
          // AudioGate, which compares the values as they were.
          vvsqrtf(signal, signal, &n);
          float* channel = signal;
          e.m_LevelView.ProcessChannels(&channel, n, 1);
        }
        // Only a change of the gate acts, so a level that stays above the threshold does not
        // restart the envelope in every block.
        if (next != open) TriggerEnvelope(next ? 1 : 0);
        e.m_AudioGate = next ? 1 : 0;
      }
    } else {
      FeedConstant(e.m_LevelView, 0.0f, n);
    }
  }
  const bool trigger = e.m_Trigger.IsOn();
  // Handled after the audio gate and also for empty blocks. When both change in one block, the
  // button's action is applied last.
  if (trigger != e.m_PreviousTrigger) ApplyEnvelopeAction(trigger ? e.m_ActionOn : e.m_ActionOff, 0);
  e.m_PreviousTrigger = trigger;
  adsr.SetTempo(adsr.m_Shared, m_Plugin->m_MIDIState.m_Tempo);
  // Asked again so that a request raised since the first check is met before the envelope
  // advances.
  if (adsr.TakePrepareRequest()) adsr.Initialize();
  double level = adsr.GetT<MBoolValue<true>, MBoolValue<true>>(e.m_State, std::max(n, 0));
  level = level <= 1 ? level : 1;  // a NaN gives 1
  level = std::max(level, 0.0);
  m_EnvelopeValue = level;
  double o;
  if (e.m_Project) {
    o = ReadProjected(level, e.m_PhaseShift.GetProcessing(), e.m_IntervalSize.GetProcessing());
  } else {
    o = std::min(std::max(2 * level - 1, -1.0), 1.0);
  }
  const double v = o + (s - o) * e.m_LFOModulation.GetProcessing();
  if (n > 0) {
    FeedConstant(e.m_OutputView, static_cast<float>(v * 0.5 + 0.5), n);
    FeedWaveform(e.m_WaveformView, sources, n);
  }
  return v;
}

// ---- "Random" --------------------------------------------------------------------------------

double MAudioPlugin::MLFO::ProcessRandomMode(double s, int n) {
  MLFORandomSettings& r = m_Random;
  // At least one value is computed, because entry 0 is what the function returns.
  const int m = r.m_EachTargetDifferent ? std::max(1, std::min(GetCount(), kTargetValues)) : 1;
  for (double& value : m_TargetValues) value = m_RandomValue;
  if (r.m_Mode == 2) {
    if (r.m_EachTargetDifferent) {
      // The other targets are hashed from the one drawn value, so they stay put until it changes.
      // Target 0 keeps the value itself, hence the loop from 1. A value of 0.5 gives the seed
      // 1073741824.
      const int32_t seed = static_cast<int32_t>(std::lround(m_RandomValue * 2147483647.0));
      const uint64_t word = static_cast<uint64_t>(static_cast<int64_t>(seed));
      for (int i = 1; i < m; ++i) m_TargetValues[i] = Hash(Word(word, i));
    }
  } else {
    const MMIDIState& transport = m_Plugin->m_MIDIState;
    double t, exponent = r.m_Speed.GetProcessing();
    if (r.m_SyncToLFO) {
      t = m_CyclePhase;
      // One more power of two doubles the rate: at Speed 0 a phase of 0.75 gives q = 1.5, which is
      // step 1 at fraction 0.5.
      exponent += 1;
    } else if (transport.m_PositionInBeats >= 0 && (transport.m_Flags & MMIDIState::kPlaying)) {
      t = transport.m_PositionInBeats;
    } else {
      // The free clock is read before it advances, and runs at two units per second: 48000 samples
      // at 48 kHz add 2, as many beats as a tempo of 120 has.
      t = std::max(m_RandomClock, 0.0);
      const double fs = m_Plugin->m_SampleRate;
      if (fs > 0) m_RandomClock += n / (0.5 * fs);
    }
    const double q = std::exp2(exponent) * t;
    // Positions beyond the 64-bit range (or not numbers) sit at step 0.
    const uint64_t k = q >= 0 && q < 1.8446744073709552e19 ? static_cast<uint64_t>(q) : 0;
    uint64_t seeds[4];
    if (!m_TrueRandom) {
      // Seeds taken from the step number make the curve repeatable: the same position gives the
      // same values. Step k + 1 reuses three of the four seeds, which keeps the curve continuous.
      for (int j = 0; j < 4; ++j) seeds[j] = k + static_cast<uint64_t>(j);
    } else {
      // A new step shifts the window by one and draws one seed, however far the position jumped
      // and in either direction.
      if (k != m_RandomStep) {
        m_RandomStep = k;
        m_RandomSeeds[0] = m_RandomSeeds[1];
        m_RandomSeeds[1] = m_RandomSeeds[2];
        m_RandomSeeds[2] = m_RandomSeeds[3];
        m_RandomSeeds[3] = DrawRandom();
      }
      std::copy(m_RandomSeeds, m_RandomSeeds + 4, seeds);
    }
    const double f = q - std::floor(q);
    const double smoothness = r.m_Smoothness.GetProcessing();
    for (int i = 0; i < m; ++i) {
      const double y0 = Hash(Word(seeds[0], i)), y1 = Hash(Word(seeds[1], i));
      const double y2 = Hash(Word(seeds[2], i)), y3 = Hash(Word(seeds[3], i));
      double value = 0;
      if (r.m_Mode == 1) {
        value = y0;
        if (std::fabs(smoothness - 1) >= kTolerance) {
          // Smoothness sets the number of levels: 0.05 gives d = 4, so 0.6 becomes round(2.4) / 4
          // = 0.5. The lower bound of 2 leaves the two levels 0 and 1 and keeps d from reaching
          // zero.
          const double d = std::max(static_cast<double>(std::lround(smoothness * 100)), 2.0) - 1;
          value = std::round(value * d) / d;
        }
      } else if (r.m_Mode == 0) {
        const double lin = y1 + (y2 - y1) * f;
        // A Catmull-Rom cubic that meets the straight line at y1 (f = 0) and y2 (f = 1). Between
        // them it can leave 0..1: the values 0, 1, 1, 0 reach 1.125 at f = 0.5. The low side is
        // cut below, the high side when the value is scaled to -1..1.
        const double cr = y1 + 0.5 * f * (y2 - y0) + f * f * (y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3) +
                          f * f * f * (-0.5 * y0 + 1.5 * y1 - 1.5 * y2 + 0.5 * y3);
        value = lin + (cr - lin) * smoothness;
        value = value >= 0 ? value : 0;  // a NaN gives 0
      }
      m_TargetValues[i] = value;
    }
  }
  const double mix = r.m_LFOModulation.GetProcessing();
  const double phase = r.m_PhaseShift.GetProcessing(), interval = r.m_IntervalSize.GetProcessing();
  for (int i = 0; i < m; ++i) {
    const double entry = m_TargetValues[i];
    const double o = r.m_Project ? ReadProjected(entry, phase, interval) : std::min(2 * entry - 1, 1.0);
    m_TargetValues[i] = o + (s - o) * mix;
  }
  return m_TargetValues[0];
}
