// What an event costs to run where nothing may allocate: deferrals into room reserved
// before, counted by the replaced global allocation functions.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/MEvent.h"
#include "support/CountingAllocator.h"

namespace {

class EventRoom : public ::testing::Test {
 protected:
  void SetUp() override { MGlobalsInitialized = 1; }
  void TearDown() override { MGlobalsInitialized = 0; }
};

struct Listener : MEventTarget {
  std::vector<int64_t> seen;
  void OnNotify(MOnNotifyParams& params) {
    if (params.m_Processor) seen.push_back(params.m_Data);
  }
};

MOnNotifyParams Record(int64_t data) {
  MOnNotifyParams params;
  params.m_Data = data;
  return params;
}

// An event without records in place defers into the room it reserved, again and again,
// without allocating: what the audio thread's deferrals rely on. Without the reservation
// the first deferral makes the store.
TEST_F(EventRoom, ReservedRecordsTakeDeferralsWithoutAllocating) {
  using Immediate = MEvent<MOnNotifyParams, MHandlerNoAdditionals, 2, 0>;
  MEventProcessor queue;
  Listener listener;
  Immediate reserved, plain;
  reserved.Add(&listener, &Listener::OnNotify);
  plain.Add(&listener, &Listener::OnNotify);
  reserved.ReserveDeferrals(2);
  for (int round = 0; round < 3; ++round) {
    {
      Counting counting;
      EXPECT_TRUE(reserved.ExecuteOnceNoCheck(queue, Record(10 * round + 1)));
      EXPECT_TRUE(reserved.ExecuteOnceNoCheck(queue, Record(10 * round + 2)));  // the waiting one stays
      EXPECT_TRUE(reserved.Execute(queue, Record(10 * round + 3)));
      EXPECT_EQ(counting.Stop(), 0) << "round " << round;
    }
    EXPECT_EQ(reserved.GetPendingCount(), 2);
    queue.ExecuteEvents();
  }
  EXPECT_EQ(listener.seen, (std::vector<int64_t>{1, 3, 11, 13, 21, 23}));
  Counting counting;
  EXPECT_TRUE(plain.Execute(queue, Record(4)));
  EXPECT_GT(counting.Stop(), 0);
  queue.ExecuteEvents();
}

}  // namespace
