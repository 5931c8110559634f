#pragma once
// Levels of the test host's renders that several integration tests read.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Render.h"

// The loudest block of n frames of a render (root mean square over its channels), in dB.
inline double LoudestBlockDecibels(const GlarvexHost::AudioData& audio, int n) {
  double loudest = 0;
  for (int64_t start = 0; start + n <= audio.GetFrames(); start += n) {
    double energy = 0;
    for (const std::vector<float>& channel : audio.m_Channels)
      for (int64_t i = start; i < start + n; ++i) energy += static_cast<double>(channel[i]) * channel[i];
    loudest = std::max(loudest, energy / static_cast<double>(n * audio.m_Channels.size()));
  }
  return 10 * std::log10(loudest + 1e-30);
}
