#pragma once
// What the shape raster tests share: a functor that logs every pixel a primitive hands to
// the shape step, the coverage map of a log, patterned targets and a drawer over a copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"

static void PrintTo(const MColor& c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace {

using Point = std::pair<int, int>;

struct Write {
  int x, y, coverage;
};

// Logs every pixel handed to the shape step, in order, in both of its forms.
struct RecordOp {
  static constexpr MColorOp::Enum kMode = MColorOp::None;
  std::vector<Write>* m_Log;
  const MBitmap* m_Bitmap;
  void ProcessShapePixel(MBitmap&, int x, int y, unsigned char coverage, int) const {
    m_Log->push_back({x, y, coverage});
  }
  void ProcessShapePixel(MColor& pixel, unsigned char coverage) const {
    const long index = &pixel - m_Bitmap->GetColors();
    m_Log->push_back({int(index % m_Bitmap->GetWidth()), int(index / m_Bitmap->GetWidth()), coverage});
  }
};

// The coverage of each written pixel; fails on a pixel written twice.
inline std::map<Point, int> Coverages(const std::vector<Write>& log) {
  std::map<Point, int> coverages;
  for (const Write& w : log) EXPECT_TRUE(coverages.emplace(Point(w.x, w.y), w.coverage).second) << w.x << "," << w.y;
  return coverages;
}

// Coverage of (x, y), or -1 when not written.
inline int At(const std::map<Point, int>& coverages, int x, int y) {
  const auto found = coverages.find({x, y});
  return found == coverages.end() ? -1 : found->second;
}

inline MBitmap Patterned(int width, int height, uint8_t alpha = 255) {
  MBitmap bitmap({width, height});
  MColor* pixels = bitmap.GetColors();
  uint32_t seed = 24681357;
  for (int i = 0; i < width * height; ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = MColor::FromWord((seed & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24);
  }
  return bitmap;
}

inline MColor PixelAt(const MBitmap& bitmap, int x, int y) { return bitmap.GetColors()[y * bitmap.GetWidth() + x]; }

inline bool SamePixels(const MBitmap& a, const MBitmap& b) {
  for (int i = 0; i < a.GetWidth() * a.GetHeight(); ++i)
    if (!(a.GetColors()[i] == b.GetColors()[i])) return false;
  return true;
}

// A drawer over its own copy of a bitmap.
struct Drawn {
  MBitmap bitmap;
  MDrawerToMBitmap drawer;
  explicit Drawn(const MBitmap& b) : bitmap(b) { drawer.SetTarget(&bitmap); }
};

}  // namespace
