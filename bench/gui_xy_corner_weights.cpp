// The XY pad's blend weights as the macro controls compute them on the processing thread,
// and the order model's renumbering, each figure beside a comparator timed in the same
// iterations (thread processor time):
//   BM_CornerWeights/n/p   MXYPadCorners::GetCornerWeights for n corners and power p/10 at
//                          points over the field; the comparator is a plain scalar loop of
//                          std::hypot and std::pow per corner, normalised the same way
//                          (ns_per_call, plain_ns_per_call, ratio, allocations per call,
//                          and budget_ratio against n x 25 ns for the general power)
//   BM_OrderIndices        MSequoll12::UpdateIndices of twelve items over varying numbers;
//                          the comparator is the same digit loop over std::vector, as code
//                          without fixed arrays would write it (ns_per_call,
//                          vector_ns_per_call, ratio, allocations per call, budget_ratio
//                          against 100 ns)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BenchAllocations.h"
#include "BenchClock.h"
#include "gui/values/MSequoll12Editor.h"
#include "gui/values/MXYPadCorners.h"

namespace {

constexpr int kPoints = 64;

MVector2DT<double> PointAt(int i) { return {(i * 37 % 101) / 100.0, (i * 53 % 97) / 96.0}; }

// What a user would write: the distance by hypot, the power by pow, then normalised.
void PlainWeights(int n, const MVector2DT<double>* corners, MVector2DT<double> point, double power, double* weights) {
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double d = std::max(std::pow(std::hypot(point.x - corners[i].x, point.y - corners[i].y), power), 1e-10);
    weights[i] = 1 / d;
    sum += weights[i];
  }
  for (int i = 0; i < n; ++i) weights[i] /= std::max(sum, 1e-10);
}

void BM_CornerWeights(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double power = static_cast<double>(state.range(1)) / 10.0;
  MVector2DT<double> corners[MXYPadCorners::kMaxCorners];
  MXYPadCorners::GetCornerPositions(n, corners);
  double weights[MXYPadCorners::kMaxCorners];
  double own = 0, plain = 0, sink = 0;
  long allocations = 0;
  for (auto _ : state) {
    g_Allocations = 0;
    g_Armed = true;
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kPoints; ++i) {
      MXYPadCorners::GetCornerWeights(n, PointAt(i), weights, nullptr, power);
      sink += weights[i % n];
    }
    const double t1 = ThreadSeconds();
    g_Armed = false;
    allocations += g_Allocations;
    for (int i = 0; i < kPoints; ++i) {
      PlainWeights(n, corners, PointAt(i), power, weights);
      sink += weights[i % n];
    }
    const double t2 = ThreadSeconds();
    benchmark::DoNotOptimize(sink);
    own += t1 - t0;
    plain += t2 - t1;
  }
  const double calls = double(state.iterations()) * kPoints;
  state.counters["ns_per_call"] = own / calls * 1e9;
  state.counters["plain_ns_per_call"] = plain / calls * 1e9;
  state.counters["ratio"] = own / plain;
  state.counters["allocations"] = double(allocations) / calls;
  state.counters["budget_ratio"] = own / calls * 1e9 / (n * 25.0);
}
BENCHMARK(BM_CornerWeights)
    ->ArgsProduct({{3, 4, 8, 16}, {10, 20, 25}})
    ->ArgNames({"n", "p10"});

// The order from the number with the growable arrays of ordinary code.
void VectorIndices(int n, int number, std::vector<int>& order) {
  std::vector<int> free(n);
  for (int i = 0; i < n; ++i) free[i] = i;
  order.assign(n, 0);
  for (int k = 0; k < n - 1; ++k) {
    const int radix = n - k;
    order[k] = free[number % radix];
    free.erase(free.begin() + number % radix);
    number /= radix;
  }
  order[n - 1] = free[0];
}

void BM_OrderIndices(benchmark::State& state) {
  constexpr int kCalls = 256;
  MSequoll12 model;
  model.SetCount(12);
  std::vector<int> order;
  double own = 0, vectors = 0;
  long sink = 0, allocations = 0;
  for (auto _ : state) {
    g_Allocations = 0;
    g_Armed = true;
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) {
      model.m_Number = i * 1871209;
      model.UpdateIndices();
      sink += model.m_Order[i % 12];
    }
    const double t1 = ThreadSeconds();
    g_Armed = false;
    allocations += g_Allocations;
    for (int i = 0; i < kCalls; ++i) {
      VectorIndices(12, i * 1871209, order);
      sink += order[i % 12];
    }
    const double t2 = ThreadSeconds();
    benchmark::DoNotOptimize(sink);
    own += t1 - t0;
    vectors += t2 - t1;
  }
  const double calls = double(state.iterations()) * kCalls;
  state.counters["ns_per_call"] = own / calls * 1e9;
  state.counters["vector_ns_per_call"] = vectors / calls * 1e9;
  state.counters["ratio"] = own / vectors;
  state.counters["allocations"] = double(allocations) / calls;
  state.counters["budget_ratio"] = own / calls * 1e9 / 100.0;
}
BENCHMARK(BM_OrderIndices);

}  // namespace
