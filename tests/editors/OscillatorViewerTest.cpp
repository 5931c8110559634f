// The shape generator's preview: what it paints at each size, the play position and the
// custom-sample note, and the phase edits by drag, wheel and double click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "OscillatorKit.h"
#include "editors/MOscillatorViewer.h"
#include "gui/core/MStdCursor.h"
#include "kernel/MLocale.h"
#include "modulation/MOscillator.h"

using namespace oscillator_kit;

namespace {

// Paints straight into a recorder, without a window. The members are initialised before the
// constructor body runs, so the viewer gets a finished oscillator and m_ShowPosition has saved the
// global switch before a test changes it. m_Style stands before m_Drawer, which is built from it
// and follows later changes of the style.
class ViewerPaint : public ::testing::Test {
 protected:
  ViewerPaint() { m_Viewer = new MOscillatorViewer(m_Parent, Text("Viewer"), m_Oscillator); }
  // The switch is static and shared by the tests of this process, so the value saved at
  // construction is put back.
  ~ViewerPaint() override { MOscillator::ShowHighlightPosition = m_ShowPosition; }
  void Paint(Rect client) {
    m_Viewer->m_ClientRect = client;
    m_Drawer.ops.clear();
    m_Viewer->Paint(m_Drawer);
  }
  MControl m_Parent{nullptr, Text("Parent")};
  MOscillator m_Oscillator;
  MOscillatorViewer* m_Viewer;  // owned by the parent
  KitStyle m_Style;
  Recorder m_Drawer{m_Style};
  bool m_ShowPosition = MOscillator::ShowHighlightPosition;
};

}  // namespace

TEST_F(ViewerPaint, CentreLineAlwaysAndTheCurveOnlyWhereItFits) {
  // 159 shows whether one is added to the alpha before scaling: 5 * 160 / 16 is 50, while 5 * 159
  // / 16 would be 49.
  m_Style.shape = MColor(10, 20, 30, 159);
  struct Case {
    Rect client;
    // The curve keeps 5 pixels off both sides and the right edge counts as inside, so there are R
    // - L - 9 points: 99 gives columns 5 .. 94, that is 90, and 20 .. 30 leaves column 25 alone.
    int points;  // 0: no curve
  } cases[] = {
      {Rect(0, 0, 99, 59), 90}, {Rect(20, 10, 30, 70), 1},  // R - L = 10: the narrowest curve
      {Rect(0, 0, 9, 59), 0},                               // R - L below 10
      {Rect(0, 0, 99, 10), 0},                              // B - T below 11
      {Rect(0, 0, 99, 11), 90},
  };
  for (const Case& c : cases) {
    Paint(c.client);
    const auto lines = m_Drawer.Of('l');
    ASSERT_EQ(lines.size(), 1u) << c.client.right;
    const int centre = (c.client.top + c.client.bottom) / 2;
    EXPECT_EQ(lines[0].rect, Rect(c.client.left + 5, centre, c.client.right - 5, centre));
    EXPECT_TRUE(Same(lines[0].colour, MColor(10, 20, 30, 5 * 160 / 16)));
    EXPECT_EQ(lines[0].op, MColorOp::AlphaBlend);
    const auto curves = m_Drawer.Of('C');
    const auto areas = m_Drawer.Of('G');
    if (c.points == 0) {
      EXPECT_TRUE(curves.empty() && areas.empty()) << c.client.right;
      continue;
    }
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(curves[0].points.size(), size_t(c.points));
    EXPECT_EQ(curves[0].points[0].x, c.client.left + 5);
    EXPECT_EQ(curves[0].value, 3) << "three standard pixels wide";
    EXPECT_TRUE(Same(curves[0].colour, m_Style.shape));
    EXPECT_EQ(areas[0].value, centre) << "filled against the centre line";
    EXPECT_TRUE(Same(areas[0].colour, MColor(10, 20, 30, 160 * 100 / 256)));
  }
}

TEST_F(ViewerPaint, TheSineSpansTheHalfHeightAroundItsBaseLine) {
  Paint(Rect(0, 0, 99, 59));
  const auto curve = m_Drawer.Of('C').at(0).points;
  // half is 25 and base 29, so the curve runs from y 4 at the crest to y 54 in the trough. Half a
  // pixel of tolerance allows for an extreme that falls between two columns.
  const int half = (58 - 1 - 7) / 2, base = 58 - half - 4;
  double top = 1e9, bottom = -1e9;
  for (const auto& p : curve) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  EXPECT_NEAR(curve[0].y, base, 0.5) << "a sine starts at 0";
  EXPECT_NEAR(top, base - half, 0.5);
  EXPECT_NEAR(bottom, base + half, 0.5);
}

TEST_F(ViewerPaint, PlayPositionLine) {
  MOscillator::ShowHighlightPosition = true;
  struct Case {
    double position;
    // The fraction of the position is scaled by the 90 columns and rounded: 2.25 gives 0.25 * 90 =
    // 22.5, so 23 columns after the inset of 5. A position of 0 still draws, a negative one does
    // not.
    int x;  // -1: no line
  } cases[] = {{0.5, 5 + 45}, {2.25, 5 + 23}, {0.0, 5}, {-0.1, -1}};
  for (const Case& c : cases) {
    m_Oscillator.m_Position = c.position;
    Paint(Rect(0, 0, 99, 59));
    const auto fills = m_Drawer.Of('F');
    if (c.x < 0) {
      EXPECT_TRUE(fills.empty());
      continue;
    }
    ASSERT_EQ(fills.size(), 1u) << c.position;
    EXPECT_EQ(fills[0].rect, Rect(c.x, 1, c.x, 58)) << c.position;
  }
  MOscillator::ShowHighlightPosition = false;
  m_Oscillator.m_Position = 0.5;
  Paint(Rect(0, 0, 99, 59));
  EXPECT_TRUE(m_Drawer.Of('F').empty()) << "the global switch hides it";
}

TEST_F(ViewerPaint, CustomSampleNoteInRedAtTheTop) {
  m_Oscillator.m_EditedNormal.m_SampleDepth = 0.5;
  Paint(Rect(0, 0, 99, 59));
  const auto texts = m_Drawer.Of('T');
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Custom sample depth: " + Utf8(Locale.PercentsToString(0.5)));
  EXPECT_TRUE(Same(texts[0].colour, MColor(255, 0, 0, 255)));
  EXPECT_EQ(texts[0].rect, Rect(1, 1, 98, 58));
  // The mask looks at bits 0, 2 and 3 and wants bit 0 alone; bit 1 is left open.
  EXPECT_EQ(texts[0].value & 0x0d, 0x01) << "lines centred, the block at the top";
  m_Oscillator.m_EditedNormal.m_SampleDepth = 0;
  Paint(Rect(0, 0, 99, 59));
  EXPECT_TRUE(m_Drawer.Of('T').empty());
}

TEST_F(ViewerPaint, RepaintingAtOneWidthKeepsThePointStorage) {
  Paint(Rect(0, 0, 99, 59));  // 90 points: a block of 128
  const auto& points = m_Viewer->GetCurve().m_Points;
  EXPECT_EQ(points.GetCapacity(), 128);
  // The address of the first point identifies the block: storage released and taken anew could sit
  // elsewhere. After the narrower paint below it is no longer compared, as the points are then
  // inline.
  const auto* block = &points[0];
  Paint(Rect(0, 0, 99, 59));
  EXPECT_EQ(&points[0], block);
  Paint(Rect(0, 0, 30, 59));  // 21 points fit inline
  EXPECT_TRUE(points.IsInline());
  EXPECT_EQ(points.GetCount(), 21);
}

// ---- Phase editing ----------------------------------------------------------------------------

namespace {

class ViewerInput : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    m_Viewer = new MOscillatorViewer(m_Window, Text("Viewer"), m_Oscillator);
    // Left 0 to right 399 is a width of 400, so 100 pixels are exactly a quarter.
    m_Viewer->m_ClientRect = Rect(0, 0, 399, 99);
    // The viewer edits the phase through this pointer; a null one turns the editing off, as the
    // last test checks.
    m_Viewer->m_Phase = &m_Phase;
    m_Viewer->m_OnChange.Add(&m_Changes, &Counter::On);
  }
  int Send(int32_t kind, Point at, uint8_t keys = 0, int wheel = 0) {
    E event = Mouse(kind, *m_Viewer, at, keys);
    event.m_WheelDelta = wheel;
    return m_Viewer->Event(event);
  }
  MOscillator m_Oscillator;
  MOscillatorViewer* m_Viewer = nullptr;  // owned by the window
  double m_Phase = 0;
  Counter m_Changes;
};

}  // namespace

TEST_F(ViewerInput, DragMovesThePhaseByClientWidthsAndHoldsThePointer) {
  // Moves the system pointer along with the event, because pinning and warping act on the pointer
  // itself and not on the event's coordinates.
  auto drag = [&](int32_t kind, Point at) {
    PointerAt(at);
    return Send(kind, at);
  };
  const size_t warps = Warps();
  EXPECT_EQ(drag(E::kButtonPress, Point(100, 50)), 1);
  EXPECT_TRUE(m_Viewer->IsDragging());
  EXPECT_EQ(m_Viewer->GetCursor(Point(100, 50), nullptr), MStdCursor::Hollow);
  EXPECT_EQ(drag(E::kPointerMove, Point(200, 50)), 1);
  EXPECT_DOUBLE_EQ(m_Phase, 0.25) << "a quarter of the width";
  EXPECT_EQ(m_Changes.count, 1);
  // The window system pins the pointer where the first move finds it and puts it back
  // there from the next one on.
  EXPECT_EQ(drag(E::kPointerMove, Point(300, 50)), 1);
  EXPECT_DOUBLE_EQ(m_Phase, 0.5);
  EXPECT_EQ(Warps(), warps + 1);
  // The moves repeat one point, yet 300 is 100 pixels from the pin at 200 every time: 0.75, then
  // 1.0, then a third quarter that is cut off. That last move still warps, which makes 1 + 3.
  for (int i = 0; i < 3; ++i) drag(E::kPointerMove, Point(300, 50));
  EXPECT_DOUBLE_EQ(m_Phase, 1.0) << "held at 1";
  EXPECT_EQ(Warps(), warps + 4) << "every move went back to the pin";
  EXPECT_EQ(drag(E::kButtonRelease, Point(300, 50)), 1);
  EXPECT_FALSE(m_Viewer->IsDragging());
  EXPECT_EQ(drag(E::kPointerMove, Point(0, 50)), 0) << "no drag without the button";
  EXPECT_DOUBLE_EQ(m_Phase, 1.0);
  EXPECT_EQ(m_Viewer->GetCursor(Point(0, 50), nullptr), MStdCursor::ArrowLR);
}

TEST_F(ViewerInput, DoubleClickResetsAndTheWheelStepsByHundredths) {
  m_Phase = 0.37;
  EXPECT_EQ(Send(E::kLeftDoubleClick, Point(10, 10)), 1);
  EXPECT_EQ(m_Phase, 0.0);
  EXPECT_EQ(m_Changes.count, 1);
  struct Case {
    int delta;
    // A notch of 120 changes the phase by 0.01. Parts of a notch are not scaled: 60 and 119 both
    // give a whole hundredth, and 0 changes nothing but still counts as consumed.
    double change;
  } cases[] = {{-120, -0.01}, {-360, -0.03}, {60, 0.01}, {240, 0.02}, {119, 0.01}, {0, 0}};
  for (const Case& c : cases) {
    m_Phase = 0.5;
    EXPECT_EQ(Send(E::kWheel, Point(10, 10), 0, c.delta), 1);
    EXPECT_NEAR(m_Phase, 0.5 + c.change, 1e-12) << c.delta;
  }
  // -0.995 - 0.02 would be -1.015; the phase ends on the bound itself, so the comparison can be
  // exact.
  m_Phase = -0.995;
  Send(E::kWheel, Point(10, 10), 0, -240);
  EXPECT_EQ(m_Phase, -1.0);
  for (uint8_t key : {E::kShiftKey, E::kCommandKey, E::kOptionKey}) {
    m_Phase = 0.5;
    Send(E::kWheel, Point(10, 10), key, 120);
    EXPECT_EQ(m_Phase, 0.5) << "passed on with modifier " << int(key);
  }
}

TEST_F(ViewerInput, WithoutAPhaseEverythingPassesOn) {
  m_Viewer->m_Phase = nullptr;
  // The qualified call skips the viewer's override and gives the base class's cursor to compare
  // with.
  const int plain = m_Viewer->MControl::GetCursor(Point(10, 10), nullptr);
  Send(E::kButtonPress, Point(10, 10));
  EXPECT_FALSE(m_Viewer->IsDragging());
  Send(E::kPointerMove, Point(200, 10));
  Send(E::kLeftDoubleClick, Point(10, 10));
  Send(E::kWheel, Point(10, 10), 0, 120);
  EXPECT_EQ(m_Changes.count, 0);
  EXPECT_EQ(m_Viewer->GetCursor(Point(10, 10), nullptr), plain);
  EXPECT_NE(plain, MStdCursor::ArrowLR);
}
