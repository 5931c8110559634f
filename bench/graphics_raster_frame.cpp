// One editor-sized frame (1000 x 700) painted by the software drawer as a skin paints it,
// beside the same frame composed with pixman from the same bitmaps in the same run:
//   background  the skin's background image copied whole
//   knobs       40 knob images of 64 x 64 with soft edges, alpha-blended (8 rows of 5)
//   text        60 labels of 96 x 12, a colour through glyph coverage masks
//   meters      16 level meters of 14 x 220: a dim track and a lit part, translucent fills
//   graph       a 400 x 200 panel, translucent, and a curve through its coverage mask
// Counters: fps and pixman_fps, "vs_pixman" ours over pixman's (aim 1.0 or better), and
// each layer's share of our frame time (share_*), so the loops rank by their real weight.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "BenchClock.h"
#include "PixmanComparator.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;

struct Random {
  uint32_t seed = 2024;
  uint32_t Next() { return (seed = seed * 1664525u + 1013904223u) >> 8; }
};

// Everything the frame is made of, built once.
struct Skin {
  MBitmap background{MVector2DT<int>(kWidth, kHeight)};
  MBitmap knob{MVector2DT<int>(64, 64)};
  MAlphaMask label{MVector2DT<int>(96, 12)};
  MAlphaMask curve{MVector2DT<int>(400, 200)};
  Skin() {
    Random random;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        background.GetColors()[y * kWidth + x] =
            MColor(uint8_t(40 + (x * 7 + y) % 30), uint8_t(44 + (y / 3) % 20), uint8_t(52 + random.Next() % 8), 255);
    // A disc with an anti-aliased rim and a lit side.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const double r = std::hypot(x - 31.5, y - 31.5);
        const double a = r < 29 ? 255 : r < 32 ? 255 * (32 - r) / 3 : 0;
        knob.GetColors()[y * 64 + x] = MColor(uint8_t(120 + x), uint8_t(110 + y), 140, uint8_t(a));
      }
    // Glyph-like coverage: strokes of full coverage with grey edges, gaps between letters.
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 96; ++x) {
        const int cell = x % 8;
        label.m_Pixels[y * 96 + x] = uint8_t(y < 2 || y > 9 || cell == 7 ? 0 : cell == 1 || cell == 5 ? 255
                                                                                      : cell == 0 || cell == 6 ? 90 : 0);
      }
    // A smooth curve three pixels thick, anti-aliased.
    for (int x = 0; x < 400; ++x) {
      const double centre = 100 + 70 * std::sin(x / 37.0) * std::cos(x / 91.0);
      for (int y = 0; y < 200; ++y) {
        const double d = std::fabs(y - centre);
        curve.m_Pixels[y * 400 + x] = uint8_t(d < 1 ? 255 : d < 2.5 ? 255 * (2.5 - d) / 1.5 : 0);
      }
    }
  }
};

MVector2DT<int> KnobAt(int i) { return {40 + (i % 8) * 110, 60 + (i / 8) * 100}; }
MVector2DT<int> LabelAt(int i) { return {20 + (i % 10) * 98, 20 + (i / 10) * 104}; }
MRectT<int> MeterAt(int i) { return MRectT<int>(930 + (i % 4) * 16, 20 + (i / 4) * 170, 943 + (i % 4) * 16, 239 + (i / 4) * 170); }
int MeterLevel(int i) { return 40 + (i * 53) % 180; }
constexpr int kGraphX = 500, kGraphY = 460;

enum Layer { kBackground, kKnobs, kText, kMeters, kGraph, kLayers };
const char* const kShareNames[kLayers] = {"share_background", "share_knobs", "share_text", "share_meters", "share_graph"};

void PaintOurs(MDrawerToMBitmap& drawer, Skin& skin, int layer) {
  switch (layer) {
    case kBackground: drawer.BitBlt(MRectT<int>(0, 0, kWidth - 1, kHeight - 1), skin.background, {0, 0}, 255, MColorOp::Copy); break;
    case kKnobs:
      for (int i = 0; i < 40; ++i) {
        const MVector2DT<int> p = KnobAt(i);
        drawer.BitBlt(MRectT<int>(p.x, p.y, p.x + 63, p.y + 63), skin.knob, {0, 0}, 255, MColorOp::AlphaBlend);
      }
      break;
    case kText:
      for (int i = 0; i < 60; ++i) {
        const MVector2DT<int> p = LabelAt(i);
        drawer.AlphaMask(MRectT<int>(p.x, p.y, p.x + 95, p.y + 11), skin.label, {0, 0}, MColor(230, 230, 220, 255),
                         MColorOp::AlphaBlend);
      }
      break;
    case kMeters:
      for (int i = 0; i < 16; ++i) {
        const MRectT<int> r = MeterAt(i);
        drawer.FillRectangle(r, MColor(0, 0, 0, 120), MColorOp::AlphaBlend);
        drawer.FillRectangle(MRectT<int>(r.left, r.bottom - MeterLevel(i), r.right, r.bottom), MColor(90, 220, 120, 200),
                             MColorOp::AlphaBlend);
      }
      break;
    case kGraph:
      drawer.FillRectangle(MRectT<int>(kGraphX, kGraphY, kGraphX + 399, kGraphY + 199), MColor(10, 20, 30, 100),
                           MColorOp::AlphaBlend);
      drawer.AlphaMask(MRectT<int>(kGraphX, kGraphY, kGraphX + 399, kGraphY + 199), skin.curve, {0, 0},
                       MColor(255, 200, 60, 255), MColorOp::AlphaBlend);
      break;
  }
}

struct PixmanSkin {
  PixmanImage background, knob, label, curve;
  PixmanImage textColour = PixmanImage::Solid(230 * 257, 230 * 257, 220 * 257, 65535);
  PixmanImage meterTrack = PixmanImage::Solid(0, 0, 0, 120 * 257);
  PixmanImage meterLit = PixmanImage::Solid(90 * 200, 220 * 200, 120 * 200, 200 * 257);
  PixmanImage panel = PixmanImage::Solid(10 * 100, 20 * 100, 30 * 100, 100 * 257);
  PixmanImage curveColour = PixmanImage::Solid(255 * 257, 200 * 257, 60 * 257, 65535);
  explicit PixmanSkin(Skin& skin)
      : background(skin.background), knob(skin.knob), label(skin.label), curve(skin.curve) {}
};

void PaintPixman(const PixmanImage& target, PixmanSkin& skin) {
  PixmanComposite(PIXMAN_OP_SRC, skin.background, nullptr, target, 0, 0, kWidth, kHeight);
  for (int i = 0; i < 40; ++i) {
    const MVector2DT<int> p = KnobAt(i);
    PixmanComposite(PIXMAN_OP_OVER, skin.knob, nullptr, target, p.x, p.y, 64, 64);
  }
  for (int i = 0; i < 60; ++i) {
    const MVector2DT<int> p = LabelAt(i);
    PixmanComposite(PIXMAN_OP_OVER, skin.textColour, &skin.label, target, p.x, p.y, 96, 12);
  }
  for (int i = 0; i < 16; ++i) {
    const MRectT<int> r = MeterAt(i);
    PixmanComposite(PIXMAN_OP_OVER, skin.meterTrack, nullptr, target, r.left, r.top, 14, 220);
    PixmanComposite(PIXMAN_OP_OVER, skin.meterLit, nullptr, target, r.left, r.bottom - MeterLevel(i), 14,
                    MeterLevel(i) + 1);
  }
  PixmanComposite(PIXMAN_OP_OVER, skin.panel, nullptr, target, kGraphX, kGraphY, 400, 200);
  PixmanComposite(PIXMAN_OP_OVER, skin.curveColour, &skin.curve, target, kGraphX, kGraphY, 400, 200);
}

void CompositeFrame(benchmark::State& state) {
  Skin skin;
  MBitmap frame({kWidth, kHeight}), pixmanFrame({kWidth, kHeight});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&frame);
  PixmanSkin pixmanSkin(skin);
  const PixmanImage pixmanTarget(pixmanFrame);
  double layerSeconds[kLayers] = {}, pixmanSeconds = 0;
  for (auto _ : state) {
    for (int layer = 0; layer < kLayers; ++layer) {
      const double t0 = ThreadSeconds();
      PaintOurs(drawer, skin, layer);
      benchmark::ClobberMemory();
      layerSeconds[layer] += ThreadSeconds() - t0;
    }
    benchmark::DoNotOptimize(frame.GetColors());
    const double t1 = ThreadSeconds();
    PaintPixman(pixmanTarget, pixmanSkin);
    benchmark::DoNotOptimize(pixmanFrame.GetColors());
    benchmark::ClobberMemory();
    pixmanSeconds += ThreadSeconds() - t1;
  }
  double ours = 0;
  for (double s : layerSeconds) ours += s;
  const double frames = double(state.iterations());
  state.counters["fps"] = ours > 0 ? frames / ours : 0;
  state.counters["pixman_fps"] = pixmanSeconds > 0 ? frames / pixmanSeconds : 0;
  state.counters["vs_pixman"] = ours > 0 ? pixmanSeconds / ours : 0;
  for (int layer = 0; layer < kLayers; ++layer) state.counters[kShareNames[layer]] = ours > 0 ? layerSeconds[layer] / ours : 0;
}
BENCHMARK(CompositeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
