#pragma once
// MGeometry2D: plane geometry of the drawing code. ClipLine cuts a segment to a rectangle
// (Cohen-Sutherland edge moves): it returns 1 when part of the segment lies in the
// rectangle and replaces a and b by that part, ordered so that a has the smaller x
// (callers use the returned points, not the order they passed); 0 when nothing is visible.
// The double form needs a rectangle wider and higher than 1e-10 (a one-column rectangle
// clips everything away); the integer form is inclusive and takes a one-pixel rectangle,
// divides truncating toward zero after multiplying, and multiplies wide enough never to
// overflow.
//
// MToleranceComparator orders doubles for MListT::MergeSort, calling values within 1e-10
// equal, so the stable sort keeps nearly equal values in their order.
//
// Threads: pure functions.
#include <cstdint>

#include "kernel/MList.h"
#include "kernel/MRect.h"
#include "kernel/MVector2D.h"

namespace MGeometry2D {

namespace Detail {
enum : int { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

template <class T>
int Outcode(const MRectT<T>& r, const MVector2DT<T>& p) {
  return (p.x < r.left ? kLeft : 0) | (p.x > r.right ? kRight : 0) | (p.y < r.top ? kTop : 0) |
         (p.y > r.bottom ? kBottom : 0);
}

// The edge moves in the coordinate type W (double, or 64-bit integers for int points):
// a move along the segment by (d1 x d2) / d3.
template <class T, class W>
char ClipLine(const MRectT<T>& r, MVector2DT<T>& a, MVector2DT<T>& b) {
  if (a.x > b.x) {
    const MVector2DT<T> swap = a;
    a = b;
    b = swap;
  }
  int codeA = Outcode(r, a), codeB = Outcode(r, b);
  if (codeA & codeB) return 0;
  if ((codeA | codeB) & kLeft) {
    a.y = static_cast<T>(a.y + (W(b.y) - a.y) * (W(r.left) - a.x) / (W(b.x) - a.x));
    a.x = r.left;
  }
  if ((codeA | codeB) & kRight) {
    b.y = static_cast<T>(b.y + (W(a.y) - b.y) * (W(b.x) - r.right) / (W(b.x) - a.x));
    b.x = r.right;
  }
  codeA = Outcode(r, a);
  codeB = Outcode(r, b);
  if (codeA & codeB) return 0;
  if ((codeA | codeB) & kTop) {
    if (a.y < r.top) {
      a.x = static_cast<T>(a.x + (W(r.top) - a.y) * (W(b.x) - a.x) / (W(b.y) - a.y));
      a.y = r.top;
    } else {
      b.x = static_cast<T>(b.x + (W(r.top) - b.y) * (W(b.x) - a.x) / (W(b.y) - a.y));
      b.y = r.top;
    }
  }
  if ((codeA | codeB) & kBottom) {
    if (a.y > r.bottom) {
      a.x = static_cast<T>(a.x + (W(r.bottom) - a.y) * (W(b.x) - a.x) / (W(b.y) - a.y));
      a.y = r.bottom;
    } else {
      b.x = static_cast<T>(b.x + (W(r.bottom) - b.y) * (W(b.x) - a.x) / (W(b.y) - a.y));
      b.y = r.bottom;
    }
  }
  return 1;
}
}  // namespace Detail

inline char ClipLine(const MRectT<double>& r, MVector2DT<double>& a, MVector2DT<double>& b) {
  if (r.right <= r.left + 1e-10 || r.bottom <= r.top + 1e-10) return 0;
  return Detail::ClipLine<double, double>(r, a, b);
}

inline char ClipLine(const MRectT<int>& r, MVector2DT<int>& a, MVector2DT<int>& b) {
  if (r.right < r.left || r.bottom < r.top) return 0;
  // Differences of ints need 33 bits, their products 66.
  __extension__ typedef __int128 Wide;
  return Detail::ClipLine<int, Wide>(r, a, b);
}

}  // namespace MGeometry2D

struct MToleranceComparator {
  int operator()(double lhs, double rhs) const { return lhs - rhs > 1e-10 ? 1 : (rhs - lhs > 1e-10 ? -1 : 0); }
};

// The list of plain doubles that graph editors and the tuner sort with MToleranceComparator.
using MDoubleList = MListT<double, 0, 1, 0>;
