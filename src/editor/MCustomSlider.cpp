/*
 * Paints a slider from skin pictures and plain colours at the current scale. LoadCustomDefinition
 * reads pictures and geometry in skin pixels; PaintBackground turns them into screen pixels and
 * draws back to front: background colour, track, bar, highlight, thumb shadow, thumb.
 * GetSliderRect places the thumb from the value's visual ratio, either along a straight axis or
 * along a path of three points. The scale that DrawTrackPicture returns for the background also
 * sets the inset of the bar, so the track has to be drawn before the bar is worked out.
 */
#include "editor/MCustomSlider.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/MCustomElementReading.h"
#include "graphics/MBitmap.h"
#include "graphics/MColorizationSettings.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControlFlags.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MStringScanner.h"
#include "params/MValue.h"

namespace {

using MCustomElementReading::Key;
using MCustomElementReading::LoadPicture;
using MCustomElementReading::PictureSize;
using MCustomElementReading::ReadInt;

using Text = MStringT<60>;
using Rect = MRectT<int>;

MVector2DT<int> ReadPair(MXmlItem& element, const char* name) {
  return element.HasAttribute(Key(name)) ? MParseIntPair(element.GetAttribute().GetString()) : MVector2DT<int>();
}

// Sums of skin lengths may leave int: they are kept at its ends.
int ClampToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// a scaled by the 8-bit opacity by: (a x (by + 1)) >> 8.
int Scaled(int a, int by) { return (a * (by + 1)) >> 8; }

}  // namespace

MCustomSlider::MCustomSlider(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue)
    : MCustomControlWithFollow(parent, name, value, ownsValue) {
  m_ControlType = MControlType::NoBackground;
  SetControlFlag(MControlFlag::kMouseReactive, true);
  SetDragState(kFineCoarseFactor, true);
}

MCustomSlider::~MCustomSlider() = default;

// ---- Loading --------------------------------------------------------------------------------------

void MCustomSlider::LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) {
  MColorizationSettings foreground, background;
  if (element.GetExistingSubItem(Text("colorize")) || element.GetExistingSubItem(Text("colorizebg"))) {
    // Asking for the missing one of the two adds it empty, which reads as neutral.
    MXmlStore front(0, element.GetSubItem(Text("colorize")));
    foreground.Store(front);
    MXmlStore back(0, element.GetSubItem(Text("colorizebg")));
    background.Store(back);
  } else {
    MXmlStore store(0, &element);
    foreground.Store(store);
    // With neither sub-item, one setting read from the element itself colours both the thumb and
    // the track pictures.
    background = foreground;
  }
  // An alpha of 0 means not drawn, so each colour stays off unless its attribute is read further
  // down.
  m_BarColor.a = 0;
  m_BackgroundColor.a = 0;

  const bool sized = element.HasAttribute(Key("size"));
  MVector2DT<int> size(1, 1);
  if (sized) {
    size = MParseIntPair(element.GetAttribute().GetString());
    m_Size = size;
  }
  // Without the attribute the shape decides: 200 x 20 is horizontal, 20 x 200 and a square are
  // vertical. Without "size" this result is replaced further down.
  m_Vertical = static_cast<char>(element.HasAttribute(Key("vertical")) ? element.GetAttribute().GetInt32()
                                                                          : (size.x <= size.y ? 1 : 0));

  const Text none;
  auto load = [&](MBitmapSet& set, const char* name, const MColorizationSettings& colours) {
    LoadPicture(set, element, name, repository, colours);
  };
  load(m_Image, "image", foreground);
  load(m_ImageDisabled, "imagedisabled", foreground);
  load(m_Shadow, "imageshadow", foreground);
  load(m_ShadowDisabled, "imageshadowdisabled", foreground);
  load(m_Background, "imagebg", background);
  load(m_BackgroundDisabled, "imagebgdisabled", background);
  load(m_Highlight, "imagehighlight", background);
  load(m_HighlightDisabled, "imagehighlightdisabled", background);

  // The track geometry means something only with a track picture.
  if (m_Background.GetCount() > 0 || m_Highlight.GetCount() > 0) {
    m_BackgroundShrink = ReadPair(element, "bgsmaller");
    m_BackgroundShift = ReadPair(element, "bgshift");
    m_BackgroundCorners = ReadPair(element, "bgcorner");
    m_Border = ReadInt(element, "border", 0);
    m_Start = ReadInt(element, "start", 0);
    if (m_Highlight.GetCount() > 0) m_HighlightAlpha = static_cast<uint8_t>(ReadInt(element, "highlightalpha", 255));
  }
  m_Subpixel = static_cast<char>(ReadInt(element, "subpixel", 1));
  m_ShadowAlpha = static_cast<uint8_t>(ReadInt(element, "shadowalpha", 128));
  m_DisabledAlpha = static_cast<uint8_t>(MLoadDisabledAlpha(element));
  m_BitmapAlpha = static_cast<uint8_t>(ReadInt(element, "bitmapalpha", 255));
  m_BackgroundBitmapAlpha = static_cast<uint8_t>(ReadInt(element, "bitmapalphabg", 255));
  if (element.HasAttribute(Key("color"))) m_BarColor.ParseString(element.GetAttribute().GetString());
  if (element.HasAttribute(Key("colorbg"))) m_BackgroundColor.ParseString(element.GetAttribute().GetString());

  const MVector2DT<int> thumb = PictureSize(m_Image);
  if (sized) {
    // "pos0" alone switches the path on; the thumb is then centred on the path, with whole-number
    // halves (31 gives 15).
    m_PathMode = element.HasAttribute(Key("pos0")) ? 1 : 0;
    if (m_PathMode) {
      auto point = [](MVector2DT<int> p) { return MVector2DT<double>(p.x, p.y); };
      m_Pos0 = point(ReadPair(element, "pos0"));
      m_Pos1 = point(ReadPair(element, "pos1"));
      m_Pos2 = point(ReadPair(element, "pos2"));
      m_ThumbHalfSize = MVector2DT<double>(thumb.x / 2, thumb.y / 2);
    }
  } else {
    m_Vertical = static_cast<char>(ReadInt(element, "vertical", 1));
    // A track picture alone is not enough: the thumb picture is required, though the track gives
    // the size when there is one.
    if (m_Image.GetCount() == 0) throw MException(Text(), Text("Slider requires size if there are no images."), 0);
    if (m_Background.GetCount() > 0) {
      m_Size = PictureSize(m_Background);
    } else if (m_Vertical) {
      m_Size = MVector2DT<int>(thumb.x, element.GetExistingAttribute(Key("height")).GetInt32());
    } else {
      // "120px" is 120 wide: the number reads up to the first other character.
      m_Size = MVector2DT<int>(element.GetAttribute(Key("width"), none).GetInt32(10, nullptr), thumb.y);
    }
  }
  SetDragState(kHorizontalDragging, element.HasAttribute(Key("verticaldragging")) && element.GetAttribute().GetInt32() == 0);
}

// ---- Geometry -------------------------------------------------------------------------------------

MRectT<double> MCustomSlider::GetSliderRect() {
  const double v = m_Value ? m_Value->GetRatioVisual() : 0.0;
  const MVector2DT<int> thumb = PictureSize(m_Image);
  const double sx = m_Scale[0], sy = m_Scale[1];
  if (m_PathMode) {
    // Ratio 0 to 1 is spread over two straight legs: 0.5 is exactly m_Pos1, and 0.75 gives t =
    // 1.5, halfway between m_Pos1 and m_Pos2.
    const double t = 2 * v;
    MVector2DT<double> p;
    if (t <= 1) p = MVector2DT<double>(m_Pos1.x * t + m_Pos0.x * (1 - t), m_Pos1.y * t + m_Pos0.y * (1 - t));
    else p = MVector2DT<double>(m_Pos1.x * (2 - t) + m_Pos2.x * (t - 1), m_Pos1.y * (2 - t) + m_Pos2.y * (t - 1));
    const double left = (p.x - m_ThumbHalfSize.x) * sx, top = (p.y - m_ThumbHalfSize.y) * sy;
    return MRectT<double>(left, top, left + MSkinRound(thumb.x * sx), top + MSkinRound(thumb.y * sy));
  }
  const MVector2DT<int> size = GetEffectiveSize();
  const long long W = size.x, H = size.y;
  if (m_Vertical) {
    // The thumb's height at the picture's proportions over the control's width.
    const long long K = thumb.x > 0 ? W * thumb.y / thumb.x : 0;
    const double b = MSkinRound(m_Border * sy);
    // Ratio 0 is at the bottom. With H = 200, K = 20 and b = 5 the bottom edge moves from 194 at
    // ratio 0 to 24 at ratio 1, where the top edge is 5, so the border stays free at both ends.
    const double bottom = (H - 1) - (v * (static_cast<double>(H) - (K + 2 * b)) + b);
    return MRectT<double>(0, bottom - K + 1, static_cast<double>(W - 1), bottom);
  }
  const long long K = thumb.y > 0 ? H * thumb.x / thumb.y : 0;
  const double b = MSkinRound(m_Border * sx);
  // With W = 100, K = 20 and no border, ratio 0.5 gives left 40 and right 59; edges are inclusive,
  // hence the - 1.
  const double left = b + v * (static_cast<double>(W) - (K + 2 * b));
  return MRectT<double>(left, 0, left + K - 1, static_cast<double>(H - 1));
}

// ---- Painting -------------------------------------------------------------------------------------

MBitmapSet& MCustomSlider::Choose(MBitmapSet& normal, MBitmapSet& disabled, bool enabled, int stateAlpha, int& alpha) {
  // A disabled picture is drawn in full because it carries the disabled look itself; without one
  // the normal picture is dimmed by stateAlpha. alpha is set on both paths.
  if (!enabled && disabled.GetCount() > 0) {
    alpha = 255;
    return disabled;
  }
  alpha = stateAlpha;
  return normal;
}

// Draws a picture over the track with its corners handled apart, and returns the scale those
// corners got, measured against the largest variant. A picture that cannot be had draws nothing
// and returns 1.
double MCustomSlider::DrawTrackPicture(MDrawer& drawer, MBitmapSet& set, const MBitmapSet& largest,
                                       const Rect& destination, int width, int alpha) {
  const MVector2DT<int> Q = PictureSize(largest);
  // Without corners the variant is picked by the width to fill; with them by the skin scale, so
  // that the choice does not depend on how long the track is.
  MBitmap* bitmap = m_BackgroundCorners.x == 0 ? set.GetBitmap(width, 1) : set.GetBitmap(MSkinRound(Q.x * m_Scale[0]), 0);
  if (!bitmap || bitmap->m_Width < 1 || bitmap->m_Height < 1) return 1.0;
  // With a largest width of 400 and a variant of 200 the ratio is 2: a corner of 20 becomes 10 in
  // the variant, and at skin scale 0.5 the requested corner scale is 1. If that is applied, 0.5 is
  // returned, the scale of the largest picture's corner.
  const double ratio = static_cast<double>(std::max(1, Q.x)) / std::max(1, bitmap->m_Width);
  // The corners are given in pixels of the largest picture.
  const MVector2DT<int> corners(
      ClampToInt(static_cast<long long>(m_BackgroundCorners.x) * bitmap->m_Width / std::max(1, Q.x)),
      ClampToInt(static_cast<long long>(m_BackgroundCorners.y) * bitmap->m_Height / std::max(1, Q.y)));
  const double applied = drawer.StretchBltWithCorners(
      destination, *bitmap, Rect(0, 0, bitmap->m_Width - 1, bitmap->m_Height - 1), corners, {}, {}, {},
      static_cast<unsigned char>(alpha), MColorOp::AlphaBlend, m_Scale[0] * ratio);
  return applied / ratio;
}

bool MCustomSlider::PaintBackground(MDrawer& drawer) {
  const MVector2DT<int> size = GetEffectiveSize();
  const int W = size.x, H = size.y;
  if (W < 1 || H < 1 || !IsVisibleButMayBeEmpty()) return false;
  const double sx = m_Scale[0], sy = m_Scale[1];
  const double v = m_Value ? m_Value->GetRatioVisual() : 0.0;
  const double o = m_Value ? m_Value->GetOrigin() : 0.0;
  const double lo = std::min(v, o), hi = std::max(v, o);
  const bool enabled = IsEnabled();
  const int s = enabled ? 255 : m_DisabledAlpha;

  if (const int A = m_BackgroundColor.a) {
    MColor colour = m_BackgroundColor;
    colour.a = static_cast<uint8_t>((s * (A + 1)) >> 8);
    drawer.FillRectangle(Rect(0, 0, W - 1, H - 1), colour, MColorOp::AlphaBlend);
  }

  // The track: the control's area less the shrink on every side, moved by the shift.
  const long long a = MSkinRound(m_BackgroundShrink.x * sx), b = MSkinRound(m_BackgroundShrink.y * sy);
  const long long c = MSkinRound(m_BackgroundShift.x * sx), d = MSkinRound(m_BackgroundShift.y * sy);
  const Rect track(ClampToInt(a + c), ClampToInt(b + d), ClampToInt(W - 1 - a + c), ClampToInt(H - 1 - b + d));

  double g = 1.0;  // the corner scale of the background picture, relative to its largest variant
  if (m_Background.GetCount() > 0) {
    int alpha = 255;
    MBitmapSet& set = Choose(m_Background, m_BackgroundDisabled, enabled, s, alpha);
    g = DrawTrackPicture(drawer, set, m_Background, track, W, Scaled(alpha, m_BackgroundBitmapAlpha));
  }

  // The bar between origin and value, inset by the start at both ends of the track.
  const long long S = MSkinRound(m_Start * g);
  const long long L = track.left, T = track.top, R = track.right, B = track.bottom;
  Rect bar;
  if (!m_Vertical) {
    // With track 0 to 220, S = 10, origin 0 and value 0.25 the span is 200 and the bar covers 10
    // to 60.
    const double span = static_cast<double>(R - (L + 2 * S));
    bar = Rect(ClampToInt(MSkinRound(lo * span) + L + S), track.top, ClampToInt(MSkinRound(hi * span) + L + S),
               track.bottom);
  } else {
    // Measured up from the bottom, so hi gives the top edge: the same numbers cover 160 to 210.
    const double span = static_cast<double>(B - (T + 2 * S));
    bar = Rect(track.left, ClampToInt(B - (MSkinRound(hi * span) + S)), track.right,
               ClampToInt(B - (MSkinRound(lo * span) + S)));
  }
  if (const int A = m_BarColor.a) {
    MColor colour = m_BarColor;
    colour.a = static_cast<uint8_t>((s * (A + 1)) >> 8);
    drawer.FillRectangle(bar, colour, MColorOp::AlphaBlend);
  }

  // Equal ends would still leave a bar one pixel thick, since edges are inclusive; this keeps a
  // sliver of highlight from showing at the origin.
  if (m_Highlight.GetCount() > 0 && std::fabs(v - o) >= 0.001) {
    int alpha = 255;
    MBitmapSet& set = Choose(m_Highlight, m_HighlightDisabled, enabled, s, alpha);
    // The highlight is drawn over the whole track and cut to the bar, so moving the value uncovers
    // more of the picture instead of stretching it.
    MClipRect clip(drawer, bar, true);
    if (!clip.IsEmpty())
      DrawTrackPicture(drawer, set, m_Highlight, track,
                       W, Scaled(((alpha + 1) * m_HighlightAlpha) >> 8, m_BackgroundBitmapAlpha));
  }

  if (m_Image.GetCount() > 0) {
    const MRectT<double> r = GetSliderRect();
    const int n = MSkinRound(r.right - r.left);
    auto draw = [&](MBitmapSet& set, int alpha) {
      MBitmap* bitmap = set.GetBitmap(n, 1);
      if (!bitmap || bitmap->m_Width < 1 || bitmap->m_Height < 1) return;
      const Rect source(0, 0, bitmap->m_Width - 1, bitmap->m_Height - 1);
      // Fractional edges let the thumb move by less than a pixel; otherwise the edges are rounded
      // to whole pixels first.
      if (m_Subpixel)
        drawer.StretchBltF(r, *bitmap, source, static_cast<unsigned char>(alpha), MColorOp::AlphaBlend);
      else
        drawer.StretchBlt(Rect(MSkinRound(r.left), MSkinRound(r.top), MSkinRound(r.right), MSkinRound(r.bottom)), *bitmap,
                          source, static_cast<unsigned char>(alpha), MColorOp::AlphaBlend);
    };
    int alpha = 255;
    if (m_Shadow.GetCount() > 0) {
      MBitmapSet& set = Choose(m_Shadow, m_ShadowDisabled, enabled, s, alpha);
      // Opacities multiply: full state with 128 gives 128, a state of 30 gives 15, before
      // m_BitmapAlpha is applied.
      draw(set, Scaled(((alpha + 1) * m_ShadowAlpha) >> 8, m_BitmapAlpha));
    }
    MBitmapSet& set = Choose(m_Image, m_ImageDisabled, enabled, s, alpha);
    draw(set, Scaled(alpha, m_BitmapAlpha));
  }
  return false;
}
