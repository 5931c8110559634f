#pragma once
// MRectT<T>: a rectangle over int or double, (left, top, right, bottom) with the right and
// bottom edges inclusive, so an int rectangle covers the pixels left..right, top..bottom
// and its width is right - left + 1. It is empty when right < left or bottom < top; the
// empty rectangle that operations reset to is (0, 0, -1, -1). A plain value copied as bytes.
#include "kernel/MVector2D.h"

template <class T>
struct MRectT {
  T left{};
  T top{};
  T right{static_cast<T>(-1)};
  T bottom{static_cast<T>(-1)};

  constexpr MRectT() = default;
  constexpr MRectT(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
  // The rectangle at position with size (width, height).
  static constexpr MRectT FromPositionAndSize(MVector2DT<T> position, MVector2DT<T> size) {
    return MRectT(position.x, position.y, position.x + size.x - 1, position.y + size.y - 1);
  }

  constexpr bool IsEmpty() const { return right < left || bottom < top; }
  // right - left + 1 and bottom - top + 1 (0 or negative for an empty rectangle).
  constexpr T GetWidth() const { return right - left + 1; }
  constexpr T GetHeight() const { return bottom - top + 1; }
  constexpr MVector2DT<T> GetSize() const { return {GetWidth(), GetHeight()}; }
  constexpr MVector2DT<T> GetTopLeft() const { return {left, top}; }

  // The common part of both; empty (not normalised) when they do not meet.
  constexpr MRectT Intersect(const MRectT& other) const {
    return MRectT(left > other.left ? left : other.left, top > other.top ? top : other.top,
                  right < other.right ? right : other.right, bottom < other.bottom ? bottom : other.bottom);
  }
  constexpr bool Contains(MVector2DT<T> point) const {
    return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
  }
  // Moved by offset (all four edges).
  constexpr MRectT operator+(MVector2DT<T> offset) const {
    return MRectT(left + offset.x, top + offset.y, right + offset.x, bottom + offset.y);
  }
  constexpr MRectT operator-(MVector2DT<T> offset) const {
    return MRectT(left - offset.x, top - offset.y, right - offset.x, bottom - offset.y);
  }
  constexpr bool operator==(const MRectT& other) const = default;
};
