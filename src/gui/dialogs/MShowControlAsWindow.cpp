// Placing pop-up windows at a screen point or over a control, a control shown as a window
// for a while, and the menu window.
#include "gui/dialogs/MShowControlAsWindow.h"

#include <algorithm>

#include "gui/layout/MLayout.h"
#include "styles/MStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "kernel/MException.h"

namespace {

MWindowSystem* System() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

bool HasNativeWindow(const MControl& window) {
  return window.IsTopLevel() && window.HasControlFlag(MControlFlag::kSystemWindowCreated);
}

// Where a window of size starting at position ends up inside screen: moved left and up so
// that it ends at the right and bottom edges, then right and down so that it starts inside.
// An empty screen (no window system) changes nothing.
MVector2DT<int> FitIntoScreen(MVector2DT<int> position, const MVector2DT<int>& size, const MRectT<int>& screen) {
  if (screen.IsEmpty()) return position;
  // The right and bottom edges are inclusive, hence the ones. With right = 1919, a window 200 wide
  // at 1800 would end at 1999, so it moves to 1919 - 200 + 1 = 1720 and ends exactly at 1919.
  if (position.x + size.x - 1 > screen.right) position.x = screen.right - size.x + 1;
  if (position.y + size.y - 1 > screen.bottom) position.y = screen.bottom - size.y + 1;
  // Applied last so that it wins for a window larger than the screen: the top left corner stays
  // inside and the excess runs off to the right and bottom.
  position.x = std::max(position.x, screen.left);
  position.y = std::max(position.y, screen.top);
  return position;
}

// A window forgets where the pointer was and what had the focus.
void ResetPointerAndFocus(MControl* window) {
  if (!window) return;
  window->LetMouseLeave();
  if (MControl* hovered = window->m_HoverChild) {
    hovered->LetMouseLeave();
    window->m_HoverChild = nullptr;
  }
  window->m_FocusedControl = nullptr;
  window->m_FocusPathChild = nullptr;
}

}  // namespace

// ---- Placement -------------------------------------------------------------------------------

void MControl::SetMenuPosition(const MVector2DT<int>& point) {
  MWindowSystem* system = System();
  // The point picks the screen. Without a window system the rectangle is empty and FitIntoScreen
  // returns the point unchanged.
  const MRectT<int> screen = system ? system->GetScreenRect(&point) : MRectT<int>();
  const MVector2DT<int> position = FitIntoScreen(point, GetEffectiveSize(), screen);
  if (system && HasNativeWindow(*this)) system->SetPosition(*this, position);
}

void MControl::PlaceWindowOverControl(MControl& target, char below) {
  m_Flags.Set(MControlFlag::kMoveToScreenCenter, false);
  m_Flags.Set(MControlFlag::kSaveWindowPosition, false);
  // The size must be settled before GetEffectiveSize is read below, because the centring and the
  // fit both depend on it.
  DetectMinimalSize();
  m_Flags.Set(MControlFlag::kMinimalSizeValid, true);

  MWindowSystem* system = System();
  MControl* targetWindow = target.GetWindow();
  const bool targetOnScreen = system && targetWindow && HasNativeWindow(*targetWindow);
  // Where the target's window lies on the screen.
  const MVector2DT<int> origin =
      targetOnScreen ? system->GetMouseCursorPos() - system->GetWindowMouseCursorPos(*targetWindow) : MVector2DT<int>();
  const MVector2DT<int> targetSize = target.GetEffectiveSize(), size = GetEffectiveSize();
  // The origin turns window coordinates into screen coordinates. With the pointer at (500, 400) on
  // the screen and at (120, 50) in the window, the window starts at (380, 350).
  MVector2DT<int> position = target.m_TotalPosition + origin;
  // Centres over the target: for a target at x = 480 that is 100 wide and a window 160 wide, 480 +
  // 50 - 80 = 450.
  position.x += targetSize.x / 2 - size.x / 2;
  if (below) position.y += targetSize.y;

  MRectT<int> screen;
  if (system) screen = targetOnScreen ? system->GetControlScreenRect(*targetWindow) : system->GetScreenRect(nullptr);
  m_Position = FitIntoScreen(position, size, screen);
  AcceptResize(m_Size);
  UpdateSystemWindowPositionAndSize();
}

// ---- A control shown as a window -------------------------------------------------------------

void MShowControlAsWindow::Show(MControl& control, MControl& owner, const MStringT<60>& caption) {
  // Show records where the control sits, detaches it and turns it into a window; Hide uses the
  // record to put it back. The record holds one control, so each Show needs its Hide before the
  // next one.
  MControl* parent = control.GetParent();
  m_Parent = parent;
  m_CaptionType = control.m_CaptionType;
  m_ControlType = control.m_ControlType;
  m_Layout = control.m_PlacingLayout;
  // Stays -1 when the control is in no layout; otherwise it becomes the place Hide moves the
  // control back to.
  m_LayoutIndex = -1;
  if (m_Layout)
    for (int i = 0; i < m_Layout->GetControlCount() && m_LayoutIndex < 0; ++i)
      if (m_Layout->GetControl(i) == &control) m_LayoutIndex = i;
  m_WasVisible = control.IsVisible();
  m_WasClientLayout = parent && parent->GetClientLayout() == &control;
  // The parent has to let go of its client control before the control loses its parent below.
  if (m_WasClientLayout) {
    control.SetControlFlag(MControlFlag::kIsClientLayoutControl, false);
    parent->SetClientLayout(nullptr);
  }
  MControl* parentWindow = parent ? parent->GetWindow() : nullptr;
  // Both are watched because either can be destroyed while the window is open; the handlers then
  // drop the pointers Hide would use.
  if (parent) parent->m_OnDestroy.Add(this, &MShowControlAsWindow::OnParentDestroyed);
  control.m_OnDestroy.Add(this, &MShowControlAsWindow::OnControlDestroyed);
  m_Control = &control;

  try {
    control.SetParent(nullptr);
    control.SetControlFlag(MControlFlag::kVisible, true);
    control.MakeWindow(&owner, caption.IsEmpty() ? control.GetCaption() : caption, 1, MVector2DT<int>(),
                       MVector2DT<int>(1, 1), 0);
    ResetPointerAndFocus(parentWindow);
    ResetPointerAndFocus(&control);
    // Set by an earlier Hide, so from the second showing on the window reopens where it was, with
    // the size it had.
    if (m_RectSaved) {
      control.m_Position = MVector2DT<int>(m_SavedRect.left, m_SavedRect.top);
      control.AcceptResize(MVector2DT<int>(m_SavedRect.GetWidth(), m_SavedRect.GetHeight()));
      control.UpdateSystemWindowPositionAndSize();
    }
    if (control.HasControlFlag(MControlFlag::kWindowInitialized)) control.FirstInitialize();
    control.m_HelpRoot = true;
    control.SetControlFlag(MControlFlag::kSaveSubControlState, false);
    control.Show();
  } catch (MException&) {
  }
  // Tests the member, not the local copy: OnParentDestroyed clears m_Parent if the parent went
  // away during the calls above.
  if (parentWindow && m_Parent && parentWindow->HasControlFlag(MControlFlag::kWindowInitialized))
    parentWindow->Initialize();
}

void MShowControlAsWindow::Hide() {
  MControl* control = m_Control;
  // Nothing is shown, either because Hide has already run or because the control was destroyed; a
  // second call ends here.
  if (!control) return;
  try {
    MWindowSystem* system = System();
    // The rectangle has to be read while the system window exists; it is destroyed a few lines
    // below.
    if (system && HasNativeWindow(*control)) {
      m_SavedRect = system->GetPositionAndSize(*control);
    } else {
      m_SavedRect = MRectT<int>::FromPositionAndSize(control->m_Position, control->GetEffectiveSize());
    }
    m_RectSaved = true;
    control->Hide();
    control->DestroySystemWindow();
    MControl* parent = m_Parent;
    ResetPointerAndFocus(parent ? parent->GetWindow() : nullptr);
    ResetPointerAndFocus(control);
    if (parent) {
      control->SetParent(parent);
      control->m_CaptionType = m_CaptionType;
      control->m_ControlType = m_ControlType;
      control->Initialize();
      // The layout may have gone with a rebuild of the parent meanwhile.
      bool layoutAlive = false;
      // Compares pointers only. m_Layout may point to a deleted layout, so it must not be used
      // until it is found among the parent's present ones.
      for (int i = 0; i < parent->GetLayouts().GetCount() && !layoutAlive; ++i)
        layoutAlive = parent->GetLayouts()[i] == m_Layout;
      if (m_Layout && layoutAlive) {
        m_Layout->Add(*control);
        // Add alone does not bring back the old order, so the control is moved to the index Show
        // recorded.
        m_Layout->MoveControlTo(*control, m_LayoutIndex);
      } else if (m_WasClientLayout) {
        // Another control may have become the client control meanwhile; it loses the mark before
        // this one takes its place.
        if (MControl* other = parent->GetClientLayout())
          other->SetControlFlag(MControlFlag::kIsClientLayoutControl, false);
        parent->SetClientLayout(control);
      }
    }
    control->SetControlFlag(MControlFlag::kVisible, m_WasVisible);
    // With the parent gone the control was not attached again, so the window found here need not
    // be the one it came from.
    MControl* window = control->GetWindow();
    window->SetControlFlag(MControlFlag::kMinimalSizeValid, false);
    window->Initialize();
  } catch (MException&) {
  }
  // Also runs after a caught MException, so the helper can be used for another Show.
  Forget();
}

void MShowControlAsWindow::Forget() {
  // Unsubscribes before the pointers are cleared; otherwise a later destruction would call into
  // this object for a control it no longer tracks.
  if (m_Control) m_Control->m_OnDestroy.Delete(this);
  if (m_Parent) m_Parent->m_OnDestroy.Delete(this);
  m_Control = nullptr;
  m_Parent = nullptr;
  m_Layout = nullptr;
}

void MShowControlAsWindow::OnControlDestroyed(MOnNotifyParams&) { Forget(); }

void MShowControlAsWindow::OnParentDestroyed(MOnNotifyParams&) {
  // Keeps m_Control: the window stays open, and Hide still closes it but skips the reattachment.
  m_Parent->m_OnDestroy.Delete(this);
  m_Parent = nullptr;
  m_Layout = nullptr;
}

// ---- The menu window -------------------------------------------------------------------------

namespace {
MControl& ModuleRootOf(MControl& owner) {
  // The same walk as in MDialogRoot: the top of the tree, or the module's root control when the
  // top is not that root but has a module.
  MControl* top = &owner;
  while (top->GetParent()) top = top->GetParent();
  if (top->HasControlFlag(MControlFlag::kModuleRoot) || !top->m_Module) return *top;
  return top->m_Module->GetRootControl();
}
}  // namespace

MWindowMenu::MWindowMenu(MControl& owner, const MStringT<60>& id) : MWindow(&ModuleRootOf(owner), id) {
  // Starts at 1 by 1 with no place of its own; ExecuteModal finds the size and position just
  // before the menu runs.
  MakeWindow(&owner, MStringT<60>(), 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  m_Flags.Set(MControlFlag::kMoveToScreenCenter, false);
  m_Flags.Set(MControlFlag::kAutoSaveState, false);
  m_Flags.Set(MControlFlag::kMoveByCaption, false);
  m_Flags.Set(MControlFlag::kCancelWhenOutside, true);
  m_CaptionType = MCaptionType::None;
  if (m_Flags.Has(MControlFlag::kWindowInitialized)) Initialize();
  m_ControlType = MControlType::Menu;
}

MModalValue::Enum MWindowMenu::ExecuteModal() {
  // Must precede SetMenuPosition, which uses the effective size to keep the menu inside the
  // screen.
  DetectMinimalSize();
  MWindowSystem* system = System();
  // Without a native window the pointer counts as (0, 0), and SetMenuPosition then moves nothing.
  const MVector2DT<int> pointer =
      system && HasNativeWindow(*GetWindow()) ? system->GetMouseCursorPos() : MVector2DT<int>();
  SetMenuPosition(pointer);
  return DoModal();
}
