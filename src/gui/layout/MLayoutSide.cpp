// The stacking layouts: the bands docked to a side and the client stacks.
#include <algorithm>
#include <climits>

#include "gui/layout/MLayout.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "styles/MStyle.h"

namespace {

bool IsVisible(const MControl& c) { return c.HasControlFlag(MControlFlag::kVisible); }
bool IsPlastic(const MControl& c) { return c.HasControlFlag(MControlFlag::kPlastic); }

// A layout ratio below 0 counts as 0: a sum of ratios then only reaches 0 when all are 0.
int RatioAlong(const MControl& c, int axis) { return std::max(0, axis == 1 ? c.m_LayoutRatio.y : c.m_LayoutRatio.x); }

// Axis 1 is vertical and axis 0 horizontal in all the templates below. The computer passed in
// decides which size of the control is meant.
int LengthAlong(MLayout::SizeComputer& computer, MControl& c, int axis) {
  return axis == 1 ? computer.GetH(c) : computer.GetW(c);
}

// Controls that do not stretch in a vertical stack: collapsed ones keep their height.
bool CollapsedAlong(const MControl& c, int axis) { return axis == 1 && c.IsCollapsed(); }

void ThrowInvalidSide() { throw MException("", "Invalid side-layout direction.", 0); }

// The thickness of a side band: the largest extent across it of the visible controls
// (widths for a column, heights for a row); -1 when none is visible.
int BandThickness(const MPointerList<MControl>& controls, bool column, MLayout::SizeComputer& computer) {
  // Extents below 0 are raised to 0, so -1 can only mean that no control is visible. Callers rely
  // on that to tell an empty band from one of thickness 0.
  int t = -1;
  for (int i = 0; i < controls.GetCount(); ++i) {
    MControl& c = *controls[i];
    if (!IsVisible(c)) continue;
    t = std::max(t, std::max(0, column ? computer.GetW(c) : computer.GetH(c)));
  }
  return t;
}

}  // namespace

// The value is an extra gap behind this control, added to the layout's own spacing when lengths
// are summed and when controls are placed.
void MLayoutSideBase::LoadControlDefinition(MControl& control, MXmlItem& item) {
  if (item.HasAttribute(MStringAndHashT<24>{MStringT<60>("space")}))
    control.SetLayoutSpacing(item.GetAttribute().GetInt32());
}

// Sorts the visible controls into fixed lengths, ratios and plastic lengths, and returns how many
// are visible. Plastic controls also get their length written to m_Size, which AccomplishLayout
// reads for those without a ratio.
template <int axis>
int MLayoutSideBase::CalculateLayoutTotalSize(long long& ratioSum, int& fixedTotal, int& plasticStretch,
                                              int& plasticFixed, int crossSize, SizeComputer& computer) {
  // All results are set before the early return, so callers can use them even when there are no
  // controls.
  ratioSum = 0;
  fixedTotal = plasticStretch = plasticFixed = 0;
  if (m_Controls.GetCount() == 0) return 0;
  const int s = GetSpacing();
  long long ratios = 0, fixed = 0, stretch = 0, plasticRest = 0;
  int count = 0;
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    MControl& c = *m_Controls[i];
    if (!IsVisible(c)) continue;
    const int ratio = RatioAlong(c, axis);
    if (!IsPlastic(c)) {
      // A collapsed control in a column counts with its length even if it has a ratio, because it
      // does not stretch.
      if (ratio == 0 || CollapsedAlong(c, axis)) fixed += LengthAlong(computer, c, axis);
      else ratios += ratio;
    } else {
      const int borderAcross = axis == 1 ? c.m_EffectiveLayoutBorder.x : c.m_EffectiveLayoutBorder.y;
      // The length along the stack follows from the size across it, less the border on both sides.
      const int length = GetPlasticLength(c, axis, ClampToInt(static_cast<long long>(crossSize) - 2LL * borderAcross));
      (axis == 1 ? c.m_Size.y : c.m_Size.x) = length;
      (ratio == 0 ? plasticRest : stretch) += length;
      // A plastic control with a ratio still takes part in sharing, so its ratio joins the sum
      // while its length is reported apart in plasticStretch.
      ratios += ratio;
    }
    // Each visible control adds a gap, the last one included. The total therefore holds one
    // spacing more than there are gaps, and DistributeRatio and AccomplishLayout take it off
    // again.
    fixed += static_cast<long long>(c.GetLayoutSpacing()) + s;
    ++count;
  }
  ratioSum = ratios;
  fixedTotal = ClampToInt(fixed);
  plasticStretch = ClampToInt(stretch);
  plasticFixed = ClampToInt(plasticRest);
  return count;
}

// Finds the total length at which each ratio control that counts gets at least its own length.
// With ratios 1 and 1 and lengths 30 and 40, the larger need is 40 * 2 / 1 = 80; a fixedTotal of
// 54 with a spacing of 4 then gives 130.
template <int axis>
int MLayoutSideBase::DistributeRatio(int fixedTotal, long long ratioSum, SizeComputer& computer) {
  long long m = 0;
  if (ratioSum > 0) {
    for (int i = 0; i < m_Controls.GetCount(); ++i) {
      MControl& c = *m_Controls[i];
      const int ratio = RatioAlong(c, axis);
      // Plastic and collapsed controls set no need here, as their lengths are already counted by
      // CalculateLayoutTotalSize.
      if (!IsVisible(c) || ratio <= 0 || IsPlastic(c) || CollapsedAlong(c, axis)) continue;
      m = std::max(m, MulDiv(LengthAlong(computer, c, axis), ratioSum, ratio));
    }
  }
  return ClampToInt(std::max(0LL, static_cast<long long>(fixedTotal) - GetSpacing() + m));
}

// Places the visible controls one after another along the band. Those without a ratio keep their
// length and the others share what is free. fixedTotal and ratioSum must come from
// CalculateLayoutTotalSize for the same axis.
template <int axis>
void MLayoutSideBase::AccomplishLayout(MRectT<int> band, int fixedTotal, long long ratioSum) {
  const int count = m_Controls.GetCount();
  int visible = 0;
  bool keepsAspect = false;
  MControl* only = nullptr;
  for (int i = 0; i < count; ++i) {
    MControl& c = *m_Controls[i];
    if (!IsVisible(c)) continue;
    ++visible;
    only = &c;
    if (c.HasControlFlag(MControlFlag::kLayoutKeepsRatioX) || c.HasControlFlag(MControlFlag::kLayoutKeepsRatioY))
      keepsAspect = true;
  }
  if (visible == 0) return;
  // A single visible control gets the whole band, whatever its ratio, own size or maximal size.
  if (visible == 1) {
    only->LayoutItself(band);
    return;
  }

  const int s = GetSpacing();
  const long long bandLength = axis == 1 ? static_cast<long long>(band.bottom) - band.top + 1
                                          : static_cast<long long>(band.right) - band.left + 1;
  const long long used = keepsAspect ? s : static_cast<long long>(fixedTotal) - s;
  long long free = std::max(0LL, bandLength - used);
  long long ratiosLeft = ratioSum;
  MStyle* style = m_Controls[0]->GetStyleForWindow();

  // The edge at which the next control starts: the low end of the band, or the high end in reverse
  // order, from where it moves down.
  long long position = m_ReverseOrder ? (axis == 1 ? band.bottom : band.right) : (axis == 1 ? band.top : band.left);
  for (int step = 0; step < count; ++step) {
    const int i = m_ReverseOrder ? count - 1 - step : step;
    MControl& c = *m_Controls[i];
    if (!IsVisible(c)) continue;
    const int ratio = RatioAlong(c, axis);
    long long length;
    bool stretches;
    const bool keepsOwnAspect =
        c.HasControlFlag(MControlFlag::kLayoutKeepsRatioX) || c.HasControlFlag(MControlFlag::kLayoutKeepsRatioY);
    // Both minimal sizes must be at least 1, since their quotient is the proportion and the height
    // is a divisor.
    if (axis == 0 && keepsAspect && keepsOwnAspect && c.m_MinimalSize.x >= 1 && c.m_MinimalSize.y >= 1) {
      // As wide as the control's proportions allow at the band's height, leaving the
      // controls after it their minimal widths.
      long long after = 0;
      for (int j = i + 1; j < count; ++j) after += m_Controls[j]->m_MinimalSize.x;
      const long long room = free - after;
      const long long height = static_cast<long long>(band.bottom) - band.top + 1 - 2LL * c.m_EffectiveLayoutBorder.y;
      // At a height of 50, a minimal size of 80 by 40 gives a width of 100, cut to the room if
      // that is less.
      length = std::min(room, MulDiv(height, c.m_MinimalSize.x, c.m_MinimalSize.y));
      stretches = true;
    } else if (axis == 0 && i == 0 && c.m_FillTheRest) {
      // In reverse order the control at index 0 comes last and takes all pixels down to the band's
      // left edge: from position 119 with left 100 it gets 20.
      length = position - band.left + 1;
      stretches = ratio != 0;
    } else {
      stretches = ratio != 0 && !CollapsedAlong(c, axis);
      if (stretches) {
        // Shares are taken from what is still free, so a control held back by its limit leaves
        // more to those after it. With 100 free and ratios 1 and 1, a first control capped at 30
        // leaves 70 to the second.
        length = ratiosLeft > 0 ? MulDiv(ratio, free, ratiosLeft) : free;
        const bool grows = c.HasControlFlag(axis == 1 ? MControlFlag::kResizableY : MControlFlag::kResizableX);
        // The maximal size is in standard units; the minimal size is in pixels already.
        const int maximal = axis == 1 ? c.m_MaximalClientSize.y : c.m_MaximalClientSize.x;
        // INT_MAX stands for no maximum and must not be converted as if it were a length.
        if (grows && maximal != INT_MAX) {
          const int cap =
              style ? (axis == 1 ? style->ConvertStandardY(maximal) : style->ConvertStandardX(maximal)) : maximal;
          length = std::min<long long>(length, cap);
        } else if (!grows) {
          // A control that cannot be resized along the stack gets no more than its minimal size,
          // even if its share is larger.
          length = std::min<long long>(length, axis == 1 ? c.m_MinimalSize.y : c.m_MinimalSize.x);
        }
      } else if (axis == 1) {
        length = static_cast<long long>(c.IsCollapsed() ? c.m_CollapsedSize.y : c.m_Size.y) +
                 2LL * c.m_EffectiveLayoutBorder.y;
      } else {
        length = static_cast<long long>(c.IsCollapsed() ? std::max(c.m_Size.x, c.m_CollapsedSize.x) : c.m_Size.x) +
                 2LL * c.m_EffectiveLayoutBorder.x;
      }
    }

    // Both ends are inclusive. A length of 5 covers 10 to 14 from position 10, and in reverse
    // order the same pixels from position 14.
    const long long nearEnd = m_ReverseOrder ? position - length + 1 : position;
    const long long farEnd = m_ReverseOrder ? position : position + length - 1;
    // Starting from the band keeps its full extent across the stack; just the two edges along it
    // change.
    MRectT<int> r = band;
    if (axis == 1) {
      r.top = ClampCoordinate(nearEnd);
      r.bottom = ClampCoordinate(farEnd);
    } else {
      r.left = ClampCoordinate(nearEnd);
      r.right = ClampCoordinate(farEnd);
    }
    c.LayoutItself(r);
    // Lengths that do not stretch are part of fixedTotal already, so taking them off here would
    // count them twice.
    if (stretches) {
      free -= length;
      ratiosLeft -= ratio;
    }
    // The gap mirrors the one summed in CalculateLayoutTotalSize: the layout's spacing plus the
    // control's own.
    const long long advance = length + s + static_cast<long long>(c.GetLayoutSpacing());
    position += m_ReverseOrder ? -advance : advance;
  }
}

// The template bodies stand in this source file, so both axes are instantiated here for other
// translation units to link against.
template int MLayoutSideBase::CalculateLayoutTotalSize<0>(long long&, int&, int&, int&, int, SizeComputer&);
template int MLayoutSideBase::CalculateLayoutTotalSize<1>(long long&, int&, int&, int&, int, SizeComputer&);
template int MLayoutSideBase::DistributeRatio<0>(int, long long, SizeComputer&);
template int MLayoutSideBase::DistributeRatio<1>(int, long long, SizeComputer&);
template void MLayoutSideBase::AccomplishLayout<0>(MRectT<int>, int, long long);
template void MLayoutSideBase::AccomplishLayout<1>(MRectT<int>, int, long long);

// ---- Side ------------------------------------------------------------------------------------

MRectT<int> MLayoutSide::ExecuteLayout(MControl&, MRectT<int> area) {
  if (m_Controls.GetCount() == 0) return area;
  const bool column = m_Side == MSide::Left || m_Side == MSide::Right;
  // The extent of a lone plastic control across the band depends on the length it gets, so its
  // minimal size is renewed from the area before the band is measured.
  if (m_Controls.GetCount() == 1) {
    MControl& c = *m_Controls[0];
    if (IsPlastic(c) && IsVisible(c)) {
      if (column) c.m_MinimalSize.x = GetPlasticLength(c, 0, area.GetHeight());
      else c.m_MinimalSize.y = GetPlasticLength(c, 1, area.GetWidth());
    }
  }
  // The switches below handle every value but Left, Right and Top as Bottom, so a value out of
  // range has to stop here.
  if (m_Side < MSide::Left || m_Side > MSide::Bottom) ThrowInvalidSide();

  CurrentSizeComputer computer;
  int t = BandThickness(m_Controls, column, computer);
  // With no visible control the side takes nothing, not even a gap.
  if (t < 0) return area;

  long long ratioSum;
  int fixedTotal, plasticStretch, plasticFixed;
  if (column) CalculateLayoutTotalSize<1>(ratioSum, fixedTotal, plasticStretch, plasticFixed, t, computer);
  else CalculateLayoutTotalSize<0>(ratioSum, fixedTotal, plasticStretch, plasticFixed, t, computer);
  // Checked after the totals, so plastic controls have their lengths stored even when the band has
  // no thickness.
  if (t <= 0) return area;
  const int s = GetSpacing();
  MRectT<int> band = area;
  switch (m_Side) {
    // With area.left 0 and thickness 30 the band covers 0 to 29. With a spacing of 5, the area
    // handed back then starts at 35.
    case MSide::Left: band.right = ClampCoordinate(static_cast<long long>(area.left) + t - 1); break;
    case MSide::Right: band.left = ClampCoordinate(static_cast<long long>(area.right) - t + 1); break;
    case MSide::Top: band.bottom = ClampCoordinate(static_cast<long long>(area.top) + t - 1); break;
    default: band.top = ClampCoordinate(static_cast<long long>(area.bottom) - t + 1); break;
  }
  // Plastic controls without a ratio keep their length, so it counts as fixed. plasticStretch is
  // left out because those controls are paid from the free space.
  const int fixed = ClampToInt(static_cast<long long>(fixedTotal) + plasticFixed);
  if (column) AccomplishLayout<1>(band, fixed, ratioSum);
  else AccomplishLayout<0>(band, fixed, ratioSum);
  const long long moved = static_cast<long long>(t) + s;
  switch (m_Side) {
    case MSide::Left: area.left = ClampCoordinate(area.left + moved); break;
    case MSide::Right: area.right = ClampCoordinate(area.right - moved); break;
    case MSide::Top: area.top = ClampCoordinate(area.top + moved); break;
    default: area.bottom = ClampCoordinate(area.bottom - moved); break;
  }
  return area;
}

// Across the band, thickness and gap are added to the used size and taken off the remaining one.
// Along it, the remaining size is raised to what the controls need, so several layouts can report
// into the same values.
void MLayoutSide::GetSizeOrMinSize(MControl&, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                                   int& top, int& right, int& bottom, SizeComputer& computer) {
  if (m_Controls.GetCount() == 0) return;
  if (m_Side < MSide::Left || m_Side > MSide::Bottom) ThrowInvalidSide();
  const bool column = m_Side == MSide::Left || m_Side == MSide::Right;
  int t = BandThickness(m_Controls, column, computer);
  if (t < 0) return;
  long long ratioSum;
  int fixedTotal, plasticStretch, plasticFixed;
  const int s = GetSpacing();
  if (column) {
    CalculateLayoutTotalSize<1>(ratioSum, fixedTotal, plasticStretch, plasticFixed, t, computer);
    if (t <= 0) return;
    const int h = DistributeRatio<1>(ClampToInt(static_cast<long long>(fixedTotal) + plasticFixed), ratioSum, computer);
    usedX = ClampToInt(static_cast<long long>(usedX) + t + s);
    remainingX = ClampToInt(static_cast<long long>(remainingX) - t - s);
    // The part of the gap that no longer fits, at most s. With 50 remaining, thickness 48 and
    // spacing 6, remainingX is -4 and g is 4. It must be read before remainingX is raised to 0
    // below.
    const int g = std::max(0, std::min(s, ClampToInt(-static_cast<long long>(remainingX))));
    // Across the band, just the edge this side is docked to takes the new value; the opposite one
    // keeps what the caller passed.
    left = m_Side == MSide::Left ? g : left;
    right = m_Side == MSide::Right ? g : right;
    top = bottom = 0;
    remainingX = std::max(0, remainingX);
    remainingY = std::max(remainingY, h);
  } else {
    CalculateLayoutTotalSize<0>(ratioSum, fixedTotal, plasticStretch, plasticFixed, t, computer);
    if (t <= 0) return;
    const int w = DistributeRatio<0>(ClampToInt(static_cast<long long>(fixedTotal) + plasticFixed), ratioSum, computer);
    usedY = ClampToInt(static_cast<long long>(usedY) + t + s);
    remainingY = ClampToInt(static_cast<long long>(remainingY) - t - s);
    left = right = 0;
    // The same reckoning as for a column, and likewise done before remainingY is raised to 0.
    const int g = std::max(0, std::min(s, ClampToInt(-static_cast<long long>(remainingY))));
    top = m_Side == MSide::Top ? g : top;
    bottom = m_Side == MSide::Bottom ? g : bottom;
    remainingY = std::max(0, remainingY);
    remainingX = std::max(remainingX, w);
  }
}

// There is no area yet, so a lone plastic control is measured against the owner's minimal client
// size instead. That size is converted to pixels when a style is present.
void MLayoutSide::GetMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                             int& top, int& right, int& bottom) {
  if (m_Controls.GetCount() == 1) {
    MControl& c = *m_Controls[0];
    if (IsPlastic(c) && IsVisible(c)) {
      MStyle* style = owner.GetStyleForWindow();
      if (m_Side == MSide::Left || m_Side == MSide::Right) {
        const int height = style ? style->ConvertStandardY(owner.m_MinimalClientSize.y) : owner.m_MinimalClientSize.y;
        c.m_MinimalSize.x = GetPlasticLength(c, 0, height);
      } else {
        const int width = style ? style->ConvertStandardX(owner.m_MinimalClientSize.x) : owner.m_MinimalClientSize.x;
        c.m_MinimalSize.y = GetPlasticLength(c, 1, width);
      }
    }
  }
  // The minimal size set above has to be in place before this call measures the controls.
  MinimalSizeComputer computer;
  GetSizeOrMinSize(owner, usedX, usedY, remainingX, remainingY, left, top, right, bottom, computer);
}

// A row can pass on resizing in width alone (1) and a column in height alone (2), so the first
// control that qualifies settles the answer.
char MLayoutSide::DetectResizability() {
  const bool row = m_Side == MSide::Top || m_Side == MSide::Bottom;
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    MControl& c = *m_Controls[i];
    if (!IsVisible(c)) continue;
    if (row && c.m_LayoutRatio.x > 0 && (c.DetectResizability() & 1)) return 1;
    if (!row && c.m_LayoutRatio.y > 0 && (c.DetectResizability() & 2)) return 2;
  }
  return 0;
}

// ---- Client ----------------------------------------------------------------------------------

MLayoutClient::Direction MLayoutClient::WorkingDirection() const {
  if (!m_SwapWhenCollapsed) return m_Direction;
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    const MControl& c = *m_Controls[i];
    if (IsVisible(c) && !c.IsCollapsed()) return m_Direction;
  }
  // Reached when each visible control is collapsed, and also when none is visible. The answer is
  // worked out on every call, so measuring and placing both follow the present collapsed state.
  return m_Direction == kVertical ? kHorizontal : kVertical;
}

MRectT<int> MLayoutClient::ExecuteLayout(MControl&, MRectT<int> area) {
  // The edges are inclusive, so a right edge of -1 with a left edge of 0 means a width of 0: the
  // client stack leaves nothing to others.
  const MRectT<int> nothingLeft(0, 0, -1, -1);
  if (m_Controls.GetCount() == 0) return nothingLeft;
  CurrentSizeComputer computer;
  long long ratioSum;
  int fixedTotal, plasticStretch, plasticFixed;
  if (WorkingDirection() == kHorizontal) {
    // A count of 0 means that no control is visible, so there is nothing to place.
    if (CalculateLayoutTotalSize<0>(ratioSum, fixedTotal, plasticStretch, plasticFixed, area.GetHeight(), computer) > 0)
      AccomplishLayout<0>(area, ClampToInt(static_cast<long long>(fixedTotal) + plasticFixed), ratioSum);
  } else {
    if (CalculateLayoutTotalSize<1>(ratioSum, fixedTotal, plasticStretch, plasticFixed, area.GetWidth(), computer) > 0)
      AccomplishLayout<1>(area, ClampToInt(static_cast<long long>(fixedTotal) + plasticFixed), ratioSum);
  }
  return nothingLeft;
}

// Measures like a side band, but in the working direction and without reporting a gap at any edge.
// With no controls at all, the caller's values are left alone.
void MLayoutClient::GetSizeOrMinSize(MControl&, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                                     int& top, int& right, int& bottom, SizeComputer& computer) {
  if (m_Controls.GetCount() == 0) return;
  const bool vertical = WorkingDirection() == kVertical;
  int t = 0;
  bool anyVisible = false;
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    MControl& c = *m_Controls[i];
    if (!IsVisible(c)) continue;
    anyVisible = true;
    t = std::max(t, vertical ? computer.GetW(c) : computer.GetH(c));
  }
  if (anyVisible) {
    long long ratioSum;
    int fixedTotal, plasticStretch, plasticFixed;
    const int s = GetSpacing();
    if (vertical) {
      // plasticStretch is added to the fixed part below because DistributeRatio passes over
      // plastic controls, so their length would otherwise be missing from the need.
      CalculateLayoutTotalSize<1>(ratioSum, fixedTotal, plasticStretch, plasticFixed, t, computer);
      const int h = DistributeRatio<1>(
          ClampToInt(static_cast<long long>(fixedTotal) + plasticStretch + plasticFixed), ratioSum, computer);
      usedX = ClampToInt(static_cast<long long>(usedX) + t + s);
      remainingX = ClampToInt(std::max(0LL, static_cast<long long>(remainingX) - t - s));
      remainingY = std::max(remainingY, h);
    } else {
      CalculateLayoutTotalSize<0>(ratioSum, fixedTotal, plasticStretch, plasticFixed, t, computer);
      const int w = DistributeRatio<0>(
          ClampToInt(static_cast<long long>(fixedTotal) + plasticStretch + plasticFixed), ratioSum, computer);
      usedY = ClampToInt(static_cast<long long>(usedY) + t + s);
      remainingY = ClampToInt(std::max(0LL, static_cast<long long>(remainingY) - t - s));
      remainingX = std::max(remainingX, w);
    }
  }
  // Also done when no control is visible; in that case the used and remaining sizes stay
  // unchanged.
  left = top = right = bottom = 0;
}

// Both bits are gathered whatever the working direction is, each from visible controls with a
// ratio on that axis.
char MLayoutClient::DetectResizability() {
  int bits = 0;
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    MControl& c = *m_Controls[i];
    if (!IsVisible(c)) continue;
    if (c.m_LayoutRatio.x > 0) bits |= c.DetectResizability() & 1;
    if (c.m_LayoutRatio.y > 0) bits |= c.DetectResizability() & 2;
  }
  return static_cast<char>(bits);
}
