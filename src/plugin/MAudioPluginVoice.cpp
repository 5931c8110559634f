// The per-voice entry and the voice stages of MAudioPlugin.
//
// A voice-modulated parameter is read per sample a fixed-size chunk at a time into a stack
// table, so no block length can overflow the stack and nothing is allocated.
#include <cmath>
#include <cstring>

#include "params/MValuePanorama.h"
#include "modulation/MArp.h"
#include "params/MParameterDouble.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInstrument.h"
#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MStereoKernels.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"

namespace {

constexpr int kChunk = 256;

// Lets a stage run in place: when both pointers are the same buffer there is nothing to copy.
void CopyIfApart(const float* in, float* out, int n) {
  if (in != out) std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
}

}  // namespace

void MAudioPlugin::DestroyVoices() {
  if (m_Arp) m_Arp->Initialize();
}

// Runs one voice's block under both locks and returns what ProcessVoice returns. If either lock is
// taken, it returns 0 after clearing the output instead of waiting.
int MAudioPlugin::Full_ProcessVoice(const MVoiceInfo& voice, MVoiceData* data, float** in, float** out, int n,
                                    char flag) {
  // Both locks only tried, the processing lock as the busy lock: while another thread holds
  // either, the voice's block is silent.
  MSynchronizer& busy = GetBusyLock();
  MSynchronizer& processing = GetProcessingLock();
  const bool held = busy.Enter(false, 0, false);
  if (!held || !processing.Enter(false, 0, false)) {
    // The busy lock may already be held when the processing lock refuses, so it has to be given
    // back here; the guard below does not exist yet on this path.
    if (held) busy.Exit(0);
    // The pointers in out lie bus after bus, m_ChannelsPerBus apart: with 2 per bus, channel 1 of
    // bus 1 is out[3]. Null channels are skipped.
    for (int b = 0; b < m_OutputBusCount; ++b) {
      for (int c = 0; c < m_ProcessingChannels; ++c) {
        float* channel = out[b * m_ChannelsPerBus + c];
        if (channel && n > 0) std::memset(channel, 0, sizeof(float) * static_cast<size_t>(n));
      }
    }
    return 0;
  }
  // Releases the locks in the reverse order of taking them. As a destructor it runs after
  // ProcessVoice has produced the return value, and also if an exception leaves it.
  struct Leave {
    MSynchronizer& busy;
    MSynchronizer& processing;
    ~Leave() {
      processing.Exit(0);
      busy.Exit(0);
    }
  } leave{busy, processing};
  return ProcessVoice(voice, data, in, out, n, flag);
}

// Applies a gain in decibels times a linear factor to at most maxChannels of the main channels. An
// unmodulated gain needs one multiplier for the block, a modulated one a table of multipliers per
// chunk.
void MAudioPlugin::ProcessVoiceGain(const MVoiceInfo& voice, MParameterGainT<MValueGainCO>& gain, float** in,
                                    float** out, int n, float factor, int maxChannels) {
  const int channels = m_MainChannels < maxChannels ? m_MainChannels : maxChannels;
  const bool unityFactor = std::fabs(static_cast<double>(factor) - 1) < 1e-10;
  if (!MAudioPluginInstrument::IsVoiceModulated(gain)) {
    const double g = gain.GetDVoicedConstant(voice, 0);
    // 0 dB with a factor of 1 changes nothing, so the samples are copied, or left alone when
    // processed in place.
    if (std::fabs(g) < 1e-10 && unityFactor) {
      for (int c = 0; c < channels; ++c) CopyIfApart(in[c], out[c], n);
      return;
    }
    // Decibels to a linear multiplier: -6 dB with a factor of 0.5 gives about 0.501 * 0.5 = 0.251.
    const float k = static_cast<float>(std::pow(10.0, g / 20) * factor);
    // The length is unsigned, so a negative n is turned into 0 here rather than wrapping to a huge
    // count.
    for (int c = 0; c < channels; ++c) vDSP_vsmul(in[c], 1, &k, out[c], 1, static_cast<vDSP_Length>(n > 0 ? n : 0));
    return;
  }
  float table[kChunk];
  // With n = 600 the chunks are 256, 256 and 88 samples long. The parameter gets both the chunk's
  // offset and the whole block length.
  for (int done = 0; done < n; done += kChunk) {
    const int m = n - done < kChunk ? n - done : kChunk;
    gain.GetDVoicedModulated(voice, done, m, n, table);
    // This is ln(10) / 20, so exp(dB * 0.115129255) equals the 10^(dB / 20) of the constant
    // branch. For 6 dB the exponent is 0.691 and the multiplier about 1.995.
    const float toExponent = 0.115129255f;
    vDSP_vsmul(table, 1, &toExponent, table, 1, static_cast<vDSP_Length>(m));
    vvexpf(table, table, &m);
    for (int c = 0; c < channels; ++c)
      MArray_MultiplyArraysMul_FloatPtr(out[c] + done, in[c] + done, table, m, unityFactor ? 1.0f : factor);
  }
}

// The parameter's value is squared to get the multiplier, so 0.5 gives 0.25. With accumulate the
// scaled input is added to what out already holds, otherwise it replaces it.
void MAudioPlugin::ProcessVoiceVolume(const MVoiceInfo& voice, MParameterVolumeSqrT<MValueVolumeSqr>& volume,
                                      float** in, float** out, int n, char accumulate) {
  if (!MAudioPluginInstrument::IsVoiceModulated(volume)) {
    const double v = volume.GetDVoicedConstant(voice, 0);
    const float k = static_cast<float>(v * v);
    const bool unity = std::fabs(v - 1) < 1e-10;
    if (n <= 0) return;
    for (int c = 0; c < m_MainChannels; ++c) {
      if (accumulate) MArray_CombineI_FloatPtr(out[c], in[c], n, 1.0f, unity ? 1.0f : k);
      else if (unity) CopyIfApart(in[c], out[c], n);
      else vDSP_vsmul(in[c], 1, &k, out[c], 1, static_cast<vDSP_Length>(n));
    }
    return;
  }
  float table[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int m = n - done < kChunk ? n - done : kChunk;
    volume.GetDVoicedModulated(voice, done, m, n, table);
    // Squares the table in place, as v * v does for a constant volume; the factor is then applied
    // to the samples below.
    MArray_MultiplyArraysMul_FloatPtr(table, table, table, m, 1.0f);
    for (int c = 0; c < m_MainChannels; ++c) {
      if (accumulate) MArray_MultiplyArraysMulAdd_FloatPtr(out[c] + done, in[c] + done, table, m, 1.0f);
      else MArray_MultiplyArraysMul_FloatPtr(out[c] + done, in[c] + done, table, m, 1.0f);
    }
  }
}

// Mixes dry into wet, so the result is left in the wet buffers and dry is only an input. A mix of
// 1 means wet alone.
void MAudioPlugin::ProcessVoiceDryWet(const MVoiceInfo& voice, MParameterDoubleT<MValuePercents, double>& mix,
                                      float** dry, float** wet, int n, char equalPower) {
  if (!MAudioPluginInstrument::IsVoiceModulated(mix)) {
    const double m = mix.GetDVoicedConstant(voice, 0);
    // Fully wet: the wet buffers already hold the result.
    if (m >= 0.9999999999) return;
    // At a mix of 0.5 equal power weights both signals by about 0.707, whose squares add up to 1;
    // the linear law weights both by 0.5.
    const float w = equalPower ? static_cast<float>(std::sin(m * M_PI / 2)) : static_cast<float>(m);
    const float d = equalPower ? static_cast<float>(std::cos(m * M_PI / 2)) : static_cast<float>(1 - m);
    if (n <= 0) return;
    for (int c = 0; c < m_MainChannels; ++c) MArray_CombineI_FloatPtr(wet[c], dry[c], n, w, d);
    return;
  }
  float mixes[kChunk], wetFactor[kChunk], dryFactor[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int m = n - done < kChunk ? n - done : kChunk;
    mix.GetDVoicedModulated(voice, done, m, n, mixes);
    if (!equalPower) {
      for (int c = 0; c < m_MainChannels; ++c) MArray_DryWet_FloatPtr(wet[c] + done, dry[c] + done, wet[c] + done, m, mixes);
      continue;
    }
    // Scales the mix by pi / 2, the same angle as in the constant branch. The sines then become
    // the wet factors and the cosines the dry ones.
    for (int i = 0; i < m; ++i) mixes[i] *= 1.5707964f;
    vvsincosf(wetFactor, dryFactor, mixes, &m);
    for (int c = 0; c < m_MainChannels; ++c)
      MArray_CombineByArraysI_FloatPtr(wet[c] + done, dry[c] + done, m, wetFactor, dryFactor);
  }
}

namespace {

// One sample of the balance law with gain g and law factor k, added or written.
inline void PanSample(float& outL, float& outR, float inL, float inR, float p, float g, float k, char accumulate) {
  // Both results are computed before either output is written, and the inputs come by value, so
  // out may be the same buffers as in.
  float l, r;
  if (p >= 0) {
    // What the left channel loses moves to the right one. With p = 0.5, g = k = 1 and both inputs
    // 1, the left gets 0.5 and the right 1.5.
    l = (1 - p) * g * inL * k;
    r = (g * inR + p * g * inL) * k;
  } else {
    // p is negative here, so subtracting p * g * inR adds the share taken from the right channel.
    l = (g * inL - p * g * inR) * k;
    r = (1 + p) * g * inR * k;
  }
  if (accumulate) {
    outL += l;
    outR += r;
  } else {
    outL = l;
    outR = r;
  }
}

void PassOrAdd(float** in, float** out, int channels, int n, char accumulate) {
  for (int c = 0; c < channels; ++c) {
    if (accumulate) for (int i = 0; i < n; ++i) out[c][i] += in[c][i];
    else CopyIfApart(in[c], out[c], n);
  }
}

}  // namespace

void MAudioPlugin::ProcessVoicePanorama(const MVoiceInfo& voice, MParameterDoubleT<MValuePanorama, double>& pan,
                                        MParameterGainT<MValueGainCO>& law, float** in, float** out, int n,
                                        char accumulate) {
  // Balance needs exactly two channels; any other count passes through unpanned, still honouring
  // accumulate.
  if (m_MainChannels != 2) {
    PassOrAdd(in, out, m_MainChannels, n, accumulate);
    return;
  }
  const bool panBlock = MAudioPluginInstrument::IsVoiceModulated(pan);
  const bool lawBlock = MAudioPluginInstrument::IsVoiceModulated(law);
  if (!panBlock && !lawBlock) {
    const double p = pan.GetDVoicedConstant(voice, 0);
    const double l = law.GetDVoicedConstant(voice, 0);
    // In the centre the law has no effect, because its factor is weighted by the distance from the
    // centre.
    if (std::fabs(p) < 1e-10) {
      PassOrAdd(in, out, 2, n, accumulate);
      return;
    }
    MArray_PanoramaLaw_FloatPtr(out[0], out[1], in[0], in[1], n, 1.0f, static_cast<float>(p),
                                static_cast<float>(std::pow(10.0, (l - 6) / 20)), accumulate, nullptr);
    return;
  }
  float pans[kChunk], laws[kChunk];
  // A parameter that is not modulated is read once and fills its table, so one sample loop serves
  // every mix of modulated and constant inputs.
  const float p0 = panBlock ? 0.0f : static_cast<float>(pan.GetDVoicedConstant(voice, 0));
  const float l0 = lawBlock ? 0.0f : static_cast<float>(law.GetDVoicedConstant(voice, 0));
  for (int done = 0; done < n; done += kChunk) {
    const int m = n - done < kChunk ? n - done : kChunk;
    if (panBlock) pan.GetDVoicedModulated(voice, done, m, n, pans);
    else for (int i = 0; i < m; ++i) pans[i] = p0;
    if (lawBlock) law.GetDVoicedModulated(voice, done, m, n, laws);
    else for (int i = 0; i < m; ++i) laws[i] = l0;
    for (int i = 0; i < m; ++i) {
      const float lambda = std::exp((laws[i] - 6) * 0.115129255f);
      // Goes linearly from 1 in the centre to lambda at either side. A law of 0 dB gives lambda of
      // about 0.501, so k is about 0.75 at half pan; a law of 6 dB keeps k at 1.
      const float k = (lambda - 1) * std::fabs(pans[i]) + 1;
      PanSample(out[0][done + i], out[1][done + i], in[0][done + i], in[1][done + i], pans[i], 1.0f, k, accumulate);
    }
  }
}

// Does volume and balance in one pass, with no pan law: the law factor given to PanSample is 1.
// Without two main channels, or with a constant centred pan, the volume stage does the work alone.
void MAudioPlugin::ProcessVoiceVolumePanorama(const MVoiceInfo& voice, MParameterVolumeSqrT<MValueVolumeSqr>& volume,
                                              MParameterDoubleT<MValuePanorama, double>& pan, float** in, float** out,
                                              int n, char accumulate) {
  if (m_MainChannels != 2) {
    ProcessVoiceVolume(voice, volume, in, out, n, accumulate);
    return;
  }
  const bool volumeBlock = MAudioPluginInstrument::IsVoiceModulated(volume);
  const bool panBlock = MAudioPluginInstrument::IsVoiceModulated(pan);
  if (!volumeBlock && !panBlock) {
    const double v = volume.GetDVoicedConstant(voice, 0);
    const double p = pan.GetDVoicedConstant(voice, 0);
    if (std::fabs(p) >= 1e-10) {
      MArray_Panorama_FloatPtr(out[0], out[1], in[0], in[1], n, static_cast<float>(v * v), static_cast<float>(p),
                               accumulate, nullptr);
      return;
    }
    ProcessVoiceVolume(voice, volume, in, out, n, accumulate);
    return;
  }
  float gains[kChunk], pans[kChunk];
  const double v0 = volumeBlock ? 0.0 : volume.GetDVoicedConstant(voice, 0);
  const float p0 = panBlock ? 0.0f : static_cast<float>(pan.GetDVoicedConstant(voice, 0));
  for (int done = 0; done < n; done += kChunk) {
    const int m = n - done < kChunk ? n - done : kChunk;
    if (volumeBlock) {
      volume.GetDVoicedModulated(voice, done, m, n, gains);
      // Squared as in ProcessVoiceVolume, so a value means the same loudness in both stages.
      for (int i = 0; i < m; ++i) gains[i] *= gains[i];
    } else {
      for (int i = 0; i < m; ++i) gains[i] = static_cast<float>(v0 * v0);
    }
    if (panBlock) pan.GetDVoicedModulated(voice, done, m, n, pans);
    else for (int i = 0; i < m; ++i) pans[i] = p0;
    for (int i = 0; i < m; ++i)
      PanSample(out[0][done + i], out[1][done + i], in[0][done + i], in[1][done + i], pans[i], gains[i], 1.0f,
                accumulate);
  }
}

namespace {

// The width's loudness correction as a gain: 10^(c(w) / 20).
float WideningCorrection(double w) {
  // Both branches meet at 0 dB for w = 0. A width of 1 gives -4.3 dB, a factor of about 0.61; a
  // width of -1 gives +2.3 dB, about 1.30.
  const double decibels = w >= 0 ? 0.55 * w * w - 4.85 * w : -2.3 * w;
  return static_cast<float>(std::pow(10.0, decibels / 20));
}

// Works in place on one stretch with a single width. The kernel gets 1 + w, so an unchanged width
// of 0 arrives as 1 and -1 arrives as 0.
void WidenPiece(float* left, float* right, int n, double w) {
  MArray_StereoControl_FloatPtr(left, right, left, right, n, static_cast<float>(1 + w), 0);
  const float k = WideningCorrection(w);
  vDSP_vsmul(left, 1, &k, left, 1, static_cast<vDSP_Length>(n));
  vDSP_vsmul(right, 1, &k, right, 1, static_cast<vDSP_Length>(n));
}

}  // namespace

void MAudioPlugin::ProcessVoiceWidening(const MVoiceInfo& voice, MParameterDoubleT<MValueWidening, double>& width,
                                        float** data, int n) {
  if (m_MainChannels < 2 || n <= 0) return;
  if (!MAudioPluginInstrument::IsVoiceModulated(width)) {
    const double w = width.GetDVoicedConstant(voice, 0);
    if (std::fabs(w) >= 1e-10) WidenPiece(data[0], data[1], n, w);
    return;
  }
  // At least 1, since a step of 0 would keep the loop below from advancing.
  const int step = m_InstrumentSettings->m_VoiceStep > 0 ? m_InstrumentSettings->m_VoiceStep : 1;
  for (int done = 0; done < n; done += step) {
    const int m = n - done < step ? n - done : step;
    double w = 0;
    // One value is read at the start of each piece and held to its end. With a step of 32 and n =
    // 100 the pieces are 32, 32, 32 and 4 samples.
    width.GetDVoicedModulated(voice, done, 1, n, &w);
    WidenPiece(data[0] + done, data[1] + done, m, w);
  }
}
