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
// precision (a position that is not a number reads position 0); on a plug-in without audio
// inputs the modes "Envelope" and "Pitch" fall back to "Normal" for good; with inputs the
// detector modes create their detector state when missing and take their sources (input,
// side chain, or a feedback channel with its pending samples); then the mode's value v:
// "Normal" s; "Envelope" the level the follower mapped at the previous block (or its
// reading through the shape) blended towards s; "MIDI Envelope" the envelope, started and
// stopped by notes, the audio gate and "Trigger"; "Random" the random curve (per target
// with "each target different"); "Pitch" the mapped pitch; a mode outside the list gives
// 0 (see MLFOModes.cpp and MLFODynamics.cpp); phase += n · inc (never wrapped);
// then the targets, under the list lock: x = v (in mode "Random" with "each target
// different", value i mod 64 of the block's per-target values), through the target's
// transfer shape when it has one, mapped by the range of the target (or, with
// UseFirstRange, of the first target) and written when the target's index is in the
// registry. A zero-length step (the set-up's) writes the current value without advancing.
//
// Settings: the four settings blocks of MLFOSettings.h (follower, envelope, random, pitch)
// and the detector blends "Pitch modulation" and "Transient modulation". The reset gives
// them their names, ranges and defaults; the follower, the detector parts of the envelope
// and the pitch block only on plug-ins with audio inputs (their number of input buses is
// not 0), where the envelope also starts in mode "Audio" instead of "MIDI".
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
// only tries the list lock and skips driving the targets for a block while it is taken, and
// renders a changed shape only when its generator's lock can be had at once, else in a later
// block; the shape viewer reads the generator's position, a relaxed atomic, meanwhile); the
// "Enabled" handlers on whichever thread switches it; the stores on the loading thread under
// the plug-in's locks. As an MMIDIResetProcessor the LFO is a child of the plug-in's MIDI
// processor: notes that pass its reset settings restart it (MIDIReset) on the audio thread.
#include <atomic>
#include <memory>
#include <vector>

#include "modulation/MAudioPluginHostSync.h"
#include "modulation/MLFOSettings.h"
#include "modulation/MOscillator.h"
#include "modulation/MParameterAccess.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterExtOscillator.h"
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
  // [main-thread] Creates the shape parameters (tag: the group number when 6 or more, else
  // 5) and the envelope's parameters (full set, published, not modulatable).
  void InitializeSubSystem();
  // [set-up] The shape generator and the envelope render under the plug-in's processing
  // lock; phase 1, detector level and envelope value 0; the meters (with audio inputs) and
  // the envelope prepared for the sample rate; both re-initialisation requests cleared;
  // the random seeds from one draw of the global generator, the held random value from a
  // second; pending re-render done.
  void Initialize();
  // [audio-thread, lock-free] The run Initialize starts, for a processing reset: phase 1,
  // detector level and envelope value 0, the envelope's run and gate, new random seeds and
  // held value (the same two draws), and with audio inputs the detector's states, the
  // meters' values (their lock only tried) and the last pitch. Allocates nothing.
  void Restart();
  // [main-thread] Registers the LFO's parameters under "Modulators - Mod <index + 1>" and
  // its sub-sections "Shape", "Follower", "Envelope", "Randomizer" and "Pitch"; without
  // audio inputs there is no "Side-chain", "Follower" or "Pitch" and the envelope has no
  // detector settings.
  void AddAutomation();
  // [main-thread] The range proxies, then the shape parameters' advanced set; true when
  // either changed.
  bool UpdateParameterSet() override;
  // [main-thread] The range proxies, then whether the shape generator stays assignable
  // (asked of the root plug-in).
  void DetectAssignable() override;
  // [any-thread, lock-free] Handlers of the detector settings: they only raise the request
  // that the next block step honours.
  void OnNeedFollowerInitialization(MOnNotifyParams&);
  void OnNeedEnvelopeInitialization(MOnNotifyParams&);
  // [any-thread, lock-free] One draw of the global generator (32 bits; 0xFFFFFFFF reads 0).
  static uint32_t DrawRandom();
  // [audio-thread] One block step (see above); channels may be null when samples is 0.
  void Process(float** channels, int samples, int channelCount);
  // Stores or loads the settings, respectively "Enabled" and the targets, on the LFO's item
  // (MLFOStore.cpp): a value at its storage default is not written and a missing key loads
  // that default; the items of the modes not in use are not written, and loading returns
  // those modes' blocks to their reset values.
  void StoreSettings(MXmlStore& store);
  void StoreParameters(MXmlStore& store);
  // "Enabled" changed: with RestoreWhenDisabled, remembers the targets' values when it goes
  // on and writes them back when it goes off. On the processing side (host automation in a
  // block or a host request) the item list is only tried: a held list, or a target whose
  // edited value the gate refused, keeps the change for the next block.
  void OnLFOEnableChanged(MOnNotifyParams&);
  // The change itself; wait: the list lock may be waited for. Sets m_EnableChangeKept
  // when it must run again.
  void ApplyEnableChange(bool wait);
  // The shape value at pos (0..1).
  double ReadShape(double pos) const;
  // [main-thread] Takes the last block step's position and value into the display fields;
  // counts a display update when either changed.
  void ProcessUpdate();
  // [audio-thread] When "Enabled": the cycle restarts at the reset's "Phase".
  void MIDIReset() override;
  // [audio-thread] Nothing while switched off; otherwise the reset's note filter, then the
  // mode's own notes: "Change on MIDI note" draws a new held random value at a note-on; the
  // envelope mode "MIDI" starts and stops the envelope (channel, note range and actions).
  void ProcessNote(MMIDINoteParams& note) override;

  // ---- Detector (modes "Envelope", "MIDI Envelope" and "Pitch") ----------------------------
  class MLFODynamics;
  // [set-up or audio-thread] Nothing without audio inputs; creates the detector state when
  // the mode needs one and none exists; in the detector modes gives the follower the mode's
  // times, the output delay ("Delay", none for "MIDI Envelope") and the band-pass its rate.
  void InitializeDetector();
  // The part of Restart that Initialize shares.
  void RestartRun();
  // [audio-thread] One block of detection over c channels: band-pass and pre-filters, then
  // either the mid value of the block's extremes ("Direct", the detector level only) or
  // the mean square (0 or 1 per sample against "Threshold" with maximize), the pitch and
  // transient blends, the follower and the delay; the detector level becomes the last
  // value. Returns the block's detector signal (owned by the detector state), or null for
  // no samples or no detector state. Throws MException "Out of memory." when the block
  // buffer cannot grow.
  float* ProcessDetector(float** channels, int n, int c, char direct, double bandPassMin, double bandPassMax,
                         double bandPassQ, char maximize);
  // [audio-thread] Blends "Pitch modulation" (the squared linear pitch value) and "Transient
  // modulation" (the transient measure of the signal) into the signal, in place; true when
  // a transient measure went in (the follower output is then squared).
  bool PerformLevelModulation(float** channels, int n, float* signal);
  // [audio-thread] Feeds n samples of the first channel to the pitch detector and maps the
  // pitch: 0..1 with linear set, else -1..1, over "Min frequency" .. "Max frequency" after
  // the shift; the last value while no pitch of 20 Hz or more is found. The block never
  // makes or re-sizes a detector: when the rate or "FFT size" asks for another frame size it
  // asks the main thread for one (OnPitchDetectorWanted) and goes on with the one it has (none:
  // the last value) until the new one is handed over at a later block.
  double ProcessPitchDetector(float** channels, int n, char linear);
  // [main-thread] Builds the detector the block asked for and hands it over.
  void OnPitchDetectorWanted(MOnNotifyParams&);
  // A pitch detector of frame size `size` at rate fs, with the overlap of "Detection accuracy".
  std::unique_ptr<MPitchDetectorFFT> MakePitchDetector(double fs, int size) const;
  // The pitch detector's frame size for the rate and the "FFT size" exponent (taken as
  // 8 .. 14): 2^exponent scaled from 48 kHz to the rate, then the nearer power of two.
  static int PitchFrameSize(double fs, int exponent);

  // ---- Envelope ------------------------------------------------------------------------------
  // The audio gate after a block of detector values: a closed gate opens when some value is
  // above on, an open one closes when some value is below off (levels exactly at either
  // threshold change nothing).
  static bool AudioGate(const float* signal, int n, bool open, double on, double off);
  // [audio-thread] Applies ActionOn (on non-zero) or ActionOff to the envelope at once.
  void TriggerEnvelope(char on);
  // [audio-thread] One MLFOEnvelopeAction on the envelope's voice, offset samples from now.
  void ApplyEnvelopeAction(int action, double offset);
  // The modulator's shape at w through a mode's "Phase" and "Interval size".
  double ReadProjected(double w, double phase, double interval) const;

  MParameterBool m_Enabled;
  bool m_LastEnabled = false;
  bool m_EnableChangeKept = false;
  MOscillator m_Oscillator;
  // The shape generator's parameters (section "Shape").
  MParameterExtOscillator m_ShapeParameters;
  MFrequencyParameter m_Frequency;
  MParameterBool m_SideChain;
  int32_t m_FeedbackChannel = 0;
  int32_t m_Mode = MLFOMode::Normal;
  MLFOFollowerSettings m_Follower;
  MLFOEnvelopeSettings m_EnvelopeSettings;
  MLFORandomSettings m_Random;
  // The random generator's clock, option, last step and state.
  double m_RandomClock = 0;
  bool m_TrueRandom = false;
  uint64_t m_RandomStep = 0;
  uint64_t m_RandomSeeds[4] = {};
  double m_RandomValue = 0;
  MLFOPitchSettings m_Pitch;
  // Blends of the pitch detector and the transient detector into the detected level.
  MParameterDoubleT<MValuePercents, double> m_PitchModulation;
  MParameterDoubleT<MValuePercents, double> m_TransientModulation;
  // MKeywords::MLFOTransientMode.
  int32_t m_TransientMode = 0;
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
  // The values of one block in mode "Random" with "each target different": target i takes
  // value i mod 64.
  static constexpr int kTargetValues = 64;
  double m_TargetValues[kTargetValues] = {};
  // Raised by a change of the follower's or the envelope detector's time settings; the next
  // block step clears them when it re-initialises.
  std::atomic<uint8_t> m_NeedFollowerInitialization{0};
  std::atomic<uint8_t> m_NeedEnvelopeInitialization{0};
  // What the display shows: the cycle position (0..1; -1 before the first step) and value
  // taken by the last ProcessUpdate, and how many updates changed them.
  double m_DisplayPosition = -1;
  double m_DisplayValue = 0;
  int m_DisplayUpdates = 0;
  // Owned; made by the set-up of a plug-in with audio inputs (whatever the mode, so that a
  // change to a detector mode in a block finds it), or by loading its advanced settings.
  MLFODynamics* m_Dynamics = nullptr;
  // Deferred to the main thread by a block that wants another pitch detector.
  MEvent<MOnNotifyParams> m_OnPitchDetectorWanted;

 private:
  bool NeedsDetector() const;
  // The parts of StoreSettings: "Envelope" (follower, detector blends and advanced settings,
  // feedback channel), "MIDIEnvelope" and "AudioEnvelope", "Random", "Pitch".
  void StoreDetectorSettings(MXmlStore& store);
  // "Advanced" of "Envelope": the detector's follower settings, drawn curves in use and
  // pre-processor (loading creates the detector state when missing).
  void StoreAdvancedSettings(MXmlStore& store, MXmlItem& envelopeItem);
  void StoreEnvelopeSettings(MXmlStore& store);
  void StoreRandomSettings(MXmlStore& store);
  void StorePitchSettings(MXmlStore& store);
  // A new detector state replaces the old one once it is complete.
  void CreateDetector();
  void ResizePitchDetector(double fs, int size);
  // [audio-thread] Asks the main thread for a detector of this size and rate (once per
  // change; a post the event gate refuses is tried again by the next block).
  void RequestPitchDetector(double fs, int size);
  // The detector's sources: the input, the side chain or a feedback channel (whose pending
  // count it takes, setting n); null when none.
  float** SelectSources(float** channels, int& n, int c);
  // The mode steps; s is the shape value of the block.
  double ProcessFollowerMode(double s, float** sources, int n, int c);
  double ProcessEnvelopeMode(double s, float** sources, int n, int c);
  double ProcessRandomMode(double s, int n);
  // Room for the feedback channel pointers of one block.
  std::vector<float*> m_FeedbackSources;
  std::atomic<double> m_PublishedPosition{-1};
  std::atomic<double> m_PublishedValue{0};
};
