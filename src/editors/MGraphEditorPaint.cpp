// MGraphEditor's painting: axes, labels, grid, graphs, cursor lines and texts, and the
// zoom rectangle; the text boxes graphs use for their read-outs.
#include <algorithm>
#include <cmath>

#include "editors/MAxisRenderer.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MContent.h"
#include "kernel/MLock.h"
#include "styles/MStyle.h"

namespace {
using Text = MStringT<60>;
using Point = MVector2DT<int>;

// AlignedTextOut flags (members): centred across, right, bottom, centred vertically, single line.
constexpr char kCentre = 0, kRight = 1, kBottom = 2, kMiddle = 3, kSingle = 4;

// Clamping before the narrowing makes an oversized product saturate: 300 becomes 255 instead of
// wrapping to 44, and a negative value becomes 0. The colour channels stay as they are.
MColor WithAlpha(MColor c, int alpha) {
  c.a = static_cast<uint8_t>(std::min(std::max(alpha, 0), 255));
  return c;
}

void HLine(MDrawer& drawer, int left, int right, int y, MColor colour) {
  MLineParams line;
  line.m_Color = colour;
  drawer.Line(Point(left, y), Point(right, y), line);
}

void VLine(MDrawer& drawer, int x, int top, int bottom, MColor colour) {
  MLineParams line;
  line.m_Color = colour;
  drawer.Line(Point(x, top), Point(x, bottom), line);
}

// A pixel coordinate from a double; non-finite values give none.
bool Truncated(double value, int& pixel) {
  // The range test has to come before the cast, because converting a double outside int's range is
  // undefined. The cast drops the fraction towards zero, so 12.9 gives 12 and -0.5 gives 0. On
  // false, pixel keeps its old value, so callers must not use it.
  if (!std::isfinite(value) || value >= 2147483647.0 || value <= -2147483648.0) return false;
  pixel = static_cast<int>(value);
  return true;
}

// Paints a renderer label in colour (the content's data made unique first).
void PaintLabel(MDrawer& drawer, MAxisRenderer::Item& item, MColor colour, MAlignment::Set* alignment, bool smallFont) {
  MContentData& data = item.m_Content.GetWritable();
  data.m_TextColor = MStdColor::None;
  data.m_Color = colour;
  if (smallFont) data.m_Font = MStdFont::Small;
  item.m_Content.Paint(drawer, item.m_Rect, alignment, 255);
}

// The weights add up to 65535, not 65536, so the result always fits a byte and white comes out as
// 254; black gives 0.
int Luma(MColor c) { return (c.r * 19595 + c.g * 38469 + c.b * 7471) >> 16; }
}  // namespace

MColor MGraphEditor::Contrast(MColor c) {
  // The largest channel decides the case, and m = 0 must leave first because it is the divisor
  // below. A dark colour is brightened in proportion: (40, 20, 0) has m = 40 and becomes (255,
  // 127, 0). No channel exceeds m, so no quotient exceeds 255.
  const int m = std::max({c.r, c.g, c.b});
  if (m == 0) return MColor(255, 255, 255, c.a);
  if (m >= 128) return MColor(0, 0, 0, c.a);
  return MColor(static_cast<uint8_t>(c.r * 255 / m), static_cast<uint8_t>(c.g * 255 / m),
                static_cast<uint8_t>(c.b * 255 / m), c.a);
}

void MGraphEditor::DrawSelection(MDrawer& drawer, MRectT<int> rect, MStdColor::Enum color) {
  // A drag can run in any direction, so the corners arrive in any order and are sorted before
  // filling.
  const MRectT<int> sorted(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                           std::max(rect.left, rect.right), std::max(rect.top, rect.bottom));
  const MColor colour = drawer.GetColor(color);
  // An opaque colour fills at (255 * 50 + 50) / 256 = 50, which leaves the graph visible below;
  // the outline ignores the colour's own alpha.
  drawer.FillRectangle(sorted, WithAlpha(colour, (colour.a * 50 + 50) / 256), MColorOp::AlphaBlend);
  drawer.Rectangle(sorted, WithAlpha(colour, 255), MColorOp::AlphaBlend);
}

MGraphEditor::PaintColours MGraphEditor::GetPaintColours() {
  const MColor shape = GetColor(MStdColor::Shape);
  MStyle* style = GetStyleForWindow();
  // Without a style each metric is 0, which makes the derived alphas 0; then only the override
  // colours m_AxisColor and m_GridColor give visible labels and grid.
  auto metric = [style](MStyleMetrics::Enum index) { return style ? style->GetMetrics(index) : 0; };
  PaintColours colours;
  // The + 1 lets an opaque shape colour pass the metric through unchanged: 256 * metric / 256.
  colours.label = m_AxisColor.a != 0 ? m_AxisColor
                                     : WithAlpha(shape, (shape.a + 1) * metric(MStyleMetrics::GraphUnitsAlpha) / 256);
  if (m_GridColor.a != 0) {
    colours.grid = m_GridColor;
    // An override colour serves both kinds of line, the minor ones at about half its alpha: 255
    // gives (255 * 128 + 128) / 256 = 128.
    colours.minor = WithAlpha(m_GridColor, (m_GridColor.a * 128 + 128) / 256);
  } else {
    const MColor contrast = Contrast(shape);
    colours.grid = WithAlpha(contrast, (shape.a + 1) * metric(MStyleMetrics::GraphGridAlpha) / 256);
    colours.minor = WithAlpha(contrast, (shape.a + 1) * metric(MStyleMetrics::GraphGridSmallAlpha) / 256);
  }
  return colours;
}

// There are two ways to paint the axis: from a renderer's result, or, when there is no renderer or
// its Process returns false, from the fixed spacing further down. Only the renderer way feeds the
// snap list, so with the fallback grid SnapToGridX has no lines to snap to.
void MGraphEditor::PaintAxisX(MDrawer& drawer, const PaintColours& colours, MFont* font) {
  const MRectT<int> band(m_FieldLeft, m_FieldBottom + 1, m_FieldRight, m_ClientRect.bottom);
  MAxisRenderer* renderer = m_XUnitRenderer ? m_XUnitRenderer : m_XRenderer;
  if (renderer) {
    MAxisRenderer::Result result;
    MAxisRenderer::Params params;
    params.m_Gap = 4;
    // Process runs even with the labels switched off, because the positions in its result also
    // place the grid lines.
    params.m_Measure = (m_Options & kLabelsX) ? 1 : 0;
    if (renderer->Process(drawer, band, MOrientation::Horizontal, result, params, GetZoomMinX(), GetZoomMaxX(),
                          MStdFont::Small)) {
      // The clip covers the field and the label band below it, since grid lines and labels are
      // both painted under it. An empty clip ends the axis here; the fallback is not tried.
      MClipRect clip(drawer, MRectT<int>(m_FieldLeft, m_FieldTop, m_FieldRight, m_ClientRect.bottom), true);
      if (clip.IsEmpty()) return;
      const int count = result.m_Labels.GetCount();
      if (m_Options & kLabelsX)
        for (int i = 0; i < count; ++i) PaintLabel(drawer, *result.m_Labels[i], colours.label, nullptr, false);
      if (m_Options & kGridX) {
        const bool axisLines = (m_Options & kAxisLines) != 0;
        for (int i = 0; i < count; ++i) {
          // With axis lines on, the first and last labels get neither a grid line nor a snap
          // entry. They still bound the subdivisions below, which run over all neighbouring pairs.
          if (axisLines && (i == 0 || i == count - 1)) continue;
          int x;
          if (!Truncated(result.m_Labels[i]->m_Position, x)) continue;
          VLine(drawer, x, m_FieldTop, m_FieldBottom, colours.grid);
          AddSnapX(result.m_Labels[i]->m_Value);
        }
        const int ticks = result.m_Ticks.GetCount();
        if (ticks == 0) {
          // Without ticks from the renderer, each gap between two labels is divided evenly. The
          // lower limit of 1 keeps the divisor valid, and 1 means no minor lines.
          const int n = std::max(1, static_cast<int>(m_SubdivisionsX));
          for (int i = 0; i + 1 < count; ++i) {
            int p, q;
            if (!Truncated(result.m_Labels[i]->m_Position, p) || !Truncated(result.m_Labels[i + 1]->m_Position, q)) continue;
            const double a = result.m_Labels[i]->m_Value, b = result.m_Labels[i + 1]->m_Value;
            for (int j = 1; j < n; ++j) {
              // Pixels and values are divided by the same j / n, so a snap position matches its
              // line. Labels at pixels 100 and 200 with values 0.2 and 0.4 and n = 4 give lines at
              // 125, 150 and 175 and snaps at 0.25, 0.3 and 0.35. The product is formed in long
              // long so that it cannot overflow.
              VLine(drawer, p + static_cast<int>(static_cast<long long>(j) * (q - p) / n), m_FieldTop, m_FieldBottom,
                    colours.minor);
              AddSnapX(a + j * (b - a) / n);
            }
          }
        } else {
          for (int i = 0; i < ticks; ++i) {
            int x;
            if (!Truncated(result.m_Ticks[i].m_Pixel, x)) continue;
            VLine(drawer, x, m_FieldTop, m_FieldBottom, colours.minor);
            AddSnapX(result.m_Ticks[i].m_Value);
          }
        }
      }
      return;
    }
  }
  // The field's edges are inclusive, hence the + 1.
  const int width = m_FieldRight - m_FieldLeft + 1;
  const int labelWidth = std::max(1, ScaledX(m_LabelWidth)), labelHeight = std::max(1, ScaledY(m_LabelHeight));
  if ((m_Options & kLabelsX) && font) {
    const double left = m_XMin + (m_XMax - m_XMin) * GetZoomMinX();
    const double right = m_XMin + (m_XMax - m_XMin) * GetZoomMaxX();
    drawer.AlignedTextOut(*font, band, GetXUnitText(left), MSet<char>{kMiddle, kSingle}, colours.label, MColorOp::AlphaBlend);
    drawer.AlignedTextOut(*font, band, GetXUnitText(right), MSet<char>{kRight, kMiddle, kSingle}, colours.label,
                          MColorOp::AlphaBlend);
    // n is the number of label intervals; the two end texts are already painted, so only the n - 1
    // inner ones follow. A width of 400 with a label width of 60 gives n = 6 and the first inner
    // label 66 pixels from the left. For n of 0 or 1 the loop does not run, so n never divides as
    // 0.
    const int n = width / labelWidth;
    for (int i = 1; i < n; ++i) {
      const int x = m_FieldLeft + static_cast<int>(static_cast<long long>(i) * width / n);
      drawer.AlignedTextOut(*font, MRectT<int>(x - m_LabelWidth, band.top, x + m_LabelWidth, band.bottom),
                            GetXUnitText(left + i * (right - left) / n), MSet<char>{kCentre, kMiddle, kSingle},
                            colours.label, MColorOp::AlphaBlend);
    }
  }
  if (m_Options & kGridX) {
    const int subdivisions = std::max(1, static_cast<int>(m_SubdivisionsX));
    // The last factor adds lines where labels are wider than high. With width 400, label size 60 x
    // 30 and 4 subdivisions, d = 6 * 4 * 2 = 48, and every fourth line takes the stronger grid
    // colour. A field narrower than one label gives d = 0 and no lines.
    const int d = (width / labelWidth) * subdivisions * std::max(1, labelWidth / labelHeight);
    for (int k = 1; k < d; ++k)
      VLine(drawer, m_FieldLeft + static_cast<int>(static_cast<long long>(k) * width / d), m_FieldTop, m_FieldBottom,
            k % subdivisions == 0 ? colours.grid : colours.minor);
  }
}

// Both vertical axes share this code, but only the first draws grid lines and fills the snap list;
// the second paints labels alone.
void MGraphEditor::PaintAxisY(MDrawer& drawer, const PaintColours& colours, MFont* font, bool second) {
  MAxisRenderer* renderer = second ? (m_Y2UnitRenderer ? m_Y2UnitRenderer : m_Y2Renderer)
                                   : (m_YUnitRenderer ? m_YUnitRenderer : m_YRenderer);
  const bool labels = (m_Options & (second ? kLabelsY2 : kLabelsY)) != 0;
  // A renderer is enough to paint the second axis: its labels appear even when kLabelsY2 is off.
  // The option matters only for the fallback texts.
  if (second && !renderer && !labels) return;
  const MRectT<int> band = second ? MRectT<int>(m_FieldRight + 4, m_FieldTop, m_ClientRect.right, m_FieldBottom)
                                  : MRectT<int>(m_ClientRect.left, m_FieldTop, m_FieldLeft - 4, m_FieldBottom);
  const bool follow = (m_Options & (second ? kLabelsY2FollowZoom : kLabelsYFollowZoom)) != 0;
  // An axis that does not follow the zoom is labelled over its whole range, 0 to 1, whatever part
  // of it the field shows.
  const double windowStart = follow ? GetZoomMinY() : 0, windowEnd = follow ? GetZoomMaxY() : 1;
  if (renderer) {
    MAxisRenderer::Result result;
    MAxisRenderer::Params params;
    params.m_Gap = 4;
    params.m_Measure = (second || labels) ? 1 : 0;
    if (renderer->Process(drawer, band, MOrientation::Vertical, result, params, windowStart, windowEnd,
                          second ? MStdFont::Default : MStdFont::Small)) {
      MClipRect clip(drawer,
                     second ? MRectT<int>(m_FieldRight, m_FieldTop, m_ClientRect.right, m_FieldBottom)
                            : MRectT<int>(m_ClientRect.left, m_FieldTop, m_FieldRight, m_FieldBottom),
                     true);
      if (clip.IsEmpty()) return;
      const int count = result.m_Labels.GetCount();
      MAlignment::Set alignment = second ? 1 : 2;
      if (second || labels)
        for (int i = 0; i < count; ++i) PaintLabel(drawer, *result.m_Labels[i], colours.label, &alignment, second);
      if (!second && (m_Options & kGridY)) {
        const bool axisLines = (m_Options & kAxisLines) != 0;
        for (int i = 0; i < count; ++i) {
          if (axisLines && (i == 0 || i == count - 1)) continue;
          int y;
          if (!Truncated(result.m_Labels[i]->m_Position, y)) continue;
          HLine(drawer, m_FieldLeft, m_FieldRight, y, colours.grid);
          AddSnapY(result.m_Labels[i]->m_Value);
        }
        const int ticks = result.m_Ticks.GetCount();
        if (ticks == 0) {
          const int n = std::max(1, static_cast<int>(m_SubdivisionsY));
          for (int i = 0; i + 1 < count; ++i) {
            int p, q;
            if (!Truncated(result.m_Labels[i]->m_Position, p) || !Truncated(result.m_Labels[i + 1]->m_Position, q)) continue;
            const double a = result.m_Labels[i]->m_Value, b = result.m_Labels[i + 1]->m_Value;
            for (int j = 1; j < n; ++j) {
              // As on the X axis, the pixel and the snap value advance by the same fraction. q - p
              // may be negative when values grow upwards, and the steps then simply run up the
              // screen.
              HLine(drawer, m_FieldLeft, m_FieldRight, p + static_cast<int>(static_cast<long long>(j) * (q - p) / n),
                    colours.minor);
              AddSnapY(a + j * (b - a) / n);
            }
          }
        } else {
          for (int i = 0; i < ticks; ++i) {
            int y;
            if (!Truncated(result.m_Ticks[i].m_Pixel, y)) continue;
            HLine(drawer, m_FieldLeft, m_FieldRight, y, colours.minor);
            AddSnapY(result.m_Ticks[i].m_Value);
          }
        }
      }
      return;
    }
  }
  const int height = m_FieldBottom - m_FieldTop + 1;
  const int labelWidth = std::max(1, ScaledX(m_LabelWidth)), labelHeight = std::max(1, ScaledY(m_LabelHeight));
  if (labels && font) {
    const double minimum = second ? m_Y2Min : m_YMin, maximum = second ? m_Y2Max : m_YMax;
    const double bottom = follow ? minimum + (maximum - minimum) * GetZoomMinY() : minimum;
    const double top = follow ? minimum + (maximum - minimum) * GetZoomMaxY() : maximum;
    auto text = [this, second](double value) { return second ? GetY2UnitText(value) : GetYUnitText(value); };
    // The first axis's texts are right-aligned, the second's left-aligned.
    auto flags = [second](MSet<char> set) {
      if (!second) set << kRight;
      return set;
    };
    drawer.AlignedTextOut(*font, band, text(bottom), flags(MSet<char>{kBottom, kSingle}), colours.label, MColorOp::AlphaBlend);
    drawer.AlignedTextOut(*font, band, text(top), flags(MSet<char>{kSingle}), colours.label, MColorOp::AlphaBlend);
    const int n = height / labelHeight;
    for (int i = 1; i < n; ++i) {
      // Pixels grow downwards and values upwards, so the offset is taken from the bottom edge. A
      // height of 200 with a label height of 30 gives n = 6, and the first inner label is centred
      // 33 pixels above the bottom.
      const int y = m_FieldBottom - static_cast<int>(static_cast<long long>(i) * height / n);
      drawer.AlignedTextOut(*font, MRectT<int>(band.left, y - 10, band.right, y + 10),
                            text(bottom + i * (top - bottom) / n), flags(MSet<char>{kMiddle, kSingle}), colours.label,
                            MColorOp::AlphaBlend);
    }
  }
  if (!second && (m_Options & kGridY)) {
    const int subdivisions = std::max(1, static_cast<int>(m_SubdivisionsY));
    // With labels wider than high, labelHeight / labelWidth is 0 in integer division; the lower
    // limit of 1 keeps the grid from vanishing. Height 200, label size 60 x 30 and 4 subdivisions
    // give d = 6 * 4 * 1 = 24.
    const int d = (height / labelHeight) * subdivisions * std::max(1, labelHeight / labelWidth);
    for (int k = 1; k < d; ++k)
      HLine(drawer, m_FieldLeft, m_FieldRight, m_FieldBottom - static_cast<int>(static_cast<long long>(k) * height / d),
            k % subdivisions == 0 ? colours.grid : colours.minor);
  }
}

void MGraphEditor::Paint(MDrawer& drawer) {
  // The edges are inclusive, so a field one pixel wide or high still paints, although FieldIsEmpty
  // counts it as empty.
  if (m_FieldRight < m_FieldLeft || m_FieldBottom < m_FieldTop) return;
  // This runs before anything is read for painting, so that changes a handler makes to graphs,
  // ranges or colours show in this same paint.
  m_OnPaint.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  const PaintColours colours = GetPaintColours();
  MFont* font = drawer.GetFont(MStdFont::Small);
  if (m_Options & kAxisLines) {
    HLine(drawer, m_FieldLeft, m_FieldRight, m_FieldBottom, colours.label);
    VLine(drawer, m_FieldLeft, m_FieldTop, m_FieldBottom, colours.label);
  }
  // The lists must be emptied before the axes paint, because PaintAxisX and PaintAxisY append to
  // them.
  ClearSnapLists();
  {
    // The lock covers the axes only; the block ends before the graphs paint.
    MLockerT<1> locker(m_PaintLock);
    PaintAxisX(drawer, colours, font);
    PaintAxisY(drawer, colours, font, false);
    PaintAxisY(drawer, colours, font, true);
  }

  // Whole-axis positions to pixels under the zoom window; false for a position that gives
  // no pixel (an empty window).
  const double windowX = GetZoomMaxX() - GetZoomMinX(), windowY = GetZoomMaxY() - GetZoomMinY();
  // The scale uses right - left, not the pixel count, so the window's end falls on the last pixel.
  // For a window of 0.25 to 0.75 and a field from 100 to 300, x = 0.5 gives 100 + 0.25 * 200 / 0.5
  // = 200. An empty window divides by zero, and Truncated refuses the resulting infinity or NaN.
  // On false, point may be half set.
  auto place = [&](double x, double y, bool round, Point& point) {
    const double px = m_FieldLeft + (x - GetZoomMinX()) * (m_FieldRight - m_FieldLeft) / windowX;
    const double py = m_FieldBottom - (y - GetZoomMinY()) * (m_FieldBottom - m_FieldTop) / windowY;
    return Truncated(round ? std::floor(px + 0.5) : px, point.x) && Truncated(round ? std::floor(py + 0.5) : py, point.y);
  };
  for (const uint32_t diagonal : {static_cast<uint32_t>(kDiagonalUp), static_cast<uint32_t>(kDiagonalDown)}) {
    if (!(m_Options & diagonal)) continue;
    Point from, to;
    const bool up = diagonal == kDiagonalUp;
    if (!place(m_XMin, up ? m_YMin : m_YMax, false, from) || !place(m_XMax, up ? m_YMax : m_YMin, false, to)) continue;
    MLineParams line;
    line.m_Color = colours.grid;
    drawer.Line(from, to, line);
  }

  // The text has to be cleared before the graphs paint: they may set it through PaintCursorText,
  // and what it holds afterwards decides which cursor text is shown.
  m_CursorText = Text();
  // The position is taken once, so graphs, cursor lines and text boxes of this paint agree on it
  // even if the pointer moves meanwhile.
  m_CursorPosition = GetLocalCursorPos();
  bool onTop = false;
  // Going backwards puts the first added graph above the later ones. On-top graphs are only noted
  // here, and the second pass is skipped when there are none.
  for (int i = m_Graphs.GetCount() - 1; i >= 0; --i) {
    MGraph* graph = m_Graphs[i];
    if (graph->m_Flags & MGraph::kOnTop) onTop = true;
    else if (graph->IsVisible() && !graph->m_OverlayPainter) graph->Paint(*this, drawer);
  }
  if (onTop)
    for (int i = m_Graphs.GetCount() - 1; i >= 0; --i) {
      MGraph* graph = m_Graphs[i];
      if ((graph->m_Flags & MGraph::kOnTop) && graph->IsVisible() && !graph->m_OverlayPainter) graph->Paint(*this, drawer);
    }

  const bool cursorInField = InField(m_CursorPosition);
  if ((m_Options & (kCursorLineX | kCursorLineY)) && cursorInField) {
    const MColor shape = drawer.GetColor(MStdColor::Shape);
    const MColor colour = WithAlpha(shape, (shape.a * 80 + 80) / 256);
    // The Y option marks the pointer's y and so draws the horizontal line; the X option draws the
    // vertical one.
    if (m_Options & kCursorLineY) HLine(drawer, m_FieldLeft, m_FieldRight, m_CursorPosition.y, colour);
    if (m_Options & kCursorLineX) VLine(drawer, m_CursorPosition.x, m_FieldTop, m_FieldBottom, colour);
  }
  // A text left by a graph takes precedence over the editor's own position text, and it is shown
  // even when the pointer is outside the field.
  if (m_CursorText.GetLength() != 0) {
    PaintCursorTextImmediately(drawer, m_CursorText, m_CursorTextColor, m_CursorTextPosition);
  } else if ((m_Options & kCursorText) && cursorInField) {
    const double x = PixelToWindowX(m_CursorPosition.x), y = PixelToWindowY(m_CursorPosition.y);
    // The pointer goes from pixel to whole-axis position to axis units: with a range of -1 to 1,
    // position 0.75 becomes 0.5.
    Text text = GetPositionText(MVector2DT<double>(m_XMin + (m_XMax - m_XMin) * x, m_YMin + (m_YMax - m_YMin) * y));
    PaintCursorTextImmediately(drawer, text, MColor(0, 0, 0, 0), Point(kNextToPointer, 0));
  }
  if (m_Options & kZoomRectangle) {
    Point a, b;
    // The selection is kept in whole-axis positions and mapped to pixels at each paint, here to
    // the nearest pixel rather than truncated.
    if (place(m_SelectionX1, m_SelectionY1, true, a) && place(m_SelectionX2, m_SelectionY2, true, b))
      DrawSelection(drawer, MRectT<int>(a.x, a.y, b.x, b.y), MStdColor::Blue);
  }
}

void MGraphEditor::PaintCursorTextImmediately(MDrawer& drawer, MStringT<60>& text, MColor color,
                                              const MVector2DT<int>& position) {
  MFont* font = GetFontObject();
  if (!font) font = drawer.GetFont(MStdFont::Default);
  if (!font) return;
  const Point size = font->GetTextSize(text);
  const int w = size.x, h = size.y;
  const bool nextToPointer = position.x == kNextToPointer;
  const Point at = nextToPointer ? m_CursorPosition : position;
  const int d = nextToPointer ? ScaledX(20) : 0;
  // The box normally sits d pixels right of and below the point. If it would cross the field's far
  // edge, it flips to the other side: with a field from 0 to 400, the point at 380, d = 20 and w =
  // 50, x = 400 does not fit and becomes 380 - 50 - 20 - 5 = 305. The left and top edges win in
  // the end, so a text larger than the field runs out at the right or bottom.
  int x = std::max(at.x, m_FieldLeft) + d;
  if (x + w + 4 > m_FieldRight) x = std::max(m_FieldLeft, std::min(at.x, m_FieldRight) - w - d - 5);
  int y = std::max(at.y, m_FieldTop) + d;
  if (y + h + 4 > m_FieldBottom) y = std::max(m_FieldTop, std::min(at.y, m_FieldBottom) - h - d - 5);
  const MColor textColour = color.a != 0 ? color : Contrast(drawer.GetColor(MStdColor::Shape));
  // The background is the opposite of the text: white text gives black, black text gives a grey of
  // 254.
  const int grey = Luma(Contrast(textColour));
  const MColor background(static_cast<uint8_t>(grey), static_cast<uint8_t>(grey), static_cast<uint8_t>(grey), textColour.a);
  // With inclusive corners the box is w + 4 by h + 4 pixels, which leaves exactly the text size
  // after PaintText's inset of 2 on each side.
  PaintText(drawer, text, textColour, background, *font, MRectT<int>(x, y, x + w + 3, y + h + 3));
}

void MGraphEditor::PaintText(MDrawer& drawer, MStringT<60>& text, MColor textColor, MColor background, MFont& font,
                             MRectT<int> rect) {
  // Only the text colour is replaced; the background stays as the caller passed it.
  if (textColor.a == 0) textColor = Contrast(drawer.GetColor(MStdColor::Shape));
  drawer.Rectangle(rect, background, MColorOp::AlphaBlend);
  // The fill starts one pixel inside so that it does not blend over the outline. An opaque
  // background fills at (255 * 100 + 100) / 256 = 100.
  drawer.FillRectangle(MRectT<int>(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1),
                       WithAlpha(background, (background.a * 100 + 100) / 256), MColorOp::AlphaBlend);
  drawer.AlignedTextOut(font, MRectT<int>(rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2), text,
                        MSet<char>(), textColor, MColorOp::AlphaBlend);
}
