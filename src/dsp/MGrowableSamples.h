#pragma once
// MGrowableSamples: the growable float storage of the delay lines and the sample queue: data,
// allocated capacity and size. Memory from the system allocator; growth keeps the contents.
//
// Threads: none inside; each owner uses it on its own thread.

class MGrowableSamples {
 public:
  MGrowableSamples() = default;
  MGrowableSamples(const MGrowableSamples&) = delete;
  MGrowableSamples& operator=(const MGrowableSamples&) = delete;
  ~MGrowableSamples() { Free(); }

  // Makes room for at least `capacity` floats (exactly that many when powerOfTwo is false,
  // else the next power of two), keeping the contents; never shrinks. Throws MException
  // "Out of memory." when the allocator fails (the old storage then stays).
  void Reserve(int capacity, bool powerOfTwo);
  // Reallocates to exactly `capacity` floats (at least the size), for shrinking.
  void Shrink(int capacity);
  // Releases the storage; size and capacity become 0.
  void Free();

  float* m_Data = nullptr;  // owned
  int m_Capacity = 0;
  int m_Size = 0;
};

// The smallest power of two at or above n (1 for n <= 1).
int MNextPowerOfTwo(int n);
