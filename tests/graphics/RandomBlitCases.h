#pragma once
// The random picks of the drawer's random-case blit tests: targets clipped or not,
// destinations about the target, far off or at the ends of int, source positions about the
// source or far off, the operations with and without a row form, and call alphas.
#include <cstdint>
#include <random>
#include <utility>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"

namespace blit_cases {

class Picks {
 public:
  explicit Picks(uint32_t seed) : m_Random(seed) {}
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_Random); }
  float Real(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_Random); }
  // One time in three, a clip rectangle partly off the target.
  void MaybeClip(MBitmap& target) {
    if (Int(0, 2) == 0) target.SetClipRect(MRectT<int>(Int(-3, 40), Int(-3, 30), Int(10, 75), Int(10, 55)));
  }
  // One destination edge on a side of length pixels: mostly within half the side of it, one
  // time in twenty far off, one time in twenty at either end of int.
  int Edge(int length) {
    const int kind = Int(0, 19);
    if (kind == 0) return Int(0, 1) ? 2000000000 : -2000000000;
    if (kind == 1) return Int(-100000, 100000);
    return Int(-length / 2, length + length / 2);
  }
  // A destination on a width x height target, its edges in order.
  void Destination(int width, int height, int& left, int& top, int& right, int& bottom) {
    left = Edge(width);
    right = Edge(width);
    top = Edge(height);
    bottom = Edge(height);
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // A source position on a side of length pixels: one time in ten far off, whole times in ten
  // a whole position about the side, otherwise a fraction from a fifth before it to a fifth
  // past it.
  float Position(int length, int whole) {
    const int kind = Int(0, 9);
    if (kind == 0) return Real(-1e7f, 1e7f);
    if (kind <= whole) return static_cast<float>(Int(-2, length + 2));
    return Real(-0.2f * length, 1.2f * length);
  }
  // AlphaBlend, Copy and Average have row forms; Color has none.
  MColorOp::Enum Mode() {
    static constexpr MColorOp::Enum kModes[] = {MColorOp::AlphaBlend, MColorOp::Copy, MColorOp::Average, MColorOp::Color};
    return kModes[Int(0, 3)];
  }
  // Opaque one time in three, any call alpha otherwise.
  MColor CallColour() { return MColorOp::BlitColor(static_cast<unsigned char>(Int(0, 2) == 0 ? 255 : Int(0, 255))); }

 private:
  std::mt19937 m_Random;
};

}  // namespace blit_cases
