#include "gui/MMeters.h"

#include <algorithm>

void MMeters::Initialize(int channels, double sampleRate) {
  m_Channels = std::max(channels, 1);
  m_SampleRate = sampleRate > 0 ? sampleRate : 0;
}

void MMeters::Reset() { ++m_Resets; }

void MMeters::Update() {
  MLockerT<1> locker(m_Lock);
  ++m_Updates;
}
