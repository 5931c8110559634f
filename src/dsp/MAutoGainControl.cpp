#include "dsp/MAutoGainControl.h"

#include <cmath>
#include <cstring>

#include "dsp/MTemp.h"
#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "kernel/MSystemInformation.h"
#include "platform/accelerate/vDSP.h"

namespace {

template <class List>
void SizeStates(List& list, int n) {
  list.Clear(0, 0);
  list.AllocateUp(n);
  list.AddMultiple(n, typename List::Element{});
}

constexpr int kStackFrames = 1024;

}  // namespace

void MAutoGainControl::Initialize(int channels, double sampleRate) {
  if (channels < 0) channels = 0;
  m_SampleRate = sampleRate;
  m_ChannelCount = channels;
  // The windows get their room now and are zeroed by the first block that measures: an
  // instance whose gain control never runs leaves the rings' pages unwritten.
  m_WindowLength = m_Window * sampleRate;
  LendWindows(m_WindowLength >= 1 && m_WindowLength < 2147483647.0 ? static_cast<int>(m_WindowLength) : 1);
  m_InputLevel.Reserve(m_WindowLength);
  m_OutputLevel.Reserve(m_WindowLength);
  if (m_WeightingOn) {
    m_Weighting.m_Filters[0].Initialize(MFilterType::HighShelf, 4, 1501.5, sampleRate, 0.7072);
    MFilter& lowCut = m_Weighting.m_Filters[1];
    lowCut.Initialize(MFilterType::HighPass, 0, 38.05, sampleRate, 0.5);
    // Brings the low cut's pass band to the weighting's reference gain.
    const double scale = 1.0049859725991726;
    lowCut.b0 *= scale;
    lowCut.b1 *= scale;
    lowCut.b2 *= scale;
    lowCut.arraysDirty = 1;
    m_Weighting.m_Count = 2;
    SizeStates(m_InputStates, channels);
    SizeStates(m_OutputStates, channels);
  }
  if (m_Delay > 0) {
    m_Delays.DeleteAllFrom(channels);
    while (m_Delays.GetCount() < channels) m_Delays.Add(new MEchotrail<float>());
    for (int c = 0; c < channels; ++c) m_Delays[c]->SetCountZeroIfChanged(m_Delay);
  }
  Restart();
}

void MAutoGainControl::Restart() {
  m_WindowsPending = true;
  for (auto* states : {&m_InputStates, &m_OutputStates})
    for (int c = 0; c < states->GetCount(); ++c) (*states)[c] = MMultiFilter<2>::State{};
  if (m_Delay > 0)
    for (int c = 0; c < m_Delays.GetCount() && c < m_ChannelCount; ++c) m_Delays[c]->Silence();
  m_PreviousGain = 0;
  m_Hold = static_cast<int32_t>(2.0 * m_SampleRate);
}

void MAutoGainControl::LendWindows(int windowLength) {
  if (windowLength <= m_WindowRoomLength) return;
  MFreshPages room;
  if (!room.TryReserve(2 * static_cast<long long>(windowLength) * static_cast<long long>(sizeof(float)))) return;
  // The windows move into the new room (their values, where any were written) before the
  // old one goes.
  float* values = reinterpret_cast<float*>(room.Get());
  m_InputLevel.Lend(values, windowLength, true);
  m_OutputLevel.Lend(values + windowLength, windowLength, true);
  m_WindowRoom.Swap(room);
  m_WindowRoomLength = windowLength;
  m_BackingRoom.store(m_WindowRoom.Get(), std::memory_order_relaxed);
  m_BackingBytes.store(m_WindowRoom.GetBytes(), std::memory_order_relaxed);
  // A new generation, neither backed nor asked for.
  const uint32_t generation = (m_Backing.load(std::memory_order_relaxed) & ~(kBacked | kWanted)) + kGeneration;
  m_Backing.store(generation, std::memory_order_release);
}

void MAutoGainControl::PopulateWindows() {
  // Backed already (by an earlier set-up, or the main thread on the audio thread's request).
  if (m_Backing.load(std::memory_order_acquire) & kBacked) return;
  m_WindowRoom.Populate();
  m_Backing.fetch_or(kBacked, std::memory_order_release);
}

bool MAutoGainControl::BackWindowsIfWanted() noexcept {
  uint32_t state = m_Backing.load(std::memory_order_acquire);
  if ((state & kBacked) || !(state & kWanted)) return true;
  // Read after the state: a set-up that replaces the room meanwhile changes the generation,
  // and the exchange below then leaves its room unbacked. Backing a range that went away
  // meanwhile only fails; populating never changes what memory holds.
  void* room = m_BackingRoom.load(std::memory_order_relaxed);
  const long long bytes = m_BackingBytes.load(std::memory_order_relaxed);
  if (!MVirtualPopulate(room, bytes, 0)) return false;
  m_Backing.compare_exchange_strong(state, (state & ~kWanted) | kBacked, std::memory_order_acq_rel);
  return true;
}

void MAutoGainControl::ReserveScratch(int frames) {
  const int bytes = frames > kStackFrames ? static_cast<int>(sizeof(float)) * frames : 0;
  if (bytes != m_Scratch.GetSize()) m_Scratch.Reserve(bytes, 2);
}

void MAutoGainControl::Measure(float** channels, int frames, int channelCount, bool input, float* filtered,
                               float* sum) {
  if (channelCount > m_ChannelCount) channelCount = m_ChannelCount;
  if (channelCount < 1) {
    std::memset(sum, 0, sizeof(float) * frames);
    return;
  }
  if (!input && !m_WeightingOn) {
    MArray_SumSquaresAndMultiply_FloatPtr(sum, channels, channelCount, frames, 1.0f / channelCount);
    return;
  }
  int c = 0;
  if (m_WeightingOn && channelCount >= 2) {
    // The first two channels side by side through the pair chain kernel (the bits of one
    // channel after the other): the first into filtered, the second into sum, whose squares
    // are then added in the order the per-channel loop below adds them.
    const float* a = channels[0];
    const float* b = channels[1];
    if (input && m_Delay > 0) {
      m_Delays[0]->ProcessSamples(a, filtered, frames);
      m_Delays[1]->ProcessSamples(b, sum, frames);
      a = filtered;
      b = sum;
    }
    MMultiFilter<2>::State* states = input ? m_InputStates.GetData() : m_OutputStates.GetData();
    MFilter* filters[2] = {&m_Weighting.m_Filters[0], &m_Weighting.m_Filters[1]};
    MFilterState* statesA[2] = {&states[0].states[0], &states[0].states[1]};
    MFilterState* statesB[2] = {&states[1].states[0], &states[1].states[1]};
    MFilterMultiProcessSamples_PointersPairPtr(filters, statesA, statesB, m_Weighting.m_Count, a, b, filtered, sum,
                                               frames);
    float* __restrict s = sum;
    const float* __restrict f = filtered;
    if (channelCount == 2) {
      // Two channels: the mean in the same pass (the scale below, 1/2, applied here).
      for (int i = 0; i < frames; ++i) s[i] = (s[i] * s[i] + f[i] * f[i]) * 0.5f;
      return;
    }
    for (int i = 0; i < frames; ++i) s[i] = s[i] * s[i] + f[i] * f[i];
    c = 2;
  }
  for (; c < channelCount; ++c) {
    const float* x = channels[c];
    if (input && m_Delay > 0) {
      m_Delays[c]->ProcessSamples(x, filtered, frames);
      x = filtered;
    }
    if (m_WeightingOn) {
      MMultiFilter<2>::State& state = input ? m_InputStates[c] : m_OutputStates[c];
      MFilterMultiProcessSamplesPtr(m_Weighting.m_Filters, state.states, m_Weighting.m_Count, x, filtered, frames, 1);
      x = filtered;
    }
    if (c == 0) vDSP_vsq(x, 1, sum, 1, frames);
    else vDSP_vma(x, 1, x, 1, sum, 1, sum, 1, frames);
  }
  const float scale = 1.0f / channelCount;
  vDSP_vsmul(sum, 1, &scale, sum, 1, frames);
}

void MAutoGainControl::PrepareWindows() {
  m_WindowsPending = false;
  m_InputLevel.SetWindowSize(m_WindowLength);
  m_OutputLevel.SetWindowSize(m_WindowLength);
  m_InputLevel.Reset();
  m_OutputLevel.Reset();
}

void MAutoGainControl::ProcessIn(float** channels, int frames, int channelCount) {
  if (frames <= 0) return;
  if (m_WindowsPending) PrepareWindows();
  alignas(32) float stackFiltered[kStackFrames];
  alignas(32) float stackSum[kStackFrames];
  MTemp tempFiltered, tempSum;
  float* filtered = stackFiltered;
  float* sum = stackSum;
  if (frames > kStackFrames) {
    filtered = static_cast<float*>(tempFiltered.GetBuffer(static_cast<int>(sizeof(float)) * frames));
    sum = static_cast<float*>(tempSum.GetBuffer(static_cast<int>(sizeof(float)) * frames));
  }
  Measure(channels, frames, channelCount, true, filtered, sum);
  m_InputLevel.WriteSamplesLinear(sum, frames);
}

void MAutoGainControl::ProcessOut(float** channels, int frames, int channelCount) {
  if (frames <= 0) return;
  if (m_WindowsPending) PrepareWindows();
  alignas(32) float stackFiltered[kStackFrames];
  alignas(32) float stackSum[kStackFrames];
  MTemp tempFiltered, tempSum;
  float* filtered = stackFiltered;
  float* sum = stackSum;
  if (frames > kStackFrames) {
    filtered = static_cast<float*>(tempFiltered.GetBuffer(static_cast<int>(sizeof(float)) * frames));
    sum = static_cast<float*>(tempSum.GetBuffer(static_cast<int>(sizeof(float)) * frames));
  }
  Measure(channels, frames, channelCount, false, filtered, sum);
  m_OutputLevel.WriteSamplesLinear(sum, frames);

  const double reference = m_ReferenceLevel * m_ReferenceScale;
  const double in = reference > 0 ? reference * reference : m_InputLevel.GetMeanSquare();
  const double out = m_OutputLevel.GetMeanSquare();
  double gain = out < 1e-10 ? 1.0 : std::sqrt(in / out);
  gain = gain < 0.01 ? 0.01 : (gain > 100.0 ? 100.0 : gain);
  if (m_Hold > 0) {
    if (gain > 1.0) gain = 1.0;
    m_Hold -= frames;
  }
  const float step = static_cast<float>((gain - m_PreviousGain) / frames);
  const float start = static_cast<float>(m_PreviousGain);
  if (std::fabs(step) >= 1e-10f) {
    for (int c = 0; c < channelCount; ++c) MArray_MultiplyIncreasing_FloatPtr(channels[c], channels[c], frames, start, step);
  } else if (std::fabs(start - 1.0f) >= 1e-10f) {
    for (int c = 0; c < channelCount; ++c) vDSP_vsmul(channels[c], 1, &start, channels[c], 1, frames);
  }
  m_PreviousGain = gain;
}
