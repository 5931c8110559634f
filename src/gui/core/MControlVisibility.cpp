// Visibility, enabling and collapsing of controls, showing and hiding windows, and the
// members that hand painting questions on to the window's style.
#include <algorithm>

#include "gui/core/MControl.h"
#include "gui/core/MRenderer.h"
#include "styles/MStyle.h"
#include "gui/core/MWindows.h"

namespace {

// Switches controls and windows between shown and hidden, enabled and disabled, expanded and
// collapsed, and answers what a painter asks about a control. A change sets the flag first, then
// tells those affected, moves the focus away if needed and repeats the layout. Until the window
// has kWindowInitialized, SetVisible and SetCollapsed change state without laying out. Fonts,
// colours and backgrounds come from the window's style, which may be absent.
MWindowSystem* VisibilityWindowSystem() {
  return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
}

// Clears a flag of a control for a scope and puts its former value back on every exit.
class FlagSuspension {
 public:
  // The former value is taken before the body clears the flag, so the destructor can restore it.
  FlagSuspension(MControl& control, int flag) : m_Control(control), m_Flag(flag), m_Was(control.HasControlFlag(flag)) {
    control.SetControlFlag(flag, false);
  }
  ~FlagSuspension() { m_Control.SetControlFlag(m_Flag, m_Was); }
  FlagSuspension(const FlagSuspension&) = delete;
  FlagSuspension& operator=(const FlagSuspension&) = delete;

 private:
  MControl& m_Control;
  int m_Flag;
  bool m_Was;
};

// Whether the focus of control's window lies at control or below it: the active children
// lead from the window down to control.
bool HoldsFocus(const MControl& control) {
  const MControl* window = control.GetWindow();
  if (!window->m_FocusedControl) return false;
  const MControl* c = &control;
  while (c->GetParent() && c->GetParent()->m_FocusPathChild == c) c = c->GetParent();
  // The climb stops at the first parent whose active child is another control. Only an unbroken
  // path reaches the window.
  return c == window;
}

// Gives the focus to the first focusable control after control in its window's chain.
void PassFocusOn(MControl& control) {
  // Ends at the end of the chain or when it comes round to control again; if nothing can take the
  // focus, it stays where it was.
  for (MControl* next = control.GetChainNext(); next && next != &control; next = next->GetChainNext())
    if (next->IsFocusable()) {
      next->SetFocus();
      return;
    }
}

}  // namespace

// ---- Visibility ----------------------------------------------------------------------------

bool MControl::IsVisibleButMayBeEmpty() const {
  for (const MControl* c = this; c; c = c->m_Parent)
    if (!c->m_Flags.Has(MControlFlag::kVisible)) return false;
  return true;
}

bool MControl::IsVisible() const {
  const MVector2DT<int> size = GetEffectiveSize();
  // Only the control's own size is tested; for its ancestors the visible flag alone counts.
  return size.x > 0 && size.y > 0 && IsVisibleButMayBeEmpty();
}

// Returns true when the control's own flag changed, even if a hidden ancestor means nothing
// changes on screen.
bool MControl::SetVisible(char visible) {
  const bool show = visible != 0;
  if (m_Flags.Has(MControlFlag::kVisible) == show) return false;
  if (show && !m_Flags.Has(MControlFlag::kShowable)) return false;
  // Must be asked before the flag changes, since a hidden control always answers false.
  const bool wasVisible = IsVisible();
  m_Flags.Set(MControlFlag::kVisible, show);
  // The label only gets its flag; its layout follows with the parent's below.
  if (m_LabelControl) m_LabelControl->m_Flags.Set(MControlFlag::kVisible, show);
  if (!show && wasVisible) NotifyHide();
  if (!m_Window->m_Flags.Has(MControlFlag::kWindowInitialized)) return true;
  // HoldsFocus also covers a focus deeper inside, so hiding a panel moves the focus out of its
  // sub-controls.
  if (!show && HoldsFocus(*this)) PassFocusOn(*this);
  if (!m_Parent) {
    Invalidate();
    return true;
  }
  // A hidden parent is not laid out for this.
  if (m_Parent->IsVisible()) m_Parent->Initialize();
  return true;
}

// Tells the renderer and the event handler of this control, then goes down. Only the sub-controls'
// own flags are tested, because IsVisible is already false for all of them once the ancestor's
// flag is off. A sub-control hidden on its own is skipped with everything below it.
void MControl::NotifyHide() {
  if (MRenderer* renderer = m_Window->m_Renderer) renderer->HideControl(*this);
  MSystemEventParams event;
  event.m_Kind = MSystemEventParams::kHide;
  event.m_Control = m_Window;
  EventDispatcher(event);
  for (int i = 0; i < m_SubControls.GetCount(); ++i)
    if (m_SubControls[i]->m_Flags.Has(MControlFlag::kVisible)) m_SubControls[i]->NotifyHide();
}

void MControl::SetEnabled(char enabled) {
  // Besides saving work, this ends the recursion through labels once the state is reached.
  if (m_Flags.Has(MControlFlag::kEnabled) == (enabled != 0)) return;
  m_Flags.Set(MControlFlag::kEnabled, enabled != 0);
  Invalidate();
  if (m_LabelControl) m_LabelControl->SetEnabled(enabled);
  if (!enabled && HoldsFocus(*this)) PassFocusOn(*this);
}

// ---- Windows -------------------------------------------------------------------------------

void MControl::Show() {
  if (!IsTopLevel()) return;
  // The native window has to exist before its position can be read below.
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) CreateSystemWindow(m_Caption, 0, m_Position, m_Size, nullptr, 0);
  MWindowSystem* system = VisibilityWindowSystem();
  m_Flags.Set(MControlFlag::kVisible, true);
  m_Flags.Set(MControlFlag::kWindowShown, true);
  {
    // Reading the position must not set off a layout or a native update. The flag is back at the
    // closing brace, so the test that follows sees its real value.
    FlagSuspension suspended(*m_Window, MControlFlag::kWindowInitialized);
    if (system) m_Position = system->GetPositionAndSize(*this).GetTopLeft();
  }
  if (!m_Window->m_Flags.Has(MControlFlag::kWindowInitialized) || m_Window == this) {
    FirstInitialize();
  } else if (m_Flags.Has(MControlFlag::kVisible)) {
    Invalidate();
    InitializeAllControls();
  }
  if (!m_FocusedControl) FocusAlongChain(true);
  if (system) system->Show(*this);
  // Hide does not clear kWindowShown, so owned windows that were hidden together with this one
  // come back with it.
  for (int i = 0; i < m_OwnedWindows.GetCount(); ++i)
    if (m_OwnedWindows[i]->m_Flags.Has(MControlFlag::kWindowShown)) m_OwnedWindows[i]->Show();
  // Comes last, because the owned windows activate themselves in their own Show.
  Activate();
}

void MControl::Hide() {
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  m_Flags.Set(MControlFlag::kRunningModally, false);
  // Saved while the native window is still up, since SaveState asks it whether it is maximized.
  // With kSaveOnlyWhenConfirmed, a dialog closed with a result other than None or Ok keeps its
  // former file.
  if (m_Window == this && m_Flags.Has(MControlFlag::kAutoSaveState) &&
      (!m_Flags.Has(MControlFlag::kSaveOnlyWhenConfirmed) || m_ModalResult == MModalValue::None ||
       m_ModalResult == MModalValue::Ok))
    SaveState();
  for (int i = 0; i < m_OwnedWindows.GetCount(); ++i) m_OwnedWindows[i]->Hide();
  // Only a window that holds the capture has one to release.
  const bool captured = m_CaptureChild != nullptr;
  for (MControl* c = this; c; c = c->m_Parent) c->m_CaptureChild = nullptr;
  if (captured) ReleaseCaptureOfTopAncestor();
  if (MWindowSystem* system = VisibilityWindowSystem()) system->Hide(*this);
  m_Flags.Set(MControlFlag::kVisible, false);
  NotifyHide();
}

// ---- Collapsing ----------------------------------------------------------------------------

namespace {

// Applies a collapsed-state change to control's storage; true when the byte in use or its
// value changed.
bool ApplyCollapsed(MTypeStorage<char, char>& storage, char& own, uint8_t& changedMark,
                    const MTypeStorage<char, char>& change) {
  // The storage either holds its own byte or points to one elsewhere. A linked change links the
  // storage and keeps its present value in own; a changed number is written to the byte in use,
  // linked or not; an unchanged number undoes a link and brings own back. An own 1 linked to a 0
  // thus reads 0, and 1 again once unlinked.
  char* const before = storage.GetPointer();
  const char value = storage.GetRaw();
  if (!change.IsOwnNumber()) {
    if (storage.IsOwnNumber()) own = storage.GetRaw();
    storage = MTypeStorage<char, char>(change.GetPointer());
    changedMark = 1;
  } else if (change.IsChanged()) {
    storage.Set(change.GetRaw());
    changedMark = 1;
  } else if (!storage.IsOwnNumber()) {
    storage = MTypeStorage<char, char>(own);
  }
  // Linking to another byte counts as a change even when both hold the same value.
  return before != storage.GetPointer() || value != storage.GetRaw();
}

}  // namespace

void MControl::SetCollapsed(MTypeStorage<char, char> collapsed) {
  if (!ApplyCollapsed(m_Collapsed, m_OwnCollapsed, m_CollapsedChanged, collapsed)) return;
  OnCollapsedChanged();
  // The group is a ring: each member takes the same change, and the loop ends when it returns to
  // this control.
  for (MControl* c = m_CollapseGroupNext; c && c != this; c = c->m_CollapseGroupNext)
    if (ApplyCollapsed(c->m_Collapsed, c->m_OwnCollapsed, c->m_CollapsedChanged, collapsed)) c->OnCollapsedChanged();

  MControl& window = *m_Window;
  if (!window.m_Flags.Has(MControlFlag::kWindowInitialized)) return;
  if (!m_Parent) {
    m_Flags.Set(MControlFlag::kMinimalSizeValid, false);
    if (IsTopLevel()) {
      FirstInitialize();
    } else if (IsVisible()) {
      Invalidate();
      InitializeAllControls();
    }
    if (m_Flags.Has(MControlFlag::kSystemWindowCreated)) UpdateSystemWindowPositionAndSize();
    return;
  }

  // The window's size before any layout, needed for both directions below.
  MVector2DT<int> size = window.GetEffectiveSize();
  const bool collapsedNow = IsCollapsed();
  if (collapsedNow && m_Flags.Has(MControlFlag::kShrinkWindowOnCollapse)) {
    if (MStyle* style = window.GetStyleForWindow()) style->SetMinimalSizeAfterCollapse(window);
    // From now on SaveState writes no size for this window, so the shrunken one does not replace
    // the stored one.
    window.m_Flags.Set(MControlFlag::kSaveWindowSize, false);
  }
  if (collapsedNow) {
    if (MStyle* style = GetStyleForWindow()) m_CollapsedSize = style->GetCollapsedControlSize(*this);
    // These flags were set when the control was last expanded, so collapsing gives back only space
    // the window gained then. With a height of 300, a collapsed height of 24 and a window of 700,
    // the window goes to 424. The maximum with 0 keeps it from growing.
    const bool grewX = m_Flags.Has(MControlFlag::kGrewHorizontally);
    const bool grewY = m_Flags.Has(MControlFlag::kGrewVertically);
    if (grewX) size.x -= std::max(0, m_Size.x - m_CollapsedSize.x);
    if (grewY) size.y -= std::max(0, m_Size.y - m_CollapsedSize.y);
    if (grewX || grewY) window.SetSize(size);
  }
  window.m_Flags.Set(MControlFlag::kMinimalSizeValid, false);
  if (window.m_Flags.Has(MControlFlag::kWindowInitialized)) window.FirstInitialize();
  if (!collapsedNow) {
    const MVector2DT<int> now = window.GetEffectiveSize();
    // Remembers for the next collapse whether the layout had to enlarge the window: 424 before and
    // 700 now sets kGrewVertically.
    m_Flags.Set(MControlFlag::kGrewHorizontally, size.x < now.x);
    m_Flags.Set(MControlFlag::kGrewVertically, size.y < now.y);
  }
}

// ---- Painting questions ----------------------------------------------------------------------

MControlType::Enum MControl::GetContainerType() const {
  // Starts at the parent, so the control's own type does not count. Types not listed are passed
  // over, and without a match the answer is Window.
  for (const MControl* c = m_Parent; c; c = c->m_Parent) {
    switch (c->m_ControlType) {
      case MControlType::Window:
      case MControlType::Panel:
      case MControlType::Control:
      case MControlType::Display:
      case MControlType::Edit:
      case MControlType::Menu:
        return c->m_ControlType;
      default:
        break;
    }
  }
  return MControlType::Window;
}

MColor MControl::GetColorizeValue() const {
  MColor color = m_Colorize;
  // Relies on the order of the enumeration: types from Static on follow EnableColorize, those
  // before it EnableColorizePanels. When switched off, only alpha becomes 0 and the colour itself
  // is kept.
  const bool on = m_ControlType >= MControlType::Static ? MWindows::EnableColorize : MWindows::EnableColorizePanels;
  if (!on) color.a = 0;
  return color;
}

// The numbers in the set are 0 enabled, 1 focused, 2 pointer inside, 3 pressed. The last two also
// need kMouseReactive or kShowPressed, so a control without these flags paints the same under the
// pointer. A focus in a sub-control does not count.
MControlState::Set MControl::GetControlState() {
  MControlState::Set state;
  if (IsEnabled()) state << 0;
  if (m_Window->m_FocusedControl == this) state << 1;
  if (m_Flags.Has(MControlFlag::kPointerInside) && m_Flags.Has(MControlFlag::kMouseReactive)) state << 2;
  if (m_Flags.Has(MControlFlag::kLeftPressed) && m_Flags.Has(MControlFlag::kShowPressed)) state << 3;
  return state;
}

// Null when the window has no style, so callers must test the result.
MFont* MControl::GetFontObject() {
  MStyle* style = GetStyleForWindow();
  return style ? style->GetFont(m_ControlFont, this, GetControlState()) : nullptr;
}

MColor MControl::GetColor(MStdColor::Enum color) {
  MStyle* style = GetStyleForWindow();
  return style ? style->GetColor(color, this, GetControlState()) : MColor();
}

// Returns true even when there is no style and nothing was painted.
bool MControl::PaintBackground(MDrawer& drawer) {
  if (MStyle* style = GetStyleForWindow()) style->PaintBackground(*this, drawer);
  return true;
}
