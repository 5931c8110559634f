/*
 * Shows coloured items in a row or column, lets the user drag them into an order and keeps that
 * order in one value as a ratio. Painting runs from the value to the screen: ratio, number, order,
 * then a rectangle for each shown item. A drag runs the other way: Move changes the order and its
 * number, LayOut moves the rectangles, SetDataToValue writes the ratio and m_OnOrderChanged fires.
 * Positions and item indices are different things: the selection is a position, rectangles and
 * enable parameters belong to items, and ItemAt leads from one to the other.
 */
#include "gui/values/MSequoll12Editor.h"

#include <algorithm>
#include <cmath>

#include "graphics/MDrawer.h"
#include "graphics/MDrawerUsingStyle.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "modulation/MMultiParameter.h"
#include "params/MParameter.h"
#include "params/MValue.h"
#include "plugin/MAudioPlugin.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;

using namespace MKeyCodes;

// 1 / (12! - 1): the ratio step of one permutation number.
constexpr double kRatioPerNumber = 2.0876757031452e-9;
// An item switched off is painted at this share of its colour's alpha (of 256) and its
// content at this alpha.
constexpr int kOffAlpha = 80;

}  // namespace

// ---- The permutation model ----------------------------------------------------------------------

void MSequoll12::SetCount(int n) {
  // The order has twelve places: a larger count would write past them.
  if (n < 0 || n > kMaxCount) throw MException("", "Invalid number of items.", 0);
  MLockerT<1> locker(m_Lock);
  // The count has to be stored before the indices are rebuilt, since the rebuild reads it. Number
  // 0 has every digit 0, so each place takes the first free item and the identity order results.
  // With n = 0 the rebuild returns at once and m_Order keeps its old entries.
  m_Count = n;
  m_Number = 0;
  UpdateIndicesUnlocked();
}

void MSequoll12::UpdateIndices() {
  MLockerT<1> locker(m_Lock);
  UpdateIndicesUnlocked();
}

void MSequoll12::UpdateOrder() {
  MLockerT<1> locker(m_Lock);
  UpdateOrderUnlocked();
}

// Takes positions, not items. Move(0, 2) on {1, 2, 0} saves the 1, shifts the rest to {2, 0, 0}
// and writes the 1 to place 2, giving {2, 0, 1}. Equal positions leave the order as it is.
void MSequoll12::Move(int from, int to) {
  MLockerT<1> locker(m_Lock);
  if (from < 0 || from >= m_Count || to < 0 || to >= m_Count) return;
  const int moved = m_Order[from];
  // Source and target overlap, so the copying direction matters: a shift towards the front copies
  // forwards, a shift towards the back copies backwards. The other way round, entries would be
  // overwritten before they were read.
  if (from < to) std::copy(m_Order + from + 1, m_Order + to + 1, m_Order + from);
  else std::copy_backward(m_Order + to, m_Order + from, m_Order + from + 1);
  m_Order[to] = moved;
  UpdateOrderUnlocked();
}

// Splits m_Number into digits, the first with radix n, and lets each digit pick from the items
// still free. With count 3, number 4 has the digits 1 and 1: item 1 out of {0, 1, 2}, item 2 out
// of {0, 2}, then the one left over, so the order is {1, 2, 0}. The caller holds the lock.
void MSequoll12::UpdateIndicesUnlocked() {
  const int n = m_Count;
  if (n <= 0) return;
  // A negative number would give negative digits: the number stays within the orderings
  // of twelve items.
  m_Number = std::clamp(m_Number, 0, kLastNumber);
  int free[kMaxCount];
  for (int i = 0; i < n; ++i) free[i] = i;
  int left = n;
  int g = m_Number;
  for (int k = 0; k < n - 1; ++k) {
    const int radix = n - k;
    const int r = g % radix;
    // What remains of g after the last digit is dropped, so with count 3 the number 10 gives the
    // same order as 4. m_Number itself stays 10 until UpdateOrderUnlocked computes it again.
    g /= radix;
    m_Order[k] = free[r];
    std::copy(free + r + 1, free + left, free + r);
    --left;
  }
  m_Order[n - 1] = free[0];
}

// The inverse of UpdateIndicesUnlocked: a digit is the entry's place among the items still free,
// so {1, 2, 0} gives the digits 1, 1, 0. The caller holds the lock.
void MSequoll12::UpdateOrderUnlocked() {
  const int n = m_Count;
  if (n <= 0) return;
  int free[kMaxCount];
  int digits[kMaxCount];
  for (int i = 0; i < n; ++i) free[i] = i;
  int left = n;
  for (int k = 0; k < n; ++k) {
    int c = 0;
    while (c < left && free[c] != m_Order[k]) ++c;
    if (c == left) c = 0;  // not a permutation: count the entry as the first free one
    digits[k] = c;
    std::copy(free + c + 1, free + left, free + c);
    --left;
  }
  if (n < 2) {
    m_Number = 0;
    return;
  }
  // The last digit is 0, as one item is left by then, so the sum starts with the digit before it.
  // For the digits 1, 1, 0 it is 1 * 3 + 1 = 4. The largest result is 12! - 1, which fits a 32-bit
  // int.
  int number = digits[n - 2];
  for (int k = n - 3; k >= 0; --k) number = number * (n - k) + digits[k];
  m_Number = number;
}

// ---- The editor ---------------------------------------------------------------------------------

MSequoll12Editor::MSequoll12Editor(MControl& parent, const MStringT<60>& id, MValue* value)
    : MControlValue(parent, id, nullptr, 0), m_Order(&m_EmbeddedOrder), m_OrderValue(value) {
  m_ControlType = MControlType::Display;
  SetControlFlag(MControlFlag::kMouseReactive, true);
}

MSequoll12Editor::~MSequoll12Editor() {
  m_EnableParameters.Clear();
  m_Items.Clear();
}

// Extends the item list alone; the model's count is set separately, through GetOrder().SetCount.
// While that count is 0, Move and UpdateIndices do nothing. Items past the twelfth are stored but
// get no position.
void MSequoll12Editor::AddItem(const MContent& content, MColor colour) {
  auto* item = new Item;
  item->m_Content = content;
  if (item->m_Content.GetData()) item->m_Content.GetWritable();  // a private copy when shared
  item->m_Color = colour;
  m_Items.Add(item);
}

int MSequoll12Editor::GetPositionCount() const { return std::min(m_Items.GetCount(), MSequoll12::kMaxCount); }

// The order can name an item that was not added, for instance when the model's count exceeds the
// number of items, so callers have to handle -1.
int MSequoll12Editor::ItemAt(int position) const {
  if (position < 0 || position >= GetPositionCount()) return -1;
  const int item = m_Order->m_Order[position];
  return item >= 0 && item < m_Items.GetCount() ? item : -1;
}

void MSequoll12Editor::SetSelected(const MTypeStorage<int, int>& selection, char notify) {
  const int* before = m_Selection.GetPointer();
  const int value = m_Selection.Get();
  m_Selection.Bind(selection);
  // Address and number are both compared, so a link to another number counts as a change even when
  // it holds the same value.
  if (m_Selection.GetPointer() == before && m_Selection.Get() == value) return;
  const int last = std::max(m_Items.GetCount() - 1, 0);
  // Clamping follows the comparison: with three items and position 2 selected, asking for 7 counts
  // as a change, ends at 2 again and still notifies.
  const int clamped = std::clamp(m_Selection.Get(), 0, last);
  if (clamped != m_Selection.Get()) m_Selection.Set(clamped);
  if (GetWindow() && GetWindow()->HasControlFlag(MControlFlag::kWindowInitialized)) {
    if (GetWindow() == this) {
      FirstInitialize();
    } else {
      Invalidate();
      InitializeAllControls();
    }
  }
  if (notify) ExecuteOnChange();
}

void MSequoll12Editor::GetDataFromValue() {
  if (!m_OrderValue) return;
  // Adding 0.5 before cutting off rounds to the nearest number, so a small error in the ratio
  // cannot drop it to the one below. Number 4 is stored as about 8.35e-9 and comes back as 4.
  const double number = std::trunc(m_OrderValue->GetRatio() * static_cast<double>(MSequoll12::kLastNumber) + 0.5);
  // A ratio outside 0..1 (or NaN) must not give a number outside the orderings.
  m_Order->m_Number = number >= 0 ? static_cast<int>(std::min(number, static_cast<double>(MSequoll12::kLastNumber))) : 0;
  m_Order->UpdateIndices();
}

void MSequoll12Editor::SetDataToValue() {
  if (!m_OrderValue) return;
  // The scale is the same for every count: three items use the numbers 0 to 5 and so ratios up to
  // about 1.04e-8. The clamp catches a product that rounding takes just above 1.
  m_OrderValue->SetRatio(std::clamp(m_Order->m_Number * kRatioPerNumber, 0.0, 1.0));
}

// Parameters are found by item index, so a switch stays with its item when a drag moves it to
// another position.
bool MSequoll12Editor::IsItemEnabled(int position) {
  const int item = ItemAt(position);
  if (item < 0 || item >= m_EnableParameters.GetCount()) return true;
  MParameter* parameter = m_EnableParameters[item];
  return !parameter || parameter->GetParameterEdited() >= 0.5;
}

bool MSequoll12Editor::SetItemEnabled(int position, char on) {
  const int item = ItemAt(position);
  if (item < 0 || item >= m_EnableParameters.GetCount()) return false;
  MParameter* parameter = m_EnableParameters[item];
  // Nothing is switched here, yet the result is true: Event then ends the drag and announces a
  // change, whereas false makes it treat the double click as a press.
  if (!parameter) return true;
  if (IsItemEnabled(position) == (on != 0)) return false;
  parameter->SetParameterEdited(on ? 1.0 : 0.0);
  parameter->NotifyChanged(1, 0, 1);
  if (m_Plugin) {
    for (int i = 0; i < m_Plugin->m_MultiParameters.GetCount(); ++i) m_Plugin->m_MultiParameters[i]->UpdateGUI(0);
    m_Plugin->InitializeEditor();
  }
  return true;
}

// ---- Layout and painting ------------------------------------------------------------------------

int MSequoll12Editor::ConvertX(int n) const {
  MStyle* style = GetStyleForWindow();
  return style ? style->ConvertStandardX(n) : n;
}

int MSequoll12Editor::ConvertY(int n) const {
  MStyle* style = GetStyleForWindow();
  return style ? style->ConvertStandardY(n) : n;
}

void MSequoll12Editor::LayOut() {
  const int n = GetPositionCount();
  if (n == 0) return;
  const MRectT<int> client = m_ClientRect;
  const bool vertical = (m_OrderFlags & kVertical) != 0;
  const int gap = vertical ? ConvertY(m_Gap) : ConvertX(m_Gap);
  int roomLeft = (vertical ? client.GetHeight() : client.GetWidth()) - (n - 1) * gap;
  int start = vertical ? client.top : client.left;
  for (int k = 0; k < n; ++k) {
    const int itemsLeft = n - k;
    // Each size comes from the room still left, so the last item ends at the client edge: a room
    // of 97 for three items gives 32, 32 and 33. Too little room gives sizes of 0 or less and thus
    // empty rectangles, which Paint and PositionAt skip.
    const int size = static_cast<int>(std::floor(static_cast<double>(roomLeft) / itemsLeft));
    roomLeft -= size;
    MRectT<int> rect = client;
    if (vertical) {
      rect.top = start;
      rect.bottom = start + size - 1;
    } else {
      rect.left = start;
      rect.right = start + size - 1;
    }
    start += size + gap;
    const int item = ItemAt(k);
    if (item >= 0) m_Items[item]->m_Rect = rect;
  }
}

void MSequoll12Editor::Paint(MDrawer& drawer) {
  if (m_Items.GetCount() == 0) return;
  // The order has to be current before the layout, because LayOut files each rectangle under the
  // item that stands at the position.
  GetDataFromValue();
  LayOut();
  const int n = GetPositionCount();
  const int selected = m_Selection.Get();
  for (int k = 0; k < n; ++k) {
    const int item = ItemAt(k);
    if (k == selected || item < 0 || m_Items[item]->m_Rect.IsEmpty()) continue;
    PaintItem(drawer, k, item, m_Items[item]->m_Rect, 0);
  }
  const int item = ItemAt(selected);
  if (item < 0 || m_Items[item]->m_Rect.IsEmpty()) return;
  MRectT<int> rect = m_Items[item]->m_Rect;
  if (m_DragPosition >= 0) {
    const MRectT<int> client = m_ClientRect;
    if (m_OrderFlags & kVertical) {
      const int size = rect.GetHeight();
      rect.top = m_DragPosition;
      rect.bottom = rect.top + size - 1;
      if (rect.bottom > client.bottom) rect = rect + MVector2DT<int>(0, client.bottom - rect.bottom);
      if (rect.top < client.top) rect = rect + MVector2DT<int>(0, client.top - rect.top);
    } else {
      const int size = rect.GetWidth();
      rect.left = m_DragPosition;
      rect.right = rect.left + size - 1;
      // In a client area from 0 to 99, an item 30 wide dragged to 90 would end at 119, so it is
      // shifted by -20 to 70..99. The left edge is checked last and therefore wins when the item
      // is wider than the area.
      if (rect.right > client.right) rect = rect + MVector2DT<int>(client.right - rect.right, 0);
      if (rect.left < client.left) rect = rect + MVector2DT<int>(client.left - rect.left, 0);
    }
  }
  PaintItem(drawer, selected, item, rect, 1);
}

void MSequoll12Editor::PaintItem(MDrawer& drawer, int position, int item, MRectT<int> rect, char selected) {
  if (item < 0 || item >= m_Items.GetCount()) return;
  Item& shown = *m_Items[item];
  const bool on = IsItemEnabled(position);
  MColor colour = shown.m_Color;
  if (colour.r == colour.g && colour.g == colour.b) {
    MStyle* style = GetStyleForWindow();
    colour = style ? style->GetColor(MStdColor::Shape, this, GetControlState()) : drawer.GetColor(MStdColor::Shape);
  }
  const int a = colour.a;
  // With a colour alpha of 255, t is 255 for an item that is on and (80 * 255 + 80) / 256 = 80 for
  // one that is off. A background alpha of 160 then gives a fill alpha of 160 or 50.
  const int t = on ? a : (kOffAlpha * a + kOffAlpha) / 256;
  const int background = selected ? m_SelectedBackgroundAlpha : m_BackgroundAlpha;
  MColor fill = colour;
  fill.a = static_cast<uint8_t>((t + 1) * background / 256);
  drawer.FillRectangle(rect, fill, MColorOp::AlphaBlend);

  if (selected && (m_OrderFlags & kOutlineSelected)) {
    unsigned char h = 0, s = 0, v = 0;
    MColor outline = colour;
    outline.GetHSV(h, s, v);
    // The brightness moves away from the nearer end, so the outline stands out from the fill and
    // the byte cannot wrap: 100 becomes 160, 200 becomes 140.
    outline.SetHSV(h, s, static_cast<unsigned char>(v < 128 ? v + 60 : v - 60));
    MRectangleDrawParams params;
    params.rect = rect;
    params.borderWidth = ConvertX(4);
    params.borderColor = outline;
    params.cornerType = 2;
    drawer.PaintRectangle(params);
  }

  MContent content = shown.m_Content;
  if (content.GetData()) content.GetWritable();
  content.Paint(drawer, rect, nullptr, on ? 255 : kOffAlpha);
}

void MSequoll12Editor::InitializeControl() {
  MControl::InitializeControl();
  Actualise();
}

void MSequoll12Editor::GetMinimalClientAreaSize(int& width, int& height) {
  MDrawerUsingStyle<MDrawer> measure;
  measure.m_Control = this;
  measure.m_ControlState = GetControlState();
  measure.m_Style = GetStyleForWindow();
  int w = 0, h = 0;
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    int itemWidth = 0, itemHeight = 0;
    m_Items[i]->m_Content.GetSize(measure, itemWidth, itemHeight);
    w = std::max(w, itemWidth);
    h = std::max(h, itemHeight);
  }
  // Every item gets the largest content's size, as LayOut divides the axis evenly. Three items of
  // 40 by 16 in a row, with unscaled pixels, need (40 + 12) * 3 + 8 * 2 = 172 by 16 + 12 + 8 = 36.
  const int n = m_Items.GetCount();
  const int p = 3 * ConvertX(4);
  if (m_OrderFlags & kVertical) {
    width = w + p + ConvertX(8);
    height = (h + p) * n + ConvertY(8) * std::max(n - 1, 0);
  } else {
    width = (w + p) * n + ConvertX(8) * std::max(n - 1, 0);
    height = h + p + ConvertY(8);
  }
}

int MSequoll12Editor::DetectResizability() { return (m_OrderFlags & kVertical) ? 2 : 1; }

// ---- Mouse and keys -----------------------------------------------------------------------------

int MSequoll12Editor::PositionAt(MVector2DT<int> local) const {
  const bool vertical = (m_OrderFlags & kVertical) != 0;
  // The other axis is ignored, so a drag keeps reordering when the pointer strays off the row
  // sideways. A point in a gap belongs to no position.
  const int coordinate = vertical ? local.y : local.x;
  for (int k = 0; k < GetPositionCount(); ++k) {
    const int item = ItemAt(k);
    if (item < 0) continue;
    const MRectT<int>& rect = m_Items[item]->m_Rect;
    if (rect.IsEmpty()) continue;
    if (vertical ? (coordinate >= rect.top && coordinate <= rect.bottom)
                 : (coordinate >= rect.left && coordinate <= rect.right))
      return k;
  }
  return -1;
}

int MSequoll12Editor::Event(const MSystemEventParams& params) {
  const MVector2DT<int> local = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  const bool vertical = (m_OrderFlags & kVertical) != 0;
  const int coordinate = vertical ? local.y : local.x;
  const auto press = [&](int position) {
    SetSelected(MTypeStorage<int, int>(position), 1);
    if (m_DragPosition < 0) {
      const int item = ItemAt(position);
      const MRectT<int>& rect = m_Items[item]->m_Rect;
      m_DragPosition = vertical ? rect.top : rect.left;
      // Keeps the grabbed spot under the pointer: an item starting at 100 and pressed at 130 gives
      // -30, so a move to 150 puts its start at 120.
      m_GrabOffset = m_DragPosition - coordinate;
    }
    return 1;
  };
  switch (params.m_Kind) {
    case E::kButtonPress: {
      const int position = m_ClientRect.Contains(local) ? PositionAt(local) : -1;
      if (position < 0) return MControl::Event(params);
      return press(position);
    }
    case E::kLeftDoubleClick: {
      const int position = m_ClientRect.Contains(local) ? PositionAt(local) : -1;
      if (position < 0) return MControl::Event(params);
      if (SetItemEnabled(position, IsItemEnabled(position) ? 0 : 1)) {
        ClearDrag();
        ExecuteOnChange();
        Invalidate();
        return 1;
      }
      return press(position);
    }
    case E::kPointerMove: {
      if (!HasControlFlag(MControlFlag::kLeftPressed) || m_DragPosition < 0) return 1;
      m_DragPosition = coordinate + m_GrabOffset;
      const int position = PositionAt(local);
      const int selected = m_Selection.Get();
      if (position >= 0 && position != selected) {
        m_Order->Move(selected, position);
        // The selection is a position and has to follow the dragged item. Setting it directly
        // leaves out the OnChange of SetSelected; m_OnOrderChanged reports the move instead.
        m_Selection.Set(position);
        // The items' places follow the new order at once, so that the next move finds
        // them where they are now shown.
        LayOut();
        // A bound value must hold the new order before the repaint, since Paint reads the order
        // back from it and would otherwise undo the move. Handlers of the event below also find
        // the new ratio in place.
        SetDataToValue();
        m_OnOrderChanged.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
      }
      Invalidate();
      return 1;
    }
    case E::kButtonRelease:
      // Ending the drag before the repaint lets Paint show the item at its laid-out place again.
      ClearDrag();
      Invalidate();
      return MControl::Event(params);
    case E::kKeyDown: {
      if (params.m_KeyCode != kKeyLeft && params.m_KeyCode != kKeyRight) return MControl::Event(params);
      const int next = m_Selection.Get() + (params.m_KeyCode == kKeyRight ? 1 : -1);
      // At either end the selection stays where it is, but the key is consumed all the same.
      if (next >= 0 && next < GetPositionCount()) SetSelected(MTypeStorage<int, int>(next), 1);
      return 1;
    }
    case E::kKeyUp:
      if (params.m_KeyCode == kKeyLeft || params.m_KeyCode == kKeyRight) return 1;
      return MControl::Event(params);
    default:
      return MControl::Event(params);
  }
}

int MSequoll12Editor::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  (void)position, (void)cursor;
  return MStdCursor::Arrow;
}
