#include "dsp/MGrowableSamples.h"

#include <cstdlib>

#include "kernel/MException.h"

int MNextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

void MGrowableSamples::Reserve(int capacity, bool powerOfTwo) {
  if (capacity <= m_Capacity) return;
  const int target = powerOfTwo ? MNextPowerOfTwo(capacity) : capacity;
  float* grown = static_cast<float*>(std::realloc(m_Data, sizeof(float) * static_cast<size_t>(target)));
  if (!grown) throw MException("", "Out of memory.", 0);
  m_Data = grown;
  m_Capacity = target;
}

void MGrowableSamples::Shrink(int capacity) {
  if (capacity < m_Size) capacity = m_Size;
  if (capacity >= m_Capacity || capacity < 1) return;
  float* shrunk = static_cast<float*>(std::realloc(m_Data, sizeof(float) * static_cast<size_t>(capacity)));
  if (!shrunk) return;  // the larger block stays valid
  m_Data = shrunk;
  m_Capacity = capacity;
}

void MGrowableSamples::Free() {
  std::free(m_Data);
  m_Data = nullptr;
  m_Capacity = 0;
  m_Size = 0;
}
