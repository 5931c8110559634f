/*
 * Splits audio into bands purely by gain and hides jumps between blocks. The level crossover turns
 * its thresholds into pairs of shifted edges once, then adds up the attenuation beyond those edges
 * for each sample's level. The panorama crossover keeps two normalised gains per band, and a
 * changed set is marked per band until that band's next block uses up the mark in a ramp. The
 * cross-fade remembers the last two output samples of each channel, so it has to see every block,
 * triggered or not, for its slope to be current.
 */
#include "dsp/MCrossoverLevel.h"

#include <cmath>
#include <cstring>

#include "dsp/kernels/MArrayKernels.h"
#include "platform/accelerate/vDSP.h"

namespace {

template <class List>
void SizeZeroed(List& list, int n) {
  list.Clear(0, 0);
  list.AllocateUp(n);
  list.AddMultiple(n, typename List::Element{});
}

// ln 10 / 20: dB to the exponent of e.
constexpr double kDbToExponent = 0.11512925464970228;

}  // namespace

// ---- Level ---------------------------------------------------------------------------------

void MCrossoverLevel::Initialize(int bandCount, const double* thresholds, double width) {
  if (bandCount < 0) bandCount = 0;
  m_BandCount = bandCount;
  m_Width = std::fabs(width);
  SizeZeroed(m_UpperEdges, bandCount);
  SizeZeroed(m_LowerEdges, bandCount);
  if (bandCount >= 2) {
    for (int j = 0; j < bandCount - 1; ++j) {
      // With a threshold of -20 and a width of 2 the edges are -17 and -23. Level -20 then gives 2
      // * (-20 + 17) = -6 dB to the band above and 2 * (-23 + 20) = -6 dB to the band below.
      m_UpperEdges[j] = thresholds[j] + 6.0 / m_Width;
      m_LowerEdges[j] = thresholds[j] - 6.0 / m_Width;
    }
  }
}

double MCrossoverLevel::GetGainDb(int band, double level) const {
  double gain = 0;
  for (int j = 0; j < m_BandCount - 1; ++j) {
    const double term = j < band ? m_Width * (level - m_UpperEdges[j]) : m_Width * (m_LowerEdges[j] - level);
    // Only negative terms count, so a band is never boosted, and the attenuations of several
    // thresholds add up.
    if (term < 0) gain += term;
  }
  return gain;
}

template <>
void MCrossoverLevel::Process<float>(int band, const float* input, float* output, int count,
                                     const float* levels) const {
  if (count <= 0) return;
  if (m_BandCount <= 1) {
    if (input != output) std::memmove(output, input, sizeof(float) * count);
    return;
  }
  for (int i = 0; i < count; ++i) {
    output[i] = static_cast<float>(input[i] * std::exp(GetGainDb(band, levels[i]) * kDbToExponent));
  }
}

// ---- Panorama ------------------------------------------------------------------------------

void MCrossoverPanorama::Initialize(int bandCount, const double* weights, char midSide) {
  if (bandCount < 1) bandCount = 1;
  const bool sameCount = bandCount == m_BandCount;
  if (sameCount) {
    for (int k = 0; k < bandCount; ++k) {
      m_Changed[k] = 1;
      // The old gains must be saved before the loop below overwrites them. A first call cannot get
      // here, because the stored count starts at 0 and the new one is at least 1, so nothing ramps
      // up from zero.
      m_PreviousMid[k] = m_Mid[k];
      m_PreviousSide[k] = m_Side[k];
    }
  } else {
    SizeZeroed(m_Changed, bandCount);
    SizeZeroed(m_Mid, bandCount);
    SizeZeroed(m_Side, bandCount);
    SizeZeroed(m_PreviousMid, bandCount);
    SizeZeroed(m_PreviousSide, bandCount);
  }
  m_BandCount = bandCount;
  m_MidSide = midSide != 0;
  double midSum = 0, sideSum = 0;
  for (int i = 0; i < bandCount; ++i) {
    m_Mid[i] = i == 0 ? 1.0 : 1.0 - weights[i - 1];
    m_Side[i] = i == bandCount - 1 ? 1.0 : weights[i];
    midSum += m_Mid[i];
    sideSum += m_Side[i];
  }
  const double target = m_MidSide ? 0.5 : 1.0;
  for (int i = 0; i < bandCount; ++i) {
    // For two bands with weight 0.3 in mid/side mode the raw mid gains 1 and 0.7 sum to 1.7 and
    // become about 0.294 and 0.206. A sum of 0 leaves the raw gains as they are instead of
    // dividing by it.
    if (midSum != 0) m_Mid[i] *= target / midSum;
    if (sideSum != 0) m_Side[i] *= target / sideSum;
  }
}

template <>
void MCrossoverPanorama::Process<float>(int band, const float* inputLeft, const float* inputRight,
                                        float* outputLeft, float* outputRight, int count) {
  if (count <= 0 || band < 0 || band >= m_BandCount) return;
  double mid = m_Mid[band], side = m_Side[band];
  double midStep = 0, sideStep = 0;
  const bool ramp = m_Changed[band] != 0;
  if (ramp) {
    m_Changed[band] = 0;
    // Dividing by count makes the last sample fall one step short, and the next block starts on
    // the new gain: 0.2 to 0.6 over 4 samples runs 0.2, 0.3, 0.4, 0.5.
    midStep = (mid - m_PreviousMid[band]) / count;
    sideStep = (side - m_PreviousSide[band]) / count;
    mid = m_PreviousMid[band];
    side = m_PreviousSide[band];
  }
  if (m_MidSide) {
    for (int i = 0; i < count; ++i) {
      const double gm = mid + i * midStep, gs = side + i * sideStep;
      // Both inputs are read before either output is written, which lets the outputs share the
      // input arrays.
      const double l = inputLeft[i], r = inputRight[i];
      outputLeft[i] = static_cast<float>((l + r) * gm + (l - r) * gs);
      outputRight[i] = static_cast<float>((l + r) * gm - (l - r) * gs);
    }
    return;
  }
  if (ramp) {
    MArray_MultiplyIncreasing_FloatPtr(outputLeft, inputLeft, count, mid, midStep);
    MArray_MultiplyIncreasing_FloatPtr(outputRight, inputRight, count, side, sideStep);
    return;
  }
  const float* inputs[2] = {inputLeft, inputRight};
  float* outputs[2] = {outputLeft, outputRight};
  const double gains[2] = {mid, side};
  for (int c = 0; c < 2; ++c) {
    if (std::fabs(gains[c] - 1.0) < 1e-10) {
      if (inputs[c] != outputs[c]) std::memmove(outputs[c], inputs[c], sizeof(float) * count);
    } else {
      const float gain = static_cast<float>(gains[c]);
      vDSP_vsmul(inputs[c], 1, &gain, outputs[c], 1, count);
    }
  }
}

// ---- Cross-fade ----------------------------------------------------------------------------

void MAudioEffectCrossFade::SetChannelCount(int channels, int length) {
  if (channels < 0) channels = 0;
  m_Channels.DeleteAllFrom(channels);
  while (m_Channels.GetCount() < channels) m_Channels.Add(Channel{});
  for (int c = 0; c < channels; ++c) {
    m_Channels[c].length = length;
    // Length 0 gives a reciprocal of 0 and later no remaining samples, so a trigger then corrects
    // nothing.
    m_Channels[c].reciprocalLength = length > 0 ? 1.0 / length : 0.0;
  }
}

void MAudioEffectCrossFade::Trigger() {
  for (int c = 0; c < m_Channels.GetCount(); ++c) m_Channels[c].trigger = true;
}

void MAudioEffectCrossFade::Process(float** channels, int count) {
  if (count < 1) return;
  for (int c = 0; c < m_Channels.GetCount(); ++c) {
    Channel& record = m_Channels[c];
    float* x = channels[c];
    if (record.trigger) {
      record.trigger = false;
      // The jump is the old signal's straight-line continuation minus the real first sample. With
      // x2 = 0.1, x1 = 0.2, x[0] = -0.3 and length 4 it is 0.6, the step is -0.15, and the offsets
      // are 0.45, 0.3, 0.15, 0.
      const float jump = 2.0f * record.x1 - record.x2 - x[0];
      record.step = static_cast<float>(-static_cast<double>(jump) * record.reciprocalLength);
      record.offset = jump + record.step;
      record.remaining = record.length;
    }
    if (record.remaining > 0) {
      const int n = record.remaining < count ? record.remaining : count;
      for (int i = 0; i < n; ++i) {
        x[i] += record.offset;
        record.offset += record.step;
      }
      record.remaining -= n;
      if (record.remaining == 0) record.offset = record.step = 0;
    }
    // x2 is set first because a one-sample block shifts the old x1 into it. Both are taken after
    // the correction, so a new trigger during a fade continues from the corrected output.
    record.x2 = count >= 2 ? x[count - 2] : record.x1;
    record.x1 = x[count - 1];
  }
}
