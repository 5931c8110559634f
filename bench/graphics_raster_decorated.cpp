// The drawer base's nine-slice blit and decorated rectangles on the software drawer.
//
// NineSlice: a 24 x 24 skin with 8 x 8 corners onto 300 x 60 (edges and centre stretched,
// AlphaBlend), in ns per call, beside one StretchBlt of the whole skin onto the same
// rectangle; "vs_stretch" is the ratio of the two times.
//
// PaintRectangle: 200 x 40, border 3, corner size 6, plain fill, AlphaBlend, for each corner
// type, in ns per call, beside FillRectangle of the rectangle plus Rectangle of its outline;
// "vs_fill_outline" is the ratio of the two times. Aim for both: within 1.5.
//
// "allocations" counts the requests for memory made inside the measured calls (malloc,
// calloc, operator new through them, and a realloc that grows a block): it must stay 0.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "BenchCAllocations.h"
#include "BenchClock.h"

namespace {

void FillPattern(MBitmap& bitmap, uint32_t alphaMask) {
  MColor* pixels = bitmap.GetColors();
  uint32_t seed = 12345;
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = MColor::FromWord(seed | alphaMask);
  }
}

void NineSlice(benchmark::State& state) {
  MBitmap skin({24, 24});
  FillPattern(skin, 0xC0000000u);
  MBitmap target({308, 68});
  FillPattern(target, 0xFF000000u);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MDrawer* volatile through = &drawer;
  const MRectT<int> dest(4, 4, 303, 63), source(0, 0, 23, 23);
  constexpr int kCalls = 100;
  double sliceSeconds = 0, stretchSeconds = 0;
  long allocations = 0;
  g_Armed.store(true);
  for (auto _ : state) {
    const long before = g_Allocations.load();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i)
      through->StretchBltWithCorners(dest, skin, source, {8, 8}, MSet<char>(), MSet<char>(), MSet<char>(), 255,
                                     MColorOp::AlphaBlend, 1.0);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    allocations += g_Allocations.load() - before;
    for (int i = 0; i < kCalls; ++i) through->StretchBlt(dest, skin, source, 255, MColorOp::AlphaBlend);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    sliceSeconds += t1 - t0;
    stretchSeconds += t2 - t1;
  }
  g_Armed.store(false);
  const double calls = double(state.iterations()) * kCalls;
  state.counters["ns/call"] = sliceSeconds / calls * 1e9;
  state.counters["stretch_ns/call"] = stretchSeconds / calls * 1e9;
  state.counters["vs_stretch"] = stretchSeconds > 0 ? sliceSeconds / stretchSeconds : 0;
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(NineSlice);

void PaintRectangle(benchmark::State& state) {
  MBitmap target({208, 48});
  FillPattern(target, 0xFF000000u);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MDrawer* volatile through = &drawer;
  MRectangleDrawParams params;
  params.rect = MRectT<int>(4, 4, 203, 43);
  params.borderWidth = 3;
  params.cornerSize = 6;
  params.borderColor = MColor(200, 40, 40, 220);
  params.fillColor = params.fillColor2 = MColor(30, 200, 90, 200);
  params.cornerType = int(state.range(0));
  constexpr int kCalls = 200;
  double paintSeconds = 0, plainSeconds = 0;
  long allocations = 0;
  g_Armed.store(true);
  for (auto _ : state) {
    const long before = g_Allocations.load();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) through->PaintRectangle(params);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    allocations += g_Allocations.load() - before;
    for (int i = 0; i < kCalls; ++i) {
      through->FillRectangle(params.rect, params.fillColor, MColorOp::AlphaBlend);
      through->Rectangle(params.rect, params.borderColor, MColorOp::AlphaBlend);
    }
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    paintSeconds += t1 - t0;
    plainSeconds += t2 - t1;
  }
  g_Armed.store(false);
  const double calls = double(state.iterations()) * kCalls;
  state.counters["ns/call"] = paintSeconds / calls * 1e9;
  state.counters["fill_outline_ns/call"] = plainSeconds / calls * 1e9;
  state.counters["vs_fill_outline"] = plainSeconds > 0 ? paintSeconds / plainSeconds : 0;
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(PaintRectangle)->ArgName("corner")->DenseRange(0, 10);

}  // namespace
