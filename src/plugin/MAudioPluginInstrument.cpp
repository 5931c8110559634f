/*
 * Sets up the four pitch controls of a module and converts their values into a pitch for one
 * voice. GeneratePitchArray uses the caller's buffer as its workspace: it sums octaves, semitones
 * and cents there in semitones, turns the sum into a ratio with one exponential, then scales it to
 * a frequency if asked. GeneratePitchArrayInterpolated applies nearly the same tests beforehand,
 * so a caller can learn how large that buffer must be. Neither keeps state between calls.
 */
#include "plugin/MAudioPluginInstrument.h"

#include <cmath>

#include "dsp/kernels/MArrayKernels.h"
#include "platform/accelerate/vForce.h"

namespace {
// ln(2) / 12: semitones to the exponent of e.
constexpr double kSemitone = 0.057762265046662105;
// Doubles in the stack buffer for modulated cents; a request for 600 samples is taken as 256, 256
// and 88.
constexpr int kChunk = 256;
}  // namespace

MAudioPlugin::MInstrumentSettings MAudioPlugin::DefaultInstrumentSettings;

namespace {

void FinishPitchParameter(MParameterWithGUI& parameter, const MStringT<60>& section) {
  parameter.SetFlag(MParameter::kAnyChangeNotification, false);
  parameter.SetFlag(MParameter::kModuleFlag80, false);
  parameter.InsertSectionName(section);
}

template <class P>
void SetPitchRange(P& parameter, double minimum, double maximum) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  // Zero lies inside both ranges passed in, so a new panel leaves the pitch unchanged.
  parameter.m_Value.m_Default = 0;
  parameter.m_Value.m_Storage.Set(0);
}

}  // namespace

void MAudioPluginInstrument::CreatePitchParameters(MAudioPlugin& plugin, ModeParameter& mode, OctavesParameter& octaves,
                                                   PitchParameter& semitones, PitchParameter& cents,
                                                   MStringT<60> section) {
  // Read without a check: the plug-in's instrument settings must exist before a panel is created.
  MModulationManager* manager = plugin.m_InstrumentSettings->m_ModulationManager;

  mode.m_Value.SetTable(MInstrumentPitchMode::Names, MInstrumentPitchMode::Count);
  mode.SetE(&plugin, "Pitch mode", "PitchMode",
            "<name>Mode</name> controls the way the current pitch is determined. <p><value>Normal</value> mode "
            "follows the current pitch of each voice, including glide.<p><value>Constant</value> mode ignores the "
            "note pitch and behaves as if an A4 (440Hz) note is received each time.<p><value>Ignore glide</value> "
            "mode follows the current pitch of each voice, but ignores glide.",
            0);
  FinishPitchParameter(mode, section);

  octaves.m_Value.m_Minimum = -8;
  octaves.m_Value.OnRangeChanged();
  octaves.m_Value.m_Maximum = 8;
  octaves.m_Value.OnRangeChanged();
  octaves.SetI(&plugin, "Octaves", "", "<name>Octaves</name> defines the oscillator pitch change (in octaves).", 0);
  // Replaces only the low three bits; the other flags stay as SetI left them.
  octaves.m_IntFlags = static_cast<uint8_t>((octaves.m_IntFlags & ~0x7) | 0x2);
  FinishPitchParameter(octaves, section);

  SetPitchRange(semitones, -48, 48);
  semitones.SetD(&plugin, "Semitones", "", "<name>Semitones</name> defines the oscillator pitch change (in semitones).");
  semitones.EnableModulation(manager);
  FinishPitchParameter(semitones, section);

  SetPitchRange(cents, -100, 100);
  cents.SetD(&plugin, "Cents", "",
             "<name>Cents</name> defines the oscillator pitch change (in cents of a semitone). The actual pitch change "
             "is the sum of these 3 control values.");
  cents.EnableModulation(manager);
  // Has to follow EnableModulation, since the modulation processor is dereferenced here.
  cents.m_ModulationProcessor->SetDefaultAnalogDrift(0.2);
  FinishPitchParameter(cents, section);
}

// Octaves has no say because it shifts a whole block equally. The answer ignores block length and
// toFrequency, so it can be true where GeneratePitchArray then writes a single value; the larger
// buffer does no harm.
bool MAudioPluginInstrument::GeneratePitchArrayInterpolated(const MVoiceInfo& voice, ModeParameter& mode,
                                                            OctavesParameter&, PitchParameter& semitones,
                                                            PitchParameter& cents) {
  const bool normal = mode.m_Value.m_Storage.GetRaw() == MInstrumentPitchMode::Normal;
  return (normal && voice.m_GlideCurve) || IsVoiceModulated(semitones) || IsVoiceModulated(cents);
}

bool MAudioPluginInstrument::GeneratePitchArray(const MVoiceInfo& voice, double* out, int first, int n, int total,
                                                ModeParameter& mode, OctavesParameter& octaves,
                                                PitchParameter& semitones, PitchParameter& cents, char toFrequency) {
  const int modeIndex = mode.m_Value.m_Storage.GetRaw();
  // A plain ratio contains no note pitch, so the glide curve matters only for a frequency.
  const bool glide = toFrequency && modeIndex == MInstrumentPitchMode::Normal && voice.m_GlideCurve;
  const bool semitonesBlock = IsVoiceModulated(semitones);
  const bool centsBlock = IsVoiceModulated(cents);
  // Tests total, not n: the last one-sample piece of a 513-sample block must still be computed at
  // its own position.
  const bool fill = total >= 2 && (glide || semitonesBlock || centsBlock);
  const int count = fill ? n : 1;
  // On a bad range out stays untouched, so this false does not mean that out[0] holds a value.
  if (n < 1 || first < 0 || first + n > total) return false;

  if (semitonesBlock && fill) {
    semitones.GetDVoicedModulated(voice, first, n, total, out);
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
      cents.GetDVoicedModulated(voice, first + done, m, total, block);
      MArray_MultiplyAdd_DoublePtr(out + done, block, m, 0.01);
    }
  } else {
    const double c = cents.GetDVoicedConstant(voice, 0);
    if (std::fabs(c) >= 1e-10)
      for (int i = 0; i < count; ++i) out[i] += 0.01 * c;
  }
  // With octaves 1, semitones 7 and cents 0 the sum is 19, the exponent about 1.0975 and the ratio
  // about 2.9966.
  for (int i = 0; i < count; ++i) out[i] *= kSemitone;
  vvexp(out, out, &count);

  if (toFrequency) {
    if (glide) {
      // The curve is indexed by position in the whole block and stands in for m_Frequency, which
      // is therefore not multiplied in here.
      const double* curve = voice.m_GlideCurve + (fill ? first : 0);
      for (int i = 0; i < count; ++i) out[i] *= curve[i];
      if (std::fabs(voice.m_FrequencyFactor - 1) >= 1e-10)
        for (int i = 0; i < count; ++i) out[i] *= voice.m_FrequencyFactor;
    } else {
      // Ignore glide lands on the voice's own frequency, as does Normal without a curve. In
      // Constant mode a ratio of 2 with a factor of 1 gives 880.
      const double base = modeIndex == MInstrumentPitchMode::Constant ? 440 * voice.m_ConstantModeFactor
                                                                       : voice.m_Frequency * voice.m_FrequencyFactor;
      for (int i = 0; i < count; ++i) out[i] *= base;
    }
  }
  return fill;
}
