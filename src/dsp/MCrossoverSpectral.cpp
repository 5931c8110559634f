/*
 * Runs a block through a multichannel FFT processor once and hands the result out band by band.
 * Band 0 sizes the busses and starts the processor, whose frames reach ProcessFFT; that measures a
 * level per bin, optionally replaces it with a transient strength, and writes one scaled copy of
 * the spectrum per band. Later bands of the block merely copy from the busses, so band 0 has to
 * come first. Initialize must precede ReserveBlock and Process, since both take their sizes from
 * the stored settings.
 */
#include "dsp/MCrossoverSpectral.h"

#include "dsp/kernels/MArraySmoothingKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/MTemp.h"

// ---- Busses --------------------------------------------------------------------------------

template <typename T, int K>
void MArrayOfBussesT<T, K>::SetBusCountIfLower(int busCount, int channelCount, int stride, int sampleCount) {
  if (busCount == m_BusCount && channelCount == m_ChannelCount && stride == m_Stride && sampleCount == m_SampleCount) {
    return;
  }
  const int oldSize = m_BusCount * m_ChannelCount;
  // A shorter block keeps the storage, and only a longer one or another number of channels in
  // total replaces it. Going from 2 busses of 3 channels to 3 of 2 needs no new block.
  if (busCount * channelCount != oldSize || sampleCount > m_Capacity) {
    const int total = busCount * channelCount * sampleCount;
    m_Block.Clear();
    m_Block.AllocateUp(total);
    m_Block.AddMultiple(total, T());
    m_Capacity = sampleCount;
  }
  m_BusCount = busCount;
  m_ChannelCount = channelCount;
  m_Stride = stride;
  m_SampleCount = sampleCount;
  m_Table.Clear(0, 0);
  m_Table.AllocateUp(busCount * stride);
  m_Table.AddMultiple(busCount * stride, nullptr);
  for (int b = 0; b < busCount; ++b) {
    for (int c = 0; c < channelCount && c < stride; ++c) {
      // Channels are packed by the current sample count, not the capacity, so the table is rebuilt
      // even when the block stays. With 2 channels, stride 4 and 512 samples, bus 1 channel 1 is
      // table entry 5 and starts at float 1536. Samples of an earlier layout no longer line up
      // with the new pointers.
      m_Table[b * stride + c] = m_Block.GetData() + (b * channelCount + c) * sampleCount;
    }
  }
}

// The member definitions are in this source file, so a further sample type or table size needs its
// own instantiation here.
template class MArrayOfBussesT<float, 8>;

// ---- Transient detector --------------------------------------------------------------------

double MTransientDetectorC::GetCeiling(double x) {
  return 0.01040297688 - 0.354776623542 * x + 9.19609538838 * x * x - 139.423931897 * x * x * x +
         1110.73858786 * x * x * x * x - 4340.17949486 * x * x * x * x * x + 6571.60321045 * x * x * x * x * x * x;
}

void MTransientDetectorC::Setup(double newLength, double newFrameRate, double newRelease) {
  length = newLength;
  frameRate = newFrameRate;
  rateFactor = frameRate / 44100.0;
  int n = static_cast<int>(length * frameRate);
  // At least one slot keeps the reciprocal finite and the ring index in Process valid. The product
  // is truncated: 0.05 s at 172.3 frames per second gives 8 slots.
  if (n < 1) n = 1;
  longWindow.Clear(0, 0);
  longWindow.AllocateUp(n);
  longWindow.AddMultiple(n, 0.0f);
  longReciprocal = 1.0 / n;
  ceiling = GetCeiling(length);
  release = newRelease;
  const double r = frameRate * release;
  // The envelope falls to 1/e in release seconds: 0.1 s at 172.3 frames per second gives about
  // 0.944 per frame. A release near 0 gives a decay of 0, so nothing is held.
  decay = std::fabs(r) < 1e-10 ? 0.0 : std::exp(-1.0 / r);
  Clear();
}

void MTransientDetectorC::Clear() {
  if (longWindow.GetCount() > 0) std::memset(longWindow.GetData(), 0, sizeof(float) * longWindow.GetCount());
  longIndex = 0;
  longSum = 0;
  envelope = 0;
}

float MTransientDetectorC::Process(float level) {
  const int n = longWindow.GetCount();
  const float oldest = longWindow[longIndex];
  longWindow[longIndex] = level;
  // The running sum swaps the oldest level for the new one, which keeps the cost per frame
  // independent of the window length. longSum still holds the previous sum until both means are
  // taken.
  const double sum = level + longSum - oldest;
  if (++longIndex >= n) longIndex = 0;
  // The floor on both means avoids a division by zero and makes continued silence a ratio of 1,
  // hence no transient.
  const double after = sum * longReciprocal > 1e-8 ? sum * longReciprocal : 1e-8;
  const double before = longSum * longReciprocal > 1e-8 ? longSum * longReciprocal : 1e-8;
  longSum = sum;
  const double ratio = after / before;
  double strength = 0;
  if (ratio > 1) {
    // The frame rate scales the rise, as closer frames change the mean less. At 44100 Hz with a
    // hop of 256 the factor is 1/256, about 0.0039, and the ceiling for 0.05 s is also about
    // 0.0039, so a doubled mean already gives nearly full strength.
    const double capped = (ratio - 1) * rateFactor < ceiling ? (ratio - 1) * rateFactor : ceiling;
    strength = static_cast<float>(capped / ceiling);
  }
  const double decayed = envelope * decay;
  envelope = decayed > strength ? decayed : strength;
  return static_cast<float>(envelope < 1 ? envelope : 1);
}

// ---- Crossover -----------------------------------------------------------------------------

void MCrossoverSpectral::Initialize(Settings& settings) {
  // The raised stride is written back into the caller's settings, so the caller can lay out its
  // pointer tables with the same value.
  if (settings.channelStride < settings.channelCount) settings.channelStride = settings.channelCount;
  m_Settings.mode = settings.mode;
  m_Settings.channelCount = settings.channelCount;
  m_Settings.channelStride = settings.channelStride;
  m_Settings.fftSize = settings.fftSize;
  m_Settings.bandCount = settings.bandCount < 1 ? 1 : settings.bandCount;
  m_Settings.sampleRate = settings.sampleRate;
  m_Settings.overlap = settings.overlap;
  m_Settings.thresholds = settings.thresholds;
  m_Settings.width = settings.width;
  m_Settings.tilt = settings.tilt;
  m_Settings.smoothing = settings.smoothing;
  m_Settings.transientLength = settings.transientLength;
  m_Settings.transientRelease = settings.transientRelease;
  // Missing thresholds count as far below everything (the band then stays silent).
  while (m_Settings.thresholds.GetCount() < m_Settings.bandCount - 1) m_Settings.thresholds.Add(-1000.0);

  m_InputBusCount = 1;
  m_OutputBusCount = m_Settings.bandCount;
  m_ChannelCount = m_Settings.channelCount;
  m_Stride = m_Settings.channelStride;
  m_FrameSize = m_Settings.fftSize;
  m_Overlap = m_Settings.overlap;
  MAudioFFTProcessorMultiChannel::Actualise();
  m_Level.Initialize(m_Settings.bandCount, m_Settings.thresholds.GetData(), m_Settings.width);

  // Detectors left from an earlier transient mode stay allocated here; ProcessFFT ignores them in
  // other modes.
  if (m_Settings.mode != 1) return;
  const int channels = m_Settings.channelCount;
  m_Detectors.DeleteAllFrom(channels);
  while (m_Detectors.GetCount() < channels) m_Detectors.Add(new MList<MTransientDetectorC>());
  const int n = m_Settings.fftSize;
  if (n < 2) return;
  // The divisor is the hop: 1024 samples with 768 overlapped give 256, or about 172.3 frames per
  // second at 44100 Hz.
  const double frameRate = m_Settings.sampleRate / (n - GetOverlapSamples());
  for (int c = 0; c < channels; ++c) {
    MList<MTransientDetectorC>& detectors = *m_Detectors[c];
    detectors.DeleteAllFrom(n / 2);
    while (detectors.GetCount() < n / 2) detectors.Add(new MTransientDetectorC());
    // Detectors that were kept are set up again too, which clears their history.
    for (int i = 0; i < n / 2; ++i) detectors[i]->Setup(m_Settings.transientLength, frameRate, m_Settings.transientRelease);
  }
}

void MCrossoverSpectral::ReserveBlock(int samples) {
  m_Busses.SetBusCountIfLower(m_Settings.bandCount, m_Settings.channelCount, m_Settings.channelStride, samples);
  // ProcessFFT lays three arrays of half the FFT size in this scratch, 1.5 times the FFT size, so
  // twice the size is enough.
  const int scratch = 2 * m_Settings.fftSize;
  if (m_FrameScratch.GetCount() < scratch) {
    m_FrameScratch.AllocateUp(scratch);
    m_FrameScratch.AddMultiple(scratch - m_FrameScratch.GetCount(), 0.0f);
  }
}

bool MCrossoverSpectral::KeepsLayout(const Settings& settings) const {
  // Stride and band count are normalised as in Initialize, so settings that it had to adjust still
  // compare equal.
  const int stride = std::max(settings.channelStride, settings.channelCount);
  const int bands = settings.bandCount < 1 ? 1 : settings.bandCount;
  if (settings.mode != m_Settings.mode || settings.channelCount != m_Settings.channelCount ||
      stride != m_Settings.channelStride || settings.fftSize != m_Settings.fftSize || bands != m_Settings.bandCount ||
      settings.sampleRate != m_Settings.sampleRate || settings.overlap != m_Settings.overlap)
    return false;
  return settings.mode != 1 || (settings.transientLength == m_Settings.transientLength &&
                                settings.transientRelease == m_Settings.transientRelease);
}

void MCrossoverSpectral::Retune(const Settings& settings) {
  // Only values that change no buffer size are taken, so detectors and busses carry on
  // undisturbed. Call this only when KeepsLayout holds, because other differences would be
  // silently ignored.
  m_Settings.thresholds = settings.thresholds;
  m_Settings.width = settings.width;
  m_Settings.tilt = settings.tilt;
  m_Settings.smoothing = settings.smoothing;
  while (m_Settings.thresholds.GetCount() < m_Settings.bandCount - 1) m_Settings.thresholds.Add(-1000.0);
  m_Level.Initialize(m_Settings.bandCount, m_Settings.thresholds.GetData(), m_Settings.width);
}

void MCrossoverSpectral::Process(int band, float** inputs, float** outputs, int count) {
  if (count <= 0 || band < 0 || band >= m_Settings.bandCount) return;
  const int channels = m_Settings.channelCount;
  const int stride = m_Settings.channelStride;
  if (band == 0) {
    m_Busses.SetBusCountIfLower(m_Settings.bandCount, channels, stride, count);
    MAudioFFTProcessorMultiChannel::Process(inputs, m_Busses.GetTable(), count);
  }
  // Before any busses exist their count is 0, and the outputs are left untouched.
  if (m_Busses.GetBusCount() <= band) return;
  // A band asked alone after a longer block hands out only what the busses hold.
  const int available = count < m_Busses.GetSampleCount() ? count : m_Busses.GetSampleCount();
  for (int c = 0; c < channels; ++c) {
    std::memcpy(outputs[c], m_Busses.GetTable()[band * stride + c], sizeof(float) * available);
  }
}

void MCrossoverSpectral::ResetCrossover() {
  MAudioFFTProcessorMultiChannel::Reset();
  for (int c = 0; c < m_Detectors.GetCount(); ++c) {
    MList<MTransientDetectorC>& detectors = *m_Detectors[c];
    for (int i = 0; i < detectors.GetCount(); ++i) detectors[i]->Clear();
  }
}


void MCrossoverSpectral::ProcessFFT(float** inputSpectra, float** outputSpectra, int frameSize) {
  const int n = frameSize;
  const int bins = n / 2;
  if (bins < 1) return;
  const int channels = m_Settings.channelCount;
  const int stride = m_Settings.channelStride;
  // The crossover's own scratch when ReserveBlock made it for this size, else the pool's.
  MTemp temp;
  float* magnitudes = m_FrameScratch.GetCount() >= 2 * n ? m_FrameScratch.GetData()
                                                          : static_cast<float*>(temp.GetBuffer(static_cast<int>(sizeof(float)) * 2 * n));
  float* levels = magnitudes + bins;
  float* smoothed = levels + bins;
  // This scale serves the measurement only; the bands are made from the unscaled input. For 1024
  // points it is 1/32, so a bin of (3, 4) has magnitude 5 and level 0.156, about -16 dB.
  const float measure = static_cast<float>(std::sqrt(1.0 / n));
  for (int c = 0; c < channels; ++c) {
    const float* in = inputSpectra[c];
    // DC and Nyquist form one complex value: they share bin 0's gain.
    for (int i = 0; i < bins; ++i) magnitudes[i] = std::hypot(in[2 * i], in[2 * i + 1]);
    for (int i = 0; i < bins; ++i) levels[i] = magnitudes[i] * measure;
    if (std::fabs(m_Settings.tilt) >= 1e-10) MArray_SlopeFFTPtr(levels, levels, bins, m_Settings.tilt, m_Settings.sampleRate);
    if (m_Settings.smoothing > 0) {
      // The average goes to a separate array because it needs the unsmoothed neighbours, and is
      // then copied back for the steps below.
      MArray_MovingAverage_FloatPtr(smoothed, levels, bins, m_Settings.smoothing, 0);
      std::memcpy(levels, smoothed, sizeof(float) * bins);
    }
    if (m_Settings.mode == 1 && n >= 2 && c < m_Detectors.GetCount()) {
      MList<MTransientDetectorC>& detectors = *m_Detectors[c];
      // From here on the level is a strength from 0 to 1, so the thresholds work on its dB value,
      // where full strength is 0 dB.
      for (int i = 0; i < bins && i < detectors.GetCount(); ++i) levels[i] = detectors[i]->Process(levels[i]);
    }
    for (int i = 0; i < bins; ++i) {
      // The floor keeps the logarithm finite and puts silent bins at about -300 dB.
      const float m = levels[i] < 1e-15f ? 1e-15f : levels[i];
      levels[i] = static_cast<float>(8.685889 * std::log(m));
    }
    for (int k = 0; k < m_Settings.bandCount; ++k) {
      float* out = outputSpectra[k * stride + c];
      for (int i = 0; i < bins; ++i) {
        const float gain = static_cast<float>(std::exp(m_Level.GetGainDb(k, levels[i]) * 0.115129254758358));
        // One real gain for both parts keeps the bin's phase. Each band reads the input spectrum
        // afresh, so with several bands an output spectrum must not share its memory.
        out[2 * i] = in[2 * i] * gain;
        out[2 * i + 1] = in[2 * i + 1] * gain;
      }
    }
  }
}
