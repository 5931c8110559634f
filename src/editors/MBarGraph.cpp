/*
 * Draws a row of vertical bars inside a graph editor's field and turns pointer input into new bar
 * values. Painting derives its pixel mapping afresh from the editor's field and zoom on each call,
 * while pointer input finds its bar through the editor's own pixel-to-window conversion. Event
 * tracks buttons per contact and passes left drags to LeftMove and right presses to RightClick.
 * The changes both make go through SetValue, which stores, notifies and repaints. A harmonics base
 * supplies the octave captions.
 */
#include "editors/MBarGraph.h"

#include <algorithm>
#include <cmath>

#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/lists/MMenu.h"
#include "kernel/MStringFormatter.h"

namespace {

using E = MSystemEventParams;

// Fine adjustment: the share of the range one pixel moves a bar.
constexpr double kFineStepPerPixel = 0.001;
// Menu row identifiers.
constexpr int kMenuDefault = 1;
constexpr int kMenuHelp = 2;

MColor WithAlpha(MColor c, int alpha) { return MColor(c.r, c.g, c.b, static_cast<uint8_t>(std::clamp(alpha, 0, 255))); }

// Rec. 601 luma in 16-bit fixed point.
int Luminance(MColor c) { return (19595 * c.r + 38469 * c.g + 7471 * c.b) >> 16; }

// The right-click rule of the value controls: the menu opens when the switch equals
// "exactly Command held" (among Command, Alt and Shift).
bool OpensMenu(const MSystemEventParams& params) {
  const uint8_t modifiers = params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey);
  // With RightClickDefault set, a plain right click resets the bar and Command alone opens the
  // menu; with it clear the two swap. Command together with Shift or Alt counts as not Command.
  return MWindows::RightClickDefault == (modifiers == E::kCommandKey);
}

}  // namespace

template <class Base>
MStringT<60> MBarGraphHarmonicsBaseT<Base>::GetBarLabel(int bar) {
  if (bar == 0) return MStringT<60>("Fundamental");
  if (!IsOctave(bar)) return MStringT<60>();
  int octave = 0;
  // Bar 0 is harmonic 1, so the harmonic number is bar + 1, and counting its halvings down to 1
  // gives the octave: bar 7 is harmonic 8, three halvings, octave 3.
  for (unsigned harmonic = static_cast<unsigned>(bar) + 1; harmonic > 1; harmonic >>= 1) ++octave;
  return MString::Format("{0+} oct").arg(static_cast<long long>(octave));
}

template <class Base>
int MBarGraph<Base>::Geometry::BarLeft(int bar) const {
  return left + static_cast<int>(bar * barWidth - zoomX0 * pixelsX);
}

template <class Base>
int MBarGraph<Base>::Geometry::BarRight(int bar) const {
  // The same expression as the next bar's left edge, less one, so neighbours neither overlap nor
  // leave a gap. With left 10 and barWidth 12.5 unzoomed, bar 0 covers 10 to 21 and bar 1 starts
  // at 22.
  return left + static_cast<int>((bar + 1) * barWidth - zoomX0 * pixelsX) - 1;
}

template <class Base>
typename MBarGraph<Base>::Geometry MBarGraph<Base>::GetGeometry(MGraphEditor& editor, int count) const {
  Geometry g;
  g.left = editor.m_FieldLeft, g.top = editor.m_FieldTop, g.right = editor.m_FieldRight,
  g.bottom = editor.m_FieldBottom;
  const bool zoomX = (this->m_Flags & MGraph::kZoomX) != 0, zoomY = (this->m_Flags & MGraph::kZoomY) != 0;
  // A graph without the zoom flag for a direction ignores the editor's zoom there. pixelsX and
  // pixelsY are the length of the whole axis, not of the visible part: a field 100 pixels wide
  // showing 0.25 to 0.75 gives pixelsX 200, and drawing is shifted left by 50. An empty or
  // reversed span gives 0, which makes Paint draw nothing when it is the horizontal one.
  g.zoomX0 = zoomX ? editor.GetZoomMinX() : 0.0;
  g.zoomY0 = zoomY ? editor.GetZoomMinY() : 0.0;
  const double spanX = zoomX ? editor.GetZoomMaxX() - editor.GetZoomMinX() : 1.0;
  const double spanY = zoomY ? editor.GetZoomMaxY() - editor.GetZoomMinY() : 1.0;
  // The editor's own pixel mapping: the field's first pixel is 0, its last 1.
  g.pixelsX = spanX > 0 ? (g.right - g.left) / spanX : 0.0;
  g.pixelsY = spanY > 0 ? (g.bottom - g.top) / spanY : 0.0;
  g.barWidth = count > 0 ? g.pixelsX / count : 0.0;
  return g;
}

template <class Base>
int MBarGraph<Base>::ValueToY(const Geometry& g, double value) const {
  const double range = m_Maximum - m_Minimum;
  // A range of 0 puts every value on the bottom line. The clamp below keeps far-off values, as
  // under strong zoom, within what an int can hold.
  const double y = range != 0 ? (value - m_Minimum) * g.pixelsY / range - g.zoomY0 * g.pixelsY : 0.0;
  return g.bottom - static_cast<int>(std::clamp(y, -1e9, 1e9));
}

template <class Base>
double MBarGraph<Base>::Clamp(double value) const {
  // Sorting the limits lets a reversed range work, since std::clamp needs low <= high. Only NaN
  // differs from itself, and it becomes the lower limit.
  const double low = std::min(m_Minimum, m_Maximum), high = std::max(m_Minimum, m_Maximum);
  return value != value ? low : std::clamp(value, low, high);
}

template <class Base>
void MBarGraph<Base>::SetValue(MGraphEditor& editor, int bar, double value) {
  // Stored before the event fires, so that handlers, which receive only the bar's index, can read
  // the new value. Nothing is clamped here; LeftMove does that before calling.
  this->SetBarValue(bar, value);
  MOnItemParams<int> params;
  params.m_Sender = this;
  params.m_Item = bar;
  m_OnBarChange.ExecuteImmediately(params);
  editor.Invalidate();
}

template <class Base>
void MBarGraph<Base>::Default(MGraphEditor& editor, int bar) {
  if (bar < 0 || bar >= this->GetBarCount()) return;
  SetValue(editor, bar, m_DefaultValue);
}

template <class Base>
void MBarGraph<Base>::Paint(MGraphEditor& editor, MDrawer& drawer) {
  const int count = this->GetBarCount();
  if (count < 1) return;
  const Geometry g = GetGeometry(editor, count);
  // Draws nothing when bars are narrower than a pixel; the negated test also catches NaN.
  if (!(g.barWidth >= 1)) return;
  const MRectT<int> saved = drawer.GetClipRect();
  // Intersects with the clip already in force, so painting never widens the caller's area. Edges
  // are inclusive, so equal left and right still leave one column. After the clip is set the loop
  // must not return early, or the restore at the end would be skipped.
  const MRectT<int> clip(std::max(saved.left, g.left), std::max(saved.top, g.top), std::min(saved.right, g.right),
                         std::min(saved.bottom, g.bottom));
  if (clip.right < clip.left || clip.bottom < clip.top) return;
  drawer.SetClipRect(clip);

  MColor bar = drawer.GetColor(m_BarColor);
  bar.a = static_cast<uint8_t>((bar.a + 1) * m_BarAlpha / 256);
  const MColor accent = drawer.GetColor(m_AccentColor);
  // Below alpha 3 the weight t would come out as 0. At alpha 255 it is 70, so the accent
  // contributes 70 parts against the bar colour's 185.
  if (accent.a >= 3) {
    const int t = (accent.a * 70 + 70) / 256;
    bar.r = static_cast<uint8_t>((bar.r * (255 - t) + accent.r * t) / 256);
    bar.g = static_cast<uint8_t>((bar.g * (255 - t) + accent.g * t) / 256);
    bar.b = static_cast<uint8_t>((bar.b * (255 - t) + accent.b * t) / 256);
  }
  const int margin = drawer.ConvertStandardX(5);
  const MColor shade = WithAlpha(accent, 100 * (accent.a + 1) / 256);
  // Chosen after the accent is mixed in, so the caption contrasts with the colour the bars really
  // use.
  const MColor label = Luminance(bar) >= 128 ? MColor(0, 0, 0, bar.a) : MColor(255, 255, 255, bar.a);
  // Bars grow up or down from the default value's line rather than from the bottom of the field.
  const int base = ValueToY(g, m_DefaultValue);
  MFont* font = drawer.GetFont(MStdFont::Normal);

  for (int i = 0; i < count; ++i) {
    const int x0 = g.BarLeft(i), x1 = g.BarRight(i);
    if (x1 < clip.left || x0 > clip.right) continue;
    const bool octave = Base::IsOctave(i);
    if (octave) drawer.FillRectangle(MRectT<int>(x0, g.top, x1, g.bottom), shade, MColorOp::AlphaBlend);

    const int y = ValueToY(g, this->GetBarValue(i));
    // A bar at its default value still shows as a line one pixel high. One lying wholly outside
    // the zoomed range ends up with top > bottom and is skipped: with a field bottom of 200, base
    // 300 and y 250 give top 250 and bottom 200.
    const int top = std::max(std::min(base, y), g.top), bottom = std::min(std::max(base, y), g.bottom);
    MColor fill = bar;
    if (!(m_Options & kPlainColor)) {
      // Alternating strengths tell neighbours apart: with an opaque bar colour, even indices get
      // alpha 100 and odd ones 80, plus 100 for an octave. The sum stays at 200 or less, so it
      // fits the byte.
      const int s = 80 + ((i + 1) % 2 == 1 ? 20 : 0) + (octave ? 100 : 0);
      fill.a = static_cast<uint8_t>(s * (bar.a + 1) / 256);
    }
    // Bars at least three pixels wide give up one on each side, which separates neighbours;
    // narrower ones keep their full width so that something remains to draw.
    const bool inset = x1 - x0 >= 2;
    if (top <= bottom)
      drawer.FillRectangle(MRectT<int>(inset ? x0 + 1 : x0, top, inset ? x1 - 1 : x1, bottom), fill,
                           MColorOp::AlphaBlend);

    const MStringT<60> text = Base::GetBarLabel(i);
    if (text.IsEmpty() || !font) continue;
    if (m_LabelMasks.empty()) m_LabelMasks.reserve(32);
    std::unique_ptr<AlphaMask>& mask = m_LabelMasks[i];
    if (!mask) mask = std::make_unique<AlphaMask>();
    // The mask is kept per bar and rendered again only when its text changed or it is empty.
    // Lengths are compared first, so the comparison over text's length covers both strings
    // entirely.
    if (mask->m_Text.GetLength() != text.GetLength() ||
        MStringT<60>::CompareStringsCS(mask->m_Text, 0, text, 0, text.GetLength()) != 0 || mask->IsEmpty()) {
      font->GetVerticalTextAlphaMask(text, *mask, 1);
      mask->m_Text = text;
    }
    const MRectT<int> area(x0, g.top + margin, x1, g.bottom - margin);
    drawer.AlignedBlt(area, *mask, MRectT<int>(0, 0, mask->m_Width - 1, mask->m_Height - 1), MSet<unsigned char>{4},
                      label, MColorOp::AlphaBlend, MVector2DT<int>(-1, -1));
  }
  drawer.SetClipRect(saved);
}

// Returns 1 when the move was handled, 0 when there is no bar to act on. A normal drag sets
// whichever bar is under the pointer, so one stroke can shape many; a fine drag stays on the first
// bar it touched, even if the pointer drifts sideways.
template <class Base>
int MBarGraph<Base>::LeftMove(MGraphEditor& editor, int contact, MVector2DT<int> point, int bar, bool fine) {
  PointerState& state = m_Pointers[contact];
  const int count = this->GetBarCount();
  int target = -1;
  if (fine) {
    if (state.m_LockedBar >= 0 && state.m_LockedBar < count)
      target = state.m_LockedBar;
    else if (bar >= 0 && bar < count)
      target = state.m_LockedBar = bar;
  } else if (bar >= 0 && bar < count) {
    target = bar;
  }
  if (target < 0) return 0;
  const double range = m_Maximum - m_Minimum;
  if (!fine) {
    double value = Clamp(m_Minimum + editor.PixelToWindowY(point.y) * range);
    // Snaps to m_StepCount evenly spaced values, both ends included: with 5 steps on 0 to 1, 0.6
    // becomes 2.4, rounds to 2 and gives 0.5. Fewer than 2 steps means no snapping and avoids
    // dividing by 0.
    if (m_StepCount >= 2 && range != 0)
      value = m_Minimum + std::nearbyint((value - m_Minimum) * (m_StepCount - 1) / range) * range / (m_StepCount - 1);
    SetValue(editor, target, value);
    return 1;
  }
  // Pixel y grows downwards, so moving up is positive. On a range of 0 to 1, ten pixels up add
  // 0.01 to the current value.
  const int up = m_LastPoint.y - point.y;
  if (up == 0) return 1;
  const double value = Clamp(this->GetBarValue(target) + up * kFineStepPerPixel * range);
  // The returned point is the reference from which the next fine move is measured.
  if (point.x != m_LastPoint.x || point.y != m_LastPoint.y) m_LastPoint = editor.SetCursorPos(m_LastPoint, point, 0);
  SetValue(editor, target, value);
  return 1;
}

template <class Base>
void MBarGraph<Base>::RightClick(MGraphEditor& editor, const MSystemEventParams& params, int bar) {
  if (bar < 0 || bar >= this->GetBarCount()) return;
  if (!OpensMenu(params)) {
    Default(editor, bar);
    return;
  }
  MMenu* menu = new MMenu(editor, MStringT<60>("DefaultMenu"));
  MMenuItem& reset = menu->AddItem(
      new MMenuItem(MStringT<60>("Default value"),
                    static_cast<MStdIcon::Enum>(MStdIcon::ParseString(MStringT<60>("reset"))), kMenuDefault, false));
  reset.m_Description = MStringT<60>("Resets the parameter to its default value.");
  if (!editor.GetHelpMessage().IsEmpty()) {
    MMenuItem& help = menu->AddItem(
        new MMenuItem(MStringT<60>("Help"), static_cast<MStdIcon::Enum>(MStdIcon::ParseString(MStringT<60>("help"))),
                      kMenuHelp, false));
    help.m_Description = MStringT<60>("Displays information about the parameter.");
  }
  const int64_t chosen = menu->Run(&editor);
  delete menu;
  // Default checks the index again, so a bar that disappeared while the menu ran is ignored. Any
  // other result changes nothing.
  if (chosen == kMenuDefault)
    Default(editor, bar);
  else if (chosen == kMenuHelp)
    editor.DoHelp(MHelpReason::Key, &editor);
}

template <class Base>
int MBarGraph<Base>::Event(MGraphEditor& editor, const MSystemEventParams& params) {
  const int count = this->GetBarCount();
  if (count < 1) return 0;
  // Contacts beyond the state table are not ours to track.
  const int contact = params.m_Contact;
  if (contact < 0 || contact >= kPointers) return 0;
  PointerState& state = m_Pointers[contact];
  const MVector2DT<int> point(params.m_X - editor.m_TotalPosition.x, params.m_Y - editor.m_TotalPosition.y);
  const double gx = editor.PixelToWindowX(point.x);
  // A point left of the first bar has no bar (floor, not truncation toward zero).
  const double scaled = std::floor(count * gx);
  // With 8 bars, 0.3 gives 2.4 and so bar 2, while 1.0 gives 8, which is past the end and yields
  // -1. The range is tested before the cast.
  const int bar = scaled >= 0 && scaled < count ? static_cast<int>(scaled) : -1;
  const bool fine = (params.m_KeyState & E::kCommandKey) != 0;

  switch (params.m_Kind) {
    case E::kButtonPress:
      state.m_Left = true;
      state.m_LockedBar = -1;
      // Must precede LeftMove: a fine press then sees no vertical movement and only locks its bar,
      // leaving the value alone.
      m_LastPoint = point;
      return LeftMove(editor, contact, point, bar, fine);
    case E::kPointerMove:
      if (state.m_Left) {
        if (LeftMove(editor, contact, point, bar, fine)) return 1;
        return 0;
      }
      // Dragging with the right button held repeats the right-click action on each bar reached, so
      // a sweep can reset several.
      if (state.m_Right) {
        RightClick(editor, params, bar);
        return 1;
      }
      return 0;
    case E::kRightButtonDown:
    case E::kRightDoubleClick:
      state.m_Right = true;
      RightClick(editor, params, bar);
      return 1;
    case E::kButtonRelease:
      if (!state.m_Left) return 0;
      state.m_Left = false;
      return 1;
    case E::kRightButtonUp:
      if (!state.m_Right) return 0;
      state.m_Right = false;
      return 1;
    case E::kFocusLost:
      // Releases may never arrive once focus is gone, so every contact's buttons and locked bar
      // are forgotten.
      for (PointerState& each : m_Pointers) each = PointerState();
      return 0;
    default:
      return 0;
  }
}

template <class Base>
int MBarGraph<Base>::GetCursor(MGraphEditor& editor, MVector2DT<int>, MCursor**) {
  const PointerState& mouse = m_Pointers[0];
  if (!mouse.m_Left && !mouse.m_Right) return MStdCursor::Arrow;
  if (editor.GetWindow() && editor.GetWindow()->HasControlFlag(MControlFlag::kSystemWindowCreated) &&
      (editor.GetButtons() & E::kCommandKey))
    return MStdCursor::Hollow;
  return MStdCursor::Pen;
}

// The member templates are defined in this source file, so other units can link only against the
// bases instantiated here; a new Base needs its own lines.
template class MBarGraphHarmonicsBaseT<MBarGraphArrayWithCountBase<float>>;
template class MBarGraph<MBarGraphHarmonicsBaseT<MBarGraphArrayWithCountBase<float>>>;
