/*
 * Places controls in an area and works out the room they need. A layout adds itself to its owner's
 * list when built, keeps its own ordered list of controls and marks those it places through
 * m_PlacingLayout. ExecuteLayout takes the free area and returns what is left of it;
 * GetSizeOrMinSize updates running used and remaining sizes, with a SizeComputer supplying current
 * or minimal control sizes where controls are measured. The number helpers compute in wider types
 * and saturate instead of wrapping.
 */
#include "gui/layout/MLayout.h"

#include <algorithm>
#include <cstdint>

#include "io/MXmlItem.h"
#include "styles/MStyle.h"

namespace {

void ReadInt32(MXmlItem& item, const char* name, int32_t& field) {
  // GetAttribute takes no name and reads the attribute HasAttribute has just found, so the two
  // calls must stay together. A missing attribute leaves the field as it was.
  if (item.HasAttribute(MStringAndHashT<24>{MStringT<60>(name)})) field = item.GetAttribute().GetInt32();
}

}  // namespace

MLayout::MLayout(MControl& owner) : m_Owner(owner) { owner.m_Layouts.Add(this); }

MLayout::MLayout(MControl& owner, const MLayout& source)
    : m_LayoutSpace(source.m_LayoutSpace), m_DefaultLayoutBorder(source.m_DefaultLayoutBorder), m_Owner(owner) {
  // The copy only lists the controls: m_PlacingLayout is not touched, so they still belong to the
  // layout that placed them.
  for (int i = 0; i < source.m_Controls.GetCount(); ++i) m_Controls.Add(source.m_Controls[i]);
  owner.m_Layouts.Add(this);
}

MLayout::~MLayout() {
  // Not through UnregisterControl, which is virtual (the derived layouts are gone by now)
  // and gives up a control whatever its placing layout: a control this layout only lists
  // (a copied layout) or that another layout took since must keep its placement.
  for (int i = 0; i < m_Controls.GetCount(); ++i)
    if (m_Controls[i]->m_PlacingLayout == this) m_Controls[i]->m_PlacingLayout = nullptr;
  m_Controls.Clear(0, 1);
}

void MLayout::RegisterControl(MControl& control) {
  // A negative default means "keep the control's own border", separately for x and y: (-1, 4)
  // changes only y, while 0 does overwrite.
  if (m_DefaultLayoutBorder.x >= 0) control.m_LayoutBorder.x = m_DefaultLayoutBorder.x;
  if (m_DefaultLayoutBorder.y >= 0) control.m_LayoutBorder.y = m_DefaultLayoutBorder.y;
  control.m_PlacingLayout = this;
  m_Controls.Add(&control);
}

void MLayout::UnregisterControl(MControl& control) {
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    if (m_Controls[i] != &control) continue;
    m_Controls.Delete(i, 0, 1);
    break;
  }
  control.m_PlacingLayout = nullptr;
}

void MLayout::LoadDefinition(MXmlItem& item) {
  ReadInt32(item, "layoutspace", m_LayoutSpace);
  ReadInt32(item, "deflayoutborderx", m_DefaultLayoutBorder.x);
  ReadInt32(item, "deflayoutbordery", m_DefaultLayoutBorder.y);
}

int MLayout::GetSpacing() const {
  if (m_Controls.GetCount() == 0) return 0;
  MStyle* style = m_Controls[0]->GetStyleForWindow();
  // The first control's style stands for the whole list. The layout space is added to its metric
  // and may be negative: 6 and -2 give 4, 6 and -10 give 0.
  const int metric = style ? style->GetMetrics(MStyleMetrics::DefLayoutSpace) : 0;
  // A definition's layout space may be any 32-bit value.
  return ClampToInt(std::max(0LL, static_cast<long long>(metric) + m_LayoutSpace));
}

// Finds a plastic control's outer length on one axis (0 is x, 1 is y) from its outer length on the
// other. The known length is reduced to client size, the control answers with the client length it
// then needs, and the style adds its frame on the wanted axis. GetPlasticClientSize is given the
// known axis, not the wanted one.
int MLayout::GetPlasticLength(MControl& control, int along, int length) {
  const char across = static_cast<char>(1 - along);
  MStyle* style = control.GetStyleForWindow();
  if (!style) return control.GetPlasticClientSize(across, length);
  const int client = style->GetClientSizeFromSize(control, across, length);
  return style->GetSizeFromClientSize(control, static_cast<char>(along), control.GetPlasticClientSize(across, client));
}

int MLayout::ClampToInt(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

int MLayout::ClampCoordinate(long long value) {
  return static_cast<int>(std::clamp<long long>(value, -kMaxCoordinate, kMaxCoordinate));
}

long long MLayout::MulDiv(long long a, long long b, long long divisor) {
  constexpr long long kLimit = 1LL << 62;
  // The product of two 64-bit values fits in 128 bits, so only the quotient needs clamping. The
  // divisor must not be 0, and division truncates toward zero: -7 * 1 / 2 gives -3.
  const __int128 result = static_cast<__int128>(a) * b / divisor;
  return static_cast<long long>(std::clamp<__int128>(result, -kLimit, kLimit));
}

// ---- Size computers --------------------------------------------------------------------------

int MLayout::CurrentSizeComputer::GetW(MControl& c) {
  const int border = 2 * c.m_EffectiveLayoutBorder.x;
  if (c.HasControlFlag(MControlFlag::kPlastic)) return c.m_MinimalSize.x + border;
  // A collapsed control keeps its width if that is larger: size 80, collapsed 100, minimum 50 and
  // border 4 give 100 + 8 = 108. Its height, in GetH, drops to the collapsed height even below the
  // minimum.
  const int size = c.IsCollapsed() ? std::max(c.m_Size.x, c.m_CollapsedSize.x) : c.m_Size.x;
  return std::max(c.m_MinimalSize.x, size) + border;
}

int MLayout::CurrentSizeComputer::GetH(MControl& c) {
  const int border = 2 * c.m_EffectiveLayoutBorder.y;
  if (c.HasControlFlag(MControlFlag::kPlastic)) return (c.IsCollapsed() ? 0 : c.m_MinimalSize.y) + border;
  if (c.IsCollapsed()) return c.m_CollapsedSize.y + border;
  return std::max(c.m_MinimalSize.y, c.m_Size.y) + border;
}

int MLayout::MinimalSizeComputer::GetW(MControl& c) {
  const int border = 2 * c.m_EffectiveLayoutBorder.x;
  if (c.IsCollapsed()) return c.m_CollapsedSize.x + border;
  // A control with a ratio can shrink to its minimum, one without needs its present size: minimum
  // 40, size 120 and border 5 give 50 with a ratio and 130 without.
  if (c.m_LayoutRatio.x != 0 || c.HasControlFlag(MControlFlag::kPlastic)) return c.m_MinimalSize.x + border;
  return std::max(c.m_MinimalSize.x, c.m_Size.x) + border;
}

int MLayout::MinimalSizeComputer::GetH(MControl& c) {
  const int border = 2 * c.m_EffectiveLayoutBorder.y;
  if (c.IsCollapsed()) return c.m_CollapsedSize.y + border;
  if (c.m_LayoutRatio.y != 0 || c.HasControlFlag(MControlFlag::kPlastic)) return c.m_MinimalSize.y + border;
  return std::max(c.m_MinimalSize.y, c.m_Size.y) + border;
}

// ---- Occupy border ---------------------------------------------------------------------------

void MLayoutOccupyBorder::LoadDefinition(MXmlItem& item) {
  MLayout::LoadDefinition(item);
  ReadInt32(item, "x1", m_Border.left);
  ReadInt32(item, "y1", m_Border.top);
  ReadInt32(item, "x2", m_Border.right);
  ReadInt32(item, "y2", m_Border.bottom);
}

MRectT<int> MLayoutOccupyBorder::ExecuteLayout(MControl& owner, MRectT<int> area) {
  MStyle* style = owner.GetStyleForWindow();
  const int left = style ? style->ConvertStandardX(m_Border.left) : m_Border.left;
  const int right = style ? style->ConvertStandardX(m_Border.right) : m_Border.right;
  const int top = style ? style->ConvertStandardY(m_Border.top) : m_Border.top;
  const int bottom = style ? style->ConvertStandardY(m_Border.bottom) : m_Border.bottom;
  MRectT<int> result;
  result.left = area.left + left;
  result.top = area.top + top;
  // Borders wider than the area must not turn it inside out: for 0 to 99 with 60 on both sides,
  // left is 60 and right is raised from 39 to 60.
  result.right = std::max(area.right - right, result.left);
  result.bottom = std::max(area.bottom - bottom, result.top);
  return result;
}

void MLayoutOccupyBorder::GetSizeOrMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY,
                                           int& left, int& top, int& right, int& bottom, SizeComputer&) {
  MStyle* style = owner.GetStyleForWindow();
  const int w = style ? style->ConvertStandardX(m_Border.left + m_Border.right) : m_Border.left + m_Border.right;
  const int h = style ? style->ConvertStandardY(m_Border.top + m_Border.bottom) : m_Border.top + m_Border.bottom;
  const int s = GetSpacing();
  // The border is charged on both axes, and each remaining size is kept at least as large as the
  // border before the other axis is settled. With w 20, h 10, s 5 and 100 x 80 remaining, used
  // grows by 25 and 15 and 75 x 65 remains.
  usedY += h + s;
  remainingY = std::max(0, remainingY - (h + s));
  remainingX = std::max(remainingX, w);
  usedX += w + s;
  remainingX = std::max(0, remainingX - (w + s));
  remainingY = std::max(remainingY, h);
  left = top = right = bottom = 0;
}

// ---- Switch ----------------------------------------------------------------------------------

MRectT<int> MLayoutSwitch::ExecuteLayout(MControl&, MRectT<int> area) {
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    MControl& control = *m_Controls[i];
    if (!control.HasControlFlag(MControlFlag::kVisible)) continue;
    control.LayoutItself(area);
    // The first visible control takes the whole area, so an empty rectangle is returned; with none
    // visible the area passes on unchanged.
    return MRectT<int>(0, 0, -1, -1);
  }
  return area;
}

void MLayoutSwitch::GetSizeOrMinSize(MControl&, int&, int&, int& remainingX, int& remainingY, int& left, int& top,
                                     int& right, int& bottom, SizeComputer& computer) {
  // Heights come first because a plastic control's width below depends on the common height. With
  // m_CountHidden set, hidden controls count too, so switching between them does not change the
  // result.
  int maxH = 0;
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    MControl& c = *m_Controls[i];
    if (m_CountHidden || c.HasControlFlag(MControlFlag::kVisible)) maxH = std::max(maxH, computer.GetH(c));
  }
  int maxW = 0;
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    MControl& c = *m_Controls[i];
    if (!m_CountHidden && !c.HasControlFlag(MControlFlag::kVisible)) continue;
    int w;
    MStyle* style = c.HasControlFlag(MControlFlag::kPlastic) ? c.GetStyleForWindow() : nullptr;
    if (c.HasControlFlag(MControlFlag::kPlastic) && style)
      w = style->GetSizeFromClientSize(c, 0, c.GetPlasticClientSize(1, style->GetClientSizeFromSize(c, 1, maxH)));
    else if (c.HasControlFlag(MControlFlag::kPlastic))
      w = c.GetPlasticClientSize(1, maxH);
    else
      w = computer.GetW(c);
    maxW = std::max(maxW, w);
  }
  // The controls share one place, so the largest counts and not the sum: 50 remaining and widths
  // 80 and 120 give 120.
  remainingX = std::max(remainingX, maxW);
  remainingY = std::max(remainingY, maxH);
  left = top = right = bottom = 0;
}

char MLayoutSwitch::DetectResizability() {
  int bits = 0;
  // Hidden controls contribute their bits as well, whatever m_CountHidden says.
  for (int i = 0; i < m_Controls.GetCount(); ++i) bits |= m_Controls[i]->DetectResizability();
  return static_cast<char>(bits);
}

void MLayout::MoveControlTo(MControl& control, int index) {
  int from = -1;
  for (int i = 0; i < m_Controls.GetCount() && from < 0; ++i)
    if (m_Controls[i] == &control) from = i;
  if (from < 0) return;
  // The index counts positions after the removal, hence the clamp below comes second: moving A to
  // 2 in A B C D gives B C A D. Order matters to MLayoutSwitch, which shows the first visible
  // control.
  m_Controls.Delete(from, 0, 0);
  index = index < 0 ? 0 : index > m_Controls.GetCount() ? m_Controls.GetCount() : index;
  m_Controls.Insert(index, &control);
}
