// The software drawer's circles.
//
// Discs: FillCircle of radius 4, 16 and 200 through the drawer with AlphaBlend and Copy, in
// M pixels per second, beside FillRoundRectangle of the bounding square with the same
// radius (the same round shape from the corner code) in the same mode in the same
// iterations; "vs_roundrect" is the disc's rate over the round fill's. Pixels are those each
// shape hands to the mode, counted once beforehand. Aim: 400 Mpx/s or more from radius 16.
//
// Rings: Circle under AlphaBlend of radius 4, 16, 64 and 256 in ns per call, beside
// RoundRectangle of the bounding square with the same radius (four quarter arcs, no
// straight sides); "vs_round_outline" is the ring's time over the outline's. Aim: 1.5 or
// less.
//
// "allocations" counts the operator new calls made inside the measured calls (a counting
// global allocator): it must stay 0.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

#include "graphics/MBitmap.h"
#include "graphics/raster/MCircleRaster.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MRoundRectangleRaster.h"
#include "BenchAllocations.h"
#include "BenchClock.h"

namespace {

void FillPattern(MBitmap& bitmap) {
  MColor* pixels = bitmap.GetColors();
  uint32_t seed = 12345;
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = MColor::FromWord(seed | 0xFF000000u);
  }
}

// Counts the pixels a shape hands to its mode.
struct CountOp {
  static constexpr MColorOp::Enum kMode = MColorOp::None;
  long* m_Count;
  void ProcessShapePixel(MColor&, unsigned char) const { ++*m_Count; }
};

void Disc(benchmark::State& state) {
  const int radius = int(state.range(0));
  const auto mode = static_cast<MColorOp::Enum>(state.range(1));
  const int side = 2 * radius + 1;
  MBitmap target({side + 8, side + 8});
  FillPattern(target);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MDrawer* volatile through = &drawer;
  const MVector2DT<int> centre(4 + radius, 4 + radius);
  const MRectT<int> square(4, 4, 3 + side, 3 + side);
  const MColor colour(30, 200, 90, mode == MColorOp::AlphaBlend ? 200 : 255);
  long discPixels = 0, roundPixels = 0;
  target.FillCircle(centre, radius, CountOp{&discPixels});
  target.FillRoundRectangle(square, radius, CountOp{&roundPixels});
  const int calls = radius >= 100 ? 4 : radius >= 16 ? 100 : 1000;
  double discSeconds = 0, roundSeconds = 0;
  long allocations = 0;
  g_Armed.store(true);
  for (auto _ : state) {
    const long before = g_Allocations.load();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < calls; ++i) through->FillCircle(centre, radius, colour, mode);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    allocations += g_Allocations.load() - before;
    for (int i = 0; i < calls; ++i) through->FillRoundRectangle(square, radius, colour, mode);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    discSeconds += t1 - t0;
    roundSeconds += t2 - t1;
  }
  const double repeats = double(state.iterations()) * calls;
  const double rate = discSeconds > 0 ? repeats * double(discPixels) / discSeconds : 0;
  const double round = roundSeconds > 0 ? repeats * double(roundPixels) / roundSeconds : 0;
  state.counters["Mpx/s"] = rate * 1e-6;
  state.counters["roundrect_Mpx/s"] = round * 1e-6;
  state.counters["vs_roundrect"] = round > 0 ? rate / round : 0;
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(Disc)
    ->ArgNames({"r", "mode"})
    ->Args({4, MColorOp::AlphaBlend})
    ->Args({4, MColorOp::Copy})
    ->Args({16, MColorOp::AlphaBlend})
    ->Args({16, MColorOp::Copy})
    ->Args({200, MColorOp::AlphaBlend})
    ->Args({200, MColorOp::Copy});

void Ring(benchmark::State& state) {
  const int radius = int(state.range(0));
  const int side = 2 * radius + 1;
  MBitmap target({side + 8, side + 8});
  FillPattern(target);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MDrawer* volatile through = &drawer;
  const MVector2DT<int> centre(4 + radius, 4 + radius);
  const MRectT<int> square(4, 4, 3 + side, 3 + side);
  const MColor colour(30, 200, 90, 200);
  constexpr int kCalls = 1000;
  double ringSeconds = 0, roundSeconds = 0;
  long allocations = 0;
  g_Armed.store(true);
  for (auto _ : state) {
    const long before = g_Allocations.load();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) through->Circle(centre, radius, colour, MColorOp::AlphaBlend);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    allocations += g_Allocations.load() - before;
    for (int i = 0; i < kCalls; ++i) through->RoundRectangle(square, radius, colour, MColorOp::AlphaBlend);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    ringSeconds += t1 - t0;
    roundSeconds += t2 - t1;
  }
  const double calls = double(state.iterations()) * kCalls;
  state.counters["ns/call"] = ringSeconds / calls * 1e9;
  state.counters["round_outline_ns/call"] = roundSeconds / calls * 1e9;
  state.counters["vs_round_outline"] = roundSeconds > 0 ? ringSeconds / roundSeconds : 0;
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(Ring)->ArgName("r")->Arg(4)->Arg(16)->Arg(64)->Arg(256);

}  // namespace
