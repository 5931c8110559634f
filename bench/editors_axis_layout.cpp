// Axis label layout, run on every paint of a graph editor.
//
// Process over the time axis of 0 to 2.5 s every 0.1 s (2,501 labels, one per millisecond)
// on a 1,000-pixel axis with a real face at 12 pixels, beside GetSize called alone on the
// contents the layout measures, the same number of times. Two windows: the whole axis
// (only the 26 level-0 labels are measured and placed) and a tenth of it (every level is a
// candidate, so all 2,501 labels are measured). Counters: "us" per layout, "getsize_us" for
// the measuring alone, "layout_us" the difference (what placing the labels adds; aim:
// under 500 us) and "vs_getsize", the layout's time over the measuring's.
//
// Times are this thread's processor time, so a loaded machine's waits do not count.
#include <benchmark/benchmark.h>

#include <vector>

#include "editors/MAxisRenderer.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "io/MFileStream.h"
#include "BenchClock.h"

namespace {

class FontDrawer : public MDrawer {
 public:
  explicit FontDrawer(MFont& font) : m_Font(font) {}
  MFont* GetFont(MStdFont::Enum) override { return &m_Font; }
  MFont& m_Font;
};

void Layout(benchmark::State& state) {
  const bool zoomed = state.range(0) != 0;
  const double windowStart = zoomed ? 0.4 : 0, windowEnd = zoomed ? 0.5 : 1;  // a span of 0.1 or less
  const int threshold = zoomed ? 3 : 0;
  MFont::Init();
  {
    MFileStream file(MStringT<60>("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                     MSet<unsigned char>{MFileStream::kRead});
    MFont font;
    font.LoadFile(file, 0, 0, 12, 0);
    FontDrawer drawer(font);
    MAxisRendererTimeMS axis;
    axis.Initialize(0, 2.5, 0.1, MAxisRendererTimeMS::kToMaximum);
    std::vector<MContent> measured;
    for (int i = 0; i < axis.GetLabels().GetCount(); ++i)
      if (axis.GetLabels()[i]->m_Level <= threshold) measured.push_back(axis.GetLabels()[i]->m_Content);
    const MRectT<int> rect(0, 0, 999, 15);
    MAxisRenderer::Params params;
    params.m_Gap = 4;
    double layoutSeconds = 0, sizeSeconds = 0;
    int labels = 0;
    for (auto _ : state) {
      const double t0 = ThreadSeconds();
      {
        MAxisRenderer::Result result;
        benchmark::DoNotOptimize(axis.Process(drawer, rect, MOrientation::Horizontal, result, params, windowStart,
                                              windowEnd, MStdFont::Default));
        labels = result.m_Labels.GetCount();
      }
      const double t1 = ThreadSeconds();
      int total = 0;
      for (MContent& content : measured) {
        int width = 0, height = 0;
        content.GetSize(drawer, width, height);
        total += width;
      }
      benchmark::DoNotOptimize(total);
      const double t2 = ThreadSeconds();
      layoutSeconds += t1 - t0;
      sizeSeconds += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["labels"] = axis.GetLabels().GetCount();
    state.counters["measured"] = double(measured.size());
    state.counters["placed"] = labels;
    state.counters["us"] = n > 0 ? layoutSeconds / n * 1e6 : 0;
    state.counters["getsize_us"] = n > 0 ? sizeSeconds / n * 1e6 : 0;
    state.counters["layout_us"] = n > 0 ? (layoutSeconds - sizeSeconds) / n * 1e6 : 0;
    state.counters["vs_getsize"] = sizeSeconds > 0 ? layoutSeconds / sizeSeconds : 0;
  }
  MFont::Close();
}
BENCHMARK(Layout)->Arg(0)->Arg(1)->ArgName("zoomed");

}  // namespace
