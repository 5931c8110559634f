#include "gui/MXYPadCorners.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Below this a power counts as one of the special ones, and a distance or a weight sum as
// zero.
constexpr double kTiny = 1e-10;

bool Near(double power, double special) { return std::fabs(power - special) < kTiny; }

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
  const double start = n == 3 ? -std::numbers::pi / 2 : 0.0;
  double step = n == 3 ? -2 * std::numbers::pi / 3 : 2 * std::numbers::pi / n;
  if (std::fabs(step) < kTiny) step = 0;
  for (int i = 0; i < n; ++i) {
    const double angle = start + i * step;
    corners[i] = {(std::cos(angle) + 1) / 2, (std::sin(angle) + 1) / 2};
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
    const double half = power / 2;
    for (int i = 0; i < n; ++i) raised[i] = std::pow(squared[i], half);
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
