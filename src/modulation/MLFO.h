#pragma once
// MAudioPlugin::MLFO: a modulator of the engine. Once per sub-block it reads its shape
// generator's period at its phase, giving one value v in -1..1, and drives every enabled
// target (MLFOParameter) with v mapped through the target's range (MRangeMode).
//
// Block step (Process): inc = "Frequency" / sample rate; an LFO of phase-sync group g (1..4)
// shares phase and rate with the other LFOs of slot g - 1 (MAudioPlugin::SynchronizePhase)
// unless it follows the host's tempo; tempo sync sets the rate and, while the host plays and
// the MIDI reset is off, the phase from the host position;
// with the MIDI reset on, a rising "MIDI reset parameter" restarts the cycle at the reset's
// "Phase"; pos = fractional part of the phase, or with the reset's "SingleShot" the phase
// held to 0..GetOscillatorMax() so the cycle stops at its end; s = the table at pos, linearly interpolated in single
// precision; v = s in mode "Normal" (the other modes' sources come with their settings
// blocks; they give the shape as well until then); phase += n · inc (never wrapped); then
// the targets, under the list lock. A zero-length step (the set-up's) writes the current
// value without advancing.
//
// Life: constructed by the engine's CreateLFOs (reset, "Enabled" handlers), InitializeSubSystem,
// AddAutomation at every registration, Initialize at every set-up (phase 1, so the first block
// reads position 0), Process per sub-block while enabled with targets, stored by
// StoreSettings / StoreParameters.
//
// Display: each block step publishes its position and value; the editor's timer takes the
// latest into the display fields (ProcessUpdate), which the LFO's view draws.
//
// Threads: Process and Initialize on the audio path under the plug-in's processing lock (Process
// only tries the list lock and skips driving the targets for a block while it is taken); the
// "Enabled" handlers on whichever thread switches it; the stores on the loading thread under
// the plug-in's locks. As an MMIDIResetProcessor the LFO is a child of the plug-in's MIDI
// processor: notes that pass its reset settings restart it (MIDIReset) on the audio thread.
#include <atomic>

#include "modulation/MAudioPluginHostSync.h"
#include "modulation/MOscillator.h"
#include "modulation/MParameterAccess.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterFrequency.h"
#include "params/MValueFrequency.h"
#include "params/MValueScale.h"
#include "plugin/MMIDIResetProcessor.h"

struct MLFOMode {
  enum Enum : int32_t { Normal = 0, Envelope, MIDIEnvelope, Random, Pitch, Count };
  static const char* const Names[Count];
};

class MAudioPlugin::MLFO : public MAudioPlugin::MParameterAccessSetT<MAudioPlugin::MLFOParameter>,
                           public MMIDIResetProcessor {
 public:
  using MFrequencyParameter = MParameterFrequency_GetSetT<MParameterDoubleT<MValueScalePowerT<MValueFrequencyLinear, 4>, double>>;

  explicit MLFO(MAudioPlugin& plugin);
  ~MLFO() override;

  // Every setting to its reset value, the targets deleted.
  void SetUndefined() override;
  // The parameter sets of the shape and the envelope (nothing to create until they come).
  void InitializeSubSystem() {}
  // [set-up] Phase 1, detector level and envelope value 0, pending re-render done.
  void Initialize();
  // Registers "Enabled", "Frequency", "MIDI reset parameter" and (with audio inputs)
  // "Side-chain" under "Modulators - Mod <index + 1>".
  void AddAutomation();
  // [audio-thread] One block step (see above); channels may be null when samples is 0.
  void Process(float** channels, int samples, int channelCount);
  // Stores or loads the settings, respectively "Enabled" and the targets, on the LFO's item.
  void StoreSettings(MXmlStore& store);
  void StoreParameters(MXmlStore& store);
  // "Enabled" changed: with RestoreWhenDisabled, remembers the targets' values when it goes
  // on and writes them back when it goes off.
  void OnLFOEnableChanged(MOnNotifyParams&);
  // The shape value at pos (0..1).
  double ReadShape(double pos) const;
  // [main-thread] Takes the last block step's position and value into the display fields;
  // counts a display update when either changed.
  void ProcessUpdate();
  // [audio-thread] When "Enabled": the cycle restarts at the reset's "Phase".
  void MIDIReset() override;
  // [audio-thread] Nothing while switched off; otherwise the reset's note filter.
  void ProcessNote(MMIDINoteParams& note) override;

  MParameterBool m_Enabled;
  bool m_LastEnabled = false;
  MOscillator m_Oscillator;
  MFrequencyParameter m_Frequency;
  MParameterBool m_SideChain;
  int32_t m_FeedbackChannel = 0;
  int32_t m_Mode = MLFOMode::Normal;
  bool m_RestoreWhenDisabled = false;
  // Position in cycles; only its fractional part is read (1 after a reset).
  double m_CyclePhase = 1;
  double m_DetectorLevel = 0;
  double m_EnvelopeValue = 0;
  // 0: none; 1..4: the phase-sync slot (other stored values address no slot).
  int32_t m_PhaseSyncGroup = 0;
  // The tempo sync: "Synchronization", "Length", "Type", "Phase", "Count".
  MAudioPluginHostSync m_Sync;
  double m_PhaseIncrement = 0;
  MParameterBool m_ResetParameter;
  bool m_PreviousResetParameter = false;
  bool m_ArpReset = false;
  int32_t m_Index = 0;
  // 0, or 90000 for LFOs beyond the count the plug-in publishes.
  int32_t m_GroupNumber = 0;
  // The value the last block step produced.
  double m_LastValue = 0;
  // What the display shows: the cycle position (0..1; -1 before the first step) and value
  // taken by the last ProcessUpdate, and how many updates changed them.
  double m_DisplayPosition = -1;
  double m_DisplayValue = 0;
  int m_DisplayUpdates = 0;

 private:
  std::atomic<double> m_PublishedPosition{-1};
  std::atomic<double> m_PublishedValue{0};
};
