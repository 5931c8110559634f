// The players of recorded grains: the generator with its pool of recent grains, the pitch
// sequencer and the transformation curves.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

#include "dsp/kernels/MArrayExactKernels.h"
#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MStereoKernels.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MKeywordResolver.h"
#include "modules/granular/MSeedcloudProcessor.h"
#include "platform/ipp/ipps.h"
#include "platform/vm/VirtualMemory.h"

using Generator = MSeedcloudProcessor::Generator;
using Grain = MSeedcloudProcessor::Grain;
using GrainSynthesis = MSeedcloudProcessor::GrainSynthesis;
using GeneratorPitchSequencer = MSeedcloudProcessor::GeneratorPitchSequencer;
using GeneratorTransformations = MSeedcloudProcessor::GeneratorTransformations;

namespace {

// Silence over count samples (the platform layer's clear steps element by element).
void Clear(float* data, int count) { std::memset(data, 0, sizeof(float) * static_cast<size_t>(count)); }

// Whether x is +0 (the bits of a page never written), not -0.
bool IsZeroBits(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits == 0;
}

// The bytes left between two carved rows. Rows are powers of two long, and the samples a
// synthesis plays are at the start of its rows: laid end to end, the rows of every player
// would start the same distance into a cache way, and the samples rendered, faded and
// played in turn would fall into the same few sets and evict one another. A stagger of an
// odd number of cache lines starts the rows in different sets.
constexpr long long kRowStagger = 13 * 64;

// Removes the first n entries, keeping the list's storage for the next block.
void RemoveLeading(MPointerList<Grain>& list, int n) {
  const int count = list.GetCount();
  if (n <= 0) return;
  if (n > count) n = count;
  for (int i = n; i < count; ++i) list[i - n] = list[i];
  for (int i = count - 1; i >= count - n; --i) list.Delete(i, 0, 0);
}

}  // namespace

// ---- Generator ---------------------------------------------------------------------------

Generator::Generator() : m_Current(&m_Syntheses[0]), m_Next(&m_Syntheses[1]) {}

uint32_t& Generator::RandomState() { return m_Processor ? m_Processor->m_RandomState : m_OwnRandomState; }

void Generator::Initialize(int channelCount) {
  if (channelCount < 0) channelCount = 0;
  Grain& silence = SilentGrain();
  silence.m_SampleCount = 64;
  silence.m_FadeSize = 0;
  silence.m_Silent = true;
  MSeedcloudProcessor::ResizeRows(silence.m_ChannelData, channelCount, 64);
  for (int c = 0; c < silence.m_ChannelData.GetCount(); ++c) {
    MGrowableSamples& row = *silence.m_ChannelData[c];
    std::fill(row.m_Data, row.m_Data + row.m_Capacity, 0.0f);
  }
  m_Candidates.Clear(0, 0);
  m_Current = &m_Syntheses[0];
  m_Next = &m_Syntheses[1];
  for (GrainSynthesis& synthesis : m_Syntheses) {
    synthesis.m_GrainPan = 0;
    synthesis.m_GrainGain = 1;
    synthesis.m_Streamed = false;
    synthesis.m_RenderedCount = 0;
    synthesis.m_RenderMode = 0;
    synthesis.m_FadeInSize = 0;
    synthesis.m_FadeOutStart = -1;
    synthesis.m_FadeOutSize = 0;
    synthesis.m_Source = nullptr;  // its reference went with the pipelines' set-up
  }
  m_CurrentPosition = 0;
  m_NextPosition = -1;
  m_SequencerStep = 0;
  m_SequencerGrains = 0;
  ProcessGrain(silence, channelCount);
  std::swap(m_Current, m_Next);
}

Generator::~Generator() {
  // The syntheses let go of their carved rows as they go, after this; their warps, which
  // may live in the region, go before it.
  for (GrainSynthesis& synthesis : m_Syntheses) synthesis.ReleaseWarp();
  if (m_RowRegion) PlatformReleaseRegion(m_RowRegion, m_RowRegionSize);
}

void Generator::Reserve(int channelCount, int maxRead, MGrowableSamples* sharedPositions) {
  // A read of n samples may find up to max(n, 1024) - 1 rendered beyond its start and
  // render up to max(n, 1024) more: twice that is the window.
  const int chunk = std::max(maxRead, 1024);
  int window = 1;
  while (window < 2 * chunk + 2) window *= 2;
  // Carved first, the rows already hold what the syntheses reserve.
  CarveRows(std::max(channelCount, 0), GrainSynthesis::ReservedLength(window - 1));
  for (GrainSynthesis& synthesis : m_Syntheses) synthesis.Reserve(channelCount, window - 1, chunk, kCurvePoints, sharedPositions);
  m_Candidates.AllocateUp(kMaxGrainLimit);
}

void Generator::CarveRows(int channelCount, int length) {
  const int capacity = MNextPowerOfTwo(length + 1);
  auto carved = [this](const MGrowableSamples& row) {
    const char* data = reinterpret_cast<const char*>(row.m_Data);
    return data && data >= static_cast<const char*>(m_RowRegion) &&
           data < static_cast<const char*>(m_RowRegion) + m_RowRegionSize;
  };
  bool held = true;
  for (GrainSynthesis& synthesis : m_Syntheses) {
    held = held && synthesis.m_ChannelData.GetCount() >= channelCount;
    for (int c = 0; held && c < channelCount; ++c) {
      const MGrowableSamples& row = *synthesis.m_ChannelData[c];
      held = carved(row) && row.m_Capacity >= capacity;
    }
  }
  const long long page = PlatformPageSize();
  const long long warpRoom =
      (static_cast<long long>(GrainSynthesis::WarpRoomSize(kCurvePoints)) + page - 1) / page * page;
  // The warps' room starts the region: a warp is made in this generator's. One holding more
  // than its room keeps its own lists (GrainSynthesis::Reserve reserves them), and a later
  // set-up tries again without moving the rows for it.
  auto lendWarpRooms = [&](char* region) {
    for (GrainSynthesis& synthesis : m_Syntheses) {
      synthesis.LendWarpRoom(region, kCurvePoints);
      region += warpRoom;
    }
  };
  if (held && m_RowRegion) {
    lendWarpRooms(static_cast<char*>(m_RowRegion));
    return;
  }
  // Rows still missing join first (empty), so that nothing fails once rows move.
  for (GrainSynthesis& synthesis : m_Syntheses)
    while (synthesis.m_ChannelData.GetCount() < channelCount) {
      auto row = std::make_unique<MGrowableSamples>();
      synthesis.m_ChannelData.Add(row.get());
      row.release();
    }
  // Every row moves, those beyond channelCount included (the old region goes), unless it
  // is the allocator's and already longer.
  // A carved row keeps a longer capacity it had (rows never shrink).
  auto moves = [&](const MGrowableSamples& row) { return carved(row) || row.m_Capacity < capacity; };
  auto rowBytes = [&](const MGrowableSamples& row) {
    return static_cast<long long>(std::max(row.m_Capacity, capacity)) * static_cast<long long>(sizeof(float));
  };
  long long bytes = 0;
  for (GrainSynthesis& synthesis : m_Syntheses)
    for (int c = 0; c < synthesis.m_ChannelData.GetCount(); ++c)
      if (moves(*synthesis.m_ChannelData[c])) bytes += rowBytes(*synthesis.m_ChannelData[c]) + kRowStagger;
  const long long size = (bytes + page - 1) / page * page + warpRoom * static_cast<long long>(std::size(m_Syntheses));
  void* region = size > 0 ? PlatformReserveRegion(size) : nullptr;
  if (size > 0 && !region) throw MException("", "Out of memory.", 0);
  char* next = static_cast<char*>(region);
  // A warp keeps its segments: the room it moves from is released only below.
  lendWarpRooms(next);
  next += warpRoom * static_cast<long long>(std::size(m_Syntheses));
  for (GrainSynthesis& synthesis : m_Syntheses) {
    // Rows moved with nothing but zeros read 0 all over (samples are kept either way).
    bool zeros = synthesis.m_ChannelData.GetCount() > 0;
    int zeroLength = INT_MAX;
    for (int c = 0; c < synthesis.m_ChannelData.GetCount(); ++c) {
      MGrowableSamples& row = *synthesis.m_ChannelData[c];
      if (!moves(row)) {
        zeros = false;
        continue;
      }
      float* to = reinterpret_cast<float*>(next);
      next += rowBytes(row) + kRowStagger;
      // The samples stay, as growing keeps them (the set-up's silent grain is among them);
      // the new region reads 0, so the zeros at the end are not written (a written page
      // takes memory).
      if (row.m_Data) {
        int kept = row.m_Capacity;
        while (kept > 0 && IsZeroBits(row.m_Data[kept - 1])) --kept;
        std::memcpy(to, row.m_Data, sizeof(float) * static_cast<size_t>(kept));
        zeros = zeros && kept == 0;
      }
      const int rowCapacity = std::max(row.m_Capacity, capacity), rowSize = row.m_Size;
      zeroLength = std::min(zeroLength, rowCapacity);
      if (carved(row)) row.m_Data = nullptr;
      else row.Free();
      row.m_Data = to;
      row.m_Capacity = rowCapacity;
      row.m_Size = rowSize;
    }
    if (zeros) synthesis.m_ZeroLength = std::max(synthesis.m_ZeroLength, zeroLength);
    synthesis.m_CarvedBegin = static_cast<const char*>(region);
    synthesis.m_CarvedEnd = static_cast<const char*>(region) + size;
  }
  if (m_RowRegion) PlatformReleaseRegion(m_RowRegion, m_RowRegionSize);
  m_RowRegion = region;
  m_RowRegionSize = size;
}

double Generator::GetNextPitch() {
  const double low = m_PitchLow;
  const double high = m_PitchHigh;
  if (std::fabs(high - low) < 1e-10) return low;
  const int mode = m_Sequencer ? m_Sequencer->m_RandomMode : 0;
  if (mode < 1 || mode > 6) return low + (high - low) * MSeedcloudProcessor::RandomFraction(RandomState());

  // Stored counts are clamped on load; the guards keep a damaged value from dividing by 0
  // or indexing past the 16 steps.
  const int stepCount = std::clamp(m_Sequencer->m_StepCount, 1, GeneratorPitchSequencer::kStepCapacity);
  const int grainsPerStep = std::max(m_Sequencer->m_GrainsPerStep, 1);
  const int step = std::clamp(m_SequencerStep, 0, GeneratorPitchSequencer::kStepCapacity - 1);
  if (++m_SequencerGrains >= grainsPerStep) {
    m_SequencerGrains = 0;
    m_SequencerStep = (step + 1) % stepCount;
  }

  const uint8_t* switches = m_Sequencer->m_Steps[step];
  int candidates[GeneratorPitchSequencer::kSwitchCount];
  int count = 0;
  if (mode <= 3) {
    const double first = std::max(std::ceil(low), -24.0);
    const double last = std::min(std::floor(high), 24.0);
    for (int n = static_cast<int>(first); n <= static_cast<int>(last); ++n)
      if (switches[n + 24]) candidates[count++] = n;
  }
  if (count == 0) {
    for (int n = -24; n <= 24; ++n)
      if (switches[n + 24]) candidates[count++] = n;
  }
  if (count == 0) return (low + high) / 2;
  switch (mode) {
    case 2:
    case 5:
      return candidates[0];
    case 3:
    case 6:
      return candidates[count - 1];
    default:
      return candidates[MSeedcloudProcessor::NextRandom(RandomState()) % count];
  }
}

void Generator::GetNewGrains(MPointerList<Grain>& list, int position) {
  const int available = list.GetCount();
  int taken = available;
  if (position != INT_MAX) {
    taken = 0;
    while (taken < available && list[taken]->m_EndOffset <= position) ++taken;
  }
  if (taken == 0) return;
  // Room is made for every grain of the list at once, also those not taken yet.
  const int old = m_Candidates.GetCount();
  const int drop = std::min(old, old + available - m_GrainLimit);
  if (drop > 0) {
    for (int i = 0; i < drop; ++i) m_Candidates[i]->ReleaseReference();
    RemoveLeading(m_Candidates, drop);
  }
  const int entering = std::min(taken, std::max(m_GrainLimit, 0));
  for (int i = 0; i < entering; ++i) {
    list[i]->AddReference();
    m_Candidates.Add(list[i]);
  }
  RemoveLeading(list, taken);
}

void Generator::ProcessGrain(Grain& grain, int channelCount) {
  m_Next->ReleaseSource();
  m_Next->m_RenderedCount = 0;
  m_Next->m_RenderMode = -1;
  // The order of the draws is fixed, so a voice whose generator starts at 0 repeats itself.
  const double pitch = GetNextPitch();
  uint32_t& random = RandomState();
  const double pan = m_PanLow + (m_PanHigh - m_PanLow) * MSeedcloudProcessor::RandomFraction(random);
  const double gainDb = m_GainLow + (m_GainHigh - m_GainLow) * MSeedcloudProcessor::RandomFraction(random);
  MEnvelope* curve = nullptr;
  GrainSynthesis** compiled = nullptr;
  if (m_TransformationMode > 0 && m_CurveSet) {
    int index = -1;
    if (m_TransformationMode == 1) index = MSeedcloudProcessor::NextRandom(random) & 15;
    else if (m_TransformationMode - 2 < GeneratorTransformations::kCurveCount) index = m_TransformationMode - 2;
    if (index >= 0) {
      curve = &m_CurveSet->Curve(index);
      if (m_CompiledCurves) compiled = &m_CompiledCurves[index];
    }
  }
  m_Next->Prepare(grain, pitch, curve, channelCount, compiled);
  m_Next->m_GrainPan = static_cast<float>(pan);
  // Without a random range every grain has the same gain: its factor is formed once.
  if (std::memcmp(&gainDb, &m_FormedGainDb, sizeof(gainDb)) != 0) {
    m_FormedGain = static_cast<float>(std::exp(0.11512925464970228 * gainDb));
    m_FormedGainDb = gainDb;
  }
  m_Next->m_GrainGain = m_FormedGain;
  GrainSynthesis::StartCrossFade(*m_Current, m_CurrentPosition, *m_Next, channelCount);
}

bool Generator::Panned(const GrainSynthesis& synthesis, int channelCount) {
  return channelCount == 2 && synthesis.m_ChannelData.GetCount() >= 2 && std::fabs(synthesis.m_GrainPan) > 1e-8f;
}

void Generator::Write(GrainSynthesis& synthesis, int from, float** output, int at, int count, int channelCount,
                      bool add) {
  if (channelCount <= 0 || count <= 0) return;
  const float gain = synthesis.m_GrainGain;
  const float pan = synthesis.m_GrainPan;
  const int rows = synthesis.m_ChannelData.GetCount();
  if (Panned(synthesis, channelCount)) {
    MArray_Panorama_FloatPtr(output[0] + at, output[1] + at, synthesis.At(0, from), synthesis.At(1, from), count, gain,
                             pan, add ? 1 : 0, nullptr);
    return;
  }
  const bool scaled = std::fabs(gain - 1.0f) >= 1e-10f;
  for (int c = 0; c < channelCount; ++c) {
    float* out = output[c] + at;
    if (c >= rows) {
      if (!add) Clear(out, count);
      continue;
    }
    const float* in = synthesis.At(c, from);
    if (add) MArray_MultiplyAdd_FloatPtr(out, in, count, gain);
    else if (scaled) MArray_ScaleExact_FloatPtr(out, in, count, gain);
    else ippsCopy_32f(in, out, count);
  }
}

void Generator::Process(MPointerList<Grain>& list, float** output, int count, int channelCount) {
  int at = 0;
  int remaining = count;
  while (remaining > 0) {
    if (m_NextPosition < 0) {
      const int fadeStart = m_Current->m_SampleCount - m_Current->m_FadeSize;
      const int n = std::min(remaining, fadeStart - m_CurrentPosition);
      if (n > 0) {
        ProcessGrainPartial(*m_Current, channelCount, m_CurrentPosition, n);
        Write(*m_Current, m_CurrentPosition, output, at, n, channelCount, false);
        at += n;
        m_CurrentPosition += n;
        remaining -= n;
      }
      if (m_CurrentPosition >= fadeStart) {
        // Only grains completed by this point of the block may be chosen.
        GetNewGrains(list, at);
        Grain* grain = &SilentGrain();
        if (m_Candidates.GetCount() > 0)
          grain = m_Candidates[MSeedcloudProcessor::NextRandom(RandomState()) % m_Candidates.GetCount()];
        ProcessGrain(*grain, channelCount);
        m_NextPosition = 0;
      }
      continue;
    }
    const int n = std::min(remaining, m_Next->m_FadeSize - m_NextPosition);
    if (n > 0) {
      const int t = std::max(0, std::min(n, m_Current->m_SampleCount - m_CurrentPosition));
      if (t == n && Panned(*m_Current, channelCount) && Panned(*m_Next, channelCount)) {
        // Both panned over the whole stretch: the two writes in one pass.
        ProcessGrainPartial(*m_Current, channelCount, m_CurrentPosition, n);
        ProcessGrainPartial(*m_Next, channelCount, m_NextPosition, n);
        MArray_PanoramaPair_FloatPtr(output[0] + at, output[1] + at, m_Current->At(0, m_CurrentPosition),
                                     m_Current->At(1, m_CurrentPosition), m_Next->At(0, m_NextPosition),
                                     m_Next->At(1, m_NextPosition), n, m_Current->m_GrainGain, m_Current->m_GrainPan,
                                     m_Next->m_GrainGain, m_Next->m_GrainPan);
        m_CurrentPosition += n;
        at += n;
        m_NextPosition += n;
        remaining -= n;
      } else {
        if (t > 0) {
          ProcessGrainPartial(*m_Current, channelCount, m_CurrentPosition, t);
          Write(*m_Current, m_CurrentPosition, output, at, t, channelCount, false);
          m_CurrentPosition += t;
        }
        if (t < n) {
          for (int c = 0; c < channelCount; ++c) Clear(output[c] + at + t, n - t);
        }
        ProcessGrainPartial(*m_Next, channelCount, m_NextPosition, n);
        Write(*m_Next, m_NextPosition, output, at, n, channelCount, true);
        at += n;
        m_NextPosition += n;
        remaining -= n;
      }
    }
    if (m_NextPosition >= m_Next->m_FadeSize) {
      std::swap(m_Current, m_Next);
      m_CurrentPosition = m_Current->m_FadeSize;
      m_NextPosition = -1;
    }
  }
  GetNewGrains(list, INT_MAX);
}

// ---- Pitch sequencer ---------------------------------------------------------------------

GeneratorPitchSequencer::GeneratorPitchSequencer() {
  for (int k = 0; k < kStepCapacity; ++k) SetStepMask(k, (1LL << 0) | (1LL << 12) | (1LL << 24) | (1LL << 36) | (1LL << 48));
}

int64_t GeneratorPitchSequencer::GetStepMask(int step) const {
  int64_t mask = 0;
  for (int n = 0; n < kSwitchCount; ++n)
    if (m_Steps[step][n]) mask |= int64_t(1) << n;
  return mask;
}

void GeneratorPitchSequencer::SetStepMask(int step, int64_t mask) {
  for (int n = 0; n < kSwitchCount; ++n) m_Steps[step][n] = static_cast<uint8_t>((mask >> n) & 1);
}

void GeneratorPitchSequencer::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    item.SetAttribute("Count", MVariant(static_cast<int32_t>(m_StepCount)));
    item.SetAttribute("GrainsPerInc", MVariant(static_cast<int32_t>(m_GrainsPerStep)));
    item.SetAttribute("RandomMode", MVariant(MKeywordText(MSeedcloudProcessor::MPitchRandomMode::Names, m_RandomMode)));
    for (int k = 0; k < kStepCapacity; ++k)
      item.SetAttribute(MStringAndHashT<24>(MXmlStore::ElementKey("Step", k)), MVariant(static_cast<long long>(GetStepMask(k))));
    return;
  }
  // Stored counts are clamped: a step count of 0 would divide by zero when the sequencer
  // moves on.
  if (item.HasAttribute("Count")) m_StepCount = std::clamp(item.GetAttribute().GetInt32(), 1, kStepCapacity);
  if (item.HasAttribute("GrainsPerInc"))
    m_GrainsPerStep = std::clamp(item.GetAttribute().GetInt32(), 1, kMaxGrainsPerStep);
  if (item.HasAttribute("RandomMode")) {
    static MKeywordResolver<MSeedcloudProcessor::MPitchRandomMode::Count, 2, int> resolver(
        MSeedcloudProcessor::MPitchRandomMode::Names);
    const int mode = resolver.Get(item.GetAttribute().GetString());
    m_RandomMode = mode >= 0 ? mode : MSeedcloudProcessor::MPitchRandomMode::RandomLimited;
  }
  for (int k = 0; k < kStepCapacity; ++k) {
    MStringAndHashT<24> key(MXmlStore::ElementKey("Step", k));
    SetStepMask(k, item.HasAttribute(key) ? item.GetAttribute().GetInt64() : 0);
  }
}

// ---- Transformation curves ---------------------------------------------------------------

namespace {

struct CurvePoint {
  double x, y, curvature;
};
struct DefaultCurve {
  int count;
  CurvePoint points[4];
};

// Horizontal: the time of the played grain; vertical: the place read in the recorded one.
constexpr DefaultCurve kDefaultCurves[GeneratorTransformations::kCurveCount] = {
    {2, {{0, 1, 0}, {1, 0, 0}}},                                // backwards
    {3, {{0, 0, 0}, {0.5, 0.5, 0}, {1, 0.5, 0}}},               // first half, then holds the middle
    {3, {{0, 0, 0}, {0.5, 0.5, 0}, {1, 0, 0}}},                 // to the middle and back
    {3, {{0, 1, 0}, {0.5, 0.5, 0}, {1, 1, 0}}},                 // back from the end to the middle and forward
    {4, {{0, 0, 0}, {0.5, 0.5, 0}, {0.75, 1, 0}, {1, 1, 0}}},   // second half at double speed, holds the end
    {4, {{0, 0, 0}, {0.5, 0.5, 0}, {0.75, 1, 0}, {1, 0, 0}}},   // second half at double speed, back to the start
    {3, {{0, 0, 0}, {0.5, 0.5, 0}, {1, 0.75, 0}}},              // then half speed
    {4, {{0, 0, 0}, {0.25, 0.25, 0}, {0.5, 0.375, 0}, {1, 0.5, 0}}},  // slows down in two stages
    {4, {{0, 0, 0}, {0.5, 0.5, 0}, {0.75, 0.625, 0}, {1, 0.125, 0}}},  // half speed, then backwards
    {3, {{0, 0, 0}, {0.5, 0.51, 0}, {1, 1, 0}}},                // nearly unchanged
    {3, {{0, 1, 0}, {0.5, 0.505, 0}, {1, 0, 0}}},               // nearly plain reverse
    {2, {{0, 0, 0.1}, {1, 1, 0}}},                              // forward, slightly curved
    {2, {{0, 0, -0.1}, {1, 1, 0}}},
    {2, {{0, 0, 0.9}, {1, 1, 0}}},                              // forward, strongly curved
    {2, {{0, 0, -0.9}, {1, 1, 0}}},
    {3, {{0, 0, 0.2}, {0.5, 0.5, -0.2}, {1, 1, 0}}},            // an S shape
};

// Curve k with its default points. A stamp of 0 makes every compile start over, and
// advancing a negative stamp gives 0: a curve drawn a negative stamp would be compiled again
// for every grain after its first edit or load. Starting at most 2^30, the edits and loads of
// a session keep it positive.
void MakeDefaultCurve(MEnvelope& curve, int k) {
  for (int i = 0; i < kDefaultCurves[k].count; ++i) {
    const CurvePoint& point = kDefaultCurves[k].points[i];
    curve.Add(new MEnvelopeItem(point.x, point.y, point.curvature));
  }
  curve.ChangeStamp = static_cast<int32_t>(static_cast<uint32_t>(curve.ChangeStamp) & 0x3fffffffu) + 1;
}

// Whether two curves store as the same tree, which is what a load would make of either.
bool StoreTheSame(MEnvelope& a, MEnvelope& b) {
  if (a.GetCount() != b.GetCount()) return false;
  MXmlItem first(MStringT<60>("Transform")), second(MStringT<60>("Transform"));
  MXmlStore saveFirst(MXmlStore::kSave, &first), saveSecond(MXmlStore::kSave, &second);
  a.Store(saveFirst, 1);
  b.Store(saveSecond, 1);
  return first.CompareTheEntireXML(second) == 0;
}

// Guards the shared curves' making, count and freeing: sets are made and destroyed on the
// threads a host creates instances on, never on an audio thread.
std::mutex g_SharedCurvesLock;

}  // namespace

// The defaults of curves kOwnCurveCount and on, and the curve without points, which a state
// that stores no points for a curve loads as.
struct GeneratorTransformations::SharedCurves {
  SharedCurves() {
    for (int i = 0; i < kCurveCount - kOwnCurveCount; ++i) MakeDefaultCurve(m_Defaults[i], kOwnCurveCount + i);
    m_Empty.ChangeStamp = static_cast<int32_t>(static_cast<uint32_t>(m_Empty.ChangeStamp) & 0x3fffffffu) + 1;
  }
  MEnvelope& Default(int k) { return m_Defaults[k - kOwnCurveCount]; }

  MEnvelope m_Defaults[kCurveCount - kOwnCurveCount];
  MEnvelope m_Empty;
  int m_Users = 0;  // sets holding them
  // The ones the sets alive hold; null while no set is.
  static SharedCurves* s_Current;
};

GeneratorTransformations::SharedCurves* GeneratorTransformations::SharedCurves::s_Current = nullptr;

GeneratorTransformations::GeneratorTransformations() {
  for (int k = 0; k < kOwnCurveCount; ++k) MakeDefaultCurve(m_OwnCurves[k], k);
  {
    std::lock_guard<std::mutex> guard(g_SharedCurvesLock);
    if (!SharedCurves::s_Current) SharedCurves::s_Current = new SharedCurves();
    m_Shared = SharedCurves::s_Current;
    ++m_Shared->m_Users;
  }
  for (int k = 0; k < kCurveCount; ++k)
    m_Curves[k].store(k < kOwnCurveCount ? &m_OwnCurves[k] : &m_Shared->Default(k), std::memory_order_relaxed);
}

GeneratorTransformations::~GeneratorTransformations() {
  std::lock_guard<std::mutex> guard(g_SharedCurvesLock);
  if (--m_Shared->m_Users > 0) return;
  delete m_Shared;
  SharedCurves::s_Current = nullptr;
}

int GeneratorTransformations::SharedCurveUsers() {
  std::lock_guard<std::mutex> guard(g_SharedCurvesLock);
  return SharedCurves::s_Current ? SharedCurves::s_Current->m_Users : 0;
}

bool GeneratorTransformations::IsOwn(int k) const { return k < kOwnCurveCount || m_Edited[k - kOwnCurveCount]; }

MEnvelope& GeneratorTransformations::Edit(int k) {
  if (IsOwn(k)) return Curve(k);
  auto own = std::make_unique<MEnvelope>(Curve(k));
  m_Curves[k].store(own.get(), std::memory_order_release);
  m_Edited[k - kOwnCurveCount] = std::move(own);
  return *m_Edited[k - kOwnCurveCount];
}

void GeneratorTransformations::Store(MXmlStore& store) {
  for (int k = 0; k < kCurveCount; ++k) {
    MXmlStore child(store, store.m_Item->GetSubItem(MXmlStore::ElementKey("Transform", k)));
    if (store.IsSaving() || IsOwn(k)) {
      Curve(k).Store(child, 1);
      continue;
    }
    // Loaded over a copy of the shared curve, as a load into it would be, which stays as it
    // is: what loads as one of the shared curves is played from there.
    auto loaded = std::make_unique<MEnvelope>(Curve(k));
    loaded->Store(child, 1);
    MEnvelope* shared = nullptr;
    if (StoreTheSame(*loaded, m_Shared->Default(k))) shared = &m_Shared->Default(k);
    else if (StoreTheSame(*loaded, m_Shared->m_Empty)) shared = &m_Shared->m_Empty;
    if (shared) {
      m_Curves[k].store(shared, std::memory_order_release);
      continue;
    }
    m_Curves[k].store(loaded.get(), std::memory_order_release);
    m_Edited[k - kOwnCurveCount] = std::move(loaded);
  }
}
