/*
 * Feeds audio through optional decimation and a chain of half-rate stages, transforms each full
 * buffer and accumulates its magnitudes until a reader asks for a display curve. ProcessSamples
 * fills stage 0; ProcessBuffer passes new samples to the next stage before analysing its own, then
 * feeds that stage's accumulators. GetResults reads them back, undoes the logarithm, maps bins to
 * display points and blends the stages. Initialize has to run before InitializeState, whose
 * buffers and block counts follow from the FFT size and analysis rate. The work and scratch
 * buffers belong to the analyser, so the states fed through it share them.
 */
#include "dsp/MSpectralAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/MInterpolation.h"
#include "dsp/MSmoothingGauss.h"
#include "dsp/MTemp.h"
#include "dsp/kernels/MFilterKernels.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MKeywordResolver.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/ipp/ipps.h"

using Analyzer = MSpectralAnalyzerT<float, 1024>;
using Kind = MSpectralAnalyzerBlockProcessorType;

namespace {
// The -400 a held maximum starts from: below every logarithm of a magnitude.
constexpr float kMaximumStart = -400.0f;
// ln(1e-4): running-average blocks whose peak stays below this are silence.
constexpr float kSilenceLevel = -9.210340372f;
// Every stage above 0 is raised by this many nepers per stage index when joined.
constexpr float kStageRaise = 0.31622776f;
// Input samples low-passed and decimated at a time (rounded down to whole steps).
constexpr int kDecimationChunk = 4096;

// A list that already has the right length is left alone, contents included, so repeated calls on
// the audio path do not reallocate. After a change of length every value is zero.
void Resize(MStaticList<float>& list, int count) {
  if (list.GetCount() == count) return;
  list.Clear(0, 0);
  list.AddMultiple(count, 0.0f);
}

// Yields four Q values, one for each second-order section of the cascades set up in Initialize.
const double* ButterworthEighthOrderQ() { return MHigherOrderFilterDefinitions[3].q; }

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// Needs at least one value; callers check for empty spectra first.
float Largest(const float* values, int count) {
  float largest;
  vDSP_maxv(values, 1, &largest, static_cast<vDSP_Length>(count));
  return largest;
}
}  // namespace

// ---- MFFTState ---------------------------------------------------------------------------

template <>
void MFFTState<1024, float, -200>::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    unsigned char bytes[1024 * 4];
    for (int i = 0; i < 1024; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &m_Values[i], 4);
      // The bytes are taken by shifting, so the stored order is little-endian whatever the host's
      // own order is.
      for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    item.SetValue(bytes, sizeof(bytes), 0);
    return;
  }
  if (item.m_Value.GetType() != MVariant::kBuffer || !item.m_Value.GetBufferObject()) return;
  const MBuffer& buffer = *item.m_Value.GetBufferObject();
  const long long size = buffer.GetSize();
  if (size < 4 || !buffer.GetData()) return;
  // One to three trailing bytes are dropped: 4098 bytes still give 1024 values and take the direct
  // copy below.
  const long long count = size / 4;
  // A stored curve longer than 16 Mi values is no spectrum; read only its first part.
  const int used = static_cast<int>(std::min<long long>(count, 1 << 24));
  std::vector<float> values(static_cast<size_t>(std::max(used, 1024)));
  const unsigned char* data = buffer.GetData();
  for (int i = 0; i < used; ++i) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= uint32_t(data[4 * i + b]) << (8 * b);
    std::memcpy(&values[static_cast<size_t>(i)], &bits, 4);
  }
  if (used == 1024) {
    std::memcpy(m_Values, values.data(), sizeof(m_Values));
    return;
  }
  MInterpolation::ResizeBufferOutPlace(values.data(), used, m_Values, 1024);
}

// ---- Channel modes -----------------------------------------------------------------------

const char* const MSpectralAnalyzerChannelMode::Names[Count] = {"Left", "Right", "Mix", "Left and right"};

// Returns the index into Names, which equals the enum value, so the order of Names must follow the
// enum.
int MSpectralAnalyzerChannelMode::ParseString(const MStringT<60>& text) {
  for (int i = 0; i < Count; ++i)
    if (MStringT<60>::CompareStrings(text, 0, MStringT<60>(Names[i]), 0, 2147483647) == 0) return i;
  return -1;
}

// ---- Block processors --------------------------------------------------------------------

void Analyzer::BlockProcessorAverage::Initialize(int blockCount, int fftSize, double) {
  // Returns early when neither the bin count nor the history length changes, so re-applying the
  // same settings keeps the running average. Any change starts it empty.
  const int bins = fftSize / 2;
  const int n = std::max(blockCount, 1);
  if (bins == m_Bins && n == static_cast<int>(m_History.size())) return;
  m_Bins = bins;
  m_Sum.assign(static_cast<size_t>(bins), 0.0f);
  m_Present = 0;
  m_Next = 0;
  m_History.assign(static_cast<size_t>(n), std::vector<float>(static_cast<size_t>(bins), 0.0f));
}

void Analyzer::BlockProcessorAverage::Reset(char) {
  m_Present = 0;
  m_Next = 0;
  std::fill(m_Sum.begin(), m_Sum.end(), 0.0f);
  for (auto& spectrum : m_History) std::fill(spectrum.begin(), spectrum.end(), 0.0f);
}

// Keeps a moving sum over a ring of the last n spectra, so the cost per block does not depend on
// n.
void Analyzer::BlockProcessorAverage::Process(Spectrum& s) {
  const int n = static_cast<int>(m_History.size());
  if (n == 0 || s.GetCount() < m_Bins) return;
  float* history = m_History[static_cast<size_t>(m_Next)].data();
  const float* in = s.GetData();
  for (int i = 0; i < m_Bins; ++i) {
    // The slot at m_Next holds the oldest spectrum, or zeros while the ring is filling, so
    // subtracting it is right in both cases. With n = 3 and inputs 1, 2, 3, 4 the sum goes 1, 3,
    // 6, then 6 - 1 + 4 = 9.
    m_Sum[i] = m_Sum[i] - history[i] + in[i];
    history[i] = in[i];
  }
  m_Next = (m_Next + 1) % n;
  m_Present = std::min(m_Present + 1, n);
}

void Analyzer::BlockProcessorAverage::Get(Spectrum& out) {
  Resize(out, m_Bins);
  float* o = out.GetData();
  if (m_Present <= 0) {
    std::fill(o, o + m_Bins, kEmptyValue);
    return;
  }
  // Divides by the blocks received so far, not by the ring's length, so the average is not pulled
  // down while the ring fills.
  const float scale = 1.0f / static_cast<float>(m_Present);
  for (int i = 0; i < m_Bins; ++i) o[i] = m_Sum[i] * scale;
}

void Analyzer::BlockProcessorAverageInfinite::Initialize(int, int fftSize, double) {
  const int bins = fftSize / 2;
  if (bins == m_Bins && static_cast<int>(m_Sum.size()) == bins) return;
  m_Bins = bins;
  m_Sum.assign(static_cast<size_t>(bins), 0.0f);
  m_Count = 0;
}

void Analyzer::BlockProcessorAverageInfinite::Reset(char) {
  std::fill(m_Sum.begin(), m_Sum.end(), 0.0f);
  m_Count = 0;
}

void Analyzer::BlockProcessorAverageInfinite::Process(Spectrum& s) {
  if (s.GetCount() < m_Bins || m_Bins == 0) return;
  const float* in = s.GetData();
  const float largest = Largest(in, m_Bins);
  // A silent block changes neither sum nor count, so pauses in the signal do not drag the
  // long-term average down.
  if (largest < kSilenceLevel) return;
  for (int i = 0; i < m_Bins; ++i) m_Sum[i] += in[i];
  ++m_Count;
}

void Analyzer::BlockProcessorAverageInfinite::Get(Spectrum& out) {
  Resize(out, m_Bins);
  float* o = out.GetData();
  if (m_Count <= 0) {
    std::fill(o, o + m_Bins, kEmptyValue);
    return;
  }
  const float scale = 1.0f / static_cast<float>(m_Count);
  for (int i = 0; i < m_Bins; ++i) o[i] = m_Sum[i] * scale;
}

// The held values survive when the bin count is unchanged, but the fall is always recomputed
// because the block rate may have changed.
void Analyzer::BlockProcessorMaximum::Initialize(int, int fftSize, double blocksPerSecond) {
  const int bins = fftSize / 2;
  if (bins != m_Bins || static_cast<int>(m_Held.size()) != bins) {
    m_Bins = bins;
    m_Held.assign(static_cast<size_t>(bins), kMaximumStart);
  }
  // The fall per block is scaled so that it adds up to 1 per second at any block rate. At 46.875
  // blocks a second (48 kHz, 1024 samples, no overlap) each block lowers the held value by about
  // 0.0213.
  m_Fall = static_cast<float>(-1.0 / blocksPerSecond);
}

void Analyzer::BlockProcessorMaximum::Reset(char) { std::fill(m_Held.begin(), m_Held.end(), kMaximumStart); }

void Analyzer::BlockProcessorMaximum::Process(Spectrum& s) {
  if (s.GetCount() < m_Bins) return;
  const float* in = s.GetData();
  // The old maximum sinks first and is then compared, so a steady input holds its level exactly
  // and a vanished one decays in a straight line.
  for (int i = 0; i < m_Bins; ++i) m_Held[i] = std::max(m_Held[i] + m_Fall, in[i]);
}

void Analyzer::BlockProcessorMaximum::Get(Spectrum& out) {
  Resize(out, m_Bins);
  std::copy(m_Held.begin(), m_Held.end(), out.GetData());
}

void Analyzer::BlockProcessorMaximumInfinite::Initialize(int, int fftSize, double) {
  const int bins = fftSize / 2;
  if (bins == m_Bins && static_cast<int>(m_Held.size()) == bins) return;
  m_Bins = bins;
  m_Held.assign(static_cast<size_t>(bins), kMaximumStart);
}

void Analyzer::BlockProcessorMaximumInfinite::Reset(char) { std::fill(m_Held.begin(), m_Held.end(), kMaximumStart); }

// No fall is applied: a peak stays until Reset or a change of bin count.
void Analyzer::BlockProcessorMaximumInfinite::Process(Spectrum& s) {
  if (s.GetCount() < m_Bins) return;
  const float* in = s.GetData();
  for (int i = 0; i < m_Bins; ++i) m_Held[i] = std::max(m_Held[i], in[i]);
}

void Analyzer::BlockProcessorMaximumInfinite::Get(Spectrum& out) {
  Resize(out, m_Bins);
  std::copy(m_Held.begin(), m_Held.end(), out.GetData());
}

// The new processor has no bins until its Initialize runs. An unknown kind gives null.
Analyzer::BlockProcessor* Analyzer::CreateBlockProcessor(Kind::Enum kind) {
  switch (kind) {
    case Kind::Average: return new BlockProcessorAverage();
    case Kind::AverageInfinite: return new BlockProcessorAverageInfinite();
    case Kind::Maximum: return new BlockProcessorMaximum();
    case Kind::MaximumInfinite: return new BlockProcessorMaximumInfinite();
  }
  return nullptr;
}

// ---- Listener and State ------------------------------------------------------------------

Analyzer::Listener::~Listener() {
  while (m_States.GetCount() > 0) m_States[0]->UnregisterListener(*this);
}

void Analyzer::State::RegisterListener(Listener& listener) {
  m_Listeners.Add(&listener);
  listener.m_States.Add(this);
}

// Removes every registration of the pair on both sides, duplicates included. The destructors of
// Listener and State loop on this until their lists are empty, so both lists have to shrink here.
// Walking backwards keeps the remaining indices valid after a deletion.
void Analyzer::State::UnregisterListener(Listener& listener) {
  for (int i = m_Listeners.GetCount() - 1; i >= 0; --i)
    if (m_Listeners[i] == &listener) m_Listeners.Delete(i);
  for (int i = listener.m_States.GetCount() - 1; i >= 0; --i)
    if (listener.m_States[i] == this) listener.m_States.Delete(i);
}

Analyzer::State::~State() {
  while (m_Listeners.GetCount() > 0) UnregisterListener(*m_Listeners[0]);
  for (int k = 0; k < kStages; ++k)
    for (BlockProcessor*& p : m_Stages[k].processors) {
      delete p;
      p = nullptr;
    }
}

void Analyzer::State::InitializeStage(int stage, int blockCount, int fftSize, double blocksPerSecond) {
  // InitializeState already holds this lock when it calls here, so the lock must be re-entrant on
  // one thread. ProcessSamples and ProcessBuffer rely on the same.
  MLockerT<1> locker(m_Lock);
  StageBuffer& buffer = m_Buffers[stage];
  buffer.samples.assign(static_cast<size_t>(fftSize), 0.0f);
  buffer.fill = 0;
  std::memset(buffer.filterMemory, 0, sizeof(buffer.filterMemory));
  for (BlockProcessor* p : m_Stages[stage].processors)
    if (p) p->Initialize(blockCount, fftSize, blocksPerSecond);
}

void Analyzer::State::ClearStage(int stage) {
  MLockerT<1> locker(m_Lock);
  // Swapping with an empty vector releases the memory, which clear() would not. The empty buffer
  // also tells ProcessBuffer to stop feeding this stage.
  std::vector<float>().swap(m_Buffers[stage].samples);
  m_Buffers[stage].fill = 0;
  for (BlockProcessor*& p : m_Stages[stage].processors) {
    delete p;
    p = nullptr;
  }
}

// ---- Analyser set-up ---------------------------------------------------------------------

const int Analyzer::kStageBoundaries[6] = {1023, 818, 613, 408, 203, 0};
// Bars per view type, used by ProcessResultPre when no explicit bar count is set; entry 0 means no
// bars.
const int Analyzer::PostProcessor::BarGraphTypeCount[3] = {0, 30, 10};

Analyzer::MSpectralAnalyzerT() = default;

Analyzer::~MSpectralAnalyzerT() = default;

void Analyzer::Initialize(double sampleRate, int fftSize, int maxFrequency, double timeResolution) {
  // The negated comparison also rejects a NaN rate. A rejected call leaves all earlier settings in
  // place.
  if (!(sampleRate >= 1) || fftSize < 16 || fftSize > 65536 || (fftSize & (fftSize - 1)) != 0) return;
  m_SampleRate = sampleRate;
  const double* q = ButterworthEighthOrderQ();
  m_Decimation = 1;
  if (sampleRate > 100000) {
    // Capped so that the conversion to int cannot overflow.
    const int rate = static_cast<int>(std::min(sampleRate, 2.0e9));
    int g = rate / 50000;
    // From 150 kHz the factor is rounded up to a power of two, then halved if that leaves less
    // than 50 kHz. For 192 kHz: 192000 / 50000 gives 3, rounded up to 4; 48 kHz is too low, so the
    // factor becomes 2 and the analysis runs at 96 kHz.
    if (rate >= 150000) {
      int p = 1;
      while (p < g) p <<= 1;
      g = p;
    }
    if (sampleRate / g < 50000) g /= 2;
    m_Decimation = std::max(g, 1);
    // The cutoff lies just under 25 kHz, half of the lowest rate decimation can leave, so little
    // above the new Nyquist frequency folds back.
    for (int i = 0; i < 4; ++i)
      m_InputFilters[i].Initialize(MFilterType::LowPass, 0, static_cast<float>(24900.0), sampleRate, q[i]);
  }
  m_AnalysisRate = sampleRate / m_Decimation;
  m_FFT.SetSize(fftSize);
  const int n = fftSize;
  // The window shrinks from the whole FFT to 20 ms with the square of 1 - timeResolution. At 48
  // kHz with n = 4096, h is 960; a resolution of 0.5 gives 960 + 0.25 * 3136 = 1744 samples.
  const int h = std::min(n, static_cast<int>(m_AnalysisRate * 0.02));
  const double open = std::clamp(1 - timeResolution, 0.0, 1.0);
  int length = h + static_cast<int>(open * open * (n - h));
  length = Clamp(length, h, n);
  m_Window.Actualise(length, m_WindowType, 0);
  // Dividing by the window's sum keeps levels comparable when the window's length or type changes.
  m_WindowGain = m_Window.GetSum() > 0 ? 1.0f / m_Window.GetSum() : 1.0f;
  m_Work.assign(static_cast<size_t>(n), 0.0f);
  // The feeding's scratch is made here, so that no block of any length grows it: the
  // stages' filtered halves (reserved only: its pages are touched once stages run), and a
  // whole number of decimation steps of the input at a time.
  m_StageScratch.clear();
  m_StageScratch.reserve(static_cast<size_t>(2 * n));
  m_Scratch.assign(m_Decimation > 1 ? static_cast<size_t>(std::max(kDecimationChunk / m_Decimation, 1) * m_Decimation) : 0,
                   0.0f);
  Resize(m_Magnitudes, n / 2);
  // Has to precede the stage scales, which take their end frequencies from this axis.
  m_MainScale.Initialize(n, kPoints, m_AnalysisRate, 20, maxFrequency);
  // A cutoff of 1 at a rate of 4 is a quarter of whatever rate a stage runs at, the Nyquist
  // frequency after halving. One set of coefficients therefore serves every stage; only the filter
  // memories are separate.
  for (int i = 0; i < 4; ++i) m_StageFilters[i].Initialize(MFilterType::LowPass, 0, 1, 4, q[i]);
  for (int k = 0; k < kStages; ++k) {
    const int first = StageFirstPoint(k);
    const int last = StageLastPoint(k);
    // Each scale covers just its stage's own points at its own rate: stage 1 gets points 408 to
    // 818, 411 in all, at half the analysis rate.
    m_StageScales[k].Initialize(n, last - first + 1, m_AnalysisRate / double(1 << k),
                                m_MainScale.GetFrequencies().GetFrequency(first),
                                m_MainScale.GetFrequencies().GetFrequency(last));
  }
}

void Analyzer::InitializeState(State& state, const StateSettings& settings) {
  MLockerT<1> locker(state.m_Lock);
  const int n = m_FFT.GetSize();
  if (n < 2) return;
  // An overlap outside 0 .. <1 would make blocks of no new samples.
  const double overlap = (settings.overlap >= 0 && settings.overlap < 1) ? settings.overlap : 0.0;
  state.m_AveragingTime = settings.averagingTime;
  state.m_MultiStage = settings.multiStage;
  state.m_Logarithmic = settings.logarithmic;
  // Rounded down to a multiple of 4: 1024 samples at an overlap of 0.3 give 307, then 304. With a
  // power-of-two FFT size the number of new samples per block stays even, as the halving between
  // stages needs.
  state.m_OverlapSamples = static_cast<int>(n * overlap) & ~3;
  double bps[kStages];
  int blocks[kStages];
  for (int k = 0; k < kStages; ++k) {
    // Each stage runs at half the rate of the one before, so its blocks come half as often and the
    // same averaging time spans fewer of them. At 48 kHz, n = 4096, overlap 0.5 and 1 s, stage 0
    // averages 23 blocks, stage 1 averages 11 and stage 4 just 1.
    bps[k] = (m_AnalysisRate / double(1 << k)) / ((1 - overlap) * n);
    const double count = settings.averagingTime * bps[k];
    // NaN and short times give one block; the cap keeps the conversion to int in range.
    blocks[k] = count < 2 || !(count == count) ? 1 : static_cast<int>(std::min(count, 1.0e7));
  }
  const int stages = settings.multiStage ? kStages : 1;
  for (int kind = 0; kind < Kind::Count; ++kind) {
    for (int k = 0; k < stages; ++k) {
      BlockProcessor*& slot = state.m_Stages[k].processors[kind];
      if (settings.enabled[kind] && !slot) slot = CreateBlockProcessor(static_cast<Kind::Enum>(kind));
      if (!settings.enabled[kind] && slot) {
        delete slot;
        slot = nullptr;
      }
    }
  }
  // Comes after the processors are created and deleted, because it sizes those it finds; a new one
  // would otherwise keep zero bins and GetResults would return zeros.
  for (int k = 0; k < stages; ++k) state.InitializeStage(k, blocks[k], n, bps[k]);
  // Sized here so that Get finds the right length and GetResults does not allocate.
  Resize(state.m_ResultScratch, n / 2);
  for (int k = stages; k < kStages; ++k) state.ClearStage(k);
}

// Only the accumulated spectra are emptied. Partly filled sample buffers and filter memories stay,
// so the next block still contains samples from before the reset.
void Analyzer::ResetState(State& state) {
  MLockerT<1> locker(state.m_Lock);
  const int stages = state.m_MultiStage ? kStages : 1;
  for (int k = 0; k < stages; ++k)
    for (BlockProcessor* p : state.m_Stages[k].processors)
      if (p) p->Reset(state.m_Logarithmic);
}

void Analyzer::EnsureStateInitialized(State& state) {
  if (state.IsInitialized()) return;
  InitializeState(state, StateSettings());
}

// ---- Audio side --------------------------------------------------------------------------

void Analyzer::ProcessSamples(State& state, const float* samples, int count) {
  const int n = m_FFT.GetSize();
  if (n < 2 || count <= 0 || !samples) return;
  // Only tried, and held for the buffers' analysis below: while an editor reads the
  // state's results, these samples go unanalysed instead of the block waiting.
  MTryLocker locker(state.m_Lock);
  if (!locker.IsHeld()) return;
  if (!state.IsInitialized()) EnsureStateInitialized(state);
  // A state last initialised for another FFT size waits for its owner's InitializeState.
  const bool ready = static_cast<int>(state.m_Buffers[0].samples.size()) == n;
  StageBuffer& buffer = state.m_Buffers[0];
  // Copies up to the buffer's free space and analyses each time it is full. ProcessBuffer sets
  // fill back to the overlap, which is below n, so every pass takes at least one sample and the
  // loop ends.
  auto collect = [&](const float* from, int length) {
    while (length > 0) {
      const int take = std::min(n - buffer.fill, length);
      std::memcpy(buffer.samples.data() + buffer.fill, from, static_cast<size_t>(take) * sizeof(float));
      buffer.fill += take;
      from += take;
      length -= take;
      if (buffer.fill >= n) ProcessBuffer(state, 0);
    }
  };
  if (m_Decimation <= 1) {
    if (ready) collect(samples, count);
    return;
  }
  // Decimated a scratch's length at a time: the scratch holds whole decimation steps, so a
  // long block keeps every m-th filtered sample exactly as in one pass.
  const int chunk = static_cast<int>(m_Scratch.size());
  if (chunk < m_Decimation) return;
  while (count > 0) {
    const int take = std::min(count, chunk);
    // Runs even when the state is not ready, so the filter memory follows the signal without a
    // gap.
    MFilterMultiProcessSamplesPtr(m_InputFilters, state.m_InputFilterMemory, 4, samples, m_Scratch.data(), take, 0);
    const int kept = take / m_Decimation;
    // Compacts in place: the read index is never behind the write index, so no sample is
    // overwritten before it is read.
    for (int i = 0; i < kept; ++i) m_Scratch[static_cast<size_t>(i)] = m_Scratch[static_cast<size_t>(i) * m_Decimation];
    if (ready) collect(m_Scratch.data(), kept);
    samples += take;
    count -= take;
  }
}

void Analyzer::ProcessBuffer(State& state, int k) {
  MLockerT<1> locker(state.m_Lock);
  EnsureStateInitialized(state);
  const int n = m_FFT.GetSize();
  StageBuffer& buffer = state.m_Buffers[k];
  if (static_cast<int>(buffer.samples.size()) != n) return;
  // At most n - 1, so that every block leaves room for at least one new sample.
  const int ov = Clamp(state.m_OverlapSamples, 0, n - 1);
  // Feeding the next stage comes before this stage's own transform because the recursion uses the
  // same m_Work and m_Magnitudes. The last stage has no successor, and a single-stage state has no
  // buffers above stage 0.
  if (k <= 3 && state.m_MultiStage && n - ov >= 2 && static_cast<int>(state.m_Buffers[k + 1].samples.size()) == n &&
      static_cast<int>(m_StageScratch.capacity()) >= 2 * n) {
    // Within the capacity Initialize reserved: no allocation.
    if (static_cast<int>(m_StageScratch.size()) < 2 * n) m_StageScratch.resize(static_cast<size_t>(2 * n));
    StageBuffer& next = state.m_Buffers[k + 1];
    // Only samples after the overlap are passed on, so those repeated from the previous block do
    // not reach the filter twice. With n = 1024 and an overlap of 512, each block gives the next
    // stage 256 samples.
    const int produced = (n - ov) / 2;
    int done = 0;
    while (done < produced) {
      const int m = std::min(n - next.fill, produced - done);
      // The next buffer is already full; analysing it brings its fill below n, so the loop can go
      // on.
      if (m <= 0) {
        ProcessBuffer(state, k + 1);
        continue;
      }
      float* filtered = m_StageScratch.data();
      // Filters just as much as the next buffer can take. The memory carries over between pieces
      // and blocks, so the result equals one continuous pass.
      MFilterMultiProcessSamplesPtr(m_StageFilters, buffer.filterMemory, 4, buffer.samples.data() + ov + 2 * done,
                                    filtered, 2 * m, 0);
      float* target = next.samples.data() + next.fill;
      for (int i = 0; i < m; ++i) target[i] = filtered[2 * i];
      next.fill += m;
      done += m;
      if (next.fill >= n) ProcessBuffer(state, k + 1);
    }
  }
  // When the window is shorter than the FFT, the rest is padded with zeros, so the number of bins
  // stays n / 2 at any time resolution.
  const int length = std::min(m_Window.GetLength(), n);
  const float* window = m_Window.GetValues();
  float* work = m_Work.data();
  for (int i = 0; i < length; ++i) work[i] = buffer.samples[static_cast<size_t>(i)] * window[i];
  std::fill(work + length, work + n, 0.0f);
  m_FFT.Forward(work);
  ProcessBuffer(state, work, k);
  // The two ranges overlap when the overlap exceeds half the buffer, hence memmove.
  if (ov > 0) std::memmove(buffer.samples.data(), buffer.samples.data() + (n - ov), static_cast<size_t>(ov) * sizeof(float));
  buffer.fill = ov;
  // Comes last, after the deeper stages were fed, so a listener that calls GetResults finds all
  // stages up to date.
  if (k == 0)
    for (int i = 0; i < state.m_Listeners.GetCount(); ++i) state.m_Listeners[i]->BlockProcessed(state);
}

void Analyzer::ProcessBuffer(State& state, float* spectrum, int k) {
  const int n = m_FFT.GetSize();
  const int half = n / 2;
  Resize(m_Magnitudes, half);
  float* m = m_Magnitudes.GetData();
  // In the packed layout this slot carries the Nyquist value, not an imaginary part of bin 0.
  // Clearing it keeps it out of the magnitude of bin 0.
  spectrum[1] = 0;
  for (int b = 0; b < half; ++b) m[b] = std::hypot(spectrum[2 * b], spectrum[2 * b + 1]) * m_WindowGain;
  if (m_PeakDetection > 1e-10 && n >= 10) {
    const float largest = Largest(m, half);
    // The threshold is relative to the block's largest bin: -40 dB means 1 % of it.
    const float threshold = static_cast<float>(std::pow(10.0, m_PeakDetectionThreshold / 20) * largest);
    // Amounts to 10 to the power of -6 times the amount: 0.5 scales the bins between peaks by
    // 0.001, 1 by 0.000001.
    const float attenuation = static_cast<float>(std::exp2(-19.931568569324174 * m_PeakDetection));
    // The last bin tested still has two neighbours above it.
    const int end = half < 6 ? 2 : half - 3;
    int from = 0;
    for (int b = 2; b <= end; ++b) {
      // A peak has to rise over two bins and fall over two, so a single jagged bin does not count.
      // Bins scaled down here cannot produce a false peak later: the bin right after a peak
      // already fails the test against the peak.
      if (m[b] > threshold && m[b] > m[b - 1] && m[b] > m[b + 1] && m[b - 1] > m[b - 2] && m[b + 1] > m[b + 2]) {
        for (int i = from; i < b; ++i) m[i] *= attenuation;
        from = b + 1;
      }
    }
    for (int i = from; i < half; ++i) m[i] *= attenuation;
  }
  if (state.m_Logarithmic) {
    // The floor keeps the logarithm finite for empty bins; its result equals what an empty average
    // reads.
    ippsThreshold_LT_32f_I(m, half, 1e-10f);
    vvlogf(m, m, &half);
  }
  for (BlockProcessor* p : state.m_Stages[k].processors)
    if (p) p->Process(m_Magnitudes);
}

// ---- Results -----------------------------------------------------------------------------

void Analyzer::GetResults(State& state, MFFTState1024& out, Kind::Enum kind, double deharmonize) {
  MLockerT<1> locker(state.m_Lock);
  // The scales' scratch is shared by all states; the other state's results may be read at
  // the same time on another thread.
  MLockerT<1> scales(m_ScaleLock);
  const int n = m_FFT.GetSize();
  const int half = n / 2;
  // Cleared before any check, so every early return delivers zeros.
  std::fill(out.m_Values, out.m_Values + kPoints, 0.0f);
  if (half < 1 || kind < 0 || kind >= Kind::Count) return;
  const int stages = state.m_MultiStage ? kStages : 1;
  for (int k = 0; k < stages; ++k) {
    BlockProcessor* p = state.m_Stages[k].processors[kind];
    // All stages are checked before anything is written. The bin count differs when the analyser
    // got another FFT size and the state was not initialised again.
    if (!p || p->GetBins() != half) return;
  }
  auto read = [&](int k) {
    state.m_Stages[k].processors[kind]->Get(state.m_ResultScratch);
    float* v = state.m_ResultScratch.GetData();
    // Back to linear magnitudes; averages taken over logarithms thus become geometric means.
    if (state.m_Logarithmic) vvexpf(v, v, &half);
    // Has to happen on the FFT bins: there a harmonic sits at a whole multiple of the bin index,
    // which no longer holds on the logarithmic axis.
    PerformDeharmonize(v, half, deharmonize);
    return v;
  };
  if (!state.m_MultiStage) {
    m_MainScale.ConvertMagnitudes<float, float>(read(0), out.m_Values, 0, 0);
    return;
  }
  MFFTState1024 temporary;
  for (int k = 0; k < kStages; ++k) {
    const float* v = read(k);
    std::fill(temporary.m_Values, temporary.m_Values + kPoints, 0.0f);
    const int first = StageFirstPoint(k);
    const int last = StageLastPoint(k);
    m_StageScales[k].ConvertMagnitudes<float, float>(v, temporary.m_Values + first, 0, 0);
    // The stages are weighted and summed as logarithms, so the fades run evenly in level; the
    // final exponential returns to magnitudes.
    temporary.ConvertToLog();
    for (int i = first; i <= last; ++i) temporary.m_Values[i] += static_cast<float>(k) * kStageRaise;
    PerformStageCrossFade(k, temporary);
    for (int i = first; i <= last; ++i) out.m_Values[i] += temporary.m_Values[i];
  }
  vvexpf(out.m_Values, out.m_Values, &kPoints);
}

// Neighbouring stages share one zone, where the faster fades in as i / c and the slower fades out
// as 1 - i / c, so the weights add up to 1. Stages 0 and 1 share points 613 to 818 (c = 206); at
// point 716 each weighs 0.5. The top of stage 0 and the bottom of stage 4 have no partner fading
// against them there.
void Analyzer::PerformStageCrossFade(int k, MFFTState1024& values) {
  const int* B = kStageBoundaries;
  if (k < 0 || k >= kStages) return;
  if (k < 4) {
    const int start = B[k + 2];
    const int c = B[k + 1] - B[k + 2] + 1;
    const float step = static_cast<float>(1.0 / c);
    for (int i = 0; i < c; ++i) values.m_Values[start + i] *= static_cast<float>(i) * step;
  }
  if (k >= 1) {
    const int start = B[k + 1];
    const int c = B[k] - B[k + 1] + 1;
    const float step = static_cast<float>(1.0 / c);
    for (int i = 0; i < c; ++i) values.m_Values[start + i] *= 1.0f - static_cast<float>(i) * step;
  }
}

void Analyzer::PerformDeharmonize(float* v, int count, double amount) {
  if (amount <= 1e-10 || count < 1) return;
  const float m0 = Largest(v, count);
  if (!(m0 > 1e-5f)) return;
  alignas(32) float stack[1024];
  MTemp temp;
  float* p = count <= 1024 ? stack : static_cast<float*>(temp.GetBuffer(count * static_cast<int>(sizeof(float))));
  // The harmonics are read from this untouched copy, since v changes during the passes.
  std::memcpy(p, v, static_cast<size_t>(count) * sizeof(float));
  const double keep = 1 - amount;
  // The 16th power makes small amounts count: 0.1 leaves a share of about 0.19, 0.5 about
  // 0.000015.
  const float m = static_cast<float>(std::pow(keep, 16));
  auto at = [&](long long i) { return i < count ? p[i] : 0.0f; };
  for (int harmonic = 2; harmonic <= 3; ++harmonic) {
    // The highest bin whose lowest harmonic bin is still inside the spectrum. For count = 512 and
    // harmonic 2 it is 256, which reads bins 511 and 512; the latter lies outside and counts as
    // zero.
    const int top = std::min((count - 2) / harmonic + 1, count - 1);
    for (int j = 1; j <= top; ++j) {
      float sum = 0;
      for (int t = harmonic - 1; t >= 0; --t) sum += at(static_cast<long long>(harmonic) * j - t);
      // Blends each bin with its product with the energy at its multiples. A fundamental with
      // strong harmonics keeps its level, while a harmonic with little above it sinks.
      const float e = sum * v[j];
      v[j] = (v[j] - e) * m + e;
    }
    // Bin 0 and the bins above top have no harmonics to multiply with, so they are just
    // attenuated.
    v[0] *= m;
    for (int j = top + 1; j < count; ++j) v[j] *= m;
  }
  const float largest = Largest(v, count);
  // Restores the original maximum; a spectrum reduced to almost nothing is left as it is, to avoid
  // dividing by a near-zero value.
  if (largest > 1e-20f) {
    const float scale = m0 / largest;
    for (int i = 0; i < count; ++i) v[i] *= scale;
  }
}

void Analyzer::PostProcessor::ProcessResultPre(MFFTState1024& curve) {
  const double slope = GetSlope();
  // Point i is multiplied by c to the power i, a straight line in decibels that leaves the first
  // point unchanged.
  const double c = std::fabs(slope) >= 1e-4 ? std::exp(slope * 0.0011204639902226592) : 1.0;
  if (std::fabs(c - 1) >= 1e-10) {
    double factor = 1;
    for (float& value : curve.m_Values) {
      value = static_cast<float>(value * factor);
      factor *= c;
    }
  }
  // Decibels to a linear factor: 20 gives 10.
  const float gain = static_cast<float>(std::exp(GetGain() * 0.11512925464970228));
  for (float& value : curve.m_Values) value *= gain;
  if (m_Smoother) {
    if (m_MaximizedSmoothing && *m_MaximizedSmoothing)
      m_Smoother->ProcessMaximized(curve.m_Values, curve.m_Values, kPoints);
    else
      m_Smoother->ProcessSamples(curve.m_Values, curve.m_Values, kPoints, 1);
  }
  // An explicit bar count wins over the view type's and is limited to one bar per point.
  int bars = 0;
  if (m_BarCount && *m_BarCount > 0)
    bars = std::min(*m_BarCount, kPoints);
  else if (m_ViewType && *m_ViewType >= 1 && *m_ViewType <= 2)
    bars = BarGraphTypeCount[*m_ViewType];
  for (int b = 0; b < bars; ++b) {
    // Integer bounds meet without gaps or overlaps: 30 bars start with points 0 to 33 and 34 to
    // 67, and the last ends at 1023.
    const int from = kPoints * b / bars;
    const int to = kPoints * (b + 1) / bars;
    if (to <= from) continue;
    const float top = *std::max_element(curve.m_Values + from, curve.m_Values + to);
    std::fill(curve.m_Values + from, curve.m_Values + to, top);
  }
}

float Analyzer::Interpolator::GetValue_Interpolated(double x) const {
  const double position = x * 1023;
  // Limited before the conversion to int, which is undefined for values out of range, and then to
  // 1022 so that i + 1 exists. At x = 1 the index is 1022 with a fraction of 1, which yields the
  // last point.
  const int i = Clamp(static_cast<int>(std::clamp(position, -1.0, 1024.0)), 0, 1022);
  return static_cast<float>(m_Values[i] + (m_Values[i + 1] - m_Values[i]) * (position - i));
}

float Analyzer::Interpolator::GetValue_Max(double x) const {
  const int i = Clamp(static_cast<int>(std::clamp(x * 1023, -1.0, 1024.0)), 0, 1022);
  // Takes the higher neighbour instead of a blend, so a narrow peak keeps its height between two
  // points.
  return std::max(m_Values[i], m_Values[i + 1]);
}

float Analyzer::Interpolator::GetValue_ArrayMax(double x) const {
  const int i = Clamp(static_cast<int>(std::clamp(x * 1023, -1.0, 1024.0)), 0, 1022);
  // The range is inclusive and cut off at the ends: a half width of 2 at index 1 covers points 0
  // to 3.
  const int from = std::max(0, i - m_HalfWidth);
  const int to = std::min(1023, i + m_HalfWidth);
  return *std::max_element(m_Values + from, m_Values + to + 1);
}
