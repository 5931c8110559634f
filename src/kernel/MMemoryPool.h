#pragma once
// MMemoryPoolT<T, Locked, BlockBytes>: a pool of fixed-size slots for objects of type T,
// carved from blocks of BlockBytes bytes. Alloc pops a freed slot or takes the next slot of
// the current block (a new block when it is full); Free pushes the slot on the free list.
// Blocks are never given back while the program runs, so a slot stays valid memory for the
// process's lifetime. With Locked = 1 both operations run under the pool's own lock, so
// objects may be created and destroyed on several threads at once.
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

template <class T, int Locked, int BlockBytes>
class MMemoryPoolT {
 public:
  // [any-thread] Raw memory for one T. Throws std::bad_alloc when no block can be had.
  void* Alloc() {
    std::unique_lock<std::mutex> guard(m_Lock, std::defer_lock);
    if (Locked) guard.lock();
    if (m_Free) {
      FreeSlot* slot = m_Free;
      m_Free = slot->m_Next;
      return slot;
    }
    if (static_cast<size_t>(m_End - m_Next) < kSlotBytes) {
      // The rest of the old block stays unused; blocks are never released.
      unsigned char* block = static_cast<unsigned char*>(std::malloc(kBlockBytes));
      if (!block) throw std::bad_alloc();
      m_Next = block;
      m_End = block + kBlockBytes;
    }
    void* slot = m_Next;
    m_Next += kSlotBytes;
    return slot;
  }
  // [any-thread] Returns a slot that Alloc gave; null is ignored.
  void Free(void* memory) {
    if (!memory) return;
    std::unique_lock<std::mutex> guard(m_Lock, std::defer_lock);
    if (Locked) guard.lock();
    FreeSlot* slot = static_cast<FreeSlot*>(memory);
    slot->m_Next = m_Free;
    m_Free = slot;
  }

 private:
  struct FreeSlot {
    FreeSlot* m_Next;
  };
  static constexpr size_t kAlign = alignof(T) > alignof(FreeSlot) ? alignof(T) : alignof(FreeSlot);
  static constexpr size_t kRaw = sizeof(T) > sizeof(FreeSlot) ? sizeof(T) : sizeof(FreeSlot);
  static constexpr size_t kSlotBytes = (kRaw + kAlign - 1) / kAlign * kAlign;
  // A block holds at least one slot even when T is larger than BlockBytes.
  static constexpr size_t kBlockBytes =
      static_cast<size_t>(BlockBytes) >= kSlotBytes ? static_cast<size_t>(BlockBytes) : kSlotBytes;
  static_assert(kAlign <= alignof(std::max_align_t), "malloc alignment suffices for the slots");

  std::mutex m_Lock;
  FreeSlot* m_Free = nullptr;
  unsigned char* m_Next = nullptr;
  unsigned char* m_End = nullptr;
};
