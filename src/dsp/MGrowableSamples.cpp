/*
 * Manages one block of floats that is either owned through malloc or borrowed from the caller.
 * Reserve, Shrink, Borrow and Free replace the block and drop the record of backed memory, so the
 * next Populate backs the new room.
 */
#include "dsp/MGrowableSamples.h"

#include <cstdlib>
#include <cstring>

#include "kernel/MException.h"
#include "kernel/MSystemInformation.h"

int MNextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

void MGrowableSamples::Reserve(int capacity, bool powerOfTwo) {
  if (capacity <= m_Capacity) return;
  const int target = powerOfTwo ? MNextPowerOfTwo(capacity) : capacity;
  // realloc must not be given borrowed memory, so the whole old capacity is copied into a fresh
  // block, as realloc would keep it.
  if (m_Borrowed) {
    float* own = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(target)));
    if (!own) throw MException("", "Out of memory.", 0);
    if (m_Capacity > 0) std::memcpy(own, m_Data, sizeof(float) * static_cast<size_t>(m_Capacity));
    m_Data = own;
    m_Capacity = target;
    m_Borrowed = false;
    m_BackedData = nullptr;
    return;
  }
  float* grown = static_cast<float*>(std::realloc(m_Data, sizeof(float) * static_cast<size_t>(target)));
  if (!grown) throw MException("", "Out of memory.", 0);
  m_Data = grown;
  m_Capacity = target;
  m_BackedData = nullptr;
}

void MGrowableSamples::Shrink(int capacity) {
  // Contents are never cut off; the test below also keeps a zero size from reaching realloc.
  if (capacity < m_Size) capacity = m_Size;
  if (capacity >= m_Capacity || capacity < 1 || m_Borrowed) return;
  float* shrunk = static_cast<float*>(std::realloc(m_Data, sizeof(float) * static_cast<size_t>(capacity)));
  if (!shrunk) return;  // the larger block stays valid
  m_Data = shrunk;
  m_Capacity = capacity;
  m_BackedData = nullptr;
}

void MGrowableSamples::Free() {
  if (!m_Borrowed) std::free(m_Data);
  m_Data = nullptr;
  m_Capacity = 0;
  m_Size = 0;
  m_Borrowed = false;
  m_BackedData = nullptr;
}

bool MGrowableSamples::Borrow(float* storage, int capacity) {
  if (!storage || capacity < 0 || m_Size > capacity) return false;
  // Free resets m_Size, so it is saved first, and the samples move before their old block is
  // released.
  const int size = m_Size;
  if (size > 0) std::memmove(storage, m_Data, sizeof(float) * static_cast<size_t>(size));
  Free();
  m_Data = storage;
  m_Capacity = capacity;
  m_Size = size;
  m_Borrowed = true;
  return true;
}

void MGrowableSamples::Populate() const {
  // A smaller capacity at the same address is already covered.
  if (m_Data == m_BackedData && m_Capacity <= m_BackedCapacity) return;
  if (!MVirtualPopulate(m_Data, static_cast<long long>(m_Capacity) * static_cast<long long>(sizeof(float)), 0))
    throw MException("", "Out of memory.", 0);
  m_BackedData = m_Data;
  m_BackedCapacity = m_Capacity;
}
