// The delay kernel's Classic and PingPong modes, feedback band-pass and saturation: worked
// numbers, the stage order and the clamps, and every routine bit for bit against the
// reference model.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DelayKernelReference.h"
#include "DelayTestSupport.h"
#include "dsp/kernels/MSaturationKernels.h"
#include "kernel/MSystemInformation.h"
#include "modules/delay/MEchotrailLineAccess.h"

using delay_reference::Switches;
using delay_test::Buffers;
using delay_test::Delay;
using delay_test::Set;
using delay_test::Values;
using Access = MEchotrailLineAccess;
using State = MEchotrailPlugin::ProcessBlockState;

namespace {

using Routine = void (MEchotrailPlugin::*)(State, MEchotrailPlugin::MVoice&, int, float**, float**, int, int);

// Decodes a routine number into template arguments: the mode counts in 64s, and the six low bits
// are high-pass, low-pass, saturation, freeze, silence and algorithm, from bit 5 down to bit 0.
// Number 73 = 64 + 8 + 1 is thus mode 1 with saturation and algorithm 1. Render builds the number
// the opposite way, so the two must change together.
template <size_t I>
constexpr Routine Pick() {
  return &MEchotrailPlugin::ProcessBlock<0, static_cast<int>(I / 64), 0, 0, (I >> 5) & 1, (I >> 4) & 1, (I >> 3) & 1,
                                         (I >> 2) & 1, (I >> 1) & 1, I & 1>;
}
template <size_t... I>
constexpr std::array<Routine, sizeof...(I)> Routines(std::index_sequence<I...>) {
  return {Pick<I>()...};
}
// 3 modes times 64 flag combinations.
constexpr auto kRoutines = Routines(std::make_index_sequence<192>());

// The routine for run-time switches.
void Render(MEchotrailPlugin& p, const Switches& w, const State& s, float** in, float** out, int offset, int count) {
  // Each flag has to be exactly 0 or 1, or it spills into its neighbour's bit. The ramp and offset
  // fields do not enter the number, so setting them has no effect here; a test that needs them
  // goes through RunBlock. Tap 0 of the plugin's own voice is always the one rendered.
  const int index = w.mode * 64 + w.highPass * 32 + w.lowPass * 16 + w.saturation * 8 + w.freeze * 4 + w.silence * 2 +
                    w.algorithm;
  (p.*kRoutines[static_cast<size_t>(index)])(s, p.ownVoice, 0, in, out, offset, count);
}

// Freeze, silence and algorithm stay 0 and are set by the tests that need them.
Switches Mode(int mode, int highPass = 0, int lowPass = 0, int saturation = 0) {
  Switches w;
  w.mode = mode;
  w.highPass = highPass;
  w.lowPass = lowPass;
  w.saturation = saturation;
  return w;
}

State Saturating(double amount, double step = 0) {
  // Gain 1 and feedback 0 keep the written value readable at the output, with no scaling and no
  // echo added to it.
  State s = Values(1.0, 0.0);
  s.saturation = amount;
  s.saturationStep = step;
  return s;
}

// A pass-through section scaled by gain.
void Scale(MFilter& filter, double gain) {
  // With the other coefficients at 0 the section has no memory effect on finite values: y is gain
  // times x, and only the clamp can change it.
  filter.b0 = gain;
  filter.fb1 = filter.b1 = filter.fb2 = filter.b2 = 0;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  // The size test guards the memcmp against running past the shorter vector. Comparing bits is
  // stricter than == for zeros of different sign, and accepts NaNs that are bit for bit the same.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

bool SameMemory(const MFilterState& a, const MFilterState& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

}  // namespace

// "Classic" with feedback 0 passes the input to the stages unchanged, and gain 1 returns the
// written value one line length later.
TEST(DelayKernelStages, SaturationCurveWritesTheFeedValue) {
  struct Case {
    double amount;
    float in, written;
  };
  // At amount 1 the curve is flat from 2 upwards (1.7) and from -2 downwards (-0.3). Amount 0.5
  // averages input and curve: 0.5 * 10 + 0.5 * 1.7 = 5.85, and 0.5 * -10 + 0.5 * -0.3 = -5.15.
  const Case cases[] = {{1, 0.3f, 0.87409f},  {1, -0.6f, -0.86854f}, {1, 0.5f, 1.04441f}, {1, -0.5f, -0.79676f},
                        {1, 1.0f, 1.0f},      {1, 0.0f, 0.0f},       {1, 1.5f, 1.175f},   {1, -1.5f, -0.825f},
                        {1, 2.0f, 1.7f},      {1, 10.0f, 1.7f},      {1, -2.0f, -0.3f},   {1, -10.0f, -0.3f},
                        {0.5, 0.6f, 0.82424f}, {0.5, 10.0f, 5.85f},  {0.5, -10.0f, -5.15f}};
  for (const Case& c : cases) {
    Delay d(1, 48000);
    // The arguments after the plugin are algorithm, tap and length, so the sample written at 0 is
    // heard at index 4.
    d.voice().SetTapDelay(*d.plugin, 0, 0, 4);
    Buffers in(1, 8), out(1, 8);
    in.data[0][0] = c.in;
    Render(*d.plugin, Mode(1, 0, 0, 1), Saturating(c.amount), in.get(), out.get(), 0, 8);
    // The tolerance is absolute up to 1 and grows with the value beyond that, so 5.85 is allowed
    // about 3.5e-5 of rounding.
    EXPECT_NEAR(out.data[0][4], c.written, 6e-6 * std::max(1.0f, std::fabs(c.written))) << c.amount << " " << c.in;
    EXPECT_FLOAT_EQ(d.voice().saturator.mix, static_cast<float>(c.amount));
  }
  // At amount 0 every value passes unchanged, bit for bit.
  Delay d(1, 48000);
  d.voice().SetTapDelay(*d.plugin, 0, 0, 4);
  Buffers in(1, 40), out(1, 40);
  // Peaks of nearly 3 lie where the full curve is flat, so even a small leak of the saturation
  // would show. Input 35 is the last one that can come out of a block of 40 at length 4.
  for (int i = 0; i < 36; ++i) in.data[0][static_cast<size_t>(i)] = std::sin(0.7f * i) * 3.0f;
  Render(*d.plugin, Mode(1, 0, 0, 1), Saturating(0), in.get(), out.get(), 0, 40);
  for (int i = 4; i < 40; ++i) EXPECT_EQ(out.data[0][static_cast<size_t>(i)], in.data[0][static_cast<size_t>(i - 4)]);
}

TEST(DelayKernelStages, SaturationAmountStartsAndMoves) {
  // A saturation at 0 that does not move writes exactly what the routine without it writes.
  for (int mode : {0, 1, 2}) {
    // Filled as left and right without saturation, then left and right with it, hence the
    // comparison of 0 with 2 and 1 with 3.
    std::vector<std::vector<float>> results;
    for (int saturation : {0, 1}) {
      Delay d(2, 48000);
      d.voice().SetTapDelay(*d.plugin, 0, 0, 3);
      Buffers in(2, 32), out(2, 32);
      // Only the left side gets input; panorama 0.3 and, in PingPong, the crossing echoes bring
      // signal to the right.
      for (int i = 0; i < 32; ++i) in.data[0][static_cast<size_t>(i)] = std::cos(0.3f * i) * 1.5f;
      State s = Values(0.6, 0.8, 0.3);
      Render(*d.plugin, Mode(mode, 0, 0, saturation), s, in.get(), out.get(), 0, 32);
      results.push_back(out.data[0]);
      results.push_back(out.data[1]);
    }
    EXPECT_TRUE(SameBits(results[0], results[2]) && SameBits(results[1], results[3])) << mode;
  }
  // A step moves the amount every sample without Ramp, and every one of 3 channels hears
  // the same ramp from the start value.
  Delay d(3, 48000);
  d.voice().SetTapDelay(*d.plugin, 0, 0, 2);
  Buffers in(3, 20, 0.5f), out(3, 20);
  // Sample k is written with amount k/16 and heard two samples later, so 18 samples cover k = 0 to
  // 15. The curve takes 0.5 to 1.04441, which makes k = 8 come out as 0.5 + 0.54441 / 2 = 0.7722.
  Render(*d.plugin, Mode(1, 0, 0, 1), Saturating(0, 1.0 / 16), in.get(), out.get(), 0, 18);
  for (int k = 0; k < 16; ++k) {
    const float expected = 0.5f + (1.04441f - 0.5f) * static_cast<float>(k) / 16;
    EXPECT_NEAR(out.data[0][static_cast<size_t>(k + 2)], expected, 1e-5) << k;
    // Exact equality, because the amount must restart for each channel; one that ran on would give
    // channel 1 a later part of the ramp.
    for (int c = 1; c < 3; ++c) EXPECT_EQ(out.data[static_cast<size_t>(c)][static_cast<size_t>(k + 2)], out.data[0][static_cast<size_t>(k + 2)]);
  }
}

TEST(DelayKernelStages, FiltersClampAndRunBeforeTheSaturation) {
  // High-pass ×100 then low-pass ×0.5 then saturation at 1: 0.5 → 10 (clamped) → 5 → 1.7.
  // Saturation first would give 5 and the low-pass first 10.
  Delay d(1, 48000);
  auto& v = d.voice();
  v.SetTapDelay(*d.plugin, 0, 0, 3);
  Scale(v.highPass, 100);
  Scale(v.lowPass, 0.5);
  Buffers in(1, 4), out(1, 4);
  in.data[0][0] = 0.5f;
  // Only one sample, so that the memories can be read before the following zeros shift them. The
  // written value then appears at index 3 in the second call.
  Render(*d.plugin, Mode(1, 1, 1, 1), Saturating(1), in.get(), out.get(), 0, 1);
  const MFilterState& high = v.mainHighPassStates[0][0];
  const MFilterState& low = v.mainLowPassStates[0][0];
  EXPECT_EQ(high.y1, 10.0);  // the clamped output, kept as the previous output
  EXPECT_EQ(high.x1, 0.5);
  EXPECT_EQ(low.y1, 5.0);
  EXPECT_EQ(low.x1, 10.0);
  Render(*d.plugin, Mode(1, 1, 1, 1), Saturating(1), in.get(), out.get(), 1, 3);
  EXPECT_NEAR(out.data[0][3], 1.7f, 1e-5);

  // Without saturation: results above 10 are written as 10, below -10 as -10, NaN as 10.
  struct Case {
    float in, written;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 0.0625 * 100 = 6.25 is exact in binary and below the limit, so it shows that values inside the
  // range pass unchanged.
  for (const Case& c : {Case{0.5f, 10.0f}, Case{-0.5f, -10.0f}, Case{nan, 10.0f}, Case{0.0625f, 6.25f}}) {
    // One filter at a time, both scaled by 100, so the same expected numbers prove the clamp in
    // each of them.
    for (int highPass : {0, 1}) {
      Delay e(1, 48000);
      auto& w = e.voice();
      w.SetTapDelay(*e.plugin, 0, 0, 2);
      Scale(w.highPass, 100);
      Scale(w.lowPass, 100);
      Buffers in2(1, 3), out2(1, 3);
      in2.data[0][0] = c.in;
      Render(*e.plugin, Mode(1, highPass, 1 - highPass), Values(1, 0), in2.get(), out2.get(), 0, 1);
      // Take the memory of the filter that ran; its y1 must hold the clamped value and not the raw
      // product.
      const MFilterState& m = highPass ? w.mainHighPassStates[0][0] : w.mainLowPassStates[0][0];
      EXPECT_EQ(m.y1, c.written);
      Render(*e.plugin, Mode(1, highPass, 1 - highPass), Values(1, 0), in2.get(), out2.get(), 1, 2);
      EXPECT_EQ(out2.data[0][2], c.written) << c.in << " high " << highPass;
    }
  }
}

TEST(DelayKernelStages, MonoWithoutFeedbackEchoesOnceInClassicAndPingPong) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> noise(-1, 1);
  for (int mode : {0, 1, 2}) {
    Delay d(1, 48000);
    auto& line = d.voice().mainLines[0][0];
    d.voice().SetTapDelay(*d.plugin, 0, 0, 5);
    // Old ring content fills the first five outputs, which is why the check starts at 5. From
    // there on, any leftover noise would mean that a read was fed back despite feedback 0.
    for (int i = 0; i < line.GetRingSize(); ++i) Access::Ring(line)[i] = noise(random);
    Buffers in(1, 40), out(1, 40);
    for (float& x : in.data[0]) x = noise(random);
    Render(*d.plugin, Mode(mode), Values(0.7, 0.0), in.get(), out.get(), 0, 40);
    for (int i = 5; i < 40; ++i) {
      // Default scales input and echo together by the feedback, so feedback 0 writes nothing at
      // all. The other modes scale only the echo, and the input comes through once. The product is
      // formed in double and then narrowed, as in the kernel, so the results can be compared
      // exactly.
      const float expected = mode == 0 ? 0.0f : static_cast<float>(in.data[0][static_cast<size_t>(i - 5)] * 0.7);
      EXPECT_EQ(out.data[0][static_cast<size_t>(i)], expected) << mode << " " << i;
    }
  }
}

TEST(DelayKernelStages, PingPongAlternatesSides) {
  // panorama 0.5: the left input enters both lines with g; echoes g at n, g f at 2n.
  const float g = 0.25f, f = 0.5f;
  {
    Delay d(2, 48000);
    d.voice().SetTapDelay(*d.plugin, 0, 0, 6);
    Buffers in(2, 20), out(2, 20);
    in.data[0][0] = 1.0f;
    Render(*d.plugin, Mode(2), Values(g, f, 0.5), in.get(), out.get(), 0, 20);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 20; ++i) {
        // Both lines receive 2g * 0.5 = 0.25 and the pattern is the same on both sides: 0.25,
        // 0.125, 0.0625. The numbers are powers of two, so no rounding blurs the comparison.
        const float expected = i == 6 ? g : i == 12 ? g * f : i == 18 ? g * f * f : 0.0f;
        EXPECT_EQ(out.data[static_cast<size_t>(c)][static_cast<size_t>(i)], expected) << c << " " << i;
      }
  }
  // panorama -1: everything enters L; with gain 0 afterwards the echo keeps changing side.
  {
    Delay d(2, 48000);
    d.voice().SetTapDelay(*d.plugin, 0, 0, 4);
    Buffers in(2, 20), out(2, 20);
    in.data[0][0] = 1.0f;
    in.data[0][2] = 1.0f;  // arrives with gain 0: never enters
    // The gain counts when a sample enters, not when it leaves. One sample with gain g, then 19
    // with gain 0, therefore leave the first impulse echoing at full strength while the second one
    // is lost.
    Render(*d.plugin, Mode(2), Values(g, f, -1), in.get(), out.get(), 0, 1);
    Render(*d.plugin, Mode(2), Values(0, f, -1), in.get(), out.get(), 1, 19);
    // At panorama -1 the left line gets 2g = 0.5, and each crossing halves it. Samples 4 and 12
    // come out left, 8 and 16 right, so odd multiples of 4 belong to the left.
    const float echoes[] = {2 * g, 2 * g * f, 2 * g * f * f, 2 * g * f * f * f};
    for (int i = 0; i < 20; ++i) {
      const bool echo = i > 0 && i % 4 == 0;
      const float value = echo ? echoes[i / 4 - 1] : 0.0f;
      EXPECT_EQ(out.data[0][static_cast<size_t>(i)], echo && (i / 4) % 2 == 1 ? value : 0.0f) << i;
      EXPECT_EQ(out.data[1][static_cast<size_t>(i)], echo && (i / 4) % 2 == 0 ? value : 0.0f) << i;
    }
  }
  // Shuffled, panorama 0, lengths e and s: left after e, 2e + s, 3e + 2s; right after e + s,
  // 2e + 2s.
  {
    Delay d(2, 48000);
    auto& v = d.voice();
    for (int c = 0; c < 2; ++c) {
      // Main length 3 and shuffle length 5 are set directly, so the shuffle flag below has to be
      // set by hand too.
      v.mainLines[0][c].SetCount(3);
      v.shuffleLines[0][c].SetCount(5);
    }
    v.shuffleActive[0] = true;
    Buffers in(2, 20), out(2, 20);
    in.data[0][0] = 1.0f;
    Render(*d.plugin, Mode(2), Values(g, f, 0), in.get(), out.get(), 0, 20);
    for (int i = 0; i < 20; ++i) {
      // The impulse enters the left main line with 0.5 and is heard at 3. It feeds the right
      // shuffle line, heard right at 3 + 5 = 8 with 0.25, which in turn feeds the left main line,
      // heard at 8 + 3 = 11 with 0.125. Each round trip takes 8 samples and passes the feedback
      // twice.
      const float left = i == 3 ? 2 * g : i == 11 ? 2 * g * f * f : i == 19 ? 2 * g * f * f * f * f : 0.0f;
      const float right = i == 8 ? 2 * g * f : i == 16 ? 2 * g * f * f * f : 0.0f;
      EXPECT_EQ(out.data[0][static_cast<size_t>(i)], left) << i;
      EXPECT_EQ(out.data[1][static_cast<size_t>(i)], right) << i;
    }
  }
}

// With 1 or 3 channels "PingPong" is "Classic"; under Silence "Classic" is "Default".
TEST(DelayKernelStages, RoutinesThatMustAgree) {
  struct Case {
    int channels, a, b, silence;
  };
  std::mt19937 random(5);
  std::uniform_real_distribution<float> noise(-1, 1);
  // Channels, the two modes to compare, then Silence.
  for (const Case& c : {Case{1, 2, 1, 0}, Case{3, 2, 1, 0}, Case{2, 1, 0, 1}, Case{1, 1, 0, 1}}) {
    for (bool shuffled : {false, true}) {
      std::vector<std::vector<float>> results;
      // One seed for both modes of a pair: the generator restarted from it gives them identical
      // rings and inputs, so any difference comes from the mode alone.
      const unsigned seed = random();
      for (int mode : {c.a, c.b}) {
        std::mt19937 same(seed);
        Delay d(c.channels, 48000);
        auto& v = d.voice();
        Set(d->tapParameters[0].shuffleParameter, shuffled ? 0.4 : 0.0);
        v.SetTapDelay(*d.plugin, 0, 0, 9);
        v.UpdateBandPass(*d.plugin, 200, 5000, 0.7);
        for (int ch = 0; ch < c.channels; ++ch)
          for (auto* line : {&v.mainLines[0][ch], &v.shuffleLines[0][ch]})
            for (int i = 0; i < line->GetRingSize(); ++i) Access::Ring(*line)[i] = noise(same);
        Buffers in(c.channels, 50), out(c.channels, 50);
        for (auto& ch : in.data)
          for (float& x : ch) x = noise(same);
        Switches w = Mode(mode, 1, 1, 1);
        w.silence = c.silence;
        State s = Values(0.6, 0.9, 0.2);
        s.saturation = 0.4;
        Render(*d.plugin, w, s, in.get(), out.get(), 0, 50);
        for (auto& ch : out.data) results.push_back(ch);
        // The ring is compared as well, because the last samples written to a line have not
        // reached the output when the block ends. Filter memories are left out: under Silence the
        // two modes feed their stages different values although both write zeros.
        for (int ch = 0; ch < c.channels; ++ch)
          results.emplace_back(Access::Ring(v.mainLines[0][ch]),
                               Access::Ring(v.mainLines[0][ch]) + v.mainLines[0][ch].GetRingSize());
      }
      // The first half holds the outputs and rings of the first mode, the second half those of the
      // other, in the same order.
      const size_t half = results.size() / 2;
      for (size_t k = 0; k < half; ++k)
        EXPECT_TRUE(SameBits(results[k], results[k + half])) << c.channels << " ch, modes " << c.a << "/" << c.b;
    }
  }
}

TEST(DelayKernelStages, FilterMemoriesUnderSilenceAndInShuffleLines) {
  // A Silence block shorter than the line leaves the memories as without Silence.
  std::vector<MFilterState> memories[2];
  for (int silence : {0, 1}) {
    Delay d(2, 48000);
    auto& v = d.voice();
    // With length 30 a block of 20 never reads back what it wrote, so the zeros written under
    // Silence cannot reach the filters and both runs filter the same values.
    v.SetTapDelay(*d.plugin, 0, 0, 30);
    v.UpdateBandPass(*d.plugin, 100, 3000, 0.5);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < v.mainLines[0][c].GetRingSize(); ++i) Access::Ring(v.mainLines[0][c])[i] = 0.1f * (i % 5);
    Buffers in(2, 20);
    for (int i = 0; i < 20; ++i) in.data[0][static_cast<size_t>(i)] = in.data[1][static_cast<size_t>(i)] = std::sin(0.4f * i);
    Buffers out(2, 20);
    Switches w = Mode(2, 1, 1);
    w.silence = silence;
    Render(*d.plugin, w, Values(0.5, 0.7, 0.3), in.get(), out.get(), 0, 20);
    for (int c = 0; c < 2; ++c) {
      memories[silence].push_back(v.mainHighPassStates[0][c]);
      memories[silence].push_back(v.mainLowPassStates[0][c]);
    }
  }
  for (size_t k = 0; k < memories[0].size(); ++k) {
    EXPECT_TRUE(SameMemory(memories[0][k], memories[1][k])) << k;
    // Guards against a pass by default: if the filters were skipped in both runs, their memories
    // would also be equal.
    EXPECT_NE(memories[0][k].x1, 0.0);
  }

  // A shuffled tap: the shuffle lines' writes (f × the main read) pass memories of their own.
  Delay d(1, 48000);
  auto& v = d.voice();
  // Lengths are set directly, without SetTapDelay, so both lines have known counts and the flag
  // below must be set by hand.
  v.mainLines[0][0].SetCount(3);
  v.shuffleLines[0][0].SetCount(4);
  v.shuffleActive[0] = true;
  Scale(v.highPass, 1);
  auto& main = v.mainLines[0][0];
  auto& second = v.shuffleLines[0][0];
  // Placed at the read index, so the single rendered sample reads exactly these two values.
  Access::Ring(main)[Access::Read(main)] = 0.25f;
  Access::Ring(second)[Access::Read(second)] = 0.125f;
  Buffers in(1, 1, 1.0f), out(1, 1);
  Render(*d.plugin, Mode(1, 1), Values(1, 0.5), in.get(), out.get(), 0, 1);
  // The main line receives input plus feedback times the shuffle read, 1 + 0.0625 = 1.0625. The
  // shuffle line receives feedback times the main read, 0.125, without any input. Different values
  // make an exchange of the two memories visible.
  EXPECT_EQ(v.mainHighPassStates[0][0].x1, 1.0 + 0.5 * 0.125);
  EXPECT_EQ(v.shuffleHighPassStates[0][0].x1, 0.5 * 0.25);
  EXPECT_EQ(v.shuffleLowPassStates[0][0].x1, 0.0);  // the low-pass is not built in
}

// At freeze amount 1 the lines repeat their content although filters and saturation run.
TEST(DelayKernelStages, FullFreezeBypassesTheStages) {
  for (int mode : {1, 2}) {
    Delay d(2, 48000);
    auto& v = d.voice();
    const int n = 7;
    v.SetTapDelay(*d.plugin, 0, 0, n);
    v.UpdateBandPass(*d.plugin, 500, 2000, 0.9);
    std::vector<float> content[2];
    for (int c = 0; c < 2; ++c) {
      auto& line = v.mainLines[0][c];
      // The content differs between the channels, so a crossing of sides in PingPong would be
      // noticed even though the lines repeat.
      for (int i = 0; i < line.GetRingSize(); ++i) Access::Ring(line)[i] = 0.1f * static_cast<float>(i + 3 * c) - 0.6f;
      // Records the next n reads in the order the kernel will make them, wrapping at the ring's
      // end.
      for (int k = 0; k < n; ++k) content[c].push_back(Access::Ring(line)[(Access::Read(line) + k) & (line.GetRingSize() - 1)]);
    }
    // At amount 1 the write is x * 0 + own * 1, the line's own read, whatever the stages made of
    // x.
    v.freezeGain[0] = 1.0f;
    // Three rounds, since the second and third read back what was written during the block. The
    // constant input of 0.8 would appear there if any of it entered.
    Buffers in(2, 3 * n, 0.8f), out(2, 3 * n);
    Switches w = Mode(mode, 1, 1, 1);
    w.freeze = 1;
    State s = Values(0.5, 0.9, 0);
    s.saturation = 1;
    Render(*d.plugin, w, s, in.get(), out.get(), 0, 3 * n);
    // panorama 0 and gain 0.5: the pan gains of "Classic" are 1, so both modes output the reads.
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 3 * n; ++i)
        EXPECT_EQ(out.data[static_cast<size_t>(c)][static_cast<size_t>(i)], content[c][static_cast<size_t>(i % n)])
            << mode << " " << c << " " << i;
    EXPECT_NE(v.mainHighPassStates[0][0].x1, 0.0);  // the filters kept running
  }
}

TEST(DelayKernelStages, EveryRoutineMatchesTheReferenceModel) {
  std::mt19937 random(17);
  std::uniform_real_distribution<float> noise(-1, 1);
  int compared = 0;
  for (int channels : {1, 2, 3}) {
    for (bool shuffled : {false, true}) {
      for (int index = 0; index < 192; ++index) {
        // The same bit layout as in Pick, so the index in a failure message names the routine that
        // ran.
        Switches w;
        w.mode = index / 64;
        w.highPass = (index >> 5) & 1;
        w.lowPass = (index >> 4) & 1;
        w.saturation = (index >> 3) & 1;
        w.freeze = (index >> 2) & 1;
        w.silence = (index >> 1) & 1;
        w.algorithm = index & 1;
        Delay d(channels, 48000);
        auto& v = d.voice();
        Set(d->tapParameters[0].shuffleParameter, shuffled ? 0.3 : 0.0);
        // Fades of 24 samples are short against the 90 rendered, so the fade to the pending length
        // gets its turn within the run as well.
        for (auto* lines : {&v.mainLines[0], &v.shuffleLines[0]})
          for (int c = 0; c < channels; ++c) (*lines)[c].m_CrossfadeLength = 24;
        v.SetTapDelay(*d.plugin, w.algorithm, 0, 40);
        if (!shuffled)
          for (int c = 0; c < channels; ++c) v.shuffleLines[0][c].SetCount(9);  // not read
        for (int c = 0; c < channels; ++c)
          for (auto* line : {&v.mainLines[0][c], &v.shuffleLines[0][c]})
            for (int i = 0; i < line->GetRingSize(); ++i) Access::Ring(*line)[i] = noise(random);
        // A glide (Tape) or a cross-fade with a pending length (Modern) runs through the block.
        if (w.algorithm == 0) v.SetTapDelay(*d.plugin, 0, 0, 27);
        else {
          v.SetTapDelay(*d.plugin, 1, 0, 29);
          v.SetTapDelay(*d.plugin, 1, 0, 35);
        }
        v.UpdateBandPass(*d.plugin, 300, 2500, 0.9);
        // Memories that are not zero make the first samples depend on them, so a lost or exchanged
        // memory shows at once.
        for (auto* list : {&v.mainHighPassStates[0], &v.mainLowPassStates[0], &v.shuffleHighPassStates[0],
                           &v.shuffleLowPassStates[0]})
          for (int c = 0; c < channels; ++c) (*list)[c] = MFilterState{noise(random) * 0.5, noise(random) * 0.5, 0.1, 0.2};
        // From 0.6 in steps of 1/64 the amount reaches 0 at the 39th sample, inside the first call
        // of 40, so the lower clamp is exercised too. It moves only with freeze on and Silence
        // off.
        v.freezeGain[0] = w.freeze ? 0.6f : 0.0f;
        v.freezeStep[0] = -1.0f / 64;
        State s = Values(0.6, 0.9, channels == 2 ? -0.3 : 0.0);
        s.saturation = 0.3;
        s.saturationStep = 0.007;
        // Taken after the whole setup and before the first Render, so the model and the voice
        // start from the same state.
        auto model = delay_reference::Tap::From(v, 0);
        // The samples before the offset are not rendered but still compared, so a write ahead of
        // the block would be found.
        const int n = 90, offset = 5;
        Buffers in(channels, n + offset), out(channels, n + offset);
        for (int c = 0; c < channels; ++c)
          for (int i = 0; i < n + offset; ++i) {
            // Every seventh sample loud enough to drive the filters into their clamps.
            in.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = noise(random) * (i % 7 == 0 ? 40.0f : 1.0f);
            // Noise in the output proves that the tap adds to the buffer instead of overwriting
            // it.
            out.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = noise(random);
          }
        Buffers inModel = in, outModel = out;
        for (int c = 0; c < channels; ++c) {
          // The copies need pointers to their own samples. With the addresses of in and out the
          // model would add its result onto the kernel's output.
          inModel.pointers[static_cast<size_t>(c)] = inModel.data[static_cast<size_t>(c)].data();
          outModel.pointers[static_cast<size_t>(c)] = outModel.data[static_cast<size_t>(c)].data();
        }
        // Two calls, so state carried between calls counts too.
        Render(*d.plugin, w, s, in.get(), out.get(), offset, 40);
        Render(*d.plugin, w, s, in.get(), out.get(), offset + 40, n - 40);
        model.Process(s, w, channels, inModel.get(), outModel.get(), offset, 40);
        model.Process(s, w, channels, inModel.get(), outModel.get(), offset + 40, n - 40);
        const std::string where = std::to_string(channels) + " ch, shuffle " + std::to_string(shuffled) + ", routine " +
                                  std::to_string(index);
        for (int c = 0; c < channels; ++c) {
          const auto k = static_cast<size_t>(c);
          EXPECT_TRUE(SameBits(out.data[k], outModel.data[k])) << where << " channel " << c;
          EXPECT_TRUE(model.lines[k].Matches(v.mainLines[0][c])) << where;
          // For an unshuffled tap the model holds only empty placeholder lines, which would never
          // match the voice's rings.
          if (shuffled) {
            EXPECT_TRUE(model.shuffles[k].Matches(v.shuffleLines[0][c])) << where;
          }
          EXPECT_TRUE(SameMemory(model.highMain[k], v.mainHighPassStates[0][c])) << where;
          EXPECT_TRUE(SameMemory(model.lowMain[k], v.mainLowPassStates[0][c])) << where;
          // Compared for unshuffled taps too: there the shuffle memories must keep their start
          // values on both sides.
          EXPECT_TRUE(SameMemory(model.highShuffle[k], v.shuffleHighPassStates[0][c])) << where;
          EXPECT_TRUE(SameMemory(model.lowShuffle[k], v.shuffleLowPassStates[0][c])) << where;
        }
        EXPECT_EQ(model.freezeAmount, v.freezeGain[0]) << where;
        ++compared;
      }
    }
  }
  // 3 channel counts * 2 shuffle settings * 192 routines.
  EXPECT_EQ(compared, 1152);
}

// Saturation routines at a constant amount with lines outside any glide or cross-fade shape
// the writes of several samples in one lane-kernel call where every read of the batch lies
// before its writes: lines 32 samples long or longer; shorter ones shape sample by sample. Either
// way every routine matches the per-sample model bit for bit: the plain routines at every
// lane-kernel variant, and those with ramps and both predelays at the dispatched one.
TEST(DelayKernelStages, BatchedSaturationMatchesTheModelAtEveryVariant) {
  using LaneSelector = MSaturationProcessLanesFn (*)(char, char, int);
  std::vector<std::pair<const char*, LaneSelector>> variants = {{"Default", &MGetSaturationProcessLanesFn_Default}};
  // A variant joins the list only when the processor reports a sufficient level; calling it
  // elsewhere would stop the test with an illegal instruction.
  if (MSystemInformationBase::GetInstructionSet() >= 8) variants.push_back({"AVX2", &MGetSaturationProcessLanesFn_AVX2});
  if (MSystemInformationBase::GetInstructionSet() >= 9)
    variants.push_back({"AVX512", &MGetSaturationProcessLanesFn_AVX512});
  std::mt19937 random(23);
  std::uniform_real_distribution<float> noise(-1, 1);
  int compared = 0;
  // ramp: pan, gain and feedback moving; offsets: both predelays switched in (stereo only).
  auto check = [&](const char* variant, LaneSelector select, int length, int channels, bool shuffled, int index,
                   bool ramp, bool offsets) {
    Switches w;
    w.mode = index / 64;
    w.highPass = (index >> 5) & 1;
    w.lowPass = (index >> 4) & 1;
    w.saturation = 1;
    w.freeze = (index >> 2) & 1;
    w.silence = (index >> 1) & 1;
    w.algorithm = index & 1;
    w.ramp = ramp;
    w.leftOffset = w.rightOffset = offsets;
    Delay d(channels, 48000);
    auto& v = d.voice();
    Set(d->tapParameters[0].shuffleParameter, shuffled ? 0.3 : 0.0);
    v.SetTapDelay(*d.plugin, w.algorithm, 0, length);
    // A null selector keeps the lane kernel that the voice already has.
    if (select) v.saturator.processLanes = select(0, 0, 4);  // the voice's stage: Clip1, no knee
    for (int c = 0; c < channels; ++c)
      for (auto* line : {&v.mainLines[0][c], &v.shuffleLines[0][c]}) {
        // A line still in transition would not take the batched path this test is about. A failed
        // ASSERT leaves only this lambda, and the case is then missing from the final count.
        ASSERT_LE(Access::Remaining(*line), 0);
        for (int i = 0; i < line->GetRingSize(); ++i) Access::Ring(*line)[i] = noise(random) * 3.0f;
      }
    if (offsets) {
      // Unequal lengths, so predelays exchanged between left and right give different output.
      v.offsetLines[0][0].SetCount(30);
      v.offsetLines[0][1].SetCount(12);
      for (auto* line : {&v.offsetLines[0][0], &v.offsetLines[0][1]})
        for (int i = 0; i < line->GetRingSize(); ++i) Access::Ring(*line)[i] = noise(random);
    }
    v.UpdateBandPass(*d.plugin, 300, 2500, 0.9);
    v.freezeGain[0] = w.freeze ? 0.6f : 0.0f;
    v.freezeStep[0] = -1.0f / 64;
    State s = Values(0.6, 0.9, channels == 2 ? -0.3 : 0.0);
    // The saturation step is left alone here, as batching needs a constant amount.
    s.saturation = 0.7;
    if (ramp) {
      // From -0.3 in steps of 0.013 the panorama becomes positive after 24 samples, inside the
      // first block of 37, so both branches of the pan law are used. Both sides start the ramps
      // again in the second call, because each call receives the same state.
      s.panoramaStep = 0.013;
      s.gainSquaredStep = -0.002;
      s.feedbackSquaredStep = 0.001;
    }
    auto model = delay_reference::Tap::From(v, 0);
    const int n = 61, offset = 3;
    Buffers in(channels, n + offset), out(channels, n + offset);
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n + offset; ++i) {
        in.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = noise(random) * (i % 5 == 0 ? 30.0f : 2.0f);
        out.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = noise(random);
      }
    Buffers inModel = in, outModel = out;
    for (int c = 0; c < channels; ++c) {
      inModel.pointers[static_cast<size_t>(c)] = inModel.data[static_cast<size_t>(c)].data();
      outModel.pointers[static_cast<size_t>(c)] = outModel.data[static_cast<size_t>(c)].data();
    }
    // RunBlock takes the switches at run time and, unlike Render, also covers ramps and predelays.
    // Every field of w has to be carried over, or kernel and model would run different settings.
    MEchotrailPlugin::ProcessBlockSwitches b;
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
    // A block that ends inside a batch, then the rest.
    ASSERT_TRUE(d->RunBlock(b, s, v, 0, in.get(), out.get(), offset, 37));
    ASSERT_TRUE(d->RunBlock(b, s, v, 0, in.get(), out.get(), offset + 37, n - 37));
    model.Process(s, w, channels, inModel.get(), outModel.get(), offset, 37);
    model.Process(s, w, channels, inModel.get(), outModel.get(), offset + 37, n - 37);
    const std::string where = std::string(variant) + ", length " + std::to_string(length) + ", " +
                              std::to_string(channels) + " ch, shuffle " + std::to_string(shuffled) + ", routine " +
                              std::to_string(index) + (ramp ? ", ramp" : "") + (offsets ? ", offsets" : "");
    for (int c = 0; c < channels; ++c) {
      const auto k = static_cast<size_t>(c);
      EXPECT_TRUE(SameBits(out.data[k], outModel.data[k])) << where << " channel " << c;
      EXPECT_TRUE(model.lines[k].Matches(v.mainLines[0][c])) << where;
      if (shuffled) {
        EXPECT_TRUE(model.shuffles[k].Matches(v.shuffleLines[0][c])) << where;
      }
      EXPECT_TRUE(SameMemory(model.highMain[k], v.mainHighPassStates[0][c])) << where;
      EXPECT_TRUE(SameMemory(model.lowMain[k], v.mainLowPassStates[0][c])) << where;
      EXPECT_TRUE(SameMemory(model.highShuffle[k], v.shuffleHighPassStates[0][c])) << where;
      EXPECT_TRUE(SameMemory(model.lowShuffle[k], v.shuffleLowPassStates[0][c])) << where;
    }
    EXPECT_EQ(model.freezeAmount, v.freezeGain[0]) << where;
    ++compared;
  };
  // The step expression visits only routine numbers with the saturation bit: 8 to 15, then 15 + 9
  // = 24 to 31, and so on. That is 96 of the 192.
  for (int channels : {1, 2})
    for (bool shuffled : {false, true})
      for (int index = 8; index < 192; index += ((index + 1) & 8) ? 1 : 9) {
        for (const auto& [variant, select] : variants)
          for (int length : {31, 32, 40}) check(variant, select, length, channels, shuffled, index, false, false);
        // One length shaped sample by sample and one long enough for batches, each with ramps and,
        // in stereo, with predelays.
        for (int length : {5, 40}) {
          check("dispatched", nullptr, length, channels, shuffled, index, true, false);
          if (channels == 2) {
            check("dispatched", nullptr, length, channels, shuffled, index, false, true);
            check("dispatched", nullptr, length, channels, shuffled, index, true, true);
          }
        }
      }
  // Per shuffle setting and routine: for each of the two channel counts 3 lengths per variant plus
  // 2 ramp cases, and 4 predelay cases for stereo. With only the Default variant that is 2 * 96 *
  // (2 * 5 + 4) = 2688.
  EXPECT_EQ(compared, 2 * 96 * (2 * (static_cast<int>(variants.size()) * 3 + 2) + 4));
}

// Held saturation shapes each line's stretch of its ring in place: a stretch that runs over
// the ring's end is shaped in two parts, in sample order, and an anti-aliased stage (no lane
// kernel, a memory per line) sees every line's values in order on that line's memory. Each
// case starts the writes a few samples before the ring's end, and the blocks end inside a
// batch; lines, outputs and saturator memories bit for bit against the per-sample model.
TEST(DelayKernelStages, HeldSaturationOverTheRingsEndAndOnEachLinesMemory) {
  struct Case {
    // beforeEnd is how many samples can be written before the write index wraps.
    int length, beforeEnd, shape, channels;
    bool antialiased, shuffled;
  };
  const Case cases[] = {
      {40, 5, 4, 2, false, false}, {32, 3, 4, 2, false, true}, {40, 7, 4, 2, true, false},
      {100, 31, 0, 1, true, true}, {33, 1, 5, 2, true, true},  {64, 11, 6, 1, true, false},
  };
  std::mt19937 random(29);
  std::uniform_real_distribution<float> noise(-1, 1);
  for (const Case& t : cases)
    for (int mode = 0; mode < 3; ++mode)
      for (int rest : {0, 4, 2, 48 + 1}) {  // none, freeze, silence, both filters and Modern
        // 8 is the saturation bit, always on here. Mode 2 with rest 49 gives 128 + 8 + 49 = 185:
        // both filters, saturation and algorithm 1.
        const int index = mode * 64 + 8 + rest;
        Switches w;
        w.mode = mode;
        w.highPass = (index >> 5) & 1;
        w.lowPass = (index >> 4) & 1;
        w.saturation = 1;
        w.freeze = (index >> 2) & 1;
        w.silence = (index >> 1) & 1;
        w.algorithm = index & 1;
        Delay d(t.channels, 48000);
        auto& v = d.voice();
        Set(d->tapParameters[0].shuffleParameter, t.shuffled ? 0.3 : 0.0);
        v.SetTapDelay(*d.plugin, w.algorithm, 0, t.length);
        v.saturator.Initialize(t.shape, 0.0, 1, t.antialiased ? 1 : 0);
        // Makes sure the case really runs the kind of stage it is meant for.
        ASSERT_EQ(v.saturator.IsAntialiased(), t.antialiased);
        v.saturator.evenAmount = 0.3f;
        for (int c = 0; c < t.channels; ++c)
          for (auto* line : {&v.mainLines[0][c], &v.shuffleLines[0][c]}) {
            ASSERT_LE(Access::Remaining(*line), 0);
            const int size = line->GetRingSize();
            // The spacing of the two indices is the line's delay, so it is measured before either
            // is moved and then kept. In a ring of 64 with write 40 and read 0 it is 40; beforeEnd
            // 5 moves write to 59 and read to 19.
            const int distance = (Access::Write(*line) - Access::Read(*line)) & (size - 1);
            Access::Write(*line) = size - t.beforeEnd;
            Access::Read(*line) = (size - t.beforeEnd - distance) & (size - 1);
            for (int i = 0; i < size; ++i) Access::Ring(*line)[i] = noise(random) * 3.0f;
          }
        for (auto* list : {&v.mainSaturationStates[0], &v.shuffleSaturationStates[0]})
          for (int c = 0; c < t.channels; ++c) (*list)[c] = MSaturationState{0.2 * c, 0.1, 0.3};
        v.UpdateBandPass(*d.plugin, 300, 2500, 0.9);
        v.freezeGain[0] = w.freeze ? 0.6f : 0.0f;
        v.freezeStep[0] = -1.0f / 64;
        State s = Values(0.6, 0.9, t.channels == 2 ? -0.3 : 0.0);
        s.saturation = 0.7;
        auto model = delay_reference::Tap::From(v, 0);
        const int n = 61;
        Buffers in(t.channels, n), out(t.channels, n);
        for (int c = 0; c < t.channels; ++c)
          for (int i = 0; i < n; ++i) {
            in.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = noise(random) * 2.0f;
            out.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = noise(random);
          }
        Buffers inModel = in, outModel = out;
        for (int c = 0; c < t.channels; ++c) {
          inModel.pointers[static_cast<size_t>(c)] = inModel.data[static_cast<size_t>(c)].data();
          outModel.pointers[static_cast<size_t>(c)] = outModel.data[static_cast<size_t>(c)].data();
        }
        // Both calls go through the routine table; the second continues from indices and memories
        // that the first left behind.
        Render(*d.plugin, w, s, in.get(), out.get(), 0, 37);
        Render(*d.plugin, w, s, in.get(), out.get(), 37, n - 37);
        model.Process(s, w, t.channels, inModel.get(), outModel.get(), 0, 37);
        model.Process(s, w, t.channels, inModel.get(), outModel.get(), 37, n - 37);
        const std::string where = "length " + std::to_string(t.length) + ", shape " + std::to_string(t.shape) +
                                  (t.antialiased ? " anti-aliased" : "") + ", " + std::to_string(t.channels) +
                                  " ch, shuffle " + std::to_string(t.shuffled) + ", routine " + std::to_string(index);
        for (int c = 0; c < t.channels; ++c) {
          const auto k = static_cast<size_t>(c);
          EXPECT_TRUE(SameBits(out.data[k], outModel.data[k])) << where << " channel " << c;
          EXPECT_TRUE(model.lines[k].Matches(v.mainLines[0][c])) << where;
          if (t.shuffled) {
            EXPECT_TRUE(model.shuffles[k].Matches(v.shuffleLines[0][c])) << where;
          }
          // Each line has its own saturator memory, and a mix-up could leave the output of this
          // short run untouched, so the memories are compared directly. Both lists are checked
          // even without shuffling, where the one not in use must keep its start values.
          EXPECT_EQ(std::memcmp(&model.saturationMain[k], &v.mainSaturationStates[0][c], sizeof(MSaturationState)), 0)
              << where;
          EXPECT_EQ(
              std::memcmp(&model.saturationShuffle[k], &v.shuffleSaturationStates[0][c], sizeof(MSaturationState)), 0)
              << where;
        }
      }
}
