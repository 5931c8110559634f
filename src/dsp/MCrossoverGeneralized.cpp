/*
 * Designs the filter chains that split a signal into bands and runs them over blocks of samples. A
 * design fills the chains, then the pair kernel's rows, then one flat section list per band path,
 * which points into both and so comes last. The process calls collect filter and state pointers in
 * a Path or PairPath, which feeds them to the filter kernels in pieces. Coefficients belong to the
 * crossover and filter memory to the caller's state, which is resized as soon as the band counts
 * differ. The optimised calls also keep a shared partial result in the state's scratch, so their
 * bands must run upwards from 0.
 */
#include "dsp/MCrossoverGeneralized.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"

// The order must follow the enum values, which are the indices of this table.
const char* const MCrossoverGeneralizedType::Names[MCrossoverGeneralizedType::Count] = {
    "6dB/oct A", "6dB/oct B", "12dB/oct", "24dB/oct", "48dB/oct", "72dB/oct", "96dB/oct", "120dB/oct"};

// ---- States --------------------------------------------------------------------------------

MCrossoverGeneralized::State::~State() {
  Reset();
  m_States.Clear();
}

// An unchanged count returns early and keeps the filter memory, so the process calls can call this
// on every block without interrupting the filters.
void MCrossoverGeneralized::State::SetBandCount(int bandCount) {
  if (bandCount == m_BandCount) return;
  // Four uses times M bands times M crossover columns: M = 3 gives 36 states, and M = 6 gives 144,
  // the list's built-in capacity. Crossovers end at M - 2, so the last column of each row stays
  // unused.
  const int n = 4 * bandCount * bandCount;
  m_States.Clear(0, 0);
  m_States.AllocateUp(n);
  m_States.AddMultiple(n, Chain::State{});
  m_BandCount = bandCount;
  Reset();
}

void MCrossoverGeneralized::State::Reset() {
  if (m_States.GetCount() > 0) std::memset(static_cast<void*>(m_States.GetData()), 0, sizeof(Chain::State) * m_States.GetCount());
}

void MCrossoverGeneralized::StateOptimized<float>::ReserveScratch(int count) { GetScratch(count); }

// Later bands of a block ask for the same count as band 0, so any growth falls on the first band
// and cannot disturb the partial result in the middle of a block.
float* MCrossoverGeneralized::StateOptimized<float>::GetScratch(int count) {
  if (m_Scratch.GetCount() < count) {
    m_Scratch.AllocateUp(count);
    m_Scratch.AddMultiple(count - m_Scratch.GetCount(), 0.0f);
  }
  return m_Scratch.GetData();
}

// ---- Design --------------------------------------------------------------------------------

MCrossoverGeneralized::~MCrossoverGeneralized() = default;

namespace {

// At least n chains; chains beyond the crossovers in use stay for a later band count.
void ResizeChains(MList<MMultiFilter<5>>& chains, int n) {
  // Each chain is a separate allocation, so growing the list leaves the filters that m_Plan points
  // to where they are.
  chains.AllocateUp(n);
  while (chains.GetCount() < n) chains.Add(new MMultiFilter<5>());
}

}  // namespace

// Changes capacity only, not the current band count or type. Growing m_Groups can move the rows
// that planned sections point to, so an Initialize has to come between this and the next process
// call.
void MCrossoverGeneralized::Reserve(int bandCount) {
  const int crossovers = std::max(bandCount - 1, 0);
  ResizeChains(m_HighPasses, crossovers);
  ResizeChains(m_LowPasses, crossovers);
  ResizeChains(m_AllPasses, crossovers);
  // Band b's path holds at most two chains of each of its crossovers: H(b-1) and L(b) ..
  // L(M-2), each twice, of up to Chain's capacity in sections.
  const size_t bands = static_cast<size_t>(std::max(bandCount, 1));
  // An upper bound: 4 bands have 3 crossovers, so 4 * 2 * 3 * 5 = 120 sections, though no band
  // really passes every crossover twice through both kinds of chain.
  m_Plan.reserve(bands * 2 * static_cast<size_t>(crossovers) * std::extent_v<decltype(Chain::m_Filters)>);
  m_PlanStart.reserve(bands + 1);
  m_Groups.reserve(3 * static_cast<size_t>(crossovers) * kChainSections);
}

void MCrossoverGeneralized::Initialize(int bandCount, const double* frequencies, double sampleRate,
                                       MCrossoverGeneralizedType::Enum type) {
  if (bandCount < 1) bandCount = 1;
  m_Type = type;
  // Set before the rows and the plan are made, because GroupsOf and PlanPaths derive their indices
  // from it.
  m_BandCount = bandCount;
  const int crossovers = bandCount - 1;
  ResizeChains(m_HighPasses, crossovers);
  ResizeChains(m_LowPasses, crossovers);
  ResizeChains(m_AllPasses, crossovers);
  for (int k = 0; k < crossovers; ++k) {
    Chain& high = *m_HighPasses[k];
    Chain& low = *m_LowPasses[k];
    Chain& all = *m_AllPasses[k];
    const double f = frequencies[k];
    if (type == MCrossoverGeneralizedType::Slope6A || type == MCrossoverGeneralizedType::Slope6B) {
      const bool bilinear = type == MCrossoverGeneralizedType::Slope6A;
      high.m_Filters[0].Initialize(bilinear ? MFilterType::HighPass6Bilinear : MFilterType::HighPass6Zero, 0, f,
                                   sampleRate, 0.5);
      low.m_Filters[0].Initialize(bilinear ? MFilterType::LowPass6Bilinear : MFilterType::LowPass6Zero, 0, f,
                                  sampleRate, 0.5);
      high.m_Count = low.m_Count = 1;
      // An empty chain: no rows are made for it below, and the first-order paths do not visit it.
      all.m_Count = 0;
    } else if (type == MCrossoverGeneralizedType::Slope12) {
      // With Q 0.5 each section is a first-order filter squared, so low pass minus high pass is,
      // up to sign, a first-order all-pass. That is why a single AllPass6 section matches the
      // pair.
      high.m_Filters[0].Initialize(MFilterType::HighPass, 0, f, sampleRate, 0.5);
      low.m_Filters[0].Initialize(MFilterType::LowPass, 0, f, sampleRate, 0.5);
      all.m_Filters[0].Initialize(MFilterType::AllPass6, 0, f, sampleRate, 0.5);
      high.m_Count = low.m_Count = all.m_Count = 1;
    } else {
      // The table starts at Slope24, whose value is 3, so Slope48 (4) reads record 1. A record's
      // count must not exceed the five sections of a Chain.
      const MHigherOrderFilterDefinition& record = MHigherOrderFilterDefinitions[type - 3];
      for (int j = 0; j < record.count; ++j) {
        high.m_Filters[j].Initialize(MFilterType::HighPass, 0, f, sampleRate, record.q[j]);
        low.m_Filters[j].Initialize(MFilterType::LowPass, 0, f, sampleRate, record.q[j]);
        all.m_Filters[j].Initialize(MFilterType::AllPass, 0, f, sampleRate, record.q[j]);
      }
      high.m_Count = low.m_Count = all.m_Count = record.count;
    }
  }
  // Rows are ordered by kind, then crossover, then section, the layout GroupsOf expects. With 3
  // crossovers, the low pass (kind 1) of crossover 2 starts at (1 * 3 + 2) * 5 = 25.
  m_Groups.resize(3 * static_cast<size_t>(crossovers) * kChainSections);
  for (int k = 0; k < crossovers; ++k) {
    const Chain* chains[3] = {m_HighPasses[k], m_LowPasses[k], m_AllPasses[k]};
    for (int kind = 0; kind < 3; ++kind) {
      MFilterPairLookAheadGroups* rows =
          m_Groups.data() + (static_cast<size_t>(kind) * crossovers + k) * kChainSections;
      // Rows are derived from finished coefficients, so this follows the design loop. Rows beyond
      // m_Count are not refreshed, and no path refers to them.
      for (int j = 0; j < chains[kind]->m_Count; ++j)
        MFilterPairLookAheadGroupsMake(chains[kind]->m_Filters[j], rows[j]);
    }
  }
  // Must follow the resize of m_Groups, since the plan stores pointers into it.
  PlanPaths();
}

// ---- Processing ----------------------------------------------------------------------------

// The sections of one band path in order, run through the chain kernel. Long paths run in
// pieces of kCapacity sections (the first piece from the input, the others in place), so
// the pointer arrays stay on the stack whatever the band count.
struct MCrossoverGeneralized::Path {
  static constexpr int kCapacity = 64;
  MFilter* filters[kCapacity];
  MFilterState* states[kCapacity];
  int count = 0;
  const float* input = nullptr;
  float* output = nullptr;
  int samples = 0;
  // Once a piece has run, the signal so far is in output, and the next piece must read it from
  // there.
  bool started = false;

  // A path of 190 sections runs as 64, 64 and 62. An empty path that has not started still makes
  // one kernel call with no sections, as happens with a single band; an empty flush after a piece
  // does nothing.
  void Flush() {
    if (count == 0 && started) return;
    MFilterMultiProcessSamples_PointersPtr(filters, states, count, started ? output : input, output, samples, 1);
    started = true;
    count = 0;
  }
  // Empty again for the next run (the pointer arrays are not cleared: only count of them
  // is read).
  void Restart() {
    count = 0;
    started = false;
  }
  // Flushes only when a further section finds the arrays full, so the last piece, even one of
  // exactly 64, waits for the caller's Flush. A flush in here uses input, output and samples,
  // which must be set first if the path may exceed 64 sections.
  void Add(Chain& chain, Chain::State& state) {
    for (int j = 0; j < chain.m_Count; ++j) {
      if (count == kCapacity) Flush();
      filters[count] = &chain.m_Filters[j];
      states[count] = &state.states[j];
      ++count;
    }
  }
  // The sections of a planned path with their states in state.
  void Add(const PlannedSection* sections, int n, State& state) {
    for (int i = 0; i < n; ++i) {
      if (count == kCapacity) Flush();
      filters[count] = sections[i].filter;
      // The stored place was computed with the crossover's band count, so the state must already
      // be sized to the same count.
      states[count] = &state.At(sections[i].chain).states[sections[i].section];
      ++count;
    }
  }
};

// The sections of one band path of two channels, run through the pair chain kernel; as
// Path, with each channel's own states. A chain whose first section would fuse runs each
// channel through the single-channel kernel, as Path does.
struct MCrossoverGeneralized::PairPath {
  static constexpr int kCapacity = 64;
  MFilter* filters[kCapacity];
  const MFilterPairLookAheadGroups* groups[kCapacity];
  MFilterState* statesA[kCapacity];
  MFilterState* statesB[kCapacity];
  int count = 0;
  const float* inputA = nullptr;
  const float* inputB = nullptr;
  float* outputA = nullptr;
  float* outputB = nullptr;
  int samples = 0;
  bool started = false;

  void Flush() {
    if (count == 0 && started) return;
    const float* a = started ? outputA : inputA;
    const float* b = started ? outputB : inputB;
    // Only the first section of the piece decides for the whole piece. The count test comes first
    // because filters[0] is not set in an empty path.
    if (count > 0 && filters[0]->order4Allowed) {
      MFilterMultiProcessSamples_PointersPtr(filters, statesA, count, a, outputA, samples, 1);
      MFilterMultiProcessSamples_PointersPtr(filters, statesB, count, b, outputB, samples, 1);
    } else {
      MFilterMultiProcessSamples_PointersPairGroupsLookAheadPtr(filters, groups, statesA, statesB, count, a, b,
                                                                outputA, outputB, samples);
    }
    started = true;
    count = 0;
  }
  // The chain's sections with rows[j] as section j's rows.
  void Add(Chain& chain, const MFilterPairLookAheadGroups* rows, Chain::State& a, Chain::State& b) {
    for (int j = 0; j < chain.m_Count; ++j) {
      if (count == kCapacity) Flush();
      filters[count] = &chain.m_Filters[j];
      groups[count] = rows + j;
      statesA[count] = &a.states[j];
      statesB[count] = &b.states[j];
      ++count;
    }
  }
  // One planned place serves both channels, which works because both states are sized to the same
  // band count.
  void Add(const PlannedSection* sections, int n, State& a, State& b) {
    for (int i = 0; i < n; ++i) {
      if (count == kCapacity) Flush();
      const PlannedSection& section = sections[i];
      filters[count] = section.filter;
      groups[count] = section.groups;
      statesA[count] = &a.At(section.chain).states[section.section];
      statesB[count] = &b.At(section.chain).states[section.section];
      ++count;
    }
  }
  // Empty again for the next run (the pointer arrays are not cleared: only count of them
  // is read).
  void Restart() {
    count = 0;
    started = false;
  }
  // The buffers are set only here, after the sections were added, so this suits paths that cannot
  // fill the arrays: its callers add one chain of at most five sections.
  void Run(const float* a, const float* b, float* toA, float* toB, int n) {
    inputA = a;
    inputB = b;
    outputA = toA;
    outputB = toB;
    samples = n;
    Flush();
  }
};

namespace {

bool IsFirstOrder(MCrossoverGeneralizedType::Enum type) {
  return type == MCrossoverGeneralizedType::Slope6A || type == MCrossoverGeneralizedType::Slope6B;
}

}  // namespace

// The one definition of chain order and state slots, used by both the plan and CollectPath. With 4
// bands at Slope24, band 1 visits H(0) in slots 0 and 3, then L(1) and L(2), each in slots 2 and
// 3. Band 3 visits A(0), A(1) and H(2) twice.
template <typename Add>
void MCrossoverGeneralized::VisitPath(int band, bool allPasses, Add&& add) {
  const int top = m_BandCount - 1;
  if (IsFirstOrder(m_Type)) {
    for (int k = 0; k < band; ++k) add(*m_HighPasses[k], 0, band, k);
    if (band < top) add(*m_LowPasses[band], 2, band, band);
    return;
  }
  const bool twice = m_Type != MCrossoverGeneralizedType::Slope12;
  if (allPasses) {
    // Band b skips the filters of crossovers 0 to b - 2, so their all-passes give it the phase
    // shift the lower bands pick up there. Bands 0 and 1 have none.
    for (int k = 0; k <= band - 2; ++k) add(*m_AllPasses[k], 1, band, k);
  }
  if (band > 0) {
    // The second pass of H(b-1) uses slot 3 at k = b-1, which no low pass of this band uses.
    add(*m_HighPasses[band - 1], 0, band, band - 1);
    if (twice) add(*m_HighPasses[band - 1], 3, band, band - 1);
  }
  for (int k = band; k < top; ++k) {
    add(*m_LowPasses[k], 2, band, k);
    if (twice) add(*m_LowPasses[k], 3, band, k);
  }
}

// At Slope12 with 3 bands the paths are L(0) L(1), H(0) L(1) and H(1), one section each, so
// m_PlanStart becomes 0, 2, 4, 5.
void MCrossoverGeneralized::PlanPaths() {
  m_Plan.clear();
  m_PlanStart.clear();
  if (IsFirstOrder(m_Type)) return;
  const int M = m_BandCount;
  for (int band = 0; band < M; ++band) {
    m_PlanStart.push_back(static_cast<int32_t>(m_Plan.size()));
    VisitPath(band, false, [&](Chain& chain, int use, int b, int k) {
      // The kind is found from the chain's address because the slot is ambiguous: slot 3 serves
      // the second pass of both high and low passes.
      const int kind = &chain == m_HighPasses[k] ? 0 : &chain == m_LowPasses[k] ? 1 : 2;
      const MFilterPairLookAheadGroups* rows = GroupsOf(kind, k);
      // The place uses the same formula as State::Get: slot 3, band 1, crossover 2 with M = 4
      // gives (3 * 4 + 1) * 4 + 2 = 54.
      for (int j = 0; j < chain.m_Count; ++j)
        m_Plan.push_back({&chain.m_Filters[j], rows + j, (use * M + b) * M + k, j});
    });
  }
  // The closing entry gives the top band an end too, so its count is a plain difference like the
  // others.
  m_PlanStart.push_back(static_cast<int32_t>(m_Plan.size()));
}

// Can already run full pieces while collecting, so the path's buffers must be set before this
// call.
void MCrossoverGeneralized::CollectPath(State& state, int band, bool allPasses, Path& path) {
  VisitPath(band, allPasses, [&](Chain& chain, int use, int b, int k) { path.Add(chain, state.Get(use, b, k)); });
}

// Sets the buffers after the sections were added, so it is only for paths short enough not to
// flush in Add.
void MCrossoverGeneralized::RunPath(Path& path, const float* input, float* output, int count) {
  path.input = input;
  path.output = output;
  path.samples = count;
  path.Flush();
}

// Runs the band's whole path from the input with memory of its own, so bands may be processed in
// any order or left out.
template <>
void MCrossoverGeneralized::Process<float>(State& state, int band, float* input, float* output, int count) {
  if (count <= 0) return;
  state.SetBandCount(m_BandCount);
  if (band < 0 || band >= m_BandCount) {
    std::memset(output, 0, sizeof(float) * count);
    return;
  }
  Path path;
  path.input = input;
  path.output = output;
  path.samples = count;
  CollectPath(state, band, true, path);
  path.Flush();
  if (m_Type == MCrossoverGeneralizedType::Slope12 && (band & 1)) MArray_NegI_FloatPtr(output, count);
}

// Uses the same high-pass and low-pass slots as Process, so running both on one state for the same
// band would advance that memory twice per block.
template <>
void MCrossoverGeneralized::ProcessNoAP<float>(State& state, int band, float* input, float* output, int count) {
  if (IsFirstOrder(m_Type)) {
    Process<float>(state, band, input, output, count);
    return;
  }
  if (count <= 0) return;
  state.SetBandCount(m_BandCount);
  if (band < 0 || band >= m_BandCount) {
    std::memset(output, 0, sizeof(float) * count);
    return;
  }
  Path path;
  path.input = input;
  path.output = output;
  path.samples = count;
  CollectPath(state, band, false, path);
  path.Flush();
  if (m_Type == MCrossoverGeneralizedType::Slope12 && (band & 1)) MArray_NegI_FloatPtr(output, count);
}

// Avoids repeating the common start of the paths: with 5 bands, separate calls run 1 + 2 + 3 = 6
// all-pass chains for bands 2 to 4, while this runs 3. Skipping a band would leave its step out of
// the scratch for all later bands.
template <>
void MCrossoverGeneralized::ProcessOptimized<float>(StateOptimized<float>& state, int band, float* input,
                                                    float* output, int count) {
  if (count <= 0) return;
  state.SetBandCount(m_BandCount);
  if (band < 0 || band >= m_BandCount) {
    std::memset(output, 0, sizeof(float) * count);
    return;
  }
  float* scratch = state.GetScratch(count);
  const int top = m_BandCount - 1;
  Path path;
  if (IsFirstOrder(m_Type)) {
    // The scratch holds H(0) .. H(b-1) of the input after band b's call.
    const float* source = input;
    if (band >= 1) {
      path.Add(*m_HighPasses[band - 1], state.Get(0, band, band - 1));
      // Each band adds one high pass: at band 3 the scratch already holds H(0) H(1) of the input,
      // and only H(2) runs. Band 1 starts from the input and so overwrites what the previous block
      // left.
      RunPath(path, band == 1 ? input : scratch, scratch, count);
      source = scratch;
    }
    if (band < top) {
      // Without this, Flush would treat the path as started and read output instead of source.
      path.Restart();
      path.Add(*m_LowPasses[band], state.Get(2, band, band));
      RunPath(path, source, output, count);
    } else if (source != output) {
      std::memmove(output, source, sizeof(float) * count);
    }
    return;
  }
  // The scratch holds A(0) .. A(b-2) of the input from band 2 on.
  const float* source = input;
  // Band 2 is the last to read the input; later bands continue from the scratch.
  if (band >= 2) {
    // The cascade is common to all bands, so its memory sits in band 0's row instead of the
    // current band's.
    path.Add(*m_AllPasses[band - 2], state.Get(1, 0, band - 2));
    RunPath(path, band == 2 ? input : scratch, scratch, count);
    source = scratch;
    path.Restart();
  }
  // Set before Add, because a planned path of more than 64 sections flushes while it is being
  // added.
  path.input = source;
  path.output = output;
  path.samples = count;
  path.Add(PlannedPath(band), PlannedCount(band), state);
  path.Flush();
  if (m_Type == MCrossoverGeneralizedType::Slope12 && (band & 1)) MArray_NegI_FloatPtr(output, count);
}

// Each state brings its own scratch, so the two channels' partial results stay apart. The band
// order rule of the single-channel call holds for both together.
template <>
void MCrossoverGeneralized::ProcessOptimizedPair<float>(StateOptimized<float>& a, StateOptimized<float>& b, int band,
                                                        float* inputA, float* inputB, float* outputA, float* outputB,
                                                        int count) {
  if (count <= 0) return;
  a.SetBandCount(m_BandCount);
  b.SetBandCount(m_BandCount);
  if (band < 0 || band >= m_BandCount) {
    std::memset(outputA, 0, sizeof(float) * count);
    std::memset(outputB, 0, sizeof(float) * count);
    return;
  }
  // The steps of ProcessOptimized, each over both channels.
  float* scratchA = a.GetScratch(count);
  float* scratchB = b.GetScratch(count);
  const int top = m_BandCount - 1;
  PairPath path;
  if (IsFirstOrder(m_Type)) {
    const float* sourceA = inputA;
    const float* sourceB = inputB;
    if (band >= 1) {
      path.Add(*m_HighPasses[band - 1], GroupsOf(0, band - 1), a.Get(0, band, band - 1), b.Get(0, band, band - 1));
      path.Run(band == 1 ? inputA : scratchA, band == 1 ? inputB : scratchB, scratchA, scratchB, count);
      sourceA = scratchA;
      sourceB = scratchB;
    }
    if (band < top) {
      path.Restart();
      path.Add(*m_LowPasses[band], GroupsOf(1, band), a.Get(2, band, band), b.Get(2, band, band));
      path.Run(sourceA, sourceB, outputA, outputB, count);
    } else {
      // Tested per channel, since one may run in place while the other does not.
      if (sourceA != outputA) std::memmove(outputA, sourceA, sizeof(float) * count);
      if (sourceB != outputB) std::memmove(outputB, sourceB, sizeof(float) * count);
    }
    return;
  }
  const float* sourceA = inputA;
  const float* sourceB = inputB;
  if (band >= 2) {
    path.Add(*m_AllPasses[band - 2], GroupsOf(2, band - 2), a.Get(1, 0, band - 2), b.Get(1, 0, band - 2));
    path.Run(band == 2 ? inputA : scratchA, band == 2 ? inputB : scratchB, scratchA, scratchB, count);
    sourceA = scratchA;
    sourceB = scratchB;
    path.Restart();
  }
  // As in the single-channel call, the buffers must be known before Add, which may flush.
  path.inputA = sourceA;
  path.inputB = sourceB;
  path.outputA = outputA;
  path.outputB = outputB;
  path.samples = count;
  path.Add(PlannedPath(band), PlannedCount(band), a, b);
  path.Flush();
  if (m_Type == MCrossoverGeneralizedType::Slope12 && (band & 1)) {
    MArray_NegI_FloatPtr(outputA, count);
    MArray_NegI_FloatPtr(outputB, count);
  }
}

template <>
void MCrossoverGeneralized::ProcessBypassed<float>(State& state, int, float* input, float* output, int count) {
  if (count <= 0) return;
  // With fewer than two bands there is no crossover to compensate. This return also guarantees
  // that band 1's row of states, used below, exists.
  if (IsFirstOrder(m_Type) || m_BandCount < 2) {
    if (input != output) std::memmove(output, input, sizeof(float) * count);
    return;
  }
  state.SetBandCount(m_BandCount);
  // Slot 1 of band 1 holds no all-pass of the optimised band paths (they use band 0's).
  Path path;
  path.input = input;
  path.output = output;
  path.samples = count;
  // Runs all M - 1 all-passes, one more than the band paths' shared cascade, because the summed
  // bands carry the phase of the last crossover too.
  for (int k = 0; k < m_BandCount - 1; ++k) path.Add(*m_AllPasses[k], state.Get(1, 1, k));
  path.Flush();
}
