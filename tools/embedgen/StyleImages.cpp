/*
 * Draws the base style's icons and cursors from geometry alone. Primitives such as Line and
 * Triangle return predicates over the unit square, Union and Turned combine them, and IconShape
 * and CursorShape pick the combination for an index. Render samples a predicate into one coverage
 * byte a pixel, which Icons wraps as a MASK and Cursors merges into colour and alpha for a TGA. An
 * index is also the position in the returned vector, so renumbering a case changes which image a
 * caller finds there.
 */
#include "StyleImages.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "StylePack.h"

namespace styleimages {
namespace {

// A shape in unit coordinates (0..1 across, y down): true where it covers a point.
using Shape = std::function<bool(double, double)>;

double SegmentDistance(double x, double y, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double length = dx * dx + dy * dy;
  // length holds the squared length, so t is the position along the segment as a fraction. A
  // segment of zero length takes t = 0 and measures to its single point instead of dividing by
  // zero.
  double t = length > 0 ? ((x - x1) * dx + (y - y1) * dy) / length : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double px = x1 + t * dx - x, py = y1 + t * dy - y;
  return std::sqrt(px * px + py * py);
}

// The distance counts from the end points too, so a stroke has round caps and two strokes sharing
// an end point join without a notch.
Shape Line(double x1, double y1, double x2, double y2, double width) {
  return [=](double x, double y) { return SegmentDistance(x, y, x1, y1, x2, y2) <= width / 2; };
}
Shape Disc(double cx, double cy, double radius) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; };
}
Shape Ring(double cx, double cy, double radius, double width) {
  return [=](double x, double y) {
    const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    return d <= radius && d >= radius - width;
  };
}
Shape Box(double x1, double y1, double x2, double y2) {
  return [=](double x, double y) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; };
}
Shape Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
  return [=](double x, double y) {
    // The sign tells on which side of an edge the point lies. Accepting three equal signs of
    // either kind lets callers list the corners in both directions; zero counts, so the edges
    // belong to the shape.
    const auto side = [&](double px, double py, double qx, double qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
    const double d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
  };
}
Shape Union(std::vector<Shape> parts) {
  return [parts](double x, double y) {
    for (const Shape& part : parts)
      if (part(x, y)) return true;
    return false;
  };
}
// The shape turned a quarter clockwise `turns` times about the centre.
Shape Turned(Shape shape, int turns) {
  return [shape, turns](double x, double y) {
    for (int i = 0; i < (turns & 3); ++i) {
      // Turning the shape clockwise means turning the sample point back: after one turn (0.5, 0.1)
      // reads the shape at (0.1, 0.5), the tip of Arrow, so the arrow points up. Both values need
      // the old x and y, hence the temporaries.
      const double nx = y, ny = 1.0 - x;
      x = nx, y = ny;
    }
    return shape(x, y);
  };
}

// Coverage of a shape at side pixels, 4 x 4 samples a pixel.
std::string Render(const Shape& shape, int width, int height) {
  std::string coverage(static_cast<size_t>(width) * height, '\0');
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          hits += shape((px + (sx + 0.5) / 4) / width, (py + (sy + 0.5) / 4) / height) ? 1 : 0;
      // Scaled before dividing, so 16 hits give exactly 255, 8 give 127 and 1 gives 15.
      coverage[static_cast<size_t>(py) * width + px] = static_cast<char>(hits * 255 / 16);
    }
  return coverage;
}

// Pointing left, drawn once and turned for the other directions.
Shape Arrow() { return Union({Triangle(0.1, 0.5, 0.5, 0.15, 0.5, 0.85), Box(0.45, 0.4, 0.9, 0.6)}); }
Shape Chevron() { return Union({Line(0.65, 0.15, 0.3, 0.5, 0.14), Line(0.3, 0.5, 0.65, 0.85, 0.14)}); }
Shape Wedge() { return Triangle(0.25, 0.5, 0.7, 0.2, 0.7, 0.8); }
Shape Cross() { return Union({Line(0.2, 0.2, 0.8, 0.8, 0.16), Line(0.8, 0.2, 0.2, 0.8, 0.16)}); }

// Directions in the order left, right, up, down as quarter turns of a left-pointing shape.
constexpr int kTurns[4] = {0, 2, 1, 3};

Shape IconShape(int index) {
  if (index < 4) return Turned(Arrow(), kTurns[index]);
  if (index < 8) return Turned(Chevron(), kTurns[index - 4]);
  // Right comes before left here, unlike the arrows and chevrons, so kTurns does not fit: 8 is
  // right, 9 left, 10 up, 11 down.
  if (index == 8) return Turned(Wedge(), 2);
  if (index == 9) return Wedge();
  if (index < 12) return Turned(Wedge(), index == 10 ? 1 : 3);
  switch (index) {
    case 12: return Union({Box(0.15, 0.42, 0.85, 0.58), Box(0.42, 0.15, 0.58, 0.85)});  // add
    case 13:
    case 26: return Cross();                                                        // delete, close
    case 23: return Box(0.15, 0.42, 0.85, 0.58);                                    // minus
    case 24: return Union({Line(0.3, 0.3, 0.7, 0.7, 0.14), Line(0.7, 0.3, 0.3, 0.7, 0.14)});
    case 25: return Union({Box(0.15, 0.44, 0.85, 0.56), Disc(0.5, 0.25, 0.08), Disc(0.5, 0.75, 0.08)});
    case 27: return Union({Box(0.15, 0.15, 0.85, 0.3), Box(0.15, 0.15, 0.25, 0.85), Box(0.75, 0.15, 0.85, 0.85),
                           Box(0.15, 0.75, 0.85, 0.85)});                            // maximize
    case 29: return Box(0.2, 0.7, 0.8, 0.85);                                      // minimize
    case 45: return Union({Line(0.15, 0.55, 0.4, 0.8, 0.15), Line(0.4, 0.8, 0.85, 0.25, 0.15)});  // ok
    case 65: return Triangle(0.25, 0.15, 0.85, 0.5, 0.25, 0.85);                   // play
    case 67: return Union({Box(0.25, 0.15, 0.42, 0.85), Box(0.58, 0.15, 0.75, 0.85)});  // pause
    case 68: return Disc(0.5, 0.5, 0.33);                                          // record
    case 70: return Box(0.2, 0.2, 0.8, 0.8);                                       // stop
    case 92: return Ring(0.5, 0.5, 0.45, 0.12);                                    // check box off
    case 93: return Union({Ring(0.5, 0.5, 0.45, 0.12), Disc(0.5, 0.5, 0.22)});     // check box on
    case 94: return Union({Ring(0.5, 0.5, 0.45, 0.12), Box(0.3, 0.44, 0.7, 0.56)});  // grayed
    default: break;
  }
  // The others: a ring with the icon's number as marks around it, so each differs.
  std::vector<Shape> parts{Ring(0.5, 0.5, 0.44, 0.1)};
  // Bit n sets a dot n eighths of a turn from the right, clockwise because y runs down: icon 14
  // (binary 1110) has dots at 45, 90 and 135 degrees. Eight bits tell indices up to 255 apart,
  // enough for kIconCount. Dots reach 0.28 from the centre, clear of the ring's inner edge at
  // 0.34.
  for (int bit = 0; bit < 8; ++bit) {
    if (!((index >> bit) & 1)) continue;
    const double angle = bit * 3.14159265358979 / 4;
    parts.push_back(Disc(0.5 + 0.2 * std::cos(angle), 0.5 + 0.2 * std::sin(angle), 0.08));
  }
  return Union(parts);
}

// The cursor pictures: an outline of the shape in black around white, 48 x 48.
Shape CursorShape(int index) {
  // Positions must agree with kHotSpots in Cursors: the triangles of case 1 meet at (0.3, 0.45),
  // which is (14.4, 21.6) in pixels, and its hot spot is (14, 22).
  switch (index) {
    case 0:
    case 14:
    case 15: return Union({Triangle(0.02, 0.02, 0.02, 0.6, 0.4, 0.45), Line(0.15, 0.4, 0.3, 0.7, 0.08)});
    case 1: return Union({Triangle(0.15, 0.1, 0.45, 0.1, 0.3, 0.45), Triangle(0.15, 0.8, 0.45, 0.8, 0.3, 0.45)});
    case 2: return Union({Box(0.5, 0.2, 0.56, 0.72), Box(0.28, 0.43, 0.78, 0.49)});
    case 3: return Union({Box(0.25, 0.1, 0.3, 0.7), Box(0.18, 0.08, 0.37, 0.12), Box(0.18, 0.68, 0.37, 0.72)});
    case 4: return Union({Disc(0.4, 0.35, 0.2), Box(0.2, 0.35, 0.6, 0.75)});
    case 5: return Union({Ring(0.53, 0.38, 0.25, 0.07), Line(0.36, 0.55, 0.7, 0.21, 0.07)});
    case 6: return Line(0.17, 0.0, 0.6, 0.55, 0.12);
    case 7: return Line(0.3, 0.1, 0.6, 0.45, 0.22);
    case 8: return Union({Triangle(0.2, 0.0, 0.2, 0.55, 0.5, 0.45), Box(0.45, 0.45, 0.75, 0.75)});
    case 9: return Union({Box(0.7, 0.5, 0.76, 0.88), Box(0.54, 0.66, 0.92, 0.72)});
    case 10: return Union({Line(0.45, 0.2, 0.8, 0.55, 0.08), Triangle(0.45, 0.2, 0.6, 0.2, 0.45, 0.35)});
    case 11: return Union({Box(0.6, 0.2, 0.66, 0.75), Triangle(0.5, 0.3, 0.76, 0.3, 0.63, 0.15)});
    case 12: return Union({Box(0.5, 0.3, 0.98, 0.36), Triangle(0.6, 0.2, 0.6, 0.46, 0.45, 0.33)});
    case 13: return Ring(0.3, 0.2, 0.2, 0.05);
    default: return Disc(0.5, 0.5, 0.2);
  }
}

}  // namespace

std::vector<std::string> Icons(int size) {
  std::vector<std::string> masks;
  for (int i = 0; i < kIconCount; ++i) masks.push_back(stylepack::Mask(size, size, Render(IconShape(i), size, size)));
  return masks;
}

std::vector<Cursor> Cursors() {
  static const int kHotSpots[kCursorCount][2] = {{1, 1},   {14, 22}, {25, 22}, {13, 19}, {19, 1},  {25, 18},
                                                 {8, 0},   {14, 5},  {10, 0},  {35, 33}, {30, 18}, {30, 23},
                                                 {36, 16}, {10, 0},  {1, 1},   {1, 1}};
  constexpr int kSide = 48;
  std::vector<Cursor> cursors;
  std::string shared;
  for (int i = 0; i < kCursorCount; ++i) {
    // Relies on cursor 14 having filled shared in the previous pass. WriteStyleImages in
    // embedgen.cpp merges only neighbouring equal pictures into one array, so 14 and 15 must stay
    // adjacent.
    if (i == 15) {
      cursors.push_back({shared, kHotSpots[i][0], kHotSpots[i][1]});
      continue;
    }
    const Shape shape = CursorShape(i);
    const std::string inner = Render(shape, kSide, kSide);
    // The outline: whatever lies within two pixels of the shape.
    const Shape grown = [&shape](double x, double y) {
      const double d = 2.0 / kSide;
      // The shape and four copies shifted along the axes. A shape closer than two pixels to the
      // picture's side, like the pointer starting at 0.02 (about one pixel), has its rim cut off
      // there.
      return shape(x, y) || shape(x - d, y) || shape(x + d, y) || shape(x, y - d) || shape(x, y + d);
    };
    const std::string outer = Render(grown, kSide, kSide);
    std::string rgba;
    for (int p = 0; p < kSide * kSide; ++p) {
      // Colour comes from the shape, alpha from the grown shape: inside both are 255 (opaque
      // white), in the rim colour is 0 and alpha 255 (black), outside both are 0.
      const unsigned char value = static_cast<unsigned char>(inner[p]);
      rgba += static_cast<char>(value);
      rgba += static_cast<char>(value);
      rgba += static_cast<char>(value);
      rgba += outer[p];
    }
    std::string tga = stylepack::Tga(kSide, kSide, rgba);
    if (i == 14) shared = tga;
    cursors.push_back({tga, kHotSpots[i][0], kHotSpots[i][1]});
  }
  return cursors;
}

}  // namespace styleimages
