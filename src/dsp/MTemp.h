#pragma once
// MTemp: a scratch buffer taken from a shared pool and returned when the MTemp goes. Sizes
// up to 64 KiB come from five size classes (256 x 4^n bytes, n = 0 to 4), each a pipeline
// of free buffers; larger requests come from one unlimited pipeline whose buffers keep
// their own sizes. Buffers are reused, so the steady state of the audio path allocates
// nothing.
//
// A request that finds its pipeline empty makes a buffer on the thread that asks. Code on
// the audio path therefore holds an MReservation, made at set-up on the main thread, for
// every buffer one of its calls can hold at once: the pools then always hold enough for all
// users together, whichever threads they run on.
//
// Threads: each pipeline has its own lock, taken only to unlink or link one node (and by a
// reservation to link or free its buffers).
#include <cstdint>

#include "kernel/MArray.h"
#include "kernel/MLock.h"

class MTemp {
 public:
  // One scratch buffer: links in its pipeline's free list, memory from malloc, size class
  // 0 to 4 (-1 for the unlimited pipeline) and capacity in bytes.
  struct Node {
    Node* m_Previous = nullptr;
    Node* m_Next = nullptr;
    void* m_Memory = nullptr;
    int32_t m_SizeClass = -1;
    int32_t m_Capacity = 0;
  };
  using MBlock = Node;
  // What a pipeline may own besides its nodes (none in this system).
  class HeldObject {
   public:
    virtual ~HeldObject() = default;
  };
  // The free list of one size class.
  class MPipeline {
   public:
    MPipeline() = default;
    MPipeline(const MPipeline&) = delete;
    MPipeline& operator=(const MPipeline&) = delete;
    // Frees every node (without the lock: nobody else is left at unload), then the held
    // object when the holder mode is 2.
    ~MPipeline();

    // [any-thread] Frees free nodes under the lock until no more remain than the live
    // reservations hold (the smallest first, so the unlimited pipeline keeps its largest).
    void Close();
    // The free nodes.
    int GetCount() const { return m_Count; }
    // The nodes that exist, free or taken.
    int GetTotal() const { return m_Total; }
    // The nodes the live reservations hold for their users.
    int GetReserved() const { return m_Reserved; }

    Node* m_First = nullptr;
    Node* m_Last = nullptr;
    int32_t m_Count = 0;
    int32_t m_Total = 0;
    int32_t m_Reserved = 0;
    int32_t m_HolderMode = 0;
    HeldObject* m_Held = nullptr;
    MLock m_Lock;

   private:
    friend class MTemp;
    void FreeNodes();
    // Unlinks free nodes, the smallest first, while more exist than are reserved; returns
    // them linked through m_Next for freeing outside the lock. Call under the lock.
    Node* TakeSurplus();
    void PushFront(Node* node);
    void Unlink(Node* node);
  };

  // Buffers added to the pools for one user's longest call, held for the reservation's
  // life: count buffers of size bytes' class (or of size bytes in the unlimited pipeline)
  // and count of every smaller class, since the same call on a shorter block asks for less
  // and so from a smaller class (the smaller classes together take a third more memory
  // than the largest). When it goes, as many free buffers of each of those pipelines are
  // freed again; buffers still out stay pooled and go with the next reservation's end or
  // Close, never on the audio thread.
  class MReservation {
   public:
    MReservation() = default;
    // [main-thread] Throws MException "Out of memory." (then nothing is reserved).
    MReservation(int size, int count) { Reserve(size, count); }
    MReservation(const MReservation&) = delete;
    MReservation& operator=(const MReservation&) = delete;
    // [main-thread]
    ~MReservation() { Release(); }

    // [main-thread] Ends the current reservation and makes one of count buffers for
    // requests of up to size bytes; a count or size of 0 or less reserves nothing. Throws
    // MException "Out of memory." (then nothing is reserved).
    void Reserve(int size, int count);
    // [main-thread] Ends the reservation; later calls do nothing.
    void Release();
    int GetSize() const { return m_Size; }
    int GetCount() const { return m_Count; }

   private:
    int m_Classes = 0;  // size classes 0 to m_Classes - 1 hold count buffers each
    bool m_Unlimited = false;
    int m_Size = 0;
    int m_Count = 0;
  };

  MTemp() = default;
  // Takes a buffer of at least size bytes at once.
  explicit MTemp(int size) { GetBuffer(size); }
  MTemp(const MTemp&) = delete;
  MTemp& operator=(const MTemp&) = delete;
  // Returns the buffer to the front of its pipeline's free list.
  ~MTemp();

  // [any-thread] A buffer of at least size bytes (borrowed: valid while this MTemp holds
  // it). A second call returns the first buffer and takes a new one. Throws MException
  // "Out of memory." when no memory is left.
  void* GetBuffer(int size);
  void* Get() const { return m_Node ? m_Node->m_Memory : nullptr; }
  int GetCapacity() const { return m_Node ? m_Node->m_Capacity : 0; }
  // The held buffer's size class (0 to 4, -1 for the unlimited pipeline or no buffer).
  int GetSizeClass() const { return m_Node ? m_Node->m_SizeClass : -1; }

  // [any-thread] Frees every free buffer of every pipeline that no live reservation holds,
  // one pipeline lock at a time. Buffers in use are not touched; they return to the lists
  // later.
  static void Close();

  static MArray<MPipeline, 5, 0> Pipelines;
  static MPipeline PipelineUnlimited;

 private:
  void Return();
  Node* m_Node = nullptr;
};
