#pragma once
// MArrayQueue<float>: a first-in first-out queue of samples in one growable array whose
// newest part may wrap once to index 0 below the oldest; used to collect input and hand out
// output in blocks of another size.
//
// Threads: none inside; one owner on one thread. Put allocates when the array must grow.
#include "dsp/MGrowableSamples.h"

template <typename T>
class MArrayQueue;

template <>
class MArrayQueue<float> {
 public:
  MArrayQueue() = default;
  MArrayQueue(const MArrayQueue&) = delete;
  MArrayQueue& operator=(const MArrayQueue&) = delete;
  virtual ~MArrayQueue() = default;

  // [audio-thread] Appends n copies of value; n below 1 does nothing. Throws MException
  // "Out of memory." when the array cannot grow.
  void Put(float value, int n);
  // [audio-thread] Appends n samples.
  void Put(const float* values, int n);
  // [audio-thread, lock-free] Removes the oldest samples into out: n of them, or every
  // queued one when n is larger (out then receives only the queued count; nothing is read
  // beyond the queue). Answers how many were taken.
  int Get(float* out, int n);
  // [audio-thread, lock-free] As Get, but adds the samples to those in out.
  int GetAdding(float* out, int n);
  // [set-up] Room for the array to grow to `size` samples without allocating (rounded up
  // to a power of two, as Put grows it); the content stays.
  void Reserve(int size) { m_Buffer.Reserve(size, size > 2); }
  int GetCapacity() const { return m_Buffer.m_Capacity; }
  // [audio-thread, lock-free] Empty as a new queue, its room kept: allocates nothing.
  void Clear() {
    m_Buffer.m_Size = 0;
    m_Count = 0;
    m_Head = 0;
    m_Wrapped = false;
  }
  // [audio-thread] Makes the content contiguous from index 0.
  void EnsureBeginning();

  int GetCount() const { return m_Count; }
  int GetHead() const { return m_Head; }
  bool IsWrapped() const { return m_Wrapped; }
  int GetArraySize() const { return m_Buffer.m_Size; }

 private:
  template <typename Fill>
  void PutWith(int n, Fill fill);
  template <typename Take>
  int GetWith(float* out, int n, Take take);

  MGrowableSamples m_Buffer;  // m_Size is the array size
  int m_Count = 0;
  int m_Head = 0;  // index of the oldest sample
  bool m_Wrapped = false;
};
