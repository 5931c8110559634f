// The OpenGL drawer's triangles, polygons and graph areas, the graph colour sets, and a
// second frame of every shape allocating nothing.
#include <cmath>
#include <type_traits>

#include "GLShapeRecorder.h"
#include "editors/MGraphColors.h"
#include "support/CountingAllocator.h"

namespace shapes {
namespace {

using FloatPolygon = MDrawer::FloatPolygon;
using IntPolygon = MDrawer::IntPolygon;

constexpr MColor kRed(255, 0, 0, 255);
constexpr MColor kGreen(0, 255, 0, 255);
constexpr MColor kBlue(0, 0, 255, 255);

using Graphs = ShapeTest;

TEST_F(Graphs, TriangleCornersMoveHalfAPixelOutwards) {
  m_Drawer.FillTriangle({20, 20}, {30, 20}, {20, 30}, kRed, MColorOp::AlphaBlend);
  ASSERT_EQ(g_Recorder.primitives.size(), 1u);
  const Primitive& p = g_Recorder.primitives[0];
  EXPECT_EQ(p.mode, GLenum(GL_TRIANGLES));
  ASSERT_EQ(p.vertices.size(), 3u);
  const double h = std::sqrt(0.5) / 2;
  const double expected[3][2] = {{19.5, 19.5}, {30.5 + h, 20 - h}, {20 - h, 30.5 + h}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(p.vertices[size_t(i)].x, expected[i][0], 1e-5) << i;
    EXPECT_NEAR(p.vertices[size_t(i)].y, expected[i][1], 1e-5) << i;
  }
  // The corners' pixels and the pixels on the long edge are covered, nothing beyond.
  const std::set<std::pair<int, int>> painted = Painted();
  for (int i = 0; i <= 10; ++i) {
    EXPECT_TRUE(painted.count({20 + i, 20})) << i;
    EXPECT_TRUE(painted.count({20, 20 + i})) << i;
    EXPECT_TRUE(painted.count({20 + i, 30 - i})) << i;
  }
  for (const auto& [x, y] : painted) EXPECT_TRUE(x >= 20 && y >= 20 && x + y <= 50) << x << "," << y;
  NewFrame();

  // The other winding covers the same pixels.
  m_Drawer.FillTriangle({20, 20}, {20, 30}, {30, 20}, kRed, MColorOp::AlphaBlend);
  EXPECT_EQ(Painted(), painted);
  NewFrame();

  // Collinear corners cover nothing.
  m_Drawer.FillTriangle({10, 50}, {50, 50}, {90, 50}, kRed, MColorOp::AlphaBlend);
  m_Drawer.FillTriangle({10, 60}, {10, 60}, {10, 60}, kRed, MColorOp::AlphaBlend);
  EXPECT_EQ(g_Recorder.primitives.size(), 2u);
  EXPECT_TRUE(Painted().empty());
}

// A colour set that remembers where it was asked.
struct RecordingColours : MGraphColorsValueToColorT<9> {
  bool IsConstant() const override { return m_Constant; }
  MColor GetColor(float position) const override {
    m_Asked.push_back(position);
    return MGraphColorsValueToColorT<9>::GetColor(position);
  }
  MColor GetColorBase(float position) const override {
    m_AskedBase.push_back(position);
    return m_ColorBase;
  }
  bool m_Constant = true;
  mutable std::vector<float> m_Asked, m_AskedBase;
};

TEST_F(Graphs, GraphAreaTakesItsColoursAlongTheCurveButNeverAtTheEnd) {
  RecordingColours colours;
  for (int i = 0; i < 9; ++i) colours.m_Colors[i] = MColor(uint8_t(255 - 30 * i), uint8_t(30 * i), 0, 255);
  colours.m_ColorBase = kBlue;
  FloatPolygon curve{{0, 20}, {40, 10}, {80, 30}, {120, 20}};
  m_Drawer.PaintHorizontalGraph(curve, 60, colours, MColorOp::AlphaBlend, {20, 5});
  EXPECT_EQ(colours.m_Asked, (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
  ASSERT_EQ(g_Recorder.primitives.size(), 1u);
  const Primitive& p = g_Recorder.primitives[0];
  EXPECT_EQ(p.mode, GLenum(GL_TRIANGLE_STRIP));
  EXPECT_TRUE(p.colourArray);
  ASSERT_EQ(p.vertices.size(), 8u);
  for (int i = 0; i < 4; ++i) {
    const MColor colour = colours.MGraphColorsValueToColorT<9>::GetColor(0.25f * i);
    EXPECT_EQ(p.vertices[size_t(2 * i)].x, 20 + 40.f * i);
    EXPECT_EQ(p.vertices[size_t(2 * i)].y, float(curve[i].y + 5));
    EXPECT_EQ(p.vertices[size_t(2 * i + 1)].y, 65.f);  // the base line moves with the offset
    // Constant sets keep each column in one colour.
    EXPECT_EQ(p.vertices[size_t(2 * i)].colour, colour.GetWord()) << i;
    EXPECT_EQ(p.vertices[size_t(2 * i + 1)].colour, colour.GetWord()) << i;
  }
  SavePNG("graph_area");
  // Filled from the curve down to the base line, colours changing along the graph.
  EXPECT_GT(Red(Pixel(22, 40)), 245);
  EXPECT_GT(Red(Pixel(22, 64)), 245);
  EXPECT_EQ(Pixel(22, 66), kBlack);
  EXPECT_EQ(Pixel(60, 14), kBlack);
  EXPECT_GT(Green(Pixel(120, 50)), Green(Pixel(60, 50)));
  NewFrame();

  // A set that is not constant gives the base line its base colour.
  colours.m_Constant = false;
  colours.m_AskedBase.clear();
  m_Drawer.PaintHorizontalGraph(curve, 60, colours, MColorOp::AlphaBlend, {0, 0});
  EXPECT_EQ(colours.m_AskedBase, (std::vector<float>{0, 0, 0.25f, 0.5f, 0.75f}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_Recorder.primitives[0].vertices[size_t(2 * i + 1)].colour, kBlue.GetWord());
}

TEST_F(Graphs, IntervalBandPairsThePointsOfBothCurves) {
  FloatPolygon upper{{10, 20}, {50, 10}, {90, 30}, {130, 20}, {170, 25}};
  FloatPolygon lower{{10, 60}, {50, 70}, {90, 50}};
  m_Drawer.PaintHorizontalIntervalGraph(upper, lower, kGreen, MColorOp::AlphaBlend, {0, 10});
  // A shorter lower curve limits the band: it is never read beyond its end.
  ASSERT_EQ(g_Recorder.primitives.size(), 1u);
  const Primitive& p = g_Recorder.primitives[0];
  EXPECT_EQ(p.mode, GLenum(GL_TRIANGLE_STRIP));
  ASSERT_EQ(p.vertices.size(), 6u);
  EXPECT_EQ(p.vertices[4].y, 40.f);
  EXPECT_EQ(p.vertices[5].y, 60.f);
  EXPECT_EQ(Pixel(50, 50), kGreen.GetWord());
  EXPECT_EQ(Pixel(50, 19), kBlack);
  EXPECT_EQ(Pixel(50, 81), kBlack);
  EXPECT_EQ(Pixel(110, 40), kBlack);
  NewFrame();
  lower.DeleteAllFrom(2);
  m_Drawer.PaintHorizontalIntervalGraph(upper, lower, kGreen, MColorOp::AlphaBlend, {0, 0});
  EXPECT_TRUE(g_Recorder.calls.empty());
}

TEST(GraphColours, ConstantAndNineColourScales) {
  MGraphColorsConstant same(kRed), two(kRed, kBlue);
  EXPECT_TRUE(same.IsConstant());
  EXPECT_FALSE(two.IsConstant());
  EXPECT_EQ(two.GetColor(0.7f), kRed);
  EXPECT_EQ(two.GetColorBase(0.7f), kBlue);
  two.SetAlpha(0.5f);  // 127.5 truncates
  EXPECT_EQ(two.GetColor(0).a, 127);
  EXPECT_EQ(two.GetColorBase(0).a, 127);
  two.SetAlpha(4);
  EXPECT_EQ(two.GetColor(0).a, 255);

  MGraphColorsValueToColorT<9> scale;
  for (int i = 0; i < 9; ++i) scale.m_Colors[i] = MColor(uint8_t(20 * i), 0, uint8_t(200 - 20 * i), 200);
  scale.m_ColorBase = kGreen;
  EXPECT_TRUE(scale.IsConstant());
  struct Case {
    float position;
    MColor expected;
  } cases[] = {
      {0, scale.m_Colors[0]},
      {-1, scale.m_Colors[0]},
      {1 / 9.f, scale.m_Colors[1]},
      {8 / 9.f, scale.m_Colors[8]},
      {1, scale.m_Colors[8]},
      {5, scale.m_Colors[8]},
      // Half way between colours 0 and 1: f = 128, each byte (next f + this (255 - f)) >> 8.
      {0.5f / 9, MColor((20 * 128) >> 8, 0, (180 * 128 + 200 * 127) >> 8, (200 * 128 + 200 * 127) >> 8)},
  };
  for (const Case& c : cases) EXPECT_EQ(scale.GetColor(c.position), c.expected) << c.position;
  EXPECT_EQ(scale.GetColorBase(0.3f), kGreen);
  scale.SetAlpha(0.25f);
  EXPECT_EQ(scale.GetColor(0).a, 50);
}

// Draws one frame of every shape: masks of both caches, the geometry of large round shapes,
// thick polylines and graphs.
void DrawEveryShape(MDrawerOpenGL& drawer, MGraphColors& colours, FloatPolygon& curve, FloatPolygon& lower,
                    IntPolygon& points) {
  drawer.StartPainting({200, 160}, {1, 1});
  MLineParams thick;
  thick.m_Color = kRed;
  thick.m_Width = 3;
  MLineParams thin = thick;
  thin.m_Width = 1;
  drawer.FillRoundRectangle({5, 5, 60, 40}, 8, kGreen, MColorOp::AlphaBlend);
  drawer.FillRoundRectangle({0, 0, 199, 159}, 70, kGreen, MColorOp::AlphaBlend);
  drawer.RoundRectangle({10, 10, 80, 60}, 12, kBlue, MColorOp::AlphaBlend);
  drawer.FillCircle({100, 80}, 20, kBlue, MColorOp::AlphaBlend);
  drawer.FillCircle({100, 80}, 70, kBlue, MColorOp::AlphaBlend);
  drawer.Circle({100, 80}, 30, kRed, MColorOp::AlphaBlend);
  drawer.FillRectangleGradient({0, 0, 50, 50}, kRed, kBlue, MOrientation::Horizontal, MColorOp::AlphaBlend);
  drawer.FillTriangle({10, 10}, {40, 10}, {10, 40}, kRed, MColorOp::AlphaBlend);
  drawer.PolyLineF(curve, thick, {0, 0});
  drawer.PolyLineF(curve, thin, {0, 0});
  drawer.PolyLine(points, thin, {0, 0});
  drawer.PaintHorizontalPolyLine(curve, thick, {0, 0});
  drawer.PaintHorizontalGraph(curve, 150, colours, MColorOp::AlphaBlend, {0, 0});
  drawer.PaintHorizontalIntervalGraph(curve, lower, kGreen, MColorOp::AlphaBlend, {0, 0});
  drawer.FillPolygon(points, kGreen, MColorOp::AlphaBlend, {0, 0});
  drawer.LineTo({0, 0}, thin);
  drawer.LineTo({50, 50}, thin);
  drawer.LineFinish();
  drawer.Line({0, 0}, {30, 90}, thick);
}

// GL entries that do nothing: the counted frame measures the drawer, not the GL library
// (the off-screen library allocates inside its own calls).
template <class F>
struct DoNothing;
template <class R, class... A>
struct DoNothing<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

TEST_F(Graphs, SecondFrameOfEveryShapeAllocatesNothing) {
  gl::Api() = g_Plain;  // the recorder's own lists would allocate
  MGraphColorsValueToColorT<9> colours;
  FloatPolygon curve, lower;
  for (int x = 0; x < 200; ++x) {
    curve.Add({double(x), 80 + 40 * std::sin(x * 0.05)});
    lower.Add({double(x), 140});
  }
  IntPolygon points{{20, 100}, {60, 100}, {60, 140}, {20, 140}};
  DrawEveryShape(m_Drawer, colours, curve, lower, points);
  g_Plain.Finish();
  gl::Functions& f = gl::Api();
#define GLARVEX_DO_NOTHING(name, ret, params) f.name = &DoNothing<decltype(f.name)>::Call;
  GLARVEX_GL_FUNCTIONS(GLARVEX_DO_NOTHING)
#undef GLARVEX_DO_NOTHING
  long allocations = 0;
  {
    Counting counting;
    DrawEveryShape(m_Drawer, colours, curve, lower, points);
    allocations = counting.Stop();
  }
  EXPECT_EQ(allocations, 0);
  // The masks were made by the first frame only and kept.
  EXPECT_EQ(m_Drawer.m_CornerMasks.m_Elements[7].GetWidth(), 16);
  EXPECT_EQ(m_Drawer.m_CircleMasks.m_Elements[19].GetWidth(), 41);
}

}  // namespace
}  // namespace shapes
