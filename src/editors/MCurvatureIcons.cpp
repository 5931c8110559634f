#include "editors/MCurvatureIcons.h"

#include <cmath>

#include "graphics/MAlphaMaskShapes.h"

namespace {

using Point = MVector2DT<double>;
using Type = MEnvelopeItemType;

constexpr double kLow = 45, kHigh = 3, kHeight = 42;
constexpr int kDotRadius = 2;

double Fraction(double v) { return v - std::floor(v); }

// The exponential shape of "Mode 3" and the halves of "Double 2": 1 - (1 - s^p)^(1/p).
double Exponential(double s, double power, double inverse) {
  const double inner = 1 - std::pow(s, power);
  return 1 - std::pow(inner > 0 ? inner : 0.0, inverse);
}

// Strokes from the pen to each point in turn, the pen following.
struct Pen {
  MAlphaMask& mask;
  Point at{3, kLow};
  void To(Point next) {
    mask.LineF(at, next, MAlphaOp::Add{255});
    at = next;
  }
  void Dot(MVector2DT<int> centre) { mask.FillCircle(centre, kDotRadius, MAlphaOp::Add{255}); }
};

}  // namespace

double MCurvatureIcons::SampleCurve(int type, int column) {
  const double s = (column - 3) * 0.023809523809523808;
  switch (type) {
    case Type::Mode1:
      return s * s;
    case Type::Mode2:
      return s * s * s * s;
    case Type::Mode3:
      return Exponential(s, 14.879731724872837, 0.06720551273974976);
    case Type::Free1: {
      // The quadratic Bezier through (0, 0), (1, 0.6), (1, 1), read as y over x.
      const double b = 1 - std::sqrt(1 - s);
      return 1.2 * b - 0.2 * b * b;
    }
    case Type::Double1: {
      if (s < 0.5) {
        const double u = 2 * s;
        return 0.5 * (0.9 * u * u * u * u + 0.09999999999999998 * u);
      }
      const double u = 2 * s - 1;
      return 0.5 + 0.5 * (-0.9 * u * u * u * u + 3.6 * u * u * u - 5.4 * u * u + 3.7 * u);
    }
    case Type::Double2:
      if (s < 0.5) return 0.5 * Exponential(2 * s, 6.578813478960581, 0.15200309344505006);
      return 0.5 + 0.5 * Exponential(2 * (s - 0.5), 0.30102999566398114, 3.321928094887363);
    case Type::Smooth1:
    case Type::Smooth2:
      // The cubic from (0, 0) with slope 2 to (1, 1) with slope 3.
      return 3 * s * s * s - 4 * s * s + 2 * s;
    case Type::Saw:
      return Fraction((column - 3) * 0.07142857142857142);
    case Type::Triangles:
      return 1 - std::fabs(2 * Fraction((column - 3) * 0.05952380952380952) - 1);
    case Type::Sines:
      return 0.5 + 0.5 * std::sin((column - 3) * 0.3739991254273563 - 1.5707963267948966);
    default:
      return 0;
  }
}

void MCurvatureIcons::Draw(MAlphaMask& mask, int type) {
  mask.Create(MVector2DT<int>(kSize, kSize));
  mask.Fill(0);
  if (type < 0 || type >= kCount) return;
  Pen pen{mask};
  if (type == Type::Stairs) {
    // The middle steps at a third and two thirds of the height.
    const double first = kLow - kHeight * 0.33, second = kLow - kHeight * 0.66;
    for (const Point p : {Point(13.5, kLow), Point(13.5, first), Point(24, first), Point(24, second),
                          Point(34.5, second), Point(34.5, kHigh), Point(45, kHigh)})
      pen.To(p);
    return;
  }
  if (type == Type::Pulses) {
    for (const Point p : {Point(3, kHigh), Point(13.5, kHigh), Point(13.5, kLow), Point(24, kLow), Point(24, kHigh),
                          Point(34.5, kHigh), Point(34.5, kLow), Point(45, kLow), Point(45, kHigh)})
      pen.To(p);
    return;
  }
  const bool middleDot = type == Type::Mode1 || type == Type::Mode2 || type == Type::Mode3 ||
                         type == Type::Double1 || type == Type::Double2;
  for (int column = 4; column <= 44; ++column) {
    const Point p(column, kLow - kHeight * SampleCurve(type, column));
    if (std::fabs(p.x - pen.at.x) >= 1e-10 || std::fabs(p.y - pen.at.y) >= 1e-10) pen.To(p);
    if (middleDot && column == 24) pen.Dot(MVector2DT<int>(24, static_cast<int>(p.y)));
  }
  // The exponential curve stays below the corner at the last column: it is closed there.
  if (type == Type::Mode3 && (pen.at.x != 45 || pen.at.y != kHigh)) pen.To(Point(45, kHigh));
  // The curvature handle of the Bezier.
  if (type == Type::Free1) pen.Dot(MVector2DT<int>(45, 37));
}

void MCurvatureIcons::Create() {
  for (int type = 0; type < kCount; ++type) Draw(m_Icons[type], type);
}
