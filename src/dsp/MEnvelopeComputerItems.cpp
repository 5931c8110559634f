// The segment classes of the envelope computer: their builders, their formulas at one x
// (written as the kernels compute them, so that a point and a run agree) and their batch
// operations through the kernel pointers.
#include <cmath>

#include "dsp/MEnvelopeComputer.h"
#include "dsp/kernels/MEnvelopeKernels.h"
#include "dsp/kernels/MInterpolationKernels.h"
#include "platform/accelerate/vDSP.h"

using Item = MEnvelopeComputer::Item;
using Vec2 = MVector2DT<double>;

namespace {

// Serves both the phase rate built in ItemSines and the phase offset in SinesGet. The two must use
// the same value for the wave to start exactly on its base and end on the other value.
constexpr double kPi = 3.14159265358979323846;

// Truncation toward zero as the kernels do it through 32-bit integers: positions whose
// count leaves that range (and NaN) give the processor's INT32_MIN.
double TruncateAsInt32(double value) {
  // The lower limit is one below INT32_MIN because truncation goes toward zero: −2147483648.5
  // still becomes −2147483648, which fits. NaN fails both comparisons and so takes the fallback
  // below.
  if (value > -2147483649.0 && value < 2147483648.0) return std::trunc(value);
  return -2147483648.0;
}

// A one-sided difference over 1e-10, costing two evaluations through the item's table. Both use
// this item's formula, even when x − 1e-10 lies before the segment's start, so a neighbour's value
// never enters. For values near 1 the scaling by 1e10 turns a rounding error of 2e-16 into about
// 2e-6 of slope.
double NumericLeft(const Item& item, double x) { return (item.Get(x) - item.Get(x - 1e-10)) * 1e10; }
double NumericRight(const Item& item, double x) { return (item.Get(x + 1e-10) - item.Get(x)) * 1e10; }
// Fills both slope entries of the constant, the stairs and the pulses. For the last two it also
// hides the jumps: a numeric difference across a jump of 1 would give a slope of 1e10.
double Flat(const Item&, double) { return 0; }

// ---- Constant ----------------------------------------------------------------------------

double ConstantGet(const Item& item, double) { return item.m_Curve.value; }
void ConstantIncreasingDouble(const Item& item, double* out, double, double, int count) {
  // The count is tested before the conversion because vDSP_Length is unsigned: a negative count
  // would become an enormous length and the fill would run far past out.
  if (count > 0) vDSP_vfillD(&item.m_Curve.value, out, 1, vDSP_Length(count));
}
void ConstantIncreasingFloat(const Item& item, float* out, double, double, int count) {
  // Narrowed once into a local, because the fill takes the address of a float and the record holds
  // a double.
  const float value = float(item.m_Curve.value);
  if (count > 0) vDSP_vfill(&value, out, 1, vDSP_Length(count));
}
// The positions are never read, so the zeros passed for start and step have no effect and out may
// be the same array as the positions.
void ConstantByIndicesDouble(const Item& item, double* out, const double*, int count) {
  ConstantIncreasingDouble(item, out, 0, 0, count);
}
void ConstantByIndicesFloat(const Item& item, float* out, const float*, int count) {
  ConstantIncreasingFloat(item, out, 0, 0, count);
}
// The entries are matched to ItemOperations by position. The compiler rejects a float function in
// a double slot, but the two slopes and Get share one signature, so swapping those would go
// unnoticed. The table has static storage, so items copied as bytes keep a valid pointer to it.
const MEnvelopeComputer::ItemOperations kConstantOperations = {
    ConstantGet, ConstantIncreasingDouble, ConstantIncreasingFloat, ConstantByIndicesDouble, ConstantByIndicesFloat,
    Flat, Flat};

// ---- Line and repeating shapes (MEnvelopeComputerItemData kernels) -----------------------

#define GLARVEX_SEGMENT_BATCH_(Shape)                                                                     \
  void Shape##IncreasingDouble(const Item& item, double* out, double start, double step, int count) {    \
    MEnvelope_Item##Shape##_GetIncreasing_DoublePtr(item.m_Data, out, start, step, count);               \
  }                                                                                                       \
  void Shape##IncreasingFloat(const Item& item, float* out, double start, double step, int count) {      \
    MEnvelope_Item##Shape##_GetIncreasing_FloatPtr(item.m_Data, out, start, step, count);                \
  }                                                                                                       \
  void Shape##ByIndicesDouble(const Item& item, double* out, const double* xs, int count) {              \
    MEnvelope_Item##Shape##_GetByIndices_DoublePtr(item.m_Data, out, xs, count);                         \
  }                                                                                                       \
  void Shape##ByIndicesFloat(const Item& item, float* out, const float* xs, int count) {                 \
    MEnvelope_Item##Shape##_GetByIndices_FloatPtr(item.m_Data, out, xs, count);                          \
  }

// Each line generates the four batch functions of one shape and pastes the shape's name into the
// names of its kernel pointers. A new shape needs four pointers named to this pattern, a Get
// function and a line in the operations list further down. Start and step stay double even when
// the output is float.
GLARVEX_SEGMENT_BATCH_(Linear)
GLARVEX_SEGMENT_BATCH_(Stairs)
GLARVEX_SEGMENT_BATCH_(Pulses)
GLARVEX_SEGMENT_BATCH_(Saw)
GLARVEX_SEGMENT_BATCH_(Triangles)
GLARVEX_SEGMENT_BATCH_(Sines)
#undef GLARVEX_SEGMENT_BATCH_

double LinearGet(const Item& item, double x) {
  return x * item.m_Data.linear.slope + item.m_Data.linear.intercept;
}
// A line has the same slope on both sides of every x, so this one function fills both slope
// entries.
double LinearSlope(const Item& item, double) { return item.m_Data.linear.slope; }

double StairsGet(const Item& item, double x) {
  const auto& s = item.m_Data.stairs;
  // With four stairs from (0, 0) to (1, 1), stairsPerX is 4 and stairHeight 0.25: x = 0.6 gives
  // 2.4, cut to 2, so the value is 0.5. Just before x = 1 the count is 3 and the value 0.75.
  // Truncation instead of floor means that positions up to one stair width before the start still
  // give startValue.
  return s.startValue + TruncateAsInt32((x - s.startX) * s.stairsPerX) * s.stairHeight;
}

double PulsesGet(const Item& item, double x) {
  const auto& p = item.m_Data.pulses;
  const double k = TruncateAsInt32((x - p.startX) * p.halfPeriodsPerX);
  // The test is against zero, not one, because fmod keeps the sign of k: an odd count before the
  // start gives −1. The out-of-range result of TruncateAsInt32 is even and therefore selects
  // firstValue.
  return std::fmod(k, 2.0) != 0 ? p.secondValue : p.firstValue;
}

double SawGet(const Item& item, double x) {
  const auto& s = item.m_Data.saw;
  const double t = (x - s.startX) * s.teethPerX;
  // Subtracting the floor keeps the fraction in 0 to 1 for positions before the start as well, so
  // the teeth continue there in the same direction. A position exactly on a period boundary gives
  // baseValue. With two teeth over 0 to 1, x = 0.75 gives t = 1.5 and half the height.
  return s.baseValue + (t - std::floor(t)) * s.height;
}

double TrianglesGet(const Item& item, double x) {
  const auto& s = item.m_Data.triangles;
  const double t = (x - s.startX) * s.periodsPerX;
  const double f = t - std::floor(t);
  // Folds the fraction into a triangle: f = 0 gives 0, f = 0.25 gives 0.5, f = 0.5 gives 1 and f =
  // 0.75 gives 0.5 again.
  return s.baseValue + (1 - std::fabs(2 * f - 1)) * s.height;
}

double SinesGet(const Item& item, double x) {
  const auto& s = item.m_Data.sines;
  // At startX the sine is −1, so the value is midValue − halfAmplitude, which is the base.
  // halfAmplitude may be negative, and the wave then starts at its top.
  return s.midValue + s.halfAmplitude * std::sin((x - s.startX) * s.phaseRate - kPi / 2);
}

#define GLARVEX_SEGMENT_OPERATIONS_(Shape, Left, Right)                                                  \
  const MEnvelopeComputer::ItemOperations k##Shape##Operations = {                                      \
      Shape##Get, Shape##IncreasingDouble, Shape##IncreasingFloat, Shape##ByIndicesDouble,              \
      Shape##ByIndicesFloat, Left, Right};

// The last two arguments are the left and right slopes. Saw, triangles and sines have no exact
// slope function here and use the numeric pair.
GLARVEX_SEGMENT_OPERATIONS_(Linear, LinearSlope, LinearSlope)
GLARVEX_SEGMENT_OPERATIONS_(Stairs, Flat, Flat)
GLARVEX_SEGMENT_OPERATIONS_(Pulses, Flat, Flat)
GLARVEX_SEGMENT_OPERATIONS_(Saw, NumericLeft, NumericRight)
GLARVEX_SEGMENT_OPERATIONS_(Triangles, NumericLeft, NumericRight)
GLARVEX_SEGMENT_OPERATIONS_(Sines, NumericLeft, NumericRight)

// ---- Curves (MInterpolation kernels) -----------------------------------------------------

#define GLARVEX_CURVE_BATCH_(Kind, member)                                                                \
  void Kind##IncreasingDouble(const Item& item, double* out, double start, double step, int count) {     \
    MInterpolation_##Kind##_GetIncreasing_DoublePtr(item.m_Curve.member, out, start, step, count);        \
  }                                                                                                        \
  void Kind##IncreasingFloat(const Item& item, float* out, double start, double step, int count) {       \
    MInterpolation_##Kind##_GetIncreasing_FloatPtr(item.m_Curve.member, out, start, step, count);         \
  }                                                                                                        \
  void Kind##ByIndicesDouble(const Item& item, double* out, const double* xs, int count) {               \
    MInterpolation_##Kind##_GetByIndices_DoublePtr(item.m_Curve.member, out, xs, count);                  \
  }                                                                                                        \
  void Kind##ByIndicesFloat(const Item& item, float* out, const float* xs, int count) {                  \
    MInterpolation_##Kind##_GetByIndices_FloatPtr(item.m_Curve.member, out, xs, count);                   \
  }

GLARVEX_CURVE_BATCH_(Quadratic, quadratic)
GLARVEX_CURVE_BATCH_(Cubic, cubic)
GLARVEX_CURVE_BATCH_(FourthOrder, fourthOrder)
GLARVEX_CURVE_BATCH_(Exponential, exponential)
#undef GLARVEX_CURVE_BATCH_

double QuadraticGet(const Item& item, double x) { return item.m_Curve.quadratic.Get(x); }
// The derivative of a polynomial is the same from either side, so the quadratic, cubic and
// fourth-order tables each list one exact slope function twice.
double QuadraticSlope(const Item& item, double x) { return item.m_Curve.quadratic.GetDerivative(x); }
double CubicGet(const Item& item, double x) { return item.m_Curve.cubic.Get(x); }
double CubicSlope(const Item& item, double x) { return item.m_Curve.cubic.GetDerivative(x); }
double FourthOrderGet(const Item& item, double x) { return item.m_Curve.fourthOrder.Get(x); }
double FourthOrderSlope(const Item& item, double x) { return item.m_Curve.fourthOrder.GetDerivative(x); }
double ExponentialGet(const Item& item, double x) { return item.m_Curve.exponential.Get(x); }

const MEnvelopeComputer::ItemOperations kQuadraticOperations = {
    QuadraticGet, QuadraticIncreasingDouble, QuadraticIncreasingFloat, QuadraticByIndicesDouble,
    QuadraticByIndicesFloat, QuadraticSlope, QuadraticSlope};
const MEnvelopeComputer::ItemOperations kCubicOperations = {
    CubicGet, CubicIncreasingDouble, CubicIncreasingFloat, CubicByIndicesDouble, CubicByIndicesFloat,
    CubicSlope, CubicSlope};
const MEnvelopeComputer::ItemOperations kFourthOrderOperations = {
    FourthOrderGet, FourthOrderIncreasingDouble, FourthOrderIncreasingFloat, FourthOrderByIndicesDouble,
    FourthOrderByIndicesFloat, FourthOrderSlope, FourthOrderSlope};
// The power law has no exact slope function here, so its slopes come from the numeric pair, at two
// evaluations each.
const MEnvelopeComputer::ItemOperations kExponentialOperations = {
    ExponentialGet, ExponentialIncreasingDouble, ExponentialIncreasingFloat, ExponentialByIndicesDouble,
    ExponentialByIndicesFloat, NumericLeft, NumericRight};

// Bezier: a record whose x is linear in t holds a quadratic in x and runs the quadratic
// kernels; the others run the Bezier kernels.
MInterpolation::Quadratic AsQuadratic(const MInterpolation::BezierQuadratic& b) {
  // The coefficients go from the highest power to the constant, the same order in which
  // ItemQuadratic fills its record. The result is a temporary that lives until the kernel call it
  // is passed to returns.
  return {b.coeff2, b.coeff1, b.coeff0};
}
double BezierGet(const Item& item, double x) { return item.m_Curve.bezier.Get(x); }
void BezierIncreasingDouble(const Item& item, double* out, double start, double step, int count) {
  const auto& b = item.m_Curve.bezier;
  // The flag is tested once per run, not per sample. All four batch functions of this class must
  // test it the same way, because it decides what the record's coefficients mean.
  if (b.isLinear) MInterpolation_Quadratic_GetIncreasing_DoublePtr(AsQuadratic(b), out, start, step, count);
  else MInterpolation_BezierQuadratic_GetIncreasing_DoublePtr(b, out, start, step, count);
}
void BezierIncreasingFloat(const Item& item, float* out, double start, double step, int count) {
  const auto& b = item.m_Curve.bezier;
  if (b.isLinear) MInterpolation_Quadratic_GetIncreasing_FloatPtr(AsQuadratic(b), out, start, step, count);
  else MInterpolation_BezierQuadratic_GetIncreasing_FloatPtr(b, out, start, step, count);
}
void BezierByIndicesDouble(const Item& item, double* out, const double* xs, int count) {
  const auto& b = item.m_Curve.bezier;
  if (b.isLinear) MInterpolation_Quadratic_GetByIndices_DoublePtr(AsQuadratic(b), out, xs, count);
  else MInterpolation_BezierQuadratic_GetByIndices_DoublePtr(b, out, xs, count);
}
void BezierByIndicesFloat(const Item& item, float* out, const float* xs, int count) {
  const auto& b = item.m_Curve.bezier;
  if (b.isLinear) MInterpolation_Quadratic_GetByIndices_FloatPtr(AsQuadratic(b), out, xs, count);
  else MInterpolation_BezierQuadratic_GetByIndices_FloatPtr(b, out, xs, count);
}
// Both forms of the record share this table, so the slopes are numeric even when the curve is a
// plain quadratic in x.
const MEnvelopeComputer::ItemOperations kBezierOperations = {
    BezierGet, BezierIncreasingDouble, BezierIncreasingFloat, BezierByIndicesDouble, BezierByIndicesFloat,
    NumericLeft, NumericRight};

// The evenly spaced runs of a two-piece curve: the first m samples (those up to and
// including the split) from the first piece, the rest from the second.
template <class Out, class Piece>
void SplitRun(double split, Out* out, double start, double step, int count, const Piece& piece) {
  // Returning early keeps a negative count from reaching the split arithmetic and the pieces.
  if (count <= 0) return;
  int first = 0;
  // A run starting at or after the split leaves first at 0 and goes wholly to the second piece.
  // That also holds for a sample exactly on the split, where both pieces have the middle point's
  // value.
  if (split > start) {
    // Counts the samples with start + i·step no greater than split. With start 0, step 0.2 and
    // split 0.5 the quotient 2.5 is cut to 2, plus 1 gives 3 samples: 0, 0.2 and 0.4. The second
    // piece then begins at 0.6. With step 0.25 the sample at 0.5 itself still counts to the first
    // piece.
    const double m = std::trunc((split - start) / step) + 1;
    // The comparison is made in double before the conversion, so int(m) is reached only for values
    // below count and cannot overflow. A step of 0 makes m infinite, and the negated test then
    // gives the whole run to the first piece.
    first = !(m < count) ? count : (m > 0 ? int(m) : 0);
  }
  piece(0, out, start, first);
  // The second start is computed from the original start and the index, so out[i] still stands for
  // start + i·step after the split.
  piece(1, out + first, start + first * step, count - first);
}

double DoubleFourthOrderGet(const Item& item, double x) { return item.m_Curve.doubleFourthOrder.Get(x); }
template <class Out>
void DoubleFourthOrderIncreasing(const Item& item, Out* out, double start, double step, int count) {
  const auto& curve = item.m_Curve.doubleFourthOrder;
  SplitRun(curve.split, out, start, step, count, [&](int half, Out* to, double from, int n) {
    // SplitRun calls both pieces even when one has no samples, so the empty call has to end here
    // before it reaches a kernel.
    if (n <= 0) return;
    const auto& piece = half == 0 ? curve.first : curve.second;
    // The output type selects the kernel at compile time. Each half is an ordinary fourth-order
    // record, so the single-curve kernels serve it and no evenly spaced kernel for the double
    // curve is needed.
    if constexpr (sizeof(Out) == sizeof(double)) MInterpolation_FourthOrder_GetIncreasing_DoublePtr(piece, to, from, step, n);
    else MInterpolation_FourthOrder_GetIncreasing_FloatPtr(piece, to, from, step, n);
  });
}
// Positions in any order cannot be divided into two runs, so this goes to a kernel that receives
// the whole record with both halves and the split.
void DoubleFourthOrderByIndicesDouble(const Item& item, double* out, const double* xs, int count) {
  MInterpolation_DoubleFourthOrder_GetByIndices_DoublePtr(item.m_Curve.doubleFourthOrder, out, xs, count);
}
void DoubleFourthOrderByIndicesFloat(const Item& item, float* out, const float* xs, int count) {
  MInterpolation_DoubleFourthOrder_GetByIndices_FloatPtr(item.m_Curve.doubleFourthOrder, out, xs, count);
}
const MEnvelopeComputer::ItemOperations kDoubleFourthOrderOperations = {
    DoubleFourthOrderGet, DoubleFourthOrderIncreasing<double>, DoubleFourthOrderIncreasing<float>,
    DoubleFourthOrderByIndicesDouble, DoubleFourthOrderByIndicesFloat, NumericLeft, NumericRight};

double DoubleExponentialGet(const Item& item, double x) { return item.m_Curve.doubleExponential.Get(x); }
template <class Out>
void DoubleExponentialIncreasing(const Item& item, Out* out, double start, double step, int count) {
  const auto& curve = item.m_Curve.doubleExponential;
  SplitRun(curve.split, out, start, step, count, [&](int half, Out* to, double from, int n) {
    // Skips the half that received no samples, as in the fourth-order version.
    if (n <= 0) return;
    const auto& piece = half == 0 ? curve.first : curve.second;
    if constexpr (sizeof(Out) == sizeof(double)) MInterpolation_Exponential_GetIncreasing_DoublePtr(piece, to, from, step, n);
    else MInterpolation_Exponential_GetIncreasing_FloatPtr(piece, to, from, step, n);
  });
}
// As for the double fourth-order curve, unordered positions need the kernel that knows both
// halves.
void DoubleExponentialByIndicesDouble(const Item& item, double* out, const double* xs, int count) {
  MInterpolation_DoubleExponential_GetByIndices_DoublePtr(item.m_Curve.doubleExponential, out, xs, count);
}
void DoubleExponentialByIndicesFloat(const Item& item, float* out, const float* xs, int count) {
  MInterpolation_DoubleExponential_GetByIndices_FloatPtr(item.m_Curve.doubleExponential, out, xs, count);
}
const MEnvelopeComputer::ItemOperations kDoubleExponentialOperations = {
    DoubleExponentialGet, DoubleExponentialIncreasing<double>, DoubleExponentialIncreasing<float>,
    DoubleExponentialByIndicesDouble, DoubleExponentialByIndicesFloat, NumericLeft, NumericRight};

// Base and other end of saw, triangles and sines: negative curvature runs right to left.
void OrderedEnds(const Vec2& p0, const Vec2& p1, double c, double& base, double& other) {
  // The small tolerance makes a curvature that is zero apart from rounding count as zero, and the
  // shape then starts at p0.y. With y from 0 to 1 and c = −0.5 the base is 1 and the other value
  // 0, so the builders store a height of −1 and the shape runs downward from 1.
  base = c >= -1e-10 ? p0.y : p1.y;
  other = c >= -1e-10 ? p1.y : p0.y;
}

MInterpolation::Exponential MakeExponential(double start, double end, double startValue, double endValue,
                                            double exponent) {
  MInterpolation::Exponential e;
  // Position enters the curve as u = (x + offset)·scale, which is 0 at start and 1 at end. The two
  // must differ, because scale divides by their distance.
  e.offset = -start;
  e.scale = 1 / (end - start);
  e.base = startValue;
  e.range = endValue - startValue;
  e.exponent = exponent;
  // Kept beside the exponent so that evaluation does not divide. Both callers pass a positive
  // exponent: e^(3c) is above 0, and HalfExponent is bounded by its guards.
  e.inverseExponent = 1 / exponent;
  return e;
}

// The exponent of a double-exponential half: ln 2 / ln(1/a), both guarded, so that the
// half passes its middle at a = 0.5 ± 0.5·c.
double HalfExponent(double a) {
  // The exponent p is chosen so that a^p = 1/2, which makes the half pass through u = a at the
  // fraction 1 − a of its range. For a = 0.5 this gives p = 1, a straight line; a = 0.75 gives
  // about 2.41 and a = 0.25 gives 0.5. The guard keeps the logarithm finite at a = 0, where p is
  // about 0.03.
  const double inner = std::log(1 / (a > 1e-10 ? a : 1e-10));
  // This guard covers a = 1, where the logarithm is 0: the exponent becomes about 6.9e9 instead of
  // infinite.
  return std::log(2.0) / (inner > 1e-10 ? inner : 1e-10);
}

}  // namespace

// ---- Builders ----------------------------------------------------------------------------

MEnvelopeComputer::ItemConstant::ItemConstant(double end, double value) {
  // As in every builder here, the table and the record written below must belong together, since
  // the table's functions read that union member without checking. The builder classes add no
  // fields to Item, so a built segment can be stored as a plain Item.
  m_Operations = &kConstantOperations;
  // Written through m_Data although this item uses m_Curve: the end is the first double of every
  // record in the union, so GetEnd reads it the same way for all classes.
  SetEnd(end);
  m_Curve.value = value;
}

MEnvelopeComputer::ItemLinear::ItemLinear(const Vec2& p0, const Vec2& p1) {
  m_Operations = &kLinearOperations;
  SetEnd(p1.x);
  // The segment must have a width, since the slope divides by it; the same holds for the other
  // builders that divide by p1.x − p0.x.
  const double slope = (p1.y - p0.y) / (p1.x - p0.x);
  // The intercept refers to x = 0, not to the segment's start, which leaves one multiplication and
  // one addition per sample. From (1, 2) to (3, 6) the slope is 2 and the intercept 0.
  m_Data.linear = {p0.y - slope * p0.x, slope, {0, 0, 0}};
}

MEnvelopeComputer::ItemStairs::ItemStairs(const Vec2& p0, const Vec2& p1, double n) {
  m_Operations = &kStairsOperations;
  SetEnd(p1.x);
  // Dividing both width and height by n puts the last stair one height short of p1.y when n is
  // whole. The next segment supplies the end value.
  const double width = (p1.x - p0.x) / n;
  m_Data.stairs = {p0.x, p0.y, width, 1 / width, (p1.y - p0.y) / n};
}

MEnvelopeComputer::ItemPulses::ItemPulses(const Vec2& p0, const Vec2& p1, double c, double n) {
  m_Operations = &kPulsesOperations;
  SetEnd(p1.x);
  // With n = 2 over a width of 1 the half period is 0.25, so the segment holds four levels. With n
  // = 0.5 the half period is the whole width and only the first level appears.
  const double halfPeriod = (p1.x - p0.x) / (2 * n);
  // Positive curvature swaps the levels here, while saw, triangles and sines swap for negative
  // curvature. At c = 0 all four start from p0.y.
  const bool endFirst = c > 1e-10;
  m_Data.pulses = {p0.x, endFirst ? p1.y : p0.y, endFirst ? p0.y : p1.y, halfPeriod, 1 / halfPeriod};
}

MEnvelopeComputer::ItemSaw::ItemSaw(const Vec2& p0, const Vec2& p1, double c, double n) {
  m_Operations = &kSawOperations;
  SetEnd(p1.x);
  double base, other;
  OrderedEnds(p0, p1, c, base, other);
  m_Data.saw = {p0.x, base, other - base, n / (p1.x - p0.x), 0};
}

MEnvelopeComputer::ItemTriangles::ItemTriangles(const Vec2& p0, const Vec2& p1, double c, double n) {
  m_Operations = &kTrianglesOperations;
  SetEnd(p1.x);
  double base, other;
  OrderedEnds(p0, p1, c, base, other);
  // Half a period is left out so that a whole n ends on a peak, meeting the other value at p1.x: n
  // = 2 gives 1.5 periods. At n = 0.5 the rate is 0 and the segment stays at the base.
  m_Data.triangles = {p0.x, base, other - base, 0, (n - 0.5) / (p1.x - p0.x)};
}

MEnvelopeComputer::ItemSines::ItemSines(const Vec2& p0, const Vec2& p1, double c, double n) {
  m_Operations = &kSinesOperations;
  SetEnd(p1.x);
  double base, other;
  OrderedEnds(p0, p1, c, base, other);
  const double half = (other - base) / 2;
  // Taking π from the total phase ends a whole number of waves at the opposite extreme. For n = 1
  // the phase runs from −π/2 to π/2, so the value goes once from base to other.
  m_Data.sines = {p0.x, base + half, half, 0, (2 * kPi * n - kPi) / (p1.x - p0.x)};
}

MEnvelopeComputer::ItemQuadratic::ItemQuadratic(const Vec2& p0, const Vec2& p1, double c) {
  m_Operations = &kQuadraticOperations;
  SetEnd(p1.x);
  const double dx = p1.x - p0.x;
  const double dy = p1.y - p0.y;
  const double s = (1 - c) * dy / dx;
  // Solves for the curvature that reaches p1 after leaving p0 with slope s; it equals c·dy/dx².
  const double a = (dy - s * dx) / (dx * dx);
  // The parabola around p0.x is expanded into powers of absolute x. From (1, 0) to (3, 4) with c =
  // 0.5, s is 1 and a is 0.5, giving 0.5·x² − 0.5, which is 0 at x = 1 and 4 at x = 3.
  m_Curve.quadratic = {a, s - 2 * p0.x * a, p0.y + a * p0.x * p0.x - s * p0.x};
}

MInterpolation::FourthOrder MEnvelopeComputer::ItemFourthOrder::MakeCurve(const Vec2& p0, const Vec2& p1,
                                                                          double c) {
  const double dx = p1.x - p0.x;
  const double dy = p1.y - p0.y;
  // Widths below 1e-5 are treated as 1e-5, which bounds the fourth power of f at 1e20. A narrower
  // segment therefore ends before its curve has reached p1.y.
  const double f = 1 / (dx > 1e-5 ? dx : 1e-5);
  MInterpolation::FourthOrder q;
  q.offset = -p0.x;
  q.coeff0 = p0.y;
  // Shared by both forms, since expanding (1 − t)⁴ also gives +t⁴. At c = 0 the branch below
  // leaves only coeff1 = dy·f, the straight line.
  q.coeff4 = c * dy * f * f * f * f;
  if (c > 0) {
    q.coeff3 = 0;
    q.coeff2 = 0;
    q.coeff1 = (1 - c) * dy * f;
  } else {
    // The mirrored form: y0 + dy·(t + c·((1 − t)⁴ − (1 − t))).
    q.coeff3 = -4 * c * dy * f * f * f;
    q.coeff2 = 6 * c * dy * f * f;
    // The −3c combines −4t from the fourth power with +t from −(1 − t). For c = −1 the curve
    // starts with four times the average slope and arrives flat.
    q.coeff1 = (1 - 3 * c) * dy * f;
  }
  return q;
}

MEnvelopeComputer::ItemFourthOrder::ItemFourthOrder(const Vec2& p0, const Vec2& p1, double c) {
  m_Operations = &kFourthOrderOperations;
  SetEnd(p1.x);
  m_Curve.fourthOrder = MakeCurve(p0, p1, c);
}

MEnvelopeComputer::ItemExponencial::ItemExponencial(const Vec2& p0, const Vec2& p1, double c) {
  m_Operations = &kExponentialOperations;
  SetEnd(p1.x);
  // c = 0 gives exponent 1 and a straight line. A positive c holds the curve near p0.y first (c =
  // 1 gives about 20.1), and a negative c makes it rise early.
  m_Curve.exponential = MakeExponential(p0.x, p1.x, p0.y, p1.y, std::exp(3 * c));
}

// Both factors map −1 to p0 and 1 to p1. With cx = 0 and c = 0 the control point is the segment's
// middle and the curve is a straight line; cx = 0 alone keeps x linear in t.
MEnvelopeComputer::ItemBezier::ItemBezier(const Vec2& p0, const Vec2& p1, double cx, double c)
    : ItemBezier(p0, Vec2(p0.x + (0.5 * cx + 0.5) * (p1.x - p0.x), p0.y + 0.5 * (c + 1) * (p1.y - p0.y)), p1) {}

MEnvelopeComputer::ItemBezier::ItemBezier(const Vec2& p0, const Vec2& control, const Vec2& p1) {
  m_Operations = &kBezierOperations;
  SetEnd(p1.x);
  m_Curve.bezier.Initialize(p0, control, p1);
}

MEnvelopeComputer::ItemDoubleFourthOrder::ItemDoubleFourthOrder(const Vec2& p0, const Vec2& p1, double c) {
  m_Operations = &kDoubleFourthOrderOperations;
  SetEnd(p1.x);
  const Vec2 middle((p0.x + p1.x) / 2, (p0.y + p1.y) / 2);
  m_Curve.doubleFourthOrder.first = ItemFourthOrder::MakeCurve(p0, middle, c);
  // The opposite sign makes the slopes agree at the middle. For c = 0.5 the first half ends, and
  // the second starts, with 2.5 times the average slope, so the curve has no corner there.
  m_Curve.doubleFourthOrder.second = ItemFourthOrder::MakeCurve(middle, p1, -c);
  m_Curve.doubleFourthOrder.split = middle.x;
}

MEnvelopeComputer::ItemDoubleExponential::ItemDoubleExponential(const Vec2& p0, const Vec2& p1, double c) {
  m_Operations = &kDoubleExponentialOperations;
  SetEnd(p1.x);
  const Vec2 middle((p0.x + p1.x) / 2, (p0.y + p1.y) / 2);
  // The halves receive mirrored arguments that sum to 1. For c = 0.5 they are 0.75 and 0.25,
  // giving exponents of about 2.41 and 0.5: slow departure from p0, then slow arrival at p1.
  m_Curve.doubleExponential.first = MakeExponential(p0.x, middle.x, p0.y, middle.y, HalfExponent(0.5 * c + 0.5));
  m_Curve.doubleExponential.second = MakeExponential(middle.x, p1.x, middle.y, p1.y, HalfExponent(0.5 - 0.5 * c));
  m_Curve.doubleExponential.split = middle.x;
}

MEnvelopeComputer::ItemCubic::ItemCubic(const Vec2& p0, double d0, const Vec2& p1, double d1) {
  // Needs both end slopes up front. A segment whose slopes are not known yet keeps a null table
  // instead, which is what IsPlaceholder tests.
  m_Operations = &kCubicOperations;
  SetEnd(p1.x);
  m_Curve.cubic.InitializeByDerivatives(p0, d0, p1, d1);
}
