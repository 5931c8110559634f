#pragma once
// MPolygonT: a list of points (integer or fractional) for the polygon, polyline and graph
// operations of the drawers. Up to 32 points live inside the object, more in one heap block
// that grows to the next power of two. The fills, graph fills and polylines never change a
// polygon they are given (the software drawer closes a graph's outline in a polygon of its
// own). An offset passed beside a polygon is added to every point when drawing.
//
// Threads: a plain value; one thread at a time.
#include <initializer_list>

#include "kernel/MList.h"

template <class Point>
class MPolygonT {
 public:
  MPolygonT() = default;
  MPolygonT(std::initializer_list<Point> points) {
    m_Points.AllocateUp(static_cast<int>(points.size()));
    for (const Point& point : points) m_Points.Add(point);
  }
  void Add(const Point& point) { m_Points.Add(point); }
  // Keeps the first n points; the storage is fitted to what stays.
  void DeleteAllFrom(int n) { m_Points.DeleteAllFrom(n); }
  // Empties the list and releases a heap block.
  void Clear() { m_Points.Clear(); }
  int GetCount() const { return m_Points.GetCount(); }
  Point& operator[](int index) { return m_Points[index]; }
  const Point& operator[](int index) const { return m_Points[index]; }

  MStaticList<Point, 32> m_Points;
};
