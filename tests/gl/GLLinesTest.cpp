// The OpenGL drawer's lines: line strips and segments, polylines thin and thick, the
// horizontal graph line and the line shifts, read from the recorded GL calls and from the
// frame the off-screen library drew.
#include <cmath>

#include "GLShapeRecorder.h"
#include "editors/MGraphColors.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace shapes {
namespace {

using FloatPolygon = MDrawer::FloatPolygon;
using IntPolygon = MDrawer::IntPolygon;

constexpr MColor kRed(255, 0, 0, 255);
constexpr MColor kGreen(0, 255, 0, 255);

MLineParams Params(MColor colour, int width, MColorOp::Enum op = MColorOp::AlphaBlend) {
  MLineParams params;
  params.m_Color = colour;
  params.m_Width = width;
  params.m_Op = op;
  return params;
}

using Lines = ShapeTest;

TEST_F(Lines, PolylinesAndGraphsNeedThreePointsPolygonsFour) {
  MGraphColorsConstant colours(kRed);
  const FloatPolygon floats[] = {{}, {{10, 10}}, {{10, 10}, {60, 40}}, {{10, 10}, {60, 40}, {90, 20}}};
  const IntPolygon ints[] = {{}, {{10, 10}}, {{10, 10}, {60, 40}}, {{10, 10}, {60, 40}, {90, 20}}};
  for (int n = 0; n <= 3; ++n) {
    FloatPolygon f = floats[n], lower = floats[n];
    for (int k = 0; k < lower.GetCount(); ++k) lower[k].y += 30;
    IntPolygon i = ints[n];
    for (int width : {1, 3}) {
      m_Drawer.PolyLine(i, Params(kRed, width), {0, 0});
      m_Drawer.PolyLineF(f, Params(kRed, width), {0, 0});
      m_Drawer.PaintHorizontalPolyLine(f, Params(kRed, width), {0, 0});
    }
    m_Drawer.PaintHorizontalGraph(f, 100, colours, MColorOp::AlphaBlend, {0, 0});
    m_Drawer.PaintHorizontalIntervalGraph(f, lower, kRed, MColorOp::AlphaBlend, {0, 0});
    if (n < 3) {
      EXPECT_TRUE(g_Recorder.calls.empty()) << n << " points";
      EXPECT_TRUE(Painted().empty()) << n << " points";
    } else {
      // Integer polylines 1 + 1, float polylines 1 + 3, graph lines 1 + 3, the two graphs.
      EXPECT_EQ(g_Recorder.primitives.size(), 2u + 4u + 4u + 1u + 1u);
    }
    NewFrame();
  }
  // Polygons: 3 points are too few, 4 fill.
  IntPolygon i3{{10, 10}, {60, 10}, {60, 40}}, i4{{10, 10}, {60, 10}, {60, 40}, {10, 40}};
  FloatPolygon f3{{10, 10}, {60, 10}, {60, 40}}, f4{{10, 10}, {60, 10}, {60, 40}, {10, 40}};
  m_Drawer.FillPolygon(i3, kRed, MColorOp::Copy, {0, 0});
  m_Drawer.FillPolygonF(f3, kRed, MColorOp::Copy, {0, 0});
  EXPECT_TRUE(g_Recorder.calls.empty());
  EXPECT_TRUE(Painted().empty());
  m_Drawer.FillPolygon(i4, kRed, MColorOp::Copy, {0, 0});
  m_Drawer.FillPolygonF(f4, kGreen, MColorOp::Copy, {100, 100});
  ASSERT_EQ(g_Recorder.primitives.size(), 2u);
  EXPECT_EQ(g_Recorder.primitives[0].mode, GLenum(GL_POLYGON));
  EXPECT_EQ(g_Recorder.primitives[1].vertices[0].x, 110.f);
  EXPECT_EQ(Pixel(30, 20), 0xFF0000FFu);
  EXPECT_EQ(Pixel(130, 120), 0xFF00FF00u);
}

TEST_F(Lines, ThickFloatPolylineIsACoreBandBetweenTwoFadingFringes) {
  // A horizontal line through y = 50, moved by the offset: shifts (0, 0.5), fringes to 1.5.
  FloatPolygon line{{20, 45}, {60, 45}, {100, 45}};
  m_Drawer.PolyLineF(line, Params(kRed, 2), {0, 5});
  ASSERT_EQ(g_Recorder.primitives.size(), 3u);
  const uint32_t solid = 0xFF0000FFu, clear = 0x000000FFu;
  for (int strip = 0; strip < 3; ++strip) {
    const Primitive& p = g_Recorder.primitives[size_t(strip)];
    EXPECT_EQ(p.mode, GLenum(GL_TRIANGLE_STRIP));
    EXPECT_TRUE(p.fromArray);
    EXPECT_EQ(p.colourArray, strip < 2) << strip;
    EXPECT_EQ(p.blend, std::make_pair(GLenum(GL_SRC_ALPHA), GLenum(GL_ONE_MINUS_SRC_ALPHA)));
    ASSERT_EQ(p.vertices.size(), 6u);
    for (int i = 0; i < 3; ++i) {
      const Vertex& a = p.vertices[size_t(2 * i)];
      const Vertex& b = p.vertices[size_t(2 * i + 1)];
      EXPECT_EQ(a.x, 20.f + 40 * i);
      EXPECT_EQ(b.x, a.x);
      if (strip == 0) {
        EXPECT_EQ(a.y, 51.5f);  // outer edge, transparent
        EXPECT_EQ(b.y, 50.5f);
        EXPECT_EQ(a.colour, clear);
        EXPECT_EQ(b.colour, solid);
      } else if (strip == 1) {
        EXPECT_EQ(a.y, 48.5f);
        EXPECT_EQ(b.y, 49.5f);
        EXPECT_EQ(a.colour, clear);
        EXPECT_EQ(b.colour, solid);
      } else {
        EXPECT_EQ(a.y, 50.5f);  // the core, in the current colour
        EXPECT_EQ(b.y, 49.5f);
        EXPECT_EQ(a.colour, solid);
      }
    }
  }
  // One full row, and half the colour a pixel beyond it on either side (the fringe's middle).
  EXPECT_EQ(Pixel(60, 50), solid);
  EXPECT_NEAR(Red(Pixel(60, 51)), 128, 8);
  EXPECT_NEAR(Red(Pixel(60, 49)), 128, 8);
  EXPECT_EQ(Pixel(60, 52), kBlack);
  EXPECT_EQ(Pixel(60, 48), kBlack);
  SavePNG("polyline_width2");
}

TEST_F(Lines, ThinPolylinesAreLineStrips) {
  FloatPolygon f{{10, 10}, {50, 10}, {50, 40}, {90, 40}};
  IntPolygon i{{10, 60}, {50, 60}, {50, 90}, {90, 90}};
  for (int width : {1, 0}) {
    m_Drawer.PolyLineF(f, Params(kRed, width), {0, 0});
    ASSERT_EQ(g_Recorder.primitives.size(), 1u);
    const Primitive& p = g_Recorder.primitives[0];
    EXPECT_EQ(p.mode, GLenum(GL_LINE_STRIP));
    EXPECT_TRUE(p.fromArray);
    EXPECT_EQ(p.vertices.size(), 4u);
    // GL takes no width below 1 (it would leave an error pending): 0 draws 1 pixel wide.
    EXPECT_EQ(p.lineWidth, 1.f);
    EXPECT_EQ(g_Plain.GetError(), GLenum(GL_NO_ERROR)) << width;
    NewFrame();
  }
  // Integer points: a GL line strip of the asked width, never band geometry.
  m_Drawer.PolyLine(i, Params(kGreen, 5), {0, 0});
  ASSERT_EQ(g_Recorder.primitives.size(), 1u);
  EXPECT_EQ(g_Recorder.primitives[0].mode, GLenum(GL_LINE_STRIP));
  EXPECT_FALSE(g_Recorder.primitives[0].fromArray);
  EXPECT_EQ(g_Recorder.primitives[0].lineWidth, 5.f);
  EXPECT_EQ(g_Recorder.primitives[0].vertices.size(), 4u);
  // Five rows thick along the first segment.
  EXPECT_GT(Green(Pixel(30, 58)), 0);
  EXPECT_GT(Green(Pixel(30, 62)), 0);
  EXPECT_EQ(Pixel(30, 65), kBlack);
  SavePNG("polyline_thin");
}

TEST_F(Lines, LineStripKeepsItsFirstWidthAndOperationWhileColoursChange) {
  m_Drawer.LineTo({10, 20}, Params(kRed, 3, MColorOp::Copy));
  m_Drawer.LineToF({60.5, 20}, Params(kGreen, 1, MColorOp::Add));
  m_Drawer.LineTo({60, 70}, Params(kGreen, 7, MColorOp::Add));
  m_Drawer.LineFinish();
  ASSERT_EQ(g_Recorder.primitives.size(), 1u);
  const Primitive& p = g_Recorder.primitives[0];
  EXPECT_EQ(p.mode, GLenum(GL_LINE_STRIP));
  EXPECT_EQ(p.lineWidth, 3.f);
  EXPECT_EQ(p.blend, std::make_pair(GLenum(GL_ONE), GLenum(GL_ZERO)));
  ASSERT_EQ(p.vertices.size(), 3u);
  EXPECT_EQ(p.vertices[0].colour, 0xFF0000FFu);
  EXPECT_EQ(p.vertices[1].colour, 0xFF00FF00u);
  EXPECT_EQ(p.vertices[2].colour, 0xFF00FF00u);
  EXPECT_EQ(p.vertices[1].x, 60.5f);
  // Width and operation were set once, by the first call.
  int widths = 0, blends = 0;
  for (const std::string& call : g_Recorder.calls) {
    widths += call == "LineWidth";
    blends += call == "BlendFunc";
  }
  EXPECT_EQ(widths, 1);
  EXPECT_EQ(blends, 1);
  EXPECT_EQ(m_Drawer.m_LineStripCount, 0);

  // The first segment runs from red into green; the second is green throughout.
  EXPECT_GT(Red(Pixel(12, 20)), 200);
  EXPECT_GT(Green(Pixel(60, 60)), 200);
  EXPECT_EQ(Red(Pixel(60, 60)), 0);
  SavePNG("line_strip");
}

TEST_F(Lines, FinishingWithoutAStripLeavesNoErrorForTheNextUpload) {
  m_Drawer.LineFinish();
  EXPECT_TRUE(g_Recorder.calls.empty());
  EXPECT_EQ(g_Plain.GetError(), GLenum(GL_NO_ERROR));
  // The texture upload of the next mask therefore succeeds and draws.
  MAlphaMask mask({4, 4});
  mask.Fill(255);
  m_Drawer.AlphaMask({10, 10, 13, 13}, mask, {0, 0}, kRed, MColorOp::Copy);
  EXPECT_EQ(Pixel(11, 11), 0xFF0000FFu);
  // A strip is ended once; a second finish does nothing.
  m_Drawer.LineTo({0, 0}, Params(kRed, 1));
  m_Drawer.LineTo({5, 0}, Params(kRed, 1));
  m_Drawer.LineFinish();
  m_Drawer.LineFinish();
  int ends = 0;
  for (const std::string& call : g_Recorder.calls) ends += call == "End";
  EXPECT_EQ(ends, 2);  // the mask's quad and the strip
}

TEST_F(Lines, SegmentsAreOneLinePrimitiveEach) {
  m_Drawer.Line({10, 10}, {50, 10}, Params(kRed, 2, MColorOp::Copy));
  m_Drawer.LineF({10.5, 30}, {50.5, 30}, Params(kGreen, 1));
  ASSERT_EQ(g_Recorder.primitives.size(), 2u);
  for (const Primitive& p : g_Recorder.primitives) {
    EXPECT_EQ(p.mode, GLenum(GL_LINES));
    EXPECT_EQ(p.vertices.size(), 2u);
  }
  EXPECT_EQ(g_Recorder.primitives[0].lineWidth, 2.f);
  EXPECT_EQ(g_Recorder.primitives[1].vertices[0].x, 10.5f);
  EXPECT_GT(Red(Pixel(30, 10)), 200);
  EXPECT_GT(Green(Pixel(30, 30)), 100);
}

TEST(LineShifts, NormalsBisectorsAndDegeneratePoints) {
  struct Case {
    const char* name;
    FloatPolygon polygon;
    double scale;
    std::vector<MVector2DT<double>> shifts;
  };
  const double h = std::sqrt(0.5);
  const Case cases[] = {
      {"right angle", {{0, 0}, {10, 0}, {10, 10}}, 1, {{0, 1}, {-h, h}, {-1, 0}}},
      {"scaled", {{0, 0}, {10, 0}, {10, 10}}, 2, {{0, 2}, {-2 * h, 2 * h}, {-2, 0}}},
      // Turning back: the normals cancel, the incoming one stays.
      {"turning back", {{0, 0}, {10, 0}, {0, 0}}, 1, {{0, 1}, {0, 1}, {0, -1}}},
      // A zero-length segment has no normal: the neighbour's normal alone.
      {"repeated first point", {{0, 0}, {0, 0}, {10, 0}}, 1, {{0, 0}, {0, 1}, {0, 1}}},
      {"repeated last point", {{0, 0}, {10, 0}, {10, 0}}, 1, {{0, 1}, {0, 1}, {0, 0}}},
      {"between two zero segments", {{0, 0}, {5, 5}, {5, 5}, {5, 5}, {9, 5}}, 1,
       {{-h, h}, {-h, h}, {0, 0}, {0, 1}, {0, 1}}},
      {"single point", {{3, 4}}, 1, {{0, 0}}},
  };
  for (const Case& c : cases) {
    MStaticList<MVector2DT<double>, 0> shifts;
    shifts.AddMultiple(9, MVector2DT<double>(7, 7));  // left over from an earlier call
    FloatPolygon polygon = c.polygon;
    MDrawerOpenGLGenerateLineShift(shifts, polygon, c.scale);
    ASSERT_EQ(shifts.GetCount(), int(c.shifts.size())) << c.name;
    for (size_t i = 0; i < c.shifts.size(); ++i) {
      EXPECT_NEAR(shifts[int(i)].x, c.shifts[i].x, 1e-9) << c.name << " " << i;
      EXPECT_NEAR(shifts[int(i)].y, c.shifts[i].y, 1e-9) << c.name << " " << i;
    }
  }
}

TEST(QuarterCircleTables, SinesAndCosinesInsideAQuarterTurn) {
  MDrawerOpenGL drawer;
  const double s3 = std::sqrt(3.0);
  struct Case {
    char inset;
    double first[2], second[2];
  } cases[] = {{0, {1, s3}, {s3, 1}}, {1, {2 - s3, 1}, {1, 2 - s3}}};
  for (const Case& c : cases) {
    drawer.ComputeTempSinCos(2, 2, c.inset);
    ASSERT_EQ(drawer.m_TempFirst.m_Count, 2);
    ASSERT_EQ(drawer.m_TempSecond.m_Count, 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(drawer.m_TempFirst.m_Data[i], c.first[i], 1e-12) << int(c.inset) << i;
      EXPECT_NEAR(drawer.m_TempSecond.m_Data[i], c.second[i], 1e-12) << int(c.inset) << i;
    }
  }
  // One angle per pixel of radius, the ends (0 and 90 degrees) left out.
  drawer.ComputeTempSinCos(10, 10, 0);
  for (int i = 0; i < 10; ++i) {
    const double angle = (i + 1) * M_PI / 2 / 11;
    EXPECT_NEAR(drawer.m_TempFirst.m_Data[i], 10 * std::sin(angle), 1e-12);
    EXPECT_NEAR(drawer.m_TempSecond.m_Data[i], 10 * std::cos(angle), 1e-12);
  }
}

TEST_F(Lines, HorizontalGraphLineWidensColumnsOnePixelApart) {
  // Points one pixel apart: width 3 runs a backward pass then a forward pass.
  FloatPolygon steep{{0, 0}, {1, 10}, {2, 20}};
  m_Drawer.PaintHorizontalPolyLine(steep, Params(kRed, 3), {50, 50});
  ASSERT_EQ(g_Recorder.primitives.size(), 3u);
  const Primitive& core = g_Recorder.primitives[2];
  EXPECT_FALSE(core.colourArray);
  ASSERT_EQ(core.vertices.size(), 6u);
  const float tops[] = {-1, -1, 9}, bottoms[] = {11, 21, 21};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(core.vertices[size_t(2 * i)].x, 50.f + i);
    EXPECT_EQ(core.vertices[size_t(2 * i)].y, 50 + tops[i]) << i;
    EXPECT_EQ(core.vertices[size_t(2 * i + 1)].y, 50 + bottoms[i]) << i;
  }
  // The fringes start on the band's edges in full colour and end one unit normal beyond,
  // transparent: up from the tops, down from the bottoms.
  const Primitive& top = g_Recorder.primitives[0];
  const Primitive& bottom = g_Recorder.primitives[1];
  ASSERT_EQ(top.vertices.size(), 6u);
  EXPECT_TRUE(top.colourArray && bottom.colourArray);
  EXPECT_EQ(top.vertices[0].y, 49.f);
  EXPECT_EQ(top.vertices[0].colour, 0xFF0000FFu);
  EXPECT_EQ(top.vertices[1].colour, 0x000000FFu);
  const double n0 = 1 / std::sqrt(101.0);  // the first segment's unit normal is (-10, 1) n0
  EXPECT_NEAR(top.vertices[1].x, 50 + 10 * n0, 1e-5);
  EXPECT_NEAR(top.vertices[1].y, 49 - n0, 1e-5);
  EXPECT_NEAR(bottom.vertices[1].x, 50 - 10 * n0, 1e-5);
  EXPECT_NEAR(bottom.vertices[1].y, 61 + n0, 1e-5);
  NewFrame();

  // Width 2: one backward pass.
  m_Drawer.PaintHorizontalPolyLine(steep, Params(kRed, 2), {0, 0});
  const float tops2[] = {-0.5f, -0.5f, 9.5f}, bottoms2[] = {0.5f, 10.5f, 20.5f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_Recorder.primitives[2].vertices[size_t(2 * i)].y, tops2[i]) << i;
    EXPECT_EQ(g_Recorder.primitives[2].vertices[size_t(2 * i + 1)].y, bottoms2[i]) << i;
  }
  NewFrame();

  // Points half a pixel apart: no widening.
  FloatPolygon dense{{0, 0}, {0.5, 10}, {1, 20}};
  m_Drawer.PaintHorizontalPolyLine(dense, Params(kRed, 4), {0, 0});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_Recorder.primitives[2].vertices[size_t(2 * i)].y, 10 * i - 1.5f) << i;
    EXPECT_EQ(g_Recorder.primitives[2].vertices[size_t(2 * i + 1)].y, 10 * i + 1.5f) << i;
  }
  NewFrame();

  // Width 1 is the thin polyline.
  m_Drawer.PaintHorizontalPolyLine(dense, Params(kRed, 1), {0, 0});
  ASSERT_EQ(g_Recorder.primitives.size(), 1u);
  EXPECT_EQ(g_Recorder.primitives[0].mode, GLenum(GL_LINE_STRIP));
}

TEST_F(Lines, HorizontalGraphLineKeepsSteepStretchesVisible) {
  // A sine over one point per column, 4 pixels thick: every column between the rows the
  // curve crosses is painted, also where the curve drops fastest.
  FloatPolygon curve;
  for (int x = 0; x < 180; ++x) curve.Add({double(x), 80 - 60 * std::sin(x * 0.1)});
  m_Drawer.PaintHorizontalPolyLine(curve, Params(kGreen, 4), {10, 0});
  SavePNG("horizontal_polyline");
  for (int x = 1; x < 179; ++x) {
    const double y0 = curve[x - 1].y, y1 = curve[x].y;
    const int from = int(std::ceil(std::min(y0, y1))), to = int(std::floor(std::max(y0, y1)));
    for (int y = from; y <= to; ++y) ASSERT_GT(Green(Pixel(10 + x, y)), 200) << x << "," << y;
  }
  EXPECT_EQ(Pixel(100, 5), kBlack);
}

}  // namespace
}  // namespace shapes
