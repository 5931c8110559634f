#pragma once
// MLayout: places some sub-controls of one control (its owner) inside the owner's client
// area. A control runs its layouts in the order they were made, each taking its share of
// the client area; the client-layout control fills what is left. A layout only borrows the
// controls it places; each of them points back at it as its placing layout.
//
// The side layouts dock a band of controls to one edge: MLayoutLeft, MLayoutTop,
// MLayoutRight and MLayoutBottom. MLayoutVertical and MLayoutHorizontal stack their
// controls over the whole area. MLayoutCorner frames the area with corner controls and four
// bands. MLayoutGrid puts its controls into the fields of a grid, row by row from the top
// left. MLayoutOccupyBorder keeps a margin free, and MLayoutSwitch shows one of its
// controls over the whole area.
//
// Threads: [main-thread] throughout.
#include <vector>

#include "gui/core/MControl.h"

class MXmlItem;

class MLayout {
 public:
  // Registers the layout as owner's last layout; owner deletes it with itself.
  explicit MLayout(MControl& owner);
  // Marks a layout that its owner's list does not hold: another layout owns and runs it.
  struct Unlisted {};
  // A layout of owner that owner's list does not hold.
  MLayout(MControl& owner, Unlisted) : m_Owner(owner) {}
  // A plain layout appended to owner's layouts that lists source's controls, with source's
  // layout space and default border, whatever source's own kind. It lists them only: each
  // keeps its placing layout, and the copy must not outlive them (a control copy's
  // layouts, see MControl's copy constructor).
  MLayout(MControl& owner, const MLayout& source);
  // Unregisters its controls, first to last; the controls survive. A control placed by
  // another layout by now keeps that one.
  virtual ~MLayout();
  MLayout(const MLayout&) = delete;
  MLayout& operator=(const MLayout&) = delete;

  // Takes control into the list (a control registered twice is listed twice) and
  // becomes its placing layout; a default layout border of 0 or more overrides the
  // control's own.
  virtual void RegisterControl(MControl& control);
  // Removes the first entry that is control, when there is one; the control's placing
  // layout always becomes none.
  virtual void UnregisterControl(MControl& control);
  // Reads the layout's own attributes, each when present: "layoutspace",
  // "deflayoutborderx" and "deflayoutbordery" (32-bit integers).
  virtual void LoadDefinition(MXmlItem& item);
  // Puts control (a sub-control of the owner) into the layout: registers it and sets its
  // layout spacing to 0 (LoadControlDefinition may set it again).
  virtual void Add(MControl& control) {
    RegisterControl(control);
    control.SetLayoutSpacing(0);
  }
  // Takes control out of the layout.
  virtual void Delete(MControl& control) { UnregisterControl(control); }
  // Reads the attributes a control's definition element carries for the layout that
  // places it; runs after Add. The base layout reads none.
  virtual void LoadControlDefinition(MControl& control, MXmlItem& item) { (void)control, (void)item; }
  // The horizontal span of control (cells of a grid); only the grid keeps spans, the
  // other layouts ignore them.
  virtual void SetHSpan(MControl& control, int span, char advance) { (void)control, (void)span, (void)advance; }

  // Answers the sizes a layout measures its controls by: the current sizes or the minimal
  // ones, each with twice the effective layout border added.
  class SizeComputer {
   public:
    virtual ~SizeComputer() = default;
    virtual int GetW(MControl& control) = 0;
    virtual int GetH(MControl& control) = 0;
  };
  class CurrentSizeComputer : public SizeComputer {
   public:
    int GetW(MControl& control) override;
    int GetH(MControl& control) override;
  };
  class MinimalSizeComputer : public SizeComputer {
   public:
    int GetW(MControl& control) override;
    int GetH(MControl& control) override;
  };

  // Adds the layout's needs inside owner's client area, its controls measured by computer:
  // the space the layout takes across the area to (usedX, usedY), the least area still
  // needed inside what is left to (remainingX, remainingY), and the spacing the layout
  // leaves towards the rest on each side. The base needs nothing.
  virtual void GetSizeOrMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY,
                                int& left, int& top, int& right, int& bottom, SizeComputer& computer) {
    (void)owner, (void)usedX, (void)usedY, (void)remainingX, (void)remainingY;
    (void)left, (void)top, (void)right, (void)bottom, (void)computer;
  }
  // GetSizeOrMinSize with the current sizes.
  virtual void GetSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                       int& top, int& right, int& bottom) {
    CurrentSizeComputer computer;
    GetSizeOrMinSize(owner, usedX, usedY, remainingX, remainingY, left, top, right, bottom, computer);
  }

  // GetSizeOrMinSize with the minimal sizes.
  virtual void GetMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                          int& top, int& right, int& bottom) {
    MinimalSizeComputer computer;
    GetSizeOrMinSize(owner, usedX, usedY, remainingX, remainingY, left, top, right, bottom, computer);
  }
  // Whether the layout lets its owner grow: bit value 1 horizontally, 2 vertically. The
  // base lets it grow in neither direction.
  virtual char DetectResizability() { return 0; }
  // Places the layout's controls inside rectangle (owner's client coordinates) and returns
  // what remains for the layouts after it and the client-layout control. The base places
  // nothing and leaves the whole rectangle.
  virtual MRectT<int> ExecuteLayout(MControl& owner, MRectT<int> rectangle) {
    (void)owner;
    return rectangle;
  }

  // Moves control (its first entry) to index of the list, clamped to the list; nothing
  // for a control the layout does not hold.
  void MoveControlTo(MControl& control, int index);

  // The spacing between the placed controls: the style's layout spacing of the first
  // placed control plus the layout space, never below 0; 0 without controls.
  int GetSpacing() const;

  // The length along axis (0 horizontal, 1 vertical) that a plastic control needs when it
  // is length long across, through its style's conversions between full and client sizes.
  // Throws the MException of GetPlasticClientSize for a class without plastic sizes.
  static int GetPlasticLength(MControl& control, int along, int length);
  // A 64-bit intermediate cut to the int32 range.
  static int ClampToInt(long long value);
  // A position the layouts give a control, cut to +-kMaxCoordinate: however large the
  // spacings and ratios of a definition, the extent of a placed rectangle stays an int.
  static constexpr int kMaxCoordinate = (1 << 30) - 1;
  static int ClampCoordinate(long long value);
  // a * b / divisor (truncated) without overflow, cut to +-2^62; divisor must not be 0.
  static long long MulDiv(long long a, long long b, long long divisor);

  MControl& GetOwner() const { return m_Owner; }
  int GetControlCount() const { return m_Controls.GetCount(); }
  // Borrowed; index 0 .. GetControlCount() - 1.
  MControl* GetControl(int index) const { return m_Controls[index]; }

  // Added to the style's spacing between the placed controls.
  int32_t m_LayoutSpace = 0;
  // The layout border given to each registered control; -1: unset, the control keeps its own.
  MVector2DT<int32_t> m_DefaultLayoutBorder{-1, -1};

 protected:
  MControl& m_Owner;
  MPointerList<MControl> m_Controls;
};

// The common machinery of the stacking layouts: the visible controls line up one after
// another along one axis (1: one under the other, heights shared; 0: side by side, widths
// shared) and share the length of that axis by their layout ratios. Each control keeps its
// per-control spacing after it, besides the layout's spacing. Negative layout ratios count
// as 0, and products of lengths and ratios are computed in 64 bits and cut to the int32
// range, so no set of definition ratios divides by 0 or wraps around.
class MLayoutSideBase : public MLayout {
 public:
  explicit MLayoutSideBase(MControl& owner) : MLayout(owner) {}
  // A layout that its owner's list does not hold (the bands of a corner layout).
  MLayoutSideBase(MControl& owner, Unlisted unlisted) : MLayout(owner, unlisted) {}

  // "space" (32-bit integer), when present, becomes control's per-control spacing.
  void LoadControlDefinition(MControl& control, MXmlItem& item) override;

  // Sums what the visible controls need along axis: ratioSum the ratios of the stretching
  // controls (plastic ones included; 64 bits, so large ratios cannot wrap), fixedTotal the
  // lengths of the others and every control's spacing, plasticStretch and plasticFixed the
  // plastic lengths for crossSize across (stored as the controls' sizes along). Returns the
  // number of visible controls.
  template <int axis>
  int CalculateLayoutTotalSize(long long& ratioSum, int& fixedTotal, int& plasticStretch, int& plasticFixed,
                               int crossSize, SizeComputer& computer);
  // The least length along axis with which every stretching control still gets its own
  // length when the free length is shared by ratio.
  template <int axis>
  int DistributeRatio(int fixedTotal, long long ratioSum, SizeComputer& computer);
  // Places the visible controls inside band: the stretching ones share what the others
  // leave, each capped by its maximal (or, when it may not grow, its minimal) length.
  template <int axis>
  void AccomplishLayout(MRectT<int> band, int fixedTotal, long long ratioSum);

  // Placed from the far end (bottom or right) towards the near end, last control first.
  bool m_ReverseOrder = false;
};

// Docks a band as thick as its thickest control to one side of the area and returns the
// area less the band and one spacing: a column at the left or right, a row at the top or
// bottom.
class MLayoutSide : public MLayoutSideBase {
 public:
  MLayoutSide(MControl& owner, MSide::Enum side) : MLayoutSideBase(owner), m_Side(side) {}
  MSide::Enum GetSide() const { return m_Side; }

  // The area less the band; unchanged without a visible control. Throws MException
  // "Invalid side-layout direction." for a side outside 0 to 3 (with a control held).
  MRectT<int> ExecuteLayout(MControl& owner, MRectT<int> area) override;
  // The band's thickness and one spacing are taken across the area; its length along
  // is needed in what is left. Throws as ExecuteLayout.
  void GetSizeOrMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                        int& top, int& right, int& bottom, SizeComputer& computer) override;
  // A single visible plastic control first takes its length across from the owner's
  // minimal client size.
  void GetMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left, int& top,
                  int& right, int& bottom) override;
  // A row lets the owner grow horizontally, a column vertically, when a visible control
  // with a ratio along it grows that way.
  char DetectResizability() override;

 protected:
  MSide::Enum m_Side;
};

class MLayoutLeft : public MLayoutSide {
 public:
  explicit MLayoutLeft(MControl& owner) : MLayoutSide(owner, MSide::Left) {}
};

class MLayoutTop : public MLayoutSide {
 public:
  explicit MLayoutTop(MControl& owner) : MLayoutSide(owner, MSide::Top) {}
};

class MLayoutRight : public MLayoutSide {
 public:
  explicit MLayoutRight(MControl& owner) : MLayoutSide(owner, MSide::Right) {}
};

class MLayoutBottom : public MLayoutSide {
 public:
  explicit MLayoutBottom(MControl& owner) : MLayoutSide(owner, MSide::Bottom) {}
};

// Fills the whole area with its stack and returns the empty rectangle {0, 0, -1, -1},
// controls or none.
class MLayoutClient : public MLayoutSideBase {
 public:
  enum Direction : int32_t { kHorizontal = 0, kVertical = 1 };
  MLayoutClient(MControl& owner, Direction direction) : MLayoutSideBase(owner), m_Direction(direction) {}
  MLayoutClient(MControl& owner, Direction direction, Unlisted unlisted)
      : MLayoutSideBase(owner, unlisted), m_Direction(direction) {}
  Direction GetDirection() const { return m_Direction; }

  MRectT<int> ExecuteLayout(MControl& owner, MRectT<int> area) override;
  // The stack's thickness and one spacing are taken across the area; its length along
  // (plastic lengths all counted) is needed in what is left; no gaps remain.
  void GetSizeOrMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                        int& top, int& right, int& bottom, SizeComputer& computer) override;
  // What its visible controls with a ratio along an axis allow, whatever the direction.
  char DetectResizability() override;

  // With no visible control expanded, the layout works in the other direction.
  bool m_SwapWhenCollapsed = false;

 private:
  Direction WorkingDirection() const;
  Direction m_Direction;
};

// One under the other, heights shared.
class MLayoutVertical : public MLayoutClient {
 public:
  explicit MLayoutVertical(MControl& owner) : MLayoutClient(owner, kVertical) {}
  MLayoutVertical(MControl& owner, Unlisted unlisted) : MLayoutClient(owner, kVertical, unlisted) {}
};

// Side by side, widths shared.
class MLayoutHorizontal : public MLayoutClient {
 public:
  explicit MLayoutHorizontal(MControl& owner) : MLayoutClient(owner, kHorizontal) {}
  MLayoutHorizontal(MControl& owner, Unlisted unlisted) : MLayoutClient(owner, kHorizontal, unlisted) {}
};

// Keeps a margin of four distances (standard units, converted by the owner's style) free
// and leaves the rest to the layouts after it; it places no control.
class MLayoutOccupyBorder : public MLayout {
 public:
  // All distances 0.
  explicit MLayoutOccupyBorder(MControl& owner) : MLayout(owner), m_Border(0, 0, 0, 0) {}
  MLayoutOccupyBorder(MControl& owner, int x1, int y1, int x2, int y2)
      : MLayout(owner), m_Border(x1, y1, x2, y2) {}
  // left, top, right and bottom distances.
  const MRectT<int>& GetBorder() const { return m_Border; }

  // The base attributes, then "x1", "y1", "x2" and "y2" (left, top, right and bottom).
  void LoadDefinition(MXmlItem& item) override;
  // Holds no control: controls declared inside the layout's element are placed by none.
  void Add(MControl& control) override { (void)control; }
  // The rectangle less the distances, never inverted: right and bottom stay at least at
  // the new left and top.
  MRectT<int> ExecuteLayout(MControl& owner, MRectT<int> rectangle) override;
  // The distances are taken across the area; no gaps remain.
  void GetSizeOrMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                        int& top, int& right, int& bottom, SizeComputer& computer) override;

 private:
  MRectT<int> m_Border;
};

// Lays the first visible of its controls over the whole area and leaves nothing; the
// others are not touched (whoever switches their visibility shows one page at a time).
class MLayoutSwitch : public MLayout {
 public:
  explicit MLayoutSwitch(MControl& owner) : MLayout(owner) {}

  // The area unchanged when no control is visible, else the empty rectangle.
  MRectT<int> ExecuteLayout(MControl& owner, MRectT<int> rectangle) override;
  // The largest of the counted controls (a plastic one as wide as it needs for the largest
  // height) raises the remaining sizes; no gaps remain.
  void GetSizeOrMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                        int& top, int& right, int& bottom, SizeComputer& computer) override;
  // What any of its controls, visible or not, allows.
  char DetectResizability() override;

  // The size also counts the hidden controls (the "overlay" element sets it).
  bool m_CountHidden = false;
};

// Frames the area on all four sides: up to four corner controls in the corners, a column
// at the left and the right and a row at the top and the bottom between them, and returns
// the inner rectangle the frame leaves. A control joins it through LoadControlDefinition
// and its required "target" (Add does nothing).
class MLayoutCorner : public MLayout {
 public:
  // The four slots of the corner controls.
  enum Corner : int { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };

  // Empty bands and slots.
  explicit MLayoutCorner(MControl& owner);
  // The bands let their controls go, then the corner controls leave; all survive.
  ~MLayoutCorner() override;

  // Nothing: the control's "target" decides where it goes.
  void Add(MControl& control) override { (void)control; }
  // Reads "target" ("corner0" to "corner3" top-left, top-right, bottom-left, bottom-right;
  // "left", "top", "right", "bottom"; any letter case). A corner target replaces the
  // slot's former control, which stays an unplaced sub-control; a band target appends the
  // control to that band with the element's "space". Throws MException "Could not find
  // required attribute (target)." without it and "Invalid target for corner layout." for
  // another text; the control then belongs to no layout.
  void LoadControlDefinition(MControl& control, MXmlItem& item) override;
  // The base operation, then the slot holding control becomes empty.
  void UnregisterControl(MControl& control) override;

  // The band thicknesses (their own spacing included), widened by the visible corner
  // controls, and the least length inside the rows (rowMinWidth) and the columns.
  void GetBorderSizes(MControl& owner, int& left, int& top, int& right, int& bottom, int& rowMinWidth,
                      int& columnMinHeight);
  MRectT<int> ExecuteLayout(MControl& owner, MRectT<int> area) override;
  // Always measured by the minimal sizes: the frame is taken across the area, the bands'
  // inner lengths are needed in what is left; no gaps remain.
  void GetSizeOrMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                        int& top, int& right, int& bottom, SizeComputer& computer) override;
  // What the four bands allow; the corner controls do not count.
  char DetectResizability() override;

  MLayoutVertical& GetLeftBand() { return m_Left; }
  MLayoutVertical& GetRightBand() { return m_Right; }
  MLayoutHorizontal& GetTopBand() { return m_Top; }
  MLayoutHorizontal& GetBottomBand() { return m_Bottom; }
  // Borrowed: the control of a corner slot, null when empty.
  MControl* GetCornerControl(Corner corner) const { return m_Corners[corner]; }

 private:
  // The spacing between the corners and the bands: the style's with a corner control
  // held, else the layout space alone; never below 0.
  int GetCornerSpacing() const;

  MLayoutVertical m_Left;
  MLayoutVertical m_Right;
  MLayoutHorizontal m_Top;
  MLayoutHorizontal m_Bottom;
  MControl* m_Corners[4] = {nullptr, nullptr, nullptr, nullptr};  // borrowed
};

// Puts its controls into the fields of a grid, row by row from the top left; a control
// may span several columns and rows. Column widths follow the controls' widths and layout
// ratios x, row heights the controls' heights (and with m_VerticalFill their ratios y).
// The grid takes the top of the area, as many rows high as it needs, and returns the area
// below it. Column counts and spans below 1 count as 1, column counts are cut at
// kMaxColumns and a span skips no further than the limits below, so no definition value
// makes the grid allocate without bound.
class MLayoutGrid : public MLayout {
 public:
  // One row of the grid.
  struct Row {
    int32_t m_Height = 0;
    bool m_Plastic = false;  // the row holds no visible control other than plastic ones
  };
  // How far a span may move the cursor by skipping fields: to row kMaxSkippedRows or
  // field kMaxSkippedFields, whichever comes first.
  static constexpr int kMaxSkippedRows = 65536;
  static constexpr long long kMaxSkippedFields = 1LL << 20;
  // The widest grid a definition may ask for (fields per row).
  static constexpr int kMaxColumns = 65536;

  // A grid of columns fields per row with its first row; the last argument does not change
  // the grid.
  MLayoutGrid(MControl& owner, int columns, int);
  // One column, as the "grid" element starts it.
  explicit MLayoutGrid(MControl& owner) : MLayoutGrid(owner, 1, 0) {}

  // Appends a row of empty fields and moves the cursor to its first field.
  void AddRow();
  // Leaves the next free field empty.
  void OmitOneField();
  // Stores span as control's horizontal span; with advance a span of 2 or more also skips
  // span - 1 fields, so the fields it covers stay empty.
  void SetHSpan(MControl& control, int span, char advance) override;
  // Puts control into the next free field (a row is added when needed; a control already
  // there leaves the layout) with spans of 1.
  void Add(MControl& control) override;
  // The base operation, then the first field holding control becomes empty.
  void UnregisterControl(MControl& control) override;
  // The base attributes, then "columns" (the fields per row; every field is emptied) and
  // "verticalfill" (flag).
  void LoadDefinition(MXmlItem& item) override;
  // "hspan" (the columns the control covers; the fields after it are skipped) and "vspan"
  // (the rows it covers; the fields below are not reserved).
  void LoadControlDefinition(MControl& control, MXmlItem& item) override;

  // Places the rows from the top of area and returns the area below the last row and one
  // row spacing; an empty grid returns area unchanged.
  MRectT<int> ExecuteLayout(MControl& owner, MRectT<int> area) override;
  // The rows are taken across the area, the columns' width is needed in what is left.
  void GetSizeOrMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                        int& top, int& right, int& bottom, SizeComputer& computer) override;
  // Horizontally when a visible control with a ratio x grows that way; vertically, with
  // vertical fill, when one with a ratio y does.
  char DetectResizability() override;

  int GetColumnCount() const { return m_Columns; }
  int GetRowCount() const { return static_cast<int>(m_Rows.size()); }
  // Borrowed: the control in field (column, row), null when empty.
  MControl* GetCell(int column, int row) const { return m_Cells[row * m_Columns + column]; }
  int GetCursorRow() const { return m_CursorRow; }
  int GetCursorColumn() const { return m_CursorColumn; }
  const Row& GetRow(int row) const { return m_Rows[row]; }

  // Non-zero: the rows share the height of the area by their layout ratios y.
  bool m_VerticalFill = false;

 private:
  // Moves the cursor one field on, into the next row after the last column.
  void AdvanceCursor();
  // Skips count fields, stopping where the grid would grow past kMaxSkippedRows rows.
  void SkipFields(long long count);
  // The spacing between rows and between columns (0 without controls).
  int GetRowGap() const;
  int GetColumnGap() const;
  // The visible control stored in field (row, column), or null.
  MControl* VisibleAt(int row, int column) const;
  // The control's span at column, cut to the columns left and at least 1.
  int SpanAt(const MControl& control, int column) const;
  // The row pass: marks and heights of every row from the controls with a vertical span
  // of 1, measured by computer (null: the current heights plus borders); returns the rows'
  // ratios y.
  std::vector<long long> MeasureRows(SizeComputer* computer);
  // The heights of the marked rows from the plastic controls at the given column widths.
  void MeasurePlasticRows(const std::vector<long long>& widths);

  int32_t m_Columns;
  int32_t m_CursorRow = 0;
  int32_t m_CursorColumn = 0;
  std::vector<Row> m_Rows;
  MPointerList<MControl, 64> m_Cells;
};
