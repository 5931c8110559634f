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
  // Releases the controls it places (their placing layout becomes none).
  virtual ~MLayout();
  MLayout(const MLayout&) = delete;
  MLayout& operator=(const MLayout&) = delete;

  // Appends control (a sub-control of the owner) and becomes its placing layout; a
  // control placed by another layout leaves that one first.
  virtual void Add(MControl& control);
  // Removes control and clears its placing layout; nothing for a control not placed here.
  virtual void Delete(MControl& control);

  MControl& GetOwner() const { return m_Owner; }
  int GetControlCount() const { return m_Controls.GetCount(); }
  // Borrowed; index 0 .. GetControlCount() - 1.
  MControl* GetControl(int index) const { return m_Controls[index]; }

 protected:
  MControl& m_Owner;
  MPointerList<MControl> m_Controls;
};

class MLayoutSide : public MLayout {
 public:
  enum Side : int { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

  MLayoutSide(MControl& owner, Side side) : MLayout(owner), m_Side(side) {}
  Side GetSide() const { return m_Side; }

 private:
  Side m_Side;
};

class MLayoutLeft : public MLayoutSide {
 public:
  explicit MLayoutLeft(MControl& owner) : MLayoutSide(owner, kLeft) {}
};

class MLayoutTop : public MLayoutSide {
 public:
  explicit MLayoutTop(MControl& owner) : MLayoutSide(owner, kTop) {}
};

class MLayoutRight : public MLayoutSide {
 public:
  explicit MLayoutRight(MControl& owner) : MLayoutSide(owner, kRight) {}
};

class MLayoutBottom : public MLayoutSide {
 public:
  explicit MLayoutBottom(MControl& owner) : MLayoutSide(owner, kBottom) {}
};
