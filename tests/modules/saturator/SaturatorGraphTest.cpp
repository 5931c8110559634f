// The saturation module's transfer graph and level indicator: the curve the graph plots for
// each mode and threshold, its mapping onto the editor's field, and the indicator's repaint.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SaturatorTestSupport.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"

using namespace saturator_test;

namespace {

constexpr int kN = 64;

// Keeps its own clip and records the curve's fill and line.
class CurveRecorder : public MDrawer {
 public:
  MRectT<int> GetClipRect() const override { return m_Clip; }
  void SetClipRect(const MRectT<int>& rect) override { m_Clip = rect; }
  void PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors&, MColorOp::Enum,
                            const MVector2DT<int>&) override {
    ++m_Fills;
    m_FillBase = baseLine;
    m_FillPoints = polygon.GetCount();
  }
  void PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams& params, const MVector2DT<int>&) override {
    m_Line.clear();
    for (int i = 0; i < polygon.GetCount(); ++i) m_Line.push_back(polygon[i]);
    m_LineWidth = params.m_Width;
    m_LineAlpha = params.m_Color.a;
  }
  int ConvertStandardX(int value) override { return value * 3; }
  MColor GetColor(MStdColor::Enum) override { return MColor(200, 100, 50, 255); }

  MRectT<int> m_Clip{0, 0, 1000, 1000};
  std::vector<MVector2DT<double>> m_Line;
  int m_Fills = 0, m_FillBase = 0, m_FillPoints = 0, m_LineWidth = 0, m_LineAlpha = 0;
};

// An editor whose field spans (10, 20) to (110, 220) with the zoom 0 .. 1 on both axes.
struct Field {
  Field() {
    editor.m_FieldLeft = 10;
    editor.m_FieldTop = 20;
    editor.m_FieldRight = 110;
    editor.m_FieldBottom = 220;
  }
  void Paint(MGlowtubePlugin& module) {
    module.m_TransferGraph.Zoomed(editor);
    module.m_TransferGraph.Paint(editor, drawer);
  }
  MGraphEditor editor;
  CurveRecorder drawer;
};

// The module's stage as the graph must show it: its shape and knee, plain, wet 1, no even
// harmonics; the output held to 0 .. 1.
float Reference(const MSaturation& stage, float x) {
  MSaturation plain;
  plain.Initialize(stage.shapeType, stage.linearRange, 1, 0);
  plain.mix = 1;
  plain.evenAmount = 0;
  MSaturationState state;
  const float y = plain.processSample(plain, state, x);
  return std::fmin(std::fmax(y, 0.0f), 1.0f);
}

}  // namespace

TEST(SaturatorGraph, EveryPlottedPointIsTheStagesOutputForItsColumn) {
  Saturator s;
  Buffers in = Sine(2, kN, 0.5), out(2, kN);
  Field field;
  const int modes = s->m_Mode.m_Value.m_Count;
  ASSERT_EQ(modes, 10);
  for (int mode = 0; mode < modes; ++mode) {
    for (double ratio : {0.0, 0.4, 0.8}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " threshold ratio " << ratio);
      SelectMode(*s, mode);
      s->m_Threshold.SetParameterProcessing(ratio);
      s->m_EvenHarmonics.SetParameterProcessing(0.5);  // the graph shows the pure shape all the same
      s.Block(in.get(), out.get(), kN);
      const MSaturation& stage = s->GetOwnVoice().m_Saturation;
      ASSERT_EQ(stage.shapeType, mode);
      field.Paint(*s);
      ASSERT_EQ(field.drawer.m_Line.size(), 101u);
      for (const MVector2DT<double>& point : field.drawer.m_Line) {
        const float x = static_cast<float>((point.x - 10) / 100);
        EXPECT_NEAR(point.y, 220 - 200.0 * Reference(stage, x), 1e-3) << "column " << point.x;
      }
    }
  }
}

TEST(SaturatorGraph, DisabledIsTheDiagonalOnTheFieldsPixelsAndNegativeInputsPlotZero) {
  Saturator s;
  Buffers in = Sine(2, kN, 0.5), out(2, kN);
  SelectMode(*s, MSaturationMode::Disabled);
  s.Block(in.get(), out.get(), kN);
  Field field;
  field.Paint(*s);
  auto& line = field.drawer.m_Line;
  ASSERT_EQ(line.size(), 101u);
  EXPECT_EQ(line.front().x, 10);
  EXPECT_EQ(line.back().x, 110);
  EXPECT_NEAR(line[50].x, 60, 0);  // column 60 stands for x = 0.5 ...
  EXPECT_NEAR(line[50].y, 120, 1e-4);  // ... and y = 0.5 lies on row 120
  EXPECT_NEAR(line.front().y, 220, 1e-4);
  EXPECT_NEAR(line.back().y, 20, 1e-4);
  // The look: one fill down to the baseline row of 0, a line of two standard pixels.
  EXPECT_EQ(field.drawer.m_Fills, 1);
  EXPECT_EQ(field.drawer.m_FillBase, 220);
  EXPECT_EQ(field.drawer.m_LineWidth, 6);
  EXPECT_EQ(field.drawer.m_LineAlpha, 255);

  // Zoomed out to -1 .. 1: the left half plots 0 (the bottom row), the right half the diagonal.
  field.editor.m_MinX.Set(-1);
  field.editor.m_MaxX.Set(1);
  field.Paint(*s);
  ASSERT_EQ(line.size(), 101u);
  for (int i = 0; i <= 50; ++i) EXPECT_NEAR(line[i].y, 220, 1e-4) << i;
  EXPECT_NEAR(line[75].y, 120, 1e-4);
}

TEST(SaturatorGraph, AGraphOutsideAnEditorsClipOrWithoutItsModuleDrawsNothing) {
  Saturator s;
  Field field;
  field.drawer.m_Clip = MRectT<int>(300, 300, 400, 400);
  field.Paint(*s);
  EXPECT_TRUE(field.drawer.m_Line.empty());
  EXPECT_EQ(field.drawer.m_Clip, MRectT<int>(300, 300, 400, 400));  // the clip comes back

  // A band of another host's multiband twin has no graph switch: nothing to plot.
  Saturator band(Options{"MCapwallMB"});
  EXPECT_FALSE(band->IsGraphFed());
  Field other;
  other.Paint(*band);
  EXPECT_TRUE(other.drawer.m_Line.empty());
  EXPECT_EQ(band->m_LevelIndicator.indicatorCount, 0);
}

TEST(SaturatorGraph, ProcessUpdateRepaintsTheIndicatorOnlyWithAnAttachedEditor) {
  Saturator s;
  EXPECT_EQ(s->m_LevelIndicator.indicatorCount, 1);
  EXPECT_NE(s->m_LevelIndicator.m_Flags & MGraph::kOverlay, 0);
  MGraphEditor editor;
  const int before = editor.GetInvalidateCount();
  s->ProcessUpdate();
  EXPECT_EQ(editor.GetInvalidateCount(), before);
  s->m_GraphEditor = &editor;
  s->ProcessUpdate();
  EXPECT_GT(editor.GetInvalidateCount(), before);
  s->m_GraphEditor = nullptr;

  // The indicator shows the processing side's smoothed peak at each paint.
  Buffers in = Sine(2, kN, 0.5), out(2, kN);
  int stand = 0;
  s->m_EditorControl = reinterpret_cast<MControl*>(&stand);  // only its presence is read
  s.Block(in.get(), out.get(), kN);
  s->m_EditorControl = nullptr;
  ASSERT_GT(s->GetIndicatorValue(), 0.0);
  Field field;
  s->m_LevelIndicator.Paint(field.editor, field.drawer);
  EXPECT_EQ(s->m_LevelIndicator.indicatorValues[0], s->GetIndicatorValue());
}
