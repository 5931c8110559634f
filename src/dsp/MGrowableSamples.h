#pragma once
// MGrowableSamples: the growable float storage of the delay lines and the sample queue: data,
// allocated capacity and size. Memory from the system allocator (or borrowed, see Borrow);
// growth keeps the contents.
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
  // Releases the storage (borrowed storage is only let go of); size and capacity become 0.
  void Free();
  // Takes `capacity` floats at storage as its room, for storage its owner carves from a
  // region it keeps (so that room never written takes no memory): the first size floats
  // move there, the old storage is released. Borrowed storage is never freed or resized in
  // place: Shrink keeps it, and a Reserve beyond it moves the contents to the allocator's.
  // False, changing nothing, when the size exceeds capacity or storage is null.
  bool Borrow(float* storage, int capacity);
  bool IsBorrowed() const { return m_Borrowed; }
  // [set-up] Backs every page of the room (all its capacity) with memory now, keeping the
  // contents, so that the audio thread growing into it takes no page fault; nothing when
  // this room was backed before (a room that moves or grows is backed again). Throws
  // MException "Out of memory." when the system has no memory for them.
  void Populate() const;

  float* m_Data = nullptr;  // owned unless m_Borrowed
  int m_Capacity = 0;
  int m_Size = 0;

 private:
  bool m_Borrowed = false;
  // The room Populate backed last (null: none since the room last moved or grew). Owners
  // that set m_Data and m_Capacity themselves meet a room that differs from it.
  mutable const float* m_BackedData = nullptr;
  mutable int m_BackedCapacity = 0;
};

// The smallest power of two at or above n (1 for n <= 1).
int MNextPowerOfTwo(int n);
