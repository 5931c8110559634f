#pragma once
// What several integration tests do with the test host's renders: keep their pace, read
// their levels.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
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

// A render at real-time pace: each block is handed back at its time on the clock, counted
// from now.
inline void PaceInRealTime(GlarvexHost::RenderOptions& options, double rate) {
  const auto start = std::chrono::steady_clock::now();
  options.m_Progress = [start, rate](int64_t done, int64_t) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(done) * 1e6 / rate)));
  };
}
