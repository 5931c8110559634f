// The software drawer's blits and fills on a 1024 x 768 target, through the drawer's
// operations, each beside pixman composing the same bitmaps in the same run:
//   BitBlt Copy                 beside SRC; aim 2 Gpx/s or more, 1.0 x pixman or better
//   BitBlt AlphaBlend           per-pixel source alpha at call alpha 200, beside OVER through a
//                               solid mask of 200; aim 200 Mpx/s or more, 1.0 x pixman
//   BitBlt Add                  beside ADD; aim 1.0 x pixman
//   PatBltFromRect AlphaBlend   a 16 x 16 tile over the same area, beside OVER of the tile
//                               repeated; aim within 10 % of BitBlt
//   FillRectangle AlphaBlend    a colour at alpha 128, beside OVER of a solid colour
//   AlphaMask AlphaBlend        a colour through an 8-bit coverage mask (the text road),
//                               beside OVER of a solid colour through an a8 mask
// Each figure is in M pixels per second; "vs_pixman" is our rate over pixman's. The light
// modes run through the row kernels (graphics/raster/MPixelRows.h), whose pixels equal the
// functors' to the bit (graphics_pixel_rows_tests).
//
// Measured for BitBlt Add (two pinned cores, old and new binaries interleaved seven times,
// twice, medians, a heavily loaded machine): 4200 to 4700 Mpx/s, vs_pixman 0.66 to 0.69,
// while each vector shifted the source alpha out before shuffling it into the weights and
// the loop took one vector a step; 5300 to 5700 Mpx/s, vs_pixman 0.81 to 0.88 (up to 0.98
// in quieter runs), with the weights shuffled straight from the alpha bytes and four vectors
// a step. Callgrind: 2.10 k instructions a 1024-pixel row before, 1.72 k after at the AVX2
// level; 7.72 k and 5.67 k at the SSE2 level, which now works in the words' own 16-bit lanes.
// On a processor with AVX-512BW the pointers bind the AVX-512 build, where Add and Subtract
// take sixteen pixels a vector, two vectors a step, and the row's tail through masked loads
// and stores (the same cores, old and new binaries interleaved seven times, twice, medians of
// three repetitions each, a loaded machine): 8000 and 7000 Mpx/s, vs_pixman 0.965 and 0.963,
// with the eight-pixel form; 8850 and 8400 Mpx/s, vs_pixman 1.07 and 1.10 (1.04 to 1.19 over
// all runs), sixteen pixels a vector. Four vectors a step measured the same: the row now
// moves as fast as the two bitmaps come through the caches, as pixman's does. The loop is 28
// instructions for 32 pixels, about 0.9 k a 1024-pixel row, counted in the disassembly:
// callgrind runs no AVX-512 and binds the AVX2 build under it, whose counts above still hold.
// The other blits measured as before.
//
// Measured for PatBltFromRect AlphaBlend (two pinned cores, old and new binaries
// interleaved five times, medians, a quiet machine): 1100 Mpx/s, vs_pixman 0.91, 0.79 of
// BitBlt AlphaBlend in the same run, while each 256-pixel chunk of a row was laid out
// afresh from the tile, one short copy per tile edge; 1330 Mpx/s, vs_pixman 1.08, 0.96 of
// BitBlt (1380 Mpx/s, vs_pixman 1.05), with the tile row laid out once a row and the row
// kernel fed spans of whole tiles up to 1024 pixels. The blit now runs at the AlphaBlend
// row kernel's own rate, as BitBlt does. Callgrind: 7.68 M instructions a call before,
// 6.11 M after (at the AVX2 level).
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "BenchClock.h"
#include "PixmanComparator.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Varied colours and alpha, so the blend takes every branch of its weight.
void FillVaried(MBitmap& bitmap, uint32_t seed) {
  MColor* pixels = bitmap.GetColors();
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = MColor::FromWord(seed);
  }
}

enum Kind { kBitBltCopy, kBitBltAlphaBlend, kBitBltAdd, kPatBltAlphaBlend, kFillAlphaBlend, kMaskAlphaBlend };

void Blits(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  MBitmap source({kWidth, kHeight}), target({kWidth, kHeight});
  FillVaried(source, 1);
  FillVaried(target, 2);
  MAlphaMask mask({kWidth, kHeight});
  uint32_t seed = 3;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Glyph-like coverage: mostly empty or full, edges between.
    const uint32_t r = seed >> 24;
    mask.m_Pixels[i] = static_cast<uint8_t>(r < 100 ? 0 : r < 200 ? 255 : r);
  }
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  const MRectT<int> all(0, 0, kWidth - 1, kHeight - 1);
  PixmanImage pixmanSource(source), pixmanTarget(target), pixmanTile(source, 5, 9, 16, 16), pixmanMask(mask);
  pixman_image_set_repeat(pixmanTile.Get(), PIXMAN_REPEAT_NORMAL);
  const PixmanImage alpha200 = PixmanImage::Solid(0, 0, 0, 200 * 257);
  // Straight (30, 200, 90) at alpha 128, premultiplied for pixman.
  const PixmanImage colour = PixmanImage::Solid(30 * 128, 200 * 128, 90 * 128, 128 * 257);
  double oursSeconds = 0, pixmanSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    switch (kind) {
      case kBitBltCopy: drawer.BitBlt(all, source, {0, 0}, 255, MColorOp::Copy); break;
      case kBitBltAlphaBlend: drawer.BitBlt(all, source, {0, 0}, 200, MColorOp::AlphaBlend); break;
      case kBitBltAdd: drawer.BitBlt(all, source, {0, 0}, 255, MColorOp::Add); break;
      case kPatBltAlphaBlend: drawer.PatBltFromRect(all, source, MRectT<int>(5, 9, 20, 24), 200, MColorOp::AlphaBlend); break;
      case kFillAlphaBlend: drawer.FillRectangle(all, MColor(30, 200, 90, 128), MColorOp::AlphaBlend); break;
      case kMaskAlphaBlend: drawer.AlphaMask(all, mask, {0, 0}, MColor(30, 200, 90, 255), MColorOp::AlphaBlend); break;
    }
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    switch (kind) {
      case kBitBltCopy: PixmanComposite(PIXMAN_OP_SRC, pixmanSource, nullptr, pixmanTarget, 0, 0, kWidth, kHeight); break;
      case kBitBltAlphaBlend:
        PixmanComposite(PIXMAN_OP_OVER, pixmanSource, &alpha200, pixmanTarget, 0, 0, kWidth, kHeight);
        break;
      case kBitBltAdd: PixmanComposite(PIXMAN_OP_ADD, pixmanSource, nullptr, pixmanTarget, 0, 0, kWidth, kHeight); break;
      case kPatBltAlphaBlend:
        PixmanComposite(PIXMAN_OP_OVER, pixmanTile, &alpha200, pixmanTarget, 0, 0, kWidth, kHeight);
        break;
      case kFillAlphaBlend: PixmanComposite(PIXMAN_OP_OVER, colour, nullptr, pixmanTarget, 0, 0, kWidth, kHeight); break;
      case kMaskAlphaBlend: {
        static const PixmanImage opaque = PixmanImage::Solid(30 * 257, 200 * 257, 90 * 257, 65535);
        PixmanComposite(PIXMAN_OP_OVER, opaque, &pixmanMask, pixmanTarget, 0, 0, kWidth, kHeight);
        break;
      }
    }
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    oursSeconds += t1 - t0;
    pixmanSeconds += t2 - t1;
  }
  const double pixels = double(state.iterations()) * kWidth * kHeight;
  const double rate = oursSeconds > 0 ? pixels / oursSeconds : 0;
  const double pixmanRate = pixmanSeconds > 0 ? pixels / pixmanSeconds : 0;
  state.counters["Mpx/s"] = rate * 1e-6;
  state.counters["pixman_Mpx/s"] = pixmanRate * 1e-6;
  state.counters["vs_pixman"] = pixmanRate > 0 ? rate / pixmanRate : 0;
}
BENCHMARK(Blits)
    ->ArgName("kind")
    ->Arg(kBitBltCopy)
    ->Arg(kBitBltAlphaBlend)
    ->Arg(kBitBltAdd)
    ->Arg(kPatBltAlphaBlend)
    ->Arg(kFillAlphaBlend)
    ->Arg(kMaskAlphaBlend);

}  // namespace
