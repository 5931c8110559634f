// The meters' value sources: block intake, pixel cutting, per-pixel reduction, ballistics and
// the history rings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "gui/meters/MMeters.h"
#include "kernel/MLocale.h"

namespace {

// Initialize compares a tenth of the rate with this, so a rate of zero gives a release factor of 0
// rather than a division by zero.
constexpr double kTolerance = 1e-10;
// Gains below this count as this (a reduction of 100 dB).
constexpr double kSmallestGain = 1e-5;
// Gain-reduction factors are shown up to 40 dB.
constexpr double kLargestShownReduction = 100;

// Eight independent lanes, so the compiler can keep them in one vector register; NaNs are
// passed over (std::max keeps its first argument when the second is NaN).
float LargestMagnitude(const float* samples, int count) {
  // Starting at zero means an empty block, or one holding nothing but NaNs, measures as 0.
  float lanes[8] = {};
  int i = 0;
  for (; i + 8 <= count; i += 8)
    for (int k = 0; k < 8; ++k) lanes[k] = std::max(lanes[k], std::fabs(samples[i + k]));
  float largest = 0;
  for (int k = 0; k < 8; ++k) largest = std::max(largest, lanes[k]);
  // The samples left over after the groups of eight: with a count of 19, two rounds fill the lanes
  // and the last three samples are handled here.
  for (; i < count; ++i) largest = std::max(largest, std::fabs(samples[i]));
  return largest;
}

// An empty block, or one of NaNs alone, yields infinity. The gain code below turns that into a
// gain of 1, which means no reduction.
float Smallest(const float* samples, int count) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  float lanes[8] = {kInfinity, kInfinity, kInfinity, kInfinity, kInfinity, kInfinity, kInfinity, kInfinity};
  int i = 0;
  // Written as comparisons of the new value first, the form the compiler turns into vector
  // minima (a NaN sample is passed over).
  for (; i + 8 <= count; i += 8)
    for (int k = 0; k < 8; ++k) {
      const float x = samples[i + k];
      lanes[k] = x < lanes[k] ? x : lanes[k];
    }
  float smallest = kInfinity;
  for (int k = 0; k < 8; ++k) smallest = std::min(smallest, lanes[k]);
  for (; i < count; ++i) smallest = std::min(smallest, samples[i]);
  return smallest;
}

// Widens lowest .. highest by the samples. Locals instead of the references, so the compiler
// need not fear that they alias the samples.
void Limits(const float* samples, int count, float& lowest, float& highest) {
  // The lanes start from the caller's limits, so the result can only widen them and a count of 0
  // returns them unchanged.
  float l = lowest, h = highest;
  float low[8], high[8];
  for (int k = 0; k < 8; ++k) low[k] = l, high[k] = h;
  int i = 0;
  for (; i + 8 <= count; i += 8)
    for (int k = 0; k < 8; ++k) {
      const float x = samples[i + k];
      low[k] = x < low[k] ? x : low[k];
      high[k] = x > high[k] ? x : high[k];
    }
  for (int k = 0; k < 8; ++k) {
    l = std::min(l, low[k]);
    h = std::max(h, high[k]);
  }
  for (; i < count; ++i) {
    l = std::min(l, samples[i]);
    h = std::max(h, samples[i]);
  }
  lowest = l;
  highest = h;
}

// base^n by squaring: one power per pixel instead of a smoothing step per sample.
double IntegerPower(double base, int n) {
  // An n of 0 or less skips the loop and gives 1. For n = 5 and base 0.5, the set bits 1 and 4
  // multiply in 0.5 and 0.0625, giving 0.03125 after three rounds.
  double result = 1;
  while (n > 0) {
    if (n & 1) result *= base;
    base *= base;
    n >>= 1;
  }
  return result;
}

// Holds a lock for the scope: waiting, or only trying.
class RingLocker {
 public:
  // A null lock counts as held, so a source without an owner runs its guarded code without
  // locking. The destructor leaves the lock only if it was really entered, which matters after a
  // failed try.
  RingLocker(MLock* lock, bool wait) : m_Lock(lock), m_Held(!lock || lock->Enter(wait, 1, false)) {}
  ~RingLocker() {
    if (m_Lock && m_Held) m_Lock->Exit(1);
  }
  RingLocker(const RingLocker&) = delete;
  RingLocker& operator=(const RingLocker&) = delete;
  bool IsHeld() const { return m_Held; }

 private:
  MLock* m_Lock;
  bool m_Held;
};

}  // namespace

// ---- Transforms -------------------------------------------------------------------------------

double MMetersTransforms::MLog1(double x) { return 1 + std::log10(std::max(x, 1e-20)) / 4; }

// Spans one decade: 1 maps to 1 and 0.1 to 0. Smaller values go negative, down to -19 at the 1e-20
// floor that keeps the logarithm finite.
double MMetersTransforms::MLog3(double x) { return 1 + std::log10(std::max(x, 1e-20)); }

double MMetersTransforms::TLog(double x, int range) {
  // A range of 0 would divide by zero; the display then spans the default 40 dB.
  const double r = range != 0 ? range : -40;
  // The range is a negative number of decibels. With -40, x = 1 gives 1, x = 0.1 gives (-40 + 20)
  // / -40 = 0.5, and x = 0.01 gives 0. Results are not clamped to 0 .. 1.
  return (r - 20 * std::log10(std::max(x, 1e-20))) / r;
}

// ---- Channel ----------------------------------------------------------------------------------

void MMeters::MChannel::ResetToConstruction() {
  // The ring and its write position are left alone. The release and hold set here are only
  // defaults; the multichannel Initialize replaces them right afterwards.
  SetSquared(0);
  m_Release = kDefaultRelease;
  SetPeak(0);
  m_HoldCounter = 0;
  m_HoldLength = 256;
  SetMaximum(0);
}

// Only the maximum takes the rest value; level and peak go to 0. Release, hold length and the ring
// history survive.
void MMeters::MChannel::ResetValues(double rest) {
  SetMaximum(rest);
  SetSquared(0);
  SetPeak(0);
  m_HoldCounter = 0;
}

// The level is kept squared, so the release factor acts on the square and the root is taken only
// when the value is read.
double MMeters::MChannel::GetValue() const { return std::sqrt(GetSquared()); }

// The callers hold the ring lock. A length of 0 also tells ProcessChannels that there is no time
// graph, after which it measures whole blocks instead of pixels.
void MMeters::MChannel::FreeRing() {
  delete[] m_Ring;
  m_Ring = nullptr;
  m_RingCapacity = 0;
  m_RingLength.store(0, std::memory_order_relaxed);
  m_WritePosition = 0;
}

void MMeters::MChannel::FillRing(float rest) {
  std::fill(m_Ring, m_Ring + GetRingLength(), rest);
  m_WritePosition = 0;
}

// Changes the ring's length while keeping as much history as fits. An unchanged length returns
// early with contents and write position intact, and a length of 0 frees the ring.
void MMeters::MChannel::PrepareBuffers(int length, char staticMode, float restValue) {
  length = std::max(length, 0);
  const int old = GetRingLength();
  if (length == old) return;
  if (length == 0) {
    FreeRing();
    return;
  }
  float* ring = new float[static_cast<size_t>(length)];
  if (staticMode) {
    // In static mode each value keeps its index: shrinking cuts off the end, growing adds rest
    // values there, and a write position now outside the ring starts over at 0.
    const int kept = std::min(old, length);
    std::copy(m_Ring, m_Ring + kept, ring);
    std::fill(ring + kept, ring + length, restValue);
    if (m_WritePosition >= length) m_WritePosition = 0;
  } else {
    // Oldest first: the next write goes where the oldest value is.
    const int start = m_WritePosition > 0 && m_WritePosition < old ? m_WritePosition : 0;
    // Example: the ring e f c d with write position 2 has c as its oldest value. Shrinking to 3
    // reads indices 3, 0, 1 and leaves d e f; growing to 6 gives two rest values, then c d e f.
    // With no old ring, kept is 0 and the modulo by old is never reached.
    const int kept = std::min(old, length);
    const int padding = length - kept;
    std::fill(ring, ring + padding, restValue);
    // The newest kept values end at the last element.
    for (int i = 0; i < kept; ++i) ring[padding + i] = m_Ring[(start + old - kept + i) % old];
    // Index 0 now holds the oldest kept value or the first padding, so that is what the next write
    // replaces.
    m_WritePosition = 0;
  }
  delete[] m_Ring;
  m_Ring = ring;
  m_RingCapacity = length;
  m_RingLength.store(length, std::memory_order_relaxed);
}

// Moves the history so that writing continues at the given position without breaking its order.
// The position must not be negative; SyncTimeGraphCounter filters that out.
void MMeters::MChannel::SyncRing(int position) {
  const int length = GetRingLength();
  if (length > 0) {
    if (length > position) {
      // The element at the old write position must land on the new one. With length 8, old
      // position 5 and new position 3, k is (8 - 3 + 5) % 8 = 2, and rotating left by 2 moves
      // element 5 to index 3.
      const int k = (length - position + m_WritePosition) % length;
      std::rotate(m_Ring, m_Ring + k, m_Ring + length);
    } else {
      // The position lies outside the ring, so the history cannot be aligned and is dropped.
      // PrepareBuffers then sees a length of 0 and allocates anew.
      FreeRing();
    }
  }
  // Set after FreeRing, which zeroes it. A later static PrepareBuffers keeps this position if it
  // fits the new length.
  m_WritePosition = position;
}

// ---- Base -------------------------------------------------------------------------------------

MStringT<60> MMeters::MSource::GetString(double value, char withUnit) {
  return withUnit ? MVOLUMETOSTRING(value) : MVOLUMETOSTRING_NODB(value);
}

// ---- Single value -----------------------------------------------------------------------------

MLock* MMeters::MSourceSingleValue::GetRingLock() const { return m_Owner ? &m_Owner->GetRingLock() : nullptr; }

int MMeters::MSourceSingleValue::GetSamplesPerPixel() const {
  // Without an owner a pixel lasts 5 ms, for example 240 samples at a rate of 48000. The clamp
  // below keeps the length at 1 or more, so a pixel can always be completed.
  const int s = m_Owner ? m_Owner->GetSamplesPerPixel() : static_cast<int>(std::nearbyint(0.005 * m_Rate));
  return std::max(1, std::min(s, kMaxSamplesPerPixel));
}

bool MMeters::MSourceSingleValue::IsStatic() const { return m_Owner ? m_Owner->m_TimeGraphStatic : true; }

void MMeters::MSourceSingleValue::Coefficients(MChannel& channel) const {
  channel.m_Release = m_ReleaseCoefficient;
  channel.m_HoldLength = m_HoldLength;
}

namespace {
constexpr size_t kGatherRun = 64;
}  // namespace

void MMeters::MSourceSingleValue::Initialize(int channels, double rate) {
  m_ChannelCount = std::max(0, std::min(channels, static_cast<int>(kMaxChannels)));
  m_Rate = rate;
  // Per-sample factor for the squared level: one second multiplies the square by e^-10, a fall of
  // about 43 dB at any rate.
  m_ReleaseCoefficient = std::fabs(0.1 * rate) >= kTolerance ? std::exp(-10 / rate) : 0;
  const double hold = 2 * rate;
  // Two seconds in samples, 96000 at a rate of 48000. Converting an out-of-range double to an
  // integer is undefined, so large values saturate; negative and NaN rates give 0.
  m_HoldLength = hold >= 2147483647.0 ? 2147483647 : (hold > 0 ? static_cast<int32_t>(hold) : 0);
  for (int r = 0; r < GetRingCount(); ++r) Coefficients(GetRingChannel(r));
  {
    // Waiting is needed because UpdateBlock may be writing to a ring that is about to be freed.
    RingLocker locker(GetRingLock(), true);
    for (int r = 0; r < GetRingCount(); ++r) {
      MChannel& channel = GetRingChannel(r);
      // Frees just the rings whose write position has moved past 0. Until PrepareTimeGraphs
      // allocates again, such a source has no history.
      if (channel.GetWritePosition() > 0) channel.FreeRing();
    }
  }
  // Sized here so that feeding does not allocate while the pixel length stays.
  const size_t pixel = static_cast<size_t>(GetSamplesPerPixel());
  for (int c = 0; c < kMaxChannels; ++c) {
    if (c < m_ChannelCount) {
      if (m_Accumulation[c].size() < pixel) m_Accumulation[c].resize(pixel);
      // Room for one run of a constant fed channel by channel (the views' 64 samples).
      if (m_Gather[c].size() < kGatherRun) m_Gather[c].resize(kGatherRun);
    }
    // Refreshed after the resizes, since growing a vector can move its storage and leave the old
    // pointer dangling.
    m_AccumulationPointers[c] = m_Accumulation[c].data();
  }
  // A partly collected pixel is discarded, as its samples belong to the previous setup.
  m_PixelPosition.store(0, std::memory_order_relaxed);
}

// Clears the current readings only; the drawn history needs ResetTimeGraph.
void MMeters::MSourceSingleValue::Reset() { m_Overall.ResetValues(m_RestValue); }

void MMeters::MSourceSingleValue::ResetTimeGraph() {
  RingLocker locker(GetRingLock(), true);
  for (int r = 0; r < GetRingCount(); ++r) GetRingChannel(r).FillRing(m_RestValue);
}

void MMeters::MSourceSingleValue::SyncTimeGraphCounter(int position) {
  m_PixelPosition.store(0, std::memory_order_relaxed);
  // A negative position restarts the current pixel but leaves the rings as they are.
  if (position < 0) return;
  RingLocker locker(GetRingLock(), true);
  for (int r = 0; r < GetRingCount(); ++r) GetRingChannel(r).SyncRing(position);
}

void MMeters::MSourceSingleValue::PrepareTimeGraphs(int length) {
  const char staticMode = IsStatic() ? 1 : 0;
  RingLocker locker(GetRingLock(), true);
  for (int r = 0; r < GetRingCount(); ++r) GetRingChannel(r).PrepareBuffers(length, staticMode, m_RestValue);
}

// Contents and write position are read under one lock, so the position matches the copied values.
void MMeters::MSourceSingleValue::CopyRing(MChannel& channel, MStaticList<float>& out, int& position) {
  RingLocker locker(GetRingLock(), true);
  const int length = channel.GetRingLength();
  out.Clear(0, 0);
  out.AllocateUp(length);
  for (int i = 0; i < length; ++i) out.Add(channel.GetRing()[i]);
  position = channel.GetWritePosition();
  // A static graph is read from index 0, so the caller gets 0 and the write position goes to the
  // owner instead. A scrolling graph returns the position, which is where its oldest value sits.
  if (m_Owner && IsStatic()) {
    m_Owner->m_StaticPosition.store(position, std::memory_order_relaxed);
    position = 0;
  }
}

void MMeters::MSourceSingleValue::GetTimeBuffer(MStaticList<float>& out, int& position) {
  CopyRing(m_Overall, out, position);
}

// Takes one block channel by channel. Nothing is measured until the last channel arrives, so that
// one must come after the others; channel numbers out of range are ignored.
void MMeters::MSourceSingleValue::ProcessSamples(int channel, float* samples, int count) {
  if (channel < 0 || channel >= m_ChannelCount) return;
  count = std::max(count, 0);
  const bool last = channel == m_ChannelCount - 1;
  if (samples && last) {
    // The block is measured now: the last channel needs no copy (and so a one-channel
    // source never grows a buffer on the audio thread).
    m_Working[channel] = samples;
  } else if (samples) {
    // Earlier channels are copied because they are read only in the later call for the last
    // channel, when the caller's buffer may hold something else. The copy grows only for a count
    // larger than before.
    std::vector<float>& gather = m_Gather[channel];
    if (gather.size() < static_cast<size_t>(count)) gather.resize(static_cast<size_t>(count));
    std::memcpy(gather.data(), samples, sizeof(float) * static_cast<size_t>(count));
    m_Working[channel] = gather.data();
  } else {
    m_Working[channel] = nullptr;
  }
  m_GatherCounts[channel] = samples ? count : 0;
  if (!last) return;
  // A null last channel makes the whole block count as rest values, whatever the earlier channels
  // delivered.
  if (!samples) {
    for (int c = 0; c < channel; ++c) m_GatherCounts[c] = 0;
    ProcessChannels(nullptr, count, m_ChannelCount);
    return;
  }
  // A channel handed fewer samples than this block (or none) would be read past its copy:
  // it counts as silence for the block.
  float* block[kMaxChannels];
  for (int c = 0; c < m_ChannelCount; ++c) block[c] = m_GatherCounts[c] >= count ? m_Working[c] : nullptr;
  // Without this, a channel skipped in the next block would be measured again from its old copy.
  for (int c = 0; c < channel; ++c) m_GatherCounts[c] = 0;
  ProcessChannels(block, count, m_ChannelCount);
}

void MMeters::MSourceSingleValue::ProcessChannels(float** channels, int count, int channelCount) {
  // Counted before the early returns, so empty blocks count too.
  m_Blocks.fetch_add(1, std::memory_order_relaxed);
  channelCount = std::min(channelCount, m_ChannelCount);
  if (count <= 0 || channelCount <= 0) return;
  if (m_Overall.GetRingLength() <= 0) {
    // Without a time graph the whole block is one measurement.
    ProcessBlock(channels, count, channelCount);
    return;
  }
  const int s = GetSamplesPerPixel();
  for (int c = 0; c < channelCount; ++c) {
    // Only when the pixel length changed without an Initialize.
    if (m_Accumulation[c].size() < static_cast<size_t>(s)) m_Accumulation[c].resize(static_cast<size_t>(s));
    m_AccumulationPointers[c] = m_Accumulation[c].data();
  }
  float* input[kMaxChannels];
  // The loop advances these pointers, so it works on its own array and leaves the caller's
  // untouched.
  for (int c = 0; c < channelCount; ++c) input[c] = channels ? channels[c] : nullptr;
  int position = m_PixelPosition.load(std::memory_order_relaxed);
  // The pixel length may have shrunk since the last block; a position past the new end would write
  // outside the pixel.
  if (position >= s || position < 0) position = 0;
  while (count > 0) {
    // Takes what completes the pixel or what is left. With 240 samples per pixel, position 200 and
    // 512 samples, the pieces are 40, 240 and 232, and the last waits for the next block.
    const int k = std::max(1, std::min(s - position, count));
    float** pixel;
    // A piece as long as the pixel means that nothing was collected before it, so it is measured
    // directly from the input. Shorter pieces are gathered first, with rest values standing in for
    // null channels.
    if (k != s) {
      for (int c = 0; c < channelCount; ++c) {
        float* to = m_AccumulationPointers[c] + position;
        if (input[c]) std::memcpy(to, input[c], sizeof(float) * static_cast<size_t>(k));
        else std::fill(to, to + k, m_RestValue);
      }
      pixel = m_AccumulationPointers;
    } else {
      pixel = channels ? input : nullptr;
    }
    position += k;
    if (position >= s) {
      // The measurement must come first, because UpdateBlock writes the resulting values to the
      // rings.
      ProcessBlock(pixel, s, channelCount);
      UpdateBlock();
      position = 0;
    }
    for (int c = 0; c < channelCount; ++c)
      if (input[c]) input[c] += k;
    count -= k;
  }
  // Kept between calls, so pixels can span blocks and their length does not depend on the block
  // size.
  m_PixelPosition.store(position, std::memory_order_relaxed);
}

void MMeters::MSourceSingleValue::ProcessBlock(float** channels, int count, int channelCount) {
  float largest = 0;
  for (int c = 0; c < channelCount; ++c) {
    // A missing channel takes part with the rest value, which matters only if it is above 0, where
    // the maximum starts.
    const float v = channels && channels[c] ? LargestMagnitude(channels[c], count) : m_RestValue;
    largest = std::max(largest, v);
  }
  UpdateValue(largest, count);
}

// There is no release here: the level follows each measurement at once and only the maximum lasts.
void MMeters::MSourceSingleValue::UpdateValue(double value, int) {
  m_Overall.SetSquared(value * value);
  m_Overall.SetMaximum(std::max(value, m_Overall.GetMaximum()));
}

void MMeters::MSourceSingleValue::UpdateBlock() {
  // The audio side never waits: while the main thread resizes or copies a ring, this pixel
  // is left out of the history.
  RingLocker locker(GetRingLock(), false);
  if (!locker.IsHeld()) return;
  for (int r = 0; r < GetRingCount(); ++r) {
    // The first ring records the value and any further ring the top value, both converted before
    // they are stored.
    const double value = r == 0 ? GetValue() : GetTopValue();
    GetRingChannel(r).WriteRing(static_cast<float>(ConvertTimeGraphValue(value)));
  }
}

// ---- Multichannel -----------------------------------------------------------------------------

void MMeters::MSourceSingleValueMultiChannel::Initialize(int channels, double rate) {
  // Read before the base class overwrites the count. Going from 2 to 4 channels resets channels 2
  // and 3 while 0 and 1 keep their readings.
  const int old = m_ChannelCount;
  MSourceSingleValue::Initialize(channels, rate);
  for (int c = old; c < m_ChannelCount; ++c) m_ChannelList[c].ResetToConstruction();
  // Must follow the resets, which put default ballistics into the new channels.
  for (int c = 0; c < m_ChannelCount; ++c) Coefficients(m_ChannelList[c]);
}

void MMeters::MSourceSingleValueMultiChannel::Reset() {
  MSourceSingleValue::Reset();
  // Runs over the whole list, so channels not in use now carry no old readings if they are enabled
  // later.
  for (MChannel& channel : m_ChannelList) channel.ResetValues(m_RestValue);
}

void MMeters::MSourceSingleValueMultiChannel::ProcessBlock(float** channels, int count, int channelCount) {
  const int n = std::min(channelCount, m_ChannelCount);
  if (n <= 0) return;
  const bool maximum = CombinesByMaximum();
  float combined = 0;
  for (int c = 0; c < n; ++c) {
    const float v = GetBlockValue(c, channels ? channels[c] : nullptr, count);
    UpdateChannelValue(c, v, count);
    // The first channel seeds the result; otherwise a minimum would stay at the initial 0. Gains
    // of 0.8 and 0.5 combine to 0.5 by minimum and to 0.8 by maximum.
    if (c == 0 || (maximum ? v > combined : v < combined)) combined = v;
  }
  UpdateValue(combined, count);
}

void MMeters::MSourceSingleValueMultiChannel::UpdateChannelValue(int channel, double value, int) {
  m_ChannelList[channel].SetSquared(value * value);
  m_Overall.SetMaximum(std::max(value, m_Overall.GetMaximum()));
}

double MMeters::MSourceSingleValueMultiChannel::GetChannelValue(int channel) {
  // Real levels are roots and cannot be negative, so -1 marks a channel that is not in use.
  return IsChannel(channel) ? m_ChannelList[channel].GetValue() : -1.0;
}

double MMeters::MSourceSingleValueMultiChannel::GetChannelTopValue(int channel) {
  return IsChannel(channel) ? m_ChannelList[channel].GetPeak() : -1.0;
}

double MMeters::MSourceSingleValueMultiChannel::GetChannelMaxValue(int channel) {
  return IsChannel(channel) ? m_ChannelList[channel].GetMaximum() : -1.0;
}

// Taken from the channels' held peaks, not from the overall channel. Where the channels store
// reciprocals of gains, the largest is the deepest reduction.
double MMeters::MSourceSingleValueMultiChannel::GetTopValue() {
  double largest = 0;
  for (int c = 0; c < m_ChannelCount; ++c) largest = std::max(largest, m_ChannelList[c].GetPeak());
  return largest;
}

// ---- Maximize ---------------------------------------------------------------------------------

float MMeters::MSourceSingleValueMultiChannelMaximize::GetBlockValue(int, float* samples, int count) {
  if (!samples) return m_RestValue;
  return count > 0 ? LargestMagnitude(samples, count) : 0.0f;
}

void MMeters::MSourceSingleValueMultiChannelMaximize::UpdateChannelValue(int channel, double value, int count) {
  MChannel& ch = m_ChannelList[channel];
  ch.SetMaximum(std::max(ch.GetMaximum(), value));
  // Rises at once and falls by the release of count samples in one step. At a rate of 48000, 240
  // samples scale the square by about 0.951, so a level of 1 falls to about 0.975 unless the new
  // value is higher.
  ch.SetSquared(std::max(value * value, IntegerPower(ch.m_Release, count) * ch.GetSquared()));
  ch.m_HoldCounter += count;
  // A higher value replaces the peak immediately. Once the hold has run out, the peak drops
  // straight to the current value, without a gradual fall.
  if (value > ch.GetPeak() || ch.m_HoldCounter >= ch.m_HoldLength) {
    ch.SetPeak(value);
    ch.m_HoldCounter = 0;
  }
}

// ---- Minimize and gain reduction --------------------------------------------------------------

double MMeters::MSourceSingleValueMultiChannelMinimize::ToGain(double reciprocal) {
  // Turns a stored reciprocal back into a gain, so 4 gives 0.25. The lower bound of 1 makes a
  // freshly reset level of 0 read as a gain of 1 and prevents a division by zero.
  return 1 / std::max(std::min(reciprocal, 1e10), 1.0);
}

float MMeters::MSourceSingleValueMultiChannelMinimize::GetBlockValue(int, float* samples, int count) {
  if (!samples) return m_RestValue;
  return Smallest(samples, std::max(count, 0));
}

void MMeters::MSourceSingleValueMultiChannelMinimize::UpdateValue(double value, int) {
  // A NaN gain counts as no reduction.
  double gain = value < 1 ? value : 1;
  if (!(gain > kSmallestGain)) gain = kSmallestGain;
  // Reduction is stored as a reciprocal so that the deepest one is the largest number and the
  // usual maximum logic works. A gain of 0.5 is stored as 2, squared 4, and GetValue returns 0.5
  // again.
  const double r = 1 / gain;
  m_Overall.SetSquared(r * r);
  m_Overall.SetMaximum(std::max(r, m_Overall.GetMaximum()));
}

double MMeters::MSourceSingleValueMultiChannelMinimize::GetValue() { return ToGain(m_Overall.GetValue()); }

double MMeters::MSourceSingleValueMultiChannelMinimize::GetTopValue() {
  return ToGain(MSourceSingleValueMultiChannel::GetTopValue());
}

double MMeters::MSourceSingleValueMultiChannelMinimize::GetMaxValue() { return ToGain(m_Overall.GetMaximum()); }

double MMeters::MSourceSingleValueMultiChannelMinimize::GetChannelValue(int channel) {
  return IsChannel(channel) ? ToGain(m_ChannelList[channel].GetValue()) : -1.0;
}

double MMeters::MSourceSingleValueMultiChannelMinimize::GetChannelTopValue(int channel) {
  return IsChannel(channel) ? ToGain(m_ChannelList[channel].GetPeak()) : -1.0;
}

double MMeters::MSourceSingleValueMultiChannelMinimize::GetChannelMaxValue(int channel) {
  return IsChannel(channel) ? ToGain(m_ChannelList[channel].GetMaximum()) : -1.0;
}

void MMeters::MSourceGainReduction::UpdateChannelValue(int channel, double value, int count) {
  MChannel& ch = m_ChannelList[channel];
  // Gains this close to 1 become exactly 1, so tiny deviations do not register as reduction.
  double gain = value > 0.99999 ? 1 : value;
  gain = std::min(gain, 1.0);
  // Zero, negative and NaN gains are the deepest reduction.
  if (!(gain >= kSmallestGain)) gain = kSmallestGain;
  const double r = 1 / gain;
  // The limit applies to the level alone; peak and maximum keep the full factor. A gain of 0.001
  // gives r = 1000, shown as 100 (40 dB), while the peak holds 1000 (60 dB).
  const double shown = std::min(kLargestShownReduction, r);
  // Since shown is at least 1, the release can never bring the stored level below 1, the mark of
  // no reduction.
  ch.SetSquared(std::max(shown * shown, IntegerPower(ch.m_Release, count) * ch.GetSquared()));
  ch.m_HoldCounter += count;
  // The same hold rule as for levels, applied to the reciprocal: a deeper reduction takes over at
  // once, a shallower one only after the hold.
  if (r > ch.GetPeak() || ch.m_HoldCounter >= ch.m_HoldLength) {
    ch.SetPeak(r);
    ch.m_HoldCounter = 0;
  }
  ch.SetMaximum(std::max(r, ch.GetMaximum()));
}

// ---- Interval and waveform --------------------------------------------------------------------

void MMeters::MSourceSingleValueInterval::Initialize(int channels, double rate) {
  MSourceSingleValue::Initialize(channels, rate);
}

void MMeters::MSourceSingleValueInterval::Reset() {
  MSourceSingleValue::Reset();
  // The upper value lives in a channel of its own, which the base class Reset does not touch.
  m_Top.ResetValues(m_RestValue);
}

void MMeters::MSourceSingleValueInterval::UpdateValue(double value, int) { m_Overall.SetSquared(value * value); }

void MMeters::MSourceSingleValueInterval::UpdateTopValue(double value, int) { m_Top.SetSquared(value * value); }

// Sets the maximum outright, so it can also lower it. UpdateValue in this class leaves the maximum
// alone.
void MMeters::MSourceSingleValueInterval::UpdateMaxValue(double value, int) { m_Overall.SetMaximum(value); }

void MMeters::MSourceSingleValueInterval::GetChannelTimeBuffer(int channel, MStaticList<float>& out, int& position) {
  // Channel 0 selects the first ring; any other number selects the top one.
  CopyRing(channel == 0 ? m_Overall : m_Top, out, position);
}

void MMeters::MSourceWaveform::ProcessBlock(float** channels, int count, int channelCount) {
  float lowest = 0, highest = 0;
  const int n = std::min(channelCount, m_ChannelCount);
  if (channels && count > 0 && n > 0) {
    bool first = true;
    for (int c = 0; c < n; ++c) {
      float low = m_RestValue, high = m_RestValue;
      if (channels[c]) {
        // Seeded from the first sample rather than 0, so a block running from 0.2 to 0.6 keeps 0.2
        // as its lowest value.
        low = high = channels[c][0];
        Limits(channels[c], count, low, high);
      }
      // The first channel sets the limits and later ones widen them; starting from the initial 0
      // would force zero into each range. Null channels contribute the rest value.
      lowest = first ? low : std::min(lowest, low);
      highest = first ? high : std::max(highest, high);
      first = false;
    }
  }
  ProcessWaveformLimits(lowest, highest, count);
}

void MMeters::MSourceWaveform::ProcessWaveformLimits(float lowest, float highest, int count) {
  UpdateValue(lowest, count);
  UpdateTopValue(highest, count);
}

void MMeters::MSourceWaveformAbs::ProcessWaveformLimits(float lowest, float highest, int count) {
  float low, high;
  if (highest >= 0) {
    // The range reaches zero or lies above it. From -0.8 to 0.5 the magnitudes span 0 to 0.8, as
    // the range crosses zero; from 0.2 to 0.6 they stay 0.2 to 0.6.
    low = std::max(0.0f, lowest);
    high = std::max(highest, -lowest);
  } else {
    // Wholly negative ranges swap ends when mirrored: -0.6 to -0.2 becomes 0.2 to 0.6.
    low = -highest;
    high = -lowest;
  }
  UpdateValue(low, count);
  UpdateTopValue(high, count);
}
