#pragma once
// MPolygonT: a list of points (integer or fractional) for the polygon, polyline and graph
// operations of the drawers. The drawers never change a polygon they are given; an offset
// passed beside it is added to every point when drawing.
//
// Threads: a plain value; one thread at a time.
#include <vector>

template <class Point>
class MPolygonT {
 public:
  MPolygonT() = default;
  MPolygonT(std::initializer_list<Point> points) : m_Points(points) {}
  void Add(const Point& point) { m_Points.push_back(point); }
  void Clear() { m_Points.clear(); }
  int GetCount() const { return static_cast<int>(m_Points.size()); }
  Point& operator[](int index) { return m_Points[static_cast<size_t>(index)]; }
  const Point& operator[](int index) const { return m_Points[static_cast<size_t>(index)]; }

  std::vector<Point> m_Points;
};
