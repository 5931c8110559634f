// The software drawer's round rectangles.
//
// Fills: FillRoundRectangle of 200 x 40 radius 8 and 1000 x 600 radius 16 through the
// drawer with AlphaBlend, Copy and Color, in M pixels per second, beside FillRectangle of the
// same rectangle in the same mode in the same iterations; "vs_fill" is the round fill's rate
// over the plain fill's. Aims: 400 Mpx/s or more for AlphaBlend and Copy, 40 Mpx/s or more
// for the HSV modes.
//
// Outlines: RoundRectangle under AlphaBlend of radius 4, 16, 64 and 256 (rectangles twice the
// radius and 8 more on each side) and of a 10 x 10 rectangle with radius 2, in ns per call,
// beside Rectangle of the same rectangle; "vs_rectangle" is the ratio of the two times. Aim:
// under 100 ns for the 10 x 10 call.
// Measured (one pinned core, load 14-16, old and new binaries alternating five times,
// medians), AlphaBlend's mix in one SSE2 register instead of per channel with branches:
// 10 x 10 107 -> 44 ns, radius 4 205 -> 101 ns, radius 16 631 -> 353 ns; callgrind 1357 ->
// 657 instructions for the 10 x 10 call.
//
// "allocations" counts the operator new calls made inside the measured calls (a counting
// global allocator): it must stay 0.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>

#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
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

void Fill(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1)), radius = int(state.range(2));
  const auto mode = static_cast<MColorOp::Enum>(state.range(3));
  MBitmap target({width + 8, height + 8});
  FillPattern(target);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MDrawer* volatile through = &drawer;
  const MRectT<int> rect(4, 4, width + 3, height + 3);
  const MColor colour(30, 200, 90, mode == MColorOp::AlphaBlend ? 200 : 255);
  const int calls = width * height > 100000 ? 1 : 50;
  double roundSeconds = 0, plainSeconds = 0;
  long allocations = 0;
  g_Armed.store(true);
  for (auto _ : state) {
    const long before = g_Allocations.load();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < calls; ++i) through->FillRoundRectangle(rect, radius, colour, mode);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    allocations += g_Allocations.load() - before;
    for (int i = 0; i < calls; ++i) through->FillRectangle(rect, colour, mode);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    roundSeconds += t1 - t0;
    plainSeconds += t2 - t1;
  }
  const double pixels = double(state.iterations()) * calls * width * height;
  const double rate = roundSeconds > 0 ? pixels / roundSeconds : 0;
  const double plain = plainSeconds > 0 ? pixels / plainSeconds : 0;
  state.counters["Mpx/s"] = rate * 1e-6;
  state.counters["fill_Mpx/s"] = plain * 1e-6;
  state.counters["vs_fill"] = plain > 0 ? rate / plain : 0;
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(Fill)
    ->ArgNames({"w", "h", "r", "mode"})
    ->Args({200, 40, 8, MColorOp::AlphaBlend})
    ->Args({200, 40, 8, MColorOp::Copy})
    ->Args({200, 40, 8, MColorOp::Color})
    ->Args({1000, 600, 16, MColorOp::AlphaBlend})
    ->Args({1000, 600, 16, MColorOp::Copy})
    ->Args({1000, 600, 16, MColorOp::Color});

void Outline(benchmark::State& state) {
  const int radius = int(state.range(0));
  const int side = radius == 2 ? 10 : 2 * radius + 8;
  MBitmap target({side + 8, side + 8});
  FillPattern(target);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MDrawer* volatile through = &drawer;
  const MRectT<int> rect(4, 4, side + 3, side + 3);
  const MColor colour(30, 200, 90, 200);
  constexpr int kCalls = 1000;
  double roundSeconds = 0, plainSeconds = 0;
  long allocations = 0;
  g_Armed.store(true);
  for (auto _ : state) {
    const long before = g_Allocations.load();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) through->RoundRectangle(rect, radius, colour, MColorOp::AlphaBlend);
    benchmark::DoNotOptimize(target.GetColors());
    const double t1 = ThreadSeconds();
    allocations += g_Allocations.load() - before;
    for (int i = 0; i < kCalls; ++i) through->Rectangle(rect, colour, MColorOp::AlphaBlend);
    benchmark::DoNotOptimize(target.GetColors());
    const double t2 = ThreadSeconds();
    roundSeconds += t1 - t0;
    plainSeconds += t2 - t1;
  }
  const double calls = double(state.iterations()) * kCalls;
  state.counters["ns/call"] = roundSeconds / calls * 1e9;
  state.counters["rectangle_ns/call"] = plainSeconds / calls * 1e9;
  state.counters["vs_rectangle"] = plainSeconds > 0 ? roundSeconds / plainSeconds : 0;
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(Outline)->ArgName("r")->Arg(2)->Arg(4)->Arg(16)->Arg(64)->Arg(256);

}  // namespace
