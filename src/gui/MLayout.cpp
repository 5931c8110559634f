/*
 * Keeps the lists of controls that layouts place, together with each control's pointer back to its
 * layout. The grid adds an array of fields, stored row by row, and a cursor to the next free one.
 * The cursor may stand one row below the last; that row is made when the next field is needed.
 */
#include "gui/MLayout.h"

MLayout::MLayout(MControl& owner) : m_Owner(owner) { owner.m_Layouts.Add(this); }

MLayout::~MLayout() {
  // Non-virtual on purpose: the derived layouts are gone by now.
  while (m_Controls.GetCount() > 0) MLayout::UnregisterControl(*m_Controls[0]);
}

void MLayout::RegisterControl(MControl& control) {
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

void MLayout::MoveControlTo(MControl& control, int index) {
  int from = -1;
  for (int i = 0; i < m_Controls.GetCount() && from < 0; ++i)
    if (m_Controls[i] == &control) from = i;
  if (from < 0) return;
  m_Controls.Delete(from, 0, 0);
  // The index counts in the list without the control: moving A to 2 in A, B, C leaves B, C and
  // then gives B, C, A.
  index = index < 0 ? 0 : index > m_Controls.GetCount() ? m_Controls.GetCount() : index;
  m_Controls.Insert(index, &control);
}

// ---- Grid ------------------------------------------------------------------------------------

MLayoutGrid::MLayoutGrid(MControl& owner, int columns, int) : MLayout(owner), m_Columns(columns < 1 ? 1 : columns) {
  AddRow();
}

void MLayoutGrid::AddRow() {
  m_Rows.push_back(Row());
  // Fields grow together with the rows, so row * m_Columns + column stays a valid index. Calling
  // this in the middle of a row leaves the rest of that row empty.
  m_Cells.AddMultiple(m_Columns, nullptr);
  m_CursorRow = static_cast<int32_t>(m_Rows.size()) - 1;
  m_CursorColumn = 0;
}

void MLayoutGrid::AdvanceCursor() {
  if (++m_CursorColumn < m_Columns) return;
  m_CursorColumn = 0;
  ++m_CursorRow;
}

void MLayoutGrid::OmitOneField() {
  if (m_CursorRow == GetRowCount()) AddRow();
  AdvanceCursor();
}

void MLayoutGrid::SetHSpan(MControl& control, int span, char advance) {
  control.m_LayoutSpan.x = static_cast<int16_t>(span);
  // Starts at 1 because Add has already moved past the control's own field: in four columns, a
  // control in column 0 with span 3 moves the cursor from 1 to 3.
  if (span >= 2 && advance)
    for (int i = 1; i < span; ++i) OmitOneField();
}

void MLayoutGrid::Add(MControl& control) {
  if (m_CursorRow == GetRowCount()) AddRow();
  const int field = m_CursorRow * m_Columns + m_CursorColumn;
  // Must come before the field is overwritten, since UnregisterControl finds the old control by
  // searching the fields.
  if (MControl* occupant = m_Cells[field]) UnregisterControl(*occupant);
  m_Cells[field] = &control;
  RegisterControl(control);
  SetHSpan(control, 1, 0);
  control.m_LayoutSpan.y = 1;
  AdvanceCursor();
}

void MLayoutGrid::UnregisterControl(MControl& control) {
  MLayout::UnregisterControl(control);
  for (int i = 0; i < m_Cells.GetCount(); ++i) {
    if (m_Cells[i] != &control) continue;
    // The field is emptied, not removed, so the fields after it keep their row and column.
    m_Cells[i] = nullptr;
    break;
  }
}
