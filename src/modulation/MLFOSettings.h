#pragma once
// The settings blocks of an LFO (MAudioPlugin::MLFO), one per mode that is not the plain
// shape LFO:
//   MLFOFollowerSettings  mode "Envelope": the level follower of the input
//   MLFOEnvelopeSettings  mode "MIDI Envelope": an ADSR started by notes, the input level
//                         or the "Trigger" button
//   MLFORandomSettings    mode "Random"
//   MLFOPitchSettings     mode "Pitch": the pitch detector
// The LFO owns them by value. Their constructors only build the members with the classes'
// defaults; names, help texts, ranges, labels and the working defaults come from the LFO's
// reset (MLFO::SetUndefined), which always runs before a block is used. Every parameter is
// registered with the identifier "~" (known by its name, stored by the LFO), except "Pitch
// detection mode" ("PitchDetectionMode").
//
// Units: times in seconds, gains in dB, "Threshold" as linear amplitude, percentages as
// fractions; the pitch block's frequencies are log10 of hertz, the band-pass limits hertz.
//
// Threads: parameters change on any thread (their processing values are what the audio
// side reads); the plain fields are written by the reset, the stores and the editor under
// the plug-in's locks and read by the LFO's block step.
#include <atomic>
#include <cstdint>

#include "dsp/MPitchDetector.h"
#include "gui/meters/MMeters.h"
#include "gui/meters/MTimeGraph.h"
#include "kernel/MHandOffSlot.h"
#include "kernel/MKeywordTables.h"
#include "modulation/MADSR.h"
#include "modulation/MPitchDetectionMode.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterExtADSR.h"
#include "params/MParameterFrequency.h"
#include "params/MParameterGain.h"
#include "params/MParameterInt.h"
#include "params/MValueFrequency.h"
#include "params/MValueGain.h"
#include "params/MValueList.h"
#include "params/MValueNumberTypes.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "plugin/MAudioPlugin.h"

// The parameter types the blocks share.
namespace MLFOSettingsTypes {
using Percent = MParameterDoubleT<MValuePercents, double>;
using Time = MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double>;
using Position = MParameterDoubleT<MValueDegrees01, double>;
using Gain = MParameterGainT<MValueGain>;
using Volume = MParameterVolumeT<MValueVolume>;
using BandPassMin = MParameterFrequency_StoreLogT<MParameterDoubleT<MValueMinOffT<MValueScaleLogT<MValueFrequencyLinear>>, double>>;
using BandPassMax = MParameterFrequency_StoreLogT<MParameterDoubleT<MValueMaxOffT<MValueScaleLogT<MValueFrequencyLinear>>, double>>;
using Resonance = MParameterDoubleT<MValueScalePowerT<MValueDouble4, 4>, double>;
using LogFrequency = MParameterFrequency_GetSetLogT<MParameterDoubleT<MValueFrequencyLog, double>>;
}  // namespace MLFOSettingsTypes

// Mode "Envelope": the level follower. Output = follower value + (LFO value - follower
// value) x "LFO modulation".
class MAudioPlugin::MLFOFollowerSettings {
 public:
  // The level lines bound to "Level min" and "Level max".
  MLFOFollowerSettings();
  MLFOFollowerSettings(const MLFOFollowerSettings&) = delete;
  MLFOFollowerSettings& operator=(const MLFOFollowerSettings&) = delete;

  MLFOSettingsTypes::Percent m_LFOModulation;
  MLFOSettingsTypes::Time m_Attack;     // 0..1 s
  MLFOSettingsTypes::Time m_Release;    // 0..10 s
  MLFOSettingsTypes::Time m_Hold;       // 0..10 s
  MLFOSettingsTypes::Time m_RMSLength;  // 0..1 s
  MLFOSettingsTypes::Time m_Delay;      // 0..10 s; truncated to whole samples
  // MDynamicsProcessorFollower's release-time mode (0 "Manual").
  int32_t m_ReleaseTimeMode = 0;
  // The level is read through the LFO shape, over "Phase" and "Interval size".
  bool m_Project = false;
  MLFOSettingsTypes::Position m_PhaseShift;
  MLFOSettingsTypes::Position m_IntervalSize;
  // Each input sample counts as 0 or 1 against "Threshold".
  bool m_Maximize = false;
  // MKeywords::MLFOFollowerMode: how a level becomes 0..1.
  int32_t m_FollowerMode = 0;
  MLFOSettingsTypes::Gain m_LevelMin;
  MLFOSettingsTypes::Gain m_LevelMax;
  // The level graph's guide lines "Level Min" and "Level Max" over the two parameters' values:
  // a drag moves the parameter, which passes it on as any edit of it.
  MLineGraphHorizontaldBLR1 m_LevelMinLine;
  MLineGraphHorizontaldBLR1 m_LevelMaxLine;
  MLFOSettingsTypes::Volume m_Threshold;
  MLFOSettingsTypes::BandPassMin m_BandPassMin;
  MLFOSettingsTypes::BandPassMax m_BandPassMax;
  MLFOSettingsTypes::Resonance m_BandPassQ;
  // Detected level, LFO output and detector input.
  MMeters m_Meters;
  MMetersPeakViewLog m_LevelView;
  MMetersPeakView m_OutputView;
  MMeters::MViewWaveformAbs m_WaveformView;
};

// Mode "MIDI Envelope": an ADSR played by notes, by the input level against the two
// thresholds (envelope mode "Audio"), or by "Trigger".
class MAudioPlugin::MLFOEnvelopeSettings {
 public:
  // The gate lines bound to "Threshold on" and "Threshold off".
  MLFOEnvelopeSettings();
  MLFOEnvelopeSettings(const MLFOEnvelopeSettings&) = delete;
  MLFOEnvelopeSettings& operator=(const MLFOEnvelopeSettings&) = delete;

  MLFOSettingsTypes::Percent m_LFOModulation;
  MADSR m_Envelope;
  // The envelope's own parameters, bound to m_Envelope by the LFO's InitializeSubSystem.
  MParameterExtADSR m_Parameters;
  // The envelope's single voice.
  MADSR::State m_State;
  // 1 while the input level holds the envelope on.
  int32_t m_AudioGate = 0;
  bool m_Project = false;
  MLFOSettingsTypes::Position m_PhaseShift;
  MLFOSettingsTypes::Position m_IntervalSize;
  // MKeywords::MLFOEnvelopeMode: 0 "MIDI", 1 "Audio".
  int32_t m_Mode = 0;
  // MKeywords::MLFOEnvelopeAction of a start (note-on, rising gate, pressed trigger) and a
  // stop (note-off, falling gate, released trigger).
  int32_t m_ActionOn = 0;
  int32_t m_ActionOff = 4;
  MParameterBool m_Trigger;
  // "Trigger" at the last block, for its edges.
  bool m_PreviousTrigger = false;
  // 0: any channel; N: channel N only (counted from 1).
  int32_t m_MIDIChannel = 0;
  int32_t m_MIDINoteMin = 0;
  int32_t m_MIDINoteMax = 127;
  MLFOSettingsTypes::Gain m_ThresholdOn;
  MLFOSettingsTypes::Gain m_ThresholdOff;
  // The level graph's lines "On" and "Off" over the two thresholds, as the follower's.
  MLineGraphHorizontaldBLR1 m_ThresholdOnLine;
  MLineGraphHorizontaldBLR1 m_ThresholdOffLine;
  MLFOSettingsTypes::Time m_DetectorAttack;
  MLFOSettingsTypes::Time m_DetectorRelease;
  MLFOSettingsTypes::Time m_DetectorHold;
  MLFOSettingsTypes::Time m_RMSLength;
  int32_t m_ReleaseTimeMode = 0;
  MLFOSettingsTypes::BandPassMin m_BandPassMin;
  MLFOSettingsTypes::BandPassMax m_BandPassMax;
  MLFOSettingsTypes::Resonance m_BandPassQ;
  // Detected level (envelope mode "Audio"), LFO output and detector input.
  MMeters m_Meters;
  MMetersPeakViewLog m_LevelView;
  MMetersPeakView m_OutputView;
  MMeters::MViewWaveformAbs m_WaveformView;
};

// Mode "Random".
class MAudioPlugin::MLFORandomSettings {
 public:
  MLFORandomSettings() = default;
  MLFORandomSettings(const MLFORandomSettings&) = delete;
  MLFORandomSettings& operator=(const MLFORandomSettings&) = delete;

  MLFOSettingsTypes::Percent m_LFOModulation;
  // -10..10: the tempo-based rate times 2^Speed.
  MLFOSettingsTypes::Percent m_Speed;
  MLFOSettingsTypes::Percent m_Smoothness;
  // MKeywords::MLFORandomMode.
  int32_t m_Mode = 0;
  // Every target gets a value of its own (target i takes value i mod 64).
  bool m_EachTargetDifferent = false;
  bool m_SyncToLFO = false;
  bool m_Project = false;
  MLFOSettingsTypes::Position m_PhaseShift;
  MLFOSettingsTypes::Position m_IntervalSize;
};

// Mode "Pitch".
class MAudioPlugin::MLFOPitchSettings {
 public:
  // The detected frequency is multiplied by 2^(octaves + semitones / 12 + cents / 1200).
  struct MPitchShift {
    MParameterIntT<MValueIntSigned> m_Octaves;
    MParameterIntT<MValueIntSigned> m_Semitones;
    MParameterDoubleT<MValuePitch, double> m_Cents;
  };

  MLFOPitchSettings() = default;
  MLFOPitchSettings(const MLFOPitchSettings&) = delete;
  MLFOPitchSettings& operator=(const MLFOPitchSettings&) = delete;
  // The members go in reverse order (the slot frees the pitch detector).
  ~MLFOPitchSettings();

  MLFOSettingsTypes::Percent m_LFOModulation;
  MLFOSettingsTypes::LogFrequency m_MinFrequency;
  MLFOSettingsTypes::LogFrequency m_MaxFrequency;
  MLFOSettingsTypes::LogFrequency m_MinFrequencyRec;
  MLFOSettingsTypes::LogFrequency m_MaxFrequencyRec;
  MParameterEnumT<MPitchDetectionMode> m_DetectionMode;
  MParameterDoubleT<MValueTimeMS, double> m_Stabilization;
  MParameterDoubleT<MValuePercentsCO, double> m_Speed;
  MLFOSettingsTypes::Volume m_Threshold;
  MLFOSettingsTypes::Percent m_Accuracy;
  // The analysis size as an exponent of two (8..14), for 48 kHz.
  MParameterIntT<MValueIntPow2> m_FFTSize;
  bool m_AutoTuneEnable = false;
  MLFOSettingsTypes::Percent m_AutoTuneSpeed;
  MLFOSettingsTypes::Percent m_AutoTuneDepth;
  MPitchShift m_Shift;
  // The detector the block uses, owned by m_DetectorSlot: made at set-up on a plug-in with
  // audio inputs, and when the rate or "FFT size" asks for another frame size, built on the
  // main thread and handed to the block there (MLFO::OnPitchDetectorWanted); null until then.
  MPitchDetectorFFT* m_Detector = nullptr;
  MHandOffSlot<MPitchDetectorFFT> m_DetectorSlot;
  // The block's request for another detector: frame size and rate (written before it
  // posts), and whether a posted request still waits for the main thread.
  std::atomic<int> m_WantedSize{0};
  std::atomic<double> m_WantedRate{0};
  std::atomic<bool> m_DetectorWanted{false};
  MAutoTunePitchComputer m_PitchComputer;
  // What the block gives while no pitch is detected.
  double m_LastPitch = 0;
};
