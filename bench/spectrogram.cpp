// The spectrogram of 60 s of audio at 48 kHz into 1024 x 256 pixels, once with one task and
// once with every task, beside the work a line cannot avoid: one FFTW real transform of the
// same size (4096 points) plus the conversion of its magnitudes to the logarithmic axis,
// run on this thread in the same iterations.
// Counters: one_task_ms and all_tasks_ms (wall time of a picture), "speedup" (one task over
// all, aimed at 10 or more on 16 processors; a loaded machine gets less), line_us (a task's
// processor time per line, its lines run on this thread), fftw_line_us (the comparator's)
// and "line_over_fftw" (aimed at 1.5 or less).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "dsp/MAudioBufferSpectrumBitmapGenerator.h"
#include "dsp/MLogScaleConvertor.h"
#include "graphics/MBitmap.h"
#include "kernel/MSystemInformation.h"
#include "BenchClock.h"

namespace {

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_Spectrogram(benchmark::State& state) {
  constexpr int kRate = 48000, kSeconds = 60, kWidth = 1024, kHeight = 256;
  MAudioBuffer buffer;
  buffer.Create(1, kRate, kRate * kSeconds, 1);
  uint32_t seed = 3;
  float* samples = buffer.GetChannel(0);
  for (int i = 0; i < buffer.GetLength(); ++i)
    samples[i] = float(0.4 * std::sin(2 * M_PI * (100 + 0.05 * i / kRate * 1000) * i / kRate)) +
                 0.01f * (float((seed = seed * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f);
  MBitmap bitmap(MVector2DT<int>(kWidth, kHeight));
  MAudioBufferSpectrumBitmapGenerator single, all;
  single.SetTaskCount(1);
  single.m_LastSample = all.m_LastSample = buffer.GetLength() - 1;
  all.GenerateBitmap(buffer, bitmap);  // makes the default tasks and starts the pool
  single.GenerateBitmap(buffer, bitmap);

  const int n = MAudioBufferSpectrumBitmapGenerator::GetFFTSize(kRate);
  float* data = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
  fftwf_complex* spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, data, spectrum, FFTW_MEASURE);
  std::vector<float> magnitudes(static_cast<size_t>(n / 2 + 1)), levels(1024);
  MLogScaleConvertor<float> convertor;
  convertor.Initialize(n, 1024, kRate, 20, 20000);

  // The single task's lines again, run here, for processor time beside the comparator's.
  MAudioBufferSpectrumBitmapGenerator::MProcessingTask& task = single.GetTask(0);

  double oneSeconds = 0, allSeconds = 0, lineSeconds = 0, fftwSeconds = 0;
  for (auto _ : state) {
    const double t0 = WallSeconds();
    single.GenerateBitmap(buffer, bitmap);
    const double t1 = WallSeconds();
    all.GenerateBitmap(buffer, bitmap);
    const double t2 = WallSeconds();
    benchmark::DoNotOptimize(bitmap.GetColors());
    const double l0 = ThreadSeconds();
    task.ProcessTask();
    lineSeconds += ThreadSeconds() - l0;
    const double c0 = ThreadSeconds();
    for (int line = 0; line < kWidth; ++line) {
      const float* from = samples + static_cast<long long>(line) * (buffer.GetLength() - n) / kWidth;
      std::copy(from, from + n, data);
      fftwf_execute(plan);
      for (int k = 0; k <= n / 2; ++k) magnitudes[k] = std::sqrt(spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]);
      convertor.ConvertMagnitudes(magnitudes.data(), levels.data(), 0, 0);
      benchmark::DoNotOptimize(levels.data());
    }
    fftwSeconds += ThreadSeconds() - c0;
    oneSeconds += t1 - t0;
    allSeconds += t2 - t1;
  }
  const double pictures = static_cast<double>(state.iterations());
  state.counters["tasks"] = all.GetTaskCount();
  state.counters["cpus"] = MSystemInformation::GetCPUCount();
  state.counters["one_task_ms"] = 1e3 * oneSeconds / pictures;
  state.counters["all_tasks_ms"] = 1e3 * allSeconds / pictures;
  state.counters["speedup"] = allSeconds > 0 ? oneSeconds / allSeconds : 0;
  state.counters["line_us"] = 1e6 * lineSeconds / (pictures * kWidth);
  state.counters["fftw_line_us"] = 1e6 * fftwSeconds / (pictures * kWidth);
  state.counters["line_over_fftw"] = fftwSeconds > 0 ? lineSeconds / fftwSeconds : 0;
  fftwf_destroy_plan(plan);
  fftwf_free(spectrum);
  fftwf_free(data);
}

}  // namespace

BENCHMARK(BM_Spectrogram)->Unit(benchmark::kMillisecond)->UseRealTime();
