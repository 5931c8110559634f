#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/MTemp.h"

namespace {

// Each test starts from empty pipelines.
class Temp : public ::testing::Test {
 protected:
  void SetUp() override { MTemp::Close(); }
  void TearDown() override { MTemp::Close(); }
};

TEST_F(Temp, RequestsMapToTheirSizeClass) {
  const struct {
    int request, sizeClass, capacity;
  } cases[] = {{-5, 0, 256},       {0, 0, 256},       {2, 0, 256},       {256, 0, 256},
               {257, 1, 1024},     {4096, 2, 4096},   {4097, 3, 16384},  {65536, 4, 65536},
               {65537, -1, 65537}, {100000, -1, 100000}};
  for (const auto& c : cases) {
    MTemp temp(c.request);
    EXPECT_EQ(temp.GetSizeClass(), c.sizeClass) << c.request;
    EXPECT_EQ(temp.GetCapacity(), c.capacity) << c.request;
    EXPECT_NE(temp.Get(), nullptr);
  }
}

TEST_F(Temp, ReusesTheLastReturnedBlockFirst) {
  void* first;
  void* second;
  {
    MTemp a(100);
    MTemp b(200);
    first = a.Get();
    second = b.Get();
    EXPECT_NE(first, second);
  }  // b returns before a
  MTemp again(50);
  EXPECT_EQ(again.Get(), first);
  MTemp next(10);
  EXPECT_EQ(next.Get(), second);
  EXPECT_EQ(MTemp::Pipelines[0].GetCount(), 0);
}

TEST_F(Temp, LargeRequestsTakeTheSmallestBlockLargeEnoughOrEnlargeTheLargest) {
  {
    MTemp big(200000);
    MTemp small(100000);
  }  // the 100000-byte block is at the head
  {
    MTemp taken(150000);
    EXPECT_EQ(taken.GetCapacity(), 200000);
    EXPECT_EQ(MTemp::PipelineUnlimited.GetCount(), 1);
  }
  MTemp grown(300000);
  EXPECT_EQ(grown.GetCapacity(), 300000);
  std::memset(grown.Get(), 1, 300000);
  EXPECT_EQ(MTemp::PipelineUnlimited.GetCount(), 1);
}

TEST_F(Temp, CloseLeavesTakenBlocksValidForLaterReuse) {
  MTemp* held = new MTemp(1000);
  void* memory = held->Get();
  { MTemp other(1000); }
  MTemp::Close();
  EXPECT_EQ(MTemp::Pipelines[1].GetCount(), 0);
  std::memset(memory, 0, 1000);
  delete held;
  EXPECT_EQ(MTemp::Pipelines[1].GetCount(), 1);
  MTemp reused(600);
  EXPECT_EQ(reused.Get(), memory);
}

// A reservation's buffers exist before anyone asks, in the class of its size and every
// smaller one (a shorter call asks for less): another thread takes them without making one.
// Close keeps them; the reservation's end frees them, and a buffer still out then stays
// pooled until Close.
TEST_F(Temp, ReservationsMakeTheirBuffersAtOnceAndFreeThemWhenTheyGo) {
  auto reservation = std::make_unique<MTemp::MReservation>(8 * 4096, 2);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(MTemp::Pipelines[k].GetCount(), 2) << k;
    EXPECT_EQ(MTemp::Pipelines[k].GetReserved(), 2) << k;
  }
  EXPECT_EQ(MTemp::PipelineUnlimited.GetCount(), 0);
  MTemp::Close();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(MTemp::Pipelines[k].GetCount(), 2) << k;

  void* taken[2] = {};
  std::thread([&taken] {
    MTemp a(40000), b(65536), shorter(3000), shortest(4096);
    taken[0] = a.Get();
    taken[1] = b.Get();
    std::memset(b.Get(), 1, 65536);
  }).join();
  EXPECT_NE(taken[0], taken[1]);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(MTemp::Pipelines[k].GetTotal(), 2) << k << ": no buffer made";

  {
    MTemp out(65536);
    EXPECT_TRUE(out.Get() == taken[0] || out.Get() == taken[1]);
    reservation.reset();
    EXPECT_EQ(MTemp::Pipelines[4].GetCount(), 0);
    EXPECT_EQ(MTemp::Pipelines[4].GetTotal(), 1) << "the buffer out stays";
    EXPECT_EQ(MTemp::Pipelines[4].GetReserved(), 0);
    EXPECT_EQ(MTemp::Pipelines[0].GetTotal(), 0);
  }
  EXPECT_EQ(MTemp::Pipelines[4].GetCount(), 1);
  MTemp::Close();
  EXPECT_EQ(MTemp::Pipelines[4].GetTotal(), 0);
}

// Reserved large buffers keep their sizes: a request takes the smallest one large enough,
// so a shorter call never leaves a longer one held at the same time without room; the end
// of a reservation frees the smallest free buffer.
TEST_F(Temp, LargeReservationsServeEachRequestFromTheSmallestBufferLargeEnough) {
  MTemp::MReservation large(300000, 1), larger(400000, 1);
  EXPECT_EQ(MTemp::PipelineUnlimited.GetCount(), 2);
  EXPECT_EQ(MTemp::Pipelines[4].GetReserved(), 2);
  {
    MTemp shorter(250000), longer(350000);
    EXPECT_EQ(shorter.GetCapacity(), 300000);
    EXPECT_EQ(longer.GetCapacity(), 400000);
  }
  EXPECT_EQ(MTemp::PipelineUnlimited.GetTotal(), 2);
  larger.Release();
  EXPECT_EQ(MTemp::PipelineUnlimited.GetCount(), 1);
  EXPECT_EQ(MTemp::PipelineUnlimited.m_First->m_Capacity, 400000);
  EXPECT_EQ(MTemp::Pipelines[4].GetReserved(), 1);
}

// Every round, all threads hold a class-0 block at the same moment (so exactly kThreads
// blocks of that class exist) and also churn other classes. A lost return would leave the
// pipeline short; a block handed out twice would show another thread's mark.
TEST_F(Temp, ManyThreadsLoseNoBlock) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<int> overlaps{0};
  std::barrier sync(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &overlaps, &sync] {
      const unsigned char mark = static_cast<unsigned char>(t + 1);
      for (int round = 0; round < kRounds; ++round) {
        sync.arrive_and_wait();
        MTemp held(100);
        static_cast<unsigned char*>(held.Get())[0] = mark;
        for (int i = 0; i < 5; ++i) {
          MTemp churn(i % 2 ? 300 : 70000 + t);
          static_cast<unsigned char*>(churn.Get())[0] = mark;
          std::this_thread::yield();
          if (static_cast<unsigned char*>(churn.Get())[0] != mark) overlaps.fetch_add(1);
        }
        sync.arrive_and_wait();
        if (static_cast<unsigned char*>(held.Get())[0] != mark) overlaps.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(MTemp::Pipelines[0].GetCount(), kThreads);
  EXPECT_GE(MTemp::Pipelines[1].GetCount(), 1);
  EXPECT_LE(MTemp::Pipelines[1].GetCount(), kThreads);
  EXPECT_GE(MTemp::PipelineUnlimited.GetCount(), 1);
  EXPECT_LE(MTemp::PipelineUnlimited.GetCount(), kThreads);
}

}  // namespace
