#pragma once
// MXYPadCorners: the blend computation of the XY pad, without any GUI type, so that the
// macro controls' processing side can include it alone. A pad knows n corners (four on the
// field's corners, or three or more on a circle) and blends settings kept per corner by
// weights of the point's nearness to each corner. MXYPad derives from it.
#include "kernel/MVector2D.h"

class MXYPadCorners {
 public:
  // The most corners the computation takes; larger counts write nothing.
  static constexpr int kMaxCorners = 128;

  // [any-thread, lock-free] Blend weights of the n corners for point (ratios 0..1, y
  // downwards), summing to 1: four corners (top-left, top-right, bottom-left, bottom-right)
  // bilinear, the power ignored; other counts on a circle, by the inverse of the distance
  // raised to power (a distance below 1e-10 counts as 1e-10, so a point on a corner takes
  // almost all of the weight). corners, when given, receives the n corner positions.
  // n below 1 or above kMaxCorners writes nothing. Allocates nothing (the working arrays
  // live on the stack).
  static void GetCornerWeights(int n, MVector2DT<double> point, double* weights, MVector2DT<double>* corners,
                               double power);
  // [any-thread, lock-free] The corner positions alone, ratios in the field, y downwards:
  // four corners on the field's corners; other counts on the inscribed circle, a triangle
  // starting at the top centre, others at the right middle, running against increasing
  // angles for the triangle and with them otherwise. n below 1 or above kMaxCorners writes
  // nothing.
  static void GetCornerPositions(int n, MVector2DT<double>* corners);
};
