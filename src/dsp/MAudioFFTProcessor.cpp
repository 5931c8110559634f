/*
 * Streams audio blocks of varying length through overlapping windowed FFT frames and adds the
 * results back into a continuous output. Process gathers input in a history per channel; a full
 * history is windowed, transformed, handed to ProcessFFT, transformed back and added to an
 * accumulator, from which the output is copied. The fill and read positions are shared by the
 * channels and carry over between calls, and the output lags the input by one frame size.
 * Actualise builds the buffers and pointer tables, so it has to run before Process and after a
 * change of frame size, channels or buses.
 */
#include "dsp/MAudioFFTProcessor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/MException.h"
#include "platform/accelerate/vDSP.h"
#include "platform/ipp/ipps.h"

namespace {
[[noreturn]] void ThrowOutOfMemory() { throw MException("", "Out of memory.", 0); }

// A count of zero or less gives null, which std::free accepts. The zeroing matters: table slots
// left unfilled are null, and Process skips them.
template <class T>
T* AllocateZeroed(int count) {
  if (count <= 0) return nullptr;
  T* block = static_cast<T*>(std::calloc(static_cast<size_t>(count), sizeof(T)));
  if (!block) ThrowOutOfMemory();
  return block;
}

void Copy(const float* from, float* to, int count) {
  if (count > 0) ippsCopy_32f(from, to, count);
}
void Move(const float* from, float* to, int count) {
  if (count > 0) ippsMove_32f(from, to, count);
}
void Zero(float* to, int count) {
  if (count > 0) vDSP_vclr(to, 1, static_cast<vDSP_Length>(count));
}
}  // namespace

void SetCountZeroIfChanged(MStaticList<float, 0>& list, int count) {
  if (count < 0) count = 0;
  const int current = list.GetCount();
  if (count == current) return;
  if (count > current) list.AddMultiple(count - current, 0.0f);
  else list.DeleteAllFrom(count);
}

// ---- MAudioFFTProcessorBase ----------------------------------------------------------------

void MAudioFFTProcessorBase::UpdateOverlap() {
  int g = static_cast<int>(m_Overlap * m_FrameSize);  // truncation toward zero
  // Leaves a hop of at least one sample, so Process moves on. A frame of 1024 with overlap 0.75
  // gives 768 and a hop of 256; overlap 1 gives 1023 and a hop of 1.
  if (g > m_FrameSize - 1) g = m_FrameSize - 1;
  if (g < 1) g = 0;
  m_OverlapSamples = g;
  m_OverlapRatio = m_FrameSize ? static_cast<double>(g) / m_FrameSize : 0.0;
  m_HopFraction = 1.0 - m_Overlap;
}

void MAudioFFTProcessorBase::Actualise() {
  if (m_FrameSize == 0) return;
  // Taken before UpdateOverlap overwrites it. With the same window length and overlap, Reset is
  // skipped and the stream positions stay.
  const int previous = m_OverlapSamples;
  UpdateOverlap();
  m_FFT.SetSize(m_FrameSize);
  if (m_Window.GetLength() != m_FrameSize) {
    m_Window.Actualise(m_FrameSize, MSignalWindowType::Hann, 1);
    Reset();
  } else if (m_OverlapSamples != previous) {
    Reset();
  }
}

void MAudioFFTProcessorBase::Reset() {
  if (m_FrameSize == 0) return;
  UpdateOverlap();
  // The overlap part counts as already filled, so the first frame is complete after one hop of
  // input.
  m_FillPosition = m_OverlapSamples;
  m_ReadPosition = 0;
}

// ---- MAudioFFTProcessorMultiChannel --------------------------------------------------------

MAudioFFTProcessorMultiChannel::~MAudioFFTProcessorMultiChannel() {
  FreeTables();
  std::free(m_InputFrames);
  std::free(m_OutputFrames);
}

void MAudioFFTProcessorMultiChannel::FreeTables() {
  std::free(m_HistoryPointers);
  std::free(m_AccumulatorPointers);
  std::free(m_InputFramePointers);
  std::free(m_OutputFramePointers);
  m_HistoryPointers = m_AccumulatorPointers = m_InputFramePointers = m_OutputFramePointers = nullptr;
  m_InputTableSize = m_OutputTableSize = 0;
}

void MAudioFFTProcessorMultiChannel::Actualise() {
  MAudioFFTProcessorBase::Actualise();
  if (m_FrameSize == 0) return;
  // A table slot is bus * stride + channel. With 2 channels and stride 8, bus 1 starts at slot 8
  // but at slice 2 of the samples; slots 2 .. 7 stay null.
  if (m_InputBusCount <= 1 && m_OutputBusCount <= 1) m_Stride = m_ChannelCount;
  const int n = m_FrameSize;
  const int channels = m_ChannelCount;
  const int stride = m_Stride;

  FreeTables();
  m_InputTableSize = stride * m_InputBusCount;
  m_OutputTableSize = stride * m_OutputBusCount;
  m_HistoryPointers = AllocateZeroed<float*>(m_InputTableSize);
  m_InputFramePointers = AllocateZeroed<float*>(m_InputTableSize);
  m_AccumulatorPointers = AllocateZeroed<float*>(m_OutputTableSize);
  m_OutputFramePointers = AllocateZeroed<float*>(m_OutputTableSize);

  const int inputCount = channels * m_InputBusCount * n;
  SetCountZeroIfChanged(m_History, inputCount);
  if (inputCount != m_InputFrameCount) {
    std::free(m_InputFrames);
    // Cleared before allocating, so that a throw does not leave a freed pointer for the destructor
    // to free again.
    m_InputFrames = nullptr;
    m_InputFrameCount = 0;
    m_InputFrames = AllocateZeroed<float>(inputCount);
    m_InputFrameCount = inputCount;
  }
  const int outputCount = channels * m_OutputBusCount * n;
  SetCountZeroIfChanged(m_Accumulators, 2 * outputCount);
  if (outputCount != m_OutputFrameCount) {
    std::free(m_OutputFrames);
    m_OutputFrames = nullptr;
    m_OutputFrameCount = 0;
    m_OutputFrames = AllocateZeroed<float>(outputCount);
    m_OutputFrameCount = outputCount;
  }

  for (int bus = 0; bus < m_InputBusCount; ++bus) {
    for (int c = 0; c < channels && c < stride; ++c) {
      const int slice = bus * channels + c;
      m_HistoryPointers[bus * stride + c] = m_History.GetData() + slice * n;
      m_InputFramePointers[bus * stride + c] = m_InputFrames + slice * n;
    }
  }
  for (int bus = 0; bus < m_OutputBusCount; ++bus) {
    for (int c = 0; c < channels && c < stride; ++c) {
      const int slice = bus * channels + c;
      m_AccumulatorPointers[bus * stride + c] = m_Accumulators.GetData() + slice * 2 * n;
      m_OutputFramePointers[bus * stride + c] = m_OutputFrames + slice * n;
    }
  }
}

void MAudioFFTProcessorMultiChannel::Reset() {
  if (m_FrameSize == 0) return;
  MAudioFFTProcessorBase::Reset();
  Zero(m_History.GetData(), m_History.GetCount());
  Zero(m_Accumulators.GetData(), m_Accumulators.GetCount());
}

// Leaves the output frames as they are. Code that fills them must write whole frames, because each
// still holds the inverse result of the frame before.
void MAudioFFTProcessorMultiChannel::ProcessFFT(float**, float**, int) {}

void MAudioFFTProcessorMultiChannel::Process(float** inputs, float** outputs, int count) {
  const int n = m_FrameSize;
  if (n == 0 || count <= 0 || !m_HistoryPointers) return;
  const int g = m_OverlapSamples;
  const int hop = n - g;
  const float* window = m_Window.GetValues();
  const float sum = m_SynthesisWindow ? m_Window.GetSumOfSquares() : m_Window.GetSum();
  // The unnormalised inverse gives N x; N x hop fraction / S = H / S undoes the window's
  // overlap sum.
  m_FFT.m_NormaliseInverse = false;
  // With 1024 points, hop fraction 0.25 and sum 512, the total gain is 1024 * 0.25 / 512 = 0.5,
  // which cancels the overlapping windows' sum of 512 / 256 = 2.
  m_FFT.m_InverseGain = static_cast<float>(m_HopFraction / sum);
  m_FFT.SetSize(n);

  int inputDone = 0;
  int outputDone = 0;
  while (inputDone < count) {
    int take = count - inputDone;
    if (take > n - m_FillPosition) take = n - m_FillPosition;
    for (int i = 0; i < m_InputTableSize; ++i) {
      if (m_HistoryPointers[i]) Copy(inputs[i] + inputDone, m_HistoryPointers[i] + m_FillPosition, take);
    }
    m_FillPosition += take;
    inputDone += take;
    if (m_FillPosition < n) break;

    for (int i = 0; i < m_InputTableSize; ++i) {
      float* frame = m_InputFramePointers[i];
      if (!frame) continue;
      const float* history = m_HistoryPointers[i];
      for (int j = 0; j < n; ++j) frame[j] = history[j] * window[j];
      m_FFT.Forward(frame);
    }
    ProcessFFT(m_InputFramePointers, m_OutputFramePointers, n);

    // Output can run ahead of input: at hop 256 with 156 samples missing from the frame, a block
    // of 200 emits 200 after reading 156. The input and output blocks must therefore not share
    // memory.
    int emit = count - outputDone;
    if (emit > hop) emit = hop;
    for (int i = 0; i < m_OutputTableSize; ++i) {
      float* frame = m_OutputFramePointers[i];
      if (!frame) continue;
      float* accumulator = m_AccumulatorPointers[i];
      m_FFT.Inverse(frame);
      if (m_SynthesisWindow) {
        for (int j = 0; j < n; ++j) frame[j] *= window[j];
      }
      // The frame starts one hop in, and the next one will start a hop later. What lies below 2 *
      // hop is then final and can be emitted.
      float* target = accumulator + hop;
      for (int j = 0; j < n; ++j) target[j] += frame[j];
      Copy(accumulator + m_ReadPosition, outputs[i] + outputDone, emit);
      Move(accumulator + hop, accumulator, n + g);
      // Clears the tail left by the shift, so that later frames are not added to old samples.
      Zero(accumulator + 2 * n - hop, hop);
    }
    for (int i = 0; i < m_InputTableSize; ++i) {
      if (m_HistoryPointers[i]) Move(m_HistoryPointers[i] + hop, m_HistoryPointers[i], g);
    }
    m_FillPosition = g;
    outputDone += emit;
    // The shift moved the data down by hop while emit samples were taken: from 100, emitting 200
    // at hop 256 gives 44.
    m_ReadPosition += emit - hop;
  }
  const int owed = count - outputDone;
  // The rest of the block completes no further frame; the frames added so far have already
  // finished these samples.
  if (owed > 0) {
    for (int i = 0; i < m_OutputTableSize; ++i) {
      if (m_AccumulatorPointers[i]) Copy(m_AccumulatorPointers[i] + m_ReadPosition, outputs[i] + outputDone, owed);
    }
    m_ReadPosition += owed;
  }
}
