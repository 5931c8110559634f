// The XY pad: the point's position, the corner weights, dragging and the keys, the
// right-click reset, painting and help, on the headless window back end with a
// base-derived style.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/values/MXYPad.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MXmlItem.h"
#include "params/MValue.h"
#include "platform/runloop/RunLoop.h"
#include "styles/TestBaseStyle.h"

namespace {

using Text = MStringT<60>;
using Rect = MRectT<int>;
using Point = MVector2DT<int>;
using E = MSystemEventParams;

// The string is built from the buffer's own byte count, so it does not depend on a terminating
// zero. The buffer is a named local because the bytes have to live until the string has copied
// them.
std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A font that takes part in painting and measuring without glyphs: 6 pixels a character,
// 10 a line.
struct GlyphlessFont : MFont {
  bool HasProcessor() const override { return true; }
  // Every character has the same width and every line the same height, so a text's size depends
  // only on its character and line counts. The tests still ask the font for text heights instead
  // of writing the numbers down.
  int GetCharacterWidth(MChar) const override { return 6; }
  int GetLineHeight() const override { return 10; }
  const MFontCharacter* GetGlyph(MChar) override { return nullptr; }
};

// Records what the pad paints.
struct PadDrawer : MDrawer {
  // One record per drawing call. The fields that a kind does not use stay at zero or empty, and
  // only texts fill in text and flags.
  struct Shape {
    std::string kind;  // "fill", "line", "circle", "disc", "text"
    Rect rect;         // fills and texts; lines from (left, top) to (right, bottom); circles' centre in (left, top)
    int radius = 0;
    MColor colour;
    std::string text;
    MSet<char> flags;
  };
  MFont* GetFont(MStdFont::Enum) override { return &font; }
  // Every standard colour is the same opaque one, so a test that expects another colour or alpha
  // in a shape knows that the pad chose it.
  MColor GetColor(MStdColor::Enum) override { return MColor(10, 20, 30, 255); }
  // Far larger than the fields in these tests, which are about 100 pixels wide, so code that
  // compares a shape with the clip area has no cause to skip it.
  Rect GetClipRect() const override { return Rect(-1000, -1000, 1000, 1000); }
  void FillRectangle(Rect rect, MColor colour, MColorOp::Enum) override { shapes.push_back({"fill", rect, 0, colour, {}, {}}); }
  void Line(const Point& from, const Point& to, const MLineParams& params) override {
    // The rectangle only carries two points and must not be normalised: a line from corner (101,
    // 101) to the point (25, 50) has left 101 and right 25. The tests read the direction from it,
    // with the corner first and the pad's point second.
    shapes.push_back({"line", Rect(from.x, from.y, to.x, to.y), 0, params.m_Color, {}, {}});
  }
  void Circle(Point centre, int radius, MColor colour, MColorOp::Enum) override {
    // The centre is stored twice, as both corners of the rectangle, so left and top alone give it
    // back.
    shapes.push_back({"circle", Rect(centre.x, centre.y, centre.x, centre.y), radius, colour, {}, {}});
  }
  void FillCircle(Point centre, int radius, MColor colour, MColorOp::Enum) override {
    shapes.push_back({"disc", Rect(centre.x, centre.y, centre.x, centre.y), radius, colour, {}, {}});
  }
  // The flags are kept because they carry the alignment, which the rectangle alone does not show.
  // The tests look for 2 as bottom alignment.
  void AlignedTextOutCore(MFont&, Rect rect, const Text& text, MSet<char> flags, MColor colour,
                          MColorOp::Enum) override {
    shapes.push_back({"text", rect, 0, colour, Utf8(text), flags});
  }
  // Returns copies in painting order. Tests rely on that order when they index the result, and the
  // copies stay valid after shapes is cleared for another paint.
  std::vector<Shape> Of(const std::string& kind) const {
    std::vector<Shape> found;
    for (const Shape& shape : shapes)
      if (shape.kind == kind) found.push_back(shape);
    return found;
  }
  // GetFont hands out this member's address, so the drawer has to live as long as anything that
  // still uses the font.
  GlyphlessFont font;
  std::vector<Shape> shapes;
};

struct ChangeCounter : MEventTarget {
  // Counts notifications, not changed values: one drag step gives two, while a right-click that
  // resets both values gives one. Attach it after preparing the values, so that the preparation
  // cannot be counted.
  explicit ChangeCounter(MControl& control) { control.m_OnChange.Add(this, &ChangeCounter::OnChange); }
  void OnChange(MOnNotifyParams&) { ++changes; }
  int changes = 0;
};

// On the range 0 to 1 a value and its ratio are the same number, so a test can hand in 0.25 and
// expect a ratio of 0.25. The caller gets a new object and passes it on to a pad.
MValueDouble* NewRatio(double ratio) { return new MValueDouble(MTypeStorage<double, double>(ratio), 0.0, 1.0); }

class XYPad : public ::testing::Test {
 protected:
  // The reference is taken before Instance is used, and the manual loop is already the main loop
  // when Initialize runs. TearDown undoes the steps in the opposite order.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindows::Instance->Initialize(&m_System);
    m_Window.m_Style = &m_Style;
    // This switch is static and outlives a test. It is set here and again in TearDown so that a
    // test that turns it on cannot change the right-click behaviour seen by the next one.
    MWindows::RightClickDefault = false;
  }
  // The fixture's members still exist here, so the window and the pads under it are destroyed only
  // after Finish and ReleaseReference have run. The previous loop comes back only after Finish,
  // which still sees the manual one.
  void TearDown() override {
    MWindows::RightClickDefault = false;
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  // A pad on a field of size x size pixels from (0, 0), owning both values. Pads that
  // received events stay until the window goes: the tree keeps its hovered and captured
  // children.
  MXYPad* NewPad(double x, double y, int corners, int size = 101) {
    auto* pad = new MXYPad(m_Window, Text("Pad"), Text("X"), NewRatio(x), Text("Y"), NewRatio(y), 1, 1, corners);
    // The rectangle includes its right and bottom edges, hence size - 1: a size of 101 gives 0 to
    // 100, which is 101 pixels.
    pad->m_ClientRect = Rect(0, 0, size - 1, size - 1);
    return pad;
  }
  // Fills in one event and passes it straight to the pad. The result is 1 when the pad takes the
  // event and 0 when it leaves it to others. The position goes in as given, without adding the
  // pad's total position as the text entry tests do.
  static int Send(MXYPad& pad, int kind, Point at, uint8_t keys = 0, int keyCode = 0, int wheel = 0) {
    E event;
    event.m_Kind = kind;
    event.m_X = at.x;
    event.m_Y = at.y;
    event.m_KeyState = keys;
    event.m_KeyCode = keyCode;
    event.m_WheelDelta = wheel;
    return pad.PerformEvent(event, 0);
  }
  static double X(MXYPad& pad) { return pad.GetValue()->GetRatio(); }
  // The pad holds its vertical value in the max value slot. The ratio is the value's own, so it
  // grows upwards even though pixel rows grow downwards.
  static double Y(MXYPad& pad) { return pad.GetMaxValue()->GetRatio(); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  TestBaseStyle m_Style;
  // Declared last and therefore destroyed first, while the style it points to and the window
  // system still exist.
  MControl m_Window{nullptr, Text("Window")};
};

// ---- Point --------------------------------------------------------------------------------------

TEST_F(XYPad, ACircularPadKeepsItsPointOnTheInscribedCircleWithTheVerticalValueUpwards) {
  // Ratios (1, 1) are the corner of the square and lie outside the circle. Pulled back along the
  // diagonal on 101 pixels, the point is near 50.5 + 50.5 * 0.707 = 86.2 across and 50.5 - 35.7 =
  // 14.8 down, in whole pixels (86, 14).
  MXYPad* pad = NewPad(1.0, 1.0, 3);
  ASSERT_TRUE(pad->HasPadFlag(MXYPad::kCircular));
  ASSERT_TRUE(pad->HasPadFlag(MXYPad::kVerticalUpwards));
  EXPECT_EQ(pad->GetPointPos(), MVector2DT<double>(86, 14));
  PadDrawer drawer;
  EXPECT_EQ(pad->PaintXYPad(drawer, MColor(0, 0, 0, 255), 1, 1), Point(86, 14));

  // Without the circle nothing pulls the point back, and without the upward direction a vertical
  // ratio of 1 is at the bottom. Both coordinates are then 1 * 101, one past the last pixel at
  // 100.
  pad->SetPadFlag(MXYPad::kCircular, false);
  pad->SetPadFlag(MXYPad::kVerticalUpwards, false);
  EXPECT_EQ(pad->GetPointPos(), MVector2DT<double>(101, 101)) << "a square field: the point runs to its far corner";
}

TEST_F(XYPad, APadMissingAValueIsInert) {
  for (bool missingVertical : {false, true}) {
    SCOPED_TRACE(missingVertical ? "no vertical value" : "no horizontal value");
    // The pad is given this value, and the pointer is kept only to check at the end that no event
    // has moved it.
    MValueDouble* kept = NewRatio(0.5);
    auto* pad = new MXYPad(m_Window, Text("Half"), Text("X"), missingVertical ? kept : nullptr, Text("Y"),
                           missingVertical ? nullptr : kept, 1, 1, 4);
    pad->m_ClientRect = Rect(0, 0, 99, 99);
    // (-1, -1) stands for having no point. PaintXYPad reports the same state differently, as (0,
    // 0), which is also a possible position, so its result alone does not show that nothing was
    // painted.
    EXPECT_EQ(pad->GetPointPos(), MVector2DT<double>(-1, -1));
    PadDrawer drawer;
    EXPECT_EQ(pad->PaintXYPad(drawer, MColor(0, 0, 0, 255), 1, 1), Point(0, 0));
    pad->Paint(drawer);
    EXPECT_TRUE(drawer.shapes.empty());
    EXPECT_EQ(Send(*pad, E::kButtonPress, {10, 90}), 0) << "the base control does not take a press";
    EXPECT_EQ(Send(*pad, E::kKeyDown, {10, 10}, 0, 1), 0) << "nor Home";
    EXPECT_EQ(Send(*pad, E::kRightButtonDown, {10, 10}), 0);
    EXPECT_FALSE(pad->HasPadFlag(MXYPad::kDragging));
    EXPECT_DOUBLE_EQ(kept->GetRatio(), 0.5);
  }
}

// ---- Corner weights -----------------------------------------------------------------------------

// The weights as a plain loop computes them: 1 / distance^power, normalised.
std::vector<double> ReferenceWeights(int n, MVector2DT<double> point, double power) {
  std::vector<MVector2DT<double>> corners(n);
  // Corner positions are in units of the field, from 0 to 1 on each axis, and so are the points
  // whose weights are asked for.
  MXYPadCorners::GetCornerPositions(n, corners.data());
  std::vector<double> weights(n);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    // The floor of 1e-10 keeps the division finite when the point is exactly on a corner. That
    // corner then weighs 1e10 before normalising, against values near 1 for the others. The floor
    // applies after raising to the power.
    const double d = std::max(std::pow(std::hypot(point.x - corners[i].x, point.y - corners[i].y), power), 1e-10);
    weights[i] = 1 / d;
    sum += weights[i];
  }
  for (double& w : weights) w /= sum;
  return weights;
}

TEST(XYPadCorners, EveryPowerGivesTheInverseDistanceWeights) {
  // The list mixes whole and fractional powers, so a shortcut for a particular power has to agree
  // with the general formula.
  for (const double power : {1.0, 2.0, 3.0, 4.0, 0.5, 2.5, 0.7}) {
    // Four corners are left out because they blend bilinearly and ignore the power. Sixteen is the
    // largest count here and sets the size of the weights array below.
    for (const int n : {3, 5, 8, 16}) {
      for (const MVector2DT<double> point : {MVector2DT<double>(0.3, 0.6), MVector2DT<double>(0.9, 0.1),
                                             MVector2DT<double>(0.5, 0.5)}) {
        SCOPED_TRACE(testing::Message() << "power " << power << ", " << n << " corners at " << point.x << ", " << point.y);
        double weights[16];
        // The fourth argument receives the corner positions and may be null when only the weights
        // are wanted.
        MXYPadCorners::GetCornerWeights(n, point, weights, nullptr, power);
        const std::vector<double> reference = ReferenceWeights(n, point, power);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(weights[i], reference[i], 1e-12) << "corner " << i;
      }
    }
  }
}

TEST(XYPadCorners, FourCornersBlendBilinearlyWhateverThePowerAndATriangleStartsAtTheTop) {
  for (const double power : {0.5, 1.0, 3.0, 7.0}) {
    double w[4];
    MXYPadCorners::GetCornerWeights(4, {0.25, 0.75}, w, nullptr, power);
    // The order is top left, top right, bottom left, bottom right. At x = 0.25, y = 0.75 the
    // products are 0.75 * 0.25 = 0.1875, 0.25 * 0.25 = 0.0625, 0.75 * 0.75 = 0.5625 and 0.25 *
    // 0.75 = 0.1875.
    EXPECT_DOUBLE_EQ(w[0], 0.1875);
    EXPECT_DOUBLE_EQ(w[1], 0.0625);
    EXPECT_DOUBLE_EQ(w[2], 0.5625);
    EXPECT_DOUBLE_EQ(w[3], 0.1875);
  }
  MVector2DT<double> corners[3];
  MXYPadCorners::GetCornerPositions(3, corners);
  // The corners lie on a circle of radius 0.5 around (0.5, 0.5), with y growing downwards. After
  // the top one comes the lower left, at x = 0.5 - 0.5 * sin 60° = 0.067, and then the lower
  // right.
  const double expected[3][2] = {{0.5, 0.0}, {0.0669872981, 0.75}, {0.9330127019, 0.75}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(corners[i].x, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(corners[i].y, expected[i][1], 1e-9) << i;
  }
  // On a corner of a circular pad that corner takes (almost) all, and the weights still
  // add up to 1.
  double w[3];
  // The other two corners are 0.866 away, so at power 2 each weighs 1 / 0.75 = 1.33. Against 1e10
  // for the corner itself they take about 2.7e-10 together, which is why w[2] is compared with a
  // tolerance of 1e-9.
  MXYPadCorners::GetCornerWeights(3, corners[2], w, nullptr, 2.0);
  EXPECT_NEAR(w[2], 1.0, 1e-9);
  EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-15);
}

TEST_F(XYPad, ANegativeCornerCountMeansNoCornersAndNothingPainted) {
  MXYPad* pad = NewPad(0.5, 0.5, 4);
  // A negative count is stored as 0, not kept or rejected. With no corners Paint leaves out
  // everything, the axis names included, and a later valid count works as usual.
  pad->SetCornerCount(-3);
  EXPECT_EQ(pad->GetCornerCount(), 0);
  PadDrawer drawer;
  pad->Paint(drawer);
  EXPECT_TRUE(drawer.shapes.empty());
  pad->SetCornerCount(5);
  EXPECT_EQ(pad->GetCornerCount(), 5);
  // SetHSV has to leave the alpha of 255 alone, because the comparison takes the whole colour
  // word. For corner 2 of 5 the hue is 0.4.
  MColor expected(0, 0, 0, 255);
  expected.SetHSV(2.0f / 5.0f, 0.5f, 0.5f);
  EXPECT_EQ(pad->GetCornerColor(2).GetWord(), expected.GetWord()) << "hue i / n, half saturation and value, opaque";
}

// ---- Mouse and keys -----------------------------------------------------------------------------

TEST_F(XYPad, DraggingMovesByOneFieldOfAtLeast200PixelsPerRange) {
  // A press at from followed by one move to to. dx and dy are the expected changes of the two
  // ratios, with dy positive for upwards.
  struct Case {
    const char* what;
    uint8_t keys;
    Point from, to;
    double dx, dy;
  };
  const uint8_t command = E::kCommandKey, alt = E::kOptionKey;
  // The field is 100 pixels wide but a full range takes 200, so 100 pixels give 0.5, and with
  // Command a fifth of that. Alt picks one value by the half in which the press falls: from (80,
  // 90) the drag stays horizontal although (40, 50) is already in the other half. The start ratios
  // leave room, so no result is cut off at 0 or 1.
  const Case cases[] = {
      {"100 px right", 0, {50, 90}, {150, 90}, 0.5, 0.0},
      {"with Command", command, {50, 90}, {150, 90}, 0.1, 0.0},
      {"up raises the vertical value", 0, {50, 90}, {50, 50}, 0.0, 0.2},
      {"Alt below the diagonal keeps the vertical value", alt, {80, 90}, {40, 50}, -0.2, 0.0},
      {"Alt above the diagonal keeps the horizontal value", alt, {10, 10}, {40, 50}, 0.0, -0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MXYPad* pad = NewPad(0.25, 0.5, 4, 100);
    ChangeCounter counter(*pad);
    EXPECT_EQ(Send(*pad, E::kButtonPress, c.from, c.keys), 1);
    EXPECT_TRUE(pad->HasPadFlag(MXYPad::kDragging));
    // The move has to carry the left button in its key state, as a real drag does.
    Send(*pad, E::kPointerMove, c.to, c.keys | E::kLeftButton);
    EXPECT_NEAR(X(*pad), 0.25 + c.dx, 1e-12);
    EXPECT_NEAR(Y(*pad), 0.5 + c.dy, 1e-12);
    // The press and the single move together give two notifications, even in the cases where only
    // one of the values changes.
    EXPECT_EQ(counter.changes, 2) << "one notification per value";
    Send(*pad, E::kButtonRelease, c.to, c.keys);
    EXPECT_FALSE(pad->HasPadFlag(MXYPad::kDragging));
    Send(*pad, E::kPointerMove, c.from);
    EXPECT_NEAR(X(*pad), 0.25 + c.dx, 1e-12) << "no drag after the release";
  }
}

TEST_F(XYPad, ACircularPadDraggedOutwardsStaysOnTheCircle) {
  MXYPad* pad = NewPad(0.5, 0.5, 3, 100);
  Send(*pad, E::kButtonPress, {50, 50});
  for (int step = 1; step <= 6; ++step) {
    // Each step asks for 0.3 to the right and 0.15 upwards. The first stays inside the circle, at
    // cx = 0.6 and cy = 0.3, and the second would already leave it, so the remaining steps push
    // against the edge.
    Send(*pad, E::kPointerMove, {50 + 60 * step, 50 - 30 * step}, E::kLeftButton);
    // Maps each ratio from 0 to 1 onto -1 to 1, so that the inscribed circle becomes the unit
    // circle and the sum of squares tells inside from outside.
    const double cx = 2 * X(*pad) - 1, cy = 2 * Y(*pad) - 1;
    EXPECT_LE(cx * cx + cy * cy, 1 + 1e-9) << step;
  }
  const double cx = 2 * X(*pad) - 1, cy = 2 * Y(*pad) - 1;
  EXPECT_NEAR(cx * cx + cy * cy, 1.0, 1e-9) << "pushed to the edge";
  EXPECT_GT(cx, 0);
  EXPECT_GT(cy, 0) << "upwards raises the vertical value";
}

TEST_F(XYPad, EscapeDuringADragRestoresBothStartRatiosAndTheDragGoesOn) {
  // Key 8 cancels the movement of a drag in the same way as Escape, 27.
  for (const int key : {27, 8}) {
    SCOPED_TRACE(key);
    MXYPad* pad = NewPad(0.25, 0.5, 4, 100);
    Send(*pad, E::kButtonPress, {50, 90});
    // 40 pixels right and 20 up on a 200 pixel range move the ratios to 0.45 and 0.6, so the
    // restore has something to undo in both.
    Send(*pad, E::kPointerMove, {90, 70}, E::kLeftButton);
    ASSERT_NE(X(*pad), 0.25);
    EXPECT_EQ(Send(*pad, E::kKeyDown, {90, 70}, E::kLeftButton, key), 1);
    EXPECT_DOUBLE_EQ(X(*pad), 0.25);
    EXPECT_DOUBLE_EQ(Y(*pad), 0.5);
    // While the drag lasts the pad takes the key's release as well as its press, so neither half
    // of the keystroke reaches another control.
    EXPECT_EQ(Send(*pad, E::kKeyUp, {90, 70}, E::kLeftButton, key), 1);
    // The 20 pixels from x = 90 add 0.1 to the restored 0.25. Measured from the press at x = 50 it
    // would be 60 pixels and 0.55, so the restore must leave the last pointer position alone.
    Send(*pad, E::kPointerMove, {110, 70}, E::kLeftButton);
    EXPECT_NEAR(X(*pad), 0.35, 1e-12) << "the drag goes on from the last position";
    Send(*pad, E::kButtonRelease, {110, 70});
    if (key == 8) {
      EXPECT_EQ(Send(*pad, E::kKeyUp, {90, 70}, 0, key), 0) << "without a drag the key is not the pad's";
    }
    EXPECT_EQ(Send(*pad, E::kKeyDown, {90, 70}, 0, 8), 0);
  }
}

TEST_F(XYPad, TheRightButtonResetsUnlessTheSwitchAndCommandAgree) {
  struct Case {
    bool rightClickDefault;
    uint8_t keys;
    Point at;
    bool xReset, yReset;
  };
  const uint8_t command = E::kCommandKey, alt = E::kOptionKey;
  // A reset needs exactly one of the two: the switch on or Command held. Adding Alt limits it to
  // the value of the half under the pointer, horizontal at (90, 90) and vertical at (10, 10).
  const Case cases[] = {
      {false, 0, {50, 90}, false, false},
      {false, command, {50, 90}, true, true},
      {false, uint8_t(command | alt), {90, 90}, true, false},
      {false, uint8_t(command | alt), {10, 10}, false, true},
      {true, 0, {50, 90}, true, true},
      {true, command, {50, 90}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "switch " << c.rightClickDefault << " keys " << int(c.keys) << " at "
                                    << c.at.x << ", " << c.at.y);
    MWindows::RightClickDefault = c.rightClickDefault;
    // Both values are created at 0 and then moved to 0.75, so a reset shows as a return to 0 and
    // an untouched value as 0.75.
    auto* pad = new MXYPad(m_Window, Text("Pad"), Text("X"), new MValueDouble(MTypeStorage<double, double>(0.0), 0.0, 1.0),
                           Text("Y"), new MValueDouble(MTypeStorage<double, double>(0.0), 0.0, 1.0), 1, 1, 4);
    pad->m_ClientRect = Rect(0, 0, 99, 99);
    pad->GetValue()->SetRatio(0.75);
    pad->GetMaxValue()->SetRatio(0.75);
    ChangeCounter counter(*pad);
    // The pad takes both the press and the release of the right button, whether or not they reset
    // anything.
    EXPECT_EQ(Send(*pad, E::kRightButtonDown, c.at, c.keys), 1);
    EXPECT_EQ(Send(*pad, E::kRightButtonUp, c.at, c.keys), 1);
    EXPECT_DOUBLE_EQ(X(*pad), c.xReset ? 0.0 : 0.75);
    EXPECT_DOUBLE_EQ(Y(*pad), c.yReset ? 0.0 : 0.75);
    // Resetting both values counts as one change, unlike a drag step, which notifies once for each
    // value.
    EXPECT_EQ(counter.changes, (c.xReset || c.yReset) ? 1 : 0);
  }
}

TEST_F(XYPad, KeysAndTheWheelWorkOnTheMeantValue) {
  struct Case {
    const char* what;
    int kind, keyCode, wheel;
    uint8_t keys;
    Point at;
    int xSteps, ySteps;      // value steps the pad asks for (Increase)
    double xRatio, yRatio;   // or ratios it sets; -1: stepped
  };
  // Home, End and the wheel act on the value of the half under the pointer, while the arrows
  // choose by their own direction: the left arrow moves the horizontal value even at (10, 10). A
  // plain arrow makes 10 steps and one with Command makes 1. A wheel notch of 120 makes 4, and a
  // movement of -30 still counts as a whole notch.
  const Case cases[] = {
      {"Home above the diagonal: vertical 0", E::kKeyDown, 1, 0, 0, {10, 10}, 0, 0, 0.5, 0.0},
      {"End below it: horizontal 1", E::kKeyDown, 4, 0, 0, {90, 90}, 0, 0, 1.0, 0.5},
      {"left arrow", E::kKeyDown, 28, 0, 0, {10, 10}, -10, 0, -1, -1},
      {"right arrow with Command", E::kKeyDown, 29, 0, E::kCommandKey, {10, 10}, 1, 0, -1, -1},
      {"up arrow with Command", E::kKeyDown, 30, 0, E::kCommandKey, {90, 90}, 0, 1, -1, -1},
      {"down arrow", E::kKeyDown, 31, 0, 0, {90, 90}, 0, -10, -1, -1},
      {"a wheel notch below the diagonal", E::kWheel, 0, 120, 0, {90, 90}, 4, 0, -1, -1},
      {"a small wheel step above it", E::kWheel, 0, -30, 0, {10, 10}, 0, -4, -1, -1},
      {"two notches", E::kWheel, 0, 240, 0, {10, 10}, 0, 8, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* pad = new MXYPad(m_Window, Text("Pad"), Text("X"), new MValueInt(MTypeStorage<int, int>(50), 0, 100),
                           Text("Y"), new MValueInt(MTypeStorage<int, int>(50), 0, 100), 1, 1, 4);
    pad->m_ClientRect = Rect(0, 0, 99, 99);
    EXPECT_EQ(Send(*pad, c.kind, c.at, c.keys, c.keyCode, c.wheel), 1);
    // Separate values with the same start and range go through the expected change themselves, so
    // the test does not depend on how large one step of an integer value is.
    MValueInt x(MTypeStorage<int, int>(50), 0, 100), y(MTypeStorage<int, int>(50), 0, 100);
    // Ratios of 0 or more are set directly. -1 cannot be a ratio and marks the rows that are
    // checked by steps.
    if (c.xRatio >= 0) {
      x.SetRatio(c.xRatio);
      y.SetRatio(c.yRatio);
    } else {
      x.Increase(c.xSteps);
      y.Increase(c.ySteps);
    }
    EXPECT_DOUBLE_EQ(X(*pad), x.GetRatio());
    EXPECT_DOUBLE_EQ(Y(*pad), y.GetRatio());
    // If Increase did nothing, the pad and the reference value would still agree. This check makes
    // sure that a requested step really moved the value away from the middle.
    EXPECT_TRUE(c.xSteps == 0 || X(*pad) != 0.5) << "the step moved the value";
    EXPECT_TRUE(c.ySteps == 0 || Y(*pad) != 0.5);
  }
  MXYPad* pad = NewPad(0.5, 0.5, 4, 100);
  EXPECT_EQ(Send(*pad, E::kWheel, {10, 10}, E::kShiftKey, 0, 120), 0) << "a wheel with a modifier is not the pad's";
}

// ---- Painting and help --------------------------------------------------------------------------

TEST_F(XYPad, AFourCornerPadPaintsAxesGridTextAndWeightedLines) {
  auto* pad = new MXYPad(m_Window, Text("Pad"), Text("X"), new MValueInt(MTypeStorage<int, int>(1), 0, 4), Text("Y"),
                         new MValueInt(MTypeStorage<int, int>(2), 0, 4), 1, 1, 4);
  pad->m_ClientRect = Rect(0, 0, 100, 100);
  // Turns the axis names off so that the value text is the only text recorded.
  pad->SetPadFlag(MXYPad::kAxisNames, false);
  PadDrawer drawer;
  const MColor colour(10, 20, 30, 255);
  // The last argument asks for the point to be painted. The later call that passes 0 expects no
  // disc, though it still gets the position back.
  const Point point = pad->PaintXYPad(drawer, colour, 0, 1);
  EXPECT_EQ(point, Point(25, 50)) << "ratios 0.25 and 0.5 (mirrored) on 101 pixels";

  // Axes: two one-pixel bars in the colour itself.
  const std::vector<PadDrawer::Shape> fills = drawer.Of("fill");
  ASSERT_EQ(fills.size(), 2u);
  // The first bar is the left column over the full height, the second the bottom row over the full
  // width, so the axes meet at the lower left.
  EXPECT_EQ(fills[0].rect, Rect(0, 0, 0, 100));
  EXPECT_EQ(fills[1].rect, Rect(0, 100, 100, 100));
  // Grid: ten lines at alpha 40; arrow heads opaque; one line per corner to the point.
  int grid = 0, arrows = 0;
  std::vector<PadDrawer::Shape> toPoint;
  for (const PadDrawer::Shape& line : drawer.Of("line")) {
    // The order of these tests matters. Two of the corner lines are opaque too, so lines that end
    // at the point have to be sorted out before the rest is counted as arrow heads by alpha.
    if (line.colour.a == 40 && (line.rect.left == line.rect.right || line.rect.top == line.rect.bottom)) ++grid;
    else if (Point(line.rect.right, line.rect.bottom) == point) toPoint.push_back(line);
    else if (line.colour.a == 255) ++arrows;
  }
  EXPECT_EQ(grid, 10);
  EXPECT_EQ(arrows, 4);
  // Bilinear weights at (0.25, 0.5): 0.375, 0.125, 0.375, 0.125; the largest counts as 1.
  ASSERT_EQ(toPoint.size(), 4u);
  // Alphas are scaled by the largest weight: 0.375 / 0.375 * 255 = 255 and 0.125 / 0.375 * 255 =
  // 85.
  const int alphas[4] = {255, 85, 255, 85};
  // Corners are scaled by the 101 pixels like the point, so the far ones are at 101, one past the
  // last pixel.
  const Point corners[4] = {{0, 0}, {101, 0}, {0, 101}, {101, 101}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(toPoint[i].colour.a, alphas[i]) << i;
    EXPECT_EQ(Point(toPoint[i].rect.left, toPoint[i].rect.top), corners[i]) << i;
  }
  EXPECT_TRUE(drawer.Of("circle").empty()) << "no circle on a four-corner pad";
  const std::vector<PadDrawer::Shape> discs = drawer.Of("disc");
  ASSERT_EQ(discs.size(), 1u) << "only the point";
  EXPECT_EQ(discs[0].radius, 4);

  const std::vector<PadDrawer::Shape> texts = drawer.Of("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "X = 1\nY = 2");
  EXPECT_EQ(texts[0].colour.a, 150);
  // The point on the middle line (not above it): the text goes into the upper half,
  // bottom-aligned, at least a line and a quarter high.
  const int textHeight = drawer.font.GetTextSize(Text("X = 1\nY = 2")).y;
  ASSERT_GT(textHeight, 0);
  // The lower edge stays 16 pixels clear of the point at y = 50, unless the text needs more room.
  // For a text 20 high that is the larger of 34 and 25, so 34.
  EXPECT_EQ(texts[0].rect, Rect(0, 0, 100, std::max(50 - 16, 5 * textHeight / 4)));
  EXPECT_TRUE(texts[0].flags.Has(2));

  pad->SetPadFlag(MXYPad::kValueTextNames, false);
  // On the range 0 to 4 these ratios are the values 2 and 4. The vertical one is at its maximum,
  // which puts the point on row 0 and sends the text to the other half.
  pad->GetValue()->SetRatio(0.5);
  pad->GetMaxValue()->SetRatio(1.0);
  drawer.shapes.clear();
  EXPECT_EQ(pad->PaintXYPad(drawer, colour, 0, 0).y, 0) << "the vertical value at its top";
  ASSERT_EQ(drawer.Of("text").size(), 1u);
  EXPECT_EQ(drawer.Of("text")[0].text, "2\n4");
  const int plainHeight = drawer.font.GetTextSize(Text("2\n4")).y;
  // The mirrored rule: the upper edge starts 16 pixels below the middle, or higher if the text
  // needs it. For a text 20 high that is the smaller of 66 and 75, so 66.
  EXPECT_EQ(drawer.Of("text")[0].rect, Rect(0, std::min(50 + 16, 100 - 5 * plainHeight / 4), 100, 100))
      << "the point high: the text in the lower half";
  EXPECT_FALSE(drawer.Of("text")[0].flags.Has(2)) << "top-aligned";
  EXPECT_TRUE(drawer.Of("disc").empty()) << "no point asked for";
  // Deleting is possible here because this pad was only painted. It has received no events, so the
  // tree holds no hovered or captured reference to it.
  delete pad;
}

TEST_F(XYPad, AxisNamesGoIntoTheFieldOrIntoTheMargins) {
  for (const bool margins : {false, true}) {
    SCOPED_TRACE(margins ? "in margins" : "in the field");
    MXYPad* pad = NewPad(0.5, 0.5, 4);
    // With the value text off, the texts that are recorded can only be axis names.
    pad->SetPadFlag(MXYPad::kValueText, false);
    pad->SetPadFlag(MXYPad::kNamesInMargins, margins);
    PadDrawer drawer;
    pad->Paint(drawer);
    pad->Paint(drawer);  // the second paint reuses the vertical name's image
    const std::vector<PadDrawer::Shape> texts = drawer.Of("text");
    // Two paints give two texts, one each, and both are the horizontal name. The vertical name is
    // painted from an image and does not reach AlignedTextOutCore.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "X");
    const Rect field = pad->GetFieldRect();
    // In the margins the name fills the strip from the field's lower edge to the control's. Inside
    // the field it keeps 2 pixels away from each side.
    EXPECT_EQ(texts[0].rect, margins ? Rect(field.left, field.bottom, 100, 100)
                                     : Rect(field.left + 2, field.top + 2, field.right - 2, field.bottom - 2));
    EXPECT_EQ(texts[0].flags.GetBits(), MSet<char>({1, 2, 4}).GetBits()) << "right, bottom, one line";
    // Dropping the style between paints must leave the pad able to paint again. The next paint
    // adds just the horizontal name, making three texts.
    pad->DeInitializeStyle();
    pad->Paint(drawer);
    EXPECT_EQ(drawer.Of("text").size(), 3u);
  }
}

TEST_F(XYPad, ACircularPadPaintsItsCircleAndCornersButNoGrid) {
  MXYPad* pad = NewPad(0.5, 0.5, 3);
  PadDrawer drawer;
  pad->Paint(drawer);
  const std::vector<PadDrawer::Shape> circles = drawer.Of("circle");
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_EQ(circles[0].colour.a, 50);
  EXPECT_EQ(circles[0].radius, 50);
  EXPECT_EQ(Point(circles[0].rect.left, circles[0].rect.top), Point(50, 50));
  EXPECT_TRUE(drawer.Of("fill").empty()) << "no axes";
  for (const PadDrawer::Shape& line : drawer.Of("line")) EXPECT_NE(line.colour.a, 40) << "no grid";
  // A circular pad marks each corner with a disc of its own, whereas the four-corner pad has only
  // the one for the point.
  EXPECT_EQ(drawer.Of("disc").size(), 4u) << "three corners and the point";
  // Lines in the corners' own colours, the strongest corner opaque.
  double weights[3];
  MVector2DT<double> corners[3];
  MXYPadCorners::GetCornerWeights(3, {0.5, 0.5}, weights, corners, pad->GetCircleRatioPower());
  const std::vector<PadDrawer::Shape> lines = drawer.Of("line");
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // At the centre the three corners are equally far away and their weights agree up to rounding.
    // The cast cuts off the fraction, so a ratio just below 1 would give 254. The expected alpha
    // therefore repeats the calculation instead of being written as 255.
    EXPECT_EQ(lines[i].colour.a, static_cast<int>(255 * weights[i] / *std::max_element(weights, weights + 3)));
    EXPECT_EQ(lines[i].colour.r, pad->GetCornerColor(i).r);
  }

  // Fewer than three corners span no area, so the pad paints nothing and returns (0, 0), as it
  // does when a value is missing.
  for (const int n : {0, 1, 2}) {
    pad->SetCornerCount(n);
    drawer.shapes.clear();
    EXPECT_EQ(pad->PaintXYPad(drawer, MColor(0, 0, 0, 255), 1, 1), Point(0, 0)) << n;
    EXPECT_TRUE(drawer.shapes.empty()) << n;
  }
}

TEST_F(XYPad, CornerLinesFollowTheBoundPower) {
  // The point is away from the centre on purpose. At the centre every corner is equally far away,
  // and the power would make no difference to the alphas.
  MXYPad* pad = NewPad(0.5, 0.2, 5);
  double power = 1.0;
  // The storage holds the address of the local variable, so assigning to power is enough: the next
  // paint reads the new number without another call on the pad.
  pad->SetCircleRatioPower(MTypeStorage<double, double>(&power));
  const auto lineAlphas = [&] {
    PadDrawer drawer;
    // The lines carry the weights in their alphas, so the point itself is not asked for. A
    // circular pad has no grid or axes that could mix other lines in.
    pad->PaintXYPad(drawer, MColor(0, 0, 0, 255), 1, 0);
    std::vector<int> alphas;
    for (const PadDrawer::Shape& line : drawer.Of("line")) alphas.push_back(line.colour.a);
    return alphas;
  };
  const std::vector<int> soft = lineAlphas();
  power = 4.0;
  const std::vector<int> sharp = lineAlphas();
  ASSERT_EQ(soft.size(), sharp.size());
  int sumSoft = 0, sumSharp = 0;
  for (size_t i = 0; i < soft.size(); ++i) sumSoft += soft[i], sumSharp += sharp[i];
  // The strongest corner stays at 255 whatever the power, so a smaller sum means that the other
  // lines have become fainter.
  EXPECT_LT(sumSharp, sumSoft) << "a higher power fades the far corners; the link reads the new power";
}

TEST_F(XYPad, HelpListsTheUsageWithTheHalvesSentence) {
  const std::string halves =
      "If the mouse cursor is in the lower/right half of the XY pad, only X value will be edited. If it is in the "
      "upper/left half, only Y value will be edited.";
  for (const bool textEntry : {true, false}) {
    SCOPED_TRACE(textEntry ? "with text entry" : "without");
    MXYPad* pad = NewPad(0.5, 0.5, 4);
    pad->SetValueFlag(MControlValue::kTextEntry, textEntry);
    ASSERT_TRUE(pad->HasHelpInfo());
    MXmlItem info(Text("Info"));
    pad->GetHelpInfo(info);
    EXPECT_EQ(Utf8(info.GetAttribute(MControl::HelpInfoControlAttribute, Text())),
              "XY pad lets you edit 2 values at once using the 2 dimensions of the screen.");
    std::vector<std::string> lines;
    for (MXmlItem* child = info.GetFirstSubItem(); child; child = child->m_Next) {
      EXPECT_EQ(Utf8(child->m_Name), "controlitem");
      lines.push_back(Utf8(child->m_Value.GetString()));
    }
    ASSERT_EQ(lines.size(), textEntry ? 8u : 7u);
    for (size_t i = 0; i < lines.size(); ++i) {
      const bool withHalves = i == 1 || i == 4 || i == 5 || i == 7;
      // The length is tested first because the subtraction is unsigned and would wrap round on a
      // shorter line. The comparison is strict, so a match also has a character in front of the
      // sentence, which is then checked to be a space.
      const bool ends = lines[i].size() > halves.size() && lines[i].compare(lines[i].size() - halves.size(), halves.size(), halves) == 0;
      EXPECT_EQ(ends, withHalves) << "line " << i + 1;
      if (withHalves) {
        EXPECT_EQ(lines[i][lines[i].size() - halves.size() - 1], ' ');
      }
    }
    EXPECT_EQ(lines[0], "<control>Click and drag using the left mouse button</control> to change the values.");
    delete pad;
  }
}

TEST_F(XYPad, NamesInMarginsShrinkTheFieldAndTheValueNameFollowsTheCoordinate) {
  MXYPad* pad = NewPad(0.5, 0.5, 4);
  // Coordinate 0 is the horizontal value and 1 the vertical one.
  EXPECT_EQ(Utf8(pad->GetValueName(0)), "X");
  EXPECT_EQ(Utf8(pad->GetValueName(1)), "Y");
  EXPECT_EQ(pad->GetFieldRect(), Rect(0, 0, 100, 100));
  pad->SetPadFlag(MXYPad::kNamesInMargins, true);
  const Rect field = pad->GetFieldRect();
  EXPECT_GT(field.left, 0);
  EXPECT_LT(field.bottom, 100);
  // The vertical name takes its strip from the left and the horizontal one from the bottom, both
  // equally wide. The top and right sides carry no name and keep their full extent.
  EXPECT_EQ(field.left, 100 - field.bottom) << "one line and a pixel on each named side";
  EXPECT_EQ(field.top, 0);
  EXPECT_EQ(field.right, 100);
}

}  // namespace

// ---- Text entry ---------------------------------------------------------------------------------

namespace {

// The pad with its text entry dialog in reach.
struct EditablePad : MXYPad {
  using MXYPad::MXYPad;
  // Makes the pad's inaccessible dialog pointer readable for the tests. It is null until a text
  // entry has been opened, and the pad goes on holding the dialog.
  MEditTextDialog* Dialog() const { return m_TextEntryDialog; }
};

class XYPadTextEntry : public DialogFixture {};

TEST_F(XYPadTextEntry, ADoubleClickEditsTheMeantValueAsText) {
  auto* pad = new EditablePad(*m_Owner, Text("Pad"), Text("X"), NewRatio(0.5), Text("Y"), NewRatio(0.5), 1, 1, 4);
  pad->m_ClientRect = Rect(0, 0, 99, 99);
  ChangeCounter counter(*pad);
  E event;
  event.m_Kind = E::kLeftDoubleClick;
  // The position in an event includes the pad's total position, so it is added here. The point
  // (10, 10) within the pad is in the upper-left half and selects the vertical value.
  event.m_X = pad->m_TotalPosition.x + 10;
  event.m_Y = pad->m_TotalPosition.y + 10;
  EXPECT_EQ(pad->Event(event), 1);
  MEditTextDialog* dialog = pad->Dialog();
  ASSERT_NE(dialog, nullptr) << "the upper-left half: the vertical value";
  EXPECT_EQ(Utf8(dialog->GetCaptionText()), "Enter new maximum value : Y") << "the vertical value is the max value";
  // The edit field opens with the value's current text already filled in.
  EXPECT_EQ(Utf8(dialog->GetEdit().GetText()), Utf8(pad->GetMaxValue()->GetText()));
  dialog->GetEdit().SetText(Text("0.25"));
  // Closing with Ok is what applies the text. Only the vertical value changes, and the listeners
  // hear of it once.
  dialog->EndModal(MModalValue::Ok);
  EXPECT_DOUBLE_EQ(pad->GetMaxValue()->GetRatio(), 0.25);
  EXPECT_DOUBLE_EQ(pad->GetValue()->GetRatio(), 0.5);
  EXPECT_EQ(counter.changes, 1);

  pad->SetValueFlag(MControlValue::kTextEntry, false);
  EXPECT_EQ(pad->Event(event), 0) << "without text entry a double click is passed on";
  EXPECT_EQ(pad->Dialog(), dialog) << "no second dialog";
}

TEST_F(XYPadTextEntry, TheCursorShowsTheDragAndTheShiftClickTextEntry) {
  auto* pad = new EditablePad(*m_Owner, Text("Pad"), Text("X"), NewRatio(0.5), Text("Y"), NewRatio(0.5), 1, 1, 4);
  pad->m_ClientRect = Rect(0, 0, 99, 99);
  E event;
  event.m_X = pad->m_TotalPosition.x + 40;
  event.m_Y = pad->m_TotalPosition.y + 60;
  // GetCursor takes the position within the pad, without the total position that the events carry.
  EXPECT_EQ(pad->GetCursor({40, 60}, nullptr), MStdCursor::Move);
  event.m_Kind = E::kButtonPress;
  pad->PerformEvent(event, 0);
  EXPECT_EQ(pad->GetCursor({40, 60}, nullptr), MStdCursor::Hollow) << "while dragging";
  event.m_Kind = E::kButtonRelease;
  EXPECT_EQ(pad->PerformEvent(event, 0), 1);
  EXPECT_FALSE(pad->HasPadFlag(MXYPad::kDragging));
  EXPECT_EQ(pad->GetCursor({40, 60}, nullptr), MStdCursor::Move);

  // Shift held over a pad with text entry: the link cursor, and a Shift-click opens the
  // entry on the release instead of dragging.
  m_System.GetServer().SetModifierFlags(appkit::kShiftKeyMask);
  EXPECT_EQ(pad->GetCursor({40, 60}, nullptr), MStdCursor::Link);
  m_System.GetServer().SetModifierFlags(0);
  event.m_KeyState = E::kShiftKey;
  event.m_Kind = E::kButtonPress;
  pad->PerformEvent(event, 0);
  // A Shift press must not start a drag, or the release would end that drag instead of opening the
  // text entry.
  EXPECT_FALSE(pad->HasPadFlag(MXYPad::kDragging));
  EXPECT_EQ(pad->Dialog(), nullptr) << "not on the press";
  event.m_Kind = E::kButtonRelease;
  pad->PerformEvent(event, 0);
  ASSERT_NE(pad->Dialog(), nullptr);
  // At (40, 60) on a field of 100 pixels the point is just below the diagonal that runs from the
  // lower left to the upper right, so the horizontal value is meant.
  EXPECT_EQ(Utf8(pad->Dialog()->GetCaptionText()), "Enter new value : X") << "the lower-right half: the horizontal value";
  EXPECT_EQ(Utf8(pad->Dialog()->GetID()), "ValueByText");
  // Ends the dialog so that it is not still open when the fixture is taken down.
  pad->Dialog()->EndModal(MModalValue::Cancel);
}

}  // namespace
