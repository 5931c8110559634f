#pragma once
// MVector2DT<T>: a 2-D point or size over int or double, a plain value copied as bytes.
// Only what its present users need is here; geometry operations join as users arrive.
template <class T>
struct MVector2DT {
  T x{};
  T y{};

  constexpr MVector2DT() = default;
  constexpr MVector2DT(T xValue, T yValue) : x(xValue), y(yValue) {}

  constexpr MVector2DT operator+(const MVector2DT& other) const { return {x + other.x, y + other.y}; }
  constexpr MVector2DT operator-(const MVector2DT& other) const { return {x - other.x, y - other.y}; }
  constexpr bool operator==(const MVector2DT& other) const = default;
};
