#pragma once
// MBitmapSampling: the arithmetic of MBitmap's samplers (GetItemf, GetItemfCubic), shared
// with the stretched blits so that a blit draws exactly what the samplers return at the
// same positions. The blits work out what depends on a column once per column and what
// depends on a row once per row, then combine; every value comes from the same operations
// in the same order as one sampler call.
#include <cmath>
#include <cstdint>

#include "graphics/MColor.h"

class MBitmapSampling {
 public:
  // (right x w + left x (255 - w)) >> 8 per channel, alpha included. Two channels at a time
  // in 16-bit lanes: each lane's sum stays below 65536, so nothing carries between lanes.
  static MColor MixColors(MColor left, MColor right, int w) {
    const uint32_t l = left.GetWord(), r = right.GetWord();
    const uint32_t lw = static_cast<uint32_t>(255 - w), rw = static_cast<uint32_t>(w);
    const uint32_t even = (((l & 0x00FF00FFu) * lw + (r & 0x00FF00FFu) * rw) >> 8) & 0x00FF00FFu;
    const uint32_t odd = (((l >> 8) & 0x00FF00FFu) * lw + ((r >> 8) & 0x00FF00FFu) * rw) & 0xFF00FF00u;
    return MColor::FromWord(even | odd);
  }

  // The first pixel of the pair a bilinear sample uses, and the 8-bit weight of the second.
  static void BilinearCell(float position, int side, int& index, int& weight) {
    index = static_cast<int>(position);
    if (index < 0) index = 0;
    if (index > side - 1) index = side - 1;
    if (side >= 2 && index > side - 2) index = side - 2;
    weight = static_cast<int>(RoundToInteger((position - static_cast<float>(index)) * 255.0f)) & 255;
  }

  // lrint in the default rounding mode (halves to even), without a call for |value| below
  // 2^22: adding and taking away 1.5 x 2^23 leaves the nearest whole number.
  static long RoundToInteger(float value) {
    if (value > -4194304.0f && value < 4194304.0f) return static_cast<long>((value + 12582912.0f) - 12582912.0f);
    return std::lrint(value);
  }

  // One row's part of a bilinear sample: pixel index of row, mixed with its right
  // neighbour by weight (width at least 2).
  static MColor RowSample(const MColor* row, int index, int weight) {
    if (weight == 0) return row[index];
    if (weight == 255) return row[index + 1];
    return MixColors(row[index], row[index + 1], weight);
  }

  // The bilinear colour of GetItemf at (x, y) in a bitmap of 32-bit pixels, width x height.
  static MColor Bilinear(const MColor* pixels, int width, int height, float x, float y) {
    int ix, fx, iy, fy;
    BilinearCell(x, width, ix, fx);
    BilinearCell(y, height, iy, fy);
    const MColor* upper = pixels + static_cast<long long>(iy) * width;
    if (width < 2) {
      const MColor top = upper[ix];
      return ColumnMix(top, height >= 2 ? upper[width + ix] : top, fy);
    }
    const MColor top = RowSample(upper, ix, fx);
    return ColumnMix(top, height >= 2 ? RowSample(upper + width, ix, fx) : upper[ix], fy);
  }

  // The two rows' parts mixed by the vertical weight.
  static MColor ColumnMix(MColor top, MColor bottom, int weight) {
    if (weight == 0) return top;
    if (weight == 255) return bottom;
    return MixColors(top, bottom, weight);
  }

  static float CatmullRom(float p0, float p1, float p2, float p3, float t) {
    return p1 + (p2 - p0) * (t / 2) + (2 * p2 + p0 + ((3 * (p1 - p2) - p0 + p3) * t - 5 * p1 - p3) / 2) * t * t;
  }

  // A channel clamped to 0..255 and truncated (NaN gives 0).
  static float ClampChannel(float value) {
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    return static_cast<float>(static_cast<int>(value));
  }

  static int ClampIndex(long long index, int side) { return static_cast<int>(index < 0 ? 0 : (index >= side ? side - 1 : index)); }

  // The whole-pixel part of a cubic position and the fraction clamped to 0..1; indices
  // receives the four pixels around it, edges repeated.
  static float CubicCell(float position, int side, int indices[4]) {
    const int whole = static_cast<int>(position);
    float t = position - static_cast<float>(whole);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    for (int i = 0; i < 4; ++i) indices[i] = ClampIndex(static_cast<long long>(whole) - 1 + i, side);
    return t;
  }

  // The four channels of one row's part of a cubic sample, clamped and truncated.
  static void CubicRow(const MColor* row, const int columns[4], float t, float out[4]) {
    const uint8_t* p0 = reinterpret_cast<const uint8_t*>(row + columns[0]);
    const uint8_t* p1 = reinterpret_cast<const uint8_t*>(row + columns[1]);
    const uint8_t* p2 = reinterpret_cast<const uint8_t*>(row + columns[2]);
    const uint8_t* p3 = reinterpret_cast<const uint8_t*>(row + columns[3]);
    for (int channel = 0; channel < 4; ++channel)
      out[channel] = ClampChannel(CatmullRom(p0[channel], p1[channel], p2[channel], p3[channel], t));
  }

  // Four rows' parts (four channels each) combined into the sampled colour.
  static MColor CubicColumn(const float* r0, const float* r1, const float* r2, const float* r3, float t) {
    uint8_t result[4];
    for (int channel = 0; channel < 4; ++channel)
      result[channel] = static_cast<uint8_t>(ClampChannel(CatmullRom(r0[channel], r1[channel], r2[channel], r3[channel], t)));
    return MColor(result[0], result[1], result[2], result[3]);
  }
};
