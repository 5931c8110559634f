#pragma once
// MFilterBank: one band of the dynamic equaliser as a cascade of second-order sections run in
// series, plus one weight per section telling the dynamic processing which share of the
// band's changing gain each section takes. A non-zero weight starts a group: a section whose
// type has gain gets the dynamic gain times its weight, and the following sections of weight
// 0 follow the last weighted one; sections of types without gain never change.
//
// Initialize builds the cascade of a band shape (MFilterBankType); InitializeDifference
// builds the band's difference bank, whose output is what the band adds to the signal, for
// listening to a band and for feeding its level detector.
//
// Storage: a rebuild starts from no sections and reuses the section and weight storage, so
// building a bank with a section count it already had allocates nothing.
//
// Threads: none inside; the owner builds it under the equaliser's processing lock (set-up or
// audio thread) and runs it on the audio thread.
#include <cstdint>
#include <cstring>
#include <new>

#include "dsp/MFilter.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "kernel/MList.h"

struct MFilterBankType {
  enum Enum : int32_t {
    Peak = 0,
    PeakAnalog = 1,
    BandShelfHO = 2,       // a raised band between two higher-order shelves, order from the width
    BandShelfOrderHO = 3,  // the same with the band's order
    LowShelfHO = 4,        // higher-order shelves, order from the width
    HighShelfHO = 5,
    LowSlope = 6,  // shelves one octave apart
    HighSlope = 7,
    LowPassHO = 8,  // higher-order passes, order from the width
    HighPassHO = 9,
    BandPassHO = 10,
    LowShelf = 11,  // single sections
    HighShelf = 12,
    LowPass = 13,  // Butterworth groups of the band's order
    HighPass = 14,
    BandPass = 15,
    Notch = 16,
    AllPass = 17,
  };
  static constexpr int Count = 18;
  // [any-thread] Whether a band of this shape shows its width as a percentage rather than a
  // Q: the higher-order shapes whose order follows the width (2 to 5 and 8 to 10). A value
  // outside the shapes counts as a Q.
  static constexpr bool IsWidthPercentual(int shape) {
    return shape >= 0 && shape < Count && ((0x3f8c3u >> shape) & 1u) == 0;
  }
  // [any-thread] Whether a band of this shape carries gain (and so can be dynamic): every
  // shape but the passes, the notch and the all-pass (8 to 10, 13 to 17).
  static constexpr bool HasGain(int shape) {
    return shape >= 0 && shape < Count && ((0x3e700u >> shape) & 1u) == 0;
  }
};

// The storage of a bank's sections or weights: a list of its own, or room an owner lent
// from a region it keeps for many banks (MFilterBank::Lend), so that the room of sections
// no build makes is never written and stays out of the resident set. Entries are made in
// order (GetCount of them) and then reused; an entry past the lent room moves every entry
// into a list of its own (allocating, as a list of its own grows). Entries move between
// storages as bytes, as the lists move them.
template <class T, int kind, int flag>
class MFilterBankRoom {
 public:
  MFilterBankRoom() = default;
  MFilterBankRoom(const MFilterBankRoom&) = delete;
  MFilterBankRoom& operator=(const MFilterBankRoom&) = delete;
  ~MFilterBankRoom() {
    if (lent)
      for (int i = 0; i < lentMade; ++i) lent[i].~T();
  }

  int GetCount() const { return lent ? lentMade : own.GetCount(); }
  T& operator[](int index) { return lent ? lent[index] : own[index]; }
  const T& operator[](int index) const { return lent ? lent[index] : own[index]; }
  // Makes the next entry a copy of value.
  void Add(const T& value) {
    if (lent && lentMade >= lentRoom) TakeBack(lentMade + 1);
    if (!lent) {
      own.Add(value);
      return;
    }
    T* slot = new (static_cast<void*>(lent + lentMade)) T();
    *slot = value;
    ++lentMade;
  }
  // Room for n entries: lent room that holds them stays.
  void AllocateUp(int n) {
    if (lent && n > lentRoom) TakeBack(n);
    if (!lent) own.AllocateUp(n);
  }
  // Moves the entries into room (borrowed, size entries) and runs in it from now on; null,
  // or room that cannot hold them, moves them into a list of their own instead.
  void Lend(T* room, int size) {
    const int made = GetCount();
    if (!room || size < made) {
      if (lent) TakeBack(made);
      return;
    }
    if (room != lent) {
      if (made > 0) std::memcpy(static_cast<void*>(room), static_cast<const void*>(&(*this)[0]), sizeof(T) * made);
      own.Clear(1, 1);  // moved: no destruction, only the storage goes
    }
    lent = room;
    lentRoom = size;
    lentMade = made;
  }
  bool IsLent() const { return lent != nullptr; }

 private:
  void TakeBack(int room) {
    T* from = lent;
    const int made = lentMade;
    lent = nullptr;
    lentRoom = 0;
    lentMade = 0;
    own.Clear(0, 1);
    own.AllocateUp(room > made ? room : made);
    for (int i = 0; i < made; ++i) {
      own.Add(from[i]);
      from[i].~T();
    }
  }
  MListT<T, kind, flag, 0> own;
  T* lent = nullptr;  // borrowed: the owner's room, or null
  int32_t lentRoom = 0;
  int32_t lentMade = 0;
};

class MFilterBank {
 public:
  // The section states of one bank on one channel: in storage of their own (room for one
  // inside the object), or in room an owner lent from a region it keeps for many banks, so
  // that room no bank runs in is never written (and stays out of the resident set). The
  // states are the same either way; lent room the bank outgrows moves into own storage.
  class States {
   public:
    int GetCount() const { return lent ? lentCount : own.GetCount(); }
    MFilterState& operator[](int index) { return lent ? lent[index] : own[index]; }
    const MFilterState& operator[](int index) const { return lent ? lent[index] : own[index]; }
    // Grows to count states, the new ones zeroed; allocates only beyond the room.
    void GrowTo(int count);
    // [set-up] Room for `count` states: lent room that holds them stays.
    void Reserve(int count);
    // [set-up] Moves the states into `room` (borrowed, `size` states, at least the count)
    // and runs in it from now on; null gives them storage of their own again.
    void Lend(MFilterState* room, int size);
    // Whether the states run in lent room, or hold no storage beyond the object's own.
    bool IsLent() const { return lent != nullptr; }
    bool HoldsNoStorage() const { return !lent && own.GetCapacity() <= 1; }
    // For an enclosing list that moved this object as bytes.
    void RepointAfterMove() { own.RepointAfterMove(); }

   private:
    // Own storage for at least `room` states, with the lent ones copied in.
    void TakeBack(int room);
    MListT<MFilterState, MItemType::kValues, 1, 1> own;
    MFilterState* lent = nullptr;  // borrowed: the owner's room, or null
    int32_t lentRoom = 0;
    int32_t lentCount = 0;
  };
  // The memory of one bank on one channel: one section state per section and the section
  // count the states were last zeroed for.
  struct State {
    States states;
    int32_t prepared = 0;
    // [set-up] Room for `sections` states, so that running a bank of that many sections
    // allocates nothing.
    void Reserve(int sections) { states.Reserve(sections); }
    // For an enclosing list that moved this object as bytes.
    void RepointAfterMove() { states.RepointAfterMove(); }
  };

  MFilterBank() = default;
  // A copy takes the sections in use and their weights (see CopyFrom).
  MFilterBank(const MFilterBank& other) { CopyFrom(other); }
  MFilterBank& operator=(const MFilterBank& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  // [set-up or audio-thread under the owner's lock] Rebuilds the bank for one band shape.
  // gain in dB, frequency and sampleRate in Hz, q the band's quality, width the band's width
  // value (0 to 1) where the shape derives an order from it, order a cascade order (shapes 3
  // and 10) or a Butterworth table row rounded to the nearest integer (shapes 13, 14, 17).
  // Cascade orders are used within 0 to 10 and table rows within 0 to 9 (NaN as 0), so a
  // stored order never reaches past the table. A shape outside 0 to 17 leaves no sections.
  // Allocates only when the bank needs more sections than it ever held.
  void Initialize(MFilterBankType::Enum type, double gain, double frequency, double sampleRate, double q,
                  double width, double order);
  // [as Initialize] Rebuilds the bank as the difference bank of a band shape: what the band
  // adds to the signal, at the band's linear gain. complement swaps low-pass and high-pass
  // for the pass shapes (a low-pass band is heard through a high-pass).
  void InitializeDifference(MFilterBankType::Enum type, double gain, double frequency, double sampleRate,
                            double q, double width, double order, char complement);

  // Section builders; each appends (InitializeHarmonics replaces the sections).
  // One section with its weight.
  void InitializeResonant(MFilterType::Enum type, double gain, double frequency, double sampleRate, double q,
                          double weight);
  // A cascade of (possibly fractional) order: a fraction crossfades between two Butterworth
  // groups for types with gain. The order is used within 0 to 10.
  void InitializeFilters(MFilterType::Enum type, double gain, double frequency, double sampleRate, double order,
                         double weight);
  // One Butterworth group of table row `row` (used within 0 to 9): row + 1 sections sharing
  // gain and weight for types with gain, none otherwise.
  void InitializeFiltersNoGain(MFilterType::Enum type, double gain, double frequency, double sampleRate, int row,
                               double weight);
  // One Butterworth group of table row `row` (within 0 to 9) whose first section's Q
  // follows q (q = 1/√2 keeps the plain Butterworth value).
  void InitializeResonantWithOrder(MFilterType::Enum type, double gain, double frequency, double sampleRate,
                                   double q, int row, double weight);
  // Replaces the sections by `count` sections one octave apart from `frequency` up, Q 1/√2,
  // the first with `weight`; the series ends at the first section whose doubled frequency
  // reaches half the sample rate.
  void InitializeHarmonics(MFilterType::Enum type, double gain, double weight, double frequency, double sampleRate,
                           int count);

  // [any-thread] The bank's response at a frequency, in dB: 20 log10 of the product of the
  // sections' magnitudes at e^(jω). -inf where a section has a zero there, +inf or NaN where
  // a section's poles sit on the unit circle; never throws.
  double GetResponseDb(double frequency, double sampleRate) const;
  // The response at ω = 2π f / sampleRate, in dB.
  double GetResponseDbAtOmega(double omega) const;

  // [audio-thread, lock-free, under the owner's lock] Runs the cascade over one channel from
  // in to out (out may be in). A bank without sections leaves out untouched. With saturation
  // s >= 1e-8 every section feeds back a soft-saturated output (amount s in single
  // precision); the output itself stays linear. scratch is not used. The state grows to the
  // section count (allocating only beyond its room) and is zeroed when that count changed.
  template <typename T>
  void ProcessSamples(State& state, T* in, T* out, int count, T* scratch, double saturation);
  // [audio-thread, lock-free, under the owner's lock] The cascade without saturation over two
  // channels, their recursions side by side: the outputs and states of ProcessSamples on a and
  // then on b (saturation 0), bit for bit, the same growing and zeroing of the states. Each
  // channel's in may be its out. Sections below rowCount run with rows[i], the rows the
  // owner keeps for section i (MFilterPairKeptGroups).
  void ProcessSamplesPair(State& a, State& b, const float* inA, const float* inB, float* outA, float* outB, int count,
                          MFilterPairKeptGroups* rows = nullptr, int rowCount = 0);
  // [audio-thread, lock-free, under the owner's lock] Runs the cascade over `channels`
  // channels at once, states[k] for channel k, and moves its gain with control (count gains
  // in dB, one per sample, shared by the channels): a section whose type has gain is
  // redesigned at every sample for the gain control x its weight; a weight-0 section reuses
  // the gain of the last weighted section before it (flat when there is none). Sections
  // without gain run as fixed sections and never saturate. multipliers is scratch of count
  // values. When the bank has sections, in[k] is set to out[k] on return; every output is
  // limited to +-100000.
  template <typename T>
  void ProcessSamplesDynamic(State** states, T** in, T** out, int count, int channels, T* control, T* multipliers,
                             double saturation);

  // Sections in use (the first GetCount entries of filters and weights).
  int GetCount() const { return count; }
  MFilter& GetFilter(int index) { return filters[index]; }
  const MFilter& GetFilter(int index) const { return filters[index]; }
  double GetWeight(int index) const { return weights[index]; }

  // Sections in use become 0; the storage stays.
  void Reset() { count = 0; }
  // [set-up] Room for `sections` sections, so that building a bank of that many allocates
  // nothing. Only room: the sections themselves are made (written) by the builds that use
  // them.
  void Reserve(int sections);
  // [set-up, takes a lock] The most sections any band shape builds at this sample rate, as a
  // band bank or a difference bank, over the whole frequency range and the widths and orders
  // a band can hold: what a bank reserved for it never needs to grow beyond (38 at the
  // usual rates). Built once per rate (about 20 ms), then remembered for the last
  // kRememberedRates rates.
  static int MostSections(double sampleRate);
  static constexpr int kRememberedRates = 8;
  // [as Initialize] Takes the shape, the sections in use (design and coefficients, not the
  // fused sections) and their weights of another bank, reusing this bank's storage.
  void CopyFrom(const MFilterBank& other);
  // [set-up] Runs the bank's sections and weights in room an owner lent (borrowed, `size`
  // of each, kept alive until the bank goes or is lent other room), the sections made so
  // far moved there; null, or room smaller than the sections made, moves them into storage
  // of their own, as does a later build beyond the room.
  void Lend(MFilter* sectionRoom, MExtendedType<double>* weightRoom, int size) {
    filters.Lend(sectionRoom, size);
    weights.Lend(weightRoom, size);
  }

  MFilterBankType::Enum type = MFilterBankType::Peak;  // the shape built last
  // The sections in processing order; only the first `count` are in use, the others keep
  // their storage for the next rebuild.
  MFilterBankRoom<MFilter, MItemType::kObjects, 0> filters;
  // One weight per section in use (the list may be longer; only the first `count` count).
  MFilterBankRoom<MExtendedType<double>, MItemType::kValues, 1> weights;
  int32_t count = 0;

  // The last design of a gain section that ProcessSamplesDynamic formed for a block's last
  // multiplier, with what the design was formed from (the section's type, alpha and cos omega
  // and the multiplier's bits): a later block whose first multipliers have those bits, for a
  // section with that type, alpha and cos omega, takes these coefficients instead of designing
  // them again. Only a kept design of the same inputs is taken, so a rebuild or copy of the
  // sections needs no notice. Type -1 keeps nothing.
  struct KeptDesign {
    uint32_t multiplier = 0;
    int32_t type = -1;
    double alpha = 0, cosOmega = 0;
    double b0 = 0, fb1 = 0, b1 = 0, fb2 = 0, b2 = 0;
  };
  // Kept for the first sections only (the dynamic bands' banks hold one to a few gain sections).
  static constexpr int kKeptDesigns = 4;
  KeptDesign keptDesigns[kKeptDesigns];

 private:
  // The next section, with its weight: reuses a stored section or appends a zeroed one.
  MFilter& AppendSection(double weight);
  void BuildSlope(bool low, double frequency, double gain, double sampleRate);
  // Grows and, after a change of the section count, zeroes a state.
  void Prepare(State& state) const;
};
