#pragma once
// MOscillator: the shape generator of the modulation sources. It renders one period of a
// periodic shape into a table of 8192 samples (plus one guard sample before and two after)
// that its owners read at their own phase: the LFOs, an envelope's tremolo, the frequency
// shifter's carrier.
//
// Two modes. Normal: a morph between the 16 built-in shapes, mixed with a drawn custom shape,
// a step sequencer and a loaded one-period sample, then phase, skew, full skew, halve,
// up to seven extra harmonics, a shape transformation curve, Gaussian smoothing,
// normalisation, an amplitude curve, post scaling and inversion. Harmonics: the sum of up to
// 256 harmonics with drawn or generated magnitudes and phases (one inverse FFT).
//
// Settings come in two copies: the edited copy (editor, parameters' edited side, storage)
// and the processing copy the renderer reads. InitializeByEdited copies the first into the
// second; Initialize renders the processing copy.
//
// Threads: the class-wide tables and FFT are built once, by whichever constructor comes
// first (others wait). A bound parameter may write a processing setting and raise the
// request (RequestUpdate) from any thread; the owner's processing thread takes the request
// (RenderIfRequested) and renders under Synchronizer taken for writing. The editors render
// on the GUI thread. Notifications (update requested, rendered) are deferred to the main
// thread through the global event queue.
//
// The table's renders of both modes work in room and with a transform of the generator's
// own, made by PrepareSmoothing at set-up: a render on the audio thread allocates nothing and
// takes no lock but Synchronizer (which the owner's block already holds). Previews share the
// class-wide transform and scratch pool under their locks.
#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/MAudioBuffer.h"
#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "dsp/MFFT.h"
#include "dsp/MSmoothingGauss.h"
#include "kernel/MArray.h"
#include "kernel/MEvent.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "modulation/MOscillatorInterpolator.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"

class MParameterExtOscillator;
class MXmlStore;

struct MOscillatorMode {
  enum Enum : int32_t { Normal = 0, Harmonics = 1 };
  static constexpr int Count = 2;
  static const char* const Names[Count];
};

class MOscillator : public MPresetBase {
 public:
  static constexpr int kTableSize = 8192;
  static constexpr int kTypeCount = 16;
  static constexpr int kStepShapeCount = 37;
  static constexpr int kStepShapeSize = 1024;
  static constexpr int kMaxSteps = 32;
  static constexpr int kHarmonicCount = 256;
  static constexpr int kNormalHarmonics = 7;  // harmonics 2 .. 8 of the Normal mode

  // Builds the class-wide tables when no generator did yet, then resets every setting and
  // renders (a sine), and binds the preset manager ("MToneloom").
  MOscillator();
  MOscillator(const MOscillator&) = delete;
  MOscillator& operator=(const MOscillator&) = delete;
  ~MOscillator() override;

  // ---- Settings ------------------------------------------------------------------------

  // Normal-mode settings with one copy.
  struct SettingsNormal {
    MEnvelope m_Envelope;  // the custom shape, x 0..1 over a period, y -1..1
    bool m_SampleLoaded = false;
    float m_Sample[kTableSize] = {};  // one period of the custom sample
    int32_t m_StepItemCount = 8;      // steps in use, 0..32 (loading limits it)
    MArray<int32_t, kMaxSteps> m_StepTypes{};  // step shape per step, 0..36 (0: flat)
    bool m_StepBaseLowest = true;  // a shaped step spans from -1 (else from 0) up to its level
    int32_t m_StepQuantization = 1;  // the step editor's value grid; not rendered
    double m_Fundamental = 1.0;      // level of harmonic 1 in the harmonics stage
    bool m_TransformEnable = false;
    bool m_AmplitudeTransformEnable = false;
    MEnvelope m_Transform;           // source position as a function of target position
    MEnvelope m_AmplitudeTransform;  // output level as a function of input level

    // Every field to its default, the three curves included.
    void Clear();
    // The custom shape alone: (0, 0), (0.25, 1), (0.75, -1), (1, 0), the ends undeletable.
    void CreateDefaultCustomShape();
  };

  // Normal-mode settings in two copies. Ranges are what the parameters give; the renderer
  // clamps what it must (see RenderNormal).
  struct ParameterSetNormal {
    double m_Shape = 5;           // morph position among the built-in shapes, 0..15
    double m_EnvelopeDepth = 0;   // weight of the custom shape, 0..1
    double m_StepDepth = 0;       // weight of the step sequencer and factor of its levels
    double m_Smoothness = 0;      // Gaussian smoothing, 1 = half-width 256 samples
    double m_SampleDepth = 0;     // weight of the custom sample
    double m_Phase = 0;           // rotation in periods, -1..1
    double m_Skew = 0;            // symmetric time warp, -1..1
    double m_FullSkew = 0;        // one-sided power time warp, -1..1
    double m_Halve = 0;           // moves the boundary of the half periods, -1..1
    double m_Harmonic[kNormalHarmonics] = {};       // levels of harmonics 2..8, -1..1
    double m_HarmonicPhase[kNormalHarmonics] = {};  // their phases in periods of the copy
    MArray<double, kMaxSteps> m_Steps{};            // step levels, -1..1
    bool m_PostEnable = false;
    bool m_PostWrap = false;  // fold into -1..1 instead of clamping
    double m_PostScale = 1.0;  // 0..10
    double m_PostAdd = 0;      // -1..1

    // The defaults above with the steps alternating +1, -1, ...
    ParameterSetNormal();
  };

  // Harmonics and generator settings in two copies.
  struct ParameterSetHarmonics {
    MArray<float, kHarmonicCount> m_Magnitudes{};  // level controls; amplitude = square
    MArray<float, kHarmonicCount> m_Phases{};      // in periods, 0..1
    double m_Harmonicity = 0.5;        // -1..1: consonant (positive) or dissonant harmonics
    double m_Slope = -0.5;             // -1..1: favours low (negative) or high harmonics
    double m_Fullness = 0.5;           // how many harmonics the random gate lets through
    double m_FundamentalMinimum = 0.75;
    double m_SampleRatio = 1.0;        // weight of the analysed sample's spectrum
    double m_Sharpen = 0;              // -1..1: magnitudes to the power 4^Sharpen
    double m_Noise = 0;
    double m_Clean = 0;
    double m_Compress = 0;
    double m_Harmonize = 0;

    // Harmonic 1 at 1, the others 0, phases 0, the generator defaults above.
    ParameterSetHarmonics();
  };

  // How the sample analyser finds the period (HarmonicState::m_DetectionMode), as the
  // detection-mode switcher and stored settings name it: "Quick", "Accurate by detection",
  // "Accurate by pitch". An empty or unknown name means the last, the most accurate one.
  struct MHarmonicDetectionMode {
    static constexpr int Count = 3;
    static constexpr int Fallback = 2;
    static constexpr const char* const (&Names)[Count] = MKeywords::MOscillator::MHarmonicDetectionMode::Names;
    static int ParseString(const MStringT<60>& text) {
      return MParseKeywordOr<MKeywords::MOscillator::MHarmonicDetectionMode::Names>(text, Fallback);
    }
  };

  // Harmonics-mode state with one copy.
  struct HarmonicState {
    int32_t m_HarmonicsCount = 32;  // harmonics rendered, up to 256
    uint64_t m_Seed = 0;            // the generator's seed; a fresh one at every reset
    double m_SamplePosition = 0.2;
    double m_SampleAveraging = 1.0;
    int32_t m_DetectionMode = 2;  // "Quick", "Accurate by detection", "Accurate by pitch"
    MStringT<60> m_SampleFilePath;
    bool m_SampleAvailable = false;  // an analysis result is held
    MAudioBuffer m_SampleBuffer;
    MAudioBuffer m_SamplePeriod;
    float m_SampleMagnitudes[kHarmonicCount] = {};
    float m_SamplePhases[kHarmonicCount] = {};
    MStringT<60> m_AnalysisMessage;
  };

  // ---- Rendering -----------------------------------------------------------------------

  // [any-thread] Resets every setting to its default (Normalize, Invert, the crossfading,
  // Interpolate10 and Assignable stay); with render, copies and renders as well.
  void SetDefault(char render);

  // [any-thread] Renders the processing copy of the current mode into m_Table (mode other
  // than 0 or 1: the table stays), fills the guard samples and the read-out factors and
  // queues the rendered event. Clears a pending request first (a request raised during the
  // render survives). Holds Synchronizer for writing throughout; its lock failure propagates
  // as MException "Could not acquire lock.".
  void Initialize();
  // [audio-thread] What an owner's block runs: when a request is pending (TakeUpdatePending)
  // and Synchronizer can be had without waiting (a block that holds it already re-enters
  // it), renders as Initialize does; a busy lock keeps the request for the next block.
  // Posts first what the gate refused before. True when it rendered.
  bool RenderIfRequested();
  // [set-up] Readies the period smoothing for every width a render can ask for (kernel and
  // work room, the transform of the long kernels), so that renders on the audio thread
  // allocate nothing for it, the render's own scratch room and inverse transform (the
  // Harmonics mode's), and the compiled forms of the three curves for kMostCurvePoints
  // points (or the points they have, when more). Holds Synchronizer for writing (renders use
  // that smoother, room and those curves).
  void PrepareSmoothing();
  // [set-up] Backs what PrepareSmoothing made for the table's renders (their room and the
  // smoother's) with memory now, so that a render on the audio thread takes no page fault;
  // what an earlier call backed is not asked for again. Throws MException "Out of memory."
  void PopulateRenderRoom() const;
  // [any-thread] Copies the edited copies into the processing copies (each number as a
  // relaxed atomic, as the bound parameters write them). No lock, no render.
  void InitializeByEdited();
  // [main-thread] Renders the edited copies into out (8192 floats), without guard samples
  // or events (the preview of the editors).
  void RenderEdited(float* out);
  // [any-thread] One Normal-mode period from set and m_Normal into out (8192 floats). Writes
  // the clamped Shape (0..15, NaN 0) and SampleDepth (0 without a loaded sample) back.
  // The render of the table smooths with m_Smoothing (the caller holds Synchronizer); a
  // preview (RenderEdited) with its own smoother under the preview lock, so an editor's
  // preview never holds up the audio thread's render.
  void RenderNormal(float* out, ParameterSetNormal& set, bool preview = false);
  // A curve compiled for a render: a preview's into its own computer, waiting for the
  // curve's lock; the table's into the kept one, only trying the lock (see m_CurveBusy).
  MEnvelopeComputer& Compile(MEnvelopeComputer& computer, MEnvelope& curve, bool preview);
  // [any-thread] The step sequencer's period: at most 32 steps tile the 8192 samples, each at
  // Steps[i] * depth; a step type outside 0..36 renders flat.
  void RenderStepSequencer(const ParameterSetNormal& set, float* out, double depth);
  // [any-thread] One Harmonics-mode period of HarmonicsCount harmonics (0..256) into out.
  // The table's render (the caller holds Synchronizer) works in the render scratch and with
  // the transform that PrepareSmoothing made, taking no other lock and no pooled buffer; a
  // preview, or a render before that set-up, in pooled scratch with the class-wide transform
  // under FFTLock.
  void RenderHarmonics(float* out, ParameterSetHarmonics& set, bool preview = false);

  // ---- Harmonics -----------------------------------------------------------------------

  // [main-thread] Analyses one period of 8192 samples into 256 magnitudes and phases (the
  // inverse of RenderHarmonics), then switches to Harmonics mode with 256 harmonics, copies
  // the edited settings and renders.
  void ConvertBufferToHarmonics(const float* period, MArray<float, kHarmonicCount>& magnitudes,
                                MArray<float, kHarmonicCount>& phases);
  // [main-thread] In Normal mode, converts the table into the edited harmonics (see above).
  void ConvertShapeToHarmonics();
  // [any-thread] Replaces the magnitudes and phases of set by the spectrum generated from its
  // settings and Seed (blended with the analysed sample's), then post-processes the
  // magnitudes. Under Synchronizer for writing.
  void HarmonicGenerator(ParameterSetHarmonics& set);
  // [main-thread] Randomises the generator settings of the edited harmonics with the global
  // generator: amount 1 draws new values (and Seed), a smaller one moves each by up to
  // +-amount.
  void RandomizeHarmonicGenerator(double amount);

  // ---- Storage -------------------------------------------------------------------------

  // Saves or loads every setting by the store's direction on the store's item. Loading
  // resets first (a missing key keeps its default), never rejects settings (a step count
  // is limited to 0..32) and ends with a render; saving copies the edited copies into the
  // processing copies. Failures of the tree or the FLAC decoder propagate as MException.
  void Store(MXmlStore& store);
  // The advanced Normal-mode settings ("Operations") and the custom sample ("CustomSample"),
  // then the edited Normal copy into the processing copy.
  void StoreAdvancedSettings(MXmlStore& store);
  // "Count", "Magnitudes" and "Phases" (or the legacy "X0".., "Y0".. when loading), then the
  // edited harmonics into the processing harmonics.
  void StoreHarmonics(MXmlStore& store);
  // The harmonic generator's settings and the analysed sample's spectrum, then the copy.
  void StoreHarmonicGenerator(MXmlStore& store);
  // [main-thread] The base's naming first; on success the settings into item.
  bool SavePreset(MXmlItem& item, int flags, MControl& owner, char randomize, const MStringT<60>& name) override;
  // [main-thread] Loads the settings from item and renders them.
  bool LoadPreset(MXmlItem& item, MControl* owner) override;

  // ---- Samples -------------------------------------------------------------------------

  // [main-thread] One period of the custom sample from buffer, which is resampled in place
  // to 8192 samples; a peak above 1 is scaled to 1. Requests an update. Throws MException
  // "The specified sample is empty." for an empty buffer (nothing changes).
  void LoadCustomSample(MAudioBuffer& buffer);
  // [main-thread] Stops using the custom sample (its samples stay) and requests an update.
  void ClearCustomSample();
  // [main-thread] Finds the pitch of the harmonic state's SampleBuffer, averages
  // SampleAveraging periods from SamplePosition on into SamplePeriod and converts it into the
  // sample's harmonics, switching to Harmonics mode; sets AnalysisMessage and SampleAvailable.
  // A failed analysis keeps the previous arrays. Under Synchronizer for writing.
  void HarmonicGeneratorAnalyzeSample();

  // ---- Requests ------------------------------------------------------------------------

  // [any-thread, lock-free] What a bound parameter does after writing a processing setting:
  // raises the re-render request, clears the harmonics request and queues the
  // update-requested event once on the global queue.
  void RequestUpdate();
  // [any-thread, lock-free] As RequestUpdate, but the render runs the harmonic generator
  // first: what a parameter of the generator asks for after writing its setting.
  void RequestRegeneration() {
    MOnNotifyParams params;
    OnRandomizeHandler(params);
  }
  // [audio-thread, lock-free] True once per raised request: the caller re-renders. Posts
  // first what the gate refused before (see RequestUpdate and Initialize).
  bool TakeUpdatePending() {
    if (m_RefusedPosts.load(std::memory_order_relaxed) != 0) PostRefused();
    return m_UpdatePending.exchange(false, std::memory_order_acq_rel);
  }
  // Handler of the preset manager's randomise event: requests a render that regenerates
  // the harmonics.
  void OnRandomizeHandler(MOnNotifyParams& params);
  // In Harmonics mode: new generator settings, the generator on the edited harmonics and
  // the copy; in Normal mode nothing.
  void RandomizeUsingPresets() override;

  // ---- Names ---------------------------------------------------------------------------

  // [any-thread] The text of position x (clamped to 0..15): the name of shape i = whole part
  // when the hundredths c round to 0, of shape i + 1 when they round to 100, otherwise
  // "{100 - c}% {name i}, {c}% {name i + 1}". Never fails (NaN counts as 0).
  static MStringT<60> GetText(double x);

  // ---- Members -------------------------------------------------------------------------

  // The period: m_Table[0 .. 8191] plus the guards m_Table[-1], m_Table[8192], m_Table[8193].
  float* m_Table;
  // Samples per period ratio and samples per period, from the period factors after every
  // render (1 and 8192 with the factors at 1).
  double m_ReadOutRatio = 1;
  double m_ReadOutLength = kTableSize;
  float m_TableStorage[kTableSize + 3] = {};
  // The kernels' view of m_Table.
  MOscillatorInterpolator m_Interpolator;
  double m_PeriodFactorA = 1.0;
  double m_PeriodFactorB = 1.0;
  bool m_Normalize = true;  // scale the rendered shape to -1..1
  bool m_Invert = false;    // invert the rendered shape
  // Guards rendering and reading of the table; borrowed, the own m_RWLock unless an owner
  // points it at its processing lock.
  MSynchronizer* m_Synchronizer;
  MRWLock m_RWLock;
  MSmoothingGauss<float> m_Smoothing{1};  // the table's renders, under Synchronizer
  MSmoothingGauss<float> m_PreviewSmoothing{1};
  // Three periods of room for the table's renders of both modes, made by PrepareSmoothing:
  // a render on the audio thread takes no buffer from the shared pool (which may have none
  // left, or whose lock it would wait for). Left unwritten when made: a render writes what
  // it reads, as it does in a pooled buffer, and a table that renders only part of the room
  // (or never renders on its own) keeps the rest out of the resident set.
  std::unique_ptr<float[]> m_RenderScratch;
  // PopulateRenderRoom backed m_RenderScratch (made once, never moved).
  mutable bool m_RenderScratchBacked = false;
  // The inverse transform of the table's Harmonics-mode renders, with a work area of its own
  // (planned by PrepareSmoothing): such a render never waits for FFTLock, which an editor's
  // previews and analyses of any generator may hold.
  MFFT<float> m_RenderFFT;
  MLock m_SmoothingLock;  // guards m_PreviewSmoothing
  SettingsNormal m_Normal;
  ParameterSetNormal m_ProcessingNormal;
  ParameterSetNormal m_EditedNormal;
  HarmonicState m_Harmonics;
  ParameterSetHarmonics m_ProcessingHarmonics;
  ParameterSetHarmonics m_EditedHarmonics;
  MPresetManager m_PresetManager;

  // Events. Per-setting events fire when a parameter changes that setting; item events
  // carry the index in m_Data; editors listen to the group events.
  enum NormalEvent {
    kShapeChanged, kEnvelopeDepthChanged, kStepDepthChanged, kSmoothnessChanged, kPhaseChanged,
    kSkewChanged, kFullSkewChanged, kHalveChanged, kInvertChanged, kSampleDepthChanged,
    kPostScaleChanged, kPostAddChanged, kNormalEventCount
  };
  enum GeneratorEvent {
    kHarmonicityChanged, kSlopeChanged, kFullnessChanged, kFundamentalMinimumChanged,
    kSampleRatioChanged, kSharpenChanged, kNoiseChanged, kCleanChanged, kCompressChanged,
    kHarmonizeChanged, kGeneratorEventCount
  };
  MEvent<MOnNotifyParams> m_OnNormalChanged[kNormalEventCount];
  MEvent<MOnNotifyParams> m_OnStepLevelChanged;
  MEvent<MOnNotifyParams> m_OnStepTypeChanged;
  MEvent<MOnNotifyParams> m_OnNormalHarmonicLevelChanged;
  MEvent<MOnNotifyParams> m_OnNormalHarmonicPhaseChanged;
  MEvent<MOnNotifyParams> m_OnGeneratorChanged[kGeneratorEventCount];
  MEvent<MOnNotifyParams> m_OnMagnitudeChanged;
  MEvent<MOnNotifyParams> m_OnPhaseChanged;
  MEvent<MOnNotifyParams> m_OnMainSettingsChanged;
  MEvent<MOnNotifyParams> m_OnAdvancedSettingsChanged;
  MEvent<MOnNotifyParams> m_OnStepSequencerChanged;
  MEvent<MOnNotifyParams> m_OnGeneratorSettingsChanged;
  MEvent<MOnNotifyParams> m_OnHarmonicsChanged;
  MEvent<MOnNotifyParams> m_OnRepaint;
  // Deferred: a setting changed; listeners (the shape display) refresh on the main thread.
  MEvent<MOnNotifyParams> m_OnUpdateRequested;
  // Deferred: a render completed.
  MEvent<MOnNotifyParams> m_OnRendered;

  int32_t m_Mode = MOscillatorMode::Normal;
  // The owner crossfades between the old and the new shape while it changes; not rendered.
  bool m_InterpolateShapeChanges = true;
  // Set for a generator that runs at audio rate, clear for a low-frequency one (its editors
  // then label time in beats).
  bool m_AudioRate = false;
  // Borrowed; set by the parameter extension when it publishes its parameters.
  MParameterExtOscillator* m_ParameterExtension = nullptr;
  // The read position an owner last wrote (0..1) for the editor's highlight; negative: none.
  // The owner's block writes it while the editors paint: an atomic, which the block stores
  // relaxed, since they show only the latest.
  std::atomic<double> m_Position{-1.0};
  // The guards continue the period cyclically (else they hold its ends).
  bool m_Interpolate10 = true;
  // Publish the advanced settings as assignable parameters.
  bool m_Assignable = true;
  std::atomic<bool> m_UpdatePending{false};
  // Posts the gate refused (the audio thread never waits for the event lock), for the next
  // TakeUpdatePending or render: kUpdateRequestedPost, kRenderedPost.
  enum : uint8_t { kUpdateRequestedPost = 1, kRenderedPost = 2 };
  std::atomic<uint8_t> m_RefusedPosts{0};
  // Posts the events of m_RefusedPosts whose gate opens now.
  void PostRefused();
  void PostOrKeep(MEvent<MOnNotifyParams>& event, uint8_t bit);
  // The next Harmonics-mode render runs the harmonic generator first.
  std::atomic<bool> m_RegenerateHarmonics{false};
  // After the fields the blocks read: only the render reads these.
  // The table's renders compile the custom shape, the shape transformation and the amplitude
  // curve here (under Synchronizer), into room made by PrepareSmoothing: the most points the
  // curves carry into their parameters. Only a curve drawn with more points than that grows
  // them, once. Previews compile their own.
  static constexpr int kMostCurvePoints = MEnvelope::MirrorSize;
  MEnvelopeComputer m_CustomShapeCurve;
  MEnvelopeComputer m_TransformCurve;
  MEnvelopeComputer m_AmplitudeCurve;
  // A curve's lock was busy during the table's render: the render used the curve's last
  // compile, and the next block renders again.
  bool m_CurveBusy = false;

  // ---- Class-wide data -----------------------------------------------------------------

  // [any-thread] Builds the tables, names and the FFT below once per process; concurrent
  // callers wait for the first.
  static void InitializeEssentialShapes();

  // The built-in shapes' names in table order ("Exponential" .. "Mess").
  static const char* const TypeNames[kTypeCount];
  // The step shapes' names ("Default", "Linear up", ...).
  static const char* const StepSequencerTypeNames[kStepShapeCount];
  // One period per built-in shape, and the step shapes.
  static float Essentials[kTypeCount][kTableSize];
  static float StepSequencerShapes[kStepShapeCount][kStepShapeSize];
  static std::atomic<bool> PrecomputationDone;
  // How often the tables were built (1 once any generator exists).
  static std::atomic<int> PrecomputationRuns;
  // The real FFT of 8192 points shared by every generator. Its work area is shared too, so
  // every transform runs under FFTLock (held for one transform only).
  static MFFT<float> FFT;
  static MLock FFTLock;
  // Shape positions; -1 until the tables are built.
  static double Triangle, Sine, Default, Rectangle, Saw;
  // Editors show the read position.
  static bool ShowHighlightPosition;

 private:
  // The halves of InitializeByEdited.
  void InitializeByEditedNormal();
  void InitializeByEditedHarmonics();
  void RenderHarmonicsLevel(float* out);
  void FillGuards();
};

// One FFT scratch block from the process-wide pool for the lifetime of the object: 2 x 8192
// floats (real part first), allocated by the first user that finds it missing. Entries are
// reused, never freed while the process runs.
class MOscillatorFFTTemp {
 public:
  struct MFFTTempType {
    float* m_Block = nullptr;  // owned
    MFFTTempType() = default;
    MFFTTempType(const MFFTTempType&) = delete;
    MFFTTempType& operator=(const MFFTTempType&) = delete;
    ~MFFTTempType();
  };

  // [any-thread] Takes the entry given back last, or a new one.
  MOscillatorFFTTemp();
  MOscillatorFFTTemp(const MOscillatorFFTTemp&) = delete;
  MOscillatorFFTTemp& operator=(const MOscillatorFFTTemp&) = delete;
  // [any-thread] Gives the entry back.
  ~MOscillatorFFTTemp();

  MFFTTempType& GetEntry() { return *m_Entry; }
  // The entry's block, allocated on first use. Throws MException "Out of memory.".
  float* GetBlock();

  static MLock Lock;
  static MList<MFFTTempType, 0> Temps;                  // owns every entry
  static MPointerList<MFFTTempType, 0> TempsAvailable;  // the entries not in use

 private:
  MFFTTempType* m_Entry;
};
