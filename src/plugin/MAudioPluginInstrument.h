#pragma once
// MAudioPluginInstrument: the pitch panel of modules that follow the note pitch (mode,
// octaves, semitones, cents) and its per-voice conversion into a pitch ratio or a
// frequency.
#include "params/MEnumerations.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterInt.h"
#include "params/MValueFrequency.h"
#include "params/MValueNumberTypes.h"
#include "plugin/MAudioPlugin.h"

class MAudioPluginInstrument {
 public:
  using ModeParameter = MParameterEnumT<MInstrumentPitchMode>;
  using OctavesParameter = MParameterIntT<MValueIntSigned>;
  using PitchParameter = MParameterDoubleT<MValuePitch, double>;

  // [main-thread] Sets up a module's pitch panel, in this order: mode "PitchMode" (Normal),
  // octaves "Octaves" (-8..8, 0), semitones "Semitones" (-48..48, 0) and cents "Cents"
  // (-100..100, 0), the last two modulatable through the plug-in's instrument-settings
  // modulation manager, cents with a default analog drift of 0.2. Each is listed with the
  // plug-in, loses the any-change notification and module flag 0x80, and gets the section
  // prefixed to its name.
  static void CreatePitchParameters(MAudioPlugin& plugin, ModeParameter& mode, OctavesParameter& octaves,
                                    PitchParameter& semitones, PitchParameter& cents, MStringT<60> section);

  // [audio-thread, lock-free] True when the voice's pitch must be computed per sample:
  // "Normal" mode with a glide curve, or semitones or cents modulated per voice.
  static bool GeneratePitchArrayInterpolated(const MVoiceInfo& voice, ModeParameter& mode, OctavesParameter& octaves,
                                             PitchParameter& semitones, PitchParameter& cents);
  // [audio-thread, lock-free] The pitch ratio 2^((12 o + s + c / 100) / 12), times the
  // voice's frequency (or 440 Hz in "Constant" mode, or its glide curve) with toFrequency.
  // True when out received n values, false when only out[0] was written; the caller
  // provides n doubles when GeneratePitchArrayInterpolated said so, otherwise one. Per-voice
  // cents are added a fixed-size chunk at a time, so n is not limited by the stack.
  static bool GeneratePitchArray(const MVoiceInfo& voice, double* out, int n, ModeParameter& mode,
                                 OctavesParameter& octaves, PitchParameter& semitones, PitchParameter& cents,
                                 char toFrequency) {
    return GeneratePitchArray(voice, out, 0, n, n, mode, octaves, semitones, cents, toFrequency);
  }
  // [audio-thread, lock-free] The same for samples first .. first + n - 1 of a block of
  // total samples, so that a caller can take a long block in pieces of its own size: out
  // receives n values (per sample) or one, as for the whole block.
  static bool GeneratePitchArray(const MVoiceInfo& voice, double* out, int first, int n, int total, ModeParameter& mode,
                                 OctavesParameter& octaves, PitchParameter& semitones, PitchParameter& cents,
                                 char toFrequency);

  // Modulated per voice: a modulation processor and a block that is not one number.
  static bool IsVoiceModulated(const MParameterDoubleBase& parameter) {
    return parameter.m_ModulationProcessor && !parameter.m_BlockConstant;
  }
};
