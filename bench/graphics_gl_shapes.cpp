// The OpenGL drawer's shapes, drawn by the off-screen library (rasterising on this thread).
//
// Polyline and Graph: PolyLineF of width 3 and PaintHorizontalGraph over n points through
// the drawer (vertex arrays from its kept buffers, one glDrawArrays per strip) beside the
// same strips sent vertex by vertex in immediate mode, normals and colours computed per
// vertex, in the same iterations; "vs_immediate" is the immediate-mode time over the
// drawer's (above 1: the drawer is faster).
//
// Corners and Circle: FillRoundRectangle of 17 x 17 with radius 8 and FillCircle of radius
// 8, drawn from the drawer's cached masks, beside the same calls with the mask dropped
// before each one, so that it is filled and uploaded again; "vs_uncached" is the uncached
// time over the cached one.
//
// The clip is the 17 x 17 pixels from (20, 20), where the round shapes lie, so that the
// software rasteriser's fill rate does not hide the cost of sending the shapes; each batch ends with glFinish, so what GL does with them is in the
// time. Times are this thread's processor time.
//
// "allocations" counts operator new in one more batch of the drawer's calls sent to GL
// entries that do nothing (the GL library allocates in its own calls): it must stay 0.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "BenchAllocations.h"
#include "BenchClock.h"
#include "editors/MGraphColors.h"
#include "graphics/MDrawerOpenGL.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLFunctions.h"

namespace {
// The off-screen rasteriser on this thread only, so that its work is in the thread's time.
const bool kOneThread = setenv("LP_NUM_THREADS", "0", 1) == 0;
}  // namespace


namespace {

constexpr int kWidth = 512, kHeight = 256;

struct Surface {
  Surface() : context(kWidth, kHeight, nullptr) {
    (void)kOneThread;
    context.MakeCurrent();
    drawer.StartPainting({kWidth, kHeight}, {1, 1});
    drawer.SetClipRect({20, 20, 36, 36});
  }
  ~Surface() { MDrawerOpenGL::ReleaseTextures(); }
  gl::Context context;
  MDrawerOpenGL drawer;
};

MDrawer::FloatPolygon Curve(int n) {
  MDrawer::FloatPolygon curve;
  for (int i = 0; i < n; ++i) curve.Add({10 + 490.0 * i / n, 128 + 90 * std::sin(i * 12.0 / n)});
  return curve;
}

template <class F>
struct DoNothing;
template <class R, class... A>
struct DoNothing<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// Times drawing and comparator in alternation over calls each; sets the counters.
template <class Draw, class Compare>
void Alternate(benchmark::State& state, int calls, Draw&& draw, Compare&& compare, const char* ratioName) {
  gl::Functions& f = gl::Api();
  double drawSeconds = 0, compareSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < calls; ++i) draw();
    f.Finish();
    const double t1 = ThreadSeconds();
    for (int i = 0; i < calls; ++i) compare();
    f.Finish();
    const double t2 = ThreadSeconds();
    drawSeconds += t1 - t0;
    compareSeconds += t2 - t1;
  }
  const gl::Functions plain = f;
#define GLARVEX_DO_NOTHING(name, ret, params) f.name = &DoNothing<decltype(f.name)>::Call;
  GLARVEX_GL_FUNCTIONS(GLARVEX_DO_NOTHING)
#undef GLARVEX_DO_NOTHING
  g_Armed.store(true);
  const long before = g_Allocations.load();
  for (int i = 0; i < calls; ++i) draw();
  const long allocations = g_Allocations.load() - before;
  f = plain;
  const double total = double(state.iterations()) * calls;
  state.counters["us/call"] = drawSeconds / total * 1e6;
  state.counters["comparator_us/call"] = compareSeconds / total * 1e6;
  state.counters[ratioName] = drawSeconds > 0 ? compareSeconds / drawSeconds : 0;
  state.counters["allocations"] = double(allocations);
}

void Colour(MColor c) { gl::Api().Color4ub(c.r, c.g, c.b, c.a); }

void Polyline(benchmark::State& state) {
  const int n = int(state.range(0));
  Surface surface;
  MDrawer::FloatPolygon curve = Curve(n);
  MLineParams params;
  params.m_Color = MColor(80, 200, 255, 255);
  params.m_Width = 3;
  MDrawer* volatile through = &surface.drawer;
  through->PolyLineF(curve, params, {0, 0});  // the buffers grow once
  gl::Functions& f = gl::Api();
  // The same band, vertex by vertex: a unit normal per point from its neighbours.
  auto immediate = [&] {
    const double s = 1, q = 2;
    MColor clear = params.m_Color;
    clear.a = 0;
    auto normal = [&](int i, double& nx, double& ny) {
      const int a = i > 0 ? i - 1 : 0, b = i + 1 < n ? i + 1 : n - 1;
      const double dx = curve[b].x - curve[a].x, dy = curve[b].y - curve[a].y;
      const double length = std::sqrt(std::max(dx * dx + dy * dy, 1e-10));
      nx = -dy / length * s;
      ny = dx / length * s;
    };
    for (const double side : {1.0, -1.0}) {
      f.Begin(GL_TRIANGLE_STRIP);
      for (int i = 0; i < n; ++i) {
        double nx, ny;
        normal(i, nx, ny);
        Colour(clear);
        f.Vertex2f(float(curve[i].x + side * q * nx), float(curve[i].y + side * q * ny));
        Colour(params.m_Color);
        f.Vertex2f(float(curve[i].x + side * nx), float(curve[i].y + side * ny));
      }
      f.End();
    }
    f.Begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < n; ++i) {
      double nx, ny;
      normal(i, nx, ny);
      f.Vertex2f(float(curve[i].x + nx), float(curve[i].y + ny));
      f.Vertex2f(float(curve[i].x - nx), float(curve[i].y - ny));
    }
    f.End();
  };
  Alternate(state, 20, [&] { through->PolyLineF(curve, params, {0, 0}); }, immediate, "vs_immediate");
}
BENCHMARK(Polyline)->ArgName("points")->Arg(64)->Arg(512)->Arg(4096);

void Graph(benchmark::State& state) {
  const int n = int(state.range(0));
  Surface surface;
  MDrawer::FloatPolygon curve = Curve(n);
  MGraphColorsValueToColorT<9> colours;
  for (int i = 0; i < 9; ++i) colours.m_Colors[i] = MColor(uint8_t(28 * i), 90, uint8_t(255 - 28 * i), 160);
  MDrawer* volatile through = &surface.drawer;
  through->PaintHorizontalGraph(curve, 240, colours, MColorOp::AlphaBlend, {0, 0});
  gl::Functions& f = gl::Api();
  auto immediate = [&] {
    f.Begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < n; ++i) {
      Colour(colours.GetColor(float(i) / float(n)));
      f.Vertex2f(float(curve[i].x), float(curve[i].y));
      f.Vertex2f(float(curve[i].x), 240.0f);
    }
    f.End();
  };
  Alternate(
      state, 20, [&] { through->PaintHorizontalGraph(curve, 240, colours, MColorOp::AlphaBlend, {0, 0}); }, immediate,
      "vs_immediate");
}
BENCHMARK(Graph)->ArgName("points")->Arg(64)->Arg(512)->Arg(4096);

void Corners(benchmark::State& state) {
  Surface surface;
  MDrawerOpenGL& drawer = surface.drawer;
  const MRectT<int> rect(20, 20, 36, 36);
  const MColor colour(200, 120, 40, 255);
  drawer.FillRoundRectangle(rect, 8, colour, MColorOp::AlphaBlend);
  Alternate(
      state, 50, [&] { drawer.FillRoundRectangle(rect, 8, colour, MColorOp::AlphaBlend); },
      [&] {
        drawer.m_CornerMasks.m_Elements[7].Clear();
        MDrawerOpenGL::ReleaseTextures();
        drawer.FillRoundRectangle(rect, 8, colour, MColorOp::AlphaBlend);
      },
      "vs_uncached");
}
BENCHMARK(Corners);

void Circle(benchmark::State& state) {
  Surface surface;
  MDrawerOpenGL& drawer = surface.drawer;
  const MColor colour(40, 200, 90, 255);
  drawer.FillCircle({28, 28}, 8, colour, MColorOp::AlphaBlend);
  Alternate(
      state, 50, [&] { drawer.FillCircle({28, 28}, 8, colour, MColorOp::AlphaBlend); },
      [&] {
        drawer.m_CircleMasks.m_Elements[7].Clear();
        MDrawerOpenGL::ReleaseTextures();
        drawer.FillCircle({28, 28}, 8, colour, MColorOp::AlphaBlend);
      },
      "vs_uncached");
}
BENCHMARK(Circle);

}  // namespace
