#pragma once
// MADSR: the envelope generator: delay, attack, hold, decay, sustain and release with a
// curvature per segment, or a user-drawn attack and release in place of the fixed segments;
// segment times that can lock to the host tempo; a tremolo (a periodic dip read from a
// shape generator) with its own fade-in.
//
// One MADSR holds the settings (fourteen values in two copies, the switches, the drawn
// shapes) and a shared prepared state; every playing voice owns a MADSR::State that Start
// and Stop drive and that the read-out GetT turns into one level per call, advancing the
// voice by the samples it is given. Lengths in the values are seconds; every position in a
// state is a sample position on the envelope's own time line (0 at the note start).
//
// An owner: constructs; sets the sample rate and the lock; Initialize(); then per block:
// TakePrepareRequest() and Initialize() when it was raised, SetTempo(shared state, host
// tempo), one GetT with the block length. Start and Stop come from its note handling.
//
// Threads: Initialize (and the preparation nested in SetTempo with time sync, and in
// Start/Stop with a voice) runs under the envelope's lock. Start, Stop, SetTempo and GetT
// take no lock of their own; the owner serialises them on its processing thread. Bound
// parameters write processing values from any thread (relaxed atomics) and raise the
// preparation request; the preparation takes a snapshot of them.
#include <atomic>
#include <cstdint>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "kernel/MEvent.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "presets/MPresetBaseWithStore.h"
#include "presets/MPresetManager.h"

class MOscillator;
class MParameterExtADSR;
struct MVoiceInfo;

// A compile-time switch of the envelope step's template.
template <bool B>
struct MBoolValue {
  static constexpr bool value = B;
};

// The tremolo's tempo-sync settings: 25 names ("Off", then 32 to 1/64 whole notes per cycle,
// each straight and as a triplet "T").
struct MTempoSync {
  static constexpr int Count = 25;
  static const char* const (&Names)[Count];
  // Cycles per whole note 2^-5 .. 2^6; name i >= 1 uses Values[(i - 1) / 2], times 1.5 for
  // the triplet names (i - 1 odd).
  static const double Values[12];
  // [any-thread] Cycles per whole note of name index; 0 for "Off" or an index out of range.
  static double GetCyclesPerWholeNote(int index);
  // [any-thread] The index of a name, ignoring case; -1 for an unknown or empty text.
  static int ParseString(const MStringT<60>& text);
};

// How segment lengths lock to the tempo: "Off", "Straight", three straight-and-triplet
// grids, and rounding up to 1/16, 1/8 or 1/4 notes.
struct MADSRTempoSync {
  static constexpr int Count = 8;
  static const char* const (&Names)[Count];
  // [any-thread] The index of a name, ignoring case; -1 for an unknown or empty text.
  static int ParseString(const MStringT<60>& text);
};

class MADSR : public MPresetBaseWithStore {
 public:
  // The fourteen values, in the order the value copies, the value events and the parameter
  // table share.
  enum Value : int {
    kDelay,          // seconds
    kAttack,         // seconds
    kHold,           // seconds
    kDecay,          // seconds
    kRelease,        // seconds
    kTremoloFadeIn,  // seconds
    kSustain,        // linear level
    kSmoothing,      // fraction of the neighbouring segments
    kHoldLevel,      // linear level at the hold end
    kTremoloDepth,   // fraction
    kAttackShape,    // curvature -1 .. 1
    kDecayShape,
    kReleaseShape,
    kTremoloRate,  // log10 of hertz
    kValueCount
  };

  static const double MinTremoloRate;  // -2 (0.01 Hz)
  static const double MaxTremoloRate;  // 2 (100 Hz)
  static const double DefTremoloRate;  // log10 6

  // One copy of the fourteen values; the class defaults after construction. The envelope
  // never clamps them (ranges are the parameters' business).
  struct ParameterSet {
    ParameterSet();
    double& operator[](int index) { return m_Values[index]; }
    double operator[](int index) const { return m_Values[index]; }
    double m_Values[kValueCount];
  };

  // The prepared form of one value set: everything the read-out needs.
  struct MSharedState {
    double m_DelayEnd = -1e50;      // where the attack starts
    double m_AttackEnd = -1e50;     // the peak (level 1)
    double m_HoldEnd = -1e50;
    double m_DecayEnd = -1e50;      // a held voice stops advancing here
    double m_ReleaseStart = -1e50;  // decay end plus the sustain gap
    double m_ReleaseEnd = -1e50;
    double m_FadeInStep = -1e50;    // tremolo fade gain per sample while it fades in
    double m_ReleaseStep = -1e50;   // fade gain lost per sample in release
    double m_PhaseStep = 0;         // tremolo cycles per sample
    double m_TremoloDepth = 0;      // effective depth
    MEnvelopeComputer m_Computer;   // the compiled curve with its cursor
    bool m_TremoloOn = false;
    bool m_OwnValues = false;  // SetTempo reads the four own copies below
    double m_OwnTremoloRate = 0;
    double m_OwnTremoloDepth = 0;
    double m_OwnSustain = 0;
    double m_OwnTremoloFadeIn = 0;

    MSharedState() = default;
    MSharedState(const MSharedState&) = delete;
    MSharedState& operator=(const MSharedState&) = delete;
    // [audio-thread] Takes every field of other; the compiled curve is copied into the
    // room this state already has (a copy allocates only when the curve outgrows it).
    void CopyFrom(const MSharedState& other);
  };

  // One voice.
  struct State : MSharedState {
    bool m_Released = false;
    bool m_ReleasePending = false;  // the release begins when the countdown runs out
    bool m_Finished = false;        // past its end when last started or stopped
    bool m_FadeInUnfinished = false;  // in release the fade gain first rises to 1
    double m_Position = -1e50;  // negative while a start lies in the future
    double m_ReleaseCountdown = 1e50;
    double m_ReleaseScale = 1;  // scales the release so that it begins at the held level
    double m_TremoloPhase = 0;  // cycles; only the fraction is read
    double m_FadeGain = 0;      // tremolo fade gain 0 .. 1
    ParameterSet m_VoiceValues;  // filled by Start when a voice is given

    // A reset state, with room for a curve of 32 segments.
    State();
    // Prepares for a first start or a forced restart: idle (position -1e50), nothing
    // pending, release scale 1, phase and fade gain 0.
    void Reset();
  };

  // Class defaults, a rendered-later tremolo shape (none yet), preset class "MADSR".
  MADSR();
  MADSR(const MADSR&) = delete;
  MADSR& operator=(const MADSR&) = delete;
  ~MADSR() override;

  // ---- Preparation ----------------------------------------------------------------------
  // [any-thread] Prepares the shared state from the processing values under the lock:
  // segments and curve, compile, tremolo steps; creates the tremolo shape generator on the
  // first call. Throws MException "Could not acquire lock." when the lock cannot be had.
  void Initialize();
  // [any-thread] Computes the six positions and the release step of state from values
  // (with this envelope's tempo, sample rate, time sync and custom-shape settings) and
  // rebuilds curve as the whole envelope on the sample time line; does not compile it.
  // Under the lock (as above).
  void Initialize(MSharedState& state, MEnvelope& curve, const ParameterSet& values);
  // [audio-thread] Records the host tempo (a change of 1e-10 bpm or more re-prepares with
  // time sync on and posts m_OnTempoChanged once, never waiting: a refused post goes with
  // the next call) and computes the tremolo steps of state.
  // Any tempo is safe: one that is not finite and positive leaves times unquantised.
  void SetTempo(MSharedState& state, double tempo);
  // Segment length t (seconds) locked to the tempo by the time sync; t itself with sync
  // "Off"; max(t, 0) when the tempo is not finite and positive or t is not above 0.
  double Quantize(double t) const;

  // ---- Voices ---------------------------------------------------------------------------
  // [audio-thread] Starts or retriggers a voice sampleOffset samples from now; voice may be
  // null (the shared segments are taken). A retrigger in the decay, sustain or release
  // re-attacks from the current level. Allocates only the tremolo shape generator when no
  // preparation ran before, and with a voice (a per-voice curve).
  void Start(State& state, double sampleOffset, const MVoiceInfo* voice);
  // [audio-thread] Requests the release after sampleOffset samples (plus the rest of the
  // decay unless immediate and m_ImmediateRelease); nothing while one is pending or playing.
  void Stop(State& state, double sampleOffset, bool immediate, const MVoiceInfo* voice);

  // [audio-thread, lock-free] Advances state by dt (>= 0) and returns the level: 0 during
  // the delay, the held curve (with tremolo) up to the decay end, the release curve scaled
  // to continue from the held level. Only <MBoolValue<true>, MBoolValue<true>> is
  // instantiated. Never sets finished, never clamps above 1.
  template <class A, class B>
  double GetT(State& state, double dt);
  // The tremolo wave at phase (cycles), linearly interpolated over the shape's 8192
  // samples; 0 without a shape generator. Any phase is safe (the index wraps in 64 bits).
  double TremoloWave(double phase) const;
  // [audio-thread, lock-free] The compiled curve at x; its cursor walks back when x lies
  // before the last one. 0 for a curve never compiled.
  static double CurveAt(MEnvelopeComputer& computer, double x);

  // ---- Requests and presets -------------------------------------------------------------
  // [any-thread, lock-free] What a processing-side change does: the owner re-prepares at
  // its next block.
  void RequestPrepare() { m_PrepareRequested.store(true, std::memory_order_release); }
  // [audio-thread, lock-free] True once per raised request.
  bool TakePrepareRequest() { return m_PrepareRequested.exchange(false, std::memory_order_acq_rel); }
  // [any-thread] The edited values become the processing values.
  void CopyEditedToProcessing();
  // [main-thread] Draws from the global generator: two of three draws (output not a
  // multiple of 3) remove the tremolo from both copies and the shared state.
  void RandomizeUsingPresets() override;
  // Saves or loads every setting (edited values, switches, drawn shapes, tempo syncs, the
  // tremolo shape and the current-preset record) on the store's item; a value equal to its
  // default is not written and a missing one loads the default. With the custom shape the
  // nine fixed-segment values are left alone, without it the drawn shapes are reset on
  // load. Loaded values are brought into their parameters' ranges (a value that is not a
  // number loads the default). Afterwards the processing values equal the edited ones and
  // a load prepares the shared state at once (throws "Could not acquire lock." when the
  // lock cannot be had, after everything was read). Presets of the class "MADSR" use it.
  void Store(MXmlStore& store) override;
  // [any-thread] The lock the preparation takes (borrowed; null: none); the tremolo shape
  // generator renders under it too.
  void SetLock(MSynchronizer* lock);
  // [any-thread] The tremolo shape generator, created when missing (owned).
  MOscillator& GetTremoloShape();
  // [main-thread] The drawn shapes back to their defaults: attack (0, 0), (0.5, 1),
  // (1, 0.5); release (0, 1), (1, 0).
  void ResetCustomShapes();

  // ---- Members --------------------------------------------------------------------------
  ParameterSet m_Processing;  // what Initialize and Start compute with
  ParameterSet m_Edited;      // editors, the parameters' edited side, storage
  MSharedState m_Shared;
  double m_SampleRate = 0;  // Hz; the owner sets it before the first preparation
  double m_Tempo = 120;     // bpm
  int m_TremoloTempoSync = 0;  // MTempoSync index
  MEnvelope m_Shape;           // the prepared curve; compiled into m_Shared.m_Computer
  bool m_CustomShape = false;
  MEnvelope m_CustomAttackShape;   // x 0 .. 1 over the attack
  MEnvelope m_CustomReleaseShape;  // x 0 .. 1 over the release
  MSynchronizer* m_Lock = nullptr;  // borrowed; set through SetLock
  bool m_ImmediateRelease = true;
  bool m_TremoloInDecayStage = false;
  bool m_TremoloInReleaseStage = false;
  bool m_TremoloRandomPhase = false;
  bool m_TremoloBySustain = false;
  int m_TimeSync = 0;  // MADSRTempoSync index
  // Owned; null until the first preparation, start or store needs it.
  MOscillator* m_TremoloShape = nullptr;
  MPresetManager m_PresetManager;
  // Borrowed: the parameter extension bound by its Create; null until then.
  MParameterExtADSR* m_Parameters = nullptr;
  // Fired by whoever changes value i; the bound parameter then announces its change.
  MEvent<MOnNotifyParams> m_OnValueChanged[kValueCount];
  // Every bound parameter's change is forwarded here.
  MEvent<MOnNotifyParams> m_OnAnyValueChanged;
  // Deferred through the global queue by SetTempo.
  MEvent<MOnNotifyParams> m_OnTempoChanged;
  std::atomic<bool> m_PrepareRequested{false};
  // [audio-thread] m_OnTempoChanged is still to be posted (the gate refused it).
  bool m_TempoPostPending = false;

 private:
  // The envelope's curve in the fixed-segment mode; reuses the curve's point objects.
  void BuildFixedCurve(MSharedState& state, MEnvelope& curve, const ParameterSet& values);
  void BuildCustomCurve(MSharedState& state, MEnvelope& curve, const ParameterSet& values);
  // The attack position whose level is v (the re-attack of a retrigger).
  double FindAttackPosition(State& state, double v);
  // Per-voice values: the processing values, each modulated for the voice where its
  // parameter's modulation is active; then the state's curve rebuilt from them.
  void PrepareVoice(State& state, const MVoiceInfo& voice, bool onlyRelease);
};

extern template double MADSR::GetT<MBoolValue<true>, MBoolValue<true>>(MADSR::State&, double);
