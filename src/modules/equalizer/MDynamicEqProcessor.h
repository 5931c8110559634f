#pragma once
// MDynamicEqProcessor: the dynamic equaliser, whose bands can move their gain with the level
// of the signal. Initialize turns the bands into band filters (MDynamicEqProcessorFilters::
// Filter: one per sounding copy of a band, the band and its enabled harmonic copies), each
// with its filter banks, its detector filters and, for bands that carry gain, one
// MDynamicsProcessor as level follower (processor n belongs to filter n). It also builds the
// listening filters that let the user hear one band or one frequency range on its own.
//
// The per-band values of the base are the gain memory: one row per filter with the last gain
// per channel, written by the block processing and marked valid there. A rebuild during
// playback starts every filter at its remembered gain; after ResetState the filters start
// from the bands' static gains.
//
// Storage: Initialize keeps the storage of filters, banks, processors and gain memory, so a
// rebuild with unchanged counts allocates nothing; growing the counts allocates.
//
// Threads: Initialize runs under the equaliser's processing lock (the owning stage sets it
// from its host plug-in), on the set-up thread or the audio thread when the stage
// re-initialises; the block processing takes the same lock, so filters never change while
// they run.
#include "modules/dynamics/MDynamicsProcessor.h"
#include "modules/equalizer/MDynamicEqProcessorFilters.h"
#include "modules/equalizer/MEqualizer.h"

using MDynamicEqualizerBase =
    MEqualizerBase<(char)0, (char)1, MDynamicEqProcessorFilters::Filter, MDynamicEqProcessorFilters::FilterType>;

class MDynamicEqProcessor : public MDynamicEqualizerBase {
 public:
  // One processor's channel state: the follower's running values.
  struct MDynamicsProcessorState {
    MDynamicsProcessor::State follower;
  };
  // One channel: the base's filter states, one state per processor and the states of the
  // detectors' high-pass and low-pass (one per filter).
  struct State : MDynamicEqualizerBase::State {
    MList<MDynamicsProcessorState> processorStates;
    MStaticList<MFilterState> detectorHighPassStates;
    MStaticList<MFilterState> detectorLowPassStates;
  };
  // A band the owner watches (for meters): its index and the index of its first filter after
  // the last Initialize (-1: the band made none).
  struct BandSlot {
    int32_t band = -1;
    int32_t firstFilter = -1;
  };

  MDynamicEqProcessor() = default;
  ~MDynamicEqProcessor() override = default;

  using MDynamicEqualizerBase::InitializeState;
  using MDynamicEqualizerBase::ResetState;

  // [set-up or audio-thread, under the processing lock] Rebuilds all filters and processors
  // from the bands. Does nothing at a sample rate below 1; throws MException "Could not
  // acquire lock." (and rebuilds nothing) when the processing lock cannot be entered. Sets
  // updatePending, anyDynamic and channelsDiffer, except while listening to an area (one
  // band-pass at listenFrequency, within 0.499 times the sample rate).
  void Initialize() override;
  // [as Initialize] Adds the filters of one band with the gain scale `scale`; returns whether
  // the band is dynamic (false for bands without gain and for listening filters). A band
  // type outside the table adds nothing.
  bool ProcessBand(BandPoint& band, float scale);
  // [set-up] Sizes a channel state's processor list to the processors and prepares each
  // follower's state, and gives the detector state lists one entry per filter.
  virtual void InitializeState(State& state);
  // [audio-thread, lock-free once InitializeState ran] Silences one channel state: filter
  // and detector states zeroed, followers reset; marks the gain memory invalid.
  virtual void ResetState(State& state);

  // Sizing of the owned lists: appends new defaults up to count; with shrink, deletes the
  // items from count on.
  static void SetFilterCount(MList<MDynamicEqProcessorFilters::Filter>& list, int count, bool shrink);
  static void SetProcessorCount(MList<MDynamicsProcessor>& list, int count, bool shrink);

  MList<MDynamicsProcessor> processors;  // owned; processor n belongs to filter n
  bool anyDynamic = true;                // some band is dynamic (true until the first Initialize)
  bool inputCopyNeeded = false;          // some band measures the equaliser's input
  BandSlot bandSlots[2];
  MStaticList<float> scratch;  // for the block processing

 private:
  // Gives the gain memory `rows` rows of `columns` zeros.
  void ResetGainMemory(int rows, int columns);
  int processorCount = 0;
};
