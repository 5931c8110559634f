#pragma once
// MTransientDetector: the level-change detector of the dynamic equaliser's bands and of
// the modulators' level detector. It compares a short and a long running mean square of
// its input; its owner sets the sample rate, window time, scale and limit and sizes both
// windows before the first block.
//
// Threads: none inside; one owner, which runs it on its audio thread.
#include <algorithm>
#include <cmath>

#include "dsp/MRMS.h"

class MTransientDetector {
 public:
  // Window time 0.01 s, every other number 0, both windows emptied and set to 1 sample.
  MTransientDetector() {
    m_ShortRMS.Clear();
    m_ShortRMS.SetWindowSize(1.0);
    m_LongRMS.Clear();
    m_LongRMS.SetWindowSize(1.0);
  }

  // For an enclosing list that moved this object as bytes (windows keep inline room).
  void RepointAfterMove() {
    m_ShortRMS.RepointAfterMove();
    m_LongRMS.RepointAfterMove();
  }

  // [audio-thread, lock-free] Weighs count samples of a non-negative level signal (power or
  // amplitude) by how fast it grows. The short window averages the input and its root, the
  // short level, feeds the long window; the ratio g of the long window's mean after and
  // before each sample gives the weight: Mode 0 (rising only) min((g - 1) m_Scale, m_Limit) /
  // m_Limit for g > 1, else 0; Mode 1 (either direction) the same with g or 1 / g, whichever
  // is above 1. Means are floored at 1e-8 before the ratio. out[i] is the weight times in[i]
  // when multiply is set, otherwise the weight; out may be in. Keeps the windows' history
  // and the last short level, so any split of a stream into blocks gives the same output.
  // Nothing happens for count <= 0.
  template <int Mode, typename T>
  void ProcessSamples(const T* in, T* out, int count, char multiply) {
    static_assert(Mode == 0 || Mode == 1, "rising (0) or both directions (1)");
    if (count <= 0) return;
    const double shortScale = m_ShortRMS.GetReciprocal();
    const double longScale = m_LongRMS.GetReciprocal();
    const double limit = m_Limit;
    const double inverseLimit = 1.0 / limit;
    double level = m_LastLevel;
    // A cleared window that was never sized again measures nothing.
    if (m_ShortRMS.GetWindowSize() < 1 || m_LongRMS.GetWindowSize() < 1) {
      for (int i = 0; i < count; ++i) out[i] = T(0);
      return;
    }
    double longSum = m_LongRMS.GetSum();
    for (int i = 0; i < count; ++i) {
      const float x = static_cast<float>(in[i]);
      level = std::sqrt(std::max(shortScale * m_ShortRMS.PushLinear(x), 0.0));
      const double before = longSum;
      longSum = m_LongRMS.PushLinear(static_cast<float>(level));
      const double growth = std::max(longSum * longScale, 1e-8) / std::max(before * longScale, 1e-8);
      float weight;
      if (Mode == 0) {
        weight = growth > 1.0 ? static_cast<float>(std::min((growth - 1.0) * m_Scale, limit) / limit) : 0.0f;
      } else {
        const double h = growth > 1.0 ? growth : 1.0 / growth;
        weight = static_cast<float>(std::min((h - 1.0) * m_Scale, limit) * inverseLimit);
      }
      out[i] = multiply ? static_cast<T>(weight * x) : static_cast<T>(weight);
    }
    m_LastLevel = level;
  }

  double m_WindowTime = 0.01;  // seconds
  double m_SampleRate = 0;
  double m_Scale = 0;
  double m_Limit = 0;
  double m_LastLevel = 0;
  MRMS m_ShortRMS;
  MRMS m_LongRMS;
};
