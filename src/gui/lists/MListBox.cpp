/*
 * Draws, scrolls and operates a list whose rows come from a provider and are laid out line by line
 * in one or more equally wide columns. Actualise derives the shared geometry (row height, column
 * count and width, scroll range) from the provider and the client area; GetItemRect and
 * GetItemAtPos, and through them painting and the mouse, work from those stored values, so it has
 * to run after the rows or the size change. Event turns mouse and key input into a row and hands
 * it to OnItemClick, which applies the selection rules. The current row (m_Selected) is one index,
 * while with multiple selection the items themselves carry the selected flags. Selection changes
 * are announced through queued events.
 */
#include "gui/lists/MListBox.h"

#include <algorithm>
#include <climits>

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MHelpLines.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MRenderer.h"
#include "gui/core/MStdCursor.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MScrollBar.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;

using namespace MKeyCodes;

// The attribute's value when item has it (kept in the item's one-entry cache), else null.
MVariant* Find(MXmlItem& item, const char* name) {
  // The pointer leads into that cache, so the value has to be read before the next lookup on the
  // same item.
  return item.HasAttribute(MStringAndHashT<24>{MStringT<60>(name)}) ? &item.GetAttribute() : nullptr;
}

// With a count of 0 the result is 0, which is no valid row, so callers rule out an empty list
// first.
int ClampRow(int row, int count) { return std::max(0, std::min(row, count - 1)); }

MListItemState::Set WithBits(MListItemState::Set state, int bits) {
  return MListItemState::FromBits(state.GetBits() | bits);
}

// The gap a computed column keeps beside its widest row, in pixels.
constexpr int kComputedColumnGap = 20;

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>{MStringT<60>(name)}; }

}  // namespace

// ---- MListBoxBase --------------------------------------------------------------------------

MListBoxBase::MListBoxBase(MControl* parent, const MStringT<60>& id) : MControl(parent, id) {
  // The range 0 to 100 with a page of 10 only stands until Actualise sets the real one in pixels.
  m_VScrollBar = new MScrollBar(*this, MStringT<60>("VScrollBar"), MOrientation::Vertical, 0, 100, 0, 10);
  auto* layout = new MLayoutRight(*this);
  layout->Add(*m_VScrollBar);
}

// The copy needs a scroll bar of its own, built from the source bar's range, position, page,
// enabled state and visibility. The measured row height is copied as well, so the copy can place
// rows before its first Actualise.
MListBoxBase::MListBoxBase(const MListBoxBase& other)
    : MControl(other),
      m_ItemHeight(other.m_ItemHeight),
      m_Switches(other.m_Switches),
      m_CheckBoxSize(other.m_CheckBoxSize),
      m_CheckBoxGap(other.m_CheckBoxGap),
      m_MinVisibleRows(other.m_MinVisibleRows),
      m_FixedItemHeight(other.m_FixedItemHeight) {
  const MScrollBar& source = *other.m_VScrollBar;
  m_VScrollBar = new MScrollBar(*this, source.GetID(), MOrientation::Vertical, source.GetMinimum(),
                                source.GetMaximum(), source.GetPosition(), source.GetPage());
  m_VScrollBar->SetEnabled(source.CanScroll());
  m_VScrollBar->SetVisible(source.HasControlFlag(MControlFlag::kVisible));
  // The copied layout that lists the source's bar would outlive it when the source goes
  // first; the copy's own bar takes its place in the same position of the layout order.
  int slot = -1;
  // Layouts are matched by position: the index of the source layout that holds the source's bar is
  // also the index of its copy in this control.
  for (int i = 0; i < other.m_Layouts.GetCount() && slot < 0; ++i) {
    const MLayout& layout = *other.m_Layouts[i];
    for (int c = 0; c < layout.GetControlCount(); ++c)
      if (layout.GetControl(c) == other.m_VScrollBar) slot = i;
  }
  auto* own = new MLayoutRight(*this);
  own->Add(*m_VScrollBar);
  // The new layout sits at the end of m_Layouts. If slot names an earlier entry, that entry is
  // replaced: with three copied layouts and slot 1, own is at index 3, is taken out there, entry 1
  // is deleted and own goes in at 1. Without a match own stays last.
  if (slot >= 0 && slot < m_Layouts.GetCount() - 1) {
    // Taking the last entry out first keeps slot valid. The layout object has to survive this
    // step, because it is inserted again below.
    m_Layouts.Delete(m_Layouts.GetCount() - 1, 1);
    m_Layouts.Delete(slot);
    m_Layouts.Insert(slot, own);
  }
}

int MListBoxBase::GetScrollPosition() const { return m_VScrollBar->GetPosition(); }

void MListBoxBase::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  // Both names set the same switch, and with both present "checkboxes" wins because it is read
  // last. Only the lowest bit of the value counts, so 2 reads as off.
  for (const char* name : {"itemchecks", "checkboxes"})
    if (MVariant* value = Find(item, name))
      m_Switches = static_cast<uint8_t>((m_Switches & ~kItemChecks) | (value->GetInt8() & 1));
  // A value below 1 selects the other way of finding the row height: ActualiseItemHeight then
  // measures the items and takes the tallest.
  if (MVariant* value = Find(item, "itemheight")) m_FixedItemHeight = value->GetInt32();
  if (MVariant* value = Find(item, "minvisiblerows")) m_MinVisibleRows = value->GetInt32();
}

// ---- MListBox ------------------------------------------------------------------------------

MListBox::MListBox(MControl* parent, const MStringT<60>& id) : MListBoxBase(parent, id) {
  m_ControlType = MControlType::Control;
  m_VScrollBar->m_OnChange.Add(this, &MListBox::OnScrollBarMove);
}

// The copy uses the same provider without owning it: with kOwnsProvider cleared, the two
// destructors cannot both delete it. The provider therefore has to outlive the copy.
MListBox::MListBox(const MListBox& other)
    : MListBoxBase(other),
      m_Provider(other.m_Provider),
      m_Selected(other.m_Selected),
      m_Anchor(other.m_Anchor),
      m_Pressed(other.m_Pressed),
      m_PressedTwice(other.m_PressedTwice),
      m_MoveOrigin(other.m_MoveOrigin),
      m_MoveTarget(other.m_MoveTarget),
      m_PendingVisibleRow(other.m_PendingVisibleRow),
      m_Options(static_cast<uint16_t>(other.m_Options & ~kOwnsProvider)),
      m_DragFormat(other.m_DragFormat),
      m_ColumnCount(other.m_ColumnCount),
      m_ColumnWidth(other.m_ColumnWidth) {
  // The handler is registered anew because the copy has a different bar from the source's.
  m_VScrollBar->m_OnChange.Add(this, &MListBox::OnScrollBarMove);
}

// Row rectangles are computed from the bar's position whenever they are needed, so a repaint is
// all that scrolling takes.
void MListBox::OnScrollBarMove(MOnNotifyParams&) { Invalidate(); }

MListBox::~MListBox() {
  if (m_Options & kOwnsProvider) delete m_Provider;
  m_Provider = nullptr;
}

// Replaces the provider, deleting the old one if the list owns it. The ownership flag stays as it
// is and so applies to the new provider too. Geometry and current row still belong to the old rows
// until Actualise runs.
void MListBox::SetProvider(MListBoxItemProvider* provider) {
  // Without this test an owned provider set a second time would be deleted and then kept in use.
  if (provider == m_Provider) return;
  if (m_Options & kOwnsProvider) delete m_Provider;
  m_Provider = provider;
}

int MListBox::GetCount() { return m_Provider ? m_Provider->GetCount() : 0; }

// Accepts any index, including the -1 of a list without a current row, so callers test the result
// instead of the index.
MListBoxItem* MListBox::GetItem(int index) {
  if (!m_Provider || index < 0 || index >= m_Provider->GetCount()) return nullptr;
  return m_Provider->GetItem(index);
}

// A row without an item counts as enabled, which keeps the loops that skip disabled rows from
// running on over it.
MListItemState::Set MListBox::GetItemState(int index) {
  MListBoxItem* item = GetItem(index);
  return item ? item->GetState() : MListItemState::FromBits(MListItemState::kEnabled);
}

void MListBox::LoadDefinition(MXmlItem& item) {
  MListBoxBase::LoadDefinition(item);
  // An absent attribute leaves the option alone, so what a derived constructor has set remains in
  // force; MFileListBox relies on this for kComputeColumnCount.
  const auto option = [&](const char* name, uint16_t bit) {
    if (MVariant* value = Find(item, name))
      m_Options = static_cast<uint16_t>((value->GetInt8() & 1) ? (m_Options | bit) : (m_Options & ~bit));
  };
  option("multiselect", kMultiSelect);
  option("selectonmove", kSelectOnMove);
  option("itemmovable", kItemMovable);
  // The client width is divided by the column count: fewer than one column would divide by 0.
  if (MVariant* value = Find(item, "columncount")) m_ColumnCount = std::max(1, static_cast<int>(value->GetInt32()));
  if (MVariant* value = Find(item, "columnwidth")) m_ColumnWidth = value->GetInt32();
  option("computecolumncount", kComputeColumnCount);
  // The row is taken only if the provider already has it; a number out of range is ignored. Before
  // the row height is known, EnsureVisible stores the row and Actualise scrolls to it later.
  if (MVariant* value = Find(item, "selected")) {
    const int row = value->GetInt32();
    if (m_Provider && row >= 0 && row < GetCount() && row != m_Selected.Get()) {
      m_Selected.Set(row);
      m_Anchor = row;
      Invalidate();
      EnsureVisible(row);
    }
  }
}

// Finds the one height that all rows share: the fixed height if one is set, else that of the
// tallest item. A single height lets the other methods get from a pixel to a row by plain
// division.
void MListBox::ActualiseItemHeight() {
  MStyle* style = GetStyleForWindow();
  int height = 0;
  if (m_FixedItemHeight >= 1) {
    MFont* font = style ? style->GetFont(m_ControlFont, this, GetControlState()) : nullptr;
    const int fontHeight = font ? font->GetLineHeight() : 0;
    // The fixed height is in pixels or in the style's standard units, depending on the switch. The
    // font's line height is the lower limit, so a small fixed height does not cut the text.
    const int fixed =
        (m_Switches & kItemHeightInPixels) || !style ? m_FixedItemHeight : style->ConvertStandardY(m_FixedItemHeight);
    height = std::max(fontHeight, fixed);
  } else if (m_Provider) {
    m_Provider->UpdateProvider();
    const int clientWidth = m_ClientRect.GetWidth();
    // A client area this narrow has not been laid out yet. INT_MAX then stands for unlimited
    // width, since wrapping to 1 pixel would give absurdly tall rows.
    const int available = clientWidth <= 1 ? INT_MAX : clientWidth;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
      MListBoxItem* item = m_Provider->GetItem(i);
      if (!item) continue;
      const bool withCheck = (m_Switches & kItemChecks) && item->HasCheckBox();
      // The check box takes its size and a gap on both sides from the text: with a width of 200, a
      // gap of 3 and a box of 13 the item is measured at 181. The unlimited width is passed on
      // unreduced.
      const int width = withCheck && available != INT_MAX ? available - (2 * m_CheckBoxGap + m_CheckBoxSize) : available;
      const MListItemState::Set state = MListItemState::FromBits(i == m_Selected.Get() ? 1 : 0);
      height = std::max(height, item->GetItemHeight(*this, width, state));
    }
  }
  if (style) {
    // The style's default height is a lower limit for fixed and measured rows alike, and gives an
    // empty list a usable height.
    height = std::max(height, style->ConvertStandardY(style->GetMetrics(MStyleMetrics::DefaultListBoxItemHeight)));
    m_CheckBoxSize = style->ConvertStandardX(style->GetMetrics(MStyleMetrics::ListBoxItemCheckBoxSize));
  }
  m_ItemHeight = height;
}

// The width covers only the check box area of each column, not the texts, so long names do not
// force a wide control. The height is the minimum number of visible rows times the row height,
// which is brought up to date first; 5 rows of 18 pixels need 90.
void MListBox::GetMinimalClientAreaSize(int& width, int& height) {
  ActualiseItemHeight();
  width = (2 * m_CheckBoxGap + m_CheckBoxSize) * std::max(1, m_ColumnCount);
  height = m_MinVisibleRows * m_ItemHeight;
}

void MListBox::InitializeControl() {
  MControl::InitializeControl();
  // -1 in both fields means that no row is being moved.
  m_MoveOrigin = m_MoveTarget = -1;
  Actualise();
}

// Brings the geometry in line with the provider and the client area. The steps build on each
// other: the current row is settled before the heights are measured, since an item may measure
// differently when current; the column count gives the number of lines, and that the scroll range.
// A stored scroll request comes last, when the bar is valid.
void MListBox::Actualise() {
  if (!m_Provider) {
    m_VScrollBar->SetAll(1, 1, 0, 1, 0);
    m_VScrollBar->SetEnabled(0);
  } else {
    m_Provider->UpdateProvider();
    const int count = GetCount();
    // A current row of -1 becomes 0 here. MFileListBox::Actualise notes beforehand that there was
    // none and restores it afterwards.
    int current = std::max(0, m_Selected.Get());
    // Has(2) tests the enabled bit. The search runs forwards only and stops at the last row even
    // if that is disabled: of 4 rows with 1 and 2 disabled, a current row of 1 moves to 3.
    if (m_Options & kSkipDisabled)
      while (current < count - 1 && !GetItemState(current).Has(2)) ++current;
    if (current >= count) current = std::max(0, count - 1);
    if (current != m_Selected.Get()) m_Selected.SetQuietly(current);
    ActualiseItemHeight();
    const int clientWidth = m_ClientRect.GetWidth();
    if (m_Options & kComputeColumnCount) {
      int columns = 1;
      if (count >= 2) {
        MControlMeasuringDrawer measuring(*this);
        int widest = 0;
        for (int i = 0; i < count; ++i) {
          MListBoxItem* item = m_Provider->GetItem(i);
          if (!item) continue;
          MContent content = item->GetContent(*this, item->GetState());
          int width = 0, height = 0;
          content.GetSize(measuring.Get(), width, height);
          widest = std::max(widest, width);
        }
        // As many columns as fit when each is as wide as the widest content plus the gap, but no
        // more than there are rows. A client width of 500 and a widest row of 130 give 500 / 150 =
        // 3 columns, or 2 for a list of two rows. A row wider than the client area gives 0, raised
        // to 1.
        columns = std::max(1, std::min(clientWidth / (widest + kComputedColumnGap), count));
      }
      m_ColumnCount = columns;
    }
    if (m_ColumnCount < 1) m_ColumnCount = 1;
    // The division drops the remainder: 500 pixels in 3 columns make 166 each, and the 2 pixels
    // left at the right belong to no column. This also replaces a width read from the definition.
    m_ColumnWidth = clientWidth / m_ColumnCount;
    // Rounds up so that a partly filled last line counts: 7 rows in 3 columns need (7 + 2) / 3 = 3
    // lines.
    const int lines = (count + m_ColumnCount - 1) / m_ColumnCount;
    // The product is formed in 64 bits, as many tall rows could exceed an int, and then capped for
    // the bar.
    const long long total = static_cast<long long>(m_ItemHeight) * lines;
    const int totalPixels = static_cast<int>(std::min<long long>(total, INT_MAX));
    const int page = std::max(1, std::min(totalPixels, m_ClientRect.GetHeight()));
    // Keeps the old position where possible but ends the last page at the last line. With 180
    // pixels of rows and a page of 100 the highest position is 80; a list that fits whole, or is
    // empty, goes back to 0.
    const int position = std::max(0, std::min(m_VScrollBar->GetPosition(), totalPixels - page));
    m_VScrollBar->SetAll(0, totalPixels - 1, position, page, 0);
    m_VScrollBar->Invalidate();
    // Has(3) tests an item's selected flag. If no row carries it, the current row is marked
    // without a notice, because nobody has selected anything.
    if ((m_Options & kMultiSelect) && (m_Options & kSelectWhenNone) && count > 0) {
      bool any = false;
      for (int i = 0; i < count && !any; ++i) any = GetItemState(i).Has(3);
      if (!any) SetSelected(m_Selected.Get(), true, false);
    }
  }
  if (m_PendingVisibleRow >= 0) {
    const int row = m_PendingVisibleRow;
    // Cleared before the call, because EnsureVisible stores the row again if the height is still
    // 0.
    m_PendingVisibleRow = -1;
    EnsureVisible(row);
  }
  Invalidate();
}

// Scrolls just far enough to show the row. An index out of range is moved to the nearest row, and
// an empty list does nothing.
void MListBox::EnsureVisible(int index) {
  const int count = GetCount();
  if (count == 0) return;
  index = ClampRow(index, count);
  // Without a row height there is no position to scroll to, so the row is kept for the next
  // Actualise.
  if (m_ItemHeight <= 0) {
    m_PendingVisibleRow = index;
    return;
  }
  const int line = m_ColumnCount >= 2 ? index / m_ColumnCount : index;
  const long long top = static_cast<long long>(line) * m_ItemHeight;
  const long long bottom = top + m_ItemHeight - 1;
  const long long position = m_VScrollBar->GetPosition();
  const long long page = m_VScrollBar->GetPage();
  // This test agrees with the target chosen below, so a second call leaves the bar alone. Row 10
  // at a height of 18 has top 180 and bottom 197; a page of 100 scrolls to 97, and 97 + 100
  // reaches 197.
  if (top >= position && position + page >= bottom) {
    Invalidate();
    return;
  }
  // A row above the view, or one taller than the page, is aligned by its top; a row below the view
  // is brought in at the lower edge.
  long long target = top < position || page < m_ItemHeight ? top : bottom - page;
  if (target < m_VScrollBar->GetMinimum())
    target = m_VScrollBar->GetMinimum();
  else if (target + page - 1 > m_VScrollBar->GetMaximum())
    target = m_VScrollBar->GetMaximum() - page + 1;
  if (target != position) m_VScrollBar->SetPosition(static_cast<int>(target), 1);
  Invalidate();
}

void MListBox::InvalidateItem(int index) {
  if (m_Provider) Invalidate(GetItemRect(index));
}

MRectT<int> MListBox::GetItemRect(int index) {
  if (!m_Provider || index < 0 || index >= GetCount()) return MRectT<int>(0, 0, -1, -1);
  const int columns = std::max(1, m_ColumnCount);
  const int column = columns >= 2 ? index % columns : 0;
  const int line = columns >= 2 ? index / columns : index;
  MRectT<int> rect;
  rect.left = m_ClientRect.left + column * m_ColumnWidth;
  rect.top = m_ClientRect.top + line * m_ItemHeight - GetScrollPosition();
  rect.right = rect.left + m_ColumnWidth - 1;
  rect.bottom = rect.top + m_ItemHeight - 1;
  return rect;
}

int MListBox::GetItemAtPos(MVector2DT<int> point) {
  const int count = GetCount();
  if (count == 0 || m_ColumnWidth <= 0 || m_ItemHeight <= 0) return -1;
  const int columns = std::max(1, m_ColumnCount);
  // A point beside the columns counts for the nearest one, so the remainder at the right edge
  // still hits the last column.
  const int column = std::max(0, std::min((point.x - m_ClientRect.left) / m_ColumnWidth, columns - 1));
  const int y = point.y - m_ClientRect.top + GetScrollPosition();
  // Needed before the division, which rounds towards zero: -5 / 18 would be 0 and hit the first
  // line.
  if (y < 0) return -1;
  const int row = (y / m_ItemHeight) * columns + column;
  return row >= 0 && row < count ? row : -1;
}

MRectT<int> MListBox::GetCheckBoxRect(int index) {
  const MRectT<int> r = GetItemRect(index);
  if (r.IsEmpty()) return r;
  MRectT<int> box;
  box.left = r.left + m_CheckBoxGap;
  box.right = box.left + m_CheckBoxSize - 1;
  // Centres the box in the row: a box of 13 in a row of 18 starts 9 - 6 = 3 pixels below the row's
  // top.
  box.top = r.top - m_CheckBoxSize / 2 + m_ItemHeight / 2;
  box.bottom = box.top + m_CheckBoxSize - 1;
  return box;
}

// ---- Painting ------------------------------------------------------------------------------

void MListBox::Paint(MDrawer& drawer) {
  // Before the first Actualise the row height is 0 and there is nothing to lay rows out by.
  if (!m_Provider || m_ItemHeight < 1) return;
  // The provider is updated before the rows are counted, but row height and scroll range stay as
  // the last Actualise left them.
  m_Provider->UpdateProvider();
  MClipRect clip(drawer, m_ClientRect, true);
  if (clip.IsEmpty()) return;
  const MRectT<int> entry = drawer.GetClipRect();
  const int columns = std::max(1, m_ColumnCount);
  const int count = GetCount();
  // Starts with the first row of the topmost visible line: scrolled by 20 with rows of 18 and 3
  // columns, that is row 3. Rows above it are not visited.
  for (int row = (GetScrollPosition() / m_ItemHeight) * columns; row < count; ++row) {
    const MRectT<int> rect = GetItemRect(row);
    // Rows are laid out line by line, so once one starts below the client area the rest do too.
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
  // With single selection the list does not set the items' selected flags, so the current row gets
  // the flag here for display only. With multiple selection the item's own flag decides.
  if (current && !(m_Options & kMultiSelect)) state = WithBits(state, MListItemState::kSelected);
  MControlState::Set controlState = GetControlState();
  MContent content = item->GetContent(*this, state);
  // A disabled row, and a row whose content shows a switched-off object (a bypassed
  // plug-in), paint as a disabled control (bit 0 of the control state: enabled).
  const MContentData* data = content.GetData();
  if (!state.Has(2) || (data && data->m_State == MContentData::kStateSwitchedOff))
    controlState = MListItemState::FromBits(controlState.GetBits() & ~1);
  // An item that paints itself completely returns true. The drawer has not been changed up to
  // here, so there is nothing to restore.
  if (item->Paint(*this, drawer, rect, controlState, index)) return;
  const MControlState::Set savedState = drawer.GetControlState();
  drawer.SetControlState(controlState);
  MColor fill(0, 0, 0, 0), frame(0, 0, 0, 0);
  MRectT<int> area = rect;
  const bool ownColors = item->GetColors(*this, state, area, fill, frame);
  if (fill.a != 0) drawer.FillRectangle(area, fill, MColorOp::AlphaBlend);
  if (frame.a != 0) drawer.Rectangle(area, frame, MColorOp::AlphaBlend);
  MStyle* style = GetStyleForWindow();
  // Colours supplied by the item replace the style's background. The current row is passed
  // separately from the state, as with multiple selection it need not be a selected one.
  if (!ownColors && style) style->PaintControlItem(*this, drawer, rect, state, current ? 1 : 0);
  MRectT<int> contentRect = rect;
  if ((m_Switches & kItemChecks) && item->HasCheckBox()) {
    const MRectT<int> box = GetCheckBoxRect(index);
    if (style) style->PaintControlCheck(*this, drawer, state, box);
    contentRect.left = box.right + m_CheckBoxGap;
  }
  PaintItemContent(drawer, content, contentRect, controlState, index);
  drawer.SetControlState(savedState);
}

void MListBox::PaintItemContent(MDrawer& drawer, MContent& content, MRectT<int> rect, MControlState::Set state,
                                int index) {
  (void)index;
  // Keeps 2 pixels free on both sides; a rectangle with nothing left after that is not painted.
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
  // Without handlers no event is queued. Otherwise the handlers run later from the event queue,
  // when the list may have changed again, so they should ask for the selection instead of assuming
  // it.
  if (m_OnSelectionChange.GetHandlerCount() == 0) return;
  MOnNotifyParams params;
  params.m_Sender = this;
  m_OnSelectionChange.Execute(MEventProcessor::Global, params);
}

// Makes a row the current one. The storage holds either a number of its own or a binding to a
// variable, and each case has its own test for nothing having changed. A row out of range is
// refused, so this method cannot clear the current row.
void MListBox::SetSelected(const MTypeStorage<int, int>& storage, bool notify) {
  if (!m_Provider) return;
  const int row = storage.Get();
  if (row < 0 || row >= GetCount()) return;
  // A bound storage replaces m_Selected as a whole; binding the same variable again does nothing.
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
  // The next Shift selection starts from this row.
  m_Anchor = m_Selected.Get();
  Invalidate();
  EnsureVisible(m_Selected.Get());
  if (notify) PostSelectionChange();
}

// Changes one item's selected flag in a list with multiple selection and leaves the current row as
// it is. A flag that already has the wanted value ends the call, so no notice goes out without a
// change.
void MListBox::SetSelected(int index, bool select, bool notify) {
  if (!(m_Options & kMultiSelect)) return;
  MListBoxItem* item = GetItem(index);
  if (!item || item->GetState().Has(3) == select) return;
  item->SetSelected(select);
  InvalidateItem(index);
  if (notify) PostSelectionChange();
}

void MListBox::SetSelectedOnly(int index, bool notify) {
  if (!(m_Options & kMultiSelect)) {
    SetSelected(MTypeStorage<int, int>(index), notify);
    return;
  }
  // Checked before the flags are cleared: an invalid index leaves the whole selection untouched.
  if (!GetItem(index)) return;
  if (m_Selected.Get() != index) {
    m_Selected.Set(index);
    m_Anchor = index;
    Invalidate();
    EnsureVisible(index);
  }
  const int count = GetCount();
  for (int i = 0; i < count; ++i) m_Provider->GetItem(i)->SetSelected(false);
  Invalidate();
  // Marked quietly, so that the caller's notice below goes out once for the whole change.
  SetSelected(index, true, false);
  if (notify) PostSelectionChange();
}

void MListBox::SelectAll(bool select, bool notify) {
  if (!(m_Options & kMultiSelect)) return;
  const int count = GetCount();
  for (int i = 0; i < count; ++i) m_Provider->GetItem(i)->SetSelected(select);
  if (notify) PostSelectionChange();
  Invalidate();
}

bool MListBox::IsSelectedAll() {
  // The loop has nothing to refute for an empty list, so that counts as fully selected.
  const int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (!m_Provider->GetItem(i)->GetState().Has(3)) return false;
  return true;
}

void MListBox::SetSelectionCheck(int value, bool notify) {
  if (!(m_Options & kMultiSelect)) return;
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    const MListItemState::Set state = GetItemState(i);
    // Disabled rows keep their check even when selected. Each changed row sends its own check
    // notice.
    if (state.Has(3) && state.Has(2)) SetItemCheck(i, value, notify);
  }
  Invalidate();
}

void MListBox::SetItemCheck(int index, int value, bool notify) {
  MListBoxItem* item = GetItem(index);
  // Setting the check a row already has changes nothing and sends nothing.
  if (!item || (item->GetState().GetBits() & MListItemState::kCheckMask) == value) return;
  item->SetCheck(value);
  Invalidate(GetItemRect(index));
  if (notify && m_OnItemCheck.GetHandlerCount() > 0) {
    MOnItemParams<MListBoxItem*> params;
    params.m_Sender = this;
    // The event is queued with a plain pointer, so the item has to exist until the handlers have
    // run.
    params.m_Item = item;
    m_OnItemCheck.Execute(MEventProcessor::Global, params);
  }
}

void MListBox::ToggleCheck(int index, bool notify) {
  MListBoxItem* item = GetItem(index);
  if (!item) return;
  const MListItemState::Set state = item->GetState();
  // An unchecked row becomes checked; both other states, 1 and 2, become 0.
  const int value = (state.GetBits() & MListItemState::kCheckMask) == 0 ? 1 : 0;
  // If the row is part of a multiple selection, the whole selection takes this one value instead
  // of each row toggling, so mixed checks become equal.
  if ((m_Options & kMultiSelect) && state.Has(3)) {
    SetSelectionCheck(value, notify);
    return;
  }
  if (state.Has(2)) SetItemCheck(index, value, notify);
}

int MListBox::GetItemByID(const MStringT<60>& text) {
  const int count = GetCount();
  // Only the first item is asked whether it has an ID; its answer stands for the whole list. An
  // empty text finds nothing, even if some item has an empty ID.
  if (text.IsEmpty() || count == 0 || !m_Provider->GetItem(0)->CanGenerateID()) return -1;
  for (int i = 0; i < count; ++i) {
    const MStringT<60> id = m_Provider->GetItem(i)->GetItemID();
    // The comparison covers only the length of text, so without the length test "Take 1" would
    // also match "Take 10". Of several equal IDs the first row wins.
    if (id.GetLength() == text.GetLength() && MStringT<60>::CompareStrings(id, 0, text, 0, text.GetLength()) == 0)
      return i;
  }
  return -1;
}

// ---- Input ---------------------------------------------------------------------------------

MVector2DT<int> MListBox::ToClient(const MSystemEventParams& params) const {
  return MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
}

// Applies a click or a key move to a row. Item and list may take a click over first, which
// suppresses the selection below. Key events match none of the cases, so they go straight to the
// selection rules and obey Shift and the command key as clicks do.
void MListBox::OnItemClick(const MSystemEventParams& params, int index) {
  if (params.m_Kind == E::kButtonRelease) return;
  MListBoxItem* item = GetItem(index);
  if (!item) return;
  bool handled = false;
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
  if (!(m_Options & kMultiSelect)) {
    SetSelected(MTypeStorage<int, int>(index), true);
    return;
  }
  const int count = GetCount();
  const int row = std::min(index, count - 1);
  const int current = m_Selected.Get();
  const auto deselectAll = [&]() {
    for (int i = 0; i < count; ++i) m_Provider->GetItem(i)->SetSelected(false);
    Invalidate();
  };
  const bool selected = GetItemState(row).Has(3);
  // Selects exactly the range between anchor and row: anchor 2 and row 5 give 2 to 5, and a
  // following Shift click on row 0 gives 0 to 2.
  if (params.m_KeyState & E::kShiftKey) {
    deselectAll();
    for (int i = std::min(m_Anchor, row); i <= std::max(m_Anchor, row); ++i) SetSelected(i, true, false);
    InvalidateItem(row);
    InvalidateItem(current);
    // The anchor stays where the range started.
    m_Selected.Set(row);
    EnsureVisible(row);
  } else if (params.m_KeyState & E::kCommandKey) {
    // Flips this row alone, keeps the others, and makes it the current row and the new anchor.
    SetSelected(row, !selected, false);
    InvalidateItem(row);
    SetSelected(MTypeStorage<int, int>(row), false);
  } else {
    // A plain click on another row selects that one alone. On the current, selected row it keeps a
    // partial selection, so several rows can be dragged together, but clears the selection if it
    // covers the whole list.
    if (row != current) {
      // A list in a window of its own (a pop-up) keeps the others when the row was selected.
      if (!(IsOwnWindow() && selected)) deselectAll();
      SetSelected(row, true, false);
    } else if (!selected) {
      deselectAll();
      SetSelected(row, true, false);
    } else if (IsSelectedAll()) {
      deselectAll();
    }
    InvalidateItem(row);
    SetSelected(MTypeStorage<int, int>(row), false);
  }
  PostSelectionChange();
}

bool MListBox::IsOwnWindow() const {
  return IsTopLevel() && HasControlFlag(MControlFlag::kSystemWindowCreated) &&
         !HasControlFlag(MControlFlag::kEmbedded);
}

// Moves the current row, or with multiple selection the selected rows, by the distance from the
// current row to target. A drag calls this for each new row it reaches, so target becomes the
// current row and the next step counts from there. The list must not be empty.
void MListBox::MoveItemsTo(int target) {
  const int count = GetCount();
  const int current = m_Selected.Get();
  // Set by the first step only, so that FinishMouseMove can report the whole way from start to
  // end.
  if (m_MoveOrigin < 0) m_MoveOrigin = current;
  if (!(m_Options & kMultiSelect)) {
    m_Provider->Move(current, target);
  } else if (target >= current) {
    // From the last row up, so that a moved row never passes one still to move; each row
    // closes up behind the one moved before it.
    const int distance = target - current;
    // The limit keeps rows from landing on each other at the end. Of 6 rows with 3 and 4 selected
    // and a distance of 2, row 4 goes to 5 instead of 6, the limit drops to 4, and row 3 goes to
    // 4.
    int limit = count - 1;
    for (int i = count - 1; i >= 0; --i) {
      if (!GetItemState(i).Has(3)) continue;
      const int destination = ClampRow(std::min(i + distance, limit), count);
      m_Provider->Move(i, destination);
      limit = destination - 1;
    }
  } else {
    const int distance = target - current;
    // The mirror image, from the first row down: rows 1 and 2 with a distance of -2 go to 0 and 1,
    // as the floor rises to 1 after the first move.
    int floor = 0;
    for (int i = 0; i < count; ++i) {
      if (!GetItemState(i).Has(3)) continue;
      const int destination = ClampRow(std::max(i + distance, floor), count);
      m_Provider->Move(i, destination);
      floor = destination + 1;
    }
  }
  m_Selected.Set(target);
  m_Anchor = target;
  m_MoveTarget = target;
  EnsureVisible(target);
  Invalidate();
  MOnItemParams<MVector2DT<int>> params;
  params.m_Sender = this;
  params.m_Item = MVector2DT<int>(m_MoveOrigin, m_MoveTarget);
  // Runs the handlers at once for every step; the notice for the finished move is queued instead.
  m_OnItemMove.ExecuteImmediately(params);
}

void MListBox::FinishMouseMove() {
  m_Pressed = false;
  // No origin means that no row was moved, so releasing the button after a plain click sends no
  // further notice.
  if (m_MoveOrigin < 0) return;
  if (m_OnItemMoveFinished.GetHandlerCount() > 0) {
    MOnItemParams<MVector2DT<int>> params;
    params.m_Sender = this;
    params.m_Item = MVector2DT<int>(m_MoveOrigin, m_MoveTarget);
    m_OnItemMoveFinished.Execute(MEventProcessor::Global, params);
  }
  m_MoveOrigin = -1;
  PostSelectionChange();
}

void MListBox::AfterDragDrop(MControl& target, const MStringT<60>& text, MVector2DT<int> position, char accepted) {
  (void)target, (void)text, (void)position;
  // After an accepted drop the origin is cleared first, so the call below only ends the press and
  // reports no move within the list.
  if (accepted) m_MoveOrigin = -1;
  FinishMouseMove();
}

int MListBox::Event(const MSystemEventParams& params) {
  const int count = GetCount();
  // An empty list leaves its input to the base class. The code below and the methods it calls may
  // therefore count on a provider with at least one row.
  if (count == 0 || params.m_Kind > E::kActivation) return MControl::Event(params);
  const MVector2DT<int> point = ToClient(params);
  const auto press = [&]() {
    m_PressedTwice = params.m_Kind == E::kLeftDoubleClick;
    m_MoveOrigin = m_MoveTarget = -1;
    if (!m_ClientRect.Contains(point)) return 1;
    // Selecting by mere pointer movement does not count as a press, so it cannot start a row move.
    m_Pressed = params.m_Kind != E::kPointerMove;
    const int row = GetItemAtPos(point);
    if (row < 0) return 1;
    MListBoxItem* item = GetItem(row);
    // A press on the check box toggles it and leaves the current row alone. The second press of a
    // double click does not toggle; it goes on to OnItemClick.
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
      m_PressedTwice = false;
      // Comes before the position test, so a move also ends when the button is released outside
      // the list.
      FinishMouseMove();
      if (!m_ClientRect.Contains(point)) return MControl::Event(params);
      const int row = GetItemAtPos(point);
      if (row >= 0 && row == m_Selected.Get()) OnItemClick(params, row);
      return 1;
    }
    case E::kPointerMove: {
      // Lists that select on movement treat each pointer move as a press on the row below it.
      if (m_Options & kSelectOnMove) return press();
      if (!m_Pressed) return 1;
      const int row = GetItemAtPos(point);
      if ((m_Options & kDragRows) && row >= 0) StartDragDrop(m_DragFormat);
      // A move step happens only when the pointer reaches a row other than the current one. A drag
      // that began with a double click moves nothing.
      if (!m_PressedTwice && (m_Options & kItemMovable) && row >= 0 && row != m_Selected.Get()) MoveItemsTo(row);
      return 1;
    }
    case E::kWheel:
      // The wheel with a modifier key is left to the base class.
      if (params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) return MControl::Event(params);
      if (m_Options & kSelectOnMove) return 1;
      return m_VScrollBar->Event(params);
    case E::kKeyDown:
    case E::kKeyUp:
      return KeyEvent(params, count);
    case E::kActivation:
      m_PressedTwice = false;
      // A change of activation ends the press as a release would, so that later pointer moves do
      // not go on moving rows.
      FinishMouseMove();
      return MControl::Event(params);
    default:
      return MControl::Event(params);
  }
}

// Turns a key into a target row or an action. Releases of handled keys are consumed too but change
// nothing. The targets may lie outside the list at first; they are clamped after the switch.
int MListBox::KeyEvent(const MSystemEventParams& params, int count) {
  const bool down = params.m_Kind == E::kKeyDown;
  const bool multi = (m_Options & kMultiSelect) != 0;
  const int current = m_Selected.Get();
  const int columns = std::max(1, m_ColumnCount);
  int target = -1;
  switch (params.m_KeyCode) {
    case kKeyHome: target = 0; break;
    case kKeyEnd: target = count - 1; break;
    case kKeyPageUp:
    case kKeyPageDown:
      // Nothing to page by before the row height is known.
      if (m_ItemHeight < 1) return 1;
      // Moves by whole lines: a page of 100 with rows of 18 is 5 lines, which in 3 columns is 15
      // rows. From row 20, Page Up goes to row 5.
      target = current + (params.m_KeyCode == kKeyPageUp ? -1 : 1) * (m_VScrollBar->GetPage() / m_ItemHeight) * columns;
      break;
    case kKeyLeft:
    case kKeyRight:
      if (columns < 2) return 1;
      target = current + (params.m_KeyCode == kKeyLeft ? -1 : 1);
      break;
    // A step of one line keeps the column, except at the ends, where clamping takes over: up from
    // row 1 in 3 columns gives -2 and so row 0.
    case kKeyUp: target = current - columns; break;
    case kKeyDown: target = current + columns; break;
    case kKeyEnter: {
      MListBoxItem* item = GetItem(current);
      const bool check = item && (m_Switches & kItemChecks) && item->HasCheckBox();
      if (down) {
        if (multi) {
          SetSelected(current, !GetItemState(current).Has(3), true);
        } else if (check) {
          ToggleCheck(current, true);
        } else if (m_OnDoubleClick.GetHandlerCount() > 0) {
          MOnNotifyParams notice;
          notice.m_Sender = this;
          m_OnDoubleClick.Execute(MEventProcessor::Global, notice);
        }
      }
      // The key is consumed only if one of the three uses applies; otherwise the base class may
      // act on it.
      if (multi || check || m_OnDoubleClick.GetHandlerCount() > 0) return 1;
      return MControl::Event(params);
    }
    case kKeySpace: {
      // The check toggle the help promises: the current row's check box, or with multiple
      // selection the checks of every selected row (ToggleCheck). Other lists let it pass.
      MListBoxItem* item = GetItem(current);
      if (!item || !(m_Switches & kItemChecks) || !item->HasCheckBox()) return MControl::Event(params);
      if (down) ToggleCheck(current, true);
      return 1;
    }
    case kKeyEscape:
      if (!multi) return MControl::Event(params);
      // Clears the selected flags without a notice; the current row stays.
      if (down) SelectAll(false, false);
      return 1;
    case kKeyA:
      if (!down || !multi || !(params.m_KeyState & E::kCommandKey)) return MControl::Event(params);
      SelectAll(true, true);
      return 1;
    case kKeyDelete:
      // If OnDeleteKey declines the key press, it goes on to the base class; the release is
      // consumed either way.
      if (!down || OnDeleteKey()) return 1;
      return MControl::Event(params);
    default:
      return MControl::Event(params);
  }
  if (down) {
    target = ClampRow(target, count);
    // Where disabled rows cannot be current, the move goes on past them, or stays.
    if ((m_Options & kSkipDisabled) && !GetItemState(target).Has(2)) {
      // Goes on in the direction of the move. If the list ends before an enabled row is found, the
      // current row stays.
      const int step = target < current ? -1 : 1;
      while (target >= 0 && target < count && !GetItemState(target).Has(2)) target += step;
      if (target < 0 || target >= count) return 1;
    }
    OnItemClick(params, target);
  }
  return 1;
}

int MListBox::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  // Over a check box the cursor shows whether a click can toggle it; elsewhere the base class
  // decides.
  if (m_Switches & kItemChecks) {
    const int row = GetItemAtPos(position);
    MListBoxItem* item = GetItem(row);
    if (item && item->HasCheckBox() && GetCheckBoxRect(row).Contains(position))
      return item->IsEnabled() ? MStdCursor::Link : MStdCursor::No;
  }
  return MControl::GetCursor(position, cursor);
}

// ---- Help and saved state ------------------------------------------------------------------

void MListBox::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  const bool multi = (m_Options & kMultiSelect) != 0;
  item.SetAttribute(MStringAndHashT<24>(HelpInfoControlName),
                    MVariant(MStringT<60>(multi ? "Multi-selection listbox" : "Listbox")));
  MAddHelpLine(item,
               "<control>Left mouse button</control> selects an item. If you click on a check-box, the item will be "
               "checked/unchecked.");
  if (m_Options & kItemMovable)
    MAddHelpLine(item,
                 "<control>Left mouse button drag</control> changes the order of items by moving the selected item(s).");
  MAddHelpLine(item, "<control>Mouse-wheel</control> scrolls the view.");
  MAddHelpLine(item,
               "<control>Arrow keys</control>, <control>Page Up</control> and <control> Page Down</control> move the "
               "selection.");
  MAddHelpLine(item, "<control>Space</control> checks or unchecks the selected item(s).");
  MAddHelpLine(item, "<control>Home</control> key selects the first item, <control>End</control> selects the last one.");
  if (multi) {
    MAddHelpLine(item, "<control>Click with Ctrl</control> inverts the items selection state.");
    MAddHelpLine(item, "<control>Click with Shift</control> selects all items from the clicked one to the selected one.");
  }
}

bool MListBox::SaveState(MXmlItem& item) {
  // Rows are saved by ID, not by index, so the state still fits after the list has been reordered.
  // The result tells whether anything was written, by the base class or here.
  bool wrote = MControl::SaveState(item);
  const int count = GetCount();
  if (count == 0 || !m_Provider->GetItem(0)->CanGenerateID()) return wrote;
  if (MListBoxItem* current = GetItem(m_Selected.Get())) {
    const MStringT<60> id = current->GetItemID();
    if (!id.IsEmpty()) {
      item.SetAttribute(Key("selected"), MVariant(id));
      wrote = true;
    }
  }
  const bool checks = (m_Switches & kItemChecks) != 0;
  const bool multi = (m_Options & kMultiSelect) != 0;
  if (!checks && !multi) return wrote;
  for (int i = 0; i < count; ++i) {
    MListBoxItem* row = m_Provider->GetItem(i);
    const MStringT<60> id = row->GetItemID();
    if (id.IsEmpty()) continue;
    const MListItemState::Set state = row->GetState();
    const int check = checks ? (state.GetBits() & MListItemState::kCheckMask) : 0;
    const bool selected = multi && state.Has(3);
    // Cleared rows are left out, which works because LoadState clears every row first. A row with
    // check 2 that is also selected is written with its id, check 2 and selected 1.
    if (check == 0 && !selected) continue;
    auto* child = new MXmlItem(MStringT<60>("item"), &item);
    child->SetAttribute(Key("id"), MVariant(id));
    if (check != 0) child->SetAttribute(Key("check"), MVariant(static_cast<int32_t>(check)));
    if (selected) child->SetAttribute(Key("selected"), MVariant(static_cast<int32_t>(1)));
    wrote = true;
  }
  return wrote;
}

void MListBox::LoadState(MXmlItem& item) {
  MControl::LoadState(item);
  if (!m_Provider) return;
  // The provider is updated first, so that the saved IDs are looked up among the present rows.
  m_Provider->UpdateProvider();
  const int count = GetCount();
  // What the saved state does not name starts cleared.
  for (int i = 0; i < count; ++i) {
    MListBoxItem* row = m_Provider->GetItem(i);
    row->SetCheck(0);
    row->SetSelected(false);
  }
  Invalidate();
  if (count == 0 || !m_Provider->GetItem(0)->CanGenerateID()) return;
  if (item.HasAttribute(Key("selected"))) {
    const int row = GetItemByID(item.GetAttribute().GetString());
    // If the saved row is gone, the current row stays as it was.
    if (row >= 0) SetSelected(MTypeStorage<int, int>(row), true);
  }
  const bool checks = (m_Switches & kItemChecks) != 0;
  const bool multi = (m_Options & kMultiSelect) != 0;
  if (!checks && !multi) return;
  for (MXmlItem* child = item.GetFirstSubItem(); child; child = child->m_Next) {
    const MStringT<60> itemName("item");
    if (child->m_Name.GetLength() != itemName.GetLength() ||
        MStringT<60>::CompareStrings(child->m_Name, 0, itemName, 0, itemName.GetLength()) != 0)
      continue;
    const int row = GetItemByID(child->GetAttribute(Key("id"), MStringT<60>()));
    // A child without an id gives an empty text, which finds no row, so it is skipped like one
    // whose row no longer exists.
    if (row < 0) continue;
    MListBoxItem* entry = m_Provider->GetItem(row);
    // Checks are restored only on rows that have a check box now, whatever the saved state says.
    if (checks && entry->HasCheckBox()) {
      const int check = child->HasAttribute(Key("check")) ? child->GetAttribute().GetInt32() : 0;
      // A check state is 0, 1 or 2; anything else in a damaged file counts as checked.
      SetItemCheck(row, check < 0 || check > 2 ? 1 : check, true);
    }
    if (multi) {
      const int selected = child->HasAttribute(Key("selected")) ? child->GetAttribute().GetInt32() : 0;
      SetSelected(row, selected != 0, true);
    }
  }
}
