/*
 * Turns clicks into changes of a value's ratio and shows the state, either through the knob's own
 * painting or as a row or column of round rectangles. Loading runs the knob's loader first,
 * because the frame height is worked out from the count and the picture held afterwards. With
 * several states, Event turns the pointer position or the current state into a state index,
 * divides it by the count less one and hands the ratio to Change, which sets it and may then fire
 * m_OnSwitchedOn. IsClickable and ItemAt serve both Event and GetCursor. Segment painting keeps
 * nothing between calls and reads the ratio afresh.
 */
#include "editor/MCustomSwitch.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/MCustomElementReading.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "io/MXmlItem.h"
#include "kernel/MStringScanner.h"
#include "params/MValue.h"

namespace {

using MCustomElementReading::Key;
using MCustomElementReading::ReadInt;

using Text = MStringT<60>;
using Rect = MRectT<int>;
using E = MSystemEventParams;

// The height of a set's largest picture (its last member); 0 for an empty set.
int PictureHeight(const MBitmapSet& set) {
  const int count = set.GetCount();
  return count == 0 ? 0 : set.GetMember(count - 1)->m_Bitmap.m_Height;
}

// A skin coordinate plus a length, kept to the 32-bit range (a skin may give any numbers).
int Offset(int start, long long length) {
  // The long long operand makes the addition 64-bit, so it cannot overflow before the clamp:
  // INT_MAX plus 10 gives INT_MAX.
  return static_cast<int>(std::clamp<long long>(start + length, INT_MIN, INT_MAX));
}

// Ctrl with neither Alt nor Shift.
bool CtrlAlone(const MSystemEventParams& params) {
  // Masking with all three keys and comparing with one rejects Ctrl+Shift, while bits outside the
  // mask are ignored.
  return (params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) == E::kCommandKey;
}

// State k less one, the first state going to the last; in 64 bits, for any count.
int StepBack(int k, int n) { return static_cast<int>((static_cast<long long>(k) + n - 1) % n); }

bool IsItemElement(const MXmlItem& child) {
  const Text item("item");
  return child.m_Name.GetLength() == item.GetLength() && Text::CompareStrings(child.m_Name, 0, item, 0, INT_MAX) == 0;
}

}  // namespace

MCustomSwitch::MCustomSwitch(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue)
    : MCustomKnob(parent, name, value, ownsValue) {
  m_SquareFrames = 0;
}

// The timer is stopped in the destructor's body, while the members and bases are still alive.
MCustomSwitch::~MCustomSwitch() { Stop(); }

// ---- Loading --------------------------------------------------------------------------------------

void MCustomSwitch::LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) {
  MCustomKnob::LoadCustomDefinition(element, repository);
  // A "height" of 0 counts as absent, as it does for the knob.
  const int height = ReadInt(element, "height", 0);
  // A 400 pixel high picture with 4 frames gives 100. The max keeps a count of 0 from dividing by
  // zero.
  m_FrameHeight = height != 0 ? height : PictureHeight(m_Image) / std::max(m_FrameCount, 1);
  m_Size.y = m_FrameHeight;
  // "size" replaces both width and height of the control but leaves m_FrameHeight as derived
  // above.
  if (element.HasAttribute(Key("size"))) m_Size = MParseIntPair(element.GetAttribute().GetString());

  m_RectEnable = static_cast<char>(ReadInt(element, "rectenable", 0));
  if (m_RectEnable) {
    const Text none;
    m_RectColor0.ParseString(element.GetAttribute(Key("rectcolor0"), none));
    m_RectColor1.ParseString(element.GetAttribute(Key("rectcolor1"), none));
    m_RectFilled0 = static_cast<uint8_t>(ReadInt(element, "rectfilled0", 255));
    m_RectFilled1 = static_cast<uint8_t>(ReadInt(element, "rectfilled1", 255));
    m_RectRound = ReadInt(element, "rectround", 0);
  }
  m_Spacing = ReadInt(element, "spacing", 0);
  m_ClickSwitch = static_cast<char>(ReadInt(element, "clickswitch", 1));
  m_Arrows = static_cast<char>(ReadInt(element, "arrows", 0));
  m_Vertical = static_cast<char>(ReadInt(element, "vertical", 0));
  m_Alpha0 = static_cast<uint8_t>(ReadInt(element, "alpha0", 255));
  m_Alpha1 = static_cast<uint8_t>(ReadInt(element, "alpha1", 255));
  m_MinClickAlpha = static_cast<uint8_t>(ReadInt(element, "minclickalpha", 0));

  // Loading again replaces the earlier items instead of adding to them.
  m_Items.Clear();
  for (MXmlItem* child = element.GetFirstSubItem(); child; child = child->m_Next) {
    if (!IsItemElement(*child)) continue;
    MItem item;
    // This is a state index, not a ratio: Event divides it by the count less one, so value 2 of 5
    // states sets 0.5.
    item.m_Value = child->GetExistingAttribute(Key("value")).GetDouble();
    const MVector2DT<int> pos = MParseIntPair(child->GetExistingAttribute(Key("pos")).GetString());
    const MVector2DT<int> size = MParseIntPair(child->GetExistingAttribute(Key("size")).GetString());
    // The area is inclusive, hence the less one: position 10 with size 20 covers 10 to 29. The 1LL
    // makes the subtraction 64-bit, so the smallest int does not overflow either.
    item.m_Area = Rect(pos.x, pos.y, Offset(pos.x, size.x - 1LL), Offset(pos.y, size.y - 1LL));
    m_Items.Add(item);
  }
}

// ---- Hit testing ----------------------------------------------------------------------------------

bool MCustomSwitch::IsClickable(MVector2DT<int> point) {
  if (m_MinClickAlpha == 0 || m_RectEnable) return true;
  const MVector2DT<int> size = GetEffectiveSize();
  MBitmap* bitmap = m_Image.GetBitmap(size.x, 0);
  if (!bitmap || !bitmap->m_Pixels || bitmap->m_Width < 1 || bitmap->m_Height < 1) return true;
  const int bw = bitmap->m_Width, bh = bitmap->m_Height;
  const double w = std::max(size.x, 1), h = std::max(size.y, 1);
  const int n = m_FrameCount;
  int y;
  if (n >= 2) {
    // The second frame: the first is often the transparent "off" picture.
    const int F = bh / n;
    // Scales the control's height onto rows F to 2F - 1. With F = 50 and a control 50 high, point
    // 20 gives 49 * 20 / 50 = 19.6, so row 70.
    y = Offset(F, MSkinRound((F - 1) * point.y / h));
  } else {
    y = MSkinRound((bh - 1) * point.y / h);
  }
  // The clamps keep the pixel read inside the picture even for a point outside the control.
  const int x = std::clamp(MSkinRound((bw - 1) * point.x / w), 0, bw - 1);
  y = std::clamp(y, 0, bh - 1);
  return (bitmap->GetPixel(x, y) >> 24) >= m_MinClickAlpha;
}

const MCustomSwitch::MItem* MCustomSwitch::ItemAt(MVector2DT<int> point) const {
  const MVector2DT<int> skin(MSkinRound(point.x / m_Scale[0]), MSkinRound(point.y / m_Scale[1]));
  for (int i = 0; i < m_Items.GetCount(); ++i)
    if (m_Items[i].m_Area.Contains(skin)) return &m_Items[i];
  return nullptr;
}

// ---- Events ---------------------------------------------------------------------------------------

int MCustomSwitch::CurrentState() const {
  if (!m_Value) return 0;
  const int last = std::max(m_FrameCount - 1, 0);
  // With 5 states a ratio of 0.5 gives state 2. The clamp keeps the index valid for a ratio
  // outside 0 to 1.
  return std::clamp(MSkinRound(last * m_Value->GetRatio()), 0, last);
}

void MCustomSwitch::Change(double ratio, bool switchedOnCheck) {
  // The ratio is set before the event fires, so handlers run after the change. The test looks at
  // the ratio asked for, not at one read back from the value.
  SetRatio(ratio, 0);
  if (switchedOnCheck && ratio > 0.5) m_OnSwitchedOn.ExecuteImmediately(MOnNotifyParams{nullptr, static_cast<MControl*>(this), 0});
}

void MCustomSwitch::Reset() { Default(nullptr); }

int MCustomSwitch::PassOn(const MSystemEventParams& params) {
  // The event is handed on unchanged, in the coordinates from which Event subtracts
  // m_TotalPosition.
  if (MControl* below = NextControlAtPos(MVector2DT<int>(params.m_X, params.m_Y), 1)) return below->PerformEvent(params, 0);
  return MControl::Event(params);
}

int MCustomSwitch::Event(const MSystemEventParams& params) {
  const MVector2DT<int> point = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  const int kind = params.m_Kind;
  if (!m_Value) {
    // A command switch: the control's own click notification does the work.
    if (kind == E::kButtonPress || kind == E::kRightButtonDown) return 1;
    return MControl::Event(params);
  }
  const int n = m_FrameCount;
  if (n <= 1) {
    switch (kind) {
      case E::kButtonPress:
        if (!IsClickable(point)) return PassOn(params);
        // A ratio of exactly 0.5 counts as on, so the click turns it off.
        Change(m_Value->GetRatio() >= 0.5 ? 0.0 : 1.0, true);
        return 1;
      case E::kRightButtonDown:
        if (CtrlAlone(params)) Reset();
        return 1;
      case E::kButtonRelease:
        return 1;
      default:
        return MControl::Event(params);
    }
  }
  // A double, so the divisions below keep their fractions; it is at least 1 here because counts up
  // to 1 have returned above.
  const double last = n - 1;
  if (kind == E::kButtonPress) {
    const int k = CurrentState();
    if (m_Items.GetCount() > 0) {
      // A press that misses the items is still consumed by the return below.
      if (const MItem* item = ItemAt(point)) Change(item->m_Value / last, true);
    } else if (m_Arrows) {
      // Both directions wrap: with 4 states, the left half takes state 0 to 3 and the right half
      // takes 3 to 0.
      const int next = point.x < GetEffectiveSize().x / 2 ? StepBack(k, n) : (k + 1) % n;
      Change(next / last, true);
    } else if (m_ClickSwitch) {
      if (!IsClickable(point)) return PassOn(params);
      Change(((k + 1) % n) / last, true);
    } else {
      const MVector2DT<int> size = GetEffectiveSize();
      const double p = m_Vertical ? point.y : point.x, e = std::max(m_Vertical ? size.y : size.x, 1);
      const double t = std::clamp(p / e, 0.0, 1.0);
      // With 4 states and width 100, x = 60 gives 2.4, so state 2. At the far edge t is 1 and n *
      // t equals n, which the min brings back to the last state.
      const int state = std::min(static_cast<int>(std::trunc(n * t)), n - 1);
      Change(state / last, true);
    }
    return 1;
  }
  if (kind == E::kRightButtonUp) {
    if (m_ClickSwitch && !m_Arrows && m_Items.GetCount() == 0) {
      // Passing false keeps m_OnSwitchedOn silent when stepping back, even if the new ratio is
      // above 0.5.
      Change(StepBack(CurrentState(), n) / last, false);
      return 1;
    }
    if (MWindows::RightClickDefault != CtrlAlone(params)) {
      Reset();
      return 1;
    }
  }
  return MControl::Event(params);
}

int MCustomSwitch::GetCursor(MVector2DT<int> point, MCursor** cursor) {
  if (!IsClickable(point)) return -1;
  if (m_Items.GetCount() == 0 || ItemAt(point)) return MStdCursor::Link;
  return MControl::GetCursor(point, cursor);
}

void MCustomSwitch::OnTimer() {
  MTimer::OnTimer();
  Invalidate();
}

// ---- Painting -------------------------------------------------------------------------------------

bool MCustomSwitch::PaintBackground(MDrawer& drawer) {
  if (!m_RectEnable) return MCustomKnob::PaintBackground(drawer);
  const int n = m_FrameCount;
  if (n <= 0) return false;
  // Without a value, or in state mode, the ratio is 0 or 1, so with several segments the first or
  // the last one is lit.
  const double r = m_Value && !m_StateMode ? m_Value->GetRatioVisual() : GetControlState().Has(3) ? 1.0 : 0.0;
  const MVector2DT<int> size = GetEffectiveSize();
  const int w = size.x, h = size.y;
  const int s = MSkinRound(m_Spacing * m_Scale[0]);
  const int on = MSkinRound((n - 1) * r);
  const int radius = MSkinRound(m_RectRound * m_Scale[0]);
  // Segment bounds in 64 bits: a skin's spacing may be as large as it likes.
  const long long extent = static_cast<long long>(m_Vertical ? h : w) + s;
  auto bound = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
  auto paint = [&](long long i) {
    const bool isOn = n == 1 ? r >= 0.5 : i == on;
    Rect rect(0, 0, w - 1, h - 1);
    if (n >= 2) {
      // The extent includes one extra gap, so each segment owns an equal share with its gap at the
      // end. For width 100, spacing 4 and 4 states it is 104, and segment 1 runs from 26 to 52 - 4
      // - 1 = 47; the last one ends at 99.
      const int from = bound(extent * i / n), to = bound(extent * (i + 1) / n - s - 1);
      if (m_Vertical) rect.top = from, rect.bottom = to;
      else rect.left = from, rect.right = to;
    }
    const MColor& c = isOn ? m_RectColor1 : m_RectColor0;
    const int q = isOn ? m_Alpha1 : m_Alpha0;
    // Adding 1 before the shift preserves full opacity: 256 * 255 >> 8 is 255, and a q of 128
    // gives 128. The fill below is scaled the same way.
    const int alpha = ((c.a + 1) * q) >> 8;
    const int fill = isOn ? m_RectFilled1 : m_RectFilled0;
    if (fill != 0)
      drawer.FillRoundRectangle(rect, radius, MColor(c.r, c.g, c.b, static_cast<uint8_t>(((alpha + 1) * fill) >> 8)),
                                MColorOp::AlphaBlend);
    // A fill of 255 needs no outline, 0 draws the outline alone, and values between draw both.
    if (fill != 255)
      drawer.RoundRectangle(rect, radius, MColor(c.r, c.g, c.b, static_cast<uint8_t>(alpha)), MColorOp::AlphaBlend);
  };
  if (n < 2) {
    paint(0);
    return false;
  }
  // Segments that start beyond the control's length lie outside it and are not visited,
  // and with more states than pixels only the first state starting at each pixel (and the
  // "on" state) is: a skin's count of two thousand million costs one pass over the length.
  const long long length = m_Vertical ? h : w;
  auto from = [&](long long i) { return extent * i / n; };
  // Starts never decrease with i, so the loop can end at the first one beyond the length.
  if (n <= extent) {
    for (long long i = 0; i < n && from(i) < length; ++i) paint(i);
    return false;
  }
  // Guards the division by extent below; a control without length, or a negative spacing, can
  // bring it to zero or less.
  if (extent <= 0) return false;
  bool onPainted = false;
  long long previous = -1;
  for (long long p = 0; p < extent && p < length; ++p) {
    // This is a division rounded up. With 10 states over an extent of 4, p = 1 gives (10 + 3) / 4
    // = 3, and state 3 starts at 4 * 3 / 10 = 1.
    const long long i = (p * n + extent - 1) / extent;  // the first state starting at p or later
    if (i >= n || i == previous || from(i) != p) continue;
    previous = i;
    if (from(i + 1) - s - 1 < p) continue;  // an empty segment draws nothing
    onPainted = onPainted || i == on;
    paint(i);
  }
  // The current state need not be the first one starting at its pixel, so the loop may have passed
  // over it. The range, length and emptiness checks are repeated here because this call bypasses
  // those in the loop.
  if (!onPainted && on >= 0 && on < n && from(on) < length && from(on + 1) - s - 1 >= from(on)) paint(on);
  return false;
}
