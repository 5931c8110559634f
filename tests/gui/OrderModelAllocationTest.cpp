// The order model allocates nothing: its owners (macro controls) may run it where the heap
// is not allowed, and it keeps fixed arrays only.
#include <gtest/gtest.h>

#include "gui/values/MSequoll12Editor.h"
#include "support/CountingAllocator.h"

TEST(OrderModelAllocation, TheOperationsAllocateNothing) {
  MSequoll12 model;
  model.SetCount(12);  // first use outside the count, in case anything is set up lazily
  long allocations = 0;
  {
    Counting counting;
    for (int round = 0; round < 50; ++round) {
      model.SetCount(1 + round % 12);
      model.m_Number = round * 7919;
      model.UpdateIndices();
      model.Move(0, model.m_Count - 1);
      model.UpdateOrder();
    }
    allocations = counting.Stop();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GE(model.m_Number, 0);
}
