#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "dsp/MEchotrail.h"

namespace {

// Sample t of the test signal: its own index, so outputs tell which input they are.
std::vector<float> Ramp(int start, int n) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(start + i);
  return x;
}

TEST(Echotrail, DelaysByItsLengthInPlaceOrNot) {
  for (int length : {1, 3, 15, 100, 300}) {
    for (bool inPlace : {false, true}) {
      MEchotrail<float> line;
      line.SetCountZeroIfChanged(length);
      int t = 0;
      for (int block : {7, 200, 1, 333}) {
        std::vector<float> x = Ramp(t + 1, block), y(block);
        if (inPlace) {
          y = x;
          line.ProcessSamples(y.data(), block);
        } else {
          line.ProcessSamples(x.data(), y.data(), block);
        }
        for (int i = 0; i < block; ++i) {
          const float expected = t + i + 1 - length > 0 ? static_cast<float>(t + i + 1 - length) : 0.0f;
          ASSERT_EQ(y[i], expected) << "length " << length << " sample " << t + i;
        }
        t += block;
      }
    }
  }
}

// A set-up that keeps a line empties it: whatever its length and history, it then sounds as
// a new line of that length, in the room it had.
TEST(Echotrail, AnEmptiedLineSoundsAsANewOneInTheRoomItHad) {
  for (int before : {1, 5, 300}) {
    SCOPED_TRACE(before);
    MEchotrail<float> kept, fresh;
    kept.Reserve(1000);
    kept.SetCountZeroIfChanged(before);
    std::vector<float> x = Ramp(1, 400), y(400), z(400);
    kept.ProcessSamples(x.data(), y.data(), 400);
    const int room = kept.GetRoom();
    kept.Empty(1);
    fresh.SetCountZeroIfChanged(1);
    EXPECT_EQ(kept.GetRoom(), room);
    EXPECT_EQ(kept.GetCount(), 1);
    EXPECT_EQ(kept.GetRequestedCount(), 1);
    x = Ramp(1000, 50);
    y.assign(50, -1.0f);
    z.assign(50, -2.0f);
    kept.ProcessSamples(x.data(), y.data(), 50);
    fresh.ProcessSamples(x.data(), z.data(), 50);
    EXPECT_EQ(y, z);
  }
}

// In place, a block swaps with the ring: every block length, from every position, across
// the ring's end, must give the out-of-place form's output and ring to the bit (signed
// zeros, denormals and NaN payloads included, since the samples are only moved).
TEST(Echotrail, InPlaceMatchesOutOfPlaceBitForBitAtEveryBlockLength) {
  const uint32_t patterns[] = {0x80000000u, 0x00000001u, 0x7fc12345u, 0xffa00001u, 0x3f800000u, 0xbf7fffffu};
  auto sample = [&](int t) {
    float x;
    const uint32_t bits = t % 5 == 0 ? patterns[(t / 5) % 6] : 0x3c000000u + static_cast<uint32_t>(t) * 7919u;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  };
  for (int length : {1, 7, 8, 9, 100}) {
    SCOPED_TRACE(length);
    MEchotrail<float> swapped, copied;
    swapped.SetCountZeroIfChanged(length);
    copied.SetCountZeroIfChanged(length);
    int t = 0;
    for (int block = 1; block <= 2 * length + 20; ++block) {
      std::vector<float> x(static_cast<size_t>(block)), y(static_cast<size_t>(block));
      for (int i = 0; i < block; ++i) x[size_t(i)] = sample(t + i);
      std::vector<float> inPlace = x;
      swapped.ProcessSamples(inPlace.data(), block);
      copied.ProcessSamples(x.data(), y.data(), block);
      ASSERT_EQ(std::memcmp(inPlace.data(), y.data(), sizeof(float) * size_t(block)), 0) << "block " << block;
      ASSERT_EQ(swapped.GetPosition(), copied.GetPosition()) << "block " << block;
      ASSERT_EQ(std::memcmp(swapped.GetData(), copied.GetData(), sizeof(float) * size_t(length)), 0) << "block " << block;
      t += block;
    }
  }
}

TEST(Echotrail, LengthSetters) {
  MEchotrail<float> line;
  EXPECT_TRUE(line.SetCountZeroIfChanged(4));
  std::vector<float> x = Ramp(1, 6);
  line.ProcessSamples(x.data(), 6);
  EXPECT_FALSE(line.SetCountZeroIfChanged(4));
  EXPECT_EQ(line.GetPosition(), 2);
  EXPECT_TRUE(line.SetCountZeroIfChanged(8));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(line.GetData()[i], 0.0f);
  // Length 0: switched off, audio passes undelayed.
  line.SetCountZeroIfChanged(0);
  EXPECT_EQ(line.GetCount(), 1);
  std::vector<float> y(6);
  line.ProcessSamples(x.data(), y.data(), 6);
  EXPECT_EQ(y, x);
}

TEST(Echotrail, SetCountStretchesTheStoredSignal) {
  MEchotrail<float> line;
  line.SetCountZeroIfChanged(3);
  std::vector<float> x = {0.0f, 5.0f, 10.0f, 0.0f};
  line.ProcessSamples(x.data(), 4);  // ring now 5, 10, 0 from the position on... oldest first
  EXPECT_TRUE(line.SetCount(5));
  EXPECT_EQ(line.GetPosition(), 0);
  // Oldest first: {5, 10, 0} stretched to five values.
  const float expected[5] = {5.0f, 7.5f, 10.0f, 5.0f, 0.0f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(line.GetData()[i], expected[i]) << i;
  EXPECT_FALSE(line.SetCount(5));
  EXPECT_TRUE(line.SetCount(3));
  EXPECT_FLOAT_EQ(line.GetData()[1], 10.0f);
}

// A longer line made elsewhere takes over a running one: with the signal assigned it delays
// exactly as the old one would, whatever the old ring's position, and it then grows within
// its storage. Storage shorter than the old length refuses and changes nothing.
TEST(Echotrail, AssignSignalHandsARunningLineToALongerOne) {
  for (int fed : {0, 5, 17, 100}) {
    SCOPED_TRACE(fed);
    MEchotrail<float> old, longer, kept;
    old.SetCountZeroIfChanged(40);
    kept.SetCountZeroIfChanged(40);
    std::vector<float> x = Ramp(1, fed), y(fed);
    old.ProcessSamples(x.data(), y.data(), fed);
    kept.ProcessSamples(x.data(), y.data(), fed);
    longer.Reserve(1000);
    const float* storage = longer.GetData();
    ASSERT_TRUE(longer.AssignSignal(old));
    EXPECT_EQ(longer.GetCount(), 40);
    EXPECT_EQ(longer.GetRequestedCount(), 40);
    std::vector<float> next = Ramp(fed + 1, 90), a(90), b(90);
    longer.ProcessSamples(next.data(), a.data(), 90);
    kept.ProcessSamples(next.data(), b.data(), 90);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(longer.SetCount(900));
    EXPECT_EQ(longer.GetData(), storage);  // within what it reserved
  }
  MEchotrail<float> small, big;
  big.SetCountZeroIfChanged(300);
  small.SetCountZeroIfChanged(10);
  EXPECT_FALSE(small.AssignSignal(big));
  EXPECT_EQ(small.GetCount(), 10);
}

TEST(EchotrailMod, GlideFrom100To300GrowsTheRingAndEndsAfter300Samples) {
  MEchotrailMod<float> line;
  ASSERT_TRUE(line.SetCount(100));
  EXPECT_EQ(line.GetRingSize(), 128);
  int t = 0;
  std::vector<float> x = Ramp(1, 250), y(250);
  line.ProcessSamples(x.data(), y.data(), 250);
  t += 250;
  EXPECT_EQ(y[249], 150.0f);
  ASSERT_TRUE(line.SetCount(300));
  EXPECT_EQ(line.GetRingSize(), 512);
  EXPECT_NEAR(line.GetGlideStep(), 1.0 / 3.0, 1e-12);
  EXPECT_EQ(line.GetRemaining(), 300);
  // During the glide the read position advances a third of a sample per sample.
  x = Ramp(t + 1, 299);
  y.assign(299, 0.0f);
  line.ProcessSamples(x.data(), y.data(), 299);
  t += 299;
  EXPECT_NEAR(y[3] - y[0], 1.0f, 1e-3);
  EXPECT_EQ(line.GetRemaining(), 1);
  x = Ramp(t + 1, 1);
  line.ProcessSamples(x.data(), y.data(), 1);
  t += 1;
  EXPECT_EQ(line.GetRemaining(), 0);
  // From here on the line delays by exactly 300 samples.
  x = Ramp(t + 1, 700);
  y.assign(700, 0.0f);
  line.ProcessSamples(x.data(), y.data(), 700);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(y[i], static_cast<float>(t + i + 1 - 300)) << i;
}

TEST(EchotrailMod, ShortDelaysJumpAndHoldTheLatestSample) {
  MEchotrailMod<float> line;
  line.SetCount(2);
  std::vector<float> x = Ramp(1, 10), y(10);
  line.ProcessSamples(x.data(), y.data(), 10);
  ASSERT_TRUE(line.SetCount(5));
  EXPECT_EQ(line.GetRemaining(), 0);
  line.ProcessSamples(x.data(), y.data(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(y[i], 10.0f) << i;
}

TEST(EchotrailMod, DelayZeroPassesThrough) {
  MEchotrailMod<float> line;
  line.SetCount(40);
  EXPECT_TRUE(line.SetCount(0));
  std::vector<float> x = Ramp(1, 50), y(50);
  line.ProcessSamples(x.data(), y.data(), 50);
  EXPECT_EQ(y, x);
  line.ProcessSamples(y.data(), 50);
  EXPECT_EQ(y, x);
}

TEST(EchotrailMod, PlainReadingDelaysExactly) {
  for (int delay : {1, 10, 16, 17, 127, 128, 500}) {
    for (bool inPlace : {false, true}) {
      MEchotrailMod<float> line;
      line.SetCount(delay);
      int t = 0;
      for (int block : {5, 300, 16, 1000}) {
        std::vector<float> x = Ramp(t + 1, block), y(block);
        if (inPlace) {
          y = x;
          line.ProcessSamples(y.data(), block);
        } else {
          line.ProcessSamples(x.data(), y.data(), block);
        }
        for (int i = 0; i < block; ++i) {
          const int source = t + i + 1 - delay;
          ASSERT_EQ(y[i], source > 0 ? static_cast<float>(source) : 0.0f) << delay << " at " << t + i;
        }
        t += block;
      }
    }
  }
}

// A block taken from the ring in its one or two stretches is the block ProcessSamples copies
// out, and the line goes on the same: delays shorter than, equal to and longer than the block,
// runs long enough to wrap the ring, and a glide in the middle, during which (as for a delay
// shorter than the block) the line refuses and ProcessSamples serves. The same for a block
// written into the ring in place before it is taken, where the line offers the place: never
// across the ring's end, and only where the ring keeps the block apart from the one taken.
TEST(EchotrailMod, BlocksTakenFromTheRingAreTheBlocksCopiedOut) {
  for (int delay : {1, 17, 64, 100, 1000}) {
    for (int block : {1, 17, 64, 100}) {
      SCOPED_TRACE(testing::Message() << "delay " << delay << ", blocks of " << block);
      MEchotrailMod<float> copied, taken, written;
      copied.SetCount(delay);
      taken.SetCount(delay);
      written.SetCount(delay);
      int t = 0, takes = 0, refusals = 0, inPlace = 0;
      bool gliding = false;
      for (int b = 0; b < 6000 / block; ++b) {
        if (b == 3000 / block) {
          copied.SetCount(delay + 40);
          taken.SetCount(delay + 40);
          written.SetCount(delay + 40);
          gliding = taken.GetRemaining() > 0;
        }
        const std::vector<float> x = Ramp(t + 1, block);
        std::vector<float> want(block), got(block, -1.0f);
        copied.ProcessSamples(x.data(), want.data(), block);
        const bool took = taken.ProcessSamplesTaken(x.data(), block, [&](const float* samples, int n, int at) {
          ASSERT_LE(at + n, block);
          std::memcpy(got.data() + at, samples, sizeof(float) * n);
        });
        if (took) {
          ++takes;
        } else {
          ++refusals;
          taken.ProcessSamples(x.data(), got.data(), block);
        }
        for (int i = 0; i < block; ++i) ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0) << t + i;
        std::vector<float> put(block, -1.0f);
        const auto copyOut = [&](const float* samples, int n, int at) {
          ASSERT_LE(at + n, block);
          std::memcpy(put.data() + at, samples, sizeof(float) * n);
        };
        const int writeAt = written.GetWritePosition();
        if (float* place = written.WritePlace(block)) {
          ASSERT_LE(writeAt + block, written.GetRingSize());
          std::memcpy(place, x.data(), sizeof(float) * block);
          written.TakeWritten(block, copyOut);
          ++inPlace;
        } else if (!written.ProcessSamplesTaken(x.data(), block, copyOut)) {
          written.ProcessSamples(x.data(), put.data(), block);
        }
        for (int i = 0; i < block; ++i) ASSERT_EQ(std::memcmp(&put[i], &want[i], sizeof(float)), 0) << t + i;
        t += block;
      }
      // Steady blocks are taken once the delay holds them; the glide's are refused.
      EXPECT_EQ(takes > 0, delay + 40 >= block);
      if (gliding) {
        EXPECT_GT(refusals, 0);
      }
      const auto apart = [block](int d) { return d >= block && MEchotrailMod<float>::RingFor(d) - d >= block; };
      EXPECT_EQ(inPlace > 0, apart(delay) || apart(delay + 40));
    }
  }
}

TEST(EchotrailMod, CrossfadeTakes1024SamplesAndQueuesChangesArrivingMeanwhile) {
  MEchotrailMod<float> line;
  line.SetCountB(100);
  std::vector<float> x(3000, 1.0f), y(3000);
  line.ProcessSamples(x.data(), y.data(), 500);
  ASSERT_TRUE(line.SetCountB(200));
  EXPECT_EQ(line.GetRemaining(), 1024);
  line.ProcessSamples(x.data(), y.data(), 24);
  ASSERT_TRUE(line.SetCountB(300));  // during the cross-fade: only recorded
  EXPECT_EQ(line.GetDelay(), 200);
  EXPECT_EQ(line.GetRequestedDelay(), 300);
  EXPECT_EQ(line.GetRemaining(), 1000);
  line.ProcessSamples(x.data(), y.data(), 1000);
  // The first ended and the queued one started.
  EXPECT_EQ(line.GetDelay(), 300);
  EXPECT_EQ(line.GetRemaining(), 1024);
  line.ProcessSamples(x.data(), y.data(), 1024);
  EXPECT_EQ(line.GetRemaining(), 0);
  // Now the line delays by 300.
  std::vector<float> ramp = Ramp(1, 600), out(600);
  line.ProcessSamples(ramp.data(), out.data(), 600);
  EXPECT_EQ(out[299], 1.0f);  // the constant 1 before, then the ramp 300 samples late
  EXPECT_EQ(out[599], 300.0f);
}

TEST(EchotrailMod, CrossfadeBlendsLinearly) {
  MEchotrailMod<float> line;
  line.m_CrossfadeLength = 4;
  line.SetCountB(8);
  std::vector<float> x = Ramp(1, 32), y(32);
  line.ProcessSamples(x.data(), y.data(), 32);  // sample t holds t
  ASSERT_TRUE(line.SetCountB(4));
  std::vector<float> next = Ramp(33, 4), out(4);
  line.ProcessSamples(next.data(), out.data(), 4);
  // Old read (delay 8) gives 25.., new (delay 4) gives 29..; weights r/4 for r = 4, 3, 2, 1.
  for (int i = 0; i < 4; ++i) {
    const float oldSample = 25.0f + i, newSample = 29.0f + i, w = (4 - i) / 4.0f;
    EXPECT_FLOAT_EQ(out[i], (oldSample - newSample) * w + newSample) << i;
  }
}

}  // namespace

namespace {

// A reserved line renders exactly what an unreserved one renders through growths, glides,
// cross-fades (a change queued during one included), switching off and emptying by a mode
// change, and its storage never moves: no length change up to the reservation reallocates.
TEST(EchotrailMod, ReservedLineMatchesAGrowingOneWithoutMovingItsStorage) {
  struct Step {
    bool crossfade;
    int delay;
  };
  const Step steps[] = {{false, 100}, {false, 3000}, {false, 700},  {false, 0},    {false, 5000}, {true, 4000},
                        {true, 9000}, {true, 200},   {false, 9500}, {false, 9999}, {true, 1},     {false, 64}};
  MEchotrailMod<float> grown, reserved;
  grown.m_CrossfadeLength = reserved.m_CrossfadeLength = 300;
  reserved.Reserve(9999);
  EXPECT_EQ(reserved.GetReservedDelay(), 16383);
  int t = 0;
  const float* storage = nullptr;
  for (const Step& step : steps) {
    for (MEchotrailMod<float>* line : {&grown, &reserved})
      step.crossfade ? line->SetCountB(step.delay) : line->SetCount(step.delay);
    // Blocks of odd sizes, in place and not, over several transitions.
    for (int block : {37, 256, 1000, 3, 4096}) {
      std::vector<float> x = Ramp(t + 1, block), a(block), b = x;
      grown.ProcessSamples(x.data(), a.data(), block);
      reserved.ProcessSamples(b.data(), block);
      for (int i = 0; i < block; ++i) ASSERT_EQ(a[i], b[i]) << "delay " << step.delay << " sample " << t + i;
      t += block;
      if (!storage && reserved.GetRingSize() > 0) storage = reserved.GetData();
      if (storage) {
        ASSERT_EQ(reserved.GetData(), storage) << "delay " << step.delay;
      }
    }
  }
}

// A line whose ring is carved from storage its owner keeps renders exactly what a line of
// its own renders: on storage full of old values it reads silence where it never wrote, it
// never writes past its room, a delay beyond the room moves it to the allocator's storage
// with its samples (the borrowed storage left as it was), and it frees nothing of the
// storage when destroyed. A running ring longer than the offered room is refused.
TEST(EchotrailMod, ALineOnBorrowedStorageMatchesOneOfItsOwn) {
  struct Step {
    bool crossfade;
    int delay;
  };
  const Step steps[] = {{false, 100}, {false, 1000}, {true, 300}, {false, 0}, {true, 700}, {false, 3000}, {true, 50}};
  constexpr int kRoom = 1024, kGuard = 64;
  constexpr float kOld = 12345.0f;
  std::vector<float> storage(kRoom + kGuard, kOld);
  {
    MEchotrailMod<float> own, borrowed;
    own.m_CrossfadeLength = borrowed.m_CrossfadeLength = 200;
    own.Reserve(1000);
    ASSERT_TRUE(borrowed.ReserveIn(storage.data(), 1000));
    EXPECT_EQ(borrowed.GetReservedDelay(), kRoom - 1);
    int t = 0;
    for (const Step& step : steps) {
      for (MEchotrailMod<float>* line : {&own, &borrowed})
        step.crossfade ? line->SetCountB(step.delay) : line->SetCount(step.delay);
      for (int block : {37, 256, 1000}) {
        std::vector<float> x = Ramp(t + 1, block), a(block), b(block);
        own.ProcessSamples(x.data(), a.data(), block);
        borrowed.ProcessSamples(x.data(), b.data(), block);
        for (int i = 0; i < block; ++i) ASSERT_EQ(a[i], b[i]) << "delay " << step.delay << " sample " << t + i;
        t += block;
      }
      // From the delay of 3000 on, the line runs on the allocator's storage.
      EXPECT_EQ(borrowed.GetData() == storage.data(), &step < &steps[5]) << "delay " << step.delay;
    }
    for (int k = kRoom; k < kRoom + kGuard; ++k) ASSERT_EQ(storage[k], kOld);

    MEchotrailMod<float> running;
    running.SetCount(3000);
    std::vector<float> room(kRoom);
    EXPECT_FALSE(running.ReserveIn(room.data(), 1000));
    EXPECT_NE(running.GetData(), room.data());
    EXPECT_EQ(running.GetDelay(), 3000);
  }
  // Destroyed on borrowed storage inside a block of the allocator's: nothing is freed.
  MEchotrailMod<float> last;
  ASSERT_TRUE(last.ReserveIn(storage.data() + 8, 100));
  last.SetCount(50);
}

// A ring fitted to its delay puts out what the power-of-two ring puts out, bit for bit, in
// every path a block takes: its glides count their read place in the power-of-two ring and
// find the sample by its distance from the write. The steps cross the ring's end while the
// fitted ring grows (its slots, and the places' power of two, each alone and together, in
// and after a glide, once with the read wrapped round the power-of-two ring so that its
// places rotate), glide down to a delay of 1 or 2 and jump from there (with the write place
// at 0, whose sample lies beyond the fitted slots: rotated there, and written there), switch
// off and start again, take a block longer than the ring, and pass the reserved room. A
// line asked to fit while it runs turns fitted when its power-of-two ring would grow.
TEST(EchotrailMod, AFittedRingPutsOutThePowerOfTwoRingsSamples) {
  // What a change waits for in the power-of-two ring: its write at place 0, or its read
  // behind the ring's end.
  enum Wait { kNone, kWriteAtZero, kReadWrapped };
  struct Step {
    int delay;
    int blocks;
    Wait wait;
  };
  const Step steps[] = {{1000, 40, kNone},  {1070, 3, kNone},   {1500, 30, kNone},       {1300, 2, kNone},
                        {2000, 40, kNone},  {5000, 1, kReadWrapped}, {2, 3, kNone},      {600, 10, kWriteAtZero},
                        {2100, 40, kNone},  {5000, 2, kNone},   {9000, 90, kNone},       {2, 60, kNone},
                        {1, 5, kNone},      {700, 30, kWriteAtZero}, {2, 40, kNone},     {900, 30, kWriteAtZero},
                        {0, 1, kNone},      {3000, 80, kNone},  {30, 30, kNone},         {40000, 30, kNone},
                        {20000, 40, kNone}};
  for (int block : {1, 17, 64, 1024}) {
    SCOPED_TRACE(testing::Message() << "blocks of " << block);
    MEchotrailMod<float> power, fitted, turned;
    for (MEchotrailMod<float>* line : {&power, &fitted, &turned}) line->Reserve(16383);
    fitted.FitRingToDelay(std::min(block, 64));
    const float* room = fitted.GetData();
    int t = 0, k = 0, shorter = 0, zeroJumps = 0;
    auto run = [&](int n) {
      const std::vector<float> x = Ramp(t + 1, n);
      std::vector<float> want(n);
      power.ProcessSamples(x.data(), want.data(), n);
      const int path = k++ % 3;
      for (MEchotrailMod<float>* line : {&fitted, &turned}) {
        std::vector<float> got(n, -1.0f);
        const auto take = [&](const float* samples, int count, int at) {
          std::memcpy(got.data() + at, samples, sizeof(float) * count);
        };
        if (path == 0) {
          line->ProcessSamples(x.data(), got.data(), n);
        } else if (path == 1) {
          got = x;
          line->ProcessSamples(got.data(), n);
        } else if (float* place = line->WritePlace(n)) {
          std::memcpy(place, x.data(), sizeof(float) * n);
          line->TakeWritten(n, take);
        } else if (!line->ProcessSamplesTaken(x.data(), n, take)) {
          line->ProcessSamples(x.data(), got.data(), n);
        }
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0) << (line == &turned) << " sample " << t + i;
      }
      t += n;
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << "delay " << step.delay);
      if (step.wait == kWriteAtZero) {
        while (power.GetWritePosition() != 0) run(1);
        zeroJumps += power.GetDelay() <= 2 && fitted.GetRingSize() < power.GetRingSize();
      }
      while (step.wait == kReadWrapped && power.GetWritePosition() >= power.GetDelay()) run(1);
      for (MEchotrailMod<float>* line : {&power, &fitted, &turned}) line->SetCount(step.delay);
      ASSERT_EQ(fitted.GetDelay(), power.GetDelay());
      if (&step == &steps[0]) turned.FitRingToDelay(std::min(block, 64));
      for (int b = 0; b < step.blocks; ++b) {
        // Blocks of 1 through 1024 samples, now and then longer than the fitted ring.
        run(b % 5 == 4 ? 3 * block + 1 : block);
        if (HasFatalFailure()) return;
      }
      shorter += fitted.GetRingSize() < power.GetRingSize();
      if (step.delay <= 16383 && step.delay > 0) {
        EXPECT_EQ(fitted.GetData(), room);
      }
    }
    EXPECT_GE(shorter, 8);
    EXPECT_EQ(zeroJumps, 3);
    EXPECT_LT(turned.GetRingSize(), power.GetRingSize());
  }
}

}  // namespace
