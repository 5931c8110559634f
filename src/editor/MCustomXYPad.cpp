/*
 * Reads a two-value pad from a skin element and paints it as background colour, background
 * picture, optional corner lines and handle. Paint and GetFieldRect are tied together by
 * m_FieldInset: Paint stores the inset for the current scale and handle size, and GetFieldRect
 * takes it off the base pad's field. The inset therefore has to be stored before the point's
 * position is asked for. Each layer picks its picture and opacity through the same enabled or
 * disabled choice.
 */
#include "editor/MCustomXYPad.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/MCustomControlWithFollow.h"
#include "editor/MCustomElementReading.h"
#include "graphics/MBitmap.h"
#include "graphics/MColorizationSettings.h"
#include "graphics/MDrawer.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MStringScanner.h"

namespace {

using MCustomElementReading::Key;
using MCustomElementReading::LoadPicture;
using MCustomElementReading::PictureSize;
using MCustomElementReading::ReadColorization;
using MCustomElementReading::ReadInt;

using Text = MStringT<60>;
using Rect = MRectT<int>;

double ReadDouble(MXmlItem& element, const char* name, double fallback) {
  return element.HasAttribute(Key(name)) ? element.GetAttribute().GetDouble() : fallback;
}

// Two insets of -2^29 widen a field by 2^30, which leaves another 2^30 of int's positive range for
// the base field itself.
constexpr long long kInsetLimit = 1LL << 29;

int ClampToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// Toward zero and kept within int; NaN gives 0.
int Truncated(double value) {
  // std::clamp passes NaN through and converting NaN to int is undefined, so it is caught first.
  // Both int limits are exact as doubles, so the clamped value always converts.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// The set drawn for a layer and its opacity: the disabled twin at 255 while disabled when
// it holds a picture, else normal at the state's opacity.
MBitmapSet& Choose(MBitmapSet& normal, MBitmapSet& disabled, bool enabled, int disabledAlpha, int& opacity) {
  // The order of the tests matters: an enabled pad never looks at the disabled set, and a disabled
  // set without pictures falls back to the normal one, dimmed.
  if (enabled) {
    opacity = 255;
    return normal;
  }
  if (disabled.GetCount() > 0) {
    opacity = 255;
    return disabled;
  }
  opacity = disabledAlpha;
  return normal;
}

}  // namespace

MCustomXYPad::MCustomXYPad(MControl& parent, const MStringT<60>& name, MValue* horizontal, MValue* vertical)
    : MXYPad(parent, name, Text(), horizontal, Text(), vertical, 0, 0, 4) {}

MCustomXYPad::~MCustomXYPad() {
  m_ImageBackgroundDisabled.Clear();
  m_ImageBackground.Clear();
  m_ImageDisabled.Clear();
  m_Image.Clear();
}

void MCustomXYPad::ConfigureCircularPad(int corners) {
  // Returns without touching the flag, so a pad made circular earlier, for instance by "circle",
  // stays circular.
  if (corners == 4) return;
  SetPadFlag(kCircular, true);
  MXYPad::ConfigureCircularPad(corners);
}

// ---- Loading --------------------------------------------------------------------------------------

void MCustomXYPad::LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) {
  const MColorizationSettings handleColours = ReadColorization(&element);
  const MColorizationSettings backgroundColours = ReadColorization(element.GetSubItem(Text("colorizebg")));
  auto load = [&](MBitmapSet& set, const char* name, const MColorizationSettings& colours) {
    LoadPicture(set, element, name, repository, colours);
  };
  load(m_Image, "image", handleColours);
  load(m_ImageDisabled, "imagedisabled", handleColours);
  // A disabled picture alone is not enough, because the handle's size is measured on m_Image. The
  // throw comes before the background and the remaining attributes are read, so those members keep
  // their earlier values.
  if (m_Image.GetCount() == 0) throw MException(Text(), Text("No images are available for an XY pad."), 0);
  load(m_ImageBackground, "imagebg", backgroundColours);
  load(m_ImageBackgroundDisabled, "imagebgdisabled", backgroundColours);

  m_Corner = element.HasAttribute(Key("corner")) ? MParseIntPair(element.GetAttribute().GetString()) : MVector2DT<int>();
  m_DisabledAlpha = static_cast<uint8_t>(MLoadDisabledAlpha(element));
  if (element.HasAttribute(Key("border"))) m_Border = MParseIntPair(element.GetAttribute().GetString());
  if (element.HasAttribute(Key("colorbg"))) m_ColorBackground.ParseString(element.GetAttribute().GetString());
  if (element.HasAttribute(Key("colorlines"))) m_ColorLines.ParseString(element.GetAttribute().GetString());
  // This size affects only the field inset; the handle is drawn at its picture's size. A skin can
  // thus let the point travel closer to the edge than the picture's extent would allow.
  if (element.HasAttribute(Key("handlesize"))) {
    const int side = element.GetAttribute().GetInt32();
    m_HandleSize = MVector2DT<int>(side, side);
  } else {
    m_HandleSize = PictureSize(m_Image);
  }
  m_Resize = ReadDouble(element, "resize", 1.0);
  m_ResizeBackground = ReadDouble(element, "resizebg", 1.0);
  // Only the lowest bit counts: 1 and 3 set the flag, 0 and 2 clear it.
  if (element.HasAttribute(Key("circle"))) SetPadFlag(kCircular, (element.GetAttribute().GetInt32() & 1) != 0);
  m_ColoredLines = static_cast<char>(ReadInt(element, "coloredlines", 1));
  m_PaintLines = static_cast<char>(ReadInt(element, "paintlines", 0));
  m_BitmapAlpha = static_cast<uint8_t>(ReadInt(element, "bitmapalpha", 255));
  m_BitmapAlphaBackground = static_cast<uint8_t>(ReadInt(element, "bitmapalphabg", 255));
  // The required size is read last, so when it is missing the exception leaves all the other
  // members already loaded.
  m_Size = MParseIntPair(element.GetExistingAttribute(Key("size")).GetString());
}

// ---- Geometry -------------------------------------------------------------------------------------

MRectT<int> MCustomXYPad::GetFieldRect() {
  Rect field = MXYPad::GetFieldRect();
  // An inset beyond half the field (a skin's border may be any number) leaves the field's
  // middle line rather than a field turned inside out, whose size would not fit an int.
  auto inset = [](int& low, int& high, long long by) {
    // Summed in 64 bits, since a field edge plus an inset could overflow an int before the two
    // ends are compared.
    const long long first = low + by, last = high - by;
    if (first <= last) {
      low = static_cast<int>(first);
      high = static_cast<int>(last);
    } else {
      // A field from 0 to 99 with an inset of 60 would run from 60 to 39; both ends become 49
      // instead.
      low = high = static_cast<int>((static_cast<long long>(low) + high) / 2);
    }
  };
  inset(field.left, field.right, m_FieldInset.x);
  inset(field.top, field.bottom, m_FieldInset.y);
  return field;
}

int MCustomXYPad::ScaleX(int n) { return MSkinRound(n * m_Scale[0]); }

bool MCustomXYPad::PaintBackground(MDrawer&) { return true; }

// ---- Painting -------------------------------------------------------------------------------------

void MCustomXYPad::Paint(MDrawer& drawer) {
  const MVector2DT<int> size = GetEffectiveSize();
  const int w = size.x, h = size.y;
  const double sx = m_Scale[0], sy = m_Scale[1];
  const bool enabled = IsEnabled();
  const int A = enabled ? 255 : m_DisabledAlpha;

  // The handle: its extent for the inset and the size it is drawn at.
  const int hx = MSkinRound(m_HandleSize.x * sx), hy = MSkinRound(m_HandleSize.y * sy);
  // The inset uses the handle size and the drawn extent below uses the picture size, but both
  // round after the scale and again after the resize factor. With the default handle size they
  // agree to the pixel.
  const long long insetX = MSkinRound(hx * m_Resize), insetY = MSkinRound(hy * m_Resize);
  const MVector2DT<int> picture = PictureSize(m_Image);
  const int hw = MSkinRound(MSkinRound(picture.x * sx) * m_Resize);
  const int hh = MSkinRound(MSkinRound(picture.y * sy) * m_Resize);

  if (m_ColorBackground.a != 0) {
    MColor colour = m_ColorBackground;
    // While enabled, A is 255 and this gives back the colour's own alpha: 100 becomes (101 * 255)
    // >> 8 = 100.
    colour.a = static_cast<uint8_t>(((m_ColorBackground.a + 1) * A) >> 8);
    drawer.FillRectangle(Rect(0, 0, w - 1, h - 1), colour, MColorOp::AlphaBlend);
  }

  if (m_ImageBackground.GetCount() > 0) {
    int opacity = 255;
    MBitmapSet& set = Choose(m_ImageBackground, m_ImageBackgroundDisabled, enabled, m_DisabledAlpha, opacity);
    const MVector2DT<int> largest = PictureSize(m_ImageBackground);
    const double z = m_ResizeBackground * sx;
    // With a horizontal corner the bitmap is chosen by the picture's scaled width, since the
    // corners are not stretched to the control; without one it is chosen by the control's width.
    MBitmap* bitmap = m_Corner.x != 0 ? set.GetBitmap(MSkinRound(largest.x * z), 0) : set.GetBitmap(w, 1);
    if (bitmap && bitmap->m_Width > 0 && bitmap->m_Height > 0) {
      // The corners are given in pixels of the largest picture.
      const MVector2DT<int> corners(
          ClampToInt(static_cast<long long>(m_Corner.x) * bitmap->m_Width / std::max(1, largest.x)),
          ClampToInt(static_cast<long long>(m_Corner.y) * bitmap->m_Height / std::max(1, largest.y)));
      // The last argument is the scale per pixel of the chosen bitmap. With a largest width of
      // 400, a bitmap of 200 and z 0.5 it is 1.0: a corner of 20 becomes 10 bitmap pixels and
      // covers 10 screen pixels, the same as 20 * 0.5.
      drawer.StretchBltWithCorners(Rect(0, 0, w - 1, h - 1), *bitmap,
                                   Rect(0, 0, bitmap->m_Width - 1, bitmap->m_Height - 1), corners, {}, {}, {},
                                   static_cast<unsigned char>(((m_BitmapAlphaBackground + 1) * opacity) >> 8),
                                   MColorOp::AlphaBlend, z * std::max(largest.x, 1) / std::max(bitmap->m_Width, 1));
    }
  }

  // Half a handle and the border inside the control: the handle never leaves it.
  // Kept within a quarter of int's range, so that a negative inset (a field wider than the
  // control) still gives a field whose size fits an int.
  auto limited = [](long long inset) { return static_cast<int>(std::clamp<long long>(inset, -kInsetLimit, kInsetLimit)); };
  // A handle of 21 pixels with a border of 4 at scale 1 takes (21 + 1) / 2 + 4 = 15 pixels off
  // each side. Stored before the point is located below, so that the handle uses the inset of this
  // paint and not of the previous one.
  m_FieldInset = MVector2DT<int>(limited((insetX + 1) / 2 + MSkinRound(m_Border.x * sx)),
                                 limited((insetY + 1) / 2 + MSkinRound(m_Border.y * sy)));

  // Comes after the background and the inset, so a pad with a missing value still shows its
  // background and keeps its field up to date.
  if (!m_Value || !m_MaxValue) return;
  MVector2DT<int> point;
  if (HasPadFlag(kCircular) && m_PaintLines) {
    // PaintXYPad both draws the lines and returns the point, so the handle drawn afterwards lies
    // on top of them.
    point = PaintXYPad(drawer, m_ColorLines, m_ColoredLines, 0);
  } else {
    const MVector2DT<double> p = GetPointPos();
    point = MVector2DT<int>(Truncated(p.x), Truncated(p.y));
  }

  int opacity = 255;
  MBitmapSet& set = Choose(m_Image, m_ImageDisabled, enabled, m_DisabledAlpha, opacity);
  MBitmap* bitmap = set.GetBitmap(hw, 1);
  if (!bitmap || bitmap->m_Width < 1 || bitmap->m_Height < 1) return;
  // With the point at 50 and a handle 21 wide, left is 40 and the right edge 60, which centres it.
  // The sums are 64-bit because the point may already sit at int's limit.
  const long long left = static_cast<long long>(point.x) - hw / 2, top = static_cast<long long>(point.y) - hh / 2;
  drawer.StretchBlt(Rect(ClampToInt(left), ClampToInt(top), ClampToInt(left + hw - 1), ClampToInt(top + hh - 1)), *bitmap,
                    Rect(0, 0, bitmap->m_Width - 1, bitmap->m_Height - 1),
                    static_cast<unsigned char>(((m_BitmapAlpha + 1) * opacity) >> 8), MColorOp::AlphaBlend);
}
