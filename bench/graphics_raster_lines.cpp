// The software drawer's lines on a 1024 x 768 target, AlphaBlend.
//
// Lines: 10,000 random integer lines through the drawer's Line, in M line pixels per
// second (one per step along the major axis, end included), beside a plain loop blending
// the same number of pixels at the same coverage; "vs_plain" is the lines' rate over the
// loop's. Aim: 100 M pixels/s or more.
// LinesF: 10,000 random fractional lines through LineF, in M samples per second (one per
// unit of length), beside the same loop over four pixels per sample. Aim: 50 M samples/s.
// PolyLineF: one polyline of 1000 random segments, in M samples per second, beside the loop.
//
// Measured (pinned to two cores, load 15-20, three alternating runs of the batched and the
// direct lines, medians of 3 repetitions): Lines 71 -> 73 M px/s, vs_plain 0.112 -> 0.128;
// LinesF 29.5 -> 37.8 M samples/s, vs_plain 0.185 -> 0.263; PolyLineF 38.6 -> 56.6 M
// samples/s, vs_plain 0.203 -> 0.297. The quietest run gave 98 M px/s and 48 M samples/s.
// With AlphaBlend's mix in the 16-bit lanes of one SSE2 register, no branch on the weight
// (one pinned core, load 14-15, old and new binaries alternating five times, medians):
// Lines 91 -> 135 M px/s, LinesF 50 -> 67 M samples/s, PolyLineF 50 -> 66 M samples/s; the
// plain loop speeds up alike, so vs_plain stays. Callgrind: 119 -> 103 instructions a line
// pixel, 713 M -> 655 M instructions for the 10,000 fractional lines.
// With AlphaBlend's weight pairs read from a table for each pixel's weight and the mix one
// multiply-add of the interleaved pixel and colour lanes (two pinned cores, a quiet machine,
// old and new binaries interleaved five times, medians): Lines 155 -> 189 M px/s, LinesF
// 75 -> 111 M samples/s, PolyLineF 75 -> 109 M samples/s; vs_plain 0.106 -> 0.122, 0.200 ->
// 0.278, 0.202 -> 0.284. Callgrind: 438 M -> 325 M instructions for the 10,000 integer
// lines (103 -> 76 a line pixel), 654 M -> 457 M for the fractional ones.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "BenchClock.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kLines = 10000;

struct Random {
  uint32_t seed = 12345;
  uint32_t Next() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }
  double Unit() { return double(Next()) / double(1u << 24); }
};

MLineParams Params() {
  MLineParams params;
  params.m_Color = MColor(30, 200, 90, 200);
  return params;
}

// The comparator: count pixels blended in row order at coverage 128.
double PlainSeconds(MBitmap& target, long long count) {
  const MColorOp::AlphaBlendOp op{Params().m_Color};
  const double t0 = ThreadSeconds();
  long long done = 0;
  while (done < count)
    for (int y = 0; y < kHeight && done < count; ++y)
      for (int x = 0; x < kWidth && done < count; ++x, ++done) op.ProcessShapePixel(target, x, y, 128, 0);
  benchmark::DoNotOptimize(target.GetColors());
  benchmark::ClobberMemory();
  return ThreadSeconds() - t0;
}

void Report(benchmark::State& state, double units, double seconds, double plainSeconds, const char* name) {
  const double rate = seconds > 0 ? units / seconds : 0;
  const double plainRate = plainSeconds > 0 ? units / plainSeconds : 0;
  state.counters[name] = rate * 1e-6;
  state.counters["plain_M/s"] = plainRate * 1e-6;
  state.counters["vs_plain"] = plainRate > 0 ? rate / plainRate : 0;
}

void Lines(benchmark::State& state) {
  MBitmap target({kWidth, kHeight});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  Random random;
  std::vector<MVector2DT<int>> ends;
  long long pixels = 0;
  for (int i = 0; i < kLines; ++i) {
    const MVector2DT<int> a(int(random.Next() % kWidth), int(random.Next() % kHeight));
    const MVector2DT<int> b(int(random.Next() % kWidth), int(random.Next() % kHeight));
    ends.push_back(a);
    ends.push_back(b);
    pixels += std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 1;
  }
  const MLineParams params = Params();
  double seconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kLines; ++i) drawer.Line(ends[2 * i], ends[2 * i + 1], params);
    benchmark::DoNotOptimize(target.GetColors());
    seconds += ThreadSeconds() - t0;
    plainSeconds += PlainSeconds(target, pixels);
  }
  Report(state, double(pixels) * double(state.iterations()), seconds, plainSeconds, "Mpx/s");
}
BENCHMARK(Lines)->Unit(benchmark::kMillisecond);

// Samples of a fractional segment: one per unit of length, start included.
long long Samples(MVector2DT<double> a, MVector2DT<double> b) {
  return static_cast<long long>(std::floor(std::hypot(b.x - a.x, b.y - a.y))) + 1;
}

void LinesF(benchmark::State& state) {
  MBitmap target({kWidth, kHeight});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  Random random;
  std::vector<MVector2DT<double>> ends;
  long long samples = 0;
  for (int i = 0; i < kLines; ++i) {
    const MVector2DT<double> a(random.Unit() * (kWidth - 1), random.Unit() * (kHeight - 1));
    const MVector2DT<double> b(random.Unit() * (kWidth - 1), random.Unit() * (kHeight - 1));
    ends.push_back(a);
    ends.push_back(b);
    samples += Samples(a, b);
  }
  const MLineParams params = Params();
  double seconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kLines; ++i) drawer.LineF(ends[2 * i], ends[2 * i + 1], params);
    benchmark::DoNotOptimize(target.GetColors());
    seconds += ThreadSeconds() - t0;
    plainSeconds += PlainSeconds(target, 4 * samples);
  }
  Report(state, double(samples) * double(state.iterations()), seconds, plainSeconds, "Msamples/s");
}
BENCHMARK(LinesF)->Unit(benchmark::kMillisecond);

void PolyLineF(benchmark::State& state) {
  MBitmap target({kWidth, kHeight});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  Random random;
  MDrawer::FloatPolygon polygon;
  long long samples = 0;
  for (int i = 0; i <= 1000; ++i) {
    polygon.Add({random.Unit() * (kWidth - 1), random.Unit() * (kHeight - 1)});
    if (i > 0) samples += Samples(polygon[i - 1], polygon[i]);
  }
  const MLineParams params = Params();
  double seconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    drawer.PolyLineF(polygon, params, {0, 0});
    benchmark::DoNotOptimize(target.GetColors());
    seconds += ThreadSeconds() - t0;
    plainSeconds += PlainSeconds(target, 4 * samples);
  }
  Report(state, double(samples) * double(state.iterations()), seconds, plainSeconds, "Msamples/s");
}
BENCHMARK(PolyLineF)->Unit(benchmark::kMillisecond);

}  // namespace
