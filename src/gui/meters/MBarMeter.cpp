/*
 * Paints a level bar by turning stretches given in the bar's own units into pixel rectangles, with
 * an optional text button laid out next to it. Paint draws the background over the full range, has
 * the enabled ranges take their values, then lets each split itself at its thresholds and pass the
 * pieces to PaintLines. PaintLines is the single place where values become pixels; it settles
 * direction, pitch and final alpha. It scales the alpha of the colour it is handed, so callers
 * pass a fresh local for each call.
 */
#include "gui/meters/MBarMeter.h"

#include <algorithm>
#include <cmath>

#include "graphics/MDrawer.h"
#include "gui/core/MContent.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"
#include "styles/MStyle.h"

namespace {

// Below this the bar's value range counts as empty (normalising would divide by ~0).
constexpr double kMinRange = 1e-10;
// A stretch may end this far before it starts and still paint (rounding of equal values).
constexpr double kReversedTolerance = 1e-6;
// Longer stretches (in pixels) come from absurd geometry and are not painted.
constexpr int kMaxStretch = 9999;

// Clamps first, so a large style metric saturates at 255 instead of wrapping in the 8-bit alpha.
MColor WithAlpha(MColor colour, int alpha) {
  colour.a = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
  return colour;
}

MRectT<int> Rect(int left, int top, int right, int bottom) { return MRectT<int>(left, top, right, bottom); }

}  // namespace

// ---- Ranges -----------------------------------------------------------------------------------

MColor MBarMeter::RangeBase::BandColor(MBarMeter& meter, MDrawer& drawer, MStdColor::Enum id, MColor modifier) {
  MColor colour;
  if (id == MStdColor::Shape) {
    MStyle* style = meter.GetStyleForWindow();
    colour = style ? style->GetBarMeterColor(meter) : drawer.GetColor(MStdColor::Shape);
  } else {
    colour = drawer.GetColor(id);
  }
  // The + 1 makes a modifier alpha of 255 keep the colour's alpha exactly; with colour alpha 200
  // and modifier alpha 127 the result is 200 * 128 >> 8 = 100.
  if (modifier.a == 0) return colour;
  return MColor(modifier.r, modifier.g, modifier.b, static_cast<uint8_t>((colour.a * (modifier.a + 1)) >> 8));
}

// With 0.2 .. 0.8 and threshold 0.5 this paints 0.2 .. 0.5, then 0.5 .. 0.8. When m_From already
// lies above the threshold, the first call gets a reversed stretch, which PaintLines drops.
void MBarMeter::Range2Colors::PaintMeter(MBarMeter& meter, MDrawer& drawer) {
  MColor first = BandColor(meter, drawer, m_Color1, m_Modifier1);
  meter.PaintLines(drawer, m_From, std::min(m_Threshold, m_To), first);
  if (m_To > m_Threshold) {
    MColor second = BandColor(meter, drawer, m_Color2, m_Modifier2);
    meter.PaintLines(drawer, std::max(m_From, m_Threshold), m_To, second);
  }
}

// The bands meet without overlapping as long as m_Threshold1 is not above m_Threshold2. A band
// that lies wholly below m_From comes out reversed and PaintLines drops it.
void MBarMeter::Range3Colors::PaintMeter(MBarMeter& meter, MDrawer& drawer) {
  MColor first = BandColor(meter, drawer, m_Color1, m_Modifier1);
  meter.PaintLines(drawer, m_From, std::min(m_Threshold1, m_To), first);
  if (m_To > m_Threshold1) {
    MColor second = BandColor(meter, drawer, m_Color2, m_Modifier2);
    meter.PaintLines(drawer, std::max(m_From, m_Threshold1), std::min(m_To, m_Threshold2), second);
  }
  if (m_To > m_Threshold2) {
    MColor third = BandColor(meter, drawer, m_Color3, m_Modifier3);
    meter.PaintLines(drawer, std::max(m_From, m_Threshold2), m_To, third);
  }
}

// ---- The control --------------------------------------------------------------------------------

MBarMeter::MBarMeter(MControl& parent, const MStringT<60>& id, char withText, char textAtRight, MStdFont::Enum font,
                     int textWidth, int textHeight)
    : MControl(parent, id) {
  m_ControlType = MControlType::NoBackground;
  m_Flags.Set(MControlFlag::kTabStop, false);
  // Without text m_TextButton stays null and no layout is made.
  if (!withText) return;
  m_TextButton = new MButton(*this, MStringT<60>("text"), MContent(MStringT<60>(" "), MSet<char>{4}));
  m_TextButton->SetShowBackground(0);
  m_TextButton->SetFont(font);
  m_TextButton->m_LayoutRatio = MVector2DT<int32_t>(0, 0);
  m_TextButton->m_Flags.Set(MControlFlag::kTabStop, false);
  if (textAtRight) {
    m_TextButton->m_MinimalClientSize.x = textWidth;
    (new MLayoutRight(*this))->Add(*m_TextButton);
  } else {
    m_TextButton->m_MinimalClientSize.y = textHeight;
    (new MLayoutBottom(*this))->Add(*m_TextButton);
  }
  m_TextButton->m_OnClick.Add(this, &MBarMeter::OnTextClick);
}

// Rewraps the button's click as the meter's own event, running the handlers within this call.
void MBarMeter::OnTextClick(MOnClickParams& params) {
  MOnNotifyParams notify;
  notify.m_Sender = params.m_Sender;
  m_OnClick.ExecuteImmediately(notify);
}

void MBarMeter::Paint(MDrawer& drawer) {
  const MColor shape = drawer.GetColor(MStdColor::Shape);
  const int backgroundAlpha = drawer.GetMetrics(MStyleMetrics::BarMeterBackgroundAlpha);
  // A metric of 0 or less means 32: an opaque shape colour gives 256 * 32 >> 8 = 32. PaintLines
  // then scales this alpha once more.
  MColor background = WithAlpha(shape, ((shape.a + 1) * (backgroundAlpha > 0 ? backgroundAlpha : 32)) >> 8);
  PaintLines(drawer, m_Minimum, m_Maximum, background);
  for (int i = 0; i < m_Ranges.GetCount(); ++i)
    if (m_Ranges[i]->m_Enabled) m_Ranges[i]->PreparePaint();
  for (int i = 0; i < m_Ranges.GetCount(); ++i)
    if (m_Ranges[i]->m_Enabled) m_Ranges[i]->PaintMeter(*this, drawer);
}

bool MBarMeter::IsHorizontal() const {
  const MRectT<int>& r = m_ClientRect;
  // In automatic mode a square client area counts as vertical.
  return m_Orientation == 1 || (m_Orientation == 0 && r.right - r.left > r.bottom - r.top);
}

int MBarMeter::GetLinePitch(MDrawer& drawer) const {
  int size = m_LineSize;
  if (size < 1) size = std::max(0, drawer.GetMetrics(MStyleMetrics::BarMeterLineSize));
  if (size < 2) return 1;
  // A skin's line size is outside input: beyond the longest stretch a segment could not be
  // painted anyway, and the segment arithmetic must not overflow.
  const int pitch = drawer.ConvertStandardY(std::min(size, kMaxStretch));
  // Clamped again because the conversion may enlarge the size. The result is never below 1, so
  // PaintLines can divide by it.
  return pitch < 2 ? 1 : std::min(pitch, kMaxStretch);
}

MColor MBarMeter::GetCompanionColor(MColor colour) {
  const int m = std::max({colour.r, colour.g, colour.b});
  const int target = m < 128 ? std::min(m, 223) + 32 : std::max(m, 32) - 32;
  // Black has no proportions to keep and would divide by zero, so it becomes the grey 32, 32, 32.
  // Otherwise (200, 100, 0) has target 168 and gives (168, 84, 0).
  if (m == 0) return MColor(uint8_t(target), uint8_t(target), uint8_t(target), colour.a);
  return MColor(static_cast<uint8_t>(colour.r * target / m), static_cast<uint8_t>(colour.g * target / m),
                static_cast<uint8_t>(colour.b * target / m), colour.a);
}

void MBarMeter::PaintLines(MDrawer& drawer, double from, double to, MColor& colour) {
  if (to < from - kReversedTolerance) return;
  const double span = m_Maximum - m_Minimum;
  // An empty range would divide by zero and NaN would reach the pixel rounding.
  if (!(std::fabs(span) >= kMinRange)) return;
  // Positions become fractions of the range: with -60 .. 0, the value -15 gives 0.75.
  double f = (from - m_Minimum) / span;
  double t = (to - m_Minimum) / span;
  // NaN would pass the comparisons below, since they are all false for it.
  if (!std::isfinite(f) || !std::isfinite(t)) return;
  // Must precede the clamping, which would turn a stretch outside the bar into one at its edge.
  if (f > 1 + kMinRange || t <= kMinRange) return;
  const bool horizontal = IsHorizontal();
  const int p = GetLinePitch(drawer);
  f = std::min(f, 1.0);
  t = std::min(t, 1.0);
  const int alpha = drawer.GetMetrics(MStyleMetrics::BarMeterAlpha) & 0xFF;
  // Done before the companion colour is derived, so both shades share the scaled alpha. A style
  // alpha of 0 leaves segmented bars unchanged.
  if (alpha > 0) colour.a = static_cast<uint8_t>(((colour.a + 1) * alpha) >> 8);
  else if (p == 1) colour.a = static_cast<uint8_t>(((colour.a + 1) * 200) >> 8);
  f = std::max(f, 0.0);
  t = std::max(t, 0.0);
  const MColor companion = GetCompanionColor(colour);
  const MRectT<int> r = m_ClientRect;
  const MColorOp::Enum op = MColorOp::AlphaBlend;

  if (horizontal) {
    // Ends snap to whole segments: 100 pixels at pitch 4 give n = 25, so 0.25 rounds to segment 6
    // (offset 24) and 0.75 to 19 (offset 76).
    const int n = (r.right - r.left) / p;
    const int x0 = r.left + p * static_cast<int>(std::lround(f * n));
    const int x1 = r.left + p * static_cast<int>(std::lround(t * n));
    if (x1 - x0 > kMaxStretch) return;
    if (p == 1) {
      drawer.FillRectangle(Rect(x0, r.top, x1, r.bottom), colour, op);
    } else if (p == 2) {
      for (int x = x0; x <= x1; x += 2) drawer.FillRectangle(Rect(x, r.top, x, r.bottom), colour, op);
    } else {
      // The end is inclusive, so a stretch whose ends round to the same segment still shows one.
      for (int x = x0; x <= x1; x += p)
        drawer.FillRectangleGradient(Rect(x, r.top, x + p - 2, r.bottom), colour, companion, MOrientation::Horizontal, op);
    }
    return;
  }
  // Vertical bars grow upwards from the bottom edge.
  const int n = (r.bottom - r.top) / p;
  // y0 belongs to the lower value and is the larger coordinate; the loops below therefore run from
  // y1 down to y0.
  const int y0 = r.bottom - p * static_cast<int>(std::lround(f * n));
  const int y1 = r.bottom - p * static_cast<int>(std::lround(t * n));
  if (y0 - y1 > kMaxStretch) return;
  if (p == 1) {
    drawer.FillRectangle(Rect(r.left, y1, r.right, y0), colour, op);
  } else if (p == 2) {
    for (int y = y1; y <= y0; y += 2) drawer.FillRectangle(Rect(r.left, y, r.right, y), colour, op);
  } else if (p == 4) {
    // A lit segment with shaded edges.
    for (int y = y1; y <= y0; y += 4) {
      drawer.FillRectangle(Rect(r.left, y - 2, r.right, y - 2), companion, op);
      drawer.FillRectangle(Rect(r.left, y - 1, r.right, y - 1), colour, op);
      drawer.FillRectangle(Rect(r.left, y, r.right, y), companion, op);
    }
  } else {
    for (int y = y1; y <= y0; y += p)
      drawer.FillRectangleGradient(Rect(r.left, y - p + 2, r.right, y), colour, companion, MOrientation::Vertical, op);
  }
}
