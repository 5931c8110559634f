#pragma once
// MTransientDetector: the level-change detector of the dynamic equaliser's bands and of
// the modulators' level detector. It compares a short and a long running mean square of
// its input; its owner sets the sample rate, window time, scale and limit and sizes both
// windows before the first block.
//
// Threads: none inside; one owner, which runs it on its audio thread.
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

  double m_WindowTime = 0.01;  // seconds
  double m_SampleRate = 0;
  double m_Scale = 0;
  double m_Limit = 0;
  double m_LastLevel = 0;
  MRMS m_ShortRMS;
  MRMS m_LongRMS;
};
