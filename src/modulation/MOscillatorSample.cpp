// The shape generator's audio material: the custom sample (one period used in Normal mode)
// and the analysis that turns a longer sample into the harmonic generator's spectrum.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/MInterpolation.h"
#include "dsp/MPitchDetector.h"
#include "dsp/MTemp.h"
#include "kernel/MException.h"
#include "kernel/MLocale.h"
#include "kernel/MStringFormatter.h"
#include "modulation/MOscillator.h"

// An empty buffer is refused before anything changes, so the earlier sample survives the
// exception. The caller's buffer is resampled in place, and only its channel 0 is kept.
void MOscillator::LoadCustomSample(MAudioBuffer& buffer) {
  if (buffer.GetLength() < 1 || buffer.GetChannelCount() < 1) {
    throw MException("", "The specified sample is empty.", 0);
  }
  buffer.ResampleToLength(kTableSize, 1, 0);
  float* sample = m_Normal.m_Sample;
  std::memcpy(sample, buffer.GetChannel(0), sizeof(m_Normal.m_Sample));
  float peak = 0;
  for (int i = 0; i < kTableSize; ++i) peak = std::max(peak, std::fabs(sample[i]));
  if (!(peak <= 1.0f)) {
    // NaN samples leave nothing sensible to scale: the period becomes silent.
    if (peak > 1.0f && std::isfinite(peak)) {
      // Only a peak above 1 is scaled: with a peak of 2 the factor is 0.5, so 2 becomes 1 and -1
      // becomes -0.5. A quieter period keeps its level.
      const float scale = 1.0f / peak;
      for (int i = 0; i < kTableSize; ++i) sample[i] *= scale;
    } else {
      // An infinite peak ends here, because scaling by its reciprocal 0 would turn the infinite
      // samples into NaN.
      std::fill(sample, sample + kTableSize, 0.0f);
    }
  }
  m_Normal.m_SampleLoaded = true;
  RequestUpdate();
}

// Only the flag is dropped and the floats stay in m_Sample, so a reader has to test m_SampleLoaded
// first, as StoreAdvancedSettings does when saving.
void MOscillator::ClearCustomSample() {
  m_Normal.m_SampleLoaded = false;
  RequestUpdate();
}

namespace {

// The power of two nearest to x (the larger of the two around it only when strictly nearer).
int NearestPowerOfTwo(double x) {
  int lower = 1;
  while (lower * 2.0 <= x && lower < (1 << 30)) lower *= 2;
  const int upper = lower * 2;
  // For 3763.2 the neighbours are 2048 and 4096, and 4096 wins with a distance of 332.8. A tie
  // such as 3 goes to the lower one, 2.
  return (upper - x < x - lower) ? upper : lower;
}

// The rule of MInterpolation::ResizeBuffer from count samples of source into 8192 of out,
// for a source that must stay unchanged.
void StretchLinear(const float* source, int count, float* out) {
  constexpr int n = MOscillator::kTableSize;
  if (count <= n) {
    std::memcpy(out, source, sizeof(float) * count);
    MInterpolation::ResizeBuffer(out, count, n);
    return;
  }
  // The ratio maps the first and last points onto each other: 16383 source samples give 16382 /
  // 8191 = 2, so point i reads source[2 * i].
  const double ratio = double(count - 1) / double(n - 1);
  out[0] = source[0];
  for (int i = 1; i <= n - 2; ++i) {
    const double x = i * ratio;
    const int k = static_cast<int>(x);
    // Rounding in i * ratio may reach the last sample, where source[k + 1] would lie past the end.
    out[i] = k >= count - 1 ? source[count - 1] : static_cast<float>(source[k] + (x - k) * (source[k + 1] - source[k]));
  }
  out[n - 1] = source[count - 1];
}

}  // namespace

// Detects the pitch, cuts periods at rising crossings, sums them stretched to one table and
// converts the sum to harmonics. The lock is held throughout. An early return sets the message and
// clears m_SampleAvailable but leaves the previous spectrum in place.
void MOscillator::HarmonicGeneratorAnalyzeSample() {
  MLockerT<1> locker(m_Synchronizer);
  HarmonicState& h = m_Harmonics;
  const int n = h.m_SampleBuffer.GetLength();
  if (n < kTableSize || h.m_SampleBuffer.GetChannelCount() < 1) {
    h.m_AnalysisMessage = "Sample was not loaded or is too short.";
    h.m_SampleAvailable = false;
    return;
  }
  const double position = std::isfinite(h.m_SamplePosition) ? std::clamp(h.m_SamplePosition, 0.0, 1.0) : 0.0;
  // Keeps two tables of samples after the start where the sample is long enough: with 48000
  // samples, position 1 starts at 31616, not 48000. A sample shorter than 16384 starts at 0.
  const int start = std::max(0, std::min(n - 2 * kTableSize, static_cast<int>(n * position)));
  const float* x = h.m_SampleBuffer.GetChannel(0) + start;
  const int available = n - start;
  const double rate = h.m_SampleBuffer.m_SampleRate;

  double pitch = -1;
  if (rate >= 1 && rate < 1e9) {
    MPitchDetectorFFT detector;
    detector.m_Overlap = 0.5;
    detector.m_MinimumFrequency = 20;
    detector.m_FrameSize = NearestPowerOfTwo(0.08533333333333333 * rate);
    detector.MPitchFFTBase::m_SampleRate = rate;
    detector.Actualise();
    const int analysed = std::max(std::min<double>(available, std::round(rate)), double(kTableSize));
    detector.Process(x, std::min(analysed, available));
    pitch = detector.m_Pitch;
  }
  // The period search needs at least 3 samples per period.
  const double period = pitch > 10 ? rate / pitch : 0;
  // The comparisons are negated so that a NaN pitch also fails. The -1 left by an unusable sample
  // rate ends here too.
  if (!(pitch > 10) || !(period >= 3)) {
    h.m_AnalysisMessage = "Unable to detect the sample pitch.";
    h.m_SampleAvailable = false;
    return;
  }
  const int firstLength = static_cast<int>(std::min(period, double(kTableSize)));

  int t = 1;
  while (t < available && !(x[t - 1] < 0 && 0 <= x[t])) ++t;
  const bool crossed = t < available;
  // The height at the first rising zero crossing becomes the threshold for the later cuts, so
  // successive periods begin at about the same level.
  const float level = crossed ? x[t] : 0.0f;

  MTemp temp(2 * kTableSize * static_cast<int>(sizeof(float)));
  float* sum = static_cast<float*>(temp.Get());
  float* one = sum + kTableSize;
  std::fill(sum, sum + kTableSize, 0.0f);
  double remaining = h.m_SampleAveraging;
  int count = 0;
  int length = 0;
  // An averaging of 2.5 adds periods with weights 1, 1 and 0.5, while the last 0.05 of 2.05 is
  // ignored.
  while (crossed && remaining > 0.1) {
    if (t + firstLength - 1 >= available) {
      length = firstLength - 2;
      break;
    }
    // Starting near the expected length skips crossings inside the period. With firstLength 109, a
    // crossing found at j = 111 gives length 109, and x[t + 109] starts the next period.
    int j = firstLength;
    while (t + j - 1 < available && !(x[t + j - 3] < level && level <= x[t + j - 2])) ++j;
    if (t + j - 1 >= available) {
      length = available - t - 1;
      break;
    }
    length = j - 2;
    switch (h.m_DetectionMode) {
      case 0:
        StretchLinear(x + t, length, one);
        break;
      case 1:
        MInterpolation::ResizeBufferPeriodic(x + t, length, one, kTableSize, (length + level - 1) / 8191.0, 0);
        break;
      default:
        MInterpolation::ResizeBufferPeriodic(x + t, length, one, kTableSize, period / 8191.0, 0);
        break;
    }
    const float weight = remaining >= 1 ? 1.0f : static_cast<float>(remaining);
    for (int i = 0; i < kTableSize; ++i) sum[i] += weight * one[i];
    ++count;
    remaining -= 1;
    t += length;
  }
  float peak = 0;
  for (int i = 0; i < kTableSize; ++i) peak = std::max(peak, std::fabs(sum[i]));
  // Scaling to a peak of 1 makes dividing by the summed weights needless. A nearly silent sum is
  // left alone, so its noise is not blown up.
  if (peak > 0.0001f) {
    const float scale = 1.0f / peak;
    for (int i = 0; i < kTableSize; ++i) sum[i] *= scale;
  }
  h.m_SamplePeriod.Create(1, rate, kTableSize, 0);
  std::memcpy(h.m_SamplePeriod.GetChannel(0), sum, sizeof(float) * kTableSize);

  MArray<float, kHarmonicCount> magnitudes;
  MArray<float, kHarmonicCount> phases;
  ConvertBufferToHarmonics(sum, magnitudes, phases);
  std::copy(magnitudes.begin(), magnitudes.begin() + kHarmonicCount, h.m_SampleMagnitudes);
  std::copy(phases.begin(), phases.begin() + kHarmonicCount, h.m_SamplePhases);

  h.m_AnalysisMessage = MStringT<60>::Format(
                            "Sample was analyzed successfully.\nDetected pitch {0} Hz ({4}), length of a period {1} "
                            "samples ({2}), analyzed {3}")
                            .arg(pitch)
                            .arg(static_cast<long long>(length))
                            .arg(Locale.TimeToStringMS(length / rate))
                            .arg(Locale.TimeToStringMS(double(length) * count / rate))
                            .arg(MFREQUENCYTOSTRINGASNOTEWITHCENTS(pitch));
  h.m_SampleAvailable = true;
}
