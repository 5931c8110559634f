// The full delay kernel: offset predelays, per-sample ramps, the table of all 1,536 routines,
// and every routine bit for bit against the reference model.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DelayKernelReference.h"
#include "DelayTestSupport.h"
#include "modules/delay/MEchotrailLineAccess.h"
#include "modules/delay/MEchotrailRoutineTable.h"

using delay_reference::Switches;
using delay_test::Buffers;
using delay_test::Delay;
using delay_test::Set;
using delay_test::Values;
using Access = MEchotrailLineAccess;
using State = MEchotrailPlugin::ProcessBlockState;
using BlockSwitches = MEchotrailPlugin::ProcessBlockSwitches;

namespace {

// Copies field by field because the reference model and the module each have their own switch
// type. A switch added to one must be added here, in FromIndex below and in Recorder, or the two
// sides of a comparison would run with different settings.
BlockSwitches ToBlock(const Switches& w) {
  BlockSwitches b;
  b.ramp = w.ramp;
  b.mode = w.mode;
  b.leftOffset = w.leftOffset;
  b.rightOffset = w.rightOffset;
  b.highPass = w.highPass;
  b.lowPass = w.lowPass;
  b.saturation = w.saturation;
  b.freeze = w.freeze;
  b.silence = w.silence;
  b.algorithm = w.algorithm;
  return b;
}

// Decodes through the module's own BlockSwitches::FromIndex, so a routine number means the same
// combination for the kernel and for the model. The table test checks that decoding separately, by
// turning the switches back into an index.
Switches FromIndex(int index) {
  const BlockSwitches b = BlockSwitches::FromIndex(index);
  Switches w;
  w.ramp = b.ramp;
  w.mode = b.mode;
  w.leftOffset = b.leftOffset;
  w.rightOffset = b.rightOffset;
  w.highPass = b.highPass;
  w.lowPass = b.lowPass;
  w.saturation = b.saturation;
  w.freeze = b.freeze;
  w.silence = b.silence;
  w.algorithm = b.algorithm;
  return w;
}

// Tap 0 of the own voice through the module's table.
void Render(Delay& d, const Switches& w, const State& s, float** in, float** out, int offset, int count) {
  // A refused routine fails the test here. The ASSERT macros return from the enclosing function,
  // which is why this helper has to stay void.
  ASSERT_TRUE(d->RunBlock(ToBlock(w), s, d.voice(), 0, in, out, offset, count));
}

// Mode 1 with the other switches at their defaults. In this mode the input enters the line at full
// level whatever the feedback is, so a test with feedback 0 still hears one clean echo.
Switches Classic() {
  Switches w;
  w.mode = 1;
  return w;
}

// Stricter than comparing floats: 0.0 and -0.0 differ here, while two NaNs with the same bits
// agree. The size test comes first so that memcmp cannot run past the shorter buffer.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// Compares the whole object's bytes, so padding would count too if the struct ever gained some.
bool SameMemory(const MFilterState& a, const MFilterState& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The ring's samples; what a grown ring has still to clear reads as the zeros it stands for.
std::vector<float> Ring(MEchotrailMod<float>& line) {
  // Has to come before the copy, which reads the raw ring and would otherwise pick up old samples.
  // It works on the line itself, so taking a ring's samples is not a read-only step.
  line.FinishClears();
  return std::vector<float>(Access::Ring(line), Access::Ring(line) + line.GetRingSize());
}

// Sets the tap's offsets (seconds) and lets the voice size its predelays.
void Offsets(Delay& d, double left, double right) {
  // The lengths follow the plugin's sample rate: at 48000 Hz, 0.002 s becomes 96 samples.
  Set(d->tapParameters[0].leftOffsetParameter, left);
  Set(d->tapParameters[0].rightOffsetParameter, right);
  d.voice().UpdateDelays(*d.plugin);
}

// Predelay switches as the block roads pick them: from the lines, not the parameters.
void PickOffsets(Delay& d, Switches& w) {
  w.leftOffset = d.voice().HasPredelay(0, 0);
  w.rightOffset = d.voice().HasPredelay(0, 1);
}

// A voice with every kind of state in flight for one routine: noisy rings, a glide (Tape) or
// a cross-fade with a pending length (Modern) on the lines, gliding predelays, filter
// memories away from rest and a moving freeze amount.
void Prepare(Delay& d, const Switches& w, int channels, bool shuffled, std::mt19937& random) {
  // The draws come in a fixed order, so two voices prepared from equal seeds start out identical.
  // Only the two predelay switches change how many numbers are drawn; routines that are compared
  // with each other may therefore differ in ramp or freeze, but not in their offsets.
  std::uniform_real_distribution<float> noise(-1, 1);
  auto& v = d.voice();
  Set(d->tapParameters[0].shuffleParameter, shuffled ? 0.3 : 0.0);
  v.Setup(*d.plugin);
  // Set before the lengths change, so that the fades started below last 24 samples. In a run of 40
  // + 50 samples the first fade covers samples 0 to 23 and the pending one 24 to 47, so the second
  // fade is still under way when the first call ends.
  for (auto* lines : {&v.mainLines[0], &v.shuffleLines[0]})
    for (int c = 0; c < channels; ++c) (*lines)[c].m_CrossfadeLength = 24;
  // The first length is taken at once and gives the line a ring to fill. It is the later change of
  // length that starts a glide or a fade, so this call has to come first.
  v.SetTapDelay(*d.plugin, w.algorithm, 0, 40);
  // Without shuffle these lines still get a length and noise. A routine that read them by mistake
  // would mix that noise into its output and miss the reference.
  if (!shuffled)
    for (int c = 0; c < channels; ++c) v.shuffleLines[0][c].SetCount(9);  // not read
  // Writes straight into the ring, so it must follow the call that sizes the line. It fills the
  // whole ring and not just the current delay, because a glide or a second read head also reaches
  // samples outside that length.
  auto fill = [&](MEchotrailMod<float>& line) {
    for (int i = 0; i < line.GetRingSize(); ++i) Access::Ring(line)[i] = noise(random);
  };
  for (int c = 0; c < channels; ++c) {
    fill(v.mainLines[0][c]);
    fill(v.shuffleLines[0][c]);
  }
  if (w.algorithm == 0) v.SetTapDelay(*d.plugin, 0, 0, 27);
  else {
    // The change from 40 to 29 starts a cross-fade. The 35 arrives while that fade is running, so
    // it waits as the pending length.
    v.SetTapDelay(*d.plugin, 1, 0, 29);
    v.SetTapDelay(*d.plugin, 1, 0, 35);
  }
  // Predelays switched in glide to a new length within the block (right) or beyond it (left).
  if (w.leftOffset) {
    // The first length sizes the ring and the second starts the glide, with the noise written in
    // between. At half a sample per sample, going from 30 to 120 takes 90 / 0.5 = 180 samples,
    // twice the 90 that a two-call run renders.
    v.offsetLines[0][0].SetCount(30);
    fill(v.offsetLines[0][0]);
    v.offsetLines[0][0].SetCount(120);
  }
  if (w.rightOffset) {
    v.offsetLines[0][1].SetCount(12);
    fill(v.offsetLines[0][1]);
    v.offsetLines[0][1].SetCount(7);
  }
  v.UpdateBandPass(*d.plugin, 300, 2500, 0.9);
  // The memories get values whether or not the routine filters, so one that touches them without
  // its filter switch is caught. The two random draws sit in a braced list, which C++ evaluates
  // from left to right; as arguments of an ordinary call their order would be open.
  for (auto* list : {&v.mainHighPassStates[0], &v.mainLowPassStates[0], &v.shuffleHighPassStates[0],
                     &v.shuffleLowPassStates[0]})
    for (int c = 0; c < channels; ++c) (*list)[c] = MFilterState{noise(random) * 0.5, noise(random) * 0.5, 0.1, 0.2};
  // At 1/64 per sample, 0.6 lasts 38.4 steps, so the amount runs out just before the end of a
  // 40-sample call. The step is set without Freeze as well, where the amount has to stay at 0.
  v.freezeGain[0] = w.freeze ? 0.6f : 0.0f;
  v.freezeStep[0] = -1.0f / 64;
}

// Start values and steps that cross the pan law's sign change within the block.
State Moving(int channels, bool steps) {
  // With two channels the panorama starts at -0.3 and climbs by 0.013, so sample 24 is the first
  // at or above zero (-0.3 + 0.312 = 0.012). Tests that pass the same State to two calls start
  // again from -0.3 in the second.
  State s = Values(0.6, 0.9, channels == 2 ? -0.3 : 0.0);
  // Saturation keeps its step even when steps is false. The ramp switch covers the panorama, gain
  // and feedback steps, and a routine without it must still agree with its ramped twin while the
  // saturation moves.
  s.saturation = 0.3;
  s.saturationStep = 0.007;
  if (steps) {
    s.panoramaStep = 0.013;
    s.gainSquaredStep = -0.002;
    s.feedbackSquaredStep = 0.001;
  }
  return s;
}

// Noisy input and output blocks; every seventh input sample loud enough for the filter clamps.
void Noise(Buffers& in, Buffers& out, std::mt19937& random) {
  // The output starts as noise rather than zeros, so samples written outside the requested range
  // show up in a comparison. With offset 5, samples 0 to 4 must come through unchanged.
  std::uniform_real_distribution<float> noise(-1, 1);
  for (size_t c = 0; c < in.data.size(); ++c)
    for (size_t i = 0; i < in.data[c].size(); ++i) {
      in.data[c][i] = noise(random) * (i % 7 == 0 ? 40.0f : 1.0f);
      out.data[c][i] = noise(random);
    }
}

// A plain copy takes over the pointer values as well, and those still lead into b's samples.
// Without the loop, rendering into the copy would overwrite the original.
Buffers Copy(const Buffers& b) {
  Buffers c = b;
  for (size_t k = 0; k < c.data.size(); ++k) c.pointers[k] = c.data[k].data();
  return c;
}

// Everything a routine leaves behind in tap 0 of a voice, for routines that must agree.
struct Trace {
  std::vector<std::vector<float>> outputs, rings;
  std::vector<MFilterState> memories;
  std::vector<int> indices;
  float freezeAmount = 0;

  // Build this after the last Render: Ring finishes the pending clears and so changes the voice.
  // The outputs are copied whole, including the samples before the rendered range.
  Trace(Buffers& out, MEchotrailPlugin::MVoice& v, int channels) {
    outputs = out.data;
    for (int c = 0; c < channels; ++c)
      for (auto* line : {&v.mainLines[0][c], &v.shuffleLines[0][c]}) {
        rings.push_back(Ring(*line));
        indices.push_back(line->GetReadPosition());
        indices.push_back(line->GetWritePosition());
        indices.push_back(line->GetRemaining());
      }
    // An unused predelay has no ring and is left out. Two voices with different predelays in use
    // then differ in their number of rings and compare as unequal.
    for (int side = 0; side < 2; ++side)
      if (v.offsetLines[0][side].GetRingSize() > 0) rings.push_back(Ring(v.offsetLines[0][side]));
    for (auto* list : {&v.mainHighPassStates[0], &v.mainLowPassStates[0], &v.shuffleHighPassStates[0],
                       &v.shuffleLowPassStates[0]})
      for (int c = 0; c < channels; ++c) memories.push_back((*list)[c]);
    freezeAmount = v.freezeGain[0];
  }
  // The counts are compared before the loops, which index both traces by this one's sizes. Samples
  // and filter memories must agree bit for bit.
  bool operator==(const Trace& o) const {
    if (outputs.size() != o.outputs.size() || rings.size() != o.rings.size() || indices != o.indices ||
        memories.size() != o.memories.size() || freezeAmount != o.freezeAmount)
      return false;
    for (size_t k = 0; k < outputs.size(); ++k)
      if (!SameBits(outputs[k], o.outputs[k])) return false;
    for (size_t k = 0; k < rings.size(); ++k)
      if (!SameBits(rings[k], o.rings[k])) return false;
    for (size_t k = 0; k < memories.size(); ++k)
      if (!SameMemory(memories[k], o.memories[k])) return false;
    return true;
  }
};

// One routine on a prepared voice, two calls (offset 5, 40 + 50 samples).
Trace RunPrepared(Delay& d, const Switches& w, const State& s, int channels, bool shuffled, bool same, unsigned seed) {
  // One generator serves the voice first and then the buffers, so a seed fixes the whole starting
  // state. With same set, the output buffer is also the input, and its noise is what gets
  // processed in place.
  std::mt19937 random(seed);
  Prepare(d, w, channels, shuffled, random);
  Buffers in(channels, 95), out(channels, 95);
  Noise(in, out, random);
  float** input = same ? out.get() : in.get();
  Render(d, w, s, input, out.get(), 5, 40);
  Render(d, w, s, input, out.get(), 45, 50);
  return Trace(out, d.voice(), channels);
}

}  // namespace

// ---- The table --------------------------------------------------------------------------

namespace {

// A kernel that records the switches of the instance that ran.
struct Recorder {
  // Shared by the whole program, so a test has to clear it before counting calls. Run stores its
  // template arguments in declaration order, which the expected array in the test below follows
  // from ramp to algorithm.
  static inline std::vector<std::array<int, 10>> calls;
  template <int R, int M, int O, int P, int H, int L, int S, int F, int Q, int A>
  static void Run(MEchotrailPlugin&, State, MEchotrailPlugin::MVoice&, int, float**, float**, int, int) {
    calls.push_back({R, M, O, P, H, L, S, F, Q, A});
  }
};

}  // namespace

// Checks the table without running any audio: each index must survive decoding and encoding, Find
// and At must give the same entry, and the entry must be the instance with those ten switch
// values.
TEST(DelayKernelTable, EveryEntryRunsTheInstanceItsIndexDecodes) {
  using Table = MEchotrailRoutineTableT<Recorder>;
  Delay d(2, 48000);
  Recorder::calls.clear();
  for (int index = 0; index < BlockSwitches::kCount; ++index) {
    const BlockSwitches b = BlockSwitches::FromIndex(index);
    ASSERT_EQ(b.Index(), index);
    const auto routine = Table::Find(b);
    ASSERT_NE(routine, nullptr) << index;
    EXPECT_EQ(routine, Table::At(index));
    // Null buffers and a count of 0 are fine here because Recorder::Run ignores its arguments.
    routine(*d.plugin, State{}, d.voice(), 0, nullptr, nullptr, 0, 0);
    ASSERT_EQ(Recorder::calls.size(), static_cast<size_t>(index + 1));
    const std::array<int, 10> expected = {b.ramp,     b.mode,       b.leftOffset, b.rightOffset, b.highPass,
                                          b.lowPass,  b.saturation, b.freeze,     b.silence,     b.algorithm};
    EXPECT_EQ(Recorder::calls.back(), expected) << index;
  }
  // Ramp slowest, Algorithm fastest.
  EXPECT_EQ((std::array<int, 10>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), Recorder::calls[1]);
  // Eight two-valued switches rank below the mode, so one step of mode is worth 2^8 = 256 indices.
  EXPECT_EQ((std::array<int, 10>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), Recorder::calls[256]);
  // Three modes of 256 make one step of ramp worth 768, and its two values give 1536 in total.
  EXPECT_EQ((std::array<int, 10>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Recorder::calls[768]);
  // Every combination appears once.
  const std::set<std::array<int, 10>> distinct(Recorder::calls.begin(), Recorder::calls.end());
  EXPECT_EQ(distinct.size(), 1536u);

  // Out of range: no entry, nothing called.
  Recorder::calls.clear();
  // These must be refused by range, not by arithmetic: mode 3 would otherwise work out to 3 * 256
  // = 768, a valid index that belongs to ramp 1 with mode 0.
  for (int mode : {-1, 3, 7}) {
    BlockSwitches b;
    b.mode = mode;
    EXPECT_EQ(b.Index(), -1);
    EXPECT_EQ(Table::Find(b), nullptr);
  }
  // The two-valued switches need the same check. Freeze has weight 4, so a value of 2 would give
  // 8, the index of the routine with saturation alone.
  BlockSwitches twice;
  twice.freeze = 2;
  EXPECT_EQ(Table::Find(twice), nullptr);
  EXPECT_EQ(Table::At(-1), nullptr);
  EXPECT_EQ(Table::At(1536), nullptr);
  EXPECT_TRUE(Recorder::calls.empty());
}

TEST(DelayKernelTable, TheModuleTableHoldsDistinctRoutinesAndRefusesBadModes) {
  std::set<MEchotrailPlugin::BlockRoutine> routines;
  for (int index = 0; index < BlockSwitches::kCount; ++index) {
    const auto r = MEchotrailPlugin::FindBlockRoutine(BlockSwitches::FromIndex(index));
    ASSERT_NE(r, nullptr);
    routines.insert(r);
  }
  // Counts distinct function addresses, so a linker set to fold identical functions could lower it
  // even with a correct table.
  EXPECT_EQ(routines.size(), 1536u);

  Delay d(2, 48000);
  d.voice().SetTapDelay(*d.plugin, 0, 0, 4);
  Buffers in(2, 8, 1.0f), out(2, 8, 0.5f);
  // The write position shows whether a routine ran at all; a refused call must leave it and the
  // output as they were.
  const int write = d.voice().mainLines[0][0].GetWritePosition();
  BlockSwitches b;
  b.mode = 3;
  EXPECT_FALSE(d->RunBlock(b, Values(0.5, 0.5), d.voice(), 0, in.get(), out.get(), 0, 8));
  EXPECT_EQ(d.voice().mainLines[0][0].GetWritePosition(), write);
  for (auto& channel : out.data)
    for (float x : channel) EXPECT_EQ(x, 0.5f);
  // The same call with a valid mode does run, which ties the standstill above to the mode. Five
  // samples are an odd step in a ring whose size is a power of two, so the write position cannot
  // land back where it began, as eight samples could in a ring of eight.
  b.mode = 0;
  EXPECT_TRUE(d->RunBlock(b, Values(0.5, 0.5), d.voice(), 0, in.get(), out.get(), 0, 5));
  EXPECT_NE(d.voice().mainLines[0][0].GetWritePosition(), write);
}

// ---- Offset predelays -------------------------------------------------------------------

TEST(DelayKernelPredelay, RightOffsetDelaysTheRightEchoTrain) {
  Delay d(2, 48000);
  auto& v = d.voice();
  Offsets(d, 0, 0.002);
  EXPECT_EQ(v.offsetLines[0][1].GetDelay(), 96);
  Switches w;  // "Default"
  PickOffsets(d, w);
  EXPECT_EQ(w.leftOffset, 0);
  EXPECT_EQ(w.rightOffset, 1);
  v.SetTapDelay(*d.plugin, 0, 0, 100);
  const int n = 640;
  Buffers in(2, n), out(2, n);
  in.data[0][3] = in.data[1][3] = 1.0f;
  // Rendering in blocks of 64 makes the 96-sample predelay and the 100-sample line carry their
  // state from one call to the next.
  for (int i = 0; i < n; i += 64) Render(d, w, Values(0.5, 0.5, 0), in.get(), out.get(), i, 64);
  // Left echoes at 3 + 100 k with 0.5^k; each right echo the same, 96 samples later.
  int echoes = 0;
  for (int i = 0; i < n; ++i) {
    const float left = out.data[0][static_cast<size_t>(i)];
    const bool echo = i > 3 && (i - 3) % 100 == 0;
    EXPECT_EQ(left, echo ? std::ldexp(1.0f, -(i - 3) / 100) : 0.0f) << i;
    if (i + 96 < n) {
      EXPECT_EQ(out.data[1][static_cast<size_t>(i + 96)], left) << i;
      echoes += echo;
    }
    if (i < 96) {
      EXPECT_EQ(out.data[1][static_cast<size_t>(i)], 0.0f) << i;
    }
  }
  // The left echoes at 103, 203, 303, 403 and 503 have their right copy inside the buffer. The one
  // at 603 would be matched at 699, beyond the 640 samples, and is not counted.
  EXPECT_EQ(echoes, 5);

  // A negative right offset alone delays the left side and selects LeftOffset.
  Delay e(2, 48000);
  Offsets(e, 0, -0.002);
  EXPECT_EQ(e.voice().offsetLines[0][0].GetDelay(), 96);
  EXPECT_EQ(e.voice().offsetLines[0][1].GetDelay(), 0);
  Switches x;
  PickOffsets(e, x);
  EXPECT_EQ(x.leftOffset, 1);
  EXPECT_EQ(x.rightOffset, 0);
}

// The main line still holds 10 samples when the predelay comes on at 200, so the left side sounds
// until 209. Then the empty predelay's 96 samples pass through, from 210 to 305, before the input
// returns. The right side must not notice.
TEST(DelayKernelPredelay, SwitchedOnMidStreamGivesSilenceForItsLength) {
  Delay d(2, 48000);
  auto& v = d.voice();
  v.SetTapDelay(*d.plugin, 0, 0, 10);
  const int n = 400;
  Buffers in(2, n, 1.0f), out(2, n);
  Switches w = Classic();
  // Feedback 0, gain 0.5 at the centre: each output is its line's read.
  const State s = Values(0.5, 0.0, 0);
  Render(d, w, s, in.get(), out.get(), 0, 200);
  Offsets(d, 0.002, 0);
  // The switches have to be picked again after the lengths change, since the earlier choice still
  // describes a voice without predelays.
  PickOffsets(d, w);
  ASSERT_EQ(w.leftOffset, 1);
  Render(d, w, s, in.get(), out.get(), 200, 200);
  for (int i = 10; i < n; ++i) {
    const bool gap = i >= 210 && i < 306;
    EXPECT_EQ(out.data[0][static_cast<size_t>(i)], gap ? 0.0f : 1.0f) << i;
    EXPECT_EQ(out.data[1][static_cast<size_t>(i)], 1.0f) << i;
  }
}

TEST(DelayKernelPredelay, LengthChangeGlidesAtHalfASamplePerSample) {
  // The left predelay goes from 240 to 480 samples; the input is a ramp (sample t holds
  // t + 1), so the predelay's output shows its read position. The main lines are one sample
  // long: the left output is the predelay's output one sample later.
  std::vector<std::vector<float>> predelayRings;
  for (int algorithm : {0, 1}) {
    Delay d(2, 48000);
    auto& v = d.voice();
    for (int c = 0; c < 2; ++c) v.mainLines[0][c].m_CrossfadeLength = 300;
    v.SetTapDelay(*d.plugin, algorithm, 0, 1);
    Offsets(d, 0.005, 0);
    ASSERT_EQ(v.offsetLines[0][0].GetDelay(), 240);
    // 300 samples come first so that the 240-sample predelay holds nothing but the ramp when its
    // length changes. After that there is room for the 480-sample glide and 100 samples at the new
    // length.
    const int t0 = 300, n = t0 + 480 + 100;
    Buffers in(2, n), out(2, n);
    for (int t = 0; t < n; ++t) in.data[0][static_cast<size_t>(t)] = static_cast<float>(t + 1);
    Switches w = Classic();
    w.algorithm = algorithm;
    PickOffsets(d, w);
    const State s = Values(0.5, 0.0, 0);
    Render(d, w, s, in.get(), out.get(), 0, t0);
    Offsets(d, 0.010, 0);
    auto& predelay = v.offsetLines[0][0];
    // The read position falls behind by half a sample per sample, so the 240 extra samples take
    // 240 / 0.5 = 480.
    EXPECT_EQ(predelay.GetRemaining(), 480);
    EXPECT_EQ(predelay.GetGlideStep(), 0.5);
    if (algorithm == 1) {
      v.SetTapDelay(*d.plugin, 1, 0, 3);  // the main lines cross-fade meanwhile
      EXPECT_EQ(v.mainLines[0][0].GetRemaining(), 300);
    }
    // Calls of 20 samples split the glide into many pieces, so its fractional position has to
    // survive from call to call.
    for (int t = t0; t < n; t += 20) Render(d, w, s, in.get(), out.get(), t, 20);
    EXPECT_EQ(predelay.GetRemaining(), 0);
    EXPECT_EQ((predelay.GetWritePosition() - predelay.GetReadPosition()) & (predelay.GetRingSize() - 1), 480);
    if (algorithm == 0) {
      // At k = 0 the expected value is 300 - 240 + 1 = 61, then 61.5, up to 300.5 at k = 479; the
      // steady part goes on from 301 without a jump. Multiples of a half this small are exact in a
      // float, which allows the strict comparison.
      for (int k = 0; k < 480; ++k) {
        // Input time t0 - 240 + k / 2, value one more.
        const float expected = static_cast<float>(t0 - 240 + 1) + 0.5f * static_cast<float>(k);
        EXPECT_EQ(out.data[0][static_cast<size_t>(t0 + k + 1)], expected) << k;
      }
      for (int t = t0 + 480; t + 1 < n; ++t) EXPECT_EQ(out.data[0][static_cast<size_t>(t + 1)], static_cast<float>(t - 480 + 1)) << t;
    } else {
      EXPECT_EQ(v.mainLines[0][0].GetRemaining(), 0);  // the cross-fade ran its 300 samples
    }
    predelayRings.push_back(Ring(predelay));
  }
  // The Modern routine glided the predelay exactly like the Tape one.
  EXPECT_TRUE(SameBits(predelayRings[0], predelayRings[1]));
}

TEST(DelayKernelPredelay, FreezeAndSilenceKeepRecording) {
  // At freeze amount 1 "PingPong" stops crossing: each line replays its own content while
  // the predelays take in the input.
  Delay d(2, 48000);
  auto& v = d.voice();
  const int n = 7;
  v.SetTapDelay(*d.plugin, 0, 0, n);
  Offsets(d, 0.001, 0.0005);
  std::vector<float> content[2];
  for (int c = 0; c < 2; ++c) {
    auto& line = v.mainLines[0][c];
    for (int i = 0; i < line.GetRingSize(); ++i) Access::Ring(line)[i] = 0.1f * static_cast<float>(i + 5 * c) - 0.4f;
    // Taken before rendering, from the read position onward and wrapped by the mask: these seven
    // samples are the loop that the frozen line has to repeat.
    for (int k = 0; k < n; ++k) content[c].push_back(Access::Ring(line)[(line.GetReadPosition() + k) & (line.GetRingSize() - 1)]);
  }
  // The amount is already full and its step points upward, so it has to hold at 1. If it went past
  // that, the replay would drift from the stored content.
  v.freezeGain[0] = 1.0f;
  v.freezeStep[0] = 100.0f / 48000;
  Switches w;
  w.mode = 2;
  w.freeze = 1;
  PickOffsets(d, w);
  ASSERT_EQ(w.leftOffset + w.rightOffset, 2);
  Buffers in(2, 10 * n), out(2, 10 * n);
  for (int i = 0; i < 10 * n; ++i) {
    in.data[0][static_cast<size_t>(i)] = 0.01f * static_cast<float>(i + 1);
    in.data[1][static_cast<size_t>(i)] = -0.02f * static_cast<float>(i + 1);
  }
  // Feedback 0.9 and panorama 0.4 would change the levels or mix the sides if they still reached
  // the frozen lines. The expected output is the content itself, ten times over.
  Render(d, w, Values(0.5, 0.9, 0.4), in.get(), out.get(), 0, 10 * n);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 10 * n; ++i)
      EXPECT_EQ(out.data[static_cast<size_t>(c)][static_cast<size_t>(i)], content[c][static_cast<size_t>(i % n)]) << c << " " << i;
    // The most recent input sits just behind each predelay's write position.
    auto& p = v.offsetLines[0][c];
    // The write position points at the next sample to be written, so the newest one lies just
    // before it. Twenty samples are fewer than the shorter predelay (0.0005 s, 24 samples), so
    // they cannot have been overwritten yet.
    for (int k = 0; k < 20; ++k)
      EXPECT_EQ(Access::Ring(p)[(p.GetWritePosition() - 1 - k) & (p.GetRingSize() - 1)],
                in.data[static_cast<size_t>(c)][static_cast<size_t>(10 * n - 1 - k)]);
  }
}

TEST(DelayKernelPredelay, SilenceMakesFreezeIrrelevant) {
  // With Silence the Freeze routines equal the ones without, and the freeze amount stays.
  std::mt19937 seeds(31);
  for (int index = 0; index < BlockSwitches::kCount; ++index) {
    Switches w = FromIndex(index);
    if (w.silence != 1 || w.freeze != 0) continue;
    const unsigned seed = seeds();
    for (int channels : {2, 3}) {
      Delay a(channels, 48000), b(channels, 48000);
      Switches frozen = w;
      frozen.freeze = 1;
      const State s = Moving(channels, w.ramp == 1);
      // Both start from the same non-zero freeze amount.
      std::mt19937 r1(seed), r2(seed);
      // Both voices are prepared with the frozen switches, although the first runs without them.
      // Prepared with w, it would start from a freeze amount of 0 and the traces would differ for
      // that reason alone.
      Prepare(a, frozen, channels, index % 2 == 0, r1);
      Prepare(b, frozen, channels, index % 2 == 0, r2);
      Buffers in(channels, 60), outA(channels, 60);
      Noise(in, outA, r1);
      Buffers outB = Copy(outA);
      Render(a, w, s, in.get(), outA.get(), 0, 60);
      Render(b, frozen, s, in.get(), outB.get(), 0, 60);
      // Exactly the starting value: under Silence the step must not be applied even once.
      EXPECT_EQ(b.voice().freezeGain[0], 0.6f);
      EXPECT_TRUE(Trace(outA, a.voice(), channels) == Trace(outB, b.voice(), channels)) << index << " " << channels;
    }
  }
}

#ifndef NDEBUG
// Compiled only without NDEBUG, because the refusal is a debug check. EXPECT_DEATH runs its
// statement in a child process, so the same voice can serve the second case.
TEST(DelayKernelPredelayDeathTest, EmptyPredelayIsRefused) {
  Delay d(2, 48000);
  d.voice().SetTapDelay(*d.plugin, 0, 0, 8);
  Buffers in(2, 4), out(2, 4);
  Switches w;
  // Set by hand, since PickOffsets would leave the switch off for a line without a length.
  w.leftOffset = 1;  // but no predelay length
  EXPECT_DEATH(Render(d, w, Values(1, 1), in.get(), out.get(), 0, 4), "");
  w.leftOffset = 0;
  w.rightOffset = 1;
  EXPECT_DEATH(Render(d, w, Values(1, 1), in.get(), out.get(), 0, 4), "");
}
#endif

// ---- Ramps ------------------------------------------------------------------------------

TEST(DelayKernelRamp, FeedbackRampWritesEverySampleWithItsValue) {
  // The 50 rendered samples stay below the delay of 64, so each read finds a prefilled 1 and none
  // of the values written here. What lands in the ring is then the feedback itself. The mask 127
  // counts on a ring of 128 samples for this length.
  for (int channels : {1, 2, 3}) {
    Delay d(channels, 48000);
    auto& v = d.voice();
    v.SetTapDelay(*d.plugin, 0, 0, 64);
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < v.mainLines[0][c].GetRingSize(); ++i) Access::Ring(v.mainLines[0][c])[i] = 1.0f;
    const int write = v.mainLines[0][0].GetWritePosition();
    State s = Values(0.5, 0.1, 0);
    s.feedbackSquaredStep = 0.001;
    Switches w = Classic();
    w.ramp = 1;
    Buffers in(channels, 50), out(channels, 50);
    Render(d, w, s, in.get(), out.get(), 0, 50);
    // "Classic" with zero input writes feedback × the read (1).
    double f = 0.1;
    // Adds the step in double precision, sample by sample, because the comparison is exact; 0.1 +
    // k * 0.001 can round differently. The value is used before the step is added, so the last
    // sample gets 0.1 + 49 * 0.001 = 0.149.
    for (int k = 0; k < 50; ++k) {
      for (int c = 0; c < channels; ++c)
        EXPECT_EQ(Access::Ring(v.mainLines[0][c])[(write + k) & 127], static_cast<float>(f)) << channels << " " << k;
      EXPECT_NEAR(f, 0.1 + k * 0.001, 1e-15);
      f += 0.001;
    }
    EXPECT_NEAR(Access::Ring(v.mainLines[0][0])[(write + 49) & 127], 0.149f, 1e-7);
  }
}

TEST(DelayKernelRamp, PanoramaThroughTheCentreDoesNotJump) {
  Delay d(2, 48000);
  auto& v = d.voice();
  v.SetTapDelay(*d.plugin, 0, 0, 64);
  const float fill[2] = {1.0f, 0.5f};
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < v.mainLines[0][c].GetRingSize(); ++i) Access::Ring(v.mainLines[0][c])[i] = fill[c];
  State s = Values(0.5, 0.0, -0.2);  // G = 1
  s.panoramaStep = 0.01;
  Switches w;
  w.ramp = 1;
  Buffers in(2, 40), out(2, 40);
  Render(d, w, s, in.get(), out.get(), 0, 40);
  // Below zero the right line leaks into the left output, above zero the left line into the right.
  // At p = -0.2 the outputs are 1 + 0.5 * 0.2 = 1.1 and 0.5 * 0.8 = 0.4. At p = 0 both branches
  // pass the lines through unchanged, so the change of branch makes no step.
  double p = -0.2;
  bool crossed = false;
  for (int k = 0; k < 40; ++k) {
    const float ll = static_cast<float>(p >= 0 ? 1 - p : 1.0), rl = static_cast<float>(p >= 0 ? 0.0 : -p);
    const float lr = static_cast<float>(p >= 0 ? p : 0.0), rr = static_cast<float>(p >= 0 ? 1.0 : 1 + p);
    EXPECT_EQ(out.data[0][static_cast<size_t>(k)], 1.0f * ll + 0.5f * rl) << k;
    EXPECT_EQ(out.data[1][static_cast<size_t>(k)], 1.0f * lr + 0.5f * rr) << k;
    // A panorama step of 0.01 on a line at level 1 moves an output by at most 0.01; the rest of
    // the limit is for rounding. The first sample has no predecessor and is skipped.
    for (int c = 0; c < 2 && k > 0; ++c) {
      const auto& o = out.data[static_cast<size_t>(c)];
      EXPECT_LE(std::fabs(o[static_cast<size_t>(k)] - o[static_cast<size_t>(k - 1)]), 0.0101f) << k;
    }
    crossed = crossed || p >= 0;
    p += 0.01;
  }
  EXPECT_TRUE(crossed);
}

TEST(DelayKernelRamp, GainRampIsTheSameOnFourChannels) {
  Delay d(4, 48000);
  auto& v = d.voice();
  v.SetTapDelay(*d.plugin, 0, 0, 32);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < v.mainLines[0][c].GetRingSize(); ++i) Access::Ring(v.mainLines[0][c])[i] = 1.0f;
  // The panorama of 0.7 must have no effect with four channels. Thirty samples also stay below the
  // delay of 32, so the reads are the prefilled ones and the output is the bare gain.
  State s = Values(0.2, 0.3, 0.7);
  s.gainSquaredStep = 0.003;
  s.feedbackSquaredStep = -0.002;
  Switches w;
  w.ramp = 1;
  Buffers in(4, 30), out(4, 30);
  Render(d, w, s, in.get(), out.get(), 0, 30);
  double g = 0.2;
  for (int k = 0; k < 30; ++k) {
    EXPECT_EQ(out.data[0][static_cast<size_t>(k)], static_cast<float>(g)) << k;  // not doubled, no panorama
    for (int c = 1; c < 4; ++c) EXPECT_EQ(out.data[static_cast<size_t>(c)][static_cast<size_t>(k)], out.data[0][static_cast<size_t>(k)]);
    g += 0.003;
  }
  for (int c = 1; c < 4; ++c) EXPECT_TRUE(SameBits(Ring(v.mainLines[0][c]), Ring(v.mainLines[0][0]))) << c;
}

TEST(DelayKernelRamp, OneSampleBlockUsesTheStartValues) {
  for (int mode : {0, 1, 2}) {
    for (int channels : {2, 3}) {
      std::vector<Trace> traces;
      for (int ramp : {0, 1}) {
        Delay d(channels, 48000);
        Switches w;
        w.mode = mode;
        w.ramp = ramp;
        std::mt19937 random(mode * 10 + channels);
        Prepare(d, w, channels, false, random);
        Buffers in(channels, 1), out(channels, 1);
        Noise(in, out, random);
        // The steps are far larger than a real ramp's, so a routine that added them before its
        // first sample would be plainly off. With a single sample, the ramped and plain routines
        // must leave the same trace.
        State s = Moving(channels, true);
        s.panoramaStep = 0.9;
        s.gainSquaredStep = 0.5;
        s.feedbackSquaredStep = -0.4;
        Render(d, w, s, in.get(), out.get(), 0, 1);
        traces.emplace_back(out, d.voice(), channels);
      }
      EXPECT_TRUE(traces[0] == traces[1]) << mode << " " << channels;
    }
  }
}

TEST(DelayKernelRamp, RampWithoutStepsIsTheRoutineWithoutRamp) {
  std::mt19937 seeds(23);
  // Ramp is the slowest part of the index, so the first 768 routines are those without it, and
  // setting ramp gives the one 768 places further on. The periods 3 and 5 used below do not line
  // up with the two-valued switches, which spreads the variants over the combinations.
  for (int index = 0; index < 768; ++index) {
    const unsigned seed = seeds();
    const int channels = index % 3 == 0 ? 3 : 2;
    const bool shuffled = (index / 3) % 2 == 1;
    Switches w = FromIndex(index);
    Switches ramped = w;
    ramped.ramp = 1;
    Delay a(channels, 48000), b(channels, 48000);
    const State s = Moving(channels, false);
    const Trace plain = RunPrepared(a, w, s, channels, shuffled, index % 5 == 0, seed);
    const Trace withRamp = RunPrepared(b, ramped, s, channels, shuffled, index % 5 == 0, seed);
    EXPECT_TRUE(plain == withRamp) << index;
  }
}

// ---- Modern pending length --------------------------------------------------------------

TEST(DelayKernelFull, PendingLengthStartsRightAfterTheLinesWrite) {
  Delay d(2, 48000);
  auto& v = d.voice();
  for (int c = 0; c < 2; ++c) v.mainLines[0][c].m_CrossfadeLength = 8;
  v.SetTapDelay(*d.plugin, 1, 0, 20);
  v.SetTapDelay(*d.plugin, 1, 0, 30);
  v.SetTapDelay(*d.plugin, 1, 0, 44);  // pending
  Switches w = Classic();
  w.algorithm = 1;
  const State s = Values(0.5, 0.0, 0);
  const int n = 80;
  Buffers in(2, n), out(2, n);
  // One sample per call, to stop just before the 8-sample fade ends and look at the state on
  // either side of that point.
  for (int k = 0; k < 7; ++k) Render(d, w, s, in.get(), out.get(), k, 1);
  for (int c = 0; c < 2; ++c) EXPECT_EQ(v.mainLines[0][c].GetRemaining(), 1);
  Render(d, w, s, in.get(), out.get(), 7, 1);  // the sample that ends the cross-fade
  for (int c = 0; c < 2; ++c) {
    auto& line = v.mainLines[0][c];
    const int mask = line.GetRingSize() - 1;
    // The next fade begins in the very sample that ends the first, so the full 8 are left again
    // and the delay already reads as its target of 44. The old read head stays 30 behind until
    // that fade is over.
    EXPECT_EQ(line.GetRemaining(), 8) << c;
    EXPECT_EQ(line.GetDelay(), 44);
    // Measured from the write position that already counts this sample's write.
    EXPECT_EQ(Access::SecondRead(line), (line.GetWritePosition() - 44) & mask) << c;
    EXPECT_EQ(line.GetReadPosition(), (line.GetWritePosition() - 30) & mask) << c;
  }
  // Once that cross-fade has ended the delay is exactly the pending length.
  in.data[0][20] = 1.0f;
  in.data[1][21] = 1.0f;
  // The second fade takes samples 8 to 15, which is why the check starts at 16. The impulses at 20
  // and 21 return after 44 samples, at 64 on the left and 65 on the right, and feedback 0 keeps
  // them from coming back again.
  Render(d, w, s, in.get(), out.get(), 8, n - 8);
  for (int c = 0; c < 2; ++c) {
    auto& line = v.mainLines[0][c];
    EXPECT_EQ(line.GetRemaining(), 0);
    EXPECT_EQ((line.GetWritePosition() - line.GetReadPosition()) & (line.GetRingSize() - 1), 44);
    for (int i = 16; i < n; ++i)
      EXPECT_EQ(out.data[static_cast<size_t>(c)][static_cast<size_t>(i)], i == 64 + c ? 1.0f : 0.0f) << c << " " << i;
  }
}

// ---- Every routine against the reference model ------------------------------------------

TEST(DelayKernelFull, EveryRoutineMatchesTheReferenceModel) {
  std::mt19937 random(41);
  int compared = 0;
  for (int channels : {1, 2, 3}) {
    for (bool shuffled : {false, true}) {
      // One Delay serves all the routines of a channel count and shuffle setting, so Prepare has
      // to replace what the previous routine left behind.
      Delay d(channels, 48000);
      for (int index = 0; index < BlockSwitches::kCount; ++index) {
        const Switches w = FromIndex(index);
        const bool same = (index + channels) % 3 == 0;
        Prepare(d, w, channels, shuffled, random);
        auto& v = d.voice();
        // Steps are given to every routine: those without Ramp must ignore them.
        const State s = Moving(channels, true);
        // The model takes its starting state from the prepared voice, so this must come after
        // Prepare and before the first Render.
        auto model = delay_reference::Tap::From(v, 0);
        Buffers in(channels, 95), out(channels, 95);
        Noise(in, out, random);
        // Copied before rendering, because the kernel overwrites out, and in the in-place case
        // that is its input as well.
        Buffers inModel = Copy(in), outModel = Copy(out);
        float** kernelIn = same ? out.get() : in.get();
        float** modelIn = same ? outModel.get() : inModel.get();
        // Two calls, so state carried between calls counts too.
        Render(d, w, s, kernelIn, out.get(), 5, 40);
        Render(d, w, s, kernelIn, out.get(), 45, 50);
        model.Process(s, w, channels, modelIn, outModel.get(), 5, 40);
        model.Process(s, w, channels, modelIn, outModel.get(), 45, 50);
        const std::string where = std::to_string(channels) + " ch, shuffle " + std::to_string(shuffled) + ", same " +
                                  std::to_string(same) + ", routine " + std::to_string(index);
        for (int c = 0; c < channels; ++c) {
          const auto k = static_cast<size_t>(c);
          EXPECT_TRUE(SameBits(out.data[k], outModel.data[k])) << where << " channel " << c;
          EXPECT_TRUE(model.lines[k].Matches(v.mainLines[0][c])) << where;
          if (shuffled) {
            EXPECT_TRUE(model.shuffles[k].Matches(v.shuffleLines[0][c])) << where;
          }
          // Checked whatever the filter switches say: a routine that does not filter must leave
          // the memories at their prepared values.
          EXPECT_TRUE(SameMemory(model.highMain[k], v.mainHighPassStates[0][c])) << where;
          EXPECT_TRUE(SameMemory(model.lowMain[k], v.mainLowPassStates[0][c])) << where;
          EXPECT_TRUE(SameMemory(model.highShuffle[k], v.shuffleHighPassStates[0][c])) << where;
          EXPECT_TRUE(SameMemory(model.lowShuffle[k], v.shuffleLowPassStates[0][c])) << where;
        }
        // A predelay that is switched off takes no part in the routine, so its line is not
        // compared.
        for (int side = 0; side < 2; ++side)
          if (side == 0 ? w.leftOffset : w.rightOffset) {
            EXPECT_TRUE(model.predelays[side].Matches(v.offsetLines[0][side])) << where << " predelay " << side;
          }
        EXPECT_EQ(model.freezeAmount, v.freezeGain[0]) << where;
        ++compared;
      }
    }
  }
  // Three channel counts with and without shuffle make six passes over the table, which guards
  // against a loop that skips routines unnoticed.
  EXPECT_EQ(compared, 6 * 1536);
}
