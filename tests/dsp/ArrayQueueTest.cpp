/*
 * Checks the circular queue by putting and getting runs of floats and comparing counts, head and
 * order with values worked out by hand. Each test builds its own queue and brings it into a
 * wrapped, overfull or nearly empty state before the step under test, so the order of the calls
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/MArrayQueue.h"

namespace {

TEST(ArrayQueue, WrapsToTheStartAndKeepsTheOrderOfArrival) {
  MArrayQueue<float> queue;
  std::vector<float> values = {1, 2, 3, 4, 5, 6, 7, 8};
  queue.Put(values.data(), 8);
  ASSERT_EQ(queue.GetArraySize(), 8);
  std::vector<float> out(8);
  queue.Get(out.data(), 5);  // head moves forward to 5
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), std::vector<float>({1, 2, 3, 4, 5}));
  std::vector<float> more = {9, 10, 11};
  queue.Put(more.data(), 3);  // no room behind: wraps to index 0
  EXPECT_TRUE(queue.IsWrapped());
  EXPECT_EQ(queue.GetArraySize(), 8);
  // The wrapped run filled slots 0 to 2 and the head stands at 5, so these two copies take slots 3
  // and 4 and the array is full without growing.
  queue.Put(12.0f, 2);  // fits in the gap before the head
  EXPECT_EQ(queue.GetCount(), 8);
  out.assign(8, 0.0f);
  EXPECT_EQ(queue.Get(out.data(), 8), 8);
  EXPECT_EQ(out, std::vector<float>({6, 7, 8, 9, 10, 11, 12, 12}));
  EXPECT_EQ(queue.GetCount(), 0);
  EXPECT_FALSE(queue.IsWrapped());
}

TEST(ArrayQueue, OverflowingAWrappedQueueMakesItContiguousAndGrows) {
  MArrayQueue<float> queue;
  std::vector<float> values = {1, 2, 3, 4, 5, 6, 7, 8};
  queue.Put(values.data(), 8);
  std::vector<float> out(16);
  queue.Get(out.data(), 4);
  queue.Put(values.data(), 3);  // wrapped: 5 6 7 8 | 1 2 3
  std::vector<float> big = {20, 21, 22, 23, 24};
  // Seven values are queued and five more arrive, 12 in all against 8 slots, so the queue has to
  // grow and both wrapped parts must come out in order.
  queue.Put(big.data(), 5);
  EXPECT_EQ(queue.GetCount(), 12);
  queue.EnsureBeginning();
  EXPECT_EQ(queue.GetHead(), 0);
  EXPECT_EQ(queue.Get(out.data(), 12), 12);
  // The last four zeros are the untouched rest of out, which shows that Get wrote 12 values and no
  // more.
  EXPECT_EQ(out, std::vector<float>({5, 6, 7, 8, 1, 2, 3, 20, 21, 22, 23, 24, 0, 0, 0, 0}));
}

// Asking for more than is queued hands out only what is there and reads nothing beyond.
TEST(ArrayQueue, GetClampsToTheQueuedCount) {
  MArrayQueue<float> queue;
  queue.Put(3.0f, 4);
  std::vector<float> out(10, -1.0f);
  EXPECT_EQ(queue.Get(out.data(), 10), 4);
  EXPECT_EQ(out, std::vector<float>({3, 3, 3, 3, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(queue.GetCount(), 0);
  EXPECT_EQ(queue.Get(out.data(), 3), 0);
  // A negative count must behave like an empty request and not reach a copy as a huge size.
  EXPECT_EQ(queue.Get(out.data(), -2), 0);
  queue.Put(nullptr, 0);
  EXPECT_EQ(queue.GetCount(), 0);
}

}  // namespace
