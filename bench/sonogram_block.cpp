// What the sonogram adds to each analysed block on the audio thread: BlockProcessed, which
// reads the state's result into its next pending array, beside the result read alone
// (GetResults into a local spectrum) on the same analyser and state, in the same
// iterations. Counters: sonogram_ns and results_ns per block and "sonogram_over_results"
// (near 1: queueing costs little more than the read it must do).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawerToMBitmap.h"
#include "BenchClock.h"

namespace {

void BM_SonogramBlock(benchmark::State& state) {
  MSpectralAnalyzerAdvanced analyzer;
  analyzer.m_SonogramEnabled = 1;
  analyzer.m_EnableWhenHidden = 1;
  analyzer.Initialize(48000, 1);
  std::vector<float> tone(8192);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000));
  float* channels[2] = {tone.data(), tone.data()};
  analyzer.Process(channels, channels, channels, 8192, 2);
  // A paint lays the history out, so blocks are queued.
  MGraphEditor editor;
  editor.m_FieldLeft = 0, editor.m_FieldRight = 512, editor.m_FieldTop = 0, editor.m_FieldBottom = 299;
  MDrawerToMBitmap drawer;
  auto& sonogram = analyzer.m_Sonogram;
  MSpectralAnalyzer::State& input = analyzer.GetState(0);
  constexpr int kBlocks = 200;  // below the 256 pending results, so every block is queued
  MFFTState1024 result;
  double sonogramSeconds = 0, resultSeconds = 0;
  for (auto _ : state) {
    sonogram.Paint(editor, drawer);  // empties the queue
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kBlocks; ++i) sonogram.BlockProcessed(input);
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kBlocks; ++i) {
      analyzer.GetResults(input, result, MSpectralAnalyzerBlockProcessorType::Average, 0);
      benchmark::DoNotOptimize(result.m_Values);
    }
    const double t2 = ThreadSeconds();
    sonogramSeconds += t1 - t0;
    resultSeconds += t2 - t1;
  }
  const double blocks = static_cast<double>(kBlocks) * static_cast<double>(state.iterations());
  state.counters["sonogram_ns"] = 1e9 * sonogramSeconds / blocks;
  state.counters["results_ns"] = 1e9 * resultSeconds / blocks;
  state.counters["sonogram_over_results"] = resultSeconds > 0 ? sonogramSeconds / resultSeconds : 0;
}

}  // namespace

BENCHMARK(BM_SonogramBlock);
