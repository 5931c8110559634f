/*
 * Estimates the pitch of audio frames from phase-refined FFT bins, with an optional
 * autocorrelation hint, and bends notes towards a scale. For a frame, ProcessBeforeWindowing
 * leaves a candidate bin and a flag; ProcessFFT then fills magnitudes and frequencies, picks a bin
 * and passes it through range, stability and speed checks before m_Pitch changes. That order
 * matters, because the bin choice consumes the flag and the hint. A frame that fails a check
 * leaves the previous pitch standing. The spectral helpers keep no state of their own, while the
 * note corrector carries its target, deviation and amount from block to block.
 */
#include "dsp/MPitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/MTemp.h"
#include "platform/accelerate/vDSP.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// Half-even rounding of the conventions.
double RoundEven(double x) { return std::nearbyint(x); }
}  // namespace

// ---- MPitchFFTBase -----------------------------------------------------------------------

void MPitchFFTBase::InitializePitchDetector(double overlap, double sampleRate, int frameSize) {
  const int n = std::max(frameSize, 0);
  m_FrameSize = n;
  m_SampleRate = sampleRate;
  m_Overlap = overlap;
  m_FundamentalBin = -1;
  double g = std::trunc(n * overlap);
  // Overlap stays at least one sample short of the frame, so the hop is 1 or more and can be
  // divided by. A frame of 2048 with overlap 0.75 gives 1536 overlapping samples and a hop of 512.
  g = std::min(g, double(n - 1));
  m_OverlapSamples = g > 0 ? static_cast<int>(g) : 0;
  m_OverlapRatio = n > 0 ? double(m_OverlapSamples) / n : 0;
  m_HopFraction = 1 - overlap;
  // Phase advance over one hop for a tone centred on bin 1; bin k advances k times as much. With a
  // hop of a quarter frame this is pi / 2.
  m_PhaseStep = n > 0 ? 2 * kPi - 2 * kPi * m_OverlapSamples / n : 0;
  m_BinWidth = n > 0 ? sampleRate / n : 0;
  m_InverseBinWidth = sampleRate > 0 ? n / sampleRate : 0;
  const size_t half = static_cast<size_t>(n / 2);
  m_Magnitudes.assign(half, 0.0f);
  m_Phases.assign(half, 0.0f);
  m_Work.assign(half, 0.0f);
  m_Frequencies.assign(half, 0.0);
  m_PreviousPhases.assign(half, 0.0);
  m_PitchBin = -1;
  m_Pitch = -1;
  m_Candidate = 0;
  m_Countdown = 0;
  if (sampleRate >= 1) {
    // Stabilization comes first because the speed limit is scaled by its hop count.
    UpdateStabilization();
    UpdateSpeed();
    UpdateFrequencyRange();
  }
}

void MPitchFFTBase::UpdateStabilization() {
  if (m_SampleRate < 1 || m_FrameSize == 0) return;
  // Converts a time into hops: 0.05 s at 48000 Hz with a hop of 512 is 4.69, which rounds to 5. A
  // result of 0 turns the stability check off.
  m_StabilizationHops =
      static_cast<int>(RoundEven(m_StabilizationTime * m_SampleRate / (m_FrameSize - m_OverlapSamples)));
}

void MPitchFFTBase::UpdateSpeed() {
  if (m_SampleRate < 1) return;
  if (m_Speed < 1 - 1e-10) {
    const double s2 = m_Speed * m_Speed;
    // k is the allowed pitch change in decades per second. Speed 0.5 gives 0.0625 * 20 + 0.01 =
    // 1.26, which over a hop of 512 at 48000 Hz is 0.0134 decades, about 3 percent.
    const double k = s2 * s2 * 20 + 0.01;
    m_SpeedLimit = (m_FrameSize - m_OverlapSamples) * k / m_SampleRate;
    // With stabilization on, the pitch is updated at most once per that many hops, so each update
    // may move correspondingly further.
    if (m_StabilizationHops > 0) m_SpeedLimit *= m_StabilizationHops;
    m_SpeedLimiting = true;
  } else {
    m_SpeedLimiting = false;
  }
}

void MPitchFFTBase::UpdateFrequencyRange() {
  if (m_SampleRate < 1) return;
  const int top = m_FrameSize / 2 - 1;
  const double low = std::floor(m_MinimumFrequency * m_FrameSize / m_SampleRate);
  const double high = std::ceil(m_FrameSize * m_MaximumFrequency / m_SampleRate);
  // The clamp in double comes before the cast, so a huge frequency cannot overflow int. At 48000
  // Hz and size 2048, 50 to 1000 Hz maps to bins 2 to 43, rounded outwards.
  m_FirstBin = Clamp(static_cast<int>(std::clamp(low, -1.0, double(top) + 1)), 0, std::max(top, 0));
  m_LastBin = std::max(m_FirstBin, Clamp(static_cast<int>(std::clamp(high, -1.0, double(top) + 1)), 0, std::max(top, 0)));
}

void MPitchFFTBase::ProcessFFTBinAnalysis(const float* spectrum, int firstBin, int lastBin) {
  const int half = m_FrameSize / 2;
  if (half < 1) return;
  // Only the analysed bins' phases are read (pair 0 carries DC and Nyquist and is never
  // among them in a meaningful way): the arc tangents of the others are skipped.
  const int begin = std::max(firstBin, 0);
  const int end = std::min(half, lastBin);
  if (end > begin) {
    // The interleaved pairs are viewed as split real and imaginary parts with a stride of 2. The
    // cast only satisfies the pointer type; the phases go to m_Phases and the spectrum is left
    // unchanged.
    const DSPSplitComplex pairs{const_cast<float*>(spectrum) + 2 * begin, const_cast<float*>(spectrum) + 2 * begin + 1};
    vDSP_zvphas(&pairs, 2, m_Phases.data() + begin, 1, static_cast<vDSP_Length>(end - begin));
  }
  for (int k = begin; k < end; ++k) {
    // d is how far the phase strayed from the advance expected of bin k, wrapped below into -pi to
    // pi: 4 becomes -2.28 and 7 becomes 0.72. The previous phase must come from the preceding hop
    // for this to hold.
    double d = m_Phases[k] - (m_PhaseStep * k + m_PreviousPhases[k]);
    m_PreviousPhases[k] = m_Phases[k];
    if (d > 0)
      d -= 2 * kPi * std::trunc((std::trunc(d / kPi) + 1) / 2);
    else
      d += 2 * kPi * std::trunc((std::trunc(-d / kPi) + 1) / 2);
    // The leftover phase becomes a fraction of a bin. With a step of pi / 2, bins 23.4375 Hz wide,
    // k = 10 and d = 0.3, the result is 10.191 bins, or 238.85 Hz.
    m_Frequencies[k] = (d / m_PhaseStep + k) * m_BinWidth;
  }
  float peak = 0;
  for (int k = 0; k < half; ++k) {
    // hypotf's own result (the root of the sum in double, rounded once), without its call.
    const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
    m_Magnitudes[k] = static_cast<float>(std::sqrt(re * re + im * im));
    peak = std::max(peak, m_Magnitudes[k]);
  }
  m_PeakMagnitude = peak;
  if (m_ProductStages <= 0) return;
  float* m = m_Magnitudes.data();
  float* p = m_Work.data();
  // Each stage multiplies a bin by the pair an octave above it, which favours bins with harmonics,
  // and halves the usable length. Rescaling to the original peak keeps repeated products in range;
  // the floor of 1e-10 avoids dividing by zero on silence.
  for (int s = 1; s <= m_ProductStages && s < 31; ++s) {
    const int length = half >> s;
    float largest = 0;
    for (int i = 0; i < length; ++i) {
      p[i] = (m[2 * i] + m[2 * i + 1]) * m[i];
      largest = std::max(largest, p[i]);
    }
    const float scale = peak / std::max(largest, 1e-10f);
    for (int i = 0; i < length; ++i) m[i] = p[i] * scale;
  }
  const int stages = std::min(m_ProductStages, 30);
  // Bins beyond the last stage's length did not go through every product, so they are cleared and
  // cannot compete.
  for (int i = half >> stages; i < half; ++i) m[i] = 0;
}

int MPitchFFTBase::GetFundamentalFromMagnitudes() {
  const int half = m_FrameSize / 2;
  float* w = m_Work.data();
  const float* m = m_Magnitudes.data();
  if (half < 1) return -1;
  std::memcpy(w, m, size_t(half) * sizeof(float));
  float largest = 0;
  for (int i = 0; i < half; ++i) largest = std::max(largest, m[i]);
  if (m_FrameSize <= 1 || largest < 1) return -1;
  const int first = m_FirstBin;
  const int last = std::min(m_LastBin, half);
  int strongest = first - 1;
  for (int i = first; i < last; ++i)
    if (strongest < first || m[i] > m[strongest]) strongest = i;
  int searchStart = first;
  if (strongest > first) {
    // A bin at least two below the strongest that reaches 1 percent of it hints that the strongest
    // is a harmonic. The harmonic product below is run just in that case.
    const float level = 0.01f * m[strongest];
    bool reaches = false;
    for (int i = first; i <= strongest - 2; ++i)
      if (m[i] >= level) reaches = true;
    if (reaches) {
      std::memcpy(w, m, size_t(half) * sizeof(float));
      int lowest = strongest;
      for (int i = strongest; i >= first + 1; --i) {
        if (w[i] < level)
          w[i] = 0;
        else
          lowest = i;
      }
      int i = lowest;
      // Weights each candidate by its second harmonic, then by its third. Bins too high for the
      // third are cleared, since their smaller number of factors would make them incomparable.
      for (; 2 * i < half - 2; ++i) w[i] *= m[2 * i] + m[2 * i + 1];
      int j = lowest;
      for (; 3 * j < half - 3; ++j) w[j] *= m[3 * j] + m[3 * j + 1] + m[3 * j + 2];
      for (int c = j; c < half; ++c) w[c] = 0;
      searchStart = lowest;
    }
  }
  int r = searchStart - 1;
  for (int i = searchStart; i < last; ++i)
    if (r < searchStart || w[i] > w[r]) r = i;
  // A winner on the first bin of the range is rejected along with an empty search;
  // m_FundamentalBin then keeps its old value.
  if (r <= first) return -1;
  int answer = r;
  if (r > 3) {
    // Looks for a true fundamental at a half, a third and a quarter of the winner, accepting a bin
    // with 10 percent of its weight. For r = 40 it tries 20, 21, 19, then 13, 14, 12, then 10, 11,
    // 9, and the last division that succeeds wins.
    const float t = 0.1f * w[r];
    auto pick = [&](int base, int fallback) {
      if (base >= 0 && base < half && w[base] >= t) return base;
      if (base + 1 < half && w[base + 1] >= t) return base + 1;
      if (base - 1 >= 0 && w[base - 1] >= t) return base - 1;
      return fallback;
    };
    const int o = pick(r / 2, r);
    answer = o;
    if (r >= 6) {
      const int third = pick(r / 3, o);
      answer = third;
      if (r > 7) answer = pick(r / 4, third);
    }
  }
  m_FundamentalBin = answer;
  return answer;
}

// Walks uphill from f within low to high. Magnitudes are not negative, so -1 marks a neighbour
// outside the range. Each move needs a strictly larger value, so the walk ends and stops on a
// plateau.
int MPitchFFTBase::ClimbToLocalMaximum(int f, int low, int high) const {
  const float* m = m_Magnitudes.data();
  for (;;) {
    const float below = f - 1 >= low ? m[f - 1] : -1.0f;
    const float above = f + 1 <= high ? m[f + 1] : -1.0f;
    const int next = above > below ? f + 1 : f - 1;
    const float value = above > below ? above : below;
    if (next < low || next > high || !(value > m[f])) return f;
    f = next;
  }
}

int MPitchFFTBase::PostProcessFundamentalUsingAutoCorrelation(int first, int last) {
  const int half = m_FrameSize / 2;
  const int e = std::min(half - 1, last);
  int f = m_FundamentalBin;
  if (first < f && f < e) f = ClimbToLocalMaximum(f, first, e);
  f = Clamp(f, first, std::max(first, e));
  // Corrects a hint one octave too low: from 500 Hz up, a bin weaker than 3.16 percent of the bin
  // at twice its index gives way to the peak near that bin. Magnitudes 1 and 40 qualify, as 0.0316
  // * 40 = 1.26. The index tests come first to keep both reads inside the arrays.
  if (f >= 0 && f < m_FrameSize / 4 && 2 * f < half && m_Frequencies[f] >= 500 &&
      m_Magnitudes[f] < 0.0316f * m_Magnitudes[2 * f]) {
    f = Clamp(ClimbToLocalMaximum(2 * f, 0, half - 1), first, std::max(first, e));
  }
  m_FundamentalBin = f;
  return Clamp(f, first, std::max(first, e));
}

void MPitchFFTBase::UpdatePitch(int bin) {
  const int half = m_FrameSize / 2;
  if (bin < 0 || bin >= half) return;
  double c = m_Frequencies[bin];
  if (c >= 1 && m_Harmonics > 0) {
    double estimates[64];
    int count = 0;
    estimates[count++] = c;
    // The product is formed in 64 bits so a large harmonic number cannot overflow before the bound
    // is tested; count keeps the array within its 64 entries.
    for (int h = 2; h < m_Harmonics + 2 && count < 64 && static_cast<long long>(h) * bin + 4 < half; ++h) {
      if (m_Magnitudes[h * bin] >= 0.1f * m_Magnitudes[bin]) {
        // A harmonic's frequency divided by its number is another estimate of the fundamental.
        // Weak harmonics and estimates more than 10 percent away are left out.
        const double e = m_Frequencies[h * bin] / h;
        if (std::fabs(e / c - 1) < 0.1) estimates[count++] = e;
      }
    }
    // The median needs the bin's own estimate and two harmonics; 100, 100.4 and 103 give 100.4, so
    // one stray value has little effect.
    if (count >= 3) {
      std::sort(estimates, estimates + count);
      c = estimates[count / 2];
    }
  }
  m_PitchBin = bin;
  // The first pitch is taken unlimited, as there is nothing to move from. Afterwards the step is
  // bounded on a log scale, equal up and down: with a limit of 0.0134, a jump from 440 to 880 Hz
  // reaches about 454 Hz.
  if (m_SpeedLimiting && m_Pitch >= 1) {
    if (c < 1) return;
    const double previous = std::log10(m_Pitch);
    const double value = std::clamp(std::log10(c), previous - m_SpeedLimit, previous + m_SpeedLimit);
    c = std::pow(10.0, value);
  }
  m_Pitch = c;
}

void MPitchFFTBase::ProcessPitchDetector(const float* /*spectrum*/) {
  const int half = m_FrameSize / 2;
  if (half < 1) return;
  // The threshold is scaled by half the frame size to match unnormalised FFT magnitudes. The peak
  // was taken before the harmonic products.
  if (m_LevelThreshold > 1e-20 && m_LevelThreshold * half > m_PeakMagnitude) return;
  int bin;
  switch (m_Method) {
    case 0:
      bin = m_AutoCorrelationOn ? PostProcessFundamentalUsingAutoCorrelation(m_FirstBin, m_LastBin)
                                : GetFundamentalFromMagnitudes();
      break;
    case 1:
      bin = GetFundamentalFromMagnitudes();
      break;
    case 2: {
      bin = m_FirstBin - 1;
      for (int i = m_FirstBin; i < std::min(m_LastBin, half); ++i)
        if (bin < m_FirstBin || m_Magnitudes[i] > m_Magnitudes[bin]) bin = i;
      break;
    }
    default:
      return;
  }
  if (bin < 1 || bin >= half) return;
  const double frequency = m_Frequencies[bin];
  // The refined frequency is tested again, because the bin range was rounded outwards and the
  // phase can move a frequency out of its bin.
  if (frequency < m_MinimumFrequency || frequency > m_MaximumFrequency) return;
  if (m_StabilizationHops < 1) {
    UpdatePitch(bin);
    return;
  }
  // A jump outside 0.8 to 1.25 times the candidate restarts the countdown. The candidate follows
  // accepted frames, so a slow glide still counts as stable.
  if (frequency < 0.8 * m_Candidate || frequency > 1.25 * m_Candidate) {
    m_Candidate = frequency;
    m_Countdown = m_StabilizationHops;
    return;
  }
  // With 3 hops, the first frame sets the candidate, the next two see 3 and 2 and wait, and the
  // fourth sees 1 and updates the pitch.
  const int before = m_Countdown--;
  if (before > 1) {
    m_Candidate = frequency;
    return;
  }
  UpdatePitch(bin);
  m_Candidate = frequency;
  m_Countdown = m_StabilizationHops;
}

// ---- MFrequencyTransformer ---------------------------------------------------------------

void MFrequencyTransformer::Initialize(double overlap, double sampleRate, int frameSize) {
  InitializePitchDetector(overlap, sampleRate, frameSize);
  const size_t half = static_cast<size_t>(std::max(frameSize, 0) / 2);
  m_Array0.assign(half, 0.0f);
  m_Array1.assign(half, 0.0);
  m_Array2.assign(half, 0.0);
  m_Array3.assign(half, 0.0);
  m_Array4.assign(half, 0.0);
  m_Array5.assign(half, 0.0f);
  m_Array6.assign(half, 0.0f);
}

// ---- MSpectralUtils ----------------------------------------------------------------------

template <>
int MSpectralUtils::GetFundamentalUsingAutoCorrelation<float>(int n, const float* frame, int& bin, MFFT<float>& fft) {
  bin = -1;
  // The upper bound keeps the doubled transform size and its byte count within int.
  if (n < 4 || n > (1 << 22)) return -1;
  int size = 1;
  while (size < 2 * n) size <<= 1;
  MTemp temp;
  float* r = static_cast<float*>(temp.GetBuffer(size * static_cast<int>(sizeof(float))));
  std::memcpy(r, frame, size_t(n) * sizeof(float));
  // Zero padding to at least 2n stops the circular correlation from wrapping the frame's end onto
  // its start.
  std::memset(r + n, 0, size_t(size - n) * sizeof(float));
  fft.SetSize(size);
  fft.Forward(r);
  // The first two values are the packed real DC and Nyquist terms, so they are squared separately.
  // The inverse transform of the power spectrum is the autocorrelation.
  r[0] *= r[0];
  r[1] *= r[1];
  for (int i = 2; i < size; i += 2) {
    r[i] = r[i] * r[i] + r[i + 1] * r[i + 1];
    r[i + 1] = 0;
  }
  fft.Inverse(r);
  if (!(r[0] > 1e-5f)) return -1;
  // Skips the lobe around lag 0, which would otherwise win, by waiting for a negative value and
  // then a positive one. If that does not happen, the lag stays n - 1.
  int i = 1;
  while (i < n && !(r[i] < 0)) ++i;
  while (i < n && !(r[i] > 0)) ++i;
  const int start = std::max(i, 3);
  int lag = n - 1;
  if (start < n) {
    lag = start;
    for (int j = start + 1; j < n; ++j)
      if (std::fabs(r[j]) > std::fabs(r[lag])) lag = j;
  }
  // A period of lag samples fits n / lag times into the frame, which is its bin in an n-point
  // spectrum: 2048 / 100 gives bin 20.
  bin = n / lag;
  return lag;
}

template <>
int MSpectralUtils::DetectPeaks<float>(const float* data, int n, int* peaks, int* valleys, int maxPeaks) {
  if (n < 5) {
    if (valleys) valleys[0] = n;
    return 0;
  }
  const int limit = std::min(maxPeaks, n);
  int count = 0;
  for (int j = 2; j <= n - 3 && count < limit; ++j) {
    const float v = data[j];
    if (v > data[j - 1] && v > data[j + 1] && v > data[j - 2] && v > data[j + 2]) peaks[count++] = j;
  }
  // valleys needs room for count + 1 entries, bounding each peak on both sides. For 0, 1, 5, 1, 0,
  // 1, 6, 2, 0 the peaks are 2 and 6 and the valleys 1, 4 and 9.
  if (valleys) {
    valleys[0] = 1;
    for (int k = 1; k < count; ++k) {
      const int a = peaks[k - 1];
      const int b = peaks[k];
      int lowest = a + 1;
      for (int j = a + 2; j <= b - 1; ++j)
        if (data[j] < data[lowest]) lowest = j;
      valleys[k] = lowest;
    }
    valleys[count] = n;
  }
  return count;
}

template <>
void MSpectralUtils::GenerateSpectralEnvelope<float>(const float* spectrum, float* envelope, int n, double sampleRate) {
  if (n < 1) return;
  if (envelope != spectrum) std::memmove(envelope, spectrum, size_t(n) * sizeof(float));
  const double c = sampleRate * 0.021333333333333333 / n;
  const double exponents[3] = {0.5145731728297583, 1.0, 1.7369655941662063};
  // Each round smooths downwards and then upwards in frequency, so peaks spread to both sides. At
  // 48000 Hz and n = 1024, c is 1 and a is about 0.7, 0.5 and 0.3.
  for (double e : exponents) {
    const float a = static_cast<float>(std::exp2(-e * c));
    float y = 0;
    for (int k = n - 1; k >= 0; --k) {
      y = envelope[k] + (y - envelope[k]) * a;
      envelope[k] = y;
    }
    y = 0;
    for (int k = 0; k < n; ++k) {
      y = (y + envelope[k]) * a;
      envelope[k] = y;
    }
  }
}

// ---- MAutoTunePitchComputer --------------------------------------------------------------

void MAutoTunePitchComputer::Initialize() {
  const double ramp = 1 - m_RampSpeed;
  const double glide = 1 - m_GlideSpeed;
  // The fourth power gives fine control near full speed. Ramp speed 1 yields a rate of 1, full
  // correction after one sample; speed 0 takes about a second.
  m_RampRate = 1 / (ramp * ramp * ramp * ramp * m_SampleRate + 1);
  m_GlideTime = glide * glide * glide * glide * m_SampleRate;
}

int MAutoTunePitchComputer::GetIdealPitch(double note) const {
  const double rounded = RoundEven(note);
  // Written so that NaN fails too, before the cast to int.
  if (!(rounded >= 0) || rounded > 1e9) return -1;
  const int n = static_cast<int>(rounded);
  if (m_Scale[n % 12]) return n;
  // Searches outwards starting on the side the note leans to: 61.4 rounds to 61 and tries 62
  // before 60, while 60.6 also rounds to 61 but tries 60 first.
  const int side = note <= n ? -1 : 1;
  for (int d = 1; d <= 5; ++d) {
    const int near = n + side * d;
    if (near >= 0 && m_Scale[near % 12]) return near;
    const int far = n - side * d;
    if (far >= 0 && m_Scale[far % 12]) return far;
  }
  // Six semitones up and down are the same scale degree, so one side is enough to finish the
  // twelve.
  const int last = n + side * 6;
  if (last >= 0 && m_Scale[last % 12]) return last;
  return -1;
}

void MAutoTunePitchComputer::ProcessPitch(double note, int samples) {
  m_InputPitch = note;
  const int target = GetIdealPitch(note);
  if (target < 0) {
    m_OutputPitch = note;
    m_TargetNote = -1;
    return;
  }
  if (target != m_TargetNote) {
    // A new target starts with no correction, so the output leaves from the sung note instead of
    // jumping.
    m_Amount = 0;
    m_Deviation = 0;
  }
  m_TargetNote = target;
  // The share of the old deviation that survives this block. A glide time near zero gives 0, which
  // takes the new offset at once.
  const double r = (samples != 0 && std::fabs(m_GlideTime / samples) >= 1e-10) ? std::exp(-samples / m_GlideTime) : 0;
  const double offset = note - target;
  m_Deviation = offset + (m_Deviation - offset) * r;
  // At full amount and a settled deviation this equals the target: 61.8 - (-0.2) = 62. The amount
  // grows afterwards, so the first block on a target passes the note through.
  m_OutputPitch = note - m_Deviation * m_Amount;
  m_Amount = std::min(m_Amount + samples * m_RampRate, 1.0);
}

// ---- MPitchDetectorFFT --------------------------------------------------------------------

void MPitchDetectorFFT::Actualise() {
  // The reader goes first because its frame size and overlap are read below. Both bases have a
  // frame size, hence the qualified names.
  MAudioFFTReader::Actualise();
  if (MPitchFFTBase::m_SampleRate < 1) return;
  const int n = MAudioFFTReader::m_FrameSize;
  InitializePitchDetector(MAudioFFTReader::m_Overlap, MPitchFFTBase::m_SampleRate, n);
  Reset();
  if (n >= 4) {
    // The autocorrelation's transform and scratch, made here so the first frames do not
    // plan or allocate on the audio thread.
    int size = 1;
    while (size < 2 * n) size <<= 1;
    // This size must follow the same doubling rule as GetFundamentalUsingAutoCorrelation, or that
    // call would ask for another size.
    MPitchFFTBase::m_FFT.SetSize(size);
    const int bytes = size * static_cast<int>(sizeof(float));
    if (m_AutoCorrelationScratch.GetSize() != bytes) m_AutoCorrelationScratch.Reserve(bytes, 1);
  }
}

void MPitchDetectorFFT::ProcessBeforeWindowing(int frameSize, float* frame) {
  // An estimator never initialised (no sample rate yet) or sized for another frame has no
  // arrays for this frame's bins.
  if (frameSize != MPitchFFTBase::m_FrameSize) return;
  m_AutoCorrelationOn = m_MaximumFrequency < 5001;
  if (!m_AutoCorrelationOn) return;
  const int lag =
      MSpectralUtils::GetFundamentalUsingAutoCorrelation(frameSize, frame, m_FundamentalBin, MPitchFFTBase::m_FFT);
  const int bin = m_FundamentalBin;
  // m_Frequencies still holds the previous frame's values here, as ProcessFFT fills them later.
  // Below 500 Hz the autocorrelation hint is kept; from there up it is dropped and the magnitude
  // search decides.
  if (bin < 1 || bin >= frameSize / 2 || m_Frequencies[bin] < 500) {
    m_AutoCorrelationOn = lag > 0;
  } else {
    m_AutoCorrelationOn = false;
    m_FundamentalBin = -1;
  }
}

void MPitchDetectorFFT::ProcessFFT(int frameSize, float* spectrum) {
  if (frameSize != MPitchFFTBase::m_FrameSize) return;
  // From two harmonics up the analysis runs to the top of the spectrum, because UpdatePitch reads
  // refined frequencies at multiples of the chosen bin.
  ProcessFFTBinAnalysis(spectrum, m_FirstBin, m_Harmonics >= 2 ? frameSize / 2 : m_LastBin);
  ProcessPitchDetector(spectrum);
}
