// The corner layout: four corner controls and four bands around the inner area.
#include <algorithm>

#include "gui/layout/MLayout.h"
#include "io/MXmlItem.h"
#include "kernel/MKeywordTables.h"
#include "styles/MStyle.h"

namespace {

bool IsShown(const MControl* c) { return c && c->HasControlFlag(MControlFlag::kVisible); }

// The targets after the four corners, in the order of the target names.
enum BandTarget : int { kLeftBand = 4, kTopBand = 5, kRightBand = 6, kBottomBand = 7 };

}  // namespace

MLayoutCorner::MLayoutCorner(MControl& owner)
    : MLayout(owner),
      m_Left(owner, Unlisted{}),
      m_Right(owner, Unlisted{}),
      m_Top(owner, Unlisted{}),
      m_Bottom(owner, Unlisted{}) {}

// The members go bottom, top, right and left band first, each letting its controls go;
// the base class then lets the corner controls go.
MLayoutCorner::~MLayoutCorner() = default;

void MLayoutCorner::LoadControlDefinition(MControl& control, MXmlItem& item) {
  const MStringT<60> text = item.GetExistingAttribute(MStringAndHashT<24>{MStringT<60>("target")}).GetString();
  const int target = MKeywords::MLayoutCorner::ResolveTarget(text);
  if (target <= kBottomRight) {
    if (MControl* former = m_Corners[target]) UnregisterControl(*former);
    RegisterControl(control);
    control.m_LayoutPlacement = 0;  // centred both ways
    m_Corners[target] = &control;
    return;
  }
  MLayoutSideBase& band = target == kLeftBand    ? static_cast<MLayoutSideBase&>(m_Left)
                          : target == kTopBand   ? static_cast<MLayoutSideBase&>(m_Top)
                          : target == kRightBand ? static_cast<MLayoutSideBase&>(m_Right)
                                                 : static_cast<MLayoutSideBase&>(m_Bottom);
  band.RegisterControl(control);
  control.SetLayoutSpacing(0);
  band.LoadControlDefinition(control, item);
}

void MLayoutCorner::UnregisterControl(MControl& control) {
  MLayout::UnregisterControl(control);
  // A corner control that leaves (or is destroyed) must not stay in its slot.
  for (MControl*& slot : m_Corners)
    if (slot == &control) slot = nullptr;
}

void MLayoutCorner::GetBorderSizes(MControl& owner, int& left, int& top, int& right, int& bottom, int& rowMinWidth,
                                   int& columnMinHeight) {
  struct Sums {
    int usedX = 0, usedY = 0, remainingX = 0, remainingY = 0, gaps[4] = {0, 0, 0, 0};
  };
  auto measure = [&owner](MLayout& band) {
    Sums sums;
    band.GetMinSize(owner, sums.usedX, sums.usedY, sums.remainingX, sums.remainingY, sums.gaps[0], sums.gaps[1],
                    sums.gaps[2], sums.gaps[3]);
    return sums;
  };
  const Sums l = measure(m_Left), r = measure(m_Right), t = measure(m_Top), b = measure(m_Bottom);
  left = l.usedX;
  right = r.usedX;
  columnMinHeight = std::max(l.remainingY, r.remainingY);
  top = t.usedY;
  bottom = b.usedY;
  rowMinWidth = std::max(t.remainingX, b.remainingX);

  // Corner controls widen the two bands they touch, without their layout borders.
  struct Touch {
    Corner corner;
    int* horizontal;
    int* vertical;
  };
  for (const Touch& touch : {Touch{kTopLeft, &left, &top}, Touch{kTopRight, &right, &top},
                             Touch{kBottomLeft, &left, &bottom}, Touch{kBottomRight, &right, &bottom}}) {
    const MControl* c = m_Corners[touch.corner];
    if (!IsShown(c)) continue;
    *touch.horizontal = std::max(*touch.horizontal, c->m_MinimalSize.x);
    *touch.vertical = std::max(*touch.vertical, c->m_MinimalSize.y);
  }
}

int MLayoutCorner::GetCornerSpacing() const {
  if (m_Controls.GetCount() > 0) return GetSpacing();
  return std::max(0, m_LayoutSpace);
}

MRectT<int> MLayoutCorner::ExecuteLayout(MControl& owner, MRectT<int> area) {
  const long long s = GetCornerSpacing();
  int lw, th, rw, bh, rowMinWidth, columnMinHeight;
  GetBorderSizes(owner, lw, th, rw, bh, rowMinWidth, columnMinHeight);
  // 64 bits: a definition's spacing may be as large as an int holds.
  const long long L = area.left, T = area.top, R = area.right, B = area.bottom;
  auto rect = [](long long l, long long t, long long r, long long b) {
    return MRectT<int>(ClampCoordinate(l), ClampCoordinate(t), ClampCoordinate(r), ClampCoordinate(b));
  };

  const bool topLeft = IsShown(m_Corners[kTopLeft]), topRight = IsShown(m_Corners[kTopRight]);
  const bool bottomLeft = IsShown(m_Corners[kBottomLeft]), bottomRight = IsShown(m_Corners[kBottomRight]);
  if (topLeft) m_Corners[kTopLeft]->LayoutItself(rect(L, T, L + lw - 1, T + th - 1));
  if (topRight) m_Corners[kTopRight]->LayoutItself(rect(R - rw + 1, T, R, T + th - 1));
  if (bottomLeft) m_Corners[kBottomLeft]->LayoutItself(rect(L, B - bh + 1, L + lw - 1, B));
  if (bottomRight) m_Corners[kBottomRight]->LayoutItself(rect(R - rw + 1, B - bh + 1, R, B));

  // A corner control keeps the ends of both bands that meet at it one spacing away.
  m_Left.ExecuteLayout(owner, rect(L, T + th + (topLeft ? s : 0), L + lw - 1, B - bh - (bottomLeft ? s : 0)));
  m_Top.ExecuteLayout(owner, rect(L + lw + (topLeft ? s : 0), T, R - rw - (topRight ? s : 0), T + th - 1));
  m_Right.ExecuteLayout(owner, rect(R - rw + 1, T + th + (topRight ? s : 0), R, B - bh - (bottomRight ? s : 0)));
  m_Bottom.ExecuteLayout(owner, rect(L + lw + (bottomLeft ? s : 0), B - bh + 1, R - rw - (bottomRight ? s : 0), B));

  return rect(L + lw + (lw > 0 ? s : 0), T + th + (th > 0 ? s : 0), R - rw - (rw > 0 ? s : 0),
              B - bh - (bh > 0 ? s : 0));
}

void MLayoutCorner::GetSizeOrMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY,
                                     int& left, int& top, int& right, int& bottom, SizeComputer&) {
  int lw, th, rw, bh, rowMinWidth, columnMinHeight;
  GetBorderSizes(owner, lw, th, rw, bh, rowMinWidth, columnMinHeight);
  const int s = m_Controls.GetCount() > 0 ? GetSpacing() : 0;
  const int tl = IsShown(m_Corners[kTopLeft]), tr = IsShown(m_Corners[kTopRight]);
  const int bl = IsShown(m_Corners[kBottomLeft]), br = IsShown(m_Corners[kBottomRight]);
  const int nx = std::max(tr + br, tl + bl);
  const int ny = std::max(tl + tr, bl + br);
  const int w = ClampToInt(static_cast<long long>(nx) * s + lw + rw);
  const int h = ClampToInt(static_cast<long long>(ny) * s + th + bh);
  usedX = ClampToInt(static_cast<long long>(usedX) + w);
  usedY = ClampToInt(static_cast<long long>(usedY) + h);
  remainingX = ClampToInt(std::max(0LL, static_cast<long long>(remainingX) - w));
  remainingY = ClampToInt(std::max(0LL, static_cast<long long>(remainingY) - h));
  remainingX = std::max(remainingX, rowMinWidth);
  remainingY = std::max(remainingY, columnMinHeight);
  left = top = right = bottom = 0;
}

char MLayoutCorner::DetectResizability() {
  return static_cast<char>(m_Left.DetectResizability() | m_Right.DetectResizability() | m_Top.DetectResizability() |
                           m_Bottom.DetectResizability());
}
