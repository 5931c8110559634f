// The band-point editor graph: what it paints for enabled, disabled and selected bands and
// their handles, and how presses, drags, the wheel, double-clicks and the right button edit
// the bands; its saved editor state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EqualizerTestSupport.h"
#include "editors/MGraphEditor.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MDrawer.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "modules/equalizer/MDynamicEqProcessor.h"

namespace {

using Processor = MEqualizerProcessor<(char)0>;
using E = MSystemEventParams;

// Records the shapes the graph paints; standard units are pixels, the style's point alphas
// are their defaults.
class Recorder : public MDrawer {
 public:
  // Outlines and rings are kept in this type too; for a ring, rect is the area the mask is drawn
  // into.
  struct Fill {
    MRectT<int> rect;
    MColor colour;
  };
  struct Circle {
    MVector2DT<int> centre;
    int radius;
    MColor colour;
  };
  MRectT<int> GetClipRect() const override { return m_Clip; }
  // Setting the clip counts as a call, so m_Calls == 0 means that the graph neither painted nor
  // touched the clip.
  void SetClipRect(const MRectT<int>& rect) override { m_Clip = rect, ++m_Calls; }
  MColor GetColor(MStdColor::Enum c) override {
    // Every colour but Green has 100 as its largest channel. The checks on point marks rely on
    // this, since a band's colour is scaled to that brightness.
    return c == MStdColor::Green ? MColor(0, 255, 0, 200) : MColor(100, 100, 100, 255);
  }
  int GetMetrics(MStyleMetrics::Enum m) override {
    return m == MStyleMetrics::PointGraphAlpha ? 230 : m == MStyleMetrics::PointGraphAxisAlpha ? 25 : 0;
  }
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum) override {
    fills.push_back({rect, colour});
    ++m_Calls;
  }
  void Rectangle(MRectT<int> rect, MColor colour, MColorOp::Enum) override {
    outlines.push_back({rect, colour});
    ++m_Calls;
  }
  void FillCircle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum) override {
    circles.push_back({centre, radius, colour});
    ++m_Calls;
  }
  void AlphaMask(MRectT<int> dst, MAlphaMask&, MVector2DT<int>, MColor colour, MColorOp::Enum) override {
    rings.push_back({dst, colour});
    ++m_Calls;
  }
  // The clip rectangle is not restored here, so it carries over from one paint to the next.
  void Reset() {
    fills.clear(), outlines.clear(), circles.clear(), rings.clear();
    m_Calls = 0;
  }
  // The point mark centred at (x, y), or null.
  const Circle* CircleAt(int x, int y) const {
    // The first match in paint order wins. The pointer leads into the circles vector, so it is
    // valid only until the next paint or Reset.
    for (const Circle& c : circles)
      if (c.centre.x == x && c.centre.y == y) return &c;
    return nullptr;
  }
  // Whether a filled rectangle is exactly rect.
  bool Filled(const MRectT<int>& rect) const {
    // Edges are inclusive in the expected rectangles: a line one pixel high has top equal to
    // bottom, and a tick 3 wide runs from x - 1 to x + 1.
    for (const Fill& f : fills)
      if (f.rect.left == rect.left && f.rect.top == rect.top && f.rect.right == rect.right && f.rect.bottom == rect.bottom)
        return true;
    return false;
  }

  MRectT<int> m_Clip{-1000, -1000, 1000, 1000};
  std::vector<Fill> fills, outlines, rings;
  std::vector<Circle> circles;
  int m_Calls = 0;
};

// An equaliser of form Eq with n bands, all off, over a field (and client area) of 300 x 240
// pixels: 100 pixels per decade from 20 Hz, 5 pixels per dB with 0 dB at row 120.
template <class Eq>
struct Fixture {
  // Members are destroyed in reverse order, so the module handed to eq.Create outlives the
  // equaliser.
  MModule module;
  Eq eq;
  MGraphEditor editor;
  Recorder drawer;
  std::vector<int> changed, enabled, selected;

  // Each handler appends the reported band index to a list of the fixture. The pointer f must be
  // set before the first event arrives, which the constructor does before it registers the
  // handlers.
  struct Listener : MEventTarget {
    Fixture* f = nullptr;
    void OnChanged(MOnItemParams<int>& p) { f->changed.push_back(p.m_Item); }
    void OnEnabled(MOnItemParams<int>& p) { f->enabled.push_back(p.m_Item); }
    void OnSelected(MOnItemParams<int>& p) { f->selected.push_back(p.m_Item); }
    void OnMenu(MOnItemParams<int>& p) { f->menus.push_back(p.m_Item); }
  } listener;
  // Menu events are queued: tests run MEventProcessor::Global.ExecuteEvents() before reading this
  // list, whereas the changed, enabled and selected lists can be read straight after Send.
  std::vector<int> menus;

  explicit Fixture(int n) {
    // Create has to come first because Band(i) reads the list it fills. All bands are then
    // switched off, so a test sees only the ones it places.
    eq.Create(module, n, 0);
    eq.Setup(1, 44100);
    for (int i = 0; i < n; ++i) Band(i).enabled = false;
    editor.m_FieldLeft = 0, editor.m_FieldTop = 0, editor.m_FieldRight = 300, editor.m_FieldBottom = 240;
    editor.m_ClientRect = MRectT<int>(0, 0, 300, 240);
    // The graph is told about the zoom only after the field and client rectangle have their final
    // sizes.
    Graph().Zoomed(editor);
    listener.f = this;
    Graph().onPointChanged.Add(&listener, &Listener::OnChanged);
    Graph().onPointEnabled.Add(&listener, &Listener::OnEnabled);
    Graph().onPointSelected.Add(&listener, &Listener::OnSelected);
    Graph().onPointMenu.Add(&listener, &Listener::OnMenu);
  }
  typename Eq::BandGraphType& Graph() { return eq.bandGraph; }
  typename Eq::BandPoint& Band(int i) { return *eq.GetBands()[i]; }
  // Band i enabled at the pixel (px, py).
  void Place(int i, int px, int py) {
    // This is the inverse of the pixel mapping. Pixel (100, 60) gives x one decade above the lower
    // limit and y = (120 - 60) / 5 = 12 dB. Rows grow downwards, so a smaller py means a higher
    // gain.
    Band(i).enabled = true;
    Band(i).x = MEqualizerBase<0, 0, MEqualizerProcessorFilter::Filter, MFilterType>::MINEQFREQUENCYLOG + px / 100.0;
    Band(i).y = (120 - py) / 5.0;
  }
  void Paint() {
    // Clearing the recorder first lets each check count the shapes of one paint only.
    drawer.Reset();
    Graph().Paint(editor, drawer);
  }
  // Returns what the graph's Event returns: 1 when it took the event and 0 when it did not. The
  // position is in pixels, and a wheel delta of 120 is one notch.
  int Send(int kind, int x, int y, int keys = 0, int wheel = 0) {
    E params;
    params.m_Kind = kind;
    params.m_X = x;
    params.m_Y = y;
    params.m_KeyState = uint8_t(keys);
    params.m_WheelDelta = wheel;
    return Graph().Event(editor, params);
  }
};

using Static = Fixture<Processor>;
using Dynamic = Fixture<MDynamicEqProcessor>;

TEST(BandGraphPaint, AnEmptyListPaintsNothing) {
  StaticEq eq;  // no bands before Create
  MGraphEditor editor;
  Recorder drawer;
  // The contact claims to hold band 0 although the list is empty. Paint has to stop before it
  // looks that band up for the drag text.
  eq.bandGraph.contacts[0].pointIndex = 0;
  eq.bandGraph.Paint(editor, drawer);
  EXPECT_EQ(drawer.m_Calls, 0);
  EXPECT_TRUE(editor.m_CursorText.IsEmpty());
}

TEST(BandGraphPaint, EnabledPointHasAxisLinesWidthHandlesAndItsBandColour) {
  Static f(3);
  f.Place(1, 100, 60);
  f.Band(1).qRatio = Processor::kDefaultQRatio;
  f.Paint();
  // Axis lines from the left of the frame to the point and across the frame's height, in
  // the faint axis colour ((255 + 1) x 25 >> 8 = 25).
  EXPECT_TRUE(f.drawer.Filled(MRectT<int>(-2, 60, 100, 60)));
  // The frame reaches 2 pixels beyond the field, so the line runs from -2 to 242 and not from 0 to
  // 240.
  EXPECT_TRUE(f.drawer.Filled(MRectT<int>(100, -2, 100, 242)));
  // Width handles at nearest(0.8746 x (58 - 18) + 18) = 53 pixels: bars from the mark's
  // edge, ticks 3 wide and 7 high.
  EXPECT_TRUE(f.drawer.Filled(MRectT<int>(100 - 53 - 1, 57, 100 - 53 + 1, 63)));
  EXPECT_TRUE(f.drawer.Filled(MRectT<int>(100 + 53 - 1, 57, 100 + 53 + 1, 63)));
  // The mark has radius 8, so the bar starts at x = 108. It ends at 152, the first column of the
  // tick, and leaves no gap between the two.
  EXPECT_TRUE(f.drawer.Filled(MRectT<int>(100 + 8, 59, 100 + 53 - 1, 61)));
  ASSERT_TRUE(f.drawer.CircleAt(100, 60));
  const Recorder::Circle& mark = *f.drawer.CircleAt(100, 60);
  EXPECT_EQ(mark.radius, 8);
  // Band 1's colour scaled to the shape colour's brightness 100; alpha
  // ((231 x 255 >> 8) x 256) >> 8 = 230.
  const MColor band = Processor::MEqualizerBandColors[1];
  // Dividing by the largest channel keeps the hue while setting the brightness: with a largest
  // channel of 250, a channel of 200 becomes 200 x 100 / 250 = 80. The multiplication comes first
  // because this is integer arithmetic.
  const int largest = std::max({band.r, band.g, band.b});
  EXPECT_EQ(mark.colour.r, band.r * 100 / largest);
  EXPECT_EQ(mark.colour.g, band.g * 100 / largest);
  EXPECT_EQ(mark.colour.a, 230);
  EXPECT_TRUE(f.drawer.rings.empty());
}

TEST(BandGraphPaint, DisabledPointIsFaintWithoutLinesOrHandlesButKeepsItsRing) {
  Static f(3);
  f.Place(0, 100, 60);
  // Place switches the band on, so it has to be switched off again afterwards.
  f.Band(0).enabled = false;
  f.Band(0).selected = true;
  f.Paint();
  EXPECT_TRUE(f.drawer.fills.empty());
  ASSERT_TRUE(f.drawer.CircleAt(100, 60));
  // a = 255 x 51 >> 8 = 50; ((231 x 50) >> 8) x 256 >> 8 = 45.
  EXPECT_EQ(f.drawer.CircleAt(100, 60)->colour.a, 45);
  ASSERT_EQ(f.drawer.rings.size(), 1u);
  // The ring reaches 16 pixels to each side of the centre. With inclusive edges that is 84 to 116,
  // or 33 columns, which is the mask width checked below.
  const MRectT<int> ring = f.drawer.rings[0].rect;
  EXPECT_EQ(ring.left, 100 - 16);
  EXPECT_EQ(ring.bottom, 60 + 16);
  // The ring fades along with its mark: (46 x 60) >> 8 = 10, so a disabled point has a very faint
  // ring.
  EXPECT_EQ(f.drawer.rings[0].colour.a, ((45 + 1) * 60) >> 8);
  EXPECT_EQ(f.Graph().selectionRingMask.GetWidth(), 33);
}

TEST(BandGraphPaint, PointsBeyondTheColourTableTakeTheirColourModuloTen) {
  Static f(12);
  // Band 11 uses table entry 11 % 10 = 1, so the expected colour is that of band 1.
  f.Place(11, 100, 60);
  f.Paint();
  ASSERT_TRUE(f.drawer.CircleAt(100, 60));
  const MColor band = Processor::MEqualizerBandColors[1];
  const int largest = std::max({band.r, band.g, band.b});
  EXPECT_EQ(f.drawer.CircleAt(100, 60)->colour.g, band.g * 100 / largest);
}

TEST(BandGraphPaint, SignedDepthHandlesFollowTheDepthsSign) {
  Dynamic f(3);
  f.Place(0, 100, 120);
  f.Band(0).type = MDynamicEqProcessorFilters::FilterType::LowSlope;  // no width handle
  f.Band(0).dynamics.Enabled = true;
  // A depth of 0 has no sign, so a handle is shown on both sides and the user can pull either way.
  f.Band(0).dynamics.Depth = 0;
  f.Paint();
  // Both at the inner distance 18: ticks 7 wide and 3 high.
  EXPECT_TRUE(f.drawer.Filled(MRectT<int>(97, 120 - 18 - 1, 103, 120 - 18 + 1)));
  EXPECT_TRUE(f.drawer.Filled(MRectT<int>(97, 120 + 18 - 1, 103, 120 + 18 + 1)));
  EXPECT_EQ(f.drawer.fills.size(), 2u + 4u);  // two axis lines, two bars, two ticks

  // A negative depth leaves only the lower handle. At -24 dB it stands at the outer distance, row
  // 120 + 58 = 178. Its bar runs from the mark's edge at 128 to the tick's first row at 177.
  f.Band(0).dynamics.Depth = -24;
  f.Paint();
  EXPECT_TRUE(f.drawer.Filled(MRectT<int>(97, 120 + 58 - 1, 103, 120 + 58 + 1)));
  EXPECT_TRUE(f.drawer.Filled(MRectT<int>(99, 128, 101, 120 + 58 - 1)));
  EXPECT_EQ(f.drawer.fills.size(), 2u + 2u);
}

MStringT<60> CustomText(MPullPointGraph<Processor::BandList>&, Processor::BandPoint&) { return MStringT<60>("band"); }

TEST(BandGraphPaint, DragTextIsThePositionAndWidthOrTheCallbacksText) {
  Static f(3);
  f.Place(0, 100, 60);
  // Marks band 0 as held without sending a press, which is enough for Paint to write the drag
  // text.
  f.Graph().contacts[0].pointIndex = 0;
  f.Paint();
  const std::string text = Text(f.editor.m_CursorText);
  EXPECT_NE(text.find('\n'), std::string::npos);
  // Only the last line is compared with the width text; for the position above it, the test asks
  // no more than that a line break follows.
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), Text(f.Band(0).GetWidthText()));
  EXPECT_EQ(f.editor.m_CursorPosition.x, 100);

  // The callback's text replaces both the position and the width, and nothing is appended to it.
  f.Graph().pointTextCallback = CustomText;
  f.Paint();
  EXPECT_EQ(Text(f.editor.m_CursorText), "band");
}

TEST(BandGraphPaint, RubberBandIsTheSameFromEitherCorner) {
  Static f(3);
  f.Place(0, 100, 60);
  f.Graph().contacts[0].selecting = true;
  for (int flip = 0; flip < 2; ++flip) {
    MVector2DT<double> a(2, 10), b(3, -5);
    // The second pass swaps the two corners, as if the user had dragged the other way. Paint must
    // sort the edges, or left would end up greater than right.
    f.Graph().selectionStart = flip ? b : a;
    f.Graph().selectionEnd = flip ? a : b;
    f.Paint();
    ASSERT_EQ(f.drawer.outlines.size(), 1u);
    const MRectT<int> r = f.drawer.outlines[0].rect;
    EXPECT_LE(r.left, r.right);
    EXPECT_LE(r.top, r.bottom);
    // The outline and the fill share one rectangle, so the frame fits the tinted area exactly.
    EXPECT_TRUE(f.drawer.Filled(r));
  }
}

// ---- Editing --------------------------------------------------------------------------------

TEST(BandGraphEdit, PressesAreTakenOnTheClientEdgeAndNotOutside) {
  Static f(3);
  f.Place(0, 0, 60);
  // Column -1 is well within the mark's radius of 8 around x = 0, yet the press is refused: the
  // client rectangle is checked as well as the distance to the point.
  EXPECT_EQ(f.Send(E::kButtonPress, -1, 60), 0);
  EXPECT_EQ(f.Graph().contacts[0].pointIndex, -1);
  EXPECT_EQ(f.Send(E::kButtonPress, 0, 60), 1);
  EXPECT_EQ(f.Graph().contacts[0].pointIndex, 0);
  // Pressing a point also makes it the auto-listen band; a release sets this back to -1.
  EXPECT_EQ(f.eq.autoListenBand, 0);
  EXPECT_EQ(f.selected, std::vector<int>{0});
}

TEST(BandGraphEdit, FirstEnabledPointWinsOtherwiseTheLastDisabled) {
  Static f(4);
  for (int i = 0; i < 4; ++i) f.Place(i, 100, 60);
  // All four points share one pixel. Band 0 is passed over because it is off and band 1 is the
  // first enabled one. With all of them off, the last index, 3, is taken. The press is one pixel
  // off the centre and still hits.
  f.Band(0).enabled = false;
  EXPECT_EQ(f.Send(E::kButtonPress, 101, 61), 1);
  EXPECT_EQ(f.Graph().contacts[0].pointIndex, 1);
  for (int i = 0; i < 4; ++i) f.Band(i).enabled = false;
  EXPECT_EQ(f.Send(E::kButtonPress, 101, 61), 1);
  EXPECT_EQ(f.Graph().contacts[0].pointIndex, 3);
}

TEST(BandGraphEdit, ShiftClickTogglesAndThreeSelectedDragTogether) {
  Static f(4);
  f.Place(0, 100, 60), f.Place(1, 150, 100), f.Place(2, 200, 140), f.Place(3, 250, 20);
  f.Send(E::kButtonPress, 100, 60);
  // The plain press selected band 0. Each Shift press switches only its own band and leaves the
  // rest of the selection as it is.
  f.Send(E::kButtonPress, 150, 100, E::kShiftKey);
  f.Send(E::kButtonPress, 200, 140, E::kShiftKey);
  f.Send(E::kButtonPress, 250, 20, E::kShiftKey);
  f.Send(E::kButtonPress, 250, 20, E::kShiftKey);  // deselects again
  EXPECT_FALSE(f.Band(3).selected);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.Band(i).selected);

  // A plain press on a selected point keeps the selection; the drag moves all three.
  const double x0 = f.Band(0).x, x2 = f.Band(2).x, y1 = f.Band(1).y;
  EXPECT_EQ(f.Send(E::kButtonPress, 150, 100), 1);
  EXPECT_EQ(f.Send(E::kPointerMove, 170, 90), 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.Band(i).selected);
  // The pointer went 20 pixels right and 10 up, which is 20 / 100 = 0.2 decades and 10 / 5 = 2 dB.
  // Every selected band gets the same offset, whichever one was pressed.
  EXPECT_NEAR(f.Band(0).x - x0, 0.2, 1e-9);
  EXPECT_NEAR(f.Band(2).x - x2, 0.2, 1e-9);
  EXPECT_NEAR(f.Band(1).y - y1, 2, 1e-9);
  EXPECT_NEAR(f.Band(3).x, Processor::MINEQFREQUENCYLOG + 2.5, 1e-9);  // not selected
  // A point at the range's edge stops there while the others go on.
  f.Send(E::kPointerMove, 170, -400);
  // From the press at row 100 to row -400 is 500 pixels, or 100 dB. Band 0 started at 12 dB and
  // band 2 at -4 dB, so both pass the limit and each is held at 24 by itself.
  EXPECT_DOUBLE_EQ(f.Band(0).y, 24);
  EXPECT_DOUBLE_EQ(f.Band(2).y, 24);
}

TEST(BandGraphEdit, WheelNotchesStepTheWidth) {
  struct Case {
    // The delta is divided by 120 per notch, but a smaller one still counts as a full step: 60
    // gives 1, 240 gives 2 and -360 gives -3, which takes the ratio from 0.5 to 0.425.
    int delta;
    int steps;
  } cases[] = {{60, 1}, {240, 2}, {-360, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    // A new fixture for each case keeps the steps from adding up.
    Static f(3);
    f.Place(0, 100, 60);
    f.Band(0).qRatio = 0.5;
    EXPECT_EQ(f.Send(E::kWheel, 100, 60, 0, c.delta), 1);
    EXPECT_NEAR(f.Band(0).qRatio, 0.5 + c.steps / 40.0, 1e-12);  // 1 / (58 - 18) per notch
  }
  Static f(3);
  f.Place(0, 100, 60);
  // With the option key held, or with no point under the pointer, the graph does not take the
  // wheel and returns 0.
  EXPECT_EQ(f.Send(E::kWheel, 100, 60, E::kOptionKey, 120), 0);
  EXPECT_EQ(f.Send(E::kWheel, 200, 200, 0, 120), 0);
}

TEST(BandGraphEdit, WidthDragOf100PixelsAndCtrl) {
  for (bool ctrl : {false, true}) {
    SCOPED_TRACE(ctrl);
    Static f(3);
    f.Place(0, 100, 60);
    f.Band(0).qRatio = 0.2;
    // The right handle at nearest(0.2 x 40 + 18) = 26 pixels.
    EXPECT_EQ(f.Send(E::kButtonPress, 126, 60), 1);
    EXPECT_EQ(f.Graph().contacts[0].widthIndex, 0);
    EXPECT_EQ(f.Send(E::kPointerMove, 226, 60, ctrl ? E::kCommandKey : 0), 1);
    // A drag of 200 pixels would cover the whole ratio range, so 100 pixels add 0.5 and give 0.7.
    // The command key makes the drag ten times finer: 0.2 + 0.05 = 0.25.
    EXPECT_NEAR(f.Band(0).qRatio, ctrl ? 0.25 : 0.7, 1e-12);
    // The press took the handle and not the point, so the frequency must not follow the pointer.
    EXPECT_DOUBLE_EQ(f.Band(0).x, Processor::MINEQFREQUENCYLOG + 1);
  }
}

TEST(BandGraphEdit, DepthDragStopsAt24dB) {
  Dynamic f(3);
  f.Place(0, 100, 120);
  f.Band(0).dynamics.Enabled = true;
  f.Band(0).dynamics.Depth = 0;
  // The handle's tick is 18 pixels above the point, at row 102. A press at row 90 still takes it,
  // so the area that reacts is larger than what is painted.
  EXPECT_EQ(f.Send(E::kButtonPress, 100, 90), 1);
  EXPECT_EQ(f.Graph().contacts[0].heightIndex, 0);
  EXPECT_EQ(f.Send(E::kPointerMove, 100, 80), 1);
  // The depth changes by 0.24 dB per pixel, measured from the press: rows 90 to 80 give 2.4 dB. It
  // does not jump to the pointer's distance from the point.
  EXPECT_NEAR(f.Band(0).dynamics.Depth, 10 * 0.24, 1e-9);  // upward raises it
  // This move would give 2090 x 0.24 = 501.6 dB without the limit.
  f.Send(E::kPointerMove, 100, -2000);
  EXPECT_DOUBLE_EQ(f.Band(0).dynamics.Depth, 24);
}

TEST(BandGraphEdit, RightPressAndReleaseOnDifferentPointsOpenNoMenu) {
  Static f(3);
  f.Place(0, 100, 60), f.Place(1, 200, 60);
  EXPECT_EQ(f.Send(E::kRightButtonDown, 100, 60), 1);
  // The release is still taken and returns 1, although it lies on another point than the press and
  // so opens no menu.
  EXPECT_EQ(f.Send(E::kRightButtonUp, 200, 60), 1);
  // Queued events have to run before the check; otherwise the list would be empty even if a menu
  // had been requested.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_TRUE(f.menus.empty());
  EXPECT_EQ(f.Send(E::kRightButtonDown, 200, 60), 1);
  // One pixel away is still the same point, so a slightly unsteady click opens the menu.
  EXPECT_EQ(f.Send(E::kRightButtonUp, 201, 61), 1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(f.menus, std::vector<int>{1});
  // A right click on a width handle resets the width.
  f.Band(0).qRatio = 0.2;
  // A ratio of 0.2 puts the right handle at 100 + 26 = 126. The reset takes effect at once and
  // needs no queued event.
  f.Send(E::kRightButtonDown, 126, 60);
  f.Send(E::kRightButtonUp, 126, 60);
  EXPECT_DOUBLE_EQ(f.Band(0).qRatio, Processor::kDefaultQRatio);
}

TEST(BandGraphEdit, DoubleClickTogglesOrReusesTheNearestDisabledBand) {
  Static f(3);
  for (int i = 0; i < 3; ++i) f.Place(i, 50 + 100 * i, 60);
  // The click hits no point and no band is free to reuse, so nothing happens and the result is 0.
  EXPECT_EQ(f.Send(E::kLeftDoubleClick, 120, 200), 0);  // every band in use

  EXPECT_EQ(f.Send(E::kLeftDoubleClick, 250, 60), 1);  // toggles band 2 off
  EXPECT_FALSE(f.Band(2).enabled);
  f.Band(0).enabled = false;
  // An unusual width shows that a reused band starts from the default width and does not keep its
  // old one.
  f.Band(0).qRatio = 0.1;
  f.enabled.clear();
  // Bands 0 and 2 are off, at columns 50 and 250. Column 90 is 40 pixels from the first and 160
  // from the second. The band moves to the click: 90 / 100 = 0.9 decades and (120 - 200) / 5 = -16
  // dB.
  EXPECT_EQ(f.Send(E::kLeftDoubleClick, 90, 200), 1);  // nearest disabled: band 0
  EXPECT_TRUE(f.Band(0).enabled);
  EXPECT_DOUBLE_EQ(f.Band(0).qRatio, Processor::kDefaultQRatio);
  EXPECT_NEAR(f.Band(0).x, Processor::MINEQFREQUENCYLOG + 0.9, 1e-9);
  EXPECT_NEAR(f.Band(0).y, -16, 1e-9);
  EXPECT_EQ(f.enabled, std::vector<int>{0});
  // Held: moving on drags it.
  EXPECT_EQ(f.Send(E::kPointerMove, 100, 200), 1);
  EXPECT_NEAR(f.Band(0).x, Processor::MINEQFREQUENCYLOG + 1.0, 1e-9);
}

TEST(BandGraphEdit, WithoutImmediateChangesTheReleaseReportsThem) {
  Static f(3);
  f.Place(0, 100, 60);
  // With this bit cleared, moves no longer report changes while the drag goes on. The ~ operator
  // yields an int, hence the cast back to 16 bits.
  f.Graph().flags &= uint16_t(~0x0100);
  f.Send(E::kButtonPress, 100, 60);
  // Drops whatever the press itself reported, so that only the drag is counted.
  f.changed.clear();
  f.Send(E::kPointerMove, 110, 60);
  f.Send(E::kPointerMove, 120, 50);
  EXPECT_TRUE(f.changed.empty());
  EXPECT_EQ(f.Send(E::kButtonRelease, 120, 50), 1);
  EXPECT_EQ(f.changed, std::vector<int>{0});  // once, as changed and edited
  // The release also ends the listening that the press began.
  EXPECT_EQ(f.eq.autoListenBand, -1);

  // A loss of focus in the middle of a drag ends it.
  f.Send(E::kButtonPress, 120, 50);
  E lost;
  lost.m_Kind = E::kFocusLost;
  f.Graph().Event(f.editor, lost);
  const double x = f.Band(0).x;
  // No contact holds the band any more, so the move is not taken and the band stays where it was.
  EXPECT_EQ(f.Send(E::kPointerMove, 150, 50), 0);
  EXPECT_DOUBLE_EQ(f.Band(0).x, x);
}

TEST(BandGraphEdit, CursorsOfHeldPointsAndHandles) {
  Dynamic f(3);
  f.Place(0, 100, 120);
  f.Band(0).dynamics.Enabled = true;
  f.Band(0).dynamics.Depth = 0;
  auto cursor = [&](int x, int y) { return f.Graph().GetCursor(f.editor, MVector2DT<int>(x, y), nullptr); };
  EXPECT_EQ(cursor(100, 120), MStdCursor::Move);
  // At depth 0 there are handles on both axes: 40 pixels to the right lies the width handle, and
  // 30 pixels below lies a depth handle.
  EXPECT_EQ(cursor(140, 120), MStdCursor::ArrowLR);
  EXPECT_EQ(cursor(100, 150), MStdCursor::ArrowUD);
  // Over empty space the graph has no cursor of its own and returns -1.
  EXPECT_EQ(cursor(250, 20), -1);
  f.Send(E::kButtonPress, 100, 120);
  // This same position gave -1 before. While a point is held, the held state decides the cursor
  // and the pointer's position does not matter.
  EXPECT_EQ(cursor(250, 20), MStdCursor::Hollow);
}

TEST(BandGraphState, SaveAndLoadKeepTheBandsTheirBindings) {
  Static f(3);
  f.Place(1, 100, 60);
  f.Band(1).qRatio = 0.3;
  MXmlItem state(MStringT<60>("state"));
  ASSERT_TRUE(f.Graph().SaveState(state));
  // All three bands are saved, the disabled ones included.
  EXPECT_EQ(state.GetSubItemCount(), 3);

  Processor::BandPoint* before = &f.Band(1);
  // The values are changed after saving, so the checks below can pass only if LoadState puts the
  // saved ones back.
  f.Band(1).x = 4;
  f.Band(1).qRatio = 0.9;
  // Cleared first, so finding it true afterwards proves that LoadState asked for a new
  // initialisation.
  f.eq.needsInitialize = false;
  f.Graph().LoadState(state);
  EXPECT_EQ(&f.Band(1), before);  // the same bands: parameters and curves still point at them
  EXPECT_NEAR(f.Band(1).x, Processor::MINEQFREQUENCYLOG + 1, 1e-9);
  EXPECT_NEAR(f.Band(1).qRatio, 0.3, 1e-9);
  // The position used for processing has to follow the loaded one; otherwise the sound would keep
  // the old frequency while the graph showed the new one.
  EXPECT_NEAR(f.Band(1).processingX, f.Band(1).x, 1e-12);
  EXPECT_EQ(f.Band(1).shapeGraph.band, before);
  EXPECT_TRUE(f.eq.needsInitialize);
  EXPECT_FALSE(f.Band(0).enabled);
}

}  // namespace
