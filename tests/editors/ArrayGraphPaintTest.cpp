// The painting of a float array graph (a meter's time graph): points over the whole graph
// area, values held in the Y range, fill, line and markers with their opacities, the
// interval band, line widths under a GUI scale, and the clip kept to the graph area.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editors/MArrayGraph.h"
#include "editors/MGraphEditor.h"
#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"

namespace {

using Rect = MRectT<int>;

const MColor kBlack(0, 0, 0, 255);

// A software drawer into a black bitmap that also records what the graph asked for.
struct Drawer : MDrawerToMBitmap {
  struct Call {
    char kind;  // 'G' area to the baseline, 'I' band, 'L' line, 'C' circle
    MColor colour;
    int width = 0;  // line width, circle radius or baseline row
    std::vector<MVector2DT<double>> points;
    MVector2DT<int> centre;
  };
  explicit Drawer(MVector2DT<int> size) : bitmap(size) {
    bitmap.Fill(kBlack);
    SetTarget(&bitmap);
  }
  MColor GetColor(MStdColor::Enum) override { return standard; }
  int ConvertStandardX(int value) override { return value * scale; }
  static std::vector<MVector2DT<double>> Points(FloatPolygon& polygon) {
    std::vector<MVector2DT<double>> points;
    for (int i = 0; i < polygon.GetCount(); ++i) points.push_back(polygon[i]);
    return points;
  }
  void PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours, MColorOp::Enum op,
                            const MVector2DT<int>& offset) override {
    calls.push_back({'G', colours.GetColor(0), baseLine, Points(polygon), {}});
    MDrawerToMBitmap::PaintHorizontalGraph(polygon, baseLine, colours, op, offset);
  }
  void PaintHorizontalIntervalGraph(FloatPolygon& upper, FloatPolygon& lower, MColor colour, MColorOp::Enum op,
                                    const MVector2DT<int>& offset) override {
    calls.push_back({'I', colour, 0, Points(lower), {}});
    MDrawerToMBitmap::PaintHorizontalIntervalGraph(upper, lower, colour, op, offset);
  }
  void PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams& params,
                               const MVector2DT<int>& offset) override {
    calls.push_back({'L', params.m_Color, params.m_Width, Points(polygon), {}});
    MDrawerToMBitmap::PaintHorizontalPolyLine(polygon, params, offset);
  }
  void FillCircle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) override {
    calls.push_back({'C', colour, radius, {}, centre});
    MDrawerToMBitmap::FillCircle(centre, radius, colour, op);
  }
  std::vector<Call> Of(char kind) const {
    std::vector<Call> out;
    for (const Call& call : calls)
      if (call.kind == kind) out.push_back(call);
    return out;
  }
  // Pixels no longer black inside (inside true) or outside rect.
  int Inked(const Rect& rect, bool inside) const {
    int inked = 0;
    const MColor* pixels = bitmap.GetColors();
    for (int y = 0; y < bitmap.GetHeight(); ++y)
      for (int x = 0; x < bitmap.GetWidth(); ++x) {
        const bool in = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
        if (in == inside && !(pixels[y * bitmap.GetWidth() + x] == kBlack)) ++inked;
      }
    return inked;
  }
  MBitmap bitmap;
  MColor standard{200, 100, 50, 255};
  int scale = 1;
  std::vector<Call> calls;
};

using Graph = MArrayGraphFromListWithCopyT<float>;

// A 40 x 40 graph area at (10, 5) in a 60 x 60 drawer; Y range 0 .. 1 with the time graph's
// look (alpha 0.5, fill 0.5, line 1), value 0 on the bottom row 44 and 1 on the top row 5.
class ArrayGraphPaint : public ::testing::Test {
 protected:
  ArrayGraphPaint() {
    m_Editor.m_FieldLeft = 10, m_Editor.m_FieldTop = 5, m_Editor.m_FieldRight = 49, m_Editor.m_FieldBottom = 44;
    m_Graph.m_Alpha = 0.5f;
    m_Graph.m_FillOpacity = 0.5f;
    m_Graph.m_LineOpacity = 1;
    m_Graph.Actualise(m_Editor);
  }
  void Values(std::vector<float> values, std::vector<float> second = {}) {
    m_Graph.m_Copies[0] = std::move(values);
    m_Graph.m_Copies[1] = std::move(second);
  }
  static std::vector<float> Constant(int n, float v) { return std::vector<float>(static_cast<size_t>(n), v); }
  Rect Area() const { return Rect(10, 5, 49, 44); }

  MGraphEditor m_Editor;
  Graph m_Graph;
  Drawer m_Drawer{MVector2DT<int>(60, 60)};
};

TEST_F(ArrayGraphPaint, TheDefaultLookFillsAtHalfAndDrawsTheLineAtTheCurveAlpha) {
  Values(Constant(40, 0.5f));
  m_Graph.Paint(m_Editor, m_Drawer);
  // A = 255 x 0.5 = 127: the area at 63, the line at 127, no markers.
  ASSERT_EQ(m_Drawer.Of('G').size(), 1u);
  const Drawer::Call fill = m_Drawer.Of('G')[0];
  EXPECT_EQ(fill.colour.a, 63);
  EXPECT_EQ(fill.colour.r, 200);
  EXPECT_EQ(fill.width, 44) << "the baseline row of value 0";
  ASSERT_EQ(m_Drawer.Of('L').size(), 1u);
  EXPECT_EQ(m_Drawer.Of('L')[0].colour.a, 127);
  EXPECT_EQ(m_Drawer.Of('L')[0].width, 1);
  EXPECT_TRUE(m_Drawer.Of('C').empty());
  EXPECT_TRUE(m_Graph.m_MarkerPoints.empty());
  ASSERT_EQ(fill.points.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_DOUBLE_EQ(fill.points[i].x, 10 + i);
    EXPECT_DOUBLE_EQ(fill.points[i].y, 24.5);
  }
  EXPECT_GT(m_Drawer.Inked(Area(), true), 0);
}

TEST_F(ArrayGraphPaint, FewerValuesThanColumnsSpreadOverTheWholeWidth) {
  Values({0, 0.25f, 0.5f, 0.75f, 1});  // five values on 40 columns: one every 8
  m_Graph.Paint(m_Editor, m_Drawer);
  ASSERT_EQ(m_Graph.m_Points.GetCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(m_Graph.m_Points[i].x, 10 + 8 * i);
  EXPECT_DOUBLE_EQ(m_Graph.m_Points[4].y, 5);
  // More values than columns: the first 40 are drawn, one per column.
  Values(Constant(100, 0.5f));
  m_Graph.Paint(m_Editor, m_Drawer);
  ASSERT_EQ(m_Graph.m_Points.GetCount(), 40);
  EXPECT_DOUBLE_EQ(m_Graph.m_Points[39].x, 49);
}

// A history at the rest value has nothing to mark and no area: only the line is left.
TEST_F(ArrayGraphPaint, ValuesAtTheFillBaseDrawNoMarkersAndNoArea) {
  m_Graph.m_MarkerOpacity = 1;
  m_Graph.m_MarkerSize = 2;
  m_Graph.m_LineOpacity = 0;
  Values(Constant(40, 0));
  m_Graph.Paint(m_Editor, m_Drawer);
  EXPECT_TRUE(m_Graph.m_MarkerPoints.empty());
  EXPECT_TRUE(m_Drawer.Of('C').empty());
  EXPECT_EQ(m_Drawer.Inked(Rect(0, 0, 59, 59), true), 0);

  // Off the baseline every value gets a marker in its column, on its rounded row; a
  // baseline between two rows is at rest on its rounded one.
  Values({0, 1, 0, 0.5f});
  m_Drawer.calls.clear();
  m_Graph.Paint(m_Editor, m_Drawer);
  ASSERT_EQ(m_Graph.m_MarkerPoints.size(), 2u);
  EXPECT_EQ(m_Graph.m_MarkerPoints[0], MVector2DT<int>(20, 5));
  EXPECT_EQ(m_Graph.m_MarkerPoints[1], MVector2DT<int>(40, 25));
  const std::vector<Drawer::Call> circles = m_Drawer.Of('C');
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ(circles[0].width, 2);
  EXPECT_EQ(circles[0].colour.a, 127);
  EXPECT_EQ(circles[1].centre, MVector2DT<int>(40, 25));
  m_Graph.m_Baseline = 0.5;
  m_Graph.Paint(m_Editor, m_Drawer);
  EXPECT_EQ(m_Graph.m_MarkerPoints.size(), 3u);
}

TEST_F(ArrayGraphPaint, ValuesOutsideTheRangeAreHeldAtItsEndsAndNothingLeavesTheArea) {
  m_Graph.m_LineWidth = 6;
  m_Graph.m_MarkerOpacity = 1;
  m_Graph.m_MarkerSize = 5;
  Values({5, 5, -3, -3, NAN, 1e30f, -INFINITY, 0.5f});
  m_Graph.Paint(m_Editor, m_Drawer);
  const double rows[] = {5, 5, 44, 44, 44, 5, 44, 24.5};
  ASSERT_EQ(m_Graph.m_Points.GetCount(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(m_Graph.m_Points[i].y, rows[i]) << i;
  EXPECT_GT(m_Drawer.Inked(Area(), true), 0);
  EXPECT_EQ(m_Drawer.Inked(Area(), false), 0);
  EXPECT_EQ(m_Drawer.GetClipRect(), Rect(0, 0, 59, 59)) << "the clip is given back";
}

TEST_F(ArrayGraphPaint, WidthOneStaysOnePixelAtAnyScaleAndWiderLinesAreScaled) {
  struct Case {
    int width, scale, drawn;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{1, 3, 1}, Case{2, 1, 2}, Case{2, 3, 6}, Case{0, 3, 0}}) {
    m_Drawer.calls.clear();
    m_Drawer.scale = c.scale;
    m_Graph.m_LineWidth = c.width;
    Values(Constant(10, 0.5f));
    m_Graph.Paint(m_Editor, m_Drawer);
    ASSERT_EQ(m_Drawer.Of('L').size(), 1u);
    EXPECT_EQ(m_Drawer.Of('L')[0].width, c.drawn) << c.width << " at " << c.scale;
  }
}

TEST_F(ArrayGraphPaint, AnEmptyAreaOrClipDrawsNothingAndLeavesTheClip) {
  Values(Constant(40, 0.5f));
  const Rect clips[] = {Rect(0, 0, 59, 59), Rect(50, 0, 59, 59), Rect(0, 45, 59, 59)};
  const Rect fields[] = {Rect(10, 5, 9, 44), Rect(10, 5, 49, 44), Rect(10, 5, 49, 44)};
  for (int i = 0; i < 3; ++i) {
    m_Drawer.calls.clear();
    m_Drawer.SetClipRect(clips[i]);
    m_Editor.m_FieldLeft = fields[i].left, m_Editor.m_FieldRight = fields[i].right;
    m_Graph.Paint(m_Editor, m_Drawer);
    EXPECT_TRUE(m_Drawer.calls.empty()) << i;
    EXPECT_EQ(m_Drawer.GetClipRect(), clips[i]) << i;
  }
  EXPECT_EQ(m_Drawer.Inked(Rect(0, 0, 59, 59), true), 0);
  // No values: nothing drawn either.
  m_Drawer.SetClipRect(Rect(0, 0, 59, 59));
  Values({});
  m_Graph.Paint(m_Editor, m_Drawer);
  EXPECT_TRUE(m_Drawer.calls.empty());
}

// The interval band: the second curve two pixels above its values, both lines drawn; a
// second history shorter than the first cuts the band to its length instead of reading
// past it.
TEST_F(ArrayGraphPaint, TheIntervalBandRunsBetweenBothCurves) {
  m_Graph.m_PaintFlags |= Graph::kIntervalGraph;
  Values(Constant(40, 0), Constant(40, 1));
  m_Graph.Paint(m_Editor, m_Drawer);
  ASSERT_EQ(m_Drawer.Of('I').size(), 1u);
  EXPECT_TRUE(m_Drawer.Of('G').empty());
  EXPECT_EQ(m_Drawer.Of('I')[0].colour.a, 63);
  ASSERT_EQ(m_Graph.m_Points2.GetCount(), 40);
  EXPECT_DOUBLE_EQ(m_Graph.m_Points2[0].y, 3);
  EXPECT_EQ(m_Drawer.Of('L').size(), 2u);
  EXPECT_EQ(m_Drawer.Inked(Area(), false), 0);

  Values(Constant(40, 0), Constant(12, 1));
  m_Graph.Paint(m_Editor, m_Drawer);
  EXPECT_EQ(m_Graph.m_Points.GetCount(), 12);
  EXPECT_EQ(m_Graph.m_Points2.GetCount(), 12);
}

}  // namespace
