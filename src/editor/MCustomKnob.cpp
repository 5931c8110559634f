/*
 * Draws a value as a stack of skin pictures: a frame from a strip, an arc, a rotated picture, a
 * highlight bar and, on top, the value's text. LoadCustomDefinition reads the pictures first,
 * derives the frame count and frame height from them, and may then replace the frames by filler
 * positions. PaintBackground turns the value and its origin into ratios and feeds these to each
 * layer, with the filler positions serving as a clip around them. Choose decides for each layer
 * between the normal and the disabled picture. The size set at loading is in skin pixels, and
 * m_Scale brings skin distances to the painted size.
 */
#include "editor/MCustomKnob.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "editor/MCustomElementReading.h"
#include "graphics/MBitmap.h"
#include "graphics/MColorizationSettings.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControlFlags.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "kernel/MStringList.h"
#include "kernel/MStringScanner.h"
#include "params/MParameter.h"
#include "params/MValue.h"

namespace {

using MCustomElementReading::Key;
using MCustomElementReading::LoadPicture;
using MCustomElementReading::PictureSize;
using MCustomElementReading::ReadColorization;
using MCustomElementReading::ReadInt;

using Text = MStringT<60>;

// An attribute name given as a C string.
using Rect = MRectT<int>;
constexpr double kPi = std::numbers::pi;

// The comma-separated integers of text appended to list.
void AppendIntegers(const Text& text, MStaticList<int32_t, 0>& list) {
  // Adds to what the list already holds, so the loader clears both filler lists first.
  MStringList parts;
  text.Split(MChar(','), parts);
  for (int i = 0; i < parts.GetCount(); ++i) list.Add(parts[i].GetInt32(10, nullptr));
}

// An entry of a filler list for ratio: round((count - 1) x ratio), kept inside the list
// whatever ratio a value reports.
int FillerEntry(const MStaticList<int32_t, 0>& list, double ratio) {
  // The list must not be empty, or the clamp would get an upper bound of -1; PaintBackground
  // checks the count before calling. With 5 entries and a ratio of 0.6, 4 x 0.6 = 2.4 rounds to
  // entry 2.
  const int last = list.GetCount() - 1;
  return list[std::clamp(MSkinRound(last * ratio), 0, last)];
}

// a x (bitmap alpha + 1) >> 8: an 8-bit opacity scaled by another.
int Scaled(int alpha, int by) { return (alpha * (by + 1)) >> 8; }

}  // namespace

MCustomKnob::MCustomKnob(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue)
    : MCustomControlWithFollow(parent, name, value, ownsValue) {
  m_ControlType = MControlType::NoBackground;
  SetControlFlag(MControlFlag::kMouseReactive, true);
}

MCustomKnob::~MCustomKnob() = default;

MBitmapSet* MCustomKnob::GetSourceSet() {
  // The order matters: the first set that has pictures supplies the width and height from which
  // the loader derives the frames. The disabled sets are not considered, so a disabled picture
  // alone does not count as a source.
  for (MBitmapSet* set : {&m_Image, &m_Rotated, &m_Arc, &m_Highlight})
    if (set->GetCount() > 0) return set;
  return nullptr;
}

bool MCustomKnob::IsDraggingOrFollowedDragging() const {
  // A control that follows another one counts as dragged while its leader is, so PaintUnits shows
  // the text on both.
  return IsDragging() || (m_Followed && m_Followed->IsDragging());
}

// ---- Loading --------------------------------------------------------------------------------------

void MCustomKnob::LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) {
  const MColorizationSettings colours = ReadColorization(&element);
  auto load = [&](MBitmapSet& set, const char* name) { LoadPicture(set, element, name, repository, colours); };
  load(m_Image, "image");
  load(m_ImageDisabled, "imagedisabled");
  if (element.HasAttribute("imagearc")) {
    load(m_Arc, "imagearc");
    load(m_ArcDisabled, "imagearcdisabled");
  }
  if (element.HasAttribute("imagerotated")) {
    load(m_Rotated, "imagerotated");
    load(m_RotatedDisabled, "imagerotateddisabled");
  }
  if (element.HasAttribute("imagehighlight")) {
    load(m_Highlight, "imagehighlight");
    load(m_HighlightDisabled, "imagehighlightdisabled");
  }
  // The angle is left free at each end of the travel: 40 degrees on both sides leave a sweep of
  // 360 - 2 x 40 = 280 degrees for the arc and the rotated picture.
  const double degrees = element.HasAttribute("baseangle") ? element.GetAttribute().GetDouble() : 40.0;
  m_BaseAngle = degrees * kPi / 180.0;
  m_FillerInverted = static_cast<char>(ReadInt(element, "fillerinverted", 0));
  m_AlwaysShowArc = static_cast<char>(ReadInt(element, "alwaysshowarc", 0));
  m_Blend = static_cast<char>(ReadInt(element, "blend", 0));
  m_FontBlock.m_DisabledAlpha = static_cast<uint8_t>(MLoadDisabledAlpha(element));
  m_BitmapAlpha = static_cast<uint8_t>(ReadInt(element, "bitmapalpha", 255));

  // Frames: "count" decides alone; else "height" cuts the strip, else square frames.
  MBitmapSet* source = GetSourceSet();
  const MVector2DT<int> picture = source ? PictureSize(*source) : MVector2DT<int>(0, 0);
  const int w = picture.x, h = picture.y;
  if (element.HasAttribute("count")) {
    const int count = element.GetAttribute().GetInt32();
    // A count of 1, 0 or less means a single frame, which also keeps the division below valid. A
    // strip 640 high with a count of 64 gives frames 10 high.
    m_FrameCount = count < 2 ? 1 : count;
    if (source) {
      m_Size.x = w;
      m_FrameHeight = h / m_FrameCount;
    }
  } else if (source) {
    // Used when neither a height nor square frames apply: a plain image is taken as two stacked
    // frames, but as one when an arc, rotated or highlight picture accompanies it.
    const int preliminary = (m_Arc.GetCount() || m_Rotated.GetCount() || m_Highlight.GetCount()) ? 1 : 2;
    m_Size.x = w;
    // A height of 0 would divide by zero: it counts as absent.
    const int height = ReadInt(element, "height", 0);
    if (height != 0) {
      m_FrameHeight = height;
      m_FrameCount = std::max(h / height, 1);
      // A strip that does not divide evenly is refused, because each later frame would start at a
      // wrong row: with a height of 60, a picture 640 high leaves 40 rows over.
      if (h % height != 0)
        throw MException(Text(), Text::Format("Incorrect image size {1} not vertically divisible by ImageHeight {0}.")
                                     .arg(static_cast<long long>(height))
                                     .arg(Text::Format("{0},{1}").arg(static_cast<long long>(w)).arg(static_cast<long long>(h))),
                         0);
    } else if (m_SquareFrames) {
      // Frames as high as they are wide: a 64 x 640 strip holds 10. The flag set below makes
      // PaintBackground repeat this division on the bitmap it actually draws.
      m_FrameCount = std::max(w > 0 ? h / w : 1, 1);
      m_CountFromProportions = 1;
      m_FrameHeight = std::max(h / m_FrameCount, 1);
    } else {
      m_FrameCount = preliminary;
      m_FrameHeight = std::max(h / preliminary, 1);
    }
  }
  if (element.HasAttribute("size")) {
    const MVector2DT<int> size = MParseIntPair(element.GetAttribute().GetString());
    m_Size.x = size.x;
    // The width of "size" always replaces the picture's, but its height only fills in when no
    // frame height was found, as for an element without pictures.
    if (m_FrameHeight <= 0) m_FrameHeight = size.y;
  }
  // Every way of finding a height has been tried by now. The auto fillers below use this height,
  // and it becomes the control's own at the end.
  if (m_FrameHeight <= 0) throw MException(Text(), Text("Height not available."), 0);

  // Fillers: explicit positions, or positions spread over the frames.
  m_FillerX.Clear();
  m_FillerY.Clear();
  if (element.HasAttribute("fillerx")) {
    AppendIntegers(element.GetAttribute().GetString(), m_FillerX);
    // With fillers the whole picture is a single frame and the moving clip shows the value, so the
    // frame height found above is replaced by the full height.
    if (source) m_FrameHeight = h;
    m_FrameCount = 1;
  }
  if (element.HasAttribute("fillery")) {
    AppendIntegers(element.GetAttribute().GetString(), m_FillerY);
    if (source) m_FrameHeight = h;
    m_FrameCount = 1;
  } else {
    const int autoY = ReadInt(element, "autofillery", 0);
    // The vertical setting wins: the horizontal one is not even read when both are given.
    const int autoX = autoY ? 0 : ReadInt(element, "autofillerx", 0);
    // One position per frame, but never more than one per pixel of the picture: a skin's
    // "count" of two thousand million would otherwise ask for as many entries. Without a
    // picture the height is the skin's "size", which may be as large: positions beyond
    // what the drawer's coordinates hold (-32768..32767) cannot show apart.
    const long long frames = std::max(m_FrameCount, 1);
    constexpr long long kMostPositions = 65536;
    if (autoY) {
      if (source) m_FrameHeight = h;
      const long long n = std::min<long long>({frames, std::max(m_FrameHeight, 1), kMostPositions});
      // The value 2 adds a single entry, which PaintBackground takes as a sign to move the edge
      // continuously instead of looking positions up.
      if (autoY == 2) m_FillerY.Add(0);
      else
        for (long long i = n; i >= 0; --i) m_FillerY.Add(static_cast<int32_t>(m_FrameHeight * i / n));
      m_FrameCount = 1;
    } else if (autoX) {
      const long long width = PictureSize(m_Image).x;
      if (source) m_FrameHeight = h;
      const long long n = std::min<long long>(frames, std::max<long long>(width, 1));
      if (autoX == 2) m_FillerX.Add(0);
      else
        for (long long i = 0; i <= n; ++i) m_FillerX.Add(static_cast<int32_t>(width * i / n));
      m_FrameCount = 1;
    }
  }
  if (element.HasAttribute("corner")) m_Corner = MParseIntPair(element.GetAttribute().GetString());

  // The value text.
  m_UnitsInside = static_cast<char>(ReadInt(element, "unitsinside", 0));
  if (m_UnitsInside || m_UnitsInsideWhenDragging) {
    m_UnitsInsideWhenDragging = static_cast<char>(ReadInt(element, "unitsinsidewhendragging", 0));
    m_DepthWhenNotDragging = static_cast<uint8_t>(ReadInt(element, "unitsinsidedepthwhennotdragging", 255));
    m_UnitsColor.ParseString(element.GetAttribute("unitsinsidecolor", Text("FFFFFFFF")));
    m_UnitsBackgroundColor.ParseString(element.GetAttribute("unitsinsidebgcolor", Text("00000000")));
    m_UnitsBorder = element.HasAttribute("unitsinsideborder") ? MParseIntPair(element.GetAttribute().GetString())
                                                              : MVector2DT<int>(0, 0);
    m_FontBlock.LoadFontDefinition(element);
  }
  // Horizontal dragging needs an explicit "verticaldragging" of 0; without the attribute it is
  // off.
  SetDragState(kHorizontalDragging, element.HasAttribute("verticaldragging") && element.GetAttribute().GetInt32() == 0);
  // Set last, because the filler branches above may still have replaced the frame height.
  m_Size.y = m_FrameHeight;
}

// ---- Painting -------------------------------------------------------------------------------------

MBitmapSet* MCustomKnob::Choose(MBitmapSet& normal, MBitmapSet& disabled, bool enabled, int& alpha) {
  // The alpha is reset on every call, so one layer's dimming does not carry over to the next. It
  // drops to the disabled alpha only when a disabled control has no disabled picture and has to
  // show the normal one; a disabled picture is drawn at full strength.
  alpha = 255;
  if (normal.GetCount() == 0) return nullptr;
  if (enabled) return &normal;
  if (disabled.GetCount() > 0) return &disabled;
  alpha = m_FontBlock.m_DisabledAlpha;
  return &normal;
}

void MCustomKnob::DrawFrame(MDrawer& drawer, MBitmap& bitmap, const Rect& destination, int frame, int frameHeight,
                            int alpha) {
  // Both corners belong to the rectangle, hence the -1: frame 3 at a height of 64 covers rows 192
  // to 255.
  const Rect source(0, frame * frameHeight, bitmap.m_Width - 1, frame * frameHeight + frameHeight - 1);
  drawer.StretchBltWithCorners(destination, bitmap, source, m_Corner, {}, {}, {}, static_cast<unsigned char>(alpha),
                               MColorOp::AlphaBlend, m_Scale[0]);
}

bool MCustomKnob::PaintBackground(MDrawer& drawer) {
  if (!GetSourceSet() && !m_UnitsInside) return true;
  const MVector2DT<int> size = GetEffectiveSize();
  const int W = size.x, H = size.y;
  if (W <= 0 || H <= 0 || !IsVisibleButMayBeEmpty()) return false;
  // In state mode, or without a value, the control acts as a switch and the ratio is either 0 or
  // 1.
  const double r = m_Value && !m_StateMode ? m_Value->GetRatioVisual() : GetControlState().Has(3) ? 1.0 : 0.0;
  const double o = m_Value ? m_Value->GetOrigin() : 0.0;
  const bool enabled = IsEnabled();
  const Rect D(0, 0, W - 1, H - 1);
  const bool cornerless = m_Corner.x == 0 && m_Corner.y == 0;

  // Held in the function's scope, so the clip lasts until return and spans every layer, not just
  // the image.
  std::optional<MClipRect> clip;
  if (m_FillerX.GetCount() > 0 || m_FillerY.GetCount() > 0) {
    Rect region = D;
    if (const int n = m_FillerX.GetCount()) {
      const int v = MSkinRound(n == 1 ? (W - 1) * (1.0 - r) : FillerEntry(m_FillerX, r) * m_Scale[0]);
      (m_FillerInverted ? region.left : region.right) = v;
    }
    if (const int m = m_FillerY.GetCount()) {
      // A single entry moves the edge continuously: with H = 101 and r = 0.25 the top is 100 x
      // 0.75 = 75, leaving rows 75 to 100. Several entries are positions in skin pixels and need
      // the vertical scale.
      const int v = MSkinRound(m == 1 ? (H - 1) * (1.0 - r) : FillerEntry(m_FillerY, r) * m_Scale[1]);
      (m_FillerInverted ? region.bottom : region.top) = v;
    }
    if (region.IsEmpty()) return false;
    clip.emplace(drawer, region, true);
    if (clip->IsEmpty()) return false;
  }

  int alpha = 255;
  if (MBitmapSet* set = Choose(m_Image, m_ImageDisabled, enabled, alpha)) {
    MBitmap* bitmap = set->GetBitmap(W, cornerless);
    if (bitmap && bitmap->m_Width > 0 && bitmap->m_Height > 0) {
      // The set may supply a variant of another size, so the count follows the proportions of the
      // bitmap in hand.
      if (m_CountFromProportions) m_FrameCount = std::max(bitmap->m_Height / bitmap->m_Width, 1);
      const int count = std::max(m_FrameCount, 1);
      // Taken from this bitmap and not from m_FrameHeight, which was measured on the largest
      // picture.
      const int F = bitmap->m_Height / count;
      const double p = (count - 1) * r;
      const int full = Scaled(alpha, m_BitmapAlpha);
      if (F >= 1 && (!m_Blend || count < 2)) {
        DrawFrame(drawer, *bitmap, D, std::clamp(MSkinRound(p), 0, count - 1), F, full);
      } else if (F >= 1) {
        // Blending draws the lower frame in full and the next one over it. With 5 frames and r =
        // 0.6, p is 2.4: frame 2 is opaque and frame 3 gets round(0.4 x 255) = 102. The limit of
        // count - 2 keeps f + 1 inside the strip; at r = 1 that gives f = 3 and a fade of 255, so
        // the last frame covers the one below.
        const int f = std::clamp(static_cast<int>(std::trunc(p)), 0, count - 2);
        DrawFrame(drawer, *bitmap, D, f, F, full);
        const int fade = (MSkinRound((p - f) * 255) & 255) * (alpha + 1) >> 8;
        DrawFrame(drawer, *bitmap, D, f + 1, F, Scaled(fade, m_BitmapAlpha));
      }
    }
  }

  if (MBitmapSet* set = Choose(m_Arc, m_ArcDisabled, enabled, alpha)) {
    if (MBitmap* bitmap = set->GetBitmap(W, 1)) {
      const double sweep = 2 * kPi - 2 * m_BaseAngle;
      // The arc runs from the origin to the value. With a base angle of 40 degrees, an origin of 0
      // and a ratio of 0.5, it spans 40 to 180 degrees; an origin of 0.5 makes it grow from the
      // middle.
      double a0 = m_BaseAngle + sweep * o, a1 = m_BaseAngle + sweep * r;
      if (m_AlwaysShowArc) {
        // Widening both ends keeps a sliver visible when value and origin coincide. The extra
        // angle shrinks as the control grows: 90 / W degrees at each end, so 1 degree at a width
        // of 90.
        const double widen = (kPi / 2) / W;
        const double lo = std::min(a0, a1), hi = std::max(a0, a1);
        a0 = lo - widen;
        a1 = hi + widen;
      }
      drawer.StretchBltArc(D, *bitmap, Rect(0, 0, bitmap->m_Width - 1, bitmap->m_Height - 1), a0, a1,
                           static_cast<unsigned char>(Scaled(alpha, m_BitmapAlpha)), MColorOp::AlphaBlend);
    }
  }

  if (MBitmapSet* set = Choose(m_Rotated, m_RotatedDisabled, enabled, alpha)) {
    if (MBitmap* bitmap = set->GetBitmap(W, 1)) {
      // Turns through the same sweep as the arc, with a negative sign: 0 at ratio 0 and -280
      // degrees at ratio 1 for a base angle of 40.
      const float angle = static_cast<float>((2 * m_BaseAngle - 2 * kPi) * r);
      drawer.RotatedBlt(D, *bitmap, Rect(0, 0, bitmap->m_Width - 1, bitmap->m_Height - 1), angle,
                        static_cast<unsigned char>(Scaled(alpha, m_BitmapAlpha)), MColorOp::AlphaBlend);
    }
  }

  // A value at its origin has no bar to show, and the tolerance absorbs rounding in the ratios.
  if (std::fabs(o - r) >= 0.001) {
    if (MBitmapSet* set = Choose(m_Highlight, m_HighlightDisabled, enabled, alpha)) {
      MBitmap* bitmap = set->GetBitmap(W, cornerless);
      if (bitmap && bitmap->m_Width > 0 && bitmap->m_Height > 0) {
        const double lo = std::min(r, o), hi = std::max(r, o);
        const int bw = bitmap->m_Width - 1, bh = bitmap->m_Height - 1;
        Rect source, destination;
        if (bitmap->m_Width > bitmap->m_Height) {
          // Source and destination are cut by the same two ratios, so the bar is uncovered and not
          // squeezed. With W = 101, an origin of 0.5 and a ratio of 0.75 it fills columns 50 to
          // 75.
          source = Rect(MSkinRound(lo * bw), 0, MSkinRound(hi * bw), bh);
          destination = Rect(MSkinRound(lo * (W - 1)), 0, MSkinRound(hi * (W - 1)), H - 1);
        } else {
          // A vertical bar grows upwards.
          source = Rect(0, bh - MSkinRound(hi * bh), bw, bh - MSkinRound(lo * bh));
          destination = Rect(0, (H - 1) - MSkinRound(hi * (H - 1)), W - 1, (H - 1) - MSkinRound(lo * (H - 1)));
        }
        drawer.StretchBltWithCorners(destination, *bitmap, source, m_Corner, {}, {}, {},
                                     static_cast<unsigned char>(Scaled(alpha, m_BitmapAlpha)), MColorOp::AlphaBlend,
                                     m_Scale[0]);
      }
    }
  }

  PaintUnits(drawer, W, H, enabled);
  return false;
}

void MCustomKnob::PaintUnits(MDrawer& drawer, int width, int height, bool enabled) {
  const bool dragging = IsDraggingOrFollowedDragging();
  if (!m_UnitsInside || (m_UnitsInsideWhenDragging && !dragging)) return;
  // A parameter's own text takes precedence over that of the bare value; with neither, the text is
  // empty and nothing is drawn.
  const Text text = m_Parameter ? m_Parameter->GetParameterValueText() : m_Value ? m_Value->GetText() : Text();
  if (text.IsEmpty()) return;
  m_FontBlock.UpdateFont(MVector2DT<double>(m_Scale[0], m_Scale[1]));
  const int depth = dragging ? 255 : m_DepthWhenNotDragging;
  // While dragging, the colours keep their own alpha; otherwise the depth scales it. An alpha of
  // 255 at depth 127 gives 256 x 127 >> 8 = 127, and a disabled control with a disabled alpha of
  // 30 lowers that to 15.
  int textAlpha = ((m_UnitsColor.a + 1) * depth) >> 8;
  int backgroundAlpha = ((m_UnitsBackgroundColor.a + 1) * depth) >> 8;
  if (!enabled) {
    textAlpha = ((textAlpha + 1) * m_FontBlock.m_DisabledAlpha) >> 8;
    backgroundAlpha = ((backgroundAlpha + 1) * m_FontBlock.m_DisabledAlpha) >> 8;
  }
  const int bx = MSkinRound(m_UnitsBorder.x * m_Scale[0]), by = MSkinRound(m_UnitsBorder.y * m_Scale[1]);
  const int fx = MSkinRound(m_FontBlock.m_TextShift.x * m_Scale[0]);
  const int fy = MSkinRound(m_FontBlock.m_TextShift.y * m_Scale[1]);
  // The border shrinks the rectangle from both sides, while the text shift moves it as a whole: a
  // width of 100 with bx = 5 and fx = 2 gives columns 7 to 96. The background uses the same
  // rectangle and so moves along.
  const Rect rect(bx + fx, by + fy, width - 1 - bx + fx, height - 1 - by + fy);
  if (backgroundAlpha != 0) {
    const MColor& c = m_UnitsBackgroundColor;
    drawer.FillRectangle(rect, MColor(c.r, c.g, c.b, static_cast<uint8_t>(backgroundAlpha)), MColorOp::AlphaBlend);
  }
  if (textAlpha != 0) {
    const MColor& c = m_UnitsColor;
    drawer.AlignedTextOut(m_FontBlock.m_Font, rect, m_FontBlock.ProcessText(text), m_FontBlock.m_Alignment,
                          MColor(c.r, c.g, c.b, static_cast<uint8_t>(textAlpha)), MColorOp::AlphaBlend);
  }
}

void MCustomKnob::FinishDragging() {
  // The end of a drag changes what PaintUnits shows: the text returns to its resting depth or
  // disappears, so the window has to be repainted. The drag state is read before the base class
  // finishes the drag.
  if (IsDragging() && m_Window) m_Window->Invalidate();
  MCustomControlWithFollow::FinishDragging();
}
