#pragma once
// MEqualizerProcessor<0>: the static equaliser's processor. Initialize turns the bands into a
// list of second-order filters (with the bands' harmonic copies and orders, or what the user
// listens to); ProcessSamples runs them over one channel's block, in series or side by side,
// followed by the whole-equaliser high-pass and low-pass.
//
// A rebuild keeps the filter states of the channels: states live in the caller's State and
// follow the filter count at the next block, so a band change does not reset the filters'
// memories. InitializeState gives a State room for the most filters the bands can make, so
// that following the count never allocates on the audio thread.
//
// Setup creates the filter items for the most filters the bands can make (GetMaxFilterCount)
// and a rebuild only rewrites them, so a rebuild inside a block allocates nothing; the items
// beyond filterCount stay unused.
//
// Threads: Initialize runs at set-up under the equaliser's processing lock (when the owner set
// one), or on the audio thread when an owner rebuilds before a block; ProcessSamples runs on
// the audio thread without a lock, one channel at a time.
#include "modules/equalizer/MEqualizer.h"

using MStaticEqualizerBase = MEqualizerBase<(char)0, (char)0, MEqualizerProcessorFilter::Filter, MFilterType>;

template <char Form>
class MEqualizerProcessor;

template <>
class MEqualizerProcessor<(char)0> : public MStaticEqualizerBase {
 public:
  using State = MStaticEqualizerBase::State;

  MEqualizerProcessor() = default;
  ~MEqualizerProcessor() override = default;

  // [set-up] The base's Setup, then filter items for GetMaxFilterCount filters.
  void Setup(int channels, double rate) override;
  // [set-up or audio-thread] Rebuilds `filters` from the bands, allocating nothing after Setup. Does nothing at a sample rate below 1; throws
  // MException "Could not acquire lock." (and rebuilds nothing) when the processing lock
  // cannot be entered. A band's order is used within 0 to 16 (its 16 harmonic switches); a
  // stored larger order stays in the band.
  void Initialize() override;
  // [set-up] Appends the filters of one band to filters, counting them in filterCount.
  void ProcessBand(BandPoint& band, MList<MEqualizerProcessorFilter::Filter>& filters, int& filterCount, char,
                   float depth);
  // [set-up] Gives the state's filter list room for GetMaxFilterCount states (the count
  // stays), so ProcessSamples never allocates for it. Call it for every channel's state after
  // Create, before the first block.
  void InitializeState(State& state) override;
  // The most filters Initialize can build: 17 per band (a band's order or harmonics give at
  // most 17 sections), at least 1 (a listened area).
  int GetMaxFilterCount() const;
  static constexpr int kMaxFiltersPerBand = 17;
  // [audio-thread] Filters one channel's block; in and out may be the same buffer; n of 0 or
  // less writes nothing. The state's filter list follows the filter count; it allocates only
  // for a state that InitializeState did not prepare, and scratch memory for side-by-side
  // blocks of 1025 samples or more filtered in place (in == out).
  void ProcessSamples(int channel, State& state, float* in, float* out, int n);

  // Filter list sizing: appends zeroed filters up to count; with shrink a smaller count
  // deletes the filters from count on, without it nothing.
  static void SetFilterCount(MList<MEqualizerProcessorFilter::Filter>& list, int count, bool shrink);

 private:
  void AppendFilter(MFilterType::Enum type, double gain, double frequency, double q, BandPoint* band);
};
