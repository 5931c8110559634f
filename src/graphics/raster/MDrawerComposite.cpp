// The composite blits and decorated rectangles of the drawer base. They hold no state and
// paint only through the drawer's virtual operations, so every drawer (software, OpenGL,
// forwarding) gets them for free and sees each piece as one of its own calls.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "kernel/MException.h"

namespace {

using Rect = MRectT<int>;
using Point = MVector2DT<int>;

// A double truncated toward zero into an int; values beyond the int range (a huge scale
// against a negative corner size from a skin) are pinned there instead of overflowing.
int TruncToInt(double value) {
  // The negated test is also true for NaN, which becomes 0; values at or below -2147483648 become
  // INT32_MIN.
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
  // After both tests the value lies strictly inside the int range, so the cast below is defined;
  // -3.7 gives -3 and 3.7 gives 3.
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<int>(value);
}

// Scales that went through floating-point arithmetic may miss 1 by a rounding error and still
// count as 1, which selects the unscaled copies in StretchBltWithCorners.
bool IsOne(double scale) { return std::fabs(scale - 1.0) < 1e-10; }

// Replaces the points of the list, keeping its storage (inline for up to 32 points).
void SetPoints(MDrawer::IntPolygon& list, std::initializer_list<Point> points) {
  list.m_Points.Clear(0, 0);
  for (const Point& point : points) list.Add(point);
}

}  // namespace

void MDrawer::StretchBltCenter(MVector2DT<int> center, MBitmap& bitmap, MVector2DT<int> size, unsigned char alpha,
                               MColorOp::Enum op) {
  const int left = center.x - size.x / 2, top = center.y - size.y / 2;
  StretchBlt(Rect(left, top, left + size.x - 1, top + size.y - 1), bitmap,
             Rect(0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1), alpha, op);
}

// Scales the bitmap to the width of rect in proportion, starting at rect.top, and fills the rows
// left below it. With bottomRows above 0 the last bottomRows source rows are held back and
// stretched over that rest; otherwise color fills it. A rect 200 wide, a 100x50 bitmap and
// bottomRows 10 give scaled 100: source rows 0..39 go to the first 80 rows, and rows 40..49 cover
// everything from row 80 to rect.bottom.
void MDrawer::StretchBltBottomStretch(MRectT<int> rect, MBitmap& bitmap, int bottomRows, MColor color,
                                      unsigned char alpha, MColorOp::Enum op) {
  const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
  // The scaled height divides by the width (and the bottom split by the height): an
  // empty bitmap has nothing to scale.
  if (w < 1 || h < 1) return;
  // 64 bits: a wide rectangle times a tall bitmap does not wrap.
  const long long scaled = (static_cast<long long>(rect.right) - rect.left + 1) * h / w;
  long long imageBottom = rect.top + scaled - 1;
  int sourceBottom = h - 1;
  if (bottomRows > 0) {
    imageBottom -= scaled * bottomRows / h;
    sourceBottom = h - 1 - bottomRows;
  }
  // The upper bound is INT32_MAX - 1 so that yb + 1, the first row of the rest, cannot overflow.
  const int yb = static_cast<int>(std::clamp<long long>(imageBottom, INT32_MIN, INT32_MAX - 1));
  StretchBlt(Rect(rect.left, rect.top, rect.right, yb), bitmap, Rect(0, 0, w - 1, sourceBottom), alpha, op);
  // The image is not cut at rect.bottom; when it reaches that far there is no rest to fill.
  if (rect.right < rect.left || rect.bottom < yb + 1) return;
  const Rect below(rect.left, yb + 1, rect.right, rect.bottom);
  if (bottomRows > 0) {
    StretchBlt(below, bitmap, Rect(0, h - bottomRows, w - 1, h - 1), alpha, op);
  } else if (color.a != 0) {
    // The + 1 lets an opaque color take exactly the blit's alpha: (255 + 1) * 128 >> 8 is 128. The
    // result stays within 0..255.
    const MColor fill(color.r, color.g, color.b, static_cast<uint8_t>(((color.a + 1) * alpha) >> 8));
    FillRectangle(below, fill, op);
  }
}

// Paints one piece the way its layout bits ask: 0 stretches with StretchBlt, 1 uses StretchBltV, 2
// uses StretchBltH, and 3 repeats the source as a tile.
void MDrawer::FillBlt(const MRectT<int>& dest, MBitmap& bitmap, const MRectT<int>& source, MSet<char> layout,
                      unsigned char alpha, MColorOp::Enum op) {
  if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1) return;
  const unsigned bits = static_cast<unsigned char>(layout.GetBits());
  // Value 4 leaves the piece out and wins over the other bits, so 5 or 12 also paint nothing
  // instead of reaching the switch.
  if ((bits & 4u) != 0) return;
  switch (bits) {
    case 0: StretchBlt(dest, bitmap, source, alpha, op); return;
    case 1: StretchBltV(dest, bitmap, source, alpha, op); return;
    case 2: StretchBltH(dest, bitmap, source, alpha, op); return;
    case 3: PatBltFromRect(dest, bitmap, source, alpha, op); return;
    // Reached by values from 8 up without the 4 bit, for instance 8 or 16. An empty bitmap has
    // returned before its layout is looked at.
    default: throw MException(MStringT<60>(), MStringT<60>("Invalid bitmap layout flags specified for processing."), 0);
  }
}

// Paints source as a grid of nine: four corners, four edges with their own layouts, and a centre.
// Corners keep their proportions under scale, which shrinks when dest is too small for them.
// Returns the factor used for the corners, or 1 when the source went out as a single piece, so the
// result can be below the scale passed in.
double MDrawer::StretchBltWithCorners(const MRectT<int>& dest, MBitmap& bitmap, const MRectT<int>& source,
                                      MVector2DT<int> corners, MSet<char> centerLayout, MSet<char> topBottomLayout,
                                      MSet<char> leftRightLayout, unsigned char alpha, MColorOp::Enum op,
                                      double scale) {
  const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
  if (w < 1 || h < 1) return 1;
  // The scale comes from skin files: NaN or an infinity would reach the int conversions
  // of the corner sizes below.
  if (!std::isfinite(scale)) scale = 1;
  const MRectT<int>& d = dest;
  const MRectT<int>& s = source;
  // Equal sizes allow one plain copy, but only if there are no corners or they keep their size.
  // With corners and another scale the pieces change size inside the unchanged outline.
  if (d.right - d.left == s.right - s.left && d.bottom - d.top == s.bottom - s.top &&
      ((corners.x == 0 && corners.y == 0) || IsOne(scale))) {
    BitBlt(d, bitmap, Point(s.left, s.top), alpha, op);
    return 1;
  }
  // A negative corner (skins write any number) is none: its size would run the pieces'
  // edges past the ends of int.
  const int hc = std::max(0, std::min((w - 1) >> 1, corners.x)), vc = std::max(0, std::min((h - 1) >> 1, corners.y));
  // Each corner is held to (size - 1) >> 1 of the bitmap: a width of 10 allows 4, and widths 1 and
  // 2 allow none. With no corner on either axis the whole source is one centre piece.
  if (hc <= 0 && vc <= 0) {
    FillBlt(d, bitmap, s, centerLayout, alpha, op);
    return 1;
  }
  const long long destWidth = static_cast<long long>(d.right) - d.left + 1;
  const long long destHeight = static_cast<long long>(d.bottom) - d.top + 1;
  int hq, vq;
  double factor = scale;
  // Corners keep their source size only if both pairs fit into dest and the scale is 1; one axis
  // that is too tight sends both through the scaling branch.
  const bool unscaled = destWidth >= 2LL * hc && destHeight >= 2LL * vc && IsOne(scale);
  if (unscaled) {
    hq = hc;
    vq = vc;
  } else {
    // Dividing right - left, one less than the width, keeps a column free between the corners.
    // Columns 0..29 with hc 10 and scale 2 give min(2, 29 / 20) = 1.45, so hq is 14 and columns
    // 14..15 remain. The smaller limit of the two axes applies to both, so corners are not
    // distorted.
    if (hc > 0) factor = std::min(factor, (static_cast<double>(d.right) - d.left) / (2.0 * hc));
    if (vc > 0) factor = std::min(factor, (static_cast<double>(d.bottom) - d.top) / (2.0 * vc));
    hq = TruncToInt(hc * factor);
    vq = TruncToInt(vc * factor);
  }
  // Corners at source size are copied pixel for pixel; BitBlt needs only the source's top-left
  // point because both rectangles have equal sizes.
  auto corner = [&](const Rect& to, const Rect& from) {
    if (unscaled) BitBlt(to, bitmap, Point(from.left, from.top), alpha, op);
    else StretchBlt(to, bitmap, from, alpha, op);
  };
  // Top and bottom strips run between the corners. With hq 0 they span the full width, and with vq
  // 0 they are left out and the middle row takes the full height.
  if (vq > 0) {
    FillBlt(Rect(d.left + hq, d.top, d.right - hq, d.top + vq - 1), bitmap,
            Rect(s.left + hc, s.top, s.right - hc, s.top + vc - 1), topBottomLayout, alpha, op);
    FillBlt(Rect(d.left + hq, d.bottom - vq + 1, d.right - hq, d.bottom), bitmap,
            Rect(s.left + hc, s.bottom - vc + 1, s.right - hc, s.bottom), topBottomLayout, alpha, op);
    // A corner needs an extent on both axes; with only one of them the edge strips do the whole
    // job.
    if (hq > 0) {
      corner(Rect(d.left, d.top, d.left + hq - 1, d.top + vq - 1), Rect(s.left, s.top, s.left + hc - 1, s.top + vc - 1));
      corner(Rect(d.left, d.bottom - vq + 1, d.left + hq - 1, d.bottom),
             Rect(s.left, s.bottom - vc + 1, s.left + hc - 1, s.bottom));
      corner(Rect(d.right - hq + 1, d.top, d.right, d.top + vq - 1),
             Rect(s.right - hc + 1, s.top, s.right, s.top + vc - 1));
      corner(Rect(d.right - hq + 1, d.bottom - vq + 1, d.right, d.bottom),
             Rect(s.right - hc + 1, s.bottom - vc + 1, s.right, s.bottom));
    }
  }
  // The side strips start vq below the top and end vq above the bottom, so they meet the corners
  // without painting a pixel twice, which would show with a translucent alpha.
  if (hq > 0) {
    FillBlt(Rect(d.left, d.top + vq, d.left + hq - 1, d.bottom - vq), bitmap,
            Rect(s.left, s.top + vc, s.left + hc - 1, s.bottom - vc), leftRightLayout, alpha, op);
    FillBlt(Rect(d.right - hq + 1, d.top + vq, d.right, d.bottom - vq), bitmap,
            Rect(s.right - hc + 1, s.top + vc, s.right, s.bottom - vc), leftRightLayout, alpha, op);
  }
  FillBlt(Rect(d.left + hq, d.top + vq, d.right - hq, d.bottom - vq), bitmap,
          Rect(s.left + hc, s.top + vc, s.right - hc, s.bottom - vc), centerLayout, alpha, op);
  return factor;
}

void MDrawer::PaintRectangleBordersLR(const MRectangleDrawParams& params, int inset, char left, char right) {
  const Rect& r = params.rect;
  const int bw = params.borderWidth;
  if (left) FillRectangle(Rect(r.left, r.top + inset, r.left + bw - 1, r.bottom - inset), params.borderColor, params.borderOp);
  if (right) FillRectangle(Rect(r.right - bw + 1, r.top + inset, r.right, r.bottom - inset), params.borderColor, params.borderOp);
}

// The horizontal counterpart: here inset shortens the bars at the left and right ends.
void MDrawer::PaintRectangleBordersUD(const MRectangleDrawParams& params, int inset, char top, char bottom) {
  const Rect& r = params.rect;
  const int bw = params.borderWidth;
  if (top) FillRectangle(Rect(r.left + inset, r.top, r.right - inset, r.top + bw - 1), params.borderColor, params.borderOp);
  if (bottom) FillRectangle(Rect(r.left + inset, r.bottom - bw + 1, r.right - inset, r.bottom), params.borderColor, params.borderOp);
}

// Rounded and cut corners have their own branches and return early. All other types first fill the
// inside, flat or with a gradient, and then paint the border their type asks for.
void MDrawer::PaintRectangle(const MRectangleDrawParams& params) {
  // These values are compared with the integer cornerType and used in range tests below, so the
  // order is fixed: a name inserted in the middle would change the shape of existing parameters.
  enum Corner { Normal, Round, RoundExterior, LeftLine, RightLine, LeftRightLine, TopLine, BottomLine, TopBottomLine,
                Triangle, TriangleExterior };
  // Alpha 0 switches a part off. Only fillColor is asked, so a transparent first colour drops the
  // whole gradient, whatever fillColor2 is.
  const bool border = params.borderColor.a != 0, fill = params.fillColor.a != 0;
  if (!border && !fill) return;
  const Rect& r = params.rect;
  const int bw = params.borderWidth, c = params.cornerSize, type = params.cornerType;

  // The outline follows the fill so that it lies on top. This shape takes neither borderWidth nor
  // the second fill colour.
  if (type == Round && c > 0) {
    if (fill) FillRoundRectangle(r, c, params.fillColor, params.fillOp);
    if (border) RoundRectangle(r, c, params.borderColor, params.borderOp);
    return;
  }
  if (type == Triangle && c > 0 && bw < c) {
    // At most nine points: the list never leaves its inline room.
    IntPolygon list;
    const Point origin(0, 0);
    if (bw <= 1) {
      SetPoints(list, {Point(r.left, r.top + c), Point(r.left, r.bottom - c), Point(r.left + c, r.bottom),
                       Point(r.right - c, r.bottom), Point(r.right, r.bottom - c), Point(r.right, r.top + c),
                       Point(r.right - c, r.top), Point(r.left + c, r.top)});
      if (fill) FillPolygon(list, params.fillColor, params.fillOp, origin);
      if (border) {
        // PolyLine draws an open chain, so the first point is repeated to close the outline. It is
        // added after the fill, which needs only the eight corners.
        list.Add(Point(r.left, r.top + c));
        PolyLine(list, MLineParams{params.borderColor, 1, params.borderOp}, origin);
      }
      return;
    }
    if (fill) {
      SetPoints(list, {Point(r.left + bw, r.top + c), Point(r.left + bw, r.bottom - c), Point(r.left + c, r.bottom - bw),
                       Point(r.right - c, r.bottom - bw), Point(r.right - bw + 1, r.bottom - c),
                       Point(r.right - bw + 1, r.top + c), Point(r.right - c, r.top + bw - 1),
                       Point(r.left + c, r.top + bw - 1)});
      FillPolygon(list, params.fillColor, params.fillOp, origin);
    }
    if (border) {
      const MColor colour = params.borderColor;
      const MColorOp::Enum op = params.borderOp;
      // Each slanted corner is a four-sided band. At left = top = 0 with bw 3 and c 10 its points
      // are (0,10), (3,10), (11,3) and (11,0), and the straight bars painted last begin at 11,
      // which is the inset c + 1.
      SetPoints(list, {Point(r.left, r.top + c), Point(r.left + bw, r.top + c), Point(r.left + c + 1, r.top + bw),
                       Point(r.left + c + 1, r.top)});
      FillPolygon(list, colour, op, origin);
      SetPoints(list, {Point(r.left, r.bottom - c - 1), Point(r.left + bw, r.bottom - c - 1),
                       Point(r.left + c + 1, r.bottom - bw), Point(r.left + c + 1, r.bottom)});
      FillPolygon(list, colour, op, origin);
      SetPoints(list, {Point(r.right, r.bottom - c - 1), Point(r.right - bw, r.bottom - c - 1),
                       Point(r.right - c, r.bottom - bw), Point(r.right - c, r.bottom)});
      FillPolygon(list, colour, op, origin);
      SetPoints(list, {Point(r.right, r.top + c), Point(r.right - bw, r.top + c), Point(r.right - c, r.top + bw),
                       Point(r.right - c, r.top)});
      FillPolygon(list, colour, op, origin);
      PaintRectangleBordersLR(params, c + 1, 1, 1);
      PaintRectangleBordersUD(params, c + 1, 1, 1);
    }
    return;
  }

  // Types outside the table are no shapes at all: they take the plain road.
  const bool known = type >= Normal && type <= TriangleExterior;
  // A Triangle that gets here with c above 0 has bw >= c, since thinner borders returned above.
  // The exterior shapes need a border wider than one pixel; at 1 they get the plain outline.
  const bool generic = (type == Triangle && c > 0) || (known && type >= RoundExterior && type != Triangle && bw > 1);
  if (fill) {
    // With a border the fill stays inside it, so a translucent border does not blend over the
    // fill; without one it covers the full rectangle.
    const Rect area = border ? Rect(r.left + bw, r.top + bw, r.right - bw, r.bottom - bw) : r;
    if (params.fillColor == params.fillColor2) FillRectangle(area, params.fillColor, params.fillOp);
    else FillRectangleGradientFull(area, params.fillColor, params.fillColor2, params.gradientType, params.fillOp);
  }
  if (!border) return;
  // The line types paint only their own sides, ending bw short of the rectangle's ends, and
  // return; the other types go on below.
  switch (known ? type : Normal) {
    case LeftLine: PaintRectangleBordersLR(params, bw, 1, 0); return;
    case RightLine: PaintRectangleBordersLR(params, bw, 0, 1); return;
    case LeftRightLine: PaintRectangleBordersLR(params, bw, 1, 1); return;
    case TopLine: PaintRectangleBordersUD(params, bw, 1, 0); return;
    case BottomLine: PaintRectangleBordersUD(params, bw, 0, 1); return;
    case TopBottomLine: PaintRectangleBordersUD(params, bw, 1, 1); return;
    default: break;
  }
  if (generic && type == Triangle) return;  // the fill covers all that is left inside bw >= c
  if (generic && type == RoundExterior) {
    const MColor colour = params.borderColor;
    const MColorOp::Enum op = params.borderOp;
    // Each corner is a bw by bw square holding a quarter of a disc of radius bw centred at its
    // inner side. The clip hides the other three quarters, which would cover the inside, and a
    // corner clipped away entirely skips its circle.
    MClipRect guard(*this, Rect(r.left, r.top, r.left + bw - 1, r.top + bw - 1), true);
    if (!guard.IsEmpty()) FillCircle(Point(r.left + bw, r.top + bw), bw, colour, op);
    guard.Set(Rect(r.left, r.bottom - bw + 1, r.left + bw - 1, r.bottom), true);
    if (!guard.IsEmpty()) FillCircle(Point(r.left + bw, r.bottom - bw), bw, colour, op);
    guard.Set(Rect(r.right - bw + 1, r.bottom - bw + 1, r.right, r.bottom), true);
    if (!guard.IsEmpty()) FillCircle(Point(r.right - bw, r.bottom - bw), bw, colour, op);
    guard.Set(Rect(r.right - bw + 1, r.top, r.right, r.top + bw - 1), true);
    if (!guard.IsEmpty()) FillCircle(Point(r.right - bw, r.top + bw), bw, colour, op);
    // The bars lie outside the last corner's square, so the clip has to be released before they
    // are painted.
    guard.Restore();
    PaintRectangleBordersLR(params, bw, 1, 1);
    PaintRectangleBordersUD(params, bw, 1, 1);
    return;
  }
  if (generic && type == TriangleExterior) {
    // The rows widen by a pixel at each end as they move inward: columns 0..99 with bw 3 give
    // 2..96, 1..97 and 0..98. They already form the top and bottom borders, so only the side bars
    // follow.
    for (int i = 0; i < bw; ++i) {
      // Each row's right end lies one pixel short of the mirror of its left end.
      const int a = r.left + bw - 1 - i, b = r.right - bw + i;
      FillRectangle(Rect(std::min(a, b), r.top + i, std::max(a, b), r.top + i), params.borderColor, params.borderOp);
      FillRectangle(Rect(std::min(a, b), r.bottom - i, std::max(a, b), r.bottom - i), params.borderColor,
                    params.borderOp);
    }
    PaintRectangleBordersLR(params, bw, 1, 1);
    return;
  }
  if (bw > 1) {
    // The side bars take the full height and the horizontal ones start bw further in, so corner
    // pixels are painted once and a translucent border keeps an even tone.
    PaintRectangleBordersLR(params, 0, 1, 1);
    PaintRectangleBordersUD(params, bw, 1, 1);
  } else {
    Rectangle(r, params.borderColor, params.borderOp);
  }
}
