// The software drawer's filled rectangles and outlines on a 1024 x 768 target.
//
// Fills: FillRectangle over the whole target through the drawer (mode check, functor, entry
// guard, the mode's road) with Copy, opaque AlphaBlend (both the fast fill), AlphaBlend at
// alpha 128, Add, Lighten and Color, in M pixels per second, beside std::fill_n of the same
// words in the same iterations; "vs_fill_n" is the fill's rate over fill_n's. Aims: 2 Gpx/s
// or more for the fast fill, 300 Mpx/s or more for the light blends, 20 Mpx/s or more for
// Color.
//
// Outlines: Rectangle outlines of 200 x 40 under AlphaBlend at alpha 128 per second, beside
// the same number of pixels (476) filled as a 1 x 476 FillRectangle; "vs_fill" is the
// outlines' time over the fills'.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "BenchClock.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

void FillPattern(MBitmap& bitmap) {
  MColor* pixels = bitmap.GetColors();
  uint32_t seed = 12345;
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = MColor::FromWord(seed | 0xFF000000u);
  }
}

void Fill(benchmark::State& state) {
  const auto mode = static_cast<MColorOp::Enum>(state.range(0));
  const MColor colour(30, 200, 90, static_cast<uint8_t>(state.range(1)));
  MBitmap target({kWidth, kHeight}), words({kWidth, kHeight});
  FillPattern(target);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MDrawer* volatile through = &drawer;
  auto* destination = reinterpret_cast<uint32_t*>(words.GetColors());
  double fillSeconds = 0, comparisonSeconds = 0;
  uint32_t word = colour.GetWord();
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    through->FillRectangle(MRectT<int>(0, 0, kWidth - 1, kHeight - 1), colour, mode);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    std::fill_n(destination, kWidth * kHeight, word++);
    benchmark::DoNotOptimize(destination);
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    fillSeconds += t1 - t0;
    comparisonSeconds += t2 - t1;
  }
  const double pixels = double(state.iterations()) * kWidth * kHeight;
  const double rate = fillSeconds > 0 ? pixels / fillSeconds : 0;
  const double comparison = comparisonSeconds > 0 ? pixels / comparisonSeconds : 0;
  state.counters["Mpx/s"] = rate * 1e-6;
  state.counters["fill_n_Mpx/s"] = comparison * 1e-6;
  state.counters["vs_fill_n"] = comparison > 0 ? rate / comparison : 0;
}
BENCHMARK(Fill)
    ->ArgNames({"mode", "alpha"})
    ->Args({MColorOp::Copy, 255})
    ->Args({MColorOp::AlphaBlend, 255})
    ->Args({MColorOp::AlphaBlend, 128})
    ->Args({MColorOp::Add, 255})
    ->Args({MColorOp::Lighten, 255})
    ->Args({MColorOp::Color, 255});

void Outline(benchmark::State& state) {
  MBitmap target({kWidth, kHeight});
  FillPattern(target);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MDrawer* volatile through = &drawer;
  const MColor colour(30, 200, 90, 128);
  constexpr int kCalls = 1000;
  double outlineSeconds = 0, fillSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) {
      const int x = (i * 37) % 800, y = (i * 53) % 700;
      through->Rectangle(MRectT<int>(x, y, x + 199, y + 39), colour, MColorOp::AlphaBlend);
    }
    benchmark::DoNotOptimize(target.GetColors());
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) {
      const int x = (i * 37) % 800;
      through->FillRectangle(MRectT<int>(x, 0, x + 475, 0), colour, MColorOp::AlphaBlend);
    }
    benchmark::DoNotOptimize(target.GetColors());
    const double t2 = ThreadSeconds();
    outlineSeconds += t1 - t0;
    fillSeconds += t2 - t1;
  }
  const double calls = double(state.iterations()) * kCalls;
  state.counters["outlines/s"] = outlineSeconds > 0 ? calls / outlineSeconds : 0;
  state.counters["fills/s"] = fillSeconds > 0 ? calls / fillSeconds : 0;
  state.counters["vs_fill"] = fillSeconds > 0 ? outlineSeconds / fillSeconds : 0;
}
BENCHMARK(Outline);

}  // namespace
