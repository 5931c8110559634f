#pragma once
// MLayout: places some sub-controls of one control (its owner) inside the owner's client
// area. A control runs its layouts in the order they were made, each taking its share of
// the client area; the client-layout control fills what is left. A layout only borrows the
// controls it places; each of them points back at it as its placing layout.
//
// The side layouts stack their controls along one edge: MLayoutLeft, MLayoutTop,
// MLayoutRight and MLayoutBottom.
//
// Threads: [main-thread] throughout.
#include "gui/MControl.h"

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
  // Puts control (a sub-control of the owner) into the layout.
  virtual void Add(MControl& control) { RegisterControl(control); }
  // Takes control out of the layout.
  virtual void Delete(MControl& control) { UnregisterControl(control); }

  // Adds the minimal need of the layout's controls inside owner's client area: the space
  // they take to (usedX, usedY), the least area left for what follows raised into
  // (remainingX, remainingY), and the outer margins the layout leaves on each side. The
  // base needs nothing.
  virtual void GetMinSize(MControl& owner, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left,
                          int& top, int& right, int& bottom) {
    (void)owner, (void)usedX, (void)usedY, (void)remainingX, (void)remainingY;
    (void)left, (void)top, (void)right, (void)bottom;
  }
  // Whether the layout lets its owner grow: bit value 1 horizontally, 2 vertically. The
  // base lets it grow in neither direction.
  virtual char DetectResizability() { return 0; }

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
