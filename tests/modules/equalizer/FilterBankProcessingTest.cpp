// Running filter banks over audio: the fixed cascade (also over two channels at once) and the
// cascade whose gain sections follow a per-sample gain control, against its per-sample design.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "dsp/kernels/MFilterKernels.h"
#include "modules/equalizer/MFilterBank.h"

namespace {

constexpr double kRate = 48000;

std::vector<float> Sine(int n, double frequency, double amplitude) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * i / kRate));
  return x;
}

MFilterBank PeakBank(double gain, double weight = 1) {
  MFilterBank bank;
  bank.InitializeResonant(MFilterType::Peak, gain, 1000, kRate, 1.0, weight);
  return bank;
}

// Runs a bank dynamically over one channel with a constant control.
std::vector<float> RunDynamic(MFilterBank& bank, MFilterBank::State& state, std::vector<float> x, float gain,
                              double saturation = 0) {
  const int n = static_cast<int>(x.size());
  std::vector<float> control(n, gain), multipliers(n), out(n);
  MFilterBank::State* states[1] = {&state};
  float* in[1] = {x.data()};
  float* outs[1] = {out.data()};
  bank.ProcessSamplesDynamic<float>(states, in, outs, n, 1, control.data(), multipliers.data(), saturation);
  return out;
}

std::vector<float> RunStatic(MFilterBank& bank, MFilterBank::State& state, std::vector<float> x,
                             double saturation = 0) {
  std::vector<float> out(x.size());
  bank.ProcessSamples<float>(state, x.data(), out.data(), static_cast<int>(x.size()), nullptr, saturation);
  return out;
}

void ExpectNear(const std::vector<float>& a, const std::vector<float>& b, double tolerance) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tolerance) << i;
}

}  // namespace

TEST(FilterBankProcessing, EmptyBankLeavesOutputAndPointersUntouched) {
  MFilterBank bank;
  MFilterBank::State state;
  std::vector<float> x(16, 0.5f), out(16, 7.0f), control(16, 6.0f), multipliers(16);
  bank.ProcessSamples<float>(state, x.data(), out.data(), 16, multipliers.data(), 0);
  for (float v : out) ASSERT_EQ(v, 7.0f);
  MFilterBank::State* states[1] = {&state};
  float* in[1] = {x.data()};
  float* outs[1] = {out.data()};
  bank.ProcessSamplesDynamic<float>(states, in, outs, 16, 1, control.data(), multipliers.data(), 0);
  EXPECT_EQ(in[0], x.data());
  EXPECT_EQ(outs[0], out.data());
  for (float v : out) ASSERT_EQ(v, 7.0f);
}

TEST(FilterBankProcessing, SaturationSwitchesOnAtOneHundredMillionth) {
  const std::vector<float> x = Sine(256, 1000, 4.0);  // loud enough to reach the saturating range
  for (double saturation : {0.99e-8, 1e-8, 0.25}) {
    SCOPED_TRACE(saturation);
    MFilterBank bank = PeakBank(12);
    MFilterBank::State state;
    const std::vector<float> out = RunStatic(bank, state, x, saturation);
    // The reference: the section kernels themselves.
    MFilterState reference{};
    std::vector<float> expected(x.size());
    const bool saturating = saturation >= 1e-8;
    if (saturating)
      MFilterProcessSamplesFloatWithSaturationPtr(bank.GetFilter(0), reference, x.data(), expected.data(), 256,
                                                  static_cast<float>(saturation));
    else
      MFilterProcessSamplesFloatPtr(bank.GetFilter(0), reference, x.data(), expected.data(), 256);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(state.states[0].y1, reference.y1);

    // The dynamic cascade: the first sample's output is the linear one in either case, but the
    // stored output is bent only when saturating.
    MFilterBank dynamic = PeakBank(0), linearBank = PeakBank(0);
    MFilterBank::State dynamicState, linearState;
    const std::vector<float> first = RunDynamic(dynamic, dynamicState, {4.0f}, 12, saturation);
    const std::vector<float> linear = RunDynamic(linearBank, linearState, {4.0f}, 12, 0);
    EXPECT_EQ(first, linear);
    if (saturating)
      EXPECT_LT(dynamicState.states[0].y1, linearState.states[0].y1);
    else
      EXPECT_EQ(dynamicState.states[0].y1, linearState.states[0].y1);
  }
}

TEST(FilterBankProcessing, OutputsStayWithinOneHundredThousand) {
  std::vector<float> x = Sine(512, 1000, 1e9);
  MFilterBank bank = PeakBank(24);
  MFilterBank::State a, b;
  for (float v : RunStatic(bank, a, x)) ASSERT_LE(std::fabs(v), 100000.0f);
  MFilterBank dynamic = PeakBank(0);
  for (float v : RunDynamic(dynamic, b, x, 30, 0.5)) ASSERT_LE(std::fabs(v), 100000.0f);
}

TEST(FilterBankProcessing, ChangedSectionCountZeroesOnlyThatBanksStates) {
  MFilterBank changing = PeakBank(6), other = PeakBank(6);
  MFilterBank::State changingState, otherState;
  const std::vector<float> x = Sine(64, 500, 0.5);
  RunStatic(changing, changingState, x);
  RunStatic(other, otherState, x);
  const MFilterState before = otherState.states[0];
  ASSERT_NE(changingState.states[0].y1, 0.0);

  // Same count: the history carries on.
  changing.Initialize(MFilterBankType::Peak, 3, 1000, kRate, 1.0, 0.5, 0);
  ASSERT_EQ(changing.GetCount(), 1);
  RunStatic(changing, changingState, {});
  EXPECT_NE(changingState.states[0].y1, 0.0);

  changing.InitializeResonant(MFilterType::Peak, 3, 2000, kRate, 1.0, 1);  // two sections now
  RunStatic(changing, changingState, {});
  ASSERT_EQ(changingState.states.GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(changingState.states[i].y1, 0.0);
    EXPECT_EQ(changingState.states[i].x1, 0.0);
    EXPECT_EQ(changingState.states[i].y2, 0.0);
    EXPECT_EQ(changingState.states[i].x2, 0.0);
  }
  EXPECT_EQ(changingState.prepared, 2);
  EXPECT_EQ(otherState.states[0].y1, before.y1);
  EXPECT_EQ(otherState.states[0].x2, before.x2);
}

TEST(FilterBankProcessing, DynamicCascadeHandsOutputPointersBackAsInputs) {
  MFilterBank bank = PeakBank(0);
  bank.InitializeResonant(MFilterType::LowPass, 0, 8000, kRate, 0.7, 0);
  std::vector<float> l = Sine(32, 300, 0.5), r = Sine(32, 700, 0.5), lo(32), ro(32), control(32, 3), m(32);
  MFilterBank::State sl, sr;
  MFilterBank::State* states[2] = {&sl, &sr};
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {lo.data(), ro.data()};
  bank.ProcessSamplesDynamic<float>(states, in, out, 32, 2, control.data(), m.data(), 0);
  EXPECT_EQ(in[0], lo.data());
  EXPECT_EQ(in[1], ro.data());
  // Each channel has its own history: the right channel equals a mono run over it.
  MFilterBank mono = PeakBank(0);
  mono.InitializeResonant(MFilterType::LowPass, 0, 8000, kRate, 0.7, 0);
  MFilterBank::State sm;
  EXPECT_EQ(RunDynamic(mono, sm, Sine(32, 700, 0.5), 3), ro);
}

TEST(FilterBankProcessing, ZeroControlMakesEveryGainSectionFlat) {
  const std::vector<float> x = Sine(400, 150, 0.7);
  MFilterBank slope;
  slope.Initialize(MFilterBankType::LowSlope, -9, 1000, kRate, 1, 0.5, 5);
  ASSERT_GT(slope.GetCount(), 2);
  MFilterBank::State state;
  ExpectNear(RunDynamic(slope, state, x, 0), x, 1e-6);

  // A bank whose first gain section carries no weight has no gain to follow: flat.
  MFilterBank unweighted = PeakBank(0, 0);
  MFilterBank::State unweightedState;
  ExpectNear(RunDynamic(unweighted, unweightedState, x, 12), x, 1e-6);
}

TEST(FilterBankProcessing, WeightZeroSectionFollowsThePreviousWeightedOne) {
  const std::vector<float> x = Sine(600, 1000, 0.5);
  MFilterBank dynamic;
  dynamic.InitializeResonant(MFilterType::Peak, 0, 1000, kRate, 1.0, 0.5);
  dynamic.InitializeResonant(MFilterType::Peak, 0, 3000, kRate, 2.0, 0);
  MFilterBank designed;
  designed.InitializeResonant(MFilterType::Peak, 5, 1000, kRate, 1.0, 0.5);
  designed.InitializeResonant(MFilterType::Peak, 5, 3000, kRate, 2.0, 0);
  MFilterBank::State a, b;
  ExpectNear(RunDynamic(dynamic, a, x, 10), RunStatic(designed, b, x), 1e-6);
}

TEST(FilterBankProcessing, ConstantControlEqualsTheStaticDesign) {
  const std::vector<float> x = Sine(1000, 1000, 1.0);
  MFilterBank dynamic = PeakBank(0), designed = PeakBank(6);
  MFilterBank::State a, b;
  ExpectNear(RunDynamic(dynamic, a, x, 6), RunStatic(designed, b, x), 1e-6);
}

// Section states in room an owner lent run exactly as states of their own, through every
// move: lent before the first block, lent after blocks ran (the history moves in), lent anew
// to another room, and a bank growing past the lent room (the states move to storage of
// their own). Lent room beyond the sections a bank runs is never written.
TEST(FilterBankProcessing, StatesInLentRoomRunAsStatesOfTheirOwn) {
  struct Case {
    const char* name;
    int firstRoom, firstAt;    // room lent before block firstAt (-1: never)
    int secondRoom, secondAt;  // another room lent before block secondAt (-1: never)
    bool grownIntoOwn;         // the growth at block 3 outgrows the room
  };
  const Case cases[] = {
      {"lent from the start", 8, 0, 0, -1, false},
      {"lent after blocks ran", 8, 2, 0, -1, false},
      {"lent anew to another room", 8, 1, 7, 4, false},
      {"outgrown room", 4, 0, 0, -1, true},
  };
  constexpr int kFewer = 3, kMore = 6, kBlocks = 6;
  const MFilterState sentinel{7, 7, 7, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MFilterState> first(static_cast<size_t>(c.firstRoom), sentinel);
    std::vector<MFilterState> second(static_cast<size_t>(c.secondRoom), sentinel);
    MFilterBank bank, reference;
    MFilterBank::State lent, own;
    for (int b = 0; b < kBlocks; ++b) {
      const int sections = b < 3 ? kFewer : kMore;
      for (MFilterBank* k : {&bank, &reference}) k->InitializeHarmonics(MFilterType::Peak, 4, 1, 150, kRate, sections);
      ASSERT_EQ(bank.GetCount(), sections);
      if (b == c.firstAt) lent.states.Lend(first.data(), c.firstRoom);
      if (b == c.secondAt) lent.states.Lend(second.data(), c.secondRoom);
      const std::vector<float> x = Sine(64, 200 + 300 * b, 0.5);
      ASSERT_EQ(RunStatic(bank, lent, x), RunStatic(reference, own, x)) << "block " << b;
    }
    EXPECT_EQ(lent.states.IsLent(), !c.grownIntoOwn);
    ASSERT_EQ(lent.states.GetCount(), kMore);
    for (int i = 0; i < kMore; ++i) EXPECT_EQ(lent.states[i].y1, own.states[i].y1) << i;
    std::vector<MFilterState>& last = c.secondAt >= 0 ? second : first;
    if (!c.grownIntoOwn) {
      for (size_t i = kMore; i < last.size(); ++i) EXPECT_EQ(last[i].y1, sentinel.y1) << "room " << i << " written";
    }
  }
}

namespace {

// A bank of several shapes: none, one section, a slope cascade, a harmonic series, and fixed
// (gainless) sections around a gain section.
MFilterBank PairBank(int shape) {
  MFilterBank bank;
  switch (shape) {
    case 1: bank.InitializeResonant(MFilterType::Peak, 6, 1000, kRate, 1.0, 1); break;
    case 2: bank.Initialize(MFilterBankType::LowSlope, -9, 1000, kRate, 1, 0.5, 5); break;
    case 3: bank.InitializeHarmonics(MFilterType::Peak, 4, 1, 150, kRate, 6); break;
    case 4:
      bank.InitializeResonant(MFilterType::LowPass, 0, 8000, kRate, 0.7, 0);
      bank.InitializeResonant(MFilterType::Peak, 0, 1000, kRate, 1.0, 1);
      bank.InitializeResonant(MFilterType::HighPass, 0, 60, kRate, 0.7, 0);
      break;
    default: break;
  }
  return bank;
}

std::vector<float> PairNoise(int n, unsigned seed) {
  std::vector<float> x(n);
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int>(seed >> 8) % 2000 - 1000) / 1000.0f;
  }
  return x;
}

void ExpectSameStates(const MFilterBank::State& a, const MFilterBank::State& b) {
  ASSERT_EQ(a.states.GetCount(), b.states.GetCount());
  EXPECT_EQ(a.prepared, b.prepared);
  for (int i = 0; i < a.states.GetCount(); ++i) {
    EXPECT_EQ(a.states[i].y1, b.states[i].y1) << i;
    EXPECT_EQ(a.states[i].x1, b.states[i].x1) << i;
    EXPECT_EQ(a.states[i].y2, b.states[i].y2) << i;
    EXPECT_EQ(a.states[i].x2, b.states[i].x2) << i;
  }
}

// Blocks of these lengths in turn: shorter than a group of four, odd, the 8-sample start of
// the group form, longer than the pair kernel's chunk of 128.
constexpr int kPairBlocks[] = {1, 3, 8, 17, 64, 300, 5};

}  // namespace

TEST(FilterBankProcessing, PairEqualsTheCascadeOnEachChannelInTurn) {
  for (int shape = 0; shape <= 4; ++shape) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << (inPlace ? " in place" : ""));
      MFilterBank bank = PairBank(shape);
      MFilterBank::State pairA, pairB, singleA, singleB;
      const std::vector<float> a = PairNoise(400, 3), b = PairNoise(400, 8);
      for (int block : kPairBlocks) {
        std::vector<float> inA(a.begin(), a.begin() + block), inB(b.begin(), b.begin() + block);
        std::vector<float> outA(block, 7.0f), outB(block, 7.0f), refA(block, 7.0f), refB(block, 7.0f);
        float* toA = inPlace ? inA.data() : outA.data();
        float* toB = inPlace ? inB.data() : outB.data();
        std::vector<float> fromA = inA, fromB = inB;
        bank.ProcessSamplesPair(pairA, pairB, inA.data(), inB.data(), toA, toB, block);
        bank.ProcessSamples<float>(singleA, fromA.data(), refA.data(), block, nullptr, 0);
        bank.ProcessSamples<float>(singleB, fromB.data(), refB.data(), block, nullptr, 0);
        // An empty bank leaves the output as it was, in place the input.
        if (shape == 0 && inPlace) {
          refA = fromA;
          refB = fromB;
        }
        ASSERT_EQ(std::vector<float>(toA, toA + block), refA) << "block " << block;
        ASSERT_EQ(std::vector<float>(toB, toB + block), refB) << "block " << block;
        ExpectSameStates(pairA, singleA);
        ExpectSameStates(pairB, singleB);
      }
    }
  }
}

TEST(FilterBankProcessing, PairGrowsAndZeroesStatesAsTheCascadeDoes) {
  MFilterBank bank = PairBank(1);
  MFilterBank::State pairA, pairB, singleA, singleB;
  std::vector<float> x = PairNoise(64, 5), y = PairNoise(64, 6), out(64);
  auto run = [&] {
    std::vector<float> outA(64), outB(64), refA(64), refB(64);
    bank.ProcessSamplesPair(pairA, pairB, x.data(), y.data(), outA.data(), outB.data(), 64);
    bank.ProcessSamples<float>(singleA, x.data(), refA.data(), 64, nullptr, 0);
    bank.ProcessSamples<float>(singleB, y.data(), refB.data(), 64, nullptr, 0);
    EXPECT_EQ(outA, refA);
    EXPECT_EQ(outB, refB);
    ExpectSameStates(pairA, singleA);
    ExpectSameStates(pairB, singleB);
  };
  run();
  for (int shape : {3, 2}) {  // another section count: the states grow or are zeroed
    const int before = bank.GetCount();
    bank = PairBank(shape);
    ASSERT_NE(bank.GetCount(), before);
    run();
  }
}

// With rows kept for its first sections, the pair still gives the cascade's bits on each
// channel in turn when the bank is rebuilt between blocks (other frequencies and gains, the
// same section count so that the states run on): the kept rows follow every rebuild, and
// sections beyond the rows run without.
TEST(FilterBankProcessing, PairWithKeptRowsFollowsEveryRebuild) {
  MFilterPairKeptGroups rows[2];
  MFilterBank::State pairA, pairB, singleA, singleB;
  for (int block = 0; block < 6; ++block) {
    MFilterBank bank;
    bank.InitializeResonant(MFilterType::Peak, 6 - 3 * block, 1000 + 700 * block, kRate, 1.0, 1);
    bank.InitializeResonant(MFilterType::LowPass, 0, 9000 - 500 * (block % 2), kRate, 0.7, 0);
    bank.InitializeResonant(MFilterType::HighShelf, 4, 5000, kRate, 0.7, 1);
    std::vector<float> x = PairNoise(64, 11 + block), y = PairNoise(64, 31 + block);
    std::vector<float> outA(64), outB(64), refA(64), refB(64);
    bank.ProcessSamplesPair(pairA, pairB, x.data(), y.data(), outA.data(), outB.data(), 64, rows, 2);
    bank.ProcessSamples<float>(singleA, x.data(), refA.data(), 64, nullptr, 0);
    bank.ProcessSamples<float>(singleB, y.data(), refB.data(), 64, nullptr, 0);
    ASSERT_EQ(outA, refA) << "block " << block;
    ASSERT_EQ(outB, refB) << "block " << block;
    ExpectSameStates(pairA, singleA);
    ExpectSameStates(pairB, singleB);
  }
}

// A moving control over blocks longer than the runs the designs are formed in: every
// channel's output is, bit for bit, the section redesigned sample by sample from the
// multipliers the block used, stepped in double precision and limited; the section keeps the
// last sample's design and each channel its own history across blocks. PeakAnalog is
// designed sample by sample, the others a run at a time. The control also held still in
// stretches (clipped at a floor, as a gain below its threshold is) from the second sample of
// a block on and after single moving samples, so that they start and end inside the design
// runs: the held samples take the design before them.
namespace {

// Runs the bank dynamically over the channels x with the control (shared, one gain a sample)
// and checks every output, to the bit, against the per-sample design of `reference` stepped
// from the channel's expected memory, which moves on with it.
void ExpectPerSampleDesign(MFilterBank& bank, MFilter& reference, std::vector<MFilterBank::State>& states,
                           std::vector<MFilterState>& expected, std::vector<std::vector<float>>& x,
                           const std::vector<float>& control) {
  const size_t channels = x.size(), n = control.size();
  std::vector<float> gains = control, multipliers(n);
  std::vector<std::vector<float>> y(channels, std::vector<float>(n));
  std::vector<MFilterBank::State*> statePointers;
  std::vector<float*> in, out;
  for (size_t c = 0; c < channels; ++c) {
    statePointers.push_back(&states[c]);
    in.push_back(x[c].data());
    out.push_back(y[c].data());
  }
  bank.ProcessSamplesDynamic<float>(statePointers.data(), in.data(), out.data(), static_cast<int>(n),
                                    static_cast<int>(channels), gains.data(), multipliers.data(), 0);
  for (size_t c = 0; c < channels; ++c) {
    MFilterState& s = expected[c];
    for (size_t j = 0; j < n; ++j) {
      reference.InitializeWithMultiplier(multipliers[j]);
      const double input = x[c][j];
      double v = reference.b0 * input + reference.b1 * s.x1 + reference.b2 * s.x2 + reference.fb1 * s.y1 +
                 reference.fb2 * s.y2;
      v = std::min(std::max(v, -100000.0), 100000.0);
      s = MFilterState{v, input, s.y1, s.x1};
      ASSERT_EQ(y[c][j], static_cast<float>(v)) << "channel " << c << ", sample " << j << " of " << n;
    }
  }
  // The section is left with the last sample's design.
  const MFilter& section = bank.GetFilter(0);
  EXPECT_EQ(section.b0, reference.b0);
  EXPECT_EQ(section.fb1, reference.fb1);
  EXPECT_EQ(section.b1, reference.b1);
  EXPECT_EQ(section.fb2, reference.fb2);
  EXPECT_EQ(section.b2, reference.b2);
}

}  // namespace

TEST(FilterBankProcessing, MovingControlFollowsThePerSampleDesignExactly) {
  const MFilterType::Enum types[] = {MFilterType::Peak, MFilterType::LowShelf, MFilterType::HighShelf,
                                     MFilterType::PeakAnalog};
  for (MFilterType::Enum type : types) {
    for (int channels : {1, 2, 3})
    for (bool held : {false, true}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", " << channels << " channels" << (held ? ", held" : ""));
      MFilterBank bank;
      bank.InitializeResonant(type, 0, 900, kRate, 0.8, 0.75);
      MFilter reference = bank.GetFilter(0);
      std::vector<MFilterBank::State> states(static_cast<size_t>(channels));
      std::vector<MFilterState> expectedStates(static_cast<size_t>(channels), MFilterState{});
      for (int n : {600, 1, 257}) {
        std::vector<std::vector<float>> x;
        std::vector<float> control(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) {
          const float moving = static_cast<float>(18 * std::sin(j * (held ? 0.03 : 0.01)) - 6);
          control[static_cast<size_t>(j)] = held && j % 37 != 0 ? std::max(moving, -2.0f) : moving;
        }
        for (int c = 0; c < channels; ++c) x.push_back(Sine(n, 300 + 400 * c, 0.8));
        ASSERT_NO_FATAL_FAILURE(ExpectPerSampleDesign(bank, reference, states, expectedStates, x, control));
        for (int c = 0; c < channels; ++c) {
          const MFilterState& s = expectedStates[static_cast<size_t>(c)];
          const MFilterState& got = states[static_cast<size_t>(c)].states[0];
          EXPECT_EQ(got.y1, s.y1);
          EXPECT_EQ(got.x2, s.x2);
        }
      }
    }
  }
}

// Two channels through the dynamic cascade give, bit for bit, each channel run alone, with
// a moving control over inputs that drive the sections past the output limit both ways and
// into infinities and not-a-number, with the histories saturated or not, in place.
TEST(FilterBankProcessing, DynamicPairEqualsEachChannelAloneAtTheLimits) {
  constexpr int kLength = 700;
  std::vector<float> a = PairNoise(kLength, 11), b = PairNoise(kLength, 12);
  a[40] = 3e9f;
  a[41] = -3e9f;
  b[42] = 2e6f;
  a[300] = INFINITY;
  b[350] = -INFINITY;
  b[100] = NAN;
  a[511] = NAN;
  std::vector<float> control(kLength), multipliers(kLength);
  for (int j = 0; j < kLength; ++j) control[static_cast<size_t>(j)] = static_cast<float>(18 * std::sin(j * 0.02) - 4);
  auto sameBits = [](const void* x, const void* y, size_t bytes) { return std::memcmp(x, y, bytes) == 0; };
  for (int shape = 1; shape <= 4; ++shape) {
    for (double saturation : {0.0, 0.4}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << ", saturation " << saturation);
      MFilterBank pair = PairBank(shape), aloneA = PairBank(shape), aloneB = PairBank(shape);
      MFilterBank::State pairA, pairB, singleA, singleB;
      std::vector<float> pa = a, pb = b, sa = a, sb = b;
      for (int start = 0, k = 0; start < kLength; ++k) {
        const int n = std::min(kPairBlocks[k % std::size(kPairBlocks)], kLength - start);
        float* c = control.data() + start;
        MFilterBank::State* states[2] = {&pairA, &pairB};
        float* in[2] = {pa.data() + start, pb.data() + start};
        float* out[2] = {in[0], in[1]};
        pair.ProcessSamplesDynamic<float>(states, in, out, n, 2, c, multipliers.data(), saturation);
        for (int ch = 0; ch < 2; ++ch) {
          MFilterBank::State* state[1] = {ch == 0 ? &singleA : &singleB};
          float* io[1] = {(ch == 0 ? sa.data() : sb.data()) + start};
          float* to[1] = {io[0]};
          (ch == 0 ? aloneA : aloneB).ProcessSamplesDynamic<float>(state, io, to, n, 1, c, multipliers.data(), saturation);
        }
        start += n;
        ASSERT_TRUE(sameBits(pa.data(), sa.data(), sizeof(float) * start)) << "channel 0, block " << k;
        ASSERT_TRUE(sameBits(pb.data(), sb.data(), sizeof(float) * start)) << "channel 1, block " << k;
        for (int i = 0; i < pair.GetCount(); ++i) {
          ASSERT_TRUE(sameBits(&pairA.states[i], &singleA.states[i], sizeof(MFilterState))) << "section " << i;
          ASSERT_TRUE(sameBits(&pairB.states[i], &singleB.states[i], sizeof(MFilterState))) << "section " << i;
        }
      }
    }
  }
}

// A block whose first gains go on from the last block's last gain takes that block's design
// for them; a section rebuilt in between (other frequency, Q or type at the same gain) is
// designed again. Either way every output, memory and the section's coefficients keep the
// per-sample design's bits, over one, two (side by side) and three channels.
TEST(FilterBankProcessing, GainHeldAcrossBlocksKeepsThePerSampleDesign) {
  struct Block {
    int n;
    int rebuild;  // 0 none, 1 frequency, 2 Q, 3 type, 4 cos omega alone (alpha kept), before the block
    bool moving;  // the control moves through the block's second half
  };
  const Block blocks[] = {{64, 0, false}, {64, 0, false}, {17, 0, true}, {1, 0, false},  {64, 1, false},
                          {33, 0, false}, {64, 2, false}, {5, 3, false}, {64, 0, true}, {64, 3, false},
                          {17, 4, false}, {64, 0, false}};
  for (int channels : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    MFilterBank bank;
    MFilter reference;
    MFilterType::Enum type = MFilterType::Peak;
    double frequency = 900, q = 0.8;
    bool mirrored = false;
    // Each rebuild changes one input of the design.
    auto build = [&](int rebuild) {
      if (rebuild == 1) frequency = frequency == 900 ? 1300 : 900;
      if (rebuild == 2) q = q == 0.8 ? 0.5 : 0.8;
      if (rebuild == 3) type = type == MFilterType::Peak ? MFilterType::LowShelf : MFilterType::Peak;
      if (rebuild == 4) mirrored = !mirrored;
      bank.Reset();
      bank.InitializeResonant(type, 0, frequency, kRate, q, 0.75);
      if (mirrored) bank.GetFilter(0).cosOmega = -bank.GetFilter(0).cosOmega;
      reference = bank.GetFilter(0);
    };
    build(0);
    std::vector<MFilterBank::State> states(static_cast<size_t>(channels));
    std::vector<MFilterState> expected(static_cast<size_t>(channels), MFilterState{});
    int at = 0;
    for (const Block& block : blocks) {
      SCOPED_TRACE(testing::Message() << "block from " << at);
      if (block.rebuild) build(block.rebuild);
      const int n = block.n;
      std::vector<float> control(static_cast<size_t>(n), -4.5f);
      if (block.moving)
        for (int j = n / 2; j < n; ++j) control[static_cast<size_t>(j)] = static_cast<float>(-4.5 + 0.3 * (j - n / 2));
      std::vector<std::vector<float>> x;
      for (int c = 0; c < channels; ++c) {
        x.push_back(Sine(at + n, 300 + 400 * c, 0.8));
        x.back().erase(x.back().begin(), x.back().begin() + at);
      }
      ASSERT_NO_FATAL_FAILURE(ExpectPerSampleDesign(bank, reference, states, expected, x, control));
      for (int c = 0; c < channels; ++c) {
        const MFilterState& s = expected[static_cast<size_t>(c)];
        const MFilterState& got = states[static_cast<size_t>(c)].states[0];
        ASSERT_EQ(std::memcmp(&got, &s, sizeof(s)), 0) << "channel " << c;
      }
      at += n;
    }
  }
}
