#pragma once
// MLayout: places some sub-controls of one control (its owner) inside the owner's client
// area. A control runs its layouts in the order they were made, each taking its share of
// the client area; the client-layout control fills what is left. A layout only borrows the
// controls it places; each of them points back at it as its placing layout.
//
// The side layouts stack their controls along one edge: MLayoutLeft, MLayoutTop,
// MLayoutRight and MLayoutBottom. MLayoutGrid puts its controls into the fields of a grid,
// row by row from the top left. MLayoutVertical and MLayoutHorizontal stack their controls;
// MLayoutOccupyBorder keeps a margin free, and MLayoutSwitch shows one of its controls over
// the whole area.
//
// Threads: [main-thread] throughout.
#include <vector>

#include "gui/MControl.h"

class MXmlItem;

class MLayout {
 public:
  // Registers the layout as owner's last layout; owner deletes it with itself.
  explicit MLayout(MControl& owner);
  // Unregisters its controls, first to last; the controls survive.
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

class MLayoutSide : public MLayout {
 public:
  MLayoutSide(MControl& owner, MSide::Enum side) : MLayout(owner), m_Side(side) {}
  MSide::Enum GetSide() const { return m_Side; }

 private:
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

// Stacks its controls top to bottom (MLayoutVertical) or left to right (MLayoutHorizontal)
// in the order added.
class MLayoutVertical : public MLayout {
 public:
  explicit MLayoutVertical(MControl& owner) : MLayout(owner) {}
};

class MLayoutHorizontal : public MLayout {
 public:
  explicit MLayoutHorizontal(MControl& owner) : MLayout(owner) {}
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

// Rows and columns along the four sides of its owner with a spacing between them; the
// controls added to the bottom row or to the right column are stacked along that edge.
class MLayoutCorner : public MLayout {
 public:
  explicit MLayoutCorner(MControl& owner) : MLayout(owner) {}
  void AddBottom(MControl& control) {
    Add(control);
    m_Bottom.Add(&control);
  }
  void AddRight(MControl& control) {
    Add(control);
    m_Right.Add(&control);
  }
  int GetBottomCount() const { return m_Bottom.GetCount(); }
  int GetRightCount() const { return m_Right.GetCount(); }

  // Pixels between the rows and columns and the area they surround.
  int32_t m_Spacing = 0;

 private:
  MPointerList<MControl> m_Bottom;
  MPointerList<MControl> m_Right;
};

class MLayoutGrid : public MLayout {
 public:
  // One row of the grid.
  struct Row {
    int32_t m_Height = 0;
    bool m_Plastic = false;  // the row holds no visible control other than plastic ones
  };

  // A grid of columns fields per row with its first row; the last argument does not change
  // the grid.
  MLayoutGrid(MControl& owner, int columns, int);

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

  int GetColumnCount() const { return m_Columns; }
  int GetRowCount() const { return static_cast<int>(m_Rows.size()); }
  // Borrowed: the control in field (column, row), null when empty.
  MControl* GetCell(int column, int row) const { return m_Cells[row * m_Columns + column]; }
  int GetCursorRow() const { return m_CursorRow; }
  int GetCursorColumn() const { return m_CursorColumn; }

  // Non-zero: the rows share the height of the area by their layout ratios y.
  bool m_VerticalFill = false;

 private:
  // Moves the cursor one field on, into the next row after the last column.
  void AdvanceCursor();

  int32_t m_Columns;
  int32_t m_CursorRow = 0;
  int32_t m_CursorColumn = 0;
  std::vector<Row> m_Rows;
  MPointerList<MControl, 64> m_Cells;
};
