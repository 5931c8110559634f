// Per-parameter modulation: the manager's names and stream cache, the voice's random
// numbers and drift, and the processor's rows, operators, positions, parameters and texts,
// driven by a fake host with scripted sources.
#include <gtest/gtest.h>

#include <cmath>

#include "modulation/ModulationFixture.h"

namespace {

// How many generator steps lead from state before to state after (up to limit; -1: none).
int DrawsBetween(uint64_t before, uint64_t after, int limit = 64) {
  // The comparison comes before the draw, so equal states give 0, and the limit itself is still
  // tested. The state is passed by value, so stepping it here leaves the caller's generator where
  // it was.
  for (int k = 0; k <= limit; ++k) {
    if (before == after) return k;
    MModulationRandom::Draw(before);
  }
  return -1;
}

}  // namespace

// ---- Sources ------------------------------------------------------------------------------

TEST(ModulationSources, NamesAreFoundWithAndWithoutTheNotePrefix) {
  ModulationHost h;
  // Case is ignored, and a leading "Note " is dropped before the lookup. The prefix counts only
  // with its space and with a known name after it: "Note " and "Note" both give -1, as does the
  // empty name.
  const struct {
    const char* name;
    int index;
  } cases[] = {{"Env 1", 0},      {"env 1", 0},  {"Note Env 1", 0}, {"note env 1", 0}, {"NOTE velocity", 3},
               {"Note ", -1},     {"Note", -1},  {"Env 3", -1},     {"Note Env 3", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(h.manager.GetSourceByName(c.name), c.index) << c.name;
}

TEST(ModulationSources, AStreamIsGeneratedOncePerBlockUnlessPerTargetOrAnotherPiece) {
  ModulationHost h;
  ScriptedSource& env = h.Source(0);
  // Sample i holds i/100, so the last sample read back shows how long the stream really is: 0.31
  // at index 31, 0.99 at index 99.
  env.m_Ramp = [](int i) { return 0.01f * static_cast<float>(i); };
  h.records.BeginBlock();
  const float* a = h.manager.GetStream(h.voice, &h.target, 0, 32);
  const float* b = h.manager.GetStream(h.voice, &h.target, 0, 32);
  EXPECT_EQ(env.m_StreamCalls, 1);
  EXPECT_EQ(a, b);
  // Read before the longer request below, which may replace the buffer that a and b point into.
  EXPECT_FLOAT_EQ(b[31], 0.31f);
  // A caller asking for a longer stream gets one of its length, not the cached one.
  const float* longer = h.manager.GetStream(h.voice, &h.target, 0, 100);
  EXPECT_EQ(env.m_StreamCalls, 2);
  EXPECT_FLOAT_EQ(longer[99], 0.99f);
  // The last argument is where the piece starts within the block. The length equals that of the
  // cached stream, so only the differing start can force the new call.
  h.manager.GetStream(h.voice, &h.target, 0, 100, 100);
  EXPECT_EQ(env.m_StreamCalls, 3) << "the next piece of the block is another stream";
  h.records.BeginBlock();
  h.manager.GetStream(h.voice, &h.target, 0, 100);
  EXPECT_EQ(env.m_StreamCalls, 4) << "a new block generates again";

  // A per-target source may give each parameter another stream, so its result is not kept even for
  // the same target. Both calls generate, which takes the count from 4 to 6.
  env.m_PerTarget = true;
  h.records.BeginBlock();
  h.manager.GetStream(h.voice, &h.target, 0, 16);
  h.manager.GetStream(h.voice, &h.target, 0, 16);
  EXPECT_EQ(env.m_StreamCalls, 6);
}

TEST(ModulationSources, InactiveSourcesStreamZerosAndMissingRecordsNothing) {
  ModulationHost h;
  h.records.SetActive(1, false);
  h.records.BeginBlock();
  // An inactive source still yields a readable buffer, so callers can mix it like any other; the
  // zeros are written without asking the source. Null is kept for the cases below, where there is
  // no record to hold a stream.
  const float* s = h.manager.GetStream(h.voice, &h.target, 1, 8);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s[i], 0.f);
  EXPECT_EQ(h.Source(1).m_StreamCalls, 0);
  // The host has four sources, so index 9 has no record. The voice below has no records at all,
  // and callers must expect null from both.
  EXPECT_EQ(h.manager.GetStream(h.voice, &h.target, 9, 8), nullptr);
  MVoiceInfo bare;
  EXPECT_EQ(h.manager.GetStream(bare, &h.target, 0, 8), nullptr);
}

TEST(ModulationSources, StreamBuffersGrowByPowersOfTwoAndNeverShrink) {
  MModulationSourceVoice record;
  const struct {
    // The steps share one record, so their order matters. 3 rounds up to 4 and 100 to 128; 5 then
    // keeps the 128 already there, 128 fits exactly, and 129 doubles it to 256. The length follows
    // each request, even when the capacity stays.
    int count, capacity;
  } steps[] = {{2, 2}, {3, 4}, {100, 128}, {5, 128}, {128, 128}, {129, 256}};
  for (const auto& s : steps) {
    record.Reserve(s.count);
    EXPECT_EQ(record.m_Capacity, s.capacity) << s.count;
    EXPECT_EQ(record.m_Length, s.count);
  }
}

// ---- Random numbers and drift -----------------------------------------------------------

TEST(ModulationRandom, FollowsTheFortyEightBitGenerator) {
  uint64_t state = 0;
  // One step multiplies the state, adds 11 and keeps 48 bits. From 0 that leaves 11, and since the
  // result is read from the bits above the lowest 16, the draw is exactly 0.
  EXPECT_EQ(MModulationRandom::Draw(state), 0.0);
  EXPECT_EQ(state, 11u);
  const double second = MModulationRandom::Draw(state);
  EXPECT_EQ(state, (11 * 25214903917ull + 11) & ((1ull << 48) - 1));
  // The upper 32 bits are scaled by 1/(2^32 − 1), so a value of all ones would come out as 1.0.
  // The draw below shows that this one case gives 0 instead, which keeps results under 1.
  EXPECT_DOUBLE_EQ(second, static_cast<double>(state >> 16) * 2.3283064370807974e-10);
  EXPECT_LT(second, 1.0);

  // A state whose next 32 bits are all ones draws 0: solve for it with the multiplier's
  // inverse modulo 2^48.
  const uint64_t mask = (1ull << 48) - 1;
  uint64_t inverse = 1;
  // Newton's iteration: each pass doubles the number of correct low bits. An odd multiplier makes
  // the start value 1 right in at least one bit, so six passes give at least 64, more than the 48
  // needed. Unsigned overflow does no harm, because 2^48 divides 2^64.
  for (int i = 0; i < 6; ++i) inverse = (inverse * (2 - 25214903917ull * inverse)) & mask;
  // The low 16 bits are shifted away before scaling, so their value does not affect the draw; they
  // only make the state check below more telling.
  const uint64_t next = 0xFFFFFFFF0000ull | 0x1234;
  // Undoes one step: subtract the increment, then multiply by the inverse. Drawing from this state
  // must land exactly on next.
  uint64_t before = ((next - 11) * inverse) & mask;
  EXPECT_EQ(MModulationRandom::Draw(before), 0.0);
  EXPECT_EQ(before, next);
}

TEST(ModulationDrift, NewStatesDrawTheirPointsInOrderAndAreReusedNextBlock) {
  ModulationHost h;
  // A copy of the voice's state is advanced alongside, so the test predicts each point without
  // disturbing the voice. The draws must stay in the order p0 to p3.
  uint64_t expected = h.voice.m_RandomState;
  const float p0 = static_cast<float>(MModulationRandom::Draw(expected));
  const float p1 = static_cast<float>(MModulationRandom::Draw(expected));
  const float p2 = static_cast<float>(MModulationRandom::Draw(expected));
  const float p3 = static_cast<float>(MModulationRandom::Draw(expected));
  MAnalogDriftState* first = h.records.GetNextAnalogDriftState(h.voice);
  EXPECT_EQ(first->p0, p0);
  EXPECT_EQ(first->p1, p1);
  EXPECT_EQ(first->p2, p2);
  EXPECT_EQ(first->p3, p3);
  EXPECT_EQ(first->phase, 0);
  // Equal states prove that exactly four numbers were drawn; the phase starts at 0 and takes none.
  EXPECT_EQ(h.voice.m_RandomState, expected);
  MAnalogDriftState* second = h.records.GetNextAnalogDriftState(h.voice);
  EXPECT_NE(second, first);
  // Two states exist already, so forty more make 42. The states lie in one vector, and a pointer
  // to one of them holds only until that vector reallocates.
  for (int i = 0; i < 40; ++i) h.records.GetNextAnalogDriftState(h.voice);
  EXPECT_EQ(h.records.m_DriftStates.size(), 42u);
  EXPECT_GE(h.records.m_DriftStates.capacity(), 64u);
  h.records.BeginBlock();
  const uint64_t before = h.voice.m_RandomState;
  // After BeginBlock the states are handed out from the front again, so a walk continues from
  // block to block. The address is taken afresh from the vector, since the pointer in first would
  // not survive a reallocation.
  EXPECT_EQ(h.records.GetNextAnalogDriftState(h.voice), &h.records.m_DriftStates[0]);
  EXPECT_EQ(h.voice.m_RandomState, before) << "an existing state draws nothing";
}

TEST(ModulationDrift, SpeedSetsHowOftenANewPointIsDrawn) {
  const struct {
    double speed;
    int samples;  // between two new points at 48 kHz
  } cases[] = {{0.0, 48000}, {0.5, 12000}, {1.0, 3000}};
  for (const auto& c : cases) {
    MAnalogDriftState state{0.5f, 0.5f, 0.5f, 0.5f, 0.0};
    uint64_t random = 77;
    // Ten samples short of the first new point, so this call must draw nothing.
    std::vector<float> out(static_cast<size_t>(c.samples - 10), 0.f);
    uint64_t start = random;
    MModulationAddDriftWalk(state, random, out.data(), static_cast<int>(out.size()), 0.5, c.speed, 48000);
    EXPECT_EQ(DrawsBetween(start, random), 0) << c.speed;
    // Phase and points carry over from the first call. At full speed that is 2990 + 3020 = 6010
    // samples in all, just past the points due at 3000 and 6000, hence two draws counted from the
    // same start. A walk that began anew with each call would draw only one.
    std::vector<float> more(20 + static_cast<size_t>(c.samples), 0.f);
    MModulationAddDriftWalk(state, random, more.data(), static_cast<int>(more.size()), 0.5, c.speed, 48000);
    EXPECT_EQ(DrawsBetween(start, random), 2) << c.speed;
  }
}

TEST(ModulationDrift, TheWalkStaysWithinTheAmountAndMoves) {
  const struct {
    double amount;
  } cases[] = {{0.5}, {0.25}};
  for (const auto& c : cases) {
    MAnalogDriftState state{0.f, 1.f, 0.f, 1.f, 0.0};  // the steepest curve the points allow
    uint64_t random = 5;
    // The walk is added to what the buffer holds, so it has to start at zero for the limits to be
    // those of the drift alone. At full speed 200000 samples pass 66 new points, enough to see
    // more than the starting curve.
    std::vector<float> out(200000, 0.f);
    MModulationAddDriftWalk(state, random, out.data(), static_cast<int>(out.size()), c.amount, 1.0, 48000);
    float low = 0, high = 0;
    for (float v : out) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
    EXPECT_GE(low, -c.amount - 1e-6) << c.amount;
    EXPECT_LE(high, c.amount + 1e-6) << c.amount;
    // The permitted span is twice the amount, from −amount to +amount. Covering more than half of
    // it rules out a walk that is stuck or far too small.
    EXPECT_GT(high - low, c.amount) << "it moves";
    EXPECT_GE(state.phase, 0);
    EXPECT_LE(state.phase, 1);
  }
}

TEST(ModulationDrift, ConstantOffsetDrawsOnceAndLeavesTheWalkAlone) {
  ModulationHost h;
  h.plugin.m_Settings.m_AnalogDrift = true;
  h.plugin.m_Settings.m_AnalogDriftAmount = 0.5;
  h.Analog(0.8);
  ASSERT_TRUE(h.processor->IsAnalogDriftEnabled());
  uint64_t expected = h.voice.m_RandomState;
  // Drawn from the copy first, so that the voice's own draw inside Constant() can be compared with
  // it.
  const double u = MModulationRandom::Draw(expected);
  // Centred on zero: u − 0.5 lies within ±0.5, and the factor 2 · 0.8 · 0.5 = 0.8 makes the offset
  // at most 0.4 either way. The parameter and the instrument-wide amount multiply.
  EXPECT_DOUBLE_EQ(h.Constant(), (u - 0.5) * (2 * 0.8 * 0.5));
  EXPECT_EQ(h.voice.m_RandomState, expected);
  EXPECT_TRUE(h.records.m_DriftStates.empty());

  // The block path walks a state of its own; with the rows switched off it is the drift alone.
  h.Set(0, 0, 0, 1);
  h.processor->m_Enabled = false;
  std::vector<float> drift = h.Block(256);
  EXPECT_EQ(h.records.m_DriftStates.size(), 1u);
  for (float v : drift) EXPECT_LE(std::fabs(v), 0.4 + 1e-6);
  EXPECT_NE(drift[0], drift[255]);
  h.Analog(0);
  EXPECT_FALSE(h.processor->IsAnalogDriftEnabled());
  // Drift is turned back on first; otherwise the amount of 0 would already explain the false
  // result, and the voices flag would go untested.
  h.Analog(0.8);
  h.plugin.m_SharedProcessing->m_VoicesWithoutLocks = 1;
  EXPECT_FALSE(h.processor->IsAnalogDriftEnabled());
}

// ---- Rows and operators ------------------------------------------------------------------

TEST(ModulationRows, ItemsOperatorsAndSwitchesGiveTheRowSignal) {
  // Sources: 0 = 0.4, 1 = 0.7, 2 = 0.1, 3 = 0.3.
  const struct {
    const char* what;
    std::function<void(ModulationHost&)> setUp;
    // Amount t blends an operator in. Mul scales by 1 − t + t·x, so amount 0 leaves 0.4 alone. Max
    // at half goes halfway to the larger value: 0.4 + 0.5 · (0.7 − 0.4) = 0.55. Bipolar maps x to
    // 2x − 1, so 0.4 becomes −0.2. An unknown operator leaves the row as it was. Rows are summed,
    // and the empty row 2 adds nothing: 0.4 + 0.1 + 0.15 = 0.65.
    double expected;
  } cases[] = {
      {"one item", [](ModulationHost& h) { h.Set(0, 0, 0, 1); }, 0.4},
      {"bipolar", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.processor->m_Data->m_Bipolar[0] = true; }, -0.2},
      {"inverted", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Item(0, 0).m_Invert = true; }, 0.6},
      {"depth 0.5", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Depth(0.5); }, 0.2},
      {"depth -1", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Depth(-1); }, -0.4},
      {"negative amount", [](ModulationHost& h) { h.Set(0, 0, 0, -0.5); }, -0.2},
      {"Mul 0 by half",
       [](ModulationHost& h) {
         h.sources.emplace_back(std::make_unique<ScriptedSource>("Zero", 0.0));
         h.manager.AddSource(*h.sources.back());
         // The records were sized for four sources when the host was built, so they are set up
         // again for five and then all marked active. Without this, source 4 would have no record
         // to stream into.
         h.records.Initialize(5);
         for (int k = 0; k < 5; ++k) h.records.SetActive(k, true);
         // Source 4 gives 0, so the factor is 1 − 0.5 + 0.5 · 0 = 0.5 and the row falls from 0.4
         // to 0.2 instead of vanishing.
         h.Set(0, 0, 0, 1), h.Set(0, 1, 4, 0.5, MModulationProcessorOp::Mul);
       },
       0.2},
      {"Mul amount 0",
       [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Set(0, 1, 2, 0, MModulationProcessorOp::Mul); }, 0.4},
      {"Add", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Set(0, 1, 1, 0.5, MModulationProcessorOp::Add); }, 0.75},
      {"Sub", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Set(0, 1, 2, 1, MModulationProcessorOp::Sub); }, 0.3},
      {"Max above", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Set(0, 1, 1, 1, MModulationProcessorOp::Max); }, 0.7},
      {"Max below", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Set(0, 1, 2, 1, MModulationProcessorOp::Max); }, 0.4},
      {"Max half",
       [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Set(0, 1, 1, 0.5, MModulationProcessorOp::Max); }, 0.55},
      {"Min", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Set(0, 1, 2, 1, MModulationProcessorOp::Min); }, 0.1},
      {"operator 7", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Set(0, 1, 1, 1, 7); }, 0.4},
      {"rows add", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.Set(1, 0, 2, 1), h.Set(3, 0, 3, 0.5); }, 0.65},
      {"later item off",
       [](ModulationHost& h) {
         h.Set(0, 0, 0, 1), h.Set(0, 1, 1, 1, MModulationProcessorOp::Add);
         h.Item(0, 1).m_Source = 17;  // outside the list: switched off
       },
       0.4},
      {"processor off", [](ModulationHost& h) { h.Set(0, 0, 0, 1), h.processor->m_Enabled = false; }, 0.0},
  };
  for (const auto& c : cases) {
    for (bool streamed : {false, true}) {
      ModulationHost h;
      // Runs before Stream(), so that a source added by the case is switched to streaming along
      // with the others.
      c.setUp(h);
      if (streamed) h.Stream();
      // Constant and streamed sources must agree on both paths. The scalar path works in double
      // and is held to 1e-12, while the blocks are float and allow 1e-6.
      EXPECT_NEAR(h.Constant(), c.expected, 1e-12) << c.what << (streamed ? " streamed" : "");
      for (float v : h.Block(37)) EXPECT_NEAR(v, c.expected, 1e-6) << c.what << (streamed ? " streamed" : "");
    }
  }
}

TEST(ModulationRows, ASwitchedOffFirstSourceSkipsItsRow) {
  for (bool streamed : {false, true}) {
    ModulationHost h;
    MParameterBool off;
    h.Source(0).m_Switch = &off;  // off by default
    h.Set(0, 0, 0, 1);
    // Rows 1 to 3 each add 0.1. Their total of 0.3 shows that losing the first item ends only its
    // own row, not the whole sum.
    h.Set(1, 0, 2, 1);
    h.Set(2, 0, 2, 1);
    h.Set(3, 0, 2, 1);
    if (streamed) h.Stream();
    EXPECT_NEAR(h.Constant(), 0.3, 1e-12);
    for (float v : h.Block(20)) EXPECT_NEAR(v, 0.3, 1e-6) << "row 0 gives 0, rows 1 to 3 still add";
    // A switched-off source is not even asked for a value or stream, so it costs nothing while
    // off.
    EXPECT_EQ(h.Source(0).m_ValueCalls + h.Source(0).m_StreamCalls, 0);
    // The switch is read at evaluation time: with the routing unchanged, row 0 returns and 0.4 +
    // 0.3 gives 0.7.
    off.m_Storage.SetQuietly(1);
    EXPECT_NEAR(h.Constant(), 0.7, 1e-12);
  }
}

TEST(ModulationRows, StreamsAndShapesFollowEverySample) {
  ModulationHost h;
  h.Stream();
  h.Source(0).m_Ramp = [](int i) { return static_cast<float>(i) / 100; };
  h.Set(0, 0, 0, 0.5);
  h.Set(0, 1, 0, 1, MModulationProcessorOp::Add);
  h.Item(0, 1).m_Invert = true;  // adds 1 − x
  h.Set(1, 0, 0, 0.5);
  h.processor->m_Data->m_Bipolar[1] = true;  // (2x − 1)·0.5
  // The output shape doubles its input: the line (0, 0) to (1, 2) continued.
  h.processor->m_OutputShapeEnabled = true;
  h.processor->m_OutputShape.MaxY = 2;
  h.processor->m_OutputShape.AddEnvelopePoints(0, 2);
  h.processor->m_OutputShape.AdvanceChangeStamp();
  std::vector<float> block = h.Block(100);
  for (int i = 0; i < 100; ++i) {
    const double x = i / 100.0;
    const double rows = (0.5 * x + (1 - x)) + (x - 0.5);
    EXPECT_NEAR(block[static_cast<size_t>(i)], 2 * rows, 1e-5) << i;
  }
  // Since the items read one buffer, inverting an item must not write into it: row 1 would then
  // see 1 − x instead of x and the values above would fail.
  EXPECT_EQ(h.Source(0).m_StreamCalls, 1) << "three items of one voice share the stream";

  // An item shape: the identity made by CreateTransformation, then its end moved to 0.5.
  ModulationHost s;
  s.Set(0, 0, 1, 1);
  s.Item(0, 0).CreateTransformation();
  s.Item(0, 0).m_ShapeEnabled = true;
  EXPECT_NEAR(s.Constant(), 0.7, 1e-9);
  // The line now runs from 0 to 0.5, so 0.7 comes out as 0.35. The shape has already been
  // evaluated once with its old end, so this also checks that an edit followed by a new change
  // stamp reaches the next value.
  s.Item(0, 0).m_Shape->AddEnvelopePoints(0, 0.5);
  s.Item(0, 0).m_Shape->AdvanceChangeStamp();
  EXPECT_NEAR(s.Constant(), 0.35, 1e-9);
  s.Stream();
  for (float v : s.Block(10)) EXPECT_NEAR(v, 0.35, 1e-6);
  // Returns the item to its unused state: no shape, source -1 for none, and the amount back at its
  // default of 1.
  s.Item(0, 0).Clear();
  EXPECT_EQ(s.Item(0, 0).m_Shape, nullptr);
  EXPECT_EQ(s.Item(0, 0).m_Source, -1);
  EXPECT_EQ(s.Item(0, 0).GetAmount(), 1.0);
}

// ---- Positions ----------------------------------------------------------------------------

TEST(ModulationPositions, ANewProcessorLeavesPositionsAndClampsScalars) {
  ModulationHost h;
  // With no rows, no depth and no drift there is nothing to add. The block calls then leave even
  // positions outside 0..1 as they are, while the scalar call still limits its result. Callers
  // cannot rely on the block path to bring such positions into range.
  h.Depth(0);
  std::vector<float> f = {1.5f, -0.25f, 0.5f};
  std::vector<double> d = {1.5, -0.25, 0.5};
  h.processor->GenerateModulation(h.voice, f.data(), 3);
  h.processor->GenerateModulation(h.voice, d.data(), 3);
  EXPECT_EQ(f, (std::vector<float>{1.5f, -0.25f, 0.5f}));
  EXPECT_EQ(d, (std::vector<double>{1.5, -0.25, 0.5}));
  EXPECT_EQ(h.processor->GetModulationValue(1.3, h.voice, 64), 1.0);
  EXPECT_EQ(h.processor->GetModulationValue(-0.2, h.voice, 64), 0.0);
  EXPECT_EQ(h.processor->GetModulationValue(0.25, h.voice, 64), 0.25);
}

TEST(ModulationPositions, DomainsAndWrapping) {
  const struct {
    int domain;
    bool circular;
    // Domain 0 adds the offset to the position directly. Domain 1 adds it on another scale, so
    // equal offsets move low positions further: 0.001 lifts 0 to 0.0587, while 0.01 lifts 0.5 by
    // only 0.0213. Results are limited to 0..1 unless circular, where they wrap: 0.75 + 0.5 = 1.25
    // becomes 0.25, and 0.9 − 1 = −0.1 becomes 0.9.
    double position, offset, expected;
  } cases[] = {
      {1, false, 0.5, 0.01, 0.5212504},   {1, false, 1.0, 0.3, 1.0},         {1, false, 0.0, 0.0, 0.0},
      {1, false, 0.0, 0.001, 0.0586971},  {1, false, 0.2, -1.0, 0.0},        {0, true, 0.75, 0.5, 0.25},
      {0, true, 0.9, 0.3, 0.2},           {0, true, 0.9, -1.0, 0.9},         {0, false, 0.9, 0.3, 1.0},
      {0, false, 0.1, -0.3, 0.0},
  };
  ModulationHost h;
  for (const auto& c : cases) {
    h.processor->m_Domain = c.domain;
    h.processor->m_Circular = c.circular;
    EXPECT_NEAR(h.processor->Apply(c.position, c.offset), c.expected, 1e-6)
        << c.domain << " " << c.circular << " " << c.position << " + " << c.offset;
  }
}

TEST(ModulationPositions, TheBlockPathMatchesTheScalarPath) {
  for (int domain : {0, 1}) {
    for (bool circular : {false, true}) {
      ModulationHost h;
      h.Stream();
      // 37 and 100 share no factor, so each hundredth from 0 to 0.99 turns up once per hundred
      // samples, in scattered order. With the −0.05 from row 1 the offsets reach from −0.05 to
      // 0.94, which takes positions past both ends and exercises limiting and wrapping.
      h.Source(0).m_Ramp = [](int i) { return static_cast<float>((i * 37) % 100) / 100; };
      h.Set(0, 0, 0, 1);
      h.Set(1, 0, 2, -0.5);
      h.processor->m_Domain = domain;
      h.processor->m_Circular = circular;
      const std::vector<float> offsets = h.Block(300);
      std::vector<float> f(300);
      std::vector<double> d(300);
      // The double array receives the value already rounded to float, so both runs and the scalar
      // reference start from identical positions.
      for (int i = 0; i < 300; ++i) d[static_cast<size_t>(i)] = f[static_cast<size_t>(i)] = static_cast<float>(i) / 299;
      // Each run gets a block of its own, so neither relies on streams left in the records by the
      // call before it.
      h.records.BeginBlock();
      h.processor->GenerateModulation(h.voice, f.data(), 300);
      h.records.BeginBlock();
      h.processor->GenerateModulation(h.voice, d.data(), 300);
      for (int i = 0; i < 300; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double scalar = h.processor->Apply(static_cast<float>(i) / 299, offsets[k]);
        EXPECT_NEAR(f[k], scalar, 1e-6) << domain << circular << " float " << i;
        EXPECT_NEAR(d[k], scalar, 1e-6) << domain << circular << " double " << i;
      }
    }
  }
}

TEST(ModulationPositions, LongBlocksTakeTheirScratchFromThePool) {
  ModulationHost h;
  h.Stream();
  h.Source(0).m_Ramp = [](int i) { return static_cast<float>(i % 10) / 10; };
  h.Set(0, 0, 0, 0.25);
  h.Set(1, 0, 0, 0.25);
  const int count = 5000;
  std::vector<double> positions(count, 0.25);
  // Both rows read source 0 at a quarter, so together they add half the ramp. The highest result
  // is 0.25 + 0.45 = 0.7, which never meets the upper limit, so any deviation comes from the
  // long-block path itself.
  h.records.BeginBlock();
  h.processor->GenerateModulation(h.voice, positions.data(), count);
  for (int i = 0; i < count; ++i)
    EXPECT_NEAR(positions[static_cast<size_t>(i)], 0.25 + 0.5 * (i % 10) / 10.0, 1e-6) << i;
}

// ---- Parameters and texts -----------------------------------------------------------------

TEST(ModulationParameters, AddsDepthAnalogDriftAndTheSixteenAmounts) {
  ModulationHost h;
  FakeHostPlugin host;
  h.target.AddParametersToPlugin(host, "Filter");
  // One target, its depth, its analog drift and 4 · 4 amounts make 19. The order of registration
  // is checked too: the amounts follow row by row from index 3, so row 2, column 1 sits at 3 + 8 +
  // 1 = 12.
  ASSERT_EQ(host.GetRegistryCount(), 19);
  MModulationProcessorData& data = *h.processor->m_Data;
  EXPECT_EQ(host.GetAutomaton(0)->m_Parameter, &h.target);
  EXPECT_EQ(host.GetAutomaton(1)->m_Parameter, data.m_Depth);
  EXPECT_EQ(host.GetAutomaton(2)->m_Parameter, data.m_AnalogDrift);
  EXPECT_EQ(Text(data.m_Depth->m_Name), "Cutoff mod  - Depth");
  EXPECT_EQ(Text(data.m_AnalogDrift->m_Name), "Cutoff mod  - Analog drift");
  EXPECT_FALSE(data.m_Depth->HasFlag(MParameter::kStored));
  EXPECT_FALSE(data.m_AnalogDrift->HasFlag(MParameter::kStored));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      auto* amount = data.m_Items[r][c].m_Amount;
      EXPECT_EQ(host.GetAutomaton(3 + 4 * r + c)->m_Parameter, amount) << r << c;
      // Rows are lettered and columns numbered from 1, so row 2, column 1 is named "C2".
      const std::string own = {static_cast<char>('A' + r), static_cast<char>('1' + c)};
      EXPECT_EQ(Text(amount->m_Name), "Cutoff mod  - " + own);
      // Only a row's first item may be negative, since it sets the sign of the row's signal. In
      // later items the amount says how strongly the operator acts, so it starts at 0.
      EXPECT_EQ(amount->m_Value.m_Minimum, c == 0 ? -1.0 : 0.0);
      EXPECT_EQ(amount->m_Value.m_Maximum, 1.0);
      EXPECT_EQ(amount->GetProcessing(), 1.0);
      EXPECT_FALSE(amount->HasFlag(MParameter::kStored));
    }
  }
}

TEST(ModulationParameters, DepthTextShowsWhereTheFullDepthReaches) {
  ModulationHost h;
  auto& depth = *h.processor->m_Data->m_Depth;
  // The target stands at 0.5. A depth position of 0.5 is the middle of −100% to 100%, that is 0%,
  // so the reach shown is the target's own value.
  const std::string here = Text(h.target.GetParameterValueTextFrom01(h.target.GetParameterEdited()));
  EXPECT_EQ(Text(depth.GetParameterValueTextFrom01(0.5)), "0.00% , max " + here);
  // Position 0.75 means a depth of 50%, and 0.5 + 0.5 reaches exactly the top of the target's
  // range.
  EXPECT_EQ(Text(depth.GetParameterValueTextFrom01(0.75)),
            "50.00% , max " + Text(h.target.GetParameterValueTextFrom01(1)));
  // With wrapping, the depth of 75% leads to 0.5 + 0.75 = 1.25, shown as the target's text at 0.25
  // instead of its maximum.
  h.processor->m_Circular = true;
  EXPECT_EQ(Text(depth.GetParameterValueTextFrom01(0.875)),
            "75.00% , max " + Text(h.target.GetParameterValueTextFrom01(0.25)));
  // Parsing takes percent back to a position: (50 + 100) / 200 = 0.75, and −100 gives the lower
  // end, 0.
  EXPECT_NEAR(depth.ParseParameterValueText("50"), 0.75, 1e-12);
  EXPECT_NEAR(depth.ParseParameterValueText("-100"), 0.0, 1e-12);
}

TEST(ModulationParameters, ConstancyFollowsDriftAndTheSourcesKinds) {
  ModulationHost h;
  EXPECT_TRUE(h.processor->IsConstantAlways()) << "no rows";
  // The kind in m_Flags is what counts here, not m_Constant, which answers for a single block
  // only. One active source without the flag is enough to lose constancy.
  for (auto& s : h.sources) s->m_Flags = MModulationSource::kConstantOnly;
  h.Set(0, 0, 0, 1);
  h.Set(0, 1, 1, 1);
  EXPECT_TRUE(h.processor->IsConstantAlways());
  h.Source(1).m_Flags = 0;
  EXPECT_FALSE(h.processor->IsConstantAlways());
  MParameterBool off;
  h.Source(1).m_Switch = &off;
  EXPECT_TRUE(h.processor->IsConstantAlways()) << "a switched-off source does not vary";
  // Source 1 is still switched off, so the rows alone would count as constant and only the drift
  // can turn the answer.
  h.plugin.m_Settings.m_AnalogDrift = true;
  h.Analog(0.5);
  EXPECT_FALSE(h.processor->IsConstantAlways()) << "drift";
}

TEST(ModulationParameters, DefaultAnalogDriftSetsDefaultAndValue) {
  ModulationHost h;
  h.processor->SetDefaultAnalogDrift(0.2);
  EXPECT_EQ(h.processor->GetDefaultAnalogDrift(), 0.2);
  EXPECT_EQ(h.processor->m_Data->m_AnalogDrift->GetProcessing(), 0.2);
  // Out of range on purpose: the parameter ends at its maximum of 1 rather than taking the 3.
  h.processor->SetDefaultAnalogDrift(3);
  EXPECT_EQ(h.processor->m_Data->m_AnalogDrift->GetEdited(), 1.0);
}
