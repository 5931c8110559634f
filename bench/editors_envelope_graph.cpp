// An envelope graph of 64 points with its area filled, in a graph editor of 800 x 400
// pixels painted in software.
//   BM_EnvelopeGraphPaint: counters "paint_ms" (aim: below 3 ms) for one paint of the
//     editor; "hold_us" how long each paint holds the envelope's lock, "bare_us" a plain
//     envelope copy plus a compile of the same envelope in the same run, and "hold_vs_bare"
//     their ratio. The processing side compiles under that lock, so the hold time is what
//     an audio block may find the lock taken for.
// Times are this thread's processor time (the lock times wall-clock, they are short).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "BenchClock.h"
#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "editors/MEnvelopeGraph.h"
#include "editors/MGraphEditor.h"
#include "graphics/MFont.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "styles/MPlainStyle.h"
#include "../tests/support/FixedFont.h"

namespace {

using Text = MStringT<60>;
constexpr int kWidth = 800, kHeight = 400, kPoints = 64;

struct Style : MPlainStyle {
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  MColor GetColor(MStdColor::Enum, MControl*, MControlState::Set) override { return MColor(40, 120, 200, 255); }
  FixedFont font;
};

struct Drawer : MDrawerToMBitmap {
  MFont* GetFont(MStdFont::Enum) override { return &font; }
  MColor GetColor(MStdColor::Enum) override { return MColor(40, 120, 200, 255); }
  FixedFont font;
};

// A lock that adds up how long it is held from the outermost entry to its exit.
struct TimedLock : MSynchronizer {
  bool Enter(bool wait, int mode, bool spin) override {
    const bool taken = lock.Enter(wait, mode, spin);
    if (taken && depth++ == 0) since = std::chrono::steady_clock::now();
    return taken;
  }
  void Exit(int mode) override {
    if (--depth == 0) held += std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    lock.Exit(mode);
  }
  MLock lock;
  int depth = 0;
  std::chrono::steady_clock::time_point since;
  double held = 0;
};

void BM_EnvelopeGraphPaint(benchmark::State& state) {
  Style style;
  MControl window(nullptr, Text("Window"));
  window.m_Style = &style;
  auto* editor = new MGraphEditor(window, Text("Graph"));  // owned by the window
  editor->m_ClientRect = MRectT<int>(0, 0, kWidth - 1, kHeight - 1);
  editor->ActualiseState();
  MEnvelopeGraph graph;
  TimedLock lock;
  MEnvelope& envelope = graph.GetEnvelope();
  envelope.Lock = &lock;
  for (int i = 0; i < kPoints; ++i) {
    auto* point = new MEnvelopeItem(double(i) / (kPoints - 1), 0.5 + 0.4 * std::sin(i * 0.7), (i % 5) * 0.2 - 0.4);
    point->Type = i % 7;  // the curve types without repetitions
    point->SmoothX1 = point->SmoothX2 = (i % 3) * 0.2;
    envelope.Add(point);
  }
  envelope.RepairFull();
  editor->AddGraph(graph, 1);

  MBitmap bitmap(MVector2DT<int>(kWidth, kHeight));
  Drawer drawer;
  drawer.SetTarget(&bitmap);
  MEnvelope copy;
  MEnvelopeComputer computer;
  double paintSeconds = 0, bareSeconds = 0;
  lock.held = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    editor->Paint(drawer);
    const double t1 = ThreadSeconds();
    paintSeconds += t1 - t0;
    // The comparator: the same copy and compile without the graph around them.
    const auto b0 = std::chrono::steady_clock::now();
    copy = envelope;  // the copy has no lock: the timed lock sees only the paints
    computer.Initialize(copy, 1, 1);
    bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count();
    benchmark::DoNotOptimize(bitmap.GetColors());
    benchmark::DoNotOptimize(computer.Segments.GetCount());
  }
  const double n = double(state.iterations());
  const double hold = lock.held / n;
  state.counters["paint_ms"] = 1e3 * paintSeconds / n;
  state.counters["hold_us"] = 1e6 * hold;
  state.counters["bare_us"] = 1e6 * bareSeconds / n;
  state.counters["hold_vs_bare"] = bareSeconds > 0 ? hold * n / bareSeconds : 0;
  editor->RemoveGraph(graph);
  envelope.Lock = nullptr;
}
BENCHMARK(BM_EnvelopeGraphPaint)->Unit(benchmark::kMillisecond);

}  // namespace
