// The stretched blits on bitmaps, through the templates the drawer instantiates:
//   StretchBlt 256 x 256 onto 384 x 384 (up) and 128 x 128 (down), nearest, bilinear and
//   cubic, with AlphaBlend and Color; aim 500 Mpx/s or more nearest, 150 or more bilinear,
//   15 to 30 cubic
//   StretchBltH / StretchBltV a 200 x 16 (16 x 200) nine-slice band stretched to 600 along
//   its length, AlphaBlend
// The light modes run through the row kernels (graphics/raster/MPixelRows.h), whose pixels
// equal the per-pixel loops' to the bit (graphics_pixel_rows_tests).
// Each figure is in M destination pixels per second beside a 1:1 BitBlt AlphaBlend of the
// same destination area in the same run; "vs_bitblt_alphablend" is the figure's rate over
// the comparison's. The nearest and bilinear AlphaBlend stretches also run beside pixman's
// OVER of the source through a scaling transform with the same filter and a solid mask of
// the call's alpha; "vs_pixman" is our rate over pixman's (aim 1.0 or better).
//
// Measured (two pinned cores, old and new binaries interleaved five times, medians, a partly
// loaded machine): the bilinear shrink onto 128 x 128 with AlphaBlend 269 Mpx/s, vs_pixman
// 0.80, while its column pairs were gathered into arrays and mixed in three passes; 506 Mpx/s,
// vs_pixman 1.40, through the bilinear kernel. Callgrind: 665 k instructions a call before,
// 344 k after. The other stretches kept their figures.
// Nearest with AlphaBlend, and StretchBltH's band, while they went through the target in
// bands of 128 columns, every row of a band before the next band: onto 384 x 384 648 Mpx/s,
// vs_pixman 1.00; onto 128 x 128 580 Mpx/s, 0.94; Band/vertical:0 228 Mpx/s, 0.80. Row by
// row over the whole width, the column map once, the nearest samples gathered four a pass
// and the band's rows through the bilinear kernel: 785 Mpx/s, 1.20; 649 Mpx/s, 1.05; 407
// Mpx/s, 1.41 (same run, medians of five). Callgrind, the stretch alone: onto 384 x 384
// 1.97 M instructions a call before, 1.56 M after; onto 128 x 128 265 k before, 213 k after.
// The nearest shrink onto 128 x 128, while every sample was gathered singly (an offset and a
// pixel load each): 866 Mpx/s, vs_bitblt_alphablend 0.65, vs_pixman 0.90; with the column
// map's halving runs (fours stepping by exactly two source pixels) gathered as two
// overlapping vector loads and a shuffle a four: 1013 Mpx/s, 0.76, 1.06 (two pinned cores,
// old and new binaries interleaved five times, medians, a quiet machine; on a loaded one
// vs_pixman 1.04 -> 1.11, vs_bitblt_alphablend 0.64 -> 0.76). The enlargement, which has no
// halving run, keeps its figures (vs_bitblt_alphablend 0.75 -> 0.76). Callgrind: 42 k fewer
// instructions a call of the shrink. The rest of its time is the AlphaBlend row kernel's.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

#include "graphics/MBitmap.h"
#include "graphics/raster/MBitmapBitBlt.h"
#include "graphics/raster/MBitmapStretchBlt.h"
#include "graphics/raster/MColorOp.h"
#include "BenchClock.h"
#include "PixmanComparator.h"

namespace {

// Varied colours and alpha, so the blend takes every branch of its weight.
void FillVaried(MBitmap& bitmap, uint32_t seed) {
  MColor* pixels = bitmap.GetColors();
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = MColor::FromWord(seed);
  }
}

// Runs figure and the comparison BitBlt AlphaBlend of the whole target alternately and
// reports both rates over the target's pixels.
template <class Figure, class Comparator>
void Measure(benchmark::State& state, MBitmap& target, Figure figure, const Comparator& pixman) {
  MBitmap comparisonSource(target.GetSize());
  FillVaried(comparisonSource, 7);
  const MRectT<int> all(0, 0, target.GetWidth() - 1, target.GetHeight() - 1);
  const MColorOp::AlphaBlendOp blend{MColorOp::BlitColor(200)};
  double figureSeconds = 0, comparisonSeconds = 0, pixmanSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    figure();
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    target.BitBlt(all, comparisonSource, {0, 0}, blend);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    const bool compared = pixman();
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t3 = ThreadSeconds();
    figureSeconds += t1 - t0;
    comparisonSeconds += t2 - t1;
    pixmanSeconds += compared ? t3 - t2 : 0;
  }
  const double pixels = double(state.iterations()) * target.GetWidth() * target.GetHeight();
  const double rate = figureSeconds > 0 ? pixels / figureSeconds : 0;
  const double comparison = comparisonSeconds > 0 ? pixels / comparisonSeconds : 0;
  state.counters["Mpx/s"] = rate * 1e-6;
  state.counters["bitblt_alphablend_Mpx/s"] = comparison * 1e-6;
  state.counters["vs_bitblt_alphablend"] = comparison > 0 ? rate / comparison : 0;
  if (pixmanSeconds > 0) {
    const double pixmanRate = pixels / pixmanSeconds;
    state.counters["pixman_Mpx/s"] = pixmanRate * 1e-6;
    state.counters["vs_pixman"] = rate / pixmanRate;
  }
}

// pixman's OVER of source scaled by (sx, sy) onto the whole target with a solid mask of
// alpha 200; false when no filter of pixman's matches the interpolation.
struct PixmanStretch {
  PixmanImage source, target;
  PixmanImage mask = PixmanImage::Solid(0, 0, 0, 200 * 257);
  bool active;
  PixmanStretch(MBitmap& from, MBitmap& to, double sx, double sy, int interpolation)
      : source(from), target(to), active(interpolation <= 1) {
    source.SetTransform(sx, 0, 0, 0, sy, 0, interpolation == 1);
  }
  bool operator()() const {
    if (active) PixmanComposite(PIXMAN_OP_OVER, source, &mask, target, 0, 0, pixman_image_get_width(target.Get()),
                                pixman_image_get_height(target.Get()));
    return active;
  }
};

// side: the target's side (384 or 128); interpolation 0..2; op 0 AlphaBlend, 1 Color.
void Stretch(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int interpolation = static_cast<int>(state.range(1));
  MBitmap source({256, 256}), target({side, side});
  FillVaried(source, 1);
  FillVaried(target, 2);
  const MRectT<int> all(0, 0, side - 1, side - 1);
  if (state.range(2) == 0) {
    const MColorOp::AlphaBlendOp op{MColorOp::BlitColor(200)};
    const PixmanStretch pixman(source, target, 256.0 / side, 256.0 / side, interpolation);
    Measure(state, target, [&] { target.StretchBlt(all, source, 0, 0, 255, 255, op, interpolation); }, pixman);
  } else {
    const MColorOp::ColorOp op{MColorOp::BlitColor(200)};
    Measure(state, target, [&] { target.StretchBlt(all, source, 0, 0, 255, 255, op, interpolation); }, [] { return false; });
  }
}
BENCHMARK(Stretch)->ArgNames({"side", "interpolation", "color"})->ArgsProduct({{384, 128}, {0, 1, 2}, {0, 1}});

// vertical 0: StretchBltH of a 200 x 16 band onto 600 x 16; 1: StretchBltV of 16 x 200
// onto 16 x 600.
void Band(benchmark::State& state) {
  const bool vertical = state.range(0) != 0;
  MBitmap source(vertical ? MVector2DT<int>(16, 200) : MVector2DT<int>(200, 16));
  MBitmap target(vertical ? MVector2DT<int>(16, 600) : MVector2DT<int>(600, 16));
  FillVaried(source, 3);
  FillVaried(target, 4);
  const MColorOp::AlphaBlendOp op{MColorOp::BlitColor(200)};
  const MRectT<int> all(0, 0, target.GetWidth() - 1, target.GetHeight() - 1);
  const PixmanStretch pixman(source, target, vertical ? 1.0 : 200.0 / 600, vertical ? 200.0 / 600 : 1.0, 1);
  if (vertical) Measure(state, target, [&] { target.StretchBltV(all, source, 0, 0.0f, 15, 199.0f, op); }, pixman);
  else Measure(state, target, [&] { target.StretchBltH(all, source, 0.0f, 0, 199.0f, 15, op); }, pixman);
}
BENCHMARK(Band)->ArgName("vertical")->Arg(0)->Arg(1);

}  // namespace
