// The grid layout: fields in rows and columns, spans, plastic rows and shared widths.
#include <algorithm>
#include <climits>
#include <tuple>

#include "gui/layout/MLayout.h"
#include "io/MXmlItem.h"
#include "styles/MStyle.h"

namespace {

bool IsPlastic(const MControl& c) { return c.HasControlFlag(MControlFlag::kPlastic); }
// Negative ratios count as 0, so no sum of them divides by 0.
long long RatioX(const MControl& c) { return std::max(0, c.m_LayoutRatio.x); }
long long RatioY(const MControl& c) { return std::max(0, c.m_LayoutRatio.y); }

// GetAttribute() takes no name, so callers read the value straight after this test has succeeded
// for the attribute they want.
bool ReadAttribute(MXmlItem& item, const char* name) {
  return item.HasAttribute(MStringAndHashT<24>{MStringT<60>(name)});
}

// A span as the 16 bits of the control keep it: at least 1, at most the largest int16.
int16_t StoredSpan(long long span) { return static_cast<int16_t>(std::clamp<long long>(span, 1, INT16_MAX)); }

}  // namespace

// The column count is held within 1 to kMaxColumns because it divides and multiplies field
// indices. The first row is made at once, so the cursor names an existing field from the start.
MLayoutGrid::MLayoutGrid(MControl& owner, int columns, int)
    : MLayout(owner), m_Columns(std::clamp(columns, 1, kMaxColumns)) {
  AddRow();
}

// The cells lie row by row in one list, so a row adds exactly m_Columns empty ones and field (row,
// column) is at row * m_Columns + column. The cursor moves to the first field of the new row.
void MLayoutGrid::AddRow() {
  m_Rows.push_back(Row());
  m_Cells.AddMultiple(m_Columns, nullptr);
  m_CursorRow = static_cast<int32_t>(m_Rows.size()) - 1;
  m_CursorColumn = 0;
}

// After the last field of the last row the cursor names a row that does not exist yet. Add and
// OmitOneField create it on their next call, so a full grid does not end in an empty row.
void MLayoutGrid::AdvanceCursor() {
  if (++m_CursorColumn < m_Columns) return;
  m_CursorColumn = 0;
  ++m_CursorRow;
}

void MLayoutGrid::OmitOneField() {
  if (m_CursorRow == GetRowCount()) AddRow();
  AdvanceCursor();
}

void MLayoutGrid::SkipFields(long long count) {
  // The cursor as one field index; skipping ends at the field limit (and never goes back).
  const long long from = static_cast<long long>(m_CursorRow) * m_Columns + m_CursorColumn;
  // Both limits guard against a huge span from a definition making endless rows. A cursor already
  // past the limit stays where it is.
  const long long limit = std::min<long long>(static_cast<long long>(kMaxSkippedRows) * m_Columns, kMaxSkippedFields);
  const long long to = std::min(from + std::max(0LL, count), std::max(from, limit));
  if (to <= from) return;
  // Every skipped field exists afterwards, as OmitOneField would have made it.
  const long long rowsNeeded = (to - 1) / m_Columns + 1;
  while (GetRowCount() < rowsNeeded) AddRow();
  // Set after the loop because AddRow moves the cursor too. With 4 columns, a cursor at row 0,
  // column 3 and a count of 2, from is 3 and to is 5: two rows must exist and the cursor ends at
  // row 1, column 1.
  m_CursorRow = static_cast<int32_t>(to / m_Columns);
  m_CursorColumn = static_cast<int32_t>(to % m_Columns);
}

// The control itself has already moved the cursor by one field, so a span of n skips n - 1 more.
// With advance 0 just the span is stored, and the caller deals with the cursor.
void MLayoutGrid::SetHSpan(MControl& control, int span, char advance) {
  control.m_LayoutSpan.x = StoredSpan(span);
  if (span >= 2 && advance) SkipFields(static_cast<long long>(span) - 1);
}

void MLayoutGrid::Add(MControl& control) {
  if (m_CursorRow == GetRowCount()) AddRow();
  const int field = m_CursorRow * m_Columns + m_CursorColumn;
  // A control already in this field is unregistered while the cell still names it, so that it does
  // not stay in the layout without a field.
  if (MControl* occupant = m_Cells[field]) UnregisterControl(*occupant);
  m_Cells[field] = &control;
  RegisterControl(control);
  // Spans left on the control from earlier use are reset; LoadControlDefinition may set them again
  // afterwards.
  SetHSpan(control, 1, 0);
  control.m_LayoutSpan.y = 1;
  AdvanceCursor();
}

// The field is emptied but not removed, so the other controls keep their rows and columns and the
// cursor stays where it is.
void MLayoutGrid::UnregisterControl(MControl& control) {
  MLayout::UnregisterControl(control);
  for (int i = 0; i < m_Cells.GetCount(); ++i) {
    if (m_Cells[i] != &control) continue;
    m_Cells[i] = nullptr;
    break;
  }
}

void MLayoutGrid::LoadDefinition(MXmlItem& item) {
  MLayout::LoadDefinition(item);
  if (ReadAttribute(item, "columns")) {
    // Below 1 there would be no field for the cursor to name.
    m_Columns = std::clamp(item.GetAttribute().GetInt32(), 1, kMaxColumns);
    // Field indices depend on the column count, so the cells start over empty for the rows that
    // exist. A control added before this point no longer has a field.
    m_Cells.Clear(0, 1);
    const long long fields = static_cast<long long>(m_Columns) * GetRowCount();
    m_Cells.AddMultiple(static_cast<int>(std::min<long long>(fields, INT_MAX)), nullptr);
    // Keeps the cursor column below the column count: with the cursor at column 3 and 2 columns
    // now, the next control goes to column 0 of the following row.
    if (m_CursorColumn >= m_Columns) {
      m_CursorColumn = 0;
      ++m_CursorRow;
    }
  }
  // The lowest bit decides: 1 and 3 switch filling on, 0 and 2 switch it off.
  if (ReadAttribute(item, "verticalfill")) m_VerticalFill = (item.GetAttribute().GetInt8() & 1) != 0;
}

// Works on the control added last, since it moves the cursor on from the field behind that
// control.
void MLayoutGrid::LoadControlDefinition(MControl& control, MXmlItem& item) {
  if (ReadAttribute(item, "hspan")) {
    const int span = item.GetAttribute().GetInt32();
    // Passing 0 keeps SetHSpan from skipping, as the call below does that. For a span of 3 it
    // skips 2 fields; a span of 0 or less skips none.
    SetHSpan(control, span, 0);
    // The fields the control covers stay empty.
    SkipFields(static_cast<long long>(span) - 1);
  }
  if (ReadAttribute(item, "vspan")) control.m_LayoutSpan.y = StoredSpan(item.GetAttribute().GetInt32());
}

// ---- Measuring -------------------------------------------------------------------------------

int MLayoutGrid::GetRowGap() const { return GetSpacing(); }

// The first control supplies the style for the whole grid. A negative m_LayoutSpace narrows the
// metric, but the gap does not fall below 0.
int MLayoutGrid::GetColumnGap() const {
  if (m_Controls.GetCount() == 0) return 0;
  MStyle* style = m_Controls[0]->GetStyleForWindow();
  const int metric = style ? style->GetMetrics(MStyleMetrics::DefGridLayoutSpace) : 0;
  return std::max(0, ClampToInt(static_cast<long long>(metric) + m_LayoutSpace));
}

// Empty fields and hidden controls both give null, so the passes below treat them alike. Row and
// column must lie inside the grid.
MControl* MLayoutGrid::VisibleAt(int row, int column) const {
  MControl* c = m_Cells[row * m_Columns + column];
  return c && c->HasControlFlag(MControlFlag::kVisible) ? c : nullptr;
}

// Cuts the span at the right edge, so c + span never passes the column count and the loops over
// covered columns stay in range. In a grid of 4 columns, a span of 5 at column 2 counts as 2.
int MLayoutGrid::SpanAt(const MControl& control, int column) const {
  return std::clamp<int>(control.m_LayoutSpan.x, 1, m_Columns - column);
}

// Stores each row's height and plastic mark and returns the largest vertical ratio per row. The
// marks and heights stay in m_Rows, where the next ExecuteLayout reads them before measuring anew.
std::vector<long long> MLayoutGrid::MeasureRows(SizeComputer* computer) {
  std::vector<long long> ratios(m_Rows.size(), 0);
  for (int r = 0; r < GetRowCount(); ++r) {
    Row& row = m_Rows[r];
    row.m_Plastic = true;
    long long height = 0;
    for (int c = 0; c < m_Columns; ++c) {
      MControl* control = VisibleAt(r, c);
      // A control over several rows would put its whole height into its first row, so it counts
      // for neither height, ratio nor mark.
      if (!control || control->m_LayoutSpan.y > 1) continue;
      long long h;
      if (computer) h = computer->GetH(*control);
      else
        h = static_cast<long long>(control->IsCollapsed() ? control->m_CollapsedSize.y : control->m_Size.y) +
            2LL * control->m_EffectiveLayoutBorder.y;
      height = std::max(height, h);
      ratios[r] = std::max(ratios[r], RatioY(*control));
      // One visible control of a single row that is not plastic clears the mark. A row without any
      // control that counts keeps it.
      if (!IsPlastic(*control)) row.m_Plastic = false;
    }
    row.m_Height = ClampToInt(height);
  }
  return ratios;
}

// The height of a plastic control follows from its width, so this runs after the column widths are
// settled. It replaces the height of each marked row, which becomes 0 if the row holds nothing
// that counts.
void MLayoutGrid::MeasurePlasticRows(const std::vector<long long>& widths) {
  bool anyMarked = false;
  for (const Row& row : m_Rows) anyMarked = anyMarked || row.m_Plastic;
  if (!anyMarked) return;
  for (int r = 0; r < GetRowCount(); ++r) {
    Row& row = m_Rows[r];
    if (!row.m_Plastic) continue;
    int height = 0;
    for (int c = 0; c < m_Columns; ++c) {
      MControl* control = VisibleAt(r, c);
      if (!control || !IsPlastic(*control) || control->m_LayoutSpan.y > 1) continue;
      height = std::max(height, GetPlasticLength(*control, 1, ClampToInt(widths[c])));
    }
    row.m_Height = height;
  }
}

// Settles column widths first, then row heights, then the heights of the marked rows, and places
// the controls last. The result is the area left below the grid.
MRectT<int> MLayoutGrid::ExecuteLayout(MControl&, MRectT<int> area) {
  const int columns = m_Columns;
  const int rows = GetRowCount();
  const long long rowGap = GetRowGap(), colGap = GetColumnGap();
  std::vector<long long> width(columns, 0), ratio(columns, 0);
  std::vector<char> occupied(columns, 0);

  // Column pass over the rows the last computation left unmarked.
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) {
      // The height of a marked row depends on the widths being worked out here, so it cannot help
      // to determine them.
      if (m_Rows[r].m_Plastic) continue;
      MControl* control = VisibleAt(r, c);
      if (!control) continue;
      const int span = SpanAt(*control, c);
      if (span <= 1) {
        if (IsPlastic(*control)) {
          width[c] = std::max<long long>(width[c], GetPlasticLength(*control, 0, m_Rows[r].m_Height));
        } else if (RatioX(*control) != 0) {
          // A control with a ratio asks for a share and no width of its own; the column gets the
          // largest ratio found in it.
          ratio[c] = std::max(ratio[c], RatioX(*control));
        } else {
          const int own =
              control->IsCollapsed() ? std::max(control->m_Size.x, control->m_CollapsedSize.x) : control->m_Size.x;
          width[c] = std::max(width[c], own + 2LL * control->m_EffectiveLayoutBorder.x);
        }
      }
      // Covered columns count as occupied too, so they get a gap.
      for (int k = c; k < c + span; ++k) occupied[k] = 1;
    }
  }

  // Span pass: a spanning control widens or weights the columns it covers.
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) {
      MControl* control = VisibleAt(r, c);
      if (!control) continue;
      const int span = SpanAt(*control, c);
      if (span < 2) continue;
      const long long w = IsPlastic(*control) ? GetPlasticLength(*control, 0, m_Rows[r].m_Height)
                                              : static_cast<long long>(control->m_MinimalSize.x);
      long long sumW = 0, sumR = 0, maxR = 0;
      for (int k = c; k < c + span; ++k) {
        sumW += width[k];
        sumR += ratio[k];
        maxR = std::max(maxR, ratio[k]);
      }
      const long long own = RatioX(*control);
      // A ratio larger than those of all covered columns goes to the first one: a control with
      // ratio 3 over columns with 1 and 2 gives 3 and 2.
      if (own > 0 && own > maxR) ratio[c] = own;
      if (own <= 0 && w > sumW) {
        if (maxR > 0) {
          // Columns without a ratio keep their width and the others share the rest. With w 110
          // over widths 30, 0, 0 and ratios 0, 1, 3, the rest is 80 and the last two columns get
          // 20 and 60.
          long long rest = w;
          for (int k = c; k < c + span; ++k)
            if (ratio[k] == 0) rest -= width[k];
          for (int k = c; k < c + span; ++k)
            if (ratio[k] != 0) width[k] = std::max(width[k], MulDiv(ratio[k], rest, sumR));
        } else {
          // Without ratios the lack is split evenly and the first column takes the remainder: 7
          // over three columns adds 3, 2 and 2.
          const long long missing = w - sumW;
          for (int k = c; k < c + span; ++k) width[k] += missing / span;
          width[c] += missing % span;
        }
      }
    }
  }

  // Row pass, then the rows that share the height by their ratios.
  const std::vector<long long> rowRatio = MeasureRows(nullptr);
  if (m_VerticalFill) {
    // Gaps count between rows that have a ratio or a height. Rows with neither take no space, so n
    // leaves them out.
    long long avail = area.GetHeight(), sumRR = 0, n = 0;
    for (int r = 0; r < rows; ++r) {
      if (rowRatio[r] > 0) {
        sumRR += rowRatio[r];
        ++n;
      } else if (m_Rows[r].m_Height > 0) {
        avail -= m_Rows[r].m_Height;
        ++n;
      }
    }
    avail -= (n - 1) * rowGap;
    for (int r = 0; r < rows; ++r) {
      if (rowRatio[r] <= 0) continue;
      // Taking each share off both the height and the ratio sum hands the last row all that is
      // left, with no loss to rounding. For 100 and ratios 1 and 3 the shares are 25 of 100, then
      // 3 of 3 of 75.
      const long long h = MulDiv(rowRatio[r], avail, sumRR);
      m_Rows[r].m_Height = ClampToInt(h);
      avail -= h;
      sumRR -= rowRatio[r];
    }
  }

  // Column widths: the ratio columns share what the others leave.
  long long occupiedCount = 0, sumR = 0;
  long long free = area.GetWidth();
  for (int c = 0; c < columns; ++c) {
    occupiedCount += occupied[c];
    sumR += ratio[c];
    if (ratio[c] == 0) free -= width[c];
  }
  free -= std::max(0LL, occupiedCount - 1) * colGap;
  for (int c = 0; c < columns; ++c) {
    if (ratio[c] <= 0) continue;
    // A column does not drop below the width found for it above, and later columns share what
    // remains. With 100 free, ratios 1 and 1 and a first width of 70, the columns get 70 and 30.
    const long long w = std::max(width[c], MulDiv(ratio[c], free, sumR));
    width[c] = w;
    free -= w;
    sumR -= ratio[c];
  }

  MeasurePlasticRows(width);

  std::vector<long long> end(columns, 0);
  long long x = area.left;
  for (int c = 0; c < columns; ++c) {
    // Each end is the left edge of the next column, gap included. With left 0, width 50 and gap 4
    // the end is 54; the control's right edge is 54 - 4 - 1 = 49, as edges are inclusive.
    x += width[c] + (occupied[c] ? colGap : 0);
    end[c] = x;
  }

  long long y = area.top;
  for (int r = 0; r < rows; ++r) {
    const long long height = m_Rows[r].m_Height;
    // A row without height places nothing and takes no gap.
    if (height <= 0) continue;
    for (int c = 0; c < columns; ++c) {
      MControl* control = VisibleAt(r, c);
      if (!control) continue;
      const int span = SpanAt(*control, c);
      const int v = std::clamp<int>(control->m_LayoutSpan.y, 1, rows - r);
      // Covers the spanned rows and the gaps between them. From y 10 with rows of 20 and 30 and a
      // gap of 5, bottom is 9 + 5 + 20 + 30 = 64.
      long long bottom = y - 1 + (v - 1) * rowGap;
      for (int k = r; k < r + v; ++k) bottom += m_Rows[k].m_Height;
      const long long left = c == 0 ? area.left : end[c - 1];
      const long long right = end[c + span - 1] - colGap - 1;
      control->LayoutItself(
          MRectT<int>(ClampCoordinate(left), ClampCoordinate(y), ClampCoordinate(right), ClampCoordinate(bottom)));
    }
    y += height + rowGap;
  }
  return MRectT<int>(area.left, ClampCoordinate(y), area.right, area.bottom);
}

// Works out the space the grid asks for, with the computer deciding which control sizes count. It
// also rewrites the row heights and marks that ExecuteLayout starts from.
void MLayoutGrid::GetSizeOrMinSize(MControl&, int&, int& usedY, int& remainingX, int& remainingY, int& left,
                                   int& top, int& right, int&, SizeComputer& computer) {
  const int columns = m_Columns;
  const int rows = GetRowCount();
  if (columns < 1) return;
  const long long rowGap = GetRowGap(), colGap = GetColumnGap();
  MeasureRows(&computer);

  std::vector<long long> width(columns, 0), ratio(columns, 0);
  std::vector<char> content(columns, 0);
  // The spanning controls, taken by increasing span, then column, then row.
  std::vector<std::tuple<int, int, int>> spanning;
  bool anyVisible = false;
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) {
      if (m_Rows[r].m_Plastic) continue;
      MControl* control = VisibleAt(r, c);
      if (!control) continue;
      anyVisible = true;
      content[c] = 1;
      const int span = SpanAt(*control, c);
      if (span <= 1) {
        const long long w =
            IsPlastic(*control) ? GetPlasticLength(*control, 0, m_Rows[r].m_Height) : computer.GetW(*control);
        width[c] = std::max(width[c], w);
        if (!IsPlastic(*control)) ratio[c] = std::max(ratio[c], RatioX(*control));
      } else {
        spanning.emplace_back(span, c, r);
      }
    }
  }
  // Without a visible control in an unmarked row, the caller's values stay as they were.
  if (!anyVisible) return;

  // Narrow spans come first, so a wider one sees the columns they have already widened and adds
  // just what is still lacking.
  std::stable_sort(spanning.begin(), spanning.end());
  for (const auto& [span, c, r] : spanning) {
    MControl& control = *VisibleAt(r, c);
    const long long w = computer.GetW(control);
    long long sum = 0;
    int firstRatio = -1;
    for (int k = c; k < c + span; ++k) {
      sum += width[k];
      if (ratio[k] != 0) {
        firstRatio = k;
        break;
      }
    }
    if (firstRatio < 0) {
      long long missing = w - sum;
      if (missing <= 0) continue;
      // No width to be in proportion to: the first column takes the whole need and the control's
      // ratio with it.
      if (sum == 0) {
        width[c] += missing;
        ratio[c] = std::max(ratio[c], RatioX(control));
      } else {
        // In proportion to the present widths; the last column takes what rounding leaves.
        for (int k = c; k < c + span && sum > 0; ++k) {
          // For widths 10 and 30 with 20 missing, the first gains 5; then 15 is missing over a sum
          // of 30 and the second gains 15, which makes 15 and 45.
          const long long present = width[k];
          const long long gain = MulDiv(present, missing, sum);
          width[k] += gain;
          sum -= present;
          missing -= gain;
        }
      }
    } else if (w > sum) {
      // Summed afresh over the whole span, because the loop above stops at the first ratio column.
      long long rest = w, sumR = 0;
      for (int k = c; k < c + span; ++k) {
        if (ratio[k] == 0) rest -= width[k];
        sumR += ratio[k];
      }
      for (int k = c; k < c + span; ++k)
        if (ratio[k] != 0) width[k] = std::max(width[k], MulDiv(ratio[k], rest, sumR));
    }
  }

  // The ratio columns in proportion: each as wide as the widest need among them implies.
  long long sumR = 0, m = 0;
  // With ratios 1 and 3 and widths 50 and 90, the columns imply totals of 200 and 120. The larger
  // one wins, so the widths become 50 and 150.
  for (int c = 0; c < columns; ++c) sumR += ratio[c];
  for (int c = 0; c < columns; ++c)
    if (ratio[c] > 0) m = std::max(m, MulDiv(width[c], sumR, ratio[c]));
  for (int c = 0; c < columns; ++c)
    if (ratio[c] > 0) width[c] = MulDiv(ratio[c], m, sumR);

  MeasurePlasticRows(width);

  long long w = 0, contentCount = 0, h = 0;
  for (int c = 0; c < columns; ++c) {
    w += width[c];
    contentCount += content[c];
  }
  w += (contentCount - 1) * colGap;
  // The last row brings a gap too, matching how ExecuteLayout moves y past each row.
  for (const Row& row : m_Rows)
    if (row.m_Height > 0) h += row.m_Height + rowGap;

  usedY = ClampToInt(usedY + h);
  const long long rest = static_cast<long long>(remainingY) - h;
  left = right = 0;
  // The part of the closing gap that does not fit, at most one gap. With a gap of 6, 100 remaining
  // and h 104, rest is -4 and top becomes 4; with h 120 it is 6.
  top = ClampToInt(std::max(0LL, std::min(rowGap, -rest)));
  remainingY = ClampToInt(std::max(0LL, rest));
  remainingX = ClampToInt(std::max<long long>(remainingX, w));
}

// Bit 1 stands for width and bit 2 for height. Vertical ratios count just with vertical fill,
// since rows do not share the height otherwise.
char MLayoutGrid::DetectResizability() {
  int bits = 0;
  for (int r = 0; r < GetRowCount(); ++r) {
    for (int c = 0; c < m_Columns; ++c) {
      MControl* control = VisibleAt(r, c);
      if (!control) continue;
      if (control->m_LayoutRatio.x > 0) bits |= control->DetectResizability() & 1;
      if (m_VerticalFill && control->m_LayoutRatio.y > 0) bits |= control->DetectResizability() & 2;
    }
  }
  return static_cast<char>(bits);
}
