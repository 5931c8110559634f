// Turning a recorded grain into a playable one: resampling for a pitch, warping through a
// transformation curve, rendering long grains in chunks just ahead of playback, and the
// linear cross-fade ramps between consecutive grains.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/MAudioBuffer.h"
#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MArrayExactKernels.h"
#include "dsp/kernels/MArraySmoothingKernels.h"
#include "dsp/kernels/MGrainKernels.h"
#include "modules/granular/MSeedcloudProcessor.h"
#include "platform/accelerate/vDSP.h"
#include "platform/ipp/ipps.h"

namespace {

// Syntheses of this length or more are rendered in chunks ahead of playback.
constexpr int kStreamedLength = 5000;
// The smallest chunk a streamed synthesis renders at a time.
constexpr int kMinimumChunk = 1024;
// The cubic stretch keeps up to this many positions on the stack; calls stay below it so
// that it never takes memory from the heap.
constexpr int kStretchRun = 1024;

// Reads channels 0 .. channelCount - 1 of source into at(c) at the warp's fractions (clamped
// to 0 .. 1) of scale, two channels a pass so that each place is formed once for both.
template <class Row>
void ReadWarped(Row at, const MSeedcloudProcessor::Grain& source, int channelCount, const float* fractions, int count,
                float scale) {
  int c = 0;
  for (; c + 1 < channelCount; c += 2)
    MArray_ReadLinear2_FloatPtr(at(c), at(c + 1), source.GetChannel(c), source.GetChannel(c + 1), fractions, count,
                                scale);
  if (c < channelCount) MArray_ReadLinear2_FloatPtr(at(c), nullptr, source.GetChannel(c), nullptr, fractions, count, scale);
}

// Pitch up: o outputs from L inputs (o < L, L > 3), ends kept, the inside through the cubic
// stretch kernel. Its positions stay below L - 2, so it reads no further than input L - 1.
void StretchCubic(float* dst, int o, const float* src, int L) {
  dst[0] = src[0];
  dst[o - 1] = src[L - 1];
  const double step = static_cast<double>(L - 1) / (o - 1);
  for (int done = 0; done < o - 2; done += kStretchRun) {
    const int n = std::min(kStretchRun, o - 2 - done);
    // The bound is the length itself: the kernel only checks the position after each one,
    // and a rounded step must not drop the last output.
    MArrayStretch_CubicFastPtr(dst + 1 + done, n, src, L, (1 + done) * step, step);
  }
}

// Pitch down: o outputs from L inputs (o > L, L > 3) by the Catmull-Rom spline, ends kept.
// Inside, output k reads at k x step (below L - 1), through the grain kernel.
void StretchCatmullRom(float* dst, int o, const float* src, int L) {
  dst[0] = src[0];
  dst[o - 1] = src[L - 1];
  const double step = static_cast<double>(L - 1) / (o - 1);
  MGrain_StretchCatmullRom_FloatPtr(dst + 1, src, L, 1, o - 2, step);
}

// Short sources (L of 3 or less): first and last kept, linear in between.
void StretchShort(float* dst, int o, const float* src, int L) {
  if (o == 1 || L == 1) {
    vDSP_vfill(src, dst, 1, static_cast<vDSP_Length>(o));
    return;
  }
  if (o == L) {
    ippsCopy_32f(src, dst, o);
    return;
  }
  dst[0] = src[0];
  dst[o - 1] = src[L - 1];
  const double step = static_cast<double>(L - 1) / (o - 1);
  for (int k = 1; k < o - 1; ++k) {
    const double t = k * step;
    const int i = std::min(static_cast<int>(t), L - 2);
    const float d = static_cast<float>(t - i);
    dst[k] = src[i] + (src[i + 1] - src[i]) * d;
  }
}

// Writes 0 over those of count samples that do not read 0 (bit for bit): a page that reads 0
// already is not written.
void ClearWhereNonZero(float* dst, int count) {
  constexpr float zero = 0.0f;
  for (int k = 0; k < count; ++k)
    if (std::memcmp(dst + k, &zero, sizeof(float)) != 0) dst[k] = 0.0f;
}

// Multiplies count samples of rows row(0) .. row(channelCount - 1) by the ramp start + k x
// step, two rows a pass so that the ramp is formed once for both.
template <class Row>
void FadeRows(Row row, int channelCount, int count, double start, double step) {
  int c = 0;
  for (; c + 1 < channelCount; c += 2) MGrain_FadeRows_FloatPtr(row(c), row(c + 1), count, start, step);
  if (c < channelCount) MGrain_FadeRows_FloatPtr(row(c), nullptr, count, start, step);
}

void Resample(float* dst, int o, const float* src, int L) {
  if (L <= 3) StretchShort(dst, o, src, L);
  else if (o == L) ippsCopy_32f(src, dst, o);
  else if (o < L) StretchCubic(dst, o, src, L);
  else StretchCatmullRom(dst, o, src, L);
}

}  // namespace

using GrainSynthesis = MSeedcloudProcessor::GrainSynthesis;

void GrainSynthesis::ReleaseSource() {
  if (m_Source) m_Source->ReleaseReference();
  m_Source = nullptr;
  m_Streamed = false;
  m_FadeOutStart = -1;
}

GrainSynthesis::~GrainSynthesis() {
  ReleaseWarp();
  for (int c = 0; c < m_ChannelData.GetCount(); ++c) {
    MGrowableSamples& row = *m_ChannelData[c];
    const char* data = reinterpret_cast<const char*>(row.m_Data);
    if (data && data >= m_CarvedBegin && data < m_CarvedEnd) row.m_Data = nullptr;  // the region's
  }
}

namespace {
// Where a warp's lists start in its room: after the warp, keeping them aligned.
constexpr size_t kWarpListsOffset = (sizeof(MEnvelopeComputer) + 15) / 16 * 16;
}  // namespace

size_t GrainSynthesis::WarpRoomSize(int points) { return kWarpListsOffset + MEnvelopeComputer::RoomSize(points); }

MEnvelopeComputer& GrainSynthesis::Warp() {
  if (m_Warp) return *m_Warp;
  if (m_WarpRoom) {
    // Placed, not allocated: the room's first page takes memory now.
    m_Warp = new (m_WarpRoom) MEnvelopeComputer();
    m_WarpInRoom = true;
    m_Warp->ReserveIn(m_WarpRoom + kWarpListsOffset, m_WarpPoints);
  } else {
    m_Warp = new MEnvelopeComputer();
  }
  return *m_Warp;
}

void GrainSynthesis::ReleaseWarp() {
  if (!m_Warp) return;
  if (m_WarpInRoom) m_Warp->~MEnvelopeComputer();
  else delete m_Warp;
  m_Warp = nullptr;
  m_WarpInRoom = false;
}

void GrainSynthesis::LendWarpRoom(char* room, int points) {
  if (!room || points < 1) return;
  const bool moves = room != m_WarpRoom;
  if (m_Warp && (moves || !m_WarpInRoom)) {
    // Made of the allocator's or in the room it leaves (still readable): a copy in this
    // room takes over.
    auto* moved = new (room) MEnvelopeComputer();
    try {
      *moved = *m_Warp;
    } catch (...) {
      moved->~MEnvelopeComputer();
      throw;
    }
    ReleaseWarp();
    m_Warp = moved;
    m_WarpInRoom = true;
  }
  m_WarpRoom = room;
  m_WarpPoints = points;
  if (m_Warp && (moves || !m_Warp->IsOnLentRoom())) m_Warp->ReserveIn(room + kWarpListsOffset, points);
}

int GrainSynthesis::ReservedLength(int window) { return std::max(kStreamedLength, std::max(window, 0)); }

void GrainSynthesis::GrowRows(int channelCount, int length) {
  MoveCarvedRowsThatLack(channelCount, length);
  ResizeRows(m_ChannelData, channelCount, length);
}

void GrainSynthesis::MoveCarvedRowsThatLack(int channelCount, int length) {
  for (int c = 0; c < std::min(channelCount, m_ChannelData.GetCount()); ++c) {
    MGrowableSamples& row = *m_ChannelData[c];
    const char* data = reinterpret_cast<const char*>(row.m_Data);
    if (row.m_Capacity >= length + 1 || !data || data < m_CarvedBegin || data >= m_CarvedEnd) continue;
    // A carved row cannot grow in place: its samples move to storage of the allocator's, as
    // growing would have moved them.
    MGrowableSamples grown;
    grown.Reserve(length + 1, true);
    std::memcpy(grown.m_Data, row.m_Data, sizeof(float) * static_cast<size_t>(row.m_Capacity));
    row.m_Data = grown.m_Data;
    row.m_Capacity = grown.m_Capacity;
    grown.m_Data = nullptr;
    grown.m_Capacity = 0;
  }
}

void GrainSynthesis::Reserve(int channelCount, int window, int chunk, int curvePoints, MGrowableSamples* sharedPositions) {
  m_Window = std::max(window, 0);
  // Rendered at once: up to kStreamedLength - 1 samples; streamed: the window. Every
  // sample is rendered before it is played, so the rows need no clearing.
  MoveCarvedRowsThatLack(channelCount, ReservedLength(m_Window));
  ReserveRows(m_ChannelData, channelCount, ReservedLength(m_Window));
  // Each separate scratch costs at least the page its allocation starts on; one a voice
  // serves all of its syntheses as well.
  m_SharedReadPositions = sharedPositions;
  if (sharedPositions) m_ReadPositions.Free();
  ReadPositions().Reserve(std::max({kStreamedLength, chunk, kMinimumChunk}), true);
  // A warp of its player's room is made when it is first used; one without room now.
  if (m_Warp || !m_WarpRoom) Warp().Reserve(curvePoints);
}

void GrainSynthesis::Prepare(Grain& source, double pitch, MEnvelope* curve, int channelCount, GrainSynthesis** compiled) {
  ReleaseSource();
  m_WindowStart = 0;
  m_RenderedCount = 0;
  m_RenderMode = -1;
  m_FadeInSize = 0;
  m_FadeOutSize = 0;
  if (channelCount < 0) channelCount = 0;

  const int L = source.m_SampleCount;
  const bool zeroPitch = std::fabs(pitch) < 1e-10;
  const double ratio = std::exp(-0.057762265046662105 * pitch);
  int length = zeroPitch ? L : static_cast<int>(L * ratio);
  // A synthesis rendered at once needs the compiled curve only here, so it may use the one
  // another synthesis of the group last compiled from the same curve (its compile is
  // brought up to date like an own one); a streamed one evaluates its own as it plays.
  MEnvelopeComputer* warp = nullptr;
  const bool atOnce = std::max(length, 2) < kStreamedLength;
  // Silence reads the same at any pitch and through any warp: a silent source compiles no
  // curve and reads no sample.
  const bool silent = source.m_Silent && L >= 1 && atOnce;
  if (silent) curve = nullptr;
  if (curve && compiled && atOnce) {
    GrainSynthesis* holder = *compiled;
    if (holder && holder != this && !holder->m_Streamed && holder->m_Warp && holder->m_Warp->SourceEnvelope == curve)
      warp = holder->m_Warp;
  }
  if (curve) {
    try {
      if (!warp) warp = &Warp();
      warp->Initialize(*curve, 0, 0);
      if (compiled && atOnce && warp == m_Warp) *compiled = this;
    } catch (...) {
      // A curve that cannot be compiled now (its lock is busy or a point is damaged)
      // leaves this grain unwarped rather than silent.
      curve = nullptr;
    }
  }

  int fade = zeroPitch ? source.m_FadeSize : static_cast<int>(source.m_FadeSize * ratio);
  // A synthesis of fewer than 2 samples would never let its player move on.
  length = std::max(length, 2);
  fade = std::max(0, std::min(fade, length / 2));
  m_SampleCount = length;
  m_FadeSize = fade;
  // A windowed streamed synthesis holds only what its window needs ahead of playback.
  const bool windowed = m_Window > 0 && length >= kStreamedLength && L >= 1;
  GrowRows(channelCount, windowed ? std::min(length, m_Window) : length);
  if (silent) {
    // Rows known to read 0 over the length are left alone: the rows of a player that has
    // played nothing but silence are then never touched, neither by its blocks nor by a set-up
    // or a reset that starts it on the silent grain again.
    if (m_ZeroLength < length) {
      for (int c = 0; c < channelCount; ++c) ClearWhereNonZero(GetChannel(c) + m_ZeroLength, length - m_ZeroLength);
      m_ZeroLength = length;
    }
    return;
  }
  m_ZeroLength = 0;
  if (L < 1) {
    // Nothing recorded: play silence of the same shape.
    for (int c = 0; c < channelCount; ++c) vDSP_vclr(GetChannel(c), 1, static_cast<vDSP_Length>(length));
    return;
  }
  ResizeRows(source.m_ChannelData, channelCount, L);
  // The guard sample repeats the last one, so interpolating on the last sample reads a
  // defined value (and a single-sample source reads as a constant).
  for (int c = 0; c < channelCount; ++c) source.GetChannel(c)[L] = source.GetChannel(c)[L - 1];

  m_Streamed = length >= kStreamedLength;
  if (m_Streamed) {
    source.AddReference();
    m_Source = &source;
    m_RenderMode = curve ? 0 : (zeroPitch ? 1 : 2);
    return;
  }

  if (curve) {
    MGrowableSamples& scratch = ReadPositions();
    scratch.Reserve(length, true);
    float* positions = scratch.m_Data;
    const double x0 = warp->MinX;
    const double x1 = warp->MaxX;
    warp->GetIncreasing(positions, x0, (x1 - x0) / length, length);
    // Places 0 .. L - 2: the last sample is read only as the neighbour of the one before.
    const float scale = static_cast<float>(std::max(L - 2, 0));
    ReadWarped([this](int c) { return GetChannel(c); }, source, channelCount, positions, length, scale);
    return;
  }
  for (int c = 0; c < channelCount; ++c) {
    if (zeroPitch) ippsCopy_32f(source.GetChannel(c), GetChannel(c), std::min(length, L + 1));
    else Resample(GetChannel(c), length, source.GetChannel(c), L);
  }
}

void GrainSynthesis::RenderAhead(int channelCount, int from, int count) {
  if (!m_Streamed) return;
  // Channels beyond those it was prepared with are not rendered (the player writes silence).
  channelCount = std::min({channelCount, m_ChannelData.GetCount(), m_Source->m_ChannelData.GetCount()});
  while (m_Streamed && m_RenderedCount < from + count && m_RenderedCount < m_SampleCount) {
    const int chunk = std::min(std::max(count, kMinimumChunk), m_SampleCount - m_RenderedCount);
    const int start = m_RenderedCount;
    if (m_Window > 0) Slide(channelCount, from, start + chunk);
    m_RenderedCount += chunk;
    RenderChunk(channelCount, start, chunk);
  }
}

void GrainSynthesis::Slide(int channelCount, int from, int end) {
  // Samples before `from` are played: the window moves on to it when the chunk would
  // not fit, keeping what is rendered beyond it.
  const int rows = m_ChannelData.GetCount();
  if (rows <= 0 || end - m_WindowStart <= m_ChannelData[0]->m_Capacity - 1) return;
  const int start = std::max(m_WindowStart, std::min(from, m_RenderedCount));
  const int kept = m_RenderedCount - start;
  for (int c = 0; c < rows; ++c) {
    float* row = m_ChannelData[c]->m_Data;
    if (kept > 0 && start > m_WindowStart) std::memmove(row, row + (start - m_WindowStart), sizeof(float) * kept);
  }
  m_WindowStart = start;
  // Reads longer than the window allows grow it (allocating) rather than fail.
  GrowRows(std::max(channelCount, rows), end - m_WindowStart);
}

void GrainSynthesis::RenderChunk(int channelCount, int start, int count) {
  const Grain& source = *m_Source;
  const int L = source.m_SampleCount;
  const int o = m_SampleCount;
  if (m_RenderMode == 0) {
    MGrowableSamples& scratch = ReadPositions();
    scratch.Reserve(count, true);
    float* positions = scratch.m_Data;
    // Made by Prepare, which chose this mode for a curve it compiled.
    MEnvelopeComputer& warp = *m_Warp;
    const double x0 = warp.MinX;
    const double width = warp.MaxX - x0;
    warp.GetIncreasing(positions, x0 + width * (static_cast<double>(start) / (o - 1)), width / o, count);
    const float scale = static_cast<float>(std::max(L - 2, 0));
    ReadWarped([this, start](int c) { return At(c, start); }, source, channelCount, positions, count, scale);
  } else if (m_RenderMode == 2) {
    // Sample k read linearly at k x step, the places formed in double.
    const double step = static_cast<double>(std::max(L - 2, 0)) / (o - 1);
    for (int c = 0; c < channelCount; ++c)
      MGrain_ReadLinearSteps_FloatPtr(At(c, start), source.GetChannel(c), start, count, step);
  } else {
    for (int c = 0; c < channelCount; ++c)
      ippsCopy_32f(source.GetChannel(c) + start, At(c, start), std::min(count, L + 1 - start));
  }
  if (m_FadeSize < 1) return;
  for (int c = 0; c < channelCount; ++c) {
    float* data = At(c, start);
    if (start < m_FadeInSize)
      MArrayOp::Fade(data, std::min(count, m_FadeInSize - start), -start, 0.0f, m_FadeInSize - start, 1.0f, 1.0f);
    if (m_FadeOutStart >= 0) {
      const int end = m_FadeOutStart + m_FadeOutSize;
      if (end <= start) vDSP_vclr(data, 1, static_cast<vDSP_Length>(count));
      else MArrayOp::Fade(data, count, m_FadeOutStart - start, 1.0f, end - start, 0.0f, 1.0f);
    }
  }
}

void GrainSynthesis::StartCrossFade(GrainSynthesis& current, int position, GrainSynthesis& next, int channelCount) {
  if (next.m_FadeSize < 1) return;
  // The fade-out below writes the current rows (a fade of 0 may leave -0).
  current.m_ZeroLength = 0;
  const int nextChannels = std::min(channelCount, next.m_ChannelData.GetCount());
  const int currentChannels = std::min(channelCount, current.m_ChannelData.GetCount());
  const int overlap = std::min(next.m_FadeSize, current.m_SampleCount - position);
  if (overlap < 1) return;
  next.m_FadeInSize = overlap;
  if (!next.m_Streamed) {
    if (overlap > 1) FadeRows([&next](int c) { return next.GetChannel(c); }, nextChannels, overlap, 0.0, 1.0 / (overlap - 1));
  }
  if (current.m_Streamed) {
    current.m_FadeOutStart = position;
    current.m_FadeOutSize = overlap;
    const int rendered = current.m_RenderedCount - position;
    if (rendered > 0) {
      for (int c = 0; c < currentChannels; ++c)
        MArrayOp::Fade(current.At(c, position), rendered, 0, 1.0f, overlap, 0.0f, 1.0f);
    }
    return;
  }
  if (overlap == 1) {
    for (int c = 0; c < currentChannels; ++c) current.At(c, position)[0] = 0.0f;
    return;
  }
  FadeRows([&current, position](int c) { return current.At(c, position); }, currentChannels, overlap, 1.0,
           -1.0 / (overlap - 1));
}
