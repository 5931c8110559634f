#pragma once
// MDynamicsProcessorPreprocessor: shapes the signal a level detector listens to, before the
// follower measures it. The stages, each skipped while its switch is off, run in this order:
//   psychoacoustic curve   four fixed sections (a loudness-like weighting)
//   K-weighting            a +4 dB high shelf and a 38 Hz high-pass
//   side-chain low-pass    and high-pass, each only when set away from its border (20 kHz, 20 Hz)
//   side-chain equaliser   six bands, every channel as the equaliser's channel 0
//   envelope               two all-pass chains 90 degrees apart, combined into a magnitude
//   gain                   a linear factor
//
// One pre-processor holds the settings and the filter designs for all channels; every
// channel keeps a State. Life: construct and Create (defaults, six bands) -> Reset with the
// rate -> ResetState and InitializeState on each state -> Initialize after every settings
// change -> ProcessSamples per block and channel.
//
// Threads: Reset, Initialize and Store run on the owner's set-up paths under its locks;
// ProcessSamples runs on the audio thread. It rebuilds the equaliser lazily when Reset (or
// the equaliser's Setup) marked it, under the equaliser's processing lock when the owner
// set one. It never allocates: a state that InitializeState did not prepare skips the
// side-chain equaliser.
#include <memory>

#include "dsp/MFilter.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "kernel/MEvent.h"
#include "modules/equalizer/MEqualizerProcessor.h"
#include "modules/freqshift/MPhaseShifter.h"

class MModule;
class MXmlStore;

// The fixed four-section weighting curve.
struct MPsychoAcousticFilter {
  struct Definition {
    MFilterType::Enum type;
    double log10Frequency;
    double gain;  // dB
    double q;
  };
  static const Definition FilterDefinitions[4];
  MFilter filters[4];
  int32_t count = 4;
};

// K-weighting: a high shelf followed by a high-pass.
struct MPsychoAcousticFilterITU1770 {
  // The high-pass numerator is scaled by this after its design.
  static constexpr double kHighPassNumeratorScale = 1.0049859725991726;
  MFilter filters[2];
  int32_t count = 2;
};

class MDynamicsProcessorPreprocessor : public MEventTarget {
 public:
  using Equalizer = MEqualizerProcessor<(char)0>;

  // One channel's filter memories.
  struct State {
    MFilterState lowPass{};
    MFilterState highPass{};
    std::unique_ptr<Equalizer::State> equalizer;  // created by InitializeState only
    MFilterState psychoAcoustic[4] = {};
    MFilterState itu1770[2] = {};
    MPhaseShifter::State allPass{};  // chain A in the even entries, chain B in the odd ones
  };

  // Defaults; the equaliser has no bands until Create.
  MDynamicsProcessorPreprocessor();
  explicit MDynamicsProcessorPreprocessor(MModule& module);
  ~MDynamicsProcessorPreprocessor() override = default;

  // [main-thread] Defaults, then the equaliser with six bands inside module; rate 0.
  void Create(MModule& module);
  // The settings' defaults; the equaliser is left alone.
  void InitDefaults();
  // Saves or loads the settings as attributes of the store's item (a value equal to its
  // default is not written, a missing one loads the default). The five side-chain filter
  // numbers only with full; the equaliser, in the child "SideChainEq", only while
  // SideChainEqEnabled is on (after loading it). Stored trees are outside input: odd values
  // are taken as they are; throws only what the equaliser's store throws.
  void Store(MXmlStore& store, char full);
  // [set-up] Every filter for a new rate; below 1 only the rate is kept.
  void Reset(double sampleRate);
  // [set-up] The side-chain high-pass and low-pass after a settings change.
  void Initialize(double sampleRate);
  // [set-up, under the equaliser's lock] The equaliser's rebuild.
  void InitializeSideChainEq();
  // [set-up] Gives the state its equaliser state with room for every filter, so that
  // ProcessSamples allocates nothing for it.
  void InitializeState(State& state);
  // [audio-thread, lock-free] Clears every filter memory of a state.
  static void ResetState(State& state);
  // Whether ProcessSamples changes the signal at all.
  bool IsEnabled() const;
  // [audio-thread] One channel's block; in and out may be one buffer. envelope allows the
  // all-pass envelope stage. n of 0 or less does nothing. Without an equaliser state from
  // InitializeState the side-chain equaliser is skipped.
  void ProcessSamples(State& state, float* in, float* out, int n, char envelope);
  // [audio-thread] Two channels' blocks at once, their filter recursions side by side: the
  // outputs and states of ProcessSamples on a and then on b, bit for bit (one state for both
  // runs through a's block and then b's). Each channel's in and out may be one buffer.
  void ProcessSamplesPair(State& a, State& b, float* inA, float* inB, float* outA, float* outB, int n, char envelope);

  // out = (|A| + |B| + |(A + B)/√2| + |(A − B)/√2|) / (2√2) over n samples, in floats: an
  // approximation of √(A² + B²) that is never negative. out may be a or b.
  static void CombinePhases(const float* a, const float* b, float* out, int n);

  // Clears the memories of the stages that are in use (a silent block).
  void ClearActiveStates(State& state) const;

  // Whether ProcessSamples with this envelope switch turns any input and any state into the
  // same output and state as other's does: the same stages with the same coefficients (bit
  // for bit) and the same gain. False while either runs its side-chain equaliser.
  bool RunsAs(const MDynamicsProcessorPreprocessor& other, char envelope) const;
  // Whether the memories of the stages ProcessSamples runs (with this envelope switch) hold
  // the same bits in a and b.
  bool StatesMatch(const State& a, const State& b, char envelope) const;
  // Copies the memories of the stages ProcessSamples runs (with this envelope switch) from
  // one state to another; the other stages' memories stay.
  void CopyActiveStates(const State& from, State& to, char envelope) const;

  // ---- Settings ------------------------------------------------------------------------
  bool EnabledSideChain = false;
  double SideChainMinF = 20;
  double SideChainMaxF = 20000;
  double SideChainResonance = 0.7071067811865476;
  double SideChainMaxQ = 0.5;
  double SideChainGain = 1.0;
  bool DynamicsPsychoAcousticPrefiltering = false;
  bool DynamicsPsychoAcousticPrefilteringITU1770 = false;
  bool ThreePhaseFiltering = false;
  bool SideChainEqEnabled = false;

  // ---- Derived ---------------------------------------------------------------------------
  Equalizer equalizer;
  double sampleRate = 0;
  MFilter lowPass;
  MFilter highPass;
  bool lowPassActive = false;
  bool highPassActive = false;
  MPsychoAcousticFilter psychoAcoustic;
  MPsychoAcousticFilterITU1770 itu1770;
  MPhaseShifter allPass;

  // Blocks of the envelope stage run in pieces of this many samples on the stack.
  static constexpr int kEnvelopeChunk = 1024;
  // The two-channel kernel's rows of every section ProcessSamplesPair runs, each made again
  // by the first pair call after its section's design changed.
  struct PairRows {
    MFilterPairKeptGroups psychoAcoustic[sizeof(MPsychoAcousticFilter::filters) / sizeof(MFilter)];
    MFilterPairKeptGroups itu1770[sizeof(MPsychoAcousticFilterITU1770::filters) / sizeof(MFilter)];
    MFilterPairKeptGroups lowPass, highPass;
    MFilterPairKeptGroups allPass[8];
  };
  PairRows pairRows;
  // The side-chain equaliser over one channel, rebuilt first when a set-up asked for it.
  void RunEqualizer(Equalizer::State& state, const float* in, float* out, int n);
  // out = in times the side-chain gain (a copy when it is 1).
  void ApplyGain(const float* in, float* out, int n) const;
};
