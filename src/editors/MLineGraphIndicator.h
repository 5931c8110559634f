#pragma once
// MLineGraphIndicatorVertical<N>: marks up to N values of the editor's X axis with vertical
// lines across the field, each with a glow that fades to the sides: the column j - 1 away
// from the line has the line's alpha divided by j. The owner sets the values (or points
// each at a double it keeps current), the count, the glow widths and the line's look, and
// may refresh the values in onBeforePaint, raised at the start of every paint.
//
// Threads: [main-thread], as MGraph; a source is read once per paint, without a lock.
#include <cmath>
#include <cstdint>

#include "editors/MGraph.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "kernel/MEvent.h"

template <int N>
class MLineGraphIndicatorVertical : public MGraph {
 public:
  MLineGraphIndicatorVertical() {
    for (int i = 0; i < N; ++i) {
      indicatorValues[i] = 0;
      indicatorSources[i] = nullptr;
    }
  }

  // [main-thread] Raises onBeforePaint, then draws each of the first indicatorCount values
  // that lies within the visible X range (its ends included): the line in the graph's
  // colour (1 pixel, or 3 standard units with thickLine) and glowLeft - 1 columns to the
  // left, glowRight - 1 to the right, each 1 pixel wide; on whole pixels with pixelAligned.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override {
    onBeforePaint.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
    const MColor colour = GetColorValue(editor, drawer);
    MLineParams line;
    line.m_Color = colour;
    line.m_Width = thickLine ? drawer.ConvertStandardX(3) : 1;
    const int x0 = editor.m_FieldLeft, y0 = editor.m_FieldTop, x1 = editor.m_FieldRight, y1 = editor.m_FieldBottom;
    const double minimum = editor.GetVisibleMinX(), maximum = editor.GetVisibleMaxX();
    if (!(maximum > minimum)) return;
    const int count = indicatorCount < N ? indicatorCount : N;
    for (int i = 0; i < count; ++i) {
      const double value = indicatorSources[i] ? *indicatorSources[i] : indicatorValues[i];
      if (!(value >= minimum && value <= maximum)) continue;
      const double x = (value - minimum) * (x1 - x0) / (maximum - minimum) + x0;
      DrawColumn(drawer, x, y0, y1, line);
      MLineParams glow;
      glow.m_Color = colour;
      for (int j = 2; j <= glowLeft; ++j) {
        glow.m_Color.a = static_cast<uint8_t>(colour.a / j);
        DrawColumn(drawer, x - (j - 1), y0, y1, glow);
      }
      for (int j = 2; j <= glowRight; ++j) {
        glow.m_Color.a = static_cast<uint8_t>(colour.a / j);
        DrawColumn(drawer, x + (j - 1), y0, y1, glow);
      }
    }
  }

  double indicatorValues[N];
  double* indicatorSources[N];  // borrowed; null: the stored value
  int32_t glowLeft = 0;
  int32_t glowRight = 0;
  int32_t indicatorCount = 0;
  MEvent<MOnNotifyParams> onBeforePaint;
  bool pixelAligned = false;
  bool thickLine = false;

 private:
  void DrawColumn(MDrawer& drawer, double x, int y0, int y1, const MLineParams& params) const {
    if (pixelAligned) {
      const int column = static_cast<int>(std::lround(x));
      drawer.Line(MVector2DT<int>(column, y0), MVector2DT<int>(column, y1), params);
    } else {
      drawer.LineF(MVector2DT<double>(x, y0), MVector2DT<double>(x, y1), params);
    }
  }
};
