/*
 * Loads a menu's look from a skin element, paints it in layers from back to front, and turns
 * presses, wheel steps and keys into changes of the bound value. Loading keeps skin pixels;
 * painting and hit testing apply m_Scale on each call, so a new scale needs no reload. Event and
 * GetCursor share BandAt, which keeps the pointer shape in line with where a press steps. Value
 * changes made here redraw through Actualise and notify through ExecuteOnChangeImmediately, and a
 * null value is tolerated along these paths.
 */
#include "editor/MCustomMenu.h"

#include <algorithm>

#include "editor/MCustomElementReading.h"
#include "graphics/MBitmap.h"
#include "graphics/MColorizationSettings.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MStringScanner.h"
#include "params/MValue.h"

namespace {

using MCustomElementReading::Key;
using MCustomElementReading::LoadPicture;
using MCustomElementReading::PictureSize;
using MCustomElementReading::ReadColorization;
using MCustomElementReading::ReadInt;

using Text = MStringT<60>;
using Rect = MRectT<int>;
using E = MSystemEventParams;
using namespace MKeyCodes;

// An 8-bit opacity scaled by another: ((alpha + 1) x by) >> 8.
uint8_t Scaled(int alpha, int by) { return static_cast<uint8_t>(((alpha + 1) * by) >> 8); }

bool HasModifier(const MSystemEventParams& params) {
  return (params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) != 0;
}

}  // namespace

MCustomMenu::MCustomMenu(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue)
    : MControlValue(parent, name, value, ownsValue) {
  m_ControlType = MControlType::NoBackground;
}

MCustomMenu::~MCustomMenu() {
  m_ImageDisabled.Clear();
  m_Image.Clear();
}

// ---- Loading --------------------------------------------------------------------------------------

void MCustomMenu::LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) {
  m_FontBlock.LoadFontDefinition(element);
  const MColorizationSettings colours = ReadColorization(&element);
  LoadPicture(m_Image, element, "image", repository, colours);
  LoadPicture(m_ImageDisabled, element, "imagedisabled", repository, colours);
  // Only the normal set counts here, so the pictures must be loaded first. A skin that has just
  // "imagedisabled" still needs "size", and painting ignores that picture.
  if (m_Image.GetCount() > 0) m_Size = PictureSize(m_Image);
  else m_Size = MParseIntPair(element.GetExistingAttribute(Key("size")).GetString());
  // GetAttribute() takes no key: it relies on the HasAttribute call just before it, so keep each
  // pair together.
  if (element.HasAttribute(Key("colorbg"))) m_BackgroundColor.ParseString(element.GetAttribute().GetString());
  if (element.HasAttribute(Key("corner"))) m_Corner = MParseIntPair(element.GetAttribute().GetString());
  if (element.HasAttribute(Key("contentcorner"))) m_ContentCorner = MParseIntPair(element.GetAttribute().GetString());
  m_ArrowWidth = ReadInt(element, "arrowwidth", 0);
  m_ArrowHeight = ReadInt(element, "arrowheight", 0);
  m_DisabledAlpha = static_cast<uint8_t>(MLoadDisabledAlpha(element));
  m_BitmapAlpha = static_cast<uint8_t>(ReadInt(element, "bitmapalpha", 255));
  m_ShowArrows = static_cast<char>(ReadInt(element, "showarrows", 0));
  m_ClickSwitch = static_cast<char>(ReadInt(element, "clickswitch", 0));
  m_HideCategory = static_cast<char>(ReadInt(element, "hidecategory", 0));
  // Colours start fully transparent, so a missing attribute leaves that part of the triangles
  // undrawn. Without "showarrows" these fields stay untouched, and painting doesn't read them.
  if (m_ShowArrows) {
    m_ArrowColor = MColor(0, 0, 0, 0);
    m_ArrowFillColor = MColor(0, 0, 0, 0);
    if (element.HasAttribute(Key("arrowcolor"))) m_ArrowColor.ParseString(element.GetAttribute().GetString());
    if (element.HasAttribute(Key("arrowfillcolor"))) m_ArrowFillColor.ParseString(element.GetAttribute().GetString());
    m_ArrowX = ReadInt(element, "arrowx", 0);
    m_ArrowW = ReadInt(element, "arroww", 0);
    m_ArrowH = ReadInt(element, "arrowh", 0);
  }
  m_Resize = element.HasAttribute(Key("resize")) ? element.GetAttribute().GetDouble() : 1.0;
}

// ---- Painting -------------------------------------------------------------------------------------

bool MCustomMenu::PaintBackground(MDrawer& drawer) {
  const MVector2DT<int> size = GetEffectiveSize();
  const int w = size.x, h = size.y;
  if (w <= 0 || h <= 0 || !IsVisibleButMayBeEmpty()) return false;
  const bool enabled = IsEnabled();
  // Scaled by 255 gives back the same alpha, so enabled drawing keeps the skin's opacities. With a
  // disabled alpha of 30, an alpha of 128 becomes (129 x 30) >> 8 = 15.
  const int A = enabled ? 255 : m_DisabledAlpha;
  const double sx = m_Scale[0], sy = m_Scale[1];

  if (m_BackgroundColor.a != 0) {
    MColor fill = m_BackgroundColor;
    fill.a = Scaled(fill.a, A);
    drawer.FillRectangle(Rect(0, 0, w - 1, h - 1), fill, MColorOp::AlphaBlend);
  }

  if (m_Image.GetCount() > 0) {
    MBitmapSet* set = &m_Image;
    int opacity = 255;
    // A disabled picture is drawn without dimming; the normal one standing in for it is dimmed.
    if (!enabled) {
      if (m_ImageDisabled.GetCount() > 0) set = &m_ImageDisabled;
      else opacity = m_DisabledAlpha;
    }
    const MVector2DT<int> largest = PictureSize(m_Image);
    const double z = m_Resize * sx;
    // With a corner, the variant is picked for the picture's own scaled width, since the corners
    // keep that scale while the rest stretches to the control. Without one, the control's width
    // decides.
    MBitmap* bitmap = m_Corner.x != 0 ? set->GetBitmap(MSkinRound(largest.x * z), 0) : set->GetBitmap(w, 1);
    if (bitmap && bitmap->m_Width > 0 && bitmap->m_Height > 0) {
      const int bw = bitmap->m_Width, bh = bitmap->m_Height;
      // Integer arithmetic in 64 bits: corner and picture sizes come from the skin.
      const MVector2DT<int> corner(
          static_cast<int>(static_cast<long long>(m_Corner.x) * bw / std::max(largest.x, 1)),
          static_cast<int>(static_cast<long long>(m_Corner.y) * bh / std::max(largest.y, 1)));
      // Screen pixels per pixel of the chosen variant, which cancels out the choice of variant.
      // For a largest width of 200, a corner of 20 and z = 0.5, the 100 pixel variant gives corner
      // 10 at scale 1.0, the 200 pixel one corner 20 at 0.5: both 10 on screen.
      const double cornerScale = z * std::max(largest.x, 1) / std::max(bw, 1);
      drawer.StretchBltWithCorners(Rect(0, 0, w - 1, h - 1), *bitmap, Rect(0, 0, bw - 1, bh - 1), corner, {}, {}, {},
                                   Scaled(m_BitmapAlpha, opacity), MColorOp::AlphaBlend, cornerScale);
    }
  }

  Text text = m_Value ? m_Value->GetText() : Text();
  if (text.IsEmpty()) return false;
  if (m_HideCategory) {
    // "Drums # Kick" has the separator at 5, so the 4 characters from 8 on, "Kick", remain. Text
    // without a separator is shown whole.
    const int separator = text.SearchCST(Text(" # "), 0);
    if (separator >= 0) text = text.GetSubString(separator + 3, text.GetLength() - separator - 3);
  }
  text = m_FontBlock.ProcessText(text);
  m_FontBlock.UpdateFont(MVector2DT<double>(sx, sy));
  MColor colour = m_FontBlock.m_Color;
  if (!enabled) colour.a = Scaled(colour.a, m_DisabledAlpha);
  // The inset applies on both sides, while the shift moves the rectangle without resizing it: w =
  // 100, c = 8 and dx = 2 give columns 10 to 93.
  const int c = MSkinRound(m_ContentCorner.x * sx * m_Resize);
  const int dx = MSkinRound(m_FontBlock.m_TextShift.x * sx), dy = MSkinRound(m_FontBlock.m_TextShift.y * sy);
  drawer.AlignedTextOut(m_FontBlock.m_Font, Rect(c + dx, dy, w - c - 1 + dx, h - 1 + dy), text,
                        m_FontBlock.m_Alignment, colour, MColorOp::AlphaBlend);

  if (m_ShowArrows) {
    // With w = 100, h = 41, ax = 4, aw = 6 and ah = 5, the left tip is at (4, 20) with its base at
    // x = 10 from y = 15 to 25; the right one mirrors it, tip at x = 95. The click bands don't
    // depend on these numbers.
    const int ax = MSkinRound(m_ArrowX * sx), aw = MSkinRound(m_ArrowW * sx), ah = MSkinRound(m_ArrowH * sy);
    const int m = (h - 1) / 2;
    const int r = w - ax - 1;
    const MVector2DT<int> triangles[2][3] = {
        {{ax, m}, {ax + aw, m - ah}, {ax + aw, m + ah}},
        {{r, m}, {r - aw, m - ah}, {r - aw, m + ah}},
    };
    MColor fill = m_ArrowFillColor;
    fill.a = Scaled(fill.a, A);
    MLineParams outline;
    outline.m_Color = m_ArrowColor;
    outline.m_Color.a = Scaled(m_ArrowColor.a, A);
    outline.m_Width = 1;
    outline.m_Op = MColorOp::AlphaBlend;
    for (const auto& t : triangles) {
      // Fill first, so that the outline stays on top.
      if (fill.a != 0) drawer.FillTriangle(t[0], t[1], t[2], fill, MColorOp::AlphaBlend);
      if (outline.m_Color.a != 0) {
        drawer.Line(t[0], t[1], outline);
        drawer.Line(t[1], t[2], outline);
        drawer.Line(t[2], t[0], outline);
      }
    }
  }
  return false;
}

// ---- Mouse and keys -------------------------------------------------------------------------------

int MCustomMenu::BandAt(MVector2DT<int> point) const {
  const MVector2DT<int> size = GetEffectiveSize();
  // A positive "arrowheight" switches the left and right bands off, even when it scales down to
  // nothing.
  if (m_ArrowHeight > 0) {
    const int b = MSkinRound(m_ArrowHeight * m_Scale[1]);
    // Distance from the bottom edge. With height 40 and b = 10, rows 31 to 39 step down and rows 0
    // to 9 step up; where bands overlap, down wins.
    const int d = size.y - point.y;
    if (b <= 0) return 0;
    if (d < b) return -1;
    if (d > size.y - b) return 1;
    return 0;
  }
  const int b = MSkinRound(m_ArrowWidth * m_Scale[0]);
  if (b <= 0) return 0;
  if (point.x < b) return -1;
  if (point.x > size.x - b) return 1;
  return 0;
}

void MCustomMenu::Cycle(int steps) {
  if (!m_Value) return;
  const int n = m_Value->GetAvailableValueCount();
  // Recovers the entry index from the ratio: 5 entries at ratio 0.5 give 2.
  const int current = n >= 2 ? MSkinRound((n - 1) * m_Value->GetRatio()) : 0;
  const int m = std::max(n, 1);
  // The second modulo brings negative remainders back into range: from entry 0 of 5, one step back
  // gives -1, then 4. The minimum of 1 for m avoids dividing by zero when there are no entries.
  const int index = ((current + steps) % m + m) % m;
  if (m_Value->SetAvailableValue(index)) Actualise();
  ExecuteOnChangeImmediately();
}

void MCustomMenu::Step(int direction) {
  if (!m_Value) return;
  if (m_Value->UpDown(direction, 0)) Actualise();
  ExecuteOnChangeImmediately();
}

int MCustomMenu::Event(const MSystemEventParams& params) {
  const MVector2DT<int> local = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  switch (params.m_Kind) {
    case E::kButtonPress:
    // Handled like a press; otherwise the second of two quick clicks would go to the base class
    // and not step.
    case E::kLeftDoubleClick: {
      if (HasModifier(params)) return MControl::Event(params);
      if (m_ClickSwitch) {
        Cycle(1);
        return 1;
      }
      const int band = BandAt(local);
      if (band != 0) Step(band);
      else ShowValueSetMenu();
      return 1;
    }
    case E::kRightButtonDown:
      if (m_ClickSwitch) Cycle(-1);
      else Default(&params);
      return 1;
    case E::kRightButtonUp:
      return 1;
    case E::kWheel: {
      if (HasModifier(params)) return MControl::Event(params);
      const int q = params.m_WheelDelta;
      // Whole notches count and the remainder is dropped, so one and a half notches make 1 step. A
      // smaller non-zero delta still makes one step in its direction.
      const int steps = q >= E::kWheelNotch || q <= -E::kWheelNotch ? q / E::kWheelNotch : (q > 0) - (q < 0);
      // Unlike Step, this notifies only when the value reports a change.
      if (m_Value && m_Value->Increase(steps)) {
        Actualise();
        ExecuteOnChangeImmediately();
      }
      return 1;
    }
    case E::kKeyDown:
    case E::kKeyUp: {
      const bool press = params.m_Kind == E::kKeyDown;
      if (params.m_KeyCode == kKeyEnter) {
        // Enter opens the menu only for a value with a set of entries and no second value. The
        // release is then consumed too, so the base class doesn't see half a keystroke.
        const bool menu = m_Value && !m_MaxValue && m_Value->m_AvailableValues;
        if (!menu) return MControl::Event(params);
        if (press) ShowValueSetMenu();
        return 1;
      }
      if (params.m_KeyCode == kKeyUp || params.m_KeyCode == kKeyDown) {
        if (press && m_Value && m_Value->UpDown(params.m_KeyCode == kKeyUp ? 1 : -1, 0)) {
          Actualise();
          ExecuteOnChangeImmediately();
        }
        return 1;
      }
      return MControl::Event(params);
    }
    default:
      return MControl::Event(params);
  }
}

int MCustomMenu::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  (void)cursor;
  return BandAt(position) != 0 ? MStdCursor::Link : MStdCursor::Arrow;
}
