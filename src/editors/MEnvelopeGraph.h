#pragma once
// MEnvelopeGraph: the graph that shows and edits an envelope (MEnvelope) in a graph editor.
// It points at the envelope it shows: its own one unless the owner points it elsewhere.
//
// What is here so far: the data other code reads and sets (the envelope and the graph's
// display flags). Painting and mouse editing come with the envelope editor.
//
// Threads: [main-thread] for the graph; the envelope is guarded by its own Lock.
#include <cstdint>

#include "dsp/MEnvelope.h"
#include "editors/MGraph.h"

class MEnvelopeGraph : public MGraph {
 public:
  enum DisplayFlags : uint8_t {
    kFirstDisplay = 0x01,  // the first paint fits the view to the envelope
  };

  MEnvelopeGraph() = default;
  MEnvelopeGraph(const MEnvelopeGraph&) = delete;
  MEnvelopeGraph& operator=(const MEnvelopeGraph&) = delete;
  ~MEnvelopeGraph() override = default;

  void GetRange(double& minX, double& maxX, double& minY, double& maxY) override {
    minX = m_Envelope->MinX;
    maxX = m_Envelope->MaxX;
    minY = m_Envelope->MinY;
    maxY = m_Envelope->MaxY;
  }

  MEnvelope& GetEnvelope() { return *m_Envelope; }

  MEnvelope m_OwnEnvelope;
  MEnvelope* m_Envelope = &m_OwnEnvelope;  // borrowed unless it is m_OwnEnvelope
  uint8_t m_DisplayFlags = kFirstDisplay;
};
