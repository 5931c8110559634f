#pragma once
// MXYPad: the two-dimensional value pad. Here its blend computation: a pad knows n corners
// (four on the field's corners, or three or more on a circle) and blends settings kept per
// corner by weights of the point's nearness to each corner.
#include "kernel/MVector2D.h"

class MXYPad {
 public:
  // [any-thread, lock-free] Blend weights of the n corners for point (x, y in 0..1, y
  // downwards), summing to 1: four corners (top-left, top-right, bottom-left,
  // bottom-right) bilinear, the power ignored; other counts on a circle, by the inverse of
  // the distance raised to power. corners, when given, receives the n corner positions.
  // n below 1 or above kMaxCorners writes nothing. Allocates nothing.
  static void GetCornerWeights(int n, MVector2DT<double> point, double* weights, MVector2DT<double>* corners,
                               double power);
  // The corner positions alone (see GetCornerWeights).
  static void GetCornerPositions(int n, MVector2DT<double>* corners);
  static constexpr int kMaxCorners = 128;
};
