#include "dsp/MSpectralAnalyzerGraphs.h"

#include <algorithm>
#include <cmath>

#include "platform/accelerate/vDSP.h"

using Analyzer = MSpectralAnalyzerT<float, 1024>;

namespace {
float Largest(const MFFTState1024& curve) {
  float largest;
  vDSP_maxv(curve.m_Values, 1, &largest, 1024);
  return largest;
}
}  // namespace

// ---- GraphBaseC ---------------------------------------------------------------------------

void Analyzer::GraphBaseC::ProcessBeforePainting() {
  const bool normalize = m_Normalize && *m_Normalize;
  const bool above0 = !m_NormalizeAbove0 || *m_NormalizeAbove0;
  if (m_NormalizeAbove0 && !normalize && !above0) return;
  const bool shared = m_PeakMax && (!m_UsePeakMax || *m_UsePeakMax);
  const float reference = shared ? *m_PeakMax : Largest(m_Curve);
  if (normalize || (above0 && reference > 1)) {
    const float scale = 1.0f / std::max(reference, 0.0001f);
    vDSP_vsmul(m_Curve.m_Values, 1, &scale, m_Curve.m_Values, 1, 1024);
  }
}

float Analyzer::GraphBaseC::ProcessSource() {
  if (!m_Decay) {
    ProcessInput(m_Curve);
    if (m_Analyzer) m_Analyzer->PostProcessResults(m_Curve);
  } else {
    MFFTState1024 newest;
    ProcessInput(newest);
    if (m_Analyzer) m_Analyzer->PostProcessResults(newest);
    const float fall = static_cast<float>(std::sqrt(*m_Decay));
    for (int i = 0; i < 1024; ++i) m_Held.m_Values[i] = std::max(m_Held.m_Values[i] * fall, newest.m_Values[i]);
    m_Curve = m_Held;
  }
  ProcessBeforeMax();
  return Largest(m_Curve);
}

// ---- GraphSonogramBase --------------------------------------------------------------------

Analyzer::GraphSonogramBase::GraphSonogramBase() {
  m_Pending.reserve(kMaxPending);
  Clear();
}

Analyzer::GraphSonogramBase::~GraphSonogramBase() = default;

void Analyzer::GraphSonogramBase::BlockProcessed(State&) {
  MLockerT<1> locker(m_Lock);
  if (m_RingLength == 0 || m_PendingCount >= kMaxPending) return;
  if (static_cast<int>(m_Pending.size()) <= m_PendingCount) m_Pending.push_back(std::make_unique<MFFTState1024>());
  ProcessInput(*m_Pending[static_cast<size_t>(m_PendingCount)]);
  ++m_PendingCount;
}

void Analyzer::GraphSonogramBase::Clear() {
  MLockerT<1> locker(m_Lock);
  std::vector<MFFTState1024>().swap(m_History);
  m_Pending.clear();
  m_RingLength = m_WriteIndex = m_RenderCursor = m_PendingCount = 0;
}
