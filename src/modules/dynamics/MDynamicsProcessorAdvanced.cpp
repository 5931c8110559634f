/*
 * Wraps the base dynamics processor with an optional detector preprocessor, a side-chain input,
 * look-ahead delay and a listen mode. A block picks its detector source, filters it into
 * per-channel buffers when needed, puts the dry or delayed audio in the outputs and lets the base
 * class multiply the gains in. Initialize derives the look-ahead and side-chain switches the block
 * path reads, while InitializeState sizes each channel's buffer and delay to match, so both belong
 * together after a settings change.
 */
#include "modules/dynamics/MDynamicsProcessorAdvanced.h"

#include <cmath>
#include <cstring>

namespace {

// The detector buffer holds at least count values; it never shrinks.
float* Fit(MStaticList<float>& buffer, int count) {
  if (buffer.GetCount() < count) buffer.AddMultiple(count - buffer.GetCount(), 0.0f);
  return buffer.GetData();
}

void Copy(float* out, const float* in, int count) {
  if (out != in) std::memmove(out, in, sizeof(float) * static_cast<size_t>(count));
}

}  // namespace

// The preprocessor is built once and kept by later calls; the other methods test the pointer, so
// without it the detector is the unfiltered source.
void MDynamicsProcessorAdvanced::Create(MModule& module) {
  if (!m_Preprocessor) m_Preprocessor = std::make_unique<MDynamicsProcessorPreprocessor>();
  m_Preprocessor->Create(module);
}

void MDynamicsProcessorAdvanced::Reset(double sampleRate) {
  if (m_Preprocessor) m_Preprocessor->Reset(sampleRate);
}

void MDynamicsProcessorAdvanced::Initialize(Settings& settings) {
  // Both fields must be written before the base Initialize, which receives them through settings.
  settings.trueRMS = m_TrueRMS;
  settings.floorLevel = m_FloorAtThreshold ? settings.threshold : 0;
  MDynamicsProcessor::Initialize(settings);
  if (m_Off) {
    m_LookAheadActive = false;
    return;
  }
  if (m_Preprocessor) {
    m_Preprocessor->equalizer.processingLock = m_Lock;
    m_Preprocessor->Initialize(settings.sampleRate);
  }
  m_LookAheadActive = m_LookAhead > 0;
  m_SideChainActive = m_SideChainInput;
}

void MDynamicsProcessorAdvanced::ResetState(State& s) {
  MDynamicsProcessorFollower::ResetState(s);
  MDynamicsProcessorPreprocessor::ResetState(s.preprocessor);
  // Two length changes that each leave silence: an empty line of one sample.
  s.delay.SetCountZeroIfChanged(2);
  s.delay.SetCountZeroIfChanged(0);
}

void MDynamicsProcessorAdvanced::InitializeState(State& s) {
  MDynamicsProcessorFollower::InitializeState(s);
  if (m_Preprocessor) m_Preprocessor->InitializeState(s.preprocessor);
  // Sized ahead so that blocks up to m_BlockSize find the buffer large enough and Fit has nothing
  // to add while processing.
  Fit(s.detector, m_BlockSize);
  if (m_Off) return;
  s.delay.SetCount(m_LookAhead > 0 ? m_LookAhead : 0);
}

void MDynamicsProcessorAdvanced::ProcessChannels(float** input, float** output, float** sideChain, int count,
                                                 int channels, State** states, char gainOnly) {
  if (count <= 0 || channels <= 0) return;
  // The pointer arrays below hold kMaxChannels entries; outputs beyond that are left untouched.
  if (channels > kMaxChannels) channels = kMaxChannels;
  // Switched off, the level is not followed and one constant scales the block: amount 0.5 with
  // m_OutputScale 1.0 gives 1 - 0.5 + 1.0 = 1.5.
  if (m_Off) {
    // The blend's gain where the curve gives 1.
    const float c = static_cast<float>(1.0 - m_Amount + m_OutputScale);
    for (int ch = 0; ch < channels; ++ch) {
      float* out = output[ch];
      if (gainOnly) {
        for (int i = 0; i < count; ++i) out[i] = c;
      } else {
        const float* in = input[ch];
        for (int i = 0; i < count; ++i) out[i] = in[i] * c;
      }
    }
    m_LookAheadActive = false;
    GenerateNullReports(*states[0], count);
    return;
  }

  MDynamicsProcessor::State* base[kMaxChannels];
  float* detector[kMaxChannels];
  float** source = m_SideChainActive && sideChain ? sideChain : input;
  const bool preprocess = m_Preprocessor && (m_Preprocessor->IsEnabled() || m_Listen);
  for (int ch = 0; ch < channels; ++ch) {
    base[ch] = states[ch];
    // Without preprocessing the detector is the source buffer itself, so it may also be an output
    // buffer.
    detector[ch] = preprocess ? Fit(states[ch]->detector, count) : source[ch];
  }
  if (preprocess) {
    // Channels in pairs, their detector filters side by side; one left over runs alone.
    const char envelope = m_Listen ? 0 : 1;
    int ch = 0;
    for (; ch + 1 < channels; ch += 2)
      m_Preprocessor->ProcessSamplesPair(states[ch]->preprocessor, states[ch + 1]->preprocessor, source[ch],
                                         source[ch + 1], detector[ch], detector[ch + 1], count, envelope);
    if (ch < channels)
      m_Preprocessor->ProcessSamples(states[ch]->preprocessor, source[ch], detector[ch], count, envelope);
  }

  if (m_LookAheadActive) {
    // In place the delayed audio would overwrite what the detector has to hear.
    for (int ch = 0; ch < channels; ++ch) {
      if (detector[ch] != output[ch]) continue;
      float* copy = Fit(states[ch]->detector, count);
      Copy(copy, detector[ch], count);
      detector[ch] = copy;
    }
    if (gainOnly) {
      MDynamicsProcessor::ProcessChannels(detector, output, count, channels, base, m_Link, 1);
    } else {
      // The outputs receive delayed audio while the detector stays undelayed, so the gain reacts
      // m_LookAhead samples before the sound that caused it arrives.
      for (int ch = 0; ch < channels; ++ch) states[ch]->delay.ProcessSamples(input[ch], output[ch], count);
      MDynamicsProcessor::ProcessChannels(detector, output, count, channels, base, m_Link, 0);
    }
  } else if (gainOnly) {
    MDynamicsProcessor::ProcessChannels(detector, output, count, channels, base, m_Link, 1);
  } else {
    // The base multiplies gains into the outputs, so they must hold the input first. In place this
    // copies nothing, and the base reads its detectors before writing.
    for (int ch = 0; ch < channels; ++ch) Copy(output[ch], input[ch], count);
    MDynamicsProcessor::ProcessChannels(detector, output, count, channels, base, m_Link, 0);
  }

  // Runs last so the level and gain reports are still computed before the detector signal replaces
  // the processed audio.
  if (!gainOnly && m_Listen && m_Preprocessor && m_Preprocessor->EnabledSideChain)
    for (int ch = 0; ch < channels; ++ch) Copy(output[ch], detector[ch], count);
}

void MDynamicsProcessorAdvanced::ProcessChannelsSilence(int count, int channels, State** states) {
  if (m_Off || count <= 0 || channels <= 0) return;
  if (m_Preprocessor && m_Preprocessor->IsEnabled())
    for (int ch = 0; ch < channels; ++ch) m_Preprocessor->ClearActiveStates(states[ch]->preprocessor);
  // Matches the base's state use: full link advances only the first state, any other link advances
  // one per channel.
  if (std::fabs(m_Link - 1.0) >= 1e-10) {
    m_ReportChannels = channels;
    for (int ch = 0; ch < channels; ++ch) ProcessSamplesSilence(*states[ch], count);
  } else {
    m_ReportChannels = 1;
    ProcessSamplesSilence(*states[0], count);
  }
}
