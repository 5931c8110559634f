// The formula evaluator as the utility module drives it: 64-sample stereo blocks at 48 kHz,
// one evaluation per sample and channel with the channel's histories moved after each, for
// the module's two help-text formulas (a biquad-like filter and a 1000 Hz sine) and a single
// variable. Each figure stands beside the same formula written as C++ and run in the same
// iteration:
//   ns_per_evaluation      the compiled tree's Get
//   cpp_ns_per_evaluation  the hand-written formula
//   ns_per_node            the tree's time divided by its node count
//   realtime_factor        seconds of stereo audio per second of evaluating the tree
// The counter "ratio" is the tree's time over the C++ time (above 1: slower).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "modules/expression/MExpression.h"

namespace {

using Clock = std::chrono::steady_clock;
using Expression = MExpressionT<double>;

constexpr int kBlock = 64;
constexpr int kChannels = 2;
constexpr double kSampleRate = 48000;
constexpr int kRepeats = 64;

template <class F>
double Seconds(F&& f) {
  const auto start = Clock::now();
  for (int i = 0; i < kRepeats; ++i) f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int CountNodes(Expression::Item* item) {
  auto* node = dynamic_cast<Expression::Operator*>(item);
  if (!node) return 1;
  int count = 1;
  for (Expression::Item* operand : node->m_Operands)
    if (operand) count += CountNodes(operand);
  return count;
}

// One channel's variables in the module's order: x, x1, y1, x2, y2, x3, y3, x4, y4, p1, p2,
// SR, N.
enum { kX, kX1, kY1, kX2, kY2, kX3, kY3, kX4, kY4, kP1, kP2, kSR, kN, kCount };
const char* const kNames[kCount] = {"x", "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "p1", "p2", "SR", "N"};

struct Channel {
  Expression::Parameters m_Set;
  Channel() {
    m_Set.SetVariableCount(kCount);
    for (const char* name : kNames) m_Set.m_Names.Add(MStringT<60>(name));
    m_Set[kSR] = kSampleRate;
  }
  // The history moves that follow every evaluation.
  void Advance(double r) {
    Expression::Parameters& v = m_Set;
    v[kX4] = v[kX3], v[kX3] = v[kX2], v[kX2] = v[kX1], v[kX1] = v[kX];
    v[kY4] = v[kY3], v[kY3] = v[kY2], v[kY2] = v[kY1], v[kY1] = r;
    v[kN] += 1;
  }
};

// The same formula as C++, over the same variables.
using HandWritten = double (*)(Expression::Parameters& v);

void RunFormula(benchmark::State& state, const char* formula, HandWritten cpp) {
  float input[kChannels][kBlock], output[kChannels][kBlock];
  for (int c = 0; c < kChannels; ++c)
    for (int i = 0; i < kBlock; ++i) input[c][i] = float(std::sin(0.01 * (i + 1) * (c + 1)));
  Channel channels[kChannels], cppChannels[kChannels];
  std::unique_ptr<Expression::Item> tree(Expression::Parse(formula, channels[0].m_Set));
  const int nodes = CountNodes(tree.get());

  auto render = [&](Channel* set, auto&& evaluate) {
    for (int c = 0; c < kChannels; ++c) {
      Channel& channel = set[c];
      for (int i = 0; i < kBlock; ++i) {
        channel.m_Set[kX] = input[c][i];
        const double r = evaluate(channel.m_Set);
        float sample = float(r);
        output[c][i] = sample > 1 ? 1 : (sample < -1 ? -1 : sample);
        channel.Advance(r);
      }
    }
    benchmark::DoNotOptimize(output);
    benchmark::ClobberMemory();
  };

  double own = 0, reference = 0;
  for (auto _ : state) {
    own += Seconds([&] { render(channels, [&](Expression::Parameters& v) { return tree->Get(v); }); });
    reference += Seconds([&] { render(cppChannels, cpp); });
  }
  const double evaluations = double(state.iterations()) * kRepeats * kBlock * kChannels;
  state.counters["ns_per_evaluation"] = own / evaluations * 1e9;
  state.counters["cpp_ns_per_evaluation"] = reference / evaluations * 1e9;
  state.counters["ns_per_node"] = own / evaluations / nodes * 1e9;
  state.counters["nodes"] = nodes;
  state.counters["realtime_factor"] = evaluations / kChannels / kSampleRate / own;
  state.counters["ratio"] = own / reference;
}

void BM_ExpressionBiquad(benchmark::State& state) {
  RunFormula(state, "0.3*x + 0.2*x1 - 0.3*x2 - 0.1*y1 + 0.4*y2", [](Expression::Parameters& v) {
    return 0.3 * v[kX] + 0.2 * v[kX1] - 0.3 * v[kX2] - 0.1 * v[kY1] + 0.4 * v[kY2];
  });
}
void BM_ExpressionSine(benchmark::State& state) {
  RunFormula(state, "sin(1000 * 2 * pi * n / sr)", [](Expression::Parameters& v) {
    return std::sin(1000 * 2 * 3.141592653589793 * v[kN] / v[kSR]);
  });
}
void BM_ExpressionVariable(benchmark::State& state) {
  RunFormula(state, "x", [](Expression::Parameters& v) { return v[kX]; });
}

}  // namespace

BENCHMARK(BM_ExpressionBiquad);
BENCHMARK(BM_ExpressionSine);
BENCHMARK(BM_ExpressionVariable);
BENCHMARK_MAIN();
