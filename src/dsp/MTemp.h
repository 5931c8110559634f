#pragma once
// MTemp: a scratch buffer taken from a shared pool and returned when the MTemp goes. Sizes
// up to 64 KiB come from five size classes (256 x 4^n bytes, n = 0 to 4), each a pipeline
// of free buffers; larger requests come from one unlimited pipeline whose buffers keep
// their own sizes. Buffers are reused, so the steady state of the audio path allocates
// nothing.
//
// Threads: each pipeline has its own lock, taken only to unlink or link one node.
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

    // [any-thread] Frees every free node under the lock.
    void Close();
    int GetCount() const { return m_Count; }

    Node* m_First = nullptr;
    Node* m_Last = nullptr;
    int32_t m_Count = 0;
    int32_t m_HolderMode = 0;
    HeldObject* m_Held = nullptr;
    MLock m_Lock;

   private:
    friend class MTemp;
    void FreeNodes();
    void PushFront(Node* node);
    void Unlink(Node* node);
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

  // [any-thread] Frees every free buffer of every pipeline, one pipeline lock at a time.
  // Buffers in use are not touched; they return to the emptied lists later.
  static void Close();

  static MArray<MPipeline, 5, 0> Pipelines;
  static MPipeline PipelineUnlimited;

 private:
  void Return();
  Node* m_Node = nullptr;
};
