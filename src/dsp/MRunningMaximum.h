#pragma once
// MRunningMaximumT<T>: the largest of the last W values given, updated in O(1) amortised per
// value through a monotonic queue of candidates (each value enters and leaves it once), each
// held as its value and the position it arrived at in a ring of W, so that the queue's
// comparisons read the values from the queue itself.
// The level follower's true peak hold and the multi-channel dynamics processor run the
// update inline, one value at a time, through Process.
//
// Threads: none inside; one owner. SetWindowSize allocates when the window grows; Process
// is [audio-thread, lock-free].
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kernel/MList.h"

template <typename T>
class MRunningMaximumT {
 public:
  // A window of 1 value, reset.
  MRunningMaximumT() { SetWindowSize(1, 1); }

  // [set-up] W = size, at least 1. A changed W sizes both rings (capacity the next power
  // of two at or above W, so a shrink gives memory back, down to what Reserve asked for)
  // and resets; an unchanged W resets only when force is set, else the window keeps its
  // contents. Throws std::bad_alloc when a ring cannot grow (the window then stays as it
  // was).
  void SetWindowSize(int size, char force) {
    const int window = size < 2 ? 1 : size;
    if (window == m_Window && !force) return;
    if (window != m_Window) {
      SizeRing(m_Samples, window);
      SizeRing(m_Queue, window);
      m_Window = window;
    }
    Reset();
  }

  // [set-up] Room for windows up to size that stays: later window changes up to it keep
  // the rings' storage (no shrinking below it either), so they allocate nothing. Contents
  // stay. Throws std::bad_alloc when a ring cannot grow.
  void Reserve(int size) {
    const int capacity = MPrivate::FittedCapacity(size < 1 ? 1 : size, 0);
    if (capacity <= m_Reserved) return;
    m_Samples.AllocateUp(capacity);
    m_Queue.AllocateUp(capacity);
    m_Reserved = capacity;
  }

  // [audio-thread, lock-free] Forgets every value: the next value starts a new window.
  // The queue's first candidate (a 0 at position 0) never counts: the first value either
  // covers it (the sentinel below every real value goes first) or, a NaN, finds it leaving.
  void Reset() {
    m_Write = 0;
    T* samples = m_Samples.GetData();
    for (int i = 0; i < m_Window; ++i) samples[i] = T(0);
    m_QueueLength = 1;
    m_QueueHead = 0;
    m_Queue[0] = 0;
    m_Previous = static_cast<T>(-3.4e38);
  }

  // [audio-thread, lock-free] Adds c and returns the maximum of the last W values (of all
  // values since the reset while there are fewer). A NaN compares as no larger than
  // anything and breaks nothing: the queue never holds more than W slots.
  T Process(T c) {
    Cursor k = Load();
    const T maximum = Step(k, c);
    Keep(k);
    return maximum;
  }

  // [audio-thread, lock-free] Process over a block; in may equal out. The ring positions
  // stay in locals for the block (through the members every store into the queue would
  // make the compiler reload them).
  void ProcessSamples(const T* in, T* out, int count) {
    Cursor k = Load();
    for (int i = 0; i < count; ++i) out[i] = Step(k, in[i]);
    Keep(k);
  }

  // Whether other holds the same window: length, position, candidates and last value, bit
  // for bit, so that both give the same maxima from here on.
  bool SameRunningValues(const MRunningMaximumT& other) const {
    if (m_Window != other.m_Window || m_Write != other.m_Write || m_QueueLength != other.m_QueueLength ||
        std::memcmp(&m_Previous, &other.m_Previous, sizeof(T)) != 0)
      return false;
    const T* values = m_Samples.GetData();
    const T* theirValues = other.m_Samples.GetData();
    const int32_t* queue = m_Queue.GetData();
    const int32_t* theirs = other.m_Queue.GetData();
    int32_t at = m_QueueHead, theirAt = other.m_QueueHead;
    for (int32_t i = 0; i < m_QueueLength; ++i) {
      if (queue[at] != theirs[theirAt] || std::memcmp(&values[at], &theirValues[theirAt], sizeof(T)) != 0)
        return false;
      if (++at == m_Window) at = 0;
      if (++theirAt == m_Window) theirAt = 0;
    }
    return true;
  }
  // [audio-thread, lock-free] Takes other's position, candidates and last value; the windows
  // must be as long (the first thing SameRunningValues compares).
  void CopyRunningValues(const MRunningMaximumT& other) {
    if (this == &other) return;
    const size_t n = static_cast<size_t>(m_Window);
    std::memcpy(m_Samples.GetData(), other.m_Samples.GetData(), sizeof(T) * n);
    std::memcpy(m_Queue.GetData(), other.m_Queue.GetData(), sizeof(int32_t) * n);
    m_Write = other.m_Write;
    m_QueueLength = other.m_QueueLength;
    m_QueueHead = other.m_QueueHead;
    m_Previous = other.m_Previous;
  }

  int GetWindowSize() const { return m_Window; }
  int GetSampleCapacity() const { return m_Samples.GetCapacity(); }
  int GetQueueCapacity() const { return m_Queue.GetCapacity(); }
  int GetQueueLength() const { return m_QueueLength; }

 private:
  // The ring positions and the last value, as one step of Process reads and leaves them,
  // and the value of the candidate below the back one (while there are two or more), so
  // that a value covering the back candidate compares with that one without a load.
  struct Cursor {
    T* values;
    int32_t* queue;
    int32_t window, write, length, head;
    T previous;
    T below;
  };
  Cursor Load() {
    T* values = m_Samples.GetData();
    T below = T(0);
    if (m_QueueLength >= 2) {
      int32_t at = m_QueueHead + m_QueueLength - 2;
      if (at >= m_Window) at -= m_Window;
      below = values[at];
    }
    return {values, m_Queue.GetData(), m_Window, m_Write, m_QueueLength, m_QueueHead, m_Previous, below};
  }
  void Keep(const Cursor& k) {
    m_Write = k.write;
    m_QueueLength = k.length;
    m_QueueHead = k.head;
    m_Previous = k.previous;
  }
  // One value in: the candidates it covers (from the back) and the one that left the window
  // (at the front) go, then it joins at the back. A candidate is covered when the value is
  // at least as large; the one leaving goes whether or not it is, so the queue keeps the
  // same values, in the same order, as one that compared against the window's own ring.
  // The candidate the value joins is the last one it compared with and did not cover (the
  // previous value when it covered none); the front's leaving changes it only when it was
  // the one candidate, which leaves the value alone in the queue.
  static T Step(Cursor& k, T c) {
    const int32_t slot = k.write;
    if (++k.write == k.window) k.write = 0;
    T joins = k.previous;
    if (c >= k.previous) {
      // The back candidate is the previous value: c covers it, and every earlier one that
      // is not larger.
      --k.length;
      joins = k.below;
      if (k.length > 0 && c >= joins) {
        --k.length;
        while (k.length > 0) {
          int32_t at = k.head + k.length - 1;
          if (at >= k.window) at -= k.window;
          joins = k.values[at];
          if (!(c >= joins)) break;
          --k.length;
        }
      }
    }
    k.below = joins;
    k.previous = c;
    if (k.length > 0 && k.queue[k.head] == slot) {
      // The front candidate arrived at this position W values ago: it has left the window.
      if (++k.head == k.window) k.head = 0;
      --k.length;
    }
    int32_t back = k.head + k.length;
    if (back >= k.window) back -= k.window;
    k.queue[back] = slot;
    k.values[back] = c;
    ++k.length;
    return k.values[k.head];
  }

  template <class List>
  void SizeRing(List& ring, int window) {
    ring.Clear(0, 0);
    const int capacity = std::max(MPrivate::FittedCapacity(window, 0), m_Reserved);
    if (ring.GetCapacity() != capacity) ring.AllocateSpecific(capacity);
    ring.AddMultiple(window, 0);
  }

  int32_t m_Window = 0;
  int32_t m_Reserved = 0;  // the capacity Reserve asked for; rings never go below it
  int32_t m_Write = 0;
  MStaticList<T> m_Samples;  // ring of W: the candidates' values, beside their positions
  T m_Previous = static_cast<T>(-3.4e38);
  int32_t m_QueueLength = 0;
  int32_t m_QueueHead = 0;
  MStaticList<int32_t> m_Queue;  // ring of W: the candidates' positions, values falling front to back
};
