#pragma once
// MDrawerToMBitmap: the software back end of MDrawer. Every operation paints into one
// MBitmap, the target, with integer rules on 32-bit pixels. The window system paints whole
// windows through it into their back buffers; wrapped in MDrawerUsingStyle it also serves
// controls that only measure (no target) and code that renders contents into bitmaps.
//
// Coordinates are target pixels (the drawer has no parent and applies no offset); the clip
// rectangle and the line pens live in the target, so a new target needs no notice.
//
// The road of every painting operation is Paint (shapes, masks, text, lines) or PaintFrom
// (blits): nothing without a target of 32-bit pixels (a measuring drawer has none; a
// palettised bitmap keeps its palette where pixels would be) and nothing for a colour
// operation outside 1..26; otherwise the operation's body runs once with the mode's functor
// (graphics/raster/MColorOp.h), so each primitive is compiled once per mode and no pixel
// loop switches on it. The body runs under the entry guard with the operation's name: an
// MException ends the call quietly, any other exception reaches MFATALEXCEPTION as
// "SYSTEM EXCEPTION! <name>"; pixels already written stay, and the call returns normally.
// An operation is then one line over its primitive's template, for instance
//   Paint("MDrawerToMBitmap::Line", params.m_Op, params.m_Color,
//         [&](MBitmap& target, auto op) { target.Line(from, to, op); });
// and a mode that another routine serves is picked out inside the body with
//   if constexpr (decltype(op)::kMode == MColorOp::Copy) ...
//
// Threads: [main-thread] for a window's drawer; a drawer and its target are used by one
// thread at a time.
#include <cstdint>
#include <utility>

#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/raster/MColorOp.h"
#include "kernel/MException.h"

class MDrawerToMBitmap : public MDrawer {
 public:
  // No target and no open polyline.
  MDrawerToMBitmap() = default;

  // The target's size; 0 without a target.
  int GetWidth() override;
  int GetHeight() override;
  // The target's clip rectangle; (0, 0, -1, -1) without a target.
  MRectT<int> GetClipRect() const override;
  // The target's clip becomes rect limited to the image (not intersected with the old
  // clip); nothing without a target.
  void SetClipRect(const MRectT<int>& rect) override;

  // ---- Rectangles (MDrawerToMBitmapRectangles.cpp): corners in either order, every pixel
  // at coverage 255 through the mode's rule.
  // The one-pixel outline (graphics/raster/MRectangleRaster.h).
  void Rectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) override;
  // The filled rectangle. Copy and opaque AlphaBlend write the colour's four bytes through
  // the bitmap's fast fill, which also marks the target modified (so opaque AlphaBlend
  // leaves alpha 255); every other fill blends and leaves the mark alone.
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) override;
  // FillRectangleGradientDefault over the ordered rectangle: one FillRectangle per band.
  void FillRectangleGradient(MRectT<int> rect, MColor first, MColor second, MOrientation::Enum orientation,
                             MColorOp::Enum op) override;

  // ---- Round rectangles (MDrawerToMBitmapRoundRectangles.cpp), corners in either order,
  // every pixel inside the clip once (graphics/raster/MRoundRectangleRaster.h).
  // The outline; a radius of 0 or less, or a rectangle of at most two columns or rows, draws
  // the plain outline once per pixel (on larger rectangles exactly Rectangle's pixels).
  void RoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op) override;
  // The filled shape; a radius of 0 or less fills the plain rectangle.
  void FillRoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op) override;

  // ---- Circles (MDrawerToMBitmapCircles.cpp), every pixel inside the clip once
  // (graphics/raster/MCircleRaster.h); any centre and radius.
  // The anti-aliased ring; a radius of 0 or less writes the centre pixel alone.
  void Circle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) override;
  // The anti-aliased disc; a radius of 0 or less draws nothing.
  void FillCircle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) override;

  // ---- Filled triangles and polygons, graph fills and single pixels
  // (MDrawerToMBitmapPolygons.cpp): aliased fills by the non-zero winding rule through the
  // scan-line filler (graphics/raster/MPolygonRaster.h), every covered pixel at coverage 255,
  // both boundary columns and rows included. Corners plus the offset are held to
  // -32768..32767; a fractional corner is truncated toward zero after the offset, and a NaN
  // corner paints nothing.
  void FillTriangle(MVector2DT<int> a, MVector2DT<int> b, MVector2DT<int> c, MColor colour, MColorOp::Enum op) override;
  void FillPolygon(IntPolygon& polygon, MColor colour, MColorOp::Enum op, const MVector2DT<int>& offset) override;
  void FillPolygonF(FloatPolygon& polygon, MColor colour, MColorOp::Enum op, const MVector2DT<int>& offset) override;
  // The area between the curve and the row baseLine, in the colours' base colour: the curve,
  // closed by (last x, baseLine) and (first x, baseLine), goes to this drawer's virtual
  // FillPolygonF as an outline the drawer keeps (the caller's curve is not touched). Fewer
  // than two points draw nothing and ask the colours nothing.
  void PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours, MColorOp::Enum op,
                            const MVector2DT<int>& offset) override;
  // The band between two curves: upper's points, then lower's last first, in the kept
  // outline (lower may be upper itself). Fewer than two upper points draw nothing; an empty
  // lower fills upper alone.
  void PaintHorizontalIntervalGraph(FloatPolygon& upper, FloatPolygon& lower, MColor colour, MColorOp::Enum op,
                                    const MVector2DT<int>& offset) override;
  // Stores the colour's four bytes at the point when it lies inside the clip: no blending,
  // no offset, and the modified mark stays as it was.
  void SetPixel(const MVector2DT<int>& point, MColor colour) override;

  // ---- Lines (MDrawerToMBitmapLines.cpp): one-pixel anti-aliased lines through the
  // target's line rasterisers; the width is not read. The pens live in the target.
  // Line and LineF draw one segment (equal ends: one pixel, one sample).
  void Line(const MVector2DT<int>& from, const MVector2DT<int>& to, const MLineParams& params) override;
  void LineF(const MVector2DT<double>& from, const MVector2DT<double>& to, const MLineParams& params) override;
  // The first call after LineFinish (or on a new drawer) only sets its own pen, whatever
  // the mode; later calls draw from their pen to the point and move it there, except for a
  // mode outside 1..26 or a repeat of the pen's point (fractional: closer than 1e-10 in both
  // coordinates). Every completed call counts once (stopping at INT32_MAX); a failure
  // neither moves the pen nor counts. The integer and fractional pens are separate.
  void LineTo(const MVector2DT<int>& point, const MLineParams& params) override;
  void LineToF(const MVector2DT<double>& point, const MLineParams& params) override;
  // Ends the polyline: the count goes back to 0; the pens stay.
  void LineFinish() override;

  // ---- Polylines (MDrawerToMBitmapPolyLines.cpp): an open chain through the points plus
  // the offset (integer sums saturate at the int range), one segment per point that differs
  // from the last one drawn to. The pen of the polyline's kind starts on the first point and
  // ends on the last one reached; fewer than two points or a mode outside 1..26 draw nothing
  // and leave it. The line count is not touched.
  void PolyLine(IntPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) override;
  void PolyLineF(FloatPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) override;
  // The virtual PolyLineF with the same arguments, so a derived drawer reaches its own.
  void PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams& params,
                               const MVector2DT<int>& offset) override;

  // Borrowed: the owner sets and replaces it between operations and keeps it alive while
  // it is set; null for a drawer that only measures.
  void SetTarget(MBitmap* target) { m_Target = target; }
  MBitmap* GetTarget() const { return m_Target; }
  // LineTo and LineToF calls since the last LineFinish.
  int GetLineCount() const { return m_LineCount; }

  // The tile src of bitmap repeated over dst from dst's top-left corner, through op's
  // source-pixel rule with alpha; a tile that is reversed or not inside bitmap draws nothing.
  void PatBltFromRect(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                      MColorOp::Enum op) override;
  // The block of bitmap from src at 1:1 into dst through op's source-pixel rule with alpha;
  // Copy copies the pixels unblended, whatever alpha, and marks the target modified.
  void BitBlt(MRectT<int> dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char alpha, MColorOp::Enum op) override;
  // ---- Scaled, rotated and arc blits (MDrawerToMBitmapStretchBlt.cpp): the src rectangle's
  // corners (inclusive, unshifted) go to the bitmap's template of op with white at alpha.
  // StretchBlt always samples bilinearly; the other four draw nothing from a source without
  // width or height.
  void StretchBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op) override;
  void StretchBltH(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op) override;
  void StretchBltV(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op) override;
  void RotatedBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, float angle, unsigned char alpha,
                  MColorOp::Enum op) override;
  void StretchBltArc(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, double angle1, double angle2,
                     unsigned char alpha, MColorOp::Enum op) override;
  // dst's corners rounded to the nearest whole pixel (halves to even), then this drawer's
  // StretchBlt; a corner that is not finite or lies outside the int range draws nothing.
  void StretchBltF(MRectT<double> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                   MColorOp::Enum op) override;
  // Paints colour through the mask's coverage from src into dst (the mask anchored at src).
  void AlphaMask(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> src, MColor colour, MColorOp::Enum op) override;
  // Lays the text out in rect with the layout engine and paints each glyph's mask in colour
  // through op; only the target's clip limits the pixels. Nothing for a font without
  // glyphs. The text is copied by the string's own rules (no allocation up to 59 characters).
  void AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                          MColorOp::Enum op) override;

  // Runs body(target, functor) once with the functor of op holding colour, under the
  // entry guard named name (a string literal); nothing without a 32-bit target or for an
  // op outside 1..26.
  template <class Body>
  void Paint(const char* name, MColorOp::Enum op, MColor colour, Body&& body);
  // The same for a blit from source: the functor is white with alpha as its strength, and
  // nothing is drawn unless source holds 32-bit pixels as well.
  template <class Body>
  void PaintFrom(const char* name, MColorOp::Enum op, const MBitmap& source, unsigned char alpha, Body&& body);

 protected:
  // One more LineTo or LineToF in the current polyline; stops at INT32_MAX.
  void CountLine();

  MBitmap* m_Target = nullptr;
  int32_t m_LineCount = 0;
  // Kept between calls so that a graph repainted at an unchanged width allocates nothing:
  // the closed outline the graph fills hand to FillPolygonF, and the edge lists of polygon
  // fills beyond 32 corners. Both only grow.
  FloatPolygon m_GraphOutline;
  MBitmap::PolygonScratch m_PolygonScratch;
};

template <class Body>
void MDrawerToMBitmap::Paint(const char* name, MColorOp::Enum op, MColor colour, Body&& body) {
  MBitmap* target = m_Target;
  if (!target || !target->GetColors()) return;
  MEntryGuard(name, [&] { MColorOp::Dispatch(op, colour, [&](auto functor) { body(*target, functor); }); });
}

template <class Body>
void MDrawerToMBitmap::PaintFrom(const char* name, MColorOp::Enum op, const MBitmap& source, unsigned char alpha,
                                 Body&& body) {
  if (!source.GetColors()) return;
  Paint(name, op, MColorOp::BlitColor(alpha), std::forward<Body>(body));
}
