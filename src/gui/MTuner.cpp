/*
 * Sets up the single-pitch detector and the per-string tuner, and feeds both the same samples. For
 * the strings, UpdateFrequencies turns notes into frequencies, Initialize maps those to FFT bins,
 * and ProcessFFT reads a level and a frequency around each bin. The string lists run in parallel
 * by index, so new frequencies reach the bins only through Initialize.
 */
#include "gui/MTuner.h"

#include <algorithm>
#include <cmath>

namespace {
// About 85 ms: long enough to resolve the lowest strings of a bass at any rate.
int FrameSizeFor(double sampleRate) {
  // Doubling keeps the size a power of two, at most 65536. At 44100 Hz the target is 3748.5
  // samples, so the result is 4096.
  int size = 256;
  while (size < 0.085 * sampleRate && size < (1 << 16)) size *= 2;
  return size;
}
}  // namespace

void MTuner::Initialize(double sampleRate) {
  m_SampleRate = sampleRate;
  m_Detector.MAudioFFTReader::m_FrameSize = sampleRate >= 1 ? FrameSizeFor(sampleRate) : 0;
  m_Detector.MAudioFFTReader::m_Overlap = 0.75;
  m_Detector.m_SampleRate = sampleRate;
  m_Detector.m_MinimumFrequency = m_MinimumFrequency;
  m_Detector.m_MaximumFrequency = m_MaximumFrequency;
  m_Detector.m_Pitch = -1.0;
  m_Detector.Actualise();
}

MPolyTuner::MPolyTuner() : m_StringNotes{40, 45, 50, 55, 59, 64} {}

void MPolyTuner::UpdateFrequencies() {
  // Note 69 gets the reference pitch itself and 12 notes make an octave: with a reference of 440,
  // note 45 gives 440 / 4 = 110 Hz.
  m_StringFrequencies.resize(m_StringNotes.size());
  for (size_t i = 0; i < m_StringNotes.size(); ++i)
    m_StringFrequencies[i] = m_ReferencePitch * std::exp2((m_StringNotes[i] - 69) / 12.0);
}

void MPolyTuner::Initialize(double sampleRate) {
  m_SampleRate = sampleRate;
  m_FrameSize = sampleRate >= 1 ? FrameSizeFor(sampleRate) : 0;
  m_Overlap = 0.75;
  Actualise();
  Reset();
  m_StringBins.assign(m_StringFrequencies.size(), -1);
  m_StringLevels.assign(m_StringFrequencies.size(), 0.0f);
  m_StringReadings.assign(m_StringFrequencies.size(), 0.0);
  // A rate below 1 stops here, before the division by it; the bins stay -1, so no string is read.
  if (m_FrameSize == 0) return;
  m_Transformer.Initialize(m_Overlap, sampleRate, m_FrameSize);
  const int half = m_FrameSize / 2;
  for (size_t i = 0; i < m_StringFrequencies.size(); ++i) {
    // The nearest bin: 110 Hz with 4096 samples at 44100 Hz is 10.2, so bin 10.
    const int bin = static_cast<int>(std::lround(m_StringFrequencies[i] * m_FrameSize / sampleRate));
    // A string above the analysed range has no bin.
    m_StringBins[i] = bin >= 1 && bin < half - 1 ? bin : -1;
  }
}

void MPolyTuner::ProcessFFT(int frameSize, float* spectrum) {
  if (frameSize != m_Transformer.m_FrameSize) return;
  // Starts as an empty range that valid bins widen; bins 10 and 15 give first 9 and last 17. With
  // no valid bin it stays empty and the frame is skipped.
  int first = frameSize / 2, last = 0;
  for (int bin : m_StringBins) {
    if (bin < 0) continue;
    first = std::min(first, bin - 1);
    last = std::max(last, bin + 2);
  }
  if (last <= first) return;
  m_Transformer.ProcessFFTBinAnalysis(spectrum, first, last);
  for (size_t i = 0; i < m_StringBins.size(); ++i) {
    const int bin = m_StringBins[i];
    if (bin < 0) continue;
    // The string may sit between two bins: the stronger neighbour counts.
    const float* m = m_Transformer.m_Magnitudes.data();
    // Both neighbours exist because Initialize accepts only bins from 1 to half - 2. On a tie the
    // string's own bin stays.
    int strongest = bin;
    if (m[bin - 1] > m[strongest]) strongest = bin - 1;
    if (m[bin + 1] > m[strongest]) strongest = bin + 1;
    m_StringLevels[i] = m[strongest];
    m_StringReadings[i] = m_Transformer.m_Frequencies[static_cast<size_t>(strongest)];
  }
}

void MPolyTunerViewWithProcessors::Process(float* samples, int count) {
  if (!samples || count <= 0) return;
  m_Tuner.Process(samples, count);
  m_PolyTuner.Process(samples, count);
}
