#pragma once
// MGraphWithRanges<Base>: the standard mapping between a graph's own value ranges and the
// editor's pixels under the current zoom. Base is an MGraph carrying the ranges as
// m_MinX, m_MaxX, m_MinY, m_MaxY (MGraphWithRangesBase is the plain one).
//
// X runs from the field's left pixel, Y from its bottom pixel upwards. With kZoomX (kZoomY)
// the axis shows the editor's zoom window of the range, otherwise always the whole range.
// The mapping is recomputed only by Actualise, which Zoomed runs; graphs paint and hit-test
// with the stored mapping.
//
// A zero-width range, a zero-size zoom window or a one-pixel field would divide by zero:
// an axis whose divisor is below 1e-12 keeps its previous finite mapping (0 before the
// first), and pixels are only ever made from finite numbers.
//
// Threads: [main-thread], as MGraph.
#include <cmath>

#include "editors/MGraph.h"
#include "editors/MGraphEditor.h"

// The graph whose value ranges are plain members (default 0 .. 1 on both axes).
class MGraphWithRangesBase : public MGraph {
 public:
  void GetRange(double& minX, double& maxX, double& minY, double& maxY) override {
    minX = m_MinX, maxX = m_MaxX, minY = m_MinY, maxY = m_MaxY;
  }

  double m_MinX = 0, m_MaxX = 1, m_MinY = 0, m_MaxY = 1;
};

template <class Base>
class MGraphWithRanges : public Base {
 public:
  // Smaller divisors leave an axis's mapping as it was.
  static constexpr double kMinDivisor = 1e-12;

  // [main-thread] Recomputes the mapping from the ranges, the editor's field and zoom.
  void Actualise(MGraphEditor& editor) {
    // A base that takes its ranges from elsewhere (an envelope) copies them in first.
    if constexpr (requires(Base& base) { base.CopyDisplayRanges(); }) Base::CopyDisplayRanges();
    m_Range[0] = Base::m_MinX, m_Range[1] = Base::m_MaxX, m_Range[2] = Base::m_MinY, m_Range[3] = Base::m_MaxY;
    const double x0 = Base::m_MinX, x1 = Base::m_MaxX, y0 = Base::m_MinY, y1 = Base::m_MaxY;
    m_OriginX = editor.m_FieldLeft;
    m_OriginY = editor.m_FieldBottom;

    const bool zoomX = (Base::m_Flags & MGraph::kZoomX) != 0;
    const double vx0 = zoomX ? x0 + editor.GetZoomMinX() * (x1 - x0) : x0;
    const double w = zoomX ? (editor.GetZoomMaxX() - editor.GetZoomMinX()) * (x1 - x0) : x1 - x0;
    const double pixelsX = static_cast<double>(editor.m_FieldRight) - editor.m_FieldLeft;
    if (Usable(w) && Usable(pixelsX) && std::isfinite(vx0)) {
      m_StartX = vx0;
      m_ScaleX = pixelsX / w;
      m_ValuesPerPixelX = w / pixelsX;
    }

    const bool zoomY = (Base::m_Flags & MGraph::kZoomY) != 0;
    const double vy0 = zoomY ? y0 + editor.GetZoomMinY() * (y1 - y0) : y0;
    const double h = zoomY ? (editor.GetZoomMaxY() - editor.GetZoomMinY()) * (y1 - y0) : y1 - y0;
    const double pixelsY = static_cast<double>(editor.m_FieldBottom) - editor.m_FieldTop;
    if (Usable(h) && Usable(pixelsY) && std::isfinite(vy0)) {
      m_StartY = vy0;
      m_ScaleY = -pixelsY / h;
      m_ValuesPerPixelY = -h / pixelsY;
    }

    if (Usable(x1 - x0)) m_InvRangeX = 1 / (x1 - x0);
    if (Usable(y1 - y0)) m_InvRangeY = 1 / (y1 - y0);
  }
  void Zoomed(MGraphEditor& editor) override { Actualise(editor); }

  // Value to pixel as a double, and as an int pixel (a non-finite or far-out value is held
  // at the int range's ends, NaN gives the origin).
  double ValueToPixelXD(double v) const { return (v - m_StartX) * m_ScaleX + m_OriginX; }
  double ValueToPixelYD(double u) const { return (u - m_StartY) * m_ScaleY + m_OriginY; }
  int ValueToPixelX(double v) const { return ToPixel(ValueToPixelXD(v), m_OriginX); }
  int ValueToPixelY(double u) const { return ToPixel(ValueToPixelYD(u), m_OriginY); }
  // Pixel back to value with the values per pixel.
  double PixelToValueX(double x) const { return (x - m_OriginX) * m_ValuesPerPixelX + m_StartX; }
  double PixelToValueY(double y) const { return (y - m_OriginY) * m_ValuesPerPixelY + m_StartY; }
  // A value as a position 0 .. 1 of the whole range.
  double ValueToRelativeX(double v) const { return (v - m_Range[0]) * m_InvRangeX; }
  double ValueToRelativeY(double u) const { return (u - m_Range[2]) * m_InvRangeY; }

  double GetStartX() const { return m_StartX; }
  double GetStartY() const { return m_StartY; }
  double GetScaleX() const { return m_ScaleX; }
  double GetScaleY() const { return m_ScaleY; }
  // The ranges as they were at the last Actualise: min X, max X, min Y, max Y.
  const double* GetActualisedRange() const { return m_Range; }

  static int ToPixel(double value, int fallback) {
    if (value != value) return fallback;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(std::floor(value + 0.5));
  }

 private:
  static bool Usable(double divisor) { return std::isfinite(divisor) && std::fabs(divisor) >= kMinDivisor; }

  double m_StartX = 0, m_ScaleX = 0, m_ValuesPerPixelX = 0;
  double m_StartY = 0, m_ScaleY = 0, m_ValuesPerPixelY = 0;
  int m_OriginX = 0, m_OriginY = 0;
  double m_InvRangeX = 0, m_InvRangeY = 0;
  double m_Range[4] = {0, 1, 0, 1};
};
