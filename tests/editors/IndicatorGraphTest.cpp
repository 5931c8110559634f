// The graph editor's time texts and fixed answers, the linear vertical line's mapping, and
// the vertical value indicator's painting.
#include <gtest/gtest.h>

#include <vector>

#include "editors/MGraphEditor.h"
#include "editors/MLineGraph.h"
#include "editors/MLineGraphIndicator.h"
#include "graphics/MDrawer.h"
#include "kernel/MLocale.h"

namespace {

// The lengths are compared first because the text comparison covers only the length of a; without
// that check a text would equal any longer one that starts with it.
bool Same(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStringsCS(a, 0, b, 0, a.GetLength()) == 0;
}

// Records every line: its x (both ends must agree), whether whole pixels were used, its
// alpha and width.
class LineRecorder : public MDrawer {
 public:
  // One drawn line in a common form for both drawing calls. The flag integer tells which call it
  // came from, since the coordinates are widened to double either way.
  struct Column {
    double x;
    bool integer;
    int alpha;
    int width;
    double top, bottom;
  };
  void Line(const MVector2DT<int>& from, const MVector2DT<int>& to, const MLineParams& params) override {
    EXPECT_EQ(from.x, to.x);
    m_Columns.push_back({double(from.x), true, params.m_Color.a, params.m_Width, double(from.y), double(to.y)});
  }
  void LineF(const MVector2DT<double>& from, const MVector2DT<double>& to, const MLineParams& params) override {
    EXPECT_EQ(from.x, to.x);
    m_Columns.push_back({from.x, false, params.m_Color.a, params.m_Width, from.y, to.y});
  }
  // Doubling makes the conversion visible in the results: a width that went through it is twice
  // the standard one, while a width passed straight on is unchanged.
  int ConvertStandardX(int value) override { return value * 2; }
  // The style's graph colour: opaque white.
  MColor GetColor(MStdColor::Enum) override { return MColor(255, 255, 255, 255); }

  std::vector<Column> m_Columns;
};

// Stands for an owner that listens to the indicator. With source set, OnPaint also writes
// nextValue there, as an owner would refresh a level just before it is drawn.
struct PaintCounter : MEventTarget {
  void OnPaint(MOnNotifyParams& params) {
    ++count;
    sender = params.m_Sender;
    if (source) *source = nextValue;
  }
  int count = 0;
  void* sender = nullptr;
  double* source = nullptr;
  double nextValue = 0;
};

// An editor whose field spans x 10..110, y 5..55, over the X axis 0..2 zoomed to 0.25..0.75
// of it: the visible values are 0.5..1.5.
struct Field {
  Field() {
    editor.m_FieldLeft = 10;
    editor.m_FieldRight = 110;
    editor.m_FieldTop = 5;
    editor.m_FieldBottom = 55;
    editor.m_XMin = 0;
    editor.m_XMax = 2;
    // The zoom is given as fractions of the axis: 0.25 of 0..2 is 0.5 and 0.75 is 1.5. Over the
    // 100 pixels of the field a value v then lies at x = 10 + (v - 0.5) * 100, so 1.0 is at 60.
    editor.m_MinX.Set(0.25);
    editor.m_MaxX.Set(0.75);
    // An opaque colour, so the alphas recorded for a glow start from 255.
    indicator.m_Color = MColor(200, 100, 50, 255);
    indicator.indicatorCount = 1;
  }
  MGraphEditor editor;
  MLineGraphIndicatorVertical<1> indicator;
  LineRecorder drawer;
};

}  // namespace

TEST(GraphEditorAnswers, TimeTextsResizabilityHelpAndLinearLine) {
  // The callback must give the locale's own text for these times, zero and fractions of a
  // millisecond included. It is called with a null first argument here.
  for (double seconds : {0.25, 0.0, 0.00005, 0.005, 2.5})
    EXPECT_TRUE(Same(MGraphEditor::TimeMSUnitNameCallback(nullptr, seconds), Locale.TimeToStringMS(seconds))) << seconds;
  EXPECT_TRUE(Same(MGraphEditor::TimeMSUnitNameCallback(nullptr, 0.25), MStringT<60>("250 ms")));
  MGraphEditor editor;
  editor.SetXUnitCallback(MGraphEditor::TimeMSUnitNameCallback);
  // Goes through the installed callback: 0.0125 s is 12.5 ms, and the text shows 12 without a
  // fraction.
  EXPECT_TRUE(Same(editor.GetXUnitText(0.0125), MStringT<60>("12 ms")));
  EXPECT_EQ(editor.DetectResizability(), 3);
  EXPECT_TRUE(editor.HasHelpInfo());
  MLineGraphVertical line;
  // The plain vertical line maps a value onto 0..1 unchanged in both directions.
  EXPECT_DOUBLE_EQ(line.PutValueInto01(0.3), 0.3);
  EXPECT_DOUBLE_EQ(line.GetValueFrom01(0.3), 0.3);
}

TEST(Indicator, StartsEmpty) {
  MLineGraphIndicatorVertical<1> indicator;
  EXPECT_EQ(indicator.indicatorValues[0], 0);
  EXPECT_EQ(indicator.indicatorSources[0], nullptr);
  EXPECT_EQ(indicator.glowLeft, 0);
  EXPECT_EQ(indicator.glowRight, 0);
  // The count starts at 0, so a new indicator draws nothing until its owner sets it.
  EXPECT_EQ(indicator.indicatorCount, 0);
  EXPECT_FALSE(indicator.pixelAligned);
  EXPECT_FALSE(indicator.thickLine);
}

TEST(Indicator, GlowFadesByTheColumnsDistance) {
  Field f;
  f.indicator.indicatorValues[0] = 1.0;  // x = 60
  f.indicator.glowLeft = 3;
  f.indicator.glowRight = 4;
  f.indicator.Paint(f.editor, f.drawer);
  ASSERT_EQ(f.drawer.m_Columns.size(), 6u);
  // The order of drawing: the line itself, then the left glow outwards, then the right glow
  // outwards. A glow of n adds n - 1 columns, so 3 and 4 give two and three, six lines with the
  // main one.
  const double xs[] = {60, 59, 58, 61, 62, 63};
  // The alpha at distance d is 255 / (d + 1), cut to a whole number: 127, 85 and 63 for distances
  // 1, 2 and 3.
  const int alphas[] = {255, 127, 85, 127, 85, 63};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(f.drawer.m_Columns[i].x, xs[i]) << i;
    EXPECT_EQ(f.drawer.m_Columns[i].alpha, alphas[i]) << i;
    EXPECT_EQ(f.drawer.m_Columns[i].width, 1) << i;
    EXPECT_FALSE(f.drawer.m_Columns[i].integer);
    EXPECT_DOUBLE_EQ(f.drawer.m_Columns[i].top, 5);
    EXPECT_DOUBLE_EQ(f.drawer.m_Columns[i].bottom, 55);
  }
}

TEST(Indicator, GlowOfZeroOrOneDrawsOnlyTheLine) {
  for (int glow : {0, 1}) {
    // A new field for each glow, because the recorder keeps adding to its list.
    Field f;
    f.indicator.indicatorValues[0] = 1.0;
    f.indicator.glowLeft = f.indicator.glowRight = glow;
    f.indicator.Paint(f.editor, f.drawer);
    EXPECT_EQ(f.drawer.m_Columns.size(), 1u) << glow;
  }
}

TEST(Indicator, OnlyVisibleValuesAreDrawnEndsIncluded) {
  struct Case {
    double value;
    bool drawn;
    double x;
  } cases[] = {
      {0.5, true, 10}, {1.5, true, 110}, {0.5 - 1e-9, false, 0}, {1.5 + 1e-9, false, 0}, {0.75, true, 35},
  };
  // The ends 0.5 and 1.5 fall on the field's edges, x 10 and 110, and are drawn. A value just 1e-9
  // outside is dropped, not moved to the edge.
  for (const Case& c : cases) {
    Field f;
    f.indicator.indicatorValues[0] = c.value;
    f.indicator.Paint(f.editor, f.drawer);
    ASSERT_EQ(f.drawer.m_Columns.size(), c.drawn ? 1u : 0u) << c.value;
    if (c.drawn) {
      EXPECT_DOUBLE_EQ(f.drawer.m_Columns[0].x, c.x) << c.value;
    }
  }
}

TEST(Indicator, PixelAlignedAndThickLines) {
  Field f;
  f.indicator.indicatorValues[0] = 0.754;  // x = 35.4
  f.indicator.pixelAligned = true;
  f.indicator.thickLine = true;
  // A glow of 2 adds one column, one whole pixel to the right of the aligned line: 35.4 becomes
  // 35, and the glow stands at 36.
  f.indicator.glowRight = 2;
  f.indicator.Paint(f.editor, f.drawer);
  ASSERT_EQ(f.drawer.m_Columns.size(), 2u);
  EXPECT_TRUE(f.drawer.m_Columns[0].integer);
  EXPECT_EQ(f.drawer.m_Columns[0].x, 35);
  EXPECT_EQ(f.drawer.m_Columns[0].width, 6);  // 3 standard units
  EXPECT_EQ(f.drawer.m_Columns[1].x, 36);
  EXPECT_EQ(f.drawer.m_Columns[1].width, 1);  // the glow stays one pixel
}

TEST(Indicator, BeforePaintFiresFirstEvenWithNothingToDraw) {
  Field f;
  PaintCounter counter;
  f.indicator.onBeforePaint.Add(&counter, &PaintCounter::OnPaint);
  f.indicator.indicatorCount = 0;
  f.indicator.indicatorValues[0] = 1.0;
  f.indicator.Paint(f.editor, f.drawer);
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(counter.sender, &f.indicator);
  EXPECT_TRUE(f.drawer.m_Columns.empty());

  // A source is read after the owner refreshed it.
  double level = 0.5;
  f.indicator.indicatorCount = 1;
  f.indicator.indicatorSources[0] = &level;
  counter.source = &level;
  counter.nextValue = 1.25;  // x = 85
  // The value still set from before would give x = 60 and the old level x = 10. Only 85 shows that
  // the source is used and that it is read after the handler has run. The first paint drew
  // nothing, so the recorder holds this one line.
  f.indicator.Paint(f.editor, f.drawer);
  EXPECT_EQ(counter.count, 2);
  ASSERT_EQ(f.drawer.m_Columns.size(), 1u);
  EXPECT_DOUBLE_EQ(f.drawer.m_Columns[0].x, 85);
}
