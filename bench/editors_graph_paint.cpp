// A graph editor of 800 x 400 pixels painted in software: percent labels on both axes, the
// grid with its minor lines, and two line graphs; every pointer move repaints an editor that
// shows a cursor read-out.
//   BM_GraphEditorPaint: counters "paint_ms" (aim: below 3 ms), "fill_ms" one plain fill of
//     the same bitmap in the same run, and "vs_fill" the ratio of the two.
// Texts are laid out and measured with a fixed-width font without glyphs, so the time is
// the editor's own work and the lines' rasterising. Times are this thread's processor time.
#include <benchmark/benchmark.h>

#include "BenchClock.h"
#include "editors/MAxisRenderer.h"
#include "editors/MGraphEditor.h"
#include "editors/MLineGraph.h"
#include "graphics/MFont.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "styles/MPlainStyle.h"
#include "../tests/support/FixedFont.h"

namespace {

using Text = MStringT<60>;
constexpr int kWidth = 800, kHeight = 400;

struct Style : MPlainStyle {
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  MColor GetColor(MStdColor::Enum, MControl*, MControlState::Set) override { return MColor(40, 40, 40, 255); }
  int GetMetrics(MStyleMetrics::Enum metric) override {
    return metric == MStyleMetrics::GraphUnitsAlpha ? 140 : metric == MStyleMetrics::GraphGridAlpha ? 70 : 35;
  }
  FixedFont font;
};

struct Drawer : MDrawerToMBitmap {
  MFont* GetFont(MStdFont::Enum) override { return &font; }
  MColor GetColor(MStdColor::Enum) override { return MColor(40, 40, 40, 255); }
  FixedFont font;
};

void BM_GraphEditorPaint(benchmark::State& state) {
  Style style;
  MControl window(nullptr, Text("Window"));
  window.m_Style = &style;
  auto* editor = new MGraphEditor(window, Text("Graph"));  // owned by the window
  editor->m_ClientRect = MRectT<int>(0, 0, kWidth - 1, kHeight - 1);
  editor->ActualiseState();
  MAxisRendererPercents x, y;
  x.Initialize(0, 100, 5);
  y.Initialize(0, 100, 5);
  editor->m_XRenderer = &x;
  editor->m_YRenderer = &y;
  MValueDouble first(MTypeStorage<double, double>(0.3), 0.0, 1.0), second(MTypeStorage<double, double>(0.6), 0.0, 1.0);
  MLineGraphVertical a;
  MLineGraphHorizontal b;
  a.m_Value = &first, b.m_Value = &second;
  a.m_Name = Text("Cut"), b.m_Name = Text("Level");
  editor->AddGraph(a, 0);
  editor->AddGraph(b, 0);

  MBitmap bitmap(MVector2DT<int>(kWidth, kHeight));
  Drawer drawer;
  drawer.SetTarget(&bitmap);
  double paintSeconds = 0, fillSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    drawer.FillRectangle(MRectT<int>(0, 0, kWidth - 1, kHeight - 1), MColor(0, 0, 0, 255), MColorOp::AlphaBlend);
    const double t1 = ThreadSeconds();
    editor->Paint(drawer);
    const double t2 = ThreadSeconds();
    fillSeconds += t1 - t0;
    paintSeconds += t2 - t1;
    benchmark::DoNotOptimize(bitmap.GetColors());
  }
  const double n = double(state.iterations());
  state.counters["paint_ms"] = 1e3 * paintSeconds / n;
  state.counters["fill_ms"] = 1e3 * fillSeconds / n;
  state.counters["vs_fill"] = fillSeconds > 0 ? paintSeconds / fillSeconds : 0;
  editor->RemoveGraph(a);
  editor->RemoveGraph(b);
}
BENCHMARK(BM_GraphEditorPaint)->Unit(benchmark::kMillisecond);

}  // namespace
