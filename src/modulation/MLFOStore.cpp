// The LFO's stored settings: its own keys, the MIDI reset, the follower and detector item
// "Envelope", the items of the envelope, random and pitch modes, the shape ("Signal") and
// the tempo sync. The blocks of the modes not in use return to their reset values when a
// state is loaded, so that no hidden mode keeps the settings of another state.
#include <algorithm>
#include <cmath>

#include "io/MXmlItem.h"
#include "modulation/MLFODynamics.h"

namespace {

using Key = MStringT<60>;

// A double parameter's own default, clamped to its range, as its edited and processing
// value, marked changed: what a missing key gives.
template <class P>
void TakeDefault(P& parameter) {
  // The clamp keeps a default that lies outside the parameter's present range from being stored as
  // it is.
  double value = parameter.m_Value.m_Default;
  value = std::min(std::max(value, static_cast<double>(parameter.m_Value.m_Minimum)),
                   static_cast<double>(parameter.m_Value.m_Maximum));
  parameter.m_Value.m_Storage.SetChanged(true);
  parameter.m_Value.m_Storage.SetQuietly(value);
  // Has to follow the write above: it derives the processing value, which the block step reads,
  // from the edited one.
  parameter.InitializeByEdited();
}

// The integer form of TakeDefault: the same clamp and changed mark, but it ends at the stored
// value and calls no InitializeByEdited.
template <class P>
void TakeIntDefault(P& parameter) {
  const int value = std::min(std::max(parameter.m_Value.m_Default, parameter.m_Value.m_Minimum), parameter.m_Value.m_Maximum);
  parameter.m_Value.m_Storage.SetChanged(true);
  parameter.m_Value.m_Storage.SetQuietly(value);
}

// A switch has no range, so its default is written without a clamp.
void TakeSwitchDefault(MParameterBool& parameter) {
  parameter.m_Storage.SetChanged(true);
  parameter.m_Storage.SetQuietly(parameter.m_Default);
}

// A double parameter under key with the parameter's own default.
template <class P>
void StoreOwn(MXmlStore& store, const char* key, P& parameter) {
  // The missing-key value is the same m_Default that TakeDefault uses, so a state without the key
  // and a state of another mode both lead to the same setting.
  parameter.StoreValue(store, Key(key), parameter.m_Value.m_Default);
}

// N is deduced from the name table, so the count passed on follows the table when names are added.
// missing is the index a state without the key gets.
template <int N>
void StoreEnum(MXmlStore& store, const char* key, int32_t& value, const char* const (&names)[N], int32_t missing) {
  MStoreEnumName(store, key, value, names, N, missing, 0);
}

// Bound by reference to keep the array type, from which StoreEnum deduces its count.
const auto& ReleaseTimeNames = MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode::Names;

}  // namespace

// Saves or loads, depending on the store's direction. The order matters on loading: "Mode" is read
// first because the mode blocks test m_Mode, and the detector block runs before the other modes'
// blocks because an old state can still change m_Mode there.
void MAudioPlugin::MLFO::StoreSettings(MXmlStore& store) {
  const bool saving = store.IsSaving();
  MXmlItem& item = *store.m_Item;
  // The value passes through a local copy, so that a loaded number reaches the parameter only
  // together with its changed mark and the range check below.
  double frequency = m_Frequency.GetEdited();
  MStoreAttribute(store, "Frequency", frequency, 0.1);
  if (!saving) {
    m_Frequency.m_Value.m_Storage.SetChanged(true);
    m_Frequency.m_Value.m_Storage.SetQuietly(frequency);
    m_Frequency.m_Value.EnsureRange();
  }
  m_Frequency.InitializeByEdited();
  MStoreAttribute(store, "RestoreWhenDisabled", m_RestoreWhenDisabled, false);
  MStoreAttribute(store, "PhaseSyncGroup", m_PhaseSyncGroup, 0);
  MStoreEnumName(store, "Mode", m_Mode, MLFOMode::Names, MLFOMode::Count, 0, 0);
  const int buses = m_Plugin->m_InputBusCount;
  const bool inputs = buses != 0;
  // The side chain switch is stored only with exactly two input buses; with any other number it
  // keeps its present value.
  if (buses == 2) m_SideChain.StoreValue(store, Key("SideChain"), 0);
  MXmlItem* reset = item.GetSubItem(Key("MIDIReset"));
  MXmlStore resetStore(store, reset);
  MMIDIResetProcessor::Store(resetStore);
  if (m_Plugin->m_Arp) MStoreAttribute(resetStore, "ArpReset", m_ArpReset, false);
  // When neither the reset processor nor "ArpReset" left anything in the item, it is removed
  // instead of staying as an empty element.
  if (reset->GetAttributeCount() == 0 && reset->GetSubItemCount() == 0) reset->Delete();
  // Without audio inputs the detector and pitch blocks are neither written nor reset, so their
  // members stay as they are.
  if (inputs) StoreDetectorSettings(store);
  StoreEnvelopeSettings(store);
  StoreRandomSettings(store);
  if (inputs) StorePitchSettings(store);
  MXmlStore signalStore(store, item.GetSubItem(Key("Signal")));
  m_Oscillator.Store(signalStore);
  MXmlStore syncStore(store, item.GetSubItem(Key("Sync")));
  m_Sync.Store(syncStore);
  if (!saving) {
    // Or-ed in, so requests that are already waiting are kept.
    m_Plugin->m_RequestFlags |= kRequestPanic;
    // The detector and the envelope follow the loaded settings from the next block on.
    m_NeedFollowerInitialization.store(1, std::memory_order_release);
    // The release store pairs with the exchange at the top of the mode steps: a block that sees
    // the 1 also sees the settings written before it. Each flag waits until its own mode runs, so
    // it is not lost while another mode is active.
    m_NeedEnvelopeInitialization.store(1, std::memory_order_release);
  }
  MStoreAttribute(store, "ParameterRangesEnabled", m_ParameterRangesEnabled, true);
  // The attribute counts as true when missing, so a state without any "Parameter" item would
  // switch the ranges on with nothing to apply. The flag is cleared in that case.
  if (!saving && m_ParameterRangesEnabled && !item.HasSubItem(Key("Parameter"))) m_ParameterRangesEnabled = false;
}

// Covers the follower's own settings, the parts shared by both detector modes and the feedback
// channel. The "Envelope" item therefore also matters in "MIDI Envelope" mode, where it holds
// "Advanced".
void MAudioPlugin::MLFO::StoreDetectorSettings(MXmlStore& store) {
  const bool saving = store.IsSaving();
  MXmlItem& envelopeItem = *store.m_Item->GetSubItem(Key("Envelope"));
  MXmlStore envelope(store, &envelopeItem);
  // The old form: "Enabled" chose between the follower and the plain LFO.
  const MStringAndHashT<24> enabled{Key("Enabled")};
  // This overrides the mode read from "Mode" and must come before the first test of m_Mode below.
  // GetAttribute takes no name: it relies on the lookup HasAttribute has just made, so no other
  // lookup may come between them.
  if (!saving && envelopeItem.HasAttribute(enabled))
    m_Mode = envelopeItem.GetAttribute().GetInt8() != 0 ? MLFOMode::Envelope : MLFOMode::Normal;
  MLFOFollowerSettings& f = m_Follower;
  if (m_Mode == MLFOMode::Envelope) {
    f.m_LFOModulation.StoreValue(envelope, Key("LFOModulation"), 0);
    f.m_Attack.StoreValue(envelope, Key("Attack"), 0.01);
    f.m_Release.StoreValue(envelope, Key("Release"), 0.1);
    StoreEnum(envelope, "ReleaseTimeMode", f.m_ReleaseTimeMode, ReleaseTimeNames, 0);
    f.m_Hold.StoreValue(envelope, Key("Hold"), 0);
    f.m_RMSLength.StoreValue(envelope, Key("RMSLength"), 0.01);
    f.m_Delay.StoreValue(envelope, Key("Delay"), 0);
    MStoreAttribute(envelope, "Project", f.m_Project, true);
    // With phase 0.75 and interval 0.5, level 0 reads the shape at 0.75 and level 1 at 1.25, which
    // wraps to 0.25. Rising levels thus cross the end of the cycle.
    f.m_PhaseShift.StoreValue(envelope, Key("PhaseShift"), 0.75);
    f.m_IntervalSize.StoreValue(envelope, Key("IntervalSize"), 0.5);
    MStoreAttribute(envelope, "Maximize", f.m_Maximize, false);
    StoreEnum(envelope, "FollowerMode", f.m_FollowerMode, MKeywords::MLFOFollowerMode::Names, 0);
    f.m_LevelMin.StoreValue(envelope, Key("LevelMin"), -50);
    f.m_LevelMax.StoreValue(envelope, Key("LevelMax"), 0);
    f.m_Threshold.StoreValue(envelope, Key("Threshold"), 0.025);
    MXmlStore meters(envelope, envelopeItem.GetSubItem(Key("Meters2")));
    f.m_Meters.Store(meters);
    StoreOwn(envelope, "BandPassMin", f.m_BandPassMin);
    StoreOwn(envelope, "BandPassMax", f.m_BandPassMax);
    f.m_BandPassQ.StoreValue(envelope, Key("BandPassQ"), 0.7071067811865476);
  } else if (!saving) {
    TakeDefault(f.m_LFOModulation);
    TakeDefault(f.m_PhaseShift);
    TakeDefault(f.m_IntervalSize);
    for (auto* p : {&f.m_Attack, &f.m_Release, &f.m_Hold, &f.m_RMSLength, &f.m_Delay}) TakeDefault(*p);
    for (auto* p : {&f.m_LevelMin, &f.m_LevelMax}) TakeDefault(*p);
    TakeDefault(f.m_Threshold);
    TakeDefault(f.m_BandPassMin);
    TakeDefault(f.m_BandPassMax);
    TakeDefault(f.m_BandPassQ);
    // The storage defaults, not the reset's.
    f.m_ReleaseTimeMode = 0;
    f.m_Project = true;
    f.m_Maximize = false;
    f.m_FollowerMode = 0;
  }
  // Both modes run the same detector, so these settings sit in the LFO's own item and not in a
  // mode's item.
  if (m_Mode == MLFOMode::Envelope || m_Mode == MLFOMode::MIDIEnvelope) {
    m_PitchModulation.StoreValue(store, Key("PitchModulation"), 0);
    m_TransientModulation.StoreValue(store, Key("TransientModulation"), 0);
    StoreEnum(store, "TransientMode", m_TransientMode, MKeywords::MLFOTransientMode::Names, 0);
    if (saving && !m_Dynamics) {
      // Saving takes no plug-in lock, so it must not hand the audio thread a new detector:
      // what a new one would hold is written from stand-ins.
      MDynamicsProcessorFollower::Settings settings;
      settings.InitDefaults();
      MDynamicsProcessorPreprocessor preprocessor;
      preprocessor.EnabledSideChain = true;
      MXmlStore advanced(store, envelopeItem.GetSubItem(Key("Advanced")));
      settings.Store(advanced);
      preprocessor.Store(advanced, 1);
    } else {
      // StoreAdvancedSettings dereferences m_Dynamics, so a load has to create the detector first.
      // On saving this branch is reached only when one exists.
      if (!m_Dynamics) CreateDetector();
      StoreAdvancedSettings(store, envelopeItem);
    }
  } else if (!saving) {
    TakeDefault(m_PitchModulation);
    TakeDefault(m_TransientModulation);
    m_TransientMode = 0;
    // A detector that exists is reset with the rest, but none is created for a mode that does not
    // use it.
    if (m_Dynamics) {
      m_Dynamics->m_FollowerSettings.InitDefaults();
      m_Dynamics->m_Follower.InitDefaults();
      m_Dynamics->m_Preprocessor.InitDefaults();
    }
  }
  // Outside the mode test, so the channel is saved and loaded in every mode.
  if (m_Plugin->m_Features.m_LFOFeedbackInput) {
    // 0: the plug-in's input; 1..16: that feedback channel. The stored number is kept; the
    // block step reads any other number as the input.
    MStoreAttribute(envelope, "FeedbackChannel", m_FeedbackChannel, 0);
  }
}

// Needs an existing m_Dynamics. The settings are split over three parts (follower settings,
// follower shapes and pre-processor) that have to be loaded or reset together.
void MAudioPlugin::MLFO::StoreAdvancedSettings(MXmlStore& store, MXmlItem& envelopeItem) {
  MLFODynamics& d = *m_Dynamics;
  const bool saving = store.IsSaving();
  // A state without the item resets all three parts, so nothing of the previous state is left.
  // Saving goes to the other branch in any case.
  if (!saving && !envelopeItem.HasSubItem(Key("Advanced"))) {
    d.m_FollowerSettings.InitDefaults();
    d.m_Follower.InitDefaults();
    d.m_Preprocessor.InitDefaults();
  } else {
    MXmlItem& advancedItem = *envelopeItem.GetSubItem(Key("Advanced"));
    MXmlStore advanced(store, &advancedItem);
    d.m_FollowerSettings.Store(advanced);
    using Curve = MDynamicsProcessorFollower::MAttackReleaseProcessor::Mode;
    // Tests the mode stored or loaded just above, so the settings have to come first. A curve
    // below Custom leaves its shape untouched and writes no item for it.
    if (d.m_FollowerSettings.attackMode >= Curve::Custom) {
      MXmlStore shape(store, advancedItem.GetSubItem(Key("CustomAttackShape")));
      d.m_Follower.m_AttackShape.Store(shape, 1);
    }
    if (d.m_FollowerSettings.releaseMode >= Curve::Custom) {
      MXmlStore shape(store, advancedItem.GetSubItem(Key("CustomReleaseShape")));
      d.m_Follower.m_ReleaseShape.Store(shape, 1);
    }
    d.m_Preprocessor.Store(advanced, 1);
  }
  // Done after either branch, because both the loaded and the default pre-processor settings
  // change what the equaliser is built from.
  if (!saving) d.m_Preprocessor.InitializeSideChainEq();
}

// The mode uses two items: "MIDIEnvelope" for the envelope, its actions and the note filter, and
// "AudioEnvelope" for the detector, projection and output settings. The second is written even
// without audio inputs, then without the detector's keys.
void MAudioPlugin::MLFO::StoreEnvelopeSettings(MXmlStore& store) {
  const bool saving = store.IsSaving();
  const bool inputs = m_Plugin->m_InputBusCount != 0;
  MLFOEnvelopeSettings& e = m_EnvelopeSettings;
  MXmlItem& item = *store.m_Item;
  if (m_Mode == MLFOMode::MIDIEnvelope) {
    MXmlStore midi(store, item.GetSubItem(Key("MIDIEnvelope")));
    e.m_Envelope.Store(midi);
    StoreEnum(midi, "ActionOn", e.m_ActionOn, MKeywords::MLFOEnvelopeAction::Names, 0);
    StoreEnum(midi, "ActionOff", e.m_ActionOff, MKeywords::MLFOEnvelopeAction::Names, 4);
    MStoreAttribute(midi, "MIDIChannel", e.m_MIDIChannel, 0);
    MStoreAttribute(midi, "MIDINoteMin", e.m_MIDINoteMin, 0);
    MStoreAttribute(midi, "MIDINoteMax", e.m_MIDINoteMax, 127);
    MXmlItem& audioItem = *item.GetSubItem(Key("AudioEnvelope"));
    MXmlStore audio(store, &audioItem);
    e.m_LFOModulation.StoreValue(audio, Key("LFOModulation"), 0);
    e.m_Trigger.StoreValue(audio, Key("Trigger"), 0);
    if (inputs) {
      // The envelope mode is stored under "Threshold".
      StoreEnum(audio, "Threshold", e.m_Mode, MKeywords::MLFOEnvelopeMode::Names, 1);
      StoreOwn(audio, "ThresholdOn", e.m_ThresholdOn);
      StoreOwn(audio, "ThresholdOff", e.m_ThresholdOff);
      StoreOwn(audio, "Attack", e.m_DetectorAttack);
      StoreOwn(audio, "Release", e.m_DetectorRelease);
      StoreEnum(audio, "ReleaseTimeMode", e.m_ReleaseTimeMode, ReleaseTimeNames, 0);
      StoreOwn(audio, "Hold", e.m_DetectorHold);
      StoreOwn(audio, "RMSLength", e.m_RMSLength);
      StoreOwn(audio, "BandPassMin", e.m_BandPassMin);
      StoreOwn(audio, "BandPassMax", e.m_BandPassMax);
      e.m_BandPassQ.StoreValue(audio, Key("BandPassQ"), 0.7071067811865476);
    }
    MStoreAttribute(audio, "Project", e.m_Project, true);
    e.m_PhaseShift.StoreValue(audio, Key("PhaseShift"), 0.75);
    e.m_IntervalSize.StoreValue(audio, Key("IntervalSize"), 0.5);
    MXmlStore meters(audio, audioItem.GetSubItem(Key("Meters2")));
    e.m_Meters.Store(meters);
    // Ends both directions here; what follows is only the reset for a state of another mode.
    return;
  }
  if (saving) return;
  // Not in use: back to the reset values, except the envelope itself and the note filter.
  e.m_ActionOn = 0;
  // Action 0 starts the envelope and 4 stops it, the same pair that missing keys give above.
  e.m_ActionOff = 4;
  TakeDefault(e.m_LFOModulation);
  TakeSwitchDefault(e.m_Trigger);
  if (inputs) {
    // 1 is the audio mode, the same value a missing "Threshold" key gives. Without inputs the
    // field is left alone, as the load above does.
    e.m_Mode = 1;
    for (auto* p : {&e.m_ThresholdOn, &e.m_ThresholdOff}) TakeDefault(*p);
    for (auto* p : {&e.m_DetectorAttack, &e.m_DetectorRelease, &e.m_DetectorHold, &e.m_RMSLength}) TakeDefault(*p);
    e.m_ReleaseTimeMode = 0;
    TakeDefault(e.m_BandPassMin);
    TakeDefault(e.m_BandPassMax);
    TakeDefault(e.m_BandPassQ);
  }
  e.m_Project = true;
  TakeDefault(e.m_PhaseShift);
  TakeDefault(e.m_IntervalSize);
}

void MAudioPlugin::MLFO::StoreRandomSettings(MXmlStore& store) {
  MLFORandomSettings& r = m_Random;
  if (m_Mode == MLFOMode::Random) {
    MXmlStore random(store, store.m_Item->GetSubItem(Key("Random")));
    r.m_LFOModulation.StoreValue(random, Key("LFOModulation"), 0);
    r.m_Speed.StoreValue(random, Key("Speed"), 0);
    // 1 is the neutral end in both modes that use it: the full cubic in mode 0 and no rounding to
    // levels in mode 1.
    r.m_Smoothness.StoreValue(random, Key("Smoothness"), 1);
    StoreEnum(random, "Mode", r.m_Mode, MKeywords::MLFORandomMode::Names, 0);
    MStoreAttribute(random, "SyncToLFO", r.m_SyncToLFO, false);
    MStoreAttribute(random, "EachTargetDifferent", r.m_EachTargetDifferent, false);
    MStoreAttribute(random, "Project", r.m_Project, true);
    r.m_PhaseShift.StoreValue(random, Key("PhaseShift"), 0.75);
    r.m_IntervalSize.StoreValue(random, Key("IntervalSize"), 0.5);
    // The flag is a member of the LFO and not of its random block, so it has to be stored and
    // reset here by hand.
    MStoreAttribute(random, "TrueRandom", m_TrueRandom, false);
    return;
  }
  if (store.IsSaving()) return;
  // The mode's defaults are restored so that a later switch to "Random" does not start from an
  // earlier state's curve.
  for (auto* p : {&r.m_LFOModulation, &r.m_Speed, &r.m_Smoothness}) TakeDefault(*p);
  TakeDefault(r.m_PhaseShift);
  TakeDefault(r.m_IntervalSize);
  r.m_Mode = 0;
  r.m_EachTargetDifferent = false;
  r.m_SyncToLFO = false;
  r.m_Project = true;
  m_TrueRandom = false;
}

void MAudioPlugin::MLFO::StorePitchSettings(MXmlStore& store) {
  MLFOPitchSettings& p = m_Pitch;
  MLFOPitchSettings::MPitchShift& shift = p.m_Shift;
  if (m_Mode == MLFOMode::Pitch) {
    MXmlStore pitch(store, store.m_Item->GetSubItem(Key("Pitch")));
    p.m_LFOModulation.StoreValue(pitch, Key("LFOModulation"), 0);
    shift.m_Octaves.StoreValue(pitch, Key("ShiftOctaves"), 0);
    shift.m_Semitones.StoreValue(pitch, Key("ShiftSemitones"), 0);
    shift.m_Cents.StoreValue(pitch, Key("ShiftCents"), 0);
    // The frequencies are logarithms to base 10: 1.30103 is 20 Hz, 4.30103 is 20000 Hz and
    // 1.69897, the lower "Rec" limit, is 50 Hz.
    p.m_MinFrequency.StoreValue(pitch, Key("MinFrequency"), 1.3010299956639813);
    p.m_MaxFrequency.StoreValue(pitch, Key("MaxFrequency"), 4.301029995663981);
    p.m_MinFrequencyRec.StoreValue(pitch, Key("MinFrequencyRec"), 1.6989700043360187);
    p.m_MaxFrequencyRec.StoreValue(pitch, Key("MaxFrequencyRec"), 4.301029995663981);
    p.m_DetectionMode.StoreValue(pitch, Key("PitchDetectionMode"));
    p.m_Stabilization.StoreValue(pitch, Key("Stabilization"), 0);
    p.m_Speed.StoreValue(pitch, Key("Speed"), 1);
    p.m_Threshold.StoreValue(pitch, Key("Threshold"), 0);
    p.m_Accuracy.StoreValue(pitch, Key("Accuracy"), 0.8);
    // An exponent, not a size: 12 means 2^12 = 4096 samples.
    p.m_FFTSize.StoreValue(pitch, Key("FFTSize"), 12);
    if (!pitch.IsSaving()) {
      // The analysis takes exponents 8 .. 14 only.
      const int exponent = p.m_FFTSize.m_Value.m_Storage.GetRaw();
      // A stored 20 becomes 14 and a stored 3 becomes 8. Only loading clamps; a save writes the
      // exponent as it stands.
      p.m_FFTSize.m_Value.m_Storage.SetQuietly(std::min(std::max(exponent, 8), 14));
    }
    MStoreAttribute(pitch, "AutoTuneEnable", p.m_AutoTuneEnable, false);
    p.m_AutoTuneSpeed.StoreValue(pitch, Key("AutoTuneSpeed"), 0.5);
    p.m_AutoTuneDepth.StoreValue(pitch, Key("AutoTuneDepth"), 0.5);
    return;
  }
  if (store.IsSaving()) return;
  // Not in use: every setting back to its reset value except the analysis size.
  TakeDefault(p.m_LFOModulation);
  // The octave and semitone shifts are integer parameters and need the integer form; the cents are
  // a double and take the other.
  TakeIntDefault(shift.m_Octaves);
  TakeIntDefault(shift.m_Semitones);
  TakeDefault(shift.m_Cents);
  for (auto* f : {&p.m_MinFrequency, &p.m_MaxFrequency, &p.m_MinFrequencyRec, &p.m_MaxFrequencyRec}) TakeDefault(*f);
  // An enum parameter fits neither helper, so the same steps are written out: mark it changed,
  // write the default, then bring it into range.
  p.m_DetectionMode.m_Value.m_Storage.SetChanged(true);
  p.m_DetectionMode.m_Value.m_Storage.SetQuietly(p.m_DetectionMode.m_Value.m_Default);
  p.m_DetectionMode.m_Value.EnsureRange();
  TakeDefault(p.m_Stabilization);
  TakeDefault(p.m_Speed);
  TakeDefault(p.m_Threshold);
  TakeDefault(p.m_Accuracy);
  // A plain field without a parameter, so the value is assigned directly; it equals the one a
  // missing "AutoTuneEnable" key gives.
  p.m_AutoTuneEnable = false;
  TakeDefault(p.m_AutoTuneSpeed);
  TakeDefault(p.m_AutoTuneDepth);
}
