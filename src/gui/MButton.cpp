/*
 * Turns mouse and activation-key events into clicks, and picks which content a button shows for
 * its current state. A mouse press arrives in Event, which records the push and calls Push; the
 * release clears the record and calls Unpush, which leads to Click. PostEvent gives a default
 * button the same press and release path for the key, sharing the key flag with Event. Click first
 * settles the switch state and then reports, so handlers see the new state. The content setters
 * and GetContent share one lock.
 */
#include "gui/MButton.h"

#include "kernel/MEventProcessor.h"

MButton::MButton(MControl& parent, const MStringT<60>& id, const MContent& content, const ClickHandler& handler)
    : MControlWithForwardGenerateDocCallback<MControlContent>(parent, id) {
  m_Content = content;
  Init();
  // InitContent is virtual, but during construction this class's version runs, so an override in a
  // derived class does not touch this content.
  InitContent(m_Content);
  if (handler.m_Target) m_OnClick.AddHandler(handler);
}

MButton::MButton(MControl* parent, const MStringT<60>& id, const MStringT<60>& caption)
    : MControlWithForwardGenerateDocCallback<MControlContent>(parent, id) {
  m_Content = MContent(caption, MSet<char>{3, 4});
  Init();
  InitContent(m_Content);
  SetCaption(caption);
}

MButton::~MButton() {
  if (!m_Default) return;
  MPointerList<MControl>& buttons = GetWindow()->m_DefaultButtons;
  // Runs from the end so that a deletion does not shift entries still to be checked.
  for (int i = buttons.GetCount() - 1; i >= 0; --i)
    if (buttons[i] == this) buttons.Delete(i, 0, 0);
}

void MButton::SetDefault() {
  // A repeated call stops here, which keeps the button from entering the window's list twice.
  if (m_Default) return;
  m_Default = true;
  SetFont(MStdFont::Bold);
  GetWindow()->m_DefaultButtons.Add(this);
}

int MButton::PostEvent(const MSystemEventParams& params) {
  if (!m_Default || params.m_KeyCode != kActivationKey) return 0;
  const MVector2DT<int> position(params.m_X, params.m_Y);
  if (params.m_Kind == MSystemEventParams::kKeyDown) {
    if (!IsEnabled()) return 0;
    m_PushedByKey = true;
    Invalidate();
    PushKey(position);
    return 1;
  }
  if (params.m_Kind == MSystemEventParams::kKeyUp) {
    // A release counts only after a press was accepted; a press refused while disabled leaves the
    // flag off, and its release is passed on too.
    if (!m_PushedByKey) return 0;
    m_PushedByKey = false;
    Invalidate();
    UnpushKey(position);
    return 1;
  }
  return 0;
}

void MButton::Init() {
  m_ControlType = MControlType::Button;
  m_ModalValue = MModalValue::None;
  m_Switchable = false;
  m_ToggleOnClick = true;
  m_SwitchedContentEnabled = false;
  m_AdaptiveContentEnabled = false;
  m_PushedByMouse = m_PushedByKey = false;
}

void MButton::InitContent(MContent& content) { content.GetWritable().m_Alignment = 0; }

MContent MButton::GetContent(MDrawer* drawer, const MVector2DT<int>& size) {
  // Held until the returned copy is made, so a setter cannot replace a content halfway through.
  MLockerT<1> locker(m_ContentLock);
  if (m_AdaptiveContentEnabled && drawer && size.x > 0) {
    int width = 0, height = 0;
    m_AdaptiveContent.GetSize(*drawer, width, height);
    // Both dimensions must fit: an adaptive content of 80 by 20 is used at 80 by 20, but at 79 by
    // 20 the choice falls through to the states below.
    if (size.x >= width && size.y >= height) return m_AdaptiveContent;
  }
  if (m_Secondary.Get()) return m_SecondaryContent;
  if (m_SwitchedContentEnabled && IsSwitched()) return m_SwitchedContent;
  return m_Content;
}

void MButton::SetSwitched(char on) {
  if (IsSwitched() == (on != 0)) return;
  if (m_BoundInteger) {
    // Only switching on stores: another value means another button of the group is on.
    if (on) *m_BoundInteger = m_SwitchedValue;
  } else {
    m_Switched.Set(on != 0 ? 1 : 0);
  }
  Invalidate();
}

void MButton::SetSwitchedContent(const MContent& content) {
  {
    // The inner block releases the lock before the repaint is requested.
    MLockerT<1> locker(m_ContentLock);
    m_SwitchedContent = content;
    InitContent(m_SwitchedContent);
    m_SwitchedContentEnabled = true;
  }
  Invalidate();
}

void MButton::SetSecondaryContent(const MContent& content) {
  {
    MLockerT<1> locker(m_ContentLock);
    m_SecondaryContent = content;
    InitContent(m_SecondaryContent);
  }
  Invalidate();
}

void MButton::SetAdaptiveContent(const MContent& content) {
  {
    MLockerT<1> locker(m_ContentLock);
    m_AdaptiveContent = content;
    InitContent(m_AdaptiveContent);
  }
  Invalidate();
}

void MButton::Click(const MVector2DT<int>& position) {
  // With a bound integer, clicking a button that is already on asks for off, which stores nothing:
  // integer 2 with switched value 2 stays 2, and the button stays on.
  if (m_Switchable && m_ToggleOnClick) SetSwitched(IsSwitched() ? 0 : 1);
  ExecuteOnChange();
  MOnClickParams params;
  params.m_Sender = static_cast<MControl*>(this);
  params.m_Position = position;
  if (m_ModalValue != MModalValue::None) {
    // Runs before the window is ended, so the handler still finds it open.
    m_OnClick.ExecuteImmediately(params);
    MControl* window = GetWindow();
    if (window->HasControlFlag(MControlFlag::kRunningModally) &&
        !window->HasControlFlag(MControlFlag::kShownModallyWithoutLoop)) {
      window->EndModal(m_ModalValue);
    } else {
      // The result is stored before the close is requested.
      window->m_ModalResult = m_ModalValue;
      window->CloseWindow();
    }
    return;
  }
  m_OnClick.Execute(MEventProcessor::Global, params);
}

bool MButton::Push(const MVector2DT<int>& position) {
  (void)position;
  return true;
}

void MButton::Unpush(const MVector2DT<int>& position) {
  const MRectT<int>& visible = m_VisibleRect;
  // All four edges count as inside: with left 0 and right 79, a release at 79 clicks and one at 80
  // does not.
  if (position.x >= visible.left && position.x <= visible.right && position.y >= visible.top &&
      position.y <= visible.bottom)
    Click(position);
}

void MButton::PushKey(const MVector2DT<int>& position) { (void)position; }

void MButton::UnpushKey(const MVector2DT<int>& position) { Click(position); }

int MButton::Event(const MSystemEventParams& params) {
  const MVector2DT<int> position(params.m_X, params.m_Y);
  switch (params.m_Kind) {
    case MSystemEventParams::kButtonPress:
    case MSystemEventParams::kLeftDoubleClick: {
      const uint8_t modifiers = params.m_KeyState & (MSystemEventParams::kCommandKey | MSystemEventParams::kOptionKey |
                                                     MSystemEventParams::kShiftKey);
      // Only Command and Option together, without Shift, suppress the push; the press is still
      // answered as handled.
      if (modifiers != (MSystemEventParams::kCommandKey | MSystemEventParams::kOptionKey)) {
        m_PushedByMouse = true;
        // The flag is already set while Push runs; a refusal takes it back, so the later release
        // does not click.
        if (!Push(position)) m_PushedByMouse = false;
        Invalidate();
      }
      return 1;
    }
    case MSystemEventParams::kButtonRelease:
      if (m_PushedByMouse) {
        m_PushedByMouse = false;
        Invalidate();
        Unpush(position);
      }
      return 1;
    case MSystemEventParams::kKeyDown:
      if (params.m_KeyCode != kActivationKey) break;
      m_PushedByKey = true;
      Invalidate();
      PushKey(position);
      return 1;
    case MSystemEventParams::kKeyUp:
      if (params.m_KeyCode != kActivationKey) break;
      if (m_PushedByKey) {
        m_PushedByKey = false;
        Invalidate();
      }
      UnpushKey(position);
      return 1;
    default:
      break;
  }
  return MControl::Event(params);
}

void MButton::InitializeControl() {
  MControl::InitializeControl();
  // A mouse release that arrives after this finds no push and does not click.
  m_PushedByMouse = m_PushedByKey = false;
}
