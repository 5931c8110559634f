/*
 * Places a pad's corners in the unit square and turns a point's nearness to them into blend
 * weights. Four corners blend bilinearly; other counts sit on the circle inscribed in the square
 * and weigh by inverse distance, normalised at the end. The weights fetch the positions
 * themselves, so no earlier call is needed.
 */
#include "gui/MXYPad.h"

#include <cmath>
#include <algorithm>
#include <numbers>

void MXYPad::GetCornerPositions(int n, MVector2DT<double>* corners) {
  if (n == 4) {
    corners[0] = {0, 0};
    corners[1] = {1, 0};
    corners[2] = {0, 1};
    corners[3] = {1, 1};
    return;
  }
  // A triangle starts at the top centre and runs against increasing angles.
  const double a = n == 3 ? -std::numbers::pi / 2 : 0.0;
  const double s = n == 3 ? -2 * std::numbers::pi / 3 : 2 * std::numbers::pi / n;
  for (int i = 0; i < n; ++i) {
    const double angle = std::fabs(s) < 1e-10 ? a : a + i * s;
    // Moves cosine and sine from -1..1 to 0..1: a triangle's first angle, -90 degrees, gives (0.5,
    // 0).
    corners[i] = {(std::cos(angle) + 1) / 2, (std::sin(angle) + 1) / 2};
  }
}

void MXYPad::GetCornerWeights(int n, MVector2DT<double> point, double* weights, MVector2DT<double>* corners,
                              double power) {
  if (n < 1 || n > kMaxCorners) return;
  const double x = point.x;
  const double y = point.y;
  if (n == 4) {
    // The point (0.25, 0.5) gives 0.375, 0.125, 0.375 and 0.125.
    weights[0] = (1 - x) * (1 - y);
    weights[1] = x * (1 - y);
    weights[2] = (1 - x) * y;
    weights[3] = x * y;
    if (corners) GetCornerPositions(4, corners);
    return;
  }
  MVector2DT<double> positions[kMaxCorners];
  GetCornerPositions(n, positions);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    if (corners) corners[i] = positions[i];
    double d = std::hypot(x - positions[i].x, y - positions[i].y);
    if (std::fabs(power - 1) < 1e-10) {
    } else if (std::fabs(power - 2) < 1e-10) {
      d = d * d;
    } else if (std::fabs(power - 3) < 1e-10) {
      d = d * d * d;
    } else if (std::fabs(power - 4) < 1e-10) {
      d = (d * d) * (d * d);
    } else if (std::fabs(power - 0.5) < 1e-10) {
      d = std::sqrt(d);
    } else {
      d = std::pow(d, power);
    }
    // A point on a corner (or NaN) weighs as if 1e-10 away.
    if (!(d >= 1e-10)) d = 1e-10;
    // With two corners and power 1, the point (0.75, 0.5) has distances 0.25 and 0.75, inverses 4
    // and 1.33, and final weights 0.75 and 0.25.
    weights[i] = 1 / d;
    sum += weights[i];
  }
  sum = std::max(sum, 1e-10);
  for (int i = 0; i < n; ++i) weights[i] /= sum;
}
