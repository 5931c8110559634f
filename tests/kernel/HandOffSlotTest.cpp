// The hand-off slot between a main thread that builds objects and an audio thread that uses
// them: every object is freed exactly once and never on the audio thread, the audio thread
// keeps its object until a new one arrives, and the last offer is the one that stays.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "kernel/MHandOffSlot.h"

namespace {

std::atomic<int> g_Live{0};
std::atomic<int> g_FreedOnAudio{0};
thread_local bool t_Audio = false;

struct Object {
  explicit Object(int v) : value(v) { ++g_Live; }
  ~Object() {
    --g_Live;
    if (t_Audio) ++g_FreedOnAudio;
  }
  int value;
};

TEST(HandOffSlot, TakesTheLatestOfferAndFreesTheOldOnesOnTheOfferingThread) {
  {
    MHandOffSlot<Object> slot;
    EXPECT_FALSE(slot.Take());
    EXPECT_EQ(slot.Get(), nullptr);
    slot.Offer(std::make_unique<Object>(1));
    slot.Offer(std::make_unique<Object>(2));  // replaces the untaken first offer
    EXPECT_EQ(g_Live, 1);
    ASSERT_TRUE(slot.Take());
    EXPECT_EQ(slot.Get()->value, 2);
    slot.Offer(std::make_unique<Object>(3));
    ASSERT_TRUE(slot.Take());  // 2 retired, not freed by the audio side
    EXPECT_EQ(g_Live, 2);
    slot.Offer(std::make_unique<Object>(4));  // frees 2 first
    EXPECT_EQ(g_Live, 2);
    slot.Offer(nullptr);  // replaces 4 with none
    ASSERT_TRUE(slot.Take());
    EXPECT_EQ(slot.Get(), nullptr);
    EXPECT_EQ(g_Live, 1) << "3 waits in the retired place";
    EXPECT_FALSE(slot.Take()) << "nothing offered";
    slot.Offer(std::make_unique<Object>(5));  // frees 3
    EXPECT_EQ(g_Live, 1);
    ASSERT_TRUE(slot.Take());
    EXPECT_EQ(slot.Get()->value, 5);
  }
  EXPECT_EQ(g_Live, 0);
}

TEST(HandOffSlot, ConcurrentOffersAndTakesFreeEverythingOnceOffTheAudioThread) {
  g_FreedOnAudio = 0;
  {
    MHandOffSlot<Object> slot;
    std::atomic<bool> done{false};
    std::thread audio([&] {
      t_Audio = true;
      int last = -1;
      while (!done.load()) {
        slot.Take();
        if (const Object* o = slot.Get()) {
          EXPECT_GE(o->value, last) << "objects arrive in the order offered";
          last = o->value;
        }
      }
      slot.Take();
    });
    for (int k = 0; k < 20000; ++k) slot.Offer(std::make_unique<Object>(k));
    slot.Collect();
    done = true;
    audio.join();
    slot.Collect();
    EXPECT_EQ(g_FreedOnAudio, 0);
    EXPECT_LE(g_Live, 2);  // the current one, and one offered or retired at most
  }
  EXPECT_EQ(g_Live, 0);
}

}  // namespace
