#pragma once
// MMemoryPoolT<T, Locked, BlockBytes>: a pool of fixed-size slots for objects of type T,
// carved from blocks of BlockBytes bytes that the pool keeps in a chain. Alloc pops a freed
// slot or takes the next slot of the current block (a new block when it is full); Free
// pushes the slot on the free list. Blocks are given back only when the pool is destroyed,
// so a slot stays valid memory as long as its pool exists. With Locked = 1 both operations
// run under the pool's own lock, so objects may be created and destroyed on several
// threads at once.
//
// The process's pools are members of the global state (MGlobals), which outlives every
// other static object; a pool must not be destroyed while slots of it are still in use.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "kernel/MLock.h"

template <class T, int Locked, int BlockBytes>
class MMemoryPoolT {
 public:
  MMemoryPoolT() = default;
  MMemoryPoolT(const MMemoryPoolT&) = delete;
  MMemoryPoolT& operator=(const MMemoryPoolT&) = delete;
  // Frees the blocks one by one.
  ~MMemoryPoolT() {
    while (BlockHeader* block = m_Blocks) {
      m_Blocks = block->m_Next;
      std::free(block);
    }
    m_Free = nullptr;
    m_Next = m_End = nullptr;
  }

  // [any-thread] Raw memory for one T. Throws std::bad_alloc when no block can be had.
  void* Alloc() {
    MLockerT<1> locker(Locked ? &m_Lock : nullptr);
    if (m_Free) {
      FreeSlot* slot = m_Free;
      m_Free = slot->m_Next;
      return slot;
    }
    if (static_cast<size_t>(m_End - m_Next) < kSlotBytes) {
      // The rest of the old block stays unused until the pool goes.
      unsigned char* memory = static_cast<unsigned char*>(std::malloc(kBlockBytes));
      if (!memory) throw std::bad_alloc();
      BlockHeader* block = reinterpret_cast<BlockHeader*>(memory);
      block->m_Next = m_Blocks;
      m_Blocks = block;
      m_Next = memory + kHeaderBytes;
      m_End = memory + kBlockBytes;
    }
    void* slot = m_Next;
    m_Next += kSlotBytes;
    return slot;
  }
  // [any-thread] Returns a slot that Alloc gave; null is ignored.
  void Free(void* memory) {
    if (!memory) return;
    MLockerT<1> locker(Locked ? &m_Lock : nullptr);
    FreeSlot* slot = static_cast<FreeSlot*>(memory);
    slot->m_Next = m_Free;
    m_Free = slot;
  }

  // The number of blocks taken so far.
  int GetBlockCount() const {
    int count = 0;
    for (const BlockHeader* block = m_Blocks; block; block = block->m_Next) ++count;
    return count;
  }

 private:
  struct FreeSlot {
    FreeSlot* m_Next;
  };
  struct BlockHeader {
    BlockHeader* m_Next;
  };
  static constexpr size_t kAlign = alignof(T) > alignof(FreeSlot) ? alignof(T) : alignof(FreeSlot);
  static constexpr size_t kRaw = sizeof(T) > sizeof(FreeSlot) ? sizeof(T) : sizeof(FreeSlot);
  static constexpr size_t kSlotBytes = (kRaw + kAlign - 1) / kAlign * kAlign;
  // The chain link sits in front of the slots, padded so the first slot stays aligned.
  static constexpr size_t kHeaderBytes = (sizeof(BlockHeader) + kAlign - 1) / kAlign * kAlign;
  // A block holds at least one slot even when T is larger than BlockBytes.
  static constexpr size_t kBlockBytes = static_cast<size_t>(BlockBytes) >= kHeaderBytes + kSlotBytes
                                            ? static_cast<size_t>(BlockBytes)
                                            : kHeaderBytes + kSlotBytes;
  static_assert(kAlign <= alignof(std::max_align_t), "malloc alignment suffices for the slots");

  MLock m_Lock;
  FreeSlot* m_Free = nullptr;
  unsigned char* m_Next = nullptr;
  unsigned char* m_End = nullptr;
  BlockHeader* m_Blocks = nullptr;
};
