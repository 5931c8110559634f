#include "modules/granular/MSeedcloudProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "kernel/MException.h"
#include "kernel/MKeywordTables.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "platform/ipp/ipps.h"
#include "platform/vm/VirtualMemory.h"

const char* const (&MSeedcloudProcessor::MPitchRandomMode::Names)[MSeedcloudProcessor::MPitchRandomMode::Count] =
    MKeywords::MSeedcloudProcessor::MPitchRandomMode::Names;

uint32_t (*MSeedcloudProcessor::ClockOverride)() = nullptr;

uint32_t MSeedcloudProcessor::ClockSeed() {
  if (ClockOverride) return ClockOverride();
  const double milliseconds = CFAbsoluteTimeGetCurrent() * 1000.0;
  if (!(std::fabs(milliseconds) < 9.2e18)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(milliseconds)));
}

void MSeedcloudProcessor::ResizeRows(ChannelRows& rows, int channelCount, int length) {
  if (channelCount < 0) channelCount = 0;
  if (length < 0) length = 0;
  while (rows.GetCount() < channelCount) {
    MGrowableSamples* row = new MGrowableSamples();
    try {
      row->Reserve(length + 1, true);
    } catch (...) {
      delete row;
      throw;
    }
    // A row added to a grain that had fewer channels reads as silence.
    std::fill(row->m_Data, row->m_Data + row->m_Capacity, 0.0f);
    row->m_Size = length;
    rows.Add(row);
  }
  for (int c = 0; c < channelCount; ++c) {
    MGrowableSamples& row = *rows[c];
    // One guard sample past the end: the cubic stretch reads one sample beyond its range.
    if (row.m_Capacity < length + 1) row.Reserve(length + 1, true);
    if (row.m_Size < length) row.m_Size = length;
  }
}

void MSeedcloudProcessor::ReserveRows(ChannelRows& rows, int channelCount, int length) {
  length = std::max(length, 0);
  for (int c = 0; c < std::max(channelCount, 0); ++c) {
    if (c == rows.GetCount()) {
      auto row = std::make_unique<MGrowableSamples>();
      row->Reserve(length + 1, true);
      rows.Add(row.release());
    } else {
      rows[c]->Reserve(length + 1, true);
    }
  }
}

bool MSeedcloudProcessor::RowsHold(const ChannelRows& rows, int channelCount, int length) {
  if (rows.GetCount() < channelCount) return false;
  for (int c = 0; c < channelCount; ++c)
    if (rows[c]->m_Capacity < length + 1) return false;
  return true;
}

// ---- Pipeline ----------------------------------------------------------------------------

MSeedcloudProcessor::Pipeline::Pipeline() : m_RandomState(ClockSeed()) {}

MSeedcloudProcessor::Pipeline::~Pipeline() {
  m_Finished.Clear(0, 1);
  DeleteGrains();
}

void MSeedcloudProcessor::Pipeline::DeleteGrains() {
  for (int i = 0; i < m_Grains.GetCount(); ++i) {
    ChannelRows& rows = m_Grains[i]->m_ChannelData;
    for (int c = 0; c < rows.GetCount(); ++c) {
      const char* data = reinterpret_cast<const char*>(rows[c]->m_Data);
      for (const Region& region : m_Regions) {
        const char* start = static_cast<const char*>(region.m_Address);
        if (data >= start && data < start + region.m_Size) {
          rows[c]->m_Data = nullptr;  // the region's, not the allocator's
          rows[c]->m_Capacity = rows[c]->m_Size = 0;
          break;
        }
      }
    }
  }
  m_Grains.Clear(0, 1);
  for (const Region& region : m_Regions) PlatformReleaseRegion(region.m_Address, region.m_Size);
  m_Regions.clear();
}

// ---- Engine ------------------------------------------------------------------------------

MSeedcloudProcessor::MSeedcloudProcessor() : m_RandomState(ClockSeed()) {}

void MSeedcloudProcessor::Initialize(char keepRandomState) {
  if (!keepRandomState) m_RandomState = 0;
}

void MSeedcloudProcessor::SetGrainSizeLimits(int minSize, int randomSize, double crossFadeRatio) {
  m_MinGrainSize = std::max(minSize, 2);
  m_MaxGrainSize = m_MinGrainSize + std::max(randomSize, 0);
  m_CrossFadeRatio = crossFadeRatio;
  m_CrossFadeSize = static_cast<int>(m_MinGrainSize * 0.5 * m_CrossFadeRatio);
}

void MSeedcloudProcessor::InitializePipeline(Pipeline& pipeline, int channelCount, char keepRandomState,
                                             char recordedOnly) {
  if (!pipeline.m_Regions.empty() && pipeline.m_ReservedChannels != std::max(channelCount, 0)) FreePipeline(pipeline);
  if (!keepRandomState) pipeline.m_RandomState = 0;
  m_CrossFadeSize = static_cast<int>(m_MinGrainSize * 0.5 * m_CrossFadeRatio);
  for (int i = 0; i < pipeline.m_Grains.GetCount(); ++i) {
    Grain& grain = *pipeline.m_Grains[i];
    // What the recording wrote: the grain being recorded as far as it got (nothing when it
    // got nowhere), every other one over the length it completed.
    const int recorded =
        !recordedOnly ? -1 : (&grain == pipeline.m_Current ? pipeline.m_WritePosition : grain.m_SampleCount);
    grain.m_SampleCount = 0;
    grain.m_References.store(0, std::memory_order_relaxed);
    grain.m_EndOffset = 0;
    grain.m_FadeSize = 0;
    ResizeRows(grain.m_ChannelData, channelCount, 0);
    for (int c = 0; c < channelCount; ++c) {
      MGrowableSamples& row = *grain.m_ChannelData[c];
      std::fill(row.m_Data, row.m_Data + (recorded >= 0 ? std::min(recorded, row.m_Size) : row.m_Size), 0.0f);
    }
  }
  // The list keeps its room (reserved at set-up) for the next blocks.
  pipeline.m_Finished.Clear(0, 0);
  StartGrain(pipeline, channelCount);
  pipeline.m_WritePosition = 0;
}

void MSeedcloudProcessor::InitializeSnapshot(Pipeline& snapshot, char keepRandomState) {
  if (!keepRandomState) snapshot.m_RandomState = 0;
  snapshot.m_Finished.Clear(0, 0);
  if (snapshot.m_Current) snapshot.m_Current->ReleaseReference();
  snapshot.m_Current = nullptr;
  snapshot.m_WritePosition = 0;
}

void MSeedcloudProcessor::ReservePipeline(Pipeline& pipeline, int channelCount, int longGrains, int longLength,
                                          int shortGrains, int shortLength, int finished) {
  channelCount = std::max(channelCount, 0);
  longLength = std::max(longLength, 0);
  shortLength = std::max(shortLength, 0);
  if (!pipeline.m_Regions.empty() && pipeline.m_ReservedChannels != channelCount) FreePipeline(pipeline);
  // How many of each the pool lacks; grains that hold the long length hold the short one.
  int holdingLong = 0, holdingShort = 0;
  for (int i = 0; i < pipeline.m_Grains.GetCount(); ++i) {
    const ChannelRows& rows = pipeline.m_Grains[i]->m_ChannelData;
    holdingLong += RowsHold(rows, channelCount, longLength);
    holdingShort += RowsHold(rows, channelCount, shortLength);
  }
  const int newLong = std::max(longGrains - holdingLong, 0);
  const bool longHoldsShort = MNextPowerOfTwo(longLength + 1) >= shortLength + 1;
  const int newShort = std::max(longGrains + shortGrains - holdingShort - (longHoldsShort ? newLong : 0), 0);
  pipeline.m_Finished.AllocateUp(finished);
  // Rows as ReserveRows makes them (a guard sample, a power of two), each on its own cache
  // lines. Not cleared: every sample is recorded before it is read.
  constexpr long long kRowAlignment = 64;
  auto rowBytes = [](int length) {
    const long long bytes = static_cast<long long>(MNextPowerOfTwo(length + 1)) * static_cast<long long>(sizeof(float));
    return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  };
  const long long page = PlatformPageSize();
  long long size = channelCount * (newLong * rowBytes(longLength) + newShort * rowBytes(shortLength));
  size = (size + page - 1) / page * page;
  char* next = nullptr;
  if (size > 0) {
    void* address = PlatformReserveRegion(size);
    if (!address) throw MException("", "Out of memory.", 0);
    try {
      pipeline.m_Regions.push_back(Pipeline::Region{address, size});
    } catch (...) {
      PlatformReleaseRegion(address, size);
      throw MException("", "Out of memory.", 0);
    }
    next = static_cast<char*>(address);
    // From here the pool counts as reserved, also when carving fails part-way: a bounded
    // pool never grows a row, and the carved ones cannot grow.
    pipeline.m_ReservedChannels = channelCount;
  }
  // Each grain and row joins the pool before it takes carved storage, so that one the
  // allocator fails to place is deleted holding none, and DeleteGrains finds every other.
  auto add = [&](int length, bool first) {
    auto grain = std::make_unique<Grain>();
    if (first) pipeline.m_Grains.Insert(0, grain.get());
    else pipeline.m_Grains.Add(grain.get());
    Grain& made = *grain.release();
    for (int c = 0; c < channelCount; ++c) {
      auto row = std::make_unique<MGrowableSamples>();
      made.m_ChannelData.Add(row.get());
      MGrowableSamples& carved = *row.release();
      carved.m_Data = reinterpret_cast<float*>(next);
      carved.m_Capacity = MNextPowerOfTwo(length + 1);
      next += rowBytes(length);
    }
  };
  try {
    for (int i = 0; i < newLong; ++i) add(longLength, false);
    // The shorter ones go first, so short grains take them before the long ones.
    for (int i = 0; i < newShort; ++i) add(shortLength, true);
  } catch (const MException&) {
    throw;
  } catch (...) {
    throw MException("", "Out of memory.", 0);
  }
  pipeline.m_ReservedChannels = channelCount;
}

void MSeedcloudProcessor::FreePipeline(Pipeline& pipeline) {
  pipeline.m_Finished.Clear(0, 0);
  pipeline.m_Current = nullptr;  // one of the grains deleted
  pipeline.m_WritePosition = 0;
  pipeline.DeleteGrains();
  pipeline.m_ReservedChannels = -1;
}

int MSeedcloudProcessor::DrawGrainLength(Pipeline& pipeline) const {
  // A grain of fewer than 2 samples would complete without consuming input (and could not
  // be interpolated), whatever the caller left in the limits.
  const int minSize = std::max(m_MinGrainSize, 2);
  const int maxSize = std::max(m_MaxGrainSize, minSize);
  const int draw = NextRandom(pipeline.m_RandomState);
  return minSize + draw % (maxSize - minSize + 1);
}

void MSeedcloudProcessor::SetGrainLength(Grain& grain, int length, int fitChannels, bool* cut) const {
  if (cut) *cut = false;
  if (fitChannels > 0) {
    // Rows keep one guard sample past the end.
    int room = grain.m_ChannelData.GetCount() >= fitChannels ? INT_MAX : 0;
    for (int c = 0; c < std::min(fitChannels, grain.m_ChannelData.GetCount()); ++c)
      room = std::min(room, grain.m_ChannelData[c]->m_Capacity - 1);
    if (cut) *cut = length > room;
    length = std::min(length, room);
  }
  grain.m_SampleCount = length;
  grain.m_FadeSize = std::max(0, std::min(grain.m_SampleCount / 2, m_CrossFadeSize));
}

bool MSeedcloudProcessor::StartGrain(Pipeline& pipeline, int channelCount, bool* cut) {
  const int length = DrawGrainLength(pipeline);
  const bool bounded = pipeline.m_ReservedChannels >= 0 && pipeline.m_ReservedChannels == channelCount;
  Grain* grain = nullptr;
  Grain* firstFree = nullptr;
  for (int i = 0; i < pipeline.m_Grains.GetCount(); ++i) {
    Grain* candidate = pipeline.m_Grains[i];
    if (candidate->m_References.load(std::memory_order_relaxed) > 0) continue;
    if (!firstFree) firstFree = candidate;
    if (RowsHold(candidate->m_ChannelData, channelCount, length)) {
      grain = candidate;
      break;
    }
  }
  const bool fits = grain != nullptr;
  if (!grain && bounded && firstFree) {
    // No free grain holds the length: the free one with the longest rows (a grain needs 2
    // samples and the guard).
    int longest = 2;
    for (int i = 0; i < pipeline.m_Grains.GetCount(); ++i) {
      Grain* candidate = pipeline.m_Grains[i];
      if (candidate->m_References.load(std::memory_order_relaxed) > 0) continue;
      if (candidate->m_ChannelData.GetCount() < channelCount) continue;
      int room = INT_MAX;
      for (int c = 0; c < channelCount; ++c) room = std::min(room, candidate->m_ChannelData[c]->m_Capacity - 1);
      if (room > longest || (room == longest && !grain)) {
        grain = candidate;
        longest = room;
      }
    }
  } else if (!grain) {
    grain = firstFree;
  }
  if (!grain) {
    // Every grain of a bounded pool is held: nothing new is made inside a block.
    if (bounded) return false;
    grain = pipeline.m_Grains.Add(new Grain());
  }
  pipeline.m_Current = grain;
  grain->AddReference();
  SetGrainLength(*grain, length, bounded && !fits ? channelCount : 0, cut);
  ResizeRows(grain->m_ChannelData, channelCount, grain->m_SampleCount);
  return true;
}

void MSeedcloudProcessor::SetFinalGrainSize(int size) {
  const int total = size + static_cast<int>(size * (m_CrossFadeRatio * 0.5));
  m_MinGrainSize = m_MaxGrainSize = total;
  m_CrossFadeSize = static_cast<int>(total * (m_CrossFadeRatio * 0.5));
}

void MSeedcloudProcessor::Process(Pipeline& pipeline, float** input, int count, int channelCount, int cutPosition) {
  for (int i = 0; i < pipeline.m_Finished.GetCount(); ++i) pipeline.m_Finished[i]->ReleaseReference();
  pipeline.m_Finished.Clear(0, 0);
  if (count <= 0) return;
  if (!pipeline.m_Current) {
    if (!StartGrain(pipeline, channelCount)) return;
    pipeline.m_WritePosition = 0;
  }

  int offset = 0;
  bool cutConsidered = false;
  while (offset < count) {
    Grain& grain = *pipeline.m_Current;
    int chunk = std::max(0, std::min(count - offset, grain.m_SampleCount - pipeline.m_WritePosition));
    if (!cutConsidered) {
      cutConsidered = true;
      if (cutPosition > 0 && chunk >= cutPosition && pipeline.m_WritePosition + chunk > 15) {
        grain.m_SampleCount = pipeline.m_WritePosition + cutPosition;
        grain.m_FadeSize = std::min(grain.m_SampleCount / 2, m_CrossFadeSize);
        chunk = cutPosition;
      }
    }
    ResizeRows(grain.m_ChannelData, channelCount, grain.m_SampleCount);
    for (int c = 0; c < channelCount; ++c)
      ippsCopy_32f(input[c] + offset, grain.GetChannel(c) + pipeline.m_WritePosition, chunk);
    pipeline.m_WritePosition += chunk;
    offset += chunk;

    if (pipeline.m_WritePosition < grain.m_SampleCount) {
      // The sizes dropped while a long grain was recording: end it soon.
      if (grain.m_SampleCount >= 4 * static_cast<long long>(m_MaxGrainSize)) {
        grain.m_SampleCount = std::max(pipeline.m_WritePosition + 1, m_MaxGrainSize);
        grain.m_FadeSize = std::min(grain.m_SampleCount / 2, m_CrossFadeSize);
      }
      break;
    }

    grain.m_EndOffset = offset;
    const int completed = grain.m_SampleCount;
    bool cut = false;
    if (StartGrain(pipeline, channelCount, &cut)) {
      pipeline.m_Finished.Add(&grain);
    } else {
      // A bounded pool with every grain held: this grain is not handed out but recorded
      // over, as the next one would have been, from the samples it ends with.
      SetGrainLength(grain, DrawGrainLength(pipeline), channelCount, &cut);
    }
    Grain& next = *pipeline.m_Current;
    // The new grain begins with the samples the players cross-fade over; it keeps at least
    // one sample to record, so every grain consumes input. A grain cut to the room a
    // bounded pool had left keeps at least half of it for new input, so that the grains a
    // block completes stay within what the pool's lists were reserved for.
    int overlap = std::min(m_CrossFadeSize, completed);
    overlap = std::max(0, std::min(overlap, next.m_SampleCount - 1));
    if (cut) overlap = std::min(overlap, next.m_SampleCount / 2);
    for (int c = 0; c < channelCount; ++c) {
      const float* from = grain.GetChannel(c) + completed - overlap;
      if (&next == &grain) std::memmove(next.GetChannel(c), from, sizeof(float) * overlap);
      else ippsCopy_32f(from, next.GetChannel(c), overlap);
    }
    pipeline.m_WritePosition = overlap;
  }
}

void MSeedcloudProcessor::MergePipelines(Pipeline& first, Pipeline& second, MPointerList<Grain>& list, double ratio) {
  for (int i = 0; i < first.m_Finished.GetCount(); ++i) {
    const double u = RandomFraction(m_RandomState);
    Grain* grain = first.m_Finished[i];
    // The recordings may have cut their grains differently: where the second has no grain
    // i the first one's stands in.
    if (u < ratio && i < second.m_Finished.GetCount()) grain = second.m_Finished[i];
    list.Add(grain);
  }
}

void MSeedcloudProcessor::ClonePipeline(Pipeline& snapshot, Pipeline& source) {
  if (&snapshot == &source) return;
  // A snapshot taken again without ReleasePipeline still holds the grains of the last
  // one; holding them for good would keep them from ever being reused.
  ReleasePipeline(snapshot);
  snapshot.DeleteGrains();
  snapshot.m_Current = nullptr;  // it was one of the grains just deleted
  snapshot.m_WritePosition = 0;
  snapshot.m_Finished.Clear(0, 0);
  for (int i = 0; i < source.m_Finished.GetCount(); ++i) {
    Grain* grain = source.m_Finished[i];
    grain->AddReference();
    snapshot.m_Finished.Add(grain);
  }
}

void MSeedcloudProcessor::ReleasePipeline(Pipeline& pipeline) {
  for (int i = 0; i < pipeline.m_Finished.GetCount(); ++i) pipeline.m_Finished[i]->ReleaseReference();
  pipeline.m_Finished.Clear(0, 0);
}
