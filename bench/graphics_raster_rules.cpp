// The software drawer's pixel rules and its painting road.
//
// Rules: the shape rule of AlphaBlend, Add, Lighten and Color over rows of 1024 pixels at
// coverage 128, in M pixels per second, beside a plain loop copying the same words in the
// same iterations; "vs_copy" is the rule's rate over the copy's. Aims: 300 Mpx/s or more for
// the light modes, 20 Mpx/s or more for the HSV modes.
// Measured (one pinned core, load 11-14, two binaries alternating five times, medians):
// AlphaBlend 798 -> 1376 Mpx/s once its mix took one SSE2 register; Lighten, the same rule
// in both, 349 and 397 Mpx/s (single runs 290 to 410), above its aim.
// RowRule: the same rows through the light modes' row kernel at coverage 128 (as glyph masks
// and anti-aliased edges reach it), beside the same copy loop.
//
// Road: one call of the painting road (mode check, functor, entry guard) through a virtual
// operation, with mode 0 (nothing drawn) and with AlphaBlend painting one pixel, in ns per
// call, beside a virtual call that blends the same pixel directly; "vs_direct" is the ratio
// of the two times. Aim: about 20 ns per one-pixel call.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MPixelRows.h"
#include "BenchClock.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kRows = 64;

// Rows of varied colours, so every branch of the HSV rules is taken.
void FillPattern(MBitmap& bitmap) {
  MColor* pixels = bitmap.GetColors();
  uint32_t seed = 12345;
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = MColor::FromWord(seed | 0xFF000000u);
  }
}

void CopyRow(const uint32_t* from, uint32_t* to) {
  for (int x = 0; x < kWidth; ++x) to[x] = from[x];
}

template <class Op>
void ShapeRule(benchmark::State& state) {
  MBitmap original({kWidth, kRows}), target({kWidth, kRows}), copy({kWidth, kRows});
  FillPattern(original);
  const auto* source = reinterpret_cast<const uint32_t*>(original.GetColors());
  auto* work = reinterpret_cast<uint32_t*>(target.GetColors());
  auto* copied = reinterpret_cast<uint32_t*>(copy.GetColors());
  const Op op{MColor(30, 200, 90, 255)};
  double ruleSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    for (int y = 0; y < kRows; ++y) CopyRow(source + y * kWidth, work + y * kWidth);
    const double t0 = ThreadSeconds();
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kWidth; ++x) op.ProcessShapePixel(target, x, y, 128, 0);
    benchmark::DoNotOptimize(work);
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    for (int y = 0; y < kRows; ++y) CopyRow(source + y * kWidth, copied + y * kWidth);
    benchmark::DoNotOptimize(copied);
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    ruleSeconds += t1 - t0;
    copySeconds += t2 - t1;
  }
  const double pixels = double(state.iterations()) * kWidth * kRows;
  const double ruleRate = ruleSeconds > 0 ? pixels / ruleSeconds : 0;
  const double copyRate = copySeconds > 0 ? pixels / copySeconds : 0;
  state.counters["Mpx/s"] = ruleRate * 1e-6;
  state.counters["copy_Mpx/s"] = copyRate * 1e-6;
  state.counters["vs_copy"] = copyRate > 0 ? ruleRate / copyRate : 0;
}
BENCHMARK_TEMPLATE(ShapeRule, MColorOp::AlphaBlendOp);
BENCHMARK_TEMPLATE(ShapeRule, MColorOp::AddOp);
BENCHMARK_TEMPLATE(ShapeRule, MColorOp::LightenOp);
BENCHMARK_TEMPLATE(ShapeRule, MColorOp::ColorOp);

void RowRule(benchmark::State& state) {
  const auto mode = static_cast<MColorOp::Enum>(state.range(0));
  MBitmap original({kWidth, kRows}), target({kWidth, kRows}), copy({kWidth, kRows});
  FillPattern(original);
  const auto* source = reinterpret_cast<const uint32_t*>(original.GetColors());
  auto* work = reinterpret_cast<uint32_t*>(target.GetColors());
  auto* copied = reinterpret_cast<uint32_t*>(copy.GetColors());
  std::vector<uint8_t> coverage(kWidth, 128);
  double ruleSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    for (int y = 0; y < kRows; ++y) CopyRow(source + y * kWidth, work + y * kWidth);
    const double t0 = ThreadSeconds();
    for (int y = 0; y < kRows; ++y)
      MPixelRows::Mask(mode, target.GetColors() + y * kWidth, coverage.data(), kWidth, MColor(30, 200, 90, 255), 0);
    benchmark::DoNotOptimize(work);
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    for (int y = 0; y < kRows; ++y) CopyRow(source + y * kWidth, copied + y * kWidth);
    benchmark::DoNotOptimize(copied);
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    ruleSeconds += t1 - t0;
    copySeconds += t2 - t1;
  }
  const double pixels = double(state.iterations()) * kWidth * kRows;
  const double ruleRate = ruleSeconds > 0 ? pixels / ruleSeconds : 0;
  const double copyRate = copySeconds > 0 ? pixels / copySeconds : 0;
  state.counters["Mpx/s"] = ruleRate * 1e-6;
  state.counters["copy_Mpx/s"] = copyRate * 1e-6;
  state.counters["vs_copy"] = copyRate > 0 ? ruleRate / copyRate : 0;
}
BENCHMARK(RowRule)
    ->ArgName("mode")
    ->Arg(MColorOp::AlphaBlend)
    ->Arg(MColorOp::Add)
    ->Arg(MColorOp::Screen)
    ->Arg(MColorOp::Lighten)
    ->Arg(MColorOp::Darken);

// One-pixel operations reached through a virtual call, as controls reach the drawer.
class DotDrawer : public MDrawerToMBitmap {
 public:
  virtual void Dot(MVector2DT<int> point, MColor colour, MColorOp::Enum op) {
    Paint("MDrawerToMBitmap::SetPixel", op, colour, [&](MBitmap& target, auto functor) {
      if (target.GetClipRect().Contains(point)) functor.ProcessShapePixel(target, point.x, point.y, 255, 0);
    });
  }
  virtual void DirectDot(MVector2DT<int> point, MColor colour) {
    MBitmap* target = GetTarget();
    if (target && target->GetClipRect().Contains(point))
      MColorOp::AlphaBlendOp{colour}.ProcessShapePixel(*target, point.x, point.y, 255, 0);
  }
};

void Road(benchmark::State& state) {
  const auto mode = static_cast<MColorOp::Enum>(state.range(0));
  MBitmap target({64, 64});
  DotDrawer drawer;
  drawer.SetTarget(&target);
  DotDrawer* volatile through = &drawer;
  constexpr int kCalls = 4096;
  double roadSeconds = 0, directSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) through->Dot({i & 63, (i >> 6) & 63}, MColor(30, 200, 90, 200), mode);
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) through->DirectDot({i & 63, (i >> 6) & 63}, MColor(30, 200, 90, 200));
    const double t2 = ThreadSeconds();
    benchmark::DoNotOptimize(target.GetColors());
    roadSeconds += t1 - t0;
    directSeconds += t2 - t1;
  }
  const double calls = double(state.iterations()) * kCalls;
  state.counters["ns/call"] = roadSeconds / calls * 1e9;
  state.counters["direct_ns/call"] = directSeconds / calls * 1e9;
  state.counters["vs_direct"] = directSeconds > 0 ? roadSeconds / directSeconds : 0;
}
BENCHMARK(Road)->Arg(0)->Arg(MColorOp::AlphaBlend);

}  // namespace
