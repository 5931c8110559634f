// The envelope computer and its segment shapes: compiling, evaluation at a point, over runs
// and at arrays of positions, smoothing windows and the interpolation builders.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp/MEnvelopeComputer.h"
#include "kernel/MException.h"

namespace {

using Vec2 = MVector2DT<double>;
using Item = MEnvelopeComputer::Item;

// The tests fill these by position, so the order of the fields matters: {0, 0, 0, 0.5} is a point
// at the origin of type 0 with c = 0.5. With the default type 1, points join by straight lines.
struct PointSpec {
  double x, y;
  int type = 1;
  double c = 0;
  uint8_t flags = MEnvelopeItem::DefaultFlags;
  double smooth = 0;
  int smoothingType = 0;
  double cx = 0;
};

// Replaces all points of the envelope. The new change stamp at the end is what lets a test call
// this again on an envelope that is already compiled: Initialize(envelope, 0, 0) skips an envelope
// whose stamp it has seen.
void SetPoints(MEnvelope& envelope, const std::vector<PointSpec>& points) {
  envelope.Clear();
  for (const PointSpec& p : points) {
    MEnvelopeItem* item = new MEnvelopeItem(p.x, p.y, p.c);
    item->Type = p.type;
    item->Flags = p.flags;
    // One amount serves both sides of the point. An amount of 1 reaches half way to each
    // neighbour: a point at 0.5 between 0 and 1 gets the window 0.25 to 0.75.
    item->SmoothX1 = item->SmoothX2 = p.smooth;
    item->SmoothingType = p.smoothingType;
    item->cx = p.cx;
    envelope.Add(item);
  }
  envelope.AdvanceChangeStamp();
}

// Compiles anew for each call, so x may come in any order. A computer that is kept would go on
// from the segment of its last Get.
double At(MEnvelope& envelope, double x) {
  MEnvelopeComputer computer(envelope);
  return computer.Get(x);
}

const Vec2 kOrigin(0, 0), kOne(1, 1);

}  // namespace

// ---- Segment shapes --------------------------------------------------------------------

TEST(EnvelopeShapes, ValuesAtKnownPoints) {
  // Each shape is stored as a plain Item, so Get has to work from what Item itself holds.
  struct Case {
    const char* name;
    Item item;
    double x, value;
  };
  // On the unit square the quadratic is (1 - c)x + cx², so c = 0.5 at 0.5 gives 0.25 + 0.125 =
  // 0.375. Fourth order is x⁴ for c = 1 and 1 - (1 - x)⁴ for c = -1. Four stairs have the heights
  // 0, 0.25, 0.5 and 0.75, so the end value 1 is not reached inside the segment. A count of 0.5
  // leaves triangles, sines and pulses at their start value, while the saw climbs to half the
  // height.
  const Case cases[] = {
      {"quadratic line", MEnvelopeComputer::ItemQuadratic(kOrigin, kOne, 0), 0.3, 0.3},
      {"quadratic c=0.5", MEnvelopeComputer::ItemQuadratic(kOrigin, kOne, 0.5), 0.5, 0.375},
      {"fourth order c=1", MEnvelopeComputer::ItemFourthOrder(kOrigin, kOne, 1), 0.5, 0.0625},
      {"fourth order c=-1", MEnvelopeComputer::ItemFourthOrder(kOrigin, kOne, -1), 0.5, 0.9375},
      {"exponential c=0", MEnvelopeComputer::ItemExponencial(kOrigin, kOne, 0), 0.5, 0.5},
      {"double fourth middle", MEnvelopeComputer::ItemDoubleFourthOrder(Vec2(1, 2), Vec2(3, 6), 0.7), 2, 4},
      {"double exponential middle", MEnvelopeComputer::ItemDoubleExponential(Vec2(1, 2), Vec2(3, 6), -0.6), 2, 4},
      {"double exponential line", MEnvelopeComputer::ItemDoubleExponential(kOrigin, kOne, 0), 0.3, 0.3},
      {"bezier line", MEnvelopeComputer::ItemBezier(kOrigin, kOne, 0, 0), 0.7, 0.7},
      {"stairs first", MEnvelopeComputer::ItemStairs(kOrigin, kOne, 4), 0.2, 0},
      {"stairs second", MEnvelopeComputer::ItemStairs(kOrigin, kOne, 4), 0.25, 0.25},
      {"stairs last", MEnvelopeComputer::ItemStairs(kOrigin, kOne, 4), 0.999, 0.75},
      {"pulses A", MEnvelopeComputer::ItemPulses(kOrigin, kOne, 0.25, 4), 0.1, 1},
      {"pulses B", MEnvelopeComputer::ItemPulses(kOrigin, kOne, 0.25, 4), 0.2, 0},
      {"pulses A again", MEnvelopeComputer::ItemPulses(kOrigin, kOne, 0.25, 4), 0.3, 1},
      {"triangles top", MEnvelopeComputer::ItemTriangles(kOrigin, kOne, 0.2, 2), 1.0 / 3, 1},
      {"triangles bottom", MEnvelopeComputer::ItemTriangles(kOrigin, kOne, 0.2, 2), 2.0 / 3, 0},
      {"triangles end", MEnvelopeComputer::ItemTriangles(kOrigin, kOne, 0.2, 2), 1, 1},
      {"sines middle", MEnvelopeComputer::ItemSines(kOrigin, kOne, 0.125, 1), 0.5, 0.5},
      {"sines reversed start", MEnvelopeComputer::ItemSines(kOrigin, kOne, -0.125, 1), 0, 1},
      {"saw reversed", MEnvelopeComputer::ItemSaw(kOrigin, kOne, -0.125, 1), 0.25, 0.75},
      {"fractional triangles stay", MEnvelopeComputer::ItemTriangles(kOrigin, kOne, 0, 0.5), 0.9, 0},
      {"fractional sines stay", MEnvelopeComputer::ItemSines(kOrigin, kOne, 0, 0.5), 0.9, 0},
      {"fractional saw halfway", MEnvelopeComputer::ItemSaw(kOrigin, kOne, 0, 0.5), 0.999999, 0.4999995},
      {"fractional pulses hold A", MEnvelopeComputer::ItemPulses(kOrigin, kOne, 0, 0.5), 0.9, 0},
      {"constant", MEnvelopeComputer::ItemConstant(1, 0.4), -3, 0.4},
      {"cubic", MEnvelopeComputer::ItemCubic(kOrigin, 0, kOne, 0), 0.5, 0.5},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.item.Get(c.x), c.value, 1e-9) << c.name;
}

// The ends 0 and 1 are left out because the curve meets the line there and a strict comparison
// would fail.
TEST(EnvelopeShapes, ExponentialCurvatureBendsBelowTheLine) {
  const MEnvelopeComputer::ItemExponencial item(kOrigin, kOne, 0.5);
  for (double x : {0.1, 0.3, 0.5, 0.7, 0.9}) EXPECT_LT(item.Get(x), x);
}

TEST(EnvelopeShapes, ExactSlopes) {
  // This curve is 0.5x + 0.5x², with the slope 0.5 + x: 0.5 at the left end and 1.5 at the right.
  const MEnvelopeComputer::ItemQuadratic quadratic(kOrigin, kOne, 0.5);
  EXPECT_NEAR(quadratic.GetDerivativeRight(0), 0.5, 1e-12);
  EXPECT_NEAR(quadratic.GetDerivativeLeft(1), 1.5, 1e-12);
  const MEnvelopeComputer::ItemFourthOrder fourth(kOrigin, kOne, 1);
  EXPECT_NEAR(fourth.GetDerivativeLeft(0.5), 0.5, 1e-12);  // 4t³
  // The slopes are given and returned in the units of the envelope, not per segment: the segment
  // is 2 wide, and 2 and -1 come back unscaled.
  const MEnvelopeComputer::ItemCubic cubic(Vec2(1, 0), 2, Vec2(3, 1), -1);
  EXPECT_NEAR(cubic.GetDerivativeRight(1), 2, 1e-9);
  EXPECT_NEAR(cubic.GetDerivativeLeft(3), -1, 1e-9);
  // The curve is 0.5 - 0.5cos(πx), steepest in the middle with π/2. The slope comes from a numeric
  // difference, hence the wider tolerance.
  const MEnvelopeComputer::ItemSines sines(kOrigin, kOne, 0.125, 1);
  EXPECT_NEAR(sines.GetDerivativeRight(0.5), M_PI / 2, 1e-4);  // numeric
}

TEST(EnvelopeShapes, InterpolationBuilders) {
  MInterpolation::Cubic cubic;
  cubic.InitializeByDerivatives(kOrigin, 0, kOne, 0);
  EXPECT_NEAR(cubic.Get(0.5), 0.5, 1e-12);
  // Flat ends on the unit square give 3t² - 2t³, which at 0.25 is 0.1875 - 0.03125 = 0.15625.
  EXPECT_NEAR(cubic.Get(0.25), 3 * 0.0625 - 2 * 0.015625, 1e-12);

  MInterpolation::BezierQuadratic bezier;
  // With the control point (1, 0), x = 2t - t² and y = t². The coefficient of t² in x is therefore
  // -1, and Get must solve for t first: x = 0.75 gives t = 0.5 and so y = 0.25.
  bezier.Initialize(kOrigin, Vec2(1, 0), kOne);
  EXPECT_EQ(bezier.isLinear, 0);
  EXPECT_EQ(bezier.xCoeff2, -1);
  EXPECT_NEAR(bezier.Get(0.75), 0.25, 1e-12);

  MInterpolation::BezierQuadratic straight;
  // The control point's x lies midway between the ends, so the t² term of x vanishes and t follows
  // from x by a division. Only x decides this; y still bends.
  straight.Initialize(Vec2(2, 1), Vec2(3, 5), Vec2(4, 1));
  EXPECT_EQ(straight.isLinear, 1);
  EXPECT_NEAR(straight.Get(3), 3, 1e-12);  // (1 + 2·5 + 1)/4

  MInterpolation::FourthOrder quartic{0, 1, 0, 0, 0, 0};  // t⁴ on the unit square
  // Moving scales as well as shifts: x = 3 is the middle of 2 to 4, so t = 0.5, and t⁴ is
  // stretched by the height 4 and raised by 1.
  quartic.MoveToRect(Vec2(2, 1), Vec2(4, 5));
  EXPECT_NEAR(quartic.Get(3), 1 + 4 * 0.0625, 1e-12);
  EXPECT_NEAR(quartic.Get(4), 5, 1e-12);
}

TEST(EnvelopeShapes, DoubleCurveRunsSplitAtTheMiddle) {
  // Positions 0 to 0.875: five from the first half (0.5 included), three from the second.
  const MEnvelopeComputer::ItemDoubleFourthOrder item(kOrigin, kOne, 1);
  double out[8];
  item.GetIncreasing(out, 0, 0.125, 8);
  // The expected values come straight from the two half curves, not from item.Get, so a wrong
  // choice of half cannot cancel out on both sides.
  const auto& curve = item.m_Curve.doubleFourthOrder;
  for (int i = 0; i < 8; ++i) {
    const double x = i * 0.125;
    EXPECT_NEAR(out[i], i < 5 ? curve.first.Get(x) : curve.second.Get(x), 1e-12) << i;
  }
}

// Every shape gives the same value at a point as over a run and at arrays of positions.
TEST(EnvelopeShapes, PointAndRunAgree) {
  // The rectangle is off the origin, 1.5 wide and 2.5 high and starts below zero, so a shape that
  // forgets an offset or a scale shows up.
  const Vec2 p0(0.25, -0.5), p1(1.75, 2);
  struct Case {
    const char* name;
    Item item;
  };
  const Case cases[] = {
      {"constant", MEnvelopeComputer::ItemConstant(1.75, 0.3)},
      {"linear", MEnvelopeComputer::ItemLinear(p0, p1)},
      {"stairs", MEnvelopeComputer::ItemStairs(p0, p1, 5)},
      {"pulses", MEnvelopeComputer::ItemPulses(p0, p1, 0.3, 5.76)},
      {"saw", MEnvelopeComputer::ItemSaw(p0, p1, -0.4, 10.24)},
      {"triangles", MEnvelopeComputer::ItemTriangles(p0, p1, 0.6, 23)},
      {"sines", MEnvelopeComputer::ItemSines(p0, p1, 0.7, 7)},
      {"quadratic", MEnvelopeComputer::ItemQuadratic(p0, p1, -0.7)},
      {"fourth order", MEnvelopeComputer::ItemFourthOrder(p0, p1, 0.4)},
      {"fourth order mirrored", MEnvelopeComputer::ItemFourthOrder(p0, p1, -0.4)},
      {"exponential", MEnvelopeComputer::ItemExponencial(p0, p1, 0.8)},
      {"bezier", MEnvelopeComputer::ItemBezier(p0, p1, 0.6, -0.3)},
      {"bezier linear x", MEnvelopeComputer::ItemBezier(p0, p1, 0, 0.9)},
      {"double fourth order", MEnvelopeComputer::ItemDoubleFourthOrder(p0, p1, 0.9)},
      {"double exponential", MEnvelopeComputer::ItemDoubleExponential(p0, p1, -0.5)},
      {"cubic", MEnvelopeComputer::ItemCubic(p0, 3, p1, -2)},
  };
  // Positions off the stairs' and pulses' edges, so that rounding a position to float
  // cannot move it across one.
  constexpr int count = 37;
  const double start = 0.25 + 0.0101;
  // The last position is 0.2601 + 36 · 1.49 / 37, about 1.7098, which is still inside the
  // segment's end at 1.75.
  const double step = 1.49 / count;
  for (const Case& c : cases) {
    std::vector<double> xs(count), doubles(count), doublesByIndex(count);
    std::vector<float> floats(count), floatXs(count), floatsByIndex(count);
    for (int i = 0; i < count; ++i) {
      xs[i] = start + i * step;
      floatXs[i] = float(xs[i]);
    }
    c.item.GetIncreasing(doubles.data(), start, step, count);
    c.item.GetIncreasing(floats.data(), start, step, count);
    c.item.GetByIndices(doublesByIndex.data(), xs.data(), count);
    c.item.GetByIndices(floatsByIndex.data(), floatXs.data(), count);
    for (int i = 0; i < count; ++i) {
      const double expected = c.item.Get(xs[i]);
      // The float overload sees the rounded position, so its result is held against the value
      // there. On a steep shape the value at the unrounded position may differ by more than the
      // evaluation itself.
      const double atFloat = c.item.Get(double(floatXs[i]));
      // The 1 keeps the tolerance above zero where the curve crosses zero; for large values it
      // grows with them.
      const double tolerance = 1e-9 * (1 + std::fabs(expected));
      // Float runs: the value rounded to float, or computed from the float position.
      const double floatTolerance = 2e-5 * (1 + std::fabs(expected));
      EXPECT_NEAR(doubles[i], expected, tolerance) << c.name << " " << i;
      EXPECT_NEAR(doublesByIndex[i], expected, tolerance) << c.name << " " << i;
      EXPECT_NEAR(floats[i], expected, floatTolerance) << c.name << " " << i;
      EXPECT_NEAR(floatsByIndex[i], atFloat, floatTolerance) << c.name << " " << i;
    }
  }
}

// ---- Compiling and evaluating ------------------------------------------------------------

TEST(EnvelopeComputer, EmptyAndSinglePointEnvelopesAreConstant) {
  MEnvelope envelope;
  // Without points the value is the middle of the range: (-1 + 3) / 2 = 1.
  envelope.MinY = -1;
  envelope.MaxY = 3;
  EXPECT_EQ(At(envelope, -7), 1);
  SetPoints(envelope, {{0.3, 0.8}});
  MEnvelopeComputer computer(envelope);
  EXPECT_EQ(computer.Get(-1e9), 0.8);
  EXPECT_EQ(computer.Get(1e9), 0.8);
}

TEST(EnvelopeComputer, DefaultRampIsConstantLineConstant) {
  MEnvelope envelope;
  envelope.AddEnvelopePoints(0, 1);
  MEnvelopeComputer computer(envelope);
  // The curve is held constant before the first point and after the last, so two points make three
  // segments.
  EXPECT_EQ(computer.Segments.GetCount(), 3);
  EXPECT_EQ(computer.Get(-5), 0);
  EXPECT_EQ(computer.Get(0.25), 0.25);
  EXPECT_EQ(computer.Get(2), 1);
  // The ramp ends at 1, so it has no tail of zeros; 1.7e308 stands for that.
  EXPECT_EQ(computer.ZeroFromX, 1.7e308);
}

TEST(EnvelopeComputer, QuadraticCurveFromTheEnvelope) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 0, 0, 0.5}, {1, 1}});
  EXPECT_NEAR(At(envelope, 0.5), 0.375, 1e-12);
}

TEST(EnvelopeComputer, SegmentChoice) {
  struct Case {
    const char* name;
    std::vector<PointSpec> points;
    double x, value;
  };
  // Two points at one x leave no segment between them: x = 0.5 already belongs to the right side,
  // and just before it the line still runs towards 0.2. A type 0 segment between equal heights
  // becomes a constant whatever its c. For the peak, a cubic's middle value is the mean of its
  // ends plus (left slope - right slope) · width / 8, so exactly 0.5 means that both end slopes
  // are equal.
  const Case cases[] = {
      {"vertical jump takes the right side", {{0, 0}, {0.5, 0.2}, {0.5, 0.8}, {1, 1}}, 0.5, 0.8},
      {"vertical jump left side", {{0, 0}, {0.5, 0.2}, {0.5, 0.8}, {1, 1}}, 0.4999, 0.2 * 0.4999 / 0.5},
      {"one stair is a constant", {{0, 0.2, 8, 0.1}, {1, 1}}, 0.9, 0.2},
      {"flat curve is a constant", {{0, 0.4, 0, 0.9}, {1, 0.4}}, 0.5, 0.4},
      {"free curve with cx only", {{0, 0, 3, 0, 0x8C, 0, 0, 1}, {1, 1}}, 0.5,
       MEnvelopeComputer::ItemBezier(kOrigin, kOne, 1, 0).Get(0.5)},
      {"stairs", {{0, 0, 8, 0.25}, {1, 1}}, 0.6, 0.5},
      {"negative curvature runs the saw backwards", {{0, 0, 10, -0.125}, {1, 1}}, 0.25, 0.75},
      {"smooth 2 flattens at a peak", {{0, 0, 7}, {0.5, 1, 7}, {1, 0}}, 0.25, 0.5},
  };
  for (const Case& c : cases) {
    MEnvelope envelope;
    SetPoints(envelope, c.points);
    EXPECT_NEAR(At(envelope, c.x), c.value, 1e-12) << c.name;
  }
}

TEST(EnvelopeComputer, SmoothOneJoinsTheNeighbouringSlopes) {
  MEnvelope envelope;
  // The lines on both sides rise with slope 1, and the segment between them joins equal heights.
  // It must still stay a curve, because it takes its end slopes from those lines. The five
  // segments are constant, line, smooth, line, constant, so the smooth one has index 2.
  SetPoints(envelope, {{0, 0}, {0.5, 0.5, 6}, {1, 0.5}, {2, 1.5}});
  MEnvelopeComputer computer(envelope);
  ASSERT_EQ(computer.Segments.GetCount(), 5);
  const Item& smooth = computer.Segments[2];
  EXPECT_NEAR(smooth.GetDerivativeRight(0.5), 1, 1e-9);  // the line before it
  EXPECT_NEAR(smooth.GetDerivativeLeft(1), 1, 1e-9);     // the line after it
  EXPECT_NEAR(smooth.Get(1), 0.5, 1e-12);
}

TEST(EnvelopeComputer, CompilesOnlyWhenTheEnvelopeChanged) {
  MEnvelope envelope;
  envelope.AddEnvelopePoints(0, 1);
  MEnvelopeComputer computer(envelope);
  EXPECT_FALSE(computer.Initialize(envelope, 0, 0));
  // A last argument of 1 forces a compile even though nothing changed. It is not remembered: the
  // next call with 0 is judged by the envelope alone.
  EXPECT_TRUE(computer.Initialize(envelope, 0, 1));
  envelope.Point(1).y = 0.5;
  EXPECT_FALSE(computer.Initialize(envelope, 0, 0));  // changed without a new stamp
  EXPECT_EQ(computer.Get(1), 1);
  envelope.AdvanceChangeStamp();
  EXPECT_TRUE(computer.Initialize(envelope, 0, 0));
  EXPECT_EQ(computer.Get(1), 0.5);

  // The stamp alone does not identify an envelope, since a copy carries the same one. The computer
  // must also notice that the object is another.
  MEnvelope twin(envelope);  // same stamp, another object
  EXPECT_TRUE(computer.Initialize(twin, 0, 0));
  // A stamp of 0 counts as always changed. The first call would compile anyway, as the twin came
  // last; the second call shows the rule.
  envelope.ChangeStamp = 0;
  EXPECT_TRUE(computer.Initialize(envelope, 0, 0));
  EXPECT_TRUE(computer.Initialize(envelope, 0, 0));
  // The stamp has to leave 0 again here, or the last call below would compile once more instead of
  // returning false.
  computer.Clear();
  envelope.AdvanceChangeStamp();
  EXPECT_TRUE(computer.Initialize(envelope, 0, 0));
  EXPECT_FALSE(computer.Initialize(envelope, 0, 0));
}

TEST(EnvelopeComputer, GetNeverMovesBackwardUntilInitialize) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 0}, {0.5, 1}, {1, 0}});
  MEnvelopeComputer computer(envelope);
  EXPECT_NEAR(computer.Get(0.8), 0.4, 1e-12);
  EXPECT_NEAR(computer.Get(0.2), 1.6, 1e-12);  // the falling line extrapolated
  EXPECT_EQ(computer.LastX, 0.2);
  // Nothing changed, so this compiles nothing, yet it still sets the cursor back to the first
  // segment. Callers that jump back in x rely on this.
  computer.Initialize(envelope, 0, 0);
  EXPECT_NEAR(computer.Get(0.2), 0.4, 1e-12);
}

TEST(EnvelopeComputer, ModeOneSmoothingPutsABezierIntoTheCorner) {
  MEnvelope envelope;
  // The smoothing of 1 cuts both lines at half their length, where each has the value 0.5. The
  // Bezier between the cuts has the old corner (0.5, 1) as its control point, so its middle is
  // (0.5 + 2 · 1 + 0.5) / 4 = 0.75.
  SetPoints(envelope, {{0, 0}, {0.5, 1, 1, 0, MEnvelopeItem::DefaultFlags, 1}, {1, 0}});
  MEnvelopeComputer computer(envelope);
  ASSERT_EQ(computer.Segments.GetCount(), 5);
  EXPECT_EQ(computer.Segments[1].GetEnd(), 0.25);
  EXPECT_EQ(computer.Segments[2].GetEnd(), 0.75);
  EXPECT_NEAR(computer.Get(0.5), 0.75, 1e-12);
  EXPECT_NEAR(computer.Get(0.8), 0.4, 1e-12);

  // "Mode 2" fills the same window with the cubic: the same value at the symmetric middle,
  // another one off it.
  envelope.Point(1).SmoothingType = 1;
  // The field was set directly on the point, which leaves the stamp as it was; without a new one
  // the next Initialize would keep the Bezier.
  envelope.AdvanceChangeStamp();
  computer.Initialize(envelope, 0, 0);
  EXPECT_NEAR(computer.Get(0.5), 0.75, 1e-12);
  EXPECT_NEAR(computer.Get(0.3), MEnvelopeComputer::ItemCubic(Vec2(0.25, 0.5), 2, Vec2(0.75, 0.5), -2).Get(0.3),
              1e-12);
}

TEST(EnvelopeComputer, ZeroTail) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 1}, {0.5, 0}, {1, 0}});
  MEnvelopeComputer computer(envelope);
  // The tail begins at the first point from which all later values are zero, not at the last
  // point.
  EXPECT_EQ(computer.ZeroFromX, 0.5);
  // Zeros at the start do not count: the curve rises again after 0.5.
  SetPoints(envelope, {{0, 0}, {0.5, 0}, {1, 0.1}});
  computer.Initialize(envelope, 0, 0);
  EXPECT_EQ(computer.ZeroFromX, 1.7e308);
}

TEST(EnvelopeComputer, MirrorPointsWinWhileParametersAreAttached) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 0}, {0.5, 0.5}, {1, 1}});
  // The mirror must take over the three points before the edits below, since those change only
  // some coordinates. The points left in the mirror are (0, 0), (0.9, 0) and (0.2, 1), which sort
  // to (0, 0), (0.2, 1), (0.9, 0).
  envelope.RefreshMirror();
  envelope.EnvelopeFlags |= MEnvelope::ParametersAttached;
  envelope.ParameterMirror.m_Elements[1].x = 0.9;
  envelope.ParameterMirror.m_Elements[1].y = 0;
  envelope.ParameterMirror.m_Elements[2].x = 0.2;  // moved before its neighbour: sorted
  MEnvelopeComputer computer;
  computer.Initialize(envelope, 0, 0);
  EXPECT_NEAR(computer.Get(0.1), 0.5, 1e-12);  // (0, 0) to (0.2, 1)
  EXPECT_NEAR(computer.Get(0.55), 0.5, 1e-12);  // (0.2, 1) to (0.9, 0)
  // A second argument of 1 reads the envelope's own points in spite of the attached parameters.
  // The forced compile is needed because the stamp is unchanged.
  computer.Initialize(envelope, 1, 1);
  EXPECT_NEAR(computer.Get(0.25), 0.25, 1e-12);
}

TEST(EnvelopeComputer, InvalidTypeThrowsAndKeepsThePreviousSegments) {
  MEnvelope envelope;
  envelope.AddEnvelopePoints(0, 1);
  MEnvelopeComputer computer(envelope);
  envelope.Point(0).Type = 13;
  envelope.AdvanceChangeStamp();
  try {
    computer.Initialize(envelope, 0, 0);
    FAIL() << "no exception";
  } catch (MException& e) {
    std::string text;
    // The message is narrowed character by character for the comparison, which loses nothing for
    // this plain ASCII text.
    for (int i = 0; i < e.m_Message.GetLength(); ++i) text.push_back(char(e.m_Message[i]));
    EXPECT_EQ(text, "Invalid control point type.");
  }
  // The old line is still there, so a compile that throws must not have touched the segments in
  // use.
  EXPECT_EQ(computer.Get(0.5), 0.5);
  // No new stamp is set after this change, and Initialize must compile all the same. A failed
  // compile therefore may not record the stamp as done.
  envelope.Point(0).Type = 1;
  // A segment takes its type from the point at its left end, so n points use only n - 1 types.
  envelope.Point(1).Type = -4;  // the last point's type is never used
  EXPECT_TRUE(computer.Initialize(envelope, 0, 0));
}

TEST(EnvelopeComputer, BatchEntriesMatchSinglePoints) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 0.1, 0, 0.4},
                       {0.1, 0.9, 8, 0.3},
                       {0.3, 0.2, 12, 0.4},
                       {0.4, 0.6, 6},
                       {0.5, 0.6, 2, -0.5, MEnvelopeItem::DefaultFlags, 0.6},
                       {0.5, 0.1, 4, 0.8},
                       {0.7, 0.8, 3, 0.3, MEnvelopeItem::DefaultFlags, 0.8, 1, -0.4},
                       {0.9, 0.3, 9, 0.5},
                       {1, 0.9}});
  MEnvelopeComputer reference(envelope);
  MEnvelopeComputer computer(envelope);

  constexpr int count = 301;
  // The run goes from -0.0999 to about 1.096 and so covers the constants on both sides as well as
  // every segment between.
  const double start = -0.1 + 1e-4, step = 1.2 / count;
  std::vector<float> run(count);
  computer.GetIncreasing(run.data(), start, step, count);
  std::vector<float> positions(count);
  for (int i = 0; i < count; ++i) positions[i] = float(start + i * step);
  // In any order, evaluated in place.
  std::vector<float> shuffled(count);
  // 97 and 301 share no factor, so i · 97 mod 301 visits each position exactly once, jumping
  // forwards and backwards: 0, 97, 194, 291, 87 and so on.
  for (int i = 0; i < count; ++i) shuffled[i] = positions[(i * 97) % count];
  std::vector<float> inPlace = shuffled;
  // Input and output are one array, so a position must be read before its result overwrites it.
  // The positions stay available in shuffled for the check below.
  computer.GetByIndices(inPlace.data(), inPlace.data(), count);

  reference.Initialize(envelope, 0, 0);
  for (int i = 0; i < count; ++i) {
    const double x = start + i * step;
    EXPECT_NEAR(run[i], reference.Get(x), 2e-5) << i;
  }
  for (int i = 0; i < count; ++i) {
    // The shuffled positions go backwards too, which Get on a kept computer would not follow, so
    // each gets a fresh one.
    MEnvelopeComputer single(envelope);
    EXPECT_NEAR(inPlace[i], single.Get(double(shuffled[i])), 2e-5) << i;
  }
  // A run leaves LastX one step past its last position, here at -0.0999 + 1.2 = 1.1001. The batch
  // of single positions that came after it has not moved it.
  EXPECT_NEAR(computer.LastX, start + count * step, 1e-9);
}

// A run of positions keeps to one segment only while each position lies inside that
// segment's bounds as doubles: here the bounds 0.7 and 0.9 lie just above their nearest
// floats, and single stairs (constants) make the values jump there. A position one float either side of a
// bound, after a run of 0 to 9 positions inside a segment (the scan's groups of four and
// its rest), takes the value it takes alone.
TEST(EnvelopeComputer, PositionsNextToUnevenBoundsTakeTheirOwnSegment) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 0.2, 8}, {0.7, 0.6, 8}, {0.9, 1.0, 8}, {1, 0.3}});
  MEnvelopeComputer computer(envelope);
  const float edges[] = {0.7f, std::nextafter(0.7f, 0.0f), std::nextafter(0.7f, 1.0f),
                         0.9f, std::nextafter(0.9f, 0.0f), std::nextafter(0.9f, 1.0f)};
  // The cases below depend on this: as a double, 0.7f is still below the bound 0.7 and takes 0.2,
  // while the next float above takes 0.6. A bound rounded to float would put 0.7f into the wrong
  // segment.
  ASSERT_LT(double(0.7f), 0.7);
  ASSERT_LT(double(0.9f), 0.9);
  // A batch of one has no run before it, so its segment is found from the position alone.
  const auto alone = [&](float x) {
    float v;
    computer.GetByIndices(&v, &x, 1);
    return v;
  };
  ASSERT_NE(alone(0.7f), alone(std::nextafter(0.7f, 1.0f)));
  ASSERT_NE(alone(0.9f), alone(std::nextafter(0.9f, 1.0f)));
  // One starting position for each of the three stairs, so that an edge is met from its own
  // segment, from the one beside it and from further away.
  for (float inside : {0.3f, 0.8f, 0.95f}) {
    for (int k = 0; k <= 9; ++k) {
      for (float edge : edges) {
        std::vector<float> xs(static_cast<size_t>(k), inside);
        xs.push_back(edge);
        // Coming back after the edge shows that the scan finds its former segment again, even when
        // that lies to the left.
        xs.push_back(inside);
        std::vector<float> out(xs.size());
        computer.GetByIndices(out.data(), xs.data(), int(xs.size()));
        for (size_t i = 0; i < xs.size(); ++i)
          EXPECT_EQ(out[i], alone(xs[i])) << "inside " << inside << ", run " << k << ", position " << xs[i];
      }
    }
  }
}

TEST(EnvelopeComputer, CopyEvaluatesLikeTheSourceAndCompilesOnItsNextInitialize) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 0}, {1, 0.5}});
  MEnvelopeComputer computer(envelope);
  MEnvelopeComputer copy;
  copy = computer;
  EXPECT_EQ(copy.Get(0.5), 0.25);
  // The copy holds the compiled segments but not the claim to be up to date: -1 makes its next
  // Initialize compile, even for the unchanged envelope of its source.
  EXPECT_EQ(copy.SourceStamp, -1);
  EXPECT_TRUE(copy.Initialize(envelope, 0, 0));
}

TEST(EnvelopeComputer, EnvelopeGetCompilesOnTheFly) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 0, 12, 0.125}, {1, 1}});
  EXPECT_NEAR(envelope.Get(0.5), 0.5, 1e-12);
  EXPECT_NEAR(envelope.Get(0.25), 0.5 - 0.5 * std::cos(M_PI * 0.25), 1e-12);
}

TEST(EnvelopeComputer, OddPositionsFillEveryOutput) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 0}, {0.5, 1, 9, 0.5}, {1, 0}});
  MEnvelopeComputer computer(envelope);
  const double nan = std::nan("");
  // A step of 0 stays on one position, a negative one runs backwards, and comparisons with NaN are
  // false, so a loop that waits for a position to pass a bound might make no progress. The run
  // must end and fill all 19 outputs in each case.
  const struct {
    double start, step;
  } runs[] = {{0.2, 0}, {nan, 0.1}, {0.1, nan}, {-1e300, 1e300}, {0.9, -0.1}};
  for (const auto& r : runs) {
    // The -7 marks an output that was not written. NaN also differs from -7, so a NaN result is
    // accepted here.
    std::vector<float> out(19, -7.0f);
    computer.GetIncreasing(out.data(), r.start, r.step, 19);
    for (float v : out) EXPECT_NE(v, -7.0f);
  }
  std::vector<float> positions = {0.3f, float(nan), 2.0f, -1.0f, float(nan), 0.6f, 1e30f, -1e30f};
  computer.GetByIndices(positions.data(), positions.data(), int(positions.size()));
  EXPECT_NEAR(positions[0], 0.6f, 1e-6);
  EXPECT_EQ(positions[2], 0);
  EXPECT_EQ(positions[3], 0);

  MEnvelopeComputer never;  // nothing compiled yet
  EXPECT_EQ(never.Get(0.5), 0);
}

// Runs of smooth segments take their slopes from their neighbours only once every segment
// exists: each Smooth 1 from the finished segment before it and from the one after it (flat
// while that one still waits), each Smooth 2 from the points around it. More of them than
// eight, next to curves and smoothing windows, give these values exactly.
TEST(EnvelopeComputer, SmoothRunsCompileToTheirValuesExactly) {
  MEnvelope envelope;
  // In the first segment the constant before it is flat and the smooth one after it still waits,
  // so both slopes are 0: x = 0.025 gives t = 0.3125, 3t² - 2t³ = 0.23193 and 0.1 + 0.6 · 0.23193
  // = 0.23916. The segment from 0.15 is followed by a finished quadratic and takes that one's
  // starting slope, 0.6 · (-0.6 / 0.08) = -4.5. Resolving the slopes in another order would change
  // these values.
  SetPoints(envelope, {{0, 0.1, 6},
                       {0.08, 0.7, 6},
                       {0.15, 0.2, 6},
                       {0.22, 0.9, 0, 0.4},
                       {0.3, 0.3, 6},
                       {0.37, 0.8, 7},
                       {0.45, 0.1, 7},
                       {0.5, 0.6, 6, 0, 0x8C, 0.4},
                       {0.58, 0.6, 7},
                       {0.64, 0.2, 0, -0.3, 0x8C, 0.3, 1},
                       {0.7, 0.95, 6},
                       {0.79, 0.4, 6},
                       {0.86, 0.5, 7},
                       {0.93, 0.05, 6},
                       {1, 0.3}});
  MEnvelopeComputer computer(envelope);
  // At x = 0.025, 0.075, ... 0.975.
  const double expected[] = {
      0x1.e9ccccccccccdp-3, 0x1.62f3333333333p-1, 0x1.62123609413bp-2, 0x1.b83a83a83a88p-2,
      0x1.c0ccccccccccep-1, 0x1.14p-1, 0x1.5962ab1091ep-2, 0x1.93c457c57c6p-1,
      0x1.083af8af8aep-2, 0x1.46666666668p-2, 0x1.51733333334p-1, 0x1.33f33333334p-1,
      0x1.03333333338p-2, 0x1.626666666664p-1, 0x1.ebb4b5c376p-1, 0x1.d5fc3518a6p-2,
      0x1.ccccccccccp-2, 0x1.b1e271be9fp-2, 0x1.c88bb7c0bp-5, 0x1.d120fd29f2p-3,
  };
  // The positions rise, so one computer can serve them all. The comparison is exact, so even a
  // reordered sum in the evaluation can fail it; the hexadecimal output shows the value without
  // losing a digit.
  for (int i = 0; i < 20; ++i) {
    const double x = 0.025 + i * 0.05;
    const double value = computer.Get(x);
    EXPECT_EQ(value, expected[i]) << "x " << x << ": " << std::hexfloat << value;
  }
}
