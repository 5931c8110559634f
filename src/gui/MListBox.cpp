/*
 * Shows the rows of a provider in one or more columns and turns mouse and key input into selection
 * and check changes. Actualise refreshes the provider, brings the selection into range and works
 * out the row height and column width. Painting and hit testing both rest on these sizes and on
 * m_ScrollPosition, an offset in pixels, so they need it to have run. Input goes from Event to
 * OnItemClick, where the item and then the list may take it; otherwise SetSelected stores the row
 * and notifies.
 */
#include "gui/MListBox.h"

#include <algorithm>
#include <climits>

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/MControlFlags.h"
#include "gui/MRenderer.h"
#include "gui/MStdCursor.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;

constexpr int32_t kKeyHome = 1;
constexpr int32_t kKeyEnd = 4;
constexpr int32_t kKeyPageUp = 11;
constexpr int32_t kKeyPageDown = 12;
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyLeft = 28;
constexpr int32_t kKeyRight = 29;
constexpr int32_t kKeyUp = 30;
constexpr int32_t kKeyDown = 31;
constexpr int32_t kKeyDelete = 127;

// The attribute's value when item has it (kept in the item's one-entry cache), else null.
MVariant* Find(MXmlItem& item, const char* name) {
  // GetAttribute returns what HasAttribute has just found. The next lookup reuses that entry, so
  // callers read the value before they call Find again.
  return item.HasAttribute(MStringAndHashT<24>{MStringT<60>(name)}) ? &item.GetAttribute() : nullptr;
}

// An empty list gives 0, not -1, because the lower bound is applied last.
int ClampRow(int row, int count) { return std::max(0, std::min(row, count - 1)); }

MListItemState::Set WithBits(MListItemState::Set state, int bits) {
  return MListItemState::FromBits(state.GetBits() | bits);
}

}  // namespace

// ---- Measuring -----------------------------------------------------------------------------

MListMeasuringDrawer::MListMeasuringDrawer(MControl& control) : m_Control(control) {
  // Borrows the drawer of the window's renderer when there is one. Otherwise it makes its own and
  // gives it the control's state, style and text shadow, so that text is measured with the
  // control's settings.
  MControl* window = control.GetWindow();
  m_Renderer = window ? window->m_Renderer : nullptr;
  if (m_Renderer) m_Lent = m_Renderer->GetControlDrawer(control);
  if (m_Lent) return;
  MDrawerUsingStyle<MDrawer>& own = m_Own.emplace();
  own.m_Control = &control;
  own.m_ControlState = control.GetControlState();
  own.m_Style = control.GetStyleForWindow();
  if (own.m_Style && control.HasControlFlag(MControlFlag::kTextShadow))
    own.m_TextShadowAlpha = own.m_Style->GetTextShadowAlpha(control);
}

MListMeasuringDrawer::~MListMeasuringDrawer() {
  // A lent drawer has to go back to the renderer it came from; m_Renderer is set whenever m_Lent
  // is.
  if (m_Lent) m_Renderer->ReleaseControlDrawer(m_Control, *m_Lent);
}

// ---- MListBoxBase --------------------------------------------------------------------------

MListBoxBase::MListBoxBase(MControl* parent, const MStringT<60>& id) : MControl(parent, id) {}

void MListBoxBase::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  // The value's lowest bit is put straight into the switches, which works as long as kItemChecks
  // is 1.
  if (MVariant* value = Find(item, "itemchecks"))
    m_Switches = static_cast<uint8_t>((m_Switches & ~kItemChecks) | (value->GetInt8() & 1));
  if (MVariant* value = Find(item, "itemheight")) m_FixedItemHeight = value->GetInt32();
  if (MVariant* value = Find(item, "minvisiblerows")) m_MinVisibleRows = value->GetInt32();
}

// ---- MListBox ------------------------------------------------------------------------------

MListBox::MListBox(MControl* parent, const MStringT<60>& id) : MListBoxBase(parent, id) {
  m_ControlType = MControlType::Control;
}

MListBox::~MListBox() {
  if (m_Options & kOwnsProvider) delete m_Provider;
  m_Provider = nullptr;
}

void MListBox::SetProvider(MListBoxItemProvider* provider) {
  // Without this test, setting the same owned provider again would delete it and keep the dangling
  // pointer. The ownership option is not changed here, so it applies to the new provider too.
  // Selection and sizes stay as they are until Actualise runs.
  if (provider == m_Provider) return;
  if (m_Options & kOwnsProvider) delete m_Provider;
  m_Provider = provider;
}

int MListBox::GetCount() { return m_Provider ? m_Provider->GetCount() : 0; }

MListBoxItem* MListBox::GetItem(int index) {
  if (!m_Provider || index < 0 || index >= m_Provider->GetCount()) return nullptr;
  return m_Provider->GetItem(index);
}

MListItemState::Set MListBox::GetItemState(int index) {
  MListBoxItem* item = GetItem(index);
  // A row without an item counts as enabled, so the searches that skip disabled rows stop at it.
  return item ? item->GetState() : MListItemState::FromBits(MListItemState::kEnabled);
}

void MListBox::LoadDefinition(MXmlItem& item) {
  MListBoxBase::LoadDefinition(item);
  // A missing attribute leaves the option as it was; a present one sets or clears it by its lowest
  // bit.
  const auto option = [&](const char* name, uint16_t bit) {
    if (MVariant* value = Find(item, name))
      m_Options = static_cast<uint16_t>((value->GetInt8() & 1) ? (m_Options | bit) : (m_Options & ~bit));
  };
  option("multiselect", kMultiSelect);
  option("selectonmove", kSelectOnMove);
  if (MVariant* value = Find(item, "columncount")) m_ColumnCount = value->GetInt32();
  if (MVariant* value = Find(item, "columnwidth")) m_ColumnWidth = value->GetInt32();
  if (MVariant* value = Find(item, "selected")) {
    const int row = value->GetInt32();
    // Takes effect when the provider is already set and has that row; otherwise the attribute is
    // ignored. PostSelectionChange is not called.
    if (m_Provider && row >= 0 && row < GetCount() && row != m_Selected.Get()) {
      m_Selected.Set(row);
      m_Anchor = row;
      Invalidate();
    }
  }
}

void MListBox::ActualiseItemHeight() {
  MStyle* style = GetStyleForWindow();
  int height = 0;
  if (m_FixedItemHeight >= 1) {
    MFont* font = style ? style->GetFont(m_ControlFont, this, GetControlState()) : nullptr;
    const int fontHeight = font ? font->GetLineHeight() : 0;
    const int fixed =
        (m_Switches & kItemHeightInPixels) || !style ? m_FixedItemHeight : style->ConvertStandardY(m_FixedItemHeight);
    // A fixed height never cuts the text: a line height of 18 against a fixed 16 gives 18.
    height = std::max(fontHeight, fixed);
  } else if (m_Provider) {
    m_Provider->UpdateProvider();
    const int clientWidth = m_ClientRect.GetWidth();
    // A client width of 0 or 1 gives no usable limit, so the items are measured as if the width
    // were unlimited.
    const int available = clientWidth <= 1 ? INT_MAX : clientWidth;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
      MListBoxItem* item = m_Provider->GetItem(i);
      if (!item) continue;
      const bool withCheck = (m_Switches & kItemChecks) && item->HasCheckBox();
      // The check box and a gap on both sides of it reduce the width for the content: 200 - (2 * 4
      // + 16) = 176. An unlimited width is left alone.
      const int width = withCheck && available != INT_MAX ? available - (2 * m_CheckBoxGap + m_CheckBoxSize) : available;
      const MListItemState::Set state = MListItemState::FromBits(i == m_Selected.Get() ? 1 : 0);
      // The tallest item sets the height of all rows, which lets GetItemRect find a row by
      // multiplication.
      height = std::max(height, item->GetItemHeight(*this, width, state));
    }
  }
  if (style) {
    // The style's default row height is a lower bound, for a fixed height as well.
    height = std::max(height, style->ConvertStandardY(style->GetMetrics(MStyleMetrics::DefaultListBoxItemHeight)));
    m_CheckBoxSize = style->ConvertStandardX(style->GetMetrics(MStyleMetrics::ListBoxItemCheckBoxSize));
  }
  m_ItemHeight = height;
}

void MListBox::GetMinimalClientAreaSize(int& width, int& height) {
  // Measures first because both results use values it stores. With a gap of 4 and a check box of
  // 16, three columns need at least 3 * 24 = 72 pixels.
  ActualiseItemHeight();
  width = (2 * m_CheckBoxGap + m_CheckBoxSize) * std::max(1, m_ColumnCount);
  height = m_MinVisibleRows * m_ItemHeight;
}

void MListBox::InitializeControl() {
  MControl::InitializeControl();
  Actualise();
}

void MListBox::Actualise() {
  if (m_Provider) {
    m_Provider->UpdateProvider();
    const int count = GetCount();
    // With no row selected (-1), the first row becomes current. Disabled rows are then passed over
    // where the option asks for it, but the search ends at the last row even if that one is
    // disabled.
    int current = std::max(0, m_Selected.Get());
    if (m_Options & kSkipDisabled)
      while (current < count - 1 && !GetItemState(current).Has(2)) ++current;
    // Handles a list that became shorter: row 7 of a list that now has 5 rows becomes row 4. An
    // empty list gives 0.
    if (current >= count) current = std::max(0, count - 1);
    if (current != m_Selected.Get()) m_Selected.SetQuietly(current);
    ActualiseItemHeight();
    if (m_ColumnCount < 1) m_ColumnCount = 1;
    // Whole pixels: a width of 100 in three columns gives 33 each and leaves one pixel over at the
    // right.
    m_ColumnWidth = m_ClientRect.GetWidth() / m_ColumnCount;
  }
  Invalidate();
}

MRectT<int> MListBox::GetItemRect(int index) {
  // A missing row gives an empty rectangle, which GetCheckBoxRect tests for.
  if (!m_Provider || index < 0 || index >= GetCount()) return MRectT<int>(0, 0, -1, -1);
  const int columns = std::max(1, m_ColumnCount);
  const int column = columns >= 2 ? index % columns : 0;
  const int line = columns >= 2 ? index / columns : index;
  MRectT<int> rect;
  rect.left = m_ClientRect.left + column * m_ColumnWidth;
  rect.top = m_ClientRect.top + line * m_ItemHeight - m_ScrollPosition;
  rect.right = rect.left + m_ColumnWidth - 1;
  rect.bottom = rect.top + m_ItemHeight - 1;
  return rect;
}

int MListBox::GetItemAtPos(MVector2DT<int> point) {
  const int count = GetCount();
  // Until the sizes are known they may be 0, and the divisions below would fail.
  if (count == 0 || m_ColumnWidth <= 0 || m_ItemHeight <= 0) return -1;
  const int columns = std::max(1, m_ColumnCount);
  // A point beside the columns, or on pixels left over by the division, counts for the nearest
  // column.
  const int column = std::max(0, std::min((point.x - m_ClientRect.left) / m_ColumnWidth, columns - 1));
  const int y = point.y - m_ClientRect.top + m_ScrollPosition;
  // Needed because integer division rounds towards zero: -5 / 20 is 0, so a point above the first
  // row would hit it.
  if (y < 0) return -1;
  const int row = (y / m_ItemHeight) * columns + column;
  // The last line may have fewer rows than columns; its empty places give -1.
  return row >= 0 && row < count ? row : -1;
}

MRectT<int> MListBox::GetCheckBoxRect(int index) {
  const MRectT<int> r = GetItemRect(index);
  if (r.IsEmpty()) return r;
  MRectT<int> box;
  box.left = r.left + m_CheckBoxGap;
  box.right = box.left + m_CheckBoxSize - 1;
  // Centres the box in the row: with a height of 20 and a box of 16, its top is -8 + 10 = 2 pixels
  // below the row's top.
  box.top = r.top - m_CheckBoxSize / 2 + m_ItemHeight / 2;
  box.bottom = box.top + m_CheckBoxSize - 1;
  return box;
}

// ---- Painting ------------------------------------------------------------------------------

void MListBox::Paint(MDrawer& drawer) {
  if (!m_Provider) return;
  m_Provider->UpdateProvider();
  MClipRect clip(drawer, m_ClientRect, true);
  if (clip.IsEmpty() || m_ItemHeight <= 0) return;
  const MRectT<int> entry = drawer.GetClipRect();
  const int columns = std::max(1, m_ColumnCount);
  const int count = GetCount();
  for (int row = (m_ScrollPosition / m_ItemHeight) * columns; row < count; ++row) {
    const MRectT<int> rect = GetItemRect(row);
    if (rect.top > m_ClientRect.bottom) break;
    MClipRect rowClip(drawer, rect.Intersect(entry), false);
    if (!rowClip.IsEmpty()) PaintItem(drawer, rect, row);
  }
}

void MListBox::PaintItem(MDrawer& drawer, MRectT<int> rect, int index) {
  MListBoxItem* item = GetItem(index);
  if (!item) return;
  MListItemState::Set state = item->GetState();
  const bool current = index == m_Selected.Get();
  // With multiple selection the item's own state says whether it is selected; otherwise the
  // current row is the selected one.
  if (current && !(m_Options & kMultiSelect)) state = WithBits(state, MListItemState::kSelected);
  MControlState::Set controlState = GetControlState();
  // A disabled row paints as a disabled control (bit 0 of the control state: enabled).
  if (!state.Has(2)) controlState = MListItemState::FromBits(controlState.GetBits() & ~1);
  // An item that paints itself ends the work here, before the drawer's state is changed, so
  // nothing has to be restored.
  if (item->Paint(*this, drawer, rect, controlState, index)) return;
  const MControlState::Set savedState = drawer.GetControlState();
  drawer.SetControlState(controlState);
  MColor fill(0, 0, 0, 0), frame(0, 0, 0, 0);
  MRectT<int> area = rect;
  const bool ownColors = item->GetColors(*this, state, area, fill, frame);
  if (fill.a != 0) drawer.FillRectangle(area, fill, MColorOp::AlphaBlend);
  if (frame.a != 0) drawer.Rectangle(area, frame, MColorOp::AlphaBlend);
  MStyle* style = GetStyleForWindow();
  // The style paints the row's background when the item has not supplied its own colours.
  if (!ownColors && style) style->PaintControlItem(*this, drawer, rect, state, current ? 1 : 0);
  MRectT<int> contentRect = rect;
  if ((m_Switches & kItemChecks) && item->HasCheckBox()) {
    const MRectT<int> box = GetCheckBoxRect(index);
    if (style) style->PaintControlCheck(*this, drawer, state, box);
    // The content starts beyond the box: with a row left of 0, a gap of 4 and a size of 16, the
    // box covers 4 to 19 and the content begins at 23.
    contentRect.left = box.right + m_CheckBoxGap;
  }
  MContent content = item->GetContent(*this, state);
  PaintItemContent(drawer, content, contentRect, controlState, index);
  drawer.SetControlState(savedState);
}

void MListBox::PaintItemContent(MDrawer& drawer, MContent& content, MRectT<int> rect, MControlState::Set state,
                                int index) {
  (void)index;
  rect.left += 2;
  rect.right -= 2;
  if (rect.IsEmpty()) return;
  const MControlState::Set saved = drawer.GetControlState();
  drawer.SetControlState(state);
  MAlignment::Set alignment = 0x01;  // left, centred vertically
  content.Paint(drawer, rect, &alignment, 255);
  drawer.SetControlState(saved);
}

// ---- Selection and checks ------------------------------------------------------------------

void MListBox::PostSelectionChange() {
  if (m_OnSelectionChange.GetHandlerCount() == 0) return;
  MOnNotifyParams params;
  params.m_Sender = this;
  m_OnSelectionChange.Execute(MEventProcessor::Global, params);
}

void MListBox::SetSelected(const MTypeStorage<int, int>& storage, bool notify) {
  if (!m_Provider) return;
  const int row = storage.Get();
  // A row out of range is ignored, not clamped.
  if (row < 0 || row >= GetCount()) return;
  // The kind of storage decides. One that refers to a number elsewhere replaces m_Selected, so
  // both refer to the same number. An own number marked as changed has its row written through
  // m_Selected, which keeps its present storage. An unmarked own number replaces m_Selected only
  // if that refers elsewhere. When there is nothing to change, each case returns without a redraw
  // or a notification.
  if (!storage.IsOwnNumber()) {
    if (m_Selected.GetPointer() == storage.GetPointer()) return;
    m_Selected = storage;
  } else if (storage.IsChanged()) {
    if (m_Selected.Get() == row) return;
    m_Selected.Set(row);
  } else {
    if (m_Selected.IsOwnNumber()) return;
    m_Selected = MTypeStorage<int, int>(row);
  }
  m_Anchor = m_Selected.Get();
  Invalidate();
  if (notify) PostSelectionChange();
}

void MListBox::SetItemCheck(int index, int value, bool notify) {
  MListBoxItem* item = GetItem(index);
  // An unchanged check neither redraws nor notifies. The comparison is with the masked check bits,
  // so value must lie within kCheckMask.
  if (!item || (item->GetState().GetBits() & MListItemState::kCheckMask) == value) return;
  item->SetCheck(value);
  Invalidate(GetItemRect(index));
  if (notify && m_OnItemCheck.GetHandlerCount() > 0) {
    MOnItemParams<MListBoxItem*> params;
    params.m_Sender = this;
    params.m_Item = item;
    m_OnItemCheck.Execute(MEventProcessor::Global, params);
  }
}

void MListBox::ToggleCheck(int index, bool notify) {
  MListBoxItem* item = GetItem(index);
  if (!item || !item->IsEnabled()) return;
  // Any non-zero check state becomes 0, and 0 becomes 1.
  const int value = (item->GetState().GetBits() & MListItemState::kCheckMask) == 0 ? 1 : 0;
  SetItemCheck(index, value, notify);
}

int MListBox::GetItemByID(const MStringT<60>& text) {
  const int count = GetCount();
  // The first item answers for the whole list whether its items have IDs.
  if (text.IsEmpty() || count == 0 || !m_Provider->GetItem(0)->CanGenerateID()) return -1;
  for (int i = 0; i < count; ++i) {
    const MStringT<60> id = m_Provider->GetItem(i)->GetItemID();
    // The length test rules out a mere beginning: comparing 4 characters alone would let "Rock"
    // match "Rockabilly". Of several equal IDs the first row wins.
    if (id.GetLength() == text.GetLength() && MStringT<60>::CompareStrings(id, 0, text, 0, text.GetLength()) == 0)
      return i;
  }
  return -1;
}

// ---- Input ---------------------------------------------------------------------------------

MVector2DT<int> MListBox::ToClient(const MSystemEventParams& params) const {
  // Subtracts the control's position so that the point can be compared with m_ClientRect and the
  // row rectangles.
  return MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
}

void MListBox::OnItemClick(const MSystemEventParams& params, int index) {
  // A release does nothing here, so a click acts once, at its press.
  if (params.m_Kind == E::kButtonRelease) return;
  MListBoxItem* item = GetItem(index);
  if (!item) return;
  bool handled = false;
  // The item is asked first and the list's own handler only when the item declines. If either
  // takes the click, the selection stays. Key events match no case and go straight on to the
  // selection.
  switch (params.m_Kind) {
    case E::kButtonPress:
      handled = item->ProcessLClick(*this) || ProcessLClick(index);
      break;
    case E::kLeftDoubleClick:
      handled = item->ProcessLDblClick(*this) || ProcessLDblClick(index);
      break;
    case E::kRightButtonDown:
      handled = item->ProcessRClick(*this) || ProcessRClick(index);
      break;
    default:
      break;
  }
  if (handled) {
    Invalidate();
    return;
  }
  MTypeStorage<int, int> row(index);
  SetSelected(row, true);
}

int MListBox::Event(const MSystemEventParams& params) {
  const int count = GetCount();
  if (count == 0 || params.m_Kind > E::kActivation) return MControl::Event(params);
  const MVector2DT<int> point = ToClient(params);
  // Shared by presses, double clicks and, with kSelectOnMove, pointer moves. It reports the event
  // as handled even outside the client area or on no row.
  const auto press = [&]() {
    m_PressedTwice = params.m_Kind == E::kLeftDoubleClick;
    if (!m_ClientRect.Contains(point)) return 1;
    m_Pressed = params.m_Kind != E::kPointerMove;
    const int row = GetItemAtPos(point);
    if (row < 0) return 1;
    MListBoxItem* item = GetItem(row);
    // A press on the check box toggles it without selecting the row. A double click there does not
    // toggle and goes on as a click on the row.
    if ((m_Switches & kItemChecks) && item->HasCheckBox() && params.m_Kind == E::kButtonPress &&
        GetCheckBoxRect(row).Contains(point)) {
      ToggleCheck(row, true);
      return 1;
    }
    if ((m_Options & kSkipDisabled) && !item->IsEnabled()) return 1;
    OnItemClick(params, row);
    return 1;
  };
  switch (params.m_Kind) {
    case E::kButtonPress:
    case E::kLeftDoubleClick:
      return press();
    case E::kRightButtonDown:
    case E::kRightButtonUp: {
      const int row = GetItemAtPos(point);
      if (row >= 0) OnItemClick(params, row);
      return 1;
    }
    case E::kButtonRelease: {
      m_Pressed = m_PressedTwice = false;
      if (!m_ClientRect.Contains(point)) return MControl::Event(params);
      const int row = GetItemAtPos(point);
      if (row >= 0 && row == m_Selected.Get()) OnItemClick(params, row);
      return 1;
    }
    case E::kPointerMove:
      if (m_Options & kSelectOnMove) return press();
      return 1;
    case E::kWheel:
      if (params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) return MControl::Event(params);
      return 1;
    case E::kKeyDown:
    case E::kKeyUp: {
      // Navigation keys act when pressed; their release is reported as handled but moves nothing.
      const bool down = params.m_Kind == E::kKeyDown;
      const int current = m_Selected.Get();
      const int columns = std::max(1, m_ColumnCount);
      int target = -1;
      switch (params.m_KeyCode) {
        case kKeyHome: target = 0; break;
        case kKeyEnd: target = count - 1; break;
        case kKeyPageUp:
        case kKeyPageDown: {
          // A page is the number of whole lines that fit: a height of 105 with rows of 20 gives 5
          // lines, or 15 rows in three columns.
          const int page = m_ItemHeight > 0 ? m_ClientRect.GetHeight() / m_ItemHeight : 1;
          target = current + (params.m_KeyCode == kKeyPageUp ? -1 : 1) * page * columns;
          break;
        }
        case kKeyLeft:
        case kKeyRight:
          // A single column has no use for sideways keys, so the base control gets them.
          if (columns < 2) return MControl::Event(params);
          target = current + (params.m_KeyCode == kKeyLeft ? -1 : 1);
          break;
        case kKeyUp: target = current - columns; break;
        case kKeyDown: target = current + columns; break;
        case kKeyEnter: {
          MListBoxItem* item = GetItem(current);
          // On a row with a check box Enter toggles it; otherwise it runs the double-click
          // handlers. The release is tested by the same conditions, so press and release are both
          // kept here or both passed to the base control.
          const bool check = item && (m_Switches & kItemChecks) && item->HasCheckBox();
          if (down) {
            if (check) ToggleCheck(current, true);
            else if (m_OnDoubleClick.GetHandlerCount() > 0) {
              MOnNotifyParams notice;
              notice.m_Sender = this;
              m_OnDoubleClick.Execute(MEventProcessor::Global, notice);
            }
          }
          if (check || m_OnDoubleClick.GetHandlerCount() > 0) return 1;
          return MControl::Event(params);
        }
        case kKeyDelete:
          if (down) return OnDeleteKey() ? 1 : 0;
          return 1;
        default:
          return MControl::Event(params);
      }
      if (down) {
        // The targets above may lie outside the list: moving up from row 1 in three columns gives
        // -2, which becomes row 0.
        target = ClampRow(target, count);
        // Where disabled rows cannot be current, the move goes on past them, or stays.
        if ((m_Options & kSkipDisabled) && !GetItemState(target).Has(2)) {
          // The search goes on in the direction of the move. If row 4 is the last and disabled,
          // End from row 2 steps from 4 to 5, runs off the list and leaves the selection alone.
          const int step = target < current ? -1 : 1;
          while (target >= 0 && target < count && !GetItemState(target).Has(2)) target += step;
          if (target < 0 || target >= count) return 1;
        }
        OnItemClick(params, target);
      }
      return 1;
    }
    case E::kActivation:
      // A press does not outlive a change of activation.
      m_Pressed = m_PressedTwice = false;
      return MControl::Event(params);
    default:
      return MControl::Event(params);
  }
}

int MListBox::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  if (m_Switches & kItemChecks) {
    // Over no row this is -1, for which GetItem returns null, and the base control chooses the
    // cursor.
    const int row = GetItemAtPos(position);
    MListBoxItem* item = GetItem(row);
    if (item && item->HasCheckBox() && GetCheckBoxRect(row).Contains(position))
      return item->IsEnabled() ? MStdCursor::Link : MStdCursor::No;
  }
  return MControl::GetCursor(position, cursor);
}
