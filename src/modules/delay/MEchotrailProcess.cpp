// The delay module's two block roads: the own voice per block (ProcessBasicPlugin) and one
// engine voice per block (ProcessVoice). Both derive each tap's switches through
// SelectSwitches and run the one routine table through RunBlock.
#include <algorithm>
#include <cmath>

#include "dsp/kernels/MFilterKernels.h"
#include "modules/delay/MEchotrailPlugin.h"
#include "plugin/MAudioPluginInstrument.h"

namespace {

constexpr double kChange = 1e-10;

// Samples of a "Delay" time: truncated, 1 below 2 (and for NaN), at most the line cap.
int DelayLength(double seconds, double sampleRate) {
  const double x = seconds * sampleRate;
  // The negated test is what catches NaN, which a plain x < 2 would let through to the cast. At
  // 48000 Hz, 0.25 s gives 12000 samples, while 0.00003 s is 1.44 samples and gives 1.
  if (!(x >= 2)) return 1;
  // The cap is tested on the double because casting a value that does not fit an int is undefined
  // behaviour.
  if (x >= MEchotrailPlugin::kMaxTapLength) return MEchotrailPlugin::kMaxTapLength;
  return static_cast<int>(x);
}

// The ramp of one value across a block from the remembered value: start and whether it
// moved; a moved value becomes the remembered one.
template <class P>
bool TakeRamp(P& parameter, double& start, double& current) {
  current = static_cast<double>(parameter.GetProcessing());
  const double previous = static_cast<double>(parameter.GetPrevious());
  // The remembered value is replaced only on a move, so a drift in steps below kChange adds up
  // against it until it counts as one. A second call in the same block finds no difference and
  // reports no move, so each parameter is taken once per block and the result passed on.
  if (std::fabs(current - previous) >= kChange) {
    start = previous;
    parameter.SetPrevious(parameter.GetProcessing());
    return true;
  }
  start = current;
  return false;
}

// One voiced value for a piece of a block: a per-sample array while it moves or is
// modulated per sample, else one number (modulated once when modulation is active).
template <class T>
struct VoicedValue {
  const T* samples = nullptr;
  T single = 0;
  T At(int i) const { return samples ? samples[i] : single; }
};

// The ramp flag is only ever raised here, never cleared, so one flag can be handed through a
// series of reads and ends up true if at least one value varies per sample. The returned value may
// point into array, which has to stay untouched while the piece is rendered.
template <class T, class P>
VoicedValue<T> ReadVoiced(P& parameter, const MVoiceInfo& voice, int first, int count, int total, T* array,
                          bool& ramp) {
  VoicedValue<T> v;
  if (MAudioPluginInstrument::IsVoiceModulated(parameter)) {
    parameter.GetDVoicedModulated(voice, first, count, total, array);
    v.samples = array;
    ramp = true;
  } else if (parameter.m_ModulationProcessor && parameter.m_ModulationActive) {
    // Modulation that is not per sample is read once, at the first sample of the piece, and leaves
    // ramp alone.
    v.single = static_cast<T>(parameter.GetDVoicedConstant(voice, first));
  } else {
    v.single = static_cast<T>(parameter.GetProcessing());
  }
  return v;
}

}  // namespace

// ---- Shared by both roads ----------------------------------------------------------------------

MEchotrailPlugin::ProcessBlockSwitches MEchotrailPlugin::SelectSwitches(const MVoice& voice, int tap, bool ramp,
                                                                        int mode, bool saturation, bool silence,
                                                                        int algorithm) {
  ProcessBlockSwitches s;
  s.ramp = ramp ? 1 : 0;
  // The mode is passed on unchecked. Index() answers -1 for a mode outside 0 to 2, and RunBlock
  // then skips the tap.
  s.mode = mode;
  s.leftOffset = voice.HasPredelay(tap, 0) ? 1 : 0;
  s.rightOffset = voice.HasPredelay(tap, 1) ? 1 : 0;
  // With the filter outside the feedback path both switches keep their defaults, because the two
  // roads have then already filtered the input and the kernel would otherwise filter a second
  // time.
  if (voice.filterInFeedback) {
    s.highPass = voice.highPassOn ? 1 : 0;
    s.lowPass = voice.lowPassOn ? 1 : 0;
  }
  s.saturation = saturation ? 1 : 0;
  // Reads the voice's state rather than the parameter, so the freeze routine stays selected during
  // a fade-out. UpdateFreeze therefore has to run before this.
  s.freeze = voice.freezeActive[tap] ? 1 : 0;
  s.silence = silence ? 1 : 0;
  s.algorithm = algorithm != 0 ? 1 : 0;
  return s;
}

// ---- Block road ----------------------------------------------------------------------------------

void MEchotrailPlugin::ProcessTapBlock(int t, bool serialInput, float** source, float** out, int count,
                                       double saturation, double saturationStep, bool saturationActive) {
  MTapParameters& p = tapParameters[t];
  MVoice& v = ownVoice;
  const double fs = m_SampleRate;
  const int algorithm = p.algorithmParameter.m_Value.m_Storage.GetRaw();
  // A positive synced length wins over the "Delay" time. Zero or less falls back to the parameter.
  const int synced = GetSyncedDelay(t);
  const int length = synced > 0 ? synced : DelayLength(p.delayParameter.GetProcessing(), fs);
  v.SetTapDelay(*this, algorithm, t, length);

  double feedbackStart, feedback, gainStart, gain, panoramaStart, panorama;
  const bool feedbackMoved = TakeRamp(p.feedbackParameter, feedbackStart, feedback);
  const bool panoramaMoved = TakeRamp(p.panoramaParameter, panoramaStart, panorama);
  const bool gainMoved = TakeRamp(p.gainParameter, gainStart, gain);
  ProcessBlockState state;
  // Panorama ramps linearly, while gain and feedback ramp in their squares, so the start is
  // squared and the step is the difference of squares. A gain going from 0.5 to 1 over 100 samples
  // starts at 0.25 and steps by 0.0075.
  state.panorama = panoramaStart;
  state.panoramaStep = panoramaMoved ? (panorama - panoramaStart) / count : 0;
  state.gainSquared = gainStart * gainStart;
  state.gainSquaredStep = gainMoved ? (gain * gain - state.gainSquared) / count : 0;
  state.saturation = saturation;
  state.saturationStep = saturationStep;
  state.feedbackSquared = feedbackStart * feedbackStart;
  state.feedbackSquaredStep = feedbackMoved ? (feedback * feedback - state.feedbackSquared) / count : 0;

  // With serial input the tap reads what the output holds by now, including what the earlier tap
  // left there.
  float** tapIn = serialInput ? out : source;
  v.UpdateFreeze(t, p.freezeParameter.IsOn(), fs);
  const bool silence = p.silenceParameter.IsOn();
  // The block length limits the fade, so the ring's fade-out is no longer than the block about to
  // be rendered.
  v.UpdateSilence(t, silence, fs, count);
  const ProcessBlockSwitches switches =
      SelectSwitches(v, t, feedbackMoved || panoramaMoved || gainMoved, p.modeParameter.m_Value.m_Storage.GetRaw(),
                     saturationActive, silence, algorithm);
  RunBlock(switches, state, v, t, tapIn, out, 0, count);
}

void MEchotrailPlugin::ProcessBasicPlugin(float** in, float** out, int count) {
  if (count <= 0) return;
  const int channels = m_MainChannels;
  // This test also keeps the splitting loop below from running with a piece length of zero, which
  // would never advance.
  if (m_ScratchLength <= 0 || channels > m_ScratchChannels) {
    // Not set up for this channel count: the dry signal only.
    ProcessGain(dryParameter, in, out, count, 1.0, 0);
    return;
  }
  // Splitting comes before any TakeRamp, so each piece does its own bookkeeping. The first piece
  // ramps a changed value and remembers it, and the later ones run at the new value. Each piece
  // fits the scratch, so the recursion goes one level deep and the piece pointers are not
  // overwritten while in use.
  if (count > m_ScratchLength) {
    for (int done = 0; done < count; done += m_ScratchLength) {
      const int n = std::min(m_ScratchLength, count - done);
      for (int c = 0; c < channels; ++c) {
        m_PieceIn[static_cast<size_t>(c)] = in[c] + done;
        m_PieceOut[static_cast<size_t>(c)] = out[c] + done;
      }
      ProcessBasicPlugin(m_PieceIn.data(), m_PieceOut.data(), n);
    }
    return;
  }

  ProcessGain(dryParameter, in, out, count, 1.0, 0);

  double saturationStart, saturation;
  // Taken here and not per tap, because the first TakeRamp stores the new value and a second tap
  // would see no movement. Both taps get the same start and step.
  const bool saturationMoved = TakeRamp(saturationParameter, saturationStart, saturation);
  const double saturationStep = saturationMoved ? (saturation - saturationStart) / count : 0;
  // A move keeps saturation on even when it starts at zero, so a fade-in from 0 is rendered from
  // its first sample.
  const bool saturationActive = saturationStart > 1e-8 || saturationMoved;

  MVoice& v = ownVoice;
  float** source = in;
  // The input filter runs once for both taps. Low-pass comes first, and the high-pass then works
  // in place on the scratch, or reads the input directly when it is the only one on.
  if (!v.filterInFeedback && (v.highPassOn || v.lowPassOn)) {
    for (int c = 0; c < channels; ++c) {
      float* scratch = m_ScratchPointers[static_cast<size_t>(c)];
      if (v.lowPassOn) MFilterProcessSamplesFloatPtr(v.lowPass, v.inputLowPassStates[c], in[c], scratch, count);
      if (v.highPassOn)
        MFilterProcessSamplesFloatPtr(v.highPass, v.inputHighPassStates[c], v.lowPassOn ? scratch : in[c], scratch,
                                      count);
    }
    source = m_ScratchPointers.data();
  }

  const bool serial = delayModeParameter.m_Value.m_Storage.GetRaw() != 0;
  bool processed = false;
  for (int t = 0; t < 2; ++t) {
    if (!v.tapEnabled[t]) continue;
    // Serial input needs an earlier tap that really ran. With the first tap off, the second reads
    // the source even in serial mode.
    ProcessTapBlock(t, processed && serial, source, out, count, saturationStart, saturationStep, saturationActive);
    processed = true;
  }
}

// ---- Per-voice road ------------------------------------------------------------------------------

void MEchotrailPlugin::ProcessVoicesBefore(int samples) {
  // The values ProcessVoice reads through ReadVoiced, and the dry level, are all prepared here
  // before the voices run. A further voiced value has to join this list.
  MAudioPlugin::ProcessVoicesBefore(samples);
  dryParameter.PrepareVoicedBlock();
  minFrequencyParameter.PrepareVoicedBlock();
  maxFrequencyParameter.PrepareVoicedBlock();
  resonanceParameter.PrepareVoicedBlock();
  saturationParameter.PrepareVoicedBlock();
  for (MTapParameters& p : tapParameters) {
    p.feedbackParameter.PrepareVoicedBlock();
    p.gainParameter.PrepareVoicedBlock();
    p.panoramaParameter.PrepareVoicedBlock();
    p.delayParameter.PrepareVoicedBlock();
  }
}

int MEchotrailPlugin::ProcessVoice(const MVoiceInfo& voice, MVoiceData* data, float** in, float** out, int count,
                                   char) {
  // The dry signal comes before the checks, so a voice without data or scratch still gets it.
  ProcessVoiceVolume(voice, dryParameter, in, out, count, 0);
  if (count <= 0 || !data) return 0;
  const int channels = m_MainChannels;
  if (m_ScratchLength <= 0 || channels > m_ScratchChannels) return 0;
  MVoice& v = *static_cast<MVoice*>(data);
  const double fs = m_SampleRate;
  // At least 1, since the inner loop advances by this amount and would not end at 0.
  const int step = std::max(1, m_InstrumentSettings ? m_InstrumentSettings->m_VoiceStep : 16);
  const bool serial = delayModeParameter.m_Value.m_Storage.GetRaw() != 0;
  const size_t length = static_cast<size_t>(m_ScratchLength);

  // A block longer than the scratch is read and rendered in pieces of the scratch length.
  for (int first = 0; first < count; first += m_ScratchLength) {
    // With a scratch of 512, a block of 1000 runs as 512 and 488 samples.
    const int n = std::min(m_ScratchLength, count - first);
    float** pieceIn = in;
    float** pieceOut = out;
    if (n != count) {
      for (int c = 0; c < channels; ++c) {
        m_PieceIn[static_cast<size_t>(c)] = in[c] + first;
        m_PieceOut[static_cast<size_t>(c)] = out[c] + first;
      }
      pieceIn = m_PieceIn.data();
      pieceOut = m_PieceOut.data();
    }

    // The flag covers all values of the piece: one modulated value is enough to cut the piece into
    // short steps for both taps.
    bool ramp = false;
    double* d = m_VoiceDoubles;
    float* f = m_VoiceFloats;
    const auto minFrequency = ReadVoiced<double>(minFrequencyParameter, voice, first, n, count, d, ramp);
    const auto maxFrequency = ReadVoiced<double>(maxFrequencyParameter, voice, first, n, count, d + length, ramp);
    const auto resonance = ReadVoiced<double>(resonanceParameter, voice, first, n, count, d + 2 * length, ramp);
    const auto saturation = ReadVoiced<float>(saturationParameter, voice, first, n, count, f, ramp);
    VoicedValue<float> feedback[2], gain[2], panorama[2], delay[2];
    for (int t = 0; t < 2; ++t) {
      MTapParameters& p = tapParameters[t];
      // The float buffer is laid out in slots of the scratch length. Saturation has slot 0, the
      // first tap slots 1 to 4 and the second slots 5 to 8, so no two arrays overlap.
      float* base = f + (1 + 4 * static_cast<size_t>(t)) * length;
      feedback[t] = ReadVoiced<float>(p.feedbackParameter, voice, first, n, count, base, ramp);
      gain[t] = ReadVoiced<float>(p.gainParameter, voice, first, n, count, base + length, ramp);
      panorama[t] = ReadVoiced<float>(p.panoramaParameter, voice, first, n, count, base + 2 * length, ramp);
      delay[t] = ReadVoiced<float>(p.delayParameter, voice, first, n, count, base + 3 * length, ramp);
    }

    for (int o = 0; o < n;) {
      // This road sets start values without steps and follows modulation by cutting the piece up:
      // 40 samples at a step of 16 run as 16, 16 and 8. Without modulation the piece runs whole.
      const int sub = ramp ? std::min(n - o, step) : n;
      // UpdateDelays sets which taps are on and UpdateBandPass sets the filter flags, and the code
      // below reads both, so they come first.
      v.UpdateDelays(*this);
      v.UpdateBandPass(*this, minFrequency.At(o), maxFrequency.At(o), resonance.At(o));
      const double s = static_cast<double>(saturation.At(o));
      // While saturation is modulated per sample it stays switched on, even where the current
      // value is 0.
      const bool saturationOn = saturation.samples != nullptr || s > 1e-8;

      float** source = pieceIn;
      if (!v.filterInFeedback && (v.highPassOn || v.lowPassOn)) {
        for (int c = 0; c < channels; ++c) {
          // The filtered samples go to offset o in the scratch, because RunBlock is given
          // unshifted pointers plus that same offset.
          float* scratch = m_ScratchPointers[static_cast<size_t>(c)] + o;
          const float* input = pieceIn[c] + o;
          if (v.lowPassOn) MFilterProcessSamplesFloatPtr(v.lowPass, v.inputLowPassStates[c], input, scratch, sub);
          if (v.highPassOn)
            MFilterProcessSamplesFloatPtr(v.highPass, v.inputHighPassStates[c], v.lowPassOn ? scratch : input, scratch,
                                          sub);
        }
        source = m_ScratchPointers.data();
      }

      int rendered = 0;
      for (int t = 0; t < 2; ++t) {
        if (!v.tapEnabled[t]) continue;
        MTapParameters& p = tapParameters[t];
        const int algorithm = p.algorithmParameter.m_Value.m_Storage.GetRaw();
        const int synced = GetSyncedDelay(t);
        const int samples = synced > 0 ? synced : DelayLength(static_cast<double>(delay[t].At(o)), fs);
        v.SetTapDelay(*this, algorithm, t, samples);
        const float fb = feedback[t].At(o);
        const float g = gain[t].At(o);
        float** tapIn = rendered > 0 && serial ? pieceOut : source;
        v.UpdateFreeze(t, p.freezeParameter.IsOn(), fs);
        const bool silence = p.silenceParameter.IsOn();
        v.UpdateSilence(t, silence, fs, sub);
        ProcessBlockState state;
        state.panorama = static_cast<double>(panorama[t].At(o));
        state.gainSquared = static_cast<double>(g * g);
        state.saturation = s;
        state.feedbackSquared = static_cast<double>(fb * fb);
        const ProcessBlockSwitches switches =
            SelectSwitches(v, t, ramp, p.modeParameter.m_Value.m_Storage.GetRaw(), saturationOn, silence, algorithm);
        // Both tapIn and pieceOut start at the piece, not at this step. The offset o does the
        // shifting, so shifting the pointers as well would count it twice.
        RunBlock(switches, state, v, t, tapIn, pieceOut, o, sub);
        ++rendered;
      }
      o += sub;
    }
  }
  return 0;
}
