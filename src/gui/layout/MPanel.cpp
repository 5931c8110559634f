/*
 * Sets up the plain, framed and splitter panels and keeps a splitter's grid in step with its row
 * and column records. SetCount resizes the grid and both record lists together, and SetCell relies
 * on that when it goes from a cell to its records. It must therefore follow SetCount, and it lays
 * nothing out itself.
 */
#include "gui/layout/MPanel.h"

namespace {

void SetupPanel(MControl& panel, char framed) {
  panel.SetControlFlag(MControlFlag::kTabStop, false);
  panel.SetControlFlag(MControlFlag::kPassive, true);
  // A framed panel stops here and so keeps its help apart from its parent's.
  if (framed) return;
  panel.SetControlFlag(MControlFlag::kUseParentHelp, true);
  panel.m_HelpRoot = true;
}

// A share of at most this counts as not sized yet.
constexpr double kUnsized = 1e-10;

}  // namespace

MPanel::MPanel(MControl& parent, const MStringT<60>& id, char framed) : MControl(parent, id) {
  SetupPanel(*this, framed);
  m_ControlType = framed ? MControlType::Panel : MControlType::Empty;
}

MSplitter::MSplitter(MControl& parent, const MStringT<60>& id, char framed) : MPanel(parent, id, framed) {
  m_ControlType = framed ? MControlType::Panel : MControlType::NoBackground;
  SetControlFlag(MControlFlag::kMouseReactive, true);
  m_HelpRoot = true;
}

void MSplitter::Resize(std::vector<RowCol>& records, int count) {
  const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
  if (records.size() > wanted) {
    // Cutting from the end lets the remaining records keep their sizes.
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(wanted), records.end());
    records.shrink_to_fit();
  }
  while (records.size() < wanted) records.emplace_back();
}

void MSplitter::SetCount(const MVector2DT<int>& count) {
  m_Cells.SetSize(count);
  Resize(m_Rows, count.y);
  Resize(m_Columns, count.x);
  if (!m_Window || !m_Window->HasControlFlag(MControlFlag::kWindowInitialized)) return;
  if (IsTopLevel()) {
    FirstInitialize();
  } else if (IsVisible()) {
    Invalidate();
    InitializeAllControls();
  }
}

void MSplitter::SetCell(const MVector2DT<int>& cell, MControl* control) {
  if (!m_Cells.Contains(cell)) return;
  m_Cells[cell].m_Control = control;
  if (!control) return;
  RowCol& column = m_Columns[static_cast<size_t>(cell.x)];
  // The first control with a ratio above the limit decides: after ratios 0 and 0.5 the column
  // holds 0.5, and a later 2 changes nothing.
  if (column.m_Size.Get() <= kUnsized) {
    column.m_Size.Set(control->m_LayoutRatio.x);
    column.m_SizeSet = 1;
  }
  RowCol& row = m_Rows[static_cast<size_t>(cell.y)];
  if (row.m_Size.Get() <= kUnsized) {
    row.m_Size.Set(control->m_LayoutRatio.y);
    row.m_SizeSet = 1;
  }
}
