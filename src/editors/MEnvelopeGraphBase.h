#pragma once
// MEnvelopeGraphBase: a graph whose value ranges are an envelope's display ranges (MinX ..
// MaxX, MinY .. MaxY). MGraphWithRanges<MEnvelopeGraphBase>::Actualise copies them into the
// graph before it maps them onto the editor's field, so a graph follows range changes of
// its envelope at the next zoom or actualisation.
//
// Threads: [main-thread], as MGraph. The ranges are read without the envelope's lock: the
// GUI thread is the only one that changes them.
#include "dsp/MEnvelope.h"
#include "editors/MGraphWithRanges.h"

class MEnvelopeGraphBase : public MGraphWithRangesBase {
 public:
  // The envelope's ranges become the graph's; nothing without an envelope.
  void CopyDisplayRanges() {
    if (!m_RangeEnvelope) return;
    m_MinX = m_RangeEnvelope->MinX, m_MaxX = m_RangeEnvelope->MaxX;
    m_MinY = m_RangeEnvelope->MinY, m_MaxY = m_RangeEnvelope->MaxY;
  }

  // Borrowed: the envelope whose ranges the graph shows; null keeps the graph's own.
  MEnvelope* m_RangeEnvelope = nullptr;
};
