#include "plugin/MAudioPluginInstrument.h"

#include <cmath>

#include "dsp/kernels/MArrayKernels.h"
#include "platform/accelerate/vForce.h"

namespace {
// ln(2) / 12: semitones to the exponent of e.
constexpr double kSemitone = 0.057762265046662105;
constexpr int kChunk = 256;
}  // namespace

bool MAudioPluginInstrument::GeneratePitchArrayInterpolated(const MVoiceInfo& voice, ModeParameter& mode,
                                                            OctavesParameter&, PitchParameter& semitones,
                                                            PitchParameter& cents) {
  const bool normal = mode.m_Value.m_Storage.GetRaw() == MInstrumentPitchMode::Normal;
  return (normal && voice.m_GlideCurve) || IsVoiceModulated(semitones) || IsVoiceModulated(cents);
}

bool MAudioPluginInstrument::GeneratePitchArray(const MVoiceInfo& voice, double* out, int n, ModeParameter& mode,
                                                OctavesParameter& octaves, PitchParameter& semitones,
                                                PitchParameter& cents, char toFrequency) {
  const int modeIndex = mode.m_Value.m_Storage.GetRaw();
  const bool glide = toFrequency && modeIndex == MInstrumentPitchMode::Normal && voice.m_GlideCurve;
  const bool semitonesBlock = IsVoiceModulated(semitones);
  const bool centsBlock = IsVoiceModulated(cents);
  const bool fill = n >= 2 && (glide || semitonesBlock || centsBlock);
  const int count = fill ? n : 1;
  if (n < 1) return false;

  if (semitonesBlock && fill) {
    semitones.GetDVoicedModulated(voice, n, out);
  } else {
    const double s = semitones.GetDVoicedConstant(voice, 0);
    for (int i = 0; i < count; ++i) out[i] = s;
  }
  const int o = octaves.m_Value.m_Storage.GetRaw();
  if (o != 0)
    for (int i = 0; i < count; ++i) out[i] += 12.0 * o;
  if (centsBlock && fill) {
    double block[kChunk];
    for (int done = 0; done < n; done += kChunk) {
      const int m = n - done < kChunk ? n - done : kChunk;
      cents.GetDVoicedModulated(voice, done, m, n, block);
      MArray_MultiplyAdd_DoublePtr(out + done, block, m, 0.01);
    }
  } else {
    const double c = cents.GetDVoicedConstant(voice, 0);
    if (std::fabs(c) >= 1e-10)
      for (int i = 0; i < count; ++i) out[i] += 0.01 * c;
  }
  for (int i = 0; i < count; ++i) out[i] *= kSemitone;
  vvexp(out, out, &count);

  if (toFrequency) {
    if (glide) {
      for (int i = 0; i < count; ++i) out[i] *= voice.m_GlideCurve[i];
      if (std::fabs(voice.m_FrequencyFactor - 1) >= 1e-10)
        for (int i = 0; i < count; ++i) out[i] *= voice.m_FrequencyFactor;
    } else {
      const double base = modeIndex == MInstrumentPitchMode::Constant ? 440 * voice.m_ConstantModeFactor
                                                                       : voice.m_Frequency * voice.m_FrequencyFactor;
      for (int i = 0; i < count; ++i) out[i] *= base;
    }
  }
  return fill;
}
