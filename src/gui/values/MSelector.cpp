/*
 * Keeps a row or grid of items with one selected, in step with an optional bound value, and lays
 * out, paints and hit-tests them. Mouse clicks, arrow keys, Actualise and LoadState meet in
 * Select, which stores the index through m_Selection, writes the value and has the control laid
 * out again. InitializeControl then turns selection and groups into inclusive rectangles in
 * control coordinates. Paint and HitItem work from those stored rectangles alone, so a change to
 * items, groups or flags shows up only after another layout. An empty rectangle marks what is
 * currently hidden.
 */
#include "gui/values/MSelector.h"

#include <algorithm>
#include <cmath>

#include "graphics/MDrawer.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MXmlItem.h"
#include "params/MValue.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;

// Text flags of an item made from a definition: centred vertically, one line.
constexpr MSet<char> kItemTextFlags{3, 4};
// Alignment "center,center".
constexpr MAlignment::Set kCentred = 0;

// Edges are inclusive, so left == right is still one pixel wide; the (0, 0, -1, -1) of a hidden
// item counts as empty.
bool IsEmpty(const MRectT<int>& r) { return r.right < r.left || r.bottom < r.top; }

bool Contains(const MRectT<int>& r, MVector2DT<int> p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

bool IsElement(const MXmlItem& element, const char* name) {
  const MStringT<60> tag(name);
  // The lengths are compared first because the text comparison covers only the tag's length;
  // without that test "items" would pass as "item".
  return element.m_Name.GetLength() == tag.GetLength() &&
         MStringT<60>::CompareStrings(element.m_Name, 0, tag, 0, tag.GetLength()) == 0;
}

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

MColor WithAlpha(MColor c, int alpha) {
  c.a = static_cast<uint8_t>(alpha);
  return c;
}

// c with its largest channel moved by e (up while below 128, else down), the others scaled
// alike; black takes the new value in every channel.
MColor GradientEnd(MColor c, int e) {
  // Scaling all channels by moved / v keeps the hue. With e = 20, (100, 50, 0) has v = 100 and
  // moved = 120 and becomes (120, 60, 0); with e = 40, (200, 100, 50) becomes (160, 80, 40).
  const int v = std::max({c.r, c.g, c.b});
  const int moved = v < 128 ? std::min(v + e, 255) : std::max(v - e, 0);
  // Black has no ratio to scale by, and the division by v below would be by zero.
  if (v == 0) {
    c.r = c.g = c.b = static_cast<uint8_t>(moved);
    return c;
  }
  auto scale = [&](uint8_t channel) { return static_cast<uint8_t>(std::min(255, channel * moved / v)); };
  c.r = scale(c.r);
  c.g = scale(c.g);
  c.b = scale(c.b);
  return c;
}

// The band colour of group headers: the shape colour stretched to white when dark, or
// pulled to black when bright; black becomes white.
MColor Contrast(MColor s) {
  const int m = std::max({s.r, s.g, s.b});
  const int t = m < 128 ? 255 : 0;
  // A dark (100, 50, 0) becomes (255, 127, 0): the largest channel reaches 255 and the hue stays.
  // For a bright colour t is 0, so every channel becomes 0. Alpha is taken over unchanged.
  auto channel = [&](uint8_t c) { return static_cast<uint8_t>(m == 0 ? t : c * t / m); };
  return MColor(channel(s.r), channel(s.g), channel(s.b), s.a);
}

}  // namespace

MSelector::MSelector(MControl& parent, const MStringT<60>& id, MValue* value, char owned, char fill)
    : MControlValue(parent, id, value, owned) {
  m_ControlType = MControlType::Selector;
  SetControlFlag(MControlFlag::kTabStop, true);
  SetControlFlag(MControlFlag::kUpperCase, false);
  if (value && fill) AddItemsFromValue(*value);
}

MSelector::~MSelector() {
  m_Groups.clear();
  m_Items.clear();
}

int MSelector::IndexOfValue(MValue& value) {
  const int count = value.GetAvailableValueCount();
  if (count < 2) return 0;
  // The ratio 0..1 is spread over the indices 0..count - 1: with 5 values, ratio 0.6 gives 2.4 and
  // so index 2.
  return static_cast<int>(std::lround((count - 1) * value.GetRatio()));
}

void MSelector::AddItemsFromValue(MValue& value) {
  // Items are appended to those already there; SetValue clears the list first so that item indices
  // and value indices agree.
  const int count = value.GetAvailableValueCount();
  for (int i = 0; i < count; ++i) AddItem(value.GetAvailableValueContent(i));
  *m_Selection = IndexOfValue(value);
}

void MSelector::AddItem(const MContent& content) {
  auto item = std::make_unique<Item>();
  item->m_Content = content;
  item->m_Content.GetWritable().m_Alignment = kCentred;
  m_Items.push_back(std::move(item));
}

void MSelector::SetValue(MValue* value, char owned, char reload) {
  if (reload) m_Items.clear();
  // The flag still describes the previous value here, so this must come before SetValueFlag.
  // Binding the same value again must not delete it, since it stays in use.
  if (HasValueFlag(kOwnsValue) && m_Value != value) delete m_Value;
  m_Value = value;
  SetValueFlag(kOwnsValue, owned != 0);
  if (value && reload) AddItemsFromValue(*value);
  Initialize();
}

void MSelector::Select(int index, bool notify) {
  // This return also ends the loop between layout and selection: InitializeControl calls
  // Actualise, which calls Select again with the value's index.
  if (index == *m_Selection) return;
  int stored = index;
  // An empty list is handled apart because std::clamp needs an upper bound that is not below the
  // lower one. With 4 items, index 7 is stored as 3.
  if (!HasSelectorFlag(kUnclamped)) stored = m_Items.empty() ? 0 : std::clamp(index, 0, GetItemCount() - 1);
  *m_Selection = stored;
  if (m_Value) m_Value->SetAvailableValue(stored);
  Initialize();
  if (notify) ExecuteOnChange();
}

void MSelector::PickItem(int index) {
  if (index < 0) return;
  // Selected silently, so that the owner gets one notification from the line below, whether or not
  // the index changed.
  Select(index, false);
  ExecuteOnChangeImmediately();
}

void MSelector::Actualise() {
  Invalidate();
  ActualiseContent();
  // Picks up a value that was changed elsewhere.
  if (m_Value) Select(IndexOfValue(*m_Value), false);
}

int MSelector::ConvertX(int units) {
  MStyle* style = GetStyleForWindow();
  return style ? style->ConvertStandardX(units) : units;
}

// ---- Layout -----------------------------------------------------------------------------------

void MSelector::LayOutItems(int first, int count, MRectT<int> area) {
  if (count <= 0) return;
  // Horizontal mode uses as many columns as items, which makes one row; r is the row count rounded
  // up, so 5 items in 2 columns need 3 rows.
  const int c = HasSelectorFlag(kVertical) ? std::max(1, m_Columns) : count;
  const int r = (count + c - 1) / c;
  const int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
  for (int k = 0; k < count; ++k) {
    const int col = k % c, row = k / c;
    // Each edge is computed from the whole width rather than from a rounded cell width, so
    // neighbours meet without gaps and the remainder is spread. A width of 100 in 3 columns gives
    // 0..32, 33..65 and 66..99.
    m_Items[first + k]->m_Rect = MRectT<int>(area.left + col * w / c, area.top + row * h / r,
                                             area.left + (col + 1) * w / c - 1, area.top + (row + 1) * h / r - 1);
  }
}

void MSelector::InitializeControl() {
  // Comes first because it may move the selection, which the group lookup below depends on.
  Actualise();
  MControlValue::InitializeControl();
  if (m_Items.empty()) return;
  MRectT<int> area = m_ClientRect;
  const int groups = static_cast<int>(m_Groups.size());
  if (groups < 2) {
    LayOutItems(0, GetItemCount(), area);
    return;
  }
  // A group runs from its m_FirstItem up to, but not including, the next group's, and the last one
  // to the end of the items. Groups therefore have to be stored in ascending order of m_FirstItem.
  auto end = [&](int g) { return g + 1 < groups ? m_Groups[g + 1]->m_FirstItem : GetItemCount(); };
  // The group is looked up only when the selection differs from the last one seen. Without this
  // test, the layout after a click on a header would jump straight back to the group of the
  // selection.
  if (*m_Selection != m_GroupCache) {
    m_GroupCache = *m_Selection;
    for (int g = 0; g < groups; ++g)
      if (*m_Selection >= m_Groups[g]->m_FirstItem && *m_Selection < end(g)) {
        m_CurrentGroup = g;
        break;
      }
  }
  m_CurrentGroup = std::clamp(m_CurrentGroup, 0, groups - 1);
  // Items outside the current group keep this empty rectangle, which takes them out of painting
  // and hit testing.
  for (auto& item : m_Items) item->m_Rect = MRectT<int>(0, 0, -1, -1);
  const int gap = ConvertX(m_GroupSpacing);
  const bool vertical = HasSelectorFlag(kVertical);
  MControlMeasuringDrawer measuring(*this);
  auto header = [&](int g) {
    int w = 0, h = 0;
    m_Groups[g]->m_Content.GetSize(measuring.Get(), w, h);
    return vertical ? h + gap : w + gap;
  };
  // Headers up to and including the current one stack from the leading edge, the later ones from
  // the trailing edge, each shrinking area. With three 40-pixel headers in 0..299 and group 1
  // current, the bands are 0..39, 40..79 and 260..299, leaving 80..259 for the items.
  for (int g = 0; g <= m_CurrentGroup; ++g) {
    const int size = header(g);
    if (vertical) {
      m_Groups[g]->m_Rect = MRectT<int>(area.left, area.top, area.right, area.top + size - 1);
      area.top += size;
    } else {
      m_Groups[g]->m_Rect = MRectT<int>(area.left, area.top, area.left + size - 1, area.bottom);
      area.left += size;
    }
  }
  // Runs backwards so that the last group ends up outermost.
  for (int g = groups - 1; g > m_CurrentGroup; --g) {
    const int size = header(g);
    if (vertical) {
      m_Groups[g]->m_Rect = MRectT<int>(area.left, area.bottom - size + 1, area.right, area.bottom);
      area.bottom -= size;
    } else {
      m_Groups[g]->m_Rect = MRectT<int>(area.right - size + 1, area.top, area.right, area.bottom);
      area.right -= size;
    }
  }
  const int first = std::clamp(m_Groups[m_CurrentGroup]->m_FirstItem, 0, GetItemCount());
  // The lower bound first keeps the count passed on from going negative.
  const int last = std::clamp(end(m_CurrentGroup), first, GetItemCount());
  LayOutItems(first, last - first, area);
}

MVector2DT<int> MSelector::GetMinimalItemsSize(int first, int last) {
  if (last < 0) return MVector2DT<int>(ConvertX(16), ConvertX(16));
  MControlMeasuringDrawer measuring(*this);
  int w = 0, h = 0;
  // Cells are all of equal size, so the largest width and the largest height decide, even when
  // they come from different items.
  for (int i = std::max(first, 0); i <= last && i < GetItemCount(); ++i) {
    int iw = 0, ih = 0;
    m_Items[i]->m_Content.GetSize(measuring.Get(), iw, ih);
    w = std::max(w, iw);
    h = std::max(h, ih);
  }
  w += m_ItemPadding;
  h += m_ItemPadding;
  const int n = last - first + 1;
  if (!HasSelectorFlag(kVertical)) return MVector2DT<int>(n * w, h);
  const int c = std::max(1, m_Columns);
  // For 5 items of at most 30 x 12 with padding 2 in 2 columns, a cell is 32 x 14 and the block 64
  // x 42.
  return MVector2DT<int>(c * w, h * ((n + c - 1) / c));
}

void MSelector::GetMinimalClientAreaSize(int& width, int& height) {
  const int groups = static_cast<int>(m_Groups.size());
  if (groups < 2) {
    const MVector2DT<int> size = GetMinimalItemsSize(0, GetItemCount() - 1);
    width = size.x;
    height = size.y;
    return;
  }
  const int gap = ConvertX(m_GroupSpacing);
  const bool vertical = HasSelectorFlag(kVertical);
  int itemsW = 0, itemsH = 0, headersW = 0, headersH = 0, sumW = 0, sumH = 0;
  // All headers show at once but only one group's items do, so header sizes are summed along the
  // stacking axis while for items the largest group counts. Switching groups then never needs more
  // room. Horizontally, headers of 30 and 40 with gap 10 and item blocks of 100 and 160 need 90 +
  // 160 = 250.
  for (int g = 0; g < groups; ++g) {
    const int first = m_Groups[g]->m_FirstItem;
    const int end = g + 1 < groups ? m_Groups[g + 1]->m_FirstItem : GetItemCount();
    int hw = 0, hh = 0;
    {
      MControlMeasuringDrawer measuring(*this);
      m_Groups[g]->m_Content.GetSize(measuring.Get(), hw, hh);
    }
    const MVector2DT<int> items = GetMinimalItemsSize(first, end - 1);
    itemsW = std::max(itemsW, items.x);
    itemsH = std::max(itemsH, items.y);
    headersW = std::max(headersW, hw);
    headersH = std::max(headersH, hh);
    sumW += hw + gap;
    sumH += hh + gap;
  }
  if (vertical) {
    width = std::max(itemsW, headersW + gap);
    height = itemsH + sumH;
  } else {
    width = itemsW + sumW;
    height = std::max(itemsH, headersH + gap);
  }
}

int MSelector::DetectResizability() { return HasSelectorFlag(kVertical) ? 3 : MControl::DetectResizability(); }

// ---- Painting ---------------------------------------------------------------------------------

void MSelector::Paint(MDrawer& drawer) {
  const MColor s = GetColor(MStdColor::Shape);
  MStyle* style = GetStyleForWindow();
  const MColor k = style ? style->GetSelectorColor(*this) : MColor(0, 0, 0, 0);
  if (m_Groups.size() >= 2) {
    const MColor c = Contrast(s);
    for (int g = 0; g < static_cast<int>(m_Groups.size()); ++g) {
      Group& group = *m_Groups[g];
      if (IsEmpty(group.m_Rect)) continue;
      const MRectT<int> inner(group.m_Rect.left + 1, group.m_Rect.top + 1, group.m_Rect.right - 1,
                              group.m_Rect.bottom - 1);
      drawer.Rectangle(inner, c, MColorOp::AlphaBlend);
      // A weight out of 256 applied to the shape's alpha: at alpha 255 the current band gets 140
      // and the others 100, at 127 they get 70 and 50.
      const int factor = g == m_CurrentGroup ? 140 : 100;
      drawer.FillRectangle(inner, WithAlpha(c, ((s.a + 1) * factor) >> 8), MColorOp::AlphaBlend);
      group.m_Content.Paint(drawer, group.m_Rect);
    }
  }
  for (int i = 0; i < GetItemCount(); ++i) {
    Item& item = *m_Items[i];
    if (IsEmpty(item.m_Rect)) continue;
    if (i == *m_Selection) {
      // The flag is held only while this item is painted; the reset at the end of the loop body
      // keeps it from reaching the next item.
      SetControlFlag(MControlFlag::kColorInversion, HasSelectorFlag(kInvertSelected));
      const int e = drawer.GetMetrics(MStyleMetrics::SelectorGradient);
      if (e == 0) drawer.FillRectangle(item.m_Rect, k, MColorOp::AlphaBlend);
      else drawer.FillRectangleGradientDouble(item.m_Rect, k, GradientEnd(k, e), MOrientation::Vertical, MColorOp::AlphaBlend);
      if (m_FrameAlpha != 0) {
        MRectangleDrawParams frame;
        frame.rect = item.m_Rect;
        frame.borderWidth = ConvertX(m_FrameWidth);
        frame.borderColor = WithAlpha(k, m_FrameAlpha);
        // A fully transparent fill leaves just the outline, so the selection drawn beneath stays
        // visible.
        frame.fillColor = frame.fillColor2 = MColor(0, 0, 0, 0);
        drawer.PaintRectangle(frame);
      }
    } else if (i == m_Hovered) {
      drawer.FillRectangle(item.m_Rect, WithAlpha(k, ((k.a + 1) * 30) >> 8), MColorOp::AlphaBlend);
    }
    item.m_Content.Paint(drawer, item.m_Rect);
    SetControlFlag(MControlFlag::kColorInversion, false);
  }
}

// ---- Events -----------------------------------------------------------------------------------

int MSelector::HitItem(MVector2DT<int> point) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (!IsEmpty(m_Items[i]->m_Rect) && Contains(m_Items[i]->m_Rect, point)) return i;
  return -1;
}

int MSelector::Event(const MSystemEventParams& params) {
  using namespace MKeyCodes;
  // Event positions are brought into the control's own coordinates, the ones the stored rectangles
  // use.
  const MVector2DT<int> point(params.m_X - m_TotalPosition.x, params.m_Y - m_TotalPosition.y);
  auto hover = [&] {
    const int hovered = HitItem(point);
    // Repaints only when the pointer crosses into another item or leaves them, not on each
    // movement.
    if (hovered != m_Hovered) {
      m_Hovered = hovered;
      Invalidate();
    }
  };
  switch (params.m_Kind) {
    case E::kButtonPress: {
      if (Contains(m_ClientRect, point)) {
        const int hit = HitItem(point);
        if (hit >= 0) {
          Select(hit, true);
        } else if (m_Groups.size() >= 2) {
          for (int g = 0; g < static_cast<int>(m_Groups.size()); ++g)
            if (!IsEmpty(m_Groups[g]->m_Rect) && Contains(m_Groups[g]->m_Rect, point)) {
              // The selection and m_GroupCache stay untouched, so the layout that follows keeps
              // this group open.
              m_CurrentGroup = g;
              Initialize();
              break;
            }
        }
      }
      // The press may have laid the items out anew, putting a different one under a pointer that
      // has not moved.
      hover();
      return 1;
    }
    case E::kPointerMove:
      hover();
      return 1;
    case E::kRightButtonUp:
      if (Default(&params) && m_Value) Select(IndexOfValue(*m_Value), true);
      return 1;
    case E::kPointerLeft:
      if (m_Hovered >= 0) {
        m_Hovered = -1;
        Invalidate();
      }
      return 1;
    case E::kKeyDown:
      if (params.m_KeyCode == kKeyLeft) {
        // The arrows stop at both ends without wrapping, and the key counts as handled even when
        // nothing moves.
        if (*m_Selection >= 1) Select(*m_Selection - 1, true);
        return 1;
      }
      if (params.m_KeyCode == kKeyRight) {
        if (*m_Selection < GetItemCount() - 1) Select(*m_Selection + 1, true);
        return 1;
      }
      break;
    case E::kKeyUp:
      // The release is consumed too, as its press was, so MControl sees neither half of the
      // keystroke.
      if (params.m_KeyCode == kKeyLeft || params.m_KeyCode == kKeyRight) return 1;
      break;
    default:
      break;
  }
  return MControl::Event(params);
}

int MSelector::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  (void)position, (void)cursor;
  return MStdCursor::Link;
}

// ---- Definition and state ---------------------------------------------------------------------

void MSelector::LoadDefinition(MXmlItem& item) {
  MControlContent::LoadDefinition(item);
  // Items are appended in document order; child elements with other names are passed over.
  for (MXmlItem* child = item.GetFirstSubItem(); child; child = child->m_Next)
    if (IsElement(*child, "item")) AddItem(MContent(child->m_Value.GetString(), kItemTextFlags));
}

bool MSelector::SaveState(MXmlItem& item) {
  MControl::SaveState(item);
  // The index is saved instead of the value's state; LoadState falls back to the latter when this
  // attribute is absent.
  item.SetAttribute(Key("selected"), MVariant(static_cast<int32_t>(*m_Selection)));
  return true;
}

void MSelector::LoadState(MXmlItem& item) {
  if (!item.HasAttribute(Key("selected"))) {
    MControlValue::LoadState(item);
    return;
  }
  // GetAttribute takes no key and relies on the HasAttribute call above, so the number is read
  // before the item is handed to MControl::LoadState.
  const int stored = item.GetAttribute().GetInt32();
  MControl::LoadState(item);
  // Clamped here even with kUnclamped set, because the item list may be shorter than when the
  // state was saved. Select also writes a changed index into a bound value.
  Select(m_Items.empty() ? 0 : std::clamp(stored, 0, GetItemCount() - 1), false);
}
