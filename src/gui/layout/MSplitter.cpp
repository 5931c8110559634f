// MSplitter: definitions, minimal sizes, turning sizes into pixels, the cells' layout,
// dragging the bars, their cursors and painting, and the sizes kept in the saved state.
#include <cmath>
#include <string>

#include "gui/core/MControlFlags.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/layout/MPanel.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;

// A key with its own copy of the characters.
MStringAndHashT<24> Key(const std::string& name) {
  MStringT<60> text;
  text.SetText8(name.data(), static_cast<int>(name.size()));
  return MStringAndHashT<24>(text);
}

MStringAndHashT<24> IndexedKey(const char* prefix, size_t index) { return Key(prefix + std::to_string(index)); }

// Definitions give at most this many columns and rows.
constexpr int kMaxCount = 1024;
// A size truncated to pixels: weights not yet turned into pixels may be any large number,
// so they are limited where positions are formed (kMaxCount of them still fit an int).
constexpr double kMaxPixels = 1 << 20;
// The negated test also sends NaN to 0, which a plain size <= 0 would let through to the cast.
int Pixels(double size) {
  if (!(size > 0)) return 0;
  return static_cast<int>(size < kMaxPixels ? size : kMaxPixels);
}

}  // namespace

namespace {

// Without a style the metric is 0, so a bar then consists of its two margins alone.
int Metric(const MControl& control, MStyleMetrics::Enum metric) {
  MStyle* style = control.GetStyleForWindow();
  return style ? style->GetMetrics(metric) : 0;
}

}  // namespace

// With a style metric of 5 and a border setting of 2 a bar takes 9 pixels. Layout, hit testing and
// dragging must all use this full width, while Paint fills only the middle 5.
int MSplitter::GetColumnBarSize() const { return Metric(*this, MStyleMetrics::VSplitterSize) + 2 * m_BorderSetting; }

int MSplitter::GetRowBarSize() const { return Metric(*this, MStyleMetrics::HSplitterSize) + 2 * m_BorderSetting; }

void MSplitter::LoadDefinition(MXmlItem& item) {
  MPanel::LoadDefinition(item);
  // GetAttribute takes no key; it reads the attribute that the HasAttribute call just before it
  // found, so the two must stay paired.
  if (item.HasAttribute(Key("background")))
    m_ControlType = item.GetAttribute().GetInt8() ? MControlType::Control : MControlType::NoBackground;
  int columns = 1, rows = 1;
  if (item.HasAttribute(Key("columns"))) columns = item.GetAttribute().GetInt32();
  if (item.HasAttribute(Key("rows"))) rows = item.GetAttribute().GetInt32();
  // Checked before SetCount, so a refused definition leaves the grid as it was. Only the upper end
  // needs a test, because SetCount turns negative counts into 0.
  if (columns > kMaxCount || rows > kMaxCount)
    throw MException("MSplitter::LoadDefinition", "A splitter has at most 1024 columns and 1024 rows.", 0);
  SetCount(MVector2DT<int>(columns, rows));
  const MVector2DT<int> size = m_Cells.GetSize();
  if (size.x < 1) return;
  int child = 0;
  // With 2 columns, 2 rows and 3 children the cells filled are (0,0), (1,0) and (0,1). Going
  // through SetCell also gives unsized rows and columns their first sizes.
  for (int row = 0; row < size.y; ++row)
    for (int column = 0; column < size.x && child < GetChildCount(); ++column, ++child)
      SetCell(MVector2DT<int>(column, row), GetChild(child));
}

void MSplitter::ComputeMinimalSizes() {
  const MVector2DT<int> size = m_Cells.GetSize();
  // Starting again from 0 lets a minimum shrink when its largest control has become smaller or has
  // left the grid.
  for (RowCol& row : m_Rows) row.m_MinimalSize = 0;
  for (RowCol& column : m_Columns) column.m_MinimalSize = 0;
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) {
      Cell& cell = m_Cells[MVector2DT<int>(x, y)];
      if (cell.m_Control) {
        // A control 30 wide with a layout border of 2 needs 34 pixels; if it is the widest in its
        // column, the column's minimum ends up as 35 after the final increment.
        cell.m_MinimalWidth = cell.m_Control->m_MinimalSize.x + 2 * cell.m_Control->m_LayoutBorder.x;
        cell.m_MinimalHeight = cell.m_Control->m_MinimalSize.y + 2 * cell.m_Control->m_LayoutBorder.y;
      } else {
        cell.m_MinimalWidth = cell.m_MinimalHeight = 1;
      }
      int32_t& rowMinimum = m_Rows[static_cast<size_t>(y)].m_MinimalSize;
      int32_t& columnMinimum = m_Columns[static_cast<size_t>(x)].m_MinimalSize;
      if (cell.m_MinimalHeight > rowMinimum) rowMinimum = cell.m_MinimalHeight;
      if (cell.m_MinimalWidth > columnMinimum) columnMinimum = cell.m_MinimalWidth;
    }
  for (RowCol& row : m_Rows) row.m_MinimalSize += 1;
  for (RowCol& column : m_Columns) column.m_MinimalSize += 1;
}

void MSplitter::GetMinimalClientAreaSize(int& width, int& height) {
  // The minimums are worked out afresh here, as controls may have changed since the last call.
  // Three columns with minimums 50, 60 and 70 and bars of 9 give 2 * 9 + 180 = 198.
  ComputeMinimalSizes();
  const int columns = static_cast<int>(m_Columns.size()), rows = static_cast<int>(m_Rows.size());
  width = columns > 0 ? (columns - 1) * GetColumnBarSize() : 0;
  height = rows > 0 ? (rows - 1) * GetRowBarSize() : 0;
  for (const RowCol& column : m_Columns) width += column.m_MinimalSize;
  for (const RowCol& row : m_Rows) height += row.m_MinimalSize;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
}

int MSplitter::DetectResizability() {
  const MVector2DT<int> size = m_Cells.GetSize();
  if (size.x < 1 || size.y < 1) return 0;
  int result = 0;
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) {
      const MControl* control = m_Cells[MVector2DT<int>(x, y)].m_Control;
      // Hidden controls do not count, so the result can change when a cell's control is shown or
      // hidden.
      if (!control || !control->IsVisible()) continue;
      if (control->m_LayoutRatio.x > 0) result |= 1;
      if (control->m_LayoutRatio.y > 0) result |= 2;
    }
  return result;
}

// Works in place on the sizes, which may be ratios or earlier pixel sizes. Example: sizes 300 and
// 100, minimums 20 and 100, space 200. Scaling by 0.5 gives 150 and 50; the second lacks 50, the
// first can spare 130, so both end at 100.
void MSplitter::DistributeSpace(int space, std::vector<RowCol>& records) {
  if (space < 1) return;
  double weights = 0;
  for (RowCol& record : records) {
    if (record.m_Size.Get() < record.m_MinimalSize) record.m_Size.Set(record.m_MinimalSize);
    // Counting each record as at least 1 keeps the divisor above zero when all sizes are 0.
    weights += record.m_Size.Get() > 1 ? record.m_Size.Get() : 1;
  }
  // Sizes that already fill the space are not scaled, so repeated layouts of an unchanged area do
  // not shift the bars.
  if (weights != space) {
    const double scale = space / weights;
    for (RowCol& record : records) {
      double size = record.m_Size.Get() * scale;
      if (size > space) size = space;
      if (size < 1) size = 1;
      record.m_Size.Set(size);
    }
  }
  long long deficit = 0, surplus = 0;
  for (const RowCol& record : records) {
    const long long d = static_cast<long long>(record.m_Size.Get() - record.m_MinimalSize);
    if (d < 0) deficit -= d;
    else surplus += d;
  }
  // If the records cannot spare enough, the scaled sizes stay. Two minimums of 80 in a space of
  // 100 leave 50 each, with 60 lacking and nothing to spare.
  if (deficit <= 0 || deficit > surplus) return;
  for (RowCol& record : records) {
    const long long d = static_cast<long long>(record.m_Size.Get() - record.m_MinimalSize);
    if (record.m_Size.Get() < record.m_MinimalSize) {
      record.m_Size.Set(record.m_MinimalSize);
    } else if (deficit > 0 && d > 0) {
      // Each record gives only what it has above its own minimum, so covering one shortage cannot
      // cause another. Earlier records are drawn on first.
      const long long given = d < deficit ? d : deficit;
      record.m_Size.Set(record.m_Size.Get() - static_cast<double>(given));
      deficit -= given;
    }
  }
}

void MSplitter::InitializeControl() {
  MPanel::InitializeControl();
  // Must come before DistributeSpace, which reads the minimal sizes set here.
  ComputeMinimalSizes();
  const int columns = static_cast<int>(m_Columns.size()), rows = static_cast<int>(m_Rows.size());
  const int bar = GetColumnBarSize(), rowBar = GetRowBarSize();
  const MRectT<int>& client = m_ClientRect;
  // Client edges are inclusive, hence the + 1: edges 0 to 199 with two columns and a bar of 9
  // leave 191 pixels to share.
  if (columns > 0) DistributeSpace(client.right - client.left + 1 - (columns - 1) * bar, m_Columns);
  if (rows > 0) DistributeSpace(client.bottom - client.top + 1 - (rows - 1) * rowBar, m_Rows);
  int x = 0;
  for (int column = 0; column < columns; ++column) {
    // The right edge is inclusive too. A first column of 100 pixels spans 0 to 99, and with a bar
    // of 9 the next one starts at 109.
    const int right = x - 1 + Pixels(m_Columns[static_cast<size_t>(column)].m_Size.Get());
    int y = 0;
    for (int row = 0; row < rows; ++row) {
      const int bottom = y - 1 + Pixels(m_Rows[static_cast<size_t>(row)].m_Size.Get());
      if (MControl* control = m_Cells[MVector2DT<int>(column, row)].m_Control)
        control->LayoutItself(MRectT<int>(x, y, right, bottom));
      y = bottom + rowBar + 1;
    }
    x = right + bar + 1;
  }
}

// Walks the sizes with the same truncation as InitializeControl, so the zones found match the gaps
// between the cells. Columns and rows are searched independently, so a point on a crossing yields
// both indices.
void MSplitter::GetSplitterIndices(int x, int y, int& column, int& row, char remember) {
  column = row = -1;
  const MRectT<int>& client = m_ClientRect;
  if (x < client.left || x > client.right || y < client.top || y > client.bottom) return;
  const int bar = GetColumnBarSize(), rowBar = GetRowBarSize();
  int position = client.left;
  // The last column has no bar after it. With a first column of 100 and a bar of 9, offsets 100 to
  // 108 from the client's left edge hit bar 0, margins included.
  for (size_t i = 0; i + 1 < m_Columns.size(); ++i) {
    const int start = position + Pixels(m_Columns[i].m_Size.Get());
    if (x >= start && x < start + bar) {
      column = static_cast<int>(i);
      if (remember) m_GrabOffset.x = x - start;
      break;
    }
    position = start + bar;
  }
  position = client.top;
  for (size_t i = 0; i + 1 < m_Rows.size(); ++i) {
    const int start = position + Pixels(m_Rows[i].m_Size.Get());
    if (y >= start && y < start + rowBar) {
      row = static_cast<int>(i);
      if (remember) m_GrabOffset.y = y - start;
      break;
    }
    position = start + rowBar;
  }
}

void MSplitter::Relayout() {
  // Until the window is initialised, changed sizes just stay in the records.
  if (!m_Window || !m_Window->HasControlFlag(MControlFlag::kWindowInitialized)) return;
  if (IsTopLevel()) {
    FirstInitialize();
  } else if (IsVisible()) {
    Invalidate();
    InitializeAllControls();
  }
}

namespace {

// Moves the bar after record index to p (pixels from the start of the record), keeping
// both neighbours at least at their minimal sizes and their sum as it was.
void DragBar(std::vector<MSplitter::RowCol>& records, int index, int p) {
  // The caller must make sure that a record follows index; there is no check here.
  MSplitter::RowCol& first = records[static_cast<size_t>(index)];
  MSplitter::RowCol& second = records[static_cast<size_t>(index) + 1];
  const int total = Pixels(first.m_Size.Get() + second.m_Size.Get());
  int size = p;
  // With a total of 200 and minimums 30 and 50, p = 180 becomes 150 and p = 10 becomes 30. The
  // first record's minimum is applied last, so it wins when the total is too small for both.
  if (size > total - second.m_MinimalSize) size = total - second.m_MinimalSize;
  if (size < first.m_MinimalSize) size = first.m_MinimalSize;
  first.m_Size.Set(size);
  second.m_Size.Set(total - size);
}

}  // namespace

int MSplitter::Event(const MSystemEventParams& params) {
  // Brings the pointer into the control's own coordinates, which GetSplitterIndices compares with
  // m_ClientRect.
  const MVector2DT<int> local = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  switch (params.m_Kind) {
    case E::kButtonPress: {
      int column = -1, row = -1;
      GetSplitterIndices(local.x, local.y, column, row, 1);
      if (column < 0 && row < 0) return 1;
      // A press on a crossing stores both indices, so the moves that follow drag both bars at
      // once.
      m_DraggedBorder = MVector2DT<int>(column, row);
      Invalidate();
      return 1;
    }
    case E::kButtonRelease:
      m_DraggedBorder = MVector2DT<int>(-1, -1);
      Invalidate();
      return 1;
    case E::kPointerMove: {
      // Moves without the left button held go on to the base class.
      if (!HasControlFlag(MControlFlag::kLeftPressed)) break;
      const int column = m_DraggedBorder.x, row = m_DraggedBorder.y;
      if (column >= 0 && static_cast<size_t>(column) + 1 < m_Columns.size()) {
        // Takes off the grab offset, so the bar does not jump to the pointer, then all earlier
        // columns and bars. Dragging bar 1 with the pointer at 162, a grab offset of 3, a first
        // column of 100 and a bar of 9 gives 162 - 3 - 109 = 50 as the new width of column 1.
        int p = local.x - m_ClientRect.left - m_GrabOffset.x;
        for (int k = 0; k < column; ++k)
          p -= Pixels(m_Columns[static_cast<size_t>(k)].m_Size.Get()) + GetColumnBarSize();
        DragBar(m_Columns, column, p);
      }
      if (row >= 0 && static_cast<size_t>(row) + 1 < m_Rows.size()) {
        int p = local.y - m_ClientRect.top - m_GrabOffset.y;
        for (int k = 0; k < row; ++k)
          p -= Pixels(m_Rows[static_cast<size_t>(k)].m_Size.Get()) + GetRowBarSize();
        DragBar(m_Rows, row, p);
      }
      Relayout();
      return 1;
    }
    default:
      break;
  }
  return MPanel::Event(params);
}

namespace {

// The value -2 means no bar and sends GetCursor on to the base control.
int BarCursor(int column, int row) {
  if (column >= 0) return row >= 0 ? MStdCursor::Size : MStdCursor::ArrowLR;
  return row >= 0 ? MStdCursor::ArrowUD : -2;
}

}  // namespace

int MSplitter::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  int column = m_DraggedBorder.x, row = m_DraggedBorder.y;
  // Passes 0 for remember, so asking for a cursor cannot overwrite the grab offset of a drag.
  if (column < 0 && row < 0) GetSplitterIndices(position.x, position.y, column, row, 0);
  const int shape = BarCursor(column, row);
  if (shape != -2) return shape;
  return MPanel::GetCursor(position, cursor);
}

void MSplitter::Paint(MDrawer& drawer) {
  MStyle* found = GetStyleForWindow();
  if (!found) return;
  MStyle& style = *found;
  const MRectT<int>& client = m_ClientRect;
  const int bar = style.GetMetrics(MStyleMetrics::VSplitterSize);
  const int rowBar = style.GetMetrics(MStyleMetrics::HSplitterSize);
  int m = client.left;
  for (size_t i = 0; i + 1 < m_Columns.size(); ++i) {
    m += Pixels(m_Columns[i].m_Size.Get());
    // Only the part between the margins is painted: after a column of 100, with metric 5 and
    // margin 2, that is 102 to 106, while m moves on to 109.
    const int left = m + m_BorderSetting;
    style.PaintSplitter(*this, drawer, MRectT<int>(left, client.top, left + bar - 1, client.bottom),
                        MOrientation::Vertical, static_cast<int>(i) == m_DraggedBorder.x);
    m += GetColumnBarSize();
  }
  m = client.top;
  for (size_t i = 0; i + 1 < m_Rows.size(); ++i) {
    m += Pixels(m_Rows[i].m_Size.Get());
    const int top = m + m_BorderSetting;
    style.PaintSplitter(*this, drawer, MRectT<int>(client.left, top, client.right, top + rowBar - 1),
                        MOrientation::Horizontal, static_cast<int>(i) == m_DraggedBorder.y);
    m += GetRowBarSize();
  }
}

bool MSplitter::SaveState(MXmlItem& item) {
  MPanel::SaveState(item);
  // The prefixes "row" and "columns" must match those in LoadState, or saved sizes are no longer
  // found.
  for (size_t i = 0; i < m_Rows.size(); ++i) item.SetAttribute(IndexedKey("row", i), MVariant(m_Rows[i].m_Size.Get()));
  for (size_t i = 0; i < m_Columns.size(); ++i)
    item.SetAttribute(IndexedKey("columns", i), MVariant(m_Columns[i].m_Size.Get()));
  return true;
}

void MSplitter::LoadState(MXmlItem& item) {
  MPanel::LoadState(item);
  auto load = [&item](std::vector<RowCol>& records, const char* prefix) {
    // Only existing records are looked up, so the counts must be set before the state is loaded;
    // keys for further rows or columns are ignored. The values are just stored here, and the next
    // layout fits them to the client area.
    for (size_t i = 0; i < records.size(); ++i) {
      if (!item.HasAttribute(IndexedKey(prefix, i))) continue;
      const double size = item.GetAttribute().GetDouble();
      // A size that is not a finite, non-negative number would poison every later layout.
      if (!std::isfinite(size) || size < 0) continue;
      records[i].m_Size.Set(size);
    }
  };
  load(m_Rows, "row");
  load(m_Columns, "columns");
}
