/*
 * Drives the pool template through single and batched calls, from one thread and from several.
 * Slots are never written except in the oversized-record test, so most checks compare pointers and
 * GetBlockCount(), which shows when the pool had to take fresh memory. Free slots are expected to
 * behave as a stack that is emptied before a new block is taken, and the expected orders and
 * counts below follow from that.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "kernel/MMemoryPool.h"

namespace {

// Three doubles are 24 bytes; the alignment of 16 pads the record to 32, the slot size the block
// arithmetic below uses.
struct alignas(16) Record {
  double m_Values[3];
};

TEST(MemoryPool, SlotsAreAlignedDistinctAndReusedLastFreedFirst) {
  // 128-byte blocks: one chain link in front, then 32-byte slots.
  MMemoryPoolT<Record, 1, 128> pool;
  std::vector<void*> slots;
  // Ten slots at three per block fill three blocks and open a fourth, hence the count of 4 below.
  for (int i = 0; i < 10; ++i) {
    void* slot = pool.Alloc();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % alignof(Record), 0u);
    slots.push_back(slot);
  }
  EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), slots.size());
  // Three slots fit behind the link of a 128-byte block.
  EXPECT_EQ(pool.GetBlockCount(), 4);
  pool.Free(slots[3]);
  pool.Free(slots[7]);
  pool.Free(nullptr);
  EXPECT_EQ(pool.Alloc(), slots[7]);
  EXPECT_EQ(pool.Alloc(), slots[3]);
  EXPECT_EQ(pool.GetBlockCount(), 4) << "freed slots come back before a new block";
}

TEST(MemoryPool, RecordLargerThanABlockGetsABlockOfItsOwn) {
  struct Big {
    char m_Bytes[300];
  };
  MMemoryPoolT<Big, 0, 64> pool;
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  EXPECT_NE(a, b);
  EXPECT_EQ(pool.GetBlockCount(), 2);
  // Writing the whole record stays inside its block (the sanitizer build checks).
  new (a) Big{};
  new (b) Big{};
}

TEST(MemoryPool, ThreadsNeverGetTheSameSlot) {
  MMemoryPoolT<Record, 1, 4096> pool;
  constexpr int kThreads = 4, kRounds = 2000;
  std::vector<std::vector<void*>> held(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &held, t] {
      for (int i = 0; i < kRounds; ++i) {
        void* slot = pool.Alloc();
        // Rounds 0, 3, ..., 1998 give their slot back at once, which may then rightly reach
        // another thread, so those are not recorded. The other 1333 per thread stay held, and a
        // repeat among them would make the set smaller than the total.
        if (i % 3 == 0) pool.Free(slot);
        else held[t].push_back(slot);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<void*> all;
  size_t total = 0;
  for (const auto& list : held) {
    all.insert(list.begin(), list.end());
    total += list.size();
  }
  EXPECT_EQ(all.size(), total);
}

TEST(MemoryPool, BatchesTakeAndReturnSlotsAsSingleCallsWould) {
  MMemoryPoolT<Record, 1, 128> pool;
  void* slots[8];
  pool.AllocMany(slots, 8);
  EXPECT_EQ(std::set<void*>(slots, slots + 8).size(), 8u);
  EXPECT_EQ(pool.GetBlockCount(), 3);
  // Returned in the reverse of the order taken, they come out again in the same order.
  void* reversed[9] = {slots[7], slots[6], slots[5], nullptr, slots[4], slots[3], slots[2], slots[1], slots[0]};
  pool.FreeMany(reversed, 9);
  void* again[5];
  pool.AllocMany(again, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(again[i], slots[i]);
  EXPECT_EQ(pool.Alloc(), slots[5]);
  // The last free slot, then the rest of the third block, then a new block.
  void* more[4];
  // After slots 0 to 5 went out again, 6 and 7 are still free. The batch takes those two, then the
  // ninth and untouched slot of the third block, and its fourth entry needs block four.
  pool.AllocMany(more, 4);
  EXPECT_EQ(more[0], slots[6]);
  EXPECT_EQ(more[1], slots[7]);
  EXPECT_EQ(pool.GetBlockCount(), 4);
  EXPECT_EQ(std::set<void*>(more, more + 4).size(), 4u);
  pool.FreeMany(more, 0);
}

TEST(MemoryPool, SlotsFreedInOneBatchAreSharedOutOnceAmongThreads) {
  MMemoryPoolT<Record, 1, 4096> pool;
  constexpr int kSlots = 3000;
  std::vector<void*> slots(kSlots);
  pool.AllocMany(slots.data(), kSlots);
  const int blocks = pool.GetBlockCount();
  pool.FreeMany(slots.data(), kSlots);
  std::vector<void*> taken[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&pool, &taken, t] {
      // Two threads take 150 batches of 10, together exactly the 3000 freed slots. A slot handed
      // out twice would leave another one missing from the set or force a new block.
      for (int i = 0; i < kSlots / 2 / 10; ++i) {
        void* batch[10];
        if (i % 2) {
          pool.AllocMany(batch, 10);
        } else {
          for (void*& slot : batch) slot = pool.Alloc();
        }
        taken[t].insert(taken[t].end(), batch, batch + 10);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<void*> all(taken[0].begin(), taken[0].end());
  all.insert(taken[1].begin(), taken[1].end());
  EXPECT_EQ(all, std::set<void*>(slots.begin(), slots.end())) << "every freed slot once, no new ones";
  EXPECT_EQ(pool.GetBlockCount(), blocks);
}

}  // namespace
