#pragma once
// MModulationProcessor: the modulation of one parameter (its sources, amounts and
// transformations). What is here so far: the settings the double parameters read when
// they apply modulation to their ratios, their store, and the per-voice application of a
// modulation value to a block of control ratios. The sources themselves come with the
// modulation system; until then a processor's modulation value is 0 and a subclass may
// supply one (GetModulationValue).
#include <cmath>

#include "io/MXmlStore.h"

class MParameterDoubleBase;
class MPlugin;

// The voice a per-voice read is for (the engine's voice bookkeeping).
struct MVoiceInfo {
  int m_Index = 0;
  // The note that started the voice (0..127), its MIDI channel (0..15) and its velocity
  // (0..1).
  int m_Note = 60;
  int m_Channel = 0;
  double m_Velocity = 1.0;
  // The voice's pitch as the instrument pitch stages read it: its current frequency in
  // hertz, the factor on it ("Normal" and "Ignore glide" modes), the factor on 440 Hz
  // ("Constant" mode), and while it glides its frequency for every sample of the block
  // (borrowed; null when not gliding).
  double m_Frequency = 440;
  double m_FrequencyFactor = 1;
  double m_ConstantModeFactor = 1;
  const double* m_GlideCurve = nullptr;
};

// The modulation system's owner of the processors' sources. What is here so far: the
// object that EnableModulation binds a processor to.
class MModulationManager {
 public:
  virtual ~MModulationManager() = default;
};

class MModulationProcessor {
 public:
  MModulationProcessor() = default;
  // Bound to its manager, parameter and owner plug-in (all borrowed).
  MModulationProcessor(MModulationManager* manager, MParameterDoubleBase* parameter, MPlugin* plugin)
      : m_Manager(manager), m_Parameter(parameter), m_Plugin(plugin) {}
  MModulationProcessor(const MModulationProcessor&) = delete;
  MModulationProcessor& operator=(const MModulationProcessor&) = delete;
  virtual ~MModulationProcessor() = default;

  // Saves or loads "Enabled", "Circular", "Domain" and "Count" on the store's current item;
  // a missing attribute gives the default (off, not circular, domain 0, no items). The
  // count is held to 0..4 on loading.
  virtual void Store(MXmlStore& store);

  // [audio-thread, lock-free] The voice's modulation at one sample of the block: 0 here.
  virtual double GetModulationValue(const MVoiceInfo&, int) const { return 0; }
  // True when the modulation cannot vary within a voice: always here (no sources).
  virtual bool IsConstantAlways() const { return true; }
  // True when the plug-in's analog drift is on for this parameter: never here.
  virtual bool IsAnalogDriftEnabled() const { return false; }

  // [audio-thread, lock-free] Adds the voice's modulation to count control ratios in
  // place (in the frequency domain through hertz on the 20 Hz to 20 kHz logarithmic
  // scale), then wraps (circular) or clamps every ratio into [0, 1]. Returns at once when
  // the processor is disabled or has neither items nor analog drift. Allocates nothing.
  // The ratios are the block's samples first .. first + count - 1.
  template <class T>
  void GenerateModulation(const MVoiceInfo& voice, T* ratios, int count, int first = 0) const {
    if (!m_Enabled || (m_Count <= 0 && !IsAnalogDriftEnabled())) return;
    for (int i = 0; i < count; ++i)
      ratios[i] = static_cast<T>(Apply(static_cast<double>(ratios[i]), GetModulationValue(voice, first + i)));
  }
  // One ratio with one modulation value added, as GenerateModulation does per element.
  double Apply(double ratio, double modulation) const {
    double r;
    if (m_Domain == 1) {
      double hz = std::exp(ratio * kLogThousand + kLogTwenty) + modulation * 10000;
      hz = hz < 20 ? 20 : (hz > 20000 ? 20000 : hz);
      r = (std::log(hz) - kLogTwenty) / kLogThousand;
    } else {
      r = ratio + modulation;
    }
    if (m_Circular) {
      const double shifted = r + 10;
      r = shifted - std::floor(shifted);
      if (!(r < 1)) r = 0;
    } else {
      r = r < 0 ? 0 : (r > 1 ? 1 : r);
    }
    return r;
  }

  // [main-thread] The analog drift amount a new modulation setting of this parameter starts
  // with (what the plug-in's analog drift switch then applies).
  void SetDefaultAnalogDrift(double amount) { m_DefaultAnalogDrift = amount; }
  double GetDefaultAnalogDrift() const { return m_DefaultAnalogDrift; }

  // Modulation applies at all.
  bool m_Enabled = false;
  // Modulation items in use, up to 4.
  int m_Count = 0;
  // The modulated ratio wraps into [0, 1) instead of being clamped.
  bool m_Circular = false;
  // 0: the ratio itself; 1: frequency on the 20 Hz to 20 kHz logarithmic scale.
  int m_Domain = 0;
  // Borrowed: what the processor is bound to (null for a free-standing processor).
  MModulationManager* m_Manager = nullptr;
  MParameterDoubleBase* m_Parameter = nullptr;
  MPlugin* m_Plugin = nullptr;
  double m_DefaultAnalogDrift = 0;

  static constexpr double kLogTwenty = 2.995732273553991;    // ln 20
  static constexpr double kLogThousand = 6.907755278982137;  // ln 1000
};
