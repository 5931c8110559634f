#pragma once
// MDynamicEqProcessor: the dynamic equaliser, whose bands can move their gain with the level
// of the signal. Initialize turns the bands into band filters (MDynamicEqProcessorFilters::
// Filter: one per sounding copy of a band, the band and its enabled harmonic copies), each
// with its filter banks, its detector filters and, for bands that carry gain, one
// MDynamicsProcessorLevelFollower (processor n belongs to filter n). It also builds the
// listening filters that let the user hear one band or one frequency range on its own.
//
// The per-band values of the base are the gain memory: one row per filter with the last gain
// per channel, written by the block processing and marked valid there. A rebuild during
// playback starts every filter at its remembered gain; after ResetState the filters start
// from the bands' static gains.
//
// Storage: Setup makes everything a rebuild can use for the most bands x harmonics
// (GetMaxFilterCount filters): the filters with a bank per channel and room for the most
// sections a band shape builds at the rate, as many followers, the gain memory's rows, and
// in every channel state prepared by InitializeState one state per filter. A rebuild inside
// a block, whatever bands and harmonic copies it finds, then allocates nothing on up to two
// channels. Filters and followers beyond the counts in use wait for a later rebuild; the
// states of a filter that comes back into use start from rest. A channel state's bank and
// detector band states all run in one region of the state's (its section room), written
// only where banks run, so that the room of sections and slots no band uses costs address
// space but no resident memory; so do the transient detectors' windows (the state's window
// room, reading as zeros until a window is fed) and the band filters' banks (the
// equaliser's bank room, written where a build makes sections).
//
// Longer storage: the windows, lines and gain shapes hold room (`room`) for the longest RMS
// and hold windows, detector delay and gain shape the bands asked for at set-up
// (InitializeState grows it, and so does every rebuild of an equaliser without the hand-off
// below, which then allocates as it grows). A band that asks for more inside a block runs
// within the room (its windows and delay cut to it, its gain shape the one it compiled
// before) until longer storage arrives: with EnableStorageHandOff the rebuild posts
// storageWanted, the main thread builds a Storage for the longest settings (every channel
// state's detector states and every band's gain shape) and offers it through an
// MHandOffSlot, and the owner's next rebuild takes it with TakeStorage (one atomic
// exchange, the lists swapped in), after which the bands get their full lengths. Detector
// states that arrive that way start from rest (the band filters keep theirs); the storage
// let go is freed on the main thread.
//
// Threads: Initialize runs under the equaliser's processing lock (the owning stage sets it
// from its host plug-in), on the set-up thread or the audio thread when the stage
// re-initialises; the block processing takes the same lock, so filters never change while
// they run. Storage is built, offered and freed on the main thread (OnStorageWanted) and
// taken under the processing lock (TakeStorage); Setup clears what was offered. A band's gain
// shape has a lock of its own (its editor's): a rebuild only tries it, and a band it finds
// held keeps the shape it compiled before and marks the equaliser for another rebuild, so
// an audio-thread rebuild neither waits for an editor nor reads points being changed.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dsp/MEchotrail.h"
#include "dsp/MTemp.h"
#include "dsp/MTransientDetector.h"
#include "kernel/MFreshPages.h"
#include "kernel/MHandOffSlot.h"
#include "kernel/MSystemInformation.h"
#include "modules/dynamics/MDynamicsProcessor.h"
#include "modules/equalizer/MDynamicEqProcessorFilters.h"
#include "modules/equalizer/MEqualizer.h"

using MDynamicEqualizerBase =
    MEqualizerBase<(char)0, (char)1, MDynamicEqProcessorFilters::Filter, MDynamicEqProcessorFilters::FilterType>;

class MDynamicEqProcessor : public MDynamicEqualizerBase {
 public:
  // One filter's detector on one channel: the follower's running values, the detector
  // delay line, the detector band's history and the transient detector's windows (the
  // filter holds the transient configuration; only the windows here are used).
  struct MDynamicsProcessorState {
    MDynamicsProcessor::State follower;
    MEchotrail<float> delay;
    MFilterBank::State detectorBand;
    MTransientDetector transient;
  };
  // One channel: the base's filter states, one state per processor, the states of the
  // detectors' high-pass and low-pass (one per filter) and the band filters' states (one
  // bank state per filter). detectorBuffer points at this block's detector power while a
  // block runs.
  struct State : MDynamicEqualizerBase::State {
    MList<MDynamicsProcessorState> processorStates;
    MStaticList<MFilterState> detectorHighPassStates;
    MStaticList<MFilterState> detectorLowPassStates;
    MListT<MFilterBank::State, MItemType::kObjects, 0, 4> bandStates;
    float* detectorBuffer = nullptr;
    int32_t filtersInUse = 0;  // the filters the last block ran; states beyond start from rest
    // The region the band and detector bank states of every filter slot run in (lent to
    // them, see MFilterBank::States): sectionRoomStride section states per bank, slot i's
    // band bank at 2 i strides and its detector band at 2 i + 1. Written only where a bank
    // runs, so the room of sections and slots no band uses stays out of the resident set.
    std::unique_ptr<MFilterState[]> sectionRoom;
    int32_t sectionRoomSlots = 0;
    int32_t sectionRoomStride = 0;
    // The same for windows (see MRMS::Lend): `stride` values per window, `perSlot` windows
    // per slot, slot i's window w at i perSlot + w strides. Made of fresh pages that read
    // as zeros (MVirtualReserve), so that windows sized but never fed are never written:
    // a zeroing allocation would write all of it wherever the heap reuses memory.
    struct WindowRoom {
      struct Free {
        Free() noexcept : bytes(0) {}
        explicit Free(long long size) noexcept : bytes(size) {}
        void operator()(float* room) const { MVirtualFree(room, bytes); }
        long long bytes;  // the size it was reserved with
      };
      std::unique_ptr<float, Free> values;
      int32_t slots = 0;
      int32_t stride = 0;
    };
    WindowRoom transientRoom;  // the transient detectors' short and long windows
    WindowRoom rmsRoom;        // the followers' RMS windows
  };
  // A band the owner watches (for meters): its index and the index of its first filter after
  // the last Initialize (-1: the band made none).
  struct BandSlot {
    int32_t band = -1;
    int32_t firstFilter = -1;
  };

  // What the detector states and gain shapes hold room for: the longest RMS and hold
  // windows (seconds, at most the parameters' 1 s), the longest detector delay (samples, at
  // most a second) and the most gain-shape points.
  struct Room {
    double rmsLength = 0;
    double peakHold = 0;
    int32_t detectorDelay = 0;
    int32_t gainShapePoints = 0;
    bool Holds(const Room& other) const {
      return rmsLength >= other.rmsLength && peakHold >= other.peakHold && detectorDelay >= other.detectorDelay &&
             gainShapePoints >= other.gainShapePoints;
    }
    Room Widest(const Room& other) const {
      return {std::max(rmsLength, other.rmsLength), std::max(peakHold, other.peakHold),
              std::max(detectorDelay, other.detectorDelay), std::max(gainShapePoints, other.gainShapePoints)};
    }
  };
  // Longer storage built off the audio thread: for each channel state a full list of
  // detector states, for each band a gain shape, all with room for `room`.
  struct Storage {
    Room room;
    std::vector<std::unique_ptr<MList<MDynamicsProcessorState>>> channels;
    std::vector<std::unique_ptr<MDynamicEqProcessorFilters::GainShape>> shapes;
  };

  MDynamicEqProcessor() = default;
  // The filters go first: their banks run in the bank room.
  ~MDynamicEqProcessor() override;

  using MDynamicEqualizerBase::InitializeState;
  using MDynamicEqualizerBase::ResetState;

  // [set-up] The base's Setup, then the filters, followers and gain memory for the most
  // filters the bands can make (see Storage above).
  void Setup(int channels, double rate) override;
  // The most filters a rebuild can make: the band and its 16 harmonic copies for every band,
  // at least 1 (a listened area).
  int GetMaxFilterCount() const { return std::max(1, std::max<int>(bandCount, 0) * kMaxFiltersPerBand); }
  static constexpr int kMaxFiltersPerBand = 17;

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
  // [set-up] Grows the room to the longest RMS and hold windows, detector delay and gain
  // shape any band asks for (on or off), then PrepareState.
  virtual void InitializeState(State& state);
  // [set-up or under the processing lock] Gives a channel state one processor state,
  // detector states and a bank state per filter Setup made room for (at least per filter in
  // use), each with room for the most sections and for the room's windows and delay line,
  // and prepares the followers' states. Allocates nothing for a state prepared before.
  void PrepareState(State& state);

  // [main-thread, once] Lets rebuilds ask the main thread for longer storage (storageWanted
  // is posted through the event gate; its handler is OnStorageWanted). The owner takes what
  // arrives with TakeStorage before its rebuilds.
  void EnableStorageHandOff();
  // [main-thread] Frees the storage the audio thread let go and, when the bands ask for more
  // room than offered before, builds and offers longer storage and marks the equaliser for
  // rebuilding.
  void OnStorageWanted(MOnNotifyParams&);
  // [under the processing lock, before a rebuild] Takes offered storage with one atomic
  // exchange: the count channel states (states[c] a State or a pointer to one) swap their
  // detector states for the new ones, the bands their gain shapes, and the room grows.
  // The filters still point at the former shapes until the rebuild that follows lends
  // them the new ones.
  // Answers whether storage arrived. Allocates and frees nothing.
  template <class States>
  bool TakeStorage(States& states, int count) {
    if (!storageSlot.IsPending() || !storageSlot.Take()) return false;
    Storage* storage = storageSlot.Get();
    if (!storage) return true;
    const int channels = std::min<int>(count, static_cast<int>(storage->channels.size()));
    for (int c = 0; c < channels; ++c) {
      State& state = *ChannelOf(states[c]);
      // New detector states, at rest; the band filters' states stay.
      state.processorStates.Swap(*storage->channels[static_cast<size_t>(c)]);
    }
    const size_t shapes = std::min(bandShapes.size(), storage->shapes.size());
    for (size_t b = 0; b < shapes; ++b) std::swap(bandShapes[b], storage->shapes[b]);
    room = room.Widest(storage->room);
    RequestStorage();  // the main thread frees what was let go
    return true;
  }
  // The room the bands ask for: the longest of each over every band, on or off (the
  // follower's shortest windows at least), within the parameters' second. A band whose gain
  // shape an editor holds locked adds no points and marks the equaliser for rebuilding;
  // with wait (the main thread) the shape's lock is waited for instead.
  Room WantedRoom(bool wait = false);
  const Room& GetRoom() const { return room; }
  // [audio-thread, lock-free once InitializeState ran] Silences one channel state: filter
  // and detector states zeroed, followers reset; marks the gain memory invalid.
  virtual void ResetState(State& state);

  // [audio-thread, under the processing lock] Processes one block of `channels` channels:
  // the global high-pass and low-pass, then every filter in list order, static ones as fixed
  // cascades, dynamic ones with their gain following the detector level at every sample.
  // states gives channel c's State as states[c] (a State or a pointer to one). in and out
  // may be the same buffers; sideChain is read only by filters listening to the side chain
  // (null: they listen to the input). Blocks up to 1024 samples use the stack for scratch,
  // longer ones MTemp. Throws MException "Could not acquire lock." (processing nothing) when
  // the processing lock cannot be entered; nothing else throws once the channel states were
  // prepared (InitializeState) for the filters in use.
  template <class States>
  void ProcessSamples(States& states, float** in, float** sideChain, float** out, int count, int channels) {
    constexpr int kStackChannels = 16;
    State* stackStates[kStackChannels];
    MTemp heapStates;
    State** channelStates = stackStates;
    if (channels > kStackChannels)
      channelStates = static_cast<State**>(heapStates.GetBuffer(static_cast<int>(sizeof(State*)) * channels));
    for (int c = 0; c < channels; ++c) channelStates[c] = ChannelOf(states[c]);
    ProcessChannels(channelStates, in, sideChain, out, count, channels);
  }
  // [audio-thread, lock-free] The level-to-gain law of filter `filterIndex` on one channel:
  // count values of detector power in levels become the dynamic gain in dB (without the
  // static gain), in place. gainExtreme receives the block's minimum for a cut depth, its
  // maximum otherwise; level is left as it was.
  void PostProcessChannelLevels(State& channel, float* levels, int count, int filterIndex, float& level,
                                float& gainExtreme);
  // [audio-thread, lock-free] The side signal of a filter: source itself without the
  // filter's detector high-pass and low-pass, otherwise the processor's side-chain scratch
  // (valid until the next call) holding source through them.
  float* PreProcessChannelForMeasurement(MDynamicEqProcessorFilters::Filter& filter, State& channel, int filterIndex,
                                         float* source, int count);
  // [audio-thread, lock-free] The detector power of filter filterIndex for one channel into its
  // detector buffer: source through PreProcessChannelForMeasurement and the detector band
  // (none in the entire-spectrum mode), squared.
  void MeasureChannel(MDynamicEqProcessorFilters::Filter& filter, State& channel, int filterIndex, float* source,
                      int count);
  // [audio-thread, lock-free] The detector power of filter filterIndex for two channels into
  // their detector buffers, their filters side by side: what MeasureChannel gives channel a
  // and then channel b, bit for bit (the states of a and b as well).
  void MeasureChannelPair(MDynamicEqProcessorFilters::Filter& filter, State& a, State& b, int filterIndex,
                          float* sourceA, float* sourceB, int count);
  // The block processing behind ProcessSamples, over an array of channel states.
  void ProcessChannels(State** channelStates, float** in, float** sideChain, float** out, int count, int channels);

  // Sizing of the owned lists: appends new defaults up to count; with shrink, deletes the
  // items from count on.
  static void SetFilterCount(MList<MDynamicEqProcessorFilters::Filter>& list, int count, bool shrink);
  static void SetProcessorCount(MList<MDynamicsProcessorLevelFollower>& list, int count, bool shrink);

  // Owned; processor n belongs to filter n. The bands read only the level with built-in
  // attack and release curves, so they hold the level follower alone: without the transfer
  // curves of a full MDynamicsProcessor and the custom curves of MDynamicsProcessorFollower
  // (about 16 KiB a processor, which the slots for every band's harmonic copies multiply).
  MList<MDynamicsProcessorLevelFollower> processors;
  bool anyDynamic = true;                // some band is dynamic (true until the first Initialize)
  bool inputCopyNeeded = false;          // some band measures the equaliser's input
  BandSlot bandSlots[2];
  MStaticList<float> scratch;  // the side-chain scratch, grown to powers of two, never shrunk
  double filterSaturation = 0;  // feedback saturation of every band filter cascade
  MEvent<MOnNotifyParams> storageWanted;  // run on the main thread: OnStorageWanted
  MHandOffSlot<Storage> storageSlot;

 private:
  // One filter of the block: static, or measured, linked, followed and run dynamically.
  void ProcessFilter(int i, State** channelStates, float** input, float** sideChain, float** out, int count,
                     int channels, float* control, float* multipliers);
  // The detector delay line's length: the filter's delay, at most one second (the top of the
  // band's "Detector delay"), so that a stored delay far out of range cannot ask the audio
  // thread for a line of billions of samples.
  // Within the room: 0 (no delay) while the room holds none.
  int DetectorDelayLength(const MDynamicEqProcessorFilters::Filter& filter) const {
    const double limit = std::max(1.0, std::ceil(sampleRate));
    const int length = filter.detectorDelay < limit ? filter.detectorDelay : static_cast<int>(limit);
    return std::min(length, static_cast<int>(room.detectorDelay));
  }
  static State* ChannelOf(State& state) { return &state; }
  static State* ChannelOf(State* state) { return state; }
  // Gives the gain memory `rows` rows of `columns` zeros, within the room Setup made.
  void ResetGainMemory(int rows, int columns);
  // [set-up] The gain memory's rooms for the filters Setup made: beyond the two channels a
  // row holds inline, row i runs in slot i of gainRowRoom (lent, see MListT::MoveToStorage),
  // so that a rebuild adding rows allocates nothing. Rows keep their values.
  void LendGainRows(int channels);
  // Row i's storage is its slot of gainRowRoom.
  bool HoldsGainSlot(int i) const;
  // [set-up] Every lent row back in storage of its own, values kept; the room goes.
  void ReturnGainRows();
  // Exactly count processors in use, taken from and given back to the spare ones.
  void UseProcessors(int count);
  // [set-up, or under the processing lock for a state prepared before] Runs the band and
  // detector bank states of the first `slots` filter slots in the state's section region,
  // making the region anew (the states moved over) when it holds fewer slots or sections
  // than they need.
  void LendSectionRoom(State& state, int slots);
  // [as LendSectionRoom] The same for the followers' RMS windows and the transient
  // detectors' windows of the first `slots` slots, in the state's window rooms.
  void LendWindowRooms(State& state, int slots);
  // A channel state's entries of filter i back to rest, as new ones.
  void RestFilterState(State& state, int i);
  // [set-up] The room grown to WantedRoom, the bands' gain shapes with it (allocates when
  // it grows).
  void GrowRoom();
  // [set-up] A gain shape for every band with room for the room's points (allocates what is
  // missing or short).
  void ReserveBandShapes();
  // The gain shape of band (null for a band outside the list or beyond the shapes made).
  MDynamicEqProcessorFilters::GainShape* ShapeOfBand(const BandPoint& band);
  // Owned: one compiled gain shape per band, lent to the band's filters at every rebuild.
  // A band's harmonic copies compile the same shape, so one per band suffices where one per
  // filter slot (17 a band, about 4 KB each) held the same curve many times over.
  std::vector<std::unique_ptr<MDynamicEqProcessorFilters::GainShape>> bandShapes;
  // [main-thread] Storage for the room `wanted` for every channel and filter Setup made.
  std::unique_ptr<Storage> MakeStorage(const Room& wanted) const;
  // [audio-thread] Posts storageWanted once; false (and needsInitialize set, so that the
  // next rebuild asks again) when the gate was closed.
  bool RequestStorage();
  Room room;         // what the detector states and gain shapes hold (audio side)
  Room offered;      // the most the main thread offered (main side)
  std::atomic<bool> storageAsked{false};  // a request waits for the main thread's answer
  bool storageHandOff = false;
  int processorCount = 0;
  int reservedFilters = 0;  // filters Setup made room for
  // The gain memory's lent rows: gainRowSlots slots of gainRowCapacity values (the channels
  // rounded up to a power of two; 0 while two channels or fewer fit inline).
  std::unique_ptr<double[]> gainRowRoom;
  int gainRowSlots = 0;
  int gainRowCapacity = 0;
  int mostSections = 0;     // sections every reserved bank has room for
  // The room the banks and detectors of the filters Setup made run in (lent to them, see
  // MFilterBank::Lend): bankRoomStride sections and weights per bank, bankRoomBanks banks
  // per filter (the channels' and the detector), bankRoomFilters filters. Written only where
  // a build makes sections, so the room of sections no band builds stays out of the
  // resident set.
  struct FreeBankSections {
    void operator()(MFilter* room) const { ::operator delete(static_cast<void*>(room)); }
  };
  std::unique_ptr<MFilter, FreeBankSections> bankSections;
  std::unique_ptr<MExtendedType<double>[]> bankWeights;
  int bankRoomFilters = 0;
  int bankRoomBanks = 0;
  int bankRoomStride = 0;
  // [set-up] Lends every filter's banks for `channels` channels (at least `count` filters)
  // their stride of the bank room, making the room anew (the sections made so far moved
  // over) when it holds fewer filters, other banks or shorter strides.
  void LendBankRoom(int count, int channels);
  // The filters' kept pair rows (MDynamicEqProcessorFilters::PairRows), a slot a filter in
  // list order, as fresh pages from the system: a filter slot that never sounds (most of
  // them) writes none of its slot. pairRowSlots: the slots the room holds.
  MFreshPages pairRowRoom;
  int pairRowSlots = 0;
  // [set-up] Lends each filter its slot of pairRowRoom, a larger room first when the list
  // holds more filters than slots (the filters' kept rows are made again then); filters
  // beyond a room the system refused run without kept rows.
  void LendPairRows();
  MList<MDynamicsProcessorLevelFollower> spareProcessors;  // owned; made by Setup, not in use
  MDynamicsProcessorLevelFollower widestFollower;         // the longest windows of any band
};
