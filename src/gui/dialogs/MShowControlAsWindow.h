#pragma once
// Pop-up windows: a control of a window's tree lifted out and shown as a window of its own,
// then put back exactly where it was (MShowControlAsWindow), and the menu window that opens
// at the pointer (MWindowMenu). Placing a window at a screen point or over a control is
// MControl's (SetMenuPosition, PlaceWindowOverControl).
//
// Threads: [main-thread] throughout.
#include "gui/core/MControl.h"
#include "kernel/MEvent.h"
#include "kernel/MRect.h"

class MLayout;

class MShowControlAsWindow : public MEventTarget {
 public:
  MShowControlAsWindow() = default;
  ~MShowControlAsWindow() override = default;
  MShowControlAsWindow(const MShowControlAsWindow&) = delete;
  MShowControlAsWindow& operator=(const MShowControlAsWindow&) = delete;

  // Takes control out of its parent and shows it as a window of owner's window (none when
  // owner is the module's root control), captioned caption (the control's own caption when
  // empty). Where it stood is recorded: parent, the layout that placed it and its index
  // there, or its being the parent's client-layout control, its visibility, caption type and
  // control type. The rectangle the window had when it was last hidden comes back. A failure
  // (MException) leaves the control where it got to.
  void Show(MControl& control, MControl& owner, const MStringT<60>& caption);
  // Puts the shown control back: its window rectangle is kept for the next Show, the window
  // hides and loses its native window, and the control returns to its parent at its place
  // in the layout (or as the client-layout control) with its caption type, control type and
  // visibility. Nothing when no control is shown.
  void Hide();

  // The control shown now (borrowed; null when none).
  MControl* GetControl() const { return m_Control; }
  // Whether a window rectangle was kept, and the rectangle (screen pixels, inclusive).
  bool HasSavedRect() const { return m_RectSaved; }
  const MRectT<int>& GetSavedRect() const { return m_SavedRect; }

 private:
  // The shown control or its former parent is destroyed: it is forgotten.
  void OnControlDestroyed(MOnNotifyParams& params);
  void OnParentDestroyed(MOnNotifyParams& params);
  // Forgets the control and the former parent and stops listening to them.
  void Forget();

  MControl* m_Control = nullptr;
  MControl* m_Parent = nullptr;
  MLayout* m_Layout = nullptr;
  int m_LayoutIndex = -1;
  bool m_WasClientLayout = false;
  bool m_WasVisible = false;
  MCaptionType::Enum m_CaptionType = MCaptionType::None;
  MControlType::Enum m_ControlType = MControlType::Control;
  MRectT<int> m_SavedRect;
  bool m_RectSaved = false;
};

// The window of a pop-up menu: a window of the module owned by owner's window, without
// caption, that closes when another window is activated.
class MWindowMenu : public MWindow {
 public:
  MWindowMenu(MControl& owner, const MStringT<60>& id);
  // Opens the menu at the pointer, fitted into the screen that holds the pointer, and runs
  // it modally; the value that ended it.
  MModalValue::Enum ExecuteModal();
};
