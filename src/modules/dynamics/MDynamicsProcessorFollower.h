#pragma once
// MDynamicsProcessorFollower: the level follower of the dynamics processors, the dynamic
// equaliser's bands and the modulators' level detector. It turns a block of detector values
// (squared samples) into a smoothed level, one value per sample, in linear amplitude:
//   detector stage   mean-square averaging (a rectangular window or a one-pole smoother)
//                    and peak hold (a sliding-window maximum or an exponential decay)
//   attack/release   one of eight curve shapes while the level rises, one while it falls
//   release time     fixed, or adapted to the level every 16 samples (six modes)
//
// One follower holds the coefficients derived from its Settings and is shared by all
// channels; every channel keeps its own State. MDynamicsProcessorLevelFollower is the
// follower alone, for owners that never pick the custom curves (the dynamic equaliser's
// bands, one per band and harmonic copy); MDynamicsProcessorFollower adds the two custom
// curve shapes and their compiled forms (about 9 KiB), which every owner that offers the
// Custom modes holds. Life cycle: Initialize (settings or sample
// rate changed) -> ResetState on every state when processing (re)starts -> InitializeState
// on every state after each Initialize -> blocks -> IsFinished while the owner's tail runs.
// A settings change runs Initialize and InitializeState again without a reset, so levels
// and detector history carry across it.
//
// Threads: no locks inside. The owner runs set-up (often on the audio thread, when its
// parameters change) and processing under its own processing lock. Processing allocates
// nothing: partly linked channels borrow MTemp scratch, everything else uses the stack.
#include <cstdint>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "dsp/MRMS.h"
#include "dsp/MRunningMaximum.h"
#include "kernel/MKeywordTables.h"

class MSynchronizer;
class MXmlStore;

class MDynamicsProcessorLevelFollower {
 public:
  struct State;

  // How the release time is chosen; recomputed every 16 samples except in Manual.
  class MReleaseTimeProcessor {
   public:
    struct Mode {
      enum Enum { Manual, Automatic, AutomaticFast, Linear1, Linear2, Opto };
      static constexpr int Count = 6;
      // "Manual", "Automatic", "Automatic fast", "Linear 1", "Linear 2", "Opto".
      static const char* const (&Names)[Count];
      // The value of a text, ignoring case; 0 for an unknown or empty text.
      static int ParseString(const MStringT<60>& text) { return MKeywords::MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode::ParseString(text); }
    };
    // What Initialize derives for the selected function; the meaning of each per mode is
    // in the .cpp. Bounds are in samples for the automatic modes, seconds otherwise.
    struct Params {
      double downFactor = 0;
      double upFactor = 0;
      double lowerBound = 0;
      double upperBound = 0;
      double threshold = 0;
      double sampleRate = 0;
    };
    // The new release coefficient after a sample whose level became y; r is the current one.
    using Function = double (*)(const Params& p, State& s, double r, double y);

    static double Manual(const Params& p, State& s, double r, double y);
    static double AutomaticProportional(const Params& p, State& s, double r, double y);
    static double Automatic(const Params& p, State& s, double r, double y);
    static double Nonlinear(const Params& p, State& s, double r, double y);
    static double Linear(const Params& p, State& s, double r, double y);
    static double LinearWithThreshold0(const Params& p, State& s, double r, double y);
  };

  // The curve shapes of the attack and the release. One value names an attack curve and a
  // (different) release curve.
  class MAttackReleaseProcessor {
   public:
    struct Mode {
      enum Enum { Slowest, Slow, Medium, Fast, Fastest, Extreme, Custom, CustomLogarithmic };
      static constexpr int Count = 8;
      // "Slowest", "Slow", "Medium", "Fast", "Fastest", "Extreme", "Custom",
      // "Custom (logarithmic)".
      static const char* const (&Names)[Count];
      // The value of a text, ignoring case; 0 for an unknown or empty text.
      static int ParseString(const MStringT<60>& text) { return MKeywords::MDynamicsProcessorFollower::MAttackReleaseProcessor::Mode::ParseString(text); }
    };
    // The new level from the level y, the detector value x and the coefficient c. The log
    // curves work on lx = ln(x + 1e-15) and the running ly = ln(level + 1e-15), which they
    // update; the others ignore both.
    using Function = double (*)(State& s, double y, double x, double c, double lx, double& ly);

    static double Linear(State& s, double y, double x, double c, double lx, double& ly);
    static double Sqr(State& s, double y, double x, double c, double lx, double& ly);
    static double Sqrt(State& s, double y, double x, double c, double lx, double& ly);
    static double Logarithmic(State& s, double y, double x, double c, double lx, double& ly);
    static double DistanceLinearAttack(State& s, double y, double x, double c, double lx, double& ly);
    static double DistanceSqrAttack(State& s, double y, double x, double c, double lx, double& ly);
    static double DistanceLinearRelease(State& s, double y, double x, double c, double lx, double& ly);
    static double DistanceSqrRelease(State& s, double y, double x, double c, double lx, double& ly);
    // The custom curves read the owner's shapes at the distance between level and detector.
    static double CustomAttack(State& s, double y, double x, double c, double lx, double& ly);
    static double CustomAttackLogarithmic(State& s, double y, double x, double c, double lx, double& ly);
    static double CustomRelease(State& s, double y, double x, double c, double lx, double& ly);
    static double CustomReleaseLogarithmic(State& s, double y, double x, double c, double lx, double& ly);
  };

  // What an owner sets; times in seconds, levels linear.
  struct Settings {
    double sampleRate = 0;          // not touched by InitDefaults or Store
    double attackTime = 0.001;      // "Attack"
    double floorLevel = 0;          // not stored; the output never falls below it when above 1e-5
    double releaseTime = 0.01;      // "Release"
    double minimumReleaseTime = 0;  // "ReleaseMin": lower bound of adaptive release times
    double autoReleaseSpeed = 0.1;  // "AutoReleaseSpeed": release-time seconds per second
    double threshold = 0.3;         // "Threshold": the adaptive modes compare the level with it
    double rmsLength = 0;           // "RMSLength": 0 switches averaging off
    double peakHold = 0;            // "PeakHold": 0 switches hold off
    bool trueRMS = true;            // "TrueRMS": rectangular window instead of a one-pole
    bool trueHold = true;           // "TrueHold": sliding maximum instead of a decay
    bool limitLevel = false;        // "LimitLevel": clamp at 1.0 when no floor is in force
    int32_t releaseTimeMode = MReleaseTimeProcessor::Mode::Manual;  // "ReleaseTimeMode"
    int32_t attackMode = MAttackReleaseProcessor::Mode::Fast;       // "AttackMode"
    int32_t releaseMode = MAttackReleaseProcessor::Mode::Fast;      // "ReleaseMode"

    // The defaults above; the sample rate is left alone.
    void InitDefaults();
    // Saves or loads the keyed fields as attributes of the store's item. Saving writes a
    // value only when it differs from its store default (doubles by 1e-10 or more; modes
    // as their texts). Loading reads a missing key as that default, which for "TrueHold"
    // is false (InitDefaults says true); a mode text that is none of the names reads as
    // the default (3 for the attack and release modes, 0 for the release-time mode).
    // Never throws for odd values: loaded numbers are taken as they are and Initialize
    // copes with any of them.
    void Store(MXmlStore& store);
  };

  // One channel's running values.
  struct State {
    double detectorValue = 0;        // mean square or held value (power)
    double level = 0;                // the output y (amplitude)
    double lastFallingLevel = -1.0;  // IsFinished's record; -1: none yet
    double blockMaximum = 0;         // largest output of the last block
    double attackCoefficient = 0;    // the follower's, copied by InitializeState
    double releaseCoefficient = 0;   // r, adapted in the automatic modes
    double adaptiveReleaseTime = 0;  // samples (modes 1 and 2)
    MRMS rms;                        // true-RMS window
    MRunningMaximumT<float> hold;    // true-hold window
    uint8_t counter = 0;             // samples since the last release-time update
    // The adaptive modes' last release time (samples) and its coefficient exp(-1 / samples),
    // so an update to a release time with the same bits skips the exponential. Always a
    // matching pair (0 gives 0), whatever the state is copied or reset to; neither changes
    // a level, so StatesMatch does not compare them.
    double releaseTimeSamples = 0;
    double releaseTimeCoefficient = 0;
    // Counts the writes of the running values: processing, CopyState into this state,
    // InitializeState, ResetState and the release-time functions each add one, so an owner
    // that recorded two states' counts when it made them match knows they still match while
    // both counts stay (a caller that writes a field itself adds one too).
    uint64_t writes = 0;
    MDynamicsProcessorLevelFollower* owner = nullptr;  // borrowed, set by InitializeState

    // Windows of 1 value; the other fields as after ResetState.
    State() = default;
    // Frees the RMS window (the hold window frees its own rings).
    ~State() { rms.Clear(); }
    State(const State&) = default;
    State& operator=(const State&) = default;
    // For an enclosing list that moved the state as bytes.
    void RepointAfterMove() { rms.RepointAfterMove(); }
  };

  // Coefficients zero, no custom curves; the functions are picked by the first
  // Initialize, which must come before any processing.
  MDynamicsProcessorLevelFollower() = default;

  // [audio-thread] (settings changes, under the owner's lock) Derives every coefficient
  // and picks the three functions. Modes outside their tables fall back to "Fast" and
  // "Manual"; hold lengths beyond kMaxWindowSamples are taken as that many. A custom mode
  // compiles its shape (which allocates only when its segments outgrow their room and
  // throws what the compile throws); without custom curves (a level follower alone) it
  // falls back to "Fast" too.
  void Initialize(const Settings& settings);
  // [audio-thread] (after each Initialize) Prepares a channel for the current coefficients
  // and keeps its levels: counter, owner and attack copy; sizes the RMS and hold windows
  // when they are in use (allocates when a window grows, up to kMaxWindowSamples);
  // restarts the adaptive release time (modes 1, 2) or takes the manual release
  // coefficient (mode 0).
  void InitializeState(State& s);
  // [audio-thread, lock-free] Silence: every running value 0 (the coefficient copies too,
  // until the next InitializeState), windows emptied, no falling level recorded.
  static void ResetState(State& s);

  // [audio-thread, lock-free] Replaces count detector values (squared samples) in buffer by
  // the levels; any count (the logarithms go through a stack array in runs). A
  // count of 0 or less, or a follower not yet initialised, leaves the buffer alone.
  void ProcessFollower(State& s, float* buffer, int count);
  // [audio-thread, lock-free] Squares the channels of input into output and runs the
  // follower per channel. link 1 (within 1e-10): one follower over the channels' mean
  // square, its levels copied to every output; link 0 or one channel: each channel alone;
  // between: each channel's own square weighted 1 - link + link/C plus every other
  // channel's weighted link/C (scratch for all channels' squares from MTemp, which throws
  // MException "Out of memory." only if the pools cannot grow). output may be input. The
  // input is read only through its squares: inputs of the same magnitudes (none a NaN) give
  // the same levels and states. channels of 0 or less do nothing.
  void ProcessFollowerFromSamples(float** input, float** output, int count, int channels, State** states,
                                  double link);
  // [audio-thread, lock-free] False when some channel's level has fallen by more than 1e-8
  // below its recorded level and is still 1e-5 or more; true otherwise (and for no
  // channels). Each look records a fallen or risen level, channel by channel up to the
  // first one that answers false; a level within 1e-8 below the record leaves it.
  static bool IsFinished(int channels, State** states);

  // Whether this follower turns detector values into levels exactly as other does: the
  // same coefficients, bounds, windows and functions, bit for bit. False when either picks
  // a custom curve (their compiled forms keep a cursor of their own).
  bool RunsAs(const MDynamicsProcessorLevelFollower& other) const;
  // Whether two channels' running values that processing reads (levels, coefficients,
  // release-time count, and the windows this follower runs) hold the same bits, so that
  // the same detector values give both the same levels. IsFinished's record is not
  // compared.
  bool StatesMatch(const State& a, const State& b) const;
  // [audio-thread, lock-free] Copies those running values and the last block's maximum
  // from one channel to another; IsFinished's record and the owner stay. False, copying
  // nothing, when a window this follower runs is not as long in both (InitializeState by
  // this follower sizes them alike).
  bool CopyState(const State& from, State& to) const;
  // The longest window StatesMatch and CopyState read and write for a state (0 when it runs
  // none): comparing and copying one costs that many values, where running it costs a
  // block's.
  int ComparedWindow(const State& s) const;

  // The longest RMS or hold window in samples (about 87 s at 48 kHz): longer ones from
  // stored settings are cut to it, which also keeps every sample count an int.
  static constexpr int kMaxWindowSamples = 1 << 22;

  // ---- Derived by Initialize ------------------------------------------------------------
  double m_SampleRate = 0;
  bool m_TrueRMS = true;
  bool m_NoAveraging = false;        // RMS length x sample rate within 1e-10 of 0
  double m_RMSLength = 0;            // samples
  double m_RMSInputWeight = 0;       // 1 - e of the one-pole smoother
  double m_RMSFeedback = 0;          // e = exp(-1 / RMS length in samples)
  bool m_TrueHoldActive = true;      // true hold on and at least 2 samples of hold
  bool m_LimitLevel = false;
  double m_HoldCoefficient = 0;      // exp(-1 / hold samples)
  int32_t m_HoldLength = 0;          // hold samples, rounded half to even
  double m_AttackCoefficient = 0;
  double m_FloorLevel = 0;
  int32_t m_ReleaseTimeMode = 0;
  double m_ManualReleaseCoefficient = 0;
  // Borrowed: the custom curves (shape and compiled form) of an MDynamicsProcessorFollower,
  // its own members; null in a level follower alone.
  MEnvelope* m_AttackCurveShape = nullptr;
  MEnvelopeComputer* m_AttackCurve = nullptr;
  MEnvelope* m_ReleaseCurveShape = nullptr;
  MEnvelopeComputer* m_ReleaseCurve = nullptr;
  MReleaseTimeProcessor::Params m_ReleaseTimeParams;
  MReleaseTimeProcessor::Function m_ReleaseTimeFunction = nullptr;
  MAttackReleaseProcessor::Function m_AttackFunction = nullptr;
  MAttackReleaseProcessor::Function m_ReleaseFunction = nullptr;
  bool m_AttackIsLog = false;
  bool m_ReleaseIsLog = false;
  // Borrowed: the owner's plug-in lock, for the owner's side-chain equaliser; null until
  // the owner sets it. The follower never enters it.
  MSynchronizer* m_Lock = nullptr;

 private:
  // The attack/release loop over a run of levels; the built-in curves step inline, any
  // other function is called through its pointer in RunCalls. stale: ly is still to be
  // formed from the level, which the loop does where a log curve first needs it; returns
  // whether it is still to be formed at the run's end (else ly is the running logarithm).
  // logs: count floats where Run forms the values' logarithms, null when neither curve
  // reads them.
  bool Run(State& s, float* buffer, int count, float* logs, double& ly, bool stale);
  bool RunCalls(State& s, float* buffer, int count, const float* logs, double& ly, bool stale);
};

// The follower with the custom attack and release curves.
class MDynamicsProcessorFollower : public MDynamicsProcessorLevelFollower {
 public:
  // Both shapes flat at 1.0 over x 0..1, y range 0..4; otherwise as the level follower.
  MDynamicsProcessorFollower();
  // Copies the shapes and the settings; the copy reads its own curves.
  MDynamicsProcessorFollower(const MDynamicsProcessorFollower& other);
  MDynamicsProcessorFollower& operator=(const MDynamicsProcessorFollower& other);

  // [main-thread] Resets both custom shapes to the flat line at 1.0 (y range 0..4).
  void InitDefaults();

  // Saves or loads the custom release shape in the child item "CustomReleaseShape" of the
  // store's item, for the release modes Custom and Custom (logarithmic) only.
  void StoreCustomReleaseShape(MXmlStore& store, MAttackReleaseProcessor::Mode::Enum mode);

  MEnvelope m_AttackShape;  // the Custom attack curve: speed by distance
  MEnvelopeComputer m_AttackComputer;
  MEnvelope m_ReleaseShape;  // the Custom release curve
  MEnvelopeComputer m_ReleaseComputer;

 private:
  // Points the level follower's borrowed curves at the members above.
  void LendCurves();
};
