// The software drawer's polygon fills through the scan-line filler.
//
// Graph: PaintHorizontalGraph of a 512-point curve (a wave across the whole width) down to
// the bottom row of a 1024 x 256 target, AlphaBlend at alpha 128, in M pixels per second,
// beside FillRectangle of as many pixels (whole rows of the same target) in the same mode in
// the same iterations; "vs_rectangle" is the graph's rate over the rectangle's. Aim: 0.5 or
// more. Pixels are those the filler hands to the mode, counted once beforehand.
//
// Shapes: FillTriangle of a 64 x 64 right triangle and FillPolygon of a 32-corner star (16
// points, outer radius 32) in ns per call, AlphaBlend at alpha 128, beside FillRectangle of
// as many pixels; "vs_rectangle" is the shape's time over the rectangle's.
//
// "allocations" counts, per call, the requests for memory made inside the measured calls:
// malloc, calloc, operator new and a realloc that grows a block (a shrinking realloc gives
// memory back). Aim: at most 2 per call. The graph's two are the curve's growth by its two
// closing points (a 512-point curve is full) and the edge list; the working list stays in
// the call's frame.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "editors/MGraphColors.h"
#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MPolygonRaster.h"
#include "kernel/MArray.h"
#include "BenchCAllocations.h"
#include "BenchClock.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 256;
const MColor kColour(30, 200, 90, 128);

void FillPattern(MBitmap& bitmap) {
  MColor* pixels = bitmap.GetColors();
  uint32_t seed = 12345;
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = MColor::FromWord(seed | 0xFF000000u);
  }
}

// Counts the pixels a fill hands to its mode.
struct CountOp {
  static constexpr MColorOp::Enum kMode = MColorOp::None;
  long* m_Count;
  void ProcessShapePixel(MColor&, unsigned char) const { ++*m_Count; }
};

// Times calls of shape and of FillRectangle over rect alternately; returns the seconds of
// each and the allocations per shape call through the counters.
template <class State, class Shape>
void Compare(State& state, int calls, Shape&& shape, MDrawer* drawer, const MRectT<int>& rect, double& shapeSeconds,
             double& rectangleSeconds, MBitmap& target) {
  long allocations = 0;
  shapeSeconds = rectangleSeconds = 0;
  for (auto _ : state) {
    g_Armed.store(true);
    const long before = g_Allocations.load();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < calls; ++i) shape();
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    allocations += g_Allocations.load() - before;
    g_Armed.store(false);
    for (int i = 0; i < calls; ++i) drawer->FillRectangle(rect, kColour, MColorOp::AlphaBlend);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    shapeSeconds += t1 - t0;
    rectangleSeconds += t2 - t1;
  }
  state.counters["allocations"] = double(allocations) / (double(state.iterations()) * calls);
}

void Graph(benchmark::State& state) {
  MBitmap target({kWidth, kHeight});
  FillPattern(target);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MDrawer* volatile through = &drawer;
  MDrawer::FloatPolygon curve;
  for (int k = 0; k < 512; ++k) {
    const double x = k * (kWidth - 1) / 511.0;
    curve.Add({x, 128.0 + 100.0 * std::sin(x * 0.02) * std::cos(x * 0.0037)});
  }
  const int base = kHeight - 1;
  MGraphColorsConstant colours(MColor(200, 0, 0, 255), kColour);
  long pixels = 0;
  {
    MDrawer::FloatPolygon closed = curve;
    closed.Add({curve[511].x, double(base)});
    closed.Add({curve[0].x, double(base)});
    target.FillPolygon(closed, MVector2DT<int>(0, 0), CountOp{&pixels});
  }
  const int rows = int(pixels / kWidth);
  const MRectT<int> rect(0, 0, kWidth - 1, rows - 1);
  constexpr int kCalls = 10;
  double graphSeconds, rectangleSeconds;
  Compare(
      state, kCalls,
      [&] { through->PaintHorizontalGraph(curve, base, colours, MColorOp::AlphaBlend, MVector2DT<int>(0, 0)); },
      through, rect, graphSeconds, rectangleSeconds, target);
  const double repeats = double(state.iterations()) * kCalls;
  const double rate = graphSeconds > 0 ? repeats * double(pixels) / graphSeconds : 0;
  const double rectangle = rectangleSeconds > 0 ? repeats * double(rows) * kWidth / rectangleSeconds : 0;
  state.counters["Mpx/s"] = rate * 1e-6;
  state.counters["rectangle_Mpx/s"] = rectangle * 1e-6;
  state.counters["vs_rectangle"] = rectangle > 0 ? rate / rectangle : 0;
  state.counters["pixels"] = double(pixels);
}
BENCHMARK(Graph);

enum ShapeKind { kTriangle, kStar };

void Shape(benchmark::State& state) {
  const auto kind = static_cast<ShapeKind>(state.range(0));
  MBitmap target({80, 80});
  FillPattern(target);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MDrawer* volatile through = &drawer;
  const MVector2DT<int> a(8, 8), b(71, 8), c(8, 71);
  MDrawer::IntPolygon star;
  for (int k = 0; k < 32; ++k) {
    const double angle = k * 3.14159265358979 / 16, radius = k % 2 ? 13.0 : 32.0;
    star.Add({int(std::lround(40 + radius * std::sin(angle))), int(std::lround(40 - radius * std::cos(angle)))});
  }
  long pixels = 0;
  if (kind == kTriangle) {
    MArray<MVector2DT<int>, 3, 0> corners;
    corners[0] = a;
    corners[1] = b;
    corners[2] = c;
    target.FillPolygon(corners, CountOp{&pixels});
  } else {
    target.FillPolygon(star, MVector2DT<int>(0, 0), CountOp{&pixels});
  }
  // As many pixels in rows of 64 (the last one short).
  const MRectT<int> rect(8, 8, 71, 8 + int((pixels + 63) / 64) - 1);
  constexpr int kCalls = 1000;
  double shapeSeconds, rectangleSeconds;
  Compare(
      state, kCalls,
      [&] {
        if (kind == kTriangle) through->FillTriangle(a, b, c, kColour, MColorOp::AlphaBlend);
        else through->FillPolygon(star, kColour, MColorOp::AlphaBlend, MVector2DT<int>(0, 0));
      },
      through, rect, shapeSeconds, rectangleSeconds, target);
  const double calls = double(state.iterations()) * kCalls;
  state.counters["ns/call"] = shapeSeconds / calls * 1e9;
  state.counters["rectangle_ns/call"] = rectangleSeconds / calls * 1e9;
  state.counters["vs_rectangle"] = rectangleSeconds > 0 ? shapeSeconds / rectangleSeconds : 0;
  state.counters["pixels"] = double(pixels);
}
BENCHMARK(Shape)->ArgName("star")->Arg(kTriangle)->Arg(kStar);

}  // namespace
