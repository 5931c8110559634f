// The software drawer's text output and alpha-mask blit.
//
// Text: AlignedTextOut of a paragraph of about 2,000 glyphs at 12 pixels (a real face, the
// glyph cache warm), in ns per glyph, beside the AlphaMask blits of the same glyph masks at
// the same positions called in a plain loop; "vs_masks_only" is the text's time over the
// loop's, so what lies above 1 is the layout's share. Aim: 1 us or less per glyph.
//
// Mask: AlphaMask AlphaBlend of a 256 x 256 mask of varied coverage, in M pixels per
// second, beside BitBlt AlphaBlend of a 256 x 256 block of varied alpha; "vs_bitblt" is the
// mask's rate over the blit's.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MFont.h"
#include "graphics/MRenderingDrawer.h"
#include "graphics/raster/MBitmapAlphaMask.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "io/MFileStream.h"
#include "BenchClock.h"

namespace {

std::string Paragraph() {
  const char* words[] = {"quartz", "glyph", "mixing", "the", "of", "buffer", "resonant", "filter", "Envelope",
                         "drive", "a", "spectral", "Wave", "jumps", "over"};
  std::string text;
  for (int i = 0; text.size() < 2350; ++i) {
    text += words[(i * 7) % 15];
    text += ' ';
  }
  return text;
}

struct Glyph {
  MRectT<int> rect;
  MAlphaMask* mask;
};

void Text(benchmark::State& state) {
  MFont::Init();
  {
    MFileStream file(MStringT<60>("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
                     MSet<unsigned char>{MFileStream::kRead});
    MFont font;
    font.LoadFile(file, 0, 0, 12, 0);
    const std::string paragraph = Paragraph();  // the string keeps pointing at these bytes
    const MStringT<60> text(paragraph.c_str());
    MBitmap target({800, 600});
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    const MRectT<int> rect(0, 0, 799, 599);
    const MColor ink(20, 20, 20, 255);
    drawer.AlignedTextOut(font, rect, text, MSet<char>(), ink, MColorOp::AlphaBlend);  // warms the cache
    std::vector<Glyph> glyphs;
    {
      MRenderingStringSource source(text, &font);
      MRenderingDrawer layout(rect, source, MSet<char>());
      MRenderingNextParams item;
      while (layout.GetNext(item))
        if (item.m_Glyph)
          glyphs.push_back({MRectT<int>(item.m_GlyphX, item.m_GlyphY, item.m_GlyphX + item.m_Glyph->m_Width - 1,
                                        item.m_GlyphY + item.m_Glyph->m_Height - 1),
                            item.m_Glyph});
    }
    double textSeconds = 0, maskSeconds = 0;
    for (auto _ : state) {
      const double t0 = ThreadSeconds();
      drawer.AlignedTextOut(font, rect, text, MSet<char>(), ink, MColorOp::AlphaBlend);
      benchmark::DoNotOptimize(target.GetColors());
      benchmark::ClobberMemory();
      const double t1 = ThreadSeconds();
      const MColorOp::AlphaBlendOp op{ink};
      for (const Glyph& g : glyphs) target.AlphaMask(g.rect, *g.mask, MVector2DT<int>(0, 0), op, 0);
      benchmark::DoNotOptimize(target.GetColors());
      benchmark::ClobberMemory();
      const double t2 = ThreadSeconds();
      textSeconds += t1 - t0;
      maskSeconds += t2 - t1;
    }
    const double count = double(state.iterations()) * double(glyphs.size());
    state.counters["glyphs"] = double(glyphs.size());
    state.counters["ns/glyph"] = count > 0 ? textSeconds / count * 1e9 : 0;
    state.counters["masks_only_ns/glyph"] = count > 0 ? maskSeconds / count * 1e9 : 0;
    state.counters["vs_masks_only"] = maskSeconds > 0 ? textSeconds / maskSeconds : 0;
  }
  MFont::Close();
}
BENCHMARK(Text);

void Mask(benchmark::State& state) {
  constexpr int kSide = 256;
  MAlphaMask mask({kSide, kSide});
  MBitmap source({kSide, kSide}), target({kSide, kSide});
  uint32_t seed = 7;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      mask.At(x, y) = static_cast<uint8_t>(seed >> 24);
      source.GetColors()[y * kSide + x] = MColor::FromWord(seed);
    }
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  const MRectT<int> all(0, 0, kSide - 1, kSide - 1);
  double maskSeconds = 0, blitSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    drawer.AlphaMask(all, mask, {0, 0}, MColor(30, 200, 90, 200), MColorOp::AlphaBlend);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    drawer.BitBlt(all, source, {0, 0}, 200, MColorOp::AlphaBlend);
    benchmark::DoNotOptimize(target.GetColors());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    maskSeconds += t1 - t0;
    blitSeconds += t2 - t1;
  }
  const double pixels = double(state.iterations()) * kSide * kSide;
  const double rate = maskSeconds > 0 ? pixels / maskSeconds : 0, blitRate = blitSeconds > 0 ? pixels / blitSeconds : 0;
  state.counters["Mpx/s"] = rate * 1e-6;
  state.counters["bitblt_Mpx/s"] = blitRate * 1e-6;
  state.counters["vs_bitblt"] = blitRate > 0 ? rate / blitRate : 0;
}
BENCHMARK(Mask);

}  // namespace
