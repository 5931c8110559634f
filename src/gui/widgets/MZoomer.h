#pragma once
// MZoomer: a zoom bar. It shows which part of a continuous range minimum .. maximum is
// visible (a start and a visible size), moves it with its scroll bar "ScrollBar" and zooms
// it with up to four small icon buttons: "ZoomIn", "ZoomOut", "ZoomDefault" (back to the
// whole range) and "ZoomLock" (freezes the zoom, not the scrolling). Its owner hears every
// change through the change event, at once.
//
// The scroll bar works in integer units: 0 .. 2^30 - 1 stand for the whole range, so a
// double d of the range is unit (d - minimum) x t and a size z is z x t units, with
// t = (2^30 - 1) / (maximum - minimum) (t = 2^30 - 1 for a range narrower than 1e-10).
//
// Every change goes through Actualise, which keeps minimum <= start, start + visible size
// <= maximum (while the range is at least the minimal page size) and visible size >=
// minimal page size, and derives the scroll bar and the buttons' enabled states from them.
// Start, visible size and the lock may live in the owner's variables (SetPosition,
// SetPageSize, SetLocked).
//
// With delegated zooming (the piano keyboard) a zoom request runs OnZoomIn or OnZoomOut at
// once instead of changing the visible size; the handler changes it.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "graphics/MStyleIndices.h"
#include "gui/core/MControl.h"
#include "params/MTypeStorage.h"

class MButton;
class MScrollBar;
class MXmlItem;

class MZoomer : public MControl {
 public:
  // The buttons a zoom bar is made with (bits of the buttons set).
  enum Buttons : uint8_t { kZoomIn = 1, kZoomOut = 2, kZoomDefault = 4, kZoomLock = 8 };
  // The scroll bar's units: 0 .. kUnits - 1.
  static constexpr int kUnits = 1 << 30;

  // A zoom bar below parent over minimum .. maximum, everything visible, with the scroll bar
  // as client and the buttons whose bits buttons holds, lined up from the outer end inwards
  // as ZoomDefault, ZoomOut, ZoomIn, ZoomLock (on the right of a horizontal bar, at the
  // bottom of a vertical one). Type "empty", no tab stop.
  MZoomer(MControl& parent, const MStringT<60>& id, MOrientation::Enum orientation, double minimum, double maximum,
          MSet<char> buttons, double minimalPageSize);
  // The zoom bar of a definition: 0 .. 1, start 0, size 1, minimal page 0.1, no parts until
  // LoadDefinition.
  MZoomer(MControl& parent, const MStringT<60>& id);

  // [main-thread] A new child button of owner showing the standard icon, with an explicit
  // border of 4 pixels along the bar, handler on its OnClick, type "nobackground", no tab
  // stop, its help its owner's, in a side layout of its own on owner (right for a horizontal
  // bar, bottom for a vertical one). With switchState (borrowed) it is a switch bound to
  // that char, shown red while its secondary state is on. Owned by the tree.
  static MButton* CreateButton(MControl& owner, char horizontal, const MStringT<60>& id, MStdIcon::Enum icon,
                               const MHandler<MOnClickParams, MEventTarget, MHandlerNoAdditionals>& handler,
                               char* switchState);

  // [main-thread] Stores range, start and visible size, then Actualise(notify).
  void SetAll(double minimum, double maximum, double start, double visibleSize, char notify);
  // [main-thread] The visible size or start as the storage says: bound to its outside
  // double, set to its value (when it carries one), or back to the own number (when it
  // carries none). Actualise(notify) when the binding or the value changed.
  void SetPageSize(MTypeStorage<double, double> size, char notify);
  void SetPosition(MTypeStorage<double, double> start, char notify);
  // [main-thread] The lock the same way; then the lock button, when there is one, shows the
  // lock in use.
  void SetLocked(MTypeStorage<char, char> lock, char notify);
  // [main-thread] Zooms in or out by the zoom factor around the centre, or keeping the value x
  // where it is in the view. Nothing while locked unless force is set. Then Actualise(notify).
  void ZoomIn(char notify, char force);
  void ZoomOut(char notify, char force);
  void ZoomInAtPos(double x, char notify, char force);
  void ZoomOutAtPos(double x, char notify, char force);
  // [main-thread] Moves the scroll bar |steps| steps (its GetStep), forward for negative
  // steps and back for positive ones. With notify each step that moved runs the bar's change
  // event, which updates the start and notifies the owner; without, only the bar moves.
  void Scroll(int steps, char notify);
  // [main-thread] Restores the invariants (header comment), sets the scroll bar and the
  // buttons' enabled states; with notify the change event runs at once and the linked
  // control repaints.
  void Actualise(char notify);
  void Actualise() override { Actualise(0); }

  // The scroll bar moved: the start follows it; Actualise(true).
  void OnScroll(MOnNotifyParams& params);
  void OnZoomInHandler(MOnClickParams& params);
  void OnZoomOutHandler(MOnClickParams& params);
  // The whole range, unless locked.
  void OnZoomDefaultHandler(MOnClickParams& params);
  // The click has toggled the lock already: only the buttons follow.
  void OnZoomLockHandler(MOnClickParams& params);

  // The control's attributes, then "vertical" (8-bit; absent or non-zero: vertical),
  // "mmin", "mmax", "minpagesize", "pagesize" and "position" (doubles); then, for a zoom
  // bar without parts yet, the scroll bar and all four buttons; Actualise(false).
  void LoadDefinition(MXmlItem& item) override;
  // The control's help, then the kind "Zoomer" with its description and one "controlitem"
  // per button kind.
  void GetHelpInfo(MXmlItem& item) override;
  bool HasHelpInfo() const override { return true; }
  // The control's state, then "mmin", "mmax", "pos" and "pagesize"; true.
  bool SaveState(MXmlItem& item) override;
  // The control's state, then the four attributes (an absent one keeps its value);
  // Actualise(false).
  void LoadState(MXmlItem& item) override;

  double GetStart() const { return m_Start.Get(); }
  double GetVisibleSize() const { return m_VisibleSize.Get(); }
  bool IsLocked() const { return m_Locked.Get() != 0; }
  // Units per value of the range (t of the header comment).
  double GetScale() const;

  MScrollBar* m_ScrollBar = nullptr;  // owned by the tree
  MButton* m_ZoomInButton = nullptr;  // owned by the tree; null: not made
  MButton* m_ZoomOutButton = nullptr;
  MButton* m_ZoomDefaultButton = nullptr;
  MButton* m_ZoomLockButton = nullptr;
  double m_Minimum = 0;
  double m_Maximum = 1;
  double m_MinimalPageSize = 0.1;

 private:
  // The own numbers of the three cells while they are not bound elsewhere.
  double m_OwnStart = 0;
  double m_OwnVisibleSize = 1;
  char m_OwnLocked = 0;

 public:
  MTypeStorage<double, double> m_Start{&m_OwnStart};
  MTypeStorage<double, double> m_VisibleSize{&m_OwnVisibleSize};
  // Borrowed: repainted after every notified change; null: none.
  MControl* m_LinkedControl = nullptr;
  MTypeStorage<char, char> m_Locked{&m_OwnLocked};
  // The visible size is multiplied by it to zoom in and divided by it to zoom out.
  double m_ZoomFactor = 0.8;
  double m_SecondFactor = 0.15;
  bool m_DelegatedZoom = false;
  MEvent<MOnNotifyParams> m_OnZoomIn;
  MEvent<MOnNotifyParams> m_OnZoomOut;

 private:
  // The scroll bar and the buttons whose bits buttons holds.
  void MakeParts(MOrientation::Enum orientation, MSet<char> buttons);
  // Whether a zoom may change the visible size now.
  bool MayZoom(char force) const { return force || !IsLocked(); }
  // Runs a delegated zoom request at once.
  void RequestZoom(MEvent<MOnNotifyParams>& request);
};
