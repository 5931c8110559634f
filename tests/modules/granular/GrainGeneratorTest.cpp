// Players of recorded grains: silence while the pool is empty, pitch choice with and without
// the sequencer, the pool of recent grains, grain gain and pan, and the stored sequencer and
// curves.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <cmath>
#include <vector>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modules/granular/MSeedcloudProcessor.h"

namespace {

using Grain = MSeedcloudProcessor::Grain;
using Generator = MSeedcloudProcessor::Generator;
using Sequencer = MSeedcloudProcessor::GeneratorPitchSequencer;
using Transformations = MSeedcloudProcessor::GeneratorTransformations;
using Mode = MSeedcloudProcessor::MPitchRandomMode;

std::string Ascii(const MStringT<60>& text) {
  std::string bytes;
  for (int i = 0; i < text.GetLength(); ++i) bytes.push_back(static_cast<char>(text[i]));
  return bytes;
}

struct Player {
  MSeedcloudProcessor engine;
  Generator generator;
  Sequencer sequencer;
  Player() {
    engine.Initialize(0);
    generator.m_Processor = &engine;
    generator.m_Sequencer = &sequencer;
  }
};

// A grain of length samples (fade 0) with channel 0 = i + 1 and channel 1 = -(i + 1).
struct TestGrain : Grain {
  TestGrain(int length, int endOffset) {
    m_SampleCount = length;
    m_EndOffset = endOffset;
    MSeedcloudProcessor::ResizeRows(m_ChannelData, 2, length);
    for (int i = 0; i < length; ++i) {
      GetChannel(0)[i] = float(i + 1);
      GetChannel(1)[i] = -float(i + 1);
    }
  }
};

struct Output {
  std::vector<float> left, right;
  float* channels[2];
  explicit Output(int count) : left(count, 1.0f), right(count, 1.0f) {
    channels[0] = left.data();
    channels[1] = right.data();
  }
};

TEST(GrainGenerator, EmptyPoolPlaysSilence) {
  Player p;
  p.generator.m_PitchHigh = 12;
  p.generator.m_GainLow = 6;
  p.generator.Initialize(2);
  MPointerList<Grain> list;
  for (int block = 0; block < 20; ++block) {
    Output out(333);
    p.generator.Process(list, out.channels, 333, 2);
    for (int i = 0; i < 333; ++i) ASSERT_TRUE(out.left[i] == 0.0f && out.right[i] == 0.0f) << block << " " << i;
  }
  EXPECT_EQ(p.generator.m_Candidates.GetCount(), 0);
}

// Each grain takes the gain its player's range gives when it starts: a fixed gain that
// changes, one that comes back to 0 dB, and a range again.
TEST(GrainGenerator, EachGrainTakesTheGainOfItsStart) {
  Player p;
  p.generator.Initialize(2);
  TestGrain grain(100, 0);
  const double gains[][2] = {{6, 6}, {-6, -6}, {0, 0}, {-6, -6}, {-12, 12}, {3, 3}};
  for (const auto& range : gains) {
    p.generator.m_GainLow = range[0];
    p.generator.m_GainHigh = range[1];
    // Grains of 100 samples: the one playing after 250 started under this range.
    MPointerList<Grain> list;
    list.Add(&grain);
    Output out(250);
    p.generator.Process(list, out.channels, 250, 2);
    const float gain = p.generator.m_Current->m_GrainGain;
    if (range[0] == range[1]) {
      EXPECT_EQ(gain, static_cast<float>(std::exp(0.11512925464970228 * range[0]))) << range[0];
    } else {
      EXPECT_GE(gain, static_cast<float>(std::exp(0.11512925464970228 * range[0])));
      EXPECT_LE(gain, static_cast<float>(std::exp(0.11512925464970228 * range[1])));
    }
  }
}

TEST(GrainGenerator, PlaysAChosenGrainWithItsGainAndPan) {
  Player p;
  p.generator.m_GainLow = p.generator.m_GainHigh = 6;
  p.generator.m_PanLow = p.generator.m_PanHigh = 0.5;
  p.generator.Initialize(2);
  EXPECT_NEAR(p.generator.m_Current->m_GrainGain, 1.99526, 1e-5);
  TestGrain grain(500, 0);
  MPointerList<Grain> list;
  list.Add(&grain);
  Output out(400);
  p.generator.Process(list, out.channels, 400, 2);
  EXPECT_EQ(list.GetCount(), 0);
  ASSERT_EQ(p.generator.m_Candidates.GetCount(), 1);
  EXPECT_EQ(grain.m_References.load(), 1);
  // The silent grain first (64 samples), then the grain: pan 0.5 moves half of the left
  // signal to the right; the sum keeps the gain.
  const float g = 1.99526f;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(out.left[i], 0.0f);
  for (int k = 0; k < 400 - 64; ++k) {
    const float l = float(k + 1), r = -float(k + 1);
    ASSERT_NEAR(out.left[64 + k], 0.5f * g * l, 1e-3) << k;
    ASSERT_NEAR(out.right[64 + k], g * r + 0.5f * g * l, 1e-3) << k;
  }
}

// A player panned fully right puts out nothing on the left and each grain's two channels
// summed on the right: the centred player's two channels added, up to rounding, through
// cross-fades over grains of changing pitch (some fade in longer than the one before has
// left) in blocks that cut them anywhere.
TEST(GrainGenerator, PannedCrossFadesSumBothGrainsPanned) {
  Player centred, right;
  for (Player* p : {&centred, &right}) {
    p->generator.m_PitchLow = -7;
    p->generator.m_PitchHigh = 5;
    p->generator.m_GrainLimit = 3;
    p->generator.Initialize(2);
  }
  right.generator.m_PanLow = right.generator.m_PanHigh = 1.0;
  std::vector<std::unique_ptr<Grain>> grains;
  for (int length : {300, 170, 420, 250}) {
    auto grain = std::make_unique<Grain>();
    grain->m_SampleCount = length;
    grain->m_FadeSize = length / 2;
    MSeedcloudProcessor::ResizeRows(grain->m_ChannelData, 2, length);
    for (int i = 0; i < length; ++i) {
      grain->GetChannel(0)[i] = std::sin(0.05f * i) * (1.0f + 0.001f * length);
      grain->GetChannel(1)[i] = 0.5f * std::cos(0.031f * i) + 0.2f;
    }
    grains.push_back(std::move(grain));
  }
  int crossFades = 0;
  for (int block = 0; block < 60; ++block) {
    const int count = 37 + (block * 29) % 90;
    Output a(count), b(count);
    MPointerList<Grain> listA, listB;
    listA.Add(grains[block % 4].get());
    listB.Add(grains[block % 4].get());
    crossFades += right.generator.m_NextPosition >= 0;
    centred.generator.Process(listA, a.channels, count, 2);
    right.generator.Process(listB, b.channels, count, 2);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(b.left[i], 0.0f) << block << " " << i;
      ASSERT_NEAR(b.right[i], a.left[i] + a.right[i], 1e-5f) << block << " " << i;
    }
  }
  EXPECT_GT(crossFades, 10);
}

// Grains completed later in the block than the cross-fade start are not candidates yet.
TEST(GrainGenerator, GrainCompletedLaterIsNotChosenEarlier) {
  Player p;
  p.generator.Initialize(2);
  TestGrain late(300, 400);
  MPointerList<Grain> list;
  list.Add(&late);
  p.generator.GetNewGrains(list, 100);
  EXPECT_EQ(p.generator.m_Candidates.GetCount(), 0);
  EXPECT_EQ(list.GetCount(), 1);
  // In a block the silent grain ends at 64, 128, ... 384 and 448: the grain joins at 448.
  Output out(512);
  p.generator.Process(list, out.channels, 512, 2);
  for (int i = 0; i < 448; ++i) ASSERT_EQ(out.left[i], 0.0f) << i;
  EXPECT_EQ(out.left[448], 1.0f);
  EXPECT_EQ(out.left[511], 64.0f);
}

TEST(GrainGenerator, PoolKeepsTheMostRecentGrains) {
  Player p;
  p.generator.m_GrainLimit = 2;
  p.generator.Initialize(2);
  TestGrain a(100, 0), x(100, 0), y(100, 0), z(100, 0);
  MPointerList<Grain> list;
  list.Add(&a);
  p.generator.GetNewGrains(list, INT_MAX);
  ASSERT_EQ(p.generator.m_Candidates.GetCount(), 1);
  // Three at once: the first two enter, the third and every older candidate go.
  list.Add(&x);
  list.Add(&y);
  list.Add(&z);
  p.generator.GetNewGrains(list, INT_MAX);
  ASSERT_EQ(p.generator.m_Candidates.GetCount(), 2);
  EXPECT_EQ(p.generator.m_Candidates[0], &x);
  EXPECT_EQ(p.generator.m_Candidates[1], &y);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(a.m_References.load(), 0);
  EXPECT_EQ(x.m_References.load(), 1);
  EXPECT_EQ(y.m_References.load(), 1);
  EXPECT_EQ(z.m_References.load(), 0);
  // Room is made for the whole list even when only its first grain is due.
  TestGrain early(100, 10), later(100, 300);
  list.Add(&early);
  list.Add(&later);
  p.generator.GetNewGrains(list, 50);
  ASSERT_EQ(p.generator.m_Candidates.GetCount(), 1);
  EXPECT_EQ(p.generator.m_Candidates[0], &early);
  p.generator.GetNewGrains(list, INT_MAX);
  ASSERT_EQ(p.generator.m_Candidates.GetCount(), 2);
  EXPECT_EQ(p.generator.m_Candidates[1], &later);
  EXPECT_EQ(x.m_References.load() + y.m_References.load(), 0);
}

TEST(GrainPitch, NoRandomRangeGivesThePitchAndLeavesTheSequencer) {
  Player p;
  p.sequencer.m_RandomMode = Mode::RandomUnlimited;
  p.sequencer.m_StepCount = 4;
  p.generator.m_PitchLow = p.generator.m_PitchHigh = 5;
  const uint32_t state = p.engine.m_RandomState;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p.generator.GetNextPitch(), 5.0);
  EXPECT_EQ(p.generator.m_SequencerStep, 0);
  EXPECT_EQ(p.generator.m_SequencerGrains, 0);
  EXPECT_EQ(p.engine.m_RandomState, state);
}

TEST(GrainPitch, SequencerModesChooseFromTheStep) {
  struct Case {
    int mode;
    double low, high;
    int64_t mask;  // bit n: semitone n - 24
    double want;
  };
  const int64_t m12 = int64_t(1) << 12, p12 = int64_t(1) << 36, p3 = int64_t(1) << 27, p5 = int64_t(1) << 29;
  const Case cases[] = {
      {Mode::LowestLimited, 0, 7, m12 | p12, -12},      // nothing in range: every enabled semitone
      {Mode::HighestLimited, 0, 7, m12 | p12, 12},
      {Mode::LowestLimited, 0, 7, m12 | p3 | p5 | p12, 3},
      {Mode::HighestLimited, 0, 7, m12 | p3 | p5 | p12, 5},
      {Mode::LowestUnlimited, 0, 7, m12 | p3 | p5 | p12, -12},
      {Mode::HighestUnlimited, 0, 7, m12 | p3 | p5 | p12, 12},
      {Mode::LowestLimited, 0, 7, 0, 3.5},              // nothing enabled: the middle
      {Mode::RandomUnlimited, -2, 3, 0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.want);
    Player p;
    p.sequencer.m_RandomMode = c.mode;
    p.sequencer.SetStepMask(0, c.mask);
    p.generator.m_PitchLow = c.low;
    p.generator.m_PitchHigh = c.high;
    EXPECT_EQ(p.generator.GetNextPitch(), c.want);
  }
  // The random modes draw among the candidates.
  Player p;
  p.sequencer.m_RandomMode = Mode::RandomLimited;
  p.sequencer.SetStepMask(0, p3 | p5 | m12);
  p.generator.m_PitchHigh = 7;
  int seen3 = 0, seen5 = 0;
  for (int i = 0; i < 200; ++i) {
    const double pitch = p.generator.GetNextPitch();
    ASSERT_TRUE(pitch == 3 || pitch == 5) << pitch;
    (pitch == 3 ? seen3 : seen5)++;
  }
  EXPECT_GT(seen3, 50);
  EXPECT_GT(seen5, 50);
}

TEST(GrainPitch, UniformWithoutSequencer) {
  Player p;
  p.generator.m_PitchLow = -3;
  p.generator.m_PitchHigh = 9;
  double lowest = 100, highest = -100;
  for (int i = 0; i < 1000; ++i) {
    const double pitch = p.generator.GetNextPitch();
    lowest = std::min(lowest, pitch);
    highest = std::max(highest, pitch);
  }
  EXPECT_GE(lowest, -3);
  EXPECT_LT(highest, 9);
  EXPECT_LT(lowest, -2.5);
  EXPECT_GT(highest, 8.5);
  EXPECT_NE(lowest, std::floor(lowest));
}

TEST(GrainPitch, SequencerStepsAdvanceByGrains) {
  Player p;
  p.sequencer.m_RandomMode = Mode::LowestUnlimited;
  p.sequencer.m_StepCount = 4;
  p.sequencer.m_GrainsPerStep = 2;
  for (int k = 0; k < 4; ++k) p.sequencer.SetStepMask(k, int64_t(1) << (24 + k));
  p.generator.m_PitchHigh = 1;
  // The silent grain prepared by Initialize is the first.
  p.generator.Initialize(2);
  std::vector<double> pitches;
  for (int i = 0; i < 9; ++i) pitches.push_back(p.generator.GetNextPitch());
  EXPECT_EQ(pitches, (std::vector<double>{0, 1, 1, 2, 2, 3, 3, 0, 0}));
}

TEST(GrainGenerator, CurveModesPickTheCurve) {
  Player p;
  Transformations curves;
  p.generator.m_CurveSet = &curves;
  TestGrain grain(1000, 0);
  p.generator.Initialize(1);
  // Mode 2: curve 0, which plays the grain backwards.
  p.generator.m_TransformationMode = 2;
  p.generator.ProcessGrain(grain, 1);
  EXPECT_NEAR(p.generator.m_Next->GetChannel(0)[0], 999.0f, 1e-3);
  // Mode 1 draws the curve: one more draw than without a curve.
  p.generator.m_TransformationMode = 1;
  uint32_t expected = p.engine.m_RandomState;
  for (int i = 0; i < 3; ++i) MSeedcloudProcessor::NextRandom(expected);
  p.generator.ProcessGrain(grain, 1);
  EXPECT_EQ(p.engine.m_RandomState, expected);
}

// A curve's compile is kept until the curve changes: every stamp a curve set gives its
// curves, and those its edits advance to, stay clear of 0, which would make each grain
// compile its curve again. Eight sets draw 128 stamps, so negative draws are among them.
TEST(GrainGenerator, CurvesKeepTheirCompilesUntilEdited) {
  for (int set = 0; set < 8; ++set) {
    Transformations curves;
    for (int k = 0; k < Transformations::kCurveCount; ++k) {
      MEnvelopeComputer warp;
      EXPECT_TRUE(warp.Initialize(curves.Curve(k), 0, 0));
      EXPECT_FALSE(warp.Initialize(curves.Curve(k), 0, 0)) << curves.Curve(k).ChangeStamp;
      MEnvelope& curve = curves.Edit(k);
      curve.AdvanceChangeStamp();  // as an edit does
      EXPECT_TRUE(warp.Initialize(curve, 0, 0));
      EXPECT_FALSE(warp.Initialize(curve, 0, 0)) << curve.ChangeStamp;
    }
  }
}

// ---- Stored state ----------------------------------------------------------------------

TEST(GrainGenerator, PlayersSharingCompiledCurvesPlayAsWithTheirOwn) {
  // Eight players with random pitches, half of them with random curves and half with curve 3,
  // once noting the syntheses that compiled each curve (so that one evaluates another's
  // compile) and once compiling every curve themselves; halfway through, curve 3 is edited.
  // Stamps are set so that compiles are kept.
  struct Voice {
    MSeedcloudProcessor engine;
    MSeedcloudProcessor::Pipeline pipeline;
    Transformations curves;
    Generator players[8];
    MSeedcloudProcessor::GrainSynthesis* compiled[Transformations::kCurveCount] = {};
    explicit Voice(bool share) {
      engine.Initialize(0);
      engine.SetGrainSizeLimits(480, 200, 1.0);
      engine.InitializePipeline(pipeline, 2, 0);
      for (int k = 0; k < Transformations::kCurveCount; ++k) curves.Edit(k).ChangeStamp = 1000 + k;
      for (int i = 0; i < 8; ++i) {
        Generator& g = players[i];
        g.m_Processor = &engine;
        g.m_CurveSet = &curves;
        g.m_TransformationMode = i % 2 ? 2 + 3 : 1;
        g.m_PitchLow = -12;
        g.m_PitchHigh = 12;
        if (share) g.m_CompiledCurves = compiled;
        g.Initialize(2);
      }
    }
  };
  auto shared = std::make_unique<Voice>(true), own = std::make_unique<Voice>(false);
  Output in(64), out(64);
  std::vector<float> rendered[2];
  for (int block = 0; block < 400; ++block) {
    for (int k = 0; k < 64; ++k) {
      in.left[k] = std::sin(0.01f * float(block * 64 + k));
      in.right[k] = std::cos(0.013f * float(block * 64 + k));
    }
    int v = 0;
    for (Voice* voice : {shared.get(), own.get()}) {
      if (block == 200) {
        voice->curves.Edit(3).Point(1).y = 0.2;
        voice->curves.Edit(3).ChangeStamp = 5000;
      }
      voice->engine.Process(voice->pipeline, in.channels, 64, 2, -1);
      for (Generator& g : voice->players) {
        MPointerList<Grain> list;
        for (int k = 0; k < voice->pipeline.m_Finished.GetCount(); ++k) list.Add(voice->pipeline.m_Finished[k]);
        g.Process(list, out.channels, 64, 2);
        rendered[v].insert(rendered[v].end(), out.left.begin(), out.left.end());
        rendered[v].insert(rendered[v].end(), out.right.begin(), out.right.end());
      }
      ++v;
    }
  }
  int held = 0;
  for (auto* holder : shared->compiled) held += holder ? 1 : 0;
  EXPECT_EQ(held, Transformations::kCurveCount);
  ASSERT_EQ(rendered[0].size(), rendered[1].size());
  for (size_t k = 0; k < rendered[0].size(); ++k) ASSERT_EQ(rendered[0][k], rendered[1][k]) << k;
}

TEST(GrainStore, SequencerAndCurvesRoundTrip) {
  Sequencer sequencer;
  sequencer.m_StepCount = 7;
  sequencer.m_GrainsPerStep = 33;
  sequencer.m_RandomMode = Mode::HighestUnlimited;
  sequencer.SetStepMask(3, 0);
  sequencer.SetStepMask(15, (int64_t(1) << 49) - 1);
  sequencer.SetStepMask(9, int64_t(0x123456789ABLL));
  Transformations curves;
  curves.Edit(5).Add(new MEnvelopeItem(0.9, 0.2, 0.3));
  curves.Edit(5).Sort();
  curves.Edit(15).Point(1).y = 0.25;

  MXmlItem root(MStringT<60>("VoicePitch0"));
  MXmlStore save(MXmlStore::kSave, &root);
  sequencer.Store(save);
  curves.Store(save);
  EXPECT_EQ(Ascii(root.GetAttribute("RandomMode", MStringT<60>())), "Highest (unlimited)");
  EXPECT_TRUE(root.HasSubItem(MStringT<60>("Transform0")));
  EXPECT_TRUE(root.HasSubItem(MStringT<60>("Transform15")));

  Sequencer loadedSequencer;
  Transformations loadedCurves;
  MXmlStore load(0, &root);
  loadedSequencer.Store(load);
  loadedCurves.Store(load);
  EXPECT_EQ(loadedSequencer.m_StepCount, 7);
  EXPECT_EQ(loadedSequencer.m_GrainsPerStep, 33);
  EXPECT_EQ(loadedSequencer.m_RandomMode, Mode::HighestUnlimited);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(loadedSequencer.GetStepMask(k), sequencer.GetStepMask(k)) << k;
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(loadedCurves.Curve(k).GetCount(), curves.Curve(k).GetCount());
    for (int i = 0; i < curves.Curve(k).GetCount(); ++i) {
      EXPECT_NEAR(loadedCurves.Curve(k).Point(i).x, curves.Curve(k).Point(i).x, 1e-9);
      EXPECT_NEAR(loadedCurves.Curve(k).Point(i).y, curves.Curve(k).Point(i).y, 1e-9);
      EXPECT_NEAR(loadedCurves.Curve(k).Point(i).c, curves.Curve(k).Point(i).c, 1e-9);
    }
  }
}

TEST(GrainStore, DefaultMasksHoldTheOctaves) {
  Sequencer sequencer;
  MXmlItem root(MStringT<60>("VoicePitch1"));
  MXmlStore save(MXmlStore::kSave, &root);
  sequencer.Store(save);
  for (int k = 0; k < 16; ++k) {
    ASSERT_TRUE(root.HasAttribute(MStringAndHashT<24>(MXmlStore::ElementKey("Step", k))));
    EXPECT_EQ(root.GetAttribute().GetInt64(), (1LL << 0) | (1LL << 12) | (1LL << 24) | (1LL << 36) | (1LL << 48));
  }
}

TEST(GrainStore, LoadingRepairsOutsideValues) {
  struct Case {
    const char* name;
    const char* value;
    int count, grains, mode;
  };
  const Case cases[] = {
      {"RandomMode", "lowest (LIMITED)", 1, 1, 2},
      {"RandomMode", "Highest (unlimited)", 1, 1, 6},
      {"RandomMode", "no such mode", 1, 1, 1},
      {"RandomMode", "", 1, 1, 1},
      {"Count", "0", 1, 1, 0},
      {"Count", "-5", 1, 1, 0},
      {"Count", "99", 16, 1, 0},
      {"GrainsPerInc", "0", 1, 1, 0},
      {"GrainsPerInc", "1000", 1, 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    MXmlItem root(MStringT<60>("VoicePitch0"));
    root.SetAttribute(MStringAndHashT<24>(MStringT<60>(c.name)), MVariant(c.value));
    Sequencer sequencer;
    MXmlStore load(0, &root);
    sequencer.Store(load);
    EXPECT_EQ(sequencer.m_StepCount, c.count);
    EXPECT_EQ(sequencer.m_GrainsPerStep, c.grains);
    EXPECT_EQ(sequencer.m_RandomMode, c.mode);
  }
  // A missing mask turns its step off; bits 49 and above are ignored.
  MXmlItem root(MStringT<60>("VoicePitch0"));
  root.SetAttribute("Step0", MVariant(static_cast<long long>(-1)));
  Sequencer sequencer;
  MXmlStore load(0, &root);
  sequencer.Store(load);
  EXPECT_EQ(sequencer.GetStepMask(0), (int64_t(1) << 49) - 1);
  EXPECT_EQ(sequencer.GetStepMask(3), 0);
  // Counts of 0 would have divided by zero when the sequencer moved on.
  Player p;
  p.sequencer.m_RandomMode = Mode::LowestUnlimited;
  p.sequencer.m_StepCount = 0;
  p.sequencer.m_GrainsPerStep = 0;
  p.generator.m_PitchHigh = 2;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.generator.GetNextPitch(), -24.0);
}

}  // namespace

namespace {

// Streamed syntheses of a reserved player keep only a window ahead of playback: fed the
// same long grains (pitched up and down, warped by every curve, with cross-fades), block
// lengths up to the reserved read, it plays exactly what a player holding whole
// syntheses plays.
TEST(GrainGenerator, ReservedWindowsPlayLikeWholeSyntheses) {
  Transformations curves;
  for (int mode : {0, 1, 2, 7}) {
    Player whole, windowed;
    for (Player* p : {&whole, &windowed}) {
      p->generator.m_CurveSet = &curves;
      p->generator.m_TransformationMode = mode;
      p->generator.m_PitchLow = -12;
      p->generator.m_PitchHigh = 12;
      p->generator.m_GrainLimit = 3;
    }
    windowed.generator.Reserve(2, 300);
    whole.generator.Initialize(2);
    windowed.generator.Initialize(2);
    std::vector<std::unique_ptr<TestGrain>> grains;
    for (int k = 0; k < 6; ++k) {
      grains.push_back(std::make_unique<TestGrain>(6000 + 1500 * k, 0));
      grains.back()->m_FadeSize = 700 + 100 * k;
    }
    MPointerList<Grain> a, b;
    for (int block = 0; block < 400; ++block) {
      const int n = 1 + (block * 37) % 300;
      if (block % 40 == 0) {
        a.Add(grains[block / 40 % 6].get());
        b.Add(grains[block / 40 % 6].get());
      }
      Output x(n), y(n);
      whole.generator.Process(a, x.channels, n, 2);
      windowed.generator.Process(b, y.channels, n, 2);
      ASSERT_EQ(x.left, y.left) << "mode " << mode << " block " << block;
      ASSERT_EQ(x.right, y.right) << "mode " << mode << " block " << block;
    }
    EXPECT_LT(windowed.generator.m_Syntheses[0].m_ChannelData[0]->m_Capacity, 5000 * 4);
  }
}

// How many rows of a player's syntheses lie outside the region they may be carved from.
int RowsOutsideRegion(Generator& g) {
  int outside = 0;
  for (auto& s : g.m_Syntheses)
    for (int c = 0; c < s.m_ChannelData.GetCount(); ++c) {
      const char* data = reinterpret_cast<const char*>(s.m_ChannelData[c]->m_Data);
      const char* end = data + s.m_ChannelData[c]->m_Capacity * sizeof(float);
      outside += !(s.m_CarvedBegin && data >= s.m_CarvedBegin && end <= s.m_CarvedEnd);
    }
  return outside;
}

// A reserved player's synthesis rows are carved from one region of its own, reserved before
// or after its first grain was prepared (a set-up prepares the silent grain first). Reserved
// again for longer reads in the middle of a grain, its rows move to a larger region with
// their samples; read past what its window allows, the rows that must grow move to the
// allocator's storage. Through all of it the player plays exactly what one holding whole
// syntheses plays.
TEST(GrainGenerator, CarvedRowsMoveWithTheirSamples) {
  Transformations curves;
  for (bool reserveFirst : {true, false}) {
    SCOPED_TRACE(testing::Message() << (reserveFirst ? "reserved before" : "reserved after") << " the first grain");
    Player whole, carved;
    for (Player* p : {&whole, &carved}) {
      p->generator.m_CurveSet = &curves;
      p->generator.m_TransformationMode = 1;
      p->generator.m_PitchLow = -12;
      p->generator.m_PitchHigh = 12;
      p->generator.m_GrainLimit = 3;
    }
    if (reserveFirst) carved.generator.Reserve(2, 300);
    whole.generator.Initialize(2);
    carved.generator.Initialize(2);
    if (!reserveFirst) carved.generator.Reserve(2, 300);
    EXPECT_EQ(RowsOutsideRegion(carved.generator), 0);
    std::vector<std::unique_ptr<TestGrain>> grains;
    for (int k = 0; k < 6; ++k) {
      grains.push_back(std::make_unique<TestGrain>(6000 + 1500 * k, 0));
      grains.back()->m_FadeSize = 700 + 100 * k;
    }
    MPointerList<Grain> a, b;
    for (int block = 0; block < 360; ++block) {
      if (block == 150) {
        carved.generator.Reserve(2, 2000);
        EXPECT_EQ(RowsOutsideRegion(carved.generator), 0);
      }
      // From block 300 on, reads far longer than either window.
      const int n = block < 300 ? 1 + (block * 37) % 300 : 9000;
      if (block % 40 == 0) {
        a.Add(grains[block / 40 % 6].get());
        b.Add(grains[block / 40 % 6].get());
      }
      Output x(n), y(n);
      whole.generator.Process(a, x.channels, n, 2);
      carved.generator.Process(b, y.channels, n, 2);
      ASSERT_EQ(x.left, y.left) << "block " << block;
      ASSERT_EQ(x.right, y.right) << "block " << block;
    }
    EXPECT_GT(RowsOutsideRegion(carved.generator), 0);
  }
}

}  // namespace
