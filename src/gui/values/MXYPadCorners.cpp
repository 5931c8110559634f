#include "gui/values/MXYPadCorners.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Below this a power counts as one of the special ones, and a distance or a weight sum as
// zero.
constexpr double kTiny = 1e-10;

bool Near(double power, double special) { return std::fabs(power - special) < kTiny; }

// The cosine and sine of the angle step of every corner count, made once when the library
// loads, so that the processing side computes no sine or cosine per call.
struct StepTable {
  StepTable() {
    for (int n = 1; n <= MXYPadCorners::kMaxCorners; ++n) {
      // A triangle runs against increasing angles.
      double step = n == 3 ? -2 * std::numbers::pi / 3 : 2 * std::numbers::pi / n;
      if (std::fabs(step) < kTiny) step = 0;
      cosines[n] = std::cos(step);
      sines[n] = std::sin(step);
    }
  }
  double cosines[MXYPadCorners::kMaxCorners + 1] = {};
  double sines[MXYPadCorners::kMaxCorners + 1] = {};
};
const StepTable kSteps;

}  // namespace

void MXYPadCorners::GetCornerPositions(int n, MVector2DT<double>* corners) {
  if (n < 1 || n > kMaxCorners) return;
  if (n == 4) {
    corners[0] = {0, 0};
    corners[1] = {1, 0};
    corners[2] = {0, 1};
    corners[3] = {1, 1};
    return;
  }
  // A triangle starts at the top (angle -pi/2), other counts at angle 0; the angles are
  // stepped by rotating the first point.
  const bool triangle = n == 3;
  const double stepCos = kSteps.cosines[n], stepSin = kSteps.sines[n];
  double c = triangle ? 0.0 : 1.0, s = triangle ? -1.0 : 0.0;
  for (int i = 0; i < n; ++i) {
    corners[i] = {(c + 1) / 2, (s + 1) / 2};
    const double nextC = c * stepCos - s * stepSin;
    s = s * stepCos + c * stepSin;
    c = nextC;
  }
}

void MXYPadCorners::GetCornerWeights(int n, MVector2DT<double> point, double* weights, MVector2DT<double>* corners,
                                     double power) {
  if (n < 1 || n > kMaxCorners) return;
  const double x = point.x;
  const double y = point.y;
  if (n == 4) {
    weights[0] = (1 - x) * (1 - y);
    weights[1] = x * (1 - y);
    weights[2] = (1 - x) * y;
    weights[3] = x * y;
    if (corners) GetCornerPositions(4, corners);
    return;
  }
  MVector2DT<double> positions[kMaxCorners];
  GetCornerPositions(n, positions);
  if (corners) std::copy(positions, positions + n, corners);

  // Squared distances first: the even powers need no square root, and the general power
  // takes half the exponent of the squared distance instead of a root and a power.
  double squared[kMaxCorners];
  for (int i = 0; i < n; ++i) {
    const double dx = x - positions[i].x, dy = y - positions[i].y;
    squared[i] = dx * dx + dy * dy;
  }
  double* raised = weights;  // the distances to the power, turned into weights in place
  if (Near(power, 1)) {
    for (int i = 0; i < n; ++i) raised[i] = std::sqrt(squared[i]);
  } else if (Near(power, 2)) {
    for (int i = 0; i < n; ++i) raised[i] = squared[i];
  } else if (Near(power, 3)) {
    for (int i = 0; i < n; ++i) raised[i] = squared[i] * std::sqrt(squared[i]);
  } else if (Near(power, 4)) {
    for (int i = 0; i < n; ++i) raised[i] = squared[i] * squared[i];
  } else if (Near(power, 0.5)) {
    for (int i = 0; i < n; ++i) raised[i] = std::sqrt(std::sqrt(squared[i]));
  } else {
    // d^p = 2^((p / 2) log2 d^2): two cheap calls instead of pow's exact rounding, which the
    // normalised weights do not need; a zero distance gives 0 (floored below).
    const double half = power / 2;
    for (int i = 0; i < n; ++i) raised[i] = std::exp2(half * std::log2(squared[i]));
  }
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    // A point on a corner (or a NaN) weighs as if 1e-10 away.
    const double d = raised[i] >= kTiny ? raised[i] : kTiny;
    weights[i] = 1 / d;
    sum += weights[i];
  }
  const double scale = 1 / std::max(sum, kTiny);
  for (int i = 0; i < n; ++i) weights[i] *= scale;
}
