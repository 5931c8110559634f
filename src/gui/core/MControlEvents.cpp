// The input side of MControl: routing system events through a window's tree, the press
// memories, pointer capture and click events, the keyboard focus, window activation and the
// pointer's cursor.
#include <algorithm>
#include <cstdint>

#include "gui/core/MControl.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/lists/MMenu.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MList.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;
using F = MControlFlag::Enum;

MWindowSystem* System() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

// Key codes the default handlers react to.
using namespace MKeyCodes;

bool IsMouseKind(int kind) { return kind >= E::kButtonPress && kind <= E::kPointerLeft; }
bool IsKeyKind(int kind) { return kind >= E::kKeyDown && kind <= E::kCharacter; }

MControl* DragSource() { return MWindows::Instance ? MWindows::Instance->m_DragSource : nullptr; }

}  // namespace

// ---- Routing -------------------------------------------------------------------------------

int MControl::StyleEvent(const MSystemEventParams& params) {
  MStyle* style = GetStyleForWindow();
  return style ? style->Event(*this, params) : 0;
}

bool MControl::SystemEventConsumed(const MSystemEventParams& params) {
  MSystemEventParams copy = params;
  MOnSystemEventParams hook;
  hook.m_Sender = this;
  hook.m_Event = &copy;
  m_OnSystemEvent.ExecuteImmediately(hook);
  return copy.m_Kind == E::kConsumed;
}

bool MControl::HitContains(const MVector2DT<int>& position) const {
  return (m_HitRect + m_TotalPosition).Contains(position);
}

int MControl::EventDispatcher(const MSystemEventParams& params) {
  const int kind = params.m_Kind;
  int result = 0;
  if (IsMouseKind(kind)) {
    const MVector2DT<int> position(params.m_X, params.m_Y);
    MControl* hit = ControlAtPos(position, 1);
    if (kind <= E::kWheel && params.m_NoCapture <= 0) ActualiseCapture(position, hit);
    if (const int styled = StyleEvent(params)) return styled;
    if (kind != E::kButtonRelease && SystemEventConsumed(params)) return 1;
    if (PreEvent(hit, params)) {
      result = 0;
    } else if (m_CaptureChild) {
      result = m_CaptureChild->EventDispatcher(params);
    } else {
      bool wentToChild = false;
      // The pointer's own enter and leave events belong to the control they are sent to.
      const bool routed = kind != E::kPointerEntered && kind != E::kPointerLeft;
      const bool holdsCapture = m_Parent && m_Parent->m_CaptureChild == this;
      if (routed && hit && hit->IsVisible() && !holdsCapture) {
        result = hit->EventDispatcher(params);
        wentToChild = true;
      }
      if (result == 0) {
        bool perform = true;
        if (kind == E::kButtonRelease) {
          if (DragSource()) {
            FinishDragDrop(params);
            perform = false;
          } else {
            perform = m_Flags.Has(MControlFlag::kLeftPressed);
          }
        } else if (kind == E::kRightButtonUp) {
          perform = m_Flags.Has(MControlFlag::kRightPressed);
        } else if (kind == E::kMiddleButtonUp) {
          perform = m_Flags.Has(MControlFlag::kMiddlePressed);
        } else if (kind == E::kPointerMove && DragSource()) {
          CanDrop(*DragSource(), MWindows::Instance->m_DragData, position - m_TotalPosition);
        }
        const bool isStatic = m_Flags.Has(MControlFlag::kStatic);
        if (perform && !isStatic) {
          MSystemEventParams held = params;
          if (m_Flags.Has(MControlFlag::kLeftPressed)) held.m_KeyState |= E::kLeftButton;
          if (m_Flags.Has(MControlFlag::kRightPressed)) held.m_KeyState |= E::kRightButton;
          if (m_Flags.Has(MControlFlag::kMiddlePressed)) held.m_KeyState |= E::kMiddleButton;
          result = PerformEvent(held, 0);
        }
        if (!wentToChild && !isStatic) UpdateCursor(position - m_TotalPosition);
      }
    }
    if (kind == E::kButtonRelease && SystemEventConsumed(params)) return 1;
  } else if (IsKeyKind(kind)) {
    if (const int styled = StyleEvent(params)) return styled;
    if (const int pre = PreEvent(m_FocusPathChild, params)) return pre;
    if (m_Window->m_FocusedControl && m_FocusPathChild) result = m_FocusPathChild->EventDispatcher(params);
    else result = PerformEvent(params, 0);
  } else {
    if (const int styled = StyleEvent(params)) return styled;
    result = PerformEvent(params, 0);
  }

  // The common tail.
  if (result) return result;
  if (kind == E::kKeyUp) result = MatchKeyboardShortcut(params, MKeyboardShortcut::kPost, false);
  else if (kind == E::kKeyDown) result = MatchKeyboardShortcut(params, MKeyboardShortcut::kPost, true);
  if (IsTopLevel() && result == 0) {
    bool answered = false;
    for (int i = 0; i < m_DefaultButtons.GetCount() && !answered; ++i)
      if (const int r = m_DefaultButtons[i]->PostEvent(params)) {
        result = r;
        answered = true;
      }
    if (!answered) result = PostEvent(params);
  }
  if (IsTopLevel() && m_Flags.Has(MControlFlag::kF1Help) && kind == E::kKeyDown &&
      (params.m_KeyCode == kKeyF1 || (params.m_KeyCode == kKeyH && (params.m_KeyState & E::kCommandKey)))) {
    // The help of the deepest control under the pointer that can be seen; whether it is
    // enabled does not matter.
    const MVector2DT<int> position(params.m_X, params.m_Y);
    MControl* target = this;
    for (bool descended = true; descended;) {
      descended = false;
      for (int i = 0; i < target->m_SubControls.GetCount(); ++i) {
        MControl* child = target->m_SubControls[i];
        if (child->IsVisible() && !child->m_Flags.Has(MControlFlag::kStatic) && child->HitContains(position)) {
          target = child;
          descended = true;
          break;
        }
      }
    }
    DoHelp(MHelpReason::Key, target);
  }
  if (m_Flags.Has(MControlFlag::kCaptionPanel)) return result;
  if (kind == E::kRightButtonDown || kind == E::kMiddleButtonDown) return 1;
  if (kind == E::kButtonPress && m_Window->m_Flags.Has(MControlFlag::kMoveByCaption)) return 1;
  return result;
}

int MControl::ResendEvent(MControl& target, MSystemEventParams params) {
  if (IsMouseKind(params.m_Kind)) {
    const MVector2DT<int> position = MVector2DT<int>(params.m_X, params.m_Y) + m_TotalPosition +
                                     m_Window->m_WindowPosition - target.m_TotalPosition -
                                     target.m_Window->m_WindowPosition;
    params.m_X = position.x;
    params.m_Y = position.y;
  }
  return target.EventDispatcher(params);
}

int MControl::PerformEvent(const MSystemEventParams& params, char toWindow) {
  BasicEventProcessing(params);
  const int result = Event(params);
  BasicEventPostProcessing(params, result);
  if (toWindow && result == 0) return m_Window->EventDispatcher(params);
  return result;
}

void MControl::BasicEventProcessing(const MSystemEventParams& params) {
  const bool reactive = m_Flags.Has(MControlFlag::kMouseReactive) && !m_Flags.Has(MControlFlag::kPassive);
  const MVector2DT<int> local = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  switch (params.m_Kind) {
    case E::kButtonPress:
      if (params.m_NoCapture == 0) SetFocus();
      if (m_Flags.Has(MControlFlag::kPressEvent) && m_ActiveRect.Contains(local)) {
        MOnClickParams click;
        click.m_Sender = this;
        click.m_Position = local;
        m_OnLeftDown.Execute(MEventProcessor::Global, click);
      }
      if (params.m_NoCapture == 0 && !m_Flags.Has(MControlFlag::kNoCapture)) SetCapture();
      m_Flags.Set(MControlFlag::kLeftPressed, true);
      if (reactive) Invalidate();
      break;
    case E::kRightButtonDown:
    case E::kMiddleButtonDown:
      SetFocus();
      SetCapture();
      m_Flags.Set(params.m_Kind == E::kRightButtonDown ? MControlFlag::kRightPressed : MControlFlag::kMiddlePressed, true);
      if (reactive) Invalidate();
      break;
    case E::kLeftDoubleClick:
      if (params.m_NoCapture == 0) SetCapture();
      m_Flags.Set(MControlFlag::kLeftPressed, true);
      if (reactive) Invalidate();
      break;
    case E::kRightDoubleClick:
    case E::kMiddleDoubleClick:
      SetCapture();
      m_Flags.Set(params.m_Kind == E::kRightDoubleClick ? MControlFlag::kRightPressed : MControlFlag::kMiddlePressed, true);
      if (reactive) Invalidate();
      break;
    case E::kPointerEntered:
      if (reactive) Invalidate();
      break;
    case E::kFocusGained:
    case E::kFocusLost:
      if (!m_Flags.Has(MControlFlag::kPassive)) Invalidate();
      break;
    case E::kActivation:
      if (params.m_Active) {
        m_Window->m_Flags.Set(MControlFlag::kActive, true);
        UpdateCursor();
      } else {
        if (MControl* focused = m_Window->m_FocusedControl) {
          MSystemEventParams lost;
          lost.m_Control = focused;
          lost.m_Kind = E::kFocusLost;
          focused->Event(lost);
        }
        m_Window->m_Flags.Set(MControlFlag::kActive, false);
      }
      Invalidate();
      break;
    default:
      break;
  }
}

int MControl::BasicEventPostProcessing(const MSystemEventParams& params, int result) {
  const bool reactive = m_Flags.Has(MControlFlag::kMouseReactive) && !m_Flags.Has(MControlFlag::kPassive);
  const MVector2DT<int> local = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  MOnClickParams click;
  click.m_Sender = this;
  click.m_Position = local;
  switch (params.m_Kind) {
    case E::kButtonRelease:
    case E::kRightButtonUp:
    case E::kMiddleButtonUp: {
      const int kind = params.m_Kind;
      m_Flags.Set(kind == E::kButtonRelease    ? MControlFlag::kLeftPressed
                  : kind == E::kRightButtonUp ? MControlFlag::kRightPressed
                                              : MControlFlag::kMiddlePressed,
                  false);
      ReleaseCapture();
      if (reactive) Invalidate();
      if (m_ActiveRect.Contains(local)) {
        MEvent<MOnClickParams>& event = kind == E::kButtonRelease ? m_OnLeftUp : kind == E::kRightButtonUp ? m_OnRightUp : m_OnMiddleUp;
        event.Execute(MEventProcessor::Global, click);
      }
      break;
    }
    case E::kLeftDoubleClick:
    case E::kRightDoubleClick:
    case E::kMiddleDoubleClick:
      if (m_ActiveRect.Contains(local)) {
        const int kind = params.m_Kind;
        MEvent<MOnClickParams>& event = kind == E::kLeftDoubleClick    ? m_OnLeftDoubleClick
                                        : kind == E::kRightDoubleClick ? m_OnRightDoubleClick
                                                                       : m_OnMiddleDoubleClick;
        event.Execute(MEventProcessor::Global, click);
      }
      break;
    case E::kPointerLeft:
      m_Flags.Set(MControlFlag::kLeftPressed, false);
      m_Flags.Set(MControlFlag::kMiddlePressed, false);
      m_Flags.Set(MControlFlag::kRightPressed, false);
      if (reactive) Invalidate();
      break;
    default:
      break;
  }
  return result;
}

int MControl::MatchKeyboardShortcut(const MSystemEventParams& params, MKeyboardShortcut::Phase phase, bool queue) {
  if (m_OnKeyboardShortcut.GetHandlerCount() == 0) return 0;
  if (queue) {
    // The event itself decides, under its lock, whether a handler answers the key.
    MOnKeyboardShortcutParams record;
    record.m_Sender = this;
    record.m_Shortcut.m_KeyCode = params.m_KeyCode;
    record.m_Shortcut.m_KeyState = params.m_KeyState;
    record.m_Shortcut.m_Phase = phase;
    record.m_Position = MVector2DT<int>(params.m_X, params.m_Y);
    return m_OnKeyboardShortcut.Execute(MEventProcessor::Global, record) ? 1 : 0;
  }
  // A key release only asks, with the buttons as they come.
  for (int i = 0; i < m_OnKeyboardShortcut.GetHandlerCount(); ++i)
    if (m_OnKeyboardShortcut.GetHandler(i).m_Additionals.Matches(params.m_KeyCode, params.m_KeyState, phase)) return 1;
  return 0;
}

int MControl::PreEvent(MControl* target, const MSystemEventParams& params) {
  (void)target;
  switch (params.m_Kind) {
    case E::kButtonPress:
    case E::kRightButtonDown:
    case E::kMiddleButtonDown:
      if (MWindows::Instance) MWindows::Instance->m_DragSource = nullptr;
      return 0;
    case E::kButtonRelease:
    case E::kPointerMove:
      // A window that is moved or resized takes the pointer's moves and the release itself.
      if (IsTopLevel() && (params.m_Kind == E::kPointerMove
                               ? ProcessMouseMoveForResizeMove({params.m_X, params.m_Y})
                               : FinishResizeMove({params.m_X, params.m_Y}))) {
        MControl::Event(params);
        return 1;
      }
      return 0;
    case E::kKeyDown:
      UpdateCursor();
      return MatchKeyboardShortcut(params, MKeyboardShortcut::kPre, true);
    case E::kKeyUp:
      UpdateCursor();
      return MatchKeyboardShortcut(params, MKeyboardShortcut::kPre, false);
    default:
      return 0;
  }
}

int MControl::Event(const MSystemEventParams& params) {
  switch (params.m_Kind) {
    case E::kRightButtonUp: {
      if (IsTopLevel() || m_HelpText.GetLength() == 0 || m_OnRightUp.GetHandlerCount() > 0) return 0;
      MMenu menu(*this, MStringT<60>("Help"));
      menu.AddItem(new MMenuItem(MStringT<60>("Help"), MStringT<60>("Displays information about the control."),
                                 static_cast<MStdIcon::Enum>(MStdIcon::ParseString(MStringT<60>("help"))), 2));
      if (menu.Run(this) == 2) DoHelp(MHelpReason::Key, this);
      return 1;
    }
    case E::kKeyDown:
      switch (params.m_KeyCode) {
        case kKeyTab:
          if (params.m_KeyState & E::kShiftKey) FocusLastControl();
          else FocusNextControl();
          return 1;
        case kKeyEscape:
          if (DragSource()) {
            const MStringT<60> text = MWindows::Instance->m_DragData;
            MWindows::Instance->m_DragSource = nullptr;
            AfterDragDrop(*this, text, MVector2DT<int>(), 0);
            return 1;
          }
          if (!m_Window->m_Flags.Has(MControlFlag::kCloseOnEscape)) return 0;
          if (m_Window->CanClose()) m_Window->Close();
          return 1;
        case kKeyLeft:
        case kKeyUp:
          FocusAlongChain(false);
          return 1;
        case kKeyRight:
        case kKeyDown:
          FocusAlongChain(true);
          return 1;
        default:
          return 0;
      }
    case E::kKeyUp:
      switch (params.m_KeyCode) {
        case kKeyTab:
        case kKeyLeft:
        case kKeyRight:
        case kKeyUp:
        case kKeyDown:
          return 1;
        case kKeyEscape:
          return m_Window->m_Flags.Has(MControlFlag::kCloseOnEscape) ? 1 : 0;
        default:
          return 0;
      }
    case E::kActivation:
      if (!params.m_Active && IsTopLevel() && m_Flags.Has(MControlFlag::kRunningModally) &&
          m_Flags.Has(MControlFlag::kCancelWhenOutside) && !GetModalChild())
        EndModal(MModalValue::Cancel);
      for (int i = 0; i < m_SubControls.GetCount(); ++i) m_SubControls[i]->Event(params);
      return 0;
    default:
      return 0;
  }
}

// ---- Hit testing, capture and the hovered path ---------------------------------------------

MControl* MControl::ControlAtPos(const MVector2DT<int>& position, char enabledOnly) {
  for (int i = 0; i < m_SubControls.GetCount(); ++i) {
    MControl* child = m_SubControls[i];
    if (!child->IsVisible() || child->m_Flags.Has(MControlFlag::kStatic) || !child->HitContains(position)) continue;
    if (enabledOnly && (!child->IsEnabled() || !child->m_Flags.Has(MControlFlag::kMouseInput))) continue;
    return child;
  }
  return nullptr;
}

MControl* MControl::ControlDirectlyAtPos(const MVector2DT<int>& position, char enabledOnly) {
  MControl* control = this;
  while (MControl* next = control->ControlAtPos(position, enabledOnly)) control = next;
  return control;
}

MControl* MControl::NextControlAtPos(const MVector2DT<int>& position, char enabledOnly) {
  if (!m_Parent) return nullptr;
  const MPointerList<MControl>& siblings = m_Parent->m_SubControls;
  int i = 0;
  while (i < siblings.GetCount() && siblings[i] != this) ++i;
  for (++i; i < siblings.GetCount(); ++i) {
    MControl* sibling = siblings[i];
    if (!sibling->IsVisible() || sibling->m_Flags.Has(MControlFlag::kStatic) || !sibling->HitContains(position)) continue;
    if (enabledOnly && (!sibling->IsEnabled() || !sibling->m_Flags.Has(MControlFlag::kMouseInput))) continue;
    return sibling;
  }
  return nullptr;
}

void MControl::SetCapture() {
  m_CaptureChild = nullptr;
  MControl* top = this;
  for (MControl* child = this; child->m_Parent; child = child->m_Parent) {
    MControl* parent = child->m_Parent;
    parent->m_CaptureChild = child;
    if (parent->m_HoverChild != child) {
      if (parent->m_HoverChild) parent->m_HoverChild->LetMouseLeave();
      parent->m_HoverChild = child;
    }
    top = parent;
  }
  if (top->m_Flags.Has(MControlFlag::kSystemWindowCreated))
    if (MWindowSystem* system = System()) system->SetMouseCapture(*top, 1);
}

void MControl::ReleaseCapture() {
  for (MControl* control = this; control; control = control->m_Parent) control->m_CaptureChild = nullptr;
  ReleaseCaptureOfTopAncestor();
}

uint8_t MControl::GetButtons() {
  MWindowSystem* system = System();
  if (!system || !m_Window->m_Flags.Has(MControlFlag::kSystemWindowCreated)) return 0;
  return system->GetButtons();
}

void MControl::DoHelp(MHelpReason::Enum reason, MControl* control) {
  MControl* root = m_Window;
  while (root->m_Parent) root = root->m_Parent->m_Window;
  if (root->m_Module) root->m_Module->DoHelp(reason, control);
}

void MControl::LetMouseEnter() {
  m_Flags.Set(MControlFlag::kPointerInside, true);
  if (m_Parent) m_Parent->m_HoverChild = this;
  MWindowSystem* system = System();
  const bool native = system && m_Window->m_Flags.Has(MControlFlag::kSystemWindowCreated);
  MSystemEventParams event;
  event.m_Control = m_Window;
  event.m_Kind = E::kPointerEntered;
  if (native) {
    const MVector2DT<int> position = system->GetWindowMouseCursorPos(*m_Window);
    event.m_X = position.x;
    event.m_Y = position.y;
    event.m_KeyState = system->GetButtons();
  }
  EventDispatcher(event);
  if (IsTopLevel() && native) system->ProcessMouseEnterLeave(*this, 1);
}

void MControl::ActualiseCapture(const MVector2DT<int>& position, MControl* hit) {
  if (m_CaptureChild || m_Flags.Has(MControlFlag::kTrackingOff) || (m_Parent && m_Parent->m_CaptureChild == this))
    return;
  if (!hit) hit = ControlAtPos(position, 1);
  if (hit != m_HoverChild) {
    if (m_HoverChild) m_HoverChild->LetMouseLeave();
    m_HoverChild = hit;
  }
  MWindowSystem* system = System();
  const bool systemTracks = system && (system->GetCapabilities() & MWindowSystem::kNoHoverRectTest);
  if (!systemTracks && !HitContains(position)) {
    if (m_Flags.Has(MControlFlag::kPointerInside)) LetMouseLeave();
    return;
  }
  if (!m_Flags.Has(MControlFlag::kPointerInside)) LetMouseEnter();
}

// ---- Drag and drop -------------------------------------------------------------------------

char MControl::CanDrop(MControl& source, const MStringT<60>& text, MVector2DT<int> position) {
  return m_Parent ? m_Parent->CanDrop(source, text, position + m_TotalPosition - m_Parent->m_TotalPosition) : 0;
}

char MControl::ProcessDrop(MControl& source, const MStringT<60>& text, MVector2DT<int> position) {
  return m_Parent ? m_Parent->ProcessDrop(source, text, position + m_TotalPosition - m_Parent->m_TotalPosition) : 0;
}

void MControl::StartDragDrop(const MStringT<60>& text) {
  try {
    if (!MWindows::Instance) return;
    MWindows::Instance->m_DragData = text;
    MWindows::Instance->m_DragSource = this;
    // From now on mouse events travel by position, so the control under the pointer sees them.
    ReleaseCapture();
  } catch (MException&) {
  } catch (...) {
    MFATALEXCEPTION(MStringT<60>("MControl::StartDragDrop"));
  }
}

void MControl::FinishDragDrop(const MSystemEventParams& params) {
  try {
    MControl* source = DragSource();
    if (source) {
      const MStringT<60> text = MWindows::Instance->m_DragData;
      MWindows::Instance->m_DragSource = nullptr;
      const MVector2DT<int> position = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
      const char accepted = ProcessDrop(*source, text, position);
      source->AfterDragDrop(*this, text, position, accepted);
      source->m_Flags.Set(MControlFlag::kLeftPressed, false);
      source->ReleaseCapture();
      source->Invalidate();
    }
    m_Flags.Set(MControlFlag::kLeftPressed, false);
    ReleaseCapture();
  } catch (MException&) {
  } catch (...) {
    MFATALEXCEPTION(MStringT<60>("MControl::FinishDragDrop"));
  }
}

// ---- Focus ---------------------------------------------------------------------------------

char MControl::IsFocusable() const {
  if (!m_Flags.Has(MControlFlag::kTabStop) || !m_Flags.Has(MControlFlag::kEnabled) || !IsEnabled() ||
      !m_Flags.Has(MControlFlag::kMouseInput))
    return 0;
  bool visible = GetEffectiveSize().x > 0 && GetEffectiveSize().y > 0;
  for (const MControl* control = this; control && visible; control = control->m_Parent)
    visible = control->m_Flags.Has(MControlFlag::kVisible);
  if (visible) return 1;
  // Before its window is on screen every tab stop counts, so that the first focus can be
  // given while the window is built.
  return m_Window->IsWindowVisible() ? 0 : 1;
}

void MControl::SetFocus() {
  if (IsTopLevel()) Activate();
  MControl* root = m_Window;
  if (root->m_FocusedControl == this || !IsFocusable()) return;
  MControl* old = root->m_FocusedControl;
  root->m_FocusedControl = this;
  m_FocusPathChild = nullptr;
  for (MControl* child = this; child->m_Parent; child = child->m_Parent) child->m_Parent->m_FocusPathChild = child;
  if (old) {
    MSystemEventParams lost;
    lost.m_Control = old;
    lost.m_Kind = E::kFocusLost;
    old->EventDispatcher(lost);
  }
  MSystemEventParams gained;
  gained.m_Control = this;
  gained.m_Kind = E::kFocusGained;
  EventDispatcher(gained);
}

void MControl::FocusAlongChain(bool forwards) {
  for (MControl* control = forwards ? m_ChainNext : m_ChainPrevious; control && control != this;
       control = forwards ? control->m_ChainNext : control->m_ChainPrevious)
    if (control->IsFocusable()) {
      control->SetFocus();
      return;
    }
  SetFocus();
}

void MControl::FocusNextControl() { FocusAlongChain(true); }

void MControl::FocusLastControl() { FocusAlongChain(false); }

// ---- Activation ----------------------------------------------------------------------------

void MControl::Activate() {
  MWindowSystem* system = System();
  if (!system || !m_Window->m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  if (MControl* owner = m_OwnerWindow) {
    MSystemEventParams deactivated;
    deactivated.m_Control = owner;
    deactivated.m_Kind = E::kActivation;
    deactivated.m_Active = 0;
    deactivated.m_Extra = static_cast<int64_t>(reinterpret_cast<intptr_t>(this));
    owner->EventDispatcher(deactivated);
    owner->LetMouseLeave();
  }
  LetMouseLeave();
  // A modal window over the owner chain stays in front.
  MControl* modal = GetTopLevelModalChild();
  if (modal && modal != this) {
    system->Activate(*modal->m_Window);
    return;
  }
  system->Activate(*m_Window);
  MSystemEventParams ended;
  ended.m_Control = m_Window;
  ended.m_Kind = E::kPopupEnd;
  ended.m_Extra = 1;
  Event(ended);
  m_Window->m_Flags.Set(MControlFlag::kActive, true);
}

// ---- The pointer's cursor and position -----------------------------------------------------

void MControl::ShowCursor(int cursor) {
  MWindowSystem* system = System();
  if (!system) return;
  const auto standard = static_cast<MStdCursor::Enum>(cursor);
  if (MCursor* object = m_Window->GetWindowStyle().GetCursor(standard, this, GetControlState()))
    system->SetMouseCursor(*m_Window, *object, standard);
}

void MControl::UpdateCursor() {
  MControl* root = m_Window;
  MWindowSystem* system = System();
  const bool native = system && root->m_Flags.Has(MControlFlag::kSystemWindowCreated);
  const MVector2DT<int> position = native ? system->GetWindowMouseCursorPos(*root) : MVector2DT<int>();
  if (HitContains(position)) {
    MControl* target = this;
    while (MControl* next = target->ControlAtPos(position, 1)) target = next;
    target->UpdateCursor(position - target->m_TotalPosition);
    return;
  }
  if (!native) return;
  const int mode = root->m_ResizeMode.GetBits();
  if (mode != 0) {
    const bool horizontal = (mode & 3) != 0, vertical = (mode & 12) != 0;
    ShowCursor(horizontal && vertical ? MStdCursor::Size : vertical ? MStdCursor::ArrowUD : MStdCursor::ArrowLR);
    return;
  }
  system->SetDefaultMouseCursor(*root);
}

void MControl::UpdateCursor(const MVector2DT<int>& position) {
  MWindowSystem* system = System();
  MControl* root = m_Window;
  if (!system || !root->m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  if (MControl* source = DragSource()) {
    ShowCursor(CanDrop(*source, MWindows::Instance->m_DragData, position) ? MStdCursor::DropAccepted
                                                                         : MStdCursor::DropRefused);
    return;
  }
  if (MWindows::Instance->GetCursor() != -1) {
    ShowCursor(MWindows::Instance->GetCursor());
    return;
  }
  const bool active = root->m_Flags.Has(MControlFlag::kActive) ||
                      (!MWindows::EnablePluginKeyboardInput && root->m_Flags.Has(MControlFlag::kCursorsWhileInactive));
  if (!active) {
    ShowCursor(MStdCursor::Arrow);
    return;
  }
  const MVector2DT<int> inWindow = position + m_TotalPosition;
  MControl* asked = this;
  MCursor* object = nullptr;
  int value = GetCursor(position, &object);
  while (value < 0 && !object) {
    asked = asked->NextControlAtPos(inWindow, 1);
    if (!asked) {
      value = MStdCursor::Arrow;
      break;
    }
    value = asked->GetCursor(inWindow - asked->m_TotalPosition, &object);
  }
  if (object) system->SetMouseCursor(*root, *object, static_cast<MStdCursor::Enum>(value < 0 ? 0 : value));
  else ShowCursor(value);
}

int MControl::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  (void)cursor;
  if (IsTopLevel()) {
    // No edge, left or right, top or bottom, a corner.
    static const int cursors[4] = {MStdCursor::Arrow, MStdCursor::ArrowLR, MStdCursor::ArrowUD, MStdCursor::Size};
    const int edges = IsResizePoint(position);
    return cursors[((edges & 3) ? 1 : 0) | ((edges & 12) ? 2 : 0)];
  }
  if (m_Flags.Has(MControlFlag::kPressEvent)) return MStdCursor::Link;
  if (m_Flags.Has(MControlFlag::kPassive) && m_Parent)
    return m_Parent->GetCursor(position + m_TotalPosition - m_Parent->m_TotalPosition, cursor);
  return MStdCursor::Arrow;
}

MVector2DT<int> MControl::GetGlobalCursorPos() const {
  MWindowSystem* system = System();
  if (!system || !m_Window->m_Flags.Has(MControlFlag::kSystemWindowCreated)) return {};
  return system->GetMouseCursorPos();
}

MVector2DT<int> MControl::GetLocalCursorPos() const {
  MWindowSystem* system = System();
  if (!system || !m_Window->m_Flags.Has(MControlFlag::kSystemWindowCreated)) return {};
  return system->GetWindowMouseCursorPos(*m_Window) - m_TotalPosition;
}

MVector2DT<int> MControl::SetCursorPos(MVector2DT<int> position, const MVector2DT<int>& fallback, char keep) {
  if (keep || MWindows::EnableTabletMode || MWindows::ForceEnableTabletMode) return fallback;
  MWindowSystem* system = System();
  if (!system || !m_Window->m_Flags.Has(MControlFlag::kSystemWindowCreated)) return fallback;
  return system->SetWindowMouseCursorPos(*m_Window, m_TotalPosition + position) ? position : fallback;
}

char MControl::IsResizePoint(const MVector2DT<int>& position) {
  const bool horizontal = m_Flags.Has(MControlFlag::kResizableX), vertical = m_Flags.Has(MControlFlag::kResizableY);
  if (IsCollapsed() || (!horizontal && !vertical)) return 0;
  MWindowSystem* system = System();
  if (system && m_Flags.Has(MControlFlag::kSystemWindowCreated) && system->IsMaximized(*this)) return 0;
  const MVector2DT<int> size = GetEffectiveSize();
  const int dx = std::min(position.x, size.x - position.x), dy = std::min(position.y, size.y - position.y);
  const int b = GetWindowStyle().ConvertStandardX(GetCurrentResizingBorderSize());
  const int border = (b < dx || b < dy) ? b / 4 : b;
  const bool embedded = m_Flags.Has(MControlFlag::kEmbedded);
  int edges = 0;
  if (horizontal) {
    if (position.x > size.x - border) edges |= 2;
    else if (position.x < border && !embedded) edges |= 1;
  }
  if (vertical) {
    if (position.y > size.y - border) edges |= 8;
    else if (position.y < border && !embedded) edges |= 4;
  }
  if (edges && ControlAtPos(position, 1)) return 0;
  return static_cast<char>(edges);
}
