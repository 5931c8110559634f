/*
 * Reads a value display from a skin element and paints it in three layers: picture, bar, then
 * text. The layers share one scale: the picture starts from the resize factor and may come back
 * with another scale, which the bar's corner and rounding then use, so the picture has to be drawn
 * before the bar. Loading also depends on order, because later attributes fall back on the
 * picture, corner and font colour read earlier.
 */
#include "editor/MCustomUnits.h"

#include <algorithm>

#include "editor/MCustomElementReading.h"
#include "graphics/MBitmap.h"
#include "graphics/MColorizationSettings.h"
#include "graphics/MDrawer.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MStringScanner.h"
#include "params/MParameter.h"
#include "params/MValue.h"

namespace {

using MCustomElementReading::Key;
using MCustomElementReading::LoadPicture;
using MCustomElementReading::PictureSize;
using MCustomElementReading::ReadColorization;

using Text = MStringT<60>;
using Rect = MRectT<int>;

// An 8-bit opacity scaled by another: ((alpha + 1) x by) >> 8.
uint8_t Scaled(int alpha, int by) { return static_cast<uint8_t>(((alpha + 1) * by) >> 8); }

}  // namespace

MCustomUnitDisplay::MCustomUnitDisplay(MControl& parent, const MStringT<60>& name, MParameter& parameter)
    : MControlValueVerticalDragging(parent, name, parameter.GetValue(), 0), m_Parameter(parameter) {
  m_ControlType = MControlType::NoBackground;
}

MCustomUnitDisplay::~MCustomUnitDisplay() {
  m_ImageDisabled.Clear();
  m_Image.Clear();
}

void MCustomUnitDisplay::LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) {
  m_FontBlock.LoadFontDefinition(element);
  const MColorizationSettings colours = ReadColorization(&element);
  LoadPicture(m_Image, element, "image", repository, colours);
  LoadPicture(m_ImageDisabled, element, "imagedisabled", repository, colours);
  auto pair = [&](const char* name, MVector2DT<int>& member) {
    // GetAttribute() without a key returns the attribute that HasAttribute has just found, so no
    // other lookup may come between the two calls. An absent attribute leaves the member as it
    // was.
    if (element.HasAttribute(Key(name))) member = MParseIntPair(element.GetAttribute().GetString());
  };
  pair("corner", m_Corner);
  // Set before "hlcorner" is read, so that the bar follows the picture's corner unless the skin
  // gives the bar its own.
  m_BarCorner = m_Corner;
  pair("hlcorner", m_BarCorner);
  pair("hloffset", m_BarOffset);
  pair("hlborder", m_BarBorder);
  m_Resize = element.HasAttribute(Key("resize")) ? element.GetAttribute().GetDouble() : 1.0;
  m_BitmapAlpha = static_cast<uint8_t>(element.HasAttribute(Key("bitmapalpha")) ? element.GetAttribute().GetInt32() : 255);
  const int bar = element.HasAttribute(Key("hl")) ? element.GetAttribute().GetInt32() : 0;
  if (bar == 0) {
    m_BarColor.a = 0;
  } else {
    if (element.HasAttribute(Key("hlcolor"))) {
      m_BarColor.ParseString(element.GetAttribute().GetString());
    } else {
      const int alpha = element.HasAttribute(Key("hlalpha")) ? element.GetAttribute().GetInt32() : 52;
      m_BarColor = m_FontBlock.m_Color;
      // The bar takes the font's colour and scales its own opacity by the font's. The default 52
      // stays 52 with an opaque font, (52 * 256) >> 8, and becomes 26 with a font alpha of 127.
      m_BarColor.a = static_cast<uint8_t>(((alpha & 255) * (m_FontBlock.m_Color.a + 1)) >> 8);
    }
    m_BarRounding = element.HasAttribute(Key("hlround")) ? element.GetAttribute().GetInt32() : 0;
  }
  // The fallback measures m_Image, so the pictures must already be loaded here.
  m_Size = element.HasAttribute(Key("size")) ? MParseIntPair(element.GetAttribute().GetString()) : PictureSize(m_Image);
}

bool MCustomUnitDisplay::PaintBackground(MDrawer& drawer) {
  const Text text = m_Parameter.GetParameterValueText();
  if (text.IsEmpty()) return false;
  const MVector2DT<int> size = GetEffectiveSize();
  const int W = size.x, H = size.y;
  const double sx = m_Scale[0], sy = m_Scale[1];
  const bool enabled = IsEnabled();
  const int disabledAlpha = m_FontBlock.m_DisabledAlpha;
  double s = m_Resize * sx;

  if (m_Image.GetCount() > 0) {
    MBitmapSet* set = &m_Image;
    // A disabled picture is drawn at full opacity because it already shows the state; only the
    // normal picture standing in for it is dimmed.
    int a = 255;
    if (!enabled) {
      if (m_ImageDisabled.GetCount() > 0) set = &m_ImageDisabled;
      else a = disabledAlpha;
    }
    const MVector2DT<int> largest = PictureSize(m_Image);
    const int nw = std::max(largest.x, 1), nh = std::max(largest.y, 1);
    // With no horizontal corner the whole picture stretches, so the bitmap is requested by the
    // control's width. With one, the corners keep their scaled size and the request uses the
    // picture's own scaled width.
    MBitmap* b = m_Corner.x == 0 ? set->GetBitmap(W, 1) : set->GetBitmap(MSkinRound(largest.x * s), 0);
    if (b && b->m_Width > 0 && b->m_Height > 0) {
      // Pixels of the largest picture per pixel of the chosen bitmap. With a largest width of 200
      // and a bitmap of 100, k is 2, a corner of 10 becomes 5 and the scale passed on doubles, so
      // the corner covers the same screen area.
      const double k = static_cast<double>(nw) / b->m_Width;
      const MVector2DT<int> corner(static_cast<int>(static_cast<long long>(m_Corner.x) * b->m_Width / nw),
                                   static_cast<int>(static_cast<long long>(m_Corner.y) * b->m_Height / nh));
      const double applied =
          drawer.StretchBltWithCorners(Rect(0, 0, W - 1, H - 1), *b, Rect(0, 0, b->m_Width - 1, b->m_Height - 1),
                                       corner, {}, {}, {}, static_cast<unsigned char>((a * (m_BitmapAlpha + 1)) >> 8),
                                       MColorOp::AlphaBlend, s * k);
      // The drawer returns the scale it applied; dividing by k turns it back into one for the
      // largest picture, which keeps the bar's corner in step with the drawn one.
      s = applied / k;
    }
  }

  m_FontBlock.UpdateFont(MVector2DT<double>(sx, sy));
  MColor textColour = m_FontBlock.m_Color;
  if (!enabled) textColour.a = Scaled(textColour.a, disabledAlpha);

  if (m_Value && m_BarColor.a != 0) {
    const int cx = MSkinRound(m_BarCorner.x * s), cy = MSkinRound(m_BarCorner.y * s);
    const int ox = MSkinRound(m_BarOffset.x * sx), oy = MSkinRound(m_BarOffset.y * sy);
    const int bx = MSkinRound(m_BarBorder.x * sx), by = MSkinRound(m_BarBorder.y * sy);
    // Corner and border shrink the track from both ends, while the offset moves both ends the same
    // way. With W 100, cx 5, ox 2 and bx 1 the track runs from 8 to 95.
    const Rect track(cx + ox + bx, cy + oy + by, W - 1 - cx + ox - bx, H - 1 - cy + oy - by);
    const int span = track.right - track.left;
    const auto at = [&](double ratio) {
      // Large insets can put the track's right end left of its left end. std::clamp needs ordered
      // bounds, hence the min and max.
      return std::clamp(track.left + MSkinRound(ratio * span), std::min(track.left, track.right),
                        std::max(track.left, track.right));
    };
    // The bar spans from origin to value in either direction. On a track from 8 to 95, origin 0.5
    // lands on 52 and a ratio of 0.25 on 30, so the bar covers 30 to 52.
    const int po = at(m_Value->GetOrigin()), pr = at(m_Value->GetRatioVisual());
    const int x0 = std::min(po, pr), x1 = std::max(po, pr);
    MColor colour = m_BarColor;
    if (!enabled) colour.a = Scaled(colour.a, disabledAlpha);
    if (m_BarRounding == 0) {
      drawer.FillRectangle(Rect(x0, track.top, x1, track.bottom), colour, MColorOp::AlphaBlend);
    } else {
      // The part of a rounded track between origin and value: the track's ends keep their
      // rounding, the bar's inner end is cut straight.
      MClipRect clip(drawer, Rect(x0, track.top, x1, track.bottom), true);
      if (!clip.IsEmpty()) drawer.FillRoundRectangle(track, MSkinRound(s * m_BarRounding), colour, MColorOp::AlphaBlend);
    }
  }

  if (textColour.a != 0) {
    const int fx = MSkinRound(m_FontBlock.m_TextShift.x * sx), fy = MSkinRound(m_FontBlock.m_TextShift.y * sy);
    // The text rules are applied on each paint because the value text is fetched anew each time.
    drawer.AlignedTextOut(m_FontBlock.m_Font, Rect(fx, fy, W - 1 + fx, H - 1 + fy), m_FontBlock.ProcessText(text),
                          m_FontBlock.m_Alignment, textColour, MColorOp::AlphaBlend);
  }
  return false;
}
