#pragma once
// MMemoryPoolT<T, Locked, BlockBytes>: a pool of fixed-size slots for objects of type T,
// carved from blocks of BlockBytes bytes that the pool keeps in a chain. Alloc pops a freed
// slot or takes the next slot of the current block (a new block when it is full); Free
// pushes the slot on the free list. Blocks are given back only when the pool is destroyed,
// so a slot stays valid memory as long as its pool exists. Freed slots wait in an array of
// their addresses, with room for every slot carved so far, so taking one back reads no
// freed memory and Free never allocates. With Locked = 1 every operation runs under the
// pool's own lock, so objects may be created and destroyed on several threads at once.
// AllocMany and FreeMany take or return many slots under one entry of the lock, in the
// order as many calls of Alloc or Free would: freeing a structure's slots in the reverse
// of the order they were taken hands them out again in the same order, so a structure
// rebuilt in the same shape lies in memory as the first one did.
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
    std::free(m_Free);
    m_Free = nullptr;
    m_FreeCount = m_FreeCapacity = m_FreeRoom = 0;
    m_Next = m_End = nullptr;
  }

  // [any-thread] Raw memory for one T. Throws std::bad_alloc when no block can be had.
  void* Alloc() {
    MLockerT<1> locker(Locked ? &m_Lock : nullptr);
    return AllocUnlocked();
  }
  // [any-thread] Raw memory for count Ts into slots, slots[0] being what the first of
  // count Alloc calls would give. Throws std::bad_alloc (with every slot taken so far
  // given back) when no block can be had. The caller asks for the slots' memory itself
  // (PrefetchSlot), a few ahead of the one it fills.
  void AllocMany(void** slots, size_t count) {
    MLockerT<1> locker(Locked ? &m_Lock : nullptr);
    size_t taken = 0;
    try {
      for (; taken < count; ++taken) slots[taken] = AllocUnlocked<false>();
    } catch (...) {
      while (taken > 0) m_Free[m_FreeCount++] = slots[--taken];
      throw;
    }
  }
  // [any-thread] Returns a slot that Alloc gave; null is ignored.
  void Free(void* memory) {
    if (!memory) return;
    MLockerT<1> locker(Locked ? &m_Lock : nullptr);
    m_Free[m_FreeCount++] = memory;
  }
  // [any-thread] Returns count slots that Alloc gave, as Free for slots[0], slots[1] and
  // so on would (the last one is the next to go); null entries are ignored.
  void FreeMany(void* const* slots, size_t count) {
    if (count == 0) return;
    MLockerT<1> locker(Locked ? &m_Lock : nullptr);
    for (size_t i = 0; i < count; ++i)
      if (slots[i]) m_Free[m_FreeCount++] = slots[i];
  }

  // The number of blocks taken so far.
  int GetBlockCount() const {
    int count = 0;
    for (const BlockHeader* block = m_Blocks; block; block = block->m_Next) ++count;
    return count;
  }

  // Asks for every cache line of a slot ahead of the writes that fill it.
  static void PrefetchSlot(const void* slot) {
    const unsigned char* bytes = static_cast<const unsigned char*>(slot);
    for (size_t offset = 0; offset < kSlotBytes; offset += 64) __builtin_prefetch(bytes + offset, 1);
    if constexpr (kSlotBytes % 64 != 0) __builtin_prefetch(bytes + kSlotBytes - 1, 1);
  }

 private:
  template <bool Prefetching = true>
  void* AllocUnlocked() {
    if (m_FreeCount > 0) {
      void* slot = m_Free[--m_FreeCount];
      // The next slot to go is known: its memory is on the way while this one is filled.
      if (Prefetching && m_FreeCount > 0) Prefetch(m_Free[m_FreeCount - 1]);
      return slot;
    }
    if (static_cast<size_t>(m_End - m_Next) < kSlotBytes) {
      // The rest of the old block stays unused until the pool goes.
      unsigned char* memory = static_cast<unsigned char*>(std::malloc(kBlockBytes));
      if (!memory) throw std::bad_alloc();
      // Room to free every slot, the new block's included.
      const size_t needed = m_FreeCapacity + kSlotsPerBlock;
      if (needed > m_FreeRoom) {
        const size_t room = needed > 2 * m_FreeRoom ? needed : 2 * m_FreeRoom;
        void** grown = static_cast<void**>(std::realloc(m_Free, room * sizeof(void*)));
        if (!grown) {
          std::free(memory);
          throw std::bad_alloc();
        }
        m_Free = grown;
        m_FreeRoom = room;
      }
      m_FreeCapacity = needed;
      BlockHeader* block = reinterpret_cast<BlockHeader*>(memory);
      block->m_Next = m_Blocks;
      m_Blocks = block;
      m_Next = memory + kHeaderBytes;
      m_End = memory + kBlockBytes;
    }
    void* slot = m_Next;
    m_Next += kSlotBytes;
    if (Prefetching && static_cast<size_t>(m_End - m_Next) >= kSlotBytes) Prefetch(m_Next);
    return slot;
  }

  // Asks for a slot's first and last bytes ahead of the writes that fill it.
  static void Prefetch(const void* slot) {
    __builtin_prefetch(slot, 1);
    if constexpr (kSlotBytes > 64) __builtin_prefetch(static_cast<const unsigned char*>(slot) + kSlotBytes - 1, 1);
  }

  struct BlockHeader {
    BlockHeader* m_Next;
  };
  static constexpr size_t kAlign = alignof(T) > alignof(void*) ? alignof(T) : alignof(void*);
  static constexpr size_t kRaw = sizeof(T) > sizeof(void*) ? sizeof(T) : sizeof(void*);
  static constexpr size_t kSlotBytes = (kRaw + kAlign - 1) / kAlign * kAlign;
  // The chain link sits in front of the slots, padded so the first slot stays aligned.
  static constexpr size_t kHeaderBytes = (sizeof(BlockHeader) + kAlign - 1) / kAlign * kAlign;
  // A block holds at least one slot even when T is larger than BlockBytes.
  static constexpr size_t kBlockBytes = static_cast<size_t>(BlockBytes) >= kHeaderBytes + kSlotBytes
                                            ? static_cast<size_t>(BlockBytes)
                                            : kHeaderBytes + kSlotBytes;
  static constexpr size_t kSlotsPerBlock = (kBlockBytes - kHeaderBytes) / kSlotBytes;
  static_assert(kAlign <= alignof(std::max_align_t), "malloc alignment suffices for the slots");

  MLock m_Lock;
  void** m_Free = nullptr;     // freed slots, the last freed on top
  size_t m_FreeCount = 0;
  size_t m_FreeCapacity = 0;   // slots carved in all blocks, so the most that can be freed
  size_t m_FreeRoom = 0;       // entries m_Free has room for
  unsigned char* m_Next = nullptr;
  unsigned char* m_End = nullptr;
  BlockHeader* m_Blocks = nullptr;
};
