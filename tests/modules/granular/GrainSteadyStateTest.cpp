// A voice's grain engine in steady state: one recording pipeline with a snapshot, twenty
// players with pitch, pan, gain, sequencer and curves, stereo blocks of 64 samples. After a
// warm-up no pool, list or buffer grows (nothing is allocated), and every grain's reference
// count equals the number of its holders, so a grain whose holders let go is free again.
// This binary replaces the global allocation functions with counting ones (outside the
// address-sanitizer build also malloc and its relatives, which the lists and buffers use).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "modules/granular/MSeedcloudProcessor.h"

#include "support/CountingAllocator.h"

namespace {

using Grain = MSeedcloudProcessor::Grain;
using Pipeline = MSeedcloudProcessor::Pipeline;
using Generator = MSeedcloudProcessor::Generator;

constexpr int kBlock = 64;
constexpr int kPlayers = 20;

struct Voice {
  MSeedcloudProcessor engine;
  Pipeline pipeline, snapshot;
  MSeedcloudProcessor::GeneratorPitchSequencer sequencer;
  MSeedcloudProcessor::GeneratorTransformations curves;
  Generator players[kPlayers];
  MPointerList<Grain> lists[kPlayers];
  std::vector<float> in[2], out[2];
  float* input[2];
  float* output[2];
  long position = 0;

  Voice() {
    engine.Initialize(0);
    engine.SetGrainSizeLimits(4000, 2000, 0.6);
    engine.InitializePipeline(pipeline, 2, 0);
    engine.InitializePipeline(snapshot, 2, 0);
    sequencer.m_RandomMode = MSeedcloudProcessor::MPitchRandomMode::RandomUnlimited;
    sequencer.m_StepCount = 4;
    sequencer.m_GrainsPerStep = 3;
    for (int i = 0; i < kPlayers; ++i) {
      Generator& g = players[i];
      g.m_Processor = &engine;
      g.m_CurveSet = &curves;
      g.m_Sequencer = i % 2 ? &sequencer : nullptr;
      g.m_TransformationMode = i % 3;
      g.m_PitchLow = -12;
      g.m_PitchHigh = 12;
      g.m_PanLow = -1;
      g.m_PanHigh = 1;
      g.m_GainLow = -6;
      g.m_GainHigh = 0;
      g.m_GrainLimit = 1 + i % 4;
      g.Initialize(2);
    }
    for (int c = 0; c < 2; ++c) {
      in[c].resize(kBlock);
      out[c].resize(kBlock);
      input[c] = in[c].data();
      output[c] = out[c].data();
    }
  }

  void Block() {
    for (int i = 0; i < kBlock; ++i, ++position) {
      in[0][i] = float(std::sin(0.01 * position));
      in[1][i] = float(std::cos(0.013 * position));
    }
    engine.Process(pipeline, input, kBlock, 2, -1);
    engine.ClonePipeline(snapshot, pipeline);
    for (int i = 0; i < kPlayers; ++i) {
      lists[i].Clear(0, 0);
      for (int k = 0; k < snapshot.m_Finished.GetCount(); ++k) lists[i].Add(snapshot.m_Finished[k]);
      players[i].Process(lists[i], output, kBlock, 2);
    }
    engine.ReleasePipeline(snapshot);
  }

  // Every holder of a grain counted from the outside.
  int Holders(const Grain* grain) const {
    int holders = pipeline.m_Current == grain;
    for (int k = 0; k < pipeline.m_Finished.GetCount(); ++k) holders += pipeline.m_Finished[k] == grain;
    for (int k = 0; k < snapshot.m_Finished.GetCount(); ++k) holders += snapshot.m_Finished[k] == grain;
    for (const Generator& g : players) {
      for (int k = 0; k < g.m_Candidates.GetCount(); ++k) holders += g.m_Candidates[k] == grain;
      for (const auto& s : g.m_Syntheses) holders += s.m_Source == grain;
    }
    return holders;
  }
};

TEST(GrainSteadyState, CounterSeesAllocations) {
  t_Allocations = 0;
  t_Armed = true;
  auto* grain = new Grain();
  MSeedcloudProcessor::ResizeRows(grain->m_ChannelData, 2, 100);
  t_Armed = false;
  delete grain;
  EXPECT_GE(t_Allocations, 3);
}

TEST(GrainSteadyState, NothingGrowsAndCountsMatchTheHolders) {
  auto voice = std::make_unique<Voice>();
  for (int block = 0; block < 6000; ++block) voice->Block();
  const int pool = voice->pipeline.m_Grains.GetCount();
  ASSERT_GT(pool, 10);

  t_Allocations = 0;
  t_Armed = true;
  double energy = 0;
  for (int block = 0; block < 6000; ++block) {
    voice->Block();
    for (int i = 0; i < kBlock; ++i) energy += voice->out[0][i] * voice->out[0][i];
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  EXPECT_EQ(voice->pipeline.m_Grains.GetCount(), pool);
  EXPECT_GT(energy, 1.0);  // the players do play the recorded grains

  int streamed = 0;
  for (const Generator& g : voice->players)
    for (const auto& s : g.m_Syntheses) streamed += s.m_Streamed;
  EXPECT_GT(streamed, 0);
  for (int i = 0; i < pool; ++i) {
    const Grain* grain = voice->pipeline.m_Grains[i];
    ASSERT_EQ(grain->m_References.load(), voice->Holders(grain)) << i;
  }
  // Once the block's list lets go, only the players and the recording hold grains.
  voice->engine.Process(voice->pipeline, voice->input, 0, 2, -1);
  int held = 0;
  for (int i = 0; i < pool; ++i) {
    const Grain* grain = voice->pipeline.m_Grains[i];
    ASSERT_EQ(grain->m_References.load(), voice->Holders(grain)) << i;
    held += grain->m_References.load() > 0;
  }
  EXPECT_LT(held, pool);
}

}  // namespace
