#pragma once
// MAudioPluginHostSync: the tempo-sync block a module or an LFO embeds to lock a time or a
// rate to the host's tempo. Its switch "Synchronization" (a group) with a note length, a
// note type and, as the owner's feature flags ask, a phase offset, a count and a "Modify"
// factor give one number, the note divisor (cycles per whole note):
//   divisor = NoteLengthValues[Length] × type factor (1, 1.5, 4/3, 1.25) / Count / Modify
// which the audio thread turns into a length in samples (ProcessNoPhase, delays) or a rate
// per sample and an absolute phase from the host's song position (Process, LFOs).
//
// Life: constructed unnamed (divisor −1) -> the owner sets m_Flags and m_Suffix ->
// InitParameters -> Update after every change and per block -> Process / ProcessNoPhase ->
// Store. Threads: Update, Process and ProcessNoPhase run on the audio thread inside the
// owner's processing; they read plain values and take no lock.
#include <cstdint>

#include "io/MXmlStore.h"
#include "kernel/MEvent.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterInt.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "plugin/MMIDIState.h"

class MPlugin;

class MAudioPluginHostSyncBase : public MEventTarget {
 public:
  static const double NoteLengthValues[16];
  static const char* const NoteTypeNames[5];
  static const double NoteTypeFactors[4];

  MAudioPluginHostSyncBase() = default;
  ~MAudioPluginHostSyncBase() override = 0;

  // Recomputes the note divisor from the parameters' processing values.
  virtual void Update() = 0;
  // The phase offset in cycles (0 without a Phase parameter).
  virtual double GetPhase() const = 0;
  // The enable group: "Synchronization" (+ " " + suffix), identifier "sync" + suffix,
  // short name "Sync".
  void InitParameterEnabled(MPlugin* plugin);
  bool IsEnabled() const { return m_Enabled.IsOn(); }
  // [audio-thread] rate := tempo × divisor / (rate × 240) cycles per sample and, while the
  // host plays at a position of 0 or more, phase := position / 4 × divisor + GetPhase().
  // Nothing when switched off or without a tempo (negative).
  void Process(const MMIDIState& state, double& phase, double& rate, double sampleRate);
  // [audio-thread] sampleRate × 240 / (tempo × divisor) samples; 0 when switched off,
  // without a tempo or when the length does not fit.
  int ProcessNoPhase(const MMIDIState& state, double sampleRate);

  double m_Divisor = -1.0;
  MParameterGroup m_Enabled;
  MStringT<60> m_Suffix;
  // The enable group's short name, for editors that label the group briefly.
  MStringT<4> m_ShortName;
};

class MAudioPluginHostSync : public MAudioPluginHostSyncBase {
 public:
  static const char* const NoteLengthNames[16];
  static const char* const NoteLengthNamesDoubleSpeed[16];
  enum Flag : uint8_t { kPhase = 0x1, kCount = 0x2, kCountLater = 0x4, kModify = 0x8, kDoubleSpeed = 0x10 };

  MAudioPluginHostSync();
  ~MAudioPluginHostSync() override;

  // Version stamps of the parameters that came later: Modify and the first form of Count,
  // then the later form of Count.
  static constexpr int kStampModify = 110300;
  static constexpr int kStampCount = 110300;
  static constexpr int kStampCountLater = 160900;

  // Initialises the group and the parameters the flags ask for, owned by plugin (null: the
  // owner registers them itself). A parameter whose flag is clear is left uninitialised:
  // it joins no list and is never stored.
  void InitParameters(MPlugin* plugin);
  void Update() override;
  double GetPhase() const override { return (m_Flags & kPhase) ? m_Phase.GetProcessing() : 0.0; }
  bool HasCount() const { return (m_Flags & (kCount | kCountLater)) != 0; }
  // "Enabled", "Length" (index − 7), "Type", and as the flags ask "Phase", "Count",
  // "Modify"; loading ends with Update. Stored numbers from outside are brought into range
  // when loaded: the length into 0..14, the type into 0..3, the count into 1..64, Phase and
  // Modify into their ranges, so the divisor stays finite whatever a file holds.
  void Store(MXmlStore& store);

  MParameterStringList m_Length;
  MParameterStringList m_Type;
  MParameterDoubleT<MValueDegrees01, double> m_Phase;
  MParameterIntT<MValueNumber<int, int, 1, 0>> m_Count;
  MParameterDoubleT<MValueScaleSqrT<MValuePercents>, double> m_Modify;
  uint8_t m_Flags = kPhase | kCountLater;
};
