/*
 * Both Puts and both Gets share one template each, which works out where the samples lie and hands
 * the copying to a callable, at most twice per call. While m_Wrapped is set, the queue runs from
 * m_Head to the end of the array and continues at index 0. Put fills the space at hand, then wraps
 * or grows; EnsureBeginning first straightens a wrapped queue whose gap is too small.
 */
#include "dsp/MArrayQueue.h"

#include <algorithm>
#include <cstring>

namespace {
void Move(float* dst, const float* src, int count) {
  // memmove, because EnsureBeginning shifts samples down within one array and the ranges may
  // overlap.
  if (count > 0 && dst != src) std::memmove(dst, src, sizeof(float) * static_cast<size_t>(count));
}
}  // namespace

// fill(destination, sourceOffset, count) writes `count` new samples, starting with the
// sourceOffset-th of this Put.
template <typename Fill>
void MArrayQueue<float>::PutWith(int n, Fill fill) {
  if (n < 1) return;
  if (m_Wrapped) {
    const int size = m_Buffer.m_Size;
    const int tail = (m_Head + m_Count) % size;
    // The free gap lies between tail and head: size 8, head 5, count 7 give tail 4, so one sample
    // fits.
    if (n <= m_Head - tail) {
      fill(m_Buffer.m_Data + tail, 0, n);
      m_Count += n;
      return;
    }
    EnsureBeginning();
  }
  const int room = m_Buffer.m_Size - m_Head - m_Count;
  const int first = std::min(room, n);
  if (first > 0) {
    fill(m_Buffer.m_Data + m_Head + m_Count, 0, first);
    m_Count += first;
  }
  const int rest = n - std::max(first, 0);
  if (rest <= 0) return;
  // Wrapping needs the remainder to fit below the oldest sample; otherwise the array grows at its
  // end.
  if (m_Head < rest) {
    const int size = m_Count + rest + m_Head;
    m_Buffer.Reserve(size, size > 2);
    m_Buffer.m_Size = size;
    fill(m_Buffer.m_Data + m_Head + m_Count, n - rest, rest);
  } else {
    m_Wrapped = true;
    fill(m_Buffer.m_Data, n - rest, rest);
  }
  m_Count += rest;
}

void MArrayQueue<float>::Put(float value, int n) {
  PutWith(n, [value](float* dst, int, int count) { std::fill(dst, dst + count, value); });
}

void MArrayQueue<float>::Put(const float* values, int n) {
  PutWith(n, [values](float* dst, int offset, int count) { Move(dst, values + offset, count); });
}

// take(destination, source, count) hands `count` of the oldest samples to the caller.
template <typename Take>
int MArrayQueue<float>::GetWith(float* out, int n, Take take) {
  // Asking for more than is queued would read stale or unallocated memory: take what is there.
  n = std::min(n, m_Count);
  if (n <= 0) return 0;
  const int taken = n;
  if (m_Wrapped) {
    const int first = std::min(m_Buffer.m_Size - m_Head, n);
    take(out, m_Buffer.m_Data + m_Head, first);
    m_Head += first;
    m_Count -= first;
    out += first;
    n -= first;
    if (m_Count == 0 || m_Head == m_Buffer.m_Size) {
      m_Head = 0;
      m_Wrapped = false;
    }
  }
  // After a wrapped first part, samples are still owed only if it reached the array's end, so
  // m_Head is 0 here.
  if (n > 0) {
    take(out, m_Buffer.m_Data + m_Head, n);
    m_Head += n;
    m_Count -= n;
  }
  if (m_Count == 0 || m_Head == m_Buffer.m_Size) {
    m_Head = 0;
    m_Wrapped = false;
  }
  return taken;
}

int MArrayQueue<float>::Get(float* out, int n) { return GetWith(out, n, Move); }

int MArrayQueue<float>::GetAdding(float* out, int n) {
  return GetWith(out, n, [](float* __restrict dst, const float* __restrict src, int count) {
    for (int i = 0; i < count; ++i) dst[i] += src[i];
  });
}

void MArrayQueue<float>::EnsureBeginning() {
  if (m_Head == 0) return;
  const int oldSize = m_Buffer.m_Size;
  if (oldSize < m_Head + m_Count) {
    m_Buffer.Reserve(m_Head + m_Count, true);
    m_Buffer.m_Size = m_Head + m_Count;
  }
  // The wrapped part must go behind the old end before the shift down overwrites it: with size 8,
  // head 5, count 7, four samples move to index 8.
  if (m_Wrapped) Move(m_Buffer.m_Data + oldSize, m_Buffer.m_Data, m_Head + m_Count - oldSize);
  Move(m_Buffer.m_Data, m_Buffer.m_Data + m_Head, m_Count);
  m_Head = 0;
  m_Wrapped = false;
}
