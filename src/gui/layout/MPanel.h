#pragma once
// Containers that only hold and lay out their children:
//   MPanel     a plain panel (type "empty", its help part of its parent's) or a framed one
//              (type "panel", the style paints the frame)
//   MSplitter  a panel whose children sit in the cells of a grid of rows and columns, the
//              borders between them draggable; a row or column takes its first size from
//              the layout ratio of the first control placed in it
//   MGrid<T>   a rectangular grid of values, indexed by column and row
//
// Threads: [main-thread].
#include <cstdint>
#include <vector>

#include "gui/core/MControl.h"
#include "params/MTypeStorage.h"

template <class T>
class MGrid {
 public:
  // The number of columns (x) and rows (y).
  MVector2DT<int> GetSize() const { return m_Size; }
  // Resizes to size (negative extents count as 0); cells inside both the old and the new
  // size keep their values, new ones are default values.
  void SetSize(const MVector2DT<int>& size) {
    const MVector2DT<int> clamped(size.x > 0 ? size.x : 0, size.y > 0 ? size.y : 0);
    std::vector<T> cells(static_cast<size_t>(clamped.x) * static_cast<size_t>(clamped.y));
    for (int row = 0; row < clamped.y && row < m_Size.y; ++row)
      for (int column = 0; column < clamped.x && column < m_Size.x; ++column)
        cells[static_cast<size_t>(row) * clamped.x + column] = m_Cells[static_cast<size_t>(row) * m_Size.x + column];
    m_Cells.swap(cells);
    m_Size = clamped;
  }
  // Whether cell (column x, row y) lies inside the grid.
  bool Contains(const MVector2DT<int>& cell) const {
    return cell.x >= 0 && cell.y >= 0 && cell.x < m_Size.x && cell.y < m_Size.y;
  }
  // The cell at column x, row y; it must lie inside the grid.
  T& operator[](const MVector2DT<int>& cell) { return m_Cells[static_cast<size_t>(cell.y) * m_Size.x + cell.x]; }
  const T& operator[](const MVector2DT<int>& cell) const {
    return m_Cells[static_cast<size_t>(cell.y) * m_Size.x + cell.x];
  }

 private:
  MVector2DT<int> m_Size;
  std::vector<T> m_Cells;  // row by row
};

class MPanel : public MControl {
 public:
  // No tab stop, passive; framed: type "panel", else type "empty" whose help is its
  // parent's (use-parent-help, and its sub-controls' help listed in its parent's).
  MPanel(MControl& parent, const MStringT<60>& id, char framed);
};

class MSplitter : public MPanel {
 public:
  // One cell of the grid: the control placed there (borrowed; null: none).
  struct Cell {
    // Worked out by ComputeMinimalSizes: the control's minimal size plus its layout border
    // on both sides; 1 x 1 for an empty cell.
    int32_t m_MinimalWidth = 0;
    int32_t m_MinimalHeight = 0;
    MControl* m_Control = nullptr;
  };
  // One row or column.
  struct RowCol {
    // Its share of the splitter's length; its own number or a bound outside one. 0: not
    // sized yet.
    MTypeStorage<double, double> m_Size{0.0};
    char m_SizeSet = 1;
    int32_t m_MinimalSize = 1;  // pixels
    char m_TakesShare = 1;
  };

  // A panel with the flags of MPanel for framed, typed "panel" when framed and
  // "nobackground" otherwise; it repaints on hover. An empty grid, no border dragged.
  MSplitter(MControl& parent, const MStringT<60>& id, char framed);

  // [main-thread] count.x columns and count.y rows (negative counts as 0): the grid is
  // resized, rows and columns are appended as new records or cut. An initialised window is
  // laid out again: a splitter that is its window runs its first initialisation, another
  // visible one repaints and initialises its branch.
  void SetCount(const MVector2DT<int>& count);
  // [main-thread] Puts control (borrowed; null empties the cell) into column cell.x, row
  // cell.y. A column not sized yet (size at most 1e-10) takes the control's layout ratio x
  // as its size, a row the control's ratio y; sizes already set stay. A cell outside the
  // grid changes nothing.
  void SetCell(const MVector2DT<int>& cell, MControl* control);

  // "background" (true: type "control", false: "nobackground"), "columns" and "rows"
  // (1 each when missing); then the children in creation order fill the cells row by row,
  // left to right, until children or cells run out.
  void LoadDefinition(MXmlItem& item) override;
  // (columns - 1) bars plus the column minimal sizes wide, likewise high.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // Bit 0: a visible cell control with a positive layout ratio x; bit 1: likewise y.
  int DetectResizability() override;
  // Turns the sizes into pixels that fill the client area and lays the cells out.
  void InitializeControl() override;
  // The bars, through the style; the dragged one highlighted.
  void Paint(MDrawer& drawer) override;
  bool HasHelpInfo() const override { return true; }
  // A left press on a bar starts dragging it (a press elsewhere is consumed and does
  // nothing), captured moves resize the two neighbours, the release ends the drag.
  int Event(const MSystemEventParams& params) override;
  // "arrowlr" on a column bar, "arrowud" on a row bar, "size" on a crossing (while
  // dragging: by the dragged bars); elsewhere the base control's cursor.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // The base state, then "row0", "row1", ... and "columns0", "columns1", ... as doubles.
  bool SaveState(MXmlItem& item) override;
  // The base state, then each present size key. A missing key, and a value that is not a
  // finite number of at least 0, keep the current size.
  void LoadState(MXmlItem& item) override;

  // Each cell's minimal size, then each row's (largest cell height + 1) and column's.
  void ComputeMinimalSizes();
  // Turns the sizes of records into pixels that fill space (nothing when space < 1): each
  // raised to its minimal size, scaled to the space, then columns below their minimum take
  // what they lack from the following ones.
  static void DistributeSpace(int space, std::vector<RowCol>& records);
  // The column bar and the row bar under (x, y) (control coordinates; -1: none); with
  // remember, the grab offsets of the drag are kept.
  void GetSplitterIndices(int x, int y, int& column, int& row, char remember);
  // The width a column bar takes (the style's "vsplittersize" plus both margins) and the
  // height of a row bar.
  int GetColumnBarSize() const;
  int GetRowBarSize() const;

  const MGrid<Cell>& GetCells() const { return m_Cells; }
  const std::vector<RowCol>& GetRows() const { return m_Rows; }
  const std::vector<RowCol>& GetColumns() const { return m_Columns; }

  MGrid<Cell> m_Cells;
  std::vector<RowCol> m_Rows;
  std::vector<RowCol> m_Columns;
  // Column and row of the border being dragged; -1: none.
  MVector2DT<int> m_DraggedBorder{-1, -1};
  int32_t m_BorderSetting = 2;
  bool m_BorderFlag = false;
  // Pointer minus the dragged bar's start when the drag began.
  MVector2DT<int> m_GrabOffset{0, 0};

 private:
  // Lays the window out again after a change of the sizes (when it is live).
  void Relayout();
  // Brings records to count entries: new records appended, the rest cut.
  static void Resize(std::vector<RowCol>& records, int count);
};
