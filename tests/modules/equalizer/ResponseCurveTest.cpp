// The equaliser's response curves: per-band and whole-equaliser responses in dB, computed from
// the filters copied at each paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EqualizerTestSupport.h"
#include "editors/MGraphColors.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "io/MXmlItem.h"
#include "kernel/MLocale.h"
#include "kernel/MModule.h"
#include "modules/equalizer/MDynamicEqProcessor.h"

namespace {

using Processor = MEqualizerProcessor<(char)0>;

// Two enabled +6 dB peaks at 1 kHz (the other bands off) at 44.1 kHz.
struct TwoPeaks {
  // Members are destroyed in reverse order, so the module that Create was given outlives the
  // equaliser. Keep it declared first.
  MModule module;
  Processor eq;
  MGraphEditor editor;
  MDrawer drawer;
  explicit TwoPeaks(int routing) {
    eq.Create(module, 4, 1);
    eq.Setup(1, 44100);
    eq.routingMode = routing;
    for (int i = 0; i < 4; ++i) {
      Processor::BandPoint& band = *eq.GetBands()[i];
      band.enabled = i < 2;
      band.type = MFilterType::Peak;
      band.x = 3;
      band.y = 6;
      // Called after the fields above are set, so that the copies the rebuild works from hold
      // these values and not the defaults.
      band.TakeProcessingCopies();
    }
    eq.needsInitialize = true;
  }
  Processor::BandPoint& Band(int i) { return *eq.GetBands()[i]; }
  // The qualified call goes straight to EqShapeGraph::Paint and past any override, so the filters
  // are copied without the drawing that the tests further down get from a plain Paint. GetValue
  // reads that copy and takes log10 of the frequency, so each reading has to follow a paint.
  double Total(double hz) {
    eq.responseGraphs[0].EqShapeGraph::Paint(editor, drawer);
    return eq.responseGraphs[0].GetValue(std::log10(hz));
  }
  double OfBand(int i, double hz) {
    Band(i).shapeGraph.EqShapeGraph::Paint(editor, drawer);
    return Band(i).shapeGraph.GetValue(std::log10(hz));
  }
};

// Routing 0 multiplies the two responses, 6 + 6 = 12 dB. Routing 1 averages two equal ones and
// stays at 6 dB. Routing 2 adds them: 10^(6/20) is 1.9953, twice that is 3.9905, or 12.02 dB. The
// tolerance of 1e-6 is what tells that sum apart from the 12 dB of routing 0.
TEST(ResponseCurve, TotalOfTwoPeaksFollowsTheRouting) {
  struct Case {
    int routing;
    double dB;
  } cases[] = {{0, 12}, {1, 6}, {2, 20 * std::log10(2 * std::pow(10, 6.0 / 20))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routing);
    TwoPeaks e(c.routing);
    EXPECT_NEAR(e.Total(1000), c.dB, 1e-6);
    EXPECT_NEAR(e.OfBand(0, 1000), 6, 1e-6);
    // Far from the peaks each band passes 1; summed side by side that is 2.
    EXPECT_NEAR(e.Total(20), c.routing == 2 ? 20 * std::log10(2.0) : 0, 0.1);
  }
}

TEST(ResponseCurve, MutedAndDisabledBandsAreFlatAndLeftOut) {
  TwoPeaks e(0);
  // One band is taken out by mute and the other by its enabled switch. With neither left the total
  // is the empty product 1, which is 0 dB and not the floor. The second equaliser then mutes one
  // band of two and must keep the other's 6 dB.
  e.Band(0).mute = true;
  e.Band(1).enabled = false;
  e.Band(1).TakeProcessingCopies();
  e.eq.needsInitialize = true;
  EXPECT_DOUBLE_EQ(e.OfBand(0, 1000), 0);
  EXPECT_DOUBLE_EQ(e.OfBand(1, 1000), 0);
  EXPECT_NEAR(e.Total(1000), 0, 1e-9);

  TwoPeaks one(0);
  one.Band(1).mute = true;
  EXPECT_NEAR(one.Total(1000), 6, 1e-6);
}

TEST(ResponseCurve, FromHalfTheRateAndWithoutARateTheFloorHolds) {
  TwoPeaks e(0);
  EXPECT_NEAR(e.Total(1000), 12, 1e-6);
  // Half of 44100 Hz is 22050 Hz. The floor of -200 dB includes that limit itself, as the reading
  // exactly at nyquist shows, and goes on above it.
  const double nyquist = e.eq.responseGraphs[0].nyquistLog;
  EXPECT_NEAR(nyquist, std::log10(22050.0), 1e-12);
  EXPECT_DOUBLE_EQ(e.eq.responseGraphs[0].GetValue(nyquist), -200);
  EXPECT_DOUBLE_EQ(e.eq.responseGraphs[0].GetValue(std::log10(30000.0)), -200);

  // Never copied: a band curve is flat, a total curve at the floor.
  TwoPeaks fresh(0);
  // The rate is cleared before the first paint, so the paints inside OfBand and Total find no
  // usable rate and leave the curves without a copy.
  fresh.eq.sampleRate = 0;
  EXPECT_DOUBLE_EQ(fresh.OfBand(0, 1000), 0);
  EXPECT_DOUBLE_EQ(fresh.Total(1000), -200);
}

TEST(ResponseCurve, SecondTotalCurveFollowsTheRightSwitches) {
  TwoPeaks e(0);
  ASSERT_GE(e.eq.filterCount, 0);
  // The first curve has to be painted before the loop, because that paint fills the filter list.
  // The switches are then changed on the built filters and not on the bands, so a rebuild before
  // the second curve's paint would undo them.
  e.Total(1000);  // builds the filters
  for (int i = 0; i < e.eq.filterCount; ++i) e.eq.filters[i]->right = false;
  e.eq.responseGraphs[1].EqShapeGraph::Paint(e.editor, e.drawer);
  EXPECT_NEAR(e.eq.responseGraphs[1].GetValue(3), 0, 1e-9);
  EXPECT_NEAR(e.eq.responseGraphs[0].GetValue(3), 12, 1e-6);
}

}  // namespace

namespace {

// The auto-listen graph over a field 10..110 by 20..120, unzoomed.
struct Listening {
  MModule module;
  Processor eq;
  MGraphEditor editor;
  Listening() {
    eq.Create(module, 3, 0);
    eq.Setup(1, 44100);
    editor.m_FieldLeft = 10, editor.m_FieldRight = 110;
    editor.m_FieldTop = 20, editor.m_FieldBottom = 120;
  }
  // Sends one mouse event to the graph and returns its answer: 1 when the graph used the event, 0
  // when it left it alone.
  int Send(int kind, int x, int y, int keys = 0) {
    MSystemEventParams params;
    params.m_Kind = kind;
    params.m_X = x;
    params.m_Y = y;
    params.m_KeyState = keys;
    return eq.autoListenGraph.Event(editor, params);
  }
};

using E = MSystemEventParams;

// The field is 100 pixels each way. Across it the frequency is 20 * 1000^((x - 10) / 100), so x =
// 10 gives 20 Hz and x = 110 gives 20000 Hz. The width is (120 - y) / 100, from 0 at the bottom
// edge to 1 at the top. Positions beyond the field during a drag are held to its edges.
TEST(AutoListenGraph, DragMapsTheFieldToFrequencyAndWidth) {
  Listening l;
  l.eq.autoListenEnabled = true;
  EXPECT_EQ(l.Send(E::kButtonPress, 10, 120), 1);
  EXPECT_TRUE(l.eq.listenToArea);
  EXPECT_NEAR(l.eq.listenFrequency, 20, 1e-9);
  EXPECT_DOUBLE_EQ(l.eq.listenWidth, 0);
  EXPECT_EQ(l.Send(E::kPointerMove, 110, 20), 1);
  EXPECT_NEAR(l.eq.listenFrequency, 20000, 1e-6);
  EXPECT_DOUBLE_EQ(l.eq.listenWidth, 1);
  EXPECT_EQ(l.Send(E::kPointerMove, 500, -50), 1);  // held at the ends
  EXPECT_NEAR(l.eq.listenFrequency, 20000, 1e-6);
  EXPECT_DOUBLE_EQ(l.eq.listenWidth, 1);

  // Listening rebuilds the filters into one band-pass at the listened frequency.
  l.eq.Initialize();
  ASSERT_EQ(l.eq.filterCount, 1);
  EXPECT_EQ(l.eq.filters[0]->filter.type, MFilterType::BandPass);

  // No call to Initialize follows, so the filter count falling from 1 to 0 shows that the release
  // rebuilds by itself and does not wait for the next block.
  l.eq.needsInitialize = false;
  EXPECT_EQ(l.Send(E::kButtonRelease, 60, 60), 1);
  EXPECT_FALSE(l.eq.listenToArea);
  EXPECT_EQ(l.eq.filterCount, 0);  // rebuilt at once: the three default bands are off
  EXPECT_EQ(l.Send(E::kButtonRelease, 60, 60), 0);  // no drag to end
  EXPECT_EQ(l.Send(E::kPointerMove, 60, 60), 0);
}

TEST(AutoListenGraph, WithoutAutoListenOnlyAShiftPressListens) {
  Listening l;
  // A plain press is refused and must leave listenToArea alone. With Shift, x = 111 misses the
  // field by a pixel, while (60, 70) lies half way across and half way up: 20 * 1000^0.5 is about
  // 632.5 Hz, with width 0.5.
  EXPECT_EQ(l.Send(E::kButtonPress, 60, 70), 0);
  EXPECT_FALSE(l.eq.listenToArea);
  EXPECT_EQ(l.Send(E::kButtonPress, 111, 70, E::kShiftKey), 0);  // one pixel outside
  EXPECT_EQ(l.Send(E::kButtonPress, 60, 70, E::kShiftKey), 1);
  EXPECT_TRUE(l.eq.listenToArea);
  EXPECT_NEAR(l.eq.listenFrequency, 20 * std::pow(1000.0, 0.5), 1e-6);
  EXPECT_DOUBLE_EQ(l.eq.listenWidth, 0.5);
}

TEST(AutoListenGraph, ZoomedDragMapsTheVisibleWindow) {
  Listening l;
  l.eq.autoListenEnabled = true;
  // With the window showing the upper half of the range, the left edge stands for position 0.5.
  // The press at x = 10 therefore gives about 632.5 Hz, where the unzoomed field gives 20 Hz.
  l.editor.m_MinX.Set(0.5);
  l.editor.m_MaxX.Set(1.0);
  EXPECT_EQ(l.Send(E::kButtonPress, 10, 70), 1);
  EXPECT_NEAR(l.eq.listenFrequency, 20 * std::pow(1000.0, 0.5), 1e-6);
}

}  // namespace

namespace {

// The help items of a band graph, in order.
template <class Eq>
std::vector<std::string> HelpOf(Eq& eq) {
  MXmlItem item;
  eq.bandGraph.GetHelpInfo(item);
  std::vector<std::string> texts;
  MXmlItem::IteratorName hints(item, MControl::HelpInfoControlItemElement);
  // The increment comes before the first read, so m_Current is valid inside the body and an item
  // without hints gives an empty list.
  while (hints++) {
    MBuffer text = hints.m_Current->m_Value.GetString().GetUTF8(1);
    // The bytes are read as a C string and copied here, while the buffer that owns them is still
    // alive.
    texts.push_back(reinterpret_cast<const char*>(text.m_Data));
  }
  return texts;
}

TEST(BandGraphHelp, EndsWithTheTypeMenuInBothForms) {
  const std::string menu = "<control>Right mouse button</control> can be used to change filter type of a band.";
  // Neither equaliser is created or set up: the help texts have to be available without bands or a
  // sample rate.
  Processor eq;
  MDynamicEqProcessor dynamic;
  for (const auto& texts : {HelpOf(eq), HelpOf(dynamic)}) {
    // An assertion and not an expectation, because the lines below index into the list.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[1], "<control>Left mouse button double-click</control> enables or disables the point.");
    EXPECT_EQ(texts.back(), menu);
  }
}

}  // namespace

namespace {

// The dynamic form multiplies the responses of the copied banks.
TEST(ResponseCurve, DynamicFormFollowsItsBanks) {
  MModule module;
  MDynamicEqProcessor eq;
  eq.Create(module, 4, 0);
  eq.Setup(1, 44100);
  for (int i = 0; i < 4; ++i) {
    MDynamicEqProcessor::BandPoint& band = *eq.GetBands()[i];
    band.enabled = i < 2;
    band.type = MDynamicEqProcessorFilters::FilterType::Peak;
    band.x = 3;
    band.y = 6;
    // With Depth at 0 the peaks stay close to the 6 dB set on the bands, which gives the two
    // looser checks below a fixed target.
    band.dynamics.Depth = 0;
    band.TakeProcessingCopies();
  }
  eq.needsInitialize = true;
  MGraphEditor editor;
  MDrawer drawer;
  eq.responseGraphs[0].EqShapeGraph::Paint(editor, drawer);
  ASSERT_GT(eq.filterCount, 0);
  double expected = 0;
  // Multiplied responses add up in dB. The curve must match this sum to 1e-9, whereas the nominal
  // 12 dB is met just to within 0.1.
  for (int i = 0; i < eq.filterCount; ++i) expected += eq.filters[i]->banks[0].GetResponseDb(1000, 44100);
  EXPECT_NEAR(eq.responseGraphs[0].GetValue(3), expected, 1e-9);
  EXPECT_NEAR(eq.responseGraphs[0].GetValue(3), 12, 0.1);
  MDynamicEqProcessor::BandPoint& first = *eq.GetBands()[0];
  first.shapeGraph.EqShapeGraph::Paint(editor, drawer);
  EXPECT_NEAR(first.shapeGraph.GetValue(3), 6, 0.1);
}

}  // namespace

namespace {

// Keeps its own clip and records the curve's fill and line; standard units are 3 pixels.
class CurveRecorder : public MDrawer {
 public:
  MRectT<int> GetClipRect() const override { return m_Clip; }
  void SetClipRect(const MRectT<int>& rect) override { m_Clip = rect; }
  // One opaque colour for every request, so an alpha recorded below 255 comes from the curve's own
  // opacity.
  MColor GetColor(MStdColor::Enum) override { return MColor(200, 100, 50, 255); }
  int ConvertStandardX(int value) override { return value * 3; }
  void PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours, MColorOp::Enum,
                            const MVector2DT<int>&) override {
    ++m_Fills;
    m_FillBase = baseLine;
    m_FillPoints = polygon.GetCount();
    m_FillAlpha = colours.GetColor(0).a;
  }
  void PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams& params, const MVector2DT<int>&) override {
    // The points are copied out because the polygon belongs to the caller and may be gone once the
    // test looks at them.
    m_Line.clear();
    for (int i = 0; i < polygon.GetCount(); ++i) m_Line.push_back(polygon[i]);
    m_LineWidth = params.m_Width;
    m_LineAlpha = params.m_Color.a;
  }

  MRectT<int> m_Clip{-1000, -1000, 1000, 1000};
  std::vector<MVector2DT<double>> m_Line;
  int m_Fills = 0, m_FillBase = 0, m_FillPoints = 0, m_FillAlpha = 0, m_LineWidth = 0, m_LineAlpha = 0;
};

// A field of 300 x 240 pixels: 100 pixels per decade from 20 Hz, 5 pixels per dB over the
// default display range of plus or minus 24 dB.
void SetField(MGraphEditor& editor) {
  // Three decades over 300 pixels and 48 dB over 240 pixels put 0 dB at y = 120, +24 dB at y = 0
  // and -24 dB at y = 240.
  editor.m_FieldLeft = 0, editor.m_FieldTop = 0, editor.m_FieldRight = 300, editor.m_FieldBottom = 240;
}

TEST(ResponseCurveDrawing, EveryColumnShowsTheResponseHeldToTheDisplayRange) {
  TwoPeaks e(0);
  e.eq.Setup(1, 8000);  // half the rate, 4 kHz, falls inside the field
  SetField(e.editor);
  CurveRecorder drawer;
  auto& curve = e.eq.responseGraphs[0];
  curve.Paint(e.editor, drawer);
  // Both edges count, so columns 0 to 300 make 301 points. The 4 kHz limit falls at 100 *
  // log10(200) = 230.1, which leaves the columns from 231 on at the floor.
  ASSERT_EQ(drawer.m_Line.size(), 301u);
  bool sawPeak = false, sawFloor = false;
  for (const MVector2DT<double>& p : drawer.m_Line) {
    const double dB = std::clamp(curve.GetValue(Processor::MINEQFREQUENCYLOG + p.x / 100), -24.0, 24.0);
    EXPECT_NEAR(p.y, 120 - 5 * dB, 1e-9);
    // The 12 dB peak reaches y = 120 - 60 = 60 near column 170. A point above y = 70 is one of
    // more than 10 dB.
    sawPeak = sawPeak || p.y < 70;
    sawFloor = sawFloor || p.y == 240;  // from 4 kHz on: -200 dB, held to the bottom
  }
  EXPECT_TRUE(sawPeak);
  EXPECT_TRUE(sawFloor);
  EXPECT_EQ(drawer.m_Fills, 1);
  EXPECT_EQ(drawer.m_FillBase, 120);
  EXPECT_EQ(drawer.m_FillAlpha, 102);  // 0.4 of 255 on the total curves
  EXPECT_EQ(drawer.m_LineWidth, 6);    // 2 standard pixels
  EXPECT_EQ(drawer.m_LineAlpha, 255);
  EXPECT_FLOAT_EQ(e.Band(0).shapeGraph.m_FillOpacity, 0.3f);
}

TEST(ResponseCurveDrawing, NothingVisibleCopiesNothing) {
  TwoPeaks e(0);
  SetField(e.editor);
  CurveRecorder drawer;
  // This clip shares no pixel with the field. The curve's sampleRate still being 0 afterwards
  // shows that the paint gave up before copying any filter.
  drawer.m_Clip = MRectT<int>(400, 400, 500, 500);
  e.eq.responseGraphs[0].Paint(e.editor, drawer);
  EXPECT_EQ(e.eq.responseGraphs[0].sampleRate, 0);
  EXPECT_TRUE(drawer.m_Line.empty());
  EXPECT_EQ(drawer.m_Clip.left, 400);  // given back
}

TEST(ResponseCurve, ASectionWithoutAFiniteDenominatorShowsTheTopInsteadOfThrowing) {
  TwoPeaks e(0);
  auto& curve = e.eq.responseGraphs[0];
  curve.EqShapeGraph::Paint(e.editor, e.drawer);
  ASSERT_GT(curve.filterCount, 0);
  // The curve's own copy is spoilt, not the equaliser's filters. There must be no paint between
  // here and GetValue, since it would copy good coefficients over these.
  curve.filters[0].section.fb1 = std::nan("");
  curve.filters[0].section.fb2 = std::nan("");
  double dB = 0;
  EXPECT_NO_THROW(dB = curve.GetValue(3));
  // A NaN result would fail here too, because every ordered comparison with NaN is false.
  EXPECT_GT(dB, 150);
}

TEST(AutoListenGraph, PaintSwitchesRubberBandsAndShowsTheListenedFrequency) {
  Listening l;
  MDrawer drawer;
  l.eq.autoListenEnabled = true;
  l.eq.autoListenGraph.Paint(l.editor, drawer);
  // The first paint has auto-listen on and no area being listened to: the flag is off and there is
  // no text. The second has both the other way round. The text therefore follows listenToArea,
  // even with auto-listen switched off.
  EXPECT_EQ(l.eq.bandGraph.flags & 0x4000, 0);
  EXPECT_TRUE(l.editor.m_CursorText.IsEmpty());  // not listening yet
  l.eq.autoListenEnabled = false;
  l.eq.listenToArea = true;
  l.eq.listenFrequency = 1000;
  l.eq.autoListenGraph.Paint(l.editor, drawer);
  EXPECT_NE(l.eq.bandGraph.flags & 0x4000, 0);
  EXPECT_EQ(Text(l.editor.m_CursorText), Text(MFREQUENCYTOSTRING(1000)) + "\n" + Text(MFREQUENCYTOSTRINGASNOTEWITHCENTS(1000)));
}

}  // namespace
