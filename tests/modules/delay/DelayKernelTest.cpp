// The delay's block kernel: the base loop, Tape and Modern time changes, freeze and
// silence, against worked numbers and bit for bit against the reference model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "DelayKernelReference.h"
#include "DelayTestSupport.h"
#include "modules/delay/MEchotrailLineAccess.h"

using delay_test::Delay;
using delay_test::Buffers;
using delay_test::Set;
using delay_test::Values;
using Access = MEchotrailLineAccess;
using State = MEchotrailPlugin::ProcessBlockState;

namespace {

// The routine for run-time switches.
void Render(MEchotrailPlugin& p, int freeze, int silence, int algorithm, const State& s, int tap, float** in, float** out,
         int offset, int count) {
  auto& v = p.ownVoice;
  // The block kernel takes its switches as template arguments, so each combination needs its own
  // call. The three flags pack into one index, freeze as 4, silence as 2 and algorithm as 1:
  // freeze 1, silence 0, algorithm 1 gives 5, the call ending in 1, 0, 1. Each flag must be 0 or
  // 1, since 7 and whatever falls outside 0 to 6 both land in the default.
  switch (freeze * 4 + silence * 2 + algorithm) {
    case 0: p.ProcessBlock<0, 0, 0, 0, 0, 0, 0, 0, 0, 0>(s, v, tap, in, out, offset, count); break;
    case 1: p.ProcessBlock<0, 0, 0, 0, 0, 0, 0, 0, 0, 1>(s, v, tap, in, out, offset, count); break;
    case 2: p.ProcessBlock<0, 0, 0, 0, 0, 0, 0, 0, 1, 0>(s, v, tap, in, out, offset, count); break;
    case 3: p.ProcessBlock<0, 0, 0, 0, 0, 0, 0, 0, 1, 1>(s, v, tap, in, out, offset, count); break;
    case 4: p.ProcessBlock<0, 0, 0, 0, 0, 0, 0, 1, 0, 0>(s, v, tap, in, out, offset, count); break;
    case 5: p.ProcessBlock<0, 0, 0, 0, 0, 0, 0, 1, 0, 1>(s, v, tap, in, out, offset, count); break;
    case 6: p.ProcessBlock<0, 0, 0, 0, 0, 0, 0, 1, 1, 0>(s, v, tap, in, out, offset, count); break;
    default: p.ProcessBlock<0, 0, 0, 0, 0, 0, 0, 1, 1, 1>(s, v, tap, in, out, offset, count); break;
  }
}

// Lines of a fixed length on every channel of tap 0.
void Lengths(Delay& d, int algorithm, int length) { d.voice().SetTapDelay(*d.plugin, algorithm, 0, length); }

}  // namespace

// Three ways to have no work: a count of zero, a negative count and a channel count of zero. The
// freeze runs with a non-zero step, so even one processed sample would move the gain off 0.5, and
// the 0.25 in the output shows up a stray write.
TEST(DelayKernel, NoSamplesOrNoChannelsChangeNothing) {
  Delay d(2, 48000);
  Lengths(d, 0, 10);
  d.voice().freezeGain[0] = 0.5f;
  d.voice().freezeStep[0] = 0.01f;
  Buffers in(2, 8, 1.0f), out(2, 8, 0.25f);
  const int write = d.voice().mainLines[0][0].GetWritePosition();
  Render(*d.plugin, 1, 0, 0, Values(0.5, 0.5), 0, in.get(), out.get(), 0, 0);
  Render(*d.plugin, 1, 0, 1, Values(0.5, 0.5), 0, in.get(), out.get(), 0, -3);
  // The count is a valid 8 this time, so only the missing channels can stop the block.
  d->m_MainChannels = 0;
  Render(*d.plugin, 1, 0, 0, Values(0.5, 0.5), 0, in.get(), out.get(), 0, 8);
  EXPECT_EQ(d.voice().mainLines[0][0].GetWritePosition(), write);
  EXPECT_EQ(d.voice().freezeGain[0], 0.5f);
  for (auto& channel : out.data)
    for (float x : channel) EXPECT_EQ(x, 0.25f);
  d->m_MainChannels = 2;
}

// An impulse shows level and routing at once. With a length of 10 the first echo lands on sample
// 10 and the second would land on 20, past the 16 samples rendered. The values are powers of two,
// so exact comparison holds.
TEST(DelayKernel, DefaultModeImpulsesAndPanorama) {
  Delay d(2, 48000);
  Lengths(d, 0, 10);
  Buffers in(2, 16), out(2, 16);
  in.data[1][0] = 1.0f;
  Render(*d.plugin, 0, 0, 0, Values(0.25, 0.5, -0.5), 0, in.get(), out.get(), 0, 16);
  // At a panorama of -0.5 half of the right channel's 0.25 moves to the left and half stays, which
  // gives 0.125 on both sides.
  EXPECT_EQ(out.data[0][10], 0.125f);
  EXPECT_EQ(out.data[1][10], 0.125f);

  Delay e(2, 48000);
  Lengths(e, 0, 10);
  Buffers in2(2, 16), out2(2, 16);
  in2.data[0][0] = 1.0f;
  Render(*e.plugin, 0, 0, 0, Values(0.25, 0.5, -0.5), 0, in2.get(), out2.get(), 0, 16);
  // The left channel keeps its full 0.25 under the same panorama, and nothing crosses to the
  // right.
  EXPECT_EQ(out2.data[0][10], 0.25f);
  EXPECT_EQ(out2.data[1][10], 0.0f);
  for (int i = 0; i < 16; ++i) {
    if (i != 10) {
      EXPECT_EQ(out2.data[0][i], 0.0f) << i;
    }
  }

  Delay three(3, 48000);
  Lengths(three, 0, 10);
  Buffers in3(3, 16), out3(3, 16);
  in3.data[2][0] = 1.0f;
  Render(*three.plugin, 0, 0, 0, Values(0.25, 0.5), 0, in3.get(), out3.get(), 0, 16);
  // With three channels the echo comes back at 0.125, half of what the left stereo channel gave,
  // and stays on its own channel.
  EXPECT_EQ(out3.data[2][10], 0.125f);
  for (int c = 0; c < 2; ++c)
    for (float x : out3.data[static_cast<size_t>(c)]) EXPECT_EQ(x, 0.0f);
}

// The signal passes through the main line of 3 and the shuffle line of 5 in turn, so echoes fall
// at 3, 3+5=8, 8+3=11, 11+5=16 and 16+3=19. The first has the level 0.25, and each later pass
// multiplies by the feedback of 0.5.
TEST(DelayKernel, ShuffledTapAlternatesItsLines) {
  Delay d(2, 48000);
  auto& v = d.voice();
  for (int c = 0; c < 2; ++c) {
    v.mainLines[0][c].SetCount(3);
    v.shuffleLines[0][c].SetCount(5);
  }
  // The lengths above go straight to the lines and not through SetTapDelay, so the tap's flag is
  // raised by hand.
  v.shuffleActive[0] = true;
  Buffers in(2, 20), out(2, 20);
  in.data[0][0] = 1.0f;
  Render(*d.plugin, 0, 0, 0, Values(0.25, 0.5, 0), 0, in.get(), out.get(), 0, 20);
  std::vector<float> expected(20, 0.0f);
  expected[3] = 0.25f;
  expected[8] = 0.125f;
  expected[11] = 0.0625f;
  expected[16] = 0.03125f;
  expected[19] = 0.015625f;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(out.data[0][i], expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(out.data[1][i], 0.0f) << i;
  }
}

TEST(DelayKernel, TapeGlideThenIntegerReads) {
  Delay d(1, 48000);
  auto& line = d.voice().mainLines[0][0];
  line.SetCount(100);  // ring of 128, read 0, write 100
  // A ramp in the ring: slot k holds k, so reads show where the read position is.
  for (int k = 0; k < 128; ++k) Access::Ring(line)[k] = static_cast<float>(k);
  // During 50 samples the write position runs from 100 to 150. The read position has to end 50
  // behind it, at 100, so it covers 100 slots in 50 samples, which is the step of 2.
  line.SetCount(50);
  EXPECT_EQ(line.GetRemaining(), 50);
  EXPECT_DOUBLE_EQ(line.GetGlideStep(), 2.0);
  Buffers in(1, 60, 0.5f), out(1, 60);
  Render(*d.plugin, 0, 0, 0, Values(1.0, 1.0), 0, in.get(), out.get(), 0, 50);
  // Pitched up by 2: slots 0, 2, 4, ... (slots 100 and on were overwritten by the writes).
  for (int i = 0; i < 50; ++i) EXPECT_EQ(out.data[0][i], static_cast<float>(2 * i)) << i;
  EXPECT_EQ(line.GetRemaining(), 0);
  // The write position has wrapped to 150 - 128 = 22 and the read position is at 100. The mask
  // turns the difference of -78 into 50, which works because the ring size is a power of two.
  EXPECT_EQ((line.GetWritePosition() - line.GetReadPosition()) & 127, 50);
  // Integer reads at delay 50: what was written 50 samples earlier.
  const float first = Access::Ring(line)[line.GetReadPosition()];
  // The offset of 50 moves only the place in the buffers. The line goes on from its own positions,
  // and the expected value was taken beforehand because rendering also writes to the ring.
  Render(*d.plugin, 0, 0, 0, Values(1.0, 1.0), 0, in.get(), out.get(), 50, 1);
  EXPECT_EQ(out.data[0][50], first);
}

// A change from a very short length does not glide. The line jumps at once and its ring is filled
// with the newest sample, here 0.75, so the reads after the jump start from that level and not
// from old or empty slots.
TEST(DelayKernel, TapeJumpFromShortLength) {
  Delay d(1, 48000);
  auto& line = d.voice().mainLines[0][0];
  line.SetCount(2);
  Buffers in(1, 4, 0.0f), out(1, 4);
  // Placed on the last of the four samples, this is the newest value in the ring, and the earlier
  // inputs are zero, so feedback adds nothing to it.
  in.data[0][3] = 0.75f;
  Render(*d.plugin, 0, 0, 0, Values(1.0, 1.0), 0, in.get(), out.get(), 0, 4);
  line.SetCount(6);
  EXPECT_EQ(line.GetRemaining(), 0);
  // The pointer is fetched after the length change, because one taken before it would be stale if
  // the ring had been replaced.
  const float* ring = Access::Ring(line);
  for (int i = 0; i < line.GetRingSize(); ++i) EXPECT_EQ(ring[i], 0.75f) << i;
}

TEST(DelayKernel, GlideEndingAtRingSizeWrapsToZero) {
  Delay d(1, 48000);
  auto& line = d.voice().mainLines[0][0];
  line.SetCount(10);  // ring of 16
  for (int i = 0; i < 16; ++i) Access::Ring(line)[i] = static_cast<float>(i);
  // A glide of one sample whose end rounds up to 16.
  Access::Remaining(line) = 1;
  // One step takes the read position from 14.5 to 15.9, which rounds to 16. That is one past the
  // last slot, so the end of the glide has to wrap to 0 before the integer reads begin.
  Access::FractionalRead(line) = 14.5;
  Access::GlideStep(line) = 1.4;
  // Writes go to slots 3, 4 and 5, away from the slots 14, 15, 0 and 1 that the reads use.
  Access::Write(line) = 3;
  Buffers in(1, 3), out(1, 3);
  Render(*d.plugin, 0, 0, 0, Values(1.0, 0.0), 0, in.get(), out.get(), 0, 3);
  // Halfway between slots 14 and 15, so the glide interpolates linearly.
  EXPECT_EQ(out.data[0][0], 14.5f);
  EXPECT_EQ(out.data[0][1], 0.0f);  // index 0 (held 0, rewritten by no write yet)
  EXPECT_EQ(out.data[0][2], 1.0f);
}

// Runs once with nothing waiting and once with a further length queued behind the running fade. A
// queued length must not disturb the first fade, so the same eight samples are expected in both
// runs.
TEST(DelayKernel, ModernCrossFadeIsLinearAndQueuesOneRequest) {
  for (bool pending : {false, true}) {
    Delay d(1, 48000);
    auto& v = d.voice();
    auto& line = v.mainLines[0][0];
    line.m_CrossfadeLength = 8;
    v.SetTapDelay(*d.plugin, MEchotrailPlugin::kModern, 0, 20);  // ring of 32, read 0, write 20
    for (int k = 0; k < 32; ++k) Access::Ring(line)[k] = static_cast<float>(k);
    v.SetTapDelay(*d.plugin, MEchotrailPlugin::kModern, 0, 30);
    if (pending) {
      v.SetTapDelay(*d.plugin, MEchotrailPlugin::kModern, 0, 50);
      v.SetTapDelay(*d.plugin, MEchotrailPlugin::kModern, 0, 40);  // the later request wins
    }
    // With 40 already waiting, this repeat of 30 must not cancel it, as the final delay of 40
    // confirms.
    v.SetTapDelay(*d.plugin, MEchotrailPlugin::kModern, 0, 30);  // the running target: adds nothing
    const int capacity = Access::Capacity(line);
    Buffers in(1, 24), out(1, 24);
    Render(*d.plugin, 0, 0, 1, Values(1.0, 0.0), 0, in.get(), out.get(), 0, 8);
    // The new read starts at (20 - 30) & 31 = 22 and stays two slots ahead of the writes, so it
    // still sees the ramp. At k = 4 the old value is 4, the new one 26 and the weight 0.5, which
    // gives 15. The last sample still holds an eighth of the old read.
    for (int k = 0; k < 8; ++k) {
      // Old read at slot k (delay 20), new at slot 22 + k (delay 30), old weight (8 - k) / 8.
      const float oldX = static_cast<float>(k), newX = static_cast<float>(22 + k);
      const float w = static_cast<float>((8 - k) * (1.0 / 8));
      EXPECT_EQ(out.data[0][k], (oldX - newX) * w + newX) << k;
    }
    // The queued fade starts as soon as the first one ends: the target is already 40 and its full
    // 8 samples are still to run.
    EXPECT_EQ(line.GetDelay(), pending ? 40 : 30);
    EXPECT_EQ(line.GetRemaining(), pending ? 8 : 0);
    // The pending ring was reserved with the request: the kernel did not reallocate.
    EXPECT_EQ(Access::Capacity(line), capacity);
    Render(*d.plugin, 0, 0, 1, Values(1.0, 0.0), 0, in.get(), out.get(), 8, 16);
    EXPECT_EQ(line.GetRemaining(), 0);
    EXPECT_EQ(line.GetDelay(), pending ? 40 : 30);
    // The mask comes from the current ring size, since a delay of 40 does not fit the first ring
    // of 32.
    EXPECT_EQ((line.GetWritePosition() - line.GetReadPosition()) & (line.GetRingSize() - 1), pending ? 40 : 30);
  }
}

// At a freeze gain of 1 the lines must write back what they read, bit for bit. Lengths of 7 and 5
// make the sum repeat every 35 samples; any use of the 0.9 feedback would make the second period
// quieter and break the equality.
TEST(DelayKernel, FreezeHoldsEveryLineAndFadesOut) {
  Delay d(2, 44100);
  auto& v = d.voice();
  for (int c = 0; c < 2; ++c) {
    v.mainLines[0][c].SetCount(7);
    v.shuffleLines[0][c].SetCount(5);
  }
  v.shuffleActive[0] = true;
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-1, 1);
  for (int c = 0; c < 2; ++c)
    for (auto* line : {&v.mainLines[0][c], &v.shuffleLines[0][c]})
      for (int i = 0; i < line->GetRingSize(); ++i) Access::Ring(*line)[i] = noise(random);
  v.freezeGain[0] = 1.0f;
  v.freezeStep[0] = 100.0f / 44100.0f;
  Buffers in(2, 70), out(2, 70);
  Render(*d.plugin, 1, 0, 0, Values(0.5, 0.9, 0), 0, in.get(), out.get(), 0, 70);
  // Left output = (main + shuffle) × 2 gain; each line repeats with its own period.
  for (int i = 35; i < 70; ++i) EXPECT_EQ(out.data[0][i], out.data[0][i - 35]) << i;
  // Silence would also repeat, so this makes sure the comparison above had a signal.
  EXPECT_NE(out.data[0][0], 0.0f);

  v.freezeStep[0] = -100.0f / 44100.0f;
  Buffers long_in(2, 500), long_out(2, 500);
  // A step of 100 / 44100 takes the gain from 1 to 0 in 441 samples. After 440 a small rest is
  // left, the next sample must land on exactly 0, and the following 59 must not carry it below.
  Render(*d.plugin, 1, 0, 0, Values(0.5, 0.9, 0), 0, long_in.get(), long_out.get(), 0, 440);
  EXPECT_GT(v.freezeGain[0], 0.0f);
  Render(*d.plugin, 1, 0, 0, Values(0.5, 0.9, 0), 0, long_in.get(), long_out.get(), 440, 1);
  EXPECT_EQ(v.freezeGain[0], 0.0f);
  Render(*d.plugin, 1, 0, 0, Values(0.5, 0.9, 0), 0, long_in.get(), long_out.get(), 441, 59);
  EXPECT_EQ(v.freezeGain[0], 0.0f);

  // With Silence the lines get zeros and the amount stays.
  v.freezeGain[0] = 0.5f;
  // The step is still negative here, so a gain that stays at 0.5 shows that silence suspends the
  // freeze fade. A hundred samples take the writes right round these small rings.
  Render(*d.plugin, 1, 1, 0, Values(0.5, 0.9, 0), 0, long_in.get(), long_out.get(), 0, 100);
  EXPECT_EQ(v.freezeGain[0], 0.5f);
  for (int c = 0; c < 2; ++c)
    for (auto* line : {&v.mainLines[0][c], &v.shuffleLines[0][c]})
      for (int i = 0; i < line->GetRingSize(); ++i) EXPECT_EQ(Access::Ring(*line)[i], 0.0f);
}

// The input is NaN, which would spread into the rings and the output if it were read even once.
// The lines meanwhile have one fade running and one waiting, and both must complete although only
// zeros are written.
TEST(DelayKernel, SilenceNeverReadsTheInputAndFinishesCrossFades) {
  Delay d(2, 48000);
  auto& v = d.voice();
  for (int c = 0; c < 2; ++c) {
    v.mainLines[0][c].m_CrossfadeLength = 4;
    v.mainLines[0][c].SetCountB(6);
    // The fill comes after the first length, which creates the ring, and before the change that
    // starts the fade. Starting at 1 keeps each slot non-zero, so a slot that was not cleared
    // shows.
    for (int i = 0; i < v.mainLines[0][c].GetRingSize(); ++i) Access::Ring(v.mainLines[0][c])[i] = 1.0f + i;
    v.mainLines[0][c].SetCountB(3);
    v.mainLines[0][c].SetCountB(5);  // pending
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Buffers in(2, 32, nan), out(2, 32);
  // 32 samples cover the two fades of 4 and leave enough writes to clear the ring.
  Render(*d.plugin, 0, 1, 1, Values(0.5, 0.5, 0), 0, in.get(), out.get(), 0, 32);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(v.mainLines[0][c].GetDelay(), 5);
    EXPECT_EQ(v.mainLines[0][c].GetRemaining(), 0);
    for (int i = 0; i < v.mainLines[0][c].GetRingSize(); ++i) EXPECT_EQ(Access::Ring(v.mainLines[0][c])[i], 0.0f);
  }
  EXPECT_NE(out.data[0][0], 0.0f);  // the reads are still heard
  for (int i = 0; i < 32; ++i) EXPECT_FALSE(std::isnan(out.data[0][i])) << i;
}

#ifndef NDEBUG
// No length has been set, so the line has no ring. The check ends the process only in builds
// without NDEBUG, hence the guard around the test, and the empty pattern accepts whatever message
// is printed.
TEST(DelayKernelDeathTest, LineWithoutRingIsRefused) {
  Delay d(1, 48000);
  Buffers in(1, 4), out(1, 4);
  EXPECT_DEATH(Render(*d.plugin, 0, 0, 0, Values(1, 1), 0, in.get(), out.get(), 0, 4), "");
}
#endif

// ---- Bit for bit against the reference model ----------------------------------------------

struct Fixture {
  // The test below fills this struct by position, so a change of field order must be made there
  // too.
  int channels;
  bool shuffled;
  int transition;  // 0 none, 1 glide, 2 cross-fade with a pending length
  bool sameBuffers;
};

// Kernel and model start from the same state and get the same input; afterwards the output, the
// lines and the freeze gain are compared. Mismatches here come from a difference in arithmetic or
// order, because there is no tolerance.
TEST(DelayKernel, MatchesTheReferenceModel) {
  std::vector<Fixture> fixtures;
  for (int channels : {1, 2, 3})
    for (bool shuffled : {false, true})
      for (int transition : {0, 1, 2})
        for (bool same : {false, true}) fixtures.push_back({channels, shuffled, transition, same});
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-1, 1);
  int compared = 0;
  for (const auto& f : fixtures) {
    for (int freeze = 0; freeze < 2; ++freeze) {
      for (int silence = 0; silence < 2; ++silence) {
        // A glide belongs to algorithm 0 and a cross-fade to algorithm 1, so those fixtures fix
        // the choice. Without a transition it alternates: 0 when freeze and silence are equal, 1
        // when they differ.
        const int algorithm = f.transition == 2 ? 1 : (f.transition == 1 ? 0 : (freeze + silence) % 2);
        Delay d(f.channels, 48000);
        auto& v = d.voice();
        Set(d->tapParameters[0].shuffleParameter, f.shuffled ? 0.3 : 0.0);
        // Two fades of 24 end at samples 24 and 48, so the split after 40 samples falls inside the
        // second one.
        for (auto* lines : {&v.mainLines[0], &v.shuffleLines[0]})
          for (int c = 0; c < f.channels; ++c) (*lines)[c].m_CrossfadeLength = 24;
        v.SetTapDelay(*d.plugin, algorithm, 0, 40);
        if (!f.shuffled) {
          for (int c = 0; c < f.channels; ++c) v.shuffleLines[0][c].SetCount(9);  // not read
        }
        // The noise goes in once the rings exist and before the length changes, so the transitions
        // run over real content.
        for (int c = 0; c < f.channels; ++c)
          for (auto* line : {&v.mainLines[0][c], &v.shuffleLines[0][c]})
            for (int i = 0; i < line->GetRingSize(); ++i) Access::Ring(*line)[i] = noise(random);
        if (f.transition == 1) v.SetTapDelay(*d.plugin, 0, 0, 27);
        if (f.transition == 2) {
          v.SetTapDelay(*d.plugin, 1, 0, 29);
          // The fade to 29 is already running, so 35 has to wait for it.
          v.SetTapDelay(*d.plugin, 1, 0, 35);
        }
        v.freezeGain[0] = freeze ? 0.6f : 0.0f;
        // From 0.6 the freeze gain reaches zero on sample 39 (0.6 × 64 = 38.4), just inside the
        // first call of 40, so the second call covers the state after the fade. With silence the
        // gain stays put.
        v.freezeStep[0] = -1.0f / 64;
        const State s = Values(0.6, 0.7, f.channels == 2 ? -0.3 : 0.0);
        // The model has to be built after the last piece of setup and before the kernel runs,
        // since rendering moves the state it starts from.
        auto model = delay_reference::Tap::From(v, 0);
        // The five samples before the offset belong to neither call. They are compared as well, so
        // a write in front of the block is caught.
        const int n = 90, offset = 5;
        Buffers in(f.channels, n + offset), out(f.channels, n + offset), inModel(f.channels, n + offset),
            outModel(f.channels, n + offset);
        for (int c = 0; c < f.channels; ++c)
          for (int i = 0; i < n + offset; ++i) {
            in.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = noise(random);
            // Noise in the output shows whether old content is overwritten or kept. With shared
            // buffers it is also the input.
            out.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = noise(random);
          }
        inModel.data = in.data;
        outModel.data = out.data;
        // Assigning the vectors may move their storage, so the channel pointers are taken again.
        for (int c = 0; c < f.channels; ++c) {
          inModel.pointers[static_cast<size_t>(c)] = inModel.data[static_cast<size_t>(c)].data();
          outModel.pointers[static_cast<size_t>(c)] = outModel.data[static_cast<size_t>(c)].data();
        }
        float** kernelIn = f.sameBuffers ? out.get() : in.get();
        float** modelIn = f.sameBuffers ? outModel.get() : inModel.get();
        // Two calls, so state carried between calls counts too.
        Render(*d.plugin, freeze, silence, algorithm, s, 0, kernelIn, out.get(), offset, 40);
        Render(*d.plugin, freeze, silence, algorithm, s, 0, kernelIn, out.get(), offset + 40, n - 40);
        model.Process(s, freeze, silence, algorithm, f.channels, modelIn, outModel.get(), offset, 40);
        model.Process(s, freeze, silence, algorithm, f.channels, modelIn, outModel.get(), offset + 40, n - 40);
        const std::string where = std::to_string(f.channels) + " ch, shuffle " + std::to_string(f.shuffled) +
                                  ", transition " + std::to_string(f.transition) + ", same " +
                                  std::to_string(f.sameBuffers) + ", F" + std::to_string(freeze) + " S" +
                                  std::to_string(silence);
        for (int c = 0; c < f.channels; ++c) {
          // A byte comparison is stricter than comparing floats: it tells 0.0 from -0.0.
          EXPECT_EQ(0, std::memcmp(out.data[static_cast<size_t>(c)].data(), outModel.data[static_cast<size_t>(c)].data(),
                                   sizeof(float) * static_cast<size_t>(n + offset)))
              << where << " channel " << c;
          // Equal output is not enough, because a wrong position or slot might be heard only in a
          // later block.
          EXPECT_TRUE(model.lines[static_cast<size_t>(c)].Matches(v.mainLines[0][c])) << where;
          // Without shuffle these lines take no part in the tap, so their state is not compared.
          if (f.shuffled) {
            EXPECT_TRUE(model.shuffles[static_cast<size_t>(c)].Matches(v.shuffleLines[0][c])) << where;
          }
        }
        EXPECT_EQ(model.freezeAmount, v.freezeGain[0]) << where;
        ++compared;
      }
    }
  }
  // 3 channel counts × 2 shuffle states × 3 transitions × 2 buffer layouts make 36 fixtures, times
  // 4 for freeze and silence. A loop that loses a case fails here instead of passing quietly.
  EXPECT_EQ(compared, 144);
}

// Input and output may be the same memory, so the kernel must take what it needs from a sample
// before overwriting it. The first result uses separate buffers, the second shared ones.
TEST(DelayKernel, SameBuffersMatchSeparateOnes) {
  for (int channels : {1, 2, 3}) {
    std::vector<std::vector<float>> results;
    for (bool same : {false, true}) {
      Delay d(channels, 48000);
      Lengths(d, 0, 6);
      Buffers in(channels, 64), out(channels, 64);
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 64; ++i) in.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = std::sin(0.1f * i + c);
      // Both runs start with the input in the output buffer, which leaves the input pointer as the
      // only difference between them.
      out.data = in.data;
      for (int c = 0; c < channels; ++c) out.pointers[static_cast<size_t>(c)] = out.data[static_cast<size_t>(c)].data();
      Render(*d.plugin, 0, 0, 0, Values(0.5, 0.5, 0.2), 0, same ? out.get() : in.get(), out.get(), 0, 64);
      // Only the last channel is kept for the comparison.
      results.push_back(out.data[static_cast<size_t>(channels - 1)]);
    }
    EXPECT_EQ(results[0], results[1]) << channels;
  }
}
