/*
 * Produces one modulation value per audio block and drives a list of target parameters with it.
 * SetUndefined gives the parameters their ranges and defaults, AddAutomation registers them with
 * the plug-in, and Initialize prepares detectors, envelope and meters for the sample rate. Process
 * then moves the cycle phase, reads the oscillator shape there, lets the mode replace or blend
 * that value, and maps the result onto the targets. Notes reach the envelope and the random value
 * through ProcessNote. Work that needs the target list gives way on the processing side when the
 * list is locked, and a change of the enable switch is then kept for a later run.
 */
#include "modulation/MLFO.h"

#include <algorithm>
#include <cmath>

#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MGlobals.h"
#include "kernel/MRand.h"
#include "plugin/MProcessingSide.h"
#include "modulation/MLFODynamics.h"

const char* const MLFOMode::Names[Count] = {"Normal", "Envelope", "MIDI Envelope", "Random", "Pitch"};

namespace {

using Text = MStringT<4>;

// The reset's pattern for a double parameter: range, default, the current value when it
// differs, then the name with no identifier of its own; a label when given.
template <class P>
void SetUpDouble(P& parameter, const char* name, double minimum, double maximum, double value, const Text& help,
                 const char* label = nullptr) {
  auto& v = parameter.m_Value;
  v.m_Minimum = minimum;
  v.m_Maximum = maximum;
  // The range has to be in place before the default and the value are set, so the value is told
  // about it first.
  v.OnRangeChanged();
  v.m_Default = value;
  // The comparison leaves a value that already stands at its default alone, so a repeated reset
  // does not write it again.
  if (v.m_Storage.GetRaw() != value) v.m_Storage.SetQuietly(value);
  parameter.SetD(nullptr, Text(name), Text("~"), help);
  // The label is what the control shows; the host identifier keeps the name, so that
  // "Detector Attack" and the envelope's own "Attack" stay apart in one section.
  if (label) parameter.SetAlternativeNameOnly(Text(label));
}

template <class P>
void SetUpInt(P& parameter, const char* name, int minimum, int maximum, int value, const Text& help) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.SetI(nullptr, Text(name), Text("~"), help, value);
}

Text Documentation(const char* key) { return Text(MGlobalsInstance.LoadDocumentation(MStringT<60>(key))); }

const char* const kPhaseHelp =
    "<name>Phase</name> defines the offset from zero of the signal curve. By default it is 75%, so the signal "
    "starts at the bottom of the oscillator shape and rises with the level.";
const char* const kIntervalHelp =
    "<name>Interval</name> defines the size of the interval from the oscillator shape in addition to "
    "<control>Phase</control>. With 50% the value walks through half of the shape.";
const char* const kBandPassMinHelp =
    "<name>Bandpass min</name> defines the cut-off frequency of the high-pass filter applied to the detector "
    "input. The band-pass is off when both limits stand at 20 Hz and 20 kHz.";
const char* const kBandPassMaxHelp =
    "<name>Bandpass max</name> defines the cut-off frequency of the low-pass filter applied to the detector "
    "input. The band-pass is off when both limits stand at 20 Hz and 20 kHz.";
const char* const kQHelp = "<name>Q</name> defines the bandwidth for the high-pass and low-pass filters.";

Text LFOModulationHelp(const char* source) {
  MStringT<60> text("<name>LFO modulation</name> defines the amount of LFO modulation to be applied in addition to the ");
  text << source << ". With 0% the modulator uses only the " << source
       << "; with 100% the modulator does the same job as if the modulator were in <value>Normal</value> mode. To set "
          "the LFO parameters switch to normal mode temporarily.";
  return Text(text);
}

void SetUpBandPass(MLFOSettingsTypes::BandPassMin& low, MLFOSettingsTypes::BandPassMax& high,
                   MLFOSettingsTypes::Resonance& q) {
  // The follower and the envelope detector each have their own set of these three. The long names
  // keep the identifiers apart from other parameters in the section, while the controls show the
  // short labels.
  SetUpDouble(low, "Bandpass min", 20.0, 20000.0, 20.0, Text(kBandPassMinHelp), "Min");
  SetUpDouble(high, "Bandpass max", 20.0, 20000.0, 20000.0, Text(kBandPassMaxHelp), "Max");
  SetUpDouble(q, "Bandpass Q", 0.05, 10.0, 0.7071067811865476, Text(kQHelp), "Q");
}

}  // namespace

MAudioPlugin::MLFO::MLFO(MAudioPlugin& plugin) : MParameterAccessSetT(plugin) {
  m_MIDIProcessorName = MStringT<60>("LFO");
  // Runs before the handlers below are connected, so setting the defaults triggers none of them
  // during construction.
  SetUndefined();
  m_Enabled.m_OnProcessing.Add(m_Plugin, &MAudioPlugin::OnUpdateAnyLFOProcessing);
  m_Enabled.m_OnProcessing.Add(this, &MLFO::OnLFOEnableChanged);
  m_OnPitchDetectorWanted.Add(this, &MLFO::OnPitchDetectorWanted);
  // Must precede InitParameters, which reads the flags. The default flags already ask for a count;
  // this bit selects its earlier version stamp.
  m_Sync.m_Flags |= MAudioPluginHostSync::kCount;
  // With null the sync parameters are not registered here; AddAutomation does that later, in the
  // modulator's own section.
  m_Sync.InitParameters(nullptr);
  // Replaces the divisor of -1, so the sync block is usable from the start.
  m_Sync.Update();
  // A change of these times makes the follower's set-up stale. The handler does no more than raise
  // a flag.
  for (MParameter* p : {static_cast<MParameter*>(&m_Follower.m_Attack), static_cast<MParameter*>(&m_Follower.m_Release),
                        static_cast<MParameter*>(&m_Follower.m_Hold), static_cast<MParameter*>(&m_Follower.m_RMSLength),
                        static_cast<MParameter*>(&m_Follower.m_Delay)})
    p->m_OnProcessing.Add(this, &MLFO::OnNeedFollowerInitialization);
  MLFOEnvelopeSettings& e = m_EnvelopeSettings;
  for (MParameter* p : {static_cast<MParameter*>(&e.m_DetectorAttack), static_cast<MParameter*>(&e.m_DetectorRelease),
                        static_cast<MParameter*>(&e.m_DetectorHold), static_cast<MParameter*>(&e.m_RMSLength)})
    p->m_OnProcessing.Add(this, &MLFO::OnNeedEnvelopeInitialization);
  // The meters' objects exist from the start, so their settings load with the modulator's;
  // their controls are made when a GUI attaches a host control.
  const MStringT<60> level("Level"), output("Output"), input("Input");
  // The follower and the envelope have the same three views, so one helper builds both. The
  // objects are created in the views before they are added to the meters.
  auto declare = [&](MMeters& meters, MMeters::MView& levelView, MMeters::MView& outputView,
                     MMeters::MView& waveformView) {
    levelView.CreateObjects(level, level);
    outputView.CreateObjects(output, output);
    waveformView.CreateObjects(input, input);
    levelView.AddObjects(meters);
    outputView.AddObjects(meters);
    waveformView.AddObjects(meters);
  };
  declare(m_Follower.m_Meters, m_Follower.m_LevelView, m_Follower.m_OutputView, m_Follower.m_WaveformView);
  declare(e.m_Meters, e.m_LevelView, e.m_OutputView, e.m_WaveformView);
}

MAudioPlugin::MLFO::~MLFO() {
  // Runs while the members are still whole, before the detector goes. m_Dynamics is owned by this
  // object and may still be null, which delete accepts.
  MEventTarget::Clear();
  delete m_Dynamics;
}

void MAudioPlugin::MLFO::OnNeedFollowerInitialization(MOnNotifyParams&) {
  // The store has release order, so a thread that reads the flag with acquire order also sees the
  // parameter change made before it.
  m_NeedFollowerInitialization.store(1, std::memory_order_release);
}

void MAudioPlugin::MLFO::OnNeedEnvelopeInitialization(MOnNotifyParams&) {
  m_NeedEnvelopeInitialization.store(1, std::memory_order_release);
}

// Leaves out the largest 32-bit number because of the scale 2^-32 + 2^-64 used by the callers.
// With 0xFFFFFFFF the product is 1 - 2^-64, which rounds to exactly 1.0 in a double; with
// 0xFFFFFFFE it stays near 1 - 2^-32, below 1.
uint32_t MAudioPlugin::MLFO::DrawRandom() {
  const uint32_t r = MRandT<MRandBase, unsigned int>::Global.Next();
  return r == 0xFFFFFFFFu ? 0u : r;
}

void MAudioPlugin::MLFO::InitializeSubSystem() {
  // The tag is the group number but at least 5: group 3 gives 5, group 8 gives 8. The group number
  // must therefore be set before this call.
  m_ShapeParameters.m_Tag = m_GroupNumber >= 6 ? m_GroupNumber : 5;
  // Clears just these three options and keeps the others. It happens before Create, which is given
  // the finished options.
  m_ShapeParameters.m_Options &= static_cast<uint8_t>(~(MParameterExtOscillator::kGeneratorParameters |
                                                        MParameterExtOscillator::kPublishEnvelopes |
                                                        MParameterExtOscillator::kPublishShapeHarmonics));
  m_ShapeParameters.Create(*m_Plugin, m_Oscillator, MStringT<60>(), 0);
  MParameterExtADSR& envelope = m_EnvelopeSettings.m_Parameters;
  envelope.m_SetFlags = MParameterExtADSR::kFullSet;
  envelope.m_Publish = true;
  envelope.Create(*m_Plugin, m_EnvelopeSettings.m_Envelope, MStringT<60>(), 0, nullptr);
}

bool MAudioPlugin::MLFO::UpdateParameterSet() {
  // Both calls go into locals first. Joined directly with ||, a true result from the first would
  // skip the second, and the shape parameters would miss their update.
  const bool proxies = MParameterAccessSetT::UpdateParameterSet();
  const bool shape = m_ShapeParameters.UpdateParameterSet();
  return proxies || shape;
}

void MAudioPlugin::MLFO::DetectAssignable() {
  MParameterAccessSetT::DetectAssignable();
  // Plug-ins can be nested. The shape parameters are checked against the outermost one, found by
  // following m_Parent until it is null.
  MAudioPlugin* root = m_Plugin;
  while (root->m_Parent) root = root->m_Parent;
  m_ShapeParameters.DetectAssignable(*root);
}

// Brings the modulator back to its defaults. It is called from the constructor, but it also copes
// with an object in use, whose detector in m_Dynamics it keeps.
void MAudioPlugin::MLFO::SetUndefined() {
  MParameterAccessSetT::SetUndefined();
  m_Enabled.SetB(nullptr, "Enabled", "~", "", 0, MParameterButtonType::kDefault, 0);
  m_LastEnabled = false;
  m_Oscillator.m_Assignable = false;
  m_RestoreWhenDisabled = false;
  m_PhaseSyncGroup = 0;
  SetUpDouble(m_Frequency, "Frequency", 0.001, 100.0, 1.0,
              Text("<name>Frequency</name> defines the modulation speed."));
  m_CyclePhase = 1;
  m_DetectorLevel = 0;
  m_EnvelopeValue = 0;
  m_SideChain.SetB(nullptr, "Side-chain", "~",
                   "<name>Side-chain input</name> makes the modulator analyze the side-chain input instead of the "
                   "regular input.",
                   0, MParameterButtonType::kCheckBox, 0);
  m_FeedbackChannel = 0;
  m_ResetParameter.SetB(nullptr, "MIDI reset parameter", "~", "", 0, MParameterButtonType::kDefault, 0);
  // Follows SetB so that the set-up cannot bring the flag back; the parameter stays out of the
  // public ones.
  m_ResetParameter.SetFlag(MParameter::kPublic, false);
  m_PreviousResetParameter = false;
  m_ArpReset = false;
  m_Mode = MLFOMode::Normal;
  m_TransientMode = 0;
  const Text attackHelp = Documentation("D_Attack");
  const Text releaseHelp = Documentation("D_Release");
  const Text holdHelp = Documentation("D_PeakHold");
  // Without an input bus the follower, the audio detector and the pitch parameters are not set up.
  // AddAutomation makes the same test before registering them; the two must agree, or it would
  // register parameters without name and range.
  const bool inputs = m_Plugin->m_InputBusCount != 0;

  if (inputs) {
    MLFOFollowerSettings& f = m_Follower;
    SetUpDouble(f.m_LFOModulation, "LFO modulation", 0, 1, 0, LFOModulationHelp("follower"));
    f.m_Maximize = false;
    f.m_FollowerMode = 2;  // "Logarithmic"
    SetUpDouble(f.m_LevelMin, "Level min", -120, 0, -50,
                Text("<name>Level min</name> defines the minimum input level that is transformed into a modulator "
                     "value of 0%. For example with a range of -50 dB ... -20 dB an input at -50 dB or below gives 0% "
                     "and an input at -20 dB or above gives 100%."));
    SetUpDouble(f.m_LevelMax, "Level max", -120, 0, 0,
                Text("<name>Level max</name> defines the maximum input level that is transformed into a modulator "
                     "value of 100%. For example with a range of -50 dB ... -20 dB an input at -20 dB or above gives "
                     "100% and an input at -50 dB or below gives 0%."));
    SetUpDouble(f.m_Attack, "Attack", 0, 1, 0.01, attackHelp);
    SetUpDouble(f.m_Release, "Release", 0, 10, 0.1, releaseHelp);
    f.m_ReleaseTimeMode = 0;
    SetUpDouble(f.m_Hold, "Hold", 0, 10, 0, holdHelp);
    SetUpDouble(f.m_RMSLength, "RMS length", 0, 1, 0.01, Documentation("D_RMSLength"));
    SetUpDouble(f.m_Delay, "Delay", 0, 10, 0,
                Text("<name>Delay</name> defines how much the follower output should be delayed. It is a powerful way "
                     "to keep attacks intact for example."));
    f.m_Project = false;
    SetUpDouble(f.m_PhaseShift, "Phase", 0, 1, 0.75, Text(kPhaseHelp));
    SetUpDouble(f.m_IntervalSize, "Interval size", 0, 2, 0.5, Text(kIntervalHelp));
    SetUpDouble(f.m_Threshold, "Threshold", 0, 1, 0.025,
                Text("<name>Maximize</name> enables threshold-based maximization. Each input sample is then treated "
                     "as 0 or 1 depending on whether it is below or above the <control>Threshold</control>."));
    SetUpBandPass(f.m_BandPassMin, f.m_BandPassMax, f.m_BandPassQ);
    SetUpDouble(m_PitchModulation, "Pitch modulation", 0, 1, 0,
                Text("<name>Pitch modulation</name> lets you employ the pitch detector (configurable from the "
                     "<reference>Pitch tab</reference>) in the detector. The detected pitch is blended into the "
                     "detected level by this amount."));
    SetUpDouble(m_TransientModulation, "Transient modulation", 0, 1, 0,
                Text("<name>Transient modulation</name> lets you detect transients and blend that detection with the "
                     "control signal."));
  }

  MLFOEnvelopeSettings& e = m_EnvelopeSettings;
  SetUpDouble(e.m_LFOModulation, "LFO modulation", 0, 1, 0, LFOModulationHelp("envelope"));
  // MIDI is the start for a plug-in without inputs. The block for inputs below changes it to
  // audio, so that order matters.
  e.m_Mode = 0;       // "MIDI"
  e.m_ActionOn = 0;   // "Start single"
  e.m_ActionOff = 4;  // "Stop single"
  e.m_Trigger.SetB(nullptr, "Trigger", "~",
                   "<name>Trigger</name> button servers for manual triggering. It can be associated to other "
                   "modulators as well for example, so it enables you to trigger the envelope pretty much any way.",
                   0, MParameterButtonType::kDefault, 0);
  MADSR& adsr = e.m_Envelope;
  adsr.m_ImmediateRelease = false;
  adsr.m_Edited[MADSR::kAttack] = 0.02;
  adsr.m_Edited[MADSR::kRelease] = 0.2;
  adsr.m_Edited[MADSR::kSustain] = 1;
  // The times above are written to the edited set; without this copy the processing side would go
  // on with the earlier ones.
  adsr.CopyEditedToProcessing();
  if (inputs) {
    e.m_Mode = 1;  // "Audio"
    // The two thresholds leave a gap of 20 dB: with -40 and -60, a level wavering around -50 dB
    // neither starts nor releases the envelope.
    SetUpDouble(e.m_ThresholdOn, "Threshold on", -80, 0, -40,
                Text("<name>Threshold On</name> defines the note-on level. When the detected level rises above it, "
                     "the envelope starts."));
    SetUpDouble(e.m_ThresholdOff, "Threshold off", -80, 0, -60,
                Text("<name>Threshold Off</name> defines the note off level. When the detected level falls below it, "
                     "the envelope is released."));
    SetUpDouble(e.m_DetectorAttack, "Detector Attack", 0, 1, 0.01, attackHelp, "Attack");
    SetUpDouble(e.m_DetectorRelease, "Detector Release", 0, 10, 0.01, releaseHelp, "Release");
    e.m_ReleaseTimeMode = 0;
    SetUpDouble(e.m_DetectorHold, "Detector Hold", 0, 10, 0.02, holdHelp);
    SetUpDouble(e.m_RMSLength, "RMS length", 0, 1, 0.02,
                Text("<name>RMS length</name> defines the window length used for smoothing the input. A longer "
                     "window keeps separate peaks from producing note-on and note-off events."));
    SetUpBandPass(e.m_BandPassMin, e.m_BandPassMax, e.m_BandPassQ);
  }
  e.m_Project = false;
  SetUpDouble(e.m_PhaseShift, "Phase", 0, 1, 0.75, Text(kPhaseHelp));
  SetUpDouble(e.m_IntervalSize, "Interval size", 0, 2, 0.5, Text(kIntervalHelp));

  MLFORandomSettings& r = m_Random;
  SetUpDouble(r.m_LFOModulation, "LFO modulation", 0, 1, 0, LFOModulationHelp("randomizer"));
  SetUpDouble(r.m_Speed, "Speed", -10, 10, 0,
              Text("<name>Speed</name> defines the speed of the random changes proportional to the current tempo. 0% "
                   "means that the speed is the same as your song's tempo."));
  SetUpDouble(r.m_Smoothness, "Smoothness", 0, 1, 1,
              Text("<name>Smoothness</name> defines the amount of smoothing of the randomizer curve in order to "
                   "minimize abrupt edges."));
  r.m_Mode = 0;  // "Smooth"
  r.m_EachTargetDifferent = false;
  r.m_SyncToLFO = false;
  r.m_Project = false;
  SetUpDouble(r.m_PhaseShift, "Phase", 0, 1, 0.75, Text(kPhaseHelp));
  SetUpDouble(r.m_IntervalSize, "Interval size", 0, 2, 0.5, Text(kIntervalHelp));
  m_TrueRandom = false;
  m_RandomStep = 0;

  if (inputs) {
    MLFOPitchSettings& p = m_Pitch;
    SetUpDouble(p.m_LFOModulation, "LFO modulation", 0, 1, 0, LFOModulationHelp("pitch detector"));
    SetUpInt(p.m_Shift.m_Octaves, "Shift octaves", -10, 10, 0,
             Text("<name>Octaves</name> shifts the detected pitch by the specified number of octaves."));
    SetUpInt(p.m_Shift.m_Semitones, "Shift semitones", -24, 24, 0,
             Text("<name>Semitones</name> shifts the detected pitch by the specified number of semitones."));
    SetUpDouble(p.m_Shift.m_Cents, "Shift cents", -100, 100, 0,
                Text("<name>Cents</name> shifts the detected pitch by the specified number of cents of a semitone. "
                     "The actual pitch change is the sum of these 3 control values."));
    p.m_Shift.m_Cents.m_Value.m_Format = "{+0.1}";
    // The frequency limits are kept as base-10 logarithms, so equal steps are equal musical
    // intervals: 20 Hz is about 1.301 and 20 kHz about 4.301. The default of 3.0 for the highest
    // recognized frequency is 1000 Hz.
    const double log20 = std::log10(20.0), log20000 = std::log10(20000.0);
    SetUpDouble(p.m_MinFrequency, "Min frequency", log20, log20000, log20,
                Text("<name>Min frequency</name> defines the frequency, which will cause the modulated parameters to "
                     "have their minimum values."));
    SetUpDouble(p.m_MaxFrequency, "Max frequency", log20, log20000, log20000,
                Text("<name>Max frequency</name> defines the frequency, which will cause the modulated parameters to "
                     "have their maximum values."));
    SetUpDouble(p.m_MinFrequencyRec, "Min recognized frequency", log20, log20000, std::log10(50.0),
                Text("<name>Min frequency</name> defines the minimum recognizable frequency. Any frequency below this "
                     "value will be considered an error and ignored."),
                "Min recognized");
    SetUpDouble(p.m_MaxFrequencyRec, "Max recognized frequency", log20, log20000, 3.0,
                Text("<name>Max frequency</name> defines the maximum recognizable frequency. Any frequency above this "
                     "value will be considered an error and ignored."),
                "Max recognized");
    // Has an identifier of its own instead of "~", and a fixed registration number that
    // AddAutomation passes again.
    p.m_DetectionMode.SetE(nullptr, Text("Pitch detection mode"), Text("PitchDetectionMode"),
                           Text(MPitchDetectionMode::Help), MPitchDetectionMode::Robust);
    p.m_DetectionMode.m_RegistrationNumber = 160500;
    SetUpDouble(p.m_Stabilization, "Stabilization", 0, 1, 0.01,
                Text("<name>Stabilization</name> specifies how quickly can the pitch make bigger changes."));
    SetUpDouble(p.m_Speed, "Speed", 0, 1, 0.75,
                Text("<name>Speed</name> specifies how quickly the pitch can change."));
    SetUpDouble(p.m_Threshold, "Threshold", 0, 1, 0.1,
                Text("<name>Threshold</name> controls the minimum input level for the pitch to change."));
    SetUpDouble(p.m_Accuracy, "Detection accuracy", 0, 1, 0.8,
                Text("<name>Accuracy</name> defines how quickly and accurately the detector will work at the expense "
                     "of higher CPU usage."));
    SetUpInt(p.m_FFTSize, "FFT size", 8, 14, 12,
             Text("<name>FFT size</name> defines the resolution of the pitch detector (for 44/48kHz sampling rates, "
                  "automatically converted when needed)."));
    p.m_AutoTuneEnable = false;
    SetUpDouble(p.m_AutoTuneSpeed, "Auto-tune speed", 0, 1, 0.5,
                Text("<name>Speed</name> defines how quickly the plugin adjusts, when a note has been changed. Higher "
                     "speed makes the results immediately in tune, but can cause less natural results."));
    SetUpDouble(p.m_AutoTuneDepth, "Auto-tune depth", 0, 1, 0.5,
                Text("<name>Depth</name> defines how accurate the output should be."));
  }
  if (m_Dynamics) {
    // An existing detector keeps its state but forgets its advanced settings.
    m_Dynamics->m_FollowerSettings.InitDefaults();
    m_Dynamics->m_Follower.InitDefaults();
    m_Dynamics->m_Preprocessor.InitDefaults();
  }
  m_NeedFollowerInitialization.store(0, std::memory_order_relaxed);
  m_NeedEnvelopeInitialization.store(0, std::memory_order_relaxed);
  m_ParameterRangesEnabled = false;
}

// Prepares everything that depends on the sample rate or the channel counts, so that blocks find
// their objects and buffers made. It ends the run in progress through RestartRun and must not
// overlap with Process.
void MAudioPlugin::MLFO::Initialize() {
  const double fs = m_Plugin->m_SampleRate;
  MSynchronizer* processing = &m_Plugin->GetProcessingLock();
  m_Oscillator.m_Synchronizer = processing;
  m_Oscillator.PrepareSmoothing();
  const bool inputs = m_Plugin->m_InputBusCount != 0;
  if (inputs) {
    // Made here for every mode: a block that changes to a detector mode must not make it.
    if (m_Dynamics) m_Dynamics->Initialize(*m_Plugin);
    else CreateDetector();
    InitializeDetector();
    // Sized for the larger of the two channel counts and at least one entry, so a block finds its
    // slots without allocating.
    m_FeedbackSources.assign(static_cast<size_t>(std::max({m_Plugin->m_ProcessingChannels, m_Plugin->m_MainChannels, 1})),
                             nullptr);
    for (MMeters* meters : {&m_Follower.m_Meters, &m_EnvelopeSettings.m_Meters}) {
      meters->m_Lock = &m_Plugin->GetEditorLock();
      meters->Initialize(1, fs);
      meters->Reset();
    }
  }
  MLFOEnvelopeSettings& e = m_EnvelopeSettings;
  e.m_Envelope.m_SampleRate = fs;
  // The envelope needs the lock before Initialize.
  e.m_Envelope.SetLock(processing);
  e.m_Envelope.Initialize();
  // The preparation may have made the tremolo shape generator: it renders under the same lock.
  e.m_Envelope.SetLock(processing);
  // The set-up just done covers whatever was asked for until now, so older requests are dropped.
  m_NeedFollowerInitialization.store(0, std::memory_order_relaxed);
  m_NeedEnvelopeInitialization.store(0, std::memory_order_relaxed);
  RestartRun();
  if (inputs) {
    MLFOPitchSettings& p = m_Pitch;
    // A rate below 1 means that no usable rate is known yet. The detector depends on it, so its
    // creation waits for a later call.
    if (fs >= 1) {
      // No block runs during set-up: a modulator that reads the pitch has its detector for
      // the current "FFT size" before the first one, and no request of an earlier rate
      // stays. One that turns to the pitch later asks the main thread from its block.
      const bool readsPitch = m_Mode == MLFOMode::Pitch ||
                              (m_Mode == MLFOMode::Envelope && std::fabs(m_PitchModulation.GetProcessing()) >= 1e-10);
      const int size = PitchFrameSize(fs, p.m_FFTSize.m_Value.m_Storage.GetRaw());
      // The slot hands a detector over in steps: Collect tidies up, Offer puts a new one in, Take
      // makes it current and Get returns it. An offer is made just when none is pending and none
      // is in use, so a detector already on its way is taken instead of doubled.
      p.m_DetectorSlot.Collect();
      if (readsPitch && !p.m_DetectorSlot.IsPending() && !p.m_Detector)
        p.m_DetectorSlot.Offer(MakePitchDetector(fs, size));
      if (p.m_DetectorSlot.Take()) p.m_Detector = p.m_DetectorSlot.Get();
      p.m_DetectorSlot.Collect();
      // An existing or pending detector may have been made for another rate or size, so it is
      // resized whatever its origin.
      if (p.m_Detector) ResizePitchDetector(fs, size);
      p.m_DetectorWanted.store(false, std::memory_order_relaxed);
    }
    p.m_PitchComputer.m_SampleRate = fs;
    p.m_PitchComputer.Initialize();
    p.m_LastPitch = 0;
  }
  // Takes a pending shape update now, instead of leaving it for the first block to render.
  if (m_Oscillator.TakeUpdatePending()) m_Oscillator.Initialize();
}

// Starts a new run at the present rate: states and meters are cleared but nothing is prepared for
// a new format, which is the task of Initialize.
void MAudioPlugin::MLFO::Restart() {
  RestartRun();
  if (m_Plugin->m_InputBusCount == 0) return;
  // The detector may not exist yet, as a restart can precede the first Initialize.
  if (m_Dynamics) m_Dynamics->Restart(*this);
  for (MMeters* meters : {&m_Follower.m_Meters, &m_EnvelopeSettings.m_Meters}) meters->ResetFromProcessing();
  // The detector forgets the pitch it found and its frames, as a set-up leaves it; at its
  // present size nothing is sized again.
  if (MPitchDetectorFFT* detector = m_Pitch.m_Detector)
    ResizePitchDetector(detector->MPitchFFTBase::m_SampleRate, detector->MAudioFFTReader::m_FrameSize);
  m_Pitch.m_LastPitch = 0;
}

// The part of a new start that needs no inputs, shared by Initialize and Restart.
void MAudioPlugin::MLFO::RestartRun() {
  // A looping run wraps the phase, so 1 reads the shape at 0. A single shot does not wrap: it
  // stands at 1, or at GetOscillatorMax if that is lower, until a reset sets its phase.
  m_CyclePhase = 1;
  m_DetectorLevel = 0;
  m_EnvelopeValue = 0;
  MLFOEnvelopeSettings& e = m_EnvelopeSettings;
  e.m_State.Reset();
  e.m_AudioGate = 0;
  // Takes over the present state of the button. If it is held down during the restart, this is
  // then no change and does not pass for a new press.
  e.m_PreviousTrigger = e.m_Trigger.IsOn();
  m_RandomClock = 0;
  const uint64_t seed = DrawRandom();
  for (uint64_t& s : m_RandomSeeds) s = seed;
  // 2^-32 + 2^-64: a draw maps onto 0..1 (never quite reaching it).
  m_RandomValue = static_cast<double>(DrawRandom()) * (0x1p-32 + 0x1p-64);
}

// Registers the parameters section by section under "Modulators" and "Mod 1", "Mod 2" and so on,
// the number being m_Index + 1. SetUndefined must have set them up, and m_Index and m_GroupNumber
// must be final.
void MAudioPlugin::MLFO::AddAutomation() {
  MStringT<60> mod("Mod ");
  MStringT<60> number;
  number.InitializeInt(m_Index + 1, 10, 0, MChar(' '));
  mod << number;
  const MStringT<60> section = MParameter::AppendSectionName(MStringT<60>("Modulators"), mod);
  const int g = m_GroupNumber;
  m_Enabled.m_RegistrationNumber = g;
  m_Enabled.SetFlag(MParameter::kModuleFlag80, false);
  m_Plugin->AddParameter(m_Enabled, section);
  if (m_RangeProxies) {
    for (int group = 0; group < kRangeProxyGroups; ++group) {
      MParameter& first = (*m_RangeProxies)[group][0];
      // Just the first of the three parameters in a group gets the number and the flag. Group 0
      // takes the modulator's own number, later groups at least 71: with g = 8 they get 71, with g
      // = 90 they get 90.
      first.m_RegistrationNumber = group == 0 ? g : std::max(71, g);
      first.SetFlag(MParameter::kModuleFlag80, false);
      for (int which = 0; which < 3; ++which) m_Plugin->AddParameter((*m_RangeProxies)[group][which], section);
    }
  }
  m_Plugin->AddParameter(m_Frequency, section, g, -1, 1);
  // The sync numbers are fixed and are not raised to the group number, unlike those that go
  // through the helper "add" below.
  m_Plugin->AddParameter(m_Sync.m_Enabled, section, 110000, -1, 1);
  m_Plugin->AddParameter(m_Sync.m_Length, section, 75, -1, 1);
  m_Plugin->AddParameter(m_Sync.m_Type, section, 75, -1, 1);
  m_Plugin->AddParameter(m_Sync.m_Phase, section, 75, -1, 1);
  m_Plugin->AddParameter(m_Sync.m_Count, section, 100200, 1, 0);
  m_Plugin->AddParameter(m_ResetParameter, section, 120000, -1, 0);
  auto sub = [&](const char* name) { return MParameter::AppendSectionName(section, MStringT<60>(name)); };
  const MStringT<60> shape = sub("Shape");
  m_ShapeParameters.m_SectionName = shape;
  const bool automateShape = m_Plugin->m_SharedProcessing->m_FeatureFlags.m_ModulatorAutomateShape != 0;
  // Clears the bit before setting it again, so a second call can also switch the registration of
  // the envelopes off.
  m_ShapeParameters.m_Options = static_cast<uint8_t>((m_ShapeParameters.m_Options & ~MParameterExtOscillator::kRegisterEnvelopes) |
                                                     (automateShape ? MParameterExtOscillator::kRegisterEnvelopes : 0));
  m_ShapeParameters.AddParametersToPlugin(*m_Plugin);
  const bool inputs = m_Plugin->m_InputBusCount != 0;
  auto add = [&](MParameter& parameter, const MStringT<60>& where, int number) {
    // A parameter cannot carry a lower number than its modulator: with g = 8, a number of 5
    // becomes 8 while 62 stays 62. Without the maximum, a later modulator would have parameters
    // numbered as if they were there before it.
    m_Plugin->AddParameter(parameter, where, std::max(number, g), -1, 1);
  };
  if (inputs) {
    add(m_SideChain, section, 120000);
    const MStringT<60> follower = sub("Follower");
    MLFOFollowerSettings& f = m_Follower;
    add(f.m_LFOModulation, follower, 10);
    add(f.m_Attack, follower, 5);
    add(f.m_Release, follower, 5);
    add(f.m_Hold, follower, 62);
    add(f.m_RMSLength, follower, 62);
    add(f.m_Delay, follower, 100300);
    add(f.m_PhaseShift, follower, 5);
    add(f.m_IntervalSize, follower, 5);
    add(f.m_Threshold, follower, 5);
    add(f.m_LevelMin, follower, 9);
    add(f.m_LevelMax, follower, 9);
    add(f.m_BandPassMin, follower, 6);
    add(f.m_BandPassMax, follower, 6);
    add(f.m_BandPassQ, follower, 6);
    add(m_PitchModulation, follower, 90000);
    add(m_TransientModulation, follower, 90000);
  }
  const MStringT<60> envelope = sub("Envelope");
  MLFOEnvelopeSettings& e = m_EnvelopeSettings;
  add(e.m_LFOModulation, envelope, 10);
  // Registered with or without inputs, since the envelope can also run from MIDI notes and this
  // button.
  add(e.m_Trigger, envelope, 140000);
  if (inputs) {
    add(e.m_ThresholdOn, envelope, 5);
    add(e.m_ThresholdOff, envelope, 5);
    add(e.m_DetectorAttack, envelope, 90000);
    add(e.m_DetectorRelease, envelope, 90000);
    add(e.m_DetectorHold, envelope, 90000);
    add(e.m_RMSLength, envelope, 5);
    add(e.m_BandPassMin, envelope, 90000);
    add(e.m_BandPassMax, envelope, 90000);
    add(e.m_BandPassQ, envelope, 90000);
  }
  add(e.m_PhaseShift, envelope, 5);
  add(e.m_IntervalSize, envelope, 5);
  // The section name has to be set before the envelope registers its own parameters.
  e.m_Parameters.m_Name = envelope;
  e.m_Parameters.AddParametersToPlugin(*m_Plugin);
  const MStringT<60> randomizer = sub("Randomizer");
  MLFORandomSettings& r = m_Random;
  for (MParameter* p : {static_cast<MParameter*>(&r.m_LFOModulation), static_cast<MParameter*>(&r.m_Speed),
                        static_cast<MParameter*>(&r.m_Smoothness), static_cast<MParameter*>(&r.m_PhaseShift),
                        static_cast<MParameter*>(&r.m_IntervalSize)})
    add(*p, randomizer, 10);
  if (inputs) {
    const MStringT<60> pitch = sub("Pitch");
    MLFOPitchSettings& p = m_Pitch;
    add(p.m_LFOModulation, pitch, 50);
    add(p.m_Shift.m_Octaves, pitch, 50);
    add(p.m_Shift.m_Semitones, pitch, 50);
    add(p.m_Shift.m_Cents, pitch, 50);
    add(p.m_MinFrequency, pitch, 50);
    add(p.m_MaxFrequency, pitch, 50);
    add(p.m_MinFrequencyRec, pitch, 54);
    add(p.m_MaxFrequencyRec, pitch, 54);
    // A fixed number: it keeps its own in every LFO.
    m_Plugin->AddParameter(p.m_DetectionMode, pitch, 160500, -1, 1);
    add(p.m_Stabilization, pitch, 55);
    add(p.m_Speed, pitch, 74);
    add(p.m_Threshold, pitch, 51);
    add(p.m_Accuracy, pitch, 51);
    add(p.m_FFTSize, pitch, 150000);
    add(p.m_AutoTuneSpeed, pitch, 50);
    add(p.m_AutoTuneDepth, pitch, 50);
  }
}

double MAudioPlugin::MLFO::ReadShape(double pos) const {
  // A rate that is not a number makes a phase that is not one: it reads the start of the
  // shape rather than an index from nowhere. Any other position outside 0..1 reads at its
  // fractional part.
  if (!(pos >= 0.0 && pos <= 1.0)) pos = std::isfinite(pos) ? pos - std::floor(pos) : 0.0;
  // Linear interpolation between table entries. In a table of 1000, a position of 0.2504 gives x =
  // 250.4: entry 250 plus 0.4 of the way to entry 251.
  const double x = MOscillator::kTableSize * pos;
  const double whole = std::floor(x);
  // A position of exactly 1 gives an index equal to the table size, which the remainder turns into
  // 0. For the last index the code still reads entry i + 1, so the table must hold one value more
  // than kTableSize.
  const int i = static_cast<int>(static_cast<long long>(whole) % MOscillator::kTableSize);
  const float f = static_cast<float>(x - whole);
  const float* t = m_Oscillator.m_Table;
  return static_cast<double>(t[i] + (t[i + 1] - t[i]) * f);
}

// Computes one value for the whole block, taken at the phase where the block begins, and advances
// the phase afterwards. It runs on the audio thread, so it does not wait for the target list.
void MAudioPlugin::MLFO::Process(float** channels, int samples, int channelCount) {
  const double rate = m_Plugin->m_SampleRate;
  // Cycles per sample: 2 Hz at 48000 Hz is about 0.0000417, which moves the phase by about 0.0213
  // in a block of 512. Without a usable rate the phase stands still.
  double inc = rate >= 1.0 ? m_Frequency.GetProcessing() / rate : 0.0;
  // Done for each block, since the length, count and modify parameters may have changed since the
  // last one.
  m_Sync.Update();
  // Groups 1..4 share a phase and are passed on as 0..3; other numbers mean no group. With tempo
  // sync on, the song position sets the phase, so the group is left out.
  if (m_PhaseSyncGroup >= 1 && m_PhaseSyncGroup <= 4 && !m_Sync.IsEnabled())
    MAudioPlugin::SynchronizePhase(*m_Plugin->m_SharedProcessing, m_PhaseSyncGroup - 1, m_CyclePhase, inc, samples);
  // The sync block divides by the sample rate, so it is skipped when there is no usable one.
  if (rate >= 1.0) {
    if (m_ResetEnabled) {
      // Tempo sync sets the rate; the phase belongs to the MIDI reset.
      double phase = m_CyclePhase;
      m_Sync.Process(m_Plugin->m_MIDIState, phase, inc, rate);
    } else {
      m_Sync.Process(m_Plugin->m_MIDIState, m_CyclePhase, inc, rate);
    }
  }
  if (m_ResetEnabled) {
    const bool reset = m_ResetParameter.IsOn();
    // Acts on the change from off to on. A parameter that stays on does not hold the phase at its
    // start block after block; it must go off before it can reset again.
    if (reset && !m_PreviousResetParameter) m_CyclePhase = MMIDIResetProcessor::m_Phase;
    m_PreviousResetParameter = reset;
  }
  // Stored after tempo sync has had its chance to replace the rate, so it holds the increment
  // really used in this block.
  m_PhaseIncrement = inc;
  m_Oscillator.RenderIfRequested();
  double pos;
  if (m_ResetEnabled && m_SingleShot) {
    // A single shot is not wrapped but stays at its last position. The next test is written as a
    // negation so that NaN as well as a negative phase reads the start.
    pos = std::min(m_CyclePhase, GetOscillatorMax());
    if (!(pos >= 0)) pos = 0;
  } else {
    // Keeps the fraction: 6.25 gives 0.25 and -0.25 gives 0.75.
    pos = m_CyclePhase - std::floor(m_CyclePhase);
  }
  const double s = ReadShape(pos);
  m_Oscillator.m_Position.store(pos, std::memory_order_relaxed);
  // Followers and pitch detectors need an input: without one the LFO is a plain LFO for good.
  const bool inputs = m_Plugin->m_InputBusCount != 0;
  if (!inputs && (m_Mode == MLFOMode::Envelope || m_Mode == MLFOMode::Pitch)) m_Mode = MLFOMode::Normal;
  const bool detecting = m_Mode == MLFOMode::Envelope || m_Mode == MLFOMode::MIDIEnvelope || m_Mode == MLFOMode::Pitch;
  float** sources = channels;
  int analysed = samples;
  if (inputs && detecting) {
    // The number of samples to analyse may be changed by this call, so it is kept apart from the
    // block length that moves the phase.
    sources = SelectSources(channels, analysed, channelCount);
  }
  const bool perTarget = m_Mode == MLFOMode::Random && m_Random.m_EachTargetDifferent;
  double v = 0;
  switch (m_Mode) {
    case MLFOMode::Normal: v = s; break;
    case MLFOMode::Envelope: v = ProcessFollowerMode(s, sources, analysed, channelCount); break;
    case MLFOMode::MIDIEnvelope: v = ProcessEnvelopeMode(s, sources, analysed, channelCount); break;
    case MLFOMode::Random: v = ProcessRandomMode(s, samples); break;
    case MLFOMode::Pitch: {
      const double p = ProcessPitchDetector(sources, analysed, 0);
      // Blends from the pitch towards the shape: with p = 0.2, s = 0.8 and an amount of 0.25 the
      // result is 0.35. At 0 the pitch stands alone, at 1 the shape.
      v = p + (s - p) * m_Pitch.m_LFOModulation.GetProcessing();
      break;
    }
    default: break;
  }
  m_LastValue = v;
  // For the editor's display; relaxed is enough, the display only ever shows the latest.
  m_PublishedPosition.store(pos, std::memory_order_relaxed);
  m_PublishedValue.store(v, std::memory_order_relaxed);
  // Placed ahead of the lock, so a block that leaves the targets alone still moves the phase and
  // the modulation stays in time.
  m_CyclePhase += samples * inc;
  // The editor may be changing the list: this block then leaves the targets where they are
  // rather than wait on the audio thread.
  MTryLocker locker(m_ListLock);
  if (!locker.IsHeld()) return;
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    MLFOParameter& item = *m_Items[i];
    if (!item.m_ParameterEnabled) continue;
    // An item can borrow the range of the first one; the first item itself uses its own.
    const MParameterAccess& range = i > 0 && item.m_UseFirstRange ? *m_Items[0] : item;
    // With different random values per target, item i takes value i modulo kTargetValues, so later
    // items share values with earlier ones. Disabled items are skipped but keep their place, so
    // switching one off does not shift the values of the others.
    item.MapLFOValue(perTarget ? m_TargetValues[i % kTargetValues] : v, range);
  }
}

void MAudioPlugin::MLFO::MIDIReset() {
  if (m_Enabled.IsOn()) m_CyclePhase = MMIDIResetProcessor::m_Phase;
}

// Passes the note to the MIDI reset first, whatever the mode, and then lets it draw a random value
// or act on the envelope. A switched-off modulator ignores notes altogether.
void MAudioPlugin::MLFO::ProcessNote(MMIDINoteParams& note) {
  if (!m_Enabled.IsOn()) return;
  MMIDIResetProcessor::ProcessNote(note);
  const bool on = note.m_Kind == MMIDINoteParams::kNoteOn;
  if (note.m_Kind != MMIDINoteParams::kNoteOn && note.m_Kind != MMIDINoteParams::kNoteOff) return;
  if (m_Mode == MLFOMode::Random) {
    // In this random mode a note-on makes the new value; a note-off changes nothing.
    if (on && m_Random.m_Mode == 2) m_RandomValue = static_cast<double>(DrawRandom()) * (0x1p-32 + 0x1p-64);
    return;
  }
  MLFOEnvelopeSettings& e = m_EnvelopeSettings;
  if (m_Mode != MLFOMode::MIDIEnvelope || e.m_Mode != 0) return;
  // The setting counts channels from 1 and the note from 0: setting 2 accepts m_Channel 1. A
  // setting of 0 takes notes from any channel.
  if (e.m_MIDIChannel >= 1 && note.m_Channel + 1 != e.m_MIDIChannel) return;
  if (note.m_Note < e.m_MIDINoteMin || note.m_Note > e.m_MIDINoteMax) return;
  // Held notes once this event is applied; m_AudioGate counts the notes of the "single"
  // actions.
  const int held = note.m_ChannelCount;
  // The counter pairs starts and stops of the "single" actions. Two note-ons that each arrive with
  // held = 1 count 1, which acts, and 2, which is ignored. Two note-offs with held = 0 then bring
  // it to 1, ignored, and to 0, which acts.
  int& count = e.m_AudioGate;
  const int action = on ? e.m_ActionOn : e.m_ActionOff;
  const bool single = action == 0 || action == 4;
  if (on) {
    if (single) {
      // Another note is already held, so this one neither starts the envelope nor changes the
      // counter.
      if (held > 1) return;
      if (count++ != 0) return;
    } else if (action == 3) {
      // This action needs a second held note; the first one passes without effect.
      if (held < 2) return;
    } else {
      // Other actions act on each note, so the counting of single notes starts afresh.
      count = 0;
    }
  } else {
    if (single) {
      // While a note is still held the envelope goes on; just the last release gets further.
      if (held > 0) return;
      if (count >= 2) {
        --count;
        return;
      }
      count = 0;
    } else {
      count = 0;
    }
  }
  // The sample offset goes along, so the action can take place at the note's position inside the
  // block.
  ApplyEnvelopeAction(action, note.m_SampleOffset);
}

// Finds out whether the calling thread belongs to the processing side or already holds the
// processing or busy lock. Such a thread must not wait for the list lock, as its holder could in
// turn be waiting for it; other threads may wait.
void MAudioPlugin::MLFO::OnLFOEnableChanged(MOnNotifyParams&) {
  const uint32_t self = PlatformCurrentThreadPort();
  const bool processingSide = MProcessingSide::IsHere() || m_Plugin->GetProcessingLock().GetOwner() == self ||
                              m_Plugin->GetBusyLock().GetOwner() == self;
  ApplyEnableChange(!processingSide);
}

void MAudioPlugin::MLFO::ApplyEnableChange(bool wait) {
  m_EnableChangeKept = false;
  const bool on = m_Enabled.IsOn();
  // m_LastEnabled is the state the targets were last brought in line with. Comparing with it makes
  // repeated calls harmless and lets a kept change be tried again.
  if (on == m_LastEnabled) return;
  // Without restoring there are no values to save or write back, so the list and its lock are not
  // needed.
  if (!m_RestoreWhenDisabled) {
    m_LastEnabled = on;
    return;
  }
  if (!m_ListLock.Enter(wait, 1, false)) {
    // The list was not available. m_LastEnabled stays as it was, so the next attempt still sees
    // the change, and the plug-in is told that work is left over.
    m_EnableChangeKept = true;
    m_Plugin->m_ModulationRunKept.store(true, std::memory_order_relaxed);
    return;
  }
  bool refused = false;
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    MLFOParameter& item = *m_Items[i];
    MParameter* target = item.GetTarget();
    if (on) {
      // Switching on saves the targets' values and switching off writes them back: a target at 0.3
      // that was driven to 0.9 returns to 0.3. A negative backup is not written.
      item.m_ValueBackup = target ? target->GetParameterEdited() : 0.0;
    } else if (item.m_ParameterEnabled && item.m_ValueBackup >= 0) {
      item.DriveTarget(item.m_ValueBackup);
      // Collects refusals over the whole list instead of stopping at the first, so the other
      // targets still get their values now.
      refused |= item.m_EditPending;
    }
  }
  m_ListLock.Exit(1);
  // Writing the values back again in the next block is harmless: they are the same.
  if (refused && !wait) {
    m_EnableChangeKept = true;
    m_Plugin->m_ModulationRunKept.store(true, std::memory_order_relaxed);
    return;
  }
  // Set last, after the values have been saved or written back; set earlier, it would make the
  // retry look like no change.
  m_LastEnabled = on;
}

void MAudioPlugin::MLFO::StoreParameters(MXmlStore& store) {
  m_Enabled.StoreValue(store, MStringT<60>("Enabled"), 0);
  StoreParameterList(store);
}

void MAudioPlugin::MLFO::ProcessUpdate() {
  // The empty handler ends an MException from the meters or the repaint here, and the comparison
  // of the display values below still runs.
  MEntryGuard(
      "MAudioPlugin::MLFO::ProcessUpdate",
      [&] {
        m_Follower.m_Meters.Update();
        m_EnvelopeSettings.m_Meters.Update();
        if (MOscillator::ShowHighlightPosition)
          m_Oscillator.m_OnRepaint.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, &m_Oscillator, 0});
      },
      [](MException&) {});
  // Position and value are read one after the other, so they may come from two neighbouring
  // blocks. For a display that is close enough and needs no lock.
  const double position = m_PublishedPosition.load(std::memory_order_relaxed);
  const double value = m_PublishedValue.load(std::memory_order_relaxed);
  if (position == m_DisplayPosition && value == m_DisplayValue) return;
  m_DisplayPosition = position;
  m_DisplayValue = value;
  // Counts real changes: when both values equal those last taken over, the function has already
  // returned, so an unchanged count means there is nothing new to draw.
  ++m_DisplayUpdates;
}
