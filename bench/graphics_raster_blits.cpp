// The software drawer's blits on a 1024 x 768 target, through the drawer's operations:
//   BitBlt Copy                 aim 2 Gpx/s or more
//   BitBlt AlphaBlend           per-pixel source alpha; aim 200 Mpx/s or more
//   PatBltFromRect AlphaBlend   a 16 x 16 tile over the same area; aim within 10 % of BitBlt
// Each figure is in M pixels per second beside BitBlt AlphaBlend of the same area in the
// same run; "vs_bitblt_alphablend" is the figure's rate over the comparison's.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "BenchClock.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Varied colours and alpha, so the blend takes every branch of its weight.
void FillVaried(MBitmap& bitmap, uint32_t seed) {
  MColor* pixels = bitmap.GetColors();
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = MColor::FromWord(seed);
  }
}

enum Kind { kBitBltCopy, kBitBltAlphaBlend, kPatBltAlphaBlend };

void Blits(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  MBitmap source({kWidth, kHeight}), target({kWidth, kHeight});
  FillVaried(source, 1);
  FillVaried(target, 2);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  const MRectT<int> all(0, 0, kWidth - 1, kHeight - 1);
  double figureSeconds = 0, comparisonSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    switch (kind) {
      case kBitBltCopy: drawer.BitBlt(all, source, {0, 0}, 255, MColorOp::Copy); break;
      case kBitBltAlphaBlend: drawer.BitBlt(all, source, {0, 0}, 200, MColorOp::AlphaBlend); break;
      case kPatBltAlphaBlend: drawer.PatBltFromRect(all, source, MRectT<int>(5, 9, 20, 24), 200, MColorOp::AlphaBlend); break;
    }
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    drawer.BitBlt(all, source, {0, 0}, 200, MColorOp::AlphaBlend);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    figureSeconds += t1 - t0;
    comparisonSeconds += t2 - t1;
  }
  const double pixels = double(state.iterations()) * kWidth * kHeight;
  const double rate = figureSeconds > 0 ? pixels / figureSeconds : 0;
  const double comparison = comparisonSeconds > 0 ? pixels / comparisonSeconds : 0;
  state.counters["Mpx/s"] = rate * 1e-6;
  state.counters["bitblt_alphablend_Mpx/s"] = comparison * 1e-6;
  state.counters["vs_bitblt_alphablend"] = comparison > 0 ? rate / comparison : 0;
}
BENCHMARK(Blits)->ArgName("kind")->Arg(kBitBltCopy)->Arg(kBitBltAlphaBlend)->Arg(kPatBltAlphaBlend);

}  // namespace
