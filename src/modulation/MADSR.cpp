#include "modulation/MADSR.h"

#include <cmath>

double MADSR::State::Evaluate(double time) {
  const int count = static_cast<int>(m_Segments.size());
  if (count == 0) return 0;
  int i = m_CachedSegment < 0 ? 0 : (m_CachedSegment >= count ? count - 1 : m_CachedSegment);
  if (time < m_LastEvaluationTime) {
    // Down to the first segment after the last one that ends at or before time.
    while (i > 0 && m_Segments[i - 1].m_End > time) --i;
  }
  while (i < count - 1 && time >= m_Segments[i].m_End) ++i;
  m_CachedSegment = i;
  m_LastEvaluationTime = time;
  const SegmentEvaluator* evaluator = m_Segments[i].m_Evaluator;
  return evaluator ? evaluator->Evaluate(time) : 0;
}

double MADSR::TremoloWave(double phase) const {
  if (!m_TremoloTable) return 0;
  const double scaled = kTremoloTableSize * phase;
  const double whole = std::trunc(scaled);
  long long index = static_cast<long long>(whole) % kTremoloTableSize;
  if (index < 0) index += kTremoloTableSize;
  const float f = static_cast<float>(scaled - whole);
  const float a = m_TremoloTable[index];
  const float b = m_TremoloTable[index + 1];
  return a + (b - a) * f;
}

template <class A, class B>
double MADSR::GetT(State& state, double dt) {
  if (state.m_Time < 0) {
    state.m_Time += dt;
    return 0;
  }
  double level = state.Evaluate(state.m_Time);
  if (state.m_Released) {
    state.m_Time += dt;
    double result = state.m_ReleaseScale * level;
    if (state.m_TremoloOn && m_TremoloInReleaseStage) {
      result -= state.m_TremoloAmount * state.m_TremoloDepth * TremoloWave(state.m_TremoloPhase);
      state.m_TremoloPhase += state.m_TremoloRate * dt;
      if (state.m_TremoloFadingIn) {
        state.m_TremoloDepth += state.m_TremoloFadeInRate * dt;
        if (state.m_TremoloDepth >= 1) {
          state.m_TremoloDepth = 1;
          state.m_TremoloFadingIn = false;
        }
      } else {
        const double depth = state.m_TremoloDepth - state.m_TremoloFadeOutRate * dt;
        state.m_TremoloDepth = depth > 0 ? depth : 0;
      }
      return result > 0 ? result : 0;
    }
    return result;
  }
  bool tremolo;
  if (state.m_Time >= state.m_SustainPoint) {
    tremolo = state.m_TremoloOn;
  } else {
    const double time = state.m_Time + dt;
    state.m_Time = time < state.m_ReleasePoint ? time : state.m_ReleasePoint;
    tremolo = state.m_TremoloOn && m_TremoloInDecayStage && state.m_Time >= state.m_TremoloStart;
  }
  double tremoloAmount = 0;
  if (tremolo) {
    tremoloAmount = state.m_TremoloAmount * state.m_TremoloDepth * TremoloWave(state.m_TremoloPhase);
    level -= tremoloAmount;
    state.m_TremoloPhase += state.m_TremoloRate * dt;
    const double depth = state.m_TremoloDepth + state.m_TremoloFadeInRate * dt;
    state.m_TremoloDepth = depth < 1 ? depth : 1;
  }
  if (state.m_ReleaseTimerRunning) {
    state.m_ReleaseTimer -= dt;
    if (state.m_ReleaseTimer < 0) {
      state.m_Released = true;
      state.m_Time = state.m_ReleasePoint;
      const double r = state.Evaluate(state.m_ReleasePoint);
      if (r <= 0.00001) state.m_ReleaseScale = 1;
      else state.m_ReleaseScale = (m_TremoloInReleaseStage ? level + tremoloAmount : level) / r;
    }
  }
  if (tremolo) return level > 0 ? level : 0;
  return level;
}

template double MADSR::GetT<MBoolValue<true>, MBoolValue<true>>(MADSR::State&, double);
