// The multi-channel dynamics processor in steady state: every pre-processing stage on
// (weighting curves, side-chain filters and equaliser, envelope), a look-ahead, stereo
// blocks of 64 samples, linked, partly linked and silent blocks. After set-up and a first
// block (which serves the equaliser's pending rebuild) nothing is allocated.
// This binary replaces the global allocation functions with counting ones (outside the
// address-sanitizer build also malloc and its relatives, which the lists and buffers use).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "kernel/MModule.h"
#include "modules/dynamics/MDynamicsProcessorAdvanced.h"

#include "support/CountingAllocator.h"

namespace {

using Processor = MDynamicsProcessorAdvanced;

TEST(AdvancedDynamicsSteadyState, BlocksAllocateNothingAfterSetUp) {
  MModule module;
  Processor processor;
  processor.Create(module);
  MDynamicsProcessorPreprocessor& pre = *processor.m_Preprocessor;
  pre.DynamicsPsychoAcousticPrefiltering = true;
  pre.DynamicsPsychoAcousticPrefilteringITU1770 = true;
  pre.ThreePhaseFiltering = true;
  pre.SideChainEqEnabled = true;
  pre.EnabledSideChain = true;
  pre.SideChainMinF = 80;
  pre.SideChainMaxF = 9000;
  pre.SideChainGain = 0.8;
  processor.Reset(48000);
  processor.m_LookAhead = 240;
  processor.m_LevelReport = processor.m_GainReport = true;

  Processor::Settings settings;
  settings.sampleRate = 48000;
  settings.rmsLength = 0.01;
  settings.peakHold = 0.005;
  Processor::ItemSettings item{0.1, 4, 0, 96, true};
  Processor::CreateShape(&item, 1, nullptr, settings.shape, 0.0, 1);
  processor.Initialize(settings);
  Processor::State states[2];
  Processor::State* pointers[2] = {&states[0], &states[1]};
  for (Processor::State& s : states) {
    processor.ResetState(s);
    processor.InitializeState(s);
  }

  std::vector<float> left(64), right(64), gains0(64), gains1(64);
  float* io[2] = {left.data(), right.data()};
  float* gains[2] = {gains0.data(), gains1.data()};
  int phase = 0;
  auto fill = [&] {
    for (int i = 0; i < 64; ++i, ++phase) {
      left[i] = static_cast<float>(0.7 * std::sin(phase * 0.05) * (phase / 2000 % 2));
      right[i] = static_cast<float>(0.3 * std::sin(phase * 0.11));
    }
  };
  auto block = [&](double link, bool listen, int k) {
    processor.m_Link = link;
    processor.m_Listen = listen;
    fill();
    if (k % 7 == 3) {
      processor.ProcessChannelsSilence(64, 2, pointers);
    } else if (k % 5 == 1) {
      processor.ProcessChannels(io, gains, nullptr, 64, 2, pointers, 1);
    } else {
      processor.ProcessChannels(io, io, nullptr, 64, 2, pointers, 0);
    }
  };
  // Warm-up: the equaliser's pending rebuild and the scratch pools of every path.
  for (double link : {1.0, 0.0, 0.5})
    for (bool listen : {false, true})
      for (int k = 0; k < 8; ++k) block(link, listen, k);
  EXPECT_FALSE(pre.equalizer.needsInitialize);

  t_Armed = true;
  for (double link : {1.0, 0.0, 0.5})
    for (bool listen : {false, true})
      for (int k = 0; k < 200; ++k) block(link, listen, k);
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  for (float v : left) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
