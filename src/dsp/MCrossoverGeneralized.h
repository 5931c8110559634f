#pragma once
// MCrossoverGeneralized: the recursive multiband crossover. M bands split at M - 1 ascending
// frequencies with one of eight slopes; every crossover frequency owns a high-pass, a low-pass
// and an all-pass chain. The crossover holds coefficients only: each channel passes its own
// State (or StateOptimized) to every call, so one crossover serves all channels.
//
// Band paths (H, L, A: the chains of crossover k):
//   types 0, 1 (first order, bottom-up): band b = H(0) .. H(b-1), then L(b) below the top
//     band. H(k) = 1 - L(k), so the bands add up to the input exactly.
//   types 2 to 7 (top-down): band b = A(0) .. A(b-2), H(b-1) for b > 0, then L(b) .. L(M-2).
//     Types 3 to 7 run every H and L twice (Linkwitz-Riley), so the sum is the all-pass
//     cascade; type 2 negates the odd bands, because its first-order all-pass is -1 at DC.
//
// Threads: Initialize at set-up, never during a process call of the same crossover; the
// process calls of different channels (different states) may run one after the other.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "dsp/MFilter.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "kernel/MList.h"

// The slopes of MCrossoverGeneralized; Names are the texts of the slope parameter.
struct MCrossoverGeneralizedType {
  enum Enum : int32_t {
    Slope6A = 0,  // "6dB/oct A": bilinear first-order pair
    Slope6B = 1,  // "6dB/oct B": first-order pair with a fixed zero
    Slope12 = 2,
    Slope24 = 3,
    Slope48 = 4,
    Slope72 = 5,
    Slope96 = 6,
    Slope120 = 7,
  };
  static constexpr int Count = 8;
  static const char* const Names[Count];
};

class MCrossoverGeneralized {
 public:
  using Chain = MMultiFilter<5>;

  // The filter memory of one channel: four chain states per crossover and band (high pass,
  // all-pass, first and second pass of the doubled chains), so no two uses of a chain share
  // memory. A change of band count zeroes everything on the next process call.
  class State {
   public:
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    virtual ~State();

    // [audio-thread] Sizes the list to 4 M^2 zeroed chain states when M changed; the same
    // count does nothing. Allocates only when M^2 exceeds 36.
    void SetBandCount(int bandCount);
    // [audio-thread, lock-free] Zeroes every chain state (a transport jump).
    void Reset();

    // The chain state for use `use` (0 to 3) of crossover k in band b's path.
    Chain::State& Get(int use, int band, int k) { return m_States[(use * m_BandCount + band) * m_BandCount + k]; }
    // The same chain state by its place in the list, (use M + b) M + k.
    Chain::State& At(int place) { return m_States[place]; }

   private:
    MListT<Chain::State, MItemType::kObjects, 0, 144> m_States;
    int32_t m_BandCount = 0;
  };

  // A State with the scratch that carries the shared part of the band paths from one band's
  // call to the next within a block.
  template <typename T>
  class StateOptimized;

  MCrossoverGeneralized() = default;
  MCrossoverGeneralized(const MCrossoverGeneralized&) = delete;
  MCrossoverGeneralized& operator=(const MCrossoverGeneralized&) = delete;
  ~MCrossoverGeneralized();

  // [set-up] Makes the filter chains of bandCount - 1 crossovers and room for the band
  // paths' section lists, so that Initialize for up to bandCount bands allocates nothing.
  void Reserve(int bandCount);
  // [set-up, or audio-thread within Reserve] Designs M - 1 crossovers at frequencies[0 ..
  // M-2] (ascending, Hz). A band count below 1 is taken as 1 (no crossover). Coefficients
  // change; the channel states keep running. Chains made for more bands stay. The section
  // list of every band path and the pair kernel rows of every section in use
  // (MFilterPairLookAheadGroupsMake) are made here, once, for the process calls. Throws
  // std::bad_alloc when the chains or the lists cannot be made.
  void Initialize(int bandCount, const double* frequencies, double sampleRate, MCrossoverGeneralizedType::Enum type);

  // [audio-thread, lock-free] One band of a block: bands 0, 1 .. M-1 in this order, each with
  // the same input and count. input must not be the output of an earlier band of the block.
  // The scratch grows (allocates) when count exceeds every earlier block.
  template <typename T>
  void ProcessOptimized(StateOptimized<T>& state, int band, T* input, T* output, int count);
  // [audio-thread, lock-free] ProcessOptimized of two channels in one call (a pair of filter
  // kernel calls that run the channels side by side): the outputs and states of
  // ProcessOptimized(a, band, inputA, outputA, count) and then of b, the same filters but not
  // always the same bits: where the processor offers AVX-512 each section's recursion runs
  // over groups of eight samples (MFilterMultiProcessSamples_PointersPairGroupsLookAhead),
  // whose double-precision rounding may move a float output by a step or two; bit for bit
  // elsewhere and in a block where a section's output reaches its limit or is NaN. a and b
  // are different states.
  template <typename T>
  void ProcessOptimizedPair(StateOptimized<T>& a, StateOptimized<T>& b, int band, T* inputA, T* inputB, T* outputA,
                            T* outputB, int count);
  // [audio-thread, lock-free] One band on its own, with all-pass compensation; input may be
  // output. A band outside 0 .. M-1 writes silence.
  template <typename T>
  void Process(State& state, int band, T* input, T* output, int count);
  // [audio-thread, lock-free] As Process without the all-passes (the band's magnitude only).
  template <typename T>
  void ProcessNoAP(State& state, int band, T* input, T* output, int count);

  // [audio-thread, lock-free] The signal of a bypassed owner: the all-pass cascade of every
  // crossover point, lowest first, so the bypassed signal keeps the phase the summed bands
  // would have. The first-order slopes (whose bands add up exactly) only copy. input may be
  // output; channel only names the caller's channel (state is that channel's). Uses the
  // state's slots that ProcessOptimized leaves free, so both may share one state.
  template <typename T>
  void ProcessBypassed(State& state, int channel, T* input, T* output, int count);

  int GetBandCount() const { return m_BandCount; }
  MCrossoverGeneralizedType::Enum GetType() const { return m_Type; }

 private:
  struct Path;
  struct PairPath;
  // Calls add(chain, use, band, k) for every chain of band's path in order, with the state
  // slot State::Get(use, band, k) it runs with.
  template <typename Add>
  void VisitPath(int band, bool allPasses, Add&& add);
  void CollectPath(State& state, int band, bool allPasses, Path& path);
  void RunPath(Path& path, const float* input, float* output, int count);
  // Fills m_Plan and m_PlanStart for the band count and type (Initialize).
  void PlanPaths();

  // One section of a band path without its all-passes, in order: the filter, its pair
  // kernel rows and its state's place in a State (the chain state's place for State::At and
  // the section within it).
  struct PlannedSection {
    MFilter* filter;
    const MFilterPairLookAheadGroups* groups;
    int32_t chain;
    int32_t section;
  };
  // Band b's sections are m_Plan[m_PlanStart[b]] up to m_PlanStart[b + 1] (the slopes of
  // order two and more; the first-order paths run their one or two chains directly). Empty
  // before the first Initialize.
  std::vector<PlannedSection> m_Plan;
  std::vector<int32_t> m_PlanStart;
  // Band b's planned sections and their count (none without a plan for the band).
  const PlannedSection* PlannedPath(int band) const {
    return band + 1 < static_cast<int>(m_PlanStart.size()) ? m_Plan.data() + m_PlanStart[static_cast<size_t>(band)] : nullptr;
  }
  int PlannedCount(int band) const {
    const size_t b = static_cast<size_t>(band);
    return band + 1 < static_cast<int>(m_PlanStart.size()) ? m_PlanStart[b + 1] - m_PlanStart[b] : 0;
  }

  // The pair kernel rows of every section of the chains in use, made with their design:
  // chain kind (0 high pass, 1 low pass, 2 all-pass) and crossover k, each Chain's capacity
  // of sections (GroupsOf).
  std::vector<MFilterPairLookAheadGroups> m_Groups;
  static constexpr int kChainSections = static_cast<int>(std::extent_v<decltype(Chain::m_Filters)>);
  const MFilterPairLookAheadGroups* GroupsOf(int kind, int k) const {
    const size_t crossovers = static_cast<size_t>(m_BandCount - 1);
    return m_Groups.data() + (static_cast<size_t>(kind) * crossovers + static_cast<size_t>(k)) * kChainSections;
  }

  int32_t m_BandCount = 1;
  MList<Chain> m_HighPasses;  // owned, one per crossover
  MList<Chain> m_LowPasses;
  MList<Chain> m_AllPasses;
  MCrossoverGeneralizedType::Enum m_Type = MCrossoverGeneralizedType::Slope6A;
};

template <>
class MCrossoverGeneralized::StateOptimized<float> : public MCrossoverGeneralized::State {
 public:
  // [set-up] Room for blocks of up to count samples, so that GetScratch allocates nothing.
  void ReserveScratch(int count);
  // [audio-thread] Room for count samples; grows only (allocates beyond the reservation).
  float* GetScratch(int count);

 private:
  MStaticList<float> m_Scratch;
};
